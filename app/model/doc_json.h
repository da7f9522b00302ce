#pragma once
// Reading helpers of the reel document's JSON form. A key that is absent or null takes the field's
// default; a present value of the wrong JSON type is a FormatError that makes the whole document
// unreadable. Whole numbers read from numbers are truncated toward zero; colours and a few counts
// must be JSON integers.

#include "app/model/json_io.h"

#include <functional>
#include <vector>

namespace cutloom::doc {

using json::Json;

double real(const Json& object, std::string_view key, double fallback);

// The span a stored real is held within when read. Every value the editor can set lies inside its
// span and reads unchanged; a value beyond it (a hand-made or damaged document, a literal beyond
// the range of a double) is clamped to the nearer end, so that no caller meets a number that
// overflows what it turns it into (pixels, percentages, sample counts).
struct RealRange {
    double lowest;
    double highest;
};
// Positions: fractions of the frame or layer, up to ten frames beyond either edge.
inline constexpr RealRange kPositionRange{-10, 10};
// Widths, heights, scale and zoom factors: up to ten times the frame.
inline constexpr RealRange kScaleRange{0, 10};
// Volumes and gains: the editor's 0 to 200 %.
inline constexpr RealRange kVolumeRange{0, 2};
inline constexpr RealRange kOpacityRange{0, 1};
// Rotations in degrees: ten turns either way.
inline constexpr RealRange kRotationRange{-3600, 3600};
// A segment's stored speed: taken as it stands within this span (its users clamp it further).
inline constexpr RealRange kStoredSpeedRange{0.01, 100};

// A number held within `range` (an infinity too); a value of another type is a FormatError.
double asReal(const Json& value, std::string_view key, RealRange range);
double real(const Json& object, std::string_view key, double fallback, RealRange range);
double requiredReal(const Json& object, std::string_view key, RealRange range);
// A time or length in milliseconds: any number, truncated and held within
// -kLongestReelTimeMs..kLongestReelTimeMs (app/core/checked_number.h), the times a reel can show and
// render, so that one time turned into frames or samples fits and sums of them saturate.
qint64 asTime(const Json& value, std::string_view key);
qint64 time(const Json& object, std::string_view key, qint64 fallback);
qint64 requiredTime(const Json& object, std::string_view key);
// A clip's place or length in milliseconds (its start, end, duration, in point, offset, fades): as
// a time above, and raised to 0 when negative, since no clip starts before the reel or its source,
// nor lasts less than nothing.
qint64 clipTime(const Json& object, std::string_view key, qint64 fallback);
qint64 requiredClipTime(const Json& object, std::string_view key);
double requiredReal(const Json& object, std::string_view key);
qint64 whole(const Json& object, std::string_view key, qint64 fallback);   // any number, truncated
qint64 requiredWhole(const Json& object, std::string_view key);
qint64 integer(const Json& object, std::string_view key, qint64 fallback); // a JSON integer only
quint32 color(const Json& object, std::string_view key, quint32 fallback);  // JSON integer 0..0xFFFFFFFF
std::optional<quint32> optionalColor(const Json& object, std::string_view key);
quint32 asColor(const Json& value, std::string_view key);
bool boolean(const Json& object, std::string_view key, bool fallback);
QString text(const Json& object, std::string_view key, const QString& fallback = {});
QString requiredText(const Json& object, std::string_view key);
std::optional<QString> optionalText(const Json& object, std::string_view key);
// A required id: a FormatError when it holds a comma or a control character (a line break),
// which no id of ours has and which would split a line of the subtitle file it names a style in.
QString requiredId(const Json& object, std::string_view key);
// `text` with every control character (line breaks too) made a space: for names that end up on one
// line of a file.
QString singleLine(const QString& text);
// The value when it is an object, else nullptr (the lenient parts: "not an object gives none").
const Json* objectOrNull(const Json& object, std::string_view key);

// By name, taking the fallback for a missing value, one that is not a text, or an unknown name.
template <typename E>
E lenientEnum(const Json& object, std::string_view key, E fallback) {
    const Json* value = json::find(object, key);
    if (!value || !value->is_string()) {
        return fallback;
    }
    return enumFromName<E>(json::asText(*value, key), fallback);
}

// Required by name; a missing or unknown name is a FormatError.
template <typename E>
E strictEnum(const Json& object, std::string_view key) {
    const QString name = json::asText(json::require(object, key), key);
    if (auto found = enumFromName<E>(name)) {
        return *found;
    }
    throw FormatError(QStringLiteral("Unknown %1 \"%2\"").arg(enumTypeName<E>(), name));
}

// An array under `key` (absent or null: empty), each element read by `read`; a null element is a
// FormatError, as is a value that is not an array.
template <typename T, typename F>
std::vector<T> list(const Json& object, std::string_view key, F read) {
    std::vector<T> out;
    const Json* value = json::find(object, key);
    if (!value) {
        return out;
    }
    json::expectArray(*value, key);
    out.reserve(value->size());
    for (const Json& element : *value) {
        if (element.is_null()) {
            throw FormatError(QStringLiteral("A null element in \"%1\"").arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
        }
        out.push_back(read(element));
    }
    return out;
}

// An object under `key` (absent or null: empty) whose every value is read by `read`; map order is
// kept.
template <typename T, typename F>
std::vector<std::pair<QString, T>> map(const Json& object, std::string_view key, F read) {
    std::vector<std::pair<QString, T>> out;
    const Json* value = json::find(object, key);
    if (!value) {
        return out;
    }
    json::expectObject(*value, key);
    out.reserve(value->size());
    for (auto it = value->begin(); it != value->end(); ++it) {
        if (it->is_null()) {
            throw FormatError(QStringLiteral("A null value in \"%1\"").arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
        }
        out.emplace_back(QString::fromStdString(it.key()), read(*it));
    }
    return out;
}

}  // namespace cutloom::doc
