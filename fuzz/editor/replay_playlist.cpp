// Replay operations around what the preview plays: a look tile's dry run (an insert preview set
// or cleared) and a track's solo or gain. After each, the preview's cached document and main track
// must equal a fresh computation, and the playlist of that track must start and map back inside
// the reel for a random time. A mismatch is a finding: the run stops with a fatal message (the
// fuzzer records the input; the fixed-seed test fails).

#include "app/editor/preview/main_track_playlist.h"
#include "app/render/track_mix.h"
#include "fuzz/editor/edit_replay.h"

#include <QtGlobal>

namespace cutloom::replay {

namespace {

// Two operations change what the preview shows, then both hand over to checkPreview. It recomputes
// the mixed document and the main track from their source, compares them with what the controller
// returns, and then sends one random time through the playlist and back. Because finding ends the
// process at the first mismatch, each later check can rely on the earlier ones having held. The
// operations themselves report no outcome.
[[noreturn]] void finding(const char* operation, const QString& what) {
    qFatal("replay %s: %s", operation, qPrintable(what));
}

void checkPreview(const char* operation, const EditorController& c, Bytes& in) {
    const std::optional<InsertPreview>& preview = c.insertPreview();
    // The insert preview's document takes precedence when there is one; otherwise the current
    // snapshot's document is the source.
    const std::shared_ptr<const ReelDocument> source =
        preview && preview->document ? preview->document : c.current().sharedDocument();
    const std::shared_ptr<const ReelDocument> mixed = applyTrackMix(source);
    const std::shared_ptr<const ReelDocument> shown = c.sharedPreviewDocument();
    if (*shown != *mixed) finding(operation, QStringLiteral("the preview document is not the mixed document"));
    // Compares pointers, not contents: when applyTrackMix hands back its own input, the controller
    // must share that object too, and an equal copy counts as a mismatch.
    if (mixed == source && shown != source) {
        finding(operation, QStringLiteral("nothing to mix, yet the preview document is another object"));
    }
    const MainTrack& track = c.previewMainTrack();
    // Built from the source before mixing, whereas the document check above uses the mixed one.
    if (track != MainTrack::build(c.draft(), *source)) {
        finding(operation, QStringLiteral("the preview main track is stale"));
    }

    // The piece's id stands where a media path would go, as nothing is played here. The in point
    // is the source time reached overlapMs into the placement, and the piece's hold is added to
    // the gap.
    const QList<PlaylistItem> items = mainTrackPlaylist(track, [](const MainTrackPlacement& p, qint64 extraGapMs) {
        return PlaylistItem{p.segment.id, p.segment.startMs + p.sourceTimeAt(p.overlapMs), p.segment.endMs,
                            p.adjustments.speed, extraGapMs + p.adjustments.holdMs};
    });
    // An empty track still yields one item. Otherwise there is one per placement, and the bool
    // adds 1 for a leading gap: three placements after a gap make four.
    const qsizetype expected = track.placements.empty() ? 1 : qsizetype(track.placements.size()) + track.hasLeadingGap();
    if (items.size() != expected) finding(operation, QStringLiteral("%1 playlist items").arg(items.size()));
    const qint64 t = in.time();
    const std::optional<MainTrackPlaylistStart> start = playlistStartAt(track, t);
    // Having no start is acceptable only for a track of no length, and then there is nothing left
    // to map.
    if (!start) {
        if (track.durationMs() > 0) finding(operation, QStringLiteral("no start at %1").arg(t));
        return;
    }
    // Must come before the lookup below, which would otherwise index outside the list.
    if (start->index < 0 || start->index >= items.size()) {
        finding(operation, QStringLiteral("start item %1 of %2").arg(start->index).arg(items.size()));
    }
    const PlaylistItem& item = items[start->index];
    const qint64 position = item.inMs + start->offsetMs;
    // With in 1000 and out 3000, an offset of 2000 is the last one allowed. An item without a path
    // has no upper bound here, and std::max lets offset 0 pass when the out point lies before the
    // in point.
    if (start->offsetMs < 0 || (!item.path.isEmpty() && position > std::max(item.outMs, item.inMs))) {
        finding(operation, QStringLiteral("start offset %1 outside its item").arg(start->offsetMs));
    }
    // Passed on only when positive; an offset of 0 becomes nullopt, meaning the start is not
    // inside a gap.
    const std::optional<qint64> gapClock =
        start->gapOffsetMs > 0 ? std::optional<qint64>(start->gapOffsetMs) : std::nullopt;
    // The result need not equal t, only lie on the reel; its very end, durationMs, is included.
    const std::optional<qint64> mapped = playheadFromPlayer(track, start->index, position, gapClock);
    if (!mapped || *mapped < 0 || *mapped > track.durationMs()) {
        finding(operation, QStringLiteral("the start at %1 maps back outside the reel").arg(t));
    }
}

const ReplayOperation previewLook(QStringLiteral("preview look"), [](EditorController& c, Bytes& in, const Ids&) {
    // One draw in four clears the preview; the other three try a look.
    switch (in.pick(4)) {
    case 0: c.clearInsertPreview(); break;
    default: {
        static const AssetDrop looks[] = {AssetDrop::transition(TransitionType::dissolve),
                                          AssetDrop::filterPreset(FilterPreset::warm),
                                          AssetDrop::effect(EffectType::blur)};
        const AssetDrop& look = looks[in.pick(3)];
        const qint64 t = in.time();
        // When the dry run gives nothing, a preview set by an earlier step stays in place and is
        // checked again below.
        if (const auto previewed = c.previewLibraryItem(look, t, std::nullopt, in.flag())) {
            // The document is held by a shared pointer, and checkPreview then takes it as its
            // source. The range is always 1000 ms from t.
            c.setInsertPreview(
                InsertPreview{look, std::make_shared<const ReelDocument>(previewed->first), t, t + 1000});
        }
    }
    }
    checkPreview("preview look", c, in);
    return Step{QStringLiteral("preview look"), std::nullopt};
});

const ReplayOperation trackMix(QStringLiteral("track solo and gain"), [](EditorController& c, Bytes& in,
                                                                          const Ids& ids) {
    // One draw in three takes the main track, which the document keeps in a field of its own and
    // not in tracks.
    const QString id = in.pick(3) == 0 ? kMainTrackId : Ids::anyOf(in, ids.tracks);
    const bool solo = in.flag();
    const double gain = double(in.pick(5)) * 0.5;  // 0 .. 2
    if (id == kMainTrackId) {
        c.commitFromDocument(c.document().copyWith({.mainTrack = c.document().mainTrack.copyWith({.solo = solo})}));
    } else {
        // Edits a copy and commits the whole list; if no track has the id, an unchanged list is
        // committed.
        std::vector<TimelineTrack> tracks = c.document().tracks;
        for (TimelineTrack& t : tracks) {
            if (t.id == id) t = t.copyWith({.solo = solo, .gain = gain});
        }
        c.commitFromDocument(c.document().copyWith({.tracks = tracks}));
    }
    // Runs after the commit, so a cached preview that did not follow the new solo or gain shows up
    // here.
    checkPreview("track solo and gain", c, in);
    return Step{QStringLiteral("track solo and gain"), std::nullopt};
});

}  // namespace

}  // namespace cutloom::replay
