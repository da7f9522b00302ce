// The stand-in Drive answers for several suites and the stand-alone fake Google server: its query
// evaluation, its refusals of requests the real service refuses, and its content store must be
// right, or those suites prove nothing.

#include "tests/support/fake_drive_server.h"
#include "tests/support/test_environment.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

using namespace cutloom::test;

// Puts a FakeDriveServer on top of a FakeHttpServer for every case and talks to the pair over
// HTTP, so the checks see what a client would see. init() builds both servers afresh, send()
// issues a request and waits for its end, and the cases then compare the reply with what the
// servers recorded. Two cases also reach past the Drive layer: one works on a FakeDriveContent
// directly, the other sets up a cut connection on the HTTP server itself.
class TestFakeDriveServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void queries_data();
    void queries();
    void bearerTokenRequired();
    void contentInTemporaryFile();
    void bodyCutKeepsWhatArrived();

private:
    QNetworkReply* send(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body = {},
                        const QByteArray& token = "token-1", QList<QPair<QByteArray, QByteArray>> headers = {});
    std::unique_ptr<FakeHttpServer> http_;
    // Declared after http_ so that it is destroyed first, the same order that init() keeps when it
    // replaces the pair.
    std::unique_ptr<FakeDriveServer> drive_;
    QNetworkAccessManager nam_;
};

void TestFakeDriveServer::init() {
    // The Drive server of the last case goes first: it still points at the HTTP server it replaces.
    drive_.reset();
    http_ = std::make_unique<FakeHttpServer>();
    // A failed check here returns before drive_ is built, and Qt Test then skips the case, so no
    // case runs with a null drive_.
    QVERIFY(http_->listen());
    drive_ = std::make_unique<FakeDriveServer>(http_.get());
}

// The caller owns the reply. A timeout after 5 seconds is not reported here: the unfinished reply
// comes back and the caller's status check fails, because a missing status attribute reads as 0.
QNetworkReply* TestFakeDriveServer::send(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body,
                                         const QByteArray& token, QList<QPair<QByteArray, QByteArray>> headers) {
    QNetworkRequest request(QUrl(drive_->baseUrl().toString() + pathAndQuery));
    // An empty token leaves the header out altogether, which is how a case makes a request without
    // credentials.
    if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token);
    for (const auto& [k, v] : headers) request.setRawHeader(k, v);
    // A GET goes out without the body argument; other methods carry it through
    // sendCustomRequest().
    QNetworkReply* reply = method == "GET" ? nam_.get(request) : nam_.sendCustomRequest(request, method, body);
    QSignalSpy done(reply, &QNetworkReply::finished);
    // A reply that has already finished will not emit the signal again, so waiting for it would
    // waste the full 5 seconds.
    if (!reply->isFinished()) done.wait(5000);
    return reply;
}

void TestFakeDriveServer::queries_data() {
    QTest::addColumn<QString>("q");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("names");  // of the matches, when 200
    // C++ removes one level of escaping: the server gets name = 'it\'s' and must read the escaped
    // quote as part of the name.
    QTest::newRow("name") << "name = 'it\\'s'" << 200 << QStringList{"it's"};
    // The query holds two backslashes, which stand for the single one in the stored name.
    QTest::newRow("backslash") << "name = 'a\\\\b'" << 200 << QStringList{"a\\b"};
    QTest::newRow("folders in root") << "mimeType = 'application/vnd.google-apps.folder' and trashed = false and 'root' in parents"
                                     << 200 << QStringList{"it's"};
    QTest::newRow("bin") << "trashed = true" << 200 << QStringList{"binned"};
    QTest::newRow("nothing") << "name = 'none' and trashed = false" << 200 << QStringList{};
    QTest::newRow("unknown field") << "title = 'x'" << 400 << QStringList{};
    // The quoted text ends after "it", so the rest of the query is stray text and must be refused.
    QTest::newRow("unescaped quote") << "name = 'it's'" << 400 << QStringList{};
    // The server gets a backslash followed by the letter n, not a line break; only escapes it
    // knows may pass.
    QTest::newRow("bad escape") << "name = 'a\\nb'" << 400 << QStringList{};
    QTest::newRow("no and") << "name = 'a' trashed = false" << 400 << QStringList{};
    QTest::newRow("unterminated") << "name = 'a" << 400 << QStringList{};
}

