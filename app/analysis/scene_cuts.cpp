#include "app/analysis/scene_cuts.h"

#include "app/core/app_failure.h"
#include "app/core/new_uuid.h"
#include "app/model/format_error.h"
#include "app/model/segment_pieces.h"
#include "app/tools/ffmpeg_errors.h"
#include "app/tools/process_runner.h"

#include <QPromise>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <memory>

namespace cutloom {

namespace {

constexpr qint64 kShortestPieceMs = 500;
constexpr qint64 kSceneSplitFromMs = 15000;
constexpr qint64 kSceneWarmUpMs = 1000;
// Far beyond any source; keeps a long run of digits from overflowing a time.
constexpr double kLargestOffsetMs = 1e15;

const QRegularExpression& timePattern() {
    static const QRegularExpression re(QStringLiteral("lavfi\\.scd\\.time:\\s*([0-9.]+)"));
    return re;
}

struct SceneRun {
    std::shared_ptr<const FfmpegService> ffmpeg;
    std::vector<ReelSegment> segments;
    QHash<QString, MediaAsset> assets;
    double threshold = 10;
    CancelTokenPtr cancel;
    SceneCutFindings result;
    QPromise<SceneCutFindings> promise;
};

void runNextSegment(const std::shared_ptr<SceneRun>& run) {
    while (run->result.read.size() < run->segments.size()) {
        const ReelSegment& segment = run->segments[run->result.read.size()];
        const auto asset = run->assets.constFind(segment.assetId);
        // Only pictures have scene cuts: a missing asset or one without a known width stays whole.
        if (asset == run->assets.cend() || asset->width.value_or(0) == 0) {
            run->result.read.push_back(segment);
            run->result.cuts.emplace_back();
            continue;
        }
        detectSceneCuts(*run->ffmpeg, asset->localPath, segment.startMs, segment.endMs, run->threshold, run->cancel)
            .then([run, segment](const std::vector<qint64>& cuts) {
                run->result.read.push_back(segment);
                run->result.cuts.push_back(cuts);
                runNextSegment(run);
            })
            .onFailed([run](const ProcessFailure& failure) {
                // What FFmpeg said went wrong, not only its exit code.
                run->promise.setException(std::make_exception_ptr(explainedFfmpegFailure(failure)));
                run->promise.finish();
            })
            .onFailed([run] {
                run->promise.setException(std::current_exception());
                run->promise.finish();
            });
        return;
    }
    run->promise.addResult(run->result);
    run->promise.finish();
}

}  // namespace

SceneThreads sceneDetectThreads(int processorCount, int runs) {
    // The downscale costs about as much as decoding a tall 1080p source, on the thread that feeds the
    // filters (FFmpeg 5.1), which waits for each picture's last slice. FFmpeg slices it once a core
    // and decodes in a thread a core and one. Measured on a quiet machine (bench_scene_cuts, a
    // 1080x1920 clip, at 4, 8 and 15 cores), one run did best with three quarters of the cores, at
    // most 8, for both: 3 at 4 cores, 6 at 8, 8 at 15. Two runs at once did best with at most 6
    // decoder threads each and two thirds of that in slices: 3 and 2 at 4 cores, 6 and 4 from 8.
    // Below 4 cores nothing was measured, and FFmpeg keeps its own counts. No count changes a
    // picture.
    if (processorCount < 4) return {};
    if (runs <= 1) {
        const int both = std::min(processorCount * 3 / 4, 8);
        return {both, both};
    }
    const int decoder = std::min(processorCount * 3 / 4, 6);
    return {decoder, decoder * 2 / 3};
}

std::vector<SceneDetectRun> sceneDetectRuns(qint64 startMs, qint64 endMs, int processorCount) {
    SceneDetectRun whole;
    whole.startMs = startMs;
    whole.endMs = endMs;
    // FFmpeg 5.1 feeds the decoder and runs the filters on one thread, so a second run, with a thread
    // of its own, overlaps what one run does in turn. Starting it costs a run's start: at 15 cores
    // two runs gained nothing on 12 s, and a tenth on 20 s.
    if (processorCount < 4 || endMs - startMs < kSceneSplitFromMs) return {whole};
    // scdet scores a run's first frame 0 and its second by the whole difference to the first; from
    // the third on, a score is the one of a single run. The second run starts a second early (two
    // frames of any source of 2 fps or more) and counts its cuts from the first run's end; both read
    // as long.
    const qint64 half = startMs + (endMs - startMs + kSceneWarmUpMs) / 2;
    SceneDetectRun first = whole;
    first.endMs = half;
    first.countsBeforeMs = half;
    SceneDetectRun second = whole;
    second.startMs = half - kSceneWarmUpMs;
    second.countsFromMs = half;
    return {first, second};
}

QStringList sceneDetectArgs(const QString& sourcePath, qint64 startMs, qint64 endMs, double threshold,
                            SceneThreads threads) {
    // scdet scores a YUV picture by its luma alone, so only the luma is scaled: a grey picture, which
    // saves the chroma's half of the downscale. swscale takes grey for full range; calling the source
    // full range too keeps its luma codes as they are, so every score is the one of the YUV picture.
    const QString scale = threads.slices > 0 ? QStringLiteral("scale=320:-2:threads=%1:").arg(threads.slices)
                                             : QStringLiteral("scale=320:-2:");
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-nostats")};
    if (threads.decoder > 0) args << QStringLiteral("-threads") << QString::number(threads.decoder);
    args << QStringLiteral("-ss") << formatSecondsArg(startMs) << QStringLiteral("-t")
         << formatSecondsArg(endMs - startMs) << QStringLiteral("-i") << sourcePath << QStringLiteral("-an")
         << QStringLiteral("-vf")
         << scale + QStringLiteral("in_range=pc:out_range=pc,format=gray,scdet=t=%1").arg(threshold, 0, 'f', 1)
         << QStringLiteral("-f") << QStringLiteral("null") << QStringLiteral("-");
    return args;
}

QFuture<std::vector<qint64>> detectSceneCuts(const FfmpegService& ffmpeg, const QString& sourcePath, qint64 startMs,
                                             qint64 endMs, double threshold, CancelTokenPtr cancel,
                                             int processorCount) {
    const std::vector<SceneDetectRun> runs = sceneDetectRuns(startMs, endMs, processorCount);
    const SceneThreads threads = sceneDetectThreads(processorCount, int(runs.size()));
    QList<QFuture<std::vector<qint64>>> found;
    for (const SceneDetectRun& run : runs) {
        found << ffmpeg.stderrLines(sceneDetectArgs(sourcePath, run.startMs, run.endMs, threshold, threads), cancel)
                     .then([run](const QStringList& lines) {
                         std::vector<qint64> cuts = parseSceneCuts(lines, run.startMs);
                         std::erase_if(cuts, [&run](qint64 t) {
                             return t < run.countsFromMs || t >= run.countsBeforeMs;
                         });
                         return cuts;
                     });
    }
    if (found.size() == 1) return found.front();
    return QtFuture::whenAll(found.begin(), found.end()).then([](const QList<QFuture<std::vector<qint64>>>& ended) {
        std::vector<qint64> cuts;
        for (QFuture<std::vector<qint64>> run : ended) {
            const std::vector<qint64> own = run.result();  // the earlier run's failure is thrown first
            cuts.insert(cuts.end(), own.begin(), own.end());
        }
        return cuts;
    });
}

std::vector<qint64> parseSceneCuts(const QStringList& lines, qint64 startMs) {
    std::vector<qint64> out;
    for (const QString& line : lines) {
        if (!line.startsWith(QLatin1String("[scdet @"))) continue;
        const QRegularExpressionMatch match = timePattern().match(line);
        if (!match.hasMatch()) continue;
        bool ok = false;
        const double seconds = match.captured(1).toDouble(&ok);
        if (!ok || !std::isfinite(seconds)) throw FormatError(QStringLiteral("Invalid double"));
        const double ms = std::min(std::round(seconds * 1000.0), kLargestOffsetMs);  // halves away from zero
        out.push_back(startMs + qint64(ms));
    }
    std::stable_sort(out.begin(), out.end());
    return out;
}

std::vector<ReelSegment> splitAtSceneCuts(const ReelSegment& segment, const std::vector<qint64>& cuts,
                                          const SceneCutIds& ids) {
    std::vector<qint64> sorted = cuts;
    std::sort(sorted.begin(), sorted.end());
    std::vector<qint64> bounds{segment.startMs};
    for (qint64 cut : sorted) {
        if (cut - bounds.back() >= kShortestPieceMs && segment.endMs - cut >= kShortestPieceMs) bounds.push_back(cut);
    }
    if (bounds.size() == 1) return {segment};
    bounds.push_back(segment.endMs);
    std::vector<ReelSegment> pieces;
    pieces.reserve(bounds.size() - 1);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        ReelSegment piece = segment;
        if (i > 0) piece.id = ids ? ids() : newUuid();
        piece.startMs = bounds[i];
        piece.endMs = bounds[i + 1];
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

QFuture<SceneCutFindings> findSceneCuts(std::shared_ptr<const FfmpegService> ffmpeg,
                                        const std::vector<ReelSegment>& segments,
                                        const QHash<QString, MediaAsset>& assets, double threshold,
                                        CancelTokenPtr cancel) {
    auto run = std::make_shared<SceneRun>();
    run->ffmpeg = std::move(ffmpeg);
    run->segments = segments;
    run->assets = assets;
    run->threshold = threshold;
    run->cancel = std::move(cancel);
    run->promise.start();
    QFuture<SceneCutFindings> future = run->promise.future();
    runNextSegment(run);
    return future;
}

SceneCutPlacement placeSceneCuts(const ReelDraft& current, const ReelDocument& document,
                                 const SceneCutFindings& findings, const SceneCutIds& ids) {
    QHash<QString, std::size_t> readIndex;
    for (std::size_t i = 0; i < findings.read.size() && i < findings.cuts.size(); ++i) {
        readIndex.insert(findings.read[i].id, i);
    }
    SceneCutPlacement out{current, document, false};
    std::vector<ReelSegment> segments;
    segments.reserve(current.segments.size());
    for (const ReelSegment& segment : current.segments) {
        const auto found = readIndex.constFind(segment.id);
        const ReelSegment* read = found != readIndex.cend() ? &findings.read[*found] : nullptr;
        const bool unchanged = read && read->assetId == segment.assetId && read->startMs == segment.startMs &&
                               read->endMs == segment.endMs;
        std::vector<ReelSegment> pieces =
            unchanged ? splitAtSceneCuts(segment, findings.cuts[*found], ids) : std::vector<ReelSegment>{segment};
        if (pieces.size() < 2) {
            segments.push_back(segment);
            continue;
        }
        out.changed = true;
        const SourceAdjustments* entry = findAdjustments(document.sourceAdjustments, segment.id);
        for (const PlacedPiece& piece : placePieces(segment, entry, std::move(pieces))) {
            if (piece.adjustments) out.document = out.document.withSourceAdjustments(piece.segment.id, *piece.adjustments);
            segments.push_back(piece.segment);
        }
    }
    if (out.changed) out.draft = current.copyWith({.segments = std::move(segments)});
    return out;
}

}  // namespace cutloom
