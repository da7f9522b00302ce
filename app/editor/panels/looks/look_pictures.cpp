/*
 * Paints the look tiles' pictures into premultiplied ARGB images, with all geometry derived from
 * the requested size. The two fixed cards are colourings of one letter painter. The sample view
 * paints its landscape, applies its matrix if it has one, and keeps the result for later paints.
 */
#include "app/editor/panels/looks/look_pictures.h"

#include "app/editor/preview/cpu_layer_renderer.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace cutloom {

QImage transitionLetterCard(const QString& letter, const QColor& from, const QColor& to, QSize size) {
    // Each dimension is raised to at least 1, since QPainter cannot paint on an empty image; 0 by
    // 80 becomes 1 by 80.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(QPointF(0, 0), QPointF(image.width(), image.height()));
    fill.setColorAt(0, from);
    fill.setColorAt(1, to);
    p.fillRect(image.rect(), fill);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(std::max(8, int(image.height() * 0.5)));
    p.setFont(font);
    p.setPen(QColor(0xFF, 0xFF, 0xFF, 0xF0));
    p.drawText(image.rect(), Qt::AlignCenter, letter);
    return image;
}

QImage transitionCardA(QSize size) {
    return transitionLetterCard(QStringLiteral("A"), QColor(0x42, 0x8B, 0xF5), QColor(0x1A, 0x3A, 0x8F), size);
}

QImage transitionCardB(QSize size) {
    return transitionLetterCard(QStringLiteral("B"), QColor(0xF5, 0x5A, 0x5A), QColor(0x8F, 0x1A, 0x2E), size);
}

QImage filterSamplePicture(QSize size) {
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(QPointF(0, 0), QPointF(0, image.height()));
    sky.setColorAt(0, QColor(0x7E, 0xC8, 0xF0));
    sky.setColorAt(0.55, QColor(0xFF, 0xD8, 0xB8));
    // The stops at 0.55 and 0.56 are less than a pixel apart at a height of 80, so the horizon
    // reads as an edge and not as a fade.
    sky.setColorAt(0.56, QColor(0x6A, 0xB0, 0x4C));
    sky.setColorAt(1, QColor(0x3E, 0x7D, 0x2E));
    p.fillRect(image.rect(), sky);
    const double halfW = image.width() / 2.0;
    const double halfH = image.height() / 2.0;
    // Offsets count from the centre in half sizes: a 100 by 80 picture puts the sun at (70, 32)
    // with a radius of 9.6.
    const QPointF sun(halfW + 0.4 * halfW, halfH - 0.2 * halfH);
    const double r = std::max(2.0, image.height() * 0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xF3, 0xA6));
    p.drawEllipse(sun, r, r);
    return image;
}

FilterSampleView::FilterSampleView(std::optional<ColorMatrix> matrix, QWidget* parent) : QWidget(parent), matrix_(matrix) {
    // Qt no longer clears the background before a paint, so paintEvent has to cover the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage FilterSampleView::picture() const {
    const QSize size = this->size().expandedTo(QSize(1, 1));
    // The size is the only cache key because matrix_ is set just in the constructor. A null image
    // has size 0 by 0, which never equals the raised size, so the first call draws.
    if (cached_.size() != size) {
        const QImage plain = filterSamplePicture(size);
        cached_ = matrix_ ? CpuLayerRenderer::applyColorMatrix(plain, *matrix_) : plain;
    }
    return cached_;
}

void FilterSampleView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(rect(), picture());
}

}  // namespace cutloom
