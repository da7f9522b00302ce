/*
 * Edits the three beauty amounts of one segment and starts the face analysis they depend on. A
 * slider change goes through applyAmounts(), which commits it and, when beauty has just become
 * active, looks in the face cache and enqueues an analysis if this segment has no entry. refresh()
 * brings the settings, the running job and the cached tracks together on screen; it runs at
 * construction, on queue changes and after a successful cache read. Those reads are asynchronous,
 * so tracksKey_ decides when a new one is due and tracksRead_ which answer still counts.
 */
#include "app/editor/panels/inspectors/beauty_controls.h"

#include "app/analysis/analysis_providers.h"
#include "app/analysis/face_ellipses.h"
#include "app/core/provider_container.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/panel_controls.h"
#include "app/analysis/face_reframe_service.h"
#include "app/l10n/catalogue_texts.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace cutloom {

namespace {

// The bar takes whole numbers while a job reports a fraction, so a progress of 0.425 is shown as
// step 425 of 1000.
constexpr int kBarSteps = 1000;

// Null stands for "no face cache", whether the container is missing or the provider throws; each
// caller checks for it and gives up quietly.
std::shared_ptr<BeautyFaceTracker> trackerOf(ProviderContainer* container) {
    if (!container) return nullptr;
    try {
        return container->read(beautyFaceTrackerProvider);
    } catch (...) {
        // Without the database (a bare test window) there is no face cache to read.
        return nullptr;
    }
}

}  // namespace

// Gives the job title as text in the current language, the form in which runningAnalysis()
// compares it with the queue's snapshots.
QString BeautyControls::faceAnalysisTitle(const ReelDraft& draft) {
    return currentText(faceAnalysisJobTitle(draft.title));
}

BeautyControls::BeautyControls(EditorController* controller, QString segmentId, ProviderContainer* container, QWidget* parent)
    : QWidget(parent), controller_(controller), segmentId_(std::move(segmentId)), container_(container) {
    setObjectName(QStringLiteral("beautyControls"));
    const auto l10n = AppLocalizations::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // If the queue cannot be had, jobs_ stays null: the sliders still edit the amounts, but no
    // progress is shown and no analysis starts.
    if (container_) {
        try {
            jobs_ = container_->read(jobQueueProvider).get();
        } catch (...) {
            jobs_ = nullptr;
        }
    }
    const BeautySettings now = settings();
    const QString labels[3] = {l10n->smoothSkin(), l10n->brightenFace(), l10n->reduceShine()};
    const int values[3] = {now.smoothSkin, now.brightenFace, now.reduceShine};
    // These three arrays, the choice by index in the callback and the setValue calls in refresh()
    // share one order: smooth, brighten, shine. Changing it in one place alone would tie a slider
    // to the wrong amount.
    const char* names[3] = {"beautySmooth", "beautyBrighten", "beautyShine"};
    QPointer<BeautyControls> self(this);
    for (int i = 0; i < 3; ++i) {
        const QString label = labels[i];
        sliders_[i] = new LabeledSlider(
            label, values[i], 0, 100,
            [self, i, label](double v) {
                if (!self) return;
                // Starts from the settings now in the document, so moving one slider keeps the
                // other two amounts.
                BeautySettings next = self->settings();
                const int amount = int(std::lround(v));
                (i == 0 ? next.smoothSkin : i == 1 ? next.brightenFace : next.reduceShine) = amount;
                self->applyAmounts(next, label);
            },
            [](double v) { return QString::number(std::lround(v)); }, 100, this);
        sliders_[i]->setObjectName(QString::fromLatin1(names[i]));
        column->addWidget(sliders_[i]);
    }
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("beautyAnalysisProgress"));
    progress_->setRange(0, kBarSteps);
    progress_->setTextVisible(false);
    progress_->setMaximumHeight(6);
    progress_->setAccessibleName(l10n->faceAnalysisJobTitle());
    column->addWidget(progress_);
    status_ = new PanelHint(QString(), this);
    status_->setObjectName(QStringLiteral("beautyStatus"));
    column->addWidget(status_);
    auto* row = new ActionButtonRow({{l10n->faceAnalysisJobTitle(), [self] {
                                          if (self && self->controller_) {
                                              self->startFaceAnalysis(self->controller_->draft(), self->controller_->document());
                                          }
                                      }}},
                                    this);
    analyseRow_ = row;
    // value(0) gives null for an empty list instead of failing, hence the test before naming the
    // button.
    analyse_ = row->buttons().value(0);
    if (analyse_) analyse_->setObjectName(QStringLiteral("beautyAnalyse"));
    column->addWidget(row);
    column->addWidget(new PanelHint(l10n->beautyFacesOnlyHint(), this));

    if (jobs_) connect(jobs_, &JobQueue::changed, this, &BeautyControls::refresh);
    refresh();
}

