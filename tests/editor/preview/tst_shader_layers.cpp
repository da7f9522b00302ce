// The program layers hand their programs the floats in the order the programs read them, with the
// right program, child and fallback: one row per builder. The beauty layer keeps four ellipses at
// most, the matte merge lays the clip and the matte side by side in a row twice the clip's width.

#include "app/editor/preview/cpu_layer_renderer.h"
#include "app/editor/preview/shader_layers.h"
#include "tests/support/test_environment.h"

#include <functional>
#include <numbers>

using namespace cutloom;

namespace {

// Checks the layer builders without running a shader. uniformOrder_data lists a builder lambda per
// row with the program path and floats it should produce, and uniformOrder calls that builder with
// a red child and a blue fallback, compares the layer's fields, then renders it with
// CpuLayerRenderer. The colour of one pixel then tells whether the fallback or the child was
// shown. The other tests build their own layers for what a float list can't express: the cap on
// ellipses, the table image and the matte row.
const QSizeF kBox(20, 10);

Layer red() { return fillLayer(kBox, QColor(255, 0, 0)); }
Layer blue() { return fillLayer(kBox, QColor(0, 0, 255)); }

using Builder = std::function<Layer(const Layer& child, const Layer& fallback)>;
using Floats = std::vector<float>;

// Used in failure messages alone. QString::number prints six significant digits by default, so
// 0.3f reads as 0.3 and not as its longer binary value.
QString describe(const Floats& floats) {
    QStringList parts;
    for (float value : floats) parts << QString::number(value);
    return parts.join(QStringLiteral(", "));
}

}  // namespace

// QTest::addColumn and QFETCH store these as meta types. The macro specialises a global Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Builder)
Q_DECLARE_METATYPE(Floats)

class TestShaderLayers : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls the slot ending in _data first and then runs the slot of the same name once
    // per row, so the two names must stay in step.
    void uniformOrder_data();
    void uniformOrder();
    void beautySendsAtMostFourEllipses();
    void lutCarriesItsTable();
    void matteRowHoldsClipAndMatte();
};

