/*
 * Shows how far the transcription of an asset has come and starts the work that the card's button
 * offers. AssetTranscriptionStatus::refresh() runs when the job queue, the model setting or the
 * input changes and when the widget is shown; it gets a Shown value from decide() and rebuilds the
 * card only if that value is new. The button leads through runAction() to AI clipping or to
 * transcribeAssetEnsuringModel(). The latter queues the transcription when a usable model is
 * installed, and otherwise makes it follow a model download. Nothing is reported back to the
 * widget directly: the card learns of the new jobs through the queue's changed signal.
 */
#include "app/projects/asset_transcription_status.h"

#include "app/captions/whisper_model_store.h"
#include "app/captions/whisper_service.h"
#include "app/core/logging.h"
#include "app/core/provider_container.h"
#include "app/data/app_settings.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/l10n/catalogue_texts.h"
#include "app/projects/reel_start_actions.h"
#include "app/tools/job_queue.h"
#include "app/tools/tool_providers.h"
#include "app/captions/whisper_providers.h"
#include "app/ui/dialogs.h"
#include "app/ui/shared_cards.h"
#include "app/ui/theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

const Logger& log() {
    static const Logger logger(QStringLiteral("AssetTranscriptionStatus"));
    return logger;
}

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(alpha);
    return colour;
}

qint64 percentOf(const std::optional<double>& progress) {
    // A missing progress counts as 0, and values outside the range are clamped: 0.426 gives 43,
    // 1.2 gives 100.
    return qRound64(std::clamp(progress.value_or(0.0), 0.0, 1.0) * 100);
}

// A progress at the resolution the bar shows, so that a finer step rebuilds nothing.
std::optional<double> barProgress(const std::optional<double>& progress) {
    // No progress stays no progress here, unlike in percentOf(). Steps are thousandths: 0.4261 and
    // 0.4264 both become 0.426, so the two Shown values compare equal.
    if (!progress) return std::nullopt;
    return qRound(std::clamp(*progress, 0.0, 1.0) * 1000) / 1000.0;
}

// The model a download fetches for the chosen one: small stands in for base.
WhisperModel modelToDownload(WhisperModel chosen) {
    return chosen == WhisperModel::base ? WhisperModel::small : chosen;
}

// The newest active download of `model` in the queue, or none.
std::optional<JobSnapshot> activeModelDownload(const JobQueue& jobs, WhisperModel model) {
    // Downloads of all models share one queue key, so the title has to tell them apart.
    const QString title = whisperModelDownloadTitle(model);
    for (const JobSnapshot& s : jobs.snapshotsFor(QString::fromLatin1(kWhisperModelsJobKey))) {
        if (isJobActive(s) && s.title == title) return s;
    }
    return std::nullopt;
}

// Queues the asset's transcription once the download job `jobId` has ended, when the model is
// installed by then. The watch ends with the job (or with the queue).
void transcribeAfterDownload(ProviderContainer* container, const std::shared_ptr<JobQueue>& jobs, const QString& jobId,
                             const MediaAsset& asset, const QString& language, WhisperModel model) {
    // The lambda must end its own connection, which exists only after connect() has returned; the
    // shared pointer lets it read the handle assigned later.
    auto connection = std::make_shared<QMetaObject::Connection>();
    // The lambda captures this plain pointer and not the shared one: stored in the queue's own
    // connection, a shared pointer would keep the queue alive through itself.
    JobQueue* queue = jobs.get();
    *connection = QObject::connect(queue, &JobQueue::changed, queue, [=] {
        const std::optional<JobSnapshot> job = queue->snapshot(jobId);
        // A job that the queue no longer knows counts as ended, so the watch cannot wait for it
        // forever.
        if (job && isJobActive(*job)) return;
        // Disconnected before anything is queued: queueing changes the queue, and a second run of
        // this lambda would queue the transcription twice.
        QObject::disconnect(*connection);
        // The installed model decides, not the job's status, so a failed or cancelled download
        // queues nothing.
        if (container->read(whisperModelStoreProvider)->stateOf(model) != ModelState::installed) return;
        container->read(whisperServiceProvider)->enqueueTranscription(asset, language, model);
    });
}

}  // namespace

