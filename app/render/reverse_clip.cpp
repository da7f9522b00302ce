#include "app/render/reverse_clip.h"

#include "app/core/app_failure.h"
#include "app/core/file_failure.h"
#include "app/l10n/localizations.h"
#include "app/tools/ffmpeg_errors.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/process_runner.h"
#include "app/l10n/catalogue_texts.h"
#include "app/tools/tool_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>

namespace cutloom {

namespace {

constexpr qint64 kChunkMs = 2000;
constexpr double kChunksShare = 0.9;
// How far before a window FFmpeg starts reading: the sound decoder's first packet after a seek
// primes it and is not heard as it should be.
constexpr qint64 kSeekLeadUs = 100000;
// Past the range's end, how far ffprobe lists frames: far enough for the frames a B-frame source
// stores after the first one beyond the range, and for that frame itself (the last frame of the
// range is shown until it).
constexpr qint64 kProbeTailUs = 2000000;
// How many windows one FFmpeg run reverses: it decodes the source once from its seek and hands
// each window's frames to a reversal of their own, the reversed windows one after another into one
// encoder whose output is cut into one chunk per window. A run of its own per window decoded again
// from the key frame before every window (up to a whole group of pictures for each 2 s), which
// cost more than the encode itself; at most this many keep a run's filter graph and command line
// small, and a failure or a cancel loses at most this much work.
constexpr size_t kWindowsPerRun = 8;
// Without a frame rate in the joined file, a frame of 25 fps.
constexpr double kFallbackFrameMs = 40;

// One reversal in flight: what every step of the chain needs.
struct ReverseRun {
    FfmpegService ffmpeg;
    QString exe;
    QString input;
    QString output;
    QString temporary;
    CancelTokenPtr cancel;
    // Stops every step still running: fired by `cancel`, and by the first step that fails (the
    // sound runs beside the pictures).
    CancelTokenPtr stop = makeCancelToken();
    std::unique_ptr<QObject> cancelContext = std::make_unique<QObject>();
    bool ended = false;
    qint64 lengthMs = 0;
    qint64 startMs = 0;
    bool hasAudio = false;
    std::function<void(double)> progress;
    QString probeExe;
    SourceFrames frames;
    std::unique_ptr<QTemporaryDir> chunks;
    std::vector<ReverseWindow> windows;
    QStringList chunkPaths;
    QString soundPath;
    bool picturesDone = false;
    bool soundDone = false;
    QPromise<void> promise;

    explicit ReverseRun(FfmpegService f) : ffmpeg(std::move(f)) {}

