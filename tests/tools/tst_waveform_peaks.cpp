// Waveform peaks: the computation from PCM, the ".wave" format, the cache key and the cache's order
// (stored file, cached file, made with the real FFmpeg).

#include "app/tools/ffmpeg_service.h"
#include "app/tools/waveform_peaks.h"
#include "tests/support/clip_generator.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QtEndian>
#include <limits>
#include <utime.h>

using namespace cutloom;
using namespace cutloom::test;

namespace {
// Packs the samples as 16-bit little-endian, two bytes each, whatever the byte order of the
// machine. The buffer may start uninitialized because the loop writes each byte of it. Values must
// lie within -32768 to 32767, since the cast would change others.
QByteArray pcm(const QList<int>& samples) {
    QByteArray out(samples.size() * 2, Qt::Uninitialized);
    for (int i = 0; i < samples.size(); ++i) qToLittleEndian<qint16>(qint16(samples[i]), out.data() + 2 * i);
    return out;
}
}  // namespace

// Qt Test runs each slot whose name has a matching "_data" slot once per row of that table, and
// the other slots once.
class TestWaveformPeaks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void compute_data();
    void compute();
    void fileFormat_data();
    void fileFormat();
    void loudestPeakAtExtremes_data();
    void loudestPeakAtExtremes();
    void cacheKeyFollowsFile();
    void cacheOrder();
};

// The rows fix 80 samples as the span of one peak: 160 samples give two peaks, and 81 give two as
// well, the second from the one sample left over. At 50 peaks per second that is 4000 samples per
// second.
void TestWaveformPeaks::compute_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("peaks");
    QList<int> s81(81, 0);
    s81[80] = 32767;
    // The length is passed because the first peak is a zero byte, at which a plain C string would
    // end.
    QTest::newRow("81 samples: the last peak from one sample") << pcm(s81) << QByteArray("\x00\xff", 2);
    // -32768 has no positive counterpart in 16 bits, so its magnitude has to be taken in a wider
    // type to reach 255. The input has 82 samples: the negative extreme falls in the first peak
    // and 32767 in the second.
    QTest::newRow("full scale both signs") << pcm({-32768, 0}) + pcm(QList<int>(79, 0)) + pcm({32767})
                                           << QByteArray("\xff\xff", 2);
    // Peaks are not linear in the amplitude. 8192 is a quarter of 32768, and the expected 128 fits
    // its square root: 0.5 * 255 = 127.5, rounded up.
    QTest::newRow("quarter scale") << pcm({8192}) << QByteArray("\x80", 1);
    QTest::newRow("smallest") << pcm({-1}) << QByteArray("\x01", 1);
    QTest::newRow("silence") << pcm(QList<int>(160, 0)) << QByteArray(2, '\0');
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("odd byte ignored") << pcm({8192}) + QByteArray("\x7f", 1) << QByteArray("\x80", 1);
}

void TestWaveformPeaks::compute() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, peaks);
    const WaveformPeaks w = computeWaveformPeaks(input);
    QCOMPARE(w.peaksPerSecond, 50);
    QCOMPARE(w.peaks, peaks);
}

void TestWaveformPeaks::fileFormat_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QByteArray>("peaks");
    QTest::newRow("empty waveform header") << QByteArray("\x32\x00\x00\x00", 4) << 50 << QByteArray();
    // A stored rate of 0 gives the usual 50, so nothing later divides time by a zero rate, and the
    // peak after the header is still read.
    QTest::newRow("rate 0 reads 50") << QByteArray("\x00\x00\x00\x00\x05", 5) << 50 << QByteArray("\x05");
    QTest::newRow("other rate") << QByteArray("\x64\x00\x00\x00\x01\x02", 6) << 100 << QByteArray("\x01\x02");
    QTest::newRow("too short") << QByteArray("\x32\x00", 2) << 50 << QByteArray();
}

void TestWaveformPeaks::fileFormat() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, rate);
    QFETCH(QByteArray, peaks);
    const WaveformPeaks w = WaveformPeaks::decode(bytes);
    QCOMPARE(w.peaksPerSecond, rate);
    QCOMPARE(w.peaks, peaks);
    // The size is tested first because the read takes four bytes. Rate 0 is left out of the round
    // trip: it decodes as 50, so encoding it gives other bytes than the input.
    if (bytes.size() >= 4 && qFromLittleEndian<qint32>(bytes.constData()) != 0) {
        QCOMPARE(w.encode(), bytes);  // round trip
    }
    QCOMPARE(computeWaveformPeaks({}).encode(), QByteArray("\x32\x00\x00\x00", 4));
}

