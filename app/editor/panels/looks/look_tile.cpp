/*
 * Adds dragging to a library tile and, for transitions, a preview that moves under the pointer. A
 * left press stores its point, a move far enough from it starts a drag with the payload, and
 * either the drag or the release clears the point, so one press starts at most one drag. The
 * transition tile drives its view from an animation that the input's hover callback starts and
 * stops.
 */
#include "app/editor/panels/looks/look_tile.h"

#include "app/editor/panels/looks/look_pictures.h"
#include "app/editor/preview/asset_drag.h"
#include "app/editor/preview/transition_view.h"
#include "app/ui/shared_controls.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVariantAnimation>

namespace cutloom {

LookTile::LookTile(QWidget* preview, AssetTileInput input, AssetDrop payload, QIcon chipIcon, DragChipFunction chip,
                   QWidget* parent)
    : AssetTile(preview, std::move(input), parent), payload_(std::move(payload)), chipIcon_(std::move(chipIcon)),
      chip_(std::move(chip)) {}

// Returns early on an equal flag, because the tabs call this for all tiles on each controller
// change. The input is copied whole, which keeps the callbacks, among them the hover wrapper of
// TransitionTile.
void LookTile::setSelected(bool selected) {
    if (input().selected == selected) return;
    AssetTileInput next = input();
    next.selected = selected;
    setInput(std::move(next));
}

void LookTile::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressAt_ = event->position().toPoint();
    AssetTile::mousePressEvent(event);
}

void LookTile::mouseMoveEvent(QMouseEvent* event) {
    // Distance is the sum of both axes: with a start distance of 10, a move by (6, 3) is still a
    // press and one by (6, 4) starts the drag.
    if (!pressAt_ || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - *pressAt_).manhattanLength() < QApplication::startDragDistance()) {
        AssetTile::mouseMoveEvent(event);
        return;
    }
    // Cleared before the drag begins, so a move arriving during or after it cannot start a second
    // one.
    pressAt_.reset();
    ++drags_;
    // The drop is the edit (the timeline or the preview inserts it); the press is no tap any more.
    const QPixmap chip = chip_ ? chip_(input().label, chipIcon_) : QPixmap();
    startAssetDrag(this, payload_, chip);
    // The base class was given the press, so it gets a matching release too. The point (-1, -1)
    // lies outside the tile, which sets it apart from a tap.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-1, -1), QPointF(-1, -1), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    AssetTile::mouseReleaseEvent(&release);
}

void LookTile::mouseReleaseEvent(QMouseEvent* event) {
    pressAt_.reset();
    AssetTile::mouseReleaseEvent(event);
}

namespace {

const QSize kCardSize(116, 80);

}  // namespace

TransitionTile::TransitionTile(TransitionType type, AssetTileInput input, DragChipFunction chip, QWidget* parent)
    : LookTile(new TransitionView, std::move(input), AssetDrop::transition(type), shellIcon(QStringLiteral("swap_horiz")), std::move(chip), parent),
      type_(type) {
    // The cast relies on the constructor having passed a TransitionView as the preview; another
    // widget there would make it invalid.
    view_ = static_cast<TransitionView*>(preview());
    view_->setType(type);
    view_->setOutgoing(transitionCardA(kCardSize));
    view_->setIncoming(transitionCardB(kCardSize));
    view_->setProgress(kRestProgress);
    loop_ = new QVariantAnimation(this);
    loop_->setDuration(kLoopMs);
    loop_->setStartValue(0.0);
    loop_->setEndValue(1.0);
    loop_->setLoopCount(-1);
    connect(loop_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { view_->setProgress(v.toDouble()); });
    AssetTileInput next = this->input();
    // The caller's callback is taken out before it is replaced, so the wrapper calls that one and
    // not itself.
    const std::function<void(bool)> outer = next.onHover;
    next.onHover = [this, outer](bool on) {
        hover(on);
        if (outer) outer(on);
    };
    setInput(std::move(next));
}

bool TransitionTile::isLooping() const { return loop_->state() == QAbstractAnimation::Running; }

double TransitionTile::progress() const { return view_->progress(); }

// Stopping leaves the view where the loop was, such as 0.75 after 900 of 1200 ms, so the rest
// position is set by hand afterwards. A start after a stop begins again at 0.
void TransitionTile::hover(bool on) {
    if (on) {
        loop_->start();
        return;
    }
    loop_->stop();
    view_->setProgress(kRestProgress);
}

}  // namespace cutloom