    void report(double fraction) const {
        if (progress) progress(fraction);
    }
    ProcessRunOptions options(bool collectStdout = false) const {
        ProcessRunOptions o;
        o.cancel = stop;
        o.collectStdout = collectStdout;
        return o;
    }
    void cleanUp() {
        if (chunks) chunks->remove();
        chunks.reset();
        if (!temporary.isEmpty()) QFile::remove(temporary);
    }
    void fail(std::exception_ptr error) {
        if (ended) return;
        ended = true;
        stop->cancel();
        cleanUp();
        promise.setException(error);
        promise.finish();
    }
};

// One FFmpeg step; its failure says what FFmpeg said went wrong (a full disk names `writtenFolder`).
QFuture<ProcessResult> runFfmpeg(const ReverseRun& run, const QStringList& args, const QString& writtenFolder) {
    return ProcessRunner().run(run.exe, args, run.options()).onFailed([writtenFolder](const ProcessFailure& failure) -> ProcessResult {
        throw explainedFfmpegFailure(failure, writtenFolder);
    });
}

// One ffprobe step; its failure, too, says what went wrong (a source that does not read, say).
QFuture<ProcessResult> runProbe(const ReverseRun& run, const QStringList& args) {
    return ProcessRunner().run(run.probeExe, args, run.options(true)).onFailed([](const ProcessFailure& failure) -> ProcessResult {
        throw explainedFfmpegFailure(failure);
    });
}

void probeFrames(const std::shared_ptr<ReverseRun>& run);
void runChunk(const std::shared_ptr<ReverseRun>& run, size_t k);
void runSound(const std::shared_ptr<ReverseRun>& run);
void joinWhenReady(const std::shared_ptr<ReverseRun>& run);
void join(const std::shared_ptr<ReverseRun>& run);
void check(const std::shared_ptr<ReverseRun>& run);

template <typename T>
void onDone(QFuture<T> future, const std::shared_ptr<ReverseRun>& run, std::function<void(QFuture<T>)> next) {
    future.then(QCoreApplication::instance(), [run, next](QFuture<T> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            run->fail(std::current_exception());
            return;
        }
        try {
            next(done);
        } catch (...) {
            run->fail(std::current_exception());
        }
    });
}

QString microsArg(qint64 us) {
    const QString sign = us < 0 ? QStringLiteral("-") : QString();
    const qint64 a = us < 0 ? -us : us;
    return sign + QString::number(a / 1000000) + QLatin1Char('.') + QStringLiteral("%1").arg(a % 1000000, 6, 10, QLatin1Char('0'));
}

void probeFrames(const std::shared_ptr<ReverseRun>& run) {
    const QStringList header{"-v", "error", "-select_streams", "v:0", "-show_entries", "format=start_time:stream=time_base",
                             "-of", "json", run->input};
    onDone<ProcessResult>(runProbe(*run, header), run, [run](QFuture<ProcessResult> done) {
        readFrameHeader(run->frames, done.result().standardOutput.toUtf8());
        // Absolute times: ffprobe's intervals do not count from the file's start.
        const qint64 from = run->frames.fileStartUs + std::max<qint64>(0, run->startMs * 1000 - kSeekLeadUs);
        const qint64 to = run->frames.fileStartUs + (run->startMs + run->lengthMs) * 1000 + kProbeTailUs;
        const QStringList packets{"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts,flags",
                                  "-of", "csv=p=0", "-read_intervals", microsArg(from) + QLatin1Char('%') + microsArg(to),
                                  run->input};
        onDone<ProcessResult>(runProbe(*run, packets), run, [run](QFuture<ProcessResult> listed) {
            readFramePackets(run->frames, listed.result().standardOutput);
            run->windows = reverseWindows(run->frames, run->startMs, run->lengthMs);
            const auto holdsFrames = [](const ReverseWindow& w) { return w.firstPts.has_value(); };
            if (std::none_of(run->windows.begin(), run->windows.end(), holdsFrames)) {
                throw failureIn<ProcessFailure>(catalogueText(&AppLocalizations::reversedCopyIncomplete), std::nullopt,
                                     QStringLiteral("no video frame in the range"));
            }
            // The sound needs no pictures decoded: one run of its own, beside the pictures' runs.
            if (run->hasAudio) runSound(run);
            runChunk(run, 0);
        });
    });
}

void runChunk(const std::shared_ptr<ReverseRun>& run, size_t k) {
    if (run->ended) return;
    if (k >= run->windows.size()) {
        run->picturesDone = true;
        joinWhenReady(run);
        return;
    }
    const size_t end = std::min(run->windows.size(), k + kWindowsPerRun);
    for (size_t i = k; i < end; ++i) run->chunkPaths << reverseChunkPath(run->chunks->path(), i);
    const std::vector<ReverseWindow> group(run->windows.begin() + qsizetype(k), run->windows.begin() + qsizetype(end));
    const QStringList args = reverseChunkArgs(run->input, run->frames.fileStartUs, group, run->chunks->path(), k);
    onDone<ProcessResult>(runFfmpeg(*run, args, run->chunks->path()), run, [run, k, end](QFuture<ProcessResult>) {
        for (size_t i = k; i < end; ++i) {
            const double done = double(run->windows[i].toUs - run->startMs * 1000) / double(run->lengthMs * 1000);
            run->report(std::min(1.0, done) * kChunksShare);
        }
        runChunk(run, end);
    });
}

void runSound(const std::shared_ptr<ReverseRun>& run) {
    run->soundPath = run->chunks->path() + QStringLiteral("/sound.m4a");
    const qint64 fromUs = run->windows.front().fromUs;
    const qint64 toUs = run->windows.back().toUs;
    const QStringList args = reverseSoundArgs(run->input, run->frames.fileStartUs, fromUs, toUs, run->soundPath);
    onDone<ProcessResult>(runFfmpeg(*run, args, run->chunks->path()), run, [run](QFuture<ProcessResult>) {
        run->soundDone = true;
        joinWhenReady(run);
    });
}

void joinWhenReady(const std::shared_ptr<ReverseRun>& run) {
    if (run->ended || !run->picturesDone || (run->hasAudio && !run->soundDone)) return;
    join(run);
}

void join(const std::shared_ptr<ReverseRun>& run) {
    const QString listPath = run->chunks->path() + QStringLiteral("/list.txt");
    std::vector<qint64> lengths;
    for (const ReverseWindow& w : run->windows) lengths.push_back(w.toUs - w.fromUs);
    QFile list(listPath);
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw FileFailure(FileFailure::Action::createFile, listPath, errno);
    if (list.write(reverseListText(run->chunkPaths, lengths).toUtf8()) < 0 || !list.flush()) {
        throw FileFailure(FileFailure::Action::write, listPath, errno);
    }
    list.close();
    const QStringList args = reverseConcatArgs(listPath, run->soundPath, run->temporary);
    onDone<ProcessResult>(runFfmpeg(*run, args, QFileInfo(run->output).path()), run,
                          [run](QFuture<ProcessResult>) { check(run); });
}

void check(const std::shared_ptr<ReverseRun>& run) {
    // FFmpeg said it succeeded; the file must also hold the whole range (a full disk can end a
    // write that FFmpeg does not notice).
    onDone<ProbeInfo>(run->ffmpeg.probe(run->temporary), run, [run](QFuture<ProbeInfo> done) {
        const ProbeInfo info = done.result();
        const double frameMs = info.fps && *info.fps > 0 ? 1000.0 / *info.fps : kFallbackFrameMs;
        if (std::abs(double(info.durationMs - run->lengthMs)) > frameMs + 1) {
            throw failureIn<ProcessFailure>(catalogueText(&AppLocalizations::reversedCopyIncomplete),
                                            std::nullopt,
                                            QString::number(info.durationMs) + QStringLiteral(" ms of ") +
                                                QString::number(run->lengthMs));
        }
        if (run->cancel && run->cancel->isCancelled()) throw CancelledFailure(defaultLocalizations()->cancelledStatus());
        // A run for the same range that ended first has already put the same frames there.
        QFile::remove(run->output);
        if (!QFile::rename(run->temporary, run->output)) {
            throw failureIn<AppFailure>(catalogueText(&AppLocalizations::reversedCopyIncomplete),
                                        run->output);
        }
        run->temporary.clear();
        run->report(1);
        run->cleanUp();
        run->ended = true;
        run->promise.finish();
    });
}

}  // namespace

