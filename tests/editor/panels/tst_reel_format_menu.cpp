// The reel format menu: the compact icon's tooltip is the wide button's text, the menu's entries
// with the current ones checked, and every choice one undo step that changes the draft only (also
// the choice of the value already set).

#include "app/editor/panels/reel_format_menu.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

// Apart from the pure text check, the tests open a reel of one piece in a fixture, place menu
// widgets in a host over the fixture's controller, and compare what the widgets show or trigger
// with the controller's draft and undo list. The helpers rebuild the menu before they look, so an
// entry is read as it stands at that moment, and they find it by object name, not by its visible
// text. The metatype declarations let the two enums travel through the data tables into QFETCH.
Q_DECLARE_METATYPE(cutloom::ReelAspect)
Q_DECLARE_METATYPE(cutloom::ReframeMode)

namespace {

// The host is declared after the fixture and so destroyed before it, while the controller behind
// the hosted menus still exists.
struct Menus {
    EditorFixture fixture;
    ViewHost host{QStringLiteral("en"), 900};

    // The two values are set before the fixture opens the draft, so they are the reel's starting
    // state and not an edit. The tests rely on this when they count undo steps from zero.
    EditorController& open(ReelAspect aspect, ReframeMode reframe = ReframeMode::center) {
        ReelDraft d = draftOf({piece("s1", 0, 4000)});
        d.aspect = aspect;
        d.reframe = reframe;
        return fixture.open(d);
    }
};

// Returns null when no action has the name. Since the menu is rebuilt on each call, ask again for
// an entry after a change instead of keeping an earlier pointer.
QAction* entry(ReelFormatMenu* menu, const QString& name) {
    menu->rebuildMenu();
    for (QAction* a : menu->menu()->actions()) {
        if (a->objectName() == name) return a;
    }
    return nullptr;
}

// Keeps the menu's order, skips actions without an object name and adds "*" where the "current"
// property is true: a reel set to 1:1 gives "aspect-square1x1*".
QStringList entryNames(ReelFormatMenu* menu) {
    menu->rebuildMenu();
    QStringList out;
    for (QAction* a : menu->menu()->actions()) {
        if (!a->objectName().isEmpty()) out << a->objectName() + (a->property("current").toBool() ? "*" : "");
    }
    return out;
}

}  // namespace

class TestReelFormatMenu : public QObject {
    Q_OBJECT
private slots:
    void compactTooltipIsTheWideText_data();
    void compactTooltipIsTheWideText();
    void entriesMarkTheCurrentValues();
    void choiceIsOneUndoStepOfTheDraft_data();
    void choiceIsOneUndoStepOfTheDraft();
    void buttonFollowsUndo();
};

// The sizes are typed out so that the expected text doesn't come from the code under test. The
// shorter side is 1080 in all four rows: 4:5 gives 1080 * 5 / 4 = 1350, 16:9 gives 1080 * 16 / 9 =
// 1920.
void TestReelFormatMenu::compactTooltipIsTheWideText_data() {
    QTest::addColumn<ReelAspect>("aspect");
    QTest::addColumn<QString>("size");
    QTest::newRow("9:16") << ReelAspect::portrait9x16 << "1080×1920";
    QTest::newRow("1:1") << ReelAspect::square1x1 << "1080×1080";
    QTest::newRow("4:5") << ReelAspect::portrait4x5 << "1080×1350";
    QTest::newRow("16:9") << ReelAspect::landscape16x9 << "1920×1080";
}

