#include "app/editor/timeline/timeline_snap.h"

#include "app/editor/timeline/lane_geometry.h"

#include <algorithm>

namespace cutloom {

namespace {

// |a - b| without overflow for any two times.
quint64 distanceBetween(qint64 a, qint64 b) {
    return a >= b ? quint64(a) - quint64(b) : quint64(b) - quint64(a);
}

}  // namespace

qint64 snapThresholdMs(double pixelsPerSecond) { return msAtPixel(8, pixelsPerSecond); }

// ---- the plain scan ----

qint64 snapTimeByScan(const MainTrack& mainTrack, const std::vector<qint64>& markers,
                      const std::vector<TimelineLane>& lanes, qint64 t, const std::optional<QString>& excludeId,
                      const SnapInputs& in) {
    if (!in.active) return t;

    std::vector<qint64> candidates{0, in.playheadMs, mainTrack.durationMs()};
    for (const MainTrackPlacement& p : mainTrack.placements) {
        candidates.push_back(p.startMs);
        candidates.push_back(p.startMs + p.lengthMs);
    }
    candidates.insert(candidates.end(), markers.begin(), markers.end());
    for (const TimelineLane& lane : lanes) {
        for (const LaneItem& item : lane.items) {
            if (item.id == excludeId) continue;
            candidates.push_back(item.startMs);
            candidates.push_back(item.endMs);
        }
    }

    const qint64 threshold = snapThresholdMs(in.pixelsPerSecond);
    if (threshold < 0) return t;  // nothing is that near
    qint64 best = t;
    quint64 bestDistance = quint64(threshold) + 1;
    for (const qint64 c : candidates) {
        const quint64 d = distanceBetween(c, t);
        if (d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    return bestDistance <= quint64(threshold) ? best : t;
}

// ---- the index ----

SnapIndex::SnapIndex() : SnapIndex(MainTrack(), {}, {}) {}

SnapIndex::SnapIndex(const MainTrack& mainTrack, const std::vector<qint64>& markers,
                     const std::vector<TimelineLane>& lanes) {
    int order = 0;
    auto add = [this, &order](qint64 ms, int owner) { points_.push_back(Point{ms, order++, owner}); };

    add(0, kNeverExcluded);
    ++order;  // the playhead, given with each query
    add(mainTrack.durationMs(), kNeverExcluded);
    for (const MainTrackPlacement& p : mainTrack.placements) {
        add(p.startMs, kNeverExcluded);
        add(p.startMs + p.lengthMs, kNeverExcluded);
    }
    for (const qint64 m : markers) add(m, kNeverExcluded);
    for (const TimelineLane& lane : lanes) {
        for (const LaneItem& item : lane.items) {
            int owner = kNoId;
            if (item.id) {
                auto known = ids_.constFind(*item.id);
                if (known == ids_.constEnd()) known = ids_.insert(*item.id, int(ids_.size()));
                owner = known.value();
            }
            add(item.startMs, owner);
            add(item.endMs, owner);
        }
    }
    std::sort(points_.begin(), points_.end(),
              [](const Point& a, const Point& b) { return a.ms != b.ms ? a.ms < b.ms : a.order < b.order; });
}

// The nearest point at or after t within the threshold that is not excluded. Points of one time
// are sorted by order, so the first one kept at a time is the earliest there; a time whose points
// are all excluded is passed over (only the excluded item's own points can be).
std::optional<SnapIndex::Nearest> SnapIndex::nearestAbove(qint64 t, quint64 threshold, int excluded) const {
    auto it = std::lower_bound(points_.begin(), points_.end(), t, [](const Point& p, qint64 v) { return p.ms < v; });
    for (; it != points_.end(); ++it) {
        const quint64 d = distanceBetween(it->ms, t);
        if (d > threshold) return std::nullopt;
        if (it->owner != excluded) return Nearest{d, it->order};
    }
    return std::nullopt;
}

// The same before t. Walking backwards meets the points of one time from the latest order to the
// earliest, so the whole run of that time is read for its earliest kept point.
std::optional<SnapIndex::Nearest> SnapIndex::nearestBelow(qint64 t, quint64 threshold, int excluded) const {
    auto it = std::lower_bound(points_.begin(), points_.end(), t, [](const Point& p, qint64 v) { return p.ms < v; });
    std::optional<Nearest> found;
    std::optional<qint64> foundMs;
    while (it != points_.begin()) {
        --it;
        if (foundMs && it->ms != *foundMs) break;
        const quint64 d = distanceBetween(it->ms, t);
        if (d > threshold) break;
        if (it->owner == excluded) continue;
        found = Nearest{d, it->order};  // a later step at the same time has a smaller order
        foundMs = it->ms;
    }
    return found;
}

qint64 SnapIndex::snapTime(qint64 t, const std::optional<QString>& excludeId, const SnapInputs& in) const {
    if (!in.active) return t;
    const qint64 threshold = snapThresholdMs(in.pixelsPerSecond);
    if (threshold < 0) return t;
    const quint64 reach = quint64(threshold);

    int excluded = kNoId;
    if (excludeId) excluded = ids_.value(*excludeId, kUnknownId);

    std::optional<Nearest> best;
    std::optional<qint64> bestMs;
    auto consider = [&](const std::optional<Nearest>& n, qint64 ms) {
        if (!n) return;
        if (!best || n->distance < best->distance || (n->distance == best->distance && n->order < best->order)) {
            best = n;
            bestMs = ms;
        }
    };
    if (const quint64 d = distanceBetween(in.playheadMs, t); d <= reach) consider(Nearest{d, 1}, in.playheadMs);
    // Above and below t: a point at distance d lies at t + d or t - d.
    if (const std::optional<Nearest> above = nearestAbove(t, reach, excluded)) {
        consider(above, qint64(quint64(t) + above->distance));
    }
    if (const std::optional<Nearest> below = nearestBelow(t, reach, excluded)) {
        consider(below, qint64(quint64(t) - below->distance));
    }
    return bestMs.value_or(t);
}

}  // namespace cutloom
