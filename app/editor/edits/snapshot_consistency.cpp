/*
 * Walks an editor snapshot and collects a line of text for each broken rule it meets, going on
 * after a failure so that a single run can show several problems at once. Tracks are read first,
 * then each kind of clip, then the draft's pieces, gaps and markers, and last the cached main
 * track. The clip loops share one id set, which the pieces are later compared with, so the clips
 * have to be read before the pieces. The snapshot itself is only read.
 */
#include "app/editor/edits/snapshot_consistency.h"

#include <QSet>

namespace cutloom {

namespace {

QString n(qint64 value) { return QString::number(value); }

// Holds references, not copies, so it must not outlive the document or the problem list it was
// made with. Its const methods can still append, because the list belongs to the caller.
struct TrackCheck {
    const ReelDocument& document;
    QStringList& problems;

    // The first entry with the id wins, so when two tracks share an id, the first one's kind
    // decides whether a clip fits.
    const TimelineTrack* track(const QString& id) const {
        for (const TimelineTrack& t : document.tracks) {
            if (t.id == id) return &t;
        }
        return nullptr;
    }
    // Reports at most one problem per call: the kind is compared only once the track has been
    // found.
    void check(const QString& what, const QString& id, const QString& trackId,
               std::initializer_list<TrackKind> kinds) const {
        const TimelineTrack* t = track(trackId);
        if (!t) {
            problems << what + ' ' + id + " is on the missing track " + trackId;
        } else if (std::find(kinds.begin(), kinds.end(), t->kind) == kinds.end()) {
            problems << what + ' ' + id + " is on the track " + trackId + " of the wrong kind";
        }
    }
};

}  // namespace

QStringList checkSnapshotConsistency(const EditorSnapshot& snapshot, const std::optional<MainTrack>& cached) {
    QStringList problems;
    const ReelDraft& draft = snapshot.draft();
    const ReelDocument& doc = snapshot.document();

    QSet<QString> trackIds;
    for (const TimelineTrack& t : doc.tracks) {
        if (t.id == kMainTrackId) problems << QStringLiteral("a track list entry uses the main track's id");
        if (trackIds.contains(t.id)) problems << QStringLiteral("track id used twice: ") + t.id;
        trackIds.insert(t.id);
    }

    QSet<QString> clipIds;
    // Each repeat after the first adds a line, so three clips sharing an id give two. The set
    // spans all clip kinds: a text and a video with the same id clash too.
    auto clipId = [&](const QString& what, const QString& id) {
        if (id.isEmpty()) problems << what + QStringLiteral(" without an id");
        if (clipIds.contains(id)) problems << QStringLiteral("clip id used twice: ") + id;
        clipIds.insert(id);
    };
    auto span = [&](const QString& what, const QString& id, qint64 start, qint64 length) {
        if (start < 0) problems << what + ' ' + id + " starts before 0 (" + n(start) + ')';
        if (length <= 0) problems << what + ' ' + id + " has no length (" + n(length) + ')';
    };
    const TrackCheck tracks{doc, problems};
    for (const VideoClip& c : doc.videos) {
        clipId(QStringLiteral("video"), c.id);
        span(QStringLiteral("video"), c.id, c.startMs, c.durationMs);
        if (c.inPointMs < 0) problems << "video " + c.id + " has a negative in point";
        tracks.check(QStringLiteral("video"), c.id, c.trackId, {TrackKind::video});
    }
    for (const ImageClip& c : doc.images) {
        clipId(QStringLiteral("image"), c.id);
        // Images and texts store an end instead of a duration, so the length is derived: start 500
        // and end 500 give 0, which is reported.
        span(QStringLiteral("image"), c.id, c.startMs, c.endMs - c.startMs);
        tracks.check(QStringLiteral("image"), c.id, c.trackId, {TrackKind::video, TrackKind::sticker});
    }
    for (const TextClip& c : doc.texts) {
        clipId(QStringLiteral("text"), c.id);
        span(QStringLiteral("text"), c.id, c.startMs, c.endMs - c.startMs);
        tracks.check(QStringLiteral("text"), c.id, c.trackId, {TrackKind::text});
    }
    for (const AudioClip& c : doc.audio) {
        clipId(QStringLiteral("audio"), c.id);
        span(QStringLiteral("audio"), c.id, c.startMs, c.durationMs);
        if (c.sourceOffsetMs < 0) problems << "audio " + c.id + " has a negative source offset";
        tracks.check(QStringLiteral("audio"), c.id, c.trackId, {TrackKind::audio});
    }
    for (const EffectClip& c : doc.effects) {
        clipId(QStringLiteral("effect"), c.id);
        span(QStringLiteral("effect"), c.id, c.startMs, c.durationMs);
        tracks.check(QStringLiteral("effect"), c.id, c.trackId, {TrackKind::effect});
    }

    QSet<QString> segmentIds;
    for (const ReelSegment& s : draft.segments) {
        if (s.id.isEmpty()) problems << QStringLiteral("a piece without an id");
        if (segmentIds.contains(s.id)) problems << QStringLiteral("piece id used twice: ") + s.id;
        segmentIds.insert(s.id);
        // Pieces have their own id set, but an id may not be shared between a piece and a clip
        // either.
        if (clipIds.contains(s.id)) problems << QStringLiteral("piece id also names a clip: ") + s.id;
        if (s.startMs < 0 || s.endMs <= s.startMs) {
            problems << "piece " + s.id + " has the range " + n(s.startMs) + ".." + n(s.endMs);
        }
    }
    for (const auto& [id, gap] : doc.gaps) {
        if (gap <= 0) problems << "gap of " + id + " is " + n(gap);
    }
    // Starts at the second marker, so an empty or single-entry list passes, and equal neighbours
    // are accepted. Only the first break is reported: 100, 300, 200 gives index 2.
    for (std::size_t i = 1; i < doc.beatMarkers.size(); ++i) {
        if (doc.beatMarkers[i] < doc.beatMarkers[i - 1]) {
            problems << QStringLiteral("markers out of order at ") + n(qint64(i));
            break;
        }
    }
    // Without a cached main track there is nothing to compare, and the build is skipped.
    if (cached && !(*cached == MainTrack::build(draft, doc))) {
        problems << QStringLiteral("the cached main track differs from a fresh build");
    }
    return problems;
}

}  // namespace cutloom