void TestReelFormatMenu::compactTooltipIsTheWideText() {
    QFETCH(ReelAspect, aspect);
    QFETCH(QString, size);
    Menus m;
    EditorController& c = m.open(aspect);
    auto* wide = m.host.add(new ReelFormatMenu(&c, false));
    auto* compact = m.host.add(new ReelFormatMenu(&c, true));
    QVERIFY(m.host.show());
    const QString text = label(aspect) + QStringLiteral(" • ") + size;
    QCOMPARE(ReelFormatMenu::buttonText(aspect), text);
    QCOMPARE(wide->button()->text(), text);
    QCOMPARE(wide->button()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    QVERIFY(compact->button()->text().isEmpty());
    QVERIFY(!compact->button()->icon().isNull());
    QCOMPARE(compact->button()->toolTip(), text);
    QCOMPARE(compact->button()->toolButtonStyle(), Qt::ToolButtonIconOnly);

    // Squeezed, the wide text is cut with an ellipsis on one line; its tooltip then tells it whole.
    wide->setFixedWidth(90);
    // The shortened text may only appear once the event loop has handled the resize, so this check
    // polls instead of comparing at once.
    QTRY_VERIFY(wide->button()->text().endsWith(QStringLiteral("…")));
    QCOMPARE(wide->button()->toolTip(), text);
}

void TestReelFormatMenu::entriesMarkTheCurrentValues() {
    Menus m;
    EditorController& c = m.open(ReelAspect::square1x1, ReframeMode::fitBlur);
    auto* menu = m.host.add(new ReelFormatMenu(&c, true));
    QVERIFY(m.host.show());
    // The whole list is compared, so order counts, and so does the mark: one "*" in the aspect
    // group and one in the reframe group.
    QCOMPARE(entryNames(menu), QStringList({"aspect-portrait9x16", "aspect-square1x1*", "aspect-portrait4x5",
                                            "aspect-landscape16x9", "reframe-center", "reframe-manual",
                                            "reframe-fitBlur*", "reframe-fitBlack", "reframe-autoFace",
                                            "reframe-autoFaceMulti"}));
    QCOMPARE(entry(menu, "aspect-landscape16x9")->text(), label(ReelAspect::landscape16x9) + QStringLiteral("  1920×1080"));
    QCOMPARE(entry(menu, "reframe-fitBlur")->text(), ReelFormatMenu::reframeEntryText(ReframeMode::fitBlur));
    QVERIFY(!entry(menu, "reframe-fitBlur")->text().isEmpty());
    // The check mark is the current entry's icon alone.
    const QImage checked = entry(menu, "reframe-fitBlur")->icon().pixmap(24, 24).toImage();
    // QIcon has no equality operator, so the icons are rendered at one size and compared as
    // pixels.
    QCOMPARE(entry(menu, "aspect-square1x1")->icon().pixmap(24, 24).toImage(), checked);
    QVERIFY(entry(menu, "reframe-center")->icon().pixmap(24, 24).toImage() != checked);
    // After a choice the check moves.
    entry(menu, "reframe-autoFace")->trigger();
    QVERIFY(entryNames(menu).contains(QStringLiteral("reframe-autoFace*")));
    QVERIFY(!entryNames(menu).contains(QStringLiteral("reframe-fitBlur*")));
}

void TestReelFormatMenu::choiceIsOneUndoStepOfTheDraft_data() {
    QTest::addColumn<ReelAspect>("aspect");
    QTest::addColumn<ReframeMode>("reframe");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<ReelAspect>("aspectAfter");
    QTest::addColumn<ReframeMode>("reframeAfter");
    QTest::newRow("9:16 to 16:9") << ReelAspect::portrait9x16 << ReframeMode::center << "aspect-landscape16x9"
                                  << ReelAspect::landscape16x9 << ReframeMode::center;
    QTest::newRow("centre to face") << ReelAspect::portrait9x16 << ReframeMode::center << "reframe-autoFace"
                                    << ReelAspect::portrait9x16 << ReframeMode::autoFace;
    // In this row and the next the choice equals the starting value, so the draft stays equal and
    // only the undo list can show that something happened.
    QTest::newRow("the aspect already set") << ReelAspect::portrait4x5 << ReframeMode::fitBlack << "aspect-portrait4x5"
                                            << ReelAspect::portrait4x5 << ReframeMode::fitBlack;
    QTest::newRow("the mode already set") << ReelAspect::square1x1 << ReframeMode::manual << "reframe-manual"
                                          << ReelAspect::square1x1 << ReframeMode::manual;
}

void TestReelFormatMenu::choiceIsOneUndoStepOfTheDraft() {
    QFETCH(ReelAspect, aspect);
    QFETCH(ReframeMode, reframe);
    QFETCH(QString, choice);
    QFETCH(ReelAspect, aspectAfter);
    QFETCH(ReframeMode, reframeAfter);
    Menus m;
    EditorController& c = m.open(aspect, reframe);
    auto* menu = m.host.add(new ReelFormatMenu(&c, false));
    QVERIFY(m.host.show());
    // Taken before the choice, to compare the document, the segments and, after the undos, the
    // whole draft with the starting state.
    const EditorSnapshot before = c.current();
    QAction* action = entry(menu, choice);
    QVERIFY(action);
    action->trigger();
    QCOMPARE(c.draft().aspect, aspectAfter);
    QCOMPARE(c.draft().reframe, reframeAfter);
    // The very same document; the segments as they were.
    QVERIFY(c.current().sharedDocument() == before.sharedDocument());
    QCOMPARE(c.draft().segments, before.draft().segments);
    QCOMPARE(c.undoList().size(), size_t(1));
    // A second choice at once is a step of its own (no coalescing key).
    entry(menu, "aspect-square1x1")->trigger();
    // In the row "the mode already set" the aspect is square1x1 from the start, so neither choice
    // changes a value there, and still two steps are counted.
    QCOMPARE(c.undoList().size(), size_t(2));
    c.undo();
    c.undo();
    QCOMPARE(c.draft(), before.draft());
    QVERIFY(c.current().sharedDocument() == before.sharedDocument());
    // Two undos use up the list, which shows that neither choice left a further step behind it.
    QVERIFY(!c.canUndo());
    CHECK_FIXTURE_CONSISTENT(m.fixture);
}

void TestReelFormatMenu::buttonFollowsUndo() {
    Menus m;
    EditorController& c = m.open(ReelAspect::portrait9x16);
    auto* compact = m.host.add(new ReelFormatMenu(&c, true));
    QVERIFY(m.host.show());
    // The tooltip is read straight after the call and again straight after the undo, with no event
    // loop between, so the button has to follow the controller synchronously.
    compact->chooseAspect(ReelAspect::landscape16x9);
    QCOMPARE(compact->button()->toolTip(), ReelFormatMenu::buttonText(ReelAspect::landscape16x9));
    c.undo();
    QCOMPARE(compact->button()->toolTip(), ReelFormatMenu::buttonText(ReelAspect::portrait9x16));
}

CUTLOOM_TEST_MAIN(TestReelFormatMenu)
#include "tst_reel_format_menu.moc"
