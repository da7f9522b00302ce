// The upload calendar's dialogs over a temporary database, offscreen: the schedule dialog's
// starting values (from a dropped day and without one), what confirming stores (trimmed note, the
// chosen platform, lead time and picked date and time, a time in Berlin's spring gap), cancel and
// Escape storing nothing; the daily-scheduling dialog's confirm button and its plans from 30 April
// in the reel list's order, and a failed insert that keeps the ones before it; the Upload Kit's file
// choice (a gone export file, a gone render), its Drive row, copies (an empty caption copies
// nothing and says nothing), the upload-page button per platform, its four actions with the real
// reminder scheduler behind snooze, a failing write that keeps the kit open and the row as it
// was, and an entry that is gone or a page that closes while the kit loads; the reel menu's
// schedule entry.

#include "app/core/provider_container.h"
#include "app/data/app_database.h"
#include "app/data/data_providers.h"
#include "app/data/reel_repository.h"
#include "app/l10n/localizations.h"
#include "app/platform/platform_plugins.h"
#include "app/projects/reel_card.h"
#include "app/publish/daily_schedule_dialog.h"
#include "app/publish/exports_repository.h"
#include "app/publish/notifications.h"
#include "app/publish/publish_service.h"
#include "app/publish/reminder_scheduler.h"
#include "app/publish/schedule_dialog.h"
#include "app/publish/schedule_dialogs.h"
#include "app/publish/schedule_pickers.h"
#include "app/publish/schedule_times.h"
#include "app/publish/schedules_repository.h"
#include "app/publish/upload_kit.h"
#include "app/ui/dialogs.h"
#include "tests/support/fake_plugins.h"
#include "tests/support/future_wait.h"
#include "tests/support/screen_checks.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QThread>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeEdit>
#include <QToolButton>
#include <ctime>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// The process's zone for one test; back to the suite's zone afterwards.
struct ZoneScope {
    // The variable is set first and tzset is called after it, because the C library keeps the zone
    // it last read. Without that call, local times could still be worked out in the previous zone.
    explicit ZoneScope(const char* zone) {
        qputenv("TZ", zone);
        tzset();
    }
    // Runs on an early return from a failed check too, so a failure in one test does not leave its
    // zone behind for the next. It sets the suite's fixed zone instead of a remembered one, so
    // nested scopes would not get the outer zone back.
    ~ZoneScope() {
        qputenv("TZ", "Asia/Jakarta");
        tzset();
    }
};

// The dialogs open while the event loop runs, after the function that shows them has returned a
// future. This polls the top-level widgets until a visible one has both the type D and the object
// name. It gives null on timeout, so callers check the pointer with QVERIFY before using it.
template <class D>
D* openDialog(const char* objectName, int timeoutMs = 5000) {
    D* found = nullptr;
    waitUntil([&] {
        // Cleared on each evaluation, so a pointer found by an earlier pass cannot outlive its
        // dialog and be returned.
        found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<D*>(w); d && d->isVisible() && d->objectName() == QLatin1String(objectName)) found = d;
        }
        return found != nullptr;
    }, timeoutMs);
    return found;
}

// Hidden dialogs do not count, so one that is closed but not yet deleted is no obstacle. The
// pickers are dialogs as well and are covered by the same cast.
bool noDialogOpen() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog*>(w) && w->isVisible()) return false;
    }
    return true;
}

// Stands in for the plugin that opens links: it notes the address and reports success at once, so
// no browser starts and a test can compare exactly what was asked for.
class RecordingLauncher : public UrlLauncherPlugin {
public:
    QList<QUrl> launched;
    QFuture<bool> launch(const QUrl& url) override {
        launched.append(url);
        return QtFuture::makeReadyFuture(true);
    }
};

// One test's whole world: a temporary database, the providers over it, a window with a page, and
// four reels. Members are destroyed in reverse order, so the widgets in host go before the
// container, and the container before the fake notifications and the folder that holds the
// database file.
struct Rig {
    TempDir dir;
    // Built from dir, so dir has to stay declared above it.
    std::shared_ptr<AppDatabase> db = std::make_shared<AppDatabase>(dir.filePath("cutloom.sqlite"));
    FakeNotifications desktop;
    ProviderContainer container;
    // The reminder scheduler's now.
    QDateTime now = QDateTime::currentDateTime();
    ViewHost host;
    QWidget* page = nullptr;
    QStringList reels;  // ids of "Reel A" .. "Reel D", in the table's order

    // The overrides come first, then the project and the reels, then the page. The providers must
    // be overridden before anything reads them, so that the dialogs, the scheduler and the helpers
    // below all work on this one database.
    explicit Rig(const QString& locale = QStringLiteral("en")) : host(locale, 640) {
        container.overrideWith(databaseProvider, db);
        // The scheduler is the real one; its notifications go to the fake and its clock is this
        // rig's. The lambda reads now at the time of each call, so a test may set rig.now after
        // construction and the scheduler follows it.
        container.overrideRecipe(reminderSchedulerProvider, [this](ProviderRef& ref) {
            return std::make_shared<ReminderScheduler>(ref.read(schedulesRepositoryProvider),
                                                       std::make_shared<Notifications>(&desktop),
                                                       [](const QString&) {}, [this] { return now; });
        });
        AppDatabase* d = db.get();
        // The reels created below belong to project p1, so its row goes in first.
        await(d->run([d](Connection& c) {
            const QDateTime t(QDate(2026, 4, 1), QTime(9, 0), Qt::LocalTime);
            c.insert(d->projects, Project{.id = "p1", .name = "P", .rootPath = "/tmp/p", .storageTarget = "local",
                                          .createdAt = t, .updatedAt = t});
        }));
        ReelRepository repo(d);
        for (const char* title : {"Reel A", "Reel B", "Reel C", "Reel D"}) {
            // Each creation is awaited before the next begins, so the ids line up with the titles:
            // reels[0] is "Reel A" and reels[3] is "Reel D".
            reels << await(repo.createReel("p1", QString::fromLatin1(title))).id;
        }
        page = host.add(new QWidget);
        // A bare QWidget has no size hint, so the minimum height is what gives the page a body in
        // the window.
        page->setMinimumHeight(300);
        host.show();
    }
    // The body runs before the members are destroyed, so leftover dialogs go while the container
    // and the page they were opened with still exist.
    ~Rig() {
        // Dialogs a failed check left open (a dialog takes its pickers along).
        QList<QPointer<QWidget>> open;
        // Collected first and deleted afterwards, since a deletion changes the list of top-level
        // widgets. Deleting a dialog can also delete its picker, which is in the list too; the
        // QPointer is null by then, and deleting null does nothing.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog*>(w)) open.append(w);
        }
        for (const QPointer<QWidget>& w : open) delete w.data();
    }

    std::shared_ptr<SchedulesRepository> schedules() { return container.read(schedulesRepositoryProvider); }
    // The result is dereferenced without a check, so i must be 0 to 3 and the reel must still be
    // in the table.
    ReelRow reel(int i) { return *await(container.read(reelRepositoryProvider)->findReel(reels[i])); }
    // Sorted by planned time and not by insertion, so rows()[0] is the earliest plan. The daily
    // tests rely on this when they compare position i with day i.
    QList<ScheduleRow> rows() {
        AppDatabase* d = db.get();
        return await(d->run([d](Connection& c) {
            return c.selectRows(d->schedules, std::nullopt, {OrderTerm::asc(d->schedules.scheduledAt())});
        }));
    }
    // An empty result means the row is gone, which is how the tests tell a deleted entry from one
    // whose status changed.
    std::optional<ScheduleRow> row(const QString& id) {
        for (const ScheduleRow& r : rows()) {
            if (r.id == id) return r;
        }
        return std::nullopt;
    }
    // Used to install triggers that make chosen writes fail. The text is copied into the job, so
    // it does not depend on the caller's string while the database runs it.
    void sql(const QString& statement) {
        AppDatabase* d = db.get();
        await(d->run([statement](Connection& c) { c.executeRaw(statement); }));
    }
    // Gives an empty string both when the page has no notice host and when no notice is showing,
    // so isEmpty() means that nothing was said on the page.
    QString hostNotice() {
        SnackHost* snacks = SnackHost::find(page);
        return snacks && snacks->current() ? snacks->current()->text() : QString();
    }
};

