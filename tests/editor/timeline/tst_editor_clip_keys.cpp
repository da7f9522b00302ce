// The editor screen's timeline driven by its selection keys alone, offscreen over a real temporary
// database and a fake media engine: with the timeline focused, the platform modifier with Left and
// Right selects the previous and next clip on a track and with Up and Down a clip of the track
// above or below (time runs left to right in Arabic too); Escape clears the selection; the clip
// selected so takes Delete, the inspector and the context menu as a clicked one does. The selection
// keys and the menu key work from every other control of the editor too, but a text field's.

#include "app/data/reel_repository.h"
#include "app/editor/panels/inspector_pane.h"
#include "app/editor/panels/side/editor_library_panel.h"
#include "app/editor/timeline/editor_screen.h"
#include "app/editor/preview/transport_bar.h"
#include "app/editor/timeline/timeline_view.h"
#include "app/editor/panels/asset_tile.h"
#include "tests/editor/edits/cut_builders.h"
#include "tests/editor/timeline/editor_screen_rig.h"
#include "tests/projects/project_screen_container.h"
#include "tests/support/future_wait.h"
#include "tests/support/piece_ranges.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QMenu>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Project "p1" with two video assets; reel "r1" of two pieces (s1 0..3 s, s2 3..7 s on the reel)
// and, from the top: text track t1 (T1 0.5..1.5 s, T2 4..5 s), sticker track s1 (S1 2..2.5 s),
// video track v1 (image I1 1..2 s, overlay video V1 3..5 s), the main lane, audio track au1
// (A1 0..2 s, A2 3..4 s).
struct Rig {
    std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> root;
    EditorScreen* screen = nullptr;

    Rig() {
        container = makeScreenContainer(*dir, dir->filePath(QStringLiteral("cutloom.sqlite")), database);
        const QString folder = dir->path();
        seedEditorProject(database.get(), folder,
                          {rigVideoAsset(QStringLiteral("a1"), QStringLiteral("a1"), folder),
                           rigVideoAsset(QStringLiteral("a2"), QStringLiteral("a2"), folder, 1)},
                          {QStringLiteral("r1")}, QStringLiteral("Talk"), QStringLiteral("video"));
        ReelDocument document;
        document.tracks = {track(QStringLiteral("v1"), TrackKind::video), track(QStringLiteral("s1"), TrackKind::sticker),
                           track(QStringLiteral("t1"), TrackKind::text), track(QStringLiteral("au1"), TrackKind::audio)};
        document.texts = {textClip(QStringLiteral("T2"), 4000, 5000), textClip(QStringLiteral("T1"), 500, 1500)};
        ImageClip image = imageClip(QStringLiteral("I1"), 1000, 2000);
        image.trackId = QStringLiteral("v1");
        document.images = {imageClip(QStringLiteral("S1"), 2000, 2500), image};
        document.videos = {videoClip(QStringLiteral("V1"), 3000, 2000)};
        document.audio = {audioClip(QStringLiteral("A1"), 0, 2000), audioClip(QStringLiteral("A2"), 3000, 1000)};
        await(ReelRepository(database.get())
                  .saveEdit(rigDraft(QStringLiteral("r1"), QStringLiteral("Talk"), ReelKind::video,
                                     {pieceOf(QStringLiteral("s1"), 0, 3000, QStringLiteral("a1")),
                                      pieceOf(QStringLiteral("s2"), 5000, 9000, QStringLiteral("a1"))}),
                            document));
    }
    ~Rig() { endScreenRig(root, container, database); }

