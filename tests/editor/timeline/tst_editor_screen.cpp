// The editor screen offscreen over a real temporary database and the real providers, with a fake
// media engine: the loading, not-found and load-failed views (with their way back and the retry),
// the title and the library of the project's assets (a tap inserts, a new import shows up), the
// export and render buttons by reel length, the maximised preview, the timeline toolbar reaching the
// state's preferences and loop, the save status through a failed save on a read-only database (one
// notice per failure, the next edit once writable stored), the shuttle badge, the keyboard alone
// reaching the controls, and an edit still stored when the page and the database go at once.

#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/provider_container.h"
#include "app/data/app_database.h"
#include "app/data/data_providers.h"
#include "app/data/reel_repository.h"
#include "app/data/settings_controller.h"
#include "app/data/shell_settings.h"
#include "app/editor/panels/asset_tile.h"
#include "app/editor/panels/audio/editor_tools_panel.h"
#include "app/editor/panels/panel_controls.h"
#include "app/editor/panels/side/library_tabs.h"
#include "app/editor/timeline/preview_column.h"
#include "app/editor/preview/preview_placeholders.h"
#include "app/player/player_controller.h"
#include "app/player/player_view.h"
#include "app/editor/preview/transport_bar.h"
#include "app/editor/timeline/editor_screen.h"
#include "app/editor/panels/side/editor_library_panel.h"
#include "app/editor/panels/side/library_tabs.h"
#include "app/editor/panels/side/side_panel_tiles.h"
#include "app/editor/timeline/timeline_toolbar.h"
#include "app/editor/timeline/timeline_view.h"
#include "app/l10n/localizations.h"
#include "app/tools/job_queue.h"
#include "app/ui/app_navigator.h"
#include "app/ui/button_keys.h"
#include "app/ui/dialogs.h"
#include "app/ui/resizable_pane.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"
#include "tests/editor/timeline/editor_screen_rig.h"
#include "tests/support/fake_media_player.h"
#include "tests/support/focus_marks.h"
#include "tests/projects/project_screen_container.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace cutloom;
using namespace cutloom::test;

namespace {

const QDateTime kT = kEditorRigTime;

ReelSegment piece(const QString& id, qint64 start, qint64 end) {
    ReelSegment s;
    s.id = id;
    s.assetId = QStringLiteral("a1");
    s.type = SegmentType::clip;
    s.startMs = start;
    s.endMs = end;
    return s;
}

struct Rig {
    std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> root;
    EditorScreen* screen = nullptr;
    FakeMediaPlayer* engine = nullptr;
    QList<QPair<QString, bool>> notices;
    QStringList locations;
    int renderAsks = 0;
    int exportShows = 0;
    // What the screen showed when it was made, before any event loop ran.
    std::optional<EditorScreen::View> viewAtStart;
    bool keysAtStart = false;

    QString databasePath() const { return dir->filePath(QStringLiteral("cutloom.sqlite")); }

    // Project "p1" with two video assets; reel "r1" (a video reel of two pieces) and the empty "r2".
    Rig() {
        container = makeScreenContainer(*dir, databasePath(), database);
        const QString folder = dir->path();
        seedEditorProject(database.get(), dir->mkdir(QStringLiteral("projects/p1")),
                          {rigVideoAsset(QStringLiteral("a1"), QStringLiteral("Talk A"), folder),
                           rigVideoAsset(QStringLiteral("a2"), QStringLiteral("Talk B"), folder, 1)},
                          {QStringLiteral("r1"), QStringLiteral("r2")}, QStringLiteral("Morning talk"),
                          QStringLiteral("video"));
        ReelDraft draft = rigDraft(QStringLiteral("r1"), QStringLiteral("Morning talk"), ReelKind::video,
                                   {piece("s1", 0, 3000), piece("s2", 5000, 9000)});
        await(ReelRepository(database.get()).saveDraft(draft));
        ReelDraft empty = draft;
        empty.id = QStringLiteral("r2");
        empty.segments.clear();
        await(ReelRepository(database.get()).saveDraft(empty));
    }

    ~Rig() { tearDown(); }

    void tearDown() {
        endScreenRig(root, container, database);
    }

