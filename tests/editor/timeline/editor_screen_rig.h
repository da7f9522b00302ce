#pragma once
// What the editor screen's suites share: project "p1" with its video assets and reel rows in a real
// temporary database, and the screen itself over a fake media engine in a window of its own.

#include "app/data/app_database.h"
#include "app/data/reel_repository.h"
#include "app/editor/timeline/editor_screen.h"
#include "app/player/player_controller.h"
#include "app/ui/dialogs.h"
#include "app/ui/theme.h"
#include "tests/projects/project_screen_container.h"
#include "tests/support/fake_media_player.h"
#include "tests/support/future_wait.h"

#include <QDateTime>
#include <QTest>
#include <functional>
#include <memory>

namespace cutloom::test {

inline const QDateTime kEditorRigTime = QDateTime::fromSecsSinceEpoch(1700000000);

// A 60 s 1920x1080 30 fps video of project "p1" stored as <folder>/<id>.mp4, added `secondsLater`
// after the rig's time (the library lists the newest first).
inline MediaAsset rigVideoAsset(const QString& id, const QString& title, const QString& folder, int secondsLater = 0) {
    MediaAsset a{.id = id, .projectId = QStringLiteral("p1"), .sourceType = QStringLiteral("file"),
                 .sourceRef = QStringLiteral("/x/") + id, .title = title,
                 .localPath = folder + QLatin1Char('/') + id + QStringLiteral(".mp4")};
    a.durationMs = 60000;
    a.width = 1920;
    a.height = 1080;
    a.fps = 30;
    a.createdAt = kEditorRigTime.addSecs(secondsLater);
    return a;
}

// Project "p1" at `rootPath` with `assets`, and a draft reel row of kind `kind` titled `title` for
// each of `reelIds`.
inline void seedEditorProject(AppDatabase* db, const QString& rootPath, const QList<MediaAsset>& assets,
                              const QStringList& reelIds, const QString& title, const QString& kind) {
    await(db->run([db, rootPath, assets, reelIds, title, kind](Connection& c) {
        c.insert(db->projects, Project{.id = "p1", .name = "P", .rootPath = rootPath, .storageTarget = "local",
                                      .createdAt = kEditorRigTime, .updatedAt = kEditorRigTime});
        for (const MediaAsset& a : assets) c.insert(db->mediaAssets, a);
        for (const QString& id : reelIds) {
            c.insert(db->reels, ReelRow{.id = id, .projectId = "p1", .title = title, .aspectRatio = "portrait9x16",
                                        .reframe = "center", .kind = kind, .status = "draft",
                                        .createdAt = kEditorRigTime, .updatedAt = kEditorRigTime});
        }
    }));
}

// The draft of reel `id` of project "p1".
inline ReelDraft rigDraft(const QString& id, const QString& title, ReelKind kind, std::vector<ReelSegment> segments) {
    ReelDraft draft;
    draft.id = id;
    draft.projectId = QStringLiteral("p1");
    draft.title = title;
    draft.kind = kind;
    draft.segments = std::move(segments);
    return draft;
}

struct EditorWindowOptions {
    QString reelId = QStringLiteral("r1");
    QString locale = QStringLiteral("en");
    EditorScreenState::ActionHooks hooks;
    bool snacks = false;                              // a snack host over the window, for the notices
    FakeMediaPlayer** engine = nullptr;               // where to keep the fake engine, when the suite drives it
    std::function<void(EditorScreen*)> made;          // runs once the screen is made, before any event loop
};

// The editor screen of `options.reelId` in a new dark 1500x900 window kept in `root`; nullptr when
// the window is never exposed.
inline EditorScreen* openEditorWindow(std::unique_ptr<QWidget>& root, ProviderContainer& container,
                                      EditorWindowOptions options) {
    QVBoxLayout* layout = makeScreenRoot(root, options.locale);
    auto fake = std::make_unique<FakeMediaPlayer>();
    if (options.engine) *options.engine = fake.get();
    auto* screen = new EditorScreen(container, QStringLiteral("p1"), options.reelId,
                                    std::make_unique<PlayerController>(std::move(fake)), std::move(options.hooks));
    if (options.made) options.made(screen);
    layout->addWidget(screen);
    if (options.snacks) new SnackHost(root.get());
    root->resize(1500, 900);
    theme::applyDarkTheme(root.get());
    root->show();
    return QTest::qWaitForWindowExposed(root.get()) ? screen : nullptr;
}

}  // namespace cutloom::test
