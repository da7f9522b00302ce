/*
 * Steers the host window and reports its changes as WindowEvent values to one listener. Requests
 * act on the window directly, while changes come back through the window's signals and
 * emitEvent().
 */
#pragma once
// Window management over the host window (Qt widgets).

#include "app/platform/window_manager.h"

#include <QObject>
#include <QPointer>

class HostWindow;

class QtWindowManager : public QObject, public cutloom::WindowManagerPlugin {
    Q_OBJECT
public:
    // The window must not be null: its close handler and signals are hooked up without a check.
    explicit QtWindowManager(HostWindow* window, QObject* parent = nullptr);

    QFuture<void> ensureInitialized() override;
    QFuture<void> waitUntilReadyToShow() override;
    QFuture<void> setTitleBarNormal(bool normal) override;
    QFuture<bool> isFullScreen() override;
    QFuture<void> setFullScreen(bool fullScreen) override;
    QFuture<bool> isMaximized() override;
    QFuture<void> unmaximize() override;
    QFuture<bool> isMinimized() override;
    QFuture<void> restore() override;
    QFuture<bool> isVisible() override;
    QFuture<void> setSize(QSize logicalSize) override;
    QFuture<QSize> size() override;
    QFuture<void> center() override;
    QFuture<void> setMinimumSize(QSize logicalSize) override;
    QFuture<void> setTitle(const QString& title) override;
    QFuture<void> show(bool inactive) override;
    QFuture<void> hide() override;
    QFuture<void> focus() override;
    QFuture<void> setPreventClose(bool prevent) override;
    QFuture<void> destroy() override;
    void setEventListener(std::function<void(cutloom::WindowEvent)> listener) override;

private:
    void emitEvent(cutloom::WindowEvent event);
    // Not owned; it turns null when the window is destroyed, and requests then fail instead of
    // touching it.
    QPointer<HostWindow> window_;
    std::function<void(cutloom::WindowEvent)> listener_;
    // The last centring's wait for the window manager's frame, and how many waits there have been.
    QMetaObject::Connection frameWatch_;
    // Numbers each wait so that timers of an older one stand down: once a second wait makes this
    // 2, those holding 1 stop.
    int frameWatches_ = 0;
};
