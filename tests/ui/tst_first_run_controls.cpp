// The first-run screens' small views: the slide-in entrances (their curves, the key rule, pointer
// hits following the content), the staggered entrance of a list, the language tile's looks, and the
// compact language choice.

#include "app/ui/language_option_tile.h"
#include "app/ui/language_picker_button.h"
#include "app/ui/slide_in.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QGraphicsEffect>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>

#include <cmath>

using namespace cutloom;
using namespace cutloom::test;

namespace {
// The bound is inclusive and absolute, not relative, so callers tighten it where the expected
// value is small: a shift of 0.01 checked at the default 0.002 could be a fifth off and still
// pass.
bool near(double a, double b, double tolerance = 0.002) { return std::abs(a - b) <= tolerance; }

// A plain white block, so a frame of it can be found in a screenshot.
class Block : public QWidget {
public:
    explicit Block(QSize size) : size_(size) {}
    // The block states its size only through this hint. The stagger test's figures rest on the 80
    // pixels of height asked for here.
    QSize sizeHint() const override { return size_; }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }

private:
    QSize size_;
};

// Grabs the whole widget for one pixel. `at` indexes the image, so it matches widget coordinates
// at a device pixel ratio of 1.
QColor pixelOf(QWidget* widget, QPoint at) { return widget->grab().toImage().pixelColor(at); }
}  // namespace

// Slots ending in `_data` feed the rows to the slot of the same name. Where exact positions are
// checked, the animation is paused and its time set by hand, so the figures don't depend on how
// fast the machine runs; the fades and the ends of runs are waited for with the QTRY macros
// instead.
class TestFirstRunControls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void slideInCurve_data();
    void slideInCurve();
    void slideInMovesTheContent();
    void slideInKeyRule();
    void staggerIntervals_data();
    void staggerIntervals();
    void staggerFollowsTheEntrance();
    void tileLooks_data();
    void tileLooks();
    void tileFadesAndLeavesTheChoiceToItsOwner();
    void hoverKeepsTheChosenLook();
    void pickerButtonValue_data();
    void pickerButtonValue();
    void pickerButtonChoosing();
};

// The half-way rows fit a cubic ease-out: 1 - 0.5³ = 0.875 for the opacity, and the shift still to
// go is 0.08 x 0.125 = 0.01. The direction changes only the sign of the shift.
void TestFirstRunControls::slideInCurve_data() {
    QTest::addColumn<double>("progress");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<double>("shift");
    QTest::newRow("start, forward: 8 % to the right") << 0.0 << true << 0.0 << 0.08;
    QTest::newRow("start, back: 8 % to the left") << 0.0 << false << 0.0 << -0.08;
    QTest::newRow("half-way, forward") << 0.5 << true << 0.875 << 0.01;
    QTest::newRow("half-way, back") << 0.5 << false << 0.875 << -0.01;
    QTest::newRow("end") << 1.0 << true << 1.0 << 0.0;
    // Progress beyond 1 is held at the end state, without overshooting to the other side.
    QTest::newRow("past the end") << 1.5 << false << 1.0 << 0.0;
}

void TestFirstRunControls::slideInCurve() {
    QFETCH(double, progress);
    QFETCH(bool, forward);
    QFETCH(double, opacity);
    QFETCH(double, shift);
    const SlideInFrame frame = slideInFrame(progress, forward);
    QVERIFY2(near(frame.opacity, opacity), qPrintable(QString::number(frame.opacity)));
    QVERIFY2(near(frame.shift, shift, 0.0002), qPrintable(QString::number(frame.shift)));
    // The curve front-loads the motion: past every point of the straight line.
    if (progress > 0 && progress < 1) {
        // The namespace is spelled out because inside this class the plain name finds the test
        // slot, which hides the function. The ends are left out above because the curve meets the
        // straight line there and a strict comparison would fail.
        QVERIFY(cutloom::slideInCurve(progress) > progress);
    }
}

