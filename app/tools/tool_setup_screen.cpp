/*
 * Shows the page on which the user gets a transcription model, points to the outside programs and
 * picks the folders, and unlocks the continue button once ToolsStatus reports ready. build()
 * creates and connects the widgets once, and refresh() fills in texts and visibility from the
 * shared objects of the container. Their changed signals go through scheduleRefresh(), which folds
 * a burst into one refresh. Downloads run as jobs in the JobQueue; the screen finds them again by
 * reference key and title, and the job bodies do not depend on the screen staying alive. The first
 * time the page is visible, autoStart() begins the missing downloads.
 */
#include "app/tools/tool_setup_screen.h"

#include "app/data/app_settings.h"
#include "app/l10n/localizations.h"
#include "app/model/enum_display.h"
#include "app/core/core_providers.h"
#include "app/data/data_providers.h"
#include "app/tools/job_queue.h"
#include "app/ui/shared_controls.h"
#include "app/data/shell_settings.h"
#include "app/ui/dialogs.h"
#include "app/ui/theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace cutloom {

namespace {
// The rows appear in this order, and a model that is not listed gets no row.
constexpr WhisperModel kModels[] = {WhisperModel::base, WhisperModel::small, WhisperModel::medium};
// The downloads of all models share this key, so a single model's job is recognised by key and
// title together.
const QString kModelsKey = QString::fromLatin1(kWhisperModelsJobKey);
const QString kYtDlpKey = QStringLiteral("ytdlp-update");

QString modelId(WhisperModel m) { return whisperModelId(m); }

// Wraps by default, so long texts take more lines instead of widening the page; hint_ switches
// this off for itself.
QLabel* makeLabel(QWidget* parent, const QString& role = {}) {
    auto* l = new DirectionLabel(parent);
    l->setWordWrap(true);
    if (!role.isEmpty()) l->setProperty("role", role);
    return l;
}

void setState(QLabel* l, const QString& text, const QColor& colour) {
    l->setText(text);
    theme::setTextColour(l, colour);
}
}  // namespace

// Raises a stored base to small and leaves other models as they are, so medium stays medium. This
// affects the preselection alone: the setting is not written until a model is selected, a download
// ends or the set-up is finished.
WhisperModel initialSetupModel(WhisperModel stored) { return stored == WhisperModel::base ? WhisperModel::small : stored; }

// enqueue(), activeJob() and failedJob() all have to use this same title, or a running download
// would not be matched to its row.
QString ToolSetupScreen::modelJobTitle(WhisperModel model) {
    return whisperModelDownloadTitle(model);
}

ToolSetupScreen::ToolSetupScreen(ProviderContainer& container, std::function<void()> onDone, QWidget* parent)
    : QWidget(parent), container_(container), onDone_(std::move(onDone)) {
    setObjectName(QStringLiteral("setupStage"));
    // These shared objects are fetched before build() and refresh(), which use them.
    settings_ = container_.read(shellSettingsProvider);
    jobs_ = container_.read(jobQueueProvider);
    status_ = container_.read(toolsStatusProvider);
    capabilities_ = container_.read(ffmpegCapabilitiesProvider);
    // A map with this single key lets AppSettings do the parsing, so the stored text is read by
    // the same rules as elsewhere.
    chosen_ = initialSetupModel(
        AppSettings::fromMap({{setting_keys::whisperModel, settings_->value(setting_keys::whisperModel)}}, QString()).whisperModel);
    chooser_ = [this](Pick pick, const QString& title, const QString& startIn) -> std::optional<QString> {
        const QString path = pick == Pick::file ? QFileDialog::getOpenFileName(this, title, startIn)
                                                : QFileDialog::getExistingDirectory(this, title, startIn);
        // The Qt dialogs report a cancel as an empty path. As nullopt it tells the callers to
        // leave the settings alone.
        if (path.isEmpty()) return std::nullopt;
        return path;
    };
    build();
    connect(status_.get(), &ToolsStatusModel::changed, this, [this] { scheduleRefresh(); });
    connect(jobs_.get(), &JobQueue::changed, this, [this] { scheduleRefresh(); });
    connect(settings_.get(), &ShellSettings::changed, this, [this] { scheduleRefresh(); });
    connect(capabilities_.get(), &FfmpegCapabilitiesState::changed, this, [this] { scheduleRefresh(); });
    lookUpYtDlpVersion();
    // Called directly and not scheduled, because build() leaves most labels empty and the page
    // should have its texts when it is first shown.
    refresh();
}

ToolSetupScreen::~ToolSetupScreen() = default;

