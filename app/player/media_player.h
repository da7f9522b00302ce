#pragma once
// MediaPlayer: the one media-player engine under a PlayerController. The application's engine is
// libmpv (MpvPlayer); offscreen tests drive a fake one with a manual clock. Every command is
// asynchronous and its future finishes once the engine took it; what the engine does later arrives
// as reports (signals) on the UI thread. UI thread only.

#include "app/player/audio_filter_check.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <optional>

class QWidget;

namespace cutloom {

class MediaPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MediaPlayer() override = default;

    // Opens the file, paused (the pause state is kept while it loads).
    virtual QFuture<void> open(const QString& path) = 0;
    virtual QFuture<void> setPaused(bool paused) = 0;
    // Absolute seek in the open file.
    virtual QFuture<void> seekSeconds(double seconds) = 0;
    // Playback speed; the engine refuses a speed not above 0.
    virtual QFuture<void> setSpeed(double speed) = 0;
    // Percent, 100 = unity.
    virtual QFuture<void> setVolume(double percent) = 0;
    // Audio filter text of the engine ("lavfi=[...]"); an empty text removes it. The future fails
    // when the engine answers the setting with an error.
    virtual QFuture<void> setAudioFilter(const QString& filter) = 0;
    // The audio filter the engine holds (libmpv keeps even a text it could not build).
    virtual QString audioFilter() const = 0;
    // The audio that enters the engine's filters (the open file's decoded format); none before a
    // file's sound is decoded, or when the engine does not say.
    virtual std::optional<AudioFilterInput> audioInput() const { return std::nullopt; }

    // The picture of this player: created on first use, always the same widget; it may be put into
    // any layout. Destroyed with the engine unless a parent took it.
    virtual QWidget* videoOutput() = 0;

    // Ends the engine; afterwards every command does nothing and no report comes.
    virtual QFuture<void> destroy() = 0;

Q_SIGNALS:
    void positionReported(qint64 micros);
    void durationReported(qint64 micros);
    void playingReported(bool playing);
    // The engine could not open or decode the file it was given.
    void loadFailed(const QString& path, const QString& reason);
    // Playback came to the end of what the engine could read of the file (kept open there, paused).
    void endReported();
    // The engine could not build the audio filter it was given (its own error line) and plays on
    // without it.
    void audioFilterFailed(const QString& reason);
};

}  // namespace cutloom
