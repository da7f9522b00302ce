// The intro carousel: the step rule (past the end completes once, before the start does nothing,
// the same step restarts the illustration without sliding), the first and last steps' buttons,
// the keys in both reading directions, the indicator's jumps, a language change that keeps the
// step; and the illustrations at chosen loop values (the active platform and its dot, the window
// that trails the face, the render and its check mark, the words one by one with a script without
// spaces, the clip cards and badges fading in).

#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/settings/onboarding/illustration_badge.h"
#include "app/settings/onboarding/intro_arts.h"
#include "app/settings/onboarding/intro_controls.h"
#include "app/settings/onboarding/intro_frames.h"
#include "app/settings/onboarding/welcome_screen.h"
#include "app/ui/shared_controls.h"
#include "app/ui/language_picker_button.h"
#include "app/ui/slide_in.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QLabel>
#include <QPushButton>
#include <QVariantAnimation>

#include <cmath>
#include <memory>

using namespace cutloom;
using namespace cutloom::test;

namespace {
// One carousel with its own container, settings and host, so no state passes from one test to the
// next. The completion callback captures this, so the object has to stay where it was built; the
// unique_ptr member and the declared destructor rule out copies and implicit moves.
struct Carousel {
    ProviderContainer container;
    std::shared_ptr<ShellSettings> settings;
    std::unique_ptr<ViewHost> host;
    WelcomeScreen* screen = nullptr;
    // Counts the calls of the completion callback. A count rather than a flag lets a test tell one
    // completion from two.
    int done = 0;

    explicit Carousel(const QString& locale = QStringLiteral("en")) {
        settings = std::make_shared<ShellSettings>(QHash<QString, QString>{{QStringLiteral("locale"), locale}});
        // The override goes in before the screen is built from the container, so the screen works
        // on this settings object and the tests can read back what it stores.
        container.overrideWith(shellSettingsProvider, settings);
        host = std::make_unique<ViewHost>(locale, 1000);
        screen = host->add(new WelcomeScreen(container, [this] { ++done; }));
        // The root view tells a stage screen of its language once it is in the tree.
        QEvent languageChange(QEvent::LanguageChange);
        // sendEvent delivers at once and does not take ownership, so an event on the stack is
        // enough and the screen has handled it before the constructor returns.
        QCoreApplication::sendEvent(screen, &languageChange);
        host->root.resize(1000, 860);
    }
    ~Carousel() {
        // The host goes first: its widget tree holds the screen, which was built on the container,
        // so the container must still be usable while the widgets are destroyed.
        host.reset();
        container.dispose();
    }
    // Shown at the window's size, its entrance played (for pictures and layout checks).
    bool showSettled() {
        if (!host->show()) return false;
        host->root.resize(1000, 860);
        // Runs the event loop until the slide-in has stopped. The result is false when it is still
        // running after qWaitFor's default timeout, so callers wrap the call in QVERIFY.
        return QTest::qWaitFor([this] { return screen->slideIn()->animation()->state() == QAbstractAnimation::Stopped; });
    }
    // The label must exist, since the result of the search is dereferenced at once. button() below
    // hands back the pointer itself, null for an unknown name.
    QString text(const char* name) const { return screen->findChild<QLabel*>(QLatin1String(name))->text(); }
    QPushButton* button(const char* name) const { return screen->findChild<QPushButton*>(QLatin1String(name)); }
    // Ask for it anew at each use: the primary button is introNext on the first step and
    // introStart on the last, two separate widgets of which one is hidden.
    GradientActionButton* primary() const { return screen->primaryButton(); }
};

// The tolerance is absolute, so it also works where the expected value is 0. QCOMPARE on doubles
// is relative and would demand an exact 0 there.
bool close(double a, double b, double tolerance = 1e-6) { return std::abs(a - b) <= tolerance; }
}  // namespace