void TestFakeDriveServer::queries() {
    QFETCH(QString, q);
    QFETCH(int, status);
    QFETCH(QStringList, names);
    // One folder, one file and one binned file, so that each condition in the rows has something
    // to match and something to leave out.
    drive_->addFolder("it's");
    drive_->addFile("a\\b", "root", "x");
    drive_->setTrashed(drive_->addFile("binned", "root", "y"), true);
    QUrlQuery query;
    // Encoded before it goes into the query, so that its quotes, backslashes and equals signs
    // reach the server unchanged.
    query.addQueryItem("q", QString::fromLatin1(QUrl::toPercentEncoding(q)));
    query.addQueryItem("fields", "files(id,name)");
    std::unique_ptr<QNetworkReply> reply(send("GET", "/drive/v3/files?" + query.query(QUrl::FullyEncoded)));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    // A refused query must also be recorded, exactly once, while a good one, even without matches,
    // records nothing.
    QCOMPARE(drive_->protocolErrors().size(), status == 400 ? 1 : 0);
    if (status != 200) return;
    QStringList got;
    for (const auto& f : QJsonDocument::fromJson(reply->readAll()).object().value("files").toArray()) {
        got << f.toObject().value("name").toString();
        // The fields parameter asks for id and name, so a third key means the selection was
        // ignored. keys() returns them sorted, which fixes the order expected here.
        QCOMPARE(f.toObject().keys(), QStringList({"id", "name"}));
    }
    QCOMPARE(got, names);
}

void TestFakeDriveServer::bearerTokenRequired() {
    // The last argument is an empty token, not the default one, so send() adds no Authorization
    // header.
    std::unique_ptr<QNetworkReply> none(send("GET", "/drive/v3/about?fields=user", {}, {}));
    QCOMPARE(none->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
    std::unique_ptr<QNetworkReply> wrong(send("GET", "/drive/v3/about?fields=user", {}, "other"));
    QCOMPARE(wrong->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
    std::unique_ptr<QNetworkReply> right(send("GET", "/drive/v3/about?fields=user"));
    QCOMPARE(right->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(QJsonDocument::fromJson(right->readAll()).object().value("user").toObject().value("emailAddress").toString(),
             QString("user@example.com"));
    // The refused token is recorded too, in order of arrival, while the request without a token
    // adds no entry.
    QCOMPARE(drive_->tokensSeen(), QStringList({"other", "token-1"}));
}

void TestFakeDriveServer::contentInTemporaryFile() {
    FakeDriveContent content(false);
    const QByteArray bytes = QByteArray(300000, 'a') + QByteArray(300000, 'b');
    content.append(bytes.left(400000));
    // Cuts back into what was already written. The next append must continue at 250000: if it went
    // on from 400000, the size would be 750000 instead of 600000.
    content.truncate(250000);
    content.append(bytes.mid(250000));
    QCOMPARE(content.size(), qint64(bytes.size()));
    // The letters change at offset 300000, so four bytes from 299998 take two of each.
    QCOMPARE(content.read(299998, 4), QByteArray("aabb"));
    QCOMPARE(content.sha256Hex(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());

    // Served with ranges like any Drive file, from the file.
    drive_->setKeepContentInMemory(false);
    const QString id = drive_->addFile("big.bin", "root", bytes);
    QNetworkRequest request(QUrl(drive_->baseUrl().toString() + "/drive/v3/files/" + id + "?alt=media"));
    request.setRawHeader("Authorization", "Bearer token-1");
    // Both ends of a range are included: offsets 299999 to 300001 are three bytes, the last a and
    // the first two b.
    request.setRawHeader("Range", "bytes=299999-300001");
    std::unique_ptr<QNetworkReply> reply(nam_.get(request));
    QSignalSpy done(reply.get(), &QNetworkReply::finished);
    QVERIFY(done.wait(5000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 206);
    QCOMPARE(reply->readAll(), QByteArray("abb"));
}

// A connection cut in the middle of a body: the server keeps the bytes that came and the client
// sees the connection closed without an answer.
void TestFakeDriveServer::bodyCutKeepsWhatArrived() {
    QList<HttpRequest> cut;
    // The first function gives the number of body bytes to accept before the cut, and -1 lets a
    // request through whole; the second receives the request as far as it came.
    http_->setBodyCut([](const HttpRequest& head) { return head.path == "/cut" ? qint64(1000) : qint64(-1); },
                      [&](const HttpRequest& partial) { cut << partial; });
    http_->on("PUT", "/whole", HttpResponse::text("ok"));
    const QByteArray body(200000, 'x');
    std::unique_ptr<QNetworkReply> reply(send("PUT", "/cut", body));
    QVERIFY(reply->error() != QNetworkReply::NoError);
    // Without a status there was no answer at all, which tells a cut connection from an error
    // response.
    QVERIFY(!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());
    QVERIFY(!cut.isEmpty());
    QCOMPARE(cut.first().body, QByteArray(1000, 'x'));
    std::unique_ptr<QNetworkReply> whole(send("PUT", "/whole", body));
    QCOMPARE(whole->readAll(), QByteArray("ok"));
    // The cut applies to its own path only: this body is recorded with all its 200000 bytes.
    QCOMPARE(http_->requests().last().body.size(), body.size());
    // From here on requests are still listed and answered, but their bodies are recorded as empty.
    http_->setRecordBodies(false);
    std::unique_ptr<QNetworkReply> unrecorded(send("PUT", "/whole", body));
    QCOMPARE(unrecorded->readAll(), QByteArray("ok"));
    QVERIFY(http_->requests().last().body.isEmpty());
}

CUTLOOM_TEST_MAIN(TestFakeDriveServer)
#include "tst_fake_drive_server.moc"
