// Grade tables: the 33-point bake (lattice order, the file table acting before the grade), which
// table a grade and a .cube text resolve to, and a baked table written, read back and applied by
// FFmpeg's lut3d changing a picture as the grade predicts.

#include "app/render/cube_lut.h"
#include "app/render/filter_text.h"
#include "app/render/grade_lut.h"
#include "app/render/grade_math.h"
#include "tests/support/clip_generator.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QImage>
#include <QProcess>

using namespace cutloom;

Q_DECLARE_METATYPE(cutloom::ColorGrade)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// 1 - input on each channel (exact under any interpolation).
CubeLut inverting() { return CubeLut{2, {1, 1, 1, 0, 1, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0}}; }

ColorGrade liftedBlack() {
    ColorGrade g;
    g.lift = {0, 0, 0.1};
    return g;
}

// Warm highlights, brighter mid-tones, a stronger red and an S-curve on the master.
ColorGrade lookGrade() {
    ColorGrade g;
    g.gain = {0.2, 0.3, 0.05};
    g.gamma = {0, 0, 0.4};
    g.curves = {{CurveChannel::master, {{0.25, 0.2}, {0.75, 0.82}}}};
    g.hsl = {{HueRange::red, {0, 0.4, 0}}, {HueRange::blue, {12, 0, 0}}};
    return g;
}

int lattice(int r, int g, int b) { return 3 * (r + 33 * (g + 33 * b)); }
}  // namespace

class TestGradeLut : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bakesInLatticeOrder();
    void fileTableActsFirst();
    void resolves_data();
    void resolves();
    void resolvesOnWorkerThread();
    void ffmpegAppliesBakedGrade();
};

void TestGradeLut::bakesInLatticeOrder() {
    const CubeLut neutral = bakeGradeLut(ColorGrade{}, std::nullopt);
    QCOMPARE(neutral.size, 33);
    QCOMPARE(neutral.data.size(), size_t(107811));
    // Red varies fastest, then green, then blue: the neutral bake is the identity lattice.
    for (auto [r, g, b] : std::vector<std::array<int, 3>>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 17, 30}, {32, 32, 32}}) {
        const int i = lattice(r, g, b);
        QCOMPARE(neutral.data[size_t(i)], float(r / 32.0));
        QCOMPARE(neutral.data[size_t(i + 1)], float(g / 32.0));
        QCOMPARE(neutral.data[size_t(i + 2)], float(b / 32.0));
    }
}

void TestGradeLut::fileTableActsFirst() {
    // Black is inverted to white first, which the lift leaves alone; white becomes black, then lifted.
    // The other order would give 0.9 and 0.
    const CubeLut baked = bakeGradeLut(liftedBlack(), inverting());
    QCOMPARE(baked.data[0], 1.0f);
    QCOMPARE(baked.data[size_t(lattice(32, 32, 32))], 0.1f);
    QCOMPARE(baked.data[size_t(lattice(32, 0, 0))], 0.1f);  // red: inverted to 0, lifted
    QCOMPARE(baked.data[size_t(lattice(32, 0, 0) + 1)], 1.0f);
}

void TestGradeLut::resolves_data() {
    QTest::addColumn<ColorGrade>("grade");
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<int>("size");     // 0: no table
    QTest::addColumn<float>("first");  // the table's first entry (black's red)
    const QString valid = writeCubeLut(inverting());
    const QString broken = QStringLiteral("LUT_3D_SIZE 2\n0 0 0\n");
    const QString sizeless = QStringLiteral("LUT_3D_SIZE\n0 0 0\n");
    ColorGrade zeroStrength;
    zeroStrength.match = GradeMatch{QStringLiteral("ref.png"), {}, {{50, 0, 0}, {1, 1, 1}, {}}, 0};
    zeroStrength.hsl = {{HueRange::green, {0, 0, 0}}};
    QTest::newRow("neutral, no file: no table") << ColorGrade{} << std::optional<QString>{} << 0 << 0.0f;
    QTest::newRow("neutral, broken file: no table") << ColorGrade{} << std::optional<QString>(broken) << 0 << 0.0f;
    QTest::newRow("neutral, file: the file's own table") << ColorGrade{} << std::optional<QString>(valid) << 2 << 1.0f;
    QTest::newRow("zero-strength match and zero shifts are neutral") << zeroStrength << std::optional<QString>(valid) << 2 << 1.0f;
    QTest::newRow("grade, no file: baked alone") << liftedBlack() << std::optional<QString>{} << 33 << 0.1f;
    QTest::newRow("grade, broken file: baked alone") << liftedBlack() << std::optional<QString>(broken) << 33 << 0.1f;
    QTest::newRow("grade, file without size value: baked alone") << liftedBlack() << std::optional<QString>(sizeless) << 33 << 0.1f;
    QTest::newRow("grade over file") << liftedBlack() << std::optional<QString>(valid) << 33 << 1.0f;
}