// Qt Test runs the private slots in the order declared and calls a slot once for each row of its
// _data partner. Because the class has Q_OBJECT and lives in a .cpp file, its moc output is
// included at the end.
class TestIntroCarousel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void goToStep_data();
    void goToStep();
    void firstAndLastStep();
    void keys_data();
    void keys();
    void indicatorJumps();
    void languageChangeKeepsStep();

    void easing_data();
    void easing();
    void importArt_data();
    void importArt();
    void reframeWindowStaysInFrame();
    void noCostArt_data();
    void noCostArt();
    void translatePieces_data();
    void translatePieces();
    void translateArtShowsWords();
    void aiPicksArt_data();
    void aiPicksArt();
    void artForEveryStep();
};

void TestIntroCarousel::goToStep_data() {
    // The first two columns are input, the rest is expected after the jump. newArt tells whether a
    // different illustration object is in place, not whether it restarted; the same step keeps its
    // object and still starts over.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("done");
    QTest::addColumn<bool>("newArt");
    QTest::newRow("forward") << 1 << 4 << 4 << true << 0 << true;
    QTest::newRow("backward") << 4 << 0 << 0 << false << 0 << true;
    // A target past the last step leaves the step where it is: from 6 to 7 stays at 6 with one
    // completion. In this row and the other two out of range, the forward column is not used,
    // because the test compares with the direction held before.
    QTest::newRow("past the end completes") << 6 << 7 << 6 << true << 1 << false;
    QTest::newRow("far past the end completes") << 2 << 12 << 2 << true << 1 << false;
    QTest::newRow("before the start does nothing") << 0 << -1 << 0 << true << 0 << false;
    // Step 3 is first reached from 0, which counts as forward, yet going from 3 to 3 is expected
    // to give false: a step is forward when the target is greater than the current one.
    QTest::newRow("same step") << 3 << 3 << 3 << false << 0 << false;
}

void TestIntroCarousel::goToStep() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, step);
    QFETCH(bool, forward);
    QFETCH(int, done);
    QFETCH(bool, newArt);
    Carousel c;
    QVERIFY(c.host->show());
    // The carousel opens on step 0, so rows that start there need no first jump.
    if (from > 0) c.screen->goToStep(from);
    // Let the loop run a little, so a restart shows, and the first entrance end.
    QTRY_VERIFY(c.screen->loop()->currentTime() > 100);
    // The entrance must be over before the jump, otherwise a slide still running from the setup
    // would look like one started by the jump under test.
    QTRY_COMPARE(c.screen->slideIn()->animation()->state(), QAbstractAnimation::Stopped);
    const IntroArt* artBefore = c.screen->art();
    const QVariant keyBefore = c.screen->slideIn()->key();
    const bool forwardBefore = c.screen->forward();
    const int timeBefore = c.screen->loop()->currentTime();
    c.screen->goToStep(to);
    QCOMPARE(c.screen->step(), step);
    QCOMPARE(c.done, done);
    QCOMPARE(c.screen->art() != artBefore, newArt);
    QCOMPARE(c.screen->art()->step(), step);
    // True when the target is a real step. For 6 to 7 and 0 to -1 it is false, and the direction
    // must then stay as it was.
    const bool shown = to >= 0 && to < WelcomeScreen::kSteps;
    QCOMPARE(c.screen->forward(), shown ? forward : forwardBefore);
    QCOMPARE(c.screen->slideIn()->key().toInt(), step);
    // The slide-in is keyed by step, so its key before the jump tells whether the text changes.
    // From 1 to 4 the key goes from 1 to 4 and the entrance runs; from 3 to 3 it stays and nothing
    // plays.
    if (shown && step != keyBefore.toInt()) {
        // A new step slides in from the side it came from.
        QCOMPARE(c.screen->slideIn()->forward(), forward);
        QCOMPARE(c.screen->slideIn()->animation()->state(), QAbstractAnimation::Running);
    }
    if (shown) {
        // Every shown step, the same one too, starts the illustration over.
        QVERIFY(c.screen->loop()->currentTime() < timeBefore);
        // An exact 0 can be expected because no event loop has run since the jump, so the loop has
        // had no chance to advance.
        QCOMPARE(c.screen->art()->t(), 0.0);
    }
    if (step == keyBefore.toInt()) {
        // The text stays in place: no entrance plays.
        QCOMPARE(c.screen->slideIn()->animation()->state(), QAbstractAnimation::Stopped);
    }
    // A second completion does not call the stage again.
    if (done) {
        // Both calls ask for a step past the end again, once through next() and once directly, and
        // the count must stay at 1.
        c.screen->next();
        c.screen->goToStep(7);
        QCOMPARE(c.done, 1);
    }
}

