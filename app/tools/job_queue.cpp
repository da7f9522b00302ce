/*
 * Queues asynchronous job bodies, runs them within a limit per kind and hands out copies of their
 * state. A new record joins jobs_ and its kind's waiting line; when a slot is free its body runs,
 * and the settle step records the outcome, frees the slot and starts the next in line. The body's
 * JobContext holds the record weakly and carries reports from worker threads to the queue's
 * thread, where records change without a lock. Pausing and cancelling a running job are requests
 * through a signal or token that the body must heed. Listeners get changed() without details and
 * take fresh snapshots.
 */
#include "app/tools/job_queue.h"

#include "app/core/app_failure.h"
#include "app/core/file_failure.h"
#include "app/core/logging.h"
#include "app/l10n/catalogue_texts.h"
#include "app/l10n/file_failure_text.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/tool_texts.h"

#include <QElapsedTimer>
#include <QPromise>
#include <QThread>
#include <QUuid>
#include <cmath>
#include <utility>

namespace cutloom {

namespace {
const Logger& jobQueueLog() {
    static const Logger log(QStringLiteral("JobQueue"));
    return log;
}
}  // namespace

// startPending() compares this with the jobs of the kind in running_. The kinds do not share
// slots, so two downloads and a render can run together. A paused job still counts, as its slot is
// freed only when its body settles.
int jobKindRunningLimit(JobKind kind) {
    switch (kind) {
    case JobKind::download: return 2;
    case JobKind::analyze: return 2;
    case JobKind::transcribe: return 1;
    case JobKind::render: return 1;
    }
    return 1;
}

// setUserPaused() ignores the other kinds, and setRenderHeld() likewise touches renders alone.
bool jobKindPausable(JobKind kind) { return kind == JobKind::render; }

QString jobKindName(JobKind kind) {
    switch (kind) {
    case JobKind::download: return QStringLiteral("download");
    case JobKind::analyze: return QStringLiteral("analyze");
    case JobKind::transcribe: return QStringLiteral("transcribe");
    case JobKind::render: return QStringLiteral("render");
    }
    return {};
}

QString jobStatusName(JobStatus status) {
    switch (status) {
    case JobStatus::queued: return QStringLiteral("queued");
    case JobStatus::running: return QStringLiteral("running");
    case JobStatus::done: return QStringLiteral("done");
    case JobStatus::failed: return QStringLiteral("failed");
    case JobStatus::cancelled: return QStringLiteral("cancelled");
    }
    return {};
}

// ---- estimator ----

namespace {
// The weight of a new rate against the smoothed one: at 0.10 per second, a sample of 0.20 moves
// the rate to 0.10 + 0.10 * 0.3 = 0.13.
constexpr double kSmoothing = 0.3;
// Reports closer together than this are gathered into one rate sample, since a tiny interval would
// give a wild rate.
constexpr Micros kMinSpacing{1'000'000};
// No estimate is given until the samples span this much time.
constexpr Micros kWarmUp{2'000'000};
// How far a rate sample may be from the smoothed rate before it and still count as the same rate.
constexpr double kSettledShare = 0.25;
}  // namespace

// Drops the rate but keeps lastTime_ as the new starting point, so the warm-up counts afresh from
// there.
void JobEtaEstimator::reset() {
    rate_.reset();
    settled_ = false;
    rateProgress_ = 0;
    lastProgress_ = 0;
    rateTime_ = lastTime_;
    startTime_ = lastTime_;
}

void JobEtaEstimator::addSample(Micros time, double progress) {
    // Progress that goes backwards means the job began counting again, so the old rate says
    // nothing about what is left. Measuring restarts from this very sample, not from zero: a fall
    // from 0.9 to 0.1 must not count the 0.1 as progress made since.
    if (progress < lastProgress_) {
        reset();
        startTime_ = time;
        rateTime_ = time;
        rateProgress_ = progress;
    }
    lastProgress_ = progress;
    lastTime_ = time;
    // The rate's base point stays where it was, so the progress of a skipped sample is counted in
    // the next one that is far enough away.
    if (time - rateTime_ < kMinSpacing) {
        return;
    }
    const double seconds = double((time - rateTime_).count()) / 1e6;
    double r = (progress - rateProgress_) / seconds;
    if (r >= 0) {
        if (rate_) {
            // The raw sample is compared with the smoothed rate before it is blended in;
            // afterwards the distance would look smaller than it is. With a rate of 0.10, a sample
            // from 0.075 to 0.125 settles it. Once set, the flag holds until reset(). A rate of
            // zero cannot settle, so a job that stands still does not count as steady.
            if (*rate_ > 0 && std::abs(r - *rate_) <= kSettledShare * *rate_) settled_ = true;
            r = *rate_ + (r - *rate_) * kSmoothing;
        }
        rate_ = r;
    }
    rateProgress_ = progress;
    rateTime_ = time;
}

std::optional<Micros> JobEtaEstimator::remaining() const {
    // A rate of zero is refused here, which also keeps the division at the end sound.
    if (!rate_ || *rate_ <= 0 || lastTime_ - startTime_ < kWarmUp) {
        return std::nullopt;
    }
    if (lastProgress_ <= 0) {
        return std::nullopt;
    }
    // Asked before settled_, so a job that reports full progress shows zero left even if its rate
    // never became steady.
    if (lastProgress_ >= 1) {
        return Micros{0};
    }
    if (!settled_) {
        return std::nullopt;
    }
    // At progress 0.6 and a rate of 0.02 per second, 0.4 / 0.02 gives 20 seconds, returned as
    // 20,000,000 microseconds.
    return Micros{qint64(std::llround((1 - lastProgress_) / *rate_ * 1e6))};
}

// ---- context ----

JobContext::JobContext(JobQueue* queue, std::shared_ptr<JobRecord> record)
    : queue_(queue),
      record_(record),
      id_(record ? record->id : QString()),
      cancelToken_(record ? record->cancelToken : CancelTokenPtr()),
      pauseSignal_(record ? record->pauseSignal : PauseSignalPtr()) {}

JobQueue* JobContext::queue() const { return static_cast<JobQueue*>(queue_.data()); }

void JobContext::report(std::optional<CatalogueText> message, std::optional<double> progress) const {
    apply(std::move(message), progress, false);
}

void JobContext::reportOutcome(CatalogueText message) const {
    apply(std::move(message), 1.0, true);
}

// Called from another thread, this posts a copy of the context to the queue and returns before
// anything has changed; the second call runs on the queue's thread and does the work. If the
// record has gone by then, the report is dropped.
void JobContext::apply(std::optional<CatalogueText> message, std::optional<double> progress,
                       bool outcome) const {
    JobQueue* q = queue();
    if (q && QThread::currentThread() != q->thread()) {
        // A body's worker thread: the record belongs to the queue's thread, which snapshots it.
        QMetaObject::invokeMethod(
            q,
            [self = *this, message = std::move(message), progress, outcome]() mutable {
                self.apply(std::move(message), progress, outcome);
            },
            Qt::QueuedConnection);
        return;
    }
    const std::shared_ptr<JobRecord> record = record_.lock();
    if (!record) {
        return;
    }
    if (progress) {
        record->progress = std::clamp(*progress, 0.0, 1.0);
    }
    if (message) {
        record->message = std::move(message);
        // finishJob() keeps the message of a done job only if this is set. A later ordinary report
        // with a message clears it again.
        record->messageIsOutcome = outcome;
    }
    if (progress && q) {
        // The estimator is fed active time, not clock time, so a pause does not look like slow
        // progress. It gets the clamped value stored above.
        record->eta.addSample(q->activeTimeOf(*record, q->clock_()), *record->progress);
    }
    if (q) {
        q->notify();
    }
}

// Crosses threads the same way as apply(). Calls posted from one thread arrive in order, so a
// result set after a report is also stored after it.
void JobContext::setResult(const QVariant& value) const {
    JobQueue* q = queue();
    if (q && QThread::currentThread() != q->thread()) {
        QMetaObject::invokeMethod(
            q, [self = *this, value] { self.setResult(value); }, Qt::QueuedConnection);
        return;
    }
    const std::shared_ptr<JobRecord> record = record_.lock();
    if (!record) {
        return;
    }
    record->result = value;
    if (q) {
        q->notify();
    }
}

// These three return copies taken when the context was made, so they need neither the record nor a
// change of thread.
QString JobContext::jobId() const { return id_; }
CancelTokenPtr JobContext::cancelToken() const { return cancelToken_; }
PauseSignalPtr JobContext::pauseSignal() const { return pauseSignal_; }

// ---- queue ----

Micros JobQueue::monotonicNow() {
    // The count starts at the first call, so a value means something only as a difference from
    // another one.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return Micros{timer.nsecsElapsed() / 1000};
}

JobQueue::JobQueue(QObject* parent, std::function<Micros()> clock)
    : QObject(parent), clock_(clock ? std::move(clock) : std::function<Micros()>(&JobQueue::monotonicNow)) {
    // Every text a snapshot gives is made in the new language: screens rebuild.
    connect(&DefaultLocalizationsNotice::instance(), &DefaultLocalizationsNotice::changed, this,
            &JobQueue::notify);
}

JobQueue::~JobQueue() {
    // This comes first so that a body settling during the teardown neither starts another job nor
    // emits changed().
    dispose();
    // Release the records while the queue is still whole: a record's body may own the promise of its
    // unfinished work, and dropping that promise runs the settle continuation on this queue.
    auto jobs = std::move(jobs_);
    // Both containers are emptied through locals: a continuation that runs while records are
    // released then finds the members already empty, not half cleared.
    auto pending = std::move(pending_);
    pending.clear();
    jobs.clear();
}

std::shared_ptr<JobRecord> JobQueue::makeRecord(JobKind kind, const CatalogueText& title,
                                                const QString& referenceKey, JobBody body,
                                                const QString& id) {
    // The completion is started here and later finished without an exception whatever the outcome,
    // so a reader learns of failure or cancellation from the job's status, not from the future.
    auto record = std::make_shared<JobRecord>();
    record->id = id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : id;
    record->kind = kind;
    record->title = title;
    record->body = std::move(body);
    record->referenceKey = referenceKey;
    record->cancelToken = makeCancelToken();
    record->pauseSignal = makePauseSignal();
    record->completion = std::make_shared<QPromise<void>>();
    record->completionFuture = record->completion->future();
    record->completion->start();
    return record;
}

QFuture<void> JobQueue::enqueue(JobKind kind, const CatalogueText& title, const QString& referenceKey,
                                JobBody body, const QString& id, JobQueued onQueued) {
    auto record = makeRecord(kind, title, referenceKey, std::move(body), id);
    record->onQueued = std::move(onQueued);
    // A hold does not keep a job from starting: it takes its slot, and its body finds the pause
    // signal already set.
    record->held = heldKinds_.count(kind) > 0;
    jobs_.append(record);
    pending_[kind].push_back(record);
    // The end action must be stored before startPending(), because a body that throws at once ends
    // its job inside that call. For the same reason the returned future may already be finished.
    if (record->onQueued) record->onEnded = record->onQueued(record->id);
    pruneFinished();
    notify();
    startPending(kind);
    return record->completionFuture;
}

// Adds a job that failed before it could run. It never enters the waiting line and its body is not
// called; body and onQueued are kept for retry(), which passes them to enqueue().
void JobQueue::addFailed(JobKind kind, const CatalogueText& title, const QString& referenceKey, JobBody body,
                         const CatalogueText& error, JobQueued onQueued) {
    auto record = makeRecord(kind, title, referenceKey, std::move(body));
    record->onQueued = std::move(onQueued);
    record->held = heldKinds_.count(kind) > 0;
    record->error = error;
    record->status = JobStatus::failed;
    record->completion->finish();
    jobs_.append(record);
    pruneFinished();
    notify();
}

void JobQueue::startPending(JobKind kind) {
    auto it = pending_.find(kind);
    while (it != pending_.end() && !it->second.empty()) {
        if (running_[kind] >= jobKindRunningLimit(kind)) {
            return;
        }
        auto record = it->second.front();
        it->second.pop_front();
        // The slot is counted before the body runs, because runJob() can come back into this
        // method, through a body that throws at once or a listener that enqueues. A third download
        // thus waits while two run.
        running_[kind] += 1;
        runJob(record);
        // Looked up again since such a nested call may have changed pending_ or emptied this line.
        it = pending_.find(kind);
    }
}

void JobQueue::runJob(const std::shared_ptr<JobRecord>& record) {
    record->status = JobStatus::running;
    // Needs the running status set above. It starts the active time, or sets the pause signal for
    // a held job, before the body gets to see it.
    updatePauseState(*record, clock_());
    notify();

    // The continuation below lives in the state of the body's future, which the record may own
    // through the body's captures (a body that keeps its own promise); it must not own the record in
    // turn. While the job runs the record stays in jobs_, so the lock only fails once the queue is gone.
    auto settle = [this, weakRecord = std::weak_ptr<JobRecord>(record), kind = record->kind](std::exception_ptr error) {
        if (const std::shared_ptr<JobRecord> record = weakRecord.lock()) {
            finishWithOutcome(record, error);
        }
        // The slot is freed after the job has ended, and even if the record is gone. A job of the
        // same kind enqueued by the end action may therefore find the limit still reached; the
        // startPending() below picks it up.
        running_[kind] = running_.count(kind) ? running_[kind] - 1 : 0;
        if (!disposed_) {
            startPending(kind);
        }
    };

    QFuture<void> work;
    try {
        // A body may throw before it returns a future; that ends the job just as a failed future
        // does.
        work = record->body(JobContext(this, record));
    } catch (...) {
        settle(std::current_exception());
        return;
    }
    // With the queue as context the continuation runs on the queue's thread, wherever the body
    // finished. It takes the future itself, not its result, so that it is also called after a
    // failure or a cancel.
    work.then(this, [settle](QFuture<void> finished) {
        try {
            // The future is already finished, so this does not block; it is here to rethrow the
            // body's exception.
            finished.waitForFinished();
        } catch (...) {
            settle(std::current_exception());
            return;
        }
        if (finished.isCanceled()) {
            // A future cancelled without an exception is a cancelled job.
            settle(std::make_exception_ptr(CancelledFailure(tooltexts::cancelled())));
            return;
        }
        settle(nullptr);
    });
}

void JobQueue::finishWithOutcome(const std::shared_ptr<JobRecord>& record, std::exception_ptr error) {
    if (!error) {
        finishJob(record, JobStatus::done);
        return;
    }
    const QString title = currentText(record->title);
    // The first handler that matches wins, so the two that also note a file stand before the
    // general AppFailure. A cancelled job gets neither an error nor a log entry. The outcome
    // follows what the body did, not the token: a job that completes despite a cancel is done.
    try {
        std::rethrow_exception(error);
    } catch (const CancelledFailure&) {
        finishJob(record, JobStatus::cancelled);
    } catch (const StalledFailure& failure) {
        jobQueueLog().warning(QStringLiteral("job \"%1\" failed").arg(title), failure.toString());
        record->error = failure.messageText();
        record->errorFile = failure.input();
        finishJob(record, JobStatus::failed);
    } catch (const FileFailure& failure) {
        // The message names the folder the user knows, in the catalogue's wording (fileFailureText)
        // whatever made it; the row keeps the exact path beside it.
        jobQueueLog().warning(QStringLiteral("job \"%1\" failed").arg(title), failure.toString());
        // Stores a function with its own copy of the failure, not finished text, so each snapshot
        // words the error in its current language.
        record->error =
            CatalogueText([failure](const AppLocalizations& l10n) { return fileFailureText(failure, l10n); });
        record->errorFile = failure.path();
        finishJob(record, JobStatus::failed);
    } catch (const AppFailure& failure) {
        jobQueueLog().warning(QStringLiteral("job \"%1\" failed").arg(title), failure.toString());
        record->error = failure.messageText();
        finishJob(record, JobStatus::failed);
    } catch (...) {
        const QString text = describeCurrentError();
        jobQueueLog().severe(QStringLiteral("job \"%1\" crashed").arg(title), text, currentStackTrace());
        record->error = CatalogueText::verbatim(text);
        finishJob(record, JobStatus::failed);
    }
}

// Ends a running job, or a queued one that cancel() took out of line. The status is set before the
// end action and the completion, so both find the job in its final state.
void JobQueue::finishJob(const std::shared_ptr<JobRecord>& finished, JobStatus status) {
    // A copy: `finished` may be an element of jobs_, which the end action below may change.
    const std::shared_ptr<JobRecord> record = finished;
    record->status = status;
    record->userPaused = false;
    if (status == JobStatus::done) {
        record->progress = 1.0;
    }
    // The running words ("Transcribing…", "Face analysis 4/4…") end with the job: a finished job
    // shows its status, its error, or the outcome its body gave.
    if (status != JobStatus::done || !record->messageIsOutcome) {
        record->message.reset();
    }
    // The caller's end action, before the completion's reader hears of the end. Taken out first: a
    // job ends once, and the action may reach the queue again.
    if (JobEnded ended = std::exchange(record->onEnded, {})) {
        // An exception from the action is logged and goes no further; otherwise the completion
        // would stay unfinished and its readers would wait on.
        try {
            ended();
        } catch (...) {
            jobQueueLog().warning(QStringLiteral("the end of job \"%1\" was not handled").arg(currentText(record->title)),
                                  describeCurrentError());
        }
    }
    if (!record->completionFuture.isFinished()) {
        record->completion->finish();
    }
    notify();
}

// Keeps the 50 finished jobs added last: with 53, the first three in jobs_ go. Age is the order of
// adding, not of ending. It runs when a job is added, so more may pile up in between.
void JobQueue::pruneFinished() {
    QList<std::shared_ptr<JobRecord>> finished;
    for (const auto& r : jobs_) {
        if (r->status != JobStatus::queued && r->status != JobStatus::running) {
            finished.append(r);
        }
    }
    const qsizetype excess = finished.size() - 50;
    for (qsizetype i = 0; i < excess; ++i) {
        jobs_.removeOne(finished[i]);
    }
}

// A user's pause and a hold can be in force together; the user's is shown, and lifting one leaves
// the job paused by the other. A queued job is not reported as paused even when its held flag is
// set.
static std::optional<JobPause> derivedPause(const JobRecord& r) {
    if (r.status != JobStatus::running) {
        return std::nullopt;
    }
    if (r.userPaused) {
        return JobPause::user;
    }
    if (r.held) {
        return JobPause::hold;
    }
    return std::nullopt;
}

// Must follow each change of userPaused, held or the running status. Started at 10 s, paused at 25
// s and resumed at 60 s, a job has 15 s of active time, and 25 s by 70 s. A call that changes
// nothing adds nothing, as activeSince tells whether time is running.
void JobQueue::updatePauseState(JobRecord& record, Micros now) {
    const bool paused = derivedPause(record).has_value();
    if (paused && record.activeSince) {
        record.activeTime += now - *record.activeSince;
        record.activeSince.reset();
    } else if (!paused && !record.activeSince && record.status == JobStatus::running) {
        record.activeSince = now;
    }
    record.pauseSignal->setValue(paused);
}

Micros JobQueue::activeTimeOf(const JobRecord& record, Micros now) const {
    return record.activeTime + (record.activeSince ? now - *record.activeSince : Micros{0});
}

JobSnapshot JobQueue::snapshotOf(const JobRecord& r, const AppLocalizations& l10n) const {
    JobSnapshot s;
    s.pause = derivedPause(r);
    // The estimator keeps its last answer during a pause, when a time left would mislead, so it is
    // not asked then.
    if (r.status == JobStatus::running && !r.userPaused && !r.held) {
        s.eta = r.eta.remaining();
    }
    s.pausable = jobKindPausable(r.kind);
    s.id = r.id;
    s.kind = r.kind;
    s.title = r.title.in(l10n);
    s.status = r.status;
    s.progress = r.progress;
    if (r.message)
        s.message = r.message->in(l10n);
    if (r.error)
        s.error = r.error->in(l10n);
    s.errorFile = r.errorFile;
    s.result = r.result;
    s.referenceKey = r.referenceKey;
    return s;
}

// Newest first, as jobs_ grows at its end. One localisation serves the whole list.
QList<JobSnapshot> JobQueue::snapshots() const {
    const AppLocalizationsPtr l10n = defaultLocalizations();
    QList<JobSnapshot> out;
    out.reserve(jobs_.size());
    for (auto it = jobs_.crbegin(); it != jobs_.crend(); ++it) {
        out.append(snapshotOf(**it, *l10n));
    }
    return out;
}

QList<JobSnapshot> JobQueue::snapshotsFor(const QString& referenceKey) const {
    const AppLocalizationsPtr l10n = defaultLocalizations();
    QList<JobSnapshot> out;
    for (auto it = jobs_.crbegin(); it != jobs_.crend(); ++it) {
        if ((*it)->referenceKey == referenceKey) {
            out.append(snapshotOf(**it, *l10n));
        }
    }
    return out;
}

std::optional<JobSnapshot> JobQueue::snapshot(const QString& id) const {
    for (const auto& r : jobs_) {
        if (r->id == id) {
            return snapshotOf(*r, *defaultLocalizations());
        }
    }
    return std::nullopt;
}

void JobQueue::cancel(const QString& id) {
    for (const auto& r : jobs_) {
        if (r->id != id) {
            continue;
        }
        if (r->status == JobStatus::queued) {
            // No body will ever settle a queued job, so it is taken out of line and ended here. It
            // held no slot, and running_ stays as it is.
            auto& line = pending_[r->kind];
            line.erase(std::remove(line.begin(), line.end(), r), line.end());
            finishJob(r, JobStatus::cancelled);
        } else if (r->status == JobStatus::running) {
            // The job stays running and keeps its slot until its body reacts to the token and
            // settles.
            r->cancelToken->cancel();
        }
        // Leaving at once matters: finishJob() calls outside code that may change jobs_ under this
        // loop.
        return;
    }
}

// Gives none for an unknown id and for a job that is queued, running or done. Otherwise the job is
// queued as a new one with a new id, cancel token and pause signal, since the old token may have
// fired. The body is run a second time, so it must not use up what it captured.
std::optional<QFuture<void>> JobQueue::retry(const QString& id) {
    for (const auto& r : jobs_) {
        if (r->id != id) {
            continue;
        }
        if (r->status != JobStatus::failed && r->status != JobStatus::cancelled) {
            return std::nullopt;
        }
        const auto old = r;  // keep alive while removed
        jobs_.removeOne(old);
        return enqueue(old->kind, old->title, old->referenceKey, old->body, {}, old->onQueued);
    }
    return std::nullopt;
}

void JobQueue::setUserPaused(const QString& id, bool paused) {
    for (const auto& r : jobs_) {
        if (r->id != id) {
            continue;
        }
        // A pause asked for while the job is still queued is ignored, not remembered for its
        // start.
        if (r->status != JobStatus::running || !jobKindPausable(r->kind)) {
            return;
        }
        r->userPaused = paused;
        updatePauseState(*r, clock_());
        notify();
        return;
    }
}

void JobQueue::clearFinished() {
    // Queued and running records must stay: the settle step reaches its record through a weak
    // pointer, and jobs_ keeps it alive.
    jobs_.removeIf([](const std::shared_ptr<JobRecord>& r) {
        return r->status != JobStatus::queued && r->status != JobStatus::running;
    });
    notify();
}

void JobQueue::setRenderHeld(bool held) {
    if (held == isRenderHeld()) {
        return;
    }
    if (held) {
        // The set is for renders enqueued later; the loop below brings existing ones into line. A
        // queued render only gets the flag, which takes effect when runJob() updates its pause
        // state.
        heldKinds_.insert(JobKind::render);
    } else {
        heldKinds_.erase(JobKind::render);
    }
    const Micros now = clock_();
    for (const auto& r : jobs_) {
        if (r->kind != JobKind::render) {
            continue;
        }
        r->held = held;
        if (r->status == JobStatus::running) {
            updatePauseState(*r, now);
        }
    }
    notify();
}

// Safe to call twice, as the provider's deleter and the destructor do. The flag is set before the
// tokens fire, so whatever the cancels set off stays silent.
void JobQueue::dispose() {
    if (disposed_) {
        return;
    }
    disposed_ = true;
    for (const auto& r : jobs_) {
        // Cut short by the end of the application, not ended: what the caller keeps of it (its
        // record) stays for the next start, even when the cancelled body still settles.
        r->onEnded = {};
        r->cancelToken->cancel();
    }
}

void JobQueue::notify() {
    if (!disposed_) {
        Q_EMIT changed();
    }
}

// Whole seconds, cut off and not rounded: 59.9 s gives 0:59, 65 s gives 1:05 and 3,725 s gives
// 1:02:05. Minutes are padded to two digits only after an hour.
QString formatEta(Micros duration) {
    const qint64 s = duration.count() / 1'000'000;
    const qint64 h = s / 3600;
    const QString seconds = QStringLiteral("%1").arg(s % 60, 2, 10, QLatin1Char('0'));
    const qint64 minutes = (s % 3600) / 60;
    if (h == 0) {
        return QString::number(minutes) + QLatin1Char(':') + seconds;
    }
    return QString::number(h) + QLatin1Char(':') + QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0')) +
           QLatin1Char(':') + seconds;
}

const Provider<JobQueue> jobQueueProvider(QStringLiteral("jobQueueProvider"), [](ProviderRef&) {
    return std::shared_ptr<JobQueue>(new JobQueue(), [](JobQueue* queue) {
        queue->dispose();
        delete queue;
    });
});

}  // namespace cutloom
