#pragma once
// GlLayerRenderer: draws a Layer tree (preview_layer.h) with OpenGL into a framebuffer, running our
// fragment programs (shaders/*.frag, Qt resources ":/shaders/…") for the program layers. Every call
// needs the renderer's GL context current on the calling thread; the renderer owns every GL object
// it makes and frees them in release().
//
// Pictures: RGBA8 textures (no float textures: Mesa may lack them) holding premultiplied alpha, as
// QPainter does; everything is composited with (ONE, ONE_MINUS_SRC_ALPHA). Every texture the renderer
// makes or samples is upright: texture row 0 (t = 0) is the picture's top, in uploaded images and in
// its own offscreen passes alike. The final target is an ordinary GL framebuffer (y up), so the last
// draw flips; renderLayerOffscreen reads that framebuffer back and turns it upright again.
//
// Passes: a layer that works on its child as one picture (opacity over a group, colour matrix, blur,
// program, clipped transform, the gradient transitions, slides and zoom) first draws the child into
// an offscreen texture of the child's box at the pixel density it is shown at (the target's device
// pixel ratio times the scale of the transforms above it). A blend composites its child onto what
// the picture it is drawn into holds so far (everything below it in its stack, as QPainter's
// composition modes do on the CPU renderer's offscreen picture); a tree holding a blend is drawn
// into a pass first, because the final framebuffer cannot be read as a texture.
//
// Caches: the offscreen framebuffers come from a pool keyed by size and are reused between frames;
// once the tree's shape is steady nothing is allocated per frame. Image textures are keyed by
// QImage::cacheKey() and uploaded only when a key is new; a video picture from frameImage has one
// texture per key, filled again when the picture changes; paint layers are kept by paintKey (an
// empty key repaints every frame). Whatever is not used for kKeepFrames frames is dropped.
//
// GLSL: the programs are written in the common part of GLSL 1.20 and GLSL ES 1.00; a prefix chosen
// for the context ("#version 120", "#version 100" with a precision, or "#version 150" with the
// core-profile names) is put before each.
//
// Programs: one QOpenGLShaderProgram per asset path, compiled on first use and kept. A program that
// cannot be read or compiled is logged once and its layers draw their fallback (children[1], else
// children[0]); so does every program layer when supportsPrograms() is false.
//
// Uniforms of the asset programs: `f0`, `f1` the child's size in pixels, `f2`, `f3`, … the layer's
// floats; `sampler0` the child's picture, `sampler1`, `sampler2`, … the layer's images (uploaded once
// per cacheKey); `v_tex` the texture coordinate (0 … 1, t = 0 at the top) of the child. Every program
// gets and returns premultiplied colour. Each program documents its floats at its top.
//
// "shaders/mask_merge.frag" is the one program whose picture is not its child's box: its child is a
// row of two equal halves (left the clip picture, right the matte, both stretched to the row's
// height), and the pass paints only the row's LEFT half, the clip's own box at the row's origin: for
// an output point u (0 … 1 across the left half) colour = row(u / 2), alpha (and colour) × luminance
// of row(0.5 + u / 2). The right half stays empty, so the layer shows the cut clip exactly where its
// fallback (the clip picture, of the clip's size, at the origin) would be.
//
// Transitions draw what renderTransition (transition_view.h) draws: the gradient masks sample a 1-D
// texture of TransitionView::maskColours at the same stops, slides, squeeze and zoom are transforms,
// fades are opacities, hBlur runs the blur pass with transitionBlurSigma.

#include "app/editor/preview/preview_layer.h"

#include <QHash>
#include <QImage>
#include <QOpenGLFunctions>
#include <QSize>
#include <QString>

#include <array>
#include <map>
#include <memory>
#include <vector>

class QOpenGLFramebufferObject;
class QOpenGLShaderProgram;
class QOpenGLVertexArrayObject;

namespace cutloom {

class GlLayerRenderer : protected QOpenGLFunctions {
public:
    // A cached texture or offscreen buffer unused for this many frames is dropped.
    static constexpr int kKeepFrames = 3;

    GlLayerRenderer();
    ~GlLayerRenderer();
    GlLayerRenderer(const GlLayerRenderer&) = delete;
    GlLayerRenderer& operator=(const GlLayerRenderer&) = delete;

    // Context current: compiles the internal programs. False when they cannot be made (render()
    // then draws nothing). Calling it again after release() starts afresh.
    bool initialize();
    // Context current: frees every GL object (programs, textures, framebuffers).
    void release();
    bool isInitialized() const { return initialized_; }
    // Whether the asset programs can run (false: program layers show their fallbacks).
    bool supportsPrograms() const { return initialized_ && programsSupported_; }
    // Context current: compiles the program of an asset path now unless that was done before;
    // whether its layers will run it (false: they show their fallback).
    bool loadProgram(const QString& path);
    // Tests may switch the asset programs off to see the fallbacks.
    void setProgramsEnabled(bool enabled) { programsEnabled_ = enabled; }

    // Context current: clears `targetFbo` (`pixels` large, an ordinary y-up framebuffer) to
    // transparent and draws `layer` stretched to fill it; a layer of pixels / dpr logical pixels is
    // thus drawn at `dpr` device pixels per logical pixel. `frames` (may be null) gives the video
    // layers' pictures.
    void render(const Layer& layer, unsigned targetFbo, QSize pixels, qreal dpr, VideoFrames* frames);

