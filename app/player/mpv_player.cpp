#include "app/player/mpv_player.h"

#include "app/core/app_failure.h"
#include "app/core/checked_number.h"
#include "app/core/logging.h"
#include "app/player/mpv_library.h"

#include <QMetaObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QtConcurrent/QtConcurrent>
#include <algorithm>
#include <clocale>
#include <cmath>

namespace cutloom {

namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("MpvPlayer"));
    return log;
}

constexpr quint64 kTimePos = 1;
constexpr quint64 kDuration = 2;
constexpr quint64 kPause = 3;
constexpr quint64 kDisplayWidth = 4;
constexpr quint64 kDisplayHeight = 5;
constexpr quint64 kEndReached = 6;

QFuture<void> ready() { return QtFuture::makeReadyFuture(); }

// The process's libmpv, set by the first player that opened it; everything below that calls into
// mpv holds a handle (or a render context), so it runs after that.
std::atomic<const MpvLibrary*> loadedLibrary{nullptr};
const MpvLibrary& lib() { return *loadedLibrary.load(std::memory_order_acquire); }

void wakeUp(void* context) {
    // Called on one of mpv's threads: the events are drained on the UI thread.
    auto* player = static_cast<MpvPlayer*>(context);
    QMetaObject::invokeMethod(player, [player] { player->drainEvents(); }, Qt::QueuedConnection);
}

