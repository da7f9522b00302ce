#pragma once
// The render's video bitrate, derived from the quality's reference rate for 1920x1080 at 30 fps.

#include "app/model/enums.h"

namespace cutloom {

// bitrateKbps x (pixels / 2073600)^0.85, x1.5 above 30 fps, x0.7 for HEVC, rounded.
int videoBitrateKbps(RenderQuality quality, double fps, bool hevc, qint64 pixels);

}  // namespace cutloom
