#include "app/data/project_repository.h"

#include "app/data/app_settings.h"
#include "app/core/app_failure.h"
#include "app/core/app_paths.h"
#include "app/core/file_name.h"
#include "app/core/new_uuid.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cutloom {

ProjectRepository::ProjectRepository(AppDatabase* database, Clock clock)
    : database_(database), clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })) {}

QFuture<std::optional<Project>> ProjectRepository::projectById(const QString& projectId) const {
    AppDatabase* db = database_;
    return db->run([db, projectId](Connection& c) -> std::optional<Project> {
        const auto rows = c.selectRows(db->projects, db->projects.id().equals(projectId));
        return rows.isEmpty() ? std::nullopt : std::optional<Project>(rows.first());
    });
}

QFuture<QList<MediaAsset>> ProjectRepository::assetsOf(const QString& projectId) const {
    AppDatabase* db = database_;
    return db->run([db, projectId](Connection& c) {
        return c.selectRows(db->mediaAssets, db->mediaAssets.projectId().equals(projectId),
                            {OrderTerm::asc(db->mediaAssets.createdAt())});
    });
}

namespace {
std::optional<MediaAsset> assetById(Connection& c, const AppDatabase* db, const QString& assetId) {
    const auto rows = c.selectRows(db->mediaAssets, db->mediaAssets.id().equals(assetId));
    return rows.isEmpty() ? std::nullopt : std::optional<MediaAsset>(rows.first());
}
}  // namespace

QFuture<std::optional<MediaAsset>> ProjectRepository::findAsset(const QString& assetId) const {
    AppDatabase* db = database_;
    return db->run([db, assetId](Connection& c) { return assetById(c, db, assetId); });
}

std::shared_ptr<WatchedQuery<std::optional<MediaAsset>>> ProjectRepository::watchAsset(const QString& assetId) const {
    AppDatabase* db = database_;
    return makeWatchedQuery<std::optional<MediaAsset>>(
        db, {db->mediaAssets.tableName()}, [db, assetId](Connection& c) { return assetById(c, db, assetId); });
}

QFuture<qint64> ProjectRepository::touch(const QString& projectId) const {
    AppDatabase* db = database_;
    ProjectsCompanion change;
    change.updatedAt = now();
    return db->run([db, projectId, change](Connection& c) {
        return c.update(db->projects, change, db->projects.id().equals(projectId));
    });
}

QFuture<qint64> ProjectRepository::rename(const QString& projectId, const QString& newName) const {
    AppDatabase* db = database_;
    ProjectsCompanion change;
    change.name = newName.trimmed();
    change.updatedAt = now();
    return db->run([db, projectId, change](Connection& c) {
        return c.update(db->projects, change, db->projects.id().equals(projectId));
    });
}

QFuture<MediaAsset> ProjectRepository::addAsset(const NewAsset& asset) const {
    AppDatabase* db = database_;
    const QDateTime time = now();
    const MediaAsset row{.id = asset.assetId.value_or(newUuid()),
                         .projectId = asset.projectId,
                         .sourceType = asset.sourceType,
                         .sourceRef = asset.sourceRef,
                         .title = asset.title,
                         .localPath = asset.localPath,
                         .linked = asset.linked,
                         .durationMs = 0,
                         .hasAudio = true,
                         .sizeBytes = 0,
                         .createdAt = time};
    ProjectsCompanion touched;
    touched.updatedAt = time;
    // Two statements, not one transaction: the asset stays when the touch fails.
    return db->run([db, row, touched](Connection& c) {
        c.insert(db->mediaAssets, row);
        c.update(db->projects, touched, db->projects.id().equals(row.projectId));
        return row;
    });
}

QFuture<qint64> ProjectRepository::updateAsset(const QString& assetId, const MediaAssetsCompanion& change) const {
    AppDatabase* db = database_;
    return db->run([db, assetId, change](Connection& c) {
        return c.update(db->mediaAssets, change, db->mediaAssets.id().equals(assetId));
    });
}

QString projectFolderCandidate(const QString& workFolder, const QString& folderName, qint64 n) {
    const QString suffix = n <= 1 ? QString() : QStringLiteral(" (%1)").arg(n);
    // Cut to what the file system takes in one name, with room for the number.
    const QString base = limitFileNameBytes(folderName, fileNameByteLimit(workFolder) - fileNameBytes(suffix));
    return QDir(workFolder).filePath(base + suffix);
}

