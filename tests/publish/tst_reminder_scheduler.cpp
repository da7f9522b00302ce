// The upload reminders over a temporary database, a fixed clock and a recording desktop: which
// reminder each kind of entry gives and when (one table), the one-shot timer for an event within
// 30 s, the texts and buttons, entries at one instant in list order, a snooze that replaces the
// planned reminders, a desktop that shows nothing (the entry stays pending and reminds at the next
// check, without being retried in a loop), entries that change while a check runs, checks queued
// one after another, failed reads and writes that end only their own check, and, through the
// provider, the notification's click and buttons, open (window not awaited, request set), start
// and dispose.

#include "app/core/logging.h"
#include "app/data/app_database.h"
#include "app/data/data_providers.h"
#include "app/data/reel_repository.h"
#include "app/l10n/localizations.h"
#include "app/publish/navigation_request.h"
#include "app/publish/notifications.h"
#include "app/publish/reminder_scheduler.h"
#include "app/publish/reminder_timer.h"
#include "app/publish/schedules_repository.h"
#include "tests/support/fake_plugins.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QPromise>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// A sentinel far outside the offsets in use, because 0 and negative values are real snoozes here:
// 0 ends now and -30 ended half a minute ago.
constexpr qint64 kNoSnooze = std::numeric_limits<qint64>::min();
// Both titles name TikTok because Rig::add plans for that platform unless told otherwise, and they
// match only under the English texts set in initTestCase.
const QString kSoon = QStringLiteral("Upload to TikTok soon");
const QString kNow = QStringLiteral("Time to upload to TikTok");

// A desktop that runs a hook as it shows a notification (to change the database mid-check).
class HookedDesktop : public FakeNotifications {
public:
    // Runs inside show(), on the caller's stack, and is emptied by its first use, so a test has to
    // set it again for another notification.
    std::function<void()> onShow;
    QFuture<void> show(const QString& tag, const QString& title, const QString& body,
                       const QStringList& actions = {}) override {
        // The base class records the notification first, so the hook already finds it in the list
        // of shown ones.
        QFuture<void> shown = FakeNotifications::show(tag, title, body, actions);
        // The exchange empties the member before the hook is called, so the change happens for one
        // notification and not for later ones in the same check.
        if (onShow) std::exchange(onShow, nullptr)();
        return shown;
    }
};

// Everything one test needs, built anew each time. The member order matters: the repository gets a
// raw pointer to the database and the notifications one to the desktop, so each is declared after
// what it points to and is destroyed before it.
struct Rig {
    TempDir dir;
    std::shared_ptr<AppDatabase> db = std::make_shared<AppDatabase>(dir.filePath("cutloom.sqlite"));
    // 18:45 local (Jakarta) on 1 May 2026.
    QDateTime now = QDateTime(QDate(2026, 5, 1), QTime(18, 45), Qt::LocalTime);
    std::shared_ptr<SchedulesRepository> repo = std::make_shared<SchedulesRepository>(db.get());
    HookedDesktop desktop;
    std::shared_ptr<Notifications> notifications = std::make_shared<Notifications>(&desktop);
    // Collects the ids given to the scheduler's open callback, in place of a window being opened.
    QStringList opened;
    std::unique_ptr<ReminderScheduler> scheduler;
    QString reelA, reelB;

    // The project row is written first because both reels are created under its id, and each step
    // is awaited so that a test starts with a complete database.
    Rig() {
        AppDatabase* d = db.get();
        await(d->run([d](Connection& c) {
            const QDateTime t(QDate(2026, 4, 1), QTime(9, 0), Qt::LocalTime);
            c.insert(d->projects, Project{.id = "p1", .name = "P", .rootPath = "/tmp/p", .storageTarget = "local",
                                          .createdAt = t, .updatedAt = t});
        }));
        ReelRepository reels(d);
        reelA = await(reels.createReel("p1", "Reel A")).id;
        reelB = await(reels.createReel("p1", "Reel B")).id;
        // The clock is a callback that reads the member now at each call, so a test moves time by
        // assigning rig.now and does not have to wait.
        scheduler = std::make_unique<ReminderScheduler>(
            repo, notifications, [this](const QString& id) { opened << id; }, [this] { return now; });
    }
    // Ends the scheduler while every other member still exists, since its callbacks use this Rig's
    // opened and now.
    ~Rig() { scheduler.reset(); }

