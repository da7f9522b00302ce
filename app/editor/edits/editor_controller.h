#pragma once
// The editor's session state for one open reel: the current edit (an EditorSnapshot), the undo
// and redo history, the selection, the in and out marks, the hover preview of a library item, the
// main-magnet and linkage preferences and the autosave.
//
// Every edit of the editor goes through here. An edit operation is a request: it builds one
// complete new snapshot from the current one and commits it once, or refuses (false / none) and
// then changes nothing and notifies nobody. A commit records an undo step (unless it coalesces
// with the previous one), lets the linked-audio follow-up re-time the sound tied to the pictures,
// ends what ran on past a main track it made shorter (reel_tail.h), makes the result current,
// schedules the autosave and emits changed() synchronously.
//
// Threads: UI thread only. The only work that leaves it is the save, which runs as one
// transaction on the database worker; one save is in flight at a time.
//
// Never: blocks on the database, copies a snapshot for the history, writes anything for a reel
// that was opened and closed without a change.

#include "app/model/keyframe_motion.h"
#include "app/analysis/multicam_sync.h"
#include "app/data/reel_repository.h"
#include "app/editor/edits/clip_look.h"
#include "app/editor/edits/editor_snapshot.h"
#include "app/editor/edits/insert_preview.h"
#include "app/editor/edits/lane_target.h"
#include "app/editor/edits/reel_tail.h"
#include "app/editor/edits/selection_ref.h"
#include "app/model/main_track.h"
#include "app/model/segment_pieces.h"

#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTimer;

namespace cutloom {

// What detaching the sound of an item would produce.
struct DetachableAudio {
    qint64 endMs = 0;      // reel time where the sound ends
    qint64 inPointMs = 0;  // source position at its start
    QString path;
    qint64 startMs = 0;  // reel time where the sound starts
    VoiceEffect voiceEffect;
    double volume = 1;
    bool operator==(const DetachableAudio&) const = default;
};

// An item on a track as the room finder sees it.
struct TrackItemSpan {
    QString id;
    qint64 startMs = 0;
    qint64 endMs = 0;
    bool operator==(const TrackItemSpan&) const = default;
};

// Where a picture item sits: reel start, source in point, reel end (ms).
struct LinkSpan {
    qint64 reelStartMs = 0;
    qint64 sourceInMs = 0;
    qint64 reelEndMs = 0;
    bool operator==(const LinkSpan&) const = default;
};

// The local path of a media asset when it has sound, else none.
using AudioPathOfAsset = std::function<std::optional<QString>(const QString& assetId)>;
using IdGenerator = std::function<QString()>;

class EditorController : public QObject {
    Q_OBJECT
public:
    // Monotonic time in microseconds; measures the coalescing window between commits.
    using Clock = std::function<qint64()>;

    static constexpr int kAutosaveDelayMs = 600;
    static constexpr int kUndoLimit = 100;
    static constexpr qint64 kCoalesceWindowUs = 800000;

    enum class SaveState { saved, pending, saving, failed };

    struct Options {
        Clock clock;      // default: a steady clock
        IdGenerator ids;  // ids of pieces and clips the controller makes itself; default: newUuid
    };

    EditorController(EditorSnapshot initial, ReelRepository repository, Options options, QObject* parent = nullptr);
    EditorController(EditorSnapshot initial, ReelRepository repository, QObject* parent = nullptr);
    ~EditorController() override;

    // ---- the edit and its history ----
    const EditorSnapshot& current() const { return current_; }
    const ReelDraft& draft() const { return current_.draft(); }
    const ReelDocument& document() const { return current_.document(); }

    void commit(const EditorSnapshot& snapshot, const std::optional<QString>& key = std::nullopt);
    void commitFromDocument(ReelDocument document, const std::optional<QString>& key = std::nullopt);
    void commitReel(ReelDraft draft, const std::optional<QString>& key = std::nullopt);
    // Puts one changed clip back into the document (by id) and commits.
    void applyDocumentChange(const DocumentItem& item, const std::optional<QString>& key = std::nullopt);

