#pragma once
// What the suites of the clipping workspace screen share: a container over a real database in a
// temporary folder holding project "p" and its sources, and the page shown in a dark window with a
// localisation scope and a notice host.

#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/player/player_controller.h"
#include "app/l10n/localizations.h"
#include "app/projects/clipping_workspace_page.h"
#include "app/tools/job_queue.h"
#include "app/ui/dialogs.h"
#include "app/ui/theme.h"
#include "tests/projects/project_screen_container.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace cutloom::test {

struct WorkspaceRig {
    std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> root;

    // Project "p" (root <dir>/projects/p) with `sources` sources "a", "b", … titled "Talk A", …: the
    // first `firstDuration` ms long, the others 30 s, all 1920x1080 at 25 fps.
    void makeContainer(int sources, qint64 firstDuration = 60000) {
        container = makeScreenContainer(*dir, dir->filePath("cutloom.sqlite"), database);
        AppDatabase* db = database.get();
        const QString projectRoot = dir->mkdir("projects/p");
        const QString folder = dir->path();
        await(db->run([db, projectRoot, sources, firstDuration, folder](Connection& c) {
            const QDateTime t = QDateTime::fromSecsSinceEpoch(1);
            c.insert(db->projects, Project{.id = "p", .name = "P", .rootPath = projectRoot, .storageTarget = "local",
                                          .createdAt = t, .updatedAt = t});
            for (int i = 0; i < sources; ++i) {
                const QString id = QString(QChar('a' + i));
                MediaAsset a{.id = id, .projectId = "p", .sourceType = "file", .sourceRef = "/x/" + id,
                             .title = "Talk " + id.toUpper(), .localPath = folder + "/" + id + ".mp4"};
                a.durationMs = i == 0 ? firstDuration : 30000;
                a.width = 1920;
                a.height = 1080;
                a.fps = 25;
                a.createdAt = t.addSecs(i);
                c.insert(db->mediaAssets, a);
            }
        }));
    }

    // The page of `reelId` over `player` and `services`, shown; none when the window never showed.
    ClippingWorkspacePage* show(const QString& reelId, const QString& locale, std::unique_ptr<PlayerController> player,
                                ClippingWorkspaceServices services, QSize size = QSize(1400, 860)) {
        QVBoxLayout* layout = makeScreenRoot(root, locale);
        auto* page = new ClippingWorkspacePage(*container, "p", reelId, std::nullopt, std::move(player), std::move(services));
        layout->addWidget(page);
        new SnackHost(root.get());
        root->resize(size);
        theme::applyDarkTheme(root.get());
        root->show();
        return QTest::qWaitForWindowExposed(root.get()) ? page : nullptr;
    }

    // The window goes first; reads still under way (the face service's) end while the database lives.
    void tearDown() {
        endScreenRig(root, container, database);
        dir.reset();
    }

    QLabel* notice() const { return root ? root->findChild<QLabel*>(QStringLiteral("snack")) : nullptr; }
};

}  // namespace cutloom::test
