// The CPU renderer draws every layer op of a tree, read back pixel by pixel from small pictures:
// stretching and source rectangles, video pictures by key, placement, transforms with rotation and
// clipping, group opacity, colour matrices on un-premultiplied colour, a symmetric blur on each
// axis, program fallbacks, every blend mode against its formula, painters, and transitions that
// match renderTransition exactly.

#include "app/editor/preview/transition_view.h"
#include "app/editor/preview/cpu_layer_renderer.h"
#include "tests/support/test_environment.h"

#include <QPainter>

#include <cmath>
#include <functional>
#include <map>

using namespace cutloom;

namespace {

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 255, 0);
// A transparent premultiplied pixel reads back as four zeros, so this value can be matched with a
// tolerance of 0.
const QColor kClear(0, 0, 0, 0);

// A picture of w × h pixels, left half `left`, right half `right`.
QImage halves(int w, int h, const QColor& left, const QColor& right) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // The whole picture is filled with the right colour first and the left part painted over it.
    // The split is w / 2 in whole pixels, so halves(2, 1, ...) has one pixel of each colour and an
    // odd width would give the spare column to the right.
    image.fill(right);
    QPainter painter(&image);
    painter.fillRect(0, 0, w / 2, h, left);
    return image;
}

// A picture of w × h pixels, top half `top`, bottom half `bottom`.
QImage rows(int w, int h, const QColor& top, const QColor& bottom) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(bottom);
    QPainter painter(&image);
    painter.fillRect(0, 0, w, h / 2, top);
    return image;
}

// Stands in for the video source: a test fills the map before rendering and the renderer asks for
// pictures by key.
class Frames : public VideoFrames {
public:
    std::map<QString, QImage> pictures;
    QImage frameImage(const QString& key) const override {
        // Looks up with find because the method is const and an unknown key must not add an entry.
        // A missing key gives a null QImage, which the "video of a key without a picture" row
        // relies on.
        const auto found = pictures.find(key);
        return found == pictures.end() ? QImage() : found->second;
    }
};

// Alpha counts like the colour channels, so a pixel of the right colour but the wrong opacity
// fails too.
bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

QString describe(const QColor& c) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// This is a macro because QVERIFY2 returns from the function it stands in: a failure ends the test
// function at the probe itself and reports that line. It therefore belongs directly in a void test
// function. Its arguments are expanded several times, so they must have no side effects.
#define EXPECT_PIXEL(image, point, colour, tolerance)                                                     \
    QVERIFY2(near((image).pixelColor(point), colour, tolerance),                                          \
             qPrintable(QStringLiteral("pixel %1,%2 is %3, not %4")                                         \
                            .arg((point).x())                                                               \
                            .arg((point).y())                                                               \
                            .arg(describe((image).pixelColor(point)), describe(colour))))

using Probe = QPair<QPoint, QColor>;
using Probes = QList<Probe>;
using Builder = std::function<Layer()>;

// Returns the largest difference found in a single channel of a single pixel, 0 for identical
// pictures. The loops run over the size of a, so b must be at least as large; the caller compares
// the sizes first.
int maxDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

