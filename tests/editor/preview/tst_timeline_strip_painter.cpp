// The source strip painter, probed pixel by pixel on a 400 × 118 image: ruler ticks, the thumbnail
// strip, the waveform, marks, segments with their handles and labels, the playhead (the same on a
// right-to-left page); when it asks for a repaint; and the loudest peak of a span.

#include "app/editor/preview/timeline_strip_painter.h"
#include "tests/support/test_environment.h"

#include <QPainter>

using namespace cutloom;
using namespace cutloom::test;

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 118;

StripColours colours() {
    StripColours c;
    c.surfaceHighest = QColor(0, 0, 0);
    c.outlineVariant = QColor(0, 255, 255);
    c.primary = QColor(255, 0, 255);
    c.error = QColor(255, 0, 0);
    return c;
}

// A 10 s window on 400 px: 25 ms a pixel.
TimelineStripPainter base() {
    TimelineStripPainter strip;
    strip.viewStartMs = 0;
    strip.viewSpanMs = 10000;
    strip.totalMs = 20000;
    strip.playheadMs = 9000;
    strip.colours = colours();
    return strip;
}

// `direction`: the page's, which a widget's painter takes from it.
QImage paint(const TimelineStripPainter& strip, Qt::LayoutDirection direction = Qt::LeftToRight) {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setLayoutDirection(direction);
    paintTimelineStrip(painter, strip, QSizeF(kWidth, kHeight));
    painter.end();
    return image;
}

bool near(const QColor& a, const QColor& b, int tolerance = 40) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QString describe(const QColor& c) { return QStringLiteral("(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue()); }

#define EXPECT_PIXEL(image, x, y, colour)                                                                 \
    QVERIFY2(near((image).pixelColor(x, y), colour),                                                      \
             qPrintable(QStringLiteral("pixel %1,%2 is %3").arg(x).arg(y).arg(describe((image).pixelColor(x, y)))))

}  // namespace

class TestTimelineStripPainter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tickSteps_data();
    void tickSteps();
    void ticksStartLeftOfTheWindow();
    void rulerLabelsBesideTheirTicks_data();
    void rulerLabelsBesideTheirTicks();
    void segmentsHandlesAndLabels();
    void marks_data();
    void marks();
    void waveformAndStrip();
    void bareStrip();
    void repaints_data();
    void repaints();
    void loudestPeak_data();
    void loudestPeak();
};

void TestTimelineStripPainter::tickSteps_data() {
    QTest::addColumn<qint64>("span");
    QTest::addColumn<double>("width");
    QTest::addColumn<qint64>("step");
    QTest::newRow("10 s on 400 px") << qint64(10000) << 400.0 << qint64(2000);
    QTest::newRow("5 s on 1000 px") << qint64(5000) << 1000.0 << qint64(500);
    QTest::newRow("1 s on 1000 px") << qint64(1000) << 1000.0 << qint64(100);
    QTest::newRow("ten hours on 100 px") << qint64(36000000) << 100.0 << qint64(3600000);
}

void TestTimelineStripPainter::tickSteps() {
    QFETCH(qint64, span);
    QFETCH(double, width);
    QFETCH(qint64, step);
    QCOMPARE(TimelineStripPainter::tickStepMs(span, width), step);
}

void TestTimelineStripPainter::ticksStartLeftOfTheWindow() {
    TimelineStripPainter strip = base();
    strip.viewStartMs = 4500;
    strip.playheadMs = 0;
    const QImage image = paint(strip);
    // Ticks every 2000 ms from 4000: 6000 falls at x = 60, 8000 at 140.
    EXPECT_PIXEL(image, 60, 2, QColor(0, 255, 255));
    EXPECT_PIXEL(image, 140, 2, QColor(0, 255, 255));
    EXPECT_PIXEL(image, 100, 2, QColor(0, 0, 0));
}

void TestTimelineStripPainter::rulerLabelsBesideTheirTicks_data() {
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::newRow("left-to-right page") << Qt::LeftToRight;
    QTest::newRow("right-to-left page") << Qt::RightToLeft;
}

