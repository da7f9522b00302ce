/*
 * Carries out the ways to start a reel from a source, the creation of a batch of planned reels,
 * and the export of a project's reels. Each action returns a future, and its later steps are run
 * on the application object, so they do not depend on the widget that asked. That widget may be
 * gone by the time a step runs, so steps that still need it hold it in a QPointer and check it
 * first. Steps that return a future themselves are unwrapped, so a caller's future ends only when
 * the last one has.
 */
#include "app/projects/reel_start_actions.h"

#include "app/ai/ai_suggest_dialog.h"
#include "app/core/app_failure.h"
#include "app/core/logging.h"
#include "app/core/new_uuid.h"
#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/l10n/localizations.h"
#include "app/projects/new_reel_mode_dialog.h"
#include "app/render/render_options_prompt.h"
#include "app/ui/app_navigator.h"
#include "app/ui/dialogs.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>
#include <QWidget>
#include <memory>

namespace cutloom {

namespace {

const Logger& log() {
    static const Logger logger(QStringLiteral("ReelStart"));
    return logger;
}

// An already finished future, for the branches that have nothing to wait for.
QFuture<void> ready() { return QtFuture::makeReadyFuture(); }
QObject* ui() { return QCoreApplication::instance(); }
// Drops the bool, so callers learn only that the action is over. An exception in the guarded
// future skips the lambda and passes through.
QFuture<void> ended(QFuture<bool> guarded) { return guarded.then(ui(), [](bool) {}); }

// The AI suggestion dialog for the asset's project with the asset as source; answers when it is gone.
QFuture<void> openSuggestions(QWidget* context, ProviderContainer& container, const MediaAsset& asset) {
    AiSuggestDialog* dialog = openAiSuggestDialog(context, container, asset.projectId, asset.id);
    // QPromise cannot be copied, so it is shared with the connection, which keeps it alive until
    // the dialog is destroyed.
    auto closed = std::make_shared<QPromise<void>>();
    closed->start();
    QObject::connect(dialog, &QObject::destroyed, ui(), [closed] { closed->finish(); });
    return closed->future();
}

// Creates the planned reels from `index` on, one after the other; stops at the first failure.
QFuture<void> createFrom(std::shared_ptr<ReelRepository> repository, const QString& projectId,
                         const QList<PlannedReel>& reels, qsizetype index) {
    // Ends the recursion, and also makes an empty list succeed at once.
    if (index >= reels.size()) return ready();
    const PlannedReel& planned = reels[index];
    // One transaction: the row and its segments are stored together or not at all.
    return repository->createReelWithSegments(projectId, planned.title, planned.segments.value_or(std::vector<ReelSegment>{}))
        .then(ui(),
              [repository, projectId, reels, index](const ReelDraft&) {
                  // Runs only when the reel before it was stored. If the second of three fails,
                  // the first stays stored and the third is not tried. The list is captured by
                  // value because the caller's may be gone by then.
                  return createFrom(repository, projectId, reels, index + 1);
              })
        .unwrap();
}

}  // namespace

QFuture<void> startAiClipping(QWidget* context, ProviderContainer& container, const MediaAsset& asset) {
    QPointer<QWidget> guard(context);
    // Kept as a plain pointer across the dialog, so the container must outlive the returned
    // future.
    ProviderContainer* in = &container;
    return showNewReelModeDialog(context, container, asset)
        .then(ui(),
              [guard, in, asset](const std::optional<Way>& way) -> QFuture<void> {
                  // Ends quietly when no way was chosen or when the widget went while the dialog
                  // was open.
                  if (!way || !guard) return ready();
                  const auto reels = projectReelSummariesProvider(*in, asset.projectId);
                  // Counts as 0 while the summaries have no value yet; only the manual way uses
                  // it, to number the new reel.
                  const qint64 count = reels->hasValue() ? reels->value()->size() : 0;
                  switch (*way) {
                  case Way::ai: return openSuggestions(guard, *in, asset);
                  case Way::manual: return clipSourceInWorkspace(guard, *in, asset, count);
                  case Way::whole: return editSourceAsVideo(guard, *in, asset);
                  }
                  return ready();
              })
        .unwrap();
}

// Stores a portrait reel of kind video with one clip over the entire source, then opens it in the
// reel editor. A source of 90000 ms gives a segment from 0 to 90000.
QFuture<void> editSourceAsVideo(QWidget* context, ProviderContainer& container, const MediaAsset& asset) {
    ProviderContainer* in = &container;
    return ended(runWithErrorNotice(context, [in, asset] {
        // Taken now, while the caller is shown: the editor opens even when the caller has gone by
        // the time the reel is stored.
        const std::shared_ptr<AppNavigator> navigator = in->read(appNavigatorProvider);
        const std::shared_ptr<ReelRepository> repository = in->read(reelRepositoryProvider);
        return repository->createReel(asset.projectId, asset.title, ReelAspect::portrait9x16, ReelKind::video)
            .then(ui(),
                  [repository, asset](const ReelDraft& draft) {
                      const ReelSegment whole{.id = newUuid(),
                                              .assetId = asset.id,
                                              .type = SegmentType::clip,
                                              .startMs = 0,
                                              .endMs = asset.durationMs,
                                              .label = QString(),
                                              .cropX = 0.5,
                                              .cropY = 0.5,
                                              .multicam = false};
                      // The id is copied because saving yields no draft, and the navigation step
                      // needs it.
                      const QString reelId = draft.id;
                      return repository->saveDraft(draft.copyWith({.segments = std::vector<ReelSegment>{whole}}))
                          .then(ui(), [reelId] { return reelId; });
                  })
            .unwrap()
            .then(ui(), [navigator, projectId = asset.projectId](const QString& reelId) {
                navigator->go(reelEditorPath(projectId, reelId));
            });
    }));
}

QFuture<void> clipSourceInWorkspace(QWidget* context, ProviderContainer& container, const MediaAsset& asset,
                                    qint64 reelCount) {
    ProviderContainer* in = &container;
    // Read before anything asynchronous starts, while the context is still valid. With 3 reels
    // present the label is made for number 4.
    const QString title = AppLocalizations::of(context)->reelLabel(reelCount + 1);
    return ended(runWithErrorNotice(context, [in, asset, title] {
        const std::shared_ptr<AppNavigator> navigator = in->read(appNavigatorProvider);
        return in->read(reelRepositoryProvider)
            ->createReel(asset.projectId, title)
            .then(ui(), [navigator, asset](const ReelDraft& draft) {
                // The source goes along in the address, since the new reel has no segment that
                // names it.
                navigator->go(reelPath(asset.projectId, draft.id) + QStringLiteral("?asset=") + asset.id);
            });
    }));
}

// Loads all drafts at once and offers the readable ones with segments in the export dialog. Of
// four reels, one unreadable and one empty, two are offered.
QFuture<void> exportProjectReels(QWidget* context, ProviderContainer& container, const QList<ReelSummary>& reels) {
    QPointer<QWidget> guard(context);
    const std::shared_ptr<ReelRepository> repository = container.read(reelRepositoryProvider);
    QList<QFuture<std::optional<ReelDraft>>> loads;
    for (const ReelSummary& reel : reels) loads.append(repository->loadDraft(reel.id));
    // Waits for every load, failed ones included, and keeps their order, so done[i] belongs to
    // reels[i]. An empty list finishes at once.
    return QtFuture::whenAll(loads.begin(), loads.end())
        .then(ui(),
              [guard, reels](const QList<QFuture<std::optional<ReelDraft>>>& done) -> QFuture<void> {
                  QList<ReelDraft> drafts;
                  std::exception_ptr firstFailure;
                  for (qsizetype i = 0; i < done.size(); ++i) {
                      try {
                          // Rethrows the failure of this one load, which is why the try block sits
                          // inside the loop.
                          const std::optional<ReelDraft> draft = done[i].result();
                          if (draft && !draft->segments.empty()) drafts.append(*draft);
                      } catch (...) {
                          // A reel that cannot be read is left out; the others are still offered.
                          const std::exception_ptr error = std::current_exception();
                          log().warning(QStringLiteral("reel %1 left out of the export").arg(reels[i].id),
                                        describeError(error));
                          // Each failure is logged, but only the first is kept, so the user gets a
                          // single notice.
                          if (!firstFailure) firstFailure = error;
                      }
                  }
                  if (!guard) return ready();
                  if (firstFailure) showSnack(guard, describeError(firstFailure), true);
                  return showExportDialog(guard, drafts);
              })
        .unwrap();
}

QFuture<void> createReelsFromDrafts(QWidget* context, ProviderContainer& container, const QString& projectId,
                                    const QList<PlannedReel>& reels) {
    QPointer<QWidget> guard(context);
    ProviderContainer* in = &container;
    return ended(runWithErrorNotice(context, [guard, in, projectId, reels] {
        // Reached only when all reels were stored, so the size of the list is the number created.
        // The storing itself goes on without the widget; only the notice is skipped.
        return createFrom(in->read(reelRepositoryProvider), projectId, reels, 0).then(ui(), [guard, reels] {
            if (guard) showSnack(guard, AppLocalizations::of(guard.data())->reelsCreated(reels.size()));
        });
    }));
}

}  // namespace cutloom
