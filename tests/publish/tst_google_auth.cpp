// Google sign-in against a stand-in Google on 127.0.0.1: the consent redirect to the loopback
// listener, the code exchange with PKCE, the stored credentials, refreshes, sign-out, the refusals,
// and the log that never sees a secret. The "browser" is a small HTTP client that opens the consent
// page and follows its redirect to the listener, as a real browser would.

#include "app/core/app_failure.h"
#include "app/core/core_providers.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/platform/platform_plugins.h"
#include "app/core/logging.h"
#include "app/data/app_settings.h"
#include "app/l10n/localizations.h"
#include "app/platform/secure_store.h"
#include "app/publish/google_auth.h"
#include "app/core/future_observer.h"
#include "tests/support/fake_drive_server.h"
#include "tests/support/fake_google_oauth.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_plugins.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpSocket>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Both ends of the sign-in take this pair: init() gives it to the fake Google and config() gives
// it to the service. They have to agree or the code exchange is refused, which is what the "wrong
// secret" script provokes by changing the service's side alone.
const QString kClientId = QStringLiteral("123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com");
const QString kSecret = QStringLiteral("GOCSPX-secretsecretsecret0123456789");

// A browser that opens a URL and follows the consent page's redirect; it records every page it got.
class StandInBrowser : public QObject {
public:
    // One finished request, stored in the order the answers arrive. The consent page's own 302 is
    // a visit too, so a test that wants the listener's final page waits until the last status is
    // something other than 302. The status stays 0 when no HTTP answer came.
    struct Visit {
        QUrl url;
        int status = 0;
        QByteArray contentType;
        QByteArray body;
    };
    QList<Visit> visits;
    int launches = 0;
    QUrl launched;
    bool available = true;  // false: the desktop has no browser
    bool follow = true;     // false: the user never comes back from the consent page
    // Addresses opened before the redirect's own (a stale tab, a favicon …), made from it.
    std::function<QList<QUrl>(const QUrl& redirect)> before;

    // The returned function keeps a plain pointer to this browser, so the browser must outlive
    // whatever holds the launcher. The launch is counted and its address kept before `available`
    // is looked at: even a desktop without a browser shows launches == 1, and listenerPort() can
    // still tell which port had been opened.
    GoogleAuth::Launcher launcher() {
        return [this](const QUrl& url) {
            ++launches;
            launched = url;
            if (!available) return QtFuture::makeReadyFuture(false);
            // Queued, so the page is opened from the event loop after the launcher has returned.
            // The caller thus has its answer before the redirect can arrive, as with a real
            // browser started as another process. With `follow` off the launch still reports
            // success and no request is sent.
            if (follow) QMetaObject::invokeMethod(this, [this, url] { open(url); }, Qt::QueuedConnection);
            return QtFuture::makeReadyFuture(true);
        };
    }

    // The port of the redirect URI the launched consent URL names.
    int listenerPort() const {
        // The redirect address is percent-encoded inside the consent URL, so it is fully decoded
        // before being parsed as a URL itself. Without a launch, or without a port in the address,
        // the result is -1.
        return QUrl(QUrlQuery(launched).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)).port();
    }

private:
    // Loads the consent page and goes on only if it redirects. The extra addresses from `before`
    // are put ahead of the redirect's own, so the listener meets them while it is still waiting
    // for the right answer.
    void open(const QUrl& url) {
        get(url, [this](const Visit& page, const QUrl& location) {
            if (page.status != 302) return;
            QList<QUrl> next = before ? before(location) : QList<QUrl>{};
            next.append(location);
            openInTurn(next);
        });
    }
    // Opens the addresses strictly one after another: the next request starts in the callback of
    // the previous one, with the shortened list captured by value. That fixes the order of
    // `visits`, on which wrongStateAnsweredAndIgnored relies when it checks them by index.
    void openInTurn(QList<QUrl> urls) {
        if (urls.isEmpty()) return;
        const QUrl first = urls.takeFirst();
        get(first, [this, urls](const Visit&, const QUrl&) { openInTurn(urls); });
    }
    void get(const QUrl& url, std::function<void(const Visit&, const QUrl&)> then) {
        QNetworkRequest request(url);
        // Qt 6 follows redirects by default. Left to itself it would go straight to the listener,
        // the 302 would not be seen here, and there would be no moment to slip in the addresses
        // from `before`.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(5000);
        QNetworkReply* reply = http_.get(request);
        connect(reply, &QNetworkReply::finished, this, [this, reply, url, then] {
            // The reply is still emitting its signal here, so it is released later from the event
            // loop instead of being deleted on the spot.
            reply->deleteLater();
            Visit visit{url, reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                        reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->readAll()};
            // Recorded before the callback runs, so a page is already in `visits` when the request
            // that follows from it starts. The location handed on may be relative and is resolved
            // against the page's address; open() uses it after a 302 only, and openInTurn()
            // ignores it.
            visits.append(visit);
            then(visit, url.resolved(QUrl::fromEncoded(reply->rawHeader("Location"))));
        });
    }
    QNetworkAccessManager http_;
};

// Swaps the state and leaves the other query items, such as the code, as they were. A null text
// removes the item altogether, while an empty but non-null text would add an item with an empty
// value.
QUrl withState(QUrl url, const QString& state) {
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("state"));
    if (!state.isNull()) query.addQueryItem(QStringLiteral("state"), state);
    url.setQuery(query);
    return url;
}

// A blocking connect is enough, though the listener lives in the same thread: the system completes
// the connection for a listening socket without waiting for the program to accept it. A closed
// port on the loopback address is normally refused at once, so the full second is rarely spent.
bool portAcceptsConnections(int port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(1000);
}

// Joins the files directly inside the folder and skips one that can't be opened. An empty or
// missing folder gives an empty text, in which nothing is found, so a check that something is
// absent needs a companion check that expected lines are present. The callers shut logging down
// before they read.
QString readLogs(const QString& folder) {
    QString text;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files)) {
        QFile in(file.filePath());
        if (in.open(QIODevice::ReadOnly)) text += QString::fromUtf8(in.readAll());
    }
    return text;
}

// A negative number of seconds gives a token that has already expired. The expiry is built in UTC
// because the JSON reader refuses other offsets, and the ID token is left unset.
GoogleCredentials credentialsExpiringIn(qint64 seconds, const QString& access, const QString& refresh) {
    GoogleCredentials c;
    c.accessToken = access;
    c.expiry = QDateTime::currentDateTimeUtc().addSecs(seconds);
    c.refreshToken = refresh;
    c.scopes = {QString::fromLatin1(kDriveFileScope)};
    return c;
}

// The secure storage, which may refuse to write (a locked keyring).
class TestKeyring : public FakeSecureStorage {
public:
    // Affects writes made through the plug-in interface and nothing else: reads still work, and
    // storeCredentials(), which fills the map directly, gets past it. The refusal comes as a
    // failed future, not as an exception thrown from the call.
    bool locked = false;
    QFuture<void> write(const QString& key, const QString& value) override {
        if (locked) return plugin_future::failed(QStringLiteral("the keyring is locked"));
        return FakeSecureStorage::write(key, value);
    }
};

// The desktop's URL launcher plug-in, handing the address to the stand-in browser.
class BrowserLauncherPlugin : public UrlLauncherPlugin {
public:
    // Takes a copy of the browser's launcher, and that copy still points at the browser. The
    // plug-in must therefore not be asked to launch anything after cleanup() has destroyed it.
    explicit BrowserLauncherPlugin(StandInBrowser* browser) : launcher_(browser->launcher()) {}
    QFuture<bool> launch(const QUrl& url) override { return launcher_(url); }

private:
    GoogleAuth::Launcher launcher_;
};

}  // namespace

