// The grade layer of the preview: the texture layout of a 3D table, the resample that keeps big
// tables inside the GL texture limit, and GradePreviewFrameState's loads (file read and bake on a
// worker, newest view wins, the texture in use kept until its successor is ready).

#include "app/editor/preview/grade_preview.h"
#include "app/editor/preview/shader_layers.h"
#include "app/render/cube_lut.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cmath>

using namespace cutloom;
using namespace cutloom::test;

namespace {

CubeLut identityLut(int n) {
    CubeLut lut;
    lut.size = n;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                for (int v : {r, g, b}) lut.data.push_back(float(double(v) / (n - 1)));
    return lut;
}

// Every entry holds the same triple.
CubeLut constantLut(int n, float value) {
    CubeLut lut;
    lut.size = n;
    lut.data.assign(std::size_t(3) * n * n * n, value);
    return lut;
}

// A table that is not linear along any axis, so a resample that mixes up axes or cells shows.
CubeLut curvedLut(int n) {
    CubeLut lut;
    lut.size = n;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                const double x = double(r) / (n - 1), y = double(g) / (n - 1), z = double(b) / (n - 1);
                lut.data.push_back(float(x * x * 0.7 + z * 0.3));
                lut.data.push_back(float(std::sqrt(y) * 0.8 + x * 0.2));
                lut.data.push_back(float(z * z * z * 0.5 + y * 0.5));
            }
    return lut;
}

std::array<float, 3> entry(const CubeLut& lut, int r, int g, int b) {
    const std::size_t i = 3 * (std::size_t(r) + std::size_t(lut.size) * (std::size_t(g) + std::size_t(lut.size) * std::size_t(b)));
    return {lut.data[i], lut.data[i + 1], lut.data[i + 2]};
}

ColorGrade liftedGrade(double red) {
    ColorGrade grade;
    grade.lift = GradeWheel{red, 0, 0};
    return grade;
}

bool settle(const GradePreviewFrameState& state) {
    return waitUntil([&] { return !state.isLoading(); }, 20000);
}

}  // namespace

class TestGradePreview : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keyNamesGradeAndPath();
    void packsTheDocumentedLayout_data();
    void packsTheDocumentedLayout();
    void packClampsAndRounds();
    void fitsBigTablesToTheTextureLimit_data();
    void fitsBigTablesToTheTextureLimit();
    void resampleKeepsSharedLatticePoints();
    void loadsTheViewsTable_data();
    void loadsTheViewsTable();
    void textureLimitShrinksARealFile();
    void readsTheFileOnAWorker();
    void followsTheFileOnDisk_data();
    void followsTheFileOnDisk();
    void sameKeyStartsNoLoad();
    void newestViewWinsAndOldTextureStays();

private:
    TempDir dir_;
};

void TestGradePreview::keyNamesGradeAndPath() {
    const ColorGrade neutral;
    QVERIFY(gradePreviewKey(neutral, std::nullopt).endsWith(QStringLiteral("|null")));
    QVERIFY(gradePreviewKey(neutral, QStringLiteral("/l/a.cube")).endsWith(QStringLiteral("|/l/a.cube")));
    QVERIFY(gradePreviewKey(liftedGrade(0.1), std::nullopt) != gradePreviewKey(neutral, std::nullopt));
}

void TestGradePreview::packsTheDocumentedLayout_data() {
    QTest::addColumn<int>("edge");
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("g");
    QTest::addColumn<int>("b");
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QSize>("size");
    QTest::newRow("edge 2, (1,0,1)") << 2 << 1 << 0 << 1 << QPoint(3, 0) << QSize(4, 2);
    QTest::newRow("edge 2, (0,1,0)") << 2 << 0 << 1 << 0 << QPoint(0, 1) << QSize(4, 2);
    QTest::newRow("edge 33, (5,7,9)") << 33 << 5 << 7 << 9 << QPoint(9 * 33 + 5, 7) << QSize(1089, 33);
    QTest::newRow("edge 33, last") << 33 << 32 << 32 << 32 << QPoint(1088, 32) << QSize(1089, 33);
}

