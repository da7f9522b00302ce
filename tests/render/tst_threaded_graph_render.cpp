// The render graph built for a number of cores (its own graph thread count, the pieces' scales and
// the conversions around the grade sliced by swscale) against its plain form (threads left to
// FFmpeg, FFmpeg's own conversions): real renders of a small graded reel with a LUT, two overlay
// videos and captions, whose decoded frames must be the same, byte for byte.

#include "app/render/cube_lut.h"
#include "app/render/reel_command.h"
#include "tests/support/clip_generator.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Runs FFmpeg quietly; empty when it succeeded, else the end of its message.
QString runFfmpeg(const QStringList& args) {
    QProcess p;
    // The log level leaves only errors on stderr, so the text returned on failure isn't buried in
    // progress lines. -y lets a render replace an existing output without asking, and -nostdin
    // keeps FFmpeg from waiting on input.
    p.start(ffmpegPath(), QStringList{"-hide_banner", "-loglevel", "error", "-y", "-nostdin"} + args);
    if (!p.waitForFinished(180000)) return QStringLiteral("timeout");
    // The exit code means something only after a normal exit, so a crash is told apart by the
    // status first.
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return {};
    return QStringLiteral("failed: ") + QString::fromUtf8(p.readAllStandardError()).right(1500);
}

// The first video stream of a file decoded to raw yuv420p frames, and their count.
struct RawFrames {
    QByteArray bytes;
    // -1 marks a decode that failed or whose bytes don't divide into whole frames.
    int count = 0;
};
RawFrames decodedFrames(const QString& file, int width, int height) {
    QProcess p;
    p.start(ffmpegPath(), {"-hide_banner", "-loglevel", "error", "-nostdin", "-i", file, "-map", "0:v:0", "-f", "rawvideo",
                           "-pix_fmt", "yuv420p", "-"});
    p.waitForFinished(120000);
    RawFrames out;
    out.bytes = p.readAllStandardOutput();
    // yuv420p holds a full luma plane and two chroma planes of a quarter its size, so 1.5 bytes
    // per pixel: 478x850 gives 609450 bytes a frame. This holds for even widths and heights only.
    const qsizetype frame = qsizetype(width) * height * 3 / 2;
    out.count = p.exitCode() == 0 && out.bytes.size() % frame == 0 ? int(out.bytes.size() / frame) : -1;
    return out;
}

// The first frame (from 0) where two decodes differ, or -1.
int firstDifferentFrame(const RawFrames& a, const RawFrames& b, int width, int height) {
    const qsizetype frame = qsizetype(width) * height * 3 / 2;
    // Both counts must be real ones, which the test checks before calling: a count of -1 would
    // skip the loop.
    const int n = std::min(a.count, b.count);
    for (int i = 0; i < n; ++i) {
        if (a.bytes.mid(i * frame, frame) != b.bytes.mid(i * frame, frame)) return i;
    }
    // When one decode is longer and the shared frames match, the answer is the first frame that
    // only the longer one has: 38 against 40 frames gives 38.
    return a.count == b.count ? -1 : n;
}

// A warm look that moves every channel: lifted reds, bent greens, cooler blues.
QByteArray warmCube() {
    CubeLut lut;
    lut.size = 17;
    // Red runs fastest and blue slowest, the order of entries in a .cube file. The loops append 17
    // x 17 x 17 = 4913 triples, which must agree with lut.size.
    for (int b = 0; b < 17; ++b) {
        for (int g = 0; g < 17; ++g) {
            for (int r = 0; r < 17; ++r) {
                // Red starts at 0.04 and is clipped near the top: r = 13 gives about 0.934, while
                // r = 14 would give 1.0025 and becomes 1.
                lut.data.push_back(float(std::min(1.0, 0.04 + 1.1 * r / 16.0)));
                // The power keeps 0 and 1 in place and darkens the middle: g = 8 gives about 0.41
                // instead of 0.5.
                lut.data.push_back(float(std::pow(g / 16.0, 1.3)));
                lut.data.push_back(float(std::min(1.0, 0.08 + 0.8 * b / 16.0)));
            }
        }
    }
    return writeCubeLut(lut).toUtf8();
}

