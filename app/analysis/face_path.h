#pragma once
// The single-face crop path of a segment: for a reel narrower than its source, the horizontal
// position over time of a window as tall as the source that follows one person with smoothing and
// a dead zone, switches to a clearly larger face only after a hold, cuts where a pan would look
// wrong, drifts back to the centre when no face is seen, and is thinned to a few keyframes. Pure
// functions, any thread.
//
// Samples with equal times keep the program's order (stable sorts); of faces with equal areas the
// earlier in the sample's list counts as the larger.

#include "app/analysis/face_track.h"

#include <optional>
#include <vector>

namespace cutloom {

// The constants of path planning. Every caller uses these values and sets only facePan.
struct FacePathTuning {
    double minFaceScore = 0.6;         // a face counts from this score
    double minFaceHeight = 0.05;       // ... and from this height (fraction of the frame height)
    double deadZone = 0.15;            // fraction of the window width the face may move unfollowed
    qint64 followSmoothingMs = 350;    // smoothing time constant while a face is followed
    qint64 recenterSmoothingMs = 900;  // ... while drifting back to the centre
    qint64 switchHoldMs = 1200;        // how long a clearly larger face must persist
    qint64 lostSwitchHoldMs = 600;     // how long the followed face must be missing, another present
    double switchAreaRatio = 1.4;      // clearly larger: area above the followed one's times this
    double matchDistance = 0.12;       // largest centre distance of the same person between samples
    qint64 lostGraceMs = 1500;         // the last target is held this long after the face was seen
    double simplifyTolerance = 0.004;  // starting tolerance of keyframe thinning
    int maxKeyframes = 48;             // most keyframes of a path (never below 2)
    bool facePan = false;              // pan to a larger face instead of cutting
    double cutAreaRatio = 1.6;         // a size change of the followed face beyond this is a cut

    bool operator==(const FacePathTuning&) const = default;
};

// The window width as a fraction of the frame width: min(1, targetAspect / sourceAspect).
double cropWidthFraction(double sourceAspect, double targetAspect);

// Of two faces the one of larger area, the first when equal.
const FaceBox& largerFace(const FaceBox& a, const FaceBox& b);

// The index of the face in `faces` whose centre is nearest to `target`'s by |dx| + |dy| (the
// earlier when equal); none when there is no face or the nearest lies farther than maxDistance.
std::optional<std::size_t> nearestFace(const std::vector<FaceBox>& faces, const FaceBox& target, double maxDistance);

// The keys with every key from `index` on moved to `position` (rounded to four decimals), and,
// when 0 < index < size, a cut one millisecond wide inserted halfway between key index-1 and key
// index: a switch back-dated to the moment its condition began.
std::vector<CropKeyframe> applyCropSwitch(std::vector<CropKeyframe> keys, std::size_t index, double position);

// Ramer-Douglas-Peucker on the position over time: marks (in `marked`, sized like `keys`) the
// keys strictly between `first` and `last` that deviate from the chord by more than `tolerance`.
// Keys must be in time order; a chord of zero length (equal times) gives every key on it
// deviation 0.
void markSignificantKeys(const std::vector<CropKeyframe>& keys, std::size_t first, std::size_t last, double tolerance,
                         std::vector<bool>& marked);

// The path thinned: at most 2 keys are kept as they are; a path that stays within the tolerance
// of its first position becomes the single key (0, that position); otherwise the tolerance grows
// by 1.5 until at most maxKeyframes (at least 2) keys remain.
std::vector<CropKeyframe> simplifyCropPath(const std::vector<CropKeyframe>& keys, double tolerance = 0.004,
                                           int maxKeyframes = 48);

// The crop path of a segment (source range startMs..endMs) for a reel of targetAspect
// (width / height): keys in time order, times in ms from the segment's start.
std::vector<CropKeyframe> buildFacePath(const FacePathTuning& tuning, qint64 startMs, qint64 endMs,
                                        const FaceTrack& track, double targetAspect);

// Ascending by time; use with std::stable_sort so that equal times keep their order.
bool compareByTime(const FaceSample& a, const FaceSample& b);
bool compareByTime(const CropKeyframe& a, const CropKeyframe& b);
bool compareByTime(const FaceEllipseKey& a, const FaceEllipseKey& b);

// The track's samples with startMs <= tMs <= endMs, sorted by time (equal times in track order).
std::vector<FaceSample> samplesInRange(const FaceTrack& track, qint64 startMs, qint64 endMs);

}  // namespace cutloom
