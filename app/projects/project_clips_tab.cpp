/*
 * Shows a project's reels as a list of cards under a toolbar, and starts the flows that create,
 * bulk-create and export them. Three watched queries feed it: a change of the reels first goes
 * through a check of the rendered files on a worker thread, while a change of the assets or
 * transcripts rebuilds at once. The view is never patched: buildList makes a new one, which
 * replaces the old in content_. listShown_ and checking_ decide who may rebuild, so that a loading
 * view, an error or a pending check is not overtaken.
 */
#include "app/projects/project_clips_tab.h"

#include "app/ai/ai_suggest_dialog.h"
#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/l10n/localizations.h"
#include "app/projects/bulk_reels_dialog.h"
#include "app/projects/new_reel_dialog.h"
#include "app/projects/new_reel_mode_dialog.h"
#include "app/projects/reel_card.h"
#include "app/projects/reel_start_actions.h"
#include "app/render/render_options_prompt.h"
#include "app/ui/app_navigator.h"
#include "app/ui/async_content.h"
#include "app/ui/dialogs.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace cutloom {

namespace {

// A finished future, for the branches that have nothing to wait for but must return the same type
// as the others.
QFuture<void> ready() { return QtFuture::makeReadyFuture(); }
// Continuations bound to the application object run in its thread and still run after the tab has
// gone. That is why those below that use the tab hold it in a QPointer and test it first.
QObject* ui() { return QCoreApplication::instance(); }


// The button has neither text nor parent yet: buildList words it and its layout adopts it.
QPushButton* toolbarButton(const QIcon& icon, const QString& objectName) {
    auto* button = new QPushButton(icon, QString());
    button->setObjectName(objectName);
    button->setIconSize(QSize(18, 18));
    // A button that waits (export without reels) looks switched off.
    button->setStyleSheet(QStringLiteral("QPushButton:disabled { color: rgba(255,255,255,90); }"));
    return button;
}

}  // namespace

