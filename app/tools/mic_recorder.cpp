/*
 * Runs FFmpeg as a child process to record one take at a time and reports each outcome through
 * futures. A start looks up the source, launches FFmpeg and then waits for its output to open, for
 * timers, or for an early end; the take's checked flag lets just one of these settle the start.
 * Stopping detaches the take from the recorder before FFmpeg has ended, and the process's end then
 * leads to the file check. Callbacks of an older take may therefore arrive during a newer one,
 * which is why they compare their take with the held one before touching shared state.
 */
#include "app/tools/mic_recorder.h"

#include "app/core/app_failure.h"
#include "app/core/logging.h"
#include "app/l10n/catalogue_texts.h"
#include "app/l10n/localizations.h"
#include "app/platform/microphone_input.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

namespace cutloom {

namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("MicRecorder"));
    return log;
}

QFuture<void> ready() { return QtFuture::makeReadyFuture(); }

// Turns an exception caught before the asynchronous part into a failed future, so callers meet
// failures in one place.
template <typename T>
QFuture<T> failed(std::exception_ptr error) {
    return QtFuture::makeExceptionalFuture<T>(std::move(error));
}

ProcessFailure recordingFailure(std::optional<int> exitCode, const QString& tail) {
    return failureIn<ProcessFailure>(catalogueText(&AppLocalizations::recordingFailed), exitCode,
                          tail.isEmpty() ? std::nullopt : std::optional<QString>(tail));
}

}  // namespace

// One FFmpeg run of the recorder: its polite stop, its forced end, how it ended, and the promises
// of the start's check and of the stop that wait for it.
struct MicRecorder::Take {
    QString path;
    // The two tokens differ in what becomes of the file: politeStop lets FFmpeg complete it, while
    // cancel serves a failed start or a vanishing recorder, where nobody waits for a finished
    // take.
    CancelTokenPtr politeStop = makeCancelToken();
    CancelTokenPtr cancel = makeCancelToken();
    bool checked = false;  // the start's check is over
    bool writing = false;  // FFmpeg has opened its output: the samples from here on are kept
    bool timeUp = false;   // startCheckMs have passed
    bool ended = false;
    // Once ended is set, exactly one of result and error is filled; finishStop relies on this when
    // it reads result without a check.
    std::optional<ProcessResult> result;
    std::exception_ptr error;
    QPromise<void> started;
    // Empty until stop() asks for the outcome, which is how onEnded knows whether someone is
    // waiting.
    std::optional<QPromise<void>> stopped;
};

QString recordingPath(const QString& folder, qint64 nowMs) {
    const QDir dir(folder);
    const QString stem = QStringLiteral("rec_") + QString::number(nowMs);
    QString path = dir.filePath(stem + QStringLiteral(".wav"));
    // Counting begins at 2 because the plain name is the first take: with "rec_5000.wav" and
    // "rec_5000-2.wav" present, the result is "rec_5000-3.wav".
    for (int n = 2; QFileInfo::exists(path); ++n) {
        path = dir.filePath(stem + QLatin1Char('-') + QString::number(n) + QStringLiteral(".wav"));
    }
    return path;
}

bool isFinishedRecording(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= MicRecorder::kMinimumBytes) return false;
    // A RIFF file begins with four letters and a four-byte little-endian size, so eight bytes are
    // enough to judge the header.
    const QByteArray head = file.read(8);
    if (head.size() < 8 || !head.startsWith("RIFF")) return false;
    return qFromLittleEndian<quint32>(head.constData() + 4) != 0xFFFFFFFFu;
}

MicRecorder::MicRecorder(std::shared_ptr<const ToolLocator> locator, QObject* parent)
    : MicRecorder(std::move(locator), Timing{}, parent) {}

MicRecorder::MicRecorder(std::shared_ptr<const ToolLocator> locator, Timing timing, QObject* parent)
    : QObject(parent), locator_(std::move(locator)), timing_(timing) {}

MicRecorder::~MicRecorder() {
    if (take_) take_->cancel->cancel();
}

// FFmpeg applies options to the next file named, so the channel, rate and codec settings must
// stand between the input and the output path to describe the recording.
QStringList MicRecorder::recordingArgs(const QString& sourceName, const QString& outputPath) {
    return QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-n")} + microphoneInputArgs(sourceName) +
           QStringList{QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("48000"),
                       QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), outputPath};
}

// Zero before the first launch. A take stopped at 4200 ms keeps giving 4200 until the next launch
// clears the held value.
qint64 MicRecorder::elapsed() const {
    if (!stopwatch_.isValid()) return 0;
    return stoppedAtMs_ ? *stoppedAtMs_ : stopwatch_.elapsed();
}

