#pragma once
// What a desktop walk waits for after a key or a click, never a fixed time: the screen having
// answered, a window of the program opened, gone or holding the keyboard; and keys typed in one go.
// Every wait has a deadline (stretched by CUTLOOM_TEST_SLOWDOWN through spinUntil) and says whether
// what it waits for happened, so that the check after it can name what did not.

#include "tests/host/host_desktop.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace {

// Fewer differing pixels than this between two pictures is no change: a blinking text caret.
inline constexpr int kCaretPixels = 60;

// `key` `times` times over, for typeKeys.
inline QStringList repeated(const QString& key, int times) { return QStringList(times, key); }

// Keys typed into the main window (activated first), one after the other in one run of xdotool.
// X queues them and the program takes them in order, so keys within one control or from control to
// control need no pause. A key that rebuilds what a pane shows or opens a window is followed by a
// wait for that before the next keys.
inline void typeKeys(const Desktop& desktop, const QStringList& keys) {
    tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), desktop.mainWindow().id});
    if (!keys.isEmpty()) tool(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys);
}

// The picture a later wait compares with, taken before the step; a busy desktop can leave a grab
// without an answer, so it is asked again.
inline QImage pictureBefore(const QRect& area = QRect()) {
    QImage picture;
    spinUntil([&] { return !(picture = grabScreen(area)).isNull(); }, 5000);
    return picture;
}

// screenshot(), whose picture is also the one the next step's wait compares with (asked again when
// the grab failed).
inline QImage keptShot(const TempDir& dir, const QString& name) {
    const QImage shot = screenshot(dir, name);
    return shot.isNull() ? pictureBefore() : shot;
}

// Waits until `area` (all of the screen when not valid) shows something else than `before` did, in
// at least `pixels` pixels: the program has taken the step and drawn its answer. A failed grab is
// no change. `shown`, when given, receives the changed picture.
inline bool screenChanged(const QImage& before, const QRect& area = QRect(), int timeoutMs = 15000,
                          QImage* shown = nullptr, int pixels = kCaretPixels) {
    if (before.isNull()) return false;
    return spinUntil([&] {
        const QImage now = grabScreen(area);
        if (now.isNull() || differingPixels(before, now) < pixels) return false;
        if (shown) *shown = now;
        return true;
    }, timeoutMs);
}

// The screen has followed a step whose answer shows: `area` changed from `before` in at least
// `pixels` pixels and then came to rest. A screen that goes on moving (a busy indicator, a playing
// preview) is let go at the stillness deadline: the change is what this answers for, and the checks
// after it look at the state itself.
inline bool screenFollowed(const QImage& before, const QRect& area = QRect(), int pixels = kCaretPixels,
                           int timeoutMs = 15000) {
    if (!screenChanged(before, area, timeoutMs, nullptr, pixels)) return false;
    screenStill(area, 10000);
    return true;
}

// Waits until `area` shows `expected` again, pixel for pixel.
inline bool screenShows(const QImage& expected, const QRect& area, int timeoutMs = 15000) {
    return spinUntil([&] { return grabScreen(area) == expected; }, timeoutMs);
}

// The program's window that is mapped now and was not (mapped) in `before`, at least `atLeast` in
// size: a dialog or a menu (a tooltip under the pointer is smaller than either).
inline std::optional<XWindow> openedWindow(const Desktop& desktop, const QList<XWindow>& before,
                                           const QSize& atLeast = QSize(60, 60), int timeoutMs = 15000) {
    std::optional<XWindow> opened;
    spinUntil([&] {
        for (const XWindow& w : desktop.appWindows()) {
            const bool known = std::any_of(before.begin(), before.end(), [&](const XWindow& b) { return b.id == w.id && b.viewable; });
            if (w.viewable && !known && w.geometry.width() >= atLeast.width() && w.geometry.height() >= atLeast.height()) {
                opened = w;
                return true;
            }
        }
        return false;
    }, timeoutMs);
    return opened;
}

