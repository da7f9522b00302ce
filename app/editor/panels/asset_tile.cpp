/*
 * Turns pointer, keyboard and owner input into the look and actions of one library tile. Events
 * and setInput() change the hovered flag or the input, then refresh() works out the target border
 * and button opacity and either sets them or starts fades towards them. The fades write the
 * current values back into the tile, and the frame widget reads them when it paints. Geometry is
 * separate: layOut() places the children on a resize or a change of reading direction. Actions are
 * called through local copies of the callbacks, because an action may replace the input that holds
 * them.
 */
#include "app/editor/panels/asset_tile.h"

#include "app/l10n/localizations.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/theme.h"

#include <QEnterEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVariantAnimation>

namespace cutloom {

namespace {

const QColor kLabelColour(0xFF, 0xFF, 0xFF, 0xDE);

// The label under the card: centred whatever the reading direction.
class CentredClampLabel : public LineClampLabel {
public:
    explicit CentredClampLabel(QWidget* parent) : LineClampLabel(QString(), 2, parent) { centre(); }

protected:
    // Centring comes after the base class has handled the event, so it has the last word on the
    // alignment.
    void changeEvent(QEvent* event) override {
        LineClampLabel::changeEvent(event);
        if (event->type() == QEvent::LayoutDirectionChange) centre();
    }

private:
    void centre() { setAlignment(Qt::AlignHCenter | Qt::AlignTop); }
};

// The card's border, drawn over the preview; the pointer passes through it to the tile.
class AssetTileFrame : public QWidget {
public:
    // Keeps a plain pointer to the tile, which is this widget's ancestor and owns it through the
    // card. No system background is drawn, so the preview below stays visible.
    AssetTileFrame(AssetTile* tile, QWidget* parent) : QWidget(parent), tile_(tile) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = tile_->borderWidth();
        // The pen lies inside the card: a border of width w covers exactly the outer w pixels.
        const QRectF box = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
        p.setPen(QPen(tile_->borderColour(), w));
        p.setBrush(Qt::NoBrush);
        // The radius shrinks with the inset so that the outer edge keeps the card's rounding:
        // width 1 insets by 0.5 with radius 9.5, width 2 insets by 1 with radius 9.
        p.drawRoundedRect(box, AssetTile::kRadius - w / 2, AssetTile::kRadius - w / 2);
        if (tile_->showsFocusRing()) theme::paintFocusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2), AssetTile::kRadius - 2);
    }

private:
    AssetTile* tile_;
};

// The round add button with a plus; its opacity follows the tile's hover fade.
class AssetTileAddButton : public QAbstractButton {
public:
    // Takes no focus, so Tab stops once per tile; from the keyboard, adding goes through the
    // tile's own key handling.
    explicit AssetTileAddButton(QWidget* parent) : QAbstractButton(parent) {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(AssetTile::kAddButtonSize, AssetTile::kAddButtonSize);
    }
    void setOpacity(double opacity) {
        opacity_ = opacity;
        update();
    }
    double opacity() const { return opacity_; }
    QSize sizeHint() const override { return QSize(AssetTile::kAddButtonSize, AssetTile::kAddButtonSize); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(opacity_);
        // The half pixel inset keeps the 1 px outline inside the widget.
        const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(QColor(0xFF, 0xFF, 0xFF, 0x40), 1));
        p.setBrush(isDown() ? theme::accentMid : theme::accent);
        p.drawEllipse(circle);
        QPen plus(Qt::white, 2);
        plus.setCapStyle(Qt::RoundCap);
        p.setPen(plus);
        const QPointF c = circle.center();
        // At the 24 px button size an arm is about 5.3 px, so the plus is some 10.6 px across
        // before its round caps.
        const double arm = width() * 0.22;
        p.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
        p.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
    }

private:
    double opacity_ = 0;
};

// Looks the catalogue up from the tile and clears the name when there is none. Called again when
// the language or the parent changes.
void nameAddButtonOf(QWidget* tile, QAbstractButton* button) {
    const auto l10n = AppLocalizations::of(tile);
    button->setAccessibleName(l10n ? l10n->addAction() : QString());
}

QVariantAnimation* makeFade(QObject* parent) {
    auto* fade = new QVariantAnimation(parent);
    fade->setDuration(AssetTile::kFadeMs);
    fade->setEasingCurve(QEasingCurve::InOutCubic);
    return fade;
}

}  // namespace

QColor AssetTile::faintBorderColour() { return QColor(0xFF, 0xFF, 0xFF, 0x1F); }

