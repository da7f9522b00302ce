/*
 * Keeps a limited set of secondary players in step with the preview's playhead. A scheduled sync
 * passes through the runner, picks the clips nearest the playhead, ends the players of the others
 * and then handles the kept clips in turn: find or open the player, set volume and audio filter,
 * then pause, start or correct it. The steps are chained futures whose continuations run on the
 * pool's thread, so state may change between them; that is why disposed_ and the entry map are
 * looked at again after a wait. Pictures are pulled separately by the renderer, which also binds
 * the textures that new files wait for.
 */
#include "app/editor/preview/preview_players.h"

#include "app/player/mpv_player.h"
#include "app/editor/preview/preview_audio.h"

#include <QOpenGLContext>
#include <QPromise>
#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

// A finished future means "nothing to wait for"; runSteps goes straight on to the next step when
// it gets one.
QFuture<void> ready() { return QtFuture::makeReadyFuture(); }

// Keeps the entry of `id` while it plays `path`; otherwise destroys its player (awaited) and then
// runs `open`, which makes, stores and opens the new entry.
template <typename Entry>
QFuture<void> replaceEntryFor(QObject* context, QHash<QString, std::shared_ptr<Entry>>& entries, const QString& id,
                              const QString& path, std::function<QFuture<void>()> open) {
    // The local shared pointer keeps the entry alive after its removal from the map, so its player
    // can still be told to end.
    const std::shared_ptr<Entry> existing = entries.value(id);
    if (existing && existing->path == path) return ready();
    QFuture<void> gone = ready();
    if (existing) {
        // The entry leaves the map before its player ends, so a lookup during the wait finds
        // nothing under this id instead of a dying player.
        entries.remove(id);
        gone = existing->player->destroy();
    }
    // Waiting for the old player first keeps two players of one id from overlapping. unwrap()
    // flattens the nested future, so the caller waits for the opening too and not just for its
    // start.
    return gone.then(context, std::move(open)).unwrap();
}

using Step = std::function<QFuture<void>()>;

// Runs the steps one after the other from `index` on, each once the previous one's future has
// finished, on the context's thread. The first failure ends the run with that failure; a gone
// context cancels the rest.
QFuture<void> runSteps(QObject* context, std::shared_ptr<std::vector<Step>> steps, std::size_t index = 0) {
    // Steps that finish at once are handled in the loop without nesting; only an unfinished one
    // hands the rest, from index + 1, to a continuation. The shared vector keeps the remaining
    // steps alive after this call has returned.
    try {
        for (; index < steps->size(); ++index) {
            QFuture<void> done = (*steps)[index]();
            if (!done.isFinished()) {
                return done.then(context, [context, steps, index] { return runSteps(context, steps, index + 1); })
                    .unwrap();
            }
            done.waitForFinished();  // rethrows the step's failure
        }
    } catch (...) {
        // Also catches a step that throws before it returns a future, so callers see one kind of
        // failure.
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
    return ready();
}

// The clips within their pre- and post-roll at `t`, nearest start first (clips at the same
// distance keep their order), at most `count`.
template <typename Clip>
std::vector<Clip> nearestCandidates(const std::vector<Clip>& clips, qint64 t, int count, qint64 preRollMs,
                                    qint64 postRollMs) {
    std::vector<Clip> candidates;
    for (const Clip& clip : clips) {
        // The window includes its start and excludes its end. With a start of 10000, a duration of
        // 3000, a pre-roll of 1500 and a post-roll of 2000, the clip counts from 8500 up to 14999.
        if (clip.startMs - preRollMs <= t && t < clip.startMs + clip.durationMs + postRollMs) candidates.push_back(clip);
    }
    // The distance is taken to the clip's start. At t = 10000 a clip starting at 9000 (distance
    // 1000) comes before one starting at 11200 (distance 1200). The stable sort keeps ties in list
    // order, so the choice does not flicker between syncs.
    std::stable_sort(candidates.begin(), candidates.end(), [t](const Clip& a, const Clip& b) {
        return std::llabs(a.startMs - t) < std::llabs(b.startMs - t);
    });
    if (candidates.size() > std::size_t(count)) candidates.resize(std::size_t(count));
    return candidates;
}

// Turns a gain factor into percent: 0.8 gives 80, 2.5 is held at 200 and a negative factor becomes
// 0.
double playerVolume(double factor) { return std::clamp(factor * 100.0, 0.0, 200.0); }

// Steps 6 to 8 of a sync for one kept player: pause outside the clip, start a player that should
// play, else correct its drift. `rateOnStart` is the rate a starting player is set to first.
template <typename Entry>
QFuture<void> followPlayhead(Entry& entry, bool inside, bool playing, qint64 target, double baseRate,
                             std::optional<double> rateOnStart, const PlayerSyncTuning& tuning) {
    SecondaryPlayer& player = *entry.player;
    // Outside the clip the player is neither sought nor corrected: in the pre-roll it waits where
    // open() left it, and in the post-roll it just stays paused.
    if (!inside) return player.playing() ? player.pause() : ready();
    if (playing && !player.playing()) {
        // Without a start rate the last rate stays for now; the next sync that finds the player
        // playing goes through computeSyncAction and settles it.
        if (rateOnStart && entry.rate != *rateOnStart) {
            player.setRate(*rateOnStart);
            entry.rate = *rateOnStart;
        }
        // The engine takes its commands in order: the play follows the seek.
        player.seek(target);
        return player.play();
    }
    // Several commands may be sent below, but only the last one's future is returned, which relies
    // on the engine taking them in order.
    QFuture<void> last = (!playing && player.playing()) ? player.pause() : ready();
    const SyncAction action = computeSyncAction(player.positionMs(), target, playing, baseRate, tuning);
    if (action.seekMs) last = player.seek(*action.seekMs);
    // entry.rate remembers the last rate sent, so a steady player gets no repeated rate command.
    // It has to be updated wherever setRate is called on an entry's player.
    if (action.rate != entry.rate) {
        last = player.setRate(action.rate);
        entry.rate = action.rate;
    }
    return last;
}

}  // namespace

