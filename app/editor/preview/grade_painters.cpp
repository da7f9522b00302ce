/*
 * Draws the tone-curve graph and the colour pad with QPainter, back to front, from the top left
 * corner of the painter's coordinates. The values drawn have y upward while the painter's y grows
 * downward, so both paint methods flip it. Each one saves and restores the painter, so the
 * caller's pen, brush and hints survive. The repaint checks compare whole values, so a field added
 * to either struct counts without further work.
 */
#include "app/editor/preview/grade_painters.h"

#include "app/render/tone_curve.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace cutloom {

namespace {

const QColor kPadCentre(0x42, 0x42, 0x42);
// Alpha 0 lets the grey fade out completely, leaving the hues at full strength on the rim.
const QColor kPadRim(0x9E, 0x9E, 0x9E, 0);

QColor curveBackground() {
    return QColor(0, 0, 0, 138);
}
QColor curveLines() {
    return QColor(255, 255, 255, 61);
}

} // namespace

// --- ToneCurvePainter ---------------------------------------------------------------------------

bool ToneCurvePainter::shouldRepaint(const ToneCurvePainter& previous) const {
    return !(*this == previous);
}

void ToneCurvePainter::paint(QPainter& painter, double side) const {
    const double s = side;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    painter.fillRect(QRectF(0, 0, s, s), curveBackground());
    QPen grid(curveLines());
    grid.setWidthF(0); // hairline
    painter.setPen(grid);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(0, 0, s, s));
    for (const double f : {0.25, 0.5, 0.75}) {
        painter.drawLine(QPointF(f * s, 0), QPointF(f * s, s));
        painter.drawLine(QPointF(0, f * s), QPointF(s, f * s));
    }
    // The diagonal is where output equals input, the reference for reading the curve.
    painter.drawLine(QPointF(0, s), QPointF(s, 0));

    if (!points.empty()) {
        QPainterPath curve;
        for (int j = 0; j <= kSamples; ++j) {
            const double x = double(j) / kSamples;
            // With side 200, a curve value of 0.75 at x = 0.25 lands at (50, 50).
            const QPointF at(x * s, (1 - evaluateToneCurve(points, x)) * s);
            if (j == 0) {
                curve.moveTo(at);
            } else {
                curve.lineTo(at);
            }
        }
        QPen line(colour, 2);
        line.setJoinStyle(Qt::RoundJoin);
        painter.strokePath(curve, line);

        // The grid's hairline pen is still set here, since strokePath uses its own, and it would
        // outline the dots.
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        for (const CurvePoint& point : points) {
            painter.drawEllipse(QPointF(point.x * s, (1 - point.y) * s), kDotRadius, kDotRadius);
        }
    }
    painter.restore();
}

// --- XyPadPainter -------------------------------------------------------------------------------

bool XyPadPainter::shouldRepaint(const XyPadPainter& previous) const {
    return !(*this == previous);
}

void XyPadPainter::paint(QPainter& painter, const QSizeF& size) const {
    const QPointF c(size.width() / 2, size.height() / 2);
    // The radius follows the width alone; the height only moves the centre.
    const double r = size.width() / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    // Qt's conical gradient turns counter-clockwise on screen from its start angle, the pad's hues
    // turn clockwise: the stop at t sits 360·(1 − t) degrees clockwise from the right, so it takes
    // the hue 240 + 360·(1 − t). Thirteen stops, 30 degrees apart, the last one closing the circle.
    QConicalGradient sweep(c, 0);
    for (int k = 0; k <= 12; ++k) {
        const double t = k / 12.0;
        // In C++ the remainder of a negative number is negative, hence the second step: k = 9
        // gives -30, which becomes 330. Both k = 0 and k = 12 give 240, so the circle closes
        // without a seam.
        const int hue = ((240 - 30 * k) % 360 + 360) % 360;
        sweep.setColorAt(t, QColor::fromHslF(float(hue / 360.0), 0.6f, 0.5f));
    }
    painter.setBrush(sweep);
    painter.drawEllipse(c, r, r);

    QRadialGradient grey(c, r);
    grey.setColorAt(0, kPadCentre);
    grey.setColorAt(1, kPadRim);
    painter.setBrush(grey);
    painter.drawEllipse(c, r, r);

    // On a pad of 100 by 100, x = y = 0.5 puts the handle at (75, 25).
    const QPointF handle(c.x() + x * r, c.y() - y * r);
    painter.setBrush(Qt::white);
    painter.drawEllipse(handle, kHandleRadius, kHandleRadius);
    QPen ring(Qt::black);
    ring.setWidthF(0);
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(handle, kHandleRadius, kHandleRadius);
    painter.restore();
}

} // namespace cutloom
