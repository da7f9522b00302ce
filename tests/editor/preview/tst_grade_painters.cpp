// The grading panel's painters probed pixel by pixel: the tone curve runs where the curve function
// says with a dot on every point over a translucent square, the colour pad's hues turn clockwise
// from blue at the right, its centre is greyed and its handle sits where x and y put it, and when
// each painter asks for a repaint.

#include "app/editor/preview/grade_painters.h"
#include "app/render/tone_curve.h"
#include "tests/support/test_environment.h"

#include <QPainter>

using namespace cutloom;

namespace {

constexpr int kSide = 100;
constexpr int kMargin = 10; // the square is painted inset so that the dots on its corners show whole
const QColor kCurveColour(255, 0, 0);

QImage paintCurve(const std::vector<CurvePoint>& points) {
    QImage image(kSide + 2 * kMargin, kSide + 2 * kMargin, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(kMargin, kMargin);
    ToneCurvePainter{points, kCurveColour}.paint(painter, kSide);
    return image;
}

bool isCurveColour(const QColor& c) {
    return c.red() > 180 && c.green() < 90 && c.blue() < 90 && c.alpha() > 180;
}

// The mean row (in the square's coordinates) of the curve-coloured pixels of a column, or -1.
double curveRowAt(const QImage& image, int column) {
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        if (isCurveColour(image.pixelColor(column + kMargin, y))) {
            sum += y - kMargin;
            ++count;
        }
    }
    return count == 0 ? -1 : sum / count;
}

constexpr int kPad = 84;

QImage paintPad(double x, double y) {
    QImage image(kPad, kPad, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    XyPadPainter{x, y}.paint(painter, QSizeF(kPad, kPad));
    return image;
}

bool isWhite(const QColor& c) {
    return c.red() > 235 && c.green() > 235 && c.blue() > 235;
}

// The distance between two hues in degrees, around the circle.
int hueDistance(int a, int b) {
    const int d = std::abs(a - b) % 360;
    return std::min(d, 360 - d);
}

} // namespace

using Points = std::vector<CurvePoint>;
Q_DECLARE_METATYPE(Points)

class TestGradePainters : public QObject {
    Q_OBJECT
private slots:
    void curveRunsThroughItsValues_data();
    void curveRunsThroughItsValues();
    void curveHasADotOnEveryPoint();
    void curveSquareIsTranslucentBlack();
    void padHandle_data();
    void padHandle();
    void padHuesTurnClockwise_data();
    void padHuesTurnClockwise();
    void padCentreIsGreyed();
    void repaints_data();
    void repaints();
};

void TestGradePainters::curveRunsThroughItsValues_data() {
    QTest::addColumn<Points>("points");
    QTest::addColumn<int>("column");
    QTest::addColumn<double>("row");
    const Points identity{{0, 0}, {1, 1}};
    for (const int column : {10, 30, 50, 70, 90}) {
        QTest::addRow("identity at %d lies on the diagonal", column)
            << identity << column << double(kSide - column);
    }
    // A point lifted to 0.8 in the middle: the curve bows above the diagonal.
    const Points lifted{{0, 0}, {0.5, 0.8}, {1, 1}};
    for (const int column : {20, 50, 80}) {
        QTest::addRow("lifted at %d", column)
            << lifted << column << (1 - evaluateToneCurve(lifted, column / double(kSide))) * kSide;
    }
    QTest::newRow("lifted passes through its point") << lifted << 50 << 20.0;
}

void TestGradePainters::curveRunsThroughItsValues() {
    QFETCH(Points, points);
    QFETCH(int, column);
    QFETCH(double, row);
    const QImage image = paintCurve(points);
    const double found = curveRowAt(image, column);
    QVERIFY2(found >= 0, "no curve pixel in the column");
    QVERIFY2(std::abs(found - row) <= 2,
             qPrintable(QStringLiteral("curve at row %1, not %2").arg(found).arg(row)));
}

void TestGradePainters::curveHasADotOnEveryPoint() {
    // A zigzag, so the curve's line passes each point at a slant; the dot is what covers all four
    // sides of a point 3 px away.
    const Points points{{0, 0}, {0.3, 0.7}, {0.6, 0.2}, {1, 1}};
    const QImage image = paintCurve(points);
    for (const CurvePoint& p : points) {
        const QPoint centre(kMargin + qRound(p.x * kSide), kMargin + qRound((1 - p.y) * kSide));
        for (const QPoint offset : {QPoint(3, 0), QPoint(-3, 0), QPoint(0, 3), QPoint(0, -3)}) {
            const QPoint at = centre + offset;
            QVERIFY2(isCurveColour(image.pixelColor(at)),
                     qPrintable(QStringLiteral("no dot at %1,%2 beside point %3,%4")
                                    .arg(at.x())
                                    .arg(at.y())
                                    .arg(p.x)
                                    .arg(p.y)));
        }
    }
    // Away from every point the line alone is thinner than the dots.
    const int column = 45;
    const double row = curveRowAt(image, column);
    QVERIFY(row >= 0);
    QVERIFY(!isCurveColour(image.pixelColor(kMargin + column, kMargin + qRound(row) + 3)));
}

void TestGradePainters::curveSquareIsTranslucentBlack() {
    const QImage image = paintCurve({{0, 0}, {1, 1}});
    // Off the grid lines, the diagonal and the curve.
    const QColor inside = image.pixelColor(kMargin + 40, kMargin + 10);
    QVERIFY2(std::abs(inside.alpha() - 138) <= 2, qPrintable(QString::number(inside.alpha())));
    QCOMPARE(inside.red(), 0);
    // A grid line at a quarter: white at alpha 61 over the black.
    const QColor grid = image.pixelColor(kMargin + 40, kMargin + 25);
    QVERIFY2(grid.alpha() > inside.alpha() && grid.red() > 20, qPrintable(grid.name(QColor::HexArgb)));
    // Outside the square nothing is painted.
    QCOMPARE(image.pixelColor(kMargin + 40, kMargin + kSide + 6).alpha(), 0);
}

void TestGradePainters::padHandle_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<QPoint>("handle");
    QTest::newRow("(1, 0) on the right rim") << 1.0 << 0.0 << QPoint(kPad - 3, kPad / 2);
    QTest::newRow("(0, 1) on the top rim") << 0.0 << 1.0 << QPoint(kPad / 2, 2);
    QTest::newRow("(-1, 0) on the left rim") << -1.0 << 0.0 << QPoint(2, kPad / 2);
    QTest::newRow("(0, -1) on the bottom rim") << 0.0 << -1.0 << QPoint(kPad / 2, kPad - 3);
    QTest::newRow("(0.5, 0.5) up and right") << 0.5 << 0.5 << QPoint(kPad / 2 + 21, kPad / 2 - 21);
}

