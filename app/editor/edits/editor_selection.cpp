// The editor's selection and the lookups the edit commands share: which items belong with a
// selected one (its group, and its linked sound while linkage is on), finding items and pieces by
// id, link ids, contiguous runs of selected pieces, track locks, whether an item's sound can be
// detached, and switching items on and off.

#include "app/editor/edits/editor_controller.h"

#include "app/render/overlay_filters.h"

#include <algorithm>

namespace cutloom {

namespace {

// std::visit needs an overload for every alternative of DocumentItem, so a new clip type fails to
// compile here until it is given a kind. Main-track pieces are not document items; linkedItemIds
// gives them their kind itself.
SelectionKind kindOf(const DocumentItem& item) {
    struct Visitor {
        SelectionKind operator()(const VideoClip&) const { return SelectionKind::video; }
        SelectionKind operator()(const ImageClip&) const { return SelectionKind::image; }
        SelectionKind operator()(const TextClip&) const { return SelectionKind::text; }
        SelectionKind operator()(const AudioClip&) const { return SelectionKind::audio; }
        SelectionKind operator()(const EffectClip&) const { return SelectionKind::effect; }
    };
    return std::visit(Visitor{}, item);
}

// The pointer leads into the vector passed in and holds only while that vector is unchanged. Null
// means no clip has the id; with duplicates the first one wins.
template <class Clip>
const Clip* findById(const std::vector<Clip>& clips, const QString& id) {
    for (const Clip& clip : clips) {
        if (clip.id == id) return &clip;
    }
    return nullptr;
}

const ReelSegment* segmentById(const ReelDraft& draft, const QString& id) {
    for (const ReelSegment& s : draft.segments) {
        if (s.id == id) return &s;
    }
    return nullptr;
}

}  // namespace

// Returns a copy of the first group that lists the id, with the id itself still in it;
// linkedItemIds filters that out.
std::optional<QStringList> groupContaining(const ReelDocument& document, const QString& id) {
    for (const QStringList& group : document.groups) {
        if (group.contains(id)) return group;
    }
    return std::nullopt;
}

// ---- selection ----

void EditorController::select(const std::optional<SelectionRef>& entry) {
    // Worked out before the comparison, so selecting the same entry again still notifies when its
    // group, its links or the linkage setting changed in the meantime. An empty entry has no
    // linked items and so clears the whole selection.
    std::vector<SelectionRef> linked = linkedItemIds(entry);
    if (entry == primary_ && linked == additional_) return;
    primary_ = entry;
    additional_ = std::move(linked);
    notify();
}

std::vector<SelectionRef> EditorController::selectionEntries() const {
    std::vector<SelectionRef> entries;
    entries.reserve(additional_.size() + 1);
    // The primary entry comes first, then the additional ones in their stored order.
    if (primary_) entries.push_back(*primary_);
    entries.insert(entries.end(), additional_.begin(), additional_.end());
    return entries;
}

// ---- lookups ----

std::optional<DocumentItem> EditorController::findItem(const QString& id) const {
    const ReelDocument& doc = document();
    // Each hit is copied into the variant, so changing the result leaves the document alone until
    // it is written back, as toggleDisabled does with replaceDocumentItem. Main-track pieces are
    // not looked up here; isSegmentId covers those.
    if (const VideoClip* v = findById(doc.videos, id)) return DocumentItem(*v);
    if (const ImageClip* m = findById(doc.images, id)) return DocumentItem(*m);
    if (const TextClip* t = findById(doc.texts, id)) return DocumentItem(*t);
    if (const AudioClip* a = findById(doc.audio, id)) return DocumentItem(*a);
    if (const EffectClip* e = findById(doc.effects, id)) return DocumentItem(*e);
    return std::nullopt;
}

bool EditorController::isSegmentId(const QString& id) const { return segmentById(draft(), id) != nullptr; }

std::optional<QString> EditorController::linkIdOf(const QString& id) const {
    const ReelDocument& doc = document();
    if (const VideoClip* v = findById(doc.videos, id); v && v->linkId) return v->linkId;
    if (const AudioClip* a = findById(doc.audio, id); a && a->linkId) return a->linkId;
    // A piece keeps its link in the document's source adjustments, not in the draft, so a piece
    // without adjustments has no link.
    if (isSegmentId(id)) {
        if (const SourceAdjustments* adj = findAdjustments(doc.sourceAdjustments, id)) return adj->linkId;
    }
    return std::nullopt;
}

QStringList EditorController::idsSharingLink(const QString& id) const {
    // With linkage off nothing counts as tied, and a selection then grows only by its group.
    if (!linkage_) return {};
    const std::optional<QString> link = linkIdOf(id);
    if (!link) return {};
    const ReelDocument& doc = document();
    QStringList ids;
    for (const VideoClip& v : doc.videos) {
        // The link is known to hold a value by now, so clips without one never match it.
        if (v.linkId == link && v.id != id) ids << v.id;
    }
    for (const AudioClip& a : doc.audio) {
        if (a.linkId == link && a.id != id) ids << a.id;
    }
    for (const ReelSegment& s : draft().segments) {
        if (s.id == id) continue;
        const SourceAdjustments* adj = findAdjustments(doc.sourceAdjustments, s.id);
        if (adj && adj->linkId == link) ids << s.id;
    }
    return ids;
}

std::vector<SelectionRef> EditorController::linkedItemIds(const std::optional<SelectionRef>& entry) const {
    if (!entry || !entry->id) return {};
    const QString& own = *entry->id;
    // One step only: the partners of the group's other members are not followed. With A and B
    // grouped and A linked to sound S, selecting A brings B and S, while selecting B, itself
    // unlinked, brings only A.
    QStringList candidates = groupContaining(document(), own).value_or(QStringList());
    candidates += idsSharingLink(own);

    std::vector<SelectionRef> linked;
    // An item can be both in the group and on the same link; it must enter the selection once.
    QSet<SelectionRef> seen;
    for (const QString& id : std::as_const(candidates)) {
        if (id == own) continue;
        std::optional<SelectionRef> ref;
        if (const std::optional<DocumentItem> item = findItem(id)) {
            ref = SelectionRef::item(kindOf(*item), id);
        } else if (isSegmentId(id)) {
            ref = SelectionRef::segment(id);
        }
        // An id that names nothing any more (a stale link or group member) is dropped.
        if (!ref || seen.contains(*ref)) continue;
        seen.insert(*ref);
        linked.push_back(*ref);
    }
    return linked;
}

std::optional<QStringList> EditorController::contiguousSelectedSegments() const {
    QStringList ids;
    for (const SelectionRef& entry : selectionEntries()) {
        if (entry.kind == SelectionKind::segment && entry.id && !ids.contains(*entry.id)) ids << *entry.id;
    }
    // A single piece is no run.
    if (ids.size() < 2) return std::nullopt;

    const std::vector<ReelSegment> ordered = draft().orderedSegments();
    std::vector<int> positions;
    for (const QString& id : std::as_const(ids)) {
        const auto it = std::find_if(ordered.begin(), ordered.end(), [&](const ReelSegment& s) { return s.id == id; });
        // One selected piece that the draft no longer has refuses the whole run, unlike
        // linkedItemIds, which skips stale ids.
        if (it == ordered.end()) return std::nullopt;
        positions.push_back(int(it - ordered.begin()));
    }
    std::sort(positions.begin(), positions.end());
    // The ids are distinct, so the positions are too, and a run without holes spans exactly as
    // many places as it has members. Positions 2, 3, 4 give 4 - 2 + 1 = 3 for three pieces;
    // positions 2 and 4 give 3 for two and are refused.
    if (positions.back() - positions.front() + 1 != int(positions.size())) return std::nullopt;
    const SegmentType type = ordered[std::size_t(positions.front())].type;
    QStringList run;
    for (const int p : positions) {
        if (ordered[std::size_t(p)].type != type) return std::nullopt;
        // Filled from the sorted positions, so the ids come back in the draft's order, not in the
        // order they were selected.
        run << ordered[std::size_t(p)].id;
    }
    return run;
}

bool EditorController::isMainTrackLocked() const { return document().mainTrack.locked; }

bool EditorController::isTrackLocked(const QString& trackId) const {
    const TimelineTrack* layer = layerById(document(), trackId);
    // A track id that matches no layer counts as unlocked.
    return layer && layer->locked;
}

// ---- the sound of an item ----

std::optional<DetachableAudio> EditorController::detachableAudio(const QString& id,
                                                                 const AudioPathOfAsset& audioPathOf) const {
    const ReelDocument& doc = document();
    if (const std::optional<DocumentItem> item = findItem(id)) {
        const VideoClip* clip = std::get_if<VideoClip>(&*item);
        // At speed 1 the clip's length on the reel equals the length of source it plays, so start,
        // end and in-point describe the sound completely. Items other than video clips end here
        // too and never reach the piece lookup below.
        if (!clip || !clip->useAudio || clip->volume == 0 || clip->speed != 1 || isTrackLocked(clip->trackId)) {
            return std::nullopt;
        }
        return DetachableAudio{.endMs = clip->startMs + clip->durationMs,
                               .inPointMs = clip->inPointMs,
                               .path = clip->path,
                               .startMs = clip->startMs,
                               .voiceEffect = clip->voiceEffect,
                               .volume = clip->volume};
    }

    if (isMainTrackLocked()) return std::nullopt;
    const MainTrack& track = mainTrack();
    // The placement is needed for the reel times: a segment's own startMs is a position in its
    // source.
    const auto placement = std::find_if(track.placements.begin(), track.placements.end(),
                                        [&](const MainTrackPlacement& p) { return p.segment.id == id; });
    if (placement == track.placements.end()) return std::nullopt;
    const SourceAdjustments& adj = placement->adjustments;
    if (adj.volume == 0 || adj.speed != 1 || adj.speedCurve != SpeedCurve::none || adj.reversed) return std::nullopt;
    // The hold is not counted as sound, and at least 100 ms must remain. A piece of 2050 ms with a
    // hold of 1960 leaves 90 and is refused.
    if (placement->lengthMs - adj.holdMs < 100) return std::nullopt;
    if (doc.multicamSync && doc.multicamSync->hasAngle(placement->segment.assetId)) return std::nullopt;
    // Without a lookup function there is no path, and the piece is refused like one whose asset
    // has no audio path.
    const std::optional<QString> path = audioPathOf ? audioPathOf(placement->segment.assetId) : std::nullopt;
    if (!path) return std::nullopt;
    // The sound stops where the hold begins: a piece starting at 4000 with length 3000 and a hold
    // of 500 ends its sound at 6500.
    return DetachableAudio{.endMs = placement->startMs + placement->lengthMs - adj.holdMs,
                           .inPointMs = placement->segment.startMs,
                           .path = *path,
                           .startMs = placement->startMs,
                           .voiceEffect = adj.voiceEffect,
                           .volume = adj.volume};
}

// ---- switching items on and off ----

bool EditorController::toggleDisabled(const QStringList& ids) {
    if (disposed_) return false;
    std::vector<DocumentItem> found;
    for (const QString& id : ids) {
        // Ids that name no item, including those of main-track pieces, are skipped.
        if (std::optional<DocumentItem> item = findItem(id)) found.push_back(std::move(*item));
    }
    if (found.empty()) return false;

    const auto isDisabled = [](const DocumentItem& item) {
        return std::visit(
            [](const auto& clip) {
                if constexpr (std::is_same_v<std::decay_t<decltype(clip)>, EffectClip>) {
                    return false;  // effect clips have no switch: they count as on
                } else {
                    return clip.disabled;
                }
            },
            item);
    };
    // A mixed choice is first made uniform. With video A off and text B on, both go off; the same
    // call again finds both off and switches both on.
    const bool disable = !std::all_of(found.begin(), found.end(), isDisabled);

    ReelDocument doc = document();
    for (DocumentItem& item : found) {
        if (std::holds_alternative<EffectClip>(item)) continue;
        std::visit(
            [disable](auto& clip) {
                // The visitor is compiled for every alternative, so the check has to be made at
                // compile time: EffectClip has no disabled member to assign.
                if constexpr (!std::is_same_v<std::decay_t<decltype(clip)>, EffectClip>) clip.disabled = disable;
            },
            item);
        doc = replaceDocumentItem(doc, item);
    }
    // Only effect clips (which have no switch) leave the document as it was: nothing to record.
    if (doc == document()) return false;
    // All the items change in one commit, however many were given.
    commitFromDocument(std::move(doc));
    return true;
}

}  // namespace cutloom
