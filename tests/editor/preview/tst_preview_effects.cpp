// The clip effects as layers: the renderer's parameters at a 1080-wide output read from the built
// program layers, the timing of flash, strobe and zoomIn, grain that holds still within a frame,
// the strength clamp, mirror at every strength, and the pictures shown where no program runs,
// drawn by the CPU renderer.

#include "app/editor/preview/cpu_layer_renderer.h"
#include "app/editor/preview/preview_effects.h"
#include "tests/support/test_environment.h"

#include <QPainter>

using namespace cutloom;

namespace {

using Floats = std::vector<float>;

// A picture whose colours differ by column and row, so moves, greys and mirrors show.
QImage colourful(int w, int h) {
    // Red runs 0 to 255 across, green 40 to 190 down, and blue stays 200. Dividing by w - 1 and h
    // - 1 puts the full range on the last column and row, so both sizes must be at least 2.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixelColor(x, y, QColor(x * 255 / (w - 1), 40 + y * 150 / (h - 1), 200));
    return image;
}

// Strength goes in as given, even outside 0 to 1, so the clamp tests can reach applyEffect with
// it. The id and trackId are left at their defaults.
EffectClip effect(EffectType type, double strength, qint64 startMs = 0, qint64 durationMs = 2000) {
    EffectClip clip;
    clip.type = type;
    clip.strength = strength;
    clip.startMs = startMs;
    clip.durationMs = durationMs;
    return clip;
}

// Canvas width over outputWidth is the pixel scale the expectations rest on: a 540-wide canvas at
// a 1080 output gives 0.5.
EffectContext context(QSizeF canvas, int outputWidth, qint64 playheadMs, qreal dpr = 1.0) {
    return EffectContext{canvas, outputWidth, playheadMs, dpr};
}

// Expected values below are worked out from this size, among them the centre (24, 16), the
// letterbox bar of 4.48 and the vignette radius of 28.8. Changing it means recalculating them.
const QSizeF kCanvas(48, 32);

// The image has exactly the canvas size, so one image pixel covers one logical pixel and results
// can be compared pixel by pixel.
Layer picture() { return imageLayer(kCanvas, colourful(48, 32)); }

// Scale 1 keeps image coordinates equal to canvas coordinates, which the pixel positions in the
// tests assume.
QImage render(const Layer& layer) { return CpuLayerRenderer::renderLayer(layer, 1.0); }

// The first program layer of a tree, depth first.
Layer findShader(const Layer& layer) {
    // An empty layer ends the walk and an empty result means no program was found, so callers
    // verify the result before reading its floats.
    if (!layer) return {};
    // A node is tested before its children, so the outermost program wins over one nested inside
    // it.
    if (layer->op == LayerOp::shader) return layer;
    for (const Layer& child : layer->children)
        if (Layer found = findShader(child)) return found;
    return {};
}

// The same walk as findShader, but for a paint node; vhsScanLines uses it to pick the scan lines
// out of the effect's tree.
Layer findPaint(const Layer& layer) {
    if (!layer) return {};
    if (layer->op == LayerOp::paint) return layer;
    for (const Layer& child : layer->children)
        if (Layer found = findPaint(child)) return found;
    return {};
}

// Used only in failure messages. QString::number prints six significant digits, so two values that
// differ further down look alike in the text.
QString describe(const Floats& floats) {
    QStringList parts;
    for (float value : floats) parts << QString::number(value);
    return parts.join(QStringLiteral(", "));
}

}  // namespace

// QTest::addColumn and QFETCH need these types known to the meta-type system. The declarations
// must stand outside any namespace and before the first use as a column.
Q_DECLARE_METATYPE(Floats)
Q_DECLARE_METATYPE(EffectType)

class TestPreviewEffects : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with its table by name: the function ending in _data fills the rows,
    // then the slot of the same name runs once for each row.
    void programValuesAtFullWidth_data();
    void programValuesAtFullWidth();
    void vhsScanLines();
    void flashFadesWithinItsFirstSecondThird_data();
    void flashFadesWithinItsFirstSecondThird();
    void strobeFlashesAtEachPeriodStart_data();
    void strobeFlashesAtEachPeriodStart();
    void zoomInGrowsOverItsDuration_data();
    void zoomInGrowsOverItsDuration();
    void grainHoldsStillWithinAFrame();
    void strengthIsClamped_data();
    void strengthIsClamped();
    void mirrorIgnoresStrength();
    void fallbackPictures_data();
    void fallbackPictures();
    void rgbSplitFallbackMovesChannelCopies();
    void entryBecomesAnEffectOfItsPlacement();
    void colourEffects_data();
    void colourEffects();
    void blackWhiteGreysByStrength();
    void geometryEffects_data();
    void geometryEffects();
    void blurSigmaFollowsThePreviewScale();
    void vignetteAndLetterbox();
};

