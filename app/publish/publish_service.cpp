/*
 * Exports reels to video files with side files, can upload them to Drive, and backs projects up
 * there or restores them. publishReels queues a job per reel; each job goes through runReelJob
 * into exportReel, whose steps are continuations on the application object's thread. The steps
 * hand on their findings in one shared ReelRun, so their order matters: names before the render,
 * the video before its side files, the export row before the upload. A step that throws fails the
 * future, and the plain continuations after it are skipped. Backup and restore bypass the queue
 * and join Drive calls with a database job.
 */
#include "app/publish/publish_service.h"

#include "app/captions/subtitle_files.h"
#include "app/core/app_failure.h"
#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/file_failure.h"
#include "app/core/file_name.h"
#include "app/core/future_observer.h"
#include "app/core/logging.h"
#include "app/core/new_uuid.h"
#include "app/data/data_providers.h"
#include "app/data/project_repository.h"
#include "app/data/reel_repository.h"
#include "app/data/transcript_repository.h"
#include "app/l10n/catalogue_texts.h"
#include "app/platform/platform_plugins.h"
#include "app/publish/drive_connection.h"
#include "app/publish/export_job_records.h"
#include "app/publish/exports_repository.h"
#include "app/publish/google_auth.h"
#include "app/publish/notifications.h"
#include "app/publish/project_backups.h"
#include "app/model/main_track.h"
#include "app/render/render_options.h"
#include "app/render/render_providers.h"
#include "app/render/render_service.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/job_queue.h"
#include "app/tools/tool_providers.h"
#include "app/tools/tool_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>

namespace cutloom {

namespace {

// First part of the Drive path for exports and backups alike; the project's name is the second
// part, so both land in the same folder.
const QString kProductFolder = QStringLiteral("Clipvane");
const QString kVideoSuffix = QStringLiteral(".mp4");
// The longest suffix a side file adds to the base name.
const QString kLongestSideSuffix = QStringLiteral(".caption.txt");

// The static inside the function is built on the first call, so it does not depend on the order in
// which globals are initialised.
const Logger& logger() {
    static const Logger log(QStringLiteral("PublishService"));
    return log;
}

// Context object of the continuations: they run on the application object's thread, one at a time,
// which is why ReelRun is changed without a lock.
QObject* ui() { return QCoreApplication::instance(); }

template <typename T>
QFuture<T> failed(const std::exception_ptr& error) {
    return QtFuture::makeExceptionalFuture<T>(error);
}

// Puts an early refusal into a future, so callers meet it in the same place as a failure from a
// later step instead of as a throw from the call itself.
template <typename T, typename E>
QFuture<T> failedWith(const E& failure) {
    return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(failure));
}

QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// yyyyMMdd-HHmm in ASCII digits whatever the locale.
QString dateToken(const QDateTime& time) {
    // QString::number and a plain %1 ignore the locale. 5 March 2024, 09:07 gives "20240305-0907";
    // the padding keeps names of equal length, so they sort by time.
    const QDate d = time.date();
    const QTime t = time.time();
    return QString::number(d.year()) + twoDigits(d.month()) + twoDigits(d.day()) + QLatin1Char('-') +
           twoDigits(t.hour()) + twoDigits(t.minute());
}

// Writes UTF-8 text in one go: the file appears complete or not at all.
void writeTextFile(const QString& path, const QString& text) {
    // QSaveFile writes to a temporary file and renames it in commit. It remembers a failed write
    // and lets commit return false, so the one test at the end covers the write as well. Leaving
    // without a commit drops the temporary file, and an older file at the path stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw FileFailure(FileFailure::Action::createFile, path, errno);
    file.write(text.toUtf8());
    if (!file.commit()) throw FileFailure(FileFailure::Action::write, path, errno);
}

RenderOptions renderOptionsFor(const ExportPreset& preset, const QString& outputDir, const QString& fileName) {
    RenderOptions options;
    options.resolution = preset.resolution;
    options.quality = preset.quality;
    options.fps = preset.fps;
    options.hevc = preset.codec == VideoCodec::hevc;
    options.outputFolder = outputDir;
    // The name comes with its extension, and it is a wish: the renderer may return a path with
    // another name, which exportReel then follows.
    options.fileName = fileName;
    return options;
}

// The transcripts of the reel's sources, first use first; sources without one are left out.
QFuture<TranscriptMap> loadTranscripts(std::shared_ptr<TranscriptRepository> repository, QStringList ids,
                                       std::shared_ptr<TranscriptMap> loaded = std::make_shared<TranscriptMap>()) {
    // Each call takes the first id, loads it and calls itself with the rest, so the loads run one
    // after another and the map keeps the order of the ids. The default argument makes a fresh map
    // for each outside call; the recursion passes the same one on until no id is left.
    if (ids.isEmpty()) return QtFuture::makeReadyFuture(*loaded);
    const QString id = ids.takeFirst();
    return repository->load(id)
        .then(ui(),
              [repository, ids, loaded, id](const std::optional<Transcript>& transcript) {
                  if (transcript) loaded->emplace_back(id, *transcript);
                  return loadTranscripts(repository, ids, loaded);
              })
        .unwrap();
}

// One reel's job: what the steps found so far.
struct ReelRun {
    // These five are set when the run is made; the continuations share the run through RunPtr,
    // which keeps it alive until the last of them is done.
    PublishService::Services services;
    ReelDraft reel;
    ExportRequest request;
    JobContext job;
    AppLocalizationsPtr l10n;

