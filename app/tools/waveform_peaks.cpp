/*
 * Sound becomes one byte per window of 80 samples, and those bytes travel through small cache
 * files to whoever draws or measures them. WaveformCache answers a request in two steps: a pool
 * thread looks for a stored or cached file, then the UI thread decides whether to load, join a
 * run, give up or start FFmpeg. That decision rests on the Builds record, which has no lock and so
 * must stay on the UI thread. The cache file's name carries the media file's state, so a changed
 * file simply leads to another name.
 */
#include "app/tools/waveform_peaks.h"

#include "app/core/checked_number.h"
#include "app/tools/ffmpeg_service.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPromise>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <sys/stat.h>

namespace cutloom {

QByteArray WaveformPeaks::encode() const {
    // Uninitialized is fine because the header and the peaks together fill every byte.
    QByteArray out(4 + peaks.size(), Qt::Uninitialized);
    qToLittleEndian<qint32>(peaksPerSecond, out.data());
    std::copy(peaks.cbegin(), peaks.cend(), out.begin() + 4);
    return out;
}

// Fewer than four bytes give the default rate and no peaks instead of an error. A rate of 0
// becomes 50; a negative one is kept, and maxPeakBetween answers 0 for it.
WaveformPeaks WaveformPeaks::decode(const QByteArray& bytes) {
    WaveformPeaks w;
    if (bytes.size() < 4) {
        return w;
    }
    const qint32 rate = qFromLittleEndian<qint32>(bytes.constData());
    w.peaksPerSecond = rate == 0 ? 50 : rate;
    w.peaks = bytes.mid(4);
    return w;
}

namespace {
// The peak byte of each loudest |sample| 0..32768: sqrt of the level, on 0..255.
const std::array<uchar, 32769>& peakBytes() {
    static const std::array<uchar, 32769> table = [] {
        std::array<uchar, 32769> t{};
        for (int m = 0; m <= 32768; ++m) {
            const double x = std::min(1.0, double(m) / 32767.0);
            t[m] = uchar(std::lround(std::sqrt(x) * 255.0));
        }
        return t;
    }();
    return table;
}

// The loudest |sample| of `n` little-endian 16-bit samples (-32768 counts as 32768).
int loudestSample(const char* data, qsizetype n) {
    qint16 hi = 0;
    qint16 lo = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const qint16 v = qFromLittleEndian<qint16>(data + 2 * i);
        hi = std::max(hi, v);
        lo = std::min(lo, v);
    }
    // Widened to int before the sign is turned, as 32768 does not fit in 16 bits.
    return std::max(int(hi), -int(lo));
}
}  // namespace

WaveformPeaks computeWaveformPeaks(QByteArrayView pcm) {
    constexpr qsizetype kWindow = 80;
    const qsizetype samples = pcm.size() / 2;
    // Rounded up so that a short last window gets a peak too: 200 samples give 3 peaks, two whole
    // windows and one of 40 samples. Empty input gives none.
    const qsizetype count = (samples + kWindow - 1) / kWindow;
    const std::array<uchar, 32769>& bytes = peakBytes();
    WaveformPeaks w;
    w.peaksPerSecond = 50;
    w.peaks.resize(count);
    char* out = w.peaks.data();
    const char* data = pcm.data();
    const qsizetype whole = samples / kWindow;
    // Whole windows with a fixed count, which the compiler unrolls and vectorises; then the rest.
    for (qsizetype j = 0; j < whole; ++j) {
        out[j] = char(bytes[loudestSample(data + 2 * j * kWindow, kWindow)]);
    }
    if (whole < count) {
        out[whole] = char(bytes[loudestSample(data + 2 * whole * kWindow, samples - whole * kWindow)]);
    }
    return w;
}

