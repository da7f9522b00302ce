/*
 * Builds the layer tree from the leaves up: a node is filled in while it is still mutable, then
 * handed out as a pointer to const, so trees can share subtrees. The builders also prune as they
 * go: empty children fall out of stacks, and several passes that would change nothing return their
 * child unwrapped, which spares the renderer an offscreen pass. A result may therefore be the very
 * layer that was passed in, and some builders hand a null child back as null.
 */
#include "app/editor/preview/preview_layer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace cutloom {

namespace {

std::shared_ptr<PreviewLayer> make(LayerOp op, const QSizeF& size) {
    auto layer = std::make_shared<PreviewLayer>();
    layer->op = op;
    layer->size = size;
    return layer;
}

std::shared_ptr<PreviewLayer> wrap(LayerOp op, Layer child) {
    // The size is read before the child is moved into the list; a null child gives the default,
    // invalid size.
    auto layer = make(op, child ? child->size : QSizeF());
    layer->children.push_back(std::move(child));
    return layer;
}

bool isEmpty(const Layer& layer) { return !layer || layer->op == LayerOp::empty; }

}  // namespace

ColorMatrix identityColorMatrix() {
    ColorMatrix matrix{};
    // The matrix is stored in rows of five, so the diagonal sits at 0, 6, 12 and 18, and the last
    // entry of a row is its offset, left at 0.
    matrix[0] = matrix[6] = matrix[12] = matrix[18] = 1.0;
    return matrix;
}

Layer emptyLayer(const QSizeF& size) { return make(LayerOp::empty, size); }

Layer fillLayer(const QSizeF& size, const QColor& colour) {
    auto layer = make(LayerOp::fill, size);
    layer->colour = colour;
    return layer;
}

Layer imageLayer(const QSizeF& size, const QImage& image, const QRectF& source) {
    if (image.isNull()) return emptyLayer(size);
    auto layer = make(LayerOp::image, size);
    layer->image = image;
    layer->source = source;
    return layer;
}

Layer videoLayer(const QSizeF& size, const QString& videoKey, const QRectF& source) {
    auto layer = make(LayerOp::video, size);
    layer->videoKey = videoKey;
    layer->source = source;
    return layer;
}

Layer stackLayer(const QSizeF& size, std::vector<Layer> children) {
    // A lone child of another size keeps its stack as well, since returning it bare would change
    // the box the parent sees.
    std::vector<Layer> kept;
    for (auto& child : children)
        if (!isEmpty(child)) kept.push_back(std::move(child));
    // A blend needs the stack below it, so a lone blended child keeps its stack.
    if (kept.size() == 1 && kept.front()->size == size && kept.front()->op != LayerOp::blend) return kept.front();
    if (kept.empty()) return emptyLayer(size);
    auto layer = make(LayerOp::stack, size);
    layer->children = std::move(kept);
    return layer;
}

Layer placeLayer(const QSizeF& size, const QRectF& rect, Layer child) {
    if (isEmpty(child)) return emptyLayer(size);
    auto layer = make(LayerOp::place, size);
    layer->rect = rect;
    layer->children.push_back(std::move(child));
    return layer;
}

Layer transformLayer(const QTransform& transform, Layer child, bool clip) {
    if (isEmpty(child)) return child ? child : emptyLayer({});
    // With `clip` set even an identity transform keeps its node, because the clipping still has to
    // happen.
    if (transform.isIdentity() && !clip) return child;
    auto layer = wrap(LayerOp::transform, std::move(child));
    layer->transform = transform;
    layer->clip = clip;
    return layer;
}

Layer scaleAboutCentre(double sx, double sy, Layer child, bool clip) {
    if (!child) return emptyLayer({});
    const QPointF centre(child->size.width() / 2.0, child->size.height() / 2.0);
    QTransform transform;
    // QTransform applies the last call first: the centre moves to the origin, the scale acts, the
    // centre moves back. In a box 200 wide with sx = 2, x = 0 lands at (0 - 100) * 2 + 100 = -100
    // and x = 200 at 300.
    transform.translate(centre.x(), centre.y());
    transform.scale(sx, sy);
    transform.translate(-centre.x(), -centre.y());
    return transformLayer(transform, std::move(child), clip);
}

Layer opacityLayer(double opacity, Layer child) {
    // Values above 1 count as 1. Values below 0 are held at 0, and the node is still built.
    if (isEmpty(child) || opacity >= 1.0) return child;
    auto layer = wrap(LayerOp::opacity, std::move(child));
    layer->opacity = std::max(0.0, opacity);
    return layer;
}

Layer colorMatrixLayer(const ColorMatrix& matrix, Layer child) {
    // The comparison is exact: a matrix that differs from the identity by a rounding error still
    // gets its pass.
    if (isEmpty(child) || matrix == identityColorMatrix()) return child;
    auto layer = wrap(LayerOp::colorMatrix, std::move(child));
    layer->matrix = matrix;
    return layer;
}

Layer blurLayer(double sigmaX, double sigmaY, Layer child) {
    // Both axes must be under the limit to skip the pass; sigmas of 0 and 4 still blur one way.
    if (isEmpty(child) || (sigmaX < 0.05 && sigmaY < 0.05)) return child;
    auto layer = wrap(LayerOp::blur, std::move(child));
    layer->sigmaX = std::max(0.0, sigmaX);
    layer->sigmaY = std::max(0.0, sigmaY);
    return layer;
}

Layer shaderLayer(const QString& program, std::vector<float> floats, std::vector<QImage> samplers, Layer child,
                  Layer fallback) {
    if (isEmpty(child)) return child;
    auto layer = wrap(LayerOp::shader, std::move(child));
    layer->program = program;
    layer->floats = std::move(floats);
    layer->samplers = std::move(samplers);
    // Pushed even when null, so a shader node has two children and whoever reads children[1] must
    // check it first.
    layer->children.push_back(std::move(fallback));
    return layer;
}

Layer blendLayer(OverlayBlend blend, Layer child) {
    if (isEmpty(child) || blend == OverlayBlend::normal) return child;
    auto layer = wrap(LayerOp::blend, std::move(child));
    layer->blend = blend;
    return layer;
}

Layer paintLayer(const QSizeF& size, LayerPainter painter, const QString& paintKey) {
    auto layer = make(LayerOp::paint, size);
    layer->painter = std::move(painter);
    layer->paintKey = paintKey;
    return layer;
}

Layer transitionLayer(TransitionType type, double progress, Layer outgoing, Layer incoming) {
    // The outgoing side decides the box, the incoming one only when there is no outgoing layer. A
    // missing side becomes an empty layer of that size, so neither child is null.
    const QSizeF size = outgoing ? outgoing->size : (incoming ? incoming->size : QSizeF());
    auto layer = make(LayerOp::transition, size);
    layer->transitionType = type;
    layer->progress = progress;
    layer->children = {outgoing ? outgoing : emptyLayer(size), incoming ? incoming : emptyLayer(size)};
    return layer;
}

}  // namespace cutloom
