// The news screen, the item page with its inline video, and the banner strip, over the real feed
// clients talking to a stand-in of the vendor API on 127.0.0.1, and where their pictures may come from.

#include "app/core/app_failure.h"
#include "app/core/core_providers.h"
#include "app/core/web_address.h"
#include "app/data/data_providers.h"
#include "app/platform/platform_plugins.h"
#include "app/player/player_controller.h"
#include "app/settings/news/banner_strip.h"
#include "app/settings/news/news_clients.h"
#include "app/settings/news/news_detail_screen.h"
#include "app/settings/news/news_item_card.h"
#include "app/settings/news/news_screen.h"
#include "app/settings/news/news_visuals.h"
#include "app/shell/app_router.h"
#include "app/ui/app_navigator.h"
#include "app/ui/async_content.h"
#include "app/ui/shared_controls.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_media_player.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPromise>
#include <QPushButton>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Drives the news screen, the item page, the inline video card and the banner strip as widgets,
// with the real feed clients reading JSON from a local fake HTTP server. A Stand supplies the
// server, database, settings, navigator and launcher for the tests that read a feed, and its
// overrides must be in place before a page reads the container. The video tests skip the feed:
// they build the card from a hand-made item and callbacks that count calls. What the code did is
// read from recordings: locations, launched links, request counts and the fake player's log.
// Loading runs through the event loop, so results are polled with the QTRY macros before a card or
// view is touched.
class RecordingNavigator : public AppNavigator {
public:
    QStringList locations;
    void showNotice(const QString&, bool) override {}
    void go(const QString& location) override { locations.append(location); }
    // With nothing visited the index is -1, and value() answers an out-of-range index with an
    // empty string instead of asserting.
    QString location() const override { return locations.value(locations.size() - 1); }
};

// Stands where the platform's launcher would be, so a test sees which links were let through
// without a browser opening. It reports success at once, so a caller waiting on the future goes on
// without delay.
class RecordingLauncher : public UrlLauncherPlugin {
public:
    QList<QUrl> launched;
    QFuture<bool> launch(const QUrl& url) override {
        launched << url;
        return QtFuture::makeReadyFuture(true);
    }
};

// One item for each case the tests tell apart: "pinned" has a body, a picture and a date, "yt" is
// an announcement that carries a video, "clip" is a video by kind, "plain" has no media or body,
// and "2025/launch" has a slash in its id and a link. The order counts too: the filter test
// compares ids in feed order and cardOpensItsPage takes the last card.
const QByteArray kFeed = "{\"data\":[\n"
" {\"id\":\"pinned\",\"kind\":\"announcement\",\"title\":\"Pinned\",\"body\":\"<p>hi</p>\",\"excerpt\":\"short\",\"pinned\":true,\"thumbnail_url\":\"/t.png\",\"published_at\":\"2025-01-05T09:30:00Z\"},\n"
" {\"id\":\"yt\",\"kind\":\"announcement\",\"title\":\"Announced with a video\",\"video_source\":\"youtube\",\"video_url\":\"https://www.youtube.com/watch?v=x\"},\n"
" {\"id\":\"clip\",\"kind\":\"video\",\"title\":\"Clip\",\"video_source\":\"upload\",\"video_url\":\"/media/intro.mp4\"},\n"
" {\"id\":\"plain\",\"kind\":\"announcement\",\"title\":\"No media\"},\n"
" {\"id\":\"2025/launch\",\"kind\":\"announcement\",\"title\":\"Launch\",\"link_url\":\"https://l.example\",\"link_label\":\"Go\"}]}";

// Members are destroyed in reverse order of declaration, so the container goes before the
// database, the server and the directory holding the database file. Keep that order when adding a
// member the container's objects may use.
struct Stand {
    TempDir dir;
    FakeHttpServer server;
    std::shared_ptr<AppDatabase> database;
    ProviderContainer container;
    std::shared_ptr<RecordingNavigator> navigator = std::make_shared<RecordingNavigator>();
    RecordingLauncher launcher;
    PluginRegistry plugins;

    explicit Stand(const QByteArray& news = kFeed, const QByteArray& banners = "{\"data\":[]}") {
        // Listening comes first because the server's own address is read below and written into
        // the settings.
        server.listen();
        server.on("GET", QStringLiteral("/v1/announcements"), HttpResponse::json(news));
        server.on("GET", QStringLiteral("/v1/banners"), HttpResponse::json(banners));
        database = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("cutloom.sqlite")));
        container.overrideWith(databaseProvider, database);
        QHash<QString, QString> settings;
        // This setting is what sends the feed clients to the fake server. The same map feeds both
        // settings providers, so the two cannot disagree about the address.
        settings.insert(QStringLiteral("vendor_api_base_url"), server.url(QStringLiteral("/")).toString());
        container.overrideWith(initialSettingsProvider, std::make_shared<QHash<QString, QString>>(settings));
        container.overrideWith(shellSettingsProvider, std::make_shared<ShellSettings>(settings));
        // The Stand and the container share one navigator, so what a page does through the
        // provider can be read from stand.navigator.
        container.overrideWith(appNavigatorProvider, std::static_pointer_cast<AppNavigator>(navigator));
        plugins.registerPlugin(QString::fromLatin1(plugin::urlLauncher), static_cast<UrlLauncherPlugin*>(&launcher));
        // The registry is reached through a global pointer to a member of this object, so two
        // Stands alive at once would share whichever was set last.
        setPlatformPlugins(&plugins);
    }
    // Clears the global before the members go; otherwise it would point at a destroyed registry
    // until the next Stand is made.
    ~Stand() { setPlatformPlugins(nullptr); }
};

