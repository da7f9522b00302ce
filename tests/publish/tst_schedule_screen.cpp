// The upload calendar over a real temporary database: the month grid (first cell, six rows,
// dimmed days), the week title across a year, entries on their local date in several zones,
// moving an entry (a finished one comes back "scheduled" at its time of day, also across a
// daylight-saving change; a failed move leaves the row and shows a notice), a reel dropped on a
// past day, the filters in all three views, the schedule-open request, the missed-entries dialog
// once per visit, and the chips' look. The dialogs the screen opens are recorded.

#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/provider_container.h"
#include "app/data/app_database.h"
#include "app/data/data_providers.h"
#include "app/data/reel_repository.h"
#include "app/l10n/localizations.h"
#include "app/publish/navigation_request.h"
#include "app/publish/schedule_calendar_view.h"
#include "app/publish/schedule_dialog.h"
#include "app/publish/schedule_entry_chip.h"
#include "app/publish/schedule_list_view.h"
#include "app/publish/schedule_reel_list.h"
#include "app/publish/schedule_screen.h"
#include "app/publish/schedule_times.h"
#include "app/shell/app_shell.h"
#include "app/shell/providers.h"
#include "app/shell/root_app.h"
#include "app/shell/screens.h"
#include "app/ui/async_content.h"
#include "app/ui/dialogs.h"
#include "app/ui/segmented_choice.h"
#include "app/ui/shared_controls.h"
#include "tests/support/future_wait.h"
#include "tests/support/screen_checks.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QScopeGuard>
#include <QRegularExpression>
#include <QAbstractButton>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <ctime>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// The C library keeps the zone it read last, so tzset() is needed for the new TZ value to count.
// The setting holds for the whole process and outlives the test that made it, which is why init()
// sets it again.
void setZone(const QByteArray& zone) {
    qputenv("TZ", zone);
    tzset();
}

// Wall-clock time in the zone set at the moment of the call, so a test that changes the zone must
// do so before calling this.
QDateTime local(int y, int mo, int d, int h, int mi) { return localWallClockInstant(QDate(y, mo, d), QTime(h, mi)); }

// What the screen asked the dialogs to do.
struct DialogLog {
    QList<std::pair<QString, std::optional<QDate>>> scheduled;  // reel id, day
    QList<QList<QString>> daily;                                // reel ids
    QStringList kits;                                           // schedule ids
};

// A container over a real database with one project and three reels, a fixed clock, and the
// screen's dialogs recorded.
struct Rig {
    // Declared first and therefore destroyed last: the database file lies in this directory, and
    // members go in reverse order.
    TempDir dir;
    std::unique_ptr<ProviderContainer> container = std::make_unique<ProviderContainer>();
    std::shared_ptr<AppDatabase> database;
    // Shared with the recording callbacks, which hold their own reference and so stay valid
    // wherever the screen keeps them.
    std::shared_ptr<DialogLog> log = std::make_shared<DialogLog>();
    // The screen's clock reads this member on each call, through the reference that ScreenHost
    // captures.
    QDateTime now;
    // A snapshot from the constructor; reels that a test creates later are not in it.
    QList<ReelRow> reels;

    // The database override goes in before anything reads the provider, and the project before the
    // reels that name it. The count may be 0 to 3, since each reel takes its title from a list of
    // three.
    explicit Rig(const QDateTime& clock, int reelCount = 3) : now(clock) {
        database = std::make_shared<AppDatabase>(dir.filePath("cutloom.sqlite"));
        container->overrideWith(databaseProvider, database);
        AppDatabase* db = database.get();
        const QDateTime t = QDateTime::fromSecsSinceEpoch(1700000000);
        const QString root = dir.mkdir("projects/p");
        // await() returns once the work is done, so the reels below find their project already
        // stored.
        await(db->run([db, root, t](Connection& c) {
            c.insert(db->projects, Project{.id = "p", .name = "P", .rootPath = root, .storageTarget = "local",
                                          .createdAt = t, .updatedAt = t});
        }));
        ReelRepository repo(db);
        const QStringList titles{"Morning hook", "Second take", "Third reel"};
        for (int i = 0; i < reelCount; ++i) await(repo.createReel("p", titles[i]));
        // Tests index this list in creation order: entryOnItsLocalDate, for instance, expects
        // entry 0 to be "Morning hook", the first title.
        reels = await(db->run([db](Connection& c) { return c.selectRows(db->reels); }));
    }
    // The body runs before the members are destroyed, so the container is disposed and released
    // while the database and its directory still exist.
    ~Rig() {
        container->dispose();
        container.reset();
    }
    std::shared_ptr<SchedulesRepository> repository() { return container->read(schedulesRepositoryProvider); }
    // Stores an entry for the reel at the given index in `reels`. A status other than "scheduled"
    // needs a second write, and the returned row then has it filled in by hand instead of being
    // read again. Tests that compare this row as a whole with a stored one therefore rely on
    // setStatus() leaving the other fields alone.
    ScheduleRow add(const QDateTime& at, const QString& platform = "tiktok", int reel = 0,
                    const QString& status = "scheduled") {
        ScheduleRow row = await(repository()->create(at, platform, reels[reel].id));
        if (status != QLatin1String("scheduled")) {
            await(repository()->setStatus(row.id, status));
            row.status = status;
        }
        return row;
    }
    // Reads the stored entry afresh, so a test sees what was written and not what a widget holds.
    // The id must belong to a stored entry, because the result is dereferenced directly.
    ScheduleRow row(const QString& id) {
        return await(repository()->byIdWithReel(id))->schedule;
    }
    ScheduleScreenDialogs dialogs() {
        ScheduleScreenDialogs d;
        // A local copy of the shared pointer, so that the lambdas capture the log itself and not
        // `this`.
        auto log = this->log;
        d.scheduleReel = [log](QWidget*, ProviderContainer&, const ReelRow& reel, std::optional<QDate> day) {
            log->scheduled.append({reel.id, day});
            return QtFuture::makeReadyFuture();
        };
        d.scheduleDaily = [log](QWidget*, ProviderContainer&, const QList<ReelRow>& reels) {
            QList<QString> ids;
            for (const ReelRow& r : reels) ids << r.id;
            log->daily.append(ids);
            return QtFuture::makeReadyFuture();
        };
        d.uploadKit = [log](QWidget*, ProviderContainer&, const QString& id) {
            log->kits.append(id);
            return QtFuture::makeReadyFuture();
        };
        return d;
    }
};

// The screen in a page of its own, shown, with its live list read.
struct ScreenHost {
    // The host is declared before the screen and so is built first. The Rig must outlive this
    // object, as the screen uses its container and the clock refers to it; tests therefore declare
    // the Rig first.
    ViewHost host;
    ScheduleScreen* screen;
    ScreenHost(Rig& rig, const QString& locale = QStringLiteral("en"))
        : host(locale, 1280), screen(new ScheduleScreen(*rig.container, nullptr, rig.dialogs(), [&rig] { return rig.now; })) {
        host.root.resize(1280, 820);
        host.add(screen);
    }
    // Exposure of the window alone is not enough: the entries arrive from the database later, so
    // this also waits until the content area has left its other states and shows data.
    bool show() {
        host.root.show();
        if (!QTest::qWaitForWindowExposed(&host.root)) return false;
        return waitUntil([this] { return screen->content()->shown() == AsyncContent::Shown::data; }, 10000);
    }
    // Waits for the views to have been rebuilt after a write.
    bool settleAfter(int rebuildsBefore) {
        // The caller reads rebuilds() before it triggers the write. With a count of 2 taken
        // beforehand, a rebuild that has already made it 3 by the time of this call still counts,
        // so a quick update cannot be missed.
        return waitUntil([&] { return screen->rebuilds() > rebuildsBefore; }, 10000);
    }
    // The result is empty for a day without entries, for a day outside the shown span, and also
    // when there is no calendar (list mode or an error). A check for emptiness alone does not tell
    // these apart.
    QList<ScheduleEntryChip*> chipsOf(const QDate& day) const {
        CalendarDayCell* cell = screen->calendarView() ? screen->calendarView()->cellOf(day) : nullptr;
        return cell ? cell->chips() : QList<ScheduleEntryChip*>();
    }
    // Counts over all cells, so next to chipsOf() it shows that an entry appears on one day only.
    // It gives 0 in list mode, where no calendar exists.
    int chipCount() const {
        int n = 0;
        if (auto* view = screen->calendarView()) {
            for (CalendarDayCell* cell : view->cells()) n += int(cell->chips().size());
        }
        return n;
    }
    // Relies on the buttons standing in the order of the View values, since the mode's index picks
    // the button.
    void chooseMode(View mode) {
        QList<QAbstractButton*> buttons = screen->modeChoice()->buttons();
        buttons[enumIndex(mode)]->click();
    }
};