// Every row uses strength 1. Lengths stay in output pixels whatever the canvas; the pixel scale,
// canvas width over 1080, is handed to the program separately.
void TestPreviewEffects::programValuesAtFullWidth_data() {
    QTest::addColumn<EffectType>("type");
    QTest::addColumn<double>("canvasWidth");
    QTest::addColumn<qint64>("playheadMs");
    QTest::addColumn<Floats>("floats");
    // Glitch floats: red, green, blue offsets, pixel scale, noise, flag, frame (30 per second).
    QTest::newRow("rgbSplit shift 16") << EffectType::rgbSplit << 1080.0 << qint64(1000) << Floats{-16, 0, 16, 1, 0, 0, 30};
    // The frame is rounded down: 1033 × 30 / 1000 = 30.99 gives 30.
    QTest::newRow("glitch shift 20 noise 20") << EffectType::glitch << 1080.0 << qint64(1033) << Floats{-20, 10, 20, 1, 20, 1, 30};
    // 99 × 30 / 1000 = 2.97 gives frame 2 here, while the painted grain has already changed at 99
    // ms (see grainHoldsStillWithinAFrame). The two frame counts are not interchangeable.
    QTest::newRow("filmGrain noise 30") << EffectType::filmGrain << 1080.0 << qint64(99) << Floats{0, 0, 0, 1, 30, 0, 2};
    QTest::newRow("vhs shift 10 noise 14") << EffectType::vhs << 1080.0 << qint64(0) << Floats{-10, 0, 10, 1, 14, 0, 0};
    // The offsets are the same as at full width; only the pixel scale changes, to 540 / 1080.
    QTest::newRow("glitch on a half-size canvas: pixel scale 0.5")
        << EffectType::glitch << 540.0 << qint64(0) << Floats{-20, 10, 20, 0.5f, 20, 1, 0};
    // Pixel-effect floats: mode, value 1, value 2, pixel scale.
    QTest::newRow("pixelate blocks of 40") << EffectType::pixelate << 1080.0 << qint64(0) << Floats{1, 40, 0, 1};
    QTest::newRow("posterize 3 levels") << EffectType::posterize << 1080.0 << qint64(0) << Floats{0, 3, 0, 1};
    QTest::newRow("fisheye") << EffectType::fisheye << 540.0 << qint64(0) << Floats{2, 0.7f, 0.25f, 0.5f};
    QTest::newRow("sketch") << EffectType::sketch << 1080.0 << qint64(0) << Floats{3, 6, 0, 1};
}

void TestPreviewEffects::programValuesAtFullWidth() {
    QFETCH(EffectType, type);
    QFETCH(double, canvasWidth);
    QFETCH(qint64, playheadMs);
    QFETCH(Floats, floats);
    // The canvas is upright 9:16, so a width of 1080 gives a height of 1920.
    const QSizeF canvas(canvasWidth, canvasWidth * 16 / 9);
    const Layer layer =
        applyEffect(effect(type, 1.0), fillLayer(canvas, Qt::gray), context(canvas, 1080, playheadMs));
    const Layer program = findShader(layer);
    QVERIFY(program);
    // The sizes are compared first because this form of std::equal reads as many elements from the
    // second range as the first one holds. Adding 1 lets qFuzzyCompare accept a tiny difference
    // from zero, which its relative tolerance would otherwise reject.
    QVERIFY2(program->floats.size() == floats.size() &&
                 std::equal(floats.begin(), floats.end(), program->floats.begin(),
                            [](float a, float b) { return qFuzzyCompare(1.0f + a, 1.0f + b); }),
             qPrintable(QStringLiteral("got [%1], want [%2]").arg(describe(program->floats), describe(floats))));
}

