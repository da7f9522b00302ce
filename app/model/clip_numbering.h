#pragma once
// The one numbering of a reel's clip segments that every screen shows ("CLIP 2" in the clipping
// workspace, "Clip 2" in the editor's adjust tab and the reel checks): counted from 1 in reel
// order over the segments that are not hooks. A hook has no number.

#include "app/model/source_adjustments.h"

#include <optional>
#include <vector>

namespace cutloom {

// The number of each segment of `ordered` (in reel order), none for a hook.
std::vector<std::optional<int>> clipNumbers(const std::vector<ReelSegment>& ordered);

// The number of the segment at `index` of `ordered`; none for a hook or an index beyond the list.
std::optional<int> clipNumberAt(const std::vector<ReelSegment>& ordered, std::size_t index);

}  // namespace cutloom
