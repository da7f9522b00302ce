// The replay's clipboard, multiple-selection, attribute, group-move and marker operations.

#include "fuzz/editor/edit_replay.h"

namespace cutloom::replay {

namespace {

// Each static ReplayOperation registers itself when the program starts and, once drawn, takes its
// arguments from the replay's byte stream. It looks items up through findItem, sends a request to
// the controller and returns a Step. The Step carries an outcome only where the controller's
// answer can be judged as accepted or refused; nullopt means there was no request or no such
// answer. Since operations are drawn in the order of their names, renaming one can change what a
// saved input does.
SelectionKind kindOfItem(const DocumentItem& item) {
    // The cases follow the order of the alternatives in DocumentItem, so reordering that variant
    // needs the same change here. A further alternative would fall through to effect.
    switch (item.index()) {
    case 0: return SelectionKind::video;
    case 1: return SelectionKind::image;
    case 2: return SelectionKind::text;
    case 3: return SelectionKind::audio;
    default: return SelectionKind::effect;
    }
}

// An entry naming a piece, an item (under its own kind, or now and then a wrong one) or the
// caption layer.
SelectionRef anyEntry(EditorController& c, Bytes& in, const Ids& ids) {
    // Remainders 3 and 4 both reach the default, so about two draws in five name an item under its
    // own kind.
    switch (in.pick(5)) {
    case 0: return SelectionRef::segment(Ids::anyOf(in, ids.pieces));
    case 1: return SelectionRef::captions();
    case 2: return SelectionRef::item(SelectionKind(in.pick(6)), Ids::anyOf(in, ids.items));
    default: {
        const QString id = Ids::anyOf(in, ids.items);
        const std::optional<DocumentItem> item = c.findItem(id);
        // When findItem gives nothing, video stands in as the kind, so the unresolved id still
        // reaches the controller.
        return SelectionRef::item(item ? kindOfItem(*item) : SelectionKind::video, id);
    }
    }
}

// Works for each kind of item because all alternatives have a startMs of one type, as std::visit
// needs a single return type.
qint64 startOf(const DocumentItem& item) {
    return std::visit([](const auto& clip) { return clip.startMs; }, item);
}

// Not reset between runs, so copies made in one process never share an id (cp1, cp2 and so on).
int nextCopy = 0;

const ReplayOperation insertCopy(QStringLiteral("clipboard: insert copy"), [](EditorController& c, Bytes& in,
                                                                             const Ids& ids) {
    const std::optional<DocumentItem> item = c.findItem(Ids::anyOf(in, ids.items));
    if (!item) return Step{QStringLiteral("clipboard: insert copy (nothing to copy)"), std::nullopt};
    // At a time, or right after the item itself (a duplicate).
    const qint64 start = in.flag() ? in.time()
                                   : std::visit(
                                         [](const auto& clip) {
                                             // Decided at compile time for each clip type, so a
                                             // type without endMs still compiles.
                                             if constexpr (requires { clip.endMs; }) {
                                                 return clip.endMs;
                                             } else {
                                                 // A clip that stores a length gets its end computed:
                                                 // start 1000 and duration 500 put the copy at 1500.
                                                 return clip.startMs + clip.durationMs;
                                             }
                                         },
                                         *item);
    const std::optional<SelectionRef> copy =
        c.insertItemCopy(*item, start, [] { return QStringLiteral("cp") + QString::number(++nextCopy); });
    // Up to two undo steps, as a track may have to be made before the copy can be placed.
    return Step{QStringLiteral("clipboard: insert copy"), copy.has_value(), 2};
});

const ReplayOperation toggleSelected(QStringLiteral("clipboard: toggle selected"), [](EditorController& c, Bytes& in,
                                                                                     const Ids& ids) {
    c.toggleSelected(anyEntry(c, in, ids));
    return Step{QStringLiteral("clipboard: toggle selected"), std::nullopt};
});

const ReplayOperation applyAttributes(QStringLiteral("clipboard: apply attributes"), [](EditorController& c, Bytes& in,
                                                                                       const Ids& ids) {
    // Mostly from a piece or an item under its own kind, so that something is copied.
    SelectionRef source = anyEntry(c, in, ids);
    // Two draws in three replace the source chosen above; the bytes that one used stay consumed.
    if (in.pick(3) != 0) {
        const QString id = Ids::anyOf(in, in.flag() ? ids.pieces : ids.items);
        const std::optional<DocumentItem> item = c.findItem(id);
        // An id that findItem does not know is treated as a piece.
        source = item ? SelectionRef::item(kindOfItem(*item), id) : SelectionRef::segment(id);
    }
    const std::optional<ClipAttributes> value = c.attributesOf(source);
    if (!value) return Step{QStringLiteral("clipboard: apply attributes (nothing copied)"), std::nullopt};
    std::vector<SelectionRef> entries;
    // One to three targets; the same entry may come up twice, and the source itself may be among
    // them.
    for (int k = in.pick(3) + 1; k > 0; --k) entries.push_back(anyEntry(c, in, ids));
    // Taken after the last draw and right before the request, so a difference found below comes
    // from applyAttributes alone.
    const EditorSnapshot before = c.current();
    const int taken = c.applyAttributes(*value, entries);
    // Entries that already looked like that take the value without a step.
    std::optional<bool> outcome;
    // With taken 0 this is a refusal; with taken 2 and a changed snapshot it is accepted; with
    // taken 2 and the same snapshot the outcome stays empty, being neither.
    if (taken == 0) outcome = false;
    else if (!c.current().isSameAs(before)) outcome = true;
    return Step{QStringLiteral("clipboard: apply attributes"), outcome};
});

const ReplayOperation moveItems(QStringLiteral("nudge: move items by"), [](EditorController& c, Bytes& in,
                                                                         const Ids& ids) {
    QHash<QString, qint64> starts;
    // One to three draws, but an id drawn twice overwrites its earlier start, so the map may hold
    // fewer entries.
    for (int k = in.pick(3) + 1; k > 0; --k) {
        const QString id = Ids::anyOf(in, ids.items);
        const std::optional<DocumentItem> item = c.findItem(id);
        // Mostly the item's start now (a nudge), sometimes one from before (a drag in progress).
        starts.insert(id, item && in.pick(4) != 0 ? startOf(*item) : in.time());
    }
    static const int frames[] = {1, -1, 10, -10, 30, -300};
    // Either frames at 30 per second turned into ms, where 1 gives 33 and -300 gives -10000 (the
    // division truncates towards zero), or a free delta from -1000 to 24599.
    const qint64 delta = in.flag() ? qint64(frames[in.pick(6)]) * 1000 / 30 : in.time() - 1000;
    // Drawn separately from the delta, so moves in a row may keep one key or switch between the
    // two.
    const QString key = in.flag() ? QStringLiteral("nudge") : QStringLiteral("drag-group");
    return Step{QStringLiteral("nudge: move items by"), c.moveItemsBy(starts, delta, key)};
});

const ReplayOperation toggleMarker(QStringLiteral("markers: toggle"), [](EditorController& c, Bytes& in, const Ids&) {
    // One draw in eight is negated, which reaches times before the start of the reel.
    const qint64 t = in.pick(8) == 0 ? -in.time() : in.time();
    return Step{QStringLiteral("markers: toggle"), c.toggleMarkerAt(t)};
});

}  // namespace

}  // namespace cutloom::replay