// Drops `data` on a cell as the window system would deliver it; the payload goes with the drop.
void dropOn(CalendarDayCell* cell, QMimeData* payload) {
    // Takes over the payload and frees it on return. sendEvent() delivers synchronously, so the
    // cell must take what it needs during the drop; a write that finishes later cannot go back to
    // the payload.
    const std::unique_ptr<QMimeData> owned(payload);
    QMimeData* data = owned.get();
    const QPointF at(cell->width() / 2.0, cell->height() / 2.0);
    // A drop is preceded by an enter event, and the cell has to accept it and show its hover
    // state. The tests expect this for plain text too: foreign data is ignored at the drop, not
    // refused at the enter.
    QDragEnterEvent enter(at.toPoint(), Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(cell, &enter);
    QVERIFY(enter.isAccepted());
    QVERIFY(cell->dragHovering());
    QDropEvent drop(at, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(cell, &drop);
    // The hover mark must go with the drop, as no leave event follows one.
    QVERIFY(!cell->dragHovering());
}

}  // namespace

// Most of the flow is shared: a test fixes the zone, builds a Rig with its own clock, writes
// entries through the repository, shows a ScreenHost on it, and then compares widgets with stored
// rows. Zone and default localizations are process-wide, so init() sets both again before each
// test and each data row. The live list updates asynchronously, hence the waits after writes.
class ScheduleScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        setZone("Asia/Jakarta");
        // The platform labels come from the catalogue outside the view tree, as the root view sets it.
        setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("en")));
    }
    void cleanupTestCase() { setZone("Asia/Jakarta"); }

    void monthGrid_data();
    void monthGrid();
    void weekTitleAcrossTheYear();
    void entryOnItsLocalDate_data();
    void entryOnItsLocalDate();
    void movedEntryKeepsItsTimeOfDay_data();
    void movedEntryKeepsItsTimeOfDay();
    void failedMoveKeepsTheRow();
    void reelDroppedOnPastDayOpensTheDialog();
    void reelDropOpensTheRealScheduleDialog();
    void filtersInEveryView();
    void dailyButtonFollowsTheReels();
    void liveListErrorKeepsToolbarAndReels();
    void openRequest();
    void reminderRequestThroughTheShell();
    void missedEntriesOfferedOnce();
    void missedAcknowledgementFailureKeepsRows();
    void chipLook_data();
    void chipLook();
    void scheduleRowPayload();
    void screenshots();
    void oneDigitSystemInArabic_data();
    void oneDigitSystemInArabic();
    void narrowWindowWrapsTheToolbar();
};

void ScheduleScreenTest::monthGrid_data() {
    QTest::addColumn<QDate>("focus");
    QTest::addColumn<QDate>("first");
    // The two dimmed counts and the month's days add up to the 42 cells: for February 2026 that is
    // 6 + 28 + 8, for June 2026 it is 0 + 30 + 12.
    QTest::addColumn<int>("leadingDimmed");
    QTest::addColumn<int>("trailingDimmed");
    // June 2026 starts on a Monday: its first day is the top-left cell, the last 12 cells are July.
    QTest::newRow("month starting on Monday") << QDate(2026, 6, 17) << QDate(2026, 6, 1) << 0 << 12;
    // February 2026 starts on a Sunday: six days of January before it.
    QTest::newRow("month starting on Sunday") << QDate(2026, 2, 1) << QDate(2026, 1, 26) << 6 << 8;
    // February 2027 starts on a Monday and has 28 days: still six rows, two of them March.
    QTest::newRow("28 days from a Monday") << QDate(2027, 2, 28) << QDate(2027, 2, 1) << 0 << 14;
}

void ScheduleScreenTest::monthGrid() {
    QFETCH(QDate, focus);
    QFETCH(QDate, first);
    QFETCH(int, leadingDimmed);
    QFETCH(int, trailingDimmed);
    // The clock stands on the focus day, which makes that day both today and the date the screen
    // opens on.
    Rig rig(QDateTime(focus, QTime(10, 0)));
    rig.add(local(focus.year(), focus.month(), 1, 9, 5));
    ScreenHost ui(rig);
    QVERIFY(ui.show());
    ScheduleCalendarView* view = ui.screen->calendarView();
    QVERIFY(view);
    QCOMPARE(view->span(), ScheduleCalendarView::Span::month);
    QCOMPARE(view->firstDay(), first);
    QCOMPARE(view->cells().size(), 42);
    QCOMPARE(view->rowCount(), 6);
    const QStringList weekdays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    for (int c = 0; c < 7; ++c) QCOMPARE(view->headers()[c]->text(), weekdays[c]);
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 7; ++c) {
            // Cells are stored row by row: row 1, column 2 is cell 9, nine days after the first.
            CalendarDayCell* cell = view->cells()[7 * r + c];
            QCOMPARE(cell->date(), first.addDays(7 * r + c));
            QCOMPARE(cell->dayLabel()->text(), QString::number(cell->date().day()));
            // With 6 leading and 8 trailing days, cells 0 to 5 and 34 to 41 are dimmed, and 6 to
            // 33 hold the 28 days of the month.
            const bool dimmed = 7 * r + c < leadingDimmed || 7 * r + c >= 42 - trailingDimmed;
            QCOMPARE(cell->dimmed(), dimmed);
            QCOMPARE(cell->isToday(), cell->date() == focus);
            // Laid out as a grid: columns left to right, rows top to bottom.
            if (c > 0) QVERIFY(cell->x() > view->cells()[7 * r + c - 1]->x());
            if (r > 0) QVERIFY(cell->y() > view->cells()[7 * (r - 1) + c]->y());
        }
    }
    QCOMPARE(ui.chipsOf(QDate(focus.year(), focus.month(), 1)).size(), 1);
    // The total shows that the entry is not repeated in some other cell.
    QCOMPARE(ui.chipCount(), 1);
    // Stepping goes to the first of the next month.
    ui.screen->nextButton()->click();
    QCOMPARE(ui.screen->state()->focusDate(), QDate(focus.year(), focus.month(), 1).addMonths(1));
    // The grid again opens on the Monday on or before the first: stepping on from June 2026 gives
    // 1 July, a Wednesday, so the first cell is 29 June.
    QCOMPARE(ui.screen->calendarView()->firstDay(), weekStartOf(QDate(focus.year(), focus.month(), 1).addMonths(1)));
    ui.screen->todayButton()->click();
    // Today goes back to the clock's own date, not to the first of its month.
    QCOMPARE(ui.screen->state()->focusDate(), focus);
}