    // From here on the steps fill the fields in turn. A step may read only what an earlier one has
    // set: folderId, for example, is empty until upload has its folder.
    Project project;
    ReelRow row;
    // Without extension. It is set from the name pattern before the render and again from the
    // finished video's name after it.
    QString baseName;
    QString outputDir;
    QString video;
    // The video has to stay at index 0, because uploadFrom records the upload at that index as the
    // export's Drive file.
    QStringList files;
    ExportRow exportRow;
    QString folderId;
    std::optional<DriveUploadResult> videoUpload;

    // Meant to be called inside a continuation, where the throw becomes a failed future and the
    // remaining steps are skipped. A job without a token passes.
    void checkCancelled() const {
        if (job.cancelToken() && job.cancelToken()->isCancelled()) throw CancelledFailure(tooltexts::cancelled());
    }
    // The name of a side file next to the video.
    QString sideFile(const QString& suffix) const { return QDir(outputDir).filePath(baseName + suffix); }
};
using RunPtr = std::shared_ptr<ReelRun>;

// Step 8: a frame at 500 ms, 1920 pixels high. A reel shorter than that has no frame there (FFmpeg
// then writes nothing and still succeeds): its first frame is taken instead.
QFuture<void> writeThumbnail(const RunPtr& run) {
    const QString jpg = run->sideFile(QStringLiteral(".jpg"));
    // An older picture under this name has to go first. The size tests below would take it for the
    // new frame when FFmpeg writes nothing.
    QFile::remove(jpg);
    return run->services.ffmpeg->grabFrame(run->video, jpg, 500, 1920)
        .then(ui(),
              [run, jpg]() -> QFuture<void> {
                  // QFileInfo gives size 0 for a missing file too, so this one test covers both no
                  // file and an empty one.
                  if (QFileInfo(jpg).size() > 0) return QtFuture::makeReadyFuture();
                  return run->services.ffmpeg->grabFrame(run->video, jpg, 0, 1920);
              })
        .unwrap()
        .then(ui(), [run, jpg](QFuture<void> done) {
            // The continuation takes the future itself, not its value, so it also runs after a
            // failed or cancelled grab and can clean up. waitForFinished does not throw for a
            // future that was merely cancelled, hence the separate isCanceled test.
            try {
                done.waitForFinished();  // rethrows the frame grab's failure
                if (done.isCanceled() || QFileInfo(jpg).size() <= 0) {
                    throw failureIn<ProcessFailure>(catalogueText(&AppLocalizations::noFrameDecoded));
                }
            } catch (...) {
                // Nothing half-written stays next to the video.
                QFile::remove(jpg);
                throw;
            }
            run->files.append(jpg);
        });
}

// Steps 9 and 10.
QFuture<void> writeTextSideFiles(const RunPtr& run, const PublishService& service) {
    // When no subtitles are wanted, a ready future with an empty optional stands in, so both cases
    // go through the same continuation. An empty optional, also given for a reel without
    // transcripts or lines, writes no file.
    QFuture<std::optional<QString>> srt = run->request.withSrt
                                              ? service.buildReelSrt(run->reel)
                                              : QtFuture::makeReadyFuture(std::optional<QString>());
    return srt.then(ui(), [run](const std::optional<QString>& text) {
        run->checkCancelled();
        if (text) {
            const QString path = run->sideFile(QStringLiteral(".srt"));
            writeTextFile(path, *text);
            run->files.append(path);
        }
        if (run->request.withCaptionText) {
            const QString caption = buildCaptionText(run->row.postTitle, run->row.postCaption, run->row.hashtags);
            // The text is empty when title, caption and hashtags are all absent or empty; then no
            // file is made and none is listed for upload.
            if (!caption.isEmpty()) {
                const QString path = run->sideFile(QStringLiteral(".caption.txt"));
                writeTextFile(path, caption);
                run->files.append(path);
            }
        }
    });
}

// Step 12.2: the files one after the other; file i of n moves the progress from 0.7 + 0.3 i / n to
// 0.7 + 0.3 (i + 1) / n.
QFuture<void> uploadFrom(const RunPtr& run, int index) {
    // End of the recursion: each finished upload calls this function with the next index, so there
    // is never more than one transfer at a time for a run.
    if (index >= run->files.size()) return QtFuture::makeReadyFuture();
    // Both callers are continuations, so a throw here ends up in their future. This stops the run
    // between two files; the token given to uploadFile is for the transfer itself.
    run->checkCancelled();
    const QString path = run->files.at(index);
    const double n = run->files.size();
    run->job.report(catalogueText(&AppLocalizations::uploadingFile, QFileInfo(path).fileName()),
                    std::nullopt);
    const JobContext job = run->job;
    // Halfway through the second of three files this reports 0.7 + 0.3 * 1.5 / 3 = 0.85. With an
    // unknown fraction the bar waits at the file's starting value until the upload ends.
    auto onProgress = [job, index, n](const DownloadProgress& progress) {
        const double f = progress.fraction().value_or(0.0);
        job.report(std::nullopt, 0.7 + 0.3 * (index + f) / n);
    };
    return run->services.drive
        ->uploadFile(path, run->folderId, mimeTypeForPath(path), onProgress, run->job.cancelToken())
        .then(ui(),
              [run, index, n](const DriveUploadResult& result) {
                  if (index == 0) run->videoUpload = result;
                  run->job.report(std::nullopt, 0.7 + 0.3 * (index + 1) / n);
                  return uploadFrom(run, index + 1);
              })
        .unwrap();
}

// Step 12.
QFuture<void> upload(const RunPtr& run) {
    // The export row is marked as uploaded only after the whole list has gone through. If one file
    // fails, the later continuations are skipped: the row is not updated and the local files are
    // not deleted.
    return run->services.drive->ensureFolderPath({kProductFolder, run->project.name})
        .then(ui(),
              [run](const QString& folderId) {
                  run->folderId = folderId;
                  return uploadFrom(run, 0);
              })
        .unwrap()
        .then(ui(),
              [run] {
                  ExportsRepository::Update uploaded;
                  uploaded.status = QStringLiteral("uploaded");
                  uploaded.driveFileId = run->videoUpload ? run->videoUpload->id : QString();
                  // The link is set only when Drive returned one; otherwise that field of the
                  // update stays as constructed.
                  if (run->videoUpload && run->videoUpload->webLink) uploaded.driveLink = *run->videoUpload->webLink;
                  return run->services.exports->updateExport(run->exportRow.id, uploaded);
              })
        .unwrap()
        .then(ui(),
              [run](qint64) -> QFuture<void> {
                  // Local files stay only when deletion is not asked for and keeping is. Either
                  // flag set the other way is enough to remove them.
                  if (!run->request.deleteLocalAfterUpload && run->request.keepLocalCopy) {
                      return QtFuture::makeReadyFuture();
                  }
                  // Runs over the video and its side files. A file that is already gone is passed
                  // over, and one that cannot be deleted is logged without failing the export,
                  // since the upload is complete by now.
                  for (const QString& file : std::as_const(run->files)) {
                      if (QFileInfo::exists(file) && !QFile::remove(file)) {
                          logger().warning(QStringLiteral("Cannot delete the uploaded local copy %1")
                                               .arg(QDir::toNativeSeparators(file)));
                      }
                  }
                  // A second update, made after the upload was recorded, so the row does not lose
                  // its local path before it has its Drive file.
                  ExportsRepository::Update cleared;
                  cleared.clearLocalPath = true;
                  return run->services.exports->updateExport(run->exportRow.id, cleared).then(ui(), [](qint64) {});
              })
        .unwrap();
}

// Steps 11 to 14, once the video and its side files exist.
QFuture<void> recordUploadAndNotify(const RunPtr& run) {
    // The row has to exist before the upload, which updates it by the id kept in exportRow. If the
    // upload fails, the row of the rendered video is already there.
    return run->services.exports->insertRendered(run->video, run->request.preset.name, run->reel.id)
        .then(ui(),
              [run](const ExportRow& row) {
                  run->exportRow = row;
                  // Set before the upload starts, so the job knows its video even if the upload
                  // then fails.
                  run->job.setResult(run->video);
                  return run->request.uploadToDrive ? upload(run) : QtFuture::makeReadyFuture();
              })
        .unwrap()
        .then(ui(),
              [run]() -> QFuture<void> {
                  const bool uploaded = run->request.uploadToDrive;
                  run->job.reportOutcome(uploaded ? catalogueText(&AppLocalizations::uploadedToDrive)
                                                  : catalogueText(&AppLocalizations::doneState));
                  // Notifications are optional. With them, the continuation on show takes the
                  // future itself and ignores it, so a failed notification does not turn a
                  // finished export into a failed one.
                  if (!run->services.notifications) return QtFuture::makeReadyFuture();
                  const QString body = uploaded ? QStringLiteral("Tersimpan di Google Drive (Clipvane/") +
                                                      run->project.name + QLatin1Char(')')
                                                : run->video;
                  // Whether the desktop showed it changes nothing for the export.
                  return run->services.notifications->show(body, run->l10n->exportDone(run->reel.title))
                      .then(ui(), [](QFuture<bool>) {});
              })
        .unwrap();
}

}  // namespace

