#pragma once
// Paints a two-channel audio level meter: per channel a bar with the peak (dimmed) and the rms (full
// colour) on a −60..0 dB scale, a 2-px line at the held peak (red once it reaches full scale), and
// on request a dB scale at the left. A value holding its inputs; a view repaints when shouldRepaint
// says an input changed. UI thread only.

#include "app/editor/preview/stereo_level.h"

#include <QColor>
#include <QSizeF>

class QPainter;

namespace cutloom {

// The dark theme's colour roles the meter uses.
struct LevelMeterColours {
    QColor surfaceHighest{0x36, 0x34, 0x3B};  // the empty bar
    QColor outline{0x93, 0x8F, 0x99};         // the scale's ticks and numbers
};

struct LevelMeterPainter {
    static constexpr double kScaleWidth = 18;
    static constexpr double kChannelGap = 2;
    static constexpr double kMinimumBarWidth = 3;
    static constexpr double kHoldLineHeight = 2;

    StereoLevel level;
    double heldLeft = 0;   // 0 or less: no hold line
    double heldRight = 0;
    bool showScale = false;
    LevelMeterColours colours;

    // Whether the level or a held peak differs (the scale flag and the colours are not compared).
    bool shouldRepaint(const LevelMeterPainter& previous) const;
    // The fraction of the bar's height a linear level fills: 20·log10(level) dB, floored at −60
    // (0 or less counts as −60), mapped to 0..1.
    static double fractionOf(double level);
    // The left edge and the width of the left (0) or right (1) bar in an area `width` wide.
    static double barLeft(int channel, double width, bool showScale);
    static double barWidth(double width, bool showScale);
    void paint(QPainter& painter, const QSizeF& size) const;
};

}  // namespace cutloom
