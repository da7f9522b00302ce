#pragma once
// Waveform peaks: one unsigned byte per fiftieth of a second of sound (0 silence, 255 full scale),
// stored in ".wave" files (a little-endian 32-bit peaks-per-second header, then the peaks), and a
// cache of such files keyed by the media file's path, size and modification time.
//
// Decoding and computing are pure functions; WaveformCache does its file work off the UI thread.

#include <QByteArray>
#include <QByteArrayView>
#include <QFuture>
#include <QImage>
#include <QString>
#include <memory>
#include <optional>

namespace cutloom {

class FfmpegService;

struct WaveformPeaks {
    int peaksPerSecond = 50;
    QByteArray peaks;

    QByteArray encode() const;
    static WaveformPeaks decode(const QByteArray& bytes);
    // The loudest peak of [fromMs, toMs) as 0..1 (the peaks that the span touches); 0 for an empty
    // span or no peaks.
    double maxPeakBetween(qint64 fromMs, qint64 toMs) const;
    bool operator==(const WaveformPeaks&) const = default;
};

// From 16-bit signed little-endian mono PCM at 4000 Hz: one peak per 80 samples (a last odd byte
// is ignored).
WaveformPeaks computeWaveformPeaks(QByteArrayView pcm);

// SHA-1 (hex) of "path|size|yyyy-MM-dd HH:mm:ss.zzz[uuu]" (local modification time).
QString waveformCacheKey(const QString& mediaPath);

// The peaks of a ".wave" file; none when it does not exist or cannot be read.
std::optional<WaveformPeaks> readWaveformFile(const QString& path);
QFuture<std::optional<WaveformPeaks>> loadWaveformFile(const QString& path);
// The picture of an image file (a filmstrip); none when it does not exist or does not decode.
QFuture<std::optional<QImage>> loadStripImage(const QString& path);

// Copies share one record of the builds under way and of the builds that failed. peaksFor and
// forgetFailure are called on the UI thread (FFmpeg's process is served by its event loop); the file
// work runs on the thread pool.
class WaveformCache {
public:
    // `cacheFolder` is the application-support "cache/waves" folder.
    WaveformCache(std::shared_ptr<const FfmpegService> ffmpeg, QString cacheFolder);

    // The stored waveform when it exists, else the cached one for the media file, else made now into
    // the cache with FFmpeg; none when the media file is missing or FFmpeg fails.
    //
    // One FFmpeg run per cache file: a call that needs a cache file already being made waits for
    // that run. A media file whose build failed is not built again (none at once) until
    // forgetFailure, or until the file changes (its size or modification time, and so its key).
    QFuture<std::optional<WaveformPeaks>> peaksFor(const std::optional<QString>& storedPath,
                                                   const QString& mediaPath) const;
    QString cacheFileFor(const QString& mediaPath) const;
    // Lets the next peaksFor of the media file try FFmpeg again after a failed build.
    void forgetFailure(const QString& mediaPath) const;

private:
    struct Builds;
    std::shared_ptr<const FfmpegService> ffmpeg_;
    QString folder_;
    std::shared_ptr<Builds> builds_;
};

}  // namespace cutloom