// The same reading for any widget. The tests use it on the kit, because a notice inside the kit
// and one on the page behind it are checked separately.
QString noticeIn(QWidget* widget) {
    SnackHost* snacks = SnackHost::find(widget);
    return snacks && snacks->current() ? snacks->current()->text() : QString();
}

}  // namespace

// Each test builds its own Rig, so no rows carry over between tests or between the data rows of
// one test. Most follow one pattern: start the function that shows a dialog and keep its future,
// find the dialog, drive it, wait for the future, then read the table.
class TestScheduleDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function and again for each data row. The clipboard
    // outlives a Rig, so text copied by an earlier test could otherwise satisfy a later check.
    void init() { QGuiApplication::clipboard()->clear(); }
    void scheduleDialogStartsFromTheDay_data();
    void scheduleDialogStartsFromTheDay();
    void confirmStoresTheChoices_data();
    void confirmStoresTheChoices();
    void timeInASpringGapIsStoredAsOneInstant();
    void cancelAndEscapeStoreNothing();
    void dailyConfirmWaitsForATick();
    void dailyPlansFromThirtiethOfAprilInListOrder();
    void dailyFailedInsertKeepsTheEarlierOnes();
    void kitChoosesAFileThatExists_data();
    void kitChoosesAFileThatExists();
    void kitCopies();
    void kitUploadPage_data();
    void kitUploadPage();
    void kitActions_data();
    void kitActions();
    void kitSnoozeOfAScheduledEntry();
    void kitFailedWriteKeepsItOpen();
    void kitOfAGoneEntryOrClosedPageOpensNothing();
    void reelMenuOpensTheScheduleDialog();
    void looksRight_data();
    void looksRight();
};

void TestScheduleDialogs::scheduleDialogStartsFromTheDay_data() {
    QTest::addColumn<int>("dayOffset");  // from today; 999: no day
    QTest::newRow("dropped on a day") << 9;
    // The dialog keeps the past day as it is, while its date picker cannot: 20 days ago is pulled
    // up to yesterday, the earliest day the picker offers.
    QTest::newRow("dropped on a past day") << -20;
    QTest::newRow("without a day") << 999;
}

// Opens the dialog, checks its starting values, cancels a date pick and then cancels the dialog.
// The future from showScheduleDialog stays pending while the dialog is up, so the test drives the
// dialog first and waits for the future last.
void TestScheduleDialogs::scheduleDialogStartsFromTheDay() {
    QFETCH(int, dayOffset);
    Rig rig;
    const QDate today = QDate::currentDate();
    const std::optional<QDate> day = dayOffset == 999 ? std::nullopt : std::optional<QDate>(today.addDays(dayOffset));
    QFuture<void> shown = showScheduleDialog(rig.page, rig.container, rig.reel(0), day);
    auto* dialog = openDialog<ScheduleDialog>("scheduleDialog");
    QVERIFY(dialog);
    // With no dropped day the dialog starts on tomorrow. With one it takes that day unchanged,
    // even a past one.
    const QDate expected = day.value_or(today.addDays(1));
    QCOMPARE(dialog->date(), expected);
    QCOMPARE(dialog->timeOfDay(), QTime(19, 0));
    QCOMPARE(dialog->platform(), SchedulePlatform::tiktok);
    QCOMPARE(dialog->remindBeforeMinutes(), qint64(15));
    QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Schedule \"Reel A\""));
    QCOMPARE(dialog->dateButton()->text(), formatScheduleDate(expected, "yMd", "en"));
    QCOMPARE(dialog->timeButton()->text(), QStringLiteral("7:00 PM"));
    QCOMPARE(dialog->zoneLabel()->text(), QStringLiteral("Asia/Jakarta"));
    QCOMPARE(dialog->platformField()->count(), 4);
    QCOMPARE(dialog->reminderField()->currentText(), QStringLiteral("15 minutes"));
    QCOMPARE(dialog->width() >= ScheduleDialog::kWidth, true);
    // The date picker spans yesterday to 730 days ahead and starts on the chosen date (a past day
    // before yesterday starts at its earliest day).
    dialog->dateButton()->click();
    auto* picker = openDialog<ScheduleDatePicker>("scheduleDatePicker");
    QVERIFY(picker);
    QCOMPARE(picker->calendar()->minimumDate(), today.addDays(-1));
    QCOMPARE(picker->calendar()->maximumDate(), today.addDays(730));
    // The expected start is the chosen date held within the picker's span. For the three rows that
    // is 9 days ahead unchanged, 20 days ago raised to yesterday, and tomorrow unchanged.
    QCOMPARE(picker->selectedDate(), qBound(today.addDays(-1), expected, today.addDays(730)));
    picker->reject();
    QTRY_VERIFY(!picker->isVisible());
    QCOMPARE(dialog->date(), expected);  // a cancelled pick changes nothing
    dialog->cancelButton()->click();
    // The table is read only after the future has finished; an earlier look could miss a row still
    // on its way.
    QVERIFY(waitForFuture(shown));
    QVERIFY(rig.rows().isEmpty());
}

