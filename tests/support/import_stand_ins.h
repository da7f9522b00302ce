#pragma once
// What the media import needs around it in screen suites that import for real: an encoder order
// (software x264, no probe) and a whisper model store in the suite's own folder that never downloads.

#include "app/captions/whisper_model_store.h"
#include "app/core/core_providers.h"
#include "app/core/provider_container.h"
#include "app/tools/tool_providers.h"
#include "app/captions/whisper_providers.h"

#include <QString>
#include <memory>

namespace cutloom::test {

inline void installImportStandIns(ProviderContainer& container, const QString& modelsFolder) {
    auto caps = std::make_shared<FfmpegCapabilitiesState>();
    FfmpegCapabilities found;
    found.hardwareEncoders = {VideoEncoder::x264};
    caps->setResult(found);
    container.overrideWith(ffmpegCapabilitiesProvider, caps);
    container.overrideRecipe(whisperModelStoreProvider, [modelsFolder](ProviderRef& ref) {
        WhisperModelStore::Config c;
        c.supportModelsFolder = modelsFolder;
        c.client = ref.read(httpClientProvider).get();
        c.baseUrl = QStringLiteral("http://127.0.0.1:9/");
        return std::make_shared<WhisperModelStore>(c);
    });
}

}  // namespace cutloom::test
