// The editor screen's clipboard commands (copy, cut, paste, duplicate, copy and paste attributes)
// and its small keyboard commands (nudge, marker jumps, the trim tool and escape).

#include "app/editor/timeline/editor_screen_state.h"
#include "app/editor/edits/document_item.h"

#include "app/l10n/localizations.h"

#include <algorithm>
#include <limits>

namespace cutloom {

namespace {

// Everything except main-track segments and the caption layer counts as an item, so a new
// SelectionKind takes part in copy and duplicate unless it is excluded here.
bool isTimelineItemKind(SelectionKind kind) {
    return kind != SelectionKind::segment && kind != SelectionKind::captions;
}

qint64 itemEnd(const DocumentItem& item) {
    return std::visit(
        [](const auto& clip) {
            // Clip types that store their end are read directly. The others end at start plus
            // duration, so a start of 2000 and a duration of 1500 give 3500. A new alternative of
            // DocumentItem needs one of these two shapes or this does not compile.
            if constexpr (requires { clip.endMs; }) {
                return clip.endMs;
            } else {
                return clip.startMs + clip.durationMs;
            }
        },
        item);
}

constexpr int kFramesPerSecond = 30;

}  // namespace

// ---- the item clipboard ----

std::vector<DocumentItem> EditorScreenState::selectedItems() const {
    // The items keep the order of the selection. An id is taken once, and an id the controller
    // cannot find is dropped.
    std::vector<DocumentItem> items;
    if (!controller_) return items;
    QSet<QString> seen;
    for (const SelectionRef& entry : controller_->selectionEntries()) {
        if (!entry.id || !isTimelineItemKind(entry.kind) || seen.contains(*entry.id)) continue;
        seen.insert(*entry.id);
        if (std::optional<DocumentItem> item = controller_->findItem(*entry.id)) items.push_back(std::move(*item));
    }
    return items;
}

void EditorScreenState::copySelection() {
    std::vector<DocumentItem> items = selectedItems();
    // With no item selected the earlier clipboard stays, so a copy made while only captions are
    // selected loses nothing.
    if (!items.empty()) itemClipboard_ = std::move(items);
}

void EditorScreenState::cutSelection() {
    if (!controller_) return;
    // The copy comes first because it looks the items up through the controller, which the
    // deletion changes.
    copySelection();
    controller_->deleteSelection();
}

void EditorScreenState::pasteClipboard() {
    // A copy of the list: pasting must not read a clipboard that something it notifies replaces.
    const std::vector<DocumentItem> items = itemClipboard_;
    // Without a start function the items are placed relative to the playhead.
    pasteItems(items, {});
}

void EditorScreenState::duplicateSelection() {
    // Each copy starts where its own original ends. The item clipboard is bypassed, so what was
    // copied earlier can still be pasted.
    pasteItems(selectedItems(), [](const DocumentItem& item) -> std::optional<qint64> { return itemEnd(item); });
}

void EditorScreenState::pasteItems(const std::vector<DocumentItem>& items, const StartFunction& startOf) {
    if (!controller_ || items.empty()) return;
    // While an insert preview plays the playhead is inside it: the time from before it counts.
    const qint64 playhead = playheadBeforePreview_.value_or(playheadMs_);
    // The earliest start anchors the group: that item lands on the playhead and the others keep
    // their distance to it. With the playhead at 10000, items from 2000 and 3500 go to 10000 and
    // 11500.
    qint64 earliest = std::numeric_limits<qint64>::max();
    for (const DocumentItem& item : items) earliest = std::min(earliest, itemStartMs(item));

    const IdGenerator ids = [this] { return newId(); };
    std::vector<SelectionRef> inserted;
    for (const DocumentItem& item : items) {
        const std::optional<qint64> given = startOf ? startOf(item) : std::nullopt;
        const qint64 start = given ? *given : playhead + itemStartMs(item) - earliest;
        // A copy the controller does not insert is skipped and the rest still go in.
        if (std::optional<SelectionRef> entry = controller_->insertItemCopy(item, start, ids)) {
            inserted.push_back(*entry);
        }
    }
    if (inserted.empty()) return;
    // The copies become the selection, the first through select and the rest toggled on after it.
    // If none was inserted, the return above leaves the selection as it was.
    controller_->select(inserted.front());
    for (std::size_t i = 1; i < inserted.size(); ++i) controller_->toggleSelected(inserted[i]);
}

// ---- the attribute clipboard ----

void EditorScreenState::copyAttributes() {
    if (!controller_) return;
    const std::optional<SelectionRef>& primary = controller_->primarySelection();
    if (!primary) return;
    // Attributes come from the primary entry alone, while pasteAttributes offers them to every
    // selected entry.
    attributeClipboard_ = controller_->attributesOf(*primary);
}

void EditorScreenState::pasteAttributes() {
    if (!controller_ || !attributeClipboard_) return;
    const int taken = controller_->applyAttributes(*attributeClipboard_, controller_->selectionEntries());
    // The notice is shown only when no entry took the attributes; a partly successful paste stays
    // silent.
    if (taken > 0) return;
    const AppLocalizations* l10n = localizations_ ? localizations_() : nullptr;
    if (notice_ && l10n) notice_(l10n->attributesPasteSameKindOnly());
}

// ---- keyboard steps ----

void EditorScreenState::nudgeSelection(int frames) {
    if (!controller_) return;
    // The current starts are collected before anything moves and are handed over with one shared
    // delta.
    QHash<QString, qint64> starts;
    for (const QString& id : selectedItemIds()) {
        if (const std::optional<DocumentItem> item = controller_->findItem(id)) starts.insert(id, itemStartMs(*item));
    }
    if (starts.isEmpty()) return;
    // Whole frames, the remainder dropped: 1 frame is 33 ms, 10 frames 333 ms.
    const qint64 deltaMs = qint64(frames) * 1000 / kFramesPerSecond;
    controller_->moveItemsBy(starts, deltaMs, QStringLiteral("nudge"));
}

void EditorScreenState::jumpToMarker(bool backwards) {
    if (!controller_) return;
    const std::optional<qint64> marker = controller_->adjacentMarker(playheadMs_, backwards);
    if (!marker) return;
    // The playhead is set here as well as through the callback, so the jump counts even when no
    // seek function is set.
    playheadMs_ = *marker;
    if (seek_) seek_(*marker);
}

void EditorScreenState::escape() {
    // One press undoes one thing: an open insert preview is cleared and the tool kept, and the
    // next press returns to the select tool.
    if (controller_ && controller_->insertPreview()) {
        controller_->clearInsertPreview();
        return;
    }
    trimTool_ = TrimTool::select;
}

}  // namespace cutloom
