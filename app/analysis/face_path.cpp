#include "app/analysis/face_path.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cutloom {

namespace {

// v limited to 0..1; NaN (only from absurd face numbers) counts as the centre.
double unit(double v) { return std::isnan(v) ? 0.5 : std::clamp(v, 0.0, 1.0); }

// A position as a keyframe stores it: four decimals, halves away from zero.
double stored(double position) { return std::round(position * 10000) / 10000; }

// The window position that puts a centre `c` in the middle of a window `cw` wide.
double positionOf(double c, double cw) { return unit((c - cw / 2) / (1 - cw)); }

}  // namespace

double cropWidthFraction(double sourceAspect, double targetAspect) { return std::min(1.0, targetAspect / sourceAspect); }

const FaceBox& largerFace(const FaceBox& a, const FaceBox& b) { return b.area() > a.area() ? b : a; }

std::optional<std::size_t> nearestFace(const std::vector<FaceBox>& faces, const FaceBox& target, double maxDistance) {
    std::optional<std::size_t> best;
    double bestDistance = 0;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const double d =
            std::abs(faces[i].centerX() - target.centerX()) + std::abs(faces[i].centerY() - target.centerY());
        if (!best || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    if (best && !(bestDistance <= maxDistance)) return std::nullopt;
    return best;
}

std::vector<CropKeyframe> applyCropSwitch(std::vector<CropKeyframe> keys, std::size_t index, double position) {
    const double r = stored(position);
    for (std::size_t k = index; k < keys.size(); ++k) keys[k].x = r;
    if (index > 0 && index < keys.size()) {
        const qint64 a = keys[index - 1].tMs;
        const qint64 b = keys[index].tMs;
        const qint64 m = (a + b) / 2;
        if (a < m && m + 1 < b) {
            const CropKeyframe before{m, keys[index - 1].x};
            keys.insert(keys.begin() + qsizetype(index), {before, CropKeyframe{m + 1, r}});
        }
    }
    return keys;
}

void markSignificantKeys(const std::vector<CropKeyframe>& keys, std::size_t first, std::size_t last, double tolerance,
                         std::vector<bool>& marked) {
    // An explicit stack: a long path of tiny steps must not recurse once per key.
    std::vector<std::pair<std::size_t, std::size_t>> spans{{first, last}};
    while (!spans.empty()) {
        const auto [i, j] = spans.back();
        spans.pop_back();
        if (j <= i + 1) continue;
        const CropKeyframe& a = keys[i];
        const CropKeyframe& b = keys[j];
        const double span = double(b.tMs - a.tMs);
        std::size_t worst = i;
        double worstDeviation = -1;
        for (std::size_t k = i + 1; k < j; ++k) {
            // A chord of zero length is a hard cut: the keys on it are not apart from it in time.
            const double deviation =
                span == 0 ? 0.0 : std::abs(keys[k].x - (a.x + double(keys[k].tMs - a.tMs) / span * (b.x - a.x)));
            if (deviation > worstDeviation) {
                worst = k;
                worstDeviation = deviation;
            }
        }
        if (worst != i && worstDeviation > tolerance) {
            marked[worst] = true;
            spans.push_back({worst, j});
            spans.push_back({i, worst});
        }
    }
}

std::vector<CropKeyframe> simplifyCropPath(const std::vector<CropKeyframe>& keys, double tolerance, int maxKeyframes) {
    if (keys.size() <= 2) return keys;
    // The tolerance must be able to grow, or a long path would never thin.
    if (!(tolerance > 0)) tolerance = std::numeric_limits<double>::min();
    const std::size_t limit = std::size_t(std::max(2, maxKeyframes));
    for (;;) {
        std::vector<bool> marked(keys.size(), false);
        marked.front() = marked.back() = true;
        markSignificantKeys(keys, 0, keys.size() - 1, tolerance, marked);
        std::vector<CropKeyframe> candidate;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (marked[k]) candidate.push_back(keys[k]);
        }
        const double first = candidate.front().x;
        const bool flat = std::all_of(candidate.begin(), candidate.end(),
                                      [&](const CropKeyframe& k) { return std::abs(k.x - first) <= tolerance; });
        if (flat) return {CropKeyframe{0, first}};
        if (candidate.size() <= limit) return candidate;
        tolerance *= 1.5;
    }
}

bool compareByTime(const FaceSample& a, const FaceSample& b) { return a.tMs < b.tMs; }
bool compareByTime(const CropKeyframe& a, const CropKeyframe& b) { return a.tMs < b.tMs; }
bool compareByTime(const FaceEllipseKey& a, const FaceEllipseKey& b) { return a.t < b.t; }

std::vector<FaceSample> samplesInRange(const FaceTrack& track, qint64 startMs, qint64 endMs) {
    std::vector<FaceSample> out;
    for (const FaceSample& s : track.samples) {
        if (s.tMs >= startMs && s.tMs <= endMs) out.push_back(s);
    }
    std::stable_sort(out.begin(), out.end(), [](const FaceSample& a, const FaceSample& b) { return compareByTime(a, b); });
    return out;
}

