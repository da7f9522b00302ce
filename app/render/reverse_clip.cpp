#include "app/render/reverse_clip.h"

#include "app/core/app_failure.h"
#include "app/l10n/localizations.h"
#include "app/tools/ffmpeg_errors.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/process_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <memory>

namespace cutloom {

namespace {

constexpr qint64 kChunkMs = 2000;
constexpr double kChunksShare = 0.9;
// Without a frame rate in the joined file, a frame of 25 fps.
constexpr double kFallbackFrameMs = 40;

// One reversal in flight: what every step of the chain needs.
struct ReverseRun {
    FfmpegService ffmpeg;
    QString exe;
    QString input;
    QString output;
    QString temporary;
    CancelTokenPtr cancel;
    qint64 lengthMs = 0;
    qint64 startMs = 0;
    bool hasAudio = false;
    std::function<void(double)> progress;
    std::unique_ptr<QTemporaryDir> chunks;
    std::vector<ReverseChunk> plan;
    QStringList chunkPaths;
    QPromise<void> promise;

    explicit ReverseRun(FfmpegService f) : ffmpeg(std::move(f)) {}

    void report(double fraction) const {
        if (progress) progress(fraction);
    }
    ProcessRunOptions options() const {
        ProcessRunOptions o;
        o.cancel = cancel;
        o.collectStdout = false;
        return o;
    }
    void cleanUp() {
        if (chunks) chunks->remove();
        chunks.reset();
        if (!temporary.isEmpty()) QFile::remove(temporary);
    }
    void fail(std::exception_ptr error) {
        cleanUp();
        promise.setException(error);
        promise.finish();
    }
};

// One FFmpeg step; its failure says what FFmpeg said went wrong (a full disk names `writtenFolder`).
QFuture<ProcessResult> runFfmpeg(const ReverseRun& run, const QStringList& args, const QString& writtenFolder) {
    return ProcessRunner().run(run.exe, args, run.options()).onFailed([writtenFolder](const ProcessFailure& failure) -> ProcessResult {
        throw explainedFfmpegFailure(failure, writtenFolder);
    });
}

void runChunk(const std::shared_ptr<ReverseRun>& run, size_t k);
void join(const std::shared_ptr<ReverseRun>& run);
void check(const std::shared_ptr<ReverseRun>& run);

template <typename T>
void onDone(QFuture<T> future, const std::shared_ptr<ReverseRun>& run, std::function<void(QFuture<T>)> next) {
    future.then(QCoreApplication::instance(), [run, next](QFuture<T> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            run->fail(std::current_exception());
            return;
        }
        try {
            next(done);
        } catch (...) {
            run->fail(std::current_exception());
        }
    });
}

void runChunk(const std::shared_ptr<ReverseRun>& run, size_t k) {
    if (k >= run->plan.size()) {
        join(run);
        return;
    }
    const ReverseChunk& chunk = run->plan[k];
    const QString path = run->chunks->path() + QStringLiteral("/p") + QString::number(k) + QStringLiteral(".mkv");
    run->chunkPaths.append(path);
    const QStringList args = reverseChunkArgs(run->input, run->startMs, chunk, run->hasAudio, path);
    onDone<ProcessResult>(runFfmpeg(*run, args, run->chunks->path()), run, [run, k](QFuture<ProcessResult>) {
        const ReverseChunk& done = run->plan[k];
        run->report(double(done.offsetMs + done.lengthMs) / double(run->lengthMs) * kChunksShare);
        runChunk(run, k + 1);
    });
}

void join(const std::shared_ptr<ReverseRun>& run) {
    const QString listPath = run->chunks->path() + QStringLiteral("/list.txt");
    QFile list(listPath);
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate) || list.write(reverseListText(run->chunkPaths).toUtf8()) < 0 ||
        !list.flush()) {
        throw AppFailure(list.errorString(), listPath);
    }
    list.close();
    const QStringList args = reverseConcatArgs(listPath, run->hasAudio, run->temporary);
    onDone<ProcessResult>(runFfmpeg(*run, args, QFileInfo(run->output).path()), run,
                          [run](QFuture<ProcessResult>) { check(run); });
}

