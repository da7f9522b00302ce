/*
 * Runs the setup page on which the user gets a transcription model and the helper programs in
 * place before going on. What it shows comes from shared models read from the container: settings,
 * job queue, tool status and encoder capabilities. Their change signals and a folder watcher all
 * lead to scheduleRefresh, which merges them into one refresh of the model rows, program cards and
 * buttons. User actions only queue jobs or store settings, and their results come back by the same
 * route. The widgets are built before the signals are connected, since refresh writes to them. On
 * first showing, autoStart begins the missing downloads unasked.
 */
#include "app/settings/tool_setup_screen.h"

#include "app/captions/whisper_providers.h"
#include "app/core/core_providers.h"
#include "app/data/app_settings.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/l10n/catalogue_texts.h"
#include "app/model/enum_display.h"
#include "app/settings/tools_status.h"
#include "app/tools/ffmpeg_capabilities_view.h"
#include "app/tools/folders_group_card.h"
#include "app/tools/job_queue.h"
#include "app/tools/tool_status_card.h"
#include "app/captions/whisper_model_row.h"
#include "app/ui/animated_backdrop.h"
#include "app/ui/brand_logo.h"
#include "app/ui/dialogs.h"
#include "app/ui/settings_group_card.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace cutloom {

namespace {
constexpr WhisperModel kModels[] = {WhisperModel::base, WhisperModel::small, WhisperModel::medium};
// Jobs are queued and found again under these keys. The model downloads share one key, so a single
// model's job is told apart by its title; yt-dlp has a key to itself.
const QString kModelsKey = QString::fromLatin1(kWhisperModelsJobKey);
const QString kYtDlpKey = QStringLiteral("ytdlp-update");

QString modelId(WhisperModel m) { return whisperModelId(m); }

QLabel* makeLabel(QWidget* parent, const QColor& colour) {
    auto* l = new DirectionLabel(parent);
    l->setWordWrap(true);
    theme::setTextColour(l, colour);
    return l;
}

// The forward arrow, pointing to the end of the line in either reading direction.
QIcon forwardArrow(bool rightToLeft) {
    const QIcon arrow = shellIcon(QStringLiteral("arrow_forward"));
    if (!rightToLeft) return arrow;
    // Only the horizontal axis is flipped.
    return QIcon(QPixmap::fromImage(arrow.pixmap(48, 48).toImage().mirrored(true, false)));
}
}  // namespace

// A stored base becomes small as the preselection; other values pass unchanged. Base can still be
// picked in its own row.
WhisperModel initialSetupModel(WhisperModel stored) { return stored == WhisperModel::base ? WhisperModel::small : stored; }

// refresh uses this to find one model's job under the shared key, so it has to equal the title
// that the job's snapshot carries.
QString ToolSetupScreen::modelJobTitle(WhisperModel model) { return whisperModelDownloadTitle(model); }

ToolSetupScreen::ToolSetupScreen(ProviderContainer& container, std::function<void()> onDone, QWidget* parent)
    : QWidget(parent), container_(container), onDone_(std::move(onDone)) {
    setObjectName(QStringLiteral("setupStage"));
    settings_ = container_.read(shellSettingsProvider);
    jobs_ = container_.read(jobQueueProvider);
    status_ = container_.read(toolsStatusProvider);
    capabilities_ = container_.read(ffmpegCapabilitiesProvider);
    // A map with just this one key goes through AppSettings, so the stored text is read by the
    // same rules as elsewhere.
    chosen_ = initialSetupModel(
        AppSettings::fromMap({{setting_keys::whisperModel, settings_->value(setting_keys::whisperModel)}}, QString()).whisperModel);
    chooser_ = systemPathChooser(this);
    build();
    // The models are shared and may outlive the screen; with this as the context, the connections
    // end when the screen is destroyed.
    connect(status_.get(), &ToolsStatusModel::changed, this, [this] { scheduleRefresh(); });
    connect(jobs_.get(), &JobQueue::changed, this, [this] { scheduleRefresh(); });
    connect(settings_.get(), &ShellSettings::changed, this, [this] { scheduleRefresh(); });
    connect(capabilities_.get(), &FfmpegCapabilitiesState::changed, this, [this] { scheduleRefresh(); });
    modelsWatcher_ = new QFileSystemWatcher(this);
    const auto modelsChanged = [this] {
        // The watch list is renewed first, because the change may be a new folder or file that
        // needs a watch of its own.
        watchModelFolders();
        scheduleRefresh();
    };
    connect(modelsWatcher_, &QFileSystemWatcher::directoryChanged, this, modelsChanged);
    connect(modelsWatcher_, &QFileSystemWatcher::fileChanged, this, modelsChanged);
    watchModelFolders();
    refresh();
}

