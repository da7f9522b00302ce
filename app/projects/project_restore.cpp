/*
 * Runs the restore of a Drive backup as one chain of futures whose continuations run on the
 * application object. restoreFromDrive() gets the Drive connection and puts it in a RestoreRun,
 * which is copied from step to step; pickAndRestore() lists the backups and has one picked, and
 * restoreChosen() first restores without overwriting. A RestoreConflict from that try leads to
 * askToOverwrite(), which repeats the restore with overwrite on. After a restore that worked,
 * queueMissingAnalyses() follows.
 */
#include "app/projects/project_restore.h"

#include "app/core/app_failure.h"
#include "app/core/future_observer.h"
#include "app/core/logging.h"
#include "app/data/data_providers.h"
#include "app/data/project_repository.h"
#include "app/l10n/localizations.h"
#include "app/projects/backup_picker_dialog.h"
#include "app/publish/drive_connection.h"
#include "app/publish/google_auth.h"
#include "app/publish/publish_service.h"
#include "app/sources/media_import.h"
#include "app/sources/source_providers.h"
#include "app/ui/dialogs.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

namespace cutloom {

namespace {

// The context of the continuations: bound to the application object and not to a page, they still
// run when the page is gone, so those that show something have to check run.context themselves.
QObject* ui() { return QCoreApplication::instance(); }
QFuture<void> ready() { return QtFuture::makeReadyFuture(); }

// What the steps share, copied by value into their lambdas. context turns null when the widget is
// deleted; container is a plain pointer, so it must outlive the flow; drive stays null until the
// connection is there, and the copies then keep the connection alive.
struct RestoreRun {
    QPointer<QWidget> context;
    ProviderContainer* container = nullptr;
    std::shared_ptr<DriveConnection> drive;
};

// A provider's shared future, followed on its own; a recipe that throws gives a failed future.
template <typename T>
QFuture<T> observeProvider(ProviderContainer& container, const Provider<QFuture<T>>& provider) {
    // read() can throw before there is a future at all. Turning that into a failed future gives
    // the callers a single way to see an error.
    try {
        return observeFuture(*container.read(provider), ui());
    } catch (...) {
        return QtFuture::makeExceptionalFuture<T>(std::current_exception());
    }
}

// The publish service restores the backup into the work folder of the settings.
QFuture<ProjectArchive> restore(const RestoreRun& run, const QString& fileId, bool overwrite) {
    return observeProvider(*run.container, publishServiceProvider)
        .then(ui(),
              [run, fileId, overwrite](const std::shared_ptr<PublishService>& service) {
                  const QString workFolder = run.container->read(settingsControllerProvider)->state().workDir;
                  // The continuation holds the service until the restore has ended.
                  return service->restoreProjectBackup(fileId, workFolder, overwrite)
                      .then(ui(), [service](const ProjectArchive& archive) { return archive; });
              })
        .unwrap();
}

// The archive records no thumbnails, strips or waveforms and the restore copies none: the sources
// without any of them whose files are here are analysed again, as the project's clean-up does.
QFuture<void> queueMissingAnalyses(ProviderContainer* container, const QString& projectId) {
    // Works in three steps: the rows are filtered on the UI thread, the files are looked up on a
    // pool thread, and the jobs are queued back on the UI thread.
    return container->read(projectRepositoryProvider)
        ->assetsOf(projectId)
        .then(ui(),
              [](const QList<MediaAsset>& assets) {
                  QList<MediaAsset> lacking;
                  for (const MediaAsset& asset : assets) {
                      // One path is enough to leave a source out: with a waveform but no thumbnail
                      // or strip it is not queued.
                      if (!asset.thumbnailPath && !asset.stripPath && !asset.waveformPath) lacking << asset;
                  }
                  // isFile() touches the disk, which can be slow for many sources, so it runs off
                  // the UI thread on its own copy of the list.
                  return QtConcurrent::run([lacking] {
                      QList<MediaAsset> present;
                      for (const MediaAsset& asset : lacking) {
                          if (QFileInfo(asset.localPath).isFile()) present << asset;
                      }
                      return present;
                  });
              })
        .unwrap()
        .then(ui(),
              [container](const QList<MediaAsset>& present) {
                  if (present.isEmpty()) return;
                  // The jobs run on in the queue, whatever the screens do meanwhile.
                  const auto import = container->read(mediaImportProvider);
                  for (const MediaAsset& asset : present) import->enqueueAnalyze(asset, false);
              })
        .onFailed(ui(), [] {
            // The project is restored; its sources can still be analysed from their tiles.
            Logger(QStringLiteral("ProjectRestore")).warning(QStringLiteral("cannot queue the analysis of restored sources"),
                                                            describeCurrentError());
        });
}

// The local copy is newer: ask before overwriting it; a confirmed restore reports only failures.
QFuture<void> askToOverwrite(const RestoreRun& run, const QString& fileId, const RestoreConflict& conflict) {
    // The message of the conflict is read here, while the exception is still being handled. The
    // lambdas below keep only run and fileId; the reference must not be captured, as the exception
    // is gone by the time they run.
    const auto l10n = AppLocalizations::of(run.context);
    return showConfirmDialog(run.context, l10n->restoreBackup(), l10n->replaceLocalDataWithBackup(conflict.message()),
                             l10n->restore(), true)
        .then(ui(),
              [run, fileId](bool confirmed) -> QFuture<void> {
                  // The widget may have gone while the question was open; then nothing is
                  // overwritten, even on a yes.
                  if (!confirmed || !run.context) return ready();
                  return runWithErrorNotice(run.context,
                                            [run, fileId] {
                                                return restore(run, fileId, true)
                                                    .then(ui(),
                                                          [run](const ProjectArchive& archive) {
                                                              return queueMissingAnalyses(run.container, archive.projectId());
                                                          })
                                                    .unwrap();
                                            })
                      .then(ui(), [](bool) {});
              })
        .unwrap();
}

QFuture<void> restoreChosen(const RestoreRun& run, const QString& fileId) {
    return restore(run, fileId, false)
        .then(ui(),
              [run, fileId](QFuture<ProjectArchive> done) -> QFuture<void> {
                  // Taking the future itself, not the archive, makes this continuation run after a
                  // failure too; result() then throws here and the catch blocks sort out the
                  // cases.
                  try {
                      const ProjectArchive archive = done.result();
                      if (run.context) {
                          showSnack(run.context,
                                    AppLocalizations::of(run.context)->projectRestoredVideoFiles(archive.projectName()));
                      }
                      return queueMissingAnalyses(run.container, archive.projectId());
                  } catch (const RestoreConflict& conflict) {
                      // A conflict is a question and not a failure. With the widget gone nobody
                      // can answer it, so control drops to the ready future below and no second
                      // restore starts.
                      if (run.context) return askToOverwrite(run, fileId, conflict);
                  } catch (...) {
                      if (run.context) showSnack(run.context, describeCurrentError(), true);
                  }
                  return ready();
              })
        .unwrap();
}

QFuture<void> pickAndRestore(const RestoreRun& run) {
    return run.drive->listBackups()
        .then(ui(),
              [run](const QList<DriveFileEntry>& backups) -> QFuture<void> {
                  if (!run.context) return ready();
                  if (backups.isEmpty()) {
                      showSnack(run.context, AppLocalizations::of(run.context)->noDriveBackups());
                      return ready();
                  }
                  return showBackupPicker(run.context, backups)
                      .then(ui(),
                            [run](const std::optional<QString>& fileId) -> QFuture<void> {
                                if (!fileId || !run.context) return ready();
                                return restoreChosen(run, *fileId);
                            })
                      .unwrap();
              })
        .unwrap();
}

}  // namespace

QFuture<void> restoreFromDrive(QWidget* context, ProviderContainer& container) {
    RestoreRun run{context, &container, nullptr};
    return observeProvider(container, driveConnectionProvider)
        .then(ui(),
              [run](const std::shared_ptr<DriveConnection>& drive) mutable -> QFuture<void> {
                  if (!run.context) return ready();
                  if (!drive) {
                      showSnack(run.context, AppLocalizations::of(run.context)->signInToGoogleFirst(), true);
                      return ready();
                  }
                  // Set in this lambda's own copy, hence mutable; the copy in the last
                  // continuation keeps a null drive and uses only the widget.
                  run.drive = drive;
                  return pickAndRestore(run);
              })
        .unwrap()
        // Whatever failed on the way (the Drive connection, the listing) ends as an error notice.
        .then(ui(), [run](QFuture<void> done) {
            try {
                // The future has finished already, so this does not block; it is called because it
                // rethrows a stored exception. Caught here, the exception does not reach the
                // returned future.
                done.waitForFinished();
            } catch (...) {
                if (run.context) showSnack(run.context, describeCurrentError(), true);
            }
        });
}

}  // namespace cutloom
