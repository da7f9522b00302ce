#pragma once
// The keyframe editor of a keyframed overlay's inspector (KeyframeGraph): the value graph of the
// clip's keyframes over the clip's time, a legend of the plotted channels, the five easing presets
// of one segment, an apply-to-all button, the bezier editor of that segment (BezierEaseEditor) and
// a hint line.
//
// Segment j runs from keyframe j to keyframe j + 1 and is shaped by keyframe j's easing. A tap on
// the graph selects the segment under it (until then the segment under the playhead is the current
// one), a drag moves the keyframe grabbed within 9 px in time, a double tap seeks there when the
// host gave a seek callback. The editor never touches the document: each change is reported as a
// complete new keyframe list with a coalescing key ("kf-graph-time" for drags, "kf-graph-bezier"
// for the bezier editor, none for presets and apply-to-all) and shown at once; the host commits it
// and may hand the committed list back through setInputs or build a new editor.
//
// The rules are pure functions below so that they can be checked without widgets. UI thread only.

#include "app/model/clip_attachments.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace cutloom {

class FlowLayout;

// --- The rules ----------------------------------------------------------------------------------

// The segment the presets and the bezier editor work on: the selected one clamped to the list, else
// the first segment whose end lies after the playhead (playheadMs − clipStartMs), else the last.
// Needs at least two keyframes.
int currentKeyframeSegment(const std::vector<Keyframe>& keyframes, std::optional<int> selected,
                           qint64 playheadMs, qint64 clipStartMs);

// The channels (0 x, 1 y, 2 scale, 3 opacity, 4 rotation) in which some keyframe differs from the
// first by more than 1e-6, in that order.
std::vector<int> plottedKeyframeChannels(const std::vector<Keyframe>& keyframes);

// The graph's time axis: from min(first keyframe, 0) to max(clip length, last keyframe, lo + 1) ms
// across the graph's width.
struct KeyframeTimeAxis {
    double lo = 0;
    double hi = 1;

    static KeyframeTimeAxis of(const std::vector<Keyframe>& keyframes, qint64 clipLengthMs);
    double toX(double timeMs, double width) const;
    // The time at x, rounded to whole ms (halves away from zero).
    qint64 toTime(double x, double width) const;
};

// The easing a preset chip gives a segment eased by `current`: the chosen preset's curve, except
// that custom keeps the current control points of an eased (not linear, off-diagonal) preset curve
// and custom chosen again restores the default custom curve.
Easing choosePreset(const Easing& current, EasePreset chosen);

// The list with keyframe `segment` eased by `easing` (the list itself for an index outside it).
std::vector<Keyframe> withSegmentEasing(std::vector<Keyframe> keyframes, int segment, const Easing& easing);

// Every keyframe but the last eased by `easing` (the last one shapes no segment).
std::vector<Keyframe> applyEasingToAll(std::vector<Keyframe> keyframes, const Easing& easing);

// The times keyframe `index` may be dragged to: after its predecessor (from 0 for the first) and
// before its successor (up to the clip length for the last), each by at least 1 ms. None when no
// such time exists or the index is outside the list.
struct KeyframeDragBounds {
    qint64 lower = 0;
    qint64 upper = 0;
};
std::optional<KeyframeDragBounds> keyframeDragBounds(const std::vector<Keyframe>& keyframes, int index,
                                                     qint64 clipLengthMs);

// The list with keyframe `index` moved to `pointerTimeMs` clamped to its bounds; none when it cannot
// move or would stay where it is.
std::optional<std::vector<Keyframe>> draggedKeyframes(const std::vector<Keyframe>& keyframes, int index,
                                                      qint64 pointerTimeMs, qint64 clipLengthMs);

// The keyframe a drag starting at x grabs: the nearest by x and less than 9 px away, the earlier one
// of two equally near; none when none is that near.
std::optional<int> grabbedKeyframe(const std::vector<Keyframe>& keyframes, const KeyframeTimeAxis& axis,
                                   double width, double x);

// The first segment j with time of keyframe j ≤ t ≤ time of keyframe j + 1; none outside them all.
std::optional<int> segmentAtTime(const std::vector<Keyframe>& keyframes, qint64 timeMs);

// --- The bezier editor --------------------------------------------------------------------------

// The 96 × 96 easing graph of one segment; dragging either control point reports the custom easing
// with that point under the pointer (clamped by Easing::custom). Key "kf-bezier".
class BezierEaseEditor : public QWidget {
    Q_OBJECT
public:
    BezierEaseEditor(const Easing& easing, std::function<void(Easing)> onChanged, QWidget* parent = nullptr);

    const Easing& easing() const { return easing_; }
    // Shows another easing without reporting it (a drag in progress keeps its handle).
    void setEasing(const Easing& easing);
    QSize sizeHint() const override;

    enum class Handle { none, first, second };
    Handle activeHandle() const { return active_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Easing easing_;
    std::function<void(Easing)> onChanged_;
    Handle active_ = Handle::none;
};

// --- The keyframe editor ------------------------------------------------------------------------

class KeyframeGraph : public QWidget {
    Q_OBJECT
public:
    using ChangeCallback = std::function<void(std::vector<Keyframe>, std::optional<QString>)>;
    using SeekCallback = std::function<void(qint64 timelineMs)>;

    static constexpr int kGraphHeight = 120;
    static constexpr double kGrabDistance = 9;

    // `keyframes` by time, times from the clip start; `playheadMs` on the timeline. `seek` may be
    // empty: then a double tap does nothing.
    KeyframeGraph(std::vector<Keyframe> keyframes, qint64 clipStartMs, qint64 clipLengthMs, qint64 playheadMs,
                  ChangeCallback onChange, SeekCallback seek = {}, QWidget* parent = nullptr);

    // New values for the same clip; the selected segment stays (clamped to the new list).
    void setInputs(std::vector<Keyframe> keyframes, qint64 clipStartMs, qint64 clipLengthMs,
                   qint64 playheadMs);

    const std::vector<Keyframe>& keyframes() const { return keyframes_; }
    std::optional<int> selectedSegment() const { return selected_; }
    // The current segment, or -1 with fewer than two keyframes.
    int currentSegment() const;
    KeyframeTimeAxis axis() const { return KeyframeTimeAxis::of(keyframes_, clipLengthMs_); }

    QWidget* graphArea() const;
    BezierEaseEditor* bezierEditor() const { return bezier_; }
    QPushButton* presetChip(EasePreset preset) const;
    QPushButton* applyToAllButton() const { return applyAll_; }
    // The legend's labels, one per plotted channel.
    QList<QLabel*> legendLabels() const;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class GraphArea;
    friend class GraphArea;

    void refresh();
    void retranslate();
    void rebuildLegend();
    void report(std::vector<Keyframe> keyframes, std::optional<QString> key);
    void choose(EasePreset preset);
    void applyToAll();
    void tapAt(double x);
    void seekAt(double x);

    std::vector<Keyframe> keyframes_;
    qint64 clipStartMs_ = 0;
    qint64 clipLengthMs_ = 0;
    qint64 playheadMs_ = 0;
    ChangeCallback onChange_;
    SeekCallback seek_;
    std::optional<int> selected_;

    QWidget* body_ = nullptr;
    GraphArea* graph_ = nullptr;
    QWidget* legend_ = nullptr;
    FlowLayout* legendLayout_ = nullptr;
    std::vector<int> legendChannels_;
    std::vector<QPushButton*> chips_;
    QPushButton* applyAll_ = nullptr;
    BezierEaseEditor* bezier_ = nullptr;
    QLabel* hint_ = nullptr;
};

} // namespace cutloom
