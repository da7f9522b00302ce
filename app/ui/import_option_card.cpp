/*
 * Paints a clickable card with an icon, a title and a description, and eases its look between
 * states. Two values from 0 to 1 carry that look: active_ for tint, border and glow, hover_ for
 * the lift and a stronger glow. Pointer events and setHighlighted() go through animateTo(), whose
 * single animation moves both at once; each step calls placeContent() for the child labels and
 * repaints the rest. A left click or a key press runs the tap callback.
 */
#include "app/ui/import_option_card.h"

#include "app/ui/button_keys.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/plain_text.h"
#include "app/ui/theme.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {
constexpr int kMargin = 10;  // room around the box for the glow and the lift

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(std::clamp(alpha, 0.0, 1.0));
    return colour;
}
}  // namespace

ImportOptionCard::ImportOptionCard(IconMaker icon, const QString& title, const QString& description,
                                   std::function<void()> onTap, bool highlighted, QWidget* parent)
    : QWidget(parent),
      icon_(std::move(icon)),
      highlighted_(highlighted),
      onTap_(std::move(onTap)),
      title_(plainLabel(title, this)),
      description_(new LineClampLabel(description, 4, this)),
      animation_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("importOptionCard"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin + kPadding, kMargin + kPadding, kMargin + kPadding, kMargin + kPadding);
    column->setSpacing(0);
    // Keeps room for the icon box, which paintEvent() draws and the layout knows nothing of, and a
    // 14 px gap below it.
    column->addSpacing(kIconBox + 14);
    title_->setObjectName(QStringLiteral("importOptionTitle"));
    title_->setWordWrap(true);
    title_->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 700;"));
    column->addWidget(title_);
    column->addSpacing(6);
    description_->setObjectName(QStringLiteral("importOptionDescription"));
    description_->setStyleSheet(
        QStringLiteral("font-size: 12px; color: %1;").arg(theme::secondaryText.name(QColor::HexArgb)));
    column->addWidget(description_);
    column->addStretch(1);
    for (QWidget* w : {static_cast<QWidget*>(title_), static_cast<QWidget*>(description_)}) {
        // The pointer goes through the labels, so clicks on them land on the card itself.
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    active_ = toActive_ = highlighted_ ? 1.0 : 0.0;
    animation_->setDuration(kAnimationMs);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    // The animation runs over progress, not over the look itself, so it can drive two values with
    // different starts and ends.
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double t = v.toDouble();
        active_ = fromActive_ + (toActive_ - fromActive_) * t;
        hover_ = fromHover_ + (toHover_ - fromHover_) * t;
        placeContent();
        update();
    });
}

void ImportOptionCard::setTexts(const QString& title, const QString& description) {
    title_->setText(title);
    description_->setFullText(description);
    setAccessibleName(title);
}

void ImportOptionCard::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    animateTo(isActiveLook() ? 1.0 : 0.0, hovered_ ? 1.0 : 0.0);
}

double ImportOptionCard::lift() const { return hover_ * kLift; }

void ImportOptionCard::setHovered(bool hovered) {
    // Returns early when nothing changed, or a repeated call would restart a running ease.
    if (hovered == hovered_) return;
    hovered_ = hovered;
    animateTo(isActiveLook() ? 1.0 : 0.0, hovered_ ? 1.0 : 0.0);
}

void ImportOptionCard::animateTo(double active, double hover) {
    animation_->stop();
    // Starts from the values now on screen, so turning back midway does not jump: leaving at
    // hover_ 0.4 eases from 0.4 to 0, and at t = 0.5 stands at 0.2.
    fromActive_ = active_;
    fromHover_ = hover_;
    toActive_ = active;
    toHover_ = hover;
    if (!isVisible()) {
        // Nothing to ease while nobody sees it.
        active_ = active;
        hover_ = hover;
        placeContent();
        update();
        return;
    }
    animation_->start();
}

void ImportOptionCard::placeContent() {
    // The texts rise with the painted card.
    const int up = int(std::lround(lift()));
    const int side = kMargin + kPadding;
    // What the top margin loses the bottom one gains, so the height the layout asks for stays the
    // same while the texts move: with up = 3 they rise by 3 px.
    layout()->setContentsMargins(side, side - up, side, side + up);
}

