// The beauty section of the segment inspector, in the properties pane over a fixture controller with
// the real job queue, face cache and facetrack program (behind a gate that holds a run and a switch
// that fails it): raising an amount from 0 enqueues one face analysis titled with the reel, raising
// it further does not, and the drag is one undo step that does not cancel the job; while the job
// runs its progress shows; a finished track without faces gives the no-face hint; with the track
// cached, switching beauty on again enqueues nothing; a piece without a track offers the analysis,
// and after a failed run the offer comes back and works once the program does.

#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/inspector_pane.h"
#include "app/editor/panels/inspector_section.h"
#include "app/editor/panels/inspectors/beauty_controls.h"
#include "app/editor/panels/inspectors/clip_panel_inspectors.h"
#include "app/editor/panels/inspectors/segment_inspector.h"
#include "app/editor/panels/panel_controls.h"
#include "app/l10n/localizations.h"
#include "app/tools/job_queue.h"
#include "app/tools/tool_providers.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_tool.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {

const QString kAsset = QStringLiteral("clip");

struct Bench {
    EditorFixture fixture;
    TempDir tools;
    ViewHost host{QStringLiteral("en"), 400};
    ProviderContainer container;
    InspectorPane* pane = nullptr;
    QString gate;
    QString failFlag;

    explicit Bench(const BeautySettings& beauty = {}) {
        ClipSpec wanted;
        wanted.width = 320;
        wanted.height = 240;
        wanted.durationMs = 1000;
        fixture.addGeneratedAsset(kAsset, wanted, QStringLiteral("Clip"));
        AppDatabase* db = fixture.database();

        gate = tools.filePath(QStringLiteral("gate"));
        failFlag = tools.filePath(QStringLiteral("fail"));
        const QString facetrack = writeGatedTool(tools.path(), QStringLiteral("facetrack"), gate, failFlag,
                                                 QStringLiteral("facetrack: cannot open the video"), 3,
                                                 QStringLiteral(FACETRACK_PROGRAM));
        ToolLocator::Config locator;
        locator.environment.insert(QStringLiteral("CUTLOOM_FFMPEG"), ffmpegPath());
        locator.environment.insert(QStringLiteral("CUTLOOM_FFPROBE"), ffprobePath());
        locator.environment.insert(QStringLiteral("CUTLOOM_FACETRACK"), facetrack);
        locator.exists = [](const QString& path) { return QFileInfo(path).isFile(); };
        container.overrideWith(toolLocatorProvider, std::make_shared<ToolLocator>(locator));
        container.overrideWith(databaseProvider, std::shared_ptr<AppDatabase>(db, [](AppDatabase*) {}));

        ReelDocument document;
        document.sourceAdjustments = {{QStringLiteral("s1"), SourceAdjustments().copyWith({.beauty = beauty})}};
        EditorController& c = fixture.open(draftOf({piece(QStringLiteral("s1"), 0, 1000, SegmentType::clip, kAsset)}), document);
        InspectorPane::Services s;
        s.playheadMs = [] { return qint64(0); };
        s.buildInspector = clipPanelInspectorFactory({}, &container);
        pane = host.add(new InspectorPane(c, std::move(s)));
        pane->setMinimumHeight(1200);
        if (!host.show()) qWarning("the pane's window was not shown");
        controller().select(SelectionRef::item(SelectionKind::segment, QStringLiteral("s1")));
        settle();
        // Opened as a user would (it starts closed while beauty is off).
        if (auto* inspector = qobject_cast<SegmentInspector*>(pane->routedInspector())) {
            if (!inspector->beautySection()->isExpanded()) inspector->beautySection()->toggle();
        }
        settle();
    }
    ~Bench() { container.dispose(); }

    static void settle() {
        for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
    }
    EditorController& controller() { return fixture.controller(); }
    JobQueue& queue() { return *container.read(jobQueueProvider); }
    QList<JobSnapshot> jobs() { return queue().snapshots(); }
    bool jobsDone() {
        const QList<JobSnapshot> all = jobs();
        return std::none_of(all.begin(), all.end(), [](const JobSnapshot& j) { return isJobActive(j); });
    }
    BeautyControls* beauty() {
        auto* inspector = qobject_cast<SegmentInspector*>(pane->routedInspector());
        return inspector ? inspector->beautyControls() : nullptr;
    }
    BeautySettings amounts() { return controller().document().adjustmentsFor(QStringLiteral("s1")).beauty; }
    // One arrow press on a slider, as the keyboard moves it.
    void step(LabeledSlider* slider, Qt::Key key = Qt::Key_Right) {
        QSlider* handle = slider->findChild<QSlider*>();
        QVERIFY(handle);
        handle->setFocus();
        QTest::keyClick(handle, key);
        settle();
    }
    void closeGate() { QFile(gate).open(QIODevice::WriteOnly); }
    void openGate() { QFile::remove(gate); }
    QString status() {
        PanelHint* hint = beauty()->statusHint();
        return hint->isVisible() ? hint->label()->text() : QString();
    }
};

}  // namespace

