/*
 * Lays out an icon, two wrapping texts and a chevron in a row and treats the whole widget as one
 * button. A left-button release inside the card and the keys accepted by pressedByKey both end in
 * the same onTap_ callback. The surface and the focus ring are painted by the card itself, while
 * the chevron is a ready-made pixmap that has to be rebuilt when the reading direction changes.
 */
#include "app/ui/action_prompt_card.h"

#include "app/ui/button_keys.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace cutloom {

ActionPromptCard::ActionPromptCard(const QString& icon, const QString& title, const QString& description,
                                   std::function<void()> onTap, QWidget* parent)
    : QWidget(parent),
      onTap_(std::move(onTap)),
      icon_(plainLabel(this)),
      title_(plainLabel(title, this)),
      description_(plainLabel(description, this)),
      chevron_(plainLabel(this)) {
    setObjectName(QStringLiteral("actionPromptCard"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    setAccessibleDescription(description);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    row->setSpacing(14);
    icon_->setObjectName(QStringLiteral("actionPromptIcon"));
    icon_->setFixedSize(kIconSize, kIconSize);
    icon_->setPixmap(shellIcon(icon, theme::accent).pixmap(kIconSize, kIconSize));
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    title_->setObjectName(QStringLiteral("actionPromptTitle"));
    title_->setWordWrap(true);
    title_->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 600;"));
    column->addWidget(title_);
    description_->setObjectName(QStringLiteral("actionPromptDescription"));
    description_->setWordWrap(true);
    description_->setStyleSheet(
        QStringLiteral("font-size: 12px; color: %1;").arg(theme::secondaryText.name(QColor::HexArgb)));
    column->addWidget(description_);
    row->addLayout(column, 1);
    chevron_->setObjectName(QStringLiteral("actionPromptChevron"));
    chevron_->setFixedSize(20, 20);
    row->addWidget(chevron_, 0, Qt::AlignVCenter);
    // The labels let the mouse through, so a click on a text or the icon lands on the card itself,
    // with its position already in the card's coordinates.
    for (QLabel* label : {icon_, title_, description_, chevron_}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    paintChevron();
}

// The accessible name and description are separate copies of the texts, so they are set again
// here; otherwise a screen reader would go on reading the old ones.
void ActionPromptCard::setTexts(const QString& title, const QString& description) {
    title_->setText(title);
    description_->setText(description);
    setAccessibleName(title);
    setAccessibleDescription(description);
}

void ActionPromptCard::paintChevron() {
    QPixmap pix = shellIcon(QStringLiteral("chevron_right"), theme::secondaryText).pixmap(20, 20);
    // Only the horizontal axis is flipped, which turns the right-pointing glyph into a
    // left-pointing one.
    if (isRightToLeft()) pix = QPixmap::fromImage(pix.toImage().mirrored(true, false));
    chevron_->setPixmap(pix);
}

void ActionPromptCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = theme::surfaceHigh;
    fill.setAlphaF(0.35);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    if (hasFocus()) theme::paintFocusRing(p, QRectF(rect()), kRadius);
}

void ActionPromptCard::mouseReleaseEvent(QMouseEvent* event) {
    // Qt keeps sending mouse events to the widget where the press began, so the release can lie
    // outside the card; dragging off before letting go therefore cancels the tap. An empty onTap_
    // is skipped because calling an empty std::function throws.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
}

void ActionPromptCard::keyPressEvent(QKeyEvent* event) {
    // Keys that pressedByKey does not take go to QWidget, which ignores them so that they can
    // travel on to the parent.
    if (!pressedByKey(event, onTap_)) QWidget::keyPressEvent(event);
}

void ActionPromptCard::focusInEvent(QFocusEvent* event) {
    // paintEvent draws the ring only while hasFocus() is true, so gaining and losing the focus
    // each ask for a repaint.
    update();
    QWidget::focusInEvent(event);
}

void ActionPromptCard::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

void ActionPromptCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange) paintChevron();
    QWidget::changeEvent(event);
}

}  // namespace cutloom