void TestIntroCarousel::firstAndLastStep() {
    Carousel c;
    QVERIFY(c.showSettled());
    QCOMPARE(c.screen->step(), 0);
    QCOMPARE(c.text("introCounter"), QStringLiteral("1/7"));
    // isVisible() is true only when all ancestors are shown as well, so these checks mean
    // something only after the host has been shown.
    QVERIFY(!c.button("introBack")->isVisible());
    QVERIFY(c.button("introSkip")->isVisible());
    QCOMPARE(c.primary()->objectName(), QStringLiteral("introNext"));
    QVERIFY(c.primary()->isVisible());
    QVERIFY(!c.screen->findChild<QWidget*>(QStringLiteral("introStart"))->isVisible());
    QCOMPARE(c.primary()->label(), QStringLiteral("Next"));
    QVERIFY(layoutFaults(&c.host->root).isEmpty());
    saveScreenshot(&c.host->root, QStringLiteral("intro_step0"), QStringLiteral("en"));

    // primary() is evaluated on every pass, so each click lands on the button current at that
    // moment. Six clicks lead from step 0 to step 6, the last of them made on step 5.
    for (int i = 0; i < 6; ++i) QTest::mouseClick(c.primary(), Qt::LeftButton);
    QCOMPARE(c.screen->step(), 6);
    QTRY_COMPARE(c.screen->slideIn()->animation()->state(), QAbstractAnimation::Stopped);
    // Moves the loop 3000 ms in, so the picture shows the illustration well under way instead of
    // at whatever moment the entrance happened to end.
    c.screen->loop()->setCurrentTime(3000);
    QCOMPARE(c.text("introCounter"), QStringLiteral("7/7"));
    QVERIFY(!c.button("introSkip")->isVisible());
    QVERIFY(c.button("introBack")->isVisible());
    QCOMPARE(c.primary()->objectName(), QStringLiteral("introStart"));
    QVERIFY(c.primary()->isVisible());
    QVERIFY(!c.screen->findChild<QWidget*>(QStringLiteral("introNext"))->isVisible());
    QCOMPARE(c.primary()->label(), QStringLiteral("Get started"));
    QVERIFY(layoutFaults(&c.host->root).isEmpty());
    saveScreenshot(&c.host->root, QStringLiteral("intro_step6"), QStringLiteral("en"));
    // Reaching the last step is not yet completion; that takes one more press of the primary
    // button.
    QCOMPARE(c.done, 0);
    QTest::mouseClick(c.primary(), Qt::LeftButton);
    QCOMPARE(c.done, 1);

    // Skip completes from any other step.
    Carousel skipped;
    // A fresh carousel is needed, because the first one has already completed and would not call
    // back again.
    QVERIFY(skipped.host->show());
    skipped.screen->goToStep(2);
    QTest::mouseClick(skipped.button("introSkip"), Qt::LeftButton);
    QCOMPARE(skipped.done, 1);
}

void TestIntroCarousel::keys_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("presses");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("done");
    QTest::newRow("right goes on") << "en" << 0 << int(Qt::Key_Right) << 1 << 1 << 0;
    // Key_Return is the main key and Key_Enter the one on the number pad. They are different codes
    // in Qt, so each has a row.
    QTest::newRow("enter goes on") << "en" << 2 << int(Qt::Key_Return) << 1 << 3 << 0;
    // The presses follow one another without waiting for the slide, so three of them must give
    // step 3 even while an entrance is under way.
    QTest::newRow("repeated presses count") << "en" << 0 << int(Qt::Key_Right) << 3 << 3 << 0;
    QTest::newRow("left goes back") << "en" << 3 << int(Qt::Key_Left) << 1 << 2 << 0;
    QTest::newRow("left on the first step") << "en" << 0 << int(Qt::Key_Left) << 1 << 0 << 0;
    QTest::newRow("right on the last step completes") << "en" << 6 << int(Qt::Key_Right) << 1 << 6 << 1;
    QTest::newRow("enter on the last step completes") << "en" << 6 << int(Qt::Key_Enter) << 1 << 6 << 1;
    // In a right-to-left layout the arrow keys swap: left goes on from 0 to 1, and right goes back
    // from 4 to 3 or does nothing on the first step.
    QTest::newRow("arabic: left goes on") << "ar" << 0 << int(Qt::Key_Left) << 1 << 1 << 0;
    QTest::newRow("arabic: right goes back") << "ar" << 4 << int(Qt::Key_Right) << 1 << 3 << 0;
    QTest::newRow("arabic: right on the first step") << "ar" << 0 << int(Qt::Key_Right) << 1 << 0 << 0;
}

