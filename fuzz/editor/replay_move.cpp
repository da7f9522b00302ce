// Replay operations of moving items in time and between tracks, shifting pieces along the main
// track, and transferring pieces and overlay videos between the main track and the video tracks.

#include "fuzz/editor/edit_replay.h"

#include <atomic>

namespace cutloom::replay {

namespace {

// The sources of the starting reel; "a3" is one the lookup does not know.
std::optional<MediaAsset> assetOf(const QString& id) {
    if (id != QLatin1String("a1") && id != QLatin1String("a2")) return std::nullopt;
    MediaAsset a;
    a.id = id;
    a.projectId = QStringLiteral("p1");
    a.title = id;
    a.localPath = QStringLiteral("/media/") + id + QStringLiteral(".mp4");
    a.durationMs = 60000;
    a.width = id == QLatin1String("a1") ? 1920 : 1080;
    a.height = id == QLatin1String("a1") ? 1080 : 1920;
    a.hasAudio = id == QLatin1String("a1");
    return a;
}

// An existing track, now and then the main track or a track that does not exist.
QString anyTrack(Bytes& in, const Ids& ids) {
    switch (in.pick(6)) {
    case 0: return QStringLiteral("missing-track");
    case 1: return kMainTrackId;
    default: return Ids::anyOf(in, ids.tracks);
    }
}

// A start, sometimes before 0 or far past the reel.
qint64 anyStart(Bytes& in) {
    switch (in.pick(10)) {
    case 0: return -in.time();
    case 1: return qint64(1) << 32;
    default: return in.time();
    }
}

const ReplayOperation moveOp(QStringLiteral("move item"), [](EditorController& c, Bytes& in, const Ids& ids) {
    const QString id = in.pick(8) == 0 ? (in.flag() ? QStringLiteral("missing") : Ids::anyOf(in, ids.pieces))
                                       : Ids::anyOf(in, ids.items);
    std::optional<qint64> start;
    std::optional<QString> track;
    switch (in.pick(3)) {
    case 0: start = anyStart(in); break;
    case 1: track = anyTrack(in, ids); break;
    default:
        start = anyStart(in);
        track = anyTrack(in, ids);
    }
    return Step{QStringLiteral("move item"), c.moveItem(id, QStringLiteral("drag-") + id, start, track)};
});

const ReplayOperation shiftOp(QStringLiteral("shift main piece"), [](EditorController& c, Bytes& in, const Ids& ids) {
    const QString id = in.pick(8) == 0 ? QStringLiteral("missing") : Ids::anyOf(in, ids.pieces);
    const qint64 delta = in.flag() ? -in.time() : in.time();
    return Step{QStringLiteral("shift main piece"), c.shiftMainPiece(id, delta, QStringLiteral("drag-") + id)};
});

// The id function of the new tracks: a fresh number, or the one it gave last time (two drops in
// one microsecond), which the controller must not give to a second track.
QString nextTrackId(bool repeat) {
    static std::atomic<qint64> next{1700000000000000};
    static QString last;
    if (!repeat || last.isEmpty()) last = QStringLiteral("track-") + QString::number(++next);
    return last;
}

const ReplayOperation transferOp(QStringLiteral("transfer item"), [](EditorController& c, Bytes& in, const Ids& ids) {
    QString id;
    if (in.flag()) {
        id = Ids::anyOf(in, ids.pieces);
    } else {
        QStringList videos;
        for (const VideoClip& v : c.document().videos) videos << v.id;
        id = in.pick(6) == 0 ? Ids::anyOf(in, ids.items) : Ids::anyOf(in, videos);
    }
    LaneTarget target;
    switch (in.pick(8)) {
    case 0:
    case 1:
    case 2: target.trackId = anyTrack(in, ids); break;
    case 3:
    case 4: target.trackId = kMainTrackId; break;
    case 5:
    case 6: target.newTrackIndex = in.pick(int(ids.tracks.size()) + 3) - 1; break;
    default:
        // Both fields or neither: refused.
        if (in.flag()) {
            target.trackId = Ids::anyOf(in, ids.tracks);
            target.newTrackIndex = 0;
        }
    }
    const bool repeat = in.pick(3) == 0;
    const std::optional<SelectionRef> moved = c.transferItem(
        id, target, assetOf, QStringLiteral("drag-") + id, [repeat] { return nextTrackId(repeat); }, anyStart(in));
    // A new track is made in the same commit as the move: one step.
    return Step{QStringLiteral("transfer item"), moved.has_value(), 1};
});

}  // namespace

}  // namespace cutloom::replay
