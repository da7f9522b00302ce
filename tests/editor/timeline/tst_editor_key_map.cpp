// The editor's keyboard map under real key events: a PlayerKeyHandler with the editor's bindings
// over a screen state whose controller runs over a real temporary database, and a fake player.
// Covered: the platform modifier (Control here, Command on macOS; Ctrl+Y on both), exact modifiers,
// the keypad flag, held keys repeating, keys typed into a text field, the multicam digits, Escape
// during an insert preview, K held turning J and L into frame steps, and the tracker of K.

#include "app/editor/timeline/editor_key_map.h"
#include "app/editor/timeline/editor_screen_state.h"
#include "app/l10n/localizations.h"
#include "tests/editor/edits/cut_builders.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/fake_media_player.h"
#include "tests/support/test_environment.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// An overlay video "vid" over two pieces: s1 (source 1000 … 5000 of a1, 4 s) and s2 (a2, 2 s).
ReelDocument overlayDocument() {
    ReelDocument doc;
    doc.tracks = {track(QStringLiteral("v1"), TrackKind::video), track(QStringLiteral("au1"), TrackKind::audio)};
    VideoClip v;
    v.id = QStringLiteral("vid");
    v.trackId = QStringLiteral("v1");
    v.path = QStringLiteral("/clips/vid.mp4");
    v.startMs = 500;
    v.durationMs = 2000;
    doc.videos = {v};
    return doc;
}

ReelDraft twoPieces() {
    return draftOf({piece(QStringLiteral("s1"), 1000, 5000),
                    piece(QStringLiteral("s2"), 0, 2000, SegmentType::clip, QStringLiteral("a2"))});
}

QStringList assetsOf(const ReelDraft& draft) {
    QStringList out;
    for (const ReelSegment& s : draft.segments) out << s.assetId;
    return out;
}

// A window with the editor's key handler around a button (which has the focus) and a text field;
// the tracker of K is made before the handler, so the handler's filter sees key presses first.
struct Rig {
    EditorFixture fixture;
    AppLocalizationsPtr l10n = lookupAppLocalizations(QStringLiteral("en"));
    QStringList notices;
    std::unique_ptr<EditorScreenState> state;
    FakeMediaPlayer* player = nullptr;
    QWidget window;
    QWidget* content = nullptr;
    QPushButton* button = nullptr;
    QLineEdit* field = nullptr;
    StopKeyTracker* tracker = nullptr;
    PlayerKeyHandler* handler = nullptr;

    explicit Rig(bool isMacOS = false) {
        state = std::make_unique<EditorScreenState>([this](const QString& t) { notices << t; },
                                                    [this] { return l10n.get(); });
        auto fake = std::make_unique<FakeMediaPlayer>();
        player = fake.get();
        state->attachSession(nullptr, QStringLiteral("p1"), QStringLiteral("r1"),
                             std::make_unique<PlayerController>(std::move(fake)));
        int next = 0;
        state->setIdGenerator([next]() mutable { return QStringLiteral("key-") + QString::number(++next); });

        auto* layout = new QVBoxLayout(&window);
        content = new QWidget;
        auto* column = new QVBoxLayout(content);
        button = new QPushButton(QStringLiteral("focus"), content);
        field = new QLineEdit(content);
        column->addWidget(button);
        column->addWidget(field);
        auto* scope = new QWidget(&window);
        layout->addWidget(scope);
        tracker = new StopKeyTracker(scope);
        auto* scopeLayout = new QVBoxLayout(scope);
        handler = new PlayerKeyHandler(editorKeyBindings(*state, isMacOS, tracker->query()), content, scope);
        scopeLayout->addWidget(handler);
        window.resize(300, 200);
    }
    ~Rig() {
        // The player goes with the state, before the controller and the database.
        state.reset();
    }

    EditorController& open(ReelDraft draft = twoPieces(), ReelDocument document = overlayDocument()) {
        EditorController& c = fixture.open(std::move(draft), std::move(document));
        state->setController(&c);
        return c;
    }
    bool show() {
        window.show();
        if (!QTest::qWaitForWindowActive(&window)) return false;
        button->setFocus();
        return QApplication::focusWidget() == button;
    }
    // A press (and release) at the focused widget, as the keyboard sends it.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
    }
    // A repeated press of a held key.
    void repeat(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), true);
        QApplication::sendEvent(QApplication::focusWidget(), &event);
    }
};

}  // namespace