QFuture<std::optional<QString>> MicRecorder::findInputDevice() const {
    QString ffmpeg;
    try {
        ffmpeg = locator_->require(Tool::ffmpeg);
    } catch (...) {
        return failed<std::optional<QString>>(std::current_exception());
    }
    ProcessRunOptions options;
    // A listing that exits with an error is still read: what it printed decides whether there is a
    // microphone.
    options.checkExit = false;
    // The listing goes to standard output, "Cannot list sources" to standard error.
    return runner_.run(ffmpeg, listMicrophoneSourcesArgs(), options).then([](const ProcessResult& result) {
        // The line break keeps the last line of one stream from running into the first line of the
        // other.
        return chooseMicrophone(parsePulseSources(result.standardOutput + QLatin1Char('\n') + result.standardError));
    });
}

QFuture<void> MicRecorder::start(const QString& outputPath) {
    // A repeated start gets a finished future at once, which says nothing about how the first one
    // turns out.
    if (take_ || lookingUp_) return ready();
    QString ffmpeg;
    try {
        ffmpeg = locator_->require(Tool::ffmpeg);
    } catch (...) {
        return failed<void>(std::current_exception());
    }
    lookingUp_ = true;
    outputPath_ = outputPath;
    // Remembers the count for comparison after the lookup. While the lookup runs there is no take
    // for stop() to end, so the count is what carries the cancellation.
    const quint64 call = calls_;
    QPointer<MicRecorder> self(this);
    return findInputDevice()
        .then(this,
              [self, call, ffmpeg, outputPath](QFuture<std::optional<QString>> looked) -> QFuture<void> {
                  if (!self) return ready();
                  self->lookingUp_ = false;
                  const std::optional<QString> device = looked.result();  // rethrows a failed listing
                  // If the count was 3 at the start and a stop during the lookup made it 4, the
                  // start ends here as cancelled, before FFmpeg is launched or a folder is made.
                  if (self->calls_ != call) throw CancelledFailure(defaultLocalizations()->cancelledStatus());
                  if (!device) throw failureIn<ProcessFailure>(catalogueText(&AppLocalizations::noMicrophoneFound));
                  const QString folder = QFileInfo(outputPath).absolutePath();
                  if (!QDir().mkpath(folder)) throw failureIn<AppFailure>(catalogueText(&AppLocalizations::recordingFailed), folder);
                  self->tail_.clear();

                  // Shared by the timers and the process callbacks, so the take stays valid after
                  // the recorder lets go of it.
                  auto take = std::make_shared<Take>();
                  take->path = outputPath;
                  take->started.start();
                  ProcessRunOptions options;
                  options.checkExit = false;
                  options.collectStdout = false;
                  options.cancel = take->cancel;
                  options.politeStop = take->politeStop;
                  options.politeStopInput = "q";
                  options.politeStopTermMs = self->timing_.termAfterMs;
                  options.onStderrLine = [self, take](const QString& line) {
                      if (!self) return;
                      self->keepLine(line);
                      if (!take->writing && line.startsWith(QLatin1String("Output #0"))) {
                          // Capture starts now: on a busy machine FFmpeg can take a second to get
                          // here, and the time shown counts from here.
                          take->writing = true;
                          // Restarts the clock that began at launch, but only for the held take: a
                          // late line from a stopped one must not reset the time of its successor.
                          if (self->take_ == take) self->stopwatch_.start();
                          self->settleStart(take);
                      }
                  };
                  QFuture<ProcessResult> run =
                      self->runner_.run(ffmpeg, recordingArgs(*device, outputPath), std::move(options));
                  self->stopwatch_.start();
                  self->stoppedAtMs_.reset();
                  self->take_ = take;
                  // Attached after take_ is set, because onEnded compares the two to decide
                  // whether the recorder's state is its own to change.
                  run.then(self.data(), [self, take](QFuture<ProcessResult> ended) {
                      if (self) self->onEnded(take, ended);
                  });
                  QPointer<MicRecorder> recorder = self;
                  // With the default timing, output opened at 300 ms completes the start at 700
                  // ms, output opened at 2000 ms completes it then, and none by 15000 ms fails it.
                  QTimer::singleShot(self->timing_.startCheckMs, self.data(), [recorder, take] {
                      take->timeUp = true;
                      if (recorder) recorder->settleStart(take);
                  });
                  // An FFmpeg that never gets to write (a source that gives no sound) is a failed start.
                  QTimer::singleShot(self->timing_.startLimitMs, self.data(), [recorder, take] {
                      if (take->checked || !recorder) return;
                      // Marked before the cancel below, so that the end which the cancel brings
                      // about finds the start already settled and does not complete its promise
                      // twice.
                      take->checked = true;
                      if (recorder->take_ == take) recorder->take_.reset();
                      const QString tail = recorder->tailText();
                      logger().warning(QStringLiteral("mic recording failed: ") + tail);
                      take->started.setException(recordingFailure(std::nullopt, tail));
                      take->started.finish();
                      take->cancel->cancel();
                  });
                  // The caller's future follows this inner one after unwrap, so it covers both the
                  // lookup and the launch.
                  return take->started.future();
              })
        .unwrap()
        .onFailed(this, [self] {
            if (self) self->lookingUp_ = false;
            // Passes the same failure on to the caller; returning normally would turn it into a
            // success.
            throw;
        });
}

