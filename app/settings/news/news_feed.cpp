/*
 * Converts between the JSON of the news and banner feeds and the NewsItem and Banner values, and
 * does the same for the caches and the dismissed ids. feedDataObjects() takes the entries out of
 * an answer, fromJson() reads each one, and the encode and decode functions carry the lists to and
 * from cache text. Optional members of a wrong type fall back to defaults, while a wrong structure
 * or an entry without a text id throws a ValidationFailure. Text that is not JSON at all does not
 * throw. No state is kept here, and callers pass in the current time.
 */
#include "app/settings/news/news_feed.h"

#include "app/core/app_failure.h"
#include "app/l10n/catalogue_texts.h"
#include "app/l10n/localizations.h"

#include "app/model/json_io.h"

#include <QSet>
#include <QtNumeric>

namespace cutloom {

namespace {

using json::Json;

// Never returns, so callers can use a pointer or value right after the check that guards it.
// decodeCache() relies on the type being ValidationFailure to turn a bad entry into "no cache".
[[noreturn]] void badShape(const QString& detail) {
    throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::newsFeedUnreadable), detail);
}

// The member `key` when it is a text; the empty text for anything else or none.
QString textOf(const Json& object, std::string_view key) {
    const Json* value = json::find(object, key);
    return value != nullptr && value->is_string() ? json::asText(*value, key) : QString();
}

// Only a real JSON boolean counts: a 1 or the text "true" gives the fallback.
bool boolOr(const Json& object, std::string_view key, bool fallback) {
    const Json* value = json::find(object, key);
    return value != nullptr && value->is_boolean() ? value->get<bool>() : fallback;
}

// Checks the type only, so an empty text passes as an id. One entry without a text id makes the
// whole list fail, not just that entry.
QString requiredId(const Json& object) {
    const Json* id = json::find(object, "id");
    if (id == nullptr || !id->is_string()) badShape(QStringLiteral("an entry without a text \"id\""));
    return json::asText(*id, "id");
}

// Prefixes only paths that start with a slash: with base "B", "/a.png" becomes "B/a.png", while
// "a.png" and full URLs stay as they are.
QString withBase(const QString& url, const QString& base) {
    return url.startsWith(QLatin1Char('/')) ? base + url : url;
}

// A name the enum does not know gives the fallback just as a missing one does, so a new value in
// the feed does not fail the list.
template <typename E>
E enumOr(const Json& object, std::string_view key, E fallback) {
    const QString name = textOf(object, key);
    return name.isEmpty() ? fallback : enumFromName<E>(name).value_or(fallback);
}

// All or nothing: a single element that is not an object throws, and the entries before it are
// dropped with it.
QList<Json> objectsOf(const Json& array) {
    QList<Json> objects;
    objects.reserve(qsizetype(array.size()));
    for (const Json& element : array) {
        if (!element.is_object()) badShape(QStringLiteral("a list element that is not an object"));
        objects.append(element);
    }
    return objects;
}

QString compact(const Json& value) { return QString::fromStdString(json::dump(value)); }

}  // namespace

std::optional<QDateTime> tryParseDateTime(const QString& text) {
    const QString trimmed = text.trimmed();
    // Text with blanks around it is refused, not repaired; the trimmed copy serves only to detect
    // them.
    if (trimmed.isEmpty() || trimmed != text) return std::nullopt;
    QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid()) parsed = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!parsed.isValid()) return std::nullopt;
    return parsed;
}

NewsItem NewsItem::fromJson(const FeedObject& json, const QString& base) {
    NewsItem item;
    item.id = requiredId(json);
    item.kind = enumOr(json, "kind", AnnouncementKind::announcement);
    item.title = textOf(json, "title");
    item.body = textOf(json, "body");
    item.excerpt = textOf(json, "excerpt");
    item.videoSource = enumOr(json, "video_source", VideoSource::none);
    item.videoUrl = withBase(textOf(json, "video_url"), base);
    item.thumbnailUrl = withBase(textOf(json, "thumbnail_url"), base);
    item.linkUrl = textOf(json, "link_url");
    item.linkLabel = textOf(json, "link_label");
    item.pinned = boolOr(json, "pinned", false);
    // Text without an offset is read as local time. A missing or unreadable date becomes the
    // epoch, so publishedAt is a valid time in either case.
    const std::optional<QDateTime> published = tryParseDateTime(textOf(json, "published_at"));
    item.publishedAt = published ? published->toLocalTime() : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC).toLocalTime();
    return item;
}