void transcribeAssetEnsuringModel(QWidget* context, ProviderContainer& container, const MediaAsset& asset) {
    const auto store = container.read(whisperModelStoreProvider);
    const auto settings = container.read(shellSettingsProvider);
    const AppSettings typed = typedSettings(*settings, {setting_keys::whisperModel, setting_keys::whisperLanguage});
    const QString language = typed.whisperLanguage;
    // The result may still be a model that is not installed, hence the check of its state below.
    const WhisperModel picked = store->pickInstalled(typed.whisperModel);
    if (store->stateOf(picked) == ModelState::installed) {
        const auto service = container.read(whisperServiceProvider);
        // The job's own outcome shows on the status; only a refused queueing is a failure here.
        runWithErrorNotice(context, [service, asset, language, picked] {
            // A future that is already finished on return is passed on, so a refusal reaches the
            // notice. A job still pending is replaced by a finished future, so its later failure
            // raises no notice here.
            QFuture<void> job = service->enqueueTranscription(asset, language, picked);
            return job.isFinished() ? job : QtFuture::makeReadyFuture();
        });
        return;
    }
    // Starts from the model set by the user, not from the picked one: with base chosen and nothing
    // usable installed, small is fetched.
    const WhisperModel model = modelToDownload(typed.whisperModel);
    // The callbacks below run after this function has returned and hold the container by pointer,
    // so it must outlive the jobs queued here.
    ProviderContainer* owner = &container;
    const auto jobs = container.read(jobQueueProvider);
    // Two downloads of one model would write the same partial file: the second request waits for
    // the first one instead.
    if (const std::optional<JobSnapshot> running = activeModelDownload(*jobs, model)) {
        log().info(QStringLiteral("a download of %1 already runs; the transcription of %2 follows it")
                       .arg(whisperModelId(model), asset.id));
        transcribeAfterDownload(owner, jobs, running->id, asset, language, model);
        return;
    }
    ModelDownloadThenTranscribe request;
    request.asset = asset;
    request.model = model;
    request.language = language;
    request.models = store;
    // Read when the job asks for it, not now, so the job gets the service that the container holds
    // at that moment.
    request.service = [owner]() -> std::shared_ptr<const WhisperService> { return owner->read(whisperServiceProvider); };
    request.modelsChanged = [owner] { owner->invalidate(whisperModelStoreProvider.name()); };
    request.storeSetting = [owner](const QString& key, const std::optional<QString>& value) {
        return owner->read(shellSettingsProvider)->set(key, value);
    };
    // A failed or cancelled download ends its job that way; the job views show it.
    jobs->enqueue(JobKind::download, whisperModelDownloadJobTitle(model),
                  QString::fromLatin1(kWhisperModelsJobKey),
                  [request](JobContext job) { return downloadModelThenTranscribe(job, request); });
}

// ---- AssetTranscriptionStatus ----