// One channel of a blend mode on 0..1 values (backdrop b, source s): the W3C blending formulas.
double blendChannel(OverlayBlend mode, double b, double s) {
    switch (mode) {
    case OverlayBlend::normal: return s;
    case OverlayBlend::screen: return b + s - b * s;
    case OverlayBlend::multiply: return b * s;
    // The same formula as hardLight with the roles swapped: here the backdrop picks the branch,
    // there the source does.
    case OverlayBlend::overlay: return b <= 0.5 ? 2 * b * s : 1 - 2 * (1 - b) * (1 - s);
    case OverlayBlend::darken: return std::min(b, s);
    case OverlayBlend::lighten: return std::max(b, s);
    case OverlayBlend::add: return std::min(1.0, b + s);
    case OverlayBlend::softLight: {
        if (s <= 0.5) return b - (1 - 2 * s) * b * (1 - b);
        // The two curves meet at b = 0.25: ((4 - 12) * 0.25 + 4) * 0.25 = 0.5, which is also the
        // square root of 0.25, so the result has no jump there.
        const double d = b <= 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
        return b + (2 * s - 1) * (d - b);
    }
    case OverlayBlend::hardLight: return s <= 0.5 ? 2 * b * s : 1 - 2 * (1 - b) * (1 - s);
    case OverlayBlend::difference: return std::abs(b - s);
    // The order of the checks matters. A black backdrop stays black even under a full source, and
    // only then does s >= 1 give white, which also keeps 1 - s from being a zero divisor.
    case OverlayBlend::colorDodge: return b == 0 ? 0 : (s >= 1 ? 1 : std::min(1.0, b / (1 - s)));
    // The mirror of colorDodge: a white backdrop stays white even under a black source, and s <= 0
    // is caught before the division by s.
    case OverlayBlend::colorBurn: return b >= 1 ? 1 : (s <= 0 ? 0 : 1 - std::min(1.0, (1 - b) / s));
    }
    return s;
}

}  // namespace

// Test columns travel through QVariant, so each custom column type has to be declared to the
// meta-type system. The macro must stand at global scope, hence after the namespace closes.
Q_DECLARE_METATYPE(Builder)
Q_DECLARE_METATYPE(ColorMatrix)
Q_DECLARE_METATYPE(Probes)
Q_DECLARE_METATYPE(OverlayBlend)
Q_DECLARE_METATYPE(TransitionType)

class TestCpuLayerRenderer : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs the slots by name: ops_data fills the table, then ops runs once for each row.
    // The other _data slots work the same way.
    void ops_data();
    void ops();
    void densityScalesPixels();
    void colourMatrix_data();
    void colourMatrix();
    void blurIsSymmetricOnItsAxis_data();
    void blurIsSymmetricOnItsAxis();
    void blendModes_data();
    void blendModes();
    void transitionMatchesRenderTransition_data();
    void transitionMatchesRenderTransition();
    void drawLayerDrawsIntoThePaintersBox();
};

