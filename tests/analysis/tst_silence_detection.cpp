// Silence detection: the reader of silencedetect's lines (numbers as FFmpeg's "%g" writes them,
// open starts, stray ends, numbers that are none), and the real FFmpeg on generated tones with gaps.

#include "app/analysis/silence_detection.h"
#include "app/core/app_failure.h"
#include "app/model/format_error.h"
#include "app/tools/tool_locator.h"
#include "tests/support/clip_generator.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QProcess>

using namespace cutloom;
using namespace cutloom::test;

// Checks the reader of silence lines twice over: parseSilenceDetect gets hand-written log lines
// with exact expected spans, and detectSilences runs the real program on WAV tones whose gaps are
// known. Both results go through spansOf into plain start-end pairs in milliseconds of source
// time, so that a row can state them as literals and text can print them when a check fails. The
// last tests take the failure paths, a source that cannot be decoded and a locator that finds no
// program.
Q_DECLARE_METATYPE(std::vector<Silence>)

namespace {

using Spans = std::vector<std::pair<qint64, qint64>>;

Spans spansOf(const std::vector<Silence>& silences) {
    Spans out;
    for (const Silence& s : silences) out.emplace_back(s.startMs, s.endMs);
    return out;
}

QString text(const Spans& spans) {
    QStringList parts;
    for (const auto& [a, b] : spans) parts << QStringLiteral("%1-%2").arg(a).arg(b);
    return parts.join(QLatin1Char(' '));
}

// A mono tone that is silent where `expr` says so, `seconds` long, as WAV.
QString toneWithGaps(const TempDir& dir, const QString& name, const QString& silentWhen, double seconds) {
    const QString path = dir.filePath(name);
    QProcess p;
    // The peak of 0.5 is about -6 dB, far above the -35 dB limit of the search. Commas inside the
    // expression are escaped because a bare one would separate filters, so `silentWhen` must bring
    // its own commas escaped too.
    p.start(ffmpegPath(), {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                           QStringLiteral("aevalsrc=if(%1\\,0\\,0.5*sin(440*2*PI*t)):s=48000:d=%2")
                               .arg(silentWhen)
                               .arg(seconds),
                           "-c:a", "pcm_s16le", path});
    // A false return covers a program that never started as well as a timeout. Without the clip no
    // later check means anything, so the whole test program stops here.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) qFatal("clip: %s", p.readAllStandardError().constData());
    return path;
}

FfmpegService systemFfmpeg() {
    return FfmpegService(std::make_shared<ToolLocator>(ToolLocator::forApplication({}, QString())));
}

}  // namespace

// Qt Test pairs each test with its table by name alone: renaming a slot without its `_data` twin
// leaves QFETCH with nothing to fetch.
class TestSilenceDetection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void unreadableNumberFails_data();
    void unreadableNumberFails();
    void arguments();
    void realFfmpegFindsGaps_data();
    void realFfmpegFindsGaps();
    void unreadableSourceFailsWithFfmpegText();
    void missingFfmpegFails();
};

void TestSilenceDetection::parse_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<qint64>("rangeStart");
    QTest::addColumn<qint64>("rangeDuration");
    QTest::addColumn<Spans>("expected");

    const QString start = QStringLiteral("[silencedetect @ 0x55d] silence_start: %1");
    const QString end = QStringLiteral("[silencedetect @ 0x55d] silence_end: %1 | silence_duration: %2");

    // The start lies 1.5 ms before the range and is clamped to 0, giving 10000 + 0; the end gives
    // 10000 + 800.
    QTest::newRow("start before the range reads as its start")
        << QStringList{start.arg("-0.0015"), end.arg("0.8", "0.8015")} << qint64(10000) << qint64(5000)
        << Spans{{10000, 10800}};
    // 0.0000208333 s rounds to 0 ms. A reader that stopped at the "e" would see 2.08 s, later than
    // the end.
    QTest::newRow("one sample in, exponent form")
        << QStringList{start.arg("2.08333e-05"), end.arg("1.25", "1.24998")} << qint64(0) << qint64(5000)
        << Spans{{0, 1250}};
    QTest::newRow("exponent with a plus sign")
        << QStringList{start.arg("1.5e+01"), end.arg("1.6e+01", "1")} << qint64(0) << qint64(60000)
        << Spans{{15000, 16000}};
    // The range ends at 1000 + 5000 = 6000, which closes the span begun at 1000 + 4200 = 5200.
    QTest::newRow("open start runs to the range end")
        << QStringList{start.arg("4.2")} << qint64(1000) << qint64(5000) << Spans{{5200, 6000}};
    QTest::newRow("second start replaces the first")
        << QStringList{start.arg("1"), start.arg("2"), end.arg("3", "1")} << qint64(0) << qint64(5000)
        << Spans{{2000, 3000}};
    QTest::newRow("end first is ignored")
        << QStringList{end.arg("1", "1"), start.arg("2"), end.arg("2.5", "0.5")} << qint64(0) << qint64(5000)
        << Spans{{2000, 2500}};
    // The stated duration of 2 disagrees with 3.5 − 1 on purpose: the end must come from
    // silence_end, 500 + 3500 = 4000, whereas start plus duration would give 3500.
    QTest::newRow("end line with its duration after a bar")
        << QStringList{start.arg("1"), QStringLiteral("silence_end: 3.5 | silence_duration: 2")} << qint64(500)
        << qint64(5000) << Spans{{1500, 4000}};
    // 0.5 ms becomes 1 and 2.5 ms becomes 3; rounding halves to even would give 0 and 2.
    QTest::newRow("halves round away from zero")
        << QStringList{start.arg("0.0005"), end.arg("0.0025", "0.002")} << qint64(0) << qint64(5000)
        << Spans{{1, 3}};
    QTest::newRow("no silence lines")
        << QStringList{"Input #0, wav, from 'a.wav':", "size=N/A time=00:00:04.00"} << qint64(0) << qint64(4000)
        << Spans{};
}