// ---------------------------------------------------------------- sync action

SyncAction computeSyncAction(qint64 playerMs, qint64 targetMs, bool playing, double baseRate,
                             const PlayerSyncTuning& tuning) {
    // Positive when the player is ahead of the target, negative when it is behind.
    const qint64 drift = playerMs - targetMs;
    const qint64 size = std::llabs(drift);
    // A paused player cannot catch up by changing its rate, so a seek is its only correction;
    // within the tolerance it is left alone.
    if (!playing) {
        return SyncAction{size > tuning.toleranceMs ? std::optional<qint64>(targetMs) : std::nullopt, baseRate};
    }
    if (size > tuning.seekThresholdMs) return SyncAction{targetMs, baseRate};
    // Back within the tolerance the base rate is returned, which also ends an earlier correction.
    if (size <= tuning.toleranceMs) return SyncAction{std::nullopt, baseRate};
    // Ahead: slower; behind: faster; by at most the largest correction.
    const double correction = std::clamp(-double(drift) / tuning.correctionScaleMs, -tuning.maxRateCorrection,
                                         tuning.maxRateCorrection);
    // With the default tuning and a base rate of 1.0, 50 ms ahead gives -50 / 400 = -0.125 and a
    // rate of 0.875; 50 ms behind gives 1.125. From 60 ms on the limit of 0.15 holds, so 100 ms
    // ahead gives 0.85. The correction scales with the base rate: at 2.0, 50 ms ahead gives 1.75.
    return SyncAction{std::nullopt, baseRate * (1.0 + correction)};
}

// ---------------------------------------------------------------- runner

CoalescingRunner::CoalescingRunner(QObject* parent) : QObject(parent) {}

// The waiting task is dropped unrun. The promise is finished explicitly because a QPromise
// destroyed unfinished would cancel its future, and the caller's continuation would not run.
CoalescingRunner::~CoalescingRunner() {
    pending_ = {};
    if (running_) std::exchange(running_, nullptr)->finish();
}

QFuture<void> CoalescingRunner::run(Task task) {
    if (busy_) {
        // Only the newest request matters, as a sync describes the whole wanted state. The
        // finished future returned here says that the task was accepted, not that it has run.
        pending_ = std::move(task);
        return ready();
    }
    busy_ = true;
    running_ = std::make_shared<QPromise<void>>();
    running_->start();
    // Taken before start(), which may finish the task and release running_ before it returns.
    QFuture<void> done = running_->future();
    start(std::move(task));
    return done;
}

