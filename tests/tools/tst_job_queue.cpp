// JobQueue: per-kind limits, cancel, retry, pause and hold, reports, remaining time, pruning, failures.
// Bodies are promises that the test completes by hand; the queue's clock is a hand-moved value.

#include "app/core/app_failure.h"
#include "app/analysis/face_reframe_service.h"
#include "app/core/file_failure.h"
#include "app/core/logging.h"
#include "app/l10n/catalogue_texts.h"
#include "app/l10n/file_failure_text.h"
#include "app/tools/job_queue.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QPromise>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>
#include <cerrno>
#include <thread>
#include <stdexcept>

using namespace cutloom;
using namespace cutloom::test;
using namespace std::chrono_literals;

// Drives a JobQueue through its public calls and checks what its snapshots, completion futures,
// changed() signal and log say. A job whose kind has a free slot has its body called inside
// enqueue, so a test can use the body's JobContext straight after queuing. It then ends the body's
// promise by hand and reads the status the queue made of it, waiting on the completion or polling
// where needed. Separate tests cover the remaining-time estimator on its own, the freeing of
// records, reports from another thread and texts that follow the interface language.
Q_DECLARE_METATYPE(cutloom::CatalogueText)

namespace {

// Bodies whose futures the test completes; counts how often each title's body was called.
struct Bodies {
    // Holds a promise from the call of its body until finish or fail takes it out. Both look it up
    // with at(), which throws if that body was never started, so a test cannot end a job that
    // still waits in the queue.
    std::map<QString, std::shared_ptr<QPromise<void>>> open;
    std::map<QString, int> calls;
    // Entries stay after the job has ended, so a test can send a late report. A second run under
    // the same name, such as a retry, replaces the entry.
    std::map<QString, JobContext> contexts;

    JobBody body(const QString& name) {
        return [this, name](JobContext ctx) {
            calls[name] += 1;
            // insert_or_assign overwrites the context of an earlier run and, unlike operator[],
            // does not ask for a JobContext that can be default-constructed.
            contexts.insert_or_assign(name, ctx);
            auto p = std::make_shared<QPromise<void>>();
            // Started before the future is handed over, so the queue receives work in progress
            // that stays unfinished until the test ends it.
            p->start();
            open[name] = p;
            return p->future();
        };
    }
    void finish(const QString& name) {
        auto p = open.at(name);
        // Erased before finishing, because finish() can run the queue's continuation at once, and
        // that may start another body which stores its promise here. Under the same name, a later
        // erase would drop the new promise. The local pointer keeps the old one alive meanwhile.
        open.erase(name);
        p->finish();
    }
    // The exception is stored as the static type E, so callers pass the concrete failure. A
    // reference to a base class would store only the base part, and the queue would sort the
    // ending by the wrong type.
    template <typename E>
    void fail(const QString& name, const E& error) {
        auto p = open.at(name);
        open.erase(name);
        p->setException(std::make_exception_ptr(error));
        // Storing the exception does not finish the future; this call does, and lets the queue see
        // the ending.
        p->finish();
    }
};

// Returns the first match in the queue's newest-first list, so of two jobs with one title the
// later one wins. With no match it returns a default snapshot, whose empty id tests use to see
// that a job is gone.
JobSnapshot snap(const JobQueue& q, const QString& title) {
    for (const auto& s : q.snapshots()) {
        if (s.title == title) return s;
    }
    return {};
}

}  // namespace

// Each test builds its own queue, and the class has no fields, so jobs never carry over between
// tests. What does reach beyond a test is the process-wide language and logging; the tests that
// set them put them back through scope guards, also when a check returns early.
class TestJobQueue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runningLimits_data();
    void runningLimits();
    void cancelQueuedNeverRuns();
    void cancelRunningEndsWhenBodyGivesUp();
    void retry();
    void addedFailedRunsOnlyWhenRetried();
    void pauseOnlyRenders_data();
    void pauseOnlyRenders();
    void holdAndUserPauseOverlap();
    void renderEnqueuedWhileHeldStartsPaused();
    void heldRenderKeepsSlot();
    void reportKeepsOmittedValues();
    void finishedJobsDropTheirRunningWords_data();
    void finishedJobsDropTheirRunningWords();
    void activeTimeStopsWhilePaused();
    void estimator_data();
    void estimator();
    void estimateShownOnlyNearTheTruth_data();
    void estimateShownOnlyNearTheTruth();
    void pruneBeyondFifty();
    void failures_data();
    void failures();
    void snapshotsForKey();
    void textsFollowTheLanguage_data();
    void textsFollowTheLanguage();
    void jobStoppedBeforeReadsInTheNewLanguage();
    void reportFromAWorkerThread();
    void disposeCancelsAndGoesQuiet();
    void endActionRunsWhoeverReadsTheCompletion_data();
    void endActionRunsWhoeverReadsTheCompletion();
    void disposeLeavesWhatJobsKeep();
    void endActionMayQueueMore();
    void recordsAreFreed_data();
    void recordsAreFreed();
    void formatEta_data();
    void formatEta();
};

void TestJobQueue::runningLimits_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("limit");
    QTest::newRow("download") << int(JobKind::download) << 2;
    QTest::newRow("analyze") << int(JobKind::analyze) << 2;
    QTest::newRow("transcribe") << int(JobKind::transcribe) << 1;
    QTest::newRow("render") << int(JobKind::render) << 1;
}

// Queues two jobs more than the limit so that one waits behind the next in line. With limit 2,
// jobs 0 and 1 run while 2 and 3 wait; once 0 is finished, 2 takes its slot and 3 still waits,
// which shows that one ending starts one job, in queuing order.
void TestJobQueue::runningLimits() {
    QFETCH(int, kind);
    QFETCH(int, limit);
    JobQueue q;
    Bodies b;
    for (int i = 0; i < limit + 2; ++i) {
        q.enqueue(JobKind(kind), QString::number(i), "p", b.body(QString::number(i)));
    }
    for (int i = 0; i < limit + 2; ++i) {
        QCOMPARE(snap(q, QString::number(i)).status, i < limit ? JobStatus::running : JobStatus::queued);
    }
    // Another kind is not blocked by this one.
    const JobKind other = JobKind(kind) == JobKind::render ? JobKind::download : JobKind::render;
    q.enqueue(other, "other", "p", b.body("other"));
    QCOMPARE(snap(q, "other").status, JobStatus::running);

    b.finish("0");
    QVERIFY(waitUntil([&] { return snap(q, "0").status == JobStatus::done; }));
    // The body never reported any progress, so the 1.0 comes from the queue itself when the job
    // ends as done.
    QCOMPARE(snap(q, "0").progress, std::optional<double>(1.0));
    QCOMPARE(snap(q, QString::number(limit)).status, JobStatus::running);
    QCOMPARE(snap(q, QString::number(limit + 1)).status, JobStatus::queued);
}

