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

// The candidate order: 0 (order 0), the playhead (1), the reel's duration (2), then the
// placements and markers of the fixed group, then every lane's items in lane order. Within the
// fixed group the points keep their order numbers; a lane's group is ranked after it by its place.

SnapIndex::SnapIndex() : SnapIndex(MainTrack(), {}, {}) {}

SnapIndex::SnapIndex(const MainTrack& mainTrack, const std::vector<qint64>& markers,
                     const std::vector<TimelineLane>& lanes)
    : durationMs_(mainTrack.durationMs()), fixed_(fixedGroup(mainTrack, markers)) {
    lanes_.reserve(lanes.size());
    for (const TimelineLane& lane : lanes) lanes_.push_back(laneGroup(lane));
    stamps_.assign(lanes.size(), 0);
}

SnapIndex::SnapIndex(const SnapIndex& previous, bool sameMainTrack, const MainTrack& mainTrack,
                     const std::vector<qint64>& markers, const std::vector<TimelineLane>& lanes,
                     const std::vector<quint64>& stamps)
    : durationMs_(mainTrack.durationMs()) {
    fixed_ = sameMainTrack && previous.fixed_ && previous.fixed_->markers == markers ? previous.fixed_
                                                                                    : fixedGroup(mainTrack, markers);
    QHash<quint64, std::shared_ptr<const Group>> kept;
    for (std::size_t i = 0; i < previous.lanes_.size() && i < previous.stamps_.size(); ++i) {
        if (previous.stamps_[i] != 0) kept.insert(previous.stamps_[i], previous.lanes_[i]);
    }
    lanes_.reserve(lanes.size());
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        const quint64 stamp = i < stamps.size() ? stamps[i] : 0;
        std::shared_ptr<const Group> group = stamp != 0 ? kept.value(stamp) : nullptr;
        // A lane with other items may still hold the same ids as the lane in its place before.
        const Group* like = i < previous.lanes_.size() ? previous.lanes_[i].get() : nullptr;
        lanes_.push_back(group ? std::move(group) : laneGroup(lanes[i], like));
    }
    stamps_ = stamps;
    stamps_.resize(lanes.size(), 0);
}

int SnapIndex::pointCount() const {
    std::size_t n = 1 + fixed_->points.size();  // the duration besides the group
    for (const auto& g : lanes_) n += g->points.size();
    return int(n);
}

namespace {

template <typename Points>
void sortPoints(Points& points) {
    std::sort(points.begin(), points.end(),
              [](const auto& a, const auto& b) { return a.ms != b.ms ? a.ms < b.ms : a.order < b.order; });
}

}  // namespace

std::shared_ptr<const SnapIndex::Group> SnapIndex::fixedGroup(const MainTrack& mainTrack,
                                                              const std::vector<qint64>& markers) {
    auto g = std::make_shared<Group>();
    g->markers = markers;
    int order = 0;
    g->points.reserve(1 + 2 * mainTrack.placements.size() + markers.size());
    g->points.push_back(Point{0, order++, kNeverExcluded});
    order += 2;  // the playhead and the duration, given with each query
    for (const MainTrackPlacement& p : mainTrack.placements) {
        g->points.push_back(Point{p.startMs, order++, kNeverExcluded});
        g->points.push_back(Point{p.startMs + p.lengthMs, order++, kNeverExcluded});
    }
    for (const qint64 m : markers) g->points.push_back(Point{m, order++, kNeverExcluded});
    sortPoints(g->points);
    return g;
}

namespace {

// Equal ids, told apart cheaply when both share one string (ids copied from one document do).
bool sameId(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    return (a->constData() == b->constData() && a->size() == b->size()) || *a == *b;
}

}  // namespace