void TestGradeLut::resolves() {
    QFETCH(ColorGrade, grade);
    QFETCH(std::optional<QString>, text);
    QFETCH(int, size);
    QFETCH(float, first);
    const std::optional<CubeLut> lut = resolveGradeLut(grade, text);
    QCOMPARE(lut.has_value(), size > 0);
    if (!lut) return;
    QCOMPARE(lut->size, size);
    QCOMPARE(lut->data.front(), first);
}

void TestGradeLut::resolvesOnWorkerThread() {
    const std::optional<QString> text = writeCubeLut(inverting());
    QFuture<std::optional<CubeLut>> future = resolveGradeLutAsync(lookGrade(), text);
    const std::optional<CubeLut> lut = future.result();
    QVERIFY(lut);
    QCOMPARE(lut->data, resolveGradeLut(lookGrade(), text)->data);
    QCOMPARE(bakeGradeLutAsync(lookGrade(), std::nullopt).result().data, bakeGradeLut(lookGrade(), std::nullopt).data);
}

void TestGradeLut::ffmpegAppliesBakedGrade() {
    test::TempDir dir;
    // The baked table goes through the .cube text and back, as the render hands it to FFmpeg.
    const CubeLut baked = readCubeLut(writeCubeLut(bakeGradeLut(lookGrade(), std::nullopt)));
    const QString lutPath = dir.writeFile(QStringLiteral("grade, it's.cube"), writeCubeLut(baked).toUtf8());

    // A picture of eight flat colour blocks.
    const std::vector<QColor> colors{QColor(20, 20, 20),   QColor(200, 40, 30),  QColor(40, 180, 60),  QColor(30, 60, 210),
                                     QColor(128, 128, 128), QColor(230, 200, 170), QColor(90, 140, 200), QColor(250, 250, 250)};
    QImage picture(8 * 16, 16, QImage::Format_RGB888);
    for (int i = 0; i < 8; ++i)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) picture.setPixelColor(i * 16 + x, y, colors[size_t(i)]);
    const QString input = dir.filePath(QStringLiteral("blocks.png"));
    QVERIFY(picture.save(input));

    QProcess p;
    p.start(test::ffmpegPath(), {"-hide_banner", "-loglevel", "error", "-i", input, "-vf",
                                 QStringLiteral("lut3d=file=") + quoteFilterPath(lutPath) + QStringLiteral(":interp=tetrahedral"),
                                 "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    QVERIFY(p.waitForFinished(30000));
    const QByteArray raw = p.readAllStandardOutput();
    QVERIFY2(raw.size() == 8 * 16 * 16 * 3, p.readAllStandardError().constData());

    int changed = 0;
    for (int i = 0; i < 8; ++i) {
        const QColor c = colors[size_t(i)];
        const Rgb predicted = applyToRgb(lookGrade(), {c.redF(), c.greenF(), c.blueF()});
        const qsizetype at = (8 * 16 * 8 + i * 16 + 8) * 3;  // the block's centre
        const int in[3] = {c.red(), c.green(), c.blue()};
        for (int m = 0; m < 3; ++m) {
            const int got = quint8(raw[at + m]);
            // 8-bit output of a 33-point interpolation of the grade.
            QVERIFY2(std::abs(got - predicted[size_t(m)] * 255) <= 2.5,
                     qPrintable(QStringLiteral("block %1 channel %2: %3 vs %4").arg(i).arg(m).arg(got).arg(predicted[size_t(m)] * 255)));
            if (std::abs(got - in[m]) > 6) ++changed;
        }
    }
    QVERIFY2(changed >= 12, qPrintable(QString::number(changed)));
}

CUTLOOM_TEST_MAIN(TestGradeLut)
#include "tst_grade_lut.moc"
