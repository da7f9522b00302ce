#pragma once
// The container the project screens' suites run on: a database in the test's folder, the given
// settings, the suite's navigator, software encoding only (the capability probe answered at once)
// and a model store whose downloads go nowhere.

#include "app/captions/whisper_model_store.h"
#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/l10n/localizations.h"
#include "app/tools/job_queue.h"
#include "app/tools/tool_providers.h"
#include "app/captions/whisper_providers.h"
#include "app/ui/app_navigator.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QPromise>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace cutloom::test {

inline std::unique_ptr<ProviderContainer> makeProjectScreenContainer(const TempDir& dir, const QString& defaultWorkDir,
                                                                     const SettingsMap& settings,
                                                                     std::shared_ptr<AppNavigator> navigator,
                                                                     std::shared_ptr<AppDatabase>& database) {
    auto container = std::make_unique<ProviderContainer>();
    database = std::make_shared<AppDatabase>(dir.filePath("cutloom.sqlite"));
    container->overrideWith(databaseProvider, database);
    container->overrideWith(appPathsProvider, std::make_shared<AppPaths>(AppPaths{dir.filePath("support"), defaultWorkDir}));
    container->overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>(settings));
    container->overrideWith(shellSettingsProvider, std::make_shared<ShellSettings>(settings));
    container->overrideWith(appNavigatorProvider, std::move(navigator));
    auto caps = std::make_shared<FfmpegCapabilitiesState>();
    FfmpegCapabilities found;
    found.hardwareEncoders = {VideoEncoder::x264};
    caps->setResult(found);
    container->overrideWith(ffmpegCapabilitiesProvider, caps);
    const QString models = dir.filePath("support/models");
    container->overrideRecipe(whisperModelStoreProvider, [models](ProviderRef& ref) {
        WhisperModelStore::Config c;
        c.supportModelsFolder = models;
        c.client = ref.read(httpClientProvider).get();
        c.baseUrl = QStringLiteral("http://127.0.0.1:9/");
        return std::make_shared<WhisperModelStore>(c);
    });
    return container;
}

// The least container of a screen suite: a database at `databasePath`, the support and work
// folders in the test's folder and empty settings.
inline std::unique_ptr<ProviderContainer> makeScreenContainer(const TempDir& dir, const QString& databasePath,
                                                              std::shared_ptr<AppDatabase>& database) {
    auto container = std::make_unique<ProviderContainer>();
    database = std::make_shared<AppDatabase>(databasePath);
    container->overrideWith(databaseProvider, database);
    container->overrideWith(appPathsProvider,
                            std::make_shared<AppPaths>(AppPaths{dir.filePath("support"), dir.filePath("work")}));
    const SettingsMap settings;
    container->overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>(settings));
    container->overrideWith(shellSettingsProvider, std::make_shared<ShellSettings>(settings));
    return container;
}

// A new window for a screen in the language `locale` (mirrored for Arabic); gives its layout.
inline QVBoxLayout* makeScreenRoot(std::unique_ptr<QWidget>& root, const QString& locale) {
    root = std::make_unique<QWidget>();
    auto* scope = new LocalizationScope(root.get());
    scope->setLocale(AppLocale{locale, QString(), QString()});
    root->setLayoutDirection(locale == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    auto* layout = new QVBoxLayout(root.get());
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// The end of a screen suite's rig: the window goes first; reads still under way end while the
// database lives; then the queue, the container and the database.
inline void endScreenRig(std::unique_ptr<QWidget>& root, std::unique_ptr<ProviderContainer>& container,
                         std::shared_ptr<AppDatabase>& database) {
    root.reset();
    for (int i = 0; database && i < 3; ++i) {
        await(database->run([](Connection&) { return 0; }));
        QCoreApplication::processEvents();
    }
    if (container) {
        container->read(jobQueueProvider)->dispose();
        container->dispose();
    }
    container.reset();
    database.reset();
}

// Keeps every analysis slot of a job queue busy until release(): imports then stay unprobed.
struct AnalysisHold {
    QList<std::shared_ptr<QPromise<void>>> holds;
    void hold(JobQueue& queue) {
        for (int i = 0; i < jobKindRunningLimit(JobKind::analyze); ++i) {
            auto promise = std::make_shared<QPromise<void>>();
            promise->start();
            holds.append(promise);
            queue.enqueue(JobKind::analyze, QStringLiteral("hold"), QStringLiteral("elsewhere"),
                          [promise](JobContext) { return promise->future(); });
        }
    }
    void release() {
        for (auto& p : holds) p->finish();
        holds.clear();
    }
};

}  // namespace cutloom::test