// ---- Files of a project: its folder, its cache and the files of its assets --------------------------
//
// Everything below touches the disk and runs on the database worker (a few calls: making folders,
// checking a folder before a deletion) or on the thread pool (walking and deleting files).

namespace {

namespace fs = std::filesystem;

fs::path fsPath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }
QString qtPath(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.native())); }
QString shown(const QString& path) { return QDir::toNativeSeparators(path); }
QString shown(const fs::path& path) { return shown(qtPath(path)); }

// The path with links and "." / ".." resolved as far as it exists (the rest cleaned lexically), as
// the system reads it; without a trailing separator.
fs::path canonicalOf(const QString& path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fsPath(path), ec);
    if (ec) p = fsPath(QDir::cleanPath(path)).lexically_normal();
    while (p.has_relative_path() && p.filename().empty()) p = p.parent_path();
    return p;
}

// Whether `inner` lies below `outer` (not `outer` itself), compared by whole path parts.
bool below(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (i == inner.end() || *i != *o) return false;
    }
    return i != inner.end();
}

// A ValidationFailure when `root` is no folder of the project's own that may go with everything in
// it. Nothing is deleted before this check passed.
void checkOwnFolder(const QString& root, const QStringList& otherRoots, const QStringList& workFolders,
                    const QString& databaseFile) {
    auto refuse = [&root](const QString& why) {
        throw ValidationFailure(QStringLiteral("Nothing was deleted: the project folder %1 %2.").arg(shown(root), why));
    };
    if (root.trimmed().isEmpty()) {
        throw ValidationFailure(QStringLiteral("Nothing was deleted: the project has no folder of its own."));
    }
    if (!QDir::isAbsolutePath(root)) refuse(QStringLiteral("is not a full path"));
    const fs::path folder = canonicalOf(root);
    if (folder.relative_path().empty()) refuse(QStringLiteral("is the root of a file system"));
    const fs::path home = canonicalOf(QDir::homePath());
    if (folder == home) refuse(QStringLiteral("is the home folder"));
    if (below(home, folder)) refuse(QStringLiteral("holds the home folder"));
    for (const QString& work : workFolders) {
        if (work.trimmed().isEmpty()) continue;
        const fs::path w = canonicalOf(work);
        if (folder == w) refuse(QStringLiteral("is the work folder"));
        if (below(w, folder)) refuse(QStringLiteral("holds the work folder"));
    }
    for (const QString& other : otherRoots) {
        if (other.trimmed().isEmpty() || !QDir::isAbsolutePath(other)) continue;
        const fs::path o = canonicalOf(other);
        if (o == folder) refuse(QStringLiteral("is also the folder of another project"));
        if (below(o, folder)) refuse(QStringLiteral("holds the folder of another project"));
    }
    if (!databaseFile.isEmpty() && below(canonicalOf(databaseFile), folder)) {
        refuse(QStringLiteral("holds the application's database"));
    }
}

// Makes the first free folder of Name, "Name (2)", "Name (3)" … in the work folder and gives its
// path. Creating the folder is the test that it is free, so two creations never share one.
QString makeProjectFolder(const QString& workFolder, const QString& folderName) {
    if (workFolder.trimmed().isEmpty()) throw AppFailure(QStringLiteral("No work folder is set."));
    std::error_code ec;
    fs::create_directories(fsPath(workFolder), ec);
    if (ec) {
        throw AppFailure(QStringLiteral("Cannot create the folder %1: %2")
                             .arg(shown(workFolder), QString::fromStdString(ec.message())));
    }
    for (qint64 n = 1;; ++n) {
        const QString path = projectFolderCandidate(workFolder, folderName, n);
        const fs::path p = fsPath(path);
        const fs::file_status status = fs::symlink_status(p, ec);
        if (ec && status.type() != fs::file_type::not_found) {
            throw AppFailure(QStringLiteral("Exists failed: %1: %2").arg(shown(path), QString::fromStdString(ec.message())));
        }
        if (status.type() != fs::file_type::not_found) continue;
        if (fs::create_directory(p, ec)) return path;
        if (ec && ec != std::errc::file_exists) {
            throw AppFailure(
                QStringLiteral("Cannot create the folder %1: %2").arg(shown(path), QString::fromStdString(ec.message())));
        }
        // Taken between the test and the creation: try the next number.
    }
}