    // Adds an entry and returns its id. Offsets are in seconds from rig.now and the lead is in
    // minutes: add(900, 15) at 18:45 plans 19:00 with the early reminder at 18:45. An empty reel
    // means Reel A.
    QString add(qint64 plannedSecs, qint64 lead, const QString& status = QStringLiteral("scheduled"),
                qint64 snoozeSecs = kNoSnooze, const QString& reel = {}, const QString& platform = QStringLiteral("tiktok")) {
        const ScheduleRow row = await(repo->create(now.addSecs(plannedSecs), platform, reel.isEmpty() ? reelA : reel, lead));
        // create() is given neither a status nor a snooze, so a second write sets them. It is left
        // out when both are at their defaults, and the entry then stays just as create() made it.
        if (status != QLatin1String("scheduled") || snoozeSecs != kNoSnooze) {
            const std::optional<QDateTime> until =
                snoozeSecs == kNoSnooze ? std::nullopt : std::optional<QDateTime>(now.addSecs(snoozeSecs));
            await(repo->setStatus(row.id, status, until));
        }
        return row.id;
    }
    // Reads the database each time, so the result shows what was really written. It is empty once
    // the entry has been deleted, so only tests that keep their entry may dereference it directly.
    std::optional<ScheduleRow> row(const QString& id) {
        const std::optional<ScheduleWithReel> found = await(repo->byIdWithReel(id));
        return found ? std::optional<ScheduleRow>(found->schedule) : std::nullopt;
    }
    QStringList titles() const {
        QStringList list;
        for (const auto& shown : desktop.shown) list << shown.title;
        return list;
    }
    // Waits until the statement has run. The failure tests use it to make the table unreadable or
    // unwritable between two checks.
    void sql(const QString& statement) {
        await(db->run([statement](Connection& c) { c.executeRaw(statement); }));
    }
};

}  // namespace

// Each test builds its own Rig and so its own database, while the log folder is set up once and
// shared by the whole run.
class TestReminderScheduler : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void remindersOfAnEntry_data();
    void remindersOfAnEntry();
    void notificationTextsAndButtons();
    void entriesAtOneInstantFireInListOrder();
    void snoozeReplacesThePlannedReminders();
    void nothingShownKeepsTheEntryPending_data();
    void nothingShownKeepsTheEntryPending();
    void entryChangedDuringTheCheck_data();
    void entryChangedDuringTheCheck();
    void threeChecksRunOneAfterAnother();
    void failedReadEndsOnlyItsCheck();
    void failedWriteKeepsTheEntryPending();
    void notificationOpensAndSnoozes();
    void startAndDispose();

private:
    QString log() const { return QString::fromUtf8(logs_->readFile(QStringLiteral("logs/") + logFileName(QDate::currentDate()))); }
    std::unique_ptr<TempDir> logs_;
};

void TestReminderScheduler::initTestCase() {
    // The tests compare literal English titles, bodies and button texts, so the language must not
    // depend on the machine.
    setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("en")));
    logs_ = std::make_unique<TempDir>();
    setupLogging(logs_->filePath(QStringLiteral("logs")));
}

void TestReminderScheduler::cleanupTestCase() {
    // Logging ends before the folder holding its file is removed.
    shutdownLogging();
    logs_.reset();
}

