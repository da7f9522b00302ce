// detectBeats and fitMusicSections of a 4-minute 124 BPM click track (11,025 Hz analysis of a
// 44.1 kHz WAV) against its extractPcmF32 decode, in the same run; fails when the tempo is off by
// more than 0.1 BPM or no fitting plan of the target's length comes out. The goal ratio comes last.
//
//   bench_beats   (the file is made in the temp folder)

#include "app/analysis/beat_grid.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/tool_locator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

using namespace cutloom;

namespace {

template <class T>
T wait(QFuture<T> future) {
    while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.result();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto locator = std::make_shared<ToolLocator>(ToolLocator::forApplication({}, {}));
    const QString ffmpegExe = locator->require(Tool::ffmpeg);
    QTemporaryDir dir;
    const QString track = dir.filePath("clicks.wav");
    // A click of decaying noise on every beat of 124 BPM, with a quieter tone under it.
    QProcess make;
    make.start(ffmpegExe, {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                           "aevalsrc=0.8*random(0)*exp(-mod(t\\,60/124)*300)+0.05*sin(220*2*PI*t):s=44100:d=240",
                           "-c:a", "pcm_s16le", track});
    if (!make.waitForFinished(-1) || make.exitCode() != 0) {
        std::fprintf(stderr, "cannot make the track\n");
        return 1;
    }
    const FfmpegService ffmpeg(locator);
    QElapsedTimer timer;
    timer.start();
    const std::vector<float> samples = wait(ffmpeg.extractPcmF32(track));
    const qint64 decode = timer.elapsed();

    timer.restart();
    const BeatGrid grid = detectBeats(samples);
    const auto plan = fitMusicSections(grid, 150000);
    const qint64 analysis = timer.elapsed();

    std::printf("tempo: %.2f BPM (expected 124), beats: %zu\n", grid.tempo, grid.beatTimesMs.size());
    std::printf("plan: %zu sections, %lld ms (target 150000)\n", plan ? plan->size() : 0,
                static_cast<long long>(plan ? totalWithOverlaps(*plan) : 0));
    std::printf("analysis and fit: %lld ms, decode: %lld ms\n", static_cast<long long>(analysis),
                static_cast<long long>(decode));
    std::printf("ratio %.3f (goal at most 0.5)\n", double(analysis) / double(std::max<qint64>(1, decode)));
    if (std::abs(grid.tempo - 124) > 0.1 || !plan || totalWithOverlaps(*plan) != 150000) {
        std::fprintf(stderr, "wrong result\n");
        return 1;
    }
    return 0;
}
