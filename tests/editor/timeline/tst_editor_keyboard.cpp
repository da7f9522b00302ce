// The editor screen driven from the keyboard alone, offscreen over a real temporary database and a
// fake media engine: Tab and Shift+Tab walk the controls in the order the screen shows them (app
// bar, library, preview, inspector, timeline), also the inspector and library tiles made after the
// rest; F6 and Shift+F6 go round the panes and come back to the control last used in each; the
// context-menu key and Shift+F10 open the timeline's, the preview's and a track header's menu at
// the focused item, as the right button does; a click on the transport's Play leaves the editor's
// keys working from that button.

#include "app/data/reel_repository.h"
#include "app/editor/panels/asset_tile.h"
#include "app/editor/panels/inspector_pane.h"
#include "app/editor/preview/preview_compositor_view.h"
#include "app/editor/preview/transport_bar.h"
#include "app/editor/timeline/editor_focus_frame.h"
#include "app/editor/timeline/editor_screen.h"
#include "app/editor/panels/side/editor_library_panel.h"
#include "app/editor/panels/side/library_tabs.h"
#include "app/editor/panels/side/side_panel_tiles.h"
#include "app/editor/timeline/preview_column.h"
#include "app/editor/timeline/timeline_view.h"
#include "app/editor/timeline/track_header.h"
#include "app/player/player_view.h"
#include "app/l10n/localizations.h"
#include "app/ui/dialogs.h"
#include "app/ui/resizable_pane.h"
#include "app/ui/theme.h"
#include "tests/projects/project_screen_container.h"
#include "tests/support/fake_media_player.h"
#include "tests/editor/timeline/editor_screen_rig.h"
#include "tests/support/future_wait.h"
#include "tests/support/screen_checks.h"
#include "tests/support/piece_ranges.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QMenu>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {

ReelSegment piece(const QString& id, qint64 start, qint64 end) { return pieceOf(id, start, end, QStringLiteral("a1")); }

// Project "p1" with two video assets; reel "r1" of two pieces (s1 0..3 s, s2 3..7 s on the reel)
// with one video track "v1".
struct Rig {
    std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> root;
    EditorScreen* screen = nullptr;

    // `second` holds the adjustments of the second piece (its speed, its transition in).
    explicit Rig(const std::optional<SourceAdjustments>& second = std::nullopt) {
        container = makeScreenContainer(*dir, dir->filePath(QStringLiteral("cutloom.sqlite")), database);
        const QString folder = dir->path();
        seedEditorProject(database.get(), folder,
                          {rigVideoAsset(QStringLiteral("a1"), QStringLiteral("a1"), folder),
                           rigVideoAsset(QStringLiteral("a2"), QStringLiteral("a2"), folder, 1)},
                          {QStringLiteral("r1")}, QStringLiteral("Talk"), QStringLiteral("video"));
        TimelineTrack overlays;
        overlays.id = QStringLiteral("v1");
        overlays.kind = TrackKind::video;
        overlays.name = QStringLiteral("Overlays");
        ReelDocument document;
        document.tracks = {overlays};
        if (second) document = document.withSourceAdjustments(QStringLiteral("s2"), *second);
        await(ReelRepository(database.get())
                  .saveEdit(rigDraft(QStringLiteral("r1"), QStringLiteral("Talk"), ReelKind::video,
                                     {piece("s1", 0, 3000), piece("s2", 5000, 9000)}),
                            document));
    }
    ~Rig() { endScreenRig(root, container, database); }

    bool show(const QString& locale = QStringLiteral("en")) {
        EditorWindowOptions options;
        options.locale = locale;
        options.snacks = true;
        screen = openEditorWindow(root, *container, std::move(options));
        if (screen == nullptr) return false;
        if (!waitUntil([this] { return screen->view() == EditorScreen::View::editor; }, 10000)) return false;
        // The library's tiles and the inspector come later than the rest of the editor.
        if (!waitUntil([this] {
                const QList<MediaBinTile*> tiles = screen->library()->mediaTiles();
                return tiles.size() == 2 && tiles.last()->isVisible() && screen->inspectorPane() != nullptr;
            }, 10000)) {
            return false;
        }
        root->activateWindow();
        return QTest::qWaitForWindowActive(root.get());
    }
    EditorController* controller() const { return screen->state()->controller(); }
    // Which part of the screen a control is in: 0 the app bar, then 1 library, 2 preview,
    // 3 inspector, 4 timeline; -1 elsewhere.
    int partOf(const QWidget* w) const {
        if (screen->focusFrame()->paneOf(w) >= 0) return screen->focusFrame()->paneOf(w) + 1;
        return screen->isAncestorOf(w) ? 0 : -1;
    }
    // The open popup menu, once one opens.
    QMenu* openMenu() const {
        waitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 2000);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    // Where a menu was asked to open (a small screen moves the menu itself to fit).
    static QPoint anchorOf(const QMenu* menu) { return menu->property("anchor").toPoint(); }
};