void TestCpuLayerRenderer::ops_data() {
    QTest::addColumn<Builder>("build");
    QTest::addColumn<Probes>("probes");
    // The rows store functions, and each layer is built only when ops calls its builder. By then
    // this variable is gone, so the builders capture it by value.
    const QSizeF box(20, 10);

    QTest::newRow("fill") << Builder([=] { return fillLayer(box, kGreen); })
                          << Probes{{{0, 0}, kGreen}, {{19, 9}, kGreen}};
    // Each source pixel becomes ten pixels wide, with the colour edge at x = 10. The probes stay
    // well away from it, where smooth scaling could mix red and blue.
    QTest::newRow("image stretched to the box")
        << Builder([=] { return imageLayer(box, halves(2, 1, kRed, kBlue)); })
        << Probes{{{2, 5}, kRed}, {{17, 5}, kBlue}};
    // The source rectangle is in fractions of the picture: 0.5 to 1 across selects columns 2 and 3
    // of 4, both blue. The probe at x = 1 would turn reddish if the stretch sampled beyond the
    // rectangle.
    QTest::newRow("image source rectangle: its right half")
        << Builder([=] { return imageLayer(box, halves(4, 2, kRed, kBlue), QRectF(0.5, 0, 0.5, 1)); })
        << Probes{{{1, 5}, kBlue}, {{18, 5}, kBlue}};
    QTest::newRow("video of a key") << Builder([=] { return videoLayer(box, QStringLiteral("main")); })
                                    << Probes{{{2, 5}, kRed}, {{17, 5}, kBlue}};
    QTest::newRow("video of a key without a picture")
        << Builder([=] { return videoLayer(box, QStringLiteral("mask:none")); }) << Probes{{{10, 5}, kClear}};
    // The 4 × 4 child grows by 2.5 to fill x 10 to 20. The probe at (10, 0) checks that the
    // rectangle's first column is covered.
    QTest::newRow("place into a rectangle, scaled")
        << Builder([=] { return placeLayer(box, QRectF(10, 0, 10, 10), fillLayer(QSizeF(4, 4), kGreen)); })
        << Probes{{{5, 5}, kClear}, {{10, 0}, kGreen}, {{19, 9}, kGreen}};
    QTest::newRow("stack draws later children over earlier")
        << Builder([=] {
               return stackLayer(box, {fillLayer(box, kRed), placeLayer(box, QRectF(0, 0, 10, 10), fillLayer(box, kBlue))});
           })
        << Probes{{{5, 5}, kBlue}, {{15, 5}, kRed}};
    // The stack is 40 wide so the moved child has room: it now covers x 10 to 30 and its colour
    // edge moves from 10 to 20.
    QTest::newRow("transform moves its child")
        << Builder([=] {
               return stackLayer(QSizeF(40, 10), {transformLayer(QTransform::fromTranslate(10, 0),
                                                                 imageLayer(box, halves(20, 10, kRed, kBlue)))});
           })
        << Probes{{{5, 5}, kClear}, {{15, 5}, kRed}, {{25, 5}, kBlue}};
    QTest::newRow("rotation by 90 degrees about the centre turns the top to the right")
        << Builder([] {
               QTransform turn;
               // QTransform applies the last call to a point first: the centre goes to the origin,
               // the turn happens there, and the centre goes back. With y pointing down, 90
               // degrees is clockwise: (10, 4) in the red top becomes (0, -6), then (6, 0), and
               // lands at (16, 10).
               turn.translate(10, 10);
               turn.rotate(90);
               turn.translate(-10, -10);
               return transformLayer(turn, imageLayer(QSizeF(20, 20), rows(20, 20, kRed, kBlue)), true);
           })
        << Probes{{{16, 10}, kRed}, {{3, 10}, kBlue}, {{3, 17}, kBlue}, {{16, 2}, kRed}};
    QTest::newRow("mirrored left to right")
        << Builder([=] { return scaleAboutCentre(-1, 1, imageLayer(box, halves(2, 1, kRed, kBlue)), false); })
        << Probes{{{2, 5}, kBlue}, {{17, 5}, kRed}};
    // Doubling about the centre x = 10 makes the 20 wide box cover -10 to 30, so x = 25 is filled
    // and x = 35 is not. The clipped row below uses the same zoom but ends at x = 20.
    QTest::newRow("unclipped zoom spills out of its box")
        << Builder([=] {
               return stackLayer(QSizeF(40, 10), {scaleAboutCentre(2, 1, fillLayer(box, kGreen), false)});
           })
        << Probes{{{25, 5}, kGreen}, {{35, 5}, kClear}};
    QTest::newRow("clipped zoom is cut to its box")
        << Builder([=] {
               return stackLayer(QSizeF(40, 10), {scaleAboutCentre(2, 1, fillLayer(box, kGreen), true)});
           })
        << Probes{{{19, 5}, kGreen}, {{25, 5}, kClear}};
    // The two opaque reds merge into one opaque picture before it is halved, which gives alpha
    // 128. Fading each fill by itself would leave 0.5 + 0.5 * 0.5 = 0.75, an alpha of about 191.
    QTest::newRow("opacity of a group is one picture")
        << Builder([=] { return opacityLayer(0.5, stackLayer(box, {fillLayer(box, kRed), fillLayer(box, kRed)})); })
        << Probes{{{10, 5}, QColor(255, 0, 0, 128)}};
    // Child and fallback have different colours, so the probe tells which of them was drawn.
    QTest::newRow("program layer shows its fallback")
        << Builder([=] {
               return shaderLayer(QStringLiteral("shaders/tone.frag"), {0.5f}, {}, fillLayer(box, kRed),
                                  fillLayer(box, kBlue));
           })
        << Probes{{{10, 5}, kBlue}};
    QTest::newRow("program layer without a fallback shows its child")
        << Builder([=] { return shaderLayer(QStringLiteral("shaders/tone.frag"), {0.5f}, {}, fillLayer(box, kRed)); })
        << Probes{{{10, 5}, kRed}};
    QTest::newRow("painter is cut to its box")
        << Builder([=] {
               return stackLayer(QSizeF(40, 10), {paintLayer(box,
                                                             [](QPainter& painter, const QSizeF&) {
                                                                 // The painter deliberately fills from -10 to 90 on
                                                                 // both axes, far beyond its box, so the clear probe
                                                                 // at x = 25 can only hold if the renderer clips.
                                                                 painter.fillRect(QRectF(-10, -10, 100, 100), kGreen);
                                                             },
                                                             QStringLiteral("all"))});
           })
        << Probes{{{0, 0}, kGreen}, {{19, 9}, kGreen}, {{25, 5}, kClear}};
}

