// The vendor feed: the JSON forms of items and banners, the caches and their times, the fall-backs
// without a connection, the shapes that fail a list, the dismissed banners, the bounded requests.

#include "app/core/app_failure.h"
#include "app/data/app_database.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/data/settings_repository.h"
#include "app/data/vendor_api.h"
#include "app/model/json_io.h"
#include "app/settings/feedback/vendor_api_client.h"
#include "app/settings/news/news_clients.h"
#include "app/tools/bounded_get.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <limits>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// The clients receive this value through their clock function, so ages in the tables are exact to
// the millisecond: kNow - 60000 is one minute old however slowly the test runs.
constexpr qint64 kNow = 1767000000000;  // a fixed "now" of the clients' clock

// One arg() call fills both places of %1, so the id shows up in the title as well. The id is put
// in unescaped and therefore has to be plain text without quotes or backslashes.
QByteArray itemJson(const QString& id) {
    return QStringLiteral("{\"id\":\"%1\",\"kind\":\"announcement\",\"title\":\"T %1\",\"published_at\":\"2025-01-05T09:30:00Z\"}").arg(id).toUtf8();
}
// The elements are joined as they are, so each must already be a complete JSON value.
QByteArray feed(const QList<QByteArray>& elements) { return "{\"data\":[" + elements.join(',') + "]}"; }

// Order and repeats are kept, so comparing the result checks the order of a list as well as its
// contents.
QStringList idsOf(const QList<NewsItem>& items) {
    QStringList ids;
    for (const NewsItem& item : items) ids << item.id;
    return ids;
}
QStringList idsOf(const QList<Banner>& banners) {
    QStringList ids;
    for (const Banner& banner : banners) ids << banner.id;
    return ids;
}

// Everything a client needs for one test: a settings store in its own folder, a local server and a
// network manager. It is a local of the test body, so stored keys and request counts do not carry
// over from one data row to the next. Clients take a raw pointer to http and must be gone before
// the fixture is.
struct Fixture {
    TempDir dir;
    // The members are built in the order they are declared, and this initialiser calls
    // dir.filePath(), so dir has to stay above it. Destruction runs the other way round: the
    // database goes before its folder.
    std::shared_ptr<AppDatabase> database = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("cutloom.sqlite")));
    // The repository gets a bare pointer, not a share of the database. Declared after the
    // database, the fixture's own share of it is released first.
    std::shared_ptr<SettingsRepository> settings = std::make_shared<SettingsRepository>(database.get());
    FakeHttpServer server;
    QNetworkAccessManager http;
    Fixture() { server.listen(); }

    // Returns once the write has ended, so a client made afterwards finds the value. A failed
    // QVERIFY leaves put() alone: the test is marked as failed, but its body goes on with the next
    // statement.
    void put(const QString& key, const std::optional<QString>& value) {
        QVERIFY(waitForFuture(settings->put(key, value)));
    }
    // An empty optional means that nothing is stored under the key. The damaged cache test relies
    // on that to tell a removed key from one that holds an empty text.
    std::optional<QString> get(const QString& key) {
        auto future = settings->getSettingValue(key);
        waitForFuture(future);
        return future.result();
    }
    QUrl base() const { return server.url(QStringLiteral("/")).adjusted(QUrl::StripTrailingSlash); }
    // Each call gives a new client, so two calls have just the fixture's settings and network
    // manager in common. A list that turns up again in a second client has therefore come through
    // the settings store.
    NewsClient news(const QUrl& at) { return NewsClient(at, settings, &http, [] { return kNow; }); }
    BannersClient banners(const QUrl& at) { return BannersClient(at, settings, &http, [] { return kNow; }); }
};

// A base whose port has nobody listening.
QUrl deadBase() {
    QTcpServer probe;
    // With no port named, the system picks a free one, so the address cannot hit a service that
    // happens to run on a fixed port.
    probe.listen(QHostAddress::LocalHost);
    // The port must be read before close(), because a server that no longer listens reports port
    // 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

}  // namespace

// QtTest runs a slot named like another plus _data first, to fill the table, and then runs the
// test slot once for each row. The slots without a table run once. The tests of the clients build
// a Fixture of their own in the body, which keeps rows independent of each other and of their
// order.
class TestNewsFeed : public QObject {
    Q_OBJECT
private slots:
    void itemFromJson_data();
    void itemFromJson();
    void itemRoundTripsThroughTheCache();
    void bannerDefaults();
    void newsList_data();
    void newsList();
    void fetchedListIsCachedThenTimed();
    void damagedCacheIsFetchedAgain_data();
    void damagedCacheIsFetchedAgain();
    void bannersList_data();
    void bannersList();
    void twoQuickDismissalsKeepBothIds();
    void notifierDropsDismissedBannerAtOnce();
    void refreshKeepsListUntilItEnds();
    void dismissedIds_data();
    void dismissedIds();
    void vendorBase_data();
    void vendorBase();
    void vendorSettingHasOneReader_data();
    void vendorSettingHasOneReader();
    void answerTextByItsCharset_data();
    void answerTextByItsCharset();
    void boundedGetStopsATricklingBody();
    void boundedGetRefusesABodyOverTheCap();
    void tryParseDateTime_data();
    void tryParseDateTime();
    void cacheStampAtExtremes_data();
    void cacheStampAtExtremes();
};

