// The measured looks in a real render: a piece stabilised from its own grey frames, its auto levels
// and the reel's colour match to a reference (baked into the grade table as the render service
// does) build a graph that FFmpeg accepts, and the reel keeps its length.

#include "app/analysis/stabilization.h"
#include "app/render/cube_lut.h"
#include "app/render/frame_grab.h"
#include "app/render/grade_lut.h"
#include "app/render/grade_match.h"
#include "app/render/reel_command.h"
#include "app/tools/ffmpeg_service.h"
#include "tests/support/clip_generator.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QFile>
#include <QProcess>

using namespace cutloom;
using namespace cutloom::test;

// Takes a generated clip through the path from measurement to finished file: frames are grabbed
// and analysed, the results go into a reel document, and the command built from it is run with
// FFmpeg. The order matters, because the match has to be computed before the grade table is
// written, and the table must be on disk before the command runs. The grabs are asynchronous, so
// each is waited for before its result is read.
class TestMeasuredLookRender : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void trackLevelsAndMatchKeepTheDuration();
};

void TestMeasuredLookRender::trackLevelsAndMatchKeepTheDuration() {
    TempDir dir;
    QString error;
    const QString clip = makeClip(dir.path(), "clip", ClipSpec{ClipContent::VideoAndAudio, 320, 240, 2000, 30}, &error);
    QVERIFY2(!clip.isEmpty(), qPrintable(error));
    // 40 ms at 25 frames per second is exactly one frame, so the png is a single still picture.
    const QString reference = makeClip(dir.path(), "reference", ClipSpec{ClipContent::Video, 160, 120, 40, 25, 48000, 2, 440, "png"}, &error);
    QVERIFY2(!reference.isEmpty(), qPrintable(error));
    const FfmpegService ffmpeg(std::make_shared<ToolLocator>(ToolLocator::forApplication({}, QString())));

    // The piece plays 0.5 .. 1.7 s of the clip.
    const auto grey = grabGrayFrames(ffmpeg, clip, 1200, 500);
    QVERIFY(waitForFuture(grey));
    const StabilizationTrack track = analyzeStabilizationFrames(grey.result(), 0.5);
    // 1.2 s at 30 frames per second makes 36 frames, one track point for each.
    QCOMPARE(track.points.size(), std::size_t(36));
    QList<QByteArray> frames;
    std::vector<MatchFrame> sampled;
    for (int j = 0; j < 8; ++j) {
        // Samples the middle of eight equal slices of the piece. A slice is 150 ms, so the times
        // are 575, 725, ... 1625, which keeps clear of both cut points.
        const auto frame = grabRawFrame(ffmpeg, clip, 500 + (2 * j + 1) * 1200 / 16, 160);
        QVERIFY(waitForFuture(frame));
        frames << frame.result().bytes;
        // The same bytes feed the auto levels and the match, so both are measured on the same
        // pictures.
        sampled.push_back({frame.result().bytes, std::nullopt, 0, 0});
    }
    const auto picture = grabRawFrame(ffmpeg, reference, std::nullopt);
    QVERIFY(waitForFuture(picture));
    const GradeMatch match = computeGradeMatch({sampled, std::nullopt, picture.result().bytes, reference});

    ReelCommandInputs in;
    in.width = 180;
    in.height = 320;
    in.fps = 30;
    // Source times in milliseconds, the same 500..1700 that was measured above; at normal speed
    // this gives the 1200 ms expected below.
    in.draft.segments = {ReelSegment{"s1", "A", SegmentType::clip, 500, 1700}};
    in.sources = {{"A", SourceMedia{clip, true}}};
    in.document.mix.normalize = false;
    SourceAdjustments a;
    a.stabilization = track;
    a.levels = autoLevels(frames);
    // Adjustments are keyed by the segment id "s1", while sources are keyed by the asset id "A".
    in.document.sourceAdjustments = {{"s1", a}};
    in.document.grade.match = match;
    // The command receives the match only as a table file. An empty result would mean that the
    // grade counted as neutral, and there would be nothing to write.
    const std::optional<CubeLut> lut = resolveGradeLut(in.document.grade, std::nullopt);
    QVERIFY(lut.has_value());
    QFile cube(dir.filePath("grade.cube"));
    QVERIFY(cube.open(QIODevice::WriteOnly));
    cube.write(writeCubeLut(*lut).toUtf8());
    // QFile buffers its writes; closing puts the whole table on disk before another process opens
    // it.
    cube.close();
    in.lutFile = cube.fileName();
    in.videoEncoderArgs = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    in.outputPath = dir.filePath("measured.mp4");
    const ReelCommand command = buildReelCommand(in);
    QCOMPARE(command.durationMs, qint64(1200));
    const QString graph = command.args.join(' ');
    // Looks for the filters in the joined arguments, because a render that silently dropped one of
    // the looks would still succeed and keep its length.
    QVERIFY(graph.contains(QStringLiteral("colorlevels=")));
    QVERIFY(graph.contains(QStringLiteral("lut3d=")));
    QVERIFY(graph.contains(QStringLiteral("crop=")));

    QProcess run;
    // -nostdin keeps FFmpeg from waiting for input and -y from asking about an existing file. With
    // the log level at error, the output shown on failure holds just the messages that matter.
    run.start(ffmpegPath(), QStringList{"-hide_banner", "-loglevel", "error", "-y", "-nostdin"} + command.args);
    QVERIFY(run.waitForFinished(120000));
    // The exit code means nothing after a crash, so the exit status is checked first.
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, run.readAllStandardError().right(1500).constData());
    const auto probe = probeFile(in.outputPath);
    QVERIFY(probe && probe->hasVideo());
    // Allows one frame at 30 per second plus 50 ms, about 0.083 s, since a container's duration
    // need not match the request exactly.
    QVERIFY2(qAbs(probe->durationSeconds - 1.2) <= 1.0 / 30 + 0.05, qPrintable(QString::number(probe->durationSeconds)));
}

CUTLOOM_TEST_MAIN(TestMeasuredLookRender)
#include "tst_measured_look_render.moc"
