/*
 * Paints the value graph and the easing graph of the keyframe editor and holds the lookups they
 * share. KeyframeGraphPainter::paint works from back to front: backdrop, segment band, sampled
 * channel curves, keyframe marks, playhead; horizontal positions come from the caller's toX,
 * vertical ones from each channel's own range. BezierEasePainter::paint places its drawing through
 * easingGraphPoint, so frame, curve and handles agree. Both leave the QPainter's state as they
 * found it through paired save and restore calls.
 */
#include "app/editor/preview/keyframe_graph_painters.h"

#include "app/model/keyframe_motion.h"
#include "app/ui/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

// Scales the alpha the colour already has instead of replacing it: a colour at 0.5 with opacity
// 0.4 ends up at 0.2.
QColor withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

qint64 nearest(double value) {
    return qint64(std::llround(value));
}

} // namespace

// The 1.5 is the visible height in easing units, and y is subtracted because pixel rows grow
// downwards: y = 0.5 gives 0.75 / 1.5 * 96 = 48, the middle row.
QPointF easingGraphPoint(double x, double y) {
    return {x * kEasingGraphSide, (1.25 - y) / 1.5 * kEasingGraphSide};
}

KeyframeGraphColours::KeyframeGraphColours()
    : primary(theme::accent), outline(0x8C, 0x8C, 0x96), onSurface(0xF2, 0xF2, 0xF5),
      onSurfaceVariant(0xB4, 0xB4, 0xBE), tertiary(theme::amber), surfaceHighest(0x2C, 0x2C, 0x34) {}

const std::vector<KeyframeChannel>& keyframeChannels() {
    // The order is a contract: keyframeChannelValue and the value selection in
    // KeyframeGraphPainter::paint use the same indices, so a new or moved entry must be changed in
    // all three places.
    static const std::vector<KeyframeChannel> channels{
        {QStringLiteral("x"), QColor(0xEF, 0x53, 0x50)},
        {QStringLiteral("y"), QColor(0x66, 0xBB, 0x6A)},
        {QStringLiteral("scale"), QColor(0x42, 0xA5, 0xF5)},
        {QStringLiteral("opacity"), QColor(0xFF, 0xCA, 0x28)},
        {QStringLiteral("rotate"), QColor(0xAB, 0x47, 0xBC)},
    };
    return channels;
}

double keyframeChannelValue(const Keyframe& keyframe, int channel) {
    switch (channel) {
    case 0:
        return keyframe.x;
    case 1:
        return keyframe.y;
    case 2:
        return keyframe.width;
    case 3:
        return keyframe.opacity;
    case 4:
        return keyframe.rotation;
    default:
        return 0;
    }
}

bool easingIsLinear(const Easing& easing) {
    return isLinear(easing);
}

// --- KeyframeGraphPainter -----------------------------------------------------------------------

bool KeyframeGraphPainter::shouldRepaint(const KeyframeGraphPainter& previous) const {
    // toX is left out, since two std::function objects cannot be compared with each other.
    return keyframes != previous.keyframes || segment != previous.segment ||
           playheadMs != previous.playheadMs || channels != previous.channels || colours != previous.colours;
}

