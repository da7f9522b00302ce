/*
 * Draws a layer tree with OpenGL into a framebuffer the caller names. render() clears that
 * framebuffer and starts draw(), which recurses through the tree with a Target that carries the
 * framebuffer, the matrix to its pixels and an opacity. Layers that need their child as one
 * finished picture borrow an offscreen pass from a pool, draw the child there and sample its
 * texture. Textures, passes and painted pictures are stamped with the frame that used them, and
 * those left unused are dropped when a render ends. initialize() must succeed first, and release()
 * needs the same context current.
 */
#include "app/editor/preview/gl_layer_renderer.h"

#include "app/core/logging.h"
#include "app/editor/preview/gl_layer_parts.h"
#include "app/editor/preview/transition_view.h"

#include <QCoreApplication>
#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QPainter>
#include <QThread>
#include <QThreadStorage>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace cutloom {

using namespace gl_layer_parts;

namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("GlLayerRenderer"));
    return log;
}

const QString kMaskMerge = QStringLiteral("shaders/mask_merge.frag");

// The program's text; what is not ASCII (in comments) becomes a space, which every GLSL compiler
// takes.
QString readResource(const QString& path) {
    // Both spellings of a resource path are taken: "shaders/mask_merge.frag" is opened as
    // ":/shaders/mask_merge.frag".
    QFile file(path.startsWith(QLatin1String(":/")) ? path : QStringLiteral(":/") + path);
    // An unreadable file gives an empty text, which buildProgram() reports as a failure.
    if (!file.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromUtf8(file.readAll());
    for (QChar& c : text)
        if (c.unicode() > 127) c = QLatin1Char(' ');
    return text;
}

// Our GLSL is written in the common part of GLSL 1.20 and GLSL ES 1.00; the prefix adapts it to the
// context (and to a core profile, which has neither attribute/varying nor gl_FragColor).
enum class GlslFlavour { desktop120, es100, core150 };

GlslFlavour flavourOf(const QOpenGLContext* context) {
    if (context->isOpenGLES()) return GlslFlavour::es100;
    // Only a core profile of 3.2 or later takes the 1.50 form; a compatibility profile of the same
    // version still accepts 1.20.
    const QSurfaceFormat format = context->format();
    if (format.profile() == QSurfaceFormat::CoreProfile && format.version() >= qMakePair(3, 2))
        return GlslFlavour::core150;
    return GlslFlavour::desktop120;
}

QByteArray vertexPrefix(GlslFlavour flavour) {
    // GLSL wants #version ahead of everything else, so the defines follow it here and the shared
    // text must not carry a #version line of its own.
    switch (flavour) {
    case GlslFlavour::es100: return "#version 100\n";
    case GlslFlavour::core150: return "#version 150\n#define attribute in\n#define varying out\n";
    case GlslFlavour::desktop120: break;
    }
    return "#version 120\n";
}

QByteArray fragmentPrefix(GlslFlavour flavour) {
    switch (flavour) {
    case GlslFlavour::es100:
        return "#version 100\n#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\n"
               "precision mediump float;\n#endif\n";
    case GlslFlavour::core150:
        return "#version 150\n#define varying in\n#define texture2D texture\nout vec4 cutloomFragColor;\n"
               "#define gl_FragColor cutloomFragColor\n";
    case GlslFlavour::desktop120: break;
    }
    return "#version 120\n";
}

// Compiles the shared vertex program with one fragment program for the context that is current,
// which must exist. On failure the result is null and `log` holds the reason.
std::unique_ptr<QOpenGLShaderProgram> buildProgram(const QString& fragmentPath, QString* log) {
    const QOpenGLContext* context = QOpenGLContext::currentContext();
    const GlslFlavour flavour = flavourOf(context);
    const QString vertex = readResource(QStringLiteral(":/shaders/composite.vert"));
    const QString fragment = readResource(fragmentPath);
    if (vertex.isEmpty() || fragment.isEmpty()) {
        *log = QStringLiteral("cannot read the program");
        return nullptr;
    }
    auto program = std::make_unique<QOpenGLShaderProgram>();
    if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, vertexPrefix(flavour) + vertex.toUtf8()) ||
        !program->addShaderFromSourceCode(QOpenGLShader::Fragment, fragmentPrefix(flavour) + fragment.toUtf8())) {
        *log = program->log();
        return nullptr;
    }
    // The location has to be fixed before linking. drawQuad() feeds attribute 0 whatever program
    // is bound, so a program that got another location for a_pos would draw nothing useful.
    program->bindAttributeLocation("a_pos", 0);
    if (!program->link()) {
        *log = program->log();
        return nullptr;
    }
    return program;
}

// Searches the children of every layer, including a program's fallback picture, so a blend that
// ends up not being drawn also counts. That costs one extra pass and does not change the picture.
bool containsBlend(const PreviewLayer& layer) {
    if (layer.op == LayerOp::blend) return true;
    for (const Layer& child : layer.children)
        if (child && containsBlend(*child)) return true;
    return false;
}

// QTransform multiplies a row vector from the left, GLSL a column vector from the right. Listing
// Qt's rows where GL expects columns does the transposition: the translation m31, m32 lands in the
// third column, so the uniform is uploaded with GL_FALSE.
std::array<float, 9> columnMajor(const QTransform& t) {
    return {float(t.m11()), float(t.m12()), float(t.m13()), float(t.m21()), float(t.m22()),
            float(t.m23()), float(t.m31()), float(t.m32()), float(t.m33())};
}

