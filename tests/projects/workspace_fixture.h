#pragma once
// What the clipping workspace suites share: a save timer the test moves by hand and a segment maker.

#include "app/model/source_adjustments.h"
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

}  // namespace cutloom::test