// Ids in the order the cards are held, so a comparison checks the order as well as the choice.
QStringList cardIds(const NewsScreen& screen) {
    QStringList ids;
    for (NewsCard* card : screen.cards()) ids << card->item().id;
    return ids;
}

// As the shell puts a page in place: into the tree, then told to read its texts there.
template <class W>
W* addPage(ViewHost& host, W* page) {
    // The page has to be in the host before the event is sent, since it takes its language from
    // the tree around it. sendEvent delivers at once and takes no ownership, which is why the
    // event may live on the stack.
    host.add(page);
    QEvent languageChange(QEvent::LanguageChange);
    QCoreApplication::sendEvent(page, &languageChange);
    return page;
}

// The smallest item that has a video. Its source is YouTube, so playing it goes through streamUrl,
// which is what the failure, leaving and refusal tests need.
NewsItem videoItem() {
    NewsItem item;
    item.id = QStringLiteral("v");
    item.videoSource = VideoSource::youtube;
    item.videoUrl = QStringLiteral("https://www.youtube.com/watch?v=x");
    return item;
}

// The feed's rule for what may be fetched, in these tests: the vendor's stand-in at 127.0.0.1:9 and
// the web's hosts.
FeedPictures vendorAndWeb() {
    FeedPictures pictures;
    pictures.allowed = [](const QUrl& url) {
        return (url.host() == QLatin1String("127.0.0.1") && url.port() == 9) || isPublicWebAddress(url);
    };
    return pictures;
}

}  // namespace

class TestNewsScreens : public QObject {
    Q_OBJECT
private slots:
    void gridColumns_data();
    void gridColumns();
    void filterChipsChooseByKind();
    void cardsShowKindAndCover();
    void cardOpensItsPage();
    void itemIdsRoundTrip_data();
    void itemIdsRoundTrip();
    void pageMedia();
    void pageNotFoundAgainstError();
    void backArrowFollowsThePagesDirection_data();
    void backArrowFollowsThePagesDirection();
    void videoOpensOnlyWhenPlayed_data();
    void videoOpensOnlyWhenPlayed();
    void playFailsThenRetries();
    void leavingWhileResolvingMakesNoPlayer();
    void streamThatIsNoWebAddressIsRefused();
    void bannerStripDismissesAndOpensOnlyWebLinks();
    void bannersComeInTheTabOrderWhereTheyAreSeen();
    void bannerWithoutLinkOrClose();
    void feedPicturesStayOffTheLocalNetwork_data();
    void feedPicturesStayOffTheLocalNetwork();
};

// Widths follow from a 16 pixel gap: 800 gives (800 - 16) / 2 = 392, 1500 gives (1500 - 3 * 16) /
// 4 = 363, and 2000 gives (2000 - 48) / 4 = 488 because the column count stops at four.
void TestNewsScreens::gridColumns_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("cardWidth");
    QTest::newRow("700") << 700 << 1 << 700;
    QTest::newRow("800") << 800 << 2 << 392;
    QTest::newRow("1500") << 1500 << 4 << 363;
    QTest::newRow("2000 stays at four") << 2000 << 4 << 488;
}

void TestNewsScreens::gridColumns() {
    QFETCH(int, width);
    QFETCH(int, columns);
    QFETCH(int, cardWidth);
    QWidget grid;
    auto* layout = new NewsGridLayout(&grid);
    QList<QWidget*> cells;
    // Five cells are one more than the largest column count, so there is a second row at all the
    // tested widths.
    for (int i = 0; i < 5; ++i) {
        auto* cell = new QWidget(&grid);
        cell->setMinimumHeight(50);
        layout->addWidget(cell);
        cells << cell;
    }
    // The grid is never shown, so nothing would lay it out by itself; the geometry is set by hand
    // with the height the layout asks for at this width.
    layout->setGeometry(QRect(0, 0, width, layout->heightForWidth(width)));
    QCOMPARE(NewsGridLayout::columnsFor(width), columns);
    QCOMPARE(cells[0]->width(), cardWidth);
    if (columns > 1) QCOMPARE(cells[1]->x(), cardWidth + 16);
    // The cell at index columns is the first of the second row: cell 1 with one column, cell 4
    // with four. It must sit one row height and one gap below the top.
    QCOMPARE(cells[columns % 5]->y(), columns < 5 ? cells[0]->height() + 16 : 0);
}

