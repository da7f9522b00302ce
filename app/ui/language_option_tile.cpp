/*
 * Paints a language tile that cross-fades between its idle, hovered and chosen looks. Toggling,
 * entering and leaving all go through fadeTo, whose animation moves a level between 0 and 1 and
 * asks for a repaint. paintEvent copies the boxes from a pixmap, redrawn when the state they
 * depend on has changed, and then draws the names from text laid out for the current size and
 * direction. A change of font or direction discards both stores.
 */
#include "app/ui/language_option_tile.h"

#include "app/ui/theme.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QStaticText>
#include <QTextOption>
#include <QVariantAnimation>

namespace cutloom {

namespace {
const QColor kPink(0xFF, 0x4D, 0x6D);
const QColor kAmber(0xFF, 0xB0, 0x20);

// Does not clamp, so callers stay within 0 to 1; the hover fill below peaks at 0.04 + 0.04 = 0.08.
QColor alpha(QColor colour, double opacity) {
    colour.setAlphaF(float(opacity));
    return colour;
}
}  // namespace

LanguageOptionTile::LanguageOptionTile(const QString& nativeName, const QString& englishName, QWidget* parent)
    : QAbstractButton(parent), nativeName_(nativeName), englishName_(englishName) {
    setText(nativeName);
    setCheckable(true);
    setAutoExclusive(false);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(nativeName + QStringLiteral(", ") + englishName);

    // The animation's handler keeps a reference to level, so pass members only: a local would be
    // gone by the first frame. The animation is a child of the tile and does not outlive it.
    const auto makeFade = [this](double& level) {
        auto* fade = new QVariantAnimation(this);
        fade->setDuration(kFadeMs);
        fade->setEasingCurve(QEasingCurve::InOutCubic);
        connect(fade, &QVariantAnimation::valueChanged, this, [this, &level](const QVariant& value) {
            level = value.toDouble();
            update();
        });
        return fade;
    };
    selectionFade_ = makeFade(selection_);
    hoverFade_ = makeFade(hover_);
    connect(this, &QAbstractButton::toggled, this, [this](bool on) { fadeTo(selectionFade_, selection_, on ? 1 : 0); });
}

void LanguageOptionTile::fadeTo(QVariantAnimation* animation, double& level, double target) {
    // A fade still running would go on overwriting the level, so it ends before a new value or
    // target is set.
    animation->stop();
    if (!isVisible()) {
        // Not on screen yet: the tile shows up in its state, without a fade.
        level = target;
        update();
        return;
    }
    // Starting from the current level avoids a jump when a fade is reversed: left at 0.6, the
    // hover runs from 0.6 back to 0, again over the full duration.
    animation->setStartValue(level);
    animation->setEndValue(target);
    animation->start();
}

QFont LanguageOptionTile::nativeFont() const {
    QFont f = font();
    f.setPixelSize(15);
    f.setWeight(QFont::Bold);
    return f;
}

QFont LanguageOptionTile::englishFont() const {
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::Normal);
    return f;
}

// The 2 is the gap between the two lines, and paintNames uses the same sum. Lines of 18 and 15 px
// give 28 + 35 = 63.
QSize LanguageOptionTile::sizeHint() const {
    const int texts = QFontMetrics(nativeFont()).height() + 2 + QFontMetrics(englishFont()).height();
    return QSize(kWidth, 2 * kPadY + qMax(texts, kCheckSize));
}

void LanguageOptionTile::paintEvent(QPaintEvent*) {
    // Over the first-run backdrop every frame of its loop repaints the tiles. Their boxes and
    // check-circle change only with the state below, so they are painted once into a pixmap and
    // copied from there; the names are drawn straight onto the frame (text blended onto a
    // see-through pixmap would come out lighter at its edges).
    const qreal dpr = devicePixelRatioF();
    // The levels are compared exactly: at rest they stay put and the pixmap is reused, while
    // during a fade they differ from frame to frame and it is redrawn. The pixel ratio counts too,
    // since it can change with the screen.
    const LookKey key{size(), selection_, hover_, isRightToLeft(), dpr};
    if (shapes_.isNull() || !(key == shapesKey_)) {
        // Sized in device pixels, so a 200 x 64 tile at ratio 1.5 gets 300 x 96. With the ratio
        // set before painting starts, paintShapes can keep using the tile's own coordinates.
        QPixmap shapes((QSizeF(size()) * dpr).toSize());
        shapes.setDevicePixelRatio(dpr);
        shapes.fill(Qt::transparent);
        QPainter q(&shapes);
        paintShapes(q);
        q.end();
        shapes_ = shapes;
        shapesKey_ = key;
    }
    QPainter p(this);
    p.drawPixmap(QPointF(0, 0), shapes_);
    paintNames(p);
}

void LanguageOptionTile::paintLook(QPainter& p) {
    paintShapes(p);
    paintNames(p);
}

