// .cube tables: the writer's exact text, the reader's acceptance and refusals, tetrahedral sampling,
// and a table applied by FFmpeg's lut3d changing a frame as sample() predicts.

#include "app/model/format_error.h"
#include "app/render/cube_lut.h"
#include "app/render/filter_text.h"
#include "app/render/grade_lut.h"
#include "tests/support/clip_generator.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QImage>
#include <QProcess>

using namespace cutloom;

namespace {
// Red runs fastest and blue slowest, the row order of .cube files. Each value is index / (n - 1),
// so n = 3 gives 0, 0.5 and 1; n must be at least 2 or this divides by zero. The result holds 3 *
// n * n * n floats.
CubeLut identity(int n) {
    CubeLut lut{n, {}};
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                lut.data.push_back(float(r) / float(n - 1));
                lut.data.push_back(float(g) / float(n - 1));
                lut.data.push_back(float(b) / float(n - 1));
            }
    return lut;
}
// A warm, non-linear look: r' = sqrt(r), g' = g, b' = b * 0.6.
CubeLut warm(int n) {
    CubeLut lut = identity(n);
    // Each step is one RGB entry, with red at p and blue at p + 2. An entry of 0.25, 0.5, 1
    // becomes 0.5, 0.5, 0.6.
    for (std::size_t p = 0; p < lut.data.size(); p += 3) {
        lut.data[p] = std::sqrt(lut.data[p]);
        lut.data[p + 2] *= 0.6f;
    }
    return lut;
}
// Makes black rows for cases where only the number of rows matters. A table of size 2 needs 2 * 2
// * 2 = 8 of them.
QString rows(int count) {
    QString t;
    for (int i = 0; i < count; ++i) t += QStringLiteral("0 0 0\n");
    return t;
}
}  // namespace

class TestCubeLut : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesExactText();
    // Qt Test pairs a slot with the one of the same name plus _data and runs it once for each row
    // added there, so the names must stay matched.
    void reads_data();
    void reads();
    void refuses_data();
    void refuses();
    void samples();
    void ffmpegAppliesAsSampled();
    void domainIsReadAsFfmpegReadsIt();
};

void TestCubeLut::writesExactText() {
    // The text fixes six decimals, red running fastest, and no DOMAIN lines for a table left at
    // the default range.
    QCOMPARE(writeCubeLut(identity(2)),
             QStringLiteral("# Clipvane colour grade\nLUT_3D_SIZE 2\n0.000000 0.000000 0.000000\n1.000000 0.000000 0.000000\n"
                            "0.000000 1.000000 0.000000\n1.000000 1.000000 0.000000\n0.000000 0.000000 1.000000\n"
                            "1.000000 0.000000 1.000000\n0.000000 1.000000 1.000000\n1.000000 1.000000 1.000000\n"));
    // The square roots make values that six decimals cannot hold, such as 0.707107 for 0.5.
    // Rounding loses at most 0.0000005, which the tolerance below allows.
    const CubeLut w = warm(5);
    const CubeLut back = readCubeLut(writeCubeLut(w));
    QCOMPARE(back.size, 5);
    for (std::size_t i = 0; i < w.data.size(); ++i) QVERIFY(std::abs(back.data[i] - w.data[i]) < 1e-6);
}

void TestCubeLut::reads_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("size");
    QTest::newRow("plain") << "LUT_3D_SIZE 2\n" + rows(8) << 2;
    QTest::newRow("crlf, title, domain") << QString("TITLE \"x\"\r\nDOMAIN_MIN 0 0 0\r\nDOMAIN_MAX 1 1 1\r\nLUT_3D_SIZE 2\r\n" + rows(8)).replace("\n", "\r\n") << 2;
    // The extra 9 must be dropped. Counted as a value it would make 25 instead of 24.
    QTest::newRow("four numbers use three") << "LUT_3D_SIZE 2\n" + rows(7) + "0 0 0 9\n" << 2;
    // The short row adds nothing at all, so the eight whole rows after it still give exactly 24
    // values.
    QTest::newRow("two numbers skipped") << "LUT_3D_SIZE 2\n0 0\n" + rows(8) << 2;
    // Eight rows fit size 2 but not size 3, which would need 27, so this passes only if the second
    // size replaces the first.
    QTest::newRow("later size wins") << "LUT_3D_SIZE 3\nLUT_3D_SIZE 2\n" + rows(8) << 2;
    // A 1D size of 0 announces no 1D rows, so the file must not be taken for a 1D table or a
    // shaper.
    QTest::newRow("a 1D size beside a whole 3D table") << "LUT_1D_SIZE 0\nLUT_3D_SIZE 2\n" + rows(8) << 2;
}