    void undo();
    void redo();
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    const std::vector<EditorSnapshot>& undoList() const { return undo_; }
    const std::vector<EditorSnapshot>& redoList() const { return redo_; }
    // What the current undo step cut or removed on the other tracks because it moved the main
    // track's end earlier (reel_tail.h); empty after an undo, a redo or a step that cut nothing.
    // An edit's notice tells it with tailCutNotice.
    const TailCut& tailOfLastEdit() const { return stepTail_; }

    // The key of a gesture in progress (a canvas drag): commits with this key join one undo step
    // however slowly they come. None by default.
    const std::optional<QString>& activeGestureKey() const { return activeGestureKey_; }
    void setActiveGestureKey(const std::optional<QString>& key) { activeGestureKey_ = key; }

    // The main track of the current snapshot, built on first use and kept until the snapshot changes.
    const MainTrack& mainTrack() const;
    // The cached main track, when it has been built (for the consistency check).
    const std::optional<MainTrack>& cachedMainTrack() const { return mainTrackCache_; }
    // Changes whenever the main track's placements may have changed (its length aside); equal
    // values mean equal placements.
    quint64 mainTrackSerial() const { return mainTrackSerial_; }

    // ---- marks ----
    const std::optional<qint64>& inMark() const { return inMark_; }
    const std::optional<qint64>& outMark() const { return outMark_; }
    void setInMark(qint64 ms);
    void setOutMark(qint64 ms);
    void clearMarks();
    // From the in mark (0 when unset) to the out mark (the reel length when unset), clamped to the
    // reel; none without marks or when the range is empty.
    std::optional<std::pair<qint64, qint64>> markedRange() const;

    // ---- preferences ----
    bool mainMagnet() const { return mainMagnet_; }
    bool linkage() const { return linkage_; }
    // Copies the stored preferences without a notification (the screen does this on every rebuild).
    void adoptPreferences(bool mainMagnet, bool linkage);
    // Notifies; switching the magnet on removes the main track's lead-in gaps in one undo step.
    void setMainMagnet(bool on);
    void setLinkage(bool on) { linkage_ = on; }

    // ---- insert preview ----
    const std::optional<InsertPreview>& insertPreview() const { return insertPreview_; }
    void setInsertPreview(const std::optional<InsertPreview>& preview);
    void clearInsertPreview() { setInsertPreview(std::nullopt); }

    // ---- saving ----
    SaveState saveState() const { return saveState_; }
    // The display text of the last failed save; empty unless the state is failed.
    const QString& saveError() const { return saveError_; }
    // Stores the current snapshot now (draft and document in one transaction). While a save is in
    // flight this asks for one follow-up save and gives its completion. Nothing is written when the
    // stored snapshot is the current one.
    QFuture<void> saveNow();
    // Hands an unsaved edit to the database worker as one job (it runs even when no event loop
    // follows: the database runs every queued job before it closes), then drops every listener.
    void dispose();
    bool isDisposed() const { return disposed_; }

    // ---- selection and lookups ----
    const std::optional<SelectionRef>& primarySelection() const { return primary_; }
    const std::vector<SelectionRef>& additionalSelection() const { return additional_; }
    void select(const std::optional<SelectionRef>& entry);
    // The primary entry followed by the additional ones.
    std::vector<SelectionRef> selectionEntries() const;
    std::optional<DocumentItem> findItem(const QString& id) const;
    bool isSegmentId(const QString& id) const;
    std::optional<QString> linkIdOf(const QString& id) const;
    QStringList idsSharingLink(const QString& id) const;
    std::vector<SelectionRef> linkedItemIds(const std::optional<SelectionRef>& entry) const;
    std::optional<QStringList> contiguousSelectedSegments() const;
    bool isMainTrackLocked() const;
    bool isTrackLocked(const QString& trackId) const;
    std::optional<DetachableAudio> detachableAudio(const QString& id, const AudioPathOfAsset& audioPathOf) const;
    bool canDetachAudio(const QString& id, const AudioPathOfAsset& audioPathOf) const {
        return detachableAudio(id, audioPathOf).has_value();
    }
    // Disables the found items, or enables them when all are disabled; true when it committed.
    bool toggleDisabled(const QStringList& ids);

