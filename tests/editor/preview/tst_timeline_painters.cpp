// The timeline ruler and clip waveform painters, probed pixel by pixel on offscreen images: tick
// steps and their labels, the track separators, the marked range, the in/out brackets, the markers;
// painting only an exposed part gives the same pixels there as painting everything and touches
// nothing else; the waveform bars' heights and placement, bars of a source without peaks, one
// drawing call per paint; and when each painter asks for a repaint.

#include "app/editor/preview/timeline_painters.h"
#include "tests/support/test_environment.h"

#include <QPaintEngine>
#include <QPainter>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Paints rulers and waveforms onto opaque black images and compares pixels with colours worked out
// by hand, or a partial paint with a whole one. The helpers come first: blank images, the two
// paint wrappers, tolerant and exact comparison, and a paint device that counts calls instead of
// drawing. Each test sets the public fields of a painter, paints once or twice and probes the
// result. The repaint tests draw nothing and compare two painters through shouldRepaint. The ruler
// colours have channels of 0 or 255, so a probed pixel tells which colour was painted and how
// strongly.
const QColor kPrimary(255, 0, 255);
const QColor kOutline(0, 255, 0);
const QColor kOutlineVariant(0, 0, 255);
// Not part of rulerColours(), so the painter must bring this marker colour itself.
const QColor kAmber(0xFF, 0xC1, 0x07);
const QColor kBar(255, 255, 255);

TimelineRulerColours rulerColours() { return {kPrimary, kOutline, kOutlineVariant}; }

// `colour` at `alpha` over black.
QColor overBlack(const QColor& colour, double alpha) {
    // Over black, blending comes down to channel times alpha. Amber at 0.4 gives (102, 77, 3).
    return QColor(qRound(colour.red() * alpha), qRound(colour.green() * alpha), qRound(colour.blue() * alpha));
}

bool near(const QColor& a, const QColor& b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QString describe(const QColor& c) { return QStringLiteral("(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue()); }

// A macro and not a function, because QVERIFY2 returns from the function it stands in: here a
// failed pixel ends the test itself and is reported at the line of the probe. The arguments are
// evaluated more than once, so they must have no side effects.
#define EXPECT_PIXEL(image, x, y, colour)                                                                    \
    QVERIFY2(near((image).pixelColor(x, y), colour),                                                         \
             qPrintable(QStringLiteral("pixel %1,%2 is %3, wanted %4")                                      \
                            .arg(x)                                                                          \
                            .arg(y)                                                                          \
                            .arg(describe((image).pixelColor(x, y)), describe(colour))))

QImage blank(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // Opaque black, so an untouched pixel equals qRgb(0, 0, 0) exactly. The tests for painting
    // outside the exposed part rely on that.
    image.fill(Qt::black);
    return image;
}

QImage paintRuler(const TimelineRulerPainter& ruler, QSize size, std::optional<QRectF> exposed = std::nullopt) {
    QImage image = blank(size.width(), size.height());
    QPainter painter(&image);
    // The painter is told the full size even for a partial paint; only the exposed rectangle
    // differs. Without one, the whole area counts as exposed.
    ruler.paint(painter, QSizeF(size), exposed.value_or(QRectF(QPointF(0, 0), QSizeF(size))));
    return image;
}

QImage paintWaveform(const ClipWaveformPainter& waveform, QSize size, double fromX, double toX) {
    QImage image = blank(size.width(), size.height());
    QPainter painter(&image);
    waveform.paint(painter, QSizeF(size), fromX, toX);
    return image;
}

// The first pixel where two images differ inside `rect`, as text; empty when they agree.
QString firstDifference(const QImage& a, const QImage& b, const QRect& rect) {
    // Compares exactly, without tolerance. The rectangle must lie inside both images, and an empty
    // one runs no loop and counts as agreement, so callers have to make sure there is something to
    // compare.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                return QStringLiteral("at %1,%2: %3 against %4")
                    .arg(x)
                    .arg(y)
                    .arg(describe(a.pixelColor(x, y)), describe(b.pixelColor(x, y)));
            }
        }
    }
    return {};
}

// Where runs of `colour` start along row `y`.
QList<int> columnsIn(const QImage& image, int y, const QColor& colour) {
    // Starts as false so that a run beginning in column 0 is found too. A run several pixels wide
    // is reported once, by its leftmost column.
    QList<int> found;
    bool previous = false;
    for (int x = 0; x < image.width(); ++x) {
        const bool here = near(image.pixelColor(x, y), colour);
        if (here && !previous) found << x;
        previous = here;
    }
    return found;
}

