// The clipping workspace screen offscreen, over a real database and the real providers, with a fake
// media player: which view it shows, the source picker by number of sources, the I/O/H/C keys, the
// clip list typed and applied with its line errors, the crop frame following a face path and a drag
// that keeps the hand-placed crop, the edit saved when the page closes, and a right-to-left layout.

#include "app/analysis/analysis_providers.h"
#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/provider_container.h"
#include "app/data/app_settings.h"
#include "app/data/data_providers.h"
#include "app/data/reel_repository.h"
#include "app/data/shell_settings.h"
#include "app/player/player_controller.h"
#include "app/l10n/localizations.h"
#include "app/projects/clipping_workspace_page.h"
#include "app/projects/crop_frame_overlay.h"
#include "app/projects/reel_pane.h"
#include "app/projects/segment_list_row.h"
#include "app/projects/source_preview_panel.h"
#include "app/tools/job_queue.h"
#include "app/ui/button_keys.h"
#include "app/ui/dialogs.h"
#include "app/ui/theme.h"
#include "tests/support/fake_media_player.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/projects/workspace_fixture.h"
#include "tests/projects/workspace_page_fixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace cutloom;
using namespace cutloom::test;

// Drives the whole workspace page the way a user would, through key presses, clicks and typed
// text, then checks the draft, the widgets or the database. A test calls makeContainer, then
// seedReel, then show, because the page loads the reel from what the first two prepared. The
// player is a fake: tests report positions to it and read its log of calls. Loading goes on after
// show returns, so each test waits for the expected view before it touches anything.
class TestClippingWorkspacePage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before the first test. tabOrder counts on Return clicking a focused button.
    void initTestCase() { installReturnKeyActivation(); }
    void init();
    void cleanup();
    void views_data();
    void views();
    void sourcePicker_data();
    void sourcePicker();
    void markKeys();
    void typedClipList();
    void tabOrder();
    void cropFrameFollowsTheFace();
    void closingSavesTheEdit();
    void screenshots();

private:
    // A first duration of 0 gives a source that cannot be played, which views uses for its
    // noSources row.
    void makeContainer(int sources, qint64 firstDuration = 60000);
    void seedReel(ReframeMode mode, std::vector<ReelSegment> segments, ReelKind kind = ReelKind::reel);
    ClippingWorkspacePage* show(const QString& reelId = QStringLiteral("r1"), const QString& locale = QStringLiteral("en"));
    QLabel* notice() const { return rig_.notice(); }

    // Holds the temporary directory, database, provider container and root widget of the current
    // test.
    WorkspaceRig rig_;
    // Shared with the page through its services, so a test can ask whether a delayed save is
    // waiting.
    std::shared_ptr<ManualScheduler> scheduler_;
    // Not owned: the PlayerController handed to the page has the fake. The pointer is set by show
    // and good only as long as that controller lives.
    FakeMediaPlayer* fake_ = nullptr;
    // Not owned: the page sits under the rig's root widget and goes with it.
    ClippingWorkspacePage* page_ = nullptr;
};

// QtTest calls this before each test and each data row, so no reel, file or waiting save passes
// from one to the next.
void TestClippingWorkspacePage::init() {
    rig_ = WorkspaceRig{};
    scheduler_ = std::make_shared<ManualScheduler>();
}

void TestClippingWorkspacePage::cleanup() { rig_.tearDown(); }

void TestClippingWorkspacePage::makeContainer(int sources, qint64 firstDuration) {
    rig_.makeContainer(sources, firstDuration);
}

void TestClippingWorkspacePage::seedReel(ReframeMode mode, std::vector<ReelSegment> segments, ReelKind kind) {
    // The member function hides the fixture's function of the same name, so the call has to name
    // its namespace.
    test::seedReel(rig_.database.get(), "p", "Morning talk", mode, std::move(segments), kind);
}

ClippingWorkspacePage* TestClippingWorkspacePage::show(const QString& reelId, const QString& locale) {
    auto player = std::make_unique<FakeMediaPlayer>();
    // The raw pointer must be taken before the move below, after which player is empty.
    fake_ = player.get();
    ClippingWorkspaceServices services;
    // With a scheduler held by the test, the delayed save does not depend on real time passing.
    services.scheduler = scheduler_;
    // No face analysis runs in these tests: everything counts as tracked.
    services.countPendingAnalyses = [](const ReelDraft&) { return QtFuture::makeReadyFuture(0); };
    page_ = rig_.show(reelId, locale, std::make_unique<PlayerController>(std::move(player)), services);
    return page_;
}