// Removes the folders a failed creation made (only while they are still empty).
void unmakeProjectFolder(const QString& root) {
    std::error_code ec;
    const ProjectFolders folders{root};
    for (const QString& folder : {folders.source(), folders.cache(), folders.transcript(), folders.renders(), root}) {
        fs::remove(fsPath(folder), ec);
    }
}

[[noreturn]] void failOn(const char* what, const QByteArray& path, int error) {
    throw AppFailure(QStringLiteral("%1 %2: %3")
                         .arg(QLatin1String(what), shown(QFile::decodeName(path)), QString::fromLocal8Bit(std::strerror(error))));
}

// Deletes the files below the open folder `folder` (which this call owns and closes) and adds their
// lengths to `total`; goes down into sub-folders and keeps them. One pass over each folder, every
// call relative to the folder's descriptor: no path is looked up twice.
void deleteFilesBelow(int folder, const QByteArray& path, qint64& total) {
    DIR* dir = ::fdopendir(folder);
    if (!dir) {
        const int error = errno;
        ::close(folder);
        failOn("Cannot read the folder", path, error);
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
    const int fd = ::dirfd(dir);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            const int error = errno;
            if (error != 0) failOn("Cannot read the folder", path, error);
            return;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        auto child = [&path, name] { return path + '/' + name; };
        unsigned char type = entry->d_type;
        struct stat info {};
        bool measured = false;
        if (type == DT_UNKNOWN || type == DT_REG) {
            if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                const int error = errno;
                if (error == ENOENT) continue;  // gone meanwhile
                failOn("Cannot retrieve length of file", child(), error);
            }
            type = IFTODT(info.st_mode);
            measured = true;
        }
        if (type == DT_DIR) {
            const int sub = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                const int error = errno;
                failOn("Cannot read the folder", child(), error);
            }
            deleteFilesBelow(sub, child(), total);
            continue;
        }
        // A file, or a link (deleted itself, never followed), or any other entry that is no folder.
        if (::unlinkat(fd, name, 0) != 0) {
            const int error = errno;
            if (error == ENOENT) continue;
            failOn("Cannot delete the file", child(), error);
        }
        if (measured && type == DT_REG) total += static_cast<qint64>(info.st_size);
    }
}

// Deletes every file below `cache` (all depths; links are deleted, never followed) and gives the sum
// of their lengths. Folders stay. A cache that is a link or no folder holds nothing to delete.
qint64 deleteCacheFiles(const QString& cache) {
    const QByteArray path = QFile::encodeName(cache);
    const int folder = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR || error == ELOOP) return 0;
        failOn("Cannot read the folder", path, error);
    }
    qint64 total = 0;
    deleteFilesBelow(folder, path, total);
    return total;
}

// What a deleted asset leaves to delete: its files that lie inside the project's folder.
struct AssetLeftovers {
    QString root;        // the project's folder ("" when unknown: nothing is deleted)
    QStringList files;   // in the order they are deleted
    QStringList keep;    // files that must stay whatever the list says (a linked source, files of other rows)
};

// Deletes each listed file that exists, lies inside `root` (both canonical) and is no file to keep.
// Not recursive: a folder is never deleted. Stops at the first file that cannot be deleted.
void deleteLeftovers(const AssetLeftovers& leftovers) {
    if (leftovers.root.trimmed().isEmpty() || !QDir::isAbsolutePath(leftovers.root)) return;
    std::error_code ec;
    const fs::path root = fs::canonical(fsPath(leftovers.root), ec);
    if (ec) return;  // no project folder: nothing of it to delete
    QList<fs::path> keep;
    for (const QString& path : leftovers.keep) {
        if (!path.isEmpty()) keep.append(canonicalOf(path));
    }
    for (const QString& path : leftovers.files) {
        if (!QDir::isAbsolutePath(path)) continue;
        const fs::path file = fs::canonical(fsPath(path), ec);
        if (ec) continue;  // nothing there
        if (!below(file, root) || keep.contains(file)) continue;
        if (fs::status(file, ec).type() != fs::file_type::regular) continue;
        if (!fs::remove(file, ec) && ec) {
            throw AppFailure(QStringLiteral("Cannot delete the file %1: %2").arg(shown(file), QString::fromStdString(ec.message())));
        }
    }
}

}  // namespace

