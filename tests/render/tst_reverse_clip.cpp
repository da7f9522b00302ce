// Reversed copies of a piece: the chunk plan, the windows over the listed frames and FFmpeg's command
// lines; with the real FFmpeg, a reversed 4.5 s range that equals the source frame for frame
// (backwards), keeps its sound or has none, and reports its progress; a table of ranges on and between
// frames over sources at 24 to 60 fps and at a variable rate, with and without sound and B-frames,
// whose copies hold exactly the range's frames, last first, under the range's sound reversed (every
// frame carries its number in its pixels); a cancelled run, a failing FFmpeg, a missing FFmpeg and a
// joined file cut short each fail and leave no file at the output, no temporary file and no chunk
// folder; given a work folder (a project's cache), the chunks are written in a folder of it; the
// chunks' run holds the decoded pictures of one window at a time.

#include "app/core/app_failure.h"
#include "app/core/bidi_text.h"
#include "app/core/file_failure.h"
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
#include <QRegularExpression>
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

// A source of the frame table: a 64x64 picture whose frame n shows n in two grey blocks (the left
// one n mod 32, the right one n / 32, in steps of 8 that survive lossy coding), 7 s long.
struct IndexedSource {
    int fpsNum = 25;
    int fpsDen = 1;
    bool variableRate = false;  // frame n at 40 n + 10 (n mod 3) ms
    bool sound = false;         // a 440 Hz tone whose amplitude rises from 0 to 0.8 over the 7 s
    bool bFrames = true;
};
constexpr qint64 kIndexedMs = 7000;

QString makeIndexedSource(const QString& folder, const QString& name, const IndexedSource& s) {
    const QString rate = QStringLiteral("%1/%2").arg(s.fpsNum).arg(s.fpsDen);
    QString video = QStringLiteral("nullsrc=s=64x64:r=%1:d=%2,format=yuv420p,"
                                   "geq=lum='if(lt(X,32),mod(N,32)*8+4,floor(N/32)*8+4)':cb=128:cr=128")
                        .arg(s.variableRate ? QStringLiteral("25") : rate)
                        .arg(kIndexedMs / 1000);
    if (s.variableRate) video += QStringLiteral(",settb=1/1000,setpts='40*N+10*mod(N,3)'");
    QStringList args{"-f", "lavfi", "-i", video};
    if (s.sound) {
        args << QStringList{"-f", "lavfi", "-i",
                            QStringLiteral("aevalsrc='0.8*sin(2*PI*440*t)*t/%1':s=48000:d=%1").arg(kIndexedMs / 1000)};
    }
    args << QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-crf", "4", "-bf", s.bFrames ? "3" : "0",
                        "-fps_mode", "passthrough"};
    if (s.variableRate) args << QStringList{"-video_track_timescale", "1000"};
    args << (s.sound ? QStringList{"-c:a", "aac", "-shortest"} : QStringList{"-an"});
    return ffmpegOrDie(args << QDir(folder).filePath(name + QStringLiteral(".mp4")));
}

// Whether frame n of the source is shown at a time in [startMs, endMs).
bool inRange(const IndexedSource& s, int n, qint64 startMs, qint64 endMs) {
    if (s.variableRate) {
        const qint64 t = 40 * qint64(n) + 10 * (n % 3);
        return t >= startMs && t < endMs;
    }
    // t = n · den / num s, compared without rounding.
    const qint64 t = qint64(n) * s.fpsDen * 1000;
    return t >= startMs * s.fpsNum && t < endMs * s.fpsNum;
}

// The numbers the frames of a file carry, in the order they are shown.
QList<int> frameNumbers(const QString& path) {
    QProcess p;
    p.start(ffmpegPath(), {"-v", "error", "-i", path, "-map", "0:v:0", "-f", "rawvideo", "-pix_fmt", "yuv420p",
                           "-fps_mode", "passthrough", "-enc_time_base:v", "1:1000000", "-"});
    p.waitForFinished(60000);
    const QByteArray bytes = p.readAllStandardOutput();
    constexpr int kFrameBytes = 64 * 64 * 3 / 2;
    const auto block = [](int level) { return level / 8; };  // step n is 8 n + 4, so ±3 still reads n
    QList<int> out;
    for (qsizetype at = 0; at + kFrameBytes <= bytes.size(); at += kFrameBytes) {
        const int low = block(quint8(bytes[at + 32 * 64 + 16]));
        const int high = block(quint8(bytes[at + 32 * 64 + 48]));
        out.append(high * 32 + low);
    }
    return out;
}

