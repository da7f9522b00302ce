// The download's reading of HTTP heads on arbitrary bytes: the first line is the size of the
// ".part" file a previous attempt left (0 = none), the rest a script of HTTP answers
// (fuzz/support/canned_network.h) to HttpDownloader's requests, where Content-Length and
// Content-Range decide whether the part is continued, started over or already whole. Every download
// ends. A failed one leaves no destination file; a finished one leaves no part, and its file holds
// exactly what the last answer made of it: the body after a 200, the part and the body after a 206,
// the part after a 416. Every Content-Range also goes through parseContentRange.

#include "app/core/app_failure.h"
#include "app/tools/http_downloader.h"
#include "fuzz/support/canned_network.h"
#include "fuzz/support/event_loop.h"
#include "fuzz/support/fuzz_checks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cutloom;
using cutloom::fuzz::fault;
using namespace cutloom::fuzz;

namespace {

QCoreApplication* application = nullptr;
QTemporaryDir* folder = nullptr;

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    application = new QCoreApplication(*argc, *argv);
    folder = fuzz::newScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype lineEnd = input.indexOf('\n');
    const qint64 partSize = std::clamp<qint64>(input.left(lineEnd < 0 ? input.size() : lineEnd).trimmed().toLongLong(), 0, 4096);
    const QList<CannedAnswer> answers = readCannedAnswers(lineEnd < 0 ? QByteArray() : input.mid(lineEnd + 1));
    for (const CannedAnswer& answer : answers) {
        for (const auto& [name, value] : answer.headers) {
            if (name.compare("content-range", Qt::CaseInsensitive) != 0) continue;
            if (const std::optional<ContentRange> range = parseContentRange(value)) {
                if (range->start.has_value() != range->end.has_value()) fault("a range with one end");
                if (range->start && (*range->start < 0 || *range->end < *range->start)) fault("a range that runs backwards");
                if (range->total && *range->total < 0) fault("a negative total");
            }
        }
    }

    const QString destination = folder->filePath(QStringLiteral("clip.mp4"));
    const QString part = destination + QStringLiteral(".part");
    QFile::remove(destination);
    QFile::remove(part);
    const QByteArray partBefore(partSize, 'p');
    if (partSize > 0) {
        QFile file(part);
        if (!file.open(QIODevice::WriteOnly) || file.write(partBefore) != partSize) fault("cannot write the part");
    }
    {
        CannedNetwork http(answers);
        HttpDownloader downloader(&http);
        const QFuture<QString> done = downloader.download(
            QUrl(QStringLiteral("https://media.test/clip.mp4")), destination, makeCancelToken(), [](const DownloadProgress& p) {
                if (p.received < 0 || (p.total && *p.total < 0)) fault("negative progress");
            });
        waitFor(done, "download");
        bool finished = true;
        try {
            if (done.result() != destination) fault("the download names another file");
        } catch (const AppFailure&) {
            finished = false;
        }
        if (!finished) {
            if (QFileInfo::exists(destination)) fault("a failed download left its destination");
        } else {
            if (QFileInfo::exists(part)) fault("a finished download left its part");
            const qsizetype requests = http.sent().size();
            if (requests < 1 || requests > answers.size()) fault("a download that finished without an answer");
            const CannedAnswer& last = answers[requests - 1];
            const QByteArray before = requests == 1 ? partBefore : QByteArray();
            const QByteArray expected = last.status == 200 ? last.body : last.status == 206 ? before + last.body : before;
            if (last.status != 200 && last.status != 206 && last.status != 416) fault("a download finished on another status");
            if (contentOf(destination) != expected) fault("the finished file holds other bytes");
        }
        drainEvents();
    }
    drainEvents();
    return 0;
}
