/*
 * Wires up the render service and clears up after renders that an earlier run left unfinished. The
 * sweep collects the project folders from the database, removes leftover files off the calling
 * thread and takes the records of stopped jobs, which are then listed in the queue as failed jobs
 * that can be retried. LeftoverSweep turns the end of that work into a future for each caller, and
 * the service receives it as its `ready` hook. The service and the sweep refer to each other only
 * inside callbacks, so neither provider needs the other while it is being built.
 */
#include "app/render/render_providers.h"

#include "app/analysis/analysis_providers.h"
#include "app/captions/font_library.h"
#include "app/core/app_failure.h"
#include "app/core/core_providers.h"
#include "app/core/logging.h"
#include "app/data/data_providers.h"
#include "app/l10n/catalogue_texts.h"
#include "app/platform/open_files.h"
#include "app/render/render_files.h"
#include "app/tools/job_queue.h"
#include "app/tools/tool_providers.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

namespace cutloom {

// The service and the sweep both take the folder from this function. If they disagreed, the sweep
// would look for records where none are written. The same goes for renderJobRecordsDir.
QString renderRunRecordsDir(const QString& supportDir) {
    return QDir(supportDir).filePath(QStringLiteral("running_renders"));
}

QString renderJobRecordsDir(const QString& supportDir) {
    return QDir(supportDir).filePath(QStringLiteral("running_render_jobs"));
}

const Provider<RenderService> renderServiceProvider(QStringLiteral("renderServiceProvider"), [](ProviderRef& ref) {
    const QString name = QStringLiteral("renderServiceProvider");
    auto settings = ref.watch(shellSettingsProvider);
    for (const char* key : {setting_keys::renderPriority, setting_keys::renderEco, setting_keys::renderQuality}) {
        invalidateOnSetting(ref, settings, key, name);
    }
    // These are the keys registered for invalidation in the loop above; a setting added to one
    // list belongs in the other as well.
    const AppSettings typed =
        typedSettings(*settings, {setting_keys::renderPriority, setting_keys::renderEco, setting_keys::renderQuality});
    const AppPaths paths = *ref.watch(appPathsProvider);
    // The callbacks below run long after this function has returned, so they keep the container
    // and not `ref`. The pointer owns nothing: the container must outlive the service.
    ProviderContainer* container = &ref.container();
    RenderService::Config c;
    c.jobs = ref.read(jobQueueProvider).get();
    // Keeps the count at 1 or more even if Qt cannot tell the number of processors.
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
    c.jobRecordsDir = renderJobRecordsDir(paths.supportDir);
    // The sweep provider is read when the service calls this, not while the service is being
    // built.
    c.ready = [container] { return container->read(renderLeftoverSweepProvider)->whenDone(); };
    return std::make_shared<RenderService>(std::move(c));
});

QFuture<RenderSweepResult> removeEarlierRenderLeftovers(ProviderContainer& container) {
    const AppPaths paths = *container.read(appPathsProvider);
    const AppSettings settings =
        typedSettings(*container.read(shellSettingsProvider), {setting_keys::workDir, setting_keys::exportDir});
    QStringList outputFolders;
    // A set export folder is used as it is. Otherwise it is "exports" below the work folder: with
    // workDir "/w" that gives "/w/exports", and an empty workDir falls back to the default one.
    outputFolders << (settings.exportDir ? *settings.exportDir
                                         : QDir(settings.workDir.isEmpty() ? paths.defaultWorkDir : settings.workDir)
                                               .filePath(QStringLiteral("exports")));
    const QString records = renderRunRecordsDir(paths.supportDir);
    const QString jobRecords = renderJobRecordsDir(paths.supportDir);
    AppDatabase* db = container.read(databaseProvider).get();
    return db
        ->run([db](Connection& c) {
            // Only the root paths are collected here, so the connection is not needed while files
            // are searched and removed in the next step.
            QStringList roots;
            for (const Project& project : c.selectRows(db->projects)) roots << project.rootPath;
            return roots;
        })
        .then(QtFuture::Launch::Async, [outputFolders, records, jobRecords](const QStringList& roots) {
            // Runs on a pool thread with copies of the folder names, so it touches neither the
            // container nor the settings. The export folder and the projects' render folders are
            // searched as outputs, the cache folders as caches.
            QStringList outputs = outputFolders;
            QStringList caches;
            for (const QString& root : roots) {
                const ProjectFolders folders = ProjectFolders::create(root);
                outputs << folders.renders();
                caches << folders.cache();
            }
            RenderSweepResult result;
            // The open files are looked up here, after the database has answered, so the picture
            // is as fresh as possible when files are removed. If this throws, the job records
            // below are not taken in this run.
            result.leftovers = removeRenderLeftovers(outputs, caches, records, OpenFiles::scan());
            result.stopped = takeStoppedRenderJobs(jobRecords);
            return result;
        });
}

void showStoppedRenders(ProviderContainer& container, const QList<RenderJobRecord>& stopped) {
    showStoppedRenders(*container.read(jobQueueProvider), container, stopped);
}

void showStoppedRenders(JobQueue& queue, ProviderContainer& container, const QList<RenderJobRecord>& stopped) {
    ProviderContainer* c = &container;
    // The callbacks stay with the queue after `stopped` is gone, so they copy what they need from
    // the job and keep a plain pointer to the container.
    for (const RenderJobRecord& job : stopped) {
        // The retry reads the service of that moment: the settings may have changed since.
        queue.addFailed(
            JobKind::render, catalogueText(&AppLocalizations::renderJobTitle, job.title), job.reelId,
            [c, reelId = job.reelId, options = job.options](JobContext context) {
                return c->read(renderServiceProvider)->renderAgain(context, reelId, options);
            },
            catalogueText(&AppLocalizations::renderStoppedWhenAppClosed),
            [c, job](const QString& jobId) {
                // recordWhileQueued returns a function, which is called at once with the id the
                // queue hands in.
                return c->read(renderServiceProvider)->recordWhileQueued(job.reelId, job.title, job.options)(jobId);
            });
    }
}

// This continuation is skipped if `sweep` fails, and the waiting jobs would then never be
// released. The future passed in must therefore handle its own errors, as the one from
// renderLeftoverSweepProvider does. It runs on the application object's thread, and state_ has no
// lock, so whenDone() belongs on that thread too.
LeftoverSweep::LeftoverSweep(QFuture<void> sweep) {
    // The one continuation of the sweep releases every waiting job.
    sweep_ = sweep.then(QCoreApplication::instance(), [state = state_] {
        // Set before the promises finish: a continuation that calls whenDone() again then gets a
        // ready future instead of appending to the list while it is being walked.
        state->done = true;
        for (const auto& promise : std::as_const(state->waiting)) promise->finish();
        state->waiting.clear();
    });
}

// A QFuture takes one continuation, so callers get a promise of their own instead of sharing the
// sweep's future.
QFuture<void> LeftoverSweep::whenDone() {
    if (state_->done) return QtFuture::makeReadyFuture();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    state_->waiting.append(promise);
    return promise->future();
}

const Provider<RenderLeftoverSweep> renderLeftoverSweepProvider(QStringLiteral("renderLeftoverSweepProvider"),
                                                                [](ProviderRef& ref) {
    ProviderContainer* container = &ref.container();
    // The queue goes with the container; a sweep that ends after that shows nothing.
    const std::weak_ptr<JobQueue> queue = ref.read(jobQueueProvider);
    // Takes the future rather than its result, so that it also runs when the sweep has failed.
    QFuture<void> sweep = removeEarlierRenderLeftovers(ref.container())
                              .then(QCoreApplication::instance(), [container, queue](QFuture<RenderSweepResult> done) {
                                  try {
                                      // The future is already finished here, so this does not
                                      // block; it rethrows a stored exception into the catch
                                      // below.
                                      done.waitForFinished();
                                      const RenderSweepResult result = done.result();
                                      const Logger log(QStringLiteral("RenderService"));
                                      if (result.leftovers.removed > 0) {
                                          log.info(QStringLiteral("removed %1 leftovers of unfinished renders")
                                                       .arg(result.leftovers.removed));
                                      }
                                      if (result.leftovers.inUse > 0) {
                                          log.warning(QStringLiteral("kept %1 leftovers of unfinished renders that a "
                                                                     "process still holds open")
                                                          .arg(result.leftovers.inUse));
                                      }
                                      if (!result.stopped.isEmpty()) {
                                          log.info(QStringLiteral("%1 renders stopped when the application closed")
                                                       .arg(result.stopped.size()));
                                      }
                                      // The container may be used only once the lock has
                                      // succeeded, because a living queue is the sign that the
                                      // container is still there.
                                      if (const std::shared_ptr<JobQueue> jobs = queue.lock()) {
                                          showStoppedRenders(*jobs, *container, result.stopped);
                                      }
                                  } catch (...) {
                                      // Leftovers stay until the next start; rendering goes on.
                                      Logger(QStringLiteral("RenderService"))
                                          .warning(QStringLiteral("cannot remove leftovers of unfinished renders"),
                                                   describeCurrentError());
                                  }
                              });
    // This future ends after the continuation above, so waiting renders are released once the
    // stopped ones are in the queue.
    return std::make_shared<RenderLeftoverSweep>(std::move(sweep));
});

}  // namespace cutloom
