/*
 * Defines two constants whose factories each build a family around one loader; the loader itself
 * runs later, when a path is watched.
 */
#include "app/tools/media_file_providers.h"

namespace cutloom {

const Provider<WaveformFileFamily> waveformFileProvider(QStringLiteral("waveformFileProvider"), [](ProviderRef&) {
    return std::make_shared<WaveformFileFamily>(&loadWaveformFile);
});

const Provider<StripImageFamily> stripImageProvider(QStringLiteral("stripImageProvider"), [](ProviderRef&) {
    return std::make_shared<StripImageFamily>(&loadStripImage);
});

}  // namespace cutloom
