// The calendar's times and dates in real time zones: a local wall-clock reading turned into one
// defined instant (ordinary, in a spring gap, in an autumn fold, a midnight that does not exist),
// consecutive days across a month end, week starts, the missed rule at its boundary, the short
// date-time text, dates in the languages' own patterns, statuses and platforms.

#include "app/l10n/localizations.h"
#include "app/publish/schedule_times.h"
#include "app/publish/schedules_repository.h"
#include "tests/support/scoped_time_zone.h"
#include "tests/support/test_environment.h"

#include <QtTest>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Each literal passed here ends in Z, so the result is a UTC instant whatever zone the process is
// in. Without the Z, Qt would read the text as local time and the expected values would move with
// the zone.
QDateTime utc(const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate); }

// Varies the fields the missed rule is tested on: id, status and planned time. The rest is fixed
// filler, with no snooze set and createdAt equal to the planned time.
ScheduleRow row(const QString& id, const QString& status, const QDateTime& at) {
    return ScheduleRow{.id = id, .reelId = "r", .platform = "tiktok", .scheduledAt = at, .timeZone = "",
                       .remindBeforeMinutes = 15, .status = status, .snoozedUntil = std::nullopt, .note = "",
                       .createdAt = at};
}

// Keeps the order of the rows, so comparing the result checks both which schedules were picked and
// how they are ordered.
QStringList ids(const QList<ScheduleRow>& rows) {
    QStringList out;
    for (const ScheduleRow& r : rows) out.append(r.id);
    return out;
}

}  // namespace

// QtTest runs the private slots in the order declared and calls a slot once per row of its _data
// namesake. A slot that depends on local time sets its own zone, so none relies on the machine's
// setting or on an earlier slot.
class TestScheduleTimes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wallClockInstant_data();
    void wallClockInstant();
    void consecutiveDaysRollOverTheMonth();
    void weekStartIsMonday_data();
    void weekStartIsMonday();
    void missedOnlyStrictlyAfterThirtyMinutes();
    void shortDateTimeIsLocal();
    void datesInTheLanguagesPatterns_data();
    void datesInTheLanguagesPatterns();
    void datesDoNotDependOnTheZone();
    void everyLanguageHasDateFormats();
    void statusLabelsAndPlatforms();
    void zoneNameFollowsTz();
};

// The expected instant is given in UTC so that it stays independent of the zone under test. The
// local reading has its own column because it differs from the requested time when that time falls
// in a gap.
void TestScheduleTimes::wallClockInstant_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QDateTime>("expected");
    QTest::addColumn<QTime>("shownAs");  // the local reading of the result
    // Seven hours ahead of UTC: 01:00 on 1 March is the last day of February in UTC.
    QTest::newRow("jakarta-1-march") << QByteArray("Asia/Jakarta") << QDate(2026, 3, 1) << QTime(1, 0)
                                     << utc("2026-02-28T18:00:00Z") << QTime(1, 0);
    // The ordinary case: summer time is UTC+2, so 19:00 becomes 17:00Z.
    QTest::newRow("berlin-summer") << QByteArray("Europe/Berlin") << QDate(2026, 7, 1) << QTime(19, 0)
                                   << utc("2026-07-01T17:00:00Z") << QTime(19, 0);
    // 02:00-03:00 does not exist on 29 March: forward by the gap.
    QTest::newRow("berlin-gap") << QByteArray("Europe/Berlin") << QDate(2026, 3, 29) << QTime(2, 30)
                                << utc("2026-03-29T01:30:00Z") << QTime(3, 30);
    // The last minute before the gap must stay put: still at UTC+1, 01:59 is 00:59Z. It guards
    // against shifting times that do exist.
    QTest::newRow("berlin-before-gap") << QByteArray("Europe/Berlin") << QDate(2026, 3, 29) << QTime(1, 59)
                                       << utc("2026-03-29T00:59:00Z") << QTime(1, 59);
    // 02:00-03:00 happens twice on 25 October: the first one.
    QTest::newRow("berlin-fold") << QByteArray("Europe/Berlin") << QDate(2026, 10, 25) << QTime(2, 30)
                                 << utc("2026-10-25T00:30:00Z") << QTime(2, 30);
    // The gap seen from the southern hemisphere, where clocks go forward in September. Read with
    // the earlier offset of UTC+12, 02:30 is 14:30Z the day before, and at the new UTC+13 that
    // shows as 03:30.
    QTest::newRow("auckland-gap") << QByteArray("Pacific/Auckland") << QDate(2026, 9, 27) << QTime(2, 30)
                                  << utc("2026-09-26T14:30:00Z") << QTime(3, 30);
    // The first 02:30 is still on summer time, UTC+13, which gives 13:30Z the day before. The
    // second pass, at UTC+12, would be 14:30Z.
    QTest::newRow("auckland-fold") << QByteArray("Pacific/Auckland") << QDate(2026, 4, 5) << QTime(2, 30)
                                   << utc("2026-04-04T13:30:00Z") << QTime(2, 30);
    // June is standard time here, UTC+12, so 19:00 is 07:00Z.
    QTest::newRow("auckland-winter") << QByteArray("Pacific/Auckland") << QDate(2026, 6, 30) << QTime(19, 0)
                                     << utc("2026-06-30T07:00:00Z") << QTime(19, 0);
    // Chile moves its clocks at midnight: 6 September 2026 has no 00:00.
    QTest::newRow("santiago-missing-midnight") << QByteArray("America/Santiago") << QDate(2026, 9, 6) << QTime(0, 0)
                                               << utc("2026-09-06T04:00:00Z") << QTime(1, 0);
}

