/*
 * Finds the faces in a reel's segments and turns them into crop paths. For one segment after
 * another, trackSources() looks for a track in the project's cache folder and, when the options
 * ask for a run, starts the external facetrack tool for what is absent and stores its result
 * there. analyzeReel() and planMultiFaceCrops() build single and two-person plans from those
 * tracks, and enqueueFaceAnalysis() wraps the run in a job whose lasting result is the filled
 * cache. File reading, parsing and cache writing happen on pool threads; the continuations between
 * them return to the application object's thread.
 */
#include "app/analysis/face_reframe_service.h"

#include "app/analysis/dual_face_paths.h"
#include "app/analysis/face_ellipses.h"
#include "app/analysis/face_path.h"
#include "app/core/app_failure.h"
#include "app/core/file_failure.h"
#include "app/core/bidi_text.h"
#include "app/core/app_paths.h"
#include "app/core/logging.h"
#include "app/data/project_repository.h"
#include "app/data/rows.h"
#include "app/l10n/catalogue_texts.h"
#include "app/tools/job_queue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace cutloom {

namespace {

const Logger& serviceLog() {
    static const Logger logger(QStringLiteral("FaceReframeService"));
    return logger;
}

// Failure texts and job titles of this service are in the interface language.
AppLocalizationsPtr serviceTexts() { return defaultLocalizations(); }

// Continuations given this object run on the thread of the application object, which outlives the
// service objects that start them.
QObject* uiContext() { return QCoreApplication::instance(); }

template <typename T>
QFuture<T> readyFuture(T value) {
    return QtFuture::makeReadyFuture(std::move(value));
}

template <typename T>
QFuture<T> failedFuture(const AppFailure& failure) {
    return QtFuture::makeExceptionalFuture<T>(failure);
}

// What a cache lookup found, with the files it dropped (path, error) for the UI thread to log.
struct CacheLookup {
    std::optional<FaceTrack> track;
    // These files are already deleted when the lookup returns; only the log entry is left to
    // write.
    std::vector<std::pair<QString, QString>> dropped;
};

// Throws on a file that can't be opened, isn't JSON or isn't a JSON object; lookupFaceCache()
// takes any exception from here as the sign to drop the file.
FaceTrack readCacheFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw AppFailure(file.errorString());
    }
    const QByteArray bytes = file.readAll();
    nlohmann::ordered_json json;
    try {
        json = nlohmann::ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const nlohmann::json::exception& e) {
        throw AppFailure(QString::fromUtf8(e.what()));
    }
    if (!json.is_object()) {
        throw AppFailure(QStringLiteral("not a JSON object"));
    }
    return FaceTrack::fromJson(json);
}

// Prefers the file named for exactly this range and otherwise scans the folder for a file of the
// same asset that covers it. Runs on a pool thread, so it collects errors instead of logging them.
CacheLookup lookupFaceCache(const QString& cacheDir, const QString& assetId, qint64 startMs, qint64 endMs) {
    CacheLookup out;
    const QString exact = faceCacheFile(cacheDir, assetId, startMs, endMs);
    QStringList candidates;
    bool exactFile = false;
    // When the exact file exists the folder isn't scanned, so if that file proves unreadable the
    // lookup finds nothing, even with a wider file present.
    if (QFileInfo::exists(exact)) {
        candidates << exact;
        exactFile = true;
    } else if (QDir(cacheDir).exists()) {
        static const QRegularExpression pattern(QStringLiteral("_face_v1_(\\d+)_(\\d+)\\.json$"));
        const QString prefix = assetId + QStringLiteral("_face_v1_");
        const QDir dir(cacheDir);
        const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
        for (const QFileInfo& entry : entries) {
            const QString name = entry.fileName();
            // The pattern is anchored only at the end of the name, so this prefix test is what
            // ties a file to the asset.
            if (!name.startsWith(prefix)) continue;
            const QRegularExpressionMatch m = pattern.match(name);
            if (!m.hasMatch()) continue;
            bool okStart = false;
            bool okEnd = false;
            const qint64 fileStart = m.captured(1).toLongLong(&okStart);
            const qint64 fileEnd = m.captured(2).toLongLong(&okEnd);
            if (!okStart || !okEnd) continue;  // beyond 64 bits: no range we could ask for
            // The file must cover the whole request: for 2000..5000 a file 0..10000 qualifies, one
            // of 3000..9000 doesn't.
            if (fileStart <= startMs && fileEnd >= endMs) {
                candidates << entry.filePath();
            }
        }
    }
    for (const QString& path : std::as_const(candidates)) {
        try {
            const FaceTrack track = readCacheFile(path);
            // The range inside the file decides, not the one in its name. A readable file with too
            // small a range is passed over but stays on disk.
            if (track.startMs <= startMs && track.endMs >= endMs) {
                // A track from a wider file is cut to the requested range, so the caller gets the
                // same span whichever file served it.
                out.track = exactFile ? track : track.slice(startMs, endMs);
                return out;
            }
        } catch (...) {
            // The error is described before the file is removed. Removal keeps later lookups from
            // failing on the same file and lets a new analysis write it afresh.
            out.dropped.emplace_back(path, describeCurrentError());
            QFile::remove(path);
        }
    }
    return out;
}

