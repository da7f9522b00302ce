// The GL layer renderer on Mesa under Xvfb: layer trees drawn offscreen with renderLayerOffscreen
// and probed pixel by pixel, against QPainter (blend modes, transitions) or the C++ formula the
// program shares (tone curve); every fragment program on a generated picture; the texture cache;
// and LayerView on screen.

#include "app/editor/panels/transition_view.h"
#include "app/editor/preview/gl_layer_renderer.h"
#include "app/editor/preview/layer_view.h"
#include "app/editor/preview/preview_layer.h"
#include "app/render/grade_math.h"
#include "tests/support/future_wait.h"
#include "tests/support/test_environment.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QSignalSpy>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <numbers>

using namespace cutloom;

namespace {

struct Probe {
    QPoint at;
    QRgb colour;  // premultiplied ARGB
};
using Probes = QList<Probe>;

// The four quadrants red, green, blue, white (top left, top right, bottom left, bottom right).
QImage quadrants(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    painter.fillRect(0, 0, w, h, Qt::red);
    painter.fillRect(w, 0, size.width() - w, h, Qt::green);
    painter.fillRect(0, h, w, size.height() - h, Qt::blue);
    painter.fillRect(w, h, size.width() - w, size.height() - h, Qt::white);
    return image;
}

// Smooth colour ramps in every channel, half transparent at the bottom, for comparisons.
QImage ramps(QSize size, bool flipped = false) {
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const int u = flipped ? size.width() - 1 - x : x;
            const int r = 255 * u / std::max(1, size.width() - 1);
            const int g = 255 * y / std::max(1, size.height() - 1);
            const int b = (r + 2 * g) % 256;
            const int a = 255 - 128 * y / std::max(1, size.height() - 1);
            image.setPixel(x, y, qRgba(r, g, b, a));
        }
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage solid(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

QImage render(const Layer& layer, qreal dpr = 1.0) {
    const QImage image = renderLayerOffscreen(layer, layer->size.toSize(), dpr);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

int channelDiff(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

QString rgbText(QRgb c) { return QString("(%1,%2,%3,%4)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)).arg(qAlpha(c)); }

int maxDiff(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) worst = std::max(worst, channelDiff(a.pixel(x, y), b.pixel(x, y)));
    return worst;
}

double meanAbsDiff(const QImage& a, const QImage& b) {
    double sum = 0.0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) +
                   std::abs(qAlpha(p) - qAlpha(q));
        }
    }
    return sum / (4.0 * a.width() * a.height());
}

void checkProbes(const QImage& image, const Probes& probes, int tolerance) {
    for (const Probe& probe : probes) {
        const QRgb got = image.pixel(probe.at);
        QVERIFY2(channelDiff(got, probe.colour) <= tolerance,
                 qPrintable(QString("at %1,%2: %3, expected %4")
                                .arg(probe.at.x())
                                .arg(probe.at.y())
                                .arg(rgbText(got), rgbText(probe.colour))));
    }
}

Layer program(const QString& name, std::vector<float> floats, Layer child, std::vector<QImage> samplers = {}) {
    return shaderLayer("shaders/" + name, std::move(floats), std::move(samplers), std::move(child));
}

// A packed LUT texture of edge n: pixel (b·n + r, g) holds f(r, g, b) (each 0 … 1).
QImage packLut(int n, const std::function<QColor(double, double, double)>& f) {
    QImage texture(n * n, n, QImage::Format_RGBA8888);
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                texture.setPixelColor(b * n + r, g, f(r / double(n - 1), g / double(n - 1), b / double(n - 1)));
    return texture;
}

QColor rgbF(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

}  // namespace

Q_DECLARE_METATYPE(Layer)
Q_DECLARE_METATYPE(Probes)
Q_DECLARE_METATYPE(std::vector<double>)
Q_DECLARE_METATYPE(std::vector<float>)

class TestGlLayers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void drawing_data();
    void drawing();
    void colourMatrixMatchesCpu_data();
    void colourMatrixMatchesCpu();
    void blurMatchesCpu_data();
    void blurMatchesCpu();
    void blendModesMatchQPainter_data();
    void blendModesMatchQPainter();
    void tone_data();
    void tone();
    void sharpenRaisesEdgeContrast_data();
    void sharpenRaisesEdgeContrast();
    void chromaKey_data();
    void chromaKey();
    void shapeMask_data();
    void shapeMask();
    void lutIdentityAndSwap_data();
    void lutIdentityAndSwap();
    void beautyChangesOnlyInsideEllipses();
    void maskMergeCutsTheClipByTheMatte();
    void pixelEffects_data();
    void pixelEffects();
    void pixelNoiseAndGlitch();
    void effectModes_data();
    void effectModes();
    void fallbacks();
    void transitionsMatchRenderTransition_data();
    void transitionsMatchRenderTransition();
    void texturesAreUploadedOncePerImage();
    void videoPictures();
    void nothingIsAllocatedOnceWarm();
    void rendersOnAWorkerThread();
    void programsBuildOnEveryKindOfContext_data();
    void programsBuildOnEveryKindOfContext();
    void layerViewShowsTheTreeUpright();
};

void TestGlLayers::initTestCase() {
    const QImage probe = renderLayerOffscreen(fillLayer(QSizeF(4, 4), Qt::red), QSize(4, 4), 1.0);
    QVERIFY2(!probe.isNull(), "no offscreen GL context");
    QVERIFY(offscreenLayerRenderer() != nullptr);
    QVERIFY(offscreenLayerRenderer()->supportsPrograms());
}

void TestGlLayers::drawing_data() {
    QTest::addColumn<Layer>("layer");
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<Probes>("probes");
    const QSizeF box(40, 40);
    const QImage four = quadrants(QSize(40, 40));
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255), white = qRgb(255, 255, 255);
    const QRgb clear = qRgba(0, 0, 0, 0);