// Brings the watcher in line with the disk: it collects the paths wanted now, drops those no
// longer wanted and adds the new ones. Calling it again with nothing changed on disk alters
// nothing.
void ToolSetupScreen::watchModelFolders() {
    QStringList wanted;
    for (const QString& folder : container_.read(whisperModelStoreProvider)->folders()) {
        if (folder.isEmpty()) continue;
        const QFileInfo info(folder);
        if (info.isDir()) {
            wanted << info.absoluteFilePath();
            // The folder's own signal tells of files that come and go; a change inside an existing
            // model file is only reported when the file itself is watched.
            for (const QFileInfo& file : QDir(folder).entryInfoList({QStringLiteral("ggml-*.bin")}, QDir::Files)) {
                wanted << file.absoluteFilePath();
            }
        } else if (QFileInfo(info.absolutePath()).isDir()) {
            // With /data/models missing and /data there, /data is watched. Once models is made,
            // the next pass watches it instead and drops /data, unless another folder still needs
            // it. If the parent is missing too, nothing is watched for this folder.
            wanted << info.absolutePath();  // the folder's making shows here
        }
    }
    // Two missing folders with the same parent both ask for that parent.
    wanted.removeDuplicates();
    // Read once before any change, so both comparisons work from the same state and paths that
    // stay keep their watch without a break.
    const QStringList watched = modelsWatcher_->directories() + modelsWatcher_->files();
    QStringList gone;
    for (const QString& path : watched) {
        if (!wanted.contains(path)) gone << path;
    }
    // The watcher prints a warning when given an empty list.
    if (!gone.isEmpty()) modelsWatcher_->removePaths(gone);
    QStringList added;
    for (const QString& path : wanted) {
        if (!watched.contains(path)) added << path;
    }
    if (!added.isEmpty()) modelsWatcher_->addPaths(added);
}

ToolSetupScreen::~ToolSetupScreen() = default;

void ToolSetupScreen::setChooser(Chooser chooser) {
    // Copied here before the move below, so the program cards and the folders card share one
    // chooser.
    chooser_ = chooser;
    folders_->setChooser(std::move(chooser));
}

ToolStatusCard* ToolSetupScreen::toolCard(Tool tool) const {
    switch (tool) {
    case Tool::ffmpeg:
    // ffprobe has no card of its own; the FFmpeg card stands for both.
    case Tool::ffprobe: return ffmpeg_;
    case Tool::whisper: return whisper_;
    case Tool::ytDlp: return ytDlp_;
    default: return nullptr;
    }
}

