/*
 * Recomputes a member's face plan when its reel's count of finished analyze and render jobs
 * changes: a queue signal leads to a recount, a different count to compute(), and its end to
 * finishRun().
 */
#include "app/analysis/face_plan_family.h"

#include "app/tools/job_queue.h"

namespace cutloom {

int finishedFaceJobCount(const JobQueue& jobs, const QString& reelId) {
    int count = 0;
    for (const JobSnapshot& job : jobs.snapshotsFor(reelId)) {
        if (job.status == JobStatus::done && (job.kind == JobKind::analyze || job.kind == JobKind::render)) {
            ++count;
        }
    }
    return count;
}

FacePlanMemberBase::FacePlanMemberBase(QPointer<JobQueue> jobs, QString reelId)
    : jobs_(std::move(jobs)), reelId_(std::move(reelId)) {}

void FacePlanMemberBase::watchJobs() {
    if (!jobs_) {
        return;
    }
    // Counted before connecting, so jobs already done don't trigger a second computation.
    finishedJobs_ = finishedFaceJobCount(*jobs_, reelId_);
    connect(jobs_.data(), &JobQueue::changed, this, [this] { onJobsChanged(); });
}

void FacePlanMemberBase::onJobsChanged() {
    if (!jobs_) {
        return;
    }
    const int now = finishedFaceJobCount(*jobs_, reelId_);
    if (now != finishedJobs_) {
        finishedJobs_ = now;
        compute();
    }
}

// A null error clears that of an earlier failed run.
void FacePlanMemberBase::finishRun(std::exception_ptr error) {
    error_ = std::move(error);
    ++runs_;
    Q_EMIT changed();
}

}  // namespace cutloom
