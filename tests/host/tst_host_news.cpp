// The vendor's news on a real X desktop (Xvfb with openbox), the feed served by a stand-in on
// 127.0.0.1: the banner strip of the projects home, a banner dismissed by the keyboard and still
// gone after a restart, a link to a local file that opens nothing; the news screen from the rail
// and an article with every tag, its picture from a "/" address, and of its web, file and script
// links only the web one opening; in English and in Arabic (mirrored). Then the videos: an
// uploaded one from its own address on the stand-in plays inline, a YouTube one cannot
// play here and opens in the browser; and the feed failing and mending under a refresh. All by the
// keyboard. Links go to a recording stand-in of xdg-open. Screenshots are kept under
// CUTLOOM_KEEP_SCREENSHOTS.

#include "tests/host/host_waits.h"

#include "tests/support/fake_http_server.h"
#include "tests/support/test_environment.h"

#include <QBuffer>

namespace {

const QColor kInfo{0x3D, 0xA5, 0xF4};
const QColor kPromo{0xFF, 0x4D, 0x6D};
const QColor kWarning{0xFF, 0x9F, 0x0A};
// The article's picture, in a colour nothing else on the screen has.
const QColor kPicture{0x20, 0xE0, 0x40};
// The play badge of a video card's cover.
const QColor kYouTubeRed{0xFF, 0x00, 0x33};
// The green bar of the generated clip (testsrc2).
const QColor kClipGreen{0x00, 0xFF, 0x00};

const QByteArray kBanners = "{\"data\":[\n"
" {\"id\":\"b-info\",\"title\":\"New tutorials\",\"body\":\"Learn the editor\",\"tone\":\"info\",\"link_url\":\"https://example.com/learn\",\"link_label\":\"Open\"},\n"
" {\"id\":\"b-promo\",\"title\":\"Half price\",\"body\":\"This week only\",\"tone\":\"promo\",\"dismissible\":false},\n"
" {\"id\":\"b-warn\",\"title\":\"Maintenance\",\"body\":\"Tonight\",\"tone\":\"warning\",\"link_url\":\"file:///etc/passwd\",\"link_label\":\"Details\"}]}";

const QByteArray kNews = "{\"data\":[\n"
" {\"id\":\"pinned\",\"kind\":\"announcement\",\"title\":\"Everything at once\",\"pinned\":true,\"excerpt\":\"Every tag\",\"body\":\"<h2>Heading</h2><p>Text with <b>bold</b>, <a href=\\\"https://example.com/a\\\">web</a>, <a href=\\\"file:///etc/passwd\\\">file</a> and <a href=\\\"javascript:alert(1)\\\">script</a>.</p><ol><li>One</li><li>Two</li></ol><blockquote>Quoted</blockquote><pre>code line</pre><img src=\\\"/pic.png\\\">\"},\n"
" {\"id\":\"plain\",\"kind\":\"announcement\",\"title\":\"No media\"},\n"
" {\"id\":\"2025/launch\",\"kind\":\"announcement\",\"title\":\"Launch\"}]}";

const QByteArray kVideos = "{\"data\":[\n"
" {\"id\":\"clip\",\"kind\":\"video\",\"title\":\"Uploaded clip\",\"video_source\":\"upload\",\"video_url\":\"/media/intro.mp4\",\"published_at\":\"2025-03-02T10:00:00Z\"},\n"
" {\"id\":\"yt\",\"kind\":\"video\",\"title\":\"On YouTube\",\"video_source\":\"youtube\",\"video_url\":\"https://www.youtube.com/watch?v=aaaaaaaaaaa\",\"published_at\":\"2025-03-01T10:00:00Z\"}]}";

// Links go to a recording stand-in of the desktop's opener, first on the host's PATH: the file that
// it writes the addresses it is given into, one a line.
QString recordLinks(Desktop& desktop) {
    const QString opened = desktop.home.filePath(QStringLiteral("opened.txt"));
    QDir().mkpath(desktop.home.filePath(QStringLiteral("bin")));
    desktop.home.writeFile(QStringLiteral("bin/xdg-open"), ("#!/bin/sh\necho \"$@\" >> '" + opened + "'\n").toUtf8());
    QFile::setPermissions(desktop.home.filePath(QStringLiteral("bin/xdg-open")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    desktop.extra.insert(QStringLiteral("PATH"), desktop.home.filePath(QStringLiteral("bin")) + QLatin1Char(':') + qEnvironmentVariable("PATH"));
    return opened;
}

}  // namespace

class TestHostNews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bannersAndNews_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Arabic") << QStringLiteral("ar");
    }
    void bannersAndNews() {
        QFETCH(QString, locale);
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.on("GET", QStringLiteral("/v1/banners"), HttpResponse::json(kBanners));
        server.on("GET", QStringLiteral("/v1/announcements"), HttpResponse::json(kNews));
        QImage picture(320, 120, QImage::Format_RGB32);
        picture.fill(kPicture);
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
        server.on("GET", QStringLiteral("/pic.png"), HttpResponse{.status = 200, .headers = {{"Content-Type", "image/png"}}, .body = png});
        Desktop desktop(false);
        QVERIFY(seedFinishedSetUp(desktop, locale, {{QStringLiteral("vendor_api_base_url"),
                                                     server.url(QStringLiteral("/")).toString(QUrl::StripTrailingSlash)}}));
        const QString opened = recordLinks(desktop);
        desktop.extra.insert(QStringLiteral("CUTLOOM_WHISPER"), depsDir() + QStringLiteral("/bin/whisper-cli"));
        desktop.extra.insert(QStringLiteral("CUTLOOM_MPV_AO"), QStringLiteral("null"));
        const QString name = QStringLiteral("news-") + locale;
        const auto start = [&] {
            desktop.start({});
            return desktop.started() && spinUntil([&] { return desktop.mainWindow().viewable; });
        };
        QVERIFY2(start(), qPrintable(desktop.log()));
        keepLog(desktop, name);
        const auto counts = [&](const QString& shot) {
            const QImage image = screenshot(desktop.home, name + QLatin1Char('-') + shot);
            return std::make_pair(colourBox(image, kInfo, 12).second, colourBox(image, kWarning, 12).second);
        };
        // The three banners on the home.
        QVERIFY(spinUntil([&] {
            const auto [info, warning] = counts(QStringLiteral("home"));
            return info > 60 && warning > 60;
        }));

        // By the keyboard alone: past the rail's eight entries come the first banner's link and its
        // close button.
        for (int i = 0; i < 9; ++i) desktop.key(QStringLiteral("Tab"));
        desktop.key(QStringLiteral("Return"));
        QVERIFY(spinUntil([&] { return counts(QStringLiteral("dismissed")).first < 10; }));
        QVERIFY(counts(QStringLiteral("dismissed")).second > 60);
        // The focus went on to the warning's close button; before it, its link to a local file,
        // which opens nothing.
        desktop.key(QStringLiteral("shift+Tab"));
        desktop.key(QStringLiteral("Return"));
        // The link is refused with a notice, and nothing was handed to the opener.
        QVERIFY2(errorNoticeShown(desktop.mainWindow().geometry).isValid(), "the local file's link was not refused with a notice");
        QVERIFY2(!QFile::exists(opened), desktop.home.readFile(QStringLiteral("opened.txt")).constData());

        // Gone after a restart too.
        desktop.host.terminate();
        QVERIFY(desktop.host.waitForFinished(15000));
        QVERIFY2(start(), qPrintable(desktop.log()));
        QVERIFY(spinUntil([&] { return counts(QStringLiteral("restarted")).second > 60; }));
        QVERIFY(counts(QStringLiteral("restarted")).first < 10);
        // In Arabic the banners' tone icons stand at the right.
        const XWindow window = desktop.mainWindow();
        const QRect warning = colourBox(screenshot(desktop.home, name + QStringLiteral("-mirror")), kWarning, 12).first;
        QVERIFY(warning.isValid());
        const int middle = window.geometry.center().x();
        if (locale == QLatin1String("ar")) {
            QVERIFY2(warning.right() > middle, qPrintable(QStringLiteral("%1 %2").arg(warning.right()).arg(middle)));
        } else {
            QVERIFY2(warning.left() < middle, qPrintable(QStringLiteral("%1 %2").arg(warning.left()).arg(middle)));
        }

        // News from the rail (fifth entry), then the pinned article, the first card past the page.
        for (int i = 0; i < 4; ++i) desktop.key(QStringLiteral("Tab"));
        QImage shot = pictureBefore();
        desktop.key(QStringLiteral("Return"));
        QVERIFY(spinUntil([&] { return server.requestCount(QStringLiteral("/v1/announcements")) >= 1; }));
        QVERIFY2(screenFollowed(shot), "the news screen did not show");
        screenshot(desktop.home, name + QStringLiteral("-news"));
        for (int i = 0; i < 3; ++i) desktop.key(QStringLiteral("Tab"));
        desktop.key(QStringLiteral("Return"));
        // Its picture, served from a "/" address, shows in the article.
        QVERIFY(spinUntil([&] { return colourBox(screenshot(desktop.home, name + QStringLiteral("-article")), kPicture, 6).second > 2000; }));
        // From the back button past the page and the article come its three links: only the web one
        // opens.
        for (int i = 0; i < 3; ++i) desktop.key(QStringLiteral("Tab"));
        desktop.key(QStringLiteral("Return"));
        QVERIFY(spinUntil([&] { return QFile::exists(opened); }, 10000));
        // The file and the script links open nothing. The article takes the keys in order: back on
        // the web link, Enter opens it a second time, and only then are the two taps before it known
        // to be done.
        for (int i = 0; i < 2; ++i) {
            desktop.key(QStringLiteral("Tab"));
            desktop.key(QStringLiteral("Return"));
        }
        typeKeys(desktop, {QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"), QStringLiteral("Return")});
        const auto openedLinks = [&] {
            return QString::fromUtf8(desktop.home.readFile(QStringLiteral("opened.txt"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        };
        QVERIFY2(spinUntil([&] { return openedLinks().size() >= 2; }, 10000), qPrintable(openedLinks().join(QLatin1Char(' '))));
        QCOMPARE(openedLinks(), QStringList(2, QStringLiteral("https://example.com/a")));
        keepLog(desktop, name);
    }

    void videosAndAFailingFeed() {
        FakeHttpServer server;
        QVERIFY(server.listen());
        Desktop desktop(false);
        const QString clip = makeClip(desktop.home.path(), QStringLiteral("intro"), ClipSpec{.durationMs = 1000});
        QVERIFY(!clip.isEmpty());
        QFile file(clip);
        QVERIFY(file.open(QIODevice::ReadOnly));
        server.serveFile(QStringLiteral("/media/intro.mp4"), file.readAll());
        server.on("GET", QStringLiteral("/v1/banners"), HttpResponse::json("{\"data\":[]}"));
        server.on("GET", QStringLiteral("/v1/announcements"), HttpResponse::json(kVideos));
        QVERIFY(seedFinishedSetUp(desktop, QStringLiteral("en"), {{QStringLiteral("vendor_api_base_url"),
                                                                   server.url(QStringLiteral("/")).toString(QUrl::StripTrailingSlash)}}));
        const QString opened = recordLinks(desktop);
        desktop.extra.insert(QStringLiteral("CUTLOOM_WHISPER"), depsDir() + QStringLiteral("/bin/whisper-cli"));
        desktop.extra.insert(QStringLiteral("CUTLOOM_MPV_AO"), QStringLiteral("null"));
        const QString name = QStringLiteral("news-videos");
        int shots = 0;
        const auto count = [&](const QString& shot, const QColor& colour, int tolerance) {
            return colourBox(screenshot(desktop.home, name + QStringLiteral("-%1-").arg(++shots) + shot), colour, tolerance).second;
        };
        // Started afresh on the news screen, the grid's two video cards shown.
        const auto openNews = [&] {
            if (desktop.host.state() != QProcess::NotRunning) {
                desktop.host.terminate();
                if (!desktop.host.waitForFinished(15000)) return false;
            }
            desktop.start({});
            if (!desktop.started() || !spinUntil([&] { return desktop.mainWindow().viewable; })) return false;
            // The home has drawn itself and holds the keyboard.
            if (!mainWindowActive(desktop) || !screenStill()) return false;
            typeKeys(desktop, repeated(QStringLiteral("Tab"), 4));
            desktop.key(QStringLiteral("Return"));
            return spinUntil([&] { return count(QStringLiteral("grid"), kYouTubeRed, 4) > 400; });
        };
        // The card past the page's own stops, its page, and there the play button.
        const auto openCard = [&](int card) {
            for (int i = 0; i < 2 + card; ++i) desktop.key(QStringLiteral("Tab"));
            const QImage grid = pictureBefore();
            desktop.key(QStringLiteral("Return"));
            return screenFollowed(grid);
        };
        const auto play = [&] {
            desktop.key(QStringLiteral("Tab"));
            desktop.key(QStringLiteral("Tab"));
            desktop.key(QStringLiteral("Return"));
        };
        const auto playCard = [&](int card) {
            if (!openCard(card)) return false;
            play();
            return true;
        };

        // The uploaded video, from its own address on the stand-in: until play the page shows the
        // play button and fetches nothing; then it plays inline, the generated clip's green bar shows.
        QVERIFY2(openNews(), qPrintable(desktop.log()));
        QVERIFY2(openCard(1), "the uploaded video's page did not open");
        QVERIFY(screenStill());
        QVERIFY(count(QStringLiteral("before-play"), kPromo, 8) > 2000);
        QCOMPARE(count(QStringLiteral("before-play"), kClipGreen, 40), 0);
        QCOMPARE(server.requestCount(QStringLiteral("/media/intro.mp4")), 0);
        play();
        QVERIFY2(spinUntil([&] { return count(QStringLiteral("playing"), kClipGreen, 40) > 1500; }), qPrintable(desktop.log()));
        keepLog(desktop, name);

        // The YouTube video cannot play here (no way out to YouTube): the page says so, the focus
        // is back on play, and the next button opens it in the browser.
        QVERIFY2(openNews(), qPrintable(desktop.log()));
        QVERIFY2(playCard(2), "the YouTube video's page did not open");
        QVERIFY2(spinUntil([&] { return desktop.log().contains(QLatin1String("news video cannot play: yt")); }), qPrintable(desktop.log()));
        screenStill();
        screenshot(desktop.home, name + QStringLiteral("-cannot-play"));
        desktop.key(QStringLiteral("Tab"));
        desktop.key(QStringLiteral("Return"));
        QVERIFY2(spinUntil([&] { return QFile::exists(opened); }, 20000), qPrintable(desktop.log()));
        QCOMPARE(QString::fromUtf8(desktop.home.readFile(QStringLiteral("opened.txt"))).trimmed(),
                 QStringLiteral("https://www.youtube.com/watch?v=aaaaaaaaaaa"));

        // The feed failing: a dropped connection keeps the list without an error; a list of a bad
        // shape shows the error view; fixed, a refresh shows the list again. The focus is on the
        // screen's refresh button after the rail.
        QVERIFY2(openNews(), qPrintable(desktop.log()));
        HttpResponse dropped;
        dropped.dropConnection = true;
        server.on("GET", QStringLiteral("/v1/announcements"), dropped);
        const int before = server.requestCount(QStringLiteral("/v1/announcements"));
        desktop.key(QStringLiteral("Return"));
        QVERIFY(spinUntil([&] { return server.requestCount(QStringLiteral("/v1/announcements")) > before; }));
        // The dropped connection is answered at once; the screen comes to rest on what it keeps.
        screenStill();
        QVERIFY(count(QStringLiteral("offline"), kYouTubeRed, 4) > 400);
        server.on("GET", QStringLiteral("/v1/announcements"), HttpResponse::json("{\"data\":5}"));
        desktop.key(QStringLiteral("Return"));
        QVERIFY(spinUntil([&] { return count(QStringLiteral("bad-shape"), kYouTubeRed, 4) == 0; }));
        server.on("GET", QStringLiteral("/v1/announcements"), HttpResponse::json(kVideos));
        desktop.key(QStringLiteral("Return"));
        QVERIFY(spinUntil([&] { return count(QStringLiteral("fixed"), kYouTubeRed, 4) > 400; }));
        keepLog(desktop, name);
    }
};

CUTLOOM_TEST_MAIN(TestHostNews)
#include "tst_host_news.moc"