    EditorScreen* show(const QString& reelId = QStringLiteral("r1"), bool withExport = false,
                       const QString& locale = QStringLiteral("en")) {
        EditorWindowOptions options;
        options.reelId = reelId;
        options.locale = locale;
        options.snacks = true;
        options.engine = &engine;
        options.hooks.go = [this](const QString& location) { locations << location; };
        options.hooks.askRenderOptions = [this](const ReelDraft&) {
            ++renderAsks;
            return QtFuture::makeReadyFuture(std::optional<RenderOptions>());
        };
        if (withExport) options.hooks.showExport = [this](const ReelDraft&) { ++exportShows; };
        options.made = [this](EditorScreen* made) {
            viewAtStart = made->view();
            keysAtStart = made->keyHandler() != nullptr;
            QObject::connect(made, &EditorScreen::noticeShown, made,
                             [this](const QString& text, bool error) { notices << qMakePair(text, error); });
        };
        screen = openEditorWindow(root, *container, std::move(options));
        return screen;
    }

    int errorNotices() const {
        return int(std::count_if(notices.cbegin(), notices.cend(), [](const auto& n) { return n.second; }));
    }
    void setReadOnly(bool on) {
        QVERIFY(waitForFuture(database->run([on](Connection& c) {
            c.executeRaw(on ? QStringLiteral("PRAGMA query_only = 1") : QStringLiteral("PRAGMA query_only = 0"));
        })));
    }
    EditorController* controller() const { return screen->state()->controller(); }
    // The draft as stored now.
    ReelDraft stored(const QString& reelId = QStringLiteral("r1")) const {
        return *await(ReelRepository(database.get()).loadDraft(reelId));
    }
    // A change of the reel's title, committed as an edit would be.
    void rename(const QString& title) const {
        ReelDraft draft = controller()->draft();
        draft.title = title;
        controller()->commitReel(draft);
    }
};

void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(target, Qt::Key(key), modifiers);
    QCoreApplication::processEvents();
}

}  // namespace

class TestEditorScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { installReturnKeyActivation(); }
    void loadingThenEditor();
    void missingReel();
    void failedLoadOffersBackAndRetry();
    void libraryShowsTheProjectsAssets();
    void firstInsertShowsItsFrame();
    void exportAndRenderByLength_data();
    void exportAndRenderByLength();
    void maximisedPreviewHidesThePanes();
    void toolbarReachesTheState_data();
    void toolbarReachesTheState();
    void failedSaveIsToldOnce();
    void shuttleBadgeFollowsTheKeys();
    void keyboardAloneReachesTheControls();
    void quitInsideTheAutosaveKeepsTheEdit();
    void arabicMirrorsTheBarButNotTheTime();
    void audioTabHoldsTheToolsPanel();
    void everyTabStopShowsItsFocus();
};

void TestEditorScreen::loadingThenEditor() {
    Rig rig;
    EditorScreen* screen = rig.show();
    QVERIFY(screen);
    // The loads run on the database worker: until they answer, only the progress indicator shows and
    // no key binding exists.
    QCOMPARE(rig.viewAtStart, std::optional(EditorScreen::View::loading));
    QVERIFY(!rig.keysAtStart);
    QTRY_COMPARE(screen->view(), EditorScreen::View::editor);
    QVERIFY(screen->keyHandler() != nullptr);
    QCOMPARE(screen->titleLabel()->text(), QStringLiteral("Editor • Morning talk"));
    QCOMPARE(screen->timeline()->controller(), rig.controller());
    QCOMPARE(screen->saveStatus()->text(), QStringLiteral("Saved"));
    // The preview shows the reel at 0: its first piece's file.
    QTRY_VERIFY(rig.engine->log.contains("open " + rig.dir->filePath("a1.mp4")));
    QCOMPARE(screen->transport()->timeText(), QStringLiteral("00:00:00:00 / 00:00:07:00"));
}

void TestEditorScreen::missingReel() {
    Rig rig;
    EditorScreen* screen = rig.show(QStringLiteral("nope"));
    QTRY_COMPARE(screen->view(), EditorScreen::View::notFound);
    QCOMPARE(screen->notFoundView()->title(), QStringLiteral("Reel not found"));
    QVERIFY(screen->state()->controller() == nullptr);
    auto* back = screen->notFoundView()->findChild<QPushButton*>(QStringLiteral("notFoundBack"));
    QVERIFY(back && back->isVisible());
    back->click();
    QCOMPARE(rig.locations, QStringList{projectPath("p1")});
}

