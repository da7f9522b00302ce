#pragma once
// Scene cuts: FFmpeg's scene-change filter (scdet) run over the source range of each reel segment,
// the reader of its lines, and the splitting of a segment at the cuts it reports. The pieces are
// put back into the reel by the shared piece rule (app/model/segment_pieces.h).
//
// UI thread: FFmpeg runs as a supervised child (ProcessRunner), one segment after another; its lines
// arrive on the event loop. Never decodes video itself, never commits: the scene-cut panel does.

#include "app/core/cancel_token.h"
#include "app/data/rows.h"
#include "app/model/reel_document.h"
#include "app/model/reel_draft.h"
#include "app/tools/ffmpeg_service.h"

#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace cutloom {

// The decoder's threads and the swscale slices of the downscale before scdet on a machine of
// `processorCount` cores; 0 leaves FFmpeg's own counts.
int sceneDetectThreads(int processorCount);
int sceneDetectThreads();  // for this machine

// FFmpeg's arguments for the detection of `sourcePath` from `startMs` to `endMs` at `threshold`: the
// luma downscaled to 320 px wide, then scdet; decoder and downscale in `threads` threads (below 1:
// FFmpeg's own counts).
QStringList sceneDetectArgs(const QString& sourcePath, qint64 startMs, qint64 endMs, double threshold,
                            int threads = sceneDetectThreads());

// Every standard-error line of FFmpeg's scdet run, in order. Fails with BinaryNotFoundFailure
// without FFmpeg, ProcessFailure when it exits with an error, CancelledFailure when cancelled (the
// child is stopped).
QFuture<QStringList> detectSceneCuts(const FfmpegService& ffmpeg, const QString& sourcePath, qint64 startMs,
                                     qint64 endMs, double threshold, CancelTokenPtr cancel = {});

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
