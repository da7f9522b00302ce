/*
 * Computes colour on one RGB triple at a time. A grade runs as a fixed sequence in which each
 * stage takes the previous one's output: match in L*a*b*, wheels, master curve, channel curves,
 * then HSL ranges. The clip treatment is separate: clipColorTreatment packs its settings into one
 * function object, and mapRgbPixels runs such a function over packed bytes. No state is kept
 * between calls.
 */
#include "app/render/grade_math.h"

#include "app/render/tone_curve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace cutloom {

namespace {

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Non-negative remainder.
double positiveMod(double v, double m) {
    // fmod keeps the sign of its first argument, so -30 over 360 comes back as -30 and is lifted
    // to 330.
    const double r = std::fmod(v, m);
    return r < 0 ? r + m : r;
}

// These are (6/29)^3 and (29/3)^3 as exact fractions. With them the cube root and the straight
// segment of labF meet at 6/29, without a step.
constexpr double kLabEpsilon = 216.0 / 24389.0;
constexpr double kLabKappa = 24389.0 / 27.0;
// The D65 white relative to Y = 1, which is why y is not divided in srgbToLab.
constexpr double kWhiteX = 0.95047;
constexpr double kWhiteZ = 1.08883;

double labF(double t) { return t > kLabEpsilon ? std::cbrt(t) : (t * kLabKappa + 16) / 116; }

double labFInverse(double f) {
    const double cube = f * f * f;
    return cube > kLabEpsilon ? cube : (116 * f - 16) / kLabKappa;
}

double linearise(double v) {
    // Out-of-range input counts as the nearest end of 0..1.
    v = clamp01(v);
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double encode(double v) {
    const double e = v > 0.0031308 ? 1.055 * std::pow(v, 1 / 2.4) - 0.055 : 12.92 * v;
    return clamp01(e);
}

// A wheel's push on one channel. The wheel's three values are (u, v, master): u moves the puck right
// (toward blue), v up (toward red); the BT.601 chroma weights scaled by 0.3.
double wheelTerm(const GradeWheel& w, int channel) {
    const double u = w.red, v = w.green;
    // For u = 0 and v = 0.5, red gains 0.2103, green loses 0.1071 and blue stays.
    switch (channel) {
    case 0: return 0.4206 * v;
    case 1: return 0.3 * (-0.344 * u - 0.714 * v);
    default: return 0.5316 * u;
    }
}

double wheelMaster(const GradeWheel& w) { return w.blue; }

}  // namespace

Lab srgbToLab(const Rgb& rgb) {
    const double r = linearise(rgb[0]), g = linearise(rgb[1]), b = linearise(rgb[2]);
    // Each row adds up to the white point's X, Y or Z, so equal red, green and blue give a* and b*
    // of about 0, and white gives L* 100. A changed coefficient would tint the greys.
    const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.072175 * b;
    const double z = 0.0193339 * r + 0.119192 * g + 0.9503041 * b;
    const double fx = labF(x / kWhiteX), fy = labF(y), fz = labF(z / kWhiteZ);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

Rgb labToSrgb(const Lab& lab) {
    const double fy = (lab[0] + 16) / 116;
    const double fx = fy + lab[1] / 500;
    const double fz = fy - lab[2] / 200;
    const double x = kWhiteX * labFInverse(fx), y = labFInverse(fy), z = kWhiteZ * labFInverse(fz);
    // L*a*b* can hold colours that sRGB cannot. They are clipped per channel while still linear,
    // before encoding.
    const double r = clamp01(3.2404542 * x - 1.5371385 * y - 0.4985314 * z);
    const double g = clamp01(-0.969266 * x + 1.8760108 * y + 0.041556 * z);
    const double b = clamp01(0.0556434 * x - 0.2040259 * y + 1.0572252 * z);
    return {encode(r), encode(g), encode(b)};
}

Hsl rgbToHsl(const Rgb& rgb) {
    const auto [r, g, b] = rgb;
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
    const double d = hi - lo;
    const double l = (hi + lo) / 2;
    // Greys leave here with hue 0, since the steps below divide by d and, at black or white, by a
    // zero saturation range.
    if (d < 1e-9) return {0, 0, l};
    const double s = clamp01(d / (1 - std::abs(2 * l - 1)));
    double h;
    // Between magenta and red the quotient is negative: (1, 0, 0.5) gives -0.5, which wraps to 5.5
    // and so to 330 degrees.
    if (r == hi) h = 60 * positiveMod((g - b) / d, 6);
    else if (g == hi) h = 60 * ((b - r) / d + 2);
    else h = 60 * ((r - g) / d + 4);
    if (h < 0) h += 360;
    return {h, s, l};
}

Rgb hslToRgb(const Hsl& hsl) {
    const double h = positiveMod(hsl[0], 360);
    const double s = hsl[1], l = hsl[2];
    const double c = (1 - std::abs(2 * l - 1)) * s;
    // The middle component of the sector. Hue 30 at full saturation and lightness 0.5 gives c = 1
    // and x = 0.5, hence (1, 0.5, 0).
    const double x = c * (1 - std::abs(positiveMod(h / 60, 2) - 1));
    Rgb out;
    switch (int(std::floor(h / 60))) {
    case 0: out = {c, x, 0}; break;
    case 1: out = {x, c, 0}; break;
    case 2: out = {0, c, x}; break;
    case 3: out = {0, x, c}; break;
    case 4: out = {x, 0, c}; break;
    default: out = {c, 0, x}; break;
    }
    const double add = l - c / 2;
    for (double& v : out) v = clamp01(v + add);
    return out;
}

bool isNonZero(const HslAdjustment& a) { return a.hue != 0 || a.saturation != 0 || a.lightness != 0; }

Rgb applyHslRanges(const ColorGrade& grade, const Rgb& rgb) {
    const auto [h, s, l] = rgbToHsl(rgb);
    // A smooth ramp over the first tenth of saturation: 0 for grey, 0.5 at 0.05, 1 from 0.1 up.
    // Without it, near-greys with an unstable hue would pick up visible shifts.
    const double t = std::clamp(s / 0.1, 0.0, 1.0);
    const double saturationWeight = t * t * (3 - 2 * t);
    double hueSum = 0, saturationSum = 0, lightnessSum = 0;
    for (const auto& [range, adjustment] : grade.hsl) {
        // Distance the short way round the hue circle: 350 against a centre of 10 is 340, hence
        // 20.
        double d = std::fmod(std::abs(h - info(range).hueCenter), 360);
        if (d > 180) d = 360 - d;
        if (d >= 45) continue;
        // The weight is 1 at the centre, 0.5 at 22.5 degrees and 0 at 45, so the cut-off above
        // leaves no edge.
        const double weight = 0.5 * (1 + std::cos(std::numbers::pi * d / 45)) * saturationWeight;
        hueSum += weight * adjustment.hue;
        saturationSum += weight * adjustment.saturation;
        lightnessSum += weight * adjustment.lightness;
    }
    // Saturation is scaled, while lightness is shifted by at most a quarter of the summed weight
    // times adjustment.
    return hslToRgb({positiveMod(h + hueSum, 360), clamp01(s * (1 + saturationSum)), clamp01(l + 0.25 * lightnessSum)});
}

double mapLightness(const GradeMatch& match, double lightness) {
    const auto& qs = match.source.quantiles;
    const auto& qd = match.target.quantiles;
    double out;
    // Beyond either outer quantile the offset of that end is kept rather than a slope extended:
    // with ends 10 and 15, lightness 4 becomes 9.
    if (lightness <= qs[0]) {
        out = lightness + qd[0] - qs[0];
    } else if (lightness >= qs[8]) {
        out = lightness + qd[8] - qs[8];
    } else {
        size_t j = 0;
        while (j + 2 < qs.size() && lightness > qs[j + 1]) ++j;
        const double span = qs[j + 1] - qs[j];
        // Source quantiles 40 and 50 against 50 and 70 send 45 to 60. Where two source quantiles
        // coincide there is no slope to follow, so the middle of the target span is taken.
        const double t = span >= 1e-6 ? (lightness - qs[j]) / span : 0.5;
        out = qd[j] + (qd[j + 1] - qd[j]) * t;
    }
    return std::clamp(out, 0.0, 100.0);
}

Rgb applyToRgb(const GradeMatch& match, const Rgb& rgb) {
    // Written as a negation so that a NaN strength also leaves the colour unchanged.
    if (!(match.strength > 0)) return rgb;
    const auto [l, a, b] = srgbToLab(rgb);
    const ColorStats& src = match.source;
    const ColorStats& dst = match.target;
    const double mappedL = mapLightness(match, l);
    const auto spreadScale = [&](int i) {
        // A source with almost no spread would divide by nearly 0, so it keeps its scale. The
        // limits stop a flat picture from being blown up: spreads of 4 and 20 give 2.5, not 5.
        return src.spread[i] >= 0.001 ? std::clamp(dst.spread[i] / src.spread[i], 0.4, 2.5) : 1.0;
    };
    const double mappedA = (a - src.mean[1]) * spreadScale(1) + dst.mean[1];
    const double mappedB = (b - src.mean[2]) * spreadScale(2) + dst.mean[2];
    const double w = std::clamp(match.strength, 0.0, 1.0);
    return labToSrgb({l + (mappedL - l) * w, a + (mappedA - a) * w, b + (mappedB - b) * w});
}

Rgb applyToRgb(const ColorGrade& grade, const Rgb& input) {
    Rgb rgb = grade.match ? applyToRgb(*grade.match, input) : input;

    for (int c = 0; c < 3; ++c) {
        const double lift = wheelMaster(grade.lift) + wheelTerm(grade.lift, c);
        const double gain = 1 + wheelMaster(grade.gain) + wheelTerm(grade.gain, c);
        const double gamma = wheelMaster(grade.gamma) + wheelTerm(grade.gamma, c);
        const double x = rgb[c];
        // Lift fades out toward white, and gain has no hold on black: lift 0.1 at unit gain takes
        // 0.25 to 0.325. The clamp has to precede the power, which is NaN for a negative base.
        const double y = clamp01(gain * x + lift * (1 - x));
        // Positive gamma brightens the midtones: a value of 1 gives the exponent 0.5 and takes
        // 0.25 to 0.5, while 0 and 1 stay put.
        rgb[c] = std::pow(y, std::exp2(-gamma));
    }

    if (const auto* master = grade.curve(CurveChannel::master); master && !master->empty()) {
        for (double& v : rgb) v = evaluateToneCurve(*master, v);
    }
    const CurveChannel channels[3] = {CurveChannel::red, CurveChannel::green, CurveChannel::blue};
    for (int c = 0; c < 3; ++c) {
        if (const auto* points = grade.curve(channels[c]); points && !points->empty()) {
            rgb[c] = evaluateToneCurve(*points, rgb[c]);
        }
    }

    // Without a set range the HSL round trip is skipped, as its rounding would alter a colour that
    // nothing adjusts.
    if (std::any_of(grade.hsl.begin(), grade.hsl.end(), [](const auto& entry) { return isNonZero(entry.second); })) {
        rgb = applyHslRanges(grade, rgb);
    }
    return rgb;
}

ColorMatrix adjustmentColorMatrix(const SourceAdjustments& a) {
    const FilterPresetInfo& p = info(a.filter);
    const double c = a.contrast * p.contrast;
    const double s = a.saturation * p.saturation;
    const double t = 0.12 * a.temperature;
    const double gr = p.redGain * (1 + t), gg = p.greenGain, gb = p.blueGain * (1 - t);
    // Contrast turns around 128: with c = 1.5 and no brightness the offset is -64, and 128 maps to
    // itself.
    const double o = (1 - c) * 128 + (a.brightness + p.brightness) * 255;
    // The luma weights add up to 1, so before the channel gain each row sums to c, and a grey
    // follows contrast whatever the saturation.
    const double lr = 0.299 * (c - s), lg = 0.587 * (c - s), lb = 0.114 * (c - s);
    return {gr * (s + lr), gr * lg,       gr * lb,       0, gr * o,  //
            gg * lr,       gg * (s + lg), gg * lb,       0, gg * o,  //
            gb * lr,       gb * lg,       gb * (s + lb), 0, gb * o,  //
            0,             0,             0,             1, 0};
}

double shadowsHighlightsCurve(double x, double shadows, double highlights) {
    const double inv = 1 - x;
    // Both terms vanish at 0 and 1, so black and white hold. Shadows act most at 0.25 and
    // highlights at 0.75, by about 0.105 per unit.
    return clamp01(x + shadows * x * inv * inv * inv + highlights * x * x * x * inv);
}

RgbFunction clipColorTreatment(std::optional<ColorMatrix> matrix, double shadows, double highlights,
                               std::optional<CubeLut> lut) {
    return [matrix = std::move(matrix), shadows, highlights, lut = std::move(lut)](const Rgb& input) {
        Rgb rgb = input;
        if (matrix) {
            const ColorMatrix& m = *matrix;
            Rgb out;
            for (int row = 0; row < 3; ++row) {
                const double* r = &m[size_t(row) * 5];
                // Every row needs the untouched input, hence the separate output. The alpha column
                // is skipped, and the offset is brought from 0..255 units to 0..1.
                out[row] = clamp01(r[0] * rgb[0] + r[1] * rgb[1] + r[2] * rgb[2] + r[4] / 255);
            }
            rgb = out;
        }
        if (shadows != 0 || highlights != 0) {
            for (double& v : rgb) v = shadowsHighlightsCurve(v, shadows, highlights);
        }
        if (lut) rgb = lut->sample(rgb);
        return rgb;
    };
}

QByteArray mapRgbPixels(const QByteArray& bytes, const RgbFunction& function) {
    const qsizetype length = bytes.size() / 3 * 3;
    // Can start uninitialised because the length is a whole number of triples and the loop writes
    // each byte.
    QByteArray out(length, Qt::Uninitialized);
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.constData());
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    for (qsizetype i = 0; i < length; i += 3) {
        const Rgb result = function({in[i] / 255.0, in[i + 1] / 255.0, in[i + 2] / 255.0});
        for (int c = 0; c < 3; ++c) {
            dst[i + c] = static_cast<unsigned char>(std::clamp(std::lround(result[c] * 255), 0L, 255L));
        }
    }
    return out;
}

}  // namespace cutloom