    bool show(const QString& locale = QStringLiteral("en")) {
        EditorWindowOptions options;
        options.locale = locale;
        screen = openEditorWindow(root, *container, options);
        if (screen == nullptr) return false;
        if (!waitUntil([this] { return screen->view() == EditorScreen::View::editor; }, 10000)) return false;
        if (!waitUntil([this] { return screen->inspectorPane() != nullptr; }, 10000)) return false;
        root->activateWindow();
        return QTest::qWaitForWindowActive(root.get());
    }
    EditorController* controller() const { return screen->state()->controller(); }
    // The primary selection's id; "" for none, "captions" for the caption layer.
    QString selected() const {
        const std::optional<SelectionRef>& primary = controller()->primarySelection();
        if (!primary) return QString();
        return primary->id.value_or(QStringLiteral("captions"));
    }
    void select(const QString& id) {
        if (id.isEmpty()) {
            controller()->select(std::nullopt);
        } else if (controller()->isSegmentId(id)) {
            controller()->select(SelectionRef::segment(id));
        } else {
            const std::optional<DocumentItem> item = controller()->findItem(id);
            QVERIFY2(item, qPrintable(id));
            controller()->select(SelectionRef::item(kindOf(id), id));
        }
    }
    // The selection kind of a clip of the rig's reel, by its id.
    static SelectionKind kindOf(const QString& id) {
        switch (id.at(0).unicode()) {
        case 'T':
            return SelectionKind::text;
        case 'S':
        case 'I':
            return SelectionKind::image;
        case 'V':
            return SelectionKind::video;
        case 'A':
            return SelectionKind::audio;
        default:
            return SelectionKind::segment;
        }
    }
    bool exists(const QString& id) const { return controller()->isSegmentId(id) || controller()->findItem(id).has_value(); }
};

// A key pressed where the keyboard focus is, as a hand presses it.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus != nullptr);
    QTest::keyClick(focus, Qt::Key(key), modifiers);
    QCoreApplication::processEvents();
}

#if defined(Q_OS_MACOS)
constexpr Qt::KeyboardModifier kMod = Qt::MetaModifier;
#else
constexpr Qt::KeyboardModifier kMod = Qt::ControlModifier;
#endif

// "<" previous, ">" next, "^" track above, "v" track below, each with the platform modifier.
void pressSteps(const QString& steps) {
    for (const QChar step : steps) {
        const int key = step == '<' ? Qt::Key_Left : step == '>' ? Qt::Key_Right : step == '^' ? Qt::Key_Up : Qt::Key_Down;
        press(key, kMod);
    }
}

InspectorKind inspectorKindOf(SelectionKind kind) {
    switch (kind) {
    case SelectionKind::text:
        return InspectorKind::text;
    case SelectionKind::image:
        return InspectorKind::image;
    case SelectionKind::video:
        return InspectorKind::video;
    case SelectionKind::audio:
        return InspectorKind::audio;
    default:
        return InspectorKind::segment;
    }
}

}  // namespace

class TestEditorClipKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keysWalkTheClips_data();
    void keysWalkTheClips();
    void escapeClearsTheSelection();
    void menuKeyOnAClipSelectedByKeys();
    void keysFromAnyControl_data();
    void keysFromAnyControl();
};

void TestEditorClipKeys::keysWalkTheClips_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("from");  // "" for nothing selected (the playhead at 1 s)
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("selected");
    QTest::newRow("text: the next on its track") << "en" << "T1" << ">" << "T2";
    QTest::newRow("text: the previous on its track") << "en" << "T2" << "<" << "T1";
    QTest::newRow("text: past the track's last clip stays") << "en" << "T2" << ">>" << "T2";
    QTest::newRow("text: no track above the top one") << "en" << "T1" << "^" << "T1";
    QTest::newRow("sticker: the track below the text's") << "en" << "T1" << "v" << "S1";
    QTest::newRow("image: below the sticker, the nearest in time") << "en" << "S1" << "v" << "I1";
    QTest::newRow("overlay video: after the image") << "en" << "I1" << ">" << "V1";
    QTest::newRow("main piece: below the overlay video, under its start") << "en" << "V1" << "v" << "s2";
    QTest::newRow("audio: below the main piece, then the next") << "en" << "s1" << "v>" << "A2";
    QTest::newRow("audio: back up to the piece over its start") << "en" << "A2" << "^" << "s2";
    QTest::newRow("audio: no track below the bottom one") << "en" << "A1" << "v" << "A1";
    QTest::newRow("nothing selected: the piece at the playhead first") << "en" << "" << ">" << "s1";
    QTest::newRow("nothing selected: then up to the overlay lane") << "en" << "" << ">^" << "I1";
    QTest::newRow("up from the main lane to the top") << "en" << "s1" << "^^^" << "T1";
    // The timeline runs left to right in Arabic too: Right is later.
    QTest::newRow("Arabic: right is the later text") << "ar" << "T1" << ">" << "T2";
    QTest::newRow("Arabic: left is the earlier audio") << "ar" << "A2" << "<" << "A1";
}