void TestWaveformPeaks::loudestPeakAtExtremes_data() {
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    const QByteArray peaks("\x0a\xc8\x1e", 3);  // 10, 200, 30
    const QByteArray largestRate = QByteArray("\xff\xff\xff\x7f", 4) + peaks;  // 2^31 - 1 per second
    const QByteArray usualRate = QByteArray("\x32\x00\x00\x00", 4) + peaks;
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<qint64>("fromMs");
    QTest::addColumn<qint64>("toMs");
    QTest::addColumn<int>("loudest");
    // At 50 per second a peak covers 20 ms, and the end of the range is exclusive: 20 to 40 ms is
    // the peak 200 alone.
    QTest::newRow("usual rate, the second peak") << usualRate << qint64(20) << qint64(40) << 200;
    QTest::newRow("usual rate, the first peak") << usualRate << qint64(0) << qint64(20) << 10;
    QTest::newRow("usual rate, past the end") << usualRate << qint64(1000) << qint64(2000) << 0;
    QTest::newRow("usual rate, the whole range") << usualRate << kMin << kMax << 200;
    // One millisecond at this rate spans over two million peaks, so all three stored ones fall
    // inside it and the loudest is 200.
    QTest::newRow("largest rate, first ms") << largestRate << qint64(0) << qint64(1) << 200;
    QTest::newRow("largest rate, the whole range") << largestRate << kMin << kMax << 200;
    // Multiplying such a time by the rate does not fit in 64 bits. A wrapped product could land on
    // the stored peaks, where silence is expected.
    QTest::newRow("largest rate, far future") << largestRate << kMax - 1 << kMax << 0;
    QTest::newRow("largest rate, far past") << largestRate << kMin << kMin + 1 << 0;
    QTest::newRow("largest rate, up to now") << largestRate << kMin << qint64(0) << 0;
}

void TestWaveformPeaks::loudestPeakAtExtremes() {
    QFETCH(QByteArray, file);
    QFETCH(qint64, fromMs);
    QFETCH(qint64, toMs);
    QFETCH(int, loudest);
    QCOMPARE(WaveformPeaks::decode(file).maxPeakBetween(fromMs, toMs), loudest / 255.0);
}

void TestWaveformPeaks::cacheKeyFollowsFile() {
    TempDir dir;
    const QString path = dir.writeFile("a.wav", "abc");
    const QString key = waveformCacheKey(path);
    QCOMPARE(key.size(), 40);
    QCOMPARE(waveformCacheKey(path), key);
    QVERIFY(waveformCacheKey(dir.path() + "/./a.wav") != key);  // another path, another key
    // Only the file's times change here, not its path or content, so the new key must come from
    // the modification time.
    struct utimbuf times {1000000000, 1000000000};
    QCOMPARE(utime(QFile::encodeName(path).constData(), &times), 0);
    QVERIFY(waveformCacheKey(path) != key);
}

void TestWaveformPeaks::cacheOrder() {
    TempDir dir;
    ClipSpec wanted;
    wanted.content = ClipContent::Audio;
    wanted.container = "wav";
    wanted.durationMs = 400;
    const QString media = makeClip(dir.path(), "tone", wanted);
    auto ffmpeg = std::make_shared<FfmpegService>(std::make_shared<ToolLocator>(ToolLocator::forApplication({}, {})));
    WaveformCache cache(ffmpeg, dir.filePath("support/cache/waves"));

    // A stored file that no longer exists falls through to making the cache file.
    auto made = cache.peaksFor(dir.filePath("gone.wave"), media);
    QVERIFY(waitForFuture(made));
    QVERIFY(made.result().has_value());
    // 400 ms at 50 peaks per second are 20 peaks. The later waveforms have two and one, so a
    // result shows which source it came from.
    QCOMPARE(made.result()->peaks.size(), 20);
    const QString cached = cache.cacheFileFor(media);
    QVERIFY(QFile::exists(cached));

    // The cache file is used as it is (here: replaced by a marker waveform).
    const WaveformPeaks marker{50, QByteArray("\x07\x07")};
    dir.writeFile(QDir(dir.path()).relativeFilePath(cached), marker.encode());
    auto again = cache.peaksFor(std::nullopt, media);
    QVERIFY(waitForFuture(again));
    QCOMPARE(again.result(), std::optional<WaveformPeaks>(marker));

    // A stored file wins.
    const WaveformPeaks stored{50, QByteArray("\x01")};
    const QString storedPath = dir.writeFile("stored.wave", stored.encode());
    auto fromStored = cache.peaksFor(storedPath, media);
    QVERIFY(waitForFuture(fromStored));
    QCOMPARE(fromStored.result(), std::optional<WaveformPeaks>(stored));

    // Missing media: none; a file FFmpeg cannot read: none.
    auto missing = cache.peaksFor(std::nullopt, dir.filePath("nope.wav"));
    QVERIFY(waitForFuture(missing));
    QVERIFY(!missing.result().has_value());
    // The media file exists this time, so the empty result comes from the failed conversion and
    // not from a missing file.
    auto broken = cache.peaksFor(std::nullopt, dir.writeFile("broken.wav", "xx"));
    QVERIFY(waitForFuture(broken));
    QVERIFY(!broken.result().has_value());
}

CUTLOOM_TEST_MAIN(TestWaveformPeaks)
#include "tst_waveform_peaks.moc"