// Climbs from the wanted folder to the nearest one that exists. If only /mnt exists of /mnt/a/b,
// the steps are /mnt/a/b, /mnt/a, /mnt, and /mnt is returned. A blank text gives the home folder
// at once.
QString ToolSetupScreen::chooserStartFolder(const QString& wanted) {
    // Made absolute first, so that the climb goes through real parents; the parent of a relative
    // "x" would be ".".
    QString folder = wanted.trimmed().isEmpty() ? QString() : QDir::cleanPath(QDir(wanted).absolutePath());
    while (!folder.isEmpty()) {
        if (QFileInfo(folder).isDir()) return folder;
        const QString parent = QFileInfo(folder).path();
        // The root is its own parent; without this test the loop would not end when even the root
        // fails the check.
        if (parent == folder) break;
        folder = parent;
    }
    return QDir::homePath();
}

// Makes a framed card and hands its labels back through the pointers. A null description means
// that the card has none. The frame's layout is a QVBoxLayout, which build() relies on when it
// casts it.
QWidget* ToolSetupScreen::card(const QString& objectName, QLabel** title, QLabel** description) {
    auto* frame = new QFrame(this);
    frame->setObjectName(objectName);
    // The selector names the object because QLabel is itself a QFrame: a plain "QFrame" rule would
    // draw the border around the labels in the card as well.
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: #17171C; border: 1px solid #26262E; border-radius: 14px; }")
                             .arg(objectName));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(10);
    *title = makeLabel(frame);
    QFont f = (*title)->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.1);
    (*title)->setFont(f);
    column->addWidget(*title);
    if (description) {
        *description = makeLabel(frame, QStringLiteral("secondary"));
        column->addWidget(*description);
    }
    return frame;
}

// Adds the progress bar and the cancel button to the given line, and returns the failure row for
// the caller to place below it. The click handlers keep a reference to job, so it must stay at the
// same address for as long as the buttons exist.
QWidget* ToolSetupScreen::jobLine(QWidget* row, QHBoxLayout* line, const QString& key, JobLine& job, int indent,
                                  bool flat) {
    job.progress = new QProgressBar(row);
    job.progress->setObjectName(QStringLiteral("progress-") + key);
    // Counts in thousandths, which showJob() fills from a fraction between 0 and 1.
    job.progress->setRange(0, 1000);
    job.progress->setTextVisible(false);
    job.progress->setFixedWidth(120);
    line->addWidget(job.progress);
    // Enter presses these buttons too (outside a dialog a push button only answers Space), and the
    // one that has the focus shows it.
    const QString focusRing = QStringLiteral("QPushButton:focus { border: 1px solid #FF4D6D; border-radius: 8px; outline: none; }");
    job.cancel = new QPushButton(row);
    job.cancel->setObjectName(QStringLiteral("cancel-") + key);
    job.cancel->setFlat(flat);
    job.cancel->setAutoDefault(true);
    job.cancel->setStyleSheet(focusRing);
    job.cancel->hide();
    // The id is read at the click, not when the button is made, so the handler acts on the job
    // that showJob() stored last.
    connect(job.cancel, &QPushButton::clicked, this, [this, &job] {
        if (!job.jobId.isEmpty()) jobs_->cancel(job.jobId);
    });
    line->addWidget(job.cancel);

    job.failure = new QWidget(row);
    job.failure->setObjectName(QStringLiteral("failure-") + key);
    auto* failureLine = new QHBoxLayout(job.failure);
    failureLine->setContentsMargins(indent, 0, 0, 2);
    job.error = makeLabel(job.failure);
    job.error->setObjectName(QStringLiteral("error-") + key);
    // Lets the user select the message and copy it.
    job.error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    theme::setTextColour(job.error, theme::error);
    failureLine->addWidget(job.error, 1);
    job.retry = new QPushButton(job.failure);
    job.retry->setObjectName(QStringLiteral("retry-") + key);
    job.retry->setFlat(flat);
    job.retry->setAutoDefault(true);
    job.retry->setStyleSheet(focusRing);
    connect(job.retry, &QPushButton::clicked, this, [this, &job] {
        // The queue runs the same body again; a failed download resumes its partial file.
        if (!job.jobId.isEmpty()) jobs_->retry(job.jobId);
    });
    failureLine->addWidget(job.retry, 0, Qt::AlignTop);
    job.failure->hide();
    return job.failure;
}

