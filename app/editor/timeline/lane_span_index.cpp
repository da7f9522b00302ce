/*
 * Sorts a lane's item indexes by start and keeps starts, ends and running largest ends at matching
 * positions. Neither starts_ nor maxEnd_ ever decreases, which lets visible() bound its candidates
 * with two binary searches.
 */
#include "app/editor/timeline/lane_span_index.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace cutloom {

LaneSpanIndex::LaneSpanIndex(const std::vector<LaneItem>& items) {
    order_.resize(items.size());
    std::iota(order_.begin(), order_.end(), 0);
    std::stable_sort(order_.begin(), order_.end(),
                     [&items](int a, int b) { return items[std::size_t(a)].startMs < items[std::size_t(b)].startMs; });
    starts_.reserve(items.size());
    ends_.reserve(items.size());
    maxEnd_.reserve(items.size());
    qint64 running = std::numeric_limits<qint64>::min();
    for (const int i : order_) {
        const LaneItem& item = items[std::size_t(i)];
        starts_.push_back(item.startMs);
        // An end before the start is raised to the start.
        const qint64 end = std::max(item.startMs, item.endMs);
        ends_.push_back(end);
        running = std::max(running, end);
        maxEnd_.push_back(running);
    }
}

std::vector<int> LaneSpanIndex::visible(qint64 fromMs, qint64 toMs) const {
    std::vector<int> found;
    if (order_.empty() || toMs < fromMs) return found;
    // The first position whose running end reaches the window: nothing before it can meet it.
    const auto first = std::lower_bound(maxEnd_.begin(), maxEnd_.end(), fromMs);
    // Past the last start inside the window nothing meets it either.
    const auto last = std::upper_bound(starts_.begin(), starts_.end(), toMs);
    // Spans 0–50, 10–20 and 30–40 with the window 25–35: the running ends are all 50, so the walk
    // covers all three, and the item's own end drops 10–20.
    for (auto i = std::size_t(first - maxEnd_.begin()); i < std::size_t(last - starts_.begin()); ++i) {
        if (ends_[i] >= fromMs) found.push_back(order_[i]);
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace cutloom
