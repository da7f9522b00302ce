/*
 * Fetches the news and banner lists from the vendor's service, keeps each in the settings with the
 * time it was stored, and publishes them through notifiers. A list request first looks at the
 * stored time and uses the cache while it is fresh; otherwise it asks the service, and falls back
 * to the cache of whatever age when the answer is no list. Each request is a chain of
 * continuations around one shared promise, which is settled at the end or given the exception that
 * broke the chain. Dismissed banners are kept as a separate set of ids that is subtracted from the
 * banner list last of all. The continuations run on the application's thread, which is what lets
 * the dismissal queue do without a lock.
 */
#include "app/settings/news/news_clients.h"

#include "app/core/core_providers.h"
#include "app/core/shared_qobject.h"
#include "app/data/app_settings.h"
#include "app/data/data_providers.h"
#include "app/data/settings_repository.h"
#include "app/data/vendor_api.h"
#include "app/model/json_io.h"
#include "app/tools/bounded_get.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QDateTime>
#include <QPromise>

namespace cutloom {

namespace {

// The context object for the continuations here; the application object has to exist before a
// client is used.
QObject* loop() { return QCoreApplication::instance(); }

// An empty clock means the system time in milliseconds since the epoch. A clock passed in must
// count in milliseconds too, because the cache ages are limits in milliseconds.
FeedClock orSystemClock(FeedClock clock) {
    if (clock) return clock;
    return [] { return QDateTime::currentMSecsSinceEpoch(); };
}

// Runs `step(result)` once `future` has a result; a failure goes to `promise`.
template <typename T, typename R, typename Step>
void andThen(QFuture<T> future, const std::shared_ptr<QPromise<R>>& promise, Step step) {
    // The continuation takes the future itself, not its value, so that it also runs after a
    // failure; reading the result then rethrows inside the try. An exception thrown by the step
    // itself ends up in the promise the same way. The step must settle the promise or pass it on
    // to a further andThen, or the caller waits on.
    future.then(loop(), [promise, step](QFuture<T> done) {
        try {
            if constexpr (std::is_void_v<T>) {
                // A void future has no result to read; waiting on the finished future is what
                // rethrows its failure.
                done.waitForFinished();
                step();
            } else {
                step(done.result());
            }
        } catch (...) {
            promise->setException(std::current_exception());
            promise->finish();
        }
    });
}

// Ends a chain with its single result; call it once per promise.
template <typename R>
void settle(const std::shared_ptr<QPromise<R>>& promise, const R& value) {
    promise->addResult(value);
    promise->finish();
}

// The "data" objects of an answer; none for an answer that is no list (no connection, another
// status, not JSON).
std::optional<QList<FeedObject>> answerObjects(const BoundedAnswer& answer) {
    // None sends the callers to their cache, while a list, even an empty one, replaces what is
    // stored.
    if (!answer.arrived || answer.status != 200) return std::nullopt;
    const std::optional<QString> text = decodeAnswerText(answer);
    if (!text) return std::nullopt;
    return feedDataObjects(*text);
}

QFuture<BoundedAnswer> fetch(QNetworkAccessManager* http, const QUrl& base, const QString& path) {
    return boundedGet(http, vendorEndpoint(base, path), kFeedDeadlineMs);
}

QString key(const char* name) { return QLatin1String(name); }

// Drops a cache that does not read, and its time, so that the next list fetches it again.
QFuture<void> dropCache(const std::shared_ptr<SettingsRepository>& settings, const char* cache, const char* stamp) {
    // The time goes first and the cache only after that has worked. If the second write fails,
    // what is left is a cache without a time, not a time vouching for a cache that does not read.
    // The unwrap turns the nested future into one that finishes after both writes and carries the
    // failure of either.
    return settings->put(key(stamp), std::nullopt).then(loop(), [settings, cache](QFuture<void> done) {
        done.waitForFinished();
        return settings->put(key(cache), std::nullopt);
    }).unwrap();
}

}  // namespace

NewsClient::NewsClient(QUrl base, std::shared_ptr<SettingsRepository> settings, QPointer<QNetworkAccessManager> http,
                       FeedClock clock)
    : base_(std::move(base)), settings_(std::move(settings)), http_(std::move(http)), clock_(orSystemClock(std::move(clock))) {}

// Reads the stored time, then the cache, and goes to the service only if one of them will not do.
// With force it goes there directly, but a failed fetch still falls back to the cache. An answer
// that is no list is therefore not an error for the caller; a failure of the settings is.
QFuture<QList<NewsItem>> NewsClient::list(bool force) const {
    auto promise = std::make_shared<QPromise<QList<NewsItem>>>();
    promise->start();
    QFuture<QList<NewsItem>> result = promise->future();
    // The chain works on copies and never on this, so the client may be destroyed while a request
    // is under way.
    const auto settings = settings_;
    const QUrl base = base_;
    const QPointer<QNetworkAccessManager> http = http_;
    const FeedClock clock = clock_;
    const auto fromApi = [promise, settings, base, http, clock] {
        andThen(fetch(http.data(), base, QStringLiteral("/v1/announcements")), promise,
                [promise, settings, base, clock](const BoundedAnswer& answer) {
                    const std::optional<QList<FeedObject>> objects = answerObjects(answer);
                    if (!objects) {
                        andThen(settings->getSettingValue(key(setting_keys::announcementsCache)), promise,
                                [promise, settings](const std::optional<QString>& cache) {
                                    const std::optional<QList<NewsItem>> items = decodeNewsCache(cache);
                                    // After a failed fetch the age of the cache no longer matters:
                                    // an old list is better than none. Without any cache the
                                    // result is an empty list. A cache that is there but does not
                                    // read is dropped below, and the result is empty as well.
                                    if (items || !cache) return settle(promise, items.value_or(QList<NewsItem>()));
                                    andThen(dropCache(settings, setting_keys::announcementsCache,
                                                      setting_keys::announcementsCacheAt),
                                            promise, [promise] { settle(promise, QList<NewsItem>()); });
                                });
                        return;
                    }
                    QList<NewsItem> items;
                    const QString prefix = base.toString(QUrl::FullyEncoded);
                    for (const FeedObject& object : *objects) items.append(NewsItem::fromJson(object, prefix));
                    // The list first, its time after it.
                    andThen(settings->put(key(setting_keys::announcementsCache), encodeNewsCache(items)), promise,
                            [promise, settings, clock, items] {
                                // Were the time written first and the list then failed to store,
                                // the old list would pass as fresh. The caller gets the items only
                                // after both writes.
                                andThen(settings->put(key(setting_keys::announcementsCacheAt), cacheStamp(clock())), promise,
                                        [promise, items] { settle(promise, items); });
                            });
                });
    };
    if (force) {
        fromApi();
        return result;
    }
    andThen(settings->getSettingValue(key(setting_keys::announcementsCacheAt)), promise,
            [promise, settings, clock, fromApi](const std::optional<QString>& stamp) {
                const qint64 now = clock();
                andThen(settings->getSettingValue(key(setting_keys::announcementsCache)), promise,
                        [promise, settings, stamp, now, fromApi](const std::optional<QString>& cache) {
                            // Both parts are needed: a fresh time without a cache leads to a
                            // fetch, and so does a cache whose time is missing or too old.
                            if (!cache || !isFreshCacheStamp(stamp, now, kNewsCacheMaxAgeMs)) return fromApi();
                            if (const std::optional<QList<NewsItem>> items = decodeNewsCache(cache)) {
                                return settle(promise, *items);
                            }
                            // The time was fresh but the text does not decode, so both entries are
                            // cleared before the service is asked.
                            andThen(dropCache(settings, setting_keys::announcementsCache,
                                              setting_keys::announcementsCacheAt),
                                    promise, fromApi);
                        });
            });
    return result;
}

// The dismissals waiting to be stored. Copies of a client share one queue through the pointer, so
// they take turns as well. Running is true from the first job until the queue is found empty, and
// it keeps a second chain from starting beside the first.
struct BannersClient::DismissQueue {
    struct Job {
        QString id;
        std::shared_ptr<QPromise<void>> promise;
    };
    QList<Job> jobs;
    bool running = false;
};

BannersClient::BannersClient(QUrl base, std::shared_ptr<SettingsRepository> settings, QPointer<QNetworkAccessManager> http,
                             FeedClock clock)
    : base_(std::move(base)),
      settings_(std::move(settings)),
      http_(std::move(http)),
      clock_(orSystemClock(std::move(clock))),
      queue_(std::make_shared<DismissQueue>()) {}

// Reads the stored set afresh on each call, so it reflects the dismissals written so far, not
// those still queued.
QFuture<QStringList> BannersClient::dismissedIds() const {
    auto promise = std::make_shared<QPromise<QStringList>>();
    promise->start();
    QFuture<QStringList> result = promise->future();
    andThen(settings_->getSettingValue(key(setting_keys::bannersDismissed)), promise,
            [promise](const std::optional<QString>& text) { settle(promise, decodeDismissedIds(text)); });
    return result;
}

// Takes the same path as the news list but has no force, and ends through finish, which removes
// the dismissed banners.
QFuture<QList<Banner>> BannersClient::list() const {
    auto promise = std::make_shared<QPromise<QList<Banner>>>();
    promise->start();
    QFuture<QList<Banner>> result = promise->future();
    const auto settings = settings_;
    const QUrl base = base_;
    const QPointer<QNetworkAccessManager> http = http_;
    const FeedClock clock = clock_;
    // A copy, because dismissedIds is called late in the chain, when the original client may be
    // gone.
    const BannersClient self = *this;
    // The dismissed banners leave every list, fetched or cached.
    const auto finish = [promise, self](const QList<Banner>& banners) {
        // The ids are read at the very end, so a dismissal stored while the request was running
        // still counts.
        andThen(self.dismissedIds(), promise, [promise, banners](const QStringList& dismissed) {
            QList<Banner> shown;
            for (const Banner& banner : banners) {
                if (!dismissed.contains(banner.id)) shown.append(banner);
            }
            settle(promise, shown);
        });
    };
    const auto fromApi = [promise, settings, http, base, clock, finish] {
        andThen(fetch(http.data(), base, QStringLiteral("/v1/banners")), promise,
                [promise, settings, clock, finish](const BoundedAnswer& answer) {
                    const std::optional<QList<FeedObject>> objects = answerObjects(answer);
                    if (!objects) {
                        andThen(settings->getSettingValue(key(setting_keys::bannersCache)), promise,
                                [promise, settings, finish](const std::optional<QString>& cache) {
                                    const std::optional<QList<Banner>> banners = decodeBannersCache(cache);
                                    // As with the news, a cache of any age serves after a failed
                                    // fetch, and it too passes through the dismissed set.
                                    if (banners || !cache) return finish(banners.value_or(QList<Banner>()));
                                    andThen(dropCache(settings, setting_keys::bannersCache, setting_keys::bannersCacheAt),
                                            promise, [finish] { finish(QList<Banner>()); });
                                });
                        return;
                    }
                    QList<Banner> banners;
                    for (const FeedObject& object : *objects) banners.append(Banner::fromJson(object));
                    // The full list is cached, dismissed banners included; the filter is applied
                    // on each reading and never to what is stored.
                    andThen(settings->put(key(setting_keys::bannersCache), encodeBannersCache(banners)), promise,
                            [promise, settings, clock, banners, finish] {
                                andThen(settings->put(key(setting_keys::bannersCacheAt), cacheStamp(clock())), promise,
                                        [banners, finish] { finish(banners); });
                            });
                });
    };
    andThen(settings->getSettingValue(key(setting_keys::bannersCacheAt)), promise,
            [promise, settings, clock, fromApi, finish](const std::optional<QString>& stamp) {
                // A time that is too old settles the matter without reading the cache; fromApi
                // reads it later if the fetch fails.
                if (!isFreshCacheStamp(stamp, clock(), kBannersCacheMaxAgeMs)) {
                    fromApi();
                    return;
                }
                andThen(settings->getSettingValue(key(setting_keys::bannersCache)), promise,
                        [promise, settings, fromApi, finish](const std::optional<QString>& cache) {
                            if (const std::optional<QList<Banner>> banners = decodeBannersCache(cache)) {
                                return finish(*banners);
                            }
                            // Here the banners differ from the news: a fresh time without a cache
                            // gives an empty list and no request.
                            if (!cache) return finish(QList<Banner>());
                            andThen(dropCache(settings, setting_keys::bannersCache, setting_keys::bannersCacheAt),
                                    promise, fromApi);
                        });
            });
    return result;
}

// Storing an id means reading the whole set and writing it back, so two dismissals at once could
// lose one. With x stored, dismissing a and b together would let both read x, and the later write
// would drop the other's id. Queued, a writes x, a and then b reads that and writes x, a, b. Call
// it on the application's thread, where the queue is worked off.
QFuture<void> BannersClient::dismiss(const QString& id) const {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> result = promise->future();
    const std::shared_ptr<DismissQueue> queue = queue_;
    queue->jobs.append({id, promise});
    // A chain is already running and will reach this job after the ones before it.
    if (queue->running) return result;
    queue->running = true;
    const auto settings = settings_;
    // One dismissal at a time: read the set, add the id, write it back, then the next.
    auto next = std::make_shared<std::function<void()>>();
    *next = [queue, settings, next] {
        if (queue->jobs.isEmpty()) {
            // Cleared so that the next dismissal starts a new chain.
            queue->running = false;
            *next = nullptr;  // ends the self-reference
            return;
        }
        const DismissQueue::Job job = queue->jobs.takeFirst();
        // A failure belongs to its own job only: that caller gets the exception and the queue
        // moves on to the next.
        const auto fail = [job, next](const std::exception_ptr& error) {
            job.promise->setException(error);
            job.promise->finish();
            (*next)();
        };
        // Uses then directly, because andThen would end the promise on a failure without starting
        // the next job, and the queue would stand still with running set.
        settings->getSettingValue(key(setting_keys::bannersDismissed))
            .then(loop(), [job, settings, next, fail](QFuture<std::optional<QString>> read) {
                QStringList ids;
                try {
                    ids = decodeDismissedIds(read.result());
                } catch (...) {
                    fail(std::current_exception());
                    return;
                }
                // Dismissing the same banner twice stores its id once; the second call still
                // writes and succeeds.
                if (!ids.contains(job.id)) ids.append(job.id);
                settings->put(key(setting_keys::bannersDismissed), encodeDismissedIds(ids))
                    .then(loop(), [job, next, fail](QFuture<void> written) {
                        try {
                            written.waitForFinished();
                        } catch (...) {
                            fail(std::current_exception());
                            return;
                        }
                        // The job is reported only once its write is done. A dismissal made in
                        // response finds the queue still running and simply joins it.
                        job.promise->finish();
                        (*next)();
                    });
            });
    };
    (*next)();
    return result;
}

NewsListNotifier::NewsListNotifier(std::shared_ptr<const NewsClient> client, QObject* parent)
    : QObject(parent), client_(std::move(client)) {
    follow(client_->list(false), nullptr);
}

// Shared by the first load and by refresh; done is null for the first load, as nobody waits for
// it.
void NewsListNotifier::follow(QFuture<QList<NewsItem>> run, const std::shared_ptr<QPromise<void>>& done) {
    QPointer<NewsListNotifier> self(this);
    run.then(this, [self, done](QFuture<QList<NewsItem>> finished) {
        if (self) {
            try {
                // The result is read before the error and status are touched, so a failed run goes
                // to the catch with nothing half updated.
                self->value_.items = finished.result();
                self->value_.error = nullptr;
                self->value_.status = FeedValue<NewsItem>::Status::data;
            } catch (...) {
                self->value_.items.clear();
                self->value_.error = std::current_exception();
                self->value_.status = FeedValue<NewsItem>::Status::error;
            }
            Q_EMIT self->changed();
        }
        // Finished after the signal, so whoever waits for refresh already finds the new value. The
        // failure is not passed on here; it is in the value's error.
        if (done) done->finish();
    });
}

// The status does not go back to loading, so the present items stay in view until the new ones
// arrive.
QFuture<void> NewsListNotifier::refresh() {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> result = done->future();
    follow(client_->list(true), done);
    return result;
}

BannersNotifier::BannersNotifier(std::shared_ptr<const BannersClient> client, QObject* parent)
    : QObject(parent), client_(std::move(client)) {
    // The list is loaded once, here; later changes to the value come from dismiss.
    QPointer<BannersNotifier> self(this);
    client_->list().then(this, [self](QFuture<QList<Banner>> finished) {
        if (!self) return;
        // A dismissal made while the list loaded still holds: the stored set is read by the list.
        try {
            self->value_.items = finished.result();
            self->value_.status = FeedValue<Banner>::Status::data;
        } catch (...) {
            self->value_.error = std::current_exception();
            self->value_.status = FeedValue<Banner>::Status::error;
        }
        Q_EMIT self->changed();
    });
}

// The banner leaves the value and listeners hear of it at once, before anything is stored. If
// storing fails, the returned future carries the error and the banner stays out of the present
// value. The id is read again after the signal, so the caller's string must survive whatever the
// listeners do, such as deleting the card that asked.
QFuture<void> BannersNotifier::dismiss(const QString& id) {
    QList<Banner> kept;
    for (const Banner& banner : value_.items) {
        if (banner.id != id) kept.append(banner);
    }
    value_.items = kept;
    // A dismissal before the list has arrived counts as data with the items known so far; the
    // loaded list replaces them when it comes.
    if (value_.status == FeedValue<Banner>::Status::loading) value_.status = FeedValue<Banner>::Status::data;
    value_.error = nullptr;
    Q_EMIT changed();
    return client_->dismiss(id);
}

namespace {
template <typename T>
std::shared_ptr<T> laterDeleted(T* object) {
    return sharedQObject(object);
}
}  // namespace

// The client holds the network manager weakly and does not keep it alive; the pointer is resolved
// at each fetch, not when the client is made.
const Provider<NewsClient> newsClientProvider(QStringLiteral("newsClientProvider"), [](ProviderRef& ref) {
    return std::make_shared<NewsClient>(*ref.watch(vendorApiBaseUrlProvider), ref.read(settingsRepositoryProvider),
                                        QPointer<QNetworkAccessManager>(ref.read(httpClientProvider).get()));
});

const Provider<BannersClient> bannersClientProvider(QStringLiteral("bannersClientProvider"), [](ProviderRef& ref) {
    return std::make_shared<BannersClient>(*ref.watch(vendorApiBaseUrlProvider), ref.read(settingsRepositoryProvider),
                                           QPointer<QNetworkAccessManager>(ref.read(httpClientProvider).get()));
});

const Provider<NewsListNotifier> newsListProvider(QStringLiteral("newsListProvider"), [](ProviderRef& ref) {
    return laterDeleted(new NewsListNotifier(ref.watch(newsClientProvider)));
});

// The notifier shares ownership of its client, so the client lasts at least as long as the
// notifier.
const Provider<BannersNotifier> bannersProvider(QStringLiteral("bannersProvider"), [](ProviderRef& ref) {
    return laterDeleted(new BannersNotifier(ref.watch(bannersClientProvider)));
});

}  // namespace cutloom
