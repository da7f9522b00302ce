#include "app/editor/panels/inspectors/clip_panel_inspectors.h"

#include "app/editor/panels/inspectors/audio_clip_inspector.h"
#include "app/editor/panels/inspectors/overlay_clip_inspectors.h"

namespace cutloom {

InspectorFactory clipPanelInspectorFactory(AssetRowLookup assets, ProviderContainer* container) {
    return [assets = std::move(assets), container](const InspectorRoute& route, const InspectorInputs& inputs, QWidget* parent) -> RoutedInspector* {
        switch (route.kind) {
        case InspectorKind::segment: return new SegmentInspector(inputs, assets, container, parent);
        case InspectorKind::image: return new ImageClipInspector(inputs, parent);
        case InspectorKind::video: return new VideoClipInspector(inputs, parent);
        case InspectorKind::audio: return new AudioClipInspector(inputs, parent);
        default: return nullptr;
        }
    };
}

}  // namespace cutloom
