// Trimming on the timeline: an overlay item's edges (the pure trimmedItem and the updates that put
// the result back, with the items linked to it), a main-track piece's edges in place (magnet off)
// or as a ripple, the cut between two pieces (roll and slide), and slipping the source material
// under a piece, an overlay video or a sound.
//
// Every operation computes its allowed change first and refuses when there is none; the change
// never goes against the pointer: a piece or item already shorter than its shortest length
// (an old reel, a source that turned out shorter) may grow back, but a drag that would shrink it
// is refused instead of jumping its edge the other way.

#include "app/core/checked_number.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/edits/document_item.h"

#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

constexpr qint64 kShortestItemMs = EditorController::kShortestTrimmedItemMs;
constexpr qint64 kUnknownEndMs = EditorController::kUnknownSourceEndMs;
// Ratios of whole milliseconds and speeds such as 1.5 come out a hair off a whole number; the
// bounds are whole numbers of ms, so take them with this much slack.
constexpr double kBoundSlack = 1e-6;

// Source times from a document divided by a slow speed lie past the qint64 range: held at its ends.
qint64 ceilMs(double v) { return saturatingInteger(std::ceil(v - kBoundSlack), Rounding::towardZero); }
qint64 floorMs(double v) { return saturatingInteger(std::floor(v + kBoundSlack), Rounding::towardZero); }

// The source end a bound may reach: the known duration, else no limit.
qint64 sourceEndOf(const EditorController::AssetDurationLookup& durations, const QString& assetId) {
    if (!durations) return kUnknownEndMs;
    const std::optional<qint64> d = durations(assetId);
    return d && *d > 0 ? *d : kUnknownEndMs;
}

// `asked` limited to lower..upper; none when the range is empty, when nothing is left of the
// change, or when the limit would turn it around.
std::optional<qint64> allowedChange(qint64 asked, qint64 lower, qint64 upper) {
    if (asked == 0 || lower > upper) return std::nullopt;
    const qint64 d = std::clamp(asked, lower, upper);
    if (d == 0 || (d > 0) != (asked > 0)) return std::nullopt;
    return d;
}

QString idOf(const DocumentItem& item) {
    return std::visit([](const auto& clip) { return clip.id; }, item);
}

qint64 endOf(const DocumentItem& item) {
    return std::visit(
        [](const auto& clip) -> qint64 {
            if constexpr (requires { clip.endMs; }) {
                return clip.endMs;
            } else {
                return clip.startMs + clip.durationMs;
            }
        },
        item);
}

std::optional<std::size_t> indexOf(const MainTrack& track, const QString& segmentId) {
    for (std::size_t i = 0; i < track.placements.size(); ++i) {
        if (track.placements[i].segment.id == segmentId) return i;
    }
    return std::nullopt;
}

}  // namespace

std::optional<qint64> assetDurationMs(const QHash<QString, MediaAsset>& assets, const QString& assetId) {
    const auto it = assets.constFind(assetId);
    if (it == assets.cend() || it->durationMs <= 0) return std::nullopt;
    return it->durationMs;
}

// ---- overlay items ----

std::optional<DocumentItem> trimmedItem(const DocumentItem& item, qint64 deltaMs, bool start) {
    if (deltaMs == 0) return std::nullopt;
    // A start trim of a clip with a length keeps its end: the start stays at or above 0 and the
    // shortest length remains (nothing of a clip already shorter).
    const auto startShift = [deltaMs](qint64 s, qint64 d) {
        return std::max(-s, std::min(deltaMs, std::max<qint64>(0, d - kShortestItemMs)));
    };
    // An end trim leaves the shortest length, or what a shorter clip has.
    const auto endLength = [deltaMs](qint64 d) { return std::max(std::min(d, kShortestItemMs), d + deltaMs); };
    // Image and text clips have a start and an end.
    const auto spanTrim = [&](auto clip) {
        const qint64 s = clip.startMs;
        const qint64 e = clip.endMs;
        if (start) {
            clip.startMs = std::clamp<qint64>(s + deltaMs, 0, std::max<qint64>(0, std::max(e - kShortestItemMs, s)));
        } else {
            clip.endMs = std::max(s + std::min(e - s, kShortestItemMs), e + deltaMs);
        }
        return clip;
    };

    std::optional<DocumentItem> out;
    if (const EffectClip* effect = std::get_if<EffectClip>(&item)) {
        EffectClip c = *effect;
        if (start) {
            const qint64 a = startShift(c.startMs, c.durationMs);
            c.startMs += a;
            c.durationMs -= a;
        } else {
            c.durationMs = endLength(c.durationMs);
        }
        out = c;
    } else if (const VideoClip* video = std::get_if<VideoClip>(&item)) {
        VideoClip c = *video;
        if (start) {
            const qint64 a = startShift(c.startMs, c.durationMs);
            c.startMs += a;
            c.inPointMs = std::max<qint64>(0, c.inPointMs + qRound64(double(a) * c.speed));
            c.durationMs -= a;
        } else {
            c.durationMs = endLength(c.durationMs);
        }
        out = c;
    } else if (const AudioClip* audio = std::get_if<AudioClip>(&item)) {
        // Remix ranges say which parts of the source play from the clip's start on: its start stays.
        if (start && !audio->remixRanges.empty()) return std::nullopt;
        AudioClip c = *audio;
        if (start) {
            const qint64 a = startShift(c.startMs, c.durationMs);
            c.startMs += a;
            c.sourceOffsetMs = std::max<qint64>(0, c.sourceOffsetMs + a);
            c.durationMs -= a;
        } else {
            c.durationMs = endLength(c.durationMs);
        }
        out = c;
    } else if (const ImageClip* image = std::get_if<ImageClip>(&item)) {
        out = spanTrim(*image);
    } else if (const TextClip* text = std::get_if<TextClip>(&item)) {
        out = spanTrim(*text);
    }
    if (!out || *out == item) return std::nullopt;
    return out;
}

