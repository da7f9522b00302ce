#pragma once
// The keyframe edits of the inspectors' transform rows: the diamond that adds or removes the keyframe
// at the playhead, and the whole list put back by the keyframe graph. Both work on the video, image
// or text clip of an id and commit through the controller's operation for that kind; other ids
// change nothing. UI thread only.

#include "app/model/clip_attachments.h"

#include <QString>
#include <optional>
#include <vector>

namespace cutloom {

class EditorController;

// Keyframes that lie this close to the playhead count as "on" it.
inline constexpr qint64 kKeyframeToggleMs = 40;

// Removes every keyframe within 40 ms of the playhead or, when there is none, adds one there with
// the clip's look at the playhead. Removing the last keyframe writes that look into the clip's
// static values, so the clip stays where it showed. One undo step each (no coalescing key).
void toggleKeyframeAtPlayhead(EditorController& controller, const QString& itemId, qint64 playheadMs);

// The list, sorted by time, becomes the clip's keyframes; committed with `key`.
void replaceClipKeyframes(EditorController& controller, const QString& itemId, std::vector<Keyframe> keyframes,
                          const std::optional<QString>& key);

}  // namespace cutloom