// Runs sign-in, restore, refresh and sign-out over real sockets, with the fake servers, the
// browser and the service sharing the test's event loop. Qt Test calls init() and cleanup() around
// each data row, so rows share no server, browser or stored text. Tests seed the secure storage or
// sign in, then compare three views of the outcome: what the service returned, what the storage
// holds, and what the fake Google counted. A second service made over the same storage plays the
// part of a restarted program.
class TestGoogleAuth : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void pkcePieces();
    void credentialsJson();
    void credentialsJsonRefused_data();
    void credentialsJsonRefused();
    void tokenAnswerLifetime_data();
    void tokenAnswerLifetime();
    void signInConfig_data();
    void signInConfig();

    void signInStoresCredentials();
    void restoreAfterRestart();
    void freshAccessToken_data();
    void freshAccessToken();
    void refreshFailure_data();
    void refreshFailure();
    void clientRefreshesOnceForConcurrentCallers();
    void signInFailures_data();
    void signInFailures();
    void wrongStateAnsweredAndIgnored();
    void signOutThenRestoreGivesNone();
    void unusableStoredCredentials_data();
    void unusableStoredCredentials();
    void noClientIdRefusesBeforeAnyListener();
    void cancelWhileWaitingClosesTheListener();
    void secretsNeverReachTheLog();
    void serviceProviderReadsItsConfiguration();
    void accountProvider_data();
    void accountProvider();
    void connectionProviderFollowsTheAccount();
    void signedInClientRefreshesOnItsWayToDrive();

private:
    GoogleSignInConfig config() const;
    std::unique_ptr<GoogleAuth> makeAuth(GoogleSignInConfig config);
    std::unique_ptr<GoogleAuth> makeAuth() { return makeAuth(config()); }
    // Goes around SecureStore and straight into the storage behind it. It therefore has to run
    // before a store has read this key, or be followed by a new service, as
    // secretsNeverReachTheLog does. Where a store is already in use,
    // connectionProviderFollowsTheAccount writes through that store instead.
    void storeCredentials(const GoogleCredentials& credentials) {
        storage_.values.insert(QString::fromLatin1(kGoogleCredentialsKey), credentialsToJson(credentials));
    }
    // Reads the storage directly, so it shows what a later run would find and not what a store or
    // client holds in memory. A missing key gives no value, but a text that can't be read throws.
    std::optional<GoogleCredentials> stored() const {
        const QString key = QString::fromLatin1(kGoogleCredentialsKey);
        if (!storage_.values.contains(key)) return std::nullopt;
        return credentialsFromJson(storage_.values.value(key));
    }

    std::unique_ptr<FakeHttpServer> server_;
    std::unique_ptr<FakeGoogleOAuth> google_;
    std::unique_ptr<StandInBrowser> browser_;
    std::unique_ptr<QNetworkAccessManager> http_;
    TestKeyring storage_;
};

// Variables from the developer's shell would win over google-oauth.json, as the rows of
// signInConfig_data show. The tests that configure the service through that file would then sign
// in with a client the fake Google does not know.
void TestGoogleAuth::initTestCase() {
    qunsetenv("GOOGLE_CLIENT_ID");
    qunsetenv("GOOGLE_CLIENT_SECRET");
}

// The storage is a plain member that lives as long as the test object, so it is emptied by hand
// while the rest is built anew. The server has to listen before config() asks for the fake's
// addresses, and it has to exist before the fake Google that is attached to it.
void TestGoogleAuth::init() {
    storage_.values.clear();
    storage_.locked = false;
    server_ = std::make_unique<FakeHttpServer>();
    QVERIFY(server_->listen());
    google_ = std::make_unique<FakeGoogleOAuth>(*server_, kClientId, kSecret);
    browser_ = std::make_unique<StandInBrowser>();
    http_ = std::make_unique<QNetworkAccessManager>();
}

// Runs after a failed test too, where a failed check has returned early. The browser goes first so
// that it starts no more requests, and the fake Google goes before the server it was given by
// reference.
void TestGoogleAuth::cleanup() {
    browser_.reset();
    google_.reset();
    server_.reset();
    http_.reset();
    shutdownLogging();
    // signedInClientRefreshesOnItsWayToDrive returns with its own local registry still set. The
    // global pointer has to be dropped before another test asks for a plug-in.
    setPlatformPlugins(nullptr);
}

GoogleSignInConfig TestGoogleAuth::config() const {
    GoogleSignInConfig c;
    c.clientId = kClientId;
    c.clientSecret = kSecret;
    c.authorizationEndpoint = google_->consentUrl();
    c.tokenEndpoint = google_->tokenUrl();
    // Ample for a local server, yet short enough for a stuck test to end soon. The "silent" script
    // lowers it so that the timeout strikes before the delayed answer.
    c.transferTimeoutMs = 3000;
    return c;
}

std::unique_ptr<GoogleAuth> TestGoogleAuth::makeAuth(GoogleSignInConfig c) {
    // Each service gets a new SecureStore, while the storage beneath is shared: this is what lets
    // a second call stand for a restart. The storage and the HTTP client are passed as plain
    // pointers owned by the test object, so the service must be gone before cleanup() resets the
    // client, which a local variable in the test ensures.
    return std::make_unique<GoogleAuth>(std::move(c), std::make_shared<SecureStore>(&storage_), browser_->launcher(),
                                        http_.get());
}