void TestGradePreview::packsTheDocumentedLayout() {
    QFETCH(int, edge);
    QFETCH(int, r);
    QFETCH(int, g);
    QFETCH(int, b);
    QFETCH(QPoint, pixel);
    QFETCH(QSize, size);
    const QImage texture = packLutTexture(identityLut(edge));
    QCOMPARE(texture.format(), QImage::Format_RGBA8888);
    QCOMPARE(texture.size(), size);
    const uchar* p = texture.constScanLine(pixel.y()) + 4 * pixel.x();
    const auto byte = [edge](int v) { return int(std::lround(double(v) / (edge - 1) * 255)); };
    QCOMPARE(int(p[0]), byte(r));
    QCOMPARE(int(p[1]), byte(g));
    QCOMPARE(int(p[2]), byte(b));
    QCOMPARE(int(p[3]), 255);
}

void TestGradePreview::packClampsAndRounds() {
    CubeLut lut = constantLut(2, 0.5f);  // 127.5 rounds up
    lut.data[0] = 1.7f;
    lut.data[1] = -0.3f;
    const QImage texture = packLutTexture(lut);
    const uchar* first = texture.constScanLine(0);
    QCOMPARE(int(first[0]), 255);
    QCOMPARE(int(first[1]), 0);
    QCOMPARE(int(first[2]), 128);
    QCOMPARE(int(first[3]), 255);
    CubeLut broken = identityLut(3);
    broken.data.pop_back();
    QVERIFY(packLutTexture(broken).isNull());
}

void TestGradePreview::fitsBigTablesToTheTextureLimit_data() {
    QTest::addColumn<int>("edge");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("fitted");
    QTest::newRow("129 in 4096") << 129 << 4096 << 64;
    QTest::newRow("129 in 16384") << 129 << 16384 << 128;
    QTest::newRow("65 in 4000") << 65 << 4000 << 63;
    QTest::newRow("33 fits 4096") << 33 << 4096 << 33;
    QTest::newRow("64 fits 4096 exactly") << 64 << 4096 << 64;
}

void TestGradePreview::fitsBigTablesToTheTextureLimit() {
    QFETCH(int, edge);
    QFETCH(int, limit);
    QFETCH(int, fitted);
    const CubeLut lut = fitLutToTextureLimit(identityLut(edge), limit);
    QCOMPARE(lut.size, fitted);
    QCOMPARE(lut.data.size(), std::size_t(3) * fitted * fitted * fitted);
    QVERIFY(lut.size * lut.size <= limit);
    // An identity table stays the identity on its new lattice.
    double worst = 0;
    for (int b = 0; b < fitted; b += 7)
        for (int g = 0; g < fitted; g += 5)
            for (int r = 0; r < fitted; ++r) {
                const auto e = entry(lut, r, g, b);
                const double step = fitted - 1;
                worst = std::max({worst, std::abs(e[0] - r / step), std::abs(e[1] - g / step), std::abs(e[2] - b / step)});
            }
    QVERIFY2(worst < 1e-5, qPrintable(QString::number(worst)));
    QVERIFY(!packLutTexture(lut).isNull());
}

void TestGradePreview::resampleKeepsSharedLatticePoints() {
    // 65 → 33: every second point of the source lattice is a point of the new one.
    const CubeLut source = curvedLut(65);
    const CubeLut half = resampleCubeLut(source, 33);
    QCOMPARE(half.size, 33);
    for (const auto& [r, g, b] : std::vector<std::array<int, 3>>{{0, 0, 0}, {32, 32, 32}, {5, 17, 29}, {31, 2, 11}}) {
        const auto want = entry(source, 2 * r, 2 * g, 2 * b);
        const auto got = entry(half, r, g, b);
        for (int c = 0; c < 3; ++c) QVERIFY2(std::abs(want[c] - got[c]) < 1e-6, qPrintable(QStringLiteral("%1 %2 %3").arg(r).arg(g).arg(b)));
    }
    // Between lattice points of the source the value is the trilinear mean of the neighbours.
    const CubeLut small = curvedLut(3);
    const CubeLut fine = resampleCubeLut(small, 5);
    const auto a = entry(small, 0, 1, 1), c = entry(small, 1, 1, 1);
    const auto mid = entry(fine, 1, 2, 2);
    for (int k = 0; k < 3; ++k) QVERIFY(std::abs(mid[k] - (a[k] + c[k]) / 2) < 1e-6);
}

void TestGradePreview::loadsTheViewsTable_data() {
    QTest::addColumn<bool>("graded");
    QTest::addColumn<QString>("lutFile");  // "" none, "missing", "invalid", "edge2"
    QTest::addColumn<int>("edge");         // 0: no layer
    QTest::newRow("no LUT, neutral grade") << false << "" << 0;
    QTest::newRow("missing file, graded") << true << "missing" << 33;
    QTest::newRow("invalid file, neutral") << false << "invalid" << 0;
    QTest::newRow("invalid file, graded") << true << "invalid" << 33;
    QTest::newRow("valid file, neutral") << false << "edge2" << 2;
    QTest::newRow("valid file, graded") << true << "edge2" << 33;
}

