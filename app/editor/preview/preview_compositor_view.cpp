/*
 * Shows the compositor's layer tree in a widget, on an OpenGL surface where a context can be made
 * current and through the CPU renderer in paintEvent otherwise. Changed inputs, pictures or grades
 * mark the tree dirty for a later rebuild, while a new player frame just asks for another paint of
 * the tree at hand. Both renderers find the player pictures through frames_, which has to follow
 * the current pool and the main player's texture. What the view makes in GL belongs to the
 * surface's context: it is set up in initializeGl and paintGl and given back in releaseGl. Pointer
 * input and the drawing over the picture go to the canvas object, which is told the playhead and
 * the canvas rectangle.
 */
#include "app/editor/preview/preview_compositor_view.h"

#include "app/editor/preview/cpu_layer_renderer.h"
#include "app/player/mpv_player.h"
#include "app/editor/preview/preview_canvas.h"
#include "app/editor/preview/preview_image_cache.h"
#include "app/editor/preview/preview_players.h"
#include "app/editor/edits/editor_controller.h"
#include "app/ui/theme.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace cutloom {

// The GL surface: draws through the view and lets the pointer through to it.
class PreviewCompositorView::Surface : public QOpenGLWidget {
public:
    // The surface is a child of the view, so Qt deletes it from the base class destructor, after
    // the view's own members are gone.
    explicit Surface(PreviewCompositorView* view) : QOpenGLWidget(view), view_(view) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void initializeGL() override { view_->initializeGl(); }
    void paintGL() override { view_->paintGl(); }

private:
    PreviewCompositorView* view_;
};

bool PreviewCompositorView::glAvailable() {
    // The test runs once per process, on the first call, and its answer is kept. It asks for the
    // platform name, so the application object must exist by then.
    static const bool available = [] {
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
            return false;
        QOpenGLContext context;
        if (!context.create())
            return false;
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        surface.create();
        // Creating a context isn't proof enough: it must also become current on a surface, and is
        // let go again before both are destroyed.
        const bool current = surface.isValid() && context.makeCurrent(&surface);
        if (current)
            context.doneCurrent();
        return current;
    }();
    return available;
}

PreviewCompositorView::PreviewCompositorView(PreviewImageCache* images, QWidget* parent)
    : QWidget(parent), images_(images), compositor_(images, &grade_),
      frames_(std::make_unique<PlayerVideoFrames>()) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Rebuilds happen on these two timers only (and on a first paint or an explicit grab), so
    // however often the inputs change and the players report frames, the tree is built at most
    // once per frame interval; a paint in between draws the latest tree again.
    frameTimer_.setInterval(kFrameIntervalMs);
    frameTimer_.setTimerType(Qt::PreciseTimer);
    // During playback each tick rebuilds without looking at dirty_, since the picture is expected
    // to move all the time.
    connect(&frameTimer_, &QTimer::timeout, this, [this] {
        rebuild();
        requestFrame();
    });
    changeTimer_.setSingleShot(true);
    changeTimer_.setTimerType(Qt::PreciseTimer);
    connect(&changeTimer_, &QTimer::timeout, this, [this] {
        // A paint after a resize or a grab may have rebuilt the tree while this timer was waiting;
        // a second build would then give the same picture.
        if (!dirty_)
            return;
        rebuild();
        requestFrame();
    });
    if (images_ != nullptr)
        connect(images_, &PreviewImageCache::changed, this, &PreviewCompositorView::scheduleRebuild);
    connect(&grade_, &GradePreviewFrameState::changed, this, &PreviewCompositorView::scheduleRebuild);
    // Started before anything can call scheduleRebuild, because elapsed has no defined result on a
    // timer that was never started.
    sinceBuild_.start();
    // Without GL surface_ stays null, and that is what the other methods test to choose the CPU
    // path.
    if (glAvailable()) {
        surface_ = new Surface(this);
        surface_->setGeometry(rect());
    }
}

PreviewCompositorView::~PreviewCompositorView() {
    // The context's aboutToBeDestroyed comes from QOpenGLWidget's destructor, too late for the
    // members: release while everything is whole.
    disconnect(contextGone_);
    releaseGl();
}

QOpenGLWidget* PreviewCompositorView::glSurface() const {
    return surface_;
}

// Repaints the tree at hand without rebuilding it. Qt merges several update calls into one paint,
// so signals that come close together cost little.
void PreviewCompositorView::requestFrame() {
    if (surface_ != nullptr) {
        surface_->update();
    } else {
        update();
    }
}

