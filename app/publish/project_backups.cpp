/*
 * Brings downloaded archive text back as a local project, in one job on the database worker.
 * Parsing, the conflict test, the choice of root and the row checks come first; creating folders
 * and writing rows come last, so only those two steps need the catch block that takes new folders
 * away.
 */
#include "app/publish/project_backups.h"

#include "app/core/app_paths.h"
#include "app/data/app_database.h"
#include "app/data/project_repository.h"

#include <QDir>
#include <QFileInfo>

namespace cutloom {

namespace {

// The folders of a project root that do not exist yet, outermost first.
QStringList missingFolders(const QString& root) {
    const ProjectFolders folders{root};
    QStringList missing;
    for (const QString& folder : {root, folders.source(), folders.cache(), folders.transcript(), folders.renders()}) {
        if (!QFileInfo::exists(folder)) missing.append(folder);
    }
    return missing;
}

// Removes folders this restore made, innermost first, each only while it is empty.
void removeEmptyFolders(const QStringList& made) {
    // The list runs from the root inward, so walking it backwards leaves the root for last, once
    // its sub-folders are gone. rmdir refuses a folder that still has content.
    for (auto it = made.crbegin(); it != made.crend(); ++it) QDir().rmdir(*it);
}

}  // namespace

QFuture<ProjectArchive> restoreArchiveText(AppDatabase* database, const QString& text, const QString& workFolder,
                                           bool overwrite) {
    return database->run([database, text, workFolder, overwrite](Connection& c) {
        const AppDatabaseTables& t = *database;
        const ProjectArchive archive = ProjectArchive::parse(text);
        const QString projectId = archive.projectId();
        const QDateTime backupTime = archive.updatedAt();
        const QList<Project> local = c.selectRows(t.projects, t.projects.id().equals(projectId));
        if (!local.isEmpty() && !overwrite &&
            local.first().updatedAt.toMSecsSinceEpoch() > backupTime.toMSecsSinceEpoch()) {
            // The test compares whole milliseconds, so a local time of .500 against a backup of
            // .500 passes and .501 throws; the microseconds serve the message alone.
            throw restoreConflict(local.first().updatedAt, backupTime, archive.updatedAtMicroseconds());
        }
        QString root;
        if (!local.isEmpty() && QDir::isAbsolutePath(local.first().rootPath)) {
            root = QDir::cleanPath(local.first().rootPath);
        } else {
            root = chooseRestoredProjectFolder(c, t, workFolder, archive.projectName(), projectId);
        }
        // Every row is checked before a folder is made or a row written.
        const ArchiveRows rows = archive.checkedRows(c, t, root);
        // Taken before createAll: afterwards the folders exist and new ones could not be told from
        // old.
        const QStringList made = missingFolders(root);
        try {
            ProjectFolders{root}.createAll();
            ProjectArchive::writeRows(c, t, rows);
        } catch (...) {
            removeEmptyFolders(made);
            throw;
        }
        return archive;
    });
}

}  // namespace cutloom
