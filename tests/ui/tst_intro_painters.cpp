// The intro painters drawn on images: the voice waveform before and after it is played, the render
// ring empty and full, the timeline's moving segment and playhead, the reframe window's shade and
// outline, the import beam fading with the dot's travel, and the repaint rules.

#include "app/ui/intro_painters.h"
#include "tests/support/test_environment.h"

#include <QImage>
#include <QPainter>
#include <QtTest/QtTest>

#include <cmath>

using namespace cutloom;

namespace {
const QColor kBackground(0x0E, 0x0E, 0x11);

template <class Painter>
QImage draw(const Painter& painter, QSize size = QSize(440, 300)) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(kBackground);
    QPainter p(&image);
    painter.paint(p, QSizeF(size));
    return image;
}

// Whether a pixel is clearly coloured (not a shade of grey from white over the dark background).
bool coloured(QRgb pixel) {
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    return std::max({r, g, b}) - std::min({r, g, b}) > 60;
}

bool near(QRgb pixel, const QColor& colour, int tolerance = 40) {
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}
}  // namespace

class TestIntroPainters : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void translateBarsFollowT_data();
    void translateBarsFollowT();
    void noCostRing_data();
    void noCostRing();
    void canvasSegmentAndPlayhead();
    void reframeDarkensOutsideTheWindow();
    void importBeamFadesWithTravel();
    void repaintRules();
};

void TestIntroPainters::translateBarsFollowT_data() {
    QTest::addColumn<double>("t");
    QTest::addColumn<int>("colouredBars");
    QTest::newRow("not played") << 0.0 << 0;
    QTest::newRow("half played") << 0.5 << 22;
    QTest::newRow("played through") << 1.0 << IntroTranslatePainter::kBars;
}

void TestIntroPainters::translateBarsFollowT() {
    QFETCH(double, t);
    QFETCH(int, colouredBars);
    const QSize size(380, 110);
    const QImage image = draw(IntroTranslatePainter(t), size);
    int count = 0;
    for (int j = 0; j < IntroTranslatePainter::kBars; ++j) {
        const int x = int(std::lround((j + 0.5) * size.width() / IntroTranslatePainter::kBars));
        const QRgb centre = image.pixel(x, size.height() / 2);
        // Every bar covers the middle line: grey (white at 15 %) or coloured, never the background.
        QVERIFY2(!near(centre, kBackground, 8), qPrintable(QStringLiteral("bar %1 missing").arg(j)));
        count += coloured(centre) ? 1 : 0;
    }
    QCOMPARE(count, colouredBars);
}

void TestIntroPainters::noCostRing_data() {
    QTest::addColumn<double>("e");
    QTest::addColumn<bool>("topColoured");
    QTest::addColumn<bool>("rightColoured");
    QTest::addColumn<bool>("leftColoured");
    QTest::newRow("nothing rendered") << 0.0 << false << false << false;
    QTest::newRow("a quarter past the top, clockwise") << 0.3 << true << true << false;
    QTest::newRow("done: the full circle") << 1.0 << true << true << true;
}

void TestIntroPainters::noCostRing() {
    QFETCH(double, e);
    QFETCH(bool, topColoured);
    QFETCH(bool, rightColoured);
    QFETCH(bool, leftColoured);
    const QImage image = draw(IntroNoCostPainter(e));
    const double r = IntroNoCostPainter::kRadius;
    // Just right of the top, so the round cap of an empty arc does not count.
    const QRgb top = image.pixel(220 + 8, int(150 - r));
    const QRgb right = image.pixel(int(220 + r), 150);
    const QRgb left = image.pixel(int(220 - r), 150);
    QCOMPARE(coloured(top), topColoured);
    QCOMPARE(coloured(right), rightColoured);
    QCOMPARE(coloured(left), leftColoured);
    // The faint ring is always there.
    QVERIFY(!near(left, kBackground, 6));
}

