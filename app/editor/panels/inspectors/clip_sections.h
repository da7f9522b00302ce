#pragma once
// The rows and sections that the image, video and audio clip inspectors share, built once over the
// clip type: the lookup of a clip by id in the document's list, and the mask, chroma-key, volume
// and voice-effect controls, each committing through the inspector's edit function (the clip as it
// is now, changed, under the key suffix given). UI thread only.

#include "app/core/shared_functions.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/inspector_section.h"
#include "app/editor/panels/inspectors/keying_controls.h"
#include "app/editor/panels/inspectors/voice_effect_controls.h"
#include "app/editor/panels/panel_controls.h"
#include "app/l10n/localizations.h"
#include "app/ui/shared_controls.h"

#include <QLayout>
#include <functional>
#include <optional>
#include <vector>

namespace cutloom {

// Applies `change` to the clip as it is now and commits it with the suffix; nothing when it is gone.
template <class Clip>
using ClipEdit = std::function<void(const std::function<Clip(const Clip&)>& change, const QString& suffix)>;

// The first clip with the id in a list of the document.
template <class Clip>
std::optional<Clip> findClip(const std::vector<Clip>& clips, const QString& id) {
    for (const Clip& c : clips) {
        if (c.id == id) return c;
    }
    return std::nullopt;
}

// The mask editor in its closed "maskSection"; reports commit as "mask-" + field.
template <class Clip>
MaskEditor* addMaskSection(const std::optional<ClipMask>& mask, ClipEdit<Clip> edit, QLayout* column, QWidget* owner,
                           InspectorSection** section) {
    auto* editor = new MaskEditor(mask, [edit](const std::optional<ClipMask>& next, const QString& field) {
        edit([&](const Clip& c) { return c.copyWith({.mask = next}); }, QStringLiteral("mask-") + field);
    }, owner);
    *section = new InspectorSection(AppLocalizations::of(owner)->maskLabel(), {editor}, {}, nullptr, false,
                                    QStringLiteral("maskSection"), owner);
    column->addWidget(*section);
    return editor;
}

// The chroma-key controls in their closed "chromaKeySection" (after `leading`, when given); reports
// commit as "ck-" + field.
template <class Clip>
ChromaKeyControls* addChromaKeySection(const std::optional<ChromaKeySettings>& key, ClipEdit<Clip> edit, QLayout* column,
                                       QWidget* owner, InspectorSection** section, QWidget* leading = nullptr) {
    auto* controls = new ChromaKeyControls(key, [edit](const std::optional<ChromaKeySettings>& next, const QString& field) {
        edit([&](const Clip& c) { return c.copyWith({.chromaKey = next}); }, QStringLiteral("ck-") + field);
    }, owner);
    QList<QWidget*> rows{controls};
    if (leading) rows.prepend(leading);
    *section = new InspectorSection(AppLocalizations::of(owner)->removeBackground(), rows, {}, nullptr, false,
                                    QStringLiteral("chromaKeySection"), owner);
    column->addWidget(*section);
    return controls;
}

// The clip's volume, 0 to 200 %, committed as "vol".
template <class Clip>
LabeledSlider* makeVolumeSlider(double volume, ClipEdit<Clip> edit, QWidget* owner) {
    return new LabeledSlider(AppLocalizations::of(owner)->volumeLabel(), volume, 0, 2, [edit](double v) {
        edit([v](const Clip& c) { return c.copyWith({.volume = v}); }, QStringLiteral("vol"));
    }, formatPercent, std::nullopt, owner);
}

// The voice effect chips in their "voiceSection", with the reset to the normal preset ("vfx-reset");
// changes commit as "vfx-" + field.
template <class Clip>
VoiceEffectControls* addVoiceSection(const VoiceEffect& effect, bool expanded, ClipEdit<Clip> edit, QLayout* column,
                                     QWidget* owner, InspectorSection** section) {
    auto* controls = new VoiceEffectControls(effect, [edit](const VoiceEffect& next, const QString& field) {
        edit([&](const Clip& c) { return c.copyWith({.voiceEffect = next}); }, QStringLiteral("vfx-") + field);
    }, owner);
    *section = new InspectorSection(
        AppLocalizations::of(owner)->voiceEffectLabel(), {controls},
        [edit] {
            edit([](const Clip& c) { return c.copyWith({.voiceEffect = VoiceEffect{VoicePreset::normal, 0.5}}); },
                 QStringLiteral("vfx-reset"));
        },
        nullptr, expanded, QStringLiteral("voiceSection"), owner);
    column->addWidget(*section);
    return controls;
}

}  // namespace cutloom
