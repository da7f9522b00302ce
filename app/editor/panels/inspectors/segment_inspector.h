#pragma once
// The inspector of a selected main-track piece: header (lightning for the hook, film for a clip; the
// source's title and range), the enlargement hint, the transform section over the piece's
// adjustments, then speed (with the curve, hold and the freeze action), audio, voice, zoom, the
// transition into the piece (never for the reel's first piece), colour and the multicam section. Every edit reads the
// piece's current adjustments, replaces the edited fields and commits through setSourceAdjustments
// with the key segment id + "-" + suffix; the freeze action commits without a key. New values are
// shown in place; a change of rows (a curve chosen, a transition switched on) builds anew.
// UI thread only.

#include "app/data/rows.h"
#include "app/editor/panels/routed_inspector.h"
#include "app/editor/panels/sound_panel_services.h"
#include "app/model/source_adjustments.h"

#include <functional>
#include <optional>

namespace cutloom {

class AppLocalizations;
class BeautyControls;
class ChoiceRow;
class EffectsListEditor;
class InspectorSection;
class LabeledSlider;
class MulticamPanel;
class PanelHint;
class ProviderContainer;
class ReverseClipSection;
class VoiceEffectControls;

// The media asset row of an asset id; none while it is not known.
using AssetRowLookup = std::function<std::optional<MediaAsset>(const QString& assetId)>;

// How much a source Ws × Hs is enlarged in an output Wo × Ho: the smaller ratio for the fitting
// modes, the larger for the filling ones, times the scale (with a vertical stretch above 1 counted:
// sc × max(sy, 1)) and the larger zoom; 1 without a size.
double upscaleFactor(qint64 outputWidth, qint64 outputHeight, qint64 sourceWidth, qint64 sourceHeight, ReframeMode mode,
                     const SourceAdjustments& adjustments);
// The hint's text for a factor: none below 1.2 or without a usable asset row; the stronger warning
// follows from 2.0.
std::optional<QString> upscaleHintText(const AppLocalizations& l10n, const std::optional<MediaAsset>& asset, double factor);
// Whether a piece's source counts as having sound: unknown counts.
bool pieceShowsAudio(const std::optional<MediaAsset>& asset);
// Freezes the picture at the playhead for 3 s: splits the piece under the playhead there when more
// than 300 ms of it remain, and adds 3000 ms to the hold of the piece that ends there. False on an
// empty main track.
bool freezeAtPlayhead(EditorController& controller, qint64 playheadMs);

class SegmentInspector : public RoutedInspector {
    Q_OBJECT
public:
    // The container gives the beauty controls and the reverse switch their job queue, FFmpeg and
    // repositories; `sound` the multicam section its decoding.
    SegmentInspector(const InspectorInputs& inputs, AssetRowLookup assets, ProviderContainer* container = nullptr,
                     QWidget* parent = nullptr, const SoundPanelServices& sound = {});

    bool updateShown(qint64 playheadMs, QSize canvas) override;
    InspectorHeader* header() const override { return header_; }
    TransformSection* transformSection() const override { return transform_; }

    PanelHint* upscaleHint() const { return upscale_; }
    InspectorSection* beautySection() const { return beautySection_; }
    BeautyControls* beautyControls() const { return beauty_; }
    InspectorSection* speedSection() const { return speedSection_; }
    LabeledSlider* speedSlider() const { return speed_; }
    ChoiceRow* curveChoice() const { return curve_; }
    ReverseClipSection* reverseSection() const { return reverse_; }
    LabeledSlider* holdSlider() const { return hold_; }
    QWidget* freezeButton() const { return freeze_; }
    // Null when the source has no sound.
    InspectorSection* audioSection() const { return audioSection_; }
    LabeledSlider* volumeSlider() const { return volume_; }
    PanelHint* linkedAudioHint() const { return linked_; }
    InspectorSection* voiceSection() const { return voiceSection_; }
    VoiceEffectControls* voiceControls() const { return voice_; }
    LabeledSlider* zoomStartSlider() const { return zoomStart_; }
    LabeledSlider* zoomEndSlider() const { return zoomEnd_; }
    // Null for the reel's first piece.
    InspectorSection* transitionSection() const { return transitionSection_; }
    ChoiceRow* transitionChoice() const { return transition_; }
    LabeledSlider* transitionLengthSlider() const { return transitionMs_; }
    LabeledSlider* brightnessSlider() const { return brightness_; }
    EffectsListEditor* effectsEditor() const { return effects_; }
    // The multicam section (collapsed at first) and its panel.
    InspectorSection* multicamSection() const { return multicamSection_; }
    MulticamPanel* multicamPanel() const { return multicam_; }

private:
    std::optional<ReelSegment> segment() const;
    std::optional<MediaAsset> asset() const;
    SourceAdjustments adjustments() const;
    void commit(const std::function<SourceAdjustments(const SourceAdjustments&)>& change, const QString& suffix);
    // What decides the rows: a difference builds the inspector anew.
    QString layoutKey() const;
    QString subtitle() const;

    InspectorInputs inputs_;
    AssetRowLookup assets_;
    QString layout_;
    InspectorHeader* header_ = nullptr;
    PanelHint* upscale_ = nullptr;
    TransformSection* transform_ = nullptr;
    InspectorSection* beautySection_ = nullptr;
    BeautyControls* beauty_ = nullptr;
    InspectorSection* speedSection_ = nullptr;
    LabeledSlider* speed_ = nullptr;
    ChoiceRow* curve_ = nullptr;
    ReverseClipSection* reverse_ = nullptr;
    LabeledSlider* hold_ = nullptr;
    QWidget* freeze_ = nullptr;
    InspectorSection* audioSection_ = nullptr;
    LabeledSlider* volume_ = nullptr;
    PanelHint* linked_ = nullptr;
    InspectorSection* voiceSection_ = nullptr;
    VoiceEffectControls* voice_ = nullptr;
    LabeledSlider* zoomStart_ = nullptr;
    LabeledSlider* zoomEnd_ = nullptr;
    InspectorSection* transitionSection_ = nullptr;
    ChoiceRow* transition_ = nullptr;
    LabeledSlider* transitionMs_ = nullptr;
    LabeledSlider* brightness_ = nullptr;
    LabeledSlider* contrast_ = nullptr;
    LabeledSlider* saturation_ = nullptr;
    EffectsListEditor* effects_ = nullptr;
    InspectorSection* multicamSection_ = nullptr;
    MulticamPanel* multicam_ = nullptr;
};

}  // namespace cutloom