void TestJobQueue::cancelQueuedNeverRuns() {
    JobQueue q;
    Bodies b;
    q.enqueue(JobKind::render, "first", "p", b.body("first"));
    // Renders run one at a time, so this one waits behind "first".
    auto second = q.enqueue(JobKind::render, "second", "p", b.body("second"));
    q.cancel(snap(q, "second").id);
    QCOMPARE(snap(q, "second").status, JobStatus::cancelled);
    // A waiting job has no body to wait for: cancel itself finishes the completion, without a turn
    // of the event loop.
    QVERIFY(second.isFinished());
    // Frees the slot, the moment at which a cancelled job left in the waiting line would be
    // started.
    b.finish("first");
    QVERIFY(waitUntil([&] { return snap(q, "first").status == JobStatus::done; }));
    QCOMPARE(b.calls["second"], 0);
}

// Cancelling a running job only sets its token. The body answers through onCancel by ending its
// promise with CancelledFailure, and that ending is what moves the job to cancelled.
void TestJobQueue::cancelRunningEndsWhenBodyGivesUp() {
    JobQueue q;
    // A shared slot through which the body hands its token out, since this test uses its own body
    // and not Bodies, which would have kept the context.
    auto token = std::make_shared<CancelTokenPtr>();
    auto promise = std::make_shared<QPromise<void>>();
    auto done = q.enqueue(JobKind::download, "dl", "p", [token, promise](JobContext ctx) {
        *token = ctx.cancelToken();
        promise->start();
        ctx.cancelToken()->onCancel(ctx.cancelToken().get(), [promise] {
            promise->setException(CancelledFailure("Cancelled"));
            promise->finish();
        });
        return promise->future();
    });
    QCOMPARE(snap(q, "dl").status, JobStatus::running);
    q.cancel(snap(q, "dl").id);
    QVERIFY((*token)->isCancelled());
    QVERIFY(waitForFuture(done));
    QCOMPARE(snap(q, "dl").status, JobStatus::cancelled);
    // The completion ends without an error even for a cancelled job; how the job ended is read
    // from its snapshot.
    QVERIFY(!futureError(done));
}

// Only a job that has failed can be retried here: running, queued and done ones give nullopt. Two
// downloads may run at once, so "ok" and "bad" start and "waiting" takes the slot that "ok" frees.
void TestJobQueue::retry() {
    JobQueue q;
    Bodies b;
    q.enqueue(JobKind::download, "ok", "p", b.body("ok"));
    q.enqueue(JobKind::download, "bad", "p", b.body("bad"));
    q.enqueue(JobKind::download, "waiting", "p", b.body("waiting"));
    QVERIFY(!q.retry(snap(q, "ok").id).has_value());       // running
    QVERIFY(!q.retry(snap(q, "waiting").id).has_value());  // queued
    b.finish("ok");
    QVERIFY(waitUntil([&] { return snap(q, "ok").status == JobStatus::done; }));
    QVERIFY(!q.retry(snap(q, "ok").id).has_value());  // done
    b.fail("bad", NetworkFailure("offline"));
    QVERIFY(waitUntil([&] { return snap(q, "bad").status == JobStatus::failed; }));
    const QString oldId = snap(q, "bad").id;
    const int countBefore = q.snapshots().size();
    auto again = q.retry(oldId);
    QVERIFY(again.has_value());
    // The retry takes the place of the failed record: the count stays the same, the old id no
    // longer resolves, and the new job has its own id. A caller must not hold on to the old id.
    QCOMPARE(q.snapshots().size(), countBefore);
    QVERIFY(!q.snapshot(oldId).has_value());
    const JobSnapshot fresh = q.snapshots().first();  // newest first: the retried job is last in the list
    QCOMPARE(fresh.title, QString("bad"));
    QVERIFY(fresh.id != oldId);
    QVERIFY(!fresh.error.has_value());
    // Two already, without waiting: a slot was free, so retry called the body before it returned.
    QCOMPARE(b.calls["bad"], 2);
    QCOMPARE(fresh.status, JobStatus::running);  // "waiting" took the other slot; two downloads run
}

// Puts a job in the list that is failed from the start. The body is kept but not called until a
// retry, which then runs it like any other job and clears the error.
void TestJobQueue::addedFailedRunsOnlyWhenRetried() {
    JobQueue q;
    Bodies b;
    QSignalSpy changed(&q, &JobQueue::changed);
    q.addFailed(JobKind::render, "stopped", "reel", b.body("stopped"), "stopped when closed");
    // Adding the job announces itself once, although nothing ran.
    QCOMPARE(changed.size(), 1);
    const JobSnapshot failed = snap(q, "stopped");
    QCOMPARE(failed.status, JobStatus::failed);
    QCOMPARE(failed.error, std::optional<QString>("stopped when closed"));
    QCOMPARE(failed.referenceKey, QString("reel"));
    QCOMPARE(b.calls["stopped"], 0);
    // It holds no slot: a render queued after it runs at once.
    q.enqueue(JobKind::render, "next", "reel", b.body("next"));
    QCOMPARE(snap(q, "next").status, JobStatus::running);
    b.finish("next");
    QVERIFY(waitUntil([&] { return snap(q, "next").status == JobStatus::done; }));
    auto again = q.retry(failed.id);
    QVERIFY(again.has_value());
    QCOMPARE(b.calls["stopped"], 1);
    QCOMPARE(snap(q, "stopped").status, JobStatus::running);
    QVERIFY(!snap(q, "stopped").error.has_value());
    b.finish("stopped");
    QVERIFY(waitForFuture(*again));
    QCOMPARE(snap(q, "stopped").status, JobStatus::done);
}

void TestJobQueue::pauseOnlyRenders_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("pauses");
    QTest::newRow("download") << int(JobKind::download) << false;
    QTest::newRow("analyze") << int(JobKind::analyze) << false;
    QTest::newRow("transcribe") << int(JobKind::transcribe) << false;
    QTest::newRow("render") << int(JobKind::render) << true;
}

// Asking to pause a kind that cannot be paused is ignored as a whole: no pause in the snapshot,
// the body's signal stays false and changed() is not emitted.
void TestJobQueue::pauseOnlyRenders() {
    QFETCH(int, kind);
    QFETCH(bool, pauses);
    JobQueue q;
    Bodies b;
    q.enqueue(JobKind(kind), "j", "p", b.body("j"));
    QSignalSpy spy(&q, &JobQueue::changed);
    q.setUserPaused(snap(q, "j").id, true);
    QCOMPARE(snap(q, "j").pause.has_value(), pauses);
    QCOMPARE(b.contexts.at("j").pauseSignal()->value(), pauses);
    QCOMPARE(spy.count(), pauses ? 1 : 0);
    QCOMPARE(snap(q, "j").pausable, pauses);
}