void TestScheduleDialogs::confirmStoresTheChoices_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // The note is trimmed at both ends before it is stored, so a note of spaces becomes the same
    // empty string as no note at all.
    QTest::newRow("spaces only") << "    " << "";
    QTest::newRow("padded") << "  after the gym \t" << "after the gym";
    QTest::newRow("empty") << "" << "";
}

// Changes each field away from its starting value, so a stored value that matches can only have
// come from the choice made here and not from a default.
void TestScheduleDialogs::confirmStoresTheChoices() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    Rig rig;
    // 40 days ahead, while the dialog is opened on a day 2 days ahead: the stored date shows which
    // of the two was used.
    const QDate target = QDate::currentDate().addDays(40);
    QFuture<void> shown = showScheduleDialog(rig.page, rig.container, rig.reel(1), QDate::currentDate().addDays(2));
    auto* dialog = openDialog<ScheduleDialog>("scheduleDialog");
    QVERIFY(dialog);
    dialog->platformField()->setCurrentIndex(2);  // YouTube
    // The first entry stands for a lead time of 0 minutes, which is the number checked in the
    // stored row.
    dialog->reminderField()->setCurrentIndex(0);  // at the planned time only
    QCOMPARE(dialog->reminderField()->currentText(), QStringLiteral("Only on time"));
    // Date and time through their pickers.
    dialog->dateButton()->click();
    auto* datePicker = openDialog<ScheduleDatePicker>("scheduleDatePicker");
    QVERIFY(datePicker);
    datePicker->calendar()->setSelectedDate(target);
    datePicker->confirmButton()->click();
    // Polled, because the picked date may reach the dialog only after the event loop has run the
    // picker's closing.
    QTRY_COMPARE(dialog->date(), target);
    QCOMPARE(dialog->dateButton()->text(), formatScheduleDate(target, "yMd", "en"));
    dialog->timeButton()->click();
    auto* timePicker = openDialog<ScheduleTimePicker>("scheduleTimePicker");
    QVERIFY(timePicker);
    // The time picker opens on the dialog's current time, still the default 19:00 here.
    QCOMPARE(timePicker->selectedTime(), QTime(19, 0));
    // A single-digit hour and minute show how the button writes them: the hour without a leading
    // zero, the minute with one, as in "7:05 AM".
    timePicker->field()->setTime(QTime(7, 5));
    timePicker->confirmButton()->click();
    QTRY_COMPARE(dialog->timeOfDay(), QTime(7, 5));
    QCOMPARE(dialog->timeButton()->text(), QStringLiteral("7:05 AM"));
    QTest::keyClicks(dialog->noteField(), typed);
    // Enter in the note confirms.
    QTest::keyClick(dialog->noteField(), Qt::Key_Return);
    QVERIFY(waitForFuture(shown));
    const QList<ScheduleRow> rows = rig.rows();
    QCOMPARE(rows.size(), 1);
    const ScheduleRow& row = rows[0];
    QCOMPARE(row.reelId, rig.reels[1]);
    QCOMPARE(row.platform, QStringLiteral("youtube"));
    QCOMPARE(row.remindBeforeMinutes, qint64(0));
    QCOMPARE(row.note, stored);
    QCOMPARE(row.status, QStringLiteral("scheduled"));
    QVERIFY(!row.snoozedUntil);
    // The stored moment combines the date from one picker with the time from the other, read in
    // the process's zone. The zone's name is stored beside it and checked next.
    QCOMPARE(row.scheduledAt, QDateTime(target, QTime(7, 5), Qt::LocalTime));
    QCOMPARE(row.timeZone, QStringLiteral("Asia/Jakarta"));
}

// A wall-clock time that never occurs still has to become one definite moment in the table,
// neither an invalid value nor a refusal to save.
void TestScheduleDialogs::timeInASpringGapIsStoredAsOneInstant() {
    // Declared before the Rig so that it is destroyed after it: the zone stays Berlin until the
    // dialogs and the database are gone.
    ZoneScope berlin("Europe/Berlin");
    Rig rig;
    // The last Sunday of March in a coming year: 02:00 to 03:00 does not exist in Berlin.
    int year = QDate::currentDate().year() + 1;
    // Starts at the last day of March and steps back to a Sunday. For 2027, 31 March is a
    // Wednesday, so three steps give 28 March. Taking next year keeps the day in the future
    // whenever the test runs.
    QDate change(year, 3, 31);
    while (change.dayOfWeek() != Qt::Sunday) change = change.addDays(-1);
    QFuture<void> shown = showScheduleDialog(rig.page, rig.container, rig.reel(0), change);
    auto* dialog = openDialog<ScheduleDialog>("scheduleDialog");
    QVERIFY(dialog);
    QCOMPARE(dialog->zoneLabel()->text(), QStringLiteral("Europe/Berlin"));
    // Set directly on the dialog and not through the time picker, so what is tested is how the
    // dialog turns date and time into a moment.
    dialog->setTimeOfDay(QTime(2, 30));
    dialog->confirmButton()->click();
    QVERIFY(waitForFuture(shown));
    const QList<ScheduleRow> rows = rig.rows();
    QCOMPARE(rows.size(), 1);
    // Checked before the comparisons, since an invalid time would make their results meaningless.
    QVERIFY(rows[0].scheduledAt.isValid());
    // Read with the offset before the change: 02:30 CET = 01:30 UTC, shown as 03:30 summer time.
    QCOMPARE(rows[0].scheduledAt.toUTC(), QDateTime(change, QTime(1, 30), Qt::UTC));
    // The same moment read back: 01:30 UTC plus the two hours of summer time is 03:30, one hour
    // later than the time entered.
    QCOMPARE(rows[0].scheduledAt.toLocalTime().time(), QTime(3, 30));
}