    // ---- inserting ----
    std::optional<SelectionRef> insertAssetDrop(const AssetDrop& payload, qint64 timeMs, const IdGenerator& ids,
                                                bool addedWithoutPosition,
                                                const std::optional<QString>& targetTrackId = std::nullopt);
    // The document a look would produce and the entry it changes; commits nothing.
    std::optional<std::pair<ReelDocument, SelectionRef>> previewLibraryItem(
        const AssetDrop& payload, qint64 timeMs, const std::optional<QString>& targetTrackId,
        bool addedWithoutPosition) const;
    // None for an asset without a known duration.
    std::optional<SelectionRef> insertMainTrackSegment(const MediaAsset& asset, qint64 timeMs, const IdGenerator& ids);
    QString pickTrackFor(const std::vector<TrackKind>& kinds, qint64 startMs, qint64 endMs, const QString& newTrackId,
                         const std::optional<QString>& preferredTrackId);
    QString addTrack(TrackKind kind, const QString& id);
    bool isTrackFree(const QString& trackId, qint64 startMs, qint64 endMs,
                     const std::optional<QString>& ignoreId = std::nullopt) const;
    std::vector<TrackItemSpan> trackItems(const QString& trackId) const;
    // Index (1..n-1) of the placement whose start is nearest; -1 with fewer than two placements.
    int nearestCutIndex(qint64 timeMs) const;
    bool replaceItemFile(const QString& id, const QString& path);

    // ---- linked audio ----
    // The new snapshot with the sound tied to its pictures cut, moved and re-timed, and the link
    // ids of split pieces renewed; `next` itself when nothing changes. Pure.
    EditorSnapshot followLinkedAudio(const EditorSnapshot& previous, const EditorSnapshot& next) const;

    // ---- deleting ----
    // Everything selected (primary and additional); true when it committed.
    bool deleteSelection();
    // The primary selection only; true when it committed.
    bool deleteSelected();
    ReelDocument withGapsAfterRemoval(const ReelDraft& draftAfter, const ReelDocument& document,
                                      const QSet<QString>& removedIds) const;

    // ---- splitting ----
    // What a main-track split did: split, or why it refused. A split never changes the reel's
    // length or a transition: a time inside a transition overlap is refused, and so is a cut that
    // leaves a part too short for a transition it starts or ends (the overlap is at most half of
    // each of its two pieces, so the transition would shrink and the reel grow).
    enum class SplitOutcome { split, refused, insideTransition, shortensTransition };
    // The split at the playhead on the main track; `key` joins it to the edits that follow with
    // the same key (one undo step).
    SplitOutcome splitMainTrackAt(qint64 timeMs, const std::optional<QString>& key = std::nullopt);
    bool splitAt(qint64 timeMs, const std::optional<QString>& key = std::nullopt) {
        return splitMainTrackAt(timeMs, key) == SplitOutcome::split;
    }
    bool splitItem(const QString& id, qint64 timeMs, const QString& newId);

