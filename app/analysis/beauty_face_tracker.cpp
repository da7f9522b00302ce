/*
 * Collects followed face ellipses for the pieces that beautySources picks from a reel. trackPieces
 * loads the project's sources, then takes the pieces through runInTurn, asking the reframe service
 * for each track and adding its plan to one shared list. The continuations run on the application
 * object's thread, so the list needs no lock. The job body makes the same pass with tracking on
 * and drops the plans.
 */
#include "app/analysis/beauty_face_tracker.h"

#include "app/analysis/face_ellipses.h"
#include "app/tools/job_queue.h"

#include <QCoreApplication>

namespace cutloom {

namespace {

QObject* uiContext() { return QCoreApplication::instance(); }

}  // namespace

BeautyFaceTracker::BeautyFaceTracker(std::shared_ptr<const ProjectRepository> projects,
                                     std::shared_ptr<const FaceReframeService> faces, QPointer<JobQueue> jobs)
    : projects_(std::move(projects)), faces_(std::move(faces)), jobs_(std::move(jobs)) {}

QFuture<BeautyPlans> BeautyFaceTracker::trackPieces(const ReelDraft& draft, const ReelDocument& document,
                                                    FaceAnalysisOptions options) const {
    const std::vector<ReelSegment> pieces = beautySources(draft, document);
    if (pieces.empty()) {
        return QtFuture::makeReadyFuture(BeautyPlans{});
    }
    // The continuations capture this copy and not the tracker itself, so they do not depend on the
    // tracker outliving the call.
    const std::shared_ptr<const FaceReframeService> faces = faces_;
    return loadProjectSources(projects_, draft.projectId)
        .then(uiContext(), [faces, pieces, options](const std::optional<ProjectSources>& sources) {
            // Shared because the steps append to it after this function has returned.
            auto plans = std::make_shared<BeautyPlans>();
            if (!sources) {
                return QtFuture::makeReadyFuture(*plans);
            }
            const int n = int(pieces.size());
            auto step = [faces, pieces, options, sources, plans, n](int i) -> QFuture<void> {
                const ReelSegment& piece = pieces[size_t(i)];
                const auto found = sources->assets.constFind(piece.assetId);
                // A piece whose asset is not among the sources is skipped without a plan, and the
                // remaining pieces go on.
                if (found == sources->assets.constEnd()) {
                    return QtFuture::makeReadyFuture();
                }
                const MediaAsset& asset = found.value();
                const int width = int(asset.width.value_or(0));
                const int height = int(asset.height.value_or(0));
                return faces->pieceTrack(asset, sources->cacheDir, piece, i, n, options)
                    .then(uiContext(), [plans, piece, width, height](const std::optional<FaceTrack>& track) {
                        // Without a track the piece gets no entry, so the result can be shorter
                        // than the list of pieces and must be looked up by segment id.
                        if (track) {
                            plans->emplace_back(piece.id,
                                                track->planFaceEllipses(piece.startMs, piece.endMs, width, height));
                        }
                    });
            };
            // The list is copied out only after the last step has finished.
            return runInTurn(n, step).then(uiContext(), [plans] { return *plans; });
        })
        .unwrap();
}

JobBody beautyTrackingJobBody(std::shared_ptr<const BeautyFaceTracker> tracker, ReelDraft draft, ReelDocument document) {
    // The body owns its tracker, draft and document, so it can run long after the caller's copies
    // are gone.
    return [tracker = std::move(tracker), draft = std::move(draft), document = std::move(document)](JobContext job) {
        if (!tracker) return QtFuture::makeReadyFuture();
        FaceAnalysisOptions options;
        options.run = true;
        options.cancel = job.cancelToken();
        // The job is captured by value for calls that come later; report takes the text first and
        // the fraction second.
        options.onProgress = [job](double fraction, const CatalogueText& text) {
            job.report(text, fraction);
        };
        // The plans are not kept here: the job's product is the filled track cache, which the
        // family's members read once the job is done.
        return tracker->trackPieces(draft, document, options).then([](const BeautyPlans&) {});
    };
}


}  // namespace cutloom
