/*
 * Turns reverse playback of one reel piece on and off, from the switch to the stored adjustments.
 * A press goes through the section's state to a request object, which looks up the piece, its
 * asset and its project, then reuses a finished file, follows a running job or queues a new one,
 * and at last writes the flag. Progress comes back the other way: the job reports to a registry
 * shared by the whole application, which signals by key, and the state whose piece has that key
 * passes it on to the widgets. The draft is read anew at each stage, because the user can go on
 * editing while a job runs.
 */
#include "app/editor/panels/inspectors/reverse_clip_section.h"

#include "app/core/app_failure.h"
#include "app/core/app_paths.h"
#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/inspectors/focus_keeping.h"
#include "app/editor/panels/panel_controls.h"
#include "app/l10n/catalogue_texts.h"
#include "app/render/reverse_clip.h"
#include "app/tools/job_queue.h"
#include "app/tools/tool_providers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProgressBar>
#include <QPromise>
#include <QVBoxLayout>

namespace cutloom {

namespace {

constexpr int kBarSteps = 1000;

// Returns a copy of the piece as the draft holds it now, so a caller can keep it as a snapshot. It
// is empty when the controller is gone or the piece has been deleted.
std::optional<ReelSegment> pieceOf(const EditorController* controller, const QString& id) {
    if (!controller) return std::nullopt;
    for (const ReelSegment& s : controller->draft().segments) {
        if (s.id == id) return s;
    }
    return std::nullopt;
}

// Only the asset and the range decide whether a copy still fits; a change to another field of the
// piece does not make it stale.
bool sameSource(const ReelSegment& a, const ReelSegment& b) {
    return a.assetId == b.assetId && a.startMs == b.startMs && a.endMs == b.endMs;
}

// One press of the switch, from the look-ups to the commit. Lives beside the registry (not in the
// section, which may be rebuilt meanwhile) and deletes itself when it has ended.
class ReverseRequest : public QObject {
public:
    ReverseRequest(EditorController* controller, QString segmentId, ReverseServices services)
        : QObject(&ReversalRuns::instance()), controller_(controller), segmentId_(std::move(segmentId)), services_(std::move(services)) {
        // The promise is started and the signal connected before there is a future to watch, so a
        // job that is already finished when it is set is still noticed.
        promise_.start();
        connect(&watcher_, &QFutureWatcherBase::finished, this, [this] { guarded([this] { jobEnded(); }); });
    }

    // Called once when the request has ended, before its future reports it.
    void onEnded(std::function<void()> ended) { whenEnded_ = std::move(ended); }

    QFuture<void> start() {
        // Taken before the first step runs, since that step may already end the request.
        QFuture<void> result = promise_.future();
        guarded([this] { lookUp(); });
        return result;
    }

private:
    // Runs a step; a failure ends the request with it.
    void guarded(const std::function<void()>& step) {
        try {
            step();
        } catch (...) {
            // Steps run from watcher signals and future continuations, where nobody above could
            // catch. An exception has to become the end of the request, or its future would never
            // finish.
            end(std::current_exception());
        }
    }
    void end(std::exception_ptr error = nullptr) {
        // Makes a second call harmless. The callback runs before the promise finishes, so whoever
        // waits on the future finds the section no longer busy; deletion is deferred because
        // members of this object are still on the call stack.
        if (ended_) return;
        ended_ = true;
        if (whenEnded_) whenEnded_();
        if (error) promise_.setException(error);
        promise_.finish();
        deleteLater();
    }

    void lookUp() {
        const std::optional<ReelSegment> piece = pieceOf(controller_, segmentId_);
        // Ends without an error: with nothing to reverse, the future finishes normally and no
        // notice is raised.
        if (!piece || !services_.container) return end();
        piece_ = *piece;
        projectId_ = controller_->draft().projectId;
        std::shared_ptr<ProjectRepository> projects = services_.container->read(projectRepositoryProvider);
        // The continuation takes the future and not its value, so a failed look-up is rethrown by
        // result() inside guarded() and ends the request. With a plain value the continuation
        // would be skipped and the request would stay open. Passing this as context runs it on
        // this object's thread, and not at all once the object is gone.
        projects->findAsset(piece_.assetId).then(this, [this, projects](QFuture<std::optional<MediaAsset>> asset) {
            guarded([this, projects, asset] {
                asset_ = asset.result();
                projects->projectById(projectId_).then(this, [this](QFuture<std::optional<Project>> project) {
                    guarded([this, project] { prepare(project.result()); });
                });
            });
        });
    }

