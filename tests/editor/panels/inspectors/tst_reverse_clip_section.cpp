// The reverse switch of the segment inspector, in the properties pane over a fixture controller with
// the real job queue and FFmpeg (behind a gate that holds a run until the test lets it go): turning
// it on by the keyboard shows the progress (the disabled switch hands the focus on), lists one job
// and then stores the flag with the copy's path (one undo step, which turns it off again); a second time reuses the copy; an edit made during the job stays;
// a piece trimmed during the job keeps reverse off with a notice; two pieces of one range share one
// job; a cancelled or failing job leaves reverse off and no file, and a later try works; the chunks
// lie in a folder of the project's cache while the job runs and are gone after it; while the
// piece plays reversed a note under the switch says that its captions are not shown.

#include "app/captions/auto_transcribe_toggle.h"
#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/inspector_pane.h"
#include "app/editor/panels/inspectors/clip_panel_inspectors.h"
#include "app/editor/panels/inspectors/reverse_clip_section.h"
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

#include <QApplication>
#include <QDir>
#include <QProgressBar>

using namespace cutloom;
using namespace cutloom::test;

namespace {

const QString kAsset = QStringLiteral("clip");

struct Bench {
    EditorFixture fixture;
    TempDir tools;
    ViewHost host{QStringLiteral("en"), 400};
    ProviderContainer container;
    QStringList notices;
    InspectorPane* pane = nullptr;
    QString gate;
    QString failFlag;

    explicit Bench(std::vector<ReelSegment> pieces) {
        ClipSpec wanted;
        wanted.width = 160;
        wanted.height = 120;
        wanted.fps = 30;
        wanted.durationMs = 3000;
        fixture.addGeneratedAsset(kAsset, wanted, QStringLiteral("Clip"));
        AppDatabase* db = fixture.database();

        // FFmpeg behind a gate (the run waits while the gate file exists) and a failure switch.
        gate = tools.filePath(QStringLiteral("gate"));
        failFlag = tools.filePath(QStringLiteral("fail"));
        const QString ffmpeg = writeGatedTool(tools.path(), QStringLiteral("ffmpeg"), gate, failFlag,
                                              QStringLiteral("No space left on device"), 1, ffmpegPath());
        ToolLocator::Config locator;
        locator.environment.insert(QStringLiteral("CUTLOOM_FFMPEG"), ffmpeg);
        locator.environment.insert(QStringLiteral("CUTLOOM_FFPROBE"), ffprobePath());
        locator.exists = [](const QString& path) { return QFileInfo(path).isFile(); };
        container.overrideWith(toolLocatorProvider, std::make_shared<ToolLocator>(locator));
        container.overrideWith(databaseProvider, std::shared_ptr<AppDatabase>(db, [](AppDatabase*) {}));

        for (ReelSegment& p : pieces) p.assetId = kAsset;
        EditorController& c = fixture.open(draftOf(std::move(pieces)));
        InspectorPane::Services s;
        s.playheadMs = [] { return qint64(0); };
        s.runWithErrorNotice = [this](std::function<QFuture<void>()> action) -> QFuture<bool> {
            return action().then([] { return true; }).onFailed([this](const std::exception& e) {
                notices << describeError(e);
                return false;
            });
        };
        s.buildInspector = clipPanelInspectorFactory({}, &container);
        pane = host.add(new InspectorPane(c, std::move(s)));
        pane->setMinimumHeight(900);
        if (!host.show()) qWarning("the pane's window was not shown");
    }
    ~Bench() { container.dispose(); }

