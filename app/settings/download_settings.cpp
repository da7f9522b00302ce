/*
 * Builds the two groups of the downloads section: the import options with the background removal
 * engine, and the yt-dlp version, update and cookies rows. Controls write to the shell settings,
 * and the groups redraw themselves from the stored values when the settings report a change. The
 * yt-dlp group also listens to the job queue, the tool versions and the up-to-date check, and
 * folds bursts of their signals into one refresh. An update runs as a queued job; when it succeeds
 * the tool locator is dropped, and the next refresh attaches to the objects the container then
 * gives out.
 */
#include "app/settings/download_settings.h"

#include "app/data/app_settings.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/l10n/catalogue_texts.h"
#include "app/model/enum_traits.h"
#include "app/model/enums.h"
#include "app/settings/settings_rows.h"
#include "app/settings/settings_screen.h"
#include "app/captions/auto_transcribe_toggle.h"
#include "app/tools/job_queue.h"
#include "app/tools/job_views.h"
#include "app/tools/tool_providers.h"
#include "app/settings/tools_status.h"
#include "app/tools/tool_versions.h"
#include "app/ui/dialogs.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace cutloom {

namespace {

// The update job is enqueued, shown in the strip and looked up by the busy check under this one
// key. If one of them used another key, the group would not notice its own update.
const QString kJobKey = QString::fromLatin1(kYtDlpUpdateJobKey);

// The browsers yt-dlp can read cookies from, in the list's order; Safari exists only on macOS and
// is offered only while it is the stored choice.
struct Browser {
    // The value is what gets stored and compared; the label is only shown.
    const char* value;
    const char* label;
};
constexpr Browser kBrowsers[] = {{"chrome", "Chrome"}, {"safari", "Safari"}, {"firefox", "Firefox"},
                                 {"edge", "Edge"},     {"brave", "Brave"}};

// The display name of an engine: the catalogue's where it has one, else the engine's own label.
QString engineLabel(const AppLocalizations& l10n, SegmentEngine engine) {
    // Two engines have a catalogue text. The third leaves the switch and gets the label that comes
    // with the enum.
    switch (engine) {
    case SegmentEngine::auto_: return l10n.automatic();
    case SegmentEngine::vision: return l10n.appleVisionBuiltMacos();
    case SegmentEngine::modnet: break;
    }
    return label(engine);
}

QLabel* secondaryLabel(QWidget* parent) {
    auto* l = plainLabel(parent);
    l->setProperty("role", QStringLiteral("secondary"));
    l->setWordWrap(true);
    return l;
}

// A switch row bound to a "true"/"false" setting: the switch follows the stored value.
void bindSwitch(QWidget* owner, SettingsSwitchRow* row, std::shared_ptr<ShellSettings> settings, const char* key) {
    // The clicked signal comes from the user's action and not from setChecked, so a refresh that
    // sets the switch does not write the setting again.
    QObject::connect(row->toggle(), &QAbstractButton::clicked, owner, [owner, row, settings, key](bool checked) {
        // The click has already flipped the switch, so it is turned back until the new value is
        // stored. With "false" stored, a click gives checked = true, the switch returns to off,
        // "true" is written, and the change signal leads to the refresh that turns it on. If the
        // write fails, the switch still shows the stored value.
        row->toggle()->setChecked(!checked);
        const QString value = checked ? QStringLiteral("true") : QStringLiteral("false");
        runWithErrorNotice(owner, [settings, key, value] { return settings->set(QString::fromLatin1(key), value); });
    });
}

}  // namespace

