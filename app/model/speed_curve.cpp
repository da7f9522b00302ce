/*
 * Turns a speed curve's points into a factor at any position, then adds up 48 equal source slices,
 * each divided by the factor at its middle, into output times.
 */
#include "app/model/speed_curve.h"

#include <algorithm>

namespace cutloom {

double speedCurveValueAt(SpeedCurve curve, double x) {
    const auto& points = info(curve).points;
    if (points.empty()) return 1;
    x = std::clamp(x, 0.0, 1.0);
    for (std::size_t j = 1; j < points.size(); ++j) {
        if (points[j].position >= x) {
            const SpeedPoint& a = points[j - 1];
            const SpeedPoint& b = points[j];
            // Just the first two points can coincide here, since later pairs start left of x;
            // returning avoids a division by zero.
            if (b.position == a.position) return b.factor;
            const double f = (x - a.position) / (b.position - a.position);
            return a.factor + (b.factor - a.factor) * std::max(0.0, f);
        }
    }
    return points.back().factor;
}

std::array<double, 49> speedCurveTimeMap(SpeedCurve curve, double sourceMs, double speed) {
    std::array<double, 49> t{};
    for (int k = 0; k < 48; ++k) {
        // With factor 1, 4800 ms at speed 2 adds 50 ms per slice and ends at 2400.
        t[k + 1] = t[k] + (sourceMs / 48) / (speedCurveValueAt(curve, (k + 0.5) / 48) * speed);
    }
    return t;
}

}  // namespace cutloom
