/*
 * Builds a project's media tab and feeds its two ways in, a file dialog and drag and drop, into
 * one import routine. SourcesPanelState filters the chosen or dropped paths, starts the import
 * with the user's settings and reports the outcome in a notice; the drag flag it holds drives the
 * accent frame. ProjectMediaTab lays out its widgets once, then subscribes to the project's asset
 * list and transcribed ids, and either change leads to refresh(), which matches the tiles to the
 * rows. build() has to run before watch(), because watch() ends in a refresh that uses the grid
 * and the content view.
 */
#include "app/projects/project_media_tab.h"

#include "app/core/app_failure.h"
#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/data/query_families.h"
#include "app/l10n/localizations.h"
#include "app/platform/platform_plugins.h"
#include "app/projects/source_asset_tile.h"
#include "app/sources/drive_import_dialog.h"
#include "app/captions/auto_transcribe_toggle.h"
#include "app/tools/job_queue.h"
#include "app/tools/job_views.h"
#include "app/sources/media_import.h"
#include "app/tools/tool_providers.h"
#include "app/sources/source_providers.h"
#include "app/sources/url_import_dialog.h"
#include "app/ui/async_content.h"
#include "app/ui/dialogs.h"
#include "app/ui/flow_layout.h"
#include "app/ui/section_card.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"
#include "app/ui/tile_grid.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QLayout>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

