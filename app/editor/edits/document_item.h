#pragma once
// The start on the reel and the track of any clip of the document, and a clip put back in place.

#include "app/model/reel_document.h"

namespace cutloom {

inline qint64 itemStartMs(const DocumentItem& item) {
    return std::visit([](const auto& clip) { return clip.startMs; }, item);
}

inline QString itemTrackId(const DocumentItem& item) {
    return std::visit([](const auto& clip) { return clip.trackId; }, item);
}

// replaceDocumentItem on the document itself: every clip of the item's list with its id is
// replaced (an edit that changes several clips copies the document once).
inline void replaceDocumentItemIn(ReelDocument& document, const DocumentItem& item) {
    const auto replaceIn = [](auto& list, const auto& clip) {
        for (auto& element : list) {
            if (element.id == clip.id) element = clip;
        }
    };
    std::visit(
        [&](const auto& clip) {
            using T = std::decay_t<decltype(clip)>;
            if constexpr (std::is_same_v<T, EffectClip>) replaceIn(document.effects, clip);
            else if constexpr (std::is_same_v<T, VideoClip>) replaceIn(document.videos, clip);
            else if constexpr (std::is_same_v<T, AudioClip>) replaceIn(document.audio, clip);
            else if constexpr (std::is_same_v<T, ImageClip>) replaceIn(document.images, clip);
            else replaceIn(document.texts, clip);
        },
        item);
}

}  // namespace cutloom
