#pragma once
// The start on the reel and the track of any clip of the document.

#include "app/model/reel_document.h"

namespace cutloom {

inline qint64 itemStartMs(const DocumentItem& item) {
    return std::visit([](const auto& clip) { return clip.startMs; }, item);
}

inline QString itemTrackId(const DocumentItem& item) {
    return std::visit([](const auto& clip) { return clip.trackId; }, item);
}

}  // namespace cutloom