void ToolSetupScreen::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The page scrolls over the first-run backdrop, so nothing of it paints a background.
    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("setupScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes from control to control (the area scrolls the focused one into view), not to the area.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setAutoFillBackground(false);
    // The viewport is a widget of its own and would hide the backdrop even with the scroll area
    // itself left unfilled.
    scroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("setupPage"));
    page->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea#setupScroll, QScrollArea > QWidget > QWidget#setupPage { background: transparent; }"));
    scroll->setWidget(page);
    // Painted with the page, not on an OpenGL layer: the first screens a user meets must not depend
    // on the graphics driver, and the first OpenGL widget in a shown window makes Qt create that
    // window anew (it vanishes and comes back under the window manager).
    outer->addWidget(new AnimatedBackdrop(scroll, this, AnimatedBackdrop::Layer::painted));
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(24, 0, 24, 0);
    auto* content = new QWidget(page);
    content->setMaximumWidth(640);
    // With factors of 1, 100 and 1 the content gets nearly all the width until it reaches 640;
    // what remains is shared equally. Of 1000 pixels, 180 stay free on each side.
    centre->addStretch(1);
    centre->addWidget(content, 100);
    centre->addStretch(1);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 32, 0, 32);
    column->setSpacing(16);

    logo_ = new BrandLogo(36, true, content);
    column->addWidget(logo_, 0, Qt::AlignLeft);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(6);
    title_ = makeLabel(content, Qt::white);
    title_->setObjectName(QStringLiteral("setupTitle"));
    theme::setTextStyle(title_, 28, 800, Qt::white);
    heading->addWidget(title_);
    subtitle_ = makeLabel(content, QColor(255, 255, 255, 179));
    theme::setTextStyle(subtitle_, 14, 400, QColor(255, 255, 255, 179));
    subtitle_->setObjectName(QStringLiteral("setupSubtitle"));
    heading->addWidget(subtitle_);
    column->addLayout(heading);

    // Models.
    modelsCard_ = new SettingsGroupCard(QStringLiteral("graphic_eq"), QString(), QString(), {}, content);
    modelsCard_->setObjectName(QStringLiteral("modelsCard"));
    for (const WhisperModel m : kModels) {
        // The row works on nothing itself: it hands back its model or a job id, and the screen
        // turns that into a setting, a download, a cancel or a retry. What it displays arrives
        // through setState in refresh.
        auto* row = new WhisperModelRow(
            m, m == WhisperModel::small, [this, m] { selectModel(m); }, [this, m] { downloadModel(m); },
            [this](const QString& id) { jobs_->cancel(id); },
            // The queue runs the same body again; a failed download resumes its partial file.
            [this](const QString& id) { jobs_->retry(id); }, modelsCard_);
        models_[m] = row;
        modelsCard_->addRow(row);
    }
    column->addWidget(modelsCard_);

    // Programs.
    toolsCard_ = new SettingsGroupCard(QStringLiteral("extension"), QString(), QString(), {}, content);
    toolsCard_->setObjectName(QStringLiteral("toolsCard"));
    toolsCard_->setRowSpacing(2);
    // The three cards can share these two, as they act on the job id they are given. In refresh
    // only the yt-dlp card is ever handed a job.
    const auto cancel = [this](const QString& id) { jobs_->cancel(id); };
    const auto retry = [this](const QString& id) { jobs_->retry(id); };
    ffmpeg_ = new ToolStatusCard(QStringLiteral("ffmpeg"), QStringLiteral("FFmpeg"), [this] { chooseToolPath(Tool::ffmpeg); },
                                 cancel, retry, toolsCard_);
    toolsCard_->addRow(ffmpeg_);
    // The encoder check stands under the name of the FFmpeg card, indented at the start of the line.
    auto* encoderRow = new QWidget(toolsCard_);
    encoderRow->setObjectName(QStringLiteral("encoderRow"));
    auto* encoderLine = new QHBoxLayout(encoderRow);
    encoderLine->setContentsMargins(0, 0, 0, 6);
    encoderLine->addSpacing(32);
    // It starts out as loading with no result; refresh puts in the real phase.
    encoderView_ = new FfmpegCapabilitiesView(HardwareEncoderResult{true, std::nullopt}, [this] { capabilities_->reprobe(); },
                                              encoderRow);
    encoderLine->addWidget(encoderView_, 1);
    toolsCard_->addRow(encoderRow);
    whisper_ = new ToolStatusCard(QStringLiteral("whisper"), QStringLiteral("whisper.cpp"),
                                  [this] { chooseToolPath(Tool::whisper); }, cancel, retry, toolsCard_);
    toolsCard_->addRow(whisper_);
    // This card's button starts a download, while those of the other two open a file chooser.
    ytDlp_ = new ToolStatusCard(QStringLiteral("ytDlp"), QStringLiteral("yt-dlp"), [this] { startYtDlpUpdate(); }, cancel,
                                retry, toolsCard_);
    toolsCard_->addRow(ytDlp_);
    column->addWidget(toolsCard_);

    // Folders.
    folders_ = new FoldersGroupCard(container_, content);
    column->addWidget(folders_);

    // Actions, at the end of the line.
    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    actions->addStretch(1);
    hint_ = new DirectionLabel(content);
    hint_->setObjectName(QStringLiteral("notReadyHint"));
    theme::setTextColour(hint_, QColor(255, 255, 255, 153));
    actions->addWidget(hint_);
    downloadMissing_ = new QPushButton(content);
    downloadMissing_->setObjectName(QStringLiteral("downloadMissing"));
    downloadMissing_->setIcon(shellIcon(QStringLiteral("download")));
    // Outside a dialog a push button answers Enter only with auto-default on; without it, just
    // Space would press it.
    downloadMissing_->setAutoDefault(true);
    connect(downloadMissing_, &QPushButton::clicked, this, [this] { downloadMissing(); });
    actions->addWidget(downloadMissing_);
    continue_ = new QPushButton(content);
    continue_->setObjectName(QStringLiteral("continueButton"));
    continue_->setAutoDefault(true);
    continue_->setStyleSheet(QStringLiteral(
        "QPushButton#continueButton { background: #FF4D6D; color: white; border-radius: 10px; padding: 9px 18px; font-weight: 700; }"
        "QPushButton#continueButton:focus { border: 2px solid rgba(255,255,255,230); }"
        "QPushButton#continueButton:disabled { background: #3A2A30; color: rgba(255,255,255,115); }"));
    connect(continue_, &QPushButton::clicked, this, [this] { finishSetup(); });
    actions->addWidget(continue_);
    column->addLayout(actions);
    column->addStretch(1);
}