void TestGoogleAuth::pkcePieces() {
    // RFC 7636, appendix B.
    QCOMPARE(codeChallengeS256(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
             QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    const QRegularExpression urlSafe(QStringLiteral("^[A-Za-z0-9_-]+$"));
    const QString first = newCodeVerifier();
    const QString second = newCodeVerifier();
    // RFC 7636 allows a verifier of 43 to 128 characters. The two checks after this one cover what
    // a length can't: the characters must survive in a URL unescaped, and a second call must give
    // another value, since a constant would pass the format checks.
    QVERIFY(first.size() >= 43 && first.size() <= 128);
    QVERIFY(urlSafe.match(first).hasMatch());
    QVERIFY(first != second);
    const QString state = newOAuthState();
    // 22 URL-safe characters of 6 bits each have room for 132 bits, so the state can't be guessed
    // by trying. The fixed length also shows that no padding characters are appended.
    QCOMPARE(state.size(), 22);
    QVERIFY(urlSafe.match(state).hasMatch());
    QVERIFY(state != newOAuthState());
}

void TestGoogleAuth::credentialsJson() {
    GoogleCredentials full = credentialsExpiringIn(3600, QStringLiteral("at"), QStringLiteral("rt"));
    full.idToken = QStringLiteral("id");
    // Written and read back, the credentials must be equal in every compared member. The expiry
    // takes part in this, so the text has to keep whatever precision the comparison looks at.
    QCOMPARE(credentialsFromJson(credentialsToJson(full)), full);

    GoogleCredentials bare = full;
    bare.refreshToken.reset();
    bare.idToken.reset();
    const QString text = credentialsToJson(bare);
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    QVERIFY(!object.contains(QStringLiteral("refreshToken")));
    // The two optional tokens are written differently when absent: the refresh token's member is
    // left out, the ID token's is written as null. QJsonValue::isNull() is false for a missing
    // member, so this line fails if the member is dropped as well.
    QVERIFY(object.value(QStringLiteral("idToken")).isNull());
    const QJsonObject token = object.value(QStringLiteral("accessToken")).toObject();
    QCOMPARE(token.value(QStringLiteral("type")).toString(), QStringLiteral("Bearer"));
    QCOMPARE(token.value(QStringLiteral("data")).toString(), QStringLiteral("at"));
    // The trailing Z matters on the way back in: an expiry without a zone is refused by the
    // reader, so credentials written without it could not be restored at the next start.
    QVERIFY(token.value(QStringLiteral("expiry")).toString().endsWith(QLatin1Char('Z')));
    QCOMPARE(credentialsFromJson(text), bare);

    // An explicit zero offset is UTC too.
    const GoogleCredentials offset = credentialsFromJson(QStringLiteral(
        R"({"accessToken":{"type":"Bearer","data":"a","expiry":"2030-01-01T10:00:00+00:00"},"idToken":null,"scopes":[]})"));
    QCOMPARE(offset.expiry, QDateTime(QDate(2030, 1, 1), QTime(10, 0), Qt::UTC));
}

void TestGoogleAuth::credentialsJsonRefused_data() {
    QTest::addColumn<QString>("text");
    // The valid end of the object, shared by the rows about the access token so that each of them
    // breaks one thing only. A row that is refused for two reasons would not show which of them
    // the reader noticed.
    const QString ok = QStringLiteral(R"("scopes":[],"refreshToken":"r")");
    QTest::newRow("not JSON") << QStringLiteral("{nope");
    QTest::newRow("an array") << QStringLiteral("[]");
    QTest::newRow("no access token") << QStringLiteral(R"({"refreshToken":"r","scopes":[]})");
    QTest::newRow("token type MAC") << QStringLiteral(
        R"({"accessToken":{"type":"MAC","data":"a","expiry":"2030-01-01T10:00:00Z"},)") + ok + "}";
    // Without a zone the text would be taken as local time. At UTC+7 that moves the expiry by
    // seven hours, and the token would be used or renewed at the wrong time.
    QTest::newRow("expiry without zone") << QStringLiteral(
        R"({"accessToken":{"type":"Bearer","data":"a","expiry":"2030-01-01T10:00:00"},)") + ok + "}";
    QTest::newRow("expiry at +02:00") << QStringLiteral(
        R"({"accessToken":{"type":"Bearer","data":"a","expiry":"2030-01-01T10:00:00+02:00"},)") + ok + "}";
    QTest::newRow("expiry not a date") << QStringLiteral(
        R"({"accessToken":{"type":"Bearer","data":"a","expiry":"tomorrow"},)") + ok + "}";
    QTest::newRow("no scopes") << QStringLiteral(
        R"({"accessToken":{"type":"Bearer","data":"a","expiry":"2030-01-01T10:00:00Z"},"refreshToken":"r"})");
    // A missing refresh token is accepted by the reader, as credentialsJson shows with its second
    // round trip. One of the wrong type is not treated as missing but refuses the whole text.
    QTest::newRow("refresh token a number") << QStringLiteral(
        R"({"accessToken":{"type":"Bearer","data":"a","expiry":"2030-01-01T10:00:00Z"},"refreshToken":7,"scopes":[]})");
}

void TestGoogleAuth::credentialsJsonRefused() {
    QFETCH(QString, text);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, credentialsFromJson(text));
}

void TestGoogleAuth::tokenAnswerLifetime_data() {
    QTest::addColumn<QByteArray>("expiresIn");  // the member's JSON text; empty: no member
    QTest::addColumn<qint64>("seconds");         // -1: the answer is refused
    // An answer without a lifetime counts as one hour. The rows below fix the other conversions: a
    // fraction is cut, so 59.9 gives 59, a number written as text is read, and a negative lifetime
    // becomes 0, which means already expired.
    QTest::newRow("missing") << QByteArray() << qint64(3600);
    QTest::newRow("a number") << QByteArray("3599") << qint64(3599);
    QTest::newRow("a real") << QByteArray("59.9") << qint64(59);
    QTest::newRow("a text") << QByteArray(R"("120")") << qint64(120);
    QTest::newRow("negative") << QByteArray("-5") << qint64(0);
    // 366 days of 86,400 seconds make 31,622,400, so a long but plausible lifetime is still taken
    // as it is.
    QTest::newRow("a year") << QByteArray("31622400") << qint64(31622400);
    QTest::newRow("1e300") << QByteArray("1e300") << qint64(-1);
    QTest::newRow("-1e300") << QByteArray("-1e300") << qint64(-1);
    // This text fits a signed 64-bit integer, so parsing it succeeds. Added to the present time it
    // would overflow, because QDateTime counts in milliseconds. It has to be refused by its size
    // and not by a failed conversion.
    QTest::newRow("largest 64-bit text") << QByteArray(R"("9223372036854775807")") << qint64(-1);
    QTest::newRow("not a number") << QByteArray(R"("soon")") << qint64(-1);
}

void TestGoogleAuth::tokenAnswerLifetime() {
    QFETCH(QByteArray, expiresIn);
    QFETCH(qint64, seconds);
    // The lifetime goes in as raw JSON, so the row decides its type: the bytes 120 in quotes give
    // a text member, 3599 without quotes a number. An empty value leaves out the comma and the
    // member together, and the body stays valid JSON.
    const QByteArray body = R"({"access_token":"at","token_type":"Bearer")" +
                            (expiresIn.isEmpty() ? QByteArray() : ",\"expires_in\":" + expiresIn) + "}";
    if (seconds < 0) {
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, parseTokenAnswer(body, {}));
        return;
    }
    // The parser reads the clock itself, so the exact expiry can't be known. It is bracketed by
    // the times before and after the call plus the lifetime. The extra second on both sides allows
    // for an expiry rounded to whole seconds.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const GoogleCredentials credentials = parseTokenAnswer(body, {});
    const QDateTime after = QDateTime::currentDateTimeUtc();
    QVERIFY(credentials.expiry.isValid());
    QVERIFY(credentials.expiry >= before.addSecs(seconds).addMSecs(-1000));
    QVERIFY(credentials.expiry <= after.addSecs(seconds).addMSecs(1000));
}

void TestGoogleAuth::signInConfig_data() {
    QTest::addColumn<QString>("envId");
    QTest::addColumn<QString>("envSecret");
    QTest::addColumn<QByteArray>("file");  // google-oauth.json; empty: none
    QTest::addColumn<QString>("clientId");
    QTest::addColumn<QString>("clientSecret");
    const QByteArray flat = R"({"client_id":"file-id","client_secret":"file-secret"})";
    QTest::newRow("environment") << "env-id" << "env-secret" << QByteArray() << "env-id" << "env-secret";
    QTest::newRow("environment wins over the file") << "env-id" << "env-secret" << flat << "env-id" << "env-secret";
    // The ID and the secret are taken from one source as a pair. Filling the empty secret from the
    // file would combine one client's ID with another client's secret, and the exchange would be
    // refused.
    QTest::newRow("environment id keeps its own (empty) secret") << "env-id" << "" << flat << "env-id" << "";
    QTest::newRow("file") << "" << "" << flat << "file-id" << "file-secret";
    QTest::newRow("file as Google offers it")
        << "" << "" << QByteArray(R"({"installed":{"client_id":"g-id","client_secret":"g-secret"}})") << "g-id"
        << "g-secret";
    // An unreadable file leaves the configuration without a client and raises no error here. The
    // sign-in then reports the missing client ID itself, as noClientIdRefusesBeforeAnyListener
    // shows.
    QTest::newRow("broken file") << "" << "" << QByteArray("{client_id") << "" << "";
    QTest::newRow("nothing") << "" << "" << QByteArray() << "" << "";
}

