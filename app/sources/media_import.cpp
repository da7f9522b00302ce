/*
 * Sources come in by local file, by link or from Google Drive, and each route stores an asset row
 * and then queues an analysis of the file. The work is a chain of futures whose continuations run
 * on the UI thread, while copies, downloads and tool runs happen elsewhere. Two places carry a
 * source's condition: the shared activity holds what this run is doing with it, and the row's
 * stored analysis error holds what a restart shows. A copy or download has to be complete before
 * its analysis is queued. The analysis probes the file first, because the later steps choose their
 * work by the streams, length and size found there.
 */
#include "app/sources/media_import.h"

#include "app/captions/subtitle_files.h"
#include "app/l10n/catalogue_texts.h"
#include "app/l10n/localizations.h"
#include "app/sources/analysis_failure.h"
#include "app/sources/asset_activity.h"
#include "app/core/app_failure.h"
#include "app/core/bidi_text.h"
#include "app/core/file_failure.h"
#include "app/core/logging.h"
#include "app/core/shared_functions.h"
#include "app/tools/http_downloader.h"
#include "app/tools/job_queue.h"
#include "app/tools/tool_texts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>
#include <QTimer>
#include <QUrlQuery>


namespace cutloom {

namespace {

const Logger& log() {
    static const Logger logger(QStringLiteral("MediaImport"));
    return logger;
}

// The application object outlives any dialog that started an import, so a continuation bound to it
// still runs after that dialog has closed.
QObject* uiContext() { return QCoreApplication::instance(); }

// Runs `k` on the UI thread once `future` has finished (successfully or not).
template <typename T, typename K>
void whenDone(QFuture<T> future, K k) {
    // The continuation takes the future itself, not its value, so it is called for a failure too
    // and has to ask for the result to see it. The future that then() returns is dropped here, so
    // an exception that escapes `k` reaches nobody: `k` must catch its own.
    future.then(uiContext(), [k = std::move(k)](QFuture<T> done) mutable { k(done); });
}

template <typename T>
void rethrowIfFailed(QFuture<T>& future) {
    // On a finished future this does not block; it throws the stored exception, also for a void
    // future, which has no result to ask for.
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>) {
        // A future can finish without a result, and asking such a one for its result is not
        // allowed, hence the count first.
        if (future.resultCount() > 0) (void)future.result();
    }
}

// "<cache>/<id>_thumb.jpg" is made as "<cache>/<id>_thumb.partial.jpg": FFmpeg picks the format
// from the extension, so the temporary name keeps it.
QString temporaryNameFor(const QString& target) {
    // The base name runs to the last dot: "a1.wave" becomes "a1.partial.wave". The start's sweep
    // of leftovers looks for these very names, so a change here needs the same change in its list
    // of part names.
    const QFileInfo info(target);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".partial.") + info.suffix());
}

}  // namespace

std::optional<QString> subtitleLangFromFileName(const QString& path) {
    // "talk.en.vtt" splits into three parts and gives "en"; "talk.vtt" has two and gives none. The
    // part is not checked to be a language: "my.talk.vtt" gives "talk".
    const QStringList parts = QFileInfo(path).fileName().split(QLatin1Char('.'));
    if (parts.size() < 3) return std::nullopt;
    return parts.at(parts.size() - 2);
}

bool proxyDue(bool autoProxy, std::optional<qint64> width, std::optional<qint64> height) {
    // Both sides must exceed 1080, so the orientation does not matter: 3840x2160 and 2160x3840 get
    // a proxy, 1920x1080 does not, since its height only equals the limit. An unknown size gets
    // none.
    return autoProxy && width && height && *width > 1080 && *height > 1080;
}

// A tenth of the way in, at most ten seconds: 30000 ms gives 3000, and anything from 100000 ms on
// gives 10000. A negative length gives 0.
qint64 thumbnailTimeMs(qint64 durationMs) { return std::clamp<qint64>(qRound64(durationMs * 0.1), 0, 10000); }

QStringList proxyArgs(const QString& source, const QString& target, VideoEncoder encoder) {
    // The shorter side becomes 540 and the other follows the aspect ratio: 3840x2160 gives
    // 960x540, 2160x3840 gives 540x960. The -2 rounds the computed side to an even number, which
    // encoders with halved colour planes need. The inner quotes keep the commas of the expression
    // from being read as the end of the filter.
    QStringList args{"-i", source, "-vf", "scale='if(gt(iw,ih),-2,540)':'if(gt(iw,ih),540,-2)'"};
    // With faststart the file's index is moved to its front, so a player can begin without reading
    // to the end first.
    args << videoEncoderArgs(encoder, RenderQuality::draft) << audioEncodeArgs(128) << "-movflags" << "+faststart"
         << target;
    return args;
}

MediaImport::MediaImport(Config config) : config_(std::move(config)) {
    // An empty function would throw when called; with the default filled in here, ensureFreeSpace
    // can call it unchecked.
    if (!config_.freeBytes) config_.freeBytes = freeDiskBytes;
}

void MediaImport::ensureFreeSpace(const QString& folder) const {
    const std::optional<qint64> free = config_.freeBytes(folder);
    // 1073741824 bytes (1 GiB) is the smallest amount that passes. A folder whose free space
    // cannot be told passes too, so an unknown value does not block a download.
    if (free && *free <= 1073741823) {
        throw failureIn<ValidationFailure>(
            catalogueText(&AppLocalizations::lowDiskSpace, formatByteSize(*free)));
    }
}