// Writes the track beside its final name and moves it into place, so a reader never sees half a
// file and two writers of one range each replace the file whole.
void writeFaceCache(const QString& finalPath, const FaceTrack& track) {
    // The temporary file lies in the same folder as the final one, so the rename doesn't have to
    // cross file systems. Its name ends in .tmp, which the cache scan's pattern doesn't match, so
    // a leftover is never taken for a track.
    const QString temp = finalPath + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid()) +
                         QLatin1Char('-') + QString::number(QDateTime::currentMSecsSinceEpoch() * 1000) +
                         QStringLiteral(".tmp");
    {
        // The block ends the file's life before the rename, since some platforms refuse to move a
        // file that is still open.
        QFile file(temp);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            throw FileFailure(FileFailure::Action::createFile, temp, errno);
        }
        const QByteArray text = track.toJsonText();
        // The flush brings out write errors, such as a full disk, that buffering would otherwise
        // hide until after this check.
        if (file.write(text) != text.size() || !file.flush()) {
            // Saved first, because closing and removing the file may overwrite errno.
            const int error = errno;
            file.close();
            QFile::remove(temp);
            throw FileFailure(FileFailure::Action::write, temp, error);
        }
    }
    std::error_code ec;
    // Replaces an existing file of that name, so the last of several writers of one range wins.
    std::filesystem::rename(QFile::encodeName(temp).toStdString(), QFile::encodeName(finalPath).toStdString(), ec);
    if (ec) {
        QFile::remove(temp);
        throw FileFailure(FileFailure::Action::move, finalPath, ec.value());
    }
}

// Runs body(index) to body(count - 1) strictly one after another: the next call is made only in
// the continuation of the previous future. If one fails, the continuation is skipped, so the
// remaining steps never start and the returned future carries the error.
QFuture<void> runFrom(int index, int count, std::function<QFuture<void>(int)> body) {
    if (index >= count) {
        return QtFuture::makeReadyFuture();
    }
    return body(index)
        .then(uiContext(), [index, count, body] { return runFrom(index + 1, count, body); })
        .unwrap();
}

FacePathTuning tuningFor(const ReelDraft& draft) {
    FacePathTuning tuning;
    tuning.facePan = draft.facePan;
    return tuning;
}

double aspectRatio(ReelAspect aspect) {
    const ReelAspectInfo& a = info(aspect);
    // Converted before dividing, because an integer division would give 0 for a portrait format.
    return double(a.width) / double(a.height);
}

}  // namespace

// The index counts from 0 and is shown from 1: index 0 of 3 reads "1/3". The text is composed when
// a language is supplied, so it isn't fixed to the one in use now.
CatalogueText faceAnalysisStepText(int index, int count) {
    return CatalogueText([index, count](const AppLocalizations& l10n) {
        return l10n.faceAnalysisJobTitle() + QLatin1Char(' ') + QString::number(index + 1) +
               QLatin1Char('/') + QString::number(count) + QChar(0x2026);
    });
}

