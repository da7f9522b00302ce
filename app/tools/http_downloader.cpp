/*
 * Downloads a URL into a ".part" file beside the destination and renames it once it is complete,
 * optionally after a SHA-256 check. Each download is one DownloadRun: send issues the request, the
 * status chooses a mode, onData handles the body by that mode, and onFinished decides between
 * renaming, starting over and failing. A .part file left by an earlier attempt is continued with a
 * byte range request. Success and failure both set settled_, finish the future and schedule the
 * run's deletion, so a run ends once.
 */
#include "app/tools/http_downloader.h"

#include "app/core/app_failure.h"
#include "app/core/checked_number.h"
#include "app/core/file_failure.h"
#include "app/tools/secret_request.h"
#include "app/l10n/catalogue_texts.h"
#include "app/tools/tool_texts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>

namespace cutloom {

// Gives lower-case hex digits. A file that cannot be opened or read gives an empty string, which
// differs from the digest of an empty file (64 digits). The file is hashed from the device, not
// loaded whole.
QString fileSha256Hex(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) {
        return {};
    }
    return QString::fromLatin1(hash.result().toHex());
}

std::optional<ContentRange> parseContentRange(const QByteArray& value) {
    static const QRegularExpression form(QStringLiteral(R"(^\s*bytes\s+(?:(\d+)-(\d+)|\*)/(\d+|\*)\s*$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = form.match(QString::fromLatin1(value));
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    // A number that does not fit 64 bits makes the whole header unusable.
    bool ok = true;
    // ok stays false after the first number that does not fit, so one test after reading both
    // start and end covers the two.
    const auto number = [&ok](const QString& digits) {
        bool fits = false;
        const qint64 value = digits.toLongLong(&fits);
        ok = ok && fits;
        return value;
    };
    ContentRange r;
    if (m.capturedLength(1) > 0) {
        r.start = number(m.captured(1));
        r.end = number(m.captured(2));
        // An end before the start, as in "bytes 5-4/10", makes the header unusable too.
        if (!ok || *r.end < *r.start) {
            return std::nullopt;
        }
    }
    if (m.captured(3) != QLatin1String("*")) {
        r.total = number(m.captured(3));
        if (!ok) {
            return std::nullopt;
        }
    }
    return r;
}

namespace {

// Lives on the heap and deletes itself through deleteLater. A call to onHeaders or onData can
// settle the run or replace reply_ through startOver, so callers compare reply_ with the pointer
// they held and test settled_ before going on.
class DownloadRun : public QObject {
public:
    DownloadRun(QNetworkAccessManager* client, std::function<void(QNetworkRequest&)> authorize, QUrl url,
                QString destination, CancelTokenPtr cancel, std::function<void(const DownloadProgress&)> onProgress,
                std::optional<QString> expected, int transferTimeoutMs, bool discardPartOnCancel)
        : client_(client),
          authorize_(std::move(authorize)),
          url_(std::move(url)),
          destination_(std::move(destination)),
          part_(destination_ + QStringLiteral(".part")),
          cancel_(std::move(cancel)),
          onProgress_(std::move(onProgress)),
          expected_(std::move(expected)),
          transferTimeoutMs_(transferTimeoutMs),
          discardPartOnCancel_(discardPartOnCancel),
          file_(part_) {}

    QFuture<QString> start() {
        QFuture<QString> future = promise_.future();
        promise_.start();
        // A token cancelled beforehand ends the run before a folder is made or a request is sent;
        // the caller learns of it through the future.
        if (cancel_ && cancel_->isCancelled()) {
            fail(CancelledFailure(tooltexts::cancelled()));
            return future;
        }
        try {
            makeFolderPath(QFileInfo(part_).absolutePath());
        } catch (const FileFailure& failure) {
            fail(failure);
            return future;
        }
        const QFileInfo partInfo(part_);
        // The size of the .part file is the resume offset: 1000 bytes held lead to "bytes=1000-",
        // while a missing or empty file leads to a request without a range.
        existing_ = partInfo.exists() ? partInfo.size() : 0;
        if (cancel_) {
            cancel_->onCancel(this, [this] { onCancel(); });
        }
        send();
        return future;
    }

private:
    // awaitingHeaders lasts until a final status is seen; writing sends the body to the .part
    // file, discard416 reads and drops it, and errorBody collects it for the failure's detail.
    enum class Mode { awaitingHeaders, writing, discard416, errorBody };

    void send() {
        QNetworkRequest request(url_);
        if (existing_ > 0) {
            request.setRawHeader("Range", "bytes=" + QByteArray::number(existing_) + "-");
        }
        // Byte ranges and lengths refer to the stored bytes: no transparent decompression.
        request.setRawHeader("Accept-Encoding", "identity");
        request.setTransferTimeout(transferTimeoutMs_);
        const bool secret = bool(authorize_);
        if (secret) {
            // Runs for each request, the one after startOver included, so the function must bear
            // being called more than once.
            authorize_(request);
        }
        mode_ = Mode::awaitingHeaders;
        // The guarded pointer is null when the client was never given or has since been destroyed.
        if (!client_) {
            fail(failureIn<NetworkFailure>(
                catalogueText(&AppLocalizations::downloadConnectionFailed, url_.host()),
                QStringLiteral("no HTTP client")));
            return;
        }
        // A request with credentials follows no redirect to another origin.
        reply_ = secret ? sendSecretRequest(client_, request) : client_->get(request);
        // With the run as its parent, the reply is destroyed together with the run.
        reply_->setParent(this);
        connect(reply_, &QNetworkReply::metaDataChanged, this, [this] { onHeaders(); });
        connect(reply_, &QNetworkReply::readyRead, this, [this] { onData(); });
        connect(reply_, &QNetworkReply::finished, this, [this] { onFinished(); });
    }

    void onHeaders() {
        // Reached from metaDataChanged, readyRead and finished; the mode test lets the final
        // status be acted on once.
        if (settled_ || mode_ != Mode::awaitingHeaders) {
            return;
        }
        status_ = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Status 0 means that no HTTP answer has come. The mode stays awaitingHeaders, and
        // onFinished turns that into a connection failure if nothing better follows.
        if (status_ == 0 || (status_ >= 300 && status_ < 400)) {
            return;  // redirects are followed by the client
        }
        const qint64 length = reply_->header(QNetworkRequest::ContentLengthHeader).isValid()
                                  ? reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong()
                                  : -1;
        if (status_ == 200) {
            // A 200 answer carries the whole file even when a range was asked for. The bytes
            // already held must go, or the file would contain its beginning twice.
            existing_ = 0;
            total_ = length >= 0 ? std::optional<qint64>(length) : std::nullopt;
            openPart(QIODevice::Truncate);
        } else if (status_ == 206) {
            const auto range = parseContentRange(reply_->rawHeader("Content-Range"));
            // Only a range that continues exactly where the .part file ends may be appended.
            if (!range || !range->start || *range->start != existing_) {
                startOver();
                return;
            }
            // A length that cannot follow the bytes already held leaves the total unknown.
            const bool lengthFits = length >= 0 && checkedInteger(length, std::numeric_limits<qint64>::max() - existing_);
            // The total is the size of the whole file, not of this answer: 1000 bytes held and a
            // Content-Length of 4000 give 5000. That makes it comparable with received_, which
            // starts at existing_.
            total_ = range->total ? range->total
                                  : (lengthFits ? std::optional<qint64>(existing_ + length) : std::nullopt);
            openPart(QIODevice::Append);
        } else if (status_ == 416) {
            // The .part file may already be complete, so the total the server names is kept for
            // onFinished to compare.
            mode_ = Mode::discard416;
            rangeTotal416_ = std::nullopt;
            if (const auto range = parseContentRange(reply_->rawHeader("Content-Range"))) {
                rangeTotal416_ = range->total;
            }
        } else {
            mode_ = Mode::errorBody;
        }
    }

    void openPart(QIODevice::OpenMode extra) {
        received_ = existing_;
        if (!file_.open(QIODevice::WriteOnly | extra)) {
            fail(FileFailure(FileFailure::Action::createFile, part_, errno));
            return;
        }
        // Set only once the file is open, so onData cannot write to a closed file.
        mode_ = Mode::writing;
    }

    void onData() {
        if (settled_) {
            return;
        }
        // Body data can be announced before the headers were handled. The body is left unread if
        // handling them settled the run, replaced the reply or found no final status.
        if (mode_ == Mode::awaitingHeaders) {
            QNetworkReply* current = reply_;
            onHeaders();
            if (settled_ || reply_ != current || mode_ == Mode::awaitingHeaders) {
                return;
            }
        }
        const QByteArray data = reply_->readAll();
        if (mode_ == Mode::writing) {
            if (file_.write(data) != data.size()) {
                fail(FileFailure(FileFailure::Action::write, part_, errno));
                return;
            }
            received_ += data.size();
            if (onProgress_) {
                // Comes after the count is updated and is the last step here, so a callback that
                // cancels the download finds a consistent state.
                onProgress_(DownloadProgress{received_, total_});
            }
        } else if (mode_ == Mode::errorBody && errorBody_.size() < 64 * 1024) {
            errorBody_ += data;
        }
    }

    void onFinished() {
        if (settled_) {
            return;
        }
        QNetworkReply* current = reply_;
        if (mode_ == Mode::awaitingHeaders) {
            onHeaders();
            if (settled_ || reply_ != current) {
                return;  // failed, or started over with a new request
            }
        }
        // Takes the bytes still waiting in the reply before the result is judged; without this the
        // length check could miss the end of the file.
        onData();
        if (settled_ || reply_ != current) {
            return;
        }
        switch (mode_) {
        case Mode::awaitingHeaders:
            // No final status was seen: either a redirect was refused, or the connection itself
            // failed.
            if (const auto refused = refusedRedirect(reply_)) {
                fail(failureIn<NetworkFailure>(
                    catalogueText(&AppLocalizations::downloadConnectionFailed, url_.host()),
                    QStringLiteral("redirect to another host not followed: ") + *refused));
                return;
            }
            fail(failureIn<NetworkFailure>(
                catalogueText(&AppLocalizations::downloadConnectionFailed, url_.host()),
                reply_->errorString()));
            return;
        case Mode::errorBody: {
            QString text = QString::fromUtf8(errorBody_);
            if (text.size() > 500) {
                text.truncate(500);
            }
            fail(failureIn<HttpStatusFailure>(catalogueText(&AppLocalizations::downloadFailedHttp, status_),
                                              text, status_));
            return;
        }
        case Mode::discard416:
            // With nothing held no range was asked for, so starting over would only repeat the
            // same request.
            if (existing_ == 0) {
                fail(failureIn<NetworkFailure>(catalogueText(&AppLocalizations::downloadRefused),
                                               url_.toString()));
            } else if (rangeTotal416_ && *rangeTotal416_ == existing_) {
                received_ = existing_;
                verifyAndRename();
            } else {
                // The server cannot tell that the .part file is the whole file: fetch it again.
                startOver();
            }
            return;
        case Mode::writing:
            // The last bytes reach the disk here: a disk that fills now leaves the file short.
            if (!file_.flush()) {
                // errno is saved first because closing the file may overwrite it.
                const int error = errno;
                file_.close();
                fail(FileFailure(FileFailure::Action::write, part_, error));
                return;
            }
            file_.close();
            // The .part file stays after an interrupted or short transfer, so the next download
            // can continue from it.
            if (reply_->error() != QNetworkReply::NoError) {
                fail(failureIn<NetworkFailure>(catalogueText(&AppLocalizations::downloadInterrupted),
                                               reply_->errorString()));
                return;
            }
            // Possible only when the server gave a usable size: 4800 bytes received of 5000 fail
            // here, while an unknown total skips the test.
            if (total_ && received_ < *total_) {
                fail(failureIn<NetworkFailure>(catalogueText(&AppLocalizations::downloadIncomplete),
                                               QStringLiteral("%1 of %2 bytes").arg(received_).arg(*total_)));
                return;
            }
            verifyAndRename();
            return;
        }
    }

    // Drops what the .part file holds and asks for the whole file again (once per download).
    void startOver() {
        // Without this limit, a server that keeps answering with a range that does not fit would
        // be asked again forever.
        if (restarted_) {
            fail(failureIn<NetworkFailure>(
                catalogueText(&AppLocalizations::downloadInterrupted),
                QStringLiteral("the server's byte range does not continue the partial file")));
            return;
        }
        restarted_ = true;
        if (reply_) {
            // abort can emit finished at once, so the signals are cut first; otherwise onFinished
            // would run again in the middle of the restart. The reply is deleted later because
            // this may be running inside one of its signals.
            reply_->disconnect(this);
            reply_->abort();
            reply_->deleteLater();
            reply_ = nullptr;
        }
        if (file_.isOpen()) {
            file_.close();
        }
        QFile::remove(part_);
        // With no bytes held, send leaves out the Range header and asks for the whole file.
        existing_ = 0;
        received_ = 0;
        total_.reset();
        errorBody_.clear();
        send();
    }

    void verifyAndRename() {
        if (!expected_) {
            rename();
            return;
        }
        const QString part = part_;
        // The worker gets only a copy of the path, while the result is handled on the run's own
        // thread. A cancel may arrive during the hashing, hence the test of settled_ there.
        QtConcurrent::run([part] { return fileSha256Hex(part); }).then(this, [this](const QString& digest) {
            if (settled_) {
                return;
            }
            if (digest != expected_->toLower()) {
                // A file with the wrong digest must not stay: the next download would find it at
                // full size, take it as complete after a 416 answer and fail the same check again.
                QFile::remove(part_);
                fail(
                    failureIn<NetworkFailure>(catalogueText(&AppLocalizations::checksumMismatch),
                                              QStringLiteral("expected %1, got %2").arg(*expected_, digest)));
                return;
            }
            rename();
        });
    }

    void rename() {
        // rename(2) replaces an existing destination in one step.
        if (std::rename(QFile::encodeName(part_).constData(), QFile::encodeName(destination_).constData()) != 0) {
            fail(FileFailure(FileFailure::Action::move, destination_, errno));
            return;
        }
        // Set before the promise finishes, so a cancel arriving from the caller's continuation no
        // longer has an effect.
        settled_ = true;
        promise_.addResult(destination_);
        promise_.finish();
        deleteLater();
    }

    void onCancel() {
        if (!settled_) {
            fail(CancelledFailure(tooltexts::cancelled()));
        }
    }

    // Takes the failure by its concrete type, so that a cancel can be told apart at compile time.
    // Only a cancel with discardPartOnCancel_ set removes the .part file here; other failures
    // leave it for a later resume.
    template <typename Failure>
    void fail(const Failure& failure) {
        if (settled_) {
            return;
        }
        settled_ = true;
        if (reply_) {
            // As in startOver, the signals are cut before abort so that onFinished is not entered
            // again.
            reply_->disconnect(this);
            reply_->abort();
        }
        if (file_.isOpen()) {
            file_.flush();
            file_.close();
        }
        if constexpr (std::is_same_v<Failure, CancelledFailure>) {
            if (discardPartOnCancel_) {
                QFile::remove(part_);
            }
        }
        promise_.setException(failure);
        promise_.finish();
        // Callers further up the stack still read settled_ and start still returns its future, so
        // the run must not be destroyed at once.
        deleteLater();
    }

    QPointer<QNetworkAccessManager> client_;
    std::function<void(QNetworkRequest&)> authorize_;
    QUrl url_;
    QString destination_;
    QString part_;
    CancelTokenPtr cancel_;
    std::function<void(const DownloadProgress&)> onProgress_;
    std::optional<QString> expected_;
    int transferTimeoutMs_;
    bool discardPartOnCancel_;
    QPromise<QString> promise_;
    QFile file_;
    QNetworkReply* reply_ = nullptr;
    Mode mode_ = Mode::awaitingHeaders;
    int status_ = 0;
    // The bytes the .part file held when the request was sent; 0 once the server sends the whole
    // file.
    qint64 existing_ = 0;
    qint64 received_ = 0;
    std::optional<qint64> total_;
    std::optional<qint64> rangeTotal416_;
    QByteArray errorBody_;
    bool restarted_ = false;
    // Once true the run has its outcome, and later signals, digests and cancels are ignored.
    bool settled_ = false;
};

}  // namespace

HttpDownloader::HttpDownloader(QNetworkAccessManager* client, std::function<void(QNetworkRequest&)> authorize)
    : client_(client), authorize_(std::move(authorize)) {}

QFuture<QString> HttpDownloader::download(const QUrl& url, const QString& destination, CancelTokenPtr cancel,
                                          std::function<void(const DownloadProgress&)> onProgress,
                                          std::optional<QString> expectedSha256) const {
    // The run has no parent and owns itself. Its deferred deletion and the network signals need an
    // event loop in the calling thread, which must be the client's thread.
    auto* run = new DownloadRun(client_.data(), authorize_, url, destination, std::move(cancel), std::move(onProgress),
                                std::move(expectedSha256), transferTimeoutMs_, discardPartOnCancel_);
    return run->start();
}

void abortOnCancel(QNetworkReply* reply, const CancelTokenPtr& cancel) {
    if (!reply || !cancel) {
        return;
    }
    // The guard covers a reply deleted before the cancel, and isRunning leaves one that has
    // already finished as it is. An aborted reply still emits finished, where its user sees the
    // error.
    QPointer<QNetworkReply> guard(reply);
    cancel->onCancel(reply, [guard] {
        if (guard && guard->isRunning()) {
            guard->abort();
        }
    });
}

}  // namespace cutloom
