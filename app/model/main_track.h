#pragma once
// The main track: a reel's cut list laid out on its output timeline (where each segment starts,
// how long it plays after speed, speed curve and hold, its transition overlap and lead-in gap).
// An immutable value computed on demand from the draft and the document; pure, any thread.

#include "app/core/checked_number.h"
#include "app/model/reel_document.h"
#include "app/model/reel_draft.h"
#include "app/model/speed_curve.h"

#include <QHash>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace cutloom {

struct MainTrackPlacement {
    qint64 leadInGapMs = 0;
    ReelSegment segment;
    SourceAdjustments adjustments;  // speed clamped to 0.25..4
    qint64 startMs = 0;
    qint64 lengthMs = 0;
    qint64 overlapMs = 0;

    // Saturating: a reel of many pieces, each within the stored bound, can still sum past qint64.
    qint64 endMs() const { return saturatingAdd(startMs, lengthMs); }

    // The reel time (ms) at which a source time plays in this placement.
    qint64 timelineTimeOf(qint64 sourceMs) const;
    // The output offset from the placement's start of an offset into its segment.
    double mapSourceOffset(double offsetMs) const;
    // The cumulative output-time table of the speed curve; none without a curve.
    std::optional<std::array<double, 49>> speedTable() const;
    // The source offset (ms) that plays at an output offset into the placement: the offset times the
    // speed, or the inverse of the speed curve's output-time table.
    double sourceOffsetFor(double outputOffsetMs) const;
    // The absolute source position (ms) that plays at a reel time; the held tail maps to the last
    // frame, a reversed piece counts back from its end.
    qint64 sourcePositionAt(qint64 reelMs) const;
    // The whole source offset (ms from the segment start) that plays `offsetMs` into the placement:
    // the offset clamped to the played part (0..length - hold), mapped through the speed and
    // rounded. The held tail therefore maps to the last source frame.
    qint64 sourceTimeAt(qint64 offsetMs) const;
    // Source ms of the segment (end - start, never below 0).
    qint64 spanMs() const { return std::max<qint64>(0, segment.endMs - segment.startMs); }
    // Which picture output frame `frame` of a render at `fps` shows in this piece: the played offset
    // (ms into the source span as the piece plays it, counted back from the out-point for a reversed
    // piece) at that frame's start, (frame / fps - start) times the speed or through the speed curve,
    // unclamped: below 0 before the piece's in-point, past the span in the hold. The frame shows the
    // source frame that covers that time, within the played part (pictureOffsetAtFrame). The render's
    // graph and the preview both take their frames from this.
    double playedOffsetAtFrame(qint64 frame, int fps) const;
    // The played offset clamped to the played part (0..span).
    double pictureOffsetAtFrame(qint64 frame, int fps) const;
    // The source time (ms from the start of the file played: the source, or the reversed file when
    // `inReversedFile`) that output frame `frame` shows.
    double pictureSourceMsAtFrame(qint64 frame, int fps, bool inReversedFile = false) const;

    bool operator==(const MainTrackPlacement&) const = default;
};

// The output's frame grid at `fps`: the frame at which reel time `ms` begins, round(ms × fps / 1000)
// (halves up). What the reel places at [a, b) covers frames outputFrameAt(a) .. outputFrameAt(b) - 1.
qint64 outputFrameAt(qint64 ms, int fps);
// The output frame on screen at reel time `ms`: the last frame that begins at or before it,
// floor(ms × fps / 1000), the frame the editor's timecode names.
qint64 outputFrameShownAt(qint64 ms, int fps);

// (segment id, current end of the track) -> wanted lead-in gap in ms.
using GapFunction = std::function<qint64(const QString& segmentId, qint64 currentEndMs)>;

std::vector<MainTrackPlacement> buildMainTrackPlacements(const ReelDraft& draft, const ReelDocument& document,
                                                         const GapFunction& gapOf);

struct MainTrack {
    std::vector<MainTrackPlacement> placements;
    qint64 minLengthMs = 0;

    static MainTrack build(const ReelDraft& draft, const ReelDocument& document);
    // The document's `gaps` entry for the segment, 0 when absent.
    static qint64 gapFromDocument(const ReelDocument& document, const QString& segmentId, qint64 currentEndMs);

    qint64 placedEndMs() const;
    qint64 durationMs() const;
    // The stretch between the placed end and a larger minimum length (0 when there is none).
    qint64 tailGapMs() const { return durationMs() - placedEndMs(); }
    bool hasTransitions() const;
    // How many gap items lead a playlist of this track: 1 when the first piece has a lead-in gap,
    // or, without pieces, when the track still has a length; else 0.
    int hasLeadingGap() const;
    // True when no placement covers the reel time: before the first piece, between pieces, or in
    // the tail up to a larger minimum length. Inside a transition overlap the outgoing piece still
    // covers it. At or past the end of a track without a tail nothing is a gap (the last frame
    // stands there).
    bool isGapAt(qint64 reelMs) const;
    // The placement whose picture output frame `frame` shows (transitions aside: inside an overlap
    // the outgoing piece), none in a gap. A piece covers the frames from outputFrameAt of its start
    // (plus its overlap) to outputFrameAt of its end.
    std::optional<std::size_t> placementAtFrame(qint64 frame, int fps) const;
    // Segment id -> start on the reel of every placement.
    QHash<QString, qint64> startsById() const;

    bool operator==(const MainTrack&) const = default;
};

}  // namespace cutloom
