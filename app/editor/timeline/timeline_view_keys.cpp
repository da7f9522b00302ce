// TimelineView: the keys of the focused canvas that move the selection from tile to tile, and
// Escape, which cancels a drag or clears the selection.
#include "app/editor/timeline/timeline_view.h"

#include "app/editor/edits/editor_controller.h"
#include "app/editor/timeline/editor_key_map.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>
#include <numeric>

namespace cutloom {

namespace {

// The items of a lane in time order (by start, then end), as indices into its item list.
std::vector<int> timeOrder(const TimelineLane& lane) {
    // The result holds positions in lane.items rather than copies, so it is valid only while that
    // list is unchanged. The stable sort keeps items with the same span in list order, so repeated
    // key presses walk them the same way.
    std::vector<int> order(lane.items.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&lane](int a, int b) {
        const LaneItem& x = lane.items[std::size_t(a)];
        const LaneItem& y = lane.items[std::size_t(b)];
        return x.startMs != y.startMs ? x.startMs < y.startMs : x.endMs < y.endMs;
    });
    return order;
}

// How far the item's span lies from a time (0 when it holds the time).
qint64 distanceTo(const LaneItem& item, qint64 ms) {
    // The span is half-open. For an item from 1000 to 2000, time 900 gives 100, 1999 gives 0 and
    // 2000 gives 1; the added 1 keeps the exclusive end from counting as inside.
    if (ms < item.startMs) return item.startMs - ms;
    if (ms >= item.endMs) return ms - item.endMs + 1;
    return 0;
}

}  // namespace

QList<QPair<KeyCombination, TimelineView::SelectionStep>> TimelineView::selectionKeys(bool isMacOS) {
    const Qt::KeyboardModifiers mod = platformModifier(isMacOS);
    return {{{Qt::Key_Left, mod}, SelectionStep::previous},
            {{Qt::Key_Right, mod}, SelectionStep::next},
            {{Qt::Key_Up, mod}, SelectionStep::laneAbove},
            {{Qt::Key_Down, mod}, SelectionStep::laneBelow}};
}

std::optional<TimelineView::SelectionStep> TimelineView::selectionStepOf(const QKeyEvent& event) const {
    for (const auto& [combination, step] : selectionKeys(kIsMacOS)) {
        if (combination.accepts(event.key(), event.modifiers())) return step;
    }
    return std::nullopt;
}

bool TimelineView::claimsKey(const QKeyEvent& event) const {
    if (event.type() != QEvent::KeyPress) return false;
    // Escape is settled inside this branch and does not reach the arrow lookup. The keypad flag is
    // masked out, so it does not count as a modifier. A running drag claims the key even without a
    // controller; otherwise there must be a selection to clear and no insert preview.
    if (event.key() == Qt::Key_Escape && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (gesture_.dragging) return true;
        return controller_ && !controller_->insertPreview() && !controller_->selectionEntries().empty();
    }
    // The key is claimed even where no step is possible, such as next on the last tile;
    // stepSelection then returns false and the selection stays.
    return controller_ && selectionStepOf(event).has_value();
}

// Finds the primary selection by comparing refs and returns its lane index and its index in that
// lane's item list. The result is also empty when the selected item has no tile in the current
// lanes.
std::optional<std::pair<int, int>> TimelineView::selectedTile() const {
    if (!controller_) return std::nullopt;
    const std::optional<SelectionRef>& primary = controller_->primarySelection();
    if (!primary) return std::nullopt;
    const std::vector<TimelineLane>& all = lanes();
    for (std::size_t l = 0; l < all.size(); ++l) {
        for (std::size_t i = 0; i < all[l].items.size(); ++i) {
            if (refOf(all[l].items[i]) == *primary) return std::pair<int, int>(int(l), int(i));
        }
    }
    return std::nullopt;
}

bool TimelineView::stepSelection(SelectionStep step) {
    if (!controller_) return false;
    const std::vector<TimelineLane>& all = lanes();
    std::optional<std::pair<int, int>> target;
    const std::optional<std::pair<int, int>> from = selectedTile();
    if (!from) {
        // Where a right click at the playhead would land, else the first clip from the top.
        for (std::size_t l = 0; l < all.size() && !target; ++l) {
            if (!all[l].isMain) continue;
            for (std::size_t i = 0; i < all[l].items.size(); ++i) {
                const LaneItem& item = all[l].items[i];
                // No break follows a hit, so the last matching item in the lane's list wins, while
                // the outer loop stops at the first main lane with a match. At a cut the playhead
                // belongs to the later clip, because the end is exclusive.
                if (playheadMs_ >= item.startMs && playheadMs_ < item.endMs) target = {int(l), int(i)};
            }
        }
        for (std::size_t l = 0; l < all.size() && !target; ++l) {
            if (!all[l].items.empty()) target = {int(l), timeOrder(all[l]).front()};
        }
    } else if (step == SelectionStep::previous || step == SelectionStep::next) {
        const std::vector<int> order = timeOrder(all[std::size_t(from->first)]);
        // Steps go by position in time, not by list index. With order {2, 0, 1} and item 0
        // selected, at is 1, so next gives item 1 and previous gives item 2. Past either end the
        // target stays empty; there is no wrap.
        const auto at = std::find(order.begin(), order.end(), from->second) - order.begin();
        const auto to = step == SelectionStep::next ? at + 1 : at - 1;
        if (to >= 0 && to < qsizetype(order.size())) target = {from->first, order[std::size_t(to)]};
    } else {
        const int direction = step == SelectionStep::laneBelow ? 1 : -1;
        const qint64 startMs = all[std::size_t(from->first)].items[std::size_t(from->second)].startMs;
        // An empty lane leaves the target unset, so the loop carries on to the next lane in the
        // same direction.
        for (int l = from->first + direction; l >= 0 && l < int(all.size()) && !target; l += direction) {
            const TimelineLane& lane = all[std::size_t(l)];
            for (const int i : timeOrder(lane)) {
                const LaneItem& item = lane.items[std::size_t(i)];
                // Nearness is measured from the selected tile's start. From 5000, an item spanning
                // 0 to 4000 is 1001 away and one starting at 6000 is 1000 away, so the second
                // wins. On a tie the earlier item stays.
                if (!target || distanceTo(item, startMs) < distanceTo(lane.items[std::size_t(target->second)], startMs)) {
                    target = {l, i};
                }
            }
        }
    }
    if (!target) return false;
    controller_->select(refOf(all[std::size_t(target->first)].items[std::size_t(target->second)]));
    if (const std::optional<QRectF> box = tileRect(target->first, target->second)) bringIntoSight(*box);
    return true;
}

// Scrolls an axis only when the box lies wholly outside the view on it; a partly visible tile
// stays put. A box at x 500 scrolls to 460, one at 25 to 0.
void TimelineView::bringIntoSight(const QRectF& box) {
    const QRectF visible(canvasPoint(QPointF(0, 0)), QSizeF(viewport()->size()));
    if (box.right() < visible.left() || box.left() > visible.right()) {
        setHorizontalOffset(int(std::max(0.0, box.left() - 40)));
    }
    if (box.bottom() < visible.top() || box.top() > visible.bottom()) {
        verticalScrollBar()->setValue(int(std::max(0.0, box.top() - 20)));
    }
}

}  // namespace cutloom
