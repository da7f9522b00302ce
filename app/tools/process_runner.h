#pragma once
// ProcessRunner starts every outside program (ffmpeg, ffprobe, whisper-cli, yt-dlp, facetrack,
// segment) as a supervised child process: an argument list, never a shell; stdout and stderr read as
// UTF-8 lines; the last 40 stderr lines kept for the failure; the exit code checked; the child's whole
// process group suspended (SIGSTOP/SIGCONT) while the caller's PauseSignal is set, and ended (SIGTERM,
// then SIGKILL after 3 s for whatever still runs) when the caller's CancelToken fires, or stopped
// politely (the tool's own quit text on its standard input, then SIGTERM, then SIGKILL). No child
// outlives the application: a normal quit kills the children's groups, and each child asks the
// kernel to kill it when the application ends in any other way (PR_SET_PDEATHSIG).
//
// Runs on the UI thread's event loop and never blocks it. The children are always started from the
// main thread (a call from another thread is handed over to it, and its callbacks then run there),
// because the kernel's signal follows the thread that forked the child. The runner holds no state.

#include "app/core/cancel_token.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "app/model/enums.h"

namespace cutloom {

// ProcessPriority is an application enumeration (app/model/enums.h).

// The `render_priority` setting: "normal" gives normal, anything else (or nothing) low.
ProcessPriority processPriorityFromSetting(const std::optional<QString>& value);

struct ProcessResult {
    int exitCode = 0;
    QString standardOutput;  // collected lines, each followed by "\n"
    QString standardError;   // the last (at most 40) lines, joined by "\n"
};

struct ProcessRunOptions {
    bool checkExit = true;
    PauseSignalPtr pause;
    CancelTokenPtr cancel;
    ProcessPriority priority = ProcessPriority::normal;
    QString workingFolder;
    bool collectStdout = true;
    std::function<void(const QString&)> onStdoutLine;
    std::function<void(const QString&)> onStderrLine;
    // Standard error lines for which this answers true (a tool's progress reports, say) still reach
    // onStderrLine but are not kept for the failure's detail.
    std::function<bool(const QString&)> stderrTailSkips;
    // The polite stop: when this token fires, `politeStopInput` is written to the child's standard
    // input (open only for such a run) and the input is closed; a child still running
    // `politeStopTermMs` later gets SIGTERM, and SIGKILL kForceKillDelayMs after that. A write that
    // fails goes straight on to SIGTERM. The run then ends as the child ends (no CancelledFailure);
    // its exit code tells a quit from a kill (minus the signal number).
    CancelTokenPtr politeStop;
    QByteArray politeStopInput;
    int politeStopTermMs = 5000;
    // A descriptor (the reading end of a pipe or socket the caller writes to) that the child reads as
    // its standard input; -1 for none. The runner owns it from the call on and closes its own copy
    // once the child has started, or has not, so the caller's writes fail (EPIPE) once the child has
    // ended. Such a run has no polite-stop input: its stop goes straight to SIGTERM.
    int inputDescriptor = -1;
};

// The two runs of ProcessRunner::runPiped.
struct PipedRun {
    QFuture<ProcessResult> source;
    QFuture<ProcessResult> sink;
};

class ProcessRunner {
public:
    // Fails with CancelledFailure (cancelled before or during the run), ProcessFailure (cannot start,
    // or a non-zero exit with checkExit on). A child killed by a signal reports minus the signal number.
    QFuture<ProcessResult> run(const QString& executable, const QStringList& arguments,
                               ProcessRunOptions options = {}) const;

    // Starts two children at once, the standard output of the first (the source) flowing through a
    // pipe into the standard input of the second (the sink). Each is supervised as run() supervises
    // one child: its own process group, pause, cancel, priority, the exit check and its standard
    // error; give both the same cancel token to stop both. The source's standard output is never
    // read here (collectStdout and onStdoutLine are ignored); the sink's input is the pipe, so its
    // polite stop goes straight to SIGTERM. The sink sees the end of its input when the source ends,
    // whether the source succeeded, failed or never started; a sink that ends early leaves the
    // source writing to a closed pipe (EPIPE).
    PipedRun runPiped(const QString& sourceExecutable, const QStringList& sourceArguments,
                      ProcessRunOptions sourceOptions, const QString& sinkExecutable,
                      const QStringList& sinkArguments, ProcessRunOptions sinkOptions) const;

    static constexpr int kStderrTailLines = 40;
    static constexpr int kForceKillDelayMs = 3000;
};

// Suspension and priority of a child's process group (the child leads its own group).
namespace ProcessControl {
bool setSuspended(qint64 pid, bool suspend);
void lowerPriority(qint64 pid);
}  // namespace ProcessControl

// The last part of a path after "/" or "\" ("" for a path ending in a separator).
QString splitFileName(const QString& path);

// Splits decoded text into non-empty lines at "\n", "\r" or "\r\n", keeping an unfinished last line.
class LineSplitter {
public:
    template <typename F>
    void feed(const QString& text, F&& onLine) {
        for (QChar c : text) {
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
                if (!pending_.isEmpty()) {
                    onLine(pending_);
                    pending_.clear();
                }
            } else {
                pending_.append(c);
            }
        }
    }
    template <typename F>
    void finish(F&& onLine) {
        if (!pending_.isEmpty()) {
            onLine(pending_);
            pending_.clear();
        }
    }

private:
    QString pending_;
};

}  // namespace cutloom
