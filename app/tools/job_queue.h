#pragma once
// The job queue: every long piece of work (render, analysis, download, transcription) runs as a job
// with one first-in, first-out waiting line per kind and a running limit per kind. Screens read
// immutable JobSnapshot values and rebuild on changed(). A job's body receives a JobContext and
// passes its CancelToken / PauseSignal to the process runner or the downloader.
//
// Runs on the UI thread's event loop; never blocks it. A body's failure never escapes the queue: it
// becomes the job's failed status and error text.
//
// A job keeps its title, its message and its error as CatalogueText, made again in the process-wide
// catalogue (defaultLocalizations) each time a snapshot is taken: after a change of language every
// snapshot reads in the new language, and the queue emits changed() so that screens rebuild.

#include "app/core/cancel_token.h"
#include "app/core/catalogue_text.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QVariant>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <deque>

#include "app/model/enums.h"
#include "app/core/provider_container.h"

namespace cutloom {

// JobKind, JobStatus and JobPause are application enumerations (app/model/enums.h).

int jobKindRunningLimit(JobKind kind);
bool jobKindPausable(JobKind kind);
QString jobKindName(JobKind kind);
QString jobStatusName(JobStatus status);

using Micros = std::chrono::microseconds;

// Remaining-time estimate of one job from (active time, progress) samples. No estimate is given
// until the rate has settled: until one new rate sample agrees with the smoothed rate before it
// (within a quarter of it). A job that waits at 0 beside other jobs, or whose first seconds crawl,
// has a first rate far below its real one, and smoothing takes many samples to forget it.
class JobEtaEstimator {
public:
    void addSample(Micros time, double progress);
    std::optional<Micros> remaining() const;

    std::optional<double> rate() const { return rate_; }

private:
    void reset();

    std::optional<double> rate_;
    bool settled_ = false;
    double rateProgress_ = 0;
    Micros rateTime_{0};
    double lastProgress_ = 0;
    Micros lastTime_{0};
    Micros startTime_{0};
};

struct JobSnapshot {
    std::optional<JobPause> pause;
    std::optional<Micros> eta;
    bool pausable = false;
    QString id;
    JobKind kind = JobKind::download;
    QString title;
    JobStatus status = JobStatus::queued;
    std::optional<double> progress;
    std::optional<QString> message;
    std::optional<QString> error;
    // The full path of the file the error names by its name only (a row shows the name, its tool
    // tip the whole path).
    std::optional<QString> errorFile;
    QVariant result;  // invalid when none
    QString referenceKey;

    bool operator==(const JobSnapshot&) const = default;
};

inline bool isJobActive(const JobSnapshot& s) {
    return s.status == JobStatus::queued || s.status == JobStatus::running;
}
inline bool isJobFinished(const JobSnapshot& s) { return !isJobActive(s); }
// A render that still needs attention: queued, running, or failed (until it is retried or cleared).
inline bool isActiveRenderJob(const JobSnapshot& s) {
    return s.kind == JobKind::render && (isJobActive(s) || s.status == JobStatus::failed);
}

class JobQueue;
struct JobRecord;

// What a job's body receives. Cheap to copy. It does not keep the job's record alive: a body's
// continuations often live in futures the record itself owns (through the body's captures), so a
// strong reference would make a cycle. Once the queue has dropped the record, report and setResult
// do nothing; the id, the cancel token and the pause signal stay readable.
class JobContext {
public:
    JobContext(JobQueue* queue, std::shared_ptr<JobRecord> record);

    // An omitted argument keeps the previous value. A message reported here tells what the job is
    // doing: it is shown while the job runs and dropped when the job ends, so that a finished job
    // reads as done, failed or cancelled rather than in its running words.
    // May be called from any thread: off the queue's thread the change reaches the job through the
    // queue's event loop, in the order given.
    void report(std::optional<CatalogueText> message = std::nullopt, std::optional<double> progress = std::nullopt) const;
    // The job's work is complete (progress 1) and `message` says what came of it ("Ready", "Render
    // done with …"); it stays as the job's message once the job ends done. A later report with a
    // message makes that one the running text again. Any thread, as report.
    void reportOutcome(CatalogueText message) const;
    // Outside text (a file name, a size, a program's own words), shown as given in every language.
    void report(const QString& message, std::optional<double> progress = std::nullopt) const {
        report(CatalogueText::verbatim(message), progress);
    }
    void reportOutcome(const QString& message) const { reportOutcome(CatalogueText::verbatim(message)); }
    // Any thread, as report.
    void setResult(const QVariant& value) const;

