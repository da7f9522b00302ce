// What every authorised Drive request does apart from its own protocol: a token Drive turns down
// before its expiry is refreshed once and the request sent again; the bearer token follows no
// redirect to another origin (Drive's requests and the Drive file download alike); a webViewLink
// that is no web address is not kept.

#include "app/core/app_failure.h"
#include "app/publish/drive_connection.h"
#include "app/tools/http_downloader.h"
#include "tests/support/fake_drive_server.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QFile>
#include <QNetworkAccessManager>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Gives "token-1" until Drive turns it down; then "token-2" (one refresh).
class RefreshingAuthorization : public DriveAuthorization {
public:
    // The token handed out at present; it changes only in refreshedAccessToken().
    QString current = QStringLiteral("token-1");
    int refreshes = 0;
    QFuture<QString> accessToken() override { return QtFuture::makeReadyFuture(current); }
    // Refreshes only if the refused token is still the current one. Refusing "token-1" raises the
    // count to 1 and gives "token-2"; a later refusal of "token-1" just returns "token-2" without
    // another refresh.
    QFuture<QString> refreshedAccessToken(const QString& refused) override {
        if (refused == current) {
            ++refreshes;
            current = QStringLiteral("token-%1").arg(refreshes + 1);
        }
        return QtFuture::makeReadyFuture(current);
    }
};

// Repeatable content in which a misplaced chunk shows. i * 131 alone repeats every 256 bytes, so
// chunks would look alike; i / 4093 shifts the sequence as it goes. Byte 0 is 0, while byte
// 131072, the start of the second 128 KiB chunk, is 32.
QByteArray pattern(qint64 size) {
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) data[i] = char((i * 131 + i / 4093) & 0xff);
    return data;
}

}  // namespace

class TestDriveRequests : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void tokenRefusedMidUploadIsRefreshedOnce();
    void tokenRefusedTwiceFails();
    void bearerStaysOnItsOrigin_data();
    void bearerStaysOnItsOrigin();
    void driveDownloadKeepsTheBearerAtHome();
    void webLinkIsAWebAddressOrNone_data();
    void webLinkIsAWebAddressOrNone();

private:
    DriveConnection connection(const QUrl& base, qint64 chunkSize = DriveConnection::kChunkSize);

    // Must outlive drive_, which is built on a bare pointer to it.
    std::unique_ptr<FakeHttpServer> http_;
    std::unique_ptr<FakeHttpServer> elsewhere_;  // another origin: must never see a token
    std::unique_ptr<FakeDriveServer> drive_;
    std::unique_ptr<TempDir> dir_;
    // Shared with the connections made by connection(), so a test can read the number of refreshes
    // afterwards.
    std::shared_ptr<RefreshingAuthorization> auth_;
    std::unique_ptr<QNetworkAccessManager> nam_;
};

// QtTest runs this before each test function and each data row, so the request lists, token and
// refresh count start afresh.
void TestDriveRequests::init() {
    http_ = std::make_unique<FakeHttpServer>();
    QVERIFY(http_->listen());
    elsewhere_ = std::make_unique<FakeHttpServer>();
    QVERIFY(elsewhere_->listen());
    // Answers with a valid user, so a redirect followed by mistake would look like a success and
    // be recorded in the request list instead of failing for some other reason.
    elsewhere_->setFallback([](const HttpRequest&) { return HttpResponse::json(R"({"user":{"emailAddress":"x"}})"); });
    drive_ = std::make_unique<FakeDriveServer>(http_.get());
    auth_ = std::make_shared<RefreshingAuthorization>();
    dir_ = std::make_unique<TempDir>();
    nam_ = std::make_unique<QNetworkAccessManager>();
}

void TestDriveRequests::cleanup() {
    // The network manager goes first, while the servers its connections lead to still exist;
    // drive_ then goes before the http_ it points to.
    nam_.reset();
    drive_.reset();
    elsewhere_.reset();
    http_.reset();
}

DriveConnection TestDriveRequests::connection(const QUrl& base, qint64 chunkSize) {
    DriveConnection::Options options;
    options.apiBase = base;
    options.uploadBase = base;
    options.chunkSize = chunkSize;
    // Replaces the pauses with a future that is already finished, so waiting costs the tests no
    // time.
    options.wait = [](int, CancelTokenPtr) { return QtFuture::makeReadyFuture(); };
    return DriveConnection(nam_.get(), auth_, options);
}

