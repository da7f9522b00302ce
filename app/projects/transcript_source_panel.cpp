/*
 * Offers the ways to get a transcript for one media asset: its existing subtitle file, an imported
 * file, or an offline transcription job. The constructor builds the cards with mostly empty texts,
 * and refresh() fills in the wording, model states and button state from the localizations, the
 * model store and the job queue. Job changes and language changes go through scheduleRefresh(),
 * which merges bursts into one refresh, while user choices and showing the panel refresh at once.
 * The click handlers pass the work to the whisper service.
 */
#include "app/projects/transcript_source_panel.h"

#include "app/captions/whisper_model_store.h"
#include "app/captions/whisper_service.h"
#include "app/core/provider_container.h"
#include "app/data/app_settings.h"
#include "app/data/data_providers.h"
#include "app/l10n/localizations.h"
#include "app/tools/job_queue.h"
#include "app/tools/tool_providers.h"
#include "app/captions/whisper_providers.h"
#include "app/ui/plain_text.h"
#include "app/ui/scrolling_column.h"
#include "app/ui/dialogs.h"
#include "app/ui/shared_cards.h"
#include "app/ui/shared_controls.h"

#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace cutloom {

namespace {
// The order is shared with modelBox_: the constructor adds one item per entry, and both the
// activated handler and refresh() use an item's index to look up the model here. Items must not be
// sorted or inserted separately.
const WhisperModel kModels[] = {WhisperModel::base, WhisperModel::small, WhisperModel::medium};

QString modelName(WhisperModel m) { return QString::fromUtf8(info(m).label); }

std::optional<QString> existingSubtitle(const MediaAsset& asset) {
    // Unset, empty and missing files all count as no subtitle. The unset case has to be tested
    // first, because the other two dereference the optional.
    if (!asset.subtitlePath || asset.subtitlePath->isEmpty() || !QFileInfo(*asset.subtitlePath).isFile()) return std::nullopt;
    return asset.subtitlePath;
}

// The button is created without text; refresh() supplies it, so a language change needs no special
// handling.
QPushButton* cardButton(const QString& objectName, bool filled, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    if (filled) b->setProperty("role", QStringLiteral("filled"));
    return b;
}
}  // namespace

