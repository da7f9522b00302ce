/*
 * Draws a selectable card and reports taps on it through a callback. A click or a key runs the
 * callback without touching the selected state; the card changes its look when setSelected is
 * called. The three colour methods derive from that one flag: restyle writes the content colour
 * into the child labels, while paintEvent reads the fill and border colours at each repaint.
 */
#include "app/ui/plain_text.h"
#include "app/ui/reel_kind_option.h"

#include "app/ui/button_keys.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace cutloom {

namespace {
// Works on its own copy, so the shared theme colour keeps its alpha.
QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(alpha);
    return colour;
}
}  // namespace

ReelKindOption::ReelKindOption(const QString& icon, const QString& title, const QString& subtitle, bool selected,
                               std::function<void()> onTap, QWidget* parent)
    : QWidget(parent),
      iconName_(icon),
      selected_(selected),
      onTap_(std::move(onTap)),
      icon_(plainLabel(this)),
      title_(plainLabel(title, this)),
      subtitle_(plainLabel(subtitle, this)) {
    setObjectName(QStringLiteral("reelKindOption"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(0);
    icon_->setObjectName(QStringLiteral("reelKindIcon"));
    icon_->setFixedSize(kIconSize, kIconSize);
    column->addWidget(icon_, 0, Qt::AlignLeading);
    column->addSpacing(10);
    title_->setObjectName(QStringLiteral("reelKindTitle"));
    title_->setWordWrap(true);
    column->addWidget(title_);
    column->addSpacing(4);
    subtitle_->setObjectName(QStringLiteral("reelKindSubtitle"));
    subtitle_->setWordWrap(true);
    column->addWidget(subtitle_);
    // Takes up spare height, so the contents stay at the top of a card stretched taller than they
    // need.
    column->addStretch(1);
    // Clicks on the labels have to reach the card, which handles the release.
    for (QLabel* label : {icon_, title_, subtitle_}) label->setAttribute(Qt::WA_TransparentForMouseEvents);
    restyle();
}

void ReelKindOption::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    restyle();
}

void ReelKindOption::setTexts(const QString& title, const QString& subtitle) {
    title_->setText(title);
    subtitle_->setText(subtitle);
    // The accessible name repeats the title, so both change together.
    setAccessibleName(title);
}

QColor ReelKindOption::contentColour() const { return selected_ ? theme::accent : theme::secondaryText; }

QColor ReelKindOption::fillColour() const {
    return selected_ ? withAlpha(theme::accent, 0.12) : withAlpha(theme::surfaceHigh, 0.35);
}

QColor ReelKindOption::borderColour() const { return selected_ ? theme::accent : QColor(Qt::transparent); }

// The icon's pixmap and the subtitle's sheet have the colour baked in, so a change of selected_
// needs this call; update() alone would repaint only the card's fill and border.
void ReelKindOption::restyle() {
    icon_->setPixmap(shellIcon(iconName_, contentColour()).pixmap(kIconSize, kIconSize));
    // The page's style sheet sets sizes, so size and weight go into the labels' own sheets.
    title_->setStyleSheet(QStringLiteral("font-weight: 600;"));
    subtitle_->setStyleSheet(
        QStringLiteral("font-size: 12px; color: %1;").arg(contentColour().name(QColor::HexArgb)));
    update();
}

void ReelKindOption::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 2 px pen reaches 1 px to each side of its path, so the box is inset by 1 px to keep the
    // border whole. The radius shrinks with it, from 12 to 11.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(selected_ ? QPen(borderColour(), 2) : Qt::NoPen);
    p.setBrush(fillColour());
    p.drawRoundedRect(box, kRadius - 1, kRadius - 1);
    if (hasFocus()) theme::paintFocusRing(p, QRectF(rect()), kRadius);
}

void ReelKindOption::mouseReleaseEvent(QMouseEvent* event) {
    // An empty callback is allowed: the click then does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
}

void ReelKindOption::keyPressEvent(QKeyEvent* event) {
    if (!pressedByKey(event, onTap_)) QWidget::keyPressEvent(event);
}

void ReelKindOption::focusInEvent(QFocusEvent* event) {
    // The focus ring is drawn in paintEvent, so gaining and losing the focus each need a repaint.
    update();
    QWidget::focusInEvent(event);
}

void ReelKindOption::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

}  // namespace cutloom
