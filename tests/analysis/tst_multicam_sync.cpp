// Multicam sound analysis: the sync offset (delays either way, a shorter angle, envelopes too short
// to hold a block, a short master, silence, the half-millisecond rounding), the FFT against a
// direct DFT, window levels and their alignment, the loudest-angle cut plan, the float view of
// FFmpeg's raw output, and real FFmpeg-decoded AAC angles.

#include "app/analysis/multicam_sync.h"
#include "app/core/app_failure.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/tool_locator.h"
#include "tests/analysis/multicam_signals.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_tool.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QFile>
#include <QProcess>
#include <cmath>
#include <complex>

using namespace cutloom;
using namespace cutloom::test;

// The data tables carry these vectors as QVariant values: addColumn stores them and QFETCH takes
// them out by column name and type, so both places must agree on the two.
Q_DECLARE_METATYPE(std::vector<float>)
Q_DECLARE_METATYPE(std::vector<AngleChoice>)

namespace {

std::vector<float> zeros(qint64 count) { return std::vector<float>(std::size_t(count), 0.0f); }

// Takes the samples in [from, to) with no range check, so the caller must keep 0 <= from <= to <=
// v.size(). At 8000 samples a second, slice(long_, 20 * 8000, 40 * 8000) is 160000 samples, or 20
// s.
std::vector<float> slice(const std::vector<float>& v, qint64 from, qint64 to) {
    return std::vector<float>(v.begin() + from, v.begin() + to);
}

// Writes samples as raw f32le and has FFmpeg encode them to AAC in an m4a at 48 kHz.
QString encodeM4a(const TempDir& dir, const QString& name, const std::vector<float>& samples) {
    const QString raw = dir.filePath(name + ".f32");
    QFile file(raw);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(raw));
    // The floats go out in the host's own byte order, which matches the f32le named below on a
    // little-endian machine. The file has to be closed before FFmpeg starts, so that no samples
    // are still buffered.
    file.write(reinterpret_cast<const char*>(samples.data()), qint64(samples.size() * sizeof(float)));
    file.close();
    const QString out = dir.filePath(name + ".m4a");
    QProcess p;
    // Raw samples have no header, so the format, rate and channel count before -i describe the
    // input. The second -ar, after -i, belongs to the output and makes FFmpeg resample from 8 to
    // 48 kHz.
    p.start(ffmpegPath(), {"-hide_banner", "-loglevel", "error", "-y", "-f", "f32le", "-ar", "8000", "-ac", "1", "-i",
                           raw, "-ar", "48000", "-c:a", "aac", "-b:a", "96k", out});
    // waitForFinished also returns false when the process could not start, and the exit code
    // counts only once it has ended. qFatal ends the whole test program, so callers get a path
    // only after a successful encode.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) qFatal("encode: %s", p.readAllStandardError().constData());
    return out;
}

// Gives the locator no path of its own for any tool, unlike pcmWithTrailingPartialFloatFails,
// which names a fake one.
FfmpegService systemFfmpeg() {
    return FfmpegService(std::make_shared<ToolLocator>(ToolLocator::forApplication({}, QString())));
}

// Renders a cut plan as "(0, M) (5000, B)". A failed comparison of two plans says only false, so
// loudestAngles puts this text in its message.
QString describe(const std::vector<AngleChoice>& choices) {
    QStringList parts;
    for (const AngleChoice& c : choices) parts << QStringLiteral("(%1, %2)").arg(c.timeMs).arg(c.angleId);
    return parts.join(' ');
}

// A level table from a pattern of the loudest angle per window: that angle 10 dB, the others 0.
std::vector<AngleLevels> tableOf(const QStringList& angles, const QString& pattern) {
    std::vector<AngleLevels> table;
    for (const QString& angle : angles) {
        AngleLevels row{angle, {}};
        // A window is compared as a one-character string, so angle ids must be single letters.
        // Angles M and B with the pattern "MB" give M the levels {10, 0} and B {0, 10}. An empty
        // pattern still gives one row for each angle, without levels.
        for (QChar c : pattern) row.levels.push_back(QString(c) == angle ? 10.0 : 0.0);
        table.push_back(row);
    }
    return table;
}

}  // namespace

