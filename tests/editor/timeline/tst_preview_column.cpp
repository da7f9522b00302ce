// The editor's preview column over a screen state with a fixture controller and a fake engine
// (offscreen): the timecode texts, the shuttle badge, which of the picture, the placeholder and the
// level strip a reel gets, the mixer under full screen, the empty preview's drop (a library asset
// only, inserted at 0 on the main track), and the beauty key that ignores unrelated edits.

#include "app/editor/panels/mixer_panel.h"
#include "app/editor/timeline/preview_column.h"
#include "app/editor/preview/preview_compositor_view.h"
#include "app/editor/preview/preview_placeholders.h"
#include "app/editor/preview/transport_bar.h"
#include "app/editor/preview/asset_drag.h"
#include "app/editor/timeline/editor_screen_state.h"
#include "app/editor/preview/level_meter.h"
#include "app/tools/job_queue.h"
#include "app/tools/job_views.h"
#include "tests/editor/edits/cut_builders.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/fake_media_player.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QStackedWidget>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Puts a preview column on a screen state with the fixture's controller, a fake player and the
// asset a1. Call open() once before using `column`, which is null until then; a second call would
// replace the pointer that the destructor deletes.
struct ColumnRig {
    EditorFixture fixture;
    ViewHost host{QStringLiteral("en"), 900};
    std::unique_ptr<EditorScreenState> state;
    PreviewColumn* column = nullptr;

    // With `withJobs`, services that hold only the job queue (the render rows under the picture).
    std::unique_ptr<ProviderContainer> services;
    // Without jobs `services` stays null and the session is attached with a null container.
    explicit ColumnRig(bool withJobs = false) {
        if (withJobs) services = std::make_unique<ProviderContainer>();
        state = std::make_unique<EditorScreenState>([](const QString&) {}, [] { return nullptr; });
        state->attachSession(services.get(), QStringLiteral("p1"), QStringLiteral("r1"),
                             std::make_unique<PlayerController>(std::make_unique<FakeMediaPlayer>()));
        state->setIdGenerator([n = 0]() mutable { return QStringLiteral("new-") + QString::number(++n); });
        QHash<QString, MediaAsset> assets;
        assets.insert(QStringLiteral("a1"), libraryAsset(QStringLiteral("a1")));
        state->setAssets(assets);
    }
    ~ColumnRig() {
        // The column refers to the state, so it goes first; the state follows while the services
        // it was attached to still exist, and the queue is disposed of before its container. If
        // open() was never called the column is null and the delete does nothing.
        delete column;
        state->dispose();
        if (services) {
            services->read(jobQueueProvider)->dispose();
            services->dispose();
        }
    }
    EditorController& open(ReelDraft draft, ReelDocument document = ReelDocument()) {
        // A document without tracks gets the full set, so tests can pass a default one.
        if (document.tracks.empty()) document.tracks = everyTrack();
        EditorController& c = fixture.open(std::move(draft), std::move(document));
        // The controller has to be in the state before the column is built from it. After that a
        // change runs from the controller through the state's own signal to refresh(), so tests
        // that edit through the controller need not refresh the column themselves.
        state->setController(&c);
        QObject::connect(&c, &EditorController::changed, state.get(), &EditorScreenState::changed);
        column = host.add(buildPreviewColumn(*state, {}));
        column->setMinimumHeight(600);
        QObject::connect(state.get(), &EditorScreenState::changed, column, &PreviewColumn::refresh);
        return c;
    }
    bool pictureShown() const {
        // The placeholder is a page of the stack, so its parent is the stack. The cast is
        // unchecked and relies on that: an extra widget between the two would break it.
        auto* stack = column->placeholder()->parentWidget();
        return static_cast<QStackedWidget*>(stack)->currentWidget() == column->previewArea();
    }
};

ReelDocument withTextFrom0To(qint64 endMs) {
    ReelDocument d;
    d.tracks = everyTrack();
    d.texts = {textClip(QStringLiteral("x1"), 0, endMs)};
    return d;
}

