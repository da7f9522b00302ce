/*
 * Paints a tree of preview layers with QPainter on the CPU. draw recurses through the tree: simple
 * operations paint straight into the current painter, while those that need a child's finished
 * pixels, such as opacity, blur or blend, first render it offscreen and then draw that picture
 * into the box. Each offscreen pass takes its density from the painter it will be shown by, so
 * nested passes follow the scaling above them. Both entry points, renderLayer and drawLayer, end
 * in draw, and the frame source is handed down unchanged.
 */
#include "app/editor/preview/cpu_layer_renderer.h"

#include "app/editor/preview/transition_view.h"

#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

// Sizes round up so that a partly covered last pixel is kept: 100.5 becomes 101. The small
// subtraction stops rounding noise, such as 300.0000000001, from adding an empty column. A box
// without area gives a null image, which the callers test for.
QImage transparentImage(const QSizeF& size, qreal dpr) {
    const QSize pixels(static_cast<int>(std::ceil(size.width() * dpr - 1e-6)),
                       static_cast<int>(std::ceil(size.height() * dpr - 1e-6)));
    if (pixels.width() <= 0 || pixels.height() <= 0) return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

// Rows become columns: the vertical blur is the horizontal one of the transposed picture.
QImage transposed(const QImage& image) {
    // The loop below reads each pixel as one 32-bit QRgb, so the picture must be in a 32-bit
    // format first.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage result(source.height(), source.width(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(source.devicePixelRatio());
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < source.width(); ++x) reinterpret_cast<QRgb*>(result.scanLine(x))[y] = in[x];
    }
    return result;
}

// The source rectangle is given in fractions of the image: (0.25, 0, 0.5, 1) on an 800 x 600
// picture selects the 400 x 600 pixels starting at x = 200.
QRectF sourcePixels(const QImage& image, const QRectF& source) {
    return QRectF(source.x() * image.width(), source.y() * image.height(), source.width() * image.width(),
                  source.height() * image.height());
}

// The largest side of an offscreen pass, whatever the transforms above it ask for.
constexpr double kMaxPassSide = 8192.0;

// The pixels per logical pixel a picture drawn by this painter is shown at: the device's ratio
// times the scale of the painter's transforms.
qreal densityOf(const QPainter& painter) {
    const qreal device = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QTransform t = painter.worldTransform();
    // The lengths of the transformed unit vectors give the scale without being affected by
    // rotation, and the larger axis wins so that neither loses detail. A scale of 2 by 3 on a
    // device of ratio 2 gives 6.
    const qreal scale = std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
    return device * (scale > 0.0 ? scale : 1.0);
}

// The density of an offscreen pass of a box: as shown, but never beyond the largest pass.
qreal passDensity(const QPainter& painter, const QSizeF& size) {
    const qreal density = densityOf(painter);
    const qreal side = std::max(size.width(), size.height()) * density;
    // A side of 5000 at density 2 would need 10000 pixels; the density then drops to 8192 / 5000 =
    // 1.6384. The pass gets coarser but still covers the whole box.
    return side > kMaxPassSide ? kMaxPassSide / std::max(size.width(), size.height()) : density;
}

void draw(QPainter& painter, const Layer& layer, const VideoFrames* frames);

QImage offscreen(const Layer& layer, qreal density, const VideoFrames* frames) {
    if (!layer) return {};
    QImage image = transparentImage(layer->size, density);
    if (image.isNull()) return image;
    // This painter starts without a transform, and the image's pixel ratio carries the density.
    // Children thus keep drawing in logical units, and passes nested inside read the right density
    // from it.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter, layer, frames);
    return image;
}

// A child drawn on its own at the density the painter shows it at.
QImage pass(const QPainter& painter, const Layer& child, const VideoFrames* frames) {
    if (!child) return {};
    return offscreen(child, passDensity(painter, child->size), frames);
}

void drawPicture(QPainter& painter, const QSizeF& size, const QImage& image, const QRectF& source) {
    if (image.isNull() || size.isEmpty()) return;
    painter.drawImage(QRectF(QPointF(0, 0), size), image, sourcePixels(image, source));
}

