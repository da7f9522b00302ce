// The face-tracking document reader (the program's output and the face cache files) on arbitrary
// bytes: it either returns a whole track or throws FaceTrackFormatError. A track it returns must
// write, read back equal and write the same text again, and the planners that consume tracks
// must give well-formed results for it.

#include "app/analysis/dual_face_paths.h"
#include "app/analysis/face_ellipses.h"
#include "app/analysis/face_path.h"
#include "app/analysis/face_track.h"

#include <cstdint>
#include <cstdlib>

using namespace cutloom;

namespace {

void checkPath(const std::vector<CropKeyframe>& keys) {
    if (keys.empty()) std::abort();
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (!(keys[k].x >= 0 && keys[k].x <= 1)) std::abort();
        if (k > 0 && keys[k].tMs < keys[k - 1].tMs) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    FaceTrack track;
    try {
        track = FaceTrack::parseToolOutput(bytes);
    } catch (const FaceTrackFormatError&) {
        return 0;
    }
    const QByteArray written = track.toJsonText();
    const FaceTrack reread = FaceTrack::parseToolOutput(written);
    if (!(reread == track)) std::abort();
    if (reread.toJsonText() != written) std::abort();

    FacePathTuning tuning;
    for (const bool pan : {false, true}) {
        tuning.facePan = pan;
        checkPath(buildFacePath(tuning, track.startMs, track.endMs, track, 9.0 / 16.0));
        const PanelAspects panels = panelAspects(ReelAspect::portrait4x5);
        if (const auto plan = planDualFacePaths(track.startMs, track.endMs, tuning, panels.upper, panels.lower, track)) {
            if (plan->shots.empty()) std::abort();
            checkPath(plan->left.keys);
            checkPath(plan->right.keys);
            if (!(plan->left.zoom >= 0.4 && plan->left.zoom <= 1)) std::abort();
        }
    }
    const FaceEllipsePlan ellipses = track.planFaceEllipses(track.startMs, track.endMs, 0, 0);
    if (ellipses.tracks.size() > 3 || ellipses.width < 2 || ellipses.height < 2 || ellipses.width % 2 ||
        ellipses.height % 2) {
        std::abort();
    }
    return 0;
}