void TestGoogleAuth::signInConfig() {
    QFETCH(QString, envId);
    QFETCH(QString, envSecret);
    QFETCH(QByteArray, file);
    QFETCH(QString, clientId);
    QFETCH(QString, clientSecret);
    TempDir folder;
    if (!file.isEmpty()) folder.writeFile(QStringLiteral("google-oauth.json"), file);
    // An empty column leaves the variable unset. The row with an ID and no secret therefore covers
    // a secret that is missing from the environment.
    if (!envId.isEmpty()) qputenv("GOOGLE_CLIENT_ID", envId.toUtf8());
    if (!envSecret.isEmpty()) qputenv("GOOGLE_CLIENT_SECRET", envSecret.toUtf8());
    const QHash<QString, QString> settings{
        {QString::fromLatin1(setting_keys::googleAuthUrl), QStringLiteral("http://127.0.0.1:9/auth")},
        {QString::fromLatin1(setting_keys::googleTokenUrl), QStringLiteral("http://127.0.0.1:9/token")},
        {QString::fromLatin1(setting_keys::googleDriveBaseUrl), QStringLiteral("http://127.0.0.1:9")},
        {QString::fromLatin1(setting_keys::googleUploadBaseUrl), QStringLiteral("not an address")},
    };
    // Plain http to another host would carry the client secret, codes and tokens in clear.
    const QHash<QString, QString> clear{
        {QString::fromLatin1(setting_keys::googleTokenUrl), QStringLiteral("http://tokens.example.com/token")},
        {QString::fromLatin1(setting_keys::googleDriveBaseUrl), QStringLiteral("http://192.168.1.5:8080")},
        {QString::fromLatin1(setting_keys::googleAuthUrl), QStringLiteral("https://auth.example.com/consent")},
    };
    const GoogleSignInConfig inClear = readGoogleSignInConfig(folder.path(), [&clear](const QString& key) {
        return clear.contains(key) ? std::optional<QString>(clear.value(key)) : std::nullopt;
    });
    QCOMPARE(inClear.tokenEndpoint, QUrl(QStringLiteral("https://oauth2.googleapis.com/token")));
    QCOMPARE(inClear.drive.apiBase, QUrl(QStringLiteral("https://www.googleapis.com")));
    QCOMPARE(inClear.authorizationEndpoint, QUrl(QStringLiteral("https://auth.example.com/consent")));
    const GoogleSignInConfig c = readGoogleSignInConfig(folder.path(), [&settings](const QString& key) {
        return settings.contains(key) ? std::optional<QString>(settings.value(key)) : std::nullopt;
    });
    // Cleared before the comparisons below, because a failed QCOMPARE returns at once and would
    // leave the variables set for the tests that follow.
    qunsetenv("GOOGLE_CLIENT_ID");
    qunsetenv("GOOGLE_CLIENT_SECRET");
    QCOMPARE(c.clientId, clientId);
    QCOMPARE(c.clientSecret, clientSecret);
    // The ID alone decides whether there is a client: the row with "env-id" and an empty secret
    // has one.
    QCOMPARE(c.hasClient(), !clientId.isEmpty());
    QCOMPARE(c.scopes, QStringList{QString::fromLatin1(kDriveFileScope)});
    QCOMPARE(c.authorizationEndpoint, QUrl(QStringLiteral("http://127.0.0.1:9/auth")));
    QCOMPARE(c.tokenEndpoint, QUrl(QStringLiteral("http://127.0.0.1:9/token")));
    QCOMPARE(c.drive.apiBase, QUrl(QStringLiteral("http://127.0.0.1:9")));
    QCOMPARE(c.drive.uploadBase, QUrl(QStringLiteral("https://www.googleapis.com")));  // a bad value keeps Google's

    // An empty function stands for having no settings at all. It must be tested before it is
    // called, since calling an empty std::function throws.
    const GoogleSignInConfig defaults = readGoogleSignInConfig(folder.path(), {});
    QCOMPARE(defaults.authorizationEndpoint, QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")));
    QCOMPARE(defaults.tokenEndpoint, QUrl(QStringLiteral("https://oauth2.googleapis.com/token")));
}

void TestGoogleAuth::signInStoresCredentials() {
    auto auth = makeAuth();
    // While this waits, the event loop carries the whole round: the launcher is asked, the browser
    // loads the consent page and follows it to the listener, and the service exchanges the code.
    // The client comes back when the credentials have been stored.
    const auto client = await(auth->signIn());
    QVERIFY(client);
    QCOMPARE(google_->codeExchanges(), 1);  // the fake checked the verifier, redirect URI, id and secret

    const QUrlQuery consent = google_->lastConsentQuery();
    const QString redirect = consent.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
    // The address must be the numeric loopback address with an explicit port, which differs from
    // run to run, and the bare path "/". The pattern is anchored at both ends, so nothing may
    // follow that path.
    QVERIFY2(QRegularExpression(QStringLiteral("^http://127\\.0\\.0\\.1:\\d+/$")).match(redirect).hasMatch(),
             qPrintable(redirect));
    QCOMPARE(consent.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded), QString::fromLatin1(kDriveFileScope));
    QCOMPARE(consent.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));

    const std::optional<GoogleCredentials> saved = stored();
    QVERIFY(saved);
    QCOMPARE(*saved, client->credentials());
    QCOMPARE(saved->accessToken, google_->lastAccessToken());
    QCOMPARE(saved->refreshToken, std::optional<QString>(google_->lastRefreshToken()));
    QCOMPARE(saved->scopes, QStringList{QString::fromLatin1(kDriveFileScope)});
    // The time spent since the token was issued has already been taken off, so the value may lie
    // below the issued lifetime but not above it. The lower bound leaves a slow machine about a
    // minute and a half.
    const qint64 lifetime = QDateTime::currentDateTimeUtc().secsTo(saved->expiry);
    QVERIFY2(lifetime > 3500 && lifetime <= 3599, qPrintable(QString::number(lifetime)));

    // What the browser was shown at the end.
    QTRY_VERIFY(!browser_->visits.isEmpty() && browser_->visits.constLast().status != 302);
    const StandInBrowser::Visit page = browser_->visits.constLast();
    QCOMPARE(page.status, 200);
    QCOMPARE(page.contentType, QByteArray("text/html; charset=UTF-8"));
    const QString html = QString::fromUtf8(page.body);
    QVERIFY(html.contains(QStringLiteral("<title>Clipvane</title>")));
    QVERIFY(html.contains(QStringLiteral("Login berhasil ✅")));
    QVERIFY(html.contains(QStringLiteral("Kamu bisa menutup tab ini dan kembali ke Clipvane.")));

    // The listener is gone, and the signed-in client is the current one.
    QVERIFY(!portAcceptsConnections(browser_->listenerPort()));
    // This compares pointers, not contents: asking again must give the same client object. Two
    // clients over one set of credentials could each start a refresh of their own.
    QCOMPARE(await(auth->restoreClient()), client);
    QCOMPARE(await(client->accessToken()), google_->lastAccessToken());
    QCOMPARE(google_->refreshes(), 0);
}

void TestGoogleAuth::restoreAfterRestart() {
    std::shared_ptr<AuthorizedClient> first;
    {
        auto auth = makeAuth();
        first = await(auth->signIn());
        QVERIFY(first);
    }
    const GoogleCredentials before = first->credentials();
    // A new run: a new store (nothing cached) and a new service over the same secure storage.
    auto restarted = makeAuth();
    const auto client = await(restarted->restoreClient());
    QVERIFY(client);
    // Another object with equal credentials shows that the client was rebuilt from the storage.
    // The first client is still alive in `first`, so the two addresses can't coincide.
    QVERIFY(client != first);
    QCOMPARE(client->credentials(), before);
    QCOMPARE(await(restarted->freshAccessToken()), std::optional<QString>(before.accessToken));
    QCOMPARE(google_->refreshes(), 0);
    // The single launch belongs to the first sign-in, so restoring asked nothing of the user.
    QCOMPARE(browser_->launches, 1);
}

void TestGoogleAuth::freshAccessToken_data() {
    QTest::addColumn<int>("secondsLeft");
    QTest::addColumn<bool>("refreshed");
    // The two rows enclose the point at which a token counts as nearly spent: with 240 seconds
    // left it is renewed although it still works, with 360 seconds it is handed out unchanged.
    QTest::newRow("4 minutes left: refreshed") << 4 * 60 << true;
    QTest::newRow("6 minutes left: kept") << 6 * 60 << false;
    QTest::newRow("expired an hour ago: refreshed") << -3600 << true;
}

