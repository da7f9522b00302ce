// HttpDownloader against a local HTTP server on 127.0.0.1: fresh and resumed downloads, servers that
// ignore or botch ranges, 416, error pages, checksums, interruption, cancel (also of a request the
// server never answers or a transfer that stalls) and time-outs.

#include "app/core/app_failure.h"
#include "app/core/bidi_text.h"
#include "app/core/file_failure.h"
#include "app/l10n/file_failure_text.h"
#include "app/l10n/localizations.h"
#include "app/tools/http_downloader.h"
#include "app/tools/tool_texts.h"
#include "tests/support/byte_pattern.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>

using namespace cutloom;
using namespace cutloom::test;

namespace {
QByteArray content(int size) { return bytePattern(size, 7); }
// `toHex` gives lower-case digits. The checksum test relies on that when it builds the upper-case
// variant and when it compares the digest named in the failure.
QString sha(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}
}  // namespace

class TestHttpDownloader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void freshDownload();
    void resumeAppends();
    void serverIgnoresRange();
    void rangeNotWherePartEnds();
    void completePartAnswered416_data();
    void completePartAnswered416();
    void refusedWithNothingDownloaded();
    void errorPageDetailCut();
    void checksum_data();
    void checksum();
    void interruptedThenResumed();
    void cancelMidway();
    void cancelAbortsRequestInFlight_data();
    void cancelAbortsRequestInFlight();
    void silentServerTimesOutAsConnectionFailure();
    void connectionRefused();
    void resumedLengthPast64Bits();
    void contentRange_data();
    void contentRange();
    void progressText_data();
    void progressText();
    void diskThatTakesNoFileFailsInTheLanguage_data();
    void diskThatTakesNoFileFailsInTheLanguage();

private:
    // Starts a download to `dest_` and collects its progress in `progress_`. Tests that need a
    // callback, a time-out or a discard setting of their own create the downloader themselves.
    QFuture<QString> start(const QString& path, std::optional<QString> sha256 = std::nullopt,
                           CancelTokenPtr cancel = makeCancelToken());
    std::unique_ptr<FakeHttpServer> server_;
    std::unique_ptr<TempDir> dir_;
    // Shared by all tests of the class, unlike the server and the folder. It has to outlive the
    // downloads, which work through a pointer to it.
    QNetworkAccessManager client_;
    QList<DownloadProgress> progress_;
    QString dest_;
};

void TestHttpDownloader::init() {
    server_ = std::make_unique<FakeHttpServer>();
    QVERIFY(server_->listen());
    dir_ = std::make_unique<TempDir>();
    progress_.clear();
    // The "models" folder is not created here, so a download into a fresh test folder has to make
    // it.
    dest_ = dir_->filePath("models/ggml-base.bin");
}

QFuture<QString> TestHttpDownloader::start(const QString& path, std::optional<QString> sha256, CancelTokenPtr cancel) {
    // This object is gone as soon as the future is returned, so a running download must not depend
    // on the downloader that started it.
    HttpDownloader downloader(&client_);
    return downloader.download(server_->url(path), dest_, cancel,
                               [this](const DownloadProgress& p) { progress_ << p; }, sha256);
}

void TestHttpDownloader::diskThatTakesNoFileFailsInTheLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("kind");
    // Two languages times two kinds give four rows; the language is part of the row name so that a
    // failing combination can be told from the output.
    for (const char* language : {"ar", "fr"}) {
        for (const char* kind : {"file in the way", "disk full"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(language, kind))) << language << kind;
        }
    }
}

