#pragma once
// The restore of a downloaded project backup into the database and the work folder. The Drive side
// (listing the backups, downloading one, writing one) is DriveConnection's; PublishService joins the
// two (restoreProjectBackup, backupProject). The restore runs as one job on the database worker: it
// never waits on the UI thread and writes nothing unless the whole archive passed its checks.

#include "app/publish/drive_connection.h"
#include "app/publish/project_archive.h"

#include <QFuture>
#include <QString>

namespace cutloom {

class AppDatabase;

// Restores an archive's text (as downloaded) into the database:
//  1. parses it (ProjectArchive::parse);
//  2. with a local project of the archive's id that changed strictly later than the archive and
//     without `overwrite`, fails with restoreConflict (equal times are no conflict);
//  3. root folder = the local project's root, else chooseRestoredProjectFolder in `workFolder`;
//  4. checks every row (ProjectArchive::checkedRows) — a refusal leaves database and folders as
//     they were;
//  5. creates the project's four sub-folders, then writes the rows in one transaction (a failed
//     write takes back the folders it made while they are still empty).
// Gives the archive.
QFuture<ProjectArchive> restoreArchiveText(AppDatabase* database, const QString& text, const QString& workFolder,
                                           bool overwrite = false);

}  // namespace cutloom