void TestCubeLut::reads() {
    QFETCH(QString, text);
    QFETCH(int, size);
    QCOMPARE(readCubeLut(text).size, size);
}

void TestCubeLut::refuses_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");  // empty: any
    QTest::newRow("no size") << rows(8) << "Not a 3D .cube LUT (size 0)";
    // The row count is right for size 1, yet the table is refused: a single point per axis leaves
    // nothing to interpolate between.
    QTest::newRow("size 1") << "LUT_3D_SIZE 1\n0 0 0\n" << "Not a 3D .cube LUT (size 1)";
    QTest::newRow("23 values") << "LUT_3D_SIZE 2\n" + rows(7) + "0 0\n" << "Not a 3D .cube LUT (size 2)";
    QTest::newRow("commas") << "LUT_3D_SIZE 2\n0,0,0\n" + rows(7) << "";
    QTest::newRow("size not a number") << "LUT_3D_SIZE two\n" << "";
    QTest::newRow("size without value") << "LUT_3D_SIZE\n" << "";
    // Size 4096 would mean about 206 billion values, so it has to be refused.
    QTest::newRow("oversized") << "LUT_3D_SIZE 4096\n" << "";
    QTest::newRow("negative size") << "LUT_3D_SIZE -2\n" << "Not a 3D .cube LUT (size -2)";
    QTest::newRow("inf value") << "LUT_3D_SIZE 2\ninf 0 0\n" + rows(7) << "";
    QTest::newRow("negative inf") << "LUT_3D_SIZE 2\n-inf 0 0\n" + rows(7) << "Not a finite number in .cube LUT: \"-inf\"";
    QTest::newRow("plus inf") << "LUT_3D_SIZE 2\n+inf 0 0\n" + rows(7) << "";
    QTest::newRow("nan") << "LUT_3D_SIZE 2\n0 nan 0\n" + rows(7) << "";
    // 1e300 fits a double but not the float the table stores, where the largest value is about
    // 3.4e38.
    QTest::newRow("beyond a float") << "LUT_3D_SIZE 2\n0 0 1e300\n" + rows(7) << "";
    // A 1D table says so rather than "size 0".
    QTest::newRow("1D") << "TITLE \"gamma\"\nLUT_1D_SIZE 4\n0 0 0\n0.3 0.3 0.3\n0.6 0.6 0.6\n1 1 1\n"
                        << "A 1D .cube LUT, not a 3D one";
    // A 3D table behind a 1D shaper is no 1D table: the reader says that the shaper is the trouble,
    // also with the shaper's range keywords between, and a shaper of a different length.
    const QString shaper = QStringLiteral("A .cube LUT with a 1D shaper before its 3D table; the shaper is not supported");
    // The ten rows are the shaper's 2 plus the table's 8. That sum is what tells a shaper file
    // from a plain 1D table.
    QTest::newRow("1D shaper before a 3D table") << "LUT_1D_SIZE 2\nLUT_3D_SIZE 2\n0 0 0\n1 1 1\n" + rows(8) << shaper;
    QTest::newRow("1D shaper with input ranges")
        << "TITLE \"log to rec709\"\nLUT_1D_SIZE 3\nLUT_1D_INPUT_RANGE 0 1\nLUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0 1\n"
           "0 0 0\n0.5 0.5 0.5\n1 1 1\n" + rows(8)
        << shaper;
    // Nine rows fall one short of 2 + 8, so no whole 3D table follows and the answer is the one
    // for a 1D table.
    QTest::newRow("1D shaper and a 3D table cut short") << "LUT_1D_SIZE 2\nLUT_3D_SIZE 2\n0 0 0\n1 1 1\n" + rows(7)
                                                        << "A 1D .cube LUT, not a 3D one";
}

void TestCubeLut::refuses() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    try {
        // Only a FormatError counts as a refusal. Another exception type is not caught here and
        // fails the test.
        readCubeLut(text);
        QFAIL("read a malformed table");
    } catch (const FormatError& e) {
        if (!message.isEmpty()) QCOMPARE(e.message(), message);
    }
}

void TestCubeLut::samples() {
    const CubeLut id = identity(3);
    // An identity table must return its input between lattice points as well. With 3 points per
    // axis, 0.1, 0.5, 0.9 falls at positions 0.2, 1 and 1.8. White is the last lattice point, with
    // no cell beyond it.
    for (const auto& rgb : std::vector<std::array<double, 3>>{{0.1, 0.5, 0.9}, {0.9, 0.2, 0.4}, {0.33, 0.33, 0.8}, {1, 1, 1}}) {
        const auto out = id.sample(rgb);
        for (int m = 0; m < 3; ++m) QVERIFY(std::abs(out[m] - rgb[m]) < 1e-6);
    }
    const CubeLut w = warm(4);
    // Black must hit the first entry and white the last, exactly and without interpolation error.
    QCOMPARE(w.sample({0, 0, 0})[0], double(w.data[0]));
    QCOMPARE(w.sample({1, 1, 1})[2], double(w.data.back()));
    // Inputs outside the range are held at its ends: 2 counts as 1 and -1 as 0.
    QCOMPARE(w.sample({2, -1, 0.5}), w.sample({1, 0, 0.5}));
}