// The token is revoked after the second chunk, long before its expiry: the third chunk is refused
// once, sent again with a refreshed token, and the upload completes.
void TestDriveRequests::tokenRefusedMidUploadIsRefreshedOnce() {
    // 300 KiB in chunks of 128 KiB makes three: 128, 128 and 44 KiB.
    const QByteArray data = pattern(300 * 1024);
    const QString path = dir_->writeFile(QStringLiteral("reel.mp4"), data);
    int firstTokenUses = 0;
    drive_->setTokenCheck([&firstTokenUses](const QString& token) {
        // The first three uses pass and the fourth, the third chunk, is refused. The count goes up
        // on refused uses too, so "token-1" never becomes valid again.
        if (token == QLatin1String("token-1")) return ++firstTokenUses <= 3;  // the start and two chunks
        return token == QLatin1String("token-2");
    });
    const QString folder = drive_->addFolder(QStringLiteral("Clipvane"));
    // The connection is a temporary that is gone at the end of this statement, before the future
    // is awaited, so the upload must not depend on it staying alive.
    auto f = connection(drive_->baseUrl(), 128 * 1024)
                 .uploadFile(path, folder, QStringLiteral("video/mp4"), {}, makeCancelToken());
    QVERIFY(waitForFuture(f, 30000));
    QVERIFY2(!futureError(f), qPrintable(describeError(futureError(f))));
    QCOMPARE(auth_->refreshes, 1);
    const auto stored = drive_->file(f.result().id);
    QVERIFY(stored.has_value());
    // Comparing the whole content shows that the chunk sent again was neither lost nor stored
    // twice.
    QCOMPARE(stored->content->bytes(), data);
    QCOMPARE(drive_->tokensSeen().count(QStringLiteral("token-2")), 1);  // only the last chunk needed it
}

void TestDriveRequests::tokenRefusedTwiceFails() {
    // Refuses the refreshed token too, so the request must give up after its second attempt
    // instead of refreshing in a loop.
    drive_->setTokenCheck([](const QString&) { return false; });
    auto f = connection(drive_->baseUrl()).aboutUser();
    QVERIFY(waitForFuture(f));
    const auto failure = futureFailure<NetworkFailure>(f);
    QVERIFY(failure.has_value());
    QVERIFY2(failure->detail()->contains(QStringLiteral("HTTP 401")), qPrintable(*failure->detail()));
    QCOMPARE(auth_->refreshes, 1);
    // The exact list shows one attempt with each token and no third one.
    QCOMPARE(drive_->tokensSeen(), (QStringList{"token-1", "token-2"}));
}

void TestDriveRequests::bearerStaysOnItsOrigin_data() {
    QTest::addColumn<bool>("sameOrigin");
    QTest::newRow("redirect to another origin") << false;
    QTest::newRow("redirect on the same origin") << true;
}

void TestDriveRequests::bearerStaysOnItsOrigin() {
    QFETCH(bool, sameOrigin);
    FakeHttpServer& target = sameOrigin ? *http_ : *elsewhere_;
    // The redirect target is a full address, so the two rows differ only in the server it names.
    http_->on("GET", "/drive/v3/about",
              HttpResponse{302, {{"Location", target.url(QStringLiteral("/moved")).toEncoded()}}, {}});
    http_->on("GET", "/moved", HttpResponse::json(R"({"user":{"emailAddress":"ana@example.com"}})"));
    auto f = connection(http_->url(QStringLiteral("/"))).aboutUser();
    QVERIFY(waitForFuture(f));
    for (const HttpRequest& request : elsewhere_->requests()) QVERIFY(request.header("authorization").isEmpty());
    if (!sameOrigin) {
        // Not even a request without the token may reach the other origin: the redirect is refused
        // outright and reported as a failure.
        QCOMPARE(elsewhere_->requests().size(), 0);
        const auto failure = futureFailure<NetworkFailure>(f);
        QVERIFY(failure.has_value());
        QVERIFY2(failure->detail()->contains(QStringLiteral("not followed")), qPrintable(*failure->detail()));
        return;
    }
    QVERIFY2(!futureError(f), qPrintable(describeError(futureError(f))));
    QCOMPARE(f.result().email, std::optional<QString>(QStringLiteral("ana@example.com")));
    QCOMPARE(http_->requests().last().path, QStringLiteral("/moved"));
    // On the same origin the token has to go along, or the redirected request would arrive without
    // authorisation.
    QCOMPARE(http_->requests().last().header("authorization"), QByteArray("Bearer token-1"));
}

