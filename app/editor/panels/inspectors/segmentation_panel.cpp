/*
 * Makes, shows and removes the subject mask of one video clip. The switch and the button call the
 * panel's state object, which starts a request; the request looks up the project, has the mask
 * made and commits it onto the clip. Progress travels back through an application-wide registry:
 * the request writes a fraction under the key of its draft and clip, the registry signals the key,
 * and the state object with that key passes the signal on so that its panel refreshes. The
 * registry also owns the requests, which is why they do not depend on a panel staying open.
 */
#include "app/editor/panels/inspectors/segmentation_panel.h"

#include "app/analysis/subject_segmentation.h"
#include "app/core/app_failure.h"
#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/inspectors/focus_keeping.h"
#include "app/editor/panels/panel_controls.h"
#include "app/editor/preview/overlay_keying.h"
#include "app/l10n/enum_label.h"
#include "app/l10n/catalogue_texts.h"
#include "app/l10n/localizations.h"
#include "app/tools/job_queue.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

// Resolution of the progress bar: a fraction of 0.4256 becomes step 426, so progress of less than
// one percent still moves it.
constexpr int kBarSteps = 1000;

// Gives null for a missing container as well as for a provider that throws, so callers need a null
// check but no try block of their own.
template <class T>
std::shared_ptr<T> readOrNull(ProviderContainer* container, const Provider<T>& provider) {
    if (!container) return nullptr;
    try {
        return container->read(provider);
    } catch (...) {
        // Without the database (a bare test window) there is no setting and no queue to read.
        return nullptr;
    }
}

// A directory at the path counts as missing too, since isFile() accepts files only.
bool maskFileMissing(const SubjectMask& mask) { return !QFileInfo(mask.path).isFile(); }

// One press of the switch or the button, from the project's look-up to the commit. Lives beside the
// registry (not in the panel, which may be rebuilt meanwhile) and deletes itself when it has ended.
class SegmentationRequest : public QObject {
public:
    // The registry becomes the parent, so a request still running when the registry is destroyed
    // goes with it. The watcher is connected before it is given a future; otherwise the end of a
    // job that is already done could be missed.
    SegmentationRequest(EditorController* controller, QString clipId, SegmentationServices services, QString key,
                        QPointer<SegmentationPanelState> shown)
        : QObject(&SegmentationRuns::instance()), controller_(controller), clipId_(std::move(clipId)),
          services_(std::move(services)), key_(std::move(key)), shown_(shown) {
        promise_.start();
        connect(&watcher_, &QFutureWatcherBase::finished, this, [this] { guarded([this] { maskEnded(); }); });
    }

    // Registers progress 0 before the look-up begins, because loadAsset() takes a registered key
    // as the sign that a request runs. The look-up itself is guarded, so a failure in it comes out
    // of the returned future and is not thrown at the caller.
    QFuture<void> start() {
        QFuture<void> result = promise_.future();
        SegmentationRuns::instance().setProgress(key_, 0.0);
        guarded([this] { lookUp(); });
        return result;
    }

private:
    // Each step of the request enters through here. Two of them are called by Qt, where an
    // exception would have no caller to catch it; this turns it into the failure of the future.
    void guarded(const std::function<void()>& step) {
        try {
            step();
        } catch (...) {
            end(std::current_exception());
        }
    }
    // Closes the request once; a repeated call stops at the flag. Progress is cleared before the
    // promise finishes, so code waiting on the future already finds the key free for a new
    // request. deleteLater() keeps the object alive until the running step has returned, since the
    // steps call this from within the object's own code.
    void end(std::exception_ptr error = nullptr) {
        if (ended_) return;
        ended_ = true;
        SegmentationRuns::instance().setProgress(key_, std::nullopt);
        if (error) promise_.setException(error);
        promise_.finish();
        deleteLater();
    }

