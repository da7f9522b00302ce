#include "host/plugins/window_manager_plugin.h"

#include "app/platform/plugin_error.h"
#include "host/host_window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

using cutloom::WindowEvent;
namespace pf = cutloom::plugin_future;

QtWindowManager::QtWindowManager(HostWindow* window, QObject* parent) : QObject(parent), window_(window) {
    window->setCloseRequestHandler([this] { emitEvent(WindowEvent::close); });
    connect(window, &HostWindow::activated, this,
            [this](bool active) { emitEvent(active ? WindowEvent::focus : WindowEvent::blur); });
    connect(window, &HostWindow::resized, this, [this] { emitEvent(WindowEvent::resize); });
    connect(window, &HostWindow::moved, this, [this] { emitEvent(WindowEvent::move); });
    connect(window, &HostWindow::windowStateChangedTo, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
        const auto changed = [&](Qt::WindowState s) { return (before & s) != (now & s); };
        if (changed(Qt::WindowMinimized)) {
            emitEvent((now & Qt::WindowMinimized) ? WindowEvent::minimize : WindowEvent::restore);
        }
        if (changed(Qt::WindowMaximized)) {
            emitEvent((now & Qt::WindowMaximized) ? WindowEvent::maximize : WindowEvent::unmaximize);
        }
        if (changed(Qt::WindowFullScreen)) {
            emitEvent((now & Qt::WindowFullScreen) ? WindowEvent::enterFullScreen : WindowEvent::leaveFullScreen);
        }
    });
}

void QtWindowManager::emitEvent(WindowEvent event) {
    if (listener_) {
        listener_(event);
    }
}

#define CUTLOOM_NEED_WINDOW(T)                                       \
    if (window_.isNull()) {                                          \
        return pf::failed<T>(QStringLiteral("the window is gone"));  \
    }

QFuture<void> QtWindowManager::ensureInitialized() {
    CUTLOOM_NEED_WINDOW(void)
    return pf::done();
}

QFuture<void> QtWindowManager::waitUntilReadyToShow() {
    CUTLOOM_NEED_WINDOW(void)
    window_->winId();  // creates the native window
    return pf::done();
}

QFuture<void> QtWindowManager::setTitleBarNormal(bool normal) {
    CUTLOOM_NEED_WINDOW(void)
    const bool visible = window_->isVisible();
    window_->setWindowFlag(Qt::FramelessWindowHint, !normal);
    if (visible) {
        window_->show();
    }
    return pf::done();
}

QFuture<bool> QtWindowManager::isFullScreen() {
    CUTLOOM_NEED_WINDOW(bool)
    return pf::value(window_->isFullScreen());
}

QFuture<void> QtWindowManager::setFullScreen(bool fullScreen) {
    CUTLOOM_NEED_WINDOW(void)
    window_->setWindowState(fullScreen ? (window_->windowState() | Qt::WindowFullScreen)
                                       : (window_->windowState() & ~Qt::WindowFullScreen));
    return pf::done();
}

QFuture<bool> QtWindowManager::isMaximized() {
    CUTLOOM_NEED_WINDOW(bool)
    return pf::value(window_->isMaximized());
}

QFuture<void> QtWindowManager::unmaximize() {
    CUTLOOM_NEED_WINDOW(void)
    window_->setWindowState(window_->windowState() & ~Qt::WindowMaximized);
    return pf::done();
}

QFuture<bool> QtWindowManager::isMinimized() {
    CUTLOOM_NEED_WINDOW(bool)
    return pf::value(window_->isMinimized());
}

QFuture<void> QtWindowManager::restore() {
    CUTLOOM_NEED_WINDOW(void)
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    return pf::done();
}

QFuture<bool> QtWindowManager::isVisible() {
    CUTLOOM_NEED_WINDOW(bool)
    return pf::value(window_->isVisible());
}

namespace {

QScreen* screenOf(const QWidget& window) { return window.screen() ? window.screen() : QGuiApplication::primaryScreen(); }

// The window manager's frame round the window's own area; none while it is not known.
QMargins frameMargins(const QWidget& window) {
    const QRect inside = window.geometry();
    const QRect frame = window.frameGeometry();
    return {inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
            frame.bottom() - inside.bottom()};
}

// The largest size of the window's own area whose frame fits the screen's free area (the screen
// less its panels).
QSize roomFor(const QWidget& window) {
    const QScreen* screen = screenOf(window);
    if (screen == nullptr) return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    return screen->availableGeometry().size().shrunkBy(frameMargins(window));
}

}  // namespace

QFuture<void> QtWindowManager::setSize(QSize logicalSize) {
    CUTLOOM_NEED_WINDOW(void)
    // The size asked for where the screen holds it; on a smaller screen, as much as it holds, so
    // that neither the title bar nor the bottom edge is out of reach.
    window_->resize(logicalSize.boundedTo(roomFor(*window_)));
    return pf::done();
}

QFuture<QSize> QtWindowManager::size() {
    CUTLOOM_NEED_WINDOW(QSize)
    return pf::value(window_->size());
}

