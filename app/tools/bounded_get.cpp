/*
 * Runs one GET and folds each way it can end into a single BoundedAnswer. A finished reply, the
 * deadline, a refused redirect and the body reader's give-up call all end in the same settle step,
 * which keeps the first outcome and ignores later ones. The caller then passes the answer to
 * decodeAnswerText if it wants text.
 */
#include "app/tools/bounded_get.h"

#include "app/core/capped_reply.h"
#include "app/core/web_address.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QStringDecoder>
#include <QTimer>
#include <memory>

namespace cutloom {

QFuture<BoundedAnswer> boundedGet(QNetworkAccessManager* client, const QUrl& url, int deadlineMs, qint64 maxBodyBytes) {
    auto promise = std::make_shared<QPromise<BoundedAnswer>>();
    promise->start();
    QFuture<BoundedAnswer> future = promise->future();
    if (client == nullptr || !isWebAddress(url)) {
        promise->addResult(BoundedAnswer{});
        promise->finish();
        return future;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(deadlineMs);
    // With this policy Qt holds each redirect until redirectAllowed is emitted, so the handler
    // below can check the target before it is contacted.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply* reply = client->get(request);
    // Shared because copies of settle sit in several handlers and must see the same flag.
    auto settled = std::make_shared<bool>(false);
    const auto settle = [promise, settled](const BoundedAnswer& answer) {
        if (*settled) return;
        *settled = true;
        promise->addResult(answer);
        promise->finish();
    };
    // Settling can run a caller's continuation at once, and that may destroy the client together
    // with its reply; the guard then reads null.
    QPointer<QNetworkReply> guard(reply);
    const auto giveUp = [guard, settle] {
        settle(BoundedAnswer{});
        if (guard) {
            // Disconnected first, because abort emits finished and would run the handler below.
            guard->disconnect();
            guard->abort();
            guard->deleteLater();
        }
    };
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, giveUp);
    deadline->start(deadlineMs);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, giveUp](const QUrl& target) {
        // A redirect target may be relative, so it is resolved against the address that sent it.
        if (isWebAddress(reply->url().resolved(target))) {
            Q_EMIT reply->redirectAllowed();
        } else {
            giveUp();
        }
    });
    const std::shared_ptr<CappedReplyBody> body = CappedReplyBody::read(reply, maxBodyBytes, giveUp);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, body, settle] {
        reply->deleteLater();
        BoundedAnswer answer;
        if (reply->error() == QNetworkReply::NoError || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            body->drain();
            // Codes from ContentAccessDenied up are the server's own replies, such as a 404 with
            // its page. Lower ones are network failures, where the body may be cut short.
            const bool whole = reply->error() == QNetworkReply::NoError || reply->error() >= QNetworkReply::ContentAccessDenied;
            if (whole && !body->overCap()) {
                answer.arrived = true;
                answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                answer.contentType = reply->rawHeader("Content-Type");
                answer.body = body->body();
            }
        }
        settle(answer);
    });
    return future;
}

std::optional<QString> decodeAnswerText(const BoundedAnswer& answer) {
    const QByteArray type = answer.contentType.trimmed().toLower();
    QByteArray charset;
    const QList<QByteArray> parts = type.split(';');
    // Part 0 is the media type. If the charset is given twice, the last one counts.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        if (part.startsWith("charset=")) {
            charset = part.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"')) charset = charset.mid(1, charset.size() - 2);
        }
    }
    if (charset.isEmpty()) {
        charset = parts.value(0).trimmed() == "application/json" ? QByteArray("utf-8") : QByteArray("iso-8859-1");
    }
    // Stateless: the body is whole, so a character cut off at its end is an error, not a wait for more.
    QStringDecoder decoder(charset.constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid()) return std::nullopt;
    QString text = decoder.decode(answer.body);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace cutloom
