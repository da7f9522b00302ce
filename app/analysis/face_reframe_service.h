#pragma once
// Face-following framing. FaceTrackerCli runs our `facetrack` program over one range of one video;
// FaceReframeService keeps each result as a JSON file in the project's cache folder (named by asset
// and range) and turns cached tracks into crop paths: one pan path per segment for autoFace and a
// two-person plan per segment for autoFaceMulti. Only the analysis job and the render let it run the
// program; previews and the crop-path families read the cache.
//
// Every call starts on the UI thread and completes there; cache reads, JSON parsing and cache
// writes run on the thread pool.

#include "app/analysis/face_paths.h"
#include "app/analysis/face_track.h"
#include "app/core/cancel_token.h"
#include "app/core/catalogue_text.h"
#include "app/data/rows.h"
#include "app/model/reel_draft.h"
#include "app/tools/process_runner.h"
#include "app/tools/tool_locator.h"

#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace cutloom {

class JobQueue;
class ProjectRepository;

// Fraction 0..1 of the whole call and a text for the job panel.
using FaceProgress = std::function<void(double fraction, const CatalogueText& text)>;

struct FaceAnalysisOptions {
    FaceProgress onProgress;
    // Off: only cached tracks are used. On: a missing track is produced by the program.
    bool run = false;
    CancelTokenPtr cancel;
};

// A segment and its track; no track when the reel is at least as wide as the source, so nothing
// needs following.
struct TrackedSegment {
    ReelSegment segment;
    std::optional<FaceTrack> track;
};

// Keyed by segment id, in the reel's order.
using TrackedSegments = std::vector<std::pair<QString, TrackedSegment>>;
using CropKeyframePaths = std::vector<std::pair<QString, std::vector<CropKeyframe>>>;

// "--ffmpeg" ffmpeg "--start" ms "--end" ms "--fps" "3.0" "--progress" input (always last).
QStringList facetrackArgs(qint64 startMs, qint64 endMs, const QString& ffmpegPath, const QString& inputPath);

// The user's text for a failed run, from the last "facetrack:" line of the error output: a range
// outside the video, a missing video, FFmpeg that cannot start or that failed have texts of their
// own; any other cause (a video that is there but cannot be read among others) is named in the
// program's own words. Without such a line: "Face analysis failed".
QString facetrackErrorText(const QString& stderrTail);

// The fraction of a "progress tMs=N" line within startMs..endMs, clamped to 0..1; none for any other
// line (surrounding blanks are allowed).
std::optional<double> facetrackProgress(const QString& line, qint64 startMs, qint64 endMs);

// A project's cache folder and its sources by id.
struct ProjectSources {
    QString cacheDir;
    QHash<QString, MediaAsset> assets;
};
// None when the project no longer exists.
QFuture<std::optional<ProjectSources>> loadProjectSources(std::shared_ptr<const ProjectRepository> projects,
                                                          const QString& projectId);

// The job-panel text while the index-th of count pieces is analysed: "Analisis wajah 2/4…".
CatalogueText faceAnalysisStepText(int index, int count);
// The title of a reel's face analysis job: "Face analysis: <reel title>".
CatalogueText faceAnalysisJobTitle(const QString& reelTitle);

// Runs body(0), body(1), … body(count - 1) one after the other on the UI thread; the first failure
// ends the run with that failure.
QFuture<void> runInTurn(int count, std::function<QFuture<void>(int)> body);

class FaceTrackerCli {
public:
    explicit FaceTrackerCli(std::shared_ptr<const ToolLocator> locator, ProcessRunner runner = {});

    // Throws BinaryNotFoundFailure.
    QString toolPath() const;

    // One run over startMs..endMs of inputPath. Fails with ValidationFailure (empty range, nothing
    // started), BinaryNotFoundFailure, CancelledFailure or ProcessFailure (a failed run, or output
    // that is not a track).
    QFuture<FaceTrack> runTracker(CancelTokenPtr cancel, qint64 startMs, qint64 endMs,
                                  std::function<void(double)> onProgress, const QString& inputPath) const;

private:
    std::shared_ptr<const ToolLocator> locator_;
    ProcessRunner runner_;
};

class FaceReframeService {
public:
    FaceReframeService(std::shared_ptr<const ProjectRepository> projects, std::shared_ptr<const FaceTrackerCli> tracker,
                       QPointer<JobQueue> jobs);

    // Queues an `analyze` job that tracks every segment still missing a track; gives the job's
    // completion. Fails with ValidationFailure (nothing queued) when the reel does not follow faces.
    QFuture<void> enqueueFaceAnalysis(const ReelDraft& draft) const;

    // Segment id -> pan path.
    QFuture<CropKeyframePaths> analyzeReel(const ReelDraft& draft, FaceAnalysisOptions options = {}) const;
    QFuture<TrackedSegments> trackSources(const ReelDraft& draft, FaceAnalysisOptions options = {}) const;

    // The cached track of a source range: the exact file, else a file covering the range, cut to it.
    // Unreadable files are logged, deleted and passed over.
    QFuture<std::optional<FaceTrack>> readCachedTrack(const QString& cacheDir, const QString& assetId, qint64 startMs,
                                                      qint64 endMs) const;

    // From the cache, or by running the program and caching its result (as the program gave it).
    QFuture<FaceTrack> trackRange(const MediaAsset& asset, const QString& cacheDir, CancelTokenPtr cancel,
                                  qint64 startMs, qint64 endMs, std::function<void(double)> onProgress) const;

    // The track of piece `index` of `count`: the cached one with `run` off; with `run` on trackRange,
    // its progress passed on as (index + f) / count with faceAnalysisStepText.
    QFuture<std::optional<FaceTrack>> pieceTrack(const MediaAsset& asset, const QString& cacheDir,
                                                 const ReelSegment& piece, int index, int count,
                                                 const FaceAnalysisOptions& options) const;

    // Segments that still lack a usable track (a missing asset counts).
    QFuture<int> countPendingAnalyses(const ReelDraft& draft) const;

    // Segment id -> two-person plan, from cached tracks; empty unless the reel is autoFaceMulti.
    QFuture<DualFaceCropPathMap> planMultiFaceCrops(const ReelDraft& draft) const;

    const std::shared_ptr<const ProjectRepository>& projects() const { return projects_; }

private:
    std::shared_ptr<const ProjectRepository> projects_;
    std::shared_ptr<const FaceTrackerCli> tracker_;
    QPointer<JobQueue> jobs_;
};

}  // namespace cutloom
