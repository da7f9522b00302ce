#pragma once
// Projects and their sources (media assets). Every operation is one statement or a short sequence
// on the database worker; database errors reach the caller as failed futures.

#include "app/data/app_database.h"
#include "app/data/rows.h"
#include "app/data/watched_query.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace cutloom {

class ProjectRepository {
public:
    using Clock = std::function<QDateTime()>;
    // The clock gives the current local time; the default is the system clock.
    explicit ProjectRepository(AppDatabase* database, Clock clock = {});

    QFuture<std::optional<Project>> projectById(const QString& projectId) const;
    // Oldest first (by created_at; assets of the same second in the database's order).
    QFuture<QList<MediaAsset>> assetsOf(const QString& projectId) const;
    QFuture<std::optional<MediaAsset>> findAsset(const QString& assetId) const;
    // The asset or none now, and again after every change of `media_assets`.
    std::shared_ptr<WatchedQuery<std::optional<MediaAsset>>> watchAsset(const QString& assetId) const;
    // updated_at = now; the number of rows changed (0 or 1).
    QFuture<qint64> touch(const QString& projectId) const;
    // name = the new name trimmed, updated_at = now; the number of rows changed.
    QFuture<qint64> rename(const QString& projectId, const QString& newName) const;

    struct NewAsset {
        QString localPath;
        QString projectId;
        QString sourceRef;
        QString sourceType;  // "local", "url", "drive", "ai"
        QString title;
        std::optional<QString> assetId;  // a new UUID when none
        bool linked = false;
    };
    // Inserts the asset (plain insert), then touches the project; gives the stored row.
    QFuture<MediaAsset> addAsset(const NewAsset& asset) const;

    // Writes the present columns of `change` to the asset's row; the number of rows changed.
    QFuture<qint64> updateAsset(const QString& assetId, const MediaAssetsCompanion& change) const;

    // A new project in the work folder: folder = the work folder joined with sanitizeFileName(name),
    // "Name (2)", "Name (3)" … while taken; its renders, transcript, cache and source folders made;
    // the row named by the trimmed name ("Untitled" when blank), storage "local". Gives the row.
    QFuture<Project> createProject(const QString& name, const QString& workFolder) const;
    // Deletes the row (its assets, reels and their rows go with it) and, with `deleteFiles`, the
    // project's root folder. A root that is no project folder of its own (empty, a file-system root,
    // the home or work folder, or one that is or holds another project's root) fails with a
    // ValidationFailure before anything is deleted.
    QFuture<void> deleteProject(const QString& projectId, bool deleteFiles) const;
    // Clears the thumbnail, waveform, strip and proxy paths of the project's assets, then deletes
    // every file below the project's cache folder (folders stay). Gives the bytes deleted (0 when
    // the project or its cache folder is missing).
    QFuture<qint64> clearCache(const QString& projectId) const;
    // Deletes the asset's row, then its derived files and, for a copied (not linked) asset, its
    // source file; only files inside the project's root folder are ever deleted. Nothing when the
    // asset does not exist.
    QFuture<void> deleteAsset(const QString& assetId) const;

    AppDatabase* database() const { return database_; }
    QDateTime now() const { return clock_(); }

private:
    AppDatabase* database_;
    Clock clock_;
};

// The folder a project of the work folder gets: `folderName` for n = 1, else "folderName (n)"; a
// name too long for the file system is cut (after a whole character) so that the whole name fits.
QString projectFolderCandidate(const QString& workFolder, const QString& folderName, qint64 n);

// The folder a project restored from a backup goes to when it has none here: the work folder joined
// with sanitizeFileName(projectName), numbered " (2)", " (3)" … as new projects are, while another
// project's root is that folder or lies inside it (an existing folder is reused otherwise, so that
// the media files next to it are found again); a file of that name, a link of that name and a folder
// whose source, cache, transcript or renders folder is a link are passed over. Runs on the
// database worker; makes no folder.
QString chooseRestoredProjectFolder(Connection& c, const AppDatabaseTables& tables, const QString& workFolder,
                                   const QString& projectName, const QString& projectId);

}  // namespace cutloom