    EditorController& controller() { return fixture.controller(); }
    JobQueue& queue() { return *container.read(jobQueueProvider); }
    void select(const QString& id) {
        controller().select(SelectionRef::item(SelectionKind::segment, id));
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
    ReverseClipSection* section() {
        auto* inspector = qobject_cast<SegmentInspector*>(pane->routedInspector());
        return inspector ? inspector->reverseSection() : nullptr;
    }
    void press() {
        QVERIFY(section());
        QTest::mouseClick(section()->toggle(), Qt::LeftButton);
    }
    SourceAdjustments adjustments(const QString& id) { return controller().document().adjustmentsFor(id); }
    QString copyOf(qint64 start, qint64 end) const {
        return fixture.dir().filePath(QStringLiteral("cache/reversed/clip_%1_%2.mp4").arg(start).arg(end));
    }
    void closeGate() { QFile(gate).open(QIODevice::WriteOnly); }
    void openGate() { QFile::remove(gate); }
    // The jobs of the queue, newest first.
    QList<JobSnapshot> jobs() { return queue().snapshots(); }
    bool jobsDone() {
        const QList<JobSnapshot> all = jobs();
        return std::none_of(all.begin(), all.end(), [](const JobSnapshot& j) { return isJobActive(j); });
    }
    QStringList reversedFolder() const {
        return QDir(fixture.dir().filePath(QStringLiteral("cache/reversed"))).entryList(QDir::Files);
    }
    // The reversal's chunk folders in the project's cache and in the (private) system temporary folder.
    QStringList chunkFolders() const {
        return QDir(fixture.dir().filePath(QStringLiteral("cache"))).entryList({QStringLiteral("cutloom_rev*")}, QDir::Dirs);
    }
    static QStringList systemChunkFolders() {
        return QDir(QDir::tempPath()).entryList({QStringLiteral("cutloom_rev*")}, QDir::Dirs);
    }
};

}  // namespace

class TestReverseClipSection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        setDefaultLocalizations(lookupAppLocalizations("en"));
        // Private: a chunk folder of another suite's reversal is never taken for this one's.
        qputenv("TMPDIR", systemTemp_.path().toUtf8());
    }

    void onShowsProgressThenReversesAndUndoTurnsItOff() {
        Bench b({piece(QStringLiteral("s1"), 500, 2500), piece(QStringLiteral("s2"), 0, 1000)});
        b.select(QStringLiteral("s1"));
        b.closeGate();
        // By the keyboard: Space on the focused switch.
        b.host.root.activateWindow();
        b.section()->toggle()->setFocus(Qt::TabFocusReason);
        QVERIFY(waitUntil([&] { return b.section()->toggle()->toggleSwitch() == QApplication::focusWidget(); }, 5000));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(waitUntil([&] { return b.jobs().size() == 1; }, 10000));
        // The switch, disabled during the job, has handed the focus on within the pane, so the
        // keyboard still acts (Tab, Ctrl+Z).
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus != nullptr && focus->isEnabled());
        QVERIFY(b.pane->isAncestorOf(focus));
        const JobSnapshot job = b.jobs().front();
        QCOMPARE(job.kind, JobKind::analyze);
        QCOMPARE(job.title, QStringLiteral("Reverse Clip"));
        QCOMPARE(job.referenceKey, QStringLiteral("p1"));
        QVERIFY(b.section()->progressBar()->isVisible());
        QVERIFY(!b.section()->toggle()->isEnabled());
        QVERIFY(!b.adjustments(QStringLiteral("s1")).reversed);
        const size_t undoBefore = b.controller().undoList().size();
        // The decoded windows go to the project's cache (FFmpeg waits at the gate over the first one),
        // not to the system's temporary folder.
        QVERIFY(waitUntil([&] { return b.chunkFolders().size() == 1; }, 10000));
        QVERIFY(QFileInfo(QDir(b.fixture.dir().filePath(QStringLiteral("cache"))).filePath(b.chunkFolders().front())).isDir());
        QCOMPARE(Bench::systemChunkFolders(), QStringList());

        b.openGate();
        QVERIFY(waitUntil([&] { return b.adjustments(QStringLiteral("s1")).reversed; }, 30000));
        QCOMPARE(b.chunkFolders(), QStringList());
        QCOMPARE(b.adjustments(QStringLiteral("s1")).reversedPath, std::optional<QString>(b.copyOf(500, 2500)));
        QVERIFY(QFileInfo(b.copyOf(500, 2500)).isFile());
        QCOMPARE(b.reversedFolder(), QStringList{QStringLiteral("clip_500_2500.mp4")});
        QCOMPARE(b.controller().undoList().size(), undoBefore + 1);
        QVERIFY(waitUntil([&] { return !b.section()->progressBar()->isVisible(); }, 5000));
        QVERIFY(b.section()->toggle()->isEnabled());
        QVERIFY(b.section()->toggle()->value());

        b.controller().undo();
        QVERIFY(!b.adjustments(QStringLiteral("s1")).reversed);
        QVERIFY(waitUntil([&] { return b.section() && !b.section()->toggle()->value(); }, 5000));

        // The copy is there: on again without a job.
        b.press();
        QVERIFY(waitUntil([&] { return b.adjustments(QStringLiteral("s1")).reversed; }, 10000));
        QCOMPARE(b.jobs().size(), 1);
        QVERIFY(b.notices.isEmpty());

        // Off clears the flag and keeps the path.
        QVERIFY(waitUntil([&] { return b.section() && b.section()->toggle()->isEnabled(); }, 5000));
        b.press();
        QVERIFY(!b.adjustments(QStringLiteral("s1")).reversed);
        QCOMPARE(b.adjustments(QStringLiteral("s1")).reversedPath, std::optional<QString>(b.copyOf(500, 2500)));
    }

    void anEditDuringTheJobStays() {
        Bench b({piece(QStringLiteral("s1"), 500, 2500)});
        b.select(QStringLiteral("s1"));
        b.closeGate();
        b.press();
        QVERIFY(waitUntil([&] { return b.jobs().size() == 1; }, 10000));
        const SourceAdjustments now = b.adjustments(QStringLiteral("s1"));
        b.controller().setSourceAdjustments(QStringLiteral("s1"), now.copyWith({.volume = 0.5}));
        b.openGate();
        QVERIFY(waitUntil([&] { return b.adjustments(QStringLiteral("s1")).reversed; }, 30000));
        QCOMPARE(b.adjustments(QStringLiteral("s1")).volume, 0.5);
    }

    void aPieceTrimmedDuringTheJobStaysForwards() {
        Bench b({piece(QStringLiteral("s1"), 500, 2500)});
        b.select(QStringLiteral("s1"));
        b.closeGate();
        b.press();
        QVERIFY(waitUntil([&] { return b.jobs().size() == 1; }, 10000));
        QVERIFY(b.controller().replaceSegments({piece(QStringLiteral("s1"), 500, 2000, SegmentType::clip, kAsset)}, std::nullopt));
        b.openGate();
        QVERIFY(waitUntil([&] { return !b.notices.isEmpty(); }, 30000));
        QCOMPARE(b.notices, QStringList{defaultLocalizations()->reversePieceChanged()});
        QVERIFY(!b.adjustments(QStringLiteral("s1")).reversed);
        QCOMPARE(b.adjustments(QStringLiteral("s1")).reversedPath, std::optional<QString>());
    }

    void twoPiecesOfOneRangeShareOneJob() {
        Bench b({piece(QStringLiteral("s1"), 500, 2500), piece(QStringLiteral("s2"), 500, 2500)});
        b.select(QStringLiteral("s1"));
        b.closeGate();
        b.press();
        QVERIFY(waitUntil([&] { return b.jobs().size() == 1; }, 10000));
        b.select(QStringLiteral("s2"));
        // The rebuilt section shows the run of its range.
        QVERIFY(b.section()->progressBar()->isVisible());
        QVERIFY(!b.section()->toggle()->isEnabled());
        b.press();  // disabled: nothing
        b.section()->state()->prepareReverse();
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        QCOMPARE(b.jobs().size(), 1);
        b.openGate();
        QVERIFY(waitUntil([&] { return b.adjustments(QStringLiteral("s1")).reversed && b.adjustments(QStringLiteral("s2")).reversed; }, 30000));
        QCOMPARE(b.adjustments(QStringLiteral("s2")).reversedPath, b.adjustments(QStringLiteral("s1")).reversedPath);
        QCOMPARE(b.jobs().size(), 1);
    }

    void cancelledOrFailingJobLeavesItOff_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancelled from the job panel") << true;
        QTest::newRow("FFmpeg fails") << false;
    }
    void cancelledOrFailingJobLeavesItOff() {
        QFETCH(bool, cancel);
        Bench b({piece(QStringLiteral("s1"), 500, 2500)});
        b.select(QStringLiteral("s1"));
        b.closeGate();
        if (!cancel) QFile(b.failFlag).open(QIODevice::WriteOnly);
        b.press();
        QVERIFY(waitUntil([&] { return b.jobs().size() == 1; }, 10000));
        if (cancel) {
            b.queue().cancel(b.jobs().front().id);
        } else {
            b.openGate();
        }
        QVERIFY(waitUntil([&] { return b.jobsDone(); }, 30000));
        QCOMPARE(b.jobs().front().status, cancel ? JobStatus::cancelled : JobStatus::failed);
        QVERIFY(waitUntil([&] { return !b.section()->progressBar()->isVisible(); }, 5000));
        QVERIFY(!b.section()->toggle()->value());
        QVERIFY(b.section()->toggle()->isEnabled());
        QVERIFY(!b.adjustments(QStringLiteral("s1")).reversed);
        QCOMPARE(b.reversedFolder(), QStringList());
        QCOMPARE(b.chunkFolders(), QStringList());
        QCOMPARE(Bench::systemChunkFolders(), QStringList());

        // Once FFmpeg works again, the next try makes the copy.
        b.openGate();
        QFile::remove(b.failFlag);
        b.press();
        QVERIFY(waitUntil([&] { return b.adjustments(QStringLiteral("s1")).reversed; }, 30000));
        QCOMPARE(b.jobs().size(), 2);
    }

    void aReversedPieceSaysItShowsNoCaptions() {
        Bench b({piece(QStringLiteral("s1"), 500, 2500)});
        b.select(QStringLiteral("s1"));
        QVERIFY(b.section());
        QVERIFY(b.section()->toggle()->isVisible());
        QVERIFY(!b.section()->captionsNote()->isVisible());
        b.press();
        QVERIFY(waitUntil([&] { return b.adjustments(QStringLiteral("s1")).reversed; }, 30000));
        QVERIFY(waitUntil([&] { return b.section() && b.section()->captionsNote()->isVisible(); }, 5000));
        QCOMPARE(b.section()->captionsNote()->label()->text(), QStringLiteral("A clip played in reverse shows no captions"));
        // Off again: the captions are back, and so is the plain switch.
        QVERIFY(waitUntil([&] { return b.section() && b.section()->toggle()->isEnabled(); }, 5000));
        b.press();
        QVERIFY(!b.adjustments(QStringLiteral("s1")).reversed);
        QVERIFY(waitUntil([&] { return b.section() && !b.section()->captionsNote()->isVisible(); }, 5000));
    }

private:
    TempDir systemTemp_;
};

CUTLOOM_TEST_MAIN(TestReverseClipSection)
#include "tst_reverse_clip_section.moc"
