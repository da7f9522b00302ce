/*
 * Numbers reel segments by a running count, the single lookup taking its answer from the full
 * list.
 */
#include "app/model/clip_numbering.h"

namespace cutloom {

std::vector<std::optional<int>> clipNumbers(const std::vector<ReelSegment>& ordered) {
    std::vector<std::optional<int>> numbers;
    numbers.reserve(ordered.size());
    int next = 0;
    for (const ReelSegment& segment : ordered) {
        // The count advances only in the non-hook branch: clip, hook, clip gives 1, none, 2.
        numbers.push_back(segment.type == SegmentType::hook ? std::nullopt : std::optional<int>(++next));
    }
    return numbers;
}

std::optional<int> clipNumberAt(const std::vector<ReelSegment>& ordered, std::size_t index) {
    if (index >= ordered.size()) return std::nullopt;
    return clipNumbers(ordered)[index];
}

}  // namespace cutloom