// The download's own disk fails it (a file where its folder would be; a 1 MiB disk for a 2 MiB
// file, under tests/support/with_small_tmpfs.sh): the failure names the folder and the system's
// reason in the services' language, and no file takes the destination's name.
void TestHttpDownloader::diskThatTakesNoFileFailsInTheLanguage() {
    QFETCH(QString, language);
    QFETCH(QString, kind);
    QString reason;
    const auto l10n = lookupAppLocalizations(language);
    if (kind == "file in the way") {
        // "models" becomes a plain file, so the destination's parent cannot be created as a folder
        // and the download fails before it can write.
        dest_ = dir_->writeFile("models", "a file") + "/ggml-base.bin";
        reason = l10n->fileReasonNotFound();
    } else {
        const QString small = qEnvironmentVariable("CUTLOOM_SMALL_DISK");
        if (small.isEmpty()) QSKIP("needs the 1 MiB disk of tests/support/with_small_tmpfs.sh");
        // This disk is not part of the test folder, so it is not emptied between rows; a folder
        // for each language keeps their files apart.
        const QString folder = QDir(small).filePath("models-" + language);
        QVERIFY(QDir().mkpath(folder));
        dest_ = QDir(folder).filePath("ggml-base.bin");
        reason = l10n->fileReasonDiskFull();
    }
    server_->serveFile("/f.bin", content(2 * 1024 * 1024));
    // The default language is shared by the whole process, so the old one is kept and put back.
    const auto before = defaultLocalizations();
    setDefaultLocalizations(l10n);
    auto f = start("/f.bin");
    // The result is stored and checked after the language is restored: a failing `QVERIFY` returns
    // at once and would leave later tests in the wrong language.
    const bool finished = waitForFuture(f);
    setDefaultLocalizations(before);
    QVERIFY(finished);
    const auto failure = futureFailure<FileFailure>(f);
    QVERIFY(failure);
    QCOMPARE(failure->message(), l10n->fileWriteFailedFolder(displayPath(QFileInfo(dest_).path()), reason));
    QVERIFY(!QFile::exists(dest_));
    // The partial file would otherwise stay on the 1 MiB disk and take the room that the next
    // language's row needs.
    if (kind == "disk full") QFile::remove(dest_ + ".part");
}

void TestHttpDownloader::freshDownload() {
    const QByteArray data = content(200000);
    server_->serveFile("/f.bin", data);
    auto f = start("/f.bin");
    QVERIFY(waitForFuture(f));
    QVERIFY(!futureError(f));
    QCOMPARE(f.result(), dest_);
    QCOMPARE(dir_->readFile("models/ggml-base.bin"), data);
    // The bytes are gathered in a ".part" file beside the destination; once the download succeeds,
    // only the final name may remain.
    QVERIFY(!QFile::exists(dest_ + ".part"));
    QCOMPARE(server_->requests().size(), 1);
    QVERIFY(server_->requests().first().header("range").isEmpty());
    QVERIFY(!progress_.isEmpty());
    // The last report must cover the whole file, 200000 of 200000, so a progress bar ends full.
    QCOMPARE(progress_.last(), (DownloadProgress{200000, 200000}));
}

void TestHttpDownloader::resumeAppends() {
    const QByteArray data = content(100000);
    server_->serveFile("/f.bin", data);
    dir_->writeFile("models/ggml-base.bin.part", data.left(30000));
    auto f = start("/f.bin");
    QVERIFY(waitForFuture(f));
    QVERIFY(!futureError(f));
    // The part holds bytes 0 to 29999, so the first byte to ask for is 30000, the part's size.
    QCOMPARE(server_->requests().first().header("range"), QByteArray("bytes=30000-"));
    // Progress counts the bytes already on disk: the first value is above 30000, and the total is
    // the full 100000, not the 70000 still to come.
    QVERIFY(progress_.first().received > 30000);
    QCOMPARE(progress_.first().total, std::optional<qint64>(100000));
    QCOMPARE(dir_->readFile("models/ggml-base.bin"), data);
}

void TestHttpDownloader::serverIgnoresRange() {
    const QByteArray data = content(50000);
    server_->on("GET", "/f.bin", HttpResponse{200, {}, data});
    // The part is filled with foreign bytes. If the full 200 answer were appended to it, the file
    // would have 90000 bytes; the test expects exactly the server's 50000.
    dir_->writeFile("models/ggml-base.bin.part", QByteArray(40000, 'x'));
    auto f = start("/f.bin");
    QVERIFY(waitForFuture(f));
    QVERIFY(!futureError(f));
    QCOMPARE(dir_->readFile("models/ggml-base.bin"), data);
    QVERIFY(progress_.first().received <= 50000);
}

void TestHttpDownloader::rangeNotWherePartEnds() {
    const QByteArray data = content(50000);
    // Answers every range request from byte 10 on, whatever was asked.
    server_->on("GET", "/f.bin", [data](const HttpRequest& r) {
        // The first request asks for byte 20000 on and is answered from byte 10. Appending that
        // would corrupt the file, so the download has to ask again without a range, which this
        // branch answers in full.
        if (r.header("range").isEmpty()) return HttpResponse{200, {}, data};
        HttpResponse resp{206, {}, data.mid(10)};
        resp.withHeader("Content-Range", "bytes 10-49999/50000");
        return resp;
    });
    dir_->writeFile("models/ggml-base.bin.part", data.left(20000));
    auto f = start("/f.bin");
    QVERIFY(waitForFuture(f));
    QVERIFY(!futureError(f));
    QCOMPARE(dir_->readFile("models/ggml-base.bin"), data);
    QCOMPARE(server_->requests().size(), 2);
    QVERIFY(server_->requests().at(1).header("range").isEmpty());
}

