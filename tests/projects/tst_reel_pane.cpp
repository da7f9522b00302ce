// The clipping workspace's reel pane inside the real page, offscreen, over a real database, the real
// job queue and a fake media player: which tab opens, the transcript panels, the face-analysis row
// with a queued analysis, the hand-placed ("mc") segment, reordering by drop and by keyboard, the
// duplicate of a hook, the clip-list editor by number of sources, the limit names, the rendered file
// and the AI button's pick.

#include "app/ai/reel_picking.h"
#include "app/analysis/analysis_providers.h"
#include "app/captions/transcript_panel.h"
#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/data/reel_repository.h"
#include "app/data/shell_settings.h"
#include "app/data/transcript_repository.h"
#include "app/player/player_controller.h"
#include "app/l10n/localizations.h"
#include "app/projects/clipping_workspace_page.h"
#include "app/projects/reel_pane.h"
#include "app/projects/segment_list_row.h"
#include "app/projects/transcript_source_panel.h"
#include "app/tools/job_queue.h"
#include "app/tools/tool_texts.h"
#include "app/ui/choice_dropdown.h"
#include "app/ui/dialogs.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/segmented_choice.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"
#include "tests/support/bidi_probe.h"
#include "tests/support/fake_media_player.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/projects/workspace_fixture.h"
#include "tests/projects/workspace_page_fixture.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace cutloom;
using namespace cutloom::test;

namespace {

Transcript twoSentences() {
    Transcript t;
    t.language = "en";
    TranscriptSegment first;
    first.startMs = 1000;
    first.endMs = 4000;
    first.words = {Word{.startMs = 1000, .endMs = 1800, .text = "Hello"}, Word{.startMs = 1900, .endMs = 2600, .text = "there"}, Word{.startMs = 2700, .endMs = 4000, .text = "friends"}};
    TranscriptSegment second;
    second.startMs = 5000;
    second.endMs = 8000;
    second.words = {Word{.startMs = 5000, .endMs = 6500, .text = "Welcome"}, Word{.startMs = 6600, .endMs = 8000, .text = "back"}};
    t.segments = {first, second};
    return t;
}

QStringList rowIds(ClippingWorkspacePage* page) {
    QStringList ids;
    for (SegmentListRow* row : page->reelPane()->segmentRows()) ids << row->segmentId();
    return ids;
}

}  // namespace

class TestReelPane : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void tabFollowsTheDraft();
    void transcriptTabAddsAndStays();
    void faceRowFollowsTheQueuedAnalysis();
    void handPlacedSegment();
    void dropAndKeysReorder();
    void duplicateOfAHook();
    void clipListEditor_data();
    void clipListEditor();
    void limitNames();
    void renderedFile();
    void aiButtonPicksIntoTheDraft();
    void tabRunsThroughThePane();
    void screenshots();

private:
    void makeContainer(int sources);
    ClippingWorkspacePage* show(const QString& locale = QStringLiteral("en"));
    QLabel* notice() const { return rig_.notice(); }

    WorkspaceRig rig_;
    std::shared_ptr<ManualScheduler> scheduler_;
    ClippingWorkspaceServices services_;
    ClippingWorkspacePage* page_ = nullptr;
};

void TestReelPane::init() {
    rig_ = WorkspaceRig{};
    scheduler_ = std::make_shared<ManualScheduler>();
    services_ = ClippingWorkspaceServices{};
    services_.scheduler = scheduler_;
    services_.countPendingAnalyses = [](const ReelDraft&) { return QtFuture::makeReadyFuture(0); };
}

void TestReelPane::cleanup() { rig_.tearDown(); }

void TestReelPane::makeContainer(int sources) { rig_.makeContainer(sources); }

ClippingWorkspacePage* TestReelPane::show(const QString& locale) {
    page_ = rig_.show("r1", locale, std::make_unique<PlayerController>(std::make_unique<FakeMediaPlayer>()), services_,
                      QSize(1400, 900));
    return page_;
}

