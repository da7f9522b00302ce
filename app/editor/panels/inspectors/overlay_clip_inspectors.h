#pragma once
// The inspectors of the clips that lie over the main video. ImageClipInspector (an image or sticker
// clip): header, time range, the transform section with its placement presets, animation, mask and
// chroma key. VideoClipInspector (an overlay video): the same frame with the clip's speed, colour
// filter and volume, its voice effect, animation, chroma key and mask. Image edits commit through
// updateImageClip, video edits through applyDocumentChange, each with the key clip id + "-" + field
// ("range", "ain", "aout", "kb", "spd", "flt", "vol", "vfx-…", "ck-…", "mask-…"). New values are
// shown in place, so a slider drag goes on; an inspector whose rows change is built anew by the pane.
// UI thread only.

#include "app/editor/panels/routed_inspector.h"
#include "app/model/clips.h"

#include <optional>

namespace cutloom {

class EffectsListEditor;

class ChoiceRow;
class ChromaKeyControls;
class InspectorSection;
class LabeledSlider;
class MaskEditor;
class ProviderContainer;
class SegmentationPanel;
class ToggleRow;
class VoiceEffectControls;

// A video clip's speed set from a slider value: steps of 0.05 (halves away from zero); the length
// keeps covering the same stretch of the source (whole ms, at least 100 ms).
struct VideoSpeedChange {
    double speed = 1;
    qint64 durationMs = 0;
    bool operator==(const VideoSpeedChange&) const = default;
};
VideoSpeedChange videoSpeedChange(qint64 durationMs, double oldSpeed, double sliderValue);

class ImageClipInspector : public RoutedInspector {
    Q_OBJECT
public:
    ImageClipInspector(const InspectorInputs& inputs, QWidget* parent = nullptr);

    bool updateShown(qint64 playheadMs, QSize canvas) override;
    InspectorHeader* header() const override { return header_; }
    TimeRangeFields* rangeFields() const override { return range_; }
    TransformSection* transformSection() const override { return transform_; }

    ChoiceRow* animationInChoice() const { return animIn_; }
    ChoiceRow* animationOutChoice() const { return animOut_; }
    ToggleRow* kenBurnsToggle() const { return kenBurns_; }
    InspectorSection* maskSection() const { return maskSection_; }
    InspectorSection* chromaKeySection() const { return keySection_; }
    MaskEditor* maskEditor() const { return mask_; }
    ChromaKeyControls* chromaKeyControls() const { return key_; }

private:
    std::optional<ImageClip> clip() const;
    void commit(const ImageClip& clip, const QString& field);

    InspectorInputs inputs_;
    bool sticker_ = false;
    InspectorHeader* header_ = nullptr;
    TimeRangeFields* range_ = nullptr;
    TransformSection* transform_ = nullptr;
    ChoiceRow* animIn_ = nullptr;
    ChoiceRow* animOut_ = nullptr;
    ToggleRow* kenBurns_ = nullptr;
    InspectorSection* maskSection_ = nullptr;
    InspectorSection* keySection_ = nullptr;
    MaskEditor* mask_ = nullptr;
    ChromaKeyControls* key_ = nullptr;
};

class VideoClipInspector : public RoutedInspector {
    Q_OBJECT
public:
    // `container` gives the subject-mask panel its job queue, segmentation job and projects.
    VideoClipInspector(const InspectorInputs& inputs, QWidget* parent = nullptr, ProviderContainer* container = nullptr);

    bool updateShown(qint64 playheadMs, QSize canvas) override;
    InspectorHeader* header() const override { return header_; }
    TimeRangeFields* rangeFields() const override { return range_; }
    TransformSection* transformSection() const override { return transform_; }

    LabeledSlider* speedSlider() const { return speed_; }
    ChoiceRow* filterChoice() const { return filter_; }
    // Null when the clip has no sound.
    LabeledSlider* volumeSlider() const { return volume_; }
    InspectorSection* voiceSection() const { return voiceSection_; }
    VoiceEffectControls* voiceControls() const { return voice_; }
    ChoiceRow* animationInChoice() const { return animIn_; }
    ChoiceRow* animationOutChoice() const { return animOut_; }
    InspectorSection* chromaKeySection() const { return keySection_; }
    InspectorSection* maskSection() const { return maskSection_; }
    ChromaKeyControls* chromaKeyControls() const { return key_; }
    SegmentationPanel* segmentationPanel() const { return segmentation_; }
    MaskEditor* maskEditor() const { return mask_; }
    EffectsListEditor* effectsEditor() const { return effects_; }

private:
    std::optional<VideoClip> clip() const;
    void commit(const VideoClip& clip, const QString& field);

    InspectorInputs inputs_;
    bool sound_ = false;
    InspectorHeader* header_ = nullptr;
    TimeRangeFields* range_ = nullptr;
    TransformSection* transform_ = nullptr;
    LabeledSlider* speed_ = nullptr;
    ChoiceRow* filter_ = nullptr;
    LabeledSlider* volume_ = nullptr;
    InspectorSection* voiceSection_ = nullptr;
    VoiceEffectControls* voice_ = nullptr;
    ChoiceRow* animIn_ = nullptr;
    ChoiceRow* animOut_ = nullptr;
    InspectorSection* keySection_ = nullptr;
    InspectorSection* maskSection_ = nullptr;
    EffectsListEditor* effects_ = nullptr;
    ChromaKeyControls* key_ = nullptr;
    SegmentationPanel* segmentation_ = nullptr;
    MaskEditor* mask_ = nullptr;
};

}  // namespace cutloom
