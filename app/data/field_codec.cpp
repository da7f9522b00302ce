/*
 * Turns SQLite result values and JSON values into field types and back, and throws
 * RowReadException with a kind and the field's name when a value does not fit. The SQL readers
 * convert between several storage types, while the JSON readers mostly demand the matching JSON
 * type. Times use two scales, whole seconds in the database and milliseconds in JSON, and numeric
 * times from both sources end in timeFromMilliseconds. Nulls are meant to be handled by the field
 * readers before these functions are called.
 */
#include "app/data/field_codec.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace cutloom::detail {

namespace {
QString fieldName(const char* field) { return QString::fromLatin1(field); }
}  // namespace

// Milliseconds do not survive a round trip through the database: 1999 ms is stored as 1 and read
// back as 1000 ms. Before 1970 the cut moves the time later, so -1500 ms gives -1.
qint64 timeToSeconds(const QDateTime& time) {
    // Milliseconds (already whole), then seconds with the remainder dropped toward zero.
    return time.toMSecsSinceEpoch() / 1000;
}

QDateTime timeFromMilliseconds(qint64 ms, const char* field) {
    // Both ends are allowed: exactly 8.64e15 ms passes, one more throws.
    if (ms > kMaxTimeMs || ms < -kMaxTimeMs) {
        throw RowReadException(RowReadException::Kind::Range,
                               QStringLiteral("Time of %1 out of range: %2 ms").arg(fieldName(field)).arg(ms));
    }
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

void throwNullColumn(const QString& key, const char* field) {
    throw RowReadException(RowReadException::Kind::Null,
                           QStringLiteral("Null value in non-nullable column %1 (%2)").arg(key, fieldName(field)));
}

// No case throws, so the field name goes unused. A null gives a null QString, though FieldReader
// stops nulls before they get here.
QString readText(const SqlValue& v, const char*) {
    switch (v.type()) {
    case SqlValue::Type::Text: return v.text();
    case SqlValue::Type::Integer: return QString::number(v.integer());
    case SqlValue::Type::Real: return fieldText(v.real());
    case SqlValue::Type::Null: break;
    }
    return {};
}

qint64 readInteger(const SqlValue& v, const char* field) {
    switch (v.type()) {
    case SqlValue::Type::Integer: return v.integer();
    case SqlValue::Type::Real: {
        // The fraction goes first, so -2.9 reads as -2 and the range test sees the very number
        // that is cast.
        const double r = std::trunc(v.real());
        // The bound is 2^63, which a double holds exactly but qint64 does not; hence >= at the top
        // and < at the bottom, where -2^63 still fits. Casting a number outside it, or NaN, would
        // be undefined behaviour.
        if (!std::isfinite(r) || r >= 9.2233720368547758e18 || r < -9.2233720368547758e18) {
            throw RowReadException(RowReadException::Kind::Range,
                                   QStringLiteral("Value of %1 out of integer range").arg(fieldName(field)));
        }
        return qint64(r);
    }
    case SqlValue::Type::Text: {
        bool ok = false;
        // The whole text must be a decimal integer: "12" gives 12, while "12.5" and "0x10" throw
        // Format.
        const qint64 n = v.text().toLongLong(&ok, 10);
        if (!ok) {
            throw RowReadException(RowReadException::Kind::Format,
                                   QStringLiteral("Invalid integer in %1: %2").arg(fieldName(field), v.text()));
        }
        return n;
    }
    case SqlValue::Type::Null: break;
    }
    return 0;
}

double readReal(const SqlValue& v, const char* field) {
    switch (v.type()) {
    case SqlValue::Type::Integer: return double(v.integer());
    case SqlValue::Type::Real: return v.real();
    // Text and null both land here; unlike readInteger, this parses no number out of text.
    default:
        throw RowReadException(RowReadException::Kind::Type,
                               QStringLiteral("Expected a number in %1").arg(fieldName(field)));
    }
}

bool readFlag(const SqlValue& v, const char*) {
    return !(v.type() == SqlValue::Type::Integer && v.integer() == 0);
}

QDateTime readTime(const SqlValue& v, const char* field) {
    const qint64 seconds = readInteger(v, field);
    // Tested in seconds because the multiplication below could overflow 64 bits. The limit is
    // 8.64e12 s, so whatever passes is also in range as milliseconds.
    if (seconds > kMaxTimeMs / 1000 || seconds < -kMaxTimeMs / 1000) {
        throw RowReadException(RowReadException::Kind::Range,
                               QStringLiteral("Time of %1 out of range: %2 s").arg(fieldName(field)).arg(seconds));
    }
    return timeFromMilliseconds(seconds * 1000, field);
}

QString fieldText(double v) {
    // Gives the fewest digits that read back as the same double, so 0.1 prints as "0.1".
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

QString fieldText(const QDateTime& v) { return v.toString(Qt::ISODateWithMs); }

bool fieldEquals(const QDateTime& a, const QDateTime& b) {
    if (a.isValid() != b.isValid()) {
        return false;
    }
    // Here both are valid or both invalid, and two invalid times count as equal.
    if (!a.isValid()) {
        return true;
    }
    // The same instant in UTC and in local time is unequal, but a local time and one with a fixed
    // offset can be equal, since only UTC is told apart.
    return a.toMSecsSinceEpoch() == b.toMSecsSinceEpoch() &&
           (a.timeSpec() == Qt::UTC) == (b.timeSpec() == Qt::UTC);
}

// Leaves the time spec out, so UTC and local forms of one instant share a hash although they
// differ. That is allowed; equal times still hash alike.
size_t fieldHash(const QDateTime& v) { return ::qHash(v.isValid() ? v.toMSecsSinceEpoch() : 0); }

ordered_json toJsonValue(const QDateTime& v) {
    return qint64(v.toMSecsSinceEpoch());
}

void throwJsonNull(const char* field) {
    throw RowReadException(RowReadException::Kind::Type,
                           QStringLiteral("Missing or null value for %1").arg(fieldName(field)));
}

namespace {
[[noreturn]] void wrongType(const char* field, const char* expected) {
    throw RowReadException(RowReadException::Kind::Type,
                           QStringLiteral("Expected %1 for %2").arg(QLatin1String(expected), fieldName(field)));
}

// Signed and unsigned JSON integers alike; false when the number does not fit 64 signed bits.
bool jsonToInt64(const ordered_json& v, qint64& out) {
    // The library keeps parsed non-negative integers as unsigned, so values above 2^63-1 can occur
    // and must be caught before the cast. Callers have already checked that the value is an
    // integer.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max())) {
            return false;
        }
        out = qint64(u);
        return true;
    }
    out = v.get<std::int64_t>();
    return true;
}
}  // namespace

