#pragma once
// The main track as a player playlist, and the arithmetic that ties the two together in both
// directions: where a playlist starts for a timeline time (item, offset into its source, offset
// into its gap), and which timeline time the player's reports (item index, position in the open
// file, gap clock) stand for.
//
// Layout of the playlist: one leading gap item when the track begins with a gap (it shows the
// first frame of the first piece), then one item per placement, each followed by the next
// placement's lead-in gap (or, for the last, the tail up to the minimum length) plus its own hold.
// A track without pieces plays as one pure gap of its length.
//
// Pure, any thread.

#include "app/player/player_controller.h"
#include "app/model/main_track.h"

#include <QList>
#include <functional>
#include <optional>

namespace cutloom {

// How a playlist of the main track is started for a timeline time (PlayerController::playSequence).
struct MainTrackPlaylistStart {
    qsizetype index = 0;
    qint64 offsetMs = 0;     // into the item's source, from its in point
    qint64 gapOffsetMs = 0;  // into the item's gap; 0 when the time falls in its source
    bool operator==(const MainTrackPlaylistStart&) const = default;
};

// The item of one placement followed by `extraGapMs` of gap.
using PlaybackItemFunction = std::function<PlaylistItem(const MainTrackPlacement& placement, qint64 extraGapMs)>;
// Whether a placement plays from its reversed file (positions then count from the file's start).
using PlaysReversedFile = std::function<bool(const MainTrackPlacement& placement)>;

// The playlist of the track, with `itemFor` making the item of each placement.
QList<PlaylistItem> mainTrackPlaylist(const MainTrack& track, const PlaybackItemFunction& itemFor);

// Where playback starts for the timeline time; none when the track has no length. The piece is
// the last one whose start plus transition overlap is at or before the time (the first when none
// is); before the first piece (or on a track without pieces) the leading gap item starts at
// max(t, 1) into its gap.
std::optional<MainTrackPlaylistStart> playlistStartAt(const MainTrack& track, qint64 timeMs);

// The render's frame choice for the preview: the output's frame rate, and for a piece the frame
// rate of the file it plays (none when unknown) and whether that file is its reversed copy.
struct PreviewFrameRule {
    int fps = 30;
    std::function<std::optional<double>(const MainTrackPlacement& placement)> sourceFps;
    PlaysReversedFile playsReversedFile;
};
// Where playback starts to show at `timeMs` the picture the render shows there: the output frame
// on screen at that time (outputFrameShownAt) picks the piece as the render's grid does
// (MainTrack::placementAtFrame) and the source time as its frames do
// (MainTrackPlacement::pictureSourceMsAtFrame); the start is the beginning of the source frame that
// covers that time (the player shows the first frame at or after where it is sent), which may lie
// before the item's in point. Without a known source frame rate the start is playlistStartAt's
// when it falls in the same piece, else the frame's source time. Holds and gaps start as
// playlistStartAt does.
std::optional<MainTrackPlaylistStart> playlistStartAt(const MainTrack& track, qint64 timeMs, const PreviewFrameRule& rule);
// The source time (ms from the start of the file) at which a source frame of `fps` that covers
// `sourceMs` begins, to the nearest ms; `sourceMs` rounded when the rate is unknown.
qint64 coveringFrameStartMs(double sourceMs, std::optional<double> fps);

// Timeline ms inside the placement at which a source offset (ms from the segment start, clamped
// to the segment) plays, rounded to the nearest ms.
qint64 placementTimeAt(const MainTrackPlacement& placement, double sourceOffsetMs);

// The timeline time the player's state stands for, clamped to 0..the track's end; none without an
// item index or past the last placement. While an item's gap runs (a gap clock value) the time is
// the end of the placement's played part plus the clock; in the leading gap item it is the clock
// (0 before it runs).
std::optional<qint64> playheadFromPlayer(const MainTrack& track, std::optional<qsizetype> index, qint64 positionMs,
                                         std::optional<qint64> gapClockMs, const PlaysReversedFile& playsReversedFile = {});

}  // namespace cutloom