TranscriptSourcePanel::TranscriptSourcePanel(ProviderContainer& container, MediaAsset asset, QWidget* parent)
    : QWidget(parent), container_(container), asset_(std::move(asset)), jobs_(container.read(jobQueueProvider)) {
    setObjectName(QStringLiteral("transcriptSourcePanel"));
    const AppSettings typed =
        typedSettings(*container_.read(shellSettingsProvider), {setting_keys::whisperModel, setting_keys::whisperLanguage});
    // Settings are read once, here. Later choices in the boxes change only chosenModel_ and
    // chosenLanguage_ and are not written back by the handlers.
    chosenModel_ = container_.read(whisperModelStoreProvider)->pickInstalled(typed.whisperModel);
    chosenLanguage_ = typed.whisperLanguage;
    chooser_ = [](QWidget* parent) -> std::optional<QString> {
        const QString path =
            QFileDialog::getOpenFileName(parent, QString(), QString(), QStringLiteral("Subtitle (*.srt *.vtt)"));
        // A cancelled dialog returns an empty path, which becomes nullopt so that
        // importTranscriptFile() can stop quietly.
        if (path.isEmpty()) return std::nullopt;
        return path;
    };

    auto* column = makeScrollingColumn(this);
    QWidget* body = column->parentWidget();
    body->setObjectName(QStringLiteral("transcriptSourceBody"));
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    title_ = plainLabel(body);
    title_->setObjectName(QStringLiteral("transcriptSourceTitle"));
    title_->setProperty("role", QStringLiteral("subtitle"));
    title_->setWordWrap(true);
    column->addWidget(title_);
    column->addSpacing(4);
    explanation_ = plainLabel(body);
    explanation_->setObjectName(QStringLiteral("transcriptSourceExplanation"));
    explanation_->setProperty("role", QStringLiteral("secondary"));
    explanation_->setWordWrap(true);
    column->addWidget(explanation_);
    column->addSpacing(16);

    // Decided once, at construction: a subtitle file that appears later adds no card. refresh()
    // tests sourceCard_ before using it, since this block may have been skipped.
    if (const auto subtitle = existingSubtitle(asset_)) {
        useSource_ = cardButton(QStringLiteral("useSourceSubtitle"), true, body);
        sourceCard_ = new SourceOptionCard(QStringLiteral("closed_caption"), QString(), QFileInfo(*subtitle).fileName(),
                                           useSource_, nullptr, body);
        column->addWidget(sourceCard_);
        column->addSpacing(12);
        connect(useSource_, &QPushButton::clicked, this, &TranscriptSourcePanel::useSourceSubtitle);
    }

    import_ = cardButton(QStringLiteral("importTranscriptFile"), false, body);
    importCard_ = new SourceOptionCard(QStringLiteral("upload_file"), QString(), QString(), import_, nullptr, body);
    column->addWidget(importCard_);
    column->addSpacing(12);
    connect(import_, &QPushButton::clicked, this, &TranscriptSourcePanel::importTranscriptFile);

    auto* footer = new QWidget(body);
    auto* fields = new QHBoxLayout(footer);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(8);
    // The label and box parameters are references to the member pointers, so each call fills in
    // two members as well as the layout.
    const auto field = [&](QLabel*& label, QComboBox*& box, const QString& name) {
        auto* f = new QVBoxLayout();
        f->setSpacing(4);
        label = plainLabel(footer);
        label->setProperty("role", QStringLiteral("secondary"));
        box = new QComboBox(footer);
        box->setObjectName(name);
        // Sizes the box by the minimum length of 8 characters instead of its longest entry, so
        // long names do not widen the panel.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(8);
        label->setBuddy(box);
        f->addWidget(label);
        f->addWidget(box);
        fields->addLayout(f, 1);
    };
    field(modelLabel_, modelBox_, QStringLiteral("transcribeModelBox"));
    field(languageLabel_, languageBox_, QStringLiteral("transcribeLanguageBox"));
    // The id is stored as item data because the visible text is still empty and later changes with
    // language and install state; refresh() finds the chosen model by this id.
    for (WhisperModel m : kModels) modelBox_->addItem(QString(), whisperModelId(m));
    for (const auto& [code, label] : transcriptionLanguageLabels(*AppLocalizations::of(this))) {
        languageBox_->addItem(label, code);
    }
    languageBox_->setMaxVisibleItems(16);
    transcribe_ = cardButton(QStringLiteral("startTranscription"), true, body);
    transcribe_->setIcon(shellIcon(QStringLiteral("play_arrow"), Qt::white, true));
    transcribeCard_ = new SourceOptionCard(QStringLiteral("graphic_eq"), QString(), QString(), transcribe_, footer, body);
    column->addWidget(transcribeCard_);
    column->addStretch(1);
    connect(transcribe_, &QPushButton::clicked, this, &TranscriptSourcePanel::startTranscription);
    // QComboBox::activated fires on user choice only, so the setCurrentIndex() calls in refresh()
    // do not come back into these handlers.
    connect(modelBox_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < int(std::size(kModels))) chosenModel_ = kModels[index];
        refresh();
    });
    connect(languageBox_, &QComboBox::activated, this, [this](int index) {
        chosenLanguage_ = languageBox_->itemData(index).toString();
        refresh();
    });
    connect(jobs_.get(), &JobQueue::changed, this, [this] { scheduleRefresh(); });
    // Has to come last, since it writes to the widgets created above.
    refresh();
}

// Looks only at jobs of this asset, and only at transcriptions: another kind of job on it, or a
// transcription of another asset, does not block the button.
bool TranscriptSourcePanel::transcriptionBusy() const {
    for (const JobSnapshot& s : jobs_->snapshotsFor(asset_.id)) {
        if (s.kind == JobKind::transcribe && isJobActive(s)) return true;
    }
    return false;
}

void TranscriptSourcePanel::scheduleRefresh() {
    // Several changes before the event loop runs again lead to a single refresh.
    if (refreshQueued_) return;
    refreshQueued_ = true;
    // Passing this as the context drops the call if the panel is destroyed first. The flag is
    // cleared before refresh(), so a change reported while refreshing can queue another one.
    QTimer::singleShot(0, this, [this] {
        refreshQueued_ = false;
        refresh();
    });
}