// The preview may be null, and later code checks for it. The card is made first because the
// preview, frame and button are its children, while the label sits directly on the tile. The first
// refresh runs without animation, so a new tile starts in its final look, and the closing resize
// needs the label for its height.
AssetTile::AssetTile(QWidget* preview, AssetTileInput input, QWidget* parent)
    : QWidget(parent), input_(std::move(input)), borderColour_(faintBorderColour()) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setAttribute(Qt::WA_Hover);

    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("assetTileCard"));
    preview_ = preview;
    if (preview_) {
        preview_->setParent(card_);
        // The tile answers the pointer; the preview only shows.
        preview_->setAttribute(Qt::WA_TransparentForMouseEvents);
        preview_->show();
    }
    frame_ = new AssetTileFrame(this, card_);
    // Kept under its own type as well, because the fade's lambda calls setOpacity(), which
    // QAbstractButton lacks.
    auto* add = new AssetTileAddButton(card_);
    addButton_ = add;
    addButton_->setObjectName(QStringLiteral("assetTileAdd"));
    addButton_->hide();
    connect(addButton_, &QAbstractButton::clicked, this, [this] { runAdd(); });

    label_ = new CentredClampLabel(this);
    label_->setObjectName(QStringLiteral("assetTileLabel"));

    colourFade_ = makeFade(this);
    connect(colourFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        borderColour_ = value.value<QColor>();
        frame_->update();
    });
    widthFade_ = makeFade(this);
    connect(widthFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        borderWidth_ = value.toDouble();
        frame_->update();
    });
    addFade_ = makeFade(this);
    connect(addFade_, &QVariantAnimation::valueChanged, this, [this, add](const QVariant& value) {
        addOpacity_ = value.toDouble();
        add->setOpacity(addOpacity_);
    });
    // This signal also comes at the end of a fade in, hence the hovered test.
    connect(addFade_, &QVariantAnimation::finished, this, [this] {
        // Faded out: gone, so that it takes no clicks either.
        if (!hovered_) addButton_->hide();
    });

    label_->setFullText(input_.label);
    refresh(false);
    resize(kDefaultWidth, heightForWidth(kDefaultWidth));
}

// The hovered flag survives new input, so a tile selected under the pointer keeps its accent
// colour and only its border width fades, from 1 to 2.
void AssetTile::setInput(AssetTileInput input) {
    input_ = std::move(input);
    label_->setFullText(input_.label);
    refresh(true);
}

// The default width of 116 gives a card 80 px high (116 / 1.45).
int AssetTile::cardHeight(int width) const { return qRound(width / kAspectRatio); }

int AssetTile::heightForWidth(int width) const {
    // Polishing applies any style sheet font first; otherwise the line height could be measured
    // with the wrong font.
    label_->ensurePolished();
    // Two lines are kept for every label, so that a row of tiles lines up.
    return cardHeight(width) + kLabelGap + 2 * label_->fontMetrics().lineSpacing();
}

QSize AssetTile::sizeHint() const { return QSize(kDefaultWidth, heightForWidth(kDefaultWidth)); }

QSize AssetTile::minimumSizeHint() const { return QSize(48, heightForWidth(48)); }

