#include "app/data/project_repository.h"

#include "app/core/new_uuid.h"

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

}  // namespace cutloom
