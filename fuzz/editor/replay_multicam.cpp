// Replay operations of the multicam angle switch and of compound pieces. The starting reel has no
// multicam group, so one operation sets (or clears) one over its sources.

#include "fuzz/editor/edit_replay.h"

namespace cutloom::replay {

namespace {

const QStringList kAngles{QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3"), QStringLiteral("b9")};

const ReplayOperation multicamGroup(QStringLiteral("multicam group"), [](EditorController& c, Bytes& in, const Ids&) {
    std::optional<MulticamSync> group;
    if (in.pick(4) != 0) {
        MulticamSync sync;
        sync.masterId = kAngles[in.pick(2)];
        for (const QString& angle : {QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3")}) {
            if (angle != sync.masterId && in.pick(4) != 0) sync.offsetsMs.emplace_back(angle, qint64(in.byte()) * 40 - 3000);
        }
        group = sync;
    }
    c.commitFromDocument(c.document().copyWith({.multicamSync = [group] { return group; }}));
    return Step{QStringLiteral("multicam group"), std::nullopt};
});

const ReplayOperation switchAngle(QStringLiteral("switch angle"), [](EditorController& c, Bytes& in, const Ids&) {
    // The second camera stopped recording after 20 s; the others' lengths are known or not.
    const bool lengthsKnown = in.flag();
    c.setAssetDurationLookup([lengthsKnown](const QString& id) -> std::optional<qint64> {
        if (!lengthsKnown) return std::nullopt;
        if (id == QLatin1String("a2")) return 20000;
        if (id == QLatin1String("a1")) return 60000;
        return std::nullopt;
    });
    std::optional<QString> key;
    if (in.flag()) key = QStringLiteral("auto-switch");
    // Mostly a time on the reel and an angle of the group, so that switches get through.
    const qint64 length = c.mainTrack().durationMs();
    const qint64 t = in.flag() && length > 0 ? in.time() % (length + 200) : in.time();
    const QStringList angles = c.document().multicamSync && in.pick(4) != 0 ? c.document().multicamSync->angleIds() : kAngles;
    const QString angle = angles[in.pick(int(angles.size()))];
    return Step{QStringLiteral("switch angle"), c.switchMulticamAngle(t, angle, key)};
});

const ReplayOperation makeCompound(QStringLiteral("compound create"), [](EditorController& c, Bytes& in, const Ids& ids) {
    static int made = 0;
    QStringList members;
    if (in.pick(5) == 0) {
        // Anything: unknown ids, repeats, no ids at all.
        for (int k = in.pick(3); k > 0; --k) members << (in.flag() ? Ids::anyOf(in, ids.pieces) : QStringLiteral("missing"));
    } else {
        const std::vector<ReelSegment> ordered = c.draft().orderedSegments();
        if (!ordered.empty()) {
            const int first = in.pick(int(ordered.size()));
            const int count = 1 + in.pick(3);
            for (int k = first; k < int(ordered.size()) && k < first + count; ++k) members << ordered[std::size_t(k)].id;
        }
    }
    const QString compoundId = in.pick(8) == 0 ? Ids::anyOf(in, ids.pieces) : QStringLiteral("cmp") + QString::number(++made);
    const qint64 length = qint64(in.byte()) * 100;
    return Step{QStringLiteral("compound create"),
                c.createCompoundClip(members, QStringLiteral("merged") + QString::number(made), length, compoundId)};
});

const ReplayOperation expandCompound(QStringLiteral("compound expand"), [](EditorController& c, Bytes& in, const Ids& ids) {
    QString id;
    const auto& compounds = c.document().compounds;
    if (!compounds.empty() && in.pick(4) != 0) {
        id = compounds[std::size_t(in.pick(int(compounds.size())))].first;
    } else {
        id = Ids::anyOf(in, ids.pieces);
    }
    return Step{QStringLiteral("compound expand"), c.expandCompoundClip(id)};
});

}  // namespace

}  // namespace cutloom::replay