// A ruler with something of every kind, for comparing a partial paint with a whole one.
TimelineRulerPainter busyRuler() {
    TimelineRulerPainter ruler;
    ruler.pixelsPerSecond = 60;
    // The fractional height puts the later separators on half rows: 22 + 50 + 33.5 = 105.5.
    // Partial and whole paints must round or blend them alike.
    ruler.trackHeights = {50, 33.5, 40};
    ruler.colours = rulerColours();
    // At 60 px a second the range and its two marks lie at x = 90 and x = 372.
    ruler.markedRange = std::pair<qint64, qint64>(1500, 6200);
    ruler.inMark = 1500;
    ruler.outMark = 6200;
    // 2345 ms lies at x = 140.7.
    ruler.markers = std::make_shared<const std::vector<qint64>>(std::vector<qint64>{0, 2345, 8000, 9990});
    return ruler;
}

// The rows a bar covers, first to last.
using Spans = QList<QPair<int, int>>;

// Peaks at 50 a second; at 10 ms a pixel each 2-px bar covers exactly one peak.
std::shared_ptr<const WaveformPeaks> peaksOf(const QByteArray& bytes) {
    // Each call makes a new object, even for equal bytes. The waveform repaint test depends on
    // that.
    return std::make_shared<const WaveformPeaks>(WaveformPeaks{50, bytes});
}

// A paint device that counts what its painter draws.
class CountingEngine : public QPaintEngine {
public:
    // Claiming every feature keeps QPainter from emulating some itself, which would turn one
    // drawing call into others and spoil the counts.
    CountingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    // QPainter stays inactive if begin returns false, and then nothing would be counted.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    // Both overloads count, so the result is the same whether the bars come as QRectF or as QRect.
    // A call adds one to rectCalls however many rectangles it carries.
    void drawRects(const QRectF*, int count) override {
        ++rectCalls;
        rects += count;
    }
    void drawRects(const QRect*, int count) override {
        ++rectCalls;
        rects += count;
    }
    // Bars drawn as a filled path or as polygons end up here, where the test expects zero.
    void drawPath(const QPainterPath&) override { ++otherCalls; }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { ++otherCalls; }
    Type type() const override { return QPaintEngine::User; }
    int rectCalls = 0;
    int rects = 0;
    int otherCalls = 0;
};

class CountingDevice : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return &engine; }
    // Mutable because paintEngine() is const but has to hand out a pointer through which the
    // engine can be changed.
    mutable CountingEngine engine;

protected:
    // QPainter asks the device for its size and resolution when it begins. 2000 x 100 is the tile
    // that barsInOneCall paints.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth: return 2000;
        case PdmHeight: return 100;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        // Qt divides this metric by the same scale to get the ratio, so a plain 1 here would give
        // a ratio close to zero.
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }
};

}  // namespace

class TestTimelinePainters : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // As each _data slot fills the table for the slot named without the suffix, renaming one means
    // renaming both.
    void tickSteps_data();
    void tickSteps();
    void ticksAndLabels_data();
    void ticksAndLabels();
    void hairlines_data();
    void hairlines();
    void markedRange_data();
    void markedRange();
    void brackets_data();
    void brackets();
    void markers();
    void exposedPartEqualsWholePaint_data();
    void exposedPartEqualsWholePaint();
    void rulerRepaints_data();
    void rulerRepaints();

    void barHeights_data();
    void barHeights();
    void barsWithoutPeaks_data();
    void barsWithoutPeaks();
    void barRangeEqualsWholePaint_data();
    void barRangeEqualsWholePaint();
    void barsInOneCall_data();
    void barsInOneCall();
    void waveformRepaints_data();
    void waveformRepaints();
};

// Pairs just on and just below each limit show that the limits are inclusive: 120 still gives one
// second and 119.9 two, 40 still gives two and 39.99 five. Below that the step stays at five
// seconds, even at 5 px a second.
void TestTimelinePainters::tickSteps_data() {
    QTest::addColumn<double>("pixelsPerSecond");
    QTest::addColumn<qint64>("step");
    QTest::newRow("400") << 400.0 << qint64(1000);
    QTest::newRow("120") << 120.0 << qint64(1000);
    QTest::newRow("119.9") << 119.9 << qint64(2000);
    QTest::newRow("40") << 40.0 << qint64(2000);
    QTest::newRow("39.99") << 39.99 << qint64(5000);
    QTest::newRow("5") << 5.0 << qint64(5000);
}

void TestTimelinePainters::tickSteps() {
    QFETCH(double, pixelsPerSecond);
    QFETCH(qint64, step);
    QCOMPARE(TimelineRulerPainter::tickStepMs(pixelsPerSecond), step);
}

void TestTimelinePainters::ticksAndLabels_data() {
    // Pixel columns, each a multiple of step times scale: two seconds at 40 px a second make 80.
    QTest::addColumn<double>("pixelsPerSecond");
    QTest::addColumn<QList<int>>("ticks");
    QTest::addColumn<QStringList>("labels");  // of the first ticks
    // 600 px wide: a tick at x = 600 would lie on the right edge and is not drawn.
    QTest::newRow("40 px/s: every 2 s") << 40.0 << QList<int>{0, 80, 160, 240, 320, 400, 480, 560}
                                        << QStringList{"00:00", "00:02", "00:04", "00:06"};
    // Five seconds at 39 px a second make 195 px; the next tick after 585 would be at 780, outside
    // the image.
    QTest::newRow("39 px/s: every 5 s") << 39.0 << QList<int>{0, 195, 390, 585}
                                        << QStringList{"00:00", "00:05", "00:10", "00:15"};
    QTest::newRow("120 px/s: every second") << 120.0 << QList<int>{0, 120, 240, 360, 480}
                                            << QStringList{"00:00", "00:01", "00:02", "00:03", "00:04"};
}

