// GlLayerRenderer: the transitions, drawn as the CPU renderer's renderTransition draws them.
#include "app/editor/preview/gl_layer_renderer.h"

#include "app/editor/preview/gl_layer_parts.h"
#include "app/editor/preview/transition_view.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>

#include <algorithm>
#include <array>
#include <cmath>

namespace cutloom {

using namespace gl_layer_parts;

// Children 0 and 1 are the outgoing and incoming pictures; either may be missing or null, and
// drawAt then skips it. The transition's shape picks one branch, and each branch returns. Where
// the composed or clipped picture must be treated as a whole, it is drawn into a pass first and
// the pass then goes into the box.
void GlLayerRenderer::drawTransition(const PreviewLayer& layer, const Target& target) {
    const PreviewLayer* outgoing = layer.children.size() > 0 && layer.children[0] ? layer.children[0].get() : nullptr;
    const PreviewLayer* incoming = layer.children.size() > 1 && layer.children[1] ? layer.children[1].get() : nullptr;
    const QSizeF size = layer.size;
    const QRectF box(QPointF(), size);
    const double p = transitionProgress(layer.progress);
    const TransitionType type = layer.transitionType;
    const double a = transitionAspect(size.width(), size.height());
    const double density = target.density();
    // Passes get the box's size in device pixels, rounded up: 300.5 units at density 2 give 601.
    // The lower bound prevents a zero-sized framebuffer. The upper one costs only sharpness,
    // because passes are addressed in box units and stretched back over the box.
    const QSize pixels(std::clamp(int(std::ceil(size.width() * density)), 1, kMaxPassSide),
                       std::clamp(int(std::ceil(size.height() * density)), 1, kMaxPassSide));

    // A picture stretched to `rect` at `opacity`, as one picture.
    const auto drawAt = [&](const PreviewLayer* picture, const QRectF& rect, const Target& into, double opacity) {
        if (picture == nullptr || isEmptyBox(picture->size) || opacity <= 0.0 || rect.isEmpty()) return;
        const Target t = into.mapped(boxToRect(picture->size, rect));
        if (opacity >= 1.0) {
            draw(*picture, t);
        } else if (isLeaf(*picture)) {
            // A leaf can carry the opacity itself, multiplied into what the target already has:
            // 0.5 inside a target at 0.5 gives 0.25.
            Target faded = t;
            faded.opacity *= opacity;
            draw(*picture, faded);
        } else {
            // A tree is flattened first and faded once. Fading its layers one by one would let the
            // lower ones show through where they overlap.
            Pass* pass = renderToPass(*picture, picture->size, t.density());
            drawTexture(pass->fbo->texture(), QRectF(0, 0, 1, 1), QRectF(QPointF(), picture->size), t, opacity);
            releasePass(pass);
        }
    };
    // For a box of 200 by 100, factors 1 and 0.25 give a rectangle 200 by 25 at (0, 37.5).
    const auto scaledAboutCentre = [&](double sx, double sy) {
        const double w = size.width() * sx;
        const double h = size.height() * sy;
        return QRectF((size.width() - w) / 2.0, (size.height() - h) / 2.0, w, h);
    };

    const TransitionShape shape = transitionShapeOf(type);
    switch (shape) {
    case TransitionShape::mix: {
        const double alpha = transitionRevealAt(type, p, 0.5, 0.5, a);
        const double sigma = transitionBlurSigma(type, p);
        if (sigma == 0.0) {
            drawAt(outgoing, box, target, 1.0);
            drawAt(incoming, box, target, alpha);
            return;
        }
        // Both pictures share one pass so that the blur sees their mix. The target's opacity stays
        // out of it and is applied once, with the final quad.
        Pass* mixed = acquirePass(pixels);
        drawAt(outgoing, box, passTarget(mixed, size), 1.0);
        drawAt(incoming, box, passTarget(mixed, size), alpha);
        // The mix is blurred along its rows only, as blurHorizontally does.
        QOpenGLShaderProgram& program = *blur_;
        program.bind();
        prepareQuad(program, box, QRectF(0, 0, 1, 1), target);
        // Sigma comes in box units and is converted to pass pixels. The kernel reaches three
        // sigmas, but at most 64 taps are asked for, so wide blurs spread them out: 100 px gives
        // radius 300, spacing 4.6875, 64 taps and a sigma of about 21.3 taps. Up to radius 64 the
        // spacing stays at one pixel.
        const double sigmaPx = sigma * pixels.width() / size.width();
        const double radius = std::ceil(3.0 * sigmaPx);
        const double spacing = std::max(1.0, radius / 64.0);
        program.setUniformValue("u_step", float(spacing / pixels.width()), 0.f);
        program.setUniformValue("u_sigma", float(sigmaPx / spacing));
        program.setUniformValue("u_taps", float(std::min(64.0, std::ceil(radius / spacing))));
        program.setUniformValue("u_opacity", float(target.opacity));
        program.setUniformValue("sampler0", 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, mixed->fbo->texture());
        drawQuad(program);
        releasePass(mixed);
        return;
    }
    case TransitionShape::throughColor:
        // The colour lies beneath both pictures. The outgoing one fades over the first half, with
        // opacity 0.5 at p = 0.25, and is skipped from p = 0.5 on.
        drawColour(type == TransitionType::fadeWhite ? QColor(Qt::white) : QColor(Qt::black), box, target);
        drawAt(outgoing, box, target, p < 0.5 ? 1.0 - 2.0 * p : 0.0);
        drawAt(incoming, box, target, transitionRevealAt(type, p, 0.5, 0.5, a));
        return;
    case TransitionShape::horizontal:
    case TransitionShape::vertical:
    case TransitionShape::circle:
    case TransitionShape::sweep: {
        if (p >= 1.0) {
            drawAt(incoming, box, target, 1.0);
            return;
        }
        drawAt(outgoing, box, target, 1.0);
        if (incoming == nullptr) return;
        int stops = TransitionView::kMaskStops;
        std::function<double(double)> sample;
        float shapeNumber = 0.f;
        // The number is passed as u_shape and has to agree with the sampler chosen here. Only
        // sweep reaches the default label, since the outer cases admit just these four shapes.
        switch (shape) {
        case TransitionShape::horizontal: sample = TransitionView::horizontalSample(type, p, a); break;
        case TransitionShape::vertical:
            sample = TransitionView::verticalSample(type, p, a);
            shapeNumber = 1.f;
            break;
        case TransitionShape::circle:
            sample = TransitionView::circleSample(type, p, a);
            shapeNumber = 2.f;
            break;
        default:
            sample = TransitionView::sweepSample(type, p, a);
            stops = TransitionView::kSweepStops;
            shapeNumber = 3.f;
            break;
        }
        const unsigned mask = maskTexture(TransitionView::maskColours(sample, stops));
        Pass* revealed = acquirePass(pixels);
        drawAt(incoming, box, passTarget(revealed, size), 1.0);
        // The program and textures are bound after the incoming picture is drawn, because that
        // picture may itself be a transition that binds its own.
        QOpenGLShaderProgram& program = *transitionMask_;
        program.bind();
        prepareQuad(program, box, QRectF(0, 0, 1, 1), target);
        program.setUniformValue("u_shape", shapeNumber);
        program.setUniformValue("u_box", float(size.width()), float(size.height()));
        program.setUniformValue("u_stops", float(stops));
        program.setUniformValue("u_opacity", float(target.opacity));
        program.setUniformValue("sampler0", 0);
        program.setUniformValue("sampler1", 1);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, mask);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, revealed->fbo->texture());
        drawQuad(program);
        releasePass(revealed);
        return;
    }
    case TransitionShape::slide: {
        // Both pictures move out of the box, which clips them: they are drawn into a pass of it.
        const SlideLayout layout = TransitionView::slideLayer(box, type, p);
        Pass* pass = acquirePass(pixels);
        drawAt(outgoing, layout.outgoing, passTarget(pass, size), 1.0);
        drawAt(incoming, layout.incoming, passTarget(pass, size), 1.0);
        drawTexture(pass->fbo->texture(), QRectF(0, 0, 1, 1), box, target, 1.0);
        releasePass(pass);
        return;
    }
    // The outgoing picture lies on top and shrinks toward the horizontal middle line: at p = 0.75
    // a box 100 high leaves it 25 high.
    case TransitionShape::squeeze:
        drawAt(incoming, box, target, 1.0);
        if (p < 1.0) drawAt(outgoing, scaledAboutCentre(1.0, 1.0 - p), target, 1.0);
        return;
    case TransitionShape::zoom: {
        const double scale = zoomOutgoingScale(p);
        // The pass clips the outgoing picture where its scale takes it beyond the box.
        Pass* pass = acquirePass(pixels);
        drawAt(outgoing, scaledAboutCentre(scale, scale), passTarget(pass, size), 1.0);
        drawAt(incoming, box, passTarget(pass, size), transitionRevealAt(TransitionType::zoomIn, p, 0.5, 0.5, a));
        drawTexture(pass->fbo->texture(), QRectF(0, 0, 1, 1), box, target, 1.0);
        releasePass(pass);
        return;
    }
    }
}

}  // namespace cutloom