// Shows one job line from its two possible states. Callers pass a failed job only when there is no
// active one, so the progress bar and the failure row do not appear together. The stored id then
// belongs to the job that the visible button acts on.
void ToolSetupScreen::showJob(JobLine& job, const std::optional<JobSnapshot>& active, const std::optional<JobSnapshot>& failed) {
    const auto l10n = AppLocalizations::of(this);
    job.jobId = active ? active->id : failed ? failed->id : QString();
    job.progress->setVisible(active.has_value());
    if (active) {
        if (active->progress) {
            // Set again on each update, since the busy display below may have changed the range to
            // 0..0.
            job.progress->setRange(0, 1000);
            // A fraction of 0.425 becomes 425 of 1000.
            job.progress->setValue(int(*active->progress * 1000));
        } else {
            // A range of 0..0 makes QProgressBar show a moving busy bar, for a job whose progress
            // is unknown.
            job.progress->setRange(0, 0);
        }
    }
    job.cancel->setText(l10n->cancelAction());
    job.cancel->setVisible(active && isJobActive(*active));
    job.failure->setVisible(failed.has_value());
    // A failed job without a message of its own gets the general text, so the row is not blank.
    if (failed) job.error->setText(failed->error.value_or(l10n->jobFailedStatus()));
    job.retry->setText(l10n->tryAgainAction());
    job.retry->setToolTip(l10n->resumeOrRetryAction());
}

QWidget* ToolSetupScreen::toolCard(const QString& key, ToolCard& c) {
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("tool-") + key);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    c.name = makeLabel(card);
    QFont f = c.name->font();
    f.setBold(true);
    c.name->setFont(f);
    c.description = makeLabel(card, QStringLiteral("secondary"));
    c.state = makeLabel(card);
    c.state->setObjectName(QStringLiteral("state-") + key);
    texts->addWidget(c.name);
    texts->addWidget(c.description);
    texts->addWidget(c.state);
    line->addLayout(texts, 1);
    column->addLayout(line);
    // jobLine() appends to the line at once. The action button is added afterwards, which puts it
    // to the right of the progress bar and the cancel button.
    QWidget* failure = jobLine(card, line, key, c.job, 0, true);
    c.action = new QPushButton(card);
    c.action->setObjectName(QStringLiteral("action-") + key);
    c.action->setFlat(true);
    line->addWidget(c.action);
    column->addWidget(failure);
    return card;
}