// The drag events of a library payload at a point of the widget.
bool dragOver(QWidget* target, const AssetDrop& payload, const QPoint& at, bool drop) {
    // The payload lives on the stack and the events only point to it, so it has to outlast them
    // all.
    AssetDropMimeData mime(payload);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    // No leave event is sent after the move, so the target stays in its hover state and the caller
    // can read it.
    const bool accepted = move.isAccepted();
    if (drop) {
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        return dropped.isAccepted();
    }
    return accepted;
}

}  // namespace

// Tests that look at the column open a reel on a ColumnRig and then show the host; Qt reports
// isVisible() as false for widgets in a window that is not shown.
class TestPreviewColumn : public QObject {
    Q_OBJECT
private slots:
    void timecode_data();
    void timecode();
    void shuttleBadge_data();
    void shuttleBadge();
    void insertPreviewNotice();
    void whatTheReelShows_data();
    void whatTheReelShows();
    void fullScreenHidesTheMixer();
    void emptyPreviewTakesOnlyLibraryAssets_data();
    void emptyPreviewTakesOnlyLibraryAssets();
    void beautyKeyIgnoresUnrelatedEdits_data();
    void beautyKeyIgnoresUnrelatedEdits();
    void beautyFacesFollowTheReelsFinishedJobs();
    void failedRendersLeaveThePictureItsRoom();
};

// Five failed renders of the reel (the most the strip shows), each with an error of two lines:
// the picture keeps its room, and every row is whole (the rows scroll, none is clipped).
void TestPreviewColumn::failedRendersLeaveThePictureItsRoom() {
    ColumnRig rig(true);
    rig.open(draftOf({piece(QStringLiteral("s1"), 0, 4000)}));
    // A small column puts the strip and the picture in competition for height: of 600 px, two
    // thirds or 400 px must be left to the picture and its transport bar.
    rig.column->setFixedSize(340, 600);
    QVERIFY(rig.host.show());
    JobQueue& jobs = *rig.services->read(jobQueueProvider);
    for (int i = 0; i < 5; ++i) {
        QFuture<void> failed = jobs.enqueue(JobKind::render, QStringLiteral("Render Talk"), QStringLiteral("r1"), [](JobContext) {
            return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(
                std::runtime_error("Source file missing: /media/a long folder name/another folder/recording of the talk.mp4")));
        });
        // Waiting inside the loop lets the jobs end one after another, however many the queue
        // would run at once.
        QTRY_VERIFY(failed.isFinished());
    }
    ProjectJobsStrip* strip = rig.column->jobsStrip();
    QTRY_COMPARE(strip->rows().size(), 5);
    QWidget* picture = rig.column->placeholder()->parentWidget();  // the picture or its placeholder
    // Once every row is laid out whole:
    for (JobRowView* row : strip->rows()) {
        // The layout settles as the event loop runs, so the height is polled. A row lower than its
        // minimum size hint would have its text cut.
        QTRY_VERIFY2(row->height() >= row->minimumSizeHint().height(),
                     qPrintable(QStringLiteral("row %1 px for %2").arg(row->height()).arg(row->minimumSizeHint().height())));
    }
    // The picture with its transport bar keeps two thirds of the column.
    const auto kept = [&] { return picture->height() + rig.column->transport()->height(); };
    QTRY_VERIFY2(kept() >= rig.column->height() * 2 / 3,
                 qPrintable(QStringLiteral("picture and transport %1 px of %2").arg(kept()).arg(rig.column->height())));
}