void TestHttpDownloader::completePartAnswered416_data() {
    // The sizes are measured against a file of 30000 bytes. Only the part of exactly that size can
    // be taken as complete; the other two have to be fetched again.
    QTest::addColumn<int>("partSize");
    QTest::addColumn<bool>("refetched");
    QTest::newRow("part holds the whole file") << 30000 << false;
    QTest::newRow("part shorter than the file") << 12000 << true;
    QTest::newRow("part longer than the file") << 40000 << true;
}

void TestHttpDownloader::completePartAnswered416() {
    QFETCH(int, partSize);
    QFETCH(bool, refetched);
    const QByteArray data = content(30000);
    // A server that answers every range with 416 and its total length.
    server_->on("GET", "/f.bin", [data](const HttpRequest& r) {
        if (r.header("range").isEmpty()) return HttpResponse{200, {}, data};
        HttpResponse resp{416, {}, "nope"};
        resp.withHeader("Content-Range", "bytes */30000");
        return resp;
    });
    QByteArray part = data.left(partSize);
    // Needed for the row that is too long: `left(40000)` yields just the 30000 bytes there are,
    // and 10000 bytes of 'z' fill the rest. For 12000 and 30000 nothing is added.
    part.append(QByteArray(qMax(0, partSize - part.size()), 'z'));
    dir_->writeFile("models/ggml-base.bin.part", part);
    // With the digest given, a part that was wrongly kept would fail the checksum and not pass as
    // a finished file.
    auto f = start("/f.bin", sha(data));
    QVERIFY(waitForFuture(f));
    QVERIFY2(!futureError(f), qPrintable(describeError(futureError(f))));
    QCOMPARE(dir_->readFile("models/ggml-base.bin"), data);
    QCOMPARE(server_->requests().size(), refetched ? 2 : 1);
    // A part taken as it is receives no new bytes, so no progress is reported.
    if (!refetched) QVERIFY(progress_.isEmpty());
}

void TestHttpDownloader::refusedWithNothingDownloaded() {
    // Without a part no range was asked for, so there is nothing to drop and retry: the 416 has to
    // end as a failure. As the body is empty, the failure's detail is the address.
    server_->on("GET", "/f.bin", HttpResponse{416, {}, ""});
    auto f = start("/f.bin");
    QVERIFY(waitForFuture(f));
    auto failure = futureFailure<NetworkFailure>(f);
    QVERIFY(failure.has_value());
    QCOMPARE(failure->detail().value_or(""), server_->url("/f.bin").toString());
    QVERIFY(!QFile::exists(dest_));
}

void TestHttpDownloader::errorPageDetailCut() {
    server_->on("GET", "/f.bin", HttpResponse{404, {}, QByteArray(2000, 'e')});
    auto f = start("/f.bin");
    QVERIFY(waitForFuture(f));
    auto failure = futureFailure<NetworkFailure>(f);
    QVERIFY(failure.has_value());
    QVERIFY(failure->message().contains("404"));
    // The error page's text becomes the detail, cut from 2000 to 500 characters, and none of it
    // may end up under the destination's name.
    QCOMPARE(failure->detail().value_or(""), QString(500, 'e'));
    QVERIFY(!QFile::exists(dest_));
}

void TestHttpDownloader::checksum_data() {
    QTest::addColumn<QString>("expected");  // "good", "GOOD" (upper case) or a wrong digest
    QTest::addColumn<bool>("ok");
    QTest::newRow("lower case") << "good" << true;
    QTest::newRow("upper case") << "GOOD" << true;
    QTest::newRow("wrong") << QString(64, 'a') << false;
}

