#pragma once
// The zoomable strip of one source under the clipping workspace's player: a time ruler, the
// source's thumbnail strip and waveform, the hook and clip segments cut from it, the in/out marks
// and the playhead, all mapped from milliseconds onto the visible window. A painter value holds
// every input; a view repaints only when shouldRepaint says an input changed. UI thread only.

#include "app/model/source_adjustments.h"
#include "app/tools/waveform_peaks.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QWidget>
#include <memory>
#include <optional>

class QPainter;

namespace cutloom {

struct StripColours {
    QColor surfaceHighest{0x2A, 0x2A, 0x33};
    QColor outlineVariant{0x49, 0x45, 0x4F};
    QColor primary{0xFF, 0x4D, 0x6D};
    QColor error{0xFF, 0x5C, 0x5C};
};

struct TimelineStripPainter {
    qint64 viewStartMs = 0;
    qint64 viewSpanMs = 1;  // above 0
    qint64 totalMs = 0;
    qint64 playheadMs = 0;
    // Compared as the same list (and peaks, image) object, not by content.
    std::shared_ptr<const QList<ReelSegment>> segments;
    std::optional<QString> selectedId;
    std::optional<qint64> markIn;
    std::optional<qint64> markOut;
    std::shared_ptr<const WaveformPeaks> peaks;
    QImage strip;
    StripColours colours;

    // Whether an input differs from `previous` (the total and the colours are not compared).
    bool shouldRepaint(const TimelineStripPainter& previous) const;
    // The tick step of the ruler for this span on `width` pixels: the first step at least 80 px wide.
    static qint64 tickStepMs(qint64 spanMs, double width);
    double xOf(qint64 ms, double width) const;
};

void paintTimelineStrip(QPainter& painter, const TimelineStripPainter& strip, const QSizeF& size);

// A widget that shows one strip and repaints when its painter changes.
class TimelineStripView : public QWidget {
public:
    explicit TimelineStripView(QWidget* parent = nullptr);
    void setPainter(TimelineStripPainter painter);
    const TimelineStripPainter& painter() const { return painter_; }
    int repaintRequests() const { return repaintRequests_; }
    QSize sizeHint() const override { return {400, 118}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TimelineStripPainter painter_;
    int repaintRequests_ = 0;
};

}  // namespace cutloom