void TestFirstRunControls::slideInMovesTheContent() {
    ViewHost host(QStringLiteral("en"), 440);
    auto* button = new QPushButton(QStringLiteral("Next"));
    auto* slide = host.add(new SlideIn(button, 1, true));
    // A width of 400 turns the shares into whole pixels: 8 % is 32 and 1 % is 4.
    slide->setFixedSize(400, 40);
    QVERIFY(host.show());
    // A stopped animation can't be paused, so the test waits until the entrance runs before it
    // takes over the clock.
    QTRY_COMPARE(slide->animation()->state(), QAbstractAnimation::Running);
    slide->animation()->pause();
    // Some time may have passed before the pause, so the clock is put back. Setting the time
    // applies the frame at once, and the geometry can be read without returning to the event loop.
    slide->animation()->setCurrentTime(0);
    // At the start the content stands 32 px (8 % of 400) to the right, and a pointer there hits it.
    QCOMPARE(button->geometry(), QRect(32, 0, 400, 40));
    // x = 10 lies in the strip of 32 pixels the content hasn't reached yet, so no child is hit
    // there; x = 36 is just inside the moved button.
    QCOMPARE(slide->childAt(QPoint(10, 20)), nullptr);
    QCOMPARE(slide->childAt(QPoint(36, 20)), button);
    // Half-way: 4 px (1 %).
    slide->animation()->setCurrentTime(SlideIn::kDurationMs / 2);
    QCOMPARE(button->x(), 4);
    slide->animation()->resume();
    QTRY_COMPARE(slide->animation()->state(), QAbstractAnimation::Stopped);
    QCOMPARE(button->geometry(), slide->rect());
    QCOMPARE(slide->frame().opacity, 1.0);
    // Either no effect or a disabled one will do. An effect left enabled would keep drawing the
    // content through an offscreen pixmap after the entrance is over.
    QVERIFY(button->graphicsEffect() == nullptr || !button->graphicsEffect()->isEnabled());
}

void TestFirstRunControls::slideInKeyRule() {
    ViewHost host(QStringLiteral("en"), 440);
    auto* child = new Block(QSize(400, 40));
    auto* slide = host.add(new SlideIn(child, 3, true));
    slide->setFixedSize(400, 40);
    QVERIFY(host.show());
    QTRY_COMPARE(slide->frame().opacity, 1.0);
    QCOMPARE(slide->animation()->state(), QAbstractAnimation::Stopped);
    // The same step again with the other direction: nothing moves.
    slide->setKey(3, false);
    // Checked straight after the call, with no event loop between, so a restart couldn't have
    // finished unnoticed.
    QCOMPARE(slide->animation()->state(), QAbstractAnimation::Stopped);
    QCOMPARE(child->geometry(), slide->rect());
    QCOMPARE(slide->frame().opacity, 1.0);
    // A new step going back: from the left, played again.
    slide->setKey(2, false);
    QCOMPARE(slide->animation()->state(), QAbstractAnimation::Running);
    // The first frame is in place as soon as the key changes, before any tick of the clock: the
    // content starts near -32 (8 % of 400 to the left). Otherwise the new step would flash at its
    // final place.
    QVERIFY(child->x() < 0);
    QTRY_COMPARE(slide->frame().opacity, 1.0);
    QCOMPARE(child->geometry(), slide->rect());
}

void TestFirstRunControls::staggerIntervals_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("progress");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<double>("drop");
    QTest::newRow("first tile, at the start") << 0 << 0.0 << 0.0 << 0.25;
    QTest::newRow("first tile, half its stretch") << 0 << 0.2 << 0.6846 << 0.0789;
    QTest::newRow("first tile, done at 0.4") << 0 << 0.4 << 1.0 << 0.0;
    QTest::newRow("tenth tile waits until 0.54") << 9 << 0.54 << 0.0 << 0.25;
    QTest::newRow("tenth tile, half its stretch") << 9 << 0.74 << 0.6846 << 0.0789;
    QTest::newRow("tenth tile, done at 0.94") << 9 << 0.94 << 1.0 << 0.0;
    // Index 14 would start at 14 x 0.06 = 0.84 and run past the parent's end. The start is capped
    // at 0.6, which leaves room for the full stretch of 0.4.
    QTest::newRow("late items start at 0.6") << 14 << 0.6 << 0.0 << 0.25;
    QTest::newRow("late items end with the parent") << 14 << 1.0 << 1.0 << 0.0;
}

