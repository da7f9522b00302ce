#pragma once
// Painters of the editor's timeline: the 22-px time ruler band above the tracks with the track
// separators, the marked range, the in and out marks and the markers (TimelineRulerPainter), and the
// waveform bars inside an audio clip's tile (ClipWaveformPainter). Each is a value holding its
// inputs; a view repaints when shouldRepaint says an input changed. Both paint only the part a view
// exposes, so a canvas tens of thousands of pixels wide costs what its visible part costs. UI
// thread only.

#include "app/core/checked_number.h"
#include "app/tools/waveform_peaks.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace cutloom {

// The dark theme's colour roles the ruler uses.
struct TimelineRulerColours {
    QColor primary{0xFF, 0x4D, 0x6D};
    QColor outline{0x93, 0x8F, 0x99};
    QColor outlineVariant{0x49, 0x45, 0x4F};
};

struct TimelineRulerPainter {
    static constexpr double kBandHeight = 22;

    double pixelsPerSecond = 60;
    std::vector<double> trackHeights;  // top to bottom
    TimelineRulerColours colours;
    std::optional<std::pair<qint64, qint64>> markedRange;
    std::optional<qint64> inMark;
    std::optional<qint64> outMark;
    // Compared as the same collection object, not by content.
    std::shared_ptr<const std::vector<qint64>> markers;

    // Whether the zoom, the track heights, the marker collection, the marked range or a mark differs
    // (the colours are not compared).
    bool shouldRepaint(const TimelineRulerPainter& previous) const;
    // The second ticks' step: 1 s from 120 pixels per second, 2 s from 40, else 5 s.
    static qint64 tickStepMs(double pixelsPerSecond);
    double xOf(qint64 ms) const { return pixelOfMs(ms, pixelsPerSecond); }
    // Paints the area `size`, drawing only what meets `exposed` (canvas coordinates; nothing outside
    // it is touched). Ticks, labels, marks and markers are looked at only for the exposed x range;
    // the result inside `exposed` is the same as that of painting the whole area.
    void paint(QPainter& painter, const QSizeF& size, const QRectF& exposed) const;
};

struct ClipWaveformPainter {
    // Compared as the same peaks object, not by content; null when the source has no peaks.
    std::shared_ptr<const WaveformPeaks> peaks;
    qint64 sourceStartMs = 0;
    double msPerPixel = 1000.0 / 60;
    QColor colour;
    bool centred = false;  // else the bars stand on the bottom

    bool shouldRepaint(const ClipWaveformPainter& previous) const;
    // One bar per 2 px of the area `size` (tile-local coordinates), 1.5 px wide, as high as the
    // loudest peak of the source time under its 2 px (at least 1 px). Only the bars that reach into
    // [fromX, toX) are drawn, in one call.
    void paint(QPainter& painter, const QSizeF& size, double fromX, double toX) const;
};

}  // namespace cutloom
