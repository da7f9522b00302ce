// Moving several items at once (nudges and the timeline's group drag), which sound is tied to a
// main-track piece and so cannot move on its own, and the reel's markers.

#include "app/editor/edits/editor_controller.h"
#include "app/editor/edits/document_item.h"

#include <algorithm>
#include <limits>

namespace cutloom {

namespace {

// The item moved to a new start on its own track; image and text clips keep their length.
DocumentItem movedTo(const DocumentItem& item, qint64 startMs) {
    return std::visit(
        [startMs](auto clip) -> DocumentItem {
            if constexpr (requires { clip.endMs; }) clip.endMs = startMs + (clip.endMs - clip.startMs);
            clip.startMs = startMs;
            return clip;
        },
        item);
}

}  // namespace

// ---- moving items ----

bool EditorController::moveItemsBy(const QHash<QString, qint64>& startsBefore, qint64 deltaMs,
                                   const std::optional<QString>& key) {
    if (disposed_) return false;
    std::vector<std::pair<DocumentItem, qint64>> movable;
    for (auto it = startsBefore.cbegin(); it != startsBefore.cend(); ++it) {
        std::optional<DocumentItem> item = findItem(it.key());
        if (!item || isTrackLocked(itemTrackId(*item)) || linkedSegmentOf(it.key())) continue;
        movable.emplace_back(std::move(*item), it.value());
    }
    if (movable.empty()) return false;

    qint64 earliest = std::numeric_limits<qint64>::max();
    for (const auto& [item, start] : movable) earliest = std::min(earliest, start);
    // No item may start before the reel does.
    const qint64 applied = std::max(deltaMs, -earliest);

    ReelDocument doc = document();
    bool moved = false;
    for (const auto& [item, start] : movable) {
        if (itemStartMs(item) == start + applied) continue;
        replaceDocumentItemIn(doc, movedTo(item, start + applied));
        moved = true;
    }
    // Items already where the move would put them (a nudge against the reel's start): no step.
    if (!moved) return false;
    commitFromDocument(std::move(doc), key);
    return true;
}

std::optional<QString> EditorController::linkedSegmentOf(const QString& id) const {
    if (!linkage_) return std::nullopt;
    const ReelDocument& doc = document();
    const auto clip = std::find_if(doc.audio.begin(), doc.audio.end(), [&](const AudioClip& a) { return a.id == id; });
    if (clip == doc.audio.end() || !clip->linkId) return std::nullopt;
    for (const ReelSegment& segment : draft().segments) {
        const SourceAdjustments* adjustments = findAdjustments(doc.sourceAdjustments, segment.id);
        if (adjustments && adjustments->linkId == clip->linkId) return segment.id;
    }
    return std::nullopt;
}

// ---- markers ----

bool EditorController::toggleMarkerAt(qint64 timeMs) {
    if (disposed_ || timeMs < 0) return false;
    std::vector<qint64> markers = document().beatMarkers;
    const auto near = [timeMs](qint64 m) { return std::abs(m - timeMs) <= kMarkerToggleReachMs; };
    if (std::any_of(markers.begin(), markers.end(), near)) {
        markers.erase(std::remove_if(markers.begin(), markers.end(), near), markers.end());
    } else {
        markers.push_back(timeMs);
        std::sort(markers.begin(), markers.end());
    }
    commitFromDocument(document().copyWith({.beatMarkers = std::move(markers)}));
    return true;
}

std::optional<qint64> EditorController::adjacentMarker(qint64 timeMs, bool backwards) const {
    std::optional<qint64> found;
    for (const qint64 m : document().beatMarkers) {
        if (backwards) {
            if (m < timeMs - 1 && (!found || m > *found)) found = m;
        } else {
            if (m > timeMs + 1 && (!found || m < *found)) found = m;
        }
    }
    return found;
}

}  // namespace cutloom