void TestFirstRunControls::staggerIntervals() {
    QFETCH(int, index);
    QFETCH(double, progress);
    QFETCH(double, opacity);
    QFETCH(double, drop);
    // The function takes the progress first and the index second, the reverse of the data columns.
    const StaggerFrame frame = staggerFrame(progress, index);
    QVERIFY2(near(frame.opacity, opacity, 0.001), qPrintable(QString::number(frame.opacity)));
    QVERIFY2(near(frame.drop, drop, 0.0005), qPrintable(QString::number(frame.drop)));
    QVERIFY(near(staggerStart(9), 0.54, 1e-9) && near(staggerEnd(9), 0.94, 1e-9));
    QVERIFY(near(staggerStart(14), 0.6, 1e-9) && near(staggerEnd(14), 1.0, 1e-9));
}

void TestFirstRunControls::staggerFollowsTheEntrance() {
    ViewHost host(QStringLiteral("en"), 200, true);
    // One animation drives both items; each works out its own stretch from the shared progress and
    // its index.
    QVariantAnimation entrance;
    entrance.setStartValue(0.0);
    entrance.setEndValue(1.0);
    entrance.setDuration(700);
    auto* first = host.add(new StaggeredSlideIn(&entrance, 0, new Block(QSize(100, 80))));
    auto* tenth = host.add(new StaggeredSlideIn(&entrance, 9, new Block(QSize(100, 80))));
    QVERIFY(host.show());
    // Before the entrance runs nothing shows.
    QCOMPARE(first->frame().opacity, 0.0);
    QVERIFY(pixelOf(&host.root, first->geometry().center()).lightness() < 40);
    entrance.start();
    // Paused at once, so that from here only setCurrentTime moves the progress. The tenth tile's
    // start at 0.54 is 378 ms of the 700.
    entrance.pause();
    entrance.setCurrentTime(140);  // 0.2: half of the first tile's stretch, before the tenth's
    QVERIFY(near(first->frame().opacity, 0.6846, 0.001));
    QCOMPARE(tenth->frame().opacity, 0.0);
    // Drawn 6 px (a quarter of 80 x 0.32) below its place, faded: its top rows still show the page.
    const QImage mid = host.root.grab().toImage();
    // Two rows below the item's top edge: with a drop of 0.0789 x 80, about 6 pixels, the block
    // doesn't cover this point yet. The same point is read again at the end, when it must be
    // white.
    const QPoint top = first->geometry().topLeft() + QPoint(50, 2);
    QVERIFY2(mid.pixelColor(top).lightness() < 40, qPrintable(mid.pixelColor(top).name()));
    const QColor body = mid.pixelColor(first->geometry().center());
    // White at an opacity of 0.6846 over a nearly black page comes to about 175, well inside these
    // bounds; an unfaded block would give 255.
    QVERIFY2(body.lightness() > 140 && body.lightness() < 230, qPrintable(body.name()));
    // The layout keeps the item in its place all along.
    const QRect placed = first->geometry();
    // The geometry was read while the block was still drawn lower. The drop belongs to the drawing
    // alone, so neighbours in the layout don't move during the entrance.
    entrance.setCurrentTime(700);
    QCOMPARE(first->geometry(), placed);
    QCOMPARE(first->frame().opacity, 1.0);
    QCOMPARE(tenth->frame().opacity, 1.0);
    const QImage end = host.root.grab().toImage();
    QCOMPARE(end.pixelColor(top), QColor(Qt::white));
    QCOMPARE(end.pixelColor(tenth->geometry().topLeft() + QPoint(50, 1)), QColor(Qt::white));
}

void TestFirstRunControls::tileLooks_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("hovered");
    QTest::newRow("idle") << "en" << false << false;
    QTest::newRow("hovered") << "en" << false << true;
    QTest::newRow("selected") << "en" << true << false;
    QTest::newRow("selected, right to left") << "ar" << true << false;
    QTest::newRow("idle, right to left") << "ar" << false << false;
}