void* procAddress(void* /*context*/, const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context != nullptr ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

// An mpv render context drawing with OpenGL into the current context.
int createRenderContext(mpv_render_context** render, mpv_handle* handle) {
    mpv_opengl_init_params gl{procAddress, nullptr};
    int advanced = 0;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
                                 {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                                 {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    return lib().mpv_render_context_create(render, handle, params);
}

void renderUpdate(void* context) {
    QMetaObject::invokeMethod(static_cast<MpvVideoWidget*>(context), "update", Qt::QueuedConnection);
}

}  // namespace

MpvPlayer::MpvPlayer(QObject* parent) : MpvPlayer(Output::video, parent) {}

MpvPlayer::MpvPlayer(Output output, QObject* parent) : MpvPlayer(output, kDecoderThreads, parent) {}

MpvPlayer::MpvPlayer(Output output, int decoderThreads, QObject* parent) : MediaPlayer(parent), output_(output) {
    landingTimer_.setSingleShot(true);
    connect(&landingTimer_, &QTimer::timeout, this, &MpvPlayer::seeksLanded);
    // mpv parses numbers with the C library and refuses to start under a decimal-comma locale.
    std::setlocale(LC_NUMERIC, "C");
    // libmpv is opened here, by the first player of the process, not at start-up.
    const MpvLibrary* library = mpvLibrary(&unavailable_);
    if (library == nullptr) return;
    loadedLibrary.store(library, std::memory_order_release);
    mpv_ = lib().mpv_create();
    if (mpv_ == nullptr) {
        unavailable_ = QStringLiteral("libmpv (%1) could not create a player").arg(library->fileName);
        logger().warning(QStringLiteral("mpv could not be created"));
        return;
    }
    // The picture goes to our render context only; the last frame stays at the end of a file (a
    // playlist holds it through a gap); no terminal, keys or on-screen controller of mpv's own.
    if (output_ == Output::video) {
        lib().mpv_set_option_string(mpv_, "vo", "libmpv");
    } else {
        // Sound only: no video track is selected, so nothing is decoded or waits for a picture.
        lib().mpv_set_option_string(mpv_, "vid", "no");
        lib().mpv_set_option_string(mpv_, "vo", "null");
    }
    // An embedded player: no mpv.conf or scripts of the user's, none of mpv's built-in scripts (each
    // a Lua thread per player: an editor with many clips holds many players), and no yt-dlp hook
    // (addresses are resolved before they reach the player). Decoding takes a few threads, not one
    // per core in every player.
    for (const char* off : {"config", "load-scripts", "ytdl", "load-stats-overlay", "load-osd-console", "load-auto-profiles"}) {
        lib().mpv_set_option_string(mpv_, off, "no");
    }
    lib().mpv_set_option_string(mpv_, "vd-lavc-threads", QByteArray::number(std::max(1, decoderThreads)).constData());
    // Only local files are opened (addresses are resolved before): no stream cache, and packet
    // queues bounded well below mpv's defaults, which an editor with many players would multiply.
    lib().mpv_set_option_string(mpv_, "cache", "no");
    lib().mpv_set_option_string(mpv_, "demuxer-max-bytes", QByteArray::number(kDemuxerAheadMiB).append("MiB").constData());
    lib().mpv_set_option_string(mpv_, "demuxer-max-back-bytes",
                                QByteArray::number(kDemuxerBehindMiB).append("MiB").constData());
    lib().mpv_set_option_string(mpv_, "keep-open", "yes");
    lib().mpv_set_option_string(mpv_, "idle", "yes");
    lib().mpv_set_option_string(mpv_, "pause", "yes");
    lib().mpv_set_option_string(mpv_, "input-default-bindings", "no");
    lib().mpv_set_option_string(mpv_, "osc", "no");
    lib().mpv_set_option_string(mpv_, "audio-display", "no");
    lib().mpv_set_option_string(mpv_, "hr-seek", "yes");
    // Software decoding: the same picture on every machine, and no probing of GPU decoders.
    lib().mpv_set_option_string(mpv_, "hwdec", "no");
    lib().mpv_set_option_string(mpv_, "gpu-hwdec-interop", "no");
    const QByteArray audioOutput = qgetenv("CUTLOOM_MPV_AO");
    if (!audioOutput.isEmpty()) {
        lib().mpv_set_option_string(mpv_, "ao", audioOutput.constData());
    }
    // mpv's own log, for finding out why a file does not play on a given machine.
    const QByteArray logFile = qgetenv("CUTLOOM_MPV_LOG");
    if (!logFile.isEmpty()) {
        lib().mpv_set_option_string(mpv_, "log-file", logFile.constData());
    }
    if (lib().mpv_initialize(mpv_) < 0) {
        unavailable_ = QStringLiteral("libmpv (%1) could not be initialised").arg(library->fileName);
        logger().warning(QStringLiteral("mpv could not be initialised"));
        lib().mpv_terminate_destroy(mpv_);
        mpv_ = nullptr;
        return;
    }
    // Error lines only: a filter graph that cannot be built is told there and nowhere else.
    lib().mpv_request_log_messages(mpv_, "error");
    lib().mpv_observe_property(mpv_, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    lib().mpv_observe_property(mpv_, kDuration, "duration", MPV_FORMAT_DOUBLE);
    lib().mpv_observe_property(mpv_, kPause, "pause", MPV_FORMAT_FLAG);
    lib().mpv_observe_property(mpv_, kEndReached, "eof-reached", MPV_FORMAT_FLAG);
    if (output_ == Output::video) {
        lib().mpv_observe_property(mpv_, kDisplayWidth, "dwidth", MPV_FORMAT_INT64);
        lib().mpv_observe_property(mpv_, kDisplayHeight, "dheight", MPV_FORMAT_INT64);
    }
    lib().mpv_set_wakeup_callback(mpv_, wakeUp, this);
}

MpvPlayer::~MpvPlayer() {
    if (mpv_ != nullptr) {
        destroy().waitForFinished();
    }
}

QFuture<void> MpvPlayer::destroy() {
    for (const auto& promise : std::as_const(pending_)) promise->finish();
    pending_.clear();
    seekReplies_.clear();
    seeksLanded();
    if (deferredOpen_) std::exchange(deferredOpen_, nullptr)->finish();
    if (mpv_ == nullptr) return ready();
    lib().mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
    if (video_) video_->release();
    if (video_ && video_->parent() == nullptr) delete video_.data();
    // The texture's render context goes before the engine, with its GL context current.
    if (frames_) frames_->release();
    mpv_handle* handle = std::exchange(mpv_, nullptr);
    // mpv_terminate_destroy joins mpv's threads: not on the UI thread.
    return QtConcurrent::run([handle] {
        lib().mpv_terminate_destroy(handle);
        releaseFreedHeap();
    });
}

void MpvPlayer::drainEvents() {
    while (mpv_ != nullptr) {
        mpv_event* event = lib().mpv_wait_event(mpv_, 0);
        if (event == nullptr || event->event_id == MPV_EVENT_NONE) return;
        switch (event->event_id) {
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto* property = static_cast<mpv_event_property*>(event->data);
            if (event->reply_userdata == kTimePos) {
                if (property->format == MPV_FORMAT_DOUBLE) {
                    Q_EMIT positionReported(saturatingInteger(*static_cast<double*>(property->data) * 1e6, Rounding::towardZero));
                }
            } else if (event->reply_userdata == kDuration) {
                const double seconds =
                    property->format == MPV_FORMAT_DOUBLE ? *static_cast<double*>(property->data) : 0.0;
                Q_EMIT durationReported(std::isfinite(seconds) ? saturatingInteger(seconds * 1e6, Rounding::towardZero) : 0);
            } else if (event->reply_userdata == kPause && property->format == MPV_FORMAT_FLAG) {
                Q_EMIT playingReported(*static_cast<int*>(property->data) == 0);
            } else if (event->reply_userdata == kEndReached && property->format == MPV_FORMAT_FLAG) {
                if (*static_cast<int*>(property->data) != 0) Q_EMIT endReported();
            } else if (event->reply_userdata == kDisplayWidth || event->reply_userdata == kDisplayHeight) {
                const int value =
                    property->format == MPV_FORMAT_INT64 ? int(*static_cast<int64_t*>(property->data)) : 0;
                if (event->reply_userdata == kDisplayWidth) {
                    videoSize_.setWidth(value);
                } else {
                    videoSize_.setHeight(value);
                }
            }
            break;
        }
        case MPV_EVENT_COMMAND_REPLY:
            settle(event->reply_userdata, event->error, "command");
            break;
        case MPV_EVENT_SET_PROPERTY_REPLY:
            settle(event->reply_userdata, event->error, "property");
            break;
        case MPV_EVENT_PLAYBACK_RESTART:
            // Playback restarted where the seeks taken so far went: what it reports from now on is
            // the picture at the target, no longer the one from before the seek.
            seeksLanded();
            break;
        case MPV_EVENT_END_FILE: {
            // A file that ends (or is replaced) restarts no playback for the seeks in it.
            seeksLanded();
            const auto* end = static_cast<mpv_event_end_file*>(event->data);
            if (end->reason == MPV_END_FILE_REASON_ERROR) {
                const QString reason = QString::fromUtf8(lib().mpv_error_string(end->error));
                logger().warning(QStringLiteral("could not open %1: %2").arg(loading_, reason));
                Q_EMIT loadFailed(loading_, reason);
            }
            break;
        }
        case MPV_EVENT_LOG_MESSAGE: {
            // mpv 0.35 on a graph it cannot build: "[lavfi] fatal: ...", then "[user_filter_wrapper]
            // error: Creating filter 'lavfi' failed." and "Audio filter initialized failed!".
            const auto* line = static_cast<mpv_event_log_message*>(event->data);
            const QLatin1String prefix(line->prefix);
            if (line->log_level <= MPV_LOG_LEVEL_ERROR &&
                (prefix == QLatin1String("lavfi") || prefix == QLatin1String("user_filter_wrapper"))) {
                Q_EMIT audioFilterFailed(QString::fromUtf8(line->text).trimmed());
            }
            break;
        }
        case MPV_EVENT_SHUTDOWN:
            return;
        default:
            break;
        }
    }
}

void MpvPlayer::settle(quint64 id, int error, const char* what) {
    const auto promise = pending_.take(id);
    const bool seek = seekReplies_.remove(id);
    const bool raising = raisingReplies_.remove(id);
    if (error < 0) {
        const QString reason = QString::fromUtf8(lib().mpv_error_string(error));
        logger().warning(QStringLiteral("mpv %1 refused: %2").arg(QLatin1String(what), reason));
        if (raising && promise) {
            promise->setException(ValidationFailure(reason));
            promise->finish();
            return;
        }
    }
    if (seek && error >= 0 && promise) {
        // Taken, not yet there: the reports until playback restarts still show the old place.
        landing_.append(promise);
        if (!landingTimer_.isActive()) landingTimer_.start(kSeekLandingMs);
        return;
    }
    // Refusals are logged, not raised: the owner's next report shows what the engine did.
    if (promise) promise->finish();
}

void MpvPlayer::seeksLanded() {
    landingTimer_.stop();
    const QList<std::shared_ptr<QPromise<void>>> landed = std::exchange(landing_, {});
    for (const auto& promise : landed) promise->finish();
}

QFuture<void> MpvPlayer::track(quint64 id) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    pending_.insert(id, promise);
    return promise->future();
}

QFuture<void> MpvPlayer::command(const QList<QByteArray>& args) {
    if (mpv_ == nullptr) return ready();
    std::vector<const char*> argv;
    for (const QByteArray& arg : args) argv.push_back(arg.constData());
    argv.push_back(nullptr);
    const quint64 id = nextReply_++;
    QFuture<void> done = track(id);
    if (const int error = lib().mpv_command_async(mpv_, id, argv.data()); error < 0) {
        settle(id, error, "command");
    }
    return done;
}

QFuture<void> MpvPlayer::setProperty(const char* name, const QByteArray& value, bool raiseRefusal) {
    if (mpv_ == nullptr) return ready();
    const quint64 id = nextReply_++;
    QFuture<void> done = track(id);
    if (raiseRefusal) raisingReplies_.insert(id);
    const char* text = value.constData();
    if (const int error = lib().mpv_set_property_async(mpv_, id, name, MPV_FORMAT_STRING, &text); error < 0) {
        settle(id, error, "property");
    }
    return done;
}

QFuture<void> MpvPlayer::open(const QString& path) {
    loading_ = path;
    if (mpv_ == nullptr && !unavailable_.isEmpty()) {
        // No engine: the file cannot load, and the owner hears why as for any file that fails.
        QMetaObject::invokeMethod(
            this, [this, path, reason = unavailable_] { Q_EMIT loadFailed(path, reason); }, Qt::QueuedConnection);
        return ready();
    }
    // The pause state survives the load: the file opens paused.
    setProperty("pause", "yes");
    // A file loaded before the picture has its render context fails in mpv ("no render context
    // set") and stays black: the load waits until the view has drawn itself once.
    if ((video_ && !video_->hasRenderContext()) || (frames_ && !frames_->hasRenderContext())) {
        if (!deferredOpen_) {
            deferredOpen_ = std::make_shared<QPromise<void>>();
            deferredOpen_->start();
        }
        return deferredOpen_->future();
    }
    return command({"loadfile", path.toUtf8(), "replace"});
}

void MpvPlayer::renderContextReady() {
    if (!deferredOpen_) return;
    const std::shared_ptr<QPromise<void>> waiting = std::exchange(deferredOpen_, nullptr);
    command({"loadfile", loading_.toUtf8(), "replace"})
        .then(this, [waiting] { waiting->finish(); })
        .onFailed(this, [waiting] {
            waiting->setException(std::current_exception());
            waiting->finish();
        });
}

QFuture<void> MpvPlayer::setPaused(bool paused) { return setProperty("pause", paused ? "yes" : "no"); }

QFuture<void> MpvPlayer::seekSeconds(double seconds) {
    if (mpv_ == nullptr) return ready();
    seekReplies_.insert(nextReply_);
    return command({"seek", QByteArray::number(seconds, 'f', 6), "absolute"});
}

QFuture<void> MpvPlayer::setSpeed(double speed) { return setProperty("speed", QByteArray::number(speed, 'f', 6)); }

QFuture<void> MpvPlayer::setVolume(double percent) { return setProperty("volume", QByteArray::number(percent, 'f', 3)); }

QFuture<void> MpvPlayer::setAudioFilter(const QString& filter) { return setProperty("af", filter.toUtf8(), true); }

std::optional<AudioFilterInput> MpvPlayer::audioInput() const {
    if (mpv_ == nullptr) return std::nullopt;
    const auto read = [this](const char* name) {
        char* value = lib().mpv_get_property_string(mpv_, name);
        const QString text = value != nullptr ? QString::fromUtf8(value) : QString();
        lib().mpv_free(value);
        return text;
    };
    const QString rate = read("audio-params/samplerate");
    if (rate.isEmpty()) return std::nullopt;
    AudioFilterInput input;
    input.sampleRate = rate.toInt();
    input.channelLayout = read("audio-params/channels");
    input.channelCount = read("audio-params/channel-count").toInt();
    input.sampleFormat = sampleFormatFromMpv(read("audio-params/format"));
    return input;
}

QString MpvPlayer::audioFilter() const {
    if (mpv_ == nullptr) return {};
    char* value = lib().mpv_get_property_string(mpv_, "af");
    const QString text = value != nullptr ? QString::fromUtf8(value) : QString();
    lib().mpv_free(value);
    return text;
}

QWidget* MpvPlayer::videoOutput() {
    if (output_ != Output::video || frames_ != nullptr) return nullptr;
    if (!video_ && mpv_ != nullptr) video_ = new MpvVideoWidget(this);
    return video_;
}

void MpvPlayer::holdFewerPictures() { setProperty("video-latency-hacks", "yes"); }

MpvFrameTexture* MpvPlayer::frameTexture() {
    if (output_ != Output::video || video_ || mpv_ == nullptr) return frames_;
    if (frames_ == nullptr) {
        frames_ = new MpvFrameTexture(this);
        // The texture may be a scaled-down step of the video's size whose shape differs from the
        // video's by a fraction of a pixel: mpv fills it instead of leaving a border.
        setProperty("keepaspect", "no");
    }
    return frames_;
}

// ---------------------------------------------------------------- picture

MpvVideoWidget::MpvVideoWidget(MpvPlayer* player, QWidget* parent) : QOpenGLWidget(parent), player_(player) {}

MpvVideoWidget::~MpvVideoWidget() { release(); }

void MpvVideoWidget::initializeGL() {
    if (!player_ || !player_->isReady() || render_ != nullptr) return;
    if (createRenderContext(&render_, player_->handle()) < 0) {
        logger().warning(QStringLiteral("mpv could not draw into OpenGL"));
        render_ = nullptr;
        return;
    }
    lib().mpv_render_context_set_update_callback(render_, renderUpdate, this);
    player_->renderContextReady();
    // Moving the widget into another window replaces its GL context: the render context goes with
    // the old one and is made again by the next initializeGL.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &MpvVideoWidget::release, Qt::DirectConnection);
}

void MpvVideoWidget::paintGL() {
    if (render_ == nullptr) return;
    const qreal ratio = devicePixelRatioF();
    mpv_opengl_fbo fbo{int(defaultFramebufferObject()), int(width() * ratio), int(height() * ratio), 0};
    int flip = 1;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                 {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    lib().mpv_render_context_render(render_, params);
    ++framesDrawn_;
    Q_EMIT frameDrawn();
}

void MpvVideoWidget::release() {
    if (QOpenGLContext* gl = context()) gl->disconnect(this);
    if (render_ == nullptr) return;
    lib().mpv_render_context_set_update_callback(render_, nullptr, nullptr);
    // The context's GL objects belong to this widget's context.
    makeCurrent();
    lib().mpv_render_context_free(render_);
    render_ = nullptr;
    doneCurrent();
}

// ---------------------------------------------------------------- picture as a texture

MpvFrameTexture::MpvFrameTexture(MpvPlayer* player) : QObject(player), player_(player) {}

MpvFrameTexture::~MpvFrameTexture() { release(); }

QOpenGLContext* MpvFrameTexture::context() const { return context_.data(); }

void MpvFrameTexture::onRenderUpdate(void* self) {
    auto* frames = static_cast<MpvFrameTexture*>(self);
    frames->dirty_ = true;
    QMetaObject::invokeMethod(frames, [frames] { Q_EMIT frames->frameAvailable(); }, Qt::QueuedConnection);
}

bool MpvFrameTexture::bind() {
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (render_ != nullptr) return current != nullptr && current == context_;
    if (current == nullptr || !player_ || !player_->isReady()) return false;
    if (createRenderContext(&render_, player_->handle()) < 0) {
        logger().warning(QStringLiteral("mpv could not draw into the OpenGL texture"));
        render_ = nullptr;
        return false;
    }
    context_ = current;
    // release() may run while another context (or none) is current: it then makes this one
    // current on a surface of its own.
    surface_ = std::make_unique<QOffscreenSurface>();
    surface_->setFormat(current->format());
    surface_->create();
    dirty_ = true;
    drawn_ = false;
    lib().mpv_render_context_set_update_callback(render_, &MpvFrameTexture::onRenderUpdate, this);
    connect(current, &QOpenGLContext::aboutToBeDestroyed, this, &MpvFrameTexture::release, Qt::DirectConnection);
    player_->renderContextReady();
    return true;
}

QSize MpvFrameTexture::textureSizeFor(QSize video, QSize drawn) {
    if (video.width() <= 0 || video.height() <= 0 || drawn.width() <= 0 || drawn.height() <= 0) return video;
    const double cover = std::max(double(drawn.width()) / video.width(), double(drawn.height()) / video.height());
    const double steps = std::ceil(cover * kSizeSteps - 1e-9);
    if (steps >= kSizeSteps) return video;
    const double scale = std::max(1.0, steps) / kSizeSteps;
    return QSize(std::max(1, int(std::ceil(video.width() * scale))), std::max(1, int(std::ceil(video.height() * scale))));
}

unsigned MpvFrameTexture::texture(QSize* pixels, QSize drawn) {
    if (pixels) *pixels = QSize();
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (render_ == nullptr || !player_ || current == nullptr || current != context_) return 0;
    const QSize video = player_->videoSize();
    if (video.width() <= 0 || video.height() <= 0) return 0;
    QSize size = textureSizeFor(video, drawn);
    // A smaller drawing keeps the texture a larger one made (the same picture may be drawn at two
    // sizes in one frame); a new video size starts again.
    if (texture_ != 0 && video == videoSize_) size = size.expandedTo(size_);
    QOpenGLExtraFunctions* gl = current->extraFunctions();
    GLint previousFbo = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    GLint previousTexture = 0;
    gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFbo);
    gl->glGetIntegerv(GL_VIEWPORT, viewport);
    gl->glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    if (texture_ == 0 || size != size_) {
        if (texture_ == 0) gl->glGenTextures(1, &texture_);
        if (fbo_ == 0) gl->glGenFramebuffers(1, &fbo_);
        gl->glBindTexture(GL_TEXTURE_2D, texture_);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width(), size.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         nullptr);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        gl->glBindTexture(GL_TEXTURE_2D, GLuint(previousTexture));
        size_ = size;
        drawn_ = false;
    }
    videoSize_ = video;
    const uint64_t flags = lib().mpv_render_context_update(render_);
    const bool wanted = (flags & MPV_RENDER_UPDATE_FRAME) != 0 || dirty_.exchange(false) || !drawn_;
    if (wanted) {
        mpv_opengl_fbo fbo{int(fbo_), size_.width(), size_.height(), GL_RGBA8};
        // mpv draws row 0 of a framebuffer object at the picture's top unless told to flip.
        int flip = 0;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        lib().mpv_render_context_render(render_, params);
        drawn_ = true;
        ++framesDrawn_;
    }
    gl->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFbo));
    gl->glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (pixels) *pixels = size_;
    return texture_;
}

