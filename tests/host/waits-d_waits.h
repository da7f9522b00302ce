#pragma once
// What the inspector walks wait for after a key or a click: the keys handled, the screen changed
// and settled, a window of the program opened or gone, a dialog holding the keyboard. And the
// media of a suite, made once and copied into each case's home.

#include "tests/host/host_desktop.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A picture of `area` of the screen (all of it when `area` is null), kept nowhere.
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

// `key` `times` times over, for pressKeys.
inline QStringList repeated(const QString& key, int times) {
    QStringList keys;
    for (int i = 0; i < times; ++i) keys << key;
    return keys;
}

// Keys typed into the main window (activated once) in one go. X queues them and the program takes
// them in order, so keys within one control or from control to control need no pause. A key that
// changes what the pane shows (the document, a section opened) or opens a window is followed by a
// wait for that before the next keys: the pane builds itself anew after the key was handled.
inline void pressKeys(const Desktop& desktop, const QStringList& keys) {
    tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), desktop.mainWindow().id});
    tool(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys);
}

// Waits until `area` of the screen differs from `before` in at least `pixels` pixels (the screen
// has followed a key or a click), then until it has stopped changing.
inline bool screenChanged(const QImage& before, const QRect& area, int pixels = 60, int timeoutMs = 10000) {
    const bool changed = spinUntil([&] {
        const QImage now = grabScreen(area);
        return !now.isNull() && differingPixels(before, now) >= pixels;
    }, timeoutMs);
    return changed && screenStill(area, timeoutMs);
}

// Waits until `area` of the screen shows `expected` again, pixel for pixel.
inline bool screenShows(const QImage& expected, const QRect& area, int timeoutMs = 10000) {
    return spinUntil([&] { return grabScreen(area) == expected; }, timeoutMs);
}

// The program's viewable windows other than the main one: open choices, menus, dialogs.
inline QList<XWindow> otherWindows(const Desktop& desktop) {
    const QString main = desktop.mainWindow().id;
    QList<XWindow> windows;
    for (const XWindow& w : desktop.appWindows()) {
        if (w.viewable && w.id != main && w.geometry.width() > 0) windows.append(w);
    }
    return windows;
}

// Waits for a window of the program over `at` (a choice's list opens over the choice; a tooltip
// opens beside the pointer, never under it) and returns it.
inline std::optional<XWindow> windowOver(const Desktop& desktop, const QPoint& at, int timeoutMs = 10000) {
    std::optional<XWindow> found;
    spinUntil([&] {
        for (const XWindow& w : otherWindows(desktop)) {
            if (w.geometry.contains(at)) {
                found = w;
                return true;
            }
        }
        return false;
    }, timeoutMs);
    return found;
}

// Waits until the window `id` is no longer shown.
inline bool windowGone(const Desktop& desktop, const QString& id, int timeoutMs = 10000) {
    return spinUntil([&] {
        const QList<XWindow> windows = otherWindows(desktop);
        return std::none_of(windows.begin(), windows.end(), [&](const XWindow& w) { return w.id == id; });
    }, timeoutMs);
}

// Waits until the window manager has made the window `id` the active one (the keys typed go to it).
inline bool windowActive(const QString& id, int timeoutMs = 10000) {
    return spinUntil([&] { return tool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed() == id; }, timeoutMs);
}

// Copies the suite's media (made once, in `from`) into a case's home under the same names.
inline bool copyMedia(const QString& from, const TempDir& home, const QStringList& names) {
    for (const QString& name : names) {
        const QString to = home.filePath(name);
        if (!QDir().mkpath(QFileInfo(to).absolutePath()) || !QFile::copy(QDir(from).filePath(name), to)) return false;
    }
    return true;
}

}  // namespace