std::shared_ptr<const SnapIndex::Group> SnapIndex::laneGroup(const TimelineLane& lane, const Group* like) {
    auto g = std::make_shared<Group>();
    const std::size_t n = lane.items.size();
    if (like && like->ids && like->ids->itemIds.size() == n) {
        bool same = true;
        for (std::size_t i = 0; same && i < n; ++i) same = sameId(like->ids->itemIds[i], lane.items[i].id);
        if (same) g->ids = like->ids;
    }
    if (!g->ids) {
        auto table = std::make_shared<IdTable>();
        table->ids.reserve(qsizetype(n));
        table->itemIds.reserve(n);
        table->owners.reserve(n);
        for (const LaneItem& item : lane.items) {
            int owner = kNoId;
            if (item.id) {
                auto known = table->ids.constFind(*item.id);
                if (known == table->ids.constEnd()) known = table->ids.insert(*item.id, int(table->ids.size()));
                owner = known.value();
            }
            table->itemIds.push_back(item.id);
            table->owners.push_back(owner);
        }
        g->ids = std::move(table);
    }
    g->points.reserve(2 * n);
    int order = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const LaneItem& item = lane.items[i];
        const int owner = g->ids->owners[i];
        g->points.push_back(Point{item.startMs, order++, owner});
        g->points.push_back(Point{item.endMs, order++, owner});
    }
    sortPoints(g->points);
    return g;
}

// The nearest point of a group at or after t within the threshold that is not excluded. Points of
// one time are sorted by order, so the first one kept at a time is the earliest there; a time
// whose points are all excluded is passed over (only the excluded item's own points can be).
std::optional<SnapIndex::Nearest> SnapIndex::nearestAbove(const Group& g, qint64 rank, qint64 t, quint64 threshold,
                                                          int excluded) {
    auto it = std::lower_bound(g.points.begin(), g.points.end(), t, [](const Point& p, qint64 v) { return p.ms < v; });
    for (; it != g.points.end(); ++it) {
        const quint64 d = distanceBetween(it->ms, t);
        if (d > threshold) return std::nullopt;
        if (it->owner != excluded) return Nearest{d, rank + it->order};
    }
    return std::nullopt;
}

// The same before t. Walking backwards meets the points of one time from the latest order to the
// earliest, so the whole run of that time is read for its earliest kept point.
std::optional<SnapIndex::Nearest> SnapIndex::nearestBelow(const Group& g, qint64 rank, qint64 t, quint64 threshold,
                                                          int excluded) {
    auto it = std::lower_bound(g.points.begin(), g.points.end(), t, [](const Point& p, qint64 v) { return p.ms < v; });
    std::optional<Nearest> found;
    std::optional<qint64> foundMs;
    while (it != g.points.begin()) {
        --it;
        if (foundMs && it->ms != *foundMs) break;
        const quint64 d = distanceBetween(it->ms, t);
        if (d > threshold) break;
        if (it->owner == excluded) continue;
        found = Nearest{d, rank + it->order};  // a later step at the same time has a smaller order
        foundMs = it->ms;
    }
    return found;
}

qint64 SnapIndex::snapTime(qint64 t, const std::optional<QString>& excludeId, const SnapInputs& in) const {
    if (!in.active) return t;
    const qint64 threshold = snapThresholdMs(in.pixelsPerSecond);
    if (threshold < 0) return t;
    const quint64 reach = quint64(threshold);

    std::optional<Nearest> best;
    std::optional<qint64> bestMs;
    auto consider = [&](const std::optional<Nearest>& n, qint64 ms) {
        if (!n) return;
        if (!best || n->distance < best->distance || (n->distance == best->distance && n->order < best->order)) {
            best = n;
            bestMs = ms;
        }
    };
    // Above and below t: a point at distance d lies at t + d or t - d.
    auto search = [&](const Group& g, qint64 rank, int excluded) {
        if (const std::optional<Nearest> above = nearestAbove(g, rank, t, reach, excluded)) {
            consider(above, qint64(quint64(t) + above->distance));
        }
        if (const std::optional<Nearest> below = nearestBelow(g, rank, t, reach, excluded)) {
            consider(below, qint64(quint64(t) - below->distance));
        }
    };
    if (const quint64 d = distanceBetween(in.playheadMs, t); d <= reach) consider(Nearest{d, 1}, in.playheadMs);
    if (const quint64 d = distanceBetween(durationMs_, t); d <= reach) consider(Nearest{d, 2}, durationMs_);
    search(*fixed_, 0, kNoId);
    for (std::size_t i = 0; i < lanes_.size(); ++i) {
        const Group& g = *lanes_[i];
        const int excluded = excludeId ? g.ids->ids.value(*excludeId, kUnknownId) : kNoId;
        search(g, qint64(i + 1) << 32, excluded);
    }
    return bestMs.value_or(t);
}

}  // namespace cutloom