PublishService::PublishService(Services services) : services_(std::move(services)) {}

QFuture<void> PublishService::publishReels(const QList<ReelDraft>& reels, const ExportRequest& request) const {
    if (reels.isEmpty()) return QtFuture::makeReadyFuture();
    if (!services_.jobs) {
        return failedWith<void>(AppFailure(QStringLiteral("The job queue is gone; nothing was exported.")));
    }
    // Queued jobs can start long after this call, so they hold a shared copy of the service, with
    // its Services, and do not depend on the object the caller used.
    const auto self = std::make_shared<const PublishService>(*this);
    QList<QFuture<void>> completions;
    for (const ReelDraft& reel : reels) {
        // The queue removes the record as the job ends, also when it never ran (cancelled while it
        // waited): the completions are left to their one reader below.
        completions.append(services_.jobs->enqueue(
            JobKind::render,
            catalogueText(&AppLocalizations::exportJobTitle, reel.title, request.preset.name), reel.id,
            [self, reel, request](JobContext job) { return self->runReelJob(reel, request, job); }, {},
            exportRecordWhileQueued(services_.jobRecordsDir, {reel.id, reel.title, request})));
    }
    // whenAll finishes once each job has ended, in whatever way, and its result is a list of
    // futures that nobody rethrows here. The returned future therefore tells when the batch is
    // over, not whether a reel failed; failures stay with their own jobs.
    return QtFuture::whenAll(completions.begin(), completions.end()).then([](const QList<QFuture<void>>&) {});
}

