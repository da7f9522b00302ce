#pragma once
// The render service: puts a reel's render on the job queue as a `render` job and hands the job's
// progress, pause signal and cancel token to the render run. The run itself (encoder attempts,
// side files, FFmpeg) is given to the service as `renderReel`.
//
// UI thread only; enqueueRender returns at once, the render runs later under the queue's limit for
// `render` jobs.

#include "app/model/enums.h"
#include "app/model/reel_draft.h"
#include "app/core/cancel_token.h"

#include <QFuture>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

namespace cutloom {

class JobQueue;

// The user's choices for one render.
struct RenderOptions {
    OutputResolution resolution = OutputResolution::r1080;
    RenderQuality quality = RenderQuality::standard;
    int fps = 30;
    bool hevc = false;
    // None: the project's "renders" folder.
    std::optional<QString> outputFolder;
    // None: made from the reel's title and the time of the render.
    std::optional<QString> fileName;

    bool operator==(const RenderOptions&) const = default;
};

// Fraction 0..1 and a message.
using RenderProgress = std::function<void(double, const QString&)>;
// Renders one reel; gives the output path, or none when the reel's project no longer exists.
using RenderRun = std::function<QFuture<std::optional<QString>>(const ReelDraft& draft, CancelTokenPtr cancel,
                                                                RenderProgress progress, const RenderOptions& options,
                                                                PauseSignalPtr pause)>;

class RenderService {
public:
    struct Config {
        QPointer<JobQueue> jobs;
        // Passed to the tuning arguments of tuned attempts.
        int processorCount = 1;
        RenderRun renderReel;
    };

    explicit RenderService(Config config);

    // Queues the render as a `render` job keyed by the reel's id and titled with the reel's title; the
    // job's result is the output path. Gives the job's completion.
    QFuture<void> enqueueRender(const ReelDraft& draft, const RenderOptions& options) const;

    const Config& config() const { return config_; }

private:
    Config config_;
};

}  // namespace cutloom
