#include "app/ui/plain_text.h"
#include "app/ui/shared_cards.h"

#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTextOption>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

namespace cutloom {

namespace {
QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(alpha);
    return colour;
}

QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}
}  // namespace

// ---- ElidedLabel ----

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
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
    const Qt::Alignment side = isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft;
    // The text keeps its own direction (a path stays "/a/b" in an Arabic page); only its place
    // follows the page.
    QTextOption option(Qt::AlignVCenter | Qt::AlignAbsolute | side);
    option.setTextDirection(text_.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    p.drawText(QRectF(rect()), shownText(), option);
}

// ---- StatusCardAction ----

StatusCardAction::StatusCardAction(const QString& label, const QString& icon, std::function<void()> onPress, bool filled,
                                   QWidget* parent)
    : QAbstractButton(parent), iconName_(icon), filled_(filled) {
    setObjectName(QStringLiteral("statusCardAction"));
    setText(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(36);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::Bold);
    setFont(f);
    if (onPress) connect(this, &QAbstractButton::clicked, this, [onPress] { onPress(); });
}

QRectF StatusCardAction::labelRect() const {
    // Icon (16) and 8 of space, the pair centred; the label gets what remains inside 14 of padding.
    const double room = qMax(0.0, width() - 28.0 - 24.0);
    const double wanted = qMin(room, double(fontMetrics().horizontalAdvance(text())));
    const double start = (width() - (wanted + 24.0)) / 2.0;
    return QRectF(start + 24.0, 0, wanted, height());
}

QString StatusCardAction::shownLabel() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, int(labelRect().width() + 0.5));
}

QSize StatusCardAction::sizeHint() const { return QSize(fontMetrics().horizontalAdvance(text()) + 28 + 24, 36); }

QSize StatusCardAction::minimumSizeHint() const { return QSize(28 + 24 + fontMetrics().horizontalAdvance(QStringLiteral("…")), 36); }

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
    if (!isEnabled()) p.setOpacity(0.5);
    // The press shows as a light wash clipped to the shape.
    if (isDown()) p.fillPath(shape, QColor(255, 255, 255, 40));
    else if (underMouse()) p.fillPath(shape, QColor(255, 255, 255, 14));
    const QRectF label = labelRect();
    const QRectF iconBox(label.left() - 24.0, (height() - 16) / 2.0, 16, 16);
    p.drawPixmap(iconBox.toRect(), shellIcon(iconName_, content, true).pixmap(32, 32));
    p.setPen(content);
    p.setFont(font());
    p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, shownLabel());
    if (hasFocus()) theme::paintFocusRing(p, box, 10);
}

void StatusCardAction::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isEnabled()) {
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
        bar_->setValue(int(qBound(0.0, *progress, 1.0) * 1000 + 0.5));
    } else {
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
    if (trailing) row->addWidget(trailing, 0, Qt::AlignVCenter);
    column->addLayout(row);
    if (footer) column->addWidget(footer);
}

void SourceOptionCard::setTitle(const QString& title) { title_->setText(title); }

void SourceOptionCard::setSubtitle(const QString& subtitle) { subtitle_->setText(subtitle); }

}  // namespace cutloom