    QTest::newRow("fill, half transparent") << fillLayer(box, QColor(0, 0, 255, 128)) << qreal(1)
                                            << Probes{{{20, 20}, qRgba(0, 0, 128, 128)}};
    QTest::newRow("image upright") << imageLayer(box, four) << qreal(1)
                                   << Probes{{{5, 5}, red}, {{35, 5}, green}, {{5, 35}, blue}, {{35, 35}, white}};
    QTest::newRow("image at dpr 2") << imageLayer(box, four) << qreal(2)
                                    << Probes{{{10, 10}, red}, {{70, 10}, green}, {{10, 70}, blue}, {{70, 70}, white}};
    QTest::newRow("image source part")
        << imageLayer(box, four, QRectF(0.5, 0.0, 0.5, 0.5)) << qreal(1) << Probes{{{2, 2}, green}, {{37, 37}, green}};
    QTest::newRow("place") << stackLayer(box, {placeLayer(box, QRectF(20, 0, 20, 20), imageLayer(box, four))})
                           << qreal(1)
                           << Probes{{{5, 5}, clear}, {{24, 4}, red}, {{36, 4}, green}, {{24, 16}, blue}, {{36, 16}, white}};
    // 90° clockwise about the centre: the top-left quadrant goes to the top right.
    QTransform quarter;
    quarter.translate(20, 20).rotate(90).translate(-20, -20);
    QTest::newRow("rotation") << transformLayer(quarter, imageLayer(box, four)) << qreal(1)
                              << Probes{{{35, 5}, red}, {{35, 35}, green}, {{5, 5}, blue}, {{5, 35}, white}};
    QTest::newRow("mirror") << transformLayer(QTransform(-1, 0, 0, 1, 40, 0), imageLayer(box, four)) << qreal(1)
                            << Probes{{{35, 5}, red}, {{5, 5}, green}, {{35, 35}, blue}, {{5, 35}, white}};
    // A 20 × 40 picture (the quadrants squeezed) shifted right by 10: clipped to its own box only its
    // left half shows, at x 10 … 20; without the clip its right half shows at x 20 … 30.
    const Layer narrow = imageLayer(QSizeF(20, 40), four);
    QTest::newRow("clip") << stackLayer(box, {transformLayer(QTransform::fromTranslate(10, 0), narrow, true)}) << qreal(1)
                          << Probes{{{5, 5}, clear}, {{15, 5}, red}, {{15, 35}, blue}, {{25, 5}, clear}};
    QTest::newRow("no clip") << stackLayer(box, {transformLayer(QTransform::fromTranslate(10, 0), narrow)}) << qreal(1)
                             << Probes{{{5, 5}, clear}, {{15, 5}, red}, {{25, 5}, green}, {{25, 35}, white}};
    // Two overlapping opaque fills at opacity 0.5 as one picture: the overlap is no darker.
    const Layer pair = stackLayer(box, {placeLayer(box, QRectF(0, 0, 30, 40), fillLayer(box, Qt::red)),
                                        placeLayer(box, QRectF(10, 0, 30, 40), fillLayer(box, Qt::blue))});
    QTest::newRow("opacity of a group")
        << opacityLayer(0.5, pair) << qreal(1)
        << Probes{{{5, 5}, qRgba(128, 0, 0, 128)}, {{20, 5}, qRgba(0, 0, 128, 128)}, {{35, 5}, qRgba(0, 0, 128, 128)}};
    QTest::newRow("stack order") << stackLayer(box, {fillLayer(box, Qt::red),
                                                     placeLayer(box, QRectF(0, 0, 20, 40), fillLayer(box, Qt::green))})
                                 << qreal(1) << Probes{{{5, 5}, green}, {{35, 5}, red}};
    const LayerPainter painter = [](QPainter& p, const QSizeF& size) {
        p.fillRect(QRectF(QPointF(0, 0), QSizeF(size.width(), size.height() / 2)), Qt::blue);
    };
    QTest::newRow("paint") << paintLayer(box, painter, "top half blue") << qreal(2)
                           << Probes{{{40, 10}, blue}, {{40, 70}, clear}};
}

void TestGlLayers::drawing() {
    QFETCH(Layer, layer);
    QFETCH(qreal, dpr);
    QFETCH(Probes, probes);
    const QImage image = render(layer, dpr);
    QCOMPARE(image.size(), (layer->size * dpr).toSize());
    checkProbes(image, probes, 2);
}

void TestGlLayers::colourMatrixMatchesCpu_data() {
    QTest::addColumn<std::vector<double>>("matrix");
    // Rows r, g, b, a of (r, g, b, a, offset in 0 … 255).
    QTest::newRow("swap red and blue, lift green")
        << std::vector<double>{0, 0, 1, 0, 0, 0, 1, 0, 0, 40, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    QTest::newRow("grey") << std::vector<double>{0.3, 0.59, 0.11, 0, 0, 0.3, 0.59, 0.11, 0, 0,
                                                 0.3, 0.59, 0.11, 0, 0, 0,   0,    0,    1, 0};
    QTest::newRow("alpha halved, contrast") << std::vector<double>{1.5, 0, 0, 0, -64, 0, 1.5, 0, 0, -64,
                                                                   0,   0, 1.5, 0, -64, 0, 0, 0, 0.5, 0};
}

void TestGlLayers::colourMatrixMatchesCpu() {
    QFETCH(std::vector<double>, matrix);
    ColorMatrix m{};
    std::copy(matrix.begin(), matrix.end(), m.begin());
    const QImage input = ramps(QSize(48, 32));
    const QImage gl = render(colorMatrixLayer(m, imageLayer(QSizeF(48, 32), input)));
    // On un-premultiplied colour, offsets in 0 … 255 units.
    QImage expected(input.size(), QImage::Format_ARGB32);
    const QImage straight = input.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < input.height(); ++y) {
        for (int x = 0; x < input.width(); ++x) {
            const QRgb p = straight.pixel(x, y);
            const double in[4] = {qRed(p) / 255.0, qGreen(p) / 255.0, qBlue(p) / 255.0, qAlpha(p) / 255.0};
            int out[4];
            for (int row = 0; row < 4; ++row) {
                double v = m[size_t(row * 5 + 4)] / 255.0;
                for (int col = 0; col < 4; ++col) v += m[size_t(row * 5 + col)] * in[col];
                out[row] = int(std::lround(std::clamp(v, 0.0, 1.0) * 255));
            }
            expected.setPixel(x, y, qRgba(out[0], out[1], out[2], out[3]));
        }
    }
    QVERIFY2(maxDiff(gl, expected.convertToFormat(QImage::Format_ARGB32_Premultiplied)) <= 3,
             qPrintable(QString::number(maxDiff(gl, expected.convertToFormat(QImage::Format_ARGB32_Premultiplied)))));
}

void TestGlLayers::blurMatchesCpu_data() {
    QTest::addColumn<double>("sigmaX");
    QTest::addColumn<double>("sigmaY");
    QTest::addColumn<qreal>("dpr");
    QTest::newRow("horizontal") << 3.0 << 0.0 << qreal(1);
    QTest::newRow("both axes") << 2.0 << 4.0 << qreal(1);
    QTest::newRow("dpr 2 doubles the pixels") << 2.0 << 2.0 << qreal(2);
    QTest::newRow("wide (spread taps)") << 30.0 << 0.0 << qreal(1);
}

