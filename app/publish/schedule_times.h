#pragma once
// Times, dates and small shared rules of the upload calendar. A planned time is entered as a local
// wall-clock date and time of the machine's current zone and kept as an instant; every display turns
// it back into the machine's current local time. Pure functions over the process's time zone (TZ);
// safe on any thread except where a catalogue is read.
//
// Date patterns are ICU skeletons ("yMMMM", "MMMd", "yMMMd", "yMd", "E", "EEEE"), turned into the
// best pattern of the language by ICU's pattern generator and formatted by ICU in that language.

#include "app/data/rows.h"
#include "app/l10n/localizations.h"
#include "app/model/enums.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>
#include <chrono>

namespace cutloom {

// An instant with microseconds (QDateTime keeps milliseconds).
using MicroInstant = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;
MicroInstant toMicroInstant(const QDateTime& time);

// The instant of a local wall-clock date and time, always one defined, valid instant:
//  - an ordinary time: its one instant;
//  - a time the clocks pass twice (autumn fold): the earlier instant;
//  - a time that does not exist (spring gap, also a midnight skipped by a change at 00:00): the
//    instant the same reading has under the offset before the gap, i.e. moved forward by the
//    gap's length (Berlin, 2:30 on the spring change day gives 3:30 summer time).
// The result is in local time (Qt::LocalTime). Seconds and milliseconds of `time` are kept.
QDateTime localWallClockInstant(const QDate& date, const QTime& time);

// The name of the local time zone: TZ without any ':' when set and not empty, else the system's
// zone id; "UTC" when neither gives a name.
QString localTimeZoneName();

// `count` local date-times, the i-th on the start date's day + i (rolling over month ends) at the
// given hour and minute.
QList<QDateTime> consecutiveDailyTimes(const QDate& startDate, const QTime& timeOfDay, int count);

// The Monday of the week that holds `date` (weekdays Monday = 1 to Sunday = 7).
QDate weekStartOf(const QDate& date);

// The rows, in the given order, whose status is "scheduled" or "reminded" and whose planned instant
// plus 30 minutes lies strictly before now.
QList<ScheduleRow> findMissedSchedules(const QList<ScheduleRow>& rows, MicroInstant now);
QList<ScheduleRow> findMissedSchedules(const QList<ScheduleRow>& rows, const QDateTime& now);

// An instant in local time as "d/M HH:mm" (5 March, 9:07 gives "5/3 09:07").
QString formatScheduleShortDateTime(const QDateTime& instant);

// The localised label of each of the five statuses; any other text comes back unchanged.
QString scheduleStatusLabel(const AppLocalizations& l10n, const QString& status);

// The platform whose stored name equals `name`; `other` for anything else.
SchedulePlatform parseSchedulePlatform(const QString& name);
// The platform's display label (the catalogue's label for "SchedulePlatform" when it has one, else
// the built-in label).
QString schedulePlatformLabel(SchedulePlatform platform);

// The locale the calendar formats dates in: the catalogue's language code when ICU has date
// formats for it, else "en_US".
QString scheduleDateLocale(const AppLocalizations& l10n);
// `date` in the best pattern of `skeleton` for `locale` (ICU), e.g. "yMMMd" in "en" gives
// "Dec 29, 2026", always with ASCII digits. Only the date matters: no time zone is involved.
QString formatScheduleDate(const QDate& date, const QString& skeleton, const QString& locale);
// A time of day in the language's short time format (QLocale of the language code), with ASCII digits.
QString formatScheduleTimeOfDay(const QTime& time, const QString& locale);

}  // namespace cutloom
