/*
 * Lays items out in lines that wrap at the available width, mirrored for right-to-left parents.
 * One routine, arrange, walks the items and returns the height they need; setGeometry has it place
 * them too.
 */
#include "app/ui/flow_layout.h"

#include <QWidget>

#include <utility>

namespace cutloom {

FlowLayout::FlowLayout(int spacing, QWidget* parent) : QLayout(parent), spacing_(spacing) {
    if (parent) setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // takeAt answers null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_) {
        // Items can wrap to one per line, so the largest single item sets the minimum.
        size = size.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const bool rtl = parentWidget() != nullptr && parentWidget()->isRightToLeft();
    int y = area.y();
    QList<std::pair<QLayoutItem*, QSize>> line;
    int lineWidth = 0;
    int lineHeight = 0;
    const auto placeLine = [&] {
        if (!place) return;
        int x = centred_ ? qMax(0, (area.width() - lineWidth) / 2) : 0;
        for (const auto& [item, size] : line) {
            // QRect::right() is the last pixel inside, hence the + 1.
            const int left = rtl ? area.right() + 1 - x - size.width() : area.x() + x;
            item->setGeometry(QRect(QPoint(left, y), size));
            x += size.width() + spacing_;
        }
    };
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;  // hidden widgets take no room
        const QSize size = item->sizeHint();
        // With width 200 and spacing 8, items of 90 and 90 take 188; a third of 60 would need 256
        // and wraps. An item wider than the area still gets a line, as an empty line never wraps.
        if (!line.isEmpty() && lineWidth + spacing_ + size.width() > area.width()) {
            placeLine();
            y += lineHeight + spacing_;
            line.clear();
            lineWidth = 0;
            lineHeight = 0;
        }
        lineWidth += (line.isEmpty() ? 0 : spacing_) + size.width();
        line.append({item, size});
        lineHeight = qMax(lineHeight, size.height());
    }
    // The loop places a line only when the next one starts, so the last is still waiting.
    placeLine();
    return y + lineHeight - rect.y() + contentsMargins().bottom();
}

}  // namespace cutloom
