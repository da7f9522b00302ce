#pragma once
// The decoded pictures of the preview's image clips, sticker files, canvas background images and
// overlay thumbnails. Each path is decoded once, on the global thread pool; until its decode
// reports back imageFor() gives a null image (the caller leaves that layer out for the frame) and
// changed() tells when to build again. A decoded picture stays the same QImage for as long as the
// cache lives, so renderers keyed by QImage::cacheKey() upload it once. A file that is missing or
// cannot be decoded is remembered as broken; nothing touches the file system per frame.
//
// UI thread only (the decodes report back on it).

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

namespace cutloom {

class PreviewImageCache : public QObject {
    Q_OBJECT
public:
    // The longest side a decoded picture keeps (larger files are scaled down while decoding).
    static constexpr int kMaxSide = 4096;

    explicit PreviewImageCache(QObject* parent = nullptr);
    ~PreviewImageCache() override;

    // The picture of `path` (premultiplied ARGB32); a null image while it is being decoded, when it
    // is broken, or for an empty path. The first call for a path starts its decode.
    QImage imageFor(const QString& path);
    // The decode of `path` finished without a picture (missing, unreadable, not an image).
    bool isBroken(const QString& path) const;
    // A decode of `path` has been started and not reported back yet.
    bool isPending(const QString& path) const;
    // Decodes that have not reported back yet.
    int pendingCount() const { return int(pending_.size()); }
    // Forgets every picture and broken flag (files changed on disk); decodes start again on demand.
    void clear();

Q_SIGNALS:
    // A decode finished (a picture arrived or a path turned out broken).
    void changed();

private:
    void finish(quint64 generation, const QString& path, const QImage& image);

    QHash<QString, QImage> images_;
    QSet<QString> broken_;
    QSet<QString> pending_;
    quint64 generation_ = 0;
};

} // namespace cutloom
