// The voice-over recorder dialog over the real MicRecorder, FFmpeg, ffprobe and database: a tone
// played into a PulseAudio server of the test's own becomes a "voiceOver" entry of the library;
// without a server the dialog says there is no microphone and records once the server is back;
// cancel stops FFmpeg and deletes the take; a stop that finds no audio keeps the dialog open; a
// 65 s take is titled with 01:05; a take never replaces a file of the same name.

#include "app/core/timecode.h"
#include "app/data/app_database.h"
#include "app/data/query_families.h"
#include "app/editor/panels/audio/mic_recorder_dialog.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/mic_recorder.h"
#include "app/tools/tool_locator.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_tool.h"
#include "tests/support/future_wait.h"
#include "tests/support/private_pulse.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QKeySequence>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>

using namespace cutloom;
using namespace cutloom::test;

namespace {

std::shared_ptr<const ToolLocator> locatorFor(const QString& ffmpeg) {
    ToolLocator::Config c;
    c.overrides = {{Tool::ffmpeg, ffmpeg}, {Tool::ffprobe, ffprobePath()}};
    c.exists = [](const QString& p) { return QFileInfo(p).isFile(); };
    return std::make_shared<ToolLocator>(c);
}

// A stand-in FFmpeg that lists one microphone and, for a recording, writes what "mode" says with
// the real FFmpeg (a whole WAV of that many seconds of silence) or only a header, then waits for "q".
QString scriptedFfmpeg(const TempDir& dir) {
    return writeFakeTool(dir.path(), "ffmpeg", QStringLiteral(R"sh(dir=$(dirname "$0")
case "$*" in *-sources*) echo "* mic [Fake] (none)"; exit 0;; esac
for last; do :; done
echo $$ > "$dir/pid"
mode=$(cat "$dir/mode")
if [ "$mode" = header ]; then printf 'RIFF\044\000\000\000WAVEfmt ' > "$last"
else %1 -nostdin -loglevel error -n -f lavfi -i anullsrc=r=48000:cl=mono -t "$mode" -c:a pcm_s16le "$last" || exit 9; fi
echo "Output #0, wav, to '$last':" >&2
while true; do read -r line; st=$?; [ "$line" = q ] && exit 0; [ $st -ne 0 ] && exit 5; done
)sh").arg(ffmpegPath()));
}

double meanVolume(const QString& path) {
    QProcess p;
    p.start(ffmpegPath(), {"-hide_banner", "-nostdin", "-i", path, "-af", "volumedetect", "-f", "null", "-"});
    p.waitForFinished(20000);
    const QRegularExpressionMatch m =
        QRegularExpression("mean_volume: (-?[0-9.]+) dB").match(QString::fromUtf8(p.readAllStandardError()));
    return m.hasMatch() ? m.captured(1).toDouble() : -1000;
}

struct Rig {
    TempDir dir;
    std::shared_ptr<AppDatabase> db = std::make_shared<AppDatabase>(dir.filePath("app.sqlite"));
    std::shared_ptr<AudioLibraryRepository> repo = std::make_shared<AudioLibraryRepository>(db.get());
    QString folder = dir.filePath("audio");
    qint64 now = 1700000000123;
    ViewHost host;
    QPointer<MicRecorderDialog> dialog;
    std::optional<std::optional<AudioLibraryRow>> answer;

    explicit Rig(const QString& locale = QStringLiteral("en")) : host(locale) {}

    void open(const QString& ffmpeg) {
        auto ffmpegService = std::make_shared<FfmpegService>(locatorFor(ffmpeg));
        MicRecorderDialog::Services s;
        s.makeRecorder = [ffmpeg] { return std::make_unique<MicRecorder>(locatorFor(ffmpeg)); };
        s.folder = folder;
        s.nowMs = [this] { return now; };
        s.probeDurationMs = [ffmpegService](const QString& path) {
            return ffmpegService->probe(path).then([](const cutloom::ProbeInfo& info) { return info.durationMs; });
        };
        s.addEntry = [this](qint64 durationMs, const QString& path, const QString& title) {
            return repo->addEntry(durationMs, QStringLiteral("voiceOver"), path, title);
        };
        host.show();
        answer.reset();
        MicRecorderDialog::ask(&host.root, std::move(s)).then([this](const std::optional<AudioLibraryRow>& row) {
            answer = row;
        });
        // The newest dialog (a closed one may wait for its deletion).
        const auto dialogs = host.root.findChildren<MicRecorderDialog*>(Qt::FindDirectChildrenOnly);
        QVERIFY(!dialogs.isEmpty());
        dialog = dialogs.last();
    }
    QList<AudioLibraryRow> rows() const {
        const auto query = repo->watchSearch(QStringLiteral("voiceOver"), QString());
        waitUntil([&] { return query->hasValue(); }, 5000);
        return query->value().value_or(QList<AudioLibraryRow>());
    }
};

}  // namespace

class TestMicRecorderDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void realTakeBecomesAVoiceOverEntry();
    void noServerThenRetry();
    void longTakeTitle();
    void stopWithoutAudioStaysOpen();
    void takeNeverReplacesAFile();
    void arabicMirrored();
    void stopLabelKeepsItsAmpersand_data();
    void stopLabelKeepsItsAmpersand();

private:
    bool ensurePulse() {
        QString error;
        if (pulse_.start(&error)) return true;
        qWarning("PulseAudio did not start: %s", qPrintable(error));
        return false;
    }
    PrivatePulse pulse_;
};

void TestMicRecorderDialog::realTakeBecomesAVoiceOverEntry() {
    QVERIFY(ensurePulse());
    // The tone outlasts the slowest start of the take; it is stopped once the take is in.
    QVERIFY(pulse_.playTone(440, 30));
    Rig rig;
    rig.open(ffmpegPath());
    QVERIFY(rig.dialog->recordButton()->isVisible());
    QVERIFY(!rig.dialog->stopButton()->isVisible());
    QTest::mouseClick(rig.dialog->recordButton(), Qt::LeftButton);
    // Starting: nothing can be pressed until FFmpeg is seen running.
    QVERIFY(rig.dialog->isBusy());
    QVERIFY(!rig.dialog->recordButton()->isEnabled());
    QVERIFY(!rig.dialog->cancelButton()->isEnabled());
    QVERIFY(rig.dialog->progressBar()->isVisible());
    QVERIFY(waitUntil([&] { return rig.dialog->isRecording() && !rig.dialog->isBusy(); }, 15000));
    QVERIFY(rig.dialog->stopButton()->isVisible());
    const QString before = rig.dialog->timeLabel()->text();
    QTest::qWait(1300);
    // The time counts while recording.
    QVERIFY(rig.dialog->timeLabel()->text() != before);
    QTest::mouseClick(rig.dialog->stopButton(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return rig.answer.has_value(); }, 20000));
    pulse_.stopPlaying();
    QVERIFY(rig.answer->has_value());
    const AudioLibraryRow& row = **rig.answer;
    QCOMPARE(row.kind, QStringLiteral("voiceOver"));
    QCOMPARE(row.path, rig.folder + "/rec_1700000000123.wav");
    QVERIFY2(row.durationMs > 600 && row.durationMs < 2500, qPrintable(QString::number(row.durationMs)));
    QCOMPARE(row.title, QStringLiteral("Recording ") + formatTimeLabel(row.durationMs, false));
    QCOMPARE(rig.rows().size(), 1);
    const std::optional<test::ProbeInfo> info = probeFile(row.path);
    QVERIFY(info && info->firstOf("audio"));
    QCOMPARE(info->firstOf("audio")->sampleRate, 48000);
    QCOMPARE(info->firstOf("audio")->channels, 1);
    QVERIFY(meanVolume(row.path) > -40);
}

void TestMicRecorderDialog::noServerThenRetry() {
    QVERIFY(ensurePulse());
    pulse_.stop();
    Rig rig;
    rig.open(ffmpegPath());
    QTest::mouseClick(rig.dialog->recordButton(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return !rig.dialog->isBusy(); }, 15000));
    QVERIFY(!rig.dialog->isRecording());
    QVERIFY(rig.dialog->errorLabel()->isVisible());
    QCOMPARE(rig.dialog->errorLabel()->text(), defaultLocalizations()->noMicrophoneFound());
    QCOMPARE(rig.dialog->errorLabel()->textFormat(), Qt::PlainText);
    QVERIFY(rig.dialog->recordButton()->isEnabled());
    // The server is back: record works, and the error is gone.
    QVERIFY(ensurePulse());
    QTest::mouseClick(rig.dialog->recordButton(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return rig.dialog->isRecording() && !rig.dialog->isBusy(); }, 15000));
    QVERIFY(!rig.dialog->errorLabel()->isVisible());
    const QString take = *rig.dialog->recordingPath();
    QVERIFY(QFileInfo::exists(take));
    // Cancel: FFmpeg ends, the take is deleted, nothing is added.
    QTest::mouseClick(rig.dialog->cancelButton(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return rig.answer.has_value(); }, 15000));
    QVERIFY(!rig.answer->has_value());
    QVERIFY(!QFileInfo::exists(take));
    QVERIFY(rig.rows().isEmpty());
}

