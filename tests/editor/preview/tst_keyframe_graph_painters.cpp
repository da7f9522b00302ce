// The keyframe editor's painters probed pixel by pixel: where easingGraphPoint puts values, the
// diamonds that tell eased keyframes from linear ones, a channel's curve inside its band (a flat
// one along the bottom of it), the sample count over a short span, the playhead drawn only within
// the area, the easing graph's curve and handle dots (also beyond its top), and the repaint rules.

#include "app/model/keyframe_motion.h"
#include "app/editor/preview/keyframe_graph_painters.h"
#include "tests/support/test_environment.h"

#include <QPainter>
#include <set>

using namespace cutloom;

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 120;
constexpr int kLead = 30; // the area is painted this far into a wider image, to see past its edges

// Colours far apart, so that each probe names its role.
KeyframeGraphColours testColours() {
    KeyframeGraphColours c;
    c.primary = QColor(255, 0, 255);
    c.outline = QColor(0, 0, 255);
    c.onSurface = QColor(0, 255, 0);
    c.onSurfaceVariant = QColor(0, 255, 255);
    c.tertiary = QColor(255, 255, 0);
    c.surfaceHighest = QColor(0, 0, 0);
    return c;
}

Keyframe key(qint64 t, double x = 0.5, Easing easing = {}) {
    Keyframe k;
    k.timeMs = t;
    k.x = x;
    k.easing = easing;
    return k;
}

// Keyframes at 0 and 1000 ms drawn from x = 20 to x = 180.
double toX(qint64 t) {
    return 20 + double(t) * 0.16;
}

KeyframeGraphPainter graph(std::vector<Keyframe> keys, std::vector<int> channels, qint64 playhead = -1000) {
    KeyframeGraphPainter p;
    p.keyframes = std::move(keys);
    p.channels = std::move(channels);
    p.segment = 0;
    p.toX = toX;
    p.playheadMs = playhead;
    p.colours = testColours();
    return p;
}

QImage paintGraph(const KeyframeGraphPainter& painter) {
    QImage image(kWidth + 2 * kLead, kHeight, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.translate(kLead, 0);
    painter.paint(p, QSizeF(kWidth, kHeight));
    return image;
}

int distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The mean row of the pixels of a column near `colour` (in the area's coordinates), or -1.
double rowOf(const QImage& image, int x, const QColor& colour) {
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        if (distance(image.pixelColor(x + kLead, y), colour) < 120) {
            sum += y;
            ++count;
        }
    }
    return count == 0 ? -1 : sum / count;
}

// White over the black backdrop, at least at the three quarters of a pixel a 1.5-px line covers.
bool isWhite(const QColor& c) {
    return c.red() > 150 && c.green() > 150 && c.blue() > 150;
}

const QColor kXColour(0xEF, 0x53, 0x50);

// Whether a pixel at or next to the point is near the colour (thin antialiased lines spread).
bool nearColour(const QImage& image, const QPoint& at, const QColor& colour) {
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            const QPoint p = at + QPoint(dx, dy);
            if (image.rect().contains(p) && distance(image.pixelColor(p), colour) < 150)
                return true;
        }
    }
    return false;
}

} // namespace

using Probes = QList<QPair<QPointF, QColor>>; // a point of the easing graph and its expected colour
Q_DECLARE_METATYPE(cutloom::Easing)
Q_DECLARE_METATYPE(Probes)

class TestKeyframeGraphPainters : public QObject {
    Q_OBJECT
private slots:
    void easingGraphPoints_data();
    void easingGraphPoints();
    void channelTable();
    void diamonds_data();
    void diamonds();
    void curvesStayInTheirBand_data();
    void curvesStayInTheirBand();
    void shortSpanGetsThreeSamples_data();
    void shortSpanGetsThreeSamples();
    void playheadOnlyWithinTheArea_data();
    void playheadOnlyWithinTheArea();
    void selectedSegmentIsHighlighted();
    void bezierCurveAndHandles_data();
    void bezierCurveAndHandles();
    void repaints_data();
    void repaints();
};

