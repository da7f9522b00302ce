// GlLayerRenderer off the screen: each thread's renderer on a context and surface of its own, made
// on first use, and the read-back of a rendered tree.
#include "app/editor/preview/gl_layer_renderer.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QThread>
#include <QThreadStorage>

namespace cutloom {

namespace {

struct OffscreenGl {
    QOffscreenSurface* surface = nullptr;
    QOpenGLContext* context = nullptr;
    GlLayerRenderer* renderer = nullptr;
    QOpenGLFramebufferObject* target = nullptr;
    bool failed = false;
};

// Frees a thread's GL objects (with its context current) and then the context itself. The
// surface belongs to the GUI thread and is deleted there.
void releaseOffscreen(OffscreenGl* state) {
    if (state->context != nullptr && state->surface != nullptr && state->context->makeCurrent(state->surface)) {
        delete state->target;
        if (state->renderer != nullptr) state->renderer->release();
        state->context->doneCurrent();
    }
    delete state->renderer;
    delete state->context;
    if (state->surface != nullptr) {
        if (QThread::currentThread() == state->surface->thread()) delete state->surface;
        else state->surface->deleteLater();
    }
    delete state;
}

OffscreenGl*& guiThreadOffscreen() {
    static OffscreenGl* state = nullptr;
    return state;
}

// The GUI thread's state goes while the platform still exists: post routines run at the start of
// the application's destruction (a thread_local would go after it).
void releaseGuiThreadOffscreen() {
    if (OffscreenGl* state = std::exchange(guiThreadOffscreen(), nullptr)) releaseOffscreen(state);
}

// A worker thread's state goes when the thread ends (QThreadStorage frees it while Qt still knows
// the thread, so that its context can still be made current).
struct WorkerOffscreen {
    OffscreenGl* state = nullptr;
    ~WorkerOffscreen() {
        if (state != nullptr) releaseOffscreen(state);
    }
};

OffscreenGl* makeOffscreen(bool guiThread) {
    auto* state = new OffscreenGl;
    state->context = new QOpenGLContext;
    if (!state->context->create()) {
        state->failed = true;
        return state;
    }
    // An offscreen surface may be a hidden window, which only the GUI thread can make; a worker
    // asks the GUI thread for it and waits (so the GUI thread must not be waiting for that worker).
    const QSurfaceFormat format = state->context->format();
    const auto createSurface = [state, format] {
        state->surface = new QOffscreenSurface;
        state->surface->setFormat(format);
        state->surface->create();
    };
    if (guiThread) createSurface();
    else QMetaObject::invokeMethod(QCoreApplication::instance(), createSurface, Qt::BlockingQueuedConnection);
    if (state->surface == nullptr || !state->surface->isValid() || !state->context->makeCurrent(state->surface)) {
        state->failed = true;
        return state;
    }
    state->renderer = new GlLayerRenderer;
    if (!state->renderer->initialize()) state->failed = true;
    return state;
}

OffscreenGl* offscreenGl() {
    if (QCoreApplication::instance() == nullptr) return nullptr;
    const bool guiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    if (guiThread) {
        static bool made = false;
        if (!made) {
            made = true;
            guiThreadOffscreen() = makeOffscreen(true);
            qAddPostRoutine(releaseGuiThreadOffscreen);
        }
        OffscreenGl* state = guiThreadOffscreen();
        return state != nullptr && !state->failed ? state : nullptr;
    }
    static QThreadStorage<WorkerOffscreen*> workers;
    if (!workers.hasLocalData()) workers.setLocalData(new WorkerOffscreen{makeOffscreen(false)});
    OffscreenGl* state = workers.localData()->state;
    return state->failed ? nullptr : state;
}

}  // namespace

GlLayerRenderer* offscreenLayerRenderer() {
    OffscreenGl* gl = offscreenGl();
    if (gl == nullptr || !gl->context->makeCurrent(gl->surface)) return nullptr;
    return gl->renderer;
}

QImage renderLayerOffscreen(const Layer& layer, QSize logicalSize, qreal dpr, VideoFrames* frames) {
    OffscreenGl* gl = offscreenGl();
    if (gl == nullptr || logicalSize.isEmpty() || !gl->context->makeCurrent(gl->surface)) return {};
    const QSize pixels(std::max(1, int(std::lround(logicalSize.width() * dpr))),
                       std::max(1, int(std::lround(logicalSize.height() * dpr))));
    if (gl->target == nullptr || gl->target->size() != pixels) {
        delete gl->target;
        gl->target = new QOpenGLFramebufferObject(pixels, QOpenGLFramebufferObject::NoAttachment, GL_TEXTURE_2D);
    }
    gl->renderer->render(layer, gl->target->handle(), pixels, dpr, frames);
    QImage image(pixels, QImage::Format_RGBA8888_Premultiplied);
    QOpenGLFunctions* f = gl->context->functions();
    f->glBindFramebuffer(GL_FRAMEBUFFER, gl->target->handle());
    f->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    f->glReadPixels(0, 0, pixels.width(), pixels.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    f->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The framebuffer's first row is its bottom.
    image.mirror(false, true);
    image.setDevicePixelRatio(dpr);
    return image;
}

}  // namespace cutloom