QFuture<void> PublishService::runReelJob(const ReelDraft& reel, const ExportRequest& request,
                                         const JobContext& job) const {
    const auto self = std::make_shared<const PublishService>(*this);
    // The hook, when set, delays the export until its future is done. Without it the export starts
    // on a future that is ready at once.
    QFuture<void> ready = services_.ready ? services_.ready() : QtFuture::makeReadyFuture();
    return ready.then(ui(), [self, reel, request, job] { return self->exportReel(reel, request, job); })
        .unwrap()
        .then(ui(), [](QFuture<void> done) {
            done.waitForFinished();  // rethrows the job's failure
            // A future cancelled without an exception would otherwise pass as a normal end,
            // because waitForFinished does not throw for it. It becomes the same failure that
            // checkCancelled throws.
            if (done.isCanceled()) throw CancelledFailure(tooltexts::cancelled());
        });
}

QFuture<void> PublishService::exportAgain(const JobContext& job, const QString& reelId,
                                          const ExportRequest& request) const {
    // The draft is loaded afresh by id, so the reel is exported as the database holds it now. From
    // there the job takes the same path as a first export, including the wait for the ready hook.
    const auto self = std::make_shared<const PublishService>(*this);
    return services_.reels->loadDraft(reelId)
        .then(ui(),
              [self, job, request](const std::optional<ReelDraft>& draft) {
                  if (!draft)
                      throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::reelNotFound));
                  return self->runReelJob(*draft, request, job);
              })
        .unwrap();
}

