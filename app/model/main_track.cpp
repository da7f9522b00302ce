/*
 * Lays the segments of a cut list end to end on the reel's timeline and converts times between
 * reel, source and output frames. buildMainTrackPlacements walks the segments in order, and a
 * start depends on the end of the piece before, so one change of length shifts what follows. A
 * placement then maps times with its stored adjustments: plain speed by multiplying or dividing, a
 * speed curve through a table of output times. MainTrack adds the minimum length taken from the
 * document and answers which piece or gap stands at a time or frame, relying on the placements'
 * order.
 */
#include "app/model/main_track.h"

#include <cmath>

namespace cutloom {

namespace {
// The table from speedCurveTimeMap has 49 entries, the ends of 48 equal steps of the source span;
// the two counts must change together.
constexpr int kSpeedSteps = 48;
qint64 nearest(double value) { return qint64(std::llround(value)); }
}  // namespace

qint64 MainTrackPlacement::timelineTimeOf(qint64 sourceMs) const {
    const qint64 span = segment.endMs - segment.startMs;
    qint64 offset = adjustments.reversed ? segment.endMs - sourceMs : sourceMs - segment.startMs;
    offset = std::clamp<qint64>(offset, 0, std::max<qint64>(span, 0));
    return startMs + nearest(mapSourceOffset(double(offset)));
}

double MainTrackPlacement::mapSourceOffset(double offsetMs) const {
    const auto table = speedTable();
    if (!table) return offsetMs / adjustments.speed;
    const double step = double(segment.endMs - segment.startMs) / kSpeedSteps;
    if (step <= 0) return 0;
    const double p = offsetMs / step;
    // With a span of 4800 ms a step is 100 ms, so offset 250 lies halfway between entries 2 and 3.
    // The cap at 47 keeps i + 1 inside the table when the offset is the whole span.
    const int i = std::clamp(int(std::floor(p)), 0, kSpeedSteps - 1);
    return (*table)[i] + ((*table)[i + 1] - (*table)[i]) * (p - i);
}

std::optional<std::array<double, 49>> MainTrackPlacement::speedTable() const {
    if (adjustments.speedCurve == SpeedCurve::none) return std::nullopt;
    return speedCurveTimeMap(adjustments.speedCurve, double(segment.endMs - segment.startMs), adjustments.speed);
}

double MainTrackPlacement::sourceOffsetFor(double outputOffsetMs) const {
    const auto table = speedTable();
    if (!table) return outputOffsetMs * adjustments.speed;
    const double step = double(segment.endMs - segment.startMs) / kSpeedSteps;
    if (step <= 0) return 0;
    const double o = std::clamp(outputOffsetMs, 0.0, table->back());
    for (int k = 0; k < kSpeedSteps; ++k) {
        const double a = (*table)[k];
        const double b = (*table)[k + 1];
        // Takes the first step whose end reaches o, then the share of that step. A step that takes
        // no output time gives 0 instead of a division by zero.
        if (o <= b || k == kSpeedSteps - 1) {
            const double f = b > a ? std::clamp((o - a) / (b - a), 0.0, 1.0) : 0.0;
            return (k + f) * step;
        }
    }
    return double(segment.endMs - segment.startMs);
}

qint64 MainTrackPlacement::sourcePositionAt(qint64 reelMs) const {
    const qint64 playable = std::max<qint64>(0, lengthMs - adjustments.holdMs);
    // With a length of 5000 ms and a hold of 1000, reel times more than 4000 past the start stay
    // at 4000, which keeps the last picture.
    const qint64 offset = std::clamp<qint64>(reelMs - startMs, 0, playable);
    const qint64 span = std::max<qint64>(0, segment.endMs - segment.startMs);
    const qint64 source = std::clamp<qint64>(nearest(sourceOffsetFor(double(offset))), 0, span);
    return adjustments.reversed ? segment.endMs - source : segment.startMs + source;
}

qint64 MainTrackPlacement::sourceTimeAt(qint64 offsetMs) const {
    const qint64 playable = std::max<qint64>(0, lengthMs - adjustments.holdMs);
    const qint64 offset = std::clamp<qint64>(offsetMs, 0, playable);
    // Stays an offset in playing order: unlike sourcePositionAt, it does not turn a reversed piece
    // around.
    return nearest(sourceOffsetFor(double(offset)));
}

double MainTrackPlacement::playedOffsetAtFrame(qint64 frame, int fps) const {
    const double u = double(frame) * 1000.0 / std::max(1, fps) - double(startMs);
    const double playable = double(std::max<qint64>(0, lengthMs - adjustments.holdMs));
    if (!speedTable() || (u >= 0 && u <= playable)) {
        if (!speedTable()) return u * adjustments.speed;
        return sourceOffsetFor(u);
    }
    // Outside a curve's played part the offset goes on at the curve's speed at its ends.
    const double span = double(spanMs());
    const double edge = u < 0 ? 0.0 : playable;
    // At speed 2 and a curve value of 1.5 at the end, each further output ms adds 3 source ms.
    const double rate = adjustments.speed * speedCurveValueAt(adjustments.speedCurve, u < 0 ? 0.0 : 1.0);
    return (u < 0 ? 0.0 : span) + (u - edge) * rate;
}

double MainTrackPlacement::pictureOffsetAtFrame(qint64 frame, int fps) const {
    return std::clamp(playedOffsetAtFrame(frame, fps), 0.0, double(spanMs()));
}

double MainTrackPlacement::pictureSourceMsAtFrame(qint64 frame, int fps, bool inReversedFile) const {
    const double offset = pictureOffsetAtFrame(frame, fps);
    if (inReversedFile) return offset;
    return adjustments.reversed ? double(segment.endMs) - offset : double(segment.startMs) + offset;
}

// Doubling both sides keeps the rounding in integers: 50 ms at 30 fps is 1.5 frames, (3000 + 1000)
// / 2000 gives 2, while outputFrameShownAt gives 1.
qint64 outputFrameAt(qint64 ms, int fps) { return (std::max<qint64>(0, ms) * fps * 2 + 1000) / 2000; }

qint64 outputFrameShownAt(qint64 ms, int fps) { return std::max<qint64>(0, ms) * fps / 1000; }

std::vector<MainTrackPlacement> buildMainTrackPlacements(const ReelDraft& draft, const ReelDocument& document,
                                                         const GapFunction& gapOf) {
    std::vector<MainTrackPlacement> placements;
    qint64 end = 0;
    for (const ReelSegment& segment : draft.orderedSegments()) {
        // gapOf is told the end of the pieces placed so far, so it must be called in track order.
        // An empty function or a negative gap counts as 0.
        const qint64 gap = std::max<qint64>(0, gapOf ? gapOf(segment.id, end) : 0);
        SourceAdjustments adjustments = document.adjustmentsFor(segment.id);
        const double speed = std::clamp(adjustments.speed, 0.25, 4.0);
        const double span = double(segment.endMs - segment.startMs);
        const double played = adjustments.speedCurve == SpeedCurve::none
                                   ? span / speed
                                   : speedCurveTimeMap(adjustments.speedCurve, span, speed).back();
        const qint64 length = nearest(played) + adjustments.holdMs;
        qint64 overlap = 0;
        if (!placements.empty() && gap == 0 && adjustments.transition != TransitionType::cut) {
            // At most half of either piece overlaps: a transition of 1000 ms between pieces of
            // 1500 and 4000 becomes 750.
            overlap = std::max<qint64>(0, std::min({adjustments.transitionMs, placements.back().lengthMs / 2, length / 2}));
        }
        // The length above was worked out with the clamped speed, so the placement's mappings must
        // use the same one.
        if (speed != adjustments.speed) adjustments.speed = speed;
        MainTrackPlacement placement;
        placement.leadInGapMs = gap;
        placement.segment = segment;
        placement.adjustments = adjustments;
        // Each term lies within the stored bound (kLongestReelTimeMs, a length at most four times
        // it after speed); their running sum over many pieces does not, and saturates.
        placement.startMs = saturatingAdd(end, gap - overlap);
        placement.lengthMs = length;
        placement.overlapMs = overlap;
        end = placement.endMs();
        placements.push_back(std::move(placement));
    }
    return placements;
}

MainTrack MainTrack::build(const ReelDraft& draft, const ReelDocument& document) {
    MainTrack track;
    track.placements = buildMainTrackPlacements(draft, document, [&document](const QString& id, qint64 end) {
        return gapFromDocument(document, id, end);
    });
    track.minLengthMs = document.contentEndMs();
    return track;
}

qint64 MainTrack::gapFromDocument(const ReelDocument& document, const QString& segmentId, qint64) {
    for (const auto& [id, gap] : document.gaps) {
        if (id == segmentId) return gap;
    }
    return 0;
}

qint64 MainTrack::placedEndMs() const { return placements.empty() ? 0 : placements.back().endMs(); }

qint64 MainTrack::durationMs() const { return std::max(placedEndMs(), minLengthMs); }

bool MainTrack::isGapAt(qint64 reelMs) const {
    const qint64 placedEnd = placedEndMs();
    if (durationMs() > placedEnd && reelMs >= placedEnd) return true;
    for (std::size_t j = 0; j < placements.size(); ++j) {
        if (placements[j].startMs <= reelMs) continue;
        // The first piece that starts after t: t is a gap unless the piece before still plays
        // there (it reaches under this one's transition).
        return !(j > 0 && reelMs < placements[j - 1].endMs());
    }
    return false;
}

int MainTrack::hasLeadingGap() const {
    if (placements.empty()) return durationMs() > 0 ? 1 : 0;
    return placements.front().leadInGapMs > 0 ? 1 : 0;
}

std::optional<std::size_t> MainTrack::placementAtFrame(qint64 frame, int fps) const {
    // Searches backwards for the last piece whose overlap is over, so inside a transition the
    // outgoing piece is found. A piece at 1000 ms with an overlap of 500 takes over at frame 45 at
    // 30 fps.
    for (std::size_t j = placements.size(); j-- > 0;) {
        const MainTrackPlacement& p = placements[j];
        if (outputFrameAt(p.startMs + p.overlapMs, fps) > frame) continue;
        if (frame < outputFrameAt(p.endMs(), fps)) return j;
        // Past this piece's end: a gap, unless the piece is the last and the track has no tail.
        if (j + 1 == placements.size() && durationMs() <= placedEndMs()) return j;
        return std::nullopt;
    }
    return std::nullopt;
}

QHash<QString, qint64> MainTrack::startsById() const {
    QHash<QString, qint64> starts;
    for (const MainTrackPlacement& p : placements) starts.insert(p.segment.id, p.startMs);
    return starts;
}

bool MainTrack::hasTransitions() const {
    return std::any_of(placements.begin(), placements.end(), [](const MainTrackPlacement& p) { return p.overlapMs > 0; });
}

}  // namespace cutloom
