/*
 * Shows one project as a page: a header with its actions, a tab bar with three tabs and a
 * next-step card, fed by four watched queries for the project row, its reels, its media and the
 * ids of transcribed media. A page stack switches between a not-found view, a spinner and the
 * project view, which is built when the first project row arrives and then kept and updated. The
 * start tab is picked from the first reel count that loads. When a source becomes transcribed
 * while the project has no reel, the page offers AI clipping for it. Backup and cache cleaning
 * take the page, container and project as arguments and guard against the page being destroyed
 * while they run.
 */
#include "app/projects/project_page.h"

#include "app/core/provider_container.h"
#include "app/core/shared_functions.h"
#include "app/data/data_providers.h"
#include "app/data/project_repository.h"
#include "app/core/app_failure.h"
#include "app/core/future_observer.h"
#include "app/publish/publish_service.h"
#include "app/l10n/localizations.h"
#include "app/projects/project_ai_studio_tab.h"
#include "app/projects/project_clips_tab.h"
#include "app/projects/project_media_tab.h"
#include "app/projects/project_next_step_card.h"
#include "app/projects/reel_start_actions.h"
#include "app/sources/media_import.h"
#include "app/tools/tool_providers.h"
#include "app/sources/source_providers.h"
#include "app/tools/tool_texts.h"
#include "app/ui/app_navigator.h"
#include "app/ui/async_content.h"
#include "app/ui/count_tab_label.h"
#include "app/ui/cover_watch.h"
#include "app/ui/dialogs.h"
#include "app/ui/page_tab_bar.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace cutloom {

namespace {

// The button is made without a parent; the layout it is added to takes it over.
QToolButton* headerButton(const QString& icon) {
    auto* button = new QToolButton;
    button->setIcon(shellIcon(icon));
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

}  // namespace

// The widgets must exist before the signals are connected, since the handlers write to them. The
// closing call to onProjectChanged handles a row that was already loaded and would not be
// announced by a signal.
ProjectPage::ProjectPage(ProviderContainer& container, const QString& projectId, QWidget* parent)
    : QWidget(parent), container_(container), projectId_(projectId) {
    build();
    projectQuery_ = projectProvider(container_, projectId_);
    reelsQuery_ = projectReelSummariesProvider(container_, projectId_);
    assetsQuery_ = projectAssetsProvider(container_, projectId_);
    transcribedQuery_ = transcribedAssetIdsProvider(container_, projectId_);
    // A set that is already there when the page opens is the starting point, never a change.
    if (transcribedQuery_->hasValue()) lastTranscribed_ = *transcribedQuery_->value();
    connect(projectQuery_.get(), &WatchedQueryBase::changed, this, &ProjectPage::onProjectChanged);
    connect(reelsQuery_.get(), &WatchedQueryBase::changed, this, &ProjectPage::onListsChanged);
    connect(assetsQuery_.get(), &WatchedQueryBase::changed, this, &ProjectPage::onListsChanged);
    connect(transcribedQuery_.get(), &WatchedQueryBase::changed, this, &ProjectPage::onTranscriptsChanged);
    onProjectChanged();
}

ProjectPage::~ProjectPage() = default;

// Builds only what can be shown without a project. pageStack_ stays without a parent until
// onProjectChanged hands it to content_, which shows its loading state until then.
void ProjectPage::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    content_ = new AsyncContent(this);
    layout->addWidget(content_);

    pageStack_ = new QStackedWidget;
    notFound_ = new EmptyStateView(shellIcon(QStringLiteral("folder_off")), QString());
    pageStack_->addWidget(notFound_);
    waiting_ = new QWidget;
    auto* waitingLayout = new QVBoxLayout(waiting_);
    waitingLayout->addStretch();
    waitingLayout->addWidget(new ProgressSpinner, 0, Qt::AlignCenter);
    waitingLayout->addStretch();
    pageStack_->addWidget(waiting_);
    content_->setLoading();
}