// Measures the painted lines on their own, without the picture beneath, so the alpha of each row
// shows directly whether a line covers it.
void TestPreviewEffects::vhsScanLines() {
    // At a 1080 output on a 1080-wide canvas: lines every 6 pixels, 2 thick, black at 0.45.
    const QSizeF canvas(1080, 24);
    const Layer layer = applyEffect(effect(EffectType::vhs, 1.0), fillLayer(canvas, Qt::gray), context(canvas, 1080, 0));
    const Layer lines = findPaint(layer);
    QVERIFY(lines);
    const QImage image = render(lines);
    // 0.45 × 255 = 114.75, rounded to 115; the check allows one level either way.
    const int alpha = static_cast<int>(std::lround(0.45 * 255));
    for (int y = 0; y < 24; ++y) {
        // Rows 0, 1, 6, 7 and so on are covered. The height of 24 holds four whole periods.
        const bool onLine = y % 6 < 2;
        QVERIFY2(std::abs(qAlpha(image.pixel(500, y)) - (onLine ? alpha : 0)) <= 1,
                 qPrintable(QStringLiteral("row %1 alpha %2").arg(y).arg(qAlpha(image.pixel(500, y)))));
    }
    // On a half-size canvas the lines scale with it: every 3 pixels, 1 thick.
    const QSizeF half(540, 12);
    const QImage small =
        render(findPaint(applyEffect(effect(EffectType::vhs, 1.0), fillLayer(half, Qt::gray), context(half, 1080, 0))));
    // Rows 0, 3, 6 and 9 carry a line. Any alpha above 0 counts, so a line smeared into a
    // neighbouring row fails too.
    for (int y = 0; y < 12; ++y) QCOMPARE(qAlpha(small.pixel(100, y)) > 0, y % 3 == 0);
}

// The expected opacity is 0.7 × strength × (1 - t / 350), with t in ms since the effect's start:
// at 175 ms and full strength 0.7 × 0.5 = 0.35.
void TestPreviewEffects::flashFadesWithinItsFirstSecondThird_data() {
    QTest::addColumn<double>("strength");
    QTest::addColumn<qint64>("sinceStartMs");
    QTest::addColumn<double>("whiteOpacity");
    QTest::newRow("at the start") << 1.0 << qint64(0) << 0.7;
    QTest::newRow("half-way through the fade") << 1.0 << qint64(175) << 0.35;
    QTest::newRow("half strength at the start") << 0.5 << qint64(0) << 0.35;
    QTest::newRow("over at 0.35 s") << 1.0 << qint64(350) << 0.0;
    QTest::newRow("nothing later while the clip lasts") << 1.0 << qint64(1200) << 0.0;
}

void TestPreviewEffects::flashFadesWithinItsFirstSecondThird() {
    QFETCH(double, strength);
    QFETCH(qint64, sinceStartMs);
    QFETCH(double, whiteOpacity);
    const Layer black = fillLayer(kCanvas, Qt::black);
    // A start other than 0 shows that the fade is timed from the effect's start and not from the
    // playhead's zero.
    const qint64 start = 5000;
    const Layer layer = applyEffect(effect(EffectType::flash, strength, start, 2000), black,
                                    context(kCanvas, 1080, start + sinceStartMs));
    // Once the flash is over, the input layer itself is expected back, with no transparent white
    // layer on top.
    if (whiteOpacity == 0.0) QCOMPARE(layer, black);
    const QImage image = render(layer);
    // White over black makes the red level 255 times the opacity: 0.7 gives 178.5 and 0.35 gives
    // 89.25. The tolerance absorbs the rounding of opacity and colour.
    QVERIFY(std::abs(qRed(image.pixel(10, 10)) - 255.0 * whiteOpacity) <= 1.5);
}

