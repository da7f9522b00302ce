// A 20-second 1080x1920 reel (two pieces of 10.5 s joined by a one-second dissolve, captions burnt
// in) rendered from the command that buildReelCommand makes, against a hand-written FFmpeg command
// that makes the same frames with the same encoder settings, in the same run. Prints both times and
// the ratio (builder / hand-written).
//
//   bench_reel_render [rounds]   (default 2; the best time of each side is kept)

#include "app/render/reel_command.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/tool_locator.h"
#include "bench/bench_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace cutloom;

// Makes two synthetic clips and a caption file in a temporary folder, builds the reel command
// once, then times both commands one after the other in each round. Both sides share the clips,
// the captions and the encoder and audio argument lists, so a change to those lists reaches both.
// A failed source, caption file or render returns 1 before the ratio is printed.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Text that is not a number converts to 0 and is raised to 1, so at least one round runs and
    // replaces the starting times.
    const int rounds = std::max(1, argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2);
    const auto locator = std::make_shared<ToolLocator>(ToolLocator::forApplication({}, QString()));
    const QString ffmpeg = locator->require(Tool::ffmpeg);
    const QString ffprobe = locator->require(Tool::ffprobe);

    QTemporaryDir dir;
    const QString a = dir.filePath("a.mp4");
    const QString b = dir.filePath("b.mp4");
    for (const auto& [file, tone] : {std::pair{a, 440}, std::pair{b, 660}}) {
        if (!bench::runSync(ffmpeg, {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                              "testsrc2=size=1920x1080:rate=30:duration=11", "-f", "lavfi", "-i",
                              QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=11").arg(tone), "-c:v",
                              "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", file})) {
            std::fprintf(stderr, "could not make the sources\n");
            return 1;
        }
    }
    const QString captions = dir.filePath("captions.ass");
    if (!bench::writeCaptionFile(captions, 20)) return 1;

    const QStringList encoder = videoEncoderArgs(VideoEncoder::x264, RenderQuality::standard, VideoEncoderOptions{});
    const QStringList audio{"-c:a", "aac", "-b:a", "192k", "-ar", "48000"};

    ReelCommandInputs in;
    in.draft.reframe = ReframeMode::center;
    // Times are in milliseconds. Two pieces of 10500 that overlap for 1000 last 10500 + 10500 -
    // 1000 = 20000, the 20 s used for the captions and the hand-written command.
    in.draft.segments = {ReelSegment{"s1", "A", SegmentType::hook, 0, 10500},
                         ReelSegment{"s2", "B", SegmentType::clip, 0, 10500}};
    in.sources = {{"A", SourceMedia{a, true}}, {"B", SourceMedia{b, true}}};
    SourceAdjustments dissolve;
    dissolve.transition = TransitionType::dissolve;
    dissolve.transitionMs = 1000;
    // The key is the id of the second segment, not of its source "B".
    in.document.sourceAdjustments = {{"s2", dissolve}};
    // The hand-written graph only crossfades the audio, so normalising stays off to keep the two
    // sides comparable.
    in.document.mix.normalize = false;
    in.captionsFile = captions;
    in.videoEncoderArgs = encoder;
    in.audioEncoderArgs = audio;
    in.outputPath = dir.filePath("built.mp4");
    // Built once, outside the timed loop, so the measurement covers FFmpeg's run and not the
    // making of its arguments.
    const ReelCommand built = buildReelCommand(in);

    // What a person would write for the same reel: centre crops to 9:16, the dissolve, the captions.
    const QString hand = dir.filePath("hand.mp4");
    // Halving, truncating and doubling keeps the crop width even: 1080 * 9 / 16 = 607.5 becomes
    // 606. Both inputs leave with the same size and frame rate, which xfade requires.
    const QString crop = QStringLiteral("crop=w='trunc(ih*9/16/2)*2':h=ih,scale=1080:1920:flags=lanczos,setsar=1,fps=30");
    // The offset is the first piece's length less the dissolve, 10.5 - 1 = 9.5 s. The audio
    // crossfade also lasts 1 s, so sound and picture both end at 20 s.
    QStringList handArgs{"-ss", "0", "-t", "10.5", "-i", a, "-ss", "0", "-t", "10.5", "-i", b, "-filter_complex",
                         "[0:v]" + crop + ",format=yuv420p[v0];[1:v]" + crop + ",format=yuv420p[v1];"
                         "[v0][v1]xfade=transition=dissolve:duration=1:offset=9.5,subtitles=filename='" + captions + "'[v];"
                         "[0:a][1:a]acrossfade=d=1[au]",
                         "-map", "[v]", "-map", "[au]"};
    handArgs << encoder << audio << "-r" << "30" << "-t" << "20" << "-movflags" << "+faststart" << hand;

    // Each round writes to the same two files, so -y is needed to overwrite them without a prompt.
    const QStringList quiet{"-hide_banner", "-loglevel", "error", "-y", "-nostdin"};
    double builtS = 1e9, handS = 1e9;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer t;
        t.start();
        if (!bench::runSync(ffmpeg, quiet + handArgs)) {
            std::fprintf(stderr, "the hand-written command failed\n");
            return 1;
        }
        handS = std::min(handS, t.nsecsElapsed() / 1e9);
        // Restarting drops the hand-written run's time from the second measurement.
        t.restart();
        if (!bench::runSync(ffmpeg, quiet + built.args)) {
            std::fprintf(stderr, "the built command failed\n");
            return 1;
        }
        builtS = std::min(builtS, t.nsecsElapsed() / 1e9);
    }
    // The probed lengths come from the last round's files and show whether both sides made a reel
    // of the same length.
    std::printf("reel: %.3f s (built), %.3f s (hand-written); outputs %.3f s and %.3f s long\n",
                built.durationMs / 1000.0, 20.0, bench::probeSeconds(ffprobe, in.outputPath), bench::probeSeconds(ffprobe, hand));
    std::printf("hand-written command: %.2f s\nbuildReelCommand:     %.2f s\nratio: %.2fx (goal: within 1.2x)\n", handS,
                builtS, builtS / handS);
    return 0;
}
