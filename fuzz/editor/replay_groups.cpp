// Replay operations of groups, detached sound, clip transforms and piece adjustments.

#include "fuzz/editor/edit_replay.h"

#include <atomic>

namespace cutloom::replay {

namespace {

// Ids that never repeat within a process (runs share it; each only needs them unique).
QString freshId() {
    // Being static, the count carries on when a new controller is made; the first id is g1.
    static std::atomic<int> next{0};
    return QStringLiteral("g") + QString::number(++next);
}

// The lookup handed to detachAudio: "a1" gives /media/a1.mp4, and an id other than the two sources
// gives no sound file. It only builds the path and opens nothing.
std::optional<QString> soundOf(const QString& assetId) {
    if (assetId == QLatin1String("a1") || assetId == QLatin1String("a2")) {
        return QStringLiteral("/media/") + assetId + QStringLiteral(".mp4");
    }
    return std::nullopt;
}

// Uses five bytes, in the order of the assignments. Once the input has run out they read as 0,
// which gives x, y and opacity 0, width 0.1 and rotation -360.
ClipTransform transformFrom(Bytes& in) {
    ClipTransform t;
    t.x = in.byte() / 255.0;
    t.y = in.byte() / 255.0;
    // From 0.1 to about 2.09, so the width is never zero but can exceed 1.
    t.width = 0.1 + in.byte() / 128.0;
    t.opacity = in.byte() / 255.0;
    // From -360 to 405 in steps of 3, so both negative angles and angles past a full turn occur.
    t.rotation = double(in.byte()) * 3 - 360;
    return t;
}

// Returns a copy, so the caller's clip stays valid while the controller replaces its document. An
// empty list gives nullopt and uses no byte.
template <class Clip>
std::optional<Clip> pickClip(Bytes& in, const std::vector<Clip>& clips) {
    if (clips.empty()) return std::nullopt;
    return clips[std::size_t(in.pick(int(clips.size())))];
}

// Draws nothing from the input: what is grouped depends on the selection that earlier steps left
// in the controller.
const ReplayOperation groupOp(QStringLiteral("group selection"), [](EditorController& c, Bytes&, const Ids&) {
    return Step{QStringLiteral("group selection"), c.groupSelection()};
});

const ReplayOperation ungroupOp(QStringLiteral("ungroup selection"), [](EditorController& c, Bytes&, const Ids&) {
    return Step{QStringLiteral("ungroup selection"), c.ungroupSelection()};
});

const ReplayOperation detachOp(QStringLiteral("detach audio"), [](EditorController& c, Bytes& in, const Ids& ids) {
    const QString id = Ids::anyOf(in, in.flag() ? ids.pieces : ids.items);
    // Only whether a value came back matters here; the value itself is dropped.
    const bool accepted = c.detachAudio(id, soundOf, freshId).has_value();
    // A new audio track is committed together with the clip: still one step.
    return Step{QStringLiteral("detach audio"), accepted, 1};
});

const ReplayOperation transformOp(QStringLiteral("set item transform"),
                                  [](EditorController& c, Bytes& in, const Ids& ids) {
    const QString id = Ids::anyOf(in, ids.items);
    const ClipTransform t = transformFrom(in);
    const qint64 playhead = in.time();
    std::optional<QString> key;
    // The item's id is part of the key, so changes to two different items never carry the same
    // one.
    if (in.flag()) key = QStringLiteral("canvas-") + id;
    c.setItemTransform(id, t, playhead, key);
    // setItemTransform is called without reading a result, so no outcome is claimed.
    return Step{QStringLiteral("set item transform"), std::nullopt};
});

const ReplayOperation adjustmentsOp(QStringLiteral("set source adjustments"),
                                    [](EditorController& c, Bytes& in, const Ids& ids) {
    // One draw in eight names a piece that does not exist, to exercise a request on an unknown id.
    const QString id = in.pick(8) == 0 ? QStringLiteral("missing") : Ids::anyOf(in, ids.pieces);
    // Starts from the values in force, so each case below changes only the fields it names and
    // keeps the rest.
    SourceAdjustments a = c.document().adjustmentsFor(id);
    switch (in.pick(4)) {
    // Volume runs from 0 to 2.55.
    case 0: a = a.copyWith({.volume = in.byte() / 100.0}); break;
    // Scale runs from 0.5 to 3.05 and offsetX from -0.5 to 0.5; braces evaluate left to right, so
    // the scale takes the first byte.
    case 1: a = a.copyWith({.scale = 0.5 + in.byte() / 100.0, .offsetX = in.byte() / 255.0 - 0.5}); break;
    // One of four speeds: 0.5, 1, 1.5 or 2.
    case 2: a = a.copyWith({.speed = 0.5 + in.pick(4) * 0.5}); break;
    default: a = a.copyWith({.brightness = in.byte() / 255.0 - 0.5});
    }
    std::optional<QString> key;
    if (in.flag()) key = QStringLiteral("adjust-") + id;
    return Step{QStringLiteral("set source adjustments"), c.setSourceAdjustments(id, a, key)};
});

const ReplayOperation imageOp(QStringLiteral("update image clip"), [](EditorController& c, Bytes& in, const Ids&) {
    std::optional<ImageClip> clip = pickClip(in, c.document().images);
    if (!clip) return Step{QStringLiteral("update image clip"), std::nullopt};
    const qint64 start = in.time();
    // The length is 200 to 5300 ms, so the end always lies after the start: start 1000 and byte 10
    // give an end of 1400.
    c.updateImageClip(clip->copyWith({.startMs = start, .endMs = start + 200 + qint64(in.byte()) * 20,
                                      .opacity = in.byte() / 255.0}),
                      QStringLiteral("trim-") + clip->id);
    return Step{QStringLiteral("update image clip"), std::nullopt};
});

const ReplayOperation textOp(QStringLiteral("update text clip"), [](EditorController& c, Bytes& in, const Ids&) {
    std::optional<TextClip> clip = pickClip(in, c.document().texts);
    if (!clip) return Step{QStringLiteral("update text clip"), std::nullopt};
    const qint64 start = in.time();
    // The added "!" makes the text differ from the stored clip even when the drawn times happen to
    // match it.
    c.updateTextClip(clip->copyWith({.text = clip->text + QStringLiteral("!"), .startMs = start,
                                     .endMs = start + 200 + qint64(in.byte()) * 20}),
                     QStringLiteral("trim-") + clip->id);
    return Step{QStringLiteral("update text clip"), std::nullopt};
});

}  // namespace

}  // namespace cutloom::replay
