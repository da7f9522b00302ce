/*
 * Keeps a lane list as running tops, so that a lane's height is the difference of two neighbours
 * and the lane under a y is found by binary search. One more top than there are lanes is stored:
 * the last one closes the bottom lane.
 */
#include "app/editor/timeline/lane_geometry.h"

#include "app/core/checked_number.h"
#include "app/editor/timeline/timeline_lanes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cutloom {

LaneGeometry::LaneGeometry() : tops_{kRulerHeight} {}

LaneGeometry::LaneGeometry(const std::vector<TimelineLane>& lanes) {
    tops_.reserve(lanes.size() + 1);
    double top = kRulerHeight;
    tops_.push_back(top);
    for (const TimelineLane& lane : lanes) {
        top += lane.height;
        tops_.push_back(top);
    }
}

double LaneGeometry::laneTop(int index) const {
    return tops_[std::size_t(std::clamp(index, 0, laneCount()))];
}

double LaneGeometry::laneHeight(int index) const {
    if (index < 0 || index >= laneCount()) return 0;
    return tops_[std::size_t(index) + 1] - tops_[std::size_t(index)];
}

std::optional<int> LaneGeometry::laneAt(double y) const {
    // Not "y < top": a NaN must not land in a lane either.
    if (!(y >= tops_.front()) || !(y < tops_.back())) return std::nullopt;
    // The first top above y follows the lane that holds it.
    const auto above = std::upper_bound(tops_.begin(), tops_.end(), y);
    // With lane heights 52 and 36 the tops are 22, 74 and 110. For y = 80 the first top above is
    // 110 at position 2, so the lane is 1; y = 74 gives lane 1 too.
    return int(above - tops_.begin()) - 1;
}

qint64 msAtPixel(double x, double pixelsPerSecond) {
    return saturatingInteger(x / pixelsPerSecond * 1000, Rounding::nearest);
}

QRectF tileRect(const LaneItem& item, double laneTop, double laneHeight, double pixelsPerSecond) {
    const double left = pixelOfMs(item.startMs, pixelsPerSecond);
    const double width = std::max(6.0, pixelOfMs(item.endMs, pixelsPerSecond) - left);
    return QRectF(left, laneTop + 3, width, laneHeight - 6);
}

}  // namespace cutloom