QFuture<QList<MediaAsset>> MediaImport::importLocalMediaFiles(const Project& project, const QStringList& paths,
                                                              bool copy, bool autoTranscribe) const {
    // The files are taken one at a time: a row is stored, its job queued, then the next file
    // begins, so rows and jobs keep the order of `paths`. When a row cannot be stored the import
    // ends with that failure, while the sources added before it stay, with their jobs queued.
    const ProjectFolders folders = ProjectFolders::create(project.rootPath);
    // A project folder that takes no copy still gets its sources, each with its copy failed where
    // the user sees it (its card with a retry, its row in the queue), not a notice that goes by.
    std::exception_ptr foldersFailed;
    try {
        folders.createAll();
    } catch (const AppFailure& f) {
        // A linked source has no copy job that could carry the failure, so here the import as a
        // whole fails and no row is added.
        if (!copy) return QtFuture::makeExceptionalFuture<QList<MediaAsset>>(f);
        foldersFailed = std::current_exception();
    }
    QStringList kept;
    for (const QString& p : paths) {
        // Paths of unsupported types are left out without a notice. When none is left, the future
        // finishes with an empty list.
        if (isSupportedMediaFile(p)) kept << p;
    }
    auto promise = std::make_shared<QPromise<QList<MediaAsset>>>();
    promise->start();
    auto added = std::make_shared<QList<MediaAsset>>();
    // The function captures the pointer that owns it, which keeps it alive between the
    // continuations. Both ways out therefore set it to null; without that the cycle would hold it
    // and its captures for good. After the reset, nothing more may be read from its captures.
    auto next = std::make_shared<std::function<void(int)>>();
    // A copy, since the jobs and continuations can run after the object this was called on is
    // gone.
    const MediaImport self = *this;
    *next = [=](int index) {
        if (index >= kept.size()) {
            promise->addResult(*added);
            promise->finish();
            *next = nullptr;
            return;
        }
        const QString path = kept.at(index);
        const QString title = QFileInfo(path).completeBaseName();
        // The row begins as a linked source, with both paths on the user's file. For a copy,
        // localPath moves to the project below, while sourceRef stays on the original: the copy
        // job reads from there, also when a retry repeats it.
        ProjectRepository::NewAsset row{.localPath = path,
                                        .projectId = project.id,
                                        .sourceRef = path,
                                        .sourceType = QStringLiteral("local"),
                                        .title = title,
                                        .linked = true};
        QString target;
        // If the folders could not be made, each source starts out failed: no name is reserved,
        // and the row gets the plain name the copy would have had.
        std::exception_ptr copyFailed = foldersFailed;
        if (copy) {
            // Only the ".part" of the name is reserved on disk now, so a second file of the same name
            // in this batch, or another import running meanwhile, gets a name of its own, while the
            // name itself appears only with the finished copy.
            target = QDir(folders.source()).filePath(QFileInfo(path).fileName());
            if (!copyFailed) {
                try {
                    // The returned name replaces the wished one, because it may differ from it;
                    // the row and the ".part" both have to follow the name that was reserved.
                    target = reserveCopyTarget(target);
                } catch (const FileFailure& f) {
                    copyFailed = std::make_exception_ptr(f.placedIn(project.rootPath, FileFailure::Place::project));
                } catch (...) {
                    // Kept rather than thrown, so one file that cannot be reserved does not stop
                    // the rest: its row is still added, and its copy job ends with this failure.
                    copyFailed = std::current_exception();
                }
            }
            row.localPath = target;
            row.linked = false;
        }
        whenDone(self.config_.projects->addAsset(row), [=](QFuture<MediaAsset> done) {
            MediaAsset asset;
            try {
                asset = done.result();
            } catch (...) {
                // The ".part" is removed only if this import reserved it. With a failed
                // reservation the name is merely the wished one, and a part file there may belong
                // to another import.
                if (!target.isEmpty() && !copyFailed) QFile::remove(target + QStringLiteral(".part"));
                promise->setException(std::current_exception());
                promise->finish();
                *next = nullptr;
                return;
            }
            added->append(asset);
            // The job's future is not waited for: the import is complete once the rows exist and
            // their jobs are queued, and the activity tells how each job ends.
            if (!copy) {
                self.enqueueAnalyze(asset, autoTranscribe);
            } else {
                self.enqueueCopy(asset, autoTranscribe, copyFailed);
            }
            (*next)(index + 1);
        });
    };
    (*next)(0);
    return promise->future();
}