// Creates, names and connects the widgets, but sets hardly any text. The translated texts come
// from refresh(), so a language change needs no rebuilding.
void ToolSetupScreen::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // Lets the page follow the width of the window instead of staying at its own preferred size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("setupPage"));
    page->setStyleSheet(QStringLiteral("QWidget#setupPage { background: #0F0F12; }"));
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: #0F0F12; }"));
    scroll->setWidget(page);
    auto* centre = new QHBoxLayout(page);
    auto* content = new QWidget(page);
    content->setMaximumWidth(640);
    centre->addStretch(1);
    // With a stretch of 100 against 1 on either side, the content takes nearly the whole width
    // until it reaches its maximum of 640; the rest then goes evenly to both sides and centres it.
    centre->addWidget(content, 100);
    centre->addStretch(1);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 32, 0, 32);
    column->setSpacing(16);

    auto* brand = makeLabel(content);
    brand->setText(QStringLiteral("Clipvane"));
    QFont bf = brand->font();
    bf.setBold(true);
    bf.setPointSizeF(bf.pointSizeF() * 1.4);
    brand->setFont(bf);
    theme::setTextColour(brand, theme::accent);
    column->addWidget(brand);
    title_ = makeLabel(content, QStringLiteral("title"));
    QFont tf = title_->font();
    tf.setWeight(QFont::ExtraBold);
    tf.setPointSizeF(tf.pointSizeF() * 2.0);
    title_->setFont(tf);
    column->addWidget(title_);
    subtitle_ = makeLabel(content, QStringLiteral("secondary"));
    column->addWidget(subtitle_);

    // Models.
    QWidget* modelsCard = card(QStringLiteral("modelsCard"), &modelsTitle_, &modelsText_);
    // The cast holds because card() gives its frame a QVBoxLayout.
    auto* modelsColumn = static_cast<QVBoxLayout*>(modelsCard->layout());
    for (const WhisperModel m : kModels) {
        ModelRow r;
        auto* row = new QWidget(modelsCard);
        row->setObjectName(QStringLiteral("model-") + modelId(m));
        auto* rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(0, 2, 0, 2);
        rowColumn->setSpacing(2);
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        rowColumn->addLayout(line);
        r.select = new QPushButton(row);
        r.select->setObjectName(QStringLiteral("select-") + modelId(m));
        r.select->setCheckable(true);
        r.select->setFixedSize(18, 18);
        r.select->setStyleSheet(QStringLiteral(
            "QPushButton { border: 2px solid rgba(255,255,255,0.45); border-radius: 9px; background: transparent; padding: 0; }"
            "QPushButton:checked { border: 5px solid #FF4D6D; background: white; }"));
        // A checkable button toggles itself, so a click on the selected model would clear its
        // mark. The refresh that selectModel() schedules sets the marks again from chosen_.
        connect(r.select, &QPushButton::clicked, this, [this, m] { selectModel(m); });
        line->addWidget(r.select);
        r.name = makeLabel(row);
        line->addWidget(r.name);
        r.size = makeLabel(row, QStringLiteral("secondary"));
        line->addWidget(r.size);
        r.badge = makeLabel(row);
        theme::setTextColour(r.badge, theme::amber);
        line->addWidget(r.badge);
        line->addStretch(1);
        r.installed = makeLabel(row);
        r.installed->setObjectName(QStringLiteral("installed-") + modelId(m));
        theme::setTextColour(r.installed, theme::green);
        line->addWidget(r.installed);
        // r is a local copy that ends with this turn of the loop; a widget stored in it after this
        // line would be missing from the map.
        models_[m] = r;
        ModelRow& placed = models_[m];  // the job line's buttons refer to the row in place
        QWidget* failure = jobLine(row, line, modelId(m), placed.job, 26, false);
        // Replaces the name given by jobLine(): "progress-small" becomes "modelProgress-small".
        placed.job.progress->setObjectName(QStringLiteral("modelProgress-") + modelId(m));
        placed.download = new QPushButton(row);
        placed.download->setObjectName(QStringLiteral("download-") + modelId(m));
        connect(placed.download, &QPushButton::clicked, this, [this, m] { downloadModel(m); });
        line->addWidget(placed.download);
        rowColumn->addWidget(failure);
        modelsColumn->addWidget(row);
    }
    column->addWidget(modelsCard);

    // Programs.
    QWidget* toolsCard = card(QStringLiteral("toolsCard"), &toolsTitle_, nullptr);
    auto* toolsColumn = static_cast<QVBoxLayout*>(toolsCard->layout());
    toolsColumn->addWidget(toolCard(QStringLiteral("ffmpeg"), ffmpeg_));
    connect(ffmpeg_.action, &QPushButton::clicked, this, [this] { chooseToolPath(Tool::ffmpeg); });
    encoderView_ = new QWidget(toolsCard);
    encoderView_->setObjectName(QStringLiteral("encoderView"));
    auto* encoderLine = new QHBoxLayout(encoderView_);
    encoderLine->setContentsMargins(12, 0, 0, 0);
    encoderText_ = makeLabel(encoderView_);
    encoderText_->setObjectName(QStringLiteral("encoderText"));
    encoderLine->addWidget(encoderText_, 1);
    encoderRetry_ = new QPushButton(encoderView_);
    encoderRetry_->setObjectName(QStringLiteral("encoderRetry"));
    encoderRetry_->setFlat(true);
    // No refresh is needed here, as the state's changed signal brings one.
    connect(encoderRetry_, &QPushButton::clicked, this, [this] { capabilities_->reprobe(); });
    encoderLine->addWidget(encoderRetry_);
    toolsColumn->addWidget(encoderView_);
    toolsColumn->addWidget(toolCard(QStringLiteral("whisper"), whisper_));
    connect(whisper_.action, &QPushButton::clicked, this, [this] { chooseToolPath(Tool::whisper); });
    toolsColumn->addWidget(toolCard(QStringLiteral("ytDlp"), ytDlp_));
    connect(ytDlp_.action, &QPushButton::clicked, this, [this] { startYtDlpUpdate(); });
    column->addWidget(toolsCard);

    // Folders.
    QWidget* foldersCard = card(QStringLiteral("foldersCard"), &foldersTitle_, &foldersText_);
    auto* foldersColumn = static_cast<QVBoxLayout*>(foldersCard->layout());
    // Captures by reference, which is fine because it is called only inside build(). The click
    // handler within outlives build() and therefore copies what it needs.
    auto folderRow = [&](QLabel** name, QLabel** value, QPushButton** choose, const char* key) {
        auto* row = new QWidget(foldersCard);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        auto* texts = new QVBoxLayout;
        *name = makeLabel(row);
        *value = makeLabel(row, QStringLiteral("secondary"));
        (*value)->setObjectName(QStringLiteral("folder-") + QLatin1String(key));
        texts->addWidget(*name);
        texts->addWidget(*value);
        line->addLayout(texts, 1);
        *choose = new QPushButton(row);
        (*choose)->setObjectName(QStringLiteral("choose-") + QLatin1String(key));
        (*choose)->setFlat(true);
        line->addWidget(*choose);
        const QString settingKey = QLatin1String(key);
        // name and value are the addresses of member pointers, so the copies stay usable for the
        // life of the screen.
        connect(*choose, &QPushButton::clicked, this, [this, settingKey, name, value] {
            // The dialog starts from the folder on display, turned back from native separators.
            // That may be a default folder which has not been created yet, which is why
            // chooserStartFolder() looks for an existing parent.
            const auto folder = chooser_(Pick::folder, (*name)->text(), chooserStartFolder(QDir::fromNativeSeparators((*value)->text())));
            if (!folder) return;
            const QString chosen = *folder;
            // A setting that cannot be written (read-only or full disk) is said, not dropped.
            runWithErrorNotice(this, [this, settingKey, chosen] { return settings_->set(settingKey, chosen); });
        });
        foldersColumn->addWidget(row);
    };
    folderRow(&workDirLabel_, &workDirValue_, &workDirChoose_, setting_keys::workDir);
    folderRow(&exportDirLabel_, &exportDirValue_, &exportDirChoose_, setting_keys::exportDir);
    column->addWidget(foldersCard);

    // Actions.
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    hint_ = makeLabel(content, QStringLiteral("secondary"));
    hint_->setObjectName(QStringLiteral("notReadyHint"));
    hint_->setWordWrap(false);
    actions->addWidget(hint_);
    downloadMissing_ = new QPushButton(content);
    downloadMissing_->setObjectName(QStringLiteral("downloadMissing"));
    downloadMissing_->setIcon(shellIcon(QStringLiteral("download")));
    connect(downloadMissing_, &QPushButton::clicked, this, [this] { downloadMissing(); });
    actions->addWidget(downloadMissing_);
    continue_ = new QPushButton(content);
    continue_->setObjectName(QStringLiteral("continueButton"));
    // The reversed layout direction places the arrow icon after the text.
    continue_->setLayoutDirection(Qt::RightToLeft);
    continue_->setIcon(shellIcon(QStringLiteral("chevron_right")));
    continue_->setStyleSheet(QStringLiteral(
        "QPushButton#continueButton { background: #FF4D6D; color: white; border-radius: 10px; padding: 9px 18px; font-weight: 700; }"
        "QPushButton#continueButton:disabled { background: #3A2A30; color: rgba(255,255,255,0.45); }"));
    connect(continue_, &QPushButton::clicked, this, [this] { finishSetup(); });
    actions->addWidget(continue_);
    column->addLayout(actions);
    column->addStretch(1);
}

