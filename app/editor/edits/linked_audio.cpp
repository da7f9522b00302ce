// The linked-audio follow-up: after every commit, the sound tied to a picture by a link id is cut,
// moved and re-timed so that it stays with the pieces it belongs to, and split pieces get link ids
// of their own. Edits of the main track (ripple, split, trim, transfer to a video track) never
// touch the audio list themselves; this repairs it from the previous and the new snapshot.

#include "app/editor/edits/editor_controller.h"

#include "app/core/new_uuid.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

constexpr qint64 kShortestAudioPieceMs = 100;

bool carriesLinks(const ReelDocument& document) {
    return std::any_of(document.sourceAdjustments.begin(), document.sourceAdjustments.end(),
                       [](const auto& entry) { return entry.second.linkId.has_value(); });
}

QString derivedLinkId(const QString& linkId, qint64 reelStartMs) {
    return linkId + QLatin1Char('@') + QString::number(reelStartMs);
}

// The span of a main-track piece. The source in point is where the picture starts playing in its
// source, counted in the direction it plays: a reversed piece starts at the end of its range and
// runs backwards, so its in point is the negated end. Differences of in points are then always
// "how far the picture advanced", for forward and reversed pieces alike.
LinkSpan spanOfPlacement(const MainTrackPlacement& p, const std::optional<MulticamSync>& multicam,
                         bool countBackwards) {
    qint64 syncOffset = 0;
    if (multicam && multicam->hasAngle(p.segment.assetId)) syncOffset = multicam->offsetOf(p.segment.assetId);
    const qint64 sourceIn = countBackwards ? -(p.segment.endMs - syncOffset) : p.segment.startMs - syncOffset;
    return LinkSpan{p.startMs, sourceIn, p.startMs + p.lengthMs - p.adjustments.holdMs};
}

LinkSpan spanOfVideo(const VideoClip& v) { return LinkSpan{v.startMs, v.inPointMs, v.startMs + v.durationMs}; }

std::vector<VolumePoint> sortedByTime(const std::vector<VolumePoint>& points) {
    std::vector<VolumePoint> sorted = points;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const VolumePoint& a, const VolumePoint& b) { return a.timeMs < b.timeMs; });
    return sorted;
}

}  // namespace

double volumeGainAt(const std::vector<VolumePoint>& points, qint64 timeMs) {
    if (points.empty()) return 1;
    const std::vector<VolumePoint> sorted = sortedByTime(points);
    if (timeMs <= sorted.front().timeMs) return sorted.front().gain;
    if (timeMs >= sorted.back().timeMs) return sorted.back().gain;
    for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
        const VolumePoint& a = sorted[i];
        const VolumePoint& b = sorted[i + 1];
        if (timeMs < a.timeMs || timeMs >= b.timeMs) continue;
        const double f = double(timeMs - a.timeMs) / double(b.timeMs - a.timeMs);
        return a.gain + (b.gain - a.gain) * f;
    }
    return sorted.back().gain;
}

std::vector<VolumePoint> volumePointsFrom(const std::vector<VolumePoint>& points, qint64 offsetMs) {
    if (points.empty()) return {};
    std::vector<VolumePoint> out;
    out.push_back(VolumePoint{0, volumeGainAt(points, offsetMs)});
    for (const VolumePoint& p : sortedByTime(points)) {
        if (p.timeMs > offsetMs) out.push_back(VolumePoint{p.timeMs - offsetMs, p.gain});
    }
    return out;
}