// The hold and the user's pause are kept apart, and the body's signal is true while at least one
// is set. The snapshot names the user's pause when both are set. So hold, then user, then hold off
// still reads user; hold on and user off reads hold; only with both off does the render go on.
void TestJobQueue::holdAndUserPauseOverlap() {
    JobQueue q;
    Bodies b;
    q.enqueue(JobKind::render, "r", "p", b.body("r"));
    const QString id = snap(q, "r").id;
    // Taken once and read through all the changes below, as a body would do: the queue changes the
    // value of this one signal.
    auto signal = b.contexts.at("r").pauseSignal();
    q.setRenderHeld(true);
    QCOMPARE(snap(q, "r").pause, std::optional<JobPause>(JobPause::hold));
    q.setUserPaused(id, true);
    QCOMPARE(snap(q, "r").pause, std::optional<JobPause>(JobPause::user));
    q.setRenderHeld(false);
    QCOMPARE(snap(q, "r").pause, std::optional<JobPause>(JobPause::user));
    QVERIFY(signal->value());
    q.setRenderHeld(true);
    q.setUserPaused(id, false);
    QCOMPARE(snap(q, "r").pause, std::optional<JobPause>(JobPause::hold));
    QVERIFY(signal->value());
    q.setRenderHeld(false);
    QVERIFY(!snap(q, "r").pause.has_value());
    QVERIFY(!signal->value());
}

void TestJobQueue::renderEnqueuedWhileHeldStartsPaused() {
    JobQueue q;
    Bodies b;
    q.setRenderHeld(true);
    // Set by the body inside enqueue, so it can be read on the next line. The body must find the
    // pause already in place at its first look, since no later change would tell it of a hold that
    // came before it.
    bool pausedInBody = false;
    q.enqueue(JobKind::render, "r", "p", [&](JobContext ctx) {
        pausedInBody = ctx.pauseSignal()->value();
        return b.body("r")(ctx);
    });
    QVERIFY(pausedInBody);
    QCOMPARE(snap(q, "r").pause, std::optional<JobPause>(JobPause::hold));
    // The hold is still on, but it touches renders only; a download starts and runs unpaused.
    q.enqueue(JobKind::download, "d", "p", b.body("d"));
    QVERIFY(!snap(q, "d").pause.has_value());
    QVERIFY(!b.contexts.at("d").pauseSignal()->value());
}

// A hold pauses a render without taking its slot, so "b" waits as long as "a" is unfinished. Nor
// does the hold stop the queue from starting renders: when "a" ends, "b" becomes running and is
// paused from the start.
void TestJobQueue::heldRenderKeepsSlot() {
    JobQueue q;
    Bodies b;
    q.enqueue(JobKind::render, "a", "p", b.body("a"));
    q.setRenderHeld(true);
    q.enqueue(JobKind::render, "b", "p", b.body("b"));
    QCOMPARE(snap(q, "b").status, JobStatus::queued);
    b.finish("a");
    QVERIFY(waitUntil([&] { return snap(q, "b").status == JobStatus::running; }));
    QCOMPARE(snap(q, "b").pause, std::optional<JobPause>(JobPause::hold));
}

// An omitted or nullopt part of a report leaves the last value standing. After 0.25 with
// "probing", a report of "thumbnail" alone keeps 0.25, and one of 0.5 alone keeps "thumbnail".
void TestJobQueue::reportKeepsOmittedValues() {
    JobQueue q;
    Bodies b;
    q.enqueue(JobKind::analyze, "a", "p", b.body("a"));
    const JobContext& ctx = b.contexts.at("a");
    ctx.report(QString("probing"), 0.25);
    ctx.report(QString("thumbnail"));
    QCOMPARE(snap(q, "a").progress, std::optional<double>(0.25));
    QCOMPARE(snap(q, "a").message, std::optional<QString>("thumbnail"));
    ctx.report(std::nullopt, 0.5);
    QCOMPARE(snap(q, "a").progress, std::optional<double>(0.5));
    QCOMPARE(snap(q, "a").message, std::optional<QString>("thumbnail"));
    ctx.setResult(QString("/out.mp4"));
    b.finish("a");
    QVERIFY(waitUntil([&] { return snap(q, "a").status == JobStatus::done; }));
    QCOMPARE(snap(q, "a").result.toString(), QString("/out.mp4"));
}

void TestJobQueue::finishedJobsDropTheirRunningWords_data() {
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("outcome");  // the body gave its outcome before the end
    QTest::addColumn<int>("status");
    QTest::addColumn<std::optional<QString>>("message");
    QTest::newRow("done") << "done" << false << int(JobStatus::done) << std::optional<QString>();
    QTest::newRow("done with its outcome") << "done" << true << int(JobStatus::done) << std::optional<QString>("Ready");
    QTest::newRow("failed after its outcome") << "fail" << true << int(JobStatus::failed) << std::optional<QString>();
    QTest::newRow("cancelled") << "cancel" << false << int(JobStatus::cancelled) << std::optional<QString>();
}

// A report's message describes work under way and is dropped when the job ends. An outcome's
// message stays, but only if the job ends as done and no ordinary report came after it.
void TestJobQueue::finishedJobsDropTheirRunningWords() {
    QFETCH(QString, end);
    QFETCH(bool, outcome);
    QFETCH(int, status);
    QFETCH(std::optional<QString>, message);
    JobQueue q;
    Bodies b;
    q.enqueue(JobKind::transcribe, "t", "p", b.body("t"));
    const JobContext ctx = b.contexts.at("t");
    ctx.report(QString("Transcribing… 40%"), 0.4);
    QCOMPARE(snap(q, "t").message, std::optional<QString>("Transcribing… 40%"));
    if (outcome) {
        ctx.reportOutcome(QString("Ready"));
        QCOMPARE(snap(q, "t").message, std::optional<QString>("Ready"));
        // Giving the outcome also moves the progress from 0.4 to 1.0, while the job is still
        // running.
        QCOMPARE(snap(q, "t").progress, std::optional<double>(1.0));
    }
    if (end == "done") b.finish("t");
    if (end == "fail") b.fail("t", AppFailure("disk full"));
    // No cancel() was called here: the type of the failure alone makes the status cancelled and
    // not failed.
    if (end == "cancel") b.fail("t", CancelledFailure("stopped"));
    QVERIFY(waitUntil([&] { return isJobFinished(snap(q, "t")); }));
    QCOMPARE(int(snap(q, "t").status), status);
    QCOMPARE(snap(q, "t").message, message);

    // A running report after an outcome is running words again.
    q.enqueue(JobKind::analyze, "f", "p", b.body("f"));
    const JobContext face = b.contexts.at("f");
    face.reportOutcome(QString("Ready"));
    face.report(QString("Face analysis 4/4…"), 1.0);
    b.finish("f");
    QVERIFY(waitUntil([&] { return snap(q, "f").status == JobStatus::done; }));
    QCOMPARE(snap(q, "f").message, std::nullopt);
}

