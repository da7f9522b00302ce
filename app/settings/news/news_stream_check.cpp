#include "app/settings/news/news_stream_check.h"

#include "app/core/app_failure.h"
#include "app/core/capped_reply.h"
#include "app/core/web_address.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QTimer>
#include <memory>

namespace cutloom {

QList<QUrl> playlistAddresses(const QByteArray& playlist, const QUrl& base) {
    static const QRegularExpression uriAttribute(QStringLiteral("URI=\"([^\"]*)\""), QRegularExpression::CaseInsensitiveOption);
    QList<QUrl> addresses;
    for (const QByteArray& raw : playlist.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty()) continue;
        if (line.startsWith(QLatin1Char('#'))) {
            for (auto it = uriAttribute.globalMatch(line); it.hasNext();) addresses << base.resolved(QUrl(it.next().captured(1)));
            continue;
        }
        addresses << base.resolved(QUrl(line));
    }
    return addresses;
}

namespace {

bool isPlaylist(QNetworkReply* reply) {
    const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString().toLower();
    return type.contains(QLatin1String("mpegurl")) || reply->url().path().toLower().endsWith(QLatin1String(".m3u8")) ||
           reply->url().path().toLower().endsWith(QLatin1String(".m3u"));
}

}  // namespace

QFuture<QUrl> checkStreamAddress(QNetworkAccessManager* http, const QUrl& url, std::function<bool(const QUrl&)> allowed) {
    auto promise = std::make_shared<QPromise<QUrl>>();
    promise->start();
    QFuture<QUrl> future = promise->future();
    const auto permitted = [allowed](const QUrl& target) { return isWebAddress(target) && allowed && allowed(target); };
    auto settled = std::make_shared<bool>(false);
    const auto fail = [promise, settled](const QString& detail) {
        if (*settled) return;
        *settled = true;
        promise->setException(AppFailure(QStringLiteral("the video cannot be played"), detail));
        promise->finish();
    };
    const auto succeed = [promise, settled](const QUrl& answered) {
        if (*settled) return;
        *settled = true;
        promise->addResult(answered);
        promise->finish();
    };
    if (!permitted(url)) {
        fail(QStringLiteral("the video's address is not the vendor's nor a public one: ") + url.host());
        return future;
    }
    if (http == nullptr) {
        fail(QStringLiteral("no HTTP client"));
        return future;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(kStreamCheckDeadlineMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply* reply = http->get(request);
    QPointer<QNetworkReply> guard(reply);
    const auto stop = [guard] {
        if (!guard) return;
        guard->disconnect();
        guard->abort();
        guard->deleteLater();
    };
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [fail, stop] {
        fail(QStringLiteral("the video's address did not answer in time"));
        stop();
    });
    deadline->start(kStreamCheckDeadlineMs);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, permitted, fail, stop](const QUrl& target) {
        const QUrl next = reply->url().resolved(target);
        if (permitted(next)) {
            Q_EMIT reply->redirectAllowed();
            return;
        }
        fail(QStringLiteral("the video's address redirects off the feed's hosts: ") + next.host());
        stop();
    });
    // A video file's answer is known by its head: the rest is the player's to fetch. Asked before
    // the playlist's cap, which a video's length would pass.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, succeed, stop] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400) return;  // a redirect, asked about above
        if (status >= 200 && status < 300 && !isPlaylist(reply)) {
            succeed(reply->url());
            stop();
        }
    });
    const std::shared_ptr<CappedReplyBody> body = CappedReplyBody::read(reply, kMaxPlaylistBytes, [fail, stop] {
        fail(QStringLiteral("the video's playlist is larger than %1 bytes").arg(kMaxPlaylistBytes));
        stop();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, body, permitted, succeed, fail] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
            fail(QStringLiteral("the video's address answers %1: %2").arg(status).arg(reply->errorString()));
            return;
        }
        body->drain();
        for (const QUrl& entry : playlistAddresses(body->body(), reply->url())) {
            if (!permitted(entry)) {
                fail(QStringLiteral("the video's playlist names an address off the feed's hosts: ") + entry.host());
                return;
            }
        }
        succeed(reply->url());
    });
    return future;
}

}  // namespace cutloom
