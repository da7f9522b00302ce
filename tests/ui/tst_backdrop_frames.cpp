// Frames of the first-run language stage (the painted backdrop with the ten language tiles over
// it) against the straightforward painting of the same picture: the background filled, the glows
// painted over it, and each tile's look painted in its place. The backdrop lays its glows on the
// background in one step and the tiles show their look from a pixmap; neither may change what is
// seen, in any state a tile can be in when the frame is drawn.

#include "app/l10n/ui_languages.h"
#include "app/ui/animated_backdrop.h"
#include "app/ui/flow_layout.h"
#include "app/ui/glow_painter.h"
#include "app/ui/language_option_tile.h"
#include "app/ui/theme.h"
#include "tests/support/test_environment.h"

#include <QPainter>
#include <QVBoxLayout>

using namespace cutloom;

namespace {
constexpr QSize kFrame(1360, 860);

// The language stage as the first run shows it: ten tiles in centred rows, the second chosen.
struct Stage {
    QWidget window;
    AnimatedBackdrop* backdrop = nullptr;
    QList<LanguageOptionTile*> tiles;

    Stage() {
        theme::applyDarkTheme(&window);
        auto* content = new QWidget();
        auto* centring = new QVBoxLayout(content);
        centring->setContentsMargins(340, 240, 340, 240);
        auto* column = new QWidget(content);
        auto* flow = new FlowLayout(12, column);
        flow->setCentred(true);
        for (const auto& [code, name] : uiLanguageOptions()) {
            auto* tile = new LanguageOptionTile(name, uiLanguageEnglishName(code));
            tile->setChecked(tiles.size() == 1);
            flow->addWidget(tile);
            tiles.append(tile);
        }
        centring->addWidget(column);
        backdrop = new AnimatedBackdrop(content, &window, AnimatedBackdrop::Layer::painted);
        window.resize(kFrame);
        backdrop->resize(kFrame);
    }

    QImage frame(double t) {
        backdrop->holdAt(t);
        QImage image(kFrame, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        window.render(&p);
        return image;
    }

    // The same picture painted piece by piece, nothing kept between frames.
    QImage painted(double t) {
        QImage image(kFrame, QImage::Format_ARGB32_Premultiplied);
        image.fill(AnimatedBackdrop::kBackground);
        QPainter p(&image);
        GlowPainter(t).paint(p, QSizeF(kFrame));
        for (LanguageOptionTile* tile : tiles) {
            p.save();
            p.translate(tile->mapTo(&window, QPoint(0, 0)));
            tile->paintLook(p);
            p.restore();
        }
        return image;
    }
};

// The largest difference of one colour channel between two images of one size, and how many
// pixels differ by more than one step.
std::pair<int, int> difference(const QImage& a, const QImage& b) {
    int largest = 0;
    int pixels = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::max({std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                                    std::abs(qBlue(pa[x]) - qBlue(pb[x]))});
            largest = std::max(largest, d);
            pixels += d > 1 ? 1 : 0;
        }
    }
    return {largest, pixels};
}
}  // namespace

class TestBackdropFrames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The first text a process draws in a script comes out a little otherwise than the same text
    // drawn later: both pictures are drawn once before any is compared.
    void initTestCase() {
        Stage stage;
        stage.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stage.window));
        stage.frame(0);
        stage.painted(0);
    }
    void framesMatchThePaintedPicture_data();
    void framesMatchThePaintedPicture();
};

void TestBackdropFrames::framesMatchThePaintedPicture_data() {
    // What changes after a first frame was drawn (so a look kept from before would show).
    QTest::addColumn<QString>("change");
    QTest::addColumn<double>("t");
    QTest::newRow("as shown first, loop start") << "" << 0.0;
    QTest::newRow("as shown first, a third in") << "" << 0.31;
    QTest::newRow("as shown first, near the end") << "" << 0.87;
    QTest::newRow("another language chosen") << "choose" << 0.52;
    QTest::newRow("a tile has the focus") << "focus" << 0.18;
    QTest::newRow("right to left") << "rtl" << 0.64;
}

void TestBackdropFrames::framesMatchThePaintedPicture() {
    QFETCH(QString, change);
    QFETCH(double, t);
    Stage stage;
    stage.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stage.window));
    stage.frame(0.5);  // a first frame: every tile keeps its look from here
    if (change == QLatin1String("choose")) {
        stage.tiles[1]->setChecked(false);
        stage.tiles[6]->setChecked(true);
        QTRY_COMPARE(stage.tiles[1]->selectionLevel(), 0.0);
        QTRY_COMPARE(stage.tiles[6]->selectionLevel(), 1.0);
    } else if (change == QLatin1String("focus")) {
        stage.window.activateWindow();
        stage.tiles[3]->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(stage.tiles[3]->hasFocus());
    } else if (change == QLatin1String("rtl")) {
        stage.window.setLayoutDirection(Qt::RightToLeft);
        QTRY_VERIFY(stage.tiles[0]->isRightToLeft());
        QCoreApplication::processEvents();
    }
    const QImage frame = stage.frame(t);
    const QImage painted = stage.painted(t);
    const auto [largest, pixels] = difference(frame, painted);
    // Rounding of the blends only: a step or two, in under 1 % of the pixels.
    QVERIFY2(largest <= 3 && pixels < kFrame.width() * kFrame.height() / 100, qPrintable(QStringLiteral("largest %1, %2 pixels").arg(largest).arg(pixels)));
    // And the frame is the frame at t: another t looks otherwise.
    QVERIFY(difference(frame, stage.painted(t + 0.25)).first > 3);
}

CUTLOOM_TEST_MAIN(TestBackdropFrames)
#include "tst_backdrop_frames.moc"
