/*
 * Draws one frame of a source's strip from a plain value of inputs, and asks for a new frame when
 * those inputs change. The ruler, thumbnails, marks, segments and playhead get their x from xOf,
 * while the waveform walks the pixels and maps them back to time over the same span, so they line
 * up in whatever window is visible. Layers go down back to front, the playhead last. The widget
 * compares each new value with the one it holds before it schedules a repaint.
 */
#include "app/editor/preview/timeline_strip_painter.h"

#include "app/core/timecode.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace cutloom {

namespace {

// Ascending order matters: tickStepMs takes the first step that is wide enough.
constexpr qint64 kSteps[] = {100,   250,    500,    1000,   2000,   5000,    10000,   15000,
                             30000, 60000,  120000, 300000, 600000, 900000, 1800000, 3600000};
const QColor kHook{0xFF, 0xB0, 0x20};
const QColor kClip{0x3D, 0xA5, 0xF4};
const QColor kMarkIn{0x34, 0xC7, 0x59};

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}

}  // namespace

bool TimelineStripPainter::shouldRepaint(const TimelineStripPainter& previous) const {
    return viewStartMs != previous.viewStartMs || viewSpanMs != previous.viewSpanMs ||
           playheadMs != previous.playheadMs || segments != previous.segments || selectedId != previous.selectedId ||
           markIn != previous.markIn || markOut != previous.markOut || peaks != previous.peaks ||
           strip.cacheKey() != previous.strip.cacheKey();
}

qint64 TimelineStripPainter::tickStepMs(qint64 spanMs, double width) {
    for (const qint64 step : kSteps) {
        // For 60000 ms on 800 px, 5000 ms would be about 67 px, so 10000 ms at about 133 px is
        // chosen. A span of 0 counts as 1 ms, which avoids dividing by zero.
        if (double(step) / double(std::max<qint64>(spanMs, 1)) * width >= 80.0) return step;
    }
    return 3600000;
}

double TimelineStripPainter::xOf(qint64 ms, double width) const {
    // The result is not limited to the strip: a time before the window gives a negative x, one
    // after it an x beyond `width`. With a window of 20000 ms from 10000 on 400 px, 15000 lands at
    // 100.
    return double(ms - viewStartMs) / double(std::max<qint64>(viewSpanMs, 1)) * width;
}

