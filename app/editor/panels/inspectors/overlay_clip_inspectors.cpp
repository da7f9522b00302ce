/*
 * Builds the property panes for image and video overlay clips and keeps them in step with the
 * document. A pane holds the clip's id, not the clip: a handler looks the clip up again, changes a
 * copy and commits it through the controller, so one control's edit does not undo what another has
 * changed since the pane was built. Changes come back through updateShown, which writes the
 * current values into the existing widgets. It returns false when the pane no longer fits the clip
 * and has to be built anew, and true when the clip is gone, as there is nothing to show.
 */
#include "app/editor/panels/inspectors/overlay_clip_inspectors.h"
#include "app/editor/panels/looks/effects_list_editor.h"

#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/inspector_frame.h"
#include "app/editor/panels/inspector_section.h"
#include "app/editor/panels/inspectors/clip_sections.h"
#include "app/editor/panels/inspectors/keying_controls.h"
#include "app/editor/panels/inspectors/segmentation_panel.h"
#include "app/editor/panels/inspectors/voice_effect_controls.h"
#include "app/editor/panels/panel_controls.h"
#include "app/editor/panels/transform_section.h"
#include "app/core/shared_functions.h"
#include "app/l10n/enum_label.h"
#include "app/l10n/localizations.h"
#include "app/tools/process_runner.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

// The shortest length, in milliseconds, that a speed change may leave a video clip on the
// timeline.
constexpr qint64 kMinVideoLengthMs = 100;

// Lists an enum's values in their declared set with the localized label, falling back to the plain
// label where there is no localized one.
template <class E>
QList<std::pair<E, QString>> enumEntries() {
    QList<std::pair<E, QString>> entries;
    for (E value : enumValues<E>()) entries.append({value, enumLabel(value).value_or(label(value))});
    return entries;
}

// An id that matches no track counts as not being a sticker track.
bool onStickerTrack(const ReelDocument& document, const QString& trackId) {
    return std::any_of(document.tracks.begin(), document.tracks.end(),
                       [&](const TimelineTrack& t) { return t.id == trackId && t.kind == TrackKind::sticker; });
}

QVBoxLayout* columnOf(QWidget* owner) {
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    return column;
}

}  // namespace

// Speeds move in steps of 0.05 from 0.25 to 4: one knob position a step, so that each arrow key is
// one step however quickly the keys come.
constexpr int kSpeedSteps = 75;

// Keeps the stretch of source footage and changes the time it takes: 4000 ms at speed 1 with the
// slider at 1.52 snaps to 1.5 (30.4 rounds to 30, over 20), covers 4000 ms of source and becomes
// 2667 ms long. The slider value must not round to zero, as the speed is the divisor; the slider's
// minimum of 0.25 sees to that.
VideoSpeedChange videoSpeedChange(qint64 durationMs, double oldSpeed, double sliderValue) {
    const double speed = double(roundHalfAway(sliderValue * 20)) / 20;
    const qint64 covered = roundHalfAway(double(durationMs) * oldSpeed);
    // A clip of 200 ms taken from speed 1 to 4 would last 50 ms and is held at 100 ms.
    const qint64 length = std::max(kMinVideoLengthMs, roundHalfAway(double(covered) / speed));
    return {speed, length};
}

// ---------------------------------------------------------------- image

