#pragma once
// The one rule by which a main-track segment cut into pieces hands its settings on: a split at the
// playhead, scene cuts and silence cuts all place their pieces through it.
//
// Pure functions; no thread of their own.

#include "app/model/source_adjustments.h"

#include <optional>
#include <vector>

namespace cutloom {

// A piece's adjustments after its source or range changed: the reversed file no longer matches.
SourceAdjustments withoutReversedFile(const SourceAdjustments& adjustments);

// The stabilisation track of `whole` as it fits the piece [pieceStartMs, pieceEndMs] of its source:
// the track's times count from the segment's start, so they move back by the piece's distance from
// that start and only the points inside the piece stay, with the path's values at the piece's two
// ends added where no point lies. A track without points stays as it is.
StabilizationTrack stabilizationForPiece(const StabilizationTrack& track, qint64 wholeStartMs, qint64 pieceStartMs,
                                         qint64 pieceEndMs);

struct PlacedPiece {
    ReelSegment segment;
    // None: the piece has no entry of its own (the first piece of a segment that had none).
    std::optional<SourceAdjustments> adjustments;
};

// The pieces of `segment` in the order they play, with their adjustments. `sourceOrder` holds the
// pieces in source order, the first with the segment's id. A reversed segment plays its range from
// the end, so its latest piece comes first; the pieces keep their place on the reel (the first
// keeps the segment's id) and only their ranges change places. Every piece drops the reversed file made for the whole range (the
// reverse flag stays); only the last piece on the reel keeps the hold; every piece after the first
// plays in with a cut and gets an entry (a copy of the segment's, or the default adjustments); the
// stabilisation track is shifted and cut to each piece.
std::vector<PlacedPiece> placePieces(const ReelSegment& segment, const SourceAdjustments* entry,
                                     std::vector<ReelSegment> sourceOrder);

}  // namespace cutloom