void TestEditorScreen::failedLoadOffersBackAndRetry() {
    Rig rig;
    // A stored composition that is not JSON: the document cannot be read.
    AppDatabase* db = rig.database.get();
    await(db->run([](Connection& c) { c.executeRaw(QStringLiteral("UPDATE reels SET composition = '{oops' WHERE id = 'r1'")); }));
    EditorScreen* screen = rig.show();
    QTRY_COMPARE(screen->view(), EditorScreen::View::loadFailed);
    QCOMPARE(screen->loadFailedView()->title(), QStringLiteral("Couldn't open the reel"));
    // The failure's own text (the document could not be parsed), not a stand-in.
    QVERIFY2(screen->loadFailedView()->message().contains(QStringLiteral("parse"), Qt::CaseInsensitive),
             qPrintable(screen->loadFailedView()->message()));
    QCOMPARE(screen->loadFailedView()->message(), *screen->state()->loadError());
    QVERIFY(screen->loadFailedBack()->isVisible());
    QVERIFY(screen->retryButton()->isVisible());
    screen->loadFailedBack()->click();
    QCOMPARE(rig.locations, QStringList{projectPath("p1")});

    // Repaired meanwhile: the retry opens the editor.
    await(db->run([](Connection& c) { c.executeRaw(QStringLiteral("UPDATE reels SET composition = NULL WHERE id = 'r1'")); }));
    screen->retryButton()->click();
    QTRY_COMPARE(screen->view(), EditorScreen::View::editor);
    QVERIFY(!screen->state()->loadError());
}

void TestEditorScreen::libraryShowsTheProjectsAssets() {
    Rig rig;
    EditorScreen* screen = rig.show();
    QTRY_COMPARE(screen->view(), EditorScreen::View::editor);
    const auto labels = [&] {
        QStringList out;
        for (MediaBinTile* tile : screen->library()->mediaTiles()) out << tile->asset().title;
        return out;
    };
    QCOMPARE(labels(), (QStringList{"Talk A", "Talk B"}));

    // A tap inserts the asset at the playhead as one edit, and selects it.
    EditorController* controller = rig.controller();
    QVERIFY(!controller->canUndo());
    MediaBinTile* tile = screen->library()->mediaTiles().at(1);
    QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, tile->rect().center());
    QCOMPARE(controller->undoList().size(), std::size_t(1));
    QVERIFY(controller->primarySelection().has_value());

    // A file imported while the editor is open joins the library without reopening.
    AppDatabase* db = rig.database.get();
    const QString folder = rig.dir->path();
    await(db->run([db, folder](Connection& c) { c.insert(db->mediaAssets, rigVideoAsset("a3", "Talk C", folder, 2)); }));
    QTRY_COMPARE(labels(), (QStringList{"Talk A", "Talk B", "Talk C"}));
    QVERIFY(screen->state()->assetsById().contains(QStringLiteral("a3")));
}

void TestEditorScreen::firstInsertShowsItsFrame() {
    Rig rig;
    EditorScreen* screen = rig.show(QStringLiteral("r2"));
    QTRY_COMPARE(screen->view(), EditorScreen::View::editor);
    // An empty reel has nothing to load.
    QVERIFY(!screen->state()->player()->playlist());
    MediaBinTile* tile = screen->library()->mediaTiles().first();
    QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, tile->rect().center());
    // The inserted piece's frame shows, paused, without pressing play.
    QTRY_VERIFY(rig.engine->log.contains("open " + rig.dir->filePath("a1.mp4")));
    QVERIFY(!screen->state()->player()->playing());
    QVERIFY(!rig.engine->log.contains("pause no"));
}

void TestEditorScreen::exportAndRenderByLength_data() {
    QTest::addColumn<QString>("reel");
    QTest::addColumn<bool>("exportHook");
    QTest::addColumn<bool>("exportEnabled");
    QTest::addColumn<bool>("renderEnabled");
    QTest::newRow("pieces, export provided") << "r1" << true << true << true;
    QTest::newRow("pieces, no export dialog") << "r1" << false << false << true;
    QTest::newRow("empty reel") << "r2" << true << false << false;
}