// The blend program's mode numbers.
int blendModeNumber(OverlayBlend blend) {
    switch (blend) {
    case OverlayBlend::normal: return 0;
    case OverlayBlend::screen: return 1;
    case OverlayBlend::multiply: return 2;
    case OverlayBlend::overlay: return 3;
    case OverlayBlend::darken: return 4;
    case OverlayBlend::lighten: return 5;
    case OverlayBlend::add: return 6;
    case OverlayBlend::softLight: return 7;
    case OverlayBlend::hardLight: return 8;
    case OverlayBlend::difference: return 9;
    case OverlayBlend::colorDodge: return 10;
    case OverlayBlend::colorBurn: return 11;
    }
    return 0;
}

// Textures here have one level. The default minifying filter expects mipmaps and would leave such
// a texture incomplete, and clamping makes a sample beyond the border repeat the edge pixel.
// Applies to the texture bound at the moment.
void setTextureParameters(QOpenGLFunctions* gl) {
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace

GlLayerRenderer::GlLayerRenderer() = default;

GlLayerRenderer::~GlLayerRenderer() {
    // Raw GL names can only be freed with the context current, which the owner arranges through
    // release(); the Qt wrappers left here free themselves through their context's guards.
    for (auto& pass : passes_) delete pass->fbo;
}

bool GlLayerRenderer::initialize() {
    if (initialized_) return true;
    if (QOpenGLContext::currentContext() == nullptr) return false;
    initializeOpenGLFunctions();
    QString log;
    // Each program is built only if the one before it succeeded, so testing the last one covers
    // the whole chain and `log` still holds the first error. On failure those already built are
    // dropped, and a later call starts afresh.
    composite_ = buildProgram(QStringLiteral(":/shaders/composite.frag"), &log);
    if (composite_) colorMatrix_ = buildProgram(QStringLiteral(":/shaders/color_matrix.frag"), &log);
    if (colorMatrix_) blur_ = buildProgram(QStringLiteral(":/shaders/blur.frag"), &log);
    if (blur_) blend_ = buildProgram(QStringLiteral(":/shaders/blend.frag"), &log);
    if (blend_) transitionMask_ = buildProgram(QStringLiteral(":/shaders/transition_mask.frag"), &log);
    if (!transitionMask_) {
        logger().warning(QStringLiteral("the internal programs cannot be built: %1").arg(log));
        composite_.reset();
        colorMatrix_.reset();
        blur_.reset();
        blend_.reset();
        return false;
    }
    // acquirePass() and upload() keep their sizes within this limit.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
    // A core profile draws nothing without a vertex array object.
    if (flavourOf(QOpenGLContext::currentContext()) == GlslFlavour::core150) {
        vao_ = std::make_unique<QOpenGLVertexArrayObject>();
        vao_->create();
    }
    // Corners of the unit square in triangle strip order: (0, 0), (1, 0), (0, 1), (1, 1).
    // prepareQuad() stretches this one square onto whatever box is drawn, so the buffer is not
    // written again.
    const float quad[] = {0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 1.f, 1.f};
    glGenBuffers(1, &quadBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, quadBuffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // One white texel lets drawColour() use the composite program, where the tint alone then
    // decides the colour.
    const quint32 white = 0xffffffffu;
    glGenTextures(1, &whiteTexture_);
    glBindTexture(GL_TEXTURE_2D, whiteTexture_);
    setTextureParameters(this);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
    glGenTextures(1, &maskTexture_);
    glBindTexture(GL_TEXTURE_2D, maskTexture_);
    setTextureParameters(this);
    glGenTextures(1, &scratchPaint_);
    glBindTexture(GL_TEXTURE_2D, scratchPaint_);
    setTextureParameters(this);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The mask texture has no storage yet. Width 0 differs from the width of a non-empty mask, so
    // the first maskTexture() call allocates instead of updating.
    maskTextureWidth_ = 0;
    // A program layer needs offscreen passes and our fragment programs; both are part of GL ES 2
    // and GL 2.1, so with the internal programs built the asset programs can run.
    programsSupported_ = QOpenGLContext::currentContext()->functions()->hasOpenGLFeature(QOpenGLFunctions::Framebuffers);
    initialized_ = true;
    return true;
}

// Frees the GL objects and returns to the state before initialize(), which may then be called
// again, also in another context. The context that made the objects must be current, because raw
// names are deleted here. Calling it twice does no harm.
void GlLayerRenderer::release() {
    if (!initialized_) return;
    for (auto& pass : passes_) delete pass->fbo;
    passes_.clear();
    for (const Texture& texture : std::as_const(images_)) glDeleteTextures(1, &texture.id);
    images_.clear();
    for (const VideoTexture& video : std::as_const(videos_)) glDeleteTextures(1, &video.texture.id);
    videos_.clear();
    for (const Painted& painted : std::as_const(painted_)) glDeleteTextures(1, &painted.texture.id);
    painted_.clear();
    programs_.clear();
    composite_.reset();
    colorMatrix_.reset();
    blur_.reset();
    blend_.reset();
    transitionMask_.reset();
    vao_.reset();
    glDeleteBuffers(1, &quadBuffer_);
    glDeleteTextures(1, &whiteTexture_);
    glDeleteTextures(1, &maskTexture_);
    glDeleteTextures(1, &scratchPaint_);
    quadBuffer_ = whiteTexture_ = maskTexture_ = scratchPaint_ = 0;
    initialized_ = false;
    programsSupported_ = false;
}

void GlLayerRenderer::render(const Layer& layer, unsigned targetFbo, QSize pixels, qreal dpr, VideoFrames* frames) {
    if (!initialized_ || pixels.isEmpty()) return;
    // The frame number is the clock of the caches: whatever this render touches is stamped with
    // it, and dropUnused() measures age against it.
    ++frame_;
    frames_ = frames;
    resetState();
    Target target;
    target.fbo = targetFbo;
    target.pixels = pixels;
    target.finalTarget = true;
    bindTarget(target);
    // Cleared before the tree is looked at, so a null layer or one with an empty box leaves a
    // transparent picture rather than the previous frame.
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (layer && !isEmptyBox(layer->size)) {
        // The layer fills the target; at the stated ratio that is its logical size × dpr.
        (void)dpr;
        // A layer of 400 × 200 on 800 × 400 pixels gets the scale 2 on both axes. Taking each axis
        // from the real pixel counts also fills a rounded-up target to its edge: 100.5 logical
        // units on 101 pixels scale by about 1.005.
        const QTransform fill = QTransform::fromScale(pixels.width() / layer->size.width(),
                                                      pixels.height() / layer->size.height());
        if (containsBlend(*layer)) {
            // A blend reads what lies below it, which the final framebuffer cannot give as a
            // texture: the tree is drawn into a pass and that is copied over.
            Pass* pass = acquirePass(pixels);
            Target inPass = passTarget(pass, QSizeF(pixels));
            inPass.toPixels = fill;
            draw(*layer, inPass);
            // The pass already holds device pixels, so the copy is laid out in pixels with the
            // identity matrix. Keeping the layer's scale here would apply it twice.
            target.toPixels = QTransform();
            drawTexture(pass->fbo->texture(), QRectF(0, 0, 1, 1), QRectF(QPointF(), QSizeF(pixels)), target, 1.0);
            releasePass(pass);
        } else {
            target.toPixels = fill;
            draw(*layer, target);
        }
    }
    // The caller's framebuffer is left bound, while texture, program and vertex array are unbound
    // so that other drawing in this context does not pick them up.
    glBindFramebuffer(GL_FRAMEBUFFER, targetFbo);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    if (vao_) vao_->release();
    // The frame source belongs to the caller and is used during this call only.
    frames_ = nullptr;
    dropUnused();
}

// Sets the GL state the drawing methods rely on, since code outside this class may have changed
// it. Runs at the start of a render and again after the video source has been asked for a texture.
void GlLayerRenderer::resetState() {
    if (vao_) vao_->bind();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Source-over for premultiplied colour: the source is added as it is, and what lies below is
    // weakened by the source's alpha.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // A value no framebuffer here has, so the next bindTarget() binds again instead of trusting a
    // stale record.
    boundFbo_ = ~0u;
}

void GlLayerRenderer::draw(const PreviewLayer& layer, const Target& target) {
    // A transform without clipping does not use its own box, so it may be empty; the clipped case
    // tests the box itself further down.
    if (isEmptyBox(layer.size) && layer.op != LayerOp::transform) return;
    const QRectF box(QPointF(0.0, 0.0), layer.size);
    switch (layer.op) {
    case LayerOp::empty: return;
    case LayerOp::fill: drawColour(layer.colour, box, target); return;
    case LayerOp::image: drawTexture(imageTexture(layer.image), layer.source, box, target, 1.0); return;
    case LayerOp::video: {
        if (frames_ == nullptr) return;
        QSize size;
        // The source is told how large its whole picture will appear, not just the visible part. A
        // box 200 wide that shows half the picture's width at a scale of 2 asks for 200 × 2 / 0.5
        // = 800 pixels.
        const unsigned texture = frames_->frameTextureFor(layer.videoKey, wholePictureSize(layer, target.toPixels), &size);
        // A player may draw its picture just now, into a framebuffer of its own.
        resetState();
        if (texture != 0) {
            drawTexture(texture, layer.source, box, target, 1.0);
            return;
        }
        // Without a texture from the source, its picture is taken as an image and uploaded into a
        // texture kept per video key. A null image draws nothing.
        const QImage image = frames_->frameImage(layer.videoKey);
        if (!image.isNull()) drawTexture(videoTexture(layer.videoKey, image), layer.source, box, target, 1.0);
        return;
    }
    case LayerOp::stack:
        // List order is painting order: the first child lies at the bottom, later ones go over it.
        // Null children are skipped.
        for (const Layer& child : layer.children)
            if (child) draw(*child, target);
        return;
    case LayerOp::place: {
        const Layer& child = layer.child();
        // boxToRect() divides by the child's width and height, so an empty child has to be turned
        // away first.
        if (!child || isEmptyBox(child->size) || layer.rect.isEmpty()) return;
        draw(*child, target.mapped(boxToRect(child->size, layer.rect)));
        return;
    }
    case LayerOp::transform: {
        const Layer& child = layer.child();
        if (!child) return;
        if (!layer.clip) {
            draw(*child, target.mapped(layer.transform));
            return;
        }
        if (isEmptyBox(layer.size)) return;
        const double density = target.density();
        // Clipping comes from the pass itself: it is exactly as large as the layer's box, and
        // whatever the transformed child puts outside it falls off the framebuffer. The clamp
        // keeps at least one pixel a side.
        const QSize pixels(std::clamp(int(std::ceil(layer.size.width() * density)), 1, kMaxPassSide),
                           std::clamp(int(std::ceil(layer.size.height() * density)), 1, kMaxPassSide));
        Pass* pass = acquirePass(pixels);
        // Child coordinates go through the layer's transform into its box first, then through the
        // pass's scale into pixels. The outer target's matrix is applied when the finished pass is
        // drawn.
        draw(*child, passTarget(pass, layer.size).mapped(layer.transform));
        drawTexture(pass->fbo->texture(), QRectF(0, 0, 1, 1), box, target, 1.0);
        releasePass(pass);
        return;
    }
    case LayerOp::opacity: {
        const Layer& child = layer.child();
        if (!child || layer.opacity <= 0.0) return;
        // A single fill or picture cannot overlap itself, so its opacity can travel in the target
        // and save a pass. Any other child is flattened first: two overlapping pictures each drawn
        // at 0.5 would let the lower one show through the upper one, while a group at 0.5 must
        // not.
        if (isLeaf(*child)) {
            Target t = target;
            t.opacity *= layer.opacity;
            draw(*child, t);
            return;
        }
        Pass* pass = renderToPass(*child, child->size, target.density());
        drawTexture(pass->fbo->texture(), QRectF(0, 0, 1, 1), QRectF(QPointF(), child->size), target,
                    layer.opacity);
        releasePass(pass);
        return;
    }
    case LayerOp::colorMatrix: {
        const Layer& child = layer.child();
        if (!child || isEmptyBox(child->size)) return;
        // The child is drawn before the program is bound, because drawing it binds programs and
        // framebuffers of its own.
        Pass* pass = renderToPass(*child, child->size, target.density());
        QOpenGLShaderProgram& program = *colorMatrix_;
        program.bind();
        prepareQuad(program, QRectF(QPointF(), child->size), QRectF(0, 0, 1, 1), target);
        // Rows r, g, b, a of (r, g, b, a, offset); GLSL takes the 4 × 4 part column by column.
        std::array<float, 16> m{};
        // Row 0, column 3 (how much alpha adds to red) is matrix[3] and goes to m[12].
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col) m[size_t(col * 4 + row)] = float(layer.matrix[size_t(row * 5 + col)]);
        glUniformMatrix4fv(program.uniformLocation("u_matrix4"), 1, GL_FALSE, m.data());
        // Every fifth value is an offset in 0..255 units, while the program works in 0..1: an
        // offset of 51 becomes 0.2.
        program.setUniformValue("u_offset", float(layer.matrix[4] / 255.0), float(layer.matrix[9] / 255.0),
                                float(layer.matrix[14] / 255.0), float(layer.matrix[19] / 255.0));
        program.setUniformValue("u_opacity", float(target.opacity));
        program.setUniformValue("sampler0", 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, pass->fbo->texture());
        drawQuad(program);
        releasePass(pass);
        return;
    }
    case LayerOp::blur: drawBlur(layer, target); return;
    case LayerOp::shader: drawShader(layer, target); return;
    case LayerOp::blend: drawBlend(layer, target); return;
    case LayerOp::paint: {
        QSize pixels;
        const unsigned texture = paintTexture(layer, target, &pixels);
        if (texture != 0) drawTexture(texture, QRectF(0, 0, 1, 1), box, target, 1.0);
        return;
    }
    case LayerOp::transition: drawTransition(layer, target); return;
    }
}

void GlLayerRenderer::drawBlend(const PreviewLayer& layer, const Target& target) {
    const Layer& child = layer.child();
    if (!child) return;
    if (target.texture == 0) {
        // Only the final framebuffer has no texture, and render() draws a tree with blends into a
        // pass first; nothing lies below a blend drawn straight into it.
        draw(*child, target);
        return;
    }
    // The child is drawn into a pass laid out like the target, then blended with what the target
    // holds into a third pass, which replaces the target's picture.
    const QSize pixels = target.pixels;
    const QRectF whole(0.0, 0.0, pixels.width(), pixels.height());
    Pass* source = acquirePass(pixels);
    // The copy keeps the target's matrix and opacity, so the child lands on the very pixels it
    // would have covered there. Both textures can then be sampled with the same coordinates.
    Target sourceTarget = target;
    sourceTarget.fbo = source->fbo->handle();
    sourceTarget.texture = source->fbo->texture();
    draw(*child, sourceTarget);
    // A third pass is needed because a texture must not be sampled while it is being drawn into.
    // The target and `source` are both still in use, so the pool hands out a different one.
    Pass* result = acquirePass(pixels);
    Target resultTarget = passTarget(result, QSizeF(pixels));
    QOpenGLShaderProgram& program = *blend_;
    program.bind();
    prepareQuad(program, whole, QRectF(0, 0, 1, 1), resultTarget);
    program.setUniformValue("sampler0", 0);
    program.setUniformValue("sampler1", 1);
    program.setUniformValue("u_mode", float(blendModeNumber(layer.blend)));
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, target.texture);
    // Unit 0 is made active last: methods such as upload() bind textures without choosing a unit
    // and count on this one.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source->fbo->texture());
    // The program's result already contains what lay below, so it has to replace pixels and not go
    // over them. Blending stays off for the copy back too: a half-transparent pixel laid over
    // itself would rise from alpha 0.5 to 0.75.
    glDisable(GL_BLEND);
    drawQuad(program);
    Target back = target;
    back.toPixels = QTransform();
    // The target's opacity was applied when the child was drawn into `source`; using it again here
    // would fade the picture below as well.
    back.opacity = 1.0;
    drawTexture(result->fbo->texture(), QRectF(0, 0, 1, 1), whole, back, 1.0);
    glEnable(GL_BLEND);
    releasePass(result);
    releasePass(source);
}

