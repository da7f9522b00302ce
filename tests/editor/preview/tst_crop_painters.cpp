// The framing painters probed pixel by pixel: the darkening outside one crop window (even-odd), the
// scrim outside several windows (their union), the colour swatch over its checkerboard, and when
// each asks for a repaint.

#include "app/editor/preview/crop_painters.h"
#include "tests/support/test_environment.h"

#include <QPainter>

using namespace cutloom;

namespace {

// Rectangles here are half-open, so a canvas of this side has pixels 0 to 99 and a probe at 99
// reads the last row or column.
constexpr int kSize = 100;
// White under black at 55 % opacity (alpha 140 of 255).
constexpr int kDarkened = 115;

// Starting from white leaves untouched pixels at 255 and turns a black wash into a neutral grey,
// so one channel is enough to read the result.
QImage white(int size = kSize) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

QImage paintOverlay(const CropOverlayPainter& overlay) {
    QImage image = white();
    QPainter painter(&image);
    overlay.paint(painter);
    return image;
}

QImage paintScrim(const CropScrimPainter& scrim) {
    QImage image = white();
    QPainter painter(&image);
    scrim.paint(painter);
    return image;
}

// The grey level of a pixel of a grey image.
int grey(const QImage& image, int x, int y) { return image.pixelColor(x, y).red(); }

// A macro rather than a function, because QVERIFY2 returns from the function it is expanded in:
// the first wrong probe ends the test and is reported at the caller's line. One level of slack
// absorbs rounding in the blend.
#define EXPECT_GREY(image, x, y, level)                                                                    \
    QVERIFY2(std::abs(grey(image, x, y) - (level)) <= 1,                                                    \
             qPrintable(QStringLiteral("pixel %1,%2 is %3, not %4").arg(x).arg(y).arg(grey(image, x, y)).arg(level)))

using Probes = QList<QPair<QPoint, bool>>;  // a point and whether it is darkened

}  // namespace

// Lets a QTest column and QFETCH carry the list. The alias matters, since the comma inside
// QPair<QPoint, bool> would otherwise split the macro's argument.
Q_DECLARE_METATYPE(Probes)

class TestCropPainters : public QObject {
    Q_OBJECT
private slots:
    void overlay_data();
    void overlay();
    void scrim_data();
    void scrim();
    void overlappingWindowsLeaveNoSeam();
    void swatch_data();
    void swatch();
    void swatchCellsAreWholeAndTheHostClips();
    void repaints_data();
    void repaints();
};

void TestCropPainters::overlay_data() {
    QTest::addColumn<QRectF>("outer");
    QTest::addColumn<QRectF>("crop");
    QTest::addColumn<Probes>("probes");
    const QRectF outer(10, 10, 80, 80);
    // The crop covers x 30 to 69, so 30 and 69 test its first and last bright columns. The last
    // two probes lie outside the picture, which must stay untouched too.
    QTest::newRow("window in the middle")
        << outer << QRectF(30, 10, 40, 80)
        << Probes{{{15, 50}, true}, {{85, 50}, true}, {{50, 50}, false}, {{30, 50}, false}, {{69, 50}, false},
                  {{5, 5}, false}, {{95, 50}, false}};
    // Both rectangles cover the same pixels, so every point is inside two or none and the even-odd
    // rule fills nothing. The picture ends at 10 + 80 = 90, making 89 its last pixel.
    QTest::newRow("crop equal to the picture darkens nothing")
        << outer << outer << Probes{{{10, 10}, false}, {{50, 50}, false}, {{89, 89}, false}, {{5, 50}, false}};
    // The crop spans x 70 to 109 while the picture stops at 89. Pixel 80,50 is inside both and
    // stays bright; 95,50 is inside the crop alone, an odd count, so it is darkened although it
    // lies outside the picture; 95,20 is in neither.
    QTest::newRow("crop reaching past the picture")
        << outer << QRectF(70, 30, 40, 40)
        << Probes{{{50, 50}, true}, {{80, 50}, false}, {{95, 50}, true}, {{95, 20}, false}, {{80, 20}, true}};
    // A null rectangle encloses no area, so each point of the picture is counted once and
    // darkened.
    QTest::newRow("empty crop darkens the whole picture")
        << outer << QRectF() << Probes{{{10, 10}, true}, {{50, 50}, true}, {{5, 5}, false}};
}

void TestCropPainters::overlay() {
    QFETCH(QRectF, outer);
    QFETCH(QRectF, crop);
    QFETCH(Probes, probes);
    const QImage image = paintOverlay({outer, crop});
    for (const auto& [point, darkened] : probes) EXPECT_GREY(image, point.x(), point.y(), darkened ? kDarkened : 255);
}

