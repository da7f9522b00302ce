// Scene-cut detection over 20 s of a 1080x1920 clip with hard cuts every 5 s: detectSceneCuts with
// its reader, against the same FFmpeg command run alone, in the same run; the bare decode of the
// range is printed too (the filter's scale and scdet cost more than decoding on this machine).
// Best of five of each.
//
//   bench_scene_cuts   (the clip is made in the temp folder)

#include "app/analysis/scene_cuts.h"
#include "app/tools/tool_locator.h"
#include "bench/bench_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace cutloom;

namespace {

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto locator = std::make_shared<ToolLocator>(ToolLocator::forApplication({}, {}));
    const QString ffmpeg = locator->require(Tool::ffmpeg);
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("scenes.mp4"));
    const QString size = QStringLiteral("1080x1920");
    if (!bench::runQuietly(ffmpeg, {"-hide_banner", "-y", "-f", "lavfi", "-i", "testsrc2=s=" + size + ":r=30:d=5", "-f", "lavfi",
                          "-i", "smptebars=s=" + size + ":r=30:d=5", "-f", "lavfi", "-i",
                          "mandelbrot=s=" + size + ":r=30", "-f", "lavfi", "-i", "color=c=navy:s=" + size + ":r=30:d=5",
                          "-filter_complex",
                          "[2:v]trim=duration=5,setpts=PTS-STARTPTS[m];[0:v][1:v][m][3:v]concat=n=4:v=1:a=0,format=yuv420p",
                          "-c:v", "libx264", "-preset", "ultrafast", "-g", "60", clip})) {
        std::fprintf(stderr, "cannot make the clip\n");
        return 1;
    }
    const qint64 start = 0;
    const qint64 end = 20000;

    const double bare = bench::bestOf(5, [&] {
        bench::runQuietly(ffmpeg, {"-hide_banner", "-nostats", "-ss", formatSecondsArg(start), "-t", formatSecondsArg(end - start),
                         "-i", clip, "-an", "-f", "null", "-"});
    });
    const double command = bench::bestOf(5, [&] { bench::runQuietly(ffmpeg, sceneDetectArgs(clip, start, end, 10.0)); });
    const FfmpegService service(locator);
    std::size_t cuts = 0;
    const double detect = bench::bestOf(5, [&] {
        cuts = parseSceneCuts(bench::wait(detectSceneCuts(service, clip, start, end, 10.0)), start).size();
    });
    std::printf("cuts found: %zu (3 made)\n", cuts);
    std::printf("bare decode: %.0f ms, scdet command alone: %.0f ms (%.2fx the decode)\n", bare, command,
                command / std::max(1.0, bare));
    std::printf("detectSceneCuts: %.0f ms, ratio %.2f to the command alone (goal at most 1.1)\n", detect,
                detect / std::max(1.0, command));
    return 0;
}