QFuture<void> PublishService::exportReel(const ReelDraft& reel, const ExportRequest& request,
                                         const JobContext& job) const {
    const AppLocalizationsPtr l10n = defaultLocalizations();
    // 1. An upload needs a signed-in Drive before anything is rendered.
    if (request.uploadToDrive && !services_.drive) {
        return failedWith<void>(failureIn<ValidationFailure>(catalogueText(&AppLocalizations::signInToGoogleFirst)));
    }
    // Aggregate initialisation goes by position: the values must follow the order of ReelRun's
    // first five fields, and the remaining ones get their defaults. A field inserted among those
    // five has to be added here too.
    auto run = std::make_shared<ReelRun>(ReelRun{services_, reel, request, job, l10n});
    const auto self = std::make_shared<const PublishService>(*this);

    // 2. The project and the reel's row. Either gone: the job fails and says which; nothing exported.
    return services_.projects->projectById(reel.projectId)
        .then(ui(),
              [run](const std::optional<Project>& project) {
                  if (!project)
                      throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::projectNotFound));
                  // Kept for later steps: the name goes into the file name and the Drive path, the
                  // root path into the default output folder.
                  run->project = *project;
                  return run->services.reels->findReel(run->reel.id);
              })
        .unwrap()
        .then(ui(),
              [run](const std::optional<ReelRow>& row) {
                  if (!row)
                      throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::reelNotFound));
                  run->row = *row;
                  run->checkCancelled();
                  // 3. and 4. The base name and the output folder.
                  run->baseName = buildExportFileName(run->request.namePattern, QDateTime::currentDateTime(),
                                                      run->request.preset.id, run->project.name, run->reel.title);
                  // A folder given in the request wins; otherwise the video goes to the renders
                  // folder below the project's root.
                  run->outputDir = run->request.outputDir ? *run->request.outputDir
                                                          : ProjectFolders{run->project.rootPath}.renders();
                  try {
                      // The folder must exist before the render. The failure is rethrown with its
                      // place set to the output folder, so that the message can say which folder
                      // is meant.
                      makeFolderPath(run->outputDir);
                  } catch (const FileFailure& failure) {
                      throw failure.placedIn(run->outputDir, FileFailure::Place::output);
                  }
                  // 5. The render.
                  const double share = run->request.uploadToDrive ? 0.7 : 0.95;
                  const JobContext job = run->job;
                  RenderProgress progress = [job, share](double fraction, const CatalogueText& message) {
                      // The clamp keeps a fraction outside 0 to 1 from pushing the bar below zero
                      // or into the part kept for the upload.
                      job.report(message, std::clamp(fraction, 0.0, 1.0) * share);
                  };
                  // The one step that receives the pause signal; the later ones look at the cancel
                  // token alone.
                  return run->services.renderer->renderReel(
                      run->reel, run->job.cancelToken(), progress,
                      renderOptionsFor(run->request.preset, run->outputDir, run->baseName + kVideoSuffix),
                      run->job.pauseSignal());
              })
        .unwrap()
        .then(ui(),
              [run](const std::optional<QString>& path) -> QFuture<void> {
                  // 6. No file from the renderer: nothing was exported, and the job says so.
                  if (!path || path->isEmpty())
                      throw failureIn<ValidationFailure>(
                          catalogueText(&AppLocalizations::renderProducedNoFile));
                  // 7. The video starts the list. A taken name made the renderer pick "name (2).mp4":
                  // the side files follow the video's own name, so they never pair with another one.
                  run->video = *path;
                  // For "Trip (2).mp4" the base name becomes "Trip (2)" and the thumbnail "Trip
                  // (2).jpg". The extension is matched in any letter case; with a different one
                  // the planned base name stays.
                  const QString fileName = QFileInfo(*path).fileName();
                  if (fileName.endsWith(kVideoSuffix, Qt::CaseInsensitive)) {
                      run->baseName = fileName.left(fileName.size() - kVideoSuffix.size());
                  }
                  run->outputDir = QFileInfo(*path).absolutePath();
                  run->files = {run->video};
                  run->job.report(catalogueText(&AppLocalizations::renderFinished), std::nullopt);
                  // A cancel noticed here leaves the finished video on disk, but no export row has
                  // been written for it yet.
                  run->checkCancelled();
                  return run->request.withThumbnail ? writeThumbnail(run) : QtFuture::makeReadyFuture();
              })
        .unwrap()
        .then(ui(),
              [run, self] {
                  run->checkCancelled();
                  return writeTextSideFiles(run, *self);
              })
        .unwrap()
        .then(ui(),
              [run] {
                  // Last check before the export row is written. After it a cancel is noticed only
                  // during an upload.
                  run->checkCancelled();
                  return recordUploadAndNotify(run);
              })
        .unwrap();
}

