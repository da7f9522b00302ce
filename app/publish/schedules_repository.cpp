/*
 * Turns each calendar operation into one job for AppDatabase::run. Row values and changes are
 * built on the calling thread and captured by value, so a job needs the database but not the
 * repository object. Reads that pair a schedule with its reel share one join helper, which serves
 * both the single lookup and the live list. Updates select by id and give the number of changed
 * rows, so a missing entry shows as 0 rather than as an error. The providers at the end chain from
 * the database to the repository and on to the watched lists.
 */
#include "app/publish/schedules_repository.h"

#include "app/core/new_uuid.h"
#include "app/data/data_providers.h"
#include "app/publish/schedule_times.h"

namespace cutloom {

namespace {

// The table keeps whole seconds: rows given back are the ones a later read gives.
QDateTime wholeSeconds(const QDateTime& time) {
    // Drops the fraction of the second: 12:00:05.900 becomes 12:00:05.
    return QDateTime::fromSecsSinceEpoch(time.toSecsSinceEpoch(), Qt::LocalTime);
}

// Must run inside a database job, on that job's connection. Without `where` it takes every
// schedule, without `limit` there is no bound.
QList<ScheduleWithReel> joinedRows(Connection& c, AppDatabase* db, const std::optional<SqlExpr>& where,
                                   std::optional<qint64> limit) {
    const auto& schedules = db->schedules;
    const auto& reels = db->reels;
    SelectQuery q;
    q.from = &schedules;
    q.joins.append(Join{&reels, reels.id().equalsColumn(schedules.reelId()), false});
    q.where = where;
    q.orderBy.append(OrderTerm::asc(schedules.scheduledAt()));
    // Entries of the same second keep the order they were made in.
    q.orderBy.append(OrderTerm{SqlExpr::literal(QStringLiteral("\"schedules\".rowid")), false});
    q.limit = limit;
    QList<ScheduleWithReel> list;
    for (const SqlRow& result : c.select(q)) {
        // Both tables' columns arrive in one result row, and both have an id, so each mapper is
        // given its table's name.
        list.append(ScheduleWithReel{.reel = reels.map(result, reels.tableName()),
                                     .schedule = schedules.map(result, schedules.tableName())});
    }
    return list;
}

}  // namespace

// pendingList spells out the same three statuses as a query; a change to one must be made in the
// other too.
bool isPendingScheduleStatus(const QString& status) {
    return status == QLatin1String(schedule_status::scheduled) || status == QLatin1String(schedule_status::reminded) ||
           status == QLatin1String(schedule_status::due);
}

// An empty std::function tests as false and is replaced by the system clock, so clock_ can be
// called without a check.
SchedulesRepository::SchedulesRepository(AppDatabase* database, Clock clock)
    : database_(database), clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })) {}

QFuture<ScheduleRow> SchedulesRepository::create(const QDateTime& plannedAt, const QString& platform,
                                                 const QString& reelId, qint64 remindBeforeMinutes,
                                                 const QString& note) const {
    AppDatabase* db = database_;
    // Built before the job is queued: created_at is the moment of the call, however long the job
    // waits for the worker.
    const ScheduleRow row{.id = newUuid(),
                          .reelId = reelId,
                          .platform = platform,
                          .scheduledAt = wholeSeconds(plannedAt),
                          .timeZone = localTimeZoneName(),
                          .remindBeforeMinutes = remindBeforeMinutes,
                          .status = QString::fromLatin1(schedule_status::scheduled),
                          .snoozedUntil = std::nullopt,
                          .note = note,
                          .createdAt = wholeSeconds(clock_())};
    return db->run([db, row](Connection& c) {
        c.insert(db->schedules, row);
        // Gives back the captured row without reading it again, which is why its times were cut to
        // whole seconds first.
        return row;
    });
}

QFuture<qint64> SchedulesRepository::reschedule(const QString& scheduleId, const QDateTime& newTime) const {
    // Only the fields set here are written; platform, reel, note and lead time keep their values.
    SchedulesCompanion change;
    change.scheduledAt = newTime;
    change.timeZone = localTimeZoneName();
    change.status = QString::fromLatin1(schedule_status::scheduled);
    // An explicit null writes NULL. Leaving the field unset would keep the old snooze on an entry
    // that has just been moved.
    change.snoozedUntil = Value<QDateTime>::null();
    AppDatabase* db = database_;
    return db->run([db, scheduleId, change](Connection& c) {
        return c.update(db->schedules, change, db->schedules.id().equals(scheduleId));
    });
}

