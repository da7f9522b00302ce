// What a failed or stuck FFmpeg run said went wrong: the cause line over a table of real error
// outputs, the input a run complained about, a progress run that stops advancing (a stand-in that
// complains about a file and then prints progress that never moves; paused time does not count),
// and the real FFmpeg writing to a full device.

#include "app/core/app_failure.h"
#include "app/core/bidi_text.h"
#include "app/l10n/catalogue_texts.h"
#include "app/l10n/localizations.h"
#include "app/tools/ffmpeg_errors.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/tool_texts.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_tool.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace cutloom;
using namespace cutloom::test;

namespace {

std::shared_ptr<const ToolLocator> locatorWith(const QString& ffmpeg) {
    return std::make_shared<ToolLocator>(ToolLocator::forApplication({{Tool::ffmpeg, ffmpeg}}, QString()));
}

QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

}  // namespace

class TestFfmpegErrors : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void causeLine_data();
    void causeLine();
    void explainedFailure_data();
    void explainedFailure();
    void complainedInput_data();
    void complainedInput();
    void stalledRunIsStoppedNamingTheFile();
    void pausedTimeIsNoStall();
    void advancingRunIsNoStall();
    void fullDeviceIsNamedAsNoSpace();
};

void TestFfmpegErrors::causeLine_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("cause");
    QTest::newRow("disk full, encoder statistics last")
        << "[mp4 @ 0x55] Starting second pass: moving the moov atom to the beginning of the file\n"
           "av_interleaved_write_frame(): No space left on device\n"
           "Error writing trailer of out.mp4: No space left on device\n"
           "frame=   30 fps=0.0 q=-1.0 Lsize=N/A time=00:00:01.00 bitrate=N/A speed=2.1x\n"
           "[libx264 @ 0x56] kb/s:1234.5\n"
           "[aac @ 0x57] Qavg: 1234.567\n"
           "Conversion failed!"
        << "Error writing trailer of out.mp4: No space left on device";
    QTest::newRow("missing input before the opening error")
        << "/m/gone.mp4: No such file or directory\nError opening input files: No such file or directory"
        << "Error opening input files: No such file or directory";
    QTest::newRow("unreadable input")
        << "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x5] moov atom not found\n/m/a.mp4: Invalid data found when processing input"
        << "/m/a.mp4: Invalid data found when processing input";
    QTest::newRow("permission refused")
        << "/out/x.mp4: Permission denied\nError opening output files: Permission denied"
        << "Error opening output files: Permission denied";
    QTest::newRow("refused option")
        << "Unrecognized option 'frobnicate'.\nError splitting the argument list: Option not found"
        << "Error splitting the argument list: Option not found";
    QTest::newRow("nothing known: last line, not the closing words")
        << "something odd\nlast words\n\nConversion failed!\n" << "last words";
    QTest::newRow("empty") << "" << "";
}

void TestFfmpegErrors::causeLine() {
    QFETCH(QString, output);
    QFETCH(QString, cause);
    QCOMPARE(ffmpegCauseLine(output), cause);
}

void TestFfmpegErrors::explainedFailure_data() {
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("french");  // the message read after a change of language to French
    const QString failed = tooltexts::exitedWithCode("ffmpeg", 1);
    const auto fr = lookupAppLocalizations(QStringLiteral("fr"));
    const QString failedFr = tooltexts::exitedWithCodeText("ffmpeg", 1).in(*fr);
    QTest::newRow("no space, folder known")
        << "Error writing trailer: No space left on device\n[aac @ 0x1] Qavg: 12.0" << "/disk/renders"
        << defaultLocalizations()->diskFull(displayPath("/disk/renders")) << fr->diskFull(displayPath("/disk/renders"));
    QTest::newRow("no space, no folder") << "Error writing trailer: No space left on device\n[aac @ 0x1] Qavg: 12.0"
                                         << "" << failed + ": " + leftToRightIsolate("Error writing trailer: No space left on device")
                                         << failedFr + ": " + leftToRightIsolate("Error writing trailer: No space left on device");
    QTest::newRow("unreadable") << "/m/a.png: Invalid data found when processing input\nConversion failed!" << "/x"
                                << failed + ": " + leftToRightIsolate("/m/a.png: Invalid data found when processing input")
                                << failedFr + ": " + leftToRightIsolate("/m/a.png: Invalid data found when processing input");
}