// The sums behind the rows: the early event is at planned time minus lead, the due event at the
// planned time, and an unfinished snooze counts instead of both. A next event at most 30 s away
// gets the one-shot timer, and a later one is left to the periodic check.
void TestReminderScheduler::remindersOfAnEntry_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<qint64>("lead");         // minutes
    QTest::addColumn<qint64>("plannedSecs");  // from now
    QTest::addColumn<qint64>("snoozeSecs");   // from now, kNoSnooze for none
    QTest::addColumn<int>("handled");         // by the first check
    QTest::addColumn<QStringList>("titles");  // shown once everything has settled
    QTest::addColumn<QString>("statusAfter");
    QTest::addColumn<bool>("snoozeAfter");
    QTest::addColumn<qint64>("timerMs");  // the one-shot timer's delay at the end, -1 for none

    const QString sch = QStringLiteral("scheduled"), rem = QStringLiteral("reminded"), due = QStringLiteral("due");
    QTest::newRow("lead 0: due at its time") << sch << 0LL << 0LL << kNoSnooze << 1 << QStringList{kNow} << due << false << -1LL;
    // Taken literally, a lead of -5 would put the early time 300 s after the planned time. Only
    // the due reminder is expected.
    QTest::newRow("lead below 0 counts as none") << sch << -5LL << 0LL << kNoSnooze << 1 << QStringList{kNow} << due << false << -1LL;
    QTest::newRow("lead 0: ten minutes ahead") << sch << 0LL << 600LL << kNoSnooze << 0 << QStringList{} << sch << false << -1LL;
    // 900 s less a lead of 15 * 60 s leaves 0, and an event exactly at the current time already
    // counts as reached. The due event is then 900 s away, too far for the timer.
    QTest::newRow("early exactly now") << sch << 15LL << 900LL << kNoSnooze << 1 << QStringList{kSoon} << rem << false << -1LL;
    QTest::newRow("early 1 s ahead: timer") << sch << 15LL << 901LL << kNoSnooze << 0 << QStringList{} << sch << false << 1000LL;
    // 930 - 900 = 30 s is the last distance that still gets a timer; the next row, at 31 s, gets
    // none.
    QTest::newRow("early 30 s ahead: timer") << sch << 15LL << 930LL << kNoSnooze << 0 << QStringList{} << sch << false << 30000LL;
    QTest::newRow("early 31 s ahead: periodic") << sch << 15LL << 931LL << kNoSnooze << 0 << QStringList{} << sch << false << -1LL;
    // Found after a long pause: the early reminder, then at once (timer without delay) the due one.
    QTest::newRow("planned time long past") << sch << 15LL << -7200LL << kNoSnooze << 1 << QStringList{kSoon, kNow} << due
                                            << false << -1LL;
    // The status remembers that the early reminder was given, so although its time is also past,
    // only the due one is shown.
    QTest::newRow("reminded at its time") << rem << 15LL << 0LL << kNoSnooze << 1 << QStringList{kNow} << due << false << -1LL;
    QTest::newRow("reminded, due in 10 s") << rem << 15LL << 10LL << kNoSnooze << 0 << QStringList{} << rem << false << 10000LL;
    // The snooze decides here, not the planned time an hour ago. The status stays due and the
    // cleared snooze is what prevents a repeat.
    QTest::newRow("snooze over: cleared") << due << 15LL << -3600LL << 0LL << 1 << QStringList{kNow} << due << false << -1LL;
    QTest::newRow("snooze ends in 20 s") << due << 15LL << -3600LL << 20LL << 0 << QStringList{} << due << true << 20000LL;
    // Without a snooze, due is a final state: the past planned time causes no further reminder.
    QTest::newRow("due without snooze") << due << 15LL << -3600LL << kNoSnooze << 0 << QStringList{} << due << false << -1LL;
    // The early time was 840 s ago (60 - 900), yet a finished entry gives no reminder.
    QTest::newRow("done, early time past") << QStringLiteral("done") << 15LL << 60LL << kNoSnooze << 0 << QStringList{}
                                           << QStringLiteral("done") << false << -1LL;
    QTest::newRow("skipped, early time past") << QStringLiteral("skipped") << 15LL << 60LL << kNoSnooze << 0 << QStringList{}
                                              << QStringLiteral("skipped") << false << -1LL;
    // The snooze ended 30 s ago but stays stored: a check neither reminds of a finished entry nor
    // tidies it.
    QTest::newRow("done with an old snooze") << QStringLiteral("done") << 0LL << -60LL << -30LL << 0 << QStringList{}
                                             << QStringLiteral("done") << true << -1LL;
}