void TestGlLayers::blurMatchesCpu() {
    QFETCH(double, sigmaX);
    QFETCH(double, sigmaY);
    QFETCH(qreal, dpr);
    // A bright square on dark grey, touching the right edge (where the edge pixels extend).
    const QSize logical(60, 40);
    QImage input = solid(logical * dpr, QColor(40, 40, 40));
    {
        QPainter p(&input);
        p.fillRect(QRectF(30 * dpr, 10 * dpr, 30 * dpr, 20 * dpr), QColor(250, 200, 20));
    }
    const QImage gl = render(blurLayer(sigmaX, sigmaY, imageLayer(QSizeF(logical), input)), dpr);
    // The CPU Gaussian: separable, edges clamped, sigma in device pixels.
    const auto blur1d = [](const QImage& in, double sigma, bool horizontal) {
        if (sigma < 0.05) return in;
        QImage out(in.size(), in.format());
        const int radius = int(std::ceil(3 * sigma));
        for (int y = 0; y < in.height(); ++y) {
            for (int x = 0; x < in.width(); ++x) {
                double acc[4] = {0, 0, 0, 0}, total = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int sx = horizontal ? std::clamp(x + k, 0, in.width() - 1) : x;
                    const int sy = horizontal ? y : std::clamp(y + k, 0, in.height() - 1);
                    const double w = std::exp(-k * k / (2 * sigma * sigma));
                    const QRgb p = in.pixel(sx, sy);
                    acc[0] += w * qRed(p);
                    acc[1] += w * qGreen(p);
                    acc[2] += w * qBlue(p);
                    acc[3] += w * qAlpha(p);
                    total += w;
                }
                out.setPixel(x, y, qRgba(int(std::lround(acc[0] / total)), int(std::lround(acc[1] / total)),
                                         int(std::lround(acc[2] / total)), int(std::lround(acc[3] / total))));
            }
        }
        return out;
    };
    const QImage expected = blur1d(blur1d(input, sigmaX * dpr, true), sigmaY * dpr, false);
    const double mad = meanAbsDiff(gl, expected);
    const int worst = maxDiff(gl, expected);
    QVERIFY2(mad < 0.6 && worst <= 4, qPrintable(QString("MAD %1, max %2").arg(mad).arg(worst)));
    // And it did blur: the edge is no longer sharp.
    QVERIFY(channelDiff(gl.pixel(int(29 * dpr), int(20 * dpr)), input.pixel(int(29 * dpr), int(20 * dpr))) > 10);
}

void TestGlLayers::blendModesMatchQPainter_data() {
    QTest::addColumn<int>("blend");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<bool>("nested");  // the blend inside the place (as a compositor puts a clip)
    const auto row = [](const char* name, OverlayBlend blend, QPainter::CompositionMode mode, int tolerance = 2) {
        QTest::newRow(name) << int(blend) << int(mode) << tolerance << false;
    };
    QTest::newRow("screen, nested") << int(OverlayBlend::screen) << int(QPainter::CompositionMode_Screen) << 2 << true;
    QTest::newRow("difference, nested") << int(OverlayBlend::difference) << int(QPainter::CompositionMode_Difference) << 2
                                        << true;
    row("screen", OverlayBlend::screen, QPainter::CompositionMode_Screen);
    row("multiply", OverlayBlend::multiply, QPainter::CompositionMode_Multiply);
    row("add", OverlayBlend::add, QPainter::CompositionMode_Plus);
    row("overlay", OverlayBlend::overlay, QPainter::CompositionMode_Overlay);
    row("darken", OverlayBlend::darken, QPainter::CompositionMode_Darken);
    row("lighten", OverlayBlend::lighten, QPainter::CompositionMode_Lighten);
    row("soft light", OverlayBlend::softLight, QPainter::CompositionMode_SoftLight);
    row("hard light", OverlayBlend::hardLight, QPainter::CompositionMode_HardLight);
    row("difference", OverlayBlend::difference, QPainter::CompositionMode_Difference);
    // QPainter's dodge rounds its divisor 1 − Cs down to whole 1/255 steps, which shows where Cs
    // comes near 1.
    row("colour dodge", OverlayBlend::colorDodge, QPainter::CompositionMode_ColorDodge, 4);
    row("colour burn", OverlayBlend::colorBurn, QPainter::CompositionMode_ColorBurn);
}

void TestGlLayers::blendModesMatchQPainter() {
    QFETCH(int, blend);
    QFETCH(int, mode);
    QFETCH(int, tolerance);
    QFETCH(bool, nested);
    const QSize size(64, 48);
    const QImage backdrop = ramps(size);
    // The blended picture covers the right three quarters only (pixel for pixel, so that both sides
    // blend the same source values): outside it the backdrop stays.
    const QRectF area(16, 0, 48, 48);
    const QImage source = ramps(QSize(48, 48), true);
    const Layer picture = imageLayer(area.size(), source);
    const Layer blended = nested ? placeLayer(QSizeF(size), area, blendLayer(OverlayBlend(blend), picture))
                                 : blendLayer(OverlayBlend(blend), placeLayer(QSizeF(size), area, picture));
    const Layer tree = stackLayer(QSizeF(size), {imageLayer(QSizeF(size), backdrop), blended});
    const QImage gl = render(tree);
    QImage expected(size, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QPainter p(&expected);
        p.drawImage(0, 0, backdrop);
        p.setCompositionMode(QPainter::CompositionMode(mode));
        p.drawImage(area.topLeft(), source);
    }
    const int worst = maxDiff(gl, expected);
    QVERIFY2(worst <= tolerance, qPrintable(QString("max difference %1").arg(worst)));
}

void TestGlLayers::tone_data() {
    QTest::addColumn<double>("shadows");
    QTest::addColumn<double>("highlights");
    QTest::newRow("0 and 0 leave it") << 0.0 << 0.0;
    QTest::newRow("shadows raised") << 0.8 << 0.0;
    QTest::newRow("highlights lowered") << 0.0 << -0.8;
    QTest::newRow("both, full") << 1.0 << -1.0;
}

void TestGlLayers::tone() {
    QFETCH(double, shadows);
    QFETCH(double, highlights);
    // Eight grey steps from dark to light.
    QImage input(QSize(64, 8), QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 8; ++y) input.setPixel(x, y, qRgb(x / 8 * 32 + 16, x / 8 * 32 + 16, x / 8 * 32 + 16));
    const QImage gl = render(program("tone.frag", {float(shadows), float(highlights)}, imageLayer(QSizeF(64, 8), input)));
    for (int step = 0; step < 8; ++step) {
        const int v = step * 32 + 16;
        const int expected = int(std::lround(shadowsHighlightsCurve(v / 255.0, shadows, highlights) * 255));
        const int got = qRed(gl.pixel(step * 8 + 4, 4));
        QVERIFY2(std::abs(got - expected) <= 1, qPrintable(QString("%1 -> %2, expected %3").arg(v).arg(got).arg(expected)));
        if (shadows > 0 && v < 64) QVERIFY(got > v + 5);
        if (highlights < 0 && v > 192) QVERIFY(got < v - 5);
    }
}

