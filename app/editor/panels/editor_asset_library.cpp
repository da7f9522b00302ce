/*
 * Shows the project's media as a grid of tiles and turns gestures on them into the host's insert
 * and drag actions. New lists come in through setAssets, which rebuilds the tiles only when
 * something visible changed. Each tile gets a picture that starts as an icon and switches to the
 * thumbnail once a worker thread has decoded it. Taps arrive through the tile's own callbacks,
 * drags through an event filter on the tiles, and both look the asset up by id in assets_ at that
 * moment.
 */
#include "app/editor/panels/editor_asset_library.h"

#include "app/editor/panels/asset_tile.h"
#include "app/l10n/localizations.h"
#include "app/ui/flow_layout.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace cutloom {

namespace {

// The picture of an asset's tile: its thumbnail, read off the UI thread and cropped to fill the
// card, or the icon of its kind on a dark card while there is none.
class AssetPicture : public QWidget {
public:
    AssetPicture(const MediaAsset& asset, QWidget* parent = nullptr) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // An asset without a positive width and height counts as sound, whatever its duration.
        // With both sizes, a duration above 0 makes it a movie and 0 a still image.
        const bool picture = asset.width.value_or(0) > 0 && asset.height.value_or(0) > 0;
        icon_ = shellIcon(!picture ? QStringLiteral("audiotrack")
                          : asset.durationMs > 0 ? QStringLiteral("movie")
                                                 : QStringLiteral("image"),
                          theme::secondaryText);
        const QString thumbnail = asset.thumbnailPath.value_or(QString());
        if (thumbnail.isEmpty()) return;
        // The worker gets only a copy of the path and touches no widget. The result is handled on
        // this widget's thread, and the pointer guards against a tile that was removed while its
        // thumbnail was being read.
        QPointer<AssetPicture> self(this);
        QtConcurrent::run([thumbnail]() -> QImage {
            if (!QFileInfo(thumbnail).isFile()) return {};
            QImageReader reader(thumbnail);
            reader.setAutoTransform(true);
            // The reader can often tell the size without decoding, so a 4000 x 3000 picture is
            // decoded straight to 320 x 240. If the size is unknown, the picture is read in full.
            const QSize size = reader.size();
            // Two card widths are plenty for the tile.
            if (size.isValid() && size.width() > 320) reader.setScaledSize(size.scaled(320, 320, Qt::KeepAspectRatio));
            return reader.read();
        }).then(this, [self](const QImage& image) {
            // A missing or unreadable thumbnail gives a null image, and the icon simply stays.
            if (!self || image.isNull()) return;
            self->image_ = image;
            self->update();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), theme::surfaceHigh);
        if (!image_.isNull()) {
            // Scales the picture until it covers the whole card and centres it, so the excess is
            // cut off evenly. On a 160 x 90 card a 320 x 240 picture becomes 160 x 120 and starts
            // at y = -15, losing 15 rows at the top and at the bottom.
            const QSize fill = image_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRect target(QPoint((width() - fill.width()) / 2, (height() - fill.height()) / 2), fill);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, image_);
            return;
        }
        const int side = std::min(width(), height()) / 3;
        icon_.paint(&p, QRect((width() - side) / 2, (height() - side) / 2, side, side));
    }

private:
    QIcon icon_;
    QImage image_;
};

// What decides a tile's look: a change of any of these makes the grid anew.
bool sameTiles(const QList<MediaAsset>& a, const QList<MediaAsset>& b) {
    // Rows are compared position by position, so the same assets in another order count as
    // different.
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || a[i].title != b[i].title || a[i].thumbnailPath != b[i].thumbnailPath ||
            a[i].durationMs != b[i].durationMs || a[i].width != b[i].width) {
            return false;
        }
    }
    return true;
}

}  // namespace