void TestEditorClipKeys::keysWalkTheClips() {
    QFETCH(QString, locale);
    QFETCH(QString, from);
    QFETCH(QString, steps);
    QFETCH(QString, selected);
    Rig rig;
    QVERIFY(rig.show(locale));
    await(rig.screen->state()->seekTo(1000, false));
    rig.select(from);
    TimelineView* timeline = rig.screen->timeline();
    timeline->setFocus(Qt::TabFocusReason);
    pressSteps(steps);
    QCOMPARE(rig.selected(), selected);
    // The keys moved the selection, not the playhead.
    QCOMPARE(rig.screen->state()->playheadMs(), qint64(1000));
    QCOMPARE(QApplication::focusWidget(), timeline);

    // The inspector shows the clip reached ...
    const InspectorKind kind = inspectorKindOf(Rig::kindOf(selected));
    QTRY_COMPARE(rig.screen->inspectorPane()->route(), (InspectorRoute{kind, selected}));
    // ... and Delete takes it away (the focus still on the timeline).
    press(Qt::Key_Delete);
    QVERIFY2(!rig.exists(selected), qPrintable(selected));
    QVERIFY(rig.exists(selected == QStringLiteral("T1") ? QStringLiteral("T2") : QStringLiteral("T1")));
}

void TestEditorClipKeys::escapeClearsTheSelection() {
    Rig rig;
    QVERIFY(rig.show());
    TimelineView* timeline = rig.screen->timeline();
    timeline->setFocus(Qt::TabFocusReason);
    rig.select(QStringLiteral("S1"));
    rig.screen->state()->setTrimTool(TrimTool::ripple);
    // While an insert preview shows, Escape only ends it.
    EditorController& c = *rig.controller();
    c.setInsertPreview(InsertPreview{AssetDrop::transition(TransitionType::fade),
                                     std::make_shared<const ReelDocument>(c.document()), 0, 3000});
    QVERIFY(c.insertPreview().has_value());
    press(Qt::Key_Escape);
    QVERIFY(!c.insertPreview().has_value());
    QCOMPARE(rig.selected(), QStringLiteral("S1"));
    QTRY_COMPARE(rig.screen->inspectorPane()->route(), (InspectorRoute{InspectorKind::image, QStringLiteral("S1")}));
    press(Qt::Key_Escape);
    QCOMPARE(rig.selected(), QString());
    QTRY_COMPARE(rig.screen->inspectorPane()->route().kind, InspectorKind::reel);
    // With nothing selected, Escape goes back to the select tool as before.
    QCOMPARE(rig.screen->state()->trimTool(), TrimTool::ripple);
    press(Qt::Key_Escape);
    QCOMPARE(rig.screen->state()->trimTool(), TrimTool::select);
    // Delete with nothing selected removes nothing.
    press(Qt::Key_Delete);
    for (const char* id : {"T1", "T2", "S1", "I1", "V1", "A1", "A2", "s1", "s2"}) QVERIFY2(rig.exists(id), id);
}

void TestEditorClipKeys::menuKeyOnAClipSelectedByKeys() {
    Rig rig;
    QVERIFY(rig.show());
    await(rig.screen->state()->seekTo(1000, false));
    rig.select(QString());
    TimelineView* timeline = rig.screen->timeline();
    timeline->setFocus(Qt::TabFocusReason);
    // The piece at the playhead, then the audio below it.
    pressSteps(QStringLiteral(">v"));
    QCOMPARE(rig.selected(), QStringLiteral("A1"));
    press(Qt::Key_F10, Qt::ShiftModifier);
    waitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 2000);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu != nullptr);
    // The menu is for the audio clip: it stays the selection.
    QCOMPARE(rig.selected(), QStringLiteral("A1"));
    menu->close();
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
}

void TestEditorClipKeys::keysFromAnyControl_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("where");
    for (const char* locale : {"en", "ar"}) {
        for (const char* where : {"page", "back", "play", "inspector", "inspector text"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(locale), QLatin1String(where))))
                << QString::fromLatin1(locale) << QString::fromLatin1(where);
        }
    }
}