// Each slot ending in _data fills the table for the slot of the same name without the ending,
// which Qt then runs once per row. The class has no fields, so rows share nothing.
class TestMulticamSync : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void syncOffset_data();
    void syncOffset();
    void forwardFftMatchesDirectTransform_data();
    void forwardFftMatchesDirectTransform();
    void forwardFftRefusesOtherLengths();
    void onsetEnvelopeBlocks();
    void windowLevels();
    void alignedLevelsShiftByOffset_data();
    void alignedLevelsShiftByOffset();
    void loudestAngles_data();
    void loudestAngles();
    void floatViewNeedsWholeFloats();
    void pcmWithTrailingPartialFloatFails();
    void realAacAnglesSync_data();
    void realAacAnglesSync();
};

void TestMulticamSync::syncOffset_data() {
    QTest::addColumn<std::vector<float>>("master");
    QTest::addColumn<std::vector<float>>("angle");
    // In milliseconds, positive when the angle hears a sound later than the master. The shifts
    // passed to heardElsewhere are in samples, 8 to the millisecond, so 8000 becomes 1000.
    QTest::addColumn<qint64>("offset");

    const std::vector<float> take = burstTake(12);
    QTest::newRow("angle's sound 1 s later") << take << heardElsewhere(take, 8000) << qint64(1000);
    QTest::newRow("angle's sound 1 s earlier") << take << heardElsewhere(take, -8000) << qint64(-1000);
    // 4 samples are exactly 0.5 ms. Together with the next row this fixes that halves round away
    // from zero on both sides.
    QTest::newRow("4 samples later rounds to 1 ms") << take << heardElsewhere(take, 4) << qint64(1);
    QTest::newRow("4 samples earlier rounds to -1 ms") << take << heardElsewhere(take, -4) << qint64(-1);

    // The angle holds master 20-40 s; the master is loudest at 50 s, where the angle has nothing.
    std::vector<float> long_ = burstTake(60, 3);
    Lcg random(5);
    // 1600 samples are 0.2 s of near full-scale noise. A search that looked just at the master's
    // loudest place would find no match in the angle. The fixed seed keeps the samples the same on
    // each run.
    for (qint64 i = 50 * 8000; i < 50 * 8000 + 1600; ++i) long_[std::size_t(i)] = float((random.next() * 2 - 1) * 0.95);
    // The angle's first sample is the master's at 20 s, so a sound at 25 s in the master comes at
    // 5 s in the angle: 5 - 25 = -20 s.
    QTest::newRow("shorter angle away from the master's loudest part")
        << long_ << slice(long_, 20 * 8000, 40 * 8000) << qint64(-20000);

    const std::vector<float> shortTake = burstTake(5, 11);
    QTest::newRow("master under 8 s") << shortTake << heardElsewhere(shortTake, 2400) << qint64(300);

    // Under 80 samples there is no block: the lag search has nothing (both) or only ties.
    const std::vector<float> tiny = slice(burstTake(1, 13), 800, 850);
    // The sound is 8 samples late. A block is 80 samples, or 10 ms, so an answer of 1 ms cannot
    // come from counting blocks and has to be found on the samples themselves.
    QTest::newRow("both envelopes empty") << tiny << heardElsewhere(tiny, 8, 1.0) << qint64(1);
    // 40 zeros put the sound 5 ms into the take. The full length of 1090 samples makes 13 whole
    // blocks, and so the lowest lag of -12 blocks that is expected when this take is the master.
    std::vector<float> roomy = zeros(40);
    roomy.insert(roomy.end(), tiny.begin(), tiny.end());
    roomy.resize(1090, 0.0f);
    QTest::newRow("empty master envelope") << tiny << roomy << qint64(5);
    // Lag ties resolve to the lowest lag (-12 blocks); the angle covers no master window there.
    QTest::newRow("empty angle envelope") << roomy << tiny << qint64(-120);
    // Silence ties every lag: the lowest (-999 blocks) wins and no master window lies under the angle.
    QTest::newRow("two silent takes") << zeros(80000) << zeros(80000) << qint64(-9990);
}