    // ---- multicam angles and compound pieces ----
    // (multicam slice)
    // The known length of a media asset (ms), none when unknown.
    using AssetDurationLookup = std::function<std::optional<qint64>(const QString& assetId)>;
    // Where the angle switch learns how long each camera's recording is (the screen hands over its
    // asset map). Without it no switched range is limited to its file's end.
    void setAssetDurationLookup(AssetDurationLookup lookup) { assetDurations_ = std::move(lookup); }
    // Shows the camera `angleId` of the reel's multicam group from `timeMs` on, at the matching
    // moment of its recording: the piece under the time switches whole when the time is less than
    // 100 ms after its start, else it is split there and the rest switches. Refused without a group,
    // for an angle or a piece source outside it, for the angle already shown, less than 100 ms
    // before the piece's end, when the angle has no recording there (its range would start before
    // 0), when less than 300 ms of the angle would play (its range ends where its file ends, when
    // the length is known), and on a locked main track. The selection stays. True when it
    // committed (with `key`, so automatic switches coalesce).
    bool switchMulticamAngle(qint64 timeMs, const QString& angleId,
                             const std::optional<QString>& key = std::nullopt);
    // Replaces the document's multicam group (none removes it) in one commit without a key.
    void setMulticamGroup(const std::optional<MulticamSync>& group);
    // Applies the auto-switch's choices (master times, in order) to the grouped pieces of the main
    // track: each piece first shows the angle of the last choice at or before its start, then every
    // choice inside it from its reel moment on. Every switch commits with the key "auto-switch", so
    // a run is one undo step. The number of switches that took effect; 0 without a group.
    int autoSwitchAngles(const std::vector<AngleChoice>& choices);
    // Adds the reel times as beat markers, skipping negative times and any within 50 ms of a marker
    // (also one added in this call); sorts and commits once without a key when one was added. The
    // number added.
    int addBeatMarkers(const std::vector<qint64>& reelTimesMs);
    // Replaces the pieces `memberIds` (reel order) by one piece `compoundId` that plays the whole
    // merged asset (`durationMs` long) and keeps the members in the document's compound map; the
    // first member's transition and lead-in gap pass to the compound piece, which is selected.
    // Refused unless every member is a piece of the reel (each named once) and the compound id is
    // new, for a length of 0 and on a locked main track.
    bool createCompoundClip(const QStringList& memberIds, const QString& assetId, qint64 durationMs,
                            const QString& compoundId);
    // Puts the stored members back in place of the compound piece, with their adjustments; its
    // lead-in gap passes to the first member, which is selected. Refused for a piece that is no
    // compound, when a member's id is taken meanwhile, and on a locked main track.
    bool expandCompoundClip(const QString& compoundId);

    // ---- clipboard, duplicate, attributes and multi-selection; nudging and markers ----
    // (clipboard slice)
    // Inserts a copy of an item (which need not exist any more) starting at `startMs`, on the item's
    // own track when that has room, else on the first free track that fits (a new one when none
    // has room: that is a commit of its own). One commit without a key, so each pasted item is an
    // undo step of its own. The entry of the copy; none when disposed.
    std::optional<SelectionRef> insertItemCopy(const DocumentItem& item, qint64 startMs, const IdGenerator& ids);
    // Adds the entry and the entries linked to it to the selection, or takes them out when it is
    // selected (the first remaining entry then becomes the primary one). Always notifies.
    void toggleSelected(const SelectionRef& entry);
    // The primary entry or one of the additional ones.
    bool isSelected(const SelectionRef& entry) const;
    // What "copy attributes" takes from the entry: a piece's adjustments, an overlay video's or an
    // image's look; none for anything else (or an id that names nothing).
    std::optional<ClipAttributes> attributesOf(const SelectionRef& entry) const;
    // Gives the value to every entry that can take it, in one commit; the number that took it
    // (0: nothing committed). A piece keeps its own transition, transition length, volume and link
    // id, and the files and tracking made for its own footage (reversed copy, stabilisation).
    int applyAttributes(const ClipAttributes& value, const std::vector<SelectionRef>& entries);

    // Moves items from the starts they had (id -> start before the move) by `deltaMs`, each on its
    // own track, with the coalescing key. Items not found, on locked tracks or tied to a main-track
    // piece stay; the delta is limited so that none starts before 0. False (nothing committed) when
    // nothing is left to move or nothing would change.
    bool moveItemsBy(const QHash<QString, qint64>& startsBefore, qint64 deltaMs, const std::optional<QString>& key);
    // The piece whose adjustments share the link id of the audio clip `id` while linkage is on: such
    // a clip moves with its piece, not on its own. None otherwise.
    std::optional<QString> linkedSegmentOf(const QString& id) const;
    // Removes the markers within 50 ms of the time, or adds one there (kept ascending); one commit.
    // False for a negative time.
    bool toggleMarkerAt(qint64 timeMs);
    // The marker to jump to: backwards the largest below time - 1, forwards the smallest above
    // time + 1; none when there is none.
    std::optional<qint64> adjacentMarker(qint64 timeMs, bool backwards) const;
    static constexpr qint64 kMarkerToggleReachMs = 50;