void TestKeyframeGraphPainters::easingGraphPoints_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<QPointF>("point");
    QTest::newRow("curve start") << 0.0 << 0.0 << QPointF(0, 80);
    QTest::newRow("curve end") << 1.0 << 1.0 << QPointF(96, 16);
    QTest::newRow("top edge") << 0.5 << 1.25 << QPointF(48, 0);
    QTest::newRow("bottom edge") << 1.0 << -0.25 << QPointF(96, 96);
    QTest::newRow("beyond the top") << 0.25 << 1.5 << QPointF(24, -16);
    QTest::newRow("below the bottom") << 0.75 << -0.5 << QPointF(72, 112);
}

void TestKeyframeGraphPainters::easingGraphPoints() {
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(QPointF, point);
    const QPointF got = easingGraphPoint(x, y);
    QVERIFY2(std::abs(got.x() - point.x()) < 1e-9 && std::abs(got.y() - point.y()) < 1e-9,
             qPrintable(QStringLiteral("%1,%2").arg(got.x()).arg(got.y())));
}

void TestKeyframeGraphPainters::channelTable() {
    Keyframe k;
    k.x = 0.1;
    k.y = 0.2;
    k.width = 0.3;
    k.opacity = 0.4;
    k.rotation = 50;
    const std::vector<KeyframeChannel>& channels = keyframeChannels();
    QCOMPARE(int(channels.size()), 5);
    const QStringList names{"x", "y", "scale", "opacity", "rotate"};
    const QList<double> values{0.1, 0.2, 0.3, 0.4, 50};
    const QList<QColor> colours{QColor(0xEF5350), QColor(0x66BB6A), QColor(0x42A5F5), QColor(0xFFCA28),
                                QColor(0xAB47BC)};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(channels[size_t(i)].name, names[i]);
        QCOMPARE(channels[size_t(i)].colour, colours[i]);
        QCOMPARE(keyframeChannelValue(k, i), values[i]);
    }
}

void TestKeyframeGraphPainters::diamonds_data() {
    QTest::addColumn<Easing>("easing");
    QTest::addColumn<bool>("eased");
    QTest::newRow("linear") << Easing{} << false;
    QTest::newRow("ease in") << Easing::forPreset(EasePreset::easeIn) << true;
    QTest::newRow("custom on the diagonal counts as linear") << Easing::custom(0.3, 0.3, 0.7, 0.7) << false;
    QTest::newRow("custom off the diagonal") << Easing::custom(0.3, 0.1, 0.7, 0.9) << true;
}

void TestKeyframeGraphPainters::diamonds() {
    QFETCH(Easing, easing);
    QFETCH(bool, eased);
    const QImage image = paintGraph(graph({key(0, 0.5, easing), key(1000)}, {}));
    const QColor expected = eased ? testColours().primary : testColours().onSurface;
    // The diamond's centre (x, h − 7), and points 3 px toward each of its corners.
    for (const QPoint offset : {QPoint(0, 0), QPoint(3, 0), QPoint(-3, 0), QPoint(0, 3), QPoint(0, -3)}) {
        const QPoint at = QPoint(kLead + 20, kHeight - 7) + offset;
        QVERIFY2(distance(image.pixelColor(at), expected) < 60,
                 qPrintable(
                     QStringLiteral("%1 at %2,%3").arg(image.pixelColor(at).name()).arg(at.x()).arg(at.y())));
    }
    // Outside the diamond's corners (4 px off both ways) only the backdrop.
    QVERIFY(distance(image.pixelColor(kLead + 24, kHeight - 11), expected) > 200);
    QVERIFY(distance(image.pixelColor(kLead + 16, kHeight - 3), expected) > 200);
    // The last keyframe's easing (linear) shapes no segment and shows as linear.
    QVERIFY(distance(image.pixelColor(kLead + 180, kHeight - 7), testColours().onSurface) < 60);
    // Its hairline runs up the whole height.
    QVERIFY(image.pixelColor(kLead + 180, 20).blue() > 0);
}

void TestKeyframeGraphPainters::curvesStayInTheirBand_data() {
    QTest::addColumn<double>("endValue");
    QTest::addColumn<int>("column");
    QTest::addColumn<double>("row");
    // A flat channel (range counted as 1) runs along the band's bottom, h − 18.
    QTest::newRow("flat, start") << 0.5 << 30 << double(kHeight - 18);
    QTest::newRow("flat, middle") << 0.5 << 100 << double(kHeight - 18);
    QTest::newRow("flat, end") << 0.5 << 170 << double(kHeight - 18);
    // 0.5 to 0.9, linear: from the band's bottom to its top (8 px down), halfway in the middle.
    QTest::newRow("rising, start") << 0.9 << 21 << double(kHeight - 18);
    QTest::newRow("rising, middle") << 0.9 << 100 << (kHeight - 26) / 2.0 + 8;
    QTest::newRow("rising, end") << 0.9 << 179 << 8.0;
}

