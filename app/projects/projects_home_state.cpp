/*
 * Holds the search text and order of the projects list and runs the ways to start a project.
 * Creation by name asks for it, makes the project, runs an optional follow-up such as an import
 * dialog and then opens the project's page; picked and dropped files meet in importDroppedFiles(),
 * which takes the name from a file and imports before it navigates. These flows are chains of
 * futures on the application object that hold the home widget in a QPointer, since it may go
 * between two steps.
 */
#include "app/projects/projects_home_state.h"

#include "app/core/app_failure.h"
#include "app/core/app_paths.h"
#include "app/core/file_name.h"
#include "app/core/core_providers.h"
#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/data/project_repository.h"
#include "app/l10n/localizations.h"
#include "app/platform/platform_plugins.h"
#include "app/projects/project_media_tab.h"
#include "app/projects/project_restore.h"
#include "app/sources/drive_import_dialog.h"
#include "app/sources/media_import.h"
#include "app/tools/tool_providers.h"
#include "app/sources/source_providers.h"
#include "app/sources/url_import_dialog.h"
#include "app/ui/app_navigator.h"
#include "app/ui/dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <algorithm>
#include <memory>

namespace cutloom {

// Filters and sorts a copy, so the query's own list stays untouched. The search matches anywhere
// in the name, with case and outer blanks ignored: " CAT " finds "Vacation". A search of nothing
// but blanks shows all projects.
QList<Project> visibleProjects(const QList<Project>& all, const QString& search, ProjectSort sort) {
    const QString query = search.trimmed().toLower();
    QList<Project> shown;
    for (const Project& project : all) {
        if (query.isEmpty() || project.name.toLower().contains(query)) shown.append(project);
    }
    switch (sort) {
    case ProjectSort::updated:
        // The newest comes first. A stable sort keeps projects with equal times in the order of
        // the query, so their cards do not swap places between rebuilds.
        std::stable_sort(shown.begin(), shown.end(),
                         [](const Project& a, const Project& b) { return a.updatedAt > b.updatedAt; });
        break;
    case ProjectSort::name:
        // Without the lower case on both sides "apple" would sort after "Zoo".
        std::stable_sort(shown.begin(), shown.end(),
                         [](const Project& a, const Project& b) { return a.name.toLower() < b.name.toLower(); });
        break;
    case ProjectSort::created:
        std::stable_sort(shown.begin(), shown.end(),
                         [](const Project& a, const Project& b) { return a.createdAt > b.createdAt; });
        break;
    }
    return shown;
}

ProjectsHomeState::ProjectsHomeState(QWidget* home, ProviderContainer& container)
    : QObject(home), home_(home), container_(container) {}

void ProjectsHomeState::setSearch(const QString& search) {
    if (search == search_) return;
    search_ = search;
    Q_EMIT listChanged();
}

void ProjectsHomeState::setSort(ProjectSort sort) {
    if (sort == sort_) return;
    sort_ = sort;
    Q_EMIT listChanged();
}

QString ProjectsHomeState::workFolder() const {
    const QString stored = container_.read(shellSettingsProvider)->value(QLatin1String(setting_keys::workDir));
    // A stored value of blanks counts as unset and gives the default folder; any other is returned
    // as stored, not trimmed.
    if (!stored.trimmed().isEmpty()) return stored;
    return container_.read(appPathsProvider)->defaultWorkDir;
}

FileTypeFilter ProjectsHomeState::mediaFileFilter(const AppLocalizations& l10n) {
    return FileTypeFilter{l10n.videoAndAudio(), supportedMediaExtensions()};
}

QFuture<void> ProjectsHomeState::createProject() { return askNameAndCreate({}); }

QFuture<void> ProjectsHomeState::createProjectThen(FollowUp followUp) { return askNameAndCreate(std::move(followUp)); }

// The path shared by createProject() and createProjectThen(); an empty FollowUp means going
// straight to the project's page. The lambdas take copies and a guarded home, never this, because
// they run on the application object and may outlive the state.
QFuture<void> ProjectsHomeState::askNameAndCreate(FollowUp followUp) {
    if (!home_) return QtFuture::makeReadyFuture();
    const auto l10n = AppLocalizations::of(home_);
    QPointer<QWidget> home = home_;
    ProviderContainer* c = &container_;
    // Read before the prompt opens, so the length check and the creation use the same folder even
    // if the setting changes meanwhile.
    const QString work = workFolder();
    QObject* app = QCoreApplication::instance();
    // The project's folder is named after the text: a name the file system cannot hold as one
    // folder name is refused in the prompt, with the text kept, before anything is made.
    const int limit = fileNameByteLimit(work);
    const TextPromptCheck fits = [l10n, limit](const QString& text) {
        // Measured on the sanitised name, not on the text as typed. A length equal to the limit
        // still passes and one more gives the message: with a limit of 255, 256 is refused. The
        // empty string means accepted.
        const int length = fileNameBytes(sanitizeFileName(text));
        return length > limit ? l10n->projectNameTooLong(length, limit) : QString();
    };
    return showTextPrompt(home_, l10n->newProject(), l10n->projectName(), QString(), l10n->createAction(), fits)
        .then(app,
              [home, c, work, followUp, app](const std::optional<QString>& answer) -> QFuture<void> {
                  // The prompt gives its text trimmed: a name of blanks comes back empty.
                  if (!answer || answer->isEmpty() || !home) return QtFuture::makeReadyFuture();
                  const QString name = *answer;
                  return runWithErrorNotice(home,
                                            [home, c, work, followUp, app, name]() -> QFuture<void> {
                                                return c->read(projectRepositoryProvider)
                                                    ->createProject(name, work)
                                                    .then(app,
                                                          [home, c, followUp, app](const Project& made) -> QFuture<void> {
                                                              // The project exists by now; without the page it
                                                              // just stays in the list, with no follow-up and no
                                                              // navigation.
                                                              if (!home) return QtFuture::makeReadyFuture();
                                                              QFuture<void> next = followUp
                                                                                       ? followUp(home, *c, made)
                                                                                       : QtFuture::makeReadyFuture();
                                                              // Runs only when the follow-up ended without a
                                                              // failure; for the import dialogs that is when they
                                                              // have closed. Otherwise the failure passes on to
                                                              // runWithErrorNotice() and the project's page is not
                                                              // opened.
                                                              return next.then(app, [home, c, made] {
                                                                  if (home) {
                                                                      c->read(appNavigatorProvider)->go(projectPath(made.id));
                                                                  }
                                                              });
                                                          })
                                                    .unwrap();
                                            })
                      .then([](bool) {});
              })
        .unwrap();
}

QFuture<void> ProjectsHomeState::pickLocalMedia() {
    if (!home_) return QtFuture::makeReadyFuture();
    const auto l10n = AppLocalizations::of(home_);
    const FileTypeFilter filter = mediaFileFilter(*l10n);
    const QString title = l10n->importVideo();
    QFuture<QStringList> chosen;
    // A chooser that has been set takes precedence over the platform's plugin; with neither, the
    // call ends without doing anything.
    if (chooser_) {
        chosen = chooser_(home_, title, filter);
    } else if (FileSelectorPlugin* files = fileSelectorPlugin()) {
        chosen = files->openFiles(title, {filter}, QString(), true);
    } else {
        return QtFuture::makeReadyFuture();
    }
    QPointer<ProjectsHomeState> self(this);
    QPointer<QWidget> home = home_;
    return chosen
        .then(QCoreApplication::instance(),
              [self](const QStringList& paths) -> QFuture<void> {
                  if (!self || paths.isEmpty()) return QtFuture::makeReadyFuture();
                  return self->importDroppedFiles(paths);
              })
        .unwrap()
        .onFailed(QCoreApplication::instance(), [home] {
            // The dialog itself could not be shown.
            if (home) showSnack(home, describeError(std::current_exception()), true);
        });
}

// Takes both dropped and picked files. Unsupported ones are passed over without a word when at
// least one is supported; the notice comes only if none is left, and then no project is made.
QFuture<void> ProjectsHomeState::importDroppedFiles(const QStringList& paths) {
    if (!home_) return QtFuture::makeReadyFuture();
    QStringList supported;
    for (const QString& path : paths) {
        if (isSupportedMediaPath(path)) supported << path;
    }
    if (supported.isEmpty()) {
        showSnack(home_, AppLocalizations::of(home_)->fileFormatNotSupported(), true);
        return QtFuture::makeReadyFuture();
    }
    // Only the last suffix goes: "talk.part1.mp4" gives a project named "talk.part1". The first
    // supported file gives the name, even if an unsupported one came before it.
    const QString name = QFileInfo(supported.first()).completeBaseName();
    QPointer<QWidget> home = home_;
    ProviderContainer* c = &container_;
    const QString work = workFolder();
    QObject* app = QCoreApplication::instance();
    return runWithErrorNotice(home_,
                              [home, c, work, name, supported, app]() -> QFuture<void> {
                                  // Both settings are read once, before the project is made, so a
                                  // change during the creation does not affect this import.
                                  const AppSettings settings =
                                      typedSettings(*c->read(shellSettingsProvider),
                                                    {setting_keys::copyImports, setting_keys::autoTranscribe});
                                  return c->read(projectRepositoryProvider)
                                      ->createProject(name, work)
                                      .then(app,
                                            [home, c, supported, settings, app](const Project& made) {
                                                return c->read(mediaImportProvider)
                                                    ->importLocalMediaFiles(made, supported, settings.copyImports,
                                                                            settings.autoTranscribe)
                                                    .then(app, [home, c, made](const QList<MediaAsset>&) {
                                                        // Comes after the import's future has finished. If
                                                        // the home page is gone by then, only the navigation
                                                        // is left out; the project and its sources stay.
                                                        if (home) c->read(appNavigatorProvider)->go(projectPath(made.id));
                                                    });
                                            })
                                      .unwrap();
                              })
        .then([](bool) {});
}

void ProjectsHomeState::restoreFromDrive() {
    // The qualified name is needed: inside the class the member hides the free function of the
    // same name. Its future can be dropped, as the flow shows its own failures.
    if (home_) cutloom::restoreFromDrive(home_, container_);
}

QFuture<void> ProjectsHomeState::importFromDrive() { return createProjectThen(driveImport()); }

namespace {
// The dialog's end (closed or gone) as a future.
QFuture<void> whenClosed(QDialog* dialog) {
    if (!dialog) return QtFuture::makeReadyFuture();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // Can run twice, for finished and again for destroyed when the dialog is deleted; the check
    // makes the second run do nothing. The promise is shared because a QPromise cannot be copied
    // and both connections need it.
    const auto settle = [promise] {
        if (!promise->future().isFinished()) promise->finish();
    };
    QObject::connect(dialog, &QDialog::finished, dialog, settle);
    // Without this a dialog deleted while open would not settle the future by finishing it, and
    // askNameAndCreate() would not go on to the project's page.
    QObject::connect(dialog, &QObject::destroyed, settle);
    return promise->future();
}
}  // namespace

ProjectsHomeState::FollowUp ProjectsHomeState::linkImport() {
    // Captures nothing, so the function can be kept and called after the state is gone;
    // askNameAndCreate() runs it with the project just made.
    return [](QWidget* home, ProviderContainer& container, const Project& project) -> QFuture<void> {
        return whenClosed(openUrlImportDialog(home, container, project));
    };
}

ProjectsHomeState::FollowUp ProjectsHomeState::driveImport() {
    return [](QWidget* home, ProviderContainer& container, const Project& project) -> QFuture<void> {
        return whenClosed(openDriveImportDialog(home, container, project));
    };
}

}  // namespace cutloom
