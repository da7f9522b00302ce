/*
 * Draws a pill-shaped button with an icon, the current choice and an arrow, and opens a menu of
 * the entries below it. entries_ and current_ are the source for both: rebuildMenu() turns them
 * into checkable actions, and currentLabel() looks up the text that sizing and painting use.
 * Picking a row stores its value, refreshes the face and then calls onSelect_. The widget's size
 * follows the label, so a change of choice needs updateGeometry() as well as update().
 */
#include "app/ui/choice_dropdown.h"

#include "app/ui/button_keys.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"
#include "app/ui/plain_text.h"

#include <QActionGroup>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace cutloom {

namespace {
// sizeHint() and paintEvent() both add these up from the leading edge, so a change to one sum must
// be made in the other.
constexpr int kPadding = 10;
constexpr int kIconSize = 16;
constexpr int kArrowSize = 18;
constexpr int kGap = 6;
constexpr int kHeight = 34;

// The icon in the accent colour whatever colour it was drawn in.
QPixmap tintedIcon(const QIcon& icon, const QSizeF& size, qreal ratio) {
    // `size` is in device pixels: a 16 px icon at ratio 2 is asked for as 32 x 32, which keeps it
    // sharp.
    QPixmap pix = icon.pixmap(size.toSize());
    if (pix.isNull()) {
        return pix;
    }
    QPainter p(&pix);
    // SourceIn keeps the icon's alpha and replaces its colour. An empty pixmap has returned above,
    // since a painter cannot work on one.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(pix.rect(), theme::accent);
    p.end();
    pix.setDevicePixelRatio(ratio);
    return pix;
}
}  // namespace

ChoiceDropdown::ChoiceDropdown(const QIcon& icon, const QString& tooltip, QList<std::pair<QVariant, QString>> entries,
                               QVariant current, std::function<void(const QVariant&)> onSelect, QWidget* parent)
    : QWidget(parent), icon_(icon), entries_(std::move(entries)), current_(std::move(current)),
      onSelect_(std::move(onSelect)), menu_(new QMenu(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    setTooltipText(tooltip);
    // Needs menu_, entries_ and current_, all set in the initialiser list. It does not call
    // onSelect_.
    rebuildMenu();
}

void ChoiceDropdown::setTooltipText(const QString& tooltip) {
    setToolTip(plainToolTip(tooltip));
    setAccessibleDescription(tooltip);
}

void ChoiceDropdown::setEntries(QList<std::pair<QVariant, QString>> entries, QVariant current) {
    // Swaps list and choice together and does not report to onSelect_, so an owner can push its
    // own value without hearing it back.
    entries_ = std::move(entries);
    current_ = std::move(current);
    rebuildMenu();
    updateGeometry();
    update();
}

QString ChoiceDropdown::currentLabel() const {
    for (const auto& [value, label] : entries_) {
        if (value == current_) {
            return label;
        }
    }
    // A current value that is in no entry gives an empty label; the pill then shrinks to its icon
    // and arrow.
    return QString();
}

void ChoiceDropdown::rebuildMenu() {
    // Drops the old rows along with their connections, so a value from an earlier list can no
    // longer be chosen.
    menu_->clear();
    auto* group = new QActionGroup(menu_);
    group->setExclusive(true);
    for (const auto& entry : entries_) {
        // A copy, not a structured binding: clang before 16 cannot capture a binding.
        const QVariant value = entry.first;
        QAction* action = menu_->addAction(entry.second);
        action->setCheckable(true);
        // setChecked() raises toggled, not triggered, so marking the current row does not run the
        // handler below.
        action->setChecked(value == current_);
        action->setData(value);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, value] {
            // Stored before the callback runs, so an owner that asks for the label from inside it
            // already sees the new choice.
            current_ = value;
            // The face shows the choice at once; the owner may rebuild with its own value.
            updateGeometry();
            update();
            if (onSelect_) {
                onSelect_(value);
            }
        });
    }
    setAccessibleName(currentLabel());
}

