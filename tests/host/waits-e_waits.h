#pragma once
// Waits several desktop walks share beside host_desktop.h: a window of the program that opened or
// went, the window that has the keyboard, a part of the screen that followed a click or a key, and
// keys typed in one go.

#include "tests/host/host_desktop.h"

#include <QTemporaryFile>

namespace {

// A picture of `area` of the screen (the whole screen when `area` is empty).
inline QImage grabScreen(const QRect& area = QRect()) {
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/grab-XXXXXX.png"));
    if (!file.open()) return QImage();
    file.close();
    QStringList args{QStringLiteral("-window"), QStringLiteral("root")};
    if (area.isValid()) {
        args << QStringLiteral("-crop")
             << QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.left()).arg(area.top());
    }
    tool(QStringLiteral("import"), args << file.fileName());
    return QImage(file.fileName()).convertToFormat(QImage::Format_RGB32);
}

// Waits until `area` no longer looks like `before` (a picture of the same area taken earlier): at
// least `pixels` of it changed, and then it stood still. This is "the screen has followed" for a
// click or key that changes a known part of it (a pane rebuilt, a page shown).
inline bool areaChanged(const QRect& area, const QImage& before, int pixels = 400, int timeoutMs = 15000) {
    return spinUntil([&] { return differingPixels(before, grabScreen(area)) >= pixels; }, timeoutMs) &&
           screenStill(area, timeoutMs);
}

// The program's window that was not open (viewable) in `before` and is now, at least `minimum` in size.
inline std::optional<XWindow> newWindow(const Desktop& desktop, const QList<XWindow>& before,
                                        const QSize& minimum = QSize(200, 120), int timeoutMs = 15000) {
    std::optional<XWindow> found;
    spinUntil([&] {
        for (const XWindow& w : desktop.appWindows()) {
            const bool known = std::any_of(before.begin(), before.end(), [&](const XWindow& b) { return b.id == w.id && b.viewable; });
            if (w.viewable && !known && w.geometry.width() > minimum.width() && w.geometry.height() > minimum.height()) {
                found = w;
                return true;
            }
        }
        return false;
    }, timeoutMs);
    return found;
}

inline bool windowGone(const Desktop& desktop, const XWindow& window, int timeoutMs = 15000) {
    return spinUntil([&] {
        for (const XWindow& w : desktop.appWindows()) {
            if (w.id == window.id && w.viewable) return false;
        }
        return true;
    }, timeoutMs);
}

// Waits until the window manager has given `window` the keyboard (keys typed without a target go
// there), as after a dialog opened or closed.
inline bool activeWindowIs(const XWindow& window, int timeoutMs = 10000) {
    return spinUntil([&] { return tool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed() == window.id; },
                     timeoutMs);
}

// The same for the main window, asked afresh each time: the program may map its main window anew
// (a window found at the start is not always the one that is there later).
inline bool mainWindowActive(const Desktop& desktop, int timeoutMs = 10000) {
    return spinUntil([&] {
        return tool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed() == desktop.mainWindow().id;
    }, timeoutMs);
}

// Keys typed in one go into whatever window has the keyboard; X queues them, so the program handles
// them in order.
inline void typeKeys(const QStringList& keys) {
    if (keys.isEmpty()) return;
    tool(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys);
}

// `key` `times` times.
inline QStringList repeated(const QString& key, int times) {
    QStringList keys;
    for (int i = 0; i < times; ++i) keys << key;
    return keys;
}

// Keys typed in one go into the main window (activated first).
inline void keysToMain(const Desktop& desktop, const QStringList& keys) {
    tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), desktop.mainWindow().id});
    typeKeys(keys);
}

}  // namespace
