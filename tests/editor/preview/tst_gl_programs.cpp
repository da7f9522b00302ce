// The fragment programs of the GL layer renderer on Mesa under Xvfb: each program on a generated picture,
// probed pixel by pixel against the C++ formula it shares (tone curve, keying, masks, LUTs, effects), its
// fallback, and every program built on every kind of context.

#include "tests/editor/preview/gl_layer_probes.h"

// Each test paints a small picture, wraps it in a layer with a fragment program and a list of
// floats, renders it to a QImage and checks chosen pixels. The floats are positional, so their
// order here has to match what the program reads. Tests fed by a data slot fetch one row per run.
// All but the last test draw through one shared offscreen renderer, so a setting changed on it
// carries over to later tests. The last test builds its own context, surface and renderer for each
// row, and skips a kind of context it can't get.
class TestGlPrograms : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test finds the data slot by name: tone_data() fills the table and tone() then runs once
    // per row. Such a pair has to be renamed together, or the test runs without its data.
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
    void programsBuildOnEveryKindOfContext_data();
    void programsBuildOnEveryKindOfContext();
};

// Qt Test runs this slot before all the others and runs none of them if it fails, so a machine
// without a usable GL context gives one clear message instead of a failure in each test.
void TestGlPrograms::initTestCase() {
    const QImage probe = renderLayerOffscreen(fillLayer(QSizeF(4, 4), Qt::red), QSize(4, 4), 1.0);
    QVERIFY2(!probe.isNull(), "no offscreen GL context");
    QVERIFY(offscreenLayerRenderer() != nullptr);
    QVERIFY(offscreenLayerRenderer()->supportsPrograms());
}

void TestGlPrograms::tone_data() {
    QTest::addColumn<double>("shadows");
    QTest::addColumn<double>("highlights");
    QTest::newRow("0 and 0 leave it") << 0.0 << 0.0;
    QTest::newRow("shadows raised") << 0.8 << 0.0;
    QTest::newRow("highlights lowered") << 0.0 << -0.8;
    QTest::newRow("both, full") << 1.0 << -1.0;
}

// Compares each grey step with shadowsHighlightsCurve(), computed on the CPU from the same two
// amounts. The steps are 8 pixels wide with the values 16, 48, 80 … 240.
void TestGlPrograms::tone() {
    QFETCH(double, shadows);
    QFETCH(double, highlights);
    // Eight grey steps from dark to light.
    QImage input(QSize(64, 8), QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 8; ++y) input.setPixel(x, y, qRgb(x / 8 * 32 + 16, x / 8 * 32 + 16, x / 8 * 32 + 16));
    const QImage gl = render(program("tone.frag", {float(shadows), float(highlights)}, imageLayer(QSizeF(64, 8), input)));
    for (int step = 0; step < 8; ++step) {
        const int v = step * 32 + 16;
        // The curve works on 0 … 1, so the level is divided by 255 going in and scaled back coming
        // out. One level of difference is allowed for rounding on the GPU.
        const int expected = int(std::lround(shadowsHighlightsCurve(v / 255.0, shadows, highlights) * 255));
        // The probe sits in the middle of its step, at x = step × 8 + 4, so the neighbouring steps
        // don't matter.
        const int got = qRed(gl.pixel(step * 8 + 4, 4));
        QVERIFY2(std::abs(got - expected) <= 1, qPrintable(QString("%1 -> %2, expected %3").arg(v).arg(got).arg(expected)));
        // Agreement with the formula alone would not show that the formula moves anything. So the
        // two darkest steps (16 and 48) must also rise, and the two brightest (208 and 240) must
        // also fall, by more than 5 levels.
        if (shadows > 0 && v < 64) QVERIFY(got > v + 5);
        if (highlights < 0 && v > 192) QVERIFY(got < v - 5);
    }
}

