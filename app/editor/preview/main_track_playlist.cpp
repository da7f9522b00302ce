#include "app/editor/preview/main_track_playlist.h"

#include <algorithm>
#include <cmath>

namespace cutloom {

QList<PlaylistItem> mainTrackPlaylist(const MainTrack& track, const PlaybackItemFunction& itemFor) {
    QList<PlaylistItem> items;
    if (track.placements.empty()) {
        // An empty reel that still has a length (clips beyond the pieces) plays that length of time.
        items.append(PlaylistItem{QString(), 0, 0, 1.0, track.durationMs()});
        return items;
    }
    const std::size_t count = track.placements.size();
    items.reserve(qsizetype(count) + track.hasLeadingGap());
    for (std::size_t i = 0; i < count; ++i) {
        const qint64 extraGap = i + 1 < count ? track.placements[i + 1].leadInGapMs : track.tailGapMs();
        items.append(itemFor(track.placements[i], extraGap));
    }
    if (track.hasLeadingGap()) {
        // The first frame of the first piece stands during the leading gap.
        const PlaylistItem& first = items.front();
        items.prepend(PlaylistItem{first.path, first.inMs, first.inMs, 1.0, track.placements.front().leadInGapMs});
    }
    return items;
}

std::optional<MainTrackPlaylistStart> playlistStartAt(const MainTrack& track, qint64 timeMs) {
    if (track.durationMs() <= 0) return std::nullopt;
    const int leading = track.hasLeadingGap();
    if (track.placements.empty() || (leading && timeMs < track.placements.front().startMs)) {
        return MainTrackPlaylistStart{0, 0, std::max<qint64>(timeMs, 1)};
    }
    std::size_t at = 0;
    for (std::size_t i = track.placements.size(); i-- > 0;) {
        const MainTrackPlacement& p = track.placements[i];
        if (p.startMs + p.overlapMs <= timeMs) {
            at = i;
            break;
        }
    }
    const MainTrackPlacement& p = track.placements[at];
    const qint64 into = timeMs - p.startMs;
    const qint64 a = p.sourceTimeAt(p.overlapMs);
    const qint64 offset = std::clamp<qint64>(p.sourceTimeAt(into) - a, 0, std::max<qint64>(0, p.spanMs() - a));
    const qint64 gapOffset = std::max<qint64>(0, into - (p.lengthMs - p.adjustments.holdMs));
    return MainTrackPlaylistStart{qsizetype(leading) + qsizetype(at), offset, gapOffset};
}

qint64 coveringFrameStartMs(double sourceMs, std::optional<double> fps) {
    if (!fps || !(*fps > 0)) return qint64(std::llround(sourceMs));
    // A hair over the division keeps a time that lies on a frame's start in that frame.
    const double frame = std::floor(sourceMs * *fps / 1000 + 1e-6);
    return qint64(std::llround(frame * 1000 / *fps));
}

std::optional<MainTrackPlaylistStart> playlistStartAt(const MainTrack& track, qint64 timeMs, const PreviewFrameRule& rule) {
    const std::optional<MainTrackPlaylistStart> plain = playlistStartAt(track, timeMs);
    if (!plain || rule.fps < 1) return plain;
    const qint64 frame = outputFrameShownAt(timeMs, rule.fps);
    const std::optional<std::size_t> at = track.placementAtFrame(frame, rule.fps);
    if (!at) return plain;
    const MainTrackPlacement& p = track.placements[*at];
    const bool reversedFile = rule.playsReversedFile && rule.playsReversedFile(p);
    // A hold and the gap after a piece play as the item's gap; a piece reversed without its copy
    // plays its source forwards here: both start as before.
    if ((*at == std::size_t(plain->index - track.hasLeadingGap()) && plain->gapOffsetMs > 0) ||
        (p.adjustments.reversed && !reversedFile)) {
        return plain;
    }
    const std::optional<double> sourceFps = rule.sourceFps ? rule.sourceFps(p) : std::nullopt;
    // Without the file's frame rate the player is sent to the time asked for, in the grid's piece.
    if (!sourceFps && *at == std::size_t(plain->index - track.hasLeadingGap())) return plain;
    const double sourceMs = p.pictureSourceMsAtFrame(frame, rule.fps, reversedFile);
    const qint64 start = coveringFrameStartMs(sourceMs, sourceFps);
    // The item's in point: the piece's first instant that is not under the previous transition.
    const qint64 a = p.sourceTimeAt(p.overlapMs);
    const qint64 in = reversedFile ? a : p.segment.startMs + a;
    return MainTrackPlaylistStart{qsizetype(track.hasLeadingGap()) + qsizetype(*at), start - in, 0};
}

qint64 placementTimeAt(const MainTrackPlacement& placement, double sourceOffsetMs) {
    const double f = std::clamp(sourceOffsetMs, 0.0, double(placement.spanMs()));
    return qint64(std::llround(placement.mapSourceOffset(f)));
}

std::optional<qint64> playheadFromPlayer(const MainTrack& track, std::optional<qsizetype> index, qint64 positionMs,
                                         std::optional<qint64> gapClockMs, const PlaysReversedFile& playsReversedFile) {
    if (!index || *index < 0) return std::nullopt;
    const qsizetype k = *index - track.hasLeadingGap();
    if (k >= qsizetype(track.placements.size())) return std::nullopt;
    qint64 t = 0;
    if (k < 0) {
        t = gapClockMs.value_or(0);
    } else {
        const MainTrackPlacement& p = track.placements[std::size_t(k)];
        if (gapClockMs) {
            t = p.startMs + p.lengthMs - p.adjustments.holdMs + *gapClockMs;
        } else {
            const bool reversedFile = playsReversedFile && playsReversedFile(p);
            const qint64 f = reversedFile ? positionMs : positionMs - p.segment.startMs;
            t = p.startMs + placementTimeAt(p, double(f));
        }
    }
    return std::clamp<qint64>(t, 0, track.durationMs());
}

}  // namespace cutloom