// Enqueues the download of the latest yt-dlp as a job. The follow-up step takes the downloader's
// result, so it is skipped when the download fails or is cancelled, and the present locator then
// stays. It runs in the application object's thread, where the container can be used.
void updateYtDlp(ProviderContainer& container, const CatalogueText& title) {
    // The job runs after this function has returned and keeps only this pointer, so the container
    // must outlive the job.
    ProviderContainer* c = &container;
    container.read(jobQueueProvider)->enqueue(JobKind::download, title, kJobKey, [c](JobContext job) {
        return c->read(ytDlpUpdaterProvider)
            ->downloadLatest(job.cancelToken(), [job](const DownloadProgress& p) { reportDownloadFraction(job, p); })
            .then(QCoreApplication::instance(), [c](const QString&) {
                // A new locator finds the new copy; its version family (and the up-to-date check)
                // read the version again.
                c->invalidate(toolLocatorProvider.name());
                c->read(toolsStatusProvider)->refresh();
            });
    });
}

// ---- ImportSettingsGroup ----

ImportSettingsGroup::ImportSettingsGroup(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), settings_(container.read(shellSettingsProvider)) {
    setObjectName(QStringLiteral("importSettingsGroup"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    group_ = new SettingsGroupView(QStringLiteral("importSettingsGroupView"), nullptr, this);
    outer->addWidget(group_);
    SettingsCard* card = group_->addCard();
    copy_ = new SettingsSwitchRow(card);
    copy_->setObjectName(QStringLiteral("copyImportsRow"));
    card->column()->addWidget(copy_);
    card->addDivider();
    proxy_ = new SettingsSwitchRow(card);
    proxy_->setObjectName(QStringLiteral("autoProxyRow"));
    card->column()->addWidget(proxy_);
    card->addDivider();
    engineRow_ = new SettingsListRow(card);
    engineRow_->setObjectName(QStringLiteral("segmentEngineRow"));
    engine_ = new QComboBox(engineRow_);
    engine_->setObjectName(QStringLiteral("segmentEngineBox"));
    engineRow_->trailing()->addWidget(engine_);
    card->column()->addWidget(engineRow_);

    bindSwitch(this, copy_, settings_, setting_keys::copyImports);
    bindSwitch(this, proxy_, settings_, setting_keys::autoProxy);
    // The activated signal is sent for a choice by the user, not for setCurrentIndex or a rebuilt
    // list, so refresh can change the box without storing anything.
    connect(engine_, &QComboBox::activated, this, [this](int index) {
        // The item's data is the engine's enum name, so what is stored does not depend on the
        // language shown.
        const QString name = engine_->itemData(index).toString();
        runWithErrorNotice(this, [this, name] { return settings_->set(setting_keys::segmentEngine, name); });
    });
    // Only the three keys shown in this group matter; a change of another setting causes no work
    // here.
    connect(settings_.get(), &ShellSettings::changed, this, [this](const QString& key) {
        if (key == QLatin1String(setting_keys::copyImports) || key == QLatin1String(setting_keys::autoProxy) ||
            key == QLatin1String(setting_keys::segmentEngine))
            refresh();
    });
    // Texts, switch states and engine items are all set by refresh, so the rows are blank until
    // this call.
    refresh();
}

// Brings texts and values up to date in one go and can be called at any time: it reads the
// settings and writes none.
void ImportSettingsGroup::refresh() {
    const auto l10n = AppLocalizations::of(this);
    group_->setTitle(l10n->importTitle());
    copy_->setTexts(l10n->copyLocalFilesProject(), l10n->offOnlyLinkOriginal());
    proxy_->setTexts(l10n->make540pProxiesVideos(), l10n->lighterPreviewScrubbing4K());
    engineRow_->setTitle(l10n->backgroundRemovalEngineLocal());
    engineRow_->setSubtitle(l10n->automaticAppleVisionMacos());
    engine_->setAccessibleName(l10n->backgroundRemovalEngineLocal());

    const AppSettings s = typedSettings(
        *settings_, {setting_keys::copyImports, setting_keys::autoProxy, setting_keys::segmentEngine});
    copy_->toggle()->setChecked(s.copyImports);
    proxy_->toggle()->setChecked(s.autoProxy);

    // auto, vision (only while it is the stored engine), modnet.
    QList<SegmentEngine> engines{SegmentEngine::auto_};
    // Offered only while stored, so once the user picks another engine, the refresh that follows
    // takes this item away.
    if (s.segmentEngine == SegmentEngine::vision) engines << SegmentEngine::vision;
    engines << SegmentEngine::modnet;
    QStringList names;
    for (SegmentEngine e : engines) names << enumName(e);
    QStringList shown;
    for (int i = 0; i < engine_->count(); ++i) shown << engine_->itemData(i).toString();
    // The items are replaced only when the set of engines differs. A change of language or of one
    // of the switches then keeps the items and only renews their texts below.
    if (shown != names) {
        engine_->clear();
        // Added without a text, because the loop below names old and new items alike.
        for (SegmentEngine e : engines) engine_->addItem(QString(), enumName(e));
    }
    for (int i = 0; i < engines.size(); ++i) engine_->setItemText(i, engineLabel(*l10n, engines[i]));
    // The position depends on the list just built: with vision stored the list is auto, vision,
    // modnet and vision is at 1; with modnet stored it is auto, modnet and modnet is at 1.
    // Clearing the box also lost its selection, so this must come last.
    engine_->setCurrentIndex(int(engines.indexOf(s.segmentEngine)));
}

// Values and texts are read again each time the group appears, before it is painted.
void ImportSettingsGroup::showEvent(QShowEvent* event) {
    refresh();
    QWidget::showEvent(event);
}

void ImportSettingsGroup::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) refresh();
    QWidget::changeEvent(event);
}