// Folds several signals into one refresh: if the settings, the jobs and the status all change in
// one turn of the event loop, the first call books the timer and the other two return at once.
void ToolSetupScreen::scheduleRefresh() {
    if (refreshPending_) return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before refresh(), so that a change arriving during it can book another one.
        refreshPending_ = false;
        refresh();
    });
}

// Asks for the installed version and the newest release side by side. Neither waits for the other,
// and each schedules a refresh when it answers or fails.
void ToolSetupScreen::lookUpYtDlpVersion() {
    QPointer<ToolSetupScreen> self(this);
    // The locator is read anew on each call, so after an update has invalidated it the new
    // executable is asked.
    readYtDlpVersion(*container_.read(toolLocatorProvider)).then(this, [self](QFuture<QString> done) {
        if (!self) return;
        try {
            self->ytDlpVersion_ = done.result();
        } catch (...) {
            // A probe that failed leaves the version unknown, and the card then offers the
            // download or update instead of showing an earlier version as current.
            self->ytDlpVersion_.reset();
        }
        self->scheduleRefresh();
    });
    (*container_.read(latestYtDlpTagProvider))().then(this, [self](QFuture<std::optional<QString>> done) {
        if (!self) return;
        try {
            // A failed request throws here and leaves latestTag_ as it was. If no tag was ever
            // received, refresh() does not call yt-dlp up to date.
            self->latestTag_ = done.result();
        } catch (...) {
        }
        self->scheduleRefresh();
    });
}

// Without a title, any active job under the key matches; with one, the match is narrowed to that
// title.
std::optional<JobSnapshot> ToolSetupScreen::activeJob(const QString& referenceKey, const std::optional<QString>& title) const {
    for (const JobSnapshot& s : jobs_->snapshotsFor(referenceKey)) {
        if (isJobActive(s) && (!title || s.title == *title)) return s;
    }
    return std::nullopt;
}