void TestReminderScheduler::remindersOfAnEntry() {
    QFETCH(QString, status);
    QFETCH(qint64, lead);
    QFETCH(qint64, plannedSecs);
    QFETCH(qint64, snoozeSecs);
    QFETCH(int, handled);
    QFETCH(QStringList, titles);
    QFETCH(QString, statusAfter);
    QFETCH(bool, snoozeAfter);
    QFETCH(qint64, timerMs);

    Rig rig;
    const QString id = rig.add(plannedSecs, lead, status, snoozeSecs);
    // Counts the first check alone. In the row for the planned time long past it is 1 although two
    // notifications follow, as the second comes from a later check.
    QCOMPARE(await(rig.scheduler->checkNow()), handled);
    // A follow-up the one-shot timer runs at once, then one more check to be sure it has finished.
    QTRY_COMPARE_WITH_TIMEOUT(rig.desktop.shown.size(), titles.size(), 2000);
    await(rig.scheduler->checkNow());
    QCOMPARE(rig.titles(), titles);
    const ScheduleRow after = *rig.row(id);
    QCOMPARE(after.status, statusAfter);
    QCOMPARE(after.snoozedUntil.has_value(), snoozeAfter);
    // The clock stands still, so the delay comes out exact instead of shrinking while the test
    // runs: 901 s less 900 s of lead gives 1000 ms.
    QCOMPARE(rig.scheduler->nextDueDelayMs().value_or(-1), timerMs);
    // Showing a reminder must not open anything by itself.
    QVERIFY(rig.opened.isEmpty());
}

void TestReminderScheduler::notificationTextsAndButtons() {
    Rig rig;
    // 19:00 local with the default lead of 15 minutes: early at 18:45, due at 19:00.
    const QString id = rig.add(15 * 60, 15, QStringLiteral("scheduled"), kNoSnooze, rig.reelA, QStringLiteral("instagram"));
    QCOMPARE(await(rig.scheduler->checkNow()), 1);
    // Moves the clock from 18:45 to 19:00, so the second check finds the due event of the entry
    // the first check marked as reminded.
    rig.now = rig.now.addSecs(15 * 60);
    QCOMPARE(await(rig.scheduler->checkNow()), 1);
    QCOMPARE(rig.desktop.shown.size(), 2);
    // These references stay valid because nothing is shown, and so added to the list, after this
    // point.
    const auto& early = rig.desktop.shown.at(0);
    const auto& due = rig.desktop.shown.at(1);
    QCOMPARE(early.title, QStringLiteral("Upload to Instagram soon"));
    QCOMPARE(due.title, QStringLiteral("Time to upload to Instagram"));
    for (const auto& shown : rig.desktop.shown) {
        // Both bodies give the planned time, 19:00, even though the early one was shown at 18:45.
        QCOMPARE(shown.body, QStringLiteral("\"Reel A\" • scheduled 19:00"));
        QCOMPARE(shown.actions, (QStringList{QStringLiteral("Open Upload Kit"), QStringLiteral("Snooze 15 minutes")}));
    }
    QVERIFY(early.tag != due.tag);
    // The due reminder takes the place of the early one instead of adding a second.
    QCOMPARE(early.replaced, QString());
    QCOMPARE(due.replaced, early.tag);
    QCOMPARE(rig.row(id)->status, QStringLiteral("due"));
    // The line end belongs to the match: without it the text would also fit a line that goes on
    // with "not shown".
    QVERIFY(log().contains(QStringLiteral("ReminderScheduler: reminder early for Reel A\n")));
    QVERIFY(log().contains(QStringLiteral("ReminderScheduler: reminder due for Reel A\n")));
}

void TestReminderScheduler::entriesAtOneInstantFireInListOrder() {
    Rig rig;
    // Reel B is planned first and the times tie, so the expected order is taken from the
    // repository and not from the order of creation.
    const QString a = rig.add(0, 0, QStringLiteral("scheduled"), kNoSnooze, rig.reelB);
    const QString b = rig.add(0, 0, QStringLiteral("scheduled"), kNoSnooze, rig.reelA);
    QStringList expected;
    // Read before the check, because the check changes the status of both entries.
    for (const ScheduleRow& row : await(rig.repo->pendingList())) {
        expected << (row.reelId == rig.reelA ? QStringLiteral("\"Reel A\" • scheduled 18:45")
                                             : QStringLiteral("\"Reel B\" • scheduled 18:45"));
    }
    QCOMPARE(await(rig.scheduler->checkNow()), 2);
    QStringList bodies;
    for (const auto& shown : rig.desktop.shown) bodies << shown.body;
    QCOMPARE(bodies, expected);
    QCOMPARE(rig.row(a)->status, QStringLiteral("due"));
    QCOMPARE(rig.row(b)->status, QStringLiteral("due"));
}

