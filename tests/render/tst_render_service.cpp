// The render job that enqueueRender puts on the queue: its kind, key and title, the progress,
// pause signal and cancel token it hands to the run, the output path as its result, a failed or
// cancelled run, and a real FFmpeg run stopped by cancelling the job.

#include "app/l10n/localizations.h"
#include "app/render/render_service.h"
#include "app/core/app_failure.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/job_queue.h"
#include "app/tools/tool_locator.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QFileInfo>
#include <QProcess>
#include <QPromise>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Runs RenderService against a JobQueue and checks what the queue's snapshots and the returned
// futures report. Most tests plug in a ControlledRun: the service starts it as it would a render,
// the recorded call gives the test the cancel token, pause signal, progress callback and promise,
// and the test then settles that promise by hand. A test therefore has to wait until the call is
// recorded before it touches it, and has to finish the promise before the completion can end. The
// last test swaps in a run that starts a real FFmpeg process, and the sound and picture table
// calls its check directly, without a queue.
ReelDraft draftNamed(const QString& id, const QString& title) {
    ReelDraft d;
    d.id = id;
    d.projectId = QStringLiteral("p1");
    d.title = title;
    return d;
}

// A run the test finishes by hand; it records what the job handed over.
struct ControlledRun {
    // One start of the run, with its arguments kept as received. The promise sits behind a shared
    // pointer because QPromise cannot be copied, and because it must outlive the lambda: a promise
    // destroyed unfinished would cancel its future.
    struct Call {
        ReelDraft draft;
        CancelTokenPtr cancel;
        RenderProgress progress;
        RenderOptions options;
        PauseSignalPtr pause;
        std::shared_ptr<QPromise<std::optional<QString>>> promise;
    };
    // Shared with the function that run() returns, so calls made through the service's copy of
    // that function show up here. Entries are in the order the runs started.
    std::shared_ptr<QList<Call>> calls = std::make_shared<QList<Call>>();

    // Each invocation starts a promise, records it and returns its future unfinished, so the job
    // stays running until the test adds a result or an exception and calls finish().
    RenderRun run() const {
        return [calls = calls](const ReelDraft& draft, CancelTokenPtr cancel, RenderProgress progress,
                               const RenderOptions& options, PauseSignalPtr pause) {
            auto promise = std::make_shared<QPromise<std::optional<QString>>>();
            promise->start();
            calls->append({draft, cancel, progress, options, pause, promise});
            return promise->future();
        };
    }
};

// Gives the first job's snapshot by value, or a default one while the queue is empty, which lets
// it be polled. It does not check that there is just one job, and an earlier snapshot does not
// follow later changes, so tests read it again after each step.
JobSnapshot only(const JobQueue& queue) {
    const auto all = queue.snapshots();
    return all.isEmpty() ? JobSnapshot{} : all.first();
}

}  // namespace

class TestRenderService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void jobShapeAndResult();
    void runOutcomes_data();
    void runOutcomes();
    void pauseAndOrder();
    void serviceWithoutQueue();
    void cancelStopsRealFfmpeg();
    void soundPastPicture_data();
    void soundPastPicture();
};

// A reel of one 10 s piece (at double speed in one row) and one sound clip, with or without an overlay
// over its end: the warning names where the picture ends and where the sound ends.
void TestRenderService::soundPastPicture_data() {
    // Without pieces the reel has layers only, and no warning is expected even though the sound
    // runs to 14.5 s.
    QTest::addColumn<bool>("pieces");
    QTest::addColumn<double>("speed");
    QTest::addColumn<qint64>("soundEnd");
    QTest::addColumn<bool>("soundDisabled");
    QTest::addColumn<qint64>("overlayEnd");  // 0: no overlay
    // Both times are in whole seconds, rounded down: a sound end of 14500 ms is expected as 00:14.
    QTest::addColumn<QString>("picture");     // empty: no warning
    QTest::addColumn<QString>("sound");
    QTest::newRow("sound ends with the picture") << true << 1.0 << qint64(10000) << false << qint64(0) << "" << "";
    QTest::newRow("sound before the end") << true << 1.0 << qint64(6000) << false << qint64(0) << "" << "";
    QTest::newRow("sound past the picture") << true << 1.0 << qint64(14500) << false << qint64(0) << "00:10" << "00:14";
    // At double speed the 10000 ms piece lasts 5000 ms, so sound ending at 8000 ms is past the
    // picture, although it would fit under the piece at normal speed.
    QTest::newRow("the piece's speed counts") << true << 2.0 << qint64(8000) << false << qint64(0) << "00:05" << "00:08";
    QTest::newRow("a disabled clip is not heard") << true << 1.0 << qint64(14500) << true << qint64(0) << "" << "";
    QTest::newRow("an overlay shows to the end") << true << 1.0 << qint64(14500) << false << qint64(14500) << "" << "";
    // The picture ends with whichever lasts longest: the overlay's 12000 ms beats the piece's
    // 10000 ms, so the warning names 00:12 and not 00:10.
    QTest::newRow("sound past the overlay too") << true << 1.0 << qint64(16000) << false << qint64(12000) << "00:12" << "00:16";
    QTest::newRow("a reel of layers only") << false << 1.0 << qint64(14500) << false << qint64(0) << "" << "";
}

