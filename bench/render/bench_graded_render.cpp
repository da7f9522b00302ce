// A graded 1080x1920 reel (60 s by default: pieces of 10 s from two sources, two overlay videos,
// burnt-in captions and a 33-point .cube grade through lut3d) rendered from the command that
// buildReelCommand makes, against one x264 encode of that reel's own frames with the same encoder
// settings, in the same run.
//
// The encode-only reference: the builder's graph renders its frames once into a rawvideo NUT file
// (decoding it costs a copy, nothing more), and FFmpeg encodes that file's picture with the render's
// own video encoder arguments, frame rate and length. The render also encodes its sound (AAC); the
// reference encodes the picture only. Also printed, same run: the graph without the grade, and the
// graph with the grade as a bare lut3d (FFmpeg then picks the conversions around it itself), and
// the processor time of each side (on a loaded machine the wall times follow the processor share).
// Last before the ratio: the graph into a null sink, alone and beside the reference encode (two
// processes at once). FFmpeg 5.1 filters and encodes one run's frames one after the other on its main
// thread; the side-by-side figure is what a run reaches at best when the two overlap.
// The graded render is built for the cores this process may use (taskset narrows them) and, in each
// round, set against the encode and against the graph's plain form (no thread counts of its own,
// FFmpeg's own conversions around lut3d), which gives the same picture. Those figures are printed
// round by round; the others are the first round's.
// Inputs are made with lavfi (short, small sources, reused by several pieces). The raw frames take
// about 93 MB per second of reel on disk while the bench runs.
//
//   bench_graded_render [seconds] [rounds]   (default 60 and 3)

#include "app/render/cube_lut.h"
#include "app/render/filter_text.h"
#include "app/render/reel_command.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/tool_locator.h"
#include "bench/bench_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>

using namespace cutloom;

namespace {

const QStringList kQuiet{"-hide_banner", "-loglevel", "error", "-y", "-nostdin"};

// A warm look: lifted, warmer reds, slightly crushed greens, cooler shadows in blue.
CubeLut warmGrade() {
    CubeLut lut;
    lut.size = 33;
    lut.data.reserve(3 * 33 * 33 * 33);
    for (int b = 0; b < 33; ++b) {
        for (int g = 0; g < 33; ++g) {
            for (int r = 0; r < 33; ++r) {
                const double R = r / 32.0, G = g / 32.0, B = b / 32.0;
                lut.data.push_back(float(std::min(1.0, 0.03 + 1.08 * R)));
                lut.data.push_back(float(std::pow(G, 1.1)));
                lut.data.push_back(float(std::min(1.0, 0.06 + 0.85 * B)));
            }
        }
    }
    return lut;
}

// The same command with the grade's chain reduced to a bare lut3d, as the graph had it before.
QStringList withBareGrade(QStringList args, const QString& lutFile) {
    const qsizetype at = args.indexOf(QStringLiteral("-filter_complex"));
    if (at < 0 || at + 1 >= args.size()) return {};
    const QString lut = QStringLiteral("lut3d=file=") + quoteFilterPath(lutFile);
    const QRegularExpression chain(QStringLiteral("\\[(\\w+)\\][^;\\[]*") + QRegularExpression::escape(lut) +
                                   QStringLiteral("[^;\\[]*\\[vl\\]"));
    QString graph = args[at + 1];
    const QRegularExpressionMatch m = chain.match(graph);
    if (!m.hasMatch()) return {};
    graph.replace(m.capturedStart(), m.capturedLength(), '[' + m.captured(1) + ']' + lut + QStringLiteral("[vl]"));
    args[at + 1] = graph;
    return args;
}

// The command's inputs and graph (everything up to its last map) followed by `outputs`; empty when
// the command has no sound map.
QStringList withOutputs(const QStringList& args, const QStringList& outputs) {
    const qsizetype at = args.indexOf(QStringLiteral("[aout]"));
    return at < 0 ? QStringList{} : args.mid(0, at + 1) + outputs;
}

// The graph's outputs as raw frames and PCM sound in `file`.
QStringList toRawFrames(const QStringList& args, int fps, const QString& total, const QString& file) {
    return withOutputs(args, {"-c:v", "rawvideo", "-c:a", "pcm_s16le", "-r", QString::number(fps), "-t", total, "-f",
                              "nut", file});
}

// The graph's outputs sent to FFmpeg's null sink.
QStringList toNullSink(const QStringList& args) { return withOutputs(args, {"-f", "null", "-"}); }

// User and system time of the finished child processes so far, in seconds.
double childProcessorSeconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = std::max(1, argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 60);
    const int rounds = std::max(1, argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 3);
    const int cores = std::max(1, QThread::idealThreadCount());
    const auto locator = std::make_shared<ToolLocator>(ToolLocator::forApplication({}, QString()));
    const QString ffmpeg = locator->require(Tool::ffmpeg);
    const QString ffprobe = locator->require(Tool::ffprobe);
    const int W = 1080, H = 1920, fps = 30;

