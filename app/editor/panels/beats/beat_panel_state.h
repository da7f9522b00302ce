#pragma once
// The beat panel's state and its operations on the selected music clip: marking its beats on the
// reel timeline, snapping the reel's cuts onto beat markers, fitting the music to a length with
// remix sections, and restoring the clip's continuous play.
//
// UI thread; decoding runs as an FFmpeg child process, the analysis on a worker whose result comes
// back through a QFutureWatcher. Marking belongs to the controller (a run that outlives the panel
// still adds its markers); a fitting result is dropped when the panel is gone.

#include "app/editor/panels/sound_panel_services.h"
#include "app/model/clips.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace cutloom {

class EditorController;

// The reel times of beats (times in the clip's source) that the clip plays, ascending: without
// remix sections those in its source range, with sections one per section that plays the beat
// (every section but the last 120 ms shorter), within the clip's length.
std::vector<qint64> beatsInPlacedRange(const AudioClip& clip, const std::vector<qint64>& beatTimesMs);

// Moves every cut of the main track onto the nearest beat marker within 400 ms (the earliest of
// equal ones) by trimming the end of the piece before it, with the key "beat-snap" (one undo step);
// source ends are limited by `durations`. The number of cuts moved.
int snapCutsToBeats(EditorController& controller,
                    const std::function<std::optional<qint64>(const QString&)>& durations);

// A typed length in seconds ("12,5" or "12.5") as milliseconds; none below 3 s, for text that is
// no finite number and for a value whose milliseconds do not fit.
std::optional<qint64> fitLengthFromText(const QString& text);

class BeatPanelState : public QObject {
    Q_OBJECT
public:
    struct Services {
        SoundPanelServices sound;
        // Runs the work and shows its failure as an error notice; true when it succeeded.
        std::function<QFuture<bool>(std::function<QFuture<void>()>)> runWithErrorNotice;
        // Asks for a length in seconds starting from the text; none when cancelled.
        std::function<QFuture<std::optional<QString>>(const QString& initialText)> askLength;
    };

    BeatPanelState(EditorController& controller, QString clipId, Services services, QObject* parent = nullptr);

    bool busy() const { return busy_; }
    const std::optional<QString>& status() const { return status_; }
    // The first audio clip of the current document with the panel's id.
    std::optional<AudioClip> clip() const;
    // The reel left from the clip's start: the main track's length (or its minimum) less the start.
    qint64 remainingMs() const;

    // Step 1 marks every beat, 4 every fourth.
    QFuture<void> markBeats(int step);
    QFuture<void> fitMusicToLength(qint64 targetMs);
    QFuture<void> askFitLength();
    // Snaps the cuts; the status reports the count.
    int snapCuts();
    // The clip plays continuously again from its first section's start; the status clears.
    void restore();

Q_SIGNALS:
    void changed();

private:
    void setBusy(bool busy);
    QFuture<bool> guarded(std::function<QFuture<void>()> work);

    QPointer<EditorController> controller_;
    QString clipId_;
    Services services_;
    bool busy_ = false;
    std::optional<QString> status_;
};

}  // namespace cutloom
