/*
 * Maps an inspector route's kind to a newly built inspector widget, handing it the services that
 * the factory captured when it was made.
 */
#include "app/editor/panels/inspectors/clip_panel_inspectors.h"

#include "app/editor/panels/inspectors/audio_clip_inspector.h"
#include "app/editor/panels/inspectors/overlay_clip_inspectors.h"
#include "app/editor/panels/looks/effect_clip_inspector.h"

namespace cutloom {

InspectorFactory clipPanelInspectorFactory(AssetRowLookup assets, ProviderContainer* container, SoundPanelServices sound) {
    // The lambda is not mutable, so a call leaves the captured lookup and sound services in place
    // for the next one. The container is held as a bare pointer and must outlive the factory.
    return [assets = std::move(assets), container, sound = std::move(sound)](const InspectorRoute& route, const InspectorInputs& inputs, QWidget* parent) -> RoutedInspector* {
        switch (route.kind) {
        case InspectorKind::segment: return new SegmentInspector(inputs, assets, container, parent, sound);
        case InspectorKind::image: return new ImageClipInspector(inputs, parent);
        case InspectorKind::video: return new VideoClipInspector(inputs, parent, container);
        case InspectorKind::audio: return new AudioClipInspector(inputs, parent, sound);
        case InspectorKind::effect: return new EffectClipInspector(inputs, parent);
        default: return nullptr;
        }
    };
}

}  // namespace cutloom
