/*
 * Fetches one picture over the network and reports the outcome once, as an image or a null one.
 * The constructor starts the request and wires up the ways it can end: a finished reply, a refused
 * redirect, too many bytes or the deadline. The last three go through abandon, and all of them
 * meet in settle, where the first to arrive wins.
 */
#include "app/ui/remote_picture.h"

#include "app/core/capped_reply.h"
#include "app/core/web_address.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace cutloom {

RemotePicture::RemotePicture(QNetworkAccessManager* client, const QUrl& url, Allowed allowed, QObject* parent, qint64 limit)
    : QObject(parent), allowed_(std::move(allowed)), limit_(limit) {
    const auto permitted = [this](const QUrl& target) { return isWebAddress(target) && (!allowed_ || allowed_(target)); };
    if (client == nullptr || !permitted(url)) {
        // Put off to the event loop, so the caller can connect to settled() first.
        QTimer::singleShot(0, this, [this] { settle({}); });
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(kDeadlineMs);
    // With this policy Qt holds each redirect until redirectAllowed is emitted.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    reply_ = client->get(request);
    QNetworkReply* reply = reply_.data();
    // The transfer time-out counts only silence; a trickling server meets this one.
    QTimer::singleShot(kDeadlineMs, this, [this] { abandon(); });
    connect(reply, &QNetworkReply::redirected, this, [this, reply, permitted](const QUrl& target) {
        // A redirect target may be relative; resolving it gives the check a full address.
        if (permitted(reply->url().resolved(target))) {
            Q_EMIT reply->redirectAllowed();
        } else {
            abandon();
        }
    });
    // Pictures here are small; anything larger than the limit is not read to its end, and no more
    // than the limit is held while it arrives.
    QPointer<RemotePicture> self(this);
    const std::shared_ptr<CappedReplyBody> body = CappedReplyBody::read(reply, limit_, [self] {
        if (self) self->abandon();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, body] {
        reply->deleteLater();
        QByteArray bytes;
        if (reply->error() == QNetworkReply::NoError) {
            body->drain();
            // A failed or oversized reply leaves the bytes empty, which settle turns into a null
            // image.
            if (!body->overCap()) bytes = body->body();
        }
        settle(bytes);
    });
}

RemotePicture::~RemotePicture() {
    if (reply_) {
        // abort() emits finished, so the connections to this object are cut first; otherwise the
        // handler would run on a loader being destroyed.
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void RemotePicture::abandon() {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
        reply_ = nullptr;
    }
    settle({});
}

void RemotePicture::settle(const QByteArray& bytes) {
    if (settled_) return;
    settled_ = true;
    if (!bytes.isEmpty()) image_.loadFromData(bytes);
    // Emitted after the flag and the image are set, so a slot can read both from the loader.
    Q_EMIT settled(image_);
}

QPixmap coverPixmap(const QImage& image, const QSize& size, qreal radius) {
    if (image.isNull() || size.isEmpty()) return {};
    // Scales until both sides cover the size, then cuts the overhang evenly: a 400x200 image for
    // 100x100 becomes 200x100 and is copied from x = 50.
    const QImage filled = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QImage cropped =
        filled.copy((filled.width() - size.width()) / 2, (filled.height() - size.height()) / 2, size.width(), size.height());
    QPixmap rounded(size);
    // A new pixmap's contents are undefined, and the corners outside the clip are not drawn.
    rounded.fill(Qt::transparent);
    QPainter p(&rounded);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    p.setClipPath(clip);
    p.drawImage(0, 0, cropped);
    p.end();
    return rounded;
}

}  // namespace cutloom
