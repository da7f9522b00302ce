// The editor screen's commands that tie things together or split a sound off, show the caption
// layer, switch items on and off, and dispatch the template menu.

#include "app/editor/timeline/editor_screen_state.h"

#include "app/l10n/localizations.h"

namespace cutloom {

void EditorScreenState::detachSelectedAudio() {
    if (!controller_) return;
    const std::optional<SelectionRef>& primary = controller_->primarySelection();
    if (!primary || !primary->id) return;
    const std::optional<SelectionRef> detached =
        controller_->detachAudio(*primary->id, audioPathLookup(), [this] { return newId(); });
    // When nothing was detached the selection stays on the original clip.
    if (detached) controller_->select(detached);
}

void EditorScreenState::showCaptions() {
    if (!controller_) return;
    const CaptionTrack& captions = controller_->document().captions;
    if (!captions.enabled) {
        // A transcript is needed only to switch the captions on. A layer that is already enabled
        // is selected without this test.
        if (transcripts_.isEmpty()) {
            const AppLocalizations* l10n = localizations_ ? localizations_() : nullptr;
            // The plain notice function stands in when no error notice function is set.
            const NoticeFunction& show = errorNotice_ ? errorNotice_ : notice_;
            if (show && l10n) show(l10n->reelHasNoTranscript());
            return;
        }
        // The change is made on a copy and committed as a new document. `captions` refers into the
        // controller's current document, so do not read it after the commit.
        CaptionTrack on = captions;
        on.enabled = true;
        controller_->commitFromDocument(controller_->document().copyWith({.captions = std::move(on)}));
    }
    controller_->select(SelectionRef::captions());
}

void EditorScreenState::toggleSelectedEnabled() {
    if (!controller_) return;
    const QStringList ids = selectedItemIds();
    if (ids.isEmpty()) return;
    controller_->toggleDisabled(ids);
}

void EditorScreenState::onTemplateMenu(const QString& value) {
    // Every value other than "save" applies a template, so a new menu entry needs its own branch
    // before the last line.
    if (value == QLatin1String("save")) {
        if (saveAsTemplate_) saveAsTemplate_();
        return;
    }
    if (applyTemplate_) applyTemplate_();
}

}  // namespace cutloom
