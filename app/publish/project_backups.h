#pragma once
// Project backups on Google Drive, as far as the restore needs them: the signed-in Drive access
// (listing the backups, downloading one as text), and the restore of a downloaded archive into the
// database and the work folder.
//
// The Drive access is reached only through `driveBackupAccessProvider`, which gives none while
// nobody is signed in to Google; tests put a stand-in there. The restore runs as one job on the
// database worker: it never waits on the UI thread and writes nothing unless the whole archive
// passed its checks.

#include "app/core/provider_container.h"
#include "app/publish/drive_connection.h"
#include "app/publish/project_archive.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace cutloom {

class AppDatabase;

// The signed-in user's Drive, for backups.
class DriveBackupAccess {
public:
    virtual ~DriveBackupAccess() = default;
    // The files named "project.json" that are not in the bin, newest change first, at most 50.
    virtual QFuture<QList<DriveFileEntry>> listBackups() = 0;
    // The file's content decoded as UTF-8 (malformed bytes fail); another status than 200 fails
    // with a NetworkFailure naming it.
    virtual QFuture<QString> downloadText(const QString& fileId) = 0;
};

// The Drive access of the signed-in account, or a null pointer when nobody is signed in. Google
// sign-in does not exist yet: it always gives none.
extern const Provider<QFuture<std::shared_ptr<DriveBackupAccess>>> driveBackupAccessProvider;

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

// Downloads the backup `fileId` from `drive` and restores it (restoreArchiveText). Without a Drive
// access: ValidationFailure with the catalogue's Indonesian sign-in message.
QFuture<ProjectArchive> restoreProjectBackup(AppDatabase* database, std::shared_ptr<DriveBackupAccess> drive,
                                             const QString& fileId, const QString& workFolder, bool overwrite = false);

}  // namespace cutloom
