// The scopes' counts: a table of small frames (black, grey, a partial pixel, graded values outside
// 0..1, non-finite ones), then real 240-px FFmpeg grabs of black and of SMPTE bars.

#include "app/render/frame_grab.h"
#include "app/render/video_scopes.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/tool_locator.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QProcess>
#include <QTest>
#include <cmath>
#include <limits>
#include <numeric>

using namespace cutloom;
using namespace cutloom::test;

Q_DECLARE_METATYPE(cutloom::RgbFunction)

namespace {

QByteArray pixels(int count, unsigned char r, unsigned char g, unsigned char b) {
    QByteArray out;
    for (int i = 0; i < count; ++i) out.append(char(r)).append(char(g)).append(char(b));
    return out;
}

qint64 total(const std::vector<qint32>& counts) { return std::accumulate(counts.begin(), counts.end(), qint64(0)); }

int vectorCell(int row, int column) { return row * ScopeData::kVectorSide + column; }

// The largest count within `radius` cells of (row, column).
qint32 near(const ScopeData& data, int row, int column, int radius) {
    qint32 best = 0;
    for (int r = std::max(0, row - radius); r <= std::min(95, row + radius); ++r) {
        for (int c = std::max(0, column - radius); c <= std::min(95, column + radius); ++c) best = std::max(best, data.vectorscope[vectorCell(r, c)]);
    }
    return best;
}

QString makeStill(const TempDir& dir, const QString& name, const QString& source) {
    const QString path = dir.filePath(name);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", source, "-frames:v", "1", path});
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0) return QString();
    return path;
}

}  // namespace

class TestVideoScopes : public QObject {
    Q_OBJECT
private slots:
    void counts_data();
    void counts();
    void everyNeutralGreyInTheCentre();
    void gradeAndLutReachTheCounts();
    void grabOfBlack();
    void grabOfBars();
};

void TestVideoScopes::counts_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("columns");
    QTest::addColumn<RgbFunction>("transform");
    QTest::addColumn<int>("bin");         // the one histogram bin of every channel
    QTest::addColumn<int>("level");       // the one waveform level
    QTest::addColumn<int>("vectorRow");
    QTest::addColumn<int>("vectorColumn");
    QTest::addColumn<int>("counted");     // pixels counted
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("all black") << pixels(6, 0, 0, 0) << 3 << RgbFunction() << 0 << 0 << 48 << 48 << 6;
    QTest::newRow("3n+1 bytes: the trailing byte is ignored")
        << pixels(4, 0, 0, 0) + QByteArray(1, char(255)) << 2 << RgbFunction() << 0 << 0 << 48 << 48 << 4;
    QTest::newRow("grey lands in the centre") << pixels(4, 128, 128, 128) << 4 << RgbFunction() << 128 << 50 << 48 << 48 << 4;
    QTest::newRow("graded above 1") << pixels(4, 10, 10, 10) << 2 << RgbFunction([](const Rgb&) { return Rgb{3.0, 3.0, 3.0}; })
                                    << 255 << 99 << 48 << 48 << 4;
    QTest::newRow("graded below 0") << pixels(4, 10, 10, 10) << 2 << RgbFunction([](const Rgb&) { return Rgb{-2.0, -2.0, -2.0}; })
                                    << 0 << 0 << 48 << 48 << 4;
    QTest::newRow("NaN counts as 0") << pixels(3, 200, 200, 200) << 3 << RgbFunction([nan](const Rgb&) { return Rgb{nan, nan, nan}; })
                                     << 0 << 0 << 48 << 48 << 3;
    QTest::newRow("inf counts as 0") << pixels(3, 200, 200, 200) << 3
                                     << RgbFunction([inf](const Rgb&) { return Rgb{inf, -inf, inf}; }) << 0 << 0 << 48 << 48 << 3;
}

void TestVideoScopes::counts() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, columns);
    QFETCH(RgbFunction, transform);
    QFETCH(int, bin);
    QFETCH(int, level);
    QFETCH(int, vectorRow);
    QFETCH(int, vectorColumn);
    QFETCH(int, counted);
    const ScopeData data = computeScopes(bytes, columns, transform);
    QCOMPARE(int(data.red.size()), 256);
    QCOMPARE(data.columns, columns);
    QCOMPARE(int(data.waveform.size()), columns * 100);
    QCOMPARE(int(data.vectorscope.size()), 96 * 96);
    for (const auto* channel : {&data.red, &data.green, &data.blue}) {
        QCOMPARE(total(*channel), qint64(counted));
        QCOMPARE((*channel)[std::size_t(bin)], counted);
    }
    // Every column holds its pixels at the one level.
    QCOMPARE(total(data.waveform), qint64(counted));
    for (int c = 0; c < columns; ++c) QCOMPARE(data.waveform[std::size_t(level * columns + c)], counted / columns);
    QCOMPARE(data.vectorscope[std::size_t(vectorCell(vectorRow, vectorColumn))], counted);
}

