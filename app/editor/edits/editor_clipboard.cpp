// Copies of timeline items (paste and duplicate), the multiple selection, and "copy attributes":
// what a piece or an overlay's look is, and giving it to other selected things in one step.

#include "app/editor/edits/editor_controller.h"

#include <algorithm>

namespace cutloom {

namespace {

// Gives the first clip with the id, or null when there is none. The pointer leads into the given
// list, so it holds only until that list is changed or replaced.
template <class Clip>
const Clip* findById(const std::vector<Clip>& clips, const QString& id) {
    const auto it = std::find_if(clips.begin(), clips.end(), [&](const Clip& c) { return c.id == id; });
    return it == clips.end() ? nullptr : &*it;
}

// All five parameters are doubles, so arguments passed in the wrong order still compile; callers
// must keep to x, y, width, opacity, rotation.
ClipTransform staticTransformOf(double x, double y, double width, double opacity, double rotation) {
    ClipTransform t;
    t.x = x;
    t.y = y;
    t.width = width;
    t.opacity = opacity;
    t.rotation = rotation;
    return t;
}

// The copy of an item: what a pasted item keeps of the original, the rest at its defaults (no
// link to the original's sound, no masks or keys made for the original's picture).
struct CopyOf {
    // These three values place the copy; the rest comes from the clip given to the call, whose
    // type selects the overload.
    QString id;
    QString trackId;
    qint64 startMs;

