#pragma once
// Reversed copies of main-track pieces: the range [start, start + length) of a source played
// backwards, as one file in the project's "cache/reversed" folder named after the asset and the
// range. The copy holds exactly the source's frames whose times lie in the range, each once, last
// first, each shown for as long as it was shown forwards (the time axis mirrored), with the sound of
// the range reversed under it.
//
// ffprobe first lists the video frames' timestamps around the range. The range is then reversed in
// windows of about 2 s (FFmpeg's reverse filters hold a whole window in memory); every window after
// the first starts on a frame, so a window's frames fill it from its start once mirrored. FFmpeg
// picks each window's frames by their own timestamps (never by a time it rounds to a frame), writes
// them reversed with the times worked out here (one FFmpeg run decodes the source once for up to
// eight consecutive windows, each reversed on its own and cut into a chunk of its own), and the
// windows are joined last first, each placed by its exact length. The sound of the whole range is
// reversed and encoded by a run of its own beside the pictures' runs (it needs no pictures
// decoded), and the join copies both. All of this goes into a private "cutloom_rev…" folder of the work folder
// (the project's "cache" folder; the system's temporary folder only for a reversal outside any
// project). The joined file is written under a temporary name beside the output and renamed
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
#include <optional>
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

// The video frames of a source as ffprobe lists them: the file's start time (FFmpeg's "-ss" counts
// from it), the stream's time base and the frames' timestamps in display order.
struct SourceFrames {
    qint64 fileStartUs = 0;
    qint64 timeBaseNum = 1;
    qint64 timeBaseDen = 1;
    std::vector<qint64> pts;
    // Frame i's time in µs from the file's start, rounded down.
    qint64 timeUs(size_t i) const;
};
// ffprobe's "-show_entries format=start_time:stream=time_base -of json" output into `frames`
// (start time and time base); throws ProcessFailure when it is not a JSON object.
void readFrameHeader(SourceFrames& frames, const QByteArray& json);
// ffprobe's "-show_entries packet=pts,flags -of csv=p=0" lines into `frames.pts`, sorted: packets
// without a timestamp and those the decoder discards ("D") are no frames.
void readFramePackets(SourceFrames& frames, const QString& csv);

// One window of a reversal: its span of the source in µs from the file's start, the timestamps of
// the first and last of its frames (none when it holds none), and each written frame's time in ms
// from the window's start, first written frame first.
struct ReverseWindow {
    qint64 fromUs = 0;
    qint64 toUs = 0;
    std::optional<qint64> firstPts;
    std::optional<qint64> lastPts;
    std::vector<qint64> outputMs;
    bool operator==(const ReverseWindow&) const = default;
};
// The windows of the range [start, start + length): the first from the range's start, each further
// one from the first frame at or after the next 2 s step (or the step itself for a source without
// video frames), the last to the range's end; empty windows are left out, and a first window without
// a frame joins the one after it. A frame shown from t to
// the next frame's time t' is written at (window end − t'), at 0 when that falls before the window,
// and no two written frames share a millisecond.
std::vector<ReverseWindow> reverseWindows(const SourceFrames& frames, qint64 startMs, qint64 lengthMs);
// A setpts expression that gives written frame N the time times[N] (ms, a 1/1000 time base), and
// any frame past the list one millisecond more than the one before.
QString reverseTimesExpression(const std::vector<qint64>& times);
// The chunk of window `window` in `folder`: "p<window>.mkv".
QString reverseChunkPath(const QString& folder, size_t window);
// FFmpeg's arguments that write the pictures of consecutive windows (each holding frames) reversed,
// the i-th of them into reverseChunkPath(chunkFolder, firstChunk + i), decoding the source once from
// a seek before the first of them; none for no window.
QStringList reverseChunkArgs(const QString& input, qint64 fileStartUs, const std::vector<ReverseWindow>& windows,
                             const QString& chunkFolder, size_t firstChunk);
// FFmpeg's arguments that write the sound of [fromUs, toUs) (µs from the file's start as the windows
// count) reversed into `output` (AAC in MP4).
QStringList reverseSoundArgs(const QString& input, qint64 fileStartUs, qint64 fromUs, qint64 toUs, const QString& output);
// The concat list: per chunk, last chunk first, a "file '<path>'" line and a "duration <s>" line with
// its window's exact length; no line feed at the end.
QString reverseListText(const QStringList& chunkPaths, const std::vector<qint64>& lengthsUs);
// FFmpeg's arguments that join the listed chunks and the reversed sound (none when empty) into
// `output`, copying both.
QStringList reverseConcatArgs(const QString& listPath, const QString& soundPath, const QString& output);

// Writes the reversed range to `output`, the chunks in a folder of `workFolder` (made when missing;
// the system's temporary folder when empty); `progress` receives (window end − start) / length × 0.9
// for each window, once the FFmpeg run that wrote it ended, and 1 at the end. Fails with the process runner's failures (ProcessFailure,
// whose message then says what FFmpeg said went wrong, a full disk as such; CancelledFailure,
// BinaryNotFoundFailure), or ProcessFailure when the range holds no video frame or the joined file
// is not as long as the range.
QFuture<void> reverseSegmentFile(const FfmpegService& ffmpeg, const QString& input, const QString& output,
                                 CancelTokenPtr cancel, qint64 lengthMs, bool hasAudio,
                                 std::function<void(double)> progress, qint64 startMs,
                                 const QString& workFolder = QString());

}  // namespace cutloom
