#pragma once
// The preview's secondary players: up to four video players for overlay videos (and the pseudo
// clips of transitions and subject-mask mattes) and up to six audio-only players for audio clips
// and the preview's own audio layers, each kept in step with the playhead. A pool opens a player
// 1500 ms before its clip starts, keeps it (paused) until 2000 ms after the clip ends, and corrects
// small drifts by a brief rate change instead of a seek (computeSyncAction). Syncs of one pool run
// one at a time through a CoalescingRunner that keeps only the newest waiting request.
//
// The overlay pool also hands the compositor its pictures: frameTexture() draws an entry's libmpv
// picture into a texture of the GL context current at the call (MpvFrameTexture). A new player's
// file loads only once its texture is bound (bindOutputs, or any frameTexture call), so the pool
// reports changed() as soon as an entry exists and again once it is ready (its first open and
// seek done); an open waits at most 5 s for its file, bound or not, and goes on after that. A clip
// whose path is empty gets no player.
//
// UI thread only. The pools own their players; dispose (or destruction) destroys them without
// waiting (a player's end runs off the UI thread).

#include "app/player/media_player.h"
#include "app/editor/preview/preview_audio_cache.h"
#include "app/editor/preview/preview_layer.h"
#include "app/model/clips.h"
#include "app/model/color_grade.h"
#include "app/model/value_types.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace cutloom {

class MpvFrameTexture;

// The constants of computeSyncAction.
struct PlayerSyncTuning {
    qint64 toleranceMs = 40;
    qint64 seekThresholdMs = 200;
    double maxRateCorrection = 0.15;
    double correctionScaleMs = 400;
    bool operator==(const PlayerSyncTuning&) const = default;
};

// The correction for a player at `playerMs` that should be at `targetMs`, `baseRate` being the
// rate it plays at without drift. Playing: a drift up to the seek threshold is corrected by a rate
// change of at most ±15 % (ahead: slower), a larger one by a seek; paused: a seek past the
// tolerance. (SyncAction is the model's value, with its text form.)
SyncAction computeSyncAction(qint64 playerMs, qint64 targetMs, bool playing, double baseRate,
                             const PlayerSyncTuning& tuning = {});

// Runs asynchronous tasks one at a time. A task given while one runs waits as the single pending
// task (replacing an older pending one) and that call completes at once; the running call
// completes after its own task and every pending task taken up meanwhile. A failed task ends the
// call running it with that failure and clears the busy flag; a pending task left behind runs after
// the next task that a later call starts.
class CoalescingRunner : public QObject {
    Q_OBJECT
public:
    using Task = std::function<QFuture<void>()>;
    explicit CoalescingRunner(QObject* parent = nullptr);
    // A call still running completes (without error) when the runner goes.
    ~CoalescingRunner() override;

    QFuture<void> run(Task task);
    bool isBusy() const { return busy_; }
    bool hasPending() const { return bool(pending_); }

private:
    void start(Task task);
    void fail(std::exception_ptr error);

    bool busy_ = false;
    Task pending_;
    std::shared_ptr<QPromise<void>> running_;
};

// One secondary player: its engine and what the engine last reported. A seek counts as reported at
// once (so the next sync does not seek again before the engine answers), and so do play and pause.
class SecondaryPlayer : public QObject {
    Q_OBJECT
public:
    static constexpr int kOpenWaitMs = 5000;
    explicit SecondaryPlayer(std::unique_ptr<MediaPlayer> engine, QObject* parent = nullptr);
    ~SecondaryPlayer() override;

    MediaPlayer* engine() const { return engine_.get(); }
    qint64 positionMs() const { return positionMs_; }
    bool playing() const { return playing_; }
    qint64 durationMs() const { return durationMs_; }
    double volume() const { return volume_; }

    // Opens the file paused, waits at most kOpenWaitMs for a positive duration (a load error ends
    // the wait too; on a timeout it goes on) and seeks to the target.
    QFuture<void> open(const QString& path, qint64 targetMs);
    QFuture<void> seek(qint64 ms);
    QFuture<void> play();
    QFuture<void> pause();
    QFuture<void> setRate(double rate);
    // Percent, 0..200.
    QFuture<void> setVolume(double percent);
    // Ends the engine (its future finishes once it is gone); every later call does nothing.
    QFuture<void> destroy();

private:
    void endOpenWait();

    std::unique_ptr<MediaPlayer> engine_;
    qint64 positionMs_ = 0;
    bool playing_ = false;
    qint64 durationMs_ = 0;
    double volume_ = 100;
    bool destroyed_ = false;
    QTimer openTimer_;
    std::shared_ptr<QPromise<void>> openWait_;
};

struct OverlayPlayerEntry {
    QString path;
    std::unique_ptr<SecondaryPlayer> player;
    // The picture of the player in the compositor's GL context (none for an engine other than libmpv).
    QPointer<MpvFrameTexture> output;
    double rate = 1.0;
    bool ready = false;
};

struct AudioPlayerEntry {
    QString path;
    std::unique_ptr<SecondaryPlayer> player;
    double rate = 1.0;
};

