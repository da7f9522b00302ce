#pragma once
// The waveforms the editor draws in its timeline clips: one family member per pair (stored waveform
// path, media path), whose value is the peaks of the stored ".wave" file when it exists, else those
// of the cache file made for the media file (WaveformCache, under application support
// "cache/waves"), made with FFmpeg on first need; none when the media file is missing or FFmpeg
// fails.
//
// A member is made on the first watch of its key and lives while someone holds it; every watch of a
// live key gets that member, so several tiles of one clip share one value and one FFmpeg run (the
// cache also joins a watch that starts while another's run for the same file is still going). The
// value arrives on a later turn of the event loop with changed(). A value of none is kept: a new
// watch does not try again, and a failed FFmpeg build stays failed for new members too, until
// invalidate(key). UI thread only; the files are read and FFmpeg's output is decoded on the thread pool.

#include "app/core/provider_container.h"
#include "app/tools/media_file_providers.h"
#include "app/tools/waveform_peaks.h"

#include <QHashFunctions>
#include <QString>
#include <memory>
#include <optional>

namespace cutloom {

struct WaveformKey {
    std::optional<QString> storedPath;  // the asset's stored ".wave" file, when it has one
    QString mediaPath;
    bool operator==(const WaveformKey&) const = default;
};

size_t qHash(const WaveformKey& key, size_t seed = 0) noexcept;

class WaveformFamily {
public:
    using Member = KeyedMediaMember<WaveformKey, WaveformPeaks>;

    explicit WaveformFamily(WaveformCache cache);

    std::shared_ptr<Member> watch(const std::optional<QString>& storedPath, const QString& mediaPath) {
        return watch(WaveformKey{storedPath, mediaPath});
    }
    std::shared_ptr<Member> watch(const WaveformKey& key) { return members_.watch(key); }
    // Forgets a failed build of the key's media file and reads a live member's value again (FFmpeg
    // runs again when the stored and cached files are still missing).
    void invalidate(const WaveformKey& key);
    bool isAlive(const WaveformKey& key) const { return members_.isAlive(key); }
    const WaveformCache& cache() const { return cache_; }

private:
    WaveformCache cache_;
    KeyedMediaFamily<WaveformKey, WaveformPeaks> members_;
};

// Over ffmpegServiceProvider (made again with it) and appPathsProvider's application-support folder.
extern const Provider<WaveformFamily> waveformProvider;

}  // namespace cutloom