    // Starts from a default clip and copies field by field, here and in the overloads below. A
    // field newly added to a clip type therefore stays at its default in copies until it is
    // listed.
    VideoClip operator()(const VideoClip& from) const {
        VideoClip c;
        c.id = id;
        c.trackId = trackId;
        c.startMs = startMs;
        c.path = from.path;
        c.assetId = from.assetId;
        c.durationMs = from.durationMs;
        c.inPointMs = from.inPointMs;
        c.x = from.x;
        c.y = from.y;
        c.width = from.width;
        c.rotation = from.rotation;
        c.opacity = from.opacity;
        c.volume = from.volume;
        c.useAudio = from.useAudio;
        // Keyframe times are relative to the clip's start, so they need no shift: a keyframe at
        // 500 shows at 8500 once the copy starts at 8000.
        c.keyframes = from.keyframes;
        c.effects = from.effects;
        c.scaleY = from.scaleY;
        c.blend = from.blend;
        c.voiceEffect = from.voiceEffect;
        return c;
    }
    AudioClip operator()(const AudioClip& from) const {
        AudioClip c;
        c.id = id;
        c.trackId = trackId;
        c.startMs = startMs;
        c.path = from.path;
        c.role = from.role;
        c.durationMs = from.durationMs;
        c.sourceOffsetMs = from.sourceOffsetMs;
        c.volume = from.volume;
        c.fadeInMs = from.fadeInMs;
        c.fadeOutMs = from.fadeOutMs;
        c.label = from.label;
        c.voiceEffect = from.voiceEffect;
        return c;
    }
    ImageClip operator()(const ImageClip& from) const {
        ImageClip c;
        c.id = id;
        c.trackId = trackId;
        c.startMs = startMs;
        // Images store an end instead of a length, so it is worked out from the new start: 2000 to
        // 5000 pasted at 8000 ends at 11000. Text clips do the same.
        c.endMs = startMs + (from.endMs - from.startMs);
        c.path = from.path;
        c.x = from.x;
        c.y = from.y;
        c.width = from.width;
        c.opacity = from.opacity;
        c.kenBurns = from.kenBurns;
        c.rotation = from.rotation;
        c.animIn = from.animIn;
        c.animOut = from.animOut;
        c.keyframes = from.keyframes;
        c.scaleY = from.scaleY;
        c.blend = from.blend;
        return c;
    }
    TextClip operator()(const TextClip& from) const {
        TextClip c;
        c.id = id;
        c.trackId = trackId;
        c.startMs = startMs;
        c.endMs = startMs + (from.endMs - from.startMs);
        c.text = from.text;
        c.style = from.style;
        c.x = from.x;
        c.y = from.y;
        c.rotation = from.rotation;
        c.animation = from.animation;
        c.keyframes = from.keyframes;
        return c;
    }
    EffectClip operator()(const EffectClip& from) const {
        EffectClip c;
        c.id = id;
        c.trackId = trackId;
        c.startMs = startMs;
        c.type = from.type;
        c.durationMs = from.durationMs;
        c.strength = from.strength;
        return c;
    }
};

}  // namespace

// ---- copies ----

std::optional<SelectionRef> EditorController::insertItemCopy(const DocumentItem& item, qint64 startMs,
                                                             const IdGenerator& givenIds) {
    if (disposed_) return std::nullopt;
    // An empty generator falls back to the controller's own ids. Two ids are drawn in a fixed
    // order, the first for the copy and the second for pickTrackFor, which matters to a caller
    // that supplies a set sequence.
    const IdGenerator ids = givenIds ? givenIds : IdGenerator([this] { return newId(); });
    const QString id = ids();
    // A negative start moves to 0 and the length is kept: a 3000 ms clip asked for at -500 covers
    // 0 to 3000.
    const qint64 t = std::max<qint64>(startMs, 0);

    // Gathers what differs between the kinds of item, so that the track search and the returned
    // reference are written once for all of them.
    struct Fit {
        std::vector<TrackKind> kinds;
        SelectionKind kind;
        QString ownTrack;
        qint64 lengthMs;
    };
    const Fit fit = std::visit(
        [](const auto& clip) -> Fit {
            using T = std::decay_t<decltype(clip)>;
            if constexpr (std::is_same_v<T, VideoClip>) {
                return {{TrackKind::video}, SelectionKind::video, clip.trackId, clip.durationMs};
            } else if constexpr (std::is_same_v<T, AudioClip>) {
                return {{TrackKind::audio}, SelectionKind::audio, clip.trackId, clip.durationMs};
            } else if constexpr (std::is_same_v<T, ImageClip>) {
                // An image may sit on a video or a sticker track, the same pair that tracksFit
                // accepts when the edit is committed.
                return {{TrackKind::video, TrackKind::sticker}, SelectionKind::image, clip.trackId,
                        clip.endMs - clip.startMs};
            } else if constexpr (std::is_same_v<T, TextClip>) {
                return {{TrackKind::text}, SelectionKind::text, clip.trackId, clip.endMs - clip.startMs};
            } else {
                return {{TrackKind::effect}, SelectionKind::effect, clip.trackId, clip.durationMs};
            }
        },
        item);

    // The track choice may have to make a track first (a commit of its own), so the document is
    // read after it.
    const QString trackId = pickTrackFor(fit.kinds, t, t + fit.lengthMs, ids(), fit.ownTrack);
    const DocumentItem copy = std::visit(
        [&](const auto& clip) { return DocumentItem(CopyOf{id, trackId, t}(clip)); }, item);

    ReelDocument::Changes changes;
    const ReelDocument& doc = document();
    // Only the list that gains the clip is copied and set in the changes; the other lists stay as
    // the document has them.
    std::visit(
        [&](const auto& clip) {
            using T = std::decay_t<decltype(clip)>;
            if constexpr (std::is_same_v<T, VideoClip>) {
                changes.videos = doc.videos;
                changes.videos->push_back(clip);
            } else if constexpr (std::is_same_v<T, AudioClip>) {
                changes.audio = doc.audio;
                changes.audio->push_back(clip);
            } else if constexpr (std::is_same_v<T, ImageClip>) {
                changes.images = doc.images;
                changes.images->push_back(clip);
            } else if constexpr (std::is_same_v<T, TextClip>) {
                changes.texts = doc.texts;
                changes.texts->push_back(clip);
            } else {
                changes.effects = doc.effects;
                changes.effects->push_back(clip);
            }
        },
        copy);
    commitFromDocument(doc.copyWith(changes));
    // The selection is left alone here; the caller gets the reference and can select the copy with
    // it.
    return SelectionRef::item(fit.kind, id);
}

// ---- the multiple selection ----

bool EditorController::isSelected(const SelectionRef& entry) const {
    // An empty primary_ compares unequal to the entry, so it needs no check of its own.
    return primary_ == entry || std::find(additional_.begin(), additional_.end(), entry) != additional_.end();
}

// Adds or removes an entry together with the items linked to it. It keeps two rules: no entry is
// both primary and additional, and additional entries exist only beside a primary one.
void EditorController::toggleSelected(const SelectionRef& entry) {
    // The entry goes in first and repeats are dropped, so it stays single even if the linked items
    // name it again.
    std::vector<SelectionRef> together{entry};
    for (const SelectionRef& linked : linkedItemIds(entry)) {
        if (std::find(together.begin(), together.end(), linked) == together.end()) together.push_back(linked);
    }
    const auto inTogether = [&](const SelectionRef& e) {
        return std::find(together.begin(), together.end(), e) != together.end();
    };

    // The entry alone decides the direction for the whole group: if it is selected and a linked
    // item is not, the toggle removes the entry and does not add the linked item.
    if (isSelected(entry)) {
        // The additional entries are cleared first, so the one promoted below cannot belong to the
        // group being removed. With A primary, B and C additional and A linked to B, toggling A
        // leaves C as primary and no additional entries.
        additional_.erase(std::remove_if(additional_.begin(), additional_.end(), inTogether), additional_.end());
        if (primary_ && inTogether(*primary_)) {
            // The first remaining entry takes over as the primary one.
            if (additional_.empty()) {
                primary_.reset();
            } else {
                primary_ = additional_.front();
                additional_.erase(additional_.begin());
            }
        }
    } else {
        // With nothing selected, the entry becomes primary and its linked items additional;
        // otherwise the primary one stays and the group joins behind it.
        if (!primary_) primary_ = entry;
        for (const SelectionRef& e : together) {
            if (e == *primary_ || std::find(additional_.begin(), additional_.end(), e) != additional_.end()) continue;
            additional_.push_back(e);
        }
    }
    notify();
}

// ---- attributes ----

std::optional<ClipAttributes> EditorController::attributesOf(const SelectionRef& entry) const {
    if (!entry.id) return std::nullopt;
    const QString& id = *entry.id;
    const ReelDocument& doc = document();
    switch (entry.kind) {
        case SelectionKind::segment:
            // A piece that is gone (a selection left over from before an undo) has nothing to copy.
            if (!isSegmentId(id)) return std::nullopt;
            // A piece without adjustments of its own still yields a value, the defaults, so
            // applying it to others resets them.
            return ClipAttributes(doc.adjustmentsFor(id));
        case SelectionKind::video:
            if (const VideoClip* v = findById(doc.videos, id)) {
                ClipLook look;
                look.blend = v->blend;
                look.effects = v->effects;
                // Takes the stored values, not those at the playhead: for an animated clip the
                // keyframes are not part of the look.
                look.transform = staticTransformOf(v->x, v->y, v->width, v->opacity, v->rotation);
                look.scaleY = v->scaleY;
                return ClipAttributes(std::move(look));
            }
            return std::nullopt;
        case SelectionKind::image:
            if (const ImageClip* m = findById(doc.images, id)) {
                // Images carry no effects: the look's list stays empty.
                ClipLook look;
                look.blend = m->blend;
                look.transform = staticTransformOf(m->x, m->y, m->width, m->opacity, m->rotation);
                look.scaleY = m->scaleY;
                return ClipAttributes(std::move(look));
            }
            return std::nullopt;
        // Listed by name without a default label, so a compiler that checks enum switches can
        // point here when a kind is added.
        case SelectionKind::text:
        case SelectionKind::audio:
        case SelectionKind::effect:
        case SelectionKind::captions:
            return std::nullopt;
    }
    return std::nullopt;
}

// Changes a working copy entry by entry and commits it once, so a single undo takes the attributes
// back from all of them. The result counts the things the value fitted, changed or not: a piece's
// adjustments given to two pieces and a text clip return 2.
int EditorController::applyAttributes(const ClipAttributes& value, const std::vector<SelectionRef>& entries) {
    if (disposed_) return 0;
    ReelDocument doc = document();
    int taken = 0;
    QSet<SelectionRef> done;
    for (const SelectionRef& entry : entries) {
        // An entry listed twice is handled and counted once.
        if (!entry.id || done.contains(entry)) continue;
        done.insert(entry);
        const QString& id = *entry.id;

        if (const SourceAdjustments* adjustments = std::get_if<SourceAdjustments>(&value)) {
            // Adjustments fit only pieces still on the main track; other kinds in the same
            // selection are passed over uncounted.
            if (entry.kind != SelectionKind::segment || !isSegmentId(id)) continue;
            const SourceAdjustments own = doc.adjustmentsFor(id);
            // The piece keeps how it joins its neighbour, its level and its link to its sound; and
            // what was made from its own footage (a reversed copy, a stabilisation track), which
            // would show another piece's picture or motion.
            const SourceAdjustments next = adjustments->copyWith({.volume = own.volume,
                                                                  .linkId = own.linkId,
                                                                  .stabilization = own.stabilization,
                                                                  .reversedPath = own.reversedPath,
                                                                  .transition = own.transition,
                                                                  .transitionMs = own.transitionMs});
            doc = doc.withSourceAdjustments(id, next);
            ++taken;
            continue;
        }

        // Every path through the branch above ends in continue, so from here on the value is a
        // look.
        const ClipLook& look = std::get<ClipLook>(value);
        const ClipTransform& t = look.transform;
        // The id alone decides, with videos searched before images; an entry found in neither list
        // is not counted.
        if (const VideoClip* video = findById(doc.videos, id)) {
            // The keyframes are emptied because they would go on setting the clip's transform and
            // hide the static values applied here. Timing, source and sound are not named, so they
            // stay the clip's own.
            doc = replaceDocumentItem(doc, video->copyWith({.scaleY = look.scaleY,
                                                            .blend = look.blend,
                                                            .effects = look.effects,
                                                            .keyframes = std::vector<Keyframe>(),
                                                            .x = t.x,
                                                            .y = t.y,
                                                            .width = t.width,
                                                            .rotation = t.rotation,
                                                            .opacity = t.opacity}));
            ++taken;
        } else if (const ImageClip* image = findById(doc.images, id)) {
            // Effects copied from a video have no place on an image and are left out, while the
            // rest of the look applies. The image keeps its kenBurns, animIn and animOut.
            doc = replaceDocumentItem(doc, image->copyWith({.scaleY = look.scaleY,
                                                            .blend = look.blend,
                                                            .keyframes = std::vector<Keyframe>(),
                                                            .rotation = t.rotation,
                                                            .x = t.x,
                                                            .y = t.y,
                                                            .width = t.width,
                                                            .opacity = t.opacity}));
            ++taken;
        }
    }
    // Things that already looked like that take it without an undo step that changes nothing.
    if (taken > 0 && !(doc == document())) commitFromDocument(std::move(doc));
    return taken;
}

}  // namespace cutloom