// Each time label stands just right of its tick, on a page of either direction: the ruler maps
// time to x as the strip under it does ("00:00" over the strip's start, not 3 s on).
void TestTimelineStripPainter::rulerLabelsBesideTheirTicks() {
    QFETCH(Qt::LayoutDirection, direction);
    TimelineStripPainter strip = base();
    strip.playheadMs = 10000;  // out of the way, at the right edge
    strip.segments = std::make_shared<const QList<ReelSegment>>(
        QList<ReelSegment>{{.id = "h", .type = SegmentType::hook, .startMs = 1000, .endMs = 2000}});
    const QImage image = paint(strip, direction);
    // Ticks every 2000 ms (80 px); the label of each runs from 2 px after it, some 30 px wide.
    const auto inkBetween = [&image](int from, int to) {
        int ink = 0;
        for (int x = from; x < to; ++x) {
            for (int y = 7; y < 16; ++y) ink += image.pixelColor(x, y).lightness() > 60 ? 1 : 0;
        }
        return ink;
    };
    for (int tick = 0; tick < kWidth - 80; tick += 80) {
        QVERIFY2(inkBetween(tick + 1, tick + 40) > 10, qPrintable(QStringLiteral("no label right of the tick at %1").arg(tick)));
        QVERIFY2(inkBetween(tick + 45, tick + 79) == 0, qPrintable(QStringLiteral("a label far right of the tick at %1").arg(tick)));
    }
    // The whole strip is the same picture on both pages.
    QCOMPARE(image, paint(strip, Qt::LeftToRight));
}

void TestTimelineStripPainter::segmentsHandlesAndLabels() {
    TimelineStripPainter strip = base();
    strip.segments = std::make_shared<const QList<ReelSegment>>(QList<ReelSegment>{
        {.id = "h", .type = SegmentType::hook, .startMs = 1000, .endMs = 2000},
        {.id = "c1", .type = SegmentType::clip, .startMs = 3000, .endMs = 5000},
        {.id = "far", .type = SegmentType::clip, .startMs = 12000, .endMs = 13000}});
    strip.selectedId = "c1";
    const QImage image = paint(strip);
    // The hook: orange at 22 % over black.
    EXPECT_PIXEL(image, 60, 100, QColor(0x38, 0x26, 0x07));
    // The selected clip: blue at 35 %, handles in full blue at both edges (x 120 and 200, middle 68).
    EXPECT_PIXEL(image, 160, 100, QColor(0x15, 0x39, 0x55));
    EXPECT_PIXEL(image, 120, 68, QColor(0x3D, 0xA5, 0xF4));
    EXPECT_PIXEL(image, 200, 68, QColor(0x3D, 0xA5, 0xF4));
    EXPECT_PIXEL(image, 120, 40, QColor(0x3D, 0xA5, 0xF4));  // its 2.5 px outline, not a handle
    // Nothing of the segment past the window, and no handle on the unselected hook.
    EXPECT_PIXEL(image, 40, 68, QColor(0xFF, 0xB0, 0x20));   // its 1 px outline
    EXPECT_PIXEL(image, 37, 68, QColor(0, 0, 0));

    // A segment partly left of the window keeps its label at x = 3: white text on a dark plate.
    strip.viewStartMs = 2000;
    strip.selectedId.reset();
    const QImage shifted = paint(strip);
    int whiteInLabel = 0;
    for (int x = 3; x < 40; ++x) {
        for (int y = 20; y < 32; ++y) whiteInLabel += shifted.pixelColor(x, y).lightness() > 200 ? 1 : 0;
    }
    QVERIFY2(whiteInLabel > 10, qPrintable(QString::number(whiteInLabel)));
}

void TestTimelineStripPainter::marks_data() {
    QTest::addColumn<std::optional<qint64>>("markIn");
    QTest::addColumn<std::optional<qint64>>("markOut");
    QTest::addColumn<bool>("range");
    QTest::newRow("both") << std::optional<qint64>(6000) << std::optional<qint64>(8000) << true;
    QTest::newRow("in only") << std::optional<qint64>(6000) << std::optional<qint64>() << false;
    QTest::newRow("in after out") << std::optional<qint64>(8000) << std::optional<qint64>(6000) << false;
}

void TestTimelineStripPainter::marks() {
    QFETCH(std::optional<qint64>, markIn);
    QFETCH(std::optional<qint64>, markOut);
    QFETCH(bool, range);
    TimelineStripPainter strip = base();
    strip.markIn = markIn;
    strip.markOut = markOut;
    const QImage image = paint(strip);
    EXPECT_PIXEL(image, markIn.value() / 25, 100, QColor(0x34, 0xC7, 0x59));
    if (markOut) EXPECT_PIXEL(image, *markOut / 25, 100, QColor(255, 0, 0));
    // Between 6000 and 8000 (x 240..320): white at 12 % only for a real range.
    EXPECT_PIXEL(image, 280, 100, range ? QColor(31, 31, 31) : QColor(0, 0, 0));
    QCOMPARE(image.pixelColor(280, 10), QColor(0, 0, 0));  // the ruler band stays clear
}