void LanguageOptionTile::paintShapes(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const double s = selection_;
    // Idle look, fading out as the tile becomes the chosen one.
    if (s < 1) {
        // Inset by half the pen width, so that the whole border stays inside the widget; the 1.5
        // px border below needs 0.75.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setOpacity(1 - s);
        p.setPen(QPen(alpha(Qt::white, 0.08), 1));
        p.setBrush(alpha(Qt::white, 0.04 + 0.04 * hover_));
        p.drawRoundedRect(box, kRadius, kRadius);
    }
    // Chosen look: pink to amber along the reading direction, a pink border.
    if (s > 0) {
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        QLinearGradient fill(isRightToLeft() ? box.topRight() : box.topLeft(), isRightToLeft() ? box.topLeft() : box.topRight());
        fill.setColorAt(0, alpha(kPink, 0.35));
        fill.setColorAt(1, alpha(kAmber, 0.15));
        p.setOpacity(s);
        p.setPen(QPen(kPink, 1.5));
        p.setBrush(fill);
        p.drawRoundedRect(box, kRadius, kRadius);
    }
    p.setOpacity(1);

    // The check-circle at the end of the reading direction; the names take the rest.
    const QRectF check = checkRect();
    if (s > 0) {
        p.setOpacity(s);
        p.setPen(Qt::NoPen);
        p.setBrush(kPink);
        p.drawEllipse(check);
        QPen tick(Qt::white, 2);
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        p.setPen(tick);
        p.setBrush(Qt::NoBrush);
        const QPointF c = check.center();
        p.drawPolyline(QPolygonF{QPointF(c.x() - 4.5, c.y() + 0.2), QPointF(c.x() - 1.3, c.y() + 3.3), QPointF(c.x() + 4.6, c.y() - 3.2)});
        p.setOpacity(1);
    }
}

// At a width of 200 the circle starts at x 164, or at 16 when reading right to left.
QRectF LanguageOptionTile::checkRect() const {
    return QRectF(isRightToLeft() ? kPadX : width() - kPadX - kCheckSize, (height() - kCheckSize) / 2.0, kCheckSize,
                  kCheckSize);
}

void LanguageOptionTile::paintNames(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = isRightToLeft();
    if (laidOutFor_ != size() || laidOutRtl_ != rtl) {
        layOutNames();
    }
    // The circle's place is kept free even when it is not shown, so choosing a tile does not move
    // its names. At a width of 200 they take 138 px: from 16 to 154, or from 46 to 184 right to
    // left.
    const double left = rtl ? checkRect().right() + 10 : kPadX;
    const int topHeight = QFontMetrics(nativeFont()).height();
    const int bottomHeight = QFontMetrics(englishFont()).height();
    const double y = kPadY + (height() - 2 * kPadY - topHeight - 2 - bottomHeight) / 2.0;
    p.setFont(nativeFont());
    p.setPen(Qt::white);
    p.drawStaticText(QPointF(left, y), nativeLine_);
    p.setFont(englishFont());
    p.setPen(alpha(Qt::white, 0.54));
    p.drawStaticText(QPointF(left, y + topHeight + 2), englishLine_);
    // Drawn straight onto the frame, above everything else; focus is therefore no part of LookKey,
    // and gaining it does not redraw the pixmap.
    if (hasFocus()) {
        theme::paintFocusRing(p, QRectF(rect()), kRadius);
    }
}

void LanguageOptionTile::layOutNames() {
    laidOutFor_ = size();
    laidOutRtl_ = isRightToLeft();
    const double width = qMax(0, this->width() - 2 * kPadX - kCheckSize - 10);
    // Each name keeps the direction of its own script ("Chinese (Simplified)" on an Arabic page) and
    // stands at the start of the page's reading direction.
    const auto layOut = [&](QStaticText& line, const QString& value, const QFont& font) {
        // Without AlignAbsolute, Qt would swap left and right for a name in a right-to-left
        // script, and it would leave the page's starting edge.
        QTextOption option(Qt::AlignAbsolute | (laidOutRtl_ ? Qt::AlignRight : Qt::AlignLeft));
        option.setTextDirection(value.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        option.setWrapMode(QTextOption::NoWrap);
        line.setTextFormat(Qt::PlainText);
        line.setText(QFontMetrics(font).elidedText(value, Qt::ElideRight, int(width)));
        line.setTextWidth(width);
        line.setTextOption(option);
        // Must be the font paintNames sets before drawing; with another one QStaticText would lay
        // the line out again.
        line.prepare(QTransform(), font);
    };
    layOut(nativeLine_, nativeName_, nativeFont());
    layOut(englishLine_, englishName_, englishFont());
}

void LanguageOptionTile::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    fadeTo(hoverFade_, hover_, 1);
    QAbstractButton::enterEvent(event);
}

void LanguageOptionTile::leaveEvent(QEvent* event) {
    hovered_ = false;
    fadeTo(hoverFade_, hover_, 0);
    QAbstractButton::leaveEvent(event);
}

void LanguageOptionTile::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange) {
        // An invalid size equals no real one, so the next paintNames lays the names out again with
        // the new font or direction.
        laidOutFor_ = QSize();
        shapes_ = QPixmap();
        update();
    }
    QAbstractButton::changeEvent(event);
}

}  // namespace cutloom
