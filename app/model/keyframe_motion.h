#pragma once
// The transform of a keyframed overlay at one moment (keyframe interpolation with eased segments)
// and the densified keyframe list whose linear pieces follow the easing. Shared by the caption
// preview, the ASS writer and, through them, the render; pure functions, any thread.

#include "app/model/clip_attachments.h"

#include <vector>

namespace cutloom {

// An overlay's look at one moment: opacity 0..1, rotation in degrees (clockwise), width (a fraction
// of the frame, for text clips a scale factor) and the centre x, y as fractions of the frame.
struct ClipTransform {
    double opacity = 1;
    double rotation = 0;
    double width = 1;
    double x = 0.5;
    double y = 0.5;

    bool operator==(const ClipTransform&) const = default;
};

// The eased progress of a linear progress x through a segment.
double evaluateEasing(const Easing& easing, double x);

// The transform at `t` ms from the clip's start; `fallback` when there are no keyframes.
ClipTransform interpolateKeyframes(const std::vector<Keyframe>& keyframes, double t, const ClipTransform& fallback);

// Linear kind, or control points on the diagonal.
bool isLinear(const Easing& easing);

// Eased stretches sampled about every 66 ms (4 to 24 pieces) as linear keyframes; the list itself
// when every easing is linear.
std::vector<Keyframe> densifyKeyframes(const std::vector<Keyframe>& keys);

}  // namespace cutloom
