#include "app/editor/preview/layer_view.h"

#include <QOpenGLContext>

#include <cmath>
#include <utility>

namespace cutloom {

LayerView::LayerView(QWidget* parent) : QOpenGLWidget(parent) {}

LayerView::~LayerView() {
    // The context's aboutToBeDestroyed comes too late for a subclass (QOpenGLWidget's destructor
    // sends it): release while this is whole.
    disconnect(contextGone_);
    if (context() != nullptr && glAlive_) {
        makeCurrent();
        releaseGl();
        doneCurrent();
    }
}

void LayerView::setLayer(Layer layer) {
    layer_ = std::move(layer);
    update();
}

void LayerView::setVideoFrames(VideoFrames* frames) {
    frames_ = frames;
    update();
}

void LayerView::initializeGL() {
    glAlive_ = true;
    renderer_.initialize();
    disconnect(contextGone_);
    // Moving the widget into another window replaces its context: everything made in the old one
    // goes with it and is made again by the next initializeGL.
    contextGone_ = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this,
            [this] {
                makeCurrent();
                releaseGl();
                doneCurrent();
            },
            Qt::DirectConnection);
}

void LayerView::paintGL() {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
    if (layer_) {
        renderer_.render(layer_, defaultFramebufferObject(), pixels, ratio, frames_);
    } else {
        QOpenGLContext::currentContext()->functions()->glClearColor(0.f, 0.f, 0.f, 0.f);
        QOpenGLContext::currentContext()->functions()->glClear(GL_COLOR_BUFFER_BIT);
    }
    Q_EMIT frameDrawn();
}

void LayerView::releaseGl() {
    if (!glAlive_) return;
    glAlive_ = false;
    Q_EMIT aboutToReleaseGl();
    renderer_.release();
}

}  // namespace cutloom
