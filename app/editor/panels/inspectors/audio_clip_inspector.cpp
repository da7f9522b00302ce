/*
 * Shows one audio clip's settings and writes edits back to the document. The inspector keeps the
 * clip's id rather than the clip: the range, volume, fade and voice callbacks look it up again in
 * the controller's document, change that copy and pass it to commit(). Values come back through
 * updateShown(), which sets them on the existing controls or returns false to ask for a rebuild.
 * If the clip or the controller is missing at construction, only the header is built and the other
 * widget pointers stay null.
 */
#include "app/editor/panels/inspectors/audio_clip_inspector.h"

#include "app/editor/panels/beats/beat_panel.h"

#include "app/core/shared_functions.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/inspector_frame.h"
#include "app/editor/panels/inspector_section.h"
#include "app/editor/panels/inspectors/clip_sections.h"
#include "app/editor/panels/inspectors/voice_effect_controls.h"
#include "app/editor/panels/inspectors/volume_keyframes_editor.h"
#include "app/editor/panels/panel_controls.h"
#include "app/l10n/enum_label.h"
#include "app/l10n/localizations.h"
#include "app/tools/process_runner.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

namespace cutloom {

namespace {

// Upper end of both fade sliders; fades are held in milliseconds, so this is 5 seconds.
constexpr double kMaxFadeMs = 5000;

QString subtitleOf(const AudioClip& clip) { return !clip.label.isEmpty() ? clip.label : splitFileName(clip.path); }

}  // namespace

QString audioRoleIconName(AudioRole role) {
    switch (role) {
    case AudioRole::music: return QStringLiteral("music_note");
    case AudioRole::sfx: return QStringLiteral("equalizer");
    case AudioRole::voiceOver: return QStringLiteral("mic");
    }
    // Reached only by a value outside the three roles; the switch has no default, so a compiler
    // can warn when a new role is not handled.
    return QStringLiteral("audiotrack");
}

AudioClipInspector::AudioClipInspector(const InspectorInputs& inputs, QWidget* parent, const SoundPanelServices& sound)
    : RoutedInspector(parent), inputs_(inputs) {
    setObjectName(QStringLiteral("audioClipInspector"));
    const auto l10n = AppLocalizations::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const std::optional<AudioClip> now = clip();
    // With no clip to ask, the music role merely gives the header a glyph and a title.
    const AudioRole role = now ? now->role : AudioRole::music;
    header_ = new InspectorHeader(shellIcon(audioRoleIconName(role), theme::accent), enumLabel(role).value_or(label(role)),
                                  now ? subtitleOf(*now) : QString(), nullptr, this);
    column->addWidget(header_);
    if (!now || !inputs_.controller) return;
    QPointer<AudioClipInspector> self(this);
    // Applies a change to the clip as it is now, not as it was when the control was built, so
    // edits made to other fields since then are kept. The guarded pointer turns a late callback
    // into a no-op once the inspector is gone.
    const ClipEdit<AudioClip> edit = [self](const std::function<AudioClip(const AudioClip&)>& change, const QString& suffix) {
        if (!self) return;
        if (const std::optional<AudioClip> c = self->clip()) self->commit(change(*c), suffix);
    };

    range_ = new TimeRangeFields(now->startMs, now->startMs + now->durationMs, [self](qint64 start, qint64 end) {
        if (!self) return;
        // A range that is empty or reversed is dropped, as it would give a duration of zero or
        // less. A start of 2000 and an end of 5000 are stored as start 2000, duration 3000.
        if (const std::optional<AudioClip> c = self->clip(); c && end > start) {
            self->commit(c->copyWith({.startMs = start, .durationMs = end - start}), QStringLiteral("range"));
        }
    }, this);
    column->addWidget(range_);

    volume_ = makeVolumeSlider<AudioClip>(now->volume, edit, this);
    volume_->setObjectName(QStringLiteral("audioVolume"));
    // Makes the callback for either fade; the flag picks both the field written and the key
    // suffix, so the two sliders commit under different keys.
    const auto fade = [self](bool in) {
        return [self, in](double v) {
            if (!self) return;
            if (const std::optional<AudioClip> c = self->clip()) {
                const qint64 ms = roundHalfAway(v);
                self->commit(in ? c->copyWith({.fadeInMs = ms}) : c->copyWith({.fadeOutMs = ms}),
                             in ? QStringLiteral("fi") : QStringLiteral("fo"));
            }
        };
    };
    fadeIn_ = new LabeledSlider(l10n->fadeIn(), double(now->fadeInMs), 0, kMaxFadeMs, fade(true), fadeSecondsText, std::nullopt, this);
    fadeIn_->setObjectName(QStringLiteral("audioFadeIn"));
    fadeOut_ = new LabeledSlider(l10n->fadeOut(), double(now->fadeOutMs), 0, kMaxFadeMs, fade(false), fadeSecondsText, std::nullopt, this);
    fadeOut_->setObjectName(QStringLiteral("audioFadeOut"));
    volumeSection_ = new InspectorSection(
        l10n->volumeLabel(), {volume_, fadeIn_, fadeOut_},
        [self] {
            if (!self) return;
            if (const std::optional<AudioClip> c = self->clip()) {
                // One commit clears the volume points along with the slider volume and both fades,
                // although the points are edited in the section below.
                self->commit(c->copyWith({.volumeKeyframes = std::vector<VolumePoint>{}, .volume = 1.0, .fadeInMs = qint64(0),
                                          .fadeOutMs = qint64(0)}),
                             QStringLiteral("vol-reset"));
            }
        },
        nullptr, true, QStringLiteral("audioVolumeSection"), this);
    column->addWidget(volumeSection_);

    // Unlike the sliders, this editor hands over a whole changed clip, which is committed as it
    // comes.
    points_ = new VolumeKeyframesEditor(*now, inputs_.playheadMs, [self](const AudioClip& next, const QString& field) {
        if (self) self->commit(next, field);
    }, this);
    column->addWidget(new InspectorSection(l10n->volumeKeyframes2(), {points_}, {}, nullptr, true, QString(), this));

    voice_ = addVoiceSection<AudioClip>(now->voiceEffect, true, edit, column, this, &voiceSection_);

    BeatPanelState::Services beats;
    beats.sound = sound;
    beats.runWithErrorNotice = inputs_.runWithErrorNotice;
    // The panel gets the controller and the clip's id instead of a copy of the clip; updateShown()
    // passes it no values.
    beats_ = new BeatPanel(*inputs_.controller, inputs_.id, std::move(beats), this);
    beatSection_ = new InspectorSection(l10n->beatSync(), {beats_}, {}, nullptr, true, QStringLiteral("beatSection"), this);
    column->addWidget(beatSection_);
}

// None when the controller is gone or the document no longer has a clip with this id; callers
// treat both alike and do nothing.
std::optional<AudioClip> AudioClipInspector::clip() const {
    return inputs_.controller ? findClip(inputs_.controller->document().audio, inputs_.id) : std::nullopt;
}

// The key joins clip id and field: clip "a1" with field "fi" commits under "a1-fi".
void AudioClipInspector::commit(const AudioClip& clip, const QString& field) {
    if (inputs_.controller) inputs_.controller->replaceAudioClip(clip, clip.id + QLatin1Char('-') + field);
}

bool AudioClipInspector::updateShown(qint64 playheadMs, QSize canvas) {
    Q_UNUSED(canvas);
    const std::optional<AudioClip> now = clip();
    // A vanished clip is tested before the null controls, so an inspector that has only its header
    // reports true and is not rebuilt while there is still nothing to show.
    if (!now) return true;
    // The clip is there but the controls were never built, so only a rebuild can show it.
    if (range_ == nullptr) return false;
    inputs_.playheadMs = playheadMs;
    // Asked before any other control is touched: when the voice rows must change, the inspector is
    // to be replaced and setting the rest would be wasted.
    if (!voice_->setEffect(now->voiceEffect)) return false;
    header_->setSubtitle(subtitleOf(*now));
    range_->setRange(now->startMs, now->startMs + now->durationMs);
    volume_->setValue(now->volume);
    fadeIn_->setValue(double(now->fadeInMs));
    fadeOut_->setValue(double(now->fadeOutMs));
    points_->setInputs(*now, playheadMs);
    return true;
}

}  // namespace cutloom
