// The scene-cut panel over a fixture controller: Detect with the real FFmpeg on a generated clip
// with two hard cuts (three pieces, one undo step, the counts in a notice, busy while it runs), a
// missing FFmpeg (its error notice, nothing changes, busy clears; a retry works), the sensitivity
// reaching FFmpeg, a closed editor stopping FFmpeg, and the reel inspector's Scene and Look order.

#include "app/analysis/scene_cuts.h"
#include "app/core/app_failure.h"
#include "app/editor/panels/inspector_pane.h"
#include "app/editor/panels/inspector_section.h"
#include "app/editor/panels/panel_controls.h"
#include "app/editor/panels/reel/canvas_fill_editor.h"
#include "app/editor/panels/reel/scene_cut_panel.h"
#include "app/tools/tool_locator.h"
#include "app/ui/async_content.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_tool.h"
#include "tests/support/future_wait.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QComboBox>
#include <QProcess>
#include <QPushButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// 6 s at 25 fps, 160x120: red, colour bars from 2 s, blue from 4 s.
QString clipWithTwoCuts(const QString& folder) {
    const QString path = folder + QStringLiteral("/cuts.mp4");
    QProcess p;
    // Three generated sources of 2 s each are joined picture-only, so the cuts fall at 2000 and
    // 4000 ms. At 25 fps one frame lasts 40 ms, which is where the tolerance in the detection test
    // comes from.
    p.start(ffmpegPath(), {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                           "color=c=red:s=160x120:r=25:d=2", "-f", "lavfi", "-i", "smptebars=s=160x120:r=25:d=2",
                           "-f", "lavfi", "-i", "color=c=blue:s=160x120:r=25:d=2", "-filter_complex",
                           "[0:v][1:v][2:v]concat=n=3:v=1:a=0,format=yuv420p", "-c:v", "libx264", "-preset",
                           "ultrafast", "-g", "25", path});
    // waitForFinished also answers false when the program could not start, so one condition covers
    // a missing FFmpeg, a hang past 30 s and a bad exit code. The helper returns a value, so it
    // cannot use QVERIFY, and without the clip the tests that need it have nothing to check.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) qFatal("clip: %s", p.readAllStandardError().constData());
    return path;
}

// Without an override the service looks FFmpeg up as the application does. With one, the locator
// knows that single path, so a wrong path really ends in a failure instead of finding an installed
// FFmpeg.
std::shared_ptr<const FfmpegService> ffmpegAt(const std::optional<QString>& overridePath) {
    if (!overridePath) {
        return std::make_shared<FfmpegService>(std::make_shared<ToolLocator>(ToolLocator::forApplication({}, QString())));
    }
    // The override alone: no PATH to fall back on.
    ToolLocator::Config config;
    config.overrides = {{Tool::ffmpeg, *overridePath}};
    // The real file check is used, so an override naming a file that does not exist counts as
    // missing.
    config.exists = [](const QString& path) { return ToolLocator::fileExists(path); };
    return std::make_shared<FfmpegService>(std::make_shared<ToolLocator>(config));
}

// The panel's services over a clip and an FFmpeg that the test may change; errors and notices kept.
struct Services {
    // Both assets of the fixture point at this path. It is read when the assets are asked for, so
    // it has to be set before the first detection.
    QString clip;
    // Read on every request for the service, so a test can change it between two runs of the same
    // panel.
    std::optional<QString> ffmpegOverride;
    QStringList errors;
    QStringList notices;
    // Counts the requests for the asset list. One detection makes one, so a second run started by
    // mistake would show here.
    int assetReads = 0;

    // The callbacks keep a pointer to this struct, so it must outlive the panel state they are
    // given to. The tests declare it before the state for that reason.
    SceneCutServices make() {
        SceneCutServices s;
        s.projectAssets = [this] {
            ++assetReads;
            MediaAsset video{.id = QStringLiteral("a1"), .projectId = QStringLiteral("p1"), .localPath = clip,
                             .durationMs = 6000, .width = 160, .height = 120};
            // The same file as the video asset, but with no width or height. The missing picture
            // size is what marks this asset as sound only.
            MediaAsset sound{.id = QStringLiteral("a2"), .projectId = QStringLiteral("p1"), .localPath = clip,
                             .durationMs = 6000};
            return QtFuture::makeReadyFuture(QList<MediaAsset>{video, sound});
        };
        s.ffmpeg = [this] { return ffmpegAt(ffmpegOverride); };
        s.runWithErrorNotice = [this](std::function<QFuture<void>()> action) {
            // As the screen's: a failure becomes its text, a cancelled run answers false quietly.
            return action().then(QCoreApplication::instance(), [this](QFuture<void> done) {
                try {
                    // The future has already finished when this continuation runs, so the call
                    // does not block. It is here to rethrow a stored exception, which the catch
                    // turns into a kept error text.
                    done.waitForFinished();
                } catch (const std::exception& e) {
                    errors << describeError(e);
                    return false;
                }
                // A cancelled future does not throw from waitForFinished, so it gets this far and
                // has to be told apart from a success here.
                return !done.isCanceled();
            });
        };
        s.notice = [this](const QString& text) { notices << text; };
        return s;
    }
};

}  // namespace