// A period lasts 250 ms and the flash fades over its first 125 ms. At 100 ms the factor is 1 - 100
// / 125 = 0.2, and at 600 ms it is the same, since 600 - 2 × 250 = 100. The leading factor is 8 ×
// strength.
void TestPreviewEffects::strobeFlashesAtEachPeriodStart_data() {
    QTest::addColumn<double>("strength");
    QTest::addColumn<qint64>("sinceStartMs");
    QTest::addColumn<double>("added");
    QTest::newRow("100 ms into the period") << 1.0 << qint64(100) << 8 * 0.2 * 29.682;
    QTest::newRow("100 ms into the third period") << 1.0 << qint64(600) << 8 * 0.2 * 29.682;
    QTest::newRow("half strength at 100 ms") << 0.5 << qint64(100) << 4 * 0.2 * 29.682;
    // A quarter strength keeps the sum in range: blue becomes 100 + 59.4. At full strength about
    // 237 would be added and the channel would stop at 255, hiding the amount.
    QTest::newRow("period start") << 0.25 << qint64(250) << 2 * 29.682;
    QTest::newRow("125 ms: over") << 1.0 << qint64(125) << 0.0;
    QTest::newRow("200 ms: over") << 1.0 << qint64(200) << 0.0;
}

void TestPreviewEffects::strobeFlashesAtEachPeriodStart() {
    QFETCH(double, strength);
    QFETCH(qint64, sinceStartMs);
    QFETCH(double, added);
    // Three different levels show that the same amount is added to each channel; a blend towards
    // white would raise the darker ones more.
    const QColor base(20, 60, 100);
    const Layer child = fillLayer(kCanvas, base);
    const Layer layer =
        applyEffect(effect(EffectType::strobe, strength, 1000, 3000), child, context(kCanvas, 1080, 1000 + sinceStartMs));
    // In the dark part of the period the effect must hand back its input layer unchanged.
    if (added == 0.0) QCOMPARE(layer, child);
    const QColor shown = render(layer).pixelColor(5, 5);
    QVERIFY2(std::abs(shown.red() - (base.red() + added)) <= 1 && std::abs(shown.green() - (base.green() + added)) <= 1 &&
                 std::abs(shown.blue() - (base.blue() + added)) <= 1,
             qPrintable(QStringLiteral("shown %1 %2 %3").arg(shown.red()).arg(shown.green()).arg(shown.blue())));
}

// At full strength the scale is 1 + 0.3 × progress, with progress held at 1 after the end: 500 of
// 1000 ms gives 1.15. A duration of 0 is taken as 1 ms, which avoids a division by zero, so 1 ms
// after the start the zoom is complete.
void TestPreviewEffects::zoomInGrowsOverItsDuration_data() {
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<qint64>("sinceStartMs");
    QTest::addColumn<double>("scale");
    QTest::newRow("half-way") << qint64(1000) << qint64(500) << 1.15;
    QTest::newRow("at the end") << qint64(1000) << qint64(1000) << 1.3;
    QTest::newRow("beyond the end stays") << qint64(1000) << qint64(4000) << 1.3;
    QTest::newRow("duration 0 at its start") << qint64(0) << qint64(0) << 1.0;
    QTest::newRow("duration 0 counts as 1 ms") << qint64(0) << qint64(1) << 1.3;
}

void TestPreviewEffects::zoomInGrowsOverItsDuration() {
    QFETCH(qint64, durationMs);
    QFETCH(qint64, sinceStartMs);
    QFETCH(double, scale);
    const Layer layer = applyEffect(effect(EffectType::zoomIn, 1.0, 2000, durationMs), picture(),
                                    context(kCanvas, 1080, 2000 + sinceStartMs));
    // The transform is read from the layer, so the scale can be checked exactly, without the error
    // of resampled pixels.
    QCOMPARE(layer->op, LayerOp::transform);
    QVERIFY(layer->clip);
    QVERIFY(qFuzzyCompare(layer->transform.m11(), scale));
    QVERIFY(qFuzzyCompare(layer->transform.m22(), scale));
    // About the centre: the centre stays put.
    const QPointF centre(kCanvas.width() / 2, kCanvas.height() / 2);
    // At scale 1.15 the centre (24, 16) would move to (27.6, 18.4), so the transform must also
    // shift by (-3.6, -2.4).
    QCOMPARE(layer->transform.map(centre), centre);
}

