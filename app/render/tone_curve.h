#pragma once
// The tone curve of the colour grade: a monotone cubic spline through the user's control points.
// The grade, the baked LUT and the curve editor all evaluate it, so what is drawn is what renders.
// Pure; any thread.

#include "app/model/color_grade.h"

#include <vector>

namespace cutloom {

// Monotone cubic Hermite (Fritsch-Carlson) through the points, with (0,0) and (1,1) added when the
// list does not reach the ends; the result is clamped to 0..1. `points` must not be empty.
double evaluateToneCurve(const std::vector<CurvePoint>& points, double x);

}  // namespace cutloom