void TestScheduleTimes::wallClockInstant() {
    QFETCH(QByteArray, zone);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(QDateTime, expected);
    QFETCH(QTime, shownAs);
    // Must come before the conversion and stay alive to the end of the slot, since both
    // localWallClockInstant and toLocalTime read the current zone.
    ScopedTimeZone tz(zone);
    const QDateTime instant = localWallClockInstant(date, time);
    QVERIFY(instant.isValid());
    // In a fold both passes show the same local time, so the checks below cannot tell them apart.
    // Comparing the instants does.
    QCOMPARE(instant.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    // The day must hold even when the time moves. Resolving the missing Santiago midnight
    // backwards would land on 5 September.
    QCOMPARE(instant.toLocalTime().date(), date);
    QCOMPARE(instant.toLocalTime().time(), shownAs);
}

void TestScheduleTimes::consecutiveDaysRollOverTheMonth() {
    ScopedTimeZone tz("Europe/Berlin");
    // Starts on the last day of April so that the second entry has to roll into May, and carries
    // 42 stray seconds to show that they are cut off.
    const QList<QDateTime> times = consecutiveDailyTimes(QDate(2026, 4, 30), QTime(19, 0, 42), 3);
    QCOMPARE(times.size(), 3);
    const QList<QDate> days{QDate(2026, 4, 30), QDate(2026, 5, 1), QDate(2026, 5, 2)};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(times[i].toLocalTime().date(), days[i]);
        QCOMPARE(times[i].toLocalTime().time(), QTime(19, 0));  // seconds dropped
    }
    // A count of zero gives an empty list, not the start day.
    QVERIFY(consecutiveDailyTimes(QDate(2026, 4, 30), QTime(19, 0), 0).isEmpty());
    // Across the spring change every day keeps its wall-clock time, not a 24-hour step.
    const QList<QDateTime> spring = consecutiveDailyTimes(QDate(2026, 3, 28), QTime(19, 0), 2);
    // 19:00 on 28 March is 18:00Z and 19:00 on 29 March is 17:00Z, so the step is 23 hours. The
    // cast gives both sides of QCOMPARE the same type.
    QCOMPARE(spring[1].toSecsSinceEpoch() - spring[0].toSecsSinceEpoch(), qint64(23 * 3600));
}

void TestScheduleTimes::weekStartIsMonday_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QDate>("monday");
    // A Monday is its own week start and must not go back seven days.
    QTest::newRow("monday") << QDate(2026, 12, 28) << QDate(2026, 12, 28);
    QTest::newRow("thursday") << QDate(2026, 12, 31) << QDate(2026, 12, 28);
    // Sunday closes the week, so it goes back six days, here from 3 January into the old year.
    QTest::newRow("sunday-next-year") << QDate(2027, 1, 3) << QDate(2026, 12, 28);
    QTest::newRow("across-months") << QDate(2026, 3, 1) << QDate(2026, 2, 23);
}

void TestScheduleTimes::weekStartIsMonday() {
    QFETCH(QDate, date);
    QFETCH(QDate, monday);
    QCOMPARE(weekStartOf(date), monday);
}