void TestGoogleAuth::freshAccessToken() {
    QFETCH(int, secondsLeft);
    QFETCH(bool, refreshed);
    // The fake Google takes only refresh tokens it knows, so the seed must be announced before it
    // is used. refreshFailure leaves this call out for its revoked grant.
    google_->addRefreshToken(QStringLiteral("seed-refresh"));
    const GoogleCredentials old = credentialsExpiringIn(secondsLeft, QStringLiteral("seed-access"), QStringLiteral("seed-refresh"));
    storeCredentials(old);
    auto auth = makeAuth();
    const std::optional<QString> token = await(auth->freshAccessToken());
    QVERIFY(token);
    QCOMPARE(google_->refreshes(), refreshed ? 1 : 0);
    if (!refreshed) {
        QCOMPARE(*token, old.accessToken);
        QCOMPARE(stored(), std::optional<GoogleCredentials>(old));
        return;
    }
    QCOMPARE(*token, google_->lastAccessToken());
    // The new credentials are stored, the refresh token kept (Google gives none on refresh).
    QTRY_COMPARE(stored()->accessToken, *token);
    // The token answer to a refresh carries no refresh token. If the stored text were simply
    // replaced by that answer, the next start would find credentials that can't be renewed and the
    // user would have to sign in again.
    QCOMPARE(stored()->refreshToken, std::optional<QString>(QStringLiteral("seed-refresh")));
    QVERIFY(QDateTime::currentDateTimeUtc().secsTo(stored()->expiry) > 3500);
    // A second ask within the new lifetime needs no request.
    QCOMPARE(await(auth->freshAccessToken()), token);
    QCOMPARE(google_->refreshes(), 1);
}

void TestGoogleAuth::refreshFailure_data() {
    QTest::addColumn<bool>("revoked");
    QTest::addColumn<int>("status");
    QTest::newRow("revoked grant") << true << 0;
    QTest::newRow("server error") << false << 503;
}

// A refresh token Google no longer takes ("invalid_grant") is told apart from a passing failure: the
// sign-in has expired, and no later ask goes to Google again; a server error is tried again.
void TestGoogleAuth::refreshFailure() {
    QFETCH(bool, revoked);
    QFETCH(int, status);
    if (!revoked) google_->addRefreshToken(QStringLiteral("seed-refresh"));
    // The list is used up answer by answer. One entry fails the first request and lets the next
    // through, which the retry at the end of this test depends on.
    if (status != 0) google_->tokenFailures = {status};
    // With 60 seconds left the old token would still work, yet the ask fails. A failed refresh is
    // reported and not hidden by handing out a token that is about to expire.
    const GoogleCredentials old = credentialsExpiringIn(60, QStringLiteral("seed-access"), QStringLiteral("seed-refresh"));
    storeCredentials(old);
    auto auth = makeAuth();
    const QFuture<std::optional<QString>> asked = auth->freshAccessToken();
    const auto failure = failureOf<NetworkFailure>(asked);
    QVERIFY(failure);
    QCOMPARE(failure->message(),
             revoked ? defaultLocalizations()->googleSignInExpired() : defaultLocalizations()->googleSignInFailed());
    // The expired sign-in was already found as a NetworkFailure above, so it is a special kind of
    // that failure. Code that handles network failures in general covers it, and code that wants
    // to offer a new sign-in can ask for the narrower type.
    QCOMPARE(futureFailure<SignInExpiredFailure>(asked).has_value(), revoked);
    QVERIFY(failure->detail() && failure->detail()->contains(revoked ? QStringLiteral("invalid_grant") : QStringLiteral("503")));
    // Neither failure deletes anything: the stored text and the current client stay even after a
    // revoked grant. The expiry is a mark on the client, so the program can tell an expired
    // sign-in from being signed out.
    QCOMPARE(stored(), std::optional<GoogleCredentials>(old));
    QVERIFY(auth->currentClient());
    QCOMPARE(auth->currentClient()->signInExpired(), revoked);
    if (revoked) {
        // Every later ask fails the same at once: Google is not asked again.
        const int refused = google_->refusedTokenRequests();
        QVERIFY(failureOf<SignInExpiredFailure>(auth->freshAccessToken()));
        // An unchanged count is the proof that the second failure was answered from the client's
        // own mark, without a request.
        QCOMPARE(google_->refusedTokenRequests(), refused);
    }
    if (!revoked) {
        // The next ask tries again and succeeds.
        const auto again = auth->freshAccessToken();
        QVERIFY(waitForFuture(again));
        const auto error = futureFailure<AppFailure>(again);
        QVERIFY2(!error, error ? qPrintable(error->toString()) : "");
        QCOMPARE(again.result(), std::optional<QString>(google_->lastAccessToken()));
    }
}

void TestGoogleAuth::clientRefreshesOnceForConcurrentCallers() {
    google_->addRefreshToken(QStringLiteral("seed-refresh"));
    storeCredentials(credentialsExpiringIn(30, QStringLiteral("seed-access"), QStringLiteral("seed-refresh")));
    // Keeps the first refresh under way long enough for the second caller to arrive during it.
    // With an immediate answer the test could pass without the two ever sharing a request.
    google_->tokenDelayMs = 100;
    auto auth = makeAuth();
    const auto client = await(auth->restoreClient());
    QVERIFY(client);
    int updates = 0;
    connect(client.get(), &AuthorizedClient::credentialsUpdated, this, [&updates] { ++updates; });
    // Both calls are made before the event loop runs again, so the second finds the refresh
    // started by the first. One request must serve them both, with one token and one update
    // signal.
    QFuture<QString> a = client->accessToken();
    QFuture<QString> b = client->accessToken();
    const QString tokenA = await(a);
    QCOMPARE(await(b), tokenA);
    QCOMPARE(tokenA, google_->lastAccessToken());
    QCOMPARE(google_->refreshes(), 1);
    QCOMPARE(updates, 1);
    QTRY_COMPARE(stored()->accessToken, tokenA);  // the service stores each update
    // Valid for an hour now: no further refresh.
    QCOMPARE(await(client->accessToken()), tokenA);
    QCOMPARE(google_->refreshes(), 1);
}

void TestGoogleAuth::signInFailures_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("consentRefused");  // else the general sign-in failure
    // The failures after the redirect expect a 500 in the browser, even a keyring that refuses the
    // write. So the listener keeps the browser waiting until the code is exchanged and the
    // credentials are stored, and the page does not announce a success that fails afterwards.
    QTest::addColumn<int>("browserStatus");     // what the listener answered; 0: the browser never came
    QTest::addColumn<QString>("detail");
    QTest::newRow("consent refused") << "refuse" << true << 500 << "access_denied";
    QTest::newRow("no refresh token") << "no refresh token" << false << 500 << "no refresh token";
    QTest::newRow("token endpoint 503") << "503" << false << 500 << "503";
    QTest::newRow("wrong client secret") << "wrong secret" << false << 500 << "invalid_grant";
    QTest::newRow("token endpoint silent") << "silent" << false << 500 << "no answer within";
    QTest::newRow("no browser") << "no browser" << false << 0 << "no browser";
    QTest::newRow("keyring refuses the credentials") << "locked keyring" << false << 500 << "the keyring is locked";
}

