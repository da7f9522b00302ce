/*
 * Builds the three look tabs from the same parts: a loop over an enum makes a payload, its actions
 * and a tile per value, and a LookTabList wraps the resulting grid. Taps and add clicks go out
 * through the service callbacks. Selection comes back separately, when the controller's changed
 * signal makes the list compare each tile's payload with the running preview. Tiles and lists hold
 * copies of the services, so whatever the callbacks capture must stay valid as long as these
 * widgets can call them.
 */
#include "app/editor/panels/looks/look_tabs.h"

#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/looks/effect_glyphs.h"
#include "app/editor/panels/looks/look_pictures.h"
#include "app/editor/panels/panel_controls.h"
#include "app/l10n/enum_label.h"
#include "app/l10n/localizations.h"
#include "app/model/enum_traits.h"
#include "app/render/grade_math.h"
#include "app/ui/shared_controls.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace cutloom {

namespace {

// The length is passed along because a string_view need not end in a null character.
QString valueName(auto value) {
    const std::string_view name = enumNameView(value);
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// Both actions capture the services and the payload by value, since the builder's references are
// gone by the time of a click. An unset service turns its action into a no-op. The selected flag
// is left to refreshSelection.
AssetTileInput lookInput(const LookTabServices& services, const AssetDrop& payload, const QString& label) {
    AssetTileInput input;
    input.label = label;
    input.onTap = [services, payload] {
        if (services.togglePreview) services.togglePreview(payload);
    };
    input.onAdd = [services, payload] {
        if (services.apply) services.apply(payload);
    };
    return input;
}

// The glyph centred on a dark card, as the effect tiles show it.
class GlyphPreview : public QLabel {
public:
    explicit GlyphPreview(const QIcon& icon) {
        setAlignment(Qt::AlignCenter);
        setAutoFillBackground(true);
        setStyleSheet(QStringLiteral("background: #23232B;"));
        setPixmap(icon.pixmap(36, 36));
    }
};

}  // namespace

// The order of the tests decides. If the target has this preset while another look is previewed,
// the second test answers false before the target is considered. An empty targetPreset gives
// false.
bool filterTileSelected(FilterPreset preset, bool previewingThis, bool anyPreview, std::optional<FilterPreset> targetPreset) {
    if (previewingThis) return true;
    if (anyPreview) return false;
    return targetPreset && *targetPreset == preset;
}

LookTabList::LookTabList(LookTabServices services, QList<QWidget*> children, QWidget* parent)
    : QScrollArea(parent), services_(std::move(services)) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);
    // Adding a child to the layout also makes the list its owner. findChildren searches below an
    // object and leaves out the object itself, so a tile must already sit inside a grid or another
    // container to be collected; one passed directly would show but never be refreshed.
    for (QWidget* child : children) {
        column->addWidget(child);
        for (LookTile* tile : child->findChildren<LookTile*>()) tiles_ << tile;
    }
    // Takes up spare height, so a short list stays at the top of the viewport.
    column->addStretch(1);
    setWidget(list);
    // Asked once, at construction; a different controller returned later is not followed. With
    // none, every tile ends up unselected.
    controller_ = services_.controller ? services_.controller() : nullptr;
    if (controller_) connect(controller_.data(), &EditorController::changed, this, &LookTabList::refreshSelection);
    // The signal reports later changes only, so the state at opening has to be read here.
    refreshSelection();
}

// Runs over all tiles on each controller change. Tiles without a filter payload are selected by
// the preview alone; filter tiles also consider the target's stored preset.
void LookTabList::refreshSelection() {
    const bool anyPreview = controller_ && controller_->insertPreview().has_value();
    std::optional<FilterPreset> targetPreset;
    bool targetRead = false;
    for (LookTile* tile : std::as_const(tiles_)) {
        const bool previewing = anyPreview && services_.isPreviewing && services_.isPreviewing(tile->payload());
        if (const FilterPresetDrop* filter = tile->payload().as<FilterPresetDrop>()) {
            // The target is read at most once per pass, at the first filter tile, and not at all
            // during a preview, when filterTileSelected would ignore it. The flag is set before
            // the id is tested, so a missing target is not asked for again at every tile.
            if (!targetRead && !anyPreview && controller_ && services_.targetSegmentId) {
                targetRead = true;
                if (const std::optional<QString> id = services_.targetSegmentId()) {
                    targetPreset = controller_->document().adjustmentsFor(*id).filter;
                }
            }
            tile->setSelected(filterTileSelected(filter->preset, previewing, anyPreview, targetPreset));
        } else {
            tile->setSelected(previewing);
        }
    }
}