void TestEditorScreen::exportAndRenderByLength() {
    QFETCH(QString, reel);
    QFETCH(bool, exportHook);
    QFETCH(bool, exportEnabled);
    QFETCH(bool, renderEnabled);
    Rig rig;
    EditorScreen* screen = rig.show(reel, exportHook);
    QTRY_COMPARE(screen->view(), EditorScreen::View::editor);
    QCOMPARE(screen->exportButton()->isEnabled(), exportEnabled);
    QCOMPARE(screen->renderButton()->hasAction(), renderEnabled);
    // The templates menu saves and applies templates whatever the reel's length.
    QVERIFY(screen->templatesButton()->isEnabled());
    if (exportEnabled) {
        screen->exportButton()->click();
        QTRY_COMPARE(rig.exportShows, 1);
    }
    if (renderEnabled) {
        QTest::mouseClick(screen->renderButton(), Qt::LeftButton, Qt::NoModifier, screen->renderButton()->rect().center());
        QTRY_COMPARE(rig.renderAsks, 1);
    }
}

void TestEditorScreen::maximisedPreviewHidesThePanes() {
    Rig rig;
    EditorScreen* screen = rig.show();
    QTRY_COMPARE(screen->view(), EditorScreen::View::editor);
    QList<ResizablePane*> panes{screen->libraryPane(), screen->propertiesPane(), screen->timelinePane()};
    for (ResizablePane* pane : panes) QVERIFY(pane->isVisible());
    screen->libraryPane()->dragBy(40);
    const double librarySize = screen->libraryPane()->currentSize();
    const int previewWidth = screen->previewColumn()->width();

    QToolButton* maximise = screen->transport()->fullScreenButton();
    maximise->click();
    QVERIFY(screen->state()->previewMaximised());
    for (ResizablePane* pane : panes) QVERIFY(!pane->isVisible());
    QCOMPARE(maximise->toolTip(), QStringLiteral("Exit full screen"));
    QTRY_VERIFY(screen->previewColumn()->width() > previewWidth);

    maximise->click();
    QVERIFY(!screen->state()->previewMaximised());
    for (ResizablePane* pane : panes) QVERIFY(pane->isVisible());
    QCOMPARE(screen->libraryPane()->currentSize(), librarySize);
    QCOMPARE(maximise->toolTip(), QStringLiteral("Full screen"));
}

void TestEditorScreen::toolbarReachesTheState_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("setting");  // empty: not a stored preference
    QTest::addColumn<QString>("stored");
    QTest::newRow("snapping off") << "tl-snap" << "editor_snapping" << "false";
    QTest::newRow("skimming on") << "tl-skim" << "editor_skimming" << "true";
    QTest::newRow("linkage off") << "tl-link" << "editor_linkage" << "false";
    QTest::newRow("magnet off") << "tl-magnet" << "editor_main_magnet" << "false";
    QTest::newRow("loop on") << "tl-loop" << "" << "";
}

void TestEditorScreen::toolbarReachesTheState() {
    QFETCH(QString, button);
    QFETCH(QString, setting);
    QFETCH(QString, stored);
    Rig rig;
    EditorScreen* screen = rig.show();
    QTRY_COMPARE(screen->view(), EditorScreen::View::editor);
    QAbstractButton* toggle = screen->timeline()->toolbar()->button(button);
    QVERIFY(toggle);
    toggle->click();
    if (setting.isEmpty()) {
        QVERIFY(screen->state()->loopPlayback());
        QVERIFY(screen->timeline()->loop());
        return;
    }
    auto settings = rig.container->read(settingsControllerProvider);
    QTRY_COMPARE(settings->map().value(setting), stored);
    const bool on = stored == QLatin1String("true");
    const auto check = [&] {
        const EditorScreenState::EditorPreferences p = screen->state()->editorPreferences();
        if (button == QLatin1String("tl-snap")) {
            QCOMPARE(p.snapping, on);
            QCOMPARE(screen->timeline()->snapping(), on);
        } else if (button == QLatin1String("tl-skim")) {
            QCOMPARE(p.skimming, on);
            QCOMPARE(screen->timeline()->skimming(), on);
        } else if (button == QLatin1String("tl-link")) {
            QCOMPARE(p.linkage, on);
            QCOMPARE(rig.controller()->linkage(), on);
        } else {
            QCOMPARE(p.mainMagnet, on);
            QCOMPARE(rig.controller()->mainMagnet(), on);
        }
    };
    check();
    // A later refresh keeps the value: it reads the stored preference back.
    Q_EMIT screen->state()->changed();
    check();
}

