#pragma once
// The inspector of a selected text clip: header (the text on one line), the text field and the
// time range, the style presets, the entrance animation and loop, the transform section and the
// text style controls. Every change commits a copy of the clip through updateTextClip with the key
// clip id + "-" + field ("text", "range", "preset", "anim", "loop", "style-" + the style field; the
// transform section writes its own keys). New values are shown in place: the text field (view key
// "text-" + id) keeps its cursor while the user types, only another clip builds a new one.
// buildCaptionPanelInspector is the family's factory for the properties pane. UI thread only.

#include "app/editor/panels/routed_inspector.h"
#include "app/model/clips.h"

#include <QPointer>
#include <optional>

class QPlainTextEdit;

namespace cutloom {

class CaptionPresetPicker;
class ChoiceRow;
class InspectorSection;
class PanelHint;
class TextStyleControls;

// The header's subtitle of a text: its line breaks as spaces.
QString textClipSubtitle(const QString& text);
// Whether the hint under the animation choices shows: keyframes, with an animation or a loop.
bool textClipShowsKeyframeHint(const TextClip& clip);

class TextClipInspector : public RoutedInspector {
    Q_OBJECT
public:
    TextClipInspector(const InspectorInputs& inputs, QWidget* parent = nullptr);

    bool updateShown(qint64 playheadMs, QSize canvas) override;
    InspectorHeader* header() const override { return header_; }
    TimeRangeFields* rangeFields() const override { return range_; }
    TransformSection* transformSection() const override { return transform_; }

    QPlainTextEdit* textField() const { return text_; }
    CaptionPresetPicker* presetPicker() const { return presets_; }
    ChoiceRow* animationChoice() const { return animation_; }
    ChoiceRow* loopChoice() const { return loop_; }
    PanelHint* keyframeHint() const { return hint_; }
    TextStyleControls* styleControls() const { return style_; }

private:
    std::optional<TextClip> clip() const;
    void commit(const TextClip& clip, const QString& field);
    void textEdited();

    InspectorInputs inputs_;
    InspectorHeader* header_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    TimeRangeFields* range_ = nullptr;
    CaptionPresetPicker* presets_ = nullptr;
    ChoiceRow* animation_ = nullptr;
    ChoiceRow* loop_ = nullptr;
    PanelHint* hint_ = nullptr;
    TransformSection* transform_ = nullptr;
    TextStyleControls* style_ = nullptr;
    bool showing_ = false;  // setting the field's text from the document, not the user typing
};

// The caption and text family's inspectors: the captions inspector for the caption layer, the text
// clip inspector for a text route, else none.
RoutedInspector* buildCaptionPanelInspector(const InspectorRoute& route, const InspectorInputs& inputs, QWidget* parent);

}  // namespace cutloom
