// The schedules table through its repository over a temporary database: a row as created and as
// stored (instant, zone, defaults), status writes with and without snooze, a move that restarts a
// finished entry, the pending list, the joined reads and the live list that follows reels going.

#include "app/data/app_database.h"
#include "app/data/reel_repository.h"
#include "app/publish/schedule_times.h"
#include "app/publish/schedules_repository.h"
#include "tests/support/future_wait.h"
#include "tests/support/scoped_time_zone.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QSignalSpy>
#include <QUuid>
#include <QtTest>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Member order matters: db needs the path from dir and schedules needs db, and they are destroyed
// in reverse, so the Rig lets go of the database before its folder. The clock lambda reads now
// through this, so a Rig must stay where it was built.
struct Rig {
    TempDir dir;
    std::shared_ptr<AppDatabase> db = std::make_shared<AppDatabase>(dir.filePath("cutloom.sqlite"));
    // The 600 ms must not reach a row: times are stored in whole seconds, so createdAt has to come
    // out as 10:00:00.
    QDateTime now = QDateTime(QDate(2026, 12, 18), QTime(10, 0, 0, 600), Qt::LocalTime);
    SchedulesRepository schedules{db.get(), [this] { return now; }};
    QString reelA, reelB;

    Rig() {
        AppDatabase* d = db.get();
        const QDateTime t(QDate(2026, 12, 1), QTime(9, 0), Qt::LocalTime);
        await(d->run([d, t](Connection& c) {
            c.insert(d->projects, Project{.id = "p1", .name = "P", .rootPath = "/tmp/p", .storageTarget = "local",
                                          .createdAt = t, .updatedAt = t});
        }));
        ReelRepository reels(d);
        reelA = await(reels.createReel("p1", "A")).id;
        reelB = await(reels.createReel("p1", "B")).id;
    }
    // Reads the table directly instead of through the repository, so a test can hold what a call
    // returned against what was written. A missing row throws, because QVERIFY cannot be used in a
    // function that returns a value.
    ScheduleRow stored(const QString& id) {
        AppDatabase* d = db.get();
        const auto rows = await(d->run([d, id](Connection& c) { return c.selectRows(d->schedules, d->schedules.id().equals(id)); }));
        if (rows.size() != 1) throw std::runtime_error("no such row");
        return rows.first();
    }
    qint64 rawSeconds(const QString& id, const char* column) {
        AppDatabase* d = db.get();
        // A column name cannot be bound as a parameter, so it goes into the text, while the id is
        // bound. The first row is taken unchecked, so the id has to exist.
        const QString sql = QStringLiteral("SELECT \"%1\" AS v FROM schedules WHERE id = ?").arg(QLatin1String(column));
        return await(d->run([sql, id](Connection& c) { return c.queryRaw(sql, {SqlValue(id)}).first().value("v").integer(); }));
    }
};

// Resolved in the zone in force at the call, so a test that switches zones has to do it before
// calling this.
QDateTime local(int y, int m, int d, int h, int min) { return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime); }

}  // namespace

class TestSchedulesRepository : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void createdRowIsTheStoredRow();
    void plannedInstantIsUtcAndShownLocally();
    void setStatusSnooze_data();
    void setStatusSnooze();
    void rescheduleRestartsAFinishedEntry();
    void pendingListHoldsOnlyPendingRows();
    void byIdWithReel();
    void liveListFollowsChangesAndReels();
};

void TestSchedulesRepository::createdRowIsTheStoredRow() {
    // Set before the Rig, so that its clock and the expected times below are all read in the same
    // zone.
    ScopedTimeZone tz("Europe/Berlin");
    Rig rig;
    const ScheduleRow row = await(rig.schedules.create(local(2026, 12, 20, 19, 0), "instagram", rig.reelA));
    QVERIFY(!QUuid::fromString(row.id).isNull());
    QCOMPARE(row.status, QStringLiteral("scheduled"));
    QCOMPARE(row.remindBeforeMinutes, qint64(15));
    QCOMPARE(row.note, QString());
    QCOMPARE(row.timeZone, QStringLiteral("Europe/Berlin"));
    QVERIFY(!row.snoozedUntil);
    QCOMPARE(row.createdAt, local(2026, 12, 18, 10, 0));  // whole seconds
    // Comparing whole rows catches a returned row that still carries something the table drops,
    // such as the milliseconds of the clock.
    QCOMPARE(rig.stored(row.id), row);
    // An explicit 0 has to be stored as 0 and not be taken for a missing value and replaced by the
    // default of 15.
    const ScheduleRow second = await(rig.schedules.create(local(2026, 12, 21, 8, 30), "other", rig.reelB, 0, "call first"));
    QCOMPARE(rig.stored(second.id).remindBeforeMinutes, qint64(0));
    QCOMPARE(rig.stored(second.id).note, QStringLiteral("call first"));
}