AssetTranscriptionStatus::AssetTranscriptionStatus(ProviderContainer& container, MediaAsset asset, bool transcribed,
                                                   QWidget* parent)
    : QWidget(parent),
      container_(container),
      asset_(std::move(asset)),
      transcribed_(transcribed),
      jobs_(container.read(jobQueueProvider)),
      settings_(container.read(shellSettingsProvider)) {
    setObjectName(QStringLiteral("assetTranscriptionStatus"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    connect(jobs_.get(), &JobQueue::changed, this, [this] { refresh(); });
    // The model is the only setting that decide() reads, so changes of other keys are ignored.
    connect(settings_.get(), &ShellSettings::changed, this, [this](const QString& key) {
        if (key == QLatin1String(setting_keys::whisperModel)) refresh();
    });
    refresh(true);
}

void AssetTranscriptionStatus::setInput(MediaAsset asset, bool transcribed) {
    asset_ = std::move(asset);
    transcribed_ = transcribed;
    refresh();
}

// The cases are tried in order of precedence: an active transcription, then a finished transcript
// or missing audio, then the offer to transcribe, and last an active model download.
AssetTranscriptionStatus::Shown AssetTranscriptionStatus::decide() const {
    Shown shown;
    // Without a duration of at least 1 ms the value stays empty, and refresh() hides the whole
    // widget.
    if (asset_.durationMs < 1) return shown;
    const auto l10n = AppLocalizations::of(this);
    // Newest first: the first transcribe job is the one that stands for the asset now.
    std::optional<JobSnapshot> followed;
    // Only the newest transcribe job counts, so a retry hides the failure of an earlier attempt.
    for (const JobSnapshot& s : jobs_->snapshotsFor(asset_.id)) {
        if (s.kind == JobKind::transcribe) {
            followed = s;
            break;
        }
    }
    // Any active model download is taken, whichever model it fetches.
    std::optional<JobSnapshot> modelJob;
    for (const JobSnapshot& s : jobs_->snapshotsFor(QString::fromLatin1(kWhisperModelsJobKey))) {
        if (isJobActive(s)) {
            modelJob = s;
            break;
        }
    }
    shown.empty = false;
    // A job that has ended falls through; further down it matters only if it failed.
    if (followed && isJobActive(*followed)) {
        shown.icon = QStringLiteral("graphic_eq");
        shown.colour = theme::accent;
        if (followed->status == JobStatus::queued) {
            shown.message = l10n->waitingTranscribe();
        } else {
            shown.message = l10n->transcribingPercent(percentOf(followed->progress));
            shown.progress = barProgress(followed->progress);
        }
        return shown;
    }
    // A finished transcript wins even while a model is downloading; missing audio is shown only
    // when no download is active.
    if (transcribed_ || (!modelJob && !asset_.hasAudio)) {
        shown.icon = transcribed_ ? QStringLiteral("check_circle") : QStringLiteral("volume_off");
        shown.colour = transcribed_ ? theme::green : withAlpha(Qt::white, 0.54);
        shown.message = transcribed_ ? l10n->transcribed() : l10n->noAudio();
        shown.action = Shown::Action::aiClipping;
        shown.actionLabel = l10n->makeReelsWithAI();
        shown.actionIcon = QStringLiteral("content_cut");
        shown.filled = true;
        return shown;
    }
    if (!modelJob) {
        const WhisperModel chosen = typedSettings(*settings_, {setting_keys::whisperModel}).whisperModel;
        const auto store = container_.read(whisperModelStoreProvider);
        // The same test as in transcribeAssetEnsuringModel(), so the button announces what a press
        // will do: transcribe at once or download first.
        const bool modelPresent = store->stateOf(store->pickInstalled(chosen)) == ModelState::installed;
        shown.action = Shown::Action::transcribe;
        shown.actionIcon = modelPresent ? QStringLiteral("graphic_eq") : QStringLiteral("cloud_download_outlined");
        if (followed && followed->status == JobStatus::failed) {
            shown.icon = QStringLiteral("error_outline");
            shown.colour = theme::error;
            shown.message = l10n->transcriptionFailed();
            shown.actionLabel = l10n->tryAgain();
        } else {
            shown.icon = QStringLiteral("subtitles_off");
            shown.colour = theme::amber;
            shown.message = l10n->notTranscribed();
            // Names the model that would really be fetched: with base chosen and none installed,
            // the label says small.
            shown.actionLabel = modelPresent ? l10n->transcribe() : l10n->downloadModel(label(modelToDownload(chosen)));
        }
        return shown;
    }
    // Reached only while a model download is active. No action is set, so the card has no button
    // until the download ends.
    shown.icon = QStringLiteral("graphic_eq");
    shown.colour = theme::accent;
    shown.message = modelJob->title + QStringLiteral(" · ") + QString::number(percentOf(modelJob->progress)) +
                    QLatin1Char('%');
    // A queued download shows its percentage in the text but no bar.
    if (modelJob->status == JobStatus::running) shown.progress = barProgress(modelJob->progress);
    return shown;
}

void AssetTranscriptionStatus::refresh(bool force) {
    Shown next = decide();
    if (!force && shown_ && *shown_ == next) return;
    // Stored before show() below: showing leads to showEvent(), whose refresh() then finds an
    // equal value and returns instead of building a second card.
    shown_ = next;
    if (card_) {
        // The press that led here may still be running inside the old card's button.
        card_->hide();
        layout()->removeWidget(card_);
        card_->deleteLater();
        card_ = nullptr;
    }
    if (next.empty) {
        hide();
        return;
    }
    // Shown again once it has something to show; a status not placed anywhere yet stays a child-to-be.
    if (parentWidget()) show();
    std::optional<StatusCardActionSpec> action;
    if (next.action != Shown::Action::none) {
        // The card keeps this callback, so it holds a guarded pointer to the status and its own
        // copy of the action, as `next` is gone by the time of a press.
        QPointer<AssetTranscriptionStatus> self(this);
        const Shown::Action which = next.action;
        action = StatusCardActionSpec{next.actionLabel, next.actionIcon,
                                      [self, which] {
                                          if (self) self->runAction(which);
                                      },
                                      next.filled};
    }
    card_ = new StatusCard(next.icon, next.colour, next.message, next.progress, action, this);
    layout()->addWidget(card_);
    // Now, not once the layout gets round to it: the old card is already hidden.
    card_->show();
}

void AssetTranscriptionStatus::runAction(Shown::Action action) {
    // A copy, because the action can bring about a new input or the end of this widget while the
    // asset is still in use.
    const MediaAsset asset = asset_;
    if (action == Shown::Action::transcribe) {
        transcribeAssetEnsuringModel(this, container_, asset);
    } else if (action == Shown::Action::aiClipping) {
        startAiClipping(this, container_, asset);
    }
}

void AssetTranscriptionStatus::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // Queued, so that the card is not replaced while Qt is still passing the language change
        // through the widgets. Forced, so that it is rebuilt even if the Shown value compares
        // equal.
        QPointer<AssetTranscriptionStatus> self(this);
        QMetaObject::invokeMethod(
            this, [self] { if (self) self->refresh(true); }, Qt::QueuedConnection);
    }
    QWidget::changeEvent(event);
}

void AssetTranscriptionStatus::showEvent(QShowEvent* event) {
    // A model may have been installed or removed elsewhere while the status was hidden.
    refresh();
    QWidget::showEvent(event);
}

}  // namespace cutloom
