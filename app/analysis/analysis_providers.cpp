/*
 * Wires up the face analysis objects: the tracker program feeds the reframe service, which in turn
 * feeds the beauty tracker and both families of crop plans. Each factory takes its dependencies
 * from the container, watching the services and reading the job queue without watching it.
 */
#include "app/analysis/analysis_providers.h"

#include "app/analysis/face_ellipses.h"
#include "app/data/data_providers.h"
#include "app/tools/job_queue.h"
#include "app/tools/tool_providers.h"

namespace cutloom {

const Provider<FaceTrackerCli> faceTrackerCliProvider(QStringLiteral("faceTrackerCliProvider"), [](ProviderRef& ref) {
    return std::make_shared<FaceTrackerCli>(ref.watch(toolLocatorProvider));
});

const Provider<FaceReframeService> faceReframeServiceProvider(QStringLiteral("faceReframeServiceProvider"),
                                                              [](ProviderRef& ref) {
    // The queue is handed over as a plain pointer from get(), so the service gets no share in its
    // ownership.
    return std::make_shared<FaceReframeService>(ref.watch(projectRepositoryProvider), ref.watch(faceTrackerCliProvider),
                                                ref.read(jobQueueProvider).get());
});

const Provider<BeautyFaceTracker> beautyFaceTrackerProvider(QStringLiteral("beautyFaceTrackerProvider"),
                                                            [](ProviderRef& ref) {
    return std::make_shared<BeautyFaceTracker>(ref.watch(projectRepositoryProvider),
                                               ref.watch(faceReframeServiceProvider), ref.read(jobQueueProvider).get());
});

const Provider<FaceCropPathsFamily> faceCropPathsProvider(QStringLiteral("faceCropPathsProvider"), [](ProviderRef& ref) {
    const std::shared_ptr<FaceReframeService> faces = ref.watch(faceReframeServiceProvider);
    // The function holds its own shared pointer to the service, which keeps the service alive as
    // long as the family keeps the function.
    return std::make_shared<FaceCropPathsFamily>(ref.read(jobQueueProvider).get(), [faces](const ReelDraft& draft) {
        // Drafts in other modes get an empty plan at once, without a call to the service.
        if (!isAutoFaceMode(draft.reframe)) {
            return QtFuture::makeReadyFuture(CropKeyframePaths{});
        }
        return faces->analyzeReel(draft);
    });
});

const Provider<DualFaceCropPathsFamily> dualFaceCropPathsProvider(QStringLiteral("dualFaceCropPathsProvider"),
                                                                  [](ProviderRef& ref) {
    const std::shared_ptr<FaceReframeService> faces = ref.watch(faceReframeServiceProvider);
    return std::make_shared<DualFaceCropPathsFamily>(ref.read(jobQueueProvider).get(), [faces](const ReelDraft& draft) {
        // No mode check is made here: what a draft without two followed faces gets is decided by
        // planMultiFaceCrops.
        return faces->planMultiFaceCrops(draft);
    });
});

}  // namespace cutloom