void TestDriveRequests::driveDownloadKeepsTheBearerAtHome() {
    elsewhere_->serveFile(QStringLiteral("/content"), pattern(5000));
    http_->on("GET", "/drive/v3/files/abc123",
              HttpResponse{302, {{"Location", elsewhere_->url(QStringLiteral("/content")).toEncoded()}}, {}});
    auto f = connection(http_->url(QStringLiteral("/")))
                 .downloadFile(QStringLiteral("abc123"), dir_->filePath(QStringLiteral("in/clip.mp4")), makeCancelToken(), {});
    QVERIFY(waitForFuture(f));
    QVERIFY(futureFailure<NetworkFailure>(f).has_value());
    // Checked before the plain download below, which does send a request to this server.
    QCOMPARE(elsewhere_->requests().size(), 0);
    QCOMPARE(http_->requests().first().header("authorization"), QByteArray("Bearer token-1"));

    // A plain download (no credentials) still follows the same redirect.
    HttpDownloader plain(nam_.get());
    // The same target and network manager as above, so the refusal comes from the credentials and
    // not from a server that cannot be reached.
    http_->on("GET", "/public", HttpResponse{302, {{"Location", elsewhere_->url(QStringLiteral("/content")).toEncoded()}}, {}});
    auto open = plain.download(http_->url(QStringLiteral("/public")), dir_->filePath(QStringLiteral("in/open.mp4")),
                               makeCancelToken(), {});
    QVERIFY(waitForFuture(open));
    QVERIFY2(!futureError(open), qPrintable(describeError(futureError(open))));
    QCOMPARE(dir_->readFile(QStringLiteral("in/open.mp4")), pattern(5000));
}

void TestDriveRequests::webLinkIsAWebAddressOrNone_data() {
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<QString>("kept");  // empty: none
    QTest::newRow("https") << QByteArray("https://drive.google.com/file/d/x/view") << "https://drive.google.com/file/d/x/view";
    // A link with any scheme shown here other than https must be dropped, since opening it could
    // start a program or reach a local file.
    QTest::newRow("a local file") << QByteArray("file:///home/user/.ssh/id_rsa") << "";
    QTest::newRow("a desktop entry") << QByteArray("file:///usr/share/applications/xterm.desktop") << "";
    QTest::newRow("javascript") << QByteArray("javascript:alert(1)") << "";
    QTest::newRow("a custom scheme") << QByteArray("steam://run/1") << "";
}

void TestDriveRequests::webLinkIsAWebAddressOrNone() {
    QFETCH(QByteArray, link);
    QFETCH(QString, kept);
    const QString path = dir_->writeFile(QStringLiteral("reel.mp4"), pattern(1000));
    // The two steps of an upload: the POST answers with the address of the session, and the PUT to
    // that address returns the finished file with the link under test.
    http_->on("POST", "/upload/drive/v3/files",
              HttpResponse{200, {{"Location", http_->url(QStringLiteral("/session")).toEncoded()}}, {}});
    // The link is pasted into the JSON unescaped, so a row must not contain quotes or backslashes.
    http_->on("PUT", "/session", HttpResponse::json(R"({"id":"f1","webViewLink":")" + link + "\"}"));
    auto f = connection(http_->url(QStringLiteral("/"))).uploadFile(path, QStringLiteral("folder"),
                                                                    QStringLiteral("video/mp4"), {}, makeCancelToken());
    QVERIFY(waitForFuture(f));
    // A rejected link does not fail the upload; the file is there, only its link is left out.
    QVERIFY2(!futureError(f), qPrintable(describeError(futureError(f))));
    // A missing link becomes an empty string here, which is how the table writes "none".
    QCOMPARE(f.result().webLink.value_or(QString()), kept);
}

CUTLOOM_TEST_MAIN(TestDriveRequests)
#include "tst_drive_requests.moc"