void PreviewCompositorView::setInputs(CompositorInputs inputs) {
    // The connections are renewed only for a different pool; the usual call, with a moved
    // playhead, leaves them alone.
    if (inputs.overlays != inputs_.overlays) {
        for (const auto& connection : std::as_const(overlayConnections_))
            disconnect(connection);
        overlayConnections_.clear();
        if (inputs.overlays != nullptr) {
            overlayConnections_ << connect(inputs.overlays, &PreviewOverlayPlayers::changed, this, [this] {
                // Binding the outputs needs the surface's context to be current, so here it is
                // only noted; paintGl or grabPicture does it.
                bindPending_ = true;
                scheduleRebuild();
            });
            overlayConnections_ << connect(inputs.overlays, &PreviewOverlayPlayers::frameAvailable, this,
                                           &PreviewCompositorView::requestFrame);
            overlayConnections_ << connect(inputs.overlays, &QObject::destroyed, this, [this] {
                inputs_.overlays = nullptr;
                scheduleRebuild();
            });
            bindPending_ = true;
        }
    }
    // Stored only after the comparison above, which needs the previous pool pointer.
    inputs_ = std::move(inputs);
    frames_->overlays = inputs_.overlays;
    updateCanvasInputs();
    scheduleRebuild();
}

void PreviewCompositorView::setMainPlayer(MpvPlayer* player) {
    if (player == mainPlayer_)
        return;
    for (const auto& connection : std::as_const(playerConnections_))
        disconnect(connection);
    playerConnections_.clear();
    // The old texture is let go while mainPlayer_ still names its player. The new player's texture
    // isn't fetched here: paintGl does that as long as mainTexture_ is null.
    releaseMainTexture();
    mainPlayer_ = player;
    if (player != nullptr) {
        // While the main player runs, the tree follows it every frame interval.
        playerConnections_ << connect(player, &MediaPlayer::playingReported, this,
                                      &PreviewCompositorView::setPlaying);
        // The player's end frees its texture itself (before its engine goes); only the pointer is
        // dropped here.
        playerConnections_ << connect(player, &QObject::destroyed, this, [this] {
            mainTexture_ = nullptr;
            frames_->main = mainTexture_;
            mainPlayer_ = nullptr;
            requestFrame();
        });
    }
    requestFrame();
}

void PreviewCompositorView::setCanvas(PreviewCanvas* canvas) {
    // The old canvas is disconnected first; otherwise its destruction would later clear canvas_
    // although that already points to the new one.
    if (canvasObject_)
        disconnect(canvasObject_, nullptr, this, nullptr);
    canvas_ = canvas;
    canvasObject_ = canvas;
    if (canvas != nullptr) {
        connect(canvas, &PreviewCanvas::repaintNeeded, this, &PreviewCompositorView::requestFrame);
        connect(canvas, &QObject::destroyed, this, [this] {
            canvas_ = nullptr;
            requestFrame();
        });
    }
    updateCanvasInputs();
    requestFrame();
}

void PreviewCompositorView::setPlaying(bool playing) {
    if (playing == playing_)
        return;
    playing_ = playing;
    if (playing) {
        frameTimer_.start();
    } else {
        frameTimer_.stop();
        // The last tick may be older than the latest inputs, so the still picture gets one more
        // rebuild through the change timer.
        scheduleRebuild();
    }
}

double PreviewCompositorView::aspect() const {
    if (inputs_.controller == nullptr)
        return 9.0 / 16.0;
    const ReelAspectInfo& a = info(inputs_.controller->draft().aspect);
    // A height of 0 would divide by zero, so it gives the same 9:16 as a missing controller.
    return a.height > 0 ? double(a.width) / a.height : 9.0 / 16.0;
}

// Worked out anew on each call from the widget's size and the draft's aspect, in logical pixels,
// so there is no stored rectangle that could go stale.
QRectF PreviewCompositorView::canvasRect() const {
    return fitPreviewCanvas(QSizeF(size()), aspect()).canvas;
}

void PreviewCompositorView::scheduleRebuild() {
    dirty_ = true;
    if (playing_)
        return; // the frame timer picks it up
    // Changes that arrive while the timer runs are covered by the rebuild already due; restarting
    // it would push that rebuild further back with each change.
    if (changeTimer_.isActive())
        return;
    // At most one rebuild per frame interval: a change soon after a build waits for the interval.
    const qint64 elapsed = sinceBuild_.elapsed();
    // The wait is what is left of the interval since the last build. Once the interval has passed
    // it is 0, and the rebuild runs on the next turn of the event loop.
    changeTimer_.start(int(std::clamp<qint64>(kFrameIntervalMs - elapsed, 0, kFrameIntervalMs)));
}

