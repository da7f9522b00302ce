#pragma once
// The editor's media library as it stands for now: the project's media assets as a wrapping grid of
// AssetTiles in a scrolling column. A tap (or Enter, or the add button) inserts the asset; dragging a
// tile starts a library drag whose payload the timeline takes. The grid is made anew only when the
// list of assets differs from the one shown. UI thread only.

#include "app/data/rows.h"

#include <QList>
#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace cutloom {

class AssetTile;
class FlowLayout;

class EditorAssetLibrary : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        // Inserts the asset at the playhead.
        std::function<void(const MediaAsset& asset)> insert;
        // Starts a library drag of the asset from the tile (blocks while the drag runs).
        std::function<void(const MediaAsset& asset, QWidget* tile)> drag;
    };

    explicit EditorAssetLibrary(Actions actions, QWidget* parent = nullptr);

    // Shows the assets in this order; the same list again changes nothing.
    void setAssets(const QList<MediaAsset>& assets);
    const QList<MediaAsset>& assets() const { return assets_; }
    QList<AssetTile*> tiles() const { return tiles_; }
    QLabel* titleLabel() const { return title_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void retranslate();

    Actions actions_;
    QList<MediaAsset> assets_;
    QList<AssetTile*> tiles_;
    QLabel* title_ = nullptr;
    QLabel* empty_ = nullptr;
    QWidget* grid_ = nullptr;
    FlowLayout* flow_ = nullptr;
    // The tile pressed with the left button and where, until the release or a drag.
    QWidget* pressedTile_ = nullptr;
    QPoint pressAt_;
};

}  // namespace cutloom
