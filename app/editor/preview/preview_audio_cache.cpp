/*
 * Renders voice effects to FLAC files with ffmpeg in the background and answers lookups with the
 * finished file once there is one. lookup widens the wanted range, derives a key, tries the ready
 * table and then the folder, and otherwise queues a job and starts the debounce timer. pump runs
 * the front job as a child process, and finishRender publishes the file or marks the key as
 * failed, then pumps again. busy_ holds this to one render at a time. After changed is emitted, a
 * repeated lookup finds the new file.
 */
#include "app/editor/preview/preview_audio_cache.h"

#include "app/render/audio_filters.h"
#include "app/render/filter_text.h"
#include "app/tools/process_runner.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <algorithm>
#include <climits>
#include <memory>

Q_LOGGING_CATEGORY(lcPreviewAudioCache, "PreviewAudioCache")

namespace cutloom {

namespace {

// Whole seconds toward zero, and up, of a time in ms.
qint64 secondsTowardZero(qint64 ms) { return ms / 1000; }
qint64 secondsUp(qint64 ms) { return ms > 0 ? (ms + 999) / 1000 : ms / 1000; }

}  // namespace

QStringList buildVoicePreRenderArgs(const QString& source, const VoiceEffect& effect, const QString& output,
                                    std::optional<qint64> lengthMs, qint64 startMs) {
    QStringList args{QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error")};
    // Placed before -i, the seek applies to the input; -t after the input limits the length of the
    // output.
    if (startMs > 0) args << QStringLiteral("-ss") << secondsText(startMs);
    args << QStringLiteral("-i") << source;
    if (lengthMs) args << QStringLiteral("-t") << secondsText(*lengthMs);
    // A fixed rate and a stereo float format give the voice filters the same kind of input
    // whatever the source holds.
    QStringList filters{QStringLiteral("aresample=48000"), QStringLiteral("aformat=sample_fmts=fltp:channel_layouts=stereo")};
    filters << voiceEffectFilters(effect);
    args << QStringLiteral("-vn") << QStringLiteral("-af") << filters.join(QLatin1Char(',')) << QStringLiteral("-c:a")
         << QStringLiteral("flac") << output;
    return args;
}

PreviewAudioCache::PreviewAudioCache(PathProducer ffmpegPath, PathProducer cacheFolder, QObject* parent)
    : PreviewAudioCache(std::move(ffmpegPath), std::move(cacheFolder), Options{}, parent) {}

PreviewAudioCache::PreviewAudioCache(PathProducer ffmpegPath, PathProducer cacheFolder, Options options,
                                     QObject* parent)
    : QObject(parent), ffmpegPath_(std::move(ffmpegPath)), cacheFolder_(std::move(cacheFolder)), options_(options) {
    debounce_.setSingleShot(true);
    debounce_.setInterval(options_.debounceMs);
    connect(&debounce_, &QTimer::timeout, this, &PreviewAudioCache::pump);
}

PreviewAudioCache::~PreviewAudioCache() { dispose(); }

// Widens the range by a second on both sides and rounds outward to whole seconds, so small trims
// can keep the same key. Offset 2500 with length 3000 gives 1000..7000, a span of 6000 ms; offset
// 2900 gives the same. Near the start of the file it stops at 0.
PreviewAudioCache::Span PreviewAudioCache::renderSpan(qint64 offsetMs, qint64 lengthMs) {
    const qint64 start = std::max<qint64>(secondsTowardZero(offsetMs - 1000) * 1000, 0);
    const qint64 end = secondsUp(offsetMs + lengthMs + 1000) * 1000;
    return {start, end - start};
}

QString PreviewAudioCache::cacheKey(const QString& path, const VoiceEffect& effect, Span span) {
    const QFileInfo info(path);
    const bool exists = info.exists();
    const QString size = exists ? QString::number(info.size()) : QStringLiteral("null");
    const QString modified =
        exists ? QString::number(info.lastModified().toMSecsSinceEpoch()) : QStringLiteral("null");
    // Size and modification time make an edited source miss its old renders, and the filter text
    // does the same for a changed effect.
    const QString text = path + QLatin1Char('|') + size + QLatin1Char('|') + modified + QLatin1Char('|') +
                         voiceEffectFilters(effect).join(QLatin1Char(',')) + QLatin1Char('|') +
                         QString::number(span.startMs) + QLatin1Char('|') + QString::number(span.lengthMs);
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

std::optional<PreviewAudioCache::CachedAudio> PreviewAudioCache::lookup(const QString& path, const VoiceEffect& effect,
                                                                        qint64 offsetMs, qint64 lengthMs) {
    if (effect.preset == VoicePreset::normal || path.isEmpty()) return std::nullopt;
    const Span span = renderSpan(offsetMs, lengthMs);
    const QString key = cacheKey(path, effect, span);
    // The rendered file begins at the span's start, not at the wanted offset, so the caller needs
    // that start to convert positions.
    if (const auto found = ready_.constFind(key); found != ready_.cend()) return CachedAudio{*found, span.startMs};
    const std::optional<QString> folder = cacheFolder_ ? cacheFolder_() : std::nullopt;
    if (!folder || folder->isEmpty()) return std::nullopt;
    const QString file = QDir(*folder).filePath(key + QStringLiteral(".flac"));
    if (QFileInfo(file).isFile()) {
        ready_.insert(key, file);
        return CachedAudio{file, span.startMs};
    }
    const bool queued = std::any_of(queue_.begin(), queue_.end(), [&key](const Job& job) { return job.key == key; });
    // A failed key is not queued again; since the key covers size and modification time, a changed
    // source gets a fresh try.
    if (!failed_.contains(key) && !disposed_ && !queued) {
        const std::optional<QString> ffmpeg = ffmpegPath_ ? ffmpegPath_() : std::nullopt;
        if (ffmpeg && !ffmpeg->isEmpty()) {
            queue_.push_back(Job{key, path, effect, span});
            // Restarting the timer lets a run of quick edits settle before a render begins.
            debounce_.start();
        }
    }
    return std::nullopt;
}

void PreviewAudioCache::pump() {
    if (busy_ || disposed_ || queue_.empty()) return;
    const std::optional<QString> ffmpeg = ffmpegPath_ ? ffmpegPath_() : std::nullopt;
    const std::optional<QString> folder = cacheFolder_ ? cacheFolder_() : std::nullopt;
    // The job stays in the queue, to be taken by a later pump.
    if (!ffmpeg || ffmpeg->isEmpty() || !folder || folder->isEmpty()) return;

    busy_ = true;
    const Job job = queue_.front();
    queue_.erase(queue_.begin());
    const QDir dir(*folder);
    // ffmpeg writes under another name because lookup accepts a file by its presence alone. The
    // name still ends in .flac, from which ffmpeg picks the container.
    const QString partPath = dir.filePath(job.key + QStringLiteral(".part.flac"));
    const QString finalPath = dir.filePath(job.key + QStringLiteral(".flac"));
    if (!QDir().mkpath(*folder)) {
        qCWarning(lcPreviewAudioCache).noquote() << "cannot create" << *folder;
        finishRender(job.key, false, partPath, finalPath);
        return;
    }

    auto token = makeCancelToken();
    running_ = token;
    // The time limit fires the same token as dispose; the flag tells the two apart.
    auto timedOut = std::make_shared<bool>(false);
    auto* limit = new QTimer(this);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, this, [token, timedOut] {
        *timedOut = true;
        token->cancel();
    });
    // The limit grows by one ms per ms of audio, capped because the timer takes an int.
    limit->start(int(std::min<qint64>(options_.renderTimeoutBaseMs + job.span.lengthMs, INT_MAX)));

    ProcessRunOptions run;
    run.cancel = token;
    run.collectStdout = false;
    run.priority = ProcessPriority::low;
    QPointer<PreviewAudioCache> self(this);
    // The timer is a child of the cache and may be gone before the process ends.
    QPointer<QTimer> limitGuard(limit);
    auto settle = [self, limitGuard, timedOut, key = job.key, partPath, finalPath](bool succeeded) {
        if (limitGuard) limitGuard->deleteLater();
        if (*timedOut) qCWarning(lcPreviewAudioCache).noquote() << "render timed out:" << key;
        if (!self) {
            // The cache went away: its child has ended by now; only the partial file is left to go.
            QFile::remove(partPath);
            return;
        }
        self->finishRender(key, succeeded && !*timedOut, partPath, finalPath);
    };
    ProcessRunner()
        .run(*ffmpeg, buildVoicePreRenderArgs(job.source, job.effect, partPath, job.span.lengthMs, job.span.startMs),
             std::move(run))
        .then([settle](QFuture<ProcessResult> done) {
            bool ok = false;
            try {
                // result() rethrows what the run failed with, so an exception and a nonzero exit
                // code both end as not ok.
                ok = done.result().exitCode == 0;
            } catch (const std::exception& error) {
                qCInfo(lcPreviewAudioCache).noquote() << "render failed:" << error.what();
            } catch (...) {
            }
            settle(ok);
        })
        .onCanceled([settle] { settle(false); });
}

void PreviewAudioCache::finishRender(const QString& key, bool ok, const QString& partPath, const QString& finalPath) {
    running_.reset();
    // Released first, or the pump at the end would return at once.
    busy_ = false;
    bool ready = false;
    if (ok && !disposed_) {
        if (QFileInfo(partPath).size() > 0) {
            // Another cache over the same folder may have finished the same key meanwhile.
            ready = QFileInfo(finalPath).isFile() || QFile::rename(partPath, finalPath);
        }
    }
    QFile::remove(partPath);
    if (ready) {
        ready_.insert(key, finalPath);
        Q_EMIT changed();
    } else if (!disposed_) {
        failed_.insert(key);
    }
    if (!disposed_ && !queue_.empty()) pump();
}

// The flag is set before the cancel, so when the stopped render reports back, finishRender neither
// marks its key as failed, announces a file nor starts another job. A second call does nothing,
// which lets the destructor call this after an explicit dispose.
void PreviewAudioCache::dispose() {
    if (disposed_) return;
    disposed_ = true;
    debounce_.stop();
    queue_.clear();
    if (running_) running_->cancel();
    disconnect(this, &PreviewAudioCache::changed, nullptr, nullptr);
}

}  // namespace cutloom