// Both ways of leaving share one Rig, and the table is checked after the second, so a row stored
// by either one would fail the test.
void TestScheduleDialogs::cancelAndEscapeStoreNothing() {
    Rig rig;
    for (int way = 0; way < 2; ++way) {
        QFuture<void> shown = showScheduleDialog(rig.page, rig.container, rig.reel(0));
        auto* dialog = openDialog<ScheduleDialog>("scheduleDialog");
        QVERIFY(dialog);
        // Text is typed first, so that leaving has something to discard.
        QTest::keyClicks(dialog->noteField(), "a note");
        if (way == 0) {
            dialog->cancelButton()->click();
        } else {
            // The key goes to the note field, not to the dialog, so this also shows that the field
            // does not keep Escape for itself.
            QTest::keyClick(dialog->noteField(), Qt::Key_Escape);
        }
        QVERIFY(waitForFuture(shown));
        // The next round looks for a dialog with the same object name. Waiting until this one is
        // gone keeps openDialog from returning the old one.
        QTRY_VERIFY(noDialogOpen());
    }
    QVERIFY(rig.rows().isEmpty());
}

// Follows the confirm button as ticks come and go: "Schedule 0" and disabled, "Schedule 1" and
// enabled after one tick, disabled again once that tick is removed.
void TestScheduleDialogs::dailyConfirmWaitsForATick() {
    Rig rig;
    QList<ReelRow> reels{rig.reel(0), rig.reel(1)};
    QFuture<void> shown = scheduleSelectedDaily(rig.page, rig.container, reels);
    auto* dialog = openDialog<DailyScheduleDialog>("dailyScheduleDialog");
    QVERIFY(dialog);
    QCOMPARE(dialog->reelBox()->height(), DailyScheduleDialog::kListHeight);
    QCOMPARE(dialog->reelChecks().size(), 2);
    QCOMPARE(dialog->reelChecks()[0]->text(), QStringLiteral("Reel A"));
    QVERIFY(!dialog->confirmButton()->isEnabled());
    QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Schedule 0"));
    // Enter with nothing ticked confirms nothing.
    QTest::keyClick(dialog->reelChecks()[0], Qt::Key_Return);
    QVERIFY(dialog->isVisible());
    dialog->reelChecks()[1]->click();
    QVERIFY(dialog->confirmButton()->isEnabled());
    QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Schedule 1"));
    // A second click on the same box takes its tick away, which has to disable the button again.
    dialog->reelChecks()[1]->click();
    QVERIFY(!dialog->confirmButton()->isEnabled());
    // The start date picker spans yesterday to 365 days ahead.
    dialog->startButton()->click();
    auto* picker = openDialog<ScheduleDatePicker>("scheduleDatePicker");
    QVERIFY(picker);
    QCOMPARE(picker->calendar()->minimumDate(), QDate::currentDate().addDays(-1));
    QCOMPARE(picker->calendar()->maximumDate(), QDate::currentDate().addDays(365));
    QCOMPARE(picker->selectedDate(), QDate::currentDate().addDays(1));
    picker->reject();
    QTRY_VERIFY(!picker->isVisible());
    dialog->cancelButton()->click();
    QVERIFY(waitForFuture(shown));
    QVERIFY(rig.rows().isEmpty());
    // Cancelling is silent as well: the page gets no notice about scheduled reels.
    QVERIFY(rig.hostNotice().isEmpty());
}

// The start date is chosen so that the run crosses a month's end: a plan for the day after 30
// April must land on 1 May.
void TestScheduleDialogs::dailyPlansFromThirtiethOfAprilInListOrder() {
    Rig rig;
    const QDate today = QDate::currentDate();
    // The nearest 30 April the picker offers (from yesterday on).
    const QDate thisYear(today.year(), 4, 30);
    // Yesterday still counts, since the picker offers it. On 1 May 2026 this gives 30 April 2026.
    // On 2 May 2026 it gives 30 April 2027, 363 days ahead and so within the picker's 365.
    const QDate april30 = thisYear >= today.addDays(-1) ? thisYear : QDate(today.year() + 1, 4, 30);
    QList<ReelRow> reels{rig.reel(0), rig.reel(1), rig.reel(2), rig.reel(3)};
    QFuture<void> shown = scheduleSelectedDaily(rig.page, rig.container, reels);
    auto* dialog = openDialog<DailyScheduleDialog>("dailyScheduleDialog");
    QVERIFY(dialog);
    // Ticked out of order: the plans follow the list.
    for (int i : {3, 0, 2}) dialog->reelChecks()[i]->click();
    // D, A and C are ticked in that order and B is left out, so the count is 3 and the list order
    // differs from the order of the clicks.
    QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Schedule 3"));
    dialog->platformField()->setCurrentIndex(1);  // Instagram
    dialog->startButton()->click();
    auto* picker = openDialog<ScheduleDatePicker>("scheduleDatePicker");
    QVERIFY(picker);
    picker->calendar()->setSelectedDate(april30);
    picker->confirmButton()->click();
    QTRY_COMPARE(dialog->startDate(), april30);
    QCOMPARE(dialog->startButton()->text(), QStringLiteral("Start %1").arg(formatScheduleDate(april30, "yMd", "en")));
    QCOMPARE(dialog->timeButton()->text(), QStringLiteral("At 7:00 PM"));
    dialog->confirmButton()->click();
    QVERIFY(waitForFuture(shown));
    const QList<ScheduleRow> rows = rig.rows();
    QCOMPARE(rows.size(), 3);
    // Expected pairs are A on 30 April, C on 1 May and D on 2 May. The reel left unticked takes up
    // no day: C follows A directly.
    const QStringList order{rig.reels[0], rig.reels[2], rig.reels[3]};
    const QList<QDate> days{april30, QDate(april30.year(), 5, 1), QDate(april30.year(), 5, 2)};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(rows[i].reelId, order[i]);
        QCOMPARE(rows[i].scheduledAt, QDateTime(days[i], QTime(19, 0), Qt::LocalTime));
        QCOMPARE(rows[i].remindBeforeMinutes, qint64(15));
        QCOMPARE(rows[i].platform, QStringLiteral("instagram"));
        // The daily dialog has no note among its choices here, so its plans carry an empty one.
        QCOMPARE(rows[i].note, QString());
    }
    QCOMPARE(rig.hostNotice(), QStringLiteral("3 reels scheduled daily"));
}

