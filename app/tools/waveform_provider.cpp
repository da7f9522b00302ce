/*
 * Waveforms are shared per pair of stored path and media path: the family asks the cache once for
 * a key's peaks, and the provider ties that cache to the current FFmpeg service.
 */
#include "app/tools/waveform_provider.h"

#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/tools/tool_providers.h"

#include <QDir>

namespace cutloom {

size_t qHash(const WaveformKey& key, size_t seed) noexcept {
    // A missing stored path hashes apart from an empty one.
    return qHashMulti(seed, key.storedPath.has_value(), key.storedPath.value_or(QString()), key.mediaPath);
}

WaveformFamily::WaveformFamily(WaveformCache cache)
    : cache_(cache),
      members_(
          [cache](const WaveformKey& key) { return cache.peaksFor(key.storedPath, key.mediaPath); },
          RereadEmpty::onlyOnInvalidate) {}

// The failure must be forgotten first, or the new read would be answered none from the record.
// cache_ and the copy in the loader share that record.
void WaveformFamily::invalidate(const WaveformKey& key) {
    cache_.forgetFailure(key.mediaPath);
    members_.invalidate(key);
}

const Provider<WaveformFamily> waveformProvider(QStringLiteral("waveformProvider"), [](ProviderRef& ref) {
    // The folder is only read, while the FFmpeg service is watched: a new service brings a new
    // family with an empty record of failures.
    const QString folder = QDir(ref.read(appPathsProvider)->supportDir).filePath(QStringLiteral("cache/waves"));
    return std::make_shared<WaveformFamily>(WaveformCache(ref.watch(ffmpegServiceProvider), folder));
});

}  // namespace cutloom