void TestRenderService::soundPastPicture() {
    QFETCH(bool, pieces);
    QFETCH(double, speed);
    QFETCH(qint64, soundEnd);
    QFETCH(bool, soundDisabled);
    QFETCH(qint64, overlayEnd);
    QFETCH(QString, picture);
    QFETCH(QString, sound);
    ReelDraft draft = draftNamed(QStringLiteral("r1"), QStringLiteral("Reel"));
    if (pieces) draft.segments = {ReelSegment{"s1", "A", SegmentType::hook, 0, 10000}};
    // The speed is stored in the document under the piece's id, so this key must match the "s1" of
    // the segment above. In the row without pieces it belongs to no segment.
    ReelDocument doc = ReelDocument().withSourceAdjustments(QStringLiteral("s1"), SourceAdjustments().copyWith({.speed = speed}));
    AudioClip music;
    music.id = QStringLiteral("music");
    music.path = QStringLiteral("/music/bed.mp3");
    // The clip's start keeps its default, so the length given here doubles as the time at which
    // the sound ends.
    music.durationMs = soundEnd;
    music.disabled = soundDisabled;
    doc.audio = {music};
    // The overlay begins at 8 s, before the 10 s piece is over, so there is no gap between the two
    // and only its end matters.
    if (overlayEnd > 0) {
        ImageClip logo;
        logo.id = QStringLiteral("logo");
        logo.startMs = 8000;
        logo.endMs = overlayEnd;
        doc.images = {logo};
    }
    const std::optional<ClipIssue> issue = soundPastPictureIssue(draft, doc);
    if (picture.isEmpty()) {
        // The message is built only when there is an issue, so an empty optional is not
        // dereferenced while the check passes.
        QVERIFY2(!issue, issue ? qPrintable(issue->message) : "");
        return;
    }
    QVERIFY(issue);
    QCOMPARE(issue->level, IssueLevel::warning);
    // The warning is about the reel as a whole, so it names no segment.
    QCOMPARE(issue->segmentId, std::optional<QString>());
    QCOMPARE(issue->message, defaultLocalizations()->soundPastPicture(picture, sound));
    QVERIFY(!isBlockingIssue(*issue));
}

void TestRenderService::jobShapeAndResult() {
    // Declared before the service, which is given a plain pointer to it, so the queue is destroyed
    // after the service.
    JobQueue queue;
    ControlledRun run;
    RenderService service({&queue, 8, run.run()});
    RenderOptions options;
    options.resolution = OutputResolution::r720;
    options.fps = 60;
    options.fileName = QStringLiteral("mine.mp4");

    const QFuture<void> completion = service.enqueueRender(draftNamed(QStringLiteral("r7"), QStringLiteral("Best bits")), options);
    // The run is not assumed to have started when enqueueRender returns, so the test waits for the
    // recorded call before reading it.
    QVERIFY(waitUntil([&] { return run.calls->size() == 1; }));
    JobSnapshot s = only(queue);
    QCOMPARE(s.kind, JobKind::render);
    QCOMPARE(s.referenceKey, QStringLiteral("r7"));
    QCOMPARE(s.title, defaultLocalizations()->renderJobTitle(QStringLiteral("Best bits")));
    QVERIFY(s.title.contains(QStringLiteral("Best bits")));
    QCOMPARE(s.status, JobStatus::running);
    QVERIFY(s.pausable);

    const auto& call = run.calls->first();
    QCOMPARE(call.draft.id, QStringLiteral("r7"));
    QCOMPARE(call.options, options);
    QVERIFY(call.cancel);
    QVERIFY(call.pause);

    // Progress reaches the job as value and message.
    call.progress(0.424, CatalogueText::verbatim(QStringLiteral("Rendering with x264…")));
    s = only(queue);
    QVERIFY(s.progress.has_value());
    QCOMPARE(*s.progress, 0.424);
    QCOMPARE(s.message, std::optional<QString>(QStringLiteral("Rendering with x264…")));
    QVERIFY(!completion.isFinished());

    // The completion is a QFuture<void> and carries no path; the path given here is read from the
    // job's result instead.
    call.promise->addResult(std::optional<QString>(QStringLiteral("/renders/Best bits.mp4")));
    call.promise->finish();
    QVERIFY(waitForFuture(completion));
    s = only(queue);
    QCOMPARE(s.status, JobStatus::done);
    QCOMPARE(s.result.toString(), QStringLiteral("/renders/Best bits.mp4"));
}