class TestEditorKeyMap : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bindings_data();
    void bindings();
    void transportTableOrder();
    void heldArrowStepsOnEveryRepeat();
    void textFieldKeepsItsKeys();
    void digitsSwitchMulticamAngles_data();
    void digitsSwitchMulticamAngles();
    void escapeEndsAnInsertPreviewOnly();
    void heldStopKeyTurnsShuttleIntoSteps();
    void stopKeyTrackerForgetsTheKey();
    void commandsReadTheCurrentController();
};

// What changed since the set-up, by name.
static QStringList effects(Rig& rig, const EditorController& c, qsizetype segmentsBefore) {
    QStringList out;
    if (!rig.state->itemClipboard().empty()) out << QStringLiteral("copied");
    if (rig.state->attributeClipboard()) out << QStringLiteral("attributes");
    // The undone marker is back.
    if (!c.document().beatMarkers.empty()) out << QStringLiteral("redone");
    if (qsizetype(c.draft().segments.size()) != segmentsBefore) out << QStringLiteral("split");
    const auto vid = c.findItem(QStringLiteral("vid"));
    if (!vid) out << QStringLiteral("deleted");
    if (vid && std::get<VideoClip>(*vid).disabled) out << QStringLiteral("disabled");
    if (rig.state->trimTool() != TrimTool::select) out << QStringLiteral("trim tool");
    if (!c.inMark()) out << QStringLiteral("marks cleared");
    return out;
}

void TestEditorKeyMap::bindings_data() {
    QTest::addColumn<bool>("isMacOS");
    QTest::addColumn<QString>("selected");  // "vid", "s1" or "captions"
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QStringList>("expected");
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers meta = Qt::MetaModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const QStringList nothing;
    QTest::newRow("Ctrl+C copies") << false << "vid" << int(Qt::Key_C) << ctrl << QStringList{"copied"};
    QTest::newRow("Meta+C does nothing") << false << "vid" << int(Qt::Key_C) << meta << nothing;
    QTest::newRow("macOS: Command+C copies") << true << "vid" << int(Qt::Key_C) << meta << QStringList{"copied"};
    QTest::newRow("macOS: Ctrl+C does nothing") << true << "vid" << int(Qt::Key_C) << ctrl << nothing;
    QTest::newRow("Ctrl+Shift+C copies attributes")
        << false << "vid" << int(Qt::Key_C) << (ctrl | shift) << QStringList{"attributes"};
    QTest::newRow("macOS: Command+Shift+C copies attributes")
        << true << "vid" << int(Qt::Key_C) << (meta | shift) << QStringList{"attributes"};
    QTest::newRow("Ctrl+Y redoes") << false << "vid" << int(Qt::Key_Y) << ctrl << QStringList{"redone"};
    QTest::newRow("macOS: Ctrl+Y redoes") << true << "vid" << int(Qt::Key_Y) << ctrl << QStringList{"redone"};
    QTest::newRow("macOS: Command+Y does nothing") << true << "vid" << int(Qt::Key_Y) << meta << nothing;
    QTest::newRow("Ctrl+Shift+Z redoes") << false << "vid" << int(Qt::Key_Z) << (ctrl | shift) << QStringList{"redone"};
    QTest::newRow("Shift+Space does nothing") << false << "vid" << int(Qt::Key_Space) << shift << nothing;
    QTest::newRow("S splits") << false << "s1" << int(Qt::Key_S) << none << QStringList{"split"};
    QTest::newRow("Ctrl+B splits") << false << "s1" << int(Qt::Key_B) << ctrl << QStringList{"split"};
    QTest::newRow("Shift+S does nothing") << false << "s1" << int(Qt::Key_S) << shift << nothing;
    QTest::newRow("Ctrl+S does nothing") << false << "s1" << int(Qt::Key_S) << ctrl << nothing;
    QTest::newRow("Delete on the keypad deletes")
        << false << "vid" << int(Qt::Key_Delete) << Qt::KeyboardModifiers(Qt::KeypadModifier) << QStringList{"deleted"};
    QTest::newRow("Backspace deletes") << false << "vid" << int(Qt::Key_Backspace) << none << QStringList{"deleted"};
    QTest::newRow("V disables the selected clip") << false << "vid" << int(Qt::Key_V) << none << QStringList{"disabled"};
    QTest::newRow("V with only a piece selected does nothing") << false << "s1" << int(Qt::Key_V) << none << nothing;
    QTest::newRow("V with the caption layer selected does nothing")
        << false << "captions" << int(Qt::Key_V) << none << nothing;
    QTest::newRow("B picks the ripple tool") << false << "vid" << int(Qt::Key_B) << none << QStringList{"trim tool"};
    QTest::newRow("X clears the marks") << false << "vid" << int(Qt::Key_X) << none << QStringList{"marks cleared"};
    QTest::newRow("Shift+X does nothing") << false << "vid" << int(Qt::Key_X) << shift << nothing;
}

