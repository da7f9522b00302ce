#pragma once
// The volume envelope of an audio clip, drawn point by point at the playhead: a slider showing the
// envelope's gain at the playhead's offset into the clip (enabled only while the playhead is inside
// the clip), the gain as a whole percentage, a diamond that adds a point at the playhead (keeping
// the sound as it is) or removes the point there, a clear-all button while the clip has points, and
// a hint. Reports are a new clip and a field key ("vk", "vk-toggle", "vk-clear"); the inspector
// commits them. UI thread only.

#include "app/model/clips.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace cutloom {

class LabeledControlRow;
class InspectorSlider;
class PanelHint;

// The playhead's offset into the clip, clamped to 0 … length.
qint64 volumePointOffset(const AudioClip& clip, qint64 playheadMs);
// Whether the playhead is inside the clip (start ≤ playhead < start + length).
bool playheadInsideClip(const AudioClip& clip, qint64 playheadMs);
// The index of the first point less than 40 ms from the offset, or none.
std::optional<size_t> volumePointAt(const std::vector<VolumePoint>& points, qint64 offsetMs);
// The slider moved to `gain`: the point at the offset takes it, else a point is added (sorted).
std::vector<VolumePoint> volumePointsMoved(const std::vector<VolumePoint>& points, qint64 offsetMs, double gain);
// The diamond: removes the point at the offset, else adds one with the envelope's gain there.
std::vector<VolumePoint> volumePointsToggled(const AudioClip& clip, qint64 offsetMs);
// A fade's value text: the seconds with one decimal and " s".
QString fadeSecondsText(double ms);

class VolumeKeyframesEditor : public QWidget {
    Q_OBJECT
public:
    using Change = std::function<void(const AudioClip&, const QString& field)>;
    VolumeKeyframesEditor(const AudioClip& clip, qint64 playheadMs, Change onChange, QWidget* parent = nullptr);

    // Shows new values in place (the slider keeps a drag going).
    void setInputs(const AudioClip& clip, qint64 playheadMs);

    InspectorSlider* slider() const { return slider_; }
    QLabel* valueLabel() const { return value_; }
    QToolButton* diamondButton() const { return diamond_; }
    QToolButton* clearButton() const { return clear_; }
    PanelHint* hint() const { return hint_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    AudioClip clip_;
    qint64 playheadMs_;
    Change onChange_;
    LabeledControlRow* row_ = nullptr;
    InspectorSlider* slider_ = nullptr;
    QLabel* value_ = nullptr;
    QToolButton* diamond_ = nullptr;
    QToolButton* clear_ = nullptr;
    PanelHint* hint_ = nullptr;
};

}  // namespace cutloom
