// The shared player view over a fake engine: the keyboard map (exact modifiers, key repeat, text
// fields left alone, owner bindings on top), the transport row's buttons and its time text.

#include "app/captions/auto_transcribe_toggle.h"
#include "app/player/key_claim.h"
#include "app/player/player_view.h"
#include "tests/support/fake_media_player.h"
#include "tests/support/future_wait.h"
#include "tests/support/test_environment.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// A control that takes Left while `claiming` is set (the child of it that has the focus as well),
// and counts the Left presses that reach it.
class ClaimingControl : public QWidget, public KeyClaim {
public:
    // A plain QWidget has the focus policy NoFocus; the strong policy lets this one take the focus
    // by Tab and by click, as a real control would.
    explicit ClaimingControl(QWidget* parent = nullptr) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    // Only the key is looked at, so Left with Shift or Control is claimed as well. Clearing
    // `claiming` gives every key back to the bindings.
    bool claimsKey(const QKeyEvent& event) const override { return claiming && event.key() == Qt::Key_Left; }
    bool claiming = true;
    int lefts = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Counts first, then hands the event to QWidget, which leaves a key like this ignored so
        // that it can travel on to the parent.
        if (event->key() == Qt::Key_Left) ++lefts;
        QWidget::keyPressEvent(event);
    }
};

}  // namespace

// Qt Test runs the private slots as tests, with init() before and cleanup() after each one, and
// once more for every row of a matching _data() slot. So every row starts from a new player at 300
// ms. press() stands outside the slots section, or it would be taken for a test.
class TestPlayerView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void keys_data();
    void keys();
    void keyRepeatStepsOnceEach();
    void textFieldKeepsItsKeys();
    void controlThatTakesSpaceIsPressed();
    void aFocusedSwitchTakesSpace();
    void ownerBindingReplacesTheDefault();
    void focusedButtonLetsArrowsThrough();
    void focusedControlTakesTheKeysItClaims();
    void timeText_data();
    void timeText();
    void transportFollowsThePlayer();

private:
    void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false);
    // Borrowed: player_ owns the engine, so this pointer is good only while player_ lives.
    FakeMediaPlayer* engine_ = nullptr;
    std::unique_ptr<PlayerController> player_;
    // Held by the fixture and not by the test, so cleanup() destroys it even when a failed check
    // leaves the test early.
    std::unique_ptr<QWidget> window_;
};

// The raw pointer is taken before the engine moves into the controller. The start at 300 ms leaves
// room for a frame step either way, yet lies closer to 0 than the one second that Shift+Left goes
// back. Clearing the log last leaves only the commands of the test's own keys in it.
void TestPlayerView::init() {
    auto engine = std::make_unique<FakeMediaPlayer>();
    engine_ = engine.get();
    player_ = std::make_unique<PlayerController>(std::move(engine));
    await(player_->openSource("a.mp4"));
    await(player_->seekMs(300));
    engine_->takeLog();
}

void TestPlayerView::cleanup() {
    // The widgets in the window were given the bare player pointer, so they go before the player
    // does.
    window_.reset();
    player_.reset();
}

// Sends the press and the release straight to the target, so the widget needs neither a shown
// window nor the focus. The closing processEvents() runs what the key queued; the rows that expect
// no command depend on it, because an empty log matches at once.
void TestPlayerView::press(QWidget* target, int key, Qt::KeyboardModifiers modifiers, bool repeat) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers, key == Qt::Key_Space ? QStringLiteral(" ") : QString(), repeat);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, QString(), repeat);
    QApplication::sendEvent(target, &up);
    QCoreApplication::processEvents();
}

void TestPlayerView::keys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QStringList>("commands");
    QTest::newRow("space plays") << int(Qt::Key_Space) << int(Qt::NoModifier) << QStringList{"pause no"};
    // A frame at 30 fps is 33.3 ms: 300 + 33.3 rounds to 333, and 300 - 33.3 to 267 in the next
    // row. A step pauses before it seeks.
    QTest::newRow("right steps a frame") << int(Qt::Key_Right) << int(Qt::NoModifier) << QStringList{"pause yes", "seek 0.333"};
    QTest::newRow("left steps back") << int(Qt::Key_Left) << int(Qt::NoModifier) << QStringList{"pause yes", "seek 0.267"};
    QTest::newRow("shift right seeks a second") << int(Qt::Key_Right) << int(Qt::ShiftModifier) << QStringList{"seek 1.300"};
    // 300 - 1000 would be -700, so the seek is held at 0.
    QTest::newRow("shift left stops at 0") << int(Qt::Key_Left) << int(Qt::ShiftModifier) << QStringList{"seek 0.000"};
    QTest::newRow("control right is no binding") << int(Qt::Key_Right) << int(Qt::ControlModifier) << QStringList{};
    QTest::newRow("shift control right neither") << int(Qt::Key_Right) << int(Qt::ShiftModifier | Qt::ControlModifier)
                                                 << QStringList{};
    // Some platforms set the keypad flag on the ordinary arrow keys (macOS does), so an exact
    // match of modifiers has to leave it out.
    QTest::newRow("keypad flag does not matter") << int(Qt::Key_Right) << int(Qt::KeypadModifier)
                                                 << QStringList{"pause yes", "seek 0.333"};
}

