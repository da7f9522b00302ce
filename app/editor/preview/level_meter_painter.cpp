/*
 * Draws the two level bars and the optional scale from the values stored in the painter.
 * fractionOf converts linear levels to bar heights for peak, rms and held peak alike, and the
 * scale's ticks use the same -60 dB floor, so they line up with the bars. barLeft and barWidth
 * share out the width, with room for the scale when it is shown. Within a channel the order is
 * background, dimmed peak, rms, hold line, each over the one before.
 */
#include "app/editor/preview/level_meter_painter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace cutloom {

namespace {

constexpr double kFloorDb = -60;

// The gradient spans the whole area, not the filled part, so a colour belongs to a level: a bar at
// 30 % stays green. On the -60 dB scale, 0.6 stands for -24 dB and 0.88 for -7.2 dB.
QLinearGradient meterGradient(double barHeight) {
    // Bottom to top: green up to 60 % of the height, amber at 88 %, red at the top.
    QLinearGradient gradient(0, barHeight, 0, 0);
    gradient.setColorAt(0.6, QColor(0x2E, 0x7D, 0x32));
    gradient.setColorAt(0.88, QColor(0xFF, 0xC1, 0x07));
    gradient.setColorAt(1.0, QColor(0xE5, 0x39, 0x35));
    return gradient;
}

bool sameLevel(const StereoLevel& a, const StereoLevel& b) {
    return a.peakLeft == b.peakLeft && a.peakRight == b.peakRight && a.rmsLeft == b.rmsLeft && a.rmsRight == b.rmsRight;
}

}  // namespace

bool LevelMeterPainter::shouldRepaint(const LevelMeterPainter& previous) const {
    return !sameLevel(level, previous.level) || heldLeft != previous.heldLeft || heldRight != previous.heldRight;
}

// A level of 0.1 is -20 dB and fills 40 / 60, about 0.67. Levels above 1.0 are clamped to a full
// bar, and zero or less skips the logarithm, which has no finite value there.
double LevelMeterPainter::fractionOf(double value) {
    const double db = value > 0 ? std::max(kFloorDb, 20.0 * std::log10(value)) : kFloorDb;
    return std::clamp((db - kFloorDb) / -kFloorDb, 0.0, 1.0);
}

double LevelMeterPainter::barWidth(double width, bool scale) {
    const double d = scale ? kScaleWidth : 0;
    // A width of 32 with the scale leaves (32 - 18 - 2) / 2 = 6 px per bar. The minimum wins in
    // narrow areas, where the bars may then reach past the right edge.
    return std::max(kMinimumBarWidth, (width - d - kChannelGap) / 2);
}

double LevelMeterPainter::barLeft(int channel, double width, bool scale) {
    const double d = scale ? kScaleWidth : 0;
    return channel == 0 ? d : d + barWidth(width, scale) + kChannelGap;
}

void LevelMeterPainter::paint(QPainter& painter, const QSizeF& size) const {
    const double w = size.width();
    const double h = size.height();
    // Returns before save, so save and restore stay paired.
    if (w <= 0 || h <= 0) return;
    painter.save();
    painter.setPen(Qt::NoPen);
    const QLinearGradient gradient = meterGradient(h);
    const double e = barWidth(w, showScale);
    const std::array<double, 2> peaks{level.peakLeft, level.peakRight};
    const std::array<double, 2> rms{level.rmsLeft, level.rmsRight};
    const std::array<double, 2> held{heldLeft, heldRight};
    for (int channel = 0; channel < 2; ++channel) {
        const double x = barLeft(channel, w, showScale);
        painter.fillRect(QRectF(x, 0, e, h), colours.surfaceHighest);
        const double peakHeight = fractionOf(peaks[size_t(channel)]) * h;
        if (peakHeight > 0) {
            const QRectF peakRect(x, h - peakHeight, e, peakHeight);
            painter.setOpacity(0.45);
            painter.fillRect(peakRect, gradient);
            // Back to full opacity before the black overlay; otherwise it and the rms bar drawn
            // next would be faded as well.
            painter.setOpacity(1.0);
            painter.fillRect(peakRect, QColor(0, 0, 0, int(std::lround(0.35 * 255))));
        }
        const double rmsHeight = fractionOf(rms[size_t(channel)]) * h;
        if (rmsHeight > 0) painter.fillRect(QRectF(x, h - rmsHeight, e, rmsHeight), gradient);
        const double hold = held[size_t(channel)];
        if (hold > 0) {
            // Starting 1 px higher centres the 2 px line on the held level.
            const double top = (1 - fractionOf(hold)) * h - 1;
            const QColor colour = hold >= 1.0 ? QColor(0xF4, 0x43, 0x36) : QColor(Qt::white);
            painter.fillRect(QRectF(x, top, e, kHoldLineHeight), colour);
        }
    }
    if (showScale) {
        const double d = kScaleWidth;
        QFont font = painter.font();
        font.setPixelSize(8);
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        for (const int db : {0, -6, -12, -24, -48}) {
            // At a height of 120, -12 dB gives (1 - 48 / 60) * 120 = 24 px from the top.
            const double y = (1 - (db - kFloorDb) / -kFloorDb) * h;
            painter.setPen(QPen(colours.outline, 1));
            painter.drawLine(QPointF(d - 3, y), QPointF(d, y));
            // Below 8 px of height the labels have no room; only the ticks are drawn.
            if (h < 8) continue;
            const QString text = QString::number(db);
            const double textWidth = metrics.horizontalAdvance(text);
            // Centres the 8 px label on its tick but keeps it inside the area: the 0 dB label
            // would start at -4 and is moved to 0. The height check above also guarantees that the
            // upper bound is not below the lower one, as std::clamp requires.
            const double top = std::clamp(y - 4, 0.0, h - 8);
            painter.drawText(QRectF(d - 4 - textWidth, top, textWidth, 8), Qt::AlignRight | Qt::AlignVCenter, text);
        }
    }
    painter.restore();
}

}  // namespace cutloom