QFont ChoiceDropdown::labelFont() const {
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    return f;
}

int ChoiceDropdown::labelWidth() const {
    const qreal advance = QFontMetricsF(labelFont()).horizontalAdvance(currentLabel());
    // Rounded up so that a label of 61.2 px gets 62 and is not elided for a fraction of a pixel.
    // Past kMaxLabelWidth, shownLabel() cuts the text with an ellipsis.
    return qMin(kMaxLabelWidth, int(std::ceil(advance)));
}

QString ChoiceDropdown::shownLabel() const {
    return QFontMetrics(labelFont()).elidedText(currentLabel(), Qt::ElideRight, labelWidth());
}

QSize ChoiceDropdown::sizeHint() const {
    const int text = labelWidth();
    // The fixed parts come to 10 + 16 + 6 + 3 + 18 + 5 = 58, so a 62 px label makes the pill 120
    // wide.
    return QSize(kPadding + kIconSize + kGap + text + kGap / 2 + kArrowSize + kPadding / 2, kHeight);
}

QSize ChoiceDropdown::minimumSizeHint() const { return sizeHint(); }

void ChoiceDropdown::openMenu() {
    // Under the button, starting at its leading edge.
    const QPoint anchor = isRightToLeft() ? rect().bottomRight() : rect().bottomLeft();
    // Set at each opening, so the menu follows a page direction that changed since the last one.
    menu_->setLayoutDirection(layoutDirection());
    // Opened on the current row, marked, so that the arrows go on from it.
    QAction* currentRow = nullptr;
    for (QAction* action : menu_->actions()) {
        if (action->isChecked()) currentRow = action;
    }
    // popup() returns at once; the choice arrives later through the action's triggered signal.
    menu_->popup(mapToGlobal(anchor + QPoint(0, 4)));
    if (currentRow != nullptr) menu_->setActiveAction(currentRow);
}

void ChoiceDropdown::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(255, 255, 255, hovered_ ? 36 : 20), 1));
    p.setBrush(QColor(255, 255, 255, hovered_ ? 20 : 13));
    p.drawRoundedRect(pill, 10, 10);

    const bool rtl = isRightToLeft();
    const int textWidth = labelWidth();
    // Laid out left to right, then mirrored for right-to-left.
    const auto place = [&](int x, int w) { return rtl ? width() - x - w : x; };
    int x = kPadding;
    const QRect iconRect(place(x, kIconSize), (height() - kIconSize) / 2, kIconSize, kIconSize);
    p.drawPixmap(iconRect, tintedIcon(icon_, iconRect.size() * devicePixelRatioF(), devicePixelRatioF()));
    x += kIconSize + kGap;
    p.setFont(labelFont());
    p.setPen(Qt::white);
    const QString shown = shownLabel();
    p.drawText(QRect(place(x, textWidth), 0, textWidth, height()),
               Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown);
    x += textWidth + kGap / 2;
    shellIcon(QStringLiteral("arrow_drop_down"), QColor(255, 255, 255, 180))
        .paint(&p, QRect(place(x, kArrowSize), (height() - kArrowSize) / 2, kArrowSize, kArrowSize));
    if (hasFocus()) {
        theme::paintFocusRing(p, QRectF(rect()), 10);
    }
}

void ChoiceDropdown::mouseReleaseEvent(QMouseEvent* event) {
    // Opens on release, and only inside the pill, so dragging off before letting go cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        openMenu();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ChoiceDropdown::keyPressEvent(QKeyEvent* event) {
    // Enter, Return and Space open the menu; other keys and auto-repeats go to the base class.
    if (!pressedByKey(event, [this] { openMenu(); })) {
        QWidget::keyPressEvent(event);
    }
}

void ChoiceDropdown::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void ChoiceDropdown::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

}  // namespace cutloom
