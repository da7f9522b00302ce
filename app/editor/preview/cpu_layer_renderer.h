#pragma once
// Draws a layer tree (preview_layer.h) with QPainter on a QImage. It never runs a fragment program:
// a program layer shows its fallback picture (children[1], else children[0]), the picture the
// preview shows wherever programs cannot run. Used by offscreen tests and wherever no GL context is
// at hand. Pure drawing from the tree and the video pictures; any thread that owns its images.
//
// Pass layers (colour matrix, blur, program fallback, blend, opacity, clipped transform, transition)
// draw their child into an offscreen image of the child's box first, so each pass sees its child as
// one picture cut to its box. The offscreen image has the pixel density the box is shown at: the
// device's pixel ratio times the scale of the transforms and placements above it (at most 8192
// pixels a side), as the GL renderer does. Images are premultiplied ARGB32.

#include "app/editor/preview/preview_layer.h"

#include <QImage>
#include <QPainter>

namespace cutloom {

class CpuLayerRenderer {
public:
    // The layer drawn on transparent pixels: an image of ceil(size × dpr) pixels with that device
    // pixel ratio. An empty box gives a null image.
    static QImage renderLayer(const Layer& layer, qreal dpr, const VideoFrames* frames = nullptr);
    // Draws the layer into the painter's box (0, 0, size) in its current coordinates.
    static void drawLayer(QPainter& painter, const Layer& layer, const VideoFrames* frames = nullptr);

    // A colour matrix (4 × 5, offsets in 0..255 units) applied to every pixel on un-premultiplied
    // colour; the result is premultiplied ARGB32.
    static QImage applyColorMatrix(const QImage& image, const ColorMatrix& matrix);
    // A separable Gaussian blur with the edge pixels extended; sigmas in pixels (under 0.5: that
    // axis is left alone).
    static QImage blurImage(const QImage& image, double sigmaX, double sigmaY);
    // The composition mode QPainter uses for an overlay blend mode.
    static QPainter::CompositionMode compositionMode(OverlayBlend blend);
};

}  // namespace cutloom
