/*
 * Runs the scene-cut detection for a reel and shows its progress in a small panel. A run is a
 * chain of steps on the UI thread: detect() fetches the project's assets, asks for the FFmpeg
 * service, hands a copy of the segments to findSceneCuts and places the findings into the draft as
 * it stands by then. Two promises carry a run: the inner one reports success or failure to the
 * error-notice runner, the outer one finishes for the caller once busy is cleared. The panel keeps
 * only widgets and a focus flag, and refreshes them from the state whenever changed() fires.
 */
#include "app/editor/panels/reel/scene_cut_panel.h"

#include "app/analysis/scene_cuts.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/panel_controls.h"
#include "app/editor/panels/reel/when_finished.h"
#include "app/l10n/localizations.h"
#include "app/ui/async_content.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <algorithm>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

namespace cutloom {

SceneCutPanelState::SceneCutPanelState(EditorController& controller, SceneCutServices services, QObject* parent)
    : QObject(parent), controller_(&controller), services_(std::move(services)) {}

// Ends a run that is still going. Both promises are finished here because the steps that would
// finish them hang on watchers owned by this object, which die with it.
SceneCutPanelState::~SceneCutPanelState() {
    if (cancel_) cancel_->cancel();
    for (const std::shared_ptr<QPromise<void>>& p : {running_, done_}) {
        if (p && !p->future().isFinished()) {
            // Cancelled before it is finished, so that the future reads as cancelled and not as a
            // normal end.
            p->future().cancel();
            p->finish();
        }
    }
}

void SceneCutPanelState::setThreshold(double threshold) {
    // The comparison is exact, which works because the panel passes the constants themselves: 6.0
    // is taken, 7.0 is ignored. Choosing the current value emits nothing.
    if (std::find(kThresholds.begin(), kThresholds.end(), threshold) == kThresholds.end() || threshold == threshold_) {
        return;
    }
    threshold_ = threshold;
    emit changed();
}

QFuture<void> SceneCutPanelState::detect() {
    // A call during a run gets a future that is already finished; it does not wait for the run in
    // progress.
    if (busy_ || !controller_) return QtFuture::makeReadyFuture();
    busy_ = true;
    cancel_ = makeCancelToken();
    emit changed();

    QPointer<SceneCutPanelState> self(this);
    // Copied for the whole run: a sensitivity chosen meanwhile counts from the next detection on.
    const double threshold = threshold_;
    const CancelTokenPtr cancel = cancel_;
    // Every way out of the steps below has to finish this promise, since busy is cleared only
    // after the run has ended.
    const auto action = [self, threshold, cancel]() -> QFuture<void> {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        if (self) self->running_ = promise;
        const auto fail = [promise](std::exception_ptr error) {
            promise->setException(error);
            promise->finish();
        };
        // With nothing to work on, the run ends as a success without cuts, and no notice is shown.
        if (!self || !self->controller_ || !self->services_.projectAssets || !self->services_.ffmpeg) {
            promise->finish();
            return promise->future();
        }
        whenFinished<QList<MediaAsset>>(self, self->services_.projectAssets(), [self, threshold, cancel, promise,
                                                                                fail](const QFuture<QList<MediaAsset>>& f) {
            QHash<QString, MediaAsset> assets;
            try {
                // Must come before the results are read: it turns a stored failure into an
                // exception, which fail() passes on. A future that ended without a result leaves
                // the asset map empty and the run goes on.
                rethrowFailure(f);
                if (f.resultCount() > 0) {
                    for (const MediaAsset& a : f.result()) assets.insert(a.id, a);
                }
            } catch (...) {
                fail(std::current_exception());
                return;
            }
            if (!self || !self->controller_) {
                promise->finish();
                return;
            }
            std::shared_ptr<const FfmpegService> ffmpeg;
            try {
                ffmpeg = self->services_.ffmpeg();
            } catch (...) {
                fail(std::current_exception());
                return;
            }
            // A copy, because the user may edit the reel while FFmpeg works.
            const std::vector<ReelSegment> read = self->controller_->draft().segments;
            whenFinished<SceneCutFindings>(
                self, findSceneCuts(ffmpeg, read, assets, threshold, cancel),
                [self, promise, fail](const QFuture<SceneCutFindings>& found) {
                    SceneCutFindings findings;
                    try {
                        rethrowFailure(found);
                        if (found.resultCount() == 0) {  // stopped: nothing to place
                            promise->finish();
                            return;
                        }
                        findings = found.result();
                    } catch (...) {
                        fail(std::current_exception());
                        return;
                    }
                    if (self && self->controller_) {
                        EditorController& c = *self->controller_;
                        // Cut into the reel as it is now: edits made during the detection stay.
                        const SceneCutPlacement placed = placeSceneCuts(c.draft(), c.document(), findings);
                        // Findings that change nothing are not committed, so they leave no empty
                        // undo step.
                        if (placed.changed) c.commit(EditorSnapshot::create(placed.draft, placed.document));
                        if (self->services_.notice) {
                            // The second count is read after the commit and includes edits made
                            // during the run: 3 segments read, one split in two and one added
                            // meanwhile give 3 and 5.
                            self->services_.notice(defaultLocalizations()->segmentsBeforeAfter(
                                qint64(findings.read.size()), qint64(c.draft().segments.size())));
                        }
                    }
                    promise->finish();
                });
        });
        return promise->future();
    };
    QFuture<bool> run;
    if (services_.runWithErrorNotice) {
        run = services_.runWithErrorNotice(action);
    } else {
        // The future itself, so that a failed or cancelled run answers too.
        run = action().then([](QFuture<void> finished) {
            // waitForFinished rethrows the failure held by the future; here it becomes false, so
            // without a notice runner a failure is not shown.
            try {
                finished.waitForFinished();
            } catch (...) {
                return false;
            }
            return !finished.isCanceled();
        });
    }
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    done_ = done;
    // The outcome is ignored: success, failure and cancellation all clear busy. The watcher
    // answers through the event loop, so busy is still set when detect() returns, even if the run
    // ended at once. The outer promise finishes last, so whoever waits on it finds the state idle.
    whenFinished<bool>(this, run, [self, done](const QFuture<bool>&) {
        if (self) {
            self->busy_ = false;
            emit self->changed();
        }
        done->finish();
    });
    return done->future();
}

SceneCutPanel::SceneCutPanel(SceneCutPanelState& state, QWidget* parent) : QWidget(parent), state_(&state) {
    setObjectName(QStringLiteral("sceneCutPanel"));
    connect(&state, &SceneCutPanelState::changed, this, &SceneCutPanel::showState);
    build();
}

// Also rebuilds a panel already in use. The old layout has to go before a new one can be set, and
// deleting it does not delete the widgets it arranged, so these are removed separately. The
// closing showState() brings a panel opened in the middle of a run up to date.
void SceneCutPanel::build() {
    delete layout();
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
    const auto l10n = AppLocalizations::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new PanelHint(l10n->cutsMainClipScene(), this));

