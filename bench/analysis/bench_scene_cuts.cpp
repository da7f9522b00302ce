// Scene-cut detection over 20 s of a 1080x1920 clip with hard cuts every 5 s: detectSceneCuts with
// its reader against the bare decode of the range, measured in the same run (goal: at most 1.25x
// the decode). For reference, the downscale in FFmpeg's own slices, one a core
// ("scale=320:-2,scdet=t=10.0"), in four slices as it shipped before, and scdet on the full-size
// picture, each with the cuts it found: the command must find exactly the cuts of the first.
// Best of five rounds.
//
//   bench_scene_cuts   (the clip is made in the temp folder)

#include "app/analysis/scene_cuts.h"
#include "app/tools/tool_locator.h"
#include "bench/bench_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace cutloom;

namespace {

constexpr double kGoal = 1.25;

// The detection command with another filter chain in place of its own.
QStringList withFilter(QStringList args, const QString& filter) {
    const qsizetype at = args.indexOf(QStringLiteral("-vf"));
    if (at >= 0 && at + 1 < args.size()) args[at + 1] = filter;
    return args;
}

QString text(const std::vector<qint64>& cuts) {
    QStringList parts;
    for (qint64 t : cuts) parts << QString::number(t);
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QLatin1Char(' '));
}

// The best of five rounds of each run; every round runs each once, so that a change in the
// machine's load falls on all of them alike.
std::vector<double> bestOfRounds(const std::vector<std::function<void()>>& runs) {
    std::vector<double> best(runs.size(), 0);
    for (int round = 0; round < 5; ++round) {
        for (std::size_t i = 0; i < runs.size(); ++i) {
            QElapsedTimer t;
            t.start();
            runs[i]();
            const double ms = double(t.nsecsElapsed()) / 1e6;
            best[i] = round == 0 ? ms : std::min(best[i], ms);
        }
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("ProcessRunner.debug=false"));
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
    const QStringList args = sceneDetectArgs(clip, start, end, 10.0);
    const QString threshold = QStringLiteral("scdet=t=10.0");

    const FfmpegService service(locator);
    const QStringList bareArgs{"-hide_banner", "-nostats", "-ss", formatSecondsArg(start), "-t", formatSecondsArg(end - start),
                               "-i", clip, "-an", "-f", "null", "-"};
    const QStringList formerArgs = withFilter(args, "scale=320:-2," + threshold);
    const QStringList fullArgs = withFilter(args, threshold);
    const QStringList fourSliceArgs = withFilter(args, "scale=320:-2:threads=4," + threshold);
    std::vector<qint64> formerCuts, fullCuts, cuts;
    const std::vector<double> ms = bestOfRounds({
        [&] { bench::runQuietly(ffmpeg, bareArgs); },
        [&] { formerCuts = parseSceneCuts(bench::wait(service.stderrLines(formerArgs)), start); },
        [&] { fullCuts = parseSceneCuts(bench::wait(service.stderrLines(fullArgs)), start); },
        [&] { bench::runQuietly(ffmpeg, args); },
        [&] { cuts = parseSceneCuts(bench::wait(detectSceneCuts(service, clip, start, end, 10.0)), start); },
        [&] { bench::runQuietly(ffmpeg, fourSliceArgs); },
    });
    const double bare = ms[0];
    const double former = ms[1];
    const double fullSize = ms[2];
    const double command = ms[3];
    const double detect = ms[4];
    const double fourSlices = ms[5];
    const double base = std::max(1.0, bare);
    std::printf("cores: %d\n", QThread::idealThreadCount());
    std::printf("cuts made: 5000 10000 15000\n");
    std::printf("bare decode: %.0f ms\n", bare);
    std::printf("before (scale=320:-2,%s): %.0f ms, ratio %.2f to the bare decode (goal at most %.2f); cuts: %s\n",
                qPrintable(threshold), former, former / base, kGoal, qPrintable(text(formerCuts)));
    std::printf("four slices, as shipped before: %.0f ms, ratio %.2f to the bare decode\n", fourSlices,
                fourSlices / base);
    std::printf("scdet at full size: %.0f ms, ratio %.2f to the bare decode; cuts: %s\n", fullSize, fullSize / base,
                qPrintable(text(fullCuts)));
    std::printf("after, detectSceneCuts (%s): %.0f ms, ratio %.2f to the bare decode (goal at most %.2f); cuts: %s\n",
                qPrintable(args.at(args.indexOf(QStringLiteral("-vf")) + 1)), detect, detect / base, kGoal,
                qPrintable(text(cuts)));
    std::printf("detectSceneCuts against its command alone (%.0f ms): ratio %.2f (goal at most 1.1)\n", command,
                detect / std::max(1.0, command));
    const bool same = cuts == formerCuts;
    std::printf("same cuts as before: %s\n", same ? "yes" : "NO");
    return same ? 0 : 1;
}
