// DriveConnection.uploadFile of a 256 MiB file (8 MiB chunks, resumable protocol) to the stand-in
// Drive, against one PUT of the same bytes to the same server in the same run. Prints both times,
// their ratio (goal: at most 1.3) and the uploader's peak memory above its baseline (limit: three
// chunks). The server runs in a child process (this program with "--serve"), so that its buffers do
// not count; the peak is VmHWM of /proc/self/status after resetting it through /proc/self/clear_refs.
//
//   bench_drive_upload [MiB [chunk MiB]]   (default 256 in chunks of 8)

#include "app/publish/drive_connection.h"
#include "tests/support/fake_drive_server.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <algorithm>
#include <cstdio>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Writes a patterned file and hashes it, then starts this same program as a server whose only
// message back is its port number on standard output. Each round first sends the file as a plain
// PUT and then through DriveConnection, both over one QNetworkAccessManager, and asks the server
// for the checksum of what arrived. Clocks stop before those checks, so verifying costs neither
// side any time. The helpers turn the event loop until a reply or future is finished, because the
// network work needs it.
constexpr qint64 MiB = 1024 * 1024;

// Hands out a future that is already finished, so no sign-in time enters the upload's figure. main
// sends the same token by hand when it asks for the file's metadata.
class FixedToken : public DriveAuthorization {
public:
    QFuture<QString> accessToken() override { return QtFuture::makeReadyFuture(QStringLiteral("token-1")); }
};

// Both routes are registered before the port is printed, so the parent may connect as soon as it
// has read that line.
int serve(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    FakeHttpServer http;
    if (!http.listen()) return 1;
    FakeDriveServer drive(&http);
    drive.setKeepContentInMemory(false);
    drive.setRecordBodies(false);
    // The reference: one PUT whose body is stored like an upload's bytes.
    auto sink = std::make_shared<FakeDriveContent>(false);
    http.on("PUT", QStringLiteral("/sink"), [sink](const HttpRequest& r) {
        sink->assign(r.body);
        return HttpResponse::json("{}");
    });
    // Checked after the clock stopped, like the upload's file.
    http.on("GET", QStringLiteral("/sink"), [sink](const HttpRequest&) {
        return HttpResponse::json(QJsonDocument(QJsonObject{{"size", QString::number(sink->size())},
                                                            {"sha256Checksum", QString::fromLatin1(sink->sha256Hex())}})
                                      .toJson(QJsonDocument::Compact));
    });
    std::printf("%d\n", int(http.port()));
    // Standard output is a pipe here and therefore fully buffered; without the flush the port
    // would stay in the buffer while exec() runs and the parent would give up waiting.
    std::fflush(stdout);
    return app.exec();
}