    QPointer<SceneCutPanelState> state = state_;
    // A lower threshold reports more cuts, so the low sensitivity pairs with 18 and the high one
    // with 6.
    const QList<std::pair<double, QString>> choices{{SceneCutPanelState::kThresholds[0], l10n->sceneSensitivityLow()},
                                                    {SceneCutPanelState::kThresholds[1], l10n->sceneSensitivityMedium()},
                                                    {SceneCutPanelState::kThresholds[2], l10n->sceneSensitivityHigh()}};
    sensitivity_ = makeChoiceRow<double>(l10n->sceneSensitivity(),
                                         state ? state->threshold() : SceneCutPanelState::kDefaultThreshold, choices,
                                         [state](double t) {
                                             if (state) state->setThreshold(t);
                                         },
                                         this);
    sensitivity_->setObjectName(QStringLiteral("sceneSensitivity"));
    column->addWidget(sensitivity_);

    auto* line = new QWidget(this);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    detect_ = new QPushButton(shellIcon(QStringLiteral("movie_filter"), theme::accent), l10n->cutSceneChanges(), line);
    detect_->setObjectName(QStringLiteral("detectSceneCuts"));
    connect(detect_, &QPushButton::clicked, this, [state] {
        if (state) state->detect();
    });
    spinner_ = new ProgressSpinner(16, 2, line);
    spinner_->setObjectName(QStringLiteral("sceneCutSpinner"));
    row->addWidget(spinner_);
    row->addWidget(detect_, 1);
    column->addWidget(line);
    showState();
}

void SceneCutPanel::showState() {
    const bool busy = state_ && state_->isBusy();
    if (detect_) {
        // A disabled button hands the keyboard focus to whatever comes next (out of the pane, as
        // likely as not): while the run lasts the panel holds it, and gives it back to the button.
        if (busy && detect_->hasFocus()) {
            focusOnDetect_ = true;
            setFocus(Qt::OtherFocusReason);
        }
        // Comes between the two focus steps: the focus must leave before the button is disabled,
        // and a disabled button could not take it back.
        detect_->setEnabled(state_ && !busy);
        if (!busy && focusOnDetect_) {
            focusOnDetect_ = false;
            // Given back only if the panel still holds the focus; a user who moved on during the
            // run is not pulled back.
            if (hasFocus()) detect_->setFocus(Qt::OtherFocusReason);
        }
        // While busy the spinner stands in for the icon.
        detect_->setIcon(busy ? QIcon() : shellIcon(QStringLiteral("movie_filter"), theme::accent));
    }
    if (spinner_) spinner_->setVisible(busy);
    if (sensitivity_ && state_) sensitivity_->setCurrent(QVariant::fromValue(state_->threshold()));
}

void SceneCutPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The texts are set only while building, so a new language needs new widgets. The threshold
    // and a running detection live in the state and are unaffected.
    if (event->type() == QEvent::LanguageChange) build();
}

}  // namespace cutloom