void TestCpuLayerRenderer::ops() {
    QFETCH(Builder, build);
    QFETCH(Probes, probes);
    Frames frames;
    frames.pictures[QStringLiteral("main")] = halves(8, 4, kRed, kBlue);
    // At density 1 one layer unit is one pixel, so probe points are in the same coordinates as the
    // layers.
    const QImage image = CpuLayerRenderer::renderLayer(build(), 1.0, &frames);
    QVERIFY(!image.isNull());
    QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
    // A tolerance of 1 absorbs rounding, such as 127.5 for half opacity.
    for (const Probe& probe : probes) EXPECT_PIXEL(image, probe.first, probe.second, 1);
}

void TestCpuLayerRenderer::densityScalesPixels() {
    // The square starts at x = 10, which is pixel 20 at density 2, so the probes at 19 and 21 lie
    // on either side of the edge.
    const Layer layer = placeLayer(QSizeF(20, 10), QRectF(10, 0, 10, 10), fillLayer(QSizeF(10, 10), kGreen));
    const QImage image = CpuLayerRenderer::renderLayer(layer, 2.0);
    QCOMPARE(image.size(), QSize(40, 20));
    QCOMPARE(image.devicePixelRatio(), 2.0);
    EXPECT_PIXEL(image, QPoint(19, 10), kClear, 0);
    EXPECT_PIXEL(image, QPoint(21, 10), kGreen, 0);
    // A pass renders its child at the same density: the edge keeps its pixel position.
    const QImage passed = CpuLayerRenderer::renderLayer(colorMatrixLayer([] {
        ColorMatrix m = identityColorMatrix();
        // Index 4 is the offset of the red row, so green becomes yellow. Transparent pixels stay
        // clear, because full red at alpha 0 premultiplies to nothing.
        m[4] = 255;  // red full on
        return m;
    }(), layer), 2.0);
    EXPECT_PIXEL(passed, QPoint(19, 10), kClear, 0);
    EXPECT_PIXEL(passed, QPoint(21, 10), QColor(255, 255, 0), 0);
    // A pass placed four times its size is drawn at four times the density: its sharp edge stays
    // sharp (at its own size, stretched, the edge would smear over several pixels).
    ColorMatrix keepAll = identityColorMatrix();
    // Alpha falls only from 255 to about 254.7, which stays within the tolerance of 1 used below.
    keepAll[18] = 0.999;  // not the identity, so the pass stays
    // The 10 × 10 layer holds a 40 × 40 picture and is placed at 40 × 40, so at full density each
    // source pixel maps to one output pixel and the edge falls exactly between columns 19 and 20.
    const Layer zoomed = placeLayer(QSizeF(40, 40), QRectF(0, 0, 40, 40),
                                    colorMatrixLayer(keepAll, imageLayer(QSizeF(10, 10), halves(40, 40, kRed, kBlue))));
    const QImage sharp = CpuLayerRenderer::renderLayer(zoomed, 1.0);
    EXPECT_PIXEL(sharp, QPoint(19, 20), kRed, 1);
    EXPECT_PIXEL(sharp, QPoint(20, 20), kBlue, 1);
}

