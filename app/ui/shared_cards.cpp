/*
 * Implements small cards and the custom-painted label and button they use. StatusCard puts an
 * ElidedLabel over either a StatusCardAction or a progress bar, a choice made once in its
 * constructor, while SourceOptionCard arranges labels and the caller's widgets. In the button,
 * wrappedLines is the one source of line breaks for the height, the label rectangle and the
 * painting, which agree because they share the font and the side padding. A resize that changes
 * the line count goes through updateGeometry back to the layout, which then asks for the height
 * again.
 */
#include "app/ui/plain_text.h"
#include "app/ui/shared_cards.h"

#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <QPainterPath>
#include <QResizeEvent>
#include <QProgressBar>
#include <QVBoxLayout>

namespace cutloom {

namespace {
QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(alpha);
    return colour;
}

// Writes a colour for a style sheet with alpha on the 0 to 255 scale: an opaque white gives
// "rgba(255,255,255,255)".
QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}
}  // namespace

// ---- ElidedLabel ----

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent) {
    // Ignored lets the layout give the label any width whatever its hint, so a long text is elided
    // instead of pushing the card wider; the height stays at one line of the font.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    // Assistive tools get the whole text, even when the painted one is cut.
    setAccessibleName(text);
    // The size hint follows the text's width, so the layout has to be told as well as the
    // painting.
    updateGeometry();
    update();
}

void ElidedLabel::setColour(const QColor& colour) {
    colour_ = colour;
    update();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode) {
    elideMode_ = mode;
    update();
}

QString ElidedLabel::shownText() const { return fontMetrics().elidedText(text_, elideMode_, width()); }

QSize ElidedLabel::sizeHint() const { return QSize(fontMetrics().horizontalAdvance(text_), fontMetrics().height()); }

QSize ElidedLabel::minimumSizeHint() const { return QSize(0, fontMetrics().height()); }

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(colour_);
    // The side is picked from the page here, and AlignAbsolute in the option keeps Qt from
    // mirroring it a second time for right-to-left text.
    const Qt::Alignment side = isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft;
    // The text keeps its own direction (a path stays "/a/b" in an Arabic page); only its place
    // follows the page.
    QTextOption option(Qt::AlignVCenter | Qt::AlignAbsolute | side);
    option.setTextDirection(text_.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    p.drawText(QRectF(rect()), shownText(), option);
}

// ---- StatusCardAction ----

namespace {
// Around the icon and label: 14 on each side, the 16-px icon and 8 before the label; at least 6 above
// and below the lines (a single line sits in the middle of 36).
constexpr double kActionSides = 28.0;
constexpr double kActionIcon = 24.0;
constexpr int kActionMinHeight = 36;
constexpr int kActionLinePadding = 6;

// The label broken into the lines it takes within `room` (at word boundaries, inside a word only
// when a word alone is wider): their text in order, which put together is the whole label.
QStringList wrappedLines(const QString& text, const QFont& font, double room) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    // createLine gives an invalid line once the whole text is laid out, which ends the loop. Each
    // line needs its width set before its start and length can be read.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width stays at 1 or more even when the room is 0, as in a button narrower than its
        // padding.
        line.setLineWidth(qMax(1.0, room));
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    // An empty label counts as one empty line, so callers can rely on at least one entry.
    if (lines.isEmpty()) lines << QString();
    return lines;
}
}  // namespace


StatusCardAction::StatusCardAction(const QString& label, const QString& icon, std::function<void()> onPress, bool filled,
                                   QWidget* parent)
    : QAbstractButton(parent), iconName_(icon), filled_(filled) {
    setObjectName(QStringLiteral("statusCardAction"));
    setText(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // As high as the label's lines take at the width given, 36 for one line.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMinimumHeight(kActionMinHeight);
    // Measuring, wrapping and painting all read this font from the widget, so a change of size or
    // weight here reaches all of them.
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::Bold);
    setFont(f);
    // An empty function is left unconnected, since calling one would throw.
    if (onPress) connect(this, &QAbstractButton::clicked, this, [onPress] { onPress(); });
}

QStringList StatusCardAction::shownLines() const {
    // A button 200 wide leaves 200 - 28 - 24 = 148 for each line; at 52 or less the room is 0.
    return wrappedLines(text(), font(), qMax(0.0, width() - kActionSides - kActionIcon));
}

QString StatusCardAction::shownLabel() const { return shownLines().join(QString()); }

