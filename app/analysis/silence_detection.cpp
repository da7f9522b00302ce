/*
 * Asks FFmpeg's silencedetect filter for the quiet stretches of one source range and turns its log
 * into Silence values. detectSilences builds the command, and once the standard-error lines are
 * in, parseSilenceDetect pairs each start with the end that follows it. The command seeks first,
 * so the log counts from the range start and the parser adds that start back. Nothing but the two
 * compiled patterns outlives a call.
 */
#include "app/analysis/silence_detection.h"

#include "app/core/app_failure.h"
#include "app/model/format_error.h"
#include "app/tools/process_runner.h"

#include <QPromise>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <memory>

namespace cutloom {

namespace {

constexpr int kNoiseFloorDb = -35;
constexpr double kShortestSilenceSeconds = 0.5;
// 2^31 ms, nearly 25 days. The bound keeps the sums with the range start far from overflow: a time
// of 3000000 s comes out as 2147483648.
constexpr qint64 kLargestOffsetMs = 2147483648LL;

// A number as "%g" prints it: sign, digits and dots, an optional exponent. The captured text is
// checked afterwards, so "1.2.3" is caught and refused rather than read in part.
const QRegularExpression& startPattern() {
    static const QRegularExpression re(QStringLiteral("silence_start:\\s*(-?[\\d.]+(?:[eE][-+]?\\d+)?)"));
    return re;
}
const QRegularExpression& endPattern() {
    static const QRegularExpression re(QStringLiteral("silence_end:\\s*(-?[\\d.]+(?:[eE][-+]?\\d+)?)"));
    return re;
}

qint64 secondsToMs(const QString& text) {
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds)) throw FormatError(QStringLiteral("Invalid double"));
    const double ms = std::round(seconds * 1000.0);  // halves away from zero
    if (ms > double(kLargestOffsetMs)) return kLargestOffsetMs;
    if (ms < -double(kLargestOffsetMs)) return -kLargestOffsetMs;
    return qint64(ms);
}

}  // namespace

QStringList silenceDetectArgs(const QString& sourcePath, qint64 rangeStartMs, qint64 rangeEndMs) {
    // -ss and -t stand before -i, so they limit what is read of the input. -nostats keeps the
    // progress line out of the log, and the null format discards the audio.
    return {QStringLiteral("-hide_banner"),
            QStringLiteral("-nostats"),
            QStringLiteral("-ss"),
            formatSecondsArg(rangeStartMs),
            QStringLiteral("-t"),
            formatSecondsArg(rangeEndMs - rangeStartMs),
            QStringLiteral("-i"),
            sourcePath,
            QStringLiteral("-vn"),
            QStringLiteral("-af"),
            QStringLiteral("silencedetect=noise=%1dB:d=%2").arg(kNoiseFloorDb).arg(kShortestSilenceSeconds),
            QStringLiteral("-f"),
            QStringLiteral("null"),
            QStringLiteral("-")};
}

std::vector<Silence> parseSilenceDetect(const QStringList& lines, qint64 rangeStartMs, qint64 rangeDurationMs) {
    std::vector<Silence> out;
    // The start of a silence that has not ended yet; the range's length stands for the end of one that
    // lasts to the end.
    bool open = false;
    qint64 openMs = 0;
    for (const QString& line : lines) {
        const QRegularExpressionMatch start = startPattern().match(line);
        if (start.hasMatch()) {
            open = true;
            // A start reported slightly below zero is raised to 0, so the silence does not begin
            // before the range.
            openMs = std::clamp<qint64>(secondsToMs(start.captured(1)), 0, kLargestOffsetMs);
            continue;
        }
        const QRegularExpressionMatch end = endPattern().match(line);
        if (!end.hasMatch()) continue;
        // Read before the check for an open start, so a malformed end time throws even when the
        // line would be ignored.
        const qint64 endMs = secondsToMs(end.captured(1));
        if (!open) continue;
        out.push_back(Silence{rangeStartMs + openMs, rangeStartMs + endMs});
        open = false;
    }
    if (open) out.push_back(Silence{rangeStartMs + openMs, rangeStartMs + rangeDurationMs});
    return out;
}

QFuture<std::vector<Silence>> detectSilences(const FfmpegService& ffmpeg, const QString& sourcePath,
                                             qint64 rangeStartMs, qint64 rangeEndMs, CancelTokenPtr cancel) {
    const qint64 durationMs = rangeEndMs - rangeStartMs;
    return ffmpeg.stderrLines(silenceDetectArgs(sourcePath, rangeStartMs, rangeEndMs), std::move(cancel))
        .then([rangeStartMs, durationMs](const QStringList& lines) {
            return parseSilenceDetect(lines, rangeStartMs, durationMs);
        });
}

}  // namespace cutloom