void TestPreviewColumn::timecode_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "00:00:00:00";
    // Frames count 30 to the second: the 500 ms left over make frame 15.
    QTest::newRow("a second and a half") << qint64(1500) << "00:00:01:15";
    // 1 h, 2 min, 3 s and 999 ms: 999 * 30 / 1000 is 29.97, and the fraction is dropped, or the
    // frame would become 30.
    QTest::newRow("last frame of a second") << qint64(3723999) << "01:02:03:29";
    QTest::newRow("negative") << qint64(-20) << "00:00:00:00";
    // The hours grow to a third digit instead of wrapping, and 33 ms fall just short of the first
    // frame (0.99).
    QTest::newRow("past a hundred hours") << qint64(360000000) + 33 << "100:00:00:00";
}

void TestPreviewColumn::timecode() {
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(editorTimecode(ms), text);
}

void TestPreviewColumn::shuttleBadge_data() {
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("text");
    // The sign picks the arrows and the number is shown without it; 0 gives no text at all.
    QTest::newRow("reverse 4") << -4 << "◀◀ 4×";
    QTest::newRow("forward 2") << 2 << "▶▶ 2×";
    QTest::newRow("stopped") << 0 << "";
}

void TestPreviewColumn::shuttleBadge() {
    QFETCH(int, rate);
    QFETCH(QString, text);
    QCOMPARE(shuttleBadgeText(rate), text);
    ColumnRig c;
    c.open(draftOf({piece(QStringLiteral("s1"), 0, 10000)}));
    QVERIFY(c.host.show());
    c.state->setShuttleRate(rate);
    c.column->refresh();
    PreviewBadge* badge = c.column->shuttleBadge();
    QCOMPARE(badge->isVisible(), rate != 0);
    if (rate == 0) return;
    QCOMPARE(badge->text(), text);
    QCOMPARE(badge->shownText(), text);
    // In the top right corner of the picture, which it leaves to the pointer.
    const QRect area = c.column->previewArea()->rect();
    // The badge's right edge must lie in the last quarter of the width and its top in the first
    // quarter of the height, which leaves room for margins and text sizes.
    QVERIFY(badge->geometry().right() > area.width() * 3 / 4);
    QVERIFY(badge->geometry().top() < area.height() / 4);
    QVERIFY(badge->testAttribute(Qt::WA_TransparentForMouseEvents));
    c.state->setShuttleRate(0);
    c.column->refresh();
    QVERIFY(!badge->isVisible());
}

void TestPreviewColumn::insertPreviewNotice() {
    ColumnRig c;
    EditorController& controller = c.open(draftOf({piece(QStringLiteral("s1"), 0, 4000)}));
    QVERIFY(c.host.show());
    PreviewBadge* notice = c.column->insertBadge();
    QVERIFY(!notice->isVisible());
    // Nothing refreshes the column here: the notice has to appear through the signals, and go
    // again when the preview is cleared.
    controller.setInsertPreview(InsertPreview{AssetDrop::effect(EffectType::blur),
                                              std::make_shared<const ReelDocument>(controller.document()), 0, 2000});
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->text(), QStringLiteral("Preview — click + to add, Esc to cancel"));
    QVERIFY(notice->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Centred at the top of the picture.
    const QRect area = c.column->previewArea()->rect();
    // One pixel of slack, as the centre of a QRect is a whole number and rounds when the width is
    // even.
    QVERIFY(std::abs(notice->geometry().center().x() - area.center().x()) <= 1);
    QVERIFY(notice->geometry().top() < area.height() / 4);
    controller.clearInsertPreview();
    QVERIFY(!notice->isVisible());
}

// The picture needs a reel with a length, the level strip needs a piece: a text alone brings the
// first without the second.
void TestPreviewColumn::whatTheReelShows_data() {
    QTest::addColumn<bool>("withPiece");
    QTest::addColumn<qint64>("textEndMs");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<bool>("levelStrip");
    QTest::addColumn<QString>("duration");
    QTest::newRow("a piece") << true << qint64(0) << true << true << "00:00:04:00";
    QTest::newRow("no piece, a minimum length") << false << qint64(2500) << true << false << "00:00:02:15";
    QTest::newRow("nothing") << false << qint64(0) << false << false << "00:00:00:00";
}

