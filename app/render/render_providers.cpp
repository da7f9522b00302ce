#include "app/render/render_providers.h"

#include "app/analysis/analysis_providers.h"
#include "app/captions/font_library.h"
#include "app/core/app_failure.h"
#include "app/core/core_providers.h"
#include "app/core/logging.h"
#include "app/data/data_providers.h"
#include "app/render/render_files.h"
#include "app/tools/job_queue.h"
#include "app/tools/tool_providers.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

namespace cutloom {

QString renderRunRecordsDir(const QString& supportDir) {
    return QDir(supportDir).filePath(QStringLiteral("running_renders"));
}

const Provider<RenderService> renderServiceProvider(QStringLiteral("renderServiceProvider"), [](ProviderRef& ref) {
    const QString name = QStringLiteral("renderServiceProvider");
    auto settings = ref.watch(shellSettingsProvider);
    for (const char* key : {setting_keys::renderPriority, setting_keys::renderEco, setting_keys::renderQuality}) {
        invalidateOnSetting(ref, settings, key, name);
    }
    const AppSettings typed =
        typedSettings(*settings, {setting_keys::renderPriority, setting_keys::renderEco, setting_keys::renderQuality});
    const AppPaths paths = *ref.watch(appPathsProvider);
    ProviderContainer* container = &ref.container();
    RenderService::Config c;
    c.jobs = ref.read(jobQueueProvider).get();
    c.processorCount = std::max(1, QThread::idealThreadCount());
    c.projects = ref.watch(projectRepositoryProvider);
    c.reels = ref.watch(reelRepositoryProvider);
    c.transcripts = ref.watch(transcriptRepositoryProvider);
    c.ffmpeg = ref.watch(ffmpegServiceProvider);
    c.encoders = *ref.watch(encoderOrderProvider);
    c.loadEncoders = [container] { return fetchEncoderOrder(*container); };
    c.fonts = ref.watch(fontLibraryProvider);
    c.faces = ref.watch(faceReframeServiceProvider);
    c.priority = typed.renderPriority;
    c.eco = typed.renderEco;
    c.noiseModelPath = noiseModelFile(paths.modelsDir());
    c.runRecordsDir = renderRunRecordsDir(paths.supportDir);
    c.ready = [container] { return container->read(renderLeftoverSweepProvider)->whenDone(); };
    return std::make_shared<RenderService>(std::move(c));
});

QFuture<int> removeEarlierRenderLeftovers(ProviderContainer& container) {
    const AppPaths paths = *container.read(appPathsProvider);
    const AppSettings settings =
        typedSettings(*container.read(shellSettingsProvider), {setting_keys::workDir, setting_keys::exportDir});
    QStringList outputFolders;
    outputFolders << (settings.exportDir ? *settings.exportDir
                                         : QDir(settings.workDir.isEmpty() ? paths.defaultWorkDir : settings.workDir)
                                               .filePath(QStringLiteral("exports")));
    const QString records = renderRunRecordsDir(paths.supportDir);
    AppDatabase* db = container.read(databaseProvider).get();
    return db
        ->run([db](Connection& c) {
            QStringList roots;
            for (const Project& project : c.selectRows(db->projects)) roots << project.rootPath;
            return roots;
        })
        .then(QtFuture::Launch::Async, [outputFolders, records](const QStringList& roots) {
            QStringList outputs = outputFolders;
            QStringList caches;
            for (const QString& root : roots) {
                const ProjectFolders folders = ProjectFolders::create(root);
                outputs << folders.renders();
                caches << folders.cache();
            }
            return removeRenderLeftovers(outputs, caches, records);
        });
}

RenderLeftoverSweep::RenderLeftoverSweep(QFuture<void> sweep) {
    // The one continuation of the sweep releases every waiting render.
    sweep_ = sweep.then(QCoreApplication::instance(), [state = state_] {
        state->done = true;
        for (const auto& promise : std::as_const(state->waiting)) promise->finish();
        state->waiting.clear();
    });
}

QFuture<void> RenderLeftoverSweep::whenDone() {
    if (state_->done) return QtFuture::makeReadyFuture();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    state_->waiting.append(promise);
    return promise->future();
}

const Provider<RenderLeftoverSweep> renderLeftoverSweepProvider(QStringLiteral("renderLeftoverSweepProvider"),
                                                                [](ProviderRef& ref) {
    QFuture<void> sweep = removeEarlierRenderLeftovers(ref.container())
                              .then(QCoreApplication::instance(), [](QFuture<int> done) {
                                  try {
                                      done.waitForFinished();
                                      if (const int removed = done.result(); removed > 0) {
                                          Logger(QStringLiteral("RenderService"))
                                              .info(QStringLiteral("removed %1 leftovers of unfinished renders").arg(removed));
                                      }
                                  } catch (...) {
                                      // Leftovers stay until the next start; rendering goes on.
                                      Logger(QStringLiteral("RenderService"))
                                          .warning(QStringLiteral("cannot remove leftovers of unfinished renders"),
                                                   describeCurrentError());
                                  }
                              });
    return std::make_shared<RenderLeftoverSweep>(std::move(sweep));
});

}  // namespace cutloom