// The enums are held as int, a type QtTest can store in a column and print when a row fails. The
// expected time is in UTC milliseconds, so it does not depend on the zone the suite runs in.
void TestNewsFeed::itemFromJson_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("videoUrl");
    QTest::addColumn<QString>("thumbnailUrl");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("source");
    QTest::addColumn<bool>("hasVideo");
    QTest::addColumn<qint64>("publishedUtcMs");
    const QString base = QStringLiteral("http://api.example");
    // 09:30 UTC is also the moment of the row that says 16:30 at +07:00: 16:30 less seven hours is
    // 09:30. Both rows must give this one number.
    const qint64 jan5 = QDateTime(QDate(2025, 1, 5), QTime(9, 30), Qt::UTC).toMSecsSinceEpoch();
    QTest::newRow("absolute path gets the base")
        << QByteArray("{\"id\":\"a\",\"kind\":\"video\",\"video_source\":\"upload\",\"video_url\":\"/media/intro.mp4\",\"thumbnail_url\":\"/t.png\",\"published_at\":\"2025-01-05T09:30:00Z\"}")
        << base << "http://api.example/media/intro.mp4" << "http://api.example/t.png" << int(AnnouncementKind::video)
        << int(VideoSource::upload) << true << jan5;
    QTest::newRow("full URL unchanged")
        << QByteArray("{\"id\":\"a\",\"video_source\":\"youtube\",\"video_url\":\"https://youtu.be/x\",\"published_at\":\"2025-01-05T16:30:00+07:00\"}")
        << base << "https://youtu.be/x" << "" << int(AnnouncementKind::announcement) << int(VideoSource::youtube) << true << jan5;
    // Without a leading slash the address is left alone even though a base is given; it is the
    // slash that makes the first row take the base.
    QTest::newRow("relative path unchanged")
        << QByteArray("{\"id\":\"a\",\"video_source\":\"upload\",\"video_url\":\"media/x\",\"published_at\":\"2025-01-05T09:30:00.000Z\"}") << base
        << "media/x" << "" << int(AnnouncementKind::announcement) << int(VideoSource::upload) << true << jan5;
    // With an empty base a leading slash changes nothing. This is the other half of the first
    // row's rule: the same path, but no base to put before it.
    QTest::newRow("cached URL never changed")
        << QByteArray("{\"id\":\"a\",\"video_source\":\"upload\",\"video_url\":\"/media/intro.mp4\"}") << QString() << "/media/intro.mp4" << ""
        << int(AnnouncementKind::announcement) << int(VideoSource::upload) << true << qint64(0);
    // An unknown source reads as none, and then hasVideo() is false although the address is there
    // and is kept. An unknown kind falls back to announcement, so an entry of a newer sort still
    // gets into the list.
    QTest::newRow("unknown kind and source")
        << QByteArray("{\"id\":\"a\",\"kind\":\"podcast\",\"video_source\":\"vimeo\",\"video_url\":\"https://v.example/1\"}") << base
        << "https://v.example/1" << "" << int(AnnouncementKind::announcement) << int(VideoSource::none) << false << qint64(0);
    // Here and in the next two rows a time that is missing, unreadable or null becomes 0, the
    // start of 1970, and the entry is still accepted.
    QTest::newRow("published_at missing") << QByteArray("{\"id\":\"a\"}") << base << "" << "" << int(AnnouncementKind::announcement)
                                          << int(VideoSource::none) << false << qint64(0);
    QTest::newRow("published_at bad") << QByteArray("{\"id\":\"a\",\"published_at\":\"yesterday\"}") << base << "" << ""
                                      << int(AnnouncementKind::announcement) << int(VideoSource::none) << false << qint64(0);
    QTest::newRow("nulls are empty texts")
        << QByteArray("{\"id\":\"a\",\"title\":null,\"video_url\":null,\"published_at\":null}") << base << "" << ""
        << int(AnnouncementKind::announcement) << int(VideoSource::none) << false << qint64(0);
}

void TestNewsFeed::itemFromJson() {
    QFETCH(QByteArray, json);
    QFETCH(QString, base);
    // The local variable json does not hide json::parse: a name in front of :: is looked up among
    // namespaces and types alone.
    const NewsItem item = NewsItem::fromJson(json::parse(QByteArray(json)), base);
    // QTEST compares with the column of that name in the current row, which is why the expected
    // values are not fetched above.
    QTEST(item.videoUrl, "videoUrl");
    QTEST(item.thumbnailUrl, "thumbnailUrl");
    QTEST(int(item.kind), "kind");
    QTEST(int(item.videoSource), "source");
    QTEST(item.hasVideo(), "hasVideo");
    QTEST(item.publishedAt.toMSecsSinceEpoch(), "publishedUtcMs");
    // Shown in local time (the suite runs in Asia/Jakarta).
    QCOMPARE(item.publishedAt.timeSpec(), Qt::LocalTime);
}

void TestNewsFeed::itemRoundTripsThroughTheCache() {
    NewsItem item = NewsItem::fromJson(json::parse(QByteArray(
        "{\"id\":\"x\",\"kind\":\"video\",\"title\":\"T\",\"body\":\"<p>b</p>\",\"excerpt\":\"e\",\"link_url\":\"https://l.example\",\"link_label\":\"L\",\"pinned\":true,\"published_at\":\"2025-01-05T09:30:00Z\"}")));
    const FeedObject json = item.toJson();
    QCOMPARE(json.at("video_source").get<std::string>(), std::string());  // none is stored as ""
    // The item holds local time, yet the stored text is UTC with milliseconds, so a cache reads
    // back as the same moment even if the machine's zone has changed in between.
    QCOMPARE(json.at("published_at").get<std::string>(), std::string("2025-01-05T09:30:00.000Z"));
    // The input names nine fields and twelve are written, so fields the input left out are stored
    // too. Adding a field to toJson() changes this number.
    QCOMPARE(int(json.size()), 12);
    // A cache that does not decode turns into an empty list here. The size check below then ends
    // the test before back[0] is touched.
    const QList<NewsItem> back = decodeNewsCache(encodeNewsCache({item})).value_or(QList<NewsItem>());
    QCOMPARE(back.size(), 1);
    QCOMPARE(back[0], item);
    QCOMPARE(back[0].videoSource, VideoSource::none);
}

