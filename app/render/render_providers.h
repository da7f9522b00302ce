#pragma once
// The render service in the provider container, and the clean-up at start-up of what renders that
// never ended (the application was killed) left behind. UI thread only.

#include "app/core/provider_container.h"
#include "app/render/render_files.h"
#include "app/render/render_service.h"

#include <QFuture>
#include <QList>
#include <QPromise>
#include <memory>

namespace cutloom {

class JobQueue;

// The folder of the records of running renders in the application-support folder.
QString renderRunRecordsDir(const QString& supportDir);
// The folder of the records of running render jobs in the application-support folder.
QString renderJobRecordsDir(const QString& supportDir);

// A RenderService over the repositories, the FFmpeg service, the encoder order, the font library and
// the face service (all watched), the job queue (read once) and the settings `render_priority`,
// `render_eco` and `render_quality`: a change of any of them makes a new instance.
extern const Provider<RenderService> renderServiceProvider;

// A clean-up of what an earlier run left, started once per container on first read (start-up reads
// it); the jobs it guards wait for it. Renders and exports each have one.
class LeftoverSweep {
public:
    explicit LeftoverSweep(QFuture<void> sweep);
    // Completes when the sweep has ended (at once after that); a new future for every caller, so
    // any number of jobs can wait.
    QFuture<void> whenDone();
    bool isDone() const { return state_->done; }

private:
    struct State {
        bool done = false;
        QList<std::shared_ptr<QPromise<void>>> waiting;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    QFuture<void> sweep_;
};

// The clean-up below, followed by showStoppedRenders; renders of renderServiceProvider wait for
// it, so it never removes the part of a render of this run.
using RenderLeftoverSweep = LeftoverSweep;
extern const Provider<RenderLeftoverSweep> renderLeftoverSweepProvider;

struct RenderSweepResult {
    RenderLeftoverCount leftovers;
    // The render jobs an earlier run of the application began and never ended.
    QList<RenderJobRecord> stopped;
};

// Removes the parts and run folders of earlier renders: "*.part.mp4" in every project's "renders"
// folder and in the export folder, every run folder in the projects' cache folders, and what the
// records of running renders name (other output folders), except what a process still holds open;
// and takes the records of the render jobs that never ended. Must end before a render starts. The
// file work runs on the thread pool.
QFuture<RenderSweepResult> removeEarlierRenderLeftovers(ProviderContainer& container);

// Shows each stopped render job in the job queue as failed ("stopped when Clipvane closed"); its
// retry renders the reel again with the same options.
void showStoppedRenders(ProviderContainer& container, const QList<RenderJobRecord>& stopped);
void showStoppedRenders(JobQueue& queue, ProviderContainer& container, const QList<RenderJobRecord>& stopped);

}  // namespace cutloom