QString reversedFilePath(const QString& projectRoot, const QString& assetId, qint64 startMs, qint64 endMs) {
    return QDir(projectRoot).filePath(QStringLiteral("cache/reversed/") + assetId + QLatin1Char('_') + QString::number(startMs) +
                                      QLatin1Char('_') + QString::number(endMs) + QStringLiteral(".mp4"));
}

std::vector<ReverseChunk> reverseChunks(qint64 lengthMs) {
    std::vector<ReverseChunk> chunks;
    for (qint64 offset = 0; offset < lengthMs; offset += kChunkMs) {
        chunks.push_back({offset, std::clamp<qint64>(lengthMs - offset, 1, kChunkMs)});
    }
    return chunks;
}

qint64 SourceFrames::timeUs(size_t i) const {
    const __int128 scaled = __int128(pts[i]) * timeBaseNum * 1000000;
    __int128 q = scaled / timeBaseDen;
    if (scaled % timeBaseDen != 0 && scaled < 0) --q;  // towards minus infinity
    return qint64(q) - fileStartUs;
}

void readFrameHeader(SourceFrames& frames, const QByteArray& bytes) {
    using json = nlohmann::ordered_json;
    json root;
    try {
        root = json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const json::exception& e) {
        throw failureIn<ProcessFailure>(catalogueText(&AppLocalizations::invalidFfprobeOutput), std::nullopt,
                                        QString::fromUtf8(e.what()));
    }
    if (!root.is_object())
        throw failureIn<ProcessFailure>(catalogueText(&AppLocalizations::invalidFfprobeOutput));
    frames.fileStartUs = 0;
    const auto format = root.find("format");
    if (format != root.end() && format->is_object()) {
        const auto start = format->find("start_time");
        if (start != format->end() && start->is_string()) {
            // "1.400000": whole microseconds.
            const QString text = QString::fromStdString(start->get<std::string>());
            const qsizetype dot = text.indexOf(QLatin1Char('.'));
            const QString whole = dot < 0 ? text : text.left(dot);
            const QString part = dot < 0 ? QString() : (text.mid(dot + 1) + QStringLiteral("000000")).left(6);
            bool okWhole = false;
            bool okPart = part.isEmpty();
            const qint64 seconds = whole.toLongLong(&okWhole);
            const qint64 micros = part.isEmpty() ? 0 : part.toLongLong(&okPart);
            if (okWhole && okPart) frames.fileStartUs = text.startsWith(QLatin1Char('-')) ? seconds * 1000000 - micros : seconds * 1000000 + micros;
        }
    }
    frames.timeBaseNum = 1;
    frames.timeBaseDen = 1;
    const auto streams = root.find("streams");
    if (streams != root.end() && streams->is_array() && !streams->empty() && (*streams)[0].is_object()) {
        const auto tb = (*streams)[0].find("time_base");
        if (tb != (*streams)[0].end() && tb->is_string()) {
            const QStringList parts = QString::fromStdString(tb->get<std::string>()).split(QLatin1Char('/'));
            bool okNum = false;
            bool okDen = false;
            const qint64 num = parts.size() == 2 ? parts[0].toLongLong(&okNum) : 0;
            const qint64 den = parts.size() == 2 ? parts[1].toLongLong(&okDen) : 0;
            if (okNum && okDen && num > 0 && den > 0) {
                frames.timeBaseNum = num;
                frames.timeBaseDen = den;
            }
        }
    }
}

