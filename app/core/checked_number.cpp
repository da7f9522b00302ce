/*
 * Converts and combines numbers without undefined casts or overflow, in two styles: the checked
 * functions give none for a value that does not fit, the saturating ones give the nearest end of
 * the range. Reals become integers in checkedInteger(double), which tests the range before it
 * casts; saturatingInteger and secondsToMs build on it, and saturatingInt narrows what
 * saturatingInteger returns.
 */
#include "app/core/checked_number.h"

#include <QtNumeric>

#include <algorithm>
#include <cmath>
#include <limits>

namespace cutloom {

std::optional<qint64> checkedInteger(double value, Rounding rounding, qint64 limit) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const double whole = rounding == Rounding::towardZero ? std::trunc(value) : std::round(value);
    // 2^63 is exact as a double; everything strictly inside ±2^63 converts without overflow.
    constexpr double twoTo63 = 9223372036854775808.0;
    // -2^63 itself is refused too, being outside even the widest -limit..limit; saturatingInteger
    // still returns it, as its fallback is that same value.
    if (!(whole > -twoTo63 && whole < twoTo63)) {
        return std::nullopt;
    }
    return checkedInteger(qint64(whole), limit);
}

std::optional<qint64> checkedInteger(qint64 value, qint64 limit) {
    const qint64 bound = std::max<qint64>(0, limit);
    // -bound never overflows: bound is at most the largest qint64.
    if (value > bound || value < -bound) {
        return std::nullopt;
    }
    return value;
}

qint64 saturatingInteger(double value, Rounding rounding) {
    if (std::isnan(value)) {
        return 0;
    }
    if (const auto whole = checkedInteger(value, rounding)) {
        return *whole;
    }
    return value > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

int saturatingInt(double value, Rounding rounding) {
    const qint64 whole = saturatingInteger(value, rounding);
    return int(std::clamp<qint64>(whole, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

double pixelOfMs(qint64 ms, double pixelsPerSecond) {
    const double x = double(ms) / 1000 * pixelsPerSecond;
    if (std::isnan(x)) return 0;
    return std::clamp(x, -kLargestCanvasPixel, kLargestCanvasPixel);
}

qint64 saturatingAdd(qint64 a, qint64 b) {
    qint64 sum = 0;
    if (qAddOverflow(a, b, &sum)) {
        // A sum overflows only when both terms have the same sign, so b alone tells the direction.
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
    return sum;
}

qint64 saturatingMul(qint64 a, qint64 b) {
    qint64 product = 0;
    if (qMulOverflow(a, b, &product)) {
        // An overflowing product has no zero factor, so equal signs mean it was too large and
        // different signs too small.
        return (a < 0) == (b < 0) ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
    return product;
}

std::optional<qint64> secondsToMs(double seconds) {
    return checkedInteger(seconds * 1000.0, Rounding::nearest, kLargestExactInteger);
}

}  // namespace cutloom