void TestKeyframeGraphPainters::curvesStayInTheirBand() {
    QFETCH(double, endValue);
    QFETCH(int, column);
    QFETCH(double, row);
    const QImage image = paintGraph(graph({key(0, 0.5), key(1000, endValue)}, {0}));
    const double found = rowOf(image, column, kXColour);
    QVERIFY2(found >= 0, "no curve pixel in the column");
    QVERIFY2(std::abs(found - row) <= 1.5,
             qPrintable(QStringLiteral("curve at row %1, not %2").arg(found).arg(row)));
}

void TestKeyframeGraphPainters::shortSpanGetsThreeSamples_data() {
    QTest::addColumn<double>("pixelsPerSecond");
    QTest::addColumn<int>("innerSamples");
    // Sample count n = round(span in px) ÷ 2, at least 2; the inner samples are l = 1 … n − 1.
    QTest::newRow("3 px: at least two intervals") << 3.0 << 1;
    QTest::newRow("5 px: two intervals") << 5.0 << 1;
    QTest::newRow("9 px: four intervals") << 9.0 << 3;
    QTest::newRow("200 px: one hundred intervals") << 200.0 << 99;
}

void TestKeyframeGraphPainters::shortSpanGetsThreeSamples() {
    QFETCH(double, pixelsPerSecond);
    QFETCH(int, innerSamples);
    // The times the painter maps are the keyframes', the playhead's and the samples'.
    std::set<qint64> asked;
    KeyframeGraphPainter p = graph({key(0, 0.1), key(1000, 0.9)}, {0}, -1);
    p.toX = [&asked, pixelsPerSecond](qint64 t) {
        asked.insert(t);
        return 10 + double(t) * pixelsPerSecond / 1000;
    };
    paintGraph(p);
    std::vector<qint64> inner;
    for (const qint64 t : asked) {
        if (t > 0 && t < 1000)
            inner.push_back(t);
    }
    QCOMPARE(int(inner.size()), innerSamples);
    if (innerSamples == 1)
        QCOMPARE(inner.front(), qint64(500));
    if (innerSamples == 99)
        QCOMPARE(inner[4], qint64(50));
}

void TestKeyframeGraphPainters::playheadOnlyWithinTheArea_data() {
    QTest::addColumn<qint64>("playhead");
    QTest::addColumn<int>("x"); // where the playhead maps, in the area's coordinates
    QTest::addColumn<bool>("drawn");
    QTest::newRow("inside") << qint64(500) << 100 << true;
    QTest::newRow("at the left edge") << qint64(-125) << 0 << true;
    QTest::newRow("at the right edge") << qint64(1125) << kWidth << true;
    QTest::newRow("before the left edge") << qint64(-250) << -20 << false;
    QTest::newRow("after the right edge") << qint64(1250) << kWidth + 20 << false;
}

void TestKeyframeGraphPainters::playheadOnlyWithinTheArea() {
    QFETCH(qint64, playhead);
    QFETCH(int, x);
    QFETCH(bool, drawn);
    QCOMPARE(toX(playhead), double(x));
    const QImage image = paintGraph(graph({key(0), key(1000)}, {}, playhead));
    // The painter does not clip: a line past an edge would show in the image beside the area.
    const int probe = kLead + x;
    QCOMPARE(isWhite(image.pixelColor(probe, 60)), drawn);
    QCOMPARE(isWhite(image.pixelColor(probe, 5)), drawn);
}

void TestKeyframeGraphPainters::selectedSegmentIsHighlighted() {
    KeyframeGraphPainter p = graph({key(0), key(500), key(1000)}, {});
    p.segment = 1;
    const QImage image = paintGraph(p);
    // Primary at 12 % over the (black) backdrop inside segment 1, nothing of it in segment 0.
    const QColor inBand = image.pixelColor(kLead + 140, 50);
    const QColor outside = image.pixelColor(kLead + 60, 50);
    QVERIFY2(inBand.red() > 20 && inBand.blue() > 20 && inBand.green() == 0, qPrintable(inBand.name()));
    QCOMPARE(outside.red(), 0);
}