// Looks at the first snapshot that fits the title, and at no older one. If a download failed and a
// later attempt worked, the later one comes first and the old failure is no longer shown.
std::optional<JobSnapshot> ToolSetupScreen::failedJob(const QString& referenceKey, const std::optional<QString>& title) const {
    for (const JobSnapshot& s : jobs_->snapshotsFor(referenceKey)) {
        if (title && s.title != *title) continue;
        if (s.status == JobStatus::failed) return s;
        return std::nullopt;  // the newest one decides
    }
    return std::nullopt;
}

// Brings all widgets in line with the current state, so it can be called at any time and as often
// as needed. The status is refreshed first because the cards, the hint and the continue button
// below are set from it.
void ToolSetupScreen::refresh() {
    status_->refresh();
    const ToolsStatus& st = status_->status();
    const auto l10n = AppLocalizations::of(this);
    const auto store = container_.read(whisperModelStoreProvider);

    title_->setText(l10n->setUpClipvane());
    subtitle_->setText(l10n->componentsRequired());
    modelsTitle_->setText(l10n->offlineTranscriptionModel());
    modelsText_->setText(l10n->transcriptsAutoCaptionsWithout());
    for (auto& [m, r] : models_) {
        const bool installed = store->stateOf(m) == ModelState::installed;
        const auto job = activeJob(kModelsKey, modelJobTitle(m));
        // Sets the mark in all rows, which also undoes the toggle a click has made.
        r.select->setChecked(m == chosen_);
        r.name->setText(QString::fromUtf8(info(m).label));
        r.size->setText(QString::number(info(m).sizeMb) + QStringLiteral(" MB"));
        r.badge->setText(m == WhisperModel::small ? l10n->recommended() : QString());
        r.badge->setVisible(m == WhisperModel::small);
        r.installed->setText(QStringLiteral("✓ ") + l10n->installedState());
        r.installed->setVisible(installed);
        // A failure counts only when the model is neither installed nor being downloaded. A row
        // therefore shows one thing at a time: the installed mark, the progress, the failure with
        // its retry button, or the download button.
        const auto failed = installed || job ? std::nullopt : failedJob(kModelsKey, modelJobTitle(m));
        r.download->setText(l10n->downloadAction());
        r.download->setVisible(!installed && !job && !failed);
        showJob(r.job, job, failed);
    }

    toolsTitle_->setText(l10n->supportingPrograms());
    auto showTool = [&](ToolCard& c, const QString& name, const QString& description, bool found) {
        c.name->setText(name);
        c.description->setText(description);
        if (found) setState(c.state, QStringLiteral("✓ ") + l10n->installedState(), theme::green);
        else setState(c.state, l10n->notFoundSetPath(), theme::error);
    };
    showTool(ffmpeg_, QStringLiteral("FFmpeg"), l10n->renderingPreviewVideoAnalysis(), st.ffmpegReady);
    ffmpeg_.action->setText(l10n->chooseEllipsis());
    ffmpeg_.action->setVisible(!st.ffmpegReady);
    // FFmpeg has no download job on this page; two empty values keep the progress bar, the cancel
    // button and the failure row hidden.
    showJob(ffmpeg_.job, std::nullopt, std::nullopt);
    encoderView_->setVisible(st.ffmpegReady);
    // Tested before the loading phase, so an encoder that is still known while a new probe runs
    // keeps its green line instead of flickering to the checking text.
    if (st.hasHardwareEncoder()) {
        setState(encoderText_, l10n->renderingExportUse(label(st.hardwareEncoders->first())), theme::green);
        encoderRetry_->hide();
    } else if (st.encoderPhase == FfmpegCapabilitiesState::Phase::loading) {
        setState(encoderText_, l10n->checkingVideoEncoder(), theme::secondaryText);
        encoderRetry_->hide();
    } else {
        // Reached after a failed probe and after one that found no hardware encoder; both offer
        // another try.
        setState(encoderText_, l10n->noWorkingH264(), theme::error);
        encoderRetry_->setText(l10n->tryAgainAction());
        encoderRetry_->show();
    }
    showTool(whisper_, QStringLiteral("whisper.cpp"), l10n->offlineTranscriptionEngine(), st.whisperFound);
    whisper_.action->setText(l10n->chooseEllipsis());
    whisper_.action->setVisible(!st.whisperFound);
    showJob(whisper_.job, std::nullopt, std::nullopt);

    showTool(ytDlp_, QStringLiteral("yt-dlp"), l10n->downloadsYoutubeInstagramTiktok(), st.ytDlpFound);
    // Replaces the text from showTool(), which asks for a path: this card has no path to choose,
    // its button downloads the program.
    if (!st.ytDlpFound) setState(ytDlp_.state, l10n->notFoundState(), theme::error);
    const auto ytJob = activeJob(kYtDlpKey);
    // Needs the program, its version and the newest tag, and the two texts must be equal. While
    // either lookup is still open, the card stays at plain installed and offers an update.
    const bool upToDate = st.ytDlpFound && ytDlpVersion_ && latestTag_ && *ytDlpVersion_ == *latestTag_;
    const auto ytFailed = ytJob ? std::nullopt : failedJob(kYtDlpKey);
    showJob(ytDlp_.job, ytJob, ytFailed);
    // Comes after showTool(), which would otherwise overwrite it with the installed text.
    if (upToDate) setState(ytDlp_.state, QStringLiteral("✓ ") + l10n->upToDateState(), theme::green);
    // Hidden while a job runs or its retry button is on show, so that one download is not offered
    // twice. The same button serves a first download and an update.
    ytDlp_.action->setVisible(!ytJob && !ytFailed && !upToDate);
    ytDlp_.action->setText(st.ytDlpFound ? l10n->updateAction() : l10n->downloadAction());

    foldersTitle_->setText(l10n->storageLocation());
    foldersText_->setText(l10n->chooseWhereProjectsExports());
    const AppPaths paths = *container_.read(appPathsProvider);
    const QString work = settings_->value(setting_keys::workDir);
    const QString exports = settings_->value(setting_keys::exportDir);
    workDirLabel_->setText(l10n->workFolder());
    // An empty setting means the default folder, and the label shows the folder that applies.
    workDirValue_->setText(QDir::toNativeSeparators(work.isEmpty() ? paths.defaultWorkDir : work));
    workDirChoose_->setText(l10n->chooseEllipsis());
    exportDirLabel_->setText(l10n->exportFolder());
    // Without a setting of its own, the export folder follows the work folder: with /data/work it
    // is /data/work/exports.
    exportDirValue_->setText(QDir::toNativeSeparators(
        exports.isEmpty() ? QDir(work.isEmpty() ? paths.defaultWorkDir : work).filePath(QStringLiteral("exports")) : exports));
    exportDirChoose_->setText(l10n->chooseEllipsis());

    // A running download does not count as missing, so the button disappears once everything has
    // been started. A failed one is not active, so the button comes back.
    const bool modelMissing = store->stateOf(chosen_) != ModelState::installed && !activeJob(kModelsKey, modelJobTitle(chosen_));
    const bool ytDlpMissing = !st.ytDlpFound && !ytJob;
    hint_->setText(l10n->waitUntilEverythingReady());
    hint_->setVisible(!st.isReady());
    downloadMissing_->setText(l10n->downloadWhatsNeeded());
    downloadMissing_->setVisible(modelMissing || ytDlpMissing);
    continue_->setText(l10n->continueAction());
    // Depends on the same isReady() as the hint, so the hint shows exactly when the button is
    // disabled.
    continue_->setEnabled(st.isReady());
}

