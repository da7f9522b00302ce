// The suggestion dialog's services as the application provides them.

#include "app/ai/ai_access.h"
#include "app/ai/ai_suggest_panel_state.h"
#include "app/core/future_observer.h"
#include "app/data/app_settings.h"
#include "app/data/data_providers.h"
#include "app/data/reel_repository.h"
#include "app/ui/app_navigator.h"
#include "app/ui/dialogs.h"

#include <QPointer>
#include <QWidget>

namespace cutloom {

// Fills a table of callbacks for the suggestion dialog, each bound to the container or to
// something read from it. The transcript repository, the AI service and the reel repository are
// read once here and kept by shared pointer in their callbacks. The watched lists, AI access,
// settings and navigator are read through a raw container pointer at each call, so the container
// must outlive the returned value. The widget is held as a QPointer, so a callback that runs after
// the widget is gone skips its work or falls back to a process-wide object.
AiSuggestServices AiSuggestServices::fromContainer(ProviderContainer& container, QWidget* context) {
    AiSuggestServices s;
    ProviderContainer* c = &container;
    QPointer<QWidget> view(context);
    s.watchAssets = [c](const QString& projectId) { return projectAssetsProvider(*c, projectId); };
    s.watchTranscribedIds = [c](const QString& projectId) { return transcribedAssetIdsProvider(*c, projectId); };
    s.aiAccess = [c, view] {
        return observeFuture(*c->read(aiAccessProvider), view ? static_cast<QObject*>(view.data())
                                                              : QCoreApplication::instance());
    };
    s.usePro = [c] { return typedSettings(*c->read(shellSettingsProvider), {setting_keys::geminiUsePro}).geminiUsePro; };
    std::shared_ptr<TranscriptRepository> transcripts = container.read(transcriptRepositoryProvider);
    s.loadTranscript = [transcripts](const QString& assetId) { return transcripts->load(assetId); };
    std::shared_ptr<AiService> service = container.read(aiServiceProvider);
    s.suggestReels = [service](const Gemini& gemini, const MediaAsset& source, CancelTokenPtr cancel,
                               AiService::ReelPickProgress progress, const ReelPickRequest& request,
                               const Transcript& transcript, bool usePro) {
        return service->suggestReels(gemini, source, std::move(cancel), std::move(progress), request, transcript, usePro);
    };
    s.estimateReelPick = [service](const Gemini& gemini, const Transcript& transcript, const ReelPickRequest& request,
                                   bool usePro) { return service->estimateReelPick(gemini, transcript, request, usePro); };
    std::shared_ptr<ReelRepository> reels = container.read(reelRepositoryProvider);
    s.createReel = [reels](const QString& projectId, const QString& title, const std::vector<ReelSegment>& segments,
                           const std::optional<ReelDocument>& document) {
        return reels->createReelWithSegments(projectId, title, segments, document);
    };
    s.notice = [view](const QString& text, bool error) {
        // A notice for a widget that is already gone is dropped.
        if (view) showSnack(view, text, error);
    };
    s.go = [c](const QString& location) {
        try {
            // The catch below covers both the lookup of the navigator and the move itself, so a
            // caller gets no exception from either.
            c->read(appNavigatorProvider)->go(location);
        } catch (...) {
            // Outside the shell (a test window) there is nowhere to go.
        }
    };
    s.runWithErrorNotice = [view](std::function<QFuture<void>()> action) -> QFuture<bool> {
        // With the widget gone the action is not run at all, and the answer is the same false as
        // for a failed action.
        if (!view) return QtFuture::makeReadyFuture(false);
        // The qualified name is needed: inside this member function the plain name finds the data
        // member that is being filled, not the free function.
        return ::cutloom::runWithErrorNotice(view, action);
    };
    s.texts = [view] { return view ? AppLocalizations::of(view) : defaultLocalizations(); };
    return s;
}

}  // namespace cutloom