void TestMicRecorderDialog::longTakeTitle() {
    Rig rig;
    const QString ffmpeg = scriptedFfmpeg(rig.dir);
    rig.dir.writeFile("mode", "65");
    rig.open(ffmpeg);
    await(rig.dialog->startRecording());
    QVERIFY(rig.dialog->isRecording());
    await(rig.dialog->stopRecording());
    QVERIFY(waitUntil([&] { return rig.answer.has_value(); }, 15000));
    QVERIFY(rig.answer->has_value());
    QCOMPARE((*rig.answer)->durationMs, qint64(65000));
    QCOMPARE((*rig.answer)->title, QStringLiteral("Recording 01:05"));
}

void TestMicRecorderDialog::stopWithoutAudioStaysOpen() {
    Rig rig;
    const QString ffmpeg = scriptedFfmpeg(rig.dir);
    rig.dir.writeFile("mode", "header");
    rig.open(ffmpeg);
    await(rig.dialog->startRecording());
    const QString take = *rig.dialog->recordingPath();
    const qint64 pid = rig.dir.readFile("pid").trimmed().toLongLong();
    await(rig.dialog->stopRecording());
    QVERIFY(!rig.answer.has_value());
    QVERIFY(rig.dialog && rig.dialog->isVisible());
    QCOMPARE(rig.dialog->errorText().value_or(QString()), defaultLocalizations()->recordingFailed());
    QVERIFY(!rig.dialog->isRecording());
    QVERIFY(!processAlive(pid));
    QVERIFY(rig.rows().isEmpty());
    // The file stays until cancel removes it.
    QVERIFY(QFileInfo::exists(take));
    await(rig.dialog->cancelRecording());
    QVERIFY(waitUntil([&] { return rig.answer.has_value(); }, 5000));
    QVERIFY(!QFileInfo::exists(take));
}

void TestMicRecorderDialog::takeNeverReplacesAFile() {
    Rig rig;
    const QString ffmpeg = scriptedFfmpeg(rig.dir);
    rig.dir.writeFile("mode", "1");
    const QString earlier = rig.dir.writeFile("audio/rec_1700000000123.wav", "an earlier take");
    rig.open(ffmpeg);
    // Cancel before any recording deletes nothing.
    await(rig.dialog->cancelRecording());
    QVERIFY(waitUntil([&] { return rig.answer.has_value(); }, 5000));
    QCOMPARE(rig.dir.readFile("audio/rec_1700000000123.wav"), QByteArray("an earlier take"));
    // A take in the same millisecond gets the next name.
    rig.open(ffmpeg);
    await(rig.dialog->startRecording());
    await(rig.dialog->stopRecording());
    QVERIFY(waitUntil([&] { return rig.answer.has_value(); }, 15000));
    QVERIFY(rig.answer->has_value());
    QCOMPARE((*rig.answer)->path, rig.folder + "/rec_1700000000123-2.wav");
    QCOMPARE(rig.dir.readFile("audio/rec_1700000000123.wav"), QByteArray("an earlier take"));
    QVERIFY(QFileInfo::exists(earlier));
}

void TestMicRecorderDialog::arabicMirrored() {
    Rig rig(QStringLiteral("ar"));
    rig.open(scriptedFfmpeg(rig.dir));
    QCOMPARE(rig.dialog->layoutDirection(), Qt::RightToLeft);
    // The time reads left to right inside the mirrored dialog.
    QCOMPARE(rig.dialog->timeLabel()->layoutDirection(), Qt::LeftToRight);
    QCOMPARE(rig.dialog->recordButton()->text(), AppLocalizations::of(rig.dialog)->startRecording());
    QVERIFY(rig.dialog->recordButton()->text() != QStringLiteral("Start recording"));
    await(rig.dialog->cancelRecording());
}

// "Stop & add": the "&" is a letter of the label, not a shortcut mark that hides it and underlines
// the space after it.
void TestMicRecorderDialog::stopLabelKeepsItsAmpersand_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("en") << "en";
    QTest::newRow("id") << "id";
    QTest::newRow("ms") << "ms";
}

void TestMicRecorderDialog::stopLabelKeepsItsAmpersand() {
    QFETCH(QString, locale);
    Rig rig(locale);
    rig.open(scriptedFfmpeg(rig.dir));
    const QString label = AppLocalizations::of(rig.dialog)->stopAndAdd();
    QVERIFY(label.contains(QLatin1Char('&')));
    const QString text = rig.dialog->stopButton()->text();
    QVERIFY2(QKeySequence::mnemonic(text).isEmpty(), qPrintable(text));
    QCOMPARE(QString(text).replace(QStringLiteral("&&"), QStringLiteral("&")), label);
    await(rig.dialog->cancelRecording());
}

CUTLOOM_TEST_MAIN(TestMicRecorderDialog)
#include "tst_mic_recorder_dialog.moc"