    QTemporaryDir dir;
    const QString a = dir.filePath("a.mp4");
    const QString b = dir.filePath("b.mp4");
    const int pieceSeconds = std::min(10, seconds);
    for (const auto& [file, tone] : {std::pair{a, 440}, std::pair{b, 660}}) {
        if (!bench::runSync(ffmpeg, kQuiet + QStringList{"-f", "lavfi", "-i",
                                        QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=%1").arg(pieceSeconds),
                                        "-f", "lavfi", "-i",
                                        QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=%2").arg(tone).arg(pieceSeconds),
                                        "-c:v", "libx264", "-preset", "veryfast", "-crf", "30", "-pix_fmt", "yuv420p",
                                        "-c:a", "aac", "-shortest", file})) {
            std::fprintf(stderr, "could not make the sources\n");
            return 1;
        }
    }
    const QString over1 = dir.filePath("over1.mp4");
    const QString over2 = dir.filePath("over2.mp4");
    for (const auto& [file, pattern] : {std::pair{over1, "testsrc"}, std::pair{over2, "smptehdbars"}}) {
        if (!bench::runSync(ffmpeg, kQuiet + QStringList{"-f", "lavfi", "-i",
                                        QStringLiteral("%1=size=640x360:rate=30:duration=%2").arg(pattern).arg(seconds),
                                        "-c:v", "libx264", "-preset", "veryfast", "-crf", "30", "-pix_fmt", "yuv420p", file})) {
            std::fprintf(stderr, "could not make the overlay videos\n");
            return 1;
        }
    }
    const QString captions = dir.filePath("captions.ass");
    const QString lut = dir.filePath("grade.cube");
    {
        QFile f(lut);
        if (!bench::writeCaptionFile(captions, seconds) || !f.open(QIODevice::WriteOnly) ||
            f.write(writeCubeLut(warmGrade()).toUtf8()) < 0) {
            std::fprintf(stderr, "could not write the captions or the LUT\n");
            return 1;
        }
    }

    const QStringList encoder =
        videoEncoderArgs(VideoEncoder::x264, RenderQuality::standard, VideoEncoderOptions{fps, false, qint64(W) * H, false});
    ReelCommandInputs in;
    in.width = W;
    in.height = H;
    in.fps = fps;
    in.draft.reframe = ReframeMode::center;
    int pieces = 0;
    for (int start = 0; start < seconds; start += pieceSeconds, ++pieces) {
        const qint64 length = 1000LL * std::min(pieceSeconds, seconds - start);
        in.draft.segments.push_back(ReelSegment{QStringLiteral("s%1").arg(pieces), pieces % 2 ? "B" : "A",
                                                SegmentType::clip, 0, length});
    }
    in.sources = {{"A", SourceMedia{a, true}}, {"B", SourceMedia{b, true}}};
    in.document.mix.normalize = false;
    in.document.tracks = {TimelineTrack{"video-1", TrackKind::video, "V1"}, TimelineTrack{"video-2", TrackKind::video, "V2"}};
    VideoClip first;
    first.id = "ov1";
    first.trackId = "video-1";
    first.path = over1;
    first.durationMs = 1000LL * seconds;
    first.x = 0.28;
    first.y = 0.2;
    first.width = 0.45;
    first.useAudio = false;
    VideoClip second = first;
    second.id = "ov2";
    second.trackId = "video-2";
    second.path = over2;
    second.startMs = 250LL * seconds;
    second.durationMs = 500LL * seconds;
    second.x = 0.72;
    second.y = 0.72;
    in.document.videos = {first, second};
    in.captionsFile = captions;
    in.videoEncoderArgs = encoder;
    in.outputPath = dir.filePath("graded.mp4");
    in.processorCount = cores;

    ReelCommandInputs ungradedIn = in;
    ungradedIn.outputPath = dir.filePath("ungraded.mp4");
    const ReelCommand ungraded = buildReelCommand(ungradedIn);
    in.lutFile = lut;
    const ReelCommand graded = buildReelCommand(in);
    ReelCommandInputs plainIn = in;
    plainIn.processorCount = 0;
    plainIn.outputPath = dir.filePath("graded-plain.mp4");
    const ReelCommand plain = buildReelCommand(plainIn);
    const QString total = secondsText(graded.durationMs);
    QStringList bare = withBareGrade(graded.args, lut);
    if (!bare.isEmpty()) bare.last() = dir.filePath("bare.mp4");

