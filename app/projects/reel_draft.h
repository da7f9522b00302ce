#pragma once
// A reel's editable cut list: kind, title, aspect, reframe mode, face-pan flag and its segments.

#include "app/model/enums.h"
#include "app/model/source_adjustments.h"

#include <QString>
#include <vector>

namespace cutloom {

struct ReelDraft {
    ReelKind kind = ReelKind::reel;
    QString id;
    QString projectId;
    QString title;
    ReelAspect aspect = ReelAspect::portrait9x16;
    ReframeMode reframe = ReframeMode::center;
    bool facePan = false;
    std::vector<ReelSegment> segments;

    bool operator==(const ReelDraft&) const = default;

    // Reel order: the hook segments first, then the clip segments, each group in stored order.
    std::vector<ReelSegment> orderedSegments() const {
        std::vector<ReelSegment> out;
        out.reserve(segments.size());
        for (const ReelSegment& s : segments) if (s.type == SegmentType::hook) out.push_back(s);
        for (const ReelSegment& s : segments) if (s.type != SegmentType::hook) out.push_back(s);
        return out;
    }
};

}  // namespace cutloom
