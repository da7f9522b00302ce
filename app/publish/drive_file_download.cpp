// DriveConnection::downloadFile: a file's content into a local file, through the resumable
// downloader, with the connection's bearer token.

#include "app/publish/drive_connection.h"

#include "app/l10n/catalogue_texts.h"
#include "app/l10n/localizations.h"
#include "app/tools/http_downloader.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPromise>

namespace cutloom {

namespace {

AppLocalizationsPtr l10n() { return defaultLocalizations(); }

// Runs `k` on the UI thread with the finished future, whether it holds a result, a failure or was
// cancelled. A watcher follows the future, so a cancelled future is delivered like any other.
template <typename T, typename K>
void whenDone(QFuture<T> future, K k) {
    auto* watcher = new QFutureWatcher<T>(QCoreApplication::instance());
    QObject::connect(watcher, &QFutureWatcherBase::finished, QCoreApplication::instance(),
                     [watcher, k = std::move(k)]() mutable {
                         watcher->deleteLater();
                         k(watcher->future());
                     });
    watcher->setFuture(future);
}

}  // namespace

QFuture<QString> DriveConnection::downloadFile(const QString& fileId, const QString& destination, CancelTokenPtr cancel,
                                               std::function<void(const DownloadProgress&)> onProgress) const {
    try {
        requireDriveFileId(fileId);
    } catch (const AppFailure& f) {
        return QtFuture::makeExceptionalFuture<QString>(f);
    }
    if (!authorization_) {
        return QtFuture::makeExceptionalFuture<QString>(
            failureIn<NetworkFailure>(catalogueText(&AppLocalizations::connectionLost), QStringLiteral("not signed in to Google")));
    }
    if (cancel && cancel->isCancelled()) {
        return QtFuture::makeExceptionalFuture<QString>(CancelledFailure(l10n()->cancelledStatus()));
    }
    const QUrl url = driveMediaUrl(options_.apiBase, fileId);
    const QPointer<QNetworkAccessManager> http = http_;
    const int transferTimeoutMs = options_.transferTimeoutMs;
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    auto finishWith = [promise](QFuture<QString> done) {
        try {
            promise->addResult(done.result());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    };
    // The token is asked for once, just before the download: the downloader's requests (a resume,
    // a start over) follow within the token's lifetime of at least five minutes. A token Drive turns
    // down (401: revoked, or the clocks disagree) is refreshed once and the download made again with
    // the new one; a refresh Google refuses ends it with that refusal (the sign-in has expired), not
    // with Drive's 401.
    const std::shared_ptr<DriveAuthorization> authorization = authorization_;
    auto run = std::make_shared<std::function<void(QFuture<QString>, bool)>>();
    *run = [=](QFuture<QString> token, bool refreshed) {
        QString bearer;
        try {
            if (token.resultCount() == 0) {
                token.waitForFinished();
                throw failureIn<NetworkFailure>(catalogueText(&AppLocalizations::connectionLost), QStringLiteral("no access token"));
            }
            bearer = token.result();
        } catch (...) {
            const auto failed = promise;
            failed->setException(std::current_exception());
            failed->finish();
            *run = nullptr;  // ends this function's own captures: nothing of them is used after it
            return;
        }
        HttpDownloader downloader(http.data(), [bearer](QNetworkRequest& request) {
            request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
        });
        downloader.setTransferTimeout(transferTimeoutMs);
        whenDone(downloader.download(url, destination, cancel, onProgress), [=](QFuture<QString> done) {
            bool turnedDown = false;
            try {
                done.waitForFinished();
            } catch (const HttpStatusFailure& f) {
                turnedDown = f.status() == 401;
            } catch (...) {
            }
            if (turnedDown && !refreshed && !(cancel && cancel->isCancelled())) {
                whenDone(authorization->refreshedAccessToken(bearer),
                         [run](QFuture<QString> fresh) { if (*run) (*run)(fresh, true); });
                return;
            }
            *run = nullptr;
            finishWith(done);
        });
    };
    whenDone(authorization_->accessToken(), [run](QFuture<QString> token) { (*run)(token, false); });
    return future;
}

}  // namespace cutloom
