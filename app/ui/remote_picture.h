#pragma once
// The one loader of pictures named by outside addresses (video thumbnails, news covers, banner and
// article pictures): http and https only, each redirect checked again, never more than `limit`
// bytes read, a total deadline. The picture is decoded on the UI thread once it has arrived.
// Deleting the loader abandons the request.

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace cutloom {

class RemotePicture : public QObject {
    Q_OBJECT
public:
    // Whether the address (and every redirect target) may be fetched, besides being a web address
    // (isWebAddress).
    using Allowed = std::function<bool(const QUrl&)>;
    static constexpr qint64 kDefaultLimit = 8 * 1024 * 1024;
    static constexpr int kDeadlineMs = 15000;

    // Starts at once; settled() follows exactly once, from the event loop (also for an address that
    // is refused at once).
    RemotePicture(QNetworkAccessManager* client, const QUrl& url, Allowed allowed = {}, QObject* parent = nullptr,
                  qint64 limit = kDefaultLimit);
    ~RemotePicture() override;

    bool isSettled() const { return settled_; }
    const QImage& image() const { return image_; }

Q_SIGNALS:
    // A null image when the picture did not load.
    void settled(const QImage& image);

private:
    void settle(const QByteArray& bytes);
    void abandon();
    QPointer<QNetworkReply> reply_;
    Allowed allowed_;
    qint64 limit_;
    QImage image_;
    bool settled_ = false;
};

// `image` scaled to cover `size` (cropped in the middle) with rounded corners of `radius`.
QPixmap coverPixmap(const QImage& image, const QSize& size, qreal radius);

}  // namespace cutloom