void ToolSetupScreen::scheduleRefresh() {
    // Several signals in one pass of the event loop end in a single refresh: the first one arms
    // the timer and the others return here.
    if (refreshPending_) return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so a change signalled while it runs arms another pass
        // instead of being lost.
        refreshPending_ = false;
        refresh();
    });
}

void ToolSetupScreen::watchYtDlpUpToDate() {
    // The value is made again when yt-dlp changes (a new locator); follow the one there is now.
    auto current = container_.read(ytDlpUpToDateProvider);
    // A replaced value is another object, so comparing addresses is enough. Without this check
    // each refresh would add one more connection to the same object.
    if (upToDate_ == current.get()) return;
    // Drops the link to the old value, which would otherwise go on asking for refreshes.
    if (upToDate_) disconnect(upToDate_, nullptr, this, nullptr);
    upToDate_ = current.get();
    connect(upToDate_, &YtDlpUpToDate::changed, this, [this] { scheduleRefresh(); });
}

// Returns the first active job under the key. Without a title any job of the key will do; with
// one, a running download of base does not count when small is asked for.
std::optional<JobSnapshot> ToolSetupScreen::activeJob(const QString& referenceKey, const std::optional<QString>& title) const {
    for (const JobSnapshot& s : jobs_->snapshotsFor(referenceKey)) {
        if (isJobActive(s) && (!title || s.title == *title)) return s;
    }
    return std::nullopt;
}

std::optional<JobSnapshot> ToolSetupScreen::failedJob(const QString& referenceKey, const std::optional<QString>& title) const {
    for (const JobSnapshot& s : jobs_->snapshotsFor(referenceKey)) {
        // Jobs of other models under the same key are passed over, so they neither report nor hide
        // a failure of this one.
        if (title && s.title != *title) continue;
        // Only the first matching snapshot counts. When a retry that succeeded stands before an
        // older failure, the result is empty and the old error is not shown again.
        if (s.status == JobStatus::failed) return s;
        return std::nullopt;  // the newest one decides
    }
    return std::nullopt;
}