// Time spent paused must not count as work. Active time is 2 s at the pause; the clock then moves
// 10 s before the job goes on, and at 14 s it is 4 s. The step from 0.2 to 0.4 thus took 2 s, a
// rate of 0.1, and 0.6 left gives 6 s. Counting the pause would spread that step over 12 s.
void TestJobQueue::activeTimeStopsWhilePaused() {
    // Declared before the queue, whose clock reads it by reference, so it outlives the queue.
    Micros now{0};
    JobQueue q(nullptr, [&] { return now; });
    Bodies b;
    q.enqueue(JobKind::render, "r", "p", b.body("r"));
    const JobContext ctx = b.contexts.at("r");
    const QString id = snap(q, "r").id;
    now = 1s;
    ctx.report(std::nullopt, 0.1);
    now = 2s;
    ctx.report(std::nullopt, 0.2);  // 0.1 per second of active time, twice: settled
    // At a rate of 0.1 per second, the 0.8 still to do takes 8 s.
    QCOMPARE(snap(q, "r").eta, std::optional<Micros>(8s));
    q.setUserPaused(id, true);
    // A paused job shows no remaining time, though the estimator had settled.
    QVERIFY(!snap(q, "r").eta.has_value());
    now = 12s;
    q.setUserPaused(id, false);
    now = 14s;
    ctx.report(std::nullopt, 0.4);  // 4 s active: the rate stays 0.1/s
    QCOMPARE(snap(q, "r").eta, std::optional<Micros>(6s));
}

void TestJobQueue::estimator_data() {
    // Samples as "seconds:progress" pairs; the expected remaining time in ms, or -1 for none.
    QTest::addColumn<QStringList>("samples");
    QTest::addColumn<qint64>("remainingMs");
    // The rate is 0.1 per second throughout, so at 0.3 the remaining 0.7 takes 7 s.
    QTest::newRow("steady") << QStringList{"1:0.1", "2:0.2", "3:0.3"} << qint64(7000);
    QTest::newRow("warm-up: under 2 s") << QStringList{"1:0.1", "1.5:0.15"} << qint64(-1);
    // Past the warm-up, but with no progress there is no rate to divide by.
    QTest::newRow("progress 0") << QStringList{"1:0", "3:0"} << qint64(-1);
    // Finished work has 0 left, which is an answer and not "none", even though the two rates, 0.5
    // and then 0.25, are far apart.
    QTest::newRow("progress 1") << QStringList{"1:0.5", "3:1"} << qint64(0);
    // rate 0.1, then 0.1 again (settled), then 0.1 + (0.3 - 0.1) * 0.3 = 0.16: 0.5 / 0.16 = 3.125 s
    QTest::newRow("smoothing") << QStringList{"1:0.1", "2:0.2", "3:0.5"} << qint64(3125);
    // The first second gives 0.1 and the next 0.3, too far apart to trust either.
    QTest::newRow("a rate that has not settled") << QStringList{"1:0.1", "2:0.4"} << qint64(-1);
    // Two equal rates of 0 would otherwise pass as settled and let the first real rate be shown
    // unconfirmed.
    QTest::newRow("a first rate of 0 never counts as settled") << QStringList{"1:0", "2:0", "3:0.1"} << qint64(-1);
    // The last sample comes 0.5 s after the one before. Its jump is not taken into the rate, which
    // stays 0.1, but its progress is used: 0.5 left at 0.1 gives 5 s.
    QTest::newRow("samples closer than 1 s keep the rate") << QStringList{"1:0.1", "2:0.2", "2.5:0.5"} << qint64(5000);
    // Falling from 0.3 to 0.2 at 4 s throws the old rate away. At 5 s only one second has passed
    // since then, so the warm-up is not over.
    QTest::newRow("progress back restarts") << QStringList{"1:0.1", "3:0.3", "4:0.2", "5:0.3"} << qint64(-1);
    // Now 2 s have passed since the restart at 4 s, with a rate of 0.1 twice, so 0.6 left gives 6
    // s.
    QTest::newRow("restart warms up again") << QStringList{"1:0.1", "3:0.3", "4:0.2", "5:0.3", "6:0.4"} << qint64(6000);
}

void TestJobQueue::estimator() {
    QFETCH(QStringList, samples);
    QFETCH(qint64, remainingMs);
    JobEtaEstimator e;
    for (const QString& s : samples) {
        const auto parts = s.split(':');
        // The estimator takes active time in microseconds: "1.5:0.15" becomes 1,500,000 and 0.15.
        e.addSample(Micros(qint64(parts[0].toDouble() * 1e6)), parts[1].toDouble());
    }
    const auto r = e.remaining();
    // A negative expected value means no estimate at all. It must be told apart from 0, which the
    // finished case expects as a real value.
    if (remainingMs < 0) {
        QVERIFY(!r.has_value());
    } else {
        QCOMPARE(r, std::optional<Micros>(Micros(remainingMs * 1000)));
    }
}

void TestJobQueue::estimateShownOnlyNearTheTruth_data() {
    // A job that takes `seconds` of steady work after `waitS` seconds at 0 and `slowS` seconds of a
    // crawl at a tenth of its rate (a start beside other jobs), reporting every `stepMs`; `jitter`
    // swings each step's work by that share, up and down in turn. Every estimate shown is within
    // half again of the truth, and one is shown before 60 % of the work.
    QTest::addColumn<double>("waitS");
    QTest::addColumn<double>("slowS");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("stepMs");
    QTest::addColumn<double>("jitter");
    QTest::newRow("steady from the start") << 0.0 << 0.0 << 60.0 << 500 << 0.0;
    QTest::newRow("a wait at 0 beside other jobs") << 12.0 << 0.0 << 60.0 << 1000 << 0.0;
    QTest::newRow("a slow first second") << 0.0 << 1.0 << 60.0 << 500 << 0.0;
    QTest::newRow("a wait, then a slow second") << 8.0 << 1.2 << 60.0 << 700 << 0.0;
    QTest::newRow("a rate that swings") << 2.0 << 0.0 << 60.0 << 1000 << 0.15;
    QTest::newRow("a short job") << 0.0 << 0.0 << 6.0 << 250 << 0.0;
}

// Steps a simulated job through its wait, crawl and steady phases, feeds each step to the
// estimator and checks every estimate it gives against the time the rest would take at the full
// rate. Having no estimate is allowed at any single step, but not throughout.
void TestJobQueue::estimateShownOnlyNearTheTruth() {
    QFETCH(double, waitS);
    QFETCH(double, slowS);
    QFETCH(double, seconds);
    QFETCH(int, stepMs);
    QFETCH(double, jitter);
    const double rate = 1.0 / seconds;
    JobEtaEstimator e;
    double t = 0;
    double x = 0;
    int step = 0;
    bool shown = false;
    // Stopping at 0.6 turns the demand for an early enough estimate into the check of "shown"
    // after the loop.
    while (x < 0.6) {
        const double dt = stepMs / 1000.0;
        t += dt;
        // A step belongs as a whole to the phase in which it ends. With a wait of 8 s, a crawl of
        // 1.2 s and steps of 0.7 s, the one ending at 7.7 adds nothing, those ending at 8.4 and
        // 9.1 crawl, and the one ending at 9.8 runs at full rate.
        if (t > waitS + slowS) {
            // Steps alternate below and above the rate, starting below: with a jitter of 0.15 they
            // do 0.85 and then 1.15 of the normal work, so each pair adds up to the steady amount.
            x += rate * dt * (1 + ((step++ % 2) ? jitter : -jitter));
        } else if (t > waitS) {
            x += rate / 10 * dt;
        }
        e.addSample(Micros(qint64(std::llround(t * 1e6))), x);
        const std::optional<Micros> left = e.remaining();
        if (!left) continue;
        shown = true;
        // The time left at the full rate, leaving out jitter still to come.
        const double truth = (1 - x) / rate;
        const double estimate = double(left->count()) / 1e6;
        // With 30 s truly left, an estimate from 20 s to 45 s passes.
        if (estimate < truth / 1.5 || estimate > truth * 1.5) {
            QFAIL(qPrintable(QStringLiteral("at %1 s (progress %2) the estimate is %3 s, the truth %4 s")
                                 .arg(t).arg(x).arg(estimate).arg(truth)));
        }
    }
    QVERIFY2(shown, "no estimate before 60 % of the work");
}

