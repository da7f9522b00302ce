#include "app/settings/news/news_feed.h"

#include "app/core/app_failure.h"
#include "app/l10n/localizations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QtNumeric>

namespace cutloom {

namespace {

[[noreturn]] void badShape(const QString& detail) {
    throw ValidationFailure(defaultLocalizations()->newsFeedUnreadable(), detail);
}

QString textOf(const QJsonObject& json, const char* key) {
    const QJsonValue value = json.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

QString requiredId(const QJsonObject& json) {
    const QJsonValue id = json.value(QStringLiteral("id"));
    if (!id.isString()) badShape(QStringLiteral("an entry without a text \"id\""));
    return id.toString();
}

QString withBase(const QString& url, const QString& base) {
    return url.startsWith(QLatin1Char('/')) ? base + url : url;
}

template <typename E>
E enumOr(const QJsonValue& value, E fallback) {
    if (!value.isString()) return fallback;
    return enumFromName<E>(value.toString()).value_or(fallback);
}

QJsonArray parseArray(const QString& text, bool& isJson) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    isJson = error.error == QJsonParseError::NoError;
    if (!isJson) return {};
    if (!doc.isArray()) badShape(QStringLiteral("the cache is not a JSON array"));
    return doc.array();
}

QList<QJsonObject> objectsOf(const QJsonArray& array) {
    QList<QJsonObject> objects;
    objects.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject()) badShape(QStringLiteral("a list element that is not an object"));
        objects.append(element.toObject());
    }
    return objects;
}

}  // namespace

std::optional<QDateTime> tryParseDateTime(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed != text) return std::nullopt;
    QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid()) parsed = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!parsed.isValid()) return std::nullopt;
    return parsed;
}

NewsItem NewsItem::fromJson(const QJsonObject& json, const QString& base) {
    NewsItem item;
    item.id = requiredId(json);
    item.kind = enumOr(json.value(QStringLiteral("kind")), AnnouncementKind::announcement);
    item.title = textOf(json, "title");
    item.body = textOf(json, "body");
    item.excerpt = textOf(json, "excerpt");
    item.videoSource = enumOr(json.value(QStringLiteral("video_source")), VideoSource::none);
    item.videoUrl = withBase(textOf(json, "video_url"), base);
    item.thumbnailUrl = withBase(textOf(json, "thumbnail_url"), base);
    item.linkUrl = textOf(json, "link_url");
    item.linkLabel = textOf(json, "link_label");
    item.pinned = json.value(QStringLiteral("pinned")).toBool(false);
    const std::optional<QDateTime> published = tryParseDateTime(textOf(json, "published_at"));
    item.publishedAt = published ? published->toLocalTime() : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC).toLocalTime();
    return item;
}

QJsonObject NewsItem::toJson() const {
    QJsonObject json;
    json.insert(QStringLiteral("id"), id);
    json.insert(QStringLiteral("kind"), enumName(kind));
    json.insert(QStringLiteral("title"), title);
    json.insert(QStringLiteral("body"), body);
    json.insert(QStringLiteral("excerpt"), excerpt);
    json.insert(QStringLiteral("video_source"), videoSource == VideoSource::none ? QString() : enumName(videoSource));
    json.insert(QStringLiteral("video_url"), videoUrl);
    json.insert(QStringLiteral("thumbnail_url"), thumbnailUrl);
    json.insert(QStringLiteral("link_url"), linkUrl);
    json.insert(QStringLiteral("link_label"), linkLabel);
    json.insert(QStringLiteral("pinned"), pinned);
    json.insert(QStringLiteral("published_at"), publishedAt.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z'));
    return json;
}

Banner Banner::fromJson(const QJsonObject& json) {
    Banner banner;
    banner.id = requiredId(json);
    banner.title = textOf(json, "title");
    banner.body = textOf(json, "body");
    banner.linkUrl = textOf(json, "link_url");
    banner.linkLabel = textOf(json, "link_label");
    banner.imageUrl = textOf(json, "image_url");
    banner.tone = enumOr(json.value(QStringLiteral("tone")), BannerTone::info);
    banner.dismissible = json.value(QStringLiteral("dismissible")).toBool(true);
    return banner;
}

QJsonObject Banner::toJson() const {
    QJsonObject json;
    json.insert(QStringLiteral("id"), id);
    json.insert(QStringLiteral("title"), title);
    json.insert(QStringLiteral("body"), body);
    json.insert(QStringLiteral("link_url"), linkUrl);
    json.insert(QStringLiteral("link_label"), linkLabel);
    json.insert(QStringLiteral("image_url"), imageUrl);
    json.insert(QStringLiteral("tone"), enumName(tone));
    json.insert(QStringLiteral("dismissible"), dismissible);
    return json;
}

std::optional<QList<QJsonObject>> feedDataObjects(const QString& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) return std::nullopt;
    if (!doc.isObject()) badShape(QStringLiteral("the answer is not a JSON object"));
    const QJsonValue data = doc.object().value(QStringLiteral("data"));
    if (data.isUndefined() || data.isNull()) return QList<QJsonObject>{};
    if (!data.isArray()) badShape(QStringLiteral("\"data\" is not an array"));
    return objectsOf(data.toArray());
}

QList<QJsonObject> cachedObjects(const std::optional<QString>& text) {
    if (!text) return {};
    bool isJson = false;
    const QJsonArray array = parseArray(*text, isJson);
    if (!isJson) return {};
    return objectsOf(array);
}

QList<NewsItem> decodeNewsCache(const std::optional<QString>& text) {
    QList<NewsItem> items;
    for (const QJsonObject& object : cachedObjects(text)) items.append(NewsItem::fromJson(object));
    return items;
}

QList<Banner> decodeBannersCache(const std::optional<QString>& text) {
    QList<Banner> banners;
    for (const QJsonObject& object : cachedObjects(text)) banners.append(Banner::fromJson(object));
    return banners;
}

QString encodeNewsCache(const QList<NewsItem>& items) {
    QJsonArray array;
    for (const NewsItem& item : items) array.append(item.toJson());
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QString encodeBannersCache(const QList<Banner>& banners) {
    QJsonArray array;
    for (const Banner& banner : banners) array.append(banner.toJson());
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QStringList decodeDismissedIds(const std::optional<QString>& text) {
    if (!text) return {};
    bool isJson = false;
    const QJsonArray array = parseArray(*text, isJson);
    if (!isJson) return {};
    QStringList ids;
    QSet<QString> seen;
    for (const QJsonValue& element : array) {
        if (!element.isString()) badShape(QStringLiteral("a dismissed banner id that is not a text"));
        const QString id = element.toString();
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }
    return ids;
}

QString encodeDismissedIds(const QStringList& ids) {
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact));
}

QString cacheStamp(qint64 nowMs) { return QLatin1String(kFeedCacheScope) + QLatin1Char(':') + QString::number(nowMs); }

bool isFreshCacheStamp(const std::optional<QString>& stamp, qint64 nowMs, qint64 maxAgeMs) {
    if (!stamp) return false;
    const QStringList parts = stamp->split(QLatin1Char(':'));
    if (parts.size() != 2 || parts[0] != QLatin1String(kFeedCacheScope)) return false;
    bool ok = false;
    const qint64 at = parts[1].toLongLong(&ok);
    if (!ok) return false;
    // A stamp from far enough away that the difference does not fit is no fresher than any other.
    qint64 age = 0;
    if (qSubOverflow(nowMs, at, &age)) return false;
    return age >= 0 && age < maxAgeMs;
}

}  // namespace cutloom