    void lookUp() {
        if (!controller_ || !selectedVideoClip(controller_, clipId_)) {
            throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::maskWasntCreated));
        }
        std::shared_ptr<ProjectRepository> projects = readOrNull(services_.container, projectRepositoryProvider);
        // Ends without an error: with no repository there is no project folder in which to make a
        // mask.
        if (!projects) return end();
        // Bound to this object, the continuation runs on its thread and is dropped if it dies
        // first. It takes the future instead of the project, so a failed query throws from
        // result() inside the guard.
        projects->projectById(controller_->draft().projectId).then(this, [this](QFuture<std::optional<Project>> project) {
            guarded([this, project] { make(project.result()); });
        });
    }

    void make(const std::optional<Project>& project) {
        // Nothing to do once the project is gone or nobody looks any more.
        if (!project || !shown_ || !controller_) return end();
        // Read again, because the clip may have been edited or deleted while the query ran.
        const std::optional<VideoClip> clip = selectedVideoClip(controller_, clipId_);
        if (!clip) throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::maskWasntCreated));
        const QString key = key_;
        // The progress callback captures a copy of the key and not the request, so it does not
        // depend on how long the request lives.
        watcher_.setFuture(createSubjectMask(QDir(project->rootPath).filePath(QStringLiteral("cache")), project->id,
                                             readOrNull(services_.container, jobQueueProvider).get(),
                                             [key](double fraction) { SegmentationRuns::instance().setProgress(key, fraction); },
                                             readOrNull(services_.container, segmentationJobProvider), *clip));
    }

    void maskEnded() {
        // Finished already: a failure comes out of result().
        const SubjectMask mask = watcher_.future().result();
        if (!controller_) return end();
        // The clip as it is now: what was edited meanwhile stays.
        const std::optional<VideoClip> clip = selectedVideoClip(controller_, clipId_);
        if (!clip) throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::maskWasntCreated));
        // Applied before end(): clearing the progress there makes the panel refresh, and that
        // refresh has to find the new mask on the clip.
        controller_->applyDocumentChange(clip->copyWith({.subjectMask = std::optional<SubjectMask>(mask)}));
        end();
    }

    QPointer<EditorController> controller_;
    QString clipId_;
    SegmentationServices services_;
    QString key_;
    // Consulted only before the job is started; from then on the panel may go away without ending
    // the request.
    QPointer<SegmentationPanelState> shown_;
    QPromise<void> promise_;
    QFutureWatcher<SubjectMask> watcher_;
    bool ended_ = false;
};

}  // namespace

QString segmentEngineLabel(SegmentEngine engine) { return enumLabel(engine).value_or(enumName(engine)); }

// Returns a copy, so later edits do not reach what a caller holds; steps that wait in between have
// to ask again. A null controller gives the same answer as a deleted clip.
std::optional<VideoClip> selectedVideoClip(const EditorController* controller, const QString& clipId) {
    if (!controller) return std::nullopt;
    for (const VideoClip& v : controller->document().videos) {
        if (v.id == clipId) return v;
    }
    return std::nullopt;
}

SegmentationRuns& SegmentationRuns::instance() {
    // The registry is a child of the application object and dies with it. The guarded pointer then
    // turns null, and the next call builds a new registry instead of using a dangling one.
    static QPointer<SegmentationRuns> runs;
    if (!runs) runs = new SegmentationRuns(QApplication::instance());
    return *runs;
}

// Draft "d1" and clip "c7" give "d1/c7", so clips with the same id in two drafts keep separate
// progress. Without a controller the first part is empty.
QString SegmentationRuns::keyOf(const EditorController* controller, const QString& clipId) {
    return (controller ? controller->draft().id : QString()) + QLatin1Char('/') + clipId;
}

// A fraction is limited to 0 to 1 (1.7 is stored as 1.0); no value removes the key. Removing a key
// that is not there skips the signal, as nothing has changed for a panel.
void SegmentationRuns::setProgress(const QString& key, std::optional<double> fraction) {
    if (fraction) {
        runs_.insert(key, std::clamp(*fraction, 0.0, 1.0));
    } else if (runs_.remove(key) == 0) {
        return;
    }
    Q_EMIT changed(key);
}

// ---------------------------------------------------------------- state

SegmentationPanelState::SegmentationPanelState(EditorController* controller, QString clipId, SegmentationServices services,
                                               QObject* parent)
    : QObject(parent), controller_(controller), clipId_(std::move(clipId)), services_(std::move(services)),
      key_(SegmentationRuns::keyOf(controller, clipId_)) {
    // The registry signals for the requests of all clips, so other keys are filtered out here.
    connect(&SegmentationRuns::instance(), &SegmentationRuns::changed, this, [this](const QString& changedKey) {
        if (changedKey == key_) Q_EMIT changed();
    });
}

std::optional<double> SegmentationPanelState::progress() const { return SegmentationRuns::instance().progress(key_); }

std::optional<QString> SegmentationPanelState::unavailableReason() const {
    if (const std::shared_ptr<SegmentationJob> job = readOrNull(services_.container, segmentationJobProvider)) {
        return job->unavailableReason();
    }
    // A job that cannot be read counts as a missing program, so the panel blocks new masks in that
    // case as well.
    return defaultLocalizations()->segmentProgramNotFound();
}

SegmentEngine SegmentationPanelState::engineInEffect() const {
    const std::shared_ptr<SegmentationJob> job = readOrNull(services_.container, segmentationJobProvider);
    return segmentEngineInEffect(job ? job->engine() : SegmentEngine::auto_);
}

QFuture<bool> SegmentationPanelState::loadAsset() {
    // Allows one request per key, even when the running one was started by an earlier panel for
    // the same clip.
    if (progress() || !controller_) return QtFuture::makeReadyFuture(false);
    auto* request = new SegmentationRequest(controller_, clipId_, services_, key_, this);
    const auto action = [request]() -> QFuture<void> { return request->start(); };
    // The helper receives the action unstarted, runs it and reports the outcome. Without a helper
    // the failure is only turned into false and no notice appears.
    if (services_.runWithErrorNotice) return services_.runWithErrorNotice(action);
    return action().then([] { return true; }).onFailed([] { return false; });
}