bool EditorController::updateItem(const DocumentItem& item, const std::optional<QString>& key) {
    if (disposed_ || !findItem(idOf(item))) return false;
    ReelDocument doc = replaceDocumentItem(document(), item);
    // Another kind under the same id, or the very clip that is stored: nothing to record.
    if (doc == document()) return false;
    commitFromDocument(std::move(doc), key);
    return true;
}

bool EditorController::updateItemWithLinks(const DocumentItem& item, const std::optional<QString>& key,
                                           const AssetDurationLookup& durations) {
    if (disposed_) return false;
    const QString id = idOf(item);
    const std::optional<DocumentItem> old = findItem(id);
    if (!old || old->index() != item.index()) return false;

    if (std::holds_alternative<AudioClip>(item)) {
        if (const std::optional<QString> piece = linkedSegmentOf(id)) {
            // Sound tied to a piece follows the piece: the edit goes to the piece instead.
            const AudioClip& now = std::get<AudioClip>(item);
            const AudioClip& was = std::get<AudioClip>(*old);
            if (now.durationMs == was.durationMs) return moveItem(id, key, now.startMs, now.trackId);
            const bool atStart = now.startMs != was.startMs;
            const qint64 delta = atStart ? now.startMs - was.startMs
                                         : (now.startMs + now.durationMs) - (was.startMs + was.durationMs);
            if (mainMagnet_) return trimSegmentEdge(*piece, key, delta, atStart, durations);
            return trimMainPiece(*piece, key, delta, durations, atStart);
        }
    }

    ReelDocument doc = replaceDocumentItem(document(), item);
    const qint64 ds = itemStartMs(item) - itemStartMs(*old);
    const qint64 de = endOf(item) - endOf(*old);
    if (ds != 0 || de != 0) {
        for (const QString& linkedId : idsSharingLink(id)) {
            const std::optional<DocumentItem> other = findItem(linkedId);  // pieces are no items
            if (!other || isTrackLocked(itemTrackId(*other))) continue;
            replaceDocumentItemIn(doc, shiftLinkedItem(*other, ds, de));
        }
    }
    if (doc == document()) return false;
    commitFromDocument(std::move(doc), key);
    return true;
}

bool EditorController::slipItem(const QString& id, qint64 deltaMs, const std::optional<QString>& key,
                                std::optional<qint64> sourceDurationMs) {
    if (disposed_) return false;
    const std::optional<DocumentItem> item = findItem(id);
    if (!item || isTrackLocked(itemTrackId(*item))) return false;
    if (const VideoClip* video = std::get_if<VideoClip>(&*item)) {
        const double x = video->speed;
        const qint64 sourceEnd = sourceDurationMs && *sourceDurationMs > 0 ? *sourceDurationMs : kUnknownEndMs;
        const qint64 span = qRound64(double(video->durationMs) * x);
        const qint64 in = video->inPointMs;
        const std::optional<qint64> change =
            allowedChange(-qRound64(double(deltaMs) * x), -in, std::max<qint64>(0, sourceEnd - span) - in);
        if (!change) return false;
        applyDocumentChange(video->copyWith({.inPointMs = in + *change}), key);
        return true;
    }
    if (const AudioClip* audio = std::get_if<AudioClip>(&*item)) {
        if (!audio->remixRanges.empty()) return false;
        const qint64 offset = audio->sourceOffsetMs;
        const std::optional<qint64> change =
            allowedChange(-deltaMs, -offset, std::max<qint64>(0, kUnknownEndMs - audio->durationMs) - offset);
        if (!change) return false;
        applyDocumentChange(audio->copyWith({.sourceOffsetMs = offset + *change}), key);
        return true;
    }
    return false;
}

