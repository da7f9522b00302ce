/*
 * Turns a string of bytes into a run of edits on an EditorController and collects what goes wrong.
 * Each draw from the bytes picks an operation, either one of the twenty built in here or one
 * registered through ReplayOperation, and then its arguments, mostly ids that exist in the current
 * state. After every step the snapshot is checked for consistency, and the reported outcome is
 * compared with the undo list and the change notices. The run stops at the first step with a
 * problem; if there is none, it ends by undoing and redoing the history. Operations have to be
 * registered before a replay starts, since the registry's size and order decide what a drawn
 * number means.
 */
#include "fuzz/editor/edit_replay.h"

#include "app/editor/edits/snapshot_consistency.h"

#include <QSet>
#include <algorithm>
#include <set>
#include <vector>

namespace cutloom::replay {

namespace {

// Only the width tells a picture from a sound here: without picture it stays at its default, while
// the path ends in .mp4 and hasAudio is true either way.
MediaAsset asset(const QString& id, qint64 durationMs, bool picture) {
    MediaAsset a;
    a.id = id;
    a.projectId = QStringLiteral("p1");
    a.title = id;
    a.localPath = QStringLiteral("/media/") + id + QStringLiteral(".mp4");
    a.durationMs = durationMs;
    if (picture) a.width = 1920;
    a.hasAudio = true;
    return a;
}

ReelSegment segment(const QString& id, const QString& assetId, qint64 start, qint64 end,
                    SegmentType type = SegmentType::clip) {
    ReelSegment s;
    s.id = id;
    s.assetId = assetId;
    s.type = type;
    s.startMs = start;
    s.endMs = end;
    return s;
}

QString anyOf(Bytes& in, const QStringList& ids) { return Ids::anyOf(in, ids); }

// The list is a function-local static, so it is constructed on first use. A ReplayOperation built
// during static initialisation in another translation unit therefore finds it ready, whatever
// order those units are initialised in.
std::vector<std::pair<QString, Operation>>& registered() {
    static std::vector<std::pair<QString, Operation>> operations;
    return operations;
}

// Relies on the order of DocumentItem's alternatives: video, image, text, audio, then effect.
// Reordering the variant would still compile but select items under the wrong kind.
SelectionKind kindOf(const DocumentItem& item) {
    switch (item.index()) {
    case 0: return SelectionKind::video;
    case 1: return SelectionKind::image;
    case 2: return SelectionKind::text;
    case 3: return SelectionKind::audio;
    default: return SelectionKind::effect;
    }
}

// Two of the library assets take their length from the input, so a zero byte gives an asset of 0
// ms and a byte of 10 gives a2 a length of 2000 ms. The other payloads have fixed paths or text,
// or a drawn enum value.
AssetDrop payloadFrom(Bytes& in) {
    switch (in.pick(9)) {
    case 0: return AssetDrop::libraryAsset(asset(QStringLiteral("a1"), 60000, true));
    case 1: return AssetDrop::libraryAsset(asset(QStringLiteral("a2"), qint64(in.byte()) * 200, true));
    case 2: return AssetDrop::libraryAsset(asset(QStringLiteral("s1"), qint64(in.byte()) * 300, false));
    case 3: return AssetDrop::mediaFile(QStringLiteral("/media/logo.png"), false);
    case 4: return AssetDrop::mediaFile(QStringLiteral("/media/star.png"), true);
    case 5: return AssetDrop::textPreset(QStringLiteral("Hello"));
    case 6: return AssetDrop::effect(EffectType(in.pick(20)));
    case 7: return AssetDrop::transition(TransitionType(in.pick(20)));
    default: return AssetDrop::filterPreset(FilterPreset(in.pick(3)));
    }
}

// A document change the timeline or a panel could make.
ReelDocument reshapePiece(Bytes& in, const EditorController& c, const QString& pieceId) {
    // Starts from what the piece already has, so changes from earlier steps add up, for example a
    // hold on top of a reversed, sped-up piece. Nothing is committed here; the caller commits the
    // returned document.
    SourceAdjustments a = c.document().adjustmentsFor(pieceId);
    switch (in.pick(6)) {
    case 0: a = a.copyWith({.speed = 0.5 + in.pick(6) * 0.5}); break;
    case 1: a = a.copyWith({.holdMs = qint64(in.pick(4)) * 500}); break;
    case 2: a = a.copyWith({.reversed = in.flag(), .reversedPath = std::optional<QString>(QStringLiteral("/r.mp4"))}); break;
    case 3: a = a.copyWith({.transition = TransitionType(in.pick(20)), .transitionMs = 200 + in.pick(5) * 100}); break;
    case 4: a = a.copyWith({.speedCurve = SpeedCurve(in.pick(4))}); break;
    // Link ids come from the small set L0 to L2, the same one withLinkedSound and the starting
    // snapshot use, so pieces and sounds often end up sharing a link. The other outcome passes an
    // explicitly empty optional as the link.
    default: a = a.copyWith({.linkId = in.flag() ? std::optional<QString>(QStringLiteral("L") + QString::number(in.pick(3)))
                                                  : std::optional<QString>()});
    }
    return c.document().withSourceAdjustments(pieceId, a);
}

// Gives the piece a link and adds a voice-over clip with the same link, lined up with the piece's
// place on the main track. If the piece has no placement, the returned document carries the new
// link but no sound.
ReelDocument withLinkedSound(Bytes& in, const EditorController& c, const QString& pieceId) {
    const QString link = QStringLiteral("L") + QString::number(in.pick(3));
    ReelDocument doc = c.document().withSourceAdjustments(
        pieceId, c.document().adjustmentsFor(pieceId).copyWith({.linkId = std::optional<QString>(link)}));
    for (const MainTrackPlacement& p : c.mainTrack().placements) {
        if (p.segment.id != pieceId) continue;
        AudioClip sound;
        sound.id = QStringLiteral("snd-") + pieceId + QString::number(in.byte());
        sound.trackId = QStringLiteral("audio-vo");
        sound.role = AudioRole::voiceOver;
        sound.path = QStringLiteral("/media/a1.mp4");
        sound.linkId = link;
        sound.startMs = p.startMs;
        // The held time is taken off because the sound covers only the moving part: a placement of
        // 6000 ms with a 500 ms hold gives 5500 ms. The floor of 100 ms keeps the length positive
        // when the hold takes up nearly all of the placement.
        sound.durationMs = std::max<qint64>(100, p.lengthMs - p.adjustments.holdMs);
        sound.sourceOffsetMs = p.segment.startMs;
        sound.fadeInMs = in.pick(3) * 100;
        if (in.flag()) sound.volumeKeyframes = {{0, 0.5}, {sound.durationMs / 2, 1.0}};
        std::vector<AudioClip> audio = doc.audio;
        // The id ends in a drawn byte, so the same piece can draw the same id twice. The second
        // clip is then dropped, which keeps audio ids unique, and the document goes back with just
        // the link changed.
        if (std::none_of(audio.begin(), audio.end(), [&](const AudioClip& a) { return a.id == sound.id; })) {
            audio.push_back(sound);
        }
        return doc.copyWith({.audio = audio});
    }
    return doc;
}

}  // namespace

// The ids are copied once and do not follow later edits, so replayEdits builds a new Ids at every
// step. Items of all five kinds share one list, so a drawn item id says nothing about its kind.
Ids::Ids(const EditorController& c) {
    for (const ReelSegment& s : c.draft().segments) pieces << s.id;
    const ReelDocument& d = c.document();
    for (const auto& v : d.videos) items << v.id;
    for (const auto& v : d.images) items << v.id;
    for (const auto& v : d.texts) items << v.id;
    for (const auto& v : d.audio) items << v.id;
    for (const auto& v : d.effects) items << v.id;
    for (const auto& t : d.tracks) tracks << t.id;
}

// An empty list answers an id that names nothing and draws no byte, so operations are also tried
// on an item that does not exist.
QString Ids::anyOf(Bytes& in, const QStringList& ids) {
    return ids.isEmpty() ? QStringLiteral("missing") : ids[in.pick(int(ids.size()))];
}

// Sorting by name after each addition makes the order independent of which object was constructed
// first, so the same bytes replay the same edits in every build. Names have to differ, as
// std::sort leaves the order of equal ones open. A new name shifts the numbers of those sorted
// after it, which changes what existing inputs do.
ReplayOperation::ReplayOperation(QString name, Operation operation) {
    auto& all = registered();
    all.emplace_back(std::move(name), std::move(operation));
    std::sort(all.begin(), all.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
}

// The sound is placed to match piece c1, with which it shares link L0: the hook lasts 3000 ms, so
// c1 starts at 3000, and it plays 10000 to 16000 of its source, hence a duration of 6000 and a
// source offset of 10000. Changing the hook's or c1's times means changing the sound as well.
EditorSnapshot startingSnapshot() {
    ReelDraft draft;
    draft.id = QStringLiteral("r1");
    draft.projectId = QStringLiteral("p1");
    draft.title = QStringLiteral("Replay");
    draft.segments = {segment(QStringLiteral("hook"), QStringLiteral("a1"), 2000, 5000, SegmentType::hook),
                      segment(QStringLiteral("c1"), QStringLiteral("a1"), 10000, 16000),
                      segment(QStringLiteral("c2"), QStringLiteral("a2"), 0, 4000)};
    ReelDocument doc;
    SourceAdjustments linked;
    linked.linkId = QStringLiteral("L0");
    doc = doc.withSourceAdjustments(QStringLiteral("c1"), linked);
    AudioClip sound;
    sound.id = QStringLiteral("snd");
    sound.trackId = QStringLiteral("audio-vo");
    sound.role = AudioRole::voiceOver;
    sound.path = QStringLiteral("/media/a1.mp4");
    sound.linkId = QStringLiteral("L0");
    sound.startMs = 3000;
    sound.durationMs = 6000;
    sound.sourceOffsetMs = 10000;
    sound.volumeKeyframes = {{0, 1.0}, {3000, 0.5}};
    TextClip text;
    text.id = QStringLiteral("txt");
    text.text = QStringLiteral("Title");
    text.startMs = 500;
    text.endMs = 3500;
    text.keyframes = {Keyframe{.timeMs = 0}, Keyframe{.timeMs = 2000, .x = 0.2}};
    ImageClip image;
    image.id = QStringLiteral("img");
    image.path = QStringLiteral("/media/logo.png");
    image.startMs = 1000;
    image.endMs = 7000;
    VideoClip overlay;
    overlay.id = QStringLiteral("ovl");
    overlay.path = QStringLiteral("/media/a3.mp4");
    overlay.startMs = 4000;
    overlay.durationMs = 5000;
    overlay.inPointMs = 500;
    overlay.speed = 1.5;
    EffectClip effect;
    effect.id = QStringLiteral("fx");
    effect.type = EffectType::shake;
    effect.startMs = 2000;
    effect.durationMs = 3000;
    doc = doc.copyWith({.texts = std::vector<TextClip>{text},
                        .images = std::vector<ImageClip>{image},
                        .videos = std::vector<VideoClip>{overlay},
                        .effects = std::vector<EffectClip>{effect},
                        .audio = std::vector<AudioClip>{sound}});
    return EditorSnapshot::create(draft, doc.ensureTracks());
}

// The undo list must not hold older states on entry: they were never seen as current during the
// replay, so the check at the end of a step would report them. advanceClockUs is called only by
// the keyed piece change.
ReplayOutcome replayEdits(EditorController& c, const std::uint8_t* data, std::size_t size,
                          const std::function<void(qint64)>& advanceClockUs) {
    ReplayOutcome out;
    Bytes in(data, size);
    int notices = 0;
    // Every state that was ever current (also between the commits of one request): the history
    // may only ever hold these.
    std::set<std::pair<const void*, const void*>> seen;
    std::vector<EditorSnapshot> keepAlive;  // keeps the seen addresses from being reused
    // A state is known by the addresses of its shared draft and document, not by their content. An
    // equal state rebuilt in new objects counts as a different one.
    auto remember = [&](const EditorSnapshot& s) {
        if (seen.insert({s.sharedDraft().get(), s.sharedDocument().get()}).second) keepAlive.push_back(s);
    };
    // The starting state has to be noted before any edit, because no notice announces it and the
    // first recorded step puts it in the undo list.
    remember(c.current());
    const auto connection = QObject::connect(&c, &EditorController::changed, [&] {
        ++notices;
        remember(c.current());
    });
    int step = 0;
    auto fail = [&](const QString& what) { out.problems << QStringLiteral("step %1: %2").arg(step).arg(what); };
    // Counts through the whole replay and is never reset, so the ids handed out are n1, n2 and so
    // on without repeats, even when a request that took one is refused.
    int nextNewId = 0;

    while (!in.done() && out.problems.isEmpty()) {
        ++step;
        // Everything an outcome is judged against is taken before the operation draws its
        // arguments and runs. The snapshot is held by value, so it still describes the old state
        // afterwards.
        const EditorSnapshot before = c.current();
        const std::size_t undoBefore = c.undoList().size();
        const std::size_t tracksBefore = c.document().tracks.size();
        const int noticesBefore = notices;
        const Ids ids(c);
        // requested: whether the operation reports its own outcome (true = accepted).
        std::optional<bool> outcome;
        // The number of undo entries an accepted request may add. A value above 1 counts only if
        // the step also added a track; otherwise the limit stays at one.
        int allowedSteps = 1;
        QString name;
        // Has to equal the number of cases in the switch below, the default included. Numbers 0 to
        // 19 go to the switch and the rest to the registry, so 21 runs the second registered
        // operation. A case added without raising this would never be drawn.
        const int builtIn = 20;
        const int drawn = in.pick(builtIn + int(registered().size()));
        if (drawn >= builtIn) {
            const Step done = registered()[std::size_t(drawn - builtIn)].second(c, in, ids);
            name = done.name;
            outcome = done.outcome;
            allowedSteps = done.allowedSteps;
        }
        // A registered operation has already run at this point, and -1 leads to an empty case.
        // Passing its number on would reach the default and reorder the pieces as well.
        switch (drawn >= builtIn ? -1 : drawn) {
        case -1: break;
        case 0: {
            name = QStringLiteral("insert");
            const AssetDrop payload = payloadFrom(in);
            std::optional<QString> track;
            switch (in.pick(3)) {
            case 1: track = kMainTrackId; break;
            case 2: track = anyOf(in, ids.tracks); break;
            default: break;
            }
            const qint64 t = in.time();
            const bool noPosition = in.flag();
            // The new ids are made through the callback, so a drop takes as many as it asks for.
            // An answer without a value counts as a refusal and is held to the same rules as any
            // other.
            outcome = c.insertAssetDrop(payload, t, [&] { return QStringLiteral("n") + QString::number(++nextNewId); },
                                        noPosition, track)
                          .has_value();
            allowedSteps = 2;
            break;
        }
        case 1: {
            name = QStringLiteral("select");
            switch (in.pick(4)) {
            case 0: c.select(std::nullopt); break;
            case 1: c.select(SelectionRef::segment(anyOf(in, ids.pieces))); break;
            case 2: c.select(SelectionRef::captions()); break;
            default: {
                const QString id = anyOf(in, ids.items);
                // The item is looked up first because the selection needs its kind as well as its
                // id. An id that is not found leaves the selection alone.
                if (auto item = c.findItem(id)) c.select(SelectionRef::item(kindOf(*item), id));
            }
            }
            break;
        }
        case 2: name = QStringLiteral("delete selection"); outcome = c.deleteSelection(); break;
        case 3: name = QStringLiteral("delete selected"); outcome = c.deleteSelected(); break;
        case 4: name = QStringLiteral("split at"); outcome = c.splitAt(in.time()); break;
        case 5: {
            name = QStringLiteral("split item");
            const QString id = anyOf(in, ids.items);
            outcome = c.splitItem(id, in.time(), QStringLiteral("n") + QString::number(++nextNewId));
            break;
        }
        case 6: {
            name = QStringLiteral("toggle disabled");
            QStringList some;
            // Passes one to three ids, each drawn from the items or from the pieces, so one
            // request can mix both and can name the same id twice.
            for (int k = in.pick(3) + 1; k > 0; --k) some << anyOf(in, in.flag() ? ids.items : ids.pieces);
            outcome = c.toggleDisabled(some);
            break;
        }
        case 7: name = QStringLiteral("undo"); c.undo(); break;
        case 8: name = QStringLiteral("redo"); c.redo(); break;
        case 9: {
            name = QStringLiteral("magnet");
            c.setMainMagnet(in.flag());
            break;
        }
        case 10: name = QStringLiteral("linkage"); c.setLinkage(in.flag()); break;
        case 11: {
            name = QStringLiteral("keyed piece change");
            // Moves the clock by 10 ms per unit of the byte, so 100 is one second. Commits under
            // the same key can thus fall at the same moment or further apart.
            advanceClockUs(qint64(in.byte()) * 10000);
            if (!ids.pieces.isEmpty()) {
                const QString key = QStringLiteral("adjust-") + QString::number(in.pick(2));
                // One time in four the active gesture key is set or cleared before the commit. It
                // is not reset after the step, so it can still be in force for later commits under
                // either key.
                if (in.pick(4) == 0) c.setActiveGestureKey(in.flag() ? std::optional<QString>(key) : std::nullopt);
                c.commitFromDocument(reshapePiece(in, c, anyOf(in, ids.pieces)), key);
            }
            break;
        }
        case 12: {
            name = QStringLiteral("trim piece");
            if (!ids.pieces.isEmpty() && !c.isMainTrackLocked()) {
                std::vector<ReelSegment> pieces = c.draft().segments;
                ReelSegment& s = pieces[in.pick(int(pieces.size()))];
                const qint64 start = qint64(in.byte()) * 100;
                // The end is at least 300 ms after the start, so a trim never gives an empty or
                // reversed range. Bytes 20 and 10 give 2000 to 3300.
                s = s.copyWith({.startMs = start, .endMs = start + 300 + qint64(in.byte()) * 100});
                c.commitReel(c.draft().copyWith({.segments = pieces}));
            }
            break;
        }
        case 13: {
            name = QStringLiteral("linked sound");
            if (!ids.pieces.isEmpty()) c.commitFromDocument(withLinkedSound(in, c, anyOf(in, ids.pieces)));
            break;
        }
        case 14: {
            name = QStringLiteral("gap");
            if (!ids.pieces.isEmpty()) {
                auto gaps = c.document().gaps;
                const QString id = anyOf(in, ids.pieces);
                // The piece's old gap goes first, so the list keeps one entry per piece. The new
                // one is at least 100 ms; a byte of 50 gives 1100.
                gaps.erase(std::remove_if(gaps.begin(), gaps.end(), [&](const auto& g) { return g.first == id; }),
                           gaps.end());
                gaps.push_back({id, 100 + qint64(in.byte()) * 20});
                c.commitFromDocument(c.document().copyWith({.gaps = gaps}));
            }
            break;
        }
        case 15: {
            name = QStringLiteral("marks");
            switch (in.pick(3)) {
            case 0: c.setInMark(in.time()); break;
            case 1: c.setOutMark(in.time()); break;
            default: c.clearMarks();
            }
            break;
        }
        case 16: {
            name = QStringLiteral("replace file");
            outcome = c.replaceItemFile(anyOf(in, ids.items), QStringLiteral("/media/other.mp4"));
            break;
        }
        case 17: {
            name = QStringLiteral("lock track");
            const QString id = in.pick(3) == 0 ? kMainTrackId : anyOf(in, ids.tracks);
            // Unlocking is drawn twice as often as locking. While the main track stays locked, the
            // trim and reorder steps do nothing.
            const bool locked = in.pick(3) == 0;
            // The main track keeps its lock in a field of its own rather than in the list of
            // tracks, so it needs a separate commit.
            if (id == kMainTrackId) {
                c.commitFromDocument(c.document().copyWith({.mainTrack = c.document().mainTrack.copyWith({.locked = locked})}));
            } else {
                // An id that matches no track still commits, with the list unchanged.
                std::vector<TimelineTrack> tracks = c.document().tracks;
                for (TimelineTrack& t : tracks) {
                    if (t.id == id) t = t.copyWith({.locked = locked});
                }
                c.commitFromDocument(c.document().copyWith({.tracks = tracks}));
            }
            break;
        }
        case 18: {
            name = QStringLiteral("move clip");
            const QString id = anyOf(in, ids.items);
            if (auto item = c.findItem(id)) {
                const qint64 t = in.time();
                // The visitor takes the clip by value, so the move is made on a copy and reaches
                // the document only through applyDocumentChange.
                std::visit([&](auto clip) {
                    using T = std::decay_t<decltype(clip)>;
                    if constexpr (std::is_same_v<T, ImageClip> || std::is_same_v<T, TextClip>) {
                        // The end must be set before the start, since the length is read from the
                        // old start. An image at 1000 to 7000 moved to 2500 ends at 8500; in the
                        // other order its end would stay at 7000.
                        clip.endMs = t + (clip.endMs - clip.startMs);
                        clip.startMs = t;
                    } else {
                        clip.startMs = t;
                    }
                    c.applyDocumentChange(clip, QStringLiteral("drag-") + id);
                }, *item);
            }
            break;
        }
        default: {
            name = QStringLiteral("reorder pieces");
            // With fewer than two pieces there is no other order, and the draw below would have no
            // range to pick from.
            if (ids.pieces.size() > 1 && !c.isMainTrackLocked()) {
                std::vector<ReelSegment> pieces = c.draft().segments;
                // Rotates by one up to one less than the number of pieces, so the order really
                // changes. Drawing 1 with hook, c1, c2 gives c2, hook, c1.
                std::rotate(pieces.begin(), pieces.begin() + 1 + in.pick(int(pieces.size()) - 1), pieces.end());
                c.commitReel(c.draft().copyWith({.segments = pieces}));
            }
        }
        }
        // Counts every step, including those that found nothing to do, such as a trim without
        // pieces.
        ++out.operations;

        const QStringList problems = checkSnapshotConsistency(c.current(), c.cachedMainTrack());
        if (!problems.isEmpty()) fail(name + QStringLiteral(": ") + problems.join(QStringLiteral("; ")));
        // A refusal must leave no trace: the same state, the same undo length and no notice.
        // Operations that report no outcome, such as undo or select, pass by both branches and are
        // held only to the other checks.
        if (outcome && !*outcome) {
            ++out.refusals;
            if (!c.current().isSameAs(before)) fail(name + QStringLiteral(" was refused but changed the edit"));
            if (c.undoList().size() != undoBefore) fail(name + QStringLiteral(" was refused but recorded a step"));
            if (notices != noticesBefore) fail(name + QStringLiteral(" was refused but notified"));
        } else if (outcome) {
            // The sizes are unsigned, so the smaller one is subtracted: a list that shrank from 5
            // to 4 counts as 0 instead of wrapping to a huge number. From 4 to 6 counts as 2.
            const std::size_t grown = c.undoList().size() - std::min(undoBefore, c.undoList().size());
            const int allowed = c.document().tracks.size() > tracksBefore ? allowedSteps : 1;
            if (grown > std::size_t(allowed)) {
                fail(name + QStringLiteral(" recorded %1 steps").arg(grown));
            }
            if (notices == noticesBefore) fail(name + QStringLiteral(" was accepted but notified nobody"));
        }
        // Goes through the whole list each time, not just its newest entry, and stops at the first
        // unknown state so that a step reports this once.
        for (const EditorSnapshot& s : c.undoList()) {
            if (!seen.count({s.sharedDraft().get(), s.sharedDocument().get()})) {
                fail(name + QStringLiteral(": the undo list holds a state that was never current"));
                break;
            }
        }
    }

    if (out.problems.isEmpty()) {
        // Undo step by step: each gives back the state its step recorded; redo gives the last.
        const EditorSnapshot last = c.current();
        // Copied because every undo changes the controller's own list while the loop still needs
        // the recorded states.
        const std::vector<EditorSnapshot> history = c.undoList();
        const std::size_t n = std::min<std::size_t>(history.size(), 100);
        for (std::size_t k = 1; k <= n && out.problems.isEmpty(); ++k) {
            c.undo();
            // The newest entry is last, so with three entries the first undo must give history[2]
            // and the third history[0].
            if (!c.current().isSameAs(history[history.size() - k])) {
                out.problems << QStringLiteral("undo %1 of %2 did not give the recorded state").arg(k).arg(n);
            }
            const QStringList problems = checkSnapshotConsistency(c.current(), c.cachedMainTrack());
            if (!problems.isEmpty()) out.problems << QStringLiteral("after undo %1: ").arg(k) + problems.join("; ");
        }
        // Takes back as many steps as the undo loop was meant to make. Only the final state is
        // compared, and not when an undo has already failed.
        for (std::size_t k = 0; k < n; ++k) c.redo();
        if (out.problems.isEmpty() && !c.current().isSameAs(last)) {
            out.problems << QStringLiteral("redoing everything did not give the last state");
        }
    }
    // The connected lambda holds references to locals of this function, so a change notified after
    // the return would reach variables that no longer exist.
    QObject::disconnect(connection);
    return out;
}

}  // namespace cutloom::replay