namespace {

// How long a centred window that has no frame yet is watched for the one its window manager gives it.
constexpr int kFrameWaitMs = 5000;
// How often the window is looked at for its frame while it is awaited.
constexpr int kFrameLookMs = 50;

// The window manager has put its frame around the window: the window's own area sits inside it.
bool framed(const QWidget& window) { return window.geometry().topLeft() != window.pos(); }

// The window's own area goes to the centre of its screen's free area, the same whether or not the
// window manager has framed it yet: move() places the frame, whose offset stays zero until the frame
// is known. A frame that would then stand past an edge of the free area (its title bar above the
// screen's top, its bottom under a panel) is moved in, its top left first.
void moveToCentre(QWidget& window) {
    QScreen* screen = screenOf(window);
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    const QMargins margins = frameMargins(window);
    QRect inside(QPoint(), window.size());
    inside.moveCenter(area.center());
    QRect frame = inside.marginsAdded(margins);
    if (frame.bottom() > area.bottom()) frame.moveBottom(area.bottom());
    if (frame.right() > area.right()) frame.moveRight(area.right());
    if (frame.top() < area.top()) frame.moveTop(area.top());
    if (frame.left() < area.left()) frame.moveLeft(area.left());
    window.move(frame.topLeft());
}

// Whether the framed window lies whole on its screen's free area.
bool onFreeArea(const QWidget& window) {
    const QScreen* screen = screenOf(window);
    return screen == nullptr || screen->availableGeometry().contains(window.frameGeometry());
}

}  // namespace

QFuture<void> QtWindowManager::center() {
    CUTLOOM_NEED_WINDOW(void)
    const QPoint before = window_->pos();
    moveToCentre(*window_);
    disconnect(frameWatch_);
    // A window manager that frames the window after this may place it back where it was before the
    // move (openbox does now and then, for a window shown just before): once the frame is there
    // and the window is back at its old place, it goes to the centre again. Anywhere else (the
    // user has moved it) it stays. Once, and only while the frame is awaited.
    if (!framed(*window_)) {
        const int watch = ++frameWatches_;
        frameWatch_ = connect(window_, &HostWindow::moved, this, [this, before] {
            if (window_.isNull() || !framed(*window_)) return;
            disconnect(frameWatch_);
            if (window_->pos() == before || window_->geometry().topLeft() == before) moveToCentre(*window_);
        });
        // The frame usually comes without a move of the window's own area (the manager puts the
        // title bar above it), so no event tells of it: it is looked for while it is awaited. A
        // frame that makes the window too big for the free area (its size was fitted before the
        // frame was known, on a small screen) takes its room from the window's own area, once.
        auto* look = new QTimer(this);
        look->setInterval(kFrameLookMs);
        connect(look, &QTimer::timeout, this, [this, look, watch] {
            if (watch != frameWatches_ || window_.isNull()) {
                look->stop();
                look->deleteLater();
                return;
            }
            if (!framed(*window_)) return;
            look->stop();
            look->deleteLater();
            if (onFreeArea(*window_) || window_->isMaximized() || window_->isFullScreen()) return;
            window_->resize(window_->size().boundedTo(roomFor(*window_)));
            moveToCentre(*window_);
        });
        look->start();
        QTimer::singleShot(kFrameWaitMs, this, [this, watch, look = QPointer<QTimer>(look)] {
            if (watch == frameWatches_) disconnect(frameWatch_);
            if (look) look->deleteLater();
        });
    }
    return pf::done();
}

QFuture<void> QtWindowManager::setMinimumSize(QSize logicalSize) {
    CUTLOOM_NEED_WINDOW(void)
    window_->setMinimumSize(logicalSize);
    return pf::done();
}

QFuture<void> QtWindowManager::setTitle(const QString& title) {
    CUTLOOM_NEED_WINDOW(void)
    window_->setWindowTitle(title);
    return pf::done();
}

QFuture<void> QtWindowManager::show(bool inactive) {
    CUTLOOM_NEED_WINDOW(void)
    window_->setAttribute(Qt::WA_ShowWithoutActivating, inactive);
    window_->show();
    if (!inactive) {
        window_->raise();
        window_->activateWindow();
    }
    return pf::done();
}

QFuture<void> QtWindowManager::hide() {
    CUTLOOM_NEED_WINDOW(void)
    window_->hide();
    return pf::done();
}

QFuture<void> QtWindowManager::focus() {
    CUTLOOM_NEED_WINDOW(void)
    window_->activateWindow();
    window_->setFocus(Qt::ActiveWindowFocusReason);
    return pf::done();
}

QFuture<void> QtWindowManager::setPreventClose(bool prevent) {
    CUTLOOM_NEED_WINDOW(void)
    window_->setPreventClose(prevent);
    return pf::done();
}

QFuture<void> QtWindowManager::destroy() {
    CUTLOOM_NEED_WINDOW(void)
    window_->setPreventClose(false);
    window_->hide();
    // The host's event loop ends once the window is gone; the host frees the window after it.
    // exit(), not quit(): a quit asks every window to close first, and one that still refuses to
    // close would keep the loop running.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    return pf::done();
}

void QtWindowManager::setEventListener(std::function<void(WindowEvent)> listener) { listener_ = std::move(listener); }
