// The fake server stands in for web services in many suites: its routing, recording and Range
// answers must be right or those suites prove nothing.

#include "tests/support/fake_http_server.h"
#include "tests/support/test_environment.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace cutloom::test;

// Checks the FakeHttpServer through a real network client. Each case starts its own server,
// registers what a path should answer, sends a request through the shared nam_ and lets wait() run
// the event loop until the reply is finished. The cases then look at the reply and, for routing,
// at the requests the server recorded.
class TestFakeHttpServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void routesAndRecords();
    void rangeRequests_data();
    void rangeRequests();
    void truncatedBodyIsAnError();

private:
    // Hands back the same reply so that calls can be nested; the caller owns it. After 5 seconds
    // it returns even if the reply is unfinished, and the checks that follow then fail.
    QNetworkReply* wait(QNetworkReply* reply) {
        QSignalSpy done(reply, &QNetworkReply::finished);
        if (!reply->isFinished()) {
            done.wait(5000);
        }
        return reply;
    }
    QNetworkAccessManager nam_;
};

void TestFakeHttpServer::routesAndRecords() {
    FakeHttpServer server;
    QVERIFY(server.listen());
    // Repeats the body and the query value in the answer, which shows that both reached the
    // handler; the unusual status 201 shows that the handler's own status is sent.
    server.on("POST", QStringLiteral("/v1/echo"), [](const HttpRequest& r) {
        return HttpResponse::json("{\"got\":\"" + r.body + "\",\"q\":\"" + r.query.queryItemValue(QStringLiteral("k")).toUtf8() + "\"}", 201);
    });
    QNetworkRequest request(server.url(QStringLiteral("/v1/echo?k=v")));
    request.setRawHeader("Authorization", "Bearer t");
    std::unique_ptr<QNetworkReply> reply(wait(nam_.post(request, QByteArray("abc"))));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
    QCOMPARE(reply->readAll(), QByteArray("{\"got\":\"abc\",\"q\":\"v\"}"));
    QCOMPARE(server.requests().size(), 1);
    // Sent as "Authorization" and looked up in lower case: header names must match whatever their
    // case.
    QCOMPARE(server.requests().first().header("authorization"), QByteArray("Bearer t"));
    QCOMPARE(server.requestCount(QStringLiteral("/v1/echo")), 1);

    // A path without a route must get an answer, not leave the client waiting.
    std::unique_ptr<QNetworkReply> missing(wait(nam_.get(QNetworkRequest(server.url(QStringLiteral("/nope"))))));
    QCOMPARE(missing->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
}

void TestFakeHttpServer::rangeRequests_data() {
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("whole") << QByteArray() << 200 << QByteArray("0123456789");
    QTest::newRow("from 4") << QByteArray("bytes=4-") << 206 << QByteArray("456789");
    QTest::newRow("2 to 3") << QByteArray("bytes=2-3") << 206 << QByteArray("23");
    // The ten bytes have offsets 0 to 9, so a range from 10 holds nothing and is refused with an
    // empty body.
    QTest::newRow("past the end") << QByteArray("bytes=10-") << 416 << QByteArray();
}

void TestFakeHttpServer::rangeRequests() {
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.serveFile(QStringLiteral("/file.bin"), "0123456789", "\"abc\"");
    QNetworkRequest request(server.url(QStringLiteral("/file.bin")));
    // The row without a range sends no header at all, which differs from sending an empty one.
    if (!range.isEmpty()) {
        request.setRawHeader("Range", range);
    }
    std::unique_ptr<QNetworkReply> reply(wait(nam_.get(request)));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    QCOMPARE(reply->readAll(), body);
    // Whole and partial answers must both carry the tag given to serveFile().
    if (status != 416) {
        QCOMPARE(reply->rawHeader("ETag"), QByteArray("\"abc\""));
    }
}

void TestFakeHttpServer::truncatedBodyIsAnError() {
    FakeHttpServer server;
    QVERIFY(server.listen());
    HttpResponse r;
    r.body = QByteArray(4096, 'x');
    r.chunkSize = 512;
    // The cut falls inside the second chunk, between bytes 512 and 1024, well short of the full
    // 4096.
    r.truncateAfter = 1000;
    server.on("GET", QStringLiteral("/big"), r);
    std::unique_ptr<QNetworkReply> reply(wait(nam_.get(QNetworkRequest(server.url(QStringLiteral("/big"))))));
    // The client must report an error and not pass the short body off as complete.
    QVERIFY(reply->error() != QNetworkReply::NoError);
}

CUTLOOM_TEST_MAIN(TestFakeHttpServer)
#include "tst_fake_http_server.moc"