void ToolSetupScreen::refresh() {
    // Comes first, because the readiness and the versions used below are read from this status.
    status_->refresh();
    // Has to run before the yt-dlp card is filled, so that upToDate_ points to the current value.
    watchYtDlpUpToDate();
    const ToolsStatus& st = status_->status();
    const auto l10n = AppLocalizations::of(this);
    const auto store = container_.read(whisperModelStoreProvider);

    title_->setText(l10n->setUpClipvane());
    subtitle_->setText(l10n->componentsRequired());
    modelsCard_->setTitle(l10n->offlineTranscriptionModel());
    modelsCard_->setDescription(l10n->transcriptsAutoCaptionsWithout());
    for (auto& [m, row] : models_) {
        WhisperModelRow::State s;
        s.selected = m == chosen_;
        s.installed = store->stateOf(m) == ModelState::installed;
        s.job = activeJob(kModelsKey, modelJobTitle(m));
        // A failure is looked up only when the model is neither installed nor on its way. A model
        // copied in by hand after a failed download thus shows as installed, without the old
        // error.
        if (!s.installed && !s.job) s.failed = failedJob(kModelsKey, modelJobTitle(m));
        row->setState(s);
    }

    toolsCard_->setTitle(l10n->supportingPrograms());
    ToolStatusCard::State ff;
    ff.found = st.ffmpegReady;
    ff.foundText = l10n->renderingPreviewVideoAnalysis();
    // The choose button is there only while the program is missing.
    ff.action = st.ffmpegReady ? ToolStatusCard::Action::none : ToolStatusCard::Action::button;
    ff.actionLabel = l10n->chooseEllipsis();
    ffmpeg_->setState(ff);
    // The whole row is hidden, not just the view in it, so its indent and margin take no space
    // either.
    encoderView_->parentWidget()->setVisible(st.ffmpegReady);
    encoderView_->setResult(HardwareEncoderResult{st.encoderPhase == FfmpegCapabilitiesState::Phase::loading, st.hardwareEncoders});

    ToolStatusCard::State wh;
    wh.found = st.whisperFound;
    wh.foundText = l10n->offlineTranscriptionEngine();
    wh.action = st.whisperFound ? ToolStatusCard::Action::none : ToolStatusCard::Action::button;
    wh.actionLabel = l10n->chooseEllipsis();
    whisper_->setState(wh);

    const auto ytJob = activeJob(kYtDlpKey);
    ToolStatusCard::State yt;
    yt.found = st.ytDlpFound;
    yt.foundText = l10n->downloadsYoutubeInstagramTiktok();
    yt.job = ytJob;
    // While a new attempt is active, an earlier failure stays off the card.
    if (!ytJob) yt.failed = failedJob(kYtDlpKey);
    // The plain text needs both the program and the value of the check. In all other cases a
    // button stands here, offering an update when yt-dlp is present and a download when it is not.
    if (st.ytDlpFound && upToDate_ && upToDate_->value()) {
        yt.action = ToolStatusCard::Action::text;
        yt.actionLabel = l10n->upToDateState();
    } else {
        yt.action = ToolStatusCard::Action::button;
        yt.actionLabel = st.ytDlpFound ? l10n->updateAction() : l10n->downloadAction();
    }
    ytDlp_->setState(yt);

    // Something that is already downloading does not count as missing, so the download button goes
    // away once both jobs are active. downloadMissing tests the same conditions, and the two have
    // to stay in step.
    const bool modelMissing = store->stateOf(chosen_) != ModelState::installed && !activeJob(kModelsKey, modelJobTitle(chosen_));
    const bool ytDlpMissing = !st.ytDlpFound && !ytJob;
    hint_->setText(l10n->waitUntilEverythingReady());
    // The hint and the continue button follow the overall readiness, not the two flags above.
    hint_->setVisible(!st.isReady());
    downloadMissing_->setText(l10n->downloadWhatsNeeded());
    downloadMissing_->setVisible(modelMissing || ytDlpMissing);
    continue_->setText(l10n->continueAction());
    // The arrow follows the label, pointing the way the page reads.
    continue_->setLayoutDirection(isRightToLeft() ? Qt::LeftToRight : Qt::RightToLeft);
    // A button puts its icon before its text, so the direction set above is the reverse of the
    // page's to bring the arrow behind the label. The icon is made again each time because the
    // page's direction may have changed.
    continue_->setIcon(forwardArrow(isRightToLeft()));
    continue_->setEnabled(st.isReady());
}

