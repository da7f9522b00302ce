#pragma once
// A MediaPlayer for offscreen tests: every command is taken at once and written to a log ("open
// a.mp4", "pause yes", "seek 1.500", "speed 1.000"); the pause state is reported back on the next
// turn of the event loop, as an engine would. A test reports positions and durations itself, and
// can make an open fail or report its duration at once.

#include "app/player/media_player.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

namespace cutloom::test {

class FakeMediaPlayer : public MediaPlayer {
public:
    // Reported right after an open when set (milliseconds).
    std::optional<qint64> durationOnOpen = 10000;
    // Opens of these paths fail with "unrecognized file format".
    QStringList unreadable;

    QStringList log;
    bool paused = true;
    bool destroyed = false;
    double speed = 1.0;
    QString filter;

    QFuture<void> open(const QString& path) override {
        if (!take(QStringLiteral("open ") + path)) return done();
        QTimer::singleShot(0, this, [this, path] {
            if (destroyed) return;
            if (unreadable.contains(path)) {
                Q_EMIT loadFailed(path, QStringLiteral("unrecognized file format"));
            } else if (durationOnOpen) {
                Q_EMIT durationReported(*durationOnOpen * 1000);
            }
        });
        return done();
    }
    QFuture<void> setPaused(bool value) override {
        if (!take(QStringLiteral("pause ") + (value ? "yes" : "no"))) return done();
        paused = value;
        QTimer::singleShot(0, this, [this, value] {
            if (!destroyed) Q_EMIT playingReported(!value);
        });
        return done();
    }
    QFuture<void> seekSeconds(double seconds) override {
        take(QStringLiteral("seek ") + QString::number(seconds, 'f', 3));
        return done();
    }
    QFuture<void> setSpeed(double value) override {
        if (take(QStringLiteral("speed ") + QString::number(value, 'f', 3))) speed = value;
        return done();
    }
    QFuture<void> setVolume(double percent) override {
        take(QStringLiteral("volume ") + QString::number(percent));
        return done();
    }
    QFuture<void> setAudioFilter(const QString& value) override {
        if (take(QStringLiteral("af ") + value)) filter = value;
        return done();
    }
    QString audioFilter() const override { return filter; }
    ~FakeMediaPlayer() override {
        if (video_ && video_->parent() == nullptr) delete video_.data();
    }
    // A view that took the picture owns it from then on.
    QWidget* videoOutput() override {
        if (!video_) video_ = new QWidget;
        return video_;
    }
    QFuture<void> destroy() override {
        log << QStringLiteral("destroy");
        destroyed = true;
        return done();
    }

    // What the engine would report while playing.
    void reportPosition(qint64 ms) { Q_EMIT positionReported(ms * 1000); }
    void reportDuration(qint64 ms) { Q_EMIT durationReported(ms * 1000); }
    // The commands since the last call, and forgets them.
    QStringList takeLog() { return std::exchange(log, {}); }

private:
    // A command after destroy never reaches an engine: it is logged as a fault.
    bool take(const QString& entry) {
        log << (destroyed ? QStringLiteral("AFTER DESTROY ") + entry : entry);
        return !destroyed;
    }
    static QFuture<void> done() { return QtFuture::makeReadyFuture(); }
    QPointer<QWidget> video_;
};

}  // namespace cutloom::test