void TestReminderScheduler::snoozeReplacesThePlannedReminders() {
    Rig rig;
    const QString id = rig.add(2 * 3600, 15);  // early at +1:45, due at +2:00
    await(rig.scheduler->snooze(id, 15 * 60 * 1000));
    // The entry becomes due two hours before its planned time. That status turns off the early and
    // the due event, leaving the snooze as its only reminder.
    ScheduleRow row = *rig.row(id);
    QCOMPARE(row.status, QStringLiteral("due"));
    QCOMPARE(row.snoozedUntil, std::optional<QDateTime>(rig.now.addSecs(15 * 60)));
    QCOMPARE(await(rig.scheduler->checkNow()), 0);  // behind the check the snooze queued
    QVERIFY(rig.desktop.shown.isEmpty());

    rig.now = rig.now.addSecs(15 * 60);
    // 18:45 plus 15 minutes is 19:00, still before the early time of 20:30, so this reminder can
    // only come from the snooze.
    QCOMPARE(await(rig.scheduler->checkNow()), 1);
    QCOMPARE(rig.titles(), QStringList{kNow});
    row = *rig.row(id);
    QCOMPARE(row.status, QStringLiteral("due"));
    QVERIFY(!row.snoozedUntil);
    // Past the early and the planned time: nothing more without a new snooze.
    rig.now = rig.now.addSecs(3 * 3600);
    // It is now 22:00, past both 20:30 and 20:45.
    QCOMPARE(await(rig.scheduler->checkNow()), 0);
    QCOMPARE(rig.desktop.shown.size(), 1);
    QVERIFY(!rig.scheduler->nextDueDelayMs());
    // A snooze that ends at once reminds through the check it queued itself.
    await(rig.scheduler->snooze(id, 0));
    // No check is requested here; the wait lets the event loop run the one queued by snooze().
    QTRY_COMPARE(rig.desktop.shown.size(), 2);
    // Waited for separately, since the snooze is cleared by a write that follows the notification.
    QTRY_VERIFY(!rig.row(id)->snoozedUntil);
}

void TestReminderScheduler::nothingShownKeepsTheEntryPending_data() {
    QTest::addColumn<bool>("noService");
    QTest::newRow("no notification service") << true;
    QTest::newRow("notification refused") << false;
}

// Covers two ways of failing, a service that cannot be set up and one that refuses a notification.
// Both must leave the status as it was, since the status alone decides whether a later check
// reminds again.
void TestReminderScheduler::nothingShownKeepsTheEntryPending() {
    QFETCH(bool, noService);
    Rig rig;
    (noService ? rig.desktop.refuseSetUp : rig.desktop.refuseShow) = true;
    const QString id = rig.add(0, 0);
    const QString soon = rig.add(15 * 60 + 10, 15, QStringLiteral("scheduled"), kNoSnooze, rig.reelB);  // early in 10 s
    // The event counts as handled although nothing appeared, unlike a failed write, which makes
    // the check return 0.
    QCOMPARE(await(rig.scheduler->checkNow()), 1);
    QVERIFY(rig.desktop.shown.isEmpty());
    QCOMPARE(rig.row(id)->status, QStringLiteral("scheduled"));
    QVERIFY(log().contains(QStringLiteral("ReminderScheduler: reminder due for Reel A not shown\n")));
    // Not retried at once (that would loop): the timer is for the other entry, 10 s ahead.
    QCOMPARE(rig.scheduler->nextDueDelayMs(), std::optional<qint64>(10000));
    // Any new attempt to set up the desktop would raise this count during the 50 ms in which the
    // event loop runs.
    const qsizetype setUps = rig.desktop.setUps.size();
    QTest::qWait(50);
    QCOMPARE(rig.desktop.setUps.size(), setUps);

    // The desktop is back: the next check reminds of it.
    rig.desktop.refuseSetUp = rig.desktop.refuseShow = false;
    // Only one, as the clock has not moved and the other entry's early time is still 10 s ahead.
    QCOMPARE(await(rig.scheduler->checkNow()), 1);
    QCOMPARE(rig.titles(), QStringList{kNow});
    QCOMPARE(rig.row(id)->status, QStringLiteral("due"));
    QCOMPARE(rig.row(soon)->status, QStringLiteral("scheduled"));
}