void ScheduleScreenTest::weekTitleAcrossTheYear() {
    // 1 January 2026 is a Thursday, so its week runs from 29 December to 4 January. The entries
    // sit at the edges that matter: ten minutes before the new year, on the week's last day, and
    // on the Monday just after it.
    Rig rig(QDateTime(QDate(2026, 1, 1), QTime(10, 0)));
    rig.add(local(2025, 12, 31, 23, 50));
    rig.add(local(2026, 1, 4, 8, 0), "youtube");
    rig.add(local(2026, 1, 5, 8, 0));
    ScreenHost ui(rig);
    QVERIFY(ui.show());
    QCOMPARE(ui.screen->periodTitle()->text(), QStringLiteral("January 2026"));
    // Changing the mode keeps the focus date, so the week shown is the one that holds 1 January.
    ui.chooseMode(View::week);
    QCOMPARE(ui.screen->state()->viewMode(), View::week);
    QCOMPARE(ui.screen->periodTitle()->text(), QString::fromUtf8("Dec 29 \u2013 Jan 4, 2026"));
    ScheduleCalendarView* week = ui.screen->calendarView();
    QVERIFY(week && week->span() == ScheduleCalendarView::Span::week);
    QCOMPARE(week->cells().size(), 7);
    QCOMPARE(week->firstDay(), QDate(2025, 12, 29));
    QCOMPARE(week->headers()[0]->text(), QStringLiteral("Monday"));
    QCOMPARE(week->headers()[6]->text(), QStringLiteral("Sunday"));
    // Dimming marks days outside the month in the month grid; a week that spans two months dims
    // none.
    for (CalendarDayCell* cell : week->cells()) QVERIFY(!cell->dimmed());
    QCOMPARE(ui.chipsOf(QDate(2025, 12, 31)).size(), 1);
    QCOMPARE(ui.chipsOf(QDate(2026, 1, 4)).size(), 1);
    QCOMPARE(ui.chipCount(), 2);  // 5 January is next week
    // In week mode a step is seven days: the focus goes from 1 to 8 January, whose week starts on
    // Monday the 5th.
    ui.screen->nextButton()->click();
    QCOMPARE(ui.screen->periodTitle()->text(), QString::fromUtf8("Jan 5 \u2013 Jan 11, 2026"));
    QCOMPARE(ui.chipCount(), 1);
    // The list has no period: no navigation.
    ui.chooseMode(View::list);
    QVERIFY(!ui.screen->previousButton()->isVisible());
    QVERIFY(!ui.screen->periodTitle()->isVisible());
    QVERIFY(ui.screen->listView());
    // The list is not bound to a period, so the entries of both weeks are in it.
    QCOMPARE(ui.screen->listView()->cards().size(), 3);
    // Stepping in the list changes nothing (the week's step moved the focus to 8 January).
    ui.screen->state()->step(1);
    QCOMPARE(ui.screen->state()->focusDate(), QDate(2026, 1, 8));
}

// The times lie within half an hour of midnight, so a cell chosen by the UTC date would be a day
// off. In Jakarta 00:30 on the 15th is 17:30 UTC on the 14th; in New York 23:30 is 04:30 UTC on
// the 16th.
void ScheduleScreenTest::entryOnItsLocalDate_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("utcDay");  // the day of the month of the instant in UTC
    // 00:30 on 15 January: UTC is still on the 14th east of Greenwich.
    QTest::newRow("Jakarta 00:30") << QByteArray("Asia/Jakarta") << 0 << 30 << 14;
    QTest::newRow("Auckland 00:30 (UTC+13)") << QByteArray("Pacific/Auckland") << 0 << 30 << 14;
    QTest::newRow("Berlin 00:30") << QByteArray("Europe/Berlin") << 0 << 30 << 14;
    // 23:30 west of Greenwich: UTC is already on the 16th.
    QTest::newRow("New York 23:30") << QByteArray("America/New_York") << 23 << 30 << 16;
}

void ScheduleScreenTest::entryOnItsLocalDate() {
    QFETCH(QByteArray, zone);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, utcDay);
    // The zone must come first: both the Rig's clock and the entry's time below are wall-clock
    // values read in the current zone.
    setZone(zone);
    Rig rig(QDateTime(QDate(2026, 1, 10), QTime(12, 0)));
    const ScheduleRow row = rig.add(local(2026, 1, 15, hour, minute));
    // Checks the test data itself. If the UTC date were also the 15th, the rest would pass without
    // proving anything about local dates.
    QCOMPARE(row.scheduledAt.toUTC().date().day(), utcDay);
    ScreenHost ui(rig);
    QVERIFY(ui.show());
    QCOMPARE(ui.chipCount(), 1);
    const QList<ScheduleEntryChip*> chips = ui.chipsOf(QDate(2026, 1, 15));
    QCOMPARE(chips.size(), 1);
    // Hours and minutes are padded to two digits, so half past midnight reads "00:30" and not
    // "0:30".
    QCOMPARE(chips.first()->text(),
             QStringLiteral("%1:%2 Morning hook").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0')));
    // The same in the week view.
    ui.screen->state()->setFocusDate(QDate(2026, 1, 15));
    // The focus was moved first because the clock's day, the 10th, lies in the week of 5 to 11
    // January, which does not hold the 15th.
    ui.chooseMode(View::week);
    QCOMPARE(ui.chipsOf(QDate(2026, 1, 15)).size(), 1);
    QCOMPARE(ui.chipCount(), 1);
}

// Each status here is something other than "scheduled", so that the reset by the move can be seen.
// The two rows across a clock change tell a kept wall-clock time from an added number of 24-hour
// days: in Berlin, three times 24 hours after 19:45 on 27 March would be 20:45 on the 30th.
void ScheduleScreenTest::movedEntryKeepsItsTimeOfDay_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("status");
    QTest::newRow("done entry, Jakarta") << QByteArray("Asia/Jakarta") << QDate(2026, 3, 10) << QDate(2026, 3, 14) << "done";
    QTest::newRow("skipped entry, to an earlier day") << QByteArray("Asia/Jakarta") << QDate(2026, 3, 10)
                                                      << QDate(2026, 3, 2) << "skipped";
    // Across the spring change: 19:45 winter time to 19:45 summer time (one hour less in UTC).
    QTest::newRow("due entry across Berlin's spring change") << QByteArray("Europe/Berlin") << QDate(2026, 3, 27)
                                                             << QDate(2026, 3, 30) << "due";
    // The opposite change: summer time ends on 5 April, so 19:45 goes from 06:45 to 07:45 in UTC.
    // Adding five times 24 hours would land on 18:45.
    QTest::newRow("reminded entry, Auckland into autumn") << QByteArray("Pacific/Auckland") << QDate(2026, 4, 2)
                                                          << QDate(2026, 4, 7) << "reminded";
}

void ScheduleScreenTest::movedEntryKeepsItsTimeOfDay() {
    QFETCH(QByteArray, zone);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, status);
    setZone(zone);
    // With the clock on the first of the starting month, the month grid that opens holds both the
    // old and the new day, so the drop needs no navigation.
    Rig rig(QDateTime(QDate(from.year(), from.month(), 1), QTime(9, 0)));
    ScheduleRow row = rig.add(localWallClockInstant(from, QTime(19, 45)), "instagram", 1, status);
    // Writes the status once more, this time with a snooze until 20:00. Without it, the later
    // check that the move clears the snooze would have nothing to clear.
    await(rig.repository()->setStatus(row.id, status, QDateTime(from, QTime(20, 0))));
    ScreenHost ui(rig);
    QVERIFY(ui.show());
    QList<ScheduleEntryChip*> chips = ui.chipsOf(from);
    QCOMPARE(chips.size(), 1);
    // Taken before the drop, as the write and the rebuild may follow at any time after it.
    const int before = ui.screen->rebuilds();
    CalendarDayCell* target = ui.screen->calendarView()->cellOf(to);
    QVERIFY(target);
    dropOn(target, chips.first()->dragData());
    QVERIFY(ui.settleAfter(before));
    const ScheduleRow moved = rig.row(row.id);
    // The stored instant is compared with one built afresh from the new date and the old time of
    // day, so the zone's offset on the target day is the one that counts.
    QCOMPARE(moved.scheduledAt, localWallClockInstant(to, QTime(19, 45)));
    QCOMPARE(moved.scheduledAt.toLocalTime().time(), QTime(19, 45));
    QCOMPARE(moved.status, QStringLiteral("scheduled"));
    QVERIFY(!moved.snoozedUntil.has_value());
    // The entry also stores the zone's name, which has to match the zone in force at the move.
    QCOMPARE(moved.timeZone, QString::fromLatin1(zone));
    // The reminder's lead time belongs to the entry and must survive the move, unlike status and
    // snooze.
    QCOMPARE(moved.remindBeforeMinutes, row.remindBeforeMinutes);
    // The chip is in its new cell, no longer in the old one.
    QVERIFY(waitUntil([&] { return ui.chipsOf(to).size() == 1 && ui.chipsOf(from).isEmpty(); }, 5000));
    QCOMPARE(ui.chipsOf(to).first()->entry().schedule.status, QStringLiteral("scheduled"));
}