void TestRenderService::runOutcomes_data() {
    // Outcomes 0 and 1 differ in the optional: 0 is an empty optional, 1 an optional that holds an
    // empty string. Both must end as done with no valid result.
    QTest::addColumn<int>("outcome");  // 0 none, 1 empty path, 2 process failure, 3 cancelled, 4 other error
    QTest::addColumn<JobStatus>("status");
    // An empty text means the job's error is not compared, as in the cancelled row.
    QTest::addColumn<QString>("error");
    QTest::newRow("project gone: no result") << 0 << JobStatus::done << QString();
    QTest::newRow("empty path: no result") << 1 << JobStatus::done << QString();
    QTest::newRow("FFmpeg failed") << 2 << JobStatus::failed << QStringLiteral("FFmpeg exited with code 1");
    QTest::newRow("cancelled") << 3 << JobStatus::cancelled << QString();
    QTest::newRow("validation") << 4 << JobStatus::failed << QStringLiteral("No working H.264 encoder");
}

void TestRenderService::runOutcomes() {
    QFETCH(int, outcome);
    QFETCH(JobStatus, status);
    QFETCH(QString, error);
    JobQueue queue;
    ControlledRun run;
    RenderService service({&queue, 4, run.run()});
    const auto completion = service.enqueueRender(draftNamed(QStringLiteral("r1"), QStringLiteral("A")), {});
    QVERIFY(waitUntil([&] { return run.calls->size() == 1; }));
    auto promise = run.calls->first().promise;
    switch (outcome) {
    case 0: promise->addResult(std::optional<QString>()); break;
    case 1: promise->addResult(std::optional<QString>(QString())); break;
    case 2: promise->setException(std::make_exception_ptr(ProcessFailure(error))); break;
    case 3: promise->setException(std::make_exception_ptr(CancelledFailure(QStringLiteral("Cancelled")))); break;
    case 4: promise->setException(std::make_exception_ptr(ValidationFailure(error))); break;
    }
    // Needed after an exception as well as after a result: setException stores the error, but the
    // future counts as finished only after this call.
    promise->finish();
    QVERIFY(waitForFuture(completion));
    QVERIFY(!futureError(completion));  // the completion itself never fails
    const JobSnapshot s = only(queue);
    QCOMPARE(s.status, status);
    QVERIFY(!s.result.isValid());
    if (!error.isEmpty()) QCOMPARE(s.error, std::optional<QString>(error));
}

// Two renders are queued and the first is paused, resumed and cancelled. Cancelling only sets the
// token here, since the run is driven by hand; the test must end the first promise itself before
// the second render can start.
void TestRenderService::pauseAndOrder() {
    JobQueue queue;
    ControlledRun run;
    RenderService service({&queue, 4, run.run()});
    const auto first = service.enqueueRender(draftNamed(QStringLiteral("a"), QStringLiteral("A")), {});
    const auto second = service.enqueueRender(draftNamed(QStringLiteral("b"), QStringLiteral("B")), {});
    QVERIFY(waitUntil([&] { return run.calls->size() == 1; }));
    // One render at a time: the second waits in the queue.
    QCOMPARE(queue.snapshotsFor(QStringLiteral("b")).first().status, JobStatus::queued);

    const QString id = queue.snapshotsFor(QStringLiteral("a")).first().id;
    const PauseSignalPtr pause = run.calls->first().pause;
    QVERIFY(!pause->value());
    // The signal is read straight after each change with no wait, so the test relies on
    // setUserPaused updating it before it returns.
    queue.setUserPaused(id, true);
    QVERIFY(pause->value());  // the run's FFmpeg is suspended through this signal
    queue.setUserPaused(id, false);
    QVERIFY(!pause->value());

    queue.cancel(id);
    QVERIFY(run.calls->first().cancel->isCancelled());
    run.calls->first().promise->setException(std::make_exception_ptr(CancelledFailure(QStringLiteral("x"))));
    run.calls->first().promise->finish();
    QVERIFY(waitForFuture(first));
    QVERIFY(waitUntil([&] { return run.calls->size() == 2; }));
    // The second recorded call is the second draft, which shows that the cancelled job made room
    // for the one waiting behind it.
    QCOMPARE(run.calls->at(1).draft.id, QStringLiteral("b"));
    run.calls->at(1).promise->addResult(std::optional<QString>(QStringLiteral("/b.mp4")));
    run.calls->at(1).promise->finish();
    QVERIFY(waitForFuture(second));
    QCOMPARE(queue.snapshotsFor(QStringLiteral("b")).first().result.toString(), QStringLiteral("/b.mp4"));
}

