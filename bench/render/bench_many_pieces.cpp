// A reel of many short pieces (40 pieces of 300 ms by default, as "remove pauses" leaves a talk) from
// one 1080p source, rendered at 1080x1920 from the command that buildReelCommand makes for this
// machine's cores, against the same command with each input's decoder left at FFmpeg's own thread
// count (one a core), in the same run. Each piece is an input of its own; prints each side's peak
// memory (the FFmpeg process's own, from wait4) and wall time, and the ratios built / FFmpeg's own.
//
//   bench_many_pieces [pieces] [rounds]   (default 40 and 2; the best time of each side is kept)

#include "app/render/reel_command.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/tool_locator.h"
#include "bench/bench_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

using namespace cutloom;

namespace {

struct Measured {
    bool ok = false;
    double seconds = 0;
    long peakKb = 0;  // the child's own largest resident set
};

// Runs the program with its output dropped and waits for it with wait4, which gives that one
// child's peak memory (getrusage over all children would keep the largest of every run so far).
Measured runMeasured(const QString& program, const QStringList& args) {
    std::vector<QByteArray> owned{program.toLocal8Bit()};
    for (const QString& a : args) owned.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    Measured m;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid) {
            m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            m.peakKb = usage.ru_maxrss;
        }
    }
    m.seconds = t.nsecsElapsed() / 1e9;
    posix_spawn_file_actions_destroy(&actions);
    return m;
}

// The command with every "-threads N" before an input taken out: each decoder at FFmpeg's default.
QStringList withFfmpegsDecoderThreads(const QStringList& args) {
    QStringList out;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("-threads") && i + 2 < args.size()) {
            ++i;
            continue;
        }
        out << args[i];
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int pieces = std::max(2, argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 40);
    const int rounds = std::max(1, argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 2);
    const auto locator = std::make_shared<ToolLocator>(ToolLocator::forApplication({}, QString()));
    const QString ffmpeg = locator->require(Tool::ffmpeg);
    const QString ffprobe = locator->require(Tool::ffprobe);
    const int cores = std::max(1, QThread::idealThreadCount());

    QTemporaryDir dir;
    const qint64 pieceMs = 300;
    const QString source = dir.filePath("talk.mp4");
    const QString length = QString::number((pieces * pieceMs) / 1000 + 2);
    if (!bench::runSync(ffmpeg, {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                 "testsrc2=size=1920x1080:rate=30:duration=" + length, "-f", "lavfi", "-i",
                                 "sine=frequency=440:sample_rate=48000:duration=" + length, "-c:v", "libx264", "-preset",
                                 "ultrafast", "-g", "60", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", source})) {
        std::fprintf(stderr, "could not make the source\n");
        return 1;
    }

    ReelCommandInputs in;
    in.draft.reframe = ReframeMode::center;
    for (int i = 0; i < pieces; ++i) {
        in.draft.segments.push_back(ReelSegment{QStringLiteral("s%1").arg(i), "A", SegmentType::clip, i * pieceMs,
                                                (i + 1) * pieceMs});
    }
    in.sources = {{"A", SourceMedia{source, true}}};
    in.videoEncoderArgs = videoEncoderArgs(VideoEncoder::x264, RenderQuality::standard, VideoEncoderOptions{});
    in.processorCount = cores;
    in.outputPath = dir.filePath("built.mp4");
    const ReelCommand built = buildReelCommand(in);
    QStringList own = withFfmpegsDecoderThreads(built.args);
    own.last() = dir.filePath("own.mp4");

    const QStringList quiet{"-hide_banner", "-loglevel", "error", "-y", "-nostdin"};
    Measured best[2];
    for (int round = 0; round < rounds; ++round) {
        const QStringList* commands[2] = {&built.args, &own};
        for (int side = 0; side < 2; ++side) {
            const Measured m = runMeasured(ffmpeg, quiet + *commands[side]);
            if (!m.ok) {
                std::fprintf(stderr, "the %s command failed\n", side == 0 ? "built" : "FFmpeg-threaded");
                return 1;
            }
            if (round == 0 || m.seconds < best[side].seconds) best[side].seconds = m.seconds;
            best[side].peakKb = std::max(best[side].peakKb, m.peakKb);
            best[side].ok = true;
        }
    }
    std::printf("reel: %d pieces of %lld ms from one 1920x1080 source, 1080x1920 out, %d cores (%d decoder threads "
                "each); outputs %.3f s and %.3f s long\n",
                pieces, static_cast<long long>(pieceMs), cores, graphThreadsFor(cores).decoder,
                bench::probeSeconds(ffprobe, in.outputPath), bench::probeSeconds(ffprobe, own.last()));
    std::printf("decoders at FFmpeg's own threads: %.2f s, peak %.0f MB\n", best[1].seconds, best[1].peakKb / 1024.0);
    std::printf("buildReelCommand:                 %.2f s, peak %.0f MB\n", best[0].seconds, best[0].peakKb / 1024.0);
    std::printf("ratio built / FFmpeg's own: memory %.2f (goal at most 0.5), time %.2f (goal at most 1)\n",
                double(best[0].peakKb) / std::max(1L, best[1].peakKb), best[0].seconds / best[1].seconds);
    return 0;
}
