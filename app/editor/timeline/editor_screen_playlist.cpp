// The preview's playlist of the main track: which file each piece plays, from where, at which
// rate, and the gaps between.

#include "app/editor/preview/main_track_playlist.h"
#include "app/editor/timeline/editor_screen_state.h"
#include "app/model/speed_curve.h"

#include <QFileInfo>

namespace cutloom {

namespace {

bool isFileOnDisk(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

}  // namespace

std::optional<QString> EditorScreenState::reversedFileFor(const MainTrackPlacement& placement) const {
    const SourceAdjustments& adjustments = placement.adjustments;
    if (!adjustments.reversed || !adjustments.reversedPath || !isFileOnDisk(*adjustments.reversedPath)) {
        return std::nullopt;
    }
    return *adjustments.reversedPath;
}

QString EditorScreenState::playbackPathOfAsset(const QString& assetId) const {
    const auto asset = assets_.constFind(assetId);
    if (asset == assets_.cend()) return QString();
    // A proxy that was removed (or never finished) would leave the player waiting on a file that
    // cannot open and showing black: play the original then.
    if (asset->proxyPath && isFileOnDisk(*asset->proxyPath)) return *asset->proxyPath;
    return asset->localPath;
}

PlaylistItem EditorScreenState::playbackItemFor(const MainTrackPlacement& placement, qint64 extraGapMs) const {
    const SourceAdjustments& adjustments = placement.adjustments;
    const qint64 span = placement.spanMs();
    // The first instant of the piece that is not under the previous piece's transition.
    const qint64 a = placement.sourceTimeAt(placement.overlapMs);
    double rate = adjustments.speed;
    if (adjustments.speedCurve != SpeedCurve::none && span > 0) {
        rate = adjustments.speed * speedCurveValueAt(adjustments.speedCurve, double(a) / double(span));
    }
    PlaylistItem item;
    item.rate = rate;
    item.gapMs = extraGapMs + adjustments.holdMs;
    if (const std::optional<QString> reversed = reversedFileFor(placement)) {
        // The reversed file holds exactly the segment, played forwards.
        item.path = *reversed;
        item.inMs = a;
        item.outMs = span;
    } else {
        item.path = playbackPathOfAsset(placement.segment.assetId);
        item.inMs = placement.segment.startMs + a;
        item.outMs = placement.segment.endMs;
    }
    return item;
}

QList<PlaylistItem> EditorScreenState::buildMainTrackPlaylist() const {
    if (!controller_) return {};
    return mainTrackPlaylist(controller_->previewMainTrack(), [this](const MainTrackPlacement& p, qint64 extraGapMs) {
        return playbackItemFor(p, extraGapMs);
    });
}

PreviewFrameRule EditorScreenState::previewFrameRule() const {
    PreviewFrameRule rule;
    rule.sourceFps = [this](const MainTrackPlacement& p) -> std::optional<double> {
        // A reversed copy's frames stand on the source's frames mirrored, not on a grid from its start.
        if (reversedFileFor(p)) return std::nullopt;
        const auto asset = assets_.constFind(p.segment.assetId);
        if (asset == assets_.cend()) return std::nullopt;
        return asset->fps;
    };
    rule.playsReversedFile = [this](const MainTrackPlacement& p) { return reversedFileFor(p).has_value(); };
    return rule;
}

std::optional<qint64> EditorScreenState::playheadFromPlayer(std::optional<qsizetype> index, qint64 positionMs,
                                                            std::optional<qint64> gapClockMs) const {
    if (!controller_) return std::nullopt;
    return cutloom::playheadFromPlayer(controller_->previewMainTrack(), index, positionMs, gapClockMs,
                                       [this](const MainTrackPlacement& p) { return reversedFileFor(p).has_value(); });
}

}  // namespace cutloom