void TestScheduleTimes::missedOnlyStrictlyAfterThirtyMinutes() {
    const QDateTime planned = utc("2026-12-18T10:00:00Z");
    // One row per status, all planned for the same moment, so that status alone decides which are
    // picked. The last status, "paused", is not one the labels know.
    const QList<ScheduleRow> rows{row("s", "scheduled", planned), row("r", "reminded", planned), row("d", "due", planned),
                                  row("x", "done", planned), row("k", "skipped", planned), row("odd", "paused", planned)};
    // Exactly 10:30, the edge of the allowance, where nothing is missed yet. Microseconds are used
    // because the next step past the edge is finer than the milliseconds a QDateTime holds.
    const MicroInstant exactly = toMicroInstant(planned) + std::chrono::minutes(30);
    QVERIFY(findMissedSchedules(rows, exactly).isEmpty());
    QCOMPARE(ids(findMissedSchedules(rows, exactly + std::chrono::microseconds(1))), (QStringList{"s", "r"}));
    // Waiting three days changes nothing: the other four statuses stay out however late it is, and
    // the two missed rows do not expire by then.
    QCOMPARE(ids(findMissedSchedules(rows, planned.addDays(3))), (QStringList{"s", "r"}));
    // The given order is kept.
    const QList<ScheduleRow> reversed{row("r", "reminded", planned), row("s", "scheduled", planned.addSecs(-60))};
    // The second row is planned a minute earlier, so sorting by time would put "s" first. At 11:00
    // both are past the limit.
    QCOMPARE(ids(findMissedSchedules(reversed, planned.addSecs(3600))), (QStringList{"r", "s"}));
}

void TestScheduleTimes::shortDateTimeIsLocal() {
    ScopedTimeZone tz("Asia/Jakarta");
    // Day and month come without leading zeros, day first, while hour and minute are padded to two
    // digits.
    QCOMPARE(formatScheduleShortDateTime(localWallClockInstant(QDate(2026, 3, 5), QTime(9, 7))), QStringLiteral("5/3 09:07"));
    // 00:30 local is the evening before in UTC; the text shows the local day.
    QCOMPARE(formatScheduleShortDateTime(utc("2026-12-31T17:30:00Z")), QStringLiteral("1/1 00:30"));
    QCOMPARE(formatScheduleShortDateTime(utc("2026-11-20T15:45:00Z")), QStringLiteral("20/11 22:45"));
}

void TestScheduleTimes::datesInTheLanguagesPatterns_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("skeleton");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");
    // A Tuesday whose day number is above 12, so swapping day and month could not go unnoticed in
    // the numeric patterns.
    const QDate d(2026, 12, 29);
    QTest::newRow("en-yMMMM") << "en" << "yMMMM" << d << "December 2026";
    QTest::newRow("en-MMMd") << "en" << "MMMd" << d << "Dec 29";
    // A single-digit day shows that the day is not padded.
    QTest::newRow("en-yMMMd") << "en" << "yMMMd" << QDate(2027, 1, 4) << "Jan 4, 2027";
    QTest::newRow("en-yMd") << "en" << "yMd" << d << "12/29/2026";
    QTest::newRow("en-E") << "en" << "E" << d << "Tue";
    QTest::newRow("en-EEEE") << "en" << "EEEE" << d << "Tuesday";
    QTest::newRow("id-yMMMM") << "id" << "yMMMM" << d << "Desember 2026";
    QTest::newRow("id-EEEE") << "id" << "EEEE" << d << "Selasa";
    QTest::newRow("nl-yMMMd") << "nl" << "yMMMd" << d << "29 dec 2026";
    QTest::newRow("fr-EEEE") << "fr" << "EEEE" << d << "mardi";
    QTest::newRow("es-yMMMM") << "es" << "yMMMM" << d << "diciembre de 2026";
    QTest::newRow("zh-yMMMd") << "zh" << "yMMMd" << d << "2026年12月29日";
    // A locale with a region must give the same text as the plain language.
    QTest::newRow("en_US-yMd") << "en_US" << "yMd" << d << "12/29/2026";
}

void TestScheduleTimes::datesInTheLanguagesPatterns() {
    QFETCH(QString, locale);
    QFETCH(QString, skeleton);
    QFETCH(QDate, date);
    QFETCH(QString, expected);
    QCOMPARE(formatScheduleDate(date, skeleton, locale), expected);
}