ReelDocument reflowLinkedAudio(const ReelDocument& working, const ReelDocument& previous, const QString& linkId,
                               const LinkSpan& oldSpan, const std::vector<LinkSpan>& newSpans, const IdGenerator& ids) {
    if (newSpans.empty()) return working;
    const qint64 a = oldSpan.reelStartMs;
    const qint64 e = oldSpan.sourceInMs;
    const qint64 d = oldSpan.reelEndMs;
    std::vector<AudioClip> audio = working.audio;
    bool changed = false;

    for (const AudioClip& c : previous.audio) {
        if (c.linkId != linkId) continue;
        if (!c.remixRanges.empty()) continue;
        // Only sound the commit left untouched follows its picture; a clip the same commit edited,
        // replaced or removed is the user's own change.
        const auto now = std::find_if(audio.begin(), audio.end(), [&](const AudioClip& x) { return x.id == c.id; });
        if (now == audio.end() || !(*now == c)) continue;
        const auto track = std::find_if(working.tracks.begin(), working.tracks.end(),
                                        [&](const TimelineTrack& t) { return t.id == c.trackId; });
        if (track != working.tracks.end() && track->locked) continue;

        std::vector<AudioClip> pieces;
        pieces.reserve(newSpans.size());
        qint64 firstOffset = 0;
        for (std::size_t i = 0; i < newSpans.size(); ++i) {
            const LinkSpan& span = newSpans[i];
            const bool first = i == 0;
            const bool last = i + 1 == newSpans.size();
            const qint64 b = span.reelStartMs;
            const qint64 start = std::max<qint64>(0, first ? b + (c.startMs - a) : b);
            const qint64 offset = std::max<qint64>(0, span.sourceInMs + c.sourceOffsetMs - e - (c.startMs - a) + start - b);
            const qint64 length = std::max<qint64>(
                kShortestAudioPieceMs, last ? span.reelEndMs + (c.startMs + c.durationMs - d) - start : span.reelEndMs - start);

            AudioClip piece = c;
            piece.startMs = start;
            piece.sourceOffsetMs = offset;
            piece.durationMs = length;
            piece.fadeOutMs = last ? c.fadeOutMs : 0;
            if (first) {
                firstOffset = offset;
            } else {
                piece.id = ids ? ids() : newUuid();
                piece.linkId = derivedLinkId(linkId, b);
                piece.fadeInMs = 0;
                piece.disabled = false;
                piece.remixRanges.clear();
                // The envelope goes on with the sound: the part that starts further into the clip
                // gets the points from there on, opening with the gain at that moment.
                piece.volumeKeyframes = volumePointsFrom(c.volumeKeyframes, std::max<qint64>(0, offset - firstOffset));
            }
            pieces.push_back(std::move(piece));
        }
        if (pieces.size() == 1 && pieces.front().startMs == c.startMs && pieces.front().durationMs == c.durationMs &&
            pieces.front().sourceOffsetMs == c.sourceOffsetMs) {
            continue;
        }

        std::vector<AudioClip> rebuilt;
        rebuilt.reserve(audio.size() + pieces.size());
        bool placed = false;
        for (AudioClip& x : audio) {
            if (x.id != c.id) {
                rebuilt.push_back(std::move(x));
            } else if (!placed) {
                for (AudioClip& p : pieces) rebuilt.push_back(std::move(p));
                placed = true;
            }
        }
        audio = std::move(rebuilt);
        changed = true;
    }
    if (!changed) return working;
    return working.copyWith({.audio = std::move(audio)});
}