void TestEditorScreen::failedSaveIsToldOnce() {
    Rig rig;
    EditorScreen* screen = rig.show();
    QTRY_COMPARE(screen->view(), EditorScreen::View::editor);
    rig.setReadOnly(true);

    rig.rename(QStringLiteral("Evening talk"));
    QCOMPARE(screen->saveStatus()->text(), QStringLiteral("Saving…"));
    QTRY_COMPARE(screen->saveStatus()->text(), QStringLiteral("Not saved"));
    QVERIFY(screen->saveStatus()->toolTip().contains(QStringLiteral("readonly"), Qt::CaseInsensitive));
    QCOMPARE(rig.errorNotices(), 1);
    QVERIFY(rig.notices.last().first.contains(screen->saveStatus()->toolTip()));

    // Back while the database still refuses: the save fails again (a second failure, told once
    // more) and the screen stays.
    screen->backButton()->click();
    QTRY_COMPARE(rig.errorNotices(), 2);
    QTest::qWait(50);  // a duplicate would arrive in this turn of the loop
    QCOMPARE(rig.errorNotices(), 2);
    QVERIFY(rig.locations.isEmpty());
    QCOMPARE(screen->saveStatus()->text(), QStringLiteral("Not saved"));

    // Writable again: the next edit stores the whole reel.
    rig.setReadOnly(false);
    rig.rename(QStringLiteral("Night talk"));
    QTRY_COMPARE(screen->saveStatus()->text(), QStringLiteral("Saved"));
    QCOMPARE(screen->saveStatus()->toolTip(), QString());
    QCOMPARE(rig.stored().title, QStringLiteral("Night talk"));
    QCOMPARE(rig.errorNotices(), 2);
}

void TestEditorScreen::shuttleBadgeFollowsTheKeys() {
    Rig rig;
    EditorScreen* screen = rig.show();
    QTRY_COMPARE(screen->view(), EditorScreen::View::editor);
    QLabel* badge = screen->previewColumn()->shuttleBadge();
    QVERIFY(!badge->isVisible());
    // Well away from the start: backwards from 0 the shuttle would stop at its first tick, which a
    // busy machine may run between the two presses.
    QVERIFY(waitForFuture(screen->state()->seekTo(5000, false)));
    QWidget* target = screen->keyHandler();
    press(target, Qt::Key_J);
    QCOMPARE(badge->text(), QStringLiteral("◀◀ 1×"));
    QVERIFY(badge->isVisible());
    press(target, Qt::Key_J);
    QCOMPARE(badge->text(), QStringLiteral("◀◀ 2×"));
    press(target, Qt::Key_K);
    QVERIFY(!badge->isVisible());
}