void TestPreviewEffects::grainHoldsStillWithinAFrame() {
    // Each call builds and renders the effect anew, so equal pictures prove that the specks follow
    // from the time alone and not from a running random state.
    const auto grain = [](qint64 t) {
        return render(applyEffect(effect(EffectType::filmGrain, 1.0), fillLayer(kCanvas, Qt::gray), context(kCanvas, 1080, t)));
    };
    const QImage first = grain(66);
    // Without this check the next comparison would also pass if no grain were drawn at all.
    QVERIFY(first != render(fillLayer(kCanvas, Qt::gray)));  // there are specks
    // 66 and 98 ms share a picture and 99 ms starts the next, which fits steps of 33 ms.
    QCOMPARE(grain(98), first);                                // still frame 2
    QVERIFY(grain(99) != first);                               // frame 3
    QCOMPARE(filmGrainFrame(98), qint64(2));
    // The paint key names the frame, so a renderer keeps the picture only within it.
    QCOMPARE(filmGrainKey(2, 0.3, kCanvas), filmGrainKey(2, 0.3, kCanvas));
    QVERIFY(filmGrainKey(2, 0.3, kCanvas) != filmGrainKey(3, 0.3, kCanvas));
    // The amount is part of the key as well; otherwise a change of strength within one frame could
    // show a stale picture.
    QVERIFY(filmGrainKey(2, 0.3, kCanvas) != filmGrainKey(2, 0.4, kCanvas));
    // The number of specks follows the amount: round(w × h / 60 × amount).
    QImage canvas(60, 60, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size has undefined contents, so it must be cleared before covered
    // pixels can be counted.
    canvas.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is read.
        QPainter painter(&canvas);
        // 60 × 60 / 60 × 0.5 = 30 specks.
        filmGrainPainter(7, 0.5)(painter, QSizeF(60, 60));
    }
    // Counts pixels with any coverage, not specks. Specks that overlap lower the count, which is
    // why a range is checked.
    int covered = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) covered += qAlpha(canvas.pixel(x, y)) > 0;
    // 30 specks of 1.5 × 1.5 touch 2 to 9 pixels each.
    QVERIFY2(covered >= 30 * 2 && covered <= 30 * 9, qPrintable(QString::number(covered)));
}

void TestPreviewEffects::strengthIsClamped_data() {
    QTest::addColumn<EffectType>("type");
    // Each of these must look different at strength 0 and 1, or the last check of the test fails;
    // mirror, which ignores strength, could not be listed.
    for (EffectType type : {EffectType::invert, EffectType::blur, EffectType::letterbox, EffectType::glitch,
                            EffectType::vignette, EffectType::sepia, EffectType::zoomPulse})
        QTest::newRow(qPrintable(enumName(type))) << type;
}

void TestPreviewEffects::strengthIsClamped() {
    QFETCH(EffectType, type);
    // At 250 ms zoomPulse is at its peak, sin(2π × 0.25) = 1; at 0 or 500 ms its scale would be 1
    // at any strength. With the canvas half the output, blur has a sigma of 10 at strength 1 and 1
    // at strength 0.
    const auto shown = [&](double strength) {
        // An output twice the canvas: sizes in output pixels halve, so blur and shifts are visible.
        return render(applyEffect(effect(type, strength), picture(), context(kCanvas, 96, 250)));
    };
    QCOMPARE(shown(1.7), shown(1.0));
    QCOMPARE(shown(-0.3), shown(0.0));
    // Guards the two comparisons above: an effect that ignored its strength would pass them
    // without any clamp.
    QVERIFY(shown(1.0) != shown(0.0));
}

void TestPreviewEffects::mirrorIgnoresStrength() {
    const QImage original = render(picture());
    // Strength 0 is the hardest case, since an effect that scaled with strength would leave the
    // picture unflipped.
    const QImage mirrored = render(applyEffect(effect(EffectType::mirror, 0.0), picture(), context(kCanvas, 1080, 0)));
    // Left to right, within the rounding of smooth sampling.
    const QImage expected = original.mirrored(true, false);
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb a = mirrored.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            QVERIFY2(std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1 &&
                         std::abs(qBlue(a) - qBlue(b)) <= 1,
                     qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
        }
    // These must equal the strength 0 picture exactly, including 5.0, which lies outside the
    // range.
    for (double strength : {0.3, 1.0, 5.0})
        QCOMPARE(render(applyEffect(effect(EffectType::mirror, strength), picture(), context(kCanvas, 1080, 0))), mirrored);
}

// With the CPU renderer, posterize, pixelate and fisheye show their input as it is, while sketch
// falls back to a grey picture.
void TestPreviewEffects::fallbackPictures_data() {
    QTest::addColumn<EffectType>("type");
    QTest::addColumn<bool>("grey");
    QTest::newRow("posterize unchanged") << EffectType::posterize << false;
    QTest::newRow("pixelate unchanged") << EffectType::pixelate << false;
    QTest::newRow("fisheye unchanged") << EffectType::fisheye << false;
    QTest::newRow("sketch grey") << EffectType::sketch << true;
}

