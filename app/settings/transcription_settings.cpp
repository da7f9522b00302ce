/*
 * Builds the settings group for offline transcription and keeps it in step with the model store,
 * the job queue and the stored settings. The constructor creates the widgets once without most of
 * their texts; refresh() then fills in texts, icons, button states and selections, and runs again
 * after each relevant change. A download goes through the job queue, while a removal calls the
 * store directly. Both invalidate the store's provider afterwards, so the next refresh() reads a
 * new store.
 */
#include "app/settings/transcription_settings.h"

#include "app/captions/whisper_model_store.h"
#include "app/core/bidi_text.h"
#include "app/core/provider_container.h"
#include "app/data/app_settings.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/l10n/catalogue_texts.h"
#include "app/settings/settings_rows.h"
#include "app/settings/settings_screen.h"
#include "app/tools/job_queue.h"
#include "app/tools/job_views.h"
#include "app/tools/tool_providers.h"
#include "app/captions/whisper_providers.h"
#include "app/ui/dialogs.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace cutloom {

namespace {
// Sets the order of the rows and of the model box. A model that is not listed gets no row, and
// modelRow() and the other accessors using rows_.at() would throw for it.
const WhisperModel kModels[] = {WhisperModel::base, WhisperModel::small, WhisperModel::medium};

QString modelName(WhisperModel m) { return QString::fromUtf8(info(m).label); }

QLabel* fieldLabel(QWidget* parent) {
    auto* l = plainLabel(parent);
    l->setProperty("role", QStringLiteral("secondary"));
    return l;
}
}  // namespace

TranscriptionSettingsGroup::TranscriptionSettingsGroup(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), settings_(container.read(shellSettingsProvider)),
      jobs_(container.read(jobQueueProvider)) {
    setObjectName(QStringLiteral("transcriptionSettingsGroup"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    group_ = new SettingsGroupView(QStringLiteral("transcriptionSettingsView"), nullptr, this);
    outer->addWidget(group_);
    SettingsCard* card = group_->addCard(8);
    auto* column = card->column();

    bool first = true;
    for (WhisperModel m : kModels) {
        // The divider goes before each row except the first, so three models get two dividers and
        // none trails at the end.
        if (!first) card->addDivider();
        first = false;
        Row r;
        const QString id = whisperModelId(m);
        r.row = new SettingsListRow(card);
        r.row->setObjectName(QStringLiteral("whisperModelRow_") + id);
        r.download = settingsButton(QStringLiteral("tonal"), QStringLiteral("whisperDownload_") + id, r.row);
        r.remove = settingsButton(QStringLiteral("text"), QStringLiteral("whisperRemove_") + id, r.row);
        r.row->trailing()->addWidget(r.download);
        r.row->trailing()->addWidget(r.remove);
        column->addWidget(r.row);
        connect(r.download, &QPushButton::clicked, this, [this, m] { downloadWhisperModel(m); });
        connect(r.remove, &QPushButton::clicked, this, [this, m] { removeWhisperModel(m); });
        rows_[m] = r;
    }

    // The strip follows the same reference key that downloadWhisperModel() enqueues under; with a
    // different key the downloads would not appear here.
    strip_ = new ProjectJobsStrip(jobs_.get(), QString::fromLatin1(kWhisperModelsJobKey), std::nullopt, card);
    strip_->setObjectName(QStringLiteral("whisperModelJobs"));
    column->addSpacing(4);
    column->addWidget(strip_);
    column->addSpacing(8);

    auto* fields = new QHBoxLayout();
    fields->setContentsMargins(8, 0, 8, 8);
    fields->setSpacing(12);
    // Takes the label and box pointers by reference, so each call fills in two members. The
    // stretch of 1 gives both fields an equal share of the width.
    const auto field = [&](QLabel*& label, QComboBox*& box, const QString& name) {
        auto* f = new QVBoxLayout();
        f->setSpacing(4);
        label = fieldLabel(card);
        box = new QComboBox(card);
        box->setObjectName(name);
        label->setBuddy(box);
        f->addWidget(label);
        f->addWidget(box);
        fields->addLayout(f, 1);
    };
    field(modelLabel_, modelBox_, QStringLiteral("defaultModelBox"));
    field(languageLabel_, languageBox_, QStringLiteral("defaultLanguageBox"));
    column->addLayout(fields);

    // The visible text is only for reading; the id kept as item data is what gets stored and what
    // refresh() searches for.
    for (WhisperModel m : kModels) modelBox_->addItem(modelName(m), whisperModelId(m));
    for (const auto& [code, label] : transcriptionLanguageLabels(*AppLocalizations::of(this))) {
        languageBox_->addItem(label, code);
    }
    languageBox_->setMaxVisibleItems(16);

    // activated fires only when the user picks an entry, not on setCurrentIndex(), so refresh()
    // can move the selection without writing a setting back.
    connect(modelBox_, &QComboBox::activated, this, [this](int index) {
        const QString key = modelBox_->itemData(index).toString();
        runWithErrorNotice(this, [this, key] { return settings_->set(setting_keys::whisperModel, key); });
    });
    connect(languageBox_, &QComboBox::activated, this, [this](int index) {
        const QString code = languageBox_->itemData(index).toString();
        runWithErrorNotice(this, [this, code] { return settings_->set(setting_keys::whisperLanguage, code); });
    });
    connect(jobs_.get(), &JobQueue::changed, this, [this] { scheduleRefresh(); });
    // Other settings keys do not affect this group and are ignored. Job changes may come in quick
    // succession, so those take the queued path instead.
    connect(settings_.get(), &ShellSettings::changed, this, [this](const QString& key) {
        if (key == QLatin1String(setting_keys::whisperModel) || key == QLatin1String(setting_keys::whisperLanguage)) refresh();
    });
    refresh();
}

bool TranscriptionSettingsGroup::downloadBusy(WhisperModel model) const {
    const QString title = whisperModelDownloadTitle(model);
    // The downloads of all models share one reference key, so the title is what tells them apart.
    // Finished or failed jobs do not count, which leaves the button usable for another try.
    for (const JobSnapshot& s : jobs_->snapshotsFor(QString::fromLatin1(kWhisperModelsJobKey))) {
        if (isJobActive(s) && s.title == title) return true;
    }
    return false;
}

void TranscriptionSettingsGroup::scheduleRefresh() {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Reset first, so a change that arrives while refresh() runs is queued and not lost.
        refreshQueued_ = false;
        refresh();
    });
}