void TestCpuLayerRenderer::colourMatrix_data() {
    QTest::addColumn<QColor>("input");
    QTest::addColumn<ColorMatrix>("matrix");
    QTest::addColumn<QColor>("expected");
    ColorMatrix swap{};
    // The matrix has one row of five for each output channel, starting at 0, 5, 10 and 15: four
    // factors for R, G, B and A, then an offset. Index 10 is thus blue taken from red, and 18
    // keeps alpha; left at zero, it would make the result transparent.
    swap[2] = swap[6] = swap[10] = swap[18] = 1;  // R <- B, G <- G, B <- R
    QTest::newRow("channels swapped") << QColor(200, 50, 10) << swap << QColor(10, 50, 200);
    ColorMatrix lift = identityColorMatrix();
    lift[9] = 51;  // green offset in 0..255 units
    QTest::newRow("offset in 0..255 units") << QColor(200, 50, 10) << lift << QColor(200, 101, 10);
    ColorMatrix redLift = identityColorMatrix();
    redLift[4] = 50;
    // On un-premultiplied colour: 100 + 50 whatever the alpha (premultiplied maths would give 200).
    QTest::newRow("on un-premultiplied colour") << QColor(100, 0, 0, 128) << redLift << QColor(150, 0, 0, 128);
    ColorMatrix halfAlpha = identityColorMatrix();
    halfAlpha[18] = 0.5;
    QTest::newRow("alpha row") << QColor(0, 200, 0) << halfAlpha << QColor(0, 200, 0, 128);
    ColorMatrix clamp = identityColorMatrix();
    // Red comes to 200 * 3 = 600 and is cut to 255; blue comes to 10 - 100 = -90 and is cut to 0.
    clamp[0] = 3;
    clamp[14] = -100;
    QTest::newRow("results clamped to 0..255") << QColor(200, 50, 10) << clamp << QColor(255, 50, 0);
}

void TestCpuLayerRenderer::colourMatrix() {
    QFETCH(QColor, input);
    QFETCH(ColorMatrix, matrix);
    QFETCH(QColor, expected);
    const QImage image = CpuLayerRenderer::renderLayer(colorMatrixLayer(matrix, fillLayer(QSizeF(4, 4), input)), 1.0);
    // At alpha 128 one step of a stored premultiplied channel is worth about two steps of the
    // colour read back, hence a tolerance of 2.
    EXPECT_PIXEL(image, QPoint(2, 2), expected, 2);
}

void TestCpuLayerRenderer::blurIsSymmetricOnItsAxis_data() {
    QTest::addColumn<double>("sigma");
    QTest::addColumn<bool>("vertical");
    QTest::newRow("small sigma, across") << 1.5 << false;
    QTest::newRow("large sigma, across") << 6.0 << false;
    QTest::newRow("small sigma, down") << 1.5 << true;
    QTest::newRow("large sigma, down") << 6.0 << true;
}