void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus != nullptr);
    QTest::keyClick(focus, Qt::Key(key), modifiers);
    QCoreApplication::processEvents();
}

// One round of Tab (or Shift+Tab) from `start`: the controls reached, in order, `start` first.
QList<QWidget*> tabRound(QWidget* start, bool forward) {
    start->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    QList<QWidget*> reached{start};
    for (int i = 0; i < 200; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        QWidget* now = QApplication::focusWidget();
        if (now == nullptr || reached.contains(now)) break;
        reached << now;
    }
    return reached;
}

void closeMenu(QMenu* menu) {
    if (menu == nullptr) return;
    menu->close();
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
}

}  // namespace

class TestEditorKeyboard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tabFollowsTheLayout();
    void f6GoesRoundThePanes();
    void aControlThatGoesHandsTheFocusOn_data();
    void aControlThatGoesHandsTheFocusOn();
    void libraryTabsChosenBySpaceAndEnter_data();
    void libraryTabsChosenBySpaceAndEnter();
    void keyboardFocusShowsOnTheTimelineAndThePicture();
    void timelineMenuAtTheFocusedItem_data();
    void timelineMenuAtTheFocusedItem();
    void previewMenuAtTheFocusedItem_data();
    void previewMenuAtTheFocusedItem();
    void trackHeaderMenuAtTheFocusedButton_data();
    void trackHeaderMenuAtTheFocusedButton();
    void splitKeysAfterAClickOnPlay();
    void splitInsideATransitionSaysWhy_data();
    void splitInsideATransitionSaysWhy();
};

void TestEditorKeyboard::tabFollowsTheLayout() {
    Rig rig;
    QVERIFY(rig.show());
    EditorScreen* screen = rig.screen;
    QList<QWidget*> forward = tabRound(screen->backButton(), true);
    // The controls of the screen, then (past the last) whatever follows it in the window.
    while (!forward.isEmpty() && rig.partOf(forward.back()) < 0) forward.removeLast();
    QStringList parts;
    for (QWidget* w : forward) parts << QString::number(rig.partOf(w));
    const QString order = parts.join(' ');
    for (qsizetype i = 1; i < forward.size(); ++i) {
        QVERIFY2(rig.partOf(forward[i]) >= rig.partOf(forward[i - 1]), qPrintable(order));
    }
    for (int part = 0; part <= 4; ++part) QVERIFY2(parts.contains(QString::number(part)), qPrintable(order));
    // The tiles made after the rest, and the inspector made for the reel, where they show.
    QVERIFY(forward.contains(screen->library()->mediaTiles().first()));
    QVERIFY(forward.indexOf(screen->library()->mediaTiles().first()) < forward.indexOf(screen->library()->mediaTiles().last()));
    QVERIFY(forward.contains(screen->previewColumn()->compositorView()));
    QVERIFY(forward.contains(screen->timeline()));

    // Shift+Tab walks the same controls backwards.
    QList<QWidget*> backward = tabRound(forward.back(), false);
    while (!backward.isEmpty() && rig.partOf(backward.back()) < 0) backward.removeLast();
    std::reverse(backward.begin(), backward.end());
    QCOMPARE(backward, forward);
}

