#pragma once
// Waits of the desktop walks for what the screen shows: a part of the screen that has followed an
// action, a window of the host that opened or went, the error notice at the foot of a page. Each
// has a deadline (stretched like every spin) and answers false when the thing did not happen.

#include "tests/host/host_desktop.h"

namespace {

// A picture of `area` of the screen, all of it when `area` is not valid.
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

// Waits until `area` no longer looks as it did in `before` (a grabScreen of the same area).
inline bool screenChanged(const QImage& before, const QRect& area = QRect(), int timeoutMs = 10000) {
    return spinUntil([&] { return differingPixels(before, grabScreen(area)) >= 60; }, timeoutMs);
}

// Waits until `area` has changed from `before` and then stopped changing: the screen has followed
// an action whose result shows there. A still screen alone can be the one from before the action,
// drawn again by nothing yet on a busy machine.
inline bool screenFollowed(const QImage& before, const QRect& area = QRect(), int timeoutMs = 10000) {
    return screenChanged(before, area, timeoutMs) && screenStill(area, timeoutMs);
}

// The ids of the host's windows that are mapped now.
inline QStringList viewableWindowIds(const Desktop& desktop) {
    QStringList ids;
    for (const XWindow& w : desktop.appWindows()) {
        if (w.viewable) ids << w.id;
    }
    return ids;
}

// Waits for a window of the host that was not mapped in `before` (a menu, a dialog: taller than a
// tooltip) and gives it.
inline std::optional<XWindow> newWindow(const Desktop& desktop, const QStringList& before, int timeoutMs = 10000) {
    std::optional<XWindow> opened;
    spinUntil([&] {
        for (const XWindow& w : desktop.appWindows()) {
            if (w.viewable && !before.contains(w.id) && w.geometry.height() > 40) {
                opened = w;
                return true;
            }
        }
        return false;
    }, timeoutMs);
    return opened;
}

// Waits for a dialog of the host to open and to hold the keyboard, so that typing goes into it.
inline std::optional<XWindow> activeNewWindow(const Desktop& desktop, const QStringList& before, int timeoutMs = 10000) {
    const std::optional<XWindow> opened = newWindow(desktop, before, timeoutMs);
    if (!opened) return std::nullopt;
    const bool active = spinUntil([&] {
        tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), opened->id});
        return tool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed() ==
               QString::number(opened->id.toULongLong(nullptr, 0));
    }, timeoutMs);
    return active ? opened : std::nullopt;
}

// Waits until the window `id` is no longer mapped (closed or hidden).
inline bool windowGone(const Desktop& desktop, const QString& id, int timeoutMs = 10000) {
    return spinUntil([&] { return !viewableWindowIds(desktop).contains(id); }, timeoutMs);
}

// The error notice at the foot of a page (the error colour of the theme), as a box of a picture.
inline const QColor kErrorNotice{0xFF, 0x5C, 0x5C};
inline QRect errorNotice(const QImage& shot) {
    const auto [box, count] = colourBox(shot, kErrorNotice, 6);
    return count > 2000 ? box : QRect();
}

}  // namespace