void TestReminderScheduler::entryChangedDuringTheCheck_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("statusAfter");  // of the changed entry; "" when it is gone
    QTest::newRow("finished in the Upload Kit") << "done" << "done";
    QTest::newRow("deleted") << "delete" << "";
    QTest::newRow("moved two hours later") << "move" << "scheduled";
    QTest::newRow("snoozed") << "snooze" << "due";
}

void TestReminderScheduler::entryChangedDuringTheCheck() {
    QFETCH(QString, change);
    QFETCH(QString, statusAfter);
    Rig rig;
    const QString first = rig.add(0, 0);
    const QString second = rig.add(0, 0, QStringLiteral("scheduled"), kNoSnooze, rig.reelB);
    // The two entries tie on time, so the list tells which one the check takes first. The other is
    // the one to change.
    const QList<ScheduleRow> order = await(rig.repo->pendingList());
    const QString changed = order.at(1).id;
    // While the first reminder is being shown, the second entry changes (its write is queued on the
    // database before the check loads that entry).
    rig.desktop.onShow = [&] {
        // The returned futures are dropped on purpose: the write only has to be queued before the
        // check's own load, not finished here.
        if (change == QLatin1String("done")) rig.repo->setStatus(changed, QStringLiteral("done"));
        if (change == QLatin1String("delete")) rig.repo->remove(changed);
        if (change == QLatin1String("move")) rig.repo->reschedule(changed, rig.now.addSecs(7200));
        if (change == QLatin1String("snooze")) rig.repo->setStatus(changed, QStringLiteral("due"), rig.now.addSecs(600));
    };
    QCOMPARE(await(rig.scheduler->checkNow()), 2);  // both events count
    // The second entry is loaded again just before its turn, so the reminder worked out at the
    // start of the check is no longer shown.
    QCOMPARE(rig.desktop.shown.size(), 1);
    QCOMPARE(rig.row(order.at(0).id)->status, QStringLiteral("due"));
    const std::optional<ScheduleRow> after = rig.row(changed);
    // A deleted entry gives a null string, which Qt compares as equal to the empty one in the
    // table.
    QCOMPARE(after ? after->status : QString(), statusAfter);
    Q_UNUSED(first);
    Q_UNUSED(second);
}

void TestReminderScheduler::threeChecksRunOneAfterAnother() {
    Rig rig;
    rig.add(0, 0);
    // None of the three is awaited before the next is requested, so the later two arrive while the
    // first is unfinished.
    QFuture<int> first = rig.scheduler->checkNow();
    QFuture<int> second = rig.scheduler->checkNow();
    QFuture<int> third = rig.scheduler->checkNow();
    QCOMPARE(await(first), 1);
    QCOMPARE(await(second), 0);
    QCOMPARE(await(third), 0);
    // Overlapping checks would both have read the entry before it was written: two notifications.
    QCOMPARE(rig.desktop.shown.size(), 1);
}

