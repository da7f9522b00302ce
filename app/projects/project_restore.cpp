#include "app/projects/project_restore.h"

#include "app/core/app_failure.h"
#include "app/core/future_observer.h"
#include "app/data/data_providers.h"
#include "app/l10n/localizations.h"
#include "app/projects/backup_picker_dialog.h"
#include "app/publish/drive_connection.h"
#include "app/publish/google_auth.h"
#include "app/publish/publish_service.h"
#include "app/ui/dialogs.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace cutloom {

namespace {

QObject* ui() { return QCoreApplication::instance(); }
QFuture<void> ready() { return QtFuture::makeReadyFuture(); }

struct RestoreRun {
    QPointer<QWidget> context;
    ProviderContainer* container = nullptr;
    std::shared_ptr<DriveConnection> drive;
};

// A provider's shared future, followed on its own; a recipe that throws gives a failed future.
template <typename T>
QFuture<T> observeProvider(ProviderContainer& container, const Provider<QFuture<T>>& provider) {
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

// The local copy is newer: ask before overwriting it; a confirmed restore reports only failures.
QFuture<void> askToOverwrite(const RestoreRun& run, const QString& fileId, const RestoreConflict& conflict) {
    const auto l10n = AppLocalizations::of(run.context);
    return showConfirmDialog(run.context, l10n->restoreBackup(), l10n->replaceLocalDataWithBackup(conflict.message()),
                             l10n->restore(), true)
        .then(ui(),
              [run, fileId](bool confirmed) -> QFuture<void> {
                  if (!confirmed || !run.context) return ready();
                  return runWithErrorNotice(run.context,
                                            [run, fileId] {
                                                return restore(run, fileId, true).then(ui(), [](const ProjectArchive&) {});
                                            })
                      .then(ui(), [](bool) {});
              })
        .unwrap();
}

QFuture<void> restoreChosen(const RestoreRun& run, const QString& fileId) {
    return restore(run, fileId, false)
        .then(ui(),
              [run, fileId](QFuture<ProjectArchive> done) -> QFuture<void> {
                  try {
                      const ProjectArchive archive = done.result();
                      if (run.context) {
                          showSnack(run.context,
                                    AppLocalizations::of(run.context)->projectRestoredVideoFiles(archive.projectName()));
                      }
                  } catch (const RestoreConflict& conflict) {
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
                  run.drive = drive;
                  return pickAndRestore(run);
              })
        .unwrap()
        // Whatever failed on the way (the Drive connection, the listing) ends as an error notice.
        .then(ui(), [run](QFuture<void> done) {
            try {
                done.waitForFinished();
            } catch (...) {
                if (run.context) showSnack(run.context, describeCurrentError(), true);
            }
        });
}

}  // namespace cutloom
