// The framing maths: the crop window kept for a centre, the centre a drag leads to, the picture
// fitted into a preview area and the ratios of the reel aspects.

#include "app/model/crop_geometry.h"
#include "tests/support/test_environment.h"

#include <cmath>

using namespace cutloom;

// Lets the aspect be stored in a QVariant, which is how Qt Test keeps the columns of
// aspectRatios_data. The macro has to stand outside any namespace and before the first use of the
// type as a column.
Q_DECLARE_METATYPE(ReelAspect)

namespace {

constexpr double kLandscape = 1920.0 / 1080.0;
constexpr double kPortrait = 1080.0 / 1920.0;

// The tolerance is absolute, for window shares and for pixels alike. A NaN on either side makes
// the result false, so an unexpected NaN fails the test.
bool close(double a, double b) { return std::abs(a - b) < 1e-4; }

QString describe(const QRectF& r) {
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
}

// A macro, not a function, because QVERIFY2 returns from the function it stands in: here that ends
// the test method itself. The arguments are evaluated once for each use, so pass only expressions
// that may be repeated.
#define EXPECT_RECT(actual, expected)                                                                     \
    QVERIFY2(close((actual).left(), (expected).left()) && close((actual).top(), (expected).top()) &&      \
                 close((actual).width(), (expected).width()) && close((actual).height(), (expected).height()), \
             qPrintable(describe(actual) + " != " + describe(expected)))

}  // namespace

// Qt Test pairs each slot with the one of the same name ending in _data: it runs that one first to
// fill the table, then the test once for every row. Renaming one of a pair breaks the link.
class TestCropGeometry : public QObject {
    Q_OBJECT
private slots:
    void cropRect_data();
    void cropRect();
    void notANumberRatioStaysNotANumber();
    void drag_data();
    void drag();
    void dragWithoutMovementKeepsTheCentre_data();
    void dragWithoutMovementKeepsTheCentre();
    void fit_data();
    void fit();
    void aspectRatios_data();
    void aspectRatios();
};

void TestCropGeometry::cropRect_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("source");
    QTest::addColumn<double>("target");
    QTest::addColumn<QRectF>("expected");
    // The share of a 16:9 picture's width that a 9:16 window of full height covers: 0.5625 /
    // 1.7778.
    const double narrow = (9.0 / 16.0) / (16.0 / 9.0);  // 0.31640625
    // The free width is 1 - 0.31640625 = 0.68359375, and half of it lies left of the window:
    // 0.341796875.
    QTest::newRow("16:9 to 9:16, centred") << 0.5 << 0.5 << 16.0 / 9.0 << 9.0 / 16.0
                                           << QRectF(0.341796875, 0, narrow, 1);
    QTest::newRow("16:9 to 16:9 keeps the whole picture") << 0.5 << 0.5 << 16.0 / 9.0 << 16.0 / 9.0
                                                          << QRectF(0, 0, 1, 1);
    QTest::newRow("whole picture ignores the centre") << 0.1 << 0.9 << 16.0 / 9.0 << 16.0 / 9.0 << QRectF(0, 0, 1, 1);
    // Clamped to 1, x puts the whole free width on the left, so the window starts at 0.68359375
    // and ends at 1.
    QTest::newRow("x 2 is clamped to the right edge") << 2.0 << 0.5 << 16.0 / 9.0 << 9.0 / 16.0
                                                      << QRectF(1 - narrow, 0, narrow, 1);
    QTest::newRow("x -3 is clamped to the left edge") << -3.0 << 0.5 << 16.0 / 9.0 << 9.0 / 16.0
                                                      << QRectF(0, 0, narrow, 1);
    QTest::newRow("1920x1080, x 0: left edge") << 0.0 << 0.5 << kLandscape << 9.0 / 16.0 << QRectF(0, 0, narrow, 1);
    QTest::newRow("1920x1080, x 1: right edge") << 1.0 << 0.5 << kLandscape << 9.0 / 16.0
                                                << QRectF(1 - narrow, 0, narrow, 1);
    // x is a share of the free width and not the middle of the window: 0.25 * 0.68359375 gives a
    // left edge of 0.1708984375. With no free height, y has no effect, as the row with y 1
    // confirms.
    QTest::newRow("1920x1080, y 0: full height") << 0.25 << 0.0 << kLandscape << 9.0 / 16.0
                                                 << QRectF(0.25 * (1 - narrow), 0, narrow, 1);
    QTest::newRow("1920x1080, y 1: full height") << 0.25 << 1.0 << kLandscape << 9.0 / 16.0
                                                 << QRectF(0.25 * (1 - narrow), 0, narrow, 1);
    QTest::newRow("1080x1920 at 9:16 covers everything") << 0.0 << 1.0 << kPortrait << 9.0 / 16.0
                                                         << QRectF(0, 0, 1, 1);
    // The same sum turned by a quarter: the window takes the full width and 0.31640625 of the
    // height, and y 1 moves it to the bottom.
    QTest::newRow("portrait source, landscape reel, bottom") << 0.5 << 1.0 << kPortrait << 16.0 / 9.0
                                                             << QRectF(0, 1 - narrow, 1, narrow);
    // Width 1 / 1.7778 = 0.5625, which leaves 0.4375 free and 0.21875 on each side.
    QTest::newRow("16:9 to 1:1") << 0.5 << 0.5 << 16.0 / 9.0 << 1.0 << QRectF(0.21875, 0, 0.5625, 1);
    // Width 0.8 / 1.7778 = 0.45; two thirds of the free 0.55 give a left edge of about 0.3667.
    QTest::newRow("16:9 to 4:5, right third") << 2.0 / 3 << 0.5 << 16.0 / 9.0 << 0.8
                                              << QRectF((1 - 0.45) * 2 / 3, 0, 0.45, 1);
    QTest::newRow("a centre that is no number counts as the middle") << qQNaN() << 0.5 << 16.0 / 9.0 << 9.0 / 16.0
                                                                     << QRectF(0.341796875, 0, narrow, 1);
}