void readFramePackets(SourceFrames& frames, const QString& csv) {
    frames.pts.clear();
    for (const QString& line : csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.trimmed().split(QLatin1Char(','));
        bool ok = false;
        const qint64 pts = fields.value(0).toLongLong(&ok);
        if (!ok || fields.value(1).contains(QLatin1Char('D'))) continue;
        frames.pts.push_back(pts);
    }
    std::stable_sort(frames.pts.begin(), frames.pts.end());
}

std::vector<ReverseWindow> reverseWindows(const SourceFrames& frames, qint64 startMs, qint64 lengthMs) {
    const qint64 start = startMs * 1000;
    const qint64 end = (startMs + lengthMs) * 1000;
    // The range's frames are [first, last); the one after them ends the last one's showing.
    size_t first = 0;
    while (first < frames.pts.size() && frames.timeUs(first) < start) ++first;
    size_t last = first;
    while (last < frames.pts.size() && frames.timeUs(last) < end) ++last;
    const auto shownUntil = [&](size_t i) { return i + 1 < frames.pts.size() ? std::max(frames.timeUs(i + 1), frames.timeUs(i)) : end; };

    std::vector<qint64> bounds{start};
    for (const ReverseChunk& chunk : reverseChunks(lengthMs)) {
        if (chunk.offsetMs == 0) continue;
        const qint64 step = start + chunk.offsetMs * 1000;
        if (first == last) {
            bounds.push_back(step);
            continue;
        }
        size_t i = first;
        while (i < last && frames.timeUs(i) < step) ++i;
        bounds.push_back(i < last ? frames.timeUs(i) : end);
    }
    bounds.push_back(end);

    // Every window after the first starts on a frame; the first holds none when the range starts
    // within a picture shown for longer than a window (a still in a source of a variable rate): it
    // joins the window after it, whose chunk then holds that span's time, so that every chunk holds
    // frames (the chunks' run cuts one chunk per window at its first frame).
    while (first != last && bounds.size() > 2 && frames.timeUs(first) >= bounds[1]) bounds.erase(bounds.begin() + 1);

    std::vector<ReverseWindow> windows;
    size_t next = first;  // the first frame not yet in a window
    for (size_t k = 0; k + 1 < bounds.size(); ++k) {
        ReverseWindow w;
        w.fromUs = bounds[k] + frames.fileStartUs;
        w.toUs = bounds[k + 1] + frames.fileStartUs;
        if (bounds[k + 1] <= bounds[k]) continue;
        size_t stop = next;
        while (stop < last && frames.timeUs(stop) < bounds[k + 1]) ++stop;
        if (stop > next) {
            w.firstPts = frames.pts[next];
            w.lastPts = frames.pts[stop - 1];
            for (size_t i = stop; i-- > next;) {
                const qint64 at = std::max<qint64>(0, bounds[k + 1] - shownUntil(i));
                qint64 ms = (at + 500) / 1000;
                if (!w.outputMs.empty() && ms <= w.outputMs.back()) ms = w.outputMs.back() + 1;
                w.outputMs.push_back(ms);
            }
        }
        next = stop;
        windows.push_back(std::move(w));
    }
    return windows;
}

