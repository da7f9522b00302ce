// DriveConnection against a stand-in of Google Drive on 127.0.0.1 (tests/support/fake_drive_server):
// the account request, folder chains, resumable uploads with their retry and resume rules, cancel,
// content downloads and the backup files.

#include "app/core/app_failure.h"
#include "app/core/bidi_text.h"
#include "app/core/file_failure.h"
#include "app/core/logging.h"
#include "app/l10n/localizations.h"
#include "app/publish/drive_connection.h"
#include "tests/support/language_probe.h"
#include "tests/support/fake_drive_server.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QScopeGuard>

using namespace cutloom;
using namespace cutloom::test;

// Runs the client's public operations end to end over real HTTP and judges them by what the server
// saw as much as by the result. Each data row starts from a fresh server, token counter, temporary
// folder and network manager made in init(). A test first scripts the faults or files it needs,
// then starts an operation through connection(), waits for its future and compares the recorded
// requests, waits and stored files. Faults must be scripted before the operation starts, since the
// server uses them up in order as chunks arrive.
Q_DECLARE_METATYPE(QList<cutloom::test::FakeChunkFault>)

namespace {

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * 1024;

// Hands out a new token for every request ("token-1", "token-2", ...), as a client whose token is
// refreshed on the way would; the fake lets them all in.
class CountingAuthorization : public DriveAuthorization {
public:
    QString fixed;  // when set, always this one
    // Counts requests for a token even while `fixed` is set, although issued() still builds its
    // list from the numbered form. Comparing issued() with the server's list therefore makes sense
    // only in tests that leave `fixed` empty.
    int asked = 0;
    QFuture<QString> accessToken() override {
        ++asked;
        // The counter has already gone up here, so the first token is "token-1" and not "token-0".
        // The future is finished on return, which means authorization adds no delay of its own.
        return QtFuture::makeReadyFuture(fixed.isEmpty() ? QStringLiteral("token-%1").arg(asked) : fixed);
    }
    // Rebuilds the tokens from the count instead of storing them: after three calls it gives
    // token-1, token-2, token-3. When this equals the list the server saw, each request fetched
    // its own token, none was reused and none was fetched in vain.
    QStringList issued() const {
        QStringList out;
        for (int i = 1; i <= asked; ++i) out << QStringLiteral("token-%1").arg(i);
        return out;
    }
};

// Makes test bytes that differ between chunks. The product with 131 alone repeats every 256 bytes,
// so all 256 KiB chunks would be equal. The second term grows by one every 4093 bytes, which makes
// bytes that lie 256 KiB apart differ by 64 or 65, and a chunk stored at the wrong offset changes
// the hash.
QByteArray pattern(qint64 size) {
    // Leaving the memory unset is fine because the loop writes each byte. A size of 0 gives an
    // empty array, which the empty file rows use.
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) data[i] = char((i * 131 + i / 4093) & 0xff);
    return data;
}

QByteArray sha256(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex(); }

// Whether this process still has `path` open (Linux: the links in /proc/self/fd).
bool fileIsOpen(const QString& path) {
    // The descriptor links show resolved paths, so the wanted path is resolved the same way. A
    // temporary folder reached through a symbolic link would not match otherwise.
    const QString wanted = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget() == wanted) return true;
    }
    return false;
}

// Builds the Content-Range value of a chunk. The last position is inclusive, so callers pass the
// end minus one: the first 256 KiB of 640 KiB is range(0, 262143, 655360), giving "bytes
// 0-262143/655360".
QString range(qint64 first, qint64 last, qint64 total) {
    return QStringLiteral("bytes %1-%2/%3").arg(first).arg(last).arg(total);
}

// Expected messages are looked up here instead of being written out, so a change of wording does
// not break the tests; they check which message is chosen and with which status.
const AppLocalizations& texts() { return *defaultLocalizations(); }

}  // namespace

// QTest runs init() and cleanup() around each data row, not once per function, so no scripted
// fault, recorded wait or token count carries over from one row to the next. A slot ending in
// _data fills the table for the slot of the same name.
class TestDriveConnection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void aboutUser();
    void parseUploadedRange_data();
    void parseUploadedRange();
    void folderChain_data();
    void folderChain();
    void folderChainSkipsTrashAndOtherParents();
    void upload_data();
    void upload();
    void uploadStartRefused_data();
    void uploadStartRefused();
    void droppedConnectionResumesFromOffset();
    void stalledChunkTimesOutAndResumes();
    void offsetQueryFindsUploadDone();
    void queryUploadOffset();
    void cancelMidChunk();
    void cancelDuringRetryWait_data();
    void cancelDuringRetryWait();
    void cancelDuringOffsetQuery();
    void cancelBeforeStart();
    void unreadableFileFailsBeforeAnyRequest_data();
    void unreadableFileFailsBeforeAnyRequest();
    void fileCutShortDuringTheUploadFails();
    void tokensNeverReachLog();
    void closedClientEndsTheRequest();
    void downloadText_data();
    void downloadText();
    void backupCreatedThenUpdated();
    void listBackups();

private:
    // Retry waits are recorded and pass at once unless `instantWaits` is off or the options bring one.
    DriveConnection connection(DriveConnection::Options options = {}, bool instantWaits = true);
    QString writeFile(const QString& name, const QByteArray& bytes);
    QStringList chunkRanges() const;

    // drive_ holds a plain pointer to this server, so this one has to be created first and
    // destroyed after it.
    std::unique_ptr<FakeHttpServer> http_;
    std::unique_ptr<FakeDriveServer> drive_;
    std::unique_ptr<TempDir> dir_;
    // Shared with each connection a test makes, so `asked` counts across all of them within one
    // row.
    std::shared_ptr<CountingAuthorization> auth_;
    // The seconds of each retry wait in the order asked for, filled by the wait that connection()
    // installs or by a test's own.
    QList<int> waits_;
    // Handed to the connections as a plain pointer. The test also owns its lifetime, so that
    // closedClientEndsTheRequest() can destroy it while a request is under way.
    std::unique_ptr<QNetworkAccessManager> nam_;
};

void TestDriveConnection::init() {
    http_ = std::make_unique<FakeHttpServer>();
    // The server must be listening before anything asks for its address. A failed QVERIFY in
    // init() makes QTest skip the test function, so no test runs against a server that did not
    // start.
    QVERIFY(http_->listen());
    drive_ = std::make_unique<FakeDriveServer>(http_.get());
    auth_ = std::make_shared<CountingAuthorization>();
    dir_ = std::make_unique<TempDir>();
    waits_.clear();
    nam_ = std::make_unique<QNetworkAccessManager>();
}

// Takes things down from the client towards the server: the network manager goes first and ends
// its connections, then the Drive rules, then the HTTP server they are built on. Resetting a
// manager that a test has already destroyed does nothing.
void TestDriveConnection::cleanup() {
    nam_.reset();
    drive_.reset();
    http_.reset();
}

// Points a client at the local server. The returned object may be a temporary, as in
// connection().aboutUser(), where the caller waits only after it is gone. A started operation must
// therefore not depend on the DriveConnection object itself staying alive.
DriveConnection TestDriveConnection::connection(DriveConnection::Options options, bool instantWaits) {
    options.apiBase = drive_->baseUrl();
    options.uploadBase = drive_->baseUrl();
    // A wait given by the test wins. With `instantWaits` off and no wait given, the option stays
    // empty and the client's built-in timer wait runs in real time.
    if (!options.wait && instantWaits) {
        options.wait = [this](int seconds, CancelTokenPtr) {
            waits_ << seconds;
            return QtFuture::makeReadyFuture();
        };
    }
    // Set again on each call, so it replaces a check a test installed earlier. Tokens without the
    // "token-" prefix are refused, which is how the value "stale" leads to a 401.
    drive_->setTokenCheck([](const QString& token) { return token.startsWith(QLatin1String("token-")); });
    return DriveConnection(nam_.get(), auth_, options);
}