void TestFirstRunControls::tileLooks() {
    QFETCH(QString, locale);
    QFETCH(bool, selected);
    QFETCH(bool, hovered);
    ViewHost host(locale, 260, true);
    auto* tile = host.add(new LanguageOptionTile(QStringLiteral("Español"), QStringLiteral("Spanish")));
    tile->setChecked(selected);
    QVERIFY(host.show());
    QCOMPARE(tile->size().width(), 200);
    if (hovered) {
        // The event is sent by hand, so the result doesn't hang on where the real pointer is. The
        // hovered flag changes at once, while the level fades and has to be waited for.
        QEnterEvent enter(QPointF(50, 20), QPointF(50, 20), QPointF(50, 20));
        QCoreApplication::sendEvent(tile, &enter);
        QVERIFY(tile->hovered());
        QTRY_COMPARE(tile->hoverLevel(), 1.0);
    }
    // Compared without waiting: a tile checked before it is shown must have its full look by now,
    // not be part-way through a fade.
    QCOMPARE(tile->selectionLevel(), selected ? 1.0 : 0.0);
    // Grabbed through the root so that the page lies under the translucent fill. The image starts
    // at the tile's corner, so the points below are in tile coordinates.
    const QImage shot = host.root.grab(tile->geometry()).toImage();
    const bool rtl = locale == QLatin1String("ar");
    // The fill near the leading edge, clear of the border and the names.
    const QColor fill = shot.pixelColor(rtl ? tile->width() - 8 : 8, tile->height() / 2);
    // The check-circle at the end of the reading direction, off its tick.
    const int checkCentreX = rtl ? LanguageOptionTile::kPadX + 10 : tile->width() - LanguageOptionTile::kPadX - 10;
    // The offset of (-5, -4) is about 6.4 pixels from the centre. It isn't mirrored for right to
    // left; only the centre moves to the other side.
    const QColor check = shot.pixelColor(checkCentreX - 5, tile->height() / 2 - 4);
    if (selected) {
        // Pink at 35 % over black where the gradient starts: about (89, 27, 38).
        QVERIFY2(fill.red() > 75 && fill.red() < 105 && fill.green() < 45 && fill.blue() < 55, qPrintable(fill.name()));
        QVERIFY2(check.red() > 240 && check.green() < 100, qPrintable(check.name()));
    } else {
        // White at 4 % (8 % under the pointer) over black: a neutral dark grey.
        const int grey = hovered ? 20 : 10;
        // 255 x 0.04 is about 10 and 255 x 0.08 about 20. The tolerance of 3 keeps the two looks
        // apart, and equal channels rule out any trace of the pink.
        QVERIFY2(std::abs(fill.red() - grey) <= 3 && fill.red() == fill.green() && fill.green() == fill.blue(),
                 qPrintable(fill.name()));
        QVERIFY2(check.lightness() < 30, qPrintable(check.name()));
    }
}

void TestFirstRunControls::tileFadesAndLeavesTheChoiceToItsOwner() {
    ViewHost host(QStringLiteral("en"), 260);
    auto* tile = host.add(new LanguageOptionTile(QStringLiteral("Français"), QStringLiteral("French")));
    QVERIFY(host.show());
    QSignalSpy clicks(tile, &QAbstractButton::clicked);
    // A click tells the owner; the tile stays as the owner has it.
    QTest::mouseClick(tile, Qt::LeftButton);
    QCOMPARE(clicks.size(), 1);
    // A checkable button normally toggles itself when clicked. This one must not, or the mark
    // could differ from what its owner holds.
    QVERIFY(!tile->isChecked());
    tile->setFocus();
    QTest::keyClick(tile, Qt::Key_Space);
    QCOMPARE(clicks.size(), 2);
    // Marked by its owner, the tile fades to the chosen look over 200 ms.
    QElapsedTimer clock;
    // Started before the tile is marked, so that the measured time covers the whole fade. Polling
    // can only lengthen it; the 20 ms of slack below allow for coarse timers.
    clock.start();
    tile->setChecked(true);
    // Read right after the call: the level must not jump to its end.
    QVERIFY(tile->selectionLevel() < 1);
    QTRY_COMPARE(tile->selectionLevel(), 1.0);
    QVERIFY(clock.elapsed() >= LanguageOptionTile::kFadeMs - 20);
    tile->setChecked(false);
    QTRY_COMPARE(tile->selectionLevel(), 0.0);
}

