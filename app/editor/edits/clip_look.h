#pragma once
// What "copy attributes" carries from one thing on the timeline to others: the adjustments of a
// main-track piece, or the look of an overlay video or image (blend, effects, static transform and
// vertical scale). Plain values.

#include "app/model/keyframe_motion.h"
#include "app/model/clip_attachments.h"
#include "app/model/enums.h"
#include "app/model/source_adjustments.h"

#include <variant>
#include <vector>

namespace cutloom {

// The look of an overlay video or image. Taken from an image, the effect list is empty.
struct ClipLook {
    OverlayBlend blend = OverlayBlend::normal;
    std::vector<EffectEntry> effects;
    ClipTransform transform;  // x, y, width, opacity and rotation as the clip stores them
    double scaleY = 1;

    bool operator==(const ClipLook&) const = default;
};

// The attribute clipboard's value: a piece's adjustments or an overlay's look.
using ClipAttributes = std::variant<SourceAdjustments, ClipLook>;

}  // namespace cutloom