void TestEditorKeyboard::f6GoesRoundThePanes() {
    Rig rig;
    QVERIFY(rig.show());
    EditorScreen* screen = rig.screen;
    // As the editor opens: the focus on the screen's key handler, in none of the panes.
    screen->keyHandler()->setFocus(Qt::OtherFocusReason);
    QList<int> visited;
    for (int i = 0; i < 5; ++i) {
        press(Qt::Key_F6);
        visited << rig.partOf(QApplication::focusWidget());
    }
    QCOMPARE(visited, (QList<int>{1, 2, 3, 4, 1}));
    // From the app bar too.
    screen->backButton()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_F6);
    // Into each pane at its first control: the library's first tab.
    QCOMPARE(QApplication::focusWidget(), screen->library()->tabs()->buttons().first());
    press(Qt::Key_F6);
    QCOMPARE(QApplication::focusWidget(), screen->previewColumn()->compositorView());
    // Shift+F6 goes back; a pane gives the focus back to the control last used in it.
    screen->library()->mediaTiles().last()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_F6, Qt::ShiftModifier);
    QCOMPARE(rig.partOf(QApplication::focusWidget()), 4);
    press(Qt::Key_F6);
    QCOMPARE(QApplication::focusWidget(), screen->library()->mediaTiles().last());
    // A hidden pane is passed over.
    screen->state()->setPreviewMaximised(true);
    QTRY_VERIFY(!screen->libraryPane()->isVisible());
    screen->previewColumn()->compositorView()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_F6);
    QCOMPARE(rig.partOf(QApplication::focusWidget()), 2);
}

// A focused control of the inspector that is hidden, whose box is hidden, or that is disabled (as a
// job's button or switch is while the job runs) hands the focus to the control after it, never to
// the editor's first control (the app bar's Back, where the next Space leaves the editor).
void TestEditorKeyboard::aControlThatGoesHandsTheFocusOn_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("hidden") << QStringLiteral("hide");
    QTest::newRow("its box hidden") << QStringLiteral("box");
    QTest::newRow("disabled") << QStringLiteral("disable");
}

void TestEditorKeyboard::aControlThatGoesHandsTheFocusOn() {
    QFETCH(QString, how);
    Rig rig;
    QVERIFY(rig.show());
    const QList<QWidget*> chain = rig.screen->focusFrame()->focusChain();
    // An inspector control in a box of its own, with inspector controls after it.
    QWidget* control = nullptr;
    QWidget* expected = nullptr;
    for (qsizetype i = 1; i + 1 < chain.size() && control == nullptr; ++i) {
        QWidget* box = chain[i]->parentWidget();
        if (rig.partOf(chain[i]) != 3 || box == nullptr || rig.screen->focusFrame()->paneOf(box) < 0) continue;
        for (qsizetype j = i + 1; j < chain.size(); ++j) {
            if (how == QLatin1String("box") && box->isAncestorOf(chain[j])) continue;
            if (rig.partOf(chain[j]) == 3) {
                control = chain[i];
                expected = chain[j];
            }
            break;
        }
    }
    QVERIFY(control != nullptr);
    control->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), control);
    if (how == QLatin1String("hide")) control->hide();
    if (how == QLatin1String("box")) control->parentWidget()->hide();
    if (how == QLatin1String("disable")) control->setEnabled(false);
    QCoreApplication::processEvents();
    QWidget* now = QApplication::focusWidget();
    QVERIFY2(now == expected, qPrintable(now ? now->metaObject()->className() + QStringLiteral(" in part ") +
                                                   QString::number(rig.partOf(now))
                                             : QStringLiteral("none")));
}

void TestEditorKeyboard::libraryTabsChosenBySpaceAndEnter_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

void TestEditorKeyboard::libraryTabsChosenBySpaceAndEnter() {
    // A tab reached by Tab is chosen by Space or Enter, and Space does not start the playback there.
    QFETCH(int, key);
    Rig rig;
    QVERIFY(rig.show());
    EditorScreen* screen = rig.screen;
    screen->keyHandler()->setFocus(Qt::OtherFocusReason);
    press(Qt::Key_F6);
    QCOMPARE(QApplication::focusWidget(), screen->library()->tabs()->buttons().first());
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), screen->library()->tabs()->buttons().at(2));
    press(key);
    QTRY_COMPARE(screen->library()->state()->tab(), LibraryTab::text);
    QVERIFY(!screen->state()->player()->playing());
}