void TestCropGeometry::cropRect() {
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, source);
    QFETCH(double, target);
    QFETCH(QRectF, expected);
    const QRectF rect = cropRectForAspect(x, y, source, target);
    EXPECT_RECT(rect, expected);
    // A tighter check than EXPECT_RECT, which would let a window stick out by almost 1e-4. The
    // 1e-12 only allows for rounding when left and width are added.
    QVERIFY(rect.left() >= 0 && rect.right() <= 1 + 1e-12 && rect.top() >= 0 && rect.bottom() <= 1 + 1e-12);
}

// Unlike a centre, a ratio that is not a number has no replacement value: it passes through to the
// window. std::isnan is needed because a NaN never compares equal.
void TestCropGeometry::notANumberRatioStaysNotANumber() {
    const QRectF fromSource = cropRectForAspect(0.5, 0.5, qQNaN(), 9.0 / 16.0);
    QVERIFY(std::isnan(fromSource.width()));
    QVERIFY(std::isnan(fromSource.height()));
    const QRectF fromTarget = cropRectForAspect(0.5, 0.5, 16.0 / 9.0, qQNaN());
    QVERIFY(std::isnan(fromTarget.width()));
    QVERIFY(std::isnan(fromTarget.left()));
}

void TestCropGeometry::drag_data() {
    QTest::addColumn<QRectF>("window");
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dy");
    QTest::addColumn<QPointF>("expected");
    // The drag rows undo the crop sum: the new centre is the moved edge divided by the free side,
    // then clamped to 0 to 1.
    const QRectF tall = cropRectForAspect(0.5, 0.5, kLandscape, 9.0 / 16.0);
    const double freeWidth = 1 - tall.width();
    // (0.341796875 + 0.1) / 0.68359375 is about 0.6463. A tenth of the picture thus moves the
    // centre by more than a tenth, because the centre counts in free width.
    QTest::newRow("right by a tenth") << tall << 0.1 << 0.0 << QPointF((tall.left() + 0.1) / freeWidth, 0.5);
    QTest::newRow("left by a tenth") << tall << -0.1 << 0.0 << QPointF((tall.left() - 0.1) / freeWidth, 0.5);
    // 0.8418 / 0.6836 is about 1.23, which is clamped to 1.
    QTest::newRow("past the right edge") << tall << 0.5 << 0.0 << QPointF(1, 0.5);
    QTest::newRow("past the left edge") << tall << -0.9 << 0.0 << QPointF(0, 0.5);
    QTest::newRow("full height: y stays the middle") << tall << 0.0 << 0.3 << QPointF(0.5, 0.5);
    QTest::newRow("full width: x stays the middle")
        << cropRectForAspect(0.5, 0.2, kPortrait, 16.0 / 9.0) << 0.4 << 0.0 << QPointF(0.5, 0.2);
    // The top edge starts at 0.2 * 0.68359375; moved by 0.1 and divided by the free height, it
    // gives about 0.346.
    QTest::newRow("full width, down")
        << cropRectForAspect(0.5, 0.2, kPortrait, 16.0 / 9.0) << 0.0 << 0.1
        << QPointF(0.5, (0.2 * (1 - 0.31640625) + 0.1) / (1 - 0.31640625));
    QTest::newRow("1080x1920 at 9:16 gives the middle")
        << cropRectForAspect(0.5, 0.5, kPortrait, 9.0 / 16.0) << 0.2 << -0.3 << QPointF(0.5, 0.5);
    // Each side has 0.5 free, and both edges move to 0.25: left from 0.2 and top from 0.3.
    QTest::newRow("both ways on a square window")
        << QRectF(0.2, 0.3, 0.5, 0.5) << 0.05 << -0.05 << QPointF(0.25 / 0.5, 0.25 / 0.5);
    // Rounding noise left by the ratio division must not read as a free side.
    QTest::newRow("a window short of the whole width by noise")
        << QRectF(0, 0, 1 - 1e-15, 0.5) << 0.3 << 0.0 << QPointF(0.5, 0);
}

