// MicRecorder on a scripted FFmpeg (a second start, an FFmpeg that ends at once, the kept error
// lines, a header-only or unfinished or killed take, the names of takes) and on the real FFmpeg with
// a PulseAudio server of the test's own: a tone played into the fake microphone is recorded as
// 48 kHz mono and can be heard, a take stopped by SIGTERM is still whole, a cancelled take leaves no
// FFmpeg and no file, and without a server the start says there is no microphone.

#include "app/core/app_failure.h"
#include "app/l10n/localizations.h"
#include "app/tools/mic_recorder.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_tool.h"
#include "tests/support/future_wait.h"
#include "tests/support/private_pulse.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QProcess>
#include <QRegularExpression>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// A stand-in FFmpeg. "-sources" lists one microphone (or, with the file "nosources" present, says
// it cannot list). A recording appends a line to "calls", writes its pid to "pid" and then does
// what the file "mode" says, telling that it writes as FFmpeg does ("Output #0 ..."), except "mute".
const char* kScript = R"sh(dir=$(dirname "$0")
case "$*" in
  *-sources*)
    if [ -e "$dir/nosources" ]; then echo "Cannot list sources: Connection refused" >&2; exit 0; fi
    echo "Auto-detected sources for pulse:"; echo "  s.monitor [Monitor of Null Output] (none)"
    echo "* mic [Remapped] (none)"; exit 0;;
esac
for last; do :; done
echo "$*" >> "$dir/calls"
echo $$ > "$dir/pid"
mode=$(cat "$dir/mode")
i=1; while [ $i -le 41 ]; do echo "line $i" >&2; i=$((i+1)); done
case "$mode" in
  exit) exit 1;;
  header) printf 'RIFF\044\000\000\000WAVEfmt ' > "$last";;
  unfinished) printf 'RIFF\377\377\377\377WAVEfmt ' > "$last"; head -c 4000 /dev/zero >> "$last";;
  mute) ;;
  *) printf 'RIFF\044\020\000\000WAVEfmt ' > "$last"; head -c 4000 /dev/zero >> "$last";;
esac
[ "$mode" = mute ] || echo "Output #0, wav, to '$last':" >&2
if [ "$mode" = stubborn ]; then trap '' TERM; while true; do sleep 0.05; done; fi
while true; do
  read -r line; st=$?
  [ "$line" = q ] && exit 0
  [ $st -ne 0 ] && exit 5
done
)sh";

std::shared_ptr<const ToolLocator> locatorFor(const QString& ffmpeg) {
    ToolLocator::Config c;
    c.overrides = {{Tool::ffmpeg, ffmpeg}};
    c.exists = [](const QString& p) { return QFileInfo(p).isFile(); };
    return std::make_shared<ToolLocator>(c);
}

// The real start check; SIGTERM soon after "q".
MicRecorder::Timing quick() {
    MicRecorder::Timing t;
    t.termAfterMs = 300;
    t.startLimitMs = 2000;
    return t;
}

// A measurement of the real FFmpeg's volumedetect: the mean volume in dB.
double meanVolume(const QString& path) {
    QProcess p;
    p.start(ffmpegPath(), {"-hide_banner", "-nostdin", "-i", path, "-af", "volumedetect", "-f", "null", "-"});
    p.waitForFinished(20000);
    const QRegularExpressionMatch m =
        QRegularExpression("mean_volume: (-?[0-9.]+) dB").match(QString::fromUtf8(p.readAllStandardError()));
    return m.hasMatch() ? m.captured(1).toDouble() : -1000;
}

}  // namespace

class TestMicRecorder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void secondStartRunsNoSecondFfmpeg();
    void ffmpegEndingAtOnceFailsTheStart();
    void noMicrophone();
    void ffmpegThatNeverWritesFailsTheStart();
    void stop_data();
    void stop();
    void discardDeletesTheTake();
    void namesOfTakes();
    void missingFfmpeg();
    void realTakeFromFakeMicrophone();
    void realTakeStoppedBySigterm();
    void realCancelLeavesNoFfmpeg();
    void realTakeNeverReplacesAFile();
    void realWithoutServerSaysNoMicrophone();