void TestPreviewEffects::fallbackPictures() {
    QFETCH(EffectType, type);
    QFETCH(bool, grey);
    const QImage original = render(picture());
    const QImage shown = render(applyEffect(effect(type, 0.8), picture(), context(kCanvas, 1080, 0)));
    if (!grey) {
        // Exact equality: the fallback may not even resample the picture.
        QCOMPARE(shown, original);
        return;
    }
    QVERIFY(shown != original);
    // The source colours here are far from grey, for example (255, 40, 200) at (47, 0), so equal
    // channels can only come from the effect.
    for (const QPoint& p : {QPoint(0, 0), QPoint(47, 0), QPoint(20, 31)}) {
        const QColor c = shown.pixelColor(p);
        QVERIFY2(std::abs(c.red() - c.green()) <= 1 && std::abs(c.green() - c.blue()) <= 1,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(c.red()).arg(c.green()).arg(c.blue())));
    }
    // Brighter source pixels stay brighter in grey.
    QVERIFY(shown.pixelColor(47, 31).red() > shown.pixelColor(0, 0).red());
}

void TestPreviewEffects::rgbSplitFallbackMovesChannelCopies() {
    // A white column on black: the red copy lands left of it, the blue copy right, each at half
    // opacity; the blue copy (drawn last) darkens the red one by half again.
    const QSizeF canvas(540, 20);
    QImage column(540, 20, QImage::Format_ARGB32_Premultiplied);
    column.fill(Qt::black);
    for (int y = 0; y < 20; ++y)
        for (int x = 268; x < 272; ++x) column.setPixelColor(x, y, Qt::white);
    // Strength 1 on a half-size canvas: (12 + 4) × 0.5 = 8 logical pixels.
    const QImage shown = render(
        applyEffect(effect(EffectType::rgbSplit, 1.0), imageLayer(canvas, column), context(canvas, 1080, 0)));
    // The column covers x 268 to 271. Moved by 8, the red copy covers 260 to 263 and the blue copy
    // 276 to 279, so 261 and 277 lie inside them.
    const QColor left = shown.pixelColor(261, 10);
    const QColor right = shown.pixelColor(277, 10);
    // Red is 255 × 0.5 = 128 after its own copy, then 64 after the blue copy, which is black here,
    // is laid over it at half opacity.
    QVERIFY2(std::abs(left.red() - 64) <= 2 && left.green() == 0 && left.blue() == 0, qPrintable(QString::number(left.red())));
    // The red copy is black at this spot, so only the blue copy adds light: 255 × 0.5 = 128.
    QVERIFY2(std::abs(right.blue() - 128) <= 2 && right.green() == 0 && right.red() == 0,
             qPrintable(QString::number(right.blue())));
    // Left of both copies, so the black ground must remain untouched.
    QCOMPARE(shown.pixelColor(250, 10), QColor(Qt::black));
}

void TestPreviewEffects::entryBecomesAnEffectOfItsPlacement() {
    const EffectClip clip = effectFromEntry(EffectEntry{EffectType::vhs, 0.4}, 1500, 2500);
    QCOMPARE(clip.type, EffectType::vhs);
    QCOMPARE(clip.strength, 0.4);
    QCOMPARE(clip.startMs, qint64(1500));
    QCOMPARE(clip.durationMs, qint64(2500));
    // An entry holds just a type and a strength, so the resulting clip has no identity of its own
    // yet.
    QVERIFY(clip.id.isEmpty() && clip.trackId.isEmpty());
}

// Invert mixes colour and negative by strength: 200 becomes 55 at full strength, and at half
// strength (200 + 55) / 2 = 127.5 for every channel whatever the input. The grey sepia input turns
// each output into 100 times that channel's summed weights, about 1.35, 1.20 and 0.94.
void TestPreviewEffects::colourEffects_data() {
    QTest::addColumn<EffectType>("type");
    QTest::addColumn<double>("strength");
    QTest::addColumn<QColor>("input");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("invert full") << EffectType::invert << 1.0 << QColor(200, 50, 10) << QColor(55, 205, 245);
    QTest::newRow("invert half: mid grey") << EffectType::invert << 0.5 << QColor(200, 50, 10) << QColor(128, 128, 128);
    QTest::newRow("sepia full") << EffectType::sepia << 1.0 << QColor(100, 100, 100) << QColor(135, 120, 94);
    QTest::newRow("sepia none") << EffectType::sepia << 0.0 << QColor(100, 150, 200) << QColor(100, 150, 200);
}

