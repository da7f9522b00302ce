// The editor preview's transport: seeking and loading the preview at a time, skimming (newest
// request wins), play and pause, frame steps, the J/K/L shuttle and loop playback over the marks.

#include "app/editor/preview/main_track_playlist.h"
#include "app/editor/timeline/editor_screen_state.h"
#include "app/editor/timeline/editor_transport.h"

#include <QTimer>
#include <algorithm>

namespace cutloom {

namespace {

// Moves the preview to a time, whichever control asks. Seeks, skims, loop jumps and shuttle ticks
// go through loadPreviewAt, which hands the player a fresh playlist with a start item and offset.
// playheadMs_ is the lasting position, while skimMs_ is a passing one that leaves the playhead
// alone. The shuttle is a timer that seeks by elapsed time multiplied by rate, except at rate 1,
// where the player itself plays.
QFuture<void> ready() { return QtFuture::makeReadyFuture(); }

// Within this distance of the end, play starts again from the beginning.
constexpr qint64 kRestartNearEndMs = 50;

// Uses 30 frames a second and drops the fraction: 1 frame gives 33 ms, 3 give 100, and -1 gives
// -33.
qint64 framesToMs(int frames) { return qint64(frames) * 1000 / 30; }

}  // namespace

// A rate of zero or above turns to -1; repeated calls then give -2, -4 and -8, where the clamp
// holds it.
int nextReverseShuttleRate(int rate) {
    if (rate < 0) return std::clamp(rate * 2, -8, -1);
    return -1;
}

int nextForwardShuttleRate(int rate) {
    if (rate > 0) return std::clamp(rate * 2, 1, 8);
    return 1;
}

// A non-empty range wraps the position; otherwise it is clamped to the track. With a range of 1000
// to 3000, 3100 becomes 1000 + 100 = 1100, and 900 becomes 3000 - 100 = 2900. The remainder
// handles overshoots longer than the range.
qint64 shuttlePosition(qint64 playheadMs, int rate, qint64 elapsedMs, qint64 lengthMs,
                       const std::optional<std::pair<qint64, qint64>>& range) {
    const qint64 q = playheadMs + qint64(rate) * elapsedMs;
    if (range && range->first < range->second) {
        const qint64 in = range->first;
        const qint64 out = range->second;
        const qint64 span = out - in;
        if (q < out) return q >= in ? q : out - (in - q) % span;
        return in + (q - out) % span;
    }
    return std::clamp<qint64>(q, 0, std::max<qint64>(0, lengthMs));
}

// ---------------------------------------------------------------- seeking

QFuture<void> EditorScreenState::seekTo(qint64 ms, std::optional<bool> autoplay) {
    // Clearing this also ends a running skim loop at its next round, so a waiting skim position is
    // not loaded over the seek.
    skimMs_.reset();
    return loadPreviewAt(ms, autoplay);
}

// A quiet load leaves playheadMs_ alone and does not emit changed(). Without an autoplay value the
// player goes on playing or stays paused as it was. An empty track gives a finished future and no
// load.
QFuture<void> EditorScreenState::loadPreviewAt(qint64 ms, std::optional<bool> autoplay, bool quiet) {
    if (disposed_ || !controller_ || !player_) return ready();
    if (controller_->previewMainTrack().durationMs() <= 0) return ready();
    if (!quiet) {
        playheadMs_ = ms;
        Q_EMIT changed();
        // The screen's update may have ended the session.
        if (disposed_ || !controller_ || !player_) return ready();
    }
    const bool play = autoplay.value_or(player_->playing());
    const MainTrack& track = controller_->previewMainTrack();
    // The picture the render shows at this time: the piece of its frame grid and the source frame
    // that covers the piece's source time there.
    const std::optional<MainTrackPlaylistStart> start = playlistStartAt(track, ms, previewFrameRule());
    if (!start) return ready();
    // A leading gap takes playlist index 0, so with one, index 0 becomes piece -1 and index 1
    // becomes piece 0.
    const qsizetype piece = start->index - track.hasLeadingGap();
    // The item's rate is that of its piece; the leading gap item keeps the rate from before.
    const bool inPiece = piece >= 0 && piece < qsizetype(track.placements.size());
    const std::optional<MainTrackPlacement> placement =
        inPiece ? std::optional<MainTrackPlacement>(track.placements[std::size_t(piece)]) : std::nullopt;
    syncPreviewLayers();
    if (placement) currentItemRate_ = playbackItemFor(*placement).rate;
    PlayerController::SequenceOptions options;
    options.startIndex = int(start->index);
    options.autoplay = play;
    options.offsetMs = start->offsetMs;
    options.gapOffsetMs = start->gapOffsetMs;
    const QList<PlaylistItem> playlist = buildMainTrackPlaylist();
    sentTo_.reset();
    // Kept in the item's own time: inMs 2000 with offset 500 gives 2500. A start inside a gap
    // leaves sentTo_ empty.
    if (start->index >= 0 && start->index < playlist.size() && start->gapOffsetMs == 0) {
        sentTo_ = std::pair<qsizetype, qint64>(start->index, playlist[start->index].inMs + start->offsetMs);
    }
    // Until the player stands where it was sent, what it reports belongs to where it was before.
    ++loadsInFlight_;
    QPointer<EditorScreenState> self(this);
    // Taking the future itself makes the continuation run after a failure too, so the count comes
    // down before the failure is rethrown. Loads can overlap, hence a count and not a flag.
    return player_->playSequence(playlist, options).then(this, [self](QFuture<void> loaded) {
        if (self) --self->loadsInFlight_;
        loaded.waitForFinished();  // passes the player's failure on
    });
}

// ---------------------------------------------------------------- skimming

QFuture<void> EditorScreenState::scrubTo(std::optional<qint64> ms) {
    if (disposed_ || !controller_ || !player_ || player_->playing()) return ready();
    if (ms) {
        skimMs_ = *ms;
        Q_EMIT changed();
        pendingSkimMs_ = *ms;
        // A load under way takes the newest position when it is done.
        if (skimLoading_) return ready();
        skimLoading_ = true;
        // This promise covers the whole loop, so the first caller's future finishes when no
        // position is waiting; requests made meanwhile get a finished future at once.
        auto done = std::make_shared<QPromise<void>>();
        done->start();
        QFuture<void> finished = done->future();
        continueSkimming(done);
        return finished;
    }
    if (!skimMs_) return ready();
    pendingSkimMs_.reset();
    skimMs_.reset();
    Q_EMIT changed();
    return loadPreviewAt(playheadMs_, false);
}

// Each round loads one position and calls itself when done. If 100, 140 and 180 arrive during a
// load, each overwrites the last and only 180 is loaded next.
void EditorScreenState::continueSkimming(std::shared_ptr<QPromise<void>> done) {
    if (!pendingSkimMs_ || !skimMs_ || disposed_) {
        skimLoading_ = false;
        done->finish();
        return;
    }
    const qint64 position = *pendingSkimMs_;
    pendingSkimMs_.reset();
    QFuture<void> load;
    try {
        load = loadPreviewAt(position, false, true);
    } catch (...) {
        // Left set, the flag would make later skim requests wait for a loop that has ended.
        skimLoading_ = false;
        done->setException(std::current_exception());
        done->finish();
        return;
    }
    QPointer<EditorScreenState> self(this);
    load.then(this, [self, done](QFuture<void> loaded) {
        try {
            loaded.waitForFinished();
        } catch (...) {
            // The next request starts a new loop.
            if (self) self->skimLoading_ = false;
            done->setException(std::current_exception());
            done->finish();
            return;
        }
        if (!self) {
            done->finish();
            return;
        }
        self->continueSkimming(done);
    });
}

// ---------------------------------------------------------------- play, pause and steps

QFuture<void> EditorScreenState::togglePlayback() {
    if (disposed_ || !controller_ || !player_) return ready();
    if (shuttleTimer_) {
        stopShuttle();
        return ready();
    }
    QPointer<EditorScreenState> self(this);
    const auto playOrPause = [self]() -> QFuture<void> {
        if (!self || self->disposed_ || !self->controller_ || !self->player_) return ready();
        PlayerController* player = self->player_.get();
        if (player->playing()) return player->pause();
        const qint64 length = self->controller_->mainTrack().durationMs();
        // In a track of 10000 ms, a playhead at 9950 or later restarts from 0.
        const bool nearEnd = self->playheadMs_ >= length - kRestartNearEndMs;
        if (!player->playlist() || nearEnd) {
            return self->seekTo(nearEnd ? 0 : self->playheadMs_, true);
        }
        return player->play();
    };
    if (!skimMs_) return playOrPause();
    skimMs_.reset();
    pendingSkimMs_.reset();
    Q_EMIT changed();
    // The player may still stand at the skim position, so the playhead is loaded before playback
    // starts. If that load fails, playOrPause is skipped and the failure reaches the caller.
    return loadPreviewAt(playheadMs_, false).then(this, playOrPause).unwrap();
}

void EditorScreenState::stepFrames(int frames) {
    if (disposed_ || !controller_) return;
    const qint64 length = controller_->mainTrack().durationMs();
    const qint64 t = std::clamp<qint64>(playheadMs_ + framesToMs(frames), 0, std::max<qint64>(0, length));
    seekTo(t);
}

void EditorScreenState::stopAndStepFrames(int frames) {
    // A live shuttle would carry the playhead on from the stepped frame at its next tick.
    stopShuttle();
    stepFrames(frames);
}

// ---------------------------------------------------------------- shuttle

int EditorScreenState::currentShuttleRate() const {
    if (!shuttleTimer_) return player_ && player_->playing() ? 1 : 0;
    return shuttleRate_;
}

// When set, shuttleNow_ replaces the elapsed timer as the time source, here and in
// shuttleElapsedMs.
void EditorScreenState::restartShuttleClock() {
    if (shuttleNow_) {
        shuttleStartMs_ = shuttleNow_();
    } else {
        shuttleClock_.start();
    }
}

qint64 EditorScreenState::shuttleElapsedMs() const {
    if (shuttleNow_) return shuttleNow_() - shuttleStartMs_;
    return shuttleClock_.isValid() ? shuttleClock_.elapsed() : 0;
}

void EditorScreenState::setShuttleRate(int rate) {
    if (disposed_ || !controller_ || !player_) return;
    if (controller_->previewMainTrack().durationMs() <= 0) return;
    if (rate == 0) {
        stopShuttle();
        return;
    }
    if (rate == 1) {
        // The timer has to go first, since togglePlayback with a live timer only stops the
        // shuttle. Passing false leaves a playing player running.
        stopShuttle(false);
        if (!player_->playing()) togglePlayback();
        return;
    }
    if (player_->playing()) player_->pause();
    shuttleRate_ = rate;
    // Starting afresh keeps time spent at the old rate from being multiplied by the new one.
    restartShuttleClock();
    if (!shuttleTimer_) {
        shuttleTimer_ = new QTimer(this);
        shuttleTimer_->setInterval(kShuttleTickMs);
        connect(shuttleTimer_, &QTimer::timeout, this, &EditorScreenState::shuttleTick);
        shuttleTimer_->start();
    }
    Q_EMIT changed();
}

void EditorScreenState::shuttleTick() {
    // A tick while the previous seek runs is skipped; its time counts at the next one.
    if (disposed_ || !controller_ || shuttleSeekInFlight_) return;
    const qint64 elapsed = shuttleElapsedMs();
    restartShuttleClock();
    const qint64 length = controller_->previewMainTrack().durationMs();
    const std::optional<std::pair<qint64, qint64>> range =
        loopPlayback_ ? controller_->markedRange() : std::nullopt;
    // Copied because seekTo emits changed(), whose handlers may alter the rate before the end test
    // below.
    const int rate = shuttleRate_;
    const qint64 t = shuttlePosition(playheadMs_, rate, elapsed, length, range);
    // Set before the seek: a continuation that runs at once must be able to clear it, or later
    // ticks would be skipped.
    shuttleSeekInFlight_ = true;
    QPointer<EditorScreenState> self(this);
    seekTo(t, false).then(this, [self](QFuture<void> done) {
        if (self) self->shuttleSeekInFlight_ = false;
        try {
            done.waitForFinished();
        } catch (...) {
            // A failed seek only ends this step; the next tick seeks again.
        }
    });
    if ((t < 1 && rate < 0) || (t >= length && rate > 0)) stopShuttle();
}

void EditorScreenState::stopShuttle(bool pausePlayer) {
    if (shuttleTimer_) {
        shuttleTimer_->stop();
        // Deferred because the call can come from this timer's own tick.
        shuttleTimer_->deleteLater();
        shuttleTimer_ = nullptr;
    }
    shuttleClock_.invalidate();
    if (shuttleRate_ != 0 && mounted_) {
        shuttleRate_ = 0;
        Q_EMIT changed();
    }
    if (pausePlayer && player_ && player_->playing()) player_->pause();
}

// ---------------------------------------------------------------- loop

void EditorScreenState::toggleLoop() {
    loopPlayback_ = !loopPlayback_;
    Q_EMIT changed();
    if (!loopPlayback_ || !controller_) return;
    const std::optional<std::pair<qint64, qint64>> range = controller_->markedRange();
    if (!range) return;
    const auto [in, out] = *range;
    // The range excludes its end: with marks at 1000 and 3000, a playhead at 2999 stays and one at
    // 3000 goes to 1000.
    if (playheadMs_ < in || playheadMs_ >= out) seekTo(in);
}

}  // namespace cutloom