QFuture<std::optional<QString>> PublishService::buildReelSrt(const ReelDraft& reel) const {
    // The repository is copied out so that the continuations do not capture `this`, which may be
    // gone when they run.
    const auto transcripts = services_.transcripts;
    return services_.reels->loadReelDocument(reel.id)
        .then(ui(),
              [reel, transcripts](const ReelDocument& document) {
                  // Each asset is loaded once, in order of first use: segments from A, B, A give
                  // A, B.
                  QStringList ids;
                  for (const ReelSegment& segment : reel.segments) {
                      if (!ids.contains(segment.assetId)) ids << segment.assetId;
                  }
                  return loadTranscripts(transcripts, ids)
                      .then(ui(), [reel, document](const TranscriptMap& loaded) -> std::optional<QString> {
                          if (loaded.empty()) return std::nullopt;
                          // The lines the render burns in: the same document without its disabled clips.
                          const ReelDocument shown = document.withoutDisabledClips();
                          // Track and captions both come from `shown`. Taking one of them from the
                          // unfiltered document would set the lines against clips that are not in
                          // the video.
                          const CaptionLineSet lines =
                              buildCaptionLines(MainTrack::build(reel, shown), shown.captions, loaded);
                          return srtFromCaptionLines(lines.lines);
                      });
              })
        .unwrap();
}

