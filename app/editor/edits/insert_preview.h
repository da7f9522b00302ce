#pragma once
// The dry run of a library item over the timeline: the payload, the document that dropping it
// would produce and the stretch of the reel it concerns. The controller holds at most one; every
// change of the edit ends it.

#include "app/editor/edits/asset_drop.h"
#include "app/model/reel_document.h"

#include <memory>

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

}  // namespace cutloom