// content_ must exist before follow(), which sets it to loading and may go straight on to
// reelsChanged().
ProjectClipsTab::ProjectClipsTab(ProviderContainer& container, Project project, QWidget* parent)
    : QWidget(parent), container_(container), project_(std::move(project)) {
    setObjectName(QStringLiteral("projectClipsTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    content_ = new AsyncContent;
    column->addWidget(content_);
    follow();
}

ProjectClipsTab::~ProjectClipsTab() {
    // Cut while the members still exist: the QObject base drops connections only after they are
    // destroyed, and a late signal would otherwise reach a half-destroyed tab.
    for (const auto& connection : connections_) disconnect(connection);
}

void ProjectClipsTab::setProject(Project project) {
    // Compared before the move, since afterwards project_ already holds the new id. Another
    // project needs new queries; the same one with a changed row only needs the list rebuilt,
    // because each card is made with the row. If no list is shown, the next build picks the row
    // up.
    const bool other = project.id != project_.id;
    project_ = std::move(project);
    if (other) {
        follow();
    } else if (listShown_) {
        content_->setData(buildList());
    }
}

// Points the tab at the queries of project_.id, dropping everything known about the project before
// it. The old connections go first, or changes in the former project would still call the slots
// here.
void ProjectClipsTab::follow() {
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    listShown_ = false;
    renderFiles_.clear();
    content_->setLoading();
    reels_ = projectReelSummariesProvider(container_, project_.id);
    assets_ = projectAssetsProvider(container_, project_.id);
    transcribed_ = transcribedAssetIdsProvider(container_, project_.id);
    connections_ << connect(reels_.get(), &WatchedQueryBase::changed, this, &ProjectClipsTab::reelsChanged);
    connections_ << connect(assets_.get(), &WatchedQueryBase::changed, this, &ProjectClipsTab::sourcesChanged);
    connections_ << connect(transcribed_.get(), &WatchedQueryBase::changed, this, &ProjectClipsTab::sourcesChanged);
    // A query that already holds its result or an error is handled at once instead of waiting for
    // its next change.
    if (reels_->hasValue() || reels_->hasError()) reelsChanged();
}

void ProjectClipsTab::reelsChanged() {
    if (reels_->hasError()) {
        // With both flags down, a change of the sources or the language leaves the error in view
        // instead of putting a list over it.
        checking_ = false;
        listShown_ = false;
        content_->setError(reels_->error());
        return;
    }
    if (!reels_->hasValue()) return;
    // Which rendered files still exist is asked of the disk on a worker; the cards shown stay until
    // the answer is there.
    QList<ReelSummary> rendered;
    // Only reels marked as rendered and with a stored path are worth a look at the disk. The same
    // filter is applied again when the answer arrives, so the two lists can be compared.
    for (const ReelSummary& reel : *reels_->value()) {
        if (reel.status == QLatin1String("rendered") && reel.lastRenderPath) rendered.append(reel);
    }
    // From here until the answer, sourcesChanged and the event handlers leave the rebuild to the
    // continuation below.
    checking_ = true;
    const QString projectId = project_.id;
    QPointer<ProjectClipsTab> self(this);
    // The worker gets its own copy of the list and returns ids; it touches no member of the tab,
    // which may change or be destroyed meanwhile.
    QtConcurrent::run([rendered] {
        QSet<QString> found;
        for (const ReelSummary& reel : rendered) {
            if (ReelCard::renderFileExists(reel)) found.insert(reel.id);
        }
        return found;
    }).then(ui(), [self, projectId, rendered](const QSet<QString>& found) {
        // The answer is dropped if the tab has gone, shows another project by now, or its query
        // has no value any more.
        if (!self || self->project_.id != projectId || !self->reels_->hasValue()) return;
        // A newer list may have arrived meanwhile: only an answer for its rendered reels is used.
        QList<ReelSummary> now;
        for (const ReelSummary& reel : *self->reels_->value()) {
            if (reel.status == QLatin1String("rendered") && reel.lastRenderPath) now.append(reel);
        }
        // If the check began with reel A and B was rendered meanwhile, [A] differs from [A, B] and
        // this answer is dropped; the change that brought B started its own check. If only an
        // unrendered reel changed, the lists are equal and the answer is used, and buildList reads
        // the newest reels anyway.
        if (now != rendered) return;
        self->checking_ = false;
        // Stored before buildList(), which reads it to tell each card whether its file exists.
        self->renderFiles_ = found;
        self->listShown_ = true;
        self->content_->setData(self->buildList());
    });
}

void ProjectClipsTab::sourcesChanged() {
    // The empty view's AI-clipping button follows the sources; a pending check builds with them.
    if (listShown_ && !checking_) content_->setData(buildList());
}

// Takes the first asset, in the query's order, that lasts at least 1 ms and is either transcribed
// or silent. A silent video of 5,000 ms passes without a transcript; one with sound waits until
// its id is in the set; a duration of 0 is skipped. Until the transcripts have a value the set is
// empty, so only silent assets pass.
std::optional<MediaAsset> ProjectClipsTab::firstReadyAsset() const {
    if (!assets_ || !assets_->hasValue()) return std::nullopt;
    const QSet<QString> transcribed = transcribed_ && transcribed_->hasValue() ? *transcribed_->value() : QSet<QString>();
    for (const MediaAsset& asset : *assets_->value()) {
        if (asset.durationMs >= 1 && (transcribed.contains(asset.id) || !asset.hasAudio)) return asset;
    }
    return std::nullopt;
}

// Gives 0 while the reels have no value, so 0 does not prove that the project is empty.
qint64 ProjectClipsTab::reelCount() const {
    return reels_ && reels_->hasValue() ? reels_->value()->size() : 0;
}

// Makes the toolbar and, below it, either the empty view or the cards, all from the current reels,
// sources and renderFiles_. Callers hand the result to content_->setData(). Nothing in an old view
// is updated, so whatever a handler needs later is captured here or read through the guarded tab
// pointer.
QWidget* ProjectClipsTab::buildList() {
    const auto l10n = AppLocalizations::of(this);
    const QList<ReelSummary> reels = reels_->hasValue() ? *reels_->value() : QList<ReelSummary>();

    // Built inside the tab, so that every part reads the page's language as it is made.
    auto* view = new QWidget(content_);
    view->setObjectName(QStringLiteral("clipsList"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(16, 16, 16, 8);
    toolbar->setSpacing(8);
    auto* newClip = toolbarButton(shellIcon(QStringLiteral("add")), QStringLiteral("newClipButton"));
    newClip->setText(l10n->newReel());
    newClip->setProperty("role", QStringLiteral("filled"));
    auto* several = toolbarButton(shellIcon(QStringLiteral("add_to_photos")), QStringLiteral("severalReelsButton"));
    several->setText(l10n->bulkClip());
    auto* exportAll = toolbarButton(shellIcon(QStringLiteral("ios_share")), QStringLiteral("exportAllButton"));
    exportAll->setText(l10n->exportAll());
    // Export also waits for the export dialog of the publishing screens.
    exportAll->setEnabled(!reels.isEmpty() && exportDialogAvailable());
    toolbar->addWidget(newClip);
    toolbar->addWidget(several);
    toolbar->addWidget(exportAll);
    toolbar->addStretch(1);
    column->addLayout(toolbar);

    QPointer<ProjectClipsTab> self(this);
    // The count belongs to this view; a changed reel list brings a new view with its own.
    const qint64 count = reels.size();
    connect(newClip, &QPushButton::clicked, this, [self, count] {
        if (self) self->createClip(count);
    });
    connect(several, &QPushButton::clicked, this, [self, count] {
        if (self) self->startBulkReels(count, self->project_.id);
    });
    connect(exportAll, &QPushButton::clicked, this, [self] {
        if (self) self->exportAllReels();
    });

    if (reels.isEmpty()) {
        // Without a usable source the button stays null, and the empty view appears with its texts
        // alone.
        GradientActionButton* action = nullptr;
        if (const std::optional<MediaAsset> asset = firstReadyAsset()) {
            // Copied because the click comes later, when the optional is out of scope and the
            // sources may have changed.
            const MediaAsset source = *asset;
            action = new GradientActionButton(l10n->makeClips(), shellIcon(QStringLiteral("content_cut")),
                                              [self, source] {
                                                  if (self) startAiClipping(self, self->container_, source);
                                              });
            action->setObjectName(QStringLiteral("aiClippingButton"));
        }
        auto* empty = new EmptyStateView(shellIcon(QStringLiteral("content_cut"), theme::accent), l10n->noReelsYet(),
                                         l10n->oneSourceVideoCan(), action);
        empty->setObjectName(QStringLiteral("clipsEmpty"));
        column->addWidget(empty, 1);
        return view;
    }

    auto* scroll = new QScrollArea(view);
    scroll->setObjectName(QStringLiteral("clipsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("clipsCards"));
    scroll->setWidget(list);
    auto* cards = new QVBoxLayout(list);
    cards->setContentsMargins(16, 16, 16, 16);
    cards->setSpacing(8);
    for (const ReelSummary& reel : reels) {
        // The file flag comes from the last check, not from the disk, so building a long list does
        // not wait for file access.
        auto* card = new ReelCard(project_, reel, renderFiles_.contains(reel.id), list);
        cards->addWidget(card);
        // A rebuild makes new cards, so the handlers hold this one by a guarded pointer, which
        // turns null once the card is destroyed.
        QPointer<ReelCard> cardGuard(card);
        connect(card, &ReelCard::openRequested, this, [self, cardGuard] {
            if (self && cardGuard) self->openReel(cardGuard);
        });
        connect(card, &ReelCard::menuChosen, this, [self, cardGuard](const QString& value) {
            if (self && cardGuard) handleReelCardMenu(cardGuard, self, self->container_, value);
        });
    }
    // Takes up the spare height, so that a few cards stay at the top instead of spreading out.
    cards->addStretch(1);
    column->addWidget(scroll, 1);
    return view;
}

void ProjectClipsTab::openReel(ReelCard* card) {
    // Read from the card up front, so the task below needs only the path.
    const QString path = card->openPath();
    runLoggingErrors(this, [this, path] {
        container_.read(appNavigatorProvider)->go(path);
        return ready();
    });
}

QFuture<void> ProjectClipsTab::createClip(qint64 reelCount) {
    // The suggested title counts on from the list: with 4 reels shown, the new one is offered as
    // number 5.
    const QString defaultTitle = AppLocalizations::of(this)->reelLabel(reelCount + 1);
    QPointer<ProjectClipsTab> self(this);
    ProviderContainer* container = &container_;
    // Taken before the dialog opens, so the reel goes to the project it was asked for, even if the
    // tab has moved to another one by the time of the answer.
    const QString projectId = project_.id;
    return showNewReelDialog(this, defaultTitle)
        .then(ui(),
              [self, container, projectId](const std::optional<NewReelAnswer>& answer) -> QFuture<void> {
                  if (!answer || !self) return ready();
                  const NewReelAnswer chosen = *answer;
                  return runLoggingErrors(self, [self, container, projectId, chosen] {
                             return container->read(reelRepositoryProvider)
                                 ->createReel(projectId, chosen.title, chosen.aspect, chosen.kind)
                                 .then(ui(), [self, container, projectId](const ReelDraft& draft) {
                                     // The reel has been created by now; without the tab, only the
                                     // step to its page is left out.
                                     if (!self) return;
                                     container->read(appNavigatorProvider)
                                         ->go(draft.kind == ReelKind::video ? reelEditorPath(projectId, draft.id)
                                                                            : reelPath(projectId, draft.id));
                                 });
                         })
                      .then(ui(), [](bool) {});
              })
        .unwrap();
}

// Three answers lead on from the choice: none ends it, true opens the AI dialog, false lets the
// user plan reels from the project's assets. The returned future stands for the whole flow, not
// just for the choice.
QFuture<void> ProjectClipsTab::startBulkReels(qint64 reelCount, const QString& projectId) {
    QPointer<ProjectClipsTab> self(this);
    ProviderContainer* container = &container_;
    return showSeveralReelsChoice(this)
        .then(ui(),
              [self, container, reelCount, projectId](const std::optional<bool>& withAi) -> QFuture<void> {
                  if (!withAi || !self) return ready();
                  if (*withAi) {
                      AiSuggestDialog* dialog = openAiSuggestDialog(self, *container, projectId, std::nullopt);
                      auto closed = std::make_shared<QPromise<void>>();
                      closed->start();
                      // The handler shares the promise and so keeps it alive until the dialog is
                      // destroyed; a QPromise that dies unfinished cancels its future. The
                      // application object as context lets it finish even if the tab goes first.
                      QObject::connect(dialog, &QObject::destroyed, ui(), [closed] { closed->finish(); });
                      return closed->future();
                  }
                  auto finished = std::make_shared<QPromise<void>>();
                  finished->start();
                  const auto finish = [finished] { finished->finish(); };
                  runLoggingErrors(self, [self, container, reelCount, projectId] {
                      return container->read(projectRepositoryProvider)
                          ->assetsOf(projectId)
                          .then(ui(), [self, container, reelCount, projectId](const QList<MediaAsset>& assets) {
                              if (!self) return ready();
                              QList<MediaAsset> usable;
                              for (const MediaAsset& asset : assets) {
                                  // Assets without a known length cannot be cut and are left out.
                                  // Unlike in firstReadyAsset, no transcript is asked for.
                                  if (asset.durationMs >= 1) usable.append(asset);
                              }
                              if (usable.isEmpty()) {
                                  showSnack(self, AppLocalizations::of(self.data())->noMediaReadyYet(), true);
                                  return ready();
                              }
                              auto closed = std::make_shared<QPromise<void>>();
                              closed->start();
                              // Filled by the dialog's callback and read once the dialog has
                              // finished, so the callback has to come first; a box still empty by
                              // then means there is no plan.
                              auto plan = std::make_shared<std::optional<BulkReelPlan>>();
                              BulkReelsDialog* dialog = BulkReelsDialog::open(
                                  self, usable, int(reelCount), [plan](BulkReelPlan made) { *plan = std::move(made); });
                              QObject::connect(
                                  dialog, &QDialog::finished, ui(), [self, container, projectId, plan, closed](int) {
                                      // Without a plan or a tab, `closed` must be finished here:
                                      // nothing else would end the future that the caller waits
                                      // on.
                                      if (!*plan || !self) {
                                          closed->finish();
                                          return;
                                      }
                                      QList<PlannedReel> reels;
                                      // A plan entry holds the segments first and the title
                                      // second; PlannedReel takes them the other way round.
                                      for (const auto& [segments, title] : (*plan)->reels) {
                                          reels.append(PlannedReel{title, segments});
                                      }
                                      createReelsFromDrafts(self, *container, projectId, reels)
                                          .then(ui(), [closed] { closed->finish(); });
                                  });
                              return closed->future();
                          })
                          .unwrap();
                  }).then(ui(), [finish](bool) { finish(); });
                  return finished->future();
              })
        .unwrap();
}

QFuture<void> ProjectClipsTab::exportAllReels() {
    // A copy of the list as it is at the click; reels added while the export runs are not part of
    // it.
    const QList<ReelSummary> reels = reels_ && reels_->hasValue() ? *reels_->value() : QList<ReelSummary>();
    QPointer<ProjectClipsTab> self(this);
    ProviderContainer* container = &container_;
    return runLoggingErrors(this, [self, container, reels] {
               return exportProjectReels(self, *container, reels);
           })
        .then(ui(), [](bool) {});
}

// Looked up by name each time, because a rebuild replaces the view and a kept pointer would
// dangle. The result is null when there is no data view; the finders below work the same way.
QPushButton* ProjectClipsTab::newClipButton() const {
    return content_->dataView() ? content_->dataView()->findChild<QPushButton*>(QStringLiteral("newClipButton")) : nullptr;
}

QPushButton* ProjectClipsTab::severalReelsButton() const {
    return content_->dataView() ? content_->dataView()->findChild<QPushButton*>(QStringLiteral("severalReelsButton"))
                                : nullptr;
}

QPushButton* ProjectClipsTab::exportButton() const {
    return content_->dataView() ? content_->dataView()->findChild<QPushButton*>(QStringLiteral("exportAllButton"))
                                : nullptr;
}

EmptyStateView* ProjectClipsTab::emptyView() const {
    return content_->dataView() ? content_->dataView()->findChild<EmptyStateView*>(QStringLiteral("clipsEmpty"))
                                : nullptr;
}

// Also null when the list has cards or no source was ready as the view was built.
GradientActionButton* ProjectClipsTab::aiClippingButton() const {
    return content_->dataView()
               ? content_->dataView()->findChild<GradientActionButton*>(QStringLiteral("aiClippingButton"))
               : nullptr;
}

QList<ReelCard*> ProjectClipsTab::cards() const {
    return content_->dataView() ? content_->dataView()->findChildren<ReelCard*>() : QList<ReelCard*>();
}

void ProjectClipsTab::changeEvent(QEvent* event) {
    // While a check is pending, nothing is rebuilt here: its answer builds the list in the new
    // language.
    if (event->type() == QEvent::LanguageChange && listShown_ && !checking_) content_->setData(buildList());
    QWidget::changeEvent(event);
}

bool ProjectClipsTab::event(QEvent* event) {
    // A list built before the tab joined its page was worded in the fallback language: word it
    // again in the page's.
    if (event->type() == QEvent::ParentChange && listShown_ && !checking_) content_->setData(buildList());
    return QWidget::event(event);
}

}  // namespace cutloom