QString TestDriveConnection::writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = dir_->filePath(name);
    QFile f(path);
    // qFatal is used because QVERIFY returns without a value and cannot stand in a function that
    // returns a string. The file is closed when `f` goes out of scope, so the bytes are on disk
    // before an upload opens it.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The Content-Range of every chunk PUT (status queries left out).
QStringList TestDriveConnection::chunkRanges() const {
    QStringList out;
    for (const FakeUploadPut& put : drive_->uploadPuts()) {
        if (!put.statusQuery) out << QString::fromLatin1(put.contentRange);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

void TestDriveConnection::aboutUser() {
    drive_->setUser(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
    auto f = connection().aboutUser();
    QVERIFY(waitForFuture(f));
    QVERIFY(!futureError(f));
    QCOMPARE(f.result().email, std::optional<QString>(QStringLiteral("ana@example.com")));
    QCOMPARE(f.result().displayName, std::optional<QString>(QStringLiteral("Ana")));
    // One call costs exactly one token, and the header check after it shows that this very token
    // was sent.
    QCOMPARE(auth_->asked, 1);
    QCOMPARE(http_->requests().first().header("authorization"), QByteArray("Bearer token-1"));
    QCOMPARE(http_->requests().first().query.queryItemValue("fields"), QString("user"));

    // Without e-mail and name the fields stay empty; a refused token is a failure naming the status.
    drive_->setUser(std::nullopt, std::nullopt);
    auto bare = connection().aboutUser();
    QVERIFY(waitForFuture(bare));
    QCOMPARE(bare.result().email, std::nullopt);
    QCOMPARE(bare.result().displayName, std::nullopt);
    // From here on the same token is returned however often it is asked for, so asking again could
    // not turn the refusal into a success.
    auth_->fixed = QStringLiteral("stale");
    auto refused = connection().aboutUser();
    QVERIFY(waitForFuture(refused));
    const auto failure = futureFailure<NetworkFailure>(refused);
    QVERIFY(failure.has_value());
    QVERIFY2(failure->detail()->contains(QStringLiteral("HTTP 401")), qPrintable(*failure->detail()));
}

void TestDriveConnection::parseUploadedRange_data() {
    QTest::addColumn<std::optional<QByteArray>>("header");
    QTest::addColumn<qint64>("next");
    // The expected value is the offset to send next, which is the last confirmed byte plus one. No
    // header means that nothing is confirmed, so the upload starts again from 0.
    QTest::newRow("none") << std::optional<QByteArray>() << qint64(0);
    QTest::newRow("empty") << std::optional<QByteArray>("") << qint64(0);
    // Both ends are inclusive: "0-0" confirms one byte, so the next offset is 1, not 0.
    QTest::newRow("first byte") << std::optional<QByteArray>("bytes=0-0") << qint64(1);
    QTest::newRow("8 MiB") << std::optional<QByteArray>("bytes=0-8388607") << qint64(8388608);
    // Just the end of the range counts: 1234 plus 1 gives 1235, whatever the start says.
    QTest::newRow("not from zero") << std::optional<QByteArray>("bytes=100-1234") << qint64(1235);
    // The request form with a space and a total is not accepted in an answer, so it counts as
    // nothing confirmed.
    QTest::newRow("content-range form") << std::optional<QByteArray>("bytes 0-10/20") << qint64(0);
    QTest::newRow("beyond 4 GiB") << std::optional<QByteArray>("bytes=0-6442450943") << qint64(6442450944);
    // The number itself still fits in 64 bits, but adding one would overflow, so the result has to
    // fall back to 0.
    QTest::newRow("last byte at the largest offset")
        << std::optional<QByteArray>("bytes=0-9223372036854775807") << qint64(0);
    QTest::newRow("past 64 bits") << std::optional<QByteArray>("bytes=0-99999999999999999999") << qint64(0);
    // The highest last byte that can be accepted: its successor is exactly the largest qint64.
    QTest::newRow("one below the largest") << std::optional<QByteArray>("bytes=0-9223372036854775806")
                                            << qint64(9223372036854775807);
}

void TestDriveConnection::parseUploadedRange() {
    QFETCH(std::optional<QByteArray>, header);
    QFETCH(qint64, next);
    // The qualified name is needed because this slot has the same name and would hide the free
    // function.
    QCOMPARE(cutloom::parseUploadedRange(header), next);
}

void TestDriveConnection::folderChain_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain") << "My project" << "My project";
    QTest::newRow("quote") << "Ana's reels" << "Ana\\'s reels";
    QTest::newRow("backslash") << "C:\\clips" << "C:\\\\clips";
    // Shows that the order of escaping matters. Doubling the backslash first and then escaping the
    // quote gives three backslashes before the quote. The other way round, the backslash added for
    // the quote would be doubled too, giving four and leaving the quote free to end the string in
    // the query.
    QTest::newRow("backslash before quote") << "a\\'b" << "a\\\\\\'b";
    QTest::newRow("unicode") << "Proyek ünïcødé 日本" << "Proyek ünïcødé 日本";
}

void TestDriveConnection::folderChain() {
    QFETCH(QString, name);
    QFETCH(QString, escaped);
    const DriveConnection drive = connection();
    // Starts with an empty Drive, so both levels are searched for, not found and created, each one
    // inside the folder before it. The result is the id of the last folder in the path.
    auto first = drive.ensureFolderPath({QStringLiteral("Clipvane"), name});
    QVERIFY(waitForFuture(first));
    QVERIFY2(!futureError(first), qPrintable(describeError(futureError(first))));
    QVERIFY(drive_->protocolErrors().isEmpty());
    const auto made = drive_->file(first.result());
    QVERIFY(made.has_value());
    QCOMPARE(made->name, name);
    QVERIFY(made->isFolder());
    const auto top = drive_->filesNamed(QStringLiteral("Clipvane"));
    QCOMPARE(top.size(), 1);
    QCOMPARE(top.first().parents, QStringList{"root"});
    QCOMPARE(made->parents, QStringList{top.first().id});

    // The searches as sent: the exact query, one result asked for, only the ids.
    QStringList queries;
    for (const HttpRequest& r : http_->requests()) {
        if (r.method == "GET" && r.path == "/drive/v3/files") {
            queries << r.query.queryItemValue("q", QUrl::FullyDecoded);
            QCOMPARE(r.query.queryItemValue("fields", QUrl::FullyDecoded), QString("files(id)"));
            QCOMPARE(r.query.queryItemValue("pageSize"), QString("1"));
        }
    }
    // The order matters as well as the text: the second search names the id of the first folder as
    // parent, so it cannot be sent until the first level is settled.
    QCOMPARE(queries,
             QStringList({"mimeType = 'application/vnd.google-apps.folder' and trashed = false and name = 'Clipvane' and "
                          "'root' in parents",
                          "mimeType = 'application/vnd.google-apps.folder' and trashed = false and name = '" + escaped +
                              "' and '" + top.first().id + "' in parents"}));

    // The next run finds both folders again and creates nothing.
    http_->clearRequests();
    // Same path, now with both folders present. Equal ids, a file count that stays at two and
    // nothing but GET requests together show that a repeated run makes no duplicates.
    auto again = drive.ensureFolderPath({QStringLiteral("Clipvane"), name});
    QVERIFY(waitForFuture(again));
    QCOMPARE(again.result(), first.result());
    QCOMPARE(drive_->files().size(), 2);
    for (const HttpRequest& r : http_->requests()) QCOMPARE(r.method, QByteArray("GET"));
    // Every request asked for its own token.
    QCOMPARE(drive_->tokensSeen(), auth_->issued());
}

void TestDriveConnection::folderChainSkipsTrashAndOtherParents() {
    // Three decoys with the wanted name, each failing one condition of the search: one is in the
    // bin, one has another parent and one is not a folder. Picking any of them would put uploads
    // in the wrong place.
    const QString binned = drive_->addFolder(QStringLiteral("Clipvane"));
    drive_->setTrashed(binned, true);
    const QString elsewhere = drive_->addFolder(QStringLiteral("Other"));
    drive_->addFolder(QStringLiteral("Clipvane"), elsewhere);
    drive_->addFile(QStringLiteral("Clipvane"), QStringLiteral("root"), "not a folder", QStringLiteral("text/plain"));
    auto f = connection().ensureFolderPath({QStringLiteral("Clipvane")});
    QVERIFY(waitForFuture(f));
    const auto made = drive_->file(f.result());
    QVERIFY(made.has_value());
    QVERIFY(made->isFolder() && !made->trashed);
    QCOMPARE(made->parents, QStringList{"root"});
    // The three decoys and the newly made folder; the count includes the one in the bin.
    QCOMPARE(drive_->filesNamed(QStringLiteral("Clipvane")).size(), 4);

    // With two live candidates the first one Drive lists is used.
    const QString twin = drive_->addFolder(QStringLiteral("Clipvane"));
    auto again = connection().ensureFolderPath({QStringLiteral("Clipvane")});
    QVERIFY(waitForFuture(again));
    QCOMPARE(again.result(), f.result());
    QVERIFY(twin != f.result());

    // No names: the root itself, without a request.
    http_->clearRequests();
    // An empty path is a valid request for the root and needs neither a search nor a token.
    auto none = connection().ensureFolderPath({});
    QVERIFY(waitForFuture(none));
    QCOMPARE(none.result(), QString("root"));
    QVERIFY(http_->requests().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// The resumable upload's rules, one row each.

void TestDriveConnection::upload_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("chunk");
    QTest::addColumn<QList<FakeChunkFault>>("faults");
    QTest::addColumn<QStringList>("ranges");
    QTest::addColumn<QList<int>>("waits");
    QTest::addColumn<QString>("failure");  // empty: the upload succeeds

    // 20 MiB in 8/8/4, scaled by 1/32 so that the suite stays fast.
    const qint64 c = 256 * KiB;
    // 640 KiB split by 256 KiB leaves two full chunks and one of 128 KiB, the same proportions as
    // 20 MiB in chunks of 8 MiB.
    const qint64 n = 640 * KiB;
    // With these sizes r0 is bytes 0-262143, r1 is 262144-524287 and r2 is 524288-655359, each
    // with the total 655360.
    const QString r0 = range(0, c - 1, n), r1 = range(c, 2 * c - 1, n), r2 = range(2 * c, n - 1, n);
    using F = FakeChunkFault;
    QTest::newRow("three chunks") << n << c << QList<F>{} << QStringList{r0, r1, r2} << QList<int>{} << QString();
    // The one row at real size. It also pins kChunkSize to 8 MiB, since the expected ranges are
    // written out with that number.
    QTest::newRow("20 MiB in 8 MiB chunks")
        << 20 * MiB << DriveConnection::kChunkSize << QList<F>{}
        << QStringList{range(0, 8 * MiB - 1, 20 * MiB), range(8 * MiB, 16 * MiB - 1, 20 * MiB),
                       range(16 * MiB, 20 * MiB - 1, 20 * MiB)}
        << QList<int>{} << QString();
    // The last position is the size minus one, so a file of c - 1 bytes ends at c - 2 and goes out
    // as a single short chunk.
    QTest::newRow("one byte short of a chunk") << c - 1 << c << QList<F>{} << QStringList{range(0, c - 2, c - 1)}
                                               << QList<int>{} << QString();
    // When the size is an exact multiple, the second chunk finishes the upload; no empty third one
    // may follow.
    QTest::newRow("exactly two chunks") << 2 * c << c << QList<F>{} << QStringList{range(0, c - 1, 2 * c), range(c, 2 * c - 1, 2 * c)}
                                        << QList<int>{} << QString();
    // An empty file has no first or last byte to name, so one request without a byte range
    // completes it. It looks like an offset query for a file of 0 bytes, yet it is counted as a
    // chunk here.
    QTest::newRow("empty file") << qint64(0) << c << QList<F>{} << QStringList{"bytes */0"} << QList<int>{} << QString();
    // The second chunk carries 262144 bytes but only 100000 of them are confirmed. The next chunk
    // therefore starts at 362144 instead of 524288 and runs to 624287, and the last one takes the
    // remaining 31072 bytes. A default-made fault stands for a chunk that is handled normally.
    QTest::newRow("308 confirming fewer bytes")
        << n << c << QList<F>{F(), F::confirmFewer(100000)}
        << QStringList{r0, r1, range(c + 100000, 2 * c + 100000 - 1, n), range(2 * c + 100000, n - 1, n)}
        << QList<int>{} << QString();
    // Two 503s, a 308 without "Range" (start again from 0, and the count of retries starts over),
    // another 503 waits 2 s again.
    QTest::newRow("308 without range")
        << n << c << QList<F>{F::withStatus(503), F::withStatus(503), F::rangeless308(), F::withStatus(503)}
        << QStringList{r0, r0, r0, r0, r0, r1, r2} << QList<int>{2, 4, 2} << QString();
    // The wait doubles from 2 s with each failure in a row, up to 32 s before the fifth retry. The
    // sixth attempt succeeds and the other chunks follow as usual.
    QTest::newRow("five 503 then success")
        << n << c << QList<F>(5, F::withStatus(503)) << QStringList{r0, r0, r0, r0, r0, r0, r1, r2}
        << QList<int>{2, 4, 8, 16, 32} << QString();
    // One failure more than the row before uses up the five retries. The sixth 503 ends the upload
    // without another wait, hence six attempts but just five waits.
    QTest::newRow("six 503 fail") << n << c << QList<F>(6, F::withStatus(503)) << QStringList(6, r0)
                                  << QList<int>{2, 4, 8, 16, 32} << texts().uploadFailedHttp(503);
    // The offset query after the wait confirms the first chunk, so r1 is repeated and r0 is not.
    QTest::newRow("500 on a later chunk resumes at the confirmed offset")
        << n << c << QList<F>{F(), F::withStatus(500)} << QStringList{r0, r1, r1, r2} << QList<int>{2} << QString();
    // A 404 is not retried: no wait is recorded, and the third chunk is not sent.
    QTest::newRow("404 fails at once") << n << c << QList<F>{F(), F::withStatus(404)} << QStringList{r0, r1}
                                       << QList<int>{} << texts().uploadFailedHttp(404);
    QTest::newRow("empty file refused") << qint64(0) << c << QList<F>{F::withStatus(400)} << QStringList{"bytes */0"}
                                        << QList<int>{} << texts().uploadFailedHttp(400);
}

void TestDriveConnection::upload() {
    QFETCH(qint64, size);
    QFETCH(qint64, chunk);
    QFETCH(QList<FakeChunkFault>, faults);
    QFETCH(QStringList, ranges);
    QFETCH(QList<int>, waits);
    QFETCH(QString, failure);

    const QByteArray bytes = pattern(size);
    const QString path = writeFile(QStringLiteral("reel 1.mp4"), bytes);
    const QString folder = drive_->addFolder(QStringLiteral("Clipvane"));
    // Has to come before uploadFile(), as the first fault applies to the first chunk that arrives.
    // An empty list lets each chunk through.
    drive_->scriptChunks(faults);
    // The bodies need not be kept, because the hash of the stored file checks the content and each
    // recorded PUT still has its byte count.
    drive_->setRecordBodies(false);
    DriveConnection::Options options;
    options.chunkSize = chunk;
    const DriveConnection drive = connection(options);
    QList<DownloadProgress> progress;
    auto f = drive.uploadFile(path, folder, QStringLiteral("video/mp4"),
                              [&](const DownloadProgress& p) { progress << p; }, makeCancelToken());
    // The callback writes to a local list by reference, so the upload has to end inside this
    // function. The long limit leaves room for the 20 MiB row.
    QVERIFY(waitForFuture(f, 30000));
    // The checks from here to the token comparison also run for rows that are expected to fail:
    // the requests, the waits and the closing of the file must be right in both cases.
    QCOMPARE(chunkRanges(), ranges);
    QCOMPARE(waits_, waits);
    QVERIFY2(drive_->protocolErrors().isEmpty(), qPrintable(drive_->protocolErrors().join('\n')));
    QVERIFY(!fileIsOpen(path));

    // The start as sent.
    QCOMPARE(drive_->resumableStarts().size(), 1);
    const HttpRequest start = drive_->resumableStarts().first();
    QCOMPARE(start.query.queryItemValue("uploadType"), QString("resumable"));
    QCOMPARE(start.query.queryItemValue("supportsAllDrives"), QString("true"));
    QCOMPARE(start.query.queryItemValue("fields", QUrl::FullyDecoded), QString("id,webViewLink"));
    QCOMPARE(start.header("content-type"), QByteArray("application/json; charset=UTF-8"));
    QCOMPARE(start.header("x-upload-content-type"), QByteArray("video/mp4"));
    QCOMPARE(start.header("x-upload-content-length"), QByteArray::number(size));
    const QJsonObject meta = QJsonDocument::fromJson(start.body).object();
    QCOMPARE(meta.value("name").toString(), QString("reel 1.mp4"));
    QCOMPARE(meta.value("parents").toArray(), QJsonArray{folder});
    // Every chunk says how many bytes it carries; chunk and offset requests all asked for a token.
    for (const FakeUploadPut& put : drive_->uploadPuts()) QCOMPARE(put.contentLength, put.bodyBytes);
    QCOMPARE(drive_->tokensSeen(), auth_->issued());

    if (!failure.isEmpty()) {
        const auto error = futureFailure<NetworkFailure>(f);
        QVERIFY2(error.has_value(), qPrintable(describeError(futureError(f))));
        // The message carries the status of the answer that ended the upload, as listed in the
        // row.
        QCOMPARE(error->message(), failure);
        return;
    }
    QVERIFY2(!futureError(f), qPrintable(describeError(futureError(f))));
    const DriveUploadResult result = f.result();
    const auto stored = drive_->file(result.id);
    QVERIFY(stored.has_value());
    QCOMPARE(result.webLink, std::optional<QString>(stored->webViewLink()));
    QCOMPARE(stored->name, QString("reel 1.mp4"));
    QCOMPARE(stored->mimeType, QString("video/mp4"));
    QCOMPARE(stored->parents, QStringList{folder});
    QCOMPARE(stored->content->size(), size);
    QCOMPARE(stored->content->sha256Hex(), sha256(bytes));
    // Progress: each confirmed offset, ending with the whole size.
    QVERIFY(!progress.isEmpty());
    // The last report has to reach the full size even after chunks were repeated or the upload
    // went back to 0; for the empty file it is 0 of 0.
    QCOMPARE(progress.last(), (DownloadProgress{size, size}));
    for (const DownloadProgress& p : progress) QCOMPARE(p.total, std::optional<qint64>(size));
}

void TestDriveConnection::uploadStartRefused_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("location");
    QTest::addColumn<QString>("message");
    // This row and the next send a Location header along with the error, so the status has to
    // decide; a client that looked just at the header would go on to send chunks.
    QTest::newRow("403") << 403 << true << texts().driveUploadPermissionNotGranted();
    QTest::newRow("500") << 500 << true << texts().uploadStartFailedHttp(500);
    // A 401 is answered with a fresh token once; refused again, the start fails.
    QTest::newRow("401 twice") << 401 << false << texts().uploadStartFailedHttp(401);
    // A success status is not enough: without a session address there is nowhere to send the
    // chunks, so this fails with the same message form as a refusal.
    QTest::newRow("200 without location") << 200 << false << texts().uploadStartFailedHttp(200);
}

void TestDriveConnection::uploadStartRefused() {
    QFETCH(int, status);
    QFETCH(bool, location);
    QFETCH(QString, message);
    HttpResponse answer = HttpResponse::json(R"({"error":{"message":"insufficientPermissions"}})", status);
    if (location) answer.withHeader("Location", drive_->baseUrl().toEncoded() + "/upload/drive/v3/files?upload_id=x");
    // The 401 is given twice because the client asks once more with a new token; with a single
    // refusal the second request would get through and the row would not fail.
    drive_->failNext("POST", QStringLiteral("/upload/drive/v3/files"), answer, status == 401 ? 2 : 1);
    const QString path = writeFile(QStringLiteral("a.mp4"), pattern(1000));
    auto f = connection().uploadFile(path, QStringLiteral("root"), QStringLiteral("video/mp4"), {}, makeCancelToken());
    QVERIFY(waitForFuture(f));
    const auto failure = futureFailure<NetworkFailure>(f);
    QVERIFY(failure.has_value());
    QCOMPARE(failure->message(), message);
    // The server's body is kept word for word as the detail, while the message stays readable for
    // the user.
    QCOMPARE(failure->detail(), std::optional<QString>(R"({"error":{"message":"insufficientPermissions"}})"));
    QVERIFY(drive_->uploadPuts().isEmpty());
    QVERIFY(!fileIsOpen(path));
}

// The connection breaks in the middle of the second chunk's body (Drive keeps what arrived): after
// the wait the offset query tells where to go on, and the upload continues from there.
void TestDriveConnection::droppedConnectionResumesFromOffset() {
    const qint64 c = 256 * KiB, n = 640 * KiB;
    const QByteArray bytes = pattern(n);
    const QString path = writeFile(QStringLiteral("clip.mp4"), bytes);
    // Qt sends a request again by itself (at most twice) when a kept-alive connection closes before
    // any answer; three cuts in a row get past that, so that the upload itself sees the loss.
    drive_->scriptChunks({FakeChunkFault(), FakeChunkFault::dropInBody(100000), FakeChunkFault::dropInBody(100000),
                          FakeChunkFault::dropInBody(100000)});
    DriveConnection::Options options;
    options.chunkSize = c;
    auto f = connection(options).uploadFile(path, QStringLiteral("root"), QStringLiteral("video/mp4"), {}, makeCancelToken());
    QVERIFY(waitForFuture(f, 30000));
    QVERIFY2(!futureError(f), qPrintable(describeError(futureError(f))));
    QVERIFY2(drive_->protocolErrors().isEmpty(), qPrintable(drive_->protocolErrors().join('\n')));
    QCOMPARE(drive_->file(f.result().id)->content->sha256Hex(), sha256(bytes));
    // Only the first wait is pinned. How many cuts the upload sees itself depends on the resends
    // inside Qt.
    QVERIFY(!waits_.isEmpty());
    QCOMPARE(waits_.first(), 2);
    // After the cuts: one status query, then the chunk from the offset it gave.
    const QList<FakeUploadPut> puts = drive_->uploadPuts();
    // Finds the first offset query. Being above 0 means that a chunk came before it, which the
    // checks on the entry at query - 1 rely on.
    int query = -1;
    for (int i = 0; i < puts.size(); ++i) {
        if (puts[i].statusQuery) {
            query = i;
            break;
        }
    }
    QVERIFY(query > 0);
    QCOMPARE(puts[query].contentRange, QByteArray("bytes */655360"));
    // A recorded status of 0 means the chunk got no answer: the connection was cut after 100000
    // bytes of the body.
    QCOMPARE(puts[query - 1].answeredStatus, 0);
    QCOMPARE(puts[query - 1].bodyBytes, qint64(100000));
    // The offset is the confirmed first chunk plus what arrived before the cut: 262144 + 100000 =
    // 362144. The new chunk has full size again and ends at 624287.
    QCOMPARE(puts[query + 1].contentRange, range(c + 100000, 2 * c + 100000 - 1, n).toLatin1());
}

// A server that takes the chunk and never answers: the transfer time-out ends the request, which
// counts as a lost connection and is retried.
void TestDriveConnection::stalledChunkTimesOutAndResumes() {
    const QByteArray bytes = pattern(300 * KiB);
    const QString path = writeFile(QStringLiteral("clip.mp4"), bytes);
    drive_->scriptChunks({FakeChunkFault::stall()});
    DriveConnection::Options options;
    options.chunkSize = 256 * KiB;
    // Short enough that the stall ends well within the 10 s allowed below.
    options.transferTimeoutMs = 500;
    auto f = connection(options).uploadFile(path, QStringLiteral("root"), QStringLiteral("video/mp4"), {}, makeCancelToken());
    QVERIFY(waitForFuture(f, 10000));
    QVERIFY2(!futureError(f), qPrintable(describeError(futureError(f))));
    // Exactly one entry: the time-out was seen as one failure, and the repeated chunk went
    // through.
    QCOMPARE(waits_, QList<int>{2});
    QCOMPARE(drive_->file(f.result().id)->content->sha256Hex(), sha256(bytes));
    // The server notices the closed connection some time after the upload has finished, so the
    // count is polled.
    QTRY_COMPARE(http_->hangingConnections(), 0);
}

// The answer to the last chunk got lost, but Drive has the file: the offset query's 200 ends the
// upload with that file instead of sending everything again.
void TestDriveConnection::offsetQueryFindsUploadDone() {
    // Small enough to go out as one chunk at the default chunk size, so the lost answer is the one
    // that would have ended the upload.
    const QByteArray bytes = pattern(100 * KiB);
    const QString path = writeFile(QStringLiteral("clip.mp4"), bytes);
    // Keep the whole chunk, then drop the connection before answering: Qt resends twice by itself,
    // so the upload sees the loss on the third.
    drive_->scriptChunks({FakeChunkFault::dropInBody(100 * KiB), FakeChunkFault::dropInBody(100 * KiB),
                          FakeChunkFault::dropInBody(100 * KiB)});
    auto f = connection().uploadFile(path, QStringLiteral("root"), QStringLiteral("video/mp4"), {}, makeCancelToken());
    QVERIFY(waitForFuture(f, 10000));
    QVERIFY2(!futureError(f), qPrintable(describeError(futureError(f))));
    // The cut chunks kept all bytes, but no file exists until the query closes the session.
    const auto stored = drive_->file(f.result().id);
    QVERIFY(stored.has_value());
    QCOMPARE(stored->content->sha256Hex(), sha256(bytes));
    // One file of that name shows that the content was not stored a second time under a new id.
    QCOMPARE(drive_->filesNamed(QStringLiteral("clip.mp4")).size(), 1);
    // The status query was the last request: nothing was sent again.
    QVERIFY(drive_->uploadPuts().last().statusQuery);
    QCOMPARE(drive_->uploadPuts().last().answeredStatus, 200);
}

void TestDriveConnection::queryUploadOffset() {
    // A session that has received one chunk, then stalls on the second, which is cancelled.
    const QString path = writeFile(QStringLiteral("clip.mp4"), pattern(600 * KiB));
    drive_->scriptChunks({FakeChunkFault(), FakeChunkFault::stall()});
    DriveConnection::Options options;
    options.chunkSize = 256 * KiB;
    const DriveConnection drive = connection(options);
    auto cancel = makeCancelToken();
    // The stalled chunk is recognised by its status of 0; the first one was answered and passes
    // by. Cancelling on the server's signal makes sure that the chunk is really under way.
    connect(drive_.get(), &FakeDriveServer::chunkArrived, this, [cancel](const FakeUploadPut& put) {
        if (put.answeredStatus == 0) cancel->cancel();
    });
    auto f = drive.uploadFile(path, QStringLiteral("root"), QStringLiteral("video/mp4"), {}, cancel);
    QVERIFY(waitForFuture(f));
    QVERIFY(futureFailure<CancelledFailure>(f).has_value());
    // The cancelled upload leaves its session open on the server, which is what lets the same
    // address be queried below.
    const QUrl session = drive_->sessionUrls().first();

    auto offset = drive.queryUploadOffset(session, 600 * KiB);
    QVERIFY(waitForFuture(offset));
    // The first chunk counts and the stalled one does not, so the answer is 262144 of 614400
    // bytes.
    QCOMPARE(offset.result(), 256 * KiB);
    const FakeUploadPut query = drive_->uploadPuts().last();
    QVERIFY(query.statusQuery);
    QCOMPARE(query.contentLength, qint64(0));
    QCOMPARE(query.contentRange, QByteArray("bytes */614400"));

    // Any other answer than 308 means: from the beginning.
    QUrl unknown = session;
    // Same address with a session id the server does not know, so the answer is something other
    // than 308.
    unknown.setQuery(QStringLiteral("uploadType=resumable&upload_id=nope"));
    auto lost = drive.queryUploadOffset(unknown, 600 * KiB);
    QVERIFY(waitForFuture(lost));
    QCOMPARE(lost.result(), qint64(0));
}

// ---------------------------------------------------------------------------------------------
// Cancel stops at once.

void TestDriveConnection::cancelMidChunk() {
    const QString path = writeFile(QStringLiteral("clip.mp4"), pattern(600 * KiB));
    drive_->scriptChunks({FakeChunkFault(), FakeChunkFault::stall()});
    DriveConnection::Options options;
    options.chunkSize = 256 * KiB;
    auto cancel = makeCancelToken();
    QElapsedTimer clock;
    // The clock starts at the moment of the cancel and not at the start of the upload, so the
    // limit below measures just how long stopping takes. If the stalled chunk had not arrived, the
    // clock would stay invalid and the test would fail there.
    connect(drive_.get(), &FakeDriveServer::chunkArrived, this, [&](const FakeUploadPut& put) {
        if (put.answeredStatus == 0) {
            clock.start();
            cancel->cancel();
        }
    });
    auto f = connection(options).uploadFile(path, QStringLiteral("root"), QStringLiteral("video/mp4"), {}, cancel);
    QVERIFY(waitForFuture(f, 5000));
    QVERIFY(clock.isValid());
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    const auto failure = futureFailure<CancelledFailure>(f);
    QVERIFY(failure.has_value());
    QCOMPARE(failure->message(), texts().cancelledStatus());
    QVERIFY(!fileIsOpen(path));
    // The chunk in flight was aborted: the stalled connection is closed by the client.
    QTRY_COMPARE_WITH_TIMEOUT(http_->hangingConnections(), 0, 1000);
    // The first chunk and the stalled one; nothing follows the cancel.
    QCOMPARE(chunkRanges().size(), 2);
}

void TestDriveConnection::cancelDuringRetryWait_data() {
    QTest::addColumn<bool>("timerWait");
    QTest::newRow("the default timer wait") << true;
    QTest::newRow("an injected wait that ignores the cancel") << false;
}

void TestDriveConnection::cancelDuringRetryWait() {
    QFETCH(bool, timerWait);
    const QString path = writeFile(QStringLiteral("clip.mp4"), pattern(10 * KiB));
    drive_->scriptChunks({FakeChunkFault::withStatus(503)});
    auto cancel = makeCancelToken();
    DriveConnection::Options options;
    QElapsedTimer clock;
    // Stands for a wait that does not end: its future stays running until the last line of the
    // test, so the upload can finish only by noticing the cancel itself.
    auto never = std::make_shared<QPromise<void>>();
    if (!timerWait) {
        options.wait = [&, never](int seconds, CancelTokenPtr) {
            waits_ << seconds;
            never->start();
            return never->future();
        };
    }
    connect(drive_.get(), &FakeDriveServer::chunkArrived, this, [&](const FakeUploadPut&) {
        // Cancel a moment after the 503, while the 2 s wait runs.
        QTimer::singleShot(100, this, [&] {
            clock.start();
            cancel->cancel();
        });
    });
    // Instant waits are off, so the row without an injected wait really runs the 2 s timer and the
    // cancel falls into it.
    auto f = connection(options, false).uploadFile(path, QStringLiteral("root"), QStringLiteral("video/mp4"), {}, cancel);
    QVERIFY(waitForFuture(f, 5000));
    QVERIFY(clock.isValid());
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(futureFailure<CancelledFailure>(f).has_value());
    QVERIFY(!fileIsOpen(path));
    // Nothing more was sent after the cancel: no offset query, no chunk.
    QTest::qWait(timerWait ? 2500 : 100);
    QCOMPARE(drive_->uploadPuts().size(), 1);
    if (!timerWait) QCOMPARE(waits_, QList<int>{2});
    // Ends the promise after all checks are done, so the upload cannot have been helped by it.
    never->finish();
}

void TestDriveConnection::cancelDuringOffsetQuery() {
    const QString path = writeFile(QStringLiteral("clip.mp4"), pattern(10 * KiB));
    drive_->scriptChunks({FakeChunkFault::withStatus(503)});
    HttpResponse silent;
    silent.neverAnswer = true;
    // The path to the query is a 503 on the chunk, then a wait that passes at once, then this
    // query, which gets no answer. The cancel must break off that request too and not just chunks.
    drive_->scriptStatusQueries({silent});
    auto cancel = makeCancelToken();
    QElapsedTimer clock;
    connect(drive_.get(), &FakeDriveServer::chunkArrived, this, [&](const FakeUploadPut& put) {
        if (put.statusQuery) {
            clock.start();
            cancel->cancel();
        }
    });
    auto f = connection().uploadFile(path, QStringLiteral("root"), QStringLiteral("video/mp4"), {}, cancel);
    QVERIFY(waitForFuture(f, 5000));
    QVERIFY(clock.isValid());
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(futureFailure<CancelledFailure>(f).has_value());
    QVERIFY(!fileIsOpen(path));
    QTRY_COMPARE_WITH_TIMEOUT(http_->hangingConnections(), 0, 1000);
}

void TestDriveConnection::cancelBeforeStart() {
    const QString path = writeFile(QStringLiteral("clip.mp4"), pattern(10 * KiB));
    auto cancel = makeCancelToken();
    cancel->cancel();
    auto f = connection().uploadFile(path, QStringLiteral("root"), QStringLiteral("video/mp4"), {}, cancel);
    QVERIFY(waitForFuture(f));
    QVERIFY(futureFailure<CancelledFailure>(f).has_value());
    // Gives a request that was wrongly started time to reach the server before the list is
    // checked.
    QTest::qWait(50);
    QVERIFY(http_->requests().isEmpty());
    QVERIFY(!fileIsOpen(path));
}

void TestDriveConnection::unreadableFileFailsBeforeAnyRequest_data() {
    QTest::addColumn<QString>("language");  // of the services, which word the failure
    QTest::addColumn<QString>("file");      // under the temporary folder; "taken" is a file there
    QTest::newRow("ar, missing") << "ar" << "missing.mp4";
    QTest::newRow("fr, missing") << "fr" << "missing.mp4";
    // Here a plain file stands where a folder is needed. The user is told the same reason as for a
    // missing file.
    QTest::newRow("fr, under a file") << "fr" << "taken/clip.mp4";
}

// The file is named as the user knows it, with the system's reason in the chosen language and the
// exact path in the detail.
void TestDriveConnection::unreadableFileFailsBeforeAnyRequest() {
    QFETCH(QString, language);
    QFETCH(QString, file);
    const auto l10n = lookupAppLocalizations(language);
    const cutloom::test::RunLanguage runLanguage(language);
    // Written for each row, but only the last one has a path that goes through it.
    writeFile(QStringLiteral("taken"), "a file");
    const QString path = dir_->filePath(file);
    auto f = connection().uploadFile(path, QStringLiteral("root"), QStringLiteral("video/mp4"), {}, makeCancelToken());
    QVERIFY(waitForFuture(f));
    const auto failure = futureFailure<FileFailure>(f);
    QVERIFY(failure.has_value());
    // The message shows just the file name, while the full path is left to the detail. The reason
    // is looked up in the row's language, so a text taken from the system in another language
    // would not match.
    QCOMPARE(failure->message(), l10n->fileReadFailed(displayPath(QFileInfo(path).fileName()), l10n->fileReasonNotFound()));
    QVERIFY2(failure->detail() && failure->detail()->startsWith(QDir::toNativeSeparators(path) + QStringLiteral(": ")),
             qPrintable(failure->detail().value_or(QString())));
    QVERIFY(http_->requests().isEmpty());
}

// The file shrinks after its first chunk went out: the upload fails as unreadable instead of
// announcing bytes it no longer has, and sends nothing past the new end.
void TestDriveConnection::fileCutShortDuringTheUploadFails() {
    const qint64 c = 256 * KiB;
    const QString path = writeFile(QStringLiteral("clip.mp4"), pattern(3 * c));
    connect(drive_.get(), &FakeDriveServer::chunkArrived, this, [path, c](const FakeUploadPut& put) {
        // Cuts the file from 786432 to 393216 bytes, the middle of the second chunk. That chunk
        // could still be read in part, which is the case where announcing its full range would be
        // wrong.
        if (put.contentRange.startsWith("bytes 0-")) QVERIFY(QFile::resize(path, c + c / 2));
    });
    DriveConnection::Options options;
    options.chunkSize = c;
    auto f = connection(options).uploadFile(path, QStringLiteral("root"), QStringLiteral("video/mp4"), {}, makeCancelToken());
    QVERIFY(waitForFuture(f, 10000));
    const auto failure = futureFailure<AppFailure>(f);
    QVERIFY2(failure.has_value(), qPrintable(describeError(futureError(f))));
    QCOMPARE(failure->message(), texts().cantRead(QStringLiteral("clip.mp4")));
    QCOMPARE(failure->detail(), std::optional<QString>(QStringLiteral("the file got shorter during the upload")));
    // The second chunk is not sent at all, not even the half that still exists.
    QCOMPARE(chunkRanges(), QStringList{range(0, c - 1, 3 * c)});
    QVERIFY(drive_->protocolErrors().isEmpty());
    QVERIFY(!fileIsOpen(path));
}

void TestDriveConnection::tokensNeverReachLog() {
    TempDir logs;
    setupLogging(logs.path());
    const QString path = writeFile(QStringLiteral("clip.mp4"), pattern(10 * KiB));
    // Leads the upload through an error status, a retry and lost connections, as these are the
    // places where requests get described in the log.
    drive_->scriptChunks({FakeChunkFault::withStatus(503), FakeChunkFault::dropInBody(10), FakeChunkFault::dropInBody(10),
                          FakeChunkFault::dropInBody(10)});
    // Both tokens in this test contain the word "secret", so one search finds either of them.
    // connection() is not used below because its check lets through just tokens that start with
    // "token-".
    auth_->fixed = QStringLiteral("ya29.secret-token-value");
    drive_->setTokenCheck([](const QString& token) { return token == QLatin1String("ya29.secret-token-value"); });
    DriveConnection::Options options;
    options.apiBase = drive_->baseUrl();
    options.uploadBase = drive_->baseUrl();
    options.wait = [](int, CancelTokenPtr) { return QtFuture::makeReadyFuture(); };
    auto f = DriveConnection(nam_.get(), auth_, options)
                 .uploadFile(path, QStringLiteral("root"), QStringLiteral("video/mp4"), {}, makeCancelToken());
    QVERIFY(waitForFuture(f, 10000));
    QVERIFY(!futureError(f));
    // The server still expects the first token, so this one is refused. That also tests the
    // failure's own text, which could quote the request.
    auth_->fixed = QStringLiteral("ya29.other-secret");
    auto refused = DriveConnection(nam_.get(), auth_, options).aboutUser();
    QVERIFY(waitForFuture(refused));
    const auto failure = futureFailure<NetworkFailure>(refused);
    // Comes before the files are read, so that everything logged has been written out and the
    // logger no longer holds them.
    shutdownLogging();
    QVERIFY(failure.has_value());
    QVERIFY(!failure->toString().contains(QStringLiteral("secret")));

    QByteArray logText;
    for (const QFileInfo& file : QDir(logs.path()).entryInfoList(QDir::Files)) {
        QFile in(file.filePath());
        QVERIFY(in.open(QIODevice::ReadOnly));
        logText += in.readAll();
    }
    // Shows first that the retry was logged at all; the two checks after it would also pass on an
    // empty log.
    QVERIFY2(logText.contains("retry 1 in 2 s"), logText.constData());
    QVERIFY2(!logText.contains("secret"), logText.constData());
    // The session address alone is enough to go on with an upload, so its id is kept out of the
    // log just like a token.
    QVERIFY2(!logText.contains("upload_id"), logText.constData());
}

// The HTTP client goes while a request hangs (the account was rebuilt, the app is closing): the
// request fails as a lost connection, and nothing it held reaches the closed client later.
void TestDriveConnection::closedClientEndsTheRequest() {
    HttpResponse hang;
    hang.neverAnswer = true;
    http_->on("GET", QStringLiteral("/drive/v3/about"), hang);
    auto pending = connection().aboutUser();
    // The request has to be on the server before the client goes, otherwise the test would cover a
    // request that had not yet been sent.
    QTRY_COMPARE(http_->requestCount(QStringLiteral("/drive/v3/about")), 1);
    // Destroys the manager together with its replies while the future is still open; the
    // connection's pointer to it is no longer valid after this.
    nam_.reset();
    QVERIFY(waitForFuture(pending, 5000));
    const auto failure = futureFailure<NetworkFailure>(pending);
    QVERIFY(failure.has_value());
    QCOMPARE(failure->message(), defaultLocalizations()->connectionLost());
    // Events still on their way to the gone client's replies find nothing to call.
    QTest::qWait(50);
    // Objects released with deleteLater() are deleted here and not at some later point, so a
    // callback into something already gone would strike inside this test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---------------------------------------------------------------------------------------------
// Content and backups

void TestDriveConnection::downloadText_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");     // when it succeeds
    QTest::addColumn<QString>("failure");  // else
    QTest::newRow("utf-8") << QByteArray("{\"name\": \"Proyek ✓ ü\"}") << 200 << QString::fromUtf8("{\"name\": \"Proyek ✓ ü\"}")
                           << QString();
    // An empty file is a valid text and not an error.
    QTest::newRow("empty") << QByteArray() << 200 << QString("") << QString();
    QTest::newRow("404") << QByteArray("{}") << 404 << QString() << texts().driveFileReadFailed(404);
    QTest::newRow("500") << QByteArray("{}") << 500 << QString() << texts().driveFileReadFailed(500);
    // The byte C3 opens a pair, but 28 is an ordinary bracket and cannot follow it. The text has
    // to be refused instead of being returned with a replacement character. "utf" is no message;
    // it picks the branch in the test.
    QTest::newRow("invalid utf-8") << QByteArray("{\"a\": \"\xC3\x28\"}") << 200 << QString() << QString("utf");
    // E2 82 is the beginning of a sequence of three bytes whose last one is missing. A decoder
    // that waits for more input must still report this at the end.
    QTest::newRow("truncated sequence") << QByteArray("abc\xE2\x82") << 200 << QString() << QString("utf");
}

void TestDriveConnection::downloadText() {
    QFETCH(QByteArray, content);
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(QString, failure);
    QString id = drive_->addFile(QStringLiteral("project.json"), QStringLiteral("root"), content,
                                 QStringLiteral("application/json"));
    // The file exists under its real id, so asking for another one gets the server's own 404
    // instead of a scripted one.
    if (status == 404) id = QStringLiteral("gone1234");
    if (status == 500) drive_->failNext("GET", QStringLiteral("/drive/v3/files/"), HttpResponse::json("{}", 500));
    auto f = connection().downloadText(id);
    QVERIFY(waitForFuture(f));
    const HttpRequest request = http_->requests().last();
    QCOMPARE(request.path, "/drive/v3/files/" + id);
    QCOMPARE(request.query.queryItemValue("alt"), QString("media"));
    if (failure.isEmpty()) {
        QVERIFY2(!futureError(f), qPrintable(describeError(futureError(f))));
        QCOMPARE(f.result(), text);
    } else if (failure == QLatin1String("utf")) {
        const auto error = futureFailure<ValidationFailure>(f);
        QVERIFY(error.has_value());
        // Only the id is known at this point, so the message names the file by it.
        QCOMPARE(error->message(), texts().subtitleFileNotUtf8(id));
    } else {
        const auto error = futureFailure<NetworkFailure>(f);
        QVERIFY(error.has_value());
        QCOMPARE(error->message(), failure);
    }
}

void TestDriveConnection::backupCreatedThenUpdated() {
    const QString folder = drive_->addFolder(QStringLiteral("My project"));
    // Not to be touched: a backup in the bin of the same folder and one in another folder.
    const QString binned = drive_->addFile(QStringLiteral("project.json"), folder, "old", QStringLiteral("application/json"));
    drive_->setTrashed(binned, true);
    const QString other = drive_->addFile(QStringLiteral("project.json"), drive_->addFolder(QStringLiteral("Other")),
                                          "other", QStringLiteral("application/json"));
    const DriveConnection drive = connection();
    // Line breaks and a character outside ASCII show that the text is stored byte for byte as
    // UTF-8 and is not reformatted on the way through the multipart body.
    const QString first = QString::fromUtf8("{\n  \"format\": \"cutloom-project\",\n  \"name\": \"Proyek ✓\"\n}");
    auto created = drive.uploadBackup(folder, first);
    QVERIFY(waitForFuture(created));
    QVERIFY2(!futureError(created), qPrintable(describeError(futureError(created))));
    QVERIFY2(drive_->protocolErrors().isEmpty(), qPrintable(drive_->protocolErrors().join('\n')));
    const auto file = drive_->file(created.result());
    QVERIFY(file.has_value());
    QCOMPARE(file->name, QString("project.json"));
    QCOMPARE(file->parents, QStringList{folder});
    QCOMPARE(file->mimeType, QString("application/json"));
    QCOMPARE(file->content->bytes(), first.toUtf8());
    QVERIFY(created.result() != binned && created.result() != other);
    // The search comes before the write. Its result decides between making a file and replacing
    // one, and the bin and other folders are left out by the query itself.
    const HttpRequest search = http_->requests().first();
    QCOMPARE(search.query.queryItemValue("q", QUrl::FullyDecoded),
             "name = 'project.json' and '" + folder + "' in parents and trashed = false");
    QCOMPARE(search.query.queryItemValue("pageSize"), QString("1"));
    const HttpRequest create = http_->requests().last();
    QCOMPARE(create.query.queryItemValue("uploadType"), QString("multipart"));
    QCOMPARE(create.query.queryItemValue("fields"), QString("id"));

    // A second backup replaces the content of the same file.
    const QString second = QStringLiteral("{\"format\": \"cutloom-project\", \"v\": 2}");
    auto updated = drive.uploadBackup(folder, second);
    QVERIFY(waitForFuture(updated));
    QVERIFY2(!futureError(updated), qPrintable(describeError(futureError(updated))));
    QCOMPARE(updated.result(), created.result());
    QCOMPARE(drive_->file(created.result())->content->bytes(), second.toUtf8());
    // The one in the bin, the one in the other folder and the single backup that was written
    // twice.
    QCOMPARE(drive_->filesNamed(QStringLiteral("project.json")).size(), 3);
    const HttpRequest patch = http_->requests().last();
    // An update sends the bare content, with no name or parent, so the file keeps both and its id
    // stays the same.
    QCOMPARE(patch.method, QByteArray("PATCH"));
    QCOMPARE(patch.path, "/upload/drive/v3/files/" + created.result());
    QCOMPARE(patch.query.queryItemValue("uploadType"), QString("media"));
    QCOMPARE(patch.header("content-type"), QByteArray("application/json"));
    QCOMPARE(drive_->file(other)->content->bytes(), QByteArray("other"));

    // A refused write names the status.
    drive_->failNext("PATCH", QStringLiteral("/upload/"), HttpResponse::json("{}", 403));
    auto refused = drive.uploadBackup(folder, second);
    QVERIFY(waitForFuture(refused));
    const auto failure = futureFailure<NetworkFailure>(refused);
    QVERIFY(failure.has_value());
    QCOMPARE(failure->message(), texts().uploadFailedHttp(403));
}

void TestDriveConnection::listBackups() {
    const QString a = drive_->addFolder(QStringLiteral("A"));
    const QString older = drive_->addFile(QStringLiteral("project.json"), a, "1", QStringLiteral("application/json"));
    // Lies in a different folder and is added after the older one, so the test covers both that
    // the listing spans folders and that its order comes from the time.
    const QString newer = drive_->addFile(QStringLiteral("project.json"), drive_->addFolder(QStringLiteral("B")), "2",
                                          QStringLiteral("application/json"));
    const QString binned = drive_->addFile(QStringLiteral("project.json"), a, "3", QStringLiteral("application/json"));
    drive_->setTrashed(binned, true);
    drive_->addFile(QStringLiteral("notes.json"), a, "4", QStringLiteral("application/json"));
    // The 250 ms have to survive the way through the server's time text and back, as the entries
    // are compared exactly.
    const QDateTime t1(QDate(2024, 6, 1), QTime(10, 0, 0, 250), Qt::UTC);
    const QDateTime t2(QDate(2024, 6, 2), QTime(23, 30), Qt::UTC);
    drive_->setModifiedTime(older, t1);
    drive_->setModifiedTime(newer, t2);

    auto f = connection().listBackups();
    QVERIFY(waitForFuture(f));
    QVERIFY2(!futureError(f), qPrintable(describeError(futureError(f))));
    const QList<DriveFileEntry> entries = f.result();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0], (DriveFileEntry{newer, QStringLiteral("project.json"), t2}));
    QCOMPARE(entries[1], (DriveFileEntry{older, QStringLiteral("project.json"), t1}));
    // Comparing two QDateTime values compares moments, so a local time would pass the check above;
    // the time spec is checked separately.
    QCOMPARE(entries[1].modifiedTime->timeSpec(), Qt::UTC);
    const HttpRequest request = http_->requests().last();
    QCOMPARE(request.query.queryItemValue("q", QUrl::FullyDecoded), QString("name = 'project.json' and trashed = false"));
    QCOMPARE(request.query.queryItemValue("fields", QUrl::FullyDecoded),
             QString("files(id,name,mimeType,modifiedTime,parents)"));
    QCOMPARE(request.query.queryItemValue("pageSize"), QString("50"));
    QCOMPARE(request.query.queryItemValue("orderBy", QUrl::FullyDecoded), QString("modifiedTime desc"));

    // A file Drive gives without name or time.
    drive_->hideName(newer);
    drive_->setModifiedTime(newer, QDateTime());
    auto nameless = connection().listBackups();
    QVERIFY(waitForFuture(nameless));
    QCOMPARE(nameless.result().size(), 2);
    QCOMPARE(nameless.result()[0], (DriveFileEntry{older, QStringLiteral("project.json"), t1}));
    // A missing name gets a placeholder and a missing time stays empty instead of becoming some
    // default date. The entry is still listed, after the one that has a time.
    QCOMPARE(nameless.result()[1], (DriveFileEntry{newer, QStringLiteral("(tanpa nama)"), std::nullopt}));

    // Only the first page: the 50 newest of many.
    for (int i = 0; i < 60; ++i) drive_->addFile(QStringLiteral("project.json"), a, "x", QStringLiteral("application/json"));
    auto many = connection().listBackups();
    QVERIFY(waitForFuture(many));
    // There are 62 backups outside the bin by now: the 60 new ones and the two from before. The
    // rest are left out and no second page is fetched.
    QCOMPARE(many.result().size(), 50);
    for (int i = 1; i < many.result().size(); ++i) {
        // Strictly falling times. Reading them without a check relies on the entry without a time
        // sorting last, beyond the 50 returned.
        QVERIFY(*many.result()[i - 1].modifiedTime > *many.result()[i].modifiedTime);
    }

    // A refused listing fails.
    drive_->failNext("GET", QStringLiteral("/drive/v3/files"), HttpResponse::json("{}", 500));
    auto refused = connection().listBackups();
    QVERIFY(waitForFuture(refused));
    QVERIFY(futureFailure<NetworkFailure>(refused).has_value());
}

CUTLOOM_TEST_MAIN(TestDriveConnection)

#include "tst_drive_connection.moc"