void TestScheduleTimes::datesDoNotDependOnTheZone() {
    // Declared outside the block so that the text outlives the first zone, which has to end before
    // the second is set.
    QString east;
    {
        ScopedTimeZone tz("Pacific/Kiritimati");  // UTC+14
        east = formatScheduleDate(QDate(2026, 3, 1), "yMMMd", "en");
    }
    ScopedTimeZone tz("Pacific/Pago_Pago");  // UTC-11
    // The two zones are 25 hours apart. If the date were turned into an instant and read back in a
    // zone, this is where a shifted day would be likeliest to show.
    QCOMPARE(formatScheduleDate(QDate(2026, 3, 1), "yMMMd", "en"), east);
    QCOMPARE(east, QStringLiteral("Mar 1, 2026"));
}

void TestScheduleTimes::everyLanguageHasDateFormats() {
    for (const QString& code : supportedLanguageCodes()) {
        const AppLocalizationsPtr l10n = lookupAppLocalizations(code);
        // The language code has to survive the round trip through its localizations, because it is
        // what selects the date patterns.
        QCOMPARE(scheduleDateLocale(*l10n), code);
        const QString month = formatScheduleDate(QDate(2026, 12, 29), "yMMMM", code);
        // The bare ISO date counts as a failure, since it would mean the month pattern was not
        // applied. The message names the language, as the loop runs over many.
        QVERIFY2(!month.isEmpty() && month != QStringLiteral("2026-12-29"), qPrintable(code + ": " + month));
    }
    // Arabic writes its own month name.
    QVERIFY(formatScheduleDate(QDate(2026, 12, 29), "yMMMM", "ar").contains(QStringLiteral("ديسمبر")));
}

void TestScheduleTimes::statusLabelsAndPlatforms() {
    const AppLocalizationsPtr en = lookupAppLocalizations(QStringLiteral("en"));
    QCOMPARE(scheduleStatusLabel(*en, "scheduled"), en->scheduled());
    QCOMPARE(scheduleStatusLabel(*en, "reminded"), en->reminded());
    QCOMPARE(scheduleStatusLabel(*en, "due"), QStringLiteral("Due"));
    QCOMPARE(scheduleStatusLabel(*en, "done"), QStringLiteral("Done"));
    QCOMPARE(scheduleStatusLabel(*en, "skipped"), QStringLiteral("Skipped"));
    // An unknown status is returned unchanged, so the user sees the stored text instead of an
    // empty label.
    QCOMPARE(scheduleStatusLabel(*en, "paused"), QStringLiteral("paused"));
    QCOMPARE(scheduleStatusLabel(*en, "Done"), QStringLiteral("Done"));  // not a status: as it came
    QCOMPARE(parseSchedulePlatform("youtube"), SchedulePlatform::youtube);
    QCOMPARE(parseSchedulePlatform("instagram"), SchedulePlatform::instagram);
    // An unlisted platform falls back to other, and so does an empty string. Matching is
    // case-sensitive, so "TikTok" is not recognised although it is the display name.
    QCOMPARE(parseSchedulePlatform("facebook"), SchedulePlatform::other);
    QCOMPARE(parseSchedulePlatform("TikTok"), SchedulePlatform::other);
    QCOMPARE(parseSchedulePlatform(""), SchedulePlatform::other);
    // The platform names are names; only "other" is a word of the language.
    setDefaultLocalizations(en);
    // The label function takes no localizations argument and reads the default, so the default
    // must be set before each check.
    QCOMPARE(schedulePlatformLabel(SchedulePlatform::other), QStringLiteral("Other"));
    QCOMPARE(schedulePlatformLabel(SchedulePlatform::tiktok), QStringLiteral("TikTok"));
    setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("ar")));
    QCOMPARE(schedulePlatformLabel(SchedulePlatform::other), QStringLiteral("أخرى"));
}

void TestScheduleTimes::zoneNameFollowsTz() {
    // The leading colon is a form POSIX allows in TZ. It must not appear in the reported name.
    ScopedTimeZone tz(":Europe/Berlin");
    QCOMPARE(localTimeZoneName(), QStringLiteral("Europe/Berlin"));
}

// The moc include that follows is needed because a Q_OBJECT class is defined in this source file
// and not in a header.
CUTLOOM_TEST_MAIN(TestScheduleTimes)
#include "tst_schedule_times.moc"