void TestSchedulesRepository::plannedInstantIsUtcAndShownLocally() {
    ScopedTimeZone tz("Asia/Jakarta");
    Rig rig;
    // Jakarta is seven hours ahead of UTC, so 01:00 on 1 March falls on the previous UTC day and,
    // as 2026 is no leap year, in February. Storing the wall clock instead of the instant would
    // show.
    const QDateTime planned = localWallClockInstant(QDate(2026, 3, 1), QTime(1, 0));
    const ScheduleRow row = await(rig.schedules.create(planned, "tiktok", rig.reelA));
    // The column holds the instant: 18:00 UTC on 28 February.
    QCOMPARE(rig.rawSeconds(row.id, "scheduled_at"), QDateTime::fromString("2026-02-28T18:00:00Z", Qt::ISODate).toSecsSinceEpoch());
    // Both conversions are explicit, so the checks hold whichever time spec the row is read back
    // with.
    QCOMPARE(rig.stored(row.id).scheduledAt.toUTC().date(), QDate(2026, 2, 28));
    QCOMPARE(rig.stored(row.id).scheduledAt.toLocalTime().date(), QDate(2026, 3, 1));
}

void TestSchedulesRepository::setStatusSnooze_data() {
    QTest::addColumn<bool>("giveSnooze");
    QTest::addColumn<bool>("clear");
    QTest::addColumn<QString>("expected");  // "old", "new" or "null"
    QTest::newRow("neither keeps the snooze") << false << false << "old";
    QTest::newRow("clear empties it") << false << true << "null";
    QTest::newRow("a time replaces it") << true << false << "new";
    QTest::newRow("a time wins over clear") << true << true << "new";
}

void TestSchedulesRepository::setStatusSnooze() {
    QFETCH(bool, giveSnooze);
    QFETCH(bool, clear);
    QFETCH(QString, expected);
    Rig rig;
    const ScheduleRow row = await(rig.schedules.create(local(2026, 12, 20, 19, 0), "tiktok", rig.reelA));
    const QDateTime oldSnooze = local(2026, 12, 20, 19, 15);
    const QDateTime newSnooze = local(2026, 12, 20, 20, 0);
    // Puts a snooze into the row first; without it, keeping and clearing would both end in an
    // empty column. The result is the number of rows changed.
    QCOMPARE(await(rig.schedules.setStatus(row.id, "due", oldSnooze)), qint64(1));
    // The clear flag counts only when no time is given: nullopt alone leaves the column as it was,
    // nullopt with clear empties it.
    await(rig.schedules.setStatus(row.id, "reminded", giveSnooze ? std::optional<QDateTime>(newSnooze) : std::nullopt, clear));
    const ScheduleRow after = rig.stored(row.id);
    QCOMPARE(after.status, QStringLiteral("reminded"));
    if (expected == "null") {
        QVERIFY(!after.snoozedUntil);
    } else {
        QCOMPARE(after.snoozedUntil, std::optional<QDateTime>(expected == "old" ? oldSnooze : newSnooze));
    }
    // An unknown id is no failure, it just changes 0 rows.
    QCOMPARE(await(rig.schedules.setStatus("nope", "done")), qint64(0));
}

void TestSchedulesRepository::rescheduleRestartsAFinishedEntry() {
    Rig rig;
    const ScheduleRow row = await(rig.schedules.create(local(2026, 12, 20, 19, 0), "youtube", rig.reelA, 30, "n"));
    await(rig.schedules.setStatus(row.id, "done", local(2026, 12, 20, 20, 0)));
    // A local QDateTime keeps its wall-clock reading across a zone change: compare instants.
    const qint64 createdAt = row.createdAt.toSecsSinceEpoch();
    // The zone changes between creation and move, so the zone expected below is the one in force
    // at the move, not the one the row was created in.
    ScopedTimeZone tz("Pacific/Auckland");
    const QDateTime moved = local(2026, 12, 22, 7, 45);
    QCOMPARE(await(rig.schedules.reschedule(row.id, moved)), qint64(1));
    const ScheduleRow after = rig.stored(row.id);
    QCOMPARE(after.status, QStringLiteral("scheduled"));
    QVERIFY(!after.snoozedUntil);
    QCOMPARE(after.scheduledAt, moved);
    QCOMPARE(after.timeZone, QStringLiteral("Pacific/Auckland"));
    // The move leaves the reminder, the note and the creation time as they were.
    QCOMPARE(after.remindBeforeMinutes, qint64(30));
    QCOMPARE(after.note, QStringLiteral("n"));
    QCOMPARE(after.createdAt.toSecsSinceEpoch(), createdAt);
}

