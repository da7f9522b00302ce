/*
 * Turns a piece's face samples into up to three linked people, each described by timed ellipses
 * for the beauty retouch. Planning walks the samples in time order and hands each accepted face to
 * one working record, matching on where that record last saw its person. Only when every sample is
 * assigned does each record produce its keys, because smoothing looks one sample ahead; those keys
 * are then thinned. Separate helpers choose the pieces that need retouching and tell which reframe
 * modes follow faces.
 */
#include "app/analysis/face_ellipses.h"

#include "app/analysis/dual_face_paths.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace cutloom {

namespace {

constexpr double kMinScore = 0.6;
constexpr double kMinSize = 0.01;   // both width and height above this
constexpr std::size_t kMaxPeople = 3;
constexpr double kMinGate = 0.12;   // linking distance, at least
// The wider of the two limits applies: a face 0.2 wide links within 0.24, while one 0.05 wide
// would get 0.06 and so uses 0.12.
constexpr double kGatePerWidth = 1.2;  // ... or this many face widths
constexpr double kSwapTolerance = 0.03;
constexpr double kThinningTolerance = 0.004;

// Needs at least one ellipse, as it divides by the count; toEllipseKeys calls it only for a time
// at which the person has a face.
FaceEllipse mean(const std::vector<FaceEllipse>& ellipses) {
    FaceEllipse m;
    for (const FaceEllipse& e : ellipses) {
        m.centerX += e.centerX;
        m.centerY += e.centerY;
        m.radiusX += e.radiusX;
        m.radiusY += e.radiusY;
    }
    const double n = double(ellipses.size());
    m.centerX /= n;
    m.centerY /= n;
    m.radiusX /= n;
    m.radiusY /= n;
    return m;
}

}  // namespace

// The centre sits slightly above the box's middle and the radii reach beyond its edges. A box at x
// 0.4, y 0.2, 0.2 wide and 0.3 high gives centre (0.5, 0.332) and radii 0.124 and 0.216.
FaceEllipse FaceEllipse::fromFace(const FaceBox& face) {
    return FaceEllipse{face.x + face.w / 2, face.y + face.h / 2 - 0.06 * face.h, 0.62 * face.w, 0.72 * face.h};
}

std::vector<FaceEllipseKey> FaceTrackBuilder::toEllipseKeys(const std::vector<qint64>& times, qint64 startMs) const {
    std::vector<FaceEllipseKey> keys;
    if (faces.empty()) return keys;
    const FaceEllipse firstFace = FaceEllipse::fromFace(faces.begin()->second);
    std::optional<FaceEllipse> remembered;
    for (std::size_t j = 0; j < times.size(); ++j) {
        const qint64 time = times[j];
        if (faces.count(time)) {
            std::vector<FaceEllipse> around;
            // The index is unsigned, so j - 1 must not be formed at j = 0. Neighbours without a
            // face are left out of the mean rather than counted as zero.
            for (std::size_t k = j == 0 ? 0 : j - 1; k <= j + 1 && k < times.size(); ++k) {
                const auto it = faces.find(times[k]);
                if (it != faces.end()) around.push_back(FaceEllipse::fromFace(it->second));
            }
            const FaceEllipse e = mean(around);
            keys.push_back({time - startMs, e});
            remembered = e;
        } else {
            // Zero radii mark absence, while the centre stays put so that the ellipse shrinks and
            // grows in place instead of sliding to the origin.
            const FaceEllipse& at = remembered ? *remembered : firstFace;
            keys.push_back({time - startMs, FaceEllipse{at.centerX, at.centerY, 0, 0}});
        }
    }
    return keys;
}

std::vector<FaceEllipseKey> simplifyEllipseKeys(const std::vector<FaceEllipseKey>& keys) {
    if (keys.size() < 3) return keys;
    std::vector<bool> kept(keys.size(), false);
    kept.front() = kept.back() = true;
    std::vector<std::pair<std::size_t, std::size_t>> spans{{0, keys.size() - 1}};
    while (!spans.empty()) {
        const auto [i, j] = spans.back();
        spans.pop_back();
        if (j <= i + 1) continue;
        const FaceEllipse& a = keys[i].ellipse;
        const FaceEllipse& b = keys[j].ellipse;
        // At least 1, so that keys with equal times don't divide by zero.
        const double span = std::max<double>(1, double(keys[j].t - keys[i].t));
        std::size_t worst = i;
        double worstDeviation = -1;
        for (std::size_t k = i + 1; k < j; ++k) {
            const double f = double(keys[k].t - keys[i].t) / span;
            const FaceEllipse& e = keys[k].ellipse;
            const auto off = [f](double from, double to, double v) { return std::abs(from + (to - from) * f - v); };
            const double deviation = std::max({off(a.centerX, b.centerX, e.centerX), off(a.centerY, b.centerY, e.centerY),
                                               off(a.radiusX, b.radiusX, e.radiusX), off(a.radiusY, b.radiusY, e.radiusY)});
            if (deviation > worstDeviation) {
                worst = k;
                worstDeviation = deviation;
            }
        }
        // With centre x 0.50, 0.53 and 0.52 at 0, 100 and 200 ms, the line between the ends passes
        // 0.51, so the middle key is off by 0.02 and stays; at 0.512 it would be dropped. A kept
        // key splits the span, and both halves are tested again.
        if (worst != i && worstDeviation > kThinningTolerance) {
            kept[worst] = true;
            spans.push_back({worst, j});
            spans.push_back({i, worst});
        }
    }
    std::vector<FaceEllipseKey> out;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (kept[k]) out.push_back(keys[k]);
    }
    return out;
}