// Each test opens its own draft and builds its own services and state, so no result carries over.
// Where cuts must really be found, the generated clip and the real FFmpeg are used; the tests of
// arguments and of stopping use shell scripts in FFmpeg's place, which makes their output and
// lifetime exact.
class TestSceneCutPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void detectSplitsTheReelInOneUndoStep();
    void missingFfmpegShowsItsErrorAndChangesNothing_data();
    void missingFfmpegShowsItsErrorAndChangesNothing();
    void sensitivityReachesFfmpeg_data();
    void sensitivityReachesFfmpeg();
    void closingTheEditorStopsFfmpeg();
    void reelInspectorShowsSceneThenLook();
    void detectByTheKeyboardKeepsTheFocus();
};

// Two segments go in and four come out: "s" over 0 to 6000 ms becomes three pieces at the two
// cuts, and "t" is passed over.
void TestSceneCutPanel::detectSplitsTheReelInOneUndoStep() {
    EditorFixture f;
    Services services;
    services.clip = clipWithTwoCuts(f.dir().path());
    // The sound-only asset's segment stays whole.
    EditorController& c = f.open(draftOf({piece("s", 0, 6000), piece("t", 0, 3000, SegmentType::clip, "a2")}));
    SceneCutPanelState state(c, services.make());
    ViewHost host;
    auto* panel = host.add(new SceneCutPanel(state));
    QVERIFY(host.show());
    QVERIFY(!panel->spinner()->isVisible());

    QTest::mouseClick(panel->detectButton(), Qt::LeftButton);
    // Checked straight after the click, with no event loop in between, so the busy state must be
    // set within the press itself and not once FFmpeg has started.
    QVERIFY(state.isBusy());
    QVERIFY(!panel->detectButton()->isEnabled());
    QVERIFY(panel->spinner()->isVisible());
    // A second press while busy starts nothing.
    state.detect();
    QTRY_VERIFY_WITH_TIMEOUT(!state.isBusy(), 30000);
    // The extra detect() above would have raised this to 2 had it begun a run of its own.
    QCOMPARE(services.assetReads, 1);
    QVERIFY(panel->detectButton()->isEnabled());
    QVERIFY(!panel->spinner()->isVisible());
    QVERIFY2(services.errors.isEmpty(), qPrintable(services.errors.join("; ")));

    const auto& segs = c.draft().segments;
    QCOMPARE(int(segs.size()), 4);
    // The first piece keeps the id of the segment that was split, so whatever refers to "s" still
    // finds a segment.
    QCOMPARE(segs[0].id, QStringLiteral("s"));
    // A cut may land one frame off, and a frame is 1000 / 25 = 40 ms.
    QVERIFY(std::abs(segs[0].endMs - 2000) <= 40 && std::abs(segs[1].endMs - 4000) <= 40);
    // The last piece ends exactly where the uncut segment did. No tolerance applies, since this
    // edge does not come from FFmpeg.
    QCOMPARE(segs[2].endMs, qint64(6000));
    QCOMPARE(segs[3].id, QStringLiteral("t"));
    // The notice counts the whole reel, the untouched "t" included: 2 before, 4 after.
    QCOMPARE(services.notices, QStringList{defaultLocalizations()->segmentsBeforeAfter(2, 4)});
    // Both cuts go into one entry, so the single undo below must bring back the two original
    // segments.
    QCOMPARE(c.undoList().size(), std::size_t(1));
    c.undo();
    QCOMPARE(int(c.draft().segments.size()), 2);
    CHECK_FIXTURE_CONSISTENT(f);
}

void TestSceneCutPanel::missingFfmpegShowsItsErrorAndChangesNothing_data() {
    QTest::addColumn<bool>("program");  // an override naming a program that fails, else a missing file
    QTest::newRow("override to a missing file") << false;
    QTest::newRow("override to a failing program") << true;
}

