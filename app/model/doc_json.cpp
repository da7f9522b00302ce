/*
 * Reads typed values out of JSON objects for the document model, limiting or refusing those that
 * are out of bounds. The readers share one pattern: a lookup by key, then a conversion that names
 * the key in its errors. Those with a fallback return it when the lookup finds nothing, while the
 * required ones go through json::require. Numbers and times are pulled into range, whereas colours
 * and ids outside their rules raise a FormatError.
 */
#include "app/model/doc_json.h"

#include "app/core/checked_number.h"

#include <algorithm>
#include <cmath>

namespace cutloom::doc {

double real(const Json& object, std::string_view key, double fallback) {
    const Json* value = json::find(object, key);
    return value ? json::asReal(*value, key) : fallback;
}

double requiredReal(const Json& object, std::string_view key) {
    return json::asReal(json::require(object, key), key);
}

// The range must have its lowest value no greater than its highest, as std::clamp demands.
double asReal(const Json& value, std::string_view key, RealRange range) {
    if (value.is_number_integer()) {
        // A whole number beyond the range of a double still compares in the right direction.
        return std::clamp(value.is_number_unsigned() ? double(value.get<quint64>()) : double(value.get<qint64>()),
                          range.lowest, range.highest);
    }
    if (!value.is_number()) {
        return json::asReal(value, key);  // the type error
    }
    const double d = value.get<double>();
    // Must come before the clamp, which would let a not-a-number value through because its
    // comparisons are all false. Infinities are fine and become the nearest limit.
    if (std::isnan(d)) {
        throw FormatError(QStringLiteral("\"%1\" is not a number").arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
    }
    return std::clamp(d, range.lowest, range.highest);
}

double real(const Json& object, std::string_view key, double fallback, RealRange range) {
    const Json* value = json::find(object, key);
    // Only a stored value is limited; the fallback is returned as given, so callers must pass one
    // that is already in range.
    return value ? asReal(*value, key, range) : fallback;
}

double requiredReal(const Json& object, std::string_view key, RealRange range) {
    return asReal(json::require(object, key), key, range);
}

qint64 asTime(const Json& value, std::string_view key) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            // The minimum is taken while the value is still unsigned, so a huge number becomes the
            // longest time and does not turn negative in the cast.
            return qint64(std::min<quint64>(value.get<quint64>(), quint64(kLongestReelTimeMs)));
        }
        return boundedReelTime(value.get<qint64>());
    }
    const double d = asReal(value, key, {-double(kLongestReelTimeMs), double(kLongestReelTimeMs)});
    // The value is already within bounds here, and the fraction is cut: 1999.9 gives 1999 and -0.7
    // gives 0.
    return saturatingInteger(d, Rounding::towardZero);
}

qint64 time(const Json& object, std::string_view key, qint64 fallback) {
    const Json* value = json::find(object, key);
    return value ? asTime(*value, key) : fallback;
}

qint64 requiredTime(const Json& object, std::string_view key) {
    return asTime(json::require(object, key), key);
}

qint64 clipTime(const Json& object, std::string_view key, qint64 fallback) {
    // Times may be negative in general, but not for a clip. The floor applies to the fallback too,
    // so -5 from either source gives 0.
    return std::max<qint64>(0, time(object, key, fallback));
}

qint64 requiredClipTime(const Json& object, std::string_view key) {
    return std::max<qint64>(0, requiredTime(object, key));
}

qint64 whole(const Json& object, std::string_view key, qint64 fallback) {
    const Json* value = json::find(object, key);
    return value ? json::asTruncatedInteger(*value, key) : fallback;
}

qint64 requiredWhole(const Json& object, std::string_view key) {
    return json::asTruncatedInteger(json::require(object, key), key);
}

qint64 integer(const Json& object, std::string_view key, qint64 fallback) {
    const Json* value = json::find(object, key);
    return value ? json::asInteger(*value, key) : fallback;
}

quint32 asColor(const Json& value, std::string_view key) {
    const qint64 v = json::asInteger(value, key);
    // Checked before narrowing, since 4294967296 would otherwise wrap round to 0. A colour out of
    // range is refused, not limited, because the nearest number would be an unrelated colour.
    if (v < 0 || v > qint64(0xFFFFFFFFu)) {
        throw FormatError(QStringLiteral("\"%1\" is not a 32-bit colour").arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
    }
    return quint32(v);
}

quint32 color(const Json& object, std::string_view key, quint32 fallback) {
    const Json* value = json::find(object, key);
    return value ? asColor(*value, key) : fallback;
}

std::optional<quint32> optionalColor(const Json& object, std::string_view key) {
    const Json* value = json::find(object, key);
    if (!value) return std::nullopt;
    return asColor(*value, key);
}

bool boolean(const Json& object, std::string_view key, bool fallback) {
    const Json* value = json::find(object, key);
    return value ? json::asBool(*value, key) : fallback;
}

QString text(const Json& object, std::string_view key, const QString& fallback) {
    const Json* value = json::find(object, key);
    return value ? json::asText(*value, key) : fallback;
}

QString requiredText(const Json& object, std::string_view key) {
    return json::asText(json::require(object, key), key);
}

QString requiredId(const Json& object, std::string_view key) {
    const QString id = requiredText(object, key);
    // One forbidden character refuses the whole id; nothing is replaced. An empty id passes, as
    // there is no character to test.
    for (const QChar c : id) {
        if (c == QLatin1Char(',') || c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator) {
            throw FormatError(QStringLiteral("Invalid id for %1").arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
        }
    }
    return id;
}

QString singleLine(const QString& text) {
    QString line = text;
    for (QChar& c : line) {
        // Tests the same characters as requiredId apart from the comma, but swaps each for a
        // space. The length stays the same, so a carriage return with a line feed becomes two
        // spaces; tabs are replaced as well.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            c = QLatin1Char(' ');
        }
    }
    return line;
}

std::optional<QString> optionalText(const Json& object, std::string_view key) {
    const Json* value = json::find(object, key);
    // Keeps a missing key apart from a stored empty text, which comes back as a present value.
    if (!value) return std::nullopt;
    return json::asText(*value, key);
}

const Json* objectOrNull(const Json& object, std::string_view key) {
    const Json* value = json::find(object, key);
    // A value of another kind is treated like a missing one, with no error. The pointer leads into
    // the given object and must not outlive it.
    return value && value->is_object() ? value : nullptr;
}

}  // namespace cutloom::doc
