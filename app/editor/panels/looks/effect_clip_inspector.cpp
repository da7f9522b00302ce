/*
 * Shows one effect clip and writes edits of its time range and strength back to the document. The
 * clip is looked up by id through clip() for each edit and each update, so no copy of it is kept
 * beyond its type. Edits go through commit() to the controller, and updateShown() brings document
 * values back into the fields or returns false when the widgets no longer fit.
 */
#include "app/editor/panels/looks/effect_clip_inspector.h"

#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/inspector_frame.h"
#include "app/editor/panels/looks/effect_glyphs.h"
#include "app/editor/panels/panel_controls.h"
#include "app/l10n/localizations.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QPointer>
#include <QVBoxLayout>

namespace cutloom {

EffectClipInspector::EffectClipInspector(const InspectorInputs& inputs, QWidget* parent)
    : RoutedInspector(parent), inputs_(inputs) {
    setObjectName(QStringLiteral("effectClipInspector"));
    const auto l10n = AppLocalizations::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const std::optional<EffectClip> now = clip();
    if (now) type_ = now->type;
    header_ = new InspectorHeader(shellIcon(QStringLiteral("auto_awesome"), theme::accent),
                                  l10n->effectLabel(effectTypeDisplayName(type_)), l10n->appliesEveryLayerBelow(), nullptr, this);
    column->addWidget(header_);
    // With the clip gone only the header exists, titled with the default type, and range_ and
    // strength_ stay null.
    if (!now) return;
    QPointer<EffectClipInspector> self(this);
    range_ = new TimeRangeFields(now->startMs, now->startMs + now->durationMs, [self](qint64 start, qint64 end) {
        if (!self) return;
        if (const std::optional<EffectClip> c = self->clip()) {
            // The fields speak in start and end, the clip in start and duration: 2000 to 3500 is
            // stored as start 2000, duration 1500.
            self->commit(c->copyWith({.startMs = start, .durationMs = end - start}), QStringLiteral("range"));
        }
    }, this);
    column->addWidget(range_);
    strength_ = new LabeledSlider(l10n->strengthLabel(), now->strength, 0, 1, [self](double v) {
        if (!self) return;
        if (const std::optional<EffectClip> c = self->clip()) self->commit(c->copyWith({.strength = v}), QStringLiteral("k"));
    }, {}, std::nullopt, this);
    strength_->setObjectName(QStringLiteral("effectClipStrength"));
    column->addWidget(strength_);
}

std::optional<EffectClip> EffectClipInspector::clip() const {
    if (!inputs_.controller) return std::nullopt;
    for (const EffectClip& e : inputs_.controller->document().effects) {
        if (e.id == inputs_.id) return e;
    }
    return std::nullopt;
}

void EffectClipInspector::commit(const EffectClip& clip, const QString& field) {
    if (inputs_.controller) inputs_.controller->updateItem(clip, clip.id + QLatin1Char('-') + field);
}

bool EffectClipInspector::updateShown(qint64, QSize) {
    const std::optional<EffectClip> now = clip();
    // A clip that has vanished leaves the fields as they are and does not ask for a rebuild.
    if (!now) return true;
    // Another effect type is another title: built anew.
    if (now->type != type_ || !range_) return false;
    range_->setRange(now->startMs, now->startMs + now->durationMs);
    strength_->setValue(now->strength);
    return true;
}

}  // namespace cutloom
