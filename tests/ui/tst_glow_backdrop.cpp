// The first-run backdrop under Xvfb: the glow painter's drawing (colours where the glows stand, the
// drift with t), the backdrop's loop on its own OpenGL layer that never repaints the content over
// it, the painted fallback, and a stage left early.

#include "app/ui/animated_backdrop.h"
#include "app/ui/glow_painter.h"
#include "tests/support/test_environment.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

using namespace cutloom;

namespace {
constexpr QSize kFrame(1360, 860);

QImage paintGlow(double t, QSize size = kFrame) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(AnimatedBackdrop::kBackground);
    QPainter p(&image);
    GlowPainter(t).paint(p, QSizeF(size));
    return image;
}

// Content that counts its paints and draws a white square, so a frame of it can be found.
class CountingContent : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(QRect(10, 10, 40, 40), Qt::white);
    }
};

QPoint at(const GlowPainter::Glow& glow) { return QPoint(int(std::lround(glow.x)), int(std::lround(glow.y))); }
}  // namespace

class TestGlowBackdrop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pulseWaveValues_data();
    void pulseWaveValues();
    void glowsTintTheirCentres_data();
    void glowsTintTheirCentres();
    void driftsWithT();
    void repaintOnlyWhenTMoves();
    void loopDoesNotRepaintContent();
    void paintedFallbackShowsGlowUnderContent();
    void holdAndResume();
    void leftEarlyReleasesLoop();
};

void TestGlowBackdrop::pulseWaveValues_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("phase");
    QTest::addColumn<double>("expected");
    QTest::newRow("zero") << 0.0 << 0.0 << 0.0;
    QTest::newRow("whole number") << 3.0 << 0.0 << 0.0;
    QTest::newRow("half-way") << 0.5 << 0.0 << 1.0;
    QTest::newRow("quarter") << 0.25 << 0.0 << 0.5;
    QTest::newRow("phase moves the peak") << 0.0 << 0.5 << 1.0;
}

void TestGlowBackdrop::pulseWaveValues() {
    QFETCH(double, x);
    QFETCH(double, phase);
    QFETCH(double, expected);
    QVERIFY(std::abs(pulseWave(x, phase) - expected) < 1e-9);
}

void TestGlowBackdrop::glowsTintTheirCentres_data() {
    QTest::addColumn<double>("t");
    QTest::newRow("start") << 0.0;
    QTest::newRow("a third") << 0.33;
    QTest::newRow("three quarters") << 0.75;
}

void TestGlowBackdrop::glowsTintTheirCentres() {
    QFETCH(double, t);
    const QImage image = paintGlow(t);
    const QColor bg = AnimatedBackdrop::kBackground;
    // Red near the top left: red well above the background, more red than blue.
    const QColor red = image.pixelColor(at(GlowPainter::redGlow(QSizeF(kFrame), t)));
    QVERIFY2(red.red() > bg.red() + 40 && red.red() > red.blue() + 30, qPrintable(red.name()));
    // Blue near the bottom right.
    const QColor blue = image.pixelColor(at(GlowPainter::blueGlow(QSizeF(kFrame), t)));
    QVERIFY2(blue.blue() > bg.blue() + 40 && blue.blue() > blue.red() + 20, qPrintable(blue.name()));
    // Amber near the top right: red and green both up, blue lowest.
    const QColor amber = image.pixelColor(at(GlowPainter::amberGlow(QSizeF(kFrame), t)));
    QVERIFY2(amber.green() > bg.green() + 25 && amber.blue() < amber.green(), qPrintable(amber.name()));
    // The glows' positions on the area, as given for t.
    const auto r = GlowPainter::redGlow(QSizeF(kFrame), t);
    const double a = 2 * M_PI * t;
    QVERIFY(std::abs(r.x - (0.18 + 0.06 * std::sin(a)) * 1360) < 1e-6);
    QVERIFY(std::abs(r.y - (0.25 + 0.08 * std::cos(a)) * 860) < 1e-6);
    QCOMPARE(r.radius, 0.75 * 860);
    QCOMPARE(GlowPainter::blueGlow(QSizeF(kFrame), t).radius, 0.7 * 860);
    QCOMPARE(GlowPainter::amberGlow(QSizeF(kFrame), t).radius, 0.45 * 860);
    // Far from every glow the background shows nearly untouched: the bottom left corner lies
    // outside the blue and amber glows and at the red one's rim.
    const QColor corner = image.pixelColor(2, 857);
    QVERIFY2(std::abs(corner.red() - bg.red()) < 24 && std::abs(corner.blue() - bg.blue()) < 24, qPrintable(corner.name()));
}