void TestReelPane::tabFollowsTheDraft() {
    makeContainer(1);
    seedReel(rig_.database.get(), "p", "Morning talk", ReframeMode::center, {});
    auto* page = show();
    QVERIFY(page);
    QTRY_COMPARE(page->view(), ClippingWorkspacePage::View::workspace);
    ReelPane* pane = page->reelPane();
    // No segments: the transcript tab, and without a transcript the ways of getting one.
    QCOMPARE(pane->shownTab(), ReelPane::Tab::transcript);
    QTRY_VERIFY(pane->transcriptSourcePanel());
    QTRY_VERIFY(pane->transcriptSourcePanel()->isVisible());
    // The empty segments tab leads back to the transcript.
    pane->tabs()->setValue(QStringLiteral("segments"));
    Q_EMIT pane->tabs()->valueChanged(QStringLiteral("segments"));
    QCOMPARE(pane->shownTab(), ReelPane::Tab::segments);
    QVERIFY(pane->emptySegments()->isVisible());
    pane->emptySegments()->findChild<QPushButton*>(QStringLiteral("toTranscript"))->click();
    QCOMPARE(pane->shownTab(), ReelPane::Tab::transcript);
    // Once the source has a transcript, the panel to read and cut it takes the place.
    await(rig_.container->read(transcriptRepositoryProvider)->upsert("a", twoSentences()));
    QTRY_VERIFY(pane->transcriptPanel());
    QVERIFY(!pane->transcriptSourcePanel());
    // A draft with segments opens on the segments tab, whose label counts them.
    cleanup();
    init();
    makeContainer(1);
    seedReel(rig_.database.get(), "p", "Morning talk", ReframeMode::center,
             {segment("s1", "a", SegmentType::hook, 0, 2000), segment("s2", "a", SegmentType::clip, 3000, 9000)});
    page = show();
    QTRY_COMPARE(page->view(), ClippingWorkspacePage::View::workspace);
    QCOMPARE(page->reelPane()->shownTab(), ReelPane::Tab::segments);
    QCOMPARE(page->reelPane()->tabs()->buttons()[1]->text(), AppLocalizations::of(page)->segmentsWithCount(2));
}

void TestReelPane::transcriptTabAddsAndStays() {
    makeContainer(1);
    seedReel(rig_.database.get(), "p", "Morning talk", ReframeMode::center, {});
    auto* page = show();
    QTRY_COMPARE(page->view(), ClippingWorkspacePage::View::workspace);
    await(rig_.container->read(transcriptRepositoryProvider)->upsert("a", twoSentences()));
    ReelPane* pane = page->reelPane();
    QTRY_VERIFY(pane->transcriptPanel());
    TranscriptPanel* panel = pane->transcriptPanel();
    // Made while the page was shown, it speaks the window's language.
    QTRY_COMPARE(panel->searchField()->placeholderText(), AppLocalizations::of(page)->searchTranscript());
    // Select "there friends" and cut it as a clip.
    panel->state()->selectWord(1, false);
    panel->state()->selectWord(2, true);
    await(panel->clipFromSelection(SegmentType::clip));
    QCOMPARE(int(page->state()->draft()->segments.size()), 1);
    const ReelSegment added = page->state()->draft()->segments[0];
    QCOMPARE(added.startMs, qint64(1900));
    QCOMPARE(added.endMs, qint64(4000));
    // The first segment does not switch to the segments tab; the notice names the reel.
    QCOMPARE(pane->shownTab(), ReelPane::Tab::transcript);
    QTRY_VERIFY(notice() && notice()->text() == AppLocalizations::of(page)->addedToReel("Morning talk"));
    // With a transcript the word snapping can be switched.
    QVERIFY(pane->snapChip()->isEnabled());
}