// The view is kept as an int so that the column and the comparison need no metatype or printing
// for the enum.
void TestClippingWorkspacePage::views_data() {
    QTest::addColumn<int>("sources");
    QTest::addColumn<QString>("reel");
    QTest::addColumn<int>("view");
    QTest::newRow("missing reel") << 1 << "nope" << int(ClippingWorkspacePage::View::notFound);
    QTest::newRow("no playable source") << 0 << "r1" << int(ClippingWorkspacePage::View::noSources);
    QTest::newRow("workspace") << 1 << "r1" << int(ClippingWorkspacePage::View::workspace);
}

void TestClippingWorkspacePage::views() {
    QFETCH(int, sources);
    QFETCH(QString, reel);
    QFETCH(int, view);
    // For the noSources row the reel still gets one source, but of length 0. The other rows get
    // one of 60 s.
    makeContainer(std::max(sources, 1), sources == 0 ? 0 : 60000);
    seedReel(ReframeMode::center, {});
    auto* page = show(reel);
    QVERIFY(page);
    // The view settles only after the reel has been loaded, so the check is repeated while the
    // event loop runs.
    QTRY_COMPARE(int(page->view()), view);
}

void TestClippingWorkspacePage::sourcePicker_data() {
    QTest::addColumn<int>("sources");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("one source: no picker") << 1 << QStringList{};
    QTest::newRow("two sources: numbered") << 2 << QStringList{"[1] Talk A", "[2] Talk B"};
}

void TestClippingWorkspacePage::sourcePicker() {
    QFETCH(int, sources);
    QFETCH(QStringList, entries);
    makeContainer(sources);
    seedReel(ReframeMode::center, {});
    auto* page = show();
    QTRY_COMPARE(page->view(), ClippingWorkspacePage::View::workspace);
    // A picker with a single choice is of no use, so it stays hidden for one source.
    QCOMPARE(page->sourcePicker()->isVisible(), !entries.isEmpty());
    QStringList shown;
    for (int i = 0; i < page->sourcePicker()->count(); ++i) shown << page->sourcePicker()->itemText(i);
    if (!entries.isEmpty()) {
        QCOMPARE(shown, entries);
        // Choosing the second source plays its file.
        page->sourcePicker()->setCurrentIndex(1);
        // QComboBox emits activated only when the user chooses an entry, not on setCurrentIndex.
        // The test therefore emits it by hand to act as the user.
        Q_EMIT page->sourcePicker()->activated(1);
        QCOMPARE(page->state()->currentSourceId(), std::optional<QString>("b"));
        // The fake writes the file it was told to open into its log, which shows that the choice
        // reached the player and not just the page's state.
        QTRY_VERIFY(fake_->log.contains("open " + rig_.dir->filePath("b.mp4")));
    }
}

void TestClippingWorkspacePage::markKeys() {
    makeContainer(1);
    seedReel(ReframeMode::center, {});
    auto* page = show();
    QTRY_COMPARE(page->view(), ClippingWorkspacePage::View::workspace);
    // Switched off so that the marks can be compared with the exact positions reported, 5000 and
    // 9000.
    page->state()->setSnapToWordsOn(false);
    QWidget* target = page->sourcePanel();
    // H with only an in mark: the notice, nothing added.
    fake_->reportPosition(5000);
    QTest::keyClick(target, Qt::Key_I);
    QTest::keyClick(target, Qt::Key_H);
    // The notice may not exist yet, so the pointer is tested before its text is read.
    QTRY_VERIFY(notice() && notice()->text() == AppLocalizations::of(page)->markInOutFirst());
    QVERIFY(page->state()->draft()->segments.empty());
    // The in mark set at 5000 outlives the refused H. Only an out mark is added here, and the hook
    // runs from 5000 to 9000.
    fake_->reportPosition(9000);
    QTest::keyClick(target, Qt::Key_O);
    QTest::keyClick(target, Qt::Key_H);
    QTRY_COMPARE(page->segmentRows().size(), 1);
    const ReelSegment hook = page->state()->draft()->segments[0];
    QCOMPARE(hook.type, SegmentType::hook);
    QCOMPARE(hook.startMs, qint64(5000));
    QCOMPARE(hook.endMs, qint64(9000));
    // C makes a clip from new marks.
    fake_->reportPosition(12000);
    // Both marks are set anew, at 12000 and 15000, so the clip does not depend on what adding the
    // hook left behind.
    QTest::keyClick(target, Qt::Key_I);
    fake_->reportPosition(15000);
    QTest::keyClick(target, Qt::Key_O);
    QTest::keyClick(target, Qt::Key_C);
    QTRY_COMPARE(page->segmentRows().size(), 2);
    QCOMPARE(page->state()->draft()->segments[1].type, SegmentType::clip);
    // Typing a letter into the clip list adds nothing.
    page->state()->setTab(ClippingWorkspaceState::PaneTab::segments);
    page->state()->setClipListShown(true);
    // A hidden widget cannot take the focus, so the field must be visible before setFocus.
    QTRY_VERIFY(page->clipListField()->isVisible());
    page->clipListField()->setFocus();
    QTRY_VERIFY(page->clipListField()->hasFocus());
    QTest::keyClick(page->clipListField(), Qt::Key_H);
    QCOMPARE(int(page->state()->draft()->segments.size()), 2);
}

