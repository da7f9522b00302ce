#pragma once
// Replays a byte string as a run of edit operations on an EditorController, through its public
// edit API only, and checks after each step: the snapshot is consistent; a refused request left
// the very same snapshot, the history and no notice behind; an accepted one added at most the
// undo steps it may (two when it had to make a track first). At the end it undoes up to 100 steps
// one by one (each must give back the snapshot that step recorded) and redoes as many (which
// must give back the last state). Used by the fuzz target and by the fixed-seed test.

#include "app/editor/timeline/editor_controller.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

namespace cutloom::replay {

// A small reel to start from: three pieces over two sources (one linked to its detached sound),
// a text, an image, an overlay video and an effect on their tracks.
EditorSnapshot startingSnapshot();

struct ReplayOutcome {
    int operations = 0;
    int refusals = 0;
    QStringList problems;  // empty when every check held
};

// `advanceClockUs` moves the controller's monotonic clock (the caller owns it).
ReplayOutcome replayEdits(EditorController& controller, const std::uint8_t* data, std::size_t size,
                          const std::function<void(qint64)>& advanceClockUs);

}  // namespace cutloom::replay