void CoalescingRunner::start(Task task) {
    QFuture<void> done;
    try {
        done = task();
    } catch (...) {
        fail(std::current_exception());
        return;
    }
    // The continuation takes the future itself, not its value, so it is also called after a
    // failure; waitForFinished then rethrows the error and leads it to fail().
    done.then(this, [this](QFuture<void> finished) {
        try {
            finished.waitForFinished();
        } catch (...) {
            fail(std::current_exception());
            return;
        }
        // busy_ stays set while the pending task is taken up, so calls made meanwhile queue up
        // behind it. The slot is emptied before the start, leaving room for the next request.
        if (pending_) {
            start(std::exchange(pending_, {}));
            return;
        }
        // The flag is cleared and the promise taken out before finish(), since a continuation of
        // the caller may call run() again right there and must find the runner idle.
        busy_ = false;
        if (running_) std::exchange(running_, nullptr)->finish();
    });
}

void CoalescingRunner::fail(std::exception_ptr error) {
    // The pending task stays: it runs after the next task a later call starts.
    busy_ = false;
    if (!running_) return;
    // As on success, the state is reset first, so a failure handler may start a new task at once.
    const std::shared_ptr<QPromise<void>> promise = std::exchange(running_, nullptr);
    promise->setException(error);
    promise->finish();
}

// ---------------------------------------------------------------- one player

SecondaryPlayer::SecondaryPlayer(std::unique_ptr<MediaPlayer> engine, QObject* parent)
    : QObject(parent), engine_(std::move(engine)) {
    openTimer_.setSingleShot(true);
    connect(&openTimer_, &QTimer::timeout, this, &SecondaryPlayer::endOpenWait);
    // The engine reports microseconds; the division cuts to whole milliseconds, so 1234567 becomes
    // 1234.
    connect(engine_.get(), &MediaPlayer::positionReported, this, [this](qint64 micros) { positionMs_ = micros / 1000; });
    connect(engine_.get(), &MediaPlayer::playingReported, this, [this](bool playing) { playing_ = playing; });
    connect(engine_.get(), &MediaPlayer::durationReported, this, [this](qint64 micros) {
        durationMs_ = micros / 1000;
        // A reported duration of 0 does not count as loaded, so the wait goes on.
        if (micros > 0) endOpenWait();
    });
    // Waiting on for a duration that will never come would only hold up the pool.
    connect(engine_.get(), &MediaPlayer::loadFailed, this, &SecondaryPlayer::endOpenWait);
}

// The engine's end is started but not awaited; after an explicit destroy() nothing is left to do.
SecondaryPlayer::~SecondaryPlayer() {
    if (!destroyed_) destroy();
}

QFuture<void> SecondaryPlayer::open(const QString& path, qint64 targetMs) {
    if (destroyed_) return ready();
    // Ends the wait of an earlier open, so its future does not hang when the promise is replaced.
    endOpenWait();
    durationMs_ = 0;
    // The promise exists before the engine is asked to open, so a duration or failure reported
    // during that call still finds a wait to end.
    openWait_ = std::make_shared<QPromise<void>>();
    openWait_->start();
    QFuture<void> loaded = openWait_->future();
    // The wait covers a load that waits for its picture's render context as well.
    openTimer_.start(kOpenWaitMs);
    engine_->open(path).onFailed(this, [this] { endOpenWait(); });
    return loaded.then(this, [this, targetMs] { return seek(targetMs); }).unwrap();
}

void SecondaryPlayer::endOpenWait() {
    openTimer_.stop();
    // Duration, load error, timeout, a new open and destroy can all end the wait; the exchange
    // lets the first one win and makes the later ones do nothing.
    if (openWait_) std::exchange(openWait_, nullptr)->finish();
}

QFuture<void> SecondaryPlayer::seek(qint64 ms) {
    if (destroyed_) return ready();
    // Targets before the file's start become 0, and the clamped value is the one remembered: -300
    // is stored and sent as 0, 1500 is sent as 1.5 seconds.
    const qint64 target = std::max<qint64>(0, ms);
    positionMs_ = target;
    return engine_->seekSeconds(double(target) / 1000.0);
}

