/*
 * Turns the pieces of a cut segment into placed pieces, each with the adjustments it should carry.
 * placePieces first settles which source range each piece plays, then derives every entry from one
 * base copy, because the stabilisation cut needs the final range. The stabilisation helper samples
 * the path at both ends of a piece so that the motion stays continuous across the cut.
 */
#include "app/model/segment_pieces.h"

#include <algorithm>

namespace cutloom {

namespace {

// The path's position at t, interpolated between its neighbours and held flat outside the first
// and last point. Needs at least one point, sorted by time. With x of 0 at 1000 and 10 at 2000, t
// of 1250 gives f of 0.25 and x of 2.5.
StabilizationPoint pointAt(const std::vector<StabilizationPoint>& points, qint64 t) {
    if (t <= points.front().timeMs) return {t, points.front().x, points.front().y};
    if (t >= points.back().timeMs) return {t, points.back().x, points.back().y};
    const auto b = std::lower_bound(points.begin(), points.end(), t,
                                    [](const StabilizationPoint& p, qint64 time) { return p.timeMs < time; });
    // Stepping back is valid because t lies after the first point here, so b is never the
    // beginning.
    const auto a = b - 1;
    const double span = double(b->timeMs - a->timeMs);
    const double f = span > 0 ? double(t - a->timeMs) / span : 0.0;
    return {t, a->x + (b->x - a->x) * f, a->y + (b->y - a->y) * f};
}

}  // namespace

// The outer optional is set and the inner one is empty, which clears the path instead of leaving
// it unchanged.
SourceAdjustments withoutReversedFile(const SourceAdjustments& adjustments) {
    return adjustments.copyWith({.reversedPath = std::optional<QString>()});
}

StabilizationTrack stabilizationForPiece(const StabilizationTrack& track, qint64 wholeStartMs, qint64 pieceStartMs,
                                         qint64 pieceEndMs) {
    if (track.points.empty()) return track;
    const qint64 from = pieceStartMs - wholeStartMs;
    const qint64 to = pieceEndMs - wholeStartMs;
    StabilizationTrack out = track;
    out.points.clear();
    const StabilizationPoint first = pointAt(track.points, from);
    out.points.push_back({0, first.x, first.y});
    // Both bounds are strict because the ends are added separately; a point exactly at an end
    // would otherwise appear twice.
    for (const StabilizationPoint& p : track.points) {
        if (p.timeMs > from && p.timeMs < to) out.points.push_back({p.timeMs - from, p.x, p.y});
    }
    // A piece of no length keeps just its point at 0.
    if (to > from) {
        const StabilizationPoint last = pointAt(track.points, to);
        out.points.push_back({to - from, last.x, last.y});
    }
    return out;
}

std::vector<PlacedPiece> placePieces(const ReelSegment& segment, const SourceAdjustments* entry,
                                     std::vector<ReelSegment> sourceOrder) {
    std::vector<PlacedPiece> out;
    if (sourceOrder.empty()) return out;
    const bool reversed = entry && entry->reversed;
    if (reversed) {
        // Only the ranges change places: the first piece on the reel stays the segment itself.
        std::vector<std::pair<qint64, qint64>> ranges;
        for (const ReelSegment& p : sourceOrder) ranges.emplace_back(p.startMs, p.endMs);
        // Pieces A 0 to 2000 and B 2000 to 5000 become A 2000 to 5000 and B 0 to 2000.
        std::reverse(ranges.begin(), ranges.end());
        for (std::size_t i = 0; i < sourceOrder.size(); ++i) {
            sourceOrder[i].startMs = ranges[i].first;
            sourceOrder[i].endMs = ranges[i].second;
        }
    }
    const SourceAdjustments base = entry ? withoutReversedFile(*entry) : SourceAdjustments();
    for (std::size_t i = 0; i < sourceOrder.size(); ++i) {
        const ReelSegment& piece = sourceOrder[i];
        PlacedPiece placed{piece, std::nullopt};
        // A first piece without an entry stays without one; later pieces need one to carry their
        // cut.
        if (entry || i > 0) {
            const bool last = i + 1 == sourceOrder.size();
            SourceAdjustments a = base.copyWith({.holdMs = last ? base.holdMs : qint64(0)});
            if (i > 0) a = a.copyWith({.transition = TransitionType::cut});
            // Uses the piece's range after the swap above, so the path follows the footage the
            // piece really shows.
            if (a.stabilization) {
                a = a.copyWith({.stabilization = std::optional<StabilizationTrack>(stabilizationForPiece(
                                    *a.stabilization, segment.startMs, piece.startMs, piece.endMs))});
            }
            placed.adjustments = std::move(a);
        }
        out.push_back(std::move(placed));
    }
    return out;
}

}  // namespace cutloom