// Needs project_ to be set, because the card and the tabs are constructed from it. Texts and
// counts stay empty or zero here; retranslate and showProject fill them in.
QWidget* ProjectPage::buildProjectView() {
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 12, 6);
    backButton_ = headerButton(QStringLiteral("arrow_back"));
    connect(backButton_, &QToolButton::clicked, this,
            [this] { container_.read(appNavigatorProvider)->go(QStringLiteral("/projects")); });
    // A name in Latin letters still stands by the back button in a right-to-left page.
    title_ = new DirectionLabel;
    title_->setProperty("role", QStringLiteral("title"));
    title_->setTextInteractionFlags(Qt::NoTextInteraction);
    backupButton_ = headerButton(QStringLiteral("cloud_upload"));
    backupButton_->setObjectName(QStringLiteral("projectBackupButton"));
    connect(backupButton_, &QToolButton::clicked, this, [this] {
        // One backup at a time; the button is off while it runs.
        if (!project_ || backingUp_) return;
        backingUp_ = true;
        backupButton_->setEnabled(false);
        // The page is the continuation's context, so Qt drops the continuation if the page is
        // destroyed first and the captured this is not used afterwards.
        backupProjectAction(this, container_, *project_).then(this, [this](bool) {
            backingUp_ = false;
            backupButton_->setEnabled(true);
        });
    });
    cleanUpButton_ = headerButton(QStringLiteral("cleaning_services"));
    connect(cleanUpButton_, &QToolButton::clicked, this, [this] {
        if (project_) cleanUpProject(this, container_, *project_);
    });
    folderButton_ = headerButton(QStringLiteral("folder_open"));
    connect(folderButton_, &QToolButton::clicked, this, [this] {
        if (!project_) return;
        // The path is copied out so that the task does not depend on project_, which can be reset
        // when the row disappears.
        const QString root = project_->rootPath;
        runLoggingErrors(this, [root] { return openInFileExplorer(root); });
    });
    row->addWidget(backButton_);
    row->addWidget(title_, 1);
    row->addWidget(backupButton_);
    row->addWidget(cleanUpButton_);
    row->addWidget(folderButton_);
    column->addWidget(bar);
    column->addSpacing(8);

    tabBar_ = new PageTabBar;
    mediaLabel_ = new CountTabLabel(QString(), 0);
    reelsLabel_ = new CountTabLabel(QString(), 0);
    aiStudioLabel_ = plainLabel(QStringLiteral("AI Studio"));
    tabBar_->addTab(shellIcon(QStringLiteral("movie")), mediaLabel_);
    tabBar_->addTab(shellIcon(QStringLiteral("content_cut")), reelsLabel_);
    tabBar_->addTab(shellIcon(QStringLiteral("auto_awesome")), aiStudioLabel_);
    column->addWidget(tabBar_);

    nextStep_ = new ProjectNextStepCard(container_, *project_);
    auto* cardRow = new QVBoxLayout;
    cardRow->setContentsMargins(16, 12, 16, 0);
    cardRow->addWidget(nextStep_);
    column->addLayout(cardRow);

    tabs_ = new QStackedWidget;
    media_ = new ProjectMediaTab(container_, *project_);
    clips_ = new ProjectClipsTab(container_, *project_);
    aiStudio_ = new ProjectAiStudioTab(container_, *project_);
    tabs_->addWidget(media_);
    tabs_->addWidget(clips_);
    tabs_->addWidget(aiStudio_);
    column->addWidget(tabs_, 1);
    // The bar drives the stack by index, so tabs must be added to both in the same order.
    connect(tabBar_, &PageTabBar::currentChanged, tabs_, &QStackedWidget::setCurrentIndex);

    // Keyboard focus runs through the header from left to right as added, then enters the tab bar.
    setTabOrder(backButton_, backupButton_);
    setTabOrder(backupButton_, cleanUpButton_);
    setTabOrder(cleanUpButton_, folderButton_);
    setTabOrder(folderButton_, tabBar_->tab(0));
    return view;
}

// Gives -1 until showProject has chosen the start tab, even if the bar already exists with an
// index of its own.
int ProjectPage::currentTab() const {
    return startTabChosen_ && tabBar_ ? tabBar_->currentIndex() : -1;
}

// Does nothing before the project view is built. A tab set while the reels are still loading is
// replaced when showProject makes its first choice.
void ProjectPage::setCurrentTab(int tab) {
    if (tabBar_) tabBar_->setCurrentIndex(tab);
}