    // ---- groups, detached sound and the caption layer; transforms and piece adjustments ----
    // (groups slice)
    // Makes the selected overlay items (in selection order; pieces and the caption layer do not
    // count) one group; an item leaves any group it was in. True when it committed.
    bool groupSelection();
    // Dissolves every group that holds a selected id; true when it committed.
    bool ungroupSelection();
    // The groups without every group that holds one of the ids; the other groups keep only ids that
    // still name an item and go when fewer than two remain. Order kept.
    std::vector<QStringList> groupsWithout(const QSet<QString>& ids) const;
    // Moves the sound of an overlay video or a piece onto a free audio track as a clip of its own,
    // mutes the picture and ties both with one link id. The new clip's entry, or none.
    std::optional<SelectionRef> detachAudio(const QString& id, const AudioPathOfAsset& audioPathOf,
                                            const IdGenerator& ids);
    // Writes a transform to a video, image or text clip: its static values when it has no
    // keyframes, else a keyframe at the playhead (within 40 ms of others it replaces them). Other ids
    // are ignored. The key goes to the commit unchanged.
    void setItemTransform(const QString& id, const ClipTransform& transform, qint64 playheadMs,
                          const std::optional<QString>& key);
    // Stores a piece's adjustments; false (nothing committed) when no piece has the id.
    bool setSourceAdjustments(const QString& segmentId, const SourceAdjustments& adjustments,
                              const std::optional<QString>& key = std::nullopt);
    // Put the clip with the same id back into its list (order kept) and commit; an unknown id
    // leaves the list as it is and still commits.
    void updateImageClip(const ImageClip& clip, const std::optional<QString>& key = std::nullopt);
    void updateTextClip(const TextClip& clip, const std::optional<QString>& key = std::nullopt);
    // Every audio clip with the clip's id becomes the clip; commits also when none matched.
    void replaceAudioClip(const AudioClip& clip, const std::optional<QString>& key = std::nullopt);

    // ---- moving in time and between lanes ----
    // The media asset of an id, none when it is unknown.
    using AssetLookup = std::function<std::optional<MediaAsset>(const QString& assetId)>;
    // Puts an overlay item at `startMs` (clamped to 0..2^31 ms; its own start when not given) on
    // `trackId` (its own track when not given), which must be a track of a kind the item accepts
    // (effect: effect; video: video; audio: audio; image: video or sticker; text: text; never the
    // main track). Items sharing its link id (linkage on, on unlocked tracks) shift with it. Sound
    // tied to a main-track piece moves with its piece, only as far as the piece has room (none
    // with the magnet on), and may change audio track. Refused for a missing item or track, a kind
    // the track does not take, a locked source or target track, and a move that changes nothing.
    bool moveItem(const QString& id, const std::optional<QString>& key, std::optional<qint64> startMs = std::nullopt,
                  const std::optional<QString>& trackId = std::nullopt);
    // How far (ms) the piece may move by `deltaMs` without touching its neighbours: the delta
    // limited to the blank before it (its start for the first piece) and after it (unlimited, 2^40,
    // for the last). 0 with the main magnet on, a locked main track or a piece not on the track.
    qint64 pieceShiftRoom(const QString& segmentId, qint64 deltaMs) const;
    // The document with the main track's gaps set so that the piece starts `deltaMs` later and every
    // other piece keeps its start. Pure; the document itself for a delta of 0 or an unknown piece.
    ReelDocument withPieceShift(const ReelDocument& document, const QString& segmentId, qint64 deltaMs) const;
    // Moves a piece along the main track by `deltaMs`, limited to its free room; the others keep
    // their places. Refused for a piece not on the track, a locked main track and no room.
    bool shiftMainPiece(const QString& segmentId, qint64 deltaMs, const std::optional<QString>& key);
    // Moves a piece of the main track or an overlay video to another lane at `startMs`: a piece
    // becomes an overlay video on a video track (a new one for `target.newTrackIndex`, whose id
    // comes from `newTrackId` unless a track already uses it), an overlay video goes to another
    // video track or becomes a piece of the main track. The entry of the moved item (it keeps its
    // id), or none when refused: locked tracks, a target that is no unlocked video track, an
    // occupied span, the reel's last piece, an unknown media asset, a move that changes nothing.
    std::optional<SelectionRef> transferItem(const QString& itemId, const LaneTarget& target,
                                             const AssetLookup& assets, const std::optional<QString>& key,
                                             const std::function<QString()>& newTrackId, qint64 startMs);
    // The overlay video a piece becomes: its range at its speed, its look and framing carried over.
    VideoClip overlayClipFromSegment(const ReelSegment& segment, const MediaAsset& asset, const QString& trackId,
                                     qint64 startMs) const;
    // The width of the asset's picture on the canvas as a fraction of the canvas width: fitted
    // inside (at most 1) for the fit reframe modes, else filling the height (at least 1).
    double overlayFillFactor(const MediaAsset& asset) const;
    // Makes an overlay video a piece of the main track, placed among the clip pieces by where
    // `startMs` falls (after a piece when past its middle; appended past the reel's end; hooks stay
    // first). The piece's entry, or none for an unknown asset, a clip that is no overlay of the
    // document, a locked main track or a locked source track.
    std::optional<SelectionRef> transferOverlayToMain(const VideoClip& clip, qint64 startMs, const AssetLookup& assets,
                                                      const std::optional<QString>& key);

