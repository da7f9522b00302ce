#pragma once
// How long a reel plays: the length its render has and every view that names a reel's length shows
// (the reel list, the editor). Pure, any thread.

#include "app/model/reel_document.h"
#include "app/model/reel_draft.h"

namespace cutloom {

// The main track of the document as the render lays it out (tracks ensured, disabled clips left
// out): the segments after their speed changes, speed curves and holds, with their lead-in gaps and
// transition overlaps, and at least as long as the reel's other content.
qint64 reelPlayedLengthMs(const ReelDraft& draft, const ReelDocument& document);

}  // namespace cutloom