private:
    void setMode(const QString& mode) { dir_.writeFile("mode", mode.toUtf8()); }
    int calls() const { return dir_.readFile("calls").count('\n'); }
    bool ensurePulse();

    TempDir dir_;
    QString tool_;
    PrivatePulse pulse_;
};

void TestMicRecorder::init() {
    QFile::remove(dir_.filePath("calls"));
    QFile::remove(dir_.filePath("nosources"));
    setMode("record");
    tool_ = writeFakeTool(dir_.path(), "ffmpeg", kScript);
}

void TestMicRecorder::secondStartRunsNoSecondFfmpeg() {
    MicRecorder recorder(locatorFor(tool_), quick());
    const QString out = dir_.filePath("a/take.wav");
    auto first = recorder.start(out);
    auto second = recorder.start(out);
    await(first);
    await(second);
    QVERIFY(recorder.isRecording());
    QCOMPARE(recorder.start(out).isFinished(), true);
    QCOMPARE(calls(), 1);
    // The recording runs into a folder made for it, with the microphone chosen from the listing.
    QVERIFY(dir_.readFile("calls").contains("-f pulse -i mic -ac 1 -ar 48000 -c:a pcm_s16le"));
    await(recorder.stop());
    QVERIFY(!recorder.isRecording());
    QVERIFY(isFinishedRecording(out));
}

void TestMicRecorder::ffmpegEndingAtOnceFailsTheStart() {
    setMode("exit");
    MicRecorder recorder(locatorFor(tool_), quick());
    const auto failure = failureOf<ProcessFailure>(recorder.start(dir_.filePath("t.wav")));
    QVERIFY(failure);
    QCOMPARE(failure->message(), defaultLocalizations()->recordingFailed());
    // The last 40 of FFmpeg's 41 lines, as the recorder keeps them.
    QStringList lines;
    for (int i = 2; i <= 41; ++i) lines << QStringLiteral("line %1").arg(i);
    QCOMPARE(recorder.stderrTail(), lines);
    QCOMPARE(failure->detail().value_or(QString()), lines.join('\n'));
    QVERIFY(!recorder.isRecording());
    // Nothing is left to stop; a new start is allowed.
    QVERIFY(!futureError(recorder.stop()));
    setMode("record");
    await(recorder.start(dir_.filePath("t2.wav")));
    QVERIFY(recorder.isRecording());
    await(recorder.stop());
}

void TestMicRecorder::noMicrophone() {
    dir_.writeFile("nosources", "");
    MicRecorder recorder(locatorFor(tool_), quick());
    const auto failure = failureOf<ProcessFailure>(recorder.start(dir_.filePath("t.wav")));
    QVERIFY(failure);
    QCOMPARE(failure->message(), defaultLocalizations()->noMicrophoneFound());
    QCOMPARE(calls(), 0);
    QVERIFY(!recorder.isRecording());
}

void TestMicRecorder::ffmpegThatNeverWritesFailsTheStart() {
    // Runs, but no sound ever comes: the start fails in the end, and FFmpeg is ended.
    setMode("mute");
    MicRecorder recorder(locatorFor(tool_), quick());
    const auto failure = failureOf<ProcessFailure>(recorder.start(dir_.filePath("mute.wav")));
    QVERIFY(failure);
    QCOMPARE(failure->message(), defaultLocalizations()->recordingFailed());
    QVERIFY(!recorder.isRecording());
    const qint64 pid = dir_.readFile("pid").trimmed().toLongLong();
    QVERIFY(waitUntil([&] { return !processAlive(pid); }, 10000));
}