CatalogueText faceAnalysisJobTitle(const QString& reelTitle) {
    return CatalogueText([reelTitle](const AppLocalizations& l10n) {
        return l10n.faceAnalysisJobTitle() + QStringLiteral(": ") + reelTitle;
    });
}

QFuture<void> runInTurn(int count, std::function<QFuture<void>(int)> body) { return runFrom(0, count, std::move(body)); }

// Yields nothing when the project doesn't exist, and a failed future when a query fails. Each
// lambda returns another future, which unwrap() flattens so that callers wait for both queries.
QFuture<std::optional<ProjectSources>> loadProjectSources(std::shared_ptr<const ProjectRepository> projects,
                                                          const QString& projectId) {
    // The lambda below holds its own reference to the repository, so the second query doesn't
    // depend on the caller keeping it alive.
    return projects->projectById(projectId)
        .then(uiContext(),
              [projects](const std::optional<Project>& project) -> QFuture<std::optional<ProjectSources>> {
                  if (!project) {
                      return QtFuture::makeReadyFuture(std::optional<ProjectSources>());
                  }
                  const QString cacheDir = ProjectFolders::create(project->rootPath).cache();
                  return projects->assetsOf(project->id).then(uiContext(), [cacheDir](const QList<MediaAsset>& list) {
                      ProjectSources sources{cacheDir, {}};
                      for (const MediaAsset& a : list) sources.assets.insert(a.id, a);
                      return std::optional<ProjectSources>(std::move(sources));
                  });
              })
        .unwrap();
}

// ---- command line ----

QStringList facetrackArgs(qint64 startMs, qint64 endMs, const QString& ffmpegPath, const QString& inputPath) {
    // Times are in source milliseconds. --progress requests the lines that facetrackProgress()
    // reads back, and the input path comes last as the only argument without an option name.
    return {QStringLiteral("--ffmpeg"), ffmpegPath,
            QStringLiteral("--start"),  QString::number(startMs),
            QStringLiteral("--end"),    QString::number(endMs),
            QStringLiteral("--fps"),    QStringLiteral("3.0"),
            QStringLiteral("--progress"), inputPath};
}

// Turns the tool's error output into a text for the user. Only lines starting with "facetrack:"
// count, so messages of other programs in the same output are ignored.
QString facetrackErrorText(const QString& stderrTail) {
    QString line;
    for (const QString& raw : stderrTail.split(QLatin1Char('\n'))) {
        const QString trimmed = raw.trimmed();
        if (trimmed.startsWith(QStringLiteral("facetrack:"))) {
            // Overwritten on each match, so the last such line is the one explained.
            line = trimmed;
        }
    }
    const AppLocalizationsPtr l10n = serviceTexts();
    if (line.isEmpty()) return l10n->faceAnalysisFailed();  // it said nothing (a crash, a kill)
    const QString reason = line.mid(QStringLiteral("facetrack:").size()).trimmed();
    // The tests run from here down and the first match decides, so a line containing several of
    // these phrases gets the text of the earliest test.
    if (line.contains(QStringLiteral("no video frames"))) return l10n->faceAnalysisRangeOutside();
    if (line.contains(QStringLiteral("cannot read video"))) {
        // A file that is there but that FFmpeg cannot read ("moov atom not found", "Invalid data
        // found", "Permission denied") is not a missing file: its own words name the cause.
        static const QRegularExpression unreadable(QStringLiteral("cannot read video \\((.*)\\)"));
        const QRegularExpressionMatch m = unreadable.match(line);
        // "cannot read video (Permission denied)" goes on to the next line with its reason shown;
        // without brackets, or with the system's words for a missing file, the video is reported
        // as missing.
        if (!m.hasMatch() || m.captured(1) == QLatin1String("No such file or directory")) return l10n->faceAnalysisVideoMissing();
        return l10n->faceAnalysisFailedReason(leftToRightIsolate(reason));
    }
    if (line.contains(QStringLiteral("start ffmpeg"))) return l10n->faceAnalysisFfmpegFailed();
    if (line.contains(QStringLiteral("ffmpeg failed"))) return l10n->faceAnalysisDecodeFailed();
    // A bare "facetrack:" leaves an empty reason and gets the general text rather than one with a
    // gap where the reason belongs.
    return reason.isEmpty() ? l10n->faceAnalysisFailed() : l10n->faceAnalysisFailedReason(leftToRightIsolate(reason));
}

