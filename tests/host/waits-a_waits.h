#pragma once
// Waits the desktop walks share beyond host_desktop.h: the keyboard's window as the desktop has it.

#include "tests/host/host_desktop.h"

namespace {
// The window the window manager has made active: keys typed without a target go to it.
inline qlonglong activeWindowId() {
    return tool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed().toLongLong(nullptr, 0);
}

// Waits until `window` is the active one (a dialog that has just mapped takes the keyboard only
// once the window manager has given it the focus).
inline bool becomesActive(const XWindow& window, int timeoutMs = 15000) {
    const qlonglong id = window.id.toLongLong(nullptr, 0);
    return spinUntil([&] { return activeWindowId() == id; }, timeoutMs);
}
}  // namespace

namespace {
// A picture of `area` of the screen (the whole screen without one), not kept.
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

// Waits until `area` of the screen differs from `before` (a picture of the same area) and has
// stopped changing: the screen has followed an input that changes what it shows there.
inline bool changedAndStill(const QImage& before, const QRect& area, int timeoutMs = 15000) {
    return spinUntil([&] { return differingPixels(before, grabScreen(area)) > 200 && screenStill(area, 3000); }, timeoutMs);
}
}  // namespace
