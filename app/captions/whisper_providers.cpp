/*
 * Wires the whisper store, command line tool and service into the provider graph and starts
 * automatic transcription of an asset. The store and the service depend on settings and are
 * invalidated when the setting they use changes: the base address for the store, the render
 * priority for the service. The service also watches the store. autoTranscribeAsset takes both
 * from the container and queues a job only if a model is on disk.
 */
#include "app/captions/whisper_providers.h"

#include "app/captions/whisper_storage.h"
#include "app/core/core_providers.h"
#include "app/core/web_address.h"
#include "app/data/app_settings.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/l10n/catalogue_texts.h"
#include "app/tools/job_queue.h"
#include "app/tools/tool_providers.h"

#include <QCoreApplication>
#include <QDir>

namespace cutloom {

const Provider<WhisperModelStore> whisperModelStoreProvider(QStringLiteral("whisperModelStoreProvider"), [](ProviderRef& ref) {
    const AppPaths paths = *ref.read(appPathsProvider);
    auto settings = ref.watch(shellSettingsProvider);
    invalidateOnSetting(ref, settings, setting_keys::whisperModelBaseUrl, QStringLiteral("whisperModelStoreProvider"));
    WhisperModelStore::Config c;
    QString host = settings->value(QLatin1String(setting_keys::whisperModelBaseUrl)).trimmed();
    // Model files are downloaded from here and loaded as they come: https, or plain http only to a
    // mirror on this machine.
    if (!host.isEmpty() && isSafeEndpoint(QUrl(host))) {
        // whisperModelUrl appends the file name directly, so a missing final slash is added here.
        if (!host.endsWith(QLatin1Char('/'))) host += QLatin1Char('/');
        c.baseUrl = host;
    }
    c.executableModelsFolder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("models"));
    c.supportModelsFolder = paths.modelsDir();
    c.workingModelsFolder = QDir::current().filePath(QStringLiteral("third_party/models"));
    // The store gets a bare pointer and does not own the client.
    c.client = ref.read(httpClientProvider).get();
    return std::make_shared<WhisperModelStore>(c);
});

QString whisperModelDownloadTitle(WhisperModel model) {
    return currentText(whisperModelDownloadJobTitle(model));
}

CatalogueText whisperModelDownloadJobTitle(WhisperModel model) {
    return catalogueText(&AppLocalizations::whisperModelName, QString::fromUtf8(info(model).label));
}

const Provider<WhisperCli> whisperCliProvider(QStringLiteral("whisperCliProvider"), [](ProviderRef& ref) {
    return std::make_shared<WhisperCli>(ref.watch(toolLocatorProvider));
});

const Provider<WhisperService> whisperServiceProvider(QStringLiteral("whisperServiceProvider"), [](ProviderRef& ref) {
    auto settings = ref.watch(shellSettingsProvider);
    invalidateOnSetting(ref, settings, setting_keys::renderPriority, QStringLiteral("whisperServiceProvider"));
    // Read once, when the service is built, so a changed priority takes effect through the
    // invalidation above.
    const ProcessPriority priority = typedSettings(*settings, {setting_keys::renderPriority}).renderPriority;
    return std::make_shared<WhisperService>(
        priority, whisperStorage(ref.watch(projectRepositoryProvider), ref.watch(transcriptRepositoryProvider)),
        ref.watch(ffmpegServiceProvider), ref.watch(whisperCliProvider), ref.watch(whisperModelStoreProvider),
        ref.read(jobQueueProvider).get());
});

// Uses the preferred model if it is installed, otherwise another installed one.
void autoTranscribeAsset(ProviderContainer& container, const MediaAsset& asset) {
    auto models = container.read(whisperModelStoreProvider);
    const AppSettings settings =
        typedSettings(*container.read(shellSettingsProvider), {setting_keys::whisperModel, setting_keys::whisperLanguage});
    const WhisperModel model = models->pickInstalled(settings.whisperModel);
    // pickInstalled returns the preferred model even when nothing is installed, so without this
    // check a job would be queued for a missing file. In that case the function ends silently.
    if (models->stateOf(model) != ModelState::installed) return;
    // The transcription is a job of its own; its failure shows on that job.
    container.read(whisperServiceProvider)->enqueueTranscription(asset, settings.whisperLanguage, model);
}

}  // namespace cutloom
