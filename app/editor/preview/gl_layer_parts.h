#pragma once
// What the files of GlLayerRenderer share (gl_layer_renderer.cpp: the tree walk, passes, textures
// and programs; gl_layer_transition.cpp: transitions; gl_offscreen_renderer.cpp: the offscreen
// renderer of a thread). Private to the renderer; GL thread only.

#include "app/editor/preview/gl_layer_renderer.h"

#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace cutloom {

namespace gl_layer_parts {

// The largest side of an offscreen pass, whatever the transforms above it ask for.
inline constexpr int kMaxPassSide = 8192;

inline bool isLeaf(const PreviewLayer& layer) {
    return layer.op == LayerOp::fill || layer.op == LayerOp::image || layer.op == LayerOp::video;
}

inline bool isEmptyBox(const QSizeF& size) { return !(size.width() > 0.0) || !(size.height() > 0.0); }

// The device pixels per logical pixel of a transform: its larger axis scale.
inline double densityOf(const QTransform& t) {
    const double sx = std::hypot(t.m11(), t.m12());
    const double sy = std::hypot(t.m21(), t.m22());
    const double d = std::max(sx, sy);
    return std::isfinite(d) && d > 0.0 ? d : 1.0;
}

// The device pixels at which a video or image layer's whole picture is drawn: its box over the
// part `source` of the picture, through the scale of `toPixels` in each direction.
inline QSize wholePictureSize(const PreviewLayer& layer, const QTransform& toPixels) {
    const double sx = std::hypot(toPixels.m11(), toPixels.m12());
    const double sy = std::hypot(toPixels.m21(), toPixels.m22());
    const double w = layer.size.width() * sx / std::abs(layer.source.width());
    const double h = layer.size.height() * sy / std::abs(layer.source.height());
    if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0.0) || !(h > 0.0)) return {};
    return QSize(int(std::min(std::ceil(w), double(kMaxPassSide))), int(std::min(std::ceil(h), double(kMaxPassSide))));
}

// Maps the child's box onto `rect`.
inline QTransform boxToRect(const QSizeF& box, const QRectF& rect) {
    return QTransform(rect.width() / box.width(), 0.0, 0.0, rect.height() / box.height(), rect.x(), rect.y());
}

}  // namespace gl_layer_parts

// Where a layer draws: a framebuffer, its size, the map from the layer's logical coordinates to the
// framebuffer's pixels (y down, row 0 at the picture's top), and whether the framebuffer is the
// final, y-up one. `opacity` is below 1 only for a single fill, image or video picture.
struct GlLayerRenderer::Target {
    unsigned fbo = 0;
    unsigned texture = 0;  // the framebuffer's colour texture (0 for the final framebuffer)
    QSize pixels;
    QTransform toPixels;
    bool finalTarget = false;
    double opacity = 1.0;

    double density() const { return gl_layer_parts::densityOf(toPixels); }
    Target mapped(const QTransform& childToParent) const {
        Target t = *this;
        t.toPixels = childToParent * toPixels;
        return t;
    }
};

}  // namespace cutloom