void TestHttpDownloader::checksum() {
    QFETCH(QString, expected);
    QFETCH(bool, ok);
    const QByteArray data = content(70000);
    const QString digest = sha(data);
    // The digest is not known when the rows are set up, so they carry a keyword that is replaced
    // here. The wrong digest, 64 times 'a', has the right length and passes through unchanged.
    if (expected == "good") expected = digest;
    if (expected == "GOOD") expected = digest.toUpper();
    server_->serveFile("/f.bin", data);
    // An earlier file stands at the destination: success must replace it, and a failed checksum
    // must leave it alone.
    dir_->writeFile("models/ggml-base.bin", "old model");
    auto f = start("/f.bin", expected);
    QVERIFY(waitForFuture(f));
    if (ok) {
        QVERIFY(!futureError(f));
        QCOMPARE(dir_->readFile("models/ggml-base.bin"), data);
        return;
    }
    auto failure = futureFailure<NetworkFailure>(f);
    QVERIFY(failure.has_value());
    QCOMPARE(failure->detail().value_or(""), "expected " + expected + ", got " + digest);
    // The part has to go, since a later attempt would otherwise resume from bytes that are already
    // known to be wrong.
    QVERIFY(!QFile::exists(dest_ + ".part"));
    QCOMPARE(dir_->readFile("models/ggml-base.bin"), QByteArray("old model"));
}

// The server breaks off the first answer and serves the second from the requested byte, so the
// file is right only if both pieces join without a gap or an overlap.
void TestHttpDownloader::interruptedThenResumed() {
    const QByteArray data = content(120000);
    int calls = 0;
    server_->on("GET", "/f.bin", [&](const HttpRequest& r) {
        ++calls;
        if (calls == 1) {
            HttpResponse resp{200, {}, data};
            resp.truncateAfter = 50000;
            return resp;
        }
        // Reads the start from the header: "bytes=50000-" loses its first six characters and then
        // the final dash, leaving 50000.
        const qint64 from = r.header("range").mid(6).chopped(1).toLongLong();
        HttpResponse resp{206, {}, data.mid(from)};
        resp.withHeader("Content-Range", "bytes " + QByteArray::number(from) + "-119999/120000");
        return resp;
    });
    auto first = start("/f.bin");
    QVERIFY(waitForFuture(first));
    auto failure = futureFailure<NetworkFailure>(first);
    QVERIFY(failure.has_value());
    QVERIFY(!QFile::exists(dest_));
    const qint64 kept = QFileInfo(dest_ + ".part").size();
    // How much reached the disk before the break depends on timing, so a range is accepted here.
    // The exact size is then used to check the second request.
    QVERIFY(kept > 0 && kept <= 50000);
    auto second = start("/f.bin");
    QVERIFY(waitForFuture(second));
    QVERIFY(!futureError(second));
    QCOMPARE(server_->requests().last().header("range"), "bytes=" + QByteArray::number(kept) + "-");
    QCOMPARE(dir_->readFile("models/ggml-base.bin"), data);
}

void TestHttpDownloader::cancelMidway() {
    const QByteArray data = content(400000);
    HttpResponse slow{200, {}, data};
    // Small chunks keep the 400000 bytes from arriving at once, so the cancel comes while most of
    // the file is still on its way.
    slow.chunkSize = 4096;
    server_->on("GET", "/f.bin", slow);
    auto token = makeCancelToken();
    HttpDownloader downloader(&client_);
    // The cancel comes from inside the progress callback, so the downloader must cope with being
    // stopped while it is reporting.
    auto f = downloader.download(server_->url("/f.bin"), dest_, token, [&](const DownloadProgress&) { token->cancel(); });
    QVERIFY(waitForFuture(f));
    QVERIFY(futureFailure<CancelledFailure>(f).has_value());
    QVERIFY(!QFile::exists(dest_));
    // Without `setDiscardPartOnCancel` a cancel keeps what has arrived, so a later download can go
    // on from there.
    QVERIFY(QFile::exists(dest_ + ".part"));
    QVERIFY(QFileInfo(dest_ + ".part").size() < data.size());
}