void ScheduleScreenTest::failedMoveKeepsTheRow() {
    Rig rig(QDateTime(QDate(2026, 5, 4), QTime(9, 0)));
    const ScheduleRow row = rig.add(local(2026, 5, 6, 18, 0), "tiktok", 0, "done");
    AppDatabase* db = rig.database.get();
    // The trigger refuses any update of the table and passes its own message on as the error. It
    // has to come after rig.add(), which itself updates the row to set "done".
    await(db->run([](Connection& c) {
        c.executeRaw(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON schedules "
                                    "BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
    }));
    ScreenHost ui(rig);
    QVERIFY(ui.show());
    dropOn(ui.screen->calendarView()->cellOf(QDate(2026, 5, 8)), ui.chipsOf(QDate(2026, 5, 6)).first()->dragData());
    SnackHost* snacks = SnackHost::find(ui.screen);
    QVERIFY(snacks);
    // The write fails asynchronously, so the notice is waited for; once it is there, the move is
    // over and the row can be examined.
    QVERIFY(waitUntil([&] { return snacks->current() != nullptr; }, 5000));
    QVERIFY2(snacks->current()->text().contains(QStringLiteral("disk is full")), qPrintable(snacks->current()->text()));
    const ScheduleRow after = rig.row(row.id);
    // Compares the whole row, so a move that changed only the status or only the time before
    // failing would be noticed. The entry must still be "done".
    QCOMPARE(after, row);
    QCOMPARE(ui.chipsOf(QDate(2026, 5, 6)).size(), 1);
    QVERIFY(ui.chipsOf(QDate(2026, 5, 8)).isEmpty());
}

void ScheduleScreenTest::reelDroppedOnPastDayOpensTheDialog() {
    Rig rig(QDateTime(QDate(2026, 5, 20), QTime(9, 0)));
    const ScheduleRow row = rig.add(local(2026, 5, 21, 18, 0));
    ScreenHost ui(rig);
    QVERIFY(ui.show());
    QCOMPARE(ui.screen->reelList()->rows().size(), 3);
    ScheduleReelTile* tile = ui.screen->reelList()->rows()[1];
    // The day is eight days before the clock's date. A past day is not refused for a reel: it goes
    // to the dialog, which gets the day as it is.
    dropOn(ui.screen->calendarView()->cellOf(QDate(2026, 5, 12)), tile->dragData());
    // Checked without waiting, because the dialog is called during the drop itself.
    QCOMPARE(rig.log->scheduled.size(), 1);
    // The second tile stands for the second reel: the list shows the reels in the same order as
    // the Rig read them.
    QCOMPARE(rig.log->scheduled.first().first, rig.reels[1].id);
    QCOMPARE(rig.log->scheduled.first().second, std::optional<QDate>(QDate(2026, 5, 12)));
    // Anything else dropped does nothing; an entry let go on its own day is no move.
    auto* text = new QMimeData;
    text->setText(QStringLiteral("hello"));
    dropOn(ui.screen->calendarView()->cellOf(QDate(2026, 5, 13)), text);
    dropOn(ui.screen->calendarView()->cellOf(QDate(2026, 5, 21)), ui.chipsOf(QDate(2026, 5, 21)).first()->dragData());
    // Gives an unwanted write or a late dialog time to happen; without the pause the two checks
    // below could pass too early.
    QTest::qWait(100);
    QCOMPARE(rig.log->scheduled.size(), 1);
    QCOMPARE(rig.row(row.id), row);
}

void ScheduleScreenTest::reelDropOpensTheRealScheduleDialog() {
    // The calendar's own dialog: a reel dropped on a day three days ago opens it on that day.
    const QDate past = QDate::currentDate().addDays(-3);
    // The real clock is used here because the screen below is built without one, and both must
    // agree on today.
    Rig rig(QDateTime::currentDateTime());
    ViewHost host(QStringLiteral("en"), 1280);
    host.root.resize(1280, 820);
    // Without the recording callbacks the screen uses its own dialogs, which is what this test is
    // after.
    auto* screen = host.add(new ScheduleScreen(*rig.container));
    host.root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.root));
    // The calendar and the reel list get their data separately, so both conditions are awaited
    // before dragging from one to the other.
    QVERIFY(waitUntil([&] { return screen->calendarView() && screen->reelList()->rows().size() == 3; }, 10000));
    // Three days ago can lie outside the current month's grid. On 1 June 2026, a Monday, the grid
    // starts that same day and has no cell for 29 May; moving the focus makes sure there is one.
    screen->state()->setFocusDate(past);
    dropOn(screen->calendarView()->cellOf(past), screen->reelList()->rows()[2]->dragData());
    ScheduleDialog* dialog = nullptr;
    // The drop returns while the dialog is open, so the test looks for it among the window's
    // children until it is visible.
    QVERIFY(waitUntil([&] { return (dialog = host.root.findChild<ScheduleDialog*>()) && dialog->isVisible(); }, 3000));
    QCOMPARE(dialog->date(), past);
    QCOMPARE(dialog->plannedAt().toLocalTime().date(), past);
    // The pointer turns null if the dialog is deleted on closing, so the wait below holds whether
    // closing deletes it or only hides it.
    QPointer<ScheduleDialog> open(dialog);
    dialog->reject();
    QVERIFY(waitUntil([&] { return !open || !open->isVisible(); }, 3000));
}

