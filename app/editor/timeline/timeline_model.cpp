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

    std::vector<TimelineLane> lanes = buildLanes(controller, inputs);
    LaneGeometry geometry(lanes);
    SnapIndex snap(controller.mainTrack(), controller.document().beatMarkers, lanes);
    built_.emplace(Built{.lanes = std::move(lanes), .geometry = std::move(geometry), .snap = std::move(snap)});
    key_ = std::move(key);
    ++builds_;
    return *built_;
}

}  // namespace cutloom