QFuture<void> PublishService::backupProject(const QString& projectId) const {
    if (!services_.drive) {
        return failedWith<void>(
            failureIn<ValidationFailure>(catalogueText(&AppLocalizations::signInToGoogleFirst)));
    }
    // The continuations hold both shared pointers, so connection and database outlive the calls
    // even if the service goes first.
    const auto drive = services_.drive;
    const auto database = services_.database;
    return ProjectArchive::build(database.get(), projectId)
        .then(ui(),
              [drive, database](const ProjectArchive& archive) {
                  // Text and folder name come from the same archive, so a project renamed
                  // meanwhile still ends up in the folder that matches its content.
                  const QString text = archive.toPrettyJson();
                  return drive->ensureFolderPath({kProductFolder, archive.projectName()})
                      .then(ui(), [drive, text](const QString& folderId) { return drive->uploadBackup(folderId, text); })
                      .unwrap();
              })
        .unwrap()
        .then(ui(), [](const QString& fileId) { logger().info(QStringLiteral("Backup written as %1").arg(fileId)); });
}

QFuture<ProjectArchive> PublishService::restoreProjectBackup(const QString& fileId, const QString& workFolder,
                                                             bool overwrite) const {
    if (!services_.drive) {
        return failedWith<ProjectArchive>(
            failureIn<ValidationFailure>(catalogueText(&AppLocalizations::signInToGoogleFirst)));
    }
    // A conflict with a newer local copy arrives as a failure of the returned future. Calling
    // again with `overwrite` downloads the text once more, as nothing is kept between calls.
    const auto database = services_.database;
    return services_.drive->downloadText(fileId)
        .then(ui(),
              [database, workFolder, overwrite](const QString& text) {
                  // The database lives as long as the continuation that holds it.
                  return restoreArchiveText(database.get(), text, workFolder, overwrite)
                      .then(ui(), [database](const ProjectArchive& archive) { return archive; });
              })
        .unwrap();
}

QString buildExportFileName(const QString& pattern, const QDateTime& time, const QString& presetId,
                            const QString& projectName, const QString& reelTitle) {
    // The pattern "{project}-{date}" with the project "Trip" becomes "Trip-20240305-0907".
    // Cleaning comes after the placeholders are filled, so it also covers characters brought in by
    // project names and reel titles.
    QString name = pattern;
    name.replace(QStringLiteral("{project}"), projectName);
    name.replace(QStringLiteral("{reel}"), reelTitle);
    name.replace(QStringLiteral("{date}"), dateToken(time));
    name.replace(QStringLiteral("{preset}"), presetId);
    name.remove(QLatin1Char('#'));
    QString base = sanitizeFileName(name);
    // Room for the longest side-file suffix and what a render may still add (" (2)", ".part"), so
    // that every output file's name stays within what the file system takes.
    const int room = kMaxFileNameBytes - kRenderNameReserveBytes - int(kLongestSideSuffix.toUtf8().size());
    // The cut gives the name a new ending, so the result is sanitised a second time.
    if (base.toUtf8().size() > room) base = sanitizeFileName(truncateUtf8(base, room));
    return base;
}

std::optional<QString> srtFromCaptionLines(const std::vector<CaptionLine>& lines) {
    // No lines means no subtitle text at all, not an empty one; writeTextSideFiles relies on this
    // to leave the file out.
    if (lines.empty()) return std::nullopt;
    QString out;
    int number = 1;
    for (const CaptionLine& line : lines) {
        QStringList words;
        for (const CaptionWord& word : line.words) words << word.text;
        // SubRip cues are numbered from 1, have a comma before the milliseconds and end with a
        // blank line. The words of a line are joined by single spaces into one row of text.
        out += QString::number(number++) + QLatin1Char('\n') + formatSubtitleTime(line.startMs(), QLatin1Char(',')) +
               QStringLiteral(" --> ") + formatSubtitleTime(line.endMs(), QLatin1Char(',')) + QLatin1Char('\n') +
               words.join(QLatin1Char(' ')) + QStringLiteral("\n\n");
    }
    return out;
}

