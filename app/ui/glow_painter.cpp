#include "app/ui/glow_painter.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace cutloom {

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;
const QColor kRed(0xFF, 0x4D, 0x6D);
const QColor kBlue(0x3D, 0xA5, 0xF4);
const QColor kAmber(0xFF, 0xB0, 0x20);

QColor withAlpha(QColor colour, double opacity) {
    colour.setAlphaF(float(opacity));
    return colour;
}

void paintGlow(QPainter& p, const GlowPainter::Glow& glow, const QColor& colour) {
    if (glow.radius <= 0) {
        return;
    }
    const QPointF centre(glow.x, glow.y);
    QRadialGradient gradient(centre, glow.radius);
    gradient.setColorAt(0, withAlpha(colour, 0.28));
    gradient.setColorAt(1, withAlpha(colour, 0));
    p.setBrush(gradient);
    p.drawEllipse(centre, glow.radius, glow.radius);
}

// Eighteen 1 px curves from pink (j = 0) to blue (j = 17); the middle ones are the most visible.
void paintCurves(QPainter& p, const QSizeF& size, double t) {
    const double w = size.width();
    const double h = size.height();
    const double a = kTwoPi * t;
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    QPen pen;
    pen.setWidthF(1);
    pen.setCosmetic(true);
    for (int j = 0; j < 18; ++j) {
        const double f = j / 17.0;
        pen.setColor(QColor::fromRgbF(float(kRed.redF() + (kBlue.redF() - kRed.redF()) * f),
                                      float(kRed.greenF() + (kBlue.greenF() - kRed.greenF()) * f),
                                      float(kRed.blueF() + (kBlue.blueF() - kRed.blueF()) * f),
                                      float((1 - std::abs(f - 0.5)) * 0.1)));
        p.setPen(pen);
        const double g = (0.35 + 0.02 * j) * w;
        const double s = std::sin(0.25 * j + a);
        QPainterPath curve(QPointF(g - 0.45 * h, h + 20));
        curve.cubicTo(QPointF(g - 0.1 * h + 40 * s, 0.65 * h), QPointF(g + 0.05 * h - 40 * s, 0.35 * h), QPointF(g + 0.4 * h, -20));
        p.drawPath(curve);
    }
}
}  // namespace

double pulseWave(double x, double phase) { return 0.5 - 0.5 * std::cos(kTwoPi * (x + phase)); }

GlowPainter::Glow GlowPainter::redGlow(const QSizeF& size, double t) {
    const double a = kTwoPi * t;
    const double d = std::min(size.width(), size.height());
    return {(0.18 + 0.06 * std::sin(a)) * size.width(), (0.25 + 0.08 * std::cos(a)) * size.height(), 0.75 * d};
}

GlowPainter::Glow GlowPainter::blueGlow(const QSizeF& size, double t) {
    const double a = kTwoPi * t;
    const double d = std::min(size.width(), size.height());
    return {(0.85 + 0.05 * std::cos(a + 1)) * size.width(), (0.75 + 0.07 * std::sin(a + 1)) * size.height(), 0.7 * d};
}

GlowPainter::Glow GlowPainter::amberGlow(const QSizeF& size, double t) {
    const double a = kTwoPi * t;
    const double d = std::min(size.width(), size.height());
    return {(0.7 + 0.08 * std::sin(a + 2.5)) * size.width(), (0.12 + 0.05 * std::cos(a + 2.5)) * size.height(), 0.45 * d};
}

void GlowPainter::paint(QPainter& p, const QSizeF& size) const { paintGlows(p, size, std::nullopt); }

void GlowPainter::paintOn(QPainter& p, const QSizeF& size, const QColor& background) const {
    paintGlows(p, size, background);
}

void GlowPainter::paintGlows(QPainter& p, const QSizeF& size, const std::optional<QColor>& background) const {
    if (size.isEmpty()) {
        if (background) p.fillRect(QRectF(QPointF(0, 0), size), *background);
        return;
    }
    // The glows hold nothing but slow gradients: they are drawn at a quarter of the size into a
    // scratch image (kept between frames only to spare the allocation) and stretched smoothly over
    // the area, which costs a sixteenth of the gradient work at full size and looks the same.
    constexpr int kShrink = 4;
    const QSize small(int(std::ceil(size.width() / kShrink)) + 1, int(std::ceil(size.height() / kShrink)) + 1);
    thread_local QImage glows;
    if (glows.size() != small) {
        glows = QImage(small, QImage::Format_ARGB32_Premultiplied);
    }
    // Over a background of one colour the glows are laid on it in the small image, which is then
    // copied over the area instead of blended onto a filled one: the same pixels (stretching
    // commutes with blending onto a constant), without the full-size fill and blend.
    glows.fill(background ? *background : QColor(Qt::transparent));
    {
        QPainter q(&glows);
        q.setRenderHint(QPainter::Antialiasing);
        q.setPen(Qt::NoPen);
        q.scale(1.0 / kShrink, 1.0 / kShrink);
        paintGlow(q, redGlow(size, t_), kRed);
        paintGlow(q, blueGlow(size, t_), kBlue);
        paintGlow(q, amberGlow(size, t_), kAmber);
    }
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (background) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.setClipRect(QRectF(QPointF(0, 0), size), Qt::IntersectClip);
    }
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(small) * kShrink), glows);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // The software painter blends a see-through antialiased line by outlining and filling it, which
    // is slow; copied into an empty image it takes the fast hairline path. The lines lie apart, so
    // copying in place of blending loses nothing, and the image is then blended once.
    if (p.paintEngine() != nullptr && p.paintEngine()->type() == QPaintEngine::Raster) {
        const QSize full = size.toSize().expandedTo(QSize(1, 1));
        thread_local QImage lines;
        if (lines.size() != full) {
            lines = QImage(full, QImage::Format_ARGB32_Premultiplied);
        }
        lines.fill(Qt::transparent);
        {
            QPainter q(&lines);
            q.setCompositionMode(QPainter::CompositionMode_Source);
            paintCurves(q, size, t_);
        }
        p.drawImage(QPointF(0, 0), lines);
    } else {
        paintCurves(p, size, t_);
    }
    p.restore();
}

}  // namespace cutloom