void TranscriptionSettingsGroup::refresh() {
    const auto l10n = AppLocalizations::of(this);
    // Fetched on each call and not kept as a member, since downloads and removals invalidate this
    // provider.
    const auto store = container_.read(whisperModelStoreProvider);
    group_->setTitle(l10n->offlineTranscriptsWhisper());
    for (WhisperModel m : kModels) {
        Row& r = rows_[m];
        r.installed = store->stateOf(m) == ModelState::installed;
        r.row->setIcon(r.installed ? shellIcon(QStringLiteral("check_circle"), theme::green, false)
                                   : shellIcon(QStringLiteral("cloud_download_outlined"), Qt::white));
        // The name and its size read left to right in every page ("small • 466 MB").
        r.row->setTitle(leftToRightIsolate(modelName(m) + QStringLiteral(" • ") + QString::number(info(m).sizeMb) +
                                           QStringLiteral(" MB")));
        r.row->setSubtitle(r.installed ? l10n->installedState() : l10n->notInstalledState());
        r.download->setText(l10n->downloadAction());
        r.download->setVisible(!r.installed);
        r.download->setEnabled(!downloadBusy(m));
        r.remove->setText(l10n->remove());
        // An installed model that the store does not let go of shows neither button: download is
        // hidden because it is installed, remove because it is not removable.
        r.remove->setVisible(r.installed && store->isRemovable(m));
    }
    modelLabel_->setText(l10n->defaultModel());
    languageLabel_->setText(l10n->defaultLanguage());
    const AppSettings typed = typedSettings(*settings_, {setting_keys::whisperModel, setting_keys::whisperLanguage});
    // Shows the model that pickInstalled returns for the stored choice, which can differ from that
    // choice; the setting itself is not rewritten.
    modelBox_->setCurrentIndex(modelBox_->findData(whisperModelId(store->pickInstalled(typed.whisperModel))));
    const auto languages = transcriptionLanguageLabels(*l10n);
    // Only the texts are replaced, by position, while the codes stay as the constructor added
    // them. This relies on the label list having the same order in every language.
    for (int i = 0; i < languageBox_->count() && i < languages.size(); ++i) languageBox_->setItemText(i, languages[i].second);
    // findData gives -1 for a code the list lacks, which would leave the box blank; qMax turns
    // that into 0, the first entry.
    languageBox_->setCurrentIndex(qMax(0, languageBox_->findData(typed.whisperLanguage)));
}

void TranscriptionSettingsGroup::downloadWhisperModel(WhisperModel model) {
    // Also covers callers other than the button, whose disabled state is only as fresh as the last
    // refresh().
    if (downloadBusy(model)) return;
    // The job can outlive this widget, so it captures the container and not this. The container
    // must therefore stay alive until the job has ended.
    ProviderContainer* container = &container_;
    // A failed or cancelled download ends its job that way; the strip shows it.
    jobs_->enqueue(JobKind::download, whisperModelDownloadJobTitle(model),
                   QString::fromLatin1(kWhisperModelsJobKey), [container, model](JobContext job) {
                       auto store = container->read(whisperModelStoreProvider);
                       return store
                           ->download(model, job.cancelToken(),
                                      [job](const DownloadProgress& p) { reportDownloadProgress(job, p); })
                           .then(QCoreApplication::instance(), [container](const QString&) {
                               container->invalidate(whisperModelStoreProvider.name());
                           });
                   });
}

void TranscriptionSettingsGroup::removeWhisperModel(WhisperModel model) {
    auto store = container_.read(whisperModelStoreProvider);
    ProviderContainer* container = &container_;
    QPointer<TranscriptionSettingsGroup> self(this);
    runWithErrorNotice(this, [store, model] {
        // Checked again at the time of the call; a model that is not removable yields a finished
        // future, so the same continuation runs without deleting anything.
        if (!store->isRemovable(model)) return QtFuture::makeReadyFuture();
        return store->deleteModel(model);
    }).then(this, [container, self](bool) {
        container->invalidate(whisperModelStoreProvider.name());
        if (self) self->refresh();
    });
}

void TranscriptionSettingsGroup::showEvent(QShowEvent* event) {
    // Done before the base handler, as the widget may have been built without a parent and so have
    // taken its first texts from another scope.
    refresh();
    QWidget::showEvent(event);
}

void TranscriptionSettingsGroup::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) scheduleRefresh();
    QWidget::changeEvent(event);
}

void registerTranscriptionSettings() {
    // The factory creates the widget without a parent, so its caller has to take ownership.
    setSettingsGroups(SettingsSectionId::audio, {[](ProviderContainer& c) -> QWidget* { return new TranscriptionSettingsGroup(c); }});
}

}  // namespace cutloom
