// The subject-mask panel of the video inspector, in the properties pane over a fixture controller
// with the real job queue and a scripted stand-in "segment" (held at a gate after its first progress
// line until the test lets it go; a flag makes it fail as the real program would):
// - as built here (no engine), the switch is disabled with the engine's reason as a hint, while a
//   mask already on the clip stays on, can be removed (one undo step), and shows the stale hint when
//   the clip no longer fits it or its file is gone;
// - with an engine, the switch makes the mask through one job of the queue with its progress (also
//   in a panel built meanwhile) and stores it on the clip as the clip is then (one undo step); a
//   duplicate of the clip waits for the same run;
// - a cancelled job stops the program and leaves no file, a failing one gives a notice and keeps the
//   clip as it was; a later try works, as does the regenerate button of a stale mask.

#include "app/analysis/subject_segmentation.h"
#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/inspector_pane.h"
#include "app/editor/panels/inspector_section.h"
#include "app/editor/panels/inspectors/clip_panel_inspectors.h"
#include "app/editor/panels/inspectors/overlay_clip_inspectors.h"
#include "app/editor/panels/inspectors/segmentation_panel.h"
#include "app/editor/panels/panel_controls.h"
#include "app/captions/auto_transcribe_toggle.h"
#include "app/l10n/localizations.h"
#include "app/tools/job_queue.h"
#include "app/tools/tool_providers.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/fake_tool.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// In point 5,000, speed 1, 3,000 ms: the mask covers 4,000 … 9,000 of the source.
VideoClip overlay(const QString& id) {
    VideoClip v;
    v.id = id;
    v.trackId = QStringLiteral("v1");
    v.path = QStringLiteral("/m/over.mp4");
    v.startMs = 0;
    v.durationMs = 3000;
    v.inPointMs = 5000;
    return v;
}

struct Bench {
    EditorFixture fixture;
    TempDir tools;
    ViewHost host{QStringLiteral("en"), 400};
    ProviderContainer container;
    QStringList notices;
    InspectorPane* pane = nullptr;
    QString gate, failFlag, pidFile;

    // `engines`: the engines the segmentation job is built with; none is this build's job, over the
    // settings given.
    Bench(std::vector<VideoClip> clips, std::optional<std::set<SegmentEngine>> engines, SettingsMap settings = {}) {
        gate = tools.filePath(QStringLiteral("gate"));
        failFlag = tools.filePath(QStringLiteral("fail"));
        pidFile = tools.filePath(QStringLiteral("pid"));
        const QString segment = writeFakeTool(
            tools.path(), QStringLiteral("segment"),
            QStringLiteral("echo $$ > '%1'\n"
                           "echo 'progress tMs=6500' >&2\n"
                           "while [ -e '%2' ]; do sleep 0.05; done\n"
                           "if [ -e '%3' ]; then echo 'segment: model loaded' >&2; echo ' segment: out of memory ' >&2; exit 2; fi\n"
                           "echo 'progress tMs=9000' >&2\n"
                           "for a; do last=$a; done\n"
                           "echo matte > \"$last\"\n")
                .arg(pidFile, gate, failFlag));
        ToolLocator::Config locator;
        locator.environment.insert(QStringLiteral("CUTLOOM_SEGMENT"), segment);
        locator.environment.insert(QStringLiteral("CUTLOOM_FFMPEG"), QStringLiteral("/bin/true"));
        locator.exists = [](const QString& path) { return QFileInfo(path).isFile(); };
        auto tools = std::make_shared<ToolLocator>(locator);
        container.overrideWith(toolLocatorProvider, tools);
        AppDatabase* db = fixture.database();
        container.overrideWith(databaseProvider, std::shared_ptr<AppDatabase>(db, [](AppDatabase*) {}));
        container.overrideWith(appPathsProvider, std::make_shared<AppPaths>(AppPaths{this->tools.filePath("support"),
                                                                                     this->tools.filePath("work")}));
        container.overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>(std::move(settings)));
        if (engines) {
            container.overrideWith(segmentationJobProvider,
                                   std::make_shared<SegmentationJob>(tools, SegmentEngine::auto_, ProcessRunner{}, *engines));
        }

