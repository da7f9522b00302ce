/*
 * Lays tiles out in a grid whose height depends on its width, paints the frame for a file drag and
 * extracts local paths from a drop. Measuring and placing share arrange(): heightForWidth runs it
 * without touching the items, setGeometry runs it to move them, so both agree on columns and rows.
 */
#include "app/ui/tile_grid.h"

#include "app/ui/theme.h"

#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace cutloom {

TileGridLayout::TileGridLayout(const Metrics& metrics, QWidget* parent) : QLayout(parent), metrics_(metrics) {
    setContentsMargins(metrics.margin, metrics.margin, metrics.margin, metrics.margin);
}

TileGridLayout::~TileGridLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

QLayoutItem* TileGridLayout::takeAt(int index) {
    // The null for an index past the end is also what stops the loops that empty the layout.
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

QSize TileGridLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    // Exactly the widest content that still gives three columns in arrange().
    const int width = m.left() + m.right() + 3 * metrics_.maxTileWidth + 2 * metrics_.spacing;
    return QSize(width, heightForWidth(width));
}

QSize TileGridLayout::minimumSize() const {
    const QMargins m = contentsMargins();
    return QSize(m.left() + m.right() + metrics_.minimumWidth, m.top() + m.bottom());
}

void TileGridLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Deleting a QWidgetItem leaves its widget alive, so the items can be rebuilt in the new order. A
// widget missing from the list is no longer placed, but is neither deleted nor hidden.
void TileGridLayout::setOrder(const QList<QWidget*>& widgets) {
    while (QLayoutItem* item = takeAt(0)) delete item;
    for (QWidget* w : widgets) addItem(new QWidgetItem(w));
    invalidate();
}

QList<QWidget*> TileGridLayout::widgets() const {
    QList<QWidget*> out;
    for (QLayoutItem* item : items_) {
        if (item->widget()) out << item->widget();
    }
    return out;
}

int TileGridLayout::arrange(const QRect& rect, bool place) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    const int spacing = metrics_.spacing;
    const int avail = std::max(1, area.width());
    // Adding one spacing to the width gives every column its own gap. With a maximum of 200 and
    // spacing 10, a width of 620 gives 630 / 210 = 3 columns of 200; 621 rounds up to 4 columns of
    // (621 - 30) / 4 = 147, and the 3 px left over stay at the row's end.
    const int columns = std::max(1, int(std::ceil(double(avail + spacing) / (metrics_.maxTileWidth + spacing))));
    const int tileWidth = std::max(1, (avail - (columns - 1) * spacing) / columns);
    const int rows = (int(items_.size()) + columns - 1) / columns;
    if (place) {
        const Qt::LayoutDirection direction = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
        for (int i = 0; i < items_.size(); ++i) {
            const QRect cell(area.left() + (i % columns) * (tileWidth + spacing),
                             area.top() + (i / columns) * (metrics_.tileHeight + spacing), tileWidth, metrics_.tileHeight);
            // Cells are computed left to right; visualRect mirrors them within `area` for a
            // right-to-left parent.
            items_[i]->setGeometry(QStyle::visualRect(direction, area, cell));
        }
    }
    return m.top() + m.bottom() + (rows > 0 ? rows * metrics_.tileHeight + (rows - 1) * spacing : 0);
}

FileDropFrame::FileDropFrame(int cornerRadius, int fillAlpha, int textPixels, QWidget* parent)
    : QWidget(parent), radius_(cornerRadius), fillAlpha_(fillAlpha), textPixels_(textPixels) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // An explicit hide keeps the frame hidden when its parent is shown.
    hide();
}

void FileDropFrame::setText(const QString& text) {
    text_ = text;
    update();
}

void FileDropFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = theme::accent;
    fill.setAlpha(fillAlpha_);
    p.setPen(QPen(theme::accent, 2));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius_, radius_);
    QFont f = font();
    f.setPixelSize(textPixels_);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(theme::accent);
    p.drawText(rect(), Qt::AlignCenter, text_);
}

QStringList localFilePaths(const QMimeData* mime) {
    QStringList paths;
    if (!mime) return paths;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) continue;
        // "file:" alone is a local URL of no file.
        const QString path = url.toLocalFile();
        if (!path.isEmpty()) paths << path;
    }
    return paths;
}

}  // namespace cutloom