// One entry for each of the five statuses, all in the week from Monday 6 July, so that month, week
// and list must show the same counts at each step.
void ScheduleScreenTest::filtersInEveryView() {
    Rig rig(QDateTime(QDate(2026, 7, 6), QTime(9, 0)));
    rig.add(local(2026, 7, 7, 10, 0), "tiktok", 0, "scheduled");
    rig.add(local(2026, 7, 7, 11, 0), "youtube", 1, "done");
    rig.add(local(2026, 7, 8, 12, 0), "instagram", 2, "skipped");
    rig.add(local(2026, 7, 9, 13, 0), "somewhere", 0, "due");  // unknown platform: other
    rig.add(local(2026, 7, 10, 14, 0), "youtube", 1, "reminded");
    ScreenHost ui(rig);
    QVERIFY(ui.show());
    // Counts the shown entries in whichever view exists: cards in the list, chips in the calendar.
    const auto shown = [&]() -> int {
        if (ui.screen->listView()) return int(ui.screen->listView()->cards().size());
        return ui.chipCount();
    };
    for (View mode : {View::month, View::week, View::list}) {
        ui.chooseMode(mode);
        QCOMPARE(shown(), 5);
        // Switching the status filter off leaves the entries still pending: scheduled, due and
        // reminded stay, done and skipped go, so 5 become 3.
        ui.screen->statusChip()->click();
        QVERIFY(!ui.screen->state()->showAllStatuses());
        QVERIFY(!ui.screen->statusChip()->isChecked());
        QCOMPARE(shown(), 3);
        // YouTube off: its pending entry goes too.
        ui.screen->platformChips()[enumIndex(SchedulePlatform::youtube)]->click();
        QVERIFY(!ui.screen->platformChips()[enumIndex(SchedulePlatform::youtube)]->isChecked());
        // The TikTok entry and the one with the unknown platform are left.
        QCOMPARE(shown(), 2);
        // "other" off: the entry of the unknown platform goes.
        ui.screen->platformChips()[enumIndex(SchedulePlatform::other)]->click();
        QCOMPARE(shown(), 1);
        ui.screen->statusChip()->click();
        QCOMPARE(shown(), 2);  // the skipped Instagram entry is back, the TikTok one stays
        ui.screen->platformChips()[enumIndex(SchedulePlatform::youtube)]->click();
        ui.screen->platformChips()[enumIndex(SchedulePlatform::other)]->click();
        // Both platforms are back on, so the next mode starts from the full set again. The filters
        // live in the shared state and would otherwise carry over.
        QCOMPARE(shown(), 5);
    }
    // In the list, the tags and lines.
    const auto en = lookupAppLocalizations(QStringLiteral("en"));
    // The cards come in order of time, which here is also the order in which the entries were
    // added; the indices below depend on that.
    const QList<ScheduleListCard*> cards = ui.screen->listView()->cards();
    // The 15 minutes are what the entry was given on creation, as the test sets no reminder time.
    QCOMPARE(cards[0]->subtitleLabel()->text(), schedulePlatformLabel(SchedulePlatform::tiktok) +
                                                    QString::fromUtf8(" \u2022 7/7 10:00 \u2022 reminder 15 min before"));
    QCOMPARE(cards[1]->statusTag()->label(), en->uploadDoneStatus());
    QCOMPARE(cards[1]->statusTag()->colour(), QColor(0x34, 0xC7, 0x59));
    QCOMPARE(cards[3]->statusTag()->label(), en->dueStatus());
    QCOMPARE(cards[3]->statusTag()->colour(), QColor(0xFF, 0x9F, 0x0A));
    // Takes the part before the first bullet: the unknown platform is shown under the name of
    // "other", not under its stored text.
    QCOMPARE(cards[3]->subtitleLabel()->text().section(QString::fromUtf8(" \u2022 "), 0, 0),
             schedulePlatformLabel(SchedulePlatform::other));
    QCOMPARE(cards[4]->statusTag()->label(), en->reminded());
    // A click opens the entry's Upload Kit.
    QTest::mouseClick(cards[2], Qt::LeftButton);
    // The card clicked is the skipped entry, so a finished entry opens its kit as well.
    QCOMPARE(rig.log->kits, QStringList{cards[2]->entry().schedule.id});
}

void ScheduleScreenTest::dailyButtonFollowsTheReels() {
    // Starts with no reels at all, the one case in which the daily button has nothing to offer.
    Rig rig(QDateTime(QDate(2026, 7, 6), QTime(9, 0)), 0);
    ScreenHost ui(rig);
    QVERIFY(ui.show());
    QVERIFY(!ui.screen->dailyButton()->isEnabled());
    QVERIFY(ui.screen->reelList()->emptyState()->isVisible());
    // Written through a repository of the test's own on the same database, so the screen can learn
    // of the reels only through its live query.
    ReelRepository repo(rig.database.get());
    const QString a = await(repo.createReel("p", "First")).id;
    const QString b = await(repo.createReel("p", "Second")).id;
    QVERIFY(waitUntil([&] { return ui.screen->reelList()->rows().size() == 2; }, 5000));
    QVERIFY(ui.screen->dailyButton()->isEnabled());
    ui.screen->dailyButton()->click();
    QCOMPARE(rig.log->daily.size(), 1);
    // Compared as sets: which reels are handed over matters here, not their order.
    QCOMPARE(QSet<QString>(rig.log->daily.first().begin(), rig.log->daily.first().end()), (QSet<QString>{a, b}));
}

void ScheduleScreenTest::liveListErrorKeepsToolbarAndReels() {
    Rig rig(QDateTime(QDate(2026, 7, 6), QTime(9, 0)));
    rig.add(local(2026, 7, 7, 10, 0));
    ScreenHost ui(rig);
    QVERIFY(ui.show());
    QCOMPARE(ui.chipCount(), 1);
    // The schedules table goes; the next change of the reels makes the live list fail.
    AppDatabase* db = rig.database.get();
    // Dropping the table through raw SQL leaves the content as it was; the query has to run again
    // before the error shows.
    await(db->run([](Connection& c) { c.executeRaw(QStringLiteral("DROP TABLE schedules")); }));
    // This reel serves twice: it makes the live list query again, and it is the fourth row the
    // reel list must still show.
    await(ReelRepository(db).createReel("p", "Fourth"));
    QVERIFY(waitUntil([&] { return ui.screen->content()->shown() == AsyncContent::Shown::error; }, 5000));
    QVERIFY(ui.screen->content()->errorView()->message().contains(QStringLiteral("schedules")));
    // In the error state there is no calendar at all, so code that reaches for it has to allow for
    // null.
    QVERIFY(!ui.screen->calendarView());
    // The reel list follows the reels still, and the toolbar still works.
    QVERIFY(waitUntil([&] { return ui.screen->reelList()->rows().size() == 4; }, 5000));
    ui.screen->nextButton()->click();
    // Navigation works on the screen's state and not on the loaded entries, so it steps from 6
    // July to 1 August without any data.
    QCOMPARE(ui.screen->state()->focusDate(), QDate(2026, 8, 1));
    QCOMPARE(ui.screen->periodTitle()->text(), QStringLiteral("August 2026"));
    ui.chooseMode(View::list);
    // A change of mode must not cover the error with an empty list.
    QCOMPARE(ui.screen->content()->shown(), AsyncContent::Shown::error);
    QVERIFY(ui.screen->dailyButton()->isEnabled());
}

void ScheduleScreenTest::openRequest() {
    Rig rig(QDateTime(QDate(2026, 7, 6), QTime(9, 0)));
    const ScheduleRow row = rig.add(local(2026, 7, 6, 9, 15));
    auto request = rig.container->read(navigationRequestProvider);
    // A reminder's request made before the screen exists.
    request->setValue(row.id);
    // Only built, not yet shown: the checks that follow prove that building the screen neither
    // opens the dialog nor uses up the request.
    ScreenHost ui(rig);
    // Nothing is opened before the first frame.
    QVERIFY(rig.log->kits.isEmpty());
    QCOMPARE(request->value(), std::optional<QString>(row.id));
    QVERIFY(ui.show());
    QVERIFY(waitUntil([&] { return !rig.log->kits.isEmpty(); }, 3000));
    // A short pause before the exact comparison, so that a second opening of the same kit would be
    // caught.
    QTest::qWait(50);
    QCOMPARE(rig.log->kits, QStringList{row.id});
    // The request is cleared once it is handled; if it stayed, the next visit would open the same
    // kit again.
    QVERIFY(!request->value().has_value());
    // The tray's request while the screen is shown: cleared, no dialog.
    request->setValue(QString());
    // No wait here or below: a screen that is already shown handles the change inside setValue().
    QVERIFY(!request->value().has_value());
    QCOMPARE(rig.log->kits.size(), 1);
    // Another reminder while shown: at once.
    request->setValue(QStringLiteral("other-id"));
    // No entry with this id is stored. The screen hands the id on as it came and leaves looking it
    // up to the dialog.
    QCOMPARE(rig.log->kits, (QStringList{row.id, "other-id"}));
    QVERIFY(!request->value().has_value());
    // A chip's click opens its kit as well.
    QTest::mouseClick(ui.chipsOf(QDate(2026, 7, 6)).first(), Qt::LeftButton);
    QCOMPARE(rig.log->kits.last(), row.id);
    // Once the screen is gone nothing listens.
    delete ui.screen;
    request->setValue(QStringLiteral("late"));
    // The value stays because the deleted screen no longer clears it, and the change must not
    // reach the dead object.
    QCOMPARE(request->value(), std::optional<QString>("late"));
    // The three are the first request, "other-id" and the click on the chip.
    QCOMPARE(rig.log->kits.size(), 3);
}