FeedObject NewsItem::toJson() const {
    Json object = Json::object();
    object["id"] = json::text(id);
    object["kind"] = json::enumValue(kind);
    object["title"] = json::text(title);
    object["body"] = json::text(body);
    object["excerpt"] = json::text(excerpt);
    // The none value is written as an empty text, which enumOr() reads back as its fallback, again
    // none.
    object["video_source"] = json::text(videoSource == VideoSource::none ? QString() : enumName(videoSource));
    object["video_url"] = json::text(videoUrl);
    object["thumbnail_url"] = json::text(thumbnailUrl);
    object["link_url"] = json::text(linkUrl);
    object["link_label"] = json::text(linkLabel);
    object["pinned"] = pinned;
    // The literal Z is true only because of toUTC() before it: 12:00 at +02:00 is written as
    // 10:00:00.000Z. Milliseconds survive the round trip, the original offset does not.
    object["published_at"] =
        json::text(publishedAt.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z'));
    return object;
}

Banner Banner::fromJson(const FeedObject& json) {
    Banner banner;
    banner.id = requiredId(json);
    banner.title = textOf(json, "title");
    banner.body = textOf(json, "body");
    banner.linkUrl = textOf(json, "link_url");
    banner.linkLabel = textOf(json, "link_label");
    banner.imageUrl = textOf(json, "image_url");
    banner.tone = enumOr(json, "tone", BannerTone::info);
    // Defaults to true, so a banner can be closed unless the feed says false.
    banner.dismissible = boolOr(json, "dismissible", true);
    return banner;
}

FeedObject Banner::toJson() const {
    Json object = Json::object();
    object["id"] = json::text(id);
    object["title"] = json::text(title);
    object["body"] = json::text(body);
    object["link_url"] = json::text(linkUrl);
    object["link_label"] = json::text(linkLabel);
    object["image_url"] = json::text(imageUrl);
    object["tone"] = json::enumValue(tone);
    object["dismissible"] = dismissible;
    return object;
}

// Has three outcomes: nullopt for text that is not JSON, an exception for JSON of the wrong shape,
// and a list otherwise. An object without "data" counts as an empty feed, so callers must tell an
// empty list from nullopt.
std::optional<QList<FeedObject>> feedDataObjects(const QString& text) {
    const std::optional<Json> document = json::tryParse(text);
    if (!document) return std::nullopt;
    if (!document->is_object()) badShape(QStringLiteral("the answer is not a JSON object"));
    const Json* data = json::find(*document, "data");
    if (data == nullptr) return QList<FeedObject>{};
    if (!data->is_array()) badShape(QStringLiteral("\"data\" is not an array"));
    return objectsOf(*data);
}

// Missing or unparsable text gives an empty list, but valid JSON that is not an array throws.
// decodeCache() is the milder reader, returning nullopt in all of these cases.
QList<FeedObject> cachedObjects(const std::optional<QString>& text) {
    if (!text) return {};
    const std::optional<Json> document = json::tryParse(*text);
    if (!document) return {};
    if (!document->is_array()) badShape(QStringLiteral("the cache is not a JSON array"));
    return objectsOf(*document);
}

namespace {

template <typename T, typename Read>
std::optional<QList<T>> decodeCache(const std::optional<QString>& text, Read read) {
    // The nullopt means there is no usable cache, whereas the text "[]" gives an empty list that
    // is a valid result.
    const std::optional<Json> document = text ? json::tryParse(*text) : std::nullopt;
    if (!document || !document->is_array()) return std::nullopt;
    try {
        QList<T> list;
        for (const Json& object : objectsOf(*document)) list.append(read(object));
        return list;
    } catch (const ValidationFailure&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<QList<NewsItem>> decodeNewsCache(const std::optional<QString>& text) {
    // No base is passed: toJson() writes the URLs as the item holds them, after any prefix was
    // added.
    return decodeCache<NewsItem>(text, [](const Json& object) { return NewsItem::fromJson(object); });
}

std::optional<QList<Banner>> decodeBannersCache(const std::optional<QString>& text) {
    return decodeCache<Banner>(text, [](const Json& object) { return Banner::fromJson(object); });
}

QString encodeNewsCache(const QList<NewsItem>& items) {
    Json array = Json::array();
    for (const NewsItem& item : items) array.push_back(item.toJson());
    return compact(array);
}

QString encodeBannersCache(const QList<Banner>& banners) {
    Json array = Json::array();
    for (const Banner& banner : banners) array.push_back(banner.toJson());
    return compact(array);
}

QStringList decodeDismissedIds(const std::optional<QString>& text) {
    if (!text) return {};
    const std::optional<Json> document = json::tryParse(*text);
    if (!document) return {};
    if (!document->is_array()) badShape(QStringLiteral("the cache is not a JSON array"));
    QStringList ids;
    // The set makes the duplicate check quick and the list keeps the order of first appearance: a,
    // b, a gives a, b.
    QSet<QString> seen;
    for (const Json& element : *document) {
        if (!element.is_string()) badShape(QStringLiteral("a dismissed banner id that is not a text"));
        const QString id = json::asText(element, "id");
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }
    return ids;
}

QString encodeDismissedIds(const QStringList& ids) {
    Json array = Json::array();
    for (const QString& id : ids) array.push_back(json::text(id));
    return compact(array);
}

// isFreshCacheStamp() splits this text at the colon and expects exactly two parts, so the scope
// must not contain a colon itself. A change of scope makes every stored stamp stale.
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
    // With a limit of 3600000 and a stamp of 1000000, the cache is fresh at 4599999 and stale at
    // 4600000. A negative age, from a clock set back since the stamp was written, also counts as
    // stale; otherwise such a cache could stay fresh for far longer than the limit.
    return age >= 0 && age < maxAgeMs;
}

}  // namespace cutloom
