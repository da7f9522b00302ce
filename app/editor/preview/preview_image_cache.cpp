/*
 * Answers picture lookups from memory without blocking the caller: a miss starts a decode on a
 * worker thread, and a watcher carries the result back to the cache's thread. A path goes from
 * pending to stored or broken, and a lookup checks these before it starts a decode. Clearing
 * raises a generation number, so a result whose decode began earlier is dropped when it arrives.
 */
#include "app/editor/preview/preview_image_cache.h"

#include <QFutureWatcher>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

namespace cutloom {

namespace {

// Runs on the worker: the file's picture, scaled down to kMaxSide, premultiplied; null when the
// file is missing or is not a picture.
QImage decodeImage(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // An 8000 × 2000 file is read at 4096 × 1024. Where the reader can't tell the size up front,
    // the picture is read unscaled.
    if (size.isValid() &&
        (size.width() > PreviewImageCache::kMaxSide || size.height() > PreviewImageCache::kMaxSide)) {
        reader.setScaledSize(
            size.scaled(PreviewImageCache::kMaxSide, PreviewImageCache::kMaxSide, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return image;
}

} // namespace

PreviewImageCache::PreviewImageCache(QObject* parent) : QObject(parent) {}

// The watchers are children: a decode still running reports to nobody.
PreviewImageCache::~PreviewImageCache() = default;

QImage PreviewImageCache::imageFor(const QString& path) {
    if (path.isEmpty())
        return {};
    if (const auto found = images_.constFind(path); found != images_.constEnd())
        return *found;
    if (broken_.contains(path) || pending_.contains(path))
        return {};
    pending_.insert(path);
    const quint64 generation = generation_;
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation, path] {
        const QImage image = watcher->result();
        watcher->deleteLater();
        finish(generation, path, image);
    });
    // Set after the connection, so a quick decode can't finish before anyone listens.
    watcher->setFuture(QtConcurrent::run(decodeImage, path));
    return {};
}

bool PreviewImageCache::isBroken(const QString& path) const {
    return broken_.contains(path);
}

bool PreviewImageCache::isPending(const QString& path) const {
    return pending_.contains(path);
}

void PreviewImageCache::clear() {
    ++generation_;
    images_.clear();
    broken_.clear();
    // Dropping the pending paths too lets a path be decoded again while its old decode still runs.
    pending_.clear();
}

void PreviewImageCache::finish(quint64 generation, const QString& path, const QImage& image) {
    if (generation != generation_)
        return; // cleared meanwhile: the path decodes again on demand
    // The sets are settled before changed() goes out, so a slot that calls imageFor() at once sees
    // the outcome.
    pending_.remove(path);
    if (image.isNull()) {
        broken_.insert(path);
    } else {
        images_.insert(path, image);
    }
    Q_EMIT changed();
}

} // namespace cutloom