ImageClipInspector::ImageClipInspector(const InspectorInputs& inputs, QWidget* parent)
    : RoutedInspector(parent), inputs_(inputs) {
    setObjectName(QStringLiteral("imageClipInspector"));
    const auto l10n = AppLocalizations::of(this);
    QVBoxLayout* column = columnOf(this);
    const std::optional<ImageClip> now = clip();
    // Remembered because the title and glyph are chosen only here; updateShown compares it with
    // the clip's present track.
    sticker_ = now && inputs_.controller && onStickerTrack(inputs_.controller->document(), now->trackId);
    header_ = new InspectorHeader(shellIcon(sticker_ ? QStringLiteral("insert_emoticon") : QStringLiteral("image"), theme::accent),
                                  sticker_ ? l10n->sticker() : l10n->image(), now ? splitFileName(now->path) : QString(),
                                  nullptr, this);
    column->addWidget(header_);
    // Without a clip the pane is just its header. range_ stays null, and updateShown takes that as
    // the sign that the other controls were never built.
    if (!now || !inputs_.controller) return;
    QPointer<ImageClipInspector> self(this);
    // The shared mask and chroma-key sections commit through this. It reads the clip at the time
    // of the edit and does nothing when the clip or the pane is gone.
    const ClipEdit<ImageClip> edit = [self](const std::function<ImageClip(const ImageClip&)>& change, const QString& suffix) {
        if (!self) return;
        if (const std::optional<ImageClip> c = self->clip()) self->commit(change(*c), suffix);
    };

    range_ = new TimeRangeFields(now->startMs, now->endMs, [self](qint64 start, qint64 end) {
        if (!self) return;
        // An empty or reversed range is not committed, so a clip cannot reach zero or negative
        // length from these fields.
        if (const std::optional<ImageClip> c = self->clip(); c && end > start) {
            self->commit(c->copyWith({.startMs = start, .endMs = end}), QStringLiteral("range"));
        }
    }, this);
    column->addWidget(range_);

    if (std::optional<TransformSectionModel> model =
            transformModelFor(*inputs_.controller, now->id, inputs_.playheadMs, inputs_.canvas)) {
        transform_ = new TransformSection(std::move(*model), transformPresetsFor(*inputs_.controller, now->id, *l10n),
                                          inputs_.playheadMs, inputs_.canvas, inputs_.seek, this);
        column->addWidget(transform_);
    }

    // Makes the handler for one end of the clip; the two ends commit under different suffixes, so
    // their edits have separate keys.
    const auto animation = [self](bool in) {
        return [self, in](OverlayAnimation value) {
            if (!self) return;
            if (const std::optional<ImageClip> c = self->clip()) {
                self->commit(in ? c->copyWith({.animIn = value}) : c->copyWith({.animOut = value}),
                             in ? QStringLiteral("ain") : QStringLiteral("aout"));
            }
        };
    };
    animIn_ = makeChoiceRow<OverlayAnimation>(l10n->animationIn(), now->animIn, enumEntries<OverlayAnimation>(), animation(true), this);
    animIn_->setObjectName(QStringLiteral("animationIn"));
    animOut_ = makeChoiceRow<OverlayAnimation>(l10n->animationOut(), now->animOut, enumEntries<OverlayAnimation>(), animation(false), this);
    animOut_->setObjectName(QStringLiteral("animationOut"));
    kenBurns_ = new ToggleRow(l10n->kenBurnsSlowZoom(), QString(), QIcon(), now->kenBurns, [self](bool on) {
        if (!self) return;
        if (const std::optional<ImageClip> c = self->clip()) self->commit(c->copyWith({.kenBurns = on}), QStringLiteral("kb"));
    }, this);
    kenBurns_->setObjectName(QStringLiteral("kenBurns"));
    column->addWidget(new InspectorSection(l10n->animationLabel(), {animIn_, animOut_, kenBurns_}, {}, nullptr, true, QString(), this));

    mask_ = addMaskSection<ImageClip>(now->mask, edit, column, this, &maskSection_);
    key_ = addChromaKeySection<ImageClip>(now->chromaKey, edit, column, this, &keySection_);
}

std::optional<ImageClip> ImageClipInspector::clip() const {
    return inputs_.controller ? findClip(inputs_.controller->document().images, inputs_.id) : std::nullopt;
}

// The key joins the clip's id and the control's suffix: the mask's x slider on clip "a" commits as
// "a-mask-x". Repeated edits from one control thus carry the same key, and edits of other clips or
// controls a different one.
void ImageClipInspector::commit(const ImageClip& clip, const QString& field) {
    if (inputs_.controller) inputs_.controller->updateImageClip(clip, clip.id + QLatin1Char('-') + field);
}

bool ImageClipInspector::updateShown(qint64 playheadMs, QSize canvas) {
    const std::optional<ImageClip> now = clip();
    if (!now || !inputs_.controller) return true;
    // Moved to or from a sticker track: another title and glyph.
    if (onStickerTrack(inputs_.controller->document(), now->trackId) != sticker_) return false;
    // This test must come before the calls below, which use range_, mask_ and key_ without a null
    // check.
    if (range_ == nullptr) return false;  // built before the clip was there
    inputs_.playheadMs = playheadMs;
    inputs_.canvas = canvas;
    header_->setSubtitle(splitFileName(now->path));
    range_->setRange(now->startMs, now->endMs);
    // These two report whether their rows still fit. A mask added or keying switched on, by undo
    // for instance, ends the update here with the remaining controls not yet refreshed, which is
    // why the caller must not keep using the pane after false.
    if (!mask_->setMask(now->mask) || !key_->setSettings(now->chromaKey)) return false;
    animIn_->setCurrent(QVariant::fromValue(now->animIn));
    animOut_->setCurrent(QVariant::fromValue(now->animOut));
    kenBurns_->setValue(now->kenBurns);
    if (transform_) {
        // The model is made afresh from the document for the playhead and canvas given, since the
        // section is shown for that moment and size.
        std::optional<TransformSectionModel> model = transformModelFor(*inputs_.controller, now->id, playheadMs, canvas);
        if (!model || !transform_->update(std::move(*model), playheadMs, canvas)) return false;
    }
    return true;
}

