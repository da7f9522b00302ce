#pragma once
// PreviewAudioCache: renders voice-effect versions of a source's sound for the preview into FLAC
// files of the cache's "voice" folder, so that a player can play the effect without a live filter.
// A lookup answers a finished file at once; otherwise it queues the render of a span around the
// asked one (whole seconds with a second of margin, so small moves keep the same file) and the
// caller plays live meanwhile. Renders start 600 ms after the last lookup that queued something,
// one at a time, outside the job queue.
//
// Owns its FFmpeg child: every render runs through ProcessRunner with a time limit and a cancel token
// that dispose (and destruction) fires, so no child outlives the cache. A render writes
// "<key>.part.flac" and renames it to "<key>.flac" only after FFmpeg succeeded and the file is
// there and not empty; a failed, timed-out or cancelled render deletes its partial file. Failed keys
// are not tried again while the cache lives. Finished files stay on disk and are found again by the
// next cache (of this or a later run).
//
// UI thread only; never waits on the child.

#include "app/core/cancel_token.h"
#include "app/model/clip_attachments.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

namespace cutloom {

// FFmpeg's arguments for rendering `effect` over the source into a stereo 48 kHz FLAC `output`:
// an input seek to `startMs` when above 0, the length when given.
QStringList buildVoicePreRenderArgs(const QString& source, const VoiceEffect& effect, const QString& output,
                                    std::optional<qint64> lengthMs, qint64 startMs);

class PreviewAudioCache : public QObject {
    Q_OBJECT
public:
    // Answers a path, or none (no FFmpeg, no folder, the screen is gone).
    using PathProducer = std::function<std::optional<QString>()>;

    struct Options {
        int debounceMs = 600;
        // A render may take this long plus the length it renders (real time) before it is ended
        // and its key counts as failed.
        qint64 renderTimeoutBaseMs = 60000;
    };

    // A rendered file and where it starts in its source.
    struct CachedAudio {
        QString path;
        qint64 fileStartMs = 0;
        bool operator==(const CachedAudio&) const = default;
    };

    // The span a lookup renders: [startMs, startMs + lengthMs) of the source.
    struct Span {
        qint64 startMs = 0;
        qint64 lengthMs = 0;
        bool operator==(const Span&) const = default;
    };

    PreviewAudioCache(PathProducer ffmpegPath, PathProducer cacheFolder, QObject* parent = nullptr);
    PreviewAudioCache(PathProducer ffmpegPath, PathProducer cacheFolder, Options options, QObject* parent = nullptr);
    // Disposes: a render still running is ended.
    ~PreviewAudioCache() override;

    // The rendered file of the effect over the source from `offsetMs` for `lengthMs`, or none (then a
    // render may be queued). None for a normal effect or an empty path.
    std::optional<CachedAudio> lookup(const QString& path, const VoiceEffect& effect, qint64 offsetMs, qint64 lengthMs);
    // Renders the oldest queued job, unless one is running, the cache is disposed or FFmpeg or the
    // folder is not available.
    void pump();
    // Stops: the debounce ends, a running render is ended (its partial file deleted), listeners are
    // dropped and nothing is queued or reported any more. Rendered files stay.
    void dispose();

    // The widened span of a lookup.
    static Span renderSpan(qint64 offsetMs, qint64 lengthMs);
    // Lower-case hexadecimal SHA-1 of the source (path, size, modification time), the effect's
    // filters and the span.
    static QString cacheKey(const QString& path, const VoiceEffect& effect, Span span);

    bool isBusy() const { return busy_; }
    bool isDisposed() const { return disposed_; }
    bool hasFailed(const QString& key) const { return failed_.contains(key); }
    qsizetype queuedCount() const { return qsizetype(queue_.size()); }

Q_SIGNALS:
    // A rendered file became ready (the editor screen syncs its preview layers).
    void changed();

private:
    struct Job {
        QString key;
        QString source;
        VoiceEffect effect;
        Span span;
    };
    void scheduleRender();
    void finishRender(const QString& key, bool ok, const QString& partPath, const QString& finalPath);

    PathProducer ffmpegPath_;
    PathProducer cacheFolder_;
    Options options_;
    QHash<QString, QString> ready_;
    QSet<QString> failed_;
    std::vector<Job> queue_;  // oldest first
    QTimer debounce_;
    CancelTokenPtr running_;  // the render under way
    bool busy_ = false;
    bool disposed_ = false;
};

}  // namespace cutloom