void TestSceneCutPanel::missingFfmpegShowsItsErrorAndChangesNothing() {
    QFETCH(bool, program);
    EditorFixture f;
    Services services;
    services.clip = clipWithTwoCuts(f.dir().path());
    // The script starts but writes to stderr and exits with 3, while the other path lies in a
    // folder that is never created. The two rows thus fail at different stages: running the
    // program and finding it.
    services.ffmpegOverride = program ? writeFakeTool(f.dir().path(), "ffmpeg", "echo 'broken build' >&2\nexit 3\n")
                                      : f.dir().filePath("gone/ffmpeg");
    EditorController& c = f.open(draftOf({piece("s", 0, 6000)}));
    // The whole snapshot is kept, so the comparison after the failure covers more than the segment
    // list.
    const EditorSnapshot before = c.current();
    SceneCutPanelState state(c, services.make());
    ViewHost host;
    auto* panel = host.add(new SceneCutPanel(state));
    QVERIFY(host.show());

    waitForFuture(state.detect());
    QVERIFY(!state.isBusy());
    QVERIFY(panel->detectButton()->isEnabled());
    QCOMPARE(services.errors.size(), 1);
    // Both failures must name the tool. Only the program that ran has an exit code to report, so
    // the 3 is asked for in that row alone.
    QVERIFY2(services.errors[0].contains("ffmpeg") && (!program || services.errors[0].contains("3")), qPrintable(services.errors[0]));
    QVERIFY(services.notices.isEmpty());
    QVERIFY(c.current() == before);
    QVERIFY(!c.canUndo());

    // With the override cleared the same panel detects.
    services.ffmpegOverride.reset();
    waitForFuture(state.detect());
    // Still the one error from the first run, so the retry added none.
    QCOMPARE(services.errors.size(), 1);
    QCOMPARE(int(c.draft().segments.size()), 3);
}

// Each row ties a position in the list to the filter text expected on the command line. A lower
// sensitivity means a higher threshold, so fewer changes of picture count as cuts.
void TestSceneCutPanel::sensitivityReachesFfmpeg_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("filter");
    QTest::newRow("low") << 0 << QStringLiteral("scdet=t=18.0");
    QTest::newRow("medium (the default)") << 1 << QStringLiteral("scdet=t=10.0");
    QTest::newRow("high") << 2 << QStringLiteral("scdet=t=6.0");
}

void TestSceneCutPanel::sensitivityReachesFfmpeg() {
    QFETCH(int, index);
    QFETCH(QString, filter);
    EditorFixture f;
    Services services;
    // This file is never created. The script in FFmpeg's place does not open its input, so only
    // the path matters.
    services.clip = f.dir().filePath("any.mp4");
    const QString argsFile = f.dir().filePath("args.txt");
    // The script writes its arguments one per line, then reports a cut at 2 s in the form of
    // FFmpeg's scdet log line. The score of 30 lies above all three thresholds, so the same cut is
    // expected in every row.
    services.ffmpegOverride = writeFakeTool(f.dir().path(), "ffmpeg",
                                            QStringLiteral("for a in \"$@\"; do echo \"$a\"; done > '%1'\n"
                                                           "echo '[scdet @ 0x1] lavfi.scd.score: 30.0, lavfi.scd.time: 2' >&2\n")
                                                .arg(argsFile));
    EditorController& c = f.open(draftOf({piece("s", 1000, 9000)}));
    SceneCutPanelState state(c, services.make());
    ViewHost host;
    auto* panel = host.add(new SceneCutPanel(state));
    QVERIFY(host.show());
    QComboBox* box = panel->sensitivityRow()->comboBox();
    QCOMPARE(box->count(), 3);
    // Read before anything is chosen, this pins the default: a threshold of 10 at the middle
    // entry.
    QCOMPARE(state.threshold(), 10.0);
    QCOMPARE(box->currentIndex(), 1);
    box->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand. In the "medium" row the index does not even change, and this
    // signal is all the panel gets.
    emit box->activated(index);
    QCOMPARE(state.threshold(), SceneCutPanelState::kThresholds[std::size_t(index)]);

    waitForFuture(state.detect());
    QVERIFY2(services.errors.isEmpty(), qPrintable(services.errors.join("; ")));
    QFile args(argsFile);
    QVERIFY(args.open(QIODevice::ReadOnly));
    const QStringList got = QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts);
    // The full list must equal what sceneDetectArgs builds for the segment's own range, 1000 to
    // 9000 ms. The literal filter text is checked separately below, so a mistake inside that
    // function would not hide itself.
    QCOMPARE(got, sceneDetectArgs(services.clip, 1000, 9000, state.threshold()));
    const qsizetype vf = got.indexOf(QStringLiteral("-vf"));
    QVERIFY(vf >= 0 && vf + 1 < got.size());
    // The comma in front of the expected text makes scdet a filter of its own at the end of the
    // chain, after the scaling.
    QVERIFY2(got[vf + 1].startsWith(QLatin1String("scale=320:-2")) && got[vf + 1].endsWith("," + filter),
             qPrintable(got[vf + 1]));
    // The cut 2 s into the range is 3 s into the source.
    QCOMPARE(int(c.draft().segments.size()), 2);
    QCOMPARE(c.draft().segments[0].endMs, qint64(3000));
}

