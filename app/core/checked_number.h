#pragma once
// Whole numbers taken from outside input (tool output, downloaded metadata, stored JSON). A real
// number that does not fit, NaN and the infinities give none instead of an undefined cast, so a
// reader can refuse the value or leave its field unknown as its format asks.

#include <QtGlobal>

#include <limits>
#include <optional>

namespace cutloom {

// 2^53: up to here a double holds every whole number exactly, and a time in milliseconds of this
// size still fits a 64-bit integer when turned into microseconds. The readers of outside programs'
// output accept times, sizes and counts up to this magnitude.
inline constexpr qint64 kLargestExactInteger = qint64(1) << 53;

enum class Rounding {
    towardZero,  // truncation
    nearest,     // halves away from zero
};

// `value` made whole by `rounding`, when the result lies within -limit..limit (a negative limit
// counts as 0); none otherwise and for NaN or an infinity. The default limit is the whole range
// of qint64.
std::optional<qint64> checkedInteger(double value, Rounding rounding,
                                     qint64 limit = std::numeric_limits<qint64>::max());

// An integer kept when it lies within -limit..limit.
std::optional<qint64> checkedInteger(qint64 value, qint64 limit);

// `value` made whole by `rounding` and held within the qint64 range: a value beyond it (an
// infinity too) gives the largest or smallest qint64, NaN gives 0. The one conversion of a real to
// an integer for values that are not known to fit (document values, typed numbers, computed sizes).
qint64 saturatingInteger(double value, Rounding rounding);

// The same, held within the int range (a widget's pixel coordinate, a slider position).
int saturatingInt(double value, Rounding rounding);

// The farthest from a canvas's origin that a time is drawn, in pixels (2^29 either way): a span
// between two such positions, with a scroll offset, a margin or a widget's width added, still fits
// the int coordinates of Qt's widgets and of its painter.
inline constexpr double kLargestCanvasPixel = 536870912.0;

// The longest media a probe accepts: 480 hours (20 days). At the timeline's closest zoom (300 px a
// second) that length takes 518,400,000 px, which with the canvas's tail stays within
// kLargestCanvasPixel, so a source of any accepted length is shown and scrolled to its end; FFmpeg
// renders it as any other. A header that claims more is that of a damaged or crafted file.
inline constexpr qint64 kLongestMediaMs = qint64(480) * 3600 * 1000;

// The farthest from 0 that a time a reel stores lies, in ms, either way: twice kLongestMediaMs (960
// hours). A piece's source times lie within the longest media a probe accepts; the holds and lead-in
// gaps of its pieces and the clips laid over them add frozen or blank time, allowed up to as much
// again. Every reader of a stored reel (its document, its segment rows, a backup, an edit template)
// holds its times within this bound, so that one such time turned into output frames or samples
// (times fps × 2, times 96,000) stays far inside qint64; sums of many of them go through
// saturatingAdd and saturatingMul.
inline constexpr qint64 kLongestReelTimeMs = 2 * kLongestMediaMs;

// A stored time of a reel held within -kLongestReelTimeMs..kLongestReelTimeMs.
constexpr qint64 boundedReelTime(qint64 ms) {
    return ms > kLongestReelTimeMs ? kLongestReelTimeMs : ms < -kLongestReelTimeMs ? -kLongestReelTimeMs : ms;
}

// ms / 1000 × pixels per second, held within -kLargestCanvasPixel..kLargestCanvasPixel; NaN (a
// zoom of NaN) gives 0. The one conversion of a time to a drawing position, so that no time of a
// document, however large, reaches an overflowing integer conversion in a view.
double pixelOfMs(qint64 ms, double pixelsPerSecond);

// a + b, held at the largest or smallest qint64 instead of overflowing.
qint64 saturatingAdd(qint64 a, qint64 b);
// a × b, held the same way.
qint64 saturatingMul(qint64 a, qint64 b);

// Seconds as whole milliseconds (to the nearest), when the result lies within
// -kLargestExactInteger..kLargestExactInteger.
std::optional<qint64> secondsToMs(double seconds);

}  // namespace cutloom