// The trigger looks at the table before each insert. The first sees 0 rows and passes; the second
// sees 1 and is aborted. ABORT undoes the failing statement alone, so the first plan stays.
void TestScheduleDialogs::dailyFailedInsertKeepsTheEarlierOnes() {
    Rig rig;
    // The database refuses a second schedule.
    rig.sql("CREATE TRIGGER refuse_second BEFORE INSERT ON schedules WHEN (SELECT count(*) FROM schedules) >= 1 "
            "BEGIN SELECT RAISE(ABORT, 'database is full'); END");
    QList<ReelRow> reels{rig.reel(0), rig.reel(1), rig.reel(2)};
    QFuture<void> shown = scheduleSelectedDaily(rig.page, rig.container, reels);
    auto* dialog = openDialog<DailyScheduleDialog>("dailyScheduleDialog");
    QVERIFY(dialog);
    for (QCheckBox* check : dialog->reelChecks()) check->click();
    dialog->confirmButton()->click();
    QVERIFY(waitForFuture(shown));
    // The failure is told in a notice on the page and not through the future, which finishes
    // without an error.
    QCOMPARE(futureError(shown), nullptr);
    const QList<ScheduleRow> rows = rig.rows();
    QCOMPARE(rows.size(), 1);
    // The plan that was kept is the first in the list, so the inserts run in list order.
    QCOMPARE(rows[0].reelId, rig.reels[0]);
    SnackHost* snacks = SnackHost::find(rig.page);
    QVERIFY(snacks && snacks->current());
    QVERIFY2(snacks->current()->text().contains("database is full"), qPrintable(snacks->current()->text()));
    // The notice is marked as an error by a property, which sets it apart from an ordinary message
    // with similar text.
    QVERIFY(snacks->current()->property("error").toBool());
}

// The two "there" columns are about files on disk. The database may still name a path whose file
// is gone, and that difference is what the rows vary.
void TestScheduleDialogs::kitChoosesAFileThatExists_data() {
    QTest::addColumn<bool>("withExport");
    QTest::addColumn<bool>("exportFileThere");
    QTest::addColumn<bool>("renderThere");
    QTest::addColumn<QString>("shown");  // "export", "render" or "none"
    QTest::newRow("export file") << true << true << true << "export";
    QTest::newRow("export file gone, last render there") << true << false << true << "render";
    QTest::newRow("no export, last render there") << false << false << true << "render";
    QTest::newRow("both gone") << true << false << false << "none";
}

// The kit prefers the export's file, falls back to the last render, and shows neither if both are
// missing. With an export recorded but its file gone and the render present, the render's path is
// expected.
void TestScheduleDialogs::kitChoosesAFileThatExists() {
    QFETCH(bool, withExport);
    QFETCH(bool, exportFileThere);
    QFETCH(bool, renderThere);
    QFETCH(QString, shown);
    Rig rig;
    const QString exportPath = rig.dir.filePath("exports/Reel A.mp4");
    const QString renderPath = rig.dir.filePath("renders/Reel A.mp4");
    if (exportFileThere) rig.dir.writeFile("exports/Reel A.mp4", "video");
    if (renderThere) rig.dir.writeFile("renders/Reel A.mp4", "video");
    // The render's path is recorded in every case, also when no file was written above, so a kit
    // that trusted the database alone would show a path that does not exist.
    await(rig.container.read(reelRepositoryProvider)->markRendered(rig.reels[0], renderPath));
    if (withExport) {
        auto exports = rig.container.read(exportsRepositoryProvider);
        const ExportRow row = await(exports->insertRendered(exportPath, "TikTok", rig.reels[0]));
        // Only the fields set on this object are meant to change, so the export's path from
        // insertRendered stays what the kit looks for.
        ExportsRepository::Update uploaded;
        uploaded.status = QStringLiteral("uploaded");
        uploaded.driveLink = QStringLiteral("https://drive.example/file/1");
        await(exports->updateExport(row.id, uploaded));
    }
    const ScheduleRow entry = await(rig.schedules()->create(QDateTime::currentDateTime().addDays(1), "tiktok", rig.reels[0]));
    QFuture<void> closed = showUploadKit(rig.page, rig.container, entry.id);
    auto* kit = openDialog<UploadKitDialog>("uploadKitDialog");
    QVERIFY(kit);
    const QString expected = shown == "export" ? exportPath : shown == "render" ? renderPath : QString();
    // The file is optional; none is turned into an empty string so that it can be compared with
    // the empty expectation.
    QCOMPARE(kit->content().file.value_or(QString()), expected);
    QCOMPARE(kit->fileLabel()->text(), expected.isEmpty() ? QStringLiteral("No rendered/exported file yet") : expected);
    // Without a file there is no reveal button at all: the pointer is null, not a disabled button.
    QCOMPARE(kit->revealButton() != nullptr, !expected.isEmpty());
    // The copy on Drive is offered whenever the newest export has a link, file or not.
    QCOMPARE(kit->driveButton() != nullptr, withExport);
    QCOMPARE(kit->titleLabel()->text(), QStringLiteral("Upload Kit • Reel A"));
    QCOMPARE(kit->summaryLabel()->text(), QStringLiteral("TikTok • %1 • Scheduled").arg(formatScheduleShortDateTime(entry.scheduledAt)));
    // An entry without a note gets no note line, so the label is null here. kitCopies covers an
    // entry that has one.
    QVERIFY(!kit->noteLabel());
    kit->reject();
    QVERIFY(waitForFuture(closed));
    QCOMPARE(rig.rows().size(), 1);  // closing is no action
}

void TestScheduleDialogs::kitCopies() {
    Rig rig;
    // The arguments are caption, hashtags and title, in that order. The caption is left empty so
    // that one row has nothing to copy while the other two do.
    await(rig.container.read(reelRepositoryProvider)->savePostMetadata(rig.reels[0], QString(), "#cats #fyp", QStringLiteral("Cats at dawn")));
    const ScheduleRow entry = await(rig.schedules()->create(QDateTime::currentDateTime().addDays(1), "instagram", rig.reels[0], 15, "bring snacks"));
    QFuture<void> closed = showUploadKit(rig.page, rig.container, entry.id);
    auto* kit = openDialog<UploadKitDialog>("uploadKitDialog");
    QVERIFY(kit);
    QVERIFY(kit->noteLabel());
    QCOMPARE(kit->noteLabel()->text(), QStringLiteral("Note: bring snacks"));
    // Known text goes onto the clipboard first. Had the empty caption been copied after all, this
    // text would be gone.
    QGuiApplication::clipboard()->setText(QStringLiteral("what was there"));
    // The caption is empty: its placeholder shows, and copying it does nothing at all.
    QCOMPARE(kit->copyRowText(UploadKitDialog::CopyRow::caption)->text(), QStringLiteral("(no caption yet)"));
    QVERIFY(!kit->copyButton(UploadKitDialog::CopyRow::caption)->isEnabled());
    // Called directly, because the disabled button would swallow a click and the check inside
    // copy() would never be reached.
    kit->copy(UploadKitDialog::CopyRow::caption);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("what was there"));
    QVERIFY(noticeIn(kit).isEmpty());
    QVERIFY(rig.hostNotice().isEmpty());
    // The title and the hashtags copy what they show.
    kit->copyButton(UploadKitDialog::CopyRow::title)->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Cats at dawn"));
    QCOMPARE(noticeIn(kit), QStringLiteral("Title copied"));
    kit->copyButton(UploadKitDialog::CopyRow::hashtags)->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("#cats #fyp"));
    // The later notice has taken the place of "Title copied", so each copy reports its own row.
    QCOMPARE(noticeIn(kit), QStringLiteral("Hashtags copied"));
    kit->reject();
    QVERIFY(waitForFuture(closed));
}

