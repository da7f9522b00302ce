#include "app/publish/publish_glyphs.h"

#include "app/ui/shared_controls.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace cutloom {

namespace {

QPainterPath cloudPath() {
    QPainterPath cloud;
    cloud.moveTo(14, 36);
    cloud.cubicTo(6, 36, 5, 24, 13, 23);
    cloud.cubicTo(14, 13, 28, 10, 32, 19);
    cloud.cubicTo(42, 18, 45, 35, 36, 36);
    cloud.closeSubpath();
    return cloud;
}

}  // namespace

QIcon publishGlyph(const QString& name, const QColor& colour) {
    const bool own = name == QLatin1String("cloud_done") || name == QLatin1String("link") ||
                     name == QLatin1String("drive_folder_upload");
    if (!own) return shellIcon(name, colour);
    QPixmap pix(48, 48);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (name == QLatin1String("cloud_done")) {
        // A filled cloud with a tick cut out of it.
        p.setBrush(colour);
        p.drawPath(cloudPath());
        p.setPen(QPen(Qt::transparent, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(QPen(Qt::black, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(17, 27), QPointF(22, 32), QPointF(31, 22)}));
    } else if (name == QLatin1String("link")) {
        // Two rounded links joined by a bar.
        p.drawRoundedRect(QRectF(4, 17, 20, 14), 7, 7);
        p.drawRoundedRect(QRectF(24, 17, 20, 14), 7, 7);
        p.drawLine(QPointF(16, 24), QPointF(32, 24));
    } else {
        // A folder with an arrow pointing up out of it.
        p.drawPolygon(QPolygonF({QPointF(6, 38), QPointF(6, 12), QPointF(18, 12), QPointF(22, 16), QPointF(42, 16),
                                 QPointF(42, 38)}));
        p.drawLine(QPointF(24, 34), QPointF(24, 22));
        p.drawPolyline(QPolygonF({QPointF(19, 27), QPointF(24, 22), QPointF(29, 27)}));
    }
    return QIcon(pix);
}

}  // namespace cutloom