QRectF StatusCardAction::labelRect() const {
    // The label gets what remains inside the padding; the icon and the label's widest line are
    // centred together, the lines centred on the button's height.
    const double room = qMax(0.0, width() - kActionSides - kActionIcon);
    const QStringList lines = shownLines();
    double wanted = 0;
    // Lines are measured trimmed, as they are painted, so a space left at a break does not push
    // the content off centre.
    for (const QString& line : lines) wanted = qMax(wanted, double(fontMetrics().horizontalAdvance(line.trimmed())));
    wanted = qMin(room, wanted);
    // In a button 200 wide with a widest line of 60, the content takes 84 and starts at 58: the
    // icon stands at 58 and the label at 82.
    const double start = (width() - (wanted + kActionIcon)) / 2.0;
    return QRectF(start + kActionIcon, 0, wanted, height());
}

QSize StatusCardAction::sizeHint() const {
    // The label on one line across; as high as its lines take at the width the button has now (a
    // fixed height that follows the width).
    const int lineWidth = fontMetrics().horizontalAdvance(text()) + int(kActionSides + kActionIcon);
    // Until the widget has been given a size, width() is just Qt's initial value, so the height is
    // worked out for the one-line width instead.
    return QSize(lineWidth, heightForWidth(width() > 0 && testAttribute(Qt::WA_Resized) ? width() : lineWidth));
}

void StatusCardAction::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // A new width may take another count of lines: the layout asks for the height again.
    if (heightForWidth(event->size().width()) != heightForWidth(event->oldSize().width())) updateGeometry();
}

QSize StatusCardAction::minimumSizeHint() const {
    // Leaves room for the padding, the icon and one ellipsis character, so a long label does not
    // keep the layout from narrowing the button.
    return QSize(int(kActionSides + kActionIcon) + fontMetrics().horizontalAdvance(QStringLiteral("…")), kActionMinHeight);
}

bool StatusCardAction::hasHeightForWidth() const { return true; }

int StatusCardAction::heightForWidth(int width) const {
    const qsizetype lines = wrappedLines(text(), font(), qMax(0.0, width - kActionSides - kActionIcon)).size();
    // With a line spacing of 16, one line needs 16 + 12 = 28 and is raised to 36, two lines take
    // 44 and three take 60.
    return qMax(kActionMinHeight, int(lines) * fontMetrics().lineSpacing() + 2 * kActionLinePadding);
}

void StatusCardAction::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 10, 10);
    QColor content;
    if (filled_) {
        QLinearGradient g(box.topLeft(), box.bottomRight());
        g.setColorAt(0, theme::accent);
        g.setColorAt(0.5, QColor(0xFF, 0x7A, 0x59));
        g.setColorAt(1, theme::amber);
        p.fillPath(shape, g);
        content = Qt::white;
    } else {
        p.fillPath(shape, withAlpha(theme::accent, 0.12));
        p.setPen(QPen(withAlpha(theme::accent, 0.5), 1));
        p.drawPath(shape);
        content = theme::accent;
    }
    // Set after the background is drawn, so a disabled button keeps its fill at full strength and
    // fades what is painted from here on.
    if (!isEnabled()) p.setOpacity(0.5);
    // The press shows as a light wash clipped to the shape.
    if (isDown()) p.fillPath(shape, QColor(255, 255, 255, 40));
    else if (underMouse()) p.fillPath(shape, QColor(255, 255, 255, 14));
    const QRectF label = labelRect();
    // The 24 takes back the offset labelRect adds through kActionIcon; the two must stay equal or
    // the icon drifts from its place.
    const QRectF iconBox(label.left() - 24.0, (height() - 16) / 2.0, 16, 16);
    // A 32-pixel pixmap drawn into a 16-pixel box keeps the icon sharp on high-density screens.
    p.drawPixmap(iconBox.toRect(), shellIcon(iconName_, content, true).pixmap(32, 32));
    p.setPen(content);
    p.setFont(font());
    const QStringList lines = shownLines();
    const int lineHeight = fontMetrics().lineSpacing();
    // The block of lines is centred as a whole: two lines of 16 in a height of 44 start at 6.
    double top = (height() - double(lines.size()) * lineHeight) / 2.0;
    for (const QString& line : lines) {
        // Each line from the side its script starts at.
        const Qt::Alignment side = text().isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft;
        p.drawText(QRectF(label.left(), top, label.width(), lineHeight), Qt::AlignVCenter | Qt::AlignAbsolute | side,
                   line.trimmed());
        top += lineHeight;
    }
    if (hasFocus()) theme::paintFocusRing(p, box, 10);
}