void ScheduleScreenTest::reminderRequestThroughTheShell() {
    // The whole road: another route is shown, a reminder's open request arrives, the shell goes to
    // the calendar, and the calendar opens the entry's own Upload Kit once it has drawn itself.
    Rig rig(QDateTime::currentDateTime());
    // An hour ahead of the real time, so the entry cannot count as missed and bring up that dialog
    // as well.
    const ScheduleRow row = rig.add(QDateTime::currentDateTime().addSecs(3600), "youtube", 2);
    // The overrides are set before RootApp is built on the container, so that it starts with these
    // values.
    rig.container->overrideWith(appPathsProvider, std::make_shared<AppPaths>(AppPaths{rig.dir.path(), rig.dir.filePath("work")}));
    rig.container->overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>(SettingsMap{
        {"onboarding_done", "true"}, {"language_chosen", "true"}, {"setup_done", "true"}, {"locale", "en"}}));
    rig.container->overrideWith(restoredRouteProvider, std::make_shared<RestoredRoute>(std::nullopt));
    // Puts the real calendar behind its route before the shell is built. The registration is
    // process-wide and is taken back at the end of the test.
    registerScheduleScreen();
    auto root = std::make_unique<RootApp>(*rig.container);
    root->resize(1360, 860);
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    root->router()->go(QStringLiteral("/projects"));
    auto request = rig.container->read(navigationRequestProvider);
    // The tray's request: the calendar, no dialog.
    request->setValue(QString());
    // The route changes within setValue(); the request itself is cleared later, once the calendar
    // is there to take it, hence the wait on the next line.
    QCOMPARE(root->router()->location(), QStringLiteral("/schedule"));
    QVERIFY(waitUntil([&] { return !request->value().has_value(); }, 3000));
    // Leaves time for a dialog that should not come before its absence is checked.
    QTest::qWait(100);
    QVERIFY(!root->findChild<QDialog*>(QStringLiteral("uploadKitDialog")));
    // A reminder's request while another route is shown.
    root->router()->go(QStringLiteral("/projects"));
    request->setValue(row.id);
    QCOMPARE(root->router()->location(), QStringLiteral("/schedule"));
    QDialog* kit = nullptr;
    QVERIFY(waitUntil([&] { return (kit = root->findChild<QDialog*>(QStringLiteral("uploadKitDialog"))) && kit->isVisible(); }, 5000));
    // The title names the third reel, which proves that the kit belongs to the requested entry.
    QVERIFY(kit->windowTitle().contains(rig.reels[2].title));
    QVERIFY(!request->value().has_value());
    // One request must give one dialog, though both the shell and the calendar react to it.
    QCOMPARE(root->findChildren<QDialog*>(QStringLiteral("uploadKitDialog")).size(), 1);
    QPointer<QDialog> open(kit);
    kit->reject();
    QVERIFY(waitUntil([&] { return !open || !open->isVisible(); }, 3000));
    // The window goes before its page registration is emptied and before the Rig's container,
    // which it uses, is disposed.
    root.reset();
    registerRoutePage(RoutePage::schedule, {});
    setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("en")));
}

// Missed means "scheduled" or "reminded" and more than 30 minutes past. Of the five entries two
// qualify: one 2 hours late and one 31 minutes late.
void ScheduleScreenTest::missedEntriesOfferedOnce() {
    const QDateTime now = local(2026, 7, 6, 12, 0);
    Rig rig(now);
    const ScheduleRow early = rig.add(now.addSecs(-2 * 3600), "tiktok", 0, "scheduled");
    const ScheduleRow reminded = rig.add(now.addSecs(-31 * 60), "youtube", 1, "reminded");
    rig.add(now.addSecs(-30 * 60), "tiktok", 2, "scheduled");  // exactly 30 minutes: not missed
    rig.add(now.addSecs(-3 * 3600), "tiktok", 2, "due");       // due: never missed
    rig.add(now.addSecs(-4 * 3600), "tiktok", 2, "done");
    const QDateTime snooze = now.addSecs(600);
    // A snooze that still runs for ten minutes does not keep the reminded entry out of the dialog;
    // its value is also needed for the check after marking.
    await(rig.repository()->setStatus(reminded.id, "reminded", snooze));
    ScreenHost ui(rig);
    QVERIFY(ui.show());
    MissedSchedulesDialog* dialog = nullptr;
    QVERIFY(waitUntil([&] { return (dialog = ui.screen->state()->missedDialog()) && dialog->isVisible(); }, 3000));
    QVERIFY(ui.screen->state()->missedCheckDone());
    const auto en = lookupAppLocalizations(QStringLiteral("en"));
    QCOMPARE(dialog->windowTitle(), en->missedSchedules(2));
    QCOMPARE(dialog->rows().size(), 2);
    // The entries are listed from the earliest on: 10:00 before 11:29.
    QCOMPARE(dialog->entries()[0].schedule.id, early.id);
    QCOMPARE(dialog->entries()[1].schedule.id, reminded.id);
    QLabel* line = dialog->rows()[1]->findChild<QLabel*>(QStringLiteral("missedScheduleLine"));
    // 31 minutes before noon is 11:29, and the date is written day first, so 6/7 is 6 July.
    QCOMPARE(line->text(), schedulePlatformLabel(SchedulePlatform::youtube) + QString::fromUtf8(" \u2022 6/7 11:29"));
    saveScreenshot(&ui.host.root, QStringLiteral("schedule_missed"), QStringLiteral("en"));
    // The dialog is a window of its own and is saved separately, and only when a folder for
    // screenshots is set.
    if (!qEnvironmentVariable("CUTLOOM_SCREENSHOT_DIR").isEmpty()) {
        dialog->grab().save(qEnvironmentVariable("CUTLOOM_SCREENSHOT_DIR") + QStringLiteral("/schedule_missed_dialog_en.png"));
    }
    const int before = ui.screen->rebuilds();
    dialog->markDueButton()->click();
    // The state lets go of the dialog once the marking is done. The local pointer must not be used
    // after this until it is assigned again.
    QVERIFY(waitUntil([&] { return !ui.screen->state()->missedDialog(); }, 5000));
    QCOMPARE(rig.row(early.id).status, QStringLiteral("due"));
    QVERIFY(!rig.row(early.id).snoozedUntil.has_value());
    QCOMPARE(rig.row(reminded.id).status, QStringLiteral("due"));
    // Marking as due changes the status and leaves the snooze alone, whereas moving an entry
    // clears it.
    QCOMPARE(rig.row(reminded.id).snoozedUntil, std::optional<QDateTime>(snooze));
    // The list changed; the dialog is not offered again in this visit, even for a new miss.
    QVERIFY(ui.settleAfter(before));
    rig.add(now.addSecs(-5 * 3600), "tiktok", 0, "scheduled");
    // Gives the live list time to deliver the new entry, so the absence of the dialog is not
    // merely due to looking too early.
    QTest::qWait(200);
    QVERIFY(!ui.screen->state()->missedDialog());
    QVERIFY(rig.log->kits.isEmpty());

    // A new visit offers the new miss; choosing its row opens its Upload Kit and changes nothing.
    ScreenHost again(rig);
    QVERIFY(again.show());
    QVERIFY(waitUntil([&] { return (dialog = again.screen->state()->missedDialog()) && dialog->isVisible(); }, 3000));
    // The two entries from before are now "due" and no longer count; the entry at exactly 30
    // minutes still does not, as the clock stands still.
    QCOMPARE(dialog->rows().size(), 1);
    const QString id = dialog->entries()[0].schedule.id;
    QTest::mouseClick(dialog->rows()[0], Qt::LeftButton);
    QVERIFY(waitUntil([&] { return !again.screen->state()->missedDialog(); }, 3000));
    QCOMPARE(rig.log->kits, QStringList{id});
    // Opening the kit from the dialog is not an acknowledgement, so the entry may be offered again
    // on a later visit.
    QCOMPARE(rig.row(id).status, QStringLiteral("scheduled"));
}

