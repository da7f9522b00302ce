#pragma once
// What the media tab and asset page suites share: a container over a real database in a temporary
// folder holding project "p" (root <dir>/projects/p), the real media import over the FFmpeg and
// ffprobe on PATH, whisper models in a folder of its own, a navigator that records where the
// application was sent, and a dark window with a localisation scope and a notice host.

#include "app/captions/whisper_model_store.h"
#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/l10n/localizations.h"
#include "app/tools/job_queue.h"
#include "app/tools/tool_providers.h"
#include "app/ui/app_navigator.h"
#include "app/ui/dialogs.h"
#include "app/ui/theme.h"
#include "tests/support/clip_generator.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/projects/project_screen_container.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QPromise>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace cutloom::test {

class MediaNavigator : public AppNavigator {
public:
    QStringList locations;
    void showNotice(const QString&, bool) override {}
    void go(const QString& location) override { locations.append(location); }
    QString location() const override { return locations.isEmpty() ? QString() : locations.last(); }
};

struct MediaRig {
    std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<MediaNavigator> navigator = std::make_shared<MediaNavigator>();
    std::unique_ptr<QWidget> root;
    Project project;

    // Imports in place and without transcription unless `settings` says otherwise; the project's
    // folder is <dir>/projects/p unless `rootPath` names another.
    void makeContainer(QHash<QString, QString> settings = {}, const QString& rootPath = {}) {
        settings.insert(QStringLiteral("copy_imports"), settings.value(QStringLiteral("copy_imports"), QStringLiteral("false")));
        settings.insert(QStringLiteral("auto_transcribe"),
                        settings.value(QStringLiteral("auto_transcribe"), QStringLiteral("false")));
        containerSettings = settings;
        container = makeProjectScreenContainer(*dir, dir->filePath("work"), settings,
                                               std::static_pointer_cast<AppNavigator>(navigator), database);
        const QDateTime t = QDateTime::fromSecsSinceEpoch(1);
        project = Project{.id = "p", .name = "P", .rootPath = rootPath.isEmpty() ? dir->mkdir("projects/p") : rootPath, .storageTarget = "local",
                          .createdAt = t, .updatedAt = t};
        AppDatabase* db = database.get();
        const Project p = project;
        await(db->run([db, p](Connection& c) { c.insert(db->projects, p); }));
    }

    // The application ended and started again: the window, the container and the database go, a new
    // container opens the same database file with the same settings (nothing of this run is known).
    void restart() {
        releaseAnalysis();
        root.reset();
        container->read(jobQueueProvider)->dispose();
        container->dispose();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        container.reset();
        database.reset();
        container = makeProjectScreenContainer(*dir, dir->filePath("work"), containerSettings,
                                               std::static_pointer_cast<AppNavigator>(navigator), database);
    }
    QHash<QString, QString> containerSettings;

    // A tiny clip made by ffmpeg in <dir>/input.
    QString clip(const QString& baseName, ClipSpec shape = {}) const {
        QString error;
        const QString path = makeClip(dir->mkdir("input"), baseName, shape, &error);
        if (path.isEmpty()) qFatal("clip: %s", qPrintable(error));
        return path;
    }

    // `view` in a dark window (language `locale`), shown; false when the window never showed.
    bool show(QWidget* view, const QString& locale = QStringLiteral("en"), QSize size = QSize(1000, 760)) {
        QVBoxLayout* layout = makeScreenRoot(root, locale);
        layout->addWidget(view);
        new SnackHost(root.get());
        root->resize(size);
        theme::applyDarkTheme(root.get());
        root->show();
        return QTest::qWaitForWindowExposed(root.get());
    }

    QList<MediaAsset> assets() const { return await(container->read(projectRepositoryProvider)->assetsOf("p")); }
    std::shared_ptr<JobQueue> jobs() const { return container->read(jobQueueProvider); }
    // Until no job is queued or running, several looks in a row (a copy queues its analysis when done).
    bool waitForJobs(int timeoutMs = 30000) const {
        int quiet = 0;
        auto queue = jobs();
        return waitUntil(
            [&] {
                const auto all = queue->snapshots();
                quiet = std::any_of(all.begin(), all.end(), isJobActive) ? 0 : quiet + 1;
                return quiet >= 5;
            },
            timeoutMs);
    }

    // Keeps the queue's analysis slots busy until releaseAnalysis(): imports then stay unprobed.
    void holdAnalysis() { analysis.hold(*jobs()); }
    void releaseAnalysis() { analysis.release(); }
    AnalysisHold analysis;

    QLabel* notice() const { return root ? root->findChild<QLabel*>(QStringLiteral("snack")) : nullptr; }

    void tearDown() {
        releaseAnalysis();
        root.reset();
        if (container) {
            container->read(jobQueueProvider)->dispose();
            container->dispose();
        }
        for (int i = 0; database && i < 3; ++i) QCoreApplication::processEvents();
        container.reset();
        database.reset();
        dir.reset();
    }
};

}  // namespace cutloom::test