QString buildCaptionText(const std::optional<QString>& postTitle, const std::optional<QString>& postCaption,
                         const std::optional<QString>& hashtags) {
    QStringList parts;
    // Loops over pointers, so the optionals are not copied. Missing and empty parts are both
    // skipped, which avoids stray separators: title "A", no caption and hashtags "#b" give "A", a
    // blank line and "#b".
    for (const auto* part : {&postTitle, &postCaption, &hashtags}) {
        if (*part && !(*part)->isEmpty()) parts << **part;
    }
    return parts.join(QStringLiteral("\n\n"));
}

QString mimeTypeForPath(const QString& path) {
    // Goes by the name alone, in any letter case. The four endings are those exportReel writes,
    // with ".caption.txt" matching as ".txt"; other names get the general binary type.
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".mp4"))) return QStringLiteral("video/mp4");
    if (lower.endsWith(QLatin1String(".jpg"))) return QStringLiteral("image/jpeg");
    if (lower.endsWith(QLatin1String(".srt"))) return QStringLiteral("application/x-subrip");
    if (lower.endsWith(QLatin1String(".txt"))) return QStringLiteral("text/plain");
    return QStringLiteral("application/octet-stream");
}

const Provider<ExportsRepository> exportsRepositoryProvider(QStringLiteral("exportsRepositoryProvider"),
                                                            [](ProviderRef& ref) {
    return std::make_shared<ExportsRepository>(ref.watch(databaseProvider).get());
});

const Provider<QFuture<std::shared_ptr<PublishService>>> publishServiceProvider(
    QStringLiteral("publishServiceProvider"), [](ProviderRef& ref) {
        PublishService::Services services;
        services.database = ref.watch(databaseProvider);
        services.projects = ref.watch(projectRepositoryProvider);
        services.reels = ref.watch(reelRepositoryProvider);
        services.transcripts = ref.watch(transcriptRepositoryProvider);
        services.exports = ref.watch(exportsRepositoryProvider);
        services.renderer = ref.watch(renderServiceProvider);
        services.ffmpeg = ref.watch(ffmpegServiceProvider);
        // Handed over as a plain pointer, so the service does not keep the queue alive;
        // publishReels tests it before use.
        services.jobs = ref.read(jobQueueProvider).get();
        services.notifications = ref.watch(notificationsProvider);
        services.jobRecordsDir = exportJobRecordsDir(ref.watch(appPathsProvider)->supportDir);
        ProviderContainer* container = &ref.container();
        // The sweep is looked up when a job starts, not when the service is built. The lambda
        // holds a bare pointer, so the container must outlive the jobs that call it.
        services.ready = [container] { return container->read(exportLeftoverSweepProvider)->whenDone(); };
        const std::shared_ptr<QFuture<std::shared_ptr<DriveConnection>>> drive = ref.watch(driveConnectionProvider);
        // The service exists only once the Drive attempt has ended, well or badly. The lambda is
        // mutable so that it can move its copy of the services into the new object.
        return std::make_shared<QFuture<std::shared_ptr<PublishService>>>(
            observeFuture(*drive, ui()).then(ui(), [services](QFuture<std::shared_ptr<DriveConnection>> done) mutable {
                // A Drive connection that could not be made leaves the service without one: exports
                // still render, and an upload, backup or restore asks to sign in.
                try {
                    done.waitForFinished();  // rethrows a failure
                    // A future without a result, such as a cancelled one, leaves `drive` unset
                    // just as a failure does, and the methods that need Drive test for that.
                    if (done.resultCount() > 0) services.drive = done.result();
                } catch (...) {
                    logger().warning(QStringLiteral("No Drive connection"), describeCurrentError());
                }
                return std::make_shared<PublishService>(std::move(services));
            }));
    });

}  // namespace cutloom