// Called both when the output opens and when the check time has passed; whichever comes second
// completes the start, and the other call returns without effect.
void MicRecorder::settleStart(const std::shared_ptr<Take>& take) {
    // Still running after the check and writing: the recording is under way.
    if (take->checked || !take->timeUp || !take->writing || take->ended) return;
    take->checked = true;
    take->started.finish();
}

void MicRecorder::onEnded(const std::shared_ptr<Take>& take, QFuture<ProcessResult> ended) {
    take->ended = true;
    try {
        take->result = ended.result();
    } catch (...) {
        take->error = std::current_exception();
    }
    if (!take->checked) {
        // FFmpeg ended within the start's check: the microphone could not be opened.
        take->checked = true;
        // Letting go of the take here allows a new start and holds the time at the moment of
        // failure.
        if (take_ == take) {
            take_.reset();
            stoppedAtMs_ = stopwatch_.elapsed();
        }
        const QString tail = tailText();
        logger().warning(QStringLiteral("mic recording failed: ") + tail);
        if (take->error) {
            // A failure of the run itself is handed on unchanged. Otherwise an exit this early
            // counts as a failed recording whatever its code, 0 included.
            take->started.setException(take->error);
        } else {
            take->started.setException(recordingFailure(take->result->exitCode, tail));
        }
        take->started.finish();
        return;
    }
    // When FFmpeg ends by itself in mid-recording, nobody is waiting yet: the take stays held with
    // its outcome until stop() collects it.
    if (take->stopped) finishStop(take);
}

QFuture<void> MicRecorder::stop() {
    ++calls_;
    if (!take_) return ready();
    // From here on the recorder is free for a new start while this take finishes through its own
    // pointer.
    const std::shared_ptr<Take> take = std::exchange(take_, {});
    stoppedAtMs_ = stopwatch_.elapsed();
    if (!take->checked) {
        // Stopped while its start was still being checked: that start is called off.
        take->checked = true;
        take->started.setException(std::make_exception_ptr(CancelledFailure(defaultLocalizations()->cancelledStatus())));
        take->started.finish();
    }
    // The promise must exist before the polite stop is requested, since onEnded completes it only
    // if it is there.
    take->stopped.emplace();
    take->stopped->start();
    QFuture<void> future = take->stopped->future();
    // FFmpeg had already ended on its own, so no further end will be reported and the stored
    // outcome is judged now.
    if (take->ended) {
        finishStop(take);
    } else {
        take->politeStop->cancel();
    }
    return future;
}

// Requires a take that has ended and has its stop promise. A run that failed outright reports its
// own error, without looking at the file.
void MicRecorder::finishStop(const std::shared_ptr<Take>& take) {
    QPromise<void>& promise = *take->stopped;
    if (take->error) {
        promise.setException(take->error);
    } else if (take->result->exitCode < 0 || !isFinishedRecording(take->path)) {
        // Killed (its last samples never written and its header unfinished), or no audio at all.
        const QString tail = tailText();
        logger().warning(QStringLiteral("mic recording produced no audio: ") + tail);
        promise.setException(std::make_exception_ptr(recordingFailure(take->result->exitCode, tail)));
    }
    // Needed after a failure as well: setting the exception alone does not finish the future.
    promise.finish();
}

QFuture<void> MicRecorder::discard() {
    // Only a file FFmpeg was started on: a start still looking up its source has written nothing.
    const QString path = take_ ? take_->path : QString();
    return stop()
        .onFailed([] {})
        .then([path] {
            // Runs once the stop has settled, and after a failed one too, since the step before
            // turns failures into a plain completion.
            if (!path.isEmpty()) QFile::remove(path);
        });
}

// Keeps the newest lines: the 41st pushes out the first, so a long recording does not make the
// list grow.
void MicRecorder::keepLine(const QString& line) {
    tail_.push_back(line);
    while (tail_.size() > size_t(kTailLines)) tail_.pop_front();
}

QString MicRecorder::tailText() const { return stderrTail().join(QLatin1Char('\n')); }

}  // namespace cutloom