void TestFirstRunControls::hoverKeepsTheChosenLook() {
    ViewHost host(QStringLiteral("en"), 260, true);
    auto* tile = host.add(new LanguageOptionTile(QStringLiteral("English"), QStringLiteral("English")));
    tile->setChecked(true);
    QVERIFY(host.show());
    const auto shot = [&] { return host.root.grab(tile->geometry()).toImage(); };
    const QImage before = shot();
    QEnterEvent enter(QPointF(50, 20), QPointF(50, 20), QPointF(50, 20));
    QCoreApplication::sendEvent(tile, &enter);
    QTRY_COMPARE(tile->hoverLevel(), 1.0);
    QVERIFY(tile->isChecked());
    QCOMPARE(tile->selectionLevel(), 1.0);
    // The images must be equal pixel for pixel: on a chosen tile the hover level still rises to 1,
    // but adds nothing to the picture.
    QCOMPARE(shot(), before);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(tile, &leave);
    QVERIFY(!tile->hovered());
    QTRY_COMPARE(tile->hoverLevel(), 0.0);
    QVERIFY(tile->isChecked());
    QCOMPARE(shot(), before);
}

// An empty or unknown code falls back to Indonesian, and the old code "in" is turned into "id".
// The button therefore reports a supported code even when it was given something else.
void TestFirstRunControls::pickerButtonValue_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("value");
    QTest::newRow("old code for Indonesian") << "in" << "Bahasa Indonesia" << "id";
    QTest::newRow("empty") << "" << "Bahasa Indonesia" << "id";
    QTest::newRow("English") << "en" << "English" << "en";
    QTest::newRow("unsupported") << "xx" << "Bahasa Indonesia" << "id";
    QTest::newRow("Arabic") << "ar" << QString::fromUtf8("العربية") << "ar";
}

void TestFirstRunControls::pickerButtonValue() {
    QFETCH(QString, code);
    QFETCH(QString, shown);
    QFETCH(QString, value);
    // Built without a callback and not shown: the label, the code and the menu must be ready from
    // the constructor.
    LanguagePickerButton button(code, {});
    QCOMPARE(button.currentLabel(), shown);
    QCOMPARE(button.language(), value);
    QStringList names;
    QStringList checked;
    for (QAction* action : button.menu()->actions()) {
        names << action->text();
        if (action->isChecked()) {
            checked << action->text();
        }
    }
    // The order is fixed and the same for each row; the current language is checked in its place,
    // not moved to the front.
    QCOMPARE(names, (QStringList{"Bahasa Indonesia", "English", "Bahasa Melayu", QString::fromUtf8("العربية"),
                                 QString::fromUtf8("हिन्दी"), QString::fromUtf8("简体中文"), "Nederlands",
                                 QString::fromUtf8("Español"), QString::fromUtf8("Français"),
                                 QString::fromUtf8("Português")}));
    QCOMPARE(checked, QStringList{shown});
}

void TestFirstRunControls::pickerButtonChoosing() {
    ViewHost host(QStringLiteral("en"), 300);
    QStringList changes;
    auto* button = host.add(new LanguagePickerButton(QStringLiteral("en"), [&changes](const QString& code) { changes << code; }));
    QVERIFY(host.show());
    // Opened and dismissed with Escape: nothing is chosen.
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    QTRY_VERIFY(button->menu()->isVisible());
    QTest::keyClick(button->menu(), Qt::Key_Escape);
    QTRY_VERIFY(!button->menu()->isVisible());
    QVERIFY(changes.isEmpty());
    QCOMPARE(button->language(), QStringLiteral("en"));
    // The menu's corners are rounded: the window is see-through at its very corner.
    button->openMenu();
    QTRY_VERIFY(button->menu()->isVisible());
    const QImage menu = button->menu()->grab().toImage();
    QCOMPARE(qAlpha(menu.pixel(0, 0)), 0);
    // The opaque centre shows that the clear corner comes from the rounding and not from an empty
    // grab.
    QCOMPARE(qAlpha(menu.pixel(menu.width() / 2, menu.height() / 2)), 255);
    // Choosing French calls back with its code.
    for (QAction* action : button->menu()->actions()) {
        if (action->text() == QString::fromUtf8("Français")) {
            // Triggered directly, with the menu still open. If no entry had this text, the
            // comparison below would fail on the empty list.
            action->trigger();
        }
    }
    QCOMPARE(changes, QStringList{"fr"});
    QCOMPARE(button->currentLabel(), QString::fromUtf8("Français"));
    // The owner's value coming back (normalised) changes the face without calling back.
    button->setLanguage(QStringLiteral("in"));
    QCOMPARE(button->currentLabel(), QStringLiteral("Bahasa Indonesia"));
    QCOMPARE(changes, QStringList{"fr"});
}

CUTLOOM_TEST_MAIN(TestFirstRunControls)
#include "tst_first_run_controls.moc"