void PreviewCompositorView::rebuild() {
    // Cleared before the build, so a change signalled while the tree is being built marks it dirty
    // again and isn't lost.
    dirty_ = false;
    sinceBuild_.restart();
    // The ratio comes from the widget at each build and replaces what the caller passed, so a move
    // to another screen is taken up.
    inputs_.dpr = devicePixelRatioF();
    const QRectF canvas = canvasRect();
    layer_ = compositor_.build(inputs_, canvas.size());
}

// Gives a tree that matches the latest inputs, for callers that can't wait for the timer, such as
// grabPicture. paintedLayer below accepts a dirty tree instead.
const Layer& PreviewCompositorView::layer() {
    if (dirty_ || !layer_)
        rebuild();
    return layer_;
}

const Layer& PreviewCompositorView::paintedLayer() {
    // A tree of another size wouldn't fit the canvas after a resize, so that case is rebuilt at
    // once; a merely dirty tree is left to the timers.
    if (!layer_ || layer_->size != canvasRect().size())
        rebuild();
    return layer_;
}

// Wraps the canvas tree in a layer of the whole widget, because the GL renderer fills the entire
// surface. The CPU path moves its painter instead.
Layer PreviewCompositorView::widgetLayer() {
    const QRectF canvas = canvasRect();
    const QSizeF outer(size());
    return placeLayer(outer, canvas, paintedLayer());
}

QImage PreviewCompositorView::grabGl(const Layer& picture, const QSizeF& size) {
    // The caller must already have made the surface's context current; the framebuffer below is
    // created in it.
    if (!glReady_)
        return {};
    const qreal ratio = surface_->devicePixelRatioF();
    // Rounded up so that a broken last pixel isn't cut off: 450.5 at a ratio of 1.5 is 675.75 and
    // becomes 676.
    const QSize pixels(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)));
    if (pixels.isEmpty())
        return {};
    QOpenGLFramebufferObject fbo(pixels);
    if (!fbo.isValid())
        return {};
    renderer_.render(picture, fbo.handle(), pixels, ratio, frames_.get());
    QImage image = fbo.toImage();
    // With the ratio set, the image's logical size corresponds to the canvas again and not to its
    // raw pixels.
    image.setDevicePixelRatio(ratio);
    return image;
}

QImage PreviewCompositorView::grabPicture() {
    const QRectF canvas = canvasRect();
    if (canvas.isEmpty())
        return {};
    const Layer& picture = layer();
    if (glReady_ && surface_ != nullptr && surface_->context() != nullptr) {
        surface_->makeCurrent();
        // A grab can come before the next paint, so a pending binding is made up for here, while
        // the context is current.
        if (bindPending_ && inputs_.overlays != nullptr) {
            inputs_.overlays->bindOutputs();
            bindPending_ = false;
        }
        // The offscreen renderer has a context of its own: the pool's pictures live in the surface's
        // context, so the picture is drawn here into a framebuffer of the surface's.
        QImage image = grabGl(picture, canvas.size());
        surface_->doneCurrent();
        // A null image means that the framebuffer couldn't be made; the grab then falls through to
        // the CPU renderer.
        if (!image.isNull())
            return image;
    }
    return CpuLayerRenderer::renderLayer(picture, devicePixelRatioF(), frames_.get());
}

void PreviewCompositorView::initializeGl() {
    glReady_ = renderer_.initialize();
    if (glReady_ && renderer_.maxTextureSize() > 0)
        grade_.setMaxTextureSize(renderer_.maxTextureSize());
    // Drops the connection to the previous context, so that only the current one can trigger the
    // release.
    disconnect(contextGone_);
    // Moving the widget into another window replaces its context: everything made in the old one
    // (the renderer's objects, the main player's texture) goes with it and is made again by the
    // next initializeGL.
    contextGone_ = connect(
        surface_->context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] { releaseGl(); },
        Qt::DirectConnection);
    // Whatever was bound in an earlier context doesn't carry over, so the pool's outputs are bound
    // again on the next paint.
    bindPending_ = true;
}