void TestFfmpegErrors::explainedFailure() {
    QFETCH(QString, detail);
    QFETCH(QString, folder);
    QFETCH(QString, message);
    QFETCH(QString, french);
    // As FFmpeg's runs fail: with the text their message was made from.
    const ProcessFailure explained = explainedFfmpegFailure(
        failureIn<ProcessFailure>(tooltexts::exitedWithCodeText("ffmpeg", 1), 1, detail), folder);
    QCOMPARE(explained.message(), message);
    QCOMPARE(explained.exitCode(), std::optional<int>(1));
    QCOMPARE(explained.detail(), std::optional<QString>(detail));
    // A job's row shows it again after a change of language: FFmpeg's own line stays as it wrote it.
    QCOMPARE(explained.messageText().in(*lookupAppLocalizations(QStringLiteral("fr"))), french);
    // A program that never ran has nothing of its own to say.
    const ProcessFailure unstarted(tooltexts::cannotRun("ffmpeg"), std::nullopt, detail);
    QCOMPARE(explainedFfmpegFailure(unstarted, folder).message(), unstarted.message());
    // One that a signal stopped is named as stopped; its last line is only where it had got to.
    const ProcessFailure killed(tooltexts::exitedWithCode("ffmpeg", -9), -9, detail);
    QCOMPARE(killed.message(), defaultLocalizations()->toolStoppedBySignal("ffmpeg", 9));
    QCOMPARE(explainedFfmpegFailure(killed, folder).message(), killed.message());
}

void TestFfmpegErrors::complainedInput_data() {
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("input");  // empty: none
    const QStringList inputs{"/m/clip.mp4", "stickers/s.png", "stickers/t.png"};
    QTest::newRow("by path") << inputs << QStringList{"stickers/s.png: Invalid data found when processing input"}
                             << "/work/stickers/s.png";
    // What FFmpeg 5.1 writes for a sticker of random bytes looped as a still.
    QTest::newRow("by decoder, after the input was described")
        << inputs
        << QStringList{"Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '/m/clip.mp4':", "  Stream #0:0(und): Video: h264 (High)",
                       "[png @ 0x5600d54c1300] Invalid PNG signature 0x2D9271742547271D.",
                       "Input #1, image2, from 'stickers/s.png':", "  Stream #1:0: Video: png, none(pc), 30 fps",
                       "Input #2, png_pipe, from 'stickers/t.png':", "  Stream #2:0: Video: png, rgba, 30 fps",
                       "Stream mapping:", "  Stream #0:0 (h264) -> overlay", "  Stream #2:0 (png) -> overlay",
                       "Error while decoding stream #1:0: Invalid data found when processing input",
                       "[image2 @ 0x5600d54c01c0] Could not find codec parameters"}
        << "/work/stickers/s.png";
    QTest::newRow("a decoder two inputs share names none")
        << inputs
        << QStringList{"Input #1, image2, from 'stickers/s.png':", "  Stream #1:0: Video: png", "Input #2, image2, from 'stickers/t.png':",
                       "  Stream #2:0: Video: png", "Stream mapping:", "  Stream #1:0 (png) -> overlay",
                       "[png @ 0x5600d55ab000] Invalid PNG signature 0x2D9271742547271D."}
        << "";
    QTest::newRow("the output and the encoder are no input")
        << inputs << QStringList{"Output #0, mp4, to 'out.part.mp4':", "[libx264 @ 0x1] using cpu capabilities"} << "";
}

void TestFfmpegErrors::complainedInput() {
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, lines);
    QFETCH(QString, input);
    FfmpegComplaints complaints(inputs, QStringLiteral("/work"));
    for (const QString& line : lines) complaints.feed(line);
    QCOMPARE(complaints.lastComplainedInput(), input.isEmpty() ? std::nullopt : std::optional<QString>(input));
}

namespace {
// A stand-in FFmpeg that complains about its second input on its error output, then reports
// progress forever without moving. Its process id goes to `pidFile`.
QString stuckFfmpeg(const QString& folder, const QString& pidFile) {
    return writeFakeTool(folder, "ffmpeg",
                         QStringLiteral("echo $$ > '%1'\n"
                                        "for a; do if [ \"$prev\" = -i ]; then last_input=\"$a\"; fi; prev=\"$a\"; done\n"
                                        "echo \"$last_input: Invalid data found when processing input\" >&2\n"
                                        "while :; do printf 'out_time_us=0\\nprogress=continue\\n'; sleep 0.05; done\n")
                             .arg(pidFile));
}
}  // namespace