void TestReelPane::faceRowFollowsTheQueuedAnalysis() {
    makeContainer(1);
    seedReel(rig_.database.get(), "p", "Morning talk", ReframeMode::center,
             {segment("s1", "a", SegmentType::hook, 0, 2000), segment("s2", "a", SegmentType::clip, 3000, 9000)});
    // The face paths the test hands out, and an analysis job that runs until the test ends it.
    auto paths = std::make_shared<CropKeyframePaths>();
    auto promise = std::make_shared<QPromise<void>>();
    int queued = 0;
    services_.countPendingAnalyses = [paths](const ReelDraft& d) {
        return QtFuture::makeReadyFuture(int(d.segments.size() - paths->size()));
    };
    services_.enqueueFaceAnalysis = [this, promise, &queued](const ReelDraft& d) {
        ++queued;
        promise->start();
        return rig_.container->read(jobQueueProvider)
            ->enqueue(JobKind::analyze, "Face analysis", d.id, [promise](JobContext) { return promise->future(); });
    };
    rig_.container->overrideWith(faceCropPathsProvider,
                             std::make_shared<FaceCropPathsFamily>(QPointer<JobQueue>(), [paths](const ReelDraft&) {
                                 return QtFuture::makeReadyFuture(*paths);
                             }));
    rig_.container->overrideWith(dualFaceCropPathsProvider,
                             std::make_shared<DualFaceCropPathsFamily>(QPointer<JobQueue>(), [](const ReelDraft&) {
                                 return QtFuture::makeReadyFuture(DualFaceCropPathMap{});
                             }));
    auto* page = show();
    QTRY_COMPARE(page->view(), ClippingWorkspacePage::View::workspace);
    ReelPane* pane = page->reelPane();
    QVERIFY(!pane->faceRow()->isVisible());
    const auto l10n = AppLocalizations::of(page);
    // Choosing face following queues the analysis at once; the refresh waits while it runs.
    page->state()->setReframe(ReframeMode::autoFace);
    QTRY_COMPARE(queued, 1);
    QTRY_VERIFY(pane->faceRow()->isVisible());
    QTRY_COMPARE(pane->faceText()->text(), l10n->analyzingFacesSegmentsReady(0, 2));
    QVERIFY(!pane->analyseButton()->isEnabled());
    QCOMPARE(pane->faceIconColour(), theme::accent);
    // The analysis found faces for both segments and ended.
    *paths = {{"s1", {CropKeyframe{0, 0.4}}}, {"s2", {CropKeyframe{0, 0.6}}}};
    promise->finish();
    page->state()->updateDraft(page->state()->draft()->copyWith({.facePan = true}));  // a new key: paths re-read
    QTRY_COMPARE(pane->faceText()->text(), l10n->facesSegmentsReady(2));
    QCOMPARE(pane->faceIconColour(), theme::green);
    QVERIFY(!pane->analyseButton()->isEnabled());  // nothing left to analyse
    // A render of the reel runs now: no face analysis does, and the row still says the faces are ready.
    auto render = std::make_shared<QPromise<void>>();
    render->start();
    JobQueue* queue = rig_.container->read(jobQueueProvider).get();
    queue->enqueue(JobKind::render, "Render Morning talk", page->state()->reelId(),
                   [render](JobContext) { return render->future(); });
    QVERIFY(waitUntil([&] { return queue->snapshotsFor(page->state()->reelId()).first().status == JobStatus::running; }));
    QCoreApplication::processEvents();
    QCOMPARE(pane->faceText()->text(), l10n->facesSegmentsReady(2));
    render->finish();
    QVERIFY(pane->panChip()->isChecked());
    QCOMPARE(pane->panChip()->toolTip(), l10n->cropGlidesSmoothlyNext());
}

void TestReelPane::handPlacedSegment() {
    makeContainer(1);
    ReelSegment placed = segment("s2", "a", SegmentType::clip, 3000, 9000);
    placed.multicam = true;
    placed.cropX = 0.2;
    seedReel(rig_.database.get(), "p", "Morning talk", ReframeMode::autoFace,
             {segment("s1", "a", SegmentType::hook, 0, 2000), placed});
    auto* page = show();
    QTRY_COMPARE(page->view(), ClippingWorkspacePage::View::workspace);
    // The stored rows do not keep the flag: the draft in memory gets it back by a drag.
    page->state()->replaceSegment(placed);
    ReelPane* pane = page->reelPane();
    const auto l10n = AppLocalizations::of(page);
    // Only s1 counts: nothing is analysed yet, so 0 of 1.
    QTRY_COMPARE(pane->faceText()->text(), l10n->facesSegmentsAnalyzed(0, 1));
    page->state()->selectSegment("s1");
    QVERIFY(!pane->followAgainButton()->isVisible());
    page->state()->selectSegment("s2");
    QTRY_VERIFY(pane->followAgainButton()->isVisible());
    pane->followAgainButton()->click();
    QVERIFY(!page->state()->selectedSegment()->multicam);
    QTRY_COMPARE(pane->faceText()->text(), l10n->facesSegmentsAnalyzed(0, 2));
    QVERIFY(!pane->followAgainButton()->isVisible());
}