EditorSnapshot EditorController::followLinkedAudio(const EditorSnapshot& previous, const EditorSnapshot& next) const {
    if (!carriesLinks(next.document()) && !carriesLinks(previous.document())) return next;

    const ReelDocument& prevDoc = previous.document();
    const ReelDocument& nextDoc = next.document();
    const MainTrack before = previous.isSameAs(current_) ? mainTrack() : MainTrack::build(previous.draft(), prevDoc);
    const MainTrack after = MainTrack::build(next.draft(), nextDoc);

    QHash<QString, const MainTrackPlacement*> previousPlacements;
    for (const MainTrackPlacement& p : before.placements) previousPlacements.insert(p.segment.id, &p);
    QHash<QString, const VideoClip*> previousVideos;
    for (const VideoClip& v : prevDoc.videos) previousVideos.insert(v.id, &v);

    // Where the item with this id and link sat before the commit, when it did.
    auto oldSpan = [&](const QString& id, const QString& linkId, bool countBackwards) -> std::optional<LinkSpan> {
        if (const MainTrackPlacement* p = previousPlacements.value(id)) {
            if (p->adjustments.linkId == linkId) return spanOfPlacement(*p, prevDoc.multicamSync, countBackwards);
        }
        if (const VideoClip* v = previousVideos.value(id)) {
            if (v->linkId == linkId) return spanOfVideo(*v);
        }
        return std::nullopt;
    };

    // The new placements by link id, the links in the order they are first met.
    QStringList linkOrder;
    QHash<QString, std::vector<const MainTrackPlacement*>> byLink;
    for (const MainTrackPlacement& p : after.placements) {
        if (!p.adjustments.linkId) continue;
        const QString& link = *p.adjustments.linkId;
        if (!byLink.contains(link)) linkOrder << link;
        byLink[link].push_back(&p);
    }

    const IdGenerator ids = [this] { return newId(); };
    ReelDocument working = nextDoc;
    bool changed = false;

    for (const QString& link : linkOrder) {
        const std::vector<const MainTrackPlacement*>& members = byLink.value(link);
        const MainTrackPlacement* survivor = nullptr;
        int survivors = 0;
        for (const MainTrackPlacement* p : members) {
            if (oldSpan(p->segment.id, link, p->adjustments.reversed)) {
                ++survivors;
                survivor = p;
            }
        }
        if (survivors != 1) continue;

        std::vector<const MainTrackPlacement*> others;
        for (const MainTrackPlacement* p : members) {
            if (p != survivor) others.push_back(p);
        }
        std::stable_sort(others.begin(), others.end(),
                         [](const MainTrackPlacement* x, const MainTrackPlacement* y) { return x->startMs < y->startMs; });
        std::vector<const MainTrackPlacement*> chain{survivor};
        QSet<const MainTrackPlacement*> chained;
        for (const MainTrackPlacement* x : others) {
            const MainTrackPlacement* lastMember = chain.back();
            if (x->startMs + x->overlapMs == lastMember->startMs + lastMember->lengthMs &&
                survivor->startMs < x->startMs) {
                chain.push_back(x);
                chained.insert(x);
            }
        }

        // Pieces split off a linked piece get a link of their own while they follow it directly;
        // a piece that no longer follows it loses the link. This happens whatever the linkage.
        for (const MainTrackPlacement* x : others) {
            const std::optional<QString> relinked =
                chained.contains(x) ? std::optional<QString>(derivedLinkId(link, x->startMs)) : std::nullopt;
            const SourceAdjustments adjustments = working.adjustmentsFor(x->segment.id);
            if (adjustments.linkId == relinked) continue;
            working = working.withSourceAdjustments(x->segment.id, adjustments.copyWith({.linkId = relinked}));
            changed = true;
        }

        if (!linkage_) continue;
        const std::optional<LinkSpan> from = oldSpan(survivor->segment.id, link, survivor->adjustments.reversed);
        std::vector<LinkSpan> to;
        to.reserve(chain.size());
        for (const MainTrackPlacement* member : chain) {
            to.push_back(spanOfPlacement(*member, nextDoc.multicamSync, member->adjustments.reversed));
        }
        const ReelDocument reflowed = reflowLinkedAudio(working, prevDoc, link, *from, to, ids);
        if (!(reflowed.audio == working.audio)) {
            working = reflowed;
            changed = true;
        }
    }

    if (linkage_) {
        // A piece that became an overlay video keeps its sound.
        for (const VideoClip& v : nextDoc.videos) {
            if (!v.linkId || !previousPlacements.contains(v.id)) continue;
            const std::optional<LinkSpan> from = oldSpan(v.id, *v.linkId, false);
            if (!from) continue;
            const ReelDocument reflowed = reflowLinkedAudio(working, prevDoc, *v.linkId, *from, {spanOfVideo(v)}, ids);
            if (!(reflowed.audio == working.audio)) {
                working = reflowed;
                changed = true;
            }
        }
    }

    if (!changed) return next;
    return next.withDocument(std::move(working));
}

}  // namespace cutloom