void TestIntroCarousel::keys() {
    QFETCH(QString, locale);
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, presses);
    QFETCH(int, step);
    QFETCH(int, done);
    Carousel c(locale);
    QVERIFY(c.host->show());
    c.screen->goToStep(from);
    // The screen holds the keyboard once shown.
    QTRY_VERIFY(c.screen->hasFocus());
    for (int i = 0; i < presses; ++i) QTest::keyClick(c.screen, Qt::Key(key));
    QCOMPARE(c.screen->step(), step);
    QCOMPARE(c.done, done);
    // A key with a modifier is not the carousel's.
    const int before = c.screen->step();
    // The same key with Control held, sent from wherever the first presses led. In the first row
    // the step is 1 by then and must stay 1.
    QTest::keyClick(c.screen, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(c.screen->step(), before);
}

void TestIntroCarousel::indicatorJumps() {
    Carousel c;
    QVERIFY(c.host->show());
    c.screen->goToStep(1);
    IntroStepIndicator* indicator = c.screen->indicator();
    // The click point comes from the indicator's own segment geometry, so the test does not depend
    // on its size or on the reading direction.
    QTest::mouseClick(indicator, Qt::LeftButton, {}, indicator->segmentRect(4).center().toPoint());
    QCOMPARE(c.screen->step(), 4);
    QVERIFY(c.screen->forward());
    QCOMPARE(c.screen->slideIn()->animation()->state(), QAbstractAnimation::Running);
    // Coming from the right: the text starts off to the right of its place.
    QVERIFY(slideInFrame(0, c.screen->forward()).shift > 0);
    // The lighting is animated, hence the wait. Segments up to the current step are lit: on step 4
    // segment 4 ends at 1 while 5 is 0, and after the jump back to 0 segment 1 goes dark.
    QTRY_COMPARE(indicator->lit(4), 1.0);
    QCOMPARE(indicator->lit(5), 0.0);
    QTest::mouseClick(indicator, Qt::LeftButton, {}, indicator->segmentRect(0).center().toPoint());
    QCOMPARE(c.screen->step(), 0);
    QVERIFY(!c.screen->forward());
    QTRY_COMPARE(indicator->lit(1), 0.0);

    // Right to left: the first segment stands on the right.
    Carousel arabic(QStringLiteral("ar"));
    QVERIFY(arabic.host->show());
    IntroStepIndicator* rtl = arabic.screen->indicator();
    QVERIFY(rtl->segmentRect(0).left() > rtl->segmentRect(6).left());
    // The segment is addressed by its step, not by its place on screen, so index 2 must lead to
    // step 2 in the mirrored layout too.
    QTest::mouseClick(rtl, Qt::LeftButton, {}, rtl->segmentRect(2).center().toPoint());
    QCOMPARE(arabic.screen->step(), 2);
}