void GlLayerRenderer::drawBlur(const PreviewLayer& layer, const Target& target) {
    const Layer& child = layer.child();
    if (!child || isEmptyBox(child->size)) return;
    const double density = target.density();
    Pass* pass = renderToPass(*child, child->size, density);
    const QSize pixels = pass->fbo->size();
    const QRectF box(QPointF(), child->size);
    // The sigmas arrive in the child's logical units and are converted with the real pass size,
    // which covers rounding and size limits. A sigma of 4 in a box 100 wide drawn on 200 pixels
    // becomes 8.
    const double sx = layer.sigmaX * pixels.width() / child->size.width();
    const double sy = layer.sigmaY * pixels.height() / child->size.height();
    // One Gaussian pass along an axis from `source` into `into` (a pass target or the caller's).
    const auto blurPass = [&](unsigned source, double sigma, bool horizontal, const Target& into) {
        QOpenGLShaderProgram& program = *blur_;
        program.bind();
        prepareQuad(program, box, QRectF(0, 0, 1, 1), into);
        // At most 64 taps a side: beyond a radius of 64 pixels the taps spread out (the texture is
        // filtered linearly between them).
        const double radius = std::ceil(3.0 * sigma);
        // A sigma of 8 gives a radius of 24, spacing 1 and 24 taps. A sigma of 40 gives a radius
        // of 120, spacing 120 / 64 = 1.875 and 64 taps; the sigma handed over is then 40 / 1.875,
        // about 21.3, since the program counts in taps.
        const double spacing = std::max(1.0, radius / 64.0);
        // The step is in texture coordinates, where the whole pass is 1 wide and 1 high. The other
        // axis gets 0, which keeps the taps on one line.
        const float stepX = horizontal ? float(spacing / pixels.width()) : 0.f;
        const float stepY = horizontal ? 0.f : float(spacing / pixels.height());
        program.setUniformValue("u_step", stepX, stepY);
        program.setUniformValue("u_sigma", float(sigma / spacing));
        program.setUniformValue("u_taps", float(std::min(64.0, std::ceil(radius / spacing))));
        program.setUniformValue("u_opacity", float(into.opacity));
        program.setUniformValue("sampler0", 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, source);
        drawQuad(program);
    };
    // Below a twentieth of a pixel an axis is skipped. If both are, the child's pass is drawn
    // unchanged.
    const bool alongX = sx >= 0.05;
    const bool alongY = sy >= 0.05;
    // The first direction goes into a pass whose opacity is 1 and the second straight into the
    // target, so the target's opacity is applied once.
    if (alongX && alongY) {
        Pass* between = acquirePass(pixels);
        blurPass(pass->fbo->texture(), sx, true, passTarget(between, child->size));
        blurPass(between->fbo->texture(), sy, false, target);
        releasePass(between);
    } else if (alongX || alongY) {
        blurPass(pass->fbo->texture(), alongX ? sx : sy, alongX, target);
    } else {
        drawTexture(pass->fbo->texture(), QRectF(0, 0, 1, 1), box, target, 1.0);
    }
    releasePass(pass);
}