void TestIntroPainters::canvasSegmentAndPlayhead() {
    // At t = 0.25 the blue row's second segment starts 0.08 of the timeline (27.84 px) later.
    const auto start = IntroCanvasPainter::movingSegment(0).first;
    const auto moved = IntroCanvasPainter::movingSegment(0.25).first;
    QVERIFY(std::abs((IntroCanvasPainter::timelineX(moved) - IntroCanvasPainter::timelineX(start)) - 27.84) < 1e-9);
    const QImage still = draw(IntroCanvasPainter(0));
    const QImage quarter = draw(IntroCanvasPainter(0.25));
    const int rowMiddle = 164 + 30 + 11;
    const int between = int(IntroCanvasPainter::timelineX(start)) + 8;  // inside the segment at t 0 only
    const QRgb blueThen = still.pixel(between, rowMiddle);
    QVERIFY(coloured(blueThen) && qBlue(blueThen) > qRed(blueThen));
    QVERIFY(near(quarter.pixel(between, rowMiddle), intro_palette::surface, 6));
    const int movedInside = int(IntroCanvasPainter::timelineX(moved)) + 8;
    QVERIFY(coloured(quarter.pixel(movedInside, rowMiddle)));
    // The playhead at x(0.25) = 133, between the third and fourth rows where nothing else is drawn.
    QVERIFY(std::abs(IntroCanvasPainter::timelineX(0.25) - 133) < 1e-9);
    QVERIFY(near(quarter.pixel(133, 250), intro_palette::pink));
    QVERIFY(near(still.pixel(133, 250), intro_palette::surface, 6));
}

void TestIntroPainters::reframeDarkensOutsideTheWindow() {
    const double left = 150;
    const double width = 114.1875;
    const QImage image = draw(IntroAutoReframePainter(QRectF(QPointF(40, 50), QPointF(400, 253)), 200, left, width, 0));
    // The same background spot inside and outside the window: outside is darker.
    const QRgb inside = image.pixel(int(left + 20), 60);
    const QRgb outside = image.pixel(int(left + width + 20), 60);
    QVERIFY(qGray(outside) < qGray(inside));
    // The window's outline is pink.
    const QRgb outline = image.pixel(int(left + width / 2), 50);
    QVERIFY2(near(outline, intro_palette::pink, 60), qPrintable(QColor(outline).name()));
    // Nothing is drawn outside the frame.
    QVERIFY(near(image.pixel(20, 20), kBackground, 2));
}

void TestIntroPainters::importBeamFadesWithTravel() {
    const QPointF centre(220, 150);
    const QPointF tile(60, 150);
    const QColor colour(0xFF, 0x3B, 0x30);
    // Near the tile (the gradient's left edge) the beam shows the colour, less as the dot travels.
    const QRgb start = draw(IntroImportPainter(centre, tile, 0, colour)).pixel(70, 150);
    const QRgb late = draw(IntroImportPainter(centre, tile, 0.9, colour)).pixel(70, 150);
    QVERIFY(qRed(start) - qRed(kBackground.rgb()) > 3 * (qRed(late) - qRed(kBackground.rgb())));
}

void TestIntroPainters::repaintRules() {
    QVERIFY(IntroCanvasPainter(0.2).shouldRepaint(IntroCanvasPainter(0.1)));
    QVERIFY(!IntroCanvasPainter(0.2).shouldRepaint(IntroCanvasPainter(0.2)));
    const QPointF c(220, 150);
    // The import beam repaints for a new travel or tile, not for a new colour alone.
    QVERIFY(!IntroImportPainter(c, {10, 10}, 0.3, Qt::red).shouldRepaint(IntroImportPainter(c, {10, 10}, 0.3, Qt::blue)));
    QVERIFY(IntroImportPainter(c, {10, 10}, 0.4, Qt::red).shouldRepaint(IntroImportPainter(c, {10, 10}, 0.3, Qt::red)));
    QVERIFY(IntroImportPainter(c, {12, 10}, 0.3, Qt::red).shouldRepaint(IntroImportPainter(c, {10, 10}, 0.3, Qt::red)));
    // The reframe drawing follows t alone.
    const QRectF frame(QPointF(40, 50), QPointF(400, 253));
    QVERIFY(!IntroAutoReframePainter(frame, 100, 60, 114, 0.5).shouldRepaint(IntroAutoReframePainter(frame, 120, 70, 114, 0.5)));
}

CUTLOOM_TEST_MAIN(TestIntroPainters)
#include "tst_intro_painters.moc"
