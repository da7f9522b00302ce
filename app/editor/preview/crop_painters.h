#pragma once
// Small painters of the framing previews: the darkening outside the one window a reframing crop keeps
// (CropOverlayPainter), the same for several windows at once, such as one per face of a two-person
// layout (CropScrimPainter), and a colour swatch that shows translucency over a checkerboard
// (ColorSwatchPainter). Each is a value holding its inputs; a view repaints when shouldRepaint says
// an input changed. UI thread only.

#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace cutloom {

// The darkening of the framing previews: black at 55 % opacity.
QColor cropScrimColour();

struct CropOverlayPainter {
    QRectF outer;  // the fitted picture inside the preview area
    QRectF crop;   // the window the reel keeps; both in the painter's coordinates

    bool shouldRepaint(const CropOverlayPainter& previous) const;
    // Darkens `outer` outside `crop` (even-odd fill of the two; a crop reaching past the outer
    // rectangle darkens its outside part too).
    void paint(QPainter& painter) const;
    bool operator==(const CropOverlayPainter&) const = default;
};

struct CropScrimPainter {
    QRectF frame;
    QList<QRectF> windows;

    bool shouldRepaint(const CropScrimPainter& previous) const;
    // Darkens the frame outside the union of the windows: overlapping windows are neither darkened
    // twice nor cut into each other; without windows the whole frame is darkened.
    void paint(QPainter& painter) const;
    bool operator==(const CropScrimPainter&) const = default;
};

struct ColorSwatchPainter {
    QColor colour;

    bool shouldRepaint(const ColorSwatchPainter& previous) const;
    // Fills the area (origin at the painter's origin) with the colour, over a checkerboard of 5-px
    // cells (#9A9A9A and #5A5A5A, light at the top left) when the colour is not opaque. The cells are
    // whole squares, so the last column and row may reach past the area: the host clips.
    void paint(QPainter& painter, const QSizeF& size) const;
    bool operator==(const ColorSwatchPainter&) const = default;

    static constexpr int kCell = 5;
};

}  // namespace cutloom