void TestNewsScreens::filterChipsChooseByKind() {
    Stand stand;
    ViewHost host(QStringLiteral("en"), 900);
    auto* screen = addPage(host, new NewsScreen(stand.container));
    QVERIFY(host.show());
    QTRY_COMPARE(screen->content()->shown(), AsyncContent::Shown::data);
    QCOMPARE(cardIds(*screen).size(), 5);
    // Announcements keep the one with a video: the filter reads the kind, not the video.
    screen->chips()[1]->setFocus();
    // Chips are worked by the keyboard, not by a click, because the test also checks where the
    // focus ends up. Index 1 filters to announcements and index 2 to videos.
    QTest::keyClick(screen->chips()[1], Qt::Key_Space);
    QTRY_COMPARE(screen->filter(), std::optional<AnnouncementKind>(AnnouncementKind::announcement));
    QCOMPARE(cardIds(*screen), (QStringList{"pinned", "yt", "plain", "2025/launch"}));
    // Choosing a filter must not cost the keyboard user their place. The chip is fetched from
    // chips() again, so this holds for the chip the screen has now.
    QTRY_VERIFY(screen->chips()[1]->hasFocus());
    QTest::keyClick(screen->chips()[2], Qt::Key_Space);
    QTRY_COMPARE(cardIds(*screen), QStringList{"clip"});
}

void TestNewsScreens::cardsShowKindAndCover() {
    Stand stand;
    ViewHost host(QStringLiteral("en"), 900);
    auto* screen = addPage(host, new NewsScreen(stand.container));
    QVERIFY(host.show());
    QTRY_COMPARE(screen->cards().size(), 5);
    // Looked up by id so that the checks below do not depend on the order of the cards.
    QHash<QString, NewsCard*> cards;
    for (NewsCard* card : screen->cards()) cards.insert(card->item().id, card);
    QVERIFY(cards[QStringLiteral("yt")]->cover() && cards[QStringLiteral("yt")]->cover()->isVideo());
    // The item's kind is announcement, yet its tag says Video: the tag goes by the item having a
    // video, unlike the filter, which goes by the kind.
    QCOMPARE(cards[QStringLiteral("yt")]->findChild<TagChip*>(QStringLiteral("newsKindTag"))->label(), QStringLiteral("Video"));
    QVERIFY(cards[QStringLiteral("plain")]->cover() == nullptr);
    QVERIFY(cards[QStringLiteral("pinned")]->findChild<TagChip*>(QStringLiteral("newsPinnedTag")));
    QCOMPARE(cards[QStringLiteral("pinned")]->findChild<QLabel*>(QStringLiteral("newsDate"))->text(), QStringLiteral("Jan 5, 2025"));
    // The cover's "/" address was fetched from the vendor.
    QTRY_COMPARE(stand.server.requestCount(QStringLiteral("/t.png")), 1);
    // Feed titles are never rich text.
    for (QLabel* label : screen->findChildren<QLabel*>(QStringLiteral("newsTitle"))) QCOMPARE(label->textFormat(), Qt::PlainText);
}

void TestNewsScreens::cardOpensItsPage() {
    Stand stand;
    ViewHost host(QStringLiteral("en"), 900);
    auto* screen = addPage(host, new NewsScreen(stand.container));
    QVERIFY(host.show());
    QTRY_COMPARE(screen->cards().size(), 5);
    // The last item in kFeed is the one whose id contains a slash.
    NewsCard* launch = screen->cards().last();
    launch->setFocus();
    QTest::keyClick(launch, Qt::Key_Return);
    // The slash is escaped as %2F so that the id stays one segment of the path; left as it is, it
    // would split the location into /news/2025 and a further part.
    QCOMPARE(stand.navigator->locations, QStringList{"/news/2025%2Flaunch"});
}

void TestNewsScreens::itemIdsRoundTrip_data() {
    QTest::addColumn<QString>("id");
    // Ids holding characters that mean something in an address: a bare "?" would start a query,
    // "#" a fragment, and "%" an escape. They are read as UTF-8 so that the last id keeps its
    // accented letters.
    for (const char* id : {"2025/launch", "a?b=c", "x#y", "100%", "plain", "a b", "ünï"}) QTest::newRow(id) << QString::fromUtf8(id);
}

void TestNewsScreens::itemIdsRoundTrip() {
    QFETCH(QString, id);
    // The path is built by the same function the pages use and then taken apart by the router, so
    // a change to the escaping on one side only fails here. "100%" would also show an id decoded
    // twice or not escaped at all.
    const std::optional<RouteMatch> match = matchRoute(newsItemPath(id));
    QVERIFY(match);
    QCOMPARE(match->page, RoutePage::newsDetail);
    QCOMPARE(match->params.value(QStringLiteral("id")), id);
}

