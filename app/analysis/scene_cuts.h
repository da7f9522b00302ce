#pragma once
// Scene cuts: FFmpeg's scene-change filter (scdet) run over the source range of each reel segment,
// the reader of its lines, and the splitting of a segment at the cuts it reports. The pieces are
// put back into the reel by the shared piece rule (app/model/segment_pieces.h).
//
// UI thread: FFmpeg runs as supervised children (ProcessRunner), one segment after another (a long
// segment in two halves at once); its lines arrive on the event loop. Never decodes video itself,
// never commits: the scene-cut panel does.

#include "app/core/cancel_token.h"
#include "app/data/rows.h"
#include "app/model/reel_document.h"
#include "app/model/reel_draft.h"
#include "app/tools/ffmpeg_service.h"

#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace cutloom {

// The threads of one detection run: the decoder's and the swscale slices of the downscale before
// scdet (0: FFmpeg's own count).
struct SceneThreads {
    int decoder = 0;
    int slices = 0;
    bool operator==(const SceneThreads&) const = default;
};

// The threads of each of `runs` runs at once on a machine of `processorCount` cores.
SceneThreads sceneDetectThreads(int processorCount = QThread::idealThreadCount(), int runs = 1);

// One FFmpeg run of a detection: the source range it reads, and the part of it where its cuts count
// (the rest is another run's).
struct SceneDetectRun {
    qint64 startMs = 0;
    qint64 endMs = 0;
    qint64 countsFromMs = std::numeric_limits<qint64>::min();
    qint64 countsBeforeMs = std::numeric_limits<qint64>::max();
};

// The runs that detect `startMs`..`endMs` at once on a machine of `processorCount` cores: one, or for
// a long range two halves, the second starting a second early (scdet needs two frames before its
// scores are those of one run over the whole range).
std::vector<SceneDetectRun> sceneDetectRuns(qint64 startMs, qint64 endMs, int processorCount);

// FFmpeg's arguments for the detection of `sourcePath` from `startMs` to `endMs` at `threshold`: the
// luma downscaled to 320 px wide, then scdet, in `threads`.
QStringList sceneDetectArgs(const QString& sourcePath, qint64 startMs, qint64 endMs, double threshold,
                            SceneThreads threads = sceneDetectThreads());

// The cut times (source ms, ascending) of scdet over `startMs`..`endMs` of `sourcePath`, in the runs
// of sceneDetectRuns. Fails with BinaryNotFoundFailure without FFmpeg, ProcessFailure when a run
// exits with an error (the earlier run's failure first), CancelledFailure when cancelled (every
// child is stopped).
QFuture<std::vector<qint64>> detectSceneCuts(const FfmpegService& ffmpeg, const QString& sourcePath, qint64 startMs,
                                             qint64 endMs, double threshold, CancelTokenPtr cancel = {},
                                             int processorCount = QThread::idealThreadCount());

// The cut times (source ms, ascending, equal times kept) that the filter's own lines ("[scdet @")
// report as "lavfi.scd.time: T", T seconds after `startMs`. Other lines are never read: FFmpeg
// repeats the input's file name, which may hold anything. Throws FormatError "Invalid double" for
// a time that is no number ("1.2.3").
std::vector<qint64> parseSceneCuts(const QStringList& lines, qint64 startMs);

using SceneCutIds = std::function<QString()>;

// The pieces of `segment` at the cuts that leave at least 500 ms on both sides (a refused cut does
// not count as the start of the next piece), in source order. The first keeps the segment's id,
// the others get ids from `ids` (new UUIDs by default); all keep asset, type, label, crop and the
// multicam flag. Without a kept cut: the segment itself.
std::vector<ReelSegment> splitAtSceneCuts(const ReelSegment& segment, const std::vector<qint64>& cuts,
                                          const SceneCutIds& ids = {});

// What one detection found: the segments as they were read and the cuts of each (same order).
struct SceneCutFindings {
    std::vector<ReelSegment> read;
    std::vector<std::vector<qint64>> cuts;
};

// Runs detectSceneCuts over every segment of `segments` whose asset is known and has a picture
// (width above 0), one after another; the others are read with no cuts and run no FFmpeg. The
// first failure fails the whole result.
QFuture<SceneCutFindings> findSceneCuts(std::shared_ptr<const FfmpegService> ffmpeg,
                                        const std::vector<ReelSegment>& segments,
                                        const QHash<QString, MediaAsset>& assets, double threshold,
                                        CancelTokenPtr cancel = {});

struct SceneCutPlacement {
    ReelDraft draft;
    ReelDocument document;
    bool changed = false;
};

// The current draft and document with the segments cut where the findings say. Only a segment
// whose asset and range are still those that were read is cut (an edit made during the detection
// stays); its pieces take its current label, crop and adjustments through the piece rule.
SceneCutPlacement placeSceneCuts(const ReelDraft& current, const ReelDocument& document,
                                 const SceneCutFindings& findings, const SceneCutIds& ids = {});

}  // namespace cutloom
