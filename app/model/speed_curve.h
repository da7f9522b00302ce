#pragma once
// Speed ramps: the factor along a piece and the output-time map that the main track and the
// picture chain's timestamp expression (speedCurvePtsExpr, app/render/filter_text.h) share.

#include "app/model/enums.h"
#include "app/model/source_adjustments.h"

#include <array>

namespace cutloom {

// The curve's factor at position x (clamped to 0..1), interpolated linearly between its points.
double speedCurveValueAt(SpeedCurve curve, double x);

// t(0) = 0, t(k+1) = t(k) + (sourceMs / 48) / (valueAt((k + 0.5) / 48) * speed): the output times
// (ms) at which each 48th of the source begins; the last is the ramped output length.
std::array<double, 49> speedCurveTimeMap(SpeedCurve curve, double sourceMs, double speed);

}  // namespace cutloom