QString jsonText(const ordered_json& v, const char* field) {
    if (!v.is_string()) {
        wrongType(field, "a string");
    }
    return QString::fromStdString(v.get<std::string>());
}

qint64 jsonInteger(const ordered_json& v, const char* field) {
    // True for signed and unsigned integers alike; 3.0 is a floating-point number in JSON and is
    // refused.
    if (!v.is_number_integer()) {
        wrongType(field, "an integer");
    }
    qint64 out = 0;
    if (!jsonToInt64(v, out)) {
        throw RowReadException(RowReadException::Kind::Range,
                               QStringLiteral("Integer of %1 out of range").arg(fieldName(field)));
    }
    return out;
}

double jsonReal(const ordered_json& v, const char* field) {
    if (!v.is_number()) {
        wrongType(field, "a number");
    }
    return v.get<double>();
}

bool jsonFlag(const ordered_json& v, const char* field) {
    if (!v.is_boolean()) {
        wrongType(field, "true or false");
    }
    return v.get<bool>();
}

QDateTime jsonTime(const ordered_json& v, const char* field) {
    if (v.is_number_integer()) {
        qint64 ms = 0;
        if (!jsonToInt64(v, ms)) {
            throw RowReadException(RowReadException::Kind::Range,
                                   QStringLiteral("Time of %1 out of range").arg(fieldName(field)));
        }
        return timeFromMilliseconds(ms, field);
    }
    // A value that is neither integer nor string is printed as JSON text, so true fails below as
    // Format with "true" in the message, not as Type.
    QString text = v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
    // Index 10 is the place right after yyyy-MM-dd, so "2024-05-01 10:00:00" gets the ISO
    // separator. The size test keeps at(10) within the text.
    if (text.size() > 10 && text.at(10) == QLatin1Char(' ')) {
        text[10] = QLatin1Char('T');
    }
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        throw RowReadException(RowReadException::Kind::Format,
                               QStringLiteral("Invalid date-time for %1: %2").arg(fieldName(field), text));
    }
    // Text without a zone stays local time. Text with Z or an offset becomes UTC: 12:00+02:00
    // turns into 10:00 UTC.
    if (parsed.timeSpec() == Qt::LocalTime) {
        return parsed;
    }
    return parsed.toUTC();
}

}  // namespace cutloom::detail