void paintTimelineStrip(QPainter& painter, const TimelineStripPainter& strip, const QSizeF& size) {
    const double width = size.width();
    const double height = size.height();
    const qint64 span = std::max<qint64>(strip.viewSpanMs, 1);
    const qint64 viewEnd = strip.viewStartMs + span;
    painter.save();
    // Time runs left to right in every language: the ruler's labels stand right of their ticks
    // also on a right-to-left page (whose direction would turn their left alignment over).
    painter.setLayoutDirection(Qt::LeftToRight);
    // Ticks, marks and bars sit on whole pixels: crisp lines read better on a strip this dense.
    painter.setRenderHint(QPainter::Antialiasing, false);

    // 1. Background.
    painter.fillRect(QRectF(0, 0, width, height), withAlpha(strip.colours.surfaceHighest, 0.4));

    // 2. Ruler.
    const qint64 step = TimelineStripPainter::tickStepMs(span, width);
    QFont tickFont = painter.font();
    tickFont.setPixelSize(9);
    painter.setFont(tickFont);
    painter.setPen(QPen(strip.colours.outlineVariant, 1));
    // Integer division starts at a multiple of the step, at or before the left edge, so ticks keep
    // their times while the view scrolls and a label cut by the edge still shows. A view from
    // 12300 with step 5000 starts at 10000.
    for (qint64 t = (strip.viewStartMs / step) * step; t <= viewEnd; t += step) {
        const double x = strip.xOf(t, width);
        painter.drawLine(QPointF(x, 0), QPointF(x, 6));
        const QString label = formatTimeLabel(t, step < 1000);
        painter.drawText(QRectF(x + 2, 4, 200, 12), Qt::AlignLeft | Qt::AlignTop, label);
    }

    // 3. Thumbnail strip.
    if (!strip.strip.isNull() && strip.totalMs > 0) {
        // The image spans the whole source, so the visible part is cropped out and stops at the
        // source's end instead of being stretched over the empty rest. With a total of 60000 and a
        // window of 60000 from 30000, the image's right half fills the strip's left half.
        const qint64 shownEnd = std::min(viewEnd, strip.totalMs);
        const double imageWidth = strip.strip.width();
        const QRectF source(double(strip.viewStartMs) / strip.totalMs * imageWidth, 0,
                            double(shownEnd - strip.viewStartMs) / strip.totalMs * imageWidth, strip.strip.height());
        const QRectF target(QPointF(0, 18), QPointF(strip.xOf(shownEnd, width), 70));
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(target, strip.strip, source);
    }

    // 4. Waveform.
    if (strip.peaks) {
        // The bars live between y = 74 and 2 px above the bottom. At height 118 the amplitude is
        // 42 and the centre 95, so a peak of 1 reaches from 74 to 116.
        const double amplitude = height - 74 - 2;
        const double centre = amplitude / 2 + 74;
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(strip.colours.primary, 0.7));
        for (int u = 0; u < width; u += 2) {
            // Each bar covers the time under its full 2 px, although it is drawn 1.5 px wide, so
            // neighbouring ranges meet and no loud moment falls between bars.
            const qint64 from = strip.viewStartMs + std::llround(u / width * span);
            const qint64 to = strip.viewStartMs + std::llround((u + 2) / width * span);
            const double peak = strip.peaks->maxPeakBetween(from, to);
            painter.drawRect(QRectF(QPointF(u, centre - peak * amplitude / 2), QPointF(u + 1.5, centre + peak * amplitude / 2)));
        }
    }

    // 5. Marked range.
    if (strip.markIn && strip.markOut && *strip.markIn < *strip.markOut) {
        painter.fillRect(QRectF(QPointF(strip.xOf(*strip.markIn, width), 18), QPointF(strip.xOf(*strip.markOut, width), height)),
                         withAlpha(Qt::white, 0.12));
    }

    // 6. Mark lines.
    if (strip.markIn) {
        const double x = strip.xOf(*strip.markIn, width);
        painter.setPen(QPen(kMarkIn, 2));
        painter.drawLine(QPointF(x, 18), QPointF(x, height));
    }
    if (strip.markOut) {
        const double x = strip.xOf(*strip.markOut, width);
        painter.setPen(QPen(strip.colours.error, 2));
        painter.drawLine(QPointF(x, 18), QPointF(x, height));
    }

    // 7. Segments.
    if (strip.segments) {
        QFont labelFont = painter.font();
        labelFont.setPixelSize(10);
        labelFont.setWeight(QFont::Bold);
        int clipNumber = 0;
        for (const ReelSegment& segment : *strip.segments) {
            const bool hook = segment.type == SegmentType::hook;
            // Counted before the visibility test below, so a clip keeps its number when earlier
            // ones scroll out of view. Hooks take no number: clip, hook, clip reads CLIP 1, HOOK,
            // CLIP 2.
            if (!hook) ++clipNumber;
            const double left = strip.xOf(segment.startMs, width);
            const double right = strip.xOf(segment.endMs, width);
            if (right < 0 || left > width) continue;
            const bool selected = strip.selectedId == segment.id;
            const QColor colour = hook ? kHook : kClip;
            const QRectF box(QPointF(left, 18), QPointF(right, height));
            painter.setPen(QPen(colour, selected ? 2.5 : 1.0));
            painter.setBrush(withAlpha(colour, selected ? 0.35 : 0.22));
            painter.drawRect(box);
            if (selected) {
                const double middle = (height - 18) / 2 + 18;
                painter.setPen(Qt::NoPen);
                painter.setBrush(colour);
                // Smoothing is for the rounded handles alone and is switched off again, or the
                // boxes of later segments would lose their crisp edges.
                painter.setRenderHint(QPainter::Antialiasing, true);
                for (const double edge : {left, right}) {
                    painter.drawRoundedRect(QRectF(QPointF(edge - 3, middle - 14), QPointF(edge + 3, middle + 14)), 3, 3);
                }
                painter.setRenderHint(QPainter::Antialiasing, false);
            }
            const QString label = hook ? QStringLiteral("HOOK") : QStringLiteral("CLIP ") + QString::number(clipNumber);
            painter.setFont(labelFont);
            const QFontMetricsF metrics(labelFont);
            // A segment that begins left of the window has its label held at the left edge, so it
            // stays readable.
            const QPointF topLeft(std::max(left, 0.0) + 3, 20);
            const QRectF back(topLeft, QSizeF(metrics.horizontalAdvance(label) + 4, metrics.height()));
            painter.fillRect(back, withAlpha(Qt::black, 0.54));
            painter.setPen(Qt::white);
            painter.drawText(back.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, label);
        }
    }

    // 8. Playhead.
    const double playhead = strip.xOf(strip.playheadMs, width);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.drawLine(QPointF(playhead, 0), QPointF(playhead, height));
    painter.restore();
}

TimelineStripView::TimelineStripView(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(118);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TimelineStripView::setPainter(TimelineStripPainter painter) {
    // Must be compared before the move below replaces the held value. The new value is stored even
    // when nothing compared has changed.
    const bool changed = painter.shouldRepaint(painter_);
    painter_ = std::move(painter);
    if (changed) {
        // Counts requests, not paints: Qt may merge several update() calls into one paint event.
        ++repaintRequests_;
        update();
    }
}

void TimelineStripView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintTimelineStrip(painter, painter_, size());
}

}  // namespace cutloom
