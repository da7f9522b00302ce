#pragma once
// The render service in the provider container, and the clean-up at start-up of what renders that
// never ended (the application was killed) left behind. UI thread only.

#include "app/core/provider_container.h"
#include "app/render/render_service.h"

#include <QFuture>

namespace cutloom {

// The folder of the records of running renders in the application-support folder.
QString renderRunRecordsDir(const QString& supportDir);

// A RenderService over the repositories, the FFmpeg service, the encoder order, the font library and
// the face service (all watched), the job queue (read once) and the settings `render_priority`,
// `render_eco` and `render_quality`: a change of any of them makes a new instance.
extern const Provider<RenderService> renderServiceProvider;

// The clean-up below, started once per container on first read; renders of renderServiceProvider
// wait for it, so it never removes the part of a render of this run.
struct RenderLeftoverSweep {
    QFuture<void> done;
};
extern const Provider<RenderLeftoverSweep> renderLeftoverSweepProvider;

// Removes the parts and run folders of earlier renders: "*.part.mp4" in every project's "renders"
// folder and in the export folder, every run folder in the projects' cache folders, and what the
// records of running renders name (other output folders). Must end before a render starts. Gives
// the number of files and folders removed; the file work runs on the thread pool.
QFuture<int> removeEarlierRenderLeftovers(ProviderContainer& container);

}  // namespace cutloom