void TestCropPainters::scrim_data() {
    QTest::addColumn<QList<QRectF>>("windows");
    QTest::addColumn<Probes>("probes");
    const QList<QRectF> overlapping{QRectF(10, 10, 40, 40), QRectF(30, 30, 40, 40)};
    // The windows share x and y 30 to 49. Pixel 40,40 would turn dark under an even-odd fill of
    // both windows within the frame; as a union it stays bright.
    QTest::newRow("two overlapping windows")
        << overlapping
        << Probes{{{20, 20}, false}, {{40, 40}, false}, {{60, 60}, false}, {{80, 20}, true}, {{20, 80}, true},
                  {{5, 5}, true}};
    QTest::newRow("two windows apart")
        << QList<QRectF>{QRectF(0, 0, 50, 50), QRectF(50, 50, 50, 50)}
        << Probes{{{25, 25}, false}, {{75, 75}, false}, {{75, 25}, true}, {{25, 75}, true}};
    // The window runs to x 140, past the frame's end at 100, and must remain open up to the last
    // column, 99.
    QTest::newRow("one window reaching past the frame")
        << QList<QRectF>{QRectF(60, 10, 80, 30)} << Probes{{{70, 20}, false}, {{99, 20}, false}, {{50, 20}, true}};
    QTest::newRow("no windows darken the whole frame")
        << QList<QRectF>{} << Probes{{{0, 0}, true}, {{50, 50}, true}, {{99, 99}, true}};
}

void TestCropPainters::scrim() {
    QFETCH(QList<QRectF>, windows);
    QFETCH(Probes, probes);
    const QImage image = paintScrim({QRectF(0, 0, kSize, kSize), windows});
    for (const auto& [point, darkened] : probes) EXPECT_GREY(image, point.x(), point.y(), darkened ? kDarkened : 255);
}

void TestCropPainters::overlappingWindowsLeaveNoSeam() {
    // Along a row and a column through both windows and their overlap, every pixel stays bright:
    // no darker line where one window's edge crosses the other.
    const QImage image = paintScrim({QRectF(0, 0, kSize, kSize), {QRectF(10, 10, 40, 40), QRectF(30, 30, 40, 40)}});
    // Row 40 is inside both windows vertically. The loop starts at the second window's left edge
    // and crosses the first one's right edge at x 50.
    for (int x = 30; x < 70; ++x) EXPECT_GREY(image, x, 40, 255);
    // Column 35 passes through the first window alone (y 10 to 29), the overlap (30 to 49), then
    // the second alone (50 to 69).
    for (int y = 10; y < 70; ++y) EXPECT_GREY(image, 35, y, 255);
    // One pixel past the second window's right edge, 30 + 40, so the bright run ends exactly
    // there.
    EXPECT_GREY(image, 70, 40, kDarkened);
}

void TestCropPainters::swatch_data() {
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QColor>("expected");
    // Cells are 5 px wide and light where column plus row is even: point 10,5 is in cell 2,1, sum
    // 3, hence dark; 11,11 is in cell 2,2, sum 4, hence light.
    const QColor light(0x9A, 0x9A, 0x9A);
    const QColor dark(0x5A, 0x5A, 0x5A);
    const QColor red(200, 20, 20);
    const QColor clear(0, 0, 0, 0);
    QTest::newRow("opaque, top left cell") << red << QPoint(0, 0) << red;
    QTest::newRow("opaque, dark cell") << red << QPoint(6, 0) << red;
    QTest::newRow("opaque, last pixel") << red << QPoint(11, 11) << red;
    QTest::newRow("transparent, cell 0,0") << clear << QPoint(0, 0) << light;
    QTest::newRow("transparent, cell 0,0 last pixel") << clear << QPoint(4, 4) << light;
    QTest::newRow("transparent, cell 1,0") << clear << QPoint(5, 0) << dark;
    QTest::newRow("transparent, cell 0,1") << clear << QPoint(0, 5) << dark;
    QTest::newRow("transparent, cell 1,1") << clear << QPoint(9, 9) << light;
    QTest::newRow("transparent, cell 2,1") << clear << QPoint(10, 5) << dark;
    QTest::newRow("transparent, cell 2,2") << clear << QPoint(11, 11) << light;
    QColor half = red;
    half.setAlpha(128);
    // Source-over with alpha 128: red over a light cell gives (200 * 128 + 154 * 127) / 255 = 177.
    // The integer division truncates, which the tolerance in swatch() allows for.
    const auto over = [&](const QColor& under) {
        return QColor((red.red() * 128 + under.red() * 127) / 255, (red.green() * 128 + under.green() * 127) / 255,
                      (red.blue() * 128 + under.blue() * 127) / 255);
    };
    QTest::newRow("half transparent over a light cell") << half << QPoint(0, 0) << over(light);
    QTest::newRow("half transparent over a dark cell") << half << QPoint(5, 0) << over(dark);
}

