/*
 * Paints a translucent rounded card around one row widget and produces icons for named glyphs. The
 * card keeps an optional accent that its paint handler reads on each repaint, so a new accent
 * needs a repaint and no relayout. The glyph function asks materialIcon first and draws by hand
 * when that gives a null icon.
 */
#include "app/ui/section_card.h"

#include "app/ui/material_icons.h"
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
    // The half-pixel inset keeps the 1-pixel border on pixel centres and inside the widget: a card
    // 100 wide is outlined from 0.5 to 99.5.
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
    if (QIcon glyph = materialIcon(name, colour); !glyph.isNull()) return glyph;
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
    if (name == QLatin1String("hq")) {
        badge(QStringLiteral("HQ"));
    } else {
        // The round pen set above still applies, so the 12-pixel dot comes out 15.5 across.
        p.setBrush(colour);
        p.drawEllipse(QRectF(18, 18, 12, 12));
    }
    // Painting ends before the icon takes its copy of the pixmap.
    p.end();
    return QIcon(pix);
}

}  // namespace cutloom