void TestMulticamSync::syncOffset() {
    QFETCH(std::vector<float>, master);
    QFETCH(std::vector<float>, angle);
    QFETCH(qint64, offset);
    // The master goes first. Swapping the takes does not always just flip the sign: tiny and roomy
    // give 5 one way and -120 the other.
    QCOMPARE(multicamSyncOffset(master, angle), offset);
}

void TestMulticamSync::forwardFftMatchesDirectTransform_data() {
    QTest::addColumn<int>("n");
    // The smallest length accepted. Its transform is the value itself, so no pass over pairs is
    // needed.
    QTest::newRow("1") << 1;
    QTest::newRow("2") << 2;
    QTest::newRow("8") << 8;
    QTest::newRow("1024") << 1024;
}

void TestMulticamSync::forwardFftMatchesDirectTransform() {
    QFETCH(int, n);
    // Seeding with the length gives each row its own numbers and the same ones on every run.
    Lcg random{std::uint32_t(n)};
    std::vector<double> re(static_cast<std::size_t>(n)), im(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        re[std::size_t(i)] = random.next() * 2 - 1;
        im[std::size_t(i)] = random.next() * 2 - 1;
    }
    std::vector<std::complex<double>> expected(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        // The definition of the transform, summed term by term: the exponent is negative and
        // nothing is divided by n, so the FFT must use the same sign and scale. The cost grows
        // with n squared, about a million terms for 1024.
        std::complex<double> sum = 0;
        for (int j = 0; j < n; ++j) {
            sum += std::complex<double>(re[std::size_t(j)], im[std::size_t(j)]) *
                   std::polar(1.0, -2 * M_PI * double(j) * double(k) / double(n));
        }
        expected[std::size_t(k)] = sum;
    }
    // The transform overwrites re and im with its result, so the expected values have to be
    // computed before this call.
    forwardFft(re, im);
    for (int k = 0; k < n; ++k) {
        QVERIFY2(std::abs(re[std::size_t(k)] - expected[std::size_t(k)].real()) < 1e-9, qPrintable(QString::number(k)));
        QVERIFY2(std::abs(im[std::size_t(k)] - expected[std::size_t(k)].imag()) < 1e-9, qPrintable(QString::number(k)));
    }
    // Zeros transform to exact zeros (the ties of silent takes rely on it).
    std::vector<double> zr(static_cast<std::size_t>(n), 0.0), zi(static_cast<std::size_t>(n), 0.0);
    forwardFft(zr, zi);
    for (int k = 0; k < n; ++k) QVERIFY(zr[std::size_t(k)] == 0.0 && zi[std::size_t(k)] == 0.0);
}

void TestMulticamSync::forwardFftRefusesOtherLengths() {
    // Three separate refusals: a length that is not a power of two, an empty input, and real and
    // imaginary parts of different lengths, even though 4 and 2 would each be accepted alone.
    std::vector<double> re(6), im(6);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, forwardFft(re, im));
    std::vector<double> none, noneIm;
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, forwardFft(none, noneIm));
    std::vector<double> four(4), two(2);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, forwardFft(four, two));
}

void TestMulticamSync::onsetEnvelopeBlocks() {
    // Blocks: quiet, loud, louder, quiet; a trailing partial block is dropped.
    std::vector<float> samples;
    // An envelope value is the rise of the log of the block's mean square over the block before.
    // The squares here are 0.015625, 0.25, 1 and 0.015625, so the rises are about ln 16 = 2.77 and
    // ln 4 = 1.39.
    for (float level : {0.125f, 0.5f, 1.0f, 0.125f}) samples.insert(samples.end(), 80, level);
    // One sample short of a block, and loud after a quiet one: if it counted, a fifth value with a
    // clear rise would appear.
    samples.insert(samples.end(), 79, 1.0f);
    const std::vector<double> envelope = onsetEnvelope(samples);
    QCOMPARE(envelope.size(), std::size_t(4));
    // The first block has nothing before it to rise from, and the last one falls. Both read 0, as
    // a drop in level is never negative in the envelope.
    QCOMPARE(envelope[0], 0.0);
    QVERIFY(std::abs(envelope[1] - (std::log(0.25 + 1e-7) - std::log(0.015625 + 1e-7))) < 1e-9);
    QVERIFY(std::abs(envelope[2] - (std::log(1 + 1e-7) - std::log(0.25 + 1e-7))) < 1e-9);
    QCOMPARE(envelope[3], 0.0);
    QVERIFY(onsetEnvelope(zeros(79)).empty());
}

