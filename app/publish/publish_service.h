#pragma once
// The publish run and the Drive backups of projects.
//
// publishReels turns an export request into one `render` job per reel: the render with the
// request's preset, the optional thumbnail, SRT and post text next to it, the exports row, the
// optional upload of all these files into "Clipvane/<project>" on the user's Drive, and a desktop
// notification at the end. backupProject writes the project archive to Drive as "project.json";
// restoreProjectBackup reads one back into the database.
//
// UI thread: every step runs as asynchronous work on the event loop; the render runs FFmpeg as a
// child process, database work runs on the database worker.

#include "app/captions/caption_lines.h"
#include "app/core/provider_container.h"
#include "app/model/reel_draft.h"
#include "app/publish/export_preset.h"
#include "app/publish/project_archive.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace cutloom {

class AppDatabase;
class DriveConnection;
class ExportsRepository;
class FfmpegService;
class JobContext;
class JobQueue;
class Notifications;
class ProjectRepository;
class ReelRepository;
class RenderService;
class TranscriptRepository;

// What the export dialog hands to the publish run.
struct ExportRequest {
    ExportPreset preset;
    bool keepLocalCopy = true;
    std::optional<QString> outputDir;  // none: the project's "renders" folder
    bool uploadToDrive = false;
    bool deleteLocalAfterUpload = false;
    bool withThumbnail = false;
    bool withSrt = false;
    bool withCaptionText = false;
    QString namePattern = QStringLiteral("{reel}_{date}");
    bool operator==(const ExportRequest&) const = default;
};

class PublishService {
public:
    struct Services {
        std::shared_ptr<AppDatabase> database;
        std::shared_ptr<ProjectRepository> projects;
        std::shared_ptr<ReelRepository> reels;
        std::shared_ptr<TranscriptRepository> transcripts;
        std::shared_ptr<ExportsRepository> exports;
        std::shared_ptr<const RenderService> renderer;
        std::shared_ptr<const FfmpegService> ffmpeg;
        QPointer<JobQueue> jobs;
        std::shared_ptr<Notifications> notifications;
        std::shared_ptr<DriveConnection> drive;  // null while nobody is signed in to Google
        // Where a reel's job keeps its record while it runs (see export_job_records.h); none: no record.
        QString jobRecordsDir;
        // What a reel's job waits for before it starts; none: it starts at once.
        std::function<QFuture<void>()> ready;
    };
    explicit PublishService(Services services);

    // One job per reel; completes when every job's completion has (whatever its outcome). Each job's
    // record is written as it is queued and goes when the job ends in any way
    // (exportRecordWhileQueued), so that an export still waiting its turn when the application dies
    // is shown as stopped at the next start too.
    QFuture<void> publishReels(const QList<ReelDraft>& reels, const ExportRequest& request) const;
    // The body of one reel's job; the job's result is the rendered video's path. Its record is kept
    // by the queuing of the job, not here.
    QFuture<void> runReelJob(const ReelDraft& reel, const ExportRequest& request, const JobContext& job) const;
    // runReelJob of the reel as it is stored now; fails when it is gone.
    QFuture<void> exportAgain(const JobContext& job, const QString& reelId, const ExportRequest& request) const;

    // The SRT text of the reel's captions over its sources' transcripts (numbered cues, times on the
    // reel's output timeline), or none when no source has a transcript or no caption line results.
    QFuture<std::optional<QString>> buildReelSrt(const ReelDraft& reel) const;

    // Writes the project's archive to "Clipvane/<project name>/project.json" on Drive.
    QFuture<void> backupProject(const QString& projectId) const;
    // Downloads the backup and restores it; fails with RestoreConflict when the local project changed
    // later than the backup and `overwrite` is false.
    QFuture<ProjectArchive> restoreProjectBackup(const QString& fileId, const QString& workFolder,
                                                 bool overwrite = false) const;

    const Services& services() const { return services_; }

private:
    QFuture<void> exportReel(const ReelDraft& reel, const ExportRequest& request, const JobContext& job) const;

    Services services_;
};

// The base name of the output files: "{project}", "{reel}", "{date}" (yyyyMMdd-HHmm of `time`) and
// "{preset}" replaced in that order, "#" removed, made safe as a file name.
QString buildExportFileName(const QString& pattern, const QDateTime& time, const QString& presetId,
                            const QString& projectName, const QString& reelTitle);
// The SRT text of caption lines: number, "start --> end" (hh:mm:ss,mmm), the words joined by blanks,
// an empty line; none for no lines.
std::optional<QString> srtFromCaptionLines(const std::vector<CaptionLine>& lines);
// The post title, caption and hashtags that are not empty, joined by an empty line.
QString buildCaptionText(const std::optional<QString>& postTitle, const std::optional<QString>& postCaption,
                         const std::optional<QString>& hashtags);
// "video/mp4", "image/jpeg", "application/x-subrip", "text/plain", else "application/octet-stream".
QString mimeTypeForPath(const QString& path);

// Created once driveConnectionProvider has a value; rebuilt with it.
extern const Provider<QFuture<std::shared_ptr<PublishService>>> publishServiceProvider;
extern const Provider<ExportsRepository> exportsRepositoryProvider;

}  // namespace cutloom