void TestScheduleDialogs::kitUploadPage_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("page");  // empty: no button
    QTest::newRow("tiktok") << "tiktok" << "https://www.tiktok.com/upload";
    QTest::newRow("instagram") << "instagram" << "https://www.instagram.com/";
    QTest::newRow("youtube") << "youtube" << "https://studio.youtube.com/";
    QTest::newRow("other") << "other" << "";
    QTest::newRow("unknown name is other") << "myspace" << "";
}

// Swaps in the recording launcher before the kit opens, then checks that the button exists exactly
// when the data row names a page and that a click asks for that address.
void TestScheduleDialogs::kitUploadPage() {
    QFETCH(QString, platform);
    QFETCH(QString, page);
    Rig rig;
    RecordingLauncher launcher;
    PluginRegistry registry;
    registry.registerPlugin(QString::fromLatin1(plugin::urlLauncher), static_cast<UrlLauncherPlugin*>(&launcher));
    setPlatformPlugins(&registry);
    const ScheduleRow entry = await(rig.schedules()->create(QDateTime::currentDateTime().addDays(1), platform, rig.reels[0]));
    QFuture<void> closed = showUploadKit(rig.page, rig.container, entry.id);
    auto* kit = openDialog<UploadKitDialog>("uploadKitDialog");
    QVERIFY(kit);
    QCOMPARE(kit->uploadPageButton() != nullptr, !page.isEmpty());
    // The button is null for "other" and for unknown names, so the click is made only where one
    // exists.
    if (kit->uploadPageButton()) {
        QCOMPARE(kit->uploadPageButton()->text(),
                 QStringLiteral("Open the %1 upload page").arg(schedulePlatformLabel(parseSchedulePlatform(platform))));
        kit->uploadPageButton()->click();
        // The whole list is compared, so a second launch from the same click would fail as well.
        QTRY_COMPARE(launcher.launched, QList<QUrl>{QUrl(page)});
        QVERIFY(kit->isVisible());  // opening the page finishes nothing
    }
    kit->reject();
    QVERIFY(waitForFuture(closed));
    // The registry and the launcher are locals of this test, so they are taken out of use before
    // they go out of scope.
    setPlatformPlugins(nullptr);
}

void TestScheduleDialogs::kitActions_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("status");  // empty: row deleted
    QTest::newRow("done") << "done" << "done";
    QTest::newRow("skip") << "skip" << "skipped";
    QTest::newRow("delete") << "delete" << "";
}

// Each button writes its change and then closes the kit by itself, which finishes the future. The
// row is looked up by id afterwards: missing for delete, otherwise with the new status and no
// snooze.
void TestScheduleDialogs::kitActions() {
    QFETCH(QString, action);
    QFETCH(QString, status);
    Rig rig;
    // A snoozed "due" entry: finishing it clears the snooze.
    const ScheduleRow entry = await(rig.schedules()->create(QDateTime::currentDateTime().addSecs(-600), "tiktok", rig.reels[0]));
    // Planned ten minutes ago and snoozed until ten minutes from now, so there is a snooze for
    // "done" and "skip" to clear.
    await(rig.schedules()->setStatus(entry.id, "due", QDateTime::currentDateTime().addSecs(600)));
    QFuture<void> closed = showUploadKit(rig.page, rig.container, entry.id);
    auto* kit = openDialog<UploadKitDialog>("uploadKitDialog");
    QVERIFY(kit);
    QPushButton* button = action == "done" ? kit->doneButton() : action == "skip" ? kit->skipButton() : kit->deleteButton();
    button->click();
    QVERIFY(waitForFuture(closed));
    QVERIFY(noDialogOpen());
    const std::optional<ScheduleRow> after = rig.row(entry.id);
    if (status.isEmpty()) {
        QVERIFY(!after);
    } else {
        QVERIFY(after);
        QCOMPARE(after->status, status);
        QVERIFY(!after->snoozedUntil);
    }
}

// Snoozing a plan that is still ahead turns it from "scheduled" into "due" with a time to remind
// again, counted from the scheduler's clock and not from the planned time.
void TestScheduleDialogs::kitSnoozeOfAScheduledEntry() {
    Rig rig;
    // The scheduler's clock is set three days ahead of the real one. A snooze counted from the
    // real time would miss the expected value by days.
    rig.now = QDateTime(QDate::currentDate().addDays(3), QTime(10, 0), Qt::LocalTime);
    const ScheduleRow entry = await(rig.schedules()->create(rig.now.addDays(1), "youtube", rig.reels[0]));
    QFuture<void> closed = showUploadKit(rig.page, rig.container, entry.id);
    auto* kit = openDialog<UploadKitDialog>("uploadKitDialog");
    QVERIFY(kit);
    QCOMPARE(kit->snoozeButton()->text(), QStringLiteral("Snooze ▾"));
    QCOMPARE(kit->snoozeButton()->toolTip(), QStringLiteral("Snooze"));
    QStringList choices;
    for (QAction* a : kit->snoozeMenu()->actions()) choices << a->text();
    QCOMPARE(choices, (QStringList{"15 minutes", "1 hour", "1 day"}));
    // Entry 1 is "1 hour", as the list compared above shows. Triggering the action directly spares
    // the test from opening the menu.
    kit->snoozeMenu()->actions()[1]->trigger();
    QVERIFY(waitForFuture(closed));
    QVERIFY(noDialogOpen());
    const std::optional<ScheduleRow> after = rig.row(entry.id);
    QVERIFY(after);
    QCOMPARE(after->status, QStringLiteral("due"));
    QVERIFY(after->snoozedUntil);
    // Compared in whole seconds. From 10:00 on the rig's clock, 3600 seconds lead to 11:00 the
    // same day, although the plan itself is for the next day.
    QCOMPARE(after->snoozedUntil->toSecsSinceEpoch(), rig.now.addSecs(3600).toSecsSinceEpoch());
}

