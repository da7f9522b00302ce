#pragma once
// Window-management plug-in: the top-level window as the application steers it. Every call is
// asynchronous (the host may answer later); window events arrive through the listener on the UI thread.

#include <QFuture>
#include <QSize>
#include <QString>
#include <functional>

namespace cutloom {

enum class WindowEvent { close, focus, blur, maximize, unmaximize, minimize, restore, resize, move, enterFullScreen, leaveFullScreen };

class WindowManagerPlugin {
public:
    virtual ~WindowManagerPlugin() = default;
    virtual QFuture<void> ensureInitialized() = 0;
    // Completes once the window can be shown (its native window exists).
    virtual QFuture<void> waitUntilReadyToShow() = 0;
    // true: the normal title bar with the window buttons.
    virtual QFuture<void> setTitleBarNormal(bool normal) = 0;
    virtual QFuture<bool> isFullScreen() = 0;
    virtual QFuture<void> setFullScreen(bool fullScreen) = 0;
    virtual QFuture<bool> isMaximized() = 0;
    virtual QFuture<void> unmaximize() = 0;
    virtual QFuture<bool> isMinimized() = 0;
    virtual QFuture<void> restore() = 0;
    virtual QFuture<bool> isVisible() = 0;
    virtual QFuture<void> setSize(QSize logicalSize) = 0;
    virtual QFuture<QSize> size() = 0;
    virtual QFuture<void> center() = 0;
    virtual QFuture<void> setMinimumSize(QSize logicalSize) = 0;
    virtual QFuture<void> setTitle(const QString& title) = 0;
    // inactive false: the window is raised and activated.
    virtual QFuture<void> show(bool inactive) = 0;
    virtual QFuture<void> hide() = 0;
    virtual QFuture<void> focus() = 0;
    // While set, the close button only reports WindowEvent::close.
    virtual QFuture<void> setPreventClose(bool prevent) = 0;
    // Closes and releases the window; the host's event loop ends after it.
    virtual QFuture<void> destroy() = 0;
    virtual void setEventListener(std::function<void(WindowEvent)> listener) = 0;
};

}  // namespace cutloom