void TestEditorScreen::keyboardAloneReachesTheControls() {
    Rig rig;
    EditorScreen* screen = rig.show();
    QTRY_COMPARE(screen->view(), EditorScreen::View::editor);
    rig.root->activateWindow();
    QTRY_VERIFY(QApplication::focusWidget() != nullptr);
    QVERIFY(screen->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == screen->keyHandler());

    // Tab walks the screen's controls; collect one round.
    QList<QWidget*> reached;
    for (int i = 0; i < 80; ++i) {
        press(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (now == nullptr || reached.contains(now)) break;
        reached << now;
    }
    const auto reaches = [&](QWidget* w) { return reached.contains(w); };
    QVERIFY(reaches(screen->backButton()));
    QVERIFY(reaches(screen->renderButton()));
    QVERIFY(reaches(screen->transport()->playPauseButton()));
    QVERIFY(reaches(screen->transport()->fullScreenButton()));
    QVERIFY(reaches(screen->library()->mediaTiles().first()));
    QVERIFY(std::any_of(reached.cbegin(), reached.cend(), [&](QWidget* w) { return screen->timeline()->isAncestorOf(w) || w == screen->timeline(); }));
    QVERIFY(reaches(screen->templatesButton()));
    // Disabled controls are skipped (no export dialog is given here).
    QVERIFY(!screen->exportButton()->isEnabled());
    QVERIFY(!reaches(screen->exportButton()));

    // Enter on the render button asks the render options.
    screen->renderButton()->setFocus(Qt::TabFocusReason);
    press(screen->renderButton(), Qt::Key_Return);
    QTRY_COMPARE(rig.renderAsks, 1);

    // Escape from any control goes back to the select tool.
    screen->state()->setTrimTool(TrimTool::ripple);
    Q_EMIT screen->state()->changed();
    QCOMPARE(screen->timeline()->trimTool(), TrimTool::ripple);
    screen->transport()->fullScreenButton()->setFocus(Qt::TabFocusReason);
    press(screen->transport()->fullScreenButton(), Qt::Key_Escape);
    QCOMPARE(screen->state()->trimTool(), TrimTool::select);
    QCOMPARE(screen->timeline()->trimTool(), TrimTool::select);
}

void TestEditorScreen::quitInsideTheAutosaveKeepsTheEdit() {
    Rig rig;
    EditorScreen* screen = rig.show();
    QTRY_COMPARE(screen->view(), EditorScreen::View::editor);
    rig.rename(QStringLiteral("Last words"));
    QCOMPARE(rig.controller()->saveState(), EditorController::SaveState::pending);
    // What the shell does on quit, with no event loop in between: the page goes, then the
    // container, then the database (which runs the jobs already sent before it closes).
    rig.root.reset();
    rig.container->read(jobQueueProvider)->dispose();
    rig.container->dispose();
    rig.container.reset();
    rig.database.reset();

    AppDatabase reopened(rig.databasePath());
    const std::optional<ReelDraft> draft = await(ReelRepository(&reopened).loadDraft(QStringLiteral("r1")));
    QVERIFY(draft);
    QCOMPARE(draft->title, QStringLiteral("Last words"));
}

void TestEditorScreen::arabicMirrorsTheBarButNotTheTime() {
    Rig rig;
    EditorScreen* screen = rig.show(QStringLiteral("r1"), false, QStringLiteral("ar"));
    QTRY_COMPARE(screen->view(), EditorScreen::View::editor);
    const auto ar = lookupAppLocalizations(QStringLiteral("ar"));
    // Texts of the editor made after the page joined its window are in the window's language.
    QCOMPARE(screen->titleLabel()->text(), ar->editorTitle(QStringLiteral("Morning talk")));
    QCOMPARE(screen->library()->tabs()->buttons().first()->text(), ar->mediaTab());
    QCOMPARE(screen->saveStatus()->text(), ar->savedState());
    QCOMPARE(screen->transport()->playPauseButton()->toolTip(), ar->playSpace());
    // The app bar reads from the right; the transport row and its time from the left.
    const auto x = [&](QWidget* w) { return w->mapTo(screen, QPoint(0, 0)).x(); };
    QVERIFY(x(screen->backButton()) > x(screen->titleLabel()));
    QVERIFY(x(screen->libraryPane()) > x(screen->previewColumn()));
    TransportBar* bar = screen->transport();
    QCOMPARE(bar->layoutDirection(), Qt::LeftToRight);
    QVERIFY(x(bar->timeLabel()) < x(bar->playPauseButton()));
    QVERIFY(x(bar->playPauseButton()) < x(bar->fullScreenButton()));
}

void TestEditorScreen::audioTabHoldsTheToolsPanel() {
    Rig rig;
    EditorScreen* screen = rig.show();
    QTRY_COMPARE(screen->view(), EditorScreen::View::editor);
    // The library opens on its media tab; the audio tab holds the tools panel for the loaded reel.
    QCOMPARE(screen->library()->state()->tab(), LibraryTab::media);
    QVERIFY(!screen->toolsPanel());
    screen->library()->state()->chooseTab(LibraryTab::audio);
    QTRY_VERIFY(screen->toolsPanel() != nullptr);
    EditorToolsPanel* tools = screen->toolsPanel();
    QTRY_VERIFY(tools->isVisible());
    // The filler-word tile runs on the application's own transcript store: the reel's sources have
    // no transcript, so nothing is cut and the notice says so.
    const int segments = int(rig.controller()->draft().segments.size());
    tools->fillerTile()->setFocus(Qt::TabFocusReason);
    press(tools->fillerTile(), Qt::Key_Return);
    QTRY_VERIFY(std::any_of(rig.notices.cbegin(), rig.notices.cend(),
                            [](const auto& n) { return n.first == QStringLiteral("No filler words found"); }));
    QCOMPARE(int(rig.controller()->draft().segments.size()), segments);
    QVERIFY(!rig.controller()->canUndo());
}

void TestEditorScreen::everyTabStopShowsItsFocus() {
    Rig rig;
    EditorScreen* screen = rig.show();
    QTRY_COMPARE(screen->view(), EditorScreen::View::editor);
    QTest::qWait(200);
    // One round of Tab from the back button: each stop, the timeline's included, shows the focus.
    const QStringList unmarked = unmarkedFocusStops(screen->backButton(), 120);
    QVERIFY2(unmarked.isEmpty(), qPrintable(unmarked.join(QStringLiteral("; "))));
}

CUTLOOM_TEST_MAIN(TestEditorScreen)
#include "tst_editor_screen.moc"
