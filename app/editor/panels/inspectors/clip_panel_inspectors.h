#pragma once
// The clip panel family's factory for the properties pane: the segment inspector for a main-track
// piece, the image, video and audio clip inspectors for their clips, none for other routes. The
// asset lookup gives the segment inspector its source's row (size, sound, title); the container its
// services (job queue, FFmpeg, repositories). UI thread only.

#include "app/editor/panels/inspectors/segment_inspector.h"
#include "app/editor/panels/routed_inspector.h"

namespace cutloom {

InspectorFactory clipPanelInspectorFactory(AssetRowLookup assets, ProviderContainer* container = nullptr);

}  // namespace cutloom