// ---- main-track pieces ----

std::optional<MainTrackPlacement> EditorController::placementOf(const QString& segmentId) const {
    const MainTrack& track = mainTrack();
    const std::optional<std::size_t> i = indexOf(track, segmentId);
    if (!i) return std::nullopt;
    return track.placements[*i];
}

bool EditorController::replaceSegments(const std::vector<ReelSegment>& segments, const std::optional<QString>& key) {
    if (disposed_ || isMainTrackLocked()) return false;
    std::vector<ReelSegment> list = draft().segments;
    bool changed = false;
    for (ReelSegment& s : list) {
        const auto given = std::find_if(segments.begin(), segments.end(), [&](const ReelSegment& g) { return g.id == s.id; });
        if (given == segments.end()) continue;
        // A range that plays nothing or starts before its source is no piece.
        if (given->startMs < 0 || given->endMs <= given->startMs) return false;
        if (given->startMs != s.startMs || given->endMs != s.endMs) changed = true;
        s = *given;
    }
    if (!changed) return false;
    commitReel(draft().copyWith({.segments = std::move(list)}), key);
    return true;
}

bool EditorController::trimSegmentEdge(const QString& segmentId, const std::optional<QString>& key, qint64 deltaMs,
                                       bool atStart, const AssetDurationLookup& durations) {
    if (disposed_ || isMainTrackLocked()) return false;
    const std::optional<MainTrackPlacement> p = placementOf(segmentId);
    if (!p) return false;
    const double speed = p->adjustments.speed;
    const qint64 minimum = qRound64(double(kShortestTrimmedPieceMs) * speed);
    const qint64 d = qRound64(double(deltaMs) * speed);
    ReelSegment s = p->segment;
    if (atStart) {
        // The new start lies within 0..end - minimum.
        const std::optional<qint64> change = allowedChange(d, -s.startMs, s.endMs - minimum - s.startMs);
        if (!change) return false;
        s.startMs += *change;
    } else {
        // The new end lies within start + minimum..the source's end.
        const qint64 limit = sourceEndOf(durations, s.assetId);
        const std::optional<qint64> change = allowedChange(d, s.startMs + minimum - s.endMs, limit - s.endMs);
        if (!change) return false;
        s.endMs += *change;
    }
    return replaceSegments({s}, key);
}

bool EditorController::trimMainPiece(const QString& segmentId, const std::optional<QString>& key, qint64 deltaMs,
                                     const AssetDurationLookup& durations, bool start) {
    if (disposed_ || isMainTrackLocked()) return false;
    const MainTrack& track = mainTrack();
    const std::optional<std::size_t> index = indexOf(track, segmentId);
    if (!index) return false;
    const std::size_t i = *index;
    const MainTrackPlacement& p = track.placements[i];
    const double x = p.adjustments.speed;
    const qint64 S = p.segment.startMs;
    const qint64 E = p.segment.endMs;
    const qint64 m = qRound64(double(kShortestTrimmedPieceMs) * x);
    QHash<QString, qint64> starts = track.startsById();

    ReelSegment changed = p.segment;
    if (start) {
        // Into the blank before the piece (none inside a transition's overlap).
        const qint64 room =
            std::max<qint64>(0, i == 0 ? p.startMs : p.startMs - track.placements[i - 1].endMs());
        const qint64 lower = std::max(-room, ceilMs(double(-S) / x));
        const qint64 upper = floorMs(double(E - S - m) / x);
        const std::optional<qint64> d = allowedChange(deltaMs, lower, upper);
        if (!d) return false;
        changed.startMs = S + qRound64(double(*d) * x);
        starts[segmentId] = p.startMs + *d;
    } else {
        const qint64 room = i + 1 == track.placements.size()
                                ? kUnknownEndMs
                                : std::max<qint64>(0, track.placements[i + 1].startMs - p.endMs());
        const qint64 D = sourceEndOf(durations, p.segment.assetId);
        const qint64 lower = ceilMs(double(m + S - E) / x);
        const qint64 upper = std::min(room, floorMs(double(D - E) / x));
        const std::optional<qint64> d = allowedChange(deltaMs, lower, upper);
        if (!d) return false;
        changed.endMs = E + qRound64(double(*d) * x);
    }
    if (changed.startMs < 0 || changed.endMs <= changed.startMs) return false;

    std::vector<ReelSegment> segments = draft().segments;
    for (ReelSegment& s : segments) {
        if (s.id == segmentId) s = changed;
    }
    ReelDraft newDraft = draft().copyWith({.segments = std::move(segments)});
    ReelDocument newDocument = document().copyWith({.gaps = gapsKeepingPositions(newDraft, document(), starts)});
    commit(EditorSnapshot::create(std::move(newDraft), std::move(newDocument)), key);
    return true;
}