void TestSceneCutPanel::closingTheEditorStopsFfmpeg() {
    EditorFixture f;
    Services services;
    services.clip = f.dir().filePath("any.mp4");
    const QString pidFile = f.dir().filePath("pid.txt");
    // The shell writes its process id and then becomes sleep through exec, keeping that id. The
    // number in the file is therefore the very process that has to end, not a parent of it.
    services.ffmpegOverride =
        writeFakeTool(f.dir().path(), "ffmpeg", QStringLiteral("echo $$ > '%1'\nexec sleep 60\n").arg(pidFile));
    EditorController& c = f.open(draftOf({piece("s", 0, 6000)}));
    // Made with new so that the test can destroy it while FFmpeg is still running.
    auto* state = new SceneCutPanelState(c, services.make());
    state->detect();
    // The redirection creates the file before the id is written, so its size is waited for and not
    // its existence.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 10000);
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const qint64 pid = file.readAll().trimmed().toLongLong();
    // Without this the check after the delete would also pass for a process that had never run.
    QVERIFY(processAlive(pid));
    delete state;
    // The process may need a moment to go, so this polls. The limit of 10 s is far below the 60 s
    // of sleep, so the script running out by itself cannot satisfy it.
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pid), 10000);
    QCOMPARE(int(c.draft().segments.size()), 1);
}

void TestSceneCutPanel::reelInspectorShowsSceneThenLook() {
    EditorFixture f;
    Services services;
    EditorController& c = f.open(draftOf({piece("s", 0, 6000)}));
    SceneCutPanelState state(c, services.make());
    InspectorPane::Services pane;
    // The pane calls this to build the two parts under the parent it supplies. The state is
    // captured by reference, so it is declared before the host that shows the pane.
    pane.reelParts = [&state](EditorController& controller, QWidget* parent) {
        return ReelInspectorParts{new SceneCutPanel(state, parent), new CanvasFillEditor(controller, std::nullopt, {}, {}, parent)};
    };
    ViewHost host;
    auto* inspector = host.add(new InspectorPane(c, std::move(pane)));
    QVERIFY(host.show());
    QTRY_VERIFY(inspector->inspector());
    auto* scene = inspector->findChild<InspectorSection*>(QStringLiteral("reelSceneSection"));
    auto* look = inspector->findChild<InspectorSection*>(QStringLiteral("reelLookSection"));
    QVERIFY(scene && look);
    QVERIFY(scene->isExpanded() && look->isExpanded());
    auto* panel = inspector->findChild<SceneCutPanel*>();
    auto* canvas = inspector->findChild<CanvasFillEditor*>();
    QVERIFY(panel && canvas && inspector->lutButton());
    QVERIFY(scene->isAncestorOf(panel));
    QVERIFY(look->isAncestorOf(canvas) && look->isAncestorOf(inspector->lutButton()));
    // The widgets sit in different sections, each with its own coordinates, so their tops are
    // mapped to the inspector before they are compared.
    const auto y = [inspector](QWidget* w) { return w->mapTo(inspector, QPoint()).y(); };
    QVERIFY(y(inspector->header()) < y(panel));
    QVERIFY(y(panel) < y(canvas));
    QVERIFY(y(canvas) < y(inspector->lutButton()));
}

// Detect pressed from the keyboard: while it runs (the button disabled) the panel holds the focus
// rather than the control after it, and the button has it back at the end.
void TestSceneCutPanel::detectByTheKeyboardKeepsTheFocus() {
    EditorFixture f;
    Services services;
    services.clip = clipWithTwoCuts(f.dir().path());
    EditorController& c = f.open(draftOf({piece("s", 0, 6000)}));
    SceneCutPanelState state(c, services.make());
    ViewHost host;
    auto* panel = host.add(new SceneCutPanel(state));
    // Qt moves the focus on along the tab order when the focused widget is disabled. This button
    // gives it somewhere to land, so losing the focus would be noticed.
    auto* after = host.add(new QPushButton(QStringLiteral("after")));
    QVERIFY(host.show());
    host.root.activateWindow();
    // hasFocus is true only in the active window, so the checks below mean nothing until the
    // window is active.
    QVERIFY(QTest::qWaitForWindowActive(&host.root));
    panel->detectButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(panel->detectButton(), Qt::Key_Space);
    QVERIFY(state.isBusy());
    QVERIFY(!panel->detectButton()->isEnabled());
    QVERIFY(!after->hasFocus());
    QVERIFY(panel->hasFocus());
    QTRY_VERIFY_WITH_TIMEOUT(!state.isBusy(), 30000);
    // The button is enabled again by now and must have taken the focus back from the panel without
    // another key press.
    QVERIFY(panel->detectButton()->hasFocus());
    QCOMPARE(int(c.draft().segments.size()), 3);
}

CUTLOOM_TEST_MAIN(TestSceneCutPanel)
#include "tst_scene_cut_panel.moc"
