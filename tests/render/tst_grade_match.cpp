// The colour tools' measuring: statistics of frames (black, sampling of large frames, no pixels),
// auto levels from histograms, and the match of treated reel frames against a reference.

#include "app/model/format_error.h"
#include "app/render/grade_match.h"
#include "tests/support/test_environment.h"

#include <cmath>

using namespace cutloom;

namespace {

QByteArray solid(int pixels, unsigned char r, unsigned char g, unsigned char b) {
    QByteArray bytes;
    bytes.reserve(pixels * 3);
    for (int i = 0; i < pixels; ++i) bytes.append(char(r)).append(char(g)).append(char(b));
    return bytes;
}

// Every value 0..255 once in each channel.
QByteArray ramp() {
    QByteArray bytes;
    for (int v = 0; v < 256; ++v) bytes.append(char(v)).append(char(v)).append(char(v));
    return bytes;
}

}  // namespace

class TestGradeMatch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void statsOfBlackAreZeroWithTenthQuantiles();
    void statsOfTwoGreysSplitTheQuantiles();
    void largeFramesAreSampledEvenly();
    void statsWithoutPixelsFail_data();
    void statsWithoutPixelsFail();
    void autoLevels_data();
    void autoLevels();
    void matchTreatsTheReelFramesButNotTheReference();
};

void TestGradeMatch::statsOfBlackAreZeroWithTenthQuantiles() {
    const ColorStats stats = measureColorStats({solid(100, 0, 0, 0)});
    for (int c = 0; c < 3; ++c) {
        QVERIFY(std::abs(stats.mean[c]) < 1e-9);
        QVERIFY(std::abs(stats.spread[c]) < 1e-9);
    }
    const double fractions[] = {0.01, 0.05, 0.15, 0.3, 0.5, 0.7, 0.85, 0.95, 0.99};
    for (int k = 0; k < 9; ++k) QVERIFY2(std::abs(stats.quantiles[k] - fractions[k] / 10) < 1e-9, qPrintable(QString::number(k)));
}

void TestGradeMatch::statsOfTwoGreysSplitTheQuantiles() {
    // Half black, half white (L* 100 lands in the last bin): the lower quantiles stay in bin 0, the
    // upper ones in bin 999, and the mean lightness is 50 with a spread of 50.
    QByteArray frame = solid(50, 0, 0, 0) + solid(50, 255, 255, 255);
    const ColorStats stats = measureColorStats({frame});
    QVERIFY(std::abs(stats.mean[0] - 50) < 1e-3);
    QVERIFY(std::abs(stats.spread[0] - 50) < 1e-3);
    QVERIFY(stats.quantiles[3] < 0.1);   // 0.3
    QVERIFY(stats.quantiles[5] > 99.9);  // 0.7
    QVERIFY(std::abs(stats.mean[1]) < 0.01 && std::abs(stats.mean[2]) < 0.01);
}

void TestGradeMatch::largeFramesAreSampledEvenly() {
    // 100,000 pixels: every third one is read (step ceil(100000 / 40000) = 3). Pixels at indices
    // that are multiples of 3 are white, the rest black: a sampler that read them all would see a
    // third of white, this one sees only white.
    QByteArray frame;
    for (int i = 0; i < 100000; ++i) frame += (i % 3 == 0) ? solid(1, 255, 255, 255) : solid(1, 0, 0, 0);
    const ColorStats stats = measureColorStats({frame});
    QVERIFY2(std::abs(stats.mean[0] - 100) < 1e-3, qPrintable(QString::number(stats.mean[0])));
}

void TestGradeMatch::statsWithoutPixelsFail_data() {
    QTest::addColumn<QList<QByteArray>>("frames");
    QTest::newRow("no frames") << QList<QByteArray>{};
    QTest::newRow("empty frame") << QList<QByteArray>{QByteArray()};
    QTest::newRow("two bytes") << QList<QByteArray>{QByteArray("ab")};
}

void TestGradeMatch::statsWithoutPixelsFail() {
    QFETCH(QList<QByteArray>, frames);
    try {
        measureColorStats(frames);
        QFAIL("no failure");
    } catch (const FormatError& error) {
        QCOMPARE(error.message(), QStringLiteral("No pixels"));
    }
}

