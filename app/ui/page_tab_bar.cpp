/*
 * Builds a row of tabs and keeps one of them current. A click, Enter or Space on a tab calls the
 * bar's setCurrentIndex, and an arrow key calls step, which goes through setCurrentIndex too. The
 * bar alone changes the current index, then passes the selected state down to its tabs and emits
 * currentChanged. Each tab keeps the index it was made with, so the list, the layout and those
 * indices have to stay in the same order.
 */
#include "app/ui/page_tab_bar.h"

#include "app/ui/plain_text.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace cutloom {

class PageTab : public QWidget {
public:
    PageTab(PageTabBar* bar, int index, const QIcon& icon, QWidget* label)
        : QWidget(bar), bar_(bar), index_(index) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the tab when the pointer enters or leaves, which the underMouse() tint
        // in paintEvent relies on.
        setAttribute(Qt::WA_Hover);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 10, 14, 12);
        row->setSpacing(8);
        // A tab without an icon is its label alone.
        if (!icon.isNull()) {
            auto* iconLabel = plainLabel();
            iconLabel->setPixmap(icon.pixmap(18, 18));
            iconLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(iconLabel);
        }
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(label);
    }

    void setSelected(bool selected) {
        selected_ = selected;
        // tab() hands out a plain QWidget, so the property lets outside code read the state.
        setProperty("selected", selected);
        update();
    }
    bool selected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() && !selected_) {
            p.fillRect(rect(), QColor(255, 255, 255, 10));
        }
        if (selected_) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::accent);
            p.drawRoundedRect(QRectF(8, height() - 3, width() - 16, 3), 1.5, 1.5);
        }
        if (hasFocus()) {
            // The ring's rectangle ends 4 px above the bottom edge, clear of the 3 px underline.
            theme::paintFocusRing(p, QRectF(rect()).adjusted(2, 2, -2, -4), 8);
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Letting go outside the tab cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            bar_->setCurrentIndex(index_);
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        // A right-to-left row is mirrored: tab 1 stands to the left of tab 0, so Right means one
        // index less.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            bar_->setCurrentIndex(index_);
            return;
        case Qt::Key_Right:
            bar_->step(index_, rtl ? -1 : 1);
            return;
        case Qt::Key_Left:
            bar_->step(index_, rtl ? 1 : -1);
            return;
        default:
            QWidget::keyPressEvent(event);
        }
    }

private:
    PageTabBar* bar_;
    int index_;
    bool selected_ = false;
};

PageTabBar::PageTabBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pageTabBar"));
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(8, 0, 8, 0);
    row_->setSpacing(4);
    row_->addStretch(1);
}

// The first tab becomes current at once, so currentChanged(0) is emitted before addTab returns.
int PageTabBar::addTab(const QIcon& icon, QWidget* label) {
    const int index = int(tabs_.size());
    auto* tab = new PageTab(this, index, icon, label);
    tab->setObjectName(QStringLiteral("pageTab%1").arg(index));
    tabs_.append(tab);
    // Inserting at the index keeps the constructor's stretch last, behind the tabs.
    row_->insertWidget(index, tab);
    if (current_ < 0) {
        setCurrentIndex(0);
    }
    return index;
}

void PageTabBar::setCurrentIndex(int index) {
    if (index < 0 || index >= tabs_.size() || index == current_) {
        return;
    }
    current_ = index;
    for (int i = 0; i < tabs_.size(); ++i) {
        tabs_[i]->setSelected(i == index);
    }
    Q_EMIT currentChanged(index);
}

QWidget* PageTabBar::tab(int index) const { return index >= 0 && index < tabs_.size() ? tabs_[index] : nullptr; }

// Counts from the tab that had the key, not from the current one, and stops at the ends: with
// three tabs, a step of 1 from tab 2 gives 3 and does nothing.
void PageTabBar::step(int from, int delta) {
    const int to = from + delta;
    if (to < 0 || to >= tabs_.size()) {
        return;
    }
    setCurrentIndex(to);
    tabs_[to]->setFocus(Qt::TabFocusReason);
}

}  // namespace cutloom