// The fraction of the range analysed so far, or nothing when the line isn't exactly a progress
// line.
std::optional<double> facetrackProgress(const QString& line, qint64 startMs, qint64 endMs) {
    static const QRegularExpression pattern(QStringLiteral("^progress tMs=(\\d+)$"));
    const QRegularExpressionMatch m = pattern.match(line.trimmed());
    // An empty or reversed range is refused here because its length is the divisor below.
    if (!m.hasMatch() || endMs <= startMs) {
        return std::nullopt;
    }
    // Digits beyond 64 bits still mean "past the end": read them as a real.
    const double t = m.captured(1).toDouble();
    // The tool's time is a position in the source, not in the range: for 10000..30000, "progress
    // tMs=15000" gives 5000 / 20000 = 0.25. Clamping keeps times before the start at 0 and after
    // the end at 1.
    return std::clamp((t - double(startMs)) / double(endMs - startMs), 0.0, 1.0);
}

// ---- FaceTrackerCli ----

FaceTrackerCli::FaceTrackerCli(std::shared_ptr<const ToolLocator> locator, ProcessRunner runner)
    : locator_(std::move(locator)), runner_(runner) {}

QString FaceTrackerCli::toolPath() const { return locator_->require(Tool::facetrack); }

// Runs the tool once over the range and parses its standard output. Bad ranges and failures of the
// tool lookup arrive through the returned future like those of the process, so a caller needs only
// one path for errors.
QFuture<FaceTrack> FaceTrackerCli::runTracker(CancelTokenPtr cancel, qint64 startMs, qint64 endMs,
                                              std::function<void(double)> onProgress,
                                              const QString& inputPath) const {
    if (!(startMs < endMs)) {
        return failedFuture<FaceTrack>(failureIn<ValidationFailure>(
            catalogueText(&AppLocalizations::invalidAnalysisRange, startMs, endMs)));
    }
    QStringList arguments;
    QString executable;
    // current_exception() passes on the failure with its concrete type, which copying it through
    // the AppFailure reference would lose.
    try {
        const QString ffmpeg = locator_->require(Tool::ffmpeg);
        executable = toolPath();
        arguments = facetrackArgs(startMs, endMs, ffmpeg, inputPath);
    } catch (const AppFailure& failure) {
        return QtFuture::makeExceptionalFuture<FaceTrack>(std::current_exception());
    }
    ProcessRunOptions options;
    options.cancel = std::move(cancel);
    options.onStderrLine = [onProgress, startMs, endMs](const QString& line) {
        // Other lines on stderr yield no fraction and are skipped here; the callback may be empty.
        if (const std::optional<double> fraction = facetrackProgress(line, startMs, endMs); fraction && onProgress) {
            onProgress(*fraction);
        }
    };
    // The handler stands before the parsing step, so it rewrites only failures of the process
    // itself. Parsing errors arise later and keep their own text.
    return runner_.run(executable, arguments, std::move(options))
        .onFailed(uiContext(),
                  [](const ProcessFailure& failure) -> ProcessResult {
                      // The detail is read as the tail of the tool's stderr. It is passed on
                      // unchanged with the exit code, so only the message for the user differs.
                      const QString tail = failure.detail().value_or(QString());
                      throw ProcessFailure(facetrackErrorText(tail), failure.exitCode(), failure.detail());
                  })
        .then(QtFuture::Launch::Async,
              [](const ProcessResult& result) {
                  // Parsing runs on a pool thread so that a long output doesn't hold up the
                  // interface; the step after it returns to the application's thread. A format
                  // error becomes a ProcessFailure without exit code, with the parser's message as
                  // detail.
                  try {
                      return FaceTrack::parseToolOutput(result.standardOutput.toUtf8());
                  } catch (const FaceTrackFormatError& error) {
                      throw failureIn<ProcessFailure>(
                          catalogueText(&AppLocalizations::couldntReadFaceAnalysis), std::nullopt,
                          error.message());
                  }
              })
        .then(uiContext(), [](FaceTrack track) { return track; });
}

