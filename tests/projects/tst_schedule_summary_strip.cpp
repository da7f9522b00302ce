// The upload calendar's summary on the projects home: its counts at a fixed now as one table
// (today's list, this week, done, overdue at the 30-minute edge, the day's and the week's ends,
// skipped entries nowhere), and, over a real database, the card on the home page: none without
// schedules, there as soon as one is planned, the first four of six today, a row that opens the
// Upload Kit, the link to the schedule screen, overdue in amber from 1, and gone again with the
// last schedule.

#include "app/data/reel_repository.h"
#include "app/projects/schedule_summary_strip.h"
#include "app/publish/schedule_times.h"
#include "app/publish/schedules_repository.h"
#include "app/publish/upload_kit.h"
#include "app/ui/async_content.h"
#include "tests/projects/home_fixture.h"
#include "tests/support/test_environment.h"

#include <QImage>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Wednesday 6 May 2026, 12:00 local time (Jakarta).
const QDateTime kNow(QDate(2026, 5, 6), QTime(12, 0), Qt::LocalTime);

ScheduleWithReel entry(const QString& id, const QDateTime& at, const QString& status) {
    ScheduleWithReel e;
    e.reel = ReelRow{.id = "r-" + id, .projectId = "p1", .title = "Reel " + id};
    e.schedule = ScheduleRow{.id = id, .reelId = "r-" + id, .platform = "tiktok", .scheduledAt = at, .status = status};
    return e;
}

// Pixels of the figure's text close to `colour`.
int pixelsNear(QWidget* widget, const QColor& colour) {
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) < 24 && qAbs(c.green() - colour.green()) < 24 &&
                qAbs(c.blue() - colour.blue()) < 24) {
                ++count;
            }
        }
    }
    return count;
}

}  // namespace

class TestScheduleSummaryStrip : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void counts_data();
    void counts();
    void homeShowsTheCardWhileSchedulesExist();
    void init() { rig_ = HomeRig(); }
    void cleanup() { rig_.tearDown(); }

private:
    HomeRig rig_;
};

void TestScheduleSummaryStrip::counts_data() {
    QTest::addColumn<QStringList>("entries");  // "minutes from now|status" or "yyyy-MM-dd HH:mm|status"
    QTest::addColumn<QStringList>("today");    // ids (the entry's index) in list order
    QTest::addColumn<int>("week");
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("overdue");
    QTest::newRow("nothing") << QStringList{} << QStringList{} << 0 << 0 << 0;
    QTest::newRow("yesterday, scheduled") << QStringList{"-1440|scheduled"} << QStringList{"0"} << 1 << 0 << 1;
    QTest::newRow("exactly 30 minutes ago is not yet overdue") << QStringList{"-30|scheduled"} << QStringList{"0"} << 1 << 0 << 0;
    QTest::newRow("31 minutes ago, reminded") << QStringList{"-31|reminded"} << QStringList{"0"} << 1 << 0 << 1;
    QTest::newRow("due counts as overdue at once") << QStringList{"30|due"} << QStringList{"0"} << 1 << 0 << 1;
    QTest::newRow("done counts only under done") << QStringList{"-1440|done", "60|done"} << QStringList{} << 0 << 2 << 0;
    QTest::newRow("skipped counts nowhere") << QStringList{"-1440|skipped", "60|skipped"} << QStringList{} << 0 << 0 << 0;
    QTest::newRow("end of today") << QStringList{"2026-05-06 23:59|scheduled", "2026-05-07 00:00|scheduled"}
                                  << QStringList{"0"} << 2 << 0 << 0;
    QTest::newRow("end of the week") << QStringList{"2026-05-12 23:59|scheduled", "2026-05-13 00:00|scheduled"}
                                     << QStringList{} << 1 << 0 << 0;
    QTest::newRow("mixed, in list order")
        << QStringList{"-600|due", "-45|scheduled", "-10|scheduled", "120|reminded", "2026-05-08 10:00|scheduled",
                       "-200|done", "300|skipped"}
        << QStringList{"0", "1", "2", "3"} << 5 << 1 << 2;
}

void TestScheduleSummaryStrip::counts() {
    QFETCH(QStringList, entries);
    QFETCH(QStringList, today);
    QFETCH(int, week);
    QFETCH(int, done);
    QFETCH(int, overdue);
    QList<ScheduleWithReel> list;
    for (int i = 0; i < entries.size(); ++i) {
        const QStringList parts = entries[i].split('|');
        bool minutes = false;
        const int offset = parts[0].toInt(&minutes);
        const QDateTime at = minutes ? kNow.addSecs(offset * 60LL)
                                     : QDateTime::fromString(parts[0], QStringLiteral("yyyy-MM-dd HH:mm"));
        QVERIFY(at.isValid());
        list.append(entry(QString::number(i), at, parts[1]));
    }
    const ScheduleSummary summary = summarizeSchedules(list, kNow);
    QStringList todayIds;
    for (const ScheduleWithReel& e : summary.today) todayIds << e.schedule.id;
    QCOMPARE(todayIds, today);
    QCOMPARE(summary.thisWeek, week);
    QCOMPARE(summary.done, done);
    QCOMPARE(summary.overdue, overdue);
}