void TestNewsFeed::bannerDefaults() {
    // Three fall-backs at once: an unknown tone becomes info, a missing "dismissible" means true,
    // and a null title becomes an empty text.
    const Banner banner = Banner::fromJson(json::parse(QByteArray("{\"id\":\"b\",\"tone\":\"loud\",\"title\":null}")));
    QCOMPARE(banner.tone, BannerTone::info);
    QVERIFY(banner.dismissible);
    QCOMPARE(banner.title, QString());
    const Banner promo = Banner::fromJson(json::parse(QByteArray("{\"id\":\"p\",\"tone\":\"promo\",\"dismissible\":false,\"image_url\":\"/i.png\"}")));
    QCOMPARE(promo.tone, BannerTone::promo);
    QVERIFY(!promo.dismissible);
    QCOMPARE(promo.imageUrl, QStringLiteral("/i.png"));  // banner pictures are not resolved
    QCOMPARE(decodeBannersCache(encodeBannersCache({banner, promo})), std::optional(QList<Banner>{banner, promo}));
    // The id has no fall-back: a number in its place fails the whole banner, since a dismissal is
    // remembered by the id's text.
    QVERIFY_THROWS_EXCEPTION(ValidationFailure, Banner::fromJson(json::parse(QByteArray("{\"id\":7}"))));
}

// Cache and answer: which list comes out, and whether the API was asked.
void TestNewsFeed::newsList_data() {
    // The request column counts what reached the fake server. A "down" row points to another port,
    // so it expects 0 even where the client does try to connect.
    QTest::addColumn<QString>("stamp");  // "-": none; "{now}" and "{now-2h}" are replaced
    QTest::addColumn<bool>("cached");    // a cache holding the item "cached"
    QTest::addColumn<QString>("answer"); // ok, down, 500, notjson, array, element, noid, nulldata, big, nobase
    QTest::addColumn<bool>("force");
    QTest::addColumn<QStringList>("ids");  // {"!"}: the list fails
    QTest::addColumn<int>("requests");
    const QStringList fresh{QStringLiteral("fresh")};
    const QStringList cached{QStringLiteral("cached")};
    QTest::newRow("no connection, no cache") << "-" << false << "down" << false << QStringList() << 0;
    // There is no time stamp, so this cache does not count as fresh; it is shown because there is
    // no address to ask for anything newer.
    QTest::newRow("no base: nothing asked") << "-" << true << "nobase" << false << cached << 0;
    QTest::newRow("fresh cache") << "public:{now-1m}" << true << "ok" << false << cached << 0;
    // A fresh time vouches for nothing by itself: with no stored list the news are asked for. The
    // banners treat the same state differently, see bannersList_data.
    QTest::newRow("fresh time without cache asks") << "public:{now-1m}" << false << "ok" << false << fresh << 1;
    QTest::newRow("other scope") << "private:1" << true << "ok" << false << fresh << 1;
    QTest::newRow("not a number") << "public:x" << true << "ok" << false << fresh << 1;
    QTest::newRow("three parts") << "public:1:2" << true << "ok" << false << fresh << 1;
    // A stamp ahead of the clock is not fresh. Otherwise a clock that once ran ahead would hold
    // back new lists until the real time had caught up.
    QTest::newRow("in the future") << "public:{now+1m}" << true << "ok" << false << fresh << 1;
    // Exactly one hour is already too old: the age has to be below the limit, not equal to it.
    QTest::newRow("an hour old") << "public:{now-1h}" << true << "ok" << false << fresh << 1;
    QTest::newRow("stale and offline") << "public:{now-2h}" << true << "down" << false << cached << 0;
    // Forcing skips the check of the time but not the fall-back: if the request gets no answer,
    // the stored list is still given.
    QTest::newRow("forced offline keeps the cache") << "public:{now-1m}" << true << "down" << true << cached << 0;
    QTest::newRow("forced online") << "public:{now-1m}" << true << "ok" << true << fresh << 1;
    // In this row and the next two the server is reached but gives no usable JSON answer. That is
    // handled like a missing connection, so the cached list comes out after one request.
    QTest::newRow("status 500") << "-" << true << "500" << false << cached << 1;
    QTest::newRow("not JSON") << "-" << true << "notjson" << false << cached << 1;
    QTest::newRow("over the body cap") << "-" << true << "big" << false << cached << 1;
    // A null "data" is a valid answer that means no entries. It wins over the cache, so the result
    // is empty and not "cached".
    QTest::newRow("data null") << "-" << true << "nulldata" << false << QStringList() << 1;
    // From here on the answer is valid JSON of the wrong shape. The list fails with a
    // ValidationFailure even though a cache is there, so a broken service is not hidden behind old
    // entries.
    QTest::newRow("not an object") << "-" << true << "array" << false << QStringList{QStringLiteral("!")} << 1;
    QTest::newRow("element not an object") << "-" << true << "element" << false << QStringList{QStringLiteral("!")} << 1;
    QTest::newRow("entry without id") << "-" << true << "noid" << false << QStringList{QStringLiteral("!")} << 1;
}

