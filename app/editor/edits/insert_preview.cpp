/*
 * Tries a library item out on a document of its own, looks up there the item the trial changed,
 * and derives the stretch to play from that item's position. A failed lookup yields no preview.
 */
#include "app/editor/edits/insert_preview.h"

#include "app/editor/edits/editor_controller.h"
#include "app/model/main_track.h"

#include <algorithm>

namespace cutloom {

namespace {

constexpr qint64 kTransitionMarginMs = 1000;
constexpr qint64 kLookWindowMs = 2500;

const MainTrackPlacement* placementOf(const MainTrack& track, const QString& segmentId) {
    for (const MainTrackPlacement& p : track.placements) {
        if (p.segment.id == segmentId) return &p;
    }
    return nullptr;
}

}  // namespace

std::optional<InsertPreview> buildInsertPreview(const EditorController& controller, const AssetDrop& payload, qint64 timeMs) {
    const qint64 t = std::max<qint64>(timeMs, 0);
    std::optional<std::pair<ReelDocument, SelectionRef>> looked =
        controller.previewLibraryItem(payload, t, std::nullopt, true);
    if (!looked || !looked->second.id) return std::nullopt;
    auto document = std::make_shared<const ReelDocument>(std::move(looked->first));
    // Only the document half of the pair was moved out above; this refers to the other half, so
    // `looked` must stay alive.
    const SelectionRef& changed = looked->second;
    const MainTrack track = MainTrack::build(controller.draft(), *document);

    qint64 start = 0;
    qint64 end = 0;
    if (payload.as<TransitionDrop>()) {
        const MainTrackPlacement* cut = placementOf(track, *changed.id);
        if (cut == nullptr) return std::nullopt;
        // A cut at 400 with a 500 ms overlap gives 0 to 1900 on a longer track.
        start = std::max<qint64>(0, cut->startMs - kTransitionMarginMs);
        end = std::min(track.durationMs(), cut->startMs + cut->overlapMs + kTransitionMarginMs);
    } else {
        qint64 clipStart = 0;
        qint64 clipLength = 0;
        if (changed.kind == SelectionKind::video) {
            const auto clip = std::find_if(document->videos.begin(), document->videos.end(),
                                           [&](const VideoClip& v) { return v.id == *changed.id; });
            if (clip == document->videos.end()) return std::nullopt;
            clipStart = clip->startMs;
            clipLength = clip->durationMs;
        } else {
            const MainTrackPlacement* piece = placementOf(track, *changed.id);
            if (piece == nullptr) return std::nullopt;
            clipStart = piece->startMs;
            clipLength = piece->lengthMs;
        }
        // The inner max keeps the upper bound from falling below the lower one, as std::clamp
        // requires, so a clip shorter than the window plays whole. With a clip from 1000 to 9000
        // and t = 8000, start becomes 6500 and end 9000.
        start = std::clamp(t, clipStart, std::max(clipStart, clipStart + clipLength - kLookWindowMs));
        end = std::min(clipStart + clipLength, start + kLookWindowMs);
    }
    // Keeps the window at least 1 ms long, even for a clip of zero length.
    return InsertPreview{payload, std::move(document), start, std::max(end, start + 1)};
}

}  // namespace cutloom