void SegmentationPanelState::removeMask() {
    const std::optional<VideoClip> clip = selectedVideoClip(controller_, clipId_);
    // Leaving early when there is no mask avoids an undo step that changes nothing.
    if (!clip || !clip->subjectMask) return;
    // The outer optional says that the field is to change, the empty inner one is its new value. A
    // single empty optional would mean leaving the mask as it is.
    controller_->applyDocumentChange(clip->copyWith({.subjectMask = std::optional<std::optional<SubjectMask>>(std::optional<SubjectMask>())}));
}

// ---------------------------------------------------------------- view

SegmentationPanel::SegmentationPanel(EditorController* controller, QString clipId, SegmentationServices services,
                                     QWidget* parent)
    : QWidget(parent), controller_(controller), clipId_(std::move(clipId)) {
    setObjectName(QStringLiteral("segmentationPanel"));
    const auto l10n = AppLocalizations::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // Has to exist before the switch, whose subtitle asks it for the engine in effect.
    state_ = new SegmentationPanelState(controller, clipId_, std::move(services), this);
    const std::optional<VideoClip> clip = selectedVideoClip(controller_, clipId_);
    QPointer<SegmentationPanelState> state(state_);
    toggle_ = new ToggleRow(l10n->removeBackgroundAI(), l10n->noGreenScreenNeeded(segmentEngineLabel(state_->engineInEffect())),
                            shellIcon(QStringLiteral("face"), theme::accent), clip && clip->subjectMask, [state](bool on) {
                                if (!state) return;
                                if (on) {
                                    state->loadAsset();
                                } else {
                                    state->removeMask();
                                }
                            }, this);
    toggle_->setObjectName(QStringLiteral("segmentationToggle"));
    column->addWidget(toggle_);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("segmentationProgress"));
    bar_->setRange(0, kBarSteps);
    bar_->setTextVisible(false);
    bar_->setMaximumHeight(6);
    bar_->setAccessibleName(l10n->removeBackgroundAI());
    column->addWidget(bar_);
    reason_ = new PanelHint(QString(), this);
    reason_->setObjectName(QStringLiteral("segmentationReason"));
    column->addWidget(reason_);

    staleRow_ = new QWidget(this);
    auto* staleColumn = new QVBoxLayout(staleRow_);
    staleColumn->setContentsMargins(0, 0, 0, 0);
    staleColumn->setSpacing(4);
    stale_ = new PanelHint(QString(), staleRow_);
    stale_->setObjectName(QStringLiteral("segmentationStale"));
    staleColumn->addWidget(stale_);
    regenerate_ = new QPushButton(l10n->processAgain(), staleRow_);
    regenerate_->setObjectName(QStringLiteral("segmentationRegenerate"));
    // Keeps Enter in a surrounding dialog from pressing this button.
    regenerate_->setAutoDefault(false);
    staleColumn->addWidget(regenerate_, 0, Qt::AlignLeading);
    connect(regenerate_, &QPushButton::clicked, this, [state] {
        if (state) state->loadAsset();
    });
    column->addWidget(staleRow_);

    // Only the progress of the clip's own request arrives here. After other edits of the clip,
    // refresh() has to be called from outside.
    connect(state_, &SegmentationPanelState::changed, this, &SegmentationPanel::refresh);
    refresh();
}

void SegmentationPanel::refresh() {
    const auto l10n = AppLocalizations::of(this);
    const std::optional<VideoClip> clip = selectedVideoClip(controller_, clipId_);
    const std::optional<double> progress = state_->progress();
    const std::optional<QString> reason = state_->unavailableReason();
    const bool hasMask = clip && clip->subjectMask;
    const bool gone = hasMask && maskFileMissing(*clip->subjectMask);
    // The file check comes first: a missing file makes the mask stale without comparing it to the
    // clip, and its text wins when both problems hold.
    const bool stale = hasMask && (gone || !validSubjectMask(*clip));
    const bool busy = progress.has_value();
    // While a mask is being made the switch shows the request, not the clip.
    toggle_->setValue(hasMask || busy);
    // An existing mask keeps the switch usable without an engine, because removing needs none.
    // Turning it on does need one.
    setEnabledKeepingFocus(toggle_, !busy && (hasMask || !reason));
    toggle_->setToolTip(reason && !hasMask ? *reason : QString());
    bar_->setVisible(busy);
    bar_->setValue(int(std::lround(progress.value_or(0) * kBarSteps)));
    reason_->label()->setText(reason.value_or(QString()));
    reason_->setVisible(reason && !hasMask);
    stale_->label()->setText(gone ? l10n->maskFileMissing() : l10n->clipChangedMaskNeedsRemake());
    staleRow_->setVisible(stale);
    // Making the mask again needs an engine even though the clip has a mask, so a reason disables
    // this button where it would not disable the switch. The reason goes into the tooltip because
    // the hint above is hidden while there is a mask.
    setEnabledKeepingFocus(regenerate_, !busy && !reason);
    regenerate_->setToolTip(reason.value_or(QString()));
}

}  // namespace cutloom