// Tries the three buttons one after another against a table that refuses changes, then a snooze.
// After each failure the kit must still be open, say why, and be usable again, or the next round
// could not click.
void TestScheduleDialogs::kitFailedWriteKeepsItOpen() {
    Rig rig;
    // The entry is created before the triggers are installed. They refuse updates and deletes, not
    // inserts, and so cover both the status changes and the delete button.
    const ScheduleRow entry = await(rig.schedules()->create(QDateTime::currentDateTime().addDays(1), "tiktok", rig.reels[0]));
    rig.sql("CREATE TRIGGER refuse_update BEFORE UPDATE ON schedules BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
    rig.sql("CREATE TRIGGER refuse_delete BEFORE DELETE ON schedules BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
    QFuture<void> closed = showUploadKit(rig.page, rig.container, entry.id);
    auto* kit = openDialog<UploadKitDialog>("uploadKitDialog");
    QVERIFY(kit);
    for (QPushButton* button : {kit->doneButton(), kit->skipButton(), kit->deleteButton()}) {
        // The database is kept busy for a moment, so the write is surely still running below.
        rig.container.read(databaseProvider)->run([](Connection&) { QThread::msleep(300); });
        // The write started by this click waits behind the sleeping job, so isWriting() is still
        // true on the next check and Escape is pressed in the middle of a write.
        button->click();
        // Escape waits while the write runs: its outcome is told in the kit.
        QVERIFY(kit->isWriting());
        QTest::keyClick(kit, Qt::Key_Escape);
        QVERIFY(kit->isVisible());
        QTRY_VERIFY(!kit->isWriting());
        QVERIFY(kit->isVisible());
        QVERIFY2(noticeIn(kit).contains("disk I/O error"), qPrintable(noticeIn(kit)));
        QVERIFY(kit->doneButton()->isEnabled() && kit->snoozeButton()->isEnabled());
    }
    // The snooze length is in milliseconds: 15 * 60 * 1000 is 900000, or 15 minutes. A failed
    // write gives false and not an exception, and the kit stays open.
    QCOMPARE(await(kit->snoozeFor(15 * 60 * 1000)), false);
    QVERIFY(kit->isVisible());
    QVERIFY(!closed.isFinished());
    // The whole row is compared with the one returned by create(), so a partial change to any
    // compared field would show up.
    QCOMPARE(rig.rows(), QList<ScheduleRow>{entry});
    // With no write running any more, the kit closes as usual.
    kit->reject();
    QVERIFY(waitForFuture(closed));
}

// Three ways for a kit to have nothing to show or nowhere to show it: an unknown id, a page
// deleted during loading, and an entry that went with its reel. In each the future must still
// finish, or a caller waiting on it would hang.
void TestScheduleDialogs::kitOfAGoneEntryOrClosedPageOpensNothing() {
    Rig rig;
    QFuture<void> none = showUploadKit(rig.page, rig.container, QStringLiteral("no-such-entry"));
    QVERIFY(waitForFuture(none));
    QCOMPARE(futureError(none), nullptr);
    QVERIFY(noDialogOpen());
    // The page goes away while the kit is being read.
    const ScheduleRow entry = await(rig.schedules()->create(QDateTime::currentDateTime().addDays(1), "tiktok", rig.reels[0]));
    // A page of its own, so that it can be deleted while rig.page stays for the last case.
    auto* page = new QWidget(&rig.host.root);
    QFuture<void> gone = showUploadKit(page, rig.container, entry.id);
    // Deleted right after the call returns, before this test lets the event loop run again, so
    // loading has to cope with a page that has vanished.
    delete page;
    QVERIFY(waitForFuture(gone));
    // That something does not appear cannot be polled for, so the event loop gets a short while in
    // which a late dialog could still open.
    QTest::qWait(50);
    QVERIFY(noDialogOpen());
    // A deleted reel takes its schedules along: nothing to show.
    await(rig.container.read(reelRepositoryProvider)->deleteReel(rig.reels[0]));
    // Uses the same entry id as before; its row existed until the reel was deleted.
    QFuture<void> deleted = showUploadKit(rig.page, rig.container, entry.id);
    QVERIFY(waitForFuture(deleted));
    QVERIFY(noDialogOpen());
}

// Goes from the reel's card to a stored plan: the menu entry opens the dialog for that card's
// reel, and confirming without a change stores the defaults, tomorrow at 19:00.
void TestScheduleDialogs::reelMenuOpensTheScheduleDialog() {
    Rig rig;
    const Project project{.id = "p1", .name = "P", .rootPath = "/tmp/p", .storageTarget = "local"};
    ReelSummary summary;
    summary.id = rig.reels[2];
    summary.title = QStringLiteral("Reel C");
    // The page is the card's parent and deletes it, so the test does not.
    auto* card = new ReelCard(project, summary, false, rig.page);
    QVERIFY(card->menuAction("schedule")->isEnabled());
    // The handler is called with the entry's name in place of a click in an open menu. The check
    // above covers that the entry itself can be chosen.
    QFuture<void> done = handleReelCardMenu(card, rig.page, rig.container, QStringLiteral("schedule"));
    auto* dialog = openDialog<ScheduleDialog>("scheduleDialog");
    QVERIFY(dialog);
    QCOMPARE(dialog->reel().id, rig.reels[2]);
    QCOMPARE(dialog->date(), QDate::currentDate().addDays(1));
    dialog->confirmButton()->click();
    QVERIFY(waitForFuture(done));
    const QList<ScheduleRow> rows = rig.rows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].reelId, rig.reels[2]);
    QCOMPARE(rows[0].scheduledAt, QDateTime(QDate::currentDate().addDays(1), QTime(19, 0), Qt::LocalTime));
}

void TestScheduleDialogs::looksRight_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("en") << "en";
    QTest::newRow("ar") << "ar";
}

