#pragma once
// The three blocks only the inspectors use, besides the panel kit: the start and end fields of a
// timed item (TimeRangeFields), a slider with a number box (ValueSlider) and the keyframe buttons of
// a transform row (KeyframeNavigator). Like the kit they keep no document state: they show what they
// are given and report complete new values; the inspector commits. Each offers setters so that an
// inspector can show new values without being rebuilt while the user drags. UI thread only.

#include "app/model/clip_attachments.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QToolButton;

namespace cutloom {

class DecimalField;
class InspectorSlider;

// ---- time range ----

// The new (start, end) of a submitted field, or none when the text is not a time or the range would
// be empty or reversed (the end must stay after the start).
std::optional<std::pair<qint64, qint64>> submittedTimeRange(bool startField, const QString& text, qint64 startMs,
                                                            qint64 endMs);

class TimeRangeFields : public QWidget {
    Q_OBJECT
public:
    using Change = std::function<void(qint64 startMs, qint64 endMs)>;
    TimeRangeFields(qint64 startMs, qint64 endMs, Change onChange, QWidget* parent = nullptr);

    // A field whose value changes is shown anew (the text typed into it goes); an unchanged one keeps
    // what the user typed.
    void setRange(qint64 startMs, qint64 endMs);
    QLineEdit* startField() const { return start_; }
    QLineEdit* endField() const { return end_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void submit(bool startField);
    void retranslate();

    qint64 startMs_;
    qint64 endMs_;
    Change onChange_;
    QLineEdit* start_;
    QLineEdit* end_;
    QLabel* arrow_ = nullptr;
    QWidget* row_;
};

// ---- slider with a number box ----

// The number boxes of the inspector's rows: room for "-1080".
inline constexpr int kNumberBoxWidth = 48;

class ValueSlider : public QWidget {
    Q_OBJECT
public:
    ValueSlider(double value, double minimum, double maximum, std::function<void(double)> onChange,
                const QString& suffix, QWidget* parent = nullptr);

    void setValue(double value);
    InspectorSlider* slider() const { return slider_; }
    DecimalField* field() const { return field_; }

private:
    double minimum_;
    double maximum_;
    std::function<void(double)> onChange_;
    InspectorSlider* slider_;
    DecimalField* field_;
};

// ---- keyframe buttons ----

// What the buttons show for a playhead: keyframes closer than 40 ms to it count as on it.
struct KeyframeNavigation {
    bool hasKeyframes = false;
    bool onKeyframe = false;
    bool insideClip = false;
    std::optional<qint64> previousMs;  // the nearest keyframe more than 40 ms before, absolute
    std::optional<qint64> nextMs;      // the nearest keyframe more than 40 ms after, absolute

    bool operator==(const KeyframeNavigation&) const = default;
};
KeyframeNavigation keyframeNavigation(const std::vector<Keyframe>& keyframes, qint64 clipStartMs, qint64 clipEndMs,
                                      qint64 playheadMs);

class KeyframeNavigator : public QWidget {
    Q_OBJECT
public:
    using Seek = std::function<void(qint64 ms)>;
    KeyframeNavigator(std::vector<Keyframe> keyframes, qint64 clipStartMs, qint64 clipEndMs, qint64 playheadMs,
                      std::function<void()> toggle, Seek seek, QWidget* parent = nullptr);

    void setInputs(std::vector<Keyframe> keyframes, qint64 clipStartMs, qint64 clipEndMs, qint64 playheadMs);
    const KeyframeNavigation& navigation() const { return navigation_; }
    QToolButton* previousButton() const { return previous_; }
    QToolButton* keyframeButton() const { return keyframe_; }
    QToolButton* nextButton() const { return next_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    std::vector<Keyframe> keyframes_;
    qint64 clipStartMs_;
    qint64 clipEndMs_;
    qint64 playheadMs_;
    std::function<void()> toggle_;
    Seek seek_;
    KeyframeNavigation navigation_;
    QToolButton* previous_;
    QToolButton* keyframe_;
    QToolButton* next_;
};

// The inspector's own glyphs (the shell's icons have the rest): "diamond", "diamond_filled" and the
// six alignments ("align_left", "align_hcenter", "align_right", "align_top", "align_vcenter",
// "align_bottom").
QIcon inspectorGlyph(const QString& name, const QColor& colour = Qt::white);

}  // namespace cutloom
