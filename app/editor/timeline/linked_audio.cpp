#include "app/editor/timeline/editor_controller.h"

namespace cutloom {

namespace {

bool carriesLinks(const ReelDocument& document) {
    return std::any_of(document.sourceAdjustments.begin(), document.sourceAdjustments.end(),
                       [](const auto& entry) { return entry.second.linkId.has_value(); });
}

}  // namespace

EditorSnapshot EditorController::followLinkedAudio(const EditorSnapshot& previous, const EditorSnapshot& next) const {
    if (!carriesLinks(next.document()) && !carriesLinks(previous.document())) return next;
    // The re-timing of linked sound is added with the linked-audio work.
    return next;
}

}  // namespace cutloom
