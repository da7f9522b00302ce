// A rendered reel stays rendered wherever the user only looks at it: opened in the clipping
// workspace and left by Back, by the editor button or by a render asked for and cancelled (each of
// them saves the draft first), opened in the editor and left, saved as a template, a split the
// editor refuses, an explicit save. Every path runs over the real database and repository; after
// each, the row still reads "rendered" with its render file and its update time.

#include "app/core/provider_container.h"
#include "app/data/app_database.h"
#include "app/data/reel_repository.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/timeline/editor_screen.h"
#include "app/projects/clipping_workspace_page.h"
#include "app/ui/dialogs.h"
#include "app/ui/theme.h"
#include "tests/editor/timeline/editor_screen_rig.h"
#include "tests/projects/project_screen_container.h"
#include "tests/support/fake_media_player.h"
#include "tests/support/future_wait.h"
#include "tests/support/piece_ranges.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Each test seeds a project with one reel in a temporary folder, marks it as rendered and reads
// its row. It then opens the clipping workspace or the editor under one root widget and drives a
// single path. After that it destroys the widgets and reads the row again, so a save made during
// closing counts too. The screens' navigation hooks append to a list instead of moving anywhere,
// and the tests wait on that list to know that a request to leave has come through.
struct Rig {
    // Declared first and so destroyed last: the folder outlives the container and the widgets that
    // work with files in it.
    std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> root;
    QString renderFile;
    QStringList went;

    Rig() {
        container = makeScreenContainer(*dir, dir->filePath(QStringLiteral("cutloom.sqlite")), database);
        const QString folder = dir->path();
        // Needs the database pointer that makeScreenContainer has just filled in, so the container
        // has to be built first.
        seedEditorProject(database.get(), dir->mkdir(QStringLiteral("projects/p1")),
                          {rigVideoAsset(QStringLiteral("a1"), QStringLiteral("A"), folder)}, {QStringLiteral("r1")},
                          QStringLiteral("Morning talk"), QStringLiteral("reel"));
        ReelRepository reels(database.get());
        ReelDraft draft = rigDraft(QStringLiteral("r1"), QStringLiteral("Morning talk"), ReelKind::reel,
                                   {pieceOf(QStringLiteral("s1"), 0, 6000, QStringLiteral("a1")),
                                    pieceOf(QStringLiteral("s2"), 10000, 16000, QStringLiteral("a1"))});
        // A face-following reel with a crop of its own: opening it runs the face check.
        draft.reframe = ReframeMode::autoFace;
        // 0.3125 is 5/16 and exact in binary, 0.4 is not. A store that lost precision would hand
        // back a different crop, and the reopened draft would no longer equal the saved one.
        draft.segments[1].cropX = 0.3125;
        draft.segments[1].cropY = 0.4;
        await(reels.saveDraft(draft));
        TextClip hook;
        hook.id = QStringLiteral("t1");
        hook.text = QStringLiteral("Why?");
        hook.endMs = 1500;
        ReelDocument document;
        document.texts = {hook};
        await(reels.saveComposition(QStringLiteral("r1"), document));
        renderFile = dir->filePath(QStringLiteral("projects/p1/renders/Morning talk.mp4"));
        // Comes after both saves, so neither of them can disturb the status set here. Only the
        // path matters to the tests; the rig puts no file there.
        await(reels.markRendered(QStringLiteral("r1"), renderFile));
    }
    // Also runs after a test has reset root itself, and with root still set when a check failed
    // halfway.
    ~Rig() { endScreenRig(root, container, database); }

    // Reads through a new repository, so the result is what the database holds and not a screen's
    // own copy. The result is dereferenced at once: r1 must exist, which the constructor sees to.
    ReelRow row() const { return *await(ReelRepository(database.get()).findReel(QStringLiteral("r1"))); }

    // Returns null when the window is not exposed or the page does not reach its workspace view in
    // time, so callers check the pointer before using it.
    ClippingWorkspacePage* showWorkspace() {
        QVBoxLayout* layout = makeScreenRoot(root, QStringLiteral("en"));
        ClippingWorkspaceServices services;
        // One face analysis that finds what is stored: pending before it runs, none after.
        auto pending = std::make_shared<int>(2);
        // Both callbacks share the counter through a shared pointer because they move into the
        // page and outlive this function. The count reads 2 until the analysis is enqueued and 0
        // afterwards.
        services.countPendingAnalyses = [pending](const ReelDraft&) {
            return QtFuture::makeReadyFuture(*pending);
        };
        services.enqueueFaceAnalysis = [pending](const ReelDraft&) {
            *pending = 0;
            return QtFuture::makeReadyFuture();
        };
        // An empty optional is the answer of a user who cancels the options, so renderCurrentReel
        // ends without a render.
        services.askRenderOptions = [](const ReelDraft&) {
            return QtFuture::makeReadyFuture(std::optional<RenderOptions>());
        };
        services.go = [this](const QString& location) { went << location; };
        // The layout hands the page to its parent widget, so resetting root deletes it; the raw
        // pointer is not valid after that.
        auto* page = new ClippingWorkspacePage(*container, QStringLiteral("p1"), QStringLiteral("r1"), std::nullopt,
                                               std::make_unique<PlayerController>(std::make_unique<FakeMediaPlayer>()),
                                               std::move(services));
        layout->addWidget(page);
        new SnackHost(root.get());
        root->resize(1400, 860);
        theme::applyDarkTheme(root.get());
        root->show();
        if (!QTest::qWaitForWindowExposed(root.get())) return nullptr;
        if (!waitUntil([page] { return page->view() == ClippingWorkspacePage::View::workspace; })) return nullptr;
        return page;
    }

