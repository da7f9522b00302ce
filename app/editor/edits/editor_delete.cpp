// Deleting what is selected on the timeline: main-track pieces (the rest of the track closes up
// with the magnet on, or keeps its place with it off), overlay items and the caption layer. Each
// deletion is one commit and clears the selection; a deletion that would remove nothing commits
// nothing and leaves the selection as it is.

#include "app/editor/edits/editor_controller.h"
#include "app/editor/edits/reel_tail.h"

#include <algorithm>

namespace cutloom {

namespace {

// Works on any clip type with an id. The size comparison tells the caller whether something went:
// ids that match nothing leave the list as it was and give false.
template <typename Clip>
bool removeIds(std::vector<Clip>& clips, const QSet<QString>& ids) {
    const auto before = clips.size();
    clips.erase(std::remove_if(clips.begin(), clips.end(), [&](const Clip& c) { return ids.contains(c.id); }),
                clips.end());
    return clips.size() != before;
}

// The ids of the document's clips that are among `ids`.
QSet<QString> clipIdsAmong(const ReelDocument& doc, const QSet<QString>& ids) {
    // Looks through the five clip lists, not the main-track pieces or the captions. A selected id
    // that none of these lists holds, such as that of a piece, is therefore missing from the
    // result.
    QSet<QString> found;
    auto collect = [&](const auto& clips) {
        for (const auto& c : clips) {
            if (ids.contains(c.id)) found.insert(c.id);
        }
    };
    collect(doc.texts);
    collect(doc.images);
    collect(doc.videos);
    collect(doc.audio);
    collect(doc.effects);
    return found;
}

}  // namespace

// Lays out the pieces of `draft` again and gives each the lead-in gap that brings it back to its
// earlier start. With A at 0-2000, B at 2000-5000 and C at 5000, removing B leaves C a gap of 5000
// - 2000 = 3000, so C stays at 5000.
std::vector<std::pair<QString, qint64>> gapsKeepingPositions(const ReelDraft& draft, const ReelDocument& document,
                                                             const QHash<QString, qint64>& previousStarts) {
    const std::vector<MainTrackPlacement> placements =
        buildMainTrackPlacements(draft, document, [&previousStarts](const QString& id, qint64 currentEndMs) {
            // A piece without an earlier start gets no gap. The clamp to 0 covers a piece whose
            // earlier start already lies before the end of what precedes it: it follows on
            // directly, as a gap can't be negative.
            const auto it = previousStarts.constFind(id);
            if (it == previousStarts.constEnd()) return qint64(0);
            return std::max<qint64>(0, *it - currentEndMs);
        });
    std::vector<std::pair<QString, qint64>> gaps;
    // Pieces that follow directly get no entry, so the list holds positive gaps only.
    for (const MainTrackPlacement& p : placements) {
        if (p.leadInGapMs > 0) gaps.emplace_back(p.segment.id, p.leadInGapMs);
    }
    return gaps;
}

// Must run before the removal is committed. With the magnet off it reads the old starts from
// mainTrack(), and after the commit these would already be the starts of the shortened track.
ReelDocument EditorController::withGapsAfterRemoval(const ReelDraft& draftAfter, const ReelDocument& document,
                                                    const QSet<QString>& removedIds) const {
    std::vector<std::pair<QString, qint64>> gaps;
    if (mainMagnet_) {
        // Magnet on: the gaps of the remaining pieces are carried over unchanged, and the entries
        // of the removed ones are dropped with them.
        for (const auto& entry : document.gaps) {
            if (!removedIds.contains(entry.first)) gaps.push_back(entry);
        }
    } else {
        // The current main track still holds the pieces where they were before the removal.
        gaps = gapsKeepingPositions(draftAfter, document, mainTrack().startsById());
    }
    return document.copyWith({.gaps = std::move(gaps)});
}

// Collects the changes to draft and document in local copies and commits them together at the end.
// A selection of one entry goes to deleteSelected(), which follows the same rules for a single
// kind.
bool EditorController::deleteSelection() {
    if (additional_.empty()) return deleteSelected();

    const std::vector<SelectionRef> entries = selectionEntries();
    QSet<QString> ids;
    bool captions = false;
    for (const SelectionRef& entry : entries) {
        // The caption layer is recognised by its kind, not by an id, so it needs a flag of its own
        // beside the id set.
        if (entry.id) ids.insert(*entry.id);
        if (entry.kind == SelectionKind::captions) captions = true;
    }

    const ReelDraft& draft = this->draft();
    QSet<QString> removedPieces;
    std::vector<ReelSegment> kept;
    const bool mainLocked = isMainTrackLocked();
    for (const ReelSegment& s : draft.segments) {
        // On a locked main track the selected pieces count as kept. Overlay items and captions in
        // the same selection are still deleted.
        if (!mainLocked && ids.contains(s.id)) {
            removedPieces.insert(s.id);
        } else {
            kept.push_back(s);
        }
    }

    ReelDraft newDraft = removedPieces.isEmpty() ? draft : draft.copyWith({.segments = std::move(kept)});
    ReelDocument doc = document();
    bool changed = !removedPieces.isEmpty();
    if (changed) {
        // The gaps are worked out from the new draft but the old positions, which is possible
        // because nothing has been committed yet.
        doc = withGapsAfterRemoval(newDraft, doc, removedPieces);
        AdjustmentsMap adjustments = doc.sourceAdjustments;
        // Adjustments are keyed by piece id, so the entries of removed pieces go too; otherwise
        // they would stay in the document with no piece to apply to.
        std::erase_if(adjustments, [&](const auto& e) { return removedPieces.contains(e.first); });
        doc = doc.copyWith({.sourceAdjustments = std::move(adjustments)});
    }

    // As for a single item, the lock of an item's track is not consulted.
    std::vector<TextClip> texts = doc.texts;
    std::vector<ImageClip> images = doc.images;
    std::vector<VideoClip> videos = doc.videos;
    std::vector<AudioClip> audio = doc.audio;
    std::vector<EffectClip> effects = doc.effects;
    // The single | is deliberate: it evaluates all five calls. With || the first list that lost a
    // clip would end the expression, and selected clips of the later kinds would stay.
    const bool removedItems = removeIds(texts, ids) | removeIds(images, ids) | removeIds(videos, ids) |
                              removeIds(audio, ids) | removeIds(effects, ids);
    if (removedItems) {
        doc = doc.copyWith({.texts = std::move(texts), .images = std::move(images), .videos = std::move(videos),
                            .effects = std::move(effects), .audio = std::move(audio)});
        changed = true;
    }
    // Deleting captions switches the layer off and keeps the rest of its data. A layer that is
    // already off is no change, so selecting it alongside nothing else removable ends in false.
    if (captions && doc.captions.enabled) {
        CaptionTrack layer = doc.captions;
        layer.enabled = false;
        doc = doc.copyWith({.captions = std::move(layer)});
        changed = true;
    }
    // Leaves before the commit and before select(), which is what keeps the selection when nothing
    // was removed.
    if (!changed) return false;

    // The clip ids are looked up in document(), which still holds the state before the deletion.
    // In `doc` the clips are already gone, and the lookup would find none of them. A piece kept by
    // the lock isn't in this set, so it isn't treated as removed from its group.
    QSet<QString> removed = removedPieces;
    if (removedItems) removed.unite(clipIdsAmong(document(), ids));
    if (!doc.groups.empty()) doc = doc.copyWith({.groups = groupsWithoutRemoved(doc.groups, removed)});

    commit(EditorSnapshot::create(std::move(newDraft), std::move(doc)));
    select(std::nullopt);
    return true;
}

// Handles the primary entry alone. Captions and main-track pieces have their own branches because
// they change more than one clip list; the other kinds share the code at the end.
bool EditorController::deleteSelected() {
    if (!primary_) return false;
    const SelectionRef entry = *primary_;
    const ReelDocument& current = document();

    // Comes before the id check below, so that a caption entry without an id can still be deleted.
    if (entry.kind == SelectionKind::captions) {
        if (!current.captions.enabled) return false;
        CaptionTrack layer = current.captions;
        layer.enabled = false;
        commitFromDocument(current.copyWith({.captions = std::move(layer)}));
        select(std::nullopt);
        return true;
    }
    if (!entry.id) return false;
    const QString id = *entry.id;
    const QSet<QString> ids{id};

    if (entry.kind == SelectionKind::segment) {
        if (isMainTrackLocked()) return false;
        std::vector<ReelSegment> kept = draft().segments;
        // std::erase_if returns the number of pieces removed. Zero means the id names no piece of
        // the draft, for instance after an undo, and nothing is committed.
        if (!std::erase_if(kept, [&](const ReelSegment& s) { return s.id == id; })) return false;
        ReelDraft newDraft = draft().copyWith({.segments = std::move(kept)});
        ReelDocument doc = withGapsAfterRemoval(newDraft, current, ids);
        AdjustmentsMap adjustments = doc.sourceAdjustments;
        std::erase_if(adjustments, [&](const auto& e) { return e.first == id; });
        doc = doc.copyWith({.sourceAdjustments = std::move(adjustments)});
        if (!doc.groups.empty()) doc = doc.copyWith({.groups = groupsWithoutRemoved(doc.groups, ids)});
        commit(EditorSnapshot::create(std::move(newDraft), std::move(doc)));
        select(std::nullopt);
        return true;
    }

    // The switch fills in just the list of the entry's kind, so the copy made from these changes
    // keeps the other lists. A list in which nothing was found is also stored here, but the check
    // after the switch returns before it is used.
    ReelDocument::Changes changes;
    bool removed = false;
    switch (entry.kind) {
    case SelectionKind::text: {
        std::vector<TextClip> list = current.texts;
        removed = removeIds(list, ids);
        changes.texts = std::move(list);
        break;
    }
    case SelectionKind::image: {
        std::vector<ImageClip> list = current.images;
        removed = removeIds(list, ids);
        changes.images = std::move(list);
        break;
    }
    case SelectionKind::video: {
        std::vector<VideoClip> list = current.videos;
        removed = removeIds(list, ids);
        changes.videos = std::move(list);
        break;
    }
    case SelectionKind::audio: {
        std::vector<AudioClip> list = current.audio;
        removed = removeIds(list, ids);
        changes.audio = std::move(list);
        break;
    }
    case SelectionKind::effect: {
        std::vector<EffectClip> list = current.effects;
        removed = removeIds(list, ids);
        changes.effects = std::move(list);
        break;
    }
    // Pieces and captions have returned above; a kind that isn't listed leaves `removed` false and
    // so deletes nothing.
    default:
        break;
    }
    if (!removed) return false;
    if (!current.groups.empty()) changes.groups = groupsWithoutRemoved(current.groups, ids);
    commitFromDocument(current.copyWith(changes));
    select(std::nullopt);
    return true;
}

}  // namespace cutloom
