#pragma once
// Shortening the main track automatically: segments cut into the speech pieces between silences
// (found by FFmpeg) or around filler words (found in transcripts), and the pieces put back into the
// reel so that every piece keeps what the user gave the segment (adjustments, grade, multicam).
//
// Pure functions except cutSilencesFromDraft, which runs FFmpeg once per segment, one after another,
// on the UI thread's event loop. Nothing here commits; the editor commits the result.

#include "app/data/rows.h"
#include "app/model/reel_document.h"
#include "app/model/reel_draft.h"
#include "app/model/transcript.h"
#include "app/model/value_types.h"

#include <QFuture>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace cutloom {

class AudioLibraryService;

using PieceIdGenerator = std::function<QString()>;

// The pieces of `segment` between the silences (source times) that overlap it, each silence shrunk by
// `marginMs` on both sides; pieces shorter than `minPieceMs` are dropped. The first piece keeps the
// segment's id, the others get ids from `ids` (new UUIDs by default); every piece keeps the asset,
// type, label, crop and multicam flag. No piece at all gives the segment itself, unchanged.
std::vector<ReelSegment> splitSegmentAtSilences(const ReelSegment& segment, const std::vector<Silence>& silences,
                                                qint64 minPieceMs = 300, qint64 marginMs = 120,
                                                const PieceIdGenerator& ids = {});

// The filler words ("eh", "emm", "uh" ... after lower-casing and keeping only letters) of all the
// transcript's words, in order, as spans.
std::vector<Silence> findFillerWords(const Transcript& transcript);
// How many of `spans` lie wholly inside the segment's source range.
int countSpansInside(const std::vector<Silence>& spans, const ReelSegment& segment);

// The segments as they were read and the pieces computed for each (same order, same length).
struct SegmentPieces {
    std::vector<ReelSegment> read;
    std::vector<std::vector<ReelSegment>> pieces;
    std::vector<ReelSegment> flattened() const;
};

// The silence pieces of every segment of `draft`: a segment whose asset is unknown, has no sound or
// whose file is missing stays as it is; the others are run through detectSilences over their range
// and split with the defaults. The first failure (FFmpeg missing or failing) fails the whole result;
// FFmpeg's ProcessFailure then says which file it could not read, or ends with FFmpeg's last line.
QFuture<SegmentPieces> silencePiecesOfDraft(const AudioLibraryService& service, const ReelDraft& draft,
                                            const QHash<QString, MediaAsset>& assets);
// The draft with the silence pieces as its segment list.
QFuture<ReelDraft> cutSilencesFromDraft(const AudioLibraryService& service, const ReelDraft& draft,
                                        const QHash<QString, MediaAsset>& assets);

struct PlacedPieces {
    ReelDraft draft;
    ReelDocument document;
    int replacedSegments = 0;
};
// Puts the pieces into the current draft and document: only a segment that is still exactly as it was
// read is replaced; one changed or removed meanwhile keeps the user's edit. The pieces after the first
// take the segment's adjustments with a cut transition and without a reversed file; the hold moves to
// the last piece; a reversed segment plays its pieces in reverse order. The clips past a shorter
// main track's end are the editor's commit's business (it ends them with the picture). None when
// nothing changes.
std::optional<PlacedPieces> placeSegmentPieces(const ReelDraft& current, const ReelDocument& document,
                                               const SegmentPieces& pieces);

}  // namespace cutloom
