#pragma once
// The render service: turns one reel (its draft and its document) into an MP4 file. It gathers what
// the command builder needs (sources, face crop paths, beauty plans, the caption, LUT and noise-model
// side files, the output size and the encoder arguments), runs FFmpeg with progress, pause and
// cancel, and tries the encoders one after the other (with eco mode, a tuned attempt before the
// plain one) until one run gives a file that ffprobe accepts. enqueueRender puts such a render on
// the job queue as a `render` job.
//
// What a run writes: its side files in a folder of its own under the project's cache folder, and
// the video as "<name>.part.mp4" beside the target; the checked part is moved to the target (or to
// "name (2).mp4" … when taken) without ever replacing a file. Failure, cancel and any other error
// remove only this run's part and folder (render_files.h). A file the render reads that is not
// there stops it before FFmpeg runs, naming the file; when every FFmpeg run fails, the failure says
// what the last one said went wrong (a full disk as such, naming the output folder), and a run that
// stops advancing is stopped and ends the render, naming the input FFmpeg last complained about. A queued render keeps a record of its job
// from the moment it is queued, so that one the end of the application cuts short is shown at the next start.
//
// UI thread only: every call returns at once and completes on the UI thread's event loop.

#include "app/core/cancel_token.h"
#include "app/model/enums.h"
#include "app/model/reel_document.h"
#include "app/model/reel_draft.h"
#include "app/tools/job_queue.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace cutloom {

class AppLocalizations;

class FaceReframeService;
class FfmpegService;
class FontLibrary;
class JobContext;
class JobQueue;
class ProjectRepository;
class ReelRepository;
class TranscriptRepository;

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

// Fraction 0..1 and a message (made again in the language of whoever reads it).
using RenderProgress = std::function<void(double, const CatalogueText&)>;
// Renders one reel; gives the output path, or none when the reel's project no longer exists.
using RenderRun = std::function<QFuture<std::optional<QString>>(const ReelDraft& draft, CancelTokenPtr cancel,
                                                                RenderProgress progress, const RenderOptions& options,
                                                                PauseSignalPtr pause)>;

// The side files of a render, each a name relative to the cache folder (FFmpeg's working folder).
struct RenderSideFiles {
    std::optional<QString> captions;  // ASS
    std::optional<QString> fontsDir;
    std::optional<QString> lut;       // .cube
    std::optional<QString> noiseModel;

    bool operator==(const RenderSideFiles&) const = default;
};

// How long a render waits for FFmpeg's position to advance before it gives up.
inline constexpr int kRenderStallLimitMs = 60000;

// Free space below this stops a render before it starts.
inline constexpr qint64 kMinimumRenderFreeBytes = 1073741824;

// True for an issue of level error.
bool isBlockingIssue(const ClipIssue& issue);
// No issue of the list is an error (true for an empty list).
bool hasNoBlockingIssue(const QList<ClipIssue>& issues);
// The pre-render warning that the sound goes on after the picture: an enabled audio clip ends after
// the main track's last piece and after every enabled overlay video and picture, so the reel would
// end in black with the sound still playing. None for a reel without main-track pieces. The message
// is in the language of `l10n` (the process-wide catalogue when none is given).
std::optional<ClipIssue> soundPastPictureIssue(const ReelDraft& draft, const ReelDocument& document,
                                               const AppLocalizations* l10n = nullptr);
// "speech.rnnn" in the "rnnoise" folder of the models folder (it need not exist).
QString noiseModelFile(const QString& modelsDir);

class RenderService {
public:
    struct Config {
        QPointer<JobQueue> jobs;
        // Passed to the tuning arguments of tuned attempts.
        int processorCount = 1;
        // When set, runs the renders of enqueueRender in place of renderReel (the job itself is then
        // all that is exercised).
        RenderRun renderReel;

