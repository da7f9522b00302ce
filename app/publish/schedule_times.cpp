#include "app/publish/schedule_times.h"

#include "app/l10n/enum_label.h"
#include "app/publish/schedules_repository.h"

#include <QHash>
#include <QLocale>
#include <QTimeZone>
#include <memory>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace cutloom {

namespace {

constexpr qint64 kDayMs = 24LL * 3600 * 1000;

qint64 localOffsetMsAt(qint64 epochMs) {
    return qint64(QDateTime::fromMSecsSinceEpoch(epochMs, Qt::LocalTime).offsetFromUtc()) * 1000;
}

icu::UnicodeString toIcu(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// One formatter per locale and skeleton and thread: ICU formatters are not to be shared between
// threads, and making one costs far more than formatting with it.
icu::SimpleDateFormat* formatterFor(const QString& locale, const QString& skeleton) {
    thread_local QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> cache;
    const QString key = locale + QLatin1Char('|') + skeleton;
    if (auto found = cache.constFind(key); found != cache.constEnd()) return found->get();
    UErrorCode status = U_ZERO_ERROR;
    // Digits are ASCII in every language, as the day numbers of the calendar are: Arabic's own
    // formats would write the year in Arabic-Indic digits next to them.
    icu::Locale icuLocale(locale.toUtf8().constData());
    icuLocale.setKeywordValue("numbers", "latn", status);
    if (U_FAILURE(status)) status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    std::shared_ptr<icu::SimpleDateFormat> format;
    if (U_SUCCESS(status)) {
        const icu::UnicodeString pattern = generator->getBestPattern(toIcu(skeleton), status);
        if (U_SUCCESS(status)) {
            format = std::make_shared<icu::SimpleDateFormat>(pattern, icuLocale, status);
            if (U_FAILURE(status)) format.reset();
        }
    }
    if (format) format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
    cache.insert(key, format);
    return format.get();
}

}  // namespace

MicroInstant toMicroInstant(const QDateTime& time) {
    return MicroInstant(std::chrono::microseconds(time.toMSecsSinceEpoch() * 1000));
}

QDateTime localWallClockInstant(const QDate& date, const QTime& time) {
    const qint64 naive = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    // The offsets in force around that reading; a reading that exists has one (or, in a fold, two)
    // of them that map it back onto itself.
    const qint64 before = localOffsetMsAt(naive - kDayMs);
    const qint64 offsets[] = {before, localOffsetMsAt(naive - kDayMs / 2), localOffsetMsAt(naive),
                              localOffsetMsAt(naive + kDayMs / 2), localOffsetMsAt(naive + kDayMs)};
    std::optional<qint64> earliest;
    for (qint64 offset : offsets) {
        const qint64 instant = naive - offset;
        if (localOffsetMsAt(instant) == offset && (!earliest || instant < *earliest)) earliest = instant;
    }
    // In a gap no offset fits: read the wall clock with the offset before the change.
    return QDateTime::fromMSecsSinceEpoch(earliest.value_or(naive - before), Qt::LocalTime);
}

QString localTimeZoneName() {
    QString tz = qEnvironmentVariable("TZ");
    tz.remove(QLatin1Char(':'));
    if (!tz.isEmpty()) return tz;
    const QByteArray id = QTimeZone::systemTimeZoneId();
    return id.isEmpty() ? QStringLiteral("UTC") : QString::fromUtf8(id);
}

QList<QDateTime> consecutiveDailyTimes(const QDate& startDate, const QTime& timeOfDay, int count) {
    QList<QDateTime> times;
    const QTime at(timeOfDay.hour(), timeOfDay.minute());
    for (int i = 0; i < count; ++i) times.append(localWallClockInstant(startDate.addDays(i), at));
    return times;
}

QDate weekStartOf(const QDate& date) { return date.addDays(-(date.dayOfWeek() - 1)); }

QList<ScheduleRow> findMissedSchedules(const QList<ScheduleRow>& rows, MicroInstant now) {
    QList<ScheduleRow> missed;
    for (const ScheduleRow& row : rows) {
        if (row.status != QLatin1String(schedule_status::scheduled) && row.status != QLatin1String(schedule_status::reminded)) {
            continue;
        }
        if (toMicroInstant(row.scheduledAt) + std::chrono::minutes(30) < now) missed.append(row);
    }
    return missed;
}

QList<ScheduleRow> findMissedSchedules(const QList<ScheduleRow>& rows, const QDateTime& now) {
    return findMissedSchedules(rows, toMicroInstant(now));
}

QString formatScheduleShortDateTime(const QDateTime& instant) {
    const QDateTime local = instant.toLocalTime();
    return QStringLiteral("%1/%2 %3:%4")
        .arg(local.date().day())
        .arg(local.date().month())
        .arg(local.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(local.time().minute(), 2, 10, QLatin1Char('0'));
}

QString scheduleStatusLabel(const AppLocalizations& l10n, const QString& status) {
    if (status == QLatin1String(schedule_status::scheduled)) return l10n.scheduled();
    if (status == QLatin1String(schedule_status::reminded)) return l10n.reminded();
    if (status == QLatin1String(schedule_status::due)) return l10n.dueStatus();
    if (status == QLatin1String(schedule_status::done)) return l10n.uploadDoneStatus();
    if (status == QLatin1String(schedule_status::skipped)) return l10n.skippedStatus();
    return status;
}

SchedulePlatform parseSchedulePlatform(const QString& name) {
    return enumFromName<SchedulePlatform>(name, SchedulePlatform::other);
}

QString schedulePlatformLabel(SchedulePlatform platform) {
    return enumLabel(platform).value_or(label(platform));
}

QString scheduleDateLocale(const AppLocalizations& l10n) {
    const QString code = AppLocale::fromString(l10n.localeName()).languageCode;
    int32_t count = 0;
    const icu::Locale* available = icu::Locale::getAvailableLocales(count);
    const QByteArray wanted = code.toLatin1();
    for (int32_t i = 0; i < count; ++i) {
        if (wanted == available[i].getLanguage()) return code;
    }
    return QStringLiteral("en_US");
}

QString formatScheduleDate(const QDate& date, const QString& skeleton, const QString& locale) {
    icu::SimpleDateFormat* format = formatterFor(locale, skeleton);
    if (format == nullptr || !date.isValid()) return date.toString(Qt::ISODate);
    // Noon UTC of the date, formatted in UTC: the calendar date comes out whatever the zone.
    const UDate when = UDate(QDateTime(date, QTime(12, 0), Qt::UTC).toMSecsSinceEpoch());
    icu::UnicodeString out;
    format->format(when, out);
    return fromIcu(out);
}

QString formatScheduleTimeOfDay(const QTime& time, const QString& locale) {
    QString text = QLocale(locale).toString(time, QLocale::ShortFormat);
    // ASCII digits, as in the dates: a language's own digits (Arabic-Indic, Persian) are mapped.
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x0660 && u <= 0x0669) c = QChar(u'0' + (u - 0x0660));
        else if (u >= 0x06F0 && u <= 0x06F9) c = QChar(u'0' + (u - 0x06F0));
    }
    return text;
}

}  // namespace cutloom
