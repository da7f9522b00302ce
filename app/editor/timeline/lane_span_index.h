#pragma once
// The items of one lane ordered by start, with the running largest end, so that the items meeting a
// time window are found by binary search instead of a walk over the whole lane. The lane's own
// order (its drawing order) is kept in the answers. A value over one item list; pure.

#include "app/editor/timeline/timeline_lanes.h"

#include <vector>

namespace cutloom {

class LaneSpanIndex {
public:
    LaneSpanIndex() = default;
    explicit LaneSpanIndex(const std::vector<LaneItem>& items);
    // Indexes (into the lane's items, ascending) of the items whose span [start, end] meets
    // [fromMs, toMs]. An item of no length counts at its start.
    std::vector<int> visible(qint64 fromMs, qint64 toMs) const;
    int size() const { return int(order_.size()); }

private:
    std::vector<int> order_;        // item indexes by start
    std::vector<qint64> starts_;    // starts in that order
    std::vector<qint64> ends_;      // ends in that order
    std::vector<qint64> maxEnd_;    // largest end among order_[0..i]
};

}  // namespace cutloom
