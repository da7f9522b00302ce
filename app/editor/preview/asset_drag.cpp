/*
 * Starts library drags and reads them back on drop. Each drag wraps its payload in an
 * AssetDropMimeData whose bytes are the process id, a colon and a fresh serial, while the payload
 * itself travels as a member of that object. assetDropOf therefore has to cast the mime object to
 * reach it, whereas hasAssetDropType looks at the format alone and can say yes where assetDropOf
 * returns nothing.
 */
#include "app/editor/preview/asset_drag.h"

#include "app/ui/tile_grid.h"

#include <QCoreApplication>
#include <QDrag>
#include <QUrl>
#include <QWidget>
#include <atomic>

namespace cutloom {

namespace {

QByteArray tagFor(quint64 serial) {
    return QByteArray::number(QCoreApplication::applicationPid()) + ':' + QByteArray::number(serial);
}

quint64 nextSerial() {
    static std::atomic<quint64> serial{0};
    return ++serial;
}

}  // namespace

AssetDropMimeData::AssetDropMimeData(AssetDrop payload) : payload_(std::move(payload)) {
    setData(QString::fromLatin1(kAssetDropMimeType), tagFor(nextSerial()));
}

bool hasAssetDropType(const QMimeData* mime) {
    return mime && mime->hasFormat(QString::fromLatin1(kAssetDropMimeType));
}

std::optional<AssetDrop> assetDropOf(const QMimeData* mime) {
    const auto* own = qobject_cast<const AssetDropMimeData*>(mime);
    if (!own) return std::nullopt;
    // Our own object, and its tag names this process.
    const QByteArray tag = own->data(QString::fromLatin1(kAssetDropMimeType));
    // The colon belongs to the prefix: without it process 12 would also match a tag of process
    // 123, such as "123:7".
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + ':';
    if (!tag.startsWith(pid)) return std::nullopt;
    return own->payload();
}

QStringList localFilesOf(const QMimeData* mime) {
    // The same rule as every page that takes dropped files.
    return localFilePaths(mime);
}

Qt::DropAction startAssetDrag(QWidget* source, const AssetDrop& payload, const QPixmap& chip) {
    auto* drag = new QDrag(source);
    drag->setMimeData(new AssetDropMimeData(payload));
    if (!chip.isNull()) {
        drag->setPixmap(chip);
        drag->setHotSpot(QPoint(chip.width() / 2, chip.height() / 2));
    }
    return drag->exec(Qt::CopyAction, Qt::CopyAction);
}

}  // namespace cutloom