QFuture<qint64> SchedulesRepository::setStatus(const QString& scheduleId, const QString& status,
                                               const std::optional<QDateTime>& snoozedUntil, bool clearSnooze) const {
    SchedulesCompanion change;
    change.status = status;
    // A given time wins even when `clearSnooze` is true. With neither, the field stays unset and
    // the stored snooze survives the status change.
    if (snoozedUntil) {
        change.snoozedUntil = *snoozedUntil;
    } else if (clearSnooze) {
        change.snoozedUntil = Value<QDateTime>::null();
    }
    AppDatabase* db = database_;
    return db->run([db, scheduleId, change](Connection& c) {
        return c.update(db->schedules, change, db->schedules.id().equals(scheduleId));
    });
}

QFuture<qint64> SchedulesRepository::remove(const QString& scheduleId) const {
    AppDatabase* db = database_;
    return db->run([db, scheduleId](Connection& c) { return c.remove(db->schedules, db->schedules.id().equals(scheduleId)); });
}

QFuture<QList<ScheduleRow>> SchedulesRepository::pendingList() const {
    AppDatabase* db = database_;
    return db->run([db](Connection& c) {
        const auto& status = db->schedules.status();
        return c.selectRows(db->schedules, status.equals(QString::fromLatin1(schedule_status::scheduled)) ||
                                               status.equals(QString::fromLatin1(schedule_status::reminded)) ||
                                               status.equals(QString::fromLatin1(schedule_status::due)));
    });
}

QFuture<std::optional<ScheduleWithReel>> SchedulesRepository::byIdWithReel(const QString& scheduleId) const {
    AppDatabase* db = database_;
    return db->run([db, scheduleId](Connection& c) -> std::optional<ScheduleWithReel> {
        // An empty list stands for an unknown id as well as for a missing reel; the caller can't
        // tell the two apart.
        const QList<ScheduleWithReel> rows = joinedRows(c, db, db->schedules.id().equals(scheduleId), 1);
        return rows.isEmpty() ? std::nullopt : std::optional<ScheduleWithReel>(rows.first());
    });
}

std::shared_ptr<WatchedQuery<QList<ScheduleWithReel>>> SchedulesRepository::watchAllWithReels() const {
    AppDatabase* db = database_;
    // Both tables are named because each entry carries reel data: a renamed reel has to refresh
    // the list even though no schedule changed.
    return makeWatchedQuery<QList<ScheduleWithReel>>(db, {db->schedules.tableName(), db->reels.tableName()},
                                                     [db](Connection& c) { return joinedRows(c, db, std::nullopt, std::nullopt); });
}

std::shared_ptr<WatchedQuery<QList<ReelRow>>> SchedulesRepository::watchAllReels() const {
    AppDatabase* db = database_;
    return makeWatchedQuery<QList<ReelRow>>(db, {db->reels.tableName()},
                                            [db](Connection& c) { return c.selectRows(db->reels); });
}

const Provider<SchedulesRepository> schedulesRepositoryProvider(QStringLiteral("schedulesRepositoryProvider"),
                                                                [](ProviderRef& ref) {
    // The repository keeps only a raw pointer, so the database must outlive it and the jobs it has
    // queued.
    return std::make_shared<SchedulesRepository>(ref.watch(databaseProvider).get());
});

const Provider<WatchedQuery<QList<ScheduleWithReel>>> schedulesWithReelsProvider(
    QStringLiteral("schedulesWithReelsProvider"),
    [](ProviderRef& ref) { return ref.watch(schedulesRepositoryProvider)->watchAllWithReels(); });

const Provider<WatchedQuery<QList<ReelRow>>> allReelsProvider(
    QStringLiteral("allReelsProvider"), [](ProviderRef& ref) { return ref.watch(schedulesRepositoryProvider)->watchAllReels(); });

}  // namespace cutloom
