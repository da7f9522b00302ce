// The editor's context menu over a controller on a real temporary database: which of the 18 rows
// are enabled for a selection (and the enable row's label), the shortcut texts on Linux and macOS,
// and the real popup: its entries and row heights, the keyboard moving over enabled rows only and
// Enter running the row.

#include "app/editor/timeline/editor_context_menu.h"
#include "app/editor/timeline/editor_screen_state.h"
#include "app/l10n/localizations.h"
#include "tests/editor/edits/cut_builders.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QMenu>
#include <QWidgetAction>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Pieces s1, s2 (side by side), s3; an overlay video, a text, an image and an audio clip.
ReelDocument document() {
    ReelDocument doc;
    doc.tracks = {track(QStringLiteral("v1"), TrackKind::video), track(QStringLiteral("t1"), TrackKind::text),
                  track(QStringLiteral("au1"), TrackKind::audio), track(QStringLiteral("st1"), TrackKind::sticker)};
    // Clip fields not set here keep their struct defaults. The text and the image are given an end
    // time, the video and the audio a duration, and each trackId names one of the tracks above.
    VideoClip v;
    v.id = QStringLiteral("vid");
    v.trackId = QStringLiteral("v1");
    v.path = QStringLiteral("/clips/vid.mp4");
    v.durationMs = 2000;
    doc.videos = {v};
    // The text has no path, unlike the other three clips, and its expected menu has no "Show file
    // location" or "Replace clip…".
    TextClip t;
    t.id = QStringLiteral("txt");
    t.trackId = QStringLiteral("t1");
    t.text = QStringLiteral("hello");
    t.endMs = 1000;
    doc.texts = {t};
    ImageClip m;
    m.id = QStringLiteral("img");
    m.trackId = QStringLiteral("st1");
    m.path = QStringLiteral("/pictures/img.png");
    m.endMs = 1500;
    doc.images = {m};
    // This is the one audio clip, so the "disabled" set-up can reach it as doc.audio[0].
    AudioClip a;
    a.id = QStringLiteral("snd");
    a.trackId = QStringLiteral("au1");
    a.path = QStringLiteral("/sounds/snd.wav");
    a.durationMs = 1000;
    doc.audio = {a};
    return doc;
}

// Side by side means next to each other in this list: s1 and s2 use the same 0..2000 range and can
// still be merged, while s1 and s3 have s2 between them and cannot.
ReelDraft pieces() {
    return draftOf({piece(QStringLiteral("s1"), 0, 2000), piece(QStringLiteral("s2"), 0, 2000),
                    piece(QStringLiteral("s3"), 0, 2000, SegmentType::clip, QStringLiteral("a2"))});
}

// The state is declared last and so destroyed first, while the fixture that opened its controller
// is still there. Its callbacks capture this, so a Rig has to stay where it was built.
struct Rig {
    EditorFixture fixture;
    AppLocalizationsPtr l10n = lookupAppLocalizations(QStringLiteral("en"));
    QStringList notices;
    std::unique_ptr<EditorScreenState> state;

    Rig() {
        state = std::make_unique<EditorScreenState>([this](const QString& t) { notices << t; },
                                                    [this] { return l10n.get(); });
        // The lambda owns its counter by value, hence the mutable. Ids run menu-1, menu-2 and so
        // on, starting again with each Rig.
        int next = 0;
        state->setIdGenerator([next]() mutable { return QStringLiteral("menu-") + QString::number(++next); });
        state->setAssets({{QStringLiteral("a1"), libraryAsset(QStringLiteral("a1"))},
                          {QStringLiteral("a2"), libraryAsset(QStringLiteral("a2"))}});
    }
    // Until this runs the state has no controller, which nothingSelectedOpensNoMenu relies on for
    // its first check. The returned reference stays usable after the state is reset, because the
    // controller comes from the fixture.
    EditorController& open(ReelDocument doc = document()) {
        EditorController& c = fixture.open(pieces(), std::move(doc));
        state->setController(&c);
        return c;
    }
};

