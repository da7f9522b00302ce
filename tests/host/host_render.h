#pragma once
// The editor's road to a render on the desktop: its Render button, the options dialog's own Render
// button, and the files and the reel's row the render leaves.

#include "tests/host/host_waits.h"

#include "app/render/render_files.h"

namespace {

// From the main window's top right corner (top left when mirrored): the editor's Render button.
const QPoint kRenderButton{70, 28};
// The options dialog's Render button, from the dialog's bottom right corner (bottom left when mirrored).
const QPoint kRenderConfirm{74, 34};

// A place in the main window, given from its left edge (its right edge when mirrored).
inline QPoint windowPoint(const QRect& window, bool mirrored, const QPoint& p) {
    return window.topLeft() + QPoint(mirrored ? window.width() - p.x() : p.x(), p.y());
}

// The Render button, then the options dialog's own Render button: the dialog closes and the job is
// queued. Gives what did not happen, empty when all did.
inline QString startRender(Desktop& desktop, bool mirrored, const TempDir& shots, const QString& name) {
    const QRect window = desktop.mainWindow().geometry;
    const QList<XWindow> before = desktop.appWindows();
    desktop.clickAt(windowPoint(window, !mirrored, kRenderButton));
    const std::optional<XWindow> dialog = activeNewWindow(desktop, before);
    if (!dialog) return QStringLiteral("the Render button opened no options dialog");
    screenStill(dialog->geometry);
    screenshot(shots, name + QStringLiteral("-options"));
    const QRect box = dialog->geometry;
    desktop.clickAt(mirrored ? QPoint(box.left() + kRenderConfirm.x(), box.bottom() - kRenderConfirm.y())
                             : box.bottomRight() - kRenderConfirm);
    if (!windowGone(desktop, dialog->id)) return QStringLiteral("the options dialog's Render button did not close it");
    return {};
}

inline std::optional<cutloom::ReelRow> storedReel(const Desktop& desktop, const QString& reelId) {
    cutloom::AppDatabase db(desktop.support() + QStringLiteral("/cutloom.sqlite"));
    return await(cutloom::ReelRepository(&db).findReel(reelId));
}

// The render's files in `folder`: the part FFmpeg writes while it runs, the finished videos.
inline QStringList partsIn(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*") + QLatin1String(cutloom::kPartSuffix)}, QDir::Files);
}
inline QStringList finishedIn(const QString& folder) {
    QStringList videos = QDir(folder).entryList({QStringLiteral("*.mp4")}, QDir::Files);
    videos.removeIf([](const QString& name) { return name.endsWith(QLatin1String(cutloom::kPartSuffix)); });
    return videos;
}

}  // namespace