    // For tests: how many images have been uploaded into textures so far (image layers, video
    // pictures from frameImage, program samplers; not paint layers).
    int textureUploads() const { return textureUploads_; }
    // For tests: how many times a paint layer's painter has run.
    int paintRuns() const { return paintRuns_; }
    // For tests: how many offscreen framebuffers and how many textures have been made so far.
    int framebuffersMade() const { return framebuffersMade_; }
    int texturesMade() const { return texturesMade_; }
    // GL_MAX_TEXTURE_SIZE of the context (0 before initialize()).
    int maxTextureSize() const { return maxTextureSize_; }

private:
    struct Target;
    struct Texture {
        unsigned id = 0;
        QSize size;
        int lastFrame = 0;
    };
    struct Pass {
        QOpenGLFramebufferObject* fbo = nullptr;
        int lastFrame = 0;
        bool inUse = false;
    };
    static constexpr int kMaxFloats = 32;
    static constexpr int kMaxSamplers = 8;
    struct Program {
        std::unique_ptr<QOpenGLShaderProgram> program;
        bool failed = false;
        // The locations of f0 … and sampler0 …, looked up once.
        std::array<int, kMaxFloats> floats{};
        std::array<int, kMaxSamplers> samplers{};
    };

    void draw(const PreviewLayer& layer, const Target& target);
    void drawBlend(const PreviewLayer& layer, const Target& target);
    void resetState();
    void drawTransition(const PreviewLayer& layer, const Target& target);
    void drawShader(const PreviewLayer& layer, const Target& target);
    void drawBlur(const PreviewLayer& layer, const Target& target);
    // Draws `texture` (its part `source`, normalised, t = 0 at the top) over `box` of the target's
    // coordinates, times `opacity`.
    void drawTexture(unsigned texture, const QRectF& source, const QRectF& box, const Target& target,
                     double opacity);
    void drawColour(const QColor& colour, const QRectF& box, const Target& target);
    // Binds `target` and sets the quad's matrix uniform of `program` for `box`.
    void prepareQuad(QOpenGLShaderProgram& program, const QRectF& box, const QRectF& source, const Target& target);
    void drawQuad(QOpenGLShaderProgram& program);
    void bindTarget(const Target& target);

    // An offscreen buffer of `pixels` from the pool (cleared), kept until released.
    Pass* acquirePass(QSize pixels);
    void releasePass(Pass* pass);
    // The child drawn into a fresh pass of its box at `density` device pixels per logical pixel.
    Pass* renderToPass(const PreviewLayer& child, const QSizeF& box, double density);
    Target passTarget(Pass* pass, const QSizeF& box) const;

    unsigned imageTexture(const QImage& image);
    // A video key's picture from frameImage: one texture per key, filled again when the image changes.
    unsigned videoTexture(const QString& key, const QImage& image);
    unsigned newTexture();
    void upload(const QImage& image, unsigned texture, QSize* size);
    unsigned paintTexture(const PreviewLayer& layer, const Target& target, QSize* pixels);
    const Program* assetProgram(const QString& path);
    unsigned maskTexture(const std::vector<QColor>& colours);
    void dropUnused();

    bool initialized_ = false;
    bool programsSupported_ = false;
    bool programsEnabled_ = true;
    int frame_ = 0;
    int textureUploads_ = 0;
    int paintRuns_ = 0;
    int framebuffersMade_ = 0;
    int texturesMade_ = 0;
    int maxTextureSize_ = 0;
    VideoFrames* frames_ = nullptr;
    unsigned boundFbo_ = 0;
    QSize boundSize_;

    std::unique_ptr<QOpenGLShaderProgram> composite_;
    std::unique_ptr<QOpenGLShaderProgram> colorMatrix_;
    std::unique_ptr<QOpenGLShaderProgram> blur_;
    std::unique_ptr<QOpenGLShaderProgram> blend_;
    std::unique_ptr<QOpenGLShaderProgram> transitionMask_;
    std::unique_ptr<QOpenGLVertexArrayObject> vao_;  // core profiles only
    unsigned quadBuffer_ = 0;
    unsigned whiteTexture_ = 0;
    unsigned maskTexture_ = 0;
    int maskTextureWidth_ = 0;

    QHash<qint64, Texture> images_;
    struct VideoTexture {
        Texture texture;
        qint64 cacheKey = 0;
    };
    QHash<QString, VideoTexture> videos_;
    struct Painted {
        Texture texture;
        QSize pixels;
    };
    QHash<QString, Painted> painted_;
    unsigned scratchPaint_ = 0;  // the texture of paint layers without a key
    std::vector<std::unique_ptr<Pass>> passes_;
    std::map<QString, Program> programs_;
};

// Draws `layer` (`logicalSize` logical pixels at `dpr`) with a GlLayerRenderer on an offscreen GL
// context made once per thread and kept, and reads the picture back upright as a
// Format_RGBA8888_Premultiplied image of logicalSize × dpr pixels (device pixel ratio dpr). A null
// image when no GL context can be made.
QImage renderLayerOffscreen(const Layer& layer, QSize logicalSize, qreal dpr, VideoFrames* frames = nullptr);
// The renderer behind renderLayerOffscreen on this thread (made on first use; null without GL), for
// tests that look at its counters or switch its programs off.
GlLayerRenderer* offscreenLayerRenderer();

}  // namespace cutloom