// Maps a fixture id to the selection reference of its kind. The size check keeps "snd" from being
// taken for a piece: it starts with s but has three characters, so it falls through to audio, as
// would an id not known here.
SelectionRef entry(const QString& id) {
    if (id.startsWith(QLatin1Char('s')) && id.size() == 2) return SelectionRef::segment(id);
    if (id == QLatin1String("vid")) return SelectionRef::item(SelectionKind::video, id);
    if (id == QLatin1String("img")) return SelectionRef::item(SelectionKind::image, id);
    if (id == QLatin1String("txt")) return SelectionRef::item(SelectionKind::text, id);
    return SelectionRef::item(SelectionKind::audio, id);
}

// Keeps menu order, so the expected lists must be written in that order too. An empty entry is a
// divider, and a row without a command is a disabled one; both are left out.
QStringList enabledLabels(const std::vector<ContextMenuEntry>& rows) {
    QStringList out;
    for (const ContextMenuEntry& row : rows) {
        if (row && row->command) out << row->label;
    }
    return out;
}

}  // namespace

// Each test function, and each data row, builds its own Rig, so selection, clipboards and undo
// steps do not carry over from one to the next.
class TestEditorContextMenu : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nothingSelectedOpensNoMenu();
    void enabledRows_data();
    void enabledRows();
    void shortcutTexts_data();
    void shortcutTexts();
    void rowsRunTheirCommands();
    void popupOpensAndEnterRunsTheRow();
};

void TestEditorContextMenu::nothingSelectedOpensNoMenu() {
    Rig rig;
    QVERIFY(contextMenuRows(*rig.state, false, *rig.l10n).empty());  // no controller yet
    rig.open();
    QVERIFY(contextMenuRows(*rig.state, false, *rig.l10n).empty());
    ViewHost host;
    QVERIFY(host.show());
    QCOMPARE(showEditorContextMenu(&host.root, *rig.state, QPoint(40, 40)), nullptr);
    // The null return alone would not show a menu that was created under the host and then left
    // there.
    QVERIFY(host.root.findChildren<QMenu*>().isEmpty());
}