void TestNewsFeed::newsList() {
    QFETCH(QString, stamp);
    QFETCH(bool, cached);
    QFETCH(QString, answer);
    QFETCH(bool, force);
    QFETCH(QStringList, ids);
    Fixture f;
    // The row's text is edited in place. For example "public:{now-1m}" becomes
    // "public:1766999940000", which is 1767000000000 less 60000.
    stamp.replace(QLatin1String("{now-1m}"), QString::number(kNow - 60000))
        .replace(QLatin1String("{now+1m}"), QString::number(kNow + 60000))
        .replace(QLatin1String("{now-1h}"), QString::number(kNow - 3600000))
        .replace(QLatin1String("{now-2h}"), QString::number(kNow - 7200000));
    if (stamp != QLatin1String("-")) f.put(QStringLiteral("announcements_cache_at"), stamp);
    if (cached) f.put(QStringLiteral("announcements_cache"), QString::fromUtf8("[" + itemJson(QStringLiteral("cached")) + "]"));
    const QString path = QStringLiteral("/v1/announcements");
    if (answer == QLatin1String("ok")) f.server.on("GET", path, HttpResponse::json(feed({itemJson(QStringLiteral("fresh"))})));
    // The body is a list that would read well, so the status code is the one thing that can turn
    // this answer down.
    if (answer == QLatin1String("500")) f.server.on("GET", path, HttpResponse::json(feed({itemJson(QStringLiteral("x"))}), 500));
    if (answer == QLatin1String("notjson")) f.server.on("GET", path, HttpResponse::text("<html>busy</html>"));
    if (answer == QLatin1String("array")) f.server.on("GET", path, HttpResponse::json("[1]"));
    if (answer == QLatin1String("element")) f.server.on("GET", path, HttpResponse::json("{\"data\":[1]}"));
    if (answer == QLatin1String("noid")) f.server.on("GET", path, HttpResponse::json("{\"data\":[{\"title\":\"t\"}]}"));
    if (answer == QLatin1String("nulldata")) f.server.on("GET", path, HttpResponse::json("{\"data\":null}"));
    if (answer == QLatin1String("big")) {
        // The spaces after the JSON would not disturb a parser. They push the body past the cap by
        // the length of the JSON, so the refusal can come from the size alone.
        f.server.on("GET", path, HttpResponse::json(feed({itemJson(QStringLiteral("x"))}) + QByteArray(kBoundedBodyCap, ' ')));
    }
    const QUrl base = answer == QLatin1String("down") ? deadBase() : answer == QLatin1String("nobase") ? QUrl() : f.base();
    // The client is a temporary and is gone at the end of this statement, while the request is
    // still under way. list() therefore must not depend on its client staying alive.
    auto future = f.news(base).list(force);
    QVERIFY(waitForFuture(future));
    if (ids == QStringList{QStringLiteral("!")}) {
        // waitForFuture() also succeeds for a future that ended with an exception; result() is
        // what throws it again, here inside the check.
        QVERIFY_THROWS_EXCEPTION(ValidationFailure, future.result());
    } else {
        QCOMPARE(idsOf(future.result()), ids);
    }
    QTEST(f.server.requestCount(path), "requests");
}

void TestNewsFeed::fetchedListIsCachedThenTimed() {
    Fixture f;
    f.server.on("GET", QStringLiteral("/v1/announcements"),
                HttpResponse::json(feed({"{\"id\":\"v\",\"video_source\":\"upload\",\"video_url\":\"/media/intro.mp4\"}"})));
    // Nothing is stored yet, so this call has to ask the server. Its entry has a path with a
    // leading slash, which is completed with the base before it is cached.
    auto first = f.news(f.base()).list();
    QVERIFY(waitForFuture(first));
    QCOMPARE(f.get(QStringLiteral("announcements_cache_at")), std::optional<QString>(QStringLiteral("public:%1").arg(kNow)));
    // The cache holds the complete address; read back it is not prefixed a second time.
    auto second = f.news(f.base()).list();
    QVERIFY(waitForFuture(second));
    // Still one request after two lists: the stamp written by the first call has age 0 at the
    // fixed clock, so the second call read the cache.
    QCOMPARE(f.server.requestCount(QStringLiteral("/v1/announcements")), 1);
    // value(0) gives a default item if the list is empty, so a failure shows up as a text that
    // differs and not as an access past the end.
    QCOMPARE(second.result().value(0).videoUrl, f.base().toString() + QStringLiteral("/media/intro.mp4"));
    QCOMPARE(second.result(), first.result());
    // Nothing but the request line and host: no credentials travel.
    QVERIFY(f.server.requests().value(0).header("authorization").isEmpty());
}

// A copy of the program's own cache that does not read, however fresh its time, is neither shown
// nor reported as a bad answer of the service: it is dropped and the list is fetched again (none
// without a connection).
void TestNewsFeed::damagedCacheIsFetchedAgain_data() {
    QTest::addColumn<bool>("banners");  // the banners' cache, else the news'
    QTest::addColumn<QString>("cache");
    QTest::addColumn<bool>("online");
    // The first text is not JSON at all; the other three are valid JSON of a shape that is no list
    // of entries. Both sorts must lead to the same result.
    const QList<std::pair<const char*, QString>> damaged{
        {"cut off", QStringLiteral("[{\"id\":\"cached\",\"ti")},
        {"an object", QStringLiteral("{\"id\":\"cached\"}")},
        {"an element not an object", QStringLiteral("[1]")},
        {"an entry without id", QStringLiteral("[{\"title\":\"t\"}]")},
    };
    // Two feeds, four kinds of damage, online and offline: 2 x 4 x 2 = 16 rows.
    for (const bool banners : {false, true}) {
        for (const auto& [what, cache] : damaged) {
            for (const bool online : {true, false}) {
                QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3")
                                             .arg(banners ? "banners" : "news", QLatin1String(what),
                                                  online ? "online" : "offline")))
                    << banners << cache << online;
            }
        }
    }
}