void TestPreviewEffects::colourEffects() {
    QFETCH(EffectType, type);
    QFETCH(double, strength);
    QFETCH(QColor, input);
    QFETCH(QColor, expected);
    // The fill is uniform, so a single pixel away from the edges stands for the whole picture.
    const QColor shown =
        render(applyEffect(effect(type, strength), fillLayer(kCanvas, input), context(kCanvas, 1080, 0))).pixelColor(10, 10);
    QVERIFY2(std::abs(shown.red() - expected.red()) <= 1 && std::abs(shown.green() - expected.green()) <= 1 &&
                 std::abs(shown.blue() - expected.blue()) <= 1,
             qPrintable(QStringLiteral("shown %1 %2 %3").arg(shown.red()).arg(shown.green()).arg(shown.blue())));
}

void TestPreviewEffects::blackWhiteGreysByStrength() {
    const QColor input(200, 50, 10);
    const auto shown = [&](double strength) {
        return render(applyEffect(effect(EffectType::blackWhite, strength), fillLayer(kCanvas, input),
                                  context(kCanvas, 1080, 0)))
            .pixelColor(10, 10);
    };
    // The grey level itself is not fixed here, only that the three channels agree, so the choice
    // of luma weights stays free.
    const QColor grey = shown(1.0);
    QVERIFY(std::abs(grey.red() - grey.green()) <= 1 && std::abs(grey.green() - grey.blue()) <= 1);
    QCOMPARE(shown(0.0), input);
    // Half strength lies between the colour and its grey.
    const QColor half = shown(0.5);
    // Red must fall and blue must rise, which holds because the grey of (200, 50, 10) lies between
    // 10 and 200.
    QVERIFY(half.red() < input.red() && half.red() > grey.red());
    QVERIFY(half.blue() > input.blue() && half.blue() < grey.blue());
}

// The effect starts at 500 ms in every row. Shake ignores that and takes its phase from the
// playhead, while zoomPulse counts from the start. Shake's scale of 10/9 leaves W/18 of overhang
// on each side, exactly its largest move, so no edge is uncovered: 48 / 18 = 2.67 of 48.
void TestPreviewEffects::geometryEffects_data() {
    QTest::addColumn<EffectType>("type");
    QTest::addColumn<qint64>("playheadMs");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPointF>("centreTo");  // where the canvas centre (24, 16) lands
    QTest::addColumn<bool>("clipped");
    // shake: 10/9, moved by (−W/18 × sin(43 s), −H/18 × sin(31 s + 1.3)).
    QTest::newRow("shake at the reel's start") << EffectType::shake << qint64(0) << 10.0 / 9
                                               << QPointF(24, 16 - 32.0 / 18 * std::sin(1.3)) << true;
    QTest::newRow("shake at 1 s")
        << EffectType::shake << qint64(1000) << 10.0 / 9
        << QPointF(24 - 48.0 / 18 * std::sin(43.0), 16 - 32.0 / 18 * std::sin(31.0 + 1.3)) << true;
    // zoomPulse: 1 + 0.12 × |sin(2π u)|, u from the effect's start (500 ms).
    QTest::newRow("zoomPulse a quarter second in") << EffectType::zoomPulse << qint64(750) << 1.12 << QPointF(24, 16) << true;
    // sin(2π × 0.75) is -1; the absolute value turns it into a second swell, so the picture never
    // shrinks below its size.
    QTest::newRow("zoomPulse three quarters in") << EffectType::zoomPulse << qint64(1250) << 1.12 << QPointF(24, 16) << true;
    QTest::newRow("zoomPulse half a second in") << EffectType::zoomPulse << qint64(1000) << 1.0 << QPointF(24, 16) << true;
    QTest::newRow("mirror") << EffectType::mirror << qint64(0) << -1.0 << QPointF(24, 16) << false;
}