void TestTimelinePainters::ticksAndLabels() {
    QFETCH(double, pixelsPerSecond);
    QFETCH(QList<int>, ticks);
    QFETCH(QStringList, labels);
    TimelineRulerPainter ruler;
    ruler.pixelsPerSecond = pixelsPerSecond;
    ruler.colours = rulerColours();
    const QImage image = paintRuler(ruler, {600, 60});

    // Ticks are 6 px tall, in the outline colour.
    QCOMPARE(columnsIn(image, 3, kOutline), ticks);
    for (const int x : ticks) {
        EXPECT_PIXEL(image, x, 0, kOutline);
        EXPECT_PIXEL(image, x, 5, kOutline);
        // Column x lies left of the label, which starts at x + 2, so label pixels can't be
        // mistaken for a longer tick.
        QVERIFY2(!near(image.pixelColor(x, 7), kOutline), "a tick ends at y = 6");
    }

    // Each label is the tick's time without milliseconds, 9-px type, its top left at (x + 2, 6).
    QFont font;
    // A size in pixels keeps the text independent of the screen's resolution.
    font.setPixelSize(9);
    const QFontMetricsF metrics(font);
    for (int i = 0; i < labels.size(); ++i) {
        // The expected label is drawn here with the same font and pen, so the pixels can be
        // compared exactly whatever font the system supplies. The inner block ends the painter
        // before the image is read.
        QImage expected = blank(600, 60);
        {
            QPainter painter(&expected);
            painter.setFont(font);
            painter.setPen(kOutline);
            // drawText takes the baseline, so the ascent is added to bring the top of the text to
            // y = 6.
            painter.drawText(QPointF(ticks[i] + 2, 6 + metrics.ascent()), labels[i]);
        }
        // Starts right of the tick, because the expected image holds none. The last tick of a row
        // can be close to the edge, as 585 of 600, and the intersection keeps the comparison
        // within the image.
        const QRect box =
            // Past the label's end too: nothing more follows it (such as milliseconds).
            QRect(ticks[i] + 2, 6, qCeil(metrics.horizontalAdvance(labels[i])) + 20, 12).intersected(image.rect());
        const QString difference = firstDifference(image, expected, box);
        QVERIFY2(difference.isEmpty(), qPrintable(labels[i] + QStringLiteral(": ") + difference));
    }
}

void TestTimelinePainters::hairlines_data() {
    QTest::addColumn<QList<double>>("heights");
    // The first separator closes the 22 px ruler band, and each track adds its height: 22 + 50 =
    // 72, then 102, then 142.
    QTest::addColumn<QList<int>>("rows");
    QTest::newRow("no tracks: the band's bottom only") << QList<double>{} << QList<int>{22};
    QTest::newRow("three tracks: running sums") << QList<double>{50, 30, 40} << QList<int>{22, 72, 102, 142};
    QTest::newRow("one tall track") << QList<double>{150} << QList<int>{22, 172};
}

void TestTimelinePainters::hairlines() {
    QFETCH(QList<double>, heights);
    QFETCH(QList<int>, rows);
    TimelineRulerPainter ruler;
    ruler.pixelsPerSecond = 60;
    ruler.colours = rulerColours();
    // The test table holds a QList, so the heights are copied over into the ruler's own container.
    ruler.trackHeights.assign(heights.begin(), heights.end());
    const QImage image = paintRuler(ruler, {400, 200});

    // Column 300 has no tick; the hairlines run across the full width.
    QList<int> found;
    // Scanning the whole column also catches a separator that should not be there. At 60 px a
    // second the ticks come every 120 px, so 240 and 360 are the nearest to column 300.
    for (int y = 0; y < image.height(); ++y) {
        if (near(image.pixelColor(300, y), overBlack(kOutlineVariant, 0.4))) found << y;
    }
    QCOMPARE(found, rows);
    for (const int y : rows) {
        EXPECT_PIXEL(image, 0, y, overBlack(kOutlineVariant, 0.4));
        EXPECT_PIXEL(image, 399, y, overBlack(kOutlineVariant, 0.4));
    }
}

void TestTimelinePainters::markedRange_data() {
    QTest::addColumn<qint64>("from");
    // Both rows describe the same span, so the painter has to order the two ends itself. Unsorted,
    // the backwards row would give a negative width.
    QTest::addColumn<qint64>("to");
    QTest::newRow("in order") << qint64(1000) << qint64(3000);
    QTest::newRow("given backwards") << qint64(3000) << qint64(1000);
}

