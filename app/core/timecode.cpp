/*
 * Converts milliseconds to time labels and typed times back to milliseconds. readTimecode matches
 * the whole text, then checks digit runs, seconds and minutes before doing any arithmetic.
 * tryParseTimecode relies on it and drops the reason for a refusal. A label with a minus sign
 * cannot be read back, as the pattern has no sign.
 */
#include "app/core/timecode.h"


#include <QRegularExpression>

namespace cutloom {

QString formatTimeLabel(qint64 ms, bool withMillis) {
    const bool negative = ms < 0;
    // The magnitude as unsigned, so that the most negative value does not overflow.
    const quint64 total = negative ? 0 - quint64(ms) : quint64(ms);
    const quint64 hours = total / 3'600'000;
    const quint64 minutes = total / 60'000 % 60;
    const quint64 seconds = total / 1000 % 60;
    const quint64 millis = total % 1000;
    QString out;
    if (negative) {
        out += QLatin1Char('-');
    }
    if (hours > 0) {
        out += QString::number(hours) + QLatin1Char(':');
    }
    out += QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
    if (withMillis) {
        out += QStringLiteral(".%1").arg(millis, 3, 10, QLatin1Char('0'));
    }
    return out;
}

std::variant<qint64, TimecodeRefusal> readTimecode(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^(?:(?:(\\d+):)?(\\d+):)?(\\d+)(?:[.,](\\d{1,3}))?$"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch()) {
        return TimecodeRefusal::notATime;
    }
    // Digit runs long enough to overflow are refused rather than wrapped.
    bool tooLong = false;
    // With 12 digits the largest hour count comes to about 3.6e18 ms, which still fits in qint64.
    // Leading zeros count towards the limit.
    const auto number = [&](int group) -> qint64 {
        const QString digits = match.captured(group);
        if (digits.size() > 12) {
            tooLong = true;
            return 0;
        }
        return digits.isEmpty() ? 0 : digits.toLongLong();
    };
    const bool hasHours = match.hasCaptured(1) && !match.captured(1).isEmpty();
    const bool hasMinutes = match.hasCaptured(2) && !match.captured(2).isEmpty();
    const qint64 hours = number(1);
    const qint64 minutes = number(2);
    const qint64 seconds = number(3);
    // Must come before the range checks: an overlong run was read as 0 and would pass them.
    if (tooLong) {
        return TimecodeRefusal::notATime;
    }
    if (hasMinutes && seconds >= 60) {
        return TimecodeRefusal::secondsTooLarge;
    }
    // Zero hours count as none given, so 0:75:00 is accepted as 75 minutes while 1:75:00 is
    // refused.
    if (hasHours && hours >= 1 && minutes >= 60) {
        return TimecodeRefusal::minutesTooLarge;
    }
    // Padding on the right makes the digits milliseconds: in 1:02.5 the "5" becomes "500", giving
    // 62500. A missing fraction becomes "000".
    QString fraction = match.captured(4);
    while (fraction.size() < 3) {
        fraction += QLatin1Char('0');
    }
    return ((hours * 60 + minutes) * 60 + seconds) * 1000 + fraction.toLongLong();
}

std::optional<qint64> tryParseTimecode(const QString& text) {
    const auto read = readTimecode(text);
    if (const qint64* ms = std::get_if<qint64>(&read)) {
        return *ms;
    }
    return std::nullopt;
}

}  // namespace cutloom
