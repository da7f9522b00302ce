/*
 * Converts between milliseconds and the time text a user reads or types. formatTimeLabel splits a
 * count into its parts; parseTimecode matches the text against one pattern, checks the ranges and
 * adds the parts up. tryParseTimecode is the same parse with a refusal turned into an empty
 * result.
 */
#include "app/shell/timecode.h"

#include "app/l10n/localizations.h"
#include "app/shell/app_failure.h"

#include <QRegularExpression>

namespace cutloom {

// Smaller parts are cut off, not rounded: 3,725,045 ms gives 1:02:05, or 1:02:05.045 with millis,
// and 59,999 ms without them gives 00:59.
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

qint64 parseTimecode(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^(?:(?:(\\d+):)?(\\d+):)?(\\d+)(?:[.,](\\d{1,3}))?$"));
    const QString trimmed = text.trimmed();
    const auto match = pattern.match(trimmed);
    const auto refuse = [&] { return ValidationFailure(defaultLocalizations()->invalidTimeFormat(trimmed)); };
    if (!match.hasMatch()) {
        throw refuse();
    }
    // Digit runs long enough to overflow are refused rather than wrapped.
    const auto number = [&](int group) -> qint64 {
        const QString digits = match.captured(group);
        if (digits.isEmpty()) {
            return 0;
        }
        // Twelve digits still fit: 999,999,999,999 hours are about 3.6e18 ms, below the qint64
        // limit of about 9.2e18.
        if (digits.size() > 12) {
            throw refuse();
        }
        return digits.toLongLong();
    };
    const bool hasHours = match.hasCaptured(1) && !match.captured(1).isEmpty();
    const bool hasMinutes = match.hasCaptured(2) && !match.captured(2).isEmpty();
    const qint64 hours = number(1);
    const qint64 minutes = number(2);
    const qint64 seconds = number(3);
    // The leading part may run over, the ones after it may not: 90 and 90:00 pass, 1:75 does not.
    if (hasMinutes && seconds >= 60) {
        throw refuse();
    }
    // Zero hours count as no hours, so 0:75:00 is read as 75 minutes while 1:75:00 is refused.
    if (hasHours && hours >= 1 && minutes >= 60) {
        throw refuse();
    }
    // Padded on the right, since the digits are decimals: "5" becomes 500 ms and "05" becomes 50
    // ms.
    QString fraction = match.captured(4);
    while (fraction.size() < 3) {
        fraction += QLatin1Char('0');
    }
    return ((hours * 60 + minutes) * 60 + seconds) * 1000 + fraction.toLongLong();
}

std::optional<qint64> tryParseTimecode(const QString& text) {
    try {
        return parseTimecode(text);
    } catch (const ValidationFailure&) {
        return std::nullopt;
    }
}

}  // namespace cutloom
