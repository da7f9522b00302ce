/*
 * Writes and reads the rows of the exports table, joined with their reels for the recent list.
 * insertRendered creates a row in the state "rendered", updateExport changes it afterwards, and
 * the two queries read newest first. The closures capture the database pointer and copies of the
 * arguments, never the repository, so they do not depend on its lifetime, but the database must
 * outlive them.
 */
#include "app/publish/exports_repository.h"

#include "app/core/new_uuid.h"
#include "app/publish/publish_service.h"

namespace cutloom {

// An empty Clock is replaced by the system time, so clock_ can be called without a test.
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
    // The row is returned after the insert, so the future gives it only if the insert did not
    // throw.
    return db->run([db, row](Connection& c) {
        c.insert(db->exports, row);
        return row;
    });
}

// Only members that are set reach `change`; the other columns keep their values.
QFuture<qint64> ExportsRepository::updateExport(const QString& id, const Update& update) const {
    ExportsCompanion change;
    if (update.status) change.status = *update.status;
    if (update.driveFileId) change.driveFileId = *update.driveFileId;
    if (update.driveLink) change.driveLink = *update.driveLink;
    // Clearing needs its own flag, because a column left out of the change means "keep", not "set
    // to null".
    if (update.clearLocalPath) change.localPath = Value<QString>::null();
    // An UPDATE without any column to set is not valid SQL, so an empty change answers 0 rows
    // without going to the database.
    if (change.toColumns().isEmpty()) return QtFuture::makeReadyFuture(qint64(0));
    AppDatabase* db = database_;
    return db->run([db, id, change](Connection& c) { return c.update(db->exports, change, db->exports.id().equals(id)); });
}

QFuture<std::optional<ExportRow>> ExportsRepository::latestForReel(const QString& reelId) const {
    AppDatabase* db = database_;
    return db->run([db, reelId](Connection& c) -> std::optional<ExportRow> {
        // createdAt holds whole seconds, so exports made at 10:00:05.2 and 10:00:05.9 compare as
        // equal. The rowid term decides between them, which keeps the choice of the one row
        // stable.
        const auto rows = c.selectRows(
            db->exports, db->exports.reelId().equals(reelId),
            {OrderTerm::desc(db->exports.createdAt()), OrderTerm{SqlExpr::literal(QStringLiteral("\"exports\".rowid")), true}},
            1);
        return rows.isEmpty() ? std::nullopt : std::optional<ExportRow>(rows.first());
    });
}

std::shared_ptr<WatchedQuery<QList<ExportWithReel>>> ExportsRepository::watchRecentWithReels(qint64 limit) const {
    AppDatabase* db = database_;
    // Both tables are named because the result carries columns of both: a changed reel alters this
    // list as much as a new export.
    return makeWatchedQuery<QList<ExportWithReel>>(
        db, {db->exports.tableName(), db->reels.tableName()}, [db, limit](Connection& c) {
            const auto& exports = db->exports;
            const auto& reels = db->reels;
            SelectQuery q;
            q.from = &exports;
            q.joins.append(Join{&reels, reels.id().equalsColumn(exports.reelId()), false});
            q.orderBy.append(OrderTerm::desc(exports.createdAt()));
            q.orderBy.append(OrderTerm{SqlExpr::literal(QStringLiteral("\"exports\".rowid")), true});
            q.limit = limit;
            QList<ExportWithReel> list;
            for (const SqlRow& result : c.select(q)) {
                // Both tables have an id column, so map is given the table name to pick its own
                // columns from the joined row.
                list.append(ExportWithReel{.exportRow = exports.map(result, exports.tableName()),
                                           .reel = reels.map(result, reels.tableName())});
            }
            return list;
        });
}

// Limited to the 200 newest exports; older ones stay in the table but do not appear in this list.
const Provider<WatchedQuery<QList<ExportWithReel>>> recentExportsProvider(
    QStringLiteral("recentExportsProvider"),
    [](ProviderRef& ref) { return ref.watch(exportsRepositoryProvider)->watchRecentWithReels(200); });

}  // namespace cutloom