void GlLayerRenderer::drawShader(const PreviewLayer& layer, const Target& target) {
    const Layer& child = layer.child();
    if (!child) return;
    // Null when programs are unsupported, switched off, or this one failed to build; all three end
    // in the fallback picture below.
    const Program* entry = supportsPrograms() && programsEnabled_ ? assetProgram(layer.program) : nullptr;
    if (entry == nullptr || isEmptyBox(child->size)) {
        const Layer& fallback = layer.children.size() > 1 && layer.children[1] ? layer.children[1] : child;
        draw(*fallback, target);
        return;
    }
    // The samplers first: an upload binds textures.
    std::vector<unsigned> samplers;
    samplers.reserve(layer.samplers.size());
    for (const QImage& image : layer.samplers) {
        // The first sampler slot belongs to the child's own picture, so one fewer image than
        // kMaxSamplers fits. Further images are ignored.
        if (samplers.size() + 1 >= std::size_t(kMaxSamplers)) break;
        samplers.push_back(imageTexture(image));
    }
    Pass* pass = renderToPass(*child, child->size, target.density());
    const QSize pixels = pass->fbo->size();
    QRectF box(QPointF(), child->size);
    // This program's result covers half the child's width, while it still receives coordinates
    // over the child's whole picture: a child 200 wide is drawn into a box 100 wide.
    if (layer.program == kMaskMerge) box.setWidth(box.width() / 2.0);
    QOpenGLShaderProgram* program = entry->program.get();
    program->bind();
    prepareQuad(*program, box, QRectF(0, 0, 1, 1), target);
    // The first two floats are filled here with the pass size in pixels. The layer's own values
    // therefore start at f2: floats[0] is set as f2, and values beyond kMaxFloats are left out.
    program->setUniformValue(entry->floats[0], float(pixels.width()));
    program->setUniformValue(entry->floats[1], float(pixels.height()));
    for (std::size_t i = 0; i < layer.floats.size() && i + 2 < std::size_t(kMaxFloats); ++i)
        program->setUniformValue(entry->floats[i + 2], layer.floats[i]);
    for (std::size_t j = 0; j < samplers.size(); ++j) {
        // Image j is read by sampler j + 1 from texture unit j + 1, which leaves unit 0 for the
        // child. The child is bound last so that unit 0 stays active.
        program->setUniformValue(entry->samplers[j + 1], GLint(j + 1));
        glActiveTexture(GLenum(GL_TEXTURE1 + j));
        glBindTexture(GL_TEXTURE_2D, samplers[j]);
    }
    program->setUniformValue(entry->samplers[0], 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, pass->fbo->texture());
    drawQuad(*program);
    releasePass(pass);
}

