#pragma once
// MicRecorder records a voice-over from the microphone: FFmpeg's "pulse" input (PulseAudio, or
// PipeWire's pulse server) on the source chooseMicrophone picks, written as a 48 kHz mono 16-bit PCM
// WAV file. One FFmpeg per recorder; it is stopped politely (its own "q" on standard input, SIGTERM
// 5 s later, which FFmpeg still answers by finishing the file, SIGKILL last). A take that had to be
// killed, or whose file is missing, holds only a header or has header sizes never written, fails:
// its samples are cut short and its header lies.
//
// UI thread only; nothing here blocks (the listing and the recording run as child processes).
// Logger "MicRecorder".

#include "app/tools/process_runner.h"
#include "app/tools/tool_locator.h"

#include <QElapsedTimer>
#include <QPromise>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <optional>

namespace cutloom {

// "rec_" + milliseconds since 1970 + ".wav" in the folder; while that name is taken, "-2", "-3" and
// so on before ".wav", so a second take never replaces the first.
QString recordingPath(const QString& folder, qint64 nowMs);

// Whether a WAV file is a finished take: larger than 1024 bytes and with its RIFF size written
// (FFmpeg leaves 0xFFFFFFFF there until it closes the file).
bool isFinishedRecording(const QString& path);

class MicRecorder : public QObject {
    Q_OBJECT
public:
    struct Timing {
        // A start whose FFmpeg is still running after this long, and has begun to write, is a
        // recording.
        int startCheckMs = 700;
        // A start whose FFmpeg has not begun to write by then fails (and FFmpeg is ended).
        int startLimitMs = 15000;
        // From "q" to SIGTERM.
        int termAfterMs = 5000;
    };

    explicit MicRecorder(std::shared_ptr<const ToolLocator> locator, QObject* parent = nullptr);
    MicRecorder(std::shared_ptr<const ToolLocator> locator, Timing timing, QObject* parent = nullptr);
    // A recording still running when the recorder goes is ended (SIGTERM, then SIGKILL); its file
    // is left to whoever owns it.
    ~MicRecorder() override;

    // The source to record from: FFmpeg's list of pulse sources read by chooseMicrophone; none when
    // there is no microphone or no sound server.
    QFuture<std::optional<QString>> findInputDevice() const;

    // Starts a recording into the file; completes once FFmpeg has been running for startCheckMs
    // and has opened its output (the stopwatch counts from there).
    // Does nothing while a recording runs or starts. Fails with ProcessFailure (the catalogue's
    // no-microphone text) without a microphone, BinaryNotFoundFailure without FFmpeg, and
    // ProcessFailure (the recording-failed text, FFmpeg's last lines as detail) when FFmpeg ends
    // within startCheckMs. FFmpeg never writes over an existing file ("-n").
    QFuture<void> start(const QString& outputPath);
    // Ends the recording and checks the file (isFinishedRecording, and not killed); fails with
    // ProcessFailure (the recording-failed text, FFmpeg's last lines as detail) otherwise. Does
    // nothing when idle.
    QFuture<void> stop();
    // Stops, ignoring every failure, and deletes the output file when it exists.
    QFuture<void> discard();

    bool isRecording() const { return take_ != nullptr; }
    // The recording time: running while FFmpeg records, held once it is stopped.
    qint64 elapsed() const;
    const QString& outputPath() const { return outputPath_; }
    // FFmpeg's last standard-error lines (at most 40), cleared at each start.
    QStringList stderrTail() const { return QStringList(tail_.begin(), tail_.end()); }

    static constexpr int kTailLines = 40;
    static constexpr qint64 kMinimumBytes = 1024;
    // FFmpeg's arguments for a take: the source's pulse input, mono, 48 kHz, 16-bit PCM, never
    // over an existing file.
    static QStringList recordingArgs(const QString& sourceName, const QString& outputPath);

    struct Take;

private:
    void keepLine(const QString& line);
    QString tailText() const;
    void onEnded(const std::shared_ptr<Take>& take, QFuture<ProcessResult> ended);
    void settleStart(const std::shared_ptr<Take>& take);
    void finishStop(const std::shared_ptr<Take>& take);

    std::shared_ptr<const ToolLocator> locator_;
    Timing timing_;
    ProcessRunner runner_;
    QString outputPath_;
    std::deque<QString> tail_;
    QElapsedTimer stopwatch_;
    std::optional<qint64> stoppedAtMs_;
    // The held FFmpeg (recording = held).
    std::shared_ptr<Take> take_;
    // While the source is looked up before FFmpeg starts.
    bool lookingUp_ = false;
    // Raised by stop and discard: a start still looking up its source is called off.
    quint64 calls_ = 0;
};

}  // namespace cutloom