void TestIntroCarousel::languageChangeKeepsStep() {
    Carousel c;
    QVERIFY(c.showSettled());
    c.screen->goToStep(3);
    const QString englishTitle = c.text("introTitle");
    c.screen->changeLanguage(QStringLiteral("ar"));
    QTRY_COMPARE(c.settings->value(QStringLiteral("locale")), QStringLiteral("ar"));
    // The root view follows the stored language; here the host does as it does.
    c.host->root.findChild<LocalizationScope*>()->setLocale(AppLocale{QStringLiteral("ar"), QString(), QString()});
    // The direction is set apart from the locale here; the swapped keys, the indicator and the
    // counter's alignment depend on the layout direction.
    c.host->root.setLayoutDirection(Qt::RightToLeft);
    QTRY_VERIFY(c.text("introTitle") != englishTitle);
    QCOMPARE(c.screen->step(), 3);
    // Either sign of Arabic text is enough: the letter kaf (U+0643) anywhere in the title, or a
    // first character of Arabic script.
    QVERIFY(c.text("introTitle").contains(QChar(0x0643)) || c.text("introTitle").at(0).script() == QChar::Script_Arabic);
    QCOMPARE(c.button("introSkip")->text(), AppLocalizations::of(c.screen)->skipAction());
    QCOMPARE(c.screen->art()->step(), 3);
    QCOMPARE(c.screen->languagePill()->picker()->language(), QStringLiteral("ar"));
    // The counter stands at the reading start, the right.
    auto* counter = c.screen->findChild<QLabel*>(QStringLiteral("introCounter"));
    QVERIFY(counter->text().endsWith(QStringLiteral("4/7")));
    // The alignment is checked on the drawn pixels. Those with a grey value above 120 count as
    // text, and the smallest x among them must lie in the right half. The x values and the width
    // both come from the picture, so the screen's pixel ratio does not matter.
    const QImage picture = counter->grab().toImage();
    int leftmost = picture.width();
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qGray(picture.pixel(x, y)) > 120) leftmost = std::min(leftmost, x);
    QVERIFY2(leftmost > picture.width() / 2, qPrintable(QString::number(leftmost)));
    QTRY_COMPARE(c.screen->slideIn()->animation()->state(), QAbstractAnimation::Stopped);
    QVERIFY(layoutFaults(&c.host->root).isEmpty());
    saveScreenshot(&c.host->root, QStringLiteral("intro_step3"), QStringLiteral("ar"));
}

void TestIntroCarousel::easing_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");
    // The ease-in-out cubic (0.645, 0.045, 0.355, 1): x(s) = 0.5 at s = 0.5 exactly, where
    // y = 3/8 (0.045 + 1) + 1/8.
    QTest::newRow("start") << 0.0 << 0.0;
    // This gives 0.391875 + 0.125 = 0.516875, slightly above one half because the two y control
    // values, 0.045 and 1, are not symmetric.
    QTest::newRow("middle") << 0.5 << 0.375 * 1.045 + 0.125;
    QTest::newRow("end") << 1.0 << 1.0;
    QTest::newRow("clamped above") << 1.5 << 1.0;
}

void TestIntroCarousel::easing() {
    QFETCH(double, x);
    QFETCH(double, expected);
    QVERIFY(close(intro_frames::cubicEase(0.645, 0.045, 0.355, 1, x), expected, 1e-6));
    // Slow at first: a tenth of the way in is far less than a tenth done.
    QVERIFY(intro_frames::cubicEase(0.645, 0.045, 0.355, 1, 0.1) < 0.03);
}

void TestIntroCarousel::importArt_data() {
    QTest::addColumn<double>("t");
    QTest::addColumn<int>("active");
    QTest::addColumn<bool>("dotShown");
    QTest::addColumn<bool>("dotOnTile");
    // The loop is split into seven equal turns, one for each platform, and u is the fraction of
    // the turn that has passed. For t = (2 + 0.91) / 7 the tile is 2 and u is 0.91.
    QTest::newRow("start: YouTube, the dot on it") << 0.0 << 0 << true << true;
    QTest::newRow("a seventh: Instagram") << 1.0 / 7 << 1 << true << true;
    QTest::newRow("dot still travelling") << (2 + 0.91) / 7 << 2 << true << false;
    QTest::newRow("dot hidden from u 0.92") << (2 + 0.925) / 7 << 2 << false << false;
    // 0.99 * 7 = 6.93, so tile 6 is active with u = 0.93, and the dot is already hidden.
    QTest::newRow("last platform") << 0.99 << 6 << false << false;
}

