/*
 * Selects the conversion for a field from its C++ type at compile time. Where the value is an
 * argument, plain overloads do this; where the type is only the result, the SqlRead and JsonRead
 * specialisations do. FieldReader and JsonFieldReader sit on top: they look the field up, settle
 * missing and null values, and pass the rest to the typed reader. Optional fields reuse the
 * conversions of the type they hold, so a new field type needs an overload in each group and a
 * specialisation of both read templates.
 */
#pragma once
// How each field type is written as a statement parameter, read from a result value, printed,
// compared, hashed and converted to and from JSON. Internal to the database layer.

#include "app/data/database_errors.h"
#include "app/data/sql_value.h"

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace cutloom::detail {

using ordered_json = nlohmann::ordered_json;

// Times: whole seconds since 1970 UTC in the file; milliseconds within +-8.64e15.
inline constexpr qint64 kMaxTimeMs = 8'640'000'000'000'000LL;
qint64 timeToSeconds(const QDateTime& time);
QDateTime timeFromMilliseconds(qint64 ms, const char* field);  // local time; throws Range

// ---- statement parameters
inline SqlValue toSql(const QString& v) { return SqlValue(v); }
// Integers must arrive as qint64: a plain int matches the qint64, double and bool overloads
// equally well and does not compile.
inline SqlValue toSql(qint64 v) { return SqlValue(v); }
inline SqlValue toSql(double v) { return SqlValue(v); }
// Stored as integer 1 or 0, the form in which readFlag recognises false.
inline SqlValue toSql(bool v) { return SqlValue(qint64(v ? 1 : 0)); }
inline SqlValue toSql(const QDateTime& v) { return SqlValue(timeToSeconds(v)); }

template <class T>
void putRowField(ColumnMap& map, const char* column, const T& v) {
    map.append({QString::fromLatin1(column), toSql(v)});
}
// Chosen over the general template for optionals. An empty one adds no entry at all, so the map
// holds no explicit null for it.
template <class T>
void putRowField(ColumnMap& map, const char* column, const std::optional<T>& v) {
    if (v) {
        map.append({QString::fromLatin1(column), toSql(*v)});
    }
}
// Keeps three states apart: an absent value leaves the column out of the map, a null one adds the
// column with an SQL null, and any other adds the converted value. A change can thus clear a
// column without touching the others.
template <class T>
void putChangeSetField(ColumnMap& map, const char* column, const Value<T>& v) {
    if (!v.present()) {
        return;
    }
    map.append({QString::fromLatin1(column), v.isNull() ? SqlValue() : toSql(v.value())});
}

// ---- result values
QString readText(const SqlValue& v, const char* field);
qint64 readInteger(const SqlValue& v, const char* field);
double readReal(const SqlValue& v, const char* field);
bool readFlag(const SqlValue& v, const char* field);
QDateTime readTime(const SqlValue& v, const char* field);

// Declared without a body, so reading a field type that has no specialisation fails at compile
// time.
template <class T>
struct SqlRead;
template <> struct SqlRead<QString> { static QString read(const SqlValue& v, const char* f) { return readText(v, f); } };
template <> struct SqlRead<qint64> { static qint64 read(const SqlValue& v, const char* f) { return readInteger(v, f); } };
template <> struct SqlRead<double> { static double read(const SqlValue& v, const char* f) { return readReal(v, f); } };
template <> struct SqlRead<bool> { static bool read(const SqlValue& v, const char* f) { return readFlag(v, f); } };
template <> struct SqlRead<QDateTime> { static QDateTime read(const SqlValue& v, const char* f) { return readTime(v, f); } };

// FieldReader dereferences its pointer right after this call, so it must never return.
[[noreturn]] void throwNullColumn(const QString& key, const char* field);

// Reads a required column. The key finds the value in the row, while the field name serves for
// error messages. A column missing from the row is reported the same way as a null.
template <class T>
struct FieldReader {
    static T read(const SqlRow& row, const QString& key, const char* field) {
        const SqlValue* it = row.find(key);
        if (!it || it->isNull()) {
            throwNullColumn(key, field);
        }
        return SqlRead<T>::read(*it, field);
    }
};
// A missing column and a null both give nullopt, so a wrong key raises no error here. A value that
// is present but does not convert still throws.
template <class T>
struct FieldReader<std::optional<T>> {
    static std::optional<T> read(const SqlRow& row, const QString& key, const char* field) {
        const SqlValue* it = row.find(key);
        if (!it || it->isNull()) {
            return std::nullopt;
        }
        return SqlRead<T>::read(*it, field);
    }
};

// ---- text form
inline QString fieldText(const QString& v) { return v; }
inline QString fieldText(qint64 v) { return QString::number(v); }
QString fieldText(double v);
inline QString fieldText(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
QString fieldText(const QDateTime& v);
// The overloads for the basic types must stay above the templates: for a qint64 or double, the
// call inside finds only functions declared before this point.
template <class T>
QString fieldText(const std::optional<T>& v) {
    return v ? fieldText(*v) : QStringLiteral("null");
}
// Prints the state as well as the value: "Value(5)", "Value(null)" or "Value.absent()".
template <class T>
QString fieldText(const Value<T>& v) {
    if (!v.present()) {
        return QStringLiteral("Value.absent()");
    }
    return QStringLiteral("Value(") + (v.isNull() ? QStringLiteral("null") : fieldText(v.value())) +
           QLatin1Char(')');
}
// The caller sets first to true before the first field and passes the same variable each time.
// Fields id 7 and name x then give "id: 7, name: x".
template <class T>
void appendField(QString& out, bool& first, const char* name, const T& v) {
    if (!first) {
        out += QStringLiteral(", ");
    }
    first = false;
    out += QLatin1String(name) + QStringLiteral(": ") + fieldText(v);
}

// ---- equality and hash
inline bool fieldEquals(const QString& a, const QString& b) { return a == b; }
inline bool fieldEquals(qint64 a, qint64 b) { return a == b; }
inline bool fieldEquals(double a, double b) { return a == b; }  // NaN equals nothing
inline bool fieldEquals(bool a, bool b) { return a == b; }
bool fieldEquals(const QDateTime& a, const QDateTime& b);
template <class T>
bool fieldEquals(const std::optional<T>& a, const std::optional<T>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    // Both are filled or both empty by now; two empty ones are equal, and the test on a guards the
    // dereferences.
    return !a || fieldEquals(*a, *b);
}
inline size_t fieldHash(const QString& v) { return ::qHash(v); }
inline size_t fieldHash(qint64 v) { return ::qHash(v); }
inline size_t fieldHash(double v) { return ::qHash(v); }
inline size_t fieldHash(bool v) { return ::qHash(v); }
size_t fieldHash(const QDateTime& v);
template <class T>
size_t fieldHash(const std::optional<T>& v) {
    // The added 1 keeps a held value whose hash is 0 apart from an empty optional: 1 against 0.
    return v ? fieldHash(*v) * 31 + 1 : 0;
}
// Feed the fields in a fixed order, since the seed is shifted and mixed in and swapping two hashes
// generally changes the result. A zero hash still alters a zero seed because of the constant.
// Overflow just wraps, as the arithmetic is unsigned.
inline size_t hashCombine(size_t seed, size_t h) {
    return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// ---- JSON
inline ordered_json toJsonValue(const QString& v) { return v.toStdString(); }
inline ordered_json toJsonValue(qint64 v) { return v; }
// The JSON library writes NaN and infinities as null, which a required double field refuses when
// read back.
inline ordered_json toJsonValue(double v) { return v; }
inline ordered_json toJsonValue(bool v) { return v; }
ordered_json toJsonValue(const QDateTime& v);
template <class T>
ordered_json toJsonValue(const std::optional<T>& v) {
    // An empty optional becomes an explicit JSON null; putRowField, by contrast, leaves the column
    // out.
    return v ? toJsonValue(*v) : ordered_json(nullptr);
}

QString jsonText(const ordered_json& v, const char* field);
qint64 jsonInteger(const ordered_json& v, const char* field);
double jsonReal(const ordered_json& v, const char* field);
bool jsonFlag(const ordered_json& v, const char* field);
QDateTime jsonTime(const ordered_json& v, const char* field);
// Throws kind Type, whereas a null database column throws kind Null, so code that tells errors
// apart by kind sees two different ones.
[[noreturn]] void throwJsonNull(const char* field);

template <class T> struct JsonRead;
template <> struct JsonRead<QString> { static QString read(const ordered_json& v, const char* f) { return jsonText(v, f); } };
template <> struct JsonRead<qint64> { static qint64 read(const ordered_json& v, const char* f) { return jsonInteger(v, f); } };
template <> struct JsonRead<double> { static double read(const ordered_json& v, const char* f) { return jsonReal(v, f); } };
template <> struct JsonRead<bool> { static bool read(const ordered_json& v, const char* f) { return jsonFlag(v, f); } };
template <> struct JsonRead<QDateTime> { static QDateTime read(const ordered_json& v, const char* f) { return jsonTime(v, f); } };

// Reads a required member; one name is both the JSON key and the name in messages. On a value that
// is not an object, find gives end(), so that too is reported as a missing field.
template <class T>
struct JsonFieldReader {
    static T read(const ordered_json& object, const char* field) {
        auto it = object.find(field);
        if (it == object.end() || it->is_null()) {
            throwJsonNull(field);
        }
        return JsonRead<T>::read(*it, field);
    }
};
// Only a missing or null member becomes nullopt; a member of the wrong type still throws.
template <class T>
struct JsonFieldReader<std::optional<T>> {
    static std::optional<T> read(const ordered_json& object, const char* field) {
        auto it = object.find(field);
        if (it == object.end() || it->is_null()) {
            return std::nullopt;
        }
        return JsonRead<T>::read(*it, field);
    }
};

}  // namespace cutloom::detail