void TestNewsFeed::damagedCacheIsFetchedAgain() {
    QFETCH(bool, banners);
    QFETCH(QString, cache);
    QFETCH(bool, online);
    Fixture f;
    const QString prefix = banners ? QStringLiteral("banners") : QStringLiteral("announcements");
    const QString path = banners ? QStringLiteral("/v1/banners") : QStringLiteral("/v1/announcements");
    // One minute old is fresh for both feeds, so it can only be the unreadable content that makes
    // the client ask again.
    f.put(prefix + QStringLiteral("_cache_at"), QStringLiteral("public:%1").arg(kNow - 60000));
    f.put(prefix + QStringLiteral("_cache"), cache);
    // The news entry serves as a banner too: an id is all a banner needs, and its other keys do no
    // harm.
    f.server.on("GET", path, HttpResponse::json(feed({itemJson(QStringLiteral("fresh"))})));
    const QUrl base = online ? f.base() : deadBase();
    QStringList ids;
    if (banners) {
        auto future = f.banners(base).list();
        QVERIFY(waitForFuture(future));
        ids = idsOf(future.result());
    } else {
        auto future = f.news(base).list();
        QVERIFY(waitForFuture(future));
        ids = idsOf(future.result());
    }
    QCOMPARE(ids, online ? QStringList{QStringLiteral("fresh")} : QStringList());
    QCOMPARE(f.server.requestCount(path), online ? 1 : 0);
    if (online) {
        // The fetched list took the damaged copy's place, with its time.
        QCOMPARE(f.get(prefix + QStringLiteral("_cache_at")), std::optional(QStringLiteral("public:%1").arg(kNow)));
        QVERIFY(f.get(prefix + QStringLiteral("_cache")).value_or(QString()).contains(QStringLiteral("fresh")));
    } else {
        // List and time must go together. A time left behind without its list would count as fresh
        // for the banners, and they would stay empty without asking until it ran out.
        QCOMPARE(f.get(prefix + QStringLiteral("_cache")), std::nullopt);
        QCOMPARE(f.get(prefix + QStringLiteral("_cache_at")), std::nullopt);
    }
}

void TestNewsFeed::bannersList_data() {
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<int>("requests");
    QTest::newRow("fetched minus dismissed") << "-" << "ok" << QStringList{QStringLiteral("b2")} << 1;
    // Unlike the news, the banners take a fresh time with no stored list as "nothing to show" and
    // send no request.
    QTest::newRow("fresh time without cache asks nothing") << "public:{now-1h}" << "ok" << QStringList() << 0;
    // The banners' limit is six hours, 21600000 ms, and at exactly that age the list is fetched
    // again.
    QTest::newRow("six hours old") << "public:{now-6h}" << "ok" << QStringList{QStringLiteral("b2")} << 1;
    QTest::newRow("offline, no cache") << "-" << "down" << QStringList() << 0;
}

void TestNewsFeed::bannersList() {
    QFETCH(QString, stamp);
    QFETCH(QString, answer);
    Fixture f;
    stamp.replace(QLatin1String("{now-1h}"), QString::number(kNow - 3600000)).replace(QLatin1String("{now-6h}"), QString::number(kNow - 21600000));
    if (stamp != QLatin1String("-")) f.put(QStringLiteral("banners_cache_at"), stamp);
    f.put(QStringLiteral("banners_dismissed"), QStringLiteral("[\"b1\"]"));
    // The answer is registered in every row, so the rows that expect 0 requests show that the
    // client did not ask, not that the server had nothing to give.
    f.server.on("GET", QStringLiteral("/v1/banners"), HttpResponse::json("{\"data\":[{\"id\":\"b1\"},{\"id\":\"b2\"}]}"));
    auto future = f.banners(answer == QLatin1String("down") ? deadBase() : f.base()).list();
    QVERIFY(waitForFuture(future));
    QTEST(idsOf(future.result()), "ids");
    QTEST(f.server.requestCount(QStringLiteral("/v1/banners")), "requests");
}

void TestNewsFeed::twoQuickDismissalsKeepBothIds() {
    Fixture f;
    f.put(QStringLiteral("banners_dismissed"), QStringLiteral("[\"old\"]"));
    const BannersClient client = f.banners(f.base());
    // The three calls start before any of them is awaited. If each read the stored list at once,
    // all would start from ["old"] and the last write would drop the others' ids. They must work
    // one after another, and the second "a" must add nothing.
    auto first = client.dismiss(QStringLiteral("a"));
    auto second = client.dismiss(QStringLiteral("b"));
    auto again = client.dismiss(QStringLiteral("a"));
    QVERIFY(waitForFuture(first) && waitForFuture(second) && waitForFuture(again));
    QCOMPARE(f.get(QStringLiteral("banners_dismissed")), std::optional<QString>(QStringLiteral("[\"old\",\"a\",\"b\"]")));
}