void TestNewsScreens::pageMedia() {
    Stand stand;
    ViewHost host(QStringLiteral("en"), 900);
    // Three pages share one container, which is what lets the request count at the end show that
    // they share one list.
    auto* video = addPage(host, new NewsDetailScreen(stand.container, QStringLiteral("yt")));
    auto* plain = addPage(host, new NewsDetailScreen(stand.container, QStringLiteral("plain")));
    auto* launch = addPage(host, new NewsDetailScreen(stand.container, QStringLiteral("2025/launch")));
    QVERIFY(host.show());
    QTRY_COMPARE(video->content()->shown(), AsyncContent::Shown::data);
    QTRY_COMPARE(plain->content()->shown(), AsyncContent::Shown::data);
    QVERIFY(video->video());
    QVERIFY(!plain->video());
    QVERIFY(plain->content()->findChildren<NewsCover*>().isEmpty());
    // The item has no body, so the page makes no article for it.
    QVERIFY(!plain->article());
    QTRY_COMPARE(launch->content()->shown(), AsyncContent::Shown::data);
    auto* link = launch->content()->findChild<QPushButton*>(QStringLiteral("newsLink"));
    QVERIFY(link);
    QCOMPARE(link->text(), QStringLiteral("Go"));
    link->click();
    // The link goes out through the registered launcher exactly once and with the address as the
    // feed gave it.
    QCOMPARE(stand.launcher.launched, QList<QUrl>{QUrl(QStringLiteral("https://l.example"))});
    // One list for every page: the API was asked once.
    QCOMPARE(stand.server.requestCount(QStringLiteral("/v1/announcements")), 1);
}

// The article's back arrow is the house's, pointing the way its page reads from (it pointed left in
// Arabic), also after the page's direction changes.
void TestNewsScreens::backArrowFollowsThePagesDirection_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<Qt::LayoutDirection>("turnedTo");
    QTest::newRow("English") << QStringLiteral("en") << Qt::LeftToRight;
    QTest::newRow("Arabic") << QStringLiteral("ar") << Qt::RightToLeft;
    QTest::newRow("English turned to Arabic") << QStringLiteral("en") << Qt::RightToLeft;
}

void TestNewsScreens::backArrowFollowsThePagesDirection() {
    QFETCH(QString, locale);
    QFETCH(Qt::LayoutDirection, turnedTo);
    Stand stand;
    ViewHost host(locale, 900);
    auto* page = addPage(host, new NewsDetailScreen(stand.container, QStringLiteral("plain")));
    // Turned after the page was added in the host's own direction, so the third row catches an
    // arrow that was chosen once and never updated.
    host.root.setLayoutDirection(turnedTo);
    QVERIFY(host.show());
    QTRY_COMPARE(page->content()->shown(), AsyncContent::Shown::data);
    auto* back = page->findChild<QToolButton*>(QStringLiteral("newsBack"));
    QVERIFY(back);
    // Icons cannot be compared directly, so both are drawn at the same size and compared as
    // images. They are brought to one format first, since images of different formats do not count
    // as equal.
    const auto drawn = [](const QIcon& icon) { return icon.pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32); };
    QCOMPARE(drawn(back->icon()), drawn(backArrowIcon(turnedTo)));
    // Guards the check above: if the arrow looked the same both ways, that comparison would pass
    // whatever the page did.
    QVERIFY(drawn(back->icon()) != drawn(backArrowIcon(turnedTo == Qt::RightToLeft ? Qt::LeftToRight : Qt::RightToLeft)));
}

void TestNewsScreens::pageNotFoundAgainstError() {
    {
        // A list that loads but lacks the id is an answer, not a failure: the content reaches its
        // data state and shows an empty view. The block ends this Stand before the next one sets
        // the global registry.
        Stand stand;
        ViewHost host(QStringLiteral("en"), 900);
        auto* page = addPage(host, new NewsDetailScreen(stand.container, QStringLiteral("missing")));
        QVERIFY(host.show());
        QTRY_COMPARE(page->content()->shown(), AsyncContent::Shown::data);
        auto* empty = qobject_cast<EmptyStateView*>(page->content()->dataView());
        QVERIFY(empty);
        QCOMPARE(empty->title(), QStringLiteral("Announcement not found"));
    }
    {
        // Here the id is present, but the JSON is a bare array instead of an object with "data",
        // so the reply cannot be read as a feed. That must show as an error and not as "not
        // found".
        Stand stand("[{\"id\":\"missing\"}]");
        ViewHost host(QStringLiteral("en"), 900);
        auto* page = addPage(host, new NewsDetailScreen(stand.container, QStringLiteral("missing")));
        auto* list = addPage(host, new NewsScreen(stand.container));
        QVERIFY(host.show());
        QTRY_COMPARE(page->content()->shown(), AsyncContent::Shown::error);
        // Compared without waiting: by the time the page shows the error, the list screen must
        // show it too.
        QCOMPARE(list->content()->shown(), AsyncContent::Shown::error);
    }
}