void TestTimelinePainters::markedRange() {
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    TimelineRulerPainter ruler;
    ruler.pixelsPerSecond = 50;  // the range covers x 50..150; ticks at 0 and 100
    ruler.colours = rulerColours();
    ruler.markedRange = std::pair(from, to);
    const QImage image = paintRuler(ruler, {300, 120});
    // Two strengths are expected: 0.35 inside the ruler band, which gives 89 per lit channel, and
    // 0.06 over the tracks below it, which gives 15. Column 70 is clear of the ticks at 0 and 100.
    EXPECT_PIXEL(image, 70, 19, overBlack(kPrimary, 0.35));
    EXPECT_PIXEL(image, 70, 1, overBlack(kPrimary, 0.35));
    EXPECT_PIXEL(image, 70, 60, overBlack(kPrimary, 0.06));
    // The last covered column in the bottom row: the tint runs down to the image's edge although
    // there are no tracks.
    EXPECT_PIXEL(image, 149, 119, overBlack(kPrimary, 0.06));
    EXPECT_PIXEL(image, 50, 19, overBlack(kPrimary, 0.35));
    // Outside the range nothing is tinted, in the band or below it. The columns right at its ends,
    // 49, 150 and 151, are left unchecked.
    EXPECT_PIXEL(image, 48, 19, QColor(Qt::black));
    EXPECT_PIXEL(image, 152, 19, QColor(Qt::black));
    EXPECT_PIXEL(image, 152, 60, QColor(Qt::black));
}

void TestTimelinePainters::brackets_data() {
    // An empty optional means that the mark is not set.
    QTest::addColumn<std::optional<qint64>>("in");
    QTest::addColumn<std::optional<qint64>>("out");
    QTest::newRow("in mark") << std::optional<qint64>(1500) << std::optional<qint64>();
    QTest::newRow("out mark") << std::optional<qint64>() << std::optional<qint64>(5500);
    QTest::newRow("both") << std::optional<qint64>(1500) << std::optional<qint64>(5500);
}

void TestTimelinePainters::brackets() {
    QFETCH(std::optional<qint64>, in);
    QFETCH(std::optional<qint64>, out);
    TimelineRulerPainter ruler;
    ruler.pixelsPerSecond = 50;  // in at x = 75, out at x = 275 (clear of the labels)
    ruler.colours = rulerColours();
    ruler.inMark = in;
    ruler.outMark = out;
    const QImage image = paintRuler(ruler, {300, 60});
    // Expected wherever a mark is missing: with just one mark set, the place of the other bracket
    // must stay untouched.
    const QColor none(Qt::black);
    // The upright, 2 px wide, from y 1 to 21; the arms at y 1 and 21 reach 5 px to one side.
    EXPECT_PIXEL(image, 74, 10, in ? kPrimary : none);
    // An upright 2 px wide centred on x = 75 fills columns 74 and 75, hence the two probes.
    EXPECT_PIXEL(image, 75, 10, in ? kPrimary : none);
    EXPECT_PIXEL(image, 78, 0, in ? kPrimary : none);
    EXPECT_PIXEL(image, 78, 21, in ? kPrimary : none);
    EXPECT_PIXEL(image, 71, 0, none);  // it opens to the right
    EXPECT_PIXEL(image, 71, 21, none);
    // The arm ends at x = 80, so column 81 is already clear.
    EXPECT_PIXEL(image, 81, 0, none);
    // Row 22 carries the separator under the ruler band, so the end of the upright is probed one
    // row further down.
    EXPECT_PIXEL(image, 75, 23, none);

    // The out bracket mirrors the in bracket: its arms run left from 275 to 270, and 268 and 279
    // have to stay black.
    EXPECT_PIXEL(image, 274, 10, out ? kPrimary : none);
    EXPECT_PIXEL(image, 271, 0, out ? kPrimary : none);
    EXPECT_PIXEL(image, 271, 21, out ? kPrimary : none);
    EXPECT_PIXEL(image, 279, 0, none);  // it opens to the left
    EXPECT_PIXEL(image, 279, 21, none);
    EXPECT_PIXEL(image, 268, 0, none);
}

