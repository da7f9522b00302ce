#pragma once
// The long-lived objects of the tools subsystem in the provider container, and what the set-up
// screen, the start-up gate and the settings share about the outside tools: the capability probe,
// the version probes of the six programs, saveToolOverride (writer of the `binary_overrides`
// setting) and the progress forwarder of download jobs. The encoder order built over them is here
// too; transcription (app/captions/whisper_providers.h), media import
// (app/sources/source_providers.h) and the readiness summary (app/settings/tools_status.h) live
// with their own subsystems.
//
// UI thread only. The probes run their program through ProcessRunner and never block.

#include "app/core/provider_container.h"
#include "app/tools/audio_library_service.h"
#include "app/tools/download_progress.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/power_hold.h"
#include "app/tools/process_runner.h"
#include "app/tools/tool_locator.h"
#include "app/tools/yt_dlp_service.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>

namespace cutloom {

class JobContext;
class ShellSettings;

// The hardware-encoder list of the FFmpeg capability probe as an asynchronous value: loading, data
// or error. A list from an earlier probe is kept while a new probe runs and after it failed.
class FfmpegCapabilitiesState : public QObject {
    Q_OBJECT
public:
    enum class Phase { loading, data, error };
    // `probe` runs one capability probe; none leaves the state loading.
    explicit FfmpegCapabilitiesState(std::function<QFuture<FfmpegCapabilities>()> probe = {}, QObject* parent = nullptr);

    Phase phase() const { return phase_; }
    const std::optional<QList<VideoEncoder>>& encoders() const { return encoders_; }
    const std::optional<FfmpegCapabilities>& capabilities() const { return capabilities_; }
    // The display text of the last probe's failure (error phase only).
    const QString& errorText() const { return errorText_; }
    // Starts a probe (the previous list stays until the answer).
    void reprobe();
    // Sets the answer directly (tests, and a probe answered elsewhere).
    void setResult(const FfmpegCapabilities& capabilities);
    void setFailed(const QString& errorText = QString());

Q_SIGNALS:
    void changed();

private:
    std::function<QFuture<FfmpegCapabilities>()> probe_;
    Phase phase_ = Phase::loading;
    std::optional<QList<VideoEncoder>> encoders_;
    std::optional<FfmpegCapabilities> capabilities_;
    QString errorText_;
    int generation_ = 0;
};

// Version probes: the executable from ToolLocator::require, run through ProcessRunner.
QFuture<QString> readFfmpegVersionLine(const ToolLocator& locator, Tool tool, ProcessRunner runner = {});
QFuture<QString> readWhisperStatus(const ToolLocator& locator, ProcessRunner runner = {});
QFuture<QString> readYtDlpVersion(const ToolLocator& locator, ProcessRunner runner = {});
QFuture<QString> readFacetrackVersion(const ToolLocator& locator, ProcessRunner runner = {});
QFuture<QString> readSegmentToolVersion(const ToolLocator& locator, ProcessRunner runner = {});
// Whether whisper-cli's help output shows it works ("usage", case-sensitive).
bool whisperHelpLooksRight(const QString& output);

// The overrides with `tool` set to `path` (or removed when none or empty).
std::map<Tool, QString> withToolOverride(std::map<Tool, QString> overrides, Tool tool, const std::optional<QString>& path);
// Stores the changed overrides as `binary_overrides` (removed when empty).
QFuture<void> saveToolOverride(ShellSettings& settings, Tool tool, const std::optional<QString>& path);

// Forwards a download's fraction (none when the total is unknown) to the job, without a message.
void reportDownloadFraction(const JobContext& job, const DownloadProgress& progress);

extern const Provider<ToolLocator> toolLocatorProvider;
extern const Provider<FfmpegService> ffmpegServiceProvider;
extern const Provider<YtDlpService> ytDlpServiceProvider;
// The audio library import over audioLibraryRepositoryProvider and ffmpegServiceProvider, copying
// into the `audio` folder of appPathsProvider's application-support folder.
extern const Provider<AudioLibraryService> audioLibraryServiceProvider;
extern const Provider<FfmpegCapabilitiesState> ffmpegCapabilitiesProvider;
extern const Provider<YtDlpUpdater> ytDlpUpdaterProvider;
// The version of the newest yt-dlp release (its tag), none when it cannot be learnt. Asked once, when
// first read; an invalidation asks again. Readers follow it through observeFuture.
extern const Provider<QFuture<std::optional<QString>>> latestYtDlpVersionProvider;

// True only when the installed yt-dlp's version (its "--version" output, trimmed) and the newest
// release's version are both known and equal.
bool ytDlpUpToDate(const std::optional<QString>& installed, const std::optional<QString>& newest);

// ytDlpUpToDate of the installed version and the newest one, false until both have answered.
class YtDlpUpToDate : public QObject {
    Q_OBJECT
public:
    YtDlpUpToDate(QFuture<std::optional<QString>> installed, QFuture<std::optional<QString>> newest,
                  QObject* parent = nullptr);
    bool value() const { return ytDlpUpToDate(installed_, newest_); }

Q_SIGNALS:
    // One of the two versions became known.
    void changed();

private:
    std::optional<QString> installed_;
    std::optional<QString> newest_;
};
// Over the yt-dlp member of toolVersionProvider and latestYtDlpVersionProvider; made again when
// either is (a changed yt-dlp makes a new locator, and with it a new version family).
extern const Provider<YtDlpUpToDate> ytDlpUpToDateProvider;

// The encoders in the order to try: preferEncoder of the `video_encoder` setting and the probe's
// working hardware encoders (none yet while the first probe runs). Made again when either changes.
using EncoderOrder = QList<VideoEncoder>;
extern const Provider<EncoderOrder> encoderOrderProvider;
// Waits for the capability probe (now, when it has answered) and gives preferEncoder of the
// `video_encoder` setting and the probe's list; read at the moment it runs, never watched. A probe
// that failed or a container that went away answers with what is known (possibly nothing).
QFuture<QList<VideoEncoder>> fetchEncoderOrder(ProviderContainer& container);
// The folder the power sources are read from ("/sys/class/power_supply"; tests point it elsewhere).
extern const Provider<QString> powerSupplyRootProvider;
// The render hold on battery power over the job queue (read once): polling while the setting
// `render_pause_on_battery` is on, nothing while it is off. Made again when that setting changes
// (the disposal releases any hold); the root view reads it for the whole run.
extern const Provider<PowerHold> powerHoldProvider;

}  // namespace cutloom