void TestPreviewColumn::whatTheReelShows() {
    QFETCH(bool, withPiece);
    QFETCH(qint64, textEndMs);
    QFETCH(bool, picture);
    QFETCH(bool, levelStrip);
    QFETCH(QString, duration);
    ColumnRig c;
    std::vector<ReelSegment> pieces;
    if (withPiece) pieces.push_back(piece(QStringLiteral("s1"), 0, 4000));
    c.open(draftOf(pieces), textEndMs > 0 ? withTextFrom0To(textEndMs) : ReelDocument());
    QVERIFY(c.host.show());
    QCOMPARE(c.pictureShown(), picture);
    QCOMPARE(c.column->placeholder()->isVisible(), !picture);
    QCOMPARE(c.column->levelStrip()->isVisible(), levelStrip);
    QCOMPARE(c.column->transport()->timeText(), QStringLiteral("00:00:00:00 / ") + duration);
    if (levelStrip) {
        QCOMPARE(c.column->levelStrip()->width(), PreviewColumn::kLevelStripWidth);
        QCOMPARE(c.column->mixerToggle()->objectName(), QStringLiteral("mixer-toggle"));
        QCOMPARE(c.column->mixerToggle()->toolTip(), QStringLiteral("Mixer"));
        QVERIFY(c.column->levelMeter()->showScale());
    }
    if (!picture) {
        // A draft made without a kind is a portrait reel here; the drop test passes
        // ReelKind::video and reads another title from the same placeholder.
        QCOMPARE(c.column->placeholder()->aspectRatio(), 9.0 / 16.0);
        QCOMPARE(c.column->placeholder()->title(), QStringLiteral("The reel is empty"));
    }
}

void TestPreviewColumn::fullScreenHidesTheMixer() {
    ColumnRig c;
    c.open(draftOf({piece(QStringLiteral("s1"), 0, 4000)}));
    QVERIFY(c.host.show());
    // The mixer may not exist before it is first opened, so null counts as hidden.
    QVERIFY(!c.column->mixer() || !c.column->mixer()->isVisible());
    c.column->mixerToggle()->click();
    QVERIFY(c.column->mixerOpen());
    QVERIFY(c.column->mixerToggle()->isChecked());
    QVERIFY(c.column->mixer() && c.column->mixer()->isVisible());
    QCOMPARE(c.column->mixer()->height(), PreviewColumn::kMixerHeight);
    // Between the picture and the transport bar.
    QVERIFY(c.column->mixer()->y() < c.column->transport()->y());
    // y() is relative to the parent, and the picture sits inside the stack, so its corner is
    // mapped to the column's coordinates before the two are compared.
    QVERIFY(c.column->mixer()->y() > c.column->previewArea()->mapTo(c.column, QPoint(0, 0)).y());

    c.state->setPreviewMaximised(true);
    // Open and visible are separate: full screen hides the mixer but keeps it open, which is what
    // brings it back afterwards without another click.
    QVERIFY(c.column->mixerOpen());
    QVERIFY(!c.column->mixer()->isVisible());
    QVERIFY(c.column->transport()->maximised());
    c.state->setPreviewMaximised(false);
    QVERIFY(c.column->mixer()->isVisible());
    c.column->mixerToggle()->click();
    QVERIFY(!c.column->mixer()->isVisible());
}

void TestPreviewColumn::emptyPreviewTakesOnlyLibraryAssets_data() {
    // An index into the payload array of the test, so both lists have to keep the same order.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("taken");
    QTest::newRow("library asset") << 0 << true;
    QTest::newRow("effect") << 1 << false;
    QTest::newRow("sticker file") << 2 << false;
    QTest::newRow("transition") << 3 << false;
    QTest::newRow("text preset") << 4 << false;
}