void KeyframeGraphPainter::paint(QPainter& painter, const QSizeF& size) const {
    const double w = size.width();
    const double h = size.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, 0, w, h), withOpacity(colours.surfaceHighest, 0.5));
    // Calling an empty std::function throws, so an unset toX ends here with only the backdrop
    // drawn. The early return needs its own restore.
    if (keyframes.size() < 2 || !toX) {
        painter.restore();
        return;
    }
    const int count = int(keyframes.size());

    // Four keyframes have segments 0 to 2; an index outside that range, such as -1, highlights
    // nothing.
    if (segment >= 0 && segment <= count - 2) {
        const double from = toX(keyframes[size_t(segment)].timeMs);
        const double to = toX(keyframes[size_t(segment) + 1].timeMs);
        // Ordering the two edges keeps the band's width from going negative if toX maps later
        // times further left.
        painter.fillRect(QRectF(QPointF(std::min(from, to), 0), QPointF(std::max(from, to), h)),
                         withOpacity(colours.primary, 0.12));
    }

    const qint64 first = keyframes.front().timeMs;
    const qint64 last = keyframes.back().timeMs;
    const qint64 pixels = nearest(toX(last) - toX(first));
    // About one sample for every two pixels: a 300 px span gives 150. The minimum of 2 also keeps
    // the divisor below from being zero when the keyframes fall on the same pixel.
    const qint64 samples = std::max<qint64>(pixels / 2, 2);
    const Keyframe& head = keyframes.front();
    // Filled by position, in the order opacity, rotation, width, x, y.
    const ClipTransform fallback{head.opacity, head.rotation, head.width, head.x, head.y};
    for (const int channel : channels) {
        // An unknown index would read past the channel table below and be plotted as rotation.
        if (channel < 0 || channel >= int(keyframeChannels().size()))
            continue;
        // The range comes from the keyframes alone, not from the samples, so an interpolated value
        // beyond them is drawn outside the band.
        double low = keyframeChannelValue(head, channel);
        double high = low;
        for (const Keyframe& key : keyframes) {
            low = std::min(low, keyframeChannelValue(key, channel));
            high = std::max(high, keyframeChannelValue(key, channel));
        }
        // A constant channel would divide by zero; with a range of 1 it becomes a flat line at the
        // bottom of the band.
        const double range = high - low < 1e-9 ? 1.0 : high - low;
        QPainterPath curve;
        for (qint64 l = 0; l <= samples; ++l) {
            const qint64 time = first + nearest(double(last - first) * double(l) / double(samples));
            const ClipTransform at = interpolateKeyframes(keyframes, double(time), fallback);
            const double value = channel == 0   ? at.x
                                 : channel == 1 ? at.y
                                 : channel == 2 ? at.width
                                 : channel == 3 ? at.opacity
                                                : at.rotation;
            // With h = 100 the band is 74 px high. A value of 0.5 in a range of 0.2 to 0.6 lies at
            // 0.75 of it, so y = 0.25 * 74 + 8 = 26.5.
            const QPointF point(toX(time),
                                (1 - (value - low) / range) * (h - kBandTop - kBandBottom) + kBandTop);
            if (l == 0) {
                curve.moveTo(point);
            } else {
                curve.lineTo(point);
            }
        }
        QPen pen(keyframeChannels()[size_t(channel)].colour, 1.6);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.strokePath(curve, pen);
    }

    QPen hairline(withOpacity(colours.outline, 0.4));
    // Width 0 makes the pen cosmetic: one device pixel wide under any scaling.
    hairline.setWidthF(0);
    for (const Keyframe& key : keyframes) {
        const double x = toX(key.timeMs);
        // Set again for each key, because the diamond before it switched the pen off.
        painter.setPen(hairline);
        painter.drawLine(QPointF(x, 0), QPointF(x, h));
        // The diamond reaches from 12 to 2 px above the bottom edge, inside the 18 px kept free
        // below the curve band.
        const double cy = h - kDiamondInset;
        const QPolygonF diamond{QPointF(x, cy - kDiamondRadius), QPointF(x + kDiamondRadius, cy),
                                QPointF(x, cy + kDiamondRadius), QPointF(x - kDiamondRadius, cy)};
        painter.setPen(Qt::NoPen);
        painter.setBrush(easingIsLinear(key.easing) ? colours.onSurface : colours.primary);
        painter.drawPolygon(diamond);
    }

    const double playheadX = toX(playheadMs);
    if (playheadX >= 0 && playheadX <= w) {
        painter.setPen(QPen(Qt::white, 1.5));
        painter.drawLine(QPointF(playheadX, 0), QPointF(playheadX, h));
    }
    painter.restore();
}

// --- BezierEasePainter --------------------------------------------------------------------------

bool BezierEasePainter::shouldRepaint(const BezierEasePainter& previous) const {
    return easing != previous.easing || colours != previous.colours;
}

void BezierEasePainter::paint(QPainter& painter) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, 0, kEasingGraphSide, kEasingGraphSide),
                     withOpacity(colours.surfaceHighest, 0.6));

    QPen frame(withOpacity(colours.outline, 0.4));
    frame.setWidthF(0);
    painter.setPen(frame);
    painter.setBrush(Qt::NoBrush);
    // Value (0, 0) maps to pixel (0, 80) and (1, 1) to (96, 16), which makes a rectangle of height
    // -64; normalized turns it into one from row 16 with height 64.
    painter.drawRect(QRectF(easingGraphPoint(0, 0), easingGraphPoint(1, 1)).normalized());

    QPainterPath curve;
    curve.moveTo(easingGraphPoint(0, 0));
    // Step 0 is the moveTo above. The remaining 48 steps are 2 px apart and end exactly at x = 1.
    for (int j = 1; j <= kSteps; ++j) {
        const double x = double(j) / kSteps;
        curve.lineTo(easingGraphPoint(x, evaluateEasing(easing, x)));
    }
    QPen line(colours.primary, 2);
    line.setJoinStyle(Qt::RoundJoin);
    painter.strokePath(curve, line);

    const QPointF first = easingGraphPoint(easing.x1, easing.y1);
    const QPointF second = easingGraphPoint(easing.x2, easing.y2);
    painter.setPen(QPen(colours.onSurfaceVariant, 1));
    painter.drawLine(easingGraphPoint(0, 0), first);
    painter.drawLine(easingGraphPoint(1, 1), second);
    // The dots come after the handle lines so that they cover the line ends.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.tertiary);
    painter.drawEllipse(first, kDotRadius, kDotRadius);
    painter.drawEllipse(second, kDotRadius, kDotRadius);
    painter.restore();
}

} // namespace cutloom
