#pragma once
// The readiness summary of the outside tools that the set-up screen, the start-up gate and the
// download settings show: FFmpeg and ffprobe, whisper-cli with an installed model, yt-dlp and a
// working encoder. It reads the tools' and the transcription's providers, so it sits above both.
//
// UI thread only.

#include "app/captions/whisper_model_store.h"
#include "app/core/provider_container.h"
#include "app/model/enums.h"
#include "app/tools/tool_locator.h"
#include "app/tools/tool_providers.h"

#include <QList>
#include <QObject>
#include <optional>

namespace cutloom {

struct ToolsStatus {
    bool ffmpegReady = false;  // FFmpeg and ffprobe found
    bool whisperFound = false;
    bool ytDlpFound = false;
    bool modelInstalled = false;
    FfmpegCapabilitiesState::Phase encoderPhase = FfmpegCapabilitiesState::Phase::loading;
    std::optional<QList<VideoEncoder>> hardwareEncoders;

    // A list is known (now or from an earlier probe) and it is not empty.
    bool hasHardwareEncoder() const { return hardwareEncoders && !hardwareEncoders->isEmpty(); }
    bool isReady() const { return ffmpegReady && whisperFound && ytDlpFound && modelInstalled && hasHardwareEncoder(); }
    bool operator==(const ToolsStatus&) const = default;
};

ToolsStatus computeToolsStatus(const ToolLocator& locator, const WhisperModelStore& models, WhisperModel chosen,
                               const FfmpegCapabilitiesState& capabilities);

// The current status, recomputed whenever the settings, the job queue or the capability probe change.
class ToolsStatusModel : public QObject {
    Q_OBJECT
public:
    explicit ToolsStatusModel(ProviderContainer& container, QObject* parent = nullptr);
    const ToolsStatus& status() const { return status_; }
    // Reads every input again; emits changed() when the status differs.
    void refresh();

Q_SIGNALS:
    void changed();

private:
    ProviderContainer& container_;
    ToolsStatus status_;
    bool pending_ = false;
    void scheduleRefresh();
};

extern const Provider<ToolsStatusModel> toolsStatusProvider;

}  // namespace cutloom