void TestIntroCarousel::importArt() {
    QFETCH(double, t);
    QFETCH(int, active);
    QFETCH(bool, dotShown);
    QFETCH(bool, dotOnTile);
    ViewHost host;
    auto* card = host.add(new IntroImageCard());
    // The cast relies on step 0 giving this class; artForEveryStep() checks the class for each
    // step by its meta-object name.
    auto* art = static_cast<IntroImportArt*>(introArtForStep(0, t, card));
    card->setChild(art);
    QVERIFY(host.show());
    QCOMPARE(intro_frames::importActiveTile(t), active);
    for (int i = 0; i < intro_frames::kPlatforms; ++i) {
        QCOMPARE(art->tile(i)->isActive(), i == active);
    }
    QCOMPARE(art->tile(0)->platform().name, QStringLiteral("YouTube"));
    QCOMPARE(art->tile(1)->platform().name, QStringLiteral("Instagram"));
    QCOMPARE(art->tile(6)->platform().name, QStringLiteral("This computer"));
    QCOMPARE(art->dotVisible(), dotShown);
    const QPointF tilePoint = intro_frames::importTilePoint(active, t);
    // Half a pixel decides whether the dot is on the tile. The comparison works both ways, so a
    // dot that sits on the tile when it should be travelling fails as well.
    QCOMPARE(QLineF(art->dotCentre(), tilePoint).length() < 0.5, dotOnTile);
    // The tile box is centred on its point on the ring.
    const QRect box = art->tile(active)->geometry();
    const QPointF boxCentre(box.x() + box.width() / 2.0, box.y() + box.height() / 2.0);
    // Widget geometry is whole pixels. Rounding can move the box by up to 0.5 on each axis, about
    // 0.71 along the diagonal, which fits within 0.75.
    QVERIFY(QLineF(boxCentre, tilePoint).length() <= 0.75);
    // The active tile grows to 1.1 over 250 ms; the first one starts grown.
    QTRY_COMPARE(art->tile(active)->scale(), 1.1);
    // The next tile must be at rest size. The modulo wraps the last platform to the first: (6 + 1)
    // % 7 = 0.
    QTRY_COMPARE(art->tile((active + 1) % 7)->scale(), 1.0);
}

void TestIntroCarousel::reframeWindowStaysInFrame() {
    ViewHost host;
    auto* art = static_cast<IntroAutoReframeArt*>(introArtForStep(1, 0, &host.root));
    // The starting extremes lie outside every possible position, so the first sample replaces
    // both.
    double lowest = 1e9, highest = -1e9;
    // Samples 401 values, with both ends of the loop, t = 0 and t = 1, among them.
    for (int i = 0; i <= 400; ++i) {
        const double t = i / 400.0;
        art->setT(t);
        QVERIFY(art->windowLeft() >= 40 - 1e-9 && art->windowLeft() <= 285.8125 + 1e-9);
        // The face moves between 22% and 78% of a width of 360 that starts at 40, that is from
        // 119.2 to 320.8. The 1e-9 allows for floating-point rounding at the turning points.
        QVERIFY(art->faceX() >= 40 + 360 * 0.22 - 1e-9 && art->faceX() <= 40 + 360 * 0.78 + 1e-9);
        // The face badge rides with the face.
        QCOMPARE(art->faceBadge()->x(), int(std::lround(art->faceX() - 46)));
        lowest = std::min(lowest, art->windowLeft());
        highest = std::max(highest, art->windowLeft());
    }
    // The window trails the face: half a loop in, the face is at the far side and the window not yet.
    art->setT(0.5);
    // windowLeft() is an edge, so half the window's width is added to compare its centre with the
    // face.
    QVERIFY(art->windowLeft() + intro_frames::kReframeWindowWidth / 2 < art->faceX());
    // Strictly inside: over the whole loop the window turns back before it touches either limit.
    QVERIFY(lowest > 40 && highest < 285.8125);
}

void TestIntroCarousel::noCostArt_data() {
    QTest::addColumn<double>("t");
    QTest::addColumn<bool>("check");
    QTest::addColumn<bool>("full");
    QTest::newRow("rendering") << 0.5 << false << false;
    QTest::newRow("done") << 0.8 << true << true;
    // Just beyond three quarters of the loop, to catch an end of the render that comes too late.
    QTest::newRow("just done") << 0.7501 << true << true;
}