// Draws the part `source` of a texture, given in fractions of its size, onto `box` in the target's
// logical coordinates. The caller's opacity and the target's multiply. Texture 0 stands for no
// picture, as imageTexture() returns for a null image.
void GlLayerRenderer::drawTexture(unsigned texture, const QRectF& source, const QRectF& box, const Target& target,
                                  double opacity) {
    if (texture == 0) return;
    QOpenGLShaderProgram& program = *composite_;
    program.bind();
    prepareQuad(program, box, source, target);
    const float o = float(opacity * target.opacity);
    // In premultiplied colour, fading scales red, green and blue along with alpha, hence four
    // equal factors.
    program.setUniformValue("u_tint", o, o, o, o);
    program.setUniformValue("sampler0", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    drawQuad(program);
}

void GlLayerRenderer::drawColour(const QColor& colour, const QRectF& box, const Target& target) {
    if (!colour.isValid() || colour.alpha() == 0) return;
    QOpenGLShaderProgram& program = *composite_;
    program.bind();
    prepareQuad(program, box, QRectF(0, 0, 1, 1), target);
    const QColor rgb = colour.toRgb();
    // The tint has to be premultiplied like everything else that is blended: red with alpha 0.5 on
    // a target of opacity 0.5 gives alpha 0.25 and the tint (0.25, 0, 0, 0.25).
    const float alpha = float(rgb.alphaF() * target.opacity);
    program.setUniformValue("u_tint", float(rgb.redF()) * alpha, float(rgb.greenF()) * alpha,
                            float(rgb.blueF()) * alpha, alpha);
    program.setUniformValue("sampler0", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, whiteTexture_);
    drawQuad(program);
}

// Binds the target and sets the two uniforms that place the quad. The program must already be
// bound, as glUniform calls act on the current one. Call it after the children are drawn, since
// those switch framebuffers.
void GlLayerRenderer::prepareQuad(QOpenGLShaderProgram& program, const QRectF& box, const QRectF& source,
                                  const Target& target) {
    bindTarget(target);
    const double w = target.pixels.width();
    const double h = target.pixels.height();
    // Pixels (y down) to clip space: the final framebuffer has y up, so its top row is +1; a pass
    // keeps the picture's top at its row 0 (clip space −1), which makes its texture upright.
    const QTransform toClip = target.finalTarget ? QTransform(2.0 / w, 0.0, 0.0, -2.0 / h, -1.0, 1.0)
                                                 : QTransform(2.0 / w, 0.0, 0.0, 2.0 / h, -1.0, -1.0);
    const QTransform unitToBox(box.width(), 0.0, 0.0, box.height(), box.x(), box.y());
    // Read from left to right: unit square to box, box to pixels, pixels to clip space. A box of
    // 400 × 200 at scale 2 on 800 × 400 pixels sends corner (0, 0) to (−1, 1) and (1, 1) to (1,
    // −1) on the final framebuffer; in a pass the y signs are swapped.
    const std::array<float, 9> matrix = columnMajor(unitToBox * target.toPixels * toClip);
    glUniformMatrix3fv(program.uniformLocation("u_matrix"), 1, GL_FALSE, matrix.data());
    program.setUniformValue("u_source", float(source.x()), float(source.y()), float(source.width()),
                            float(source.height()));
}

// Draws the unit square with whatever program, uniforms and textures are set at this point, so it
// comes last in each drawing method.
void GlLayerRenderer::drawQuad(QOpenGLShaderProgram& /*program*/) {
    glBindBuffer(GL_ARRAY_BUFFER, quadBuffer_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Skips the GL calls when framebuffer and viewport are already right. The record holds only as
// long as binding goes through here; where something else binds a framebuffer, boundFbo_ must be
// reset.
void GlLayerRenderer::bindTarget(const Target& target) {
    if (boundFbo_ == target.fbo && boundSize_ == target.pixels) return;
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glViewport(0, 0, target.pixels.width(), target.pixels.height());
    boundFbo_ = target.fbo;
    boundSize_ = target.pixels;
}

// Hands out a cleared pass of the wanted size, reusing a free one of exactly that size or making a
// new one. It stays reserved until releasePass(), so nested layers get passes of their own. The
// size may come back smaller than asked for, so callers that need it read it from the framebuffer.
GlLayerRenderer::Pass* GlLayerRenderer::acquirePass(QSize pixels) {
    pixels = pixels.boundedTo(QSize(maxTextureSize_, maxTextureSize_)).expandedTo(QSize(1, 1));
    Pass* found = nullptr;
    for (auto& pass : passes_) {
        if (!pass->inUse && pass->fbo->size() == pixels) {
            found = pass.get();
            break;
        }
    }
    if (found == nullptr) {
        auto pass = std::make_unique<Pass>();
        pass->fbo = new QOpenGLFramebufferObject(pixels, QOpenGLFramebufferObject::NoAttachment, GL_TEXTURE_2D);
        ++framebuffersMade_;
        // Passes are sampled like other textures, by the blur even between pixels, so they get the
        // same linear filter and clamped edges.
        glBindTexture(GL_TEXTURE_2D, pass->fbo->texture());
        setTextureParameters(this);
        glBindTexture(GL_TEXTURE_2D, 0);
        boundFbo_ = ~0u;  // creating a framebuffer binds it
        found = pass.get();
        passes_.push_back(std::move(pass));
    }
    found->inUse = true;
    found->lastFrame = frame_;
    Target target;
    target.fbo = found->fbo->handle();
    target.pixels = pixels;
    bindTarget(target);
    // A reused pass still holds its last picture, which would show through wherever the new child
    // leaves pixels untouched.
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
    return found;
}

// Only marks the pass as free. Its picture lasts until the next acquirePass() that picks it, so
// release it after the last draw that samples it.
void GlLayerRenderer::releasePass(Pass* pass) {
    if (pass != nullptr) pass->inUse = false;
}

// Draws the child into a pass fitted to `box` and returns it still reserved; the caller must
// release it. Sizes are rounded up: 100.2 × 50 at density 2 becomes 201 × 100 pixels.
GlLayerRenderer::Pass* GlLayerRenderer::renderToPass(const PreviewLayer& child, const QSizeF& box, double density) {
    const QSize pixels(std::clamp(int(std::ceil(box.width() * density)), 1, kMaxPassSide),
                       std::clamp(int(std::ceil(box.height() * density)), 1, kMaxPassSide));
    Pass* pass = acquirePass(pixels);
    draw(child, passTarget(pass, box));
    return pass;
}

GlLayerRenderer::Target GlLayerRenderer::passTarget(Pass* pass, const QSizeF& box) const {
    Target target;
    target.fbo = pass->fbo->handle();
    target.texture = pass->fbo->texture();
    target.pixels = pass->fbo->size();
    // Scaling by the real pixel size makes the box fill the pass to its last row and column, so
    // the texture range 0..1 matches the box exactly. The box must not be empty, as its sides are
    // divisors.
    target.toPixels = QTransform::fromScale(target.pixels.width() / box.width(), target.pixels.height() / box.height());
    return target;
}

// Makes a texture name with its filters set but without storage; that comes with the first upload.
unsigned GlLayerRenderer::newTexture() {
    unsigned id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    setTextureParameters(this);
    glBindTexture(GL_TEXTURE_2D, 0);
    ++texturesMade_;
    return id;
}

void GlLayerRenderer::upload(const QImage& image, unsigned texture, QSize* size) {
    // This format has its bytes in the order GL_RGBA with GL_UNSIGNED_BYTE reads them, and the
    // premultiplied colour the blending expects.
    QImage pixels = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    // A picture beyond the device's limit is uploaded smaller. Layers address their source in
    // fractions of the picture, so it still lands in the same place, just less sharp.
    if (pixels.width() > maxTextureSize_ || pixels.height() > maxTextureSize_)
        pixels = pixels.scaled(QSize(maxTextureSize_, maxTextureSize_), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    glBindTexture(GL_TEXTURE_2D, texture);
    // `size` is the size of the storage the texture has now. When it matches, the pixels are
    // overwritten in place; otherwise new storage is allocated and the size recorded for the next
    // call.
    if (*size == pixels.size()) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pixels.width(), pixels.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                        pixels.constBits());
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pixels.width(), pixels.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.constBits());
        *size = pixels.size();
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    ++textureUploads_;
}

unsigned GlLayerRenderer::imageTexture(const QImage& image) {
    if (image.isNull()) return 0;
    // The cache key changes when an image's pixels are modified and is shared by plain copies, so
    // equal copies use one texture and an edited image gets a new one. The old texture goes once
    // it has aged out.
    const qint64 key = image.cacheKey();
    auto found = images_.find(key);
    if (found == images_.end()) {
        Texture texture;
        texture.id = newTexture();
        upload(image, texture.id, &texture.size);
        found = images_.insert(key, texture);
    }
    found->lastFrame = frame_;
    return found->id;
}

unsigned GlLayerRenderer::videoTexture(const QString& key, const QImage& image) {
    auto found = videos_.find(key);
    if (found == videos_.end()) {
        VideoTexture video;
        video.texture.id = newTexture();
        found = videos_.insert(key, video);
    }
    // One texture serves a video key for as long as it is in use, and is uploaded again only when
    // the picture differs. A new entry has an empty size, which forces the first upload.
    if (found->cacheKey != image.cacheKey() || found->texture.size.isEmpty()) {
        upload(image, found->texture.id, &found->texture.size);
        found->cacheKey = image.cacheKey();
    }
    found->texture.lastFrame = frame_;
    return found->texture.id;
}

// Runs a layer's painter into an image and uploads it. With a paint key the result is kept, and
// the painter does not run again while key and pixel size stay the same, so a painter whose
// picture changes needs a new key.
unsigned GlLayerRenderer::paintTexture(const PreviewLayer& layer, const Target& target, QSize* pixelsOut) {
    if (!layer.painter) return 0;
    const double density = target.density();
    const QSize pixels(std::clamp(int(std::ceil(layer.size.width() * density)), 1, kMaxPassSide),
                       std::clamp(int(std::ceil(layer.size.height() * density)), 1, kMaxPassSide));
    *pixelsOut = pixels;
    unsigned id = 0;
    if (!layer.paintKey.isEmpty()) {
        auto found = painted_.find(layer.paintKey);
        if (found != painted_.end() && found->pixels == pixels) {
            found->texture.lastFrame = frame_;
            return found->texture.id;
        }
        // A known key at another pixel size keeps its texture and is painted anew into it, so
        // zooming does not pile up textures.
        if (found == painted_.end()) {
            Painted painted;
            painted.texture.id = newTexture();
            found = painted_.insert(layer.paintKey, painted);
        }
        found->pixels = pixels;
        found->texture.lastFrame = frame_;
        id = found->texture.id;
    } else {
        // Layers without a key share this one texture and are painted on each draw. The picture
        // has to be drawn before the next such layer overwrites it, which draw() does at once.
        id = scratchPaint_;
    }
    QImage picture(pixels, QImage::Format_RGBA8888_Premultiplied);
    picture.fill(Qt::transparent);
    // Lets the painter work in logical coordinates: a layer 100 wide on 200 pixels gets the ratio
    // 2.
    picture.setDevicePixelRatio(pixels.width() / layer.size.width());
    {
        // The block ends the painter before the image's bytes are read for the upload.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        layer.painter(painter, layer.size);
    }
    ++paintRuns_;
    glBindTexture(GL_TEXTURE_2D, id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pixels.width(), pixels.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 picture.constBits());
    glBindTexture(GL_TEXTURE_2D, 0);
    return id;
}

// Builds a program ahead of its first use and tells whether it can run. Like drawing, it needs the
// context current.
bool GlLayerRenderer::loadProgram(const QString& path) { return supportsPrograms() && assetProgram(path) != nullptr; }

const GlLayerRenderer::Program* GlLayerRenderer::assetProgram(const QString& path) {
    auto found = programs_.find(path);
    if (found == programs_.end()) {
        Program entry;
        QString log;
        entry.program = buildProgram(path, &log);
        if (entry.program) {
            // A uniform the program does not use has the location −1, and setting it is ignored,
            // so programs need not declare all of them.
            for (int i = 0; i < kMaxFloats; ++i)
                entry.floats[size_t(i)] = entry.program->uniformLocation(QStringLiteral("f%1").arg(i));
            for (int j = 0; j < kMaxSamplers; ++j)
                entry.samplers[size_t(j)] = entry.program->uniformLocation(QStringLiteral("sampler%1").arg(j));
        } else {
            entry.failed = true;
            logger().warning(QStringLiteral("program %1 cannot be used, its layers show their fallback: %2")
                                 .arg(path, log.trimmed()));
        }
        // Failures are stored too, so a broken program is compiled and logged once and not on
        // every frame; release() forgets them.
        found = programs_.emplace(path, std::move(entry)).first;
    }
    return found->second.failed ? nullptr : &found->second;
}

// Turns a list of stops into a texture one pixel high with one texel per colour. Only the alpha
// counts: a stop with alpha 128 becomes (128, 128, 128, 128). There is a single mask texture, so
// each call replaces the previous mask.
unsigned GlLayerRenderer::maskTexture(const std::vector<QColor>& colours) {
    std::vector<quint8> texels;
    texels.reserve(colours.size() * 4);
    for (const QColor& colour : colours) {
        // White at the stop's opacity, premultiplied.
        const auto alpha = quint8(std::clamp(colour.alpha(), 0, 255));
        texels.insert(texels.end(), {alpha, alpha, alpha, alpha});
    }
    glBindTexture(GL_TEXTURE_2D, maskTexture_);
    const int width = int(colours.size());
    // The storage is allocated anew only when the number of stops changes.
    if (width == maskTextureWidth_) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        maskTextureWidth_ = width;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return maskTexture_;
}

void GlLayerRenderer::dropUnused() {
    // An entry survives while its last use is at most kKeepFrames renders ago, so a layer that is
    // away for a few frames does not cost a new upload.
    const int oldest = frame_ - kKeepFrames;
    for (auto it = images_.begin(); it != images_.end();) {
        if (it->lastFrame < oldest) {
            glDeleteTextures(1, &it->id);
            it = images_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = videos_.begin(); it != videos_.end();) {
        if (it->texture.lastFrame < oldest) {
            glDeleteTextures(1, &it->texture.id);
            it = videos_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = painted_.begin(); it != painted_.end();) {
        if (it->texture.lastFrame < oldest) {
            glDeleteTextures(1, &it->texture.id);
            it = painted_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = passes_.begin(); it != passes_.end();) {
        // A pass still in use is kept whatever its age, since a caller holds a pointer to it. The
        // framebuffer is deleted by hand before the entry is erased, as the destructor and
        // release() do.
        if (!(*it)->inUse && (*it)->lastFrame < oldest) {
            delete (*it)->fbo;
            it = passes_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace cutloom
