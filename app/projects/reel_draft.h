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
};

}  // namespace cutloom