void ScheduleScreenTest::missedAcknowledgementFailureKeepsRows() {
    const QDateTime now = local(2026, 7, 6, 12, 0);
    Rig rig(now);
    const ScheduleRow first = rig.add(now.addSecs(-2 * 3600));
    const ScheduleRow second = rig.add(now.addSecs(-3600), "instagram", 1);
    // The second write fails.
    AppDatabase* db = rig.database.get();
    const QString refused = second.id;
    // The condition on the id limits the refusal to the second entry, so the first one's update
    // goes through. As a trigger it stays in force for later tries too.
    await(db->run([refused](Connection& c) {
        c.executeRaw(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON schedules WHEN OLD.id = '%1' "
                                    "BEGIN SELECT RAISE(ABORT, 'database is locked'); END").arg(refused));
    }));
    ScreenHost ui(rig);
    QVERIFY(ui.show());
    MissedSchedulesDialog* dialog = nullptr;
    QVERIFY(waitUntil([&] { return (dialog = ui.screen->state()->missedDialog()) && dialog->isVisible(); }, 3000));
    dialog->markDueButton()->click();
    SnackHost* snacks = SnackHost::find(ui.screen);
    QVERIFY(waitUntil([&] { return snacks->current() != nullptr; }, 5000));
    QVERIFY(snacks->current()->text().contains(QStringLiteral("database is locked")));
    // Marked in order up to the failure; the failed one keeps its row; the dialog stays for another try.
    QCOMPARE(rig.row(first.id).status, QStringLiteral("due"));
    // The whole row is compared, so nothing of the refused update may have stuck.
    QCOMPARE(rig.row(second.id), second);
    QVERIFY(ui.screen->state()->missedDialog() && dialog->isVisible());
    // The button may come back a little after the notice, hence the wait; until it is enabled no
    // new try is possible.
    QVERIFY(waitUntil([&] { return dialog->markDueButton()->isEnabled(); }, 3000));
}

void ScheduleScreenTest::chipLook_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("platform");
    // Open statuses are tinted with 0.30 and finished ones with 0.12. The strike-through belongs
    // to "done" alone, which is how it differs from "skipped".
    QTest::addColumn<double>("alpha");
    QTest::addColumn<bool>("struck");
    QTest::newRow("scheduled") << "scheduled" << "tiktok" << 0.30 << false;
    QTest::newRow("reminded") << "reminded" << "instagram" << 0.30 << false;
    QTest::newRow("due: strongly tinted") << "due" << "youtube" << 0.30 << false;
    QTest::newRow("done: pale and struck through") << "done" << "tiktok" << 0.12 << true;
    QTest::newRow("skipped: pale") << "skipped" << "nowhere" << 0.12 << false;
}

void ScheduleScreenTest::chipLook() {
    QFETCH(QString, status);
    QFETCH(QString, platform);
    QFETCH(double, alpha);
    QFETCH(bool, struck);
    // Needs no database: the chip draws from the entry alone, so only the fields it shows are
    // filled in.
    ScheduleWithReel entry;
    entry.reel.title = QStringLiteral("A rather long reel title that will not fit in the chip");
    entry.schedule.id = QStringLiteral("s1");
    entry.schedule.platform = platform;
    entry.schedule.status = status;
    entry.schedule.scheduledAt = local(2026, 3, 5, 9, 7);
    ScheduleEntryChip chip(entry);
    // The expected colour comes from the platform table, through the same parsing of the stored
    // text, so "nowhere" is covered by whatever an unknown platform maps to.
    const QColor colour = QColor::fromRgb(info(parseSchedulePlatform(platform)).color);
    QCOMPARE(chip.barColour(), colour);
    // rgb() leaves the opacity out, so the hue is compared here and the opacity on the next line.
    QCOMPARE(chip.background().rgb(), colour.rgb());
    QVERIFY(qAbs(chip.background().alphaF() - alpha) < 0.01);
    QCOMPARE(chip.struckThrough(), struck);
    // text() keeps the full title even though it does not fit; the chip's fixed width must not
    // shorten the value itself.
    QCOMPARE(chip.text(), QStringLiteral("09:07 ") + entry.reel.title);
    QCOMPARE(chip.sizeHint().width(), ScheduleEntryChip::kWidth);
    QCOMPARE(chip.maximumWidth(), ScheduleEntryChip::kWidth);
    const QPixmap card = chip.dragCard();
    // A pixmap's width is in device pixels: at a ratio of 2 it is twice the chip's width, so it is
    // divided before comparing.
    QCOMPARE(qRound(card.width() / card.devicePixelRatio()), ScheduleEntryChip::kWidth);
    // The bar is drawn on the leading edge.
    chip.resize(ScheduleEntryChip::kWidth, ScheduleEntryChip::kHeight);
    const QImage face = chip.grab().toImage();
    // One pixel in from the left at half height lies inside the bar, where the colour must be
    // solid and not the pale tint of the background.
    QCOMPARE(face.pixelColor(1, ScheduleEntryChip::kHeight / 2).rgb(), colour.rgb());
}

// Fills the optional snooze and note as well, the note with an accent and quotes, so that the
// comparison below covers their way through the payload.
void ScheduleScreenTest::scheduleRowPayload() {
    ScheduleRow row{.id = "s1", .reelId = "r1", .platform = "youtube", .scheduledAt = local(2026, 3, 5, 9, 7),
                    .timeZone = "Asia/Jakarta", .remindBeforeMinutes = 30, .status = "done",
                    .snoozedUntil = local(2026, 3, 5, 9, 30), .note = QString::fromUtf8("caf\u00e9 \"1\""),
                    .createdAt = local(2026, 3, 1, 8, 0)};
    std::unique_ptr<QMimeData> data(scheduleRowMimeData(row));
    QVERIFY(data->hasFormat(QString::fromLatin1(kScheduleRowMimeType)));
    QCOMPARE(scheduleRowFromMimeData(data.get()), std::optional<ScheduleRow>(row));
    // A reel's payload is not a schedule row, nor the other way round; nor junk claiming the type.
    ReelRow reel{.id = "r1", .projectId = "p", .title = "T", .aspectRatio = "portrait9x16", .reframe = "center",
                 .createdAt = row.createdAt, .updatedAt = row.createdAt};
    std::unique_ptr<QMimeData> reelData(reelRowMimeData(reel));
    // Each kind of row travels under its own type, which is how a cell can tell a moved entry from
    // a new reel.
    QVERIFY(!scheduleRowFromMimeData(reelData.get()));
    QVERIFY(!reelRowFromMimeData(data.get()));
    QMimeData junk;
    // The right type and valid JSON, but the id is a number and the other fields are absent.
    junk.setData(QString::fromLatin1(kScheduleRowMimeType), "{\"id\": 3}");
    QVERIFY(!scheduleRowFromMimeData(&junk));
    QVERIFY(!scheduleRowFromMimeData(nullptr));
}