void TestGlLayers::sharpenRaisesEdgeContrast_data() {
    QTest::addColumn<double>("amount");
    QTest::addColumn<double>("pixelScale");
    QTest::newRow("0 leaves it") << 0.0 << 1.0;
    QTest::newRow("1") << 1.0 << 1.0;
    QTest::newRow("1, scaled kernel") << 1.0 << 2.0;
}

void TestGlLayers::sharpenRaisesEdgeContrast() {
    QFETCH(double, amount);
    QFETCH(double, pixelScale);
    QImage input = solid(QSize(40, 20), QColor(80, 80, 80));
    {
        QPainter p(&input);
        p.fillRect(20, 0, 20, 20, QColor(170, 170, 170));
    }
    const QImage gl = render(program("sharpen.frag", {float(amount), float(pixelScale)}, imageLayer(QSizeF(40, 20), input)));
    if (amount == 0.0) {
        QCOMPARE(maxDiff(gl, input), 0);
        return;
    }
    // Darker just left of the edge, brighter just right of it; flat areas far away unchanged.
    QVERIFY2(qRed(gl.pixel(19, 10)) < 70, qPrintable(rgbText(gl.pixel(19, 10))));
    QVERIFY2(qRed(gl.pixel(20, 10)) > 180, qPrintable(rgbText(gl.pixel(20, 10))));
    QVERIFY(std::abs(qRed(gl.pixel(2, 10)) - 80) <= 1);
    QVERIFY(std::abs(qRed(gl.pixel(37, 10)) - 170) <= 1);
    // The scaled kernel reaches further from the edge.
    const bool reaches = qRed(gl.pixel(16, 10)) < 78;
    QCOMPARE(reaches, pixelScale > 1.0);
}

void TestGlLayers::chromaKey_data() {
    QTest::addColumn<QColor>("square");
    QTest::addColumn<int>("spill");
    QTest::addColumn<bool>("hd");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("red square kept") << QColor(Qt::red) << 1 << false << QColor(Qt::red);
    QTest::newRow("red square kept, HD") << QColor(Qt::red) << 1 << true << QColor(Qt::red);
    QTest::newRow("green spill removed") << QColor(100, 160, 100) << 1 << false << QColor(100, 100, 100);
    QTest::newRow("spill off keeps green") << QColor(100, 160, 100) << 0 << false << QColor(100, 160, 100);
    QTest::newRow("blue spill removed") << QColor(100, 120, 200) << 2 << false << QColor(100, 120, 110);
}

void TestGlLayers::chromaKey() {
    QFETCH(QColor, square);
    QFETCH(int, spill);
    QFETCH(bool, hd);
    QFETCH(QColor, expected);
    QImage input = solid(QSize(40, 40), Qt::green);
    {
        QPainter p(&input);
        p.fillRect(10, 10, 20, 20, square);
    }
    // Pure green: Cb ≈ 43.5, Cr ≈ 21.2.
    const QImage gl = render(program("chroma_key.frag", {43.5f, 21.2f, 0.2f, 0.05f, 1.0f, hd ? 1.f : 0.f, float(spill)},
                                     imageLayer(QSizeF(40, 40), input)));
    checkProbes(gl, {{{3, 3}, qRgba(0, 0, 0, 0)}, {{36, 20}, qRgba(0, 0, 0, 0)}, {{20, 20}, expected.rgba()}}, 2);
}

void TestGlLayers::shapeMask_data() {
    QTest::addColumn<std::vector<float>>("floats");
    QTest::addColumn<Probes>("probes");
    const QRgb in = qRgb(255, 255, 255), out = qRgba(0, 0, 0, 0);
    // A 100 × 50 picture; the rect and ellipse 0.5 × 0.6 of it at the centre (50 × 30 px, x 25 … 75,
    // y 10 … 40).
    QTest::newRow("rect") << std::vector<float>{0, 0.5f, 0.5f, 0.25f, 0.3f, 0, 0, 0}
                          << Probes{{{50, 25}, in}, {{27, 12}, in}, {{20, 25}, out}, {{50, 5}, out}};
    QTest::newRow("rect inverted") << std::vector<float>{0, 0.5f, 0.5f, 0.25f, 0.3f, 0, 0, 1}
                                   << Probes{{{50, 25}, out}, {{20, 25}, in}};
    QTest::newRow("rect feathered") << std::vector<float>{0, 0.5f, 0.5f, 0.25f, 0.3f, 0, 0.2f, 0}
                                    << Probes{{{50, 25}, in}, {{2, 25}, out}};
    QTest::newRow("rect turned 90°") << std::vector<float>{0, 0.5f, 0.5f, 0.25f, 0.3f, float(std::numbers::pi / 2), 0, 0}
                                     << Probes{{{50, 3}, in}, {{32, 25}, out}, {{60, 47}, in}, {{68, 25}, out}};
    QTest::newRow("ellipse") << std::vector<float>{1, 0.5f, 0.5f, 0.25f, 0.3f, 0, 0, 0}
                             << Probes{{{50, 25}, in}, {{72, 25}, in}, {{27, 12}, out}, {{73, 38}, out}};
    QTest::newRow("line: above kept") << std::vector<float>{2, 0.5f, 0.5f, 0.25f, 0.3f, 0, 0, 0}
                                      << Probes{{{10, 10}, in}, {{90, 20}, in}, {{10, 40}, out}, {{90, 30}, out}};
    QTest::newRow("line inverted") << std::vector<float>{2, 0.5f, 0.5f, 0.25f, 0.3f, 0, 0, 1}
                                   << Probes{{{10, 10}, out}, {{10, 40}, in}};
    QTest::newRow("line feathered band") << std::vector<float>{2, 0.5f, 0.5f, 0.25f, 0.3f, 0, 0.2f, 0}
                                         << Probes{{{50, 1}, in}, {{50, 49}, out}};
}

void TestGlLayers::shapeMask() {
    QFETCH(std::vector<float>, floats);
    QFETCH(Probes, probes);
    const QImage gl = render(program("shape_mask.frag", floats, fillLayer(QSizeF(100, 50), Qt::white)));
    checkProbes(gl, probes, 2);
    // With feather, the shape's edge is half covered and the band is graded.
    if (floats[6] > 0) {
        if (floats[0] == 0) {
            // The rect's left edge at x = 25 (sampled at pixel centres 24.5 and 25.5).
            const int edge = (qAlpha(gl.pixel(24, 25)) + qAlpha(gl.pixel(25, 25))) / 2;
            QVERIFY2(std::abs(edge - 128) <= 8, qPrintable(QString::number(edge)));
            QVERIFY(qAlpha(gl.pixel(20, 25)) < qAlpha(gl.pixel(23, 25)));
            QVERIFY(qAlpha(gl.pixel(30, 25)) > qAlpha(gl.pixel(27, 25)));
        } else {
            const int edge = (qAlpha(gl.pixel(50, 24)) + qAlpha(gl.pixel(50, 25))) / 2;
            QVERIFY2(std::abs(edge - 128) <= 8, qPrintable(QString::number(edge)));
            QVERIFY(qAlpha(gl.pixel(50, 20)) > qAlpha(gl.pixel(50, 30)));
        }
    }
}