// The text that is hashed names files already on disk, so a change in its format makes every
// cached waveform be built anew. If stat fails, size and time stay 0 and a key still comes out.
QString waveformCacheKey(const QString& mediaPath) {
    struct stat st {};
    qint64 size = 0;
    qint64 seconds = 0;
    qint64 nanos = 0;
    if (::stat(QFile::encodeName(mediaPath).constData(), &st) == 0) {
        size = st.st_size;
        seconds = st.st_mtim.tv_sec;
        nanos = st.st_mtim.tv_nsec;
    }
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
    const qint64 micros = nanos / 1000;
    QString time = local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('.') +
                   QStringLiteral("%1").arg(micros / 1000, 3, 10, QLatin1Char('0'));
    // The last three digits appear only when they are not zero: 123456 microseconds give
    // ".123456", while 120000 give ".120". Anything finer than a microsecond is dropped.
    if (micros % 1000 != 0) {
        time += QStringLiteral("%1").arg(micros % 1000, 3, 10, QLatin1Char('0'));
    }
    const QString text = mediaPath + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') + time;
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

std::optional<WaveformPeaks> readWaveformFile(const QString& path) {
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return WaveformPeaks::decode(f.readAll());
}

QFuture<std::optional<WaveformPeaks>> loadWaveformFile(const QString& path) {
    return QtConcurrent::run([path] { return readWaveformFile(path); });
}

QFuture<std::optional<QImage>> loadStripImage(const QString& path) {
    // The path is captured by value because the work outlives this call. QImage, unlike QPixmap,
    // may be used off the UI thread.
    return QtConcurrent::run([path]() -> std::optional<QImage> {
        if (!QFileInfo::exists(path)) {
            return std::nullopt;
        }
        QImageReader reader(path);
        QImage image = reader.read();
        if (image.isNull()) {
            return std::nullopt;
        }
        return image;
    });
}

// The record that copies of one cache share; touched on the UI thread only.
struct WaveformCache::Builds {
    using Waiter = std::shared_ptr<QPromise<std::optional<WaveformPeaks>>>;
    // Cache file → everyone waiting for its FFmpeg run.
    QHash<QString, std::vector<Waiter>> running;
    // Cache files made by this cache (a lookup that started before one was written finds it here).
    QSet<QString> made;
    // Media path → the cache file whose build failed.
    QHash<QString, QString> failed;
};

WaveformCache::WaveformCache(std::shared_ptr<const FfmpegService> ffmpeg, QString cacheFolder)
    : ffmpeg_(std::move(ffmpeg)), folder_(std::move(cacheFolder)), builds_(std::make_shared<Builds>()) {}

QString WaveformCache::cacheFileFor(const QString& mediaPath) const {
    return QDir(folder_).filePath(waveformCacheKey(mediaPath) + QStringLiteral(".wave"));
}

void WaveformCache::forgetFailure(const QString& mediaPath) const { builds_->failed.remove(mediaPath); }

QFuture<std::optional<WaveformPeaks>> WaveformCache::peaksFor(const std::optional<QString>& storedPath,
                                                              const QString& mediaPath) const {
    using Result = std::optional<WaveformPeaks>;
    const std::optional<QString> stored = storedPath;
    // Step one, off the UI thread: a stored or cached file, or what has to be made.
    struct Lookup {
        Result peaks;
        bool mediaMissing = false;
        QString cacheFile;
    };
    // The copy keeps the FFmpeg service and the shared record alive until the steps below have
    // run, even if the cache object itself is gone.
    auto self = *this;
    return QtConcurrent::run([stored, mediaPath, self]() {
               Lookup l;
               // A stored file that has vanished or cannot be opened is no failure; the search
               // goes on with the cache.
               if (stored && QFileInfo::exists(*stored)) {
                   l.peaks = readWaveformFile(*stored);
                   if (l.peaks) return l;
               }
               if (!QFileInfo::exists(mediaPath)) {
                   l.mediaMissing = true;
                   return l;
               }
               l.cacheFile = self.cacheFileFor(mediaPath);
               l.peaks = readWaveformFile(l.cacheFile);
               if (!l.peaks) QDir().mkpath(self.folder_);
               return l;
           })
        // FFmpeg is started from the UI thread, which serves its process and owns the record of runs.
        .then(QCoreApplication::instance(), [self, mediaPath](Lookup l) -> QFuture<Result> {
            if (l.peaks || l.mediaMissing || !self.ffmpeg_) {
                return QtFuture::makeReadyFuture(Result(l.peaks));
            }
            Builds& builds = *self.builds_;
            if (builds.made.contains(l.cacheFile)) return loadWaveformFile(l.cacheFile);
            // The failure is compared by cache file, so a media file changed since then has a new
            // name, does not match and is built again.
            if (builds.failed.value(mediaPath) == l.cacheFile) return QtFuture::makeReadyFuture(Result());

            auto waiter = std::make_shared<QPromise<Result>>();
            waiter->start();
            QFuture<Result> answer = waiter->future();
            if (auto running = builds.running.find(l.cacheFile); running != builds.running.end()) {
                running->push_back(std::move(waiter));
                return answer;
            }
            // Entered before FFmpeg is started, so the handler below finds the waiter however soon
            // the run ends.
            builds.running.insert(l.cacheFile, {std::move(waiter)});
            self.ffmpeg_->buildWaveform(mediaPath, l.cacheFile)
                .then(QCoreApplication::instance(),
                      [record = self.builds_, mediaPath, cacheFile = l.cacheFile](QFuture<WaveformPeaks> done) {
                          Result peaks;
                          try {
                              peaks = done.result();
                          } catch (...) {
                              // Any failure of the run gives none; nothing is logged.
                          }
                          if (peaks) {
                              record->made.insert(cacheFile);
                          } else {
                              record->failed.insert(mediaPath, cacheFile);
                          }
                          // take removes the entry before anyone is answered, so a request made in
                          // response sees the finished state in made or failed instead of joining
                          // a run that is over.
                          for (const Builds::Waiter& w : record->running.take(cacheFile)) {
                              w->addResult(peaks);
                              w->finish();
                          }
                      });
            return answer;
        })
        .unwrap();
}

double WaveformPeaks::maxPeakBetween(qint64 fromMs, qint64 toMs) const {
    const qint64 n = peaks.size();
    if (n == 0 || peaksPerSecond <= 0) return 0.0;
    // The rate comes from the cache file's header: at a large one a far time lies past the qint64
    // range, and is held at its end (which the clamp below then keeps within the peaks).
    const qint64 first = saturatingInteger(std::floor(double(fromMs) * peaksPerSecond / 1000.0), Rounding::towardZero);
    const qint64 last = saturatingInteger(std::ceil(double(toMs) * peaksPerSecond / 1000.0), Rounding::towardZero);
    const qint64 i0 = std::clamp<qint64>(first, 0, n);
    // The lower bound i0 makes a reversed span empty.
    const qint64 i1 = std::clamp<qint64>(last, i0, n);
    int loudest = 0;
    // Plain char may be signed, so without quint8 peaks above 127 would count as negative.
    for (qint64 i = i0; i < i1; ++i) loudest = std::max(loudest, int(quint8(peaks[i])));
    return loudest / 255.0;
}

}  // namespace cutloom
