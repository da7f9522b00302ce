#include "app/core/capped_reply.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>

namespace cutloom {

CappedReplyBody::CappedReplyBody(QNetworkReply* reply, qint64 cap, std::function<void()> onOverCap)
    : reply_(reply), cap_(std::max<qint64>(cap, 0)), onOverCap_(std::move(onOverCap)) {}

std::shared_ptr<CappedReplyBody> CappedReplyBody::read(QNetworkReply* reply, qint64 cap, std::function<void()> onOverCap) {
    std::shared_ptr<CappedReplyBody> body(new CappedReplyBody(reply, cap, std::move(onOverCap)));
    const qint64 bound = std::min(body->cap_ + 1, kReadBufferBytes);
    reply->setReadBufferSize(bound);
    // A followed redirect is fetched by a new request inside the reply, which Qt starts from a
    // posted call after the redirect was reported and does not hand the bound: it is handed again
    // once that request exists (two posted calls later, after Qt's own).
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, bound] {
        QMetaObject::invokeMethod(reply, [reply, bound] {
            QMetaObject::invokeMethod(reply, [reply, bound] { reply->setReadBufferSize(bound); }, Qt::QueuedConnection);
        }, Qt::QueuedConnection);
    });
    // The reply owns the connections; they hold the body weakly, so a body the caller let go of
    // stops reading.
    const std::weak_ptr<CappedReplyBody> weak = body;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [weak] {
        const std::shared_ptr<CappedReplyBody> self = weak.lock();
        if (!self || self->overCap_) return;
        const QVariant length = self->reply_->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > self->cap_) self->exceeded();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [weak] {
        if (const std::shared_ptr<CappedReplyBody> self = weak.lock()) self->take();
    });
    return body;
}

void CappedReplyBody::drain() { take(); }

void CappedReplyBody::take() {
    // Every byte available is taken, so that the network thread may go on; past the cap by one
    // byte is enough to know the answer is too long.
    while (!overCap_ && reply_->bytesAvailable() > 0) {
        const QByteArray piece = reply_->read(std::min(reply_->bytesAvailable(), cap_ + 1 - body_.size()));
        if (piece.isEmpty()) break;
        body_.append(piece);
        if (body_.size() > cap_) exceeded();
    }
}

void CappedReplyBody::exceeded() {
    if (overCap_) return;
    overCap_ = true;
    body_ = QByteArray();
    if (onOverCap_) onOverCap_();
    // The callback may have aborted (and let go of) the reply already; aborting again is harmless
    // while the reply lives, and it lives until its deleteLater runs.
    reply_->abort();
}

}  // namespace cutloom
