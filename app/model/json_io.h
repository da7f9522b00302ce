#pragma once
// Reading and writing the application's compact JSON forms over nlohmann's ordered_json (keeps key
// order, tells integers from reals). Readers are strict about types and throw FormatError; the few
// conversions the formats allow (an integer where a real is expected, a real truncated to whole
// milliseconds where a Part says so) are spelled out by the helper's name.

#include "app/model/enum_traits.h"
#include "app/model/format_error.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace cutloom::json {

using Json = nlohmann::ordered_json;

// Parses text; anything that is not one JSON value gives a FormatError.
Json parse(std::string_view text);
Json parse(const QByteArray& text);
Json parse(const QString& text);
// The same for outside text that may be anything: none when it is not one JSON value.
std::optional<Json> tryParse(const QByteArray& text);
std::optional<Json> tryParse(const QString& text);

// Compact text (no white space). Never fails for values built by the writers here.
std::string dump(const Json& value);

// The object itself; a FormatError naming `what` when the value is not an object.
const Json& expectObject(const Json& value, std::string_view what);
const Json& expectArray(const Json& value, std::string_view what);

// The value under `key`, or nullptr when the key is absent or null.
const Json* find(const Json& object, std::string_view key);
// The value under `key`; FormatError when absent or null.
const Json& require(const Json& object, std::string_view key);

// Conversions of one value; `key` names it in the error text.
qint64 asInteger(const Json& value, std::string_view key);          // a JSON integer only
qint64 asTruncatedInteger(const Json& value, std::string_view key); // any number, toward zero
double asReal(const Json& value, std::string_view key);             // any finite number
bool asBool(const Json& value, std::string_view key);
QString asText(const Json& value, std::string_view key);

// An enumeration value read strictly by name: ArgumentError for a name the enumeration lacks.
template <typename E>
E asEnumStrict(const Json& value, std::string_view key) {
    const QString name = asText(value, key);
    if (auto found = enumFromName<E>(name)) {
        return *found;
    }
    throw ArgumentError(QStringLiteral("Invalid value \"%1\" for %2").arg(name, enumTypeName<E>()));
}

// Writers.
Json text(const QString& value);
// A real; a non-finite value is refused with a FormatError (JSON has no form for it).
Json real(double value);
Json enumValue(auto value) { return text(enumName(value)); }

}  // namespace cutloom::json