void TestPreviewColumn::emptyPreviewTakesOnlyLibraryAssets() {
    QFETCH(int, kind);
    QFETCH(bool, taken);
    const AssetDrop payloads[] = {AssetDrop::libraryAsset(libraryAsset(QStringLiteral("a1"))),
                                  AssetDrop::effect(EffectType::blur),
                                  AssetDrop::mediaFile(QStringLiteral("/m/star.png"), true),
                                  AssetDrop::transition(TransitionType::fade),
                                  AssetDrop::textPreset(QStringLiteral("Title"))};
    ColumnRig c;
    EditorController& controller = c.open(draftOf({}, ReelKind::video));
    QVERIFY(c.host.show());
    // A playhead away from 0: the drop still goes to the start.
    c.state->setPlayheadMs(2500);
    EmptyPreviewPlaceholder* box = c.column->placeholder();
    QVERIFY(box->isVisible());
    QCOMPARE(box->title(), QStringLiteral("Start a new video"));
    const QPoint centre = box->boxRect().center().toPoint();
    QCOMPARE(dragOver(box, payloads[kind], centre, false), taken);
    // Hovering follows acceptance: the box may show it only for a payload it would take.
    QCOMPARE(box->dropHovering(), taken);
    // Outside the box nothing is taken.
    QVERIFY(!dragOver(box, payloads[kind], QPoint(1, 1), false));
    QVERIFY(!box->dropHovering());
    QCOMPARE(dragOver(box, payloads[kind], centre, true), taken);
    QVERIFY(!box->dropHovering());
    if (!taken) {
        // A refused drop must leave no trace, not even an undo step.
        QVERIFY(controller.draft().segments.empty());
        QVERIFY(!controller.canUndo());
        return;
    }
    QCOMPARE(controller.draft().segments.size(), size_t(1));
    QCOMPARE(controller.draft().segments.front().assetId, QStringLiteral("a1"));
    QCOMPARE(controller.mainTrack().placements.front().startMs, qint64(0));
    // The reel now has a length: the picture replaces the placeholder.
    QVERIFY(c.pictureShown());
}

void TestPreviewColumn::beautyKeyIgnoresUnrelatedEdits_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("equal");
    QTest::newRow("a text clip added") << "text" << true;
    QTest::newRow("a piece without beauty retouched too") << "beauty s2" << false;
    QTest::newRow("the retouched piece longer") << "longer s1" << false;
    QTest::newRow("beauty off") << "off s1" << false;
    QTest::newRow("another reel") << "reel" << false;
}

void TestPreviewColumn::beautyKeyIgnoresUnrelatedEdits() {
    QFETCH(QString, edit);
    QFETCH(bool, equal);
    ReelDraft draft = draftOf({piece(QStringLiteral("s1"), 0, 4000), piece(QStringLiteral("s2"), 1000, 3000)});
    SourceAdjustments smooth;
    smooth.beauty.smoothSkin = 40;
    ReelDocument document;
    document.sourceAdjustments = {{QStringLiteral("s1"), smooth}};
    const BeautyFacesKey before = BeautyFacesKey::fromDraft(draft, document);
    // Project, reel, then piece, asset, start and end of the retouched piece. s2 is absent as it
    // has no beauty, which is why giving it one changes the key while a text does not.
    QCOMPARE(before.signature, QStringLiteral("p1|r1|s1:a1:0:4000"));

    // The edits are made on copies; an edit name that matches no line would leave them unchanged
    // and compare as equal.
    ReelDraft draft2 = draft;
    ReelDocument document2 = document;
    if (edit == QLatin1String("text")) document2.texts = {textClip(QStringLiteral("x1"), 0, 1000)};
    if (edit == QLatin1String("beauty s2")) document2.sourceAdjustments.push_back({QStringLiteral("s2"), smooth});
    if (edit == QLatin1String("longer s1")) draft2.segments[0].endMs = 5000;
    if (edit == QLatin1String("off s1")) document2.sourceAdjustments.clear();
    if (edit == QLatin1String("reel")) draft2.id = QStringLiteral("r2");
    const BeautyFacesKey after = BeautyFacesKey::fromDraft(draft2, document2);
    QCOMPARE(after == before, equal);
    // Equal keys must hash alike for lookups to work. Hashes of different keys may in principle
    // collide; these ones are expected not to.
    QCOMPARE(qHash(after) == qHash(before), equal);
}

