#include "app/model/json_io.h"

#include "app/core/checked_number.h"

#include <cmath>
#include <cstring>

namespace cutloom::json {

namespace {
QString keyText(std::string_view key) {
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

[[noreturn]] void typeError(std::string_view key, const char* expected, const Json& value) {
    throw FormatError(QStringLiteral("\"%1\" must be %2, not %3")
                          .arg(keyText(key), QLatin1String(expected), QLatin1String(value.type_name())));
}
}  // namespace

// nlohmann's reader takes a NUL byte for the end of the text, so a value followed by a NUL and
// anything at all would read as that value. JSON allows no raw NUL anywhere (in a text it is written
// \u0000): such a text is no JSON.
namespace {
bool holdsNulByte(std::string_view text) { return text.find('\0') != std::string_view::npos; }
}  // namespace

Json parse(std::string_view text) {
    if (holdsNulByte(text)) {
        throw FormatError(QStringLiteral("Not valid JSON: a NUL byte at offset %1").arg(qint64(text.find('\0'))));
    }
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        throw FormatError(QStringLiteral("Not valid JSON: ") + QString::fromUtf8(e.what()));
    }
}

Json parse(const QByteArray& text) {
    return parse(std::string_view(text.constData(), std::size_t(text.size())));
}

Json parse(const QString& text) {
    return parse(text.toUtf8());
}

std::optional<Json> tryParse(const QByteArray& text) {
    if (holdsNulByte(std::string_view(text.constData(), std::size_t(text.size())))) return std::nullopt;
    Json value = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::optional<Json> tryParse(const QString& text) { return tryParse(text.toUtf8()); }

std::string dump(const Json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

const Json& expectObject(const Json& value, std::string_view what) {
    if (!value.is_object()) {
        typeError(what, "an object", value);
    }
    return value;
}

const Json& expectArray(const Json& value, std::string_view what) {
    if (!value.is_array()) {
        typeError(what, "an array", value);
    }
    return value;
}

const Json* find(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    // The readers look up every field by name in objects that keep their keys in a list; most of
    // our keys are one or two letters, so the first letter settles nearly every comparison before
    // memcmp is called.
    const std::size_t size = key.size();
    for (const auto& [name, value] : object.get_ref<const Json::object_t&>()) {
        if (name.size() == size && (size == 0 || (name[0] == key[0] && std::memcmp(name.data(), key.data(), size) == 0))) {
            return value.is_null() ? nullptr : &value;
        }
    }
    return nullptr;
}

const Json& require(const Json& object, std::string_view key) {
    if (const Json* value = find(object, key)) {
        return *value;
    }
    throw FormatError(QStringLiteral("Missing required key \"%1\"").arg(keyText(key)));
}

qint64 asInteger(const Json& value, std::string_view key) {
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<qint64>();
    }
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max())) {
            throw FormatError(QStringLiteral("\"%1\" is out of range").arg(keyText(key)));
        }
        return qint64(u);
    }
    typeError(key, "an integer", value);
}

qint64 asTruncatedInteger(const Json& value, std::string_view key) {
    if (value.is_number_integer()) {
        return asInteger(value, key);
    }
    if (value.is_number_float()) {
        if (const auto whole = checkedInteger(value.get<double>(), Rounding::towardZero)) {
            return *whole;
        }
        throw FormatError(QStringLiteral("\"%1\" is out of range").arg(keyText(key)));
    }
    typeError(key, "a number", value);
}

double asReal(const Json& value, std::string_view key) {
    if (!value.is_number()) {
        typeError(key, "a number", value);
    }
    const double d = value.get<double>();
    // A literal beyond the range of a double parses as infinity; it could never be written back.
    if (!std::isfinite(d)) {
        throw FormatError(QStringLiteral("\"%1\" is out of range").arg(keyText(key)));
    }
    return d;
}

bool asBool(const Json& value, std::string_view key) {
    if (!value.is_boolean()) {
        typeError(key, "a boolean", value);
    }
    return value.get<bool>();
}

QString asText(const Json& value, std::string_view key) {
    if (!value.is_string()) {
        typeError(key, "a text", value);
    }
    const auto& s = value.get_ref<const std::string&>();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

Json text(const QString& value) {
    return Json(value.toStdString());
}

Json real(double value) {
    if (!std::isfinite(value)) {
        throw FormatError(QStringLiteral("A number that is not finite cannot be written"));
    }
    return Json(value);
}

}  // namespace cutloom::json