// Selects and stores the model without downloading it; the row's own button or downloadMissing()
// does that.
void ToolSetupScreen::selectModel(WhisperModel model) {
    chosen_ = model;
    settings_->set(setting_keys::whisperModel, modelId(model));
    scheduleRefresh();
}

// The job body captures the container and the settings but not the screen, so the download goes on
// and is recorded after the screen has closed. The model store is read when the job runs, not when
// it is queued.
void ToolSetupScreen::downloadModel(WhisperModel model) {
    ProviderContainer* container = &container_;
    std::shared_ptr<ShellSettings> settings = settings_;
    jobs_->enqueue(JobKind::download, modelJobTitle(model), kModelsKey, [container, settings, model](JobContext job) {
        auto store = container->read(whisperModelStoreProvider);
        return store->download(model, job.cancelToken(), [job](const DownloadProgress& p) { reportDownloadProgress(job, p); })
            .then(QCoreApplication::instance(), [container, settings, model](const QString&) {
                // The next read makes a new model store, so stateOf() is no longer answered by the
                // store from before the download. The application object as context brings this
                // step to the main thread.
                container->invalidate(whisperModelStoreProvider.name());
                settings->set(setting_keys::whisperModel, whisperModelId(model));
            });
    });
}

// Serves a first download as well as an update. The body must work without the screen, so it
// refers to it through a guarded pointer and uses it for the last step alone.
void ToolSetupScreen::startYtDlpUpdate() {
    ProviderContainer* container = &container_;
    QPointer<ToolSetupScreen> self(this);
    jobs_->enqueue(JobKind::download, AppLocalizations::of(this)->updateYtDlp(), kYtDlpKey, [container, self](JobContext job) {
        return container->read(ytDlpUpdaterProvider)
            ->downloadLatest(job.cancelToken(), [job](const DownloadProgress& p) { reportDownloadFraction(job, p); })
            .then(QCoreApplication::instance(), [container, self](const QString&) {
                // The order matters: the old locator is dropped first, so that the status refresh
                // and the version lookup after it both search for the program anew.
                container->invalidate(toolLocatorProvider.name());
                container->read(toolsStatusProvider)->refresh();
                if (self) self->lookUpYtDlpVersion();
            });
    });
}

