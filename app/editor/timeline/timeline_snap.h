#pragma once
// Snapping of timeline times: a dropped, moved or trimmed time is pulled onto the nearest edit point
// within 8 px at the current zoom. The points, in order: 0, the playhead, the reel's duration, the
// start and end of every main-track placement, the document's markers, then the start and end of
// every lane item. The nearest point wins; between equally near points the one earlier in that
// order. The edges of the item being dragged (excludeId) are left out, except those of a
// main-track piece, which still count through the placements. Ids compare as optional values:
// without an excludeId the captions item (which has no id) is left out, with one it counts.
//
// SnapIndex sorts the points of one lane list once, so that a query during a drag costs a binary
// search and a few neighbours; snapTimeByScan is the plain linear scan it must agree with.
// Pure values; any thread.

#include "app/editor/timeline/timeline_lanes.h"
#include "app/model/main_track.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace cutloom {

struct SnapInputs {
    qint64 playheadMs = 0;
    double pixelsPerSecond = 60;
    // Whether snapping applies to this gesture (the preference, inverted while Ctrl or Meta is held).
    bool active = true;
};

// The reach of snapping: msAtPixel(8).
qint64 snapThresholdMs(double pixelsPerSecond);

class SnapIndex {
public:
    SnapIndex();  // the points of an empty reel without lanes
    SnapIndex(const MainTrack& mainTrack, const std::vector<qint64>& markers, const std::vector<TimelineLane>& lanes);
    // The same points, taking over from `previous` the sorted points of the lanes whose
    // `sameLanes` entry says their items are those of `previous`'s lane with the same stamp, and
    // the main track's and markers' points when `sameMainTrack` says its placements are unchanged.
    // `stamps` names each lane's items (equal stamps, equal items).
    SnapIndex(const SnapIndex& previous, bool sameMainTrack, const MainTrack& mainTrack,
              const std::vector<qint64>& markers, const std::vector<TimelineLane>& lanes,
              const std::vector<quint64>& stamps);

    // t moved onto the nearest point within the threshold, else t unchanged (also when inactive).
    qint64 snapTime(qint64 t, const std::optional<QString>& excludeId, const SnapInputs& in) const;

    // The number of fixed points (all but the playhead).
    int pointCount() const;

private:
    static constexpr int kNeverExcluded = -3;
    static constexpr int kNoId = -1;         // a lane item without an id
    static constexpr int kUnknownId = -2;    // an excludeId that names no lane item

    struct Point {
        qint64 ms;
        int order;  // position in its group's candidate order
        int owner;  // kNeverExcluded, kNoId or the index of the lane item's id in its group
    };
    // The points of one source (the main track with the markers, or one lane), sorted by time,
    // then by order.
    // A lane's item ids: the owner number of each id, and per item in lane order its id and
    // owner. Lanes whose items keep their ids in order (an edit of times) share one table.
    struct IdTable {
        QHash<QString, int> ids;
        std::vector<std::optional<QString>> itemIds;
        std::vector<int> owners;
    };
    struct Group {
        std::vector<Point> points;
        std::shared_ptr<const IdTable> ids;  // lane groups only
        std::vector<qint64> markers;  // the fixed group's markers (to see whether they changed)
    };
    struct Nearest {
        quint64 distance;
        qint64 order;  // group rank in the upper half, the order within the group below
    };

    static std::shared_ptr<const Group> fixedGroup(const MainTrack& mainTrack, const std::vector<qint64>& markers);
    // `like`, when given, is an earlier group whose id table the lane may share.
    static std::shared_ptr<const Group> laneGroup(const TimelineLane& lane, const Group* like = nullptr);
    static std::optional<Nearest> nearestAbove(const Group& g, qint64 rank, qint64 t, quint64 threshold,
                                               int excluded);
    static std::optional<Nearest> nearestBelow(const Group& g, qint64 rank, qint64 t, quint64 threshold,
                                               int excluded);

    qint64 durationMs_ = 0;
    std::shared_ptr<const Group> fixed_;
    std::vector<std::shared_ptr<const Group>> lanes_;
    std::vector<quint64> stamps_;
};

// The plain form: gathers every candidate in order and keeps the nearest, the earlier on a tie.
qint64 snapTimeByScan(const MainTrack& mainTrack, const std::vector<qint64>& markers,
                      const std::vector<TimelineLane>& lanes, qint64 t, const std::optional<QString>& excludeId,
                      const SnapInputs& in);

}  // namespace cutloom