void TestCubeLut::ffmpegAppliesAsSampled() {
    test::TempDir dir;
    // The comma, space and apostrophe in the name are there to test quoteFilterPath: unquoted, a
    // comma would end the filter and an apostrophe would open a quoted part.
    const QString lutPath = dir.writeFile("warm, it's.cube", writeCubeLut(warm(17)).toUtf8());
    // A flat colour frame through lut3d, read back as RGB.
    const QColor input(100, 150, 200);
    QProcess p;
    p.start(test::ffmpegPath(),
            {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
             QStringLiteral("color=c=0x%1:s=64x64:d=0.1,format=rgb24").arg(rgbHex(input.rgb())), "-vf",
             QStringLiteral("lut3d=file=") + quoteFilterPath(lutPath) + QStringLiteral(":interp=tetrahedral"),
             "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    QVERIFY(p.waitForFinished(30000));
    const QByteArray raw = p.readAllStandardOutput();
    // One RGB pixel is enough, since the frame has a single colour.
    QVERIFY2(raw.size() >= 3, p.readAllStandardError().constData());
    // The input 100, 150, 200 should come out near 159.6, 150 and 120.
    const auto expected = warm(17).sample({input.redF(), input.greenF(), input.blueF()});
    for (int m = 0; m < 3; ++m) {
        // A QByteArray holds char, which may be signed, so without the cast a byte above 127 could
        // turn negative.
        const int got = quint8(raw[m]);
        QVERIFY2(std::abs(got - expected[m] * 255) <= 2.5, qPrintable(QStringLiteral("%1: %2 vs %3").arg(m).arg(got).arg(expected[m] * 255)));
    }
}

// An identity table over the input range 0..2: mid-grey 0x80 comes out as 0x40 in FFmpeg, and so
// it must in our sampling (and in what a neutral grade makes of the file for the preview).
void TestCubeLut::domainIsReadAsFfmpegReadsIt() {
    const QString text = QStringLiteral("TITLE \"wide\"\nLUT_3D_SIZE 2\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n") +
                         QStringLiteral("0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
    const CubeLut lut = readCubeLut(text);
    QCOMPARE(lut.domainMax, (std::array<double, 3>{2, 2, 2}));
    // 128 / 255 is about 0.502. Halved by the range 0..2 it becomes 0.251, and times 255 that is
    // 64, or 0x40.
    const double grey = 128 / 255.0;
    test::TempDir dir;
    const QString lutPath = dir.writeFile("wide.cube", text.toUtf8());
    QProcess p;
    p.start(test::ffmpegPath(),
            {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "color=c=0x808080:s=64x64:d=0.1,format=rgb24",
             "-vf", QStringLiteral("lut3d=file=") + quoteFilterPath(lutPath) + QStringLiteral(":interp=tetrahedral"),
             "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    QVERIFY(p.waitForFinished(30000));
    const QByteArray raw = p.readAllStandardOutput();
    QVERIFY2(raw.size() >= 3, p.readAllStandardError().constData());
    QCOMPARE(int(quint8(raw[0])), 0x40);
    for (int m = 0; m < 3; ++m) QVERIFY(std::abs(lut.sample({grey, grey, grey})[std::size_t(m)] * 255 - 0x40) <= 1.0);
    // The preview's table (its texture spans 0..1) has the domain baked in.
    const std::optional<CubeLut> preview = resolveGradeLut(ColorGrade{}, text);
    QVERIFY(preview.has_value());
    QCOMPARE(preview->domainMax, (std::array<double, 3>{1, 1, 1}));
    QVERIFY(std::abs(preview->sample({grey, grey, grey})[0] * 255 - 0x40) <= 1.0);
    // Written out again, the domain stays.
    QCOMPARE(readCubeLut(writeCubeLut(lut)).sample({grey, grey, grey}), lut.sample({grey, grey, grey}));
    // A domain that is empty or reversed is refused.
    QVERIFY_THROWS_EXCEPTION(FormatError, readCubeLut(QString(text).replace("DOMAIN_MAX 2 2 2", "DOMAIN_MAX 0 1 1")));
}

CUTLOOM_TEST_MAIN(TestCubeLut)
#include "tst_cube_lut.moc"
