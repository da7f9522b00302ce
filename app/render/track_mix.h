#pragma once
// The tracks' mix applied to a reel document for playback: solo mutes every other sound track
// (and, when a picture track is soloed, hides every other picture track), and a track's gain
// scales the volume of its clips. The preview plays the result; the stored edit keeps the
// settings on the tracks. Pure, any thread.

#include "app/model/reel_document.h"

#include <memory>

namespace cutloom {

// The document as it plays. When no track is soloed and every listed track's gain is 1, the very
// same document object comes back (so callers can tell "nothing applies" by identity).
std::shared_ptr<const ReelDocument> applyTrackMix(const std::shared_ptr<const ReelDocument>& document);

}  // namespace cutloom