void TestEditorContextMenu::enabledRows_data() {
    QTest::addColumn<QStringList>("selection");  // primary first, then toggled into the selection
    QTest::addColumn<QString>("setUp");          // "", "disabled", "grouped", "compound", "clipboards"
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QString>("enableLabel");

    // The enable row's label is compared even when that row is disabled: a main-track piece
    // expects "Disable clip" as the label but does not list it among the enabled rows.
    const QString disable = QStringLiteral("Disable clip");
    QTest::newRow("a main-track piece")
        << QStringList{"s3"} << ""
        << QStringList{"Delete", "Split at playhead", "Copy attributes", "Detach audio", "Show file location"}
        << disable;
    // Ten of the 16 commands are on. The other six need something this set-up lacks: a filled
    // clipboard (Paste, Paste attributes), further items or a group (Group, Ungroup), or suitable
    // pieces (Make compound clip, Break apart compound).
    QTest::newRow("one overlay video")
        << QStringList{"vid"} << ""
        << QStringList{"Copy", "Cut", "Duplicate", "Delete", "Split at playhead", "Copy attributes", "Detach audio",
                       "Replace clip…", disable, "Show file location"}
        << disable;
    // The same list as for the overlay video, less "Detach audio".
    QTest::newRow("an image")
        << QStringList{"img"} << ""
        << QStringList{"Copy", "Cut", "Duplicate", "Delete", "Split at playhead", "Copy attributes", "Replace clip…",
                       disable, "Show file location"}
        << disable;
    QTest::newRow("a text clip")
        << QStringList{"txt"} << "" << QStringList{"Copy", "Cut", "Duplicate", "Delete", "Split at playhead", disable}
        << disable;
    QTest::newRow("a disabled audio clip")
        << QStringList{"snd"} << "disabled"
        << QStringList{"Copy", "Cut", "Duplicate", "Delete", "Split at playhead", "Enable clip", "Show file location"}
        << "Enable clip";
    // The label follows the primary item only.
    QTest::newRow("an enabled text, then a disabled sound")
        << QStringList{"txt", "snd"} << "disabled"
        << QStringList{"Copy", "Cut", "Duplicate", "Delete", "Split at playhead", "Group", disable} << disable;
    QTest::newRow("two items can be grouped")
        << QStringList{"txt", "img"} << ""
        << QStringList{"Copy", "Cut", "Duplicate", "Delete", "Split at playhead", "Group", disable} << disable;
    // Only txt is selected by the test, yet "Group" is expected next to "Ungroup", since the
    // set-up puts txt and snd in one group.
    QTest::newRow("a grouped item can be ungrouped")
        << QStringList{"txt"} << "grouped"
        << QStringList{"Copy", "Cut", "Duplicate", "Delete", "Split at playhead", "Group", "Ungroup", disable}
        << disable;
    QTest::newRow("pieces side by side can be merged")
        << QStringList{"s1", "s2"} << ""
        << QStringList{"Delete", "Split at playhead", "Make compound clip", "Copy attributes", "Detach audio",
                       "Show file location"}
        << disable;
    QTest::newRow("pieces apart cannot be merged")
        << QStringList{"s1", "s3"} << ""
        << QStringList{"Delete", "Split at playhead", "Copy attributes", "Detach audio", "Show file location"}
        << disable;
    QTest::newRow("a compound piece can be expanded")
        << QStringList{"s3"} << "compound"
        << QStringList{"Delete", "Split at playhead", "Break apart compound", "Copy attributes", "Detach audio",
                       "Show file location"}
        << disable;
    // Both clipboards are filled from the overlay video, and a main-track piece accepts its
    // attributes as well as the paste.
    QTest::newRow("a piece with both clipboards set")
        << QStringList{"s3"} << "clipboards"
        << QStringList{"Paste", "Delete", "Split at playhead", "Copy attributes", "Paste attributes", "Detach audio",
                       "Show file location"}
        << disable;
    QTest::newRow("a text with both clipboards: attributes do not apply")
        << QStringList{"txt"} << "clipboards"
        << QStringList{"Copy", "Cut", "Paste", "Duplicate", "Delete", "Split at playhead", disable} << disable;
}

void TestEditorContextMenu::enabledRows() {
    QFETCH(QStringList, selection);
    QFETCH(QString, setUp);
    QFETCH(QStringList, enabled);
    QFETCH(QString, enableLabel);
    Rig rig;
    ReelDocument doc = document();
    // These three set-ups change the document, so they must come before it is opened. The
    // clipboard set-up needs a live controller and selection, so it comes after.
    if (setUp == QLatin1String("disabled")) doc.audio[0].disabled = true;
    if (setUp == QLatin1String("grouped")) doc.groups = {QStringList{"txt", "snd"}};
    if (setUp == QLatin1String("compound")) {
        // The compound is keyed by the id of piece s3 and holds a single inner piece, m1.
        // Selecting s3 is then what turns on "Break apart compound".
        doc.compounds = {{QStringLiteral("s3"), CompoundClip{{piece(QStringLiteral("m1"), 0, 1000)}, {}}}};
    }
    EditorController& c = rig.open(doc);
    if (setUp == QLatin1String("clipboards")) {
        c.select(entry(QStringLiteral("vid")));
        rig.state->copySelection();
        rig.state->copyAttributes();
        // Checks the set-up itself, so that a copy which stored no attributes is not mistaken for
        // a wrong list of rows.
        QVERIFY(rig.state->attributeClipboard().has_value());
    }
    // The first select replaces what the clipboard set-up left selected and makes this entry the
    // primary one; the others are toggled in after it. The order matters: for txt then snd, the
    // label must follow txt although snd is disabled.
    c.select(entry(selection.first()));
    for (const QString& id : selection.mid(1)) c.toggleSelected(entry(id));

    const std::vector<ContextMenuEntry> rows = contextMenuRows(*rig.state, false, *rig.l10n);
    // 16 commands and two dividers, at 5 and 13. A failed QCOMPARE returns from the test, so this
    // also guards the fixed indexes used below.
    QCOMPARE(rows.size(), std::size_t(18));
    QVERIFY(!rows[5] && !rows[13]);
    QCOMPARE(enabledLabels(rows), enabled);
    QCOMPARE(rows[16]->label, enableLabel);
    QVERIFY(rig.notices.isEmpty());
}

