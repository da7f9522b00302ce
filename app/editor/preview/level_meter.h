#pragma once
// The stereo level meter of the preview column and the mixer's channel strips: a clip light above
// two level bars (LevelMeterPainter). The meter keeps the highest peak of each channel for the hold
// time after it was last reached and latches the clip light once a peak reaches full scale; tapping
// the light clears the latch.
//
// The hold is checked only when a level arrives, so an expired held peak stays drawn until the next
// level. Time comes from a monotonic clock the owner can replace (tests use a fake one).
// UI thread only.

#include "app/editor/preview/level_meter_painter.h"
#include "app/editor/preview/stereo_level.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace cutloom {

// What the meter keeps between levels.
struct LevelMeterState {
    double heldLeft = 0;
    double heldRight = 0;
    std::optional<qint64> lastRiseMs;  // none: no peak held yet (the first level always starts afresh)
    bool clipped = false;

    // Takes one level at `nowMs` (monotonic): held peaks older than `holdMs` return to 0, a peak above
    // 0 that reaches or passes its held value restarts the hold, the held values rise to the new peaks, and
    // a peak of 1.0 or more latches `clipped`.
    void update(const StereoLevel& level, qint64 nowMs, qint64 holdMs);

    bool operator==(const LevelMeterState&) const = default;
};

class LevelMeter : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kDefaultHoldMs = 1500;
    static constexpr int kClipLightHeight = 8;
    static constexpr int kClipLightGap = 3;

    explicit LevelMeter(bool showScale = false, qint64 holdMs = kDefaultHoldMs, QWidget* parent = nullptr);

    // Milliseconds of a monotonic clock; the default is the system's steady clock.
    void setClock(std::function<qint64()> monotonicMs) { clock_ = std::move(monotonicMs); }
    // A new level: updates the hold and the clip latch, then repaints when the bars changed.
    void setLevel(const StereoLevel& level);
    StereoLevel level() const { return painter_.level; }
    const LevelMeterState& state() const { return state_; }
    bool showScale() const { return painter_.showScale; }
    // Clears the clip latch, as tapping the light does.
    void clearClip();
    // The clip light's box (key "meter-clip") and the bars' box, in the meter's coordinates.
    QRect clipLightRect() const;
    QRect barsRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    LevelMeterPainter painter_;
    LevelMeterState state_;
    qint64 holdMs_;
    std::function<qint64()> clock_;
    QWidget* clipLight_;
};

}  // namespace cutloom