void TestCropGeometry::drag() {
    QFETCH(QRectF, window);
    QFETCH(double, dx);
    QFETCH(double, dy);
    QFETCH(QPointF, expected);
    const QPointF centre = cropPositionFromDrag(window, dx, dy);
    QVERIFY2(close(centre.x(), expected.x()) && close(centre.y(), expected.y()),
             qPrintable(QStringLiteral("(%1, %2)").arg(centre.x()).arg(centre.y())));
}

void TestCropGeometry::dragWithoutMovementKeepsTheCentre_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    // y is 0.5 in every row because the window has the full height, and a side without room comes
    // back as the middle.
    QTest::newRow("left") << 0.0 << 0.5;
    QTest::newRow("a quarter") << 0.25 << 0.5;
    QTest::newRow("right") << 1.0 << 0.5;
}

void TestCropGeometry::dragWithoutMovementKeepsTheCentre() {
    QFETCH(double, x);
    QFETCH(double, y);
    // A round trip: the crop turns the centre into a window, and a drag of nothing has to recover
    // it as left / (1 - width). A mismatch would make the picture jump when a drag begins.
    const QPointF centre = cropPositionFromDrag(cropRectForAspect(x, y, kLandscape, 9.0 / 16.0), 0, 0);
    QVERIFY(close(centre.x(), x));
    QCOMPARE(centre.y(), 0.5);
}

void TestCropGeometry::fit_data() {
    QTest::addColumn<QSizeF>("area");
    QTest::addColumn<double>("aspect");
    QTest::addColumn<QRectF>("expected");
    QTest::newRow("same shape") << QSizeF(1600, 900) << 16.0 / 9.0 << QRectF(0, 0, 1600, 900);
    // 400 / (16 / 9) = 225 high, and the remaining 75 is split into two bars of 37.5.
    QTest::newRow("taller area: bars above and below") << QSizeF(400, 300) << 16.0 / 9.0
                                                       << QRectF(0, 37.5, 400, 225);
    // 900 * 9 / 16 = 506.25 wide, which leaves (1600 - 506.25) / 2 = 546.875 on each side.
    QTest::newRow("wider area: bars left and right") << QSizeF(1600, 900) << 9.0 / 16.0
                                                     << QRectF(546.875, 0, 506.25, 900);
    QTest::newRow("square picture in a tall area") << QSizeF(100, 300) << 1.0 << QRectF(0, 100, 100, 100);
    // This row and the two after it expect an all-zero rectangle, so neither a division by zero
    // nor a NaN may reach the result.
    QTest::newRow("empty area") << QSizeF(0, 300) << 16.0 / 9.0 << QRectF();
    QTest::newRow("no ratio") << QSizeF(400, 300) << 0.0 << QRectF();
    QTest::newRow("ratio not a number") << QSizeF(400, 300) << qQNaN() << QRectF();
}

void TestCropGeometry::fit() {
    QFETCH(QSizeF, area);
    QFETCH(double, aspect);
    QFETCH(QRectF, expected);
    EXPECT_RECT(fitPictureRect(area, aspect), expected);
}

void TestCropGeometry::aspectRatios_data() {
    QTest::addColumn<ReelAspect>("aspect");
    QTest::addColumn<double>("ratio");
    QTest::newRow("9:16") << ReelAspect::portrait9x16 << 0.5625;
    QTest::newRow("1:1") << ReelAspect::square1x1 << 1.0;
    QTest::newRow("4:5") << ReelAspect::portrait4x5 << 0.8;
    QTest::newRow("16:9") << ReelAspect::landscape16x9 << 16.0 / 9.0;
}

void TestCropGeometry::aspectRatios() {
    QFETCH(ReelAspect, aspect);
    QFETCH(double, ratio);
    QVERIFY(close(aspectRatioOf(aspect), ratio));
}

// The moc include after this line is needed because a class with Q_OBJECT is defined in a source
// file, not a header.
CUTLOOM_TEST_MAIN(TestCropGeometry)
#include "tst_crop_geometry.moc"
