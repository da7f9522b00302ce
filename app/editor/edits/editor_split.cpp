// Splitting: the main-track piece under a reel time, or one timeline item, cut in two. Each part
// of a piece keeps at least 300 ms of source, each part of an item 100 ms on the reel. A split is
// one commit; a refused split returns false and changes nothing.

#include "app/editor/edits/editor_controller.h"

#include <cmath>

namespace cutloom {

namespace {

constexpr qint64 kShortestPieceSourceMs = 300;
constexpr qint64 kShortestItemPartMs = 100;

QString linkAt(const QString& linkId, qint64 timeMs) { return linkId + QLatin1Char('@') + QString::number(timeMs); }

template <typename Clip>
std::vector<Clip> withRightPart(std::vector<Clip> clips, const Clip& left, Clip right) {
    for (Clip& c : clips) {
        if (c.id == left.id) c = left;
    }
    clips.push_back(std::move(right));
    return clips;
}

}  // namespace

std::vector<Keyframe> shiftKeyframes(const std::vector<Keyframe>& keyframes, qint64 deltaMs) {
    std::vector<Keyframe> out;
    out.reserve(keyframes.size());
    for (Keyframe k : keyframes) {
        k.timeMs -= deltaMs;
        out.push_back(k);
    }
    return out;
}

EditorController::SplitOutcome EditorController::splitMainTrackAt(qint64 timeMs, const std::optional<QString>& key) {
    const MainTrack& track = mainTrack();
    if (track.placements.empty() || isMainTrackLocked() || track.isGapAt(timeMs)) return SplitOutcome::refused;

    const MainTrackPlacement* placement = &track.placements.front();
    for (const MainTrackPlacement& p : track.placements) {
        if (p.startMs <= timeMs) placement = &p;
    }
    // Inside an overlap both pieces play: cutting the incoming one there leaves a part shorter than
    // the transition, which would then shrink.
    if (placement->overlapMs > 0 && timeMs < placement->startMs + placement->overlapMs) {
        return SplitOutcome::insideTransition;
    }
    const ReelSegment& segment = placement->segment;
    const qint64 a = segment.startMs;
    const qint64 b = segment.endMs;
    const qint64 cut = placement->sourcePositionAt(timeMs);
    if (cut - a < kShortestPieceSourceMs || b - cut < kShortestPieceSourceMs) return SplitOutcome::refused;

    // The piece rule shared with the scene and silence cuts: a reversed piece plays its range from
    // the end backwards, so the part before the cut on the reel holds the later source [cut, B];
    // the hold moves to the part that now ends the piece; neither part keeps the reversed file made
    // for the whole range; the stabilisation track is shifted and cut to each part.
    const QString rightId = newId();
    const SourceAdjustments* entry = findAdjustments(document().sourceAdjustments, segment.id);
    const std::vector<PlacedPiece> parts = placePieces(
        segment, entry, {segment.copyWith({.endMs = cut}), segment.copyWithId(rightId).copyWith({.startMs = cut})});
    const QString& placedRightId = parts[1].segment.id;

    std::vector<ReelSegment> segments;
    segments.reserve(draft().segments.size() + 1);
    for (const ReelSegment& s : draft().segments) {
        if (s.id == segment.id) {
            segments.push_back(parts[0].segment);
            segments.push_back(parts[1].segment);
        } else {
            segments.push_back(s);
        }
    }

    // The document is copied only when a part's adjustments change; else the split shares it.
    std::optional<ReelDocument> doc;
    for (const PlacedPiece& part : parts) {
        if (!part.adjustments) continue;
        if (part.segment.id == segment.id && entry && *part.adjustments == *entry) continue;
        doc = (doc ? *doc : document()).withSourceAdjustments(part.segment.id, *part.adjustments);
    }

    ReelDraft withParts = draft().copyWith({.segments = std::move(segments)});
    EditorSnapshot next =
        doc ? EditorSnapshot::create(std::move(withParts), std::move(*doc)) : current_.withDraft(std::move(withParts));
    // Every transition keeps its overlap: one that loses length would leave the reel longer and the
    // change shorter than the user set.
    QHash<QString, qint64> overlaps;
    for (const MainTrackPlacement& p : track.placements) overlaps.insert(p.segment.id, p.overlapMs);
    for (const MainTrackPlacement& p : MainTrack::build(next.draft(), next.document()).placements) {
        const auto was = overlaps.constFind(p.segment.id);
        if (was != overlaps.constEnd() && *was != p.overlapMs) return SplitOutcome::shortensTransition;
    }
    commit(std::move(next), key);
    select(SelectionRef::segment(placedRightId));
    return SplitOutcome::split;
}

bool EditorController::splitItem(const QString& id, qint64 timeMs, const QString& newId) {
    // The new part must not take the name of anything that exists: two clips with one id would
    // be edited, deleted and linked as one.
    if (newId.isEmpty() || newId == id || findItem(newId) || isSegmentId(newId)) return false;
    const std::optional<DocumentItem> found = findItem(id);
    if (!found) return false;

    const ReelDocument& doc = document();
    const auto partsFit = [timeMs](qint64 start, qint64 end) {
        return timeMs - start >= kShortestItemPartMs && end - timeMs >= kShortestItemPartMs;
    };

    ReelDocument::Changes changes;
    if (const auto* effect = std::get_if<EffectClip>(&*found)) {
        const qint64 s = effect->startMs;
        const qint64 e = s + effect->durationMs;
        if (isTrackLocked(effect->trackId) || !partsFit(s, e)) return false;
        const qint64 t = timeMs - s;
        EffectClip left = *effect;
        left.durationMs = t;
        EffectClip right = *effect;
        right.id = newId;
        right.startMs = timeMs;
        right.durationMs = e - timeMs;
        changes.effects = withRightPart(doc.effects, left, std::move(right));
    } else if (const auto* video = std::get_if<VideoClip>(&*found)) {
        const qint64 s = video->startMs;
        const qint64 e = s + video->durationMs;
        if (isTrackLocked(video->trackId) || !partsFit(s, e)) return false;
        const qint64 t = timeMs - s;
        VideoClip left = *video;
        left.durationMs = t;
        left.animOut = OverlayAnimation::none;
        VideoClip right = *video;
        right.id = newId;
        right.startMs = timeMs;
        right.durationMs = e - timeMs;
        right.inPointMs = video->inPointMs + qint64(std::llround(double(t) * video->speed));
        right.animIn = OverlayAnimation::none;
        right.disabled = false;
        right.keyframes = shiftKeyframes(video->keyframes, t);
        right.chromaKey.reset();
        right.mask.reset();
        right.subjectMask.reset();
        right.linkId = video->linkId ? std::optional<QString>(linkAt(*video->linkId, timeMs)) : std::nullopt;
        changes.videos = withRightPart(doc.videos, left, std::move(right));
    } else if (const auto* audio = std::get_if<AudioClip>(&*found)) {
        const qint64 s = audio->startMs;
        const qint64 e = s + audio->durationMs;
        if (isTrackLocked(audio->trackId) || !audio->remixRanges.empty() || !partsFit(s, e)) return false;
        const qint64 t = timeMs - s;
        AudioClip left = *audio;
        left.durationMs = t;
        left.fadeOutMs = 0;
        AudioClip right = *audio;
        right.id = newId;
        right.startMs = timeMs;
        right.durationMs = e - timeMs;
        right.sourceOffsetMs = audio->sourceOffsetMs + t;
        right.fadeInMs = 0;
        right.disabled = false;
        // The right part carries on the clip's volume envelope from the cut.
        right.volumeKeyframes = volumePointsFrom(audio->volumeKeyframes, t);
        right.remixRanges.clear();
        right.linkId = audio->linkId ? std::optional<QString>(linkAt(*audio->linkId, timeMs)) : std::nullopt;
        changes.audio = withRightPart(doc.audio, left, std::move(right));
    } else if (const auto* image = std::get_if<ImageClip>(&*found)) {
        const qint64 s = image->startMs;
        const qint64 e = image->endMs;
        if (isTrackLocked(image->trackId) || !partsFit(s, e)) return false;
        const qint64 t = timeMs - s;
        ImageClip left = *image;
        left.endMs = timeMs;
        left.animOut = OverlayAnimation::none;
        ImageClip right = *image;
        right.id = newId;
        right.startMs = timeMs;
        right.endMs = e;
        right.animIn = OverlayAnimation::none;
        right.disabled = false;
        right.keyframes = shiftKeyframes(image->keyframes, t);
        right.chromaKey.reset();
        right.mask.reset();
        changes.images = withRightPart(doc.images, left, std::move(right));
    } else if (const auto* text = std::get_if<TextClip>(&*found)) {
        const qint64 s = text->startMs;
        const qint64 e = text->endMs;
        if (isTrackLocked(text->trackId) || !partsFit(s, e)) return false;
        const qint64 t = timeMs - s;
        TextClip left = *text;
        left.endMs = timeMs;
        TextClip right = *text;
        right.id = newId;
        right.startMs = timeMs;
        right.endMs = e;
        right.loop = TextLoop::none;
        right.disabled = false;
        right.keyframes = shiftKeyframes(text->keyframes, t);
        changes.texts = withRightPart(doc.texts, left, std::move(right));
    } else {
        return false;
    }

    commitFromDocument(doc.copyWith(changes));
    return true;
}

}  // namespace cutloom