void TestJobQueue::pruneBeyondFifty() {
    JobQueue q;
    for (int i = 0; i < 51; ++i) {
        // The body returns a future that is already finished, so these jobs need no promise from
        // the test.
        q.enqueue(JobKind::download, QString::number(i), "p", [](JobContext) { return QtFuture::makeReadyFuture(); });
    }
    QVERIFY(waitUntil([&] {
        for (const auto& s : q.snapshots()) if (s.status != JobStatus::done) return false;
        return true;
    }));
    // One more than the limit of 50 finished jobs: ending a job does not prune the list. The next
    // enqueue does.
    QCOMPARE(q.snapshots().size(), 51);
    Bodies b;
    q.enqueue(JobKind::download, "new", "p", b.body("new"));
    QCOMPARE(q.snapshots().size(), 51);  // 50 finished + the new one
    // The oldest finished job is the one that goes, and no more than are needed: "1" stays.
    QVERIFY(snap(q, "0").id.isEmpty());
    QVERIFY(!snap(q, "1").id.isEmpty());
    q.clearFinished();
    // Clearing removes the finished jobs and leaves the running one.
    QCOMPARE(q.snapshots().size(), 1);
}

void TestJobQueue::failures_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("logged");  // the start of the log record
    // An application failure is logged as a warning, with its type name and message on one line
    // and its detail on the next.
    QTest::newRow("application failure") << "app" << "ffmpeg failed (exit code 1)"
                                         << "2026-01-02T03:04:05.006 WARNING JobQueue: job \"t\" failed\n  "
                                            "ProcessFailure: ffmpeg failed (exit code 1)\n  tail\n";
    // Any other exception is a crash: a higher level, the plain what() text and a stack trace. The
    // expected text stops at the start of the first frame, since the frames differ between builds.
    QTest::newRow("other error") << "std" << "boom"
                                 << "2026-01-02T03:04:05.006 SEVERE  JobQueue: job \"t\" crashed\n  boom\n#0 ";
    QTest::newRow("throws before its first wait")
        << "sync" << "early" << "2026-01-02T03:04:05.006 SEVERE  JobQueue: job \"t\" crashed\n  early\n#0 ";
}

// However the body fails, the queue takes it in: the job becomes failed with the error's text, the
// completion ends without an error, the slot goes to the next job and the log gets one record
// whose start is compared.
void TestJobQueue::failures() {
    QFETCH(QString, how);
    QFETCH(QString, error);
    QFETCH(QString, logged);
    TempDir logs;
    // The fixed clock makes both the time stamp in the record and the day in the log's file name
    // predictable.
    setupLogging(logs.filePath(QStringLiteral("logs")), [] {
        LogTime t;
        t.local = QDateTime::fromString(QStringLiteral("2026-01-02T03:04:05.006"), Qt::ISODateWithMs);
        return t;
    });
    // Declared after the directory and before the queue. Destruction runs in reverse, so the queue
    // goes while logging still works, and logging stops before its directory is removed.
    const auto stopLogging = qScopeGuard([] { shutdownLogging(); });
    JobQueue q;
    Bodies b;
    auto done = q.enqueue(JobKind::transcribe, "t", "p", [&](JobContext ctx) -> QFuture<void> {
        // Thrown before any future exists. The exception must not come out of enqueue; it has to
        // end the job like a failure of the future.
        if (how == "sync") throw std::runtime_error("early");
        return b.body("t")(ctx);
    });
    // Transcriptions run one at a time. In the two cases that fail later this job waits; after the
    // early throw it finds the slot already free.
    q.enqueue(JobKind::transcribe, "next", "p", b.body("next"));
    if (how == "app") b.fail("t", ProcessFailure(error, 1, QString("tail")));
    if (how == "std") b.fail("t", std::runtime_error("boom"));
    QVERIFY(waitForFuture(done));
    QVERIFY(!futureError(done));
    QCOMPARE(snap(q, "t").status, JobStatus::failed);
    QCOMPARE(snap(q, "t").error, std::optional<QString>(error));
    QCOMPARE(snap(q, "next").status, JobStatus::running);
    // Under the queue's own logger, the failure attached on the next line.
    const QString log = QString::fromUtf8(logs.readFile(QStringLiteral("logs/cutloom-20260102.log")));
    QVERIFY2(log.startsWith(logged), qPrintable(log));
}

// The filter goes by reference key across all kinds and keeps the newest-first order.
void TestJobQueue::snapshotsForKey() {
    JobQueue q;
    Bodies b;
    q.enqueue(JobKind::download, "a1", "A", b.body("a1"));
    q.enqueue(JobKind::analyze, "b1", "B", b.body("b1"));
    q.enqueue(JobKind::analyze, "a2", "A", b.body("a2"));
    QStringList titles;
    for (const auto& s : q.snapshotsFor("A")) titles << s.title;
    QCOMPARE(titles, (QStringList{"a2", "a1"}));
}

// Disposing cancels what runs and silences the queue at once: neither the disposal itself nor a
// report that arrives afterwards emits changed().
void TestJobQueue::disposeCancelsAndGoesQuiet() {
    JobQueue q;
    Bodies b;
    q.enqueue(JobKind::render, "r", "p", b.body("r"));
    auto token = b.contexts.at("r").cancelToken();
    // Attached after enqueue, so the signals of queuing and starting the job are not counted.
    QSignalSpy spy(&q, &JobQueue::changed);
    q.dispose();
    QVERIFY(token->isCancelled());
    b.contexts.at("r").report(QString("late"), 0.5);
    QCOMPARE(spy.count(), 0);
}

// What a caller keeps of a job (its record on disk) goes by the action its onQueued gave, run by the
// queue as the job ends, however it ends, whatever the caller does with the completion enqueue gave:
// a screen that continues it (.then, .onFailed) must not displace the job's end.
void TestJobQueue::endActionRunsWhoeverReadsTheCompletion_data() {
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("reader");
    QTest::newRow("done, read by then") << "done" << "then";
    QTest::newRow("done, read by onFailed") << "done" << "onFailed";
    QTest::newRow("done, read by nobody") << "done" << "";
    QTest::newRow("failed, read by onFailed") << "failed" << "onFailed";
    QTest::newRow("cancelled while running, read by onCanceled") << "cancelled" << "onCanceled";
    QTest::newRow("cancelled while it waited, read by then") << "waiting" << "then";
    QTest::newRow("failed, retried, read by then") << "retried" << "then";
}