QFuture<Project> ProjectRepository::createProject(const QString& name, const QString& workFolder) const {
    AppDatabase* db = database_;
    const QDateTime time = now();
    const QString trimmed = name.trimmed();
    const QString rowName = trimmed.isEmpty() ? QStringLiteral("Untitled") : trimmed;
    const QString folderName = sanitizeFileName(name);
    // A few folder calls on the worker: the folder is made and the row inserted in one job, so a
    // failed insert can take its empty folders back.
    return db->run([db, time, rowName, folderName, workFolder](Connection& c) {
        const QString root = makeProjectFolder(workFolder, folderName);
        try {
            ProjectFolders{root}.createAll();
            const Project row{.id = newUuid(),
                              .name = rowName,
                              .rootPath = root,
                              .storageTarget = QStringLiteral("local"),
                              .createdAt = time,
                              .updatedAt = time};
            c.insert(db->projects, row);
            return row;
        } catch (...) {
            unmakeProjectFolder(root);
            throw;
        }
    });
}

QFuture<void> ProjectRepository::deleteProject(const QString& projectId, bool deleteFiles) const {
    AppDatabase* db = database_;
    const QString defaultWork = defaultWorkFolder(QProcessEnvironment::systemEnvironment());
    QFuture<std::optional<QString>> removed =
        db->transaction([db, projectId, deleteFiles, defaultWork](Connection& c) -> std::optional<QString> {
            const auto rows = c.selectRows(db->projects, db->projects.id().equals(projectId));
            if (rows.isEmpty()) return std::nullopt;
            const QString root = rows.first().rootPath;
            if (deleteFiles) {
                QStringList others;
                for (const Project& other : c.selectRows(db->projects)) {
                    if (other.id != projectId) others.append(other.rootPath);
                }
                QStringList work{defaultWork};
                for (const SettingRow& s : c.selectRows(db->settings, db->settings.key().equals(
                                                                          QString::fromLatin1(setting_keys::workDir)))) {
                    work.append(s.value);
                }
                checkOwnFolder(root, others, work, db->path());
            }
            c.remove(db->projects, db->projects.id().equals(projectId));
            return deleteFiles ? std::optional(root) : std::nullopt;
        });
    return removed.then(QtFuture::Launch::Async, [](const std::optional<QString>& root) {
        if (!root) return;
        std::error_code ec;
        const fs::path folder = fsPath(*root);
        if (fs::symlink_status(folder, ec).type() == fs::file_type::not_found) return;
        // remove_all deletes a link, never what it points at.
        fs::remove_all(folder, ec);
        if (ec) {
            throw AppFailure(
                QStringLiteral("Cannot delete the folder %1: %2").arg(shown(*root), QString::fromStdString(ec.message())));
        }
    });
}

QFuture<qint64> ProjectRepository::clearCache(const QString& projectId) const {
    AppDatabase* db = database_;
    MediaAssetsCompanion cleared;
    cleared.thumbnailPath = Value<QString>::null();
    cleared.waveformPath = Value<QString>::null();
    cleared.stripPath = Value<QString>::null();
    cleared.proxyPath = Value<QString>::null();
    // The rows let go of the files first: a clean-up that stops half-way leaves no row naming a
    // deleted file (the next analysis makes them again).
    QFuture<std::optional<QString>> cache = db->run([db, projectId, cleared](Connection& c) -> std::optional<QString> {
        const auto rows = c.selectRows(db->projects, db->projects.id().equals(projectId));
        if (rows.isEmpty()) return std::nullopt;
        c.update(db->mediaAssets, cleared, db->mediaAssets.projectId().equals(projectId));
        const QString root = rows.first().rootPath;
        // A root that is no full path names no folder here (it would resolve against the process's).
        if (!QDir::isAbsolutePath(root)) return std::nullopt;
        return ProjectFolders{root}.cache();
    });
    return cache.then(QtFuture::Launch::Async,
                      [](const std::optional<QString>& folder) { return folder ? deleteCacheFiles(*folder) : qint64(0); });
}