// Nothing of a video is fetched before the user plays it; then an uploaded video opens from its
// own address and a YouTube one is resolved first. Either reaches the player only from where the
// feed's pictures may come.
void TestNewsScreens::videoOpensOnlyWhenPlayed_data() {
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("stream");  // what yt-dlp gives for a YouTube video
    QTest::addColumn<bool>("opens");
    // An upload has no resolved stream; the empty value later tells the test to expect the item's
    // own address in the player's log.
    const QString none;
    QTest::newRow("upload") << int(VideoSource::upload) << "http://127.0.0.1:9/media/intro.mp4" << none << true;
    QTest::newRow("youtube") << int(VideoSource::youtube) << "https://www.youtube.com/watch?v=x"
                             << "https://rr1.googlevideo.com/videoplayback?id=1" << true;
    // An uploaded video that is no web address never reaches the player.
    QTest::newRow("upload, not a web address") << int(VideoSource::upload) << "file:///etc/passwd" << none << false;
    QTest::newRow("upload, another port of this machine")
        << int(VideoSource::upload) << "http://127.0.0.1:10/media/intro.mp4" << none << false;
    QTest::newRow("upload, the local network") << int(VideoSource::upload) << "http://192.168.1.20/intro.mp4" << none << false;
    // The page address passes the rule and only the resolved stream fails it, so streamUrl is
    // asked once and still no player is made.
    QTest::newRow("youtube, streamed from this machine") << int(VideoSource::youtube) << "https://www.youtube.com/watch?v=x"
                                                         << "http://127.0.0.1:10/stream.mp4" << false;
}

void TestNewsScreens::videoOpensOnlyWhenPlayed() {
    QFETCH(int, source);
    QFETCH(QString, url);
    QFETCH(QString, stream);
    QFETCH(bool, opens);
    QStringList asked;
    int players = 0;
    NewsVideoServices services;
    // Records the address asked for, so the test can tell a resolved video from one that went
    // straight to the player. The future is ready at once with the row's stream.
    services.streamUrl = [&asked, stream](const QString& address) {
        asked << address;
        return QtFuture::makeReadyFuture(stream);
    };
    services.createPlayer = [&players] {
        ++players;
        return std::make_unique<PlayerController>(std::make_unique<FakeMediaPlayer>());
    };
    services.pictures = vendorAndWeb();
    NewsItem item = videoItem();
    item.videoSource = VideoSource(source);
    item.videoUrl = url;
    ViewHost host(QStringLiteral("en"), 640);
    auto* card = host.add(new NewsItemCard(item, services));
    QVERIFY(host.show());
    QCOMPARE(card->isYouTube(), VideoSource(source) == VideoSource::youtube);
    // Until play: the thumbnail and the play button, no player, nothing asked.
    QCOMPARE(players, 0);
    QVERIFY(card->player() == nullptr);
    QVERIFY(asked.isEmpty());
    QVERIFY(card->playButton()->isVisibleTo(card));
    card->playButton()->click();
    // Waits for either outcome, so a row that goes the wrong way fails on the comparisons below,
    // which say what differed, and not on a timeout.
    QTRY_VERIFY(card->player() != nullptr || card->errorText().has_value());
    // An uploaded video plays from its own address: nothing is resolved for it.
    QCOMPARE(asked, card->isYouTube() ? QStringList{url} : QStringList());
    // A refused address must not even create a player; making one and then not opening it would
    // also fail.
    QCOMPARE(players, opens ? 1 : 0);
    QCOMPARE(card->errorText().has_value(), !opens);
    QCOMPARE(card->isBusy(), false);
    if (opens) {
        // The cast holds because createPlayer above builds its controller on a FakeMediaPlayer and
        // nothing else.
        auto* fake = static_cast<FakeMediaPlayer*>(card->player()->player());
        QTRY_VERIFY(fake->log.join(QLatin1Char(' ')).contains(QStringLiteral("open ") + (stream.isEmpty() ? url : stream)));
    } else {
        QVERIFY(card->cannotPlayLabel()->isVisibleTo(card));
        // The play button stays after a refusal, so the user can try again.
        QVERIFY(card->playButton()->isVisibleTo(card));
    }
}

void TestNewsScreens::playFailsThenRetries() {
    int asked = 0;
    int players = 0;
    NewsVideoServices services;
    services.streamUrl = [&asked](const QString& url) -> QFuture<QString> {
        ++asked;
        // Only the first request fails; the second succeeds, so the retry can be told apart from
        // the first attempt by the count.
        if (asked == 1) return QtFuture::makeExceptionalFuture<QString>(std::make_exception_ptr(ProcessFailure(QStringLiteral("unreachable"))));
        return QtFuture::makeReadyFuture(QStringLiteral("http://127.0.0.1:9/stream.mp4?for=") + QUrl::toPercentEncoding(url));
    };
    services.createPlayer = [&players] {
        ++players;
        return std::make_unique<PlayerController>(std::make_unique<FakeMediaPlayer>());
    };
    services.pictures = vendorAndWeb();
    ViewHost host(QStringLiteral("en"), 640);
    auto* card = host.add(new NewsItemCard(videoItem(), services));
    // Gives the focus somewhere else to go. Without a second control, focus staying in the card
    // would prove little.
    host.add(new QPushButton(QStringLiteral("elsewhere on the page")));
    QVERIFY(host.show());
    // By the keyboard: the focus stays in the card, on the play button again after the failure
    // and on the player once it plays.
    card->playButton()->setFocus();
    QTest::keyClick(card->playButton(), Qt::Key_Space);
    QTRY_VERIFY(card->errorText().has_value());
    QVERIFY(!card->isBusy());
    QVERIFY(card->browserButton()->isVisible());
    QCOMPARE(players, 0);
    // Polled because the focus may return to the button only after the error text is set.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(card->playButton()));
    QTest::keyClick(card->playButton(), Qt::Key_Space);
    QTRY_VERIFY(card->player() != nullptr);
    QTRY_VERIFY(card->isAncestorOf(QApplication::focusWidget()));
    // Together with the line above: the focus is inside the card but no longer on the play button,
    // so it has moved to the playing part.
    QVERIFY(QApplication::focusWidget() != card->playButton());
    // The retry resolves the address again instead of reusing the failed result.
    QCOMPARE(asked, 2);
    QCOMPARE(players, 1);
    QVERIFY(!card->errorText());
    auto* fake = static_cast<FakeMediaPlayer*>(card->player()->player());
    // Only the start of the address is compared; the escaped query that follows it is left out.
    QTRY_VERIFY(fake->log.join(QLatin1Char(' ')).contains(QStringLiteral("open http://127.0.0.1:9/stream.mp4")));
}