// Each dialog as the user sees it: nothing cut or squeezed, Tab in reading order, the page's reading
// direction (mirrored in Arabic); pictures under CUTLOOM_SCREENSHOT_DIR.
void TestScheduleDialogs::looksRight() {
    // The three dialogs are opened one after another on the same page, each closed and its future
    // awaited before the next, so a picture or a lookup by name never meets a leftover dialog.
    QFETCH(QString, locale);
    Rig rig(locale);
    const bool rtl = locale == QLatin1String("ar");

    QFuture<void> scheduled = showScheduleDialog(rig.page, rig.container, rig.reel(0), QDate::currentDate().addDays(3));
    auto* dialog = openDialog<ScheduleDialog>("scheduleDialog");
    QVERIFY(dialog);
    QCOMPARE(dialog->isRightToLeft(), rtl);
    dialog->noteField()->setText(QStringLiteral("Post after the gym"));
    // Compared with an empty list and not just tested for emptiness, so that a failure prints the
    // faults that were found.
    QCOMPARE(layoutFaults(dialog), QStringList());
    // An empty string means that the widgets come in the listed order in the Tab chain, starting
    // from the platform field.
    QCOMPARE(notInOrder(tabChain(dialog->platformField()),
                        {dialog->platformField(), dialog->dateButton(), dialog->timeButton(), dialog->reminderField(),
                         dialog->noteField(), dialog->cancelButton(), dialog->confirmButton()}),
             QString());
    saveScreenshot(dialog, "schedule_dialog", locale);
    dialog->dateButton()->click();
    auto* datePicker = openDialog<ScheduleDatePicker>("scheduleDatePicker");
    QVERIFY(datePicker);
    QCOMPARE(datePicker->isRightToLeft(), rtl);
    QCOMPARE(layoutFaults(datePicker), QStringList());
    saveScreenshot(datePicker, "schedule_date_picker", locale);
    // Escape in the calendar must close the picker alone; the schedule dialog behind it is used
    // again on the next line.
    QTest::keyClick(datePicker->calendar(), Qt::Key_Escape);
    QTRY_VERIFY(!datePicker->isVisible());
    dialog->timeButton()->click();
    auto* timePicker = openDialog<ScheduleTimePicker>("scheduleTimePicker");
    QVERIFY(timePicker);
    QCOMPARE(layoutFaults(timePicker), QStringList());
    saveScreenshot(timePicker, "schedule_time_picker", locale);
    timePicker->reject();
    QTRY_VERIFY(!timePicker->isVisible());
    dialog->reject();
    QVERIFY(waitForFuture(scheduled));

    QList<ReelRow> reels{rig.reel(0), rig.reel(1), rig.reel(2), rig.reel(3)};
    QFuture<void> daily = scheduleSelectedDaily(rig.page, rig.container, reels);
    auto* dailyDialog = openDialog<DailyScheduleDialog>("dailyScheduleDialog");
    QVERIFY(dailyDialog);
    QCOMPARE(dailyDialog->isRightToLeft(), rtl);
    // Two ticks enable the confirm button, which is the last stop in the Tab order checked below
    // and would be disabled otherwise.
    dailyDialog->reelChecks()[0]->click();
    dailyDialog->reelChecks()[2]->click();
    QCOMPARE(layoutFaults(dailyDialog), QStringList());
    // Of the reel boxes, only the first and the last are named. That is enough to show that the
    // list comes before the platform field.
    QCOMPARE(notInOrder(tabChain(dailyDialog->reelChecks()[0]),
                        {dailyDialog->reelChecks()[0], dailyDialog->reelChecks()[3], dailyDialog->platformField(),
                         dailyDialog->startButton(), dailyDialog->timeButton(), dailyDialog->cancelButton(),
                         dailyDialog->confirmButton()}),
             QString());
    saveScreenshot(dailyDialog, "daily_schedule_dialog", locale);
    dailyDialog->reject();
    QVERIFY(waitForFuture(daily));

    // From here the kit's entry gets everything that adds a row or a button: a file on disk for
    // the reveal button, a Drive link, a title, a long caption, hashtags and a note. With less,
    // some widgets in the Tab order below would be null.
    rig.dir.writeFile("renders/Reel A.mp4", "video");
    await(rig.container.read(reelRepositoryProvider)->markRendered(rig.reels[0], rig.dir.filePath("renders/Reel A.mp4")));
    await(rig.container.read(reelRepositoryProvider)
              ->savePostMetadata(rig.reels[0],
                                 QStringLiteral("Sunrise over the harbour, then the market opens. A long caption that "
                                                "runs over several lines so that the kit has to cut it after the "
                                                "fourth line with an ellipsis, as the sheet keeps its size. More text "
                                                "follows here, and more, and more, and more still."),
                                 QStringLiteral("#travel #sunrise #fyp"), QStringLiteral("Harbour at dawn")));
    auto exports = rig.container.read(exportsRepositoryProvider);
    const ExportRow exported = await(exports->insertRendered(rig.dir.filePath("renders/Reel A.mp4"), "TikTok", rig.reels[0]));
    ExportsRepository::Update link;
    link.driveLink = QStringLiteral("https://drive.example/file/1");
    await(exports->updateExport(exported.id, link));
    const ScheduleRow entry = await(rig.schedules()->create(QDateTime::currentDateTime().addDays(1), "tiktok",
                                                            rig.reels[0], 15, QStringLiteral("Pin the first comment")));
    QFuture<void> closed = showUploadKit(rig.page, rig.container, entry.id);
    auto* kit = openDialog<UploadKitDialog>("uploadKitDialog");
    QVERIFY(kit);
    QCOMPARE(kit->isRightToLeft(), rtl);
    // Copying the title puts up a notice, so the layout is checked with the kit at its fullest.
    kit->copy(UploadKitDialog::CopyRow::title);
    QCOMPARE(layoutFaults(kit), QStringList());
    // Reading order runs from the file row through the copy buttons and the upload page to the
    // actions, with delete first and done last.
    QCOMPARE(notInOrder(tabChain(kit->revealButton()),
                        {kit->revealButton(), kit->driveButton(), kit->copyButton(UploadKitDialog::CopyRow::title),
                         kit->copyButton(UploadKitDialog::CopyRow::caption),
                         kit->copyButton(UploadKitDialog::CopyRow::hashtags), kit->uploadPageButton(),
                         kit->deleteButton(), kit->skipButton(), kit->snoozeButton(), kit->doneButton()}),
             QString());
    saveScreenshot(kit, "upload_kit", locale);
    QTest::keyClick(kit, Qt::Key_Escape);
    QVERIFY(waitForFuture(closed));
}

// The test class is declared in a .cpp file, so the code that moc generates for its Q_OBJECT has
// to be included here, after the class.
CUTLOOM_TEST_MAIN(TestScheduleDialogs)
#include "tst_schedule_dialogs.moc"
