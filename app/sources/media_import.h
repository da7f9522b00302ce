#pragma once
// MediaImport brings sources into a project and prepares them for editing: local files (registered
// in place or copied into the project's "source" folder), files from Google Drive and links
// downloaded with yt-dlp. A source is a `media_assets` row as soon as it is known; its analyze job
// then probes it and makes the derived files (thumbnail, filmstrip, waveform peaks, 540p proxy) in
// the project's "cache" folder, reads subtitles that came with a download and hands the asset over
// to transcription when asked.
//
// All long work runs as jobs of the JobQueue on the UI thread's event loop; the calls here only add
// rows and enqueue. Every derived file is written under a temporary name and renamed into place
// only when its step succeeded; only then is its column set. Never blocks the UI thread.

#include "app/data/project_repository.h"
#include "app/data/rows.h"
#include "app/data/transcript_repository.h"
#include "app/model/enums.h"
#include "app/core/app_paths.h"
#include "app/core/cancel_token.h"
#include "app/core/file_name.h"
#include "app/publish/drive_connection.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/media_files.h"
#include "app/tools/yt_dlp_service.h"

#include <QFuture>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace cutloom {

class AssetActivity;
class JobContext;
class JobQueue;

// The language part of "clip.en.vtt" ("en"); none for "clip.vtt".
std::optional<QString> subtitleLangFromFileName(const QString& path);
// Whether an asset with these display sizes gets a proxy (both sides above 1080).
bool proxyDue(bool autoProxy, std::optional<qint64> width, std::optional<qint64> height);
// Frame-grab time of the thumbnail: a tenth of the duration, within 0..10 s.
qint64 thumbnailTimeMs(qint64 durationMs);
// The arguments of the 540p proxy encode (before the progress options FFmpeg runs add).
QStringList proxyArgs(const QString& source, const QString& target, VideoEncoder encoder);

class MediaImport {
public:
    struct Config {
        std::shared_ptr<ProjectRepository> projects;
        std::shared_ptr<TranscriptRepository> transcripts;
        std::shared_ptr<const FfmpegService> ffmpeg;
        std::shared_ptr<const YtDlpService> ytDlp;
        QPointer<JobQueue> jobs;
        QList<VideoEncoder> encoderOrder;
        // Waits for the capability probe; gives the encoder order (empty when none works).
        std::function<QFuture<QList<VideoEncoder>>()> fetchEncoderOrder;
        bool autoProxy = true;
        // Starts the transcription of an asset (does not wait for it).
        std::function<void(const MediaAsset&)> autoTranscribeHook;
        // Free space of a folder's drive; freeDiskBytes by default.
        std::function<std::optional<qint64>(const QString&)> freeBytes;
        // Where the copy and analyze jobs say what they are doing to each source (none: not said).
        std::shared_ptr<AssetActivity> activity;
        // The copy's write of one chunk; the plain write by default.
        CopyChunkWriter copyWriter;
    };

    explicit MediaImport(Config config);

    // Adds one row per supported path (in order) and enqueues its copy or analyze job.
    QFuture<QList<MediaAsset>> importLocalMediaFiles(const Project& project, const QStringList& paths, bool copy,
                                                     bool autoTranscribe = false) const;
    // The completion of the analyze job.
    QFuture<void> enqueueAnalyze(const MediaAsset& asset, bool autoTranscribe = false) const;
    // The copy of a copied source (from its `sourceRef` to its `localPath`), then its analysis; the
    // completion of the copy job. With `failedBefore` (its name could not be reserved) the job fails
    // with that failure at once, so that it shows as the copy's.
    QFuture<void> enqueueCopy(const MediaAsset& asset, bool autoTranscribe = false,
                              std::exception_ptr failedBefore = nullptr) const;
    // A source's retry after a failure: the copy again when the source was copied into the project
    // and its copy is not there, else the analysis again.
    QFuture<void> retryImport(const MediaAsset& asset) const;

    QFuture<VideoInfo> fetchLinkInfo(const QString& url, const std::optional<QString>& cookiesFromBrowser) const;
    QFuture<void> enqueueLinkDownload(const Project& project, const QString& url,
                                      const std::optional<QString>& cookiesFromBrowser, DownloadQuality quality,
                                      const QString& title, bool autoTranscribe) const;
    // The Drive import's job: titled with the file's name; downloads through the signed-in Drive.
    QFuture<void> enqueueDriveDownload(const Project& project, const DriveConnection& drive, const DriveFileEntry& file,
                                       bool autoTranscribe) const;

    // Job bodies (also run directly by tests).
    QFuture<void> analyzeJob(const JobContext& job, const MediaAsset& asset, bool autoTranscribe) const;
    QFuture<void> linkDownloadJob(const JobContext& job, const Project& project, const QString& url,
                                  const std::optional<QString>& cookiesFromBrowser, DownloadQuality quality,
                                  const QString& title, bool autoTranscribe) const;
    QFuture<void> driveDownloadJob(const JobContext& job, const Project& project, const DriveConnection& drive,
                                   const DriveFileEntry& file, bool autoTranscribe) const;

    // Throws ValidationFailure when 1 GiB or less is free on the folder's drive.
    void ensureFreeSpace(const QString& folder) const;

    const Config& config() const { return config_; }

private:
    Config config_;
};

}  // namespace cutloom
