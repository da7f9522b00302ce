#include "app/editor/timeline/timeline_glyphs.h"

#include <QKeyEvent>

#include "app/ui/shared_controls.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QPixmap>

#include <cmath>

namespace cutloom {

namespace {

// An arrow head at `tip` pointing along the angle `degrees` (0 = right, 90 = down).
void arrowHead(QPainter& p, QPointF tip, double degrees, double size = 7) {
    const double a = degrees * M_PI / 180.0;
    const QPointF back(-std::cos(a) * size, -std::sin(a) * size);
    const QPointF side(-std::sin(a) * size * 0.8, std::cos(a) * size * 0.8);
    p.drawLine(tip, tip + back + side);
    p.drawLine(tip, tip + back - side);
}

void eye(QPainter& p) {
    QPainterPath outline;
    outline.moveTo(4, 24);
    outline.quadTo(24, 4, 44, 24);
    outline.quadTo(24, 44, 4, 24);
    p.drawPath(outline);
    p.drawEllipse(QPointF(24, 24), 6, 6);
}

void speaker(QPainter& p) {
    p.drawPolygon(QPolygonF({QPointF(6, 18), QPointF(14, 18), QPointF(24, 9),
                             QPointF(24, 39), QPointF(14, 30), QPointF(6, 30)}));
}

void padlock(QPainter& p, bool open) {
    p.drawRoundedRect(QRectF(10, 22, 28, 20), 3, 3);
    QPainterPath shackle;
    shackle.moveTo(16, 22);
    shackle.lineTo(16, 15);
    shackle.arcTo(QRectF(16, 6, 16, 16), 180, -180);
    if (!open) {
        shackle.lineTo(32, 22);
    }
    p.drawPath(shackle);
    p.drawPoint(QPointF(24, 32));
}

void magnifier(QPainter& p) {
    p.drawEllipse(QPointF(20, 20), 12, 12);
    p.drawLine(QPointF(29, 29), QPointF(42, 42));
    p.drawLine(QPointF(14, 20), QPointF(26, 20));
}

void chainLink(QPainter& p, bool broken) {
    if (broken) {
        p.drawArc(QRectF(4, 14, 20, 20), 90 * 16, 180 * 16);
        p.drawLine(QPointF(14, 14), QPointF(17, 14));
        p.drawLine(QPointF(14, 34), QPointF(17, 34));
        p.drawArc(QRectF(24, 14, 20, 20), -90 * 16, 180 * 16);
        p.drawLine(QPointF(31, 14), QPointF(34, 14));
        p.drawLine(QPointF(31, 34), QPointF(34, 34));
        p.drawLine(QPointF(8, 6), QPointF(40, 42));
        return;
    }
    p.drawRoundedRect(QRectF(4, 16, 22, 16), 8, 8);
    p.drawRoundedRect(QRectF(22, 16, 22, 16), 8, 8);
}

}  // namespace

QIcon timelineGlyph(const QString& name, const QColor& colour) {
    QPixmap pix(48, 48);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const auto is = [&](const char* n) { return name == QLatin1String(n); };
    if (is("visibility")) {
        eye(p);
    } else if (is("visibility_off")) {
        eye(p);
        p.drawLine(QPointF(8, 8), QPointF(40, 40));
    } else if (is("volume_up")) {
        speaker(p);
        p.drawArc(QRectF(22, 16, 12, 16), -60 * 16, 120 * 16);
        p.drawArc(QRectF(20, 8, 22, 32), -60 * 16, 120 * 16);
    } else if (is("lock")) {
        padlock(p, false);
    } else if (is("lock_open")) {
        padlock(p, true);
    } else if (is("undo") || is("redo")) {
        if (is("redo")) {
            p.translate(48, 0);
            p.scale(-1, 1);
        }
        QPainterPath path;
        path.moveTo(10, 20);
        path.lineTo(30, 20);
        path.arcTo(QRectF(22, 20, 18, 18), 90, -180);
        path.lineTo(18, 38);
        p.drawPath(path);
        arrowHead(p, QPointF(10, 20), 180);
    } else if (is("keyboard_tab")) {
        p.drawLine(QPointF(6, 24), QPointF(34, 24));
        arrowHead(p, QPointF(34, 24), 0, 9);
        p.drawLine(QPointF(40, 12), QPointF(40, 36));
    } else if (is("delete_outline")) {
        p.drawLine(QPointF(8, 12), QPointF(40, 12));
        p.drawLine(QPointF(19, 6), QPointF(29, 6));
        QPainterPath bin;
        bin.moveTo(12, 12);
        bin.lineTo(14, 42);
        bin.lineTo(34, 42);
        bin.lineTo(36, 12);
        p.drawPath(bin);
    } else if (is("near_me")) {
        // The pointer arrow of the select tool.
        QPainterPath arrow;
        arrow.moveTo(12, 6);
        arrow.lineTo(12, 38);
        arrow.lineTo(20, 30);
        arrow.lineTo(26, 42);
        arrow.lineTo(31, 40);
        arrow.lineTo(25, 28);
        arrow.lineTo(36, 28);
        arrow.closeSubpath();
        p.drawPath(arrow);
    } else if (is("first_page")) {
        // The ripple tool: an arrow running back to a start bar.
        p.drawLine(QPointF(10, 10), QPointF(10, 38));
        p.drawLine(QPointF(14, 24), QPointF(40, 24));
        arrowHead(p, QPointF(14, 24), 180, 9);
    } else if (is("compare_arrows")) {
        // The roll tool: two arrows pointing at each other across a cut.
        p.drawLine(QPointF(24, 8), QPointF(24, 40));
        p.drawLine(QPointF(4, 24), QPointF(19, 24));
        arrowHead(p, QPointF(19, 24), 0);
        p.drawLine(QPointF(44, 24), QPointF(29, 24));
        arrowHead(p, QPointF(29, 24), 180);
    } else if (is("swap_horiz")) {
        p.drawLine(QPointF(8, 17), QPointF(38, 17));
        arrowHead(p, QPointF(38, 17), 0);
        p.drawLine(QPointF(40, 31), QPointF(10, 31));
        arrowHead(p, QPointF(10, 31), 180);
    } else if (is("multiple_stop")) {
        p.drawLine(QPointF(6, 24), QPointF(42, 24));
        arrowHead(p, QPointF(6, 24), 180);
        arrowHead(p, QPointF(42, 24), 0);
        p.drawLine(QPointF(18, 16), QPointF(18, 32));
        p.drawLine(QPointF(30, 16), QPointF(30, 32));
    } else if (is("mic_none")) {
        p.drawRoundedRect(QRectF(17, 5, 14, 24), 7, 7);
        p.drawArc(QRectF(10, 12, 28, 24), 180 * 16, 180 * 16);
        p.drawLine(QPointF(24, 36), QPointF(24, 43));
        p.drawLine(QPointF(17, 43), QPointF(31, 43));
    } else if (is("view_stream")) {
        p.drawRoundedRect(QRectF(6, 8, 36, 14), 2, 2);
        p.drawRoundedRect(QRectF(6, 26, 36, 14), 2, 2);
    } else if (is("align_horizontal_left")) {
        p.drawLine(QPointF(8, 6), QPointF(8, 42));
        p.drawRect(QRectF(14, 11, 26, 9));
        p.drawRect(QRectF(14, 28, 16, 9));
    } else if (is("insert_link")) {
        chainLink(p, false);
    } else if (is("link_off")) {
        chainLink(p, true);
    } else if (is("preview")) {
        p.drawRoundedRect(QRectF(6, 6, 36, 36), 3, 3);
        p.drawLine(QPointF(6, 14), QPointF(42, 14));
        QPainterPath look;
        look.moveTo(13, 29);
        look.quadTo(24, 19, 35, 29);
        look.quadTo(24, 39, 13, 29);
        p.drawPath(look);
    } else if (is("repeat")) {
        p.drawLine(QPointF(10, 20), QPointF(10, 16));
        p.drawLine(QPointF(10, 16), QPointF(38, 16));
        arrowHead(p, QPointF(38, 16), 0, 6);
        p.drawLine(QPointF(38, 28), QPointF(38, 32));
        p.drawLine(QPointF(38, 32), QPointF(10, 32));
        arrowHead(p, QPointF(10, 32), 180, 6);
    } else if (is("fit_screen")) {
        p.drawRoundedRect(QRectF(14, 16, 20, 16), 2, 2);
        for (const QPointF corner : {QPointF(6, 6), QPointF(42, 6), QPointF(6, 42), QPointF(42, 42)}) {
            const double dx = corner.x() < 24 ? 8 : -8;
            const double dy = corner.y() < 24 ? 8 : -8;
            p.drawLine(corner, corner + QPointF(dx, 0));
            p.drawLine(corner, corner + QPointF(0, dy));
        }
    } else if (is("zoom_out")) {
        magnifier(p);
    } else if (is("zoom_in")) {
        magnifier(p);
        p.drawLine(QPointF(20, 14), QPointF(20, 26));
    } else {
        p.end();
        return shellIcon(name, colour);
    }
    p.end();
    return QIcon(pix);
}

QIcon laneIcon(LaneIcon icon, const QColor& colour) {
    switch (icon) {
    case LaneIcon::film: return shellIcon(QStringLiteral("movie"), colour);
    case LaneIcon::filmStrip: return shellIcon(QStringLiteral("movie_outlined"), colour);
    case LaneIcon::smile: return shellIcon(QStringLiteral("face"), colour);
    case LaneIcon::title: return shellIcon(QStringLiteral("title"), colour);
    case LaneIcon::musicNote: return shellIcon(QStringLiteral("audiotrack"), colour);
    case LaneIcon::sparkles: return shellIcon(QStringLiteral("auto_awesome"), colour);
    case LaneIcon::subtitles: return shellIcon(QStringLiteral("subtitles"), colour);
    }
    return {};
}

void TimelineIconButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (menu()) {
            showMenu();
        } else {
            click();
        }
        return;
    }
    QToolButton::keyPressEvent(event);
}

}  // namespace cutloom