void TestGoogleAuth::signInFailures() {
    QFETCH(QString, script);
    QFETCH(bool, consentRefused);
    QFETCH(int, browserStatus);
    QFETCH(QString, detail);
    GoogleSignInConfig c = config();
    if (script == QLatin1String("refuse")) google_->refuseConsent = true;
    if (script == QLatin1String("no refresh token")) google_->omitRefreshToken = true;
    if (script == QLatin1String("503")) google_->tokenFailures = {503};
    // Only the service's copy changes. The fake Google keeps the right secret, so it is the one
    // that turns the exchange down.
    if (script == QLatin1String("wrong secret")) c.clientSecret = QStringLiteral("GOCSPX-not-the-secret");
    if (script == QLatin1String("silent")) {
        // The answer would come after 3,000 ms, but the client gives up after 300 ms. The gap is
        // wide enough for the timeout to win on a slow machine too.
        google_->tokenDelayMs = 3000;
        c.transferTimeoutMs = 300;
    }
    if (script == QLatin1String("no browser")) browser_->available = false;
    if (script == QLatin1String("locked keyring")) storage_.locked = true;
    auto auth = makeAuth(c);
    const auto failure = failureOf<NetworkFailure>(auth->signIn());
    QVERIFY(failure);
    QCOMPARE(failure->message(), consentRefused ? defaultLocalizations()->googleSignInCancelled()
                                                : defaultLocalizations()->googleSignInFailed());
    QVERIFY2(failure->detail() && failure->detail()->contains(detail), qPrintable(failure->toString()));
    // Nothing stored, nobody signed in, the listener closed.
    QVERIFY(storage_.values.isEmpty());
    // For the locked keyring this means that a valid token was obtained and then given up: a
    // client that could not be stored is not kept for the current run either.
    QCOMPARE(await(auth->restoreClient()), std::shared_ptr<AuthorizedClient>());
    QCOMPARE(browser_->launches, 1);
    QVERIFY(!portAcceptsConnections(browser_->listenerPort()));
    if (browserStatus == 0) {
        QVERIFY(browser_->visits.isEmpty());
    } else {
        // The sign-in's future can finish before the browser has read its page, so the last visit
        // is waited for. Until then the newest entry may still be the consent page's 302.
        QTRY_VERIFY(!browser_->visits.isEmpty() && browser_->visits.constLast().status != 302);
        QCOMPARE(browser_->visits.constLast().status, browserStatus);
    }
}

void TestGoogleAuth::wrongStateAnsweredAndIgnored() {
    // Before the real redirect: the same code with a forged state, a refusal with a forged state, a
    // request with no state at all. None of them may end the sign-in or reach the token endpoint.
    browser_->before = [](const QUrl& redirect) {
        QUrl refusal = redirect;
        // Replaces the whole query, so this address carries a refusal and no code. If the listener
        // looked at the error before the state, any page open in the browser could end the
        // sign-in.
        refusal.setQuery(QStringLiteral("error=access_denied&state=forged"));
        QUrl favicon = redirect;
        favicon.setPath(QStringLiteral("/favicon.ico"));
        favicon.setQuery(QString());
        return QList<QUrl>{withState(redirect, QStringLiteral("forged")), refusal, favicon};
    };
    auto auth = makeAuth();
    const auto client = await(auth->signIn());
    QVERIFY(client);
    // The first entry is the consent page's 302, so the three ignored requests stand at 1 to 3 and
    // the real redirect at 4. The 200 there shows that the listener was still open after three
    // wrong answers.
    QTRY_COMPARE(browser_->visits.size(), 5);  // consent, three ignored, the right one
    QCOMPARE(browser_->visits[1].status, 400);
    QCOMPARE(browser_->visits[2].status, 400);
    QCOMPARE(browser_->visits[3].status, 400);
    QCOMPARE(browser_->visits[4].status, 200);
    QCOMPARE(google_->codeExchanges(), 1);
    // The forged request carried the real code. Had it been exchanged, the code would have been
    // spent and the proper redirect could have failed, so no token request may come from it.
    QCOMPARE(google_->refusedTokenRequests(), 0);
    QVERIFY(stored());
}

void TestGoogleAuth::signOutThenRestoreGivesNone() {
    auto auth = makeAuth();
    const auto client = await(auth->signIn());
    QVERIFY(client);
    QVERIFY(stored());
    await(auth->signOut());
    QVERIFY(storage_.values.isEmpty());
    QCOMPARE(await(auth->restoreClient()), std::shared_ptr<AuthorizedClient>());
    // Being signed out is a plain answer, an empty value, and not an error. A caller that still
    // holds the closed client gets a failure instead, as the check after the next shows.
    QCOMPARE(await(auth->freshAccessToken()), std::optional<QString>());
    // A holder of the old client gets no token any more.
    QVERIFY(client->isClosed());
    QVERIFY(failureOf<NetworkFailure>(client->accessToken()));
    // A new run sees the same.
    auto restarted = makeAuth();
    QCOMPARE(await(restarted->restoreClient()), std::shared_ptr<AuthorizedClient>());
    QCOMPARE(google_->refreshes(), 0);  // sign-out sends nothing to Google
}

void TestGoogleAuth::unusableStoredCredentials_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("unusable");  // warned about and deleted; else simply signed out, text kept
    // Readable credentials without a refresh token are a case of their own: the expiry lies ahead,
    // yet nobody is signed in, because the token could not be renewed later. Nothing is wrong with
    // the text, so it is neither warned about nor deleted.
    QTest::newRow("no refresh token") << QStringLiteral(
        R"({"accessToken":{"type":"Bearer","data":"a","expiry":"2030-01-01T10:00:00.000Z"},"idToken":null,"scopes":[]})")
                                      << false;
    QTest::newRow("expiry not UTC") << QStringLiteral(
        R"({"accessToken":{"type":"Bearer","data":"a","expiry":"2030-01-01T10:00:00+07:00"},"refreshToken":"r","idToken":null,"scopes":[]})")
                                    << true;
    QTest::newRow("token type MAC") << QStringLiteral(
        R"({"accessToken":{"type":"MAC","data":"a","expiry":"2030-01-01T10:00:00Z"},"refreshToken":"r","idToken":null,"scopes":[]})")
                                    << true;
    QTest::newRow("not JSON") << QStringLiteral("{\"accessToken\":") << true;
}

void TestGoogleAuth::unusableStoredCredentials() {
    QFETCH(QString, text);
    QFETCH(bool, unusable);
    TempDir logs;
    setupLogging(logs.path());
    storage_.values.insert(QString::fromLatin1(kGoogleCredentialsKey), text);
    auto auth = makeAuth();
    QCOMPARE(await(auth->restoreClient()), std::shared_ptr<AuthorizedClient>());
    QCOMPARE(await(auth->freshAccessToken()), std::optional<QString>());
    // Logging is ended before the files are read, so that the log is complete when the warning is
    // looked for. This matters most for the row that expects no warning, where a missing line
    // would look like a success.
    shutdownLogging();
    const QString log = readLogs(logs.path());
    QCOMPARE(log.contains(QStringLiteral("stored Google credentials unusable")), unusable);
    // A text that can't be used is removed, so the next start does not meet it and warn again. The
    // user then signs in as if for the first time.
    QCOMPARE(storage_.values.contains(QString::fromLatin1(kGoogleCredentialsKey)), !unusable);
    QCOMPARE(browser_->launches, 0);
}

void TestGoogleAuth::noClientIdRefusesBeforeAnyListener() {
    GoogleSignInConfig c = config();
    // Blanks alone count as no ID. A config file or variable with a stray space would otherwise
    // open the browser on a consent page that can only refuse.
    c.clientId = QStringLiteral("  ");
    auto auth = makeAuth(c);
    QFuture<std::shared_ptr<AuthorizedClient>> signIn = auth->signIn();
    QVERIFY(signIn.isFinished());  // refused at once: no listener was opened, no browser asked
    const auto failure = futureFailure<ValidationFailure>(signIn);
    QVERIFY(failure);
    QCOMPARE(failure->message(), defaultLocalizations()->googleClientIdMissing());
    QVERIFY(failure->message().contains(QStringLiteral("docs/setup/google-oauth.md")));
    QCOMPARE(browser_->launches, 0);
    QCOMPARE(google_->consentRequests(), 0);
    QVERIFY(storage_.values.isEmpty());
}

