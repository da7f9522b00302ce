#pragma once
// Reversed copies of main-track pieces: the range [start, start + length) of a source played
// backwards, as one file in the project's "cache/reversed" folder named after the asset and the
// range. FFmpeg reverses the range in chunks of at most 2 s (its reverse filters hold a whole chunk
// in memory) into a private "cutloom_rev…" folder of the system's temporary folder, and joins them
// last chunk first. The joined file is written under a temporary name beside the output and renamed
// onto it only after FFmpeg succeeded and ffprobe finds the expected length (within a frame), so a
// failed, cancelled or cut-short run never leaves a file at the output's name. The chunk folder and
// the temporary file go whatever the outcome.
//
// No widgets. Runs on the UI thread's event loop through the process runner; never blocks it.

#include "app/core/cancel_token.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace cutloom {

class FfmpegService;

// The reversed file of a piece over [startMs, endMs) of an asset: <project root>/cache/reversed/
// <asset id>_<start>_<end>.mp4.
QString reversedFilePath(const QString& projectRoot, const QString& assetId, qint64 startMs, qint64 endMs);

struct ReverseChunk {
    qint64 offsetMs = 0;  // from the range's start
    qint64 lengthMs = 0;
    bool operator==(const ReverseChunk&) const = default;
};
// The chunks of a range: every 2000 ms from its start, the last one shorter.
std::vector<ReverseChunk> reverseChunks(qint64 lengthMs);
// FFmpeg's arguments that write one chunk reversed.
QStringList reverseChunkArgs(const QString& input, qint64 startMs, const ReverseChunk& chunk, bool hasAudio,
                             const QString& chunkPath);
// The concat list: one "file '<path>'" line per chunk, last chunk first, no line feed at the end.
QString reverseListText(const QStringList& chunkPaths);
// FFmpeg's arguments that join the listed chunks into `output`.
QStringList reverseConcatArgs(const QString& listPath, bool hasAudio, const QString& output);

// Writes the reversed range to `output`; `progress` receives (offset + chunk) / length × 0.9 after
// each chunk and 1 at the end. Fails with the process runner's failures (ProcessFailure, whose
// message then says what FFmpeg said went wrong, a full disk as such; CancelledFailure,
// BinaryNotFoundFailure), or ProcessFailure when the joined file is not as long as the range.
QFuture<void> reverseSegmentFile(const FfmpegService& ffmpeg, const QString& input, const QString& output,
                                 CancelTokenPtr cancel, qint64 lengthMs, bool hasAudio,
                                 std::function<void(double)> progress, qint64 startMs);

}  // namespace cutloom