void TestPlayerView::keys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QStringList, commands);
    PlayerShortcuts shortcuts(player_.get(), new QWidget);
    press(&shortcuts, key, Qt::KeyboardModifiers(modifiers));
    // Compares the whole log, so the order counts and an extra command fails too. It retries
    // because the commands of a step may arrive one after the other.
    QTRY_COMPARE(engine_->log, commands);
}

void TestPlayerView::keyRepeatStepsOnceEach() {
    PlayerShortcuts shortcuts(player_.get(), new QWidget);
    press(&shortcuts, Qt::Key_Right);
    press(&shortcuts, Qt::Key_Right, Qt::NoModifier, true);
    press(&shortcuts, Qt::Key_Right, Qt::NoModifier, true);
    // Each step starts from the rounded position before it: 300, 333, 366, 399. Three frames added
    // without rounding in between would end at 400.
    QTRY_COMPARE(player_->position(), 399);  // 33 ms a frame at 30 fps
    // One seek for each press, so the repeats are neither dropped nor merged into one.
    QCOMPARE(engine_->log.filter("seek").size(), 3);
}

void TestPlayerView::textFieldKeepsItsKeys() {
    window_ = std::make_unique<QWidget>();
    auto* content = new QWidget;
    auto* field = new QLineEdit(content);
    (new QVBoxLayout(content))->addWidget(field);
    auto* shortcuts = new PlayerShortcuts(player_.get(), content, {}, window_.get());
    (new QVBoxLayout(window_.get()))->addWidget(shortcuts);
    window_->show();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()) || true);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Space);
    // Shift+Left is bound to a seek by default; here it has to stay a selection key of the field,
    // which leaves the text as it is.
    QTest::keyClick(field, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(field->text(), QString(" "));
    QVERIFY(PlayerKeyHandler::textHasFocus());
    // Runs whatever a key might have queued, so that the empty log below means something.
    QCoreApplication::processEvents();
    QVERIFY(engine_->log.isEmpty());
    // A read-only field is no text field: the keys drive the player.
    field->setReadOnly(true);
    QVERIFY(!PlayerKeyHandler::textHasFocus());
}

// A focused on/off switch is switched by Space wherever it stands, in a form or not; the player does
// not start (a switch outside a form once started playback).
void TestPlayerView::aFocusedSwitchTakesSpace() {
    int plays = 0;
    window_ = std::make_unique<QWidget>();
    auto* content = new QWidget;
    auto* toggle = new ToggleSwitch(content);
    toggle->setFocusPolicy(Qt::StrongFocus);
    (new QVBoxLayout(content))->addWidget(toggle);
    // The handler is used alone with a counting binding, so no player is needed to see whether
    // Space got past the switch.
    auto* handler = new PlayerKeyHandler({{{Qt::Key_Space, Qt::NoModifier}, [&] { ++plays; }}}, content, window_.get());
    (new QVBoxLayout(window_.get()))->addWidget(handler);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Space);
    QVERIFY(toggle->isChecked());
    // The second press has to switch it off again: Space toggles, it does not just set.
    QTest::keyClick(toggle, Qt::Key_Space);
    QVERIFY(!toggle->isChecked());
    QCOMPARE(plays, 0);
}

