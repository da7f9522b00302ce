#pragma once
// The tiles of the look tabs (effects, transitions, filter presets): library tiles whose tap
// previews the look and whose add button applies it, and that can be dragged onto the timeline or
// the preview with their payload. The transition tile shows its transition between the letter cards
// at 40 % at rest and loops it while the pointer is on the tile. UI thread only.

#include "app/editor/edits/asset_drop.h"
#include "app/editor/panels/asset_tile.h"

#include <QIcon>
#include <QPixmap>
#include <QPoint>
#include <functional>
#include <optional>

class QVariantAnimation;

namespace cutloom {

class TransitionView;

// The chip a drag shows under the pointer, made by the side panel (label, icon).
using DragChipFunction = std::function<QPixmap(const QString& label, const QIcon& icon)>;

class LookTile : public AssetTile {
    Q_OBJECT
public:
    LookTile(QWidget* preview, AssetTileInput input, AssetDrop payload, QIcon chipIcon, DragChipFunction chip = {},
             QWidget* parent = nullptr);

    const AssetDrop& payload() const { return payload_; }
    // The selected flag anew, the actions kept.
    void setSelected(bool selected);
    int dragsStarted() const { return drags_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    AssetDrop payload_;
    QIcon chipIcon_;
    DragChipFunction chip_;
    std::optional<QPoint> pressAt_;
    int drags_ = 0;
};

class TransitionTile : public LookTile {
    Q_OBJECT
public:
    static constexpr int kLoopMs = 1200;
    static constexpr double kRestProgress = 0.4;

    TransitionTile(TransitionType type, AssetTileInput input, DragChipFunction chip = {}, QWidget* parent = nullptr);

    TransitionType type() const { return type_; }
    TransitionView* view() const { return view_; }
    bool isLooping() const;
    double progress() const;

private:
    void hover(bool on);

    TransitionType type_;
    TransitionView* view_;
    QVariantAnimation* loop_;
};

}  // namespace cutloom
