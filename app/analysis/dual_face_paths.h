#pragma once
// The two-person plan of a segment: the ranges in which two people are on screen together long
// enough (two-shots), and for each of them a crop window of fixed zoom and height that follows
// the person sideways. The person on the left of the source fills the upper panel, the person on
// the right the lower one. Pure functions, any thread.
//
// Samples with equal times keep the track's order; of faces with equal areas the earlier in the
// sample's list counts as the larger.

#include "app/analysis/face_path.h"
#include "app/model/enums.h"

#include <optional>
#include <vector>

namespace cutloom {

// The two panels of a reel frame split for a two-shot: the upper panel is (height / 2) rounded
// down to an even number of rows high, the lower one takes the rest.
struct PanelAspects {
    int upperHeight = 0;
    int lowerHeight = 0;
    double upper = 0;  // width / upperHeight
    double lower = 0;  // width / lowerHeight
    bool operator==(const PanelAspects&) const = default;
};
PanelAspects panelAspects(int width, int height);
PanelAspects panelAspects(ReelAspect aspect);  // of the aspect's two numbers

// Which face of a sample's pair (ordered by centre x) a window follows.
enum class PairSide { left, right };

// Of faces by area, the larger first; for std::stable_sort.
bool compareFaceAreaDescending(const FaceBox& a, const FaceBox& b);

// The values sorted ascending, the element at index count / 2 (the upper middle one for an even
// count); 0 for no values.
double medianOf(std::vector<double> values);

// The two-shot ranges from the samples' times relative to the segment's start, whether each
// sample has a pair, and the segment's length: runs of equal flags, each reaching halfway to its
// neighbours, with runs shorter than 1000 ms flipped (the shortest first) until none is left.
std::vector<TwoFaceShot> planTwoShots(const std::vector<qint64>& times, const std::vector<bool>& hasPair,
                                      qint64 durationMs);

// What one planning call works over: the segment's samples in time order and their pairs.
struct DualFacePlanning {
    struct Pair {
        FaceBox left;
        FaceBox right;
    };
    FacePathTuning tuning;
    qint64 startMs = 0;
    qint64 endMs = 0;
    double sourceAspect = 16.0 / 9.0;   // the track's aspect
    std::vector<FaceSample> samples;    // startMs <= tMs <= endMs, in time order
    std::vector<std::optional<Pair>> pairs;  // per sample
    std::vector<bool> selected;         // per sample: has a pair inside a shot
    std::vector<TwoFaceShot> shots;

    // The samples, pairs and shots of a segment.
    static DualFacePlanning of(qint64 startMs, qint64 endMs, const FacePathTuning& tuning, const FaceTrack& track);
};

// The window of one person (the `select` face of each selected sample's pair) for a panel of
// panelAspect (width / height).
FaceCropPath buildFaceCropPath(const DualFacePlanning& planning, PairSide select, double panelAspect);

// The plan of the segment startMs..endMs, or none when it has no usable two-shot.
std::optional<DualFaceCropPaths> planDualFacePaths(qint64 startMs, qint64 endMs, const FacePathTuning& tuning,
                                                   double upperAspect, double lowerAspect, const FaceTrack& track);

}  // namespace cutloom