namespace cutloom {

namespace {

constexpr int kTileMaxWidth = 300;
constexpr int kTileHeight = 318;
constexpr int kTileSpacing = 12;
constexpr int kGridMargin = 16;

}  // namespace

bool isSupportedMediaPath(const QString& path) { return isSupportedMediaFile(path); }

// ---- SourcesPanelState ----

SourcesPanelState::SourcesPanelState(ProjectMediaTab* panel, ProviderContainer& container)
    : QObject(panel), panel_(panel), container_(container) {}

void SourcesPanelState::setDragging(bool dragging) {
    // Unchanged values stop here, so draggingChanged marks a real switch and the frame is not
    // raised again for a repeated drag event.
    if (dragging_ == dragging) return;
    dragging_ = dragging;
    Q_EMIT draggingChanged(dragging);
}

FileTypeFilter SourcesPanelState::mediaFileFilter(const AppLocalizations& l10n) {
    return FileTypeFilter{l10n.videoAndAudio(), supportedMediaExtensions()};
}

QFuture<void> SourcesPanelState::addFiles(const QStringList& paths) {
    if (!panel_) return QtFuture::makeReadyFuture();
    QStringList supported;
    for (const QString& path : paths) {
        if (isSupportedMediaPath(path)) supported << path;
    }
    // With five paths of which three have a known extension, supported holds 3 and skipped is 2;
    // both numbers go into the final notice.
    const qint64 skipped = paths.size() - supported.size();
    if (supported.isEmpty()) {
        showSnack(panel_, AppLocalizations::of(panel_)->fileFormatNotSupported(), true);
        return QtFuture::makeReadyFuture();
    }
    // A copy, so the import stays with the project that was open when the files were chosen, even
    // if the panel is given another one meanwhile.
    const Project project = panel_->project();
    ProviderContainer* container = &container_;
    // The import can outlast the panel; the continuation checks this pointer before it looks up
    // texts or shows a notice.
    QPointer<ProjectMediaTab> panel = panel_;
    const AppSettings settings =
        typedSettings(*container->read(shellSettingsProvider), {setting_keys::copyImports, setting_keys::autoTranscribe});
    // Captured by value for the continuation, so the wording matches the setting this import ran
    // with, even if the user flips the switch before it ends.
    const bool copy = settings.copyImports;
    return runWithErrorNotice(panel_,
                              [container, project, supported, settings] {
                                  return container->read(mediaImportProvider)
                                      ->importLocalMediaFiles(project, supported, settings.copyImports,
                                                              settings.autoTranscribe)
                                      .then([](const QList<MediaAsset>&) {});
                              })
        .then(QCoreApplication::instance(), [panel, added = qint64(supported.size()), skipped, copy](bool imported) {
            // False stands for a failed import, so no success count is shown over its error
            // notice.
            if (!imported || !panel) return;
            const auto l10n = AppLocalizations::of(panel);
            // Copies run as jobs after this: the notice says they are under way, not done.
            if (copy) {
                showSnack(panel, skipped == 0 ? l10n->filesQueuedForCopy(added) : l10n->filesQueuedForCopySkipped(added, skipped));
            } else {
                showSnack(panel, skipped == 0 ? l10n->filesImported(added) : l10n->filesImportedSkipped(added, skipped));
            }
        });
}

QFuture<void> SourcesPanelState::pickLocalMedia() {
    if (!panel_) return QtFuture::makeReadyFuture();
    const auto l10n = AppLocalizations::of(panel_);
    const FileTypeFilter filter = mediaFileFilter(*l10n);
    const QString title = l10n->importVideo();
    QFuture<QStringList> chosen;
    // A chooser set by setFileChooser wins over the platform plugin; with neither there is nothing
    // to ask with, and the call ends at once without a notice.
    if (chooser_) {
        chosen = chooser_(panel_, title, filter);
    } else if (FileSelectorPlugin* files = fileSelectorPlugin()) {
        chosen = files->openFiles(title, {filter}, QString(), true);
    } else {
        return QtFuture::makeReadyFuture();
    }
    // The dialog answers asynchronously and the panel, which owns this object, may be gone by
    // then.
    QPointer<SourcesPanelState> self(this);
    return chosen
        .then(QCoreApplication::instance(),
              [self](const QStringList& paths) -> QFuture<void> {
                  // A cancelled dialog gives an empty list, which must not reach addFiles: there
                  // it would count as "nothing supported" and raise an error notice. The future
                  // returned here is flattened by unwrap(), so the caller's future ends when the
                  // import ends, not when the dialog closes.
                  if (!self || paths.isEmpty()) return QtFuture::makeReadyFuture();
                  return self->addFiles(paths);
              })
        .unwrap()
        .onFailed(QCoreApplication::instance(), [self] {
            // The dialog itself could not be shown.
            if (self && self->panel_) showSnack(self->panel_, describeError(std::current_exception()), true);
        });
}

// ---- ProjectMediaTab ----

ProjectMediaTab::ProjectMediaTab(ProviderContainer& container, Project project, QWidget* parent)
    : QWidget(parent), container_(container), project_(std::move(project)) {
    setObjectName(QStringLiteral("projectMediaTab"));
    setAcceptDrops(true);
    state_ = new SourcesPanelState(this, container_);
    // The handler uses dropFrame_, which build() creates further down. Connecting first works
    // because the signal comes from drag events, and those cannot arrive during construction.
    connect(state_, &SourcesPanelState::draggingChanged, this, [this](bool dragging) {
        dropFrame_->setVisible(dragging);
        if (dragging) {
            placeDropFrame();
            // The frame lies in no layout and overlaps its siblings, so it has to be lifted above
            // them to be seen.
            dropFrame_->raise();
        }
    });
    build();
    watch();
}

ProjectMediaTab::~ProjectMediaTab() {
    // Nothing the queries say while the panel goes reaches it.
    if (assets_) disconnect(assets_.get(), nullptr, this, nullptr);
    // The shared query can have other holders and live on after this panel, so releasing the
    // pointer alone would not end the connection.
    if (transcribed_) disconnect(transcribed_.get(), nullptr, this, nullptr);
}

void ProjectMediaTab::build() {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 12, 0, 0);
    column_->setSpacing(8);