// The control of the row: the page itself (as the editor opens), the app bar's back button, the
// transport's Play button, a button of the inspector, the inspector's text field.
QWidget* controlOf(const Rig& rig, const QString& where) {
    if (where == QLatin1String("page")) return rig.screen->keyHandler();
    if (where == QLatin1String("back")) return rig.screen->backButton();
    if (where == QLatin1String("play")) return rig.screen->transport()->playPauseButton();
    const bool text = where == QLatin1String("inspector text");
    for (QWidget* w : rig.screen->inspectorPane()->findChildren<QWidget*>()) {
        if (!w->isVisible() || !w->isEnabled() || (w->focusPolicy() & Qt::TabFocus) == 0) continue;
        const bool field = qobject_cast<QLineEdit*>(w) != nullptr || qobject_cast<QPlainTextEdit*>(w) != nullptr ||
                           qobject_cast<QTextEdit*>(w) != nullptr;
        if (text ? field : qobject_cast<QAbstractButton*>(w) != nullptr) return w;
    }
    return nullptr;
}

// Puts the text cursor of a text field inside its first word ("Hello T1"), where a word step
// moves it whichever way it goes.
void placeCursor(QWidget* field) {
    if (auto* line = qobject_cast<QLineEdit*>(field)) line->setCursorPosition(2);
    const auto inside = [](auto* edit) {
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(2);
        edit->setTextCursor(cursor);
    };
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) inside(plain);
    if (auto* rich = qobject_cast<QTextEdit*>(field)) inside(rich);
}

// Where the text cursor of a text field stands.
int cursorOf(QWidget* field) {
    if (auto* line = qobject_cast<QLineEdit*>(field)) return line->cursorPosition();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) return plain->textCursor().position();
    if (auto* rich = qobject_cast<QTextEdit*>(field)) return rich->textCursor().position();
    return -1;
}

// The timeline's selection keys and its menu key work from every control of the editor, as its
// other keys do, in both directions of reading (time runs left to right in Arabic too); a focused
// text field keeps them (Ctrl+Right moves its cursor by a word, Shift+F10 is its own menu's).
void TestEditorClipKeys::keysFromAnyControl() {
    QFETCH(QString, locale);
    QFETCH(QString, where);
    Rig rig;
    QVERIFY(rig.show(locale));
    await(rig.screen->state()->seekTo(1000, false));
    rig.select(QStringLiteral("T1"));
    QTRY_COMPARE(rig.screen->inspectorPane()->route(), (InspectorRoute{InspectorKind::text, QStringLiteral("T1")}));
    QWidget* control = nullptr;
    QTRY_VERIFY((control = controlOf(rig, where)) != nullptr);
    control->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), control);
    const bool text = where == QLatin1String("inspector text");

    if (text) {
        placeCursor(control);
        const int before = cursorOf(control);
        press(Qt::Key_Right, kMod);
        QCOMPARE(rig.selected(), QStringLiteral("T1"));
        QVERIFY2(cursorOf(control) != before, "Ctrl+Right did not move the text cursor");
        return;
    }

    // The menu key and Shift+F10: the editor's menu for the selected text.
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers(Qt::NoModifier)},
                                         std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        press(key, modifiers);
        QTRY_VERIFY2(qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr,
                     qPrintable(QStringLiteral("no menu for key %1").arg(key)));
        QCOMPARE(rig.selected(), QStringLiteral("T1"));
        QApplication::activePopupWidget()->close();
        QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
    }

    // The selection keys move the selection, not the focus.
    pressSteps(QStringLiteral(">"));
    QCOMPARE(rig.selected(), QStringLiteral("T2"));
    pressSteps(QStringLiteral("<v"));
    QCOMPARE(rig.selected(), QStringLiteral("S1"));
    if (where != QLatin1String("inspector")) {
        QCOMPARE(QApplication::focusWidget(), control);  // the inspector was built again for the new clip
    }
    QCOMPARE(rig.screen->state()->playheadMs(), qint64(1000));
}

QTEST_MAIN(TestEditorClipKeys)
#include "tst_editor_clip_keys.moc"