void MpvFrameTexture::release() {
    if (context_) context_->disconnect(this);
    if (render_ == nullptr && texture_ == 0 && fbo_ == 0) return;
    if (render_ != nullptr) lib().mpv_render_context_set_update_callback(render_, nullptr, nullptr);
    QOpenGLContext* previous = QOpenGLContext::currentContext();
    QSurface* previousSurface = previous != nullptr ? previous->surface() : nullptr;
    bool switched = false;
    if (context_ && previous != context_ && surface_) switched = context_->makeCurrent(surface_.get());
    if (context_ && QOpenGLContext::currentContext() == context_) {
        if (render_ != nullptr) lib().mpv_render_context_free(render_);
        QOpenGLFunctions* gl = context_->functions();
        if (fbo_ != 0) gl->glDeleteFramebuffers(1, &fbo_);
        if (texture_ != 0) gl->glDeleteTextures(1, &texture_);
    } else if (render_ != nullptr) {
        // The context could not be made current: its objects cannot be freed any more, and mpv's
        // render context must not touch GL without it.
        logger().warning(QStringLiteral("mpv's render context was left with its GL context gone"));
    }
    render_ = nullptr;
    fbo_ = 0;
    texture_ = 0;
    size_ = QSize();
    videoSize_ = QSize();
    drawn_ = false;
    if (switched) {
        context_->doneCurrent();
        if (previous != nullptr && previousSurface != nullptr) previous->makeCurrent(previousSurface);
    }
    context_ = nullptr;
    surface_.reset();
}

}  // namespace cutloom
