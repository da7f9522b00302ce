// Keyframe toggling and replacement for video, image and text clips.

#include "app/editor/edits/clip_keyframe_ops.h"

#include "app/captions/caption_overlay_painter.h"
#include "app/editor/edits/clip_transforms.h"
#include "app/editor/edits/editor_controller.h"

#include <algorithm>
#include <cstdlib>

namespace cutloom {

namespace {

// `relativeMs` counts from the clip's start, as keyframe times do. For a clip starting at 2000
// with the playhead at 5000 it is 3000: keyframes at 2960 and 3040 are both removed, since the
// limit is inclusive. If the only keyframe is at 3041, nothing is near and one is added at 3000. A
// call either removes or adds, never both.
std::vector<Keyframe> toggled(const std::vector<Keyframe>& keyframes, qint64 relativeMs, const ClipTransform& look) {
    const auto near = [relativeMs](const Keyframe& k) { return std::llabs(k.timeMs - relativeMs) <= kKeyframeToggleMs; };
    if (std::any_of(keyframes.begin(), keyframes.end(), near)) {
        std::vector<Keyframe> kept;
        std::copy_if(keyframes.begin(), keyframes.end(), std::back_inserter(kept), [&](const Keyframe& k) { return !near(k); });
        return kept;
    }
    return upsertKeyframe(keyframes, keyframeFromTransform(relativeMs, look));
}

}  // namespace

void toggleKeyframeAtPlayhead(EditorController& controller, const QString& itemId, qint64 playheadMs) {
    const std::optional<DocumentItem> item = controller.findItem(itemId);
    // An id that is no longer in the document ends the edit before anything is committed.
    if (!item) return;
    if (const VideoClip* video = std::get_if<VideoClip>(&*item)) {
        // The look is sampled from the clip as it still is, keyframes included. It serves both
        // outcomes: the values of an added keyframe, or the static values once the last one is
        // gone.
        const ClipTransform look = videoClipTransformAt(*video, playheadMs);
        std::vector<Keyframe> list = toggled(video->keyframes, playheadMs - video->startMs, look);
        // The list is empty only after a removal, since adding leaves at least one keyframe. The
        // empty vector is named explicitly because a field left out of copyWith keeps its old
        // value, as the other branch relies on for place and opacity.
        const VideoClip changed =
            list.empty() ? video->copyWith({.keyframes = std::vector<Keyframe>{}, .x = look.x, .y = look.y,
                                            .width = look.width, .rotation = look.rotation, .opacity = look.opacity})
                         : video->copyWith({.keyframes = std::move(list)});
        controller.applyDocumentChange(changed);
    } else if (const ImageClip* image = std::get_if<ImageClip>(&*item)) {
        const ClipTransform look = imageClipTransformAt(*image, playheadMs);
        std::vector<Keyframe> list = toggled(image->keyframes, playheadMs - image->startMs, look);
        // The same choice as for video, but committed through the image operation below.
        const ImageClip changed =
            list.empty() ? image->copyWith({.keyframes = std::vector<Keyframe>{}, .rotation = look.rotation,
                                            .x = look.x, .y = look.y, .width = look.width, .opacity = look.opacity})
                         : image->copyWith({.keyframes = std::move(list)});
        controller.updateImageClip(changed);
    } else if (const TextClip* text = std::get_if<TextClip>(&*item)) {
        const ClipTransform look = textClipTransformAt(*text, playheadMs);
        std::vector<Keyframe> list = toggled(text->keyframes, playheadMs - text->startMs, look);
        // A text clip without keyframes keeps only its place and turn.
        const TextClip changed =
            list.empty() ? text->copyWith({.x = look.x, .y = look.y, .rotation = look.rotation,
                                           .keyframes = std::vector<Keyframe>{}})
                         : text->copyWith({.keyframes = std::move(list)});
        controller.updateTextClip(changed);
    }
}

void replaceClipKeyframes(EditorController& controller, const QString& itemId, std::vector<Keyframe> keyframes,
                          const std::optional<QString>& key) {
    // Callers may pass the list in any order. Keyframes with equal times keep the order they were
    // given in, and none are merged or dropped.
    std::stable_sort(keyframes.begin(), keyframes.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.timeMs < b.timeMs; });
    const std::optional<DocumentItem> item = controller.findItem(itemId);
    if (!item) return;
    if (const VideoClip* video = std::get_if<VideoClip>(&*item)) {
        // Only one branch runs, so the list is moved from once. Static values are left alone even
        // when the list is empty, unlike in the toggle.
        controller.applyDocumentChange(video->copyWith({.keyframes = std::move(keyframes)}), key);
    } else if (const ImageClip* image = std::get_if<ImageClip>(&*item)) {
        controller.updateImageClip(image->copyWith({.keyframes = std::move(keyframes)}), key);
    } else if (const TextClip* text = std::get_if<TextClip>(&*item)) {
        controller.updateTextClip(text->copyWith({.keyframes = std::move(keyframes)}), key);
    }
}

}  // namespace cutloom