void TestPreviewColumn::beautyFacesFollowTheReelsFinishedJobs() {
    JobQueue jobs;
    // A tracker without services: the draft has no retouched piece, so it answers at once.
    auto tracker = std::make_shared<const BeautyFaceTracker>(nullptr, nullptr);
    BeautyFacesFamily family(&jobs, tracker);
    const ReelDraft draft = draftOf({piece(QStringLiteral("s1"), 0, 4000)});
    ReelDocument document;
    std::shared_ptr<BeautyFacesMember> member = family.member(BeautyFacesKey::fromDraft(draft, document));
    QTRY_COMPARE(member->runs(), 1);
    // An empty set of plans, not an empty optional: the member has computed and found nothing to
    // do.
    QCOMPARE(member->value(), std::optional<BeautyPlans>(BeautyPlans{}));
    // An unrelated edit names the same member.
    document.texts = {textClip(QStringLiteral("x1"), 0, 1000)};
    QCOMPARE(family.member(BeautyFacesKey::fromDraft(draft, document)).get(), member.get());

    const auto run = [&jobs](JobKind kind, const QString& reel, bool fails) {
        QFuture<void> done = jobs.enqueue(kind, QStringLiteral("job"), reel, [fails](JobContext) {
            return fails ? QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(std::runtime_error("no")))
                         : QtFuture::makeReadyFuture();
        });
        QTRY_VERIFY(done.isFinished());
        // Lets signals still queued arrive. The steps that expect no new run would otherwise pass
        // at once, before an unwanted run could have started.
        QCoreApplication::processEvents();
    };
    // Both results are running totals over the steps, so their order matters. runsAfter is one
    // above doneAfter because of the first computation.
    struct Step {
        JobKind kind;
        QString reel;
        bool fails;
        int doneAfter;  // reelAnalysisJobsDone of r1
        int runsAfter;
    };
    // The first two count: an analysis and a render of r1 that succeeded. Another reel, a failure
    // and a transcription each leave the totals at 2 and 3.
    const Step steps[] = {{JobKind::analyze, QStringLiteral("r1"), false, 1, 2},
                          {JobKind::render, QStringLiteral("r1"), false, 2, 3},
                          {JobKind::analyze, QStringLiteral("r2"), false, 2, 3},
                          {JobKind::analyze, QStringLiteral("r1"), true, 2, 3},
                          {JobKind::transcribe, QStringLiteral("r1"), false, 2, 3}};
    for (const Step& step : steps) {
        run(step.kind, step.reel, step.fails);
        QCOMPARE(reelAnalysisJobsDone(&jobs, QStringLiteral("r1")), step.doneAfter);
        QTRY_COMPARE(member->runs(), step.runsAfter);
    }
    QCOMPARE(reelAnalysisJobsDone(nullptr, QStringLiteral("r1")), 0);

    // The tracking job itself is such a job: done, it counts and the member computes again.
    QFuture<void> tracking =
        jobs.enqueue(JobKind::analyze, QStringLiteral("faces"), QStringLiteral("r1"), beautyTrackingJobBody(tracker, draft, document));
    QTRY_VERIFY(tracking.isFinished());
    QTRY_COMPARE(reelAnalysisJobsDone(&jobs, QStringLiteral("r1")), 3);
    // One run at the start and one for each of the three finished jobs.
    QTRY_COMPARE(member->runs(), 4);
    jobs.dispose();
}

CUTLOOM_TEST_MAIN(TestPreviewColumn)
#include "tst_preview_column.moc"