namespace {

// The display text a job's failure leaves on its source.
QString failureText(const std::exception_ptr& error) {
    try {
        // Throwing it again makes it the current exception, which is the one describeCurrentError
        // describes.
        std::rethrow_exception(error);
    } catch (const CancelledFailure&) {
        return tooltexts::cancelled();
    } catch (...) {
        return describeCurrentError();
    }
}

// Runs `body` as the job of `assetId` in `activity`: busy while it runs, cleared or failed after.
QFuture<void> trackedRun(const std::shared_ptr<AssetActivity>& activity, const QString& assetId, bool copy,
                         std::function<QFuture<void>()> body) {
    // With no activity to keep, the body runs as it is, and its failure goes to the job queue
    // unchanged.
    if (!activity) return body();
    if (copy) {
        activity->setCopying(assetId);
    } else {
        activity->setAnalysing(assetId);
    }
    QFuture<void> work;
    try {
        // The body can throw before it has a future to return. Turning that into a failed future
        // leaves a single path for failures, so the busy mark set above is always taken back.
        work = body();
    } catch (...) {
        work = QtFuture::makeExceptionalFuture<void>(std::current_exception());
    }
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    whenDone(work, [activity, assetId, copy, promise](QFuture<void> done) {
        try {
            rethrowIfFailed(done);
            // A finished copy hands over to its analysis, which has marked the source already.
            if (!copy) activity->clear(assetId);
        } catch (...) {
            // The state is set before the promise finishes, so whoever waits for the job finds the
            // source already marked as failed.
            activity->setFailed(assetId, failureText(std::current_exception()), copy);
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return promise->future();
}

// Keeps the outcome of a copy with its source, as the analysis keeps its own: a copy that failed
// on a file call keeps that call, so that the source says the same after a restart; a copy that
// went through takes back a reason an earlier one kept. Forwards the copy's outcome once written;
// a write that fails is logged, the copy ends as it would.
QFuture<void> keepCopyOutcome(const std::shared_ptr<ProjectRepository>& projects, const MediaAsset& asset,
                              QFuture<void> copy) {
    if (!projects) return copy;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // This looks at the row as it was when the job was queued. A stored text that cannot be read
    // as a reason counts as no copy failure and is left for the analysis to overwrite.
    const bool keptBefore = asset.analysisError && readAnalysisFailure(*asset.analysisError) &&
                            readAnalysisFailure(*asset.analysisError)->reason == AnalysisFailure::copyFailed;
    whenDone(copy, [projects, id = asset.id, keptBefore, promise](QFuture<void> done) {
        std::exception_ptr error;
        try {
            rethrowIfFailed(done);
        } catch (...) {
            error = std::current_exception();
        }
        // The copy's own failure is passed on, whatever becomes of the write below.
        const auto forward = [promise, error] {
            if (error) promise->setException(error);
            promise->finish();
        };
        const std::optional<StoredAnalysisFailure> reason = copyFailureOf(error);
        // Four cases: a failed file call has a reason and is written; a cancel or another error
        // has none and leaves the row as it was; a success after a kept copy failure writes null;
        // any other success has nothing to write.
        if (!reason && (error || !keptBefore)) {
            forward();
            return;
        }
        MediaAssetsCompanion change;
        change.analysisError = reason ? Value<QString>(storeAnalysisFailure(*reason)) : Value<QString>::null();
        // The outcome is forwarded only after this write has ended. The analysis is queued on that
        // signal and writes the same column, so a null arriving late could wipe out the reason it
        // stores.
        whenDone(projects->updateAsset(id, change), [forward](QFuture<qint64> written) {
            try {
                rethrowIfFailed(written);
            } catch (...) {
                log().warning(QStringLiteral("cannot keep the copy's outcome"), describeCurrentError());
            }
            forward();
        });
    });
    return promise->future();
}

}  // namespace

QFuture<void> MediaImport::enqueueCopy(const MediaAsset& asset, bool autoTranscribe,
                                       std::exception_ptr failedBefore) const {
    // Without a job queue nothing is done, and the returned future counts as finished.
    if (!config_.jobs) return QtFuture::makeReadyFuture();
    // Marked while the job still waits in the queue. The start's sweep passes over sources that
    // have a state; without the mark it could take the reserved ".part" for a leftover and remove
    // it.
    if (config_.activity) config_.activity->setCopying(asset.id);
    const MediaImport self = *this;
    return config_.jobs->enqueue(
        JobKind::analyze, catalogueText(&AppLocalizations::copyingJobTitle, asset.title), asset.projectId,
        [self, asset, autoTranscribe, failedBefore](JobContext job) {
            return trackedRun(
                self.config_.activity, asset.id, true, [self, asset, autoTranscribe, job, failedBefore] {
                    // A failure from before the job is still played through the job, so that it
                    // reaches the queue's row, the activity and the stored reason in the same way
                    // as one that happens while copying.
                    if (failedBefore) {
                        return keepCopyOutcome(self.config_.projects, asset,
                                               QtFuture::makeExceptionalFuture<void>(failedBefore));
                    }
                    job.report(catalogueText(&AppLocalizations::copyingFile));
                    // The token may be null, which the check below treats as a copy that cannot be
                    // cancelled.
                    const CancelTokenPtr cancel = job.cancelToken();
                    QFuture<void> copy = copyWithProgress(
                        asset.sourceRef, asset.localPath, [cancel] { return cancel && cancel->isCancelled(); },
                        [job](double p) { job.report(std::nullopt, p); }, self.config_.copyWriter);
                    // This continuation takes no future, so it runs on success alone; a failure
                    // passes by it to trackedRun, which marks the source. The stored outcome comes
                    // first, then the analysis is queued, which replaces the copying mark before
                    // trackedRun sees the end of the copy.
                    return keepCopyOutcome(self.config_.projects, asset, copy)
                        .then(uiContext(), [self, asset, autoTranscribe, job] {
                            job.reportOutcome(catalogueText(&AppLocalizations::doneStatus));
                            self.enqueueAnalyze(asset, autoTranscribe);
                        });
                });
        });
}

QFuture<void> MediaImport::retryImport(const MediaAsset& asset) const {
    // Only a local file taken into the project can be copied again. A linked file and a download
    // go straight to the analysis.
    const bool copied = !asset.linked && asset.sourceType == QLatin1String("local");
    // A copy that failed is made again even where a file of its name turned up meanwhile (the
    // copy never replaces one: it fails on it).
    std::optional<AssetActivity::State> state;
    if (config_.activity) state = config_.activity->stateOf(asset.id);
    const bool copyFailed = state && state->phase == AssetActivity::Phase::failed && state->copyFailed;
    // A copy is due if the last one failed or the project's file is missing. Neither branch
    // transcribes by itself afterwards: a retry passes false whatever the first import asked for.
    if (copied && (copyFailed || !QFileInfo(asset.localPath).isFile())) return enqueueCopy(asset, false);
    return enqueueAnalyze(asset, false);
}

QFuture<void> MediaImport::enqueueAnalyze(const MediaAsset& asset, bool autoTranscribe) const {
    if (!config_.jobs) return QtFuture::makeReadyFuture();
    // Set at queueing time, so the source shows as busy while it waits and the start's sweep
    // leaves it alone. On a retry this also replaces the failed state at once.
    if (config_.activity) config_.activity->setAnalysing(asset.id);
    const MediaImport self = *this;
    return config_.jobs->enqueue(JobKind::analyze,
                                 catalogueText(&AppLocalizations::analyzeJobTitle, asset.title),
                                 asset.projectId, [self, asset, autoTranscribe](JobContext job) {
                                     return trackedRun(self.config_.activity, asset.id, false, [self, job, asset, autoTranscribe] {
                                         return self.analyzeJob(job, asset, autoTranscribe);
                                     });
                                 });
}

namespace {

// One analyze run: the steps run one after another; each step's continuation starts the next.
struct AnalyzeRun : std::enable_shared_from_this<AnalyzeRun> {
    // The run holds its own copy of the configuration, so it does not depend on the MediaImport
    // that began it.
    MediaImport::Config config;
    JobContext job;
    MediaAsset asset;
    bool autoTranscribe = false;
    // Set by start(); cacheFile() gives usable paths only after that.
    QString cacheDir;
    // Filled by readMetadata(), before hasVideo() and hasAudio() are first asked.
    ProbeInfo probe;
    // The row as subtitles() found it, with the paths recorded up to then. It is read ahead of the
    // proxy step, so a proxy path written by this run is not in it.
    std::optional<MediaAsset> reread;
    // The first derived file this run could not make: what the source keeps as its reason.
    std::optional<AnalysisFailure> missing;
    // The end of the job. It is finished by finish(), by fail(), or by start() when the project no
    // longer exists. The run itself has no owner: the continuations hold it through shared
    // pointers until the last one is done.
    QPromise<void> promise;

    AnalyzeRun(MediaImport::Config c, JobContext j, MediaAsset a, bool t)
        : config(std::move(c)), job(std::move(j)), asset(std::move(a)), autoTranscribe(t) {}

    // Named by the asset's id, so two sources with the same title do not share a file, and a
    // repeated analysis replaces its own earlier file.
    QString cacheFile(const QString& suffix) const { return QDir(cacheDir).filePath(asset.id + suffix); }

    // The source keeps this run's outcome, what a restart shows on its tile: a file that is not
    // media keeps that reason; any other failure (a cancel, a tool that would not run) is not the
    // file's and leaves none, so the start marks it as not analysed and its retry can mend it.
    void fail(std::exception_ptr error) {
        std::optional<StoredAnalysisFailure> reason;
        try {
            std::rethrow_exception(error);
        } catch (const UnreadableMediaFailure&) {
            // The file's name is stored with the reason, so the text shown after a restart can
            // name it without a new probe.
            reason = StoredAnalysisFailure{AnalysisFailure::unreadableMedia, QFileInfo(asset.localPath).fileName()};
        } catch (...) {
        }
        auto self = shared_from_this();
        // The promise ends only after the outcome is written, so a retry started on the job's end
        // cannot have its own outcome overwritten by this one.
        keepOutcome(reason, [self, error] {
            self->promise.setException(error);
            self->promise.finish();
        });
    }
    void finish() {
        std::optional<StoredAnalysisFailure> reason;
        // A derived file that could not be made does not fail the job: it still reports ready, and
        // the source keeps the reason. With nothing missing the reason stays empty, and
        // keepOutcome clears what an earlier run stored.
        if (missing) reason = StoredAnalysisFailure{*missing, QString()};
        auto self = shared_from_this();
        keepOutcome(reason, [self] {
            self->job.reportOutcome(catalogueText(&AppLocalizations::readyStatus));
            self->promise.finish();
        });
    }
    // Writes the outcome over the last run's; a write that fails is logged, the job ends as it would.
    void keepOutcome(const std::optional<StoredAnalysisFailure>& reason, std::function<void()> then) {
        // A stopped job (a cancel, the application closing with its database) says nothing about the
        // file: the stored outcome stays as it was.
        const CancelTokenPtr cancel = job.cancelToken();
        // The token is asked directly, since a stopped job can arrive here with an error of
        // another type than a cancel.
        if (cancel && cancel->isCancelled()) {
            then();
            return;
        }
        MediaAssetsCompanion change;
        change.analysisError = reason ? Value<QString>(storeAnalysisFailure(*reason)) : Value<QString>::null();
        whenDone(config.projects->updateAsset(asset.id, change), [then](QFuture<qint64> done) {
            try {
                rethrowIfFailed(done);
            } catch (...) {
                log().warning(QStringLiteral("cannot keep the analysis outcome"), describeCurrentError());
            }
            then();
        });
    }
    // Stores values the analysis found. Unlike the write in keepOutcome, a failure here ends the
    // run, and `next` is not called.
    void update(const MediaAssetsCompanion& change, std::function<void()> next) {
        auto self = shared_from_this();
        whenDone(config.projects->updateAsset(asset.id, change), [self, next](QFuture<qint64> done) {
            try {
                rethrowIfFailed(done);
            } catch (...) {
                self->fail(std::current_exception());
                return;
            }
            next();
        });
    }

    // A step that may fail without failing the job: an application failure is logged and skipped,
    // a cancel or an error of another kind ends the job. `cleanUp` runs first when the step failed.
    void step(QFuture<void> work, std::function<void()> onSuccess, std::function<void()> next,
              std::function<void()> cleanUp = {}) {
        auto self = shared_from_this();
        whenDone(work, [self, onSuccess, next, cleanUp](QFuture<void> done) {
            // The order of the handlers matters: the cancel is caught ahead of the general
            // application failure, so that it ends the run and is not logged and skipped like a
            // failed step.
            try {
                rethrowIfFailed(done);
            } catch (const CancelledFailure&) {
                if (cleanUp) cleanUp();
                self->fail(std::current_exception());
                return;
            } catch (const AppFailure& f) {
                // The clean-up goes before next(), so the failed step's part file is gone by the
                // time the following step begins.
                if (cleanUp) cleanUp();
                log().warning(QStringLiteral("analysis step failed"), f.toString());
                next();
                return;
            } catch (...) {
                if (cleanUp) cleanUp();
                self->fail(std::current_exception());
                return;
            }
            onSuccess();
        });
    }

    // A derived file: made under its temporary name, renamed into place and recorded only when the
    // step succeeded and left a file.
    void derivedFile(AnalysisFailure reason, const QString& target,
                     std::function<QFuture<void>(const QString& temporary)> make,
                     std::function<void(MediaAssetsCompanion&, const QString&)> setColumn, std::function<void()> next) {
        const QString temporary = temporaryNameFor(target);
        // A part file left by a killed run would otherwise pass the check for output below, even
        // if this run wrote nothing.
        QFile::remove(temporary);
        auto self = shared_from_this();
        QFuture<void> work;
        try {
            // The tool call may throw before it returns a future; step() then handles it in the
            // same way as a failure that comes later.
            work = make(temporary);
        } catch (...) {
            work = QtFuture::makeExceptionalFuture<void>(std::current_exception());
        }
        auto notMade = [self, reason, next] {
            // The first reason stands: if both the thumbnail and the waveform fail, the source
            // keeps the one for the thumbnail. The chain goes on in either case.
            if (!self->missing) self->missing = reason;
            next();
        };
        step(
            work,
            [self, temporary, target, setColumn, next, notMade] {
                // A tool can report success and leave no file or an empty one. Both are ruled out
                // before the rename, so an empty result does not replace a good file from an
                // earlier analysis.
                if (!QFileInfo(temporary).isFile() || QFileInfo(temporary).size() == 0 || !replaceFile(temporary, target)) {
                    QFile::remove(temporary);
                    log().warning(QStringLiteral("analysis step failed"), QStringLiteral("no output: ") + target);
                    notMade();
                    return;
                }
                // The column is written after the rename, so the row does not name a file that is
                // not in place yet.
                MediaAssetsCompanion change;
                setColumn(change, target);
                self->update(change, next);
            },
            notMade, [temporary] { QFile::remove(temporary); });
    }

    void start() {
        auto self = shared_from_this();
        whenDone(config.projects->projectById(asset.projectId), [self](QFuture<std::optional<Project>> done) {
            std::optional<Project> project;
            try {
                project = done.result();
            } catch (...) {
                self->fail(std::current_exception());
                return;
            }
            // The project was removed while the job waited. The job ends without an error, and no
            // outcome is written.
            if (!project) {
                self->promise.finish();
                return;
            }
            self->cacheDir = QDir(project->rootPath).filePath(QStringLiteral("cache"));
            // mkpath also succeeds when the folder is already there, so false means that it could
            // not be made.
            if (!QDir().mkpath(self->cacheDir)) {
                self->fail(std::make_exception_ptr(failureIn<AppFailure>(
                    catalogueText(&AppLocalizations::transcriptFolderNotCreated, displayPath(self->cacheDir)))));
                return;
            }
            self->readMetadata();
        });
    }

    void readMetadata() {
        job.report(catalogueText(&AppLocalizations::readingMetadata), 0.05);
        const QString shownName = QFileInfo(asset.localPath).fileName();
        // Checked ahead of the probe, so that a missing file is reported as missing. This is not
        // an unreadable-media failure, so fail() stores no reason, and the source can be mended by
        // a retry once the file is back.
        if (!QFileInfo(asset.localPath).isFile()) {
            fail(std::make_exception_ptr(failureIn<AppFailure>(
                catalogueText(&AppLocalizations::sourceFileNotFound, shownName), asset.localPath)));
            return;
        }
        auto self = shared_from_this();
        whenDone(config.ffmpeg->probe(asset.localPath), [self, shownName](QFuture<ProbeInfo> done) {
            try {
                self->probe = done.result();
                // Something ffprobe opened without a sound or picture stream to use (a still image,
                // a data file of a media extension): nothing here could ever be shown or cut.
                const bool usable = self->probe.videoCodec.has_value() || self->probe.audioStreamCount > 0;
                // A length of zero or less is refused as well, as the thumbnail, the strip and the
                // progress all rest on it. The type thrown matters: it is the one fail() turns
                // into a stored reason.
                if (!usable || self->probe.durationMs <= 0) {
                    throw failureIn<UnreadableMediaFailure>(catalogueText(&AppLocalizations::notReadableMedia, shownName),
                                                            std::nullopt, QStringLiteral("no stream with a length"));
                }
            } catch (...) {
                self->fail(std::current_exception());
                return;
            }
            const ProbeInfo& p = self->probe;
            // A quarter turn swaps the sides: a 1920x1080 picture with rotation 90, 270 or -90 is
            // stored as 1080x1920. With 0 or 180 the remainder is 0 and the sides stay.
            const bool swap = p.rotation % 180 != 0;
            MediaAssetsCompanion change;
            change.durationMs = p.durationMs;
            const std::optional<qint64> w = p.width ? std::optional<qint64>(*p.width) : std::nullopt;
            const std::optional<qint64> h = p.height ? std::optional<qint64>(*p.height) : std::nullopt;
            change.width = Value<qint64>::fromOptional(swap ? h : w);
            change.height = Value<qint64>::fromOptional(swap ? w : h);
            change.fps = Value<double>::fromOptional(p.fps);
            change.videoCodec = Value<QString>::fromOptional(p.videoCodec);
            change.audioCodec = Value<QString>::fromOptional(p.audioCodec);
            change.hasAudio = p.audioStreamCount > 0;
            // The probe may not know the size; the file system is asked when it gives less than
            // one byte.
            change.sizeBytes = p.sizeBytes >= 1 ? p.sizeBytes : QFileInfo(self->asset.localPath).size();
            // The run's own asset is brought up to date too, because proxy() decides by these
            // fields and does not read the row again.
            self->asset.width = swap ? h : w;
            self->asset.height = swap ? w : h;
            // The length and codecs are stored before any file is derived. If the application is
            // killed after this, the next start sees a probed source and finds the unfinished work
            // by its missing files.
            self->update(change, [self] { self->thumbnail(); });
        });
    }

    bool hasVideo() const { return probe.videoCodec.has_value(); }
    bool hasAudio() const { return probe.audioStreamCount > 0; }

    void thumbnail() {
        // Sound alone has neither a thumbnail nor a strip, so both steps are passed over without a
        // missing reason.
        if (!hasVideo()) return waveform();
        job.report(catalogueText(&AppLocalizations::makingThumbnail), 0.15);
        auto self = shared_from_this();
        derivedFile(
            AnalysisFailure::noThumbnail, cacheFile(QStringLiteral("_thumb.jpg")),
            [self](const QString& tmp) {
                return self->config.ffmpeg->grabFrame(self->asset.localPath, tmp, thumbnailTimeMs(self->probe.durationMs));
            },
            [](MediaAssetsCompanion& c, const QString& path) { c.thumbnailPath = path; }, [self] { self->strip(); });
    }

    void strip() {
        job.report(catalogueText(&AppLocalizations::makingTimelineStrip), 0.3);
        auto self = shared_from_this();
        derivedFile(
            AnalysisFailure::noStrip, cacheFile(QStringLiteral("_strip.jpg")),
            [self](const QString& tmp) {
                // Reached only from thumbnail(), so there is a picture stream, and the length is
                // known to be above zero.
                return self->config.ffmpeg->renderFilmstrip(self->asset.localPath, tmp, self->probe.durationMs);
            },
            [](MediaAssetsCompanion& c, const QString& path) { c.stripPath = path; }, [self] { self->waveform(); });
    }

    void waveform() {
        // A silent source gets no waveform, and none is recorded as missing.
        if (!hasAudio()) return subtitles();
        job.report(catalogueText(&AppLocalizations::makingWaveform), 0.5);
        auto self = shared_from_this();
        derivedFile(
            AnalysisFailure::noWaveform, cacheFile(QStringLiteral(".wave")),
            [self](const QString& tmp) {
                // The peaks are dropped: derivedFile waits for a void future, and what counts here
                // is the file written under the temporary name.
                return self->config.ffmpeg->buildWaveform(self->asset.localPath, tmp, self->job.cancelToken())
                    .then([](WaveformPeaks) {});
            },
            [](MediaAssetsCompanion& c, const QString& path) { c.waveformPath = path; }, [self] { self->subtitles(); });
    }

    void subtitles() {
        auto self = shared_from_this();
        // The row is read afresh, because the asset in hand is a copy from the time the job was
        // queued.
        whenDone(config.projects->findAsset(asset.id), [self](QFuture<std::optional<MediaAsset>> done) {
            try {
                self->reread = done.result();
            } catch (...) {
                self->fail(std::current_exception());
                return;
            }
            // A source deleted meanwhile has no row, and is treated here like one without
            // subtitles.
            if (!self->reread || !self->reread->subtitlePath || self->reread->subtitlePath->isEmpty()) {
                return self->proxy();
            }
            whenDone(self->config.transcripts->load(self->asset.id), [self](QFuture<std::optional<Transcript>> loaded) {
                std::optional<Transcript> existing;
                try {
                    existing = loaded.result();
                } catch (...) {
                    self->fail(std::current_exception());
                    return;
                }
                // A stored transcript wins over the downloaded subtitles, so a repeated analysis
                // does not overwrite what the user may have edited.
                if (existing) return self->proxy();
                self->job.report(catalogueText(&AppLocalizations::readingSourceSubtitles), 0.6);
                const QString path = *self->reread->subtitlePath;
                // Read and parsed on a worker: a downloaded subtitle file can hold hours of cues.
                whenDone(QtConcurrent::run([path] {
                             QFile file(path);
                             if (!file.open(QIODevice::ReadOnly)) {
                                 throw failureIn<AppFailure>(catalogueText(&AppLocalizations::noDownloadedSubtitle),
                                                             file.errorString());
                             }
                             // The file is decoded in one call with no state carried over, so a
                             // character cut off at the very end counts as an error and is not
                             // held back for more input.
                             QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                             const QString text = utf8.decode(file.readAll());
                             if (utf8.hasError()) {
                                 // Not an application failure: a subtitle file that is not UTF-8 fails the job.
                                 throw std::runtime_error("The subtitle file is not valid UTF-8: " + path.toStdString());
                             }
                             // The language comes from the file's name: "talk.en.vtt" is read as
                             // "en", and a name without such a part gives none.
                             return parseSubtitles(text, path, TranscriptSource::sourceSubtitle, subtitleLangFromFileName(path));
                         }),
                         [self](QFuture<Transcript> parsed) {
                             QFuture<void> work;
                             // takeResult() throws what the worker threw. A file that cannot be
                             // opened is an application failure: it is handed to step(), logged
                             // there and skipped. Any other error, such as text that is not UTF-8,
                             // ends the run.
                             try {
                                 // Moved, not copied, and written out by the store off this thread.
                                 work = self->config.transcripts->upsert(
                                     self->asset.id, std::make_shared<const Transcript>(parsed.takeResult()));
                             } catch (const AppFailure& f) {
                                 work = QtFuture::makeExceptionalFuture<void>(f);
                             } catch (...) {
                                 self->fail(std::current_exception());
                                 return;
                             }
                             // The proxy follows whether or not the transcript could be stored; a
                             // cancel still ends the run inside step().
                             self->step(work, [self] { self->proxy(); }, [self] { self->proxy(); });
                         });
            });
        });
    }

    void proxy() {
        auto self = shared_from_this();
        // The sizes are those after rotation, from this run's probe.
        if (!(hasVideo() && proxyDue(config.autoProxy, asset.width, asset.height))) return transcribe();
        auto withEncoders = [self](const QList<VideoEncoder>& encoders) {
            // With no encoder to use, the proxy is left out and not recorded as missing, so the
            // source keeps no failure for it.
            if (encoders.isEmpty()) return self->transcribe();
            self->job.report(catalogueText(&AppLocalizations::makingProxy), 0.65);
            // Only the first encoder of the order is tried; if it fails, the source keeps the
            // missing proxy as its reason.
            const VideoEncoder encoder = encoders.first();
            self->derivedFile(
                AnalysisFailure::noProxy, self->cacheFile(QStringLiteral("_proxy.mp4")),
                [self, encoder](const QString& tmp) {
                    const JobContext job = self->job;
                    return self->config.ffmpeg->runWithProgress(
                        proxyArgs(self->asset.localPath, tmp, encoder), job.cancelToken(), self->probe.durationMs,
                        [job](double f) { job.report(std::nullopt, 0.65 + 0.35 * f); });
                },
                [](MediaAssetsCompanion& c, const QString& path) { c.proxyPath = path; }, [self] { self->transcribe(); });
        };
        // An order given in the configuration is used without asking. When there is neither an
        // order nor a function to fetch one, the empty list goes on and the proxy is skipped.
        if (!config.encoderOrder.isEmpty() || !config.fetchEncoderOrder) return withEncoders(config.encoderOrder);
        whenDone(config.fetchEncoderOrder(), [withEncoders](QFuture<QList<VideoEncoder>> done) {
            QList<VideoEncoder> list;
            try {
                list = done.result();
            } catch (...) {
            }
            // A failed fetch leaves the list empty, which skips the proxy and does not fail the
            // analysis.
            withEncoders(list);
        });
    }

    void transcribe() {
        // The request, a sound stream and a hook are all needed; without any one of them the run
        // is complete here.
        if (!(autoTranscribe && hasAudio() && config.autoTranscribeHook)) return finish();
        auto self = shared_from_this();
        whenDone(config.transcripts->load(asset.id), [self](QFuture<std::optional<Transcript>> done) {
            std::optional<Transcript> existing;
            try {
                existing = done.result();
            } catch (...) {
                self->fail(std::current_exception());
                return;
            }
            // A transcript already there, such as one just read from the subtitles, keeps the hook
            // from running. The job does not wait for what the hook starts. The asset handed over
            // is the re-read one, which has the recorded paths.
            if (!existing) self->config.autoTranscribeHook(self->reread.value_or(self->asset));
            self->finish();
        });
    }
};

}  // namespace

QFuture<void> MediaImport::analyzeJob(const JobContext& job, const MediaAsset& asset, bool autoTranscribe) const {
    // The run must be owned by a shared pointer before start(), since each step takes a shared
    // pointer to itself. This local one ends with the function; the pending continuations keep the
    // run alive from then on.
    auto run = std::make_shared<AnalyzeRun>(config_, job, asset, autoTranscribe);
    run->promise.start();
    // Taken before the start, so the caller's future exists whatever the first step does.
    QFuture<void> future = run->promise.future();
    run->start();
    return future;
}

QFuture<VideoInfo> MediaImport::fetchLinkInfo(const QString& url, const std::optional<QString>& cookies) const {
    return config_.ytDlp->fetchInfo(url, cookies);
}

QFuture<void> MediaImport::enqueueLinkDownload(const Project& project, const QString& url,
                                               const std::optional<QString>& cookies, DownloadQuality quality,
                                               const QString& title, bool autoTranscribe) const {
    // Without a job queue no download is made, and the future counts as finished.
    if (!config_.jobs) return QtFuture::makeReadyFuture();
    // The video's title or the platform and the address: outside text, one whole in its own
    // direction on a page of either.
    const QString jobTitle =
        isolated(title == url ? socialPlatformLabel(socialPlatformOf(url)) + QStringLiteral(" • ") + url : title);
    const MediaImport self = *this;
    return config_.jobs->enqueue(
        JobKind::download, CatalogueText::verbatim(jobTitle), project.id, [=](JobContext job) {
            return self.linkDownloadJob(job, project, url, cookies, quality, title, autoTranscribe);
        });
}

QFuture<void> MediaImport::linkDownloadJob(const JobContext& job, const Project& project, const QString& url,
                                           const std::optional<QString>& cookies, DownloadQuality quality,
                                           const QString& title, bool autoTranscribe) const {
    const ProjectFolders folders = ProjectFolders::create(project.rootPath);
    // The folders and the free space are checked when the job runs, not when it is queued, as
    // earlier downloads may have filled the disk in between.
    try {
        folders.createAll();
        ensureFreeSpace(folders.source());
    } catch (const AppFailure& f) {
        return QtFuture::makeExceptionalFuture<void>(f);
    }
    job.report(catalogueText(&AppLocalizations::startingDownload));
    const MediaImport self = *this;
    auto onProgress = [job](const YtDlpProgress& p) {
        std::optional<double> fraction;
        // Without a total, or with one of zero, the fraction stays empty and only the text reports
        // the progress. The clamp covers a total that turns out too small: 120 bytes of 100 show
        // as 1.0, not 1.2.
        if (p.totalBytes && *p.totalBytes > 0) {
            fraction = std::clamp(double(p.downloadedBytes) / double(*p.totalBytes), 0.0, 1.0);
        }
        // Sizes and rates read left to right as one whole on a page of either direction.
        job.report(CatalogueText::verbatim(leftToRightIsolate(formatDownloadProgressText(
                       p.downloadedBytes, p.totalBytes, p.speedBytesPerSecond, p.etaSeconds))),
                   fraction);
    };
    auto onStatus = [job](const QString& text) { job.report(CatalogueText::verbatim(text)); };
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto fail = [promise](std::exception_ptr e) {
        promise->setException(e);
        promise->finish();
    };
    // The order is the download, the asset row, the subtitle path if there is one, and then the
    // analysis. An error at any of these ends the job through `fail`, and the analysis is not
    // queued.
    whenDone(config_.ytDlp->download(url, job.cancelToken(), cookies, onProgress, onStatus, folders.source(), quality),
             [=](QFuture<DownloadResult> done) {
                 DownloadResult result;
                 try {
                     result = done.result();
                 } catch (...) {
                     return fail(std::current_exception());
                 }
                 // A title equal to the address means that no title was known, so the name of the
                 // downloaded file gives one.
                 const QString assetTitle = title == url ? titleFromFileName(result.filePath) : title;
                 ProjectRepository::NewAsset row{.localPath = result.filePath,
                                                 .projectId = project.id,
                                                 .sourceRef = url,
                                                 .sourceType = QStringLiteral("url"),
                                                 .title = assetTitle};
                 whenDone(self.config_.projects->addAsset(row), [=](QFuture<MediaAsset> added) {
                     MediaAsset asset;
                     try {
                         asset = added.result();
                     } catch (...) {
                         return fail(std::current_exception());
                     }
                     // The analysis is queued before this job ends, so the source has no moment
                     // between the two in which it shows as idle.
                     auto finish = [=](const MediaAsset& stored) {
                         job.setResult(result.filePath);
                         self.enqueueAnalyze(stored, autoTranscribe);
                         promise->finish();
                     };
                     if (result.subtitleFiles.isEmpty()) return finish(asset);
                     MediaAssetsCompanion change;
                     // Only the first subtitle file is kept. The path has to be in the row before
                     // the analysis is queued, because the subtitle step reads the row again and
                     // not the asset it was given.
                     change.subtitlePath = result.subtitleFiles.first();
                     MediaAsset withSubtitles = asset;
                     withSubtitles.subtitlePath = result.subtitleFiles.first();
                     whenDone(self.config_.projects->updateAsset(asset.id, change), [=](QFuture<qint64> updated) {
                         try {
                             rethrowIfFailed(updated);
                         } catch (...) {
                             return fail(std::current_exception());
                         }
                         finish(withSubtitles);
                     });
                 });
             });
    return promise->future();
}

QFuture<void> MediaImport::enqueueDriveDownload(const Project& project, const DriveConnection& drive,
                                                const DriveFileEntry& file, bool autoTranscribe) const {
    // As with a link, no queue means no download, and the future is finished at once.
    if (!config_.jobs) return QtFuture::makeReadyFuture();
    const MediaImport self = *this;
    return config_.jobs->enqueue(
        JobKind::download, CatalogueText::verbatim(file.name), project.id,
        [=](JobContext job) { return self.driveDownloadJob(job, project, drive, file, autoTranscribe); });
}

QFuture<void> MediaImport::driveDownloadJob(const JobContext& job, const Project& project, const DriveConnection& drive,
                                            const DriveFileEntry& file, bool autoTranscribe) const {
    const ProjectFolders folders = ProjectFolders::create(project.rootPath);
    QString target;
    try {
        // The id is checked first, as it goes into the file name below as well as into the
        // request.
        requireDriveFileId(file.id);
        folders.createAll();
        ensureFreeSpace(folders.source());
        // The first six characters of the id keep apart files that share a name: the id
        // "1AbCdEfGh" with "clip.mp4" gives "1AbCdE_clip.mp4". The name itself comes from Drive,
        // so it is made fit for a file name first.
        target = QDir(folders.source()).filePath(file.id.left(6) + QStringLiteral("_") + sanitizeFileName(file.name));
    } catch (const AppFailure& f) {
        return QtFuture::makeExceptionalFuture<void>(f);
    }
    const MediaImport self = *this;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto fail = [promise](std::exception_ptr e) {
        promise->setException(e);
        promise->finish();
    };
    auto onProgress = [job](const DownloadProgress& p) {
        job.report(
            CatalogueText::verbatim(leftToRightIsolate(formatDownloadProgressText(p.received, p.total))),
            p.fraction());
    };
    whenDone(drive.downloadFile(file.id, target, job.cancelToken(), onProgress), [=](QFuture<QString> done) {
        QString path;
        try {
            // The path that the download returns is what gets recorded, not the one asked for.
            path = done.result();
        } catch (...) {
            return fail(std::current_exception());
        }
        // The title drops the extension only if something stands before the last dot:
        // "clip.final.mp4" gives "clip.final", while ".mp4" (dot at 0) and "clip" (no dot, -1)
        // stay whole.
        ProjectRepository::NewAsset row{.localPath = path,
                                        .projectId = project.id,
                                        .sourceRef = file.id,
                                        .sourceType = QStringLiteral("drive"),
                                        .title = file.name.lastIndexOf(QLatin1Char('.')) > 0
                                                     ? file.name.left(file.name.lastIndexOf(QLatin1Char('.')))
                                                     : file.name};
        whenDone(self.config_.projects->addAsset(row), [=](QFuture<MediaAsset> added) {
            // Queueing the analysis is inside the try as well, so an exception from it also ends
            // the job as failed and does not leave its promise open.
            try {
                const MediaAsset asset = added.result();
                job.setResult(path);
                self.enqueueAnalyze(asset, autoTranscribe);
            } catch (...) {
                return fail(std::current_exception());
            }
            promise->finish();
        });
    });
    return promise->future();
}

}  // namespace cutloom
