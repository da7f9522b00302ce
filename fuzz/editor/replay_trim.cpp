// Replay operations of trimming, rolling, slipping and sliding (random deltas, either edge, the
// sources' lengths known or not), of an overlay item's trim handle, and of the track list: a
// track's flags (its lock among them, so that later trims meet locked tracks), deleting and
// moving a track.

#include "fuzz/editor/edit_replay.h"

namespace cutloom::replay {

namespace {

// a1 lasts 60 s and a2 20 s; a3 is one whose length is unknown. Now and then no lookup at all.
EditorController::AssetDurationLookup anyLookup(Bytes& in) {
    // Both results fit the callable type: the empty braces make a lookup that holds no function,
    // which is a different case from a lookup that answers std::nullopt for an id.
    if (in.pick(5) == 0) return {};
    return [](const QString& id) -> std::optional<qint64> {
        if (id == QLatin1String("a1")) return 60000;
        if (id == QLatin1String("a2")) return 20000;
        return std::nullopt;
    };
}

// A delta either way, now and then far past any limit.
qint64 anyDelta(Bytes& in) {
    // The far value is 2^36 = 68,719,476,736, against 60,000 for the longest known source. The 1
    // is widened to qint64 before the shift, since shifting a 32-bit int by 36 is undefined.
    const qint64 d = in.pick(12) == 0 ? qint64(1) << 36 : in.time();
    return in.flag() ? -d : d;
}

// One pick in ten names a piece that is not taken from the lists, so the operations also meet an
// id they have to look up in vain.
QString anyPiece(Bytes& in, const Ids& ids) {
    return in.pick(10) == 0 ? QStringLiteral("missing") : Ids::anyOf(in, ids.pieces);
}

// The tool is part of the key: "ripple" on piece "p1" gives "trim-ripple-p1" and "select" gives
// "trim-select-p1", so gestures of two tools on one piece do not share a key. An empty string
// stands for no key.
QString keyFor(Bytes& in, const QString& tool, const QString& id) {
    // Mostly one key per gesture, so that the steps of a drag coalesce.
    return in.pick(4) == 0 ? QString() : QStringLiteral("trim-") + tool + QLatin1Char('-') + id;
}

// Turns keyFor's empty string into std::nullopt, so the controller gets either a real key or none,
// but not an empty one.
std::optional<QString> optionalKey(const QString& key) {
    return key.isEmpty() ? std::nullopt : std::optional<QString>(key);
}

// The random values are drawn into locals, one statement each, because C++ leaves the evaluation
// order of function arguments open. With a single draw, anyLookup, left inside the call, the same
// bytes give the same step under every compiler. The operations below keep to this, and a second
// draw among the arguments would break it.
const ReplayOperation trimMainPieceOp(QStringLiteral("trim main piece"), [](EditorController& c, Bytes& in,
                                                                            const Ids& ids) {
    const QString id = anyPiece(in, ids);
    const qint64 delta = anyDelta(in);
    const bool start = in.flag();
    const auto key = optionalKey(keyFor(in, QStringLiteral("select"), id));
    return Step{QStringLiteral("trim main piece"), c.trimMainPiece(id, key, delta, anyLookup(in), start)};
});

const ReplayOperation rippleOp(QStringLiteral("trim segment edge"), [](EditorController& c, Bytes& in, const Ids& ids) {
    const QString id = anyPiece(in, ids);
    const qint64 delta = anyDelta(in);
    const bool start = in.flag();
    const auto key = optionalKey(keyFor(in, QStringLiteral("ripple"), id));
    return Step{QStringLiteral("trim segment edge"), c.trimSegmentEdge(id, key, delta, start, anyLookup(in))};
});

// A roll is named by the piece before the cut, so no edge is drawn here.
const ReplayOperation rollOp(QStringLiteral("roll cut"), [](EditorController& c, Bytes& in, const Ids& ids) {
    const QString id = anyPiece(in, ids);
    const qint64 delta = anyDelta(in);
    const auto key = optionalKey(keyFor(in, QStringLiteral("roll"), id));
    return Step{QStringLiteral("roll cut"), c.rollCutAfter(id, delta, key, anyLookup(in))};
});

const ReplayOperation moveCutOp(QStringLiteral("move cut"), [](EditorController& c, Bytes& in, const Ids&) {
    // Any two placements, also the same one twice or in reverse order.
    const std::vector<MainTrackPlacement> placements = c.mainTrack().placements;
    // With no placements there is no valid index to pick, so the step ends without a result before
    // the vector is indexed.
    if (placements.empty()) return Step{QStringLiteral("move cut"), std::nullopt};
    // Both references point into the local copy of the placements, not into the controller, so
    // they stay valid while moveCut changes the document.
    const MainTrackPlacement& left = placements[std::size_t(in.pick(int(placements.size())))];
    const MainTrackPlacement& right = placements[std::size_t(in.pick(int(placements.size())))];
    const qint64 delta = anyDelta(in);
    // The key is the same for whichever pair was picked, so successive steps on different cuts
    // share it.
    return Step{QStringLiteral("move cut"), c.moveCut(left, right, delta, anyLookup(in), QStringLiteral("trim-cut"))};
});

const ReplayOperation slipOp(QStringLiteral("slip piece"), [](EditorController& c, Bytes& in, const Ids& ids) {
    const QString id = anyPiece(in, ids);
    const qint64 delta = anyDelta(in);
    const auto key = optionalKey(keyFor(in, QStringLiteral("slip"), id));
    return Step{QStringLiteral("slip piece"), c.slipPiece(id, delta, key, anyLookup(in))};
});

const ReplayOperation slideOp(QStringLiteral("slide piece"), [](EditorController& c, Bytes& in, const Ids& ids) {
    const QString id = anyPiece(in, ids);
    const qint64 delta = anyDelta(in);
    const auto key = optionalKey(keyFor(in, QStringLiteral("slide"), id));
    return Step{QStringLiteral("slide piece"), c.slidePiece(id, delta, key, anyLookup(in))};
});

const ReplayOperation slipItemOp(QStringLiteral("slip item"), [](EditorController& c, Bytes& in, const Ids& ids) {
    // One pick in eight takes the id from the main track's pieces (or "missing") instead of the
    // items, so slipItem also meets an id of the wrong kind.
    const QString id = in.pick(8) == 0 ? anyPiece(in, ids) : Ids::anyOf(in, ids.items);
    const qint64 delta = anyDelta(in);
    std::optional<qint64> duration;
    // The length is drawn apart from the item's real source: a byte of 255 gives 25,500 ms, and
    // without the flag the optional stays empty.
    if (in.flag()) duration = qint64(in.byte()) * 100;  // 0 counts as unknown
    return Step{QStringLiteral("slip item"), c.slipItem(id, delta, QStringLiteral("trim-slip-") + id, duration)};
});

// The select tool's handle on an overlay item: the trimmed copy goes back through the update its
// kind takes.
const ReplayOperation trimItemOp(QStringLiteral("trim item edge"), [](EditorController& c, Bytes& in, const Ids& ids) {
    const QString id = Ids::anyOf(in, ids.items);
    const qint64 delta = anyDelta(in);
    const bool start = in.flag();
    const QString key = QStringLiteral("trim-") + id;
    const std::optional<DocumentItem> item = c.findItem(id);
    // Both early returns carry std::nullopt, as no update was tried: here the item is not in the
    // document, below trimmedItem gave no trimmed copy.
    if (!item) return Step{QStringLiteral("trim item edge"), std::nullopt};
    // The item found is const and the trim is a new value, so the document stays as it was until
    // one of the updates below.
    const std::optional<DocumentItem> trimmed = trimmedItem(*item, delta, start);
    if (!trimmed) return Step{QStringLiteral("trim item edge"), std::nullopt};
    if (const ImageClip* image = std::get_if<ImageClip>(&*trimmed)) {
        // Nothing is taken back from this call, so the step reports a plain true; the text branch
        // does the same.
        c.updateImageClip(*image, key);
        return Step{QStringLiteral("trim image edge"), true};
    }
    if (const TextClip* text = std::get_if<TextClip>(&*trimmed)) {
        c.updateTextClip(*text, key);
        return Step{QStringLiteral("trim text edge"), true};
    }
    if (std::holds_alternative<EffectClip>(*trimmed)) {
        return Step{QStringLiteral("trim effect edge"), c.updateItem(*trimmed, key)};
    }
    // The kinds left over come here. This is the one branch that draws a lookup, so the other
    // kinds use no bytes for it.
    return Step{QStringLiteral("trim linked edge"), c.updateItemWithLinks(*trimmed, key, anyLookup(in))};
});

const ReplayOperation updateTrackOp(QStringLiteral("update track"), [](EditorController& c, Bytes& in, const Ids& ids) {
    // The draws nest: one in four is the main track, one in ten of the rest an unknown id, and the
    // remainder a listed track.
    const QString id = in.pick(4) == 0 ? kMainTrackId : in.pick(10) == 0 ? QStringLiteral("missing-track")
                                                                           : Ids::anyOf(in, ids.tracks);
    // The main track is kept apart from the document's list of tracks, so it is copied from its
    // own field.
    TimelineTrack t = id == kMainTrackId ? c.document().mainTrack : TimelineTrack{};
    if (id != kMainTrackId) {
        // An id that the loop does not find leaves a default track carrying just that id, which is
        // how updateTrack meets a track the document lacks.
        t.id = id;
        for (const TimelineTrack& known : c.document().tracks) {
            if (known.id == id) t = known;
        }
    }
    // updateTrack takes a whole track, so the copy keeps its other fields and a case changes one
    // of them, or two in the default. The lock has two of the seven picks, to make locked tracks
    // more frequent.
    switch (in.pick(7)) {
    case 0:
    case 1: t.locked = !t.locked; break;
    case 2: t.hidden = !t.hidden; break;
    case 3: t.muted = !t.muted; break;
    case 4: t.solo = !t.solo; break;
    case 5: t.name = QStringLiteral("Track ") + QString::number(in.pick(4)); break;
    // The gain runs from 0.0 to 2.9 in tenths, and the kind is cast from 0 to 4 whatever the track
    // held before.
    default: t.gain = double(in.pick(30)) / 10.0; t.kind = TrackKind(in.pick(5));
    }
    // The volume key goes with any of the changes above, so a lock or a rename can carry the same
    // key as a gain step on that track.
    const std::optional<QString> key =
        in.flag() ? std::optional<QString>(QStringLiteral("mixer-vol-") + id) : std::nullopt;
    return Step{QStringLiteral("update track"), c.updateTrack(t, key)};
});

const ReplayOperation deleteTrackOp(QStringLiteral("delete track"), [](EditorController& c, Bytes& in, const Ids& ids) {
    // The one in eight is split by a flag between the main track and an unknown id.
    const QString id = in.pick(8) == 0 ? (in.flag() ? kMainTrackId : QStringLiteral("missing-track"))
                                       : Ids::anyOf(in, ids.tracks);
    return Step{QStringLiteral("delete track"), c.deleteTrack(id)};
});

const ReplayOperation moveTrackOp(QStringLiteral("move track"), [](EditorController& c, Bytes& in, const Ids& ids) {
    const QString id = in.pick(8) == 0 ? QStringLiteral("missing-track") : Ids::anyOf(in, ids.tracks);
    // The index reaches past both ends: with three tracks it runs from -2 to 4. The added 4 also
    // keeps the range of the pick above zero when there are no tracks.
    const int index = in.pick(int(ids.tracks.size()) + 4) - 2;
    return Step{QStringLiteral("move track"), c.moveTrack(id, index)};
});

}  // namespace

}  // namespace cutloom::replay
