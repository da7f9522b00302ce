// The clipping workspace's services as the application provides them.

#include "app/ai/ai_access.h"
#include "app/ai/post_material.h"
#include "app/ai/ai_suggest_dialog.h"
#include "app/analysis/analysis_providers.h"
#include "app/analysis/face_reframe_service.h"
#include "app/core/future_observer.h"
#include "app/data/data_providers.h"
#include "app/data/project_repository.h"
#include "app/data/reel_repository.h"
#include "app/projects/clipping_workspace_state.h"
#include "app/render/render_options_prompt.h"
#include "app/render/render_providers.h"
#include "app/render/render_service.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/tool_providers.h"
#include "app/ui/app_navigator.h"
#include "app/ui/dialogs.h"

#include <QPointer>
#include <QWidget>

namespace cutloom {

// Builds the set of callbacks the workspace state works with. Apart from the reel repository,
// which is read once here, the container's services are looked up at the moment of each call. The
// callbacks that need the page hold it weakly, so they can still be called after the widget is
// gone.
ClippingWorkspaceServices ClippingWorkspaceServices::fromContainer(ProviderContainer& container, QWidget* context) {
    ClippingWorkspaceServices s;
    // The three closures below share this pointer, so the repository stays alive as long as one of
    // them does.
    std::shared_ptr<ReelRepository> reels = container.read(reelRepositoryProvider);
    s.loadDraft = [reels](const QString& id) { return reels->loadDraft(id); };
    s.loadDocument = [reels](const QString& id) { return reels->loadReelDocument(id); };
    s.saveDraft = [reels](const ReelDraft& draft) { return reels->saveDraft(draft); };
    // The closures hold a plain pointer and do not own the container, so it has to outlive every
    // copy of the returned services.
    ProviderContainer* c = &container;
    s.countPendingAnalyses = [c](const ReelDraft& draft) {
        return c->read(faceReframeServiceProvider)->countPendingAnalyses(draft);
    };
    s.enqueueFaceAnalysis = [c](const ReelDraft& draft) {
        return c->read(faceReframeServiceProvider)->enqueueFaceAnalysis(draft);
    };
    // Becomes null when the widget is destroyed, which is what the tests on page below rely on.
    QPointer<QWidget> page(context);
    s.askRenderOptions = [c, page](const ReelDraft& draft) -> QFuture<std::optional<RenderOptions>> {
        // With the page gone the answer is an empty option, the same one renderCurrentReel takes
        // as "do not render".
        if (!page) return QtFuture::makeReadyFuture(std::optional<RenderOptions>());
        return ::cutloom::askRenderOptions(page, *c, draft);
    };
    s.enqueueRender = [c](const ReelDraft& draft, const RenderOptions& options) {
        return c->read(renderServiceProvider)->enqueueRender(draft, options);
    };
    s.aiAccess = [c, page] { return observeFuture(*c->read(aiAccessProvider), page.data()); };
    s.grabFrame = [c](const QString& source, const QString& output, qint64 timeMs, int height) {
        return c->read(ffmpegServiceProvider)->grabFrame(source, output, timeMs, height);
    };
    s.projectRoot = [c](const QString& projectId) {
        // The continuation has no context object, so it may run on the thread that finishes the
        // lookup. It reads only its argument and touches no widget.
        return c->read(projectRepositoryProvider)->projectById(projectId).then([](const std::optional<Project>& project) {
            return project ? std::optional<QString>(project->rootPath) : std::optional<QString>();
        });
    };
    s.locateSubject = [](const Gemini& gemini, const QByteArray& jpeg) { return ::cutloom::locateSubject(gemini, jpeg); };
    s.notice = [page](const QString& text, bool error) {
        if (page) showSnack(page, text, error);
    };
    s.go = [c](const QString& location) {
        try {
            c->read(appNavigatorProvider)->go(location);
        } catch (...) {
            // Outside the shell (a test window) there is nowhere to go.
        }
    };
    s.runWithErrorNotice = [page](std::function<QFuture<void>()> action) -> QFuture<bool> {
        // The action is not started at all without a page. False tells the caller that there is no
        // result to apply.
        if (!page) return QtFuture::makeReadyFuture(false);
        return ::cutloom::runWithErrorNotice(page, action);
    };
    s.openAiSuggestions = [c](QWidget* parent, const QString& projectId, const std::optional<QString>& sourceId,
                              ClippingWorkspaceServices::SuggestionPick pick) {
        openAiSuggestDialog(parent, *c, projectId, sourceId, std::move(pick));
    };
    // The default texts stand in once the page is gone, so code that finishes late can still build
    // its messages.
    s.texts = [page] { return page ? AppLocalizations::of(page) : defaultLocalizations(); };
    return s;
}

}  // namespace cutloom