void TestNewsScreens::leavingWhileResolvingMakesNoPlayer() {
    // Started but not finished, so the card stays busy until the test decides to answer. It is
    // shared because the callback and the test both use it.
    auto pending = std::make_shared<QPromise<QString>>();
    pending->start();
    int players = 0;
    NewsVideoServices services;
    services.streamUrl = [pending](const QString&) { return pending->future(); };
    services.createPlayer = [&players] {
        ++players;
        return std::make_unique<PlayerController>(std::make_unique<FakeMediaPlayer>());
    };
    services.pictures = vendorAndWeb();
    auto* card = new NewsItemCard(videoItem(), services);
    card->resolveStreamUrl();
    QVERIFY(card->isBusy());
    // Deletes the card while its request is open, as leaving the page would. The answer below then
    // arrives with no card left to take it.
    delete card;
    // The address is one the rule accepts, so the missing player is due to the card being gone and
    // not to a refusal.
    pending->addResult(QStringLiteral("http://127.0.0.1:9/s.mp4"));
    pending->finish();
    // Lets the event loop run, so a continuation that was queued would have its chance to make a
    // player before the count is read.
    QTest::qWait(20);
    QCOMPARE(players, 0);
}

void TestNewsScreens::streamThatIsNoWebAddressIsRefused() {
    int players = 0;
    NewsVideoServices services;
    services.createPlayer = [&players] {
        ++players;
        return std::make_unique<PlayerController>(std::make_unique<FakeMediaPlayer>());
    };
    services.pictures = vendorAndWeb();
    bool asked = false;
    services.streamUrl = [&asked](const QString&) {
        asked = true;
        // The item's own page address is a public web one; this result is not, and it has to be
        // checked again after resolving.
        return QtFuture::makeReadyFuture(QStringLiteral("file:///etc/passwd"));
    };
    NewsItemCard card(videoItem(), services);
    card.resolveStreamUrl();
    QTRY_VERIFY(card.errorText().has_value());
    QVERIFY(asked);  // refused for the stream yt-dlp gave, not for the page
    QCOMPARE(players, 0);
}

void TestNewsScreens::bannerStripDismissesAndOpensOnlyWebLinks() {
    // The three banners differ on purpose: the first has markup in its title and a web link, the
    // second has no link and cannot be dismissed, and the third links to a local file.
    const QByteArray banners = "{\"data\":[\n"
"      {\"id\":\"info\",\"tone\":\"info\",\"title\":\"Info <b>x</b>\",\"link_url\":\"https://i.example\",\"link_label\":\"More\"},\n"
"      {\"id\":\"promo\",\"tone\":\"promo\",\"title\":\"Promo\",\"dismissible\":false},\n"
"      {\"id\":\"warn\",\"tone\":\"warning\",\"title\":\"Warn\",\"link_url\":\"file:///etc/passwd\"}]}";
    Stand stand(kFeed, banners);
    ViewHost host(QStringLiteral("en"), 700);
    auto* strip = host.add(new BannerStrip(stand.container));
    QVERIFY(host.show());
    QTRY_COMPARE(strip->cards().size(), 3);
    QVERIFY(strip->isVisible());
    BannerCard* info = strip->cards()[0];
    QCOMPARE(info->findChild<QLabel*>(QStringLiteral("bannerTitle"))->textFormat(), Qt::PlainText);
    QVERIFY(strip->cards()[1]->closeButton() == nullptr);
    strip->cards()[2]->openButton()->click();
    // The click on the file link leaves the record empty, so the single entry checked next can
    // only come from the web link.
    QVERIFY(stand.launcher.launched.isEmpty());
    info->openButton()->click();
    QCOMPARE(stand.launcher.launched, QList<QUrl>{QUrl(QStringLiteral("https://i.example"))});
    // Dismissed by keyboard: gone at once, and from the next list too.
    info->closeButton()->setFocus();
    QTest::keyClick(info->closeButton(), Qt::Key_Space);
    // With "info" gone the list is promo, then warn. Promo has neither a link nor a close button
    // to hold the focus, so it is looked for in warn, at index 1.
    QTRY_COMPARE(strip->cards().size(), 2);
    // The focus stays in the strip, on the card now in the dismissed one's place.
    QTRY_VERIFY(strip->cards()[1]->isAncestorOf(QApplication::focusWidget()));
    // Storing the dismissal runs on after the card has gone, so the setting is read again until it
    // holds the id as a JSON list, for at most 3000 ms.
    QTRY_VERIFY(waitUntil([&] {
        auto stored = stand.container.read(settingsRepositoryProvider)->getSettingValue(QStringLiteral("banners_dismissed"));
        waitForFuture(stored);
        return stored.result() == std::optional<QString>(QStringLiteral("[\"info\"]"));
    }, 3000));
    // Drops the list already loaded, so the new strip below has to load it again. The server still
    // serves all three banners; two cards therefore mean the kept dismissal was applied.
    stand.container.invalidate(bannersProvider.name());
    BannerStrip again(stand.container);
    QTRY_COMPARE(again.cards().size(), 2);
    QCOMPARE(again.cards()[0]->banner().id, QStringLiteral("promo"));
}