QSize ImportOptionCard::sizeHint() const {
    // The width is 240 for the box plus 10 on each side, 260, whatever the texts; the height comes
    // from the layout.
    return QSize(240 + 2 * kMargin, QWidget::sizeHint().height());
}

QSize ImportOptionCard::minimumSizeHint() const {
    const QSize base = QWidget::minimumSizeHint();
    return QSize(std::max(160, base.width()), base.height());
}

void ImportOptionCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double lifted = lift();
    // Only the painting moves up; the widget's own area stays, so the lift cannot carry the card
    // away from a pointer at its lower edge.
    p.translate(0, -lifted);
    const QRectF box = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);

    // The glow: a few widening rounded outlines fading out, stronger under the pointer.
    const double glow = active_ * (0.10 + 0.12 * hover_);
    // With active_ at 1, glow is 0.10 at rest and 0.22 under the pointer; the first outline then
    // gets 0.22 * 6/7, about 0.19, and the sixth 0.22 / 7, about 0.03. The shift of 2 px lets the
    // glow reach further below the box: 8 px plus half the pen, within kMargin.
    if (glow > 0.001) {
        p.setBrush(Qt::NoBrush);
        for (int i = 1; i <= 6; ++i) {
            p.setPen(QPen(withAlpha(theme::accent, glow * (1.0 - i / 7.0)), 2));
            p.drawRoundedRect(box.adjusted(-i, -i + 2, i, i + 2), kRadius + i, kRadius + i);
        }
    }
    // The body.
    p.setPen(Qt::NoPen);
    p.setBrush(theme::surface);
    p.drawRoundedRect(box, kRadius, kRadius);
    QColor tint = theme::accent;
    tint.setAlphaF(0.06 * active_);
    p.setBrush(tint);
    p.drawRoundedRect(box, kRadius, kRadius);
    // The border: white at 8 % at rest, turning into the accent.
    const QColor rest(255, 255, 255, 20);
    // Each channel is mixed by active_: alpha runs from 20/255, about 0.08, to 0.85, so half-way
    // it is about 0.46.
    QColor border;
    border.setRgbF(rest.redF() + (theme::accent.redF() - rest.redF()) * active_,
                   rest.greenF() + (theme::accent.greenF() - rest.greenF()) * active_,
                   rest.blueF() + (theme::accent.blueF() - rest.blueF()) * active_,
                   rest.alphaF() + (0.85 - rest.alphaF()) * active_);
    p.setPen(QPen(border, 1.5));
    p.setBrush(Qt::NoBrush);
    // Inset by half the 1.5 px pen, so the line's outer edge falls on the box.
    p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), kRadius, kRadius);

    // The icon box at the reading side's top corner.
    const QRect inner = box.toRect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
    QRect iconRect(inner.left(), inner.top(), kIconBox, kIconBox);
    if (layoutDirection() == Qt::RightToLeft) iconRect.moveRight(inner.right());
    p.setPen(Qt::NoPen);
    // The icon follows highlighted_ rather than active_, so it switches at once while the rest
    // eases.
    if (highlighted_) {
        p.setBrush(theme::accentGradient(iconRect));
    } else {
        p.setBrush(withAlpha(theme::accent, 0.14));
    }
    p.drawRoundedRect(iconRect, 12, 12);
    if (icon_) {
        const QIcon glyph = icon_(highlighted_ ? QColor(Qt::white) : theme::accent);
        glyph.paint(&p, iconRect.adjusted(12, 12, -12, -12));
    }
    if (hasFocus()) theme::paintFocusRing(p, box.adjusted(-3, -3, 3, 3), kRadius + 3);
}

void ImportOptionCard::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QWidget::enterEvent(event);
}

void ImportOptionCard::leaveEvent(QEvent* event) {
    setHovered(false);
    QWidget::leaveEvent(event);
}

void ImportOptionCard::mouseReleaseEvent(QMouseEvent* event) {
    // A release after the pointer was dragged off the card does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
}

void ImportOptionCard::keyPressEvent(QKeyEvent* event) {
    // A key that pressedByKey() does not take goes on to the base class, which leaves it to the
    // parent.
    if (!pressedByKey(event, onTap_)) QWidget::keyPressEvent(event);
}

void ImportOptionCard::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void ImportOptionCard::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

}  // namespace cutloom