// ---- YtDlpSettingsGroup ----

YtDlpSettingsGroup::YtDlpSettingsGroup(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), settings_(container.read(shellSettingsProvider)),
      jobs_(container.read(jobQueueProvider)) {
    setObjectName(QStringLiteral("ytDlpSettingsGroup"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    group_ = new SettingsGroupView(QStringLiteral("ytDlpSettingsGroupView"), nullptr, this);
    outer->addWidget(group_);
    SettingsCard* card = group_->addCard();
    auto* column = card->column();

    versionRow_ = new SettingsListRow(card);
    versionRow_->setObjectName(QStringLiteral("ytDlpVersionRow"));
    update_ = settingsButton(QStringLiteral("tonal"), QStringLiteral("ytDlpUpdateButton"), versionRow_);
    versionRow_->trailing()->addWidget(update_);
    column->addWidget(versionRow_);
    connect(update_, &QPushButton::clicked, this, [this] { startUpdate(); });

    auto* stripHolder = new QWidget(card);
    auto* stripLayout = new QVBoxLayout(stripHolder);
    stripLayout->setContentsMargins(14, 0, 14, 0);
    // Given the update's job key, so the strip follows the same jobs as the busy check.
    strip_ = new ProjectJobsStrip(jobs_.get(), kJobKey, std::nullopt, stripHolder);
    strip_->setObjectName(QStringLiteral("ytDlpUpdateJobs"));
    stripLayout->addWidget(strip_);
    column->addWidget(stripHolder);

    auto* field = new QVBoxLayout();
    field->setContentsMargins(14, 8, 14, 10);
    field->setSpacing(4);
    cookiesLabel_ = secondaryLabel(card);
    cookiesLabel_->setWordWrap(false);
    cookies_ = new QComboBox(card);
    cookies_->setObjectName(QStringLiteral("cookiesBrowserBox"));
    cookiesLabel_->setBuddy(cookies_);
    cookiesHint_ = secondaryLabel(card);
    cookiesHint_->setStyleSheet(QStringLiteral("font-size: 12px;"));
    field->addWidget(cookiesLabel_);
    field->addWidget(cookies_);
    field->addWidget(cookiesHint_);
    column->addLayout(field);
    connect(cookies_, &QComboBox::activated, this, [this](int index) {
        // Item data holds the browser's stored value; the first item, for no browser, has an empty
        // one.
        const QString value = cookies_->itemData(index).toString();
        // The empty choice deletes the key, so that no browser is used.
        const std::optional<QString> stored = value.isEmpty() ? std::nullopt : std::optional<QString>(value);
        runWithErrorNotice(this, [this, stored] { return settings_->set(setting_keys::ytdlpCookiesBrowser, stored); });
    });

    // The queue can report changes in quick succession while a download runs, so the refresh is
    // scheduled and not done for each signal.
    connect(jobs_.get(), &JobQueue::changed, this, [this] { scheduleRefresh(); });
    connect(settings_.get(), &ShellSettings::changed, this, [this](const QString& key) {
        // A changed tool path makes a new locator, and with it a new version.
        if (key == QLatin1String(setting_keys::ytdlpCookiesBrowser) || key == QLatin1String(setting_keys::binaryOverrides))
            scheduleRefresh();
    });
    // Done directly and not scheduled, so the rows have their texts and the version family is
    // connected by the time the constructor ends.
    refresh();
}

// The values now in the box, in item order, for comparison with the list that should be there.
QStringList YtDlpSettingsGroup::cookiesValues() const {
    QStringList out;
    for (int i = 0; i < cookies_->count(); ++i) out << cookies_->itemData(i).toString();
    return out;
}

// One active job under the update key is enough; finished ones that the queue still lists do not
// count.
bool YtDlpSettingsGroup::updateBusy() const {
    for (const JobSnapshot& s : jobs_->snapshotsFor(kJobKey)) {
        if (isJobActive(s)) return true;
    }
    return false;
}

// The busy check stands here as well as in the button's enabled state, because the button is only
// as current as the last refresh. Without it a second call could enqueue a second update.
void YtDlpSettingsGroup::startUpdate() {
    if (updateBusy()) return;
    updateYtDlp(container_, catalogueText(&AppLocalizations::updateYtDlp));
    // Refreshes at once, so that the button reflects the new job without waiting for the queue's
    // signal and the scheduled refresh.
    refresh();
}

// Folds several requests into one: three signals that arrive before control returns to the event
// loop cause a single refresh. The timer is tied to this widget, so nothing runs if the group is
// destroyed first.
void YtDlpSettingsGroup::scheduleRefresh() {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before refreshing, so that a signal sent during the refresh can schedule another
        // one and is not lost.
        refreshQueued_ = false;
        refresh();
    });
}

