#include "app/ui/section_card.h"

#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace cutloom {

SectionCard::SectionCard(QWidget* row, std::optional<QColor> accent, QWidget* parent)
    : QFrame(parent), accent_(std::move(accent)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->addWidget(row);
}

void SectionCard::setAccent(std::optional<QColor> accent) {
    accent_ = std::move(accent);
    update();
}

void SectionCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = accent_ ? *accent_ : QColor(Qt::white);
    fill.setAlphaF(accent_ ? 0.10 : 0.04);
    QColor border = accent_ ? *accent_ : QColor(Qt::white);
    border.setAlphaF(accent_ ? 0.45 : 0.10);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, 12, 12);
}

QIcon importGlyph(const QString& name, const QColor& colour) {
    if (name == QLatin1String("error_outline") || name == QLatin1String("info_outline") ||
        name == QLatin1String("check_circle")) {
        return shellIcon(name, colour);
    }
    QPixmap pix(48, 48);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const auto letters = [&](const QString& text, int pixelSize) {
        QFont f;
        f.setPixelSize(pixelSize);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(0, 0, 48, 48), Qt::AlignCenter, text);
    };
    const auto badge = [&](const QString& text) {
        p.drawRoundedRect(QRectF(5, 11, 38, 26), 5, 5);
        letters(text, 15);
    };
    if (name == QLatin1String("link")) {
        p.translate(24, 24);
        p.rotate(-45);
        p.drawRoundedRect(QRectF(-20, -7, 22, 14), 7, 7);
        p.drawRoundedRect(QRectF(-2, -7, 22, 14), 7, 7);
    } else if (name == QLatin1String("content_paste")) {
        p.drawRoundedRect(QRectF(10, 9, 28, 33), 4, 4);
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(17, 5, 14, 8), 2, 2);
    } else if (name == QLatin1String("smart_display")) {
        p.drawRoundedRect(QRectF(5, 10, 38, 28), 6, 6);
        p.setBrush(colour);
        p.drawPolygon(QPolygonF({QPointF(20, 17), QPointF(31, 24), QPointF(20, 31)}));
    } else if (name == QLatin1String("photo_camera")) {
        p.drawRoundedRect(QRectF(6, 12, 36, 27), 6, 6);
        p.drawEllipse(QPointF(24, 25.5), 7, 7);
        p.drawLine(QPointF(17, 12), QPointF(20, 7));
        p.drawLine(QPointF(20, 7), QPointF(28, 7));
        p.drawLine(QPointF(28, 7), QPointF(31, 12));
    } else if (name == QLatin1String("facebook")) {
        p.drawEllipse(QRectF(6, 6, 36, 36));
        letters(QStringLiteral("f"), 24);
    } else if (name == QLatin1String("music_video")) {
        p.drawRoundedRect(QRectF(5, 9, 38, 30), 5, 5);
        p.drawEllipse(QPointF(21, 29), 4, 4);
        p.drawLine(QPointF(25, 29), QPointF(25, 16));
        p.drawLine(QPointF(25, 16), QPointF(31, 18));
    } else if (name == QLatin1String("alternate_email")) {
        letters(QStringLiteral("@"), 34);
    } else if (name == QLatin1String("checklist")) {
        p.drawPolyline(QPolygonF({QPointF(6, 15), QPointF(10, 19), QPointF(17, 11)}));
        p.drawPolyline(QPolygonF({QPointF(6, 31), QPointF(10, 35), QPointF(17, 27)}));
        p.drawLine(QPointF(23, 15), QPointF(42, 15));
        p.drawLine(QPointF(23, 31), QPointF(42, 31));
    } else if (name == QLatin1String("hq")) {
        badge(QStringLiteral("HQ"));
    } else if (name == QLatin1String("hd")) {
        badge(QStringLiteral("HD"));
    } else if (name == QLatin1String("sd")) {
        badge(QStringLiteral("SD"));
    } else if (name == QLatin1String("graphic_eq")) {
        const qreal heights[] = {10, 22, 32, 18, 26};
        for (int i = 0; i < 5; ++i) {
            const qreal x = 8 + i * 8;
            p.drawLine(QPointF(x, 24 - heights[i] / 2), QPointF(x, 24 + heights[i] / 2));
        }
    } else if (name == QLatin1String("check")) {
        p.drawPolyline(QPolygonF({QPointF(10, 25), QPointF(20, 35), QPointF(38, 14)}));
    } else if (name == QLatin1String("subtitles")) {
        p.drawRoundedRect(QRectF(5, 9, 38, 30), 5, 5);
        p.drawLine(QPointF(12, 26), QPointF(20, 26));
        p.drawLine(QPointF(25, 26), QPointF(36, 26));
        p.drawLine(QPointF(12, 32), QPointF(28, 32));
        p.drawLine(QPointF(32, 32), QPointF(36, 32));
    } else if (name == QLatin1String("close")) {
        p.drawLine(QPointF(13, 13), QPointF(35, 35));
        p.drawLine(QPointF(35, 13), QPointF(13, 35));
    } else if (name == QLatin1String("download")) {
        p.drawLine(QPointF(24, 7), QPointF(24, 31));
        p.drawPolyline(QPolygonF({QPointF(14, 22), QPointF(24, 32), QPointF(34, 22)}));
        p.drawLine(QPointF(10, 40), QPointF(38, 40));
    } else {
        p.setBrush(colour);
        p.drawEllipse(QRectF(18, 18, 12, 12));
    }
    p.end();
    return QIcon(pix);
}

}  // namespace cutloom