// The sound of a file as mono 8 kHz samples in [-1, 1].
std::vector<double> monoSamples(const QString& path) {
    QProcess p;
    p.start(ffmpegPath(), {"-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1", "-ar", "8000", "-f", "s16le", "-"});
    p.waitForFinished(60000);
    const QByteArray bytes = p.readAllStandardOutput();
    std::vector<double> out;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        out.push_back(double(qint16(quint16(quint8(bytes[i])) | quint16(quint8(bytes[i + 1])) << 8)) / 32768.0);
    }
    return out;
}

// The root mean square of the samples in the 100 ms around `ms`.
double rmsAround(const std::vector<double>& samples, qint64 ms) {
    const qint64 from = std::max<qint64>(0, (ms - 50) * 8);
    const qint64 to = std::min<qint64>(qint64(samples.size()), (ms + 50) * 8);
    double sum = 0;
    for (qint64 i = from; i < to; ++i) sum += samples[size_t(i)] * samples[size_t(i)];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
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
        const QList<std::pair<QString, IndexedSource>> sources{
            {"24", {24, 1, false, true, true}},    {"25", {25, 1, false, true, true}},
            {"29.97", {30000, 1001, false, false, true}}, {"30", {30, 1, false, true, false}},
            {"50", {50, 1, false, false, true}},   {"60", {60, 1, false, false, true}},
            {"variable", {0, 1, true, true, true}}};
        for (const auto& [name, source] : sources) {
            indexed_.insert(name, {source, makeIndexedSource(tmp_.path(), QStringLiteral("indexed-") + name, source)});
        }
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

    void windowsOverTheListedFrames() {
        // 25 fps in a 1/12800 time base; the range 3,333 … 6,666 ms holds frames 84 (3,360 ms) to
        // 166 (6,640 ms): frame 83 starts before it, frame 167 (6,680 ms) after it.
        SourceFrames frames;
        frames.timeBaseDen = 12800;
        for (qint64 n = 0; n <= 200; ++n) frames.pts.push_back(n * 512);
        const std::vector<ReverseWindow> windows = reverseWindows(frames, 3333, 3333);
        QCOMPARE(windows.size(), size_t(2));
        // The second window starts on the first frame at or after 5,333 ms: frame 134 at 5,360 ms.
        QCOMPARE(windows[0].fromUs, qint64(3333000));
        QCOMPARE(windows[0].toUs, qint64(5360000));
        QCOMPARE(windows[0].firstPts, std::optional<qint64>(84 * 512));
        QCOMPARE(windows[0].lastPts, std::optional<qint64>(133 * 512));
        QCOMPARE(windows[1].fromUs, qint64(5360000));
        QCOMPARE(windows[1].toUs, qint64(6666000));
        QCOMPARE(windows[1].firstPts, std::optional<qint64>(134 * 512));
        QCOMPARE(windows[1].lastPts, std::optional<qint64>(166 * 512));
        // Mirrored: frame 166, shown for the range's last 26 ms, comes first for 26 ms; frame 84
        // comes last and fills its window to the end (from 1,960 ms of 2,027).
        QCOMPARE(windows[1].outputMs.size(), size_t(33));
        QCOMPARE(windows[1].outputMs[0], qint64(0));
        QCOMPARE(windows[1].outputMs[1], qint64(26));
        QCOMPARE(windows[1].outputMs[2], qint64(66));
        QCOMPARE(windows[0].outputMs.size(), size_t(50));
        QCOMPARE(windows[0].outputMs.front(), qint64(0));
        QCOMPARE(windows[0].outputMs.back(), qint64(1960));

        // A range that starts within a picture shown for 3 s (frames every 40 ms up to 1,960 ms, then
        // from 5,000 ms): its first 2.5 s hold no frame of their own, so they join the window after
        // them, which holds all of the range's frames and fills the whole range (each chunk the
        // chunks' run cuts holds frames). Its first frame (5,000 ms) comes last, from 1,460 ms.
        SourceFrames still;
        still.timeBaseDen = 1000;
        for (qint64 t = 0; t < 2000; t += 40) still.pts.push_back(t);
        for (qint64 t = 5000; t < 9000; t += 40) still.pts.push_back(t);
        const std::vector<ReverseWindow> joined = reverseWindows(still, 2500, 4000);
        QCOMPARE(joined.size(), size_t(1));
        QCOMPARE(joined[0].fromUs, qint64(2500000));
        QCOMPARE(joined[0].toUs, qint64(6500000));
        QCOMPARE(joined[0].firstPts, std::optional<qint64>(5000));
        QCOMPARE(joined[0].lastPts, std::optional<qint64>(6480));
        QCOMPARE(joined[0].outputMs.size(), size_t(38));
        QCOMPARE(joined[0].outputMs.back(), qint64(1460));

        // Timestamps as ffprobe lists them: a packet without one and a discarded one are no frames.
        SourceFrames listed;
        readFramePackets(listed, QStringLiteral("1024,K_\n-1024,KD\nN/A,__\n512,__\n0,__\n"));
        QCOMPARE(listed.pts, (std::vector<qint64>{0, 512, 1024}));
        readFrameHeader(listed, R"({"streams":[{"time_base":"1/12800"}],"format":{"start_time":"1.400000"}})");
        QCOMPARE(listed.fileStartUs, qint64(1400000));
        QCOMPARE(listed.timeBaseDen, qint64(12800));
        QCOMPARE(listed.timeUs(2), qint64(-1320000));
    }

    void commandLines() {
        // The join copies the chunks' pictures and the reversed sound; it encodes nothing.
        QCOMPARE(reverseConcatArgs("/t/list.txt", "/t/sound.m4a", "/o.mp4"),
                 (QStringList{"-hide_banner", "-loglevel", "error", "-y", "-f", "concat", "-safe", "0", "-i", "/t/list.txt", "-i",
                              "/t/sound.m4a", "-map", "0:v", "-map", "1:a", "-c", "copy", "/o.mp4"}));
        QCOMPARE(reverseConcatArgs("/t/list.txt", QString(), "/o.mp4"),
                 (QStringList{"-hide_banner", "-loglevel", "error", "-y", "-f", "concat", "-safe", "0", "-i", "/t/list.txt", "-map",
                              "0:v", "-c:v", "copy", "-an", "/o.mp4"}));
        // A "%" in the chunk folder is no part of the segment muxer's pattern.
        QCOMPARE(reverseChunkArgs("/in.mp4", 0, {ReverseWindow{0, 80000, 0, 1, {0, 40}}}, "/t/100%", 3).last(3),
                 (QStringList{"-segment_start_number", "3", "/t/100%%/p%d.mkv"}));
        // Third chunk first, each with its window's length, no line feed after the last; a quote in
        // a folder name stays quoted.
        QCOMPARE(reverseListText({"/t/p0.mkv", "/t/p1.mkv", "/t/it's/p2.mkv"}, {2027000, 2000000, 40500}),
                 QStringLiteral("file '/t/it'\\''s/p2.mkv'\nduration 0.040500\nfile '/t/p1.mkv'\nduration 2.000000\n"
                                "file '/t/p0.mkv'\nduration 2.027000"));
        // Frame N at its listed time, a frame past the list 1 ms after the one before.
        QCOMPARE(reverseTimesExpression({0, 26, 66}), QStringLiteral("if(lt(N,1),0,if(lt(N,2),26,66+N-2))"));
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

    void holdsExactlyTheRangesFramesBackwards_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("length");
        QTest::newRow("25 fps, on frames") << "25" << qint64(1000) << qint64(3000);
        QTest::newRow("25 fps, between frames") << "25" << qint64(1013) << qint64(2987);
        QTest::newRow("25 fps, ending at 6,666 ms") << "25" << qint64(3333) << qint64(3333);
        QTest::newRow("25 fps, one frame") << "25" << qint64(1010) << qint64(40);
        QTest::newRow("24 fps, between frames") << "24" << qint64(517) << qint64(2345);
        QTest::newRow("24 fps, on frames") << "24" << qint64(2000) << qint64(2500);
        QTest::newRow("29.97 fps, between frames") << "29.97" << qint64(1234) << qint64(3210);
        QTest::newRow("29.97 fps, from the start") << "29.97" << qint64(0) << qint64(2002);
        QTest::newRow("30 fps without B-frames, between frames") << "30" << qint64(777) << qint64(2222);
        QTest::newRow("30 fps without B-frames, windows on frames") << "30" << qint64(1000) << qint64(4000);
        QTest::newRow("30 fps, to the end of the file") << "30" << qint64(5000) << qint64(2000);
        QTest::newRow("50 fps, between frames") << "50" << qint64(333) << qint64(2777);
        QTest::newRow("60 fps, between frames") << "60" << qint64(1999) << qint64(2003);
        QTest::newRow("60 fps, three windows") << "60" << qint64(500) << qint64(4500);
        QTest::newRow("variable rate, between frames") << "variable" << qint64(1015) << qint64(3000);
        QTest::newRow("variable rate, from the start") << "variable" << qint64(0) << qint64(4321);
        QTest::newRow("variable rate, short") << "variable" << qint64(2345) << qint64(1111);
        QTest::newRow("variable rate, on a frame") << "variable" << qint64(2040) << qint64(2410);
    }
    void holdsExactlyTheRangesFramesBackwards() {
        QFETCH(QString, source);
        QFETCH(qint64, start);
        QFETCH(qint64, length);
        const auto& [clip, path] = indexed_.value(source);
        QVERIFY(!path.isEmpty());
        const QString output = out_.filePath(QStringLiteral("i_%1_%2_%3.mp4").arg(source).arg(start).arg(start + length));
        const QFuture<void> run = reverseSegmentFile(ffmpegWith(), path, output, makeCancelToken(), length, clip.sound, {}, start);
        QVERIFY(waitForFuture(run, 60000));
        if (const std::exception_ptr error = futureError(run)) QFAIL(qPrintable(describeError(error)));

        // The source reads back as 0, 1, 2 … (the fixture works), and the copy holds the range's
        // frames, last first, each once.
        const QList<int> all = frameNumbers(path);
        QVERIFY(all.size() > 100);
        for (int n = 0; n < all.size(); ++n) QCOMPARE(all[n], n);
        QList<int> wanted;
        for (int n = all.size() - 1; n >= 0; --n) {
            if (inRange(clip, n, start, start + length)) wanted.append(n);
        }
        QVERIFY(!wanted.isEmpty());
        QCOMPARE(frameNumbers(output), wanted);

        const std::optional<test::ProbeInfo> info = probeFile(output);
        QVERIFY(info);
        QVERIFY2(std::abs(info->durationSeconds * 1000 - double(length)) <= 1000.0 * clip.fpsDen / std::max(clip.fpsNum, 25) + 1,
                 qPrintable(QString::number(info->durationSeconds)));
        QCOMPARE(info->hasAudio(), clip.sound);
        if (clip.sound) {
            // The tone grows louder through the source, so the copy's grows quieter: at each point
            // it is as loud as the source at the mirrored time.
            const std::vector<double> samples = monoSamples(output);
            QVERIFY2(std::abs(double(samples.size()) / 8 - double(length)) <= 50, qPrintable(QString::number(samples.size())));
            for (double at : {0.2, 0.5, 0.8}) {
                const qint64 ms = qint64(double(length) * at);
                if (ms < 60 || length - ms < 60) continue;
                const double sourceSeconds = double(start + length - ms) / 1000;
                const double expected = 0.8 * sourceSeconds / (kIndexedMs / 1000.0) / std::sqrt(2.0);
                const double measured = rmsAround(samples, ms);
                QVERIFY2(std::abs(measured - expected) <= 0.02 + 0.05 * expected,
                         qPrintable(QStringLiteral("at %1 ms: %2, not %3").arg(ms).arg(measured).arg(expected)));
            }
        }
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
        // The chunks' run fails while the sound's run goes on.
        QTest::newRow("FFmpeg fails on the chunks")
            << QStringLiteral("case \"$*\" in *p%d.mkv*) echo 'disk full' >&2; exit 1;; esac\nexec '%1' \"$@\"\n") << "ProcessFailure";
        // The sound's run fails while the pictures' run goes on.
        QTest::newRow("FFmpeg fails on the sound")
            << QStringLiteral("case \"$*\" in *sound.m4a*) echo 'disk full' >&2; exit 1;; esac\nexec '%1' \"$@\"\n") << "ProcessFailure";
        // FFmpeg says it succeeded, but the joined file holds one second of the range.
        QTest::newRow("a joined file cut short")
            << QStringLiteral("case \"$*\" in *\"-f concat\"*) last=''; for a; do last=$a; done; exec '%1' -v error -y -f lavfi -i "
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

    // Given a work folder (a project's cache, made when missing), the chunks are written into a
    // folder of it, not the system's temporary folder, and that folder is gone after the run, be it
    // finished or failed. FFmpeg is the real one behind a script that notes each output file it is
    // given (one run writes both chunks of 2.5 s, another the sound).
    void chunksGoToTheWorkFolder_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("finished") << false;
        QTest::newRow("FFmpeg fails on the chunks' run") << true;
    }
    void chunksGoToTheWorkFolder() {
        QFETCH(bool, fails);
        const QString noted = tmp_.filePath(QStringLiteral("noted-%1.txt").arg(fails));
        QFile::remove(noted);
        const QString failing = fails ? QStringLiteral("case \"$last\" in */p%d.mkv) exit 1;; esac\n") : QString();
        const QString ffmpeg = writeFakeTool(
            tmp_.filePath(QStringLiteral("work-%1").arg(fails)), QStringLiteral("ffmpeg"),
            QStringLiteral("for a; do last=\"$a\"; case \"$a\" in *.mkv|*.mp4|*.m4a) echo \"$a\" >> '%1';; esac; done\n%2exec '%3' \"$@\"\n")
                .arg(noted, failing, ffmpegPath()));
        const QString cache = tmp_.filePath(QStringLiteral("project-%1/cache").arg(fails));
        QVERIFY(!QFileInfo::exists(cache));
        const QString output = out_.filePath(QStringLiteral("w%1_0_2500.mp4").arg(fails));
        QFuture<void> run = reverseSegmentFile(ffmpegWith(ffmpeg), withSound_, output, makeCancelToken(), 2500, true, {}, 0, cache);
        QVERIFY(waitForFuture(run, 60000));
        QCOMPARE(bool(futureError(run)), fails);
        QCOMPARE(QFileInfo(output).isFile(), !fails);

        QFile file(noted);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList outputs = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        outputs.removeDuplicates();  // the sound is the join's input, too
        QStringList chunks = outputs.filter(QRegularExpression(QStringLiteral("/(p%d\\.mkv|sound\\.m4a)$")));
        QCOMPARE(chunks.size(), 2);
        for (const QString& chunk : chunks) {
            const QFileInfo folder(QFileInfo(chunk).absolutePath());
            QCOMPARE(folder.absolutePath(), QFileInfo(cache).absoluteFilePath());
            QVERIFY2(folder.fileName().startsWith(QLatin1String("cutloom_rev")), qPrintable(chunk));
        }
        QCOMPARE(QDir(cache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // The chunks' run holds one window's decoded pictures at a time, not every window of the run
    // until its end: a 1280x720 source, 16 s reversed (eight windows of 60 frames, 83 MB decoded
    // each, in one run). The real FFmpeg behind a script that notes the peak memory of a run; the
    // reference is the same script around an encode of 2 s with the chunks' settings.
    void chunksRunHoldsOneWindowAtATime() {
        const QString folder = tmp_.filePath(QStringLiteral("peak"));
        QVERIFY(QDir().mkpath(folder));
        const QString source = ffmpegOrDie({"-f", "lavfi", "-i", "testsrc2=s=1280x720:r=30:d=16.5", "-c:v", "libx264", "-preset",
                                            "ultrafast", "-pix_fmt", "yuv420p", QDir(folder).filePath(QStringLiteral("big.mp4"))});
        const QString peaks = QDir(folder).filePath(QStringLiteral("peaks.txt"));
        const QString ffmpeg = writeFakeTool(folder, QStringLiteral("ffmpeg"),
                                             QStringLiteral("'%1' \"$@\" & pid=$!\npeak=0\n"
                                                            "while kb=$(sed -n 's/^VmHWM:[^0-9]*\\([0-9]*\\).*/\\1/p' /proc/$pid/status 2>/dev/null); [ -n \"$kb\" ]; do\n"
                                                            "  [ \"$kb\" -gt \"$peak\" ] && peak=$kb; sleep 0.02\ndone\n"
                                                            "wait $pid; rc=$?\n"
                                                            "case \"$*\" in *split=*|*reference.mkv*) echo \"$peak\" >> '%2';; esac\nexit $rc\n")
                                                 .arg(ffmpegPath(), peaks));
        QProcess reference;
        reference.start(ffmpeg, {"-v", "error", "-y", "-i", source, "-t", "2", "-an", "-c:v", "mpeg4", "-q:v", "2",
                                 QDir(folder).filePath(QStringLiteral("reference.mkv"))});
        QVERIFY(reference.waitForFinished(60000));
        QCOMPARE(reference.exitCode(), 0);

        const QString output = out_.filePath(QStringLiteral("m_0_16000.mp4"));
        QFuture<void> run = reverseSegmentFile(ffmpegWith(ffmpeg), source, output, makeCancelToken(), 16000, false, {}, 0);
        QVERIFY(waitForFuture(run, 120000));
        if (const std::exception_ptr error = futureError(run)) QFAIL(qPrintable(describeError(error)));

        QFile file(peaks);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        const qint64 referenceKb = lines[0].toLongLong();
        const qint64 runKb = lines[1].toLongLong();
        QVERIFY(referenceKb > 0);
        constexpr qint64 kWindowKb = 1280 * 720 * 3 / 2 * 60 / 1024;
        // Held all along, the eight windows would add 650 MB or more to the reference's peak.
        QVERIFY2(runKb - referenceKb < 3 * kWindowKb,
                 qPrintable(QStringLiteral("the run peaked at %1 MB, an encode at %2 MB").arg(runKb / 1024).arg(referenceKb / 1024)));
    }

    // A work folder the disk cannot make (a file stands where one of its folders would be): the
    // reverse fails naming that folder and the reason in the services' language, before any FFmpeg.
    void workFolderThatCannotBeMadeFailsInTheLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("ar") << "ar";
        QTest::newRow("fr") << "fr";
    }
    void workFolderThatCannotBeMadeFailsInTheLanguage() {
        QFETCH(QString, language);
        const QString taken = tmp_.filePath(QStringLiteral("taken-") + language);
        QFile file(taken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString work = taken + QStringLiteral("/cache");
        const QString output = out_.filePath(QStringLiteral("nd_0_2500.mp4"));
        const auto before = defaultLocalizations();
        const auto l10n = lookupAppLocalizations(language);
        setDefaultLocalizations(l10n);
        QFuture<void> run = reverseSegmentFile(ffmpegWith(), withSound_, output, makeCancelToken(), 2500, true, {}, 0, work);
        const std::optional<FileFailure> failure = failureOf<FileFailure>(run, 60000);
        setDefaultLocalizations(before);
        QVERIFY(failure);
        QCOMPARE(failure->message(), l10n->fileWriteFailedFolder(displayPath(work), l10n->fileReasonNotFound()));
        QVERIFY(!QFile::exists(output));
    }

    // What the user reads of a failed step is what FFmpeg said went wrong, not its last words.
    void failureNamesTheCause_data() {
        QTest::addColumn<QString>("script");  // empty: the real FFmpeg
        QTest::addColumn<bool>("garbageInput");
        QTest::addColumn<QString>("expected");  // "disk": the full disk of the output's folder
        QTest::newRow("a source FFmpeg cannot read") << QString() << true << "Invalid data found when processing input";
        QTest::newRow("the disk fills while joining")
            << QStringLiteral("case \"$*\" in *\"-f concat\"*) echo 'av_interleaved_write_frame(): No space left on device' >&2; "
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
                                                                QStringLiteral("ffmpeg"),
                                                                script.contains(QLatin1String("%1")) ? script.arg(ffmpegPath()) : script);
        QFuture<void> run = reverseSegmentFile(ffmpegWith(ffmpeg), input, output, makeCancelToken(), 2500, true, {}, 0);
        const std::optional<ProcessFailure> failure = failureOf<ProcessFailure>(run, 60000);
        QVERIFY(failure);
        if (expected == QLatin1String("disk")) {
            QCOMPARE(failure->message(), defaultLocalizations()->diskFull(displayPath(out_.path())));
        } else {
            // A source that does not read is found out by ffprobe, which lists its frames first.
            const QString program = garbageInput ? ffprobePath() : ffmpeg;
            QCOMPARE(failure->message(), tooltexts::exitedWithCode(QFileInfo(program).fileName(), 1) + QStringLiteral(": ") +
                                             leftToRightIsolate((garbageInput ? input + QStringLiteral(": ") : QString()) + expected));
        }
        QVERIFY(!QFile::exists(output));
    }

private:
    TempDir tmp_;
    TempDir out_;
    QString withSound_;
    QString silent_;
    QHash<QString, std::pair<IndexedSource, QString>> indexed_;
};

CUTLOOM_TEST_MAIN(TestReverseClip)
#include "tst_reverse_clip.moc"