// Compares the objects the container gives now with those held, and moves the connections when
// they differ. It runs at the start of each refresh, which is how the group moves on to new
// objects after an update. The container must therefore live as long as the group.
void YtDlpSettingsGroup::followProviders() {
    // Both are made again when yt-dlp changes (a new locator); follow the ones there are now.
    ToolVersionFamily* versions = container_.read(toolVersionProvider).get();
    if (versions != versions_.data()) {
        // Nothing is held at the first call. Later the old family is cut off, so that its signals
        // no longer cause refreshes here.
        if (versions_) disconnect(versions_, nullptr, this, nullptr);
        versions_ = versions;
        // The family reports every tool; only a change of yt-dlp concerns this group.
        connect(versions, &ToolVersionFamily::changed, this, [this](Tool tool) {
            if (tool == Tool::ytDlp) scheduleRefresh();
        });
    }
    // Asks for the version only when none is known yet. The result arrives through the changed
    // signal connected above, so the connection has to be made first.
    if (!versions_->current(Tool::ytDlp)) versions_->read(Tool::ytDlp);
    YtDlpUpToDate* upToDate = container_.read(ytDlpUpToDateProvider).get();
    // Same exchange as for the versions: the connection is made once per object, however often
    // refresh runs.
    if (upToDate != upToDate_.data()) {
        if (upToDate_) disconnect(upToDate_, nullptr, this, nullptr);
        upToDate_ = upToDate;
        connect(upToDate, &YtDlpUpToDate::changed, this, [this] { scheduleRefresh(); });
    }
}