        ReelDocument d;
        d.tracks = {TimelineTrack{.id = QStringLiteral("v1"), .kind = TrackKind::video}};
        d.videos = std::move(clips);
        EditorController& c = fixture.open(draftOf({piece("s1", 0, 20000)}), std::move(d));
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
        pane->setMinimumHeight(1400);
        if (!host.show()) qWarning("the pane's window was not shown");
    }
    ~Bench() { container.dispose(); }

    EditorController& controller() { return fixture.controller(); }
    JobQueue& queue() { return *container.read(jobQueueProvider); }
    void select(const QString& id) {
        controller().select(SelectionRef::item(SelectionKind::video, id));
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
        // The section is closed at first: opened, as a user does to reach the switch.
        auto* inspector = qobject_cast<VideoClipInspector*>(pane->routedInspector());
        if (inspector && !inspector->chromaKeySection()->isExpanded()) inspector->chromaKeySection()->toggle();
    }
    SegmentationPanel* panel() {
        auto* inspector = qobject_cast<VideoClipInspector*>(pane->routedInspector());
        return inspector ? inspector->segmentationPanel() : nullptr;
    }
    void press() {
        QVERIFY(panel());
        QVERIFY(panel()->toggle()->isEnabled());
        QTest::mouseClick(panel()->toggle(), Qt::LeftButton);
    }
    VideoClip clip(const QString& id) {
        for (const VideoClip& v : controller().document().videos) {
            if (v.id == id) return v;
        }
        return {};
    }
    QString maskOf(const VideoClip& v) const {
        return subjectMaskPath(fixture.dir().filePath(QStringLiteral("cache")), subjectMaskKey(v, SegmentEngine::modnet));
    }
    QStringList masksFolder() const { return QDir(fixture.dir().filePath(QStringLiteral("cache/masks"))).entryList(QDir::Files); }
    void closeGate() { QFile(gate).open(QIODevice::WriteOnly); }
    void openGate() { QFile::remove(gate); }
    QList<JobSnapshot> jobs() { return queue().snapshots(); }
    bool idle() { return panel() && !panel()->progressBar()->isVisible(); }
    qint64 programPid() {
        QFile f(pidFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
    }
};

bool shown(QWidget* w) { return w != nullptr && w->isVisibleTo(w->window()); }

}  // namespace

class TestSegmentationPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setDefaultLocalizations(lookupAppLocalizations("en")); }

    void engineLabels_data() {
        QTest::addColumn<SegmentEngine>("engine");
        QTest::addColumn<QString>("label");
        QTest::newRow("automatic") << SegmentEngine::auto_ << QStringLiteral("Automatic");
        QTest::newRow("Vision") << SegmentEngine::vision << QStringLiteral("Apple Vision (built into macOS)");
        QTest::newRow("MODNet has no label: its name") << SegmentEngine::modnet << QStringLiteral("modnet");
    }
    void engineLabels() {
        QFETCH(SegmentEngine, engine);
        QFETCH(QString, label);
        QCOMPARE(segmentEngineLabel(engine), label);
    }

    // This build's job over the engine setting: every engine gives its reason, the subtitle names it.
    void reasonOfTheEngineSetting_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("subtitle");
        const QString modnet = QStringLiteral("The MODNet engine isn't available in this build");
        QTest::newRow("unset: automatic, MODNet") << QString() << modnet << QStringLiteral("No green screen needed • modnet");
        QTest::newRow("modnet") << QStringLiteral("modnet") << modnet << QStringLiteral("No green screen needed • modnet");
        QTest::newRow("vision") << QStringLiteral("vision") << QStringLiteral("Apple Vision is only available on macOS")
                                << QStringLiteral("No green screen needed • Apple Vision (built into macOS)");
    }
    void reasonOfTheEngineSetting() {
        QFETCH(QString, setting);
        QFETCH(QString, reason);
        QFETCH(QString, subtitle);
        SettingsMap settings;
        if (!setting.isEmpty()) settings.insert(QStringLiteral("segment_engine"), setting);
        Bench b({overlay(QStringLiteral("v1"))}, std::nullopt, settings);
        b.select(QStringLiteral("v1"));
        QVERIFY(b.panel());
        QCOMPARE(b.panel()->toggle()->subtitleLabel()->text(), subtitle);
        QCOMPARE(b.panel()->reasonHint()->label()->text(), reason);
        QVERIFY(!b.panel()->toggle()->isEnabled());
    }

    // This build's job (the setting's automatic engine is MODNet, which is not built in).
    void unavailableHereButAMaskStaysUsable() {
        Bench b({overlay(QStringLiteral("bare")), overlay(QStringLiteral("masked"))}, std::nullopt);
        const QString modnet = QStringLiteral("The MODNet engine isn't available in this build");
        b.select(QStringLiteral("bare"));
        QVERIFY(b.panel());
        QCOMPARE(b.panel()->toggle()->titleLabel()->text(), QStringLiteral("Remove background (AI)"));
        QCOMPARE(b.panel()->toggle()->subtitleLabel()->text(), QStringLiteral("No green screen needed • modnet"));
        QVERIFY(!b.panel()->toggle()->isEnabled());
        QVERIFY(!b.panel()->toggle()->value());
        QVERIFY(shown(b.panel()->reasonHint()));
        QCOMPARE(b.panel()->reasonHint()->label()->text(), modnet);
        QCOMPARE(b.panel()->toggle()->toolTip(), modnet);
        QVERIFY(!shown(b.panel()->staleHint()));

        // A mask made earlier (its file in the cache): on, usable, removable.
        const VideoClip masked = b.clip(QStringLiteral("masked"));
        const QString file = b.maskOf(masked);
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QVERIFY(QFile(file).open(QIODevice::WriteOnly));
        b.controller().applyDocumentChange(masked.copyWith({.subjectMask = std::optional(SubjectMask{file, 4000, 5000})}));
        b.select(QStringLiteral("masked"));
        SegmentationPanel* panel = b.panel();
        QVERIFY(panel->toggle()->isEnabled());
        QVERIFY(panel->toggle()->value());
        QVERIFY(!shown(panel->reasonHint()));
        QVERIFY(!shown(panel->staleHint()));

        // Trimmed past the mask's end (+50 ms): stale, updated in place; no regenerate without an engine.
        b.controller().applyDocumentChange(b.clip(QStringLiteral("masked")).copyWith({.durationMs = 4051}));
        QVERIFY(waitUntil([&] { return shown(panel->staleHint()); }, 5000));
        QCOMPARE(b.panel(), panel);
        QCOMPARE(panel->staleHint()->label()->text(), QStringLiteral("The clip changed — the mask needs to be made again."));
        QVERIFY(!panel->regenerateButton()->isEnabled());
        b.controller().applyDocumentChange(b.clip(QStringLiteral("masked")).copyWith({.durationMs = 4050}));
        QVERIFY(waitUntil([&] { return !shown(panel->staleHint()); }, 5000));

        // The file gone (the project cache cleared): stale too, with its own words.
        QVERIFY(QFile::remove(file));
        b.controller().applyDocumentChange(b.clip(QStringLiteral("masked")).copyWith({.opacity = 0.9}));
        QVERIFY(waitUntil([&] { return shown(panel->staleHint()); }, 5000));
        QCOMPARE(b.panel(), panel);
        QCOMPARE(panel->staleHint()->label()->text(), QStringLiteral("The mask's file is missing — the mask needs to be made again."));

        // Off, by the keyboard, removes the mask in one undo step; then the reason shows, and the
        // switch, disabled now, has handed the focus on to the chroma key's.
        const size_t undoBefore = b.controller().undoList().size();
        b.host.root.activateWindow();
        panel->toggle()->setFocus(Qt::TabFocusReason);
        QVERIFY(waitUntil([&] { return panel->toggle()->toggleSwitch() == QApplication::focusWidget(); }, 5000));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(b.clip(QStringLiteral("masked")).subjectMask, std::optional<SubjectMask>());
        QCOMPARE(b.controller().undoList().size(), undoBefore + 1);
        QVERIFY(waitUntil([&] { return b.panel() && shown(b.panel()->reasonHint()); }, 5000));
        QVERIFY(!b.panel()->toggle()->value());
        QVERIFY(!b.panel()->toggle()->isEnabled());
        QVERIFY(!shown(b.panel()->staleHint()));
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus != nullptr && focus->isEnabled());
        QVERIFY(b.panel()->parentWidget()->isAncestorOf(focus));
        QVERIFY(b.jobs().isEmpty());
        QVERIFY(b.notices.isEmpty());
    }

    void makesTheMaskAsAJobWithProgress() {
        Bench b({overlay(QStringLiteral("v1"))}, std::set<SegmentEngine>{SegmentEngine::modnet});
        b.select(QStringLiteral("v1"));
        QVERIFY(!shown(b.panel()->reasonHint()));
        b.closeGate();
        b.press();
        QVERIFY(waitUntil([&] { return b.jobs().size() == 1; }, 10000));
        const JobSnapshot job = b.jobs().front();
        QCOMPARE(job.kind, JobKind::analyze);
        QCOMPARE(job.title, QStringLiteral("Subject mask: over.mp4"));
        QCOMPARE(job.referenceKey, QStringLiteral("p1"));
        // The program's first line: 6,500 of 4,000 … 9,000.
        QVERIFY(waitUntil([&] { return b.panel()->progressBar()->value() == 500; }, 10000));
        QVERIFY(shown(b.panel()->progressBar()));
        QVERIFY(!b.panel()->toggle()->isEnabled());
        QVERIFY(b.panel()->toggle()->value());
        // An edit meanwhile, which rebuilds nothing; a panel built anew shows the same run.
        b.controller().applyDocumentChange(b.clip(QStringLiteral("v1")).copyWith({.opacity = 0.5}));
        b.controller().select(SelectionRef::item(SelectionKind::segment, QStringLiteral("s1")));
        b.select(QStringLiteral("v1"));
        QVERIFY(waitUntil([&] { return b.panel() && b.panel()->progressBar()->value() == 500; }, 5000));
        QVERIFY(shown(b.panel()->progressBar()));
        const size_t undoBefore = b.controller().undoList().size();

        b.openGate();
        QVERIFY(waitUntil([&] { return b.clip(QStringLiteral("v1")).subjectMask.has_value(); }, 30000));
        const VideoClip made = b.clip(QStringLiteral("v1"));
        QCOMPARE(made.subjectMask, std::optional(SubjectMask{b.maskOf(made), 4000, 5000}));
        QCOMPARE(made.opacity, 0.5);
        QCOMPARE(b.masksFolder(), QStringList{QFileInfo(b.maskOf(made)).fileName()});
        QCOMPARE(b.controller().undoList().size(), undoBefore + 1);
        QVERIFY(waitUntil([&] { return b.idle(); }, 5000));
        QVERIFY(b.panel()->toggle()->value());
        QVERIFY(b.panel()->toggle()->isEnabled());
        QVERIFY(b.notices.isEmpty());

        // Undo takes the mask off again; on once more reuses the file without a job.
        b.controller().undo();
        QCOMPARE(b.clip(QStringLiteral("v1")).subjectMask, std::optional<SubjectMask>());
        QVERIFY(waitUntil([&] { return b.panel() && !b.panel()->toggle()->value(); }, 5000));
        b.press();
        QVERIFY(waitUntil([&] { return b.clip(QStringLiteral("v1")).subjectMask.has_value(); }, 10000));
        QCOMPARE(b.jobs().size(), 1);
    }

    void aDuplicateWaitsForTheSameRun() {
        Bench b({overlay(QStringLiteral("v1")), overlay(QStringLiteral("v2"))}, std::set<SegmentEngine>{SegmentEngine::modnet});
        b.closeGate();
        b.select(QStringLiteral("v1"));
        b.press();
        QVERIFY(waitUntil([&] { return b.jobs().size() == 1; }, 10000));
        b.select(QStringLiteral("v2"));
        b.press();
        QTest::qWait(200);
        QCOMPARE(b.jobs().size(), 1);
        b.openGate();
        QVERIFY(waitUntil([&] {
            return b.clip(QStringLiteral("v1")).subjectMask.has_value() && b.clip(QStringLiteral("v2")).subjectMask.has_value();
        }, 30000));
        QCOMPARE(b.clip(QStringLiteral("v1")).subjectMask, b.clip(QStringLiteral("v2")).subjectMask);
        QCOMPARE(b.jobs().size(), 1);
        QCOMPARE(b.masksFolder().size(), 1);
    }

    void cancelStopsTheProgramAndALaterTryWorks() {
        Bench b({overlay(QStringLiteral("v1"))}, std::set<SegmentEngine>{SegmentEngine::modnet});
        b.select(QStringLiteral("v1"));
        b.closeGate();
        b.press();
        QVERIFY(waitUntil([&] { return b.programPid() > 0 && b.panel()->progressBar()->value() == 500; }, 10000));
        const qint64 pid = b.programPid();
        QVERIFY(processAlive(pid));
        b.queue().cancel(b.jobs().front().id);
        QVERIFY(waitUntil([&] { return !processAlive(pid); }, 10000));
        QVERIFY(waitUntil([&] { return !b.notices.isEmpty(); }, 10000));
        // Cancelled by the user: no reason to give.
        QCOMPARE(b.notices, QStringList{QStringLiteral("The mask wasn't created")});
        QCOMPARE(b.jobs().front().status, JobStatus::cancelled);
        QCOMPARE(b.clip(QStringLiteral("v1")).subjectMask, std::optional<SubjectMask>());
        QCOMPARE(b.masksFolder(), QStringList());
        QVERIFY(waitUntil([&] { return b.idle(); }, 5000));
        QVERIFY(!b.panel()->toggle()->value());
        QVERIFY(b.panel()->toggle()->isEnabled());

        b.openGate();
        b.press();
        QVERIFY(waitUntil([&] { return b.clip(QStringLiteral("v1")).subjectMask.has_value(); }, 30000));
        QCOMPARE(b.jobs().size(), 2);
        QCOMPARE(b.notices.size(), 1);
    }

    void aFailingProgramKeepsTheClipThenRegenerateWorks() {
        VideoClip stale = overlay(QStringLiteral("v1"));
        // A mask of an earlier, shorter range: stale.
        stale.subjectMask = SubjectMask{QStringLiteral("/gone/old.mkv"), 4000, 2000};
        Bench b({stale}, std::set<SegmentEngine>{SegmentEngine::modnet});
        b.select(QStringLiteral("v1"));
        QVERIFY(shown(b.panel()->staleHint()));
        QVERIFY(b.panel()->regenerateButton()->isEnabled());
        QFile(b.failFlag).open(QIODevice::WriteOnly);
        QTest::mouseClick(b.panel()->regenerateButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !b.notices.isEmpty(); }, 30000));
        // The notice quotes the program, as the job list does.
        QCOMPARE(b.notices, QStringList{QStringLiteral("The mask wasn't created: Separating the subject failed: segment: out of memory")});
        QCOMPARE(b.jobs().front().status, JobStatus::failed);
        QCOMPARE(b.jobs().front().error, std::optional<QString>(QStringLiteral("Separating the subject failed: segment: out of memory")));
        QCOMPARE(b.clip(QStringLiteral("v1")).subjectMask, stale.subjectMask);
        QCOMPARE(b.masksFolder(), QStringList());
        QVERIFY(waitUntil([&] { return b.idle(); }, 5000));
        QVERIFY(shown(b.panel()->staleHint()));
        QVERIFY(b.panel()->regenerateButton()->isEnabled());

        QFile::remove(b.failFlag);
        QTest::mouseClick(b.panel()->regenerateButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return b.clip(QStringLiteral("v1")).subjectMask != stale.subjectMask; }, 30000));
        const VideoClip made = b.clip(QStringLiteral("v1"));
        QCOMPARE(made.subjectMask, std::optional(SubjectMask{b.maskOf(made), 4000, 5000}));
        QVERIFY(waitUntil([&] { return b.idle() && !shown(b.panel()->staleHint()); }, 5000));
        QCOMPARE(b.notices.size(), 1);
    }
};

CUTLOOM_TEST_MAIN(TestSegmentationPanel)
#include "tst_segmentation_panel.moc"