void TestEditorKeyMap::bindings() {
    QFETCH(bool, isMacOS);
    QFETCH(QString, selected);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QStringList, expected);
    Rig rig(isMacOS);
    EditorController& c = rig.open();
    // Something to redo, a mark to clear, the playhead inside s1 and the selection.
    QVERIFY(c.toggleMarkerAt(3000));
    c.undo();
    QVERIFY(c.canRedo());
    c.setInMark(200);
    rig.state->setPlayheadMs(2000);
    c.select(selected == QLatin1String("captions") ? SelectionRef::captions()
             : selected == QLatin1String("vid")    ? SelectionRef::item(SelectionKind::video, selected)
                                                   : SelectionRef::segment(selected));
    const qsizetype segmentsBefore = qsizetype(c.draft().segments.size());
    QVERIFY(rig.show());
    QCOMPARE(effects(rig, c, segmentsBefore), QStringList());

    rig.press(key, modifiers);
    QCOMPARE(effects(rig, c, segmentsBefore), expected);
    CHECK_FIXTURE_CONSISTENT(rig.fixture);
}

void TestEditorKeyMap::transportTableOrder() {
    // The transport keys in their order, each running its own command; Mod follows the platform.
    QStringList ran;
    TransportKeyCommands commands;
    bool held = false;
    commands.isStopKeyHeld = [&held] { return held; };
    commands.stop = [&ran] { ran << QStringLiteral("stop"); };
    commands.shuttleForward = [&ran] { ran << QStringLiteral("forward"); };
    commands.shuttleReverse = [&ran] { ran << QStringLiteral("reverse"); };
    commands.stopAndStep = [&ran](int frames) { ran << QStringLiteral("step %1").arg(frames); };
    commands.markIn = [&ran] { ran << QStringLiteral("in"); };
    commands.markOut = [&ran] { ran << QStringLiteral("out"); };
    commands.clearMarks = [&ran] { ran << QStringLiteral("clear"); };
    commands.toggleLoop = [&ran] { ran << QStringLiteral("loop"); };
    for (const bool mac : {false, true}) {
        const KeyBindings bindings = transportKeyBindings(mac, commands);
        QList<KeyCombination> keys;
        for (const auto& [combination, action] : bindings) keys << combination;
        const Qt::KeyboardModifiers mod = mac ? Qt::MetaModifier : Qt::ControlModifier;
        QCOMPARE(keys, (QList<KeyCombination>{{Qt::Key_K, Qt::NoModifier},
                                               {Qt::Key_L, Qt::NoModifier},
                                               {Qt::Key_J, Qt::NoModifier},
                                               {Qt::Key_I, Qt::NoModifier},
                                               {Qt::Key_O, Qt::NoModifier},
                                               {Qt::Key_X, Qt::NoModifier},
                                               {Qt::Key_L, mod}}));
        ran.clear();
        held = false;
        for (const auto& [combination, action] : bindings) action();
        QCOMPARE(ran, (QStringList{"stop", "forward", "reverse", "in", "out", "clear", "loop"}));
        ran.clear();
        held = true;
        bindings.at(1).second();
        bindings.at(2).second();
        QCOMPARE(ran, (QStringList{"step 1", "step -1"}));
    }
}

