#pragma once
// One state of an edit: the reel's cut list (draft) with its editing document. Both halves are
// shared immutable values, so keeping a snapshot in the undo history costs two references and a
// snapshot that changes only one half shares the other with its predecessor.

#include "app/model/reel_document.h"
#include "app/model/reel_draft.h"

#include <memory>

namespace cutloom {

class EditorSnapshot {
public:
    static EditorSnapshot create(ReelDraft draft, ReelDocument document);
    // Shares the given halves as they are.
    EditorSnapshot(std::shared_ptr<const ReelDraft> draft, std::shared_ptr<const ReelDocument> document);

    const ReelDraft& draft() const { return *draft_; }
    const ReelDocument& document() const { return *document_; }
    const std::shared_ptr<const ReelDraft>& sharedDraft() const { return draft_; }
    const std::shared_ptr<const ReelDocument>& sharedDocument() const { return document_; }

    // A snapshot with a new document and this one's draft (shared), and the other way round.
    EditorSnapshot withDocument(ReelDocument document) const;
    EditorSnapshot withDraft(ReelDraft draft) const;

    // The very same values (both halves shared), not merely equal ones.
    bool isSameAs(const EditorSnapshot& other) const {
        return draft_ == other.draft_ && document_ == other.document_;
    }
    // Equal content.
    bool operator==(const EditorSnapshot& other) const {
        return isSameAs(other) || (*draft_ == *other.draft_ && *document_ == *other.document_);
    }

private:
    std::shared_ptr<const ReelDraft> draft_;
    std::shared_ptr<const ReelDocument> document_;
};

}  // namespace cutloom
