#pragma once
// Replays a byte string as a run of edit operations on an EditorController, through its public
// edit API only, and checks after each step: the snapshot is consistent; a refused request left
// the very same snapshot, the history and no notice behind; an accepted one added at most the
// undo steps it may (two when it had to make a track first). At the end it undoes up to 100 steps
// one by one (each must give back the snapshot that step recorded) and redoes as many (which
// must give back the last state). Used by the fuzz target and by the fixed-seed test.

#include "app/editor/edits/editor_controller.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace cutloom::replay {

// The bytes of a run, read as small choices.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return pos_ >= size_; }
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    int pick(int n) { return n <= 0 ? 0 : byte() % n; }
    bool flag() { return byte() & 1; }
    // A reel time up to ~26 s in 100 ms steps, sometimes off the grid.
    qint64 time() {
        const qint64 coarse = qint64(byte()) * 100;
        return flag() ? coarse + byte() % 100 : coarse;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Every id an operation may name: pieces, clips, tracks.
struct Ids {
    QStringList pieces, items, tracks;
    explicit Ids(const EditorController& c);
    static QString anyOf(Bytes& in, const QStringList& ids);
};

// What one operation did: its name, and for a request its outcome (true = accepted) with the
// undo steps it may add when accepted.
struct Step {
    QString name;
    std::optional<bool> outcome;
    int allowedSteps = 1;
};

// More operations, registered by the files that add them (a static ReplayOperation object).
// They are drawn in the order of their names, after the built-in ones.
using Operation = std::function<Step(EditorController& controller, Bytes& in, const Ids& ids)>;
struct ReplayOperation {
    ReplayOperation(QString name, Operation operation);
};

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