// Falls back to default settings when the controller is gone, so callers need no check of their
// own.
BeautySettings BeautyControls::settings() const {
    return controller_ ? controller_->document().adjustmentsFor(segmentId_).beauty : BeautySettings();
}

// Finds this draft's active face analysis, if there is one. The title is matched as well as the
// kind, so an analyze job with another title is not taken for it; if two match, the one started
// first is returned.
std::optional<JobSnapshot> BeautyControls::runningAnalysis() const {
    if (!jobs_ || !controller_) return std::nullopt;
    const ReelDraft& draft = controller_->draft();
    const QString title = faceAnalysisTitle(draft);
    const QList<JobSnapshot> all = jobs_->snapshotsFor(draft.id);
    // Newest first: the first one started is the last of them.
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (isJobActive(*it) && it->kind == JobKind::analyze && it->title == title) return *it;
    }
    return std::nullopt;
}

// Builds a text that changes whenever the cached tracks may have to be read again. Segment s1 of
// asset a7 from 0 to 4000 ms, with two finished jobs, gives "s1@a7:0-4000,2"; trimming the segment
// or finishing a third job changes it.
QString BeautyControls::tracksKey() const {
    if (!controller_) return QString();
    QStringList parts;
    for (const ReelSegment& s : beautySources(controller_->draft(), controller_->document())) {
        parts << s.id + QLatin1Char('@') + s.assetId + QLatin1Char(':') + QString::number(s.startMs) + QLatin1Char('-') +
                     QString::number(s.endMs);
    }
    // A finished job may have added tracks without any change to the segments, so the count is
    // part of the key.
    int finished = 0;
    if (jobs_) {
        for (const JobSnapshot& j : jobs_->snapshotsFor(controller_->draft().id)) {
            if (isJobFinished(j) && (j.kind == JobKind::analyze || j.kind == JobKind::render)) ++finished;
        }
    }
    parts << QString::number(finished);
    return parts.join(QLatin1Char(','));
}

void BeautyControls::loadTracks() {
    const std::shared_ptr<BeautyFaceTracker> tracker = trackerOf(container_);
    if (!tracker || !controller_) return;
    // Reads can overlap. If a second starts while the first is pending, the counter is 2 when the
    // answer numbered 1 arrives, and that stale answer is dropped.
    const int read = ++tracksRead_;
    QPointer<BeautyControls> self(this);
    // Taking the future rather than its value lets the callback run after a failed read too;
    // result() then throws inside the try. Passing this as context runs it on the widget's thread.
    tracker->trackPieces(controller_->draft(), controller_->document()).then(this, [self, read](QFuture<BeautyPlans> done) {
        if (!self || read != self->tracksRead_) return;
        try {
            self->tracks_ = done.result();
        } catch (...) {
            // Unreadable: the tracks stay unknown, and no need-analysis hint is shown.
            return;
        }
        self->refresh();
    });
}