// ---------------------------------------------------------------- video

VideoClipInspector::VideoClipInspector(const InspectorInputs& inputs, QWidget* parent, ProviderContainer* container)
    : RoutedInspector(parent), inputs_(inputs) {
    setObjectName(QStringLiteral("videoClipInspector"));
    const auto l10n = AppLocalizations::of(this);
    QVBoxLayout* column = columnOf(this);
    const std::optional<VideoClip> now = clip();
    header_ = new InspectorHeader(shellIcon(QStringLiteral("picture_in_picture"), theme::accent), l10n->videoOverlay(),
                                  now ? splitFileName(now->path) : QString(), nullptr, this);
    column->addWidget(header_);
    if (!now || !inputs_.controller) return;
    // Decides whether the volume slider and the voice section are built. Both stay null for a clip
    // without sound, and updateShown asks for a new pane when the flag changes.
    sound_ = now->useAudio;
    QPointer<VideoClipInspector> self(this);
    const ClipEdit<VideoClip> edit = [self](const std::function<VideoClip(const VideoClip&)>& change, const QString& suffix) {
        if (!self) return;
        if (const std::optional<VideoClip> c = self->clip()) self->commit(change(*c), suffix);
    };

    range_ = new TimeRangeFields(now->startMs, now->startMs + now->durationMs, [self](qint64 start, qint64 end) {
        if (!self) return;
        // A video clip stores its length, not its end, so fields showing 1000 to 4000 commit a
        // start of 1000 and a duration of 3000.
        if (const std::optional<VideoClip> c = self->clip(); c && end > start) {
            self->commit(c->copyWith({.startMs = start, .durationMs = end - start}), QStringLiteral("range"));
        }
    }, this);
    column->addWidget(range_);

    if (std::optional<TransformSectionModel> model =
            transformModelFor(*inputs_.controller, now->id, inputs_.playheadMs, inputs_.canvas)) {
        transform_ = new TransformSection(std::move(*model), transformPresetsFor(*inputs_.controller, now->id, *l10n),
                                          inputs_.playheadMs, inputs_.canvas, inputs_.seek, this);
        column->addWidget(transform_);
    }

    // The clip: speed, colour filter and, with sound, its volume.
    speed_ = new LabeledSlider(l10n->speedLabel(), now->speed, 0.25, 4, [self](double v) {
        if (!self) return;
        if (const std::optional<VideoClip> c = self->clip()) {
            // Speed and duration are taken from the clip as it is now, not from when the pane was
            // built. During a drag each step starts from the last committed pair, and both values
            // are committed together so that they keep describing the same footage.
            const VideoSpeedChange change = videoSpeedChange(c->durationMs, c->speed, v);
            self->commit(c->copyWith({.speed = change.speed, .durationMs = change.durationMs}), QStringLiteral("spd"));
        }
    }, [](double v) { return QString::number(v, 'f', 2) + QStringLiteral("×"); }, kSpeedSteps, this);
    speed_->setObjectName(QStringLiteral("videoSpeed"));
    filter_ = makeChoiceRow<FilterPreset>(l10n->filterLabel(), now->filter, enumEntries<FilterPreset>(), [self](FilterPreset value) {
        if (!self) return;
        if (const std::optional<VideoClip> c = self->clip()) self->commit(c->copyWith({.filter = value}), QStringLiteral("flt"));
    }, this);
    filter_->setObjectName(QStringLiteral("videoFilter"));
    QList<QWidget*> clipRows{speed_, filter_};
    if (sound_) {
        volume_ = makeVolumeSlider<VideoClip>(now->volume, edit, this);
        volume_->setObjectName(QStringLiteral("videoVolume"));
        clipRows.append(volume_);
    }
    column->addWidget(new InspectorSection(l10n->clipRole(), clipRows, {}, nullptr, true, QString(), this));

    // The effects editor reports the whole list, which replaces the clip's; its own key is added
    // to the suffix so that its different edits stay apart.
    effects_ = new EffectsListEditor(now->effects, [self](const std::vector<EffectEntry>& entries, const QString& key) {
        if (!self) return;
        if (const std::optional<VideoClip> c = self->clip()) self->commit(c->copyWith({.effects = entries}), QStringLiteral("efx-") + key);
    }, this);
    column->addWidget(effects_);

    if (sound_) {
        // The section starts open only when an effect other than the normal preset is set. This is
        // decided once, when the pane is built.
        voice_ = addVoiceSection<VideoClip>(now->voiceEffect, now->voiceEffect.preset != VoicePreset::normal, edit, column, this,
                                            &voiceSection_);
    }

    const auto animation = [self](bool in) {
        return [self, in](OverlayAnimation value) {
            if (!self) return;
            if (const std::optional<VideoClip> c = self->clip()) {
                self->commit(in ? c->copyWith({.animIn = value}) : c->copyWith({.animOut = value}),
                             in ? QStringLiteral("ain") : QStringLiteral("aout"));
            }
        };
    };
    animIn_ = makeChoiceRow<OverlayAnimation>(l10n->animationIn(), now->animIn, enumEntries<OverlayAnimation>(), animation(true), this);
    animIn_->setObjectName(QStringLiteral("animationIn"));
    animOut_ = makeChoiceRow<OverlayAnimation>(l10n->animationOut(), now->animOut, enumEntries<OverlayAnimation>(), animation(false), this);
    animOut_->setObjectName(QStringLiteral("animationOut"));
    column->addWidget(new InspectorSection(l10n->animationLabel(), {animIn_, animOut_}, {}, nullptr, true, QString(), this));

    // Created before the chroma-key section because it is passed to it as the leading row, above
    // the keying controls.
    segmentation_ = new SegmentationPanel(inputs_.controller, now->id, {container, inputs_.runWithErrorNotice}, this);
    key_ = addChromaKeySection<VideoClip>(now->chromaKey, edit, column, this, &keySection_, segmentation_);
    mask_ = addMaskSection<VideoClip>(now->mask, edit, column, this, &maskSection_);
}