void TestMulticamSync::windowLevels() {
    // A window is 4000 samples, or 500 ms. 11999 samples hold two of them, and the remaining 3999
    // are dropped.
    std::vector<float> samples(11999, 0.5f);
    std::fill(samples.begin() + 4000, samples.begin() + 8000, 0.0f);
    const std::vector<double> levels = rmsWindows(samples);
    QCOMPARE(levels.size(), std::size_t(2));
    // A constant 0.5 has a mean square of 0.25, about -6 dB. The added 1e-10 keeps the logarithm
    // finite for silence and sets its level to exactly -100 dB, as the next line expects.
    QVERIFY(std::abs(levels[0] - 10 * std::log10(0.25 + 1e-10)) < 1e-9);
    QVERIFY(std::abs(levels[1] + 100) < 1e-9);
}

void TestMulticamSync::alignedLevelsShiftByOffset_data() {
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<QList<double>>("aligned");
    // 1250 ms are 2.5 windows of 500 ms and round to 3, while 1249 ms are 2.498 and round to 2. A
    // negative offset puts windows in front at -100, the level of silence.
    QTest::newRow("+1250 ms skips 3 windows") << qint64(1250) << QList<double>{3, 4, 5};
    QTest::newRow("-1250 ms starts 3 windows late") << qint64(-1250) << QList<double>{-100, -100, -100, 0, 1, 2, 3, 4, 5};
    QTest::newRow("+1249 ms rounds to 2") << qint64(1249) << QList<double>{2, 3, 4, 5};
    // 4000 ms skip 8 windows, more than the 6 there are, which leaves an empty list and is no
    // error.
    QTest::newRow("beyond the angle's end") << qint64(4000) << QList<double>{};
}

void TestMulticamSync::alignedLevelsShiftByOffset() {
    QFETCH(qint64, offset);
    QFETCH(QList<double>, aligned);
    // Each level equals its own index, so the result shows directly which windows were kept.
    const std::vector<double> got = alignedLevels({0, 1, 2, 3, 4, 5}, offset);
    QCOMPARE(QList<double>(got.begin(), got.end()), aligned);
}

void TestMulticamSync::loudestAngles_data() {
    QTest::addColumn<QStringList>("angles");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<std::vector<AngleChoice>>("choices");
    const QStringList mb{"M", "B"};
    QTest::newRow("master throughout") << mb << QString(20, 'M') << std::vector<AngleChoice>{{0, "M"}};
    // Window 10 starts at 10 * 500 = 5000 ms. B leads for four windows, enough for a cut, and M
    // takes over again at window 14, or 7000 ms. The next row is one window shorter and gives no
    // cut at all.
    QTest::newRow("B loudest in windows 10-13")
        << mb << QStringLiteral("MMMMMMMMMMBBBBMMMMMM")
        << std::vector<AngleChoice>{{0, "M"}, {5000, "B"}, {7000, "M"}};
    QTest::newRow("B loudest in windows 10-12 only")
        << mb << QStringLiteral("MMMMMMMMMMBBBMMMMMMM") << std::vector<AngleChoice>{{0, "M"}};
    // B leads in window 1 and again in windows 3 to 6. C in between ends the first run, so the cut
    // is at window 3, 1500 ms, and not at 500 ms. M follows from window 7, 3500 ms.
    QTest::newRow("a run broken by another angle starts again")
        << QStringList{"M", "B", "C"} << QStringLiteral("MBCBBBB") + QString(20, 'M')
        << std::vector<AngleChoice>{{0, "M"}, {1500, "B"}, {3500, "M"}};
    // The opening angle needs no run of four windows: B is chosen at 0 for a single one.
    QTest::newRow("first window decides the first choice")
        << mb << QStringLiteral("BMMMMMMMMM") << std::vector<AngleChoice>{{0, "B"}, {500, "M"}};
    QTest::newRow("no windows") << mb << QString() << std::vector<AngleChoice>{};
}