void TestEditorContextMenu::shortcutTexts_data() {
    QTest::addColumn<bool>("isMacOS");
    QTest::addColumn<QStringList>("shortcuts");  // the 16 rows' texts in order, dividers left out
    // An empty string is a row without a shortcut: the two compound rows, "Detach audio", "Replace
    // clip…" and "Show file location". They must stay in the list to keep the other texts in
    // position.
    QTest::newRow("Linux") << false
                           << QStringList{"Ctrl+C", "Ctrl+X", "Ctrl+V", "Ctrl+D", "⌫", "S", "", "", "Ctrl+G",
                                          "Ctrl+Shift+G", "Ctrl+Shift+C", "Ctrl+Shift+V", "", "", "V", ""};
    QTest::newRow("macOS") << true
                           << QStringList{"⌘C", "⌘X", "⌘V", "⌘D", "⌫", "S", "", "", "⌘G", "⌘⇧G", "⌘⇧C", "⌘⇧V", "", "", "V",
                                          ""};
}

void TestEditorContextMenu::shortcutTexts() {
    QFETCH(bool, isMacOS);
    QFETCH(QStringList, shortcuts);
    Rig rig;
    EditorController& c = rig.open();
    // Some selection is needed, as the list is empty without one.
    c.select(entry(QStringLiteral("vid")));
    QStringList texts;
    for (const ContextMenuEntry& row : contextMenuRows(*rig.state, isMacOS, *rig.l10n)) {
        // Disabled rows count here as well: "Paste" has no command now, but its shortcut text is
        // still expected.
        if (row) texts << row->shortcut;
    }
    QCOMPARE(texts, shortcuts);
}

void TestEditorContextMenu::rowsRunTheirCommands() {
    // The ids are those of the moment the menu opened; commands act on the current controller and
    // do nothing once the screen state is gone.
    Rig rig;
    EditorController& c = rig.open();
    c.select(entry(QStringLiteral("vid")));
    // This one list serves all the commands up to the delete, even though the clip is changed in
    // between.
    std::vector<ContextMenuEntry> rows = contextMenuRows(*rig.state, false, *rig.l10n);
    rows[16]->command();  // disable
    QVERIFY(std::get<VideoClip>(*c.findItem(QStringLiteral("vid"))).disabled);
    rows[0]->command();  // copy
    QCOMPARE(rig.state->itemClipboard().size(), std::size_t(1));
    // Showing the file goes through the screen's error notices (the action is not run here: it
    // would start the desktop's file manager).
    int revealed = 0;
    EditorScreenState::ActionHooks hooks;
    // Counts the call and drops the action it is given, reporting success through a future that is
    // already finished.
    hooks.runWithErrorNotice = [&revealed](std::function<QFuture<void>()>) {
        ++revealed;
        return QtFuture::makeReadyFuture(true);
    };
    // The hooks are set after the rows were built, so the command has to look them up when it
    // runs, not when the menu was made.
    rig.state->setActionHooks(hooks);
    rows[17]->command();
    QCOMPARE(revealed, 1);
    rows[4]->command();  // delete
    QVERIFY(!c.findItem(QStringLiteral("vid")));
    // Brings the deleted video back; the last checks need it there.
    c.undo();
    c.select(entry(QStringLiteral("s1")));
    rows = contextMenuRows(*rig.state, false, *rig.l10n);
    // The rows outlive the state from here on. Running delete for s1 must then leave all three
    // pieces in place.
    rig.state.reset();
    rows[4]->command();
    QVERIFY(c.findItem(QStringLiteral("vid")));
    QCOMPARE(c.draft().segments.size(), std::size_t(3));
    CHECK_FIXTURE_CONSISTENT(rig.fixture);
}