    QString jobId() const;
    CancelTokenPtr cancelToken() const;
    PauseSignalPtr pauseSignal() const;

private:
    JobQueue* queue() const;
    void apply(std::optional<CatalogueText> message, std::optional<double> progress, bool outcome) const;
    QPointer<QObject> queue_;
    std::weak_ptr<JobRecord> record_;
    QString id_;
    CancelTokenPtr cancelToken_;
    PauseSignalPtr pauseSignal_;
};

using JobBody = std::function<QFuture<void>(JobContext)>;
// What a caller does once its job has ended, however it ended: done, failed, or cancelled (also while
// it still waited). The queue runs it itself, once, as the job ends, whoever else reads the job's
// completion: a QFuture keeps one continuation, so nothing that must happen at a job's end may
// hang on the future that enqueue hands out.
using JobEnded = std::function<void()>;
// Called each time a job is queued (when it is added, and at every retry, under the retry's own id)
// with its id: what a caller keeps of a job while it waits and runs (a record on disk) is made here,
// and the action it gives back lets it go when the job ends. A job that the queue's dispose cuts
// short (the application closing) has not ended: its action is dropped unrun, so that what it keeps
// is still there for the next start.
using JobQueued = std::function<JobEnded(const QString& jobId)>;

struct JobRecord {
    QString id;
    JobKind kind = JobKind::download;
    CatalogueText title;
    JobBody body;
    JobQueued onQueued;
    JobEnded onEnded;  // what onQueued gave for this queuing; run and dropped by finishJob
    QString referenceKey;
    CancelTokenPtr cancelToken;
    PauseSignalPtr pauseSignal;
    JobEtaEstimator eta;
    std::shared_ptr<QPromise<void>> completion;
    QFuture<void> completionFuture;
    bool userPaused = false;
    bool held = false;
    Micros activeTime{0};
    std::optional<Micros> activeSince;
    JobStatus status = JobStatus::queued;
    std::optional<double> progress;
    std::optional<CatalogueText> message;
    bool messageIsOutcome = false;  // the message was given by reportOutcome
    std::optional<CatalogueText> error;
    std::optional<QString> errorFile;
    QVariant result;
};

class JobQueue : public QObject {
    Q_OBJECT
public:
    // `clock` gives the queue's monotonic time; by default one process-wide stopwatch.
    explicit JobQueue(QObject* parent = nullptr, std::function<Micros()> clock = {});
    ~JobQueue() override;

    // Adds a job; the returned future finishes (never with an error) once the job is done, failed or
    // cancelled, after the job's end action has run. It is the caller's alone to read (continue it
    // once, or hand it on). A job that can start is already running when this returns. The job's id
    // is `id` when one is given (a new uuid the caller made, to name what it keeps of the job before
    // it is queued), else a new one. `onQueued` is called now and at every retry, before the job can
    // start; what it gives back runs when that queuing of the job ends.
    QFuture<void> enqueue(JobKind kind, const CatalogueText& title, const QString& referenceKey, JobBody body,
                          const QString& id = {}, JobQueued onQueued = {});
    // A title that is outside text (a file's or a video's name), shown as given in every language.
    QFuture<void> enqueue(JobKind kind, const QString& title, const QString& referenceKey, JobBody body,
                          const QString& id = {}, JobQueued onQueued = {}) {
        return enqueue(kind, CatalogueText::verbatim(title), referenceKey, std::move(body), id, std::move(onQueued));
    }

    // Adds a job that has already failed with `error` and never runs unless it is retried; a retry
    // runs `body`, and calls `onQueued` as it queues it (not now: the job is not queued). For work an
    // earlier run of the application began and could not end.
    void addFailed(JobKind kind, const CatalogueText& title, const QString& referenceKey, JobBody body,
                   const CatalogueText& error, JobQueued onQueued = {});
    void addFailed(JobKind kind, const QString& title, const QString& referenceKey, JobBody body, const QString& error,
                   JobQueued onQueued = {}) {
        addFailed(kind, CatalogueText::verbatim(title), referenceKey, std::move(body), CatalogueText::verbatim(error),
                  std::move(onQueued));
    }

    // Newest first, every text in the current language of defaultLocalizations.
    QList<JobSnapshot> snapshots() const;
    QList<JobSnapshot> snapshotsFor(const QString& referenceKey) const;
    std::optional<JobSnapshot> snapshot(const QString& id) const;

    void cancel(const QString& id);
    std::optional<QFuture<void>> retry(const QString& id);
    void setUserPaused(const QString& id, bool paused);
    void clearFinished();
    void setRenderHeld(bool held);
    bool isRenderHeld() const { return heldKinds_.count(JobKind::render) > 0; }
    void dispose();

    // The default process-wide monotonic clock.
    static Micros monotonicNow();

Q_SIGNALS:
    void changed();

private:
    friend class JobContext;
    std::shared_ptr<JobRecord> makeRecord(JobKind kind, const CatalogueText& title, const QString& referenceKey, JobBody body,
                                          const QString& id = {});
    void startPending(JobKind kind);
    void runJob(const std::shared_ptr<JobRecord>& record);
    // Done without an error, else cancelled, failed or crashed by the kind of error.
    void finishWithOutcome(const std::shared_ptr<JobRecord>& record, std::exception_ptr error);
    void finishJob(const std::shared_ptr<JobRecord>& record, JobStatus status);
    void pruneFinished();
    void updatePauseState(JobRecord& record, Micros now);
    Micros activeTimeOf(const JobRecord& record, Micros now) const;
    JobSnapshot snapshotOf(const JobRecord& record, const AppLocalizations& l10n) const;
    void notify();

    std::function<Micros()> clock_;
    QList<std::shared_ptr<JobRecord>> jobs_;
    std::map<JobKind, std::deque<std::shared_ptr<JobRecord>>> pending_;
    std::map<JobKind, int> running_;
    std::set<JobKind> heldKinds_;
    bool disposed_ = false;
};

// Remaining time as the job rows show it: "2:05", "1:02:05".
QString formatEta(Micros duration);

// The one queue of long work of this run; closing the container cancels what still runs.
extern const Provider<JobQueue> jobQueueProvider;

}  // namespace cutloom
