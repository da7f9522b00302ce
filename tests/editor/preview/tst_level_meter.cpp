// The level meter: the peak hold and its expiry and the clip latch on a fake clock, tapping the clip
// light, and the painter's bars, hold lines and scale probed pixel by pixel. The meter is rendered to
// level_meter_en.png / level_meter_ar.png next to the test binary.

#include "app/editor/preview/level_meter_painter.h"
#include "app/editor/preview/level_meter.h"
#include "app/l10n/localizations.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <vector>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Table-driven tests work at two levels. The widget is fed through setLevel and read back through
// state(), while the painter is a plain value whose fields are set by hand and whose picture is
// probed pixel by pixel. Each widget test gives the meter a lambda that captures a local `now` by
// reference, so `now` must be set before the setLevel call it applies to. A _data slot fills the
// table for the slot of the same name, which runs once per row and fetches the columns by the
// names and types declared there.
struct Reading {
    // What the fake clock shows when this level is delivered; the rows list their readings in
    // rising time, as they are replayed in list order.
    qint64 atMs;
    double left;
    double right;
};
using Readings = std::vector<Reading>;

// The transparent fill matters: a pixel the painter leaves alone keeps alpha 0, which is how the
// gap between the bars and the absence of a tick are checked. The painter is ended first so that
// the image is returned with no painter active on it.
QImage paintMeter(const LevelMeterPainter& painter, QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    painter.paint(p, QSizeF(size));
    p.end();
    return image;
}

// The tolerance applies to each channel by itself, not to their sum: with 6, a red of 0xF4 (244)
// accepts 238 to 250. Alpha counts too, so an unpainted pixel does not pass for an opaque colour,
// not even black.
bool near(QColor a, QColor b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// StereoLevel takes both peaks first and then both rms values, not one channel after the other.
StereoLevel both(double peak, double rms) { return StereoLevel{peak, peak, rms, rms}; }

}  // namespace

// Lets the reading lists travel through addColumn and QFETCH, which work on Qt's metatypes. The
// macro specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Readings)

class LevelMeterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hold_data() {
        QTest::addColumn<Readings>("readings");
        QTest::addColumn<double>("heldLeft");
        QTest::addColumn<double>("heldRight");
        // The clock already stands far beyond 1500 ms here, yet the first level must be held and
        // not count as expired.
        QTest::newRow("first level taken as it is") << Readings{{5'000'000, 0.4, 0.7}} << 0.4 << 0.7;
        // The last step is 4800 ms, longer than the hold, but the value arriving then equals the
        // held one, so the result is still 0.5.
        QTest::newRow("steady 0.5 never expires")
            << Readings{{0, 0.5, 0.5}, {1400, 0.5, 0.5}, {2800, 0.5, 0.5}, {4200, 0.5, 0.5}, {9000, 0.5, 0.5}} << 0.5
            << 0.5;
        // 2500 − 1000 is exactly 1500 ms, which still counts as held; the next row is 1 ms later
        // and falls to the current level.
        QTest::newRow("0.9 held through quiet levels up to 1500 ms")
            << Readings{{1000, 0.9, 0.9}, {1500, 0.1, 0.1}, {2500, 0.1, 0.1}} << 0.9 << 0.9;
        QTest::newRow("0.9 gone more than 1500 ms later")
            << Readings{{1000, 0.9, 0.9}, {1500, 0.1, 0.1}, {2501, 0.1, 0.1}} << 0.1 << 0.1;
        // 0.2 and 0.3 stay below 0.9, so the time still runs from 1000. At 2600 the hold takes the
        // level arriving then, 0.1, and not the 0.3 seen in between.
        QTest::newRow("a quiet level does not extend the hold")
            << Readings{{1000, 0.9, 0.9}, {2000, 0.2, 0.2}, {2400, 0.3, 0.3}, {2600, 0.1, 0.1}} << 0.1 << 0.1;
        // Only the left channel reaches 0.9 again at 2000, yet the right one stays held as well:
        // at 3400 just 1400 ms have passed since that restart, against 2400 since the right
        // channel's own peak. The two channels share one hold time.
        QTest::newRow("reaching the held value again restarts it")
            << Readings{{1000, 0.9, 0.9}, {2000, 0.9, 0.2}, {3400, 0.1, 0.1}} << 0.9 << 0.9;
        // The right channel's rise to 0.6 at 1000 restarts the time for both, so at 2000 the left
        // 0.8 is still held although it is 2000 ms old.
        QTest::newRow("one rising channel keeps both held")
            << Readings{{0, 0.8, 0.3}, {1000, 0.1, 0.6}, {2000, 0.1, 0.1}} << 0.8 << 0.6;
        // A silent channel never 'reaches' its held 0: a left-only sound lets its hold expire.
        QTest::newRow("silent right channel does not keep the left hold")
            << Readings{{0, 0.9, 0.0}, {800, 0.1, 0.0}, {1600, 0.1, 0.0}} << 0.1 << 0.0;
        QTest::newRow("silence holds nothing") << Readings{{0, 0, 0}, {100, 0, 0}} << 0.0 << 0.0;
    }
    void hold() {
        QFETCH(Readings, readings);
        QFETCH(double, heldLeft);
        QFETCH(double, heldRight);
        LevelMeter meter(true, 1500);
        qint64 now = 0;
        meter.setClock([&now] { return now; });
        for (const Reading& r : readings) {
            now = r.atMs;
            // The rms is half the peak, so a hold that followed the rms would fail the comparisons
            // below.
            meter.setLevel(StereoLevel{r.left, r.right, r.left / 2, r.right / 2});
        }
        QCOMPARE(meter.state().heldLeft, heldLeft);
        QCOMPARE(meter.state().heldRight, heldRight);
        // No row reaches 1.0, so the clip latch must stay off.
        QCOMPARE(meter.state().clipped, false);
    }

    // Either channel alone is enough to latch, and the limit itself counts: 1.0 latches while
    // 0.999 on both sides does not.
    void clipLatch_data() {
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("right");
        QTest::addColumn<bool>("clipped");
        QTest::newRow("1.0 on the left") << 1.0 << 0.2 << true;
        QTest::newRow("1.0 on the right") << 0.0 << 1.0 << true;
        QTest::newRow("over full scale") << 1.4 << 0.0 << true;
        QTest::newRow("0.999 does not clip") << 0.999 << 0.999 << false;
    }
    void clipLatch() {
        QFETCH(double, left);
        QFETCH(double, right);
        QFETCH(bool, clipped);
        ViewHost host("en", 120);
        auto* meter = host.add(new LevelMeter(false));
        meter->setFixedSize(24, 120);
        qint64 now = 10'000;
        meter->setClock([&now] { return now; });
        QVERIFY(host.show());
        QCOMPARE(meter->state().clipped, false);
        meter->setLevel(StereoLevel{left, right, 0, 0});
        // Quiet levels long after, well past the hold, leave the latch as it was.
        for (int i = 0; i < 3; ++i) {
            now += 2000;
            meter->setLevel(both(0.05, 0.02));
        }
        QCOMPARE(meter->state().clipped, clipped);
        // Shows that the hold really has run out by now, so the latch outlives it and does not
        // merely depend on it.
        QCOMPARE(meter->state().heldLeft, 0.05);
        auto* light = meter->findChild<QWidget*>(QStringLiteral("meter-clip"));
        QVERIFY(light);
        QCOMPARE(light->geometry(), QRect(0, 0, 24, 8));
        const QColor red(0xF4, 0x43, 0x36);
        // Compared with the flag instead of being required, so the row that does not clip also
        // proves that the light is not red. The point is the middle of the 24 × 8 light.
        QCOMPARE(near(light->grab().toImage().pixelColor(12, 4), red), clipped);
        // The click goes to the light itself, not to the meter, and is handled before the call
        // returns, so the state can be read at once.
        QTest::mouseClick(light, Qt::LeftButton);
        QCOMPARE(meter->state().clipped, false);
        QVERIFY(!near(light->grab().toImage().pixelColor(12, 4), red));
        // A later full-scale peak latches it again.
        meter->setLevel(both(1.0, 0.5));
        QCOMPARE(meter->state().clipped, true);
    }

    void viewPaintsItsHold() {
        // The bars below the light show the held peak the meter keeps, not only the current level.
        ViewHost host("en", 120);
        auto* meter = host.add(new LevelMeter(false));
        meter->setFixedSize(22, 111);  // bars 100 px high under the 8-px light and its 3-px gap
        qint64 now = 0;
        meter->setClock([&now] { return now; });
        QVERIFY(host.show());
        meter->setLevel(both(1.0, 0.5));
        // Still within the hold, so the silent level that follows must not take the held line
        // away.
        now = 500;
        meter->setLevel(both(0.0, 0.0));
        QCOMPARE(meter->barsRect(), QRect(0, 11, 22, 100));
        const QImage shot = meter->grab().toImage();
        const QColor red(0xF4, 0x43, 0x36);
        QVERIFY(near(shot.pixelColor(5, 11), red));   // the held 1.0 line at the top of the left bar
        QVERIFY(near(shot.pixelColor(16, 11), red));  // and of the right bar
        // Row 100 of the widget is row 89 of the bars, as they start at 11, well below the held
        // line.
        QVERIFY(near(shot.pixelColor(5, 100), LevelMeterColours{}.surfaceHighest));  // the level itself is silent
    }

    // The scale is linear in decibels over 60 dB: (20 · log10(level) + 60) / 60, kept within 0 to
    // 1. For 0.1 that is (−20 + 60) / 60 = 40/60. Zero and negative levels have no logarithm and
    // must give 0.
    void painterFraction_data() {
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("fraction");
        QTest::newRow("full scale") << 1.0 << 1.0;
        QTest::newRow("over full scale") << 2.0 << 1.0;
        QTest::newRow("-20 dB") << 0.1 << 40.0 / 60.0;
        QTest::newRow("-60 dB") << 0.001 << 0.0;
        QTest::newRow("below the floor") << 0.00001 << 0.0;
        QTest::newRow("zero") << 0.0 << 0.0;
        QTest::newRow("negative") << -0.5 << 0.0;
    }
    void painterFraction() {
        QFETCH(double, level);
        QFETCH(double, fraction);
        QVERIFY(qAbs(LevelMeterPainter::fractionOf(level) - fraction) < 1e-9);
    }

    // In a bar 100 px high a fraction f reaches up to row (1 − f) · 100. A level of 0.1 gives f =
    // 0.667 and row 33.3, so row 40 is filled, row 30 is empty and the held line covers row 33. A
    // held 0 leaves no line at the bottom.
    void painterProbes_data() {
        QTest::addColumn<double>("peak");
        QTest::addColumn<double>("rms");
        QTest::addColumn<double>("held");
        QTest::addColumn<int>("y");
        QTest::addColumn<QColor>("expected");
        const QColor empty = LevelMeterColours{}.surfaceHighest;
        const QColor red(0xF4, 0x43, 0x36);
        QTest::newRow("silence: empty at the top") << 0.0 << 0.0 << 0.0 << 0 << empty;
        QTest::newRow("silence: empty at the bottom") << 0.0 << 0.0 << 0.0 << 99 << empty;
        QTest::newRow("1.0 fills to the top (red)") << 1.0 << 1.0 << 0.0 << 0 << QColor(0xE5, 0x39, 0x35);
        QTest::newRow("1.0 is green at the bottom") << 1.0 << 1.0 << 0.0 << 99 << QColor(0x2E, 0x7D, 0x32);
        QTest::newRow("held 1.0 is red") << 0.0 << 0.0 << 1.0 << 0 << red;
        QTest::newRow("held 0.999 is white") << 0.0 << 0.0 << 0.999 << 0 << QColor(Qt::white);
        QTest::newRow("held 0.1 line at 33 px (-20 dB)") << 0.0 << 0.0 << 0.1 << 33 << QColor(Qt::white);
        QTest::newRow("nothing above the held line") << 0.0 << 0.0 << 0.1 << 30 << empty;
        // The same green as at the bottom of a full bar: the colour belongs to the height in the
        // bar, not to the level.
        QTest::newRow("rms -20 dB: full green below") << 0.1 << 0.1 << 0.0 << 40 << QColor(0x2E, 0x7D, 0x32);
        QTest::newRow("rms -20 dB: empty above") << 0.1 << 0.1 << 0.0 << 30 << empty;
    }
    void painterProbes() {
        QFETCH(double, peak);
        QFETCH(double, rms);
        QFETCH(double, held);
        QFETCH(int, y);
        QFETCH(QColor, expected);
        LevelMeterPainter painter;
        painter.level = both(peak, rms);
        painter.heldLeft = held;
        painter.heldRight = held;
        const QImage image = paintMeter(painter, QSize(22, 100));
        // Bars 10 px wide at x 0..9 and 12..21.
        for (const int x : {4, 16}) {
            const QColor got = image.pixelColor(x, y);
            // The failure text includes alpha, which tells an unpainted pixel from a black one.
            QVERIFY2(near(got, expected, 12), qPrintable(QStringLiteral("x %1: %2").arg(x).arg(got.name(QColor::HexArgb))));
        }
        QCOMPARE(image.pixelColor(10, y).alpha(), 0);  // the 2-px gap between the channels
    }

    void painterPeakUnderRms() {
        // The peak part above the rms is dimmed (45 % gradient under a 35 % black veil); the rms is
        // drawn at full colour over it.
        LevelMeterPainter painter;
        // Left peak 1.0 over left rms 0.1, with the right channel silent in both.
        painter.level = StereoLevel{1.0, 0.0, 0.1, 0.0};
        const QImage image = paintMeter(painter, QSize(22, 100));
        const QColor dim = image.pixelColor(4, 80);   // inside the rms part (below y 33.3)
        const QColor veiled = image.pixelColor(4, 0);  // peak only
        QVERIFY(near(dim, QColor(0x2E, 0x7D, 0x32), 8));
        // Well below the full red of 0xE5 (under 137 of 229), yet clearly not black.
        QVERIFY(veiled.red() < 0xE5 * 0.6 && veiled.red() > 40);
        QVERIFY(near(image.pixelColor(16, 0), LevelMeterColours{}.surfaceHighest));  // the silent right channel
    }

    // The scale takes 18 px on the left and the gap 2 px; the bars share the rest. For 40 px with
    // the scale that is (40 − 18 − 2) / 2 = 10, so the right bar starts at 18 + 10 + 2 = 30. For 6
    // px the share of 2 is raised to 3, which puts the right bar at 5 and lets it run past the
    // edge.
    void painterGeometry_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("scale");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("right");
        QTest::addColumn<double>("barWidth");
        QTest::newRow("no scale") << 22 << false << 0.0 << 12.0 << 10.0;
        QTest::newRow("scale") << 40 << true << 18.0 << 30.0 << 10.0;
        QTest::newRow("narrower than 8 px: 3 px bars") << 6 << false << 0.0 << 5.0 << 3.0;
    }
    void painterGeometry() {
        QFETCH(int, width);
        QFETCH(bool, scale);
        QFETCH(double, left);
        QFETCH(double, right);
        QFETCH(double, barWidth);
        QCOMPARE(LevelMeterPainter::barLeft(0, width, scale), left);
        QCOMPARE(LevelMeterPainter::barLeft(1, width, scale), right);
        QCOMPARE(LevelMeterPainter::barWidth(width, scale), barWidth);
        LevelMeterPainter painter;
        painter.showScale = scale;
        const QImage image = paintMeter(painter, QSize(width, 60));
        const QColor empty = LevelMeterColours{}.surfaceHighest;
        QVERIFY(near(image.pixelColor(int(left), 30), empty));
        // Keeps the probe inside the image, since the minimum bar width can push the right bar
        // outwards.
        if (right < width) QVERIFY(near(image.pixelColor(int(right), 30), empty));
        // The first column after the left bar belongs to the gap and must not show the bar's
        // colour.
        QVERIFY(!near(image.pixelColor(int(left + barWidth), 30), empty));
    }

    void painterScale() {
        LevelMeterPainter painter;
        painter.showScale = true;
        const QImage image = paintMeter(painter, QSize(40, 120));
        const QColor outline = LevelMeterColours{}.outline;
        // Ticks at 0, -6, -12, -24 and -48 dB, 3 px wide just left of the bars.
        for (const int db : {0, -6, -12, -24, -48}) {
            // At 120 px the 60 dB take 2 px each, so −24 dB lies at row 48.
            const int y = int((1.0 - (db + 60) / 60.0) * 120);
            bool tick = false;
            // A tick may fall on either side of its exact position, so both rows next to it are
            // tried; at 0 dB only row 0 exists. The wide tolerance accepts a tick blended over two
            // rows.
            for (int row = std::max(0, y - 1); row <= std::min(119, y); ++row) tick |= near(image.pixelColor(16, row), outline, 40);
            QVERIFY2(tick, qPrintable(QString::number(db)));
        }
        QCOMPARE(image.pixelColor(16, 60).alpha(), 0);  // no tick at -30 dB
        // The numbers stand left of the ticks: something is drawn there beside -24 dB (y 48).
        bool text = false;
        // The search stops short of the ticks, which start at column 15, so that a tick cannot
        // pass for text. It covers a whole block because the exact shape of the digits depends on
        // the font.
        for (int x = 0; x < 14; ++x) {
            for (int y = 44; y < 53; ++y) text |= image.pixelColor(x, y).alpha() > 60;
        }
        QVERIFY(text);
        // Without the scale the left bar starts at 0.
        painter.showScale = false;
        QVERIFY(near(paintMeter(painter, QSize(40, 120)).pixelColor(0, 60), LevelMeterColours{}.surfaceHighest));
    }

    // A change of level or of either held value asks for a repaint; a change of colours alone does
    // not.
    void painterRepaint_data() {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("repaint");
        QTest::newRow("nothing") << 0 << false;
        QTest::newRow("rms") << 1 << true;
        QTest::newRow("held left") << 2 << true;
        QTest::newRow("held right") << 3 << true;
        QTest::newRow("colours only") << 4 << false;
    }
    void painterRepaint() {
        QFETCH(int, change);
        QFETCH(bool, repaint);
        LevelMeterPainter before;
        before.level = both(0.5, 0.2);
        before.heldLeft = 0.5;
        before.heldRight = 0.5;
        LevelMeterPainter after = before;
        // One field of one channel changes, so a comparison that left out the right rms would be
        // caught.
        if (change == 1) after.level.rmsRight = 0.3;
        if (change == 2) after.heldLeft = 0.6;
        if (change == 3) after.heldRight = 0.0;
        if (change == 4) after.colours.outline = Qt::red;
        QCOMPARE(after.shouldRepaint(before), repaint);
    }

    void tooltipsAndRender_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }
    void tooltipsAndRender() {
        QFETCH(QString, locale);
        ViewHost host(locale, 120);
        auto* meter = host.add(new LevelMeter(true));
        meter->setFixedSize(46, 160);
        qint64 now = 0;
        meter->setClock([&now] { return now; });
        QVERIFY(host.show());
        meter->setLevel(StereoLevel{1.0, 0.4, 0.5, 0.2});
        now = 100;
        // The lower second level comes 100 ms after the full-scale one, so the saved picture shows
        // the bars under their held lines with the clip light lit.
        meter->setLevel(StereoLevel{0.3, 0.2, 0.2, 0.1});
        const auto l10n = lookupAppLocalizations(locale);
        QCOMPARE(meter->toolTip(), l10n->audioMeterPeakRMS());
        QCOMPARE(meter->findChild<QWidget*>(QStringLiteral("meter-clip"))->toolTip(), l10n->clippingOver0Db());
        // The locale in the name keeps the two rows from overwriting each other's picture; a
        // failed save fails the test.
        QVERIFY(host.root.grab().save(QDir(QCoreApplication::applicationDirPath()).filePath("level_meter_" + locale + ".png")));
    }
};

CUTLOOM_TEST_MAIN(LevelMeterTest)
#include "tst_level_meter.moc"
