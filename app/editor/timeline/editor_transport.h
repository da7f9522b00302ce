#pragma once
// The arithmetic of the editor's J/K/L shuttle: the next rate of a J or L press and where the
// playhead lands after a tick. Pure, any thread.

#include <QtGlobal>
#include <optional>
#include <utility>

namespace cutloom {

// The rate after a J press: a reverse rate doubles (-1, -2, -4, -8, then -8); from a stop or a
// forward rate it is -1.
int nextReverseShuttleRate(int rate);
// The rate after an L press: a forward rate doubles (1, 2, 4, 8, then 8); from a stop or a reverse
// rate it is 1.
int nextForwardShuttleRate(int rate);

// Where the shuttle stands after `elapsedMs` at `rate` from `playheadMs`. With a marked range
// (in, out) where in < out the position wraps around the range in both directions; otherwise it is
// kept within 0..lengthMs.
qint64 shuttlePosition(qint64 playheadMs, int rate, qint64 elapsedMs, qint64 lengthMs,
                       const std::optional<std::pair<qint64, qint64>>& range);

}  // namespace cutloom