void TestIntroCarousel::noCostArt() {
    QFETCH(double, t);
    QFETCH(bool, check);
    QFETCH(bool, full);
    ViewHost host;
    auto* art = static_cast<IntroNoCostArt*>(introArtForStep(3, t, &host.root));
    QCOMPARE(art->showsCheck(), check);
    QCOMPARE(art->progress() == 1.0, full);
    if (!check) {
        // chopped(1) removes the percent sign. toInt() gives 0 for text that is not a number, so
        // the lower bound catches that too.
        const int percent = art->percentText().chopped(1).toInt();
        QVERIFY(percent > 0 && percent < 100);
        QVERIFY(art->percentText().endsWith(QLatin1Char('%')));
    }
    // From a render on the way, reaching the end cross-fades to the check mark.
    auto* running = static_cast<IntroNoCostArt*>(introArtForStep(3, 0.5, &host.root));
    QCOMPARE(running->fade(), 1.0);
    // The cross-fade starts from a change of state on a live object, which is why this one is
    // created at 0.5 and then moved. The fade is below 1 right after the change and reaches 1 once
    // the event loop has run.
    running->setT(0.8);
    QVERIFY(running->showsCheck());
    QVERIFY(running->fade() < 1.0);
    QTRY_COMPARE(running->fade(), 1.0);
}

void TestIntroCarousel::translatePieces_data() {
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("five words") << "Turn long videos into reels" << QStringList{"Turn", "long", "videos", "into", "reels"};
    QTest::newRow("two words") << "Hello world" << QStringList{"Hello", "world"};
    // Leading, trailing and doubled spaces must not produce empty pieces.
    QTest::newRow("extra spaces") << "  a   b " << QStringList{"a", "b"};
    QTest::newRow("no spaces: characters") << QStringLiteral("把长视频") << QStringList{"把", "长", "视", "频"};
    // Devanagari: a consonant with its vowel sign and a conjunct stay whole.
    QTest::newRow("one word: graphemes") << QStringLiteral("हिन्दी")
                                         << QStringList{QStringLiteral("हि"), QStringLiteral("न्दी")};
    // The thumb and its skin tone are two code points, each a surrogate pair, so this single piece
    // holds four UTF-16 units. Splitting by QChar would tear it apart.
    QTest::newRow("emoji with a modifier") << QStringLiteral("a\U0001F44D\U0001F3FDb")
                                           << QStringList{"a", QStringLiteral("\U0001F44D\U0001F3FD"), "b"};
}

void TestIntroCarousel::translatePieces() {
    QFETCH(QString, sentence);
    QFETCH(QStringList, pieces);
    QCOMPARE(intro_frames::translatePieces(sentence), pieces);
}

void TestIntroCarousel::translateArtShowsWords() {
    ViewHost host;
    auto* art = static_cast<IntroTranslateArt*>(introArtForStep(4, 0, &host.root));
    art->setSentence(QStringLiteral("Turn long videos into reels"));
    art->setT(0.1);
    QVERIFY(art->shownPieces().isEmpty());
    art->setT(0.3);
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    QCOMPARE(art->shownPieces(), (QStringList{"Turn", "long"}));
    // The newest chip is the highlighted one.
    const auto chips = art->findChildren<QLabel*>(QStringLiteral("introChip"));
    // Exactly two chips may be found after moving from 0.1 to 0.3, so chips from an earlier state
    // must not linger as children. The last in child order is the newest.
    QCOMPARE(chips.size(), 2);
    QCOMPARE(chips.last()->text(), QStringLiteral("long"));
    QVERIFY(chips.last()->styleSheet().contains(QStringLiteral("#FFB020")));
    QVERIFY(!chips.first()->styleSheet().contains(QStringLiteral("#FFB020")));
    art->setT(0.7);
    QCOMPARE(art->shownPieces().size(), 5);
    // A new sentence on the same illustration replaces the old pieces; near the end of the loop
    // all four characters are out.
    art->setSentence(QStringLiteral("把长视频"));
    art->setT(0.99);
    QCOMPARE(art->shownPieces(), (QStringList{"把", "长", "视", "频"}));
    // Chips are plain text, whatever the sentence holds.
    art->setSentence(QStringLiteral("<b>bold</b> <i>x</i>"));
    art->setT(0.98);
    for (QLabel* chip : art->findChildren<QLabel*>(QStringLiteral("introChip"))) {
        // With its default format a QLabel would take text with such tags for rich text and draw
        // it in bold or italics.
        QCOMPARE(chip->textFormat(), Qt::PlainText);
    }
}

