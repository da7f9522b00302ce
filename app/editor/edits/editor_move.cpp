// Moving items in time and onto other tracks of a fitting kind (the timeline's free drags), the
// room a main-track piece has between its neighbours, shifting a piece within that room, and how
// a linked item follows the item it is tied to.

#include "app/editor/edits/editor_controller.h"
#include "app/editor/edits/document_item.h"

#include "app/render/overlay_filters.h"

#include <algorithm>

namespace cutloom {

namespace {

constexpr qint64 kLatestStartMs = 2147483648LL;  // 2^31 ms
constexpr qint64 kUnlimitedRoomMs = 1LL << 40;   // after the last piece
constexpr qint64 kShortestLinkedItemMs = 200;

// The track kinds an item may be moved onto.
bool accepts(const DocumentItem& item, TrackKind kind) {
    switch (item.index()) {
    case 0: return kind == TrackKind::video;                                // overlay video
    case 1: return kind == TrackKind::video || kind == TrackKind::sticker;  // image or sticker
    case 2: return kind == TrackKind::text;
    case 3: return kind == TrackKind::audio;
    default: return kind == TrackKind::effect;
    }
}

// The item on another track at another start; image and text clips keep their length.
DocumentItem placedAt(const DocumentItem& item, const QString& trackId, qint64 startMs) {
    return std::visit(
        [&](auto clip) -> DocumentItem {
            if constexpr (requires { clip.endMs; }) clip.endMs = startMs + (clip.endMs - clip.startMs);
            clip.startMs = startMs;
            clip.trackId = trackId;
            return clip;
        },
        item);
}

// The blank before and after the placement at `index` of the main track.
std::pair<qint64, qint64> roomAround(const MainTrack& track, std::size_t index) {
    const MainTrackPlacement& p = track.placements[index];
    const qint64 before = index == 0 ? p.startMs : p.startMs - track.placements[index - 1].endMs();
    const qint64 after =
        index + 1 == track.placements.size() ? kUnlimitedRoomMs : track.placements[index + 1].startMs - p.endMs();
    return {std::max<qint64>(0, before), std::max<qint64>(0, after)};
}

std::optional<std::size_t> placementIndex(const MainTrack& track, const QString& segmentId) {
    for (std::size_t i = 0; i < track.placements.size(); ++i) {
        if (track.placements[i].segment.id == segmentId) return i;
    }
    return std::nullopt;
}

}  // namespace

// ---- moving an item ----

bool EditorController::moveItem(const QString& id, const std::optional<QString>& key, std::optional<qint64> startMs,
                                const std::optional<QString>& trackId) {
    if (disposed_) return false;
    const std::optional<DocumentItem> item = findItem(id);
    if (!item) return false;
    const QString currentTrack = itemTrackId(*item);
    const QString target = trackId.value_or(currentTrack);
    // Items never go onto the main track, whatever its kind says: it holds the pieces only.
    if (target == kMainTrackId) return false;
    const TimelineTrack* layer = layerById(document(), target);
    if (!layer || !accepts(*item, layer->kind)) return false;
    if (isTrackLocked(currentTrack) || isTrackLocked(target)) return false;

    const qint64 currentStart = itemStartMs(*item);
    const qint64 newStart = std::clamp<qint64>(startMs.value_or(currentStart), 0, kLatestStartMs);

    if (const std::optional<QString> piece = linkedSegmentOf(id)) {
        // Sound tied to a piece moves only together with it, and only as far as the piece may go.
        const qint64 delta = pieceShiftRoom(*piece, newStart - currentStart);
        if (delta == 0 && target == currentTrack) return false;
        ReelDocument doc = withPieceShift(document(), *piece, delta);
        replaceDocumentItemIn(doc, placedAt(*item, target, currentStart + delta));
        commitFromDocument(std::move(doc), key);
        return true;
    }

    ReelDocument doc = replaceDocumentItem(document(), placedAt(*item, target, newStart));
    const qint64 delta = newStart - currentStart;
    if (delta != 0) {
        for (const QString& linkedId : idsSharingLink(id)) {
            const std::optional<DocumentItem> other = findItem(linkedId);  // pieces are no items
            if (!other || isTrackLocked(itemTrackId(*other))) continue;
            replaceDocumentItemIn(doc, shiftLinkedItem(*other, delta, delta));
        }
    }
    // A move that leaves everything where it was records no step.
    if (doc == document()) return false;
    commitFromDocument(std::move(doc), key);
    return true;
}

// ---- moving a piece along the main track ----

qint64 EditorController::pieceShiftRoom(const QString& segmentId, qint64 deltaMs) const {
    if (mainMagnet_ || isMainTrackLocked()) return 0;
    const MainTrack& track = mainTrack();
    const std::optional<std::size_t> index = placementIndex(track, segmentId);
    if (!index) return 0;
    const auto [before, after] = roomAround(track, *index);
    return std::clamp(deltaMs, -before, after);
}

ReelDocument EditorController::withPieceShift(const ReelDocument& document, const QString& segmentId,
                                              qint64 deltaMs) const {
    if (deltaMs == 0) return document;
    QHash<QString, qint64> starts = mainTrack().startsById();
    const auto it = starts.find(segmentId);
    if (it == starts.end()) return document;
    *it += deltaMs;
    return document.copyWith({.gaps = gapsKeepingPositions(draft(), document, starts)});
}

bool EditorController::shiftMainPiece(const QString& segmentId, qint64 deltaMs, const std::optional<QString>& key) {
    if (disposed_ || isMainTrackLocked()) return false;
    const MainTrack& track = mainTrack();
    const std::optional<std::size_t> index = placementIndex(track, segmentId);
    if (!index) return false;
    const auto [before, after] = roomAround(track, *index);
    const qint64 d = std::clamp(deltaMs, -before, after);
    if (d == 0) return false;
    QHash<QString, qint64> starts = track.startsById();
    starts[segmentId] = track.placements[*index].startMs + d;
    commitFromDocument(document().copyWith({.gaps = gapsKeepingPositions(draft(), document(), starts)}), key);
    return true;
}

// ---- linked items ----

DocumentItem shiftLinkedItem(const DocumentItem& item, qint64 startDeltaMs, qint64 endDeltaMs) {
    const bool pureShift = startDeltaMs == endDeltaMs;
    if (const VideoClip* video = std::get_if<VideoClip>(&item)) {
        VideoClip v = *video;
        v.startMs = std::max<qint64>(0, video->startMs + startDeltaMs);
        v.durationMs = std::max<qint64>(kShortestLinkedItemMs, video->durationMs + endDeltaMs - startDeltaMs);
        if (!pureShift) {
            v.inPointMs = std::max<qint64>(0, video->inPointMs + qRound64(double(startDeltaMs) * video->speed));
        }
        return v;
    }
    if (const AudioClip* audio = std::get_if<AudioClip>(&item)) {
        AudioClip a = *audio;
        a.startMs = std::max<qint64>(0, audio->startMs + startDeltaMs);
        a.durationMs = std::max<qint64>(kShortestLinkedItemMs, audio->durationMs + endDeltaMs - startDeltaMs);
        if (!pureShift) a.sourceOffsetMs = std::max<qint64>(0, audio->sourceOffsetMs + startDeltaMs);
        return a;
    }
    return item;
}

}  // namespace cutloom