void TestMicRecorder::stop_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("good");
    QTest::newRow("a take") << "record" << true;
    QTest::newRow("only a header (1024 bytes or less)") << "header" << false;
    QTest::newRow("header sizes never written") << "unfinished" << false;
    // Ignores "q" and SIGTERM: the kill ends it, and a killed take is cut short.
    QTest::newRow("killed") << "stubborn" << false;
}

void TestMicRecorder::stop() {
    QFETCH(QString, mode);
    QFETCH(bool, good);
    setMode(mode);
    MicRecorder recorder(locatorFor(tool_), quick());
    const QString out = dir_.filePath(mode + ".wav");
    await(recorder.start(out));
    const qint64 pid = dir_.readFile("pid").trimmed().toLongLong();
    QVERIFY(processAlive(pid));
    const QFuture<void> stopped = recorder.stop();
    QVERIFY(!recorder.isRecording());
    QVERIFY(waitForFuture(stopped, 15000));
    const auto failure = futureFailure<ProcessFailure>(stopped);
    QCOMPARE(!failure.has_value(), good);
    if (failure) {
        QCOMPARE(failure->message(), defaultLocalizations()->recordingFailed());
        QVERIFY(failure->detail().value_or(QString()).contains("line 41"));
    }
    QVERIFY(!processAlive(pid));
    // The file stays for its owner to keep or delete.
    QVERIFY(QFileInfo::exists(out));
    // The elapsed time holds once stopped.
    const qint64 held = recorder.elapsed();
    QTest::qWait(30);
    QCOMPARE(recorder.elapsed(), held);
}

void TestMicRecorder::discardDeletesTheTake() {
    MicRecorder recorder(locatorFor(tool_), quick());
    const QString out = dir_.filePath("cancelled.wav");
    await(recorder.start(out));
    const qint64 pid = dir_.readFile("pid").trimmed().toLongLong();
    QVERIFY(QFileInfo::exists(out));
    await(recorder.discard());
    QVERIFY(!QFileInfo::exists(out));
    QVERIFY(!processAlive(pid));
    // A discard of an idle recorder deletes nothing (the last take's name is not its file).
    dir_.writeFile("cancelled.wav", "kept");
    await(recorder.discard());
    QVERIFY(QFileInfo::exists(out));
}

void TestMicRecorder::namesOfTakes() {
    const QString folder = dir_.mkdir("names");
    QCOMPARE(recordingPath(folder, 1700000000123), folder + "/rec_1700000000123.wav");
    QFile(folder + "/rec_5.wav").open(QIODevice::WriteOnly);
    QCOMPARE(recordingPath(folder, 5), folder + "/rec_5-2.wav");
    QFile(folder + "/rec_5-2.wav").open(QIODevice::WriteOnly);
    QCOMPARE(recordingPath(folder, 5), folder + "/rec_5-3.wav");
}

void TestMicRecorder::missingFfmpeg() {
    MicRecorder recorder(locatorFor(dir_.filePath("no-such-ffmpeg")));
    QVERIFY(failureOf<BinaryNotFoundFailure>(recorder.start(dir_.filePath("t.wav"))));
    QVERIFY(!recorder.isRecording());
}

bool TestMicRecorder::ensurePulse() {
    QString error;
    if (!pulse_.start(&error)) {
        qWarning("PulseAudio did not start: %s", qPrintable(error));
        return false;
    }
    return true;
}

