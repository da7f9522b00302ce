#include "app/editor/preview/timeline_painters.h"

#include "app/core/timecode.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

const QColor kMarker{0xFF, 0xC1, 0x07};
// How far past the exposed range a primitive is still looked at: one-pixel lines and rounding at
// the edge reach this far at most.
constexpr double kEdge = 2;

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}

}  // namespace

bool TimelineRulerPainter::shouldRepaint(const TimelineRulerPainter& previous) const {
    // The heights, not only their count: a track that grows moves every separator below it.
    return pixelsPerSecond != previous.pixelsPerSecond || trackHeights != previous.trackHeights ||
           markers != previous.markers || markedRange != previous.markedRange || inMark != previous.inMark ||
           outMark != previous.outMark;
}

qint64 TimelineRulerPainter::tickStepMs(double pixelsPerSecond) {
    if (pixelsPerSecond >= 120) return 1000;
    if (pixelsPerSecond >= 40) return 2000;
    return 5000;
}

void TimelineRulerPainter::paint(QPainter& painter, const QSizeF& size, const QRectF& exposed) const {
    const double width = size.width();
    const double height = size.height();
    const QRectF area = exposed.normalized().intersected(QRectF(0, 0, width, height));
    if (area.isEmpty()) return;
    // Whatever is drawn from here on is clipped to the exposed area, and only primitives that can
    // reach into it are drawn: the same pixels as a whole paint, at the cost of the exposed width.
    const double left = std::max(0.0, std::floor(area.left()) - kEdge);
    const double right = std::min(width, std::ceil(area.right()) + kEdge);
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing, false);

    // 1. Hairlines: the bottom of the ruler band, then the bottom edge of each track.
    const QColor hairline = withAlpha(colours.outlineVariant, 0.4);
    double y = kBandHeight;
    for (size_t i = 0;; ++i) {
        if (y > area.bottom()) break;
        if (y + 1 >= area.top()) painter.fillRect(QRectF(left, y, right - left, 1), hairline);
        if (i == trackHeights.size()) break;
        y += trackHeights[i];
    }

    // 2. The marked range: strong in the band, faint over the tracks.
    if (markedRange) {
        double from = xOf(markedRange->first);
        double to = xOf(markedRange->second);
        if (from > to) std::swap(from, to);
        from = std::max(from, left);
        to = std::min(to, right);
        if (from < to) {
            painter.fillRect(QRectF(from, 0, to - from, kBandHeight), withAlpha(colours.primary, 0.35));
            if (height > kBandHeight) {
                painter.fillRect(QRectF(from, kBandHeight, to - from, height - kBandHeight),
                                 withAlpha(colours.primary, 0.06));
            }
        }
    }

    // 3. The in mark's bracket opens to the right, the out mark's to the left.
    const auto bracket = [&](qint64 ms, double arm) {
        const double x = xOf(ms);
        if (x + std::abs(arm) + kEdge < left || x - std::abs(arm) - kEdge > right) return;
        QPainterPath path;
        path.moveTo(x + arm, 1);
        path.lineTo(x, 1);
        path.lineTo(x, 21);
        path.lineTo(x + arm, 21);
        painter.strokePath(path, QPen(colours.primary, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    };
    if (inMark) bracket(*inMark, 5);
    if (outMark) bracket(*outMark, -5);

    // 4. Second ticks and their labels (a label reaches right of its tick, so ticks left of the
    // exposed range whose label may reach into it are drawn too).
    if (pixelsPerSecond > 0) {
        const qint64 step = tickStepMs(pixelsPerSecond);
        const double stepPx = double(step) / 1000.0 * pixelsPerSecond;
        QFont font = painter.font();
        font.setPixelSize(9);
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        const qint64 lastIndex = qint64(std::ceil(right / stepPx));
        const double labelReach =
            2 + metrics.maxWidth() * formatTimeLabel(lastIndex * step, false).size() + kEdge;
        const qint64 firstIndex = std::max<qint64>(0, qint64(std::floor((left - labelReach) / stepPx)));
        const QPen tickPen(colours.outline, 1);
        painter.setPen(tickPen);
        for (qint64 k = firstIndex; k <= lastIndex; ++k) {
            const double x = double(k) * stepPx;
            if (x >= width) break;
            painter.drawLine(QPointF(x, 0), QPointF(x, 6));
            painter.drawText(QPointF(x + 2, 6 + metrics.ascent()), formatTimeLabel(k * step, false));
        }
    }

    // 5. Markers on top: a faint line over the tracks and a triangle pointing down onto the band's
    // bottom edge.
    if (markers) {
        const QColor faint = withAlpha(kMarker, 0.4);
        for (const qint64 ms : *markers) {
            const double x = xOf(ms);
            if (x + 5 + kEdge < left || x - 5 - kEdge > right) continue;
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(QPen(faint, 1));
            painter.drawLine(QPointF(x, kBandHeight), QPointF(x, height));
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(Qt::NoPen);
            painter.setBrush(kMarker);
            const QPointF triangle[] = {{x - 5, 12}, {x + 5, 12}, {x, kBandHeight}};
            painter.drawPolygon(triangle, 3);
        }
    }
    painter.restore();
}

bool ClipWaveformPainter::shouldRepaint(const ClipWaveformPainter& previous) const {
    // `centred` too: a tile that changes lanes keeps everything else and must still move its bars.
    return peaks != previous.peaks || sourceStartMs != previous.sourceStartMs || msPerPixel != previous.msPerPixel ||
           colour != previous.colour || centred != previous.centred;
}

void ClipWaveformPainter::paint(QPainter& painter, const QSizeF& size, double fromX, double toX) const {
    constexpr double kBarWidth = 1.5;
    const double width = size.width();
    const double height = size.height();
    const double from = std::max(0.0, fromX);
    const double to = std::min(width, toX);
    if (!(from < to) || height <= 0) return;
    // Bar j covers [2j, 2j + 1.5): the first bar drawn is the first that reaches `from`.
    const qint64 first = std::max<qint64>(0, qint64(std::floor((from - kBarWidth) / 2)) + 1);
    std::vector<QRectF> bars;
    bars.reserve(size_t(std::max(0.0, (to - 2.0 * double(first)) / 2 + 1)));
    for (qint64 j = first; 2.0 * double(j) < to; ++j) {
        const double x = 2.0 * double(j);
        const double peak = peaks ? peaks->maxPeakBetween(sourceStartMs + std::llround(x * msPerPixel),
                                                          sourceStartMs + std::llround((x + 2) * msPerPixel))
                                  : 0.0;
        const double barHeight = std::max(1.0, peak * height);
        const double top = centred ? (height - barHeight) / 2 : height - barHeight;
        bars.emplace_back(x, top, kBarWidth, barHeight);
    }
    if (bars.empty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRects(bars.data(), int(bars.size()));
    painter.restore();
}

}  // namespace cutloom
