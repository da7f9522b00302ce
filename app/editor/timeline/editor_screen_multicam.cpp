// The editor screen's commands around compound pieces: registering a merged file and expanding
// the selected compound piece; and the asset lengths the angle switch keeps a range within.

#include "app/editor/timeline/editor_screen_state.h"

namespace cutloom {

void EditorScreenState::registerMergedAsset(const MediaAsset& asset, const std::optional<Transcript>& transcript) {
    assets_.insert(asset.id, asset);
    if (transcript) transcripts_.insert(asset.id, *transcript);
}

void EditorScreenState::expandSelectedCompound() {
    if (!controller_) return;
    const std::optional<SelectionRef>& primary = controller_->primarySelection();
    if (!primary || primary->kind != SelectionKind::segment || !primary->id) return;
    controller_->expandCompoundClip(*primary->id);
}

EditorController::AssetDurationLookup EditorScreenState::assetDurationLookup() const {
    QPointer<const EditorScreenState> self(this);
    return [self](const QString& assetId) -> std::optional<qint64> {
        if (!self) return std::nullopt;
        const auto asset = self->assets_.constFind(assetId);
        if (asset == self->assets_.cend() || asset->durationMs <= 0) return std::nullopt;
        return asset->durationMs;
    };
}

}  // namespace cutloom