// For a 116 px wide tile the card is 116 by 80 and the add button's corner lands at x 86, or x 6
// when reading right to left, and y 50. The raises at the end fix the stacking: preview, then
// frame, then button.
void AssetTile::layOut() {
    const int w = width();
    const int h = cardHeight(w);
    card_->setGeometry(0, 0, w, h);
    const QRect inside(0, 0, w, h);
    if (preview_) {
        preview_->setGeometry(inside);
        // The preview is clipped to the card's rounded shape.
        QPainterPath shape;
        shape.addRoundedRect(QRectF(inside), kRadius, kRadius);
        preview_->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
    frame_->setGeometry(inside);
    const int x = isRightToLeft() ? kAddButtonMargin : w - kAddButtonMargin - kAddButtonSize;
    addButton_->move(x, h - kAddButtonMargin - kAddButtonSize);
    frame_->raise();
    addButton_->raise();
    // The label gets whatever height is left under the card, and none when the tile is shorter
    // than the card and gap.
    label_->setGeometry(0, h + kLabelGap, w, qMax(0, height() - h - kLabelGap));
}

// Brings every visible part in line with hovered_ and input_. Call it after changing either.
// Without animation, or while the tile is hidden, values jump straight to their targets.
void AssetTile::refresh(bool animate) {
    const bool highlighted = hovered_ || input_.selected;
    const QColor colour = highlighted ? theme::accent : faintBorderColour();
    const double width = input_.selected ? 2 * kBorderWidth : kBorderWidth;
    const auto fade = [&](QVariantAnimation* animation, const QVariant& from, const QVariant& to, auto set) {
        // A running fade is stopped first, or it would go on overwriting the value set here. The
        // new one starts from the current value, so leaving halfway through a fade in turns back
        // from that point without a jump.
        animation->stop();
        if (!animate || !isVisible() || from == to) {
            set(to);
            return;
        }
        animation->setStartValue(from);
        animation->setEndValue(to);
        animation->start();
    };
    fade(colourFade_, QVariant(borderColour_), QVariant(colour), [this](const QVariant& v) { borderColour_ = v.value<QColor>(); });
    fade(widthFade_, QVariant(borderWidth_), QVariant(width), [this](const QVariant& v) { borderWidth_ = v.toDouble(); });
    // Needed for the direct path, where no fade signal asks for a repaint.
    frame_->update();

    // The stored flag starts at -1, which equals neither 0 nor 1, so the first refresh applies a
    // style.
    if (labelStyledSelected_ != int(input_.selected)) {
        // Only on a change: a new style sheet lays the label out again.
        labelStyledSelected_ = int(input_.selected);
        theme::setTextStyle(label_, 12, input_.selected ? 600 : 500, input_.selected ? theme::accent : kLabelColour);
    }
    nameAddButtonOf(this, addButton_);
    setAccessibleName(input_.label);

    // The cast holds because the constructor puts an AssetTileAddButton in this member.
    auto* add = static_cast<AssetTileAddButton*>(addButton_);
    const double opacity = hovered_ ? 1 : 0;
    addFade_->stop();
    // Shown before the fade in starts, since a hidden button would paint none of it. On the way
    // out it stays until the finished handler hides it, or is hidden below when nothing is
    // animated.
    if (hovered_) addButton_->show();
    if (!animate || !isVisible() || addOpacity_ == opacity) {
        addOpacity_ = opacity;
        add->setOpacity(opacity);
        if (!hovered_) addButton_->hide();
    } else {
        addFade_->setStartValue(addOpacity_);
        addFade_->setEndValue(opacity);
        addFade_->start();
    }
}

void AssetTile::runAdd() {
    // Copied first: the action may replace this tile's input.
    const std::function<void()> add = input_.onAdd;
    if (add) add();
}

// The guard means onHover hears one true per visit even if enter events repeat; leaveEvent mirrors
// it. The callback comes last, once the tile's own state is updated.
void AssetTile::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (hovered_) return;
    hovered_ = true;
    refresh(true);
    if (const auto onHover = input_.onHover) onHover(true);
}

void AssetTile::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (!hovered_) return;
    hovered_ = false;
    refresh(true);
    if (const auto onHover = input_.onHover) onHover(false);
}

// A press alone does nothing but arm the tile; the tap happens on release. Other buttons go to the
// base class.
void AssetTile::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    event->accept();
}

void AssetTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    pressed_ = false;
    event->accept();
    // Qt sends the release to the widget that was pressed even when the pointer has moved off it,
    // so dragging out before letting go cancels the tap.
    if (!rect().contains(event->position().toPoint())) return;
    if (const auto onTap = input_.onTap) onTap();
}

// Qt delivers press, release, double click, release. With a tap action, arming here lets the last
// release count, so two quick clicks call onTap twice. Without one, the add runs here at once, and
// the last release finds the tile unarmed and does nothing more.
void AssetTile::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    if (input_.onTap) {
        // A tile with a tap action knows no double tap: the second click is one more tap.
        pressed_ = true;
        return;
    }
    runAdd();
}

// Unhandled keys go to the base class, so that Tab and the parents' shortcuts keep working.
void AssetTile::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            event->accept();
            if (const auto onTap = input_.onTap) {
                onTap();
            } else {
                runAdd();
            }
            return;
        case Qt::Key_Plus:
            event->accept();
            runAdd();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void AssetTile::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

// A change of reading direction moves the add button to the opposite corner without any resize, so
// the layout has to be redone here.
void AssetTile::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        layOut();
    } else if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) {
        nameAddButtonOf(this, addButton_);
    }
}

void AssetTile::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The ring marks where the keyboard is; a click or the window opening shows none.
    const Qt::FocusReason reason = event->reason();
    focusRing_ = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    frame_->update();
}

// Clearing the flag keeps an old keyboard ring from returning when the focus next arrives by a
// click.
void AssetTile::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    focusRing_ = false;
    frame_->update();
}

}  // namespace cutloom
