#pragma once
// The painters of the keyframe editor: the value graph of a clip's keyframes over its time
// (KeyframeGraphPainter) and the 96 × 96 easing graph of one segment (BezierEasePainter), with the
// mapping between easing values and that graph's pixels (easingGraphPoint), which the bezier editor
// also uses to turn pointer positions back into control values. Each painter is a value holding its
// inputs; a view repaints when shouldRepaint says an input changed. UI thread only.

#include "app/model/clip_attachments.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <vector>

class QPainter;

namespace cutloom {

// The easing graph: x 0..1 across its 96 px, y from 1.25 at the top edge to -0.25 at the bottom, so
// the unit square sits between the pixel rows 16 and 80 and handles reach a quarter beyond it.
inline constexpr double kEasingGraphSide = 96;
QPointF easingGraphPoint(double x, double y);

// The theme's colour roles the two graphs use (the dark theme's values by default).
struct KeyframeGraphColours {
    QColor primary;
    QColor outline;
    QColor onSurface;
    QColor onSurfaceVariant;
    QColor tertiary;
    QColor surfaceHighest;

    KeyframeGraphColours();
    bool operator==(const KeyframeGraphColours&) const = default;
};

// The five values of a keyframe the graph can plot, by index: 0 x, 1 y, 2 scale (the width),
// 3 opacity, 4 rotation.
struct KeyframeChannel {
    QString name;
    QColor colour;
};
const std::vector<KeyframeChannel>& keyframeChannels();
// The keyframe's value of that channel; 0 for an index outside the table.
double keyframeChannelValue(const Keyframe& keyframe, int channel);

// The linear preset, or control points on the diagonal (x1 = y1 and x2 = y2): no easing to show.
bool easingIsLinear(const Easing& easing);

struct KeyframeGraphPainter {
    std::vector<Keyframe> keyframes; // at least two, by time; times from the clip start
    std::vector<int> channels;       // indices into keyframeChannels()
    int segment = 0;                 // the highlighted segment, keyframe `segment` to the next
    std::function<double(qint64 timeMs)> toX;
    qint64 playheadMs = 0; // from the clip start
    KeyframeGraphColours colours;

    // When the keyframes, the segment, the playhead or the plotted channels differ.
    bool shouldRepaint(const KeyframeGraphPainter& previous) const;
    // The translucent backdrop, the selected segment's band, one curve per plotted channel (each
    // scaled to its own range, in the band from 8 px below the top to 18 px above the bottom), a
    // hairline and a diamond at every keyframe (in the primary colour when its segment is eased)
    // and the playhead when it lies within the area.
    void paint(QPainter& painter, const QSizeF& size) const;

    static constexpr double kBandTop = 8;
    static constexpr double kBandBottom = 18;
    static constexpr double kDiamondInset = 7; // the diamond's centre above the bottom edge
    static constexpr double kDiamondRadius = 5;
};

struct BezierEasePainter {
    Easing easing;
    KeyframeGraphColours colours;

    // When the preset or a control value differs.
    bool shouldRepaint(const BezierEasePainter& previous) const;
    // Into the 96 × 96 easing graph: the backdrop, the unit square's frame, the eased curve (primary,
    // 2 px, 48 steps) and the two handles, lines from the curve's ends to dots at the control points.
    void paint(QPainter& painter) const;

    static constexpr int kSteps = 48;
    static constexpr double kDotRadius = 4;
};

} // namespace cutloom