void TestGlLayers::lutIdentityAndSwap_data() {
    QTest::addColumn<int>("edge");
    QTest::addColumn<bool>("swap");
    QTest::newRow("identity 17") << 17 << false;
    QTest::newRow("identity 33") << 33 << false;
    QTest::newRow("swap red and blue 17") << 17 << true;
    QTest::newRow("identity 2") << 2 << false;
}

void TestGlLayers::lutIdentityAndSwap() {
    QFETCH(int, edge);
    QFETCH(bool, swap);
    const QImage table = packLut(edge, [&](double r, double g, double b) { return swap ? rgbF(b, g, r) : rgbF(r, g, b); });
    QImage input(QSize(64, 64), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) input.setPixel(x, y, qRgb(x * 4 + 1, y * 4 + 2, (x * 7 + y * 3) % 256));
    const QImage gl =
        render(program("lut.frag", {float(edge)}, imageLayer(QSizeF(64, 64), input), {table}));
    int worst = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const QRgb p = input.pixel(x, y);
            const QRgb want = swap ? qRgb(qBlue(p), qGreen(p), qRed(p)) : p;
            worst = std::max(worst, channelDiff(gl.pixel(x, y), want));
        }
    }
    QVERIFY2(worst <= 1, qPrintable(QString("max difference %1").arg(worst)));
}

void TestGlLayers::beautyChangesOnlyInsideEllipses() {
    // Fine noise, so that smoothing shows; one face ellipse in the left half.
    QImage input(QSize(80, 40), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) input.setPixel(x, y, ((x * 37 + y * 91) % 7) < 3 ? qRgb(90, 60, 50) : qRgb(200, 160, 140));
    const Layer picture = imageLayer(QSizeF(80, 40), input);
    std::vector<float> floats{0.85f, 0.5f, 0.5f, 3.0f, 1.0f, 0.25f, 0.5f, 0.3f, 0.6f};
    floats.resize(5 + 16, 0.0f);
    const QImage gl = render(program("beauty.frag", floats, picture));
    // The ellipse spans x 8 … 32, y 8 … 32; its inner part changes, everything outside it stays.
    int changedInside = 0;
    for (int y = 16; y < 24; ++y)
        for (int x = 16; x < 24; ++x) changedInside += channelDiff(gl.pixel(x, y), input.pixel(x, y)) > 10;
    QVERIFY2(changedInside > 40, qPrintable(QString::number(changedInside)));
    for (int y = 0; y < 40; ++y)
        for (int x = 40; x < 80; ++x) QCOMPARE(rgbText(gl.pixel(x, y)), rgbText(input.pixel(x, y)));
    for (int x = 0; x < 80; ++x) QCOMPARE(rgbText(gl.pixel(x, 2)), rgbText(input.pixel(x, 2)));
    // No ellipse (n = 0): the picture as it is, even with ellipse values present.
    floats[4] = 0.0f;
    QCOMPARE(maxDiff(render(program("beauty.frag", floats, picture)), input), 0);
}

void TestGlLayers::maskMergeCutsTheClipByTheMatte() {
    // The clip is red, 30 × 20; the matte keeps its left two thirds (white) and removes the rest.
    const QSizeF clip(30, 20);
    const QSizeF row(60, 20);
    QImage matte = solid(clip.toSize(), Qt::black);
    {
        QPainter p(&matte);
        p.fillRect(0, 0, 20, 20, Qt::white);
    }
    const Layer halves = stackLayer(row, {placeLayer(row, QRectF(QPointF(0, 0), clip), fillLayer(clip, Qt::red)),
                                          placeLayer(row, QRectF(QPointF(30, 0), clip), imageLayer(clip, matte))});
    auto merged = std::make_shared<PreviewLayer>(*shaderLayer("shaders/mask_merge.frag", {}, {}, halves, fillLayer(clip, Qt::red)));
    merged->size = clip;  // the layer shows the clip's box
    const QImage gl = render(merged);
    QCOMPARE(gl.size(), clip.toSize());
    checkProbes(gl, {{{2, 10}, qRgb(255, 0, 0)}, {{18, 10}, qRgb(255, 0, 0)}, {{22, 10}, 0}, {{29, 10}, 0}}, 2);
}

void TestGlLayers::pixelEffects_data() {
    QTest::addColumn<std::vector<float>>("floats");
    QTest::addColumn<Probes>("probes");
    // A white column at x = 20 (logical) on black; offsets in output pixels × pixel scale.
    QTest::newRow("red right, blue left") << std::vector<float>{3, 0, -2, 1, 0, 0, 0}
                                          << Probes{{{23, 5}, qRgb(255, 0, 0)}, {{20, 5}, qRgb(0, 255, 0)},
                                                    {{18, 5}, qRgb(0, 0, 255)}};
    QTest::newRow("pixel scale 2") << std::vector<float>{3, 0, 0, 2, 0, 0, 0}
                                   << Probes{{{26, 5}, qRgb(255, 0, 0)}, {{23, 5}, qRgb(0, 0, 0)},
                                             {{20, 5}, qRgb(0, 255, 255)}};
}

void TestGlLayers::pixelEffects() {
    QFETCH(std::vector<float>, floats);
    QFETCH(Probes, probes);
    QImage input = solid(QSize(40, 10), Qt::black);
    {
        QPainter p(&input);
        p.fillRect(20, 0, 1, 10, Qt::white);
    }
    const QImage gl = render(program("pixel_fx.frag", floats, imageLayer(QSizeF(40, 10), input)));
    checkProbes(gl, probes, 2);
}

