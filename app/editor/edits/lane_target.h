#pragma once
// Where an item dragged between the timeline's lanes goes: an existing track (or the main track,
// "__main__"), or a new video track inserted at a position of the document's track list. Exactly
// one of the two fields is meant to be set; the controller refuses a target with both or neither.

#include <QString>
#include <optional>

namespace cutloom {

struct LaneTarget {
    std::optional<QString> trackId;
    std::optional<int> newTrackIndex;
    bool operator==(const LaneTarget&) const = default;
};

}  // namespace cutloom
