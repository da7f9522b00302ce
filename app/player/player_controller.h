#pragma once
// PlayerController: the media player that every screen playing media holds (editor preview,
// clipping workspace, AI clipping dialog, asset viewer). It wraps one MediaPlayer and adds what the
// engine's own playlist does not give: a playlist of source ranges (a file from an in point to an
// out point at a rate), timed gaps after an item (the last frame held while a gap clock counts),
// and a single out point for playing one range. What it knows is published as values with change
// signals: position (in the open file, never a timeline time), playing, duration, index, gap clock,
// and the last load error.
//
// UI thread only. The owner disposes it last; after dispose every call does nothing and no step
// that was still pending (an advance, a gap tick) reaches the engine.

#include "app/player/media_player.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace cutloom {

// One entry of a player playlist. An empty path is a pure gap that opens nothing.
struct PlaylistItem {
    QString path;
    qint64 inMs = 0;
    qint64 outMs = 0;
    double rate = 1.0;
    qint64 gapMs = 0;
    bool operator==(const PlaylistItem&) const = default;
};

class PlayerController : public QObject {
    Q_OBJECT
public:
    // Milliseconds of a monotonic clock; the gap clock reads it.
    using Clock = std::function<qint64()>;
    static constexpr int kGapTickMs = 33;
    // The longest wait for a newly opened file to report its duration.
    static constexpr int kOpenWaitMs = 5000;

    explicit PlayerController(std::unique_ptr<MediaPlayer> player, Clock clock = {}, QObject* parent = nullptr);
    // The application's player: libmpv.
    static std::unique_ptr<PlayerController> create(QObject* parent = nullptr);
    ~PlayerController() override;

    struct SequenceOptions {
        int startIndex = 0;
        bool autoplay = true;
        qint64 offsetMs = 0;
        qint64 gapOffsetMs = 0;
    };
    // Plays the playlist from an item, optionally from a point inside that item's gap. An empty list
    // does nothing at all.
    QFuture<void> playSequence(const QList<PlaylistItem>& items, SequenceOptions options);
    QFuture<void> playSequence(const QList<PlaylistItem>& items) { return playSequence(items, SequenceOptions{}); }
    // Item `i` of the current playlist; past the end the playlist ends (paused, nothing queued).
    QFuture<void> playItemAt(qsizetype i, bool autoplay = true, qint64 offsetMs = 0);
    // Opens the file (only when it is not the open one: never reloads) and seeks to `startMs`. A new
    // file is waited for until it reports a duration, a load error, or kOpenWaitMs; asked again
    // while it loads, it goes to the newest start once open.
    QFuture<void> openSource(const QString& path, qint64 startMs = 0);
    // Publishes the target at once (0 for a negative one) and seeks there; finishes once the engine
    // has landed. Until then the engine's position reports are those of the place before the seek
    // and are not published.
    QFuture<void> seekMs(qint64 ms);
    // Plays one range of the open file and pauses at its end.
    QFuture<void> playRange(qint64 startMs, qint64 endMs);
    // Resumes the engine, or the gap clock when one is set.
    QFuture<void> play();
    // Pauses the engine and, inside a gap, the gap clock, keeping the place reached.
    QFuture<void> pause();
    // Pauses and forgets the playlist, the out point and the gap clock; the file stays open.
    QFuture<void> stop();
    // Pauses and moves by `n` frames at frameRate.
    QFuture<void> stepFrames(int n);
    // Stops everything and ends the engine.
    QFuture<void> dispose();

    void startGapClock();
    void restartGapClock();
    void stopGapClock();
    void pauseGapClock();

    qint64 position() const { return position_; }
    bool playing() const { return playing_; }
    qint64 duration() const { return duration_; }
    std::optional<qsizetype> index() const { return index_; }
    std::optional<qint64> gapClock() const { return gapClock_; }
    // The last file the engine could not open, with its reason; cleared when another file opens.
    std::optional<QString> loadError() const { return loadError_; }
    std::optional<QString> openPath() const { return openPath_; }
    std::optional<QList<PlaylistItem>> playlist() const { return playlist_; }
    std::optional<qint64> outPoint() const { return outPoint_; }
    bool isDisposed() const { return disposed_; }

    // Set by the owner from the asset it shows (30 when it gives none); only stepFrames reads it.
    double frameRate() const { return frameRate_; }
    void setFrameRate(double fps) { frameRate_ = fps > 0 ? fps : 30.0; }

    // The engine (volume and audio filter are set through it), or nullptr once disposed.
    MediaPlayer* player() const { return disposed_ ? nullptr : player_.get(); }
    // The picture, created once; nullptr once disposed.
    QWidget* videoOutput();

Q_SIGNALS:
    void positionChanged(qint64 ms);
    void playingChanged(bool playing);
    void durationChanged(qint64 ms);
    void indexChanged(std::optional<qsizetype> index);
    void gapClockChanged(std::optional<qint64> ms);
    // A file could not be opened; the owner shows it.
    void loadFailed(const QString& path, const QString& reason);

private:
    void onPosition(qint64 micros);
    void onPlaying(bool playing);
    void onDuration(qint64 micros);
    void onLoadFailed(const QString& path, const QString& reason);
    void setPosition(qint64 ms);
    void setPlaying(bool playing);
    void setDuration(qint64 ms);
    void setIndex(std::optional<qsizetype> index);
    void setGapClock(std::optional<qint64> ms);
    void endOpenWait();
    QFuture<void> pausePlayer();
    qint64 stopwatchMs() const;

    std::unique_ptr<MediaPlayer> player_;
    Clock clock_;
    qint64 position_ = 0;
    bool playing_ = false;
    qint64 duration_ = 0;
    std::optional<qsizetype> index_;
    std::optional<qint64> gapClock_;
    std::optional<QString> loadError_;
    qint64 gapBase_ = 0;
    std::optional<qint64> stopwatchStart_;
    QPointer<QTimer> gapTicker_;
    std::optional<QString> openPath_;
    std::optional<qint64> outPoint_;
    std::optional<QList<PlaylistItem>> playlist_;
    double frameRate_ = 30.0;
    std::shared_ptr<QPromise<void>> openWait_;
    // While the open file loads: where it goes once open, and who waits for that.
    bool loading_ = false;
    qint64 loadStartMs_ = 0;
    QList<std::shared_ptr<QPromise<void>>> loadWaiters_;
    void finishLoadWaiters();
    int seeksInFlight_ = 0;
    QTimer openWaitTimer_;
    bool disposed_ = false;
};

}  // namespace cutloom