// ---- FaceReframeService ----

FaceReframeService::FaceReframeService(std::shared_ptr<const ProjectRepository> projects,
                                       std::shared_ptr<const FaceTrackerCli> tracker, QPointer<JobQueue> jobs)
    : projects_(std::move(projects)), tracker_(std::move(tracker)), jobs_(std::move(jobs)) {}

// Reads on a pool thread and logs dropped files back on the application's thread. The worker gets
// copies of the arguments and no pointer to the service, which may be gone by then.
QFuture<std::optional<FaceTrack>> FaceReframeService::readCachedTrack(const QString& cacheDir, const QString& assetId,
                                                                      qint64 startMs, qint64 endMs) const {
    return QtConcurrent::run([cacheDir, assetId, startMs, endMs] {
               return lookupFaceCache(cacheDir, assetId, startMs, endMs);
           })
        .then(uiContext(), [](const CacheLookup& lookup) {
            for (const auto& [path, error] : lookup.dropped) {
                serviceLog().warning(QStringLiteral("dropping unreadable face cache ") + path, error);
            }
            return lookup.track;
        });
}

// Returns the cached track if there is one; otherwise runs the tool, writes the cache file and
// then returns the new track. An exception while writing fails the future too, although the
// analysis itself succeeded.
QFuture<FaceTrack> FaceReframeService::trackRange(const MediaAsset& asset, const QString& cacheDir,
                                                  CancelTokenPtr cancel, qint64 startMs, qint64 endMs,
                                                  std::function<void(double)> onProgress) const {
    // Taken out of the member so the lambdas can hold the tracker without holding the service.
    const std::shared_ptr<const FaceTrackerCli> tracker = tracker_;
    const QString assetId = asset.id;
    // The proxy is analysed when its file exists, else the original. The cache name holds only the
    // asset and the range, so a track made from one also serves the other.
    const QString input = asset.proxyPath && !asset.proxyPath->isEmpty() && QFileInfo::exists(*asset.proxyPath)
                              ? *asset.proxyPath
                              : asset.localPath;
    return readCachedTrack(cacheDir, assetId, startMs, endMs)
        .then(uiContext(),
              [tracker, cancel, startMs, endMs, onProgress, input, cacheDir,
               assetId](const std::optional<FaceTrack>& cached) -> QFuture<FaceTrack> {
                  // A cache hit ends here without calling onProgress.
                  if (cached) {
                      return readyFuture(*cached);
                  }
                  return tracker->runTracker(cancel, startMs, endMs, onProgress, input)
                      .then(QtFuture::Launch::Async,
                            [cacheDir, assetId, startMs, endMs](const FaceTrack& track) {
                                // The folder has to exist before the temporary file is created in
                                // it.
                                makeFolderPath(cacheDir);
                                writeFaceCache(faceCacheFile(cacheDir, assetId, startMs, endMs), track);
                                return track;
                            })
                      .then(uiContext(), [](FaceTrack track) { return track; });
              })
        .unwrap();
}

