// Reversed copies of a piece: the chunk plan and FFmpeg's command lines; with the real FFmpeg, a
// reversed 4.5 s range that equals the source frame for frame (backwards), keeps its sound or has
// none, and reports its progress; a cancelled run, a failing FFmpeg, a missing FFmpeg and a joined
// file cut short each fail and leave no file at the output, no temporary file and no chunk folder.

#include "app/core/app_failure.h"
#include "app/core/bidi_text.h"
#include "app/l10n/localizations.h"
#include "app/render/reverse_clip.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/tool_texts.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_tool.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QProcess>
#include <QTimer>
#include <cmath>

using namespace cutloom;
using namespace cutloom::test;

namespace {

constexpr int kFps = 30;
constexpr int kWidth = 320;
constexpr int kHeight = 240;

FfmpegService ffmpegWith(const QString& ffmpeg = QString()) {
    // No PATH: a stand-in at a missing file is not replaced by the installed FFmpeg.
    ToolLocator::Config tools;
    tools.environment.insert(QStringLiteral("CUTLOOM_FFMPEG"), ffmpeg.isEmpty() ? ffmpegPath() : ffmpeg);
    tools.environment.insert(QStringLiteral("CUTLOOM_FFPROBE"), ffprobePath());
    return FfmpegService(std::make_shared<ToolLocator>(tools));
}

// Frame `index` of a video as RGB bytes.
QByteArray frameAt(const QString& path, int index) {
    QProcess p;
    p.start(ffmpegPath(), {"-v", "error", "-i", path, "-vf", QStringLiteral("select=eq(n\\,%1)").arg(index), "-vsync", "0",
                           "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

double psnr(const QByteArray& a, const QByteArray& b) {
    if (a.isEmpty() || a.size() != b.size()) return 0;
    double sum = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const double d = double(quint8(a[i])) - double(quint8(b[i]));
        sum += d * d;
    }
    const double mse = sum / double(a.size());
    return mse == 0 ? 100 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The chunk folders of this process's runs left in the temporary folder.
QStringList chunkFolders() {
    return QDir(QDir::tempPath()).entryList({QStringLiteral("cutloom_rev*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

}  // namespace

class TestReverseClip : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // Private: the chunk folders this suite looks for are its own.
        qputenv("TMPDIR", QDir(tmp_.path()).filePath(QStringLiteral("tmp")).toUtf8());
        QDir().mkpath(QDir(tmp_.path()).filePath(QStringLiteral("tmp")));
        ClipSpec wanted;
        wanted.width = kWidth;
        wanted.height = kHeight;
        wanted.fps = kFps;
        wanted.durationMs = 6000;
        QString error;
        withSound_ = makeClip(tmp_.path(), QStringLiteral("sound"), wanted, &error);
        QVERIFY2(!withSound_.isEmpty(), qPrintable(error));
        wanted.content = ClipContent::Video;
        silent_ = makeClip(tmp_.path(), QStringLiteral("silent"), wanted, &error);
        QVERIFY2(!silent_.isEmpty(), qPrintable(error));
    }
    void cleanup() { QCOMPARE(chunkFolders(), QStringList()); }

    void chunks_data() {
        QTest::addColumn<qint64>("length");
        QTest::addColumn<QList<qint64>>("lengths");
        QTest::addColumn<QList<double>>("fractions");
        QTest::newRow("4,500 ms: 2,000, 2,000 and 500") << qint64(4500) << QList<qint64>{2000, 2000, 500} << QList<double>{0.4, 0.8, 0.9};
        QTest::newRow("exactly 2,000 ms: one chunk") << qint64(2000) << QList<qint64>{2000} << QList<double>{0.9};
        QTest::newRow("2,001 ms: a last chunk of 1 ms") << qint64(2001) << QList<qint64>{2000, 1} << QList<double>{0.9 * 2000 / 2001, 0.9};
        QTest::newRow("nothing") << qint64(0) << QList<qint64>{} << QList<double>{};
    }
    void chunks() {
        QFETCH(qint64, length);
        QFETCH(QList<qint64>, lengths);
        QFETCH(QList<double>, fractions);
        const std::vector<ReverseChunk> plan = reverseChunks(length);
        QCOMPARE(qsizetype(plan.size()), lengths.size());
        for (qsizetype i = 0; i < lengths.size(); ++i) {
            QCOMPARE(plan[size_t(i)].offsetMs, 2000 * i);
            QCOMPARE(plan[size_t(i)].lengthMs, lengths[i]);
            QVERIFY(qFuzzyCompare(double(plan[size_t(i)].offsetMs + plan[size_t(i)].lengthMs) / double(length) * 0.9, fractions[i]));
        }
    }

    void commandLines() {
        const ReverseChunk third{4000, 500};
        QCOMPARE(reverseChunkArgs("/m/in.mp4", 8345, third, true, "/t/p2.mkv"),
                 (QStringList{"-hide_banner", "-loglevel", "error", "-y", "-ss", "12.345", "-t", "0.500", "-i", "/m/in.mp4", "-vf",
                              "reverse", "-af", "areverse", "-c:a", "pcm_s16le", "-c:v", "mpeg4", "-q:v", "2", "/t/p2.mkv"}));
        QCOMPARE(reverseChunkArgs("/m/in.mp4", 0, {0, 2000}, false, "/t/p0.mkv"),
                 (QStringList{"-hide_banner", "-loglevel", "error", "-y", "-ss", "0.000", "-t", "2.000", "-i", "/m/in.mp4", "-vf",
                              "reverse", "-an", "-c:v", "mpeg4", "-q:v", "2", "/t/p0.mkv"}));
        QCOMPARE(reverseConcatArgs("/t/list.txt", true, "/o.mp4"),
                 (QStringList{"-hide_banner", "-loglevel", "error", "-y", "-f", "concat", "-safe", "0", "-i", "/t/list.txt", "-c:v",
                              "copy", "-c:a", "aac", "-b:a", "192k", "/o.mp4"}));
        QCOMPARE(reverseConcatArgs("/t/list.txt", false, "/o.mp4"),
                 (QStringList{"-hide_banner", "-loglevel", "error", "-y", "-f", "concat", "-safe", "0", "-i", "/t/list.txt", "-c:v",
                              "copy", "-an", "/o.mp4"}));
        // Third chunk first, no line feed after the last; a quote in a folder name stays quoted.
        QCOMPARE(reverseListText({"/t/p0.mkv", "/t/p1.mkv", "/t/it's/p2.mkv"}),
                 QStringLiteral("file '/t/it'\\''s/p2.mkv'\nfile '/t/p1.mkv'\nfile '/t/p0.mkv'"));
        QCOMPARE(reversedFilePath("/projects/One", "a1", 1000, 5500), QStringLiteral("/projects/One/cache/reversed/a1_1000_5500.mp4"));
    }

    void reversesFrameForFrame_data() {
        QTest::addColumn<bool>("sound");
        QTest::newRow("with sound") << true;
        QTest::newRow("without sound") << false;
    }
    void reversesFrameForFrame() {
        QFETCH(bool, sound);
        const QString output = out_.filePath(sound ? QStringLiteral("a_1000_5500.mp4") : QStringLiteral("b_1000_5500.mp4"));
        QList<double> reports;
        await(reverseSegmentFile(ffmpegWith(), sound ? withSound_ : silent_, output, makeCancelToken(), 4500, sound,
                                 [&](double f) { reports.append(f); }, 1000));
        QCOMPARE(reports.size(), 4);
        QVERIFY(qFuzzyCompare(reports[0], 0.4));
        QVERIFY(qFuzzyCompare(reports[1], 0.8));
        QVERIFY(qFuzzyCompare(reports[2], 0.9));
        QCOMPARE(reports[3], 1.0);
        const std::optional<test::ProbeInfo> info = probeFile(output);
        QVERIFY(info);
        QVERIFY2(std::abs(info->durationSeconds - 4.5) <= 1.0 / kFps, qPrintable(QString::number(info->durationSeconds)));
        QCOMPARE(info->hasAudio(), sound);
        // Output frame i is source frame 30 + 134 − i (the range is frames 30 … 164).
        const int frames = 4500 * kFps / 1000;
        for (int i : {0, 59, 60, 119, 120, frames - 1}) {
            const double p = psnr(frameAt(output, i), frameAt(sound ? withSound_ : silent_, 30 + frames - 1 - i));
            QVERIFY2(p >= 40, qPrintable(QStringLiteral("frame %1: %2 dB").arg(i).arg(p)));
        }
        // The measure tells neighbours apart: one frame off is far below it.
        QVERIFY(psnr(frameAt(output, 0), frameAt(sound ? withSound_ : silent_, 30 + frames - 2)) < 30);
        // Only the finished copy is left in its folder.
        QCOMPARE(QDir(out_.path()).entryList({QStringLiteral("*.part.mp4")}, QDir::Files), QStringList());
    }

    void cancelStopsFfmpeg() {
        const QString output = out_.filePath(QStringLiteral("c_0_6000.mp4"));
        // A stand-in FFmpeg that runs until it is stopped, and notes its process id.
        const QString pidFile = tmp_.filePath(QStringLiteral("ffmpeg.pid"));
        const QString slow = writeFakeTool(tmp_.path(), QStringLiteral("slow-ffmpeg"),
                                           QStringLiteral("echo $$ > '%1'\nexec sleep 30\n").arg(pidFile));
        CancelTokenPtr cancel = makeCancelToken();
        QFuture<void> run = reverseSegmentFile(ffmpegWith(slow), withSound_, output, cancel, 6000, true, {}, 0);
        const auto writtenPid = [&] {
            QFile f(pidFile);
            return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : qint64(0);
        };
        QVERIFY(waitUntil([&] { return writtenPid() > 0; }, 10000));
        const qint64 pid = writtenPid();
        QVERIFY(processAlive(pid));
        cancel->cancel();
        QVERIFY(failureOf<CancelledFailure>(run));
        QVERIFY(waitUntil([&] { return !processAlive(pid); }, 10000));
        QVERIFY(!QFile::exists(output));
        QCOMPARE(QDir(out_.path()).entryList({QStringLiteral("c_*")}, QDir::Files), QStringList());
    }

    void failuresLeaveNothing_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("failure");
        // The second chunk fails: the first one is already in the chunk folder.
        QTest::newRow("FFmpeg fails on a chunk")
            << QStringLiteral("case \"$*\" in *' 2.000 -t '*) echo 'disk full' >&2; exit 1;; esac\nexec '%1' \"$@\"\n") << "ProcessFailure";
        // FFmpeg says it succeeded, but the joined file holds one second of the range.
        QTest::newRow("a joined file cut short")
            << QStringLiteral("case \"$*\" in *concat*) last=''; for a; do last=$a; done; exec '%1' -v error -y -f lavfi -i "
                              "testsrc2=s=160x120:r=30:d=1 -c:v mpeg4 \"$last\";; esac\nexec '%1' \"$@\"\n")
            << "ProcessFailure";
        QTest::newRow("FFmpeg missing") << QString() << "BinaryNotFoundFailure";
    }
    void failuresLeaveNothing() {
        QFETCH(QString, script);
        QFETCH(QString, failure);
        const QString output = out_.filePath(QStringLiteral("f_0_4500.mp4"));
        const QString ffmpeg = script.isEmpty() ? tmp_.filePath(QStringLiteral("no-such-ffmpeg"))
                                                : writeFakeTool(tmp_.path(), QStringLiteral("ffmpeg-") + QTest::currentDataTag(),
                                                                script.arg(ffmpegPath()));
        QFuture<void> run = reverseSegmentFile(ffmpegWith(ffmpeg), withSound_, output, makeCancelToken(), 4500, true, {}, 0);
        QVERIFY(waitForFuture(run, 60000));
        const std::exception_ptr error = futureError(run);
        QVERIFY(error);
        try {
            std::rethrow_exception(error);
        } catch (const AppFailure& f) {
            QCOMPARE(f.name(), failure);
        }
        QVERIFY(!QFile::exists(output));
        QCOMPARE(QDir(out_.path()).entryList({QStringLiteral("f_*")}, QDir::Files), QStringList());
    }

    // What the user reads of a failed step is what FFmpeg said went wrong, not its last words.
    void failureNamesTheCause_data() {
        QTest::addColumn<QString>("script");  // empty: the real FFmpeg
        QTest::addColumn<bool>("garbageInput");
        QTest::addColumn<QString>("expected");  // "disk": the full disk of the output's folder
        QTest::newRow("a source FFmpeg cannot read") << QString() << true << "Invalid data found when processing input";
        QTest::newRow("the disk fills while joining")
            << QStringLiteral("case \"$*\" in *concat*) echo 'av_interleaved_write_frame(): No space left on device' >&2; "
                              "echo '[aac @ 0x55] Qavg: 1234.567' >&2; echo 'Conversion failed!' >&2; exit 1;; esac\n"
                              "exec '%1' \"$@\"\n")
            << false << "disk";
        QTest::newRow("a refused option on a chunk")
            << QStringLiteral("echo \"Unrecognized option 'frobnicate'.\" >&2; echo 'Error splitting the argument list: Option not found' >&2; "
                              "echo 'last words' >&2; exit 1\n")
            << false << "Error splitting the argument list: Option not found";
    }
    void failureNamesTheCause() {
        QFETCH(QString, script);
        QFETCH(bool, garbageInput);
        QFETCH(QString, expected);
        const QString output = out_.filePath(QStringLiteral("g_0_2500.mp4"));
        QString input = withSound_;
        if (garbageInput) {
            input = tmp_.filePath(QStringLiteral("garbage.mp4"));
            QFile f(input);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, '\x5a'));
        }
        const QString ffmpeg = script.isEmpty() ? ffmpegPath()
                                                : writeFakeTool(tmp_.filePath(QStringLiteral("cause-%1").arg(QTest::currentDataTag()).replace(' ', '-')),
                                                                QStringLiteral("ffmpeg"), script.arg(ffmpegPath()));
        QFuture<void> run = reverseSegmentFile(ffmpegWith(ffmpeg), input, output, makeCancelToken(), 2500, true, {}, 0);
        const std::optional<ProcessFailure> failure = failureOf<ProcessFailure>(run, 60000);
        QVERIFY(failure);
        if (expected == QLatin1String("disk")) {
            QCOMPARE(failure->message(), defaultLocalizations()->diskFull(displayPath(out_.path())));
        } else {
            QCOMPARE(failure->message(), tooltexts::exitedWithCode(QFileInfo(ffmpeg).fileName(), 1) + QStringLiteral(": ") +
                                             leftToRightIsolate((garbageInput ? input + QStringLiteral(": ") : QString()) + expected));
        }
        QVERIFY(!QFile::exists(output));
    }

private:
    TempDir tmp_;
    TempDir out_;
    QString withSound_;
    QString silent_;
};

CUTLOOM_TEST_MAIN(TestReverseClip)
#include "tst_reverse_clip.moc"