// The program's mapped windows other than the main one: open choices, menus, dialogs.
inline QList<XWindow> otherWindows(const Desktop& desktop) {
    const QString main = desktop.mainWindow().id;
    QList<XWindow> windows;
    for (const XWindow& w : desktop.appWindows()) {
        if (w.viewable && w.id != main && w.geometry.width() > 0) windows.append(w);
    }
    return windows;
}

// Waits for a window of the program over `at` (a choice's list opens over the choice; a tooltip
// opens beside the pointer, never under it) and gives it.
inline std::optional<XWindow> windowOver(const Desktop& desktop, const QPoint& at, int timeoutMs = 15000) {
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

// The window `id` is no longer mapped (closed, or hidden).
inline bool windowGone(const Desktop& desktop, const QString& id, int timeoutMs = 15000) {
    return spinUntil([&] {
        const QList<XWindow> windows = desktop.appWindows();
        return std::none_of(windows.begin(), windows.end(), [&](const XWindow& w) { return w.id == id && w.viewable; });
    }, timeoutMs);
}

// The window the window manager has made active: keys typed without a target go to it.
inline QString activeWindowId() { return tool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed(); }

// Waits until the window `id` is the active one (a dialog that has just mapped takes the keyboard
// only once the window manager has given it the focus).
inline bool windowActive(const QString& id, int timeoutMs = 15000) {
    return spinUntil([&] { return activeWindowId().toULongLong(nullptr, 0) == id.toULongLong(nullptr, 0); }, timeoutMs);
}

// The same for the main window, asked afresh each time: the program may have mapped its main window
// anew since a window was found at the start.
inline bool mainWindowActive(const Desktop& desktop, int timeoutMs = 15000) {
    return spinUntil([&] { return activeWindowId().toULongLong(nullptr, 0) == desktop.mainWindow().id.toULongLong(nullptr, 0); },
                     timeoutMs);
}

// Waits for a dialog of the program to open over what was mapped in `before` and to hold the
// keyboard, so that typing goes into it.
inline std::optional<XWindow> activeNewWindow(const Desktop& desktop, const QList<XWindow>& before, int timeoutMs = 15000) {
    const std::optional<XWindow> opened = openedWindow(desktop, before, QSize(60, 41), timeoutMs);
    if (!opened) return std::nullopt;
    const bool active = spinUntil([&] {
        tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), opened->id});
        return activeWindowId().toULongLong(nullptr, 0) == opened->id.toULongLong(nullptr, 0);
    }, timeoutMs);
    return active ? opened : std::nullopt;
}

// The error notice at the foot of a page (a snack in the theme's error colour) inside `area` (all
// of the screen when not valid): its box, invalid while none shows.
inline const QColor kErrorNotice{0xFF, 0x5C, 0x5C};
inline QRect errorNoticeIn(const QImage& shot) {
    const auto [box, count] = colourBox(shot, kErrorNotice, 6);
    return count > 2000 ? box : QRect();
}

// Waits until an error notice shows in `area`; gives its box on the screen (invalid at the deadline).
inline QRect errorNoticeShown(const QRect& area = QRect(), int timeoutMs = 15000) {
    QRect box;
    spinUntil([&] {
        box = errorNoticeIn(grabScreen(area));
        return box.isValid();
    }, timeoutMs);
    return box.isValid() && area.isValid() ? box.translated(area.topLeft()) : box;
}

// Waits until no error notice shows in `area` any more (the snack has timed out).
inline bool errorNoticeGone(const QRect& area = QRect(), int timeoutMs = 15000) {
    return spinUntil([&] {
        const QImage shot = grabScreen(area);
        return !shot.isNull() && !errorNoticeIn(shot).isValid();
    }, timeoutMs);
}

// Copies a suite's media (made once, in `from`) into a case's home under the same names.
inline bool copyMedia(const QString& from, const TempDir& home, const QStringList& names) {
    for (const QString& name : names) {
        const QString to = home.filePath(name);
        if (!QDir().mkpath(QFileInfo(to).absolutePath()) || !QFile::copy(QDir(from).filePath(name), to)) return false;
    }
    return true;
}

}  // namespace
