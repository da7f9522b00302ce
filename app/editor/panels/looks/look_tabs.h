#pragma once
// The three look tabs of the editor's side panel: effects (one tile per EffectType), transitions
// (one TransitionTile per TransitionType but cut) and filters (one tile per FilterPreset, then the
// reel's LUT). A tap on a tile previews the look over a short window (a second tap ends it), the
// add button or "+" applies it, a drag carries it to the timeline or the preview. Each tab is one
// scrolling list; the pointer leaving it ends the insert preview. The tiles' selection follows the
// controller: the previewed tile, or, with no preview, the filter of the adjust tab's target clip.
//
// The panel's state reaches the tabs only through LookTabServices, so the tabs know nothing of the
// panel around them. UI thread only.

#include "app/editor/edits/asset_drop.h"
#include "app/editor/panels/looks/look_tile.h"

#include <QPointer>
#include <QScrollArea>
#include <functional>
#include <optional>

namespace cutloom {

class AppLocalizations;
class EditorController;

struct LookTabServices {
    std::function<EditorController*()> controller;
    std::function<bool(const AssetDrop&)> isPreviewing;
    std::function<void(const AssetDrop&)> togglePreview;
    std::function<void(const AssetDrop&)> apply;
    // The main-track piece the filter tiles show the preset of when nothing is previewed.
    std::function<std::optional<QString>()> targetSegmentId;
    DragChipFunction dragChip;
};

// Whether a filter tile shows selected: while its preset is previewed; with no insert preview, when
// the target piece has that preset (a piece without one: none); never while another look is previewed.
bool filterTileSelected(FilterPreset preset, bool previewingThis, bool anyPreview, std::optional<FilterPreset> targetPreset);

class LookTabList : public QScrollArea {
    Q_OBJECT
public:
    LookTabList(LookTabServices services, QList<QWidget*> children, QWidget* parent = nullptr);
    const QList<LookTile*>& tiles() const { return tiles_; }
    // Reads every tile's selected flag again (the controller's changes call it).
    void refreshSelection();

protected:
    void leaveEvent(QEvent* event) override;

private:
    LookTabServices services_;
    QPointer<EditorController> controller_;
    QList<LookTile*> tiles_;
};

LookTabList* buildEffectsTab(const LookTabServices& services, const AppLocalizations& l10n);
LookTabList* buildTransitionsTab(const LookTabServices& services, const AppLocalizations& l10n);
// `lut` (the reel's LUT card) ends the list under the "LUT" title.
LookTabList* buildFiltersTab(const LookTabServices& services, const AppLocalizations& l10n, QWidget* lut);

}  // namespace cutloom