std::optional<VideoClip> VideoClipInspector::clip() const {
    return inputs_.controller ? findClip(inputs_.controller->document().videos, inputs_.id) : std::nullopt;
}

// Uses the same key scheme as the image pane, the id and then the suffix, so a speed change on
// clip "b" commits as "b-spd".
void VideoClipInspector::commit(const VideoClip& clip, const QString& field) {
    if (inputs_.controller) inputs_.controller->applyDocumentChange(clip, clip.id + QLatin1Char('-') + field);
}

bool VideoClipInspector::updateShown(qint64 playheadMs, QSize canvas) {
    const std::optional<VideoClip> now = clip();
    if (!now || !inputs_.controller) return true;
    // A null range_ means that the pane was built without its clip and holds only the header; the
    // calls below would then use null controls. A changed sound flag needs the volume and voice
    // rows added or removed.
    if (range_ == nullptr || now->useAudio != sound_) return false;
    inputs_.playheadMs = playheadMs;
    inputs_.canvas = canvas;
    header_->setSubtitle(splitFileName(now->path));
    range_->setRange(now->startMs, now->startMs + now->durationMs);
    if (!key_->setSettings(now->chromaKey) || !mask_->setMask(now->mask)) return false;
    // The controls that can refuse a value are updated ahead of the plain sliders and choices. A
    // clip without sound has no voice controls to ask.
    if (voice_ && !voice_->setEffect(now->voiceEffect)) return false;
    if (!effects_->setEntries(now->effects)) return false;
    // The segmentation panel is given no value; it is only told to refresh itself.
    segmentation_->refresh();
    // A speed change alters the duration too, so an undone one is shown both here and in the time
    // range above.
    speed_->setValue(now->speed);
    filter_->setCurrent(QVariant::fromValue(now->filter));
    if (volume_) volume_->setValue(now->volume);
    animIn_->setCurrent(QVariant::fromValue(now->animIn));
    animOut_->setCurrent(QVariant::fromValue(now->animOut));
    if (transform_) {
        std::optional<TransformSectionModel> model = transformModelFor(*inputs_.controller, now->id, playheadMs, canvas);
        if (!model || !transform_->update(std::move(*model), playheadMs, canvas)) return false;
    }
    return true;
}

}  // namespace cutloom
