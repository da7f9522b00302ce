/*
 * Fills the darkened areas of the framing previews and a colour swatch, straight from the values
 * stored in each painter. The repaint tests compare those same values, so besides a new swatch
 * size nothing else calls for a redraw. Both scrims switch antialiasing off between save() and
 * restore(), which leaves the caller's painter as it was.
 */
#include "app/editor/preview/crop_painters.h"

#include <QPainter>
#include <QPainterPath>

namespace cutloom {

namespace {

const QColor kCheckLight{0x9A, 0x9A, 0x9A};
const QColor kCheckDark{0x5A, 0x5A, 0x5A};

}  // namespace

QColor cropScrimColour() {
    QColor colour(Qt::black);
    // 0.55 × 255 is 140.25, which rounds to an alpha of 140.
    colour.setAlpha(qRound(0.55 * 255));
    return colour;
}

bool CropOverlayPainter::shouldRepaint(const CropOverlayPainter& previous) const { return !(*this == previous); }

void CropOverlayPainter::paint(QPainter& painter) const {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(outer);
    path.addRect(crop);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(path, cropScrimColour());
    painter.restore();
}

bool CropScrimPainter::shouldRepaint(const CropScrimPainter& previous) const { return !(*this == previous); }

void CropScrimPainter::paint(QPainter& painter) const {
    QPainterPath kept;
    for (const QRectF& window : windows) {
        QPainterPath rect;
        rect.addRect(window);
        kept = kept.united(rect);
    }
    QPainterPath scrim;
    scrim.addRect(frame);
    scrim = scrim.subtracted(kept);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(scrim, cropScrimColour());
    painter.restore();
}

bool ColorSwatchPainter::shouldRepaint(const ColorSwatchPainter& previous) const { return colour != previous.colour; }

void ColorSwatchPainter::paint(QPainter& painter, const QSizeF& size) const {
    if (colour.alpha() < 255) {
        for (int x = 0; x < size.width(); x += kCell) {
            for (int y = 0; y < size.height(); y += kCell) {
                // Cell (0, 0) has the sum 0 and is light; at x = 5, y = 0 the sum is 1 and the
                // cell is dark.
                const bool even = ((x / kCell) + (y / kCell)) % 2 == 0;
                painter.fillRect(QRectF(x, y, kCell, kCell), even ? kCheckLight : kCheckDark);
            }
        }
    }
    painter.fillRect(QRectF(QPointF(0, 0), size), colour);
}

}  // namespace cutloom