void TestEditorKeyboard::keyboardFocusShowsOnTheTimelineAndThePicture() {
    Rig rig;
    QVERIFY(rig.show());
    TimelineView* timeline = rig.screen->timeline();
    PreviewCompositorView* picture = rig.screen->previewColumn()->compositorView();
    // The middle of the lanes' left edge and of the picture's bottom edge: a light ring there.
    const auto ringAt = [](QWidget* w, QPoint at) {
        const QColor c = w->grab().toImage().pixelColor(at);
        return c.lightness() > 180;
    };
    const QPoint laneEdge(timeline->viewport()->width() - 2, timeline->viewport()->height() - 20);
    const QPoint pictureEdge(picture->width() / 2, picture->height() - 2);
    QVERIFY(!ringAt(timeline->viewport(), laneEdge));
    QVERIFY(!ringAt(picture, pictureEdge));
    timeline->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(ringAt(timeline->viewport(), laneEdge));
    picture->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(ringAt(picture, pictureEdge));
    QTRY_VERIFY(!ringAt(timeline->viewport(), laneEdge));
    // A click's focus shows none.
    timeline->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(!ringAt(picture, pictureEdge));
    QVERIFY(!ringAt(timeline->viewport(), laneEdge));
}

void TestEditorKeyboard::timelineMenuAtTheFocusedItem_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("selected");  // empty: nothing selected
    QTest::addColumn<QString>("opensOn");
    QTest::newRow("menu key, the selected piece") << int(Qt::Key_Menu) << 0 << "s2" << "s2";
    QTest::newRow("Shift+F10, the selected piece") << int(Qt::Key_F10) << int(Qt::ShiftModifier) << "s2" << "s2";
    QTest::newRow("menu key, nothing selected: the piece at the playhead") << int(Qt::Key_Menu) << 0 << "" << "s1";
}

void TestEditorKeyboard::timelineMenuAtTheFocusedItem() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, selected);
    QFETCH(QString, opensOn);
    Rig rig;
    QVERIFY(rig.show());
    TimelineView* timeline = rig.screen->timeline();
    if (selected.isEmpty()) {
        rig.controller()->select(std::nullopt);
    } else {
        rig.controller()->select(SelectionRef::segment(selected));
    }
    await(rig.screen->state()->seekTo(1000, false));
    timeline->setFocus(Qt::TabFocusReason);
    press(key, Qt::KeyboardModifiers(modifiers));
    QMenu* menu = rig.openMenu();
    QVERIFY(menu != nullptr);
    // The editor's menu (its 16 rows and 2 dividers), for the piece it opened on ...
    QCOMPARE(menu->actions().size(), 18);
    QCOMPARE(rig.controller()->primarySelection(), std::optional(SelectionRef::segment(opensOn)));
    // ... below that piece's tile, within its width.
    const std::vector<TimelineLane>& lanes = timeline->lanes();
    std::optional<QRectF> tile;
    for (std::size_t l = 0; l < lanes.size() && !tile; ++l) {
        for (std::size_t i = 0; i < lanes[l].items.size(); ++i) {
            if (lanes[l].items[i].id == opensOn) tile = timeline->tileRect(int(l), int(i));
        }
    }
    QVERIFY(tile);
    const QPointF origin = timeline->canvasPoint(QPointF(0, 0));
    const QRect onScreen(timeline->viewport()->mapToGlobal((tile->topLeft() - origin).toPoint()), tile->size().toSize());
    const QPoint at = Rig::anchorOf(menu);
    QVERIFY2(at.x() >= onScreen.left() && at.x() <= onScreen.right() && std::abs(at.y() - onScreen.bottom()) <= 2,
             qPrintable(QStringLiteral("menu at %1,%2; tile %3,%4 %5×%6")
                            .arg(at.x()).arg(at.y()).arg(onScreen.x()).arg(onScreen.y())
                            .arg(onScreen.width()).arg(onScreen.height())));
    closeMenu(menu);
}

void TestEditorKeyboard::previewMenuAtTheFocusedItem_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("menu key") << int(Qt::Key_Menu) << 0;
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
}

void TestEditorKeyboard::previewMenuAtTheFocusedItem() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Rig rig;
    QVERIFY(rig.show());
    PreviewCompositorView* picture = rig.screen->previewColumn()->compositorView();
    rig.controller()->select(std::nullopt);
    await(rig.screen->state()->seekTo(4000, false));
    picture->setFocus(Qt::TabFocusReason);
    press(key, Qt::KeyboardModifiers(modifiers));
    QMenu* menu = rig.openMenu();
    QVERIFY(menu != nullptr);
    QCOMPARE(menu->actions().size(), 18);
    // The piece shown at the playhead is what the menu is for, opened over the picture's middle.
    QCOMPARE(rig.controller()->primarySelection(), std::optional(SelectionRef::segment(QStringLiteral("s2"))));
    const QPoint middle = picture->mapToGlobal(picture->canvasRect().center().toPoint());
    const QPoint at = Rig::anchorOf(menu);
    QVERIFY2((at - middle).manhattanLength() <= 2, qPrintable(QStringLiteral("menu at %1,%2, picture's middle %3,%4")
                                                                  .arg(at.x()).arg(at.y()).arg(middle.x()).arg(middle.y())));
    closeMenu(menu);
}

