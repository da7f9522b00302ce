#pragma once
// MpvPlayer: the MediaPlayer over libmpv. Commands go through mpv's asynchronous API and their
// futures finish on mpv's reply, a seek's once mpv has landed there (its playback restarted at the
// target, or at the latest kSeekLandingMs after the reply); the observed "time-pos", "duration" and
// "pause" properties become the reports, "eof-reached" the end report, and a file that ends in an error becomes loadFailed. The picture is drawn by mpv's
// render API (OpenGL) into a QOpenGLWidget, flipped for Qt's framebuffer, or (MpvFrameTexture) into
// a texture of a GL context that someone else owns, such as the preview compositor's. A player
// uses one of the two, never both; an audio-only player uses neither and decodes no video.
//
// UI thread only: mpv's wake-ups are queued onto the UI thread, where its events are drained. The
// render context is freed on the UI thread before the engine is destroyed; the destruction itself
// (which joins mpv's threads) runs on a worker thread.

#include "app/player/media_player.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QTimer>
#include <QOpenGLWidget>
#include <QSize>
#include <QPointer>
#include <QPromise>
#include <atomic>
#include <memory>

class QOffscreenSurface;
class QOpenGLContext;

struct mpv_handle;
struct mpv_render_context;

namespace cutloom {

class MpvVideoWidget;
class MpvFrameTexture;

class MpvPlayer : public MediaPlayer {
    Q_OBJECT
public:
    // Whether the player decodes pictures at all (an audio-only player has no video output).
    enum class Output { video, audioOnly };

    // The longest wait after mpv took a seek for its playback to restart at the target.
    static constexpr int kSeekLandingMs = 2000;
    // Decoder threads of one player (mpv's default is one per core, in every player): the main
    // picture's, and a secondary player's (an overlay video, drawn smaller beside the main one;
    // each decoder thread holds pictures of its own, so an overlay decodes on its player's own
    // thread, without frame threads).
    static constexpr int kDecoderThreads = 4;
    static constexpr int kSecondaryDecoderThreads = 1;
    // The demuxer's packet queues of one player, ahead of and behind the playing position, in MiB
    // (mpv's defaults are 150 and 50). Only local files reach a player, which mpv reads with its
    // cache off, one second ahead.
    static constexpr int kDemuxerAheadMiB = 32;
    static constexpr int kDemuxerBehindMiB = 8;

    explicit MpvPlayer(QObject* parent = nullptr);
    explicit MpvPlayer(Output output, QObject* parent = nullptr);
    MpvPlayer(Output output, int decoderThreads, QObject* parent = nullptr);
    ~MpvPlayer() override;

    QFuture<void> open(const QString& path) override;
    QFuture<void> setPaused(bool paused) override;
    QFuture<void> seekSeconds(double seconds) override;
    QFuture<void> setSpeed(double speed) override;
    QFuture<void> setVolume(double percent) override;
    QFuture<void> setAudioFilter(const QString& filter) override;
    QString audioFilter() const override;
    std::optional<AudioFilterInput> audioInput() const override;
    // The widget picture; nullptr for an audio-only player or once the frame texture is in use.
    QWidget* videoOutput() override;
    QFuture<void> destroy() override;

    // Before a file is opened: the player decodes no picture ahead of the one it shows next (mpv
    // otherwise holds one more to time the current one, and times it from the file's frame rate
    // instead) and starts playing without waiting for its first picture to be drawn. For a
    // secondary player, kept in step by its owner: one decoded picture fewer held.
    void holdFewerPictures();
    // The picture as a texture of a foreign GL context, created on first use; nullptr for an
    // audio-only player, once the widget is in use, or without libmpv. A file opened before the
    // texture is bound loads once it is (see MpvFrameTexture::bind). Owned by the player.
    MpvFrameTexture* frameTexture();
    // The picture's display size as mpv last reported it (empty before a video is decoded).
    QSize videoSize() const { return videoSize_; }