void TestGlowBackdrop::driftsWithT() {
    const QImage start = paintGlow(0);
    const QImage half = paintGlow(0.5);
    QVERIFY(start != half);
    // A whole turn comes back to the start.
    QCOMPARE(paintGlow(1.0), start);
    // Half a turn moves the red glow's centre: at t = 0 it stands 0.16 H lower than at t = 0.5.
    const auto r0 = GlowPainter::redGlow(QSizeF(kFrame), 0);
    const auto r5 = GlowPainter::redGlow(QSizeF(kFrame), 0.5);
    QVERIFY(std::abs((r0.y - r5.y) - 0.16 * 860) < 1e-6);
    QVERIFY(start.pixelColor(at(r0)).red() > half.pixelColor(at(r0)).red());
}

void TestGlowBackdrop::repaintOnlyWhenTMoves() {
    QVERIFY(!GlowPainter(0.25).shouldRepaint(GlowPainter(0.25)));
    QVERIFY(GlowPainter(0.25).shouldRepaint(GlowPainter(0.26)));
}

void TestGlowBackdrop::loopDoesNotRepaintContent() {
    QWidget window;
    auto* content = new CountingContent();
    auto* backdrop = new AnimatedBackdrop(content);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(backdrop);
    window.resize(640, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY2(backdrop->layeredOnGpu(), "OpenGL is needed for the backdrop's own layer");
    QTRY_VERIFY(content->paints > 0);
    QTRY_VERIFY(backdrop->framesPainted() > 0);
    QVERIFY(backdrop->isRunning());
    const int paints = content->paints;
    const int frames = backdrop->framesPainted();
    const double t = backdrop->t();
    // A few frames of the loop: the backdrop moves, the content is left alone.
    QTRY_VERIFY(backdrop->framesPainted() >= frames + 5);
    QVERIFY(backdrop->t() > t);
    QCOMPARE(content->paints, paints);
    // What the window shows: the content's square over the backdrop.
    const QImage shot = window.grab().toImage();
    QCOMPARE(shot.pixelColor(30, 30), QColor(Qt::white));
    QVERIFY(shot.pixelColor(300, 390) != QColor(Qt::white));
}

void TestGlowBackdrop::paintedFallbackShowsGlowUnderContent() {
    QWidget window;
    auto* content = new QLabel(QStringLiteral("content"));
    auto* backdrop = new AnimatedBackdrop(content, nullptr, AnimatedBackdrop::Layer::painted);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(backdrop);
    window.resize(kFrame);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!backdrop->layeredOnGpu());
    backdrop->holdAt(0);
    // The content lies over the whole area and lets the backdrop through.
    QCOMPARE(content->geometry(), backdrop->rect());
    const QImage shot = window.grab().toImage();
    const QImage expected = paintGlow(0);
    for (const QPoint p : {at(GlowPainter::redGlow(QSizeF(kFrame), 0)), at(GlowPainter::blueGlow(QSizeF(kFrame), 0)),
                           QPoint(1350, 850)}) {
        const QColor got = shot.pixelColor(p);
        const QColor want = expected.pixelColor(p);
        QVERIFY2(std::abs(got.red() - want.red()) <= 2 && std::abs(got.blue() - want.blue()) <= 2,
                 qPrintable(got.name() + " vs " + want.name()));
    }
}

void TestGlowBackdrop::holdAndResume() {
    AnimatedBackdrop backdrop(new QWidget(), nullptr, AnimatedBackdrop::Layer::painted);
    backdrop.resize(400, 300);
    backdrop.show();
    QVERIFY(QTest::qWaitForWindowExposed(&backdrop));
    QTRY_VERIFY(backdrop.isRunning());
    backdrop.holdAt(0.5);
    QCOMPARE(backdrop.t(), 0.5);
    QTest::qWait(100);
    QCOMPARE(backdrop.t(), 0.5);
    backdrop.resume();
    QTRY_VERIFY(backdrop.t() != 0.5);
    // Hidden, the loop waits.
    backdrop.hide();
    QVERIFY(!backdrop.isRunning());
    const double t = backdrop.t();
    QTest::qWait(80);
    QCOMPARE(backdrop.t(), t);
    backdrop.show();
    QTRY_VERIFY(backdrop.isRunning());
}

void TestGlowBackdrop::leftEarlyReleasesLoop() {
    // A stage left a moment after it appeared, long before the first 24 s are over.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QPointer<QWidget> content = new CountingContent();
    auto* backdrop = new AnimatedBackdrop(content);
    backdrop->resize(500, 300);
    backdrop->show();
    QVERIFY(QTest::qWaitForWindowExposed(backdrop));
    QTRY_VERIFY(backdrop->framesPainted() > 1);
    QPointer<QObject> loop = backdrop->findChild<QVariantAnimation*>();
    QVERIFY(loop);
    backdrop->deleteLater();
    QTRY_VERIFY(!loop);
    QVERIFY(!content);
    // The event loop goes on without a frame asked of a deleted layer.
    QTest::qWait(100);
}

CUTLOOM_TEST_MAIN(TestGlowBackdrop)
#include "tst_glow_backdrop.moc"