namespace {

// A binary search over frame numbers: if(lt(N,m),<below m>,<from m>). A plain sum of one term per
// frame is refused by FFmpeg's expression parser from about a hundred terms on.
QString timesBetween(const std::vector<qint64>& times, size_t from, size_t to) {
    if (to - from == 1) {
        if (to == times.size()) return QString::number(times[from]) + QStringLiteral("+N-") + QString::number(from);
        return QString::number(times[from]);
    }
    const size_t mid = from + (to - from) / 2;
    return QStringLiteral("if(lt(N,%1),%2,%3)").arg(mid).arg(timesBetween(times, from, mid), timesBetween(times, mid, to));
}

}  // namespace

QString reverseTimesExpression(const std::vector<qint64>& times) {
    return times.empty() ? QStringLiteral("N") : timesBetween(times, 0, times.size());
}

QString reverseChunkPath(const QString& folder, size_t window) {
    return folder + QStringLiteral("/p") + QString::number(window) + QStringLiteral(".mkv");
}

QStringList reverseChunkArgs(const QString& input, qint64 fileStartUs, const std::vector<ReverseWindow>& windows,
                             const QString& chunkFolder, size_t firstChunk) {
    if (windows.empty()) return {};
    // Original timestamps throughout (-copyts) and no trimming of FFmpeg's own after the seek: each
    // window's frames are picked by their timestamps.
    const qint64 seek = std::max<qint64>(0, windows.front().fromUs - fileStartUs - kSeekLeadUs);
    QStringList args{"-hide_banner", "-loglevel", "error", "-y", "-copyts", "-noaccurate_seek", "-ss", microsArg(seek), "-an", "-i", input};
    const qsizetype n = qsizetype(windows.size());
    QString split = QStringLiteral("[0:v]split=%1").arg(n);
    QString joined;
    for (qsizetype i = 0; i < n; ++i) {
        split += QStringLiteral("[v%1]").arg(i);
        joined += QStringLiteral("[rv%1]").arg(i);
    }
    QStringList graph{split};
    // Each window is written as soon as its last frame is decoded: the reversed windows go, first
    // window first, through one concat into one output, which FFmpeg asks for frames all along. (An
    // output of its own per window is not asked for until every later one has begun, so all the
    // run's windows were held in memory to its end and encoded only then, after the decoding.)
    QStringList firstFrames;
    QStringList cuts;
    qint64 frame = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const ReverseWindow& window = windows[size_t(i)];
        graph << QStringLiteral("[v%1]trim=start_pts=%2:end_pts=%3,reverse,settb=1/1000,setpts='%4'[rv%1]")
                     .arg(i)
                     .arg(window.firstPts.value_or(0))
                     .arg(window.lastPts ? *window.lastPts + 1 : 0)
                     .arg(reverseTimesExpression(window.outputMs));
        firstFrames << QStringLiteral("eq(n,%1)").arg(frame);
        if (i > 0) cuts << QString::number(frame);
        frame += qint64(window.outputMs.size());
    }
    graph << joined + QStringLiteral("concat=n=%1:v=1:a=0[rv]").arg(n);
    // Every frame with the time it was given; each window starts on a key frame, where the segment
    // muxer cuts it into a chunk of its own whose times start at 0 (its window's own times).
    QString pattern = chunkFolder;
    pattern.replace(QLatin1Char('%'), QStringLiteral("%%"));
    args << QStringLiteral("-filter_complex") << graph.join(QLatin1Char(';')) << QStringLiteral("-map") << QStringLiteral("[rv]");
    args << QStringList{"-c:v", "mpeg4", "-q:v", "2", "-fps_mode", "passthrough", "-enc_time_base:v", "1:1000",
                        "-force_key_frames", QStringLiteral("expr:") + firstFrames.join(QLatin1Char('+')), "-f", "segment",
                        "-segment_format", "matroska", "-reset_timestamps", "1", "-segment_start_number", QString::number(firstChunk)};
    if (!cuts.isEmpty()) args << QStringLiteral("-segment_frames") << cuts.join(QLatin1Char(','));
    args << pattern + QStringLiteral("/p%d.mkv");
    return args;
}