    EditorScreen* showEditor() {
        EditorWindowOptions options;
        options.snacks = true;
        options.hooks.go = [this](const QString& location) { went << location; };
        EditorScreen* screen = openEditorWindow(root, *container, std::move(options));
        if (!screen || !waitUntil([screen] { return screen->view() == EditorScreen::View::editor; })) return nullptr;
        return screen;
    }
};

}  // namespace

// The table test covers the paths that must leave the row alone. The edit test is its counterpart:
// it shows that a save can change the status, so the first one does not pass merely because
// nothing is ever written.
class TestRenderedReelKept : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lookingKeepsItRendered_data();
    void lookingKeepsItRendered();
    void anEditStillMakesItADraft();
};

// The first word of the path picks the screen, the second what is done on it.
void TestRenderedReelKept::lookingKeepsItRendered_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("workspace, back") << "workspace back";
    QTest::newRow("workspace, to the editor") << "workspace editor";
    QTest::newRow("workspace, render cancelled") << "workspace render";
    // No branch of the test matches this value: opening the page and destroying it with the root
    // is the whole path.
    QTest::newRow("workspace, closed") << "workspace close";
    QTest::newRow("editor, back") << "editor back";
    QTest::newRow("editor, saved as a template") << "editor template";
    QTest::newRow("editor, refused split") << "editor split";
    QTest::newRow("editor, saved") << "editor save";
}

void TestRenderedReelKept::lookingKeepsItRendered() {
    QFETCH(QString, path);
    Rig rig;
    const ReelRow before = rig.row();
    QCOMPARE(before.status, QStringLiteral("rendered"));

    if (path.startsWith(QStringLiteral("workspace"))) {
        ClippingWorkspacePage* page = rig.showWorkspace();
        QVERIFY(page);
        if (path == "workspace back") {
            page->goBack();
            QTRY_COMPARE(rig.went, QStringList{QStringLiteral("/projects/p1")});
        } else if (path == "workspace editor") {
            page->openEditor();
            QTRY_COMPARE(rig.went.size(), 1);
        } else if (path == "workspace render") {
            QVERIFY(waitForFuture(page->state()->renderCurrentReel()));
        }
        rig.root.reset();
    } else {
        EditorScreen* screen = rig.showEditor();
        QVERIFY(screen);
        EditorScreenState* state = screen->state();
        if (path == "editor back") {
            state->saveAndLeave();
            QTRY_COMPARE(rig.went.size(), 1);
        } else if (path == "editor template") {
            QMenu* menu = screen->templatesButton()->menu();
            QVERIFY(menu);
            menu->actions().at(0)->trigger();
            QLineEdit* field = nullptr;
            // The prompt may appear only after the event loop has run, so the search is repeated,
            // with the assignment inside the condition, until the field exists.
            QTRY_VERIFY((field = rig.root->findChild<QLineEdit*>(QStringLiteral("promptField"))) != nullptr);
            QTest::keyClicks(field, QStringLiteral("Promo"));
            QTest::keyClick(field, Qt::Key_Return);
            AppDatabase* db = rig.database.get();
            // Waits for the template's row, which proves that the template was really stored
            // before the reel is looked at again.
            QTRY_COMPARE(await(db->run([db](Connection& c) { return c.selectRows(db->templates).size(); })), 1);
        } else if (path == "editor split") {
            const ReelDocument document = state->controller()->document();
            state->setPlayheadMs(0);  // at the very start of the first piece: no part would be left before
            state->splitAtPlayhead();
            // Two pieces and an equal document prove the refusal; the save that follows then has
            // nothing new to store.
            QCOMPARE(state->controller()->draft().segments.size(), size_t(2));
            QCOMPARE(state->controller()->document(), document);
            QVERIFY(waitForFuture(state->controller()->saveNow()));
        } else if (path == "editor save") {
            QVERIFY(waitForFuture(state->controller()->saveNow()));
        }
        rig.root.reset();
    }

    const ReelRow after = rig.row();
    QCOMPARE(after.status, QStringLiteral("rendered"));
    QCOMPARE(after.lastRenderPath, std::optional<QString>(rig.renderFile));
    // Catches a save that rewrites the row with the same content, which status and path alone
    // would not reveal.
    QCOMPARE(after.updatedAt, before.updatedAt);
}

void TestRenderedReelKept::anEditStillMakesItADraft() {
    // The same way in and out, with one real change on the way: the reel is a draft again and keeps
    // its last render file.
    Rig rig;
    EditorScreen* screen = rig.showEditor();
    QVERIFY(screen);
    EditorScreenState* state = screen->state();
    // 3000 ms lies inside the first piece (0 to 6000), so the split leaves two halves of 3000 ms
    // plus the second piece: three in all.
    state->setPlayheadMs(3000);
    state->splitAtPlayhead();
    QCOMPARE(state->controller()->draft().segments.size(), size_t(3));
    state->saveAndLeave();
    QTRY_COMPARE(rig.went.size(), 1);
    rig.root.reset();
    const ReelRow after = rig.row();
    QCOMPARE(after.status, QStringLiteral("draft"));
    QCOMPARE(after.lastRenderPath, std::optional<QString>(rig.renderFile));
}

CUTLOOM_TEST_MAIN(TestRenderedReelKept)
#include "tst_rendered_reel_kept.moc"