void TestCropPainters::swatch() {
    QFETCH(QColor, colour);
    QFETCH(QPoint, point);
    QFETCH(QColor, expected);
    // The image is exactly the swatch's size, so cells running past 12 px are cut off by its edge
    // and cannot show here.
    QImage image(12, 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    ColorSwatchPainter{colour}.paint(painter, QSizeF(12, 12));
    painter.end();
    const QColor actual = image.pixelColor(point);
    QVERIFY2(std::abs(actual.red() - expected.red()) <= 2 && std::abs(actual.green() - expected.green()) <= 2 &&
                 std::abs(actual.blue() - expected.blue()) <= 2,
             qPrintable(actual.name() + " != " + expected.name()));
}

void TestCropPainters::swatchCellsAreWholeAndTheHostClips() {
    // A 12 x 12 swatch on a larger white surface: unclipped, the third column of cells is a whole
    // 5-px square (x 10 to 14); clipped to the swatch as its chip does, it is 2 px wide.
    const auto rowRuns = [](bool clip) {
        // The 8 px beyond the swatch stay white, a colour neither cell has, so any overrun changes
        // the run lengths.
        QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        if (clip) painter.setClipRect(QRect(0, 0, 12, 12));
        ColorSwatchPainter{QColor(0, 0, 0, 0)}.paint(painter, QSizeF(12, 12));
        painter.end();
        QList<int> runs;
        QColor current = image.pixelColor(0, 0);
        int length = 0;
        for (int x = 0; x < 20; ++x) {
            if (image.pixelColor(x, 0) == current) {
                ++length;
                continue;
            }
            runs.append(length);
            current = image.pixelColor(x, 0);
            length = 1;
        }
        // The last run meets no colour change to close it, so it is added after the loop.
        runs.append(length);
        return runs;
    };
    // Cells at x 0 to 4, 5 to 9 and 10 to 11, then 8 px of untouched white.
    QCOMPARE(rowRuns(true), (QList<int>{5, 5, 2, 8}));
    // The third cell now reaches x 14; the final 5 is white surface, not a fourth cell.
    QCOMPARE(rowRuns(false), (QList<int>{5, 5, 5, 5}));
}

void TestCropPainters::repaints_data() {
    // The number selects a case in the switch of repaints(), so the two must be kept in step; 0
    // falls to the default and changes nothing.
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("repaint");
    QTest::newRow("nothing") << 0 << false;
    QTest::newRow("overlay outer") << 1 << true;
    QTest::newRow("overlay crop") << 2 << true;
    QTest::newRow("scrim frame") << 3 << true;
    QTest::newRow("scrim window moved") << 4 << true;
    QTest::newRow("scrim window added") << 5 << true;
    QTest::newRow("swatch alpha") << 6 << true;
    // Equality goes by the colour's value, however it was constructed.
    QTest::newRow("swatch same colour rebuilt") << 7 << false;
}

void TestCropPainters::repaints() {
    QFETCH(int, change);
    QFETCH(bool, repaint);
    const CropOverlayPainter overlay{QRectF(0, 0, 100, 50), QRectF(40, 0, 20, 50)};
    const CropScrimPainter scrim{QRectF(0, 0, 100, 50), {QRectF(0, 0, 50, 50)}};
    const ColorSwatchPainter swatch{QColor(10, 20, 30)};
    // Each row alters one field of one copy. The other two painters equal their predecessors, and
    // the "nothing" row shows that equal painters ask for no repaint, so a true result comes from
    // the altered one.
    CropOverlayPainter nextOverlay = overlay;
    CropScrimPainter nextScrim = scrim;
    ColorSwatchPainter nextSwatch = swatch;
    switch (change) {
    case 1: nextOverlay.outer.setWidth(99); break;
    case 2: nextOverlay.crop.moveLeft(41); break;
    case 3: nextScrim.frame.setHeight(51); break;
    // The number of windows stays the same, so the comparison has to look at the rectangles
    // themselves. Writing through the copy detaches its list and leaves the one in scrim as it
    // was.
    case 4: nextScrim.windows[0].moveLeft(1); break;
    case 5: nextScrim.windows.append(QRectF(60, 0, 10, 10)); break;
    case 6: nextSwatch.colour.setAlpha(254); break;
    case 7: nextSwatch.colour = QColor::fromRgb(10, 20, 30); break;
    default: break;
    }
    // The new painter is asked, with the previous one as argument.
    const bool any = nextOverlay.shouldRepaint(overlay) || nextScrim.shouldRepaint(scrim) ||
                     nextSwatch.shouldRepaint(swatch);
    QCOMPARE(any, repaint);
}

CUTLOOM_TEST_MAIN(TestCropPainters)
#include "tst_crop_painters.moc"