void TestGlLayers::pixelNoiseAndGlitch() {
    // Noise of ±20 levels on mid grey: bounded, present, new every frame.
    const Layer grey = imageLayer(QSizeF(64, 64), solid(QSize(64, 64), QColor(128, 128, 128)));
    const QImage frame1 = render(program("pixel_fx.frag", {0, 0, 0, 1, 20, 0, 1}, grey));
    const QImage frame2 = render(program("pixel_fx.frag", {0, 0, 0, 1, 20, 0, 2}, grey));
    int changed = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const QRgb p = frame1.pixel(x, y);
            QVERIFY(std::abs(qRed(p) - 128) <= 21 && std::abs(qBlue(p) - 128) <= 21);
            QCOMPARE(qAlpha(p), 255);
            changed += qRed(p) != 128;
        }
    }
    QVERIFY2(changed > 64 * 64 / 2, qPrintable(QString::number(changed)));
    QVERIFY(meanAbsDiff(frame1, frame2) > 2.0);
    // Glitch: a white column on black; some bands of rows move it sideways, others do not, and
    // the bands change from frame to frame.
    QImage column = solid(QSize(64, 64), Qt::black);
    {
        QPainter p(&column);
        p.fillRect(32, 0, 1, 64, Qt::white);
    }
    const Layer line = imageLayer(QSizeF(64, 64), column);
    const auto movedRows = [&](int frame) {
        const QImage image = render(program("pixel_fx.frag", {0, 0, 0, 1, 0, 1, float(frame)}, line));
        QList<int> moved;
        for (int y = 0; y < 64; ++y)
            if (qRed(image.pixel(32, y)) < 128) moved.append(y);
        return moved;
    };
    const QList<int> a = movedRows(5);
    const QList<int> b = movedRows(6);
    QVERIFY(!a.isEmpty() || !b.isEmpty());
    QVERIFY(a.size() < 64 && b.size() < 64);
    QVERIFY(a != b);
    // Without the flag the column stays put.
    const QImage still = render(program("pixel_fx.frag", {0, 0, 0, 1, 0, 0, 5}, line));
    for (int y = 0; y < 64; ++y) QCOMPARE(qRed(still.pixel(32, y)), 255);
}

void TestGlLayers::effectModes_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("posterize") << 0;
    QTest::newRow("pixelate") << 1;
    QTest::newRow("fisheye") << 2;
    QTest::newRow("sketch") << 3;
}

void TestGlLayers::effectModes() {
    QFETCH(int, mode);
    const QImage input = ramps(QSize(64, 64)).convertToFormat(QImage::Format_RGB32).convertToFormat(
        QImage::Format_ARGB32_Premultiplied);
    const Layer picture = imageLayer(QSizeF(64, 64), input);
    switch (mode) {
    case 0: {
        // Four levels: 0 … 63 → 0, 64 … 127 → 85, 128 … 191 → 170, 192 … 255 → 255 (the renderer's lutrgb).
        const QImage gl = render(program("effect_fx.frag", {0, 4, 0, 1}, picture));
        for (int x = 0; x < 64; x += 5) {
            const int r = qRed(input.pixel(x, 0));
            QCOMPARE(qRed(gl.pixel(x, 0)), (r * 4 / 256) * 255 / 3);
        }
        break;
    }
    case 1: {
        // Blocks of 4 output pixels × pixel scale 2 = 8: every pixel of a block alike, neighbours differ.
        const QImage gl = render(program("effect_fx.frag", {1, 4, 0, 2}, picture));
        for (int y = 8; y < 16; ++y)
            for (int x = 8; x < 16; ++x) QVERIFY(channelDiff(gl.pixel(x, y), gl.pixel(8, 8)) <= 1);
        QVERIFY(channelDiff(gl.pixel(16, 8), gl.pixel(15, 8)) > 10);
        // The block's mean: near the colour at its centre.
        QVERIFY(channelDiff(gl.pixel(8, 8), input.pixel(12, 12)) <= 8);
        break;
    }
    case 2: {
        // The centre stays; the corners draw from outside the picture (black); a point halfway
        // out shows a point further out.
        const QImage gl = render(program("effect_fx.frag", {2, 0.5f, 0.1f, 1}, picture));
        QVERIFY(channelDiff(gl.pixel(32, 32), input.pixel(32, 32)) <= 3);
        QCOMPARE(rgbText(gl.pixel(1, 1)), rgbText(qRgb(0, 0, 0)));
        QVERIFY(qRed(gl.pixel(48, 32)) > qRed(input.pixel(48, 32)) + 4);
        break;
    }
    case 3: {
        QImage edge = solid(QSize(64, 64), QColor(60, 60, 60));
        {
            QPainter p(&edge);
            p.fillRect(32, 0, 32, 64, QColor(200, 200, 200));
        }
        const QImage gl = render(program("effect_fx.frag", {3, 4, 0, 1}, imageLayer(QSizeF(64, 64), edge)));
        // Flat areas the paper grey (235), the edge dark.
        QCOMPARE(qRed(gl.pixel(10, 10)), 235);
        QCOMPARE(qRed(gl.pixel(50, 10)), 235);
        QVERIFY(qRed(gl.pixel(32, 10)) < 60);
        QCOMPARE(qRed(gl.pixel(32, 10)), qBlue(gl.pixel(32, 10)));
        break;
    }
    }
}

void TestGlLayers::fallbacks() {
    const QSizeF box(20, 20);
    const Layer picture = fillLayer(box, QColor(30, 30, 30));
    const Layer fallback = fillLayer(box, Qt::yellow);
    // A program that does not exist: its fallback, every time.
    const QImage missing = render(shaderLayer("shaders/none.frag", {}, {}, picture, fallback));
    QCOMPARE(rgbText(missing.pixel(10, 10)), rgbText(qRgb(255, 255, 0)));
    QCOMPARE(rgbText(render(shaderLayer("shaders/none.frag", {}, {}, picture, fallback)).pixel(10, 10)),
             rgbText(qRgb(255, 255, 0)));
    // Without a fallback, the child.
    QCOMPARE(rgbText(render(shaderLayer("shaders/none.frag", {}, {}, picture)).pixel(10, 10)), rgbText(qRgb(30, 30, 30)));
    // Programs switched off: the fallback although the program works.
    GlLayerRenderer* renderer = offscreenLayerRenderer();
    const Layer tone = shaderLayer("shaders/tone.frag", {1.0f, 0.0f}, {}, picture, fallback);
    QVERIFY(qRed(render(tone).pixel(10, 10)) > 40);
    renderer->setProgramsEnabled(false);
    const QImage off = render(tone);
    renderer->setProgramsEnabled(true);
    QCOMPARE(rgbText(off.pixel(10, 10)), rgbText(qRgb(255, 255, 0)));
}

void TestGlLayers::transitionsMatchRenderTransition_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("progress");
    QTest::addColumn<double>("tolerance");  // mean absolute difference, 0 … 255
    const auto row = [](const char* name, TransitionType type, double p, double tolerance) {
        QTest::newRow(name) << int(type) << p << tolerance;
    };
    row("wipeLeft 0.25", TransitionType::wipeLeft, 0.25, 1.0);
    row("fade 0.5", TransitionType::fade, 0.5, 1.0);
    row("fadeBlack 0.3", TransitionType::fadeBlack, 0.3, 1.0);
    row("fadeWhite 0.7", TransitionType::fadeWhite, 0.7, 1.0);
    row("smoothUp 0.5", TransitionType::smoothUp, 0.5, 1.0);
    row("circleOpen 0.4", TransitionType::circleOpen, 0.4, 1.5);
    row("circleClose 0.6", TransitionType::circleClose, 0.6, 1.5);
    row("radial 0.3", TransitionType::radial, 0.3, 2.0);
    // The slides put the pictures at fractions of a pixel, where the two resample a little apart.
    row("slideLeft 0.3", TransitionType::slideLeft, 0.3, 2.0);
    row("slideDown 0.6", TransitionType::slideDown, 0.6, 2.0);
    row("squeeze 0.5", TransitionType::squeeze, 0.5, 1.5);
    row("zoomIn 0.2", TransitionType::zoomIn, 0.2, 2.0);
    row("hBlur 0.3", TransitionType::hBlur, 0.3, 1.5);
    row("wipeUp at 1", TransitionType::wipeUp, 1.0, 0.5);
}