    void prepare(const std::optional<Project>& project) {
        if (!asset_ || !project || !controller_) return end();
        output_ = reversedFilePath(project->rootPath, asset_->id, piece_.startMs, piece_.endMs);
        const QString folder = QFileInfo(output_).absolutePath();
        if (!QDir().mkpath(folder)) throw failureIn<AppFailure>(catalogueText(&AppLocalizations::reversedCopyIncomplete), folder);
        if (QFileInfo(output_).isFile()) return attach();
        const QString key = reversalKey(projectId_, asset_->id, piece_.startMs, piece_.endMs);
        ReversalRuns& runs = ReversalRuns::instance();
        // Each request watches the shared job by itself and attaches the file to its own piece
        // when it ends.
        if (std::optional<QFuture<void>> running = runs.running(key)) {
            watcher_.setFuture(*running);
            return;
        }
        std::shared_ptr<JobQueue> queue = services_.container->read(jobQueueProvider);
        std::shared_ptr<FfmpegService> ffmpeg = services_.container->read(ffmpegServiceProvider);
        // The job gets copies of all it needs and never touches this object. For a piece from 2000
        // to 5000 ms, start is 2000 and length 3000.
        const QString input = asset_->localPath;
        const QString output = output_;
        const qint64 start = piece_.startMs;
        const qint64 length = piece_.endMs - piece_.startMs;
        const bool sound = asset_->hasAudio;
        const QString work = ProjectFolders::create(project->rootPath).cache();
        QFuture<void> done = queue->enqueue(
            JobKind::analyze, catalogueText(&AppLocalizations::reverse, asset_->title), projectId_,
            [ffmpeg, input, output, start, length, sound, key, work](JobContext job) {
                return reverseSegmentFile(*ffmpeg, input, output, job.cancelToken(), length, sound,
                                          [job, key](double fraction) {
                                              job.report(std::nullopt, fraction);
                                              ReversalRuns::instance().setProgress(key, fraction);
                                          },
                                          start, work);
            });
        // Registered at once, so that fractions find their entry and a second request for the same
        // range finds the job.
        runs.add(key, done);
        // The queue's completion is shared with the registry: follow it with a watcher, never a
        // second continuation.
        watcher_.setFuture(done);
    }

    // The watcher also fires for a failed or cancelled job, and its future's result is not read
    // here: the file on disk alone decides.
    void jobEnded() {
        // A failed or cancelled job is shown in the job panel; no file, no change.
        if (!QFileInfo(output_).isFile()) return end();
        attach();
    }

    void attach() {
        if (!controller_) return end();
        // Looked up again because the piece may have been trimmed or deleted during the job. A
        // copy made of 2000 to 5000 ms is refused if the piece now starts at 2500.
        const std::optional<ReelSegment> now = pieceOf(controller_, segmentId_);
        if (!now || !sameSource(*now, piece_)) {
            throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::reversePieceChanged));
        }
        // The adjustments as they are now: what was edited during the job stays.
        const SourceAdjustments current = controller_->document().adjustmentsFor(segmentId_);
        controller_->setSourceAdjustments(segmentId_, current.copyWith({.reversed = true, .reversedPath = output_}));
        end();
    }

    // Becomes null when the controller is destroyed, which can happen between any two steps; hence
    // the check before each use.
    QPointer<EditorController> controller_;
    QString segmentId_;
    ReverseServices services_;
    QPromise<void> promise_;
    QFutureWatcher<void> watcher_;
    ReelSegment piece_;
    QString projectId_;
    std::optional<MediaAsset> asset_;
    QString output_;
    bool ended_ = false;
    std::function<void()> whenEnded_;
};

}  // namespace

QString reversalKey(const QString& projectId, const QString& assetId, qint64 startMs, qint64 endMs) {
    // Project p, asset a and the range 2000 to 5000 give "p/a_2000_5000".
    return projectId + QLatin1Char('/') + assetId + QLatin1Char('_') + QString::number(startMs) + QLatin1Char('_') +
           QString::number(endMs);
}

ReversalRuns& ReversalRuns::instance() {
    // The registry belongs to the application object and is destroyed with it. The guarded pointer
    // then turns null, so a later call does not return a dangling object.
    static QPointer<ReversalRuns> runs;
    if (!runs) runs = new ReversalRuns(QCoreApplication::instance());
    return *runs;
}

std::optional<QFuture<void>> ReversalRuns::running(const QString& key) const {
    const auto found = runs_.constFind(key);
    if (found == runs_.constEnd()) return std::nullopt;
    return found->done;
}

std::optional<double> ReversalRuns::progress(const QString& key) const {
    const auto found = runs_.constFind(key);
    if (found == runs_.constEnd()) return std::nullopt;
    // A run without a fraction yet counts as 0, which keeps it distinct from no run at all.
    return found->progress.value_or(0);
}

void ReversalRuns::add(const QString& key, QFuture<void> done) {
    // Tells apart two runs under one key. If run 2 replaces run 1 before the watcher of run 1 has
    // fired, that watcher finds serial 2 and leaves the entry alone.
    const quint64 serial = ++nextSerial_;
    runs_.insert(key, Run{done, 0.0, serial});
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key, serial] {
        const auto found = runs_.find(key);
        if (found != runs_.end() && found->serial == serial) runs_.erase(found);
        watcher->deleteLater();
        // Sent after the entry is removed, so that listeners asking for the progress get none.
        Q_EMIT changed(key);
    });
    watcher->setFuture(done);
    Q_EMIT changed(key);
}