void TranscriptSourcePanel::refresh() {
    const auto l10n = AppLocalizations::of(this);
    const auto store = container_.read(whisperModelStoreProvider);
    title_->setText(l10n->videoHasNoTranscript());
    explanation_->setText(l10n->transcriptSourceExplanation());
    if (sourceCard_) {
        sourceCard_->setTitle(l10n->useSourcesSubtitles());
        useSource_->setText(l10n->useAction());
    }
    importCard_->setTitle(l10n->importSubtitleFile());
    importCard_->setSubtitle(l10n->srtOrVtt());
    import_->setText(l10n->chooseFile());

    // Start is enabled only when the chosen model is installed and no transcription of this asset
    // is active. While one is active, the button shows the status text instead of the action.
    const bool installed = store->stateOf(chosenModel_) == ModelState::installed;
    const bool busy = transcriptionBusy();
    transcribeCard_->setTitle(l10n->transcribeOffline());
    transcribeCard_->setSubtitle(installed ? l10n->modelReadyToTranscribe(modelName(chosenModel_))
                                           : l10n->modelNotInstalled(modelName(chosenModel_)));
    transcribe_->setText(busy ? l10n->transcribingStatus() : l10n->transcribe());
    transcribe_->setEnabled(installed && !busy);
    modelLabel_->setText(l10n->modelLabel());
    languageLabel_->setText(l10n->languageLabel());
    for (int i = 0; i < modelBox_->count(); ++i) {
        const WhisperModel m = kModels[i];
        QString text = modelName(m) + QStringLiteral(" (") + QString::number(info(m).sizeMb) + QStringLiteral(" MB)");
        if (store->stateOf(m) != ModelState::installed) text += QStringLiteral(" • ") + l10n->notInstalled();
        modelBox_->setItemText(i, text);
    }
    // If the chosen model is not among the listed ones, findData() gives -1 and the box shows no
    // selection.
    modelBox_->setCurrentIndex(modelBox_->findData(whisperModelId(chosenModel_)));
    const auto languages = transcriptionLanguageLabels(*l10n);
    // Entries are renamed by position, so the language list must keep the same order in each
    // localization. Only the text changes; the code stored as item data stays.
    for (int i = 0; i < languageBox_->count() && i < languages.size(); ++i) languageBox_->setItemText(i, languages[i].second);
    // A code that is not in the list gives -1, which is raised to 0, so the first entry is shown.
    languageBox_->setCurrentIndex(qMax(0, languageBox_->findData(chosenLanguage_)));
}

void TranscriptSourcePanel::useSourceSubtitle() {
    auto service = container_.read(whisperServiceProvider);
    const MediaAsset asset = asset_;
    // The lambda captures the service and a copy of the asset instead of the panel. The empty
    // then() discards the transcript, because only a failure is of interest to the notice.
    runWithErrorNotice(this, [service, asset] {
        return service->importSourceSubtitle(asset).then([](const Transcript&) {});
    });
}

void TranscriptSourcePanel::importTranscriptFile() {
    // The file dialog runs its own event loop, in which the panel can be destroyed. The guarded
    // pointer is therefore checked before any member is touched again.
    QPointer<TranscriptSourcePanel> self(this);
    const auto path = chooser_(this);
    if (!path || !self) return;
    auto service = container_.read(whisperServiceProvider);
    const MediaAsset asset = asset_;
    const QString chosen = *path;
    runWithErrorNotice(this, [service, asset, chosen] {
        return service->importSubtitleFile(asset, chosen).then([](const Transcript&) {});
    });
}

void TranscriptSourcePanel::startTranscription() {
    if (!transcribe_->isEnabled()) return;
    // Reads the live state again, because the button reflects the last refresh() and a queued one
    // may still be pending. This avoids a second job for the same asset.
    if (container_.read(whisperModelStoreProvider)->stateOf(chosenModel_) != ModelState::installed || transcriptionBusy()) return;
    // The transcription is a job; its failure shows in the job lists.
    container_.read(whisperServiceProvider)->enqueueTranscription(asset_, chosenLanguage_, chosenModel_);
    // Updates the button right away instead of waiting for the queued refresh that follows a job
    // change.
    refresh();
}

void TranscriptSourcePanel::showEvent(QShowEvent* event) {
    // The panel listens to the job queue but not to the model store, so being shown is the moment
    // to pick up a model installed or removed in the meantime.
    refresh();
    QWidget::showEvent(event);
}

void TranscriptSourcePanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) scheduleRefresh();
    QWidget::changeEvent(event);
}

}  // namespace cutloom
