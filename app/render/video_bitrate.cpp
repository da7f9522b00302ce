/*
 * Turns a quality's reference rate into kbps for one render; at 3840x2160 the size factor is
 * 4^0.85, about 3.25.
 */
#include "app/render/video_bitrate.h"

#include <cmath>

namespace cutloom {

int videoBitrateKbps(RenderQuality quality, double fps, bool hevc, qint64 pixels) {
    double kbps = info(quality).bitrateKbps * std::pow(double(pixels) / 2073600.0, 0.85);
    if (fps > 30) kbps *= 1.5;
    if (hevc) kbps *= 0.7;
    return int(std::lround(kbps));
}

}  // namespace cutloom
