/*
 * Paints a moving glow in a layer widget beneath an optional content widget. An endless animation
 * yields values from 0 to 1; ticks that come too soon are dropped, the others go through setT(),
 * which asks the layer to update, and the layer calls back into paintBackdrop() to draw the
 * current t_. Showing and hiding the widget run and pause the loop, except while held_ is set,
 * when the picture stays fixed until resume().
 */
#include "app/ui/animated_backdrop.h"

#include "app/ui/glow_painter.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPainter>
#include <QVariantAnimation>

#include <functional>

namespace cutloom {

namespace {

// OpenGL composition needs a real window system and a context that can be made.
bool openGlAvailable() {
    // A function-local static, so the probe runs once per process and later backdrops reuse its
    // answer.
    static const bool available = [] {
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
            return false;
        }
        QOpenGLContext context;
        if (!context.create()) {
            return false;
        }
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        surface.create();
        // A context that can be created may still fail to become current, so that is tried too, on
        // an offscreen surface that needs no window.
        const bool current = context.makeCurrent(&surface);
        if (current) {
            // The surface is declared after the context and so is destroyed first; the context
            // must let go of it before that.
            context.doneCurrent();
        }
        return current;
    }();
    return available;
}

using PaintFn = std::function<void(QPainter&, const QSize&)>;

// Qt makes the widget's context current before paintGL(), so a plain QPainter on the widget draws
// through OpenGL.
class GpuLayer : public QOpenGLWidget {
public:
    GpuLayer(PaintFn paint, QWidget* parent) : QOpenGLWidget(parent), paint_(std::move(paint)) {}

protected:
    void paintGL() override {
        QPainter p(this);
        paint_(p, size());
    }

private:
    PaintFn paint_;
};

class RasterLayer : public QWidget {
public:
    RasterLayer(PaintFn paint, QWidget* parent) : QWidget(parent), paint_(std::move(paint)) {
        // Tells Qt not to erase the area before painting, so paint_ has to cover every pixel of
        // the layer.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paint_(p, size());
    }

private:
    PaintFn paint_;
};

}  // namespace

AnimatedBackdrop::AnimatedBackdrop(QWidget* child, QWidget* parent, Layer layer) : QWidget(parent), child_(child) {
    setAutoFillBackground(false);
    // The layer kind is tested first, so Layer::painted never creates an OpenGL context.
    gpu_ = layer == Layer::automatic && openGlAvailable();
    PaintFn paint = [this](QPainter& p, const QSize& size) { paintBackdrop(p, size); };
    if (gpu_) {
        layer_ = new GpuLayer(paint, this);
    } else {
        layer_ = new RasterLayer(paint, this);
    }
    layer_->setObjectName(QStringLiteral("backdropLayer"));
    layer_->setAttribute(Qt::WA_TransparentForMouseEvents);
    layer_->setFocusPolicy(Qt::NoFocus);
    if (child_ != nullptr) {
        child_->setParent(this);
        child_->setAutoFillBackground(false);
        child_->raise();
        // Only content that forwards its own focus is made the proxy; focus given to the backdrop
        // then passes through the child to the widget it chose.
        if (child_->focusProxy() != nullptr) {
            setFocusProxy(child_);
        }
    }
    layer_->lower();

    loop_ = new QVariantAnimation(this);
    loop_->setStartValue(0.0);
    loop_->setEndValue(1.0);
    loop_->setDuration(kLoopMs);
    loop_->setLoopCount(-1);
    connect(loop_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // The glows drift a full turn in 24 s: 30 frames a second look the same as 60 and leave
        // half the processor to the rest (the software renderers of remote and virtual desktops).
        if (held_ || (frameClock_.isValid() && frameClock_.elapsed() < kFrameIntervalMs)) {
            return;
        }
        // Time counts from the last accepted tick: one 20 ms after it is dropped, one 40 ms after
        // it is painted. Dropped ticks do not slow the drift, because the next accepted one
        // carries the loop's value at that moment.
        frameClock_.restart();
        setT(value.toDouble());
    });
}

AnimatedBackdrop::~AnimatedBackdrop() {
    // The loop first: no frame is asked for while the layers go.
    loop_->stop();
}

void AnimatedBackdrop::paintBackdrop(QPainter& p, const QSize& size) {
    // Counts every paint of the layer, including those caused by a resize or by being uncovered,
    // not just steps of the loop.
    ++frames_;
    GlowPainter(t_).paintOn(p, QSizeF(size), kBackground);
}

void AnimatedBackdrop::setT(double t) {
    // When GlowPainter sees no need to repaint, t_ keeps its old value as well, so t() tells what
    // was last asked to be drawn.
    if (GlowPainter(t).shouldRepaint(GlowPainter(t_))) {
        t_ = t;
        layer_->update();
    }
}

void AnimatedBackdrop::holdAt(double t) {
    // Set before anything else, so that a tick of the loop can no longer replace the held value;
    // setT() is called directly and is not subject to the flag or the frame interval.
    held_ = true;
    loop_->pause();
    setT(t);
}

void AnimatedBackdrop::resume() {
    held_ = false;
    // While hidden, only the flag is cleared, and showEvent() sets the loop going later. A loop
    // held before it ever ran is still stopped rather than paused, hence the two cases. A paused
    // loop goes on from its own position, not from the held t.
    if (isVisible()) {
        if (loop_->state() == QAbstractAnimation::Paused) {
            loop_->resume();
        } else if (loop_->state() == QAbstractAnimation::Stopped) {
            loop_->start();
        }
    }
}

bool AnimatedBackdrop::isRunning() const { return loop_->state() == QAbstractAnimation::Running; }

QSize AnimatedBackdrop::sizeHint() const { return child_ != nullptr ? child_->sizeHint() : QWidget::sizeHint(); }

QSize AnimatedBackdrop::minimumSizeHint() const {
    return child_ != nullptr ? child_->minimumSizeHint() : QWidget::minimumSizeHint();
}

void AnimatedBackdrop::resizeEvent(QResizeEvent* event) {
    // There is no layout here: the layer and the content are both given the full area by hand and
    // overlap.
    layer_->setGeometry(rect());
    if (child_ != nullptr) {
        child_->setGeometry(rect());
    }
    QWidget::resizeEvent(event);
}

void AnimatedBackdrop::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (held_) {
        return;
    }
    if (loop_->state() == QAbstractAnimation::Paused) {
        loop_->resume();
    } else if (loop_->state() == QAbstractAnimation::Stopped) {
        loop_->start();
    }
}

void AnimatedBackdrop::hideEvent(QHideEvent* event) {
    // Qt warns when a stopped animation is paused, and a held loop needs no second pause.
    if (loop_->state() == QAbstractAnimation::Running) {
        loop_->pause();
    }
    QWidget::hideEvent(event);
}

}  // namespace cutloom