// A value wins over an error: the error is shown only while no row has ever been delivered. A
// loaded but empty row means the project does not exist and leads to the not-found view.
void ProjectPage::onProjectChanged() {
    if (!projectQuery_->hasValue()) {
        if (projectQuery_->hasError()) content_->setError(projectQuery_->error());
        return;
    }
    if (content_->dataView() != pageStack_) content_->setData(pageStack_);
    const std::optional<Project>& row = *projectQuery_->value();
    if (!row) {
        // projectView_ is kept, so a row that comes back later reuses it.
        project_.reset();
        pageStack_->setCurrentWidget(notFound_);
        retranslate();
        return;
    }
    // True again after the row vanished and returned, which is why the next test also looks at
    // projectView_: in that case the existing tabs are updated instead of a second view being
    // built.
    const bool first = !project_;
    project_ = row;
    if (first && !projectView_) {
        projectView_ = buildProjectView();
        pageStack_->addWidget(projectView_);
    } else if (media_) {
        media_->setProject(*project_);
        clips_->setProject(*project_);
        nextStep_->setProject(*project_);
        aiStudio_->setProject(*project_);
    }
    // Also puts the current name in the title, so a renamed project shows up here.
    retranslate();
    showProject();
}

void ProjectPage::onListsChanged() {
    if (!project_) return;
    showProject();
}

// Safe to call on each change of the row or the lists. The reel list decides the start tab, so the
// spinner stays until it has loaded; the media list does not hold the page back and counts as 0
// meanwhile.
void ProjectPage::showProject() {
    if (!project_ || !projectView_) return;
    if (!reelsQuery_->hasValue()) {
        pageStack_->setCurrentWidget(waiting_);
        return;
    }
    const int reels = int(reelsQuery_->value()->size());
    const int assets = assetsQuery_->hasValue() ? int(assetsQuery_->value()->size()) : 0;
    mediaLabel_->setCount(assets);
    reelsLabel_->setCount(reels);
    if (!startTabChosen_) {
        // Chosen once for the page; later reel counts do not move the user.
        startTabChosen_ = true;
        // With 3 reels the page opens on the reels tab, with 0 on the media tab.
        const int start = reels > 0 ? clipsTab : mediaTab;
        tabBar_->setCurrentIndex(start);
        // Set directly as well, so the stack is right even if the bar was already at this index
        // and announces no change.
        tabs_->setCurrentIndex(start);
    }
    pageStack_->setCurrentWidget(projectView_);
}

// Compares the new set with the last one to find fresh transcripts: going from {a} to {a, b}
// leaves {b}. Makes at most one offer per change, however many were added.
void ProjectPage::onTranscriptsChanged() {
    if (!transcribedQuery_->hasValue()) return;
    const QSet<QString> now = *transcribedQuery_->value();
    const std::optional<QSet<QString>> before = lastTranscribed_;
    // Stored before the checks below, so a transcript that is passed over now does not count as
    // new at the next change.
    lastTranscribed_ = now;
    // The first set to load is only the baseline; otherwise old transcripts would trigger an offer
    // on opening the page.
    if (!before) return;
    QSet<QString> added = now;
    added.subtract(*before);
    if (added.isEmpty()) return;
    // An offer needs a reel list that has loaded and is empty; a list still loading is not taken
    // as empty.
    if (!reelsQuery_->hasValue() || !reelsQuery_->value()->isEmpty()) return;
    if (!assetsQuery_->hasValue()) return;
    // The oldest of the newly transcribed sources.
    for (const MediaAsset& asset : *assetsQuery_->value()) {
        if (added.contains(asset.id)) {
            if (!isVisible()) return;
            // A dialog the user opened (a Drive import, a setting) stays in front and keeps their
            // clicks: the offer waits until it is closed, and is made then only if the project
            // still has no reel and the page is still shown.
            QPointer<ProjectPage> self(this);
            // Copied because the offer may run later, when the list being looped over can have
            // been replaced.
            const MediaAsset source = asset;
            whenNotBlocked(this, [self, source] {
                if (!self || !self->isVisible() || !self->reelsQuery_->hasValue() ||
                    !self->reelsQuery_->value()->isEmpty()) {
                    return;
                }
                startAiClipping(self, self->container_, source);
            });
            return;
        }
    }
}

