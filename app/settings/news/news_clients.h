#pragma once
// The clients of the vendor's news and banner feeds, with their caches in the settings table, the
// dismissed banners, and the two notifiers the screens watch. Every request goes to
// vendorApiBaseUrl without credentials, within 10 s in all and with a body of at most 2 MB. Network
// trouble (and a missing base) never fails a list: it falls back to the cache of any age, else
// empty. A body or cache of another shape fails it. UI thread; nothing here blocks it.

#include "app/core/provider_container.h"
#include "app/settings/news/news_feed.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <exception>
#include <functional>
#include <memory>

#include <QNetworkAccessManager>

namespace cutloom {

class SettingsRepository;

// Milliseconds since the Unix epoch.
using FeedClock = std::function<qint64()>;

inline constexpr int kFeedDeadlineMs = 10000;
inline constexpr qint64 kNewsCacheMaxAgeMs = 3600000;
inline constexpr qint64 kBannersCacheMaxAgeMs = 21600000;

class NewsClient {
public:
    NewsClient(QUrl base, std::shared_ptr<SettingsRepository> settings, QPointer<QNetworkAccessManager> http,
               FeedClock clock = {});
    // The feed: the fresh cache (unless forced), else the API, else the cache of any age, else empty.
    QFuture<QList<NewsItem>> list(bool force = false) const;

private:
    QUrl base_;
    std::shared_ptr<SettingsRepository> settings_;
    QPointer<QNetworkAccessManager> http_;
    FeedClock clock_;
};

class BannersClient {
public:
    BannersClient(QUrl base, std::shared_ptr<SettingsRepository> settings, QPointer<QNetworkAccessManager> http,
                  FeedClock clock = {});
    // The banners not dismissed: the fresh cache, else the API, else the cache of any age, else empty.
    QFuture<QList<Banner>> list() const;
    // Adds the id to banners_dismissed. Dismissals run one after another, so that none reads the
    // set before the one before it has written it.
    QFuture<void> dismiss(const QString& id) const;
    QFuture<QStringList> dismissedIds() const;

private:
    struct DismissQueue;
    QUrl base_;
    std::shared_ptr<SettingsRepository> settings_;
    QPointer<QNetworkAccessManager> http_;
    FeedClock clock_;
    std::shared_ptr<DismissQueue> queue_;
};

// An asynchronous value: loading until the first list arrives, then the list or the error.
template <typename T>
struct FeedValue {
    enum class Status { loading, data, error };
    Status status = Status::loading;
    QList<T> items;
    std::exception_ptr error;
};

class NewsListNotifier : public QObject {
    Q_OBJECT
public:
    explicit NewsListNotifier(std::shared_ptr<const NewsClient> client, QObject* parent = nullptr);
    const FeedValue<NewsItem>& value() const { return value_; }
    // Runs the list with force; the shown list stays until the run ends, then its list or its error
    // replaces it. Of two overlapping runs the one that ends last wins.
    QFuture<void> refresh();

Q_SIGNALS:
    void changed();

private:
    void follow(QFuture<QList<NewsItem>> run, const std::shared_ptr<QPromise<void>>& done);
    std::shared_ptr<const NewsClient> client_;
    FeedValue<NewsItem> value_;
};

class BannersNotifier : public QObject {
    Q_OBJECT
public:
    explicit BannersNotifier(std::shared_ptr<const BannersClient> client, QObject* parent = nullptr);
    const FeedValue<Banner>& value() const { return value_; }
    // Drops the banner from the value at once, then stores the dismissal.
    QFuture<void> dismiss(const QString& id);

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<const BannersClient> client_;
    FeedValue<Banner> value_;
};

extern const Provider<NewsClient> newsClientProvider;
extern const Provider<BannersClient> bannersClientProvider;
extern const Provider<NewsListNotifier> newsListProvider;
extern const Provider<BannersNotifier> bannersProvider;

}  // namespace cutloom