// Works out the list that should be offered and touches the box only where it differs. With
// nothing stored the values are empty, chrome, firefox, edge, brave; with "safari" stored it
// stands at index 2, after chrome.
void YtDlpSettingsGroup::rebuildCookies() {
    const auto l10n = AppLocalizations::of(this);
    const std::optional<QString> stored = typedSettings(*settings_, {setting_keys::ytdlpCookiesBrowser}).ytdlpCookiesBrowser;
    const QString current = stored.value_or(QString());
    QList<QPair<QString, QString>> items{{QString(), l10n->noneLabel()}};
    // Nothing stored counts as known, because the first item stands for it.
    bool known = current.isEmpty();
    for (const Browser& b : kBrowsers) {
        const QString value = QString::fromLatin1(b.value);
        known = known || value == current;
        // The value was compared with the stored one just above, so skipping the item here cannot
        // make a stored choice look unknown.
        if (value == QLatin1String("safari") && current != value) continue;
        items.append({value, QString::fromLatin1(b.label)});
    }
    // A value stored by hand that is none of the above is shown as it is while it is stored.
    if (!known) items.append({current, current});
    QStringList values;
    for (const auto& item : items) values << item.first;
    // With equal values only the first item's text can be out of date, since the browser labels
    // are not translated.
    if (values != cookiesValues()) {
        cookies_->clear();
        for (const auto& item : items) cookies_->addItem(item.second, item.first);
    } else {
        cookies_->setItemText(0, l10n->noneLabel());
    }
    // The stored value is in the list by now: it is the empty first item, a listed browser or the
    // one appended above. A stored "opera", for instance, is appended after brave and selected at
    // index 5.
    cookies_->setCurrentIndex(int(values.indexOf(current)));
}

// The providers are followed first, because the lines below use the version family without
// checking that there is one.
void YtDlpSettingsGroup::refresh() {
    followProviders();
    const auto l10n = AppLocalizations::of(this);
    group_->setTitle(l10n->urlDownloadsYtDlp());
    // While the version is being read there is none: the not-found text shows until it is known.
    const std::optional<std::optional<QString>> known = versions_->current(Tool::ytDlp);
    // There are two levels: the outer value is missing until the version has been read, the inner
    // one when the read found no version. Both end as no installed version.
    const std::optional<QString> installed = known ? *known : std::nullopt;
    // A version made only of blanks counts as not found; otherwise it is shown without the blanks
    // around it.
    versionRow_->setTitle(l10n->version(installed && !installed->trimmed().isEmpty() ? installed->trimmed()
                                                                                     : l10n->notFoundState()));
    versionRow_->setSubtitle(l10n->videoSitesChangeOften());
    const bool upToDate = upToDate_ && upToDate_->value();
    update_->setText(upToDate ? l10n->upToDateState() : l10n->updateAction());
    // The button can be used only when the copy is not known to be up to date and no update job is
    // active.
    update_->setEnabled(!upToDate && !updateBusy());
    cookiesLabel_->setText(l10n->cookiesBrowser());
    cookies_->setAccessibleName(l10n->cookiesBrowser());
    cookiesHint_->setText(l10n->videosNeedingLogin());
    rebuildCookies();
}

void YtDlpSettingsGroup::showEvent(QShowEvent* event) {
    refresh();
    QWidget::showEvent(event);
}

void YtDlpSettingsGroup::changeEvent(QEvent* event) {
    // Scheduled, so a language change that comes together with other signals still costs one
    // refresh.
    if (event->type() == QEvent::LanguageChange) scheduleRefresh();
    QWidget::changeEvent(event);
}

// The groups are listed in this order, imports before yt-dlp. Only the two builder functions are
// handed over here; each makes its widget without a parent when called, so the caller has to take
// ownership of it.
void registerDownloadSettings() {
    setSettingsGroups(SettingsSectionId::downloads,
                      {[](ProviderContainer& c) -> QWidget* { return new ImportSettingsGroup(c); },
                       [](ProviderContainer& c) -> QWidget* { return new YtDlpSettingsGroup(c); }});
}

}  // namespace cutloom
