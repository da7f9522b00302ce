/*
 * Works out how a keyframed clip looks at one moment and can rewrite eased motion as straight
 * pieces. interpolateKeyframes finds the two keys around a time, has evaluateEasing bend the
 * linear progress between them, and blends the fields by the result. densifyKeyframes samples
 * interpolateKeyframes, so its inserted keys lie on the same eased curve. Both rely on keys in
 * ascending time order and do not sort them.
 */
#include "app/model/keyframe_motion.h"

#include <cmath>

namespace cutloom {

namespace {

double bezier(double s, double p1, double p2) {
    const double r = 1 - s;
    return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
}

double bezierSlope(double s, double p1, double p2) {
    const double r = 1 - s;
    return 3 * r * r * p1 + 6 * r * s * (p2 - p1) + 3 * s * s * (1 - p2);
}

ClipTransform valuesOf(const Keyframe& key) { return {key.opacity, key.rotation, key.width, key.x, key.y}; }

qint64 nearest(double value) { return qint64(std::llround(value)); }

}  // namespace

double evaluateEasing(const Easing& easing, double x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    if (easing.preset == EasePreset::linear || (easing.x1 == easing.y1 && easing.x2 == easing.y2)) return x;
    // Newton's method looks for the s whose x matches the input. A nearly flat slope would throw s
    // far off, so that case goes on to the bisection below.
    double s = x;
    for (int step = 0; step < 8; ++step) {
        const double error = bezier(s, easing.x1, easing.x2) - x;
        if (std::abs(error) < 1e-6) {
            return bezier(s, easing.y1, easing.y2);
        }
        const double slope = bezierSlope(s, easing.x1, easing.x2);
        if (std::abs(slope) < 1e-6) break;
        s -= error / slope;
    }
    double low = 0;
    double high = 1;
    // Starts over from x, as the Newton steps may have left 0..1. Halving needs x to rise with s,
    // which holds while x1 and x2 lie in 0..1.
    s = x;
    for (int step = 0; step < 40; ++step) {
        const double value = bezier(s, easing.x1, easing.x2);
        if (std::abs(value - x) < 1e-7) break;
        if (value < x) {
            low = s;
        } else {
            high = s;
        }
        s = (low + high) / 2;
    }
    return bezier(s, easing.y1, easing.y2);
}

ClipTransform interpolateKeyframes(const std::vector<Keyframe>& keyframes, double t, const ClipTransform& fallback) {
    if (keyframes.empty()) return fallback;
    if (t <= double(keyframes.front().timeMs)) return valuesOf(keyframes.front());
    std::size_t found = 0;
    for (std::size_t i = 1; i < keyframes.size(); ++i) {
        if (double(keyframes[i].timeMs) >= t) {
            found = i;
            break;
        }
    }
    if (found == 0) return valuesOf(keyframes.back());
    const Keyframe& a = keyframes[found - 1];
    const Keyframe& b = keyframes[found];
    // a lies before t and b at or after it, so the fraction is above 0 and at most 1; keys at 0
    // and 1000 with t at 250 give 0.25.
    const double fraction = a.timeMs == b.timeMs ? 1.0 : (t - double(a.timeMs)) / double(b.timeMs - a.timeMs);
    const double e = evaluateEasing(a.easing, fraction);
    const auto blend = [e](double from, double to) { return from + (to - from) * e; };
    return {blend(a.opacity, b.opacity), blend(a.rotation, b.rotation), blend(a.width, b.width), blend(a.x, b.x),
            blend(a.y, b.y)};
}

bool isLinear(const Easing& easing) {
    return easing.preset == EasePreset::linear || (easing.x1 == easing.y1 && easing.x2 == easing.y2);
}

std::vector<Keyframe> densifyKeyframes(const std::vector<Keyframe>& keys) {
    bool allLinear = true;
    for (const Keyframe& key : keys) allLinear = allLinear && isLinear(key.easing);
    if (allLinear) return keys;

    std::vector<Keyframe> out;
    const auto linearCopy = [](const Keyframe& key) {
        Keyframe copy = key;
        copy.easing = Easing{};
        return copy;
    };
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const Keyframe& key = keys[i];
        out.push_back(linearCopy(key));
        if (i + 1 >= keys.size() || isLinear(key.easing)) continue;
        const qint64 gap = keys[i + 1].timeMs - key.timeMs;
        if (gap <= 1) continue;
        // A gap of 1000 ms gives 16 pieces, 200 ms is raised to 4, and 3000 ms is capped at 24
        // pieces of 125 ms.
        const int count = std::clamp(int(std::ceil(double(gap) / 66.0)), 4, 24);
        for (int l = 1; l < count; ++l) {
            const qint64 time = key.timeMs + nearest(double(gap) * l / count);
            // Rounding can repeat a time in a short gap: 2 ms in 4 pieces gives 1, 1 and 2, of
            // which only the first 1 is kept.
            if (time <= out.back().timeMs || time >= keys[i + 1].timeMs) continue;
            const ClipTransform at = interpolateKeyframes(keys, double(time), valuesOf(key));
            Keyframe inserted;
            inserted.timeMs = time;
            inserted.x = at.x;
            inserted.y = at.y;
            inserted.width = at.width;
            inserted.opacity = at.opacity;
            inserted.rotation = at.rotation;
            out.push_back(inserted);
        }
    }
    return out;
}

}  // namespace cutloom
