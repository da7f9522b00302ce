#include "app/ui/shared_controls.h"

#include <QMenu>
#include <QPointer>

#include "app/ui/button_keys.h"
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
#include <QVBoxLayout>

namespace cutloom {

namespace {
// The ring badge of the empty state.
class EmptyBadge : public QWidget {
public:
    EmptyBadge(const QIcon& icon, QWidget* parent) : QWidget(parent), icon_(icon) { setFixedSize(112, 112); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF ring(10, 10, 92, 92);
        QRadialGradient glow(ring.center(), 56);
        glow.setColorAt(0.6, QColor(255, 77, 109, 60));
        glow.setColorAt(1.0, QColor(255, 77, 109, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(rect());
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
        p.setBrush(theme::surface);
        p.drawEllipse(ring.adjusted(4, 4, -4, -4));
        icon_.paint(&p, QRect(int(ring.center().x()) - 19, int(ring.center().y()) - 19, 38, 38));
    }

private:
    QIcon icon_;
};
}  // namespace

EmptyStateView::EmptyStateView(const QIcon& icon, const QString& title, const QString& message, QWidget* action,
                               QWidget* parent)
    : QWidget(parent), title_(new QLabel(title)), message_(new QLabel(message)) {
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
    message_->setMinimumWidth(360);
    message_->setObjectName(QStringLiteral("emptyMessage"));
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

SectionHeader::SectionHeader(const QString& title, QWidget* trailing, QWidget* parent)
    : QWidget(parent), title_(new QLabel(title)) {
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
    setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(onTap_ ? Qt::StrongFocus : Qt::NoFocus);
    setAccessibleName(label_);
}

void GradientActionButton::setIconAfterLabel(bool after) {
    iconAfter_ = after;
    update();
}

void GradientActionButton::keyPressEvent(QKeyEvent* event) {
    if (!pressedByKey(event, onTap_)) {
        QWidget::keyPressEvent(event);
    }
}

void GradientActionButton::setLabel(const QString& label) {
    label_ = label;
    setAccessibleName(label_);
    updateGeometry();
    update();
}

void GradientActionButton::setAction(std::function<void()> onTap) {
    onTap_ = std::move(onTap);
    setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(onTap_ ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

QSize GradientActionButton::sizeHint() const {
    QFont f = font();
    f.setBold(true);
    return QSize(QFontMetrics(f).horizontalAdvance(label_) + 18 + 8 + 44, 44);
}

void GradientActionButton::setSolidFill(const QColor& colour) {
    solid_ = colour;
    update();
}

void GradientActionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(onTap_ ? 1.0 : 0.5);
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
    const int x = int(pill.center().x()) - contentWidth / 2;
    // Reading order: the icon first, or after the label; right-to-left mirrors both.
    const bool iconOnLeft = iconAfter_ == isRightToLeft();
    const int iconX = iconOnLeft ? x : x + textWidth + 8;
    const int textX = iconOnLeft ? x + 26 : x;
    const QRect iconRect(iconX, int(pill.center().y()) - 9, 18, 18);
    if (iconAfter_ && isRightToLeft()) {
        // A forward arrow points the other way in right-to-left.
        p.save();
        p.translate(iconRect.center().x() * 2 + 1, 0);
        p.scale(-1, 1);
        icon_.paint(&p, iconRect);
        p.restore();
    } else {
        icon_.paint(&p, iconRect);
    }
    p.drawText(QRect(textX, int(pill.top()), textWidth + 2, int(pill.height())), Qt::AlignVCenter | Qt::AlignLeft, label_);
    if (hasFocus()) {
        p.setOpacity(1.0);
        theme::paintFocusRing(p, QRectF(rect()).adjusted(0, 0, 0, -2), qMin(30.0, height() / 2.0));
    }
}

void GradientActionButton::mouseReleaseEvent(QMouseEvent* event) {
    if (onTap_ && rect().contains(event->position().toPoint())) {
        onTap_();
    }
}

DirectionLabel::DirectionLabel(QWidget* parent) : QLabel(parent) { align(); }

void DirectionLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange) {
        align();
    }
    QLabel::changeEvent(event);
}

void DirectionLabel::align() {
    const Qt::Alignment vertical = alignment() & Qt::AlignVertical_Mask;
    setAlignment(Qt::AlignAbsolute | (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) |
                 (vertical ? vertical : Qt::AlignVCenter));
}

TagChip::TagChip(const QString& label, const QColor& colour, const QIcon& icon, QWidget* parent)
    : QWidget(parent), label_(label), colour_(colour), icon_(icon) {}

void TagChip::setLabel(const QString& label) {
    label_ = label;
    updateGeometry();
    update();
}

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
    int x = 8;
    if (!icon_.isNull()) {
        icon_.paint(&p, QRect(x, (height() - 12) / 2, 12, 12));
        x += 16;
    }
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(colour_);
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
}

QIcon shellIcon(const QString& name, const QColor& colour, bool filled) {
    QPixmap pix(48, 48);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(filled ? QBrush(colour) : Qt::NoBrush);
    const auto hollow = [&] { p.setBrush(Qt::NoBrush); };
    if (name == QLatin1String("smart_display")) {
        // A screen with a play mark.
        hollow();
        p.drawRoundedRect(QRectF(6, 10, 36, 28), 4, 4);
        QPainterPath play;
        play.moveTo(20, 17);
        play.lineTo(30, 24);
        play.lineTo(20, 31);
        play.closeSubpath();
        p.setBrush(colour);
        p.drawPath(play);
    } else if (name == QLatin1String("add")) {
        p.setPen(QPen(colour, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(24, 10), QPointF(24, 38));
        p.drawLine(QPointF(10, 24), QPointF(38, 24));
    } else if (name == QLatin1String("audiotrack")) {
        // A beamed pair of notes.
        p.setBrush(colour);
        p.drawEllipse(QPointF(14, 36), 6, 5);
        p.drawEllipse(QPointF(34, 32), 6, 5);
        p.drawLine(QPointF(19.5, 36), QPointF(19.5, 12));
        p.drawLine(QPointF(39.5, 32), QPointF(39.5, 8));
        p.drawPolygon(QPolygonF({QPointF(19.5, 12), QPointF(39.5, 8), QPointF(39.5, 14), QPointF(19.5, 18)}));
    } else if (name == QLatin1String("video_collection")) {
        p.drawRoundedRect(QRectF(12, 8, 28, 24), 4, 4);
        hollow();
        p.drawLine(QPointF(8, 14), QPointF(8, 38));
        p.drawLine(QPointF(8, 38), QPointF(32, 38));
        p.setPen(filled ? QPen(theme::background, 3) : pen);
        QPainterPath play;
        play.moveTo(22, 14);
        play.lineTo(31, 20);
        play.lineTo(22, 26);
        play.closeSubpath();
        p.setBrush(filled ? theme::background : colour);
        p.drawPath(play);
    } else if (name == QLatin1String("event")) {
        p.drawRoundedRect(QRectF(8, 11, 32, 29), 4, 4);
        hollow();
        p.drawLine(QPointF(16, 6), QPointF(16, 14));
        p.drawLine(QPointF(32, 6), QPointF(32, 14));
        p.setPen(QPen(filled ? theme::background : colour, 3.5));
        p.drawLine(QPointF(9, 20), QPointF(39, 20));
        p.drawRect(QRectF(26, 27, 6, 6));
    } else if (name == QLatin1String("ios_share")) {
        hollow();
        p.drawLine(QPointF(24, 6), QPointF(24, 28));
        p.drawLine(QPointF(16, 13), QPointF(24, 6));
        p.drawLine(QPointF(32, 13), QPointF(24, 6));
        p.setBrush(filled ? QBrush(colour) : Qt::NoBrush);
        QPainterPath box;
        box.moveTo(16, 20);
        box.lineTo(10, 20);
        box.lineTo(10, 42);
        box.lineTo(38, 42);
        box.lineTo(38, 20);
        box.lineTo(32, 20);
        p.drawPath(box);
    } else if (name == QLatin1String("downloading")) {
        hollow();
        p.drawArc(QRectF(8, 8, 32, 32), 100 * 16, 320 * 16);
        if (filled) {
            p.setBrush(colour);
            p.drawEllipse(QRectF(14, 14, 20, 20));
            p.setPen(QPen(theme::background, 3.5, Qt::SolidLine, Qt::RoundCap));
        }
        p.drawLine(QPointF(24, 16), QPointF(24, 30));
        p.drawLine(QPointF(18, 25), QPointF(24, 31));
        p.drawLine(QPointF(30, 25), QPointF(24, 31));
    } else if (name == QLatin1String("campaign")) {
        p.drawPolygon(QPolygonF({QPointF(8, 20), QPointF(18, 20), QPointF(32, 10),
                                 QPointF(32, 38), QPointF(18, 28), QPointF(8, 28)}));
        hollow();
        p.drawLine(QPointF(38, 24), QPointF(43, 24));
        p.drawLine(QPointF(14, 29), QPointF(17, 40));
    } else if (name == QLatin1String("settings")) {
        hollow();
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(24, 24);
            p.rotate(i * 45);
            p.drawLine(QPointF(0, -12), QPointF(0, -18));
            p.restore();
        }
        p.setBrush(filled ? QBrush(colour) : Qt::NoBrush);
        p.drawEllipse(QPointF(24, 24), 11, 11);
        p.setBrush(filled ? theme::background : Qt::NoBrush);
        p.setPen(QPen(filled ? theme::background : colour, 3));
        p.drawEllipse(QPointF(24, 24), 4, 4);
    } else if (name == QLatin1String("info")) {
        p.drawEllipse(QRectF(7, 7, 34, 34));
        p.setPen(QPen(filled ? theme::background : colour, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(24, 22), QPointF(24, 33));
        p.drawPoint(QPointF(24, 15));
    } else if (name == QLatin1String("info_outline")) {
        hollow();
        p.drawEllipse(QRectF(7, 7, 34, 34));
        p.drawLine(QPointF(24, 22), QPointF(24, 33));
        p.drawPoint(QPointF(24, 15));
    } else if (name == QLatin1String("forum")) {
        p.drawRoundedRect(QRectF(6, 8, 26, 20), 4, 4);
        hollow();
        p.drawLine(QPointF(12, 28), QPointF(10, 35));
        p.drawPolyline(QPolygonF({QPointF(36, 16), QPointF(42, 16), QPointF(42, 36), QPointF(38, 40), QPointF(38, 34), QPointF(18, 34)}));
    } else if (name == QLatin1String("error_outline")) {
        hollow();
        p.drawEllipse(QRectF(7, 7, 34, 34));
        p.drawLine(QPointF(24, 15), QPointF(24, 26));
        p.drawPoint(QPointF(24, 33));
    } else if (name == QLatin1String("check_circle")) {
        p.drawEllipse(QRectF(7, 7, 34, 34));
        p.setPen(QPen(filled ? theme::background : colour, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(16, 24), QPointF(22, 30), QPointF(32, 18)}));
    } else if (name == QLatin1String("chevron_right")) {
        hollow();
        p.drawPolyline(QPolygonF({QPointF(19, 12), QPointF(31, 24), QPointF(19, 36)}));
    } else if (name == QLatin1String("language")) {
        hollow();
        p.drawEllipse(QRectF(7, 7, 34, 34));
        p.drawEllipse(QRectF(16, 7, 16, 34));
        p.drawLine(QPointF(8, 24), QPointF(40, 24));
    } else if (name == QLatin1String("inbox")) {
        hollow();
        p.drawRoundedRect(QRectF(8, 8, 32, 32), 4, 4);
        QPainterPath tray;
        tray.moveTo(8, 28);
        tray.lineTo(17, 28);
        tray.arcTo(QRectF(17, 23, 14, 10), 180, 180);
        tray.lineTo(40, 28);
        p.drawPath(tray);
    } else if (name == QLatin1String("clear_all")) {
        hollow();
        p.drawLine(QPointF(6, 16), QPointF(34, 16));
        p.drawLine(QPointF(10, 24), QPointF(38, 24));
        p.drawLine(QPointF(14, 32), QPointF(42, 32));
    } else if (name == QLatin1String("play_arrow")) {
        p.setBrush(colour);
        p.drawPolygon(QPolygonF({QPointF(16, 10), QPointF(38, 24), QPointF(16, 38)}));
    } else if (name == QLatin1String("pause")) {
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(13, 10, 7, 28), 1.5, 1.5);
        p.drawRoundedRect(QRectF(28, 10, 7, 28), 1.5, 1.5);
    } else if (name == QLatin1String("skip_previous") || name == QLatin1String("skip_next")) {
        // Drawn for "previous" and mirrored for "next".
        if (name == QLatin1String("skip_next")) {
            p.translate(48, 0);
            p.scale(-1, 1);
        }
        p.setBrush(colour);
        p.drawLine(QPointF(13, 12), QPointF(13, 36));
        p.drawPolygon(QPolygonF({QPointF(36, 12), QPointF(19, 24), QPointF(36, 36)}));
    } else if (name == QLatin1String("cloud_download_outlined")) {
        hollow();
        QPainterPath cloud;
        cloud.moveTo(14, 36);
        cloud.arcTo(QRectF(5, 20, 16, 16), 270, -180);
        cloud.arcTo(QRectF(13, 9, 22, 22), 160, -150);
        cloud.arcTo(QRectF(29, 18, 16, 18), 90, -180);
        cloud.closeSubpath();
        p.drawPath(cloud);
        p.drawLine(QPointF(24, 20), QPointF(24, 31));
        p.drawPolyline(QPolygonF({QPointF(19, 27), QPointF(24, 32), QPointF(29, 27)}));
    } else if (name == QLatin1String("closed_caption")) {
        hollow();
        p.drawRoundedRect(QRectF(6, 10, 36, 28), 5, 5);
        p.drawArc(QRectF(12, 19, 10, 10), 45 * 16, 270 * 16);
        p.drawArc(QRectF(26, 19, 10, 10), 45 * 16, 270 * 16);
    } else if (name == QLatin1String("upload_file")) {
        hollow();
        p.drawPolygon(QPolygonF({QPointF(11, 6), QPointF(29, 6), QPointF(38, 15), QPointF(38, 42), QPointF(11, 42)}));
        p.drawPolyline(QPolygonF({QPointF(28, 6), QPointF(28, 16), QPointF(38, 16)}));
        p.drawLine(QPointF(24, 22), QPointF(24, 36));
        p.drawPolyline(QPolygonF({QPointF(18, 28), QPointF(24, 22), QPointF(30, 28)}));
    } else if (name == QLatin1String("graphic_eq")) {
        hollow();
        const double heights[] = {8, 18, 28, 14, 22, 10};
        for (int i = 0; i < 6; ++i) {
            const double x = 9 + i * 6;
            p.drawLine(QPointF(x, 24 - heights[i] / 2), QPointF(x, 24 + heights[i] / 2));
        }
    } else if (name == QLatin1String("volume_off")) {
        // A speaker with a cross beside it.
        p.drawPolygon(QPolygonF({QPointF(8, 19), QPointF(15, 19), QPointF(24, 10),
                                 QPointF(24, 38), QPointF(15, 29), QPointF(8, 29)}));
        hollow();
        p.drawLine(QPointF(30, 18), QPointF(40, 30));
        p.drawLine(QPointF(40, 18), QPointF(30, 30));
    } else if (name == QLatin1String("drag_indicator")) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        for (int row = 0; row < 3; ++row) {
            p.drawEllipse(QPointF(18, 13 + row * 11), 3.5, 3.5);
            p.drawEllipse(QPointF(30, 13 + row * 11), 3.5, 3.5);
        }
    } else if (name == QLatin1String("more_vert")) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        for (int row = 0; row < 3; ++row) {
            p.drawEllipse(QPointF(24, 12 + row * 12), 4, 4);
        }
    } else if (name == QLatin1String("first_page") || name == QLatin1String("last_page")) {
        // Drawn for "first" and mirrored for "last".
        if (name == QLatin1String("last_page")) {
            p.translate(48, 0);
            p.scale(-1, 1);
        }
        hollow();
        p.drawLine(QPointF(13, 12), QPointF(13, 36));
        p.drawPolyline(QPolygonF({QPointF(33, 12), QPointF(21, 24), QPointF(33, 36)}));
    } else if (name == QLatin1String("content_copy")) {
        hollow();
        p.drawRoundedRect(QRectF(17, 14, 22, 28), 3, 3);
        p.drawPolyline(QPolygonF({QPointF(10, 34), QPointF(10, 7), QPointF(31, 7)}));
    } else if (name == QLatin1String("arrow_drop_down")) {
        p.setBrush(colour);
        p.drawPolygon(QPolygonF({QPointF(14, 19), QPointF(34, 19), QPointF(24, 30)}));
    } else if (name == QLatin1String("arrow_forward")) {
        // Points to the end of the reading direction; mirrored with the layout by the caller.
        hollow();
        p.drawLine(QPointF(10, 24), QPointF(38, 24));
        p.drawPolyline(QPolygonF({QPointF(26, 12), QPointF(38, 24), QPointF(26, 36)}));
    } else if (name == QLatin1String("arrow_back")) {
        // Points to the start of the reading direction; mirrored with the layout by the caller.
        hollow();
        p.drawLine(QPointF(10, 24), QPointF(38, 24));
        p.drawPolyline(QPolygonF({QPointF(22, 12), QPointF(10, 24), QPointF(22, 36)}));
    } else if (name == QLatin1String("bolt")) {
        p.setBrush(colour);
        p.drawPolygon(QPolygonF({QPointF(27, 6), QPointF(12, 27), QPointF(23, 27), QPointF(20, 42),
                                 QPointF(36, 20), QPointF(25, 20)}));
    } else if (name == QLatin1String("content_cut")) {
        hollow();
        p.drawEllipse(QRectF(8, 28, 11, 11));
        p.drawEllipse(QRectF(29, 28, 11, 11));
        p.drawLine(QPointF(17, 30), QPointF(34, 8));
        p.drawLine(QPointF(31, 30), QPointF(14, 8));
    } else if (name == QLatin1String("edit")) {
        hollow();
        p.drawPolygon(QPolygonF({QPointF(10, 38), QPointF(12, 30), QPointF(31, 11), QPointF(37, 17), QPointF(18, 36)}));
        p.drawLine(QPointF(27, 15), QPointF(33, 21));
    } else if (name == QLatin1String("movie") || name == QLatin1String("movie_outlined")) {
        hollow();
        p.drawRoundedRect(QRectF(8, 12, 32, 26), 3, 3);
        p.drawLine(QPointF(8, 19), QPointF(40, 19));
        for (double x : {15.0, 24.0, 33.0}) p.drawLine(QPointF(x - 3, 12), QPointF(x + 2, 19));
    } else if (name == QLatin1String("crop")) {
        hollow();
        p.drawPolyline(QPolygonF({QPointF(14, 6), QPointF(14, 34), QPointF(42, 34)}));
        p.drawPolyline(QPolygonF({QPointF(6, 14), QPointF(34, 14), QPointF(34, 42)}));
    } else if (name == QLatin1String("center_focus")) {
        hollow();
        for (const auto& [x, y, dx, dy] : {std::array<double, 4>{8, 8, 1, 1}, {40, 8, -1, 1}, {8, 40, 1, -1}, {40, 40, -1, -1}}) {
            p.drawPolyline(QPolygonF({QPointF(x, y + 9 * dy), QPointF(x, y), QPointF(x + 9 * dx, y)}));
        }
        p.setBrush(colour);
        p.drawEllipse(QRectF(19, 19, 10, 10));
    } else if (name == QLatin1String("timer")) {
        hollow();
        p.drawEllipse(QRectF(9, 12, 30, 30));
        p.drawLine(QPointF(19, 6), QPointF(29, 6));
        p.drawLine(QPointF(24, 27), QPointF(24, 18));
    } else if (name == QLatin1String("auto_awesome")) {
        p.setBrush(colour);
        QPainterPath star;
        star.moveTo(20, 8);
        star.quadTo(22, 20, 34, 22);
        star.quadTo(22, 24, 20, 36);
        star.quadTo(18, 24, 6, 22);
        star.quadTo(18, 20, 20, 8);
        p.drawPath(star);
        p.drawEllipse(QRectF(33, 6, 7, 7));
        p.drawEllipse(QRectF(34, 33, 6, 6));
    } else if (name == QLatin1String("subtitles")) {
        hollow();
        p.drawRoundedRect(QRectF(6, 10, 36, 28), 5, 5);
        p.drawLine(QPointF(12, 24), QPointF(20, 24));
        p.drawLine(QPointF(24, 24), QPointF(36, 24));
        p.drawLine(QPointF(12, 31), QPointF(28, 31));
        p.drawLine(QPointF(32, 31), QPointF(36, 31));
    } else if (name == QLatin1String("subtitles_off")) {
        // The subtitles box, struck through.
        hollow();
        p.drawRoundedRect(QRectF(6, 10, 36, 28), 5, 5);
        p.drawLine(QPointF(12, 24), QPointF(20, 24));
        p.drawLine(QPointF(12, 31), QPointF(24, 31));
        p.drawLine(QPointF(8, 6), QPointF(40, 42));
    } else if (name == QLatin1String("list")) {
        hollow();
        for (double y : {14.0, 24.0, 34.0}) {
            p.drawPoint(QPointF(10, y));
            p.drawLine(QPointF(17, y), QPointF(40, y));
        }
    } else if (name == QLatin1String("face")) {
        hollow();
        p.drawEllipse(QRectF(7, 7, 34, 34));
        p.drawPoint(QPointF(18, 21));
        p.drawPoint(QPointF(30, 21));
        p.drawArc(QRectF(16, 22, 16, 10), 200 * 16, 140 * 16);
    } else if (name == QLatin1String("keyboard")) {
        hollow();
        p.drawRoundedRect(QRectF(4, 12, 40, 24), 4, 4);
        for (double x : {11.0, 18.0, 25.0, 32.0, 38.0}) p.drawPoint(QPointF(x, 19));
        for (double x : {11.0, 38.0}) p.drawPoint(QPointF(x, 25));
        p.drawLine(QPointF(16, 30), QPointF(32, 30));
    } else if (name == QLatin1String("keyboard_arrow_up")) {
        hollow();
        p.drawPolyline(QPolygonF({QPointF(13, 30), QPointF(24, 19), QPointF(35, 30)}));
    } else if (name == QLatin1String("refresh")) {
        hollow();
        p.drawArc(QRectF(9, 9, 30, 30), 60 * 16, 300 * 16);
        p.setBrush(colour);
        p.drawPolygon(QPolygonF({QPointF(30, 5), QPointF(40, 13), QPointF(29, 17)}));
    } else if (name == QLatin1String("folder_open")) {
        hollow();
        p.drawPolyline(QPolygonF({QPointF(8, 36), QPointF(8, 12), QPointF(20, 12), QPointF(24, 16), QPointF(38, 16), QPointF(38, 22)}));
        p.drawPolygon(QPolygonF({QPointF(8, 36), QPointF(14, 22), QPointF(44, 22), QPointF(38, 36)}));
    } else if (name == QLatin1String("folder_off")) {
        hollow();
        p.drawPolygon(QPolygonF({QPointF(6, 38), QPointF(6, 12), QPointF(18, 12), QPointF(22, 16), QPointF(42, 16),
                                 QPointF(42, 38)}));
        p.drawLine(QPointF(8, 8), QPointF(42, 42));
    } else if (name == QLatin1String("folder")) {
        hollow();
        p.drawPolygon(QPolygonF({QPointF(6, 38), QPointF(6, 12), QPointF(18, 12), QPointF(22, 16), QPointF(42, 16),
                                 QPointF(42, 38)}));
    } else if (name == QLatin1String("download")) {
        // An arrow down onto a tray.
        hollow();
        p.drawLine(QPointF(24, 7), QPointF(24, 31));
        p.drawPolyline(QPolygonF({QPointF(14, 22), QPointF(24, 32), QPointF(34, 22)}));
        p.drawLine(QPointF(10, 40), QPointF(38, 40));
    } else if (name == QLatin1String("extension")) {
        // A puzzle piece: a square with a knob on top and one on the right.
        hollow();
        QPainterPath piece;
        piece.moveTo(8, 16);
        piece.lineTo(19, 16);
        piece.arcTo(QRectF(19, 7, 10, 10), 180, -180);
        piece.lineTo(29, 16);
        piece.lineTo(36, 16);
        piece.lineTo(36, 23);
        piece.arcTo(QRectF(35, 23, 10, 10), 90, -180);
        piece.lineTo(36, 33);
        piece.lineTo(36, 40);
        piece.lineTo(8, 40);
        piece.closeSubpath();
        p.drawPath(piece);
    } else if (name == QLatin1String("cloud_upload")) {
        hollow();
        QPainterPath cloud;
        cloud.moveTo(14, 36);
        cloud.cubicTo(6, 36, 5, 24, 13, 23);
        cloud.cubicTo(14, 13, 28, 10, 32, 19);
        cloud.cubicTo(42, 18, 45, 35, 36, 36);
        cloud.closeSubpath();
        p.drawPath(cloud);
        p.drawLine(QPointF(24, 33), QPointF(24, 22));
        p.drawPolyline(QPolygonF({QPointF(19, 27), QPointF(24, 22), QPointF(29, 27)}));
    } else if (name == QLatin1String("cleaning_services")) {
        hollow();
        p.drawLine(QPointF(24, 6), QPointF(24, 22));
        p.drawRoundedRect(QRectF(14, 22, 20, 6), 2, 2);
        p.drawPolygon(QPolygonF({QPointF(14, 28), QPointF(34, 28), QPointF(38, 42), QPointF(10, 42)}));
        for (double x : {18.0, 24.0, 30.0}) p.drawLine(QPointF(x, 34), QPointF(x, 42));
    } else if (name == QLatin1String("warning")) {
        p.drawPolygon(QPolygonF({QPointF(24, 6), QPointF(44, 40), QPointF(4, 40)}));
        p.setPen(QPen(filled ? theme::background : Qt::black, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(24, 18), QPointF(24, 28));
        p.drawPoint(QPointF(24, 34));
    } else if (name == QLatin1String("playlist_add")) {
        hollow();
        for (double y : {12.0, 20.0, 28.0}) p.drawLine(QPointF(6, y), QPointF(y < 28 ? 30 : 20, y));
        p.drawLine(QPointF(34, 26), QPointF(34, 42));
        p.drawLine(QPointF(26, 34), QPointF(42, 34));
    } else if (name == QLatin1String("text_fields")) {
        hollow();
        p.drawLine(QPointF(6, 10), QPointF(28, 10));
        p.drawLine(QPointF(17, 10), QPointF(17, 38));
        p.drawLine(QPointF(26, 22), QPointF(42, 22));
        p.drawLine(QPointF(34, 22), QPointF(34, 38));
    } else if (name == QLatin1String("tune")) {
        hollow();
        const double ys[] = {12, 24, 36};
        const double knobs[] = {30, 16, 26};
        for (int i = 0; i < 3; ++i) {
            p.drawLine(QPointF(8, ys[i]), QPointF(40, ys[i]));
            p.setBrush(colour);
            p.drawEllipse(QPointF(knobs[i], ys[i]), 4, 4);
            p.setBrush(Qt::NoBrush);
        }
    } else if (name == QLatin1String("search_off")) {
        hollow();
        p.drawEllipse(QRectF(8, 8, 24, 24));
        p.drawLine(QPointF(29, 29), QPointF(40, 40));
        p.drawLine(QPointF(14, 14), QPointF(26, 26));
    } else if (name == QLatin1String("search")) {
        hollow();
        p.drawEllipse(QRectF(8, 8, 24, 24));
        p.drawLine(QPointF(29, 29), QPointF(40, 40));
    } else if (name == QLatin1String("sort")) {
        // Three lines, each shorter than the one above.
        p.drawLine(QPointF(8, 14), QPointF(40, 14));
        p.drawLine(QPointF(8, 24), QPointF(30, 24));
        p.drawLine(QPointF(8, 34), QPointF(20, 34));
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
    } else if (name == QLatin1String("add_to_photos")) {
        hollow();
        p.drawLine(QPointF(6, 14), QPointF(6, 42));
        p.drawLine(QPointF(6, 42), QPointF(34, 42));
        p.drawRoundedRect(QRectF(14, 6, 28, 28), 4, 4);
        p.drawLine(QPointF(28, 13), QPointF(28, 27));
        p.drawLine(QPointF(21, 20), QPointF(35, 20));
    } else if (name == QLatin1String("close")) {
        p.drawLine(QPointF(13, 13), QPointF(35, 35));
        p.drawLine(QPointF(35, 13), QPointF(13, 35));
    } else if (name == QLatin1String("save")) {
        p.drawPolygon(QPolygonF({QPointF(8, 8), QPointF(33, 8), QPointF(40, 15), QPointF(40, 40), QPointF(8, 40)}));
        hollow();
        p.drawRect(QRectF(15, 8, 14, 9));
        p.drawEllipse(QRectF(19, 24, 10, 10));
    } else if (name == QLatin1String("title")) {
        hollow();
        p.drawLine(QPointF(10, 10), QPointF(38, 10));
        p.drawLine(QPointF(24, 10), QPointF(24, 40));
    } else if (name == QLatin1String("history")) {
        // A clock face with an arrow turning back round it.
        hollow();
        p.drawArc(QRectF(9, 8, 32, 32), 200 * 16, -310 * 16);
        QPainterPath head;
        head.moveTo(5, 19);
        head.lineTo(10.5, 27);
        head.lineTo(16, 20);
        p.drawPath(head);
        p.drawPolyline(QPolygonF({QPointF(25, 15), QPointF(25, 25), QPointF(32, 29)}));
    } else if (name == QLatin1String("record_voice_over_outlined")) {
        // A head in profile with sound waves leaving its mouth.
        hollow();
        p.drawEllipse(QRectF(8, 9, 14, 14));
        p.drawArc(QRectF(3, 27, 24, 20), 0, 180 * 16);
        p.drawArc(QRectF(24, 10, 10, 12), -60 * 16, 120 * 16);
        p.drawArc(QRectF(26, 5, 16, 22), -60 * 16, 120 * 16);
    } else if (name == QLatin1String("notes")) {
        // Lines of text, the last one short.
        p.setPen(QPen(colour, 3.5, Qt::SolidLine, Qt::RoundCap));
        for (double y : {14.0, 22.0, 30.0}) p.drawLine(QPointF(8, y), QPointF(40, y));
        p.drawLine(QPointF(8, 38), QPointF(26, 38));
    } else if (name == QLatin1String("star") || name == QLatin1String("star_border")) {
        // A five-pointed star, filled for "star" (and whenever `filled` asks for it).
        constexpr double pi = 3.14159265358979;
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            const double r = i % 2 == 0 ? 18.5 : 8;
            const double a = pi / 2 + i * pi / 5;
            star << QPointF(24 + r * std::cos(a), 25.5 - r * std::sin(a));
        }
        p.setBrush(filled || name == QLatin1String("star") ? QBrush(colour) : Qt::NoBrush);
        p.drawPolygon(star);
    } else if (name == QLatin1String("account_circle") || name == QLatin1String("account_circle_outlined")) {
        // A head and shoulders in a ring; "account_circle" fills the ring's inside.
        hollow();
        const bool solid = name == QLatin1String("account_circle");
        if (solid) {
            p.setBrush(colour);
            p.drawEllipse(QRectF(6, 6, 36, 36));
            p.setPen(Qt::NoPen);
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
    } else if (name == QLatin1String("cloud_off")) {
        hollow();
        QPainterPath cloud;
        cloud.moveTo(14, 36);
        cloud.cubicTo(6, 36, 5, 24, 13, 23);
        cloud.cubicTo(14, 13, 28, 10, 32, 19);
        cloud.cubicTo(42, 18, 45, 35, 36, 36);
        cloud.closeSubpath();
        p.drawPath(cloud);
        p.drawLine(QPointF(8, 8), QPointF(40, 42));
    } else if (name == QLatin1String("login") || name == QLatin1String("logout")) {
        // A door frame open to the start side, and an arrow going in (login) or out (logout).
        hollow();
        p.drawPolyline(QPolygonF({QPointF(26, 8), QPointF(38, 8), QPointF(38, 40), QPointF(26, 40)}));
        if (name == QLatin1String("login")) {
            p.drawLine(QPointF(8, 24), QPointF(28, 24));
            p.drawPolyline(QPolygonF({QPointF(21, 17), QPointF(28, 24), QPointF(21, 31)}));
        } else {
            p.drawLine(QPointF(30, 24), QPointF(8, 24));
            p.drawPolyline(QPolygonF({QPointF(15, 17), QPointF(8, 24), QPointF(15, 31)}));
        }
    } else if (name == QLatin1String("open_in_new")) {
        hollow();
        p.drawPolyline(QPolygonF({QPointF(22, 9), QPointF(9, 9), QPointF(9, 39), QPointF(39, 39), QPointF(39, 26)}));
        p.drawLine(QPointF(22, 26), QPointF(39, 9));
        p.drawPolyline(QPolygonF({QPointF(28, 9), QPointF(39, 9), QPointF(39, 20)}));
    } else if (name == QLatin1String("add_to_drive")) {
        // The three-sided Drive mark.
        hollow();
        p.drawPolygon(QPolygonF({QPointF(17, 7), QPointF(31, 7), QPointF(44, 30), QPointF(37, 41), QPointF(11, 41),
                                 QPointF(4, 30)}));
        p.drawLine(QPointF(17, 7), QPointF(30, 30));
        p.drawLine(QPointF(31, 7), QPointF(18, 30));
        p.drawLine(QPointF(4, 30), QPointF(44, 30));
    } else {  // a dot
        p.drawEllipse(QRectF(18, 18, 12, 12));
    }
    p.end();
    return QIcon(pix);
}

void menuFollowsDirectionOf(QMenu* menu, QWidget* owner) {
    QPointer<QWidget> watched(owner);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, watched] {
        if (watched) menu->setLayoutDirection(watched->layoutDirection());
    });
}

QLabel* appBarTitle(QWidget* parent) {
    auto* title = new QLabel(parent);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    title->setFont(font);
    return title;
}

}  // namespace cutloom