void TestHttpDownloader::cancelAbortsRequestInFlight_data() {
    QTest::addColumn<bool>("stallInBody");
    QTest::addColumn<bool>("discardPart");
    QTest::addColumn<bool>("partLeft");
    // Before the answer there is nothing new in the .part file; an earlier attempt's bytes are there.
    QTest::newRow("no answer, part kept") << false << false << true;
    QTest::newRow("no answer, part discarded") << false << true << false;
    QTest::newRow("stalled transfer, part kept") << true << false << true;
    QTest::newRow("stalled transfer, part discarded") << true << true << false;
}
void TestHttpDownloader::cancelAbortsRequestInFlight() {
    QFETCH(bool, stallInBody);
    QFETCH(bool, discardPart);
    QFETCH(bool, partLeft);
    const QByteArray data = content(300000);
    HttpResponse hanging;
    if (stallInBody) {
        hanging.body = data;
        // The server sends 40000 of the 300000 bytes and then falls silent with the connection
        // open.
        hanging.stallAfter = 40000;
    } else {
        hanging.neverAnswer = true;
        dir_->writeFile("models/ggml-base.bin.part", data.left(1000));  // an earlier, interrupted attempt
    }
    server_->setFallback([hanging](const HttpRequest&) { return hanging; });
    auto token = makeCancelToken();
    HttpDownloader downloader(&client_);
    // Set before the download starts, so that the choice is in force when the cancel comes.
    downloader.setDiscardPartOnCancel(discardPart);
    qint64 received = 0;
    auto f = downloader.download(server_->url("/f.bin"), dest_, token, [&](const DownloadProgress& p) { received = p.received; });
    // The request must have reached the server before the cancel, or the test would not show that
    // a running request is aborted.
    QTRY_COMPARE(server_->hangingConnections(), 1);
    // Waiting until all 40000 bytes are reported makes the size of the kept part exact for the
    // last check.
    if (stallInBody) QTRY_COMPARE(received, qint64(40000));
    QVERIFY(!f.isFinished());
    token->cancel();
    // Settled by the cancel itself, long before any time-out could have ended the request.
    QVERIFY(f.isFinished());
    QVERIFY(futureFailure<CancelledFailure>(f).has_value());
    // The client hung up on the request that was in flight.
    QTRY_COMPARE(server_->hangingConnections(), 0);
    QVERIFY(!QFile::exists(dest_));
    QCOMPARE(QFile::exists(dest_ + ".part"), partLeft);
    // The stalled transfer leaves the 40000 bytes it received; the unanswered request leaves the
    // earlier 1000 bytes untouched.
    if (partLeft) QCOMPARE(QFileInfo(dest_ + ".part").size(), qint64(stallInBody ? 40000 : 1000));
}

void TestHttpDownloader::silentServerTimesOutAsConnectionFailure() {
    server_->setFallback([](const HttpRequest&) {
        HttpResponse r;
        r.neverAnswer = true;
        return r;
    });
    HttpDownloader downloader(&client_);
    // Set before the download starts. The 200 ms are far below the 10 seconds allowed for the
    // wait, so the downloader's own time-out ends the request.
    downloader.setTransferTimeout(200);
    auto f = downloader.download(server_->url("/f.bin"), dest_, makeCancelToken(), {});
    QVERIFY(waitForFuture(f, 10000));
    const auto failure = futureFailure<NetworkFailure>(f);
    QVERIFY(failure.has_value());
    // A time-out must read like a server that cannot be reached, with the host named, and must not
    // look like a cancel.
    QCOMPARE(failure->message(), tooltexts::connectionFailed(QStringLiteral("127.0.0.1")));
}

void TestHttpDownloader::connectionRefused() {
    // Listening briefly makes the system hand out a free port; after closing, nothing should
    // answer there. The port is read before `close()`, because a closed server reports 0.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    HttpDownloader downloader(&client_);
    auto f = downloader.download(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port)), dest_, makeCancelToken(), {});
    QVERIFY(waitForFuture(f));
    auto failure = futureFailure<NetworkFailure>(f);
    QVERIFY(failure.has_value());
    QVERIFY(failure->message().contains("127.0.0.1"));
}

// A resumed download whose answer announces 2^63-1 more bytes: the total cannot be known, so no
// progress value carries a total (none wraps round to a negative one).
void TestHttpDownloader::resumedLengthPast64Bits() {
    // A plain socket server is used because the announced length must not match the ten bytes that
    // are sent.
    QTcpServer raw;
    QVERIFY(raw.listen(QHostAddress::LocalHost));
    connect(&raw, &QTcpServer::newConnection, &raw, [&raw] {
        QTcpSocket* socket = raw.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            if (!socket->readAll().contains("\r\n\r\n")) return;
            // The range starts at 10, where the ten-byte part ends, so the answer is accepted as a
            // resume. It gives no total, which leaves 10 + 9223372036854775807, more than a qint64
            // can hold.
            socket->write("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 10-19/*\r\n"
                          "Content-Length: 9223372036854775807\r\n\r\n0123456789");
            // Closing after ten bytes ends the transfer far short of its length, so the future
            // settles. How it settles is not checked, only the progress values are.
            socket->disconnectFromHost();
        });
    });
    dir_->writeFile("models/ggml-base.bin.part", QByteArray(10, 'x'));
    HttpDownloader downloader(&client_);
    auto f = downloader.download(QUrl(QStringLiteral("http://127.0.0.1:%1/f.bin").arg(raw.serverPort())), dest_,
                                 makeCancelToken(), [this](const DownloadProgress& p) { progress_ << p; });
    QVERIFY(waitForFuture(f));
    QVERIFY(!progress_.isEmpty());
    for (const DownloadProgress& p : std::as_const(progress_)) {
        QCOMPARE(p.total, std::optional<qint64>());
    }
}

