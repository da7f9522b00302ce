/*
 * Runs one MediaPlayer through chained futures and republishes its microsecond reports as
 * millisecond values with change signals. Opening a file waits for its duration before seeking,
 * and an item's out point is set only once that seek has landed. From then on position reports
 * drive the playlist: reaching the out point either starts the next item or holds the last frame
 * while a ticker counts the gap, and the ticker then starts the next item. Later steps that would
 * drive the engine check disposed_ again, because the owner can dispose the controller between two
 * steps.
 */
#include "app/player/player_controller.h"

#include "app/player/mpv_player.h"

#include <QWidget>
#include <cmath>

namespace cutloom {

namespace {

QFuture<void> ready() { return QtFuture::makeReadyFuture(); }

qint64 steadyMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

}  // namespace

PlayerController::PlayerController(std::unique_ptr<MediaPlayer> player, Clock clock, QObject* parent)
    : QObject(parent), player_(std::move(player)), clock_(clock ? std::move(clock) : Clock(steadyMs)) {
    openWaitTimer_.setSingleShot(true);
    // A timeout ends the wait just as a reported duration or a load error does, so openSource goes
    // on to its seek even when the engine stays silent.
    connect(&openWaitTimer_, &QTimer::timeout, this, [this] { endOpenWait(); });
    connect(player_.get(), &MediaPlayer::positionReported, this, &PlayerController::onPosition);
    connect(player_.get(), &MediaPlayer::playingReported, this, &PlayerController::onPlaying);
    connect(player_.get(), &MediaPlayer::durationReported, this, &PlayerController::onDuration);
    connect(player_.get(), &MediaPlayer::loadFailed, this, &PlayerController::onLoadFailed);
}

std::unique_ptr<PlayerController> PlayerController::create(QObject* parent) {
    return std::make_unique<PlayerController>(std::make_unique<MpvPlayer>(), Clock{}, parent);
}

PlayerController::~PlayerController() {
    if (!disposed_) {
        dispose();
    }
}

QWidget* PlayerController::videoOutput() { return disposed_ ? nullptr : player_->videoOutput(); }

// ---------------------------------------------------------------- reports

void PlayerController::onPosition(qint64 micros) {
    if (disposed_) return;
    // Until a seek has landed the engine still reports where it was before it: the target stays.
    if (seeksInFlight_ > 0) return;
    // Whole milliseconds, rounded down: 1999999 microseconds give 1999, so an out point of 2000 is
    // not yet reached.
    setPosition(micros / 1000);
    if (!outPoint_ || position_ < *outPoint_) return;
    // One crossing is acted on once.
    outPoint_.reset();
    // With a playlist the item's gap decides: a gap holds this frame and counts from 0, no gap
    // moves straight on, and playItemAt ends the playlist after the last item. Without one, as for
    // playRange, the engine just pauses.
    if (playlist_ && index_ && *index_ >= 0 && *index_ < playlist_->size()) {
        if (playlist_->at(*index_).gapMs > 0) {
            pausePlayer();
            restartGapClock();
        } else {
            playItemAt(*index_ + 1);
        }
        return;
    }
    pausePlayer();
}

void PlayerController::onPlaying(bool playing) {
    if (disposed_) return;
    // Paused on the held frame while a gap runs still counts as playing.
    setPlaying(playing || (gapTicker_ && gapTicker_->isActive()));
}

void PlayerController::onDuration(qint64 micros) {
    if (disposed_) return;
    setDuration(micros / 1000);
    if (micros > 0) endOpenWait();
}

void PlayerController::onLoadFailed(const QString& path, const QString& reason) {
    if (disposed_) return;
    loadError_ = path + QStringLiteral(": ") + reason;
    // Waiting on for a duration that will never come would only delay the owner.
    endOpenWait();
    Q_EMIT loadFailed(path, reason);
}

// ---------------------------------------------------------------- playlist

QFuture<void> PlayerController::playSequence(const QList<PlaylistItem>& items, SequenceOptions options) {
    if (disposed_ || items.isEmpty()) return ready();
    stopGapClock();
    playlist_ = items;
    const qsizetype count = items.size();
    // A start inside a gap still opens the item first, so that there is a picture to hold, and
    // only then switches to the gap clock. With gapMs 1000 and gapOffsetMs 400 the clock starts at
    // 400 and the next item follows about 600 ms later.
    return playItemAt(options.startIndex, options.autoplay, options.offsetMs)
        .then(this,
              [this, options, count]() -> QFuture<void> {
                  if (disposed_ || options.gapOffsetMs <= 0 || options.startIndex >= count) return ready();
                  // playItemAt has just set this item's out point. Left in place, a late position
                  // report could reach it and restart the gap from 0.
                  outPoint_.reset();
                  return pausePlayer().then(this, [this, options] {
                      if (disposed_) return;
                      gapBase_ = options.gapOffsetMs;
                      setGapClock(options.gapOffsetMs);
                      if (options.autoplay) {
                          startGapClock();
                      } else {
                          setPlaying(false);
                      }
                  });
              })
        .unwrap();
}

QFuture<void> PlayerController::playItemAt(qsizetype i, bool autoplay, qint64 offsetMs) {
    if (disposed_) return ready();
    if (!playlist_ || i < 0 || i >= playlist_->size()) {
        // How a playlist ends: paused on its last frame, with nothing queued.
        playlist_.reset();
        setIndex(std::nullopt);
        outPoint_.reset();
        return pausePlayer();
    }
    setIndex(i);
    // The out point was the previous item's: reached on the way to this one it would end it.
    outPoint_.reset();
    // A copy, since the playlist can be replaced or dropped before the continuations below run.
    const PlaylistItem item = playlist_->at(i);
    if (!item.path.isEmpty()) {
        // offsetMs counts in the source file: an in point of 5000 with an offset of 750 starts at
        // 5750, whatever the rate.
        return openSource(item.path, item.inMs + offsetMs)
            .then(this,
                  [this, item]() -> QFuture<void> {
                      if (disposed_) return ready();
                      return player_->setSpeed(item.rate);
                  })
            .unwrap()
            .then(this,
                  [this, item, autoplay]() -> QFuture<void> {
                      if (disposed_) return ready();
                      // Set only after the seek has landed, so positions on the way there cannot
                      // end the item.
                      outPoint_ = item.outMs;
                      return autoplay ? player_->setPaused(false) : ready();
                  })
            .unwrap();
    }
    outPoint_.reset();
    return pausePlayer().then(this, [this, item, i, autoplay] {
        if (disposed_ || !autoplay) return;
        if (item.gapMs > 0) {
            restartGapClock();
        } else {
            playItemAt(i + 1);
        }
    });
}

QFuture<void> PlayerController::openSource(const QString& path, qint64 startMs) {
    if (disposed_) return ready();
    if (openPath_ == path) {
        if (!loading_) return seekMs(startMs);
        // The file is still loading and the engine cannot seek in it yet: once open it goes to the
        // newest start asked for.
        loadStartMs_ = startMs;
        setPosition(std::max<qint64>(0, startMs));
        auto waiter = std::make_shared<QPromise<void>>();
        waiter->start();
        loadWaiters_.append(waiter);
        return waiter->future();
    }
    openPath_ = path;
    loadError_.reset();
    endOpenWait();  // a wait for an earlier file ends here: that file is no longer wanted
    finishLoadWaiters();
    loading_ = true;
    loadStartMs_ = startMs;
    openWait_ = std::make_shared<QPromise<void>>();
    openWait_->start();
    // Taken now because endOpenWait drops openWait_, perhaps before the engine's open has
    // finished; the future keeps the result.
    QFuture<void> loaded = openWait_->future();
    openWaitTimer_.start(kOpenWaitMs);
    return player_->open(path)
        .then(this, [loaded] { return loaded; })
        .unwrap()
        .then(this,
              [this, path]() -> QFuture<void> {
                  // Another file replaced this one while it loaded: that one's load goes on.
                  if (disposed_ || openPath_ != path) return ready();
                  loading_ = false;
                  // Reads the member and not startMs: opened at 0 and asked for 4000 while
                  // loading, the file goes to 4000.
                  return seekMs(loadStartMs_);
              })
        .unwrap()
        .then(this, [this, path](QFuture<void> done) {
            // Receiving the future itself makes this step run after a failure too, so the waiters
            // are released either way. The path check leaves them alone when they belong to a
            // newer file.
            if (openPath_ == path) finishLoadWaiters();
            done.waitForFinished();  // passes the engine's failure on
        });
}

void PlayerController::finishLoadWaiters() {
    const QList<std::shared_ptr<QPromise<void>>> waiters = std::exchange(loadWaiters_, {});
    for (const auto& waiter : waiters) waiter->finish();
}

void PlayerController::endOpenWait() {
    openWaitTimer_.stop();
    if (openWait_) {
        const auto wait = std::move(openWait_);
        openWait_.reset();
        wait->finish();
    }
}

QFuture<void> PlayerController::seekMs(qint64 ms) {
    if (disposed_) return ready();
    const qint64 target = std::max<qint64>(0, ms);
    setPosition(target);
    // A count and not a flag, because seeks overlap: when the first of two lands, one is still
    // under way and position reports stay withheld.
    ++seeksInFlight_;
    return player_->seekSeconds(double(target) / 1000.0).then(this, [this](QFuture<void> landed) {
        // Runs after a failed seek as well; otherwise the count would stay up and no position
        // report would be published again.
        --seeksInFlight_;
        landed.waitForFinished();  // passes the engine's failure on
    });
}

QFuture<void> PlayerController::playRange(qint64 startMs, qint64 endMs) {
    if (disposed_) return ready();
    playlist_.reset();
    setIndex(std::nullopt);
    return seekMs(startMs)
        .then(this,
              [this, endMs]() -> QFuture<void> {
                  if (disposed_) return ready();
                  outPoint_ = endMs;
                  return player_->setPaused(false);
              })
        .unwrap();
}

QFuture<void> PlayerController::play() {
    if (disposed_) return ready();
    if (!gapClock_) return player_->setPaused(false);
    startGapClock();
    return ready();
}

QFuture<void> PlayerController::pause() {
    if (disposed_) return ready();
    if (gapClock_) pauseGapClock();
    return pausePlayer();
}

QFuture<void> PlayerController::pausePlayer() { return disposed_ ? ready() : player_->setPaused(true); }

QFuture<void> PlayerController::stop() {
    if (disposed_) return ready();
    stopGapClock();
    outPoint_.reset();
    playlist_.reset();
    setIndex(std::nullopt);
    // The last item's rate would otherwise carry over to whatever plays next in the open file.
    player_->setSpeed(1.0);
    return pausePlayer();
}

QFuture<void> PlayerController::stepFrames(int n) {
    if (disposed_) return ready();
    return pausePlayer()
        .then(this,
              [this, n]() -> QFuture<void> {
                  if (disposed_) return ready();
                  // std::llround rounds halves away from zero.
                  return seekMs(position_ + std::llround(double(n) * 1000.0 / frameRate_));
              })
        .unwrap();
}

// ---------------------------------------------------------------- gap clock

qint64 PlayerController::stopwatchMs() const { return stopwatchStart_ ? clock_() - *stopwatchStart_ : 0; }

void PlayerController::startGapClock() {
    if (disposed_ || !index_ || !playlist_ || *index_ < 0 || *index_ >= playlist_->size()) return;
    const qsizetype at = *index_;
    const qint64 length = playlist_->at(at).gapMs;
    stopwatchStart_ = clock_();
    setPlaying(true);
    delete gapTicker_.data();
    auto* ticker = new QTimer(this);
    ticker->setInterval(kGapTickMs);
    connect(ticker, &QTimer::timeout, this, [this, at, length] {
        if (disposed_) return;
        // Taken from the clock and not from counted ticks, so late ticks do not add up to a longer
        // gap.
        const qint64 value = gapBase_ + stopwatchMs();
        if (value < length) {
            setGapClock(value);
            return;
        }
        stopGapClock();
        playItemAt(at + 1);
    });
    gapTicker_ = ticker;
    ticker->start();
}

void PlayerController::restartGapClock() {
    // startGapClock keeps the base so that a paused gap can resume, so a fresh gap has to zero it
    // first.
    gapBase_ = 0;
    setGapClock(0);
    setPlaying(true);
    startGapClock();
}

void PlayerController::stopGapClock() {
    delete gapTicker_.data();
    gapTicker_.clear();
    stopwatchStart_.reset();
    // Null means no gap is set, which is what play() and pause() go by; a paused gap keeps its
    // value.
    setGapClock(std::nullopt);
}

void PlayerController::pauseGapClock() {
    if (gapTicker_) gapTicker_->stop();  // kept, inactive: a cancelled ticker
    // Banks the time run so far: a base of 400 after 250 ms more becomes 650. Resetting the
    // stopwatch then keeps a second pause from adding it again.
    gapBase_ += stopwatchMs();
    stopwatchStart_.reset();
    setPlaying(false);
}

// ---------------------------------------------------------------- lifecycle

QFuture<void> PlayerController::dispose() {
    if (disposed_) return ready();
    stopGapClock();
    endOpenWait();
    finishLoadWaiters();
    disposed_ = true;
    player_->disconnect(this);
    return player_->destroy();
}

// ---------------------------------------------------------------- published values

void PlayerController::setPosition(qint64 ms) {
    // Repeats are dropped, and the value is stored before the signal, so a slot reading position()
    // sees the new one. The setters below work the same way.
    if (position_ == ms) return;
    position_ = ms;
    Q_EMIT positionChanged(ms);
}

void PlayerController::setPlaying(bool playing) {
    if (playing_ == playing) return;
    playing_ = playing;
    Q_EMIT playingChanged(playing);
}

void PlayerController::setDuration(qint64 ms) {
    if (duration_ == ms) return;
    duration_ = ms;
    Q_EMIT durationChanged(ms);
}

void PlayerController::setIndex(std::optional<qsizetype> index) {
    if (index_ == index) return;
    index_ = index;
    Q_EMIT indexChanged(index);
}

void PlayerController::setGapClock(std::optional<qint64> ms) {
    if (gapClock_ == ms) return;
    gapClock_ = ms;
    Q_EMIT gapClockChanged(ms);
}

}  // namespace cutloom
