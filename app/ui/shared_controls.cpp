/*
 * Paints and lays out small widgets that screens share, and supplies their icons and scrolling
 * columns. The controls that paint themselves measure in sizeHint() with the same font, icon size
 * and gaps that paintEvent() uses, so a change to one needs the matching change in the other.
 * Their setters store the new state, then ask for a repaint, and also for a new layout where the
 * width depends on that state. Reading direction is looked up while painting, on a change event or
 * when a menu opens, so those parts follow a later switch; the back arrow is fixed when it is
 * made.
 */
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"

#include <QMenu>
#include <QPointer>

#include "app/ui/button_keys.h"
#include "app/ui/material_icons.h"
#include "app/ui/theme.h"

#include <QConicalGradient>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <array>
#include <cmath>
#include <QPainterPath>
#include <QPolygonF>
#include <QScrollArea>
#include <QTransform>
#include <QVBoxLayout>

namespace cutloom {

namespace {
// The ring badge of the empty state.
class EmptyBadge : public QWidget {
public:
    // The fixed size matches the numbers in paintEvent(): a 92 px ring inset by 10 px on each side
    // gives 112, with the centre at (56, 56).
    EmptyBadge(const QIcon& icon, QWidget* parent) : QWidget(parent), icon_(icon) { setFixedSize(112, 112); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF ring(10, 10, 92, 92);
        // The glow keeps its first colour up to 0.6 of the radius (33.6 px, hidden under the ring)
        // and fades to nothing at 56 px, exactly the widget's edge, so no hard border shows.
        QRadialGradient glow(ring.center(), 56);
        glow.setColorAt(0.6, QColor(255, 77, 109, 60));
        glow.setColorAt(1.0, QColor(255, 77, 109, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(rect());
        // The sweep starts at twelve o'clock. Its first and last stops are the same colour, so no
        // seam shows where the turn closes.
        QConicalGradient sweep(ring.center(), 90);
        QColor a = theme::accent;
        a.setAlphaF(0.7);
        QColor m = theme::amber;
        m.setAlphaF(0.4);
        QColor b = theme::blue;
        b.setAlphaF(0.6);
        sweep.setColorAt(0.0, a);
        sweep.setColorAt(0.33, m);
        sweep.setColorAt(0.66, b);
        sweep.setColorAt(1.0, a);
        p.setBrush(sweep);
        p.drawEllipse(ring);
        // Covering the middle of the swept disc with the surface colour, 4 px further in, is what
        // turns the disc into a ring 4 px thick.
        p.setBrush(theme::surface);
        p.drawEllipse(ring.adjusted(4, 4, -4, -4));
        icon_.paint(&p, QRect(int(ring.center().x()) - 19, int(ring.center().y()) - 19, 38, 38));
    }

private:
    QIcon icon_;
};
}  // namespace

// The column has a stretch of equal weight above and below, which keeps the group in the vertical
// middle. Without an action both the button and the gap before it are left out; a given action is
// taken over by the layout's widget.
EmptyStateView::EmptyStateView(const QIcon& icon, const QString& title, const QString& message, QWidget* action,
                               QWidget* parent)
    : QWidget(parent), title_(plainLabel(title)), message_(plainLabel(message)) {
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    auto* badge = new EmptyBadge(icon, this);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    title_->setProperty("role", QStringLiteral("title"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setObjectName(QStringLiteral("emptyTitle"));
    // The full width, text centred: a title that changes after the first layout is never cut.
    title_->setWordWrap(true);
    column->addWidget(title_);
    message_->setProperty("role", QStringLiteral("secondary"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setMaximumWidth(520);
    // Between 360 and 520 px the message takes the width its row gives it; beyond that the
    // stretches on both sides absorb the rest.
    message_->setMinimumWidth(360);
    message_->setObjectName(QStringLiteral("emptyMessage"));
    // An empty message is hidden rather than left blank, so it takes no height in the column.
    // setMessage() repeats this test, so a message can come and go later.
    message_->setVisible(!message.isEmpty());
    // Centred by stretches rather than by alignment, so that a wrapped message gets the height of
    // its lines whenever its text changes.
    auto* messageRow = new QHBoxLayout;
    messageRow->addStretch(1);
    messageRow->addWidget(message_);
    messageRow->addStretch(1);
    column->addLayout(messageRow);
    if (action != nullptr) {
        column->addSpacing(12);
        column->addWidget(action, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
}

void EmptyStateView::setTitle(const QString& title) { title_->setText(title); }
void EmptyStateView::setMessage(const QString& message) {
    message_->setText(message);
    message_->setVisible(!message.isEmpty());
}
QString EmptyStateView::title() const { return title_->text(); }
QString EmptyStateView::message() const { return message_->text(); }

// The title takes the stretch, which pushes a trailing widget to the far end of the row; with a
// null trailing widget the title has the row to itself.
SectionHeader::SectionHeader(const QString& title, QWidget* trailing, QWidget* parent)
    : QWidget(parent), title_(plainLabel(title)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 20, 0, 8);
    title_->setProperty("role", QStringLiteral("subtitle"));
    row->addWidget(title_, 1);
    if (trailing != nullptr) {
        row->addWidget(trailing);
    }
}

void SectionHeader::setTitle(const QString& title) { title_->setText(title); }

GradientActionButton::GradientActionButton(const QString& label, const QIcon& icon, std::function<void()> onTap,
                                           QWidget* parent)
    : QWidget(parent), label_(label), icon_(icon), onTap_(std::move(onTap)) {
    // Whether an action is set decides cursor and focus here and again in setAction(); the two
    // places must stay in step. A button without an action is skipped by Tab.
    setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(onTap_ ? Qt::StrongFocus : Qt::NoFocus);
    setAccessibleName(label_);
}

// Swapping the order leaves the total width the same, so a repaint is enough and no new layout is
// requested.
void GradientActionButton::setIconAfterLabel(bool after) {
    iconAfter_ = after;
    update();
}

void GradientActionButton::keyPressEvent(QKeyEvent* event) {
    // A key that pressedByKey() does not take goes to the base class, which ignores it so that it
    // can travel on to the parent.
    if (!pressedByKey(event, onTap_)) {
        QWidget::keyPressEvent(event);
    }
}

void GradientActionButton::setLabel(const QString& label) {
    label_ = label;
    setAccessibleName(label_);
    // The size hint depends on the label and the size policy is fixed, so without this call the
    // layout would keep the old width and a longer label would not fit.
    updateGeometry();
    update();
}

void GradientActionButton::setAction(std::function<void()> onTap) {
    onTap_ = std::move(onTap);
    setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(onTap_ ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

// Width is the bold label plus an 18 px icon, an 8 px gap and 44 px of padding: a label 100 px
// wide gives 170 by 44. Measuring with the plain font would come out too narrow for the bold text
// that is painted.
QSize GradientActionButton::sizeHint() const {
    QFont f = font();
    f.setBold(true);
    return QSize(QFontMetrics(f).horizontalAdvance(label_) + 18 + 8 + 44, 44);
}

// An invalid colour brings the gradient back, because paintEvent() uses the flat fill just when
// the stored colour is valid.
void GradientActionButton::setSolidFill(const QColor& colour) {
    solid_ = colour;
    update();
}

void GradientActionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(onTap_ ? 1.0 : 0.5);
    // The pill leaves 2 px free on three sides and 4 px below, where the shadow, moved down by 2
    // px, shows. In a widget of 170 by 44 the pill is 166 by 38 and its corner radius is held to
    // half the height, 19.
    const QRectF pill = QRectF(rect()).adjusted(2, 2, -2, -4);
    QColor shadow = theme::accent;
    shadow.setAlpha(60);
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawRoundedRect(pill.translated(0, 2), 30, 30);
    if (solid_.isValid()) {
        p.setBrush(solid_);
    } else {
        p.setBrush(theme::accentGradient(pill));
    }
    p.drawRoundedRect(pill, qMin(30.0, pill.height() / 2), qMin(30.0, pill.height() / 2));
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    const int textWidth = QFontMetrics(f).horizontalAdvance(label_);
    const int contentWidth = 18 + 8 + textWidth;
    // Icon, gap and label are centred as one block. With a 100 px label in a 170 px button the
    // block is 126 wide and starts at 85 - 63 = 22; an icon on the left then stands at 22 and the
    // text at 48 (18 + 8 further on).
    const int x = int(pill.center().x()) - contentWidth / 2;
    // Reading order: the icon first, or after the label; right-to-left mirrors both.
    const bool iconOnLeft = iconAfter_ == isRightToLeft();
    const int iconX = iconOnLeft ? x : x + textWidth + 8;
    const int textX = iconOnLeft ? x + 26 : x;
    const QRect iconRect(iconX, int(pill.center().y()) - 9, 18, 18);
    if (iconAfter_ && isRightToLeft()) {
        // A forward arrow points the other way in right-to-left.
        p.save();
        // Scaling by -1 flips around x = 0 and would throw the icon off the widget; the shift by
        // about twice its centre brings it back to its place. Saving and restoring the painter
        // keeps the label below from being mirrored too.
        p.translate(iconRect.center().x() * 2 + 1, 0);
        p.scale(-1, 1);
        icon_.paint(&p, iconRect);
        p.restore();
    } else {
        icon_.paint(&p, iconRect);
    }
    // The rectangle is 2 px wider than the measured text, which leaves a little room for rounding.
    p.drawText(QRect(textX, int(pill.top()), textWidth + 2, int(pill.height())), Qt::AlignVCenter | Qt::AlignLeft, label_);
    if (hasFocus()) {
        // The focus ring is drawn at full strength, whatever opacity the pill was painted with.
        p.setOpacity(1.0);
        theme::paintFocusRing(p, QRectF(rect()).adjusted(0, 0, 0, -2), qMin(30.0, height() / 2.0));
    }
}

// The action runs on release, and just when the pointer is still inside, so dragging off the
// button before letting go cancels the click.
void GradientActionButton::mouseReleaseEvent(QMouseEvent* event) {
    if (onTap_ && rect().contains(event->position().toPoint())) {
        onTap_();
    }
}

DirectionLabel::DirectionLabel(QWidget* parent) : QLabel(parent) {
    // Markup in the text is shown as typed, never interpreted.
    setTextFormat(Qt::PlainText);
    // changeEvent() reports later changes of direction; the one in force at construction has to be
    // applied here.
    align();
}

void DirectionLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange) {
        align();
    }
    QLabel::changeEvent(event);
}

// Qt swaps left and right by itself in right-to-left widgets. AlignAbsolute switches that off;
// without it the right alignment chosen here would be turned back to the left. A vertical
// alignment set by the owner is kept, and centring is used when there is none.
void DirectionLabel::align() {
    const Qt::Alignment vertical = alignment() & Qt::AlignVertical_Mask;
    setAlignment(Qt::AlignAbsolute | (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) |
                 (vertical ? vertical : Qt::AlignVCenter));
}

TagChip::TagChip(const QString& label, const QColor& colour, const QIcon& icon, QWidget* parent)
    : QWidget(parent), label_(label), colour_(colour), icon_(icon) {
    // The chip paints its text itself: a screen reader learns it from the accessible name.
    setAccessibleName(label_);
}

void TagChip::setLabel(const QString& label) {
    label_ = label;
    setAccessibleName(label_);
    updateGeometry();
    update();
}

// The extra width is 8 px at each end (16), and with an icon another 12 for the icon and 4 for the
// gap (32). A 40 px label gives a chip 56 px wide, or 72 with an icon. Font size and weight must
// match those in paintEvent().
QSize TagChip::sizeHint() const {
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    return QSize(QFontMetrics(f).horizontalAdvance(label_) + (icon_.isNull() ? 16 : 32), 22);
}

void TagChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor bg = colour_;
    bg.setAlphaF(0.15);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    // The same padding at both ends; the icon stands at the leading one (the right in Arabic), and the
    // label follows it in the reading direction.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    QRect content = rect().adjusted(8, 0, -8, 0);
    if (!icon_.isNull()) {
        // QRect::right() is the last pixel inside, so right() - 11 is where a 12 px icon ends
        // flush with the content. In a 72 px chip the content spans 8 to 63 and the icon 52 to 63.
        icon_.paint(&p, QRect(rightToLeft ? content.right() - 11 : content.left(), (height() - 12) / 2, 12, 12));
        // Takes the icon and its 4 px gap off the leading end, so the label cannot run under the
        // icon.
        content.adjust(rightToLeft ? 0 : 16, 0, rightToLeft ? -16 : 0, 0);
    }
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(colour_);
    p.drawText(content, Qt::AlignVCenter | Qt::AlignLeading, label_);
}

QIcon backArrowIcon(Qt::LayoutDirection direction) {
    // The arrow is rendered to a pixmap first because mirroring works on pixels. transformed()
    // moves the result back into view itself, so the scale needs no translation. The icon does not
    // follow a later change of direction; the caller has to ask for a new one.
    QPixmap back = shellIcon(QStringLiteral("arrow_back")).pixmap(48, 48);
    if (direction == Qt::RightToLeft) back = back.transformed(QTransform().scale(-1, 1));
    return QIcon(back);
}

// The glyph set comes first, and the drawings below serve names for which it returns a null icon.
// They are laid out on a canvas of 48 by 48, and a name without a drawing becomes a dot. `filled`
// is not passed to the glyph set, so it has no influence on an icon found there.
QIcon shellIcon(const QString& name, const QColor& colour, bool filled) {
    if (QIcon glyph = materialIcon(name, colour); !glyph.isNull()) return glyph;
    QPixmap pix(48, 48);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(filled ? QBrush(colour) : Qt::NoBrush);
    // Every named drawing calls this before its first stroke, so `filled` ends up showing just in
    // the dot.
    const auto hollow = [&] { p.setBrush(Qt::NoBrush); };
    if (name == QLatin1String("cloud_download_outlined")) {
        hollow();
        QPainterPath cloud;
        cloud.moveTo(14, 36);
        // Path angles are in degrees and a negative sweep runs clockwise: up the left lobe, over
        // the top, down the right lobe. Closing the path draws the flat base.
        cloud.arcTo(QRectF(5, 20, 16, 16), 270, -180);
        cloud.arcTo(QRectF(13, 9, 22, 22), 160, -150);
        cloud.arcTo(QRectF(29, 18, 16, 18), 90, -180);
        cloud.closeSubpath();
        p.drawPath(cloud);
        p.drawLine(QPointF(24, 20), QPointF(24, 31));
        p.drawPolyline(QPolygonF({QPointF(19, 27), QPointF(24, 32), QPointF(29, 27)}));
    } else if (name == QLatin1String("movie") || name == QLatin1String("movie_outlined")) {
        hollow();
        p.drawRoundedRect(QRectF(8, 12, 32, 26), 3, 3);
        p.drawLine(QPointF(8, 19), QPointF(40, 19));
        for (double x : {15.0, 24.0, 33.0}) p.drawLine(QPointF(x - 3, 12), QPointF(x + 2, 19));
    } else if (name == QLatin1String("center_focus")) {
        hollow();
        // Each entry is a corner point and the inward directions from it. For {40, 8, -1, 1} the
        // bracket runs from (40, 17) through (40, 8) to (31, 8).
        for (const auto& [x, y, dx, dy] : {std::array<double, 4>{8, 8, 1, 1}, {40, 8, -1, 1}, {8, 40, 1, -1}, {40, 40, -1, -1}}) {
            p.drawPolyline(QPolygonF({QPointF(x, y + 9 * dy), QPointF(x, y), QPointF(x + 9 * dx, y)}));
        }
        p.setBrush(colour);
        p.drawEllipse(QRectF(19, 19, 10, 10));
    } else if (name == QLatin1String("image") || name == QLatin1String("image_outlined")) {
        hollow();
        p.drawRoundedRect(QRectF(8, 8, 32, 32), 4, 4);
        QPainterPath hills;
        hills.moveTo(12, 35);
        hills.lineTo(21, 24);
        hills.lineTo(27, 31);
        hills.lineTo(31, 27);
        hills.lineTo(37, 35);
        p.drawPath(hills);
        p.drawEllipse(QRectF(28, 14, 5, 5));
    } else if (name == QLatin1String("record_voice_over_outlined")) {
        // A head in profile with sound waves leaving its mouth.
        hollow();
        p.drawEllipse(QRectF(8, 9, 14, 14));
        // drawArc() counts in sixteenths of a degree, unlike arcTo() above. This is the upper half
        // of an ellipse, the shoulders; the two waves below span -60 to 60 degrees and so open
        // towards the head.
        p.drawArc(QRectF(3, 27, 24, 20), 0, 180 * 16);
        p.drawArc(QRectF(24, 10, 10, 12), -60 * 16, 120 * 16);
        p.drawArc(QRectF(26, 5, 16, 22), -60 * 16, 120 * 16);
    } else if (name == QLatin1String("account_circle") || name == QLatin1String("account_circle_outlined")) {
        // A head and shoulders in a ring; "account_circle" fills the ring's inside.
        hollow();
        const bool solid = name == QLatin1String("account_circle");
        if (solid) {
            p.setBrush(colour);
            p.drawEllipse(QRectF(6, 6, 36, 36));
            p.setPen(Qt::NoPen);
            // Head and shoulders are painted in a fixed dark tone over the disc, so they look cut
            // out of it. This tone does not follow `colour`; a dark `colour` would hide them.
            p.setBrush(QColor(0x0E, 0x0E, 0x11));
            p.drawEllipse(QRectF(18, 13, 12, 12));
            QPainterPath body;
            body.moveTo(12.5, 36);
            body.cubicTo(15, 28, 33, 28, 35.5, 36);
            body.cubicTo(29, 42, 19, 42, 12.5, 36);
            p.drawPath(body);
        } else {
            p.drawEllipse(QRectF(6, 6, 36, 36));
            p.drawEllipse(QRectF(18.5, 13.5, 11, 11));
            p.drawArc(QRectF(12, 28, 24, 18), 30 * 16, 120 * 16);
        }
    } else {  // a dot
        p.drawEllipse(QRectF(18, 18, 12, 12));
    }
    // Painting must end before the icon takes the pixmap, since a pixmap should not be copied
    // while a painter is active on it.
    p.end();
    return QIcon(pix);
}

// The direction is read at each opening, so a change in the owner between two openings is picked
// up. The guarded pointer covers an owner that dies before the menu: the menu then keeps its last
// direction. With the menu as context, the connection ends with it.
void menuFollowsDirectionOf(QMenu* menu, QWidget* owner) {
    QPointer<QWidget> watched(owner);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, watched] {
        if (watched) menu->setLayoutDirection(watched->layoutDirection());
    });
}

// The nesting is scroll area, content, holder, column. The content fills the viewport, the holder
// limits the width inside it, and the column stacks the caller's widgets without margins or
// spacing of its own.
CentredColumn centredScrollingColumn(const QString& scrollName, const QString& contentName, int maxWidth,
                                     const QMargins& margins, bool transparent, QWidget* parent) {
    CentredColumn made;
    made.scroll = new QScrollArea(parent);
    made.scroll->setObjectName(scrollName);
    made.scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so there is normally nothing to scroll sideways
    // and the horizontal bar can stay off.
    made.scroll->setWidgetResizable(true);
    made.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    made.scroll->setFocusPolicy(Qt::NoFocus);
    made.content = new QWidget();
    made.content->setObjectName(contentName);
    if (transparent) {
        made.scroll->setAutoFillBackground(false);
        made.scroll->viewport()->setAutoFillBackground(false);
        made.content->setAutoFillBackground(false);
        // setWidget() below turns the content's background filling on again, so this rule is what
        // keeps it clear. Matching by object name spares the plain widgets inside the column;
        // `contentName` must therefore be usable as a style sheet identifier.
        made.scroll->setStyleSheet(
            QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget#%1 { background: transparent; }").arg(contentName));
    }
    auto* centring = new QHBoxLayout(made.content);
    centring->setContentsMargins(margins);
    made.holder = new QWidget(made.content);
    made.holder->setMaximumWidth(maxWidth);
    made.holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centring->addStretch(0);
    // The holder has the only non-zero stretch, so it grows first, up to `maxWidth`, and the outer
    // stretches share what is left. With no margins and a limit of 600, a 900 px viewport leaves
    // 150 on each side, and a 400 px one gives the holder all 400.
    centring->addWidget(made.holder, 1);
    centring->addStretch(0);
    made.column = new QVBoxLayout(made.holder);
    made.column->setContentsMargins(0, 0, 0, 0);
    made.column->setSpacing(0);
    // The content is handed over last, once its layout exists, as QScrollArea requires; the area
    // owns it from here on.
    made.scroll->setWidget(made.content);
    return made;
}

QLabel* appBarTitle(QWidget* parent) {
    auto* title = plainLabel(parent);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    title->setFont(font);
    return title;
}

}  // namespace cutloom