void TestMulticamSync::loudestAngles() {
    QFETCH(QStringList, angles);
    QFETCH(QString, pattern);
    QFETCH(std::vector<AngleChoice>, choices);
    const std::vector<AngleChoice> got = multicamLoudestAngles(tableOf(angles, pattern));
    QVERIFY2(got == choices, qPrintable(describe(got) + " / " + describe(choices)));
    // A table without angles gives an empty plan, as does one whose angles have no windows.
    QVERIFY(multicamLoudestAngles({}).empty());
}

void TestMulticamSync::floatViewNeedsWholeFloats() {
    const float values[2] = {0.25f, -1.5f};
    const QByteArray bytes(reinterpret_cast<const char*>(values), sizeof values);
    const std::span<const float> view = float32View(bytes);
    QCOMPARE(view.size(), std::size_t(2));
    QCOMPARE(view[0], 0.25f);
    QCOMPARE(view[1], -1.5f);
    // The view points into the byte array and copies nothing, so the array must outlive it and
    // stay unmodified.
    QCOMPARE(static_cast<const void*>(view.data()), static_cast<const void*>(bytes.constData()));
    try {
        // 7 bytes are one float and three bytes of a second. The view must refuse them as a whole
        // and not round down to one float.
        float32View(bytes.left(7));
        QFAIL("a partial float was read");
    } catch (const std::invalid_argument& error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("The number of bytes to view must be a multiple of 4"));
    }
}

void TestMulticamSync::pcmWithTrailingPartialFloatFails() {
    // A stand-in FFmpeg whose raw output (its last argument) ends in half a sample.
    TempDir dir;
    // The shell loop does nothing but leave the last argument in `last`. The ten letters written
    // there are two floats and two bytes over.
    const QString fake =
        writeFakeTool(dir.path(), "ffmpeg", "for last; do :; done\nprintf 'abcdefghij' > \"$last\"\n");
    const FfmpegService ffmpeg(std::make_shared<ToolLocator>(ToolLocator::forApplication({{Tool::ffmpeg, fake}}, QString())));
    // The failure arrives through the future and not as an exception from this call, so the test
    // waits first and then takes the error out.
    const QFuture<std::vector<float>> pcm = ffmpeg.extractPcmF32(dir.filePath("any.m4a"), 8000);
    QVERIFY(waitForFuture(pcm));
    const std::exception_ptr error = futureError(pcm);
    QVERIFY(error);
    QVERIFY2(describeError(error).contains("multiple of 4"), qPrintable(describeError(error)));
}

void TestMulticamSync::realAacAnglesSync_data() {
    QTest::addColumn<qint64>("shiftSamples");
    QTest::addColumn<qint64>("offset");
    // At 8 samples per millisecond, 12000 / 8 = 1500 and -5600 / 8 = -700.
    QTest::newRow("+1500 ms") << qint64(12000) << qint64(1500);
    QTest::newRow("-700 ms") << qint64(-5600) << qint64(-700);
}

void TestMulticamSync::realAacAnglesSync() {
    QFETCH(qint64, shiftSamples);
    QFETCH(qint64, offset);
    TempDir dir;
    const std::vector<float> take = burstTake(14, 21);
    const QString master = encodeM4a(dir, "master", take);
    // Both files go through the same encoder settings, so a delay that the codec adds to both
    // drops out of the difference between them.
    const QString angle = encodeM4a(dir, "angle", heardElsewhere(take, shiftSamples, 0.6, 31));
    const FfmpegService ffmpeg = systemFfmpeg();
    const std::vector<float> masterPcm = await(ffmpeg.extractPcmF32(master, 8000));
    const std::vector<float> anglePcm = await(ffmpeg.extractPcmF32(angle, 8000));
    // AAC codes whole frames and may pad the ends, so the decoded length may differ from 14 s by
    // less than 800 samples, or 100 ms.
    QVERIFY(std::abs(qint64(masterPcm.size()) - 14 * 8000) < 800);
    const qint64 got = multicamSyncOffset(masterPcm, anglePcm);
    // Lossy coding changes the samples, so one millisecond either way is accepted here, while
    // syncOffset asks for the exact value.
    QVERIFY2(std::abs(got - offset) <= 1, qPrintable(QString::number(got)));
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it.
CUTLOOM_TEST_MAIN(TestMulticamSync)
#include "tst_multicam_sync.moc"