void ToolSetupScreen::store(const QString& key, const QString& value) {
    // The lambda holds its own reference, so the settings object stays alive for the write even if
    // the screen goes away.
    std::shared_ptr<ShellSettings> settings = settings_;
    runWithErrorNotice(this, [settings, key, value] { return settings->set(key, value); });
}

void ToolSetupScreen::selectModel(WhisperModel model) {
    // Set before the write, so the row shows as selected without waiting for it; a failed write
    // brings a notice but leaves the choice on the screen.
    chosen_ = model;
    store(QLatin1String(setting_keys::whisperModel), modelId(model));
    scheduleRefresh();
}

void ToolSetupScreen::downloadModel(WhisperModel model) {
    // The job can outlast the screen, so its body captures no bare this: the settings are shared
    // and the screen is held by a guarded pointer. The container is held by its plain address and
    // has to outlive the queued jobs.
    ProviderContainer* container = &container_;
    std::shared_ptr<ShellSettings> settings = settings_;
    QPointer<ToolSetupScreen> self(this);
    jobs_->enqueue(JobKind::download, whisperModelDownloadJobTitle(model), kModelsKey,
                   [container, settings, model, self](JobContext job) {
                       // Read when the job runs, not when it is queued, so a retry works with the
                       // store that is current by then.
                       auto store = container->read(whisperModelStoreProvider);
                       return store
                           ->download(model, job.cancelToken(),
                                      [job](const DownloadProgress& p) { reportDownloadProgress(job, p); })
                           .then(QCoreApplication::instance(),
                                 [container, settings, model, self](const QString&) {
                                     // A continuation that takes the value is skipped when the
                                     // future failed or was cancelled, so a download that did not
                                     // arrive leaves the setting as it was. After the invalidation
                                     // the next read makes a new store.
                                     container->invalidate(whisperModelStoreProvider.name());
                                     // The model is in place whatever the write does; a failed write is said
                                     // while the screen is there to say it.
                                     const QString key = QLatin1String(setting_keys::whisperModel);
                                     if (self)
                                         self->store(key, whisperModelId(model));
                                     else
                                         settings->set(key, whisperModelId(model));
                                 });
                   });
}

void ToolSetupScreen::startYtDlpUpdate() {
    // The body uses only the container, so the update runs to its end whether or not the screen is
    // still there.
    ProviderContainer* container = &container_;
    jobs_->enqueue(JobKind::download, catalogueText(&AppLocalizations::updateYtDlp), kYtDlpKey,
                   [container](JobContext job) {
                       return container->read(ytDlpUpdaterProvider)
                           ->downloadLatest(
                               job.cancelToken(),
                               [job](const DownloadProgress& p) { reportDownloadFraction(job, p); })
                           .then(QCoreApplication::instance(), [container](const QString&) {
                               // A new locator finds the new copy; the versions (and the up-to-date check)
                               // follow it.
                               container->invalidate(toolLocatorProvider.name());
                               // Has to follow the invalidation; done earlier, the status would
                               // still come from the old locator.
                               container->read(toolsStatusProvider)->refresh();
                           });
                   });
}

