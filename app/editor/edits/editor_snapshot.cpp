/*
 * Builds snapshots from a draft and a document and derives new ones from them. A step wraps only
 * the value that changed and hands the other pointer on.
 */
#include "app/editor/edits/editor_snapshot.h"

namespace cutloom {

EditorSnapshot EditorSnapshot::create(ReelDraft draft, ReelDocument document) {
    return EditorSnapshot(std::make_shared<const ReelDraft>(std::move(draft)),
                          std::make_shared<const ReelDocument>(std::move(document)));
}

// A null half becomes a default-constructed value, because draft() and document() dereference
// without checking.
EditorSnapshot::EditorSnapshot(std::shared_ptr<const ReelDraft> draft, std::shared_ptr<const ReelDocument> document)
    : draft_(draft ? std::move(draft) : std::make_shared<const ReelDraft>()),
      document_(document ? std::move(document) : std::make_shared<const ReelDocument>()) {}

EditorSnapshot EditorSnapshot::withDocument(ReelDocument document) const {
    return EditorSnapshot(draft_, std::make_shared<const ReelDocument>(std::move(document)));
}

EditorSnapshot EditorSnapshot::withDraft(ReelDraft draft) const {
    return EditorSnapshot(std::make_shared<const ReelDraft>(std::move(draft)), document_);
}

}  // namespace cutloom