void ToolSetupScreen::chooseToolPath(Tool tool) {
    const QString work = settings_->value(setting_keys::workDir);
    const auto path = chooser_(Pick::file, toolBaseName(tool),
                               chooserStartFolder(work.isEmpty() ? container_.read(appPathsProvider)->defaultWorkDir : work));
    if (!path) return;
    std::shared_ptr<ShellSettings> settings = settings_;
    std::shared_ptr<FfmpegCapabilitiesState> capabilities = capabilities_;
    const QString chosen = *path;
    // The follow-up waits for the save, so the probe does not start while the old path is still
    // stored.
    saveToolOverride(*settings, tool, chosen).then(this, [settings, capabilities, tool, chosen] {
        // The encoder probe concerns FFmpeg alone; for another tool the stored override is enough.
        if (tool != Tool::ffmpeg) return;
        // ffprobe is looked for beside the chosen program: /opt/ff/ffmpeg leads to
        // /opt/ff/ffprobe. If it is not there, its override stays as it was.
        const QString probe = QFileInfo(chosen).absolutePath() + QLatin1Char('/') + toolExecutableName(Tool::ffprobe);
        if (QFileInfo(probe).isFile()) {
            // Started after the first save has finished, because saveToolOverride() rewrites the
            // whole setting from its current value. The probe comes last, when both paths are in
            // place. With the capabilities as context, this last step does not need the screen.
            saveToolOverride(*settings, Tool::ffprobe, probe).then(capabilities.get(), [capabilities] { capabilities->reprobe(); });
        } else {
            capabilities->reprobe();
        }
    });
}

// Checks again what refresh() checked for the button's visibility, because a job may have started
// since then; a second job for the same download is avoided.
void ToolSetupScreen::downloadMissing() {
    const auto store = container_.read(whisperModelStoreProvider);
    if (store->stateOf(chosen_) != ModelState::installed && !activeJob(kModelsKey, modelJobTitle(chosen_))) {
        downloadModel(chosen_);
    }
    if (!status_->status().ytDlpFound && !activeJob(kYtDlpKey)) startYtDlpUpdate();
}

// Runs once per screen. Unlike downloadMissing(), it goes by the status and by any active model
// job, so a download of another model already under way is enough to keep it from queueing one
// more.
void ToolSetupScreen::autoStart() {
    if (autoStarted_) return;
    autoStarted_ = true;
    status_->refresh();
    if (!status_->status().modelInstalled && !activeJob(kModelsKey)) downloadModel(chosen_);
    if (!status_->status().ytDlpFound && !activeJob(kYtDlpKey)) startYtDlpUpdate();
}

void ToolSetupScreen::finishSetup() {
    // The button may have been enabled some time ago; a program removed since then is noticed here
    // and the page stays open.
    status_->refresh();
    if (!status_->status().isReady()) return;
    // Stores the preselected model only if it is installed. With base stored and installed, and
    // small preselected but not downloaded, the setting stays at base instead of naming an absent
    // model.
    if (container_.read(whisperModelStoreProvider)->stateOf(chosen_) == ModelState::installed) selectModel(chosen_);
    if (onDone_) onDone_();
}

void ToolSetupScreen::changeEvent(QEvent* event) {
    // One refresh is enough, since the translated texts are all set there.
    if (event->type() == QEvent::LanguageChange) scheduleRefresh();
    QWidget::changeEvent(event);
}

// Waits one turn of the event loop and then asks whether the page is still visible. A page that is
// shown and hidden straight away starts no download, and as autoStarted_ stays false, the next
// showing tries again.
void ToolSetupScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!autoStarted_) {
        QPointer<ToolSetupScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->isVisible()) self->autoStart();
        });
    }
}

}  // namespace cutloom