// Collects one entry per usable segment, in the order of orderedSegments(). An entry without a
// track means the crop window is as wide as the picture; a segment whose asset is unknown or whose
// track isn't found gets no entry. Callers depend on that difference.
QFuture<TrackedSegments> FaceReframeService::trackSources(const ReelDraft& draft, FaceAnalysisOptions options) const {
    // A copy of the service shares the repository and the tracker, so the chain can finish after
    // the original object is gone.
    const FaceReframeService self = *this;
    return loadProjectSources(projects_, draft.projectId)
        .then(uiContext(), [self, draft, options](const std::optional<ProjectSources>& sources) {
            // Shared, because the steps append to it long after this lambda has returned.
            auto result = std::make_shared<TrackedSegments>();
            if (!sources) {
                return QtFuture::makeReadyFuture(*result);
            }
            std::vector<ReelSegment> eligible;
            for (const ReelSegment& s : draft.orderedSegments()) {
                // Multicam segments and empty ranges are left out before counting, so n and the
                // step numbers cover only the rest.
                if (!s.multicam && s.endMs > s.startMs) eligible.push_back(s);
            }
            const int n = int(eligible.size());
            const ReelAspectInfo& aspect = info(draft.aspect);
            auto step = [self, options, sources, eligible, result, n, aspect](int i) -> QFuture<void> {
                const ReelSegment& segment = eligible[size_t(i)];
                const auto found = sources->assets.constFind(segment.assetId);
                if (found == sources->assets.constEnd()) {
                    return QtFuture::makeReadyFuture();
                }
                const MediaAsset& asset = found.value();
                const qint64 w = asset.width.value_or(0);
                const qint64 h = asset.height.value_or(0);
                // A 9:16 reel from a 16:9 source gives 0.5625 / 1.778 = 0.32, so the window can
                // move and faces matter; from a 9:16 source it gives 1 and tracking is skipped. An
                // unknown width or height counts as 0 and leads to tracking.
                if (w > 0 && h > 0 &&
                    std::min(1.0, (double(aspect.width) / aspect.height) / (double(w) / double(h))) >= 1) {
                    result->emplace_back(segment.id, TrackedSegment{segment, std::nullopt});
                    return QtFuture::makeReadyFuture();
                }
                // Reported before the cache is consulted, so the step text advances for cached
                // segments too: the second of four starts at 0.25 with "2/4".
                if (options.run && options.onProgress) {
                    options.onProgress(double(i) / n, faceAnalysisStepText(i, n));
                }
                return self.pieceTrack(asset, sources->cacheDir, segment, i, n, options)
                    .then(uiContext(), [result, segment](const std::optional<FaceTrack>& track) {
                        // A missing track must not be stored, since an entry without one already
                        // stands for a full-width window.
                        if (track) result->emplace_back(segment.id, TrackedSegment{segment, track});
                    });
            };
            return runInTurn(n, step).then(uiContext(), [result] { return *result; });
        })
        .unwrap();
}

QFuture<std::optional<FaceTrack>> FaceReframeService::pieceTrack(const MediaAsset& asset, const QString& cacheDir,
                                                                 const ReelSegment& piece, int index, int count,
                                                                 const FaceAnalysisOptions& options) const {
    // Without a run only the cache is read: no tool is started, and the result may be empty.
    if (!options.run) {
        return readCachedTrack(cacheDir, asset.id, piece.startMs, piece.endMs);
    }
    const CatalogueText text = faceAnalysisStepText(index, count);
    // Copied because options is a reference that may no longer be valid when progress arrives.
    const FaceProgress report = options.onProgress;
    return trackRange(asset, cacheDir, options.cancel, piece.startMs, piece.endMs,
                      [report, index, count, text](double f) {
                          // Maps the progress of one segment onto the whole reel: half of the
                          // second of four is (1 + 0.5) / 4 = 0.375.
                          if (report) report((index + f) / count, text);
                      })
        .then(uiContext(), [](const FaceTrack& track) { return std::optional<FaceTrack>(track); });
}

