/*
 * Locates whisper model files on disk and downloads or deletes them. The lookups all rest on
 * findModelFile, which checks the configured folders in order and keeps no cache, so each answer
 * reflects the disk at that moment. A download first asks the host for a digest through
 * expectedSha256 and then hands the transfer to HttpDownloader with that digest or the one built
 * in for the model. Cancellation and failures reach the caller through the returned futures.
 */
#include "app/captions/whisper_model_store.h"

#include "app/captions/caption_messages.h"
#include "app/core/app_failure.h"
#include "app/core/bidi_text.h"
#include "app/core/private_files.h"
#include "app/tools/http_downloader.h"
#include "app/tools/job_queue.h"
#include "app/l10n/catalogue_texts.h"
#include "app/tools/tool_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QRegularExpression>

#include <memory>

namespace cutloom {

namespace {

// Compares absolute paths as text, without resolving symbolic links. The added slash keeps a
// sibling out: "/a/models2/x.bin" starts with "/a/models" but not with "/a/models/". An empty
// folder is refused first because QDir would take it as the current directory.
bool isInside(const QString& path, const QString& folder) {
    if (folder.isEmpty()) {
        return false;
    }
    const QString file = QFileInfo(path).absoluteFilePath();
    const QString root = QDir(folder).absolutePath();
    return file.startsWith(root + QLatin1Char('/'));
}

}  // namespace

QString whisperModelId(WhisperModel model) { return QString::fromLatin1(info(model).fileStem); }

// The base and the file name are joined as they are, so the base must end in a slash; one ending
// in "/models" would give "/modelsggml-small.bin".
QUrl whisperModelUrl(WhisperModel model, const QString& baseUrl) {
    return QUrl(baseUrl + whisperModelFileName(model));
}

// Quotes go first, then the weak marker, then outer spaces: W/"<digits>" becomes W/<digits> and
// then <digits>. What is left must be exactly 64 lower-case hex digits, so a shorter tag or one
// with upper-case digits gives none.
std::optional<QString> parseSha256Etag(const std::optional<QString>& value) {
    if (!value) {
        return std::nullopt;
    }
    QString text = *value;
    text.remove(QLatin1Char('"'));
    const qsizetype weak = text.indexOf(QStringLiteral("W/"));
    if (weak >= 0) {
        text.remove(weak, 2);
    }
    text = text.trimmed();
    static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{64}$"));
    if (!digest.match(text).hasMatch()) {
        return std::nullopt;
    }
    return text;
}

QNetworkReply* httpHead(QNetworkAccessManager* client, const QUrl& url, int timeoutMs) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    return client->head(request);
}

// The size is wrapped in a left-to-right isolate so that number and unit keep their order inside
// right-to-left text.
void reportDownloadProgress(const JobContext& job, const DownloadProgress& progress) {
    job.report(CatalogueText::verbatim(leftToRightIsolate(formatByteSizeText(progress.received))),
               progress.fraction());
}

WhisperModelStore::WhisperModelStore(Config config) : config_(std::move(config)) {}

QStringList WhisperModelStore::folders() const {
    return {config_.executableModelsFolder, config_.supportModelsFolder, config_.workingModelsFolder};
}

// Earlier folders win when several hold the same model. An unset folder is skipped, since QDir
// would otherwise look in the current directory. The size limit is strict: a file of exactly
// 1048576 bytes does not count as a model.
std::optional<QString> WhisperModelStore::findModelFile(WhisperModel model) const {
    for (const QString& folder : folders()) {
        if (folder.isEmpty()) {
            continue;
        }
        const QString candidate = QDir(folder).filePath(whisperModelFileName(model));
        const QFileInfo file(candidate);
        if (file.isFile() && file.size() > kMinimumModelBytes) {
            return candidate;
        }
    }
    return std::nullopt;
}

ModelState WhisperModelStore::stateOf(WhisperModel model) const {
    return findModelFile(model) ? ModelState::installed : ModelState::missing;
}

// With medium preferred and only base on disk, medium and small are tried in vain and base is
// returned. The result alone does not prove that a model is installed, because the preferred one
// comes back when none is; check it with stateOf.
WhisperModel WhisperModelStore::pickInstalled(WhisperModel preferred) const {
    for (WhisperModel candidate : {preferred, WhisperModel::small, WhisperModel::base, WhisperModel::medium}) {
        if (findModelFile(candidate)) {
            return candidate;
        }
    }
    return preferred;
}