QFuture<void> SecondaryPlayer::play() {
    if (destroyed_) return ready();
    playing_ = true;
    return engine_->setPaused(false);
}

QFuture<void> SecondaryPlayer::pause() {
    if (destroyed_) return ready();
    playing_ = false;
    return engine_->setPaused(true);
}

QFuture<void> SecondaryPlayer::setRate(double rate) { return destroyed_ ? ready() : engine_->setSpeed(rate); }

QFuture<void> SecondaryPlayer::setVolume(double percent) {
    if (destroyed_) return ready();
    volume_ = std::clamp(percent, 0.0, 200.0);
    return engine_->setVolume(volume_);
}

QFuture<void> SecondaryPlayer::destroy() {
    if (destroyed_) return ready();
    // Set before the wait is ended: finishing it lets open() go on to its seek, which must then do
    // nothing. Disconnecting next keeps late engine reports away from this object.
    destroyed_ = true;
    endOpenWait();
    engine_->disconnect(this);
    return engine_->destroy();
}

// ---------------------------------------------------------------- overlay pool

PreviewOverlayPlayers::PreviewOverlayPlayers(PlayerFactory factory, QObject* parent)
    : QObject(parent), factory_(std::move(factory)) {}

PreviewOverlayPlayers::~PreviewOverlayPlayers() { dispose(); }

QFuture<void> PreviewOverlayPlayers::scheduleSync(std::vector<VideoClip> clips, qint64 playheadMs,
                                                  QSet<QString> mutedIds, QHash<QString, double> panById,
                                                  PathFunction pathOf, bool playing) {
    if (disposed_) return ready();
    // The task owns copies of its arguments because it may wait behind a running sync. By the time
    // it runs the pool may be disposed, hence the second check inside.
    return runner_.run([this, clips = std::move(clips), playheadMs, mutedIds = std::move(mutedIds),
                        panById = std::move(panById), pathOf = std::move(pathOf), playing] {
        if (disposed_) return ready();
        return sync(clips, playheadMs, mutedIds, panById, pathOf, playing);
    });
}

QFuture<void> PreviewOverlayPlayers::sync(const std::vector<VideoClip>& clips, qint64 playheadMs,
                                          const QSet<QString>& mutedIds, const QHash<QString, double>& panById,
                                          const PathFunction& pathOf, bool playing) {
    if (disposed_) return ready();
    const std::vector<VideoClip> kept = nearestCandidates(clips, playheadMs, kMaxPlayers, kPreRollMs, kPostRollMs);
    QSet<QString> keptIds;
    for (const VideoClip& clip : kept) keptIds.insert(clip.id);
    auto steps = std::make_shared<std::vector<Step>>();
    // Players no longer wanted leave the map now, but their destruction is queued ahead of the
    // kept clips, so their resources are released before new players open. The step's shared
    // pointer keeps the entry alive until then.
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (keptIds.contains(it.key())) {
            ++it;
            continue;
        }
        const std::shared_ptr<OverlayPlayerEntry> gone = it.value();
        it = entries_.erase(it);
        steps->push_back([gone] { return gone->player->destroy(); });
    }
    for (const VideoClip& clip : kept) {
        // Captured by value, since a later step can run after sync() has returned and its
        // reference parameters are gone.
        steps->push_back([this, clip, playheadMs, mutedIds, panById, pathOf, playing] {
            return syncOne(clip, playheadMs, mutedIds, panById, pathOf, playing);
        });
    }
    return runSteps(this, steps);
}