void TestHttpDownloader::contentRange_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("start");  // -1: none
    QTest::addColumn<qint64>("total");  // -1: none
    QTest::addColumn<bool>("valid");
    QTest::newRow("range") << QByteArray("bytes 100-199/200") << qint64(100) << qint64(200) << true;
    QTest::newRow("unknown total") << QByteArray("bytes 0-9/*") << qint64(0) << qint64(-1) << true;
    // This form comes with a 416: it has no range, only the file's length, so the start stays
    // absent while the value is still valid.
    QTest::newRow("unsatisfied") << QByteArray("bytes */300") << qint64(-1) << qint64(300) << true;
    QTest::newRow("end before start") << QByteArray("bytes 9-1/20") << qint64(-1) << qint64(-1) << false;
    QTest::newRow("garbage") << QByteArray("items 1-2/3") << qint64(-1) << qint64(-1) << false;
    // Twenty nines do not fit into 64 bits. Such a value must make the whole header invalid; a
    // clamped or wrapped start could be mistaken for a real position.
    QTest::newRow("start past 64 bits") << QByteArray("bytes 99999999999999999999-99999999999999999999/*")
                                        << qint64(-1) << qint64(-1) << false;
    QTest::newRow("total past 64 bits") << QByteArray("bytes 0-9/99999999999999999999") << qint64(-1)
                                        << qint64(-1) << false;
}

void TestHttpDownloader::contentRange() {
    QFETCH(QByteArray, value);
    QFETCH(qint64, start);
    QFETCH(qint64, total);
    QFETCH(bool, valid);
    const auto r = parseContentRange(value);
    QCOMPARE(r.has_value(), valid);
    // For an invalid header the result is empty and must not be dereferenced below.
    if (!valid) return;
    QCOMPARE(r->start.value_or(-1), start);
    QCOMPARE(r->total.value_or(-1), total);
}

void TestHttpDownloader::progressText_data() {
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");  // -1 none
    QTest::addColumn<double>("speed");  // -1 none
    QTest::addColumn<qint64>("remaining");  // -1 none
    QTest::addColumn<QString>("text");
    QTest::newRow("bytes only") << qint64(512) << qint64(-1) << -1.0 << qint64(-1) << "512 B";
    // Units are steps of 1024 with one decimal: 1536 / 1024 gives 1.5 KB, and 10485760 / 1048576
    // gives 10.0 MB.
    QTest::newRow("with total") << qint64(1536) << qint64(10485760) << -1.0 << qint64(-1) << "1.5 KB / 10.0 MB";
    // The remaining time is shown as passed in, not worked out from the other values: 1048576
    // bytes at 1024.4 per second would take about 1024 seconds, yet 19 is expected. The speed
    // rounds to 1.0 KB/s.
    QTest::newRow("everything") << qint64(1048576) << qint64(2097152) << 1024.4 << qint64(19)
                                << QString::fromUtf8("1.0 MB / 2.0 MB • 1.0 KB/s • sisa 19s");
}

void TestHttpDownloader::progressText() {
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(double, speed);
    QFETCH(qint64, remaining);
    QFETCH(QString, text);
    // The columns cannot hold an absent value, so -1 is turned into an empty optional here; the
    // formatter leaves such pieces out of the text.
    QCOMPARE(formatDownloadProgressText(received, total < 0 ? std::nullopt : std::optional<qint64>(total),
                                        speed < 0 ? std::nullopt : std::optional<double>(speed),
                                        remaining < 0 ? std::nullopt : std::optional<qint64>(remaining)),
             text);
    // A total of 0 gives no fraction, which avoids a division by zero.
    QCOMPARE((DownloadProgress{5, 0}).fraction(), std::optional<double>());
    // More bytes than announced would give 15 / 10 = 1.5; the fraction is capped at 1.0 so that a
    // progress bar stays in its range.
    QCOMPARE((DownloadProgress{15, 10}).fraction(), std::optional<double>(1.0));
}

CUTLOOM_TEST_MAIN(TestHttpDownloader)
#include "tst_http_downloader.moc"