// Judges the first file found, so a copy next to the executable makes the model not removable even
// when the support folder holds one too.
bool WhisperModelStore::isRemovable(WhisperModel model) const {
    const auto file = findModelFile(model);
    return file && isInside(*file, config_.supportModelsFolder);
}

QFuture<std::optional<QString>> WhisperModelStore::expectedSha256(WhisperModel model, CancelTokenPtr cancel) const {
    // Shared with the finished handler, which runs after this function has returned and has to
    // complete the same promise.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    QFuture<std::optional<QString>> future = promise->future();
    const QUrl url = whisperModelUrl(model, config_.baseUrl);
    if (cancel && cancel->isCancelled()) {
        promise->setException(CancelledFailure(tooltexts::cancelled()));
        promise->finish();
        return future;
    }
    if (!config_.client) {
        promise->setException(
            failureIn<NetworkFailure>(catalogueText(&AppLocalizations::downloadConnectionFailed, url.host()),
                                      QStringLiteral("no HTTP client")));
        promise->finish();
        return future;
    }
    QNetworkReply* reply = httpHead(config_.client, url, config_.headTimeoutMs);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise, cancel, url]() {
        reply->deleteLater();
        // Checked before the status because an aborted request also ends in finished and would
        // otherwise be reported as a connection failure.
        if (cancel && cancel->isCancelled()) {
            promise->setException(CancelledFailure(tooltexts::cancelled()));
            promise->finish();
            return;
        }
        // Any answer of the host counts, whatever its status; only a failed exchange is an error.
        if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            promise->setException(failureIn<NetworkFailure>(
                catalogueText(&AppLocalizations::downloadConnectionFailed, url.host()),
                reply->errorString()));
            promise->finish();
            return;
        }
        std::optional<QString> header;
        if (reply->hasRawHeader("x-linked-etag")) {
            header = QString::fromLatin1(reply->rawHeader("x-linked-etag"));
        }
        // An answer without the header, such as a plain 404, still succeeds with no digest;
        // download then falls back to the model's own.
        promise->addResult(parseSha256Etag(header));
        promise->finish();
    });
    // Hooked up after the finished handler is connected, so that an abort finds the handler in
    // place.
    abortOnCancel(reply, cancel);
    return future;
}

// If the checksum query fails or is cancelled, the continuation is skipped and its exception
// reaches the caller, so no transfer starts. unwrap turns the nested future into one that ends
// with the transfer.
QFuture<QString> WhisperModelStore::download(WhisperModel model, CancelTokenPtr cancel,
                                             std::function<void(const DownloadProgress&)> onProgress) const {
    // Copied so that the continuation, which runs later, does not depend on this store still
    // existing.
    const Config config = config_;
    const QString destination = QDir(config.supportModelsFolder).filePath(whisperModelFileName(model));
    return expectedSha256(model, cancel).then(config.client, [=](const std::optional<QString>& announced) {
        const QString checksum = announced.value_or(QString::fromLatin1(info(model).sha256));
        // The folder is the user's own, as the rest of the support folder; a folder that cannot be
        // made fails the download when its file is opened there.
        (void)makeUserOnlyFolder(config.supportModelsFolder);
        HttpDownloader downloader(config.client);
        downloader.setTransferTimeout(config.transferTimeoutMs);
        // A cancelled model download starts from nothing next time: a user who stops a download of
        // hundreds of megabytes does not expect them to stay behind.
        downloader.setDiscardPartOnCancel(true);
        return downloader.download(whisperModelUrl(model, config.baseUrl), destination, cancel, onProgress, checksum);
    }).unwrap();
}

// Does its work before returning, so the future is already finished. A model that is missing or
// not removable counts as success; a file that cannot be removed gives an AppFailure with the
// system's error text as detail.
QFuture<void> WhisperModelStore::deleteModel(WhisperModel model) const {
    if (isRemovable(model)) {
        if (const auto file = findModelFile(model)) {
            QFile f(*file);
            if (!f.remove()) {
                return QtFuture::makeExceptionalFuture(AppFailure(captionMessages::modelFileNotDeleted(displayPath(*file)), f.errorString()));
            }
        }
    }
    return QtFuture::makeReadyFuture();
}

}  // namespace cutloom