void TestEditorKeyMap::heldArrowStepsOnEveryRepeat() {
    Rig rig;
    rig.open();
    QVERIFY(rig.show());
    // A held Right: the press, then the keyboard's repeats; every one steps a frame (33 ms).
    rig.press(Qt::Key_Right);
    for (int i = 0; i < 3; ++i) rig.repeat(Qt::Key_Right);
    QCOMPARE(rig.state->playheadMs(), 4 * 33);
    rig.repeat(Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(rig.state->playheadMs(), 4 * 33 + 1000);
    // Three frames back from 50 ms end at 0.
    rig.state->setPlayheadMs(50);
    for (int i = 0; i < 3; ++i) rig.repeat(Qt::Key_Left);
    QCOMPARE(rig.state->playheadMs(), 0);
}

void TestEditorKeyMap::textFieldKeepsItsKeys() {
    Rig rig;
    EditorController& c = rig.open();
    rig.state->setPlayheadMs(2000);
    c.select(SelectionRef::segment(QStringLiteral("s1")));
    QVERIFY(rig.show());
    rig.field->setFocus();
    QVERIFY(PlayerKeyHandler::textHasFocus());
    QTest::keyClicks(rig.field, QStringLiteral("s s"));
    QCOMPARE(rig.field->text(), QStringLiteral("s s"));
    QCOMPARE(c.draft().segments.size(), std::size_t(2));
    QVERIFY(!c.canUndo());
    QTest::qWait(10);
    QVERIFY2(!rig.player->log.contains(QStringLiteral("pause no")), qPrintable(rig.player->log.join(", ")));

    // The same key outside the field splits.
    rig.button->setFocus();
    rig.press(Qt::Key_S);
    QCOMPARE(c.draft().segments.size(), std::size_t(3));
    CHECK_FIXTURE_CONSISTENT(rig.fixture);
}

void TestEditorKeyMap::digitsSwitchMulticamAngles_data() {
    QTest::addColumn<bool>("group");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("assets");
    const QStringList unchanged{"a1", "a2"};
    QTest::newRow("without a group 1 does nothing") << false << int(Qt::Key_1) << unchanged;
    QTest::newRow("without a group 2 does nothing") << false << int(Qt::Key_2) << unchanged;
    QTest::newRow("3 with two angles does nothing") << true << int(Qt::Key_3) << unchanged;
    QTest::newRow("1 on the master's piece does nothing") << true << int(Qt::Key_1) << unchanged;
    QTest::newRow("2 switches to the second angle at the playhead") << true << int(Qt::Key_2)
                                                                    << QStringList{"a1", "a3", "a2"};
}

void TestEditorKeyMap::digitsSwitchMulticamAngles() {
    QFETCH(bool, group);
    QFETCH(int, key);
    QFETCH(QStringList, assets);
    Rig rig;
    ReelDocument doc = overlayDocument();
    if (group) doc.multicamSync = MulticamSync{QStringLiteral("a1"), {{QStringLiteral("a3"), 0}}};
    EditorController& c = rig.open(twoPieces(), doc);
    rig.state->setPlayheadMs(2000);
    QVERIFY(rig.show());
    rig.press(key);
    QCOMPARE(assetsOf(c.draft()), assets);
    if (assets != QStringList{"a1", "a2"}) {
        // Split at the playhead: s1 keeps 1000 … 3000 of a1, the rest shows a3 at the same moment.
        QCOMPARE(c.draft().segments.at(0).endMs, 3000);
        QCOMPARE(c.draft().segments.at(1).startMs, 3000);
    }
    QVERIFY(rig.notices.isEmpty());
    CHECK_FIXTURE_CONSISTENT(rig.fixture);
}

void TestEditorKeyMap::escapeEndsAnInsertPreviewOnly() {
    Rig rig;
    EditorController& c = rig.open();
    QVERIFY(rig.show());
    rig.press(Qt::Key_U);
    QCOMPARE(rig.state->trimTool(), TrimTool::slide);
    const auto previewed = c.previewLibraryItem(AssetDrop::transition(TransitionType::fade), 4000, std::nullopt, false);
    QVERIFY(previewed.has_value());
    c.setInsertPreview(InsertPreview{AssetDrop::transition(TransitionType::fade),
                                     std::make_shared<const ReelDocument>(previewed->first), 4000, 4500});
    QVERIFY(c.insertPreview().has_value());

    rig.press(Qt::Key_Escape);
    QVERIFY(!c.insertPreview().has_value());
    QCOMPARE(rig.state->trimTool(), TrimTool::slide);
    // The next Escape goes back to the select tool, and the screen hears of it.
    QSignalSpy changed(rig.state.get(), &EditorScreenState::changed);
    rig.press(Qt::Key_Escape);
    QCOMPARE(rig.state->trimTool(), TrimTool::select);
    QVERIFY(changed.count() >= 1);
}

void TestEditorKeyMap::heldStopKeyTurnsShuttleIntoSteps() {
    Rig rig;
    rig.open();
    rig.state->setPlayheadMs(2000);
    QVERIFY(rig.show());

    // J alone: reverse shuttle at -1, then -2.
    rig.press(Qt::Key_J);
    QCOMPARE(rig.state->shuttleRate(), -1);
    QVERIFY(rig.state->shuttleRunning());
    rig.press(Qt::Key_J);
    QCOMPARE(rig.state->shuttleRate(), -2);

    // K down (not released yet) stops the shuttle; J and L now step one frame each.
    QTest::keyPress(rig.button, Qt::Key_K);
    QVERIFY(rig.tracker->isStopKeyHeld());
    QCOMPARE(rig.state->shuttleRate(), 0);
    QVERIFY(!rig.state->shuttleRunning());
    const qint64 at = rig.state->playheadMs();
    rig.press(Qt::Key_L);
    QCOMPARE(rig.state->playheadMs(), at + 33);
    rig.press(Qt::Key_J);
    rig.press(Qt::Key_J);
    QCOMPARE(rig.state->playheadMs(), at - 33);
    QCOMPARE(rig.state->shuttleRate(), 0);
    // K's own repeats change nothing; its release ends the steps.
    rig.repeat(Qt::Key_K);
    QVERIFY(rig.tracker->isStopKeyHeld());
    QTest::keyRelease(rig.button, Qt::Key_K);
    QVERIFY(!rig.tracker->isStopKeyHeld());
    rig.press(Qt::Key_J);
    QCOMPARE(rig.state->playheadMs(), at - 33);
    QCOMPARE(rig.state->shuttleRate(), -1);
    // K stops the shuttle and pauses the player too.
    rig.player->takeLog();
    rig.press(Qt::Key_K);
    QVERIFY(!rig.state->shuttleRunning());
    QCOMPARE(rig.state->shuttleRate(), 0);
    QVERIFY2(rig.player->log.contains(QStringLiteral("pause yes")), qPrintable(rig.player->log.join(", ")));
}

void TestEditorKeyMap::stopKeyTrackerForgetsTheKey() {
    Rig rig;
    rig.open();
    QVERIFY(rig.show());
    const std::function<bool()> query = rig.tracker->query();

    // An auto-repeat release is not the key going up.
    QTest::keyPress(rig.button, Qt::Key_K);
    QVERIFY(query());
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_K, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(rig.button, &repeatRelease);
    QVERIFY(query());

    // The focus leaving the region: the release would go elsewhere.
    QWidget outside(&rig.window);
    outside.setFocusPolicy(Qt::StrongFocus);
    outside.show();
    outside.setFocus();
    QVERIFY(!query());

    // K typed into a text field is text.
    rig.field->setFocus();
    QTest::keyPress(rig.field, Qt::Key_K);
    QVERIFY(!query());
    QTest::keyRelease(rig.field, Qt::Key_K);

    // The window going inactive.
    rig.button->setFocus();
    QTest::keyPress(rig.button, Qt::Key_K);
    QVERIFY(query());
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&rig.window, &deactivate);
    QVERIFY(!query());

    // A query outlives its tracker.
    delete rig.tracker;
    rig.tracker = nullptr;
    QVERIFY(!query());
}

void TestEditorKeyMap::commandsReadTheCurrentController() {
    // The table is built once; a controller set later (the reel loaded anew) is the one keys edit,
    // and the playhead is read when the key is pressed.
    Rig rig;
    QVERIFY(rig.show());
    rig.press(Qt::Key_I);  // no controller yet: nothing happens
    EditorController& c = rig.open();
    rig.state->setPlayheadMs(1500);
    rig.press(Qt::Key_I);
    QCOMPARE(c.inMark(), std::optional<qint64>(1500));
    rig.state->setPlayheadMs(2500);
    rig.press(Qt::Key_O);
    QCOMPARE(c.outMark(), std::optional<qint64>(2500));
    rig.press(Qt::Key_M);
    QCOMPARE(c.document().beatMarkers, (std::vector<qint64>{2500}));
}

CUTLOOM_TEST_MAIN(TestEditorKeyMap)
#include "tst_editor_key_map.moc"
