/*
 * Turns a speed curve into output timing. The factor is interpolated between the curve's points,
 * summed over 48 equal slices of the source into a table of output times, and that table is
 * written out as a piecewise linear expression in the source time T.
 */
#include "app/render/speed_curve.h"

#include "app/render/filter_text.h"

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
            if (b.position == a.position) return b.factor;
            const double f = (x - a.position) / (b.position - a.position);
            // An x before the first point gives a negative f; holding it at 0 keeps the first
            // factor.
            return a.factor + (b.factor - a.factor) * std::max(0.0, f);
        }
    }
    return points.back().factor;
}

std::array<double, 49> speedCurveTimeMap(SpeedCurve curve, double sourceMs, double speed) {
    std::array<double, 49> t{};
    for (int k = 0; k < 48; ++k) {
        // The factor at a slice's midpoint stands for the whole slice: 4800 ms at speed 1 makes
        // 100 ms slices, and one with factor 2 lasts 50 ms.
        t[k + 1] = t[k] + (sourceMs / 48) / (speedCurveValueAt(curve, (k + 0.5) / 48) * speed);
    }
    return t;
}

QString speedCurvePtsExpr(const SourceAdjustments& adjustments, double sourceMs) {
    const auto t = speedCurveTimeMap(adjustments.speedCurve, sourceMs, adjustments.speed);
    const double s = sourceMs / 48 / 1000;
    QStringList terms;
    for (int k = 0; k < 48; ++k) {
        const QString start = fixedText(k * s, 5);
        // The last slice has no upper limit, so a T at or past the source's end continues on its
        // slope.
        const QString limit = k == 47 ? QStringLiteral("1") : QStringLiteral("lt(T,") + fixedText(k * s + s, 5) + ')';
        const double slope = s > 0 ? ((t[k + 1] - t[k]) / 1000) / s : 0;
        terms << QStringLiteral("gte(T,") + start + QStringLiteral(")*") + limit + QStringLiteral("*(") +
                     fixedText(t[k] / 1000, 5) + '+' + fixedText(slope, 5) + QStringLiteral("*(T-") + start + QStringLiteral("))");
    }
    return balancedSumExpr(terms);
}

}  // namespace cutloom