void TestReminderScheduler::failedReadEndsOnlyItsCheck() {
    Rig rig;
    const QString id = rig.add(0, 0);
    // Without its table the check's read fails. The database runs its queue in order, which lets
    // the test place the repair exactly between two checks.
    rig.sql(QStringLiteral("ALTER TABLE schedules RENAME TO schedules_away"));
    QFuture<int> failing = rig.scheduler->checkNow();
    // Queued on the database behind the failing check's read and before the next check's.
    QFuture<void> back = rig.db->run([](Connection& c) { c.executeRaw(QStringLiteral("ALTER TABLE schedules_away RENAME TO schedules")); });
    QFuture<int> next = rig.scheduler->checkNow();
    // A failed check finishes its future with 0 instead of an exception, and the check queued
    // behind it still runs.
    QCOMPARE(await(failing), 0);
    await(back);
    QCOMPARE(await(next), 1);
    QCOMPARE(rig.titles(), QStringList{kNow});
    QCOMPARE(rig.row(id)->status, QStringLiteral("due"));
    // The error itself follows on an indented line, hence the line break and two spaces in the
    // match.
    QVERIFY(log().contains(QStringLiteral("WARNING ReminderScheduler: reminder check failed\n  ")));
    QVERIFY(log().contains(QStringLiteral("schedules")));
}