void ReversalRuns::setProgress(const QString& key, double fraction) {
    const auto found = runs_.find(key);
    // A fraction arriving before the run is added or after it has ended is dropped.
    if (found == runs_.end()) return;
    found->progress = fraction;
    Q_EMIT changed(key);
}

ReverseClipSectionState::ReverseClipSectionState(EditorController* controller, QString segmentId, ReverseServices services,
                                                 QObject* parent)
    : QObject(parent), controller_(controller), segmentId_(std::move(segmentId)), services_(std::move(services)) {
    // The key is worked out at each signal, as the piece's range may have changed. A section thus
    // also follows a job started by another section or for another piece with the same range.
    connect(&ReversalRuns::instance(), &ReversalRuns::changed, this, [this](const QString& changedKey) {
        if (changedKey == key()) Q_EMIT changed();
    });
}

QString ReverseClipSectionState::key() const {
    const std::optional<ReelSegment> piece = pieceOf(controller_, segmentId_);
    if (!piece) return QString();
    return reversalKey(controller_->draft().projectId, piece->assetId, piece->startMs, piece->endMs);
}

std::optional<double> ReverseClipSectionState::progress() const {
    // The registry comes first, so a section rebuilt during a job shows its real fraction. The
    // busy flag covers the time in which the request is still looking things up and has no job.
    if (std::optional<double> running = ReversalRuns::instance().progress(key())) return running;
    if (busy_) return 0.0;
    return std::nullopt;
}

QFuture<bool> ReverseClipSectionState::prepareReverse() {
    if (busy_ || !controller_) return QtFuture::makeReadyFuture(false);
    auto* request = new ReverseRequest(controller_, segmentId_, services_);
    // Set before the request starts: it may end within start(), and its callback must find the
    // flag to clear.
    busy_ = true;
    // The request can outlive this object, so its callback must not hold a plain pointer.
    QPointer<ReverseClipSectionState> self(this);
    request->onEnded([self] {
        if (!self) return;
        self->busy_ = false;
        Q_EMIT self->changed();
    });
    Q_EMIT changed();
    const auto action = [request]() -> QFuture<void> { return request->start(); };
    if (services_.runWithErrorNotice) return services_.runWithErrorNotice(action);
    // Without a notice handler the failure is swallowed here and only shows as false.
    return action().then([] { return true; }).onFailed([] { return false; });
}

void ReverseClipSectionState::switchOff() {
    if (!controller_) return;
    const SourceAdjustments now = controller_->document().adjustmentsFor(segmentId_);
    // Switching on again works out the path anew and, if the file is still there, attaches it
    // without a job.
    controller_->setSourceAdjustments(segmentId_, now.copyWith({.reversed = false}));
}

ReverseClipSection::ReverseClipSection(EditorController* controller, QString segmentId, ReverseServices services,
                                       QWidget* parent)
    : QWidget(parent), controller_(controller), segmentId_(std::move(segmentId)) {
    setObjectName(QStringLiteral("reverseClipSection"));
    const auto l10n = AppLocalizations::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    state_ = new ReverseClipSectionState(controller, segmentId_, std::move(services), this);
    const bool on = controller_ && controller_->document().adjustmentsFor(segmentId_).reversed;
    QPointer<ReverseClipSectionState> state(state_);
    toggle_ = new ToggleRow(l10n->playReverse(), QString(), QIcon(), on, [state](bool value) {
        if (!state) return;
        // Switching on only starts a request; the flag itself is written when the copy is
        // attached.
        if (value) {
            state->prepareReverse();
        } else {
            state->switchOff();
        }
    }, this);
    toggle_->setObjectName(QStringLiteral("reverseToggle"));
    column->addWidget(toggle_);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("reverseProgress"));
    bar_->setRange(0, kBarSteps);
    bar_->setTextVisible(false);
    bar_->setMaximumHeight(6);
    bar_->setAccessibleName(l10n->playReverse());
    column->addWidget(bar_);
    // Caption words are placed by where they fall in the piece played forwards; a piece played
    // backwards has none in the reel, so say so while the switch is on.
    captionsNote_ = new PanelHint(l10n->reversedClipHasNoCaptions(), this);
    captionsNote_->setObjectName(QStringLiteral("reverseCaptionsNote"));
    column->addWidget(captionsNote_);
    connect(state_, &ReverseClipSectionState::changed, this, &ReverseClipSection::refresh);
    // Sets the first visibility of the bar and the note, and picks up a job already running for
    // this range.
    refresh();
}

void ReverseClipSection::refresh() {
    // After a failed request there is neither progress nor flag, so the switch falls back to off.
    const std::optional<double> progress = state_->progress();
    const bool on = controller_ && controller_->document().adjustmentsFor(segmentId_).reversed;
    // While a copy is being made the switch shows the request, not the flag.
    toggle_->setValue(on || progress.has_value());
    setEnabledKeepingFocus(toggle_, !progress.has_value());
    bar_->setVisible(progress.has_value());
    captionsNote_->setVisible(on);
    // A fraction of 0.4 becomes step 400 of 1000; no progress resets the hidden bar to 0.
    bar_->setValue(int(std::lround(progress.value_or(0) * kBarSteps)));
}

}  // namespace cutloom