// An offscreen picture of a box drawn back into that box.
void drawBox(QPainter& painter, const QSizeF& size, const QImage& image) {
    if (image.isNull()) return;
    painter.drawImage(QRectF(QPointF(0, 0), size), image);
}

void draw(QPainter& painter, const Layer& layer, const VideoFrames* frames) {
    if (!layer || layer->size.isEmpty()) return;
    const PreviewLayer& l = *layer;
    const QRectF box(QPointF(0, 0), l.size);
    switch (l.op) {
    case LayerOp::empty: return;
    case LayerOp::fill: painter.fillRect(box, l.colour); return;
    case LayerOp::image: drawPicture(painter, l.size, l.image, l.source); return;
    case LayerOp::video:
        // The frame is looked up by key at drawing time. Without a frame source the video layer
        // leaves its box untouched.
        if (frames) drawPicture(painter, l.size, frames->frameImage(l.videoKey), l.source);
        return;
    case LayerOp::stack:
        for (const Layer& child : l.children) draw(painter, child, frames);
        return;
    case LayerOp::place: {
        const Layer& child = l.child();
        // An empty child would make the scale below divide by zero.
        if (!child || child->size.isEmpty() || l.rect.isEmpty()) return;
        painter.save();
        painter.translate(l.rect.topLeft());
        // The child is stretched to fill the rectangle, each axis on its own: a 200 x 100 child in
        // a 100 x 100 rectangle is scaled by 0.5 across and 1 down.
        painter.scale(l.rect.width() / child->size.width(), l.rect.height() / child->size.height());
        draw(painter, child, frames);
        painter.restore();
        return;
    }
    case LayerOp::transform: {
        if (!l.clip) {
            painter.save();
            // The true argument combines the layer's transform with the painter's; replacing it
            // would lose the placement set by the layers above.
            painter.setTransform(l.transform, true);
            draw(painter, l.child(), frames);
            painter.restore();
            return;
        }
        // Clipped: the transformed child is drawn into a picture of this box, which cuts it.
        QImage image = transparentImage(l.size, passDensity(painter, l.size));
        if (image.isNull()) return;
        {
            // The block ends this painter before the image is drawn below, since a picture should
            // not be read while a painter is still active on it.
            QPainter inner(&image);
            inner.setRenderHint(QPainter::SmoothPixmapTransform);
            inner.setRenderHint(QPainter::Antialiasing);
            inner.setTransform(l.transform);
            draw(inner, l.child(), frames);
        }
        drawBox(painter, l.size, image);
        return;
    }
    case LayerOp::opacity: {
        // The child is flattened before it is faded. Fading its parts one by one would let
        // overlapping parts show through each other.
        const QImage image = pass(painter, l.child(), frames);
        painter.save();
        painter.setOpacity(painter.opacity() * std::clamp(l.opacity, 0.0, 1.0));
        drawBox(painter, l.child()->size, image);
        painter.restore();
        return;
    }
    case LayerOp::colorMatrix:
        drawBox(painter, l.child()->size,
                CpuLayerRenderer::applyColorMatrix(pass(painter, l.child(), frames), l.matrix));
        return;
    case LayerOp::blur: {
        const QImage image = pass(painter, l.child(), frames);
        const qreal density = image.devicePixelRatio();
        // The sigmas are in logical units but the blur counts pixels: a sigma of 4 at density 2
        // becomes 8, so the blur looks equally wide at any density.
        drawBox(painter, l.child()->size, CpuLayerRenderer::blurImage(image, l.sigmaX * density, l.sigmaY * density));
        return;
    }
    case LayerOp::shader: {
        // No shader runs here. The second child, when there is one, stands in for the result;
        // otherwise the first child is drawn without the effect.
        const Layer& fallback = l.children.size() > 1 && l.children[1] ? l.children[1] : l.children[0];
        if (fallback) drawBox(painter, fallback->size, pass(painter, fallback, frames));
        return;
    }
    case LayerOp::blend: {
        const QImage image = pass(painter, l.child(), frames);
        painter.save();
        // The mode applies to the flattened child as a whole, so the child's own layers mix
        // normally among themselves and only the result blends with what is already painted.
        painter.setCompositionMode(CpuLayerRenderer::compositionMode(l.blend));
        drawBox(painter, l.child()->size, image);
        painter.restore();
        return;
    }
    case LayerOp::paint:
        if (!l.painter) return;
        painter.save();
        // Intersecting keeps a clip set further up in force, while the layer's painter function is
        // held inside its own box.
        painter.setClipRect(box, Qt::IntersectClip);
        l.painter(painter, l.size);
        painter.restore();
        return;
    case LayerOp::transition: {
        const QImage outgoing = pass(painter, l.children[0], frames);
        const QImage incoming = pass(painter, l.children[1], frames);
        // renderTransition takes the density of the device it draws on: a picture of this box at
        // the density it is shown at keeps its blur in step with the other passes.
        QImage image = transparentImage(l.size, passDensity(painter, l.size));
        if (image.isNull()) return;
        {
            QPainter inner(&image);
            renderTransition(inner, box, l.transitionType, l.progress, outgoing, incoming);
        }
        drawBox(painter, l.size, image);
        return;
    }
    }
}

}  // namespace