        std::shared_ptr<const ProjectRepository> projects;
        std::shared_ptr<const ReelRepository> reels;
        std::shared_ptr<const TranscriptRepository> transcripts;
        std::shared_ptr<const FfmpegService> ffmpeg;
        // The encoders to try, in order; when empty, loadEncoders is awaited instead.
        QList<VideoEncoder> encoders;
        std::function<QFuture<QList<VideoEncoder>>()> loadEncoders;
        std::shared_ptr<const FontLibrary> fonts;          // optional
        std::shared_ptr<const FaceReframeService> faces;  // optional
        ProcessPriority priority = ProcessPriority::normal;
        // Tuned attempts (half the processors, hardware decoding, the light preset) before the plain one.
        bool eco = false;
        QString noiseModelPath;
        // Where the records of running renders are kept (none: no record is written).
        QString runRecordsDir;
        // Where the records of running render jobs are kept (none: no record is written).
        QString jobRecordsDir;
        // Free bytes of a folder's drive; freeDiskBytes by default.
        std::function<std::optional<qint64>(const QString&)> freeBytes;
        // The local time that names an output; the system clock by default.
        std::function<QDateTime()> clock;
        // Awaited before anything else (the clean-up of earlier runs); none: ready at once.
        std::function<QFuture<void>()> ready;
        // An FFmpeg run whose position has not advanced for this long (longer than the slowest
        // honest first frame) is stopped and the render fails, naming the input FFmpeg last
        // complained about; no other encoder is tried.
        int stallLimitMs = kRenderStallLimitMs;
    };

    explicit RenderService(Config config);

    // Queues the render as a `render` job keyed by the reel's id and titled with the reel's title; the
    // job's result is the output path. Gives the job's completion. The job's record is written as it
    // is queued (and as a retry of it is) and goes when the job ends in any way, so that a render
    // still waiting its turn when the application dies is shown as stopped at the next start too.
    QFuture<void> enqueueRender(const ReelDraft& draft, const RenderOptions& options) const;

    // What a render job does each time it is queued: writes its record into the records folder (a
    // failure is logged, the render still runs) and gives its removal, which the queue runs as the
    // job ends (JobQueued).
    JobQueued recordWhileQueued(const QString& reelId, const QString& title, const RenderOptions& options) const;

    // The body of a render job that an earlier run of the application could not end: renders the
    // reel's stored draft now with the same options (ValidationFailure when the reel is gone).
    QFuture<void> renderAgain(const JobContext& job, const QString& reelId, const RenderOptions& options) const;

    // Renders the reel; gives the output path, or none when the reel's project no longer exists (then
    // nothing is written). With `document` given, that document is rendered and the reel row is left
    // as it is; otherwise the stored document is rendered and the row is marked rendered. Fails with
    // ValidationFailure (no encoder, a blocking issue, low disk space, face tracking missing),
    // ProcessFailure (every attempt failed; the last error output as detail), StalledFailure (an
    // FFmpeg run stopped advancing), CancelledFailure, or the
    // failure of any part it calls.
    QFuture<std::optional<QString>> renderReel(const ReelDraft& draft, CancelTokenPtr cancel, RenderProgress progress,
                                               const RenderOptions& options, PauseSignalPtr pause = {},
                                               std::optional<ReelDocument> document = std::nullopt) const;

    // Writes the caption, LUT and noise-model files of a render into `runDirName` (relative to
    // `cacheDir`, which must exist) and copies the fonts into the shared "fonts" folder of the cache.
    QFuture<RenderSideFiles> prepareSideFiles(const ReelDraft& draft, const ReelDocument& document,
                                              const QString& cacheDir, const QString& runDirName) const;

    // Set once a tuned attempt of this instance failed; no tuned attempt is made after that.
    bool tunedAttemptFailed() const { return *tunedAttemptFailed_; }
    const Config& config() const { return config_; }

private:
    // A render job's body: renders, keeps the output as the result.
    QFuture<void> runJob(const JobContext& job, const ReelDraft& draft, const RenderOptions& options) const;

    Config config_;
    std::shared_ptr<bool> tunedAttemptFailed_ = std::make_shared<bool>(false);
};

}  // namespace cutloom
