#pragma once
// The two painters of the colour-grading panel: the square tone-curve graph (ToneCurvePainter) and
// the round colour pad of a grade wheel (XyPadPainter). Each is a value holding its inputs; a view
// repaints when shouldRepaint says an input changed. The curve is drawn with evaluateToneCurve, the
// very function the grade applies, so the drawn curve is the rendered one. UI thread only.

#include "app/model/color_grade.h"

#include <QColor>
#include <QSizeF>
#include <vector>

class QPainter;

namespace cutloom {

struct ToneCurvePainter {
    // The curve's points as the editor shows them (ends included), ascending x, each in 0..1.
    std::vector<CurvePoint> points;
    QColor colour;

    bool shouldRepaint(const ToneCurvePainter& previous) const;
    // A translucent black square of `side` with a hairline frame, quarter grid and diagonal, the
    // curve sampled at 65 points (2 px, the channel colour) and a dot of radius 4 on every point.
    // Nothing but the square when the list is empty.
    void paint(QPainter& painter, double side) const;
    bool operator==(const ToneCurvePainter&) const = default;

    static constexpr int kSamples = 64; // intervals; 65 points
    static constexpr double kDotRadius = 4;
};

struct XyPadPainter {
    // The handle in the unit disc: x to the right, y upward, both -1..1.
    double x = 0, y = 0;

    bool shouldRepaint(const XyPadPainter& previous) const;
    // A disc as wide as the area, centred in it: a hue sweep that starts with blue at the right and
    // turns clockwise (green-cyan at the top, magenta-red at the bottom, yellow at the left), greyed
    // toward the neutral centre, and a white handle of radius 6 with a black hairline ring.
    void paint(QPainter& painter, const QSizeF& size) const;
    bool operator==(const XyPadPainter&) const = default;

    static constexpr double kHandleRadius = 6;
};

} // namespace cutloom
