// Beat markers of the reel: whole milliseconds on the reel timeline, kept ascending, that the beat
// panel adds from a music clip's beats and that cuts snap to.

#include "app/editor/edits/editor_controller.h"

#include <algorithm>

namespace cutloom {

namespace {
// A beat this close to a marker (inclusive) is that marker.
constexpr qint64 kSameMarkerMs = 50;
}  // namespace

int EditorController::addBeatMarkers(const std::vector<qint64>& reelTimesMs) {
    if (disposed_) return 0;
    std::vector<qint64> markers = document().beatMarkers;
    int added = 0;
    for (qint64 time : reelTimesMs) {
        if (time < 0) continue;
        const bool near = std::any_of(markers.begin(), markers.end(),
                                      [time](qint64 m) { return std::abs(m - time) <= kSameMarkerMs; });
        if (near) continue;
        markers.push_back(time);
        ++added;
    }
    if (added == 0) return 0;
    std::sort(markers.begin(), markers.end());
    ReelDocument::Changes changes;
    changes.beatMarkers = std::move(markers);
    commitFromDocument(document().copyWith(changes));
    return added;
}

}  // namespace cutloom