void TestClippingWorkspacePage::tabOrder() {
    makeContainer(1);
    seedReel(ReframeMode::center, {segment("s1", "a", SegmentType::hook, 0, 2000)});
    auto* page = show();
    QTRY_COMPARE(page->view(), ClippingWorkspacePage::View::workspace);
    // Tab runs along the app bar first: back, title, preview, editor, then the render button.
    QStringList chain;
    // Each round notes the focused widget and then presses Tab, so the first name is whatever had
    // the focus when the page opened. The comparison below starts at the third.
    for (int i = 0; i < 6; ++i) {
        QWidget* f = QApplication::focusWidget();
        QVERIFY(f);
        auto* button = qobject_cast<QAbstractButton*>(f);
        // Buttons are listed by their text, other widgets by class name. That is why the render
        // button appears as cutloom::GradientActionButton.
        chain << (button ? button->text() : QString::fromLatin1(f->metaObject()->className()));
        QTest::keyClick(f, Qt::Key_Tab);
    }
    const auto l10n = AppLocalizations::of(page);
    QCOMPARE(chain.mid(2), (QStringList{"Morning talk", l10n->previewReel(), l10n->editor(), "cutloom::GradientActionButton"}));
    // Enter on the preview button plays the draft.
    QWidget* preview = page->findChildren<QPushButton*>().value(0);
    // The preview button is found by its translated label, so the search works in whatever
    // language the page was opened.
    for (QPushButton* b : page->findChildren<QPushButton*>()) {
        if (b->text() == l10n->previewReel()) preview = b;
    }
    preview->setFocus();
    QTest::keyClick(preview, Qt::Key_Return);
    // The preview segments have a value once the preview has begun, so this shows that Return
    // really clicked the button.
    QTRY_VERIFY(page->state()->previewSegments().has_value());
}

// First a text with a bad line, then the same text without it, both through the replace button.
void TestClippingWorkspacePage::typedClipList() {
    makeContainer(2);
    seedReel(ReframeMode::center, {});
    auto* page = show();
    QTRY_COMPARE(page->view(), ClippingWorkspacePage::View::workspace);
    page->state()->setTab(ClippingWorkspaceState::PaneTab::segments);
    page->reelPane()->clipListToggle()->click();
    QTRY_VERIFY(page->clipListField()->isVisible());
    page->clipListField()->setPlainText("Hook 0:05 - 0:12 Opening\nnot a line\nClip @2 0:20 - 0:30");
    page->findChild<QPushButton*>("replaceButton")->click();
    QTRY_VERIFY(page->clipListErrors()->isVisible());
    QVERIFY2(page->clipListErrors()->text().startsWith("Line 2:"), qPrintable(page->clipListErrors()->text()));
    // One bad line holds back the whole text: not even the two good lines were added.
    QVERIFY(page->state()->draft()->segments.empty());
    page->clipListField()->setPlainText("Hook 0:05 - 0:12 Opening\nClip @2 0:20 - 0:30");
    page->findChild<QPushButton*>("replaceButton")->click();
    // A text without errors is applied in full and the earlier error message goes away.
    QTRY_COMPARE(page->segmentRows().size(), 2);
    QVERIFY(!page->clipListErrors()->isVisible());
    // @2 counts the sources from 1, so it stands for the second one, b.
    QCOMPARE(page->state()->draft()->segments[1].assetId, QString("b"));
    // The field shows the current source's segments in the written form.
    QCOMPARE(page->clipListField()->toPlainText(), QString("Hook 00:05.000 - 00:12.000 Opening"));
}

