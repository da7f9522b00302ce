#pragma once
// The inspector of a selected music, sound-effect or voice-over clip: header (a glyph and the title
// by role, the label or the file name), the time range, volume and fades with their reset, the
// volume points at the playhead and the voice effect. Every change commits a copy of the clip
// through replaceAudioClip with the key clip id + "-" + field ("range", "vol", "fi", "fo",
// "vol-reset", "vk", "vk-toggle", "vk-clear", "vfx-preset", "vfx-intensity", "vfx-reset"). New
// values are shown in place; a voice preset that brings or takes the intensity row builds anew.
// UI thread only.

#include "app/editor/panels/routed_inspector.h"
#include "app/editor/panels/sound_panel_services.h"
#include "app/model/clips.h"

#include <optional>

namespace cutloom {

class BeatPanel;
class InspectorSection;
class LabeledSlider;
class VoiceEffectControls;
class VolumeKeyframesEditor;

// The header's glyph of a role: a music note, an equaliser, a microphone.
QString audioRoleIconName(AudioRole role);

class AudioClipInspector : public RoutedInspector {
    Q_OBJECT
public:
    AudioClipInspector(const InspectorInputs& inputs, QWidget* parent = nullptr, const SoundPanelServices& sound = {});

    bool updateShown(qint64 playheadMs, QSize canvas) override;
    InspectorHeader* header() const override { return header_; }
    TimeRangeFields* rangeFields() const override { return range_; }

    InspectorSection* volumeSection() const { return volumeSection_; }
    LabeledSlider* volumeSlider() const { return volume_; }
    LabeledSlider* fadeInSlider() const { return fadeIn_; }
    LabeledSlider* fadeOutSlider() const { return fadeOut_; }
    VolumeKeyframesEditor* volumePoints() const { return points_; }
    InspectorSection* voiceSection() const { return voiceSection_; }
    VoiceEffectControls* voiceControls() const { return voice_; }
    InspectorSection* beatSection() const { return beatSection_; }
    BeatPanel* beatPanel() const { return beats_; }

private:
    std::optional<AudioClip> clip() const;
    void commit(const AudioClip& clip, const QString& field);

    InspectorInputs inputs_;
    InspectorHeader* header_ = nullptr;
    TimeRangeFields* range_ = nullptr;
    InspectorSection* volumeSection_ = nullptr;
    LabeledSlider* volume_ = nullptr;
    LabeledSlider* fadeIn_ = nullptr;
    LabeledSlider* fadeOut_ = nullptr;
    VolumeKeyframesEditor* points_ = nullptr;
    InspectorSection* voiceSection_ = nullptr;
    VoiceEffectControls* voice_ = nullptr;
    InspectorSection* beatSection_ = nullptr;
    BeatPanel* beats_ = nullptr;
};

}  // namespace cutloom