QFuture<void> PreviewOverlayPlayers::syncOne(const VideoClip& clip, qint64 t, const QSet<QString>& mutedIds,
                                             const QHash<QString, double>& panById, const PathFunction& pathOf,
                                             bool playing) {
    if (disposed_) return ready();
    const QString path = pathOf ? pathOf(clip) : clip.path;
    // Maps the playhead to a position in the file. With a start of 10000, an in point of 2000, a
    // duration of 4000 and a speed of 2, t = 11500 gives 2000 + 1500 * 2 = 5000. Before the clip
    // the target stays at the in point, so a pre-rolled player waits on its first picture; after
    // it, at 10000. The inner max keeps the clamp's bounds in order for a negative duration.
    const qint64 target =
        clip.inPointMs + std::llround(double(std::clamp<qint64>(t - clip.startMs, 0, std::max<qint64>(0, clip.durationMs))) *
                                      clip.speed);
    if (path.isEmpty()) {
        // Nothing to open (an asset that is not known): no player.
        if (const std::shared_ptr<OverlayPlayerEntry> gone = entries_.take(clip.id)) return gone->player->destroy();
        return ready();
    }
    QFuture<void> prepared =
        replaceEntryFor(this, entries_, clip.id, path, [this, id = clip.id, path, target]() -> QFuture<void> {
            if (disposed_) return ready();
            auto entry = std::make_shared<OverlayPlayerEntry>();
            entry->path = path;
            std::unique_ptr<MediaPlayer> engine =
                factory_ ? factory_()
                         : std::make_unique<MpvPlayer>(MpvPlayer::Output::video, MpvPlayer::kSecondaryDecoderThreads);
            // A factory may supply another kind of engine; then output stays null and the entry
            // never delivers a picture.
            if (auto* mpv = qobject_cast<MpvPlayer*>(engine.get())) {
                mpv->holdFewerPictures();
                entry->output = mpv->frameTexture();
                if (entry->output) {
                    connect(entry->output, &MpvFrameTexture::frameAvailable, this,
                            &PreviewOverlayPlayers::frameAvailable);
                }
            }
            entry->player = std::make_unique<SecondaryPlayer>(std::move(engine));
            // Stored before notify(), so a listener that answers changed() by binding finds the
            // entry in the map.
            entries_.insert(id, entry);
            // The compositor binds the new picture now: its file loads once it is.
            notify();
            return entry->player->open(path, target).then(this, [this, entry] {
                if (disposed_) return;
                // Set only after the first seek, which keeps frameTextureFor from showing a
                // picture from before the target.
                entry->ready = true;
                notify();
            });
        });
    return prepared
        .then(this,
              [this, clip, t, mutedIds, panById, playing, target]() -> QFuture<void> {
                  if (disposed_) return ready();
                  // Looked up anew, because the entry may have been removed or replaced while the
                  // opening was awaited.
                  const std::shared_ptr<OverlayPlayerEntry> entry = entries_.value(clip.id);
                  if (!entry) return ready();
                  entry->player->setVolume(mutedIds.contains(clip.id) ? 0.0 : playerVolume(clip.volume));
                  // The engine takes commands in order: once the filter is in, so is the volume.
                  return applyPreviewAudioFilter(entry->player->engine(), clip.voiceEffect,
                                                 panById.value(clip.id, 0.0))
                      .then(this, [this, entry, clip, t, playing, target](bool) -> QFuture<void> {
                          if (disposed_) return ready();
                          const bool inside = t >= clip.startMs && t < clip.startMs + clip.durationMs;
                          // The clip's speed is both the rate without drift and the start rate, so
                          // a player begins at the right speed instead of being corrected at the
                          // next sync.
                          return followPlayhead(*entry, inside, playing, target, clip.speed, clip.speed, tuning_);
                      })
                      .unwrap();
              })
        .unwrap();
}

void PreviewOverlayPlayers::notify() {
    if (!disposed_) Q_EMIT changed();
}

void PreviewOverlayPlayers::dispose() {
    if (disposed_) return;
    disposed_ = true;
    // Listeners go first: nothing is reported while the players end.
    disconnect(this, nullptr, nullptr, nullptr);
    // The map is emptied before the players end, so nothing can look up an entry that is being
    // destroyed.
    const auto entries = std::exchange(entries_, {});
    for (const std::shared_ptr<OverlayPlayerEntry>& entry : entries) {
        // The player's destroy frees the picture's render context first, with its GL context current.
        entry->player->destroy();
    }
}

// The pointer belongs to the pool and is valid only while the entry stays in the map; a sync or
// dispose can end it, so callers should not keep it.
const OverlayPlayerEntry* PreviewOverlayPlayers::entry(const QString& id) const {
    const auto found = entries_.constFind(id);
    return found == entries_.cend() ? nullptr : found->get();
}

MpvFrameTexture* PreviewOverlayPlayers::videoOutput(const QString& id) const {
    const OverlayPlayerEntry* found = entry(id);
    return found && found->ready ? found->output.data() : nullptr;
}