void TestCpuLayerRenderer::blurIsSymmetricOnItsAxis() {
    QFETCH(double, sigma);
    QFETCH(bool, vertical);
    // A one-pixel white line through the middle of a black square, across the blurred axis.
    const int n = 41;
    QImage line(n, n, QImage::Format_ARGB32_Premultiplied);
    line.fill(Qt::black);
    // For a blur down the picture the line is the row y = 20, for a blur across it is the column x
    // = 20. With 41 pixels, either way 20 remain on each side.
    for (int i = 0; i < n; ++i) line.setPixelColor(vertical ? i : 20, vertical ? 20 : i, Qt::white);
    const Layer layer = blurLayer(vertical ? 0.0 : sigma, vertical ? sigma : 0.0, imageLayer(QSizeF(n, n), line));
    const QImage image = CpuLayerRenderer::renderLayer(layer, 1.0);
    // Translates a position along the blurred axis and one across it into x and y, so the same
    // checks serve both directions.
    const auto level = [&](int along, int across) {
        return qRed(vertical ? image.pixel(across, along) : image.pixel(along, across));
    };
    // An untouched line would pass the symmetry, falling-off and energy checks below, so this one
    // proves that a blur took place at all.
    QVERIFY2(level(20, 7) < 200, "the line is not spread");
    int total = 0;
    // Fifteen steps are 2.5 times the larger sigma. A Gaussian leaves about 1.2 percent beyond
    // that, some 3 of 255, and the energy tolerance of 12 also covers the rounding of 31 samples.
    for (int d = 1; d <= 15; ++d) {
        QVERIFY2(std::abs(level(20 - d, 7) - level(20 + d, 7)) <= 1, qPrintable(QStringLiteral("asymmetric at %1").arg(d)));
        // Brightness may only fall away from the centre. Checking one side is enough, as the line
        // above ties the other side to it within 1.
        QVERIFY(level(20 - d, 7) <= level(20 - d + 1, 7));
        total += level(20 - d, 7) + level(20 + d, 7);
    }
    total += level(20, 7);
    // Blurring spreads the line's 255 without adding or losing light, so the levels along the axis
    // must still add up to about 255.
    QVERIFY2(std::abs(total - 255) <= 12, qPrintable(QStringLiteral("energy %1").arg(total)));
    // Nothing moves along the other axis: every row (or column) is the same.
    for (int other = 0; other < n; ++other) QCOMPARE(level(22, other), level(22, 7));
    // Edges are extended, not faded: the border stays black-opaque.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 255);
}

void TestCpuLayerRenderer::blendModes_data() {
    QTest::addColumn<OverlayBlend>("mode");
    for (OverlayBlend mode :
         {OverlayBlend::normal, OverlayBlend::screen, OverlayBlend::multiply, OverlayBlend::overlay, OverlayBlend::darken,
          OverlayBlend::lighten, OverlayBlend::add, OverlayBlend::softLight, OverlayBlend::hardLight,
          OverlayBlend::difference, OverlayBlend::colorDodge, OverlayBlend::colorBurn})
        QTest::newRow(qPrintable(enumName(mode))) << mode;
}

void TestCpuLayerRenderer::blendModes() {
    QFETCH(OverlayBlend, mode);
    const QSizeF box(4, 4);
    // With the source below, the channels fall on both sides of one half, so a single pixel
    // reaches both branches of overlay and hardLight. In softLight, red takes the s <= 0.5 branch,
    // green the square root and blue the polynomial.
    const QColor backdrop(200, 100, 40);
    const QColor source(90, 160, 230);
    // The blend layer comes after the backdrop in the stack, since it mixes with what is already
    // drawn beneath it.
    const Layer layer = stackLayer(box, {fillLayer(box, backdrop), blendLayer(mode, fillLayer(box, source))});
    const QImage image = CpuLayerRenderer::renderLayer(layer, 1.0);
    // Scales bytes to 0..1 and back: for multiply, red is 200 * 90 / 255 = 70.6, rounded to 71.
    const auto expect = [&](int b, int s) {
        return static_cast<int>(std::lround(255.0 * blendChannel(mode, b / 255.0, s / 255.0)));
    };
    const QColor expected(expect(backdrop.red(), source.red()), expect(backdrop.green(), source.green()),
                          expect(backdrop.blue(), source.blue()));
    EXPECT_PIXEL(image, QPoint(2, 2), expected, 3);
}

