#pragma once
// The preview's picture as a tree of plain values. Builders (effects, the reframed source frame,
// keying, masks, blends, the grade, transitions) describe what to draw; a renderer draws the tree:
// the GL renderer (gl_layer_renderer.h) with our fragment programs in a QOpenGLWidget, the CPU
// renderer (cpu_layer_renderer.h) with QPainter on a QImage, which shows the fallback picture of
// every program layer. A tree holds no GL object and no widget, so it can be built and compared
// anywhere; it is rebuilt for every frame and shares its images with the previous one (QImage is
// implicitly shared; renderers key their textures by QImage::cacheKey()).
//
// Geometry: every layer fills a box of `size` logical pixels with its origin at the top left.
// `place` puts a child box inside its parent; `transform` maps the child's coordinates into the
// parent's. Pass layers (colour matrix, blur, program, blend, opacity over a group, a clipped
// transform) draw their child into an offscreen box of the child's size at the target's pixel
// density first, so a pass clips its child to its box.

#include "app/model/enums.h"
#include "app/render/grade_math.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace cutloom {

struct PreviewLayer;
using Layer = std::shared_ptr<const PreviewLayer>;

enum class LayerOp {
    empty,        // draws nothing
    fill,         // `colour` over the whole box
    image,        // `image` (the part `source` of it, normalised) stretched to the box
    video,        // the current picture of the source `videoKey` (part `source`) stretched to the box
    stack,        // `children` in order, each in this box
    place,        // children[0] in the box `rect` of this layer's coordinates
    transform,    // children[0] drawn through `transform`; clipped to this box when `clip`
    opacity,      // children[0] at `opacity` (drawn as one picture)
    colorMatrix,  // children[0] through `matrix` (4 × 5, offsets in 0..255 units), on
                  // un-premultiplied colour
    blur,         // children[0] blurred with a Gaussian of `sigmaX`, `sigmaY` logical pixels,
                  // edges extended, clipped to the box
    shader,       // the fragment program `program` over children[0]; children[1] (may be null:
                  // children[0]) is the fallback shown where the program cannot run
    blend,        // children[0] composited onto what lies below it in its stack with `blend`
    paint,        // `painter` draws into the box (vignette, scan lines, grain, bars); `paintKey`
                  // names what it draws, so a renderer may keep the picture while the key is the same
    transition,   // children[0] (outgoing) changing to children[1] (incoming) by `transitionType`
                  // at `progress`, as renderTransition draws it
};

using LayerPainter = std::function<void(QPainter& painter, const QSizeF& size)>;

struct PreviewLayer {
    LayerOp op = LayerOp::empty;
    QSizeF size;
    std::vector<Layer> children;

    QColor colour;                            // fill
    QImage image;                             // image
    QString videoKey;                         // video
    QRectF source = QRectF(0.0, 0.0, 1.0, 1.0);  // image, video
    QRectF rect;                              // place
    QTransform transform;                     // transform
    bool clip = false;                        // transform
    double opacity = 1.0;                     // opacity
    ColorMatrix matrix{};                     // colorMatrix
    double sigmaX = 0.0;                      // blur
    double sigmaY = 0.0;
    QString program;                          // shader: "shaders/tone.frag" …
    std::vector<float> floats;                // shader: float uniforms 2, 3, …
    std::vector<QImage> samplers;             // shader: image samplers 1, 2, …
    OverlayBlend blend = OverlayBlend::normal;  // blend
    LayerPainter painter;                     // paint
    QString paintKey;
    TransitionType transitionType = TransitionType::cut;  // transition
    double progress = 0.0;

    const Layer& child() const { return children.front(); }
};

// The identity colour matrix.
ColorMatrix identityColorMatrix();

Layer emptyLayer(const QSizeF& size);
Layer fillLayer(const QSizeF& size, const QColor& colour);
Layer imageLayer(const QSizeF& size, const QImage& image, const QRectF& source = QRectF(0.0, 0.0, 1.0, 1.0));
Layer videoLayer(const QSizeF& size, const QString& videoKey, const QRectF& source = QRectF(0.0, 0.0, 1.0, 1.0));
// Empty children are left out; a stack of one child of the same size is that child.
Layer stackLayer(const QSizeF& size, std::vector<Layer> children);
Layer placeLayer(const QSizeF& size, const QRectF& rect, Layer child);
// The child's size is kept.
Layer transformLayer(const QTransform& transform, Layer child, bool clip = false);
// Scaled by (sx, sy) about the box's centre.
Layer scaleAboutCentre(double sx, double sy, Layer child, bool clip);
// Opacity 1 gives the child itself.
Layer opacityLayer(double opacity, Layer child);
Layer colorMatrixLayer(const ColorMatrix& matrix, Layer child);
// Sigmas below 0.05 on both axes give the child itself.
Layer blurLayer(double sigmaX, double sigmaY, Layer child);
Layer shaderLayer(const QString& program, std::vector<float> floats, std::vector<QImage> samplers, Layer child,
                  Layer fallback = {});
// normal gives the child itself.
Layer blendLayer(OverlayBlend blend, Layer child);
Layer paintLayer(const QSizeF& size, LayerPainter painter, const QString& paintKey);
Layer transitionLayer(TransitionType type, double progress, Layer outgoing, Layer incoming);

// Where video layers get their pictures. Keys: "main" for the main player, the overlay pool's
// layer ids ("<clip id>", "mask:<clip id>", "transition:<segment id>") for the others.
class VideoFrames {
public:
    virtual ~VideoFrames() = default;
    // The current picture of a key for the CPU renderer (and the GL renderer where frameTexture
    // gives none); a null image draws nothing.
    virtual QImage frameImage(const QString& key) const = 0;
    // GL renderer only, with its context current: a 2-D texture holding the key's current picture,
    // upright (row 0 at the top), and its size in pixels; 0 for none.
    virtual unsigned frameTexture(const QString& key, QSize* pixels) {
        (void)key;
        (void)pixels;
        return 0;
    }
    // As frameTexture, for a picture the renderer draws whole at `drawn` device pixels: the
    // texture may then be smaller than the picture, though never smaller than `drawn`.
    virtual unsigned frameTextureFor(const QString& key, QSize drawn, QSize* pixels) {
        (void)drawn;
        return frameTexture(key, pixels);
    }
};

}  // namespace cutloom