void check(const std::shared_ptr<ReverseRun>& run) {
    // FFmpeg said it succeeded; the file must also hold the whole range (a full disk can end a
    // write that FFmpeg does not notice).
    onDone<ProbeInfo>(run->ffmpeg.probe(run->temporary), run, [run](QFuture<ProbeInfo> done) {
        const ProbeInfo info = done.result();
        const double frameMs = info.fps && *info.fps > 0 ? 1000.0 / *info.fps : kFallbackFrameMs;
        if (std::abs(double(info.durationMs - run->lengthMs)) > frameMs + 1) {
            throw ProcessFailure(defaultLocalizations()->reversedCopyIncomplete(), std::nullopt,
                                 QString::number(info.durationMs) + QStringLiteral(" ms of ") + QString::number(run->lengthMs));
        }
        if (run->cancel && run->cancel->isCancelled()) throw CancelledFailure(defaultLocalizations()->cancelledStatus());
        // A run for the same range that ended first has already put the same frames there.
        QFile::remove(run->output);
        if (!QFile::rename(run->temporary, run->output)) {
            throw AppFailure(defaultLocalizations()->reversedCopyIncomplete(), run->output);
        }
        run->temporary.clear();
        run->report(1);
        run->cleanUp();
        run->promise.finish();
    });
}

}  // namespace

QString reversedFilePath(const QString& projectRoot, const QString& assetId, qint64 startMs, qint64 endMs) {
    return QDir(projectRoot).filePath(QStringLiteral("cache/reversed/") + assetId + QLatin1Char('_') + QString::number(startMs) +
                                      QLatin1Char('_') + QString::number(endMs) + QStringLiteral(".mp4"));
}

std::vector<ReverseChunk> reverseChunks(qint64 lengthMs) {
    std::vector<ReverseChunk> chunks;
    for (qint64 offset = 0; offset < lengthMs; offset += kChunkMs) {
        chunks.push_back({offset, std::clamp<qint64>(lengthMs - offset, 1, kChunkMs)});
    }
    return chunks;
}

QStringList reverseChunkArgs(const QString& input, qint64 startMs, const ReverseChunk& chunk, bool hasAudio,
                             const QString& chunkPath) {
    QStringList args{"-hide_banner", "-loglevel", "error", "-y", "-ss", formatSecondsArg(startMs + chunk.offsetMs),
                     "-t", formatSecondsArg(chunk.lengthMs), "-i", input, "-vf", "reverse"};
    if (hasAudio) {
        args << QStringList{"-af", "areverse", "-c:a", "pcm_s16le"};
    } else {
        args << QStringLiteral("-an");
    }
    args << QStringList{"-c:v", "mpeg4", "-q:v", "2", chunkPath};
    return args;
}

QString reverseListText(const QStringList& chunkPaths) {
    QStringList lines;
    for (auto it = chunkPaths.crbegin(); it != chunkPaths.crend(); ++it) {
        // The concat demuxer's quoting: a quote inside the path closes, escapes and reopens.
        QString quoted = *it;
        quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
        lines.append(QStringLiteral("file '") + quoted + QLatin1Char('\''));
    }
    return lines.join(QLatin1Char('\n'));
}

QStringList reverseConcatArgs(const QString& listPath, bool hasAudio, const QString& output) {
    QStringList args{"-hide_banner", "-loglevel", "error", "-y", "-f", "concat", "-safe", "0", "-i", listPath, "-c:v", "copy"};
    if (hasAudio) {
        args << QStringList{"-c:a", "aac", "-b:a", "192k"};
    } else {
        args << QStringLiteral("-an");
    }
    args << output;
    return args;
}

QFuture<void> reverseSegmentFile(const FfmpegService& ffmpeg, const QString& input, const QString& output,
                                 CancelTokenPtr cancel, qint64 lengthMs, bool hasAudio,
                                 std::function<void(double)> progress, qint64 startMs) {
    auto run = std::make_shared<ReverseRun>(ffmpeg);
    run->promise.start();
    QFuture<void> result = run->promise.future();
    run->input = input;
    run->output = output;
    run->cancel = std::move(cancel);
    run->lengthMs = lengthMs;
    run->startMs = startMs;
    run->hasAudio = hasAudio;
    run->progress = std::move(progress);
    try {
        run->exe = ffmpeg.ffmpegPath();
        if (lengthMs <= 0) throw ValidationFailure(defaultLocalizations()->reversedCopyIncomplete());
        run->chunks = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("cutloom_revXXXXXX")));
        if (!run->chunks->isValid()) throw AppFailure(run->chunks->errorString(), QDir::tempPath());
        // A name of this run's own beside the output: two runs never write one file, and the
        // output's name only ever holds a finished copy.
        const QFileInfo out(output);
        run->temporary = out.dir().filePath(out.completeBaseName() + QLatin1Char('.') +
                                            QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".part.mp4"));
        run->plan = reverseChunks(lengthMs);
        runChunk(run, 0);
    } catch (...) {
        run->fail(std::current_exception());
    }
    return result;
}

}  // namespace cutloom