void TestTimelinePainters::markers() {
    TimelineRulerPainter ruler;
    ruler.pixelsPerSecond = 50;  // x = 0 and 150; no tick at 150
    ruler.colours = rulerColours();
    // Puts a separator at 22 + 60 = 82, while the marker's line is followed to row 119, past the
    // only track.
    ruler.trackHeights = {60};
    // Deliberately out of order: both markers must be drawn although the later one comes first.
    ruler.markers = std::make_shared<const std::vector<qint64>>(std::vector<qint64>{3000, 0});
    const QImage image = paintRuler(ruler, {300, 120});

    // A filled triangle from (x - 5, 12) and (x + 5, 12) down to (x, 22).
    EXPECT_PIXEL(image, 150, 16, kAmber);
    // The triangle narrows from 5 px on each side at y = 12 to nothing at y = 22. In the middle of
    // row 13 it is still 4.25 px, so it spans 145.75 to 154.25 and fills columns 146 and 153.
    EXPECT_PIXEL(image, 146, 13, kAmber);
    EXPECT_PIXEL(image, 153, 13, kAmber);
    EXPECT_PIXEL(image, 150, 10, QColor(Qt::black));
    EXPECT_PIXEL(image, 144, 19, QColor(Qt::black));
    EXPECT_PIXEL(image, 157, 13, QColor(Qt::black));
    // Its line runs over the tracks at 40 %, on top of the track separator.
    EXPECT_PIXEL(image, 150, 50, overBlack(kAmber, 0.4));
    EXPECT_PIXEL(image, 150, 119, overBlack(kAmber, 0.4));
    EXPECT_PIXEL(image, 152, 50, QColor(Qt::black));

    // The marker at 0: its left half lies outside, the right half shows (over the first label).
    EXPECT_PIXEL(image, 0, 14, kAmber);
    EXPECT_PIXEL(image, 3, 13, kAmber);
    EXPECT_PIXEL(image, 0, 19, kAmber);
    // In the middle of row 19 the half width is down to 5 x 2.5 / 10 = 1.25 px, so column 4 is
    // outside while column 0 is inside.
    EXPECT_PIXEL(image, 4, 19, QColor(Qt::black));
    EXPECT_PIXEL(image, 0, 60, overBlack(kAmber, 0.4));
}

void TestTimelinePainters::exposedPartEqualsWholePaint_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("pixelsPerSecond");
    QTest::addColumn<QRectF>("exposed");
    // The right edge is fractional too: 130.5 + 97.25 = 227.75.
    QTest::newRow("a middle strip, fractional edges") << 700 << 60.0 << QRectF(130.5, 0, 97.25, 180);
    QTest::newRow("the top left corner") << 700 << 60.0 << QRectF(0, 0, 50, 30);
    // The tick at 360 lies outside the strip, but its label starts at 362 and runs into it.
    // Choosing labels by their tick's position alone would lose it.
    QTest::newRow("left of a label it cuts") << 700 << 60.0 << QRectF(365, 0, 10, 40);
    // At 2 px/s a tick comes every 10 px and each label runs past the next two ticks.
    QTest::newRow("labels longer than the step") << 700 << 2.0 << QRectF(103, 0, 30, 40);
    // The mark lies at x = 90 and its arms end at 95, so a strip starting at 93 still shows their
    // tips.
    QTest::newRow("an in mark reaching in from the left") << 700 << 60.0 << QRectF(93, 0, 20, 30);
    // The marker's point is at 140.7, left of the strip, but its triangle reaches to 145.7.
    QTest::newRow("a marker reaching in from the left") << 700 << 60.0 << QRectF(143, 0, 40, 180);
    // Runs 20 px past the right edge of the 700 px area.
    QTest::newRow("the right edge") << 700 << 60.0 << QRectF(680, 10, 40, 170);
    // Holds the separator at row 72 and no part of the ruler band.
    QTest::newRow("one hairline's rows") << 700 << 60.0 << QRectF(300, 70, 80, 5);
    QTest::newRow("partly outside the area") << 700 << 60.0 << QRectF(-40, -10, 100, 300);
    // Starts beyond everything busyRuler() places, so the test adds marks out there.
    QTest::newRow("far along a 100 000 px canvas") << 100000 << 60.0 << QRectF(60017.5, 0, 1600, 180);
}

void TestTimelinePainters::exposedPartEqualsWholePaint() {
    QFETCH(int, width);
    QFETCH(double, pixelsPerSecond);
    QFETCH(QRectF, exposed);
    TimelineRulerPainter ruler = busyRuler();
    ruler.pixelsPerSecond = pixelsPerSecond;
    if (width > 1000) {
        // The ruler holds a pointer to a const list, so a copy is extended and put in its place.
        auto far = std::make_shared<std::vector<qint64>>(*ruler.markers);
        far->push_back(1000500);  // x = 60030
        ruler.markers = far;
        // The range then covers x = 60000 to 60120 and the out mark lies at 60060, both reaching
        // into the strip from 60017.5.
        ruler.markedRange = std::pair<qint64, qint64>(1000000, 1002000);
        ruler.outMark = 1001000;
    }
    const QSize size(width, 180);
    const QImage whole = paintRuler(ruler, size);
    const QImage part = paintRuler(ruler, size, exposed);

    // Two roundings of the same strip. This one goes outwards and holds each pixel that the
    // exposed part touches; the next goes inwards and holds the pixels it covers fully. For 130.5
    // to 227.75 they are columns 130 to 227 and 131 to 226. Columns 130 and 227 are partly
    // covered, so neither check looks at them.
    const QRect area = exposed.toAlignedRect().intersected(QRect(QPoint(0, 0), size));
    const QRect inside = QRect(QPoint(qCeil(exposed.left()), qCeil(exposed.top())),
                               QPoint(qFloor(exposed.right()) - 1, qFloor(exposed.bottom()) - 1))
                             .intersected(QRect(QPoint(0, 0), size));
    const QString difference = firstDifference(whole, part, inside);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // The whole paint has something to compare inside (not two black areas).
    bool painted = false;
    for (int y = inside.top(); y <= inside.bottom() && !painted; ++y) {
        for (int x = inside.left(); x <= inside.right() && !painted; ++x) painted = whole.pixel(x, y) != qRgb(0, 0, 0);
    }
    QVERIFY(painted);
    // Nothing outside the exposed area is touched.
    for (int y = 0; y < size.height(); ++y) {
        // Looks 400 columns to either side instead of across the whole canvas, which would be slow
        // at 100 000 px.
        for (int x = std::max(0, area.left() - 400); x < std::min(width, area.right() + 400); ++x) {
            if (area.contains(x, y)) continue;
            if (part.pixel(x, y) != qRgb(0, 0, 0)) QFAIL(qPrintable(QStringLiteral("painted outside at %1,%2").arg(x).arg(y)));
        }
    }
}

