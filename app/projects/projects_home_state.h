#pragma once
// The state of the projects home ("/projects"): the search text and the order of the list, and the
// ways a project is made from the home: empty from a name, from a name with a follow-up (the link
// import dialog; the Drive import slots in the same way), and from dropped or picked media files
// without asking. Every operation runs under runWithErrorNotice over the home and checks after
// each wait that the home still exists before it shows a notice or opens the new project's page;
// a project row already made when a later step fails stays. UI thread.

#include "app/data/rows.h"
#include "app/model/enums.h"
#include "app/platform/desktop_plugins.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace cutloom {

class AppLocalizations;
class ProviderContainer;

// What the start view (shown while no project exists) can ask of the home, in this order: files
// dropped on it, pick media files, start from a link, start from Google Drive, a new empty project,
// restore a backup from Drive.
struct ProjectsHomeActions {
    std::function<void(const QStringList& paths)> filesDropped;
    std::function<void()> pickFiles;
    std::function<void()> importLink;
    std::function<void()> importDrive;
    std::function<void()> newProject;
    std::function<void()> restoreFromDrive;
};

// The projects the home lists: those whose lower-case name contains the trimmed, lower-case search
// text (all for a blank search), in the order: `updated` and `created` newest first, `name` by the
// lower-case names' character codes. Ties keep the order of `all`.
QList<Project> visibleProjects(const QList<Project>& all, const QString& search, ProjectSort sort);

class ProjectsHomeState : public QObject {
    Q_OBJECT
public:
    // Asks the user for files (title, one type group); an empty list when cancelled.
    using FileChooser = std::function<QFuture<QStringList>(QWidget* parent, const QString& title,
                                                           const FileTypeFilter& filter)>;
    // What runs between making a project and opening its page (an import dialog for the project),
    // given the home and the new row; its end is awaited.
    using FollowUp = std::function<QFuture<void>(QWidget* home, ProviderContainer& container, const Project& project)>;

    ProjectsHomeState(QWidget* home, ProviderContainer& container);

    const QString& search() const { return search_; }
    void setSearch(const QString& search);
    ProjectSort sort() const { return sort_; }
    void setSort(ProjectSort sort);

    // The work folder new projects go into: the `work_dir` setting, else the default work folder.
    QString workFolder() const;

    // Asks for a name; a non-empty answer makes the project and opens its page.
    QFuture<void> createProject();
    // Asks for a name, makes the project, awaits the follow-up for it, then opens its page.
    QFuture<void> createProjectThen(FollowUp followUp);
    // The open-files dialog over the twelve media types; a non-empty choice goes to importDroppedFiles.
    QFuture<void> pickLocalMedia();
    // The supported media files among `paths` (in order) become a new project named after the first
    // of them (its file name without the extension), imported with `copy_imports` and
    // `auto_transcribe`; then its page opens. None supported: an error notice and nothing made.
    QFuture<void> importDroppedFiles(const QStringList& paths);
    // The backup restore from Google Drive.
    void restoreFromDrive();
    // The start from Google Drive: a new project, then the Drive import dialog for it.
    QFuture<void> importFromDrive();

    // The follow-up that opens the link import dialog for the new project and waits until it closes.
    static FollowUp linkImport();
    // The follow-up that opens the Drive import dialog for the new project and waits until it closes.
    static FollowUp driveImport();
    // The dialog's one type group: the localised label and the twelve extensions in order.
    static FileTypeFilter mediaFileFilter(const AppLocalizations& l10n);
    // Replaces the platform's file dialog (tests).
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

Q_SIGNALS:
    // The search text or the order changed.
    void listChanged();

private:
    QFuture<void> askNameAndCreate(FollowUp followUp);

    QPointer<QWidget> home_;
    ProviderContainer& container_;
    FileChooser chooser_;
    QString search_;
    ProjectSort sort_ = ProjectSort::updated;
};

}  // namespace cutloom
