#include "app/editor/timeline/timeline_model.h"

#include "app/editor/edits/editor_controller.h"

namespace cutloom {

const TimelineModel::Built& TimelineModel::get(const EditorController& controller, const LaneInputs& inputs) {
    Key key{.draft = controller.current().sharedDraft(),
            .document = controller.current().sharedDocument(),
            .captionLines = inputs.captionLines,
            .assets = inputs.assets,
            .mainMagnet = controller.mainMagnet(),
            .linkage = controller.linkage()};
    if (built_ && key_ == key) return *built_;

    const ReelDocument& document = *key.document;
    // The earlier lanes may lend their tiles when they show the same reel with the same inputs.
    const bool related = built_ && key_ && key_->assets == key.assets && key_->mainMagnet == key.mainMagnet;
    LaneReuse reuse;
    std::vector<bool> sameItems;
    const bool sameMainTrack = related && mainTrackSerial_ == controller.mainTrackSerial();
    if (related) {
        const ReelDocument& before = *key_->document;
        reuse.previous = &before;
        reuse.lanes = &built_->lanes;
        // A piece's tile reads its placement, whether the pieces' sound plays, and the compounds.
        reuse.mainItems = sameMainTrack && before.mix.muteSources == document.mix.muteSources &&
                          before.mainTrack.muted == document.mainTrack.muted && before.compounds == document.compounds;
        reuse.sameItems = &sameItems;
    }
    // The earlier stamps by lane place, read before the lanes are taken apart.
    std::vector<quint64> oldStamps;
    if (related) oldStamps = built_->stamps;
    std::vector<TimelineLane> lanes = buildLanes(controller, inputs, reuse);

    // A lane keeps the stamp of the earlier lane whose items it took over whole.
    std::vector<quint64> stamps(lanes.size(), 0);
    if (related) {
        for (std::size_t i = 0; i < lanes.size(); ++i) {
            if (i >= sameItems.size() || !sameItems[i]) continue;
            for (std::size_t j = 0; j < built_->lanes.size() && j < oldStamps.size(); ++j) {
                const TimelineLane& old = built_->lanes[j];
                const bool sameLane = old.isMain == lanes[i].isMain && old.isCaptions() == lanes[i].isCaptions() &&
                                      (!old.track || (lanes[i].track && old.track->id == lanes[i].track->id));
                if (sameLane) {
                    stamps[i] = oldStamps[j];
                    break;
                }
            }
        }
    }
    for (quint64& stamp : stamps) {
        if (stamp == 0) stamp = nextStamp_++;
    }

    LaneGeometry geometry(lanes);
    SnapIndex snap = related ? SnapIndex(built_->snap, sameMainTrack, controller.mainTrack(),
                                         document.beatMarkers, lanes, stamps)
                             : SnapIndex(controller.mainTrack(), document.beatMarkers, lanes);
    built_.emplace(Built{.lanes = std::move(lanes),
                         .geometry = std::move(geometry),
                         .snap = std::move(snap),
                         .stamps = std::move(stamps)});
    key_ = std::move(key);
    mainTrackSerial_ = controller.mainTrackSerial();
    ++builds_;
    return *built_;
}

}  // namespace cutloom