void TestNewsScreens::bannersComeInTheTabOrderWhereTheyAreSeen() {
    // The page's controls exist before the list arrives; Tab from the control above the strip
    // reaches the banners' buttons first, and from the last of them the control below.
    const QByteArray banners = "{\"data\":[\n"
"      {\"id\":\"a\",\"title\":\"A\",\"link_url\":\"https://a.example\"},\n"
"      {\"id\":\"b\",\"title\":\"B\",\"dismissible\":false}]}";
    Stand stand(kFeed, banners);
    ViewHost host(QStringLiteral("en"), 700);
    auto* above = host.add(new QPushButton(QStringLiteral("above")));
    auto* strip = host.add(new BannerStrip(stand.container));
    auto* below = host.add(new QPushButton(QStringLiteral("below")));
    QVERIFY(host.show());
    QTRY_COMPARE(strip->cards().size(), 2);
    // Cards join the layout shown on the next turn of the event loop; until then Tab passes them by.
    QTRY_VERIFY(strip->cards()[0]->isVisible() && strip->cards()[1]->isVisible());
    above->setFocus();
    QTRY_VERIFY(above->hasFocus());
    // Banner "a" gives two stops, its link and its close button. Banner "b" has no link and cannot
    // be dismissed, so Tab goes from "a" straight to the button below.
    const QList<QWidget*> expected{strip->cards()[0]->openButton(), strip->cards()[0]->closeButton(), below};
    for (QWidget* next : expected) {
        // The key goes to whatever has the focus now, so each step starts where the last one
        // ended; the message names the widget reached and the step that failed.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY2(QApplication::focusWidget() == next, qPrintable(QString::fromLatin1(QApplication::focusWidget()->metaObject()->className()) + QLatin1Char(' ') + QString::number(expected.indexOf(next))));
    }
}

void TestNewsScreens::bannerWithoutLinkOrClose() {
    Banner banner;
    banner.id = QStringLiteral("b");
    banner.title = QStringLiteral("T");
    // The buttons follow from the callbacks: an empty function means no button. With nothing to
    // open, the card also keeps the plain arrow cursor.
    BannerCard bare(banner, {}, {}, FeedPictures{});
    QVERIFY(!bare.openButton());
    QVERIFY(!bare.closeButton());
    QCOMPARE(bare.cursor().shape(), Qt::ArrowCursor);
    int opened = 0;
    // The same banner with both callbacks gets both buttons. It has no link label of its own, so
    // the open button falls back to the default text.
    BannerCard linked(banner, [&opened] { ++opened; }, [] {}, FeedPictures{});
    QVERIFY(linked.openButton());
    QCOMPARE(linked.openButton()->text(), QStringLiteral("Buka link"));  // no scope: the default language
    QVERIFY(linked.closeButton());
}

// A feed names its pictures: they come from the vendor's own address or a public web host, never
// from this machine or the local network on the feed's word. "Elsewhere" is a second stand-in on
// 127.0.0.1, which is not the vendor's address; the vendor's redirect to it is not followed either.
// Overriding the public-host rule (as tests with a stand-in do) lets the same picture through.
void TestNewsScreens::feedPicturesStayOffTheLocalNetwork_data() {
    QTest::addColumn<QString>("place");   // card, page (the item's cover), banner, article
    QTest::addColumn<bool>("redirect");   // the vendor's address answers with a redirect to elsewhere
    QTest::addColumn<bool>("ruleAllows");
    // Four places times two routes make eight rows that must be refused. The three after the loop
    // lift the rule, which shows that the pictures would load if allowed, so a refusal is not just
    // a broken picture.
    for (const char* place : {"card", "page", "banner", "article"}) {
        QTest::addRow("%s, elsewhere", place) << QString::fromLatin1(place) << false << false;
        QTest::addRow("%s, redirected elsewhere", place) << QString::fromLatin1(place) << true << false;
    }
    QTest::newRow("card, elsewhere, the rule overridden") << "card" << false << true;
    QTest::newRow("banner, redirected elsewhere, the rule overridden") << "banner" << true << true;
    QTest::newRow("article, redirected elsewhere, the rule overridden") << "article" << true << true;
}

