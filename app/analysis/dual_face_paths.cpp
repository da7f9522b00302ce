/*
 * Plans a left and a right crop path for the stretches of a clip where two faces of comparable
 * size are in view. DualFacePlanning::of picks a pair for each sample and lets planTwoShots turn
 * the flags into lasting shots; buildFaceCropPath then walks the same planning once per side. The
 * lists of samples, pairs and selected flags are parallel and share one index. Times in shots and
 * keyframes count from startMs, while those in the samples are times in the source.
 */
#include "app/analysis/dual_face_paths.h"

#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

// The smallest area of the second face, relative to the first, that still makes a pair.
constexpr double kPairAreaRatio = 0.3;
// A face takes about this share of its window's height, its centre this far from the window's top.
constexpr double kFaceShareOfWindow = 0.38;
constexpr double kFaceCentreFromTop = 0.42;
// Runs of pair flags shorter than this are flipped into their neighbours.
constexpr qint64 kShortestRunMs = 1000;

// std::clamp would let NaN through, so NaN becomes the middle position first.
double unit(double v) { return std::isnan(v) ? 0.5 : std::clamp(v, 0.0, 1.0); }

// The end is exclusive, so a time on the border of two adjoining ranges belongs to the later one.
bool inShot(const std::vector<TwoFaceShot>& shots, qint64 t) {
    return std::any_of(shots.begin(), shots.end(), [t](const TwoFaceShot& s) { return s.startMs <= t && t < s.endMs; });
}

}  // namespace

PanelAspects panelAspects(int width, int height) {
    PanelAspects p;
    // Clearing the lowest bit makes the upper height even, and the lower panel takes the rest:
    // 1350 splits into 674 and 676.
    p.upperHeight = (height / 2) & ~1;
    p.lowerHeight = height - p.upperHeight;
    p.upper = p.upperHeight > 0 ? double(width) / p.upperHeight : 0;
    p.lower = p.lowerHeight > 0 ? double(width) / p.lowerHeight : 0;
    return p;
}

PanelAspects panelAspects(ReelAspect aspect) { return panelAspects(info(aspect).width, info(aspect).height); }

bool compareFaceAreaDescending(const FaceBox& a, const FaceBox& b) { return a.area() > b.area(); }