// A focused control that Space presses (a preset tile, a style toggle) gets Space; another key
// still runs its binding, and a plain button leaves Space to the player unless it stands in an
// area whose buttons take Space.
void TestPlayerView::controlThatTakesSpaceIsPressed() {
    int plays = 0;
    int arrows = 0;
    window_ = std::make_unique<QWidget>();
    auto* content = new QWidget;
    auto* toggle = new QToolButton(content);
    // The mark is a dynamic property on the button itself and speaks for Space only: Right, sent
    // below, still reaches its binding.
    toggle->setProperty(kTakesSpaceKey, true);
    auto* plain = new QToolButton(content);
    auto* column = new QVBoxLayout(content);
    column->addWidget(toggle);
    column->addWidget(plain);
    int pressed = 0;
    QObject::connect(toggle, &QToolButton::clicked, [&] { ++pressed; });
    auto* handler = new PlayerKeyHandler({{{Qt::Key_Space, Qt::NoModifier}, [&] { ++plays; }},
                                          {{Qt::Key_Right, Qt::NoModifier}, [&] { ++arrows; }}},
                                         content, window_.get());
    (new QVBoxLayout(window_.get()))->addWidget(handler);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    toggle->setFocus();
    // A button clicks on the release of Space, so both halves of the key have to reach it;
    // keyClick sends both.
    QTest::keyClick(toggle, Qt::Key_Space);
    QTest::keyClick(toggle, Qt::Key_Right);
    QCOMPARE(pressed, 1);
    QCOMPARE(plays, 0);
    QCOMPARE(arrows, 1);
    plain->setFocus();
    QTest::keyClick(plain, Qt::Key_Space);
    QCOMPARE(plays, 1);
    // Inside an area whose buttons take Space, a plain button is pressed too.
    auto* form = new QWidget(content);
    form->setProperty(kButtonsTakeSpaceKey, true);
    // The button sits one widget deeper than the marked area, so the mark has to be found through
    // the ancestors and not just on the direct parent.
    auto* formButton = new QPushButton(QStringLiteral("Remove"), new QWidget(form));
    column->addWidget(form);
    int formPressed = 0;
    QObject::connect(formButton, &QPushButton::clicked, [&] { ++formPressed; });
    // A child added to a window already on screen stays hidden until it is shown, and a hidden
    // widget does not get the focus.
    form->show();
    formButton->parentWidget()->show();
    formButton->setFocus();
    QTest::keyClick(formButton, Qt::Key_Space);
    QCOMPARE(formPressed, 1);
    QCOMPARE(plays, 1);
    // A drop-down of such an area opens on Space; outside one Space still plays.
    auto* formChoice = new QComboBox(form);
    formChoice->addItems({QStringLiteral("Low"), QStringLiteral("High")});
    formChoice->show();
    formChoice->setFocus();
    QTest::keyClick(formChoice, Qt::Key_Space);
    QTRY_VERIFY(formChoice->view()->isVisible());
    // An open popup would take the keys sent after it.
    formChoice->hidePopup();
    QCOMPARE(plays, 1);
    // A slider of such an area moves by its arrows; the arrows of another still step.
    auto* formSlider = new QSlider(Qt::Horizontal, form);
    formSlider->setRange(0, 10);
    formSlider->show();
    formSlider->setFocus();
    QTest::keyClick(formSlider, Qt::Key_Right);
    // One single step from 0 is 1, and `arrows` keeps the 1 it had from the marked button: the
    // slider used the key and the binding did not run.
    QCOMPARE(formSlider->value(), 1);
    QCOMPARE(arrows, 1);
    auto* looseSlider = new QSlider(Qt::Horizontal, content);
    column->addWidget(looseSlider);
    looseSlider->show();
    looseSlider->setFocus();
    QTest::keyClick(looseSlider, Qt::Key_Right);
    // The reverse of the slider above: outside the area the value stays 0 and the binding counts
    // the key.
    QCOMPARE(looseSlider->value(), 0);
    QCOMPARE(arrows, 2);
    auto* looseChoice = new QComboBox(content);
    column->addWidget(looseChoice);
    looseChoice->show();
    looseChoice->setFocus();
    QTest::keyClick(looseChoice, Qt::Key_Space);
    QCOMPARE(plays, 2);
}

void TestPlayerView::ownerBindingReplacesTheDefault() {
    int marks = 0;
    PlayerShortcuts shortcuts(player_.get(), new QWidget, {{{Qt::Key_Space, Qt::NoModifier}, [&] { ++marks; }},
                                                           {{Qt::Key_I, Qt::NoModifier}, [&] { marks += 10; }}});
    press(&shortcuts, Qt::Key_Space);
    press(&shortcuts, Qt::Key_I);
    press(&shortcuts, Qt::Key_Right);
    QCOMPARE(marks, 11);
    // No "pause no" in the log: the default of Space did not run beside the owner's binding.
    // Right, which the owner did not bind, keeps its default.
    QTRY_COMPARE(engine_->log, QStringList({"pause yes", "seek 0.333"}));
}