void TestCpuLayerRenderer::transitionMatchesRenderTransition_data() {
    QTest::addColumn<TransitionType>("type");
    QTest::addColumn<double>("progress");
    QTest::addColumn<double>("dpr");
    QTest::newRow("wipeLeft 0.25") << TransitionType::wipeLeft << 0.25 << 1.0;
    QTest::newRow("fade 0.5") << TransitionType::fade << 0.5 << 1.0;
    QTest::newRow("slideLeft 0.3") << TransitionType::slideLeft << 0.3 << 1.0;
    QTest::newRow("circleOpen 0.5 at density 2") << TransitionType::circleOpen << 0.5 << 2.0;
    QTest::newRow("hBlur 0.5 at density 2") << TransitionType::hBlur << 0.5 << 2.0;
    QTest::newRow("zoomIn 0.75") << TransitionType::zoomIn << 0.75 << 1.0;
}

void TestCpuLayerRenderer::transitionMatchesRenderTransition() {
    QFETCH(TransitionType, type);
    QFETCH(double, progress);
    QFETCH(double, dpr);
    const QSizeF box(48, 32);
    // One picture is split left to right and the other top to bottom, in four different colours,
    // so swapped pictures or a shift along either axis show up as differences.
    const QImage a = halves(48, 32, kRed, kGreen);
    const QImage b = rows(48, 32, kBlue, QColor(255, 255, 0));
    const QImage cpu =
        CpuLayerRenderer::renderLayer(transitionLayer(type, progress, imageLayer(box, a), imageLayer(box, b)), dpr);

    // The reference has the physical pixel size, while the density set next lets the painter work
    // in the same 48 × 32 units as the layer. The fill is needed because a new QImage has
    // undefined contents.
    QImage direct(QSize(48, 32) * dpr, QImage::Format_ARGB32_Premultiplied);
    direct.setDevicePixelRatio(dpr);
    direct.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the picture is read.
        QPainter painter(&direct);
        renderTransition(painter, QRectF(QPointF(0, 0), box), type, progress, a, b);
    }
    // This must come before maxDifference, which reads both pictures at the same coordinates.
    QCOMPARE(cpu.size(), direct.size());
    const int difference = maxDifference(cpu, direct);
    QVERIFY2(difference <= 2, qPrintable(QStringLiteral("differs by %1").arg(difference)));
}

void TestCpuLayerRenderer::drawLayerDrawsIntoThePaintersBox() {
    QImage target(40, 20, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    {
        QPainter painter(&target);
        // The layer's own origin follows the painter's transform, so the red box covers x 20 to 30
        // and y 10 to 15 of the target.
        painter.translate(20, 10);
        CpuLayerRenderer::drawLayer(painter, blurLayer(0.0, 0.0, fillLayer(QSizeF(10, 5), kRed)));
        // Undoing the shift by hand also checks that drawLayer gives the painter back with its
        // transform unchanged; otherwise the second box would miss the top left corner.
        painter.translate(-20, -10);
        CpuLayerRenderer::drawLayer(painter, opacityLayer(0.5, fillLayer(QSizeF(10, 5), Qt::black)));
    }
    EXPECT_PIXEL(target, QPoint(25, 12), kRed, 0);
    EXPECT_PIXEL(target, QPoint(31, 12), QColor(Qt::white), 0);
    // Half black over white leaves about 127, which shows that the layer is blended with the
    // existing pixels and does not replace them.
    EXPECT_PIXEL(target, QPoint(5, 2), QColor(127, 127, 127), 1);
    // The box is only 5 high, so y = 7 must keep the white background.
    EXPECT_PIXEL(target, QPoint(5, 7), QColor(Qt::white), 0);
}

// The .moc include after this line brings in the meta-object code of the test class, which is
// needed because a Q_OBJECT class is defined in a .cpp here.
CUTLOOM_TEST_MAIN(TestCpuLayerRenderer)
#include "tst_cpu_layer_renderer.moc"