// Completes with whether the backup was written. The continuations run on the application object
// rather than the page, so closing the page does not cut the chain short.
QFuture<bool> ProjectPage::backupProjectAction(QWidget* page, ProviderContainer& container, const Project& project) {
    QPointer<QWidget> guard(page);
    ProviderContainer* c = &container;
    const QString projectId = project.id;
    // Used only in the success notice; the service gets just the project id.
    const QString path = QStringLiteral("Clipvane/") + project.name + QStringLiteral("/project.json");
    // Looked up now, because the page may be gone when the text is needed.
    const QString noDrive = AppLocalizations::of(page)->signInToGoogleInSettings();
    QObject* app = QCoreApplication::instance();
    return runWithErrorNotice(page, [c, projectId, noDrive, app]() -> QFuture<void> {
               return observeFuture(*c->read(publishServiceProvider))
                   .then(app,
                         [projectId, noDrive](const std::shared_ptr<PublishService>& service) {
                             // Thrown inside the continuation, this fails the future, which hands
                             // the message to runWithErrorNotice.
                             if (!service) throw ValidationFailure(noDrive);
                             return service->backupProject(projectId);
                         })
                   .unwrap();
           })
        .then(app, [guard, path](bool written) {
            if (written && guard) showSnack(guard, AppLocalizations::of(guard)->backupSavedToDrive(path));
            return written;
        });
}

// Asks first, then clears the cache, reads the project's media and queues an analysis for each
// item. The order matters: jobs queued before the clearing could have their new files removed by
// it.
QFuture<void> ProjectPage::cleanUpProject(QWidget* context, ProviderContainer& container, const Project& project) {
    const auto l10n = AppLocalizations::of(context);
    QPointer<QWidget> guard(context);
    ProviderContainer* c = &container;
    return showConfirmDialog(context, l10n->clearProjectCacheQuestion(), l10n->thumbnailsTimelineStripsWaveforms(),
                             l10n->cleanUp())
        .then(context, [guard, c, project](bool confirmed) {
            if (!confirmed || !guard) return;
            runLoggingErrors(guard, [guard, c, project]() -> QFuture<void> {
                auto projects = c->read(projectRepositoryProvider);
                return projects->clearCache(project.id).then(guard.data(), [guard, c, project, projects](qint64 freed) {
                    // The freed byte count is carried along to the last step, where the notice
                    // reports it.
                    return projects->assetsOf(project.id).then(guard.data(), [guard, c, freed](const QList<MediaAsset>& assets) {
                        auto import = c->read(mediaImportProvider);
                        // The jobs make the removed files again; they run on without the page.
                        for (const MediaAsset& asset : assets) import->enqueueAnalyze(asset, false);
                        if (guard) {
                            showSnack(guard, AppLocalizations::of(guard)->cacheClearedRebuilding(formatByteSize(freed)));
                        }
                    });
                }).unwrap();
            });
        });
}

// Runs on each project change too, so it must cope with any state: the not-found view exists from
// build, the rest only once the project view does. With no project the title keeps its last name.
void ProjectPage::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    notFound_->setTitle(l10n->projectNotFound());
    if (!projectView_) return;
    if (project_) title_->setText(project_->name);
    backButton_->setToolTip(l10n->back());
    // The arrow depends on the layout direction, so it is made anew here when the direction
    // changes.
    backButton_->setIcon(backArrowIcon(layoutDirection()));
    backupButton_->setToolTip(l10n->backUpProjectData());
    cleanUpButton_->setToolTip(l10n->clearCacheThumbnailsWaveforms());
    folderButton_->setToolTip(l10n->openFolderIn(tooltexts::fileManagerName(*l10n)));
    mediaLabel_->setLabel(l10n->mediaTab());
    reelsLabel_->setLabel(l10n->reelsLabel());
}

void ProjectPage::changeEvent(QEvent* event) {
    // A page whose project arrived before it joined the window re-reads its texts in the window's language.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange ||
        event->type() == QEvent::ParentChange)
        retranslate();
    QWidget::changeEvent(event);
}

}  // namespace cutloom