class TestBeautyControls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setDefaultLocalizations(lookupAppLocalizations("en")); }

    void switchingOnAnalysesOnceThenTheCacheAnswers() {
        Bench b;
        QVERIFY(b.beauty());
        b.closeGate();
        const size_t undoBefore = b.controller().undoList().size();
        b.step(b.beauty()->smoothSlider());
        QCOMPARE(b.amounts().smoothSkin, 1);
        QVERIFY(waitUntil([&] { return b.jobs().size() == 1; }, 10000));
        const JobSnapshot job = b.jobs().front();
        QCOMPARE(job.kind, JobKind::analyze);
        QCOMPARE(job.title, QStringLiteral("Face analysis: Reel"));
        QCOMPARE(job.referenceKey, QStringLiteral("r1"));
        QVERIFY(waitUntil([&] { return b.beauty()->analysisProgress()->isVisible(); }, 5000));
        QVERIFY(!b.beauty()->analyseButton()->isVisible());

        // Further up: the same undo step, no second job.
        for (int i = 0; i < 3; ++i) b.step(b.beauty()->smoothSlider());
        QCOMPARE(b.amounts().smoothSkin, 4);
        QCOMPARE(b.controller().undoList().size(), undoBefore + 1);
        QCOMPARE(b.jobs().size(), 1);

        // Undo switches beauty off and leaves the job running.
        b.controller().undo();
        QCOMPARE(b.amounts().smoothSkin, 0);
        QVERIFY(isJobActive(b.jobs().front()));
        b.openGate();
        QVERIFY(waitUntil([&] { return b.jobsDone(); }, 30000));
        QCOMPARE(b.jobs().front().status, JobStatus::done);

        // The clip has no face: once beauty is on, the hint says so.
        b.controller().redo();
        QVERIFY(waitUntil([&] { return b.status() == defaultLocalizations()->noFacesDetected(); }, 10000));
        QVERIFY(!b.beauty()->analysisProgress()->isVisible());

        // All off, then another amount up: the cache has the track, nothing is enqueued.
        InspectorSection* section = qobject_cast<SegmentInspector*>(b.pane->routedInspector())->beautySection();
        QVERIFY(section->resetButton() && section->resetButton()->isVisible());
        section->resetButton()->click();
        b.settle();
        QCOMPARE(b.amounts(), BeautySettings());
        b.step(b.beauty()->brightenSlider());
        QCOMPARE(b.amounts().brightenFace, 1);
        for (int i = 0; i < 20; ++i) b.settle();
        QVERIFY(waitUntil([&] { return b.status() == defaultLocalizations()->noFacesDetected(); }, 10000));
        QCOMPARE(b.jobs().size(), 1);
    }

    void aFailedAnalysisOffersItAgain() {
        Bench b(BeautySettings{30, 0, 0});
        // Beauty on from the start, no track yet: the offer.
        QVERIFY(waitUntil([&] { return b.beauty()->tracksKnown(); }, 10000));
        QCOMPARE(b.status(), defaultLocalizations()->facesNotAnalysed());
        QVERIFY(b.beauty()->analyseButton()->isVisible());
        QVERIFY(b.jobs().isEmpty());

        QFile(b.failFlag).open(QIODevice::WriteOnly);
        b.beauty()->analyseButton()->click();
        QVERIFY(waitUntil([&] { return b.jobsDone() && !b.jobs().isEmpty(); }, 30000));
        QCOMPARE(b.jobs().front().status, JobStatus::failed);
        QVERIFY(waitUntil([&] { return b.beauty()->analyseButton()->isVisible(); }, 10000));
        QCOMPARE(b.status(), defaultLocalizations()->facesNotAnalysed());

        QFile::remove(b.failFlag);
        b.beauty()->analyseButton()->click();
        QVERIFY(waitUntil([&] { return b.jobs().size() == 2 && b.jobsDone(); }, 30000));
        QCOMPARE(b.jobs().front().status, JobStatus::done);
        QVERIFY(waitUntil([&] { return b.status() == defaultLocalizations()->noFacesDetected(); }, 10000));
        QVERIFY(!b.beauty()->analyseButton()->isVisible());
    }
};

CUTLOOM_TEST_MAIN(TestBeautyControls)
#include "tst_beauty_controls.moc"