// Gives a path for each segment trackSources() reported and none for the others, which is how
// countPendingAnalyses() recognises them.
QFuture<CropKeyframePaths> FaceReframeService::analyzeReel(const ReelDraft& draft, FaceAnalysisOptions options) const {
    const FacePathTuning tuning = tuningFor(draft);
    const double target = aspectRatio(draft.aspect);
    return trackSources(draft, std::move(options)).then(uiContext(), [tuning, target](const TrackedSegments& tracked) {
        CropKeyframePaths paths;
        for (const auto& [id, entry] : tracked) {
            if (!entry.track) {
                // The window fills the width, so a single centred key is enough and nothing has to
                // be planned.
                paths.emplace_back(id, std::vector<CropKeyframe>{CropKeyframe{0, 0.5}});
            } else {
                paths.emplace_back(id, buildFacePath(tuning, entry.segment.startMs, entry.segment.endMs, *entry.track,
                                                     target));
            }
        }
        return paths;
    });
}

QFuture<int> FaceReframeService::countPendingAnalyses(const ReelDraft& draft) const {
    return analyzeReel(draft).then(uiContext(), [draft](const CropKeyframePaths& paths) {
        int pending = 0;
        for (const ReelSegment& s : draft.segments) {
            // The same segments that trackSources() leaves out: in whole milliseconds, endMs <
            // startMs + 1 means endMs <= startMs. If the two conditions drift apart, segments that
            // are never tracked would count as pending for good.
            if (s.multicam || s.endMs < s.startMs + 1) continue;
            // Having a path is what counts, so a full-width segment is analysed through its
            // centred key, while one whose asset isn't in the project stays pending.
            const bool analysed = std::any_of(paths.begin(), paths.end(),
                                              [&s](const auto& entry) { return entry.first == s.id; });
            if (!analysed) ++pending;
        }
        return pending;
    });
}

QFuture<DualFaceCropPathMap> FaceReframeService::planMultiFaceCrops(const ReelDraft& draft) const {
    // Other modes get an empty map at once, without a query or a cache read.
    if (draft.reframe != ReframeMode::autoFaceMulti) {
        return readyFuture(DualFaceCropPathMap{});
    }
    const FacePathTuning tuning = tuningFor(draft);
    const PanelAspects panels = panelAspects(draft.aspect);
    return trackSources(draft).then(uiContext(), [tuning, panels](const TrackedSegments& tracked) {
        DualFaceCropPathMap plans;
        for (const auto& [id, entry] : tracked) {
            // No track here means the window is as wide as the picture, so there are no faces to
            // plan with.
            if (!entry.track) continue;
            std::optional<DualFaceCropPaths> plan = planDualFacePaths(
                entry.segment.startMs, entry.segment.endMs, tuning, panels.upper, panels.lower, *entry.track);
            // A segment for which the planner returns nothing is absent from the map, and
            // findBySegment() then gives null for it.
            if (plan) plans.emplace_back(id, std::move(*plan));
        }
        return plans;
    });
}

// Refuses reels outside the automatic face modes, then queues the analysis under the reel's id,
// the id by which finishedFaceJobCount() finds it to refresh the plans.
QFuture<void> FaceReframeService::enqueueFaceAnalysis(const ReelDraft& draft) const {
    if (!isAutoFaceMode(draft.reframe)) {
        return failedFuture<void>(
            failureIn<ValidationFailure>(catalogueText(&AppLocalizations::reelDoesntUseAutoCrop)));
    }
    // The pointer becomes null when the queue is destroyed, so this also covers calls made during
    // shutdown.
    if (!jobs_) {
        return failedFuture<void>(AppFailure(QStringLiteral("Face analysis is not ready: no job queue")));
    }
    const FaceReframeService self = *this;
    const CatalogueText title = faceAnalysisJobTitle(draft.title);
    return jobs_->enqueue(JobKind::analyze, title, draft.id, [self, draft](JobContext job) -> QFuture<void> {
        FaceAnalysisOptions options;
        // Turns the shared path from a cache lookup into a real analysis; ranges already cached
        // are still not analysed again.
        options.run = true;
        options.cancel = job.cancelToken();
        options.onProgress = [job](double fraction, const CatalogueText& text) {
            job.report(text, fraction);
        };
        // The paths themselves are not kept: the job's product is the filled cache.
        return self.analyzeReel(draft, options).then(uiContext(), [](const CropKeyframePaths&) {});
    });
}

}  // namespace cutloom
