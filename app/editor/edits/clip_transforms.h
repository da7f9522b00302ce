#pragma once
// Where an overlay sits on the reel's frame: the transform of an overlay video or image at a
// timeline time (its keyframes, else its static values), an overlay video's box on the frame, and
// the keyframe writing that the canvas and the transform sections share, which never flattens an
// animation or wipes out an easing the user chose. Pure; any thread.

#include "app/model/keyframe_motion.h"
#include "app/data/rows.h"
#include "app/model/clips.h"

#include <QRectF>
#include <QSizeF>
#include <vector>

namespace cutloom {

// The clip's look at a timeline time.
ClipTransform videoClipTransformAt(const VideoClip& clip, qint64 timeMs);
ClipTransform imageClipTransformAt(const ImageClip& clip, qint64 timeMs);

// The overlay video's rectangle on a frame of `frame` pixels, before rotation: centred on the
// transform's position, as wide as its width of the frame, as high as that over the source's aspect
// (16/9 when the asset is missing or has no size) times the clip's vertical scale.
QRectF videoClipCanvasRect(const VideoClip& clip, const MediaAsset* asset, qint64 timeMs, QSizeF frame);

// A keyframe at `timeMs` from the clip's start with the transform's values and linear easing.
Keyframe keyframeFromTransform(qint64 timeMs, const ClipTransform& transform);

// Keyframes within 40 ms of the new one are replaced by it; a linear new keyframe takes over the
// easing of the last curved one it replaces. The result is sorted by time.
inline constexpr qint64 kKeyframeMergeMs = 40;
std::vector<Keyframe> upsertKeyframe(const std::vector<Keyframe>& keyframes, const Keyframe& keyframe);

}  // namespace cutloom