    // ---- trimming, rolling, slipping and the track list ----
    // (trim slice)
    // What a trim leaves at least: an overlay item 200 ms, a piece 300 ms of reel time (that many
    // ms times its speed of source).
    static constexpr qint64 kShortestTrimmedItemMs = 200;
    static constexpr qint64 kShortestTrimmedPieceMs = 300;
    // The end of a source whose length is unknown (2^40 ms: no limit).
    static constexpr qint64 kUnknownSourceEndMs = qint64(1) << 40;
    // Every trim below refuses (false, nothing committed) when its allowed range is empty, when the
    // clamped change is 0, and when the clamp would move the edge against the asked direction (an
    // item or piece already shorter than its shortest length may grow, never shrink further).

    // Puts a changed clip in place of the document's clip with its id and commits with the key.
    // Refused for an id that names no clip of the item's kind and for an item equal to the stored one.
    bool updateItem(const DocumentItem& item, const std::optional<QString>& key);
    // As updateItem, and the items sharing its link id (linkage on, on unlocked tracks) follow the
    // change of its start and end. Sound tied to a main-track piece is not changed itself: a move
    // of it moves the piece (moveItem), a trim trims the piece's matching edge (in place with the
    // main magnet off, a ripple with it on) and the commit's linked-audio follow-up re-times it.
    bool updateItemWithLinks(const DocumentItem& item, const std::optional<QString>& key,
                             const AssetDurationLookup& durations = {});
    // Trims a piece's start or end edge by `deltaMs` of reel time while the other pieces keep their
    // reel places: a start edge only into the blank before it (and not before its source's 0), an
    // end edge only into the blank after it (unlimited after the last piece) and its source's end.
    bool trimMainPiece(const QString& segmentId, const std::optional<QString>& key, qint64 deltaMs,
                       const AssetDurationLookup& durations, bool start);
    // Moves the cut between the end of `left`'s source range and the start of `right`'s by
    // `deltaMs` of reel time: each keeps 300 ms, left's end stays within its source, right's start
    // at or above 0. The current pieces with the placements' segment ids are used.
    bool moveCut(const MainTrackPlacement& left, const MainTrackPlacement& right, qint64 deltaMs,
                 const AssetDurationLookup& durations, const std::optional<QString>& key);
    // moveCut between the piece and the next one; refused for the last piece.
    bool rollCutAfter(const QString& segmentId, qint64 deltaMs, const std::optional<QString>& key,
                      const AssetDurationLookup& durations);
    // Shows other source material in a piece that keeps its place and length: a drag to the right
    // (positive delta) shows earlier material. The range stays within 0 and the source's end.
    bool slipPiece(const QString& segmentId, qint64 deltaMs, const std::optional<QString>& key,
                   const AssetDurationLookup& durations);
    // Moves a piece along the reel with its content and length: the piece before it grows by the
    // delta, the one after it shrinks by as much (moveCut between those two). Refused for the first
    // and the last piece.
    bool slidePiece(const QString& segmentId, qint64 deltaMs, const std::optional<QString>& key,
                    const AssetDurationLookup& durations);
    // Slips an overlay video (its in point, within 0 and the source's end `sourceDurationMs`) or an
    // audio clip without remix ranges (its source offset). Refused for other items and on a locked
    // track.
    bool slipItem(const QString& id, qint64 deltaMs, const std::optional<QString>& key,
                  std::optional<qint64> sourceDurationMs);
    // Ripple trim: moves a piece's source start or end by round(delta x speed) ms, keeping 300 ms
    // of reel time and its end within the source's length when it is known; the pieces after it
    // move with it.
    bool trimSegmentEdge(const QString& segmentId, const std::optional<QString>& key, qint64 deltaMs, bool atStart,
                         const AssetDurationLookup& durations = {});
    // Puts the given segments in place of the draft's segments with their ids (stored order kept)
    // and commits. Refused on a locked main track, for a given range that is empty or starts before
    // 0, and when no start or end changes.
    bool replaceSegments(const std::vector<ReelSegment>& segments, const std::optional<QString>& key);
    // The placement of the segment on the current main track.
    std::optional<MainTrackPlacement> placementOf(const QString& segmentId) const;