std::vector<CropKeyframe> buildFacePath(const FacePathTuning& tuning, qint64 startMs, qint64 endMs,
                                        const FaceTrack& track, double targetAspect) {
    const double cw = cropWidthFraction(track.aspect(), targetAspect);
    if (!(cw < 1)) return {CropKeyframe{0, 0.5}};
    const std::vector<FaceSample> samples = samplesInRange(track, startMs, endMs);
    if (samples.empty()) return {CropKeyframe{0, 0.5}};

    const auto position = [cw](double centre) { return positionOf(centre, cw); };

    struct PendingSwitch {
        qint64 since = 0;         // P: when the condition began
        std::size_t keyIndex = 0;  // I: the first key the switch rewrites
        qint64 hold = 0;          // H
        bool lost = false;        // the followed face is missing (the short hold)
    };
    std::optional<FaceBox> followed;       // F
    std::optional<qint64> lastSeen;        // L
    std::optional<PendingSwitch> pending;  // P, I, H
    double target = 0.5;                   // U (a centre)
    std::optional<double> value;           // V (a centre)
    qint64 previousT = 0;                  // T0
    std::vector<CropKeyframe> keys;        // K

    const auto setPending = [&](qint64 t, qint64 hold, bool lost) {
        if (!pending) pending = PendingSwitch{t, keys.size(), hold, lost};
        pending->hold = hold;
        pending->lost = lost;
    };

    for (const FaceSample& sample : samples) {
        const qint64 T = sample.tMs;
        std::vector<FaceBox> qualifying;
        for (const FaceBox& f : sample.faces) {
            if (f.score >= tuning.minFaceScore && f.h >= tuning.minFaceHeight) qualifying.push_back(f);
        }
        std::optional<std::size_t> largest;
        for (std::size_t i = 0; i < qualifying.size(); ++i) {
            if (!largest || qualifying[i].area() > qualifying[*largest].area()) largest = i;
        }

        bool switchCut = false;  // S
        bool sizeCut = false;    // Z
        bool followedHere = false;  // F is one of this sample's faces
        bool newPerson = false;     // F was taken up in this sample (first seen, or switched to)
        if (!followed) {
            if (largest) followed = qualifying[*largest];
            newPerson = largest.has_value();
            followedHere = largest.has_value();
            pending.reset();
        } else {
            const std::optional<std::size_t> match = nearestFace(qualifying, *followed, tuning.matchDistance);
            if (!match) {
                if (largest) {
                    setPending(T, tuning.lostSwitchHoldMs, true);
                } else {
                    pending.reset();
                }
            } else {
                const FaceBox& m = qualifying[*match];
                const double before = followed->area();
                const double now = m.area();
                sizeCut = before > 0 && now > 0 && std::max(before, now) / std::min(before, now) > tuning.cutAreaRatio;
                followed = m;
                followedHere = true;
                if (*largest != *match && qualifying[*largest].area() > tuning.switchAreaRatio * now) {
                    setPending(T, tuning.switchHoldMs, false);
                } else {
                    pending.reset();
                }
            }
            if (pending && T - pending->since >= pending->hold) {
                const FaceBox& next = qualifying[*largest];
                followed = next;
                followedHere = true;
                newPerson = true;
                switchCut = pending->lost || !tuning.facePan;
                if (switchCut) keys = applyCropSwitch(std::move(keys), pending->keyIndex, position(next.centerX()));
                pending.reset();
            }
        }
        if (followedHere) lastSeen = T;

        double tau = double(tuning.followSmoothingMs);
        if (followed && lastSeen && T - *lastSeen <= tuning.lostGraceMs) {
            const double c = followed->centerX();
            const double band = tuning.deadZone * cw;
            if (!value || switchCut || sizeCut || (newPerson && std::abs(c - target) > band)) {
                target = c;
            } else if (std::abs(c - target) > band) {
                // While one person is followed, a face that leaves the dead zone pulls the target
                // only as far as the zone's edge: a steady pan then moves the window at the face's
                // own speed, where re-centring on the face would hold, jump, hold (a stair-stepped
                // pan). A person taken up anew is centred.
                target = c - std::copysign(band, c - target);
            }
        } else {
            followed.reset();
            if (!(lastSeen && T - *lastSeen <= tuning.lostGraceMs)) {
                tau = double(tuning.recenterSmoothingMs);
                target = 0.5;
            }
        }

        const qint64 t = T - startMs;
        double next = target;
        if (value && !switchCut) {
            if (sizeCut) {
                const qint64 a = keys.back().tMs;
                const qint64 m = (a + t) / 2;
                if (a < m && m + 1 < t) {
                    const double held = keys.back().x;
                    keys.push_back({m, held});
                    keys.push_back({m + 1, stored(position(target))});
                }
            } else {
                next = *value + (target - *value) * (1 - std::exp(-double(T - previousT) / tau));
            }
        }
        keys.push_back({t, stored(position(next))});
        value = next;
        previousT = T;
    }

    if (keys.front().tMs > 0) keys.insert(keys.begin(), CropKeyframe{0, keys.front().x});
    const qint64 length = std::max<qint64>(0, endMs - startMs);
    if (keys.back().tMs < length) keys.push_back({length, keys.back().x});
    return simplifyCropPath(keys, tuning.simplifyTolerance, tuning.maxKeyframes);
}

}  // namespace cutloom
