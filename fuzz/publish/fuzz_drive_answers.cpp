// Drive's answers on arbitrary bytes: one DriveConnection call (named by the first line: about,
// folders, list, backup, text, offset, upload) runs against a script of HTTP answers
// (fuzz/support/canned_network.h). Every call ends, with a result or a failure; a result is well
// formed: an id where the call promises one, backup times that are valid UTC times, an upload offset
// inside the file, upload progress inside the file and complete when the upload succeeds. Every
// "range" header also goes through parseUploadedRange (never negative).

#include "app/core/app_failure.h"
#include "app/publish/drive_connection.h"
#include "fuzz/support/canned_network.h"
#include "fuzz/support/event_loop.h"
#include "fuzz/support/fuzz_checks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cutloom;
using cutloom::fuzz::fault;
using namespace cutloom::fuzz;

namespace {

// Created once before the first input and kept for the whole process, since the waits and drains
// of each run need an application object.
QCoreApplication* application = nullptr;
QTemporaryDir* folder = nullptr;

// The token is ready at once and asks nothing of the network, so no scripted answer is spent on
// signing in.
class FixedToken : public DriveAuthorization {
public:
    QFuture<QString> accessToken() override { return QtFuture::makeReadyFuture(QStringLiteral("token")); }
};

// Gives a call's two permitted ends one shape: its result, or std::nullopt for an AppFailure. An
// exception of another type is not caught here and ends the run.
template <typename T>
std::optional<T> outcome(const QFuture<T>& future, const char* what) {
    // QFuture::result() blocks the thread until the future is finished, so the wait comes first.
    waitFor(future, what);
    try {
        return future.result();
    } catch (const AppFailure&) {
        return std::nullopt;
    }
}

// The id is a plain string, so an answer that lacked one could otherwise pass as a success.
void requireId(const QString& id) {
    if (id.isEmpty()) fault("a result without an id");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    application = new QCoreApplication(*argc, *argv);
    folder = fuzz::newScratchFolder();
    // The file is closed, and its bytes flushed, when this local goes out of scope, which is
    // before the first input runs.
    QFile file(folder->filePath(QStringLiteral("clip.mp4")));
    file.open(QIODevice::WriteOnly);
    // With the chunk size of 16 set below, the parts are 16, 16 and 8 bytes, so the last one is
    // short.
    file.write(QByteArray(40, 'x'));  // three chunks of 16 bytes
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype lineEnd = input.indexOf('\n');
    // Without a line break the whole input names the call and the script is empty. Trimming also
    // drops a carriage return before the break.
    const QByteArray call = input.left(lineEnd < 0 ? input.size() : lineEnd).trimmed();
    const QList<CannedAnswer> answers = readCannedAnswers(lineEnd < 0 ? QByteArray() : input.mid(lineEnd + 1));
    for (const CannedAnswer& answer : answers) {
        for (const auto& [name, value] : answer.headers) {
            // The parser is tried on the headers directly, so it is covered even when the chosen
            // call does not upload. HTTP header names ignore case, hence the comparison.
            if (name.compare("range", Qt::CaseInsensitive) == 0 && parseUploadedRange(value) < 0) fault("a negative range");
        }
    }

    {
        // Declared before the connection, which holds a pointer to it, and therefore destroyed
        // after it.
        CannedNetwork http(answers);
        DriveConnection::Options options;
        options.apiBase = QUrl(QStringLiteral("https://drive.test"));
        options.uploadBase = QUrl(QStringLiteral("https://upload.drive.test"));
        options.chunkSize = 16;
        // A wait is over at once, whatever its length, so pauses between attempts do not slow a
        // run.
        options.wait = [](int, CancelTokenPtr) { return QtFuture::makeReadyFuture(); };
        const DriveConnection drive(&http, std::make_shared<FixedToken>(), options);

        // The first letter alone decides, so "folders" and "f" are the same call. An empty line or
        // an unlisted letter falls through to aboutUser.
        const char first = call.isEmpty() ? 'a' : call.at(0);
        if (first == 'f') {
            if (const auto id = outcome(drive.ensureFolderPath({QStringLiteral("Clipvane"), QStringLiteral("Proyek")}), "ensureFolderPath")) {
                requireId(*id);
            }
        } else if (first == 'l') {
            if (const auto backups = outcome(drive.listBackups(), "listBackups")) {
                for (const DriveFileEntry& entry : *backups) {
                    // A missing time is accepted; one that is present must be valid and in UTC, as
                    // a local time would be refused even for the same moment.
                    if (entry.modifiedTime && (!entry.modifiedTime->isValid() || entry.modifiedTime->timeSpec() != Qt::UTC)) {
                        fault("a backup time that is not a valid UTC time");
                    }
                }
            }
        } else if (first == 'b') {
            if (const auto id = outcome(drive.uploadBackup(QStringLiteral("folder1"), QStringLiteral("{}")), "uploadBackup")) {
                requireId(*id);
            }
        } else if (first == 't') {
            (void)outcome(drive.downloadText(QStringLiteral("file_1")), "downloadText");
        } else if (first == 'o') {
            const QUrl session(QStringLiteral("https://upload.drive.test/upload?upload_id=1"));
            if (const auto offset = outcome(drive.queryUploadOffset(session, 40), "queryUploadOffset")) {
                // Both ends are allowed: 0 when nothing has arrived, 40 when the whole file has.
                if (*offset < 0 || *offset > 40) fault("an upload offset outside the file");
            }
        } else if (first == 'u') {
            // Starts at 0, so an upload that succeeds without reporting any progress fails the
            // final check too.
            qint64 last = 0;
            const auto progress = [&last](const DownloadProgress& p) {
                // Each report is checked for its bounds alone; a count lower than the one before
                // is accepted.
                if (p.received < 0 || p.total != 40 || p.received > 40) fault("upload progress outside the file");
                last = p.received;
            };
            const auto result = outcome(drive.uploadFile(folder->filePath(QStringLiteral("clip.mp4")), QStringLiteral("folder1"),
                                                         QStringLiteral("video/mp4"), progress, makeCancelToken()),
                                        "uploadFile");
            // A failed upload may stop at any count, so the id and the full 40 bytes are required
            // of a success only.
            if (result) {
                requireId(result->id);
                if (last != 40) fault("an upload that succeeded before every byte was confirmed");
            }
        } else {
            (void)outcome(drive.aboutUser(), "aboutUser");
        }
        // Events still queued run here while the network and the connection exist.
        drainEvents();
    }
    // The second drain handles what their destruction queued, so that nothing carries over into
    // the next input.
    drainEvents();
    return 0;
}