void TestTimelineStripPainter::waveformAndStrip() {
    TimelineStripPainter strip = base();
    auto peaks = std::make_shared<WaveformPeaks>();
    peaks->peaksPerSecond = 50;
    peaks->peaks = QByteArray(250, '\0') + QByteArray(250, char(255));  // silent 5 s, then loud
    strip.peaks = peaks;
    QImage red(100, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    strip.strip = red;
    const QImage image = paint(strip);
    // The thumbnail band (18..70) shows the strip; the waveform band (74..116) the peaks.
    EXPECT_PIXEL(image, 50, 40, QColor(255, 0, 0));
    const int centre = (kHeight - 76) / 2 + 74;
    EXPECT_PIXEL(image, 100, centre, QColor(0, 0, 0));         // silent
    EXPECT_PIXEL(image, 300, centre, QColor(179, 0, 179));     // loud: primary at 70 %
    EXPECT_PIXEL(image, 300, 76, QColor(179, 0, 179));         // full height
    EXPECT_PIXEL(image, 302, centre, QColor(179, 0, 179));     // a bar every 2 px
}

void TestTimelineStripPainter::bareStrip() {
    TimelineStripPainter strip = base();
    strip.totalMs = 0;
    strip.strip = QImage(10, 10, QImage::Format_RGB32);
    strip.strip.fill(Qt::red);
    const QImage image = paint(strip);
    EXPECT_PIXEL(image, 50, 40, QColor(0, 0, 0));        // no strip without a duration
    EXPECT_PIXEL(image, 50, 100, QColor(0, 0, 0));       // no waveform without peaks
    QVERIFY(image.pixelColor(360, 50).lightness() > 150);  // the playhead at 9000 ms
}

void TestTimelineStripPainter::repaints_data() {
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("repaint");
    QTest::newRow("nothing") << 0 << false;
    QTest::newRow("playhead") << 1 << true;
    QTest::newRow("same segments in a new list") << 2 << true;
    QTest::newRow("total only") << 3 << false;
    QTest::newRow("mark in") << 4 << true;
    QTest::newRow("strip image") << 5 << true;
    QTest::newRow("colours only") << 6 << false;
}

void TestTimelineStripPainter::repaints() {
    QFETCH(int, change);
    QFETCH(bool, repaint);
    TimelineStripPainter previous = base();
    previous.segments = std::make_shared<const QList<ReelSegment>>(QList<ReelSegment>{{.id = "a"}});
    TimelineStripPainter next = previous;
    switch (change) {
    case 1: next.playheadMs += 1; break;
    case 2: next.segments = std::make_shared<const QList<ReelSegment>>(*previous.segments); break;
    case 3: next.totalMs += 1000; break;
    case 4: next.markIn = 10; break;
    case 5: next.strip = QImage(4, 4, QImage::Format_RGB32); break;
    case 6: next.colours.primary = Qt::green; break;
    default: break;
    }
    QCOMPARE(next.shouldRepaint(previous), repaint);
    TimelineStripView view;
    view.setPainter(previous);
    const int before = view.repaintRequests();
    view.setPainter(next);
    QCOMPARE(view.repaintRequests() - before, repaint ? 1 : 0);
}

void TestTimelineStripPainter::loudestPeak_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<int>("peak");
    // 50 peaks a second: 20 ms each.
    const QByteArray bytes("\x0a\xc8\x1e\xff", 4);
    QTest::newRow("first peak") << bytes << qint64(0) << qint64(20) << 10;
    QTest::newRow("a span touching the second") << bytes << qint64(0) << qint64(21) << 200;
    QTest::newRow("empty span") << bytes << qint64(40) << qint64(40) << 0;
    QTest::newRow("backwards") << bytes << qint64(60) << qint64(20) << 0;
    QTest::newRow("from before the start") << bytes << qint64(-100) << qint64(40) << 200;
    QTest::newRow("to past the end") << bytes << qint64(50) << qint64(99999) << 255;
    QTest::newRow("wholly past the end") << bytes << qint64(1000) << qint64(2000) << 0;
    QTest::newRow("no peaks") << QByteArray() << qint64(0) << qint64(1000) << 0;
}

void TestTimelineStripPainter::loudestPeak() {
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(int, peak);
    WaveformPeaks peaks;
    peaks.peaksPerSecond = 50;
    peaks.peaks = bytes;
    QCOMPARE(peaks.maxPeakBetween(from, to), peak / 255.0);
}

CUTLOOM_TEST_MAIN(TestTimelineStripPainter)
#include "tst_timeline_strip_painter.moc"
