#pragma once
// WhisperModelStore finds, downloads, verifies and deletes whisper.cpp's ggml model files
// ("ggml-" + id + ".bin"). Three folders are searched in order: the "models" folder next to the
// executable, the application-support "models" folder (downloads go there, and only files there
// are ever deleted) and "third_party/models" under the working folder of the start.
//
// UI thread; the lookups are a few file-status calls, the checksum query and the download are
// asynchronous (the shared HTTP client), nothing blocks.

#include "app/model/enums.h"
#include "app/core/cancel_token.h"
#include "app/tools/download_progress.h"

#include <QFuture>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace cutloom {

class JobContext;

// The model repository's download path; whisperModelUrl appends "ggml-<id>.bin".
inline constexpr const char* kWhisperModelBaseUrl = "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/";

// The id ("base", "small", "medium"): the middle of the file name and the argument of "-dtw".
QString whisperModelId(WhisperModel model);
QUrl whisperModelUrl(WhisperModel model, const QString& baseUrl = QString::fromLatin1(kWhisperModelBaseUrl));

// The 64 lower-case hex digits of an ETag such as W/"<digits>", or none.
std::optional<QString> parseSha256Etag(const std::optional<QString>& value);

// A HEAD request through the client (redirects are not followed: the model host names the digest
// on its first answer). The reply is deleted by the caller (deleteLater).
QNetworkReply* httpHead(QNetworkAccessManager* client, const QUrl& url, int timeoutMs = 30000);

// Forwards a download's progress to a job: the fraction and the received size as the message.
void reportDownloadProgress(const JobContext& job, const DownloadProgress& progress);

class WhisperModelStore {
public:
    struct Config {
        QString executableModelsFolder;  // "models" next to the executable
        QString supportModelsFolder;     // AppPaths::modelsDir()
        QString workingModelsFolder;     // "third_party/models" under the start's working folder
        QNetworkAccessManager* client = nullptr;
        QString baseUrl = QString::fromLatin1(kWhisperModelBaseUrl);
        int headTimeoutMs = 30000;      // the checksum query
        int transferTimeoutMs = 60000;  // a download that stalls this long fails
    };

    explicit WhisperModelStore(Config config);

    // The folders in search order.
    QStringList folders() const;
    const QString& supportModelsFolder() const { return config_.supportModelsFolder; }

    // The first candidate that exists and is larger than 1 MiB.
    std::optional<QString> findModelFile(WhisperModel model) const;
    ModelState stateOf(WhisperModel model) const;
    // The first installed of preferred, small, base, medium; the preferred one when none is.
    WhisperModel pickInstalled(WhisperModel preferred) const;
    // Whether the file found lies inside the support folder's "models".
    bool isRemovable(WhisperModel model) const;

    // The digest the model host announces ("x-linked-etag"), or none. Fails with NetworkFailure
    // (naming the host) when the host cannot be reached, with CancelledFailure when `cancel` fires.
    QFuture<std::optional<QString>> expectedSha256(WhisperModel model, CancelTokenPtr cancel = {}) const;
    // Downloads into the support folder with the host's digest (or the model's own) checked;
    // resolves to the file's path. A cancel aborts whichever request runs and deletes the partial
    // file.
    QFuture<QString> download(WhisperModel model, CancelTokenPtr cancel,
                              std::function<void(const DownloadProgress&)> onProgress) const;
    // Deletes the model's file when it is removable; otherwise does nothing.
    QFuture<void> deleteModel(WhisperModel model) const;

    static constexpr qint64 kMinimumModelBytes = 1024 * 1024;

private:
    Config config_;
};

}  // namespace cutloom
