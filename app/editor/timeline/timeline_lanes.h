#pragma once
// The timeline's rows and tiles as plain values: which lanes the reel shows (the non-audio tracks
// with the last document track on top, the captions lane, the main lane, then the audio tracks),
// the tile model of every item (span, label, colour, waveform, keyframe marks, handles) and where a
// dragged tile would land. The painted timeline, the snapping and the move operations all read the
// same lane list.
//
// Pure functions of the controller's current snapshot and the inputs the view hands in; nothing
// here paints, commits or keeps state. UI thread (the controller lives there).

#include "app/captions/caption_lines.h"
#include "app/data/rows.h"
#include "app/model/enums.h"
#include "app/model/reel_document.h"
#include "app/model/main_track.h"

#include <QColor>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace cutloom {

class EditorController;
class LaneGeometry;

enum class LaneIcon { film, filmStrip, smile, title, musicNote, sparkles, subtitles };

// The model of one clip tile.
struct LaneItem {
    std::optional<QString> waveformPath;  // the file whose waveform peaks the tile draws
    double speed = 1;                     // source-to-timeline speed that scales the waveform
    bool centredWaveform = false;         // audio clips: over the whole tile; others: along the bottom
    std::vector<qint64> markTimes;        // keyframe diamonds, ms on the reel
    std::optional<QString> id;            // none for the captions item
    SelectionKind kind = SelectionKind::segment;
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString label;
    QColor colour;
    bool trimmable = false;  // trim handles with the select tool
    bool movable = false;    // free drags in time and between tracks
    std::optional<QString> assetId;  // the asset whose thumbnail strip the tile shows
    std::optional<qint64> sourceInMs;
    std::optional<qint64> sourceOutMs;

    bool operator==(const LaneItem&) const = default;
};

// One row of the timeline.
struct TimelineLane {
    std::optional<TimelineTrack> mainTrack;  // the document's main-track record, main lane only
    bool isMain = false;
    QString label;
    LaneIcon icon = LaneIcon::film;
    std::vector<LaneItem> items;
    std::optional<TimelineTrack> track;  // none on the main lane and the captions lane
    double height = 36;

    // The track's lock, the main-track record's on the main lane; the captions lane never is.
    bool locked() const;
    // "__main__" on the main lane, the track's id on a track lane, none on the captions lane.
    std::optional<QString> trackId() const;
    bool isCaptions() const { return !isMain && !track.has_value(); }

    bool operator==(const TimelineLane&) const = default;
};

// What the view hands in besides the controller. Both may be null (nothing loaded yet).
struct LaneInputs {
    std::shared_ptr<const std::vector<CaptionLine>> captionLines;
    std::shared_ptr<const QHash<QString, MediaAsset>> assets;
};

// The lanes top to bottom, from the controller's current snapshot and main track.
std::vector<TimelineLane> buildLanes(const EditorController& controller, const LaneInputs& inputs);
// What a rebuild may take over from the lanes of an earlier state of the same reel, so that an
// edit of one clip does not remake every tile: the tile of a clip equal to the earlier document's
// clip in its place (or one place off after a single insertion or removal) on a track of the same
// kind, and the main lane's tiles when `mainItems` says its pieces and their look are unchanged.
// Tiles taken over are moved out of `lanes`. The result equals a build without reuse.
struct LaneReuse {
    const ReelDocument* previous = nullptr;     // the document `lanes` were built from
    std::vector<TimelineLane>* lanes = nullptr;
    bool mainItems = false;
    // Out, when given: per lane of the result, whether its tiles are those of an earlier lane,
    // unchanged and in the same order.
    std::vector<bool>* sameItems = nullptr;
};
std::vector<TimelineLane> buildLanes(const EditorController& controller, const LaneInputs& inputs,
                                     const LaneReuse& reuse);
// The tile of one clip on its track lane (an image's colour follows the kind of its track).
LaneItem videoLaneItem(const VideoClip& clip);
LaneItem imageLaneItem(const ImageClip& clip, TrackKind trackKind);
LaneItem textLaneItem(const TextClip& clip);
LaneItem audioLaneItem(const AudioClip& clip);
LaneItem effectLaneItem(const EffectClip& clip);
// The lane of one track with its clips (overlay videos, images, texts, audio, effects, each list in
// document order).
TimelineLane buildTrackLane(const ReelDocument& document, const TimelineTrack& track);

// "HOOK" for a hook, the segment's own label for a compound piece and the speed ("2.0x") when it is
// not 1, joined with " · "; the default label when none applies.
QString mainPieceLabel(const MainTrackPlacement& placement, bool compound, const QString& defaultLabel);
// The localised name of an effect type, else the value's name.
QString effectTypeLabel(EffectType type);
LaneIcon trackKindIcon(TrackKind kind);
// The part after the last slash or backslash.
QString fileNameOf(const QString& path);
// The item's marks that its tile draws: those within [startMs, endMs], ends included, in order.
std::vector<qint64> marksInSpan(const LaneItem& item);

// ---- drop targets of a dragged tile ----

// Where a dragged main-track piece or overlay video would go: a new track inserted above lane
// `insertionIndex`, or the existing lane `lane`; at most one is set.
struct DropTarget {
    std::optional<int> insertionIndex;
    std::optional<int> lane;
    bool operator==(const DropTarget&) const = default;
};

// A track lane takes the item when its track is an unlocked video track; the main lane takes an
// overlay video whose asset is known while the main track is unlocked; the captions lane nothing.
bool laneAccepts(const TimelineLane& lane, const LaneItem& item, const EditorController& controller,
                 const QHash<QString, MediaAsset>& assets);
// The target under canvas y: over the ruler a new track at the top; the top 30 % of a lane at or
// above the main lane a new track above it, the bottom 30 % one below it (never below the main
// lane); otherwise the lane itself when it accepts the item. Nothing below the last lane or over
// the lane the drag began in.
DropTarget dropTargetAt(const std::vector<TimelineLane>& lanes, const LaneGeometry& geometry, const LaneItem& item,
                        double y, int originLane, const EditorController& controller,
                        const QHash<QString, MediaAsset>& assets);
// The current start (or end) of the clip with the item's id in the controller's document; none
// when there is no such clip (main-track pieces and the captions item are not clips).
std::optional<qint64> itemEdge(const EditorController& controller, const LaneItem& item, bool start);

}  // namespace cutloom