// Ends whatever insert preview the controller holds, including one that no tile of this list
// began.
void LookTabList::leaveEvent(QEvent* event) {
    QScrollArea::leaveEvent(event);
    if (controller_ && controller_->insertPreview()) controller_->clearInsertPreview();
}

// The page is returned without a parent, as in the other two builders, so the caller has to place
// it in a widget tree or delete it.
LookTabList* buildEffectsTab(const LookTabServices& services, const AppLocalizations& l10n) {
    QList<QWidget*> tiles;
    for (EffectType type : enumValues<EffectType>()) {
        const AssetDrop payload = AssetDrop::effect(type);
        const QString name = effectTypeDisplayName(type);
        // The tile and its actions get the same payload, so the one refreshSelection passes to
        // isPreviewing matches the one togglePreview received.
        auto* tile = new LookTile(new GlyphPreview(effectTypeIcon(type)), lookInput(services, payload, name), payload,
                                  effectTypeIcon(type), services.dragChip);
        tile->setObjectName(QStringLiteral("effectTile-") + valueName(type));
        tiles << tile;
    }
    auto* grid = new AssetTileGrid(tiles);
    grid->setObjectName(QStringLiteral("libraryEffectGrid"));
    auto* page = new LookTabList(services, {new PanelSectionTitle(l10n.effectsLabel()), grid, new PanelHint(l10n.previewAssetHint()),
                                            new PanelHint(l10n.dragOntoClipTimeline())});
    page->setObjectName(QStringLiteral("libraryEffectTab"));
    return page;
}

LookTabList* buildTransitionsTab(const LookTabServices& services, const AppLocalizations& l10n) {
    QList<QWidget*> tiles;
    for (TransitionType type : enumValues<TransitionType>()) {
        if (type == TransitionType::cut) continue;
        const AssetDrop payload = AssetDrop::transition(type);
        // This tile makes its own payload from the type. The one built above feeds only the
        // actions, and both must come from the same AssetDrop::transition call for the selection
        // to match.
        auto* tile = new TransitionTile(type, lookInput(services, payload, enumLabel(type).value_or(label(type))), services.dragChip);
        tile->setObjectName(QStringLiteral("transitionTile-") + valueName(type));
        tiles << tile;
    }
    auto* grid = new AssetTileGrid(tiles);
    grid->setObjectName(QStringLiteral("libraryTransitionGrid"));
    auto* page = new LookTabList(services, {new PanelSectionTitle(l10n.transitionsLabel()), grid,
                                            new PanelHint(l10n.previewAssetHint()), new PanelHint(l10n.dragOntoJoinBetween())});
    page->setObjectName(QStringLiteral("libraryTransitionTab"));
    return page;
}

LookTabList* buildFiltersTab(const LookTabServices& services, const AppLocalizations& l10n, QWidget* lut) {
    QList<QWidget*> tiles;
    for (FilterPreset preset : enumValues<FilterPreset>()) {
        const AssetDrop payload = AssetDrop::filterPreset(preset);
        // Starts from default adjustments and changes the filter alone, so the sample shows the
        // preset without a clip's other settings.
        const ColorMatrix matrix = adjustmentColorMatrix(SourceAdjustments().copyWith({.filter = preset}));
        auto* tile = new LookTile(new FilterSampleView(matrix), lookInput(services, payload, enumLabel(preset).value_or(label(preset))),
                                  payload, shellIcon(QStringLiteral("filter_vintage")), services.dragChip);
        tile->setObjectName(QStringLiteral("filterTile-") + valueName(preset));
        tiles << tile;
    }
    auto* grid = new AssetTileGrid(tiles);
    grid->setObjectName(QStringLiteral("libraryFilterGrid"));
    QList<QWidget*> children{new PanelSectionTitle(l10n.colorFilters()), grid, new PanelHint(l10n.previewAssetHint()),
                             new PanelHint(l10n.appliesSelectedMainVideo()), new PanelSectionTitle(QStringLiteral("LUT"))};
    // A null card is left out, and the "LUT" title is then the last row.
    if (lut) children << lut;
    auto* page = new LookTabList(services, children);
    page->setObjectName(QStringLiteral("libraryFilterTab"));
    return page;
}

}  // namespace cutloom