void ToolSetupScreen::chooseToolPath(Tool tool) {
    // The dialog opens at the stored work folder, or at the default one when none is set.
    const QString work = settings_->value(setting_keys::workDir);
    const auto path = chooser_(Pick::file, toolBaseName(tool),
                               chooserStartFolder(work.isEmpty() ? container_.read(appPathsProvider)->defaultWorkDir : work));
    // No path means that the user cancelled, and nothing changes.
    if (!path) return;
    std::shared_ptr<ShellSettings> settings = settings_;
    std::shared_ptr<FfmpegCapabilitiesState> capabilities = capabilities_;
    const QString chosen = *path;
    runWithErrorNotice(this, [settings, tool, chosen] { return saveToolOverride(*settings, tool, chosen); })
        .then(this, [this, settings, capabilities, tool, chosen](bool saved) {
            // A failed save ends here. So does any other tool, since only FFmpeg has a partner
            // program and an encoder check to follow up.
            if (!saved || tool != Tool::ffmpeg) return;
            // ffprobe is looked for beside the chosen program: /opt/ff/bin/ffmpeg leads to
            // /opt/ff/bin/ffprobe, under the platform's executable name.
            const QString probe = QFileInfo(chosen).absolutePath() + QLatin1Char('/') + toolExecutableName(Tool::ffprobe);
            if (!QFileInfo(probe).isFile()) {
                // Without a neighbour the ffprobe setting stays as it is, but the encoders are
                // still checked again for the new FFmpeg.
                capabilities->reprobe();
                return;
            }
            // The check waits for the second write, so it starts with both paths settled, and it
            // runs even if that write failed. Its context is the capabilities object, so closing
            // the screen at this point does not stop it.
            runWithErrorNotice(this, [settings, probe] { return saveToolOverride(*settings, Tool::ffprobe, probe); })
                .then(capabilities.get(), [capabilities](bool) { capabilities->reprobe(); });
        });
}

void ToolSetupScreen::downloadMissing() {
    const auto store = container_.read(whisperModelStoreProvider);
    // Tested again at the click, since the button may be one refresh behind. While a job counts as
    // active, another click queues no second one.
    if (store->stateOf(chosen_) != ModelState::installed && !activeJob(kModelsKey, modelJobTitle(chosen_))) {
        downloadModel(chosen_);
    }
    if (!status_->status().ytDlpFound && !activeJob(kYtDlpKey)) startYtDlpUpdate();
}

void ToolSetupScreen::autoStart() {
    if (autoStarted_) return;
    // Set before any work, so the downloads start by themselves at most once for each screen, even
    // if they fail.
    autoStarted_ = true;
    status_->refresh();
    // The chosen model is fetched when it is missing, also next to another installed one.
    const bool chosenInstalled = container_.read(whisperModelStoreProvider)->stateOf(chosen_) == ModelState::installed;
    // No title is given, so a running download of any model holds this one back; downloadMissing
    // looks only for the chosen model's own job.
    if (!chosenInstalled && !activeJob(kModelsKey)) downloadModel(chosen_);
    if (!status_->status().ytDlpFound && !activeJob(kYtDlpKey)) startYtDlpUpdate();
}

void ToolSetupScreen::finishSetup() {
    // A program may have gone since the button was enabled, so the readiness is taken anew and the
    // page stays if it no longer holds.
    status_->refresh();
    if (!status_->status().isReady()) return;
    // A finished download stores its own model, which may not be the one picked last, so the
    // choice is written once more. A chosen model that is not installed is not stored here.
    if (container_.read(whisperModelStoreProvider)->stateOf(chosen_) == ModelState::installed) selectModel(chosen_);
    // Kept last, so the screen uses none of its members after the caller has moved on.
    if (onDone_) onDone_();
}

bool ToolSetupScreen::event(QEvent* event) {
    // Back in the window (perhaps after copying a model by hand in the file manager): look again.
    if (event->type() == QEvent::WindowActivate) {
        // This also catches what the watcher could not cover, such as a model folder whose parent
        // did not exist before.
        watchModelFolders();
        scheduleRefresh();
    }
    return QWidget::event(event);
}

void ToolSetupScreen::changeEvent(QEvent* event) {
    // The direction matters as well as the language, because refresh sets the side and the heading
    // of the arrow on the continue button.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) scheduleRefresh();
    QWidget::changeEvent(event);
}

void ToolSetupScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    scheduleRefresh();  // the language of the page it was placed in
    if (!autoStarted_) {
        QPointer<ToolSetupScreen> self(this);
        // The start waits for the event loop, and a screen hidden again by then downloads nothing.
        // As autoStarted_ is still false in that case, the next showing tries again.
        QTimer::singleShot(0, this, [self] {
            if (self && self->isVisible()) self->autoStart();
        });
    }
}

}  // namespace cutloom