void TestScheduleSummaryStrip::homeShowsTheCardWhileSchedulesExist() {
    rig_.makeContainer();
    const QDateTime t(QDate(2026, 4, 1), QTime(9, 0), Qt::LocalTime);
    const Project project = rig_.insert("p1", "Trip", rig_.dir->mkdir("trip"), t, t);
    Q_UNUSED(project);
    ReelRepository reels(rig_.database.get());
    QStringList reelIds;
    for (int i = 0; i < 6; ++i) reelIds << await(reels.createReel("p1", QStringLiteral("Clip %1").arg(i + 1))).id;
    ProjectsHomePage* page = rig_.show();
    QVERIFY(page);
    ScheduleSummaryStrip* strip = page->scheduleSummary();
    QVERIFY(strip);
    QTRY_VERIFY(page->body() == ProjectsHomePage::Body::grid);
    QTest::qWait(50);
    QVERIFY(!strip->isVisible());

    // One planned later today appears at once, above the grid.
    auto schedules = rig_.container->read(schedulesRepositoryProvider);
    const QDateTime now = QDateTime::currentDateTime();
    const QDate today = now.date();
    const auto todayAt = [&](int minutesAfterMidnight) {
        return localWallClockInstant(today, QTime(0, 0)).addSecs(minutesAfterMidnight * 60LL);
    };
    const ScheduleRow first = await(schedules->create(todayAt(1), "youtube", reelIds[0]));
    QTRY_VERIFY(strip->isVisible());
    QVERIFY(strip->geometry().bottom() <= page->content()->geometry().top());
    QCOMPARE(strip->titleLabel()->text(), QStringLiteral("Today's uploads"));
    QCOMPARE(strip->todayRows().size(), 1);
    QCOMPARE(strip->todayRows()[0]->text(), QStringLiteral("Clip 1"));
    QCOMPARE(strip->todayRows()[0]->timeText(), formatScheduleTimeOfDay(todayAt(1).time(), "en"));
    QVERIFY(!strip->nothingTodayLabel()->isVisible());
    // 00:01 today is more than 30 minutes ago (unless the test runs just after midnight).
    const bool missed = now > todayAt(31);
    QCOMPARE(strip->summary().overdue, missed ? 1 : 0);
    QCOMPARE(pixelsNear(strip->overdueFigure(), QColor(0xFF, 0x9F, 0x0A)) > 10, missed);

    // Six today: the first four are listed.
    for (int i = 1; i < 6; ++i) await(schedules->create(todayAt(2 + i), "tiktok", reelIds[i]));
    QTRY_COMPARE(strip->summary().today.size(), 6);
    QCOMPARE(strip->todayRows().size(), 4);
    QStringList titles;
    for (ScheduleSummaryRow* row : strip->todayRows()) titles << row->text();
    QCOMPARE(titles, (QStringList{"Clip 1", "Clip 2", "Clip 3", "Clip 4"}));
    QCOMPARE(strip->weekFigure()->text(), QStringLiteral("6"));

    // A row opens that entry's Upload Kit.
    strip->todayRows()[0]->setFocus();
    QTest::keyClick(strip->todayRows()[0], Qt::Key_Return);
    QDialog* kit = nullptr;
    QVERIFY(waitUntil([&] { return (kit = visibleDialog("uploadKitDialog")) != nullptr; }, 5000));
    QCOMPARE(static_cast<UploadKitDialog*>(kit)->content().entry.schedule.id, first.id);
    kit->reject();

    // The link goes to the schedule screen.
    strip->openButton()->click();
    QCOMPARE(rig_.navigator->locations.last(), QStringLiteral("/schedule"));

    // Done and skipped leave today's list; with no schedule left the card goes.
    await(schedules->setStatus(first.id, "done", std::nullopt, true));
    QTRY_COMPARE(strip->doneFigure()->text(), QStringLiteral("1"));
    QCOMPARE(strip->summary().today.size(), 5);
    AppDatabase* db = rig_.database.get();
    await(db->run([db](Connection& c) { c.remove(db->schedules, std::nullopt); }));
    QTRY_VERIFY(!strip->isVisible());
    QCOMPARE(strip->overdueFigure()->text(), QStringLiteral("0"));
    QCOMPARE(pixelsNear(strip->overdueFigure(), QColor(0xFF, 0x9F, 0x0A)), 0);
}

CUTLOOM_TEST_MAIN(TestScheduleSummaryStrip)
#include "tst_schedule_summary_strip.moc"