// Checks that the end action runs exactly once per queuing, with the job already in its final
// status, for each ending and each way a caller may read the completion. At every point before the
// last ending, the number of ended runs is one less than the number of queuings.
void TestJobQueue::endActionRunsWhoeverReadsTheCompletion() {
    QFETCH(QString, ending);
    QFETCH(QString, reader);
    JobQueue q;
    Bodies b;
    // Each queuing's id, and the job's status as its end action saw it.
    QStringList queued;
    QList<std::pair<QString, JobStatus>> ended;
    // Called with the job's id at each queuing, retries included, and returns the action for that
    // one run. The action looks its own id up in the queue, which shows the status at the very
    // moment it runs.
    const JobQueued onQueued = [&](const QString& id) -> JobEnded {
        queued << id;
        return [&q, &ended, id] { ended.append({id, q.snapshot(id).value_or(JobSnapshot{}).status}); };
    };
    // Takes the single render slot, so that "r" stays queued until it is cancelled.
    if (ending == "waiting") q.enqueue(JobKind::render, "before", "p", b.body("before"));
    QFuture<void> completion = q.enqueue(JobKind::render, "r", "p", b.body("r"), {}, onQueued);
    bool read = false;
    const auto readBy = [&](QFuture<void> future) {
        if (reader == "then") future.then(&q, [&read] { read = true; });
        if (reader == "onFailed") future.then(&q, [&read] { read = true; }).onFailed([] {});
        if (reader == "onCanceled") future.onCanceled(&q, [] {}).then(&q, [&read] { read = true; });
    };
    if (ending == "retried") {
        // The first run has to end completely, end action included, before the retry. The retry
        // then calls onQueued again with a new id and gives a new completion, which is the one
        // read from here on.
        b.fail("r", AppFailure("no"));
        QVERIFY(waitForFuture(completion));
        QCOMPARE(ended, (QList<std::pair<QString, JobStatus>>{{queued.value(0), JobStatus::failed}}));
        const std::optional<QFuture<void>> again = q.retry(snap(q, "r").id);
        QVERIFY(again);
        completion = *again;
    }
    readBy(completion);
    QCOMPARE(queued.size(), ending == "retried" ? 2 : 1);
    const QString id = queued.last();
    QCOMPARE(snap(q, "r").id, id);
    QVERIFY(ended.size() == queued.size() - 1);  // nothing ends while the job waits or runs

    JobStatus expected = JobStatus::done;
    if (ending == "done" || ending == "retried") {
        b.finish("r");
    } else if (ending == "failed") {
        b.fail("r", AppFailure("no"));
        expected = JobStatus::failed;
    } else if (ending == "cancelled") {
        q.cancel(id);
        // cancel() only sets the token, and this body does not listen to it, so the test ends the
        // promise itself. A job that is still waiting, below, needs the cancel alone.
        b.fail("r", CancelledFailure("stopped"));
        expected = JobStatus::cancelled;
    } else {
        q.cancel(id);
        expected = JobStatus::cancelled;
    }
    QVERIFY(waitForFuture(completion));
    // Once, by the time the completion has finished, with the job already in its final status.
    QCOMPARE(ended.size(), queued.size());
    QCOMPARE(ended.last(), (std::pair<QString, JobStatus>{id, expected}));
    QCOMPARE(snap(q, "r").status, expected);
    // The caller's own reading still happens.
    if (!reader.isEmpty()) QTRY_VERIFY(read);
    // Gives anything still posted a chance to run, so that a second call of the end action would
    // show in the count.
    QCoreApplication::processEvents();
    QCOMPARE(ended.size(), queued.size());
}

// The application closing disposes the queue: a job still waiting or running then has not ended,
// and what it keeps stays for the next start, even when its cancelled body settles afterwards.
void TestJobQueue::disposeLeavesWhatJobsKeep() {
    JobQueue q;
    Bodies b;
    QStringList ended;
    // Builds an onQueued that ignores the id and returns an action noting the job's name, so the
    // list shows whose record would have been dropped.
    const auto onQueued = [&ended](const QString& name) {
        return JobQueued([&ended, name](const QString&) { return JobEnded([&ended, name] { ended << name; }); });
    };
    q.enqueue(JobKind::render, "done", "p", b.body("done"), {}, onQueued("done"));
    b.finish("done");
    // Checked without waiting: the end action has run by the time finish() returns.
    QCOMPARE(ended, QStringList{"done"});
    QFuture<void> running = q.enqueue(JobKind::render, "running", "p", b.body("running"), {}, onQueued("running"));
    q.enqueue(JobKind::render, "waiting", "p", b.body("waiting"), {}, onQueued("waiting"));
    running.then(&q, [] {}).onFailed([] {});  // read as a screen does
    QCOMPARE(snap(q, "running").status, JobStatus::running);
    QCOMPARE(snap(q, "waiting").status, JobStatus::queued);

    q.dispose();
    QVERIFY(b.contexts.at("running").cancelToken()->isCancelled());
    // The body settles after the disposal. The job still reaches cancelled and its completion
    // still finishes, but its end action stays uncalled.
    b.fail("running", CancelledFailure("stopped"));
    QVERIFY(waitForFuture(running));
    QCOMPARE(snap(q, "running").status, JobStatus::cancelled);
    // Cancelling the job that never started, once the queue is disposed, does not run its end
    // action either.
    q.cancel(snap(q, "waiting").id);
    QCoreApplication::processEvents();
    QCOMPARE(ended, QStringList{"done"});
    QCOMPARE(b.calls["waiting"], 0);
}

// An end action may queue further work (the next step of what the job began): the queue's list of
// jobs grows under the job that is ending, which still ends whole.
void TestJobQueue::endActionMayQueueMore() {
    JobQueue q;
    Bodies b;
    q.enqueue(JobKind::render, "running", "p", b.body("running"));
    const QFuture<void> waiting = q.enqueue(JobKind::render, "waiting", "p", b.body("waiting"), {}, [&](const QString&) {
        return JobEnded([&] {
            // Forty additions while cancel() is in the middle of ending "waiting". A container of
            // jobs may move its elements as it grows, so the queue must not rely on a reference or
            // iterator taken before the end action ran.
            for (int i = 0; i < 40; ++i) q.enqueue(JobKind::render, QStringLiteral("next %1").arg(i), "p", b.body("next"));
        });
    });
    q.cancel(snap(q, "waiting").id);
    QVERIFY(waitForFuture(waiting));
    QCOMPARE(snap(q, "waiting").status, JobStatus::cancelled);
    // The running job, the cancelled one and the 40 new ones. None of the new ones starts, since
    // "running" still holds the render slot.
    QCOMPARE(q.snapshots().size(), qsizetype(42));
    QCOMPARE(b.calls["waiting"], 0);
}

void TestJobQueue::recordsAreFreed_data() {
    QTest::addColumn<QString>("ending");
    // The body's own continuation holds its JobContext (as a render's does, to set the result).
    QTest::addColumn<bool>("contextInContinuation");
    QTest::newRow("done, then cleared") << "done" << false;
    QTest::newRow("failed, then cleared") << "failed" << false;
    QTest::newRow("cancelled while running, then cleared") << "cancelled" << false;
    QTest::newRow("still running when the queue goes") << "queue gone" << false;
    QTest::newRow("done, context in a continuation") << "done" << true;
    QTest::newRow("queue gone, context in a continuation") << "queue gone" << true;
}

