/*
 * Converts between a clip's stored values and what shows at one moment. The two time lookups turn
 * timeline time into time within the clip and give the interpolation the clip's static values
 * beside its keyframes; the canvas box is built on the video lookup. Writing goes the other way: a
 * transform becomes a keyframe, and the upsert returns a new list, leaving the caller's as it was.
 */
#include "app/editor/edits/clip_transforms.h"

#include <algorithm>
#include <cstdlib>

namespace cutloom {

namespace {

template <class Clip>
ClipTransform staticTransformOf(const Clip& clip) {
    ClipTransform t;
    t.opacity = clip.opacity;
    t.rotation = clip.rotation;
    t.width = clip.width;
    t.x = clip.x;
    t.y = clip.y;
    return t;
}

}  // namespace

ClipTransform videoClipTransformAt(const VideoClip& clip, qint64 timeMs) {
    // Keyframe times count from the clip's start: at 5000 on the timeline, a clip starting at 3000
    // is sampled at 2000.
    return interpolateKeyframes(clip.keyframes, double(timeMs - clip.startMs), staticTransformOf(clip));
}

ClipTransform imageClipTransformAt(const ImageClip& clip, qint64 timeMs) {
    return interpolateKeyframes(clip.keyframes, double(timeMs - clip.startMs), staticTransformOf(clip));
}

QRectF videoClipCanvasRect(const VideoClip& clip, const MediaAsset* asset, qint64 timeMs, QSizeF frame) {
    const ClipTransform t = videoClipTransformAt(clip, timeMs);
    double aspect = 16.0 / 9.0;
    // Sizes below 1 keep the default aspect, so the height below is not divided by zero.
    if (asset && asset->width && asset->height && *asset->width >= 1 && *asset->height >= 1) {
        aspect = double(*asset->width) / double(*asset->height);
    }
    const double width = t.width * frame.width();
    // On a frame 1080 wide, a width of 0.5 gives 540 pixels; at 16/9 and scaleY 1 the height is
    // 303.75.
    const double height = width / aspect * clip.scaleY;
    const QPointF centre(t.x * frame.width(), t.y * frame.height());
    return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
}

Keyframe keyframeFromTransform(qint64 timeMs, const ClipTransform& transform) {
    Keyframe k;
    k.timeMs = timeMs;
    k.x = transform.x;
    k.y = transform.y;
    k.width = transform.width;
    k.opacity = transform.opacity;
    k.rotation = transform.rotation;
    k.easing = Easing::forPreset(EasePreset::linear);
    return k;
}

std::vector<Keyframe> upsertKeyframe(const std::vector<Keyframe>& keyframes, const Keyframe& keyframe) {
    const auto near = [&](const Keyframe& k) { return std::llabs(k.timeMs - keyframe.timeMs) <= kKeyframeMergeMs; };
    Keyframe written = keyframe;
    // A curved easing from the caller is kept as given; only a linear one gives way.
    if (isLinear(keyframe.easing)) {
        for (const Keyframe& k : keyframes) {
            if (near(k) && !isLinear(k.easing)) written.easing = k.easing;
        }
    }
    std::vector<Keyframe> result;
    result.reserve(keyframes.size() + 1);
    for (const Keyframe& k : keyframes) {
        if (!near(k)) result.push_back(k);
    }
    result.push_back(written);
    // Stable: keyframes sharing a time keep their list order, the new one after them.
    std::stable_sort(result.begin(), result.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.timeMs < b.timeMs; });
    return result;
}

}  // namespace cutloom
