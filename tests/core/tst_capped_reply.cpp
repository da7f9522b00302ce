// Capped reads of network answers, the one helper behind the news feed, the pictures and the
// yt-dlp release files: an answer with a length past the cap is dropped unread, one sent chunked
// (no length) is broken off as it passes the cap while this thread is kept busy (after a redirect,
// while it runs), and what was received and held stays within a small part of the answer; an
// answer within the cap arrives whole.

#include "app/core/capped_reply.h"
#include "tests/support/chunked_flood.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_environment.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace cutloom;
using namespace cutloom::test;

class TestCappedReply : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void chunkedAnswer_data();
    void chunkedAnswer();
    void announcedLengthPastTheCap();
};

void TestCappedReply::chunkedAnswer_data() {
    QTest::addColumn<qint64>("sent");
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<bool>("overCap");
    QTest::addColumn<bool>("redirected");  // the answer comes after a redirect that Qt follows
    QTest::newRow("300 MB past a cap of 1 MiB") << 300LL * 1024 * 1024 << 1024LL * 1024 << true << false;
    QTest::newRow("300 MB past a cap of 8 MiB") << 300LL * 1024 * 1024 << 8LL * 1024 * 1024 << true << false;
    QTest::newRow("300 MB past a cap of 1 MiB, redirected") << 300LL * 1024 * 1024 << 1024LL * 1024 << true << true;
    QTest::newRow("128 KiB within a cap of 1 MiB") << 128LL * 1024 << 1024LL * 1024 << false << false;
    QTest::newRow("exactly the cap") << 1024LL * 1024 << 1024LL * 1024 << false << false;
    QTest::newRow("exactly the cap, redirected") << 1024LL * 1024 << 1024LL * 1024 << false << true;
}

void TestCappedReply::chunkedAnswer() {
    QFETCH(qint64, sent);
    QFETCH(qint64, cap);
    QFETCH(bool, overCap);
    QFETCH(bool, redirected);
    constexpr qint64 kHeld = 64LL * 1024 * 1024;
    ChunkedFlood flood(sent);
    QVERIFY(flood.isListening());
    FakeHttpServer moved;
    QVERIFY(moved.listen());
    moved.on("GET", QStringLiteral("/feed"),
             HttpResponse{.status = 302, .headers = {{"Location", flood.url(QStringLiteral("/feed")).toEncoded()}}});
    QNetworkAccessManager client;
    QNetworkReply* reply =
        client.get(QNetworkRequest(redirected ? moved.url(QStringLiteral("/feed")) : flood.url(QStringLiteral("/feed"))));
    int overCapCalls = 0;
    const std::shared_ptr<CappedReplyBody> body = CappedReplyBody::read(reply, cap, [&overCapCalls] { ++overCapCalls; });
    bool finished = false;
    QObject::connect(reply, &QNetworkReply::finished, reply, [&finished, body] {
        body->drain();
        finished = true;
    });
    const bool peakKnown = resetResidentPeak();
    const qint64 before = residentBytes();
    QTRY_VERIFY_WITH_TIMEOUT(flood.answered() || finished, 30000);
    // This thread is busy (as a UI thread painting) until the stand-in is held back or has sent all.
    // Not after a redirect: Qt hands the bound to a followed redirect's request only through calls
    // posted on this thread, and a thread that turns busy before they ran leaves that request
    // unbounded (the limit CappedReplyBody states); there the cap is checked with a running reader.
    if (!redirected) flood.waitUntilHeldBack();
    QTRY_VERIFY_WITH_TIMEOUT(finished, 60000);
    QCOMPARE(body->overCap(), overCap);
    QCOMPARE(overCapCalls, overCap ? 1 : 0);
    if (overCap) {
        QVERIFY(body->body().isEmpty());
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        QVERIFY2(flood.sent() < kHeld, qPrintable(QStringLiteral("%1 bytes sent").arg(flood.sent())));
        if (peakKnown && before > 0) {
            const qint64 grown = residentPeakBytes() - before;
            QVERIFY2(grown < kHeld, qPrintable(QStringLiteral("the resident memory grew by %1 bytes").arg(grown)));
        }
    } else {
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(body->body(), QByteArray(sent, '0'));
    }
    reply->deleteLater();
}

void TestCappedReply::announcedLengthPastTheCap() {
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.on("GET", QStringLiteral("/big"), HttpResponse::text(QByteArray(2 * 1024 * 1024, 'x')));
    QNetworkAccessManager client;
    QNetworkReply* reply = client.get(QNetworkRequest(server.url(QStringLiteral("/big"))));
    const std::shared_ptr<CappedReplyBody> body = CappedReplyBody::read(reply, 1024 * 1024);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    body->drain();
    QVERIFY(body->overCap());
    QVERIFY(body->body().isEmpty());
    reply->deleteLater();
}

CUTLOOM_TEST_MAIN(TestCappedReply)
#include "tst_capped_reply.moc"