void TestGradePreview::loadsTheViewsTable() {
    QFETCH(bool, graded);
    QFETCH(QString, lutFile);
    QFETCH(int, edge);
    std::optional<QString> path;
    if (lutFile == QLatin1String("missing")) path = dir_.filePath(QStringLiteral("gone.cube"));
    if (lutFile == QLatin1String("invalid")) path = dir_.writeFile(QStringLiteral("bad.cube"), "LUT_3D_SIZE 2\n0 0 0\n");
    if (lutFile == QLatin1String("edge2")) path = dir_.writeFile(QStringLiteral("two.cube"), writeCubeLut(constantLut(2, 0.25f)).toUtf8());

    GradePreviewFrameState state;
    state.setView(graded ? liftedGrade(0.2) : ColorGrade(), path);
    QVERIFY(settle(state));
    const Layer child = fillLayer(QSizeF(10, 10), Qt::red);
    const Layer layer = state.layerFor(child);
    if (edge == 0) {
        QVERIFY(state.texture().isNull());
        QCOMPARE(layer, child);
        return;
    }
    QCOMPARE(state.lutSize(), edge);
    QCOMPARE(state.texture().size(), QSize(edge * edge, edge));
    QCOMPARE(layer->op, LayerOp::shader);
    QCOMPARE(layer->program, QString::fromLatin1(kLutProgram));
    QCOMPARE(layer->floats, std::vector<float>{float(edge)});
    QCOMPARE(layer->samplers.size(), std::size_t(1));
    QCOMPARE(layer->samplers.front().cacheKey(), state.texture().cacheKey());
    QCOMPARE(layer->child(), child);
    if (lutFile == QLatin1String("edge2") && !graded) QCOMPARE(int(state.texture().constScanLine(1)[4]), 64);
}

void TestGradePreview::textureLimitShrinksARealFile() {
    const QString path = dir_.writeFile(QStringLiteral("forty.cube"), writeCubeLut(identityLut(40)).toUtf8());
    GradePreviewFrameState state;
    state.setMaxTextureSize(1024);
    state.setView(ColorGrade(), path);
    QVERIFY(settle(state));
    QCOMPARE(state.lutSize(), 32);
    QCOMPARE(state.texture().size(), QSize(1024, 32));
    // A renderer with room for the whole table gets it at its own size.
    QSignalSpy changed(&state, &GradePreviewFrameState::changed);
    state.setMaxTextureSize(4096);
    QVERIFY(settle(state));
    QCOMPARE(state.lutSize(), 40);
    QCOMPARE(changed.count(), 1);
    // A limit that arrives while a load runs (or after it) applies to that view too.
    state.setView(liftedGrade(0.1), path);
    state.setMaxTextureSize(400);
    QVERIFY(settle(state));
    QCOMPARE(state.lutSize(), 20);
}

void TestGradePreview::readsTheFileOnAWorker() {
    std::atomic<QThread*> readOn{nullptr};
    QString readPath;
    GradePreviewFrameState state;
    state.setReader([&](const QString& path) -> std::optional<QString> {
        readOn = QThread::currentThread();
        readPath = path;
        return writeCubeLut(identityLut(2));
    });
    state.setView(ColorGrade(), QStringLiteral("/luts/look.cube"));
    QVERIFY(settle(state));
    QVERIFY(readOn.load() != nullptr);
    QVERIFY(readOn.load() != QCoreApplication::instance()->thread());
    QCOMPARE(readPath, QStringLiteral("/luts/look.cube"));
    QCOMPARE(state.lutSize(), 2);
}

void TestGradePreview::followsTheFileOnDisk_data() {
    QTest::addColumn<QString>("change");  // what happens to the shown LUT file on disk
    QTest::addColumn<int>("edge");        // the table shown afterwards; 0: none
    QTest::newRow("deleted") << "delete" << 0;
    QTest::newRow("moved away") << "move" << 0;
    QTest::newRow("cut short") << "cut short" << 0;
    QTest::newRow("replaced by another table") << "replace" << 3;
}

