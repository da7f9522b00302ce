#pragma once
// Face ellipses for the beauty retouch: for every piece of a reel whose beauty settings are on, the
// piece's face track (through the face-reframe service's cache and tool run) planned into up to
// three followed ellipses. UI thread; completes there.

#include "app/analysis/face_paths.h"
#include "app/analysis/face_reframe_service.h"
#include "app/model/reel_document.h"
#include "app/model/reel_draft.h"
#include "app/tools/job_queue.h"

#include <QFuture>
#include <QPointer>
#include <memory>

namespace cutloom {

class JobQueue;
class ProjectRepository;

class BeautyFaceTracker {
public:
    BeautyFaceTracker(std::shared_ptr<const ProjectRepository> projects,
                      std::shared_ptr<const FaceReframeService> faces, QPointer<JobQueue> jobs = {});

    // Segment id -> ellipse plan. With `run` off only cached tracks are used; a tool failure (with
    // `run` on) ends the call with that failure.
    QFuture<BeautyPlans> trackPieces(const ReelDraft& draft, const ReelDocument& document,
                                     FaceAnalysisOptions options = {}) const;

private:
    std::shared_ptr<const ProjectRepository> projects_;
    std::shared_ptr<const FaceReframeService> faces_;
    QPointer<JobQueue> jobs_;
};

// The body of the analyze job that tracks the faces of a reel's retouched pieces: trackPieces of
// the draft and document with tracking on (missing tracks are made), reporting to the job and
// stopping at its cancellation; done when that returns. The job's product is the filled track cache.
JobBody beautyTrackingJobBody(std::shared_ptr<const BeautyFaceTracker> tracker, ReelDraft draft, ReelDocument document);

}  // namespace cutloom