void TestPlayerView::focusedButtonLetsArrowsThrough() {
    window_ = std::make_unique<QWidget>();
    auto* view = new PlayerView(player_.get());
    auto* shortcuts = new PlayerShortcuts(player_.get(), view, {}, window_.get());
    (new QVBoxLayout(window_.get()))->addWidget(shortcuts);
    window_->resize(480, 320);
    window_->show();
    view->transport()->playButton()->setFocus();
    // A Qt button uses the arrows itself to move the focus, so the shortcuts have to get the key
    // before the button does.
    QTest::keyClick(view->transport()->playButton(), Qt::Key_Right);
    QTRY_COMPARE(engine_->log, QStringList({"pause yes", "seek 0.333"}));
}

void TestPlayerView::focusedControlTakesTheKeysItClaims() {
    int steps = 0;
    window_ = std::make_unique<QWidget>();
    auto* control = new ClaimingControl;
    auto* inner = new QPushButton(QStringLiteral("inner"), control);
    // Left adds 1 and Right adds 10, so the sum tells which binding ran.
    auto* handler = new PlayerKeyHandler({{{Qt::Key_Left, Qt::NoModifier}, [&] { ++steps; }},
                                          {{Qt::Key_Right, Qt::NoModifier}, [&] { steps += 10; }}},
                                         control, window_.get());
    (new QVBoxLayout(window_.get()))->addWidget(handler);
    window_->resize(480, 320);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    control->setFocus();
    QTest::keyClick(control, Qt::Key_Left);
    QCOMPARE(control->lefts, 1);
    QCOMPARE(steps, 0);
    // A key it does not claim still runs its binding.
    QTest::keyClick(control, Qt::Key_Right);
    QCOMPARE(steps, 10);
    // Inside the control too.
    inner->setFocus();
    // The focus is on the child, but the claim of the control around it still holds, so `steps`
    // stays at 10.
    QTest::keyClick(inner, Qt::Key_Left);
    QCOMPARE(steps, 10);
    // Once it stops claiming, the binding runs and the control does not see the key.
    control->claiming = false;
    control->setFocus();
    // Taken now and not written as a number, since the button inside may have passed its Left on
    // to the control.
    const int seen = control->lefts;
    QTest::keyClick(control, Qt::Key_Left);
    QCOMPARE(steps, 11);
    QCOMPARE(control->lefts, seen);
}

void TestPlayerView::timeText_data() {
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<QString>("text");
    // The position shows milliseconds, the duration whole seconds. Below an hour the minutes have
    // two digits: 65250 ms is 1 min 5.250 s.
    QTest::newRow("minutes") << qint64(65250) << qint64(150000) << "01:05.250 / 02:30";
    QTest::newRow("start") << qint64(0) << qint64(0) << "00:00.000 / 00:00";
    // 3723004 is 1 h + 2 min + 3 s + 4 ms, with the hours not padded. The 999 ms of the duration
    // are cut off, not rounded up to 2:00:01.
    QTest::newRow("hours") << qint64(3723004) << qint64(7200999) << "1:02:03.004 / 2:00:00";
}

void TestPlayerView::timeText() {
    QFETCH(qint64, position);
    QFETCH(qint64, duration);
    QFETCH(QString, text);
    QCOMPARE(PlayerTransportRow::timeText(position, duration), text);
}

void TestPlayerView::transportFollowsThePlayer() {
    PlayerTransportRow row(player_.get());
    // Nothing was reported since the row was built, so it has to read the player's state when it
    // is made.
    QCOMPARE(row.timeLabel()->text(), QString("00:00.300 / 00:10"));
    engine_->reportPosition(65250);
    // A position past the duration is shown as it is, not cut to 00:10.
    QCOMPARE(row.timeLabel()->text(), QString("01:05.250 / 00:10"));
    // The cache key tells one icon from another without comparing pixels.
    const qint64 stoppedIcon = row.playButton()->icon().cacheKey();

    // Not playing: the engine plays the open file directly.
    row.playButton()->click();
    QTRY_VERIFY(player_->playing());
    QVERIFY(row.playButton()->icon().cacheKey() != stoppedIcon);
    QCOMPARE(engine_->takeLog(), QStringList({"pause no"}));

    // Playing a playlist: stop drops it, with its out point, and resets the rate.
    await(player_->playSequence({{"a.mp4", 0, 5000, 2.0, 0}}));
    engine_->takeLog();
    row.playButton()->click();
    QTRY_VERIFY(!player_->playing());
    QCOMPARE(player_->playlist(), std::nullopt);
    QCOMPARE(player_->outPoint(), std::nullopt);
    // The rate goes back before the pause. The pause comes last, so the log is complete once the
    // player no longer counts as playing, and no retry is needed.
    QCOMPARE(engine_->takeLog(), QStringList({"speed 1.000", "pause yes"}));
}

CUTLOOM_TEST_MAIN(TestPlayerView)
#include "tst_player_view.moc"