    // Stores a changed track: "__main__" replaces the main-track settings, any other id the track
    // of the list with that id (its kind stays). Refused for an id no track has, for a gain or pan
    // that is not a finite number, and when nothing changes. Gain is kept within 0..2, pan -1..1.
    bool updateTrack(const TimelineTrack& track, const std::optional<QString>& key = std::nullopt);
    // Removes the track and every clip on it in one commit (the clips leave their groups and the
    // selection). Refused for an id no track of the list has.
    bool deleteTrack(const QString& trackId);
    // Puts the track at `newIndex` of the list, clamped to the list. Refused for an id no track has
    // and when the track would stay where it is.
    bool moveTrack(const QString& trackId, int newIndex);

    // ---- what the preview plays ----
    // (playlist slice)
    // The document the preview shows: the insert preview's document while one is active, else the
    // current one, with the tracks' solo and gain applied (applyTrackMix). Kept until the source
    // document is another object.
    std::shared_ptr<const ReelDocument> sharedPreviewDocument() const;
    const ReelDocument& previewDocument() const { return *sharedPreviewDocument(); }
    // The main track the preview plays: while an insert preview is active, the one of the current
    // draft with the insert preview's document (built on first use, kept while that preview
    // stays); otherwise mainTrack().
    const MainTrack& previewMainTrack() const;

    // ---- checks ----
    // Called with the findings of checkSnapshotConsistency after every commit, undo and redo when
    // set (tests and the fuzzer set it; debug builds log them). Process-wide.
    using ConsistencyHandler = std::function<void(const QStringList& problems)>;
    static void setConsistencyHandler(ConsistencyHandler handler);

Q_SIGNALS:
    // After every change of the edit, the selection, the marks, the magnet or the insert preview.
    void changed();
    void saveStateChanged();

private:
    void replaceState(const EditorSnapshot& snapshot);
    void notify();
    void restartAutosave();
    void setSaveState(SaveState state, const QString& error = QString());
    void startSave();
    void runConsistencyCheck() const;
    QString newId() const;

    ReelRepository repository_;
    Clock clock_;
    IdGenerator ids_;

    EditorSnapshot current_;
    std::vector<EditorSnapshot> undo_;
    std::vector<EditorSnapshot> redo_;
    QTimer* autosave_ = nullptr;
    std::optional<SelectionRef> primary_;
    mutable std::optional<MainTrack> mainTrackCache_;
    quint64 mainTrackSerial_ = 0;
    std::optional<QString> lastKey_;
    std::optional<qint64> lastCommitUs_;
    std::optional<QString> activeGestureKey_;
    TailCut stepTail_;  // what the reel-end rule did in the current undo step
    bool mainMagnet_ = true;
    bool linkage_ = true;
    std::optional<InsertPreview> insertPreview_;
    std::optional<qint64> inMark_;
    std::optional<qint64> outMark_;
    std::vector<SelectionRef> additional_;

