#pragma once
// The strip under the clipping workspace's source player: the whole source or a zoomed window of
// it, with the reel segments cut from that source, the in and out marks and the player position.
// The user zooms (buttons, slider, Ctrl/Meta + wheel around the pointer), scrolls (wheel, the
// scroll slider while zoomed in), scrubs the player and drags the start or end of the selected
// segment. While zoomed in and not dragging, the window jumps to keep the playhead in view.
//
// SourcePreviewPanelState holds the zoom, the window and the pixel/millisecond mapping and handles
// every gesture without widgets; SourcePreviewPanel lays out the controls and forwards its events.
// The zoom and the window are not stored anywhere. The strip runs left to right in every layout
// direction. UI thread only.

#include "app/model/source_adjustments.h"
#include "app/tools/waveform_peaks.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

namespace cutloom {

class PlayerController;
class TimelineStripView;

enum class StripDragMode { none, scrub, trimStart, trimEnd };

struct SourcePreviewInput {
    qint64 durationMs = 0;
    // The reel's segments of this source in reel order (hooks first, then clips).
    std::vector<ReelSegment> segments;
    std::optional<QString> selectedId;
    std::optional<qint64> inMark, outMark;
    std::shared_ptr<const WaveformPeaks> peaks;
    QImage strip;
};

struct SourcePreviewActions {
    std::function<void(qint64)> seek;
    std::function<void(const QString&)> select;
    // (segment id, start ms, end ms)
    std::function<void(const QString&, qint64, qint64)> trim;
    // (time, whether it is a start edge) -> the snapped time; empty = no snapping.
    std::function<qint64(qint64, bool)> snap;
};

class SourcePreviewPanelState {
public:
    static constexpr double kMinZoom = 1.0;
    static constexpr double kMaxZoom = 200.0;
    // The shortest window, and the shortest segment a trim leaves.
    static constexpr qint64 kMinSpanMs = 1000;
    static constexpr qint64 kMinSegmentMs = 300;
    // How near (px, inclusive) the pointer must be to an edge of the selected segment to grab it.
    static constexpr double kHandleReachPx = 7.0;

    double zoom() const { return zoom_; }
    qint64 visibleStartMs() const { return visibleStart_; }
    // clamp(max(round(duration / zoom), 1 s), 1, max(duration, 1))
    qint64 visibleSpanMs() const;
    qint64 visibleEndMs() const { return visibleStart_ + visibleSpanMs(); }
    double stripWidth() const { return stripWidth_; }
    StripDragMode dragMode() const { return dragMode_; }
    Qt::CursorShape cursor() const { return cursor_; }
    qint64 durationMs() const { return duration_; }
    qint64 positionMs() const { return position_; }
    const std::vector<ReelSegment>& segments() const { return segments_; }
    const std::optional<QString>& selectedId() const { return selectedId_; }
    // The selected segment when its id is among the segments.
    const ReelSegment* selectedSegment() const;

    // Another duration (another source) returns the zoom to 1 and the window to the start.
    void setInputs(qint64 durationMs, std::vector<ReelSegment> segments, std::optional<QString> selectedId,
                   SourcePreviewActions actions);
    void setActions(SourcePreviewActions actions) { actions_ = std::move(actions); }
    // At least 1 px.
    void setStripWidth(double width);
    // Clamped to 1..200; keeps the time under `anchorX` (default: the middle of the strip) in place.
    void zoomTo(double zoom, std::optional<double> anchorX = {});
    // Clamped to 0..max(duration − span, 0).
    void setVisibleStart(qint64 ms);

    qint64 timeAt(double x) const;
    double xOf(qint64 t) const;

    // The zoom slider's value of a zoom (log10), and the zoom of a slider value.
    static double sliderValueOf(double zoom);
    static double zoomOfSliderValue(double value);
    // The scroll slider's upper end: max(duration − span, 1).
    qint64 scrollMaximumMs() const;

    // The pointer moved over the strip (no button held); true when the cursor kind changed.
    bool hover(double x);
    // A wheel event at `x`; the deltas are in pixels, positive for scrolling down or right. With
    // the zoom modifier (Control or Meta) it zooms around `x`, otherwise it scrolls.
    void wheel(double x, double deltaX, double deltaY, bool zoomModifier);
    // Selects the last segment in list order under the time at `x` and always seeks there.
    void tapDown(double x);
    void dragStart(double x);
    void dragUpdate(double x);
    void dragEnd() { dragMode_ = StripDragMode::none; }
    // A new player position; true when the window moved to follow it.
    bool positionChanged(qint64 ms);

private:
    void seek(qint64 ms) const {
        if (const auto seekTo = actions_.seek) seekTo(ms);
    }
    void trimThenSeek(const QString& id, qint64 start, qint64 end, qint64 seekTo) const;

    double zoom_ = 1.0;
    qint64 visibleStart_ = 0;
    double stripWidth_ = 1.0;
    StripDragMode dragMode_ = StripDragMode::none;
    Qt::CursorShape cursor_ = Qt::CrossCursor;
    qint64 duration_ = 0;
    qint64 position_ = 0;
    std::vector<ReelSegment> segments_;
    std::optional<QString> selectedId_;
    SourcePreviewActions actions_;
};

class SourcePreviewPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStripHeight = 118;
    static constexpr int kZoomSliderWidth = 160;
    // The zoom slider's steps per decade of zoom.
    static constexpr int kZoomSliderScale = 1000;
    // Pixels a press must move before it becomes a drag.
    static constexpr int kDragSlopPx = 3;

    // Follows `player`'s position (may be null: the position stays 0).
    SourcePreviewPanel(PlayerController* player, SourcePreviewActions actions, QWidget* parent = nullptr);

    void setInput(SourcePreviewInput input);
    void setActions(SourcePreviewActions actions);
    // Moves the position listener to another player.
    void setPlayer(PlayerController* player);
    SourcePreviewPanelState& state() { return state_; }
    TimelineStripView* strip() const { return strip_; }
    QSlider* zoomSlider() const { return zoomSlider_; }
    QSlider* scrollSlider() const { return scrollSlider_; }
    QToolButton* zoomOutButton() const { return zoomOut_; }
    QToolButton* zoomInButton() const { return zoomIn_; }
    QPushButton* resetButton() const { return reset_; }
    QLabel* windowLabel() const { return windowLabel_; }
    // Brings the controls and the strip up to date with the state (after changing it directly).
    void rebuild();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void onPosition(qint64 ms);
    void zoomBy(double factor);

    SourcePreviewPanelState state_;
    SourcePreviewInput input_;
    SourcePreviewActions actions_;
    std::shared_ptr<const QList<ReelSegment>> paintedSegments_;
    QPointer<PlayerController> player_;
    QMetaObject::Connection positionConnection_;

    TimelineStripView* strip_ = nullptr;
    QSlider* zoomSlider_ = nullptr;
    QSlider* scrollSlider_ = nullptr;
    QToolButton* zoomOut_ = nullptr;
    QToolButton* zoomIn_ = nullptr;
    QPushButton* reset_ = nullptr;
    QLabel* windowLabel_ = nullptr;

    // The press of the left button on the strip, until its release.
    std::optional<double> pressX_;
    bool pressTapDeferred_ = false;
    bool dragging_ = false;
};

}  // namespace cutloom