class PreviewOverlayPlayers : public QObject, public VideoFrames {
    Q_OBJECT
public:
    static constexpr int kMaxPlayers = 4;
    static constexpr qint64 kPreRollMs = 1500;
    static constexpr qint64 kPostRollMs = 2000;
    using PlayerFactory = std::function<std::unique_ptr<MediaPlayer>()>;
    // The file a clip plays (its asset's proxy, or its own path).
    using PathFunction = std::function<QString(const VideoClip& clip)>;

    // No factory: libmpv players with a frame texture, on MpvPlayer::kSecondaryDecoderThreads.
    // Every libmpv player of the pool holds fewer pictures (MpvPlayer::holdFewerPictures).
    explicit PreviewOverlayPlayers(PlayerFactory factory = {}, QObject* parent = nullptr);
    ~PreviewOverlayPlayers() override;

    // Runs sync through the runner; nothing once disposed. The future is the runner's.
    QFuture<void> scheduleSync(std::vector<VideoClip> clips, qint64 playheadMs, QSet<QString> mutedIds,
                               QHash<QString, double> panById, PathFunction pathOf, bool playing);
    // Brings the players in line with the playhead at once (the runner's task).
    QFuture<void> sync(const std::vector<VideoClip>& clips, qint64 playheadMs, const QSet<QString>& mutedIds,
                       const QHash<QString, double>& panById, const PathFunction& pathOf, bool playing);
    // Destroys every player (not awaited) and stops notifying.
    void dispose();
    bool isDisposed() const { return disposed_; }

    // The entry of a layer id, or none.
    const OverlayPlayerEntry* entry(const QString& id) const;
    // The picture of a ready entry; none while there is no entry or it is not ready.
    MpvFrameTexture* videoOutput(const QString& id) const;
    QStringList ids() const;
    const PlayerSyncTuning& tuning() const { return tuning_; }
    CoalescingRunner& runner() { return runner_; }

    // With the compositor's GL context current: binds the picture of every entry that has none yet
    // (its file then loads).
    void bindOutputs();
    // The pictures live in GL textures only: the CPU renderer gets none.
    QImage frameImage(const QString& key) const override;
    // With the compositor's GL context current: the key's picture (0 while not ready or before
    // its first frame). Binds every unbound entry first.
    unsigned frameTexture(const QString& key, QSize* pixels) override;
    unsigned frameTextureFor(const QString& key, QSize drawn, QSize* pixels) override;

Q_SIGNALS:
    // An entry was created or became ready (its picture is to be picked up).
    void changed();
    // A player has a new frame (the compositor repaints).
    void frameAvailable();

private:
    QFuture<void> syncOne(const VideoClip& clip, qint64 t, const QSet<QString>& mutedIds,
                          const QHash<QString, double>& panById, const PathFunction& pathOf, bool playing);
    void notify();

    PlayerFactory factory_;
    PlayerSyncTuning tuning_;
    QHash<QString, std::shared_ptr<OverlayPlayerEntry>> entries_;
    bool disposed_ = false;
    CoalescingRunner runner_;
};

// The pictures of the preview's video layers as the GL renderer asks for them: "main" from the
// main player's frame texture, every other key from the overlay pool. Either may be missing.
class PlayerVideoFrames : public VideoFrames {
public:
    QImage frameImage(const QString& key) const override;
    unsigned frameTexture(const QString& key, QSize* pixels) override;
    unsigned frameTextureFor(const QString& key, QSize drawn, QSize* pixels) override;

    QPointer<MpvFrameTexture> main;
    QPointer<PreviewOverlayPlayers> overlays;
};

class PreviewAudioPlayers : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxPlayers = 6;
    static constexpr qint64 kPreRollMs = 1500;
    static constexpr qint64 kPostRollMs = 2000;
    using PlayerFactory = std::function<std::unique_ptr<MediaPlayer>()>;
    // The rendered voice-effect file of a clip, when there is one (PreviewAudioCache::lookup).
    using CachedFileFunction = std::function<std::optional<PreviewAudioCache::CachedAudio>(const AudioClip& clip)>;

    // No factory: audio-only libmpv players.
    explicit PreviewAudioPlayers(PlayerFactory factory = {}, QObject* parent = nullptr);
    ~PreviewAudioPlayers() override;

    QFuture<void> scheduleSync(std::vector<AudioClip> clips, qint64 playheadMs, AudioMix mix, QSet<QString> mutedIds,
                               QHash<QString, double> panById, bool playing, CachedFileFunction cachedFile);
    QFuture<void> sync(const std::vector<AudioClip>& clips, qint64 playheadMs, const AudioMix& mix,
                       const QSet<QString>& mutedIds, const QHash<QString, double>& panById, bool playing,
                       const CachedFileFunction& cachedFile);
    void dispose();
    bool isDisposed() const { return disposed_; }

    const AudioPlayerEntry* entry(const QString& id) const;
    QStringList ids() const;
    CoalescingRunner& runner() { return runner_; }

private:
    QFuture<void> syncOne(const AudioClip& clip, qint64 t, const AudioMix& mix, const QSet<QString>& mutedIds,
                          const QHash<QString, double>& panById, bool playing, const CachedFileFunction& cachedFile);

    PlayerFactory factory_;
    PlayerSyncTuning tuning_;
    QHash<QString, std::shared_ptr<AudioPlayerEntry>> entries_;
    CoalescingRunner runner_;
    bool disposed_ = false;
};

}  // namespace cutloom
