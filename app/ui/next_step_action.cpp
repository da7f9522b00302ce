/*
 * Draws a clickable card and drives its states from a few members. Whether onTap_ holds a function
 * decides emphasis, focus, cursor, dimming and chevron. Pointer events go through setHovered to
 * animateTo, which runs two animations from the colours now on screen to those given by
 * targetBackground and targetBorder. Each animation step stores its colour in background_ or
 * border_ and asks for a repaint, and paintEvent paints just these stored values. A click or an
 * accepted key ends in the same onTap_ callback.
 */
#include "app/ui/next_step_action.h"

#include "app/ui/button_keys.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QEnterEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace cutloom {

namespace {
QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(alpha);
    return colour;
}

// The square icon tile: the accent gradient with a white icon, or a faint accent with an accent icon.
class IconTile : public QWidget {
public:
    // Both icons come ready tinted, and strong is fixed here, so hovering the card doesn't change
    // its tile. The 22-pixel icon sits at 11 because (44 - 22) / 2 = 11, which centres it in the
    // fixed 44-pixel square.
    IconTile(const QIcon& white, const QIcon& accent, bool strong, QWidget* parent)
        : QWidget(parent), white_(white), accent_(accent), strong_(strong) {
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF box = rect();
        if (strong_) {
            p.setBrush(theme::accentGradient(box));
        } else {
            p.setBrush(withAlpha(theme::accent, 0.14));
        }
        p.drawRoundedRect(box, 12, 12);
        (strong_ ? white_ : accent_).paint(&p, QRect(11, 11, 22, 22));
    }

private:
    QIcon white_;
    QIcon accent_;
    bool strong_;
};
}  // namespace

NextStepAction::NextStepAction(const QIcon& icon, const QString& title, const QString& subtitle, const QString& note,
                               std::function<void()> onTap, bool highlighted, QWidget* parent)
    : QWidget(parent), icon_(icon), onTap_(std::move(onTap)), highlighted_(highlighted), title_(plainLabel(title)),
      subtitle_(plainLabel(subtitle)), noteRow_(new QWidget), note_(plainLabel(note)),
      backgroundAnim_(new QVariantAnimation(this)), borderAnim_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("nextStepAction"));
    setAttribute(Qt::WA_Hover, isEnabledCard());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    // The tile's icon is drawn from the icon's shape in white or in the accent.
    const QPixmap shape = icon.pixmap(48, 48);
    // SourceIn keeps the alpha of the pixels already there and replaces their colour, so just the
    // icon's outline survives the fill. Each call paints on its own copy of shape, leaving it
    // intact for the second tint. The painter must end before the pixmap is handed to QIcon.
    const auto tinted = [&](const QColor& colour) {
        QPixmap pix = shape;
        QPainter p(&pix);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(pix.rect(), colour);
        p.end();
        return QIcon(pix);
    };
    // A highlighted card without an action still gets the faint tile, in line with emphasised().
    tile_ = new IconTile(tinted(Qt::white), tinted(theme::accent), highlighted_ && isEnabledCard(), this);
    row->addWidget(tile_, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    title_->setObjectName(QStringLiteral("nextStepTitle"));
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    column->addWidget(title_);
    subtitle_->setObjectName(QStringLiteral("nextStepSubtitle"));
    subtitle_->setWordWrap(true);
    QFont small = subtitle_->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    subtitle_->setFont(small);
    theme::setTextColour(subtitle_, QColor(255, 255, 255, 153));
    column->addWidget(subtitle_);
    auto* noteLayout = new QHBoxLayout(noteRow_);
    noteLayout->setContentsMargins(0, 2, 0, 0);
    noteLayout->setSpacing(6);
    auto* infoIcon = plainLabel();
    infoIcon->setPixmap(shellIcon(QStringLiteral("info_outline"), theme::orange).pixmap(14, 14));
    noteLayout->addWidget(infoIcon);
    note_->setObjectName(QStringLiteral("nextStepNote"));
    note_->setWordWrap(true);
    theme::setTextColour(note_, theme::orange);
    noteLayout->addWidget(note_, 1);
    noteRow_->setVisible(!note.isEmpty());
    column->addWidget(noteRow_);
    // noteRow_ was created without a parent. Adding the column to the card's own layout makes the
    // card its parent, and so its owner.
    row->addLayout(column, 1);
    chevron_ = plainLabel();
    chevron_->setObjectName(QStringLiteral("nextStepChevron"));
    paintChevron();
    chevron_->setVisible(isEnabledCard());
    setFocusPolicy(isEnabledCard() ? Qt::StrongFocus : Qt::NoFocus);
    setAccessibleName(title);
    row->addWidget(chevron_, 0, Qt::AlignVCenter);
    setCursor(isEnabledCard() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (!isEnabledCard()) {
        // The effect covers the child widgets too, so icon, texts and background fade together.
        auto* fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(0.55);
        setGraphicsEffect(fade);
    }
    for (auto* anim : {backgroundAnim_, borderAnim_}) {
        anim->setDuration(150);
        anim->setEasingCurve(QEasingCurve::OutCubic);
    }
    connect(backgroundAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        background_ = v.value<QColor>();
        update();
    });
    connect(borderAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        border_ = v.value<QColor>();
        update();
    });
    // The colours start at their targets, so the first paint shows the resting state with no
    // animation; a highlighted card begins at 0.08 background and 0.45 border alpha.
    background_ = targetBackground();
    border_ = targetBorder();
}