    // Wall time in seconds (negative when FFmpeg failed); the processor time FFmpeg used goes to `cpu`.
    const auto timed = [&](const QStringList& args, double* cpu = nullptr) {
        const double before = childProcessorSeconds();
        QElapsedTimer t;
        t.start();
        if (!bench::runSync(ffmpeg, kQuiet + args)) return -1.0;
        const double wall = t.nsecsElapsed() / 1e9;
        if (cpu) *cpu = childProcessorSeconds() - before;
        return wall;
    };
    const QString frames = dir.filePath("frames.nut");
    const double graphAlone = timed(toRawFrames(graded.args, fps, total, frames));
    if (graphAlone < 0) {
        std::fprintf(stderr, "the graph could not render its frames\n");
        return 1;
    }
    const QString reference = dir.filePath("reference.mp4");
    QStringList encodeOnly{"-i", frames, "-map", "0:v"};
    encodeOnly << encoder << "-r" << QString::number(fps) << "-t" << total << "-movflags" << "+faststart" << reference;

    // The graph of the graded render into a null sink, and that graph and the reference encode run at
    // the same time: wall time until both have ended (negative when either failed).
    const QStringList graphToNull = toNullSink(graded.args);
    const auto sideBySide = [&] {
        QElapsedTimer t;
        t.start();
        QProcess graph, encode;
        graph.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        encode.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        graph.start(ffmpeg, kQuiet + graphToNull);
        encode.start(ffmpeg, kQuiet + encodeOnly);
        const bool graphOk = bench::endedWell(graph);
        const bool encodeOk = bench::endedWell(encode);
        return graphOk && encodeOk ? t.nsecsElapsed() / 1e9 : -1.0;
    };

    const GraphThreads threads = graphThreadsFor(cores);
    std::printf("cores: %d (graph threads %d, scaler threads %d)\n", cores, threads.graph, threads.scaler);
    std::fflush(stdout);
    double encodeS = 0, gradedS = 0, ungradedS = 0, bareS = 0, nullS = 0, besideS = 0;
    double encodeCpu = 0, gradedCpu = 0, ungradedCpu = 0, bareCpu = 0;
    double ratioSum = 0, plainRatioSum = 0;
    for (int round = 0; round < rounds; ++round) {
        double ec = 0, gc = 0, pc = 0;
        const double e = timed(encodeOnly, &ec);
        const double g = timed(graded.args, &gc);
        const double p = timed(plain.args, &pc);
        if (e < 0 || g < 0 || p < 0) {
            std::fprintf(stderr, "a render failed\n");
            return 1;
        }
        std::printf("round %d: encode %.2f s; graded render %.2f s, ratio %.2f (processor %.2f); plain graph %.2f s, "
                    "ratio %.2f (processor %.2f); goal at most 2, %d cores\n",
                    round + 1, e, g, g / e, gc / ec, p, p / e, pc / ec, cores);
        std::fflush(stdout);
        ratioSum += g / e;
        plainRatioSum += p / e;
        if (round > 0) continue;
        encodeS = e;
        gradedS = g;
        encodeCpu = ec;
        gradedCpu = gc;
        ungradedS = timed(ungraded.args, &ungradedCpu);
        bareS = bare.isEmpty() ? 0 : timed(bare, &bareCpu);
        nullS = graphToNull.isEmpty() ? -1 : timed(graphToNull);
        besideS = sideBySide();
        if (ungradedS < 0 || bareS < 0 || nullS < 0 || besideS < 0) {
            std::fprintf(stderr, "a render failed\n");
            return 1;
        }
    }
    std::printf("reel: %d x %d at %d fps, %d pieces, 2 overlay videos, captions, 33-point grade; %s s (graded render "
                "%.3f s long, reference %.3f s)\n",
                W, H, fps, pieces, qPrintable(total), bench::probeSeconds(ffprobe, in.outputPath),
                bench::probeSeconds(ffprobe, reference));
    std::printf("first round:\n");
    std::printf("graph alone into raw frames on disk: %.2f s\n", graphAlone);
    std::printf("x264 encode of those frames: %.2f s (processor %.1f s)\n", encodeS, encodeCpu);
    std::printf("render without the grade:    %.2f s (processor %.1f s; ratio %.2f, processor %.2f)\n", ungradedS,
                ungradedCpu, ungradedS / encodeS, ungradedCpu / encodeCpu);
    if (!bare.isEmpty()) {
        std::printf("render with a bare lut3d:    %.2f s (processor %.1f s; ratio %.2f, processor %.2f)\n", bareS, bareCpu,
                    bareS / encodeS, bareCpu / encodeCpu);
    }
    std::printf("graded render (built):       %.2f s (processor %.1f s; processor ratio %.2f)\n", gradedS, gradedCpu,
                gradedCpu / encodeCpu);
    std::printf("graph alone into a null sink: %.2f s; beside the encode: both done in %.2f s (ratio %.2f, with "
                "filtering and encoding at once)\n",
                nullS, besideS, besideS / encodeS);
    std::printf("mean of %d rounds, %d cores: ratio graded render/encode %.2f (goal at most 2, aim 1.3); plain graph %.2f\n",
                rounds, cores, ratioSum / rounds, plainRatioSum / rounds);
    return 0;
}