void TestGlLayers::transitionsMatchRenderTransition() {
    QFETCH(int, type);
    QFETCH(double, progress);
    QFETCH(double, tolerance);
    const QSize size(96, 64);
    const QImage outgoing = ramps(size, true).convertToFormat(QImage::Format_RGB32).convertToFormat(
        QImage::Format_ARGB32_Premultiplied);
    const QImage incoming = quadrants(size);
    const Layer tree = transitionLayer(TransitionType(type), progress, imageLayer(QSizeF(size), outgoing),
                                       imageLayer(QSizeF(size), incoming));
    const QImage gl = render(tree);
    QImage cpu(size, QImage::Format_ARGB32_Premultiplied);
    cpu.fill(Qt::transparent);
    {
        QPainter p(&cpu);
        renderTransition(p, QRectF(QPointF(0, 0), QSizeF(size)), TransitionType(type), progress, outgoing, incoming);
    }
    const double mad = meanAbsDiff(gl, cpu);
    QVERIFY2(mad <= tolerance, qPrintable(QString("MAD %1").arg(mad)));
    // Not trivially equal to either picture unless it has finished.
    if (progress < 1.0) {
        QVERIFY(meanAbsDiff(gl, outgoing) > 5.0);
        QVERIFY(meanAbsDiff(gl, incoming) > 5.0);
    }
}

void TestGlLayers::texturesAreUploadedOncePerImage() {
    GlLayerRenderer* renderer = offscreenLayerRenderer();
    const QImage picture = quadrants(QSize(16, 16));
    const Layer first = imageLayer(QSizeF(16, 16), picture);
    const int before = renderer->textureUploads();
    render(first);
    QCOMPARE(renderer->textureUploads(), before + 1);
    // A new tree sharing the image (the same cacheKey), also as a program's sampler: no upload.
    render(stackLayer(QSizeF(16, 16), {imageLayer(QSizeF(16, 16), picture),
                                       program("lut.frag", {2.0f}, fillLayer(QSizeF(16, 16), Qt::gray), {picture})}));
    QCOMPARE(renderer->textureUploads(), before + 1);
    // A changed image is a new key.
    QImage changed = picture;
    changed.setPixel(0, 0, qRgb(1, 2, 3));
    render(imageLayer(QSizeF(16, 16), changed));
    QCOMPARE(renderer->textureUploads(), before + 2);
    // Paint layers run their painter once per key.
    int runs = 0;
    const LayerPainter painter = [&runs](QPainter& p, const QSizeF& size) {
        ++runs;
        p.fillRect(QRectF(QPointF(), size), Qt::cyan);
    };
    render(paintLayer(QSizeF(16, 16), painter, "cyan"));
    render(paintLayer(QSizeF(16, 16), painter, "cyan"));
    QCOMPARE(runs, 1);
    render(paintLayer(QSizeF(16, 16), painter, "cyan 2"));
    QCOMPARE(runs, 2);
    // A texture left unused for a few frames is dropped and uploaded again when it comes back.
    for (int i = 0; i < GlLayerRenderer::kKeepFrames + 1; ++i) render(fillLayer(QSizeF(16, 16), Qt::black));
    const int afterIdle = renderer->textureUploads();
    render(first);
    QCOMPARE(renderer->textureUploads(), afterIdle + 1);
}

namespace {

// Pictures by key: "texture" as a GL texture of the offscreen context (and, differently, as an
// image, which must not be used), "image" as an image only.
class TestFrames : public VideoFrames {
public:
    QImage textureImage;
    unsigned texture = 0;
    QImage image;
    int textureCalls = 0;
    QImage frameImage(const QString& key) const override {
        if (key == "texture") return solid(QSize(8, 8), Qt::magenta);
        return key == "image" ? image : QImage();
    }
    unsigned frameTexture(const QString& key, QSize* pixels) override {
        ++textureCalls;
        if (key != "texture") return 0;
        *pixels = textureImage.size();
        return texture;
    }
};

}  // namespace

void TestGlLayers::videoPictures() {
    QVERIFY(offscreenLayerRenderer() != nullptr);  // makes its context current
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    TestFrames frames;
    frames.textureImage = quadrants(QSize(20, 20)).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    frames.image = quadrants(QSize(20, 20)).mirrored(true, false);
    gl->glGenTextures(1, &frames.texture);
    gl->glBindTexture(GL_TEXTURE_2D, frames.texture);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 20, 20, 0, GL_RGBA, GL_UNSIGNED_BYTE, frames.textureImage.constBits());
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    const QSizeF box(40, 40);
    const Layer tree = stackLayer(QSizeF(80, 40), {placeLayer(QSizeF(80, 40), QRectF(0, 0, 40, 40), videoLayer(box, "texture")),
                                                   placeLayer(QSizeF(80, 40), QRectF(40, 0, 40, 40), videoLayer(box, "image")),
                                                   videoLayer(QSizeF(80, 40), "none")});
    const QImage image = renderLayerOffscreen(tree, QSize(80, 40), 1.0, &frames).convertToFormat(
        QImage::Format_ARGB32_Premultiplied);
    // The texture upright; the image (mirrored) from frameImage; an unknown key draws nothing.
    checkProbes(image,
                {{{5, 5}, qRgb(255, 0, 0)}, {{35, 5}, qRgb(0, 255, 0)}, {{5, 35}, qRgb(0, 0, 255)},
                 {{45, 5}, qRgb(0, 255, 0)}, {{75, 5}, qRgb(255, 0, 0)}, {{75, 35}, qRgb(0, 0, 255)}},
                2);
    QCOMPARE(frames.textureCalls, 3);
    // Without frames, video layers draw nothing.
    QCOMPARE(qAlpha(render(videoLayer(box, "image")).pixel(20, 20)), 0);
    QVERIFY(offscreenLayerRenderer() != nullptr);
    QOpenGLContext::currentContext()->functions()->glDeleteTextures(1, &frames.texture);
}

