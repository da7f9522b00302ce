#pragma once
// The dry run of a library item over the timeline: the payload, the document that dropping it
// would produce and the stretch of the reel it concerns. The controller holds at most one; every
// change of the edit ends it.

#include "app/editor/edits/asset_drop.h"
#include "app/model/reel_document.h"

#include <memory>
#include <optional>

namespace cutloom {

struct InsertPreview {
    AssetDrop payload;
    std::shared_ptr<const ReelDocument> document;
    qint64 startMs = 0;
    qint64 endMs = 0;

    // The same payload over the same window with the very same previewed document.
    bool operator==(const InsertPreview& other) const {
        return payload == other.payload && document == other.document && startMs == other.startMs &&
               endMs == other.endMs;
    }
};

class EditorController;

// The dry run of a look tile tapped at `timeMs` (a tap: no track): the document the controller's
// previewLibraryItem gives and the window the preview plays. A transition's window runs from a
// second before its cut to a second after its overlap (inside the reel); an effect's or a filter's
// holds up to 2500 ms of the changed clip (the selected overlay video, else the piece) from the
// time, pulled back to fit and clamped into the clip. None when the look finds nothing to change.
std::optional<InsertPreview> buildInsertPreview(const EditorController& controller, const AssetDrop& payload, qint64 timeMs);

}  // namespace cutloom