QStringList reverseSoundArgs(const QString& input, qint64 fileStartUs, qint64 fromUs, qint64 toUs, const QString& output) {
    // The whole range at once: the sound of a range is small beside its pictures. Cut by its exact
    // span (the windows' spans, end to end), reversed, and encoded here, so that the join copies it.
    const qint64 seek = std::max<qint64>(0, fromUs - fileStartUs - kSeekLeadUs);
    return {"-hide_banner", "-loglevel", "error", "-y", "-copyts", "-noaccurate_seek", "-ss", microsArg(seek), "-vn", "-sn", "-dn",
            "-i", input, "-af",
            QStringLiteral("atrim=start=%1:end=%2,areverse,asetpts=PTS-STARTPTS").arg(microsArg(fromUs), microsArg(toUs)),
            "-c:a", "aac", "-b:a", "192k", output};
}

QString reverseListText(const QStringList& chunkPaths, const std::vector<qint64>& lengthsUs) {
    QStringList lines;
    for (qsizetype i = chunkPaths.size() - 1; i >= 0; --i) {
        // The concat demuxer's quoting: a quote inside the path closes, escapes and reopens.
        QString quoted = chunkPaths[i];
        quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
        lines.append(QStringLiteral("file '") + quoted + QLatin1Char('\''));
        // The window's own length places the next chunk, not what its last frame seems to last.
        if (size_t(i) < lengthsUs.size()) lines.append(QStringLiteral("duration ") + microsArg(lengthsUs[size_t(i)]));
    }
    return lines.join(QLatin1Char('\n'));
}

QStringList reverseConcatArgs(const QString& listPath, const QString& soundPath, const QString& output) {
    QStringList args{"-hide_banner", "-loglevel", "error", "-y", "-f", "concat", "-safe", "0", "-i", listPath};
    if (soundPath.isEmpty()) {
        args << QStringList{"-map", "0:v", "-c:v", "copy", "-an"};
    } else {
        args << QStringList{"-i", soundPath, "-map", "0:v", "-map", "1:a", "-c", "copy"};
    }
    args << output;
    return args;
}

QFuture<void> reverseSegmentFile(const FfmpegService& ffmpeg, const QString& input, const QString& output,
                                 CancelTokenPtr cancel, qint64 lengthMs, bool hasAudio,
                                 std::function<void(double)> progress, qint64 startMs, const QString& workFolder) {
    auto run = std::make_shared<ReverseRun>(ffmpeg);
    run->promise.start();
    QFuture<void> result = run->promise.future();
    run->input = input;
    run->output = output;
    run->cancel = std::move(cancel);
    run->lengthMs = lengthMs;
    run->startMs = startMs;
    run->hasAudio = hasAudio;
    run->progress = std::move(progress);
    try {
        run->exe = ffmpeg.ffmpegPath();
        run->probeExe = ffmpeg.ffprobePath();
        if (lengthMs <= 0)
            throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::reversedCopyIncomplete));
        // The decoded windows are large: they go beside the project's other working files, not into the
        // system's temporary folder (often a RAM disk), unless no project is given.
        const QString base = workFolder.isEmpty() ? QDir::tempPath() : workFolder;
        makeFolderPath(base);
        run->chunks = std::make_unique<QTemporaryDir>(QDir(base).filePath(QStringLiteral("cutloom_revXXXXXX")));
        if (!run->chunks->isValid()) throw FileFailure(FileFailure::Action::createFolder, base, errno);
        // A name of this run's own beside the output: two runs never write one file, and the
        // output's name only ever holds a finished copy.
        const QFileInfo out(output);
        run->temporary = out.dir().filePath(out.completeBaseName() + QLatin1Char('.') +
                                            QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".part.mp4"));
        if (run->cancel) run->cancel->onCancel(run->cancelContext.get(), [stop = run->stop] { stop->cancel(); });
        probeFrames(run);
    } catch (...) {
        run->fail(std::current_exception());
    }
    return result;
}

}  // namespace cutloom
