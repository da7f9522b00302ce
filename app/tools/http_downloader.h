#pragma once
// HttpDownloader fetches one file over HTTP(S) into a destination path through "<destination>.part":
// a later attempt resumes the .part file with a Range request; only a complete (and, when asked,
// SHA-256-verified) file is renamed to its final name. Failures are NetworkFailure, FileFailure (the
// .part file or its folder cannot be made or written, the file cannot be moved into place) or
// CancelledFailure; the .part file stays for a resume except after a checksum mismatch (and, for a
// downloader told so, after a cancel). A cancel aborts the request in flight at once.
//
// Runs on the UI thread's event loop; the checksum is computed on a worker thread. Two downloads to
// one destination at the same time are not supported (they would share the .part file).

#include "app/core/app_failure.h"
#include "app/core/cancel_token.h"
#include "app/tools/download_progress.h"

#include <QFuture>
#include <QNetworkRequest>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace cutloom {

// A download the server answered with an error status (the detail holds the start of its body).
class HttpStatusFailure : public NetworkFailure {
public:
    HttpStatusFailure(QString message, std::optional<QString> detail, int status)
        : NetworkFailure(std::move(message), std::move(detail)), status_(status) {}
    int status() const { return status_; }
    QString name() const override { return QStringLiteral("HttpStatusFailure"); }
    void raise() const override { throw *this; }
    HttpStatusFailure* clone() const override { return new HttpStatusFailure(*this); }

private:
    int status_;
};

class HttpDownloader {
public:
    // `authorize` decorates every request (the signed-in Drive client adds its credentials).
    explicit HttpDownloader(QNetworkAccessManager* client, std::function<void(QNetworkRequest&)> authorize = {});

    // Resolves to the destination path.
    QFuture<QString> download(const QUrl& url, const QString& destination, CancelTokenPtr cancel,
                              std::function<void(const DownloadProgress&)> onProgress,
                              std::optional<QString> expectedSha256 = std::nullopt) const;

    // A transfer that stalls this long fails as interrupted.
    static constexpr int kTransferTimeoutMs = 60000;
    void setTransferTimeout(int milliseconds) { transferTimeoutMs_ = milliseconds; }

    // A cancelled download deletes its .part file instead of keeping it for a resume.
    void setDiscardPartOnCancel(bool discard) { discardPartOnCancel_ = discard; }

private:
    QPointer<QNetworkAccessManager> client_;
    std::function<void(QNetworkRequest&)> authorize_;
    int transferTimeoutMs_ = kTransferTimeoutMs;
    bool discardPartOnCancel_ = false;
};

// Aborts `reply` as soon as `cancel` fires (it then finishes with OperationCanceledError). Connect to
// the reply's finished signal first: a token that has already fired aborts it at once.
void abortOnCancel(QNetworkReply* reply, const CancelTokenPtr& cancel);

// SHA-256 of the whole file as 64 lower-case hex digits, read as a stream; empty when unreadable.
QString fileSha256Hex(const QString& path);

// "bytes START-END/TOTAL" or "bytes */TOTAL"; TOTAL may be "*".
struct ContentRange {
    std::optional<qint64> start;
    std::optional<qint64> end;
    std::optional<qint64> total;
};
std::optional<ContentRange> parseContentRange(const QByteArray& value);

}  // namespace cutloom
