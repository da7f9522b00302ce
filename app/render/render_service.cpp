#include "app/render/render_service.h"

#include "app/l10n/localizations.h"
#include "app/core/app_failure.h"
#include "app/tools/job_queue.h"

#include <QCoreApplication>

namespace cutloom {

RenderService::RenderService(Config config) : config_(std::move(config)) {}

QFuture<void> RenderService::enqueueRender(const ReelDraft& draft, const RenderOptions& options) const {
    if (!config_.jobs || !config_.renderReel) {
        // A service without its queue or its run cannot render; say so instead of pretending it queued.
        return QtFuture::makeExceptionalFuture(std::make_exception_ptr(
            AppFailure(QStringLiteral("Render service is not ready"))));
    }
    const RenderRun run = config_.renderReel;
    return config_.jobs->enqueue(
        JobKind::render, defaultLocalizations()->renderJobTitle(draft.title), draft.id,
        [run, draft, options](JobContext job) -> QFuture<void> {
            const RenderProgress progress = [job](double fraction, const QString& message) {
                job.report(message, fraction);
            };
            return run(draft, job.cancelToken(), progress, options, job.pauseSignal())
                .then(QCoreApplication::instance(), [job](const std::optional<QString>& path) {
                    if (path && !path->isEmpty()) job.setResult(*path);
                });
        });
}

}  // namespace cutloom