void TestGlLayers::nothingIsAllocatedOnceWarm() {
    GlLayerRenderer* renderer = offscreenLayerRenderer();
    const QSizeF box(64, 48);
    const QImage a = ramps(box.toSize());
    const QImage b = quadrants(box.toSize());
    // A player's picture that is new every frame (from frameImage).
    TestFrames frames;
    // Every kind of pass: opacity, colour matrix, blur, a program, a blend, a clipped transform and a
    // transition, nested; and a video picture.
    const auto tree = [&](double t) {
        ColorMatrix grey = identityColorMatrix();
        grey[0] = grey[6] = grey[12] = 0.5;
        QTransform spin;
        spin.translate(32, 24).rotate(40 * t).translate(-32, -24);
        return stackLayer(box, {imageLayer(box, a),
                                blendLayer(OverlayBlend::screen, opacityLayer(0.7, stackLayer(box, {
                                    colorMatrixLayer(grey, imageLayer(box, b)),
                                    blurLayer(2, 2, program("tone.frag", {0.5f, 0.0f}, imageLayer(box, a)))}))),
                                transformLayer(spin, transitionLayer(TransitionType::circleOpen, t, imageLayer(box, a),
                                                                     videoLayer(box, "image")), true)});
    };
    const auto renderFrame = [&](double t) {
        frames.image = solid(QSize(16, 16), QColor::fromHsvF(float(t), 1.f, 1.f));
        const QImage image = renderLayerOffscreen(tree(t), box.toSize(), 1.0, &frames);
        QVERIFY(!image.isNull());
    };
    renderFrame(0.3);
    const int framebuffers = renderer->framebuffersMade();
    const int textures = renderer->texturesMade();
    const int uploads = renderer->textureUploads();
    for (double t : {0.4, 0.5, 0.6}) renderFrame(t);
    QCOMPARE(renderer->framebuffersMade(), framebuffers);
    QCOMPARE(renderer->texturesMade(), textures);
    // Only the player's new pictures were uploaded, into the texture its key already has.
    QCOMPARE(renderer->textureUploads(), uploads + 3);
}

void TestGlLayers::rendersOnAWorkerThread() {
    // A worker gets a context of its own (its surface made on this thread, whose event loop runs).
    const Layer tree = program("tone.frag", {0.8f, 0.0f}, imageLayer(QSizeF(40, 40), quadrants(QSize(40, 40))));
    QFuture<QImage> future = QtConcurrent::run([tree] {
        QThread worker;  // a thread of its own, so that its context goes when it ends
        QImage result;
        QObject::connect(&worker, &QThread::started, [&] {
            result = renderLayerOffscreen(tree, QSize(40, 40), 1.0);
            worker.quit();
        });
        worker.start();
        worker.wait();
        return result;
    });
    QVERIFY(test::waitForFuture(future));
    const QImage image = future.result().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QVERIFY(!image.isNull());
    QCOMPARE(maxDiff(image, render(tree)), 0);
}

void TestGlLayers::programsBuildOnEveryKindOfContext_data() {
    QTest::addColumn<int>("renderable");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("profile");
    // (The compatibility context of every other test covers GLSL 1.20.)
    QTest::newRow("GL 3.3 core") << int(QSurfaceFormat::OpenGL) << 3 << 3 << int(QSurfaceFormat::CoreProfile);
    QTest::newRow("GL ES 2") << int(QSurfaceFormat::OpenGLES) << 2 << 0 << int(QSurfaceFormat::NoProfile);
}

void TestGlLayers::programsBuildOnEveryKindOfContext() {
    QFETCH(int, renderable);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, profile);
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::RenderableType(renderable));
    format.setVersion(major, minor);
    format.setProfile(QSurfaceFormat::OpenGLContextProfile(profile));
    QOpenGLContext context;
    context.setFormat(format);
    if (!context.create() || context.isOpenGLES() != (renderable == int(QSurfaceFormat::OpenGLES)))
        QSKIP("this kind of context is not available here");
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    QVERIFY(context.makeCurrent(&surface));
    {
        GlLayerRenderer renderer;
        QVERIFY(renderer.initialize());
        QVERIFY(renderer.supportsPrograms());
        for (const char* name : {"tone", "pixel_fx", "effect_fx", "chroma_key", "mask_merge", "sharpen", "shape_mask",
                                 "beauty", "lut"})
            QVERIFY2(renderer.loadProgram(QString("shaders/%1.frag").arg(name)), name);
        QVERIFY(!renderer.loadProgram("shaders/none.frag"));
        // The internal programs draw: a blend, a blur, a colour matrix and a gradient transition.
        const QSizeF box(32, 32);
        ColorMatrix swap = identityColorMatrix();
        swap[0] = swap[12] = 0;
        swap[2] = swap[10] = 1;
        const Layer tree = stackLayer(box, {fillLayer(box, QColor(0, 0, 200)),
                                            blendLayer(OverlayBlend::add, colorMatrixLayer(swap, blurLayer(1, 1, fillLayer(box, QColor(0, 100, 0))))),
                                            placeLayer(box, QRectF(16, 0, 16, 32),
                                                       transitionLayer(TransitionType::wipeLeft, 0.5, fillLayer(box, Qt::black),
                                                                       fillLayer(box, Qt::white)))});
        QOpenGLFramebufferObject target(QSize(32, 32));
        renderer.render(tree, target.handle(), QSize(32, 32), 1.0, nullptr);
        const QImage image = target.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        checkProbes(image, {{{4, 16}, qRgb(0, 100, 200)}, {{20, 16}, qRgb(0, 0, 0)}, {{29, 16}, qRgb(255, 255, 255)}}, 2);
        renderer.release();
    }
    context.doneCurrent();
}

void TestGlLayers::layerViewShowsTheTreeUpright() {
    auto* view = new LayerView;
    view->resize(80, 60);
    view->setLayer(imageLayer(QSizeF(40, 30), quadrants(QSize(40, 30))));
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    // grabFramebuffer paints the widget into its framebuffer and reads it back.
    const QImage frame = view->grabFramebuffer().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QVERIFY(!frame.isNull());
    const qreal r = frame.width() / 80.0;
    checkProbes(frame,
                {{QPoint(int(10 * r), int(10 * r)), qRgb(255, 0, 0)},
                 {QPoint(int(70 * r), int(10 * r)), qRgb(0, 255, 0)},
                 {QPoint(int(10 * r), int(50 * r)), qRgb(0, 0, 255)},
                 {QPoint(int(70 * r), int(50 * r)), qRgb(255, 255, 255)}},
                2);
    QVERIFY(view->renderer().isInitialized());
    QSignalSpy released(view, &LayerView::aboutToReleaseGl);
    bool currentWhenReleased = false;
    connect(view, &LayerView::aboutToReleaseGl, this, [&] { currentWhenReleased = QOpenGLContext::currentContext() != nullptr; });
    delete view;
    QCOMPARE(released.count(), 1);
    QVERIFY(currentWhenReleased);
}

CUTLOOM_TEST_MAIN(TestGlLayers)
#include "tst_gl_layers.moc"
