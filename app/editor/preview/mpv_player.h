#pragma once
// MpvPlayer: the MediaPlayer over libmpv. Commands go through mpv's asynchronous API and their
// futures finish on mpv's reply; the observed "time-pos", "duration" and "pause" properties become
// the reports, and a file that ends in an error becomes loadFailed. The picture is drawn by mpv's
// render API (OpenGL) into a QOpenGLWidget, flipped for Qt's framebuffer.
//
// UI thread only: mpv's wake-ups are queued onto the UI thread, where its events are drained. The
// render context is freed on the UI thread before the engine is destroyed; the destruction itself
// (which joins mpv's threads) runs on a worker thread.

#include "app/editor/preview/media_player.h"

#include <QHash>
#include <QOpenGLWidget>
#include <QPointer>
#include <QPromise>
#include <memory>

struct mpv_handle;
struct mpv_render_context;

namespace cutloom {

class MpvVideoWidget;

class MpvPlayer : public MediaPlayer {
    Q_OBJECT
public:
    explicit MpvPlayer(QObject* parent = nullptr);
    ~MpvPlayer() override;

    QFuture<void> open(const QString& path) override;
    QFuture<void> setPaused(bool paused) override;
    QFuture<void> seekSeconds(double seconds) override;
    QFuture<void> setSpeed(double speed) override;
    QFuture<void> setVolume(double percent) override;
    QFuture<void> setAudioFilter(const QString& filter) override;
    QString audioFilter() const override;
    QWidget* videoOutput() override;
    QFuture<void> destroy() override;

    // Whether libmpv could be started at all (false: every command does nothing).
    bool isReady() const { return mpv_ != nullptr; }
    mpv_handle* handle() const { return mpv_; }
    // Handles every event mpv has queued (its wake-up calls this on the UI thread).
    void drainEvents();

private:
    QFuture<void> command(const QList<QByteArray>& args);
    QFuture<void> setProperty(const char* name, const QByteArray& value);
    QFuture<void> track(quint64 id);
    void settle(quint64 id, int error, const char* what);

    mpv_handle* mpv_ = nullptr;
    quint64 nextReply_ = 100;  // below are the observed properties
    QHash<quint64, std::shared_ptr<QPromise<void>>> pending_;
    QString loading_;
    QPointer<MpvVideoWidget> video_;
    // The completion of an open that waits for the view's render context.
    std::shared_ptr<QPromise<void>> deferredOpen_;

    friend class MpvVideoWidget;
    // The view can draw now: a file opened before is loaded.
    void renderContextReady();
};

// The picture of one MpvPlayer.
class MpvVideoWidget : public QOpenGLWidget {
    Q_OBJECT
public:
    MpvVideoWidget(MpvPlayer* player, QWidget* parent = nullptr);
    ~MpvVideoWidget() override;
    // Frees mpv's render context (it must go before the engine).
    void release();
    // Frames drawn so far.
    quint64 framesDrawn() const { return framesDrawn_; }
    bool hasRenderContext() const { return render_ != nullptr; }

Q_SIGNALS:
    void frameDrawn();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    QPointer<MpvPlayer> player_;
    mpv_render_context* render_ = nullptr;
    quint64 framesDrawn_ = 0;
};

}  // namespace cutloom