void TestTimelinePainters::rulerRepaints_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("repaint");
    QTest::newRow("nothing") << "nothing" << false;
    QTest::newRow("zoom") << "zoom" << true;
    QTest::newRow("a track more") << "track count" << true;
    QTest::newRow("a track taller") << "track height" << true;
    // Marker lists are compared by object and not by content, so a new list asks for a repaint
    // even when its times are equal.
    QTest::newRow("markers: equal list, new object") << "new markers" << true;
    QTest::newRow("markers: the same object") << "same markers" << false;
    QTest::newRow("marked range") << "range" << true;
    QTest::newRow("marked range cleared") << "no range" << true;
    QTest::newRow("in mark") << "in" << true;
    QTest::newRow("out mark cleared") << "out" << true;
    // Colours are no part of the ruler's comparison: a change in them alone asks for no repaint.
    // The waveform painter differs here.
    QTest::newRow("colours only") << "colours" << false;
}

void TestTimelinePainters::rulerRepaints() {
    QFETCH(QString, change);
    QFETCH(bool, repaint);
    const TimelineRulerPainter before = busyRuler();
    // The copy shares the marker object with the original. The changes "nothing" and "same
    // markers" match no line below and so compare two equal painters.
    TimelineRulerPainter after = before;
    if (change == "zoom") after.pixelsPerSecond = 61;
    if (change == "track count") after.trackHeights.push_back(40);
    if (change == "track height") after.trackHeights[1] = 80;
    if (change == "new markers") after.markers = std::make_shared<const std::vector<qint64>>(*before.markers);
    if (change == "range") after.markedRange = std::pair<qint64, qint64>(1500, 6300);
    if (change == "no range") after.markedRange.reset();
    if (change == "in") after.inMark = 1400;
    if (change == "out") after.outMark.reset();
    if (change == "colours") after.colours.primary = Qt::white;
    QCOMPARE(after.shouldRepaint(before), repaint);
}

void TestTimelinePainters::barHeights_data() {
    QTest::addColumn<bool>("centred");
    QTest::addColumn<qint64>("sourceStart");
    QTest::addColumn<double>("msPerPixel");
    // Peaks scale against 255 over the 100 rows: 128 gives 50.2 px, which fills rows 50 to 99, and
    // 64 gives 25.1 px, rows 75 to 99. A peak of 0 still gets 1 px, row 99. The spans hold fully
    // covered rows only.
    QTest::addColumn<Spans>("bars");  // the rows each even column covers, first to last
    // Area 40 × 100; peaks 255, 128, 0, 64, 255, 32 at 50 a second.
    QTest::newRow("on the bottom") << false << qint64(0) << 10.0
                                   << Spans{{0, 99}, {50, 99}, {99, 99}, {75, 99}, {0, 99}, {88, 99}};
    // The same heights spread around the middle at y = 50: 50.2 px runs from 24.9 to 75.1 and
    // fills rows 25 to 74. The 1-px bar covers 49.5 to 50.5 and fills no row, which the span {50,
    // 49} stands for.
    QTest::newRow("centred") << true << qint64(0) << 10.0
                             << Spans{{0, 99}, {25, 74}, {50, 49}, {38, 61}, {0, 99}, {44, 55}};
    // Two peaks later in the source: the first bar shows the third peak.
    QTest::newRow("source start 40 ms") << false << qint64(40) << 10.0
                                        << Spans{{99, 99}, {75, 99}, {0, 99}, {88, 99}};
    // 20 ms a pixel: each bar covers two peaks and shows the louder.
    QTest::newRow("two peaks a bar") << false << qint64(0) << 20.0
                                     << Spans{{0, 99}, {75, 99}, {0, 99}};
}

