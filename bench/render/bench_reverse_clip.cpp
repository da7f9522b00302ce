// Reversing a piece: 10 s of a 1080x1920 30 fps clip reversed by reverseSegmentFile (chunks of 2 s,
// the join, the ffprobe check, the rename), against one unreversed encode of the same range with the
// same encoder settings, in the same run; then 40 s reversed, to show how the time grows with the
// length. Prints the times, the growth 40 s / 10 s and, last, the ratio reverse / encode with its
// goal (at most 2.5).
//
//   bench_reverse_clip [rounds]   (default 2; the best time of each side is kept)

#include "app/render/reverse_clip.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/tool_locator.h"
#include "bench/bench_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <limits>

using namespace cutloom;

namespace {

// Reversing a range may cost at most this many plain encodes of it.
constexpr double kGoalRatio = 2.5;

// Seconds one reversal takes; negative when it failed.
double timeReverse(const FfmpegService& ffmpeg, const QString& input, const QString& output, qint64 lengthMs) {
    QFile::remove(output);
    QElapsedTimer clock;
    clock.start();
    QFuture<void> run = reverseSegmentFile(ffmpeg, input, output, makeCancelToken(), lengthMs, true, {}, 1000);
    QFutureWatcher<void> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(run);
    if (!run.isFinished()) loop.exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    try {
        run.waitForFinished();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "reverse failed: %s\n", e.what());
        return -1;
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = std::max(1, argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2);
    const auto locator = std::make_shared<ToolLocator>(ToolLocator::forApplication({}, QString()));
    const FfmpegService ffmpeg(locator);
    const QString exe = locator->require(Tool::ffmpeg);

    QTemporaryDir dir;
    const QString source = dir.filePath("source.mp4");
    if (!bench::runSync(exe, {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1080x1920:rate=30:duration=42",
                       "-f", "lavfi", "-i", "sine=frequency=440:duration=42", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
                       "yuv420p", "-c:a", "aac", "-shortest", source})) {
        std::fprintf(stderr, "could not make the source clip\n");
        return 1;
    }

    double reverse10 = std::numeric_limits<double>::max();
    double encode10 = std::numeric_limits<double>::max();
    for (int r = 0; r < rounds; ++r) {
        const double t = timeReverse(ffmpeg, source, dir.filePath("r10.mp4"), 10000);
        if (t < 0) return 1;
        reverse10 = std::min(reverse10, t);
        // The same range once, forwards, with the chunks' encoder settings.
        QElapsedTimer clock;
        clock.start();
        if (!bench::runSync(exe, {"-hide_banner", "-loglevel", "error", "-y", "-ss", "1.000", "-t", "10.000", "-i", source, "-c:a", "pcm_s16le",
                           "-c:v", "mpeg4", "-q:v", "2", dir.filePath("e10.mkv")})) {
            return 1;
        }
        encode10 = std::min(encode10, double(clock.nsecsElapsed()) / 1e9);
    }
    const double reverse40 = timeReverse(ffmpeg, source, dir.filePath("r40.mp4"), 40000);
    if (reverse40 < 0) return 1;

    std::printf("reverse 10 s: %.2f s\n", reverse10);
    std::printf("encode 10 s: %.2f s\n", encode10);
    std::printf("reverse 40 s: %.2f s\n", reverse40);
    std::printf("growth 40 s / 10 s: %.2f\n", reverse40 / reverse10);
    std::printf("ratio reverse/encode: %.2f (goal: at most %.2f)\n", reverse10 / encode10, kGoalRatio);
    return 0;
}
