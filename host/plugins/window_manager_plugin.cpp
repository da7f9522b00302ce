#include "host/plugins/window_manager_plugin.h"

#include "app/platform/plugin_error.h"
#include "host/host_window.h"

#include <QCoreApplication>
#include <QGuiApplication>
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

QFuture<void> QtWindowManager::setSize(QSize logicalSize) {
    CUTLOOM_NEED_WINDOW(void)
    window_->resize(logicalSize);
    return pf::done();
}

QFuture<QSize> QtWindowManager::size() {
    CUTLOOM_NEED_WINDOW(QSize)
    return pf::value(window_->size());
}

namespace {

// How long a centred window that has no frame yet is watched for the one its window manager gives it.
constexpr int kFrameWaitMs = 5000;

// The window manager has put its frame around the window: the window's own area sits inside it.
bool framed(const QWidget& window) { return window.geometry().topLeft() != window.pos(); }

// The window's own area goes to the centre of its screen, the same whether or not the window manager
// has framed it yet: move() places the frame, whose offset stays zero until the frame is known.
void moveToCentre(QWidget& window) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    QRect inside(QPoint(), window.size());
    inside.moveCenter(screen->availableGeometry().center());
    window.move(inside.topLeft() - (window.geometry().topLeft() - window.pos()));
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
        QTimer::singleShot(kFrameWaitMs, this, [this, watch] {
            if (watch == frameWatches_) disconnect(frameWatch_);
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