void TestGoogleAuth::cancelWhileWaitingClosesTheListener() {
    browser_->follow = false;  // the user sits on the consent page
    auto auth = makeAuth();
    const CancelTokenPtr cancel = makeCancelToken();
    QFuture<std::shared_ptr<AuthorizedClient>> signIn = auth->signIn(cancel);
    // The launch may come some time after signIn() returns, so the test waits for it before asking
    // for the port, which is taken from the launched address.
    QVERIFY(waitUntil([&] { return browser_->launches == 1; }, 5000));
    const int port = browser_->listenerPort();
    QVERIFY(port > 0);
    // Shows that the listener was open, which gives the refused connection after the cancel its
    // meaning. The connection made here sends no request and is dropped at once, and the sign-in
    // must go on waiting in spite of it.
    QVERIFY(portAcceptsConnections(port));  // waiting, on 127.0.0.1
    QVERIFY(!signIn.isFinished());

    QElapsedTimer clock;
    clock.start();
    cancel->cancel();
    QVERIFY(waitForFuture(signIn, 1000));
    // Cancelling has to take effect by itself. Bounding the time shows that the end does not come
    // from some timeout of the waiting sign-in.
    QVERIFY(clock.elapsed() < 1000);
    QVERIFY(futureFailure<CancelledFailure>(signIn));
    QVERIFY(!portAcceptsConnections(port));
    QVERIFY(storage_.values.isEmpty());
}

void TestGoogleAuth::secretsNeverReachTheLog() {
    TempDir logs;
    setupLogging(logs.path());
    google_->expiresIn = 120;  // so that the next fresh token needs a refresh
    browser_->before = [](const QUrl& redirect) { return QList<QUrl>{withState(redirect, QStringLiteral("forged"))}; };
    auto auth = makeAuth();
    const auto client = await(auth->signIn());
    QVERIFY(client);
    // Taken now, because the second sign-in further down launches another address and overwrites
    // this one.
    const QString state = QUrlQuery(browser_->launched).queryItemValue(QStringLiteral("state"));
    QVERIFY(await(auth->freshAccessToken()));         // a refresh
    google_->tokenFailures = {500};
    // The last real refresh token goes into the storage, so the 500 is the only reason for the
    // refresh to fail. The new service made next is needed because the first one still holds its
    // own client and would not look at the storage.
    storeCredentials(credentialsExpiringIn(10, QStringLiteral("x"), google_->lastRefreshToken()));
    auto restarted = makeAuth();
    QVERIFY(failureOf<NetworkFailure>(restarted->freshAccessToken()));  // a failed refresh
    google_->refuseConsent = true;
    QVERIFY(failureOf<NetworkFailure>(restarted->signIn()));  // a refused consent
    await(auth->signOut());
    shutdownLogging();

    // One exchange and one refresh succeeded. The refresh answered with 500 and the refused
    // consent add to neither count, so these numbers also confirm that the steps above took the
    // intended paths.
    QCOMPARE(google_->codeExchanges(), 1);
    QCOMPARE(google_->refreshes(), 1);
    const QString log = readLogs(logs.path());
    // The log saw the events…
    QVERIFY(log.contains(QStringLiteral("GoogleAuth")));
    QVERIFY(log.contains(QStringLiteral("signed in")));
    QVERIFY(log.contains(QStringLiteral("sign-in failed")));
    QVERIFY(log.contains(QStringLiteral("access token refreshed")));
    // …and none of the secrets: codes, verifiers, tokens, the client secret, the state.
    const QStringList secrets = google_->secretsSeen() << state;
    // Guards against an empty or short list, with which the loop below would pass without having
    // searched for much.
    QVERIFY(secrets.size() >= 6);
    // A failure prints the first 12 characters only: enough to tell which value leaked, without
    // writing it out in full once more.
    for (const QString& secret : secrets) QVERIFY2(!log.contains(secret), qPrintable(secret.left(12)));
    QVERIFY(!log.contains(QStringLiteral("Bearer"), Qt::CaseInsensitive));
}

void TestGoogleAuth::serviceProviderReadsItsConfiguration() {
    TempDir support;
    support.writeFile(QStringLiteral("google-oauth.json"),
                      QStringLiteral(R"({"client_id":"%1","client_secret":"%2"})").arg(kClientId, kSecret).toUtf8());
    const QHash<QString, QString> settings{
        {QString::fromLatin1(setting_keys::googleAuthUrl), google_->consentUrl().toString()},
        {QString::fromLatin1(setting_keys::googleTokenUrl), google_->tokenUrl().toString()},
    };
    // Builds a separate container per call. A provider keeps the service it has made, so the part
    // with a launcher needs a container that has not yet created one. Both share the same secure
    // storage, which the first part must leave empty.
    auto makeContainer = [&] {
        auto container = std::make_unique<ProviderContainer>();
        container->overrideWith(appPathsProvider, std::make_shared<AppPaths>(AppPaths{support.path(), support.path()}));
        container->overrideWith(shellSettingsProvider, std::make_shared<ShellSettings>(settings));
        container->overrideWith(secureStoreProvider, std::make_shared<SecureStore>(&storage_));
        return container;
    };
    BrowserLauncherPlugin launcher(browser_.get());
    PluginRegistry registry;
    registry.registerPlugin(QString::fromLatin1(plugin::urlLauncher), static_cast<UrlLauncherPlugin*>(&launcher));

    // No URL launcher on this desktop: the sign-in says so, nothing is stored.
    setPlatformPlugins(nullptr);
    {
        auto container = makeContainer();
        const auto failure = failureOf<NetworkFailure>(container->read(googleAuthProvider)->signIn());
        QVERIFY(failure && failure->detail() && failure->detail()->contains(QStringLiteral("no browser")));
        QVERIFY(storage_.values.isEmpty());
    }

    setPlatformPlugins(&registry);
    auto container = makeContainer();
    const std::shared_ptr<GoogleAuth> auth = container->read(googleAuthProvider);
    QCOMPARE(auth->config().clientId, kClientId);
    QCOMPARE(auth->config().clientSecret, kSecret);
    QCOMPARE(auth->config().tokenEndpoint, google_->tokenUrl());
    // With no client handed in from the test, the service has to bring its own HTTP client. The
    // sign-in that follows depends on it.
    QVERIFY(auth->http());
    // Through the desktop's launcher and the service's own HTTP client, to the stand-in Google.
    QVERIFY(await(auth->signIn()));
    QCOMPARE(browser_->launches, 1);
    QCOMPARE(google_->codeExchanges(), 1);
    QVERIFY(stored());
    container.reset();
    setPlatformPlugins(nullptr);
}

// A container whose Google endpoints and Drive are the stand-ins, signed in (or not) through the
// stored credentials.
struct AccountFixture {
    // Members are destroyed in reverse order, so the container and the services in it go before
    // the fake Drive they talk to, and the folder with the configuration goes last.
    TempDir support;
    std::unique_ptr<FakeDriveServer> drive;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<SecureStore> store;