// With a null queue or an empty run the returned future itself carries the error, unlike a failing
// run, whose error goes to the job. The empty snapshot list shows that the missing run is noticed
// without leaving a job behind.
void TestRenderService::serviceWithoutQueue() {
    ControlledRun run;
    const auto noQueue = RenderService({nullptr, 4, run.run()}).enqueueRender(draftNamed(QStringLiteral("a"), QStringLiteral("A")), {});
    QVERIFY(waitForFuture(noQueue));
    QVERIFY(futureError(noQueue));
    JobQueue queue;
    const auto noRun = RenderService({&queue, 4, {}}).enqueueRender(draftNamed(QStringLiteral("a"), QStringLiteral("A")), {});
    QVERIFY(waitForFuture(noRun));
    QVERIFY(futureError(noRun));
    QVERIFY(queue.snapshots().isEmpty());
    QVERIFY(run.calls->isEmpty());
}

void TestRenderService::cancelStopsRealFfmpeg() {
    TempDir dir;
    const QString output = dir.filePath(QStringLiteral("out.mp4"));
    auto ffmpeg = std::make_shared<FfmpegService>(std::make_shared<ToolLocator>(ToolLocator::forApplication({}, {})));
    // A run that encodes in real time for a minute unless it is stopped.
    RenderRun realRun = [ffmpeg, output](const ReelDraft&, CancelTokenPtr cancel, RenderProgress progress,
                                         const RenderOptions&, PauseSignalPtr pause) {
        FfmpegRunOptions runOptions;
        // Passes the job's pause signal on to FFmpeg, as the job only hands it to the run.
        runOptions.pause = pause;
        // The -re option reads the generated source at its own frame rate, so its 60 s take about
        // a minute. Without it, such a small picture could be encoded before the cancel arrives.
        const QStringList args{QStringLiteral("-re"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("testsrc2=size=160x120:rate=10:duration=60"),
                               QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                               QStringLiteral("ultrafast"), output};
        // The 60000 is the source's 60 s in milliseconds. The continuation supplies the path only
        // after a successful run; if FFmpeg's future holds an exception, it is skipped and the
        // exception travels on to the job.
        return ffmpeg
            ->runWithProgress(
                args, cancel, 60000,
                [progress](double f) { progress(f, CatalogueText::verbatim(QStringLiteral("Rendering"))); },
                runOptions)
            .then([output] { return std::optional<QString>(output); });
    };
    JobQueue queue;
    RenderService service({&queue, 4, realRun});
    const auto completion = service.enqueueRender(draftNamed(QStringLiteral("r"), QStringLiteral("Real")), {});
    // Progress above zero shows that FFmpeg is already encoding, so the cancel hits a live process
    // and not a job that is still waiting to start.
    QVERIFY(waitUntil([&] { return only(queue).progress.value_or(0) > 0; }, 30000));
    queue.cancel(only(queue).id);
    // The encode would take a minute; the job ends as soon as the child is stopped.
    QVERIFY(waitForFuture(completion, 15000));
    QProcess pgrep;
    // With -f, pgrep matches whole command lines, and the output path inside the temporary folder
    // picks out this run's FFmpeg. pgrep leaves itself out of its matches, and its exit code 1
    // means that nothing matched.
    pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-f"), output});
    QVERIFY(pgrep.waitForFinished(5000));
    QCOMPARE(pgrep.exitCode(), 1);  // no process left that writes the output
    QCOMPARE(only(queue).status, JobStatus::cancelled);
    QVERIFY(!only(queue).result.isValid());
}

CUTLOOM_TEST_MAIN(TestRenderService)
#include "tst_render_service.moc"
