// The preview's audio meters: the levels of what plays at the playhead, from the loaded waveforms.

#include "app/editor/timeline/editor_screen_state.h"

namespace cutloom {

PreviewLevels EditorScreenState::measureLevels() const {
    if (!controller_) return {};
    const ReelDocument document = controller_->previewDocument().withoutDisabledClips();
    const auto pathOf = [this](const QString& assetId) -> std::optional<QString> {
        const auto asset = assets_.constFind(assetId);
        if (asset == assets_.cend()) return std::nullopt;
        return asset->localPath;
    };
    const auto peaksOf = [this](const QString& path) -> const WaveformPeaks* {
        const auto found = waveforms_.constFind(path);
        return found == waveforms_.cend() ? nullptr : &*found;
    };
    return measurePreviewLevels(document, pathOf, playheadMs_, controller_->previewMainTrack(), peaksOf);
}

}  // namespace cutloom