// The one line of dialogue lasts 5 s, longer than the 1.6 s reel, so text is drawn over the whole
// render.
const char* kCaptions =
    "[Script Info]\nScriptType: v4.00+\nPlayResX: 1080\nPlayResY: 1920\n\n[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
    "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, "
    "MarginV, Encoding\n"
    "Style: Default,DejaVu Sans,96,&H00FFFFFF,&H00FFFFFF,&H00000000,&H80000000,1,0,0,0,100,100,0,0,1,6,2,2,40,40,300,1\n\n"
    "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
    "Dialogue: 0,0:00:00.00,0:00:05.00,Default,,0,0,0,,SAMA PERSIS\n";

// Lossless H.264 in yuv420p: the decoded frames are the graph's own.
const QStringList kLossless{"-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p"};

}  // namespace

// The inputs are made once in initTestCase, then each data row builds two commands from the same
// reel, checks their arguments, renders both and compares the decoded frames.
class TestThreadedGraphRender : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void sameFramesAsThePlainGraph_data();
    void sameFramesAsThePlainGraph();

private:
    TempDir dir_;
    // Paths set by initTestCase and only read by the rows.
    QString clipA_, clipB_, overlay1_, overlay2_, lut_, captions_;
};

void TestThreadedGraphRender::initTestCase() {
    QString error;
    clipA_ = makeClip(dir_.path(), "a", ClipSpec{ClipContent::VideoAndAudio, 640, 360, 800, 25}, &error);
    // A failed check here makes Qt Test skip the rows, so they never run with an empty path.
    QVERIFY2(!clipA_.isEmpty(), qPrintable(error));
    clipB_ = makeClip(dir_.path(), "b", ClipSpec{ClipContent::VideoAndAudio, 360, 640, 800, 25, 48000, 2, 660}, &error);
    QVERIFY2(!clipB_.isEmpty(), qPrintable(error));
    overlay1_ = makeClip(dir_.path(), "over1", ClipSpec{ClipContent::Video, 320, 180, 1600, 25}, &error);
    QVERIFY2(!overlay1_.isEmpty(), qPrintable(error));
    overlay2_ = makeClip(dir_.path(), "over2", ClipSpec{ClipContent::Video, 256, 144, 1600, 25}, &error);
    QVERIFY2(!overlay2_.isEmpty(), qPrintable(error));
    lut_ = dir_.writeFile("warm.cube", warmCube());
    captions_ = dir_.writeFile("captions.ass", kCaptions);
}

void TestThreadedGraphRender::sameFramesAsThePlainGraph_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("reframe");
    QTest::addColumn<int>("cores");
    QTest::addColumn<int>("slicedScales");  // of the two pieces' layouts
    // The last column counts both pieces together: one sliced scale per piece gives 2, and the
    // blurred canvas is expected to have two per piece, hence 4.
    QTest::newRow("1080x1920, centre crop, 15 cores") << 1080 << 1920 << int(ReframeMode::center) << 15 << 2;
    QTest::newRow("720x1280, blurred canvas, 8 cores") << 720 << 1280 << int(ReframeMode::fitBlur) << 8 << 4;
    QTest::newRow("1080x1080, black bands, 4 cores") << 1080 << 1080 << int(ReframeMode::fitBlack) << 4 << 2;
    // Half of 478 is 239 and half of 850 is 425, so this row has chroma planes of odd width and
    // height.
    QTest::newRow("478x850, manual crop, 6 cores") << 478 << 850 << int(ReframeMode::manual) << 6 << 2;
}

