/*
 * Evaluates a smooth curve through control points without overshooting between them. The end
 * points are filled in first, then a tangent is worked out per point from the neighbouring slopes
 * and limited, and the cubic of the segment holding x gives the result.
 */
#include "app/render/tone_curve.h"

#include <algorithm>
#include <cmath>

namespace cutloom {

double evaluateToneCurve(const std::vector<CurvePoint>& points, double x) {
    std::vector<CurvePoint> p;
    p.reserve(points.size() + 2);
    if (points.front().x > 0) p.push_back({0, 0});
    p.insert(p.end(), points.begin(), points.end());
    if (points.back().x < 1) p.push_back({1, 1});

    const auto clamp01 = [](double v) { return std::clamp(v, 0.0, 1.0); };
    if (x <= p.front().x) return clamp01(p.front().y);
    if (x >= p.back().x) return clamp01(p.back().y);

    const size_t n = p.size();
    std::vector<double> h(n - 1), delta(n - 1), m(n);
    for (size_t k = 0; k + 1 < n; ++k) {
        h[k] = p[k + 1].x - p[k].x;
        delta[k] = h[k] == 0 ? 0 : (p[k + 1].y - p[k].y) / h[k];
    }
    m[0] = delta[0];
    m[n - 1] = delta[n - 2];
    // Where the slope changes sign or is flat on one side, a zero tangent keeps the peak or dip at
    // the point itself.
    for (size_t k = 1; k + 1 < n; ++k) m[k] = delta[k - 1] * delta[k] > 0 ? (delta[k - 1] + delta[k]) / 2 : 0;
    for (size_t k = 0; k + 1 < n; ++k) {
        if (delta[k] == 0) {
            m[k] = 0;
            m[k + 1] = 0;
            continue;
        }
        const double a = m[k] / delta[k];
        const double b = m[k + 1] / delta[k];
        const double r = a * a + b * b;
        // Tangents too steep for their segment are scaled back to stay monotone: a = 4, b = 3
        // gives root 5, so they become 2.4 and 1.8 times delta.
        if (r > 9) {
            const double root = std::sqrt(r);
            m[k] = 3 * a * delta[k] / root;
            m[k + 1] = 3 * b * delta[k] / root;
        }
    }
    // The early returns leave x strictly inside the ends, so the search stops in range and on a
    // segment of non-zero width.
    size_t k = 0;
    while (x > p[k + 1].x) ++k;
    const double t = (x - p[k].x) / h[k];
    const double t2 = t * t, t3 = t2 * t;
    const double y = (2 * t3 - 3 * t2 + 1) * p[k].y + (t3 - 2 * t2 + t) * h[k] * m[k] + (-2 * t3 + 3 * t2) * p[k + 1].y +
                     (t3 - t2) * h[k] * m[k + 1];
    return clamp01(y);
}

}  // namespace cutloom