void TestNewsFeed::notifierDropsDismissedBannerAtOnce() {
    Fixture f;
    f.server.on("GET", QStringLiteral("/v1/banners"), HttpResponse::json("{\"data\":[{\"id\":\"b1\"},{\"id\":\"b2\"}]}"));
    auto client = std::make_shared<BannersClient>(f.banners(f.base()));
    BannersNotifier notifier(client);
    // No refresh is called: creating the notifier is enough to start the first load.
    QVERIFY(waitUntil([&] { return notifier.value().status == FeedValue<Banner>::Status::data; }));
    QCOMPARE(idsOf(notifier.value().items), (QStringList{QStringLiteral("b1"), QStringLiteral("b2")}));
    auto stored = notifier.dismiss(QStringLiteral("b1"));
    // No event loop runs between dismiss() and this check, so the banner has to leave the list
    // inside the call itself.
    QCOMPARE(idsOf(notifier.value().items), QStringList{QStringLiteral("b2")});  // before the store
    // The second notifier reads the stored ids, so they have to be written before it is created.
    QVERIFY(waitForFuture(stored));
    // The next list, from the fresh cache, leaves it out too.
    BannersNotifier later(client);
    QVERIFY(waitUntil([&] { return later.value().status == FeedValue<Banner>::Status::data; }));
    QCOMPARE(idsOf(later.value().items), QStringList{QStringLiteral("b2")});
    // One request for two notifiers: the second list was served without asking the server again.
    QCOMPARE(f.server.requestCount(QStringLiteral("/v1/banners")), 1);
}

void TestNewsFeed::refreshKeepsListUntilItEnds() {
    Fixture f;
    f.server.on("GET", QStringLiteral("/v1/announcements"), HttpResponse::json(feed({itemJson(QStringLiteral("one"))})));
    NewsListNotifier notifier(std::make_shared<NewsClient>(f.news(f.base())));
    QVERIFY(waitUntil([&] { return notifier.value().status == FeedValue<NewsItem>::Status::data; }));
    // An array at the top is valid JSON but not the expected object, which is what makes the
    // refresh fail later on.
    HttpResponse slow = HttpResponse::json("[]");
    // The delay holds the answer back, so the two checks after refresh() look at the notifier
    // while the request is still open.
    slow.delayMs = 200;
    f.server.on("GET", QStringLiteral("/v1/announcements"), slow);
    // The list was cached a moment ago and is fresh, so refresh() has to ask regardless of the
    // cache's age; otherwise the new answer would not be seen.
    auto done = notifier.refresh();
    QCOMPARE(notifier.value().status, FeedValue<NewsItem>::Status::data);
    QCOMPARE(idsOf(notifier.value().items), QStringList{QStringLiteral("one")});
    QVERIFY(waitForFuture(done));
    // A body of another shape ends the refresh in the error state.
    QCOMPARE(notifier.value().status, FeedValue<NewsItem>::Status::error);
    bool shapeError = false;
    // The error is kept as an exception pointer, and throwing it again is the way to learn its
    // type. Another type leaves shapeError false, and the check below fails.
    try {
        std::rethrow_exception(notifier.value().error);
    } catch (const ValidationFailure&) {
        shapeError = true;
    } catch (...) {
    }
    QVERIFY(shapeError);
    QVERIFY(notifier.value().items.isEmpty());
}

void TestNewsFeed::dismissedIds_data() {
    QTest::addColumn<QString>("stored");  // "-": none
    QTest::addColumn<QStringList>("ids");  // {"!"}: fails
    QTest::newRow("none") << "-" << QStringList();
    // Text that is not JSON counts as no dismissals, while valid JSON of the wrong shape, as in
    // the last two rows, throws. Repeats keep the place of their first appearance.
    QTest::newRow("not JSON") << "[oops" << QStringList();
    QTest::newRow("repeats dropped") << "[\"a\",\"b\",\"a\"]" << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("not a text") << "[\"a\",1]" << QStringList{QStringLiteral("!")};
    QTest::newRow("an object") << "{\"a\":1}" << QStringList{QStringLiteral("!")};
}

void TestNewsFeed::dismissedIds() {
    QFETCH(QString, stored);
    QFETCH(QStringList, ids);
    // "-" stands for a key that was not stored, which is a different input from an empty text.
    const std::optional<QString> text = stored == QLatin1String("-") ? std::nullopt : std::optional<QString>(stored);
    if (ids == QStringList{QStringLiteral("!")}) {
        QVERIFY_THROWS_EXCEPTION(ValidationFailure, decodeDismissedIds(text));
    } else {
        QCOMPARE(decodeDismissedIds(text), ids);
    }
}

