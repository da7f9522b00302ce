/*
 * Serialises a finished track into one line of JSON, building the samples and their faces first
 * and then moving them into the outer document.
 */
#include "track_output.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace facetrack {

namespace {

// Five decimals: a hundred-thousandth of the picture is far below a pixel.
double rounded(double v) {
    // JSON has no NaN or infinity, and the library would print null.
    if (!std::isfinite(v)) {
        return 0.0;
    }
    // 0.123456 becomes 0.12346.
    return std::round(v * 100000.0) / 100000.0;
}

}  // namespace

std::string trackJson(const Track& track) {
    using nlohmann::ordered_json;
    // An explicit array makes an empty track print [] instead of null; the same holds for a sample
    // without faces.
    ordered_json samples = ordered_json::array();
    for (const Sample& s : track.samples) {
        ordered_json faces = ordered_json::array();
        for (const Face& f : s.faces) {
            faces.push_back(ordered_json{{"x", rounded(f.x)}, {"y", rounded(f.y)}, {"w", rounded(f.w)},
                                         {"h", rounded(f.h)}, {"score", rounded(f.score)}});
        }
        samples.push_back(ordered_json{{"tMs", s.tMs}, {"faces", std::move(faces)}});
    }
    const ordered_json doc{{"version", 1},
                           {"detector", track.detector},
                           {"width", track.width},
                           {"height", track.height},
                           {"startMs", track.startMs},
                           {"endMs", track.endMs},
                           {"fps", std::isfinite(track.fps) ? track.fps : 0.0},
                           {"samples", std::move(samples)}};
    return doc.dump();
}

}  // namespace facetrack