void TestClippingWorkspacePage::cropFrameFollowsTheFace() {
    makeContainer(1);
    // The segment starts at 10000, while the times in its face path count from the segment's own
    // start. Position 10000 is therefore path time 0.
    seedReel(ReframeMode::autoFace, {segment("s1", "a", SegmentType::hook, 10000, 14000)});
    // The face path of s1: from the left third to the right third over four seconds.
    const CropKeyframePaths paths{{"s1", {CropKeyframe{0, 0.2}, CropKeyframe{4000, 0.8}}}};
    // The overrides go in before show, so the page never asks for the real analysis. The job queue
    // is null, and the given function supplies the finished path.
    rig_.container->overrideWith(faceCropPathsProvider,
                             std::make_shared<FaceCropPathsFamily>(QPointer<JobQueue>(), [paths](const ReelDraft&) {
                                 return QtFuture::makeReadyFuture(paths);
                             }));
    // An empty map means no segment has a path for two faces, so the frame follows the single path
    // above.
    rig_.container->overrideWith(dualFaceCropPathsProvider,
                             std::make_shared<DualFaceCropPathsFamily>(QPointer<JobQueue>(), [](const ReelDraft&) {
                                 return QtFuture::makeReadyFuture(DualFaceCropPathMap{});
                             }));
    auto* page = show();
    QTRY_COMPARE(page->view(), ClippingWorkspacePage::View::workspace);
    CropFrameOverlay* overlay = page->cropOverlay();
    // The source opens at the selected segment's start; positions count after that.
    QTRY_VERIFY(fake_->log.contains("seek 10.000"));
    // The crop centre is interpolated between the keyframes: 2000 of 4000 ms gives 0.2 + 0.5 * 0.6
    // = 0.5.
    fake_->reportPosition(12000);  // t = 2 s: halfway
    QTRY_COMPARE(overlay->input().cropX, 0.5);
    // 3000 of 4000 ms gives 0.2 + 0.75 * 0.6 = 0.65.
    fake_->reportPosition(13000);
    QTRY_COMPARE(overlay->input().cropX, 0.65);
    const QString follows = AppLocalizations::of(page)->followsFacesDragManual("9:16");
    QCOMPARE(overlay->input().label, std::optional<QString>(follows));
    QVERIFY(overlay->canDrag());
    // A drag places the crop by hand: the segment leaves face tracking and keeps its centre.
    overlay->input().onMove(0.1, 0.5);
    const ReelSegment s1 = page->state()->draft()->segments[0];
    // The multicam flag is what takes this segment out of face tracking here; the label below
    // changes with it.
    QVERIFY(s1.multicam);
    QCOMPARE(s1.cropX, 0.1);
    // The face path would give 0.2 + 0.875 * 0.6 = 0.725 at this point, so staying at 0.1 shows
    // that the hand-placed crop wins.
    fake_->reportPosition(13500);
    QTRY_COMPARE(overlay->input().cropX, 0.1);
    QCOMPARE(overlay->input().label, std::optional<QString>(AppLocalizations::of(page)->manualPosition("9:16")));
}

void TestClippingWorkspacePage::closingSavesTheEdit() {
    makeContainer(1);
    seedReel(ReframeMode::center, {segment("s1", "a", SegmentType::hook, 0, 2000)});
    auto* page = show();
    QTRY_COMPARE(page->view(), ClippingWorkspacePage::View::workspace);
    page->state()->rename("Evening talk");
    // The rename has only put a save in the queue. Without this check the test could pass because
    // the title had been written at once, and closing would prove nothing.
    QVERIFY(scheduler_->pending());
    rig_.root.reset();  // the page goes before its timer fires
    // A repository of its own reads the title back from the database, so what counts is the stored
    // value and not the page's memory.
    ReelRepository reels(rig_.database.get());
    QCOMPARE(await(reels.loadDraft("r1"))->title, QString("Evening talk"));
}

void TestClippingWorkspacePage::screenshots() {
    for (const char* locale : {"en", "ar"}) {
        // QtTest runs init and cleanup only around the whole test, so each language does so by
        // hand and starts with an empty rig.
        cleanup();
        init();
        makeContainer(2);
        // Segments of both sources, one of them only 200 ms long, give the picture some variety.
        // All three have a row, whichever source is open.
        seedReel(ReframeMode::manual, {segment("s1", "a", SegmentType::hook, 5000, 9000), segment("s2", "a", SegmentType::clip, 20000, 32000),
                                       segment("s3", "b", SegmentType::clip, 1000, 1200)});
        auto* page = show("r1", locale);
        QTRY_COMPARE(page->view(), ClippingWorkspacePage::View::workspace);
        QTRY_COMPARE(page->segmentRows().size(), 3);
        // Arabic must turn the whole page round, and English must leave it left to right.
        QCOMPARE(page->layoutDirection(), QString(locale) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        // Pictures are saved only when the variable names a directory; the checks above run either
        // way.
        const QString out = qEnvironmentVariable("CUTLOOM_SCREENSHOT_DIR");
        if (!out.isEmpty()) rig_.root->grab().save(out + QStringLiteral("/clipping_workspace_%1.png").arg(locale));
    }
}

CUTLOOM_TEST_MAIN(TestClippingWorkspacePage)
#include "tst_clipping_workspace_page.moc"