    // Saving: the snapshot last stored (or loaded), the one being written, and whether another
    // save is wanted once it finishes.
    EditorSnapshot stored_;
    std::optional<EditorSnapshot> inFlight_;
    bool followUpWanted_ = false;
    std::shared_ptr<QPromise<void>> followUpPromise_;
    std::shared_ptr<QPromise<void>> savePromise_;  // the save in flight
    SaveState saveState_ = SaveState::saved;
    QString saveError_;
    bool disposed_ = false;

    // (multicam slice: private state)
    AssetDurationLookup assetDurations_;

    // (clipboard slice: private state)

    // (groups slice: private state)

    // (playlist slice: private state)
    // The source document of the cached preview document (held, so its identity stays valid).
    mutable std::shared_ptr<const ReelDocument> previewSource_;
    mutable std::shared_ptr<const ReelDocument> previewMixed_;
    // The preview main track with the draft and insert-preview document it was built from.
    struct PreviewTrackCache {
        std::shared_ptr<const ReelDraft> draft;
        std::shared_ptr<const ReelDocument> document;
        MainTrack track;
    };
    mutable std::optional<PreviewTrackCache> previewTrack_;
};

// Free helpers of the edit operations.

// The first group of the document that holds the id.
std::optional<QStringList> groupContaining(const ReelDocument& document, const QString& id);
// Segment id -> lead-in gap under which every piece keeps its previous start where it can.
std::vector<std::pair<QString, qint64>> gapsKeepingPositions(const ReelDraft& draft, const ReelDocument& document,
                                                             const QHash<QString, qint64>& previousStarts);
// Copies with `deltaMs` subtracted from every time (none dropped).
std::vector<Keyframe> shiftKeyframes(const std::vector<Keyframe>& keyframes, qint64 deltaMs);
// The gain of a clip's volume envelope at a time from its start: linear between points, the first
// point's gain before it and the last one's after it; 1 without points.
double volumeGainAt(const std::vector<VolumePoint>& points, qint64 timeMs);
// The envelope of a part that starts `offsetMs` into the clip: a point at 0 with the gain there,
// then the later points shifted. Empty when the clip has no points.
std::vector<VolumePoint> volumePointsFrom(const std::vector<VolumePoint>& points, qint64 offsetMs);
// The step of the linked-audio follow-up that rebuilds the sound of one link.
ReelDocument reflowLinkedAudio(const ReelDocument& working, const ReelDocument& previous, const QString& linkId,
                               const LinkSpan& oldSpan, const std::vector<LinkSpan>& newSpans, const IdGenerator& ids);
// A linked item after its partner moved by (ds, de): a pure shift keeps the in point / source offset.
DocumentItem shiftLinkedItem(const DocumentItem& item, qint64 startDeltaMs, qint64 endDeltaMs);
// "track-" + micros, or the next larger number that no track of the document uses yet.
QString unusedTrackId(const ReelDocument& document, qint64 micros);
// The overlay item with its start (`start`) or end edge moved by `deltaMs`, kept at or after 0 and
// at least 200 ms long (an item already shorter may grow, never shrink); a start trim of an
// effect, video or audio clip keeps its end, a video's in point and a sound's source offset move
// with its start. None when nothing changes and for a start trim of a sound with remix ranges.
// The timeline puts the result back with updateItem (effects), updateItemWithLinks (videos and
// sound), updateImageClip or updateTextClip.
std::optional<DocumentItem> trimmedItem(const DocumentItem& item, qint64 deltaMs, bool start);
// The duration (ms) of a media asset of the editor's assets; none when it is missing or not positive.
std::optional<qint64> assetDurationMs(const QHash<QString, MediaAsset>& assets, const QString& assetId);

}  // namespace cutloom
