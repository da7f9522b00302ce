#pragma once
// The values of the vendor's feed: news items and banners, their JSON forms, and the decoding of
// the feed's answers and of the caches kept in the settings table. Pure functions; no widgets, no
// network. A body or cache of the wrong shape fails with ValidationFailure (the screens show it).

#include "app/model/enums.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace cutloom {

// One object of the feed or of a cache (nlohmann's ordered_json, as every JSON form of the program).
using FeedObject = nlohmann::ordered_json;

struct NewsItem {
    QString id;
    AnnouncementKind kind = AnnouncementKind::announcement;
    QString title;
    QString body;
    QString excerpt;
    VideoSource videoSource = VideoSource::none;
    QString videoUrl;
    QString thumbnailUrl;
    QString linkUrl;
    QString linkLabel;
    bool pinned = false;
    QDateTime publishedAt;

    bool hasVideo() const { return videoSource != VideoSource::none && !videoUrl.isEmpty(); }
    bool operator==(const NewsItem&) const = default;

    // "id" must be a text (else ValidationFailure); a media URL beginning with "/" gets `base` in front.
    static NewsItem fromJson(const FeedObject& json, const QString& base = QString());
    FeedObject toJson() const;
};

struct Banner {
    QString id;
    QString title;
    QString body;
    QString linkUrl;
    QString linkLabel;
    QString imageUrl;
    BannerTone tone = BannerTone::info;
    bool dismissible = true;

    bool operator==(const Banner&) const = default;
    static Banner fromJson(const FeedObject& json);
    FeedObject toJson() const;
};

// An ISO 8601 date-time, or none for a text of another form (the empty text included).
std::optional<QDateTime> tryParseDateTime(const QString& text);

// The "data" array of a feed answer's JSON text: none when the text is not JSON; ValidationFailure
// when it is JSON of another shape (not an object, "data" not an array, an element not an object).
std::optional<QList<FeedObject>> feedDataObjects(const QString& text);
// A cache text: an empty list for none or a text that is not JSON; ValidationFailure when it is
// not an array of objects.
QList<FeedObject> cachedObjects(const std::optional<QString>& text);
// The lists kept in the caches: none when there is no cache or it does not read (not JSON, not an
// array of objects, an entry the list cannot take), so that a damaged copy is dropped and fetched
// again rather than shown as a bad answer of the service. Never throws.
std::optional<QList<NewsItem>> decodeNewsCache(const std::optional<QString>& text);
std::optional<QList<Banner>> decodeBannersCache(const std::optional<QString>& text);
QString encodeNewsCache(const QList<NewsItem>& items);
QString encodeBannersCache(const QList<Banner>& banners);
// The ids of banners_dismissed in their order, without repeats: empty for none or a text that is not
// JSON; ValidationFailure for JSON that is not an array of texts.
QStringList decodeDismissedIds(const std::optional<QString>& text);
QString encodeDismissedIds(const QStringList& ids);

// The scope word of the caches' time stamps.
inline constexpr char kFeedCacheScope[] = "public";
// "public:<ms>".
QString cacheStamp(qint64 nowMs);
// True when `stamp` is "public:<integer>" and `nowMs` lies at or after it and less than `maxAgeMs` later.
bool isFreshCacheStamp(const std::optional<QString>& stamp, qint64 nowMs, qint64 maxAgeMs);

}  // namespace cutloom