void TestKeyframeGraphPainters::bezierCurveAndHandles_data() {
    QTest::addColumn<Easing>("easing");
    QTest::addColumn<Probes>("probes");
    const KeyframeGraphColours c = testColours();
    const Easing easeIn = Easing::forPreset(EasePreset::easeIn);
    QTest::newRow("ease in") << easeIn
                             << Probes{{easingGraphPoint(0.5, evaluateEasing(easeIn, 0.5)), c.primary},
                                       {easingGraphPoint(0.8, evaluateEasing(easeIn, 0.8)), c.primary},
                                       {easingGraphPoint(0.42, 0), c.tertiary},
                                       {easingGraphPoint(1, 1) + QPointF(-2, 0), c.tertiary},
                                       // the diagonal is no part of an eased curve
                                       {easingGraphPoint(0.5, 0.5), c.surfaceHighest}};
    // Control points at y = 1.5, 16 px above the area: the dots are drawn there, outside, and the
    // curve peaks near 1.3 (at x ≈ 0.65), above the top edge too.
    const Easing high = Easing::custom(0.25, 1.5, 0.75, 1.5);
    QTest::newRow("handles above the area")
        << high
        << Probes{{easingGraphPoint(0.25, 1.5), c.tertiary},
                  {easingGraphPoint(0.75, 1.5), c.tertiary},
                  {easingGraphPoint(0.65, evaluateEasing(high, 0.65)), c.primary},
                  // the first handle's line, from (0, 80) up to its dot
                  {QPointF(12, 32), c.onSurfaceVariant}};
}

void TestKeyframeGraphPainters::bezierCurveAndHandles() {
    QFETCH(Easing, easing);
    QFETCH(Probes, probes);
    constexpr int kAbove = 24;
    QImage image(96, 96 + 2 * kAbove, QImage::Format_ARGB32);
    image.fill(Qt::black);
    {
        QPainter p(&image);
        p.translate(0, kAbove);
        BezierEasePainter{easing, testColours()}.paint(p);
    }
    // Above the area, only what reaches beyond its top edge is drawn.
    if (easing.y1 <= 1.25)
        QVERIFY(distance(image.pixelColor(48, kAbove - 8), Qt::black) == 0);
    for (const auto& [point, colour] : probes) {
        const QPoint at = (point + QPointF(0, kAbove)).toPoint();
        QVERIFY2(nearColour(image, at, colour), qPrintable(QStringLiteral("%1 at %2,%3, not %4")
                                                               .arg(image.pixelColor(at).name())
                                                               .arg(point.x())
                                                               .arg(point.y())
                                                               .arg(colour.name())));
    }
}

void TestKeyframeGraphPainters::repaints_data() {
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("repaint");
    QTest::newRow("same inputs") << 0 << false;
    QTest::newRow("keyframe moved") << 1 << true;
    QTest::newRow("segment") << 2 << true;
    QTest::newRow("playhead") << 3 << true;
    QTest::newRow("channel dropped") << 4 << true;
    QTest::newRow("bezier: same easing") << 10 << false;
    QTest::newRow("bezier: a control value") << 11 << true;
    QTest::newRow("bezier: the preset alone") << 12 << true;
}

void TestKeyframeGraphPainters::repaints() {
    QFETCH(int, change);
    QFETCH(bool, repaint);
    if (change < 10) {
        const KeyframeGraphPainter before = graph({key(0, 0.1), key(500, 0.4), key(1000, 0.9)}, {0, 3}, 200);
        KeyframeGraphPainter after = before;
        if (change == 1)
            after.keyframes[1].timeMs = 510;
        if (change == 2)
            after.segment = 1;
        if (change == 3)
            after.playheadMs = 210;
        if (change == 4)
            after.channels = {0};
        QCOMPARE(after.shouldRepaint(before), repaint);
    } else {
        const BezierEasePainter before{Easing::forPreset(EasePreset::easeOut), testColours()};
        BezierEasePainter after = before;
        if (change == 11)
            after.easing.x2 = 0.6;
        if (change == 12)
            after.easing.preset = EasePreset::custom;
        QCOMPARE(after.shouldRepaint(before), repaint);
    }
}

CUTLOOM_TEST_MAIN(TestKeyframeGraphPainters)
#include "tst_keyframe_graph_painters.moc"