// kB figures of /proc/self/status.
qint64 statusKiB(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // A line such as "VmHWM:   75000 kB" loses its key, is trimmed to "75000 kB" and gives
        // 75000. The key must include the colon. A missing key or an unreadable file gives -1.
        if (line.startsWith(key)) return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Sets VmHWM back to the present resident size. QFile holds the byte in its buffer until f is
// destroyed, so the reset has happened once the function returns, not before.
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

template <typename T>
bool await(const QFuture<T>& future) {
    while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return true;
}

// Takes over the reply and schedules its deletion. A body that is not a JSON object gives an empty
// object, which then fails main's checksum comparison.
QJsonObject awaitJson(QNetworkReply* reply) {
    while (!reply->isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const QJsonObject o = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the QCoreApplication below: serve() makes its own, and a process may hold
    // only one.
    if (argc > 1 && qstrcmp(argv[1], "--serve") == 0) return serve(argc, argv);
    QCoreApplication app(argc, argv);
    const qint64 size = (argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 256) * MiB;
    // Zero stands for "not given" and leaves the chunk size at DriveConnection's default.
    const qint64 chunk = (argc > 2 ? QString::fromLocal8Bit(argv[2]).toLongLong() : 0) * MiB;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("reel.mp4"));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        QByteArray block(8 * MiB, Qt::Uninitialized);
        for (qint64 at = 0; at < size; at += block.size()) {
            // The value depends on the position in the whole file: the second term makes the first
            // byte of the second 8 MiB block 1 where that of the first is 0, so swapped blocks
            // change the hash.
            for (qint64 i = 0; i < block.size(); ++i) block[i] = char(((at + i) * 131 + (at + i) / 4093) & 0xff);
            // The last piece may be shorter: 20 MiB is written as 8, 8 and 4.
            const QByteArray piece = block.left(qMin<qint64>(block.size(), size - at));
            hash.addData(piece);
            f.write(piece);
        }
    }
    const QString expected = QString::fromLatin1(hash.result().toHex());

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve")});
    if (!server.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    const int port = server.readLine().trimmed().toInt();
    const QUrl base(QStringLiteral("http://127.0.0.1:%1").arg(port));

    QNetworkAccessManager nam;
    DriveConnection::Options options;
    options.apiBase = base;
    options.uploadBase = base;
    if (chunk > 0) options.chunkSize = chunk;
    const DriveConnection drive(&nam, std::make_shared<FixedToken>(), options);

    // Interleaved rounds; the best of each is kept (the machine's other load only ever adds time).
    constexpr int kRounds = 3;
    double putS = 1e9;
    double uploadS = 1e9;
    // Unlike the times, this keeps the worst round, as it is held against a limit.
    qint64 peakKiB = 0;
    bool ok = true;
    for (int round = 0; round < kRounds; ++round) {
        {
            QFile body(path);
            body.open(QIODevice::ReadOnly);
            QNetworkRequest request(QUrl(base.toString() + QStringLiteral("/sink")));
            request.setHeader(QNetworkRequest::ContentLengthHeader, size);
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("video/mp4"));
            QElapsedTimer t;
            t.start();
            // The reply reads from body while events run, so body has to live until awaitJson
            // returns.
            awaitJson(nam.put(request, &body));
            putS = std::min(putS, t.elapsed() / 1000.0);
            const QJsonObject answer = awaitJson(nam.get(QNetworkRequest(QUrl(base.toString() + QStringLiteral("/sink")))));
            if (answer.value("sha256Checksum").toString() != expected) {
                std::fprintf(stderr, "the plain PUT arrived damaged\n");
                ok = false;
            }
        }
        {
            QCoreApplication::processEvents();
            // The baseline is read just before the reset; with 60000 here and a later peak of
            // 75000, the upload counts for 15000 KiB.
            const qint64 baseKiB = statusKiB("VmRSS:");
            resetPeak();
            QElapsedTimer t;
            t.start();
            auto f = drive.uploadFile(path, QStringLiteral("root"), QStringLiteral("video/mp4"), {}, makeCancelToken());
            await(f);
            const double s = t.elapsed() / 1000.0;
            peakKiB = std::max(peakKiB, statusKiB("VmHWM:") - baseKiB);
            uploadS = std::min(uploadS, s);
            QString id;
            try {
                // await() only waits; a failed upload shows here, where result() throws the stored
                // exception.
                id = f.result().id;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "upload failed: %s\n", e.what());
                return 1;
            }
            QNetworkRequest check(QUrl(base.toString() + QStringLiteral("/drive/v3/files/") + id +
                                       QStringLiteral("?fields=size,sha256Checksum")));
            check.setRawHeader("Authorization", "Bearer token-1");
            const QJsonObject meta = awaitJson(nam.get(check));
            // The size arrives as a JSON string, hence the conversion from text.
            if (meta.value("sha256Checksum").toString() != expected ||
                meta.value("size").toString().toLongLong() != size) {
                std::fprintf(stderr, "the upload arrived damaged\n");
                ok = false;
            }
        }
    }
    server.kill();
    server.waitForFinished();

    const double ratio = uploadS / putS;
    // Read back from the connection because chunk is 0 when no size was given. Chunks of 8 MiB
    // make the limit 24576 KiB.
    const qint64 chunkBytes = drive.options().chunkSize;
    const qint64 limitKiB = 3 * chunkBytes / 1024;
    std::printf("file: %lld MiB, chunks of %.1f MiB\n", size / MiB, double(chunkBytes) / MiB);
    std::printf("one PUT:          %.3f s (%.0f MiB/s)\n", putS, size / MiB / putS);
    std::printf("resumable upload: %.3f s (%.0f MiB/s)\n", uploadS, size / MiB / uploadS);
    std::printf("ratio resumable/one PUT: %.2f (goal at most 1.3) %s; peak memory above baseline %.1f MiB "
                "(under three chunks, %.0f MiB) %s\n",
                ratio, ratio <= 1.3 ? "ok" : "OVER", peakKiB / 1024.0, limitKiB / 1024.0,
                peakKiB < limitKiB ? "ok" : "OVER");
    // The ratio is only printed; damaged bytes or too much memory decide the exit code.
    return ok && peakKiB < limitKiB ? 0 : 1;
}