    // Whether libmpv could be started at all (false: every command does nothing, and an open
    // reports loadFailed with unavailableReason()).
    bool isReady() const { return mpv_ != nullptr; }
    // Why there is no engine: libmpv cannot be loaded (the text names its file) or refused to
    // start; empty for a player that has an engine (and stays so once it is destroyed).
    const QString& unavailableReason() const { return unavailable_; }
    mpv_handle* handle() const { return mpv_; }
    // Handles every event mpv has queued (its wake-up calls this on the UI thread).
    void drainEvents();

private:
    QFuture<void> command(const QList<QByteArray>& args);
    // With `raiseRefusal` the future fails when mpv answers with an error (else it is only logged).
    QFuture<void> setProperty(const char* name, const QByteArray& value, bool raiseRefusal = false);
    QFuture<void> track(quint64 id);
    void settle(quint64 id, int error, const char* what);
    // The seeks mpv took land: their futures finish.
    void seeksLanded();

    mpv_handle* mpv_ = nullptr;
    QString unavailable_;
    quint64 nextReply_ = 100;  // below are the observed properties
    QHash<quint64, std::shared_ptr<QPromise<void>>> pending_;
    // Seek commands sent and not yet replied to; seeks mpv took whose playback has not restarted.
    QSet<quint64> seekReplies_;
    // Settings whose refusal fails their future.
    QSet<quint64> raisingReplies_;
    QList<std::shared_ptr<QPromise<void>>> landing_;
    QTimer landingTimer_;
    QString loading_;
    Output output_ = Output::video;
    QPointer<MpvVideoWidget> video_;
    MpvFrameTexture* frames_ = nullptr;
    QSize videoSize_;
    // The completion of an open that waits for the view's render context.
    std::shared_ptr<QPromise<void>> deferredOpen_;

    friend class MpvVideoWidget;
    friend class MpvFrameTexture;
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

// The picture of one MpvPlayer inside a GL context the caller owns (the preview compositor's): mpv
// draws the latest frame into a framebuffer texture, upright (row 0 at the top), of the video's
// size or, when the caller says how large it draws the picture, of the smallest step of the
// video's size that still covers that (a picture drawn a fifth of its size is not kept at full
// size). The texture grows when a larger drawing asks for it and keeps its size otherwise, until
// the video's size changes or the texture is released. bind() and texture() run with that context current; release() makes it current itself
// (through an offscreen surface) when it is not. The render context goes before the engine: the
// player's destroy releases it, and so does the destruction of the GL context.
class MpvFrameTexture : public QObject {
    Q_OBJECT
public:
    explicit MpvFrameTexture(MpvPlayer* player);
    ~MpvFrameTexture() override;

    // With a GL context current: creates mpv's render context in it, once; a file the player was
    // asked to open meanwhile loads now. True when a render context exists in the current context.
    bool bind();
    bool hasRenderContext() const { return render_ != nullptr; }
    // The context the render context lives in (none before bind and after release).
    QOpenGLContext* context() const;
    // With the bound context current: the texture of the latest frame and its size in pixels,
    // drawn anew when mpv reported a new frame or the texture changed size; 0 before the first
    // frame or in another context. `drawn` is the size in device pixels at which the caller draws
    // the whole picture (empty: the video's size). The framebuffer binding and viewport are
    // restored afterwards; mpv may leave other GL state (program, texture bindings, blending)
    // changed, so the caller sets what it draws with after.
    unsigned texture(QSize* pixels = nullptr, QSize drawn = QSize());
    // The texture size for a video of `video` pixels drawn at `drawn` (empty: the video's size):
    // the video's size scaled by the smallest multiple of 1/kSizeSteps that covers `drawn` in both
    // directions, never above the video's size.
    static constexpr int kSizeSteps = 16;
    static QSize textureSizeFor(QSize video, QSize drawn);
    // Frees the render context, the framebuffer and the texture with their context current.
    void release();
    // Frames drawn into the texture so far.
    quint64 framesDrawn() const { return framesDrawn_; }

Q_SIGNALS:
    // mpv has a new frame to draw (the owner repaints and asks texture() again).
    void frameAvailable();

private:
    // mpv's update callback (on one of its threads).
    static void onRenderUpdate(void* self);
    QPointer<MpvPlayer> player_;
    mpv_render_context* render_ = nullptr;
    QPointer<QOpenGLContext> context_;
    std::unique_ptr<QOffscreenSurface> surface_;
    unsigned fbo_ = 0;
    unsigned texture_ = 0;
    QSize size_;
    // The video size the texture was made for.
    QSize videoSize_;
    bool drawn_ = false;
    std::atomic<bool> dirty_{true};
    quint64 framesDrawn_ = 0;
};

}  // namespace cutloom
