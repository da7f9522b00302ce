#pragma once
// Library drags inside the application: a QDrag whose mime data carries the AssetDrop itself under
// a private type, so the drop receives the very payload that was picked up (identity equality of
// AssetDrop survives). The type's bytes name this process and the payload's serial number; a drop
// from another process carries the type but no payload here and is refused.
//
// Desktop drops arrive as "text/uri-list"; localFilesOf keeps the local files of such a list.
//
// UI thread only.

#include "app/editor/edits/asset_drop.h"

#include <QMimeData>
#include <QPixmap>
#include <QStringList>
#include <optional>

class QWidget;

namespace cutloom {

inline constexpr char kAssetDropMimeType[] = "application/x-cutloom-asset-drop";

class AssetDropMimeData : public QMimeData {
    Q_OBJECT
public:
    explicit AssetDropMimeData(AssetDrop payload);
    const AssetDrop& payload() const { return payload_; }

private:
    AssetDrop payload_;
};

// The payload of an in-process library drag; none for any other mime data.
std::optional<AssetDrop> assetDropOf(const QMimeData* mime);
// Whether the mime data announces a library drag (the payload may still be foreign).
bool hasAssetDropType(const QMimeData* mime);
// The local file paths of a desktop drop, in drop order; remote URLs are left out.
QStringList localFilesOf(const QMimeData* mime);
// Starts a library drag from `source` with the payload (blocks in QDrag::exec like every drag).
// `chip`, when given, is what follows the pointer.
Qt::DropAction startAssetDrag(QWidget* source, const AssetDrop& payload, const QPixmap& chip = QPixmap());

}  // namespace cutloom