void TestGlPrograms::sharpenRaisesEdgeContrast_data() {
    QTest::addColumn<double>("amount");
    QTest::addColumn<double>("pixelScale");
    QTest::newRow("0 leaves it") << 0.0 << 1.0;
    QTest::newRow("1") << 1.0 << 1.0;
    QTest::newRow("1, scaled kernel") << 1.0 << 2.0;
}

// The picture is 80 grey on the left and 170 on the right, with the edge between x = 19 and x =
// 20. Sharpening has to overshoot on both sides of it, and an amount of 0 has to return the input
// exactly.
void TestGlPrograms::sharpenRaisesEdgeContrast() {
    QFETCH(double, amount);
    QFETCH(double, pixelScale);
    QImage input = solid(QSize(40, 20), QColor(80, 80, 80));
    {
        // The inner block ends the painter before the picture is passed on to a layer.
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
    // x = 16 is the fourth pixel from the edge. It must stay near 80 with pixel scale 1 and go
    // below 78 with scale 2, so this one comparison checks both rows.
    QCOMPARE(reaches, pixelScale > 1.0);
}

void TestGlPrograms::chromaKey_data() {
    QTest::addColumn<QColor>("square");
    QTest::addColumn<int>("spill");
    QTest::addColumn<bool>("hd");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("red square kept") << QColor(Qt::red) << 1 << false << QColor(Qt::red);
    QTest::newRow("red square kept, HD") << QColor(Qt::red) << 1 << true << QColor(Qt::red);
    // Spill removal lowers the key's channel to the mean of the other two: green 160 becomes (100
    // + 100) / 2 = 100. In the blue row below, 200 becomes (100 + 120) / 2 = 110.
    QTest::newRow("green spill removed") << QColor(100, 160, 100) << 1 << false << QColor(100, 100, 100);
    QTest::newRow("spill off keeps green") << QColor(100, 160, 100) << 0 << false << QColor(100, 160, 100);
    QTest::newRow("blue spill removed") << QColor(100, 120, 200) << 2 << false << QColor(100, 120, 110);
}

// A square on a pure green ground: the ground must become fully transparent, colour included,
// while the square stays opaque in the expected colour. The key is green in each row, also where
// blue spill is removed.
void TestGlPrograms::chromaKey() {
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
    // The first two probes lie on the ground, the third in the middle of the square, which covers
    // 10 … 29 both ways.
    checkProbes(gl, {{{3, 3}, qRgba(0, 0, 0, 0)}, {{36, 20}, qRgba(0, 0, 0, 0)}, {{20, 20}, expected.rgba()}}, 2);
}

// The floats are the shape (0 rect, 1 ellipse, 2 line), the centre x and y, half the width, half
// the height, the angle in radians, the feather and the invert flag. Positions and sizes are
// fractions of the picture: a half width of 0.25 is 25 of 100 pixels.
void TestGlPrograms::shapeMask_data() {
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
    // The turn has to happen in pixels, not in fractions. The 50 × 30 rect then stands upright
    // over x 35 … 65 and the full height, so x = 32 is out. Turned in fractions it would span x 20
    // … 80 and x = 32 would be in.
    QTest::newRow("rect turned 90°") << std::vector<float>{0, 0.5f, 0.5f, 0.25f, 0.3f, float(std::numbers::pi / 2), 0, 0}
                                     << Probes{{{50, 3}, in}, {{32, 25}, out}, {{60, 47}, in}, {{68, 25}, out}};
    // The probe (27, 12) separates the ellipse from the rect: it is inside the rect's corner, but
    // (22.5 / 25)² + (12.5 / 15)² ≈ 1.5 is above 1, so the ellipse leaves it out.
    QTest::newRow("ellipse") << std::vector<float>{1, 0.5f, 0.5f, 0.25f, 0.3f, 0, 0, 0}
                             << Probes{{{50, 25}, in}, {{72, 25}, in}, {{27, 12}, out}, {{73, 38}, out}};
    // The line runs through the centre, here level at y = 25.
    QTest::newRow("line: above kept") << std::vector<float>{2, 0.5f, 0.5f, 0.25f, 0.3f, 0, 0, 0}
                                      << Probes{{{10, 10}, in}, {{90, 20}, in}, {{10, 40}, out}, {{90, 30}, out}};
    QTest::newRow("line inverted") << std::vector<float>{2, 0.5f, 0.5f, 0.25f, 0.3f, 0, 0, 1}
                                   << Probes{{{10, 10}, out}, {{10, 40}, in}};
    QTest::newRow("line feathered band") << std::vector<float>{2, 0.5f, 0.5f, 0.25f, 0.3f, 0, 0.2f, 0}
                                         << Probes{{{50, 1}, in}, {{50, 49}, out}};
}

void TestGlPrograms::shapeMask() {
    QFETCH(std::vector<float>, floats);
    QFETCH(Probes, probes);
    const QImage gl = render(program("shape_mask.frag", floats, fillLayer(QSizeF(100, 50), Qt::white)));
    checkProbes(gl, probes, 2);
    // With feather, the shape's edge is half covered and the band is graded.
    if (floats[6] > 0) {
        // Float 6 is the feather and float 0 the shape. Whatever is not a rect goes to the else
        // branch, which measures across a level line at y = 25, so a feathered row for another
        // shape would need its own branch.
        if (floats[0] == 0) {
            // The rect's left edge at x = 25 (sampled at pixel centres 24.5 and 25.5).
            const int edge = (qAlpha(gl.pixel(24, 25)) + qAlpha(gl.pixel(25, 25))) / 2;
            QVERIFY2(std::abs(edge - 128) <= 8, qPrintable(QString::number(edge)));
            QVERIFY(qAlpha(gl.pixel(20, 25)) < qAlpha(gl.pixel(23, 25)));
            QVERIFY(qAlpha(gl.pixel(30, 25)) > qAlpha(gl.pixel(27, 25)));
        } else {
            // The line lies between the rows 24 and 25, so the mean of their alphas is the half
            // coverage on the line itself, about 128. Coverage falls downwards because the part
            // above is kept.
            const int edge = (qAlpha(gl.pixel(50, 24)) + qAlpha(gl.pixel(50, 25))) / 2;
            QVERIFY2(std::abs(edge - 128) <= 8, qPrintable(QString::number(edge)));
            QVERIFY(qAlpha(gl.pixel(50, 20)) > qAlpha(gl.pixel(50, 30)));
        }
    }
}

void TestGlPrograms::lutIdentityAndSwap_data() {
    QTest::addColumn<int>("edge");
    QTest::addColumn<bool>("swap");
    QTest::newRow("identity 17") << 17 << false;
    QTest::newRow("identity 33") << 33 << false;
    QTest::newRow("swap red and blue 17") << 17 << true;
    QTest::newRow("identity 2") << 2 << false;
}

// Sends 4096 colours through the table. An identity table would also pass if the picture came
// through untouched; the swapped one shows that the table is read and that its axes are in the
// right order.
void TestGlPrograms::lutIdentityAndSwap() {
    QFETCH(int, edge);
    QFETCH(bool, swap);
    // The edge is the number of entries along each axis of the cube. With an edge of 2 only the
    // corners are stored, so nearly all of the result comes from interpolation.
    const QImage table = packLut(edge, [&](double r, double g, double b) { return swap ? rgbF(b, g, r) : rgbF(r, g, b); });
    QImage input(QSize(64, 64), QImage::Format_ARGB32_Premultiplied);
    // Red steps by 4 along x and green by 4 along y, while blue wraps around at 256, so most
    // colours fall between table entries.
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

// Checks that smoothing stays within the face ellipses, and that their count, not the values
// behind it, decides whether there are any.
void TestGlPrograms::beautyChangesOnlyInsideEllipses() {
    // Fine noise, so that smoothing shows; one face ellipse in the left half.
    QImage input(QSize(80, 40), QImage::Format_ARGB32_Premultiplied);
    // 91 is a multiple of 7, so y has no effect on the remainder: the pattern is upright stripes
    // that repeat after seven columns, three dark and four light.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) input.setPixel(x, y, ((x * 37 + y * 91) % 7) < 3 ? qRgb(90, 60, 50) : qRgb(200, 160, 140));
    const Layer picture = imageLayer(QSizeF(80, 40), input);
    // Float 4 is the number of ellipses; each one follows as centre x, centre y, width and height
    // in fractions of the picture. These are full sizes, not halves as in the shape mask: 0.3 × 80
    // = 24 pixels wide around x = 20.
    std::vector<float> floats{0.85f, 0.5f, 0.5f, 3.0f, 1.0f, 0.25f, 0.5f, 0.3f, 0.6f};
    // Five leading floats and 16 for the ellipses, room for four of them; the unused places are
    // zero.
    floats.resize(5 + 16, 0.0f);
    const QImage gl = render(program("beauty.frag", floats, picture));
    // The ellipse spans x 8 … 32, y 8 … 32; its inner part changes, everything outside it stays.
    int changedInside = 0;
    for (int y = 16; y < 24; ++y)
        for (int x = 16; x < 24; ++x) changedInside += channelDiff(gl.pixel(x, y), input.pixel(x, y)) > 10;
    // 64 pixels are looked at, and more than 40 of them must differ by over 10 levels.
    QVERIFY2(changedInside > 40, qPrintable(QString::number(changedInside)));
    for (int y = 0; y < 40; ++y)
        for (int x = 40; x < 80; ++x) QCOMPARE(rgbText(gl.pixel(x, y)), rgbText(input.pixel(x, y)));
    // This row crosses the ellipse's columns above its top at y = 8, so the limit is checked
    // vertically too.
    for (int x = 0; x < 80; ++x) QCOMPARE(rgbText(gl.pixel(x, 2)), rgbText(input.pixel(x, 2)));
    // No ellipse (n = 0): the picture as it is, even with ellipse values present.
    floats[4] = 0.0f;
    QCOMPARE(maxDiff(render(program("beauty.frag", floats, picture)), input), 0);
}

void TestGlPrograms::maskMergeCutsTheClipByTheMatte() {
    // The clip is red, 30 × 20; the matte keeps its left two thirds (white) and removes the rest.
    const QSizeF clip(30, 20);
    const QSizeF row(60, 20);
    QImage matte = solid(clip.toSize(), Qt::black);
    {
        QPainter p(&matte);
        p.fillRect(0, 0, 20, 20, Qt::white);
    }
    // The program gets one child, 60 × 20, with the clip in the left half and its matte in the
    // right half.
    const Layer halves = stackLayer(row, {placeLayer(row, QRectF(QPointF(0, 0), clip), fillLayer(clip, Qt::red)),
                                          placeLayer(row, QRectF(QPointF(30, 0), clip), imageLayer(clip, matte))});
    // The fallback is the whole red clip, so if it were drawn instead of the program, the
    // transparent probes at x = 22 and x = 29 would fail.
    auto merged = std::make_shared<PreviewLayer>(*shaderLayer("shaders/mask_merge.frag", {}, {}, halves, fillLayer(clip, Qt::red)));
    merged->size = clip;  // the layer shows the clip's box
    const QImage gl = render(merged);
    QCOMPARE(gl.size(), clip.toSize());
    checkProbes(gl, {{{2, 10}, qRgb(255, 0, 0)}, {{18, 10}, qRgb(255, 0, 0)}, {{22, 10}, 0}, {{29, 10}, 0}}, 2);
}

void TestGlPrograms::pixelEffects_data() {
    QTest::addColumn<std::vector<float>>("floats");
    // The floats are the shifts of red, green and blue, the pixel scale, the noise level, the
    // glitch flag and the frame number. With scale 2 a red shift of 3 lands 6 pixels away, at x =
    // 26, and leaves cyan at x = 20.
    QTest::addColumn<Probes>("probes");
    // A white column at x = 20 (logical) on black; offsets in output pixels × pixel scale.
    QTest::newRow("red right, blue left") << std::vector<float>{3, 0, -2, 1, 0, 0, 0}
                                          << Probes{{{23, 5}, qRgb(255, 0, 0)}, {{20, 5}, qRgb(0, 255, 0)},
                                                    {{18, 5}, qRgb(0, 0, 255)}};
    QTest::newRow("pixel scale 2") << std::vector<float>{3, 0, 0, 2, 0, 0, 0}
                                   << Probes{{{26, 5}, qRgb(255, 0, 0)}, {{23, 5}, qRgb(0, 0, 0)},
                                             {{20, 5}, qRgb(0, 255, 255)}};
}

void TestGlPrograms::pixelEffects() {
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

// Both effects depend on the frame number, the last float, so the test compares neighbouring
// frames instead of fixed pixels.
void TestGlPrograms::pixelNoiseAndGlitch() {
    // Noise of ±20 levels on mid grey: bounded, present, new every frame.
    const Layer grey = imageLayer(QSizeF(64, 64), solid(QSize(64, 64), QColor(128, 128, 128)));
    const QImage frame1 = render(program("pixel_fx.frag", {0, 0, 0, 1, 20, 0, 1}, grey));
    const QImage frame2 = render(program("pixel_fx.frag", {0, 0, 0, 1, 20, 0, 2}, grey));
    int changed = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const QRgb p = frame1.pixel(x, y);
            // The limit is 21, not 20, to leave one level for rounding.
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
    // Lists the rows in which the white column is no longer at x = 32.
    const auto movedRows = [&](int frame) {
        const QImage image = render(program("pixel_fx.frag", {0, 0, 0, 1, 0, 1, float(frame)}, line));
        QList<int> moved;
        for (int y = 0; y < 64; ++y)
            if (qRed(image.pixel(32, y)) < 128) moved.append(y);
        return moved;
    };
    const QList<int> a = movedRows(5);
    const QList<int> b = movedRows(6);
    // One of the two frames may have no shifted band at all, so only one of them has to show some.
    QVERIFY(!a.isEmpty() || !b.isEmpty());
    QVERIFY(a.size() < 64 && b.size() < 64);
    QVERIFY(a != b);
    // Without the flag the column stays put.
    const QImage still = render(program("pixel_fx.frag", {0, 0, 0, 1, 0, 0, 5}, line));
    for (int y = 0; y < 64; ++y) QCOMPARE(qRed(still.pixel(32, y)), 255);
}

void TestGlPrograms::effectModes_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("posterize") << 0;
    QTest::newRow("pixelate") << 1;
    QTest::newRow("fisheye") << 2;
    QTest::newRow("sketch") << 3;
}

// The first float picks the effect and the last is the pixel scale. The switch has no default, so
// a new row without its own case would pass without checking anything.
void TestGlPrograms::effectModes() {
    QFETCH(int, mode);
    // RGB32 has no alpha, so going through it makes the picture opaque before it is converted to
    // the premultiplied format.
    const QImage input = ramps(QSize(64, 64)).convertToFormat(QImage::Format_RGB32).convertToFormat(
        QImage::Format_ARGB32_Premultiplied);
    const Layer picture = imageLayer(QSizeF(64, 64), input);
    switch (mode) {
    case 0: {
        // Four levels: 0 … 63 → 0, 64 … 127 → 85, 128 … 191 → 170, 192 … 255 → 255 (the renderer's lutrgb).
        const QImage gl = render(program("effect_fx.frag", {0, 4, 0, 1}, picture));
        for (int x = 0; x < 64; x += 5) {
            const int r = qRed(input.pixel(x, 0));
            // Integer division picks the level first, then spreads the four levels over 0 … 255: r
            // = 100 gives 400 / 256 = 1, and 1 × 255 / 3 = 85. Reordering the terms would change
            // the result.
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
        // x = 48 is halfway from the centre to the right side. Red grows to the right in the ramp,
        // so a point taken from further out is redder.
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

void TestGlPrograms::fallbacks() {
    const QSizeF box(20, 20);
    const Layer picture = fillLayer(box, QColor(30, 30, 30));
    const Layer fallback = fillLayer(box, Qt::yellow);
    // A program that does not exist: its fallback, every time.
    const QImage missing = render(shaderLayer("shaders/none.frag", {}, {}, picture, fallback));
    QCOMPARE(rgbText(missing.pixel(10, 10)), rgbText(qRgb(255, 255, 0)));
    // The second render comes after the program has already failed to load once, and must still
    // give the fallback.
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
    // Switched on again before the comparison, because a failing QCOMPARE returns at once and
    // would leave programs off for the tests that follow.
    renderer->setProgramsEnabled(true);
    QCOMPARE(rgbText(off.pixel(10, 10)), rgbText(qRgb(255, 255, 0)));
}

void TestGlPrograms::programsBuildOnEveryKindOfContext_data() {
    QTest::addColumn<int>("renderable");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("profile");
    // (The compatibility context of every other test covers GLSL 1.20.)
    QTest::newRow("GL 3.3 core") << int(QSurfaceFormat::OpenGL) << 3 << 3 << int(QSurfaceFormat::CoreProfile);
    QTest::newRow("GL ES 2") << int(QSurfaceFormat::OpenGLES) << 2 << 0 << int(QSurfaceFormat::NoProfile);
}

// Builds the programs on a context made for the row, then draws one tree of layers to show that
// they work there too.
void TestGlPrograms::programsBuildOnEveryKindOfContext() {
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
    // A driver may create a context of another kind than the one asked for, so the kind is checked
    // as well as the success.
    if (!context.create() || context.isOpenGLES() != (renderable == int(QSurfaceFormat::OpenGLES)))
        QSKIP("this kind of context is not available here");
    QOffscreenSurface surface;
    // Takes the format the context really got, which may differ from the requested one, so that
    // the two fit together.
    surface.setFormat(context.format());
    surface.create();
    QVERIFY(context.makeCurrent(&surface));
    {
        // The block destroys the framebuffer and the renderer while the context is still current,
        // since freeing GL objects needs it.
        GlLayerRenderer renderer;
        QVERIFY(renderer.initialize());
        QVERIFY(renderer.supportsPrograms());
        for (const char* name : {"tone", "pixel_fx", "effect_fx", "chroma_key", "mask_merge", "sharpen", "shape_mask",
                                 "beauty", "lut"})
            QVERIFY2(renderer.loadProgram(QString("shaders/%1.frag").arg(name)), name);
        // A missing program must be reported, otherwise the successes above would mean nothing.
        QVERIFY(!renderer.loadProgram("shaders/none.frag"));
        // The internal programs draw: a blend, a blur, a colour matrix and a gradient transition.
        const QSizeF box(32, 32);
        ColorMatrix swap = identityColorMatrix();
        // The matrix has rows of five, so these entries exchange red and blue. The green layer has
        // neither and keeps its 100; added to blue 200 it gives (0, 100, 200) at the first probe.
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
        // The wipe fills x 16 … 32 and is half done, so its soft border is near x = 24. The probes
        // at 20 and 29 lie on either side, on the old black and the new white.
        checkProbes(image, {{{4, 16}, qRgb(0, 100, 200)}, {{20, 16}, qRgb(0, 0, 0)}, {{29, 16}, qRgb(255, 255, 255)}}, 2);
        renderer.release();
    }
    context.doneCurrent();
}

// The moc output is included below because the class with Q_OBJECT is declared in a .cpp file, not
// in a header.
CUTLOOM_TEST_MAIN(TestGlPrograms)
#include "tst_gl_programs.moc"