    auto* tools = new QWidget(this);
    auto* toolRow = new FlowLayout(8, tools);
    toolRow->setContentsMargins(16, 0, 16, 0);
    fileButton_ = new QPushButton(shellIcon(QStringLiteral("upload_file")), QString(), tools);
    fileButton_->setObjectName(QStringLiteral("importFilesButton"));
    fileButton_->setProperty("role", QStringLiteral("filled"));
    fileButton_->setCursor(Qt::PointingHandCursor);
    connect(fileButton_, &QPushButton::clicked, this, [this] { state_->pickLocalMedia(); });
    linkButton_ = new QPushButton(importGlyph(QStringLiteral("link")), QString(), tools);
    linkButton_->setObjectName(QStringLiteral("importLinkButton"));
    linkButton_->setCursor(Qt::PointingHandCursor);
    // project_ is read at the moment of the click, so after setProject() the dialog opens for the
    // new project without reconnecting the button.
    connect(linkButton_, &QPushButton::clicked, this, [this] { openUrlImportDialog(this, container_, project_); });
    driveButton_ = new QPushButton(shellIcon(QStringLiteral("cloud_download_outlined")),
                                   QStringLiteral("Google Drive"), tools);
    driveButton_->setObjectName(QStringLiteral("importDriveButton"));
    driveButton_->setCursor(Qt::PointingHandCursor);
    connect(driveButton_, &QPushButton::clicked, this, [this] { openDriveImportDialog(this, container_, project_); });
    toolRow->addWidget(fileButton_);
    toolRow->addWidget(linkButton_);
    toolRow->addWidget(driveButton_);
    autoTranscribe_ = new AutoTranscribeToggle(container_, true, tools);
    toolRow->addWidget(autoTranscribe_);
    column_->addWidget(tools);

    auto* jobsHolder = new QWidget(this);
    auto* jobsLayout = new QVBoxLayout(jobsHolder);
    jobsLayout->setContentsMargins(16, 0, 16, 0);
    // The strip takes its project id at construction, which is why setProject() swaps in a new
    // strip when the id changes.
    jobs_ = new ProjectJobsStrip(container_.read(jobQueueProvider).get(), project_.id,
                                 std::set<JobKind>{JobKind::download, JobKind::analyze}, jobsHolder);
    jobsLayout->addWidget(jobs_);
    column_->addWidget(jobsHolder);

