// The write paths of the canvas, the transform sections and the panels that change one clip or one
// piece's adjustments: a transform written back to an overlay (static values, or a keyframe at the
// playhead for an animated clip), a piece's adjustments, and an image, text or audio clip put back whole.

#include "app/editor/edits/editor_controller.h"

#include "app/editor/edits/clip_transforms.h"

#include <algorithm>

namespace cutloom {

void EditorController::setItemTransform(const QString& id, const ClipTransform& transform, qint64 playheadMs,
                                        const std::optional<QString>& key) {
    if (disposed_) return;
    const std::optional<DocumentItem> item = findItem(id);
    if (!item) return;
    // The keyframe sits at the playhead relative to the clip, also outside the clip's span.
    const auto keyed = [&](const std::vector<Keyframe>& keyframes, qint64 clipStartMs) {
        return upsertKeyframe(keyframes, keyframeFromTransform(playheadMs - clipStartMs, transform));
    };

    if (const VideoClip* video = std::get_if<VideoClip>(&*item)) {
        const VideoClip changed =
            video->keyframes.empty()
                ? video->copyWith({.x = transform.x, .y = transform.y, .width = transform.width,
                                   .rotation = transform.rotation, .opacity = transform.opacity})
                : video->copyWith({.keyframes = keyed(video->keyframes, video->startMs)});
        applyDocumentChange(changed, key);
    } else if (const ImageClip* image = std::get_if<ImageClip>(&*item)) {
        const ImageClip changed =
            image->keyframes.empty()
                ? image->copyWith({.rotation = transform.rotation, .x = transform.x, .y = transform.y,
                                   .width = transform.width, .opacity = transform.opacity})
                : image->copyWith({.keyframes = keyed(image->keyframes, image->startMs)});
        updateImageClip(changed, key);
    } else if (const TextClip* text = std::get_if<TextClip>(&*item)) {
        // A text clip without keyframes stores only its place and turn: its scale and opacity stay 1.
        const TextClip changed =
            text->keyframes.empty()
                ? text->copyWith({.x = transform.x, .y = transform.y, .rotation = transform.rotation})
                : text->copyWith({.keyframes = keyed(text->keyframes, text->startMs)});
        updateTextClip(changed, key);
    }
}

bool EditorController::setSourceAdjustments(const QString& segmentId, const SourceAdjustments& adjustments,
                                            const std::optional<QString>& key) {
    if (disposed_) return false;
    // An entry for a piece that is not on the reel would be left behind in the document for good.
    if (!isSegmentId(segmentId)) return false;
    commitFromDocument(document().withSourceAdjustments(segmentId, adjustments), key);
    return true;
}

void EditorController::updateImageClip(const ImageClip& clip, const std::optional<QString>& key) {
    if (disposed_) return;
    std::vector<ImageClip> images = document().images;
    for (ImageClip& image : images) {
        if (image.id == clip.id) image = clip;
    }
    commitFromDocument(document().copyWith({.images = std::move(images)}), key);
}

void EditorController::updateTextClip(const TextClip& clip, const std::optional<QString>& key) {
    if (disposed_) return;
    std::vector<TextClip> texts = document().texts;
    for (TextClip& text : texts) {
        if (text.id == clip.id) text = clip;
    }
    commitFromDocument(document().copyWith({.texts = std::move(texts)}), key);
}

void EditorController::replaceAudioClip(const AudioClip& clip, const std::optional<QString>& key) {
    if (disposed_) return;
    std::vector<AudioClip> audio = document().audio;
    for (AudioClip& entry : audio) {
        if (entry.id == clip.id) entry = clip;
    }
    commitFromDocument(document().copyWith({.audio = std::move(audio)}), key);
}

}  // namespace cutloom
