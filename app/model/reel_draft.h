#pragma once
// A reel's editable cut list (kind, title, aspect, reframe mode, face-pan flag and its segments),
// the check that runs before a render, and the key under which results that depend on a draft are
// cached. Plain values: safe to copy between threads; validate reads the process-wide catalogue and
// so runs on the UI thread. (fromRows is defined beside the rows in app/data, validate with the
// projects subsystem, which reach the rows and the catalogue.)

#include "app/model/enums.h"
#include "app/model/source_adjustments.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace cutloom {

struct ReelRow;
struct ReelSegmentRow;

// One finding of ReelDraft::validate. Errors block a render, warnings do not.
struct ClipIssue {
    IssueLevel level = IssueLevel::error;
    QString message;
    std::optional<QString> segmentId;  // none for findings about the whole draft
    bool operator==(const ClipIssue&) const = default;
    QString toString() const;  // "error: message"
};

struct ReelDraft {
    ReelKind kind = ReelKind::reel;
    QString id;
    QString projectId;
    QString title;
    ReelAspect aspect = ReelAspect::portrait9x16;
    ReframeMode reframe = ReframeMode::center;
    bool facePan = false;
    std::vector<ReelSegment> segments;  // stored order (not play order)

    bool operator==(const ReelDraft&) const = default;

    // The draft of a reels row and its segment rows (in the given order, which the repository reads
    // by position). An unknown kind reads as reel; an aspect, reframe mode or segment type that
    // names no value throws ArgumentError. The manual-crop column gives `multicam` (off when NULL).
    static ReelDraft fromRows(const ReelRow& reel, const QList<ReelSegmentRow>& segmentRows);

    struct Changes {
        std::optional<QString> title;
        std::optional<ReelAspect> aspect;
        std::optional<ReframeMode> reframe;
        std::optional<bool> facePan;
        std::optional<std::vector<ReelSegment>> segments;
    };
    // kind, id and project id never change.
    ReelDraft copyWith(const Changes& changes) const;

    // Reel order: the hook segments first, then the clip segments, each group in stored order.
    std::vector<ReelSegment> orderedSegments() const {
        std::vector<ReelSegment> out;
        out.reserve(segments.size());
        for (const ReelSegment& s : segments) if (s.type == SegmentType::hook) out.push_back(s);
        for (const ReelSegment& s : segments) if (s.type != SegmentType::hook) out.push_back(s);
        return out;
    }

    // Sum of end - start over all segments.
    qint64 totalDurationMs() const;

    // The findings of the pre-render check, in the order they are found. `durations` maps an asset id
    // to its known, positive duration; `overlayLengthMs` is the end of the reel's other visible
    // content. Never throws.
    QList<ClipIssue> validate(const QHash<QString, qint64>& durations, qint64 overlayLengthMs = 0,
                              PlatformLimit limit = PlatformLimit::classic90) const;
    // True when no issue is an error.
    static bool allowsRender(const QList<ClipIssue>& issues);
};

// A draft with the text that identifies what cached analysis depends on: project id, reel id,
// reframe mode, face pan, aspect, then "id:asset:start:end:multicam" per segment in stored order,
// joined by "|". Title, labels and crop do not take part.
struct ReelDraftKey {
    explicit ReelDraftKey(ReelDraft draft);
    ReelDraft draft;
    QString key;
    bool operator==(const ReelDraftKey& other) const { return key == other.key; }
};
size_t qHash(const ReelDraftKey& key, size_t seed = 0);

}  // namespace cutloom
