#pragma once
// The upload calendar's store: every read and write of the `schedules` table goes through
// SchedulesRepository. A row plans one manual upload of a reel to a platform at an instant, with an
// early reminder `remind_before_minutes` before it (none at 0 or less) and a due reminder at it.
//
// Statuses: "scheduled", "reminded" and "due" are pending (they may still remind); "done" and
// "skipped" are finished. Times are instants: the table keeps seconds since the epoch, rows read
// back in local time, and every comparison is made on instants. `time_zone` only records the zone
// the entry was planned in; nothing computes with it.
//
// Every operation is one statement on the database worker; database errors are not caught here
// and reach the caller as failed futures. Rows go with their reel (the table's foreign key
// cascades), and the watched lists see that without any call here. UI thread for the calls.

#include "app/core/provider_container.h"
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

namespace schedule_status {
inline constexpr char scheduled[] = "scheduled";
inline constexpr char reminded[] = "reminded";
inline constexpr char due[] = "due";
inline constexpr char done[] = "done";
inline constexpr char skipped[] = "skipped";
}  // namespace schedule_status

// "scheduled", "reminded" or "due".
bool isPendingScheduleStatus(const QString& status);

// One schedule with the reel it plans.
struct ScheduleWithReel {
    ReelRow reel;
    ScheduleRow schedule;
    bool operator==(const ScheduleWithReel&) const = default;
};

class SchedulesRepository {
public:
    using Clock = std::function<QDateTime()>;
    // The clock gives now (for created_at); the default is the system clock.
    explicit SchedulesRepository(AppDatabase* database, Clock clock = {});

    // Inserts a new row: new UUID, the planned instant, the local zone's name at that instant, the
    // given lead time and note, status "scheduled", no snooze, created now. Gives the row as a
    // later read gives it (whole seconds).
    QFuture<ScheduleRow> create(const QDateTime& plannedAt, const QString& platform, const QString& reelId,
                                qint64 remindBeforeMinutes = 15, const QString& note = QString()) const;
    // Moves the row to a new instant: status "scheduled", snooze cleared, zone name of the new time.
    // The number of rows changed (0 when no row has the id).
    QFuture<qint64> reschedule(const QString& scheduleId, const QDateTime& newTime) const;
    // Writes the status; `snoozedUntil` when given, else NULL when `clearSnooze`, else the snooze
    // stays as it is.
    QFuture<qint64> setStatus(const QString& scheduleId, const QString& status,
                              const std::optional<QDateTime>& snoozedUntil = std::nullopt, bool clearSnooze = false) const;
    // Deletes the row ("delete" of the calendar's actions).
    QFuture<qint64> remove(const QString& scheduleId) const;

    // Every pending row, in no particular order.
    QFuture<QList<ScheduleRow>> pendingList() const;
    // The row joined with its reel; none when either is gone.
    QFuture<std::optional<ScheduleWithReel>> byIdWithReel(const QString& scheduleId) const;
    // Every row of every status with its reel, planned order (earliest first), re-read whenever
    // `schedules` or `reels` changes.
    std::shared_ptr<WatchedQuery<QList<ScheduleWithReel>>> watchAllWithReels() const;
    // Every reel of every project, in the table's own order, re-read whenever `reels` changes.
    std::shared_ptr<WatchedQuery<QList<ReelRow>>> watchAllReels() const;

    AppDatabase* database() const { return database_; }

private:
    AppDatabase* database_;
    Clock clock_;
};

extern const Provider<SchedulesRepository> schedulesRepositoryProvider;
// The live list of SchedulesRepository::watchAllWithReels, shared by the schedule screen and the
// projects home's summary.
extern const Provider<WatchedQuery<QList<ScheduleWithReel>>> schedulesWithReelsProvider;
// The live list of every reel (SchedulesRepository::watchAllReels) beside the calendar.
extern const Provider<WatchedQuery<QList<ReelRow>>> allReelsProvider;

}  // namespace cutloom