void PreviewCompositorView::paintGl() {
    const qreal ratio = surface_->devicePixelRatioF();
    const QSize pixels(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
    QOpenGLFunctions* gl = surface_->context()->functions();
    // When the renderer couldn't be set up the surface is cleared to transparent, and the canvas's
    // own drawing below still appears.
    if (!glReady_) {
        gl->glClearColor(0.f, 0.f, 0.f, 0.f);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    } else {
        if (bindPending_ && inputs_.overlays != nullptr) {
            inputs_.overlays->bindOutputs();
            bindPending_ = false;
        }
        // Asked for here because the context is current during a paint. If the player has no
        // texture yet, the pointer stays null and the next paint asks again.
        if (mainPlayer_ && !mainTexture_) {
            mainTexture_ = mainPlayer_->frameTexture();
            frames_->main = mainTexture_;
            if (mainTexture_) {
                mainTexture_->bind();
                connect(mainTexture_, &MpvFrameTexture::frameAvailable, this,
                        &PreviewCompositorView::requestFrame, Qt::UniqueConnection);
            }
        }
        renderer_.render(widgetLayer(), surface_->defaultFramebufferObject(), pixels, ratio, frames_.get());
    }
    // The painter starts after the raw GL drawing, so the canvas's drawing lies over the picture.
    // It is ended before the signal, so receivers find the frame complete.
    QPainter painter(surface_);
    paintCanvas(painter);
    painter.end();
    Q_EMIT frameDrawn();
}

void PreviewCompositorView::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    if (surface_ != nullptr)
        return; // the surface draws
    // No GL here: the same tree on the CPU.
    QPainter painter(this);
    const QRectF canvas = canvasRect();
    if (!canvas.isEmpty()) {
        painter.save();
        // The tree starts at its own origin, so the painter is moved to the canvas corner, then
        // restored because paintCanvas works in widget coordinates.
        painter.translate(canvas.topLeft());
        CpuLayerRenderer::drawLayer(painter, paintedLayer(), frames_.get());
        painter.restore();
    }
    paintCanvas(painter);
    painter.end();
    Q_EMIT frameDrawn();
}

void PreviewCompositorView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (surface_ != nullptr)
        surface_->setGeometry(rect());
    // The canvas object learns the new rectangle at once, so pointer positions are right even
    // before the rebuild has run.
    updateCanvasInputs();
    scheduleRebuild();
}

void PreviewCompositorView::mousePressEvent(QMouseEvent* event) {
    // The base handler isn't called when a canvas takes the event: it would ignore the press and
    // so pass it on to the parent widget.
    if (canvas_ != nullptr) {
        canvas_->mousePressEvent(event);
        return;
    }
    QWidget::mousePressEvent(event);
}

void PreviewCompositorView::mouseMoveEvent(QMouseEvent* event) {
    if (canvas_ != nullptr) {
        canvas_->mouseMoveEvent(event);
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void PreviewCompositorView::mouseReleaseEvent(QMouseEvent* event) {
    if (canvas_ != nullptr) {
        canvas_->mouseReleaseEvent(event);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void PreviewCompositorView::contextMenuEvent(QContextMenuEvent* event) {
    // The canvas opens its menu from the right button's press (its screen callback); the event is
    // taken here so that no parent opens another menu over it.
    if (canvas_ != nullptr) {
        // A menu asked for by key has no mouse press before it, so it is opened here; the closure
        // turns the canvas's point into a screen position.
        if (event->reason() == QContextMenuEvent::Keyboard) {
            canvas_->openContextMenuFromKeyboard([this](QPointF at) { return mapToGlobal(at.toPoint()); });
        }
        event->accept();
        return;
    }
    QWidget::contextMenuEvent(event);
}

void PreviewCompositorView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    // The ring appears only when focus came by keyboard or shortcut, not after a click.
    focusRing_ = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    requestFrame();
}

void PreviewCompositorView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    focusRing_ = false;
    requestFrame();
}

void PreviewCompositorView::releaseGl() {
    // Both the destructor and the end of the context lead here, so a call with nothing left to
    // free has to do nothing.
    if (!glReady_ && !mainTexture_)
        return;
    // The release still runs when the context is missing or invalid, but then without making it
    // current.
    const bool current =
        surface_ != nullptr && surface_->context() != nullptr && surface_->context()->isValid();
    if (current)
        surface_->makeCurrent();
    releaseMainTexture();
    if (glReady_)
        renderer_.release();
    // From here on, grabs use the CPU renderer until initializeGl has succeeded again.
    glReady_ = false;
    if (current)
        surface_->doneCurrent();
}

void PreviewCompositorView::releaseMainTexture() {
    if (mainTexture_) {
        // Disconnected before the release, so a late frame signal from this texture can't ask the
        // view for another paint.
        disconnect(mainTexture_, nullptr, this, nullptr);
        mainTexture_->release();
    }
    mainTexture_ = nullptr;
    // frames_ holds the same pointer and must be cleared with it, or a renderer would go on
    // reading a released texture.
    frames_->main = mainTexture_;
}

void PreviewCompositorView::paintCanvas(QPainter& painter) {
    if (canvas_ != nullptr)
        canvas_->paint(painter);
    // The rectangle is drawn in by 1 on each side so that the ring's stroke isn't cut off at the
    // widget's edge.
    if (focusRing_ && hasFocus())
        theme::paintFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 6);
}

void PreviewCompositorView::updateCanvasInputs() {
    if (canvas_ != nullptr)
        canvas_->setInputs(inputs_.playheadMs, canvasRect(), inputs_.assets, QSizeF(size()));
}

} // namespace cutloom
