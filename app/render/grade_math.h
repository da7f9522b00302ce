#pragma once
// The colour functions of grading: the reel's grade on one RGB triple, the colour conversions it
// needs (sRGB <-> CIE L*a*b* with the D65 white, RGB <-> HSL), the colour match, and the per-clip
// treatment that runs before the grade (adjustment colour matrix, shadows/highlights curve).
//
// RGB triples are sRGB-encoded components, nominally 0..1. Everything here is pure and keeps no
// state, so the UI thread and the worker threads (LUT baking, colour match, scopes) share it. The
// grade is never run per video pixel: consumers apply a table baked from it (grade_lut.h).

#include "app/model/color_grade.h"
#include "app/model/source_adjustments.h"
#include "app/render/cube_lut.h"

#include <QByteArray>
#include <array>
#include <functional>
#include <optional>

namespace cutloom {

using Rgb = std::array<double, 3>;
using Lab = std::array<double, 3>;  // L 0..100, a*, b*
using Hsl = std::array<double, 3>;  // hue in degrees 0..360, saturation and lightness 0..1

// The whole grade: match, wheels, curves, HSL ranges. A neutral grade returns a triple within 0..1
// unchanged.
Rgb applyToRgb(const ColorGrade& grade, const Rgb& rgb);
// The colour match alone (nothing when its strength is 0 or below; above 1 acts as 1).
Rgb applyToRgb(const GradeMatch& match, const Rgb& rgb);
// Lightness through the source -> reference quantile map, clamped to 0..100.
double mapLightness(const GradeMatch& match, double lightness);

Lab srgbToLab(const Rgb& rgb);
Rgb labToSrgb(const Lab& lab);
Hsl rgbToHsl(const Rgb& rgb);
Rgb hslToRgb(const Hsl& hsl);

bool isNonZero(const HslAdjustment& adjustment);
// Every HSL range of the grade, each with a raised-cosine weight over 45 degrees of hue around its
// centre; grey pixels are left alone.
Rgb applyHslRanges(const ColorGrade& grade, const Rgb& rgb);

// Four rows (red, green, blue, alpha) of five columns (r, g, b, a, offset in 0..255 units): the
// layout of a toolkit colour-matrix filter. Contrast, saturation, temperature, brightness and the
// filter preset of the clip.
using ColorMatrix = std::array<double, 20>;
ColorMatrix adjustmentColorMatrix(const SourceAdjustments& adjustments);

double shadowsHighlightsCurve(double x, double shadows, double highlights);

using RgbFunction = std::function<Rgb(const Rgb&)>;
// The per-clip treatment: matrix (when given), then shadows/highlights (when either is not 0), then
// the LUT (when given).
RgbFunction clipColorTreatment(std::optional<ColorMatrix> matrix, double shadows, double highlights,
                               std::optional<CubeLut> lut);

// Applies `function` to packed 8-bit RGB; a trailing partial pixel is dropped.
QByteArray mapRgbPixels(const QByteArray& bytes, const RgbFunction& function);

}  // namespace cutloom