void TestReelPane::dropAndKeysReorder() {
    makeContainer(1);
    seedReel(rig_.database.get(), "p", "Morning talk", ReframeMode::center,
             {segment("h", "a", SegmentType::hook, 0, 2000), segment("c1", "a", SegmentType::clip, 3000, 9000),
              segment("c2", "a", SegmentType::clip, 10000, 15000)});
    auto* page = show();
    QTRY_COMPARE(page->view(), ClippingWorkspacePage::View::workspace);
    ReelPane* pane = page->reelPane();
    QCOMPARE(rowIds(page), (QStringList{"h", "c1", "c2"}));
    // A drop below the last row: the first clip goes last.
    QWidget* host = pane->segmentRows()[0]->parentWidget();
    QTRY_VERIFY2(host->isVisible() && host->height() > 60, qPrintable(QString::number(host->height())));
    auto drop = [&](int from, int y) {
        QMimeData mime;
        mime.setData("application/x-cutloom-segment-row", QByteArray::number(from));
        QDragEnterEvent enter(QPoint(10, y), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(host, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent event(QPointF(10, y), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(host, &event);
    };
    drop(1, host->height() - 1);
    QTRY_COMPARE(rowIds(page), (QStringList{"h", "c2", "c1"}));
    // The last row dropped at the top is first among the clips: the hook still plays first.
    drop(2, 1);
    QTRY_COMPARE(rowIds(page), (QStringList{"h", "c1", "c2"}));
    QCOMPARE(page->state()->draft()->segments[0].id, QString("c1"));  // the stored order took the drop
    // Alt+Down on a focused row moves it one down.
    SegmentListRow* first = pane->segmentRows()[1];
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Down, Qt::AltModifier);
    QTRY_COMPARE(rowIds(page), (QStringList{"h", "c2", "c1"}));
    scheduler_->advance(ClippingWorkspaceState::kSaveDelayMs);
    QTRY_COMPARE(int(await(ReelRepository(rig_.database.get()).loadDraft("r1"))->segments.size()), 3);
}

void TestReelPane::duplicateOfAHook() {
    makeContainer(1);
    seedReel(rig_.database.get(), "p", "Morning talk", ReframeMode::center,
             {segment("h", "a", SegmentType::hook, 0, 2000), segment("c1", "a", SegmentType::clip, 3000, 9000)});
    auto* page = show();
    QTRY_COMPARE(page->view(), ClippingWorkspacePage::View::workspace);
    SegmentListRow* hook = page->reelPane()->segmentRows()[0];
    hook->menu()->actions().at(0)->trigger();  // duplicate
    QTRY_COMPARE(page->reelPane()->segmentRows().size(), 3);
    // Appended to the stored order, the copy still plays with the hooks, before the clip.
    const auto& stored = page->state()->draft()->segments;
    QCOMPARE(stored.back().type, SegmentType::hook);
    QCOMPARE(stored.back().startMs, qint64(0));
    QVERIFY(stored.back().id != "h");
    const QStringList ids = rowIds(page);
    QCOMPARE(ids[0], QString("h"));
    QCOMPARE(ids[2], QString("c1"));
}

void TestReelPane::clipListEditor_data() {
    QTest::addColumn<int>("sources");
    QTest::newRow("one source") << 1;
    QTest::newRow("two sources") << 2;
}

void TestReelPane::clipListEditor() {
    QFETCH(int, sources);
    makeContainer(sources);
    seedReel(rig_.database.get(), "p", "Morning talk", ReframeMode::center, {segment("h", "a", SegmentType::hook, 5000, 9000)});
    auto* page = show();
    QTRY_COMPARE(page->view(), ClippingWorkspacePage::View::workspace);
    ReelPane* pane = page->reelPane();
    const auto l10n = AppLocalizations::of(page);
    QVERIFY(!pane->clipListEditor()->isVisible());
    pane->clipListToggle()->click();
    QTRY_VERIFY(pane->clipListEditor()->isVisible());
    // Opened on an empty text: the current source's segments written out.
    QCOMPARE(pane->clipListField()->toPlainText(), QString("Hook 00:05.000 - 00:09.000"));
    QCOMPARE(pane->clipListSourcePicker()->isVisible(), sources >= 2);
    QCOMPARE(pane->clipListField()->placeholderText().contains("@2 "), sources >= 2);
    QCOMPARE(pane->replaceButton()->text(),
             sources >= 2 ? l10n->replaceTheseSourcesSegments() : l10n->replaceAllSegments());
    // A bad line: its error under the field, nothing changed; editing clears it.
    pane->clipListField()->setPlainText("Hook 0:05 - 0:12\nClip whenever");
    pane->appendButton()->click();
    QTRY_VERIFY(pane->clipListErrors()->isVisible());
    QVERIFY(pane->clipListErrors()->text().startsWith(l10n->lineError(2, QString()).trimmed().left(4)));
    QCOMPARE(int(page->state()->draft()->segments.size()), 1);
    pane->clipListField()->setPlainText("Clip 0:20 - 0:30");
    QTRY_VERIFY(!pane->clipListErrors()->isVisible());
    pane->appendButton()->click();
    QTRY_COMPARE(pane->segmentRows().size(), 2);
}

void TestReelPane::limitNames() {
    makeContainer(1);
    seedReel(rig_.database.get(), "p", "Morning talk", ReframeMode::center, {});
    auto* page = show();
    QTRY_COMPARE(page->view(), ClippingWorkspacePage::View::workspace);
    ReelPane* pane = page->reelPane();
    page->state()->setLimit(PlatformLimit::unlimited);
    QTRY_VERIFY(!pane->limitChoice()->currentLabel().contains("s)"));
    QVERIFY(!pane->limitChoice()->currentLabel().isEmpty());
    page->state()->setLimit(PlatformLimit::classic90);
    QTRY_VERIFY(pane->limitChoice()->currentLabel().endsWith("(90s)"));
    // The aspect entries carry the frame size.
    QVERIFY(pane->aspectChoice()->currentLabel().endsWith("  (1080x1920)"));
    // Without a transcript the snapping is off and says why.
    QVERIFY(!pane->snapChip()->isEnabled());
    QCOMPARE(pane->snapChip()->toolTip(), AppLocalizations::of(page)->snapNeedsTranscript());
    // The AI placement only shows for the manual framing.
    QVERIFY(!pane->aiPlaceButton()->isVisible());
    page->state()->setReframe(ReframeMode::manual);
    QTRY_VERIFY(pane->aiPlaceButton()->isVisible());
}

void TestReelPane::renderedFile() {
    makeContainer(1);
    seedReel(rig_.database.get(), "p", "Morning talk", ReframeMode::center, {segment("h", "a", SegmentType::hook, 0, 2000)});
    const QString file = rig_.dir->filePath("renders/Morning talk.mp4");
    rig_.dir->mkdir("renders");
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("mp4");
    }
    auto* page = show();
    QTRY_COMPARE(page->view(), ClippingWorkspacePage::View::workspace);
    ReelPane* pane = page->reelPane();
    QVERIFY(!pane->renderedRow()->isVisible());
    await(ReelRepository(rig_.database.get()).markRendered("r1", file));
    QTRY_VERIFY(pane->renderedRow()->isVisible());
    const auto withoutIsolates = [](QString text) { return text.remove(QChar(0x2066)).remove(QChar(0x2069)); };
    QCOMPARE(withoutIsolates(pane->renderedPath()->fullText()), file);
    // A render of an Arabic title: its date still reads before its time, on pages of both directions.
    const QString arabic = rig_.dir->filePath(QStringLiteral("renders/ريل صباحي_20240501-1403.mp4"));
    {
        QFile out(arabic);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("mp4");
    }
    await(ReelRepository(rig_.database.get()).markRendered("r1", arabic));
    QTRY_COMPARE(withoutIsolates(pane->renderedPath()->fullText()), arabic);
    for (Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
        QVERIFY(standsLeftOf(pane->renderedPath()->fullText(), QStringLiteral("20240501"), QStringLiteral("1403"), direction));
        QVERIFY(standsLeftOf(pane->renderedPath()->fullText(), QStringLiteral("renders"), QStringLiteral("20240501"), direction));
    }
    await(ReelRepository(rig_.database.get()).markRendered("r1", file));
    QTRY_COMPARE(withoutIsolates(pane->renderedPath()->fullText()), file);
    const auto l10n = AppLocalizations::of(page);
    QCOMPARE(pane->revealButton()->toolTip(), l10n->revealFileIn(tooltexts::fileManagerName(*l10n)));
    QVERIFY(!pane->revealButton()->toolTip().contains("Explorer"));
    // A file deleted since the render shows no row.
    QFile::remove(file);
    await(ReelRepository(rig_.database.get()).markRendered("r1", file));
    QTRY_VERIFY(!pane->renderedRow()->isVisible());
}

void TestReelPane::aiButtonPicksIntoTheDraft() {
    makeContainer(2);
    seedReel(rig_.database.get(), "p", "Morning talk", ReframeMode::center, {segment("h", "a", SegmentType::hook, 0, 2000)});
    QString openedFor;
    std::optional<QString> openedSource;
    ClippingWorkspaceServices::SuggestionPick pick;
    services_.openAiSuggestions = [&](QWidget*, const QString& project, const std::optional<QString>& source,
                                      ClippingWorkspaceServices::SuggestionPick p) {
        openedFor = project;
        openedSource = source;
        pick = std::move(p);
    };
    auto* page = show();
    QTRY_COMPARE(page->view(), ClippingWorkspacePage::View::workspace);
    page->state()->selectSource("b");
    page->reelPane()->aiButton()->click();
    QCOMPARE(openedFor, QString("p"));
    QCOMPARE(openedSource, std::optional<QString>("b"));
    QVERIFY(pick);
    ReelSuggestion suggestion;
    suggestion.hook = {1000, 3000};
    suggestion.clips = {{5000, 9000}, {12000, 16000}};
    MediaAsset b;
    b.id = "b";
    pick(b, suggestion, true);
    // Replace: the reel now holds the proposal's hook and clips from source b.
    QTRY_COMPARE(page->reelPane()->segmentRows().size(), 3);
    for (const ReelSegment& s : page->state()->draft()->segments) QCOMPARE(s.assetId, QString("b"));
}

void TestReelPane::tabRunsThroughThePane() {
    makeContainer(1);
    seedReel(rig_.database.get(), "p", "Morning talk", ReframeMode::autoFace,
             {segment("h", "a", SegmentType::hook, 0, 2000), segment("c1", "a", SegmentType::clip, 3000, 9000)});
    auto* page = show();
    QTRY_COMPARE(page->view(), ClippingWorkspacePage::View::workspace);
    ReelPane* pane = page->reelPane();
    QTRY_VERIFY(pane->segmentRows().size() == 2 && pane->segmentRows()[1]->isVisible());
    pane->aspectChoice()->setFocus();
    QTRY_VERIFY(pane->aspectChoice()->hasFocus());
    QStringList chain;
    for (int i = 0; i < 14; ++i) {
        QWidget* f = QApplication::focusWidget();
        QVERIFY(f);
        if (!pane->isAncestorOf(f)) break;
        chain << (f->objectName().isEmpty() ? QString::fromLatin1(f->metaObject()->className()) : f->objectName());
        QTest::keyClick(f, Qt::Key_Tab);
    }
    // The settings, the face row, the tabs, then the segment tab's actions and rows, in reading order.
    // (The snapping chip waits for a transcript: disabled, it is passed over.)
    const QStringList wanted{"aspectChoice", "reframeChoice", "limitChoice", "panChip", "analyseButton",
                             "segment1", "aiSuggestButton", "clipListToggle", "segmentListRow"};
    int at = 0;
    for (const QString& name : chain) {
        if (at < wanted.size() && name == wanted[at]) ++at;
    }
    QVERIFY2(at == wanted.size(), qPrintable(chain.join(", ")));
    QVERIFY2(!chain.contains("QScrollArea"), qPrintable(chain.join(", ")));
}

void TestReelPane::screenshots() {
    for (const char* locale : {"en", "id", "ar"}) {
        cleanup();
        init();
        makeContainer(2);
        seedReel(rig_.database.get(), "p", "Morning talk", ReframeMode::autoFace,
                 {segment("s1", "a", SegmentType::hook, 5000, 9000), segment("s2", "a", SegmentType::clip, 20000, 32000),
                  segment("s3", "b", SegmentType::clip, 1000, 1200)});
        auto* page = show(locale);
        QTRY_COMPARE(page->view(), ClippingWorkspacePage::View::workspace);
        page->state()->setClipListShown(true);
        page->state()->refreshClipListText();
        QTRY_COMPARE(page->reelPane()->segmentRows().size(), 3);
        QTRY_VERIFY(page->reelPane()->segmentRows().last()->isVisible());
        // Everything fits into the pane's width: nothing runs off its edge.
        QVERIFY(page->reelPane()->width() <= 460);
        QCOMPARE(page->reelPane()->isRightToLeft(), QString(locale) == "ar");
        const QString out = qEnvironmentVariable("CUTLOOM_SCREENSHOT_DIR");
        if (!out.isEmpty()) rig_.root->grab().save(out + QStringLiteral("/reel_pane_%1.png").arg(locale));
    }
}

CUTLOOM_TEST_MAIN(TestReelPane)
#include "tst_reel_pane.moc"