    AccountFixture(FakeHttpServer& server, FakeGoogleOAuth& google, FakeSecureStorage& storage) {
        // The fake Drive is attached to the server that also plays Google, so one request count
        // covers both. That is how the signed-out test can tell that nobody was asked.
        drive = std::make_unique<FakeDriveServer>(&server);
        support.writeFile(QStringLiteral("google-oauth.json"),
                          QStringLiteral(R"({"client_id":"%1","client_secret":"%2"})").arg(kClientId, kSecret).toUtf8());
        container = std::make_unique<ProviderContainer>();
        container->overrideWith(appPathsProvider, std::make_shared<AppPaths>(AppPaths{support.path(), support.path()}));
        container->overrideWith(shellSettingsProvider,
                                std::make_shared<ShellSettings>(QHash<QString, QString>{
                                    {QString::fromLatin1(setting_keys::googleAuthUrl), google.consentUrl().toString()},
                                    {QString::fromLatin1(setting_keys::googleTokenUrl), google.tokenUrl().toString()},
                                    {QString::fromLatin1(setting_keys::googleDriveBaseUrl), drive->baseUrl().toString()},
                                    {QString::fromLatin1(setting_keys::googleUploadBaseUrl), drive->baseUrl().toString()},
                                }));
        store = std::make_shared<SecureStore>(&storage);
        container->overrideWith(secureStoreProvider, store);
    }
    // Reads the provider anew on each call. Without an invalidation in between, this gives the
    // answer already held, and after one it runs the request again; an error in it reaches the
    // caller through await().
    std::optional<DriveAccountInfo> account() {
        return await(observeFuture(*container->read(googleAccountProvider)));
    }
    std::shared_ptr<DriveConnection> connection() {
        return await(observeFuture(*container->read(driveConnectionProvider)));
    }
};

void TestGoogleAuth::accountProvider_data() {
    QTest::addColumn<std::optional<QString>>("email");
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<QString>("shownEmail");
    QTest::addColumn<std::optional<QString>>("shownName");
    const auto text = [](const char* t) { return std::optional<QString>(QString::fromUtf8(t)); };
    QTest::newRow("e-mail and name") << text("ana@example.com") << text("Ana Putri") << "ana@example.com" << text("Ana Putri");
    // Only the e-mail has a fallback text. A missing name stays empty, so whoever shows the
    // account has to cope with having none.
    QTest::newRow("no e-mail shows -") << std::optional<QString>() << text("Ana Putri") << "-" << text("Ana Putri");
    QTest::newRow("empty e-mail shows -") << text("") << text("Ana Putri") << "-" << text("Ana Putri");
    QTest::newRow("no name") << text("ana@example.com") << std::optional<QString>() << "ana@example.com"
                             << std::optional<QString>();
}

void TestGoogleAuth::accountProvider() {
    QFETCH(std::optional<QString>, email);
    QFETCH(std::optional<QString>, name);
    QFETCH(QString, shownEmail);
    QFETCH(std::optional<QString>, shownName);
    AccountFixture f(*server_, *google_, storage_);
    f.drive->setUser(email, name);
    f.drive->setAcceptedTokens({QStringLiteral("drive-access")});
    // Valid for an hour, so no refresh is needed. The refresh token is unknown to the fake Google:
    // a needless refresh would be refused and fail the test.
    storeCredentials(credentialsExpiringIn(3600, QStringLiteral("drive-access"), QStringLiteral("r")));
    const std::optional<DriveAccountInfo> account = f.account();
    QVERIFY(account);
    QCOMPARE(account->email, shownEmail);
    QCOMPARE(account->displayName, shownName);
    QVERIFY(f.drive->protocolErrors().isEmpty());
}

void TestGoogleAuth::connectionProviderFollowsTheAccount() {
    AccountFixture f(*server_, *google_, storage_);
    f.drive->setAcceptedTokens({QStringLiteral("drive-access")});

    // Signed out: no account, no connection, and nothing asked of Drive.
    QCOMPARE(f.account(), std::optional<DriveAccountInfo>());
    QCOMPARE(f.connection(), std::shared_ptr<DriveConnection>());
    QCOMPARE(server_->requests().size(), 0);

    // Signed in (elsewhere); the screen that signed in invalidates the account.
    await(f.store->write(QString::fromLatin1(kGoogleCredentialsKey),
                         credentialsToJson(credentialsExpiringIn(3600, QStringLiteral("drive-access"), QStringLiteral("r")))));
    // Writing credentials does not wake the provider by itself: it still holds the signed-out
    // answer from above. Invalidating the account is enough, since the connection is rebuilt from
    // it and is not invalidated separately.
    f.container->invalidate(googleAccountProvider.name());
    QVERIFY(f.account());
    const std::shared_ptr<DriveConnection> connection = f.connection();
    QVERIFY(connection);
    const auto client = await(f.container->read(googleAuthProvider)->restoreClient());
    // The connection's token is the signed-in client's (whichever client is signed in when asked).
    QCOMPARE(await(connection->authorization()->accessToken()), client->credentials().accessToken);
    QCOMPARE(connection->options().apiBase, f.drive->baseUrl());
    // Again a comparison of pointers: the screens that ask for the connection share one object and
    // with it one authorization.
    QCOMPARE(f.connection(), connection);  // one shared connection until the account changes
    QCOMPARE(await(connection->aboutUser()).email, std::optional<QString>(QStringLiteral("user@example.com")));

    // A failed account request is the account's error; the connection is still there.
    f.drive->failNext("GET", QStringLiteral("/drive/v3/about"), HttpResponse::json(R"({"error":{"code":500}})", 500));
    f.container->invalidate(googleAccountProvider.name());
    const auto failing = observeFuture(*f.container->read(googleAccountProvider));
    QVERIFY(waitForFuture(failing));
    QVERIFY(futureFailure<NetworkFailure>(failing));
    // The connection depends on who is signed in and not on whether Drive could name the user. A
    // passing error in the account request must not take uploads away.
    QVERIFY(f.connection());

    // Signed out: the account's invalidation takes the connection with it.
    await(f.container->read(googleAuthProvider)->signOut());
    f.container->invalidate(googleAccountProvider.name());
    QCOMPARE(f.account(), std::optional<DriveAccountInfo>());
    QCOMPARE(f.connection(), std::shared_ptr<DriveConnection>());
    QVERIFY(connection != nullptr);  // holders of the old one keep a closed client
    QVERIFY(failureOf<NetworkFailure>(connection->authorization()->accessToken()));
}

void TestGoogleAuth::signedInClientRefreshesOnItsWayToDrive() {
    AccountFixture f(*server_, *google_, storage_);
    QStringList issued;
    // Drive is told to accept each token as it is issued, the first one included. A request sent
    // with the nearly spent token would therefore succeed, which is why the test looks at
    // tokensSeen() and not just at the result.
    google_->onAccessTokenIssued = [&issued, &f](const QString& token) {
        issued << token;
        f.drive->setAcceptedTokens(issued);
    };
    BrowserLauncherPlugin launcher(browser_.get());
    PluginRegistry registry;
    registry.registerPlugin(QString::fromLatin1(plugin::urlLauncher), static_cast<UrlLauncherPlugin*>(&launcher));
    setPlatformPlugins(&registry);

    // Makes the account provider hold its signed-out answer first, so the test also covers the
    // step from signed out to signed in within one container.
    QCOMPARE(f.account(), std::optional<DriveAccountInfo>());
    google_->expiresIn = 30;  // the signed-in token is nearly spent when Drive is first asked
    QVERIFY(await(f.container->read(googleAuthProvider)->signIn()));
    // Only the token from the sign-in is short-lived. The refreshed one lasts about an hour, so a
    // single refresh is enough and the count below can be exact.
    google_->expiresIn = 3599;
    f.container->invalidate(googleAccountProvider.name());
    const auto account = f.account();
    QVERIFY(account);
    QCOMPARE(account->email, QStringLiteral("user@example.com"));
    QCOMPARE(google_->refreshes(), 1);
    // The list has a single entry, the newest token: the refresh happened before the first request
    // to Drive, and not in answer to a refusal from it.
    QCOMPARE(f.drive->tokensSeen(), QStringList{issued.constLast()});
    QTRY_COMPARE(stored()->accessToken, issued.constLast());
    QVERIFY(google_->acceptsAuthorization("Bearer " + issued.constLast().toLatin1()));
}

CUTLOOM_TEST_MAIN(TestGoogleAuth)
#include "tst_google_auth.moc"
