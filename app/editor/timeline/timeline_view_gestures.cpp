// TimelineView: pointer gestures (seeking, selecting, moving, trimming, slipping), keys, and the
// drops of library and desktop drags.
#include "app/editor/timeline/timeline_view.h"

#include "app/editor/edits/document_item.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/preview/asset_drag.h"
#include "app/editor/timeline/timeline_view_parts.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace cutloom {

using namespace timeline_view_parts;

// ---- pointer gestures ----

void TimelineView::noteModifiers(Qt::KeyboardModifiers modifiers) { modifiers_ = modifiers; }

// The time is held between 0 and durationMs(), so a press left of the start or past the end seeks
// to the nearer end instead of being dropped.
void TimelineView::seekToViewportX(double x) {
    const qint64 ms = std::clamp<qint64>(msAtPixel(canvasPoint(QPointF(x, 0)).x()), 0, durationMs());
    if (callbacks_.onSeek) callbacks_.onSeek(ms);
}

// Only decides what a press may become: it fills gesture_ with the handle, tile or background
// under the pointer. Nothing is dragged until mouseMoveEvent sees enough movement, and a tile is
// selected on release or when its drag begins, not here.
void TimelineView::mousePressEvent(QMouseEvent* event) {
    noteModifiers(event->modifiers());
    if (!controller_) return;
    setFocus(Qt::MouseFocusReason);
    const QPointF p = canvasPoint(event->position());
    const std::optional<std::pair<int, int>> hit = tileAt(p);
    if (event->button() == Qt::RightButton) {
        if (hit) {
            const LaneItem& item = lanes()[std::size_t(hit->first)].items[std::size_t(hit->second)];
            const SelectionRef ref = refOf(item);
            // A right press on a tile that is already selected leaves the selection alone, so the
            // menu opens on the whole group. Another tile becomes the selection first.
            if (!controller_->isSelected(ref)) controller_->select(ref);
            if (callbacks_.onContextMenu) callbacks_.onContextMenu(event->globalPosition().toPoint());
        }
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    // Must run before gesture_ is filled again, because it reads gesture_ to learn which drag is
    // still open and has to be put back or closed.
    cancelGesture();
    gesture_ = Gesture();
    gesture_.pressViewport = event->position();
    gesture_.lastViewport = event->position();
    if (const std::optional<HandleHit> handle = handleAt(p)) {
        // Handles are opaque to the tile under them: a press there is the handle's alone.
        gesture_.kind = GestureKind::handle;
        gesture_.lane = handle->lane;
        gesture_.item = handle->item;
        // Copied, not referenced: startMs and endMs stay those of the press while the drag's
        // updates commit changes to the document.
        gesture_.laneItem = lanes()[std::size_t(handle->lane)].items[std::size_t(handle->item)];
        gesture_.drag = DragKind::handle;
        gesture_.handle = handle->handle;
        gesture_.startEdge = handle->startEdge;
    } else if (hit) {
        const TimelineLane& lane = lanes()[std::size_t(hit->first)];
        gesture_.kind = GestureKind::tile;
        gesture_.lane = hit->first;
        gesture_.item = hit->second;
        gesture_.laneItem = lane.items[std::size_t(hit->second)];
        // The press point measured from the tile's top left corner. beginTileDrag uses its y to
        // work out where on the canvas the pointer started.
        gesture_.pressInTile = p - cutloom::tileRect(gesture_.laneItem, geometry().laneTop(hit->first), lane.height,
                                                     pixelsPerSecond_).topLeft();
        gesture_.drag = dragKindFor(lane, gesture_.laneItem);
    } else {
        // The background: clears the selection and seeks; a drag keeps seeking.
        gesture_.kind = GestureKind::background;
        controller_->select(std::nullopt);
        seekToViewportX(event->position().x());
    }
    event->accept();
}

// Without the left button this only handles the hover cursor and skimming. With it, the gesture
// kind chosen at the press decides whether the move seeks, starts a drag or feeds a running one.
void TimelineView::mouseMoveEvent(QMouseEvent* event) {
    noteModifiers(event->modifiers());
    if (!controller_) return;
    const QPointF pos = event->position();
    if (!(event->buttons() & Qt::LeftButton)) {
        const bool overHandle = handleAt(canvasPoint(pos)).has_value();
        // Compares with the cursor already shown, so the cursor is set only when the pointer
        // crosses the border of a handle and not on each move.
        if (overHandle != (viewport()->cursor().shape() == Qt::SizeHorCursor)) {
            viewport()->setCursor(overHandle ? Qt::SizeHorCursor : Qt::ArrowCursor);
        }
        if (skimming_) {
            const qint64 ms = std::clamp<qint64>(msAtPixel(canvasPoint(pos).x()), 0, durationMs());
            if (skimMs_ != ms) {
                // The strip to repaint reaches the lower of the content's end and the bottom of
                // the visible part, so the skim line is also redrawn in the empty space under the
                // last lane.
                const double h = std::max(contentHeight(), double(viewport()->height() + verticalScrollBar()->value()));
                // Repaints just 3 pixels around the old position and then around the new one,
                // which is cheaper than the whole canvas at each mouse move.
                if (skimMs_) invalidateCanvasRect(QRectF(pixelOfMs(*skimMs_, pixelsPerSecond_) - 1, 0, 3, h));
                skimMs_ = ms;
                invalidateCanvasRect(QRectF(pixelOfMs(ms, pixelsPerSecond_) - 1, 0, 3, h));
                if (callbacks_.onScrub) callbacks_.onScrub(ms);
            }
        }
        return;
    }
    switch (gesture_.kind) {
    case GestureKind::none:
        return;
    case GestureKind::background:
        seekToViewportX(pos.x());
        return;
    case GestureKind::tile:
        break;
    case GestureKind::handle:
        // Horizontal drags only.
        if (!gesture_.dragging) {
            // Vertical movement does not count here, so moving straight up or down on a handle
            // never starts a trim.
            if (std::abs(pos.x() - gesture_.pressViewport.x()) < QApplication::startDragDistance()) return;
            beginTileDrag(pos);
        }
        updateTileDrag(pos);
        return;
    }
    if (gesture_.cancelled) return;
    if (!gesture_.dragging) {
        // Both directions add up: with a start distance of 10, moving 6 right and 5 down gives 11
        // and starts the drag. Below that the press still counts as a tap.
        if ((pos - gesture_.pressViewport).manhattanLength() < QApplication::startDragDistance()) return;
        if (gesture_.drag == DragKind::none) {
            // Not a tap any more, and this tile cannot be dragged.
            gesture_.cancelled = true;
            return;
        }
        beginTileDrag(pos);
        // The tile follows the pointer from where it was pressed.
        updateTileDrag(pos);
        return;
    }
    updateTileDrag(pos);
}

void TimelineView::mouseReleaseEvent(QMouseEvent* event) {
    noteModifiers(event->modifiers());
    if (event->button() != Qt::LeftButton || !controller_) return;
    // The copy serves the checks below, while gesture_ itself stays filled until endTileDrag has
    // run, since that and moveEnd read the item and drag kind from it. It is reset last.
    const Gesture g = gesture_;
    if (g.kind == GestureKind::handle && g.dragging) endTileDrag();
    if (g.kind == GestureKind::tile && !g.cancelled) {
        if (g.dragging) {
            endTileDrag();
        } else {
            // A press that never became a drag is a tap, and selects here with the modifiers held
            // at release. A cancelled gesture does not get this far, so a failed drag leaves the
            // selection as it was.
            selectTile(*controller_, refOf(g.laneItem), false, event->modifiers());
        }
    }
    gesture_ = Gesture();
    event->accept();
}

// Escape works in two stages: during a drag it cancels the drag and leaves the selection, and
// otherwise it clears the selection if claimsKey agrees. Selection steps are ignored while
// dragging, as the drag relies on its own selection.
void TimelineView::keyPressEvent(QKeyEvent* event) {
    noteModifiers(event->modifiers());
    if (event->key() == Qt::Key_Escape && gesture_.dragging) {
        cancelGesture();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && !gesture_.dragging && claimsKey(*event)) {
        controller_->select(std::nullopt);
        event->accept();
        return;
    }
    if (const std::optional<SelectionStep> step = selectionStepOf(*event); step && !gesture_.dragging) {
        stepSelection(*step);
        event->accept();
        return;
    }
    // Ctrl or Meta pressed mid-drag turns snapping over at once.
    if (gesture_.dragging && (event->key() == Qt::Key_Control || event->key() == Qt::Key_Meta)) {
        // Passing the last position gives a movement of zero, so the accumulated distance stays
        // the same and only the snapping is worked out again with the modifiers noted above.
        updateTileDrag(gesture_.lastViewport);
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TimelineView::keyReleaseEvent(QKeyEvent* event) {
    noteModifiers(event->modifiers());
    if (gesture_.dragging && (event->key() == Qt::Key_Control || event->key() == Qt::Key_Meta)) {
        updateTileDrag(gesture_.lastViewport);
    }
    QAbstractScrollArea::keyReleaseEvent(event);
}

void TimelineView::contextMenuEvent(QContextMenuEvent* event) {
    // The right button's menu opens from its press; the keyboard's from the canvas's focus.
    if (event->reason() == QContextMenuEvent::Keyboard && hasFocus()) {
        openContextMenuFromKeyboard();
        event->accept();
        return;
    }
    QAbstractScrollArea::contextMenuEvent(event);
}

// Picks the tile the menu is about: the primary selection, or else the main lane's tile under the
// playhead, which is then selected. Returns false with no menu opened when there is no controller,
// no callback or no such tile.
bool TimelineView::openContextMenuFromKeyboard() {
    if (!controller_ || !callbacks_.onContextMenu) return false;
    const std::vector<TimelineLane>& all = lanes();
    const auto find = [&all, this](const std::function<bool(const TimelineLane&, const LaneItem&)>& wanted)
        -> std::optional<std::pair<int, int>> {
        for (std::size_t l = 0; l < all.size(); ++l) {
            for (std::size_t i = 0; i < all[l].items.size(); ++i) {
                if (wanted(all[l], all[l].items[i])) return std::pair<int, int>(int(l), int(i));
            }
        }
        return std::nullopt;
    };
    std::optional<std::pair<int, int>> at;
    if (const std::optional<SelectionRef> primary = controller_->primarySelection()) {
        at = find([this, &primary](const TimelineLane&, const LaneItem& item) { return refOf(item) == *primary; });
    } else {
        const qint64 t = playheadMs_;
        at = find([t](const TimelineLane& lane, const LaneItem& item) {
            // The end is exclusive, so at a cut just one tile matches: with pieces 0 to 2000 and
            // 2000 to 4000, a playhead at 2000 picks the second.
            return lane.isMain && item.id && t >= item.startMs && t < item.endMs;
        });
        if (at) controller_->select(refOf(lanes()[std::size_t(at->first)].items[std::size_t(at->second)]));
    }
    if (!at) return false;
    const std::optional<QRectF> box = tileRect(at->first, at->second);
    if (!box) return false;
    // A tile outside the visible part is brought into sight first.
    bringIntoSight(*box);
    // Under the tile's visible part, at its middle.
    const QRectF shown = box->intersected(QRectF(canvasPoint(QPointF(0, 0)), QSizeF(viewport()->size())));
    // If the tile still has no visible part, the whole box is used, so the menu has an anchor
    // either way.
    const QRectF anchor = shown.isEmpty() ? *box : shown;
    const QPointF canvasAt(anchor.center().x(), anchor.bottom());
    // Subtracting the canvas point of the viewport's corner turns a canvas position back into a
    // viewport one. It is read after the scrolling above, so it uses the new scroll position.
    const QPointF viewportAt = canvasAt - canvasPoint(QPointF(0, 0));
    callbacks_.onContextMenu(viewport()->mapToGlobal(viewportAt.toPoint()));
    return true;
}

void TimelineView::leaveEvent(QEvent* event) {
    QAbstractScrollArea::leaveEvent(event);
}

bool TimelineView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::Leave:
        // Leaving the viewport ends the skim: the remembered time is dropped, and onScrub gets an
        // empty value so its receiver knows that no time is being skimmed now.
        if (skimming_ && skimMs_) {
            skimMs_.reset();
            invalidateAll();
            if (callbacks_.onScrub) callbacks_.onScrub(std::nullopt);
        }
        break;
    case QEvent::UngrabMouse:
        // The pointer was taken away mid-gesture (a popup, a window switch): the drag is cancelled.
        if (gesture_.dragging) cancelGesture();
        break;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TimelineView::focusInEvent(QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    // Only focus that came from the keyboard shows the ring. mousePressEvent asks for focus with
    // MouseFocusReason, so a click turns no ring on.
    focusRing_ = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    if (focusRing_) viewport()->update();
    QAbstractScrollArea::focusInEvent(event);
}

void TimelineView::focusOutEvent(QFocusEvent* event) {
    if (gesture_.dragging) cancelGesture();
    // Reads and clears the flag in one step, so the viewport is repainted only if a ring was
    // showing.
    if (std::exchange(focusRing_, false)) viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}

void TimelineView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && gesture_.dragging) cancelGesture();
    if (event->type() == QEvent::LayoutDirectionChange && layoutDirection() != Qt::LeftToRight) {
        // Time runs from left to right in any language, so a right-to-left layout is turned back.
        // The change event this raises finds LeftToRight and goes no further.
        setLayoutDirection(Qt::LeftToRight);
    }
    QAbstractScrollArea::changeEvent(event);
}

// Prepares the state the updates build on: trim_ for handles, slips and slides, drag_ for tiles
// that change place. It must run before the first updateTileDrag.
void TimelineView::beginTileDrag(const QPointF& viewportPos) {
    gesture_.dragging = true;
    // Starting from the press point gives the first update the whole distance so far, the start
    // threshold included. Pressed at 100 and first dragged at 112, the tile moves by 12, so it
    // does not lag behind the pointer.
    gesture_.lastViewport = gesture_.pressViewport;
    Q_UNUSED(viewportPos);
    const LaneItem& item = gesture_.laneItem;
    if (gesture_.drag == DragKind::handle || gesture_.drag == DragKind::slip || gesture_.drag == DragKind::slide) {
        trim_ = TrimState();
        if (gesture_.drag == DragKind::handle) {
            // The edge's time at the press. handleUpdate adds the whole movement to it, so it must
            // not change during the drag.
            trim_.trimOriginMs = gesture_.startEdge ? item.startMs : item.endMs;
        } else {
            selectTile(*controller_, refOf(item), true, modifiers_);
        }
        if (item.id) controller_->setActiveGestureKey(trimKeyOf(item));
        return;
    }
    // Selecting comes before the loop below, which collects the companions from the selection as
    // it stands after this call.
    selectTile(*controller_, refOf(item), true, modifiers_);
    drag_ = DragState();
    drag_.draggingId = item.id;
    drag_.originStartMs = item.startMs;
    drag_.originLane = gesture_.lane;
    // The canvas y of the press, rebuilt from the lane's top and the offset in the tile. Adding
    // dragDy later gives the y that dropTargetAt judges.
    drag_.pointerY = geometry().laneTop(gesture_.lane) + kTileInset + gesture_.pressInTile.y();
    for (const SelectionRef& entry : controller_->selectionEntries()) {
        if (!entry.id || entry.id == item.id) continue;
        // The other selected items' starts are kept so the group can be moved from, and put back
        // to, where it began. An entry findItem does not know is left out and does not move along.
        if (const std::optional<DocumentItem> other = controller_->findItem(*entry.id)) {
            drag_.companionStarts.insert(*entry.id, itemStartMs(*other));
        }
    }
    // The drag's commits are one undo step however slowly the pointer moves.
    if (gesture_.drag == DragKind::freeMove && item.id) {
        // A piece drag sets no key here because it commits nothing until it ends.
        controller_->setActiveGestureKey(QStringLiteral("drag-") + *item.id);
    }
}

void TimelineView::updateTileDrag(const QPointF& viewportPos) {
    if (!gesture_.dragging || !controller_) return;
    // Each update gets only the step since the last one. The functions below add the steps up
    // themselves and work from the total.
    const QPointF d = viewportPos - gesture_.lastViewport;
    gesture_.lastViewport = viewportPos;
    switch (gesture_.drag) {
    case DragKind::freeMove: moveUpdate(d.x(), d.y()); break;
    case DragKind::pieceDrag: pieceUpdate(d.x(), d.y()); break;
    // Trims, slips and slides change only times, so vertical movement is not passed on.
    case DragKind::handle: handleUpdate(d.x()); break;
    case DragKind::slip:
    case DragKind::slide: slipUpdate(d.x()); break;
    case DragKind::none: break;
    }
}

void TimelineView::endTileDrag() {
    const LaneItem item = gesture_.laneItem;
    const DragKind kind = gesture_.drag;
    gesture_.dragging = false;
    if (kind == DragKind::freeMove) {
        moveEnd();
        // Cleared after moveEnd, which may still commit a change of track that belongs to the
        // drag's undo step.
        controller_->setActiveGestureKey(std::nullopt);
    } else if (kind == DragKind::pieceDrag) {
        endPieceDrag(item);
    } else {
        // Handles and slip tiles have no drag end: every update has committed already.
        controller_->setActiveGestureKey(std::nullopt);
    }
}

// Ends a drag in the way its kind needs: a piece drag has committed nothing and just drops its
// hover state, trims and slips keep what they committed, and a free move is undone by moving back.
void TimelineView::cancelGesture() {
    const Gesture g = gesture_;
    // Reset before anything else is called, so a second call made while this one is at work finds
    // no drag and returns.
    gesture_ = Gesture();
    if (!g.dragging || !controller_) {
        return;
    }
    if (g.drag == DragKind::pieceDrag) {
        drag_.draggingId.reset();
        drag_.companionStarts.clear();
        cancelPieceDrag();
        return;
    }
    if (g.drag == DragKind::handle || g.drag == DragKind::slip || g.drag == DragKind::slide) {
        // What the updates committed stays (one undo step); the drag only ends.
        trim_ = TrimState();
        controller_->setActiveGestureKey(std::nullopt);
        return;
    }
    // A move is put back where it began, in the same undo step as the drag's commits.
    if (g.drag == DragKind::freeMove && drag_.draggingId) {
        const QString id = *drag_.draggingId;
        const QString key = QStringLiteral("drag-") + id;
        if (!drag_.companionStarts.isEmpty()) {
            QHash<QString, qint64> starts = drag_.companionStarts;
            starts.insert(id, drag_.originStartMs);
            // moveUpdate passes the same starts with the distance moved, so an offset of 0 puts
            // the whole group back where it was recorded.
            controller_->moveItemsBy(starts, 0, key);
        } else if (const std::optional<DocumentItem> now = controller_->findItem(id);
                   now && itemStartMs(*now) != drag_.originStartMs) {
            // Reached only if the item has really moved, so cancelling a drag that changed nothing
            // makes no commit.
            controller_->moveItem(id, key, drag_.originStartMs);
        }
        controller_->setActiveGestureKey(std::nullopt);
    }
    drag_ = DragState();
    invalidateAll();
}

// Commits the new time at each update, counted from the start at the press plus the whole
// movement, so rounding and snapping do not add up. The lane is only remembered in drag_ and is
// applied by moveEnd.
void TimelineView::moveUpdate(double dx, double dy) {
    const LaneItem& item = gesture_.laneItem;
    if (!item.id || drag_.draggingId != item.id) return;
    const QString id = *item.id;
    drag_.dragDx += dx;
    drag_.dragDy += dy;
    const qint64 rawStart = std::max<qint64>(0, drag_.originStartMs + msAtPixel(drag_.dragDx));
    const qint64 length = item.endMs - item.startMs;
    const qint64 rawEnd = rawStart + length;
    const qint64 snappedStart = snapTime(rawStart, id);
    const qint64 snappedEnd = snapTime(rawEnd, id);
    qint64 newStart;
    // A snap of the start wins, and the end is tried only if the start did not move. Example:
    // length 2000 and raw start 1480 with no snap there; the raw end 3480 snaps to 3500, so the
    // new start is 3500 - 2000 = 1500.
    if (snappedStart != rawStart) {
        newStart = snappedStart;
    } else {
        const qint64 m = snappedEnd - length;
        // An end that snaps backwards could give a start below zero, so the result is held at 0.
        newStart = m == rawStart ? rawStart : std::max<qint64>(0, m);
    }
    const QString key = QStringLiteral("drag-") + id;
    // With companions the move is in time only: this returns before the lane is worked out, so
    // each item of a group stays on its track.
    if (!drag_.companionStarts.isEmpty()) {
        QHash<QString, qint64> starts = drag_.companionStarts;
        starts.insert(id, drag_.originStartMs);
        controller_->moveItemsBy(starts, newStart - drag_.originStartMs, key);
        return;
    }
    if (const std::optional<DocumentItem> now = controller_->findItem(id); now && itemStartMs(*now) != newStart) {
        controller_->moveItem(id, key, newStart);
    }

    const std::vector<TimelineLane>& all = lanes();
    const LaneGeometry& g = geometry();
    if (item.kind == SelectionKind::video) {
        // A video is judged by the pointer's height and may also land between lanes, where
        // insertionIndex asks for a new track.
        const DropTarget t = dropTargetAt(all, g, item, drag_.pointerY + drag_.dragDy, drag_.originLane, *controller_,
                                          assetsMap());
        if (t.insertionIndex != drag_.insertionIndex || t.lane != drag_.targetLane) {
            drag_.insertionIndex = t.insertionIndex;
            drag_.targetLane = t.lane;
            invalidateAll();
        }
        return;
    }
    int j = drag_.originLane;
    double u = drag_.dragDy;
    // Finds the lane nearest to the vertical movement, crossing to the next one past half a lane's
    // height. With lanes 60 high and dragDy 100: 100 > 30 steps down one and leaves 40, 40 > 30
    // steps down another and leaves -20, so the tile is two lanes lower. The loops stop at the
    // first and last lane.
    while (u < -g.laneHeight(j) / 2 && j > 0) {
        j -= 1;
        u += g.laneHeight(j);
    }
    while (u > g.laneHeight(j) / 2 && j < g.laneCount() - 1) {
        j += 1;
        u -= g.laneHeight(j);
    }
    if (drag_.targetLane != j) {
        drag_.targetLane = j;
        invalidateAll();
    }
}

// The time is already in the document from the updates, so only the change of track is left to do.
// The targets are copied out before drag_ is cleared.
void TimelineView::moveEnd() {
    const LaneItem item = gesture_.laneItem;
    const std::optional<int> p = drag_.targetLane;
    const std::optional<int> q = drag_.insertionIndex;
    drag_.draggingId.reset();
    drag_.companionStarts.clear();
    drag_.targetLane.reset();
    drag_.insertionIndex.reset();
    invalidateAll();
    if (!item.id) return;
    if (item.kind == SelectionKind::video) {
        // The start is read from the document because gesture_.laneItem still holds the time of
        // the press. That older time serves only if the item has no edge to read.
        const qint64 start = itemEdge(*controller_, item, true).value_or(item.startMs);
        transferDraggedItem(item, q, p, start);
        return;
    }
    const std::vector<TimelineLane>& all = lanes();
    // No target or the lane it came from means nothing more to do.
    if (!p || *p == drag_.originLane || *p < 0 || *p >= int(all.size())) return;
    const TimelineLane& lane = all[std::size_t(*p)];
    if (!lane.track) return;
    if (!controller_->findItem(*item.id)) return;
    const qint64 start = itemEdge(*controller_, item, true).value_or(item.startMs);
    const qint64 end = itemEdge(*controller_, item, false).value_or(item.endMs);
    const QString trackId = lane.track->id;
    // The item itself is left out of the check. If the other track is taken in that span, the item
    // keeps its own track at the new time.
    if (!controller_->isTrackFree(trackId, start, end, *item.id)) return;
    // The start is passed empty because only the track changes here.
    controller_->moveItem(*item.id, QStringLiteral("drag-") + *item.id, std::nullopt, trackId);
}

// Only moves the picture of the piece and notes where it would land. The document is not touched
// until endPieceDrag.
void TimelineView::pieceUpdate(double dx, double dy) {
    const LaneItem& item = gesture_.laneItem;
    if (!item.id || drag_.draggingId != item.id) return;
    // Taken before the movement is added, so that the place the tile leaves can be repainted
    // together with the one it reaches.
    const QRectF before = tileRect(gesture_.lane, gesture_.item).value_or(QRectF());
    drag_.dragDx += dx;
    drag_.dragDy += dy;
    const DropTarget t =
        dropTargetAt(lanes(), geometry(), item, drag_.pointerY + drag_.dragDy, drag_.originLane, *controller_, assetsMap());
    const bool targetChanged = t.insertionIndex != drag_.insertionIndex || t.lane != drag_.targetLane;
    drag_.draggedPieceId = item.id;
    drag_.targetLane = t.lane;
    drag_.insertionIndex = t.insertionIndex;
    if (targetChanged) {
        invalidateAll();
    } else {
        const QRectF after = tileRect(gesture_.lane, gesture_.item).value_or(QRectF());
        invalidateCanvasRect(before.united(after).adjusted(-4, -4, 4, 4));
    }
}

// The key that joins a drag's commits into one undo step. A plain trim gives "trim-" and the id,
// the same text handleUpdate and trimItemEdge build themselves; the other tools put their name in
// between, so their steps stay apart from a trim's.
QString TimelineView::trimKeyOf(const LaneItem& item) const {
    if (gesture_.drag == DragKind::handle && gesture_.handle == TileHandle::trim) {
        return QStringLiteral("trim-") + item.id.value_or(QString());
    }
    const std::string_view tool = enumNameView(trimTool_);
    return QStringLiteral("trim-") + QString::fromLatin1(tool.data(), qsizetype(tool.size())) + QLatin1Char('-') +
           item.id.value_or(QString());
}

void TimelineView::handleUpdate(double dx) {
    const LaneItem item = gesture_.laneItem;
    if (!item.id || !controller_) return;
    const QString id = *item.id;
    const bool start = gesture_.startEdge;
    trim_.trimDx += dx;
    const bool isPiece = item.kind == SelectionKind::segment;
    if (gesture_.handle == TileHandle::trim) {
        // The target comes from the origin and the whole movement, the delta from the current edge:
        // nothing accumulates.
        const qint64 target = snapTime(trim_.trimOriginMs + msAtPixel(trim_.trimDx), id);
        if (isPiece) {
            const MainTrack& track = controller_->mainTrack();
            const auto placement = std::find_if(track.placements.begin(), track.placements.end(),
                                                [&id](const MainTrackPlacement& p) { return p.segment.id == id; });
            if (placement == track.placements.end()) return;
            const qint64 current = start ? placement->startMs : placement->endMs();
            // Example: the edge began at 5000 and the movement is 300, so the target is 5300. If
            // an earlier update brought it to 5200, the delta is 100. Reading the edge anew also
            // covers an edge that could not follow fully.
            if (target != current) {
                controller_->trimMainPiece(id, QStringLiteral("trim-") + id, target - current, durationLookup(), start);
            }
            return;
        }
        const std::optional<qint64> current = itemEdge(*controller_, item, start);
        if (current && target != *current) trimItemEdge(item, target - *current, start);
        return;
    }
    // Ripple and roll: deltas applied step by step.
    qint64 total;
    // A roll or an end edge snaps as a place on the timeline, then the origin is taken off: origin
    // 4000, movement 130 and a snap to 4150 give 150. The start edge under the other tools uses
    // the bare movement, without snapping.
    if (trimTool_ == TrimTool::roll || !start) {
        total = snapTime(trim_.trimOriginMs + msAtPixel(trim_.trimDx), id) - trim_.trimOriginMs;
    } else {
        total = msAtPixel(trim_.trimDx);
    }
    if (total == trim_.trimApplied) return;
    // Sends only what earlier updates have not sent: with a total of 150 and 100 already applied,
    // the delta is 50. It turns negative when the pointer goes back.
    const qint64 delta = total - trim_.trimApplied;
    trim_.trimApplied = total;
    const QString key = trimKeyOf(item);
    if (trimTool_ == TrimTool::roll) {
        // A roll moves the cut between two neighbours, and rollCutAfter names the cut by the piece
        // before it. The end edge is therefore this piece's own cut.
        if (!start) {
            controller_->rollCutAfter(id, delta, key, durationLookup());
            return;
        }
        const MainTrack& track = controller_->mainTrack();
        // The start edge is the cut after the previous piece, so the search begins at 1. The first
        // piece has no cut before it, and rolling its start does nothing.
        for (std::size_t i = 1; i < track.placements.size(); ++i) {
            if (track.placements[i].segment.id == id) {
                controller_->rollCutAfter(track.placements[i - 1].segment.id, delta, key, durationLookup());
                return;
            }
        }
        return;
    }
    controller_->trimSegmentEdge(id, key, delta, start, durationLookup());
}

// Serves both slip and slide. The movement becomes a time without snapping, and only the part not
// yet applied is sent, so a repeat with no new movement ends early.
void TimelineView::slipUpdate(double dx) {
    const LaneItem item = gesture_.laneItem;
    if (!item.id || !controller_) return;
    trim_.trimDx += dx;
    const qint64 total = msAtPixel(trim_.trimDx);
    if (total == trim_.trimApplied) return;
    const qint64 delta = total - trim_.trimApplied;
    trim_.trimApplied = total;
    const QString key = trimKeyOf(item);
    if (gesture_.drag == DragKind::slide) {
        controller_->slidePiece(*item.id, delta, key, durationLookup());
    } else if (item.kind == SelectionKind::segment) {
        controller_->slipPiece(*item.id, delta, key, durationLookup());
    } else {
        const std::optional<qint64> duration =
            item.kind == SelectionKind::video && item.assetId ? assetDurationMs(*item.assetId) : std::nullopt;
        controller_->slipItem(*item.id, delta, key, duration);
    }
}

// Works on a changed copy of the item and commits it through the update that fits its type. An
// item that is gone, or a trim that trimmedItem refuses, commits nothing.
void TimelineView::trimItemEdge(const LaneItem& item, qint64 deltaMs, bool startEdge) {
    if (!controller_ || !item.id) return;
    const std::optional<DocumentItem> found = controller_->findItem(*item.id);
    if (!found) return;
    const std::optional<DocumentItem> trimmed = trimmedItem(*found, deltaMs, startEdge);
    if (!trimmed) return;
    const QString key = QStringLiteral("trim-") + *item.id;
    std::visit(
        [&](const auto& clip) {
            using Clip = std::decay_t<decltype(clip)>;
            // The last branch takes each type not named above it, so a type added to DocumentItem
            // needs a branch of its own or it is sent to updateTextClip.
            if constexpr (std::is_same_v<Clip, EffectClip>) {
                controller_->updateItem(clip, key);
            } else if constexpr (std::is_same_v<Clip, VideoClip>) {
                controller_->updateItemWithLinks(clip, key);
            } else if constexpr (std::is_same_v<Clip, AudioClip>) {
                controller_->updateItemWithLinks(clip, key, durationLookup());
            } else if constexpr (std::is_same_v<Clip, ImageClip>) {
                controller_->updateImageClip(clip, key);
            } else {
                controller_->updateTextClip(clip, key);
            }
        },
        *trimmed);
}

void TimelineView::endPieceDrag(const LaneItem& item) {
    if (!controller_ || !item.id) return;
    const std::optional<int> t = drag_.targetLane;
    const std::optional<int> n = drag_.insertionIndex;
    // Must be worked out before cancelPieceDrag sets dragDx to 0. Dragging a piece at 3000 back by
    // 4000 gives -1000, which is raised to 0 before snapping.
    const qint64 time = snapTime(std::max<qint64>(0, item.startMs + msAtPixel(drag_.dragDx)), item.id);
    drag_.draggingId.reset();
    drag_.companionStarts.clear();
    cancelPieceDrag();
    if (!t && !n) {
        // Without a target lane the piece was only moved sideways. That shifts it in time when the
        // main magnet is off; when it is on, the piece stays where it was.
        if (!controller_->mainMagnet()) {
            controller_->shiftMainPiece(*item.id, time - item.startMs, QStringLiteral("drag-") + *item.id);
        }
        return;
    }
    transferDraggedItem(item, n, t, time);
}

// Clears the piece's target and offset for both a finished and a cancelled drag. The callers clear
// draggingId and companionStarts themselves, and originLane is kept for transferDraggedItem.
void TimelineView::cancelPieceDrag() {
    drag_.draggedPieceId.reset();
    drag_.targetLane.reset();
    drag_.insertionIndex.reset();
    drag_.dragDx = 0;
    drag_.dragDy = 0;
    invalidateAll();
}

QString TimelineView::newTrackId() const {
    return unusedTrackId(controller_->document(), micros_ ? micros_() : 0);
}

// Moves the dragged item to another track. An insertion index n wins and asks for a new track;
// otherwise lane t must be an existing lane other than the one it came from.
void TimelineView::transferDraggedItem(const LaneItem& item, std::optional<int> n, std::optional<int> t, qint64 startMs) {
    if (!controller_ || !item.id) return;
    const std::vector<TimelineLane>& all = lanes();
    LaneTarget target;
    if (!n) {
        // originLane is still valid here, since neither moveEnd nor cancelPieceDrag resets it.
        if (!t || *t == drag_.originLane || *t < 0 || *t >= int(all.size())) return;
        const TimelineLane& lane = all[std::size_t(*t)];
        if (lane.isMain) {
            target.trackId = kMainTrackId;
        } else if (lane.track) {
            target.trackId = lane.track->id;
        } else {
            return;
        }
    } else {
        const std::vector<TimelineTrack>& tracks = controller_->document().tracks;
        const auto indexOf = [&tracks](const QString& id) {
            const auto it = std::find_if(tracks.begin(), tracks.end(), [&](const TimelineTrack& x) { return x.id == id; });
            return it == tracks.end() ? -1 : int(it - tracks.begin());
        };
        int position = 0;
        if (*n >= 0 && *n < int(all.size()) && all[std::size_t(*n)].track) {
            // Tracks are counted from the bottom, lanes from the top, so one place above a lane's
            // track is its index plus 1. With tracks A, B shown as lanes B, A, main, an insertion
            // at lane 1 gives 0 + 1 = 1, between A and B.
            position = indexOf(all[std::size_t(*n)].track->id) + 1;
        } else {
            // The lane at n has no track (the main lane, or the end of the list), so the nearest
            // track lane above is looked up and the new track takes its index, landing just below
            // it. In the same example lane 2 finds A and gives 0. With no track above, the
            // position stays 0.
            for (int above = std::min(*n, int(all.size())) - 1; above >= 0; --above) {
                if (all[std::size_t(above)].track) {
                    position = std::max(0, indexOf(all[std::size_t(above)].track->id));
                    break;
                }
            }
        }
        target.newTrackIndex = position;
    }
    const std::shared_ptr<const QHash<QString, MediaAsset>> assets = assets_;
    // The lookup holds its own share of the asset map, so the map lives as long as the lookup
    // does. A missing map or an unknown id gives an empty result.
    const EditorController::AssetLookup lookup = [assets](const QString& id) -> std::optional<MediaAsset> {
        if (!assets) return std::nullopt;
        const auto it = assets->constFind(id);
        if (it == assets->cend()) return std::nullopt;
        return *it;
    };
    // Uses the key of the drag's other commits, so the transfer joins their undo step. The track
    // id is passed as a function and is made when the controller asks for it.
    const std::optional<SelectionRef> moved = controller_->transferItem(
        *item.id, target, lookup, QStringLiteral("drag-") + *item.id, [this] { return newTrackId(); }, startMs);
    // The selection follows the item under the reference the transfer returned. If nothing was
    // moved, the selection is left alone.
    if (moved) controller_->select(*moved);
}

// ---- drops ----

std::optional<QString> TimelineView::dropTrackId(std::optional<int> lane) const {
    const std::vector<TimelineLane>& all = lanes();
    // The zone below the last lane arrives as the lane count and so gives no track id, as does a
    // missing lane.
    if (!lane || *lane < 0 || *lane >= int(all.size())) return std::nullopt;
    return all[std::size_t(*lane)].trackId();
}

// The drop target under a canvas y: a lane, the zone below the last lane (its index is the lane
// count), or none over the ruler.
static std::optional<int> dropLaneAt(const LaneGeometry& g, double y) {
    if (y < kRulerHeight) return std::nullopt;
    if (const std::optional<int> lane = g.laneAt(y)) return lane;
    return g.laneCount();
}

// Library and file drags keep separate hover states, and setting one clears the other, so two
// targets never show at once. The canvas is repainted only if something changed.
void TimelineView::setDropHover(std::optional<int> lane, std::optional<std::pair<int, int>> tile, bool library) {
    bool changed = false;
    if (library) {
        changed = lane != libraryHoverLane_ || tile != libraryHoverTile_;
        libraryHoverLane_ = lane;
        libraryHoverTile_ = tile;
        if (drag_.fileHoverLane) {
            drag_.fileHoverLane.reset();
            changed = true;
        }
    } else {
        changed = lane != drag_.fileHoverLane || libraryHoverLane_ || libraryHoverTile_;
        drag_.fileHoverLane = lane;
        libraryHoverLane_.reset();
        libraryHoverTile_.reset();
    }
    if (changed) invalidateAll();
}

void TimelineView::dragEnterEvent(QDragEnterEvent* event) {
    noteModifiers(event->modifiers());
    const bool library = assetDropOf(event->mimeData()).has_value();
    // Taken only if it carries a library asset or at least one local file.
    if (!controller_ || (!library && localFilesOf(event->mimeData()).isEmpty())) {
        event->ignore();
        return;
    }
    dragMoveEvent(event);
    // The enter is taken wherever the pointer comes in (over the ruler, say): Qt hands the moves
    // and the drop only to a widget that took the enter, and the pointer reaches a lane later.
    // Each move still says whether a drop there would be taken.
    event->acceptProposedAction();
}

void TimelineView::dragMoveEvent(QDragMoveEvent* event) {
    noteModifiers(event->modifiers());
    if (!controller_) return;
    const bool library = assetDropOf(event->mimeData()).has_value();
    const QPointF p = canvasPoint(event->position());
    const std::optional<int> lane = dropLaneAt(geometry(), p.y());
    if (!lane) {
        setDropHover(std::nullopt, std::nullopt, library);
        event->ignore();
        return;
    }
    // Only a library drag also notes the tile under the pointer; files are aimed at a lane as a
    // whole.
    setDropHover(lane, library ? tileAt(p) : std::nullopt, library);
    event->acceptProposedAction();
}

void TimelineView::dragLeaveEvent(QDragLeaveEvent* event) {
    // A leave event carries no data to tell which kind of drag it was, so both hover states are
    // cleared.
    setDropHover(std::nullopt, std::nullopt, true);
    setDropHover(std::nullopt, std::nullopt, false);
    QAbstractScrollArea::dragLeaveEvent(event);
}

void TimelineView::dropEvent(QDropEvent* event) {
    noteModifiers(event->modifiers());
    setDropHover(std::nullopt, std::nullopt, true);
    setDropHover(std::nullopt, std::nullopt, false);
    if (!controller_) return;
    const QPointF p = canvasPoint(event->position());
    const std::optional<int> lane = dropLaneAt(geometry(), p.y());
    if (!lane) {
        event->ignore();
        return;
    }
    const qint64 ms = snapTime(msAtPixel(p.x()));
    // The library payload is looked at first, so a drag that carries both an asset and files
    // counts as an asset.
    if (const std::optional<AssetDrop> payload = assetDropOf(event->mimeData())) {
        event->acceptProposedAction();
        if (callbacks_.onDropAsset) callbacks_.onDropAsset(*payload, ms, dropTrackId(lane));
        return;
    }
    const QStringList files = localFilesOf(event->mimeData());
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (callbacks_.onFilesDropped) callbacks_.onFilesDropped(files, ms, dropTrackId(lane));
}

}  // namespace cutloom
