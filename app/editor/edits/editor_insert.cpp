// Turning a side-panel payload into an edit: the kind of item it becomes, its length, the track
// it goes on (a new track when none has room), new pieces of the main track, the looks (effects,
// filters, transitions) applied to a piece or an overlay, and replacing an item's file.

#include "app/editor/edits/editor_controller.h"

#include "app/editor/edits/asset_drop.h"
#include "app/l10n/enum_label.h"
#include "app/render/overlay_filters.h"

#include <algorithm>

namespace cutloom {

namespace {

// The least room an insert reckons with, so that a drop close to the end of the main track or past
// it isn't cut to almost nothing.
constexpr qint64 kShortestRoomMs = 3000;
constexpr qint64 kUnknownLengthMs = 3000;
// Sounds up to and including this length become sound effects, longer ones music.
constexpr qint64 kLongestSfxMs = 30000;
constexpr qint64 kTextLengthMs = 2500;
constexpr qint64 kImageLengthMs = 3000;

// The placement under a reel time: the last one starting at or before it, or the first when the
// time lies before all of them. Null on an empty main track.
const MainTrackPlacement* placementUnder(const MainTrack& track, qint64 timeMs) {
    // Relies on the placements being in order of their start, since the last match wins. With
    // starts at 0, 2000 and 5000, a time of 3000 gives the second piece and 9000 the third, even
    // if the track ends before that. The pointer refers into `track` and is valid as long as its
    // placements are.
    if (track.placements.empty()) return nullptr;
    const MainTrackPlacement* under = &track.placements.front();
    for (const MainTrackPlacement& p : track.placements) {
        if (p.startMs <= timeMs) under = &p;
    }
    return under;
}

bool hasKind(const std::vector<TrackKind>& kinds, TrackKind kind) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// A media asset's length on a track: its duration within the room, a fixed length when unknown.
qint64 lengthWithin(const MediaAsset& asset, qint64 roomMs) {
    // With 4000 ms of room, an asset of 10000 ms gets 4000 and one of 1500 ms keeps 1500. An
    // unknown length gives the fixed 3000 without regard to the room.
    return asset.durationMs > 0 ? std::min(asset.durationMs, roomMs) : kUnknownLengthMs;
}

}  // namespace

// ---- inserting a payload ----

std::optional<SelectionRef> EditorController::insertAssetDrop(const AssetDrop& payload, qint64 timeMs,
                                                              const IdGenerator& givenIds, bool addedWithoutPosition,
                                                              const std::optional<QString>& targetTrackId) {
    // Goes through the payload types in turn. The branches for clips share one pattern: pick a
    // track, build the clip, append it to a copy of its list, commit, and return a reference to
    // the new item for the caller.
    if (disposed_) return std::nullopt;
    const IdGenerator ids = givenIds ? givenIds : IdGenerator([this] { return newId(); });
    const qint64 t = std::max<qint64>(timeMs, 0);
    // The room runs from the drop time to the end of the main track. With a track of 10000 ms, a
    // drop at 4000 has 6000 ms; a drop at 9000 has 1000, which is raised to 3000.
    const qint64 roomMs = std::max(mainTrack().durationMs() - t, kShortestRoomMs);

    if (const LibraryAssetDrop* drop = payload.as<LibraryAssetDrop>()) {
        const MediaAsset& asset = drop->asset;
        if (!asset.width) {
            // A source without picture: a sound clip.
            const qint64 length = lengthWithin(asset, roomMs);
            // Has to come before document() is read for the clip list: pickTrackFor() may commit a
            // new track, and a list change built on an earlier document would lose it. The first
            // id drawn is offered for a new track and goes unused when an existing one fits, so
            // the clip gets the second.
            const QString trackId = pickTrackFor({TrackKind::audio}, t, t + length, ids(), targetTrackId);
            AudioClip clip;
            clip.id = ids();
            clip.trackId = trackId;
            clip.path = asset.localPath;
            // Goes by the length of the asset, not of the clip: a 45000 ms sound cut to 6000 ms is
            // still music. An unknown length of 0 counts as a sound effect.
            clip.role = asset.durationMs <= kLongestSfxMs ? AudioRole::sfx : AudioRole::music;
            clip.startMs = t;
            clip.durationMs = length;
            clip.label = asset.title;
            std::vector<AudioClip> audio = document().audio;
            audio.push_back(clip);
            commitFromDocument(document().copyWith({.audio = std::move(audio)}));
            return SelectionRef::item(SelectionKind::audio, clip.id);
        }
        // An asset with a picture becomes a main-track piece when the main track is the target.
        // Without a target it does so if it was added without a position and the draft is a video
        // or still has no pieces. Otherwise it becomes an overlay video.
        const bool toMainTrack =
            targetTrackId == kMainTrackId ||
            (!targetTrackId && addedWithoutPosition && (draft().kind == ReelKind::video || draft().segments.empty()));
        // Here an asset of unknown length inserts nothing, whereas as an overlay below it would
        // get the fixed length.
        if (toMainTrack) return insertMainTrackSegment(asset, t, ids);

        // The overlay ends with the room, so a long video dropped at 4000 on a 10000 ms main track
        // is cut to 6000 ms.
        const qint64 length = lengthWithin(asset, roomMs);
        const QString trackId = pickTrackFor({TrackKind::video}, t, t + length, ids(), targetTrackId);
        VideoClip clip;
        clip.id = ids();
        clip.trackId = trackId;
        clip.path = asset.localPath;
        clip.startMs = t;
        clip.durationMs = length;
        clip.useAudio = asset.hasAudio;
        clip.assetId = asset.id;
        std::vector<VideoClip> videos = document().videos;
        videos.push_back(clip);
        commitFromDocument(document().copyWith({.videos = std::move(videos)}));
        return SelectionRef::item(SelectionKind::video, clip.id);
    }

    if (const TextPresetDrop* drop = payload.as<TextPresetDrop>()) {
        // Texts have a fixed length and ignore the room, so they may run past the end of the main
        // track. They store an end time, not a duration, as images do below.
        const QString trackId = pickTrackFor({TrackKind::text}, t, t + kTextLengthMs, ids(), targetTrackId);
        TextClip clip;
        clip.id = ids();
        clip.trackId = trackId;
        clip.text = drop->label;
        clip.startMs = t;
        clip.endMs = t + kTextLengthMs;
        clip.style = drop->style.value_or(CaptionStyle());
        std::vector<TextClip> texts = document().texts;
        texts.push_back(clip);
        commitFromDocument(document().copyWith({.texts = std::move(texts)}));
        return SelectionRef::item(SelectionKind::text, clip.id);
    }

    // previewLibraryItem() works out the target and the changed document without committing, so a
    // preview and the real insert give the same result. When it finds no target, nothing is
    // committed here.
    if (payload.isLook()) {
        auto looked = previewLibraryItem(payload, t, targetTrackId, addedWithoutPosition);
        if (!looked) return std::nullopt;
        commitFromDocument(std::move(looked->first));
        return looked->second;
    }

    if (const MediaFileDrop* drop = payload.as<MediaFileDrop>()) {
        // The order matters: when no track is free, the new one takes the first kind. A plain
        // image may use a free sticker track, but a track made for it is a video track; stickers
        // go on sticker tracks alone.
        const std::vector<TrackKind> kinds =
            drop->sticker ? std::vector<TrackKind>{TrackKind::sticker}
                          : std::vector<TrackKind>{TrackKind::video, TrackKind::sticker};
        const QString trackId = pickTrackFor(kinds, t, t + kImageLengthMs, ids(), targetTrackId);
        ImageClip clip;
        clip.id = ids();
        clip.trackId = trackId;
        clip.path = drop->path;
        clip.startMs = t;
        clip.endMs = t + kImageLengthMs;
        clip.width = drop->sticker ? 0.3 : 0.5;
        std::vector<ImageClip> images = document().images;
        images.push_back(clip);
        commitFromDocument(document().copyWith({.images = std::move(images)}));
        return SelectionRef::item(SelectionKind::image, clip.id);
    }
    // A payload of no known type changes nothing.
    return std::nullopt;
}

std::optional<SelectionRef> EditorController::insertMainTrackSegment(const MediaAsset& asset, qint64 timeMs,
                                                                     const IdGenerator& givenIds) {
    // A piece needs a known length: [0, 0] would be an empty piece that plays nothing.
    if (disposed_ || asset.durationMs <= 0) return std::nullopt;
    const IdGenerator ids = givenIds ? givenIds : IdGenerator([this] { return newId(); });
    const qint64 t = std::max<qint64>(timeMs, 0);

    // Start and end are a range within the source, here the whole asset. Where the piece lies on
    // the reel follows from its position in the list, which is worked out below.
    ReelSegment segment;
    segment.id = ids();
    segment.assetId = asset.id;
    segment.type = SegmentType::clip;
    segment.startMs = 0;
    segment.endMs = asset.durationMs;
    segment.label = asset.title;

    // Hooks and clips are separated so that the index below counts clips only. The hooks are put
    // back in front, so a new piece can't land before or between them.
    std::vector<ReelSegment> hooks;
    std::vector<ReelSegment> clips;
    for (const ReelSegment& s : draft().orderedSegments()) {
        (s.type == SegmentType::hook ? hooks : clips).push_back(s);
    }

    // The default is the end of the clips. It stays in force for an empty main track and for a
    // time at or after the end of the track.
    std::size_t index = clips.size();
    const MainTrack& track = mainTrack();
    if (!track.placements.empty() && t < track.durationMs()) {
        const MainTrackPlacement* under = placementUnder(track, t);
        // `under` can't be null here, as the placements were just checked. The search goes through
        // the clips by id, because an index into the placements would count the hooks too.
        const auto at = std::find_if(clips.begin(), clips.end(),
                                     [&](const ReelSegment& s) { return s.id == under->segment.id; });
        if (at == clips.end()) {
            index = 0;  // a hook piece: the new piece becomes the first clip
        } else {
            // For a piece that starts at 2000 and lasts 3000, the middle is 3500. At 3500 the test
            // is 3000 > 3000, so the new piece goes before it; at 3501 it is 3002 > 3000, and it
            // goes after. Doubling the distance avoids the rounding that halving an odd length
            // would bring.
            const std::size_t i = std::size_t(at - clips.begin());
            // Past the middle of the piece it goes after it; up to and at the middle, before it.
            index = (t - under->startMs) * 2 > under->lengthMs ? i + 1 : i;
        }
    }
    clips.insert(clips.begin() + std::ptrdiff_t(index), segment);

    std::vector<ReelSegment> segments = std::move(hooks);
    segments.insert(segments.end(), clips.begin(), clips.end());
    // Replaces the draft and keeps the document of the current snapshot.
    commit(current().withDraft(draft().copyWith({.segments = std::move(segments)})));
    return SelectionRef::segment(segment.id);
}

// ---- looks ----

std::optional<std::pair<ReelDocument, SelectionRef>> EditorController::previewLibraryItem(
    const AssetDrop& payload, qint64 timeMs, const std::optional<QString>& targetTrackId,
    bool addedWithoutPosition) const {
    // Changes nothing in the controller: the result is a copy of the document with the look
    // applied, and a reference to the piece or overlay that received it. It is empty when there is
    // nothing to apply the look to.
    const ReelDocument& doc = document();
    const MainTrack& track = mainTrack();
    const qint64 t = std::max<qint64>(timeMs, 0);
    // A primary selection that is a piece of the current draft (after an undo it may name a piece
    // that is gone, which then counts as no selection).
    const std::optional<QString> selectedPiece =
        primary_ && primary_->kind == SelectionKind::segment && primary_->id && isSegmentId(*primary_->id)
            ? primary_->id
            : std::nullopt;

    if (const EffectDrop* effect = payload.as<EffectDrop>()) {
        // The target is chosen in this order: for an effect added without a position, the selected
        // overlay video or the selected piece; then an overlay video on the target track at that
        // time; last, the piece under the time.
        const EffectEntry entry{.type = effect->type, .strength = 1};
        std::optional<std::size_t> videoIndex;
        const auto indexOf = [&](const QString& id) -> std::optional<std::size_t> {
            for (std::size_t i = 0; i < doc.videos.size(); ++i) {
                if (doc.videos[i].id == id) return i;
            }
            return std::nullopt;
        };
        if (addedWithoutPosition && primary_ && primary_->kind == SelectionKind::video && primary_->id) {
            // An overlay selected when the effect was added; one that no longer exists counts as
            // no selection.
            videoIndex = indexOf(*primary_->id);
        }
        // Skipped when a selected piece takes the effect, so that an overlay on the target track
        // can't win over the selection.
        if (!videoIndex && !(addedWithoutPosition && selectedPiece) && targetTrackId) {
            for (std::size_t i = 0; i < doc.videos.size(); ++i) {
                const VideoClip& v = doc.videos[i];
                // The end of the clip is exclusive: an overlay at 1000-3000 is hit at 1000 but not
                // at 3000. The loop runs on after a hit, so if several overlays match, the last in
                // the list takes the effect.
                if (v.trackId == *targetTrackId && v.startMs <= t && t < v.startMs + v.durationMs) videoIndex = i;
            }
        }
        if (videoIndex) {
            std::vector<VideoClip> videos = doc.videos;
            VideoClip& clip = videos[*videoIndex];
            // Effects add up: the new entry goes behind the existing ones, even if one of the same
            // type is already there. A filter or a transition, by contrast, replaces the one
            // before.
            clip.effects.push_back(entry);
            const QString id = clip.id;
            return std::make_pair(doc.copyWith({.videos = std::move(videos)}),
                                  SelectionRef::item(SelectionKind::video, id));
        }
        // No overlay was found, so a piece has to take the effect. This check also makes sure that
        // placementUnder() below doesn't return null.
        if (track.placements.empty()) return std::nullopt;
        const QString pieceId =
            addedWithoutPosition && selectedPiece ? *selectedPiece : placementUnder(track, t)->segment.id;
        SourceAdjustments adjustments = doc.adjustmentsFor(pieceId);
        adjustments.effects.push_back(entry);
        return std::make_pair(doc.withSourceAdjustments(pieceId, adjustments), SelectionRef::segment(pieceId));
    }

    if (const FilterPresetDrop* filter = payload.as<FilterPresetDrop>()) {
        if (track.placements.empty()) return std::nullopt;
        // A selected piece takes the filter whether or not a position was given. The target track
        // isn't consulted, so a filter goes to a main-track piece and not to an overlay.
        const QString pieceId = selectedPiece ? *selectedPiece : placementUnder(track, t)->segment.id;
        const SourceAdjustments adjustments = doc.adjustmentsFor(pieceId).copyWith({.filter = filter->preset});
        return std::make_pair(doc.withSourceAdjustments(pieceId, adjustments), SelectionRef::segment(pieceId));
    }

    if (const TransitionDrop* transition = payload.as<TransitionDrop>()) {
        // The result is -1 on a main track with fewer than two pieces, which has no cut to hold a
        // transition.
        const int cut = nearestCutIndex(t);
        if (cut < 1) return std::nullopt;
        // A transition belongs to the piece that starts at the cut.
        const QString pieceId = track.placements[std::size_t(cut)].segment.id;
        const SourceAdjustments adjustments =
            doc.adjustmentsFor(pieceId).copyWith({.transition = transition->type});
        return std::make_pair(doc.withSourceAdjustments(pieceId, adjustments), SelectionRef::segment(pieceId));
    }
    return std::nullopt;
}

// Returns the index of the piece that starts at the nearest cut. The loop begins at 1 because
// nothing lies before the first piece. At equal distance the earlier cut wins: with cuts at 2000
// and 5000, a time of 3500 is 1500 away from both and gives index 1.
int EditorController::nearestCutIndex(qint64 timeMs) const {
    const MainTrack& track = mainTrack();
    int best = -1;
    qint64 bestDistance = 0;
    for (std::size_t i = 1; i < track.placements.size(); ++i) {
        const qint64 distance = std::abs(track.placements[i].startMs - timeMs);
        if (best < 0 || distance < bestDistance) {
            best = int(i);
            bestDistance = distance;
        }
    }
    return best;
}

// ---- tracks ----

QString EditorController::pickTrackFor(const std::vector<TrackKind>& kinds, qint64 startMs, qint64 endMs,
                                       const QString& newTrackId, const std::optional<QString>& preferredTrackId) {
    // Items never go on the main track, whatever its kind: it holds the pieces.
    if (preferredTrackId && *preferredTrackId != kMainTrackId) {
        // The preferred track is a wish, not a demand: if it is gone, of the wrong kind, locked or
        // occupied in this span, the search goes on with the other tracks and the item may land
        // elsewhere.
        const TimelineTrack* layer = layerById(document(), *preferredTrackId);
        if (layer && hasKind(kinds, layer->kind) && !layer->locked && isTrackFree(layer->id, startMs, endMs)) {
            return layer->id;
        }
    }
    // The first suitable track in document order wins.
    for (const TimelineTrack& track : document().tracks) {
        if (hasKind(kinds, track.kind) && !track.locked && isTrackFree(track.id, startMs, endMs)) return track.id;
    }
    // Adding a track commits a new document, so callers have to fetch document() again afterwards.
    // An empty list of kinds gives a video track.
    return addTrack(kinds.empty() ? TrackKind::video : kinds.front(), newTrackId);
}

QString EditorController::addTrack(TrackKind kind, const QString& id) {
    // The id returned can differ from the one passed in, so callers must put the returned one on
    // their items. `doc` refers to the document before the commit at the end and isn't meant for
    // use after it.
    const ReelDocument& doc = document();
    const auto taken = [&doc](const QString& candidate) {
        return candidate.isEmpty() || candidate == kMainTrackId ||
               std::any_of(doc.tracks.begin(), doc.tracks.end(),
                           [&](const TimelineTrack& t) { return t.id == candidate; });
    };
    // Track ids must stay unique: a taken id gets a fresh one instead of a second track under it.
    QString trackId = id;
    while (taken(trackId)) trackId = newId();

    // The name carries the number of tracks of this kind plus one: with two text tracks present,
    // the new one gets 3. Names, unlike ids, aren't checked for being unique.
    const auto sameKind = std::count_if(doc.tracks.begin(), doc.tracks.end(),
                                        [kind](const TimelineTrack& t) { return t.kind == kind; });
    TimelineTrack track;
    track.id = trackId;
    track.kind = kind;
    track.name = enumLabel(kind).value_or(enumName(kind)) + QLatin1Char(' ') + QString::number(sameKind + 1);
    std::vector<TimelineTrack> tracks = doc.tracks;
    tracks.push_back(std::move(track));
    commitFromDocument(doc.copyWith({.tracks = std::move(tracks)}));
    return trackId;
}

std::vector<TrackItemSpan> EditorController::trackItems(const QString& trackId) const {
    // Brings the five clip types to one form with start and end: videos, sounds and effects store
    // a duration, images and texts their end. The result is ordered by type, not by time.
    const ReelDocument& doc = document();
    std::vector<TrackItemSpan> items;
    for (const VideoClip& v : doc.videos) {
        if (v.trackId == trackId) items.push_back({v.id, v.startMs, v.startMs + v.durationMs});
    }
    for (const ImageClip& m : doc.images) {
        if (m.trackId == trackId) items.push_back({m.id, m.startMs, m.endMs});
    }
    for (const TextClip& t : doc.texts) {
        if (t.trackId == trackId) items.push_back({t.id, t.startMs, t.endMs});
    }
    for (const AudioClip& a : doc.audio) {
        if (a.trackId == trackId) items.push_back({a.id, a.startMs, a.startMs + a.durationMs});
    }
    for (const EffectClip& e : doc.effects) {
        if (e.trackId == trackId) items.push_back({e.id, e.startMs, e.startMs + e.durationMs});
    }
    return items;
}

bool EditorController::isTrackFree(const QString& trackId, qint64 startMs, qint64 endMs,
                                   const std::optional<QString>& ignoreId) const {
    // Items that merely touch the span don't block it: with an item at 0-2000, a span from 2000 is
    // free. An item named by `ignoreId` is passed over, so that one already on the track doesn't
    // stand in its own way; without it nothing is skipped. A track without items is free.
    const std::vector<TrackItemSpan> items = trackItems(trackId);
    return std::all_of(items.begin(), items.end(), [&](const TrackItemSpan& item) {
        return item.id == ignoreId || item.endMs <= startMs || item.startMs >= endMs;
    });
}

// ---- replacing a file ----

bool EditorController::replaceItemFile(const QString& id, const QString& path) {
    if (disposed_) return false;
    const std::optional<DocumentItem> item = findItem(id);
    if (!item) return false;
    // Only overlay videos and images have their file replaced; for other items, and for an id that
    // names none, the result is false and nothing changes. The copy differs in its path alone, so
    // the item keeps its place, length and looks.
    if (const VideoClip* video = std::get_if<VideoClip>(&*item)) {
        applyDocumentChange(video->copyWith({.path = path}));
        return true;
    }
    if (const ImageClip* image = std::get_if<ImageClip>(&*item)) {
        applyDocumentChange(image->copyWith({.path = path}));
        return true;
    }
    return false;
}

}  // namespace cutloom
