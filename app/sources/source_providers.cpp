/*
 * Assembles the MediaImport a container hands out from the container's services, the current
 * settings and callbacks that lead back into the container.
 */
#include "app/sources/source_providers.h"

#include "app/captions/whisper_providers.h"
#include "app/data/app_settings.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/sources/asset_activity.h"
#include "app/tools/job_queue.h"
#include "app/tools/tool_providers.h"

namespace cutloom {

const Provider<MediaImport> mediaImportProvider(QStringLiteral("mediaImportProvider"), [](ProviderRef& ref) {
    auto settings = ref.watch(shellSettingsProvider);
    invalidateOnSetting(ref, settings, setting_keys::autoProxy, QStringLiteral("mediaImportProvider"));
    // The callbacks run long after this function has returned, so they capture the container
    // instead of the function's `ref` parameter. The container has to outlive the MediaImport.
    ProviderContainer* container = &ref.container();
    MediaImport::Config c;
    c.projects = ref.watch(projectRepositoryProvider);
    c.transcripts = ref.watch(transcriptRepositoryProvider);
    c.ffmpeg = ref.watch(ffmpegServiceProvider);
    c.ytDlp = ref.watch(ytDlpServiceProvider);
    // Config holds the queue in a QPointer, so the MediaImport does not own it and sees null after
    // its destruction.
    c.jobs = ref.read(jobQueueProvider).get();
    c.encoderOrder = *ref.watch(encoderOrderProvider);
    c.fetchEncoderOrder = [container] { return fetchEncoderOrder(*container); };
    c.autoProxy = typedSettings(*settings, {setting_keys::autoProxy}).autoProxy;
    c.autoTranscribeHook = [container](const MediaAsset& asset) { autoTranscribeAsset(*container, asset); };
    c.activity = ref.read(assetActivityProvider);
    return std::make_shared<MediaImport>(std::move(c));
});

}  // namespace cutloom