void TestTimelinePainters::barHeights() {
    QFETCH(bool, centred);
    QFETCH(qint64, sourceStart);
    QFETCH(double, msPerPixel);
    QFETCH(Spans, bars);
    ClipWaveformPainter waveform;
    // The length is given because the data holds a zero byte, which would otherwise end the
    // string.
    waveform.peaks = peaksOf(QByteArray("\xff\x80\x00\x40\xff\x20", 6));
    waveform.sourceStartMs = sourceStart;
    waveform.msPerPixel = msPerPixel;
    waveform.colour = kBar;
    waveform.centred = centred;
    const QImage image = paintWaveform(waveform, {40, 100}, 0, 40);
    // Above 200 means fully covered by the white bar; a half covered pixel comes to about 127 and
    // doesn't count.
    const auto lit = [&](int x, int y) { return image.pixelColor(x, y).red() > 200; };
    for (int j = 0; j < bars.size(); ++j) {
        const int x = 2 * j;
        const auto [top, bottom] = bars[j];
        // A span with its ends swapped marks a bar that fills no row. For {50, 49} the rows
        // checked are 49 and 50, each about half lit.
        if (top > bottom) {
            // A one-pixel bar centred on a half row: split over the two rows around it.
            QVERIFY2(image.pixelColor(x, top - 1).red() > 60 && image.pixelColor(x, bottom + 1).red() > 60,
                     qPrintable(QString::number(j)));
            continue;
        }
        for (int y = 0; y < 100; ++y) {
            // The partly covered rows at a bar's ends are left out of the check.
            if (y == top - 1 || y == bottom + 1) continue;
            // Checks both ways: rows in the span must be lit and the others must not.
            QVERIFY2(lit(x, y) == (y >= top && y <= bottom),
                     qPrintable(QStringLiteral("bar %1 at row %2: %3").arg(j).arg(y).arg(describe(image.pixelColor(x, y)))));
        }
        // 1.5 px wide: the odd column beside it is half covered, and the bars do not touch.
        const int middle = (top + bottom) / 2;
        // Taken in the bar's middle row, where the height is fully covered and the value depends
        // on the width alone.
        const int half = image.pixelColor(x + 1, middle).red();
        QVERIFY2(half > 60 && half < 200, qPrintable(QString::number(half)));
    }
}

void TestTimelinePainters::barsWithoutPeaks_data() {
    QTest::addColumn<bool>("empty");  // an empty peak list rather than no peaks at all
    QTest::addColumn<bool>("centred");
    // An odd height makes the centred bar cover y = 50 to 51, one whole row. With an even height
    // it would be split over two.
    QTest::addColumn<int>("row");
    // Area 30 × 101: a 1-px bar stands on row 100, or on row 50 when centred.
    QTest::newRow("no peaks, bottom") << false << false << 100;
    QTest::newRow("no peaks, centred") << false << true << 50;
    QTest::newRow("empty peaks, bottom") << true << false << 100;
    QTest::newRow("empty peaks, centred") << true << true << 50;
}

void TestTimelinePainters::barsWithoutPeaks() {
    QFETCH(bool, empty);
    QFETCH(bool, centred);
    QFETCH(int, row);
    ClipWaveformPainter waveform;
    // Otherwise peaks stays as the painter sets it by default. Both cases must draw the same row
    // of lowest bars instead of nothing.
    if (empty) waveform.peaks = peaksOf({});
    waveform.colour = kBar;
    waveform.centred = centred;
    const QImage image = paintWaveform(waveform, {30, 101}, 0, 30);
    // Bars stand on even columns; the odd ones between them are half covered and not checked.
    for (int x = 0; x < 30; x += 2) {
        for (int y = 0; y < 101; ++y) {
            QVERIFY2((image.pixelColor(x, y).red() > 200) == (y == row),
                     qPrintable(QStringLiteral("%1,%2: %3").arg(x).arg(y).arg(describe(image.pixelColor(x, y)))));
        }
    }
}

void TestTimelinePainters::barRangeEqualsWholePaint_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("fromX");
    QTest::addColumn<double>("toX");
    QTest::newRow("all") << 400 << 0.0 << 400.0;
    // The bar at 100 is 1.5 px wide and ends at 101.5, so it half covers column 101, the first one
    // exposed.
    QTest::newRow("odd start: the bar left of it reaches in") << 400 << 101.0 << 333.0;
    // Holds no whole pixel: from and to both come to 251, the comparison is skipped, and just the
    // check for stray bars remains.
    QTest::newRow("half a pixel") << 400 << 250.5 << 251.0;
    QTest::newRow("from left of the tile") << 400 << -50.0 << 40.0;
    // With an odd width the last bar starts at 398 and is cut by the tile's edge.
    QTest::newRow("past the right edge") << 399 << 390.0 << 500.0;
    QTest::newRow("a viewport of a 60 000 px tile") << 60000 << 30001.0 << 31601.0;
}

