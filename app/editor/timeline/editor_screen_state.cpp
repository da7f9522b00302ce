/*
 * Turns requests from the editor screen into calls on the reel's controller and answers lookups
 * about the selection and its media files. Insert and split take their time from the playhead held
 * here, pass the edit to the controller, then read its result to select something, delete one side
 * of a cut or show a notice. Lookups join the controller's selection with the asset map, which
 * setAssets replaces whole. The controller has to be set first: until then edits do nothing and
 * selection lookups come back empty.
 */
#include "app/editor/timeline/editor_screen_state.h"

#include "app/core/new_uuid.h"
#include "app/l10n/localizations.h"

#include <type_traits>
#include <variant>

namespace cutloom {

namespace {

// The kinds of selection entry that name a timeline item (not a piece, not the caption layer).
bool namesTimelineItem(SelectionKind kind) {
    switch (kind) {
        case SelectionKind::video:
        case SelectionKind::audio:
        case SelectionKind::text:
        case SelectionKind::image:
        case SelectionKind::effect:
            return true;
        case SelectionKind::segment:
        case SelectionKind::captions:
            return false;
    }
    // Reached only by a value outside the enumerators; with no default above, the compiler can
    // warn when a new kind is left unhandled.
    return false;
}

// Maps an empty path to none, so callers test one condition for "no file".
std::optional<QString> nonEmpty(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    return path;
}

}  // namespace

EditorScreenState::EditorScreenState(NoticeFunction notice, LocalizationsFunction localizations, QObject* parent)
    : QObject(parent), notice_(std::move(notice)), localizations_(std::move(localizations)) {}

QString EditorScreenState::newId() const { return ids_ ? ids_() : newUuid(); }

QStringList EditorScreenState::selectedItemIds() const {
    QStringList ids;
    if (!controller_) return ids;
    for (const SelectionRef& entry : controller_->selectionEntries()) {
        // The id is tested before it is dereferenced, as an entry may carry none.
        if (entry.id && namesTimelineItem(entry.kind)) ids << *entry.id;
    }
    return ids;
}

std::optional<QString> EditorScreenState::selectedMediaPath() const {
    if (!controller_) return std::nullopt;
    const std::optional<SelectionRef>& primary = controller_->primarySelection();
    if (!primary || !primary->id) return std::nullopt;
    const QString& id = *primary->id;
    if (primary->kind == SelectionKind::segment) {
        // A piece holds only an asset id, so its file takes two steps: find the piece in the
        // draft, then its asset in the map. Failing either gives none.
        for (const ReelSegment& segment : controller_->draft().segments) {
            if (segment.id != id) continue;
            const auto asset = assets_.constFind(segment.assetId);
            if (asset == assets_.cend()) return std::nullopt;
            return nonEmpty(asset->localPath);
        }
        return std::nullopt;
    }
    if (primary->kind != SelectionKind::video && primary->kind != SelectionKind::audio &&
        primary->kind != SelectionKind::image) {
        return std::nullopt;
    }
    const std::optional<DocumentItem> item = controller_->findItem(id);
    if (!item) return std::nullopt;
    return std::visit(
        [](const auto& clip) -> std::optional<QString> {
            using T = std::decay_t<decltype(clip)>;
            // Decided at compile time for each alternative, so clip.path is only compiled for the
            // three types listed here.
            if constexpr (std::is_same_v<T, VideoClip> || std::is_same_v<T, AudioClip> ||
                          std::is_same_v<T, ImageClip>) {
                return nonEmpty(clip.path);
            } else {
                return std::nullopt;
            }
        },
        *item);
}

std::optional<QString> EditorScreenState::audioPathOfAsset(const QString& assetId) const {
    const auto asset = assets_.constFind(assetId);
    if (asset == assets_.cend() || !asset->hasAudio) return std::nullopt;
    return nonEmpty(asset->localPath);
}

AudioPathOfAsset EditorScreenState::audioPathLookup() const {
    // Reads the screen's asset map as it is when asked (a merged asset registered later counts);
    // none once the screen state is gone.
    QPointer<const EditorScreenState> self(this);
    return [self](const QString& assetId) -> std::optional<QString> {
        if (!self) return std::nullopt;
        return self->audioPathOfAsset(assetId);
    };
}

void EditorScreenState::insertLibraryItem(const AssetDrop& payload, std::optional<qint64> positionMs,
                                          const std::optional<QString>& trackId) {
    if (!controller_) return;
    // Without a position the item goes to the playhead; while a hover preview plays, the playhead is
    // inside the preview, so the one from before it is taken.
    const qint64 timeMs = positionMs ? *positionMs : playheadBeforePreview_.value_or(playheadMs_);
    controller_->clearInsertPreview();
    const IdGenerator ids = [this] { return newId(); };
    // The fourth argument is true only when the caller gave no position, that is, when timeMs came
    // from the playhead.
    const std::optional<SelectionRef> entry =
        controller_->insertAssetDrop(payload, timeMs, ids, !positionMs.has_value(), trackId);
    if (entry) {
        controller_->select(entry);
        return;
    }
    // Other kinds of payload that yield no entry end without a notice.
    if (payload.as<TransitionDrop>()) {
        const AppLocalizations* l10n = localizations_ ? localizations_() : nullptr;
        if (notice_ && l10n) notice_(l10n->transitionNeedsTwoClips());
    }
}

void EditorScreenState::splitAtPlayhead(std::optional<bool> deleteAfter) {
    if (!controller_) return;
    const qint64 timeMs = playheadMs_;
    // Copied, not referenced: splitting can change the controller's selection, and the entry from
    // before the cut is needed again when choosing what to delete.
    const std::optional<SelectionRef> primary = controller_->primarySelection();
    const bool splitsItem = primary && primary->id && namesTimelineItem(primary->kind);

    using SplitOutcome = EditorController::SplitOutcome;
    std::optional<QString> rightItemId;
    SplitOutcome outcome = SplitOutcome::refused;
    if (splitsItem) {
        // Made before the split so the right part can be addressed afterwards without searching
        // for it.
        rightItemId = newId();
        if (controller_->splitItem(*primary->id, timeMs, *rightItemId)) outcome = SplitOutcome::split;
    } else {
        outcome = controller_->splitMainTrackAt(timeMs);
    }
    if (outcome != SplitOutcome::split) {
        const AppLocalizations* l10n = localizations_ ? localizations_() : nullptr;
        if (!notice_ || !l10n) return;
        switch (outcome) {
        case SplitOutcome::insideTransition: notice_(l10n->cantSplitInsideTransition()); break;
        case SplitOutcome::shortensTransition: notice_(l10n->cantSplitShortensTransition()); break;
        // Covers a refused main-track cut and every failed item split, since splitItem reports
        // only success or failure.
        default: notice_(l10n->cantSplitHere()); break;
        }
        return;
    }
    if (!deleteAfter) return;

    std::optional<SelectionRef> doomed;
    if (splitsItem) {
        // With item "a" cut into "a" and new id "b", true picks "b" and false picks "a", the left
        // part.
        doomed = *deleteAfter ? SelectionRef::item(primary->kind, *rightItemId) : *primary;
    } else {
        // The main-track split selected its right piece.
        const std::optional<SelectionRef>& right = controller_->primarySelection();
        if (right && right->kind == SelectionKind::segment && right->id) {
            doomed = *deleteAfter ? right : segmentBefore(*right->id);
        }
    }
    if (!doomed) return;
    // deleteSelection takes no target, so the doomed part must be selected first.
    controller_->select(doomed);
    controller_->deleteSelection();
}

std::optional<SelectionRef> EditorScreenState::segmentBefore(const QString& segmentId) const {
    if (!controller_) return std::nullopt;
    const std::vector<MainTrackPlacement>& placements = controller_->mainTrack().placements;
    for (size_t i = 0; i < placements.size(); ++i) {
        if (placements[i].segment.id != segmentId) continue;
        // The first piece has none before it; without this check the unsigned i - 1 would wrap
        // around and index out of range.
        if (i == 0) return std::nullopt;
        return SelectionRef::segment(placements[i - 1].segment.id);
    }
    return std::nullopt;
}

}  // namespace cutloom