bool EditorController::moveCut(const MainTrackPlacement& left, const MainTrackPlacement& right, qint64 deltaMs,
                               const AssetDurationLookup& durations, const std::optional<QString>& key) {
    if (disposed_ || isMainTrackLocked()) return false;
    // The pieces as they are now: a placement kept by the caller may be older than the last commit.
    const std::optional<MainTrackPlacement> l = placementOf(left.segment.id);
    const std::optional<MainTrackPlacement> r = placementOf(right.segment.id);
    if (!l || !r || l->segment.id == r->segment.id) return false;
    const double dl = l->adjustments.speed;
    const double dr = r->adjustments.speed;
    const double Ls = double(l->segment.startMs), Le = double(l->segment.endMs);
    const double Rs = double(r->segment.startMs), Re = double(r->segment.endMs);
    const double DL = double(sourceEndOf(durations, l->segment.assetId));
    const double shortest = double(kShortestTrimmedPieceMs);

    // Left keeps 300 ms and ends within its source; right keeps 300 ms and starts at or after 0.
    const double lower = std::max((Ls + shortest * dl - Le) / dl, -Rs / dr);
    const double upper = std::min((DL - Le) / dl, (Re - shortest * dr - Rs) / dr);
    if (lower > upper) return false;
    const std::optional<qint64> w = allowedChange(deltaMs, ceilMs(lower), floorMs(upper));
    if (!w) return false;

    ReelSegment newLeft = l->segment;
    ReelSegment newRight = r->segment;
    newLeft.endMs += qRound64(dl * double(*w));
    newRight.startMs += qRound64(double(*w) * dr);
    return replaceSegments({newLeft, newRight}, key);
}

bool EditorController::rollCutAfter(const QString& segmentId, qint64 deltaMs, const std::optional<QString>& key,
                                    const AssetDurationLookup& durations) {
    if (disposed_) return false;
    const MainTrack& track = mainTrack();
    const std::optional<std::size_t> i = indexOf(track, segmentId);
    // The last piece's end is no cut.
    if (!i || *i + 1 >= track.placements.size()) return false;
    const MainTrackPlacement left = track.placements[*i];
    const MainTrackPlacement right = track.placements[*i + 1];
    return moveCut(left, right, deltaMs, durations, key);
}

bool EditorController::slidePiece(const QString& segmentId, qint64 deltaMs, const std::optional<QString>& key,
                                  const AssetDurationLookup& durations) {
    if (disposed_) return false;
    const MainTrack& track = mainTrack();
    const std::optional<std::size_t> i = indexOf(track, segmentId);
    // A slide needs a piece on each side.
    if (!i || *i < 1 || *i + 1 >= track.placements.size()) return false;
    const MainTrackPlacement before = track.placements[*i - 1];
    const MainTrackPlacement after = track.placements[*i + 1];
    return moveCut(before, after, deltaMs, durations, key);
}

bool EditorController::slipPiece(const QString& segmentId, qint64 deltaMs, const std::optional<QString>& key,
                                 const AssetDurationLookup& durations) {
    if (disposed_ || isMainTrackLocked()) return false;
    const std::optional<MainTrackPlacement> p = placementOf(segmentId);
    if (!p) return false;
    ReelSegment s = p->segment;
    const qint64 D = sourceEndOf(durations, s.assetId);
    // The new start lies within 0..D - (E - S), so that the range keeps its length inside the source.
    const std::optional<qint64> change = allowedChange(-qRound64(double(deltaMs) * p->adjustments.speed), -s.startMs,
                                                       std::max<qint64>(0, D + s.startMs - s.endMs) - s.startMs);
    if (!change) return false;
    s.startMs += *change;
    s.endMs += *change;
    return replaceSegments({s}, key);
}

}  // namespace cutloom