// A body that keeps the promise of its own work in its captures: the record owns the body, the body
// the promise, the promise's state the queue's continuation. Once the job is cleared, or the queue is
// gone, the record and everything the body holds must be released.
void TestJobQueue::recordsAreFreed() {
    QFETCH(QString, ending);
    QFETCH(bool, contextInContinuation);
    auto held = std::make_shared<int>(0);  // stands for whatever a body's captures hold
    // Watches the body's captures without keeping them alive; it expires when the last copy of the
    // body is gone.
    const std::weak_ptr<int> watched = held;
    {
        auto q = std::make_unique<JobQueue>();
        auto promise = std::make_shared<QPromise<void>>();
        auto done = q->enqueue(JobKind::render, "r", "p", [held, promise, contextInContinuation](JobContext job) {
            promise->start();
            if (contextInContinuation) {
                // The continuation stored with the promise now holds the JobContext, which adds
                // another path from the promise back to the job's record.
                return promise->future().then(qApp, [job] { job.setResult(QStringLiteral("/out.mp4")); });
            }
            return promise->future();
        });
        // From here on only the body's captures own the value, so its release proves that the body
        // was released.
        held.reset();
        QCOMPARE(snap(*q, "r").status, JobStatus::running);
        if (ending == "done") {
            promise->finish();
        } else if (ending == "failed") {
            promise->setException(std::make_exception_ptr(NetworkFailure("offline")));
            promise->finish();
        } else if (ending == "cancelled") {
            q->cancel(snap(*q, "r").id);
            promise->setException(std::make_exception_ptr(CancelledFailure("Cancelled")));
            promise->finish();
        }
        // Drops the test's own hold on the promise. What remains belongs to the body, so the queue
        // has to break the ring by itself.
        promise.reset();
        if (ending == "queue gone") {
            // The job is still running when its queue is destroyed. The destructor must finish the
            // completion, or a caller waiting on it would wait for ever.
            q.reset();
            QVERIFY(done.isFinished());  // the completion does not hang on a job that can no longer end
        } else {
            QVERIFY(waitForFuture(done));
            QCOMPARE(snap(*q, "r").status, ending == "done"     ? JobStatus::done
                                           : ending == "failed" ? JobStatus::failed
                                                                : JobStatus::cancelled);
            // A finished job keeps its record, for showing and retrying, until it is cleared, so
            // release can be expected only after this.
            q->clearFinished();
            QVERIFY(q->snapshots().isEmpty());
        }
    }
    // The block above has ended, so the queue and the completion are gone too. Polling allows for
    // parts that are released only in a later turn of the event loop.
    QVERIFY(waitUntil([&] { return watched.expired(); }));
}

void TestJobQueue::formatEta_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("59 s") << qint64(59) << "0:59";
    QTest::newRow("2 min 5 s") << qint64(125) << "2:05";
    QTest::newRow("1 h") << qint64(3600) << "1:00:00";
    // 3725 s is 3600 + 120 + 5. Minutes get two digits only when an hour stands before them, as
    // the row for 125 s shows with "2:05".
    QTest::newRow("1 h 2 min 5 s") << qint64(3725) << "1:02:05";
}