void TestReminderScheduler::failedWriteKeepsTheEntryPending() {
    Rig rig;
    const QString a = rig.add(0, 0);
    const QString b = rig.add(0, 0, QStringLiteral("scheduled"), kNoSnooze, rig.reelB);
    // The trigger aborts updates only, so reading still works and the check gets as far as showing
    // a reminder. Both entries have to be added before it exists, and its message reaches the log.
    rig.sql(QStringLiteral("CREATE TRIGGER refuse_status BEFORE UPDATE ON schedules BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
    QCOMPARE(await(rig.scheduler->checkNow()), 0);
    QCOMPARE(rig.desktop.shown.size(), 1);  // the first was shown, its write failed, the second waits
    QCOMPARE(rig.row(a)->status, QStringLiteral("scheduled"));
    QCOMPARE(rig.row(b)->status, QStringLiteral("scheduled"));
    QVERIFY(log().contains(QStringLiteral("disk is full")));
    // No timer is left for the overdue entries, so the failure is not repeated at once; a later
    // check takes them up.
    QVERIFY(!rig.scheduler->nextDueDelayMs());

    rig.sql(QStringLiteral("DROP TRIGGER refuse_status"));
    QCOMPARE(await(rig.scheduler->checkNow()), 2);
    // One from the failed check and two from this one: the first entry is shown again because its
    // status was never stored.
    QCOMPARE(rig.desktop.shown.size(), 3);
    QCOMPARE(rig.row(a)->status, QStringLiteral("due"));
    QCOMPARE(rig.row(b)->status, QStringLiteral("due"));
}

void TestReminderScheduler::notificationOpensAndSnoozes() {
    Rig rig;
    // Declared after the Rig and so destroyed before it, while the database and desktop it was
    // given still exist.
    ProviderContainer container;
    container.overrideWith(databaseProvider, rig.db);
    container.overrideWith(notificationsProvider, rig.notifications);
    int windowShows = 0;
    QPromise<void> windowUp;  // never finished: open must not wait for it
    windowUp.start();
    container.overrideWith(showWindowProvider, std::make_shared<ShowWindowAction>([&] {
        ++windowShows;
        return windowUp.future();
    }));
    const auto request = container.read(navigationRequestProvider);
    // This scheduler works on the same database and desktop as rig.scheduler, which is not asked
    // for a check in this test, so every notification comes from this one.
    const auto scheduler = container.read(reminderSchedulerProvider);

    // The provider's scheduler runs on the system clock.
    const QDateTime now = QDateTime::currentDateTime();
    struct Reminded {
        QString id;
        int handled = 0;
        QString tag;
    };
    // Plans an entry a minute in the past, so one check shows it as due. It returns plain values
    // because QCOMPARE leaves its function with an empty return, which a function with a result
    // cannot use; the caller compares them.
    auto remind = [&](const QString& reel) {
        Reminded r;
        r.id = await(rig.repo->create(now.addSecs(-60), QStringLiteral("youtube"), reel, 0)).id;
        r.handled = await(scheduler->checkNow());
        // last() must not be called on an empty list, so a missing notification gives an empty tag
        // and the caller's checks report it.
        r.tag = rig.desktop.shown.isEmpty() ? QString() : rig.desktop.shown.last().tag;
        return r;
    };

    const auto [clickedId, clickedHandled, clickedTag] = remind(rig.reelA);
    QCOMPARE(clickedHandled, 1);
    QCOMPARE(rig.desktop.shown.size(), 1);
    rig.desktop.click(clickedTag);
    QCOMPARE(windowShows, 1);
    QCOMPARE(request->value(), std::optional<QString>(clickedId));

    const auto [openedId, openedHandled, openedTag] = remind(rig.reelB);
    // Still 1 on the second call: the entry from the first is already due without a snooze and is
    // not counted again.
    QCOMPARE(openedHandled, 1);
    QCOMPARE(rig.desktop.shown.size(), 2);
    // Index 0 is the button that opens the Upload Kit and 1 the snooze, in the order of the action
    // texts.
    rig.desktop.action(openedTag, 0);
    QCOMPARE(windowShows, 2);
    QCOMPARE(request->value(), std::optional<QString>(openedId));

    // Emptied so that the end of the snooze part can show that snoozing sets no request.
    request->setValue(std::nullopt);
    const auto [snoozedId, snoozedHandled, snoozedTag] = remind(rig.reelA);
    QCOMPARE(snoozedHandled, 1);
    QCOMPARE(rig.desktop.shown.size(), 3);
    // Taken before the press, so the snooze should end about 900 s later. A second either way
    // allows for time passing and for fractions lost in whole seconds.
    const QDateTime pressed = QDateTime::currentDateTime();
    rig.desktop.action(snoozedTag, 1);
    // The button only starts the write, so the result has to be waited for.
    QTRY_VERIFY(rig.row(snoozedId)->snoozedUntil.has_value());
    const ScheduleRow snoozed = *rig.row(snoozedId);
    QCOMPARE(snoozed.status, QStringLiteral("due"));
    const qint64 ahead = pressed.secsTo(*snoozed.snoozedUntil);
    QVERIFY2(ahead >= 15 * 60 - 1 && ahead <= 15 * 60 + 1, qPrintable(QString::number(ahead)));
    QCOMPARE(windowShows, 2);
    QVERIFY(!request->value());

    // The id belongs to no entry here, yet the window is asked for and the request is set: open()
    // passes the id on as it is.
    scheduler->open(QStringLiteral("abc"));
    QCOMPARE(windowShows, 3);
    QCOMPARE(request->value(), std::optional<QString>(QStringLiteral("abc")));
    windowUp.finish();
}

void TestReminderScheduler::startAndDispose() {
    Rig rig;
    ProviderContainer container;
    container.overrideWith(databaseProvider, rig.db);
    container.overrideWith(notificationsProvider, rig.notifications);
    const auto scheduler = container.read(reminderSchedulerProvider);
    QVERIFY(!scheduler->periodicTimer());
    await(rig.repo->create(QDateTime::currentDateTime().addSecs(-5), QStringLiteral("tiktok"), rig.reelA, 0));
    // Seen from the system clock this entry is 20 s ahead, inside the 30 s limit, so the first
    // check leaves a one-shot timer for it.
    await(rig.repo->create(QDateTime::currentDateTime().addSecs(20), QStringLiteral("tiktok"), rig.reelB, 0));
    scheduler->start();
    const ReminderTimer* periodic = scheduler->periodicTimer();
    QVERIFY(periodic && periodic->isRunning());
    QCOMPARE(periodic->intervalMs(), 30000);
    // QTRY_COMPARE gives up after 5 s by default, long before the first 30 s interval ends, so the
    // notification must come from the check made by start() itself.
    QTRY_COMPARE(rig.desktop.shown.size(), 1);  // one check at once
    QTRY_VERIFY(scheduler->nextDueDelayMs().has_value());  // the second entry, within 30 s
    scheduler->start();  // the timer is there already: only a check
    QCOMPARE(scheduler->periodicTimer(), periodic);
    // One check for each call of start(), both counted by the same timer object.
    QTRY_COMPARE(periodic->checksRun(), 2);

    // Disposal must end both timers. The test still holds the scheduler and can ask it, but the
    // pointer to the periodic timer must not be used from here on.
    container.dispose();
    QVERIFY(!scheduler->periodicTimer());
    QVERIFY(!scheduler->nextDueDelayMs());
}

CUTLOOM_TEST_MAIN(TestReminderScheduler)
#include "tst_reminder_scheduler.moc"