void StatusCardAction::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isEnabled()) {
        // animateClick shows the pressed state briefly before the click is emitted. Other keys,
        // Space among them, go to QAbstractButton.
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---- StatusCard ----

StatusCard::StatusCard(const QString& icon, const QColor& colour, const QString& message, std::optional<double> progress,
                       std::optional<StatusCardActionSpec> action, QWidget* parent)
    : QWidget(parent), colour_(colour) {
    setObjectName(QStringLiteral("statusCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    auto* glyph = plainLabel(this);
    glyph->setObjectName(QStringLiteral("statusCardIcon"));
    glyph->setPixmap(shellIcon(icon, colour, true).pixmap(15, 15));
    glyph->setFixedSize(15, 15);
    row->addWidget(glyph);
    message_ = new ElidedLabel(this);
    message_->setObjectName(QStringLiteral("statusCardMessage"));
    QFont f = message_->font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    message_->setFont(f);
    message_->setColour(colour);
    message_->setText(message);
    row->addWidget(message_, 1);
    column->addLayout(row);
    // An action takes precedence: the constructor returns early, the progress is ignored and bar_
    // stays null.
    if (action) {
        action_ = new StatusCardAction(action->label, action->icon, action->onPress, action->filled, this);
        column->addWidget(action_);
        return;
    }
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("statusCardProgress"));
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    if (progress) {
        bar_->setRange(0, 1000);
        // The fraction is clamped and rounded to thousandths: 0.4567 becomes 457, and 1.7 becomes
        // 1000.
        bar_->setValue(int(qBound(0.0, *progress, 1.0) * 1000 + 0.5));
    } else {
        // Qt shows a bar whose minimum and maximum are both 0 as busy.
        bar_->setRange(0, 0);
    }
    bar_->setStyleSheet(QStringLiteral("QProgressBar { background: rgba(255,255,255,26); border: none; border-radius: 3px; }"
                                       "QProgressBar::chunk { background: %1; border-radius: 3px; }")
                            .arg(rgba(colour)));
    column->addWidget(bar_);
}

// ---- SourceOptionCard ----

SourceOptionCard::SourceOptionCard(const QString& icon, const QString& title, const QString& subtitle, QWidget* trailing,
                                   QWidget* footer, QWidget* parent)
    : QFrame(parent), trailing_(trailing), footer_(footer) {
    setObjectName(QStringLiteral("sourceOptionCard"));
    setAttribute(Qt::WA_StyledBackground, true);
    // The selector names this card because QLabel is a QFrame too: a bare QFrame rule would draw
    // the border around the labels inside.
    setStyleSheet(QStringLiteral("QFrame#sourceOptionCard { background: #1C1C22; border: 1px solid #26262E; border-radius: 12px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(12);
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    icon_ = plainLabel(this);
    icon_->setObjectName(QStringLiteral("sourceOptionIcon"));
    icon_->setPixmap(shellIcon(icon, theme::accent).pixmap(24, 24));
    icon_->setFixedSize(24, 24);
    row->addWidget(icon_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    title_ = plainLabel(title, this);
    title_->setObjectName(QStringLiteral("sourceOptionTitle"));
    title_->setWordWrap(true);
    QFont tf = title_->font();
    tf.setPixelSize(14);
    tf.setWeight(QFont::DemiBold);
    title_->setFont(tf);
    subtitle_ = plainLabel(subtitle, this);
    subtitle_->setObjectName(QStringLiteral("sourceOptionSubtitle"));
    subtitle_->setWordWrap(true);
    QFont sf = subtitle_->font();
    sf.setPixelSize(12);
    subtitle_->setFont(sf);
    subtitle_->setProperty("role", QStringLiteral("secondary"));
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    // The trailing widget and the footer may each be null and then take no place. Once laid out
    // they are children of the card, and the stored QPointers turn null if either is deleted
    // earlier.
    if (trailing) row->addWidget(trailing, 0, Qt::AlignVCenter);
    column->addLayout(row);
    if (footer) column->addWidget(footer);
}

void SourceOptionCard::setTitle(const QString& title) { title_->setText(title); }

void SourceOptionCard::setSubtitle(const QString& subtitle) { subtitle_->setText(subtitle); }

}  // namespace cutloom