void TestGradeMatch::autoLevels_data() {
    QTest::addColumn<QList<QByteArray>>("frames");
    QTest::addColumn<QList<int>>("bins");  // lo, hi per channel in 0..255
    QTest::newRow("even 0..255 keeps the full range") << QList<QByteArray>{ramp()} << QList<int>{0, 255, 0, 255, 0, 255};
    QTest::newRow("grey 128 widens to 86..171") << QList<QByteArray>{solid(64, 128, 128, 128)}
                                                << QList<int>{86, 171, 86, 171, 86, 171};
    QTest::newRow("no pixels") << QList<QByteArray>{} << QList<int>{0, 255, 0, 255, 0, 255};
    QTest::newRow("dark channel widens but stays at 0") << QList<QByteArray>{solid(64, 10, 250, 128)}
                                                         << QList<int>{0, 85, 170, 255, 86, 171};
    // 1000 pixels, 100..199 in the red channel ten times each: 0.5 % (5 pixels) is reached at 100,
    // 99.5 % (995) at 199; a span of 99 stands as it is. Green and blue stay at 0 (span 0 → 0..85).
    QTest::newRow("a span of 99 is kept") << [] {
        QByteArray bytes;
        for (int v = 100; v < 200; ++v) bytes += solid(10, (unsigned char)v, 0, 0);
        return QList<QByteArray>{bytes};
    }() << QList<int>{100, 199, 0, 85, 0, 85};
    QTest::newRow("levels of several frames pool their pixels")
        << QList<QByteArray>{solid(50, 0, 0, 0), solid(50, 255, 255, 255)} << QList<int>{0, 255, 0, 255, 0, 255};
}

void TestGradeMatch::autoLevels() {
    QFETCH(QList<QByteArray>, frames);
    QFETCH(QList<int>, bins);
    const std::vector<double> levels = cutloom::autoLevels(frames);
    QCOMPARE(levels.size(), std::size_t(6));
    for (int i = 0; i < 6; ++i) {
        QVERIFY2(std::abs(levels[std::size_t(i)] - bins[i] / 255.0) < 1e-12,
                 qPrintable(QStringLiteral("%1: %2").arg(i).arg(levels[std::size_t(i)] * 255)));
    }
}

void TestGradeMatch::matchTreatsTheReelFramesButNotTheReference() {
    // A reel frame of mid grey with a matrix that doubles red, and a LUT file that swaps red and blue;
    // the reference is the same grey. The source statistics describe the treated frame (bluish), the
    // reference's its own grey.
    const QString swapLut = [] {
        QString text = QStringLiteral("LUT_3D_SIZE 2\n");
        for (int b = 0; b < 2; ++b)
            for (int g = 0; g < 2; ++g)
                for (int r = 0; r < 2; ++r) text += QStringLiteral("%1 %2 %3\n").arg(b).arg(g).arg(r);
        return text;
    }();
    ColorMatrix doubleRed{};
    doubleRed[0] = 2;
    doubleRed[6] = 1;
    doubleRed[12] = 1;
    doubleRed[18] = 1;
    GradeMatchRequest request;
    request.frames.push_back({solid(100, 100, 100, 100), doubleRed, 0, 0});
    request.lutText = swapLut;
    request.referenceRgb = solid(10, 100, 100, 100);
    request.referencePath = QStringLiteral("/refs/grey.png");
    const GradeMatch match = computeGradeMatch(request);
    QCOMPARE(match.referencePath, QStringLiteral("/refs/grey.png"));
    QCOMPARE(match.strength, 1.0);
    QVERIFY2(match.source.mean[2] < -20, qPrintable(QString::number(match.source.mean[2])));  // blue: b* well below 0
    QVERIFY(std::abs(match.target.mean[1]) < 0.5 && std::abs(match.target.mean[2]) < 0.5);
    QCOMPARE(match.target, measureColorStats({request.referenceRgb}));

    GradeMatchRequest plain = request;
    plain.frames = {{solid(100, 100, 100, 100), std::nullopt, 0, 0}};
    plain.lutText.reset();
    const ColorStats untreated = computeGradeMatch(plain).source;
    for (int c = 0; c < 3; ++c) QVERIFY(std::abs(untreated.mean[c] - match.target.mean[c]) < 1e-6);
}

CUTLOOM_TEST_MAIN(TestGradeMatch)
#include "tst_grade_match.moc"