FaceEllipsePlan FaceTrack::planFaceEllipses(qint64 startMs, qint64 endMs, int frameWidth, int frameHeight) const {
    int w = frameWidth < 1 ? width : frameWidth;
    int h = frameHeight < 1 ? height : frameHeight;
    // A frame size given in the other orientation is swapped to match the track. With a track
    // aspect of 1.778, a 1080 x 1920 frame is 0.5625 but 1.778 when turned, so it becomes 1920 x
    // 1080. A frame that fits neither way stays as it is.
    if (w > 0 && h > 0 && width > 0 && height > 0) {
        const double a = aspect();
        const bool wide = std::abs(double(w) / h - a) > kSwapTolerance * a;
        const bool turned = std::abs(double(h) / w - a) < kSwapTolerance * a;
        if (wide && turned) std::swap(w, h);
    }
    FaceEllipsePlan plan;
    // Rounded down to even numbers, with 2 as the least: 1081 becomes 1080.
    plan.width = std::max(2, 2 * (w / 2));
    plan.height = std::max(2, 2 * (h / 2));

    const std::vector<FaceSample> inRange = samplesInRange(*this, startMs, endMs);
    std::vector<FaceTrackBuilder> builders;
    std::vector<double> heights;
    std::vector<qint64> times;
    for (const FaceSample& sample : inRange) {
        const qint64 T = sample.tMs;
        times.push_back(T);
        std::vector<FaceBox> used;
        for (const FaceBox& f : sample.faces) {
            if (f.score >= kMinScore && f.w > kMinSize && f.h > kMinSize) used.push_back(f);
        }
        std::stable_sort(used.begin(), used.end(), compareFaceAreaDescending);
        if (used.size() > kMaxPeople) used.resize(kMaxPeople);

        // Each person takes at most one face per sample. Faces choose in order of size, so a
        // larger face claims its nearest person before a smaller one can.
        std::vector<bool> taken(builders.size(), false);
        for (const FaceBox& face : used) {
            heights.push_back(face.h);
            const double cx = face.centerX();
            const double cy = face.centerY();
            std::optional<std::size_t> chosen;
            double best = 0;
            for (std::size_t b = 0; b < builders.size(); ++b) {
                if (taken[b]) continue;
                const double d = std::hypot(builders[b].cx - cx, builders[b].cy - cy);
                const double gate = std::max(kMinGate, kGatePerWidth * std::max(builders[b].w, face.w));
                if (d < gate && (!chosen || d < best)) {
                    chosen = b;
                    best = d;
                }
            }
            if (!chosen && builders.size() < kMaxPeople) {
                builders.emplace_back();
                // Must grow together with builders, since both are indexed by the same number.
                taken.push_back(false);
                chosen = builders.size() - 1;
            }
            if (!chosen) {
                // All places are in use and none is near enough, so the face goes to the free
                // person unseen for longest; on a tie the earlier record wins.
                for (std::size_t b = 0; b < builders.size(); ++b) {
                    if (!taken[b] && (!chosen || builders[b].lastT < builders[*chosen].lastT)) chosen = b;
                }
            }
            if (!chosen) continue;
            FaceTrackBuilder& builder = builders[*chosen];
            taken[*chosen] = true;
            builder.cx = cx;
            builder.cy = cy;
            builder.w = face.w;
            builder.lastT = T;
            builder.faces[T] = face;
        }
    }

    for (const FaceTrackBuilder& builder : builders) {
        const std::vector<FaceEllipseKey> keys = builder.toEllipseKeys(times, startMs);
        if (!keys.empty()) plan.tracks.push_back(simplifyEllipseKeys(keys));
    }
    // One median over the accepted faces of all people and samples; without faces the plan keeps
    // its default.
    if (!heights.empty()) plan.medianFaceHeight = medianOf(heights);
    return plan;
}

std::vector<ReelSegment> beautySources(const ReelDraft& draft, const ReelDocument& document) {
    std::vector<ReelSegment> out;
    for (const ReelSegment& s : draft.orderedSegments()) {
        if (s.endMs > s.startMs && document.adjustmentsFor(s.id).beauty.isActive()) out.push_back(s);
    }
    return out;
}

bool isAutoFaceMode(ReframeMode mode) { return mode == ReframeMode::autoFace || mode == ReframeMode::autoFaceMulti; }

}  // namespace cutloom
