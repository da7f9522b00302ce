// The stabilise run of one piece (20 s of a 1080 × 1920 clip: the grey-frame grab through FFmpeg,
// then the motion search and smoothing on a worker thread) against the grab's FFmpeg command run
// alone, in the same run, best of three each. The goal: the whole run at most 1.3 × the command.
//
//   bench_stabilization   (the clip is made once in the temp folder)

#include "app/analysis/stabilization.h"
#include "app/render/frame_grab.h"
#include "app/tools/ffmpeg_service.h"
#include "bench/bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <algorithm>
#include <cstdio>

using namespace cutloom;

namespace {

// Has to match the d=20 in the clip's recipe below.
constexpr qint64 kDurationMs = 20000;

// Runs an event loop until the future is done. The watcher is connected before it gets the future,
// so the finished signal cannot be missed; a future that is already done skips the loop, and one
// that finishes just before exec still ends it, since the watcher's signal arrives through this
// thread's events.
template <typename T>
T await(const QFuture<T>& future) {
    QFutureWatcher<T> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished()) loop.exec();
    return future.result();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        std::fprintf(stderr, "needs ffmpeg on PATH\n");
        return 1;
    }
    const QString clip = QDir::temp().filePath(QStringLiteral("cutloom_bench_shaky_20s_1080x1920.mp4"));
    // The file's existence is the only test, so after a change to the recipe the old clip has to
    // be deleted by hand.
    if (!QFileInfo::exists(clip)) {
        std::printf("making the 20 s clip %s ...\n", qPrintable(clip));
        std::fflush(stdout);
        // The source is 120 px larger each way than the crop. x swings from 40 to 80 and y from 46
        // to 74, so the shaking window stays inside the picture, and the unequal rates keep the
        // two axes out of step.
        const bool made = bench::runSync(ffmpeg, {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                           "testsrc2=s=1200x2040:r=30:d=20", "-vf",
                                           "crop=1080:1920:x='60+20*sin(n*0.9)':y='60+14*cos(n*1.3)',format=yuv420p", "-c:v",
                                           "libx264", "-preset", "veryfast", clip});
        if (!made) {
            std::fprintf(stderr, "could not make the clip\n");
            return 1;
        }
    }

    QTemporaryDir scratch;
    // Takes the same clip, length and last number as the grabGrayFrames call below, so that both
    // sides of the ratio do the same FFmpeg work.
    const QStringList bare = grayFrameArgs(clip, kDurationMs, 0, scratch.filePath(QStringLiteral("f.gray")));
    const FfmpegService service(std::make_shared<ToolLocator>(ToolLocator::forApplication({}, QString())));

    // -1 marks a time not yet measured, since 0 ms is a possible reading.
    qint64 bestCommand = -1, bestRun = -1, bestAnalysis = -1;
    std::size_t frames = 0;
    double zoom = 1;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        if (!bench::runSync(ffmpeg, bare)) {
            std::fprintf(stderr, "the grab command failed\n");
            return 1;
        }
        const qint64 command = timer.elapsed();
        bestCommand = bestCommand < 0 ? command : std::min(bestCommand, command);

        // This timer runs on through the grab and the analysis; analysisTimer covers the second
        // part alone.
        timer.restart();
        const QList<QByteArray> grey = await(grabGrayFrames(service, clip, kDurationMs, 0));
        QElapsedTimer analysisTimer;
        analysisTimer.start();
        // The analysis runs on a pool thread while this one keeps handling events; starting the
        // worker and waking up again count towards its time.
        const StabilizationTrack track = await(QtConcurrent::run(analyzeStabilizationFrames, grey, 0.5));
        const qint64 analysis = analysisTimer.elapsed();
        const qint64 whole = timer.elapsed();
        // Each best is kept on its own, so the whole run and the analysis may come from different
        // rounds and need not add up.
        bestRun = bestRun < 0 ? whole : std::min(bestRun, whole);
        bestAnalysis = bestAnalysis < 0 ? analysis : std::min(bestAnalysis, analysis);
        // Frames and zoom are those of the last round, not of the fastest.
        frames = track.points.size();
        zoom = track.zoom;
    }
    std::printf("grey frames: %zu, zoom %.3f\n", frames, zoom);
    std::printf("grab command alone: %lld ms (best of 3)\n", static_cast<long long>(bestCommand));
    std::printf("motion search and smoothing: %lld ms (best of 3)\n", static_cast<long long>(bestAnalysis));
    std::printf("stabilise run (grab + analysis): %lld ms (best of 3)\n", static_cast<long long>(bestRun));
    // For example, 2600 ms against 2000 ms prints 1.30. A ratio over the goal still exits with 0.
    std::printf("goal ratio (stabilise run / grab command, goal <= 1.30): %.2f\n", double(bestRun) / double(bestCommand));
    return 0;
}
