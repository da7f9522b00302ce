#include "app/publish/exports_repository.h"

#include "app/core/new_uuid.h"

namespace cutloom {

ExportsRepository::ExportsRepository(AppDatabase* database, Clock clock)
    : database_(database), clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })) {}

QFuture<ExportRow> ExportsRepository::insertRendered(const QString& localPath, const QString& presetName,
                                                     const QString& reelId) const {
    AppDatabase* db = database_;
    // The table keeps whole seconds: the row given back is the one a later read gives.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(clock_().toSecsSinceEpoch(), Qt::LocalTime);
    const ExportRow row{.id = newUuid(),
                        .reelId = reelId,
                        .preset = presetName,
                        .localPath = localPath,
                        .driveFileId = std::nullopt,
                        .driveLink = std::nullopt,
                        .status = QStringLiteral("rendered"),
                        .createdAt = now};
    return db->run([db, row](Connection& c) {
        c.insert(db->exports, row);
        return row;
    });
}

QFuture<qint64> ExportsRepository::updateExport(const QString& id, const Update& update) const {
    ExportsCompanion change;
    if (update.status) change.status = *update.status;
    if (update.driveFileId) change.driveFileId = *update.driveFileId;
    if (update.driveLink) change.driveLink = *update.driveLink;
    if (update.clearLocalPath) change.localPath = Value<QString>::null();
    if (change.toColumns().isEmpty()) return QtFuture::makeReadyFuture(qint64(0));
    AppDatabase* db = database_;
    return db->run([db, id, change](Connection& c) { return c.update(db->exports, change, db->exports.id().equals(id)); });
}

QFuture<std::optional<ExportRow>> ExportsRepository::latestForReel(const QString& reelId) const {
    AppDatabase* db = database_;
    return db->run([db, reelId](Connection& c) -> std::optional<ExportRow> {
        const auto rows = c.selectRows(
            db->exports, db->exports.reelId().equals(reelId),
            {OrderTerm::desc(db->exports.createdAt()), OrderTerm{SqlExpr::literal(QStringLiteral("\"exports\".rowid")), true}},
            1);
        return rows.isEmpty() ? std::nullopt : std::optional<ExportRow>(rows.first());
    });
}

}  // namespace cutloom
