/*
 * Evaluates planned crop paths: it interpolates the horizontal position between keys, combines it
 * with zoom and vertical position into a source rectangle, and mirrors keys and shots for backward
 * playback.
 */
#include "app/analysis/face_paths.h"

#include <algorithm>

namespace cutloom {

double FaceCropPath::xAt(double t) const {
    if (keys.empty()) return 0.5;
    if (t <= double(keys.front().tMs)) return keys.front().x;
    if (t > double(keys.back().tMs)) return keys.back().x;
    // The two returns above leave front < t <= back, so b is never begin() and the key before it
    // exists.
    const auto b = std::lower_bound(keys.begin(), keys.end(), t,
                                    [](const CropKeyframe& k, double time) { return double(k.tMs) < time; });
    const auto a = b - 1;
    const double span = double(b->tMs - a->tMs);
    if (span < 1) return b->x;
    return a->x + (b->x - a->x) * (t - double(a->tMs)) / span;
}

FractionRect FaceCropPath::cropRectAt(double t, double panelAspect, double sourceAspect) const {
    const double h = std::clamp(zoom, 0.0, 1.0);
    const double w = std::min(1.0, panelAspect * h / sourceAspect);
    const double px = std::clamp(xAt(t), 0.0, 1.0);
    const double py = std::clamp(y, 0.0, 1.0);
    FractionRect r;
    // The position divides the room the window leaves free: with w = 0.25 and px = 1, left is 0.75
    // and right is 1, so the window ends at the picture's edge.
    r.left = (1 - w) * px;
    r.top = (1 - h) * py;
    r.right = r.left + w;
    r.bottom = r.top + h;
    return r;
}

bool DualFaceCropPaths::isTwoShotAt(qint64 t) const {
    return std::any_of(shots.begin(), shots.end(), [t](const TwoFaceShot& s) { return s.startMs <= t && t < s.endMs; });
}

FaceCropPath mirroredInTime(const FaceCropPath& path, qint64 spanMs) {
    FaceCropPath mirrored = path;
    mirrored.keys.clear();
    for (auto k = path.keys.rbegin(); k != path.keys.rend(); ++k) mirrored.keys.push_back({spanMs - k->tMs, k->x});
    return mirrored;
}

DualFaceCropPaths mirroredInTime(const DualFaceCropPaths& plan, qint64 spanMs) {
    DualFaceCropPaths mirrored;
    // Start and end trade places: with spanMs 1000, a shot 200..500 becomes 500..800.
    for (auto s = plan.shots.rbegin(); s != plan.shots.rend(); ++s) mirrored.shots.push_back({spanMs - s->endMs, spanMs - s->startMs});
    mirrored.left = mirroredInTime(plan.left, spanMs);
    mirrored.right = mirroredInTime(plan.right, spanMs);
    return mirrored;
}

}  // namespace cutloom
