#pragma once
// The editor's road to a render on the desktop: its Render button, the options dialog's own Render
// button, and the files and the reel's row the render leaves.

#include "tests/host/host_waits.h"

#include "app/core/app_paths.h"
#include "app/render/render_files.h"

namespace {

// From the main window's top right corner (top left when mirrored): the Render button of the editor,
// and of the clipping workspace in the same place.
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

struct RenderReel {
    QString reelId;
    QString rootPath;
    QString renders() const { return cutloom::ProjectFolders{rootPath}.renders(); }
};

// A video reel of the whole clip `clipName` (in `media`, `clipMs` long) in a project made in
// `workFolder`, reopened by the start's offer: in the editor, or (a clip reel) in the clipping
// workspace when `workspace` is set.
inline std::optional<RenderReel> seedRenderReel(Desktop& desktop, const QString& locale, const TempDir& media,
                                                const QString& workFolder, const QString& clipName, qint64 clipMs,
                                                bool workspace = false) {
    if (!seedFinishedSetUp(desktop, locale) || !copyMedia(media.path(), desktop.home, {clipName})) return std::nullopt;
    const QString clip = desktop.home.filePath(clipName);
    cutloom::AppDatabase db(desktop.support() + QStringLiteral("/cutloom.sqlite"));
    cutloom::ProjectRepository projects(&db);
    const cutloom::Project project = await(projects.createProject(QStringLiteral("Renders"), workFolder));
    const cutloom::MediaAsset asset = await(projects.addAsset({.localPath = clip, .projectId = project.id, .sourceRef = clip,
                                                               .sourceType = QStringLiteral("local"), .title = QStringLiteral("clip")}));
    await(projects.updateAsset(asset.id, cutloom::MediaAssetsCompanion{.durationMs = clipMs, .width = 320, .height = 240,
                                                                       .hasAudio = true}));
    cutloom::ReelRepository reels(&db);
    cutloom::ReelDraft draft = await(reels.createReel(project.id, QStringLiteral("Render reel"), cutloom::ReelAspect::portrait9x16,
                                                      workspace ? cutloom::ReelKind::reel : cutloom::ReelKind::video));
    draft.segments = {cutloom::ReelSegment{.id = QStringLiteral("s1"), .assetId = asset.id, .startMs = 0, .endMs = clipMs}};
    // A clip reel follows faces by default; the clip has none to follow.
    if (workspace) draft.reframe = cutloom::ReframeMode::center;
    await(reels.saveEdit(draft, cutloom::ReelDocument()));
    desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/last_route.txt"),
                           (workspace ? cutloom::reelPath(project.id, draft.id) : cutloom::reelEditorPath(project.id, draft.id)).toUtf8());
    desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/session.lock"), "earlier");
    return RenderReel{draft.id, project.rootPath};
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