void TestEditorContextMenu::popupOpensAndEnterRunsTheRow() {
    Rig rig;
    EditorController& c = rig.open();
    ViewHost host;
    QVERIFY(host.show());

    // Only a piece: the keyboard skips the disabled rows from the top.
    c.select(entry(QStringLiteral("s3")));
    // A QPointer turns null when the menu is destroyed, which is how the test sees that a closed
    // menu is really gone.
    QPointer<QMenu> menu = showEditorContextMenu(&host.root, *rig.state, host.root.mapToGlobal(QPoint(30, 30)));
    QVERIFY(menu);
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    // With s3 selected, Copy, Cut, Paste and Duplicate are disabled, so the first Down passes
    // indexes 0 to 3 and lands on "Delete" at 4.
    QTest::keyClick(menu, Qt::Key_Down);
    QVERIFY(menu->activeAction());
    QCOMPARE(menu->activeAction()->text(), QStringLiteral("Delete"));
    QTest::keyClick(menu, Qt::Key_Escape);
    // Destruction may come only once the event loop runs, so this waits. The pointer is reused for
    // the next menu.
    QTRY_VERIFY(!menu);

    c.select(entry(QStringLiteral("vid")));
    menu = showEditorContextMenu(&host.root, *rig.state, host.root.mapToGlobal(QPoint(30, 30)));
    QVERIFY(menu);
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    const QList<QAction*> actions = menu->actions();
    QCOMPARE(actions.size(), 18);
    qsizetype separators = 0;
    for (QAction* action : actions) {
        if (action->isSeparator()) {
            ++separators;
            QCOMPARE(menu->actionGeometry(action).height(), 16);
        } else {
            QCOMPARE(menu->actionGeometry(action).height(), 34);
            // Each command row is drawn by its own widget, but the action must carry the label as
            // its text too, since the keyboard checks read it from there.
            auto* row = qobject_cast<QWidgetAction*>(action);
            QVERIFY(row && row->defaultWidget());
            QVERIFY(row->defaultWidget()->isVisible());
        }
    }
    QCOMPARE(separators, 2);
    QVERIFY(actions.at(5)->isSeparator() && actions.at(13)->isSeparator());
    // The label takes the free width; the shortcut sits after it.
    auto* copyRow = qobject_cast<QWidgetAction*>(actions.at(0))->defaultWidget();
    const QList<QLabel*> labels = copyRow->findChildren<QLabel*>();
    // The two labels are told apart by child order: the row's label first, the shortcut second.
    QCOMPARE(labels.size(), 2);
    QCOMPARE(labels.at(1)->text(), QStringLiteral("Ctrl+C"));
    QVERIFY(labels.at(0)->geometry().right() < labels.at(1)->geometry().left());
    QVERIFY(!actions.at(2)->isEnabled());  // paste: nothing copied

    // From the bottom: show file location, then the disable row; Enter runs it and closes the menu.
    QTest::keyClick(menu, Qt::Key_Up);
    QCOMPARE(menu->activeAction(), actions.at(17));
    QTest::keyClick(menu, Qt::Key_Up);
    QCOMPARE(menu->activeAction(), actions.at(16));
    QCOMPARE(menu->activeAction()->text(), QStringLiteral("Disable clip"));
    QTest::keyClick(menu, Qt::Key_Return);
    // Checked without waiting: the command must have run by the time the key press returns. Only
    // the menu's destruction is waited for.
    QVERIFY(std::get<VideoClip>(*c.findItem(QStringLiteral("vid"))).disabled);
    QTRY_VERIFY(!menu);
    CHECK_FIXTURE_CONSISTENT(rig.fixture);
}

CUTLOOM_TEST_MAIN(TestEditorContextMenu)
#include "tst_editor_context_menu.moc"
