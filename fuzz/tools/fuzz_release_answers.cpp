// The answers of the release hosts, on arbitrary bytes: the input is a script of HTTP answers
// (fuzz/support/canned_network.h), the first to the yt-dlp updater's question for the newest tag
// (fetchLatestYtDlpTag: the last part of a redirect's Location), the second to the model store's
// HEAD for a model's digest (WhisperModelStore::expectedSha256, parseSha256Etag of x-linked-etag).
// Both always end; a tag is a non-empty name without "/" and never "latest"; a digest is 64
// lower-case hex digits. Every header value is also read by parseSha256Etag, and every body as the
// checksum list of a release (findChecksum for "yt-dlp": one word without blanks, in lower case).

#include "app/captions/whisper_model_store.h"
#include "app/core/app_failure.h"
#include "app/tools/yt_dlp_service.h"
#include "fuzz/support/canned_network.h"
#include "fuzz/support/event_loop.h"
#include "fuzz/support/fuzz_checks.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cutloom;
using cutloom::fuzz::fault;
using namespace cutloom::fuzz;

namespace {

QCoreApplication* application = nullptr;
QTemporaryDir* folder = nullptr;

void checkDigest(const std::optional<QString>& digest) {
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    if (digest && !hex.match(*digest).hasMatch()) fault("a digest that is not 64 hex digits:", *digest);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    application = new QCoreApplication(*argc, *argv);
    folder = new QTemporaryDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QList<CannedAnswer> answers = readCannedAnswers(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const CannedAnswer& answer : answers) {
        for (const auto& header : answer.headers) checkDigest(parseSha256Etag(QString::fromLatin1(header.second)));
        if (const std::optional<QString> sum = findChecksum(QString::fromUtf8(answer.body), YtDlpUpdater::releaseFileName())) {
            if (sum->isEmpty() || sum->contains(QRegularExpression(QStringLiteral("\\s"))) || *sum != sum->toLower()) {
                fault("a checksum that is not one lower-case word:", *sum);
            }
        }
    }
    {
        CannedNetwork http(answers);
        const YtDlpUpdater updater(&http, folder->path(), QUrl(QStringLiteral("https://releases.clipvane.test")));
        const QFuture<std::optional<QString>> tag = fetchLatestYtDlpTag(updater);
        waitFor(tag, "fetchLatestYtDlpTag");
        if (const std::optional<QString> name = tag.result()) {
            if (name->isEmpty() || name->contains(QLatin1Char('/')) || *name == QLatin1String("latest")) fault("a tag that is no name:", *name);
        }

        WhisperModelStore::Config config;
        config.supportModelsFolder = folder->filePath(QStringLiteral("models"));
        config.client = &http;
        config.baseUrl = QStringLiteral("https://models.clipvane.test/");
        const WhisperModelStore store(config);
        const QFuture<std::optional<QString>> digest = store.expectedSha256(WhisperModel::base);
        waitFor(digest, "expectedSha256");
        try {
            checkDigest(digest.result());
        } catch (const NetworkFailure&) {
        }
        drainEvents();
    }
    drainEvents();
    return 0;
}