void TestSilenceDetection::parse() {
    QFETCH(QStringList, lines);
    QFETCH(qint64, rangeStart);
    QFETCH(qint64, rangeDuration);
    QFETCH(Spans, expected);
    const Spans got = spansOf(parseSilenceDetect(lines, rangeStart, rangeDuration));
    QVERIFY2(got == expected, qPrintable(text(got)));
}

void TestSilenceDetection::unreadableNumberFails_data() {
    QTest::addColumn<QString>("line");
    QTest::newRow("start with two dots") << QStringLiteral("silence_start: 1.2.3");
    QTest::newRow("end with two dots") << QStringLiteral("silence_end: 1.2.3 | silence_duration: 1");
    QTest::newRow("a lone dot") << QStringLiteral("silence_start: .");
}

void TestSilenceDetection::unreadableNumberFails() {
    QFETCH(QString, line);
    try {
        // The valid start opens a span first, so that the bad end line cannot pass as a stray end,
        // which is ignored.
        parseSilenceDetect({QStringLiteral("silence_start: 0.5"), line}, 0, 5000);
        QFAIL("no error");
    } catch (const FormatError& e) {
        QCOMPARE(e.message(), QStringLiteral("Invalid double"));
    }
}

void TestSilenceDetection::arguments() {
    // The range end becomes a length, 4250 − 1500 = 2750 ms. With -ss before -i the reported times
    // count from the seek point, which is why the parser adds the range start. No "-loglevel
    // error" here: it would suppress the very lines to be read.
    QCOMPARE(silenceDetectArgs("/m/a b.mp4", 1500, 4250),
             QStringList({"-hide_banner", "-nostats", "-ss", "1.500", "-t", "2.750", "-i", "/m/a b.mp4", "-vn", "-af",
                          "silencedetect=noise=-35dB:d=0.5", "-f", "null", "-"}));
}

void TestSilenceDetection::realFfmpegFindsGaps_data() {
    QTest::addColumn<QString>("silentWhen");
    QTest::addColumn<qint64>("rangeStart");
    QTest::addColumn<qint64>("rangeEnd");
    QTest::addColumn<Spans>("expected");
    QTest::newRow("two gaps, whole file") << QStringLiteral("between(t\\,1\\,2)+between(t\\,3\\,3.75)") << qint64(0)
                                          << qint64(5000) << Spans{{1000, 2000}, {3000, 3750}};
    // After the seek the gap is reported at about 0.5 and 1.5 s; adding 1500 gives the source
    // times.
    QTest::newRow("range inside the file, source times") << QStringLiteral("between(t\\,2\\,3)") << qint64(1500)
                                                         << qint64(4500) << Spans{{2000, 3000}};
    // The clip stays silent up to 5 s, but the span must stop at the range end.
    QTest::newRow("silence running past the range end") << QStringLiteral("gte(t\\,3)") << qint64(0) << qint64(4000)
                                                        << Spans{{3000, 4000}};
    QTest::newRow("gap shorter than half a second is speech") << QStringLiteral("between(t\\,1\\,1.3)") << qint64(0)
                                                              << qint64(3000) << Spans{};
}

void TestSilenceDetection::realFfmpegFindsGaps() {
    QFETCH(QString, silentWhen);
    QFETCH(qint64, rangeStart);
    QFETCH(qint64, rangeEnd);
    QFETCH(Spans, expected);
    TempDir dir;
    const QString clip = toneWithGaps(dir, "tone.wav", silentWhen, 5);
    const FfmpegService ffmpeg = systemFfmpeg();
    const Spans got = spansOf(await(detectSilences(ffmpeg, clip, rangeStart, rangeEnd)));
    // Sizes are compared first because the loop indexes `expected` with the positions of `got`.
    QVERIFY2(got.size() == expected.size(), qPrintable(text(got)));
    for (std::size_t i = 0; i < got.size(); ++i) {
        // Samples near a zero crossing of the tone count as quiet, so an edge can move by a
        // fraction of its 2.3 ms period; 10 ms leaves room for that.
        QVERIFY2(std::abs(got[i].first - expected[i].first) <= 10, qPrintable(text(got)));
        QVERIFY2(std::abs(got[i].second - expected[i].second) <= 10, qPrintable(text(got)));
    }
}

void TestSilenceDetection::unreadableSourceFailsWithFfmpegText() {
    TempDir dir;
    QByteArray noise(4096, '\0');
    // A fixed formula instead of random bytes, so each run feeds FFmpeg the same input.
    for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) % 251);
    const QString path = dir.writeFile("broken.mp4", noise);
    const FfmpegService ffmpeg = systemFfmpeg();
    const auto failure = failureOf<ProcessFailure>(detectSilences(ffmpeg, path, 0, 2000));
    QVERIFY(failure);
    // The exit code is optional, so its presence is tested before it is read.
    QVERIFY(failure->exitCode() && *failure->exitCode() != 0);
    QVERIFY2(failure->detail() && failure->detail()->contains("broken.mp4"), qPrintable(failure->toString()));
}

void TestSilenceDetection::missingFfmpegFails() {
    ToolLocator::Config config;
    // Denying every path makes the search fail even on a machine that has FFmpeg installed.
    config.exists = [](const QString&) { return false; };
    const FfmpegService ffmpeg(std::make_shared<ToolLocator>(config));
    QVERIFY(failureOf<BinaryNotFoundFailure>(detectSilences(ffmpeg, "/x.wav", 0, 1000)));
}

CUTLOOM_TEST_MAIN(TestSilenceDetection)
#include "tst_silence_detection.moc"