// The preview shows what a render would read now: a LUT file that goes or changes while the reel is
// shown is read again, and one that no longer reads is no longer applied (the render leaves it out).
void TestGradePreview::followsTheFileOnDisk() {
    QFETCH(QString, change);
    QFETCH(int, edge);
    const QString path = dir_.writeFile(QStringLiteral("looks/look.cube"), writeCubeLut(constantLut(2, 0.25f)).toUtf8());
    GradePreviewFrameState state;
    state.setView(ColorGrade(), path);
    QVERIFY(settle(state));
    QCOMPARE(state.lutSize(), 2);
    if (change == QLatin1String("delete")) {
        QVERIFY(QFile::remove(path));
    } else if (change == QLatin1String("move")) {
        QVERIFY(QFile::rename(path, dir_.filePath(QStringLiteral("looks/elsewhere.cube"))));
    } else if (change == QLatin1String("cut short")) {
        dir_.writeFile(QStringLiteral("looks/look.cube"), "LUT_3D_SIZE 2\n0 0 0\n");
    } else {
        dir_.writeFile(QStringLiteral("looks/look.cube"), writeCubeLut(constantLut(3, 0.5f)).toUtf8());
    }
    // The same view again, as each new frame of the compositor sets it.
    state.setView(ColorGrade(), path);
    QTRY_COMPARE_WITH_TIMEOUT(state.lutSize(), edge, 10000);
    QVERIFY(settle(state));
    QCOMPARE(state.lutSize(), edge);
    QCOMPARE(state.texture().isNull(), edge == 0);
    QCOMPARE(state.layerFor(fillLayer(QSizeF(10, 10), Qt::red))->op == LayerOp::shader, edge != 0);
}

void TestGradePreview::sameKeyStartsNoLoad() {
    std::atomic<int> resolves{0};
    GradePreviewFrameState state;
    state.setResolver([&](const ColorGrade&, const std::optional<QString>&) -> std::optional<CubeLut> {
        ++resolves;
        return constantLut(2, 0.5f);
    });
    state.setView(liftedGrade(0.1), std::nullopt);
    QVERIFY(settle(state));
    state.setView(liftedGrade(0.1), std::nullopt);
    QVERIFY(!state.isLoading());
    QVERIFY(settle(state));
    QCOMPARE(resolves.load(), 1);
    state.setView(liftedGrade(0.1), QStringLiteral("/l/x.cube"));
    QVERIFY(settle(state));
    QCOMPARE(resolves.load(), 2);
}

void TestGradePreview::newestViewWinsAndOldTextureStays() {
    // The bake of the grade with lift 0.3 is held until released; every other bake is immediate.
    // Each bake gives a constant table whose value tells which view it belongs to.
    QSemaphore release;
    std::atomic<bool> heldStarted{false};
    GradePreviewFrameState state;
    state.setResolver([&](const ColorGrade& grade, const std::optional<QString>&) -> std::optional<CubeLut> {
        if (grade.lift.red == 0.3) {
            heldStarted = true;
            release.acquire();
        }
        return constantLut(2, float(grade.lift.red));
    });
    state.setView(liftedGrade(0.1), std::nullopt);
    QVERIFY(settle(state));
    const QImage first = state.texture();
    QCOMPARE(int(first.constScanLine(0)[0]), 26);  // 0.1 × 255

    QList<int> shown;
    connect(&state, &GradePreviewFrameState::changed, this,
            [&] { shown << (state.texture().isNull() ? -1 : int(state.texture().constScanLine(0)[0])); });

    // The slow view starts; until a result arrives the texture in use stays.
    state.setView(liftedGrade(0.3), std::nullopt);
    QVERIFY(waitUntil([&] { return heldStarted.load(); }));
    QCOMPARE(state.texture().cacheKey(), first.cacheKey());
    QCOMPARE(state.layerFor(fillLayer(QSizeF(4, 4), Qt::red))->samplers.front().cacheKey(), first.cacheKey());

    // A newer view arrives and finishes before the slow one.
    state.setView(liftedGrade(0.6), std::nullopt);
    QVERIFY(waitUntil([&] { return !shown.isEmpty(); }));
    QCOMPARE(shown, QList<int>{153});
    release.release();
    QVERIFY(settle(state));
    QCOMPARE(shown, QList<int>{153});  // the slow result was never shown
    QCOMPARE(int(state.texture().constScanLine(0)[0]), 153);
}

QTEST_GUILESS_MAIN(TestGradePreview)
#include "tst_grade_preview.moc"