void TestShaderLayers::uniformOrder_data() {
    QTest::addColumn<Builder>("build");
    QTest::addColumn<QString>("program");
    // The complete expected list: an extra or missing value fails as well as a wrong one.
    QTest::addColumn<Floats>("floats");
    QTest::addColumn<bool>("ownFallback");  // the layer shows the given fallback, not its child

    QTest::newRow("tone: shadows, highlights")
        << Builder([](const Layer& c, const Layer&) { return toneLayer(0.3, -0.2, c); })
        << QStringLiteral("shaders/tone.frag") << Floats{0.3f, -0.2f} << false;
    // The two last arguments arrive as one float, 2.0 x 0.25 = 0.5, placed between the third and
    // fourth members of the values. The flag travels as 1.
    QTest::newRow("glitch: offsets, pixel scale, noise, flag, frame")
        << Builder([](const Layer& c, const Layer& f) {
               return glitchEffectLayer(GlitchLayerValues{-16, 8, 16, 20, true, 45}, c, f, 2.0, 0.25);
           })
        << QStringLiteral("shaders/pixel_fx.frag") << Floats{-16, 8, 16, 0.5f, 20, 1, 45} << true;
    QTest::newRow("glitch flag off")
        << Builder([](const Layer& c, const Layer& f) {
               return glitchEffectLayer(GlitchLayerValues{-4, 0, 4, 0, false, 3}, c, f, 1.0, 1.0);
           })
        << QStringLiteral("shaders/pixel_fx.frag") << Floats{-4, 0, 4, 1, 0, 0, 3} << true;
    // The mode leads the list as a number: fisheye arrives as 2 here and posterize as 0 in the
    // next row. Reordering the enum without the program would break that link.
    QTest::newRow("pixel effect: mode, values, pixel scale")
        << Builder([](const Layer& c, const Layer& f) {
               return pixelEffectLayer(PixelEffectMode::fisheye, 0.7, 0.25, 1.5, c, f);
           })
        << QStringLiteral("shaders/effect_fx.frag") << Floats{2, 0.7f, 0.25f, 1.5f} << true;
    QTest::newRow("pixel effect without a fallback shows its input")
        << Builder([](const Layer& c, const Layer&) {
               return pixelEffectLayer(PixelEffectMode::posterize, 3, 0, 1, c);
           })
        << QStringLiteral("shaders/effect_fx.frag") << Floats{0, 3, 0, 1} << false;
    // The fifth float is a product, 0.5 x 2.0 = 1.0. In the next row 0.75 x 1.0 stays 0.75, so
    // passing just one of the two factors fails in the first row.
    QTest::newRow("chroma key: Cb, Cr, similarity, blend, pixel ratio x dpr, HD, spill")
        << Builder([](const Layer& c, const Layer&) { return chromaKeyLayer(43.5, 21.2, 0.12, 0.08, 0.5, 2.0, true, 1, c); })
        << QStringLiteral("shaders/chroma_key.frag") << Floats{43.5f, 21.2f, 0.12f, 0.08f, 1.0f, 1, 1} << false;
    QTest::newRow("chroma key, SD blue screen")
        << Builder([](const Layer& c, const Layer&) { return chromaKeyLayer(255.5, 107.3, 0.2, 0.1, 0.75, 1.0, false, 2, c); })
        << QStringLiteral("shaders/chroma_key.frag") << Floats{255.5f, 107.3f, 0.2f, 0.1f, 0.75f, 0, 2} << false;
    QTest::newRow("sharpen: amount, pixel scale")
        << Builder([](const Layer& c, const Layer&) { return sharpenLayer(0.6, 0.75, c); })
        << QStringLiteral("shaders/sharpen.frag") << Floats{0.6f, 0.75f} << false;
    // Sizes are halved and degrees become radians: width 0.5 gives 0.25, height 0.2 gives 0.1, and
    // 90 gives pi / 2.
    QTest::newRow("shape mask: shape, centre, half size, radians, feather, invert")
        << Builder([](const Layer& c, const Layer&) {
               ClipMask mask;
               mask.shape = MaskShape::ellipse;
               mask.x = 0.4;
               mask.y = 0.3;
               mask.width = 0.5;
               mask.height = 0.2;
               mask.angle = 90;
               mask.feather = 0.1;
               mask.inverted = true;
               return shapeMaskLayer(mask, c);
           })
        << QStringLiteral("shaders/shape_mask.frag")
        << Floats{1, 0.4f, 0.3f, 0.25f, 0.1f, static_cast<float>(std::numbers::pi / 2), 0.1f, 1} << false;
    // Sets just the shape and the angle, so the other floats are ClipMask's defaults: centre 0.5,
    // half size 0.3, feather 0.05. Changing a default changes this row.
    QTest::newRow("shape mask: a line, not inverted")
        << Builder([](const Layer& c, const Layer&) {
               ClipMask mask;
               mask.shape = MaskShape::line;
               mask.angle = -45;
               return shapeMaskLayer(mask, c);
           })
        << QStringLiteral("shaders/shape_mask.frag")
        << Floats{2, 0.5f, 0.5f, 0.3f, 0.3f, static_cast<float>(-std::numbers::pi / 4), 0.05f, 0} << false;
    // 40 and 20 are divided by 100, and the radius becomes 6 x 2.0 = 12. One ellipse fills the
    // first group of four and the twelve zeros pad the other three, so the list has 5 + 16 = 21
    // floats whatever the count.
    QTest::newRow("beauty: opacity, b, h, radius x dpr, n, four ellipse groups")
        << Builder([](const Layer& c, const Layer&) {
               return beautyLayer(0.85, 40, 20, 6, {BeautyEllipse{0.5, 0.4, 0.2, 0.3}}, 2.0, c);
           })
        << QStringLiteral("shaders/beauty.frag")
        << Floats{0.85f, 0.4f, 0.2f, 12, 1, 0.5f, 0.4f, 0.2f, 0.3f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0} << false;
}

void TestShaderLayers::uniformOrder() {
    QFETCH(Builder, build);
    QFETCH(QString, program);
    QFETCH(Floats, floats);
    QFETCH(bool, ownFallback);
    const Layer child = red();
    const Layer fallback = blue();
    const Layer layer = build(child, fallback);
    QCOMPARE(layer->op, LayerOp::shader);
    QCOMPARE(layer->program, program);
    // The sizes must be equal before the loop below indexes both lists; QVERIFY2 leaves the test
    // when they are not.
    QVERIFY2(layer->floats.size() == floats.size(),
             qPrintable(QStringLiteral("got [%1], want [%2]").arg(describe(layer->floats), describe(floats))));
    // qFuzzyCompare is relative and useless against 0, so both sides are shifted by 1. A row
    // expecting -1 would bring the zero back. The message numbers the floats from 2.
    for (std::size_t i = 0; i < floats.size(); ++i)
        QVERIFY2(qFuzzyCompare(1.0f + layer->floats[i], 1.0f + floats[i]),
                 qPrintable(QStringLiteral("float %1: got [%2], want [%3]")
                                .arg(i + 2)
                                .arg(describe(layer->floats), describe(floats))));
    QVERIFY(layer->samplers.empty());
    QCOMPARE(layer->child(), child);
    QCOMPARE(layer->size, kBox);
    // Where no program runs the layer shows its fallback or, without one, its child unchanged.
    const QImage shown = CpuLayerRenderer::renderLayer(layer, 1.0);
    // The middle of the 20 x 10 box, away from its edges.
    QCOMPARE(shown.pixelColor(10, 5), ownFallback ? QColor(0, 0, 255) : QColor(255, 0, 0));
}

