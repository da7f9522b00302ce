/*
 * Builds the main track from the document's enabled content and returns that track's duration.
 */
#include "app/model/reel_length.h"

#include "app/model/main_track.h"

namespace cutloom {

qint64 reelPlayedLengthMs(const ReelDraft& draft, const ReelDocument& document) {
    return MainTrack::build(draft, document.ensureTracks().withoutDisabledClips()).durationMs();
}

}  // namespace cutloom
