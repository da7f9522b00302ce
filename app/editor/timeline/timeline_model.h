#pragma once
// The timeline's lanes, their geometry and the snapping index, kept for one state of the edit so
// that a drag, a hover or a snap query never rebuilds them: they are rebuilt only when the
// controller's snapshot (its draft or document object), the caption-lines object, the media-asset
// map object, the main magnet or the linkage changes. A rebuild after an edit takes over the tiles
// of the clips the edit left alone and the snapping points of the lanes it left alone, so that a
// drag step costs a comparison of the clips rather than a new tile for each. Items are plain
// values; what a tile caches for itself (thumbnails, peaks) stays with the view. UI thread.

#include "app/editor/timeline/lane_geometry.h"
#include "app/editor/timeline/timeline_lanes.h"
#include "app/editor/timeline/timeline_snap.h"

#include <memory>
#include <optional>
#include <vector>

namespace cutloom {

class TimelineModel {
public:
    struct Built {
        std::vector<TimelineLane> lanes;
        LaneGeometry geometry;
        SnapIndex snap;
        // Per lane, a number naming its items: a lane of a later build with the same stamp has
        // the very same items (an edit of one clip gives only its lanes new stamps). Never 0.
        std::vector<quint64> stamps;
    };

    // The lanes of the controller's current state, rebuilt only when one of the inputs above
    // changed. The reference stays valid until the next call that rebuilds.
    const Built& get(const EditorController& controller, const LaneInputs& inputs);
    // How many times get() has built the lanes.
    int builds() const { return builds_; }
    // Forgets the built lanes (the next get() builds).
    void clear() { built_.reset(); }

private:
    // What the built lanes came from; the objects are held so that their identity stays valid.
    struct Key {
        std::shared_ptr<const ReelDraft> draft;
        std::shared_ptr<const ReelDocument> document;
        std::shared_ptr<const std::vector<CaptionLine>> captionLines;
        std::shared_ptr<const QHash<QString, MediaAsset>> assets;
        bool mainMagnet = false;
        bool linkage = false;
        bool operator==(const Key&) const = default;
    };
    std::optional<Key> key_;
    std::optional<Built> built_;
    quint64 mainTrackSerial_ = 0;
    quint64 nextStamp_ = 1;
    int builds_ = 0;
};

}  // namespace cutloom