// A card without an action is never emphasised, even when it was created as highlighted.
bool NextStepAction::emphasised() const { return isEnabledCard() && (hovered_ || highlighted_); }

QColor NextStepAction::targetBackground() const {
    if (!emphasised()) {
        return theme::background;
    }
    // Hover outranks highlight: a highlighted card goes from 0.08 to 0.14 under the pointer and
    // back to 0.08 when it leaves, while a plain one returns to theme::background.
    return withAlpha(theme::accent, hovered_ ? 0.14 : 0.08);
}

QColor NextStepAction::targetBorder() const {
    if (!emphasised()) {
        return QColor(255, 255, 255, 20);
    }
    return withAlpha(theme::accent, hovered_ ? 0.80 : 0.45);
}

// Asks about visibility relative to the card, so the answer is right even before the card itself
// is on screen, when isVisible() would be false.
bool NextStepAction::hasChevron() const { return chevron_->isVisibleTo(this); }

void NextStepAction::setTexts(const QString& title, const QString& subtitle, const QString& note) {
    title_->setText(title);
    subtitle_->setText(subtitle);
    note_->setText(note);
    // Hiding the row rather than just the label takes the info icon and the row's spacing away
    // with an empty note.
    noteRow_->setVisible(!note.isEmpty());
}

// Leaving early when nothing changed keeps a repeated event from restarting a running animation.
void NextStepAction::setHovered(bool hovered) {
    if (!isEnabledCard() || hovered_ == hovered) {
        return;
    }
    hovered_ = hovered;
    animateTo();
}

// Starting from the stored colour, not from the previous target, avoids a jump when the pointer
// leaves mid-way: a background that has reached alpha 0.10 fades back from 0.10, not from 0.14.
void NextStepAction::animateTo() {
    backgroundAnim_->stop();
    backgroundAnim_->setStartValue(background_);
    backgroundAnim_->setEndValue(targetBackground());
    backgroundAnim_->start();
    borderAnim_->stop();
    borderAnim_->setStartValue(border_);
    borderAnim_->setEndValue(targetBorder());
    borderAnim_->start();
}

void NextStepAction::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QWidget::enterEvent(event);
}

void NextStepAction::leaveEvent(QEvent* event) {
    setHovered(false);
    QWidget::leaveEvent(event);
}

void NextStepAction::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go outside the card cancels the click, since the release position must still lie
    // within it.
    if (onTap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        onTap_();
    }
}

void NextStepAction::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border_, 1));
    p.setBrush(background_);
    // The half-pixel inset puts the centre of the 1-pixel pen in the middle of the outermost
    // pixels, so the border isn't cut off at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    if (hasFocus()) theme::paintFocusRing(p, QRectF(rect()), 14);
}

void NextStepAction::keyPressEvent(QKeyEvent* event) {
    // Keys that pressedByKey doesn't take go on to QWidget for its default handling.
    if (!pressedByKey(event, onTap_)) QWidget::keyPressEvent(event);
}

void NextStepAction::focusInEvent(QFocusEvent* event) {
    // The ring depends on hasFocus() at paint time, so a repaint is enough to show it here and to
    // remove it in focusOutEvent.
    update();
    QWidget::focusInEvent(event);
}

void NextStepAction::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

void NextStepAction::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange) paintChevron();
    QWidget::changeEvent(event);
}

// Fetches the icon anew on each call, so a flip is never applied on top of an earlier one when the
// layout direction changes back and forth. Needs chevron_ to exist already.
void NextStepAction::paintChevron() {
    QPixmap pix = shellIcon(QStringLiteral("chevron_right"), QColor(255, 255, 255, 153)).pixmap(20, 20);
    if (isRightToLeft()) pix = QPixmap::fromImage(pix.toImage().mirrored(true, false));
    chevron_->setPixmap(pix);
}

}  // namespace cutloom