// Takes a copy because it sorts. An even count gives the upper of the two middle values, so 1, 2,
// 3, 4 gives 3; an empty list gives 0.
double medianOf(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::vector<TwoFaceShot> planTwoShots(const std::vector<qint64>& times, const std::vector<bool>& hasPair,
                                      qint64 durationMs) {
    struct Run {
        bool flag;
        std::size_t first;
        std::size_t last;
    };
    const std::size_t n = std::min(times.size(), hasPair.size());
    std::vector<Run> runs;
    for (std::size_t i = 0; i < n; ++i) {
        if (!runs.empty() && runs.back().flag == hasPair[i]) {
            runs.back().last = i;
        } else {
            runs.push_back({bool(hasPair[i]), i, i});
        }
    }
    // Runs meet halfway between their neighbouring samples: a change between 1000 and 1500 falls
    // at 1250. The first run starts at 0 and the last ends at durationMs, so together they leave
    // no gap.
    const auto startOf = [&](const Run& r) { return r.first == 0 ? 0 : (times[r.first - 1] + times[r.first]) / 2; };
    const auto endOf = [&](const Run& r) { return r.last + 1 == n ? durationMs : (times[r.last] + times[r.last + 1]) / 2; };

    // Flips the shortest run below the limit, merges and measures again. Neighbouring runs have
    // opposite flags, so every flip joins at least two and the loop ends. A pair seen from 0 to
    // 3000 and from 3400 to 8000 becomes one shot, because the 400 ms between is flipped. A single
    // run is kept however short it is.
    while (runs.size() >= 2) {
        std::optional<std::size_t> shortest;
        qint64 shortestLength = 0;
        for (std::size_t k = 0; k < runs.size(); ++k) {
            const qint64 length = endOf(runs[k]) - startOf(runs[k]);
            if (length < kShortestRunMs && (!shortest || length < shortestLength)) {
                shortest = k;
                shortestLength = length;
            }
        }
        if (!shortest) break;
        runs[*shortest].flag = !runs[*shortest].flag;
        std::vector<Run> merged;
        for (const Run& r : runs) {
            if (!merged.empty() && merged.back().flag == r.flag) {
                merged.back().last = r.last;
            } else {
                merged.push_back(r);
            }
        }
        runs = std::move(merged);
    }

    std::vector<TwoFaceShot> shots;
    for (const Run& r : runs) {
        if (r.flag) shots.push_back({startOf(r), endOf(r)});
    }
    return shots;
}

DualFacePlanning DualFacePlanning::of(qint64 startMs, qint64 endMs, const FacePathTuning& tuning, const FaceTrack& track) {
    DualFacePlanning p;
    p.tuning = tuning;
    p.startMs = startMs;
    p.endMs = endMs;
    p.sourceAspect = track.aspect();
    p.samples = samplesInRange(track, startMs, endMs);

    std::vector<qint64> times;
    std::vector<bool> flags;
    for (const FaceSample& s : p.samples) {
        std::vector<FaceBox> qualifying;
        for (const FaceBox& f : s.faces) {
            if (f.score >= tuning.minFaceScore && f.h >= tuning.minFaceHeight) qualifying.push_back(f);
        }
        // A stable sort keeps faces of equal area in their given order, so the choice does not
        // vary between runs.
        std::stable_sort(qualifying.begin(), qualifying.end(), compareFaceAreaDescending);
        std::optional<Pair> pair;
        // With areas 0.10 and 0.02 the second face stays below 0.03, so the sample has no pair.
        if (qualifying.size() >= 2 && qualifying[1].area() >= kPairAreaRatio * qualifying[0].area()) {
            const bool firstIsLeft = qualifying[0].centerX() <= qualifying[1].centerX();
            pair = firstIsLeft ? Pair{qualifying[0], qualifying[1]} : Pair{qualifying[1], qualifying[0]};
        }
        // Samples without a pair are stored too, as an empty entry, to keep the index in step with
        // the samples.
        p.pairs.push_back(pair);
        times.push_back(s.tMs - startMs);
        flags.push_back(pair.has_value());
    }
    p.shots = planTwoShots(times, flags, endMs - startMs);
    for (std::size_t i = 0; i < p.samples.size(); ++i) {
        // Both conditions are needed: smoothing can put samples without a pair inside a shot and
        // leave samples with one outside. A selected sample therefore has a pair, which
        // buildFaceCropPath relies on when it dereferences it.
        p.selected.push_back(p.pairs[i].has_value() && inShot(p.shots, times[i]));
    }
    return p;
}

FaceCropPath buildFaceCropPath(const DualFacePlanning& planning, PairSide select, double panelAspect) {
    const FacePathTuning& tuning = planning.tuning;
    const auto faceOf = [select](const DualFacePlanning::Pair& pair) -> const FaceBox& {
        return select == PairSide::left ? pair.left : pair.right;
    };

    std::vector<double> heights;
    std::vector<double> centresY;
    for (std::size_t i = 0; i < planning.samples.size(); ++i) {
        if (!planning.selected[i]) continue;
        const FaceBox& face = faceOf(*planning.pairs[i]);
        heights.push_back(face.h);
        centresY.push_back(face.centerY());
    }

    FaceCropPath path;
    // A median face height of 0.19 gives a window of 0.5 of the frame's height. Small faces stop
    // at 0.4, and from 0.38 upwards the full height is used.
    path.zoom = std::clamp(medianOf(heights) / kFaceShareOfWindow, 0.4, 1.0);
    if (std::isnan(path.zoom)) path.zoom = 1;
    const double c = medianOf(centresY);
    // The position is a share of the free room, not of the frame: a centre at 0.5 with zoom 0.5
    // gives (0.5 - 0.21) / 0.5 = 0.58. At full zoom there is no room, and the division would be by
    // zero.
    path.y = path.zoom >= 1 ? 0.5 : unit((c - kFaceCentreFromTop * path.zoom) / (1 - path.zoom));

    // The window's width as a share of the source's: a 1080 x 960 panel at zoom 0.5 on a 16:9
    // source gives about 0.316. A face centred at 0.3 then has position 0.207.
    const double g = std::min(1.0, panelAspect * path.zoom / planning.sourceAspect);
    const auto position = [g](double centre) { return g >= 1 ? 0.5 : unit((centre - g / 2) / (1 - g)); };

    std::optional<double> value;  // V
    double previousCentre = 0;    // P
    double previousArea = 0;      // A
    qint64 previousSelectedT = 0;  // T0
    qint64 previousT = 0;          // the previous sample's relative time
    bool previousSelected = false;  // Q
    std::vector<CropKeyframe> keys;
    for (std::size_t i = 0; i < planning.samples.size(); ++i) {
        const qint64 t = planning.samples[i].tMs - planning.startMs;
        if (planning.selected[i]) {
            const FaceBox& face = faceOf(*planning.pairs[i]);
            const double centre = face.centerX();
            const double area = face.area();
            const bool sizeJump = previousArea > 0 && area > 0 &&
                                  std::max(previousArea, area) / std::min(previousArea, area) > tuning.cutAreaRatio;
            // A return after an unselected sample, a long move or a sudden change of size is taken
            // as a different view, where following smoothly would sweep across the picture.
            const bool cut = !previousSelected || std::abs(centre - previousCentre) > tuning.matchDistance || sizeJump;
            double next = centre;
            if (value) {
                if (!cut || (tuning.facePan && previousSelected && !sizeJump)) {
                    // Closes part of the distance according to the time since the last selected
                    // sample: about 63% after followSmoothingMs. With facePan, a long move is
                    // followed this way too.
                    next = *value + (centre - *value) *
                                        (1 - std::exp(-double(t - previousSelectedT) / double(tuning.followSmoothingMs)));
                } else {
                    const qint64 a = keys.back().tMs;
                    const qint64 m = (previousT + t) / 2;
                    // Holds the old position until just before the midpoint, then jumps: samples
                    // at 1000 and 1200 give keys at 1099 and 1100. The test keeps key times
                    // ascending; with samples too close together, the two keys are left out.
                    if (a < m - 1 && m < t) {
                        const double held = keys.back().x;
                        keys.push_back({m - 1, held});
                        keys.push_back({m, position(centre)});
                    }
                }
            }
            value = next;
            previousCentre = centre;
            previousArea = area;
            previousSelectedT = t;
        }
        // Unselected samples repeat the last position; before the first selected one there is
        // nothing to hold, so no key is made.
        if (value) keys.push_back({t, position(*value)});
        previousSelected = planning.selected[i];
        previousT = t;
    }

    if (!keys.empty()) {
        // Extends the first and last positions to both ends of the piece, so that the keys cover
        // its whole length.
        if (keys.front().tMs > 0) keys.insert(keys.begin(), CropKeyframe{0, keys.front().x});
        const qint64 length = planning.endMs - planning.startMs;
        if (keys.back().tMs < length) keys.push_back({length, keys.back().x});
    }
    path.keys = simplifyCropPath(keys, tuning.simplifyTolerance, tuning.maxKeyframes);
    return path;
}

std::optional<DualFaceCropPaths> planDualFacePaths(qint64 startMs, qint64 endMs, const FacePathTuning& tuning,
                                                   double upperAspect, double lowerAspect, const FaceTrack& track) {
    const DualFacePlanning planning = DualFacePlanning::of(startMs, endMs, tuning, track);
    if (planning.shots.empty()) return std::nullopt;
    // Without a selected sample the medians would be 0, leaving a path with zoom 0.4 and no keys,
    // so no plan is given.
    if (std::none_of(planning.selected.begin(), planning.selected.end(), [](bool s) { return s; })) return std::nullopt;
    DualFaceCropPaths plan;
    plan.shots = planning.shots;
    // The person on the left goes to the upper panel and the one on the right to the lower, each
    // with that panel's aspect.
    plan.left = buildFaceCropPath(planning, PairSide::left, upperAspect);
    plan.right = buildFaceCropPath(planning, PairSide::right, lowerAspect);
    return plan;
}

}  // namespace cutloom