void TestMicRecorder::realTakeFromFakeMicrophone() {
    QVERIFY(ensurePulse());
    QVERIFY(pulse_.playTone(440, 30));
    MicRecorder recorder(locatorFor(ffmpegPath()));
    const QString out = dir_.filePath("real.wav");
    await(recorder.start(out));
    QTest::qWait(1200);
    const QFuture<void> stopped = recorder.stop();
    const qint64 elapsed = recorder.elapsed();
    QVERIFY(waitForFuture(stopped, 15000));
    QVERIFY2(!futureError(stopped), qPrintable(recorder.stderrTail().join('\n')));
    pulse_.stopPlaying();
    QVERIFY(isFinishedRecording(out));
    const std::optional<test::ProbeInfo> info = probeFile(out);
    QVERIFY(info);
    const ProbeStream* audio = info->firstOf("audio");
    QVERIFY(audio);
    QCOMPARE(audio->sampleRate, 48000);
    QCOMPARE(audio->channels, 1);
    QCOMPARE(audio->codecName, QStringLiteral("pcm_s16le"));
    // The stopwatch counts from FFmpeg's start of writing: the take is about as long.
    QVERIFY2(std::abs(info->durationSeconds - elapsed / 1000.0) <= 0.3,
             qPrintable(QStringLiteral("%1 s of %2 ms").arg(info->durationSeconds).arg(elapsed)));
    // The tone was heard, not silence.
    const double volume = meanVolume(out);
    QVERIFY2(volume > -40, qPrintable(QString::number(volume)));
}

void TestMicRecorder::realTakeStoppedBySigterm() {
    QVERIFY(ensurePulse());
    QVERIFY(pulse_.playTone(660, 30));
    // An FFmpeg that does not read its input hears no "q": SIGTERM ends it, and it still closes
    // the file properly.
    const QString deaf = writeFakeTool(dir_.path(), "deaf-ffmpeg",
                                       QStringLiteral("exec %1 -nostdin \"$@\"").arg(ffmpegPath()));
    MicRecorder recorder(locatorFor(deaf), quick());
    const QString out = dir_.filePath("term.wav");
    await(recorder.start(out));
    QTest::qWait(800);
    const QFuture<void> stopped = recorder.stop();
    QVERIFY(waitForFuture(stopped, 15000));
    QVERIFY2(!futureError(stopped), qPrintable(recorder.stderrTail().join('\n')));
    pulse_.stopPlaying();
    QVERIFY(isFinishedRecording(out));
    const std::optional<test::ProbeInfo> info = probeFile(out);
    QVERIFY(info && info->durationSeconds > 0.4);
}

void TestMicRecorder::realCancelLeavesNoFfmpeg() {
    QVERIFY(ensurePulse());
    const QString traced = writeFakeTool(dir_.path(), "traced-ffmpeg",
                                         QStringLiteral("echo $$ > \"%1\"\nexec %2 \"$@\"")
                                             .arg(dir_.filePath("real-pid"), ffmpegPath()));
    MicRecorder recorder(locatorFor(traced));
    const QString out = dir_.filePath("cancel.wav");
    await(recorder.start(out));
    qint64 pid = 0;
    QVERIFY(waitUntil([&] {
        pid = dir_.readFile("real-pid").trimmed().toLongLong();
        return pid > 0 && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().endsWith("ffmpeg");
    }, 5000));
    await(recorder.discard());
    QVERIFY(!processAlive(pid));
    QVERIFY(!QFileInfo::exists(out));
}

void TestMicRecorder::realTakeNeverReplacesAFile() {
    QVERIFY(ensurePulse());
    const QString out = dir_.writeFile("taken.wav", "an earlier take");
    MicRecorder recorder(locatorFor(ffmpegPath()));
    const auto failure = failureOf<ProcessFailure>(recorder.start(out));
    QVERIFY(failure);
    QCOMPARE(failure->message(), defaultLocalizations()->recordingFailed());
    QCOMPARE(dir_.readFile("taken.wav"), QByteArray("an earlier take"));
}

void TestMicRecorder::realWithoutServerSaysNoMicrophone() {
    QVERIFY(ensurePulse());
    pulse_.stop();
    MicRecorder recorder(locatorFor(ffmpegPath()));
    const auto failure = failureOf<ProcessFailure>(recorder.start(dir_.filePath("none.wav")));
    QVERIFY(failure);
    QCOMPARE(failure->message(), defaultLocalizations()->noMicrophoneFound());
    QVERIFY(!QFileInfo::exists(dir_.filePath("none.wav")));
}

CUTLOOM_TEST_MAIN(TestMicRecorder)
#include "tst_mic_recorder.moc"
