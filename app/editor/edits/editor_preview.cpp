// What the preview plays: the previewed document with the tracks' mix and its main track.

#include "app/editor/edits/editor_controller.h"
#include "app/render/track_mix.h"

namespace cutloom {

std::shared_ptr<const ReelDocument> EditorController::sharedPreviewDocument() const {
    const std::shared_ptr<const ReelDocument>& source =
        insertPreview_ && insertPreview_->document ? insertPreview_->document : current_.sharedDocument();
    if (source != previewSource_ || !previewMixed_) {
        previewSource_ = source;
        previewMixed_ = applyTrackMix(source);
    }
    return previewMixed_;
}

const MainTrack& EditorController::previewMainTrack() const {
    if (!insertPreview_ || !insertPreview_->document) return mainTrack();
    // A commit, an undo or a redo ends the insert preview, so the draft cannot change under an
    // active one; it is part of the key all the same.
    if (!previewTrack_ || previewTrack_->draft != current_.sharedDraft() ||
        previewTrack_->document != insertPreview_->document) {
        previewTrack_ = PreviewTrackCache{current_.sharedDraft(), insertPreview_->document,
                                          MainTrack::build(current_.draft(), *insertPreview_->document)};
    }
    return previewTrack_->track;
}

}  // namespace cutloom