QStringList PreviewOverlayPlayers::ids() const {
    QStringList list = entries_.keys();
    // QHash has no fixed order; sorting makes the result repeatable.
    list.sort();
    return list;
}

void PreviewOverlayPlayers::bindOutputs() {
    // Without a current GL context nothing is bound and the entries stay unbound until a later
    // call.
    if (disposed_ || QOpenGLContext::currentContext() == nullptr) return;
    for (const std::shared_ptr<OverlayPlayerEntry>& entry : std::as_const(entries_)) {
        if (entry->output && !entry->output->hasRenderContext()) entry->output->bind();
    }
}

QImage PreviewOverlayPlayers::frameImage(const QString& /*key*/) const { return {}; }

unsigned PreviewOverlayPlayers::frameTexture(const QString& key, QSize* pixels) {
    return frameTextureFor(key, QSize(), pixels);
}

unsigned PreviewOverlayPlayers::frameTextureFor(const QString& key, QSize drawn, QSize* pixels) {
    // Cleared first, so the early returns of 0 also leave an empty size.
    if (pixels) *pixels = QSize();
    if (disposed_) return 0;
    // Binds before the ready check on purpose: a new entry becomes ready only through its load,
    // which waits for the binding.
    bindOutputs();
    const std::shared_ptr<OverlayPlayerEntry> found = entries_.value(key);
    if (!found || !found->ready || !found->output) return 0;
    return found->output->texture(pixels, drawn);
}

// ---------------------------------------------------------------- audio pool

PreviewAudioPlayers::PreviewAudioPlayers(PlayerFactory factory, QObject* parent)
    : QObject(parent), factory_(std::move(factory)) {}

PreviewAudioPlayers::~PreviewAudioPlayers() { dispose(); }

QFuture<void> PreviewAudioPlayers::scheduleSync(std::vector<AudioClip> clips, qint64 playheadMs, AudioMix mix,
                                                QSet<QString> mutedIds, QHash<QString, double> panById, bool playing,
                                                CachedFileFunction cachedFile) {
    if (disposed_) return ready();
    return runner_.run([this, clips = std::move(clips), playheadMs, mix = std::move(mix),
                        mutedIds = std::move(mutedIds), panById = std::move(panById), playing,
                        cachedFile = std::move(cachedFile)] {
        if (disposed_) return ready();
        return sync(clips, playheadMs, mix, mutedIds, panById, playing, cachedFile);
    });
}

QFuture<void> PreviewAudioPlayers::sync(const std::vector<AudioClip>& clips, qint64 playheadMs, const AudioMix& mix,
                                        const QSet<QString>& mutedIds, const QHash<QString, double>& panById,
                                        bool playing, const CachedFileFunction& cachedFile) {
    if (disposed_) return ready();
    const std::vector<AudioClip> kept = nearestCandidates(clips, playheadMs, kMaxPlayers, kPreRollMs, kPostRollMs);
    QSet<QString> keptIds;
    for (const AudioClip& clip : kept) keptIds.insert(clip.id);
    auto steps = std::make_shared<std::vector<Step>>();
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (keptIds.contains(it.key())) {
            ++it;
            continue;
        }
        const std::shared_ptr<AudioPlayerEntry> gone = it.value();
        it = entries_.erase(it);
        // Queued ahead of the kept clips, as in the overlay pool, so unneeded players end before
        // new ones open.
        steps->push_back([gone] { return gone->player->destroy(); });
    }
    for (const AudioClip& clip : kept) {
        steps->push_back([this, clip, playheadMs, mix, mutedIds, panById, playing, cachedFile] {
            return syncOne(clip, playheadMs, mix, mutedIds, panById, playing, cachedFile);
        });
    }
    return runSteps(this, steps);
}