void TestNewsFeed::vendorBase_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("expected");  // empty: no base
    // The setting goes before the build's address, and its closing slash is dropped so that
    // endpoint paths can be appended.
    QTest::newRow("setting wins") << "http://127.0.0.1:9000/" << "https://api.example" << "http://127.0.0.1:9000";
    QTest::newRow("build default") << "" << "https://api.example" << "https://api.example";
    QTest::newRow("neither") << "" << "" << "";
    QTest::newRow("not a web address") << "file:///etc" << "" << "";
    QTest::newRow("no host") << "https://" << "" << "";
    QTest::newRow("https elsewhere") << "https://news.example/" << "https://api.example" << "https://news.example";
    QTest::newRow("http to localhost") << "http://localhost:9000" << "" << "http://localhost:9000";
    // The feed's answers are trusted (articles, links, the uploaded videos the player opens): over
    // plain http anyone on the way could write them. A refused setting leaves the build's address.
    QTest::newRow("http elsewhere, build default") << "http://news.example" << "https://api.example" << "https://api.example";
    QTest::newRow("http elsewhere, no default") << "http://news.example" << "" << "";
    QTest::newRow("http to a private address") << "http://192.168.1.20:8080" << "https://api.example" << "https://api.example";
    QTest::newRow("http to a name under .localhost") << "http://api.localhost" << "" << "";
    QTest::newRow("not a web address, build default") << "file:///etc" << "https://api.example" << "https://api.example";
    // An address with a user name or a query is refused even over https: the base is meant to be
    // extended by paths.
    QTest::newRow("user name") << "https://me:pw@news.example" << "" << "";
    QTest::newRow("query") << "https://news.example/?a=1" << "" << "";
    // The build's own address must pass the same rule as the setting. Plain http to another host
    // leaves no base at all.
    QTest::newRow("plain http build default elsewhere") << "" << "http://api.example" << "";
}

void TestNewsFeed::vendorBase() {
    QFETCH(QString, stored);
    QFETCH(QString, built);
    QString refused;
    const QUrl base = resolveVendorApiBase(stored, built, &refused);
    QTEST(base.toString(), "expected");
    // A setting not taken says why; one taken (or none) says nothing.
    const bool taken = !stored.isEmpty() && base.isValid() && base.host() == QUrl(stored).host();
    QCOMPARE(refused.isEmpty(), stored.isEmpty() || taken);
    // The path must come out without a doubled slash. Rows without a base are left out, as there
    // is nothing to extend.
    if (!base.isEmpty()) QCOMPARE(vendorEndpoint(base, QStringLiteral("/v1/geo")).path(), QStringLiteral("/v1/geo"));
}

// The news, the banners and the feedback form read the setting through one rule: what the feed
// is given is what the feedback form is given.
void TestNewsFeed::vendorSettingHasOneReader_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("taken");  // false: the build's address (or none)
    QTest::newRow("https") << "https://news.example" << true;
    QTest::newRow("http to this machine") << "http://127.0.0.1:9" << true;
    QTest::newRow("http elsewhere") << "http://news.example" << false;
    QTest::newRow("http to a private address") << "http://10.0.0.7" << false;
}

void TestNewsFeed::vendorSettingHasOneReader() {
    QFETCH(QString, stored);
    QFETCH(bool, taken);
    ProviderContainer container;
    // The override replaces the shell's settings with a map holding this one key, so no database
    // is involved.
    container.overrideWith(shellSettingsProvider,
                           std::make_shared<ShellSettings>(QHash<QString, QString>{{QStringLiteral("vendor_api_base_url"), stored}}));
    const QUrl base = *container.read(vendorApiBaseUrlProvider);
    // The built-in address may differ between builds, so the expected value is worked out as for
    // an empty setting instead of being written down here.
    QCOMPARE(base, taken ? QUrl(stored) : resolveVendorApiBase(QString(), builtVendorApiBase()));
    QCOMPARE(container.read(vendorApiClientProvider)->baseUrl(), base);
}

// Qt's transfer time-out only counts silence: a server sending a byte every 100 ms would keep the
// request open; the total deadline ends it.
void TestNewsFeed::answerTextByItsCharset_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("decoded");
    QTest::addColumn<QString>("text");
    // The bytes c3 a9 are one character in UTF-8, while the next row gets the same character from
    // the single byte e9. With no charset named, the content type decides which reading applies.
    QTest::newRow("JSON without a charset is UTF-8") << QByteArray("application/json") << QByteArray("{\"a\":\"caf\xc3\xa9\"}") << true
                                                     << QStringLiteral("{\"a\":\"caf\u00e9\"}");
    QTest::newRow("other text without one is Latin-1") << QByteArray("text/plain") << QByteArray("caf\xe9") << true
                                                       << QStringLiteral("caf\u00e9");
    // An unknown charset gives no text at all, even though "{}" would read the same in most
    // encodings.
    QTest::newRow("a charset Qt does not know") << QByteArray("application/json; charset=x-unknown") << QByteArray("{}") << false
                                                << QString();
    QTest::newRow("malformed UTF-8") << QByteArray("application/json") << QByteArray("{\"a\":\"\xff\"}") << false << QString();
    // A character cut off at the end of the body is malformed too: no more bytes come.
    QTest::newRow("UTF-8 cut off in a character") << QByteArray("application/json") << QByteArray("{\"a\":\"caf\xc3") << false
                                                  << QString();
    // e2 opens a character of three bytes and just two are there. The charset is given in quotes
    // and capitals, a form that headers may use.
    QTest::newRow("named UTF-8 cut off in a character") << QByteArray("text/plain; charset=\"UTF-8\"") << QByteArray("ok\xe2\x82")
                                                        << false << QString();
}

void TestNewsFeed::answerTextByItsCharset() {
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(bool, decoded);
    QFETCH(QString, text);
    const std::optional<QString> answer = decodeAnswerText(BoundedAnswer{true, 200, contentType, body});
    QCOMPARE(answer.has_value(), decoded);
    // The optional may be read only when it holds a text; for the refused rows the check above is
    // the whole test.
    if (decoded) QCOMPARE(*answer, text);
}

