#pragma once
// Silent stretches of a source range, found with FFmpeg's silencedetect filter: the command, and the
// reader of its standard-error lines.
//
// UI thread: FFmpeg runs as a supervised child (ProcessRunner); its lines arrive on the event loop.
// Never decodes audio itself and never writes a file.

#include "app/model/value_types.h"
#include "app/tools/ffmpeg_service.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <vector>

namespace cutloom {

// The silences FFmpeg finds between `rangeStartMs` and `rangeEndMs` of `sourcePath` (source-file
// times), in the order it reports them. Fails with BinaryNotFoundFailure without FFmpeg,
// ProcessFailure when it exits with an error (its last lines as detail), FormatError "Invalid double"
// for a time that is no number.
QFuture<std::vector<Silence>> detectSilences(const FfmpegService& ffmpeg, const QString& sourcePath,
                                             qint64 rangeStartMs, qint64 rangeEndMs, CancelTokenPtr cancel = {});

// FFmpeg's arguments for the detection.
QStringList silenceDetectArgs(const QString& sourcePath, qint64 rangeStartMs, qint64 rangeEndMs);

// silencedetect's "silence_start: T" / "silence_end: T" lines (times in seconds from the range start,
// written the "%g" way, so "2.08333e-05" occurs) as silences offset by `rangeStartMs`. A start that
// is not followed by an end runs to the range's end; an end without a start is ignored; a second
// start replaces the first. Throws FormatError "Invalid double" for a time that is no number.
std::vector<Silence> parseSilenceDetect(const QStringList& lines, qint64 rangeStartMs, qint64 rangeDurationMs);

}  // namespace cutloom