void BeautyControls::refresh() {
    if (!controller_) return;
    const BeautySettings now = settings();
    sliders_[0]->setValue(now.smoothSkin);
    sliders_[1]->setValue(now.brightenFace);
    sliders_[2]->setValue(now.reduceShine);
    const QString key = tracksKey();
    if (key != tracksKey_) {
        // Stored before the read starts, so the refresh() at the end of that read finds the key
        // unchanged and does not start another.
        tracksKey_ = key;
        loadTracks();
    }
    const auto l10n = AppLocalizations::of(this);
    const std::optional<JobSnapshot> job = runningAnalysis();
    // Three cases are kept apart: tracks_ unset means the cache has not been read, a null track
    // means it has no entry for this segment, and an entry with empty tracks means the analysis
    // found no face.
    const FaceEllipsePlan* track = tracks_ ? findBySegment(*tracks_, segmentId_) : nullptr;
    // Holds only once a read has succeeded, so the hint and the button do not flash up while the
    // cache is still being read.
    const bool needsAnalysis = !job && now.isActive() && tracks_ && !track;
    const bool noFace = !job && !needsAnalysis && now.isActive() && track && track->tracks.empty();
    progress_->setVisible(job.has_value());
    if (job) progress_->setValue(int(std::lround(job->progress.value_or(0) * kBarSteps)));
    QString status;
    if (job) {
        // A job without a message, or with an empty one, is shown by the general analysis title
        // instead.
        status = job->message.value_or(QString()).isEmpty() ? l10n->faceAnalysisJobTitle() : *job->message;
    } else if (needsAnalysis) {
        status = l10n->facesNotAnalysed();
    } else if (noFace) {
        status = l10n->noFacesDetected();
    }
    status_->label()->setText(status);
    status_->setVisible(!status.isEmpty());
    analyseRow_->setVisible(needsAnalysis);
}

// Commits the amounts, then starts an analysis only on the step from inactive to active; while
// beauty stays active, further slider moves just commit.
void BeautyControls::applyAmounts(const BeautySettings& next, const QString& sliderLabel) {
    if (!controller_) return;
    // Taken before the commit, since afterwards the document would already hold the new amounts
    // and the step to active could not be seen.
    const SourceAdjustments before = controller_->document().adjustmentsFor(segmentId_);
    const bool wasActive = before.beauty.isActive();
    // The segment's other adjustments are carried over by the copy. The slider's label ends the
    // key, so each slider commits under its own.
    controller_->setSourceAdjustments(segmentId_, before.copyWith({.beauty = next}), segmentId_ + QStringLiteral("-bty-") + sliderLabel);
    if (wasActive || !next.isActive() || runningAnalysis()) return;
    // Just switched on: start the analysis unless the cache has this piece's track.
    const std::shared_ptr<BeautyFaceTracker> tracker = trackerOf(container_);
    if (!tracker) return;
    // Copies, because the callback runs later: an analysis started there works on the draft and
    // document as they were when beauty was switched on.
    const ReelDraft draft = controller_->draft();
    const ReelDocument document = controller_->document();
    QPointer<BeautyControls> self(this);
    const QString id = segmentId_;
    tracker->trackPieces(draft, document).then(this, [self, draft, document, id](QFuture<BeautyPlans> done) {
        if (!self) return;
        BeautyPlans cached;
        try {
            cached = done.result();
        } catch (...) {
            // The cache could not be read: analyse, which reports its own failure.
        }
        // After a failed read cached is still empty, so the segment counts as missing. An entry
        // without faces counts as present and is not analysed again. The queue is asked once more
        // because a job may have started during the read.
        if (!findBySegment(cached, id) && !self->runningAnalysis()) self->startFaceAnalysis(draft, document);
    });
}

// Does not itself look for a running analysis, so callers must: applyAmounts() asks just before
// the call, and refresh() shows the button only while no such job is active.
void BeautyControls::startFaceAnalysis(const ReelDraft& draft, const ReelDocument& document) {
    const std::shared_ptr<BeautyFaceTracker> tracker = trackerOf(container_);
    if (!jobs_ || !tracker) return;
    jobs_->enqueue(JobKind::analyze, faceAnalysisJobTitle(draft.title), draft.id,
                   beautyTrackingJobBody(tracker, draft, document));
}

}  // namespace cutloom