void TestNewsFeed::boundedGetStopsATricklingBody() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> sockets;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        sockets << socket;
        auto* timer = new QTimer(socket);
        connect(socket, &QTcpSocket::readyRead, socket, [socket, timer] {
            socket->readAll();
            // readyRead may come more than once for a single request. The running timer marks that
            // the header has been sent, so it does not go out again in the middle of the body.
            if (timer->isActive()) return;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n");
            // The header promises 100000 bytes. At one byte every 100 ms that would take 10000
            // seconds, with no pause long enough to look like silence.
            connect(timer, &QTimer::timeout, socket, [socket] { socket->write(" "); });
            timer->start(100);
        });
    });
    QNetworkAccessManager http;
    // The 600 ms cover the whole request. The wait of 8000 ms below is just room for a slow
    // machine and is far shorter than the body would need.
    auto future = boundedGet(&http, QUrl(QStringLiteral("http://127.0.0.1:%1/v1/geo").arg(server.serverPort())), 600);
    QVERIFY(waitForFuture(future, 8000));
    // Status, header and some bytes did come, yet a body that is not complete by the deadline does
    // not count as arrived.
    QVERIFY(!future.result().arrived);
}

void TestNewsFeed::boundedGetRefusesABodyOverTheCap() {
    FakeHttpServer server;
    QVERIFY(server.listen());
    // 5000 spaces and "{}" make 5002 bytes against a cap of 4096. Sent in pieces of 512, the body
    // reaches 4096 after eight pieces and passes the cap with the ninth.
    HttpResponse chunked = HttpResponse::json(QByteArray(5000, ' ') + "{}");
    chunked.chunkSize = 512;
    server.on("GET", QStringLiteral("/big"), chunked);
    server.on("GET", QStringLiteral("/small"), HttpResponse::json("{}"));
    QNetworkAccessManager http;
    auto big = boundedGet(&http, server.url(QStringLiteral("/big")), 5000, 4096);
    // Both requests run at the same time on one manager, so this also shows that giving up the big
    // body leaves the other request alone.
    auto small = boundedGet(&http, server.url(QStringLiteral("/small")), 5000, 4096);
    QVERIFY(waitForFuture(big) && waitForFuture(small));
    QVERIFY(!big.result().arrived);
    QVERIFY(small.result().arrived);
    QCOMPARE(small.result().body, QByteArray("{}"));
    // Not a web address: nothing is asked.
    auto local = boundedGet(&http, QUrl(QStringLiteral("file:///etc/hostname")), 5000);
    QVERIFY(waitForFuture(local));
    QVERIFY(!local.result().arrived);
}

void TestNewsFeed::tryParseDateTime_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("parses");
    QTest::newRow("UTC with ms") << "2025-01-05T09:30:00.000Z" << true;
    QTest::newRow("offset") << "2025-01-05T16:30:00+07:00" << true;
    // A time without a zone is accepted as well; the row checks that it parses, not which zone it
    // is given.
    QTest::newRow("no zone") << "2025-01-05T09:30:00" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("words") << "last tuesday" << false;
    // The form is right but there is no month 13, so matching the pattern is not enough.
    QTest::newRow("bad month") << "2025-13-05T09:30:00Z" << false;
}

void TestNewsFeed::tryParseDateTime() {
    QFETCH(QString, text);
    // The namespace is needed: inside this class the plain name would find the test slot of the
    // same name first.
    QTEST(cutloom::tryParseDateTime(text).has_value(), "parses");
}

void TestNewsFeed::cacheStampAtExtremes_data() {
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<qint64>("maxAge");
    QTest::addColumn<bool>("fresh");
    QTest::newRow("just stamped") << "public:1000" << qint64(1000) << qint64(60000) << true;
    // The age is now minus stamp and must be below the limit: 60999 - 1000 = 59999 is fresh, while
    // in the next row 61000 - 1000 = 60000 is not.
    QTest::newRow("one ms short of the age") << "public:1000" << qint64(60999) << qint64(60000) << true;
    QTest::newRow("at the age") << "public:1000" << qint64(61000) << qint64(60000) << false;
    QTest::newRow("from the future") << "public:1001" << qint64(1000) << qint64(60000) << false;
    // Subtracting the smallest stamp from a positive now goes past the largest qint64. Signed
    // overflow is undefined in C++, so the check must reach "not fresh" without doing that
    // subtraction.
    QTest::newRow("smallest stamp") << "public:-9223372036854775808" << kNow << kMax << false;
    // Here the subtraction just fits: -1 less the smallest value is exactly kMax. The age then
    // equals the limit, which is too old.
    QTest::newRow("smallest stamp, now negative") << "public:-9223372036854775808" << qint64(-1) << kMax << false;
    // The stamp lies in the future, and now minus stamp would overflow downwards. Comparing the
    // two before subtracting settles it.
    QTest::newRow("largest stamp, smallest now") << "public:9223372036854775807" << kMin << kMax << false;
    // The extremes are valid when they agree: the age is 0, which is below the limit of 1.
    QTest::newRow("largest stamp, largest now") << "public:9223372036854775807" << kMax << qint64(1) << true;
    // One more than the largest qint64 does not convert, so the stamp is unreadable and must not
    // be cut down to the largest value, which would be fresh at this now.
    QTest::newRow("past the integer range") << "public:9223372036854775808" << kMax << kMax << false;
    QTest::newRow("other scope") << "private:1000" << qint64(1000) << qint64(60000) << false;
}

void TestNewsFeed::cacheStampAtExtremes() {
    QFETCH(QString, stamp);
    QFETCH(qint64, now);
    QFETCH(qint64, maxAge);
    QTEST(isFreshCacheStamp(stamp, now, maxAge), "fresh");
}

CUTLOOM_TEST_MAIN(TestNewsFeed)
#include "tst_news_feed.moc"