void TestIntroCarousel::aiPicksArt_data() {
    QTest::addColumn<double>("t");
    QTest::addColumn<bool>("firstPartly");
    QTest::addColumn<bool>("allShown");
    QTest::addColumn<double>("score");
    // firstPartly and allShown switch their checks on; false means not checked, not that the
    // opposite is expected.
    QTest::newRow("first card rising") << 0.1 << true << false << 0.0;
    QTest::newRow("all three") << 0.45 << false << true << 0.0;
    QTest::newRow("score not yet") << 0.5 << false << true << 0.0;
    QTest::newRow("score fully shown") << 0.65 << false << true << 1.0;
}

void TestIntroCarousel::aiPicksArt() {
    QFETCH(double, t);
    QFETCH(bool, firstPartly);
    QFETCH(bool, allShown);
    QFETCH(double, score);
    ViewHost host;
    auto* art = static_cast<IntroAiPicksArt*>(introArtForStep(6, t, &host.root));
    if (firstPartly) {
        QVERIFY(art->cardOpacity(0) > 0 && art->cardOpacity(0) < 1);
        QCOMPARE(art->cardOpacity(1), 0.0);
        QCOMPARE(art->cardOpacity(2), 0.0);
    }
    if (allShown) {
        // All three cards only need to have begun to appear; at 0.45 the last one may still be
        // fading in.
        for (int i = 0; i < 3; ++i) QVERIFY(art->cardOpacity(i) > 0);
    }
    QVERIFY(close(art->scoreBadge()->opacity(), score, 1e-9));
    // The text before the number is left open, so the check rests on the separator and the score
    // alone.
    QVERIFY(art->scoreBadge()->label().endsWith(QStringLiteral(" · 92")));
    QCOMPARE(art->postBadges().size(), std::size_t(4));
    QCOMPARE(art->postBadges()[2]->label(), QStringLiteral("#hashtag"));
    // The post badges come after the score.
    QVERIFY(art->postBadges()[0]->opacity() <= art->scoreBadge()->opacity());
    // The overshooting rise passes its place before settling.
    double highest = 0;
    // Samples the first card's rise from t = 0.002 to 0.198. A peak above 1 proves the overshoot,
    // and the check at 0.5 proves that it settles at exactly 1.
    for (int i = 1; i < 100; ++i) highest = std::max(highest, intro_frames::aiCardRise(0, i / 500.0));
    QVERIFY(highest > 1.0);
    QCOMPARE(intro_frames::aiCardRise(0, 0.5), 1.0);
}

void TestIntroCarousel::artForEveryStep() {
    ViewHost host;
    const char* classes[] = {"IntroImportArt", "IntroAutoReframeArt", "IntroCanvasArt", "IntroNoCostArt",
                             "IntroTranslateArt", "IntroPrivacyArt", "IntroAiPicksArt", "IntroAiPicksArt"};
    // Goes one past the last step of the carousel: step 7 gives the same class as step 6.
    for (int step = 0; step < 8; ++step) {
        IntroArt* art = introArtForStep(step, 0.3, &host.root);
        // The meta-object name includes the namespace. QCOMPARE on two char pointers compares the
        // text, not the addresses.
        QCOMPARE(art->metaObject()->className(), (QByteArray("cutloom::") + classes[step]).constData());
        QCOMPARE(art->size(), QSize(440, 300));
        QCOMPARE(art->t(), 0.3);
        // Drawn whole, at any value.
        const QImage image = art->grab().toImage();
        QVERIFY(!image.isNull());
    }
}

CUTLOOM_TEST_MAIN(TestIntroCarousel)
#include "tst_intro_carousel.moc"