QFuture<void> ProjectRepository::deleteAsset(const QString& assetId) const {
    AppDatabase* db = database_;
    QFuture<std::optional<AssetLeftovers>> removed =
        db->run([db, assetId](Connection& c) -> std::optional<AssetLeftovers> {
            const auto asset = assetById(c, db, assetId);
            if (!asset) return std::nullopt;
            c.remove(db->mediaAssets, db->mediaAssets.id().equals(assetId));
            AssetLeftovers leftovers;
            const auto project = c.selectRows(db->projects, db->projects.id().equals(asset->projectId));
            if (!project.isEmpty()) leftovers.root = project.first().rootPath;
            for (const auto& path : {asset->thumbnailPath, asset->waveformPath, asset->stripPath, asset->proxyPath,
                                     asset->subtitlePath}) {
                if (path && !path->isEmpty()) leftovers.files.append(*path);
            }
            if (asset->linked) {
                leftovers.keep.append(asset->localPath);
            } else if (!asset->localPath.isEmpty()) {
                leftovers.files.append(asset->localPath);
            }
            // A file that another asset still names stays (the same file imported twice, a shared proxy).
            if (!leftovers.files.isEmpty()) {
                const auto& t = db->mediaAssets;
                std::optional<SqlExpr> named;
                for (const QString& file : leftovers.files) {
                    for (const Column& column : {t.localPath(), t.thumbnailPath(), t.waveformPath(), t.stripPath(),
                                                 t.proxyPath(), t.subtitlePath()}) {
                        const SqlExpr e = column.equals(file);
                        named = named ? *named || e : e;
                    }
                }
                for (const MediaAsset& other : c.selectRows(t, named)) {
                    for (const auto& path : {std::optional(other.localPath), other.thumbnailPath, other.waveformPath,
                                             other.stripPath, other.proxyPath, other.subtitlePath}) {
                        if (path && leftovers.files.contains(*path)) leftovers.keep.append(*path);
                    }
                }
            }
            return leftovers;
        });
    return removed.then(QtFuture::Launch::Async, [](const std::optional<AssetLeftovers>& leftovers) {
        if (leftovers) deleteLeftovers(*leftovers);
    });
}

QString chooseRestoredProjectFolder(Connection& c, const AppDatabaseTables& tables, const QString& workFolder,
                                   const QString& projectName, const QString& projectId) {
    if (workFolder.trimmed().isEmpty()) throw AppFailure(QStringLiteral("No work folder is set."));
    QList<fs::path> others;
    for (const Project& other : c.selectRows(tables.projects)) {
        if (other.id == projectId || other.rootPath.trimmed().isEmpty() || !QDir::isAbsolutePath(other.rootPath)) continue;
        others.append(canonicalOf(other.rootPath));
    }
    const QString folderName = sanitizeFileName(projectName);
    // The restore makes the project's folders in the one chosen: a link there (the folder itself or
    // one of the folders inside it) would have them made wherever it points, so it is passed over.
    const auto holdsLink = [](const QString& path) {
        const ProjectFolders folders{path};
        for (const QString& folder : {path, folders.source(), folders.cache(), folders.transcript(), folders.renders()}) {
            std::error_code ec;
            if (fs::symlink_status(fsPath(folder), ec).type() == fs::file_type::symlink) return true;
        }
        return false;
    };
    for (qint64 n = 1;; ++n) {
        const QString path = projectFolderCandidate(workFolder, folderName, n);
        std::error_code ec;
        const fs::file_type type = fs::symlink_status(fsPath(path), ec).type();
        if (type != fs::file_type::not_found && type != fs::file_type::directory) continue;  // a file or link by that name
        if (holdsLink(path)) continue;
        const fs::path candidate = canonicalOf(path);
        const bool taken = std::any_of(others.begin(), others.end(), [&candidate](const fs::path& other) {
            return other == candidate || below(other, candidate);
        });
        if (!taken) return path;
    }
}

}  // namespace cutloom