void TestJobQueue::formatEta() {
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    // The extra 0.4 s must not show: 59.4 s reads "0:59", where rounding up would give "1:00". The
    // name is qualified because the test method of the same name hides the function.
    QCOMPARE(cutloom::formatEta(Micros(seconds * 1'000'000 + 400'000)), text);
}

// What a job ends with in textsFollowTheLanguage: its outcome (done) or a failure.
enum class JobEnd { outcome, validation, process, file };

// Each row gives texts as catalogue entries with their arguments, beside the French words they
// must turn into. The rows cover different job kinds and each way of ending: an outcome and the
// three sorts of failure.
void TestJobQueue::textsFollowTheLanguage_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<CatalogueText>("title");
    QTest::addColumn<CatalogueText>("message");
    QTest::addColumn<int>("end");
    QTest::addColumn<CatalogueText>("endText"); // the outcome or the failure's text
    // The expected texts, in French.
    QTest::addColumn<QString>("frTitle");
    QTest::addColumn<QString>("frMessage");
    QTest::addColumn<QString>("frEnd");
    const auto fr = lookupAppLocalizations(QStringLiteral("fr"));
    const QString reel = QStringLiteral("Reel «1» ✦"); // outside text, inserted unchanged
    QTest::newRow("render") << int(JobKind::render) << catalogueText(&AppLocalizations::renderJobTitle, reel)
                            << catalogueText(&AppLocalizations::renderEncodingProgress,
                                             QStringLiteral("x264"))
                            << int(JobEnd::outcome)
                            << catalogueText(&AppLocalizations::renderDoneWithEncoder, QStringLiteral("x264"))
                            << fr->renderJobTitle(reel) << fr->renderEncodingProgress(QStringLiteral("x264"))
                            << fr->renderDoneWithEncoder(QStringLiteral("x264"));
    QTest::newRow("transcription") << int(JobKind::transcribe)
                                   << catalogueText(&AppLocalizations::transcribeJobTitle,
                                                    QStringLiteral("clip.mp4"), QStringLiteral("Base"))
                                   << catalogueText(&AppLocalizations::transcribingStatus)
                                   << int(JobEnd::validation)
                                   << catalogueText(&AppLocalizations::noSpeechDetected)
                                   << fr->transcribeJobTitle(QStringLiteral("clip.mp4"),
                                                             QStringLiteral("Base"))
                                   << fr->transcribingStatus() << fr->noSpeechDetected();
    QTest::newRow("import") << int(JobKind::analyze)
                            << catalogueText(&AppLocalizations::analyzeJobTitle, QStringLiteral("clip.mp4"))
                            << catalogueText(&AppLocalizations::makingWaveform) << int(JobEnd::outcome)
                            << catalogueText(&AppLocalizations::readyStatus)
                            << fr->analyzeJobTitle(QStringLiteral("clip.mp4")) << fr->makingWaveform()
                            << fr->readyStatus();
    // A download's title and progress are outside text (the video's name, sizes): they stay as given.
    QTest::newRow("download") << int(JobKind::download)
                              << CatalogueText::verbatim(QStringLiteral("نص خارجي.mp4"))
                              << CatalogueText::verbatim(QStringLiteral("12 MB / 40 MB"))
                              << int(JobEnd::process)
                              << catalogueText(&AppLocalizations::programCannotRun, QStringLiteral("yt-dlp"))
                              << QStringLiteral("نص خارجي.mp4") << QStringLiteral("12 MB / 40 MB")
                              << fr->programCannotRun(QStringLiteral("yt-dlp"));
    // Steps are counted from 0 in the call and from 1 in the text, so (1, 4) reads 2/4. The end
    // text is left empty because the test makes the FileFailure itself, and its words come from
    // the action, the path and the error code.
    QTest::newRow("face analysis") << int(JobKind::analyze) << faceAnalysisJobTitle(reel)
                                   << faceAnalysisStepText(1, 4) << int(JobEnd::file) << CatalogueText()
                                   << QStringLiteral("Analyse des visages: ") + reel
                                   << QStringLiteral("Analyse des visages 2/4…")
                                   << fileFailureText(FileFailure(FileFailure::Action::write,
                                                                  QStringLiteral("/tmp/x/a.json"), ENOSPC),
                                                      *fr);
}

// Jobs made while the interface is Arabic read French in every snapshot once the language is
// French: their titles, running words, outcomes and failures are made again, not kept as words.
void TestJobQueue::textsFollowTheLanguage() {
    QFETCH(int, kind);
    QFETCH(CatalogueText, title);
    QFETCH(CatalogueText, message);
    QFETCH(int, end);
    QFETCH(CatalogueText, endText);
    QFETCH(QString, frTitle);
    QFETCH(QString, frMessage);
    QFETCH(QString, frEnd);
    // Set before anything is queued, so a text turned into words too early would stay Arabic and
    // fail the French checks.
    setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("ar")));
    const auto restore =
        qScopeGuard([] { setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("id"))); });
    const auto ar = lookupAppLocalizations(QStringLiteral("ar"));
    JobQueue q;
    Bodies running;
    Bodies ending;
    // Two jobs: one still running, one that ends; where the kind runs one at a time, the one that
    // ends is a download.
    q.enqueue(JobKind(kind), title, "p", running.body("running"));
    // Both jobs must run at once, or the second would have no context to report through.
    // Transcriptions and renders run one at a time, so there the ending job becomes a download;
    // for the other kinds it keeps the row's kind.
    q.enqueue(jobKindRunningLimit(JobKind(kind)) > 1 ? JobKind(kind) : JobKind::download, title, "p",
              ending.body("ending"));
    running.contexts.at("running").report(message, 0.5);
    const JobContext last = ending.contexts.at("ending");
    last.report(message, 0.5);
    switch (JobEnd(end)) {
    case JobEnd::outcome:
        last.reportOutcome(endText);
        ending.finish("ending");
        break;
    case JobEnd::validation:
        ending.fail("ending", failureIn<ValidationFailure>(endText));
        break;
    case JobEnd::process:
        ending.fail("ending", failureIn<ProcessFailure>(endText));
        break;
    case JobEnd::file:
        ending.fail("ending",
                    FileFailure(FileFailure::Action::write, QStringLiteral("/tmp/x/a.json"), ENOSPC));
        break;
    }
    // The list is newest first: first() is the job that ends, last() the one that keeps running.
    QVERIFY(waitUntil([&] { return isJobFinished(q.snapshots().first()); }));
    QCOMPARE(q.snapshots().last().title, title.in(*ar));
    QCOMPARE(q.snapshots().last().message, std::optional<QString>(message.in(*ar)));

    QSignalSpy changed(&q, &JobQueue::changed);
    setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("fr")));
    // One signal for the whole change of language, not one for each job.
    QCOMPARE(changed.count(), 1); // screens rebuild
    const QList<JobSnapshot> jobs = q.snapshots();
    QCOMPARE(jobs.size(), 2);
    for (const JobSnapshot& job : jobs)
        QCOMPARE(job.title, frTitle);
    QCOMPARE(jobs.last().message, std::optional<QString>(frMessage));
    if (JobEnd(end) == JobEnd::outcome) {
        QCOMPARE(jobs.first().status, JobStatus::done);
        QCOMPARE(jobs.first().message, std::optional<QString>(frEnd));
    } else {
        QCOMPARE(jobs.first().status, JobStatus::failed);
        QCOMPARE(jobs.first().error, std::optional<QString>(frEnd));
    }
    // All three ways of reading a job, by id, by key and as a list, must give the texts in the new
    // language.
    QCOMPARE(q.snapshot(jobs.first().id)->title, frTitle);
    QCOMPARE(q.snapshotsFor("p"), jobs);
    // The same language again is no change.
    setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("fr")));
    QCOMPARE(changed.count(), 1);
}

// A render the last run left unfinished, shown again at start in Arabic, reads French after the change.
void TestJobQueue::jobStoppedBeforeReadsInTheNewLanguage() {
    setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("ar")));
    const auto restore =
        qScopeGuard([] { setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("id"))); });
    JobQueue q;
    Bodies b;
    // Title and error are both given as catalogue texts; plain strings would stay in the language
    // of the start.
    q.addFailed(JobKind::render, catalogueText(&AppLocalizations::renderJobTitle, QStringLiteral("Reel")),
                "r", b.body("again"), catalogueText(&AppLocalizations::renderStoppedWhenAppClosed));
    setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("fr")));
    const auto fr = lookupAppLocalizations(QStringLiteral("fr"));
    QCOMPARE(q.snapshots().first().title, fr->renderJobTitle(QStringLiteral("Reel")));
    QCOMPARE(q.snapshots().first().error, std::optional<QString>(fr->renderStoppedWhenAppClosed()));
    // The retry keeps the title that follows the language.
    QVERIFY(q.retry(q.snapshots().first().id));
    // A third language, set after the retry: the new job has to have received the catalogue text
    // itself and not the French words shown before.
    setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("en")));
    QCOMPARE(q.snapshots().first().title, QStringLiteral("Render Reel"));
}

// A body that reports from its worker thread: the reports reach the job through the queue's thread.
void TestJobQueue::reportFromAWorkerThread() {
    JobQueue q;
    Bodies b;
    q.enqueue(JobKind::analyze, "a", "p", b.body("a"));
    const JobContext ctx = b.contexts.at("a");
    // Screens rebuild on changed(): it comes on the queue's thread only.
    QList<QThread*> signalled;
    // A direct connection runs the slot in the thread that emits, so currentThread() tells where
    // the signal came from. A queued one would always land on the queue's thread and prove
    // nothing.
    connect(&q, &JobQueue::changed, &q, [&signalled] { signalled << QThread::currentThread(); }, Qt::DirectConnection);
    // The context is captured by value, so the thread works on its own copy.
    std::thread worker([ctx] {
        for (int i = 1; i <= 100; ++i)
            ctx.report(CatalogueText::verbatim(QString::number(i)), i / 100.0);
        ctx.setResult(QStringLiteral("/out.mp4"));
    });
    // Joining blocks the queue's thread, so what the worker handed over is applied once waitUntil
    // lets events run.
    worker.join();
    // The result is sent last. Once it has arrived, the hundred reports before it have been
    // applied too, so the message is "100" and the progress 100 / 100.0.
    QVERIFY(waitUntil([&] { return snap(q, "a").result.isValid(); }));
    QCOMPARE(snap(q, "a").message, std::optional<QString>("100"));
    QCOMPARE(snap(q, "a").progress, std::optional<double>(1.0));
    QVERIFY(!signalled.isEmpty());
    for (QThread* thread : std::as_const(signalled)) QCOMPARE(thread, q.thread());
}

CUTLOOM_TEST_MAIN(TestJobQueue)
#include "tst_job_queue.moc"
