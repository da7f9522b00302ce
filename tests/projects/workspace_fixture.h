#pragma once
// What the clipping workspace suites share: a save timer the test moves by hand, a segment maker and
// a stored reel "r1".

#include "app/data/app_database.h"
#include "app/data/reel_repository.h"
#include "app/model/source_adjustments.h"
#include "tests/support/future_wait.h"

#include <QDateTime>
#include "app/projects/clipping_workspace_state.h"

#include <functional>
#include <optional>

namespace cutloom::test {

// Fires when the test moves its clock past the deadline.
class ManualScheduler : public SaveScheduler {
public:
    qint64 now = 0;
    std::optional<qint64> deadline;
    std::function<void()> fire;
    void schedule(int ms, std::function<void()> f) override {
        deadline = now + ms;
        fire = std::move(f);
    }
    void cancel() override {
        deadline.reset();
        fire = {};
    }
    bool pending() const override { return deadline.has_value(); }
    void advance(qint64 ms) {
        now += ms;
        if (deadline && now >= *deadline) {
            deadline.reset();
            auto f = std::move(fire);
            fire = {};
            if (f) f();
        }
    }
};

inline ReelSegment segment(const QString& id, const QString& asset, SegmentType type, qint64 start, qint64 end) {
    ReelSegment s;
    s.id = id;
    s.assetId = asset;
    s.type = type;
    s.startMs = start;
    s.endMs = end;
    return s;
}

// Stores the reel "r1" of `projectId` with its row and its segments.
inline void seedReel(AppDatabase* db, const QString& projectId, const QString& title, ReframeMode mode,
                     std::vector<ReelSegment> segments, ReelKind kind = ReelKind::reel) {
    const QDateTime t = QDateTime::fromSecsSinceEpoch(100);
    ReelRow row{.id = "r1", .projectId = projectId, .title = title, .aspectRatio = "portrait9x16",
                .reframe = enumName(mode), .createdAt = t, .updatedAt = t};
    row.kind = enumName(kind);
    await(db->run([db, row](Connection& c) { c.insert(db->reels, row); }));
    ReelDraft draft;
    draft.id = "r1";
    draft.projectId = projectId;
    draft.title = title;
    draft.reframe = mode;
    draft.kind = kind;
    draft.segments = std::move(segments);
    await(ReelRepository(db).saveDraft(draft));
}

}  // namespace cutloom::test
