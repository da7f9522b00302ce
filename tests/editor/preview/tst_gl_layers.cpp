// The GL layer renderer on Mesa under Xvfb: layer trees drawn offscreen with renderLayerOffscreen
// and probed pixel by pixel, against QPainter (blend modes, transitions) or the CPU renderer (colour
// matrices, blur); the texture cache, video pictures, a worker thread, and LayerView on screen. The
// fragment programs have their own suite (tst_gl_programs).

#include "tests/editor/preview/gl_layer_probes.h"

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
    void transitionsMatchRenderTransition_data();
    void transitionsMatchRenderTransition();
    void texturesAreUploadedOncePerImage();
    void videoPictures();
    void videoLayersAskForTheSizeTheyAreDrawnAt_data();
    void videoLayersAskForTheSizeTheyAreDrawnAt();
    void nothingIsAllocatedOnceWarm();
    void rendersOnAWorkerThread();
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
    QList<QSize> drawnAsked;
    unsigned frameTextureFor(const QString& key, QSize drawn, QSize* pixels) override {
        drawnAsked << drawn;
        return VideoFrames::frameTextureFor(key, drawn, pixels);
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

void TestGlLayers::videoLayersAskForTheSizeTheyAreDrawnAt_data() {
    QTest::addColumn<Layer>("tree");
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<QSize>("drawn");
    const QSizeF box(40, 20);
    QTest::newRow("as laid out") << videoLayer(box, "v") << qreal(1) << QSize(40, 20);
    QTest::newRow("two device pixels per point") << videoLayer(box, "v") << qreal(2) << QSize(80, 40);
    // A quarter of the picture fills the box: the whole picture is drawn twice as large each way.
    QTest::newRow("part of the picture") << videoLayer(box, "v", QRectF(0.25, 0.5, 0.5, 0.5)) << qreal(1)
                                         << QSize(80, 40);
    QTest::newRow("placed smaller, unevenly")
        << placeLayer(box, QRectF(0, 0, 10, 10), videoLayer(box, "v")) << qreal(1) << QSize(10, 10);
    QTransform turned;
    turned.rotate(90);
    QTest::newRow("turned a quarter") << transformLayer(turned, videoLayer(box, "v")) << qreal(1) << QSize(40, 20);
}

void TestGlLayers::videoLayersAskForTheSizeTheyAreDrawnAt() {
    // A player may keep its picture no larger than it is drawn: the renderer tells it the size of
    // the whole picture in device pixels, through every place, crop and turn above it.
    QFETCH(Layer, tree);
    QFETCH(qreal, dpr);
    QFETCH(QSize, drawn);
    QVERIFY(offscreenLayerRenderer() != nullptr);
    TestFrames frames;
    renderLayerOffscreen(tree, QSize(40, 20), dpr, &frames);
    QCOMPARE(frames.drawnAsked, QList<QSize>{drawn});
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