void TestSchedulesRepository::pendingListHoldsOnlyPendingRows() {
    Rig rig;
    QSet<QString> pending;
    for (const char* status : {"scheduled", "reminded", "due", "done", "skipped"}) {
        const ScheduleRow row = await(rig.schedules.create(local(2026, 12, 20, 19, 0), "tiktok", rig.reelA));
        await(rig.schedules.setStatus(row.id, QString::fromLatin1(status)));
        // The expected set follows isPendingScheduleStatus, so the list query and that function
        // must agree on which statuses are pending.
        if (isPendingScheduleStatus(QString::fromLatin1(status))) pending.insert(row.id);
    }
    QSet<QString> listed;
    for (const ScheduleRow& row : await(rig.schedules.pendingList())) listed.insert(row.id);
    QCOMPARE(listed, pending);
    // The fixed count stops the two from agreeing on a wrong answer, such as both being empty.
    QCOMPARE(listed.size(), 3);
}

void TestSchedulesRepository::byIdWithReel() {
    Rig rig;
    // Uses the second reel, so a join that ignored the reel id and took the first one would fail.
    const ScheduleRow row = await(rig.schedules.create(local(2026, 12, 20, 19, 0), "tiktok", rig.reelB));
    const std::optional<ScheduleWithReel> found = await(rig.schedules.byIdWithReel(row.id));
    QVERIFY(found);
    QCOMPARE(found->schedule, row);
    QCOMPARE(found->reel.id, rig.reelB);
    QCOMPARE(found->reel.title, QStringLiteral("B"));
    QVERIFY(!await(rig.schedules.byIdWithReel("missing")));
    QCOMPARE(await(rig.schedules.remove(row.id)), qint64(1));
    QVERIFY(!await(rig.schedules.byIdWithReel(row.id)));
}

void TestSchedulesRepository::liveListFollowsChangesAndReels() {
    Rig rig;
    auto live = rig.schedules.watchAllWithReels();
    // wait() answers only to a signal that arrives after it is called, so the first result must
    // come through the event loop and not during the watch call.
    QSignalSpy changed(live.get(), &WatchedQueryBase::changed);
    QVERIFY(changed.wait(5000));
    // An optional without a value means nothing has been read yet; an empty list is a real answer.
    QVERIFY(live->value() && live->value()->isEmpty());
    // Created in the order late, early, middle, so a list in insertion order cannot pass for one
    // sorted by planned time.
    const ScheduleRow late = await(rig.schedules.create(local(2026, 12, 22, 19, 0), "tiktok", rig.reelA));
    const ScheduleRow early = await(rig.schedules.create(local(2026, 12, 21, 19, 0), "tiktok", rig.reelB));
    const ScheduleRow middle = await(rig.schedules.create(local(2026, 12, 21, 20, 0), "youtube", rig.reelA));
    await(rig.schedules.setStatus(middle.id, "done"));
    // Three rows can show up before the status write does, so the wait asks for both. The size is
    // tested before at(1), which needs a second entry.
    QTRY_VERIFY_WITH_TIMEOUT(live->value() && live->value()->size() == 3 &&
                                 live->value()->at(1).schedule.status == QLatin1String("done"), 5000);
    QStringList order;
    for (const ScheduleWithReel& entry : *live->value()) order.append(entry.schedule.id);
    QCOMPARE(order, (QStringList{early.id, middle.id, late.id}));
    // Deleting reel A takes its two schedules along, without any call to the repository.
    AppDatabase* d = rig.db.get();
    const QString reelA = rig.reelA;
    // The write names only the reels table, so the list must also refresh when schedules vanish as
    // a consequence of it.
    await(d->run([d, reelA](Connection& c) { return c.remove(d->reels, d->reels.id().equals(reelA)); }));
    QTRY_VERIFY_WITH_TIMEOUT(live->value() && live->value()->size() == 1, 5000);
    QCOMPARE(live->value()->first().schedule.id, early.id);
    QCOMPARE(live->value()->first().reel.title, QStringLiteral("B"));

    auto reels = rig.schedules.watchAllReels();
    QTRY_VERIFY_WITH_TIMEOUT(reels->value().has_value(), 5000);
    QCOMPARE(reels->value()->size(), 1);
}

CUTLOOM_TEST_MAIN(TestSchedulesRepository)
#include "tst_schedules_repository.moc"