// No colour at all, whatever the level: the luma's last bit must not push a grey off the centre.
void TestVideoScopes::everyNeutralGreyInTheCentre() {
    QStringList off;
    for (int v = 0; v < 256; ++v) {
        const ScopeData data = computeScopes(pixels(1, uchar(v), uchar(v), uchar(v)), 1, RgbFunction());
        if (data.vectorscope[std::size_t(vectorCell(48, 48))] != 1) off << QString::number(v);
    }
    QVERIFY2(off.isEmpty(), qPrintable(QStringLiteral("%1 greys off the centre: %2").arg(off.size()).arg(off.join(QLatin1Char(' ')))));
}

void TestVideoScopes::gradeAndLutReachTheCounts() {
    // A LUT that turns everything white: black pixels count in the top bin.
    QString cube = QStringLiteral("LUT_3D_SIZE 2\n");
    for (int i = 0; i < 8; ++i) cube += QStringLiteral("1 1 1\n");
    ScopesRequest request;
    request.bytes = pixels(4, 0, 0, 0);
    request.width = 2;
    request.lutText = cube;
    QCOMPARE(runScopes(request).red[255], 4);
    // A LUT file with "inf" is ignored (it does not read as a table): black stays black.
    request.lutText = QString(cube).replace(QStringLiteral("1 1 1\n"), QStringLiteral("inf 1 1\n"));
    QCOMPARE(runScopes(request).red[0], 4);
}

void TestVideoScopes::grabOfBlack() {
    TempDir dir;
    const QString path = makeStill(dir, QStringLiteral("black.png"), QStringLiteral("color=black:s=480x270"));
    QVERIFY(!path.isEmpty());
    FfmpegService ffmpeg(std::make_shared<ToolLocator>(ToolLocator::forApplication({}, QString())));
    const RawFrame frame = await(grabRawFrame(ffmpeg, path, std::nullopt));
    QCOMPARE(frame.width, 240);
    const ScopeData data = computeScopes(frame.bytes, frame.width);
    const qint64 pixelsCounted = frame.bytes.size() / 3;
    QCOMPARE(qint64(data.red[0]), pixelsCounted);
    QCOMPARE(qint64(data.green[0]), pixelsCounted);
    QCOMPARE(qint64(data.blue[0]), pixelsCounted);
    qint64 level0 = 0;
    for (int c = 0; c < data.columns; ++c) level0 += data.waveform[std::size_t(c)];
    QCOMPARE(level0, pixelsCounted);
    QCOMPARE(qint64(data.vectorscope[std::size_t(vectorCell(48, 48))]), pixelsCounted);
}

void TestVideoScopes::grabOfBars() {
    TempDir dir;
    const QString path = makeStill(dir, QStringLiteral("bars.png"), QStringLiteral("smptebars=s=640x360"));
    QVERIFY(!path.isEmpty());
    FfmpegService ffmpeg(std::make_shared<ToolLocator>(ToolLocator::forApplication({}, QString())));
    const RawFrame frame = await(grabRawFrame(ffmpeg, path, std::nullopt));
    const ScopeData data = computeScopes(frame.bytes, frame.width);
    QCOMPARE(data.columns, 240);
    QCOMPARE(int(data.waveform.size()), 24000);
    // The 75 % bars' hues: red up and to the left of the centre, blue to the right, each heavily
    // counted; the centre holds the grey and white bars.
    QVERIFY(near(data, 12, 39, 4) > 100);   // red
    QVERIFY(near(data, 51, 83, 4) > 100);   // blue
    QVERIFY(near(data, 48, 48, 1) > 100);   // greys
    // Every column of the frame has its pixels in the waveform.
    for (int c = 0; c < data.columns; ++c) {
        qint64 column = 0;
        for (int l = 0; l < 100; ++l) column += data.waveform[std::size_t(l * data.columns + c)];
        QCOMPARE(column, qint64(frame.height));
    }
}

CUTLOOM_TEST_MAIN(TestVideoScopes)
#include "tst_video_scopes.moc"
