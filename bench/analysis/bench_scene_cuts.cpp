// Scene-cut detection over 20 s of a 1080x1920 clip with hard cuts every 5 s: detectSceneCuts (two
// runs at once from 4 cores) against the bare decode of the range, measured in the same run (goal:
// at most 1.25x the decode). For reference: FFmpeg's own way ("scale=320:-2,scdet=t=10.0", the whole
// picture in FFmpeg's own threads), the command as it shipped before (that downscale in slices), the
// command in one run, and scdet on the full-size picture, each with the cuts it found. The command
// must find exactly the cuts of FFmpeg's own way, there and on 16 s of eight generated shots (a pan
// over detail, a cellular pattern, shaking bars, a fade, two look-alike shots, a life pattern,
// moving noise). Best of five rounds.
//
//   bench_scene_cuts   (the clips are made in the temp folder)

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

// 16 s at 30 fps, 1080x1920: eight shots of 2 s, some hard to tell apart or full of motion.
bool makeShots(const QString& ffmpeg, const QString& path) {
    const QString size = QStringLiteral("s=1080x1920:r=30");
    const QStringList shots{
        "testsrc2=s=1600x1920:r=30:d=2,crop=1080:1920:x='t*250':y=0",
        "cellauto=s=270x480:r=30:rule=110,scale=1080:1920:flags=neighbor,trim=duration=2",
        "smptehdbars=s=1200x2040:r=30:d=2,crop=1080:1920:x='60+50*sin(t*40)':y='60+50*cos(t*37)'",
        "testsrc=" + size + ":d=2,fade=t=out:st=0:d=2",
        "testsrc2=" + size + ":d=2",
        "testsrc2=" + size + ":d=2,hue=h=40",
        "life=s=270x480:r=30:mold=10:ratio=0.5,scale=1080:1920:flags=neighbor,trim=duration=2",
        "color=c=0x808080:" + size + ":d=2,noise=alls=40:allf=t",
    };
    QStringList args{"-hide_banner", "-y"};
    QString inputs;
    for (int i = 0; i < shots.size(); ++i) {
        args << "-f" << "lavfi" << "-i" << shots[i];
        inputs += QStringLiteral("[%1:v]").arg(i);
    }
    args << "-filter_complex" << inputs + QStringLiteral("concat=n=%1:v=1:a=0,format=yuv420p").arg(shots.size())
         << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-g" << "60" << path;
    return bench::runQuietly(ffmpeg, args);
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
    const int cores = QThread::idealThreadCount();
    const SceneThreads oneRun = sceneDetectThreads(cores, 1);
    const std::size_t runs = sceneDetectRuns(start, end, cores).size();
    const SceneThreads threads = sceneDetectThreads(cores, int(runs));
    const QStringList args = sceneDetectArgs(clip, start, end, 10.0, threads);
    const QString threshold = QStringLiteral("scdet=t=10.0");

    const FfmpegService service(locator);
    const QStringList bareArgs{"-hide_banner", "-nostats", "-ss", formatSecondsArg(start), "-t", formatSecondsArg(end - start),
                               "-i", clip, "-an", "-f", "null", "-"};
    // FFmpeg's own threads: no decoder count, the whole picture scaled.
    const QStringList ownArgs = withFilter(sceneDetectArgs(clip, start, end, 10.0, {}), "scale=320:-2," + threshold);
    const QStringList formerArgs =
        oneRun.slices > 0 ? withFilter(ownArgs, QStringLiteral("scale=320:-2:threads=%1,").arg(oneRun.slices) + threshold)
                          : ownArgs;
    // The command in one run over the whole range.
    const QStringList oneRunArgs = sceneDetectArgs(clip, start, end, 10.0, oneRun);
    const QStringList fullArgs = withFilter(ownArgs, threshold);
    std::vector<qint64> ownCuts, fullCuts, cuts;
    const std::vector<double> ms = bestOfRounds({
        [&] { bench::runQuietly(ffmpeg, bareArgs); },
        [&] { ownCuts = parseSceneCuts(bench::wait(service.stderrLines(ownArgs)), start); },
        [&] { bench::runQuietly(ffmpeg, formerArgs); },
        [&] { fullCuts = parseSceneCuts(bench::wait(service.stderrLines(fullArgs)), start); },
        [&] { bench::runQuietly(ffmpeg, oneRunArgs); },
        [&] { cuts = bench::wait(detectSceneCuts(service, clip, start, end, 10.0)); },
    });
    const double bare = ms[0];
    const double own = ms[1];
    const double former = ms[2];
    const double fullSize = ms[3];
    const double single = ms[4];
    const double detect = ms[5];
    const double base = std::max(1.0, bare);
    std::printf("cores: %d; %zu run(s) at once, each with %d decoder threads and %d slices\n", cores, runs,
                threads.decoder, threads.slices);
    std::printf("cuts made: 5000 10000 15000\n");
    std::printf("bare decode: %.0f ms\n", bare);
    std::printf("FFmpeg's own way (scale=320:-2,%s): %.0f ms, ratio %.2f to the bare decode; cuts: %s\n",
                qPrintable(threshold), own, own / base, qPrintable(text(ownCuts)));
    std::printf("before (%s): %.0f ms, ratio %.2f to the bare decode (goal at most %.2f)\n",
                qPrintable(formerArgs.at(formerArgs.indexOf(QStringLiteral("-vf")) + 1)), former, former / base, kGoal);
    std::printf("scdet at full size: %.0f ms, ratio %.2f to the bare decode; cuts: %s\n", fullSize, fullSize / base,
                qPrintable(text(fullCuts)));
    std::printf("after, detectSceneCuts (%s in each run): %.0f ms, ratio %.2f to the bare decode (goal at most %.2f); cuts: %s\n",
                qPrintable(args.at(args.indexOf(QStringLiteral("-vf")) + 1)),
                detect, detect / base, kGoal, qPrintable(text(cuts)));
    std::printf("the command in one run over the whole range: %.0f ms, ratio %.2f to the bare decode\n", single,
                single / base);

    const QString shots = dir.filePath(QStringLiteral("shots.mp4"));
    if (!makeShots(ffmpeg, shots)) {
        std::fprintf(stderr, "cannot make the shots\n");
        return 1;
    }
    const std::vector<qint64> ownShotCuts = parseSceneCuts(
        bench::wait(service.stderrLines(withFilter(sceneDetectArgs(shots, 0, 16000, 10.0, {}), "scale=320:-2," + threshold))), 0);
    const std::vector<qint64> shotCuts = bench::wait(detectSceneCuts(service, shots, 0, 16000, 10.0));
    std::printf("eight generated shots: FFmpeg's own way cuts at %s; the command at %s\n", qPrintable(text(ownShotCuts)),
                qPrintable(text(shotCuts)));
    const bool same = cuts == ownCuts && shotCuts == ownShotCuts;
    std::printf("same cuts as FFmpeg's own way: %s\n", same ? "yes" : "NO");
    return same ? 0 : 1;
}