QFuture<void> PreviewAudioPlayers::syncOne(const AudioClip& clip, qint64 t, const AudioMix& mix,
                                           const QSet<QString>& mutedIds, const QHash<QString, double>& panById,
                                           bool playing, const CachedFileFunction& cachedFile) {
    if (disposed_) return ready();
    QString path = clip.path;
    qint64 fileStartMs = 0;
    bool cached = false;
    // A rendered file is asked for only when the clip has a voice effect. Once one turns up, the
    // path differs from the open entry's, so replaceEntryFor swaps the player for one on the
    // rendered file.
    if (clip.voiceEffect.preset != VoicePreset::normal && cachedFile) {
        if (const std::optional<PreviewAudioCache::CachedAudio> file = cachedFile(clip)) {
            path = file->path;
            fileStartMs = file->fileStartMs;
            cached = true;
        }
    }
    // The rendered file has its own time origin: a source position of 12000 in a file that starts
    // at 10000 is 2000 there. For the clip's own file the offset is 0.
    const qint64 target = sourcePositionAt(clip, t) - fileStartMs;
    if (path.isEmpty()) {
        if (const std::shared_ptr<AudioPlayerEntry> gone = entries_.take(clip.id)) return gone->player->destroy();
        return ready();
    }
    QFuture<void> prepared =
        replaceEntryFor(this, entries_, clip.id, path, [this, id = clip.id, path, target]() -> QFuture<void> {
            if (disposed_) return ready();
            auto entry = std::make_shared<AudioPlayerEntry>();
            entry->path = path;
            std::unique_ptr<MediaPlayer> engine =
                factory_ ? factory_() : std::make_unique<MpvPlayer>(MpvPlayer::Output::audioOnly);
            entry->player = std::make_unique<SecondaryPlayer>(std::move(engine));
            entries_.insert(id, entry);
            return entry->player->open(path, target);
        });
    return prepared
        .then(this,
              [this, clip, t, mix, mutedIds, panById, playing, target, cached]() -> QFuture<void> {
                  if (disposed_) return ready();
                  const std::shared_ptr<AudioPlayerEntry> entry = entries_.value(clip.id);
                  if (!entry) return ready();
                  // The gain is evaluated at this sync's playhead, so between two syncs the volume
                  // stays constant.
                  entry->player->setVolume(mutedIds.contains(clip.id) ? 0.0 : playerVolume(gainAt(clip, t, mix)));
                  // A rendered file already holds the effect.
                  return applyPreviewAudioFilter(entry->player->engine(), cached ? VoiceEffect{} : clip.voiceEffect,
                                                 panById.value(clip.id, 0.0))
                      .then(this, [this, entry, clip, t, playing, target](bool) -> QFuture<void> {
                          if (disposed_) return ready();
                          // The end is exclusive: a clip starting at 1000 and lasting 500 plays at
                          // 1499 and is paused at 1500.
                          const bool inside = t >= clip.startMs && t < clip.startMs + clip.durationMs;
                          return followPlayhead(*entry, inside, playing, target, 1.0, std::nullopt, tuning_);
                      })
                      .unwrap();
              })
        .unwrap();
}

void PreviewAudioPlayers::dispose() {
    if (disposed_) return;
    disposed_ = true;
    // Emptied first, as in the overlay pool; a step still waiting then finds disposed_ set and
    // does nothing.
    const auto entries = std::exchange(entries_, {});
    for (const std::shared_ptr<AudioPlayerEntry>& entry : entries) entry->player->destroy();
}

const AudioPlayerEntry* PreviewAudioPlayers::entry(const QString& id) const {
    const auto found = entries_.constFind(id);
    return found == entries_.cend() ? nullptr : found->get();
}

QStringList PreviewAudioPlayers::ids() const {
    QStringList list = entries_.keys();
    list.sort();
    return list;
}

QImage PlayerVideoFrames::frameImage(const QString& key) const {
    // The main picture exists only as a texture, so the CPU path gets a null image for it, as it
    // does without an overlay pool.
    if (key == QLatin1String("main") || !overlays) return {};
    return overlays->frameImage(key);
}

unsigned PlayerVideoFrames::frameTexture(const QString& key, QSize* pixels) {
    return frameTextureFor(key, QSize(), pixels);
}

unsigned PlayerVideoFrames::frameTextureFor(const QString& key, QSize drawn, QSize* pixels) {
    if (key == QLatin1String("main")) {
        // Cleared here so that a missing main player also leaves an empty size along with texture
        // 0.
        if (pixels) *pixels = QSize();
        return main ? main->texture(pixels, drawn) : 0;
    }
    return overlays ? overlays->frameTextureFor(key, drawn, pixels) : 0;
}

}  // namespace cutloom
