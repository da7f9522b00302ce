#pragma once
// The clip panel family's factory for the properties pane: the segment inspector for a main-track
// piece, the image, video, audio and effect clip inspectors for their clips, none for other routes. The
// asset lookup gives the segment inspector its source's row (size, sound, title); the container its
// services (job queue, FFmpeg, repositories). UI thread only.

#include "app/editor/panels/inspectors/segment_inspector.h"
#include "app/editor/panels/routed_inspector.h"

namespace cutloom {

// `sound` reaches the sound panels of pieces (multicam) and audio clips (beats).
InspectorFactory clipPanelInspectorFactory(AssetRowLookup assets, ProviderContainer* container = nullptr,
                                           SoundPanelServices sound = {});

}  // namespace cutloom
