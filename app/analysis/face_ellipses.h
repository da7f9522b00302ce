#pragma once
// The face ellipses of the beauty retouch: up to three people linked over a piece's samples, each
// a thinned list of timed ellipses (FaceTrack::planFaceEllipses, defined here), and which pieces of
// a reel need them. Pure functions, any thread.
//
// Samples with equal times keep the track's order; of faces with equal areas the earlier in the
// sample's list counts as the larger.

#include "app/analysis/face_track.h"
#include "app/model/reel_document.h"
#include "app/model/reel_draft.h"

#include <map>
#include <vector>

namespace cutloom {

// The working record that links one person across the samples of a piece.
struct FaceTrackBuilder {
    double cx = 0;    // centre of the last face taken
    double cy = 0;
    double w = 0;     // its width
    qint64 lastT = -1;  // time of the last sample that extended this person
    std::map<qint64, FaceBox> faces;  // sample time -> the person's face

    // One key per sample time (relative to startMs): the mean ellipse of the person's faces at
    // the neighbouring samples j-1, j, j+1, or, where the person has no face, an ellipse of radii
    // 0 at the last centre (before the first face: at the first face's centre). None without faces.
    std::vector<FaceEllipseKey> toEllipseKeys(const std::vector<qint64>& times, qint64 startMs) const;
};

// The keys thinned (Ramer-Douglas-Peucker over the four values, tolerance 0.004); fewer than three
// keys come back as they are.
std::vector<FaceEllipseKey> simplifyEllipseKeys(const std::vector<FaceEllipseKey>& keys);

// The pieces of the draft, in reel order, that have a length and whose adjustments in the
// document have a beauty setting above 0.
std::vector<ReelSegment> beautySources(const ReelDraft& draft, const ReelDocument& document);

// Whether a reframe mode follows faces (autoFace or autoFaceMulti).
bool isAutoFaceMode(ReframeMode mode);

}  // namespace cutloom
