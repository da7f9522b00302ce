#include "app/model/doc_json.h"

namespace cutloom::doc {

double real(const Json& object, std::string_view key, double fallback) {
    const Json* value = json::find(object, key);
    return value ? json::asReal(*value, key) : fallback;
}

double requiredReal(const Json& object, std::string_view key) {
    return json::asReal(json::require(object, key), key);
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
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            c = QLatin1Char(' ');
        }
    }
    return line;
}

std::optional<QString> optionalText(const Json& object, std::string_view key) {
    const Json* value = json::find(object, key);
    if (!value) return std::nullopt;
    return json::asText(*value, key);
}

const Json* objectOrNull(const Json& object, std::string_view key) {
    const Json* value = json::find(object, key);
    return value && value->is_object() ? value : nullptr;
}

}  // namespace cutloom::doc