void TestShaderLayers::beautySendsAtMostFourEllipses() {
    std::vector<BeautyEllipse> six;
    // Centres run 0.1, 0.2 up to 0.6, so each kept ellipse can be told by its x.
    for (int i = 0; i < 6; ++i) six.push_back({0.1 * (i + 1), 0.5, 0.05, 0.08});
    const Layer layer = beautyLayer(0.5, 0, 0, 3, six, 1.0, red());
    QCOMPARE(layer->floats.size(), std::size_t(5 + 16));
    // The count sent is the number kept, 4, not the six that were given.
    QCOMPARE(layer->floats[4], 4.0f);
    // The x of group i sits at 5 + 4 * i, that is at 5, 9, 13 and 17. The values 0.1 to 0.4 show
    // that the first four are kept, in order.
    for (int i = 0; i < 4; ++i) QCOMPARE(layer->floats[static_cast<std::size_t>(5 + 4 * i)], static_cast<float>(0.1 * (i + 1)));
    // No ellipse at all: n = 0 and every group empty.
    const Layer none = beautyLayer(0.5, 0, 0, 3, {}, 1.0, red());
    QCOMPARE(none->floats[4], 0.0f);
    for (std::size_t i = 5; i < none->floats.size(); ++i) QCOMPARE(none->floats[i], 0.0f);
}

void TestShaderLayers::lutCarriesItsTable() {
    QImage table(4, 2, QImage::Format_RGBA8888);
    table.fill(Qt::gray);
    const Layer layer = lutLayer(2, table, red());
    QCOMPARE(layer->program, QStringLiteral("shaders/lut.frag"));
    QCOMPARE(layer->floats, Floats{2});
    QCOMPARE(layer->samplers.size(), std::size_t(1));
    // Copies of a QImage share their cache key until one is changed, so equal keys mean the table
    // was passed on without conversion.
    QCOMPARE(layer->samplers.front().cacheKey(), table.cacheKey());
    // Without a table there is no layer.
    const Layer child = red();
    QCOMPARE(lutLayer(2, QImage(), child), child);
}

void TestShaderLayers::matteRowHoldsClipAndMatte() {
    const Layer clip = red();
    // The matte is a picture of another size: it is stretched to the clip's box.
    const Layer matte = fillLayer(QSizeF(8, 16), QColor(255, 255, 255));
    const Layer layer = matteMaskLayer(clip, matte);
    QCOMPARE(layer->op, LayerOp::shader);
    QCOMPARE(layer->program, QStringLiteral("shaders/mask_merge.frag"));
    QVERIFY(layer->floats.empty());
    QCOMPARE(layer->size, kBox);
    // Two boxes of width 20 side by side; the height stays 10.
    QCOMPARE(layer->child()->size, QSizeF(40, 10));
    // The second child is the plain clip, which the layer shows where the program can't run.
    QCOMPARE(layer->children[1], clip);

    const QImage row = CpuLayerRenderer::renderLayer(layer->child(), 1.0);
    // The outer corners of the clip's half, columns 0 to 19.
    for (const QPoint& p : {QPoint(0, 0), QPoint(19, 9)}) QCOMPARE(row.pixelColor(p), QColor(255, 0, 0));
    // The matte's half, columns 20 to 39. Unstretched, the 8 px wide matte would end at column 27
    // and leave 30 and 39 unpainted.
    for (const QPoint& p : {QPoint(20, 0), QPoint(39, 9), QPoint(30, 5)}) QCOMPARE(row.pixelColor(p), QColor(255, 255, 255));
    // Where no program runs the clip picture is shown alone, in its own box.
    const QImage shown = CpuLayerRenderer::renderLayer(layer, 1.0);
    QCOMPARE(shown.size(), QSize(20, 10));
    // Had the whole row been squeezed into the box, column 15 would come from column 30 of the row
    // and be white.
    QCOMPARE(shown.pixelColor(15, 5), QColor(255, 0, 0));
    // Without a matte picture the clip picture is returned as it is.
    QCOMPARE(matteMaskLayer(clip, nullptr), clip);
}

// The Q_OBJECT class is declared in a .cpp, so its moc output is included below it.
CUTLOOM_TEST_MAIN(TestShaderLayers)
#include "tst_shader_layers.moc"