void TestEditorKeyboard::trackHeaderMenuAtTheFocusedButton_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("menu key") << int(Qt::Key_Menu) << 0;
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
}

void TestEditorKeyboard::trackHeaderMenuAtTheFocusedButton() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Rig rig;
    QVERIFY(rig.show());
    TrackHeader* header = nullptr;
    for (TrackHeader* h : rig.screen->timeline()->trackHeaders()) {
        if (!TrackHeader::contextMenuChoices(h->lane()).isEmpty()) header = h;
    }
    QVERIFY(header != nullptr);
    QAbstractButton* button = header->findChildren<QAbstractButton*>().value(1);
    QVERIFY(button != nullptr);
    button->setFocus(Qt::TabFocusReason);
    press(key, Qt::KeyboardModifiers(modifiers));
    QMenu* menu = rig.openMenu();
    QVERIFY(menu != nullptr);
    QCOMPARE(menu->objectName(), QStringLiteral("trackContextMenu"));
    // At the focused button.
    const QPoint middle = button->mapToGlobal(button->rect().center());
    const QPoint at = Rig::anchorOf(menu);
    QVERIFY2((at - middle).manhattanLength() <= 2,
             qPrintable(QStringLiteral("menu at %1,%2, button %3,%4").arg(at.x()).arg(at.y()).arg(middle.x()).arg(middle.y())));
    closeMenu(menu);
}

void TestEditorKeyboard::splitKeysAfterAClickOnPlay() {
    // A click on the transport's Play leaves the focus on that button while the reel plays; the
    // editor's keys still run from there: S cuts the piece under the playhead.
    Rig rig;
    QVERIFY(rig.show());
    await(rig.screen->state()->seekTo(1000, false));
    QToolButton* play = rig.screen->transport()->playPauseButton();
    QTest::mouseClick(play, Qt::LeftButton);
    QTRY_VERIFY(rig.screen->state()->player()->playing());
    QCOMPARE(QApplication::focusWidget(), play);
    press(Qt::Key_S);
    QTRY_COMPARE(rig.controller()->mainTrack().placements.size(), std::size_t(3));
    QVERIFY(rig.screen->state()->player()->playing());
}

void TestEditorKeyboard::splitInsideATransitionSaysWhy_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("en") << QStringLiteral("en");
    QTest::newRow("ar") << QStringLiteral("ar");
}

// S with the playhead where the second piece (at 2x) comes in behind a 0.4 s dissolve, over
// 2.6-3.0 s: nothing is cut, the reel keeps its length and its dissolve, and the notice says why.
void TestEditorKeyboard::splitInsideATransitionSaysWhy() {
    QFETCH(QString, locale);
    SourceAdjustments second;
    second.speed = 2.0;
    second.transition = TransitionType::dissolve;
    second.transitionMs = 400;
    Rig rig(second);
    QVERIFY(rig.show(locale));
    const MainTrack before = rig.controller()->mainTrack();
    QCOMPARE(before.placements.size(), std::size_t(2));
    QCOMPARE(before.placements[1].startMs, qint64(2600));
    QCOMPARE(before.placements[1].overlapMs, qint64(400));
    await(rig.screen->state()->seekTo(2800, false));
    rig.screen->timeline()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_S);
    SnackHost* snacks = SnackHost::find(rig.screen);
    QVERIFY(snacks);
    const QString expected = lookupAppLocalizations(locale)->cantSplitInsideTransition();
    QTRY_VERIFY(snacks->current() && snacks->current()->text() == expected);
    QCOMPARE(snacks->current()->textFormat(), Qt::PlainText);
    QVERIFY(rig.controller()->mainTrack() == before);
    QVERIFY(!rig.controller()->canUndo());
    saveScreenshot(rig.root.get(), QStringLiteral("editor_split_inside_transition"), locale);
}

CUTLOOM_TEST_MAIN(TestEditorKeyboard)
#include "tst_editor_keyboard.moc"