void ScheduleScreenTest::screenshots() {
    for (const QString& locale : {QStringLiteral("en"), QStringLiteral("ar")}) {
        // A new Rig for each language, so the log of opened kits starts empty and the exact
        // comparison at the end of the pass holds.
        Rig rig(local(2026, 7, 8, 9, 0));
        rig.add(local(2026, 7, 3, 19, 0), "tiktok", 0, "done");
        rig.add(local(2026, 7, 8, 10, 30), "instagram", 1, "due");
        rig.add(local(2026, 7, 8, 18, 0), "youtube", 2, "scheduled");
        rig.add(local(2026, 7, 14, 7, 45), "other", 0, "skipped");
        rig.add(local(2026, 7, 21, 21, 15), "tiktok", 1, "reminded");
        // 2 August still falls within July's six rows, which run from 29 June to 9 August, so the
        // picture has an entry on a dimmed day.
        rig.add(local(2026, 8, 2, 12, 0), "youtube", 2, "scheduled");
        // Set before the screen is built, because the platform labels take their language from
        // this default and not from the view.
        setDefaultLocalizations(lookupAppLocalizations(locale));
        ScreenHost ui(rig, locale);
        QVERIFY(ui.show());
        QVERIFY(layoutFaults(&ui.host.root).isEmpty());
        saveScreenshot(&ui.host.root, QStringLiteral("schedule_month"), locale);
        if (locale == QLatin1String("ar")) {
            // Mirrored: Monday's column on the right.
            ScheduleCalendarView* view = ui.screen->calendarView();
            // Cell 0 is still Monday in the mirrored layout; only its position changes, so code
            // that works by index needs no special case.
            QVERIFY(view->cells()[0]->x() > view->cells()[6]->x());
            QVERIFY(ui.screen->reelList()->x() > ui.screen->content()->x());
        }
        ui.chooseMode(View::week);
        QVERIFY(layoutFaults(&ui.host.root).isEmpty());
        saveScreenshot(&ui.host.root, QStringLiteral("schedule_week"), locale);
        ui.chooseMode(View::list);
        QVERIFY(layoutFaults(&ui.host.root).isEmpty());
        saveScreenshot(&ui.host.root, QStringLiteral("schedule_list"), locale);
        // The keyboard reaches the mode choice, the daily button, the navigation and the filters in
        // reading order.
        ui.chooseMode(View::month);
        QList<QWidget*> controls{ui.screen->dailyButton(), ui.screen->previousButton(), ui.screen->nextButton(),
                                 ui.screen->todayButton(), ui.screen->platformChips().first(), ui.screen->statusChip()};
        // Then the entries, day by day (the chips of one rebuild and of the next alike).
        ui.screen->statusChip()->click();
        // Off and on again leaves the filter as it was but rebuilds the chips twice. The chips are
        // collected only after that, so the tab order is checked on rebuilt ones.
        ui.screen->statusChip()->click();
        for (const QDate& day : {QDate(2026, 7, 3), QDate(2026, 7, 8), QDate(2026, 7, 14), QDate(2026, 7, 21)}) {
            for (ScheduleEntryChip* chip : ui.chipsOf(day)) controls << chip;
        }
        // Makes sure all five July chips were found (one, two, one and one on the four days); a
        // missing chip would otherwise just shorten the list and the order check would still pass.
        QCOMPARE(controls.size(), 6 + 5);
        // Follows the tab order from the first mode button for up to 200 stops. Other widgets may
        // stand between the listed controls; what counts is their order.
        const QList<QWidget*> chain = tabChain(ui.screen->modeChoice()->buttons().first(), 200);
        const QString order = notInOrder(chain, controls);
        QVERIFY2(order.isEmpty(), qPrintable(order));
        // The days' entry areas are no stops of their own.
        for (QWidget* w : chain) QVERIFY(w->objectName() != QLatin1String("calendarDayEntries"));
        // Enter on a focused chip opens its Upload Kit.
        ScheduleEntryChip* due = ui.chipsOf(QDate(2026, 7, 8)).first();
        due->setFocus(Qt::TabFocusReason);
        // 8 July has two entries, and the first of its chips is the one at 10:30.
        QTest::keyClick(due, Qt::Key_Return);
        QCOMPARE(rig.log->kits, QStringList{due->entry().schedule.id});
    }
}

void ScheduleScreenTest::oneDigitSystemInArabic_data() {
    QTest::addColumn<bool>("week");
    QTest::newRow("month") << false;
    QTest::newRow("week") << true;
}

void ScheduleScreenTest::oneDigitSystemInArabic() {
    QFETCH(bool, week);
    Rig rig(local(2026, 7, 8, 9, 0));
    rig.add(local(2026, 7, 8, 10, 30), "instagram", 1, "due");
    setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("ar")));
    // Runs on every way out, including the early return of a failed check, so that Arabic does not
    // stay the default of the process.
    const auto restore = qScopeGuard([] { setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("id"))); });
    ScreenHost ui(rig, QStringLiteral("ar"));
    QVERIFY(ui.show());
    if (week) ui.chooseMode(View::week);
    ScheduleCalendarView* view = ui.screen->calendarView();
    QVERIFY(view);
    // Everything the calendar writes, from the period's title to the days and the entries.
    QStringList shown{ui.screen->periodTitle()->text()};
    for (QLabel* header : view->headers()) shown << header->text();
    for (CalendarDayCell* cell : view->cells()) {
        shown << cell->dayLabel()->text();
        for (ScheduleEntryChip* chip : cell->chips()) shown << chip->text();
    }
    // Joined into one text so that a failure prints everything the calendar showed and the stray
    // digit can be found.
    const QString all = shown.join(QLatin1Char('|'));
    int ascii = 0;
    for (const QChar c : all) {
        // These two ranges are the Arabic-Indic digits and their extended forms, the ones an
        // Arabic locale could bring in through date formatting.
        QVERIFY2(!(c.unicode() >= 0x0660 && c.unicode() <= 0x0669) && !(c.unicode() >= 0x06F0 && c.unicode() <= 0x06F9),
                 qPrintable(all));
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ++ascii;
    }
    // Without at least one ordinary digit the loop above would also pass on empty labels.
    QVERIFY(ascii > 0);
    // The title still speaks Arabic, with the year in the digits of the days.
    QVERIFY2(ui.screen->periodTitle()->text().contains(QStringLiteral("2026")), qPrintable(ui.screen->periodTitle()->text()));
    QVERIFY(ui.screen->periodTitle()->text().contains(QStringLiteral("يوليو")));
    // Three digits mean the 12-hour form, 9:05; written as 21:05 the time would have four.
    QCOMPARE(formatScheduleTimeOfDay(QTime(21, 5), QStringLiteral("ar")).count(QRegularExpression(QStringLiteral("[0-9]"))), 3);
}

void ScheduleScreenTest::narrowWindowWrapsTheToolbar() {
    // The narrowest window (1100 wide, less the navigation rail): the filters go under the
    // navigation instead of squeezing the buttons; wide again, they share one line.
    for (const QString& locale : {QStringLiteral("en"), QStringLiteral("ar")}) {
        setDefaultLocalizations(lookupAppLocalizations(locale));
        // The week of 31 December runs into January, which gives the toolbar a long title with two
        // month names to fit in.
        Rig rig(local(2025, 12, 31, 9, 0));
        rig.add(local(2025, 12, 31, 10, 30), "instagram", 1, "due");
        ScreenHost ui(rig, locale);
        QVERIFY(ui.show());
        ui.host.root.resize(990, 700);
        settleLayouts();
        // A minimum size above 990 would keep the window wider, and the checks below would then
        // not test the narrow case.
        QCOMPARE(ui.host.root.width(), 990);
        for (View mode : {View::month, View::week, View::list}) {
            ui.chooseMode(mode);
            const QStringList faults = layoutFaults(&ui.host.root);
            // The message carries the mode and the measured widths, so a failure shows at once
            // whether the filters had room.
            QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("mode %1, toolbar %2, filters %3 at %4: ").arg(enumIndex(mode)).arg(ui.screen->toolbar()->width()).arg(ui.screen->filters()->sizeHint().width()).arg(ui.screen->filters()->y()) + faults.join(QLatin1Char('\n'))));
        }
        ui.chooseMode(View::week);
        settleLayouts();
        // The title's position is mapped into the toolbar because it may sit in a nested widget,
        // while the filters' y() is used directly. A larger y means that the filters are on the
        // lower line.
        QVERIFY(ui.screen->filters()->y() > ui.screen->periodTitle()->mapTo(ui.screen->toolbar(), QPoint(0, 0)).y());
        saveScreenshot(&ui.host.root, QStringLiteral("schedule_week_narrow"), locale);
        ui.host.root.resize(1400, 700);
        settleLayouts();
        // On a shared line the filters start above the title's lower edge. Comparing with the
        // upper edge would be too strict, as controls of different heights on one line need not
        // start at the same y.
        QVERIFY(waitUntil([&] { return ui.screen->filters()->y() < ui.screen->periodTitle()->mapTo(ui.screen->toolbar(), QPoint(0, ui.screen->periodTitle()->height())).y(); }, 2000));
        QVERIFY(layoutFaults(&ui.host.root).isEmpty());
    }
}

CUTLOOM_TEST_MAIN(ScheduleScreenTest)
#include "tst_schedule_screen.moc"