QImage CpuLayerRenderer::renderLayer(const Layer& layer, qreal dpr, const VideoFrames* frames) {
    return offscreen(layer, dpr > 0 ? dpr : 1.0, frames);
}

void CpuLayerRenderer::drawLayer(QPainter& painter, const Layer& layer, const VideoFrames* frames) {
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    draw(painter, layer, frames);
    painter.restore();
}

QImage CpuLayerRenderer::applyColorMatrix(const QImage& image, const ColorMatrix& m) {
    if (image.isNull()) return image;
    // The matrix needs straight colours, and this format stores them without the alpha multiplied
    // in. On premultiplied values half-transparent pixels would be treated as darker than they
    // are.
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    result.setDevicePixelRatio(image.devicePixelRatio());
    const auto byte = [](double c) { return std::clamp(static_cast<int>(std::lround(c)), 0, 255); };
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const double c[4] = {double(qRed(line[x])), double(qGreen(line[x])), double(qBlue(line[x])),
                                 double(qAlpha(line[x]))};
            int out[4];
            for (int row = 0; row < 4; ++row) {
                const double* r = &m[static_cast<std::size_t>(row * 5)];
                // Each output channel has five entries in a row: four factors and an offset on the
                // 0 to 255 scale. A red row of 1.5, 0, 0, 0, -20 turns red 200 into 280, which is
                // clamped to 255.
                out[row] = byte(r[0] * c[0] + r[1] * c[1] + r[2] * c[2] + r[3] * c[3] + r[4]);
            }
            line[x] = qRgba(out[0], out[1], out[2], out[3]);
        }
    }
    return result.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage CpuLayerRenderer::blurImage(const QImage& image, double sigmaX, double sigmaY) {
    if (image.isNull()) return image;
    QImage result = blurHorizontally(image, sigmaX);
    // The second transpose turns the picture upright again. Below a vertical sigma of 0.5 both
    // transposes and the second blur are skipped.
    if (sigmaY >= 0.5) result = transposed(blurHorizontally(transposed(result), sigmaY));
    return result.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QPainter::CompositionMode CpuLayerRenderer::compositionMode(OverlayBlend blend) {
    switch (blend) {
    case OverlayBlend::normal: return QPainter::CompositionMode_SourceOver;
    case OverlayBlend::screen: return QPainter::CompositionMode_Screen;
    case OverlayBlend::multiply: return QPainter::CompositionMode_Multiply;
    case OverlayBlend::overlay: return QPainter::CompositionMode_Overlay;
    case OverlayBlend::darken: return QPainter::CompositionMode_Darken;
    case OverlayBlend::lighten: return QPainter::CompositionMode_Lighten;
    case OverlayBlend::add: return QPainter::CompositionMode_Plus;
    case OverlayBlend::softLight: return QPainter::CompositionMode_SoftLight;
    case OverlayBlend::hardLight: return QPainter::CompositionMode_HardLight;
    case OverlayBlend::difference: return QPainter::CompositionMode_Difference;
    case OverlayBlend::colorDodge: return QPainter::CompositionMode_ColorDodge;
    case OverlayBlend::colorBurn: return QPainter::CompositionMode_ColorBurn;
    }
    // Reached only by a value outside the enumerators, which is drawn like normal.
    return QPainter::CompositionMode_SourceOver;
}

}  // namespace cutloom