EditorAssetLibrary::EditorAssetLibrary(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("editorAssetLibrary"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    title_ = plainLabel(this);
    theme::setTextStyle(title_, 13, 700, Qt::white);
    column->addWidget(title_);
    empty_ = plainLabel(this);
    empty_->setWordWrap(true);
    theme::setTextColour(empty_, theme::secondaryText);
    column->addWidget(empty_);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The tiles take the focus (and are scrolled into sight), not the scrolling area around them.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The scroll area takes ownership of the grid in setWidget; the tiles are children of the
    // grid.
    grid_ = new QWidget;
    grid_->setObjectName(QStringLiteral("editorAssetGrid"));
    flow_ = new FlowLayout(10, grid_);
    flow_->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(grid_);
    column->addWidget(scroll, 1);
    retranslate();
    rebuild();
}

void EditorAssetLibrary::setAssets(const QList<MediaAsset>& assets) {
    if (sameTiles(assets, assets_)) {
        // Same tiles; the rows may still differ in what a drop carries (a new local path).
        assets_ = assets;
        return;
    }
    assets_ = assets;
    rebuild();
}

void EditorAssetLibrary::rebuild() {
    // Deletion is deferred because a rebuild can be set off from within a tile's own tap, when the
    // host answers an insert with a new list. The pressed tile is forgotten first so that
    // pressedTile_ does not outlive it.
    for (AssetTile* tile : std::as_const(tiles_)) {
        if (tile == pressedTile_) pressedTile_ = nullptr;
        flow_->removeWidget(tile);
        tile->deleteLater();
    }
    tiles_.clear();
    for (qsizetype i = 0; i < assets_.size(); ++i) {
        // The actions keep the id and not the index or the row, as setAssets may replace assets_
        // without making new tiles. A tap on an asset that is no longer listed does nothing.
        const QString id = assets_[i].id;
        // Each action reads the row as it is then.
        auto current = [this, id]() -> std::optional<MediaAsset> {
            for (const MediaAsset& a : std::as_const(assets_)) {
                if (a.id == id) return a;
            }
            return std::nullopt;
        };
        auto insert = [this, current] {
            if (const auto asset = current(); asset && actions_.insert) actions_.insert(*asset);
        };
        AssetTileInput input;
        input.label = assets_[i].title;
        input.onTap = insert;
        input.onAdd = insert;
        auto* tile = new AssetTile(new AssetPicture(assets_[i]), std::move(input), grid_);
        tile->setObjectName(QStringLiteral("assetTile-") + id);
        // The event filter reads this property to find the asset of a dragged tile.
        tile->setProperty("assetId", id);
        tile->setAccessibleName(assets_[i].title);
        tile->installEventFilter(this);
        flow_->addWidget(tile);
        tiles_ << tile;
    }
    empty_->setVisible(assets_.isEmpty());
}

bool EditorAssetLibrary::eventFilter(QObject* watched, QEvent* event) {
    auto* tile = qobject_cast<AssetTile*>(watched);
    // Tiles of an earlier grid that still wait for deletion are not in tiles_, so their events
    // start no drag.
    if (tile == nullptr || !tiles_.contains(tile)) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            pressedTile_ = tile;
            pressAt_ = mouse->position().toPoint();
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        pressedTile_ = nullptr;
    } else if (event->type() == QEvent::MouseMove && pressedTile_ == tile) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The distance is the sum of both axes: with a start distance of 10, a move of 6 across
        // and 4 down begins the drag.
        if ((mouse->buttons() & Qt::LeftButton) &&
            (mouse->position().toPoint() - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared before the drag, which blocks while other events go on being handled; a
            // further move must not start a second one.
            pressedTile_ = nullptr;
            const QString id = tile->property("assetId").toString();
            // A copy, so that the asset handed to the drag survives a setAssets call made while it
            // runs.
            std::optional<MediaAsset> asset;
            for (const MediaAsset& a : std::as_const(assets_)) {
                if (a.id == id) asset = a;
            }
            QPointer<AssetTile> guard(tile);
            if (asset && actions_.drag) actions_.drag(*asset, tile);
            // The drag took the release: the tile forgets its press without a tap.
            if (guard) {
                // The point (-1, -1) lies outside the tile. The event passes through this filter
                // again and on to the tile, since the filter does not consume releases.
                QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-1, -1), QPointF(-1, -1), Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(guard, &release);
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EditorAssetLibrary::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void EditorAssetLibrary::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Made before it joined its window: the texts follow the window's language once shown.
    retranslate();
}

void EditorAssetLibrary::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    title_->setText(l10n->mediaTab());
    empty_->setText(l10n->noMediaYet());
}

}  // namespace cutloom
