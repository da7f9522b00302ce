#pragma once
// Where the timeline's lanes and tiles sit on its scrolled canvas: a 22 px ruler band on top, the
// lanes in order from y = 22 with their own heights, a 48 px new-track zone under the last lane;
// and the conversion between pixels and milliseconds at a zoom (pixels per second). Time strips
// run left to right whatever the language. Pure values; any thread.

#include "app/core/checked_number.h"

#include <QRectF>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace cutloom {

struct LaneItem;
struct TimelineLane;

inline constexpr double kRulerHeight = 22;
inline constexpr double kMainLaneHeight = 52;
inline constexpr double kLaneHeight = 36;
inline constexpr double kNewTrackZoneHeight = 48;

// The vertical layout of one lane list (from the lanes' heights).
class LaneGeometry {
public:
    LaneGeometry();  // no lanes
    explicit LaneGeometry(const std::vector<TimelineLane>& lanes);

    // 22 + the heights of the lanes above; laneTop(laneCount()) is the new-track zone's top.
    // An index outside 0..laneCount() is clamped into it.
    double laneTop(int index) const;
    // 0 for an index outside the lanes.
    double laneHeight(int index) const;
    int laneCount() const { return int(tops_.size()) - 1; }
    // The lanes, the ruler and the new-track zone.
    double contentHeight() const { return tops_.back() + kNewTrackZoneHeight; }
    // The lane whose band [top, top + height) holds y; none over the ruler and below the last lane.
    std::optional<int> laneAt(double y) const;

    bool operator==(const LaneGeometry&) const = default;

private:
    std::vector<double> tops_;  // one per lane, then the zone's top
};

// Times become pixels through pixelOfMs (app/core/checked_number.h), which holds them on the canvas.
// round(x / pixels per second × 1000), halves away from zero. A result beyond the range of qint64
// (a zoom of 0) saturates; NaN gives 0.
qint64 msAtPixel(double x, double pixelsPerSecond);
// The box of an item's tile in a lane: from its start, at least 6 px wide, 3 px inside the lane at
// the top and the bottom.
QRectF tileRect(const LaneItem& item, double laneTop, double laneHeight, double pixelsPerSecond);

}  // namespace cutloom