void TestFfmpegErrors::stalledRunIsStoppedNamingTheFile() {
    TempDir dir;
    const QString pidFile = dir.filePath("pid");
    FfmpegService ffmpeg(locatorWith(stuckFfmpeg(dir.filePath("bin"), pidFile)));
    FfmpegRunOptions options;
    options.stallLimitMs = 800;
    options.workingFolder = dir.path();
    const QFuture<void> run = ffmpeg.runWithProgress({"-i", "/m/clip.mp4", "-i", "stickers/broken.png", "out.mp4"},
                                                     makeCancelToken(), 1000, {}, options);
    const std::optional<StalledFailure> failure = failureOf<StalledFailure>(run, 30000);
    QVERIFY(failure);
    const QString file = QDir(dir.path()).filePath("stickers/broken.png");
    // The message names the file by its name, which a narrow row shows whole; the path is kept.
    QCOMPARE(failure->message(), defaultLocalizations()->renderStalledOnFile(1, displayPath(QStringLiteral("broken.png"))));
    // The job's row shows it again in the language of the moment.
    const auto arabic = lookupAppLocalizations(QStringLiteral("ar"));
    QCOMPARE(failure->messageText().in(*arabic), arabic->renderStalledOnFile(1, displayPath(QStringLiteral("broken.png"))));
    QCOMPARE(failure->input(), std::optional<QString>(file));
    QVERIFY(failure->detail() && failure->detail()->contains("Invalid data found"));
    // The stand-in is really stopped, not left running behind the failure.
    bool ok = false;
    const qint64 pid = readAll(pidFile).toLongLong(&ok);
    QVERIFY(ok && pid > 0);
    QVERIFY(waitUntil([pid] { return !processAlive(pid); }, 10000));
}

void TestFfmpegErrors::pausedTimeIsNoStall() {
    TempDir dir;
    const QString pidFile = dir.filePath("pid");
    FfmpegService ffmpeg(locatorWith(stuckFfmpeg(dir.filePath("bin"), pidFile)));
    auto pause = makePauseSignal();
    FfmpegRunOptions options;
    options.stallLimitMs = 1500;
    options.pause = pause;
    const QFuture<void> run = ffmpeg.runWithProgress({"-i", "a.png", "out.mp4"}, makeCancelToken(), 1000, {}, options);
    QVERIFY(waitUntil([&] { return !readAll(pidFile).isEmpty(); }, 10000));
    // The pause reaches the child and the watch at once (both follow the signal directly).
    pause->setValue(true);
    const qint64 pid = readAll(pidFile).toLongLong();
    // Paused for twice the limit: still running, and stopped only after it went on again.
    QVERIFY(!waitUntil([&] { return run.isFinished(); }, 3000));
    QVERIFY(processAlive(pid));
    pause->setValue(false);
    QVERIFY(failureOf<StalledFailure>(run, 30000));
    QVERIFY(waitUntil([pid] { return !processAlive(pid); }, 10000));
}

void TestFfmpegErrors::advancingRunIsNoStall() {
    TempDir dir;
    // Slower than the limit in all, but every step advances.
    const QString exe = writeFakeTool(dir.filePath("bin"), "ffmpeg",
                                      "i=0\nwhile [ $i -lt 12 ]; do i=$((i+1)); "
                                      "printf 'out_time_us=%d000\\nprogress=continue\\n' $((i*80)); sleep 0.1; done\n"
                                      "echo progress=end\n");
    FfmpegService ffmpeg(locatorWith(exe));
    FfmpegRunOptions options;
    options.stallLimitMs = 600;
    double last = 0;
    await(ffmpeg.runWithProgress({"-i", "a.mp4", "out.mp4"}, makeCancelToken(), 960, [&](double f) { last = f; }, options),
          30000);
    QCOMPARE(last, 1.0);
}

void TestFfmpegErrors::fullDeviceIsNamedAsNoSpace() {
    if (!QFileInfo::exists("/dev/full")) QSKIP("no /dev/full on this system");
    FfmpegService ffmpeg(locatorWith(ffmpegPath()));
    const QFuture<void> run = ffmpeg.runWithProgress(
        {"-f", "lavfi", "-i", "testsrc=s=320x240:r=30:d=2", "-c:v", "mpeg4", "-f", "matroska", "/dev/full"}, makeCancelToken(),
        2000, {});
    const std::optional<ProcessFailure> failure = failureOf<ProcessFailure>(run, 60000);
    QVERIFY(failure && failure->exitCode());
    QVERIFY2(ffmpegSaysNoSpace(failure->detail().value_or(QString())), qPrintable(failure->detail().value_or(QString())));
    QCOMPARE(explainedFfmpegFailure(*failure, "/dev").message(), defaultLocalizations()->diskFull(displayPath("/dev")));
    QVERIFY2(ffmpegCauseLine(*failure->detail()).contains("No space left on device"), qPrintable(*failure->detail()));
}

CUTLOOM_TEST_MAIN(TestFfmpegErrors)
#include "tst_ffmpeg_errors.moc"
