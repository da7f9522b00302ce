#pragma once
// Subject masks of overlay video clips: the outside "segment" program separates the subject from
// the background over the clip's source range (one second beyond it on each side) and writes a
// matte video into the project's "cache/masks" folder, named by the SHA-1 of the clip's source, range,
// engine and settings. The program writes "<mask>.part.mkv", which is moved onto the mask's name only
// after it exited with 0; one run per mask at a time (a second request for the same mask, say from a
// duplicated clip, waits for the first run's file). The engines of this build (Vision is macOS only,
// MODNet is not in it) both give their reason, so no new segmentation starts here; a mask already on
// disk is still reused.
//
// No widgets. Runs on the UI thread's event loop through the process runner and the job queue.

#include "app/core/cancel_token.h"
#include "app/core/provider_container.h"
#include "app/model/clips.h"
#include "app/model/video_clip_source.h"
#include "app/model/enums.h"
#include "app/tools/process_runner.h"
#include "app/tools/tool_locator.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace cutloom {

class JobQueue;

// The engine a setting means here: MODNet for automatic.
SegmentEngine segmentEngineInEffect(SegmentEngine engine);

// The source range a clip's mask covers: from one second before its in point (not below 0) to one
// second after the source it plays.
struct MaskRange {
    qint64 startMs = 0;
    qint64 durationMs = 0;
    bool operator==(const MaskRange&) const = default;
};
MaskRange subjectMaskRange(const VideoClip& clip);
// "<source path>|<start>|<duration>|<engine>|15|512".
QString subjectMaskKey(const VideoClip& clip, SegmentEngine engineInEffect);
// <cache folder>/masks/<lower-case hex SHA-1 of the key>.mkv
QString subjectMaskPath(const QString& cacheFolder, const QString& key);

// The program's command line; the engine is the one in effect.
QStringList segmentToolArgs(const QString& ffmpegPath, qint64 startMs, qint64 durationMs, const QString& inputPath,
                            const QString& outputPath, SegmentEngine engineInEffect);
// A standard-error line "progress tMs=<n>" (trimmed) as (n − start) / duration within 0..1; none for
// any other line.
std::optional<double> parseSegmentProgress(const QString& line, qint64 startMs, qint64 durationMs);
// The failure text of a failed run: the last standard-error line that starts with "segment:" quoted
// in the program-failure message, else the generic one.
QString segmentFailureMessage(const QString& standardError);

class SegmentationJob {
public:
    // `builtEngines`: the engines this build carries a model for (none here: Vision needs macOS and
    // MODNet's model is not shipped); another engine gives its reason.
    SegmentationJob(std::shared_ptr<const ToolLocator> locator, SegmentEngine engine, ProcessRunner runner = {},
                    std::set<SegmentEngine> builtEngines = {});

    SegmentEngine engine() const { return engine_; }
    // Why the program cannot run with this engine; none when it can.
    std::optional<QString> unavailableReason() const;
    // Runs the program once; fails with ValidationFailure (unavailable), BinaryNotFoundFailure,
    // ProcessFailure (its exit code, the message of segmentFailureMessage) or CancelledFailure.
    QFuture<void> run(CancelTokenPtr cancel, qint64 startMs, qint64 durationMs, std::function<void(double)> progress,
                      const QString& outputPath, const QString& inputPath) const;

private:
    std::shared_ptr<const ToolLocator> locator_;
    SegmentEngine engine_;
    ProcessRunner runner_;
    std::set<SegmentEngine> builtEngines_;
};

// Makes (or reuses) the clip's mask: an existing file at once, else an analyze job of the project
// that runs the program into the part file and moves it into place. Fails with the unavailable
// reason before any job, or with the no-mask message when the job left no file: with the job's
// own failure added unless it was cancelled (the failure stays in the job list too).
QFuture<SubjectMask> createSubjectMask(const QString& cacheFolder, const QString& projectId, JobQueue* jobs,
                                       std::function<void(double)> progress, std::shared_ptr<const SegmentationJob> job,
                                       const VideoClip& clip);

// The job of the `segment_engine` setting over the tool locator; made again when either changes.
extern const Provider<SegmentationJob> segmentationJobProvider;

}  // namespace cutloom