    content_ = new AsyncContent(this);
    column_->addWidget(content_, 1);
    body_ = new QStackedWidget(this);
    // Kept out of sight until refresh() has a list and hands it to content_ as the data view;
    // before that it is a child without a place in the layout.
    body_->hide();
    empty_ = new EmptyStateView(importGlyph(QStringLiteral("download")), QString(), QString());
    body_->addWidget(empty_);
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("sourcesScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_ = new QWidget;
    grid_->setObjectName(QStringLiteral("sourcesGrid"));
    new TileGridLayout({kTileMaxWidth, kTileHeight, kTileSpacing, kGridMargin, 120}, grid_);
    scroll_->setWidget(grid_);
    body_->addWidget(scroll_);
    // The loading view stays until refresh() finds a value or a first error.
    content_->setLoading();

    dropFrame_ = new FileDropFrame(12, 20, 18, this);
    dropFrame_->setObjectName(QStringLiteral("dropFrame"));
    retranslate();
}

void ProjectMediaTab::watch() {
    // Both pointers are null on the first call. On later calls the old project's queries may live
    // on with other holders, and without this their changes would still trigger refreshes here.
    if (assets_) disconnect(assets_.get(), nullptr, this, nullptr);
    if (transcribed_) disconnect(transcribed_.get(), nullptr, this, nullptr);
    auto assets = projectAssetsProvider(container_, project_.id);
    auto transcribed = transcribedAssetIdsProvider(container_, project_.id);
    assets_ = assets;
    transcribed_ = transcribed;
    connect(assets.get(), &WatchedQueryBase::changed, this, &ProjectMediaTab::refresh);
    connect(transcribed.get(), &WatchedQueryBase::changed, this, &ProjectMediaTab::refresh);
    // Lists read already (another holder had them) show at once.
    refresh();
}

void ProjectMediaTab::setProject(Project project) {
    const bool other = project.id != project_.id;
    project_ = std::move(project);
    // The same project with a new row, for example after a rename, needs no new queries: the lists
    // are keyed by the project id.
    if (!other) return;
    // Another project: its own jobs and its own lists.
    auto* holder = jobs_->parentWidget();
    auto* strip = new ProjectJobsStrip(container_.read(jobQueueProvider).get(), project_.id,
                                       std::set<JobKind>{JobKind::download, JobKind::analyze}, holder);
    holder->layout()->replaceWidget(jobs_, strip);
    delete jobs_;
    jobs_ = strip;
    watch();
}

void ProjectMediaTab::refresh() {
    auto* assets = static_cast<QueryFamilies::Assets*>(assets_.get());
    auto* transcribed = static_cast<QueryFamilies::AssetIds*>(transcribed_.get());
    // No value means either still loading or failed on the first read; in both cases the tiles
    // stay untouched.
    if (!assets->hasValue()) {
        // Only a first read's failure shows the error; a list already shown stays.
        if (assets->hasError() && !content_->dataView()) content_->setError(assets->error());
        return;
    }
    const QList<MediaAsset>& list = *assets->value();
    // The two queries load independently. While the transcribed ids are missing, tiles are shown
    // as not transcribed, and the second query's change corrects them through another refresh.
    const QSet<QString> done = transcribed->hasValue() ? *transcribed->value() : QSet<QString>();

    QHash<QString, SourceAssetTile*> kept;
    QList<QWidget*> order;
    for (const MediaAsset& asset : list) {
        // Taking each match out of tiles_ leaves behind the tiles whose asset is gone. With tiles
        // a and b and a new list b, c: b is taken and updated, c is created, and a remains for the
        // loop below to remove.
        SourceAssetTile* tile = tiles_.take(asset.id);
        if (tile) {
            tile->setInput(asset, done.contains(asset.id));
        } else {
            tile = new SourceAssetTile(container_, asset, done.contains(asset.id), grid_);
            tile->show();
        }
        kept.insert(asset.id, tile);
        order << tile;
    }
    // Tiles of assets that are gone (deleted, or of the previous project).
    for (SourceAssetTile* gone : std::as_const(tiles_)) {
        // deleteLater() keeps the tile alive until control is back in the event loop, so it is
        // hidden now to vanish at once.
        gone->hide();
        gone->deleteLater();
    }
    tiles_ = kept;
    static_cast<TileGridLayout*>(grid_->layout())->setOrder(order);
    body_->setCurrentWidget(list.isEmpty() ? static_cast<QWidget*>(empty_) : scroll_);
    // Handing over the same view again is skipped; once body_ is in place, later refreshes just
    // switch its page or reorder the grid.
    if (content_->dataView() != body_) content_->setData(body_);
}

QList<SourceAssetTile*> ProjectMediaTab::tiles() const {
    QList<SourceAssetTile*> out;
    // Read from the layout because tiles_ is a hash and has no useful order.
    for (QWidget* w : static_cast<TileGridLayout*>(grid_->layout())->widgets()) {
        if (auto* tile = qobject_cast<SourceAssetTile*>(w)) out << tile;
    }
    return out;
}

// Null when the id has no tile.
SourceAssetTile* ProjectMediaTab::tile(const QString& assetId) const { return tiles_.value(assetId); }

// Runs at the end of build(), on a language change and on every show. New texts set in build()
// belong here too, or they would keep their first language.
void ProjectMediaTab::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    fileButton_->setText(l10n->importVideo());
    linkButton_->setText(l10n->fromUrl());
    empty_->setTitle(l10n->noMediaYet());
    empty_->setMessage(l10n->dragDropVideoFiles());
    static_cast<FileDropFrame*>(dropFrame_)->setText(l10n->dropToImport());
}

void ProjectMediaTab::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void ProjectMediaTab::showEvent(QShowEvent* event) {
    retranslate();
    QWidget::showEvent(event);
}

void ProjectMediaTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeDropFrame();
}

// Inset by 8 on each side: a panel of 800 by 600 gives a frame of 784 by 584 at (8, 8).
void ProjectMediaTab::placeDropFrame() { dropFrame_->setGeometry(rect().adjusted(8, 8, -8, -8)); }

void ProjectMediaTab::dragEnterEvent(QDragEnterEvent* event) {
    // Any local file is enough to accept the drag. Extensions are checked after the drop, in
    // addFiles(), which can then tell the user what was skipped.
    if (localFilePaths(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    state_->setDragging(true);
}

void ProjectMediaTab::dragMoveEvent(QDragMoveEvent* event) {
    if (localFilePaths(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void ProjectMediaTab::dragLeaveEvent(QDragLeaveEvent* event) {
    state_->setDragging(false);
    QWidget::dragLeaveEvent(event);
}

void ProjectMediaTab::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop, so the flag has to be cleared here too, and before the
    // early return, or the frame would stay up.
    state_->setDragging(false);
    const QStringList paths = localFilePaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    state_->addFiles(paths);
}

}  // namespace cutloom