void TestPreviewEffects::geometryEffects() {
    QFETCH(EffectType, type);
    QFETCH(qint64, playheadMs);
    QFETCH(double, scale);
    QFETCH(QPointF, centreTo);
    QFETCH(bool, clipped);
    const Layer layer = applyEffect(effect(type, 1.0, 500), picture(), context(kCanvas, 1080, playheadMs));
    QCOMPARE(layer->op, LayerOp::transform);
    QCOMPARE(layer->clip, clipped);
    QVERIFY2(std::abs(layer->transform.m11() - scale) < 1e-9, qPrintable(QString::number(layer->transform.m11())));
    // Only the size of the vertical scale is compared: mirror's row expects -1 across, yet its
    // vertical factor may be positive.
    QVERIFY(std::abs(std::abs(layer->transform.m22()) - std::abs(scale)) < 1e-9);
    const QPointF mapped = layer->transform.map(QPointF(24, 16));
    QVERIFY2(std::abs(mapped.x() - centreTo.x()) < 1e-9 && std::abs(mapped.y() - centreTo.y()) < 1e-9,
             qPrintable(QStringLiteral("%1, %2").arg(mapped.x()).arg(mapped.y())));
}

void TestPreviewEffects::blurSigmaFollowsThePreviewScale() {
    // (18 k + 2) output pixels on a canvas half the output width.
    const QSizeF canvas(540, 960);
    // 20, 2 and 11 output pixels, each times 540 / 1080, give 10, 1 and 5.5. Strength 0 therefore
    // still blurs a little.
    for (const auto& [strength, sigma] : {std::pair{1.0, 10.0}, std::pair{0.0, 1.0}, std::pair{0.5, 5.5}}) {
        const Layer layer = applyEffect(effect(EffectType::blur, strength), fillLayer(canvas, Qt::gray), context(canvas, 1080, 0));
        QCOMPARE(layer->op, LayerOp::blur);
        QCOMPARE(layer->sigmaX, sigma);
        QCOMPARE(layer->sigmaY, sigma);
    }
}

void TestPreviewEffects::vignetteAndLetterbox() {
    const Layer white = fillLayer(kCanvas, Qt::white);
    // Vignette at full strength: the middle untouched; black rising from 0.55 to 0.8 opacity at
    // 0.9 of the shorter side (28.8) from the centre: the corner pixel's centre lies at 28.15.
    const QImage vignette = render(applyEffect(effect(EffectType::vignette, 1.0), white, context(kCanvas, 1080, 0)));
    QCOMPARE(vignette.pixelColor(24, 16), QColor(Qt::white));
    // The centre of this pixel is about 6.5 from the middle, well inside 0.55 × 28.8 = 15.84,
    // where the darkening begins.
    QCOMPARE(vignette.pixelColor(30, 16), QColor(Qt::white));
    const double corner = std::hypot(23.5, 15.5) / 28.8;
    // The corner lies at 0.977 of the radius, so the opacity is 0.8 × 0.95 = 0.76 and the white
    // drops to about 61.
    const double cornerLevel = 255 * (1 - 0.8 * (corner - 0.55) / 0.45);
    QVERIFY2(std::abs(vignette.pixelColor(0, 0).red() - cornerLevel) <= 3,
             qPrintable(QString::number(vignette.pixelColor(0, 0).red())));
    // 51 is white under the full 0.8 of black. The left edge lies at about 0.82 of the radius, so
    // it must be dimmed but not that far.
    QVERIFY(vignette.pixelColor(0, 16).red() < 255 && vignette.pixelColor(0, 16).red() > 51);
    // Letterbox at full strength: bars 0.14 × 32 = 4.48 high at the top and the bottom.
    const QImage bars = render(applyEffect(effect(EffectType::letterbox, 1.0), white, context(kCanvas, 1080, 0)));
    // The bars end at 4.48 and begin again at 27.52, so rows 4 and 27 are only partly covered and
    // are left out; rows 5 and 26 are the first clear ones.
    for (int y : {0, 3, 28, 31}) QCOMPARE(bars.pixelColor(20, y), QColor(Qt::black));
    for (int y : {5, 16, 26}) QCOMPARE(bars.pixelColor(20, y), QColor(Qt::white));
}

CUTLOOM_TEST_MAIN(TestPreviewEffects)
#include "tst_preview_effects.moc"