void TestTimelinePainters::barRangeEqualsWholePaint() {
    QFETCH(int, width);
    QFETCH(double, fromX);
    QFETCH(double, toX);
    QByteArray bytes;
    // 37 shares no factor with 256, so the values run through all 256 bytes before repeating and
    // neighbours always differ. A bar that picked the wrong peak would show. 40 000 peaks last 800
    // s, more than the 527 s that the farthest range reaches.
    for (int i = 0; i < 40000; ++i) bytes.append(char((i * 37) % 256));
    ClipWaveformPainter waveform;
    waveform.peaks = peaksOf(bytes);
    // Neither the start nor the scale falls on the 20 ms grid of the peaks: a bar spans 33.3 ms,
    // or 1.67 peaks. A partial paint that counted from its own left edge would choose other peaks
    // than the whole paint.
    waveform.sourceStartMs = 1234;
    waveform.msPerPixel = 1000.0 / 60;
    waveform.colour = kBar;
    const QSize size(width, 50);
    const QImage whole = paintWaveform(waveform, size, 0, width);
    const QImage part = paintWaveform(waveform, size, fromX, toX);
    // Just the columns that lie fully in the range and in the tile are compared.
    const int from = std::max(0, qCeil(fromX));
    const int to = std::min(width, qFloor(toX));
    if (from < to) {
        const QString difference = firstDifference(whole, part, QRect(from, 0, to - from, 50));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
    // Nothing far from the range: bars start inside it (or reach into it) and are 1.5 px wide.
    for (int x = std::max(0, from - 400); x < std::min(width, to + 400); ++x) {
        // One column to either side of the range is allowed, since a bar that reaches in starts
        // outside it and a bar near the end runs out of it.
        if (x >= qFloor(fromX) - 1 && x <= qCeil(toX) + 1) continue;
        for (int y = 0; y < 50; ++y) {
            if (part.pixel(x, y) != qRgb(0, 0, 0)) QFAIL(qPrintable(QStringLiteral("bar outside at %1").arg(x)));
        }
    }
}

void TestTimelinePainters::barsInOneCall_data() {
    QTest::addColumn<double>("fromX");
    QTest::addColumn<double>("toX");
    QTest::addColumn<int>("bars");
    QTest::newRow("a whole 2000 px tile") << 0.0 << 2000.0 << 1000;
    // Bars start on even columns, here at 10, 12, 14, 16 and 18; the one at 20 begins where the
    // range ends and is not drawn.
    QTest::newRow("x 10 to 20") << 10.0 << 20.0 << 5;
    QTest::newRow("x 11 to 20: the bar at 10 reaches in") << 11.0 << 20.0 << 5;
    // The bar at 10 ends exactly at 11.5, so it no longer reaches in and four are left.
    QTest::newRow("x 11.5 to 20") << 11.5 << 20.0 << 4;
}

void TestTimelinePainters::barsInOneCall() {
    QFETCH(double, fromX);
    QFETCH(double, toX);
    QFETCH(int, bars);
    ClipWaveformPainter waveform;
    waveform.peaks = peaksOf(QByteArray(3000, '\x40'));
    waveform.colour = kBar;
    CountingDevice device;
    {
        // The inner block ends the painter before the counters are read.
        QPainter painter(&device);
        waveform.paint(painter, QSizeF(2000, 100), fromX, toX);
    }
    // All bars have to go out in one batch: the number of calls stays 1 whether the paint holds
    // four bars or a thousand.
    QCOMPARE(device.engine.rectCalls, 1);
    QCOMPARE(device.engine.rects, bars);
    QCOMPARE(device.engine.otherCalls, 0);
}

void TestTimelinePainters::waveformRepaints_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("repaint");
    QTest::newRow("nothing") << "nothing" << false;
    QTest::newRow("equal peaks, new object") << "peaks" << true;
    QTest::newRow("source start") << "start" << true;
    QTest::newRow("zoom") << "zoom" << true;
    // Unlike the ruler's, the colour counts here and a change asks for a repaint.
    QTest::newRow("colour") << "colour" << true;
    QTest::newRow("centred") << "centred" << true;
}

void TestTimelinePainters::waveformRepaints() {
    QFETCH(QString, change);
    QFETCH(bool, repaint);
    ClipWaveformPainter before;
    before.peaks = peaksOf("abc");
    before.sourceStartMs = 500;
    before.colour = kBar;
    ClipWaveformPainter after = before;
    // Equal bytes in a second object. The first is still held by the earlier painter, so the two
    // pointers must differ.
    if (change == "peaks") after.peaks = peaksOf("abc");
    if (change == "start") after.sourceStartMs = 501;
    if (change == "zoom") after.msPerPixel = 10;
    if (change == "colour") after.colour = Qt::red;
    if (change == "centred") after.centred = true;
    // The new painter is asked and gets the old one as its argument. Each row changes one field at
    // most, so a field left out of the comparison fails in its own row.
    QCOMPARE(after.shouldRepaint(before), repaint);
}

// The moc include below has to follow the class, whose declaration it needs.
CUTLOOM_TEST_MAIN(TestTimelinePainters)
#include "tst_timeline_painters.moc"