void TestNewsScreens::feedPicturesStayOffTheLocalNetwork() {
    QFETCH(QString, place);
    QFETCH(bool, redirect);
    QFETCH(bool, ruleAllows);
    // A real PNG is encoded in memory, so when the rule lets it through it decodes and can be
    // shown.
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
    FakeHttpServer elsewhere;
    QVERIFY(elsewhere.listen());
    elsewhere.on("GET", QStringLiteral("/p.png"), HttpResponse{.status = 200, .headers = {{"Content-Type", "image/png"}}, .body = png});
    Stand stand;
    const QByteArray target = elsewhere.url(QStringLiteral("/p.png")).toEncoded();
    stand.server.on("GET", QStringLiteral("/moved.png"), HttpResponse{.status = 302, .headers = {{"Location", target}}});
    // With a redirect the feed names the vendor's own address, which passes the first check; only
    // the target in the Location header leads elsewhere.
    const QByteArray picture = redirect ? stand.server.url(QStringLiteral("/moved.png")).toEncoded() : target;
    if (place == QLatin1String("banner")) {
        // Answers are set before any page is built, since the first page to read the provider
        // sends the request.
        stand.server.on("GET", QStringLiteral("/v1/banners"),
                        HttpResponse::json("{\"data\":[{\"id\":\"b\",\"tone\":\"info\",\"title\":\"B\",\"image_url\":\"" + picture + "\"}]}"));
    } else {
        // The article's picture is an img tag inside the body's HTML; for the card and the page it
        // is the thumbnail address. The quotes are escaped twice, once for C++ and once for JSON.
        const QByteArray media = place == QLatin1String("article") ? "\"body\":\"<p>x</p><img src=\\\"" + picture + "\\\">\""
                                                                   : "\"thumbnail_url\":\"" + picture + "\"";
        stand.server.on("GET", QStringLiteral("/v1/announcements"),
                        HttpResponse::json("{\"data\":[{\"id\":\"n\",\"kind\":\"announcement\",\"title\":\"N\"," + media + "}]}"));
    }
    if (ruleAllows) {
        // Overridden before the page is made, so the page finds the lenient check when it first
        // asks for it.
        stand.container.overrideWith(remoteAddressCheckProvider, std::make_shared<RemoteAddressCheck>([](const QUrl&) { return true; }));
    }
    ViewHost host(QStringLiteral("en"), 900);
    bool shown = false;
    if (place == QLatin1String("card")) {
        auto* screen = addPage(host, new NewsScreen(stand.container));
        QVERIFY(host.show());
        QTRY_COMPARE(screen->cards().size(), 1);
        NewsCover* cover = screen->cards()[0]->cover();
        QVERIFY(cover);
        // Settled covers both outcomes, shown or refused, so the wait ends in the refused rows
        // too. Reading showsPicture() earlier could mistake a picture still loading for a refused
        // one.
        QTRY_VERIFY(cover->isPictureSettled());
        shown = cover->showsPicture();
    } else if (place == QLatin1String("page")) {
        auto* page = addPage(host, new NewsDetailScreen(stand.container, QStringLiteral("n")));
        QVERIFY(host.show());
        QTRY_COMPARE(page->content()->shown(), AsyncContent::Shown::data);
        auto* cover = page->content()->findChild<NewsCover*>();
        QVERIFY(cover);
        QTRY_VERIFY(cover->isPictureSettled());
        shown = cover->showsPicture();
    } else if (place == QLatin1String("banner")) {
        auto* strip = host.add(new BannerStrip(stand.container));
        QVERIFY(host.show());
        QTRY_COMPARE(strip->cards().size(), 1);
        QTRY_VERIFY(strip->cards()[0]->isPictureSettled());
        shown = strip->cards()[0]->showsImage();
    } else {
        auto* page = addPage(host, new NewsDetailScreen(stand.container, QStringLiteral("n")));
        QVERIFY(host.show());
        QTRY_VERIFY(page->article() != nullptr);
        // A refused picture still counts as requested and then as settled, so both numbers are 1
        // in all the article rows; only picturesShown() tells the outcomes apart.
        QCOMPARE(page->article()->picturesRequested(), 1);
        QTRY_COMPARE(page->article()->picturesSettled(), 1);
        shown = page->article()->picturesShown() == 1;
    }
    QCOMPARE(shown, ruleAllows);
    // What is shown is not enough: a refused picture must not be fetched either. In "card,
    // redirected elsewhere" the vendor's /moved.png is asked once and /p.png not at all; with the
    // rule overridden, both are asked once.
    QCOMPARE(elsewhere.requestCount(QStringLiteral("/p.png")), ruleAllows ? 1 : 0);
    QCOMPARE(stand.server.requestCount(QStringLiteral("/moved.png")), redirect ? 1 : 0);
}

CUTLOOM_TEST_MAIN(TestNewsScreens)
#include "tst_news_screens.moc"