void TestThreadedGraphRender::sameFramesAsThePlainGraph() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, reframe);
    QFETCH(int, cores);
    QFETCH(int, slicedScales);
    // Size and cores differ between rows, so no row writes over another's renders, as in
    // 1080x1920-15-plain.mp4.
    const QString tag = QStringLiteral("%1x%2-%3").arg(width).arg(height).arg(cores);

    ReelCommandInputs in;
    in.width = width;
    in.height = height;
    in.fps = 25;
    in.draft.reframe = ReframeMode(reframe);
    // Each segment takes 0 to 800 ms of its source, which makes a reel of 1.6 s, or 20 frames a
    // piece at 25 fps.
    in.draft.segments = {ReelSegment{"s1", "A", SegmentType::hook, 0, 800, {}, 0.3, 0.6},
                         ReelSegment{"s2", "B", SegmentType::clip, 0, 800, {}, 0.7, 0.4}};
    in.sources = {{"A", SourceMedia{clipA_, true}}, {"B", SourceMedia{clipB_, true}}};
    in.document.mix.normalize = false;
    in.document.tracks = {TimelineTrack{"video-1", TrackKind::video, "V1"}, TimelineTrack{"video-2", TrackKind::video, "V2"}};
    VideoClip first;
    first.id = "ov1";
    first.trackId = "video-1";
    first.path = overlay1_;
    first.durationMs = 1600;
    first.x = 0.3;
    first.y = 0.25;
    first.width = 0.45;
    first.useAudio = false;
    // Starting from a copy keeps useAudio off; what differs is set below.
    VideoClip second = first;
    second.id = "ov2";
    second.trackId = "video-2";
    second.path = overlay2_;
    // The second overlay runs from 400 to 1200 ms, so it appears and vanishes inside the reel and
    // spans the cut at 800 ms, while the first covers the full 1600 ms.
    second.startMs = 400;
    second.durationMs = 800;
    second.x = 0.7;
    second.y = 0.7;
    second.width = 0.3;
    in.document.videos = {first, second};
    in.captionsFile = captions_;
    in.lutFile = lut_;
    in.videoEncoderArgs = kLossless;

    in.outputPath = dir_.filePath(tag + "-plain.mp4");
    // The plain command must be built before processorCount is set, as the same inputs are reused.
    // After this only the core count and the output path change.
    const ReelCommand plain = buildReelCommand(in);
    in.processorCount = cores;
    in.outputPath = dir_.filePath(tag + "-threaded.mp4");
    const ReelCommand threaded = buildReelCommand(in);

    // The two forms differ where the threads are set, and only there.
    const GraphThreads threads = graphThreadsFor(cores);
    // Each row's core count must give a real graph thread count and more than one scaler thread,
    // or there would be no slicing to compare.
    QVERIFY(threads.graph > 0 && threads.scaler > 1);
    const QString graph = filterGraphOf(threaded.args);
    const QString n = QString::number(threads.scaler);
    QCOMPARE(graph.count(":flags=lanczos:threads=" + n) + graph.count(":flags=bicubic:threads=" + n), slicedScales);
    // These are the two conversions around the grade. Excluding commas and semicolons keeps a
    // match inside one filter, so the threads option must belong to the scale that directly
    // precedes a format.
    QCOMPARE(graph.count(QRegularExpression("scale=[^,;]*threads=" + n + ",format=")), 2);
    QVERIFY(!filterGraphOf(plain.args).contains(QLatin1String("threads")));
    const qsizetype at = threaded.args.indexOf(QStringLiteral("-filter_complex_threads"));
    // The option must be found before its value is read from the next argument.
    QVERIFY(at >= 0);
    QCOMPARE(threaded.args.at(at + 1), QString::number(threads.graph));
    QVERIFY(!plain.args.contains(QStringLiteral("-filter_complex_threads")));

    for (const ReelCommand* c : {&plain, &threaded}) {
        const QString failure = runFfmpeg(c->args);
        QVERIFY2(failure.isEmpty(), qPrintable(failure + "\n" + filterGraphOf(c->args).left(1500)));
    }
    // The output path is taken as the last argument of each command.
    const RawFrames before = decodedFrames(plain.args.last(), width, height);
    const RawFrames after = decodedFrames(threaded.args.last(), width, height);
    // The fixed count also rejects a failed decode, which two equal counts of -1 would let
    // through.
    QCOMPARE(before.count, 40);  // 1.6 s at 25 fps
    QCOMPARE(after.count, before.count);
    const int differs = firstDifferentFrame(before, after, width, height);
    QVERIFY2(differs < 0, qPrintable(QStringLiteral("frame %1 differs").arg(differs)));
}

// The moc output included below is needed because a Q_OBJECT class is defined in this source file,
// and it must come after that class.
CUTLOOM_TEST_MAIN(TestThreadedGraphRender)
#include "tst_threaded_graph_render.moc"