void TestGradePainters::padHandle() {
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(QPoint, handle);
    const QImage image = paintPad(x, y);
    QVERIFY2(isWhite(image.pixelColor(handle)), qPrintable(image.pixelColor(handle).name()));
    // The mirrored place holds no handle.
    const QPoint mirrored(kPad - 1 - handle.x(), kPad - 1 - handle.y());
    QVERIFY2(!isWhite(image.pixelColor(mirrored)), qPrintable(image.pixelColor(mirrored).name()));
    // The black ring 6 px out from the handle's centre.
    const QPointF centre(kPad / 2.0 + x * kPad / 2.0, kPad / 2.0 - y * kPad / 2.0);
    const QPoint ring = QPointF(centre.x() - 6, centre.y()).toPoint() + QPoint(x < 0 ? 12 : 0, 0);
    const QColor ringColour =
        image.pixelColor(std::clamp(ring.x(), 0, kPad - 1), std::clamp(ring.y(), 0, kPad - 1));
    QVERIFY2(ringColour.lightness() < 150, qPrintable(ringColour.name()));
}

void TestGradePainters::padHuesTurnClockwise_data() {
    QTest::addColumn<QPoint>("probe");
    QTest::addColumn<int>("hue");
    // A few pixels in from the rim, where the grey over the sweep has nearly faded out.
    QTest::newRow("blue at the right") << QPoint(kPad - 6, kPad / 2) << 240;
    QTest::newRow("green-cyan at the top") << QPoint(kPad / 2, 5) << 150;
    QTest::newRow("yellow at the left") << QPoint(5, kPad / 2) << 60;
    QTest::newRow("magenta-red at the bottom") << QPoint(kPad / 2, kPad - 6) << 330;
    QTest::newRow("a quarter of the way on, below right") << QPoint(kPad / 2 + 26, kPad / 2 + 26) << 285;
}

void TestGradePainters::padHuesTurnClockwise() {
    QFETCH(QPoint, probe);
    QFETCH(int, hue);
    const QColor colour = paintPad(0, 0).pixelColor(probe);
    QVERIFY2(colour.alpha() == 255, qPrintable(colour.name(QColor::HexArgb)));
    QVERIFY2(colour.hslSaturationF() > 0.3, qPrintable(colour.name()));
    QVERIFY2(
        hueDistance(colour.hslHue(), hue) <= 12,
        qPrintable(QStringLiteral("hue %1, not %2 (%3)").arg(colour.hslHue()).arg(hue).arg(colour.name())));
}

void TestGradePainters::padCentreIsGreyed() {
    const QImage image = paintPad(1, 0); // the handle out of the way
    const QColor centre = image.pixelColor(kPad / 2, kPad / 2);
    QVERIFY2(std::abs(centre.red() - 0x42) <= 6 && std::abs(centre.green() - 0x42) <= 6 &&
                 std::abs(centre.blue() - 0x42) <= 6,
             qPrintable(centre.name()));
    // Outside the disc (the area's corner) nothing is painted.
    QCOMPARE(image.pixelColor(1, 1).alpha(), 0);
}

void TestGradePainters::repaints_data() {
    QTest::addColumn<bool>("curve"); // which painter
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("repaint");
    QTest::newRow("curve unchanged") << true << 0 << false;
    QTest::newRow("curve point moved") << true << 1 << true;
    QTest::newRow("curve point added") << true << 2 << true;
    QTest::newRow("curve colour") << true << 3 << true;
    QTest::newRow("pad unchanged") << false << 0 << false;
    QTest::newRow("pad x") << false << 1 << true;
    QTest::newRow("pad y") << false << 2 << true;
}

void TestGradePainters::repaints() {
    QFETCH(bool, curve);
    QFETCH(int, change);
    QFETCH(bool, repaint);
    if (curve) {
        const ToneCurvePainter before{{{0, 0}, {0.5, 0.6}, {1, 1}}, kCurveColour};
        ToneCurvePainter after = before;
        if (change == 1)
            after.points[1].y = 0.61;
        if (change == 2)
            after.points.insert(after.points.begin() + 1, CurvePoint{0.2, 0.3});
        if (change == 3)
            after.colour = Qt::green;
        QCOMPARE(after.shouldRepaint(before), repaint);
    } else {
        const XyPadPainter before{0.2, -0.3};
        XyPadPainter after = before;
        if (change == 1)
            after.x = 0.25;
        if (change == 2)
            after.y = -0.35;
        QCOMPARE(after.shouldRepaint(before), repaint);
    }
}

CUTLOOM_TEST_MAIN(TestGradePainters)
#include "tst_grade_painters.moc"
