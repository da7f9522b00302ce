#pragma once
// Waits of the editor walks for what a step leads to, never for a fixed time: keys typed in one go
// (X queues them for the window, which takes them in order), the screen having answered a step, a
// window of the program opened, gone or active. Every wait has a deadline (stretched by
// CUTLOOM_TEST_SLOWDOWN through spinUntil) and says whether it was met.

#include "tests/host/host_desktop.h"

namespace {

// Keys typed into the main window (activated first), one after the other in one run of xdotool.
// Only for keys whose effect the program has made by the time it takes the next key (focus moves,
// slider steps, a section opened); a key that opens a window needs a wait for that window.
inline void typeKeys(const Desktop& desktop, const QStringList& keys) {
    tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), desktop.mainWindow().id});
    tool(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys);
}

// `key` `times` times, for typeKeys.
inline QStringList repeated(const QString& key, int times) { return QStringList(times, key); }

// A picture of `area` of the screen (all of it when `area` is empty); not kept. Null when the
// grab failed.
inline QImage screenPicture(const QRect& area = QRect()) {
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

// The picture a later wait compares with, taken before the step; a busy desktop can leave the grab
// without an answer, so it is asked again.
inline QImage pictureBefore(const QRect& area = QRect()) {
    QImage picture;
    spinUntil([&] { return !(picture = screenPicture(area)).isNull(); }, 5000);
    return picture;
}

// screenshot(), whose picture is also the one the next step's wait compares with (asked again when
// the grab failed).
inline QImage keptShot(const TempDir& dir, const QString& name) {
    const QImage shot = screenshot(dir, name);
    return shot.isNull() ? pictureBefore() : shot;
}

// Waits until `area` shows something else than `before` did: the program has taken the step and
// drawn its answer. A blinking caret is no change (differingPixels counts it below 60). `shown`, when
// given, receives the changed picture.
inline bool screenChanged(const QImage& before, const QRect& area = QRect(), int timeoutMs = 15000, QImage* shown = nullptr) {
    if (before.isNull()) return false;
    return spinUntil([&] {
        const QImage now = screenPicture(area);
        if (now.isNull() || differingPixels(before, now) < 60) return false;
        if (shown) *shown = now;
        return true;
    }, timeoutMs);
}

// The screen has followed a step whose answer shows: `area` changed from `before` and then held
// still (the next picture a moment later differs from the last in fewer pixels than a blinking
// caret). A screen that goes on moving (a busy indicator, a playing preview) is let go at the
// stillness deadline: the change is what this answers for.
inline bool screenFollowed(const QImage& before, const QRect& area = QRect(), int timeoutMs = 15000) {
    QImage last;
    if (!screenChanged(before, area, timeoutMs, &last)) return false;
    spinUntil([&] {
        QTest::qWait(120);
        const QImage next = screenPicture(area);
        if (next.isNull()) return false;
        const bool still = differingPixels(last, next) < 60;
        last = next;
        return still;
    }, 10000);
    return true;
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

// The window the window manager has made active (takes the keys) is `id`.
inline bool windowActive(const QString& id, int timeoutMs = 15000) {
    return spinUntil([&] { return tool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed() == id; }, timeoutMs);
}

// The window manager has made the program's largest mapped window, its main one, active again (a
// dialog over it has gone). Asked by its size, not by an id taken earlier: the program may have
// made its main window anew since.
inline bool mainWindowActive(const Desktop& desktop, int timeoutMs = 15000) {
    return spinUntil([&] {
        const QString active = tool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed();
        std::optional<XWindow> main;
        for (const XWindow& w : desktop.appWindows()) {
            if (w.viewable && (!main || w.geometry.width() * w.geometry.height() > main->geometry.width() * main->geometry.height())) {
                main = w;
            }
        }
        return main && main->id == active;
    }, timeoutMs);
}

// The window `id` is no longer mapped (closed, or hidden).
inline bool windowGone(const Desktop& desktop, const QString& id, int timeoutMs = 15000) {
    return spinUntil([&] {
        for (const XWindow& w : desktop.appWindows()) {
            if (w.id == id && w.viewable) return false;
        }
        return true;
    }, timeoutMs);
}

}  // namespace
