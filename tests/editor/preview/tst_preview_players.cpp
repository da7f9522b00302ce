// The preview's secondary players over the real libmpv under Xvfb, on tiny generated clips: the
// drift correction, the runner that keeps only the newest waiting sync, the overlay pool's pre-roll,
// its four nearest players and its post-roll, a muted player that still follows, the audio pool on
// a rendered voice file, and an overlay's picture drawn into a texture of an offscreen GL context.

#include "app/player/mpv_library.h"
#include "app/player/mpv_player.h"
#include "app/editor/preview/preview_audio.h"
#include "app/editor/preview/preview_players.h"
#include "tests/support/clip_generator.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QtTest/QtTest>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// The two-colour clip's picture: red in its top quarter, blue in its bottom quarter, edge to edge.
bool isRedOverBlue(const QImage& picture) {
    if (picture.isNull()) return false;
    const int w = picture.width();
    const int h = picture.height();
    for (const int x : {0, w / 2, w - 1}) {
        const QColor top = picture.pixelColor(x, h / 8);
        const QColor bottom = picture.pixelColor(x, h - 1 - h / 8);
        if (!(top.red() > 200 && top.blue() < 60 && top.green() < 60)) return false;
        if (!(bottom.blue() > 200 && bottom.red() < 60 && bottom.green() < 60)) return false;
    }
    return true;
}

constexpr qint64 kNoSeek = -1;

// A clip of solid colours, `seconds` long: the top half red, the bottom half blue.
QString makeTwoColourClip(const QString& folder, int seconds) {
    const QString path = folder + "/colours.mp4";
    QProcess ffmpeg;
    ffmpeg.start(ffmpegPath(), {"-v", "error", "-y", "-f", "lavfi", "-i",
                                QString("color=c=blue:s=64x64:r=25:d=%1,drawbox=x=0:y=0:w=64:h=32:color=red:t=fill")
                                    .arg(seconds),
                                "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", path});
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0) {
        qFatal("clip: %s", ffmpeg.readAllStandardError().constData());
    }
    return path;
}

VideoClip overlay(const QString& id, const QString& path, qint64 startMs, qint64 lengthMs, qint64 inPointMs = 0) {
    VideoClip v;
    v.id = id;
    v.path = path;
    v.startMs = startMs;
    v.durationMs = lengthMs;
    v.inPointMs = inPointMs;
    return v;
}

MpvPlayer* engineOf(const SecondaryPlayer* player) {
    return player ? qobject_cast<MpvPlayer*>(player->engine()) : nullptr;
}

QString mpvProperty(MpvPlayer* engine, const char* name) {
    if (!engine || !engine->handle()) return {};
    char* value = mpvLibrary()->mpv_get_property_string(engine->handle(), name);
    const QString text = value ? QString::fromUtf8(value) : QString();
    mpvLibrary()->mpv_free(value);
    return text;
}

// Waits until the engine's own "time-pos" is within 40 ms of `ms`.
bool engineAt(MpvPlayer* engine, qint64 ms) {
    return waitUntil(
        [&] {
            bool ok = false;
            const double seconds = mpvProperty(engine, "time-pos").toDouble(&ok);
            return ok && std::abs(qint64(std::llround(seconds * 1000)) - ms) <= 40;
        },
        10000);
}

// Waits until the engine's property reads as the number (its commands are taken asynchronously).
bool engineHas(MpvPlayer* engine, const char* name, double value) {
    return waitUntil([&] { return std::abs(mpvProperty(engine, name).toDouble() - value) < 1e-6; }, 5000);
}

}  // namespace

class TestPreviewPlayers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void syncActionFollowsTheDrift_data();
    void syncActionFollowsTheDrift();
    void runnerKeepsOnlyTheNewestWaitingTask();
    void failedTaskClearsBusyAndLeavesItsPendingTask();

    void clipIsOpenedAtItsInPointWithinThePreRoll_data();
    void clipIsOpenedAtItsInPointWithinThePreRoll();
    void onlyTheFourNearestStartsHavePlayers();
    void overlayPlayersDecodeOnFewerThreads();
    void playerIsKeptPausedThroughThePostRoll();
    void mutedPlayerFollowsWithVolumeZero();
    void audioPlayerPlaysTheRenderedVoiceFile_data();
    void audioPlayerPlaysTheRenderedVoiceFile();
    void overlayPictureIsDrawnUprightIntoATexture_data();
    void overlayPictureIsDrawnUprightIntoATexture();
    void overlayTextureIsKeptNoLargerThanItIsDrawn();

private:
    // The overlay pool's pictures are bound in the test's GL context as soon as an entry appears
    // (the compositor does the same), so that their files load.
    void bindOnChange(PreviewOverlayPlayers& pool);
    // The texture of `key` read back as it lies in memory (row 0 of the image is row 0 of the
    // texture), asked for a drawing of `drawn` pixels (empty: none said); null while there is none.
    QImage readTexture(const QString& key, QSize drawn = QSize());
    QFuture<void> syncOverlays(PreviewOverlayPlayers& pool, const std::vector<VideoClip>& clips, qint64 t,
                               bool playing = false, const QSet<QString>& muted = {});

    std::unique_ptr<TempDir> dir_;
    QString clip_;
    QString colours_;
    QString sound_;
    QOffscreenSurface surface_;
    QOpenGLContext gl_;
    std::unique_ptr<PreviewOverlayPlayers> overlays_;
};

void TestPreviewPlayers::initTestCase() {
    qputenv("CUTLOOM_MPV_AO", "null");  // no sound device on a test machine
    dir_ = std::make_unique<TempDir>();
    QString error;
    clip_ = makeClip(dir_->path(), "clip", ClipSpec{.content = ClipContent::VideoAndAudio, .width = 160, .height = 120,
                                                  .durationMs = 3000},
                     &error);
    QVERIFY2(!clip_.isEmpty(), qPrintable(error));
    sound_ = makeClip(dir_->path(), "voice",
                      ClipSpec{.content = ClipContent::Audio, .durationMs = 3000, .container = "wav"}, &error);
    QVERIFY2(!sound_.isEmpty(), qPrintable(error));
    colours_ = makeTwoColourClip(dir_->path(), 2);
    surface_.create();
    QVERIFY(gl_.create());
    QVERIFY(gl_.makeCurrent(&surface_));
}

void TestPreviewPlayers::init() {
    overlays_ = std::make_unique<PreviewOverlayPlayers>();
    bindOnChange(*overlays_);
}

void TestPreviewPlayers::cleanup() {
    overlays_.reset();
    gl_.makeCurrent(&surface_);
}

void TestPreviewPlayers::bindOnChange(PreviewOverlayPlayers& pool) {
    connect(&pool, &PreviewOverlayPlayers::changed, this, [this, &pool] {
        gl_.makeCurrent(&surface_);
        pool.bindOutputs();
    });
}

QFuture<void> TestPreviewPlayers::syncOverlays(PreviewOverlayPlayers& pool, const std::vector<VideoClip>& clips,
                                               qint64 t, bool playing, const QSet<QString>& muted) {
    return pool.scheduleSync(clips, t, muted, {}, {}, playing);
}

// ---------------------------------------------------------------- drift correction

void TestPreviewPlayers::syncActionFollowsTheDrift_data() {
    QTest::addColumn<qint64>("drift");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<double>("base");
    QTest::addColumn<qint64>("seek");  // kNoSeek: none; else relative to the target
    QTest::addColumn<double>("rate");
    QTest::newRow("playing, 30 ahead: base") << qint64(30) << true << 1.0 << kNoSeek << 1.0;
    QTest::newRow("playing, 50 ahead: slower") << qint64(50) << true << 1.0 << kNoSeek << 0.875;
    QTest::newRow("playing, 100 behind: capped faster") << qint64(-100) << true << 1.0 << kNoSeek << 1.15;
    QTest::newRow("playing, 200 ahead: rate, no seek") << qint64(200) << true << 1.0 << kNoSeek << 0.85;
    QTest::newRow("playing, 201 ahead: seek") << qint64(201) << true << 1.0 << qint64(0) << 1.0;
    QTest::newRow("playing at 2x, 50 ahead") << qint64(50) << true << 2.0 << kNoSeek << 1.75;
    QTest::newRow("playing at 2x, 300 behind: seek at base") << qint64(-300) << true << 2.0 << qint64(0) << 2.0;
    QTest::newRow("paused, 40: nothing") << qint64(40) << false << 1.0 << kNoSeek << 1.0;
    QTest::newRow("paused, 41: seek") << qint64(41) << false << 1.0 << qint64(0) << 1.0;
    QTest::newRow("paused, 150 behind: seek, base kept") << qint64(-150) << false << 1.5 << qint64(0) << 1.5;
}

void TestPreviewPlayers::syncActionFollowsTheDrift() {
    QFETCH(qint64, drift);
    QFETCH(bool, playing);
    QFETCH(double, base);
    QFETCH(qint64, seek);
    QFETCH(double, rate);
    const qint64 target = 5000;
    const SyncAction action = computeSyncAction(target + drift, target, playing, base);
    QCOMPARE(action.seekMs.has_value(), seek != kNoSeek);
    if (seek != kNoSeek) QCOMPARE(*action.seekMs, target + seek);
    QVERIFY2(std::abs(action.rate - rate) < 1e-9, qPrintable(action.toString()));
}

// ---------------------------------------------------------------- runner

void TestPreviewPlayers::runnerKeepsOnlyTheNewestWaitingTask() {
    CoalescingRunner runner;
    QStringList ran;
    QHash<QString, std::shared_ptr<QPromise<void>>> gates;
    const auto gated = [&](const QString& name) {
        auto gate = std::make_shared<QPromise<void>>();
        gate->start();
        gates.insert(name, gate);
        return [&ran, name, gate] {
            ran << name;
            return gate->future();
        };
    };
    QFuture<void> first = runner.run(gated("A"));
    QVERIFY(runner.isBusy());
    QFuture<void> second = runner.run(gated("B"));
    QFuture<void> third = runner.run(gated("C"));
    // Waiting calls return at once; only the first task runs so far.
    QVERIFY(second.isFinished());
    QVERIFY(third.isFinished());
    QCOMPARE(ran, QStringList{"A"});

    gates["A"]->finish();
    QVERIFY(waitUntil([&] { return ran.size() == 2; }, 5000));
    QCOMPARE(ran, (QStringList{"A", "C"}));
    // The first call is still running: it has C to see through.
    QTest::qWait(50);
    QVERIFY(!first.isFinished());
    QVERIFY(runner.isBusy());
    gates["C"]->finish();
    await(first, 5000);
    QVERIFY(!runner.isBusy());
    QCOMPARE(ran, (QStringList{"A", "C"}));
}

void TestPreviewPlayers::failedTaskClearsBusyAndLeavesItsPendingTask() {
    CoalescingRunner runner;
    QStringList ran;
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    QFuture<void> failing = runner.run([&ran, gate] {
        ran << "X";
        return gate->future();
    });
    runner.run([&ran] {
        ran << "P";
        return QtFuture::makeReadyFuture();
    });
    gate->setException(std::make_exception_ptr(std::runtime_error("player gone")));
    gate->finish();
    QVERIFY(waitForFuture(failing, 5000));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, failing.waitForFinished());
    QVERIFY(!runner.isBusy());
    QVERIFY(runner.hasPending());
    QCOMPARE(ran, QStringList{"X"});

    // The task left behind runs after the next call's own task.
    await(runner.run([&ran] {
              ran << "Y";
              return QtFuture::makeReadyFuture();
          }),
          5000);
    QCOMPARE(ran, (QStringList{"X", "Y", "P"}));
    QVERIFY(!runner.isBusy());
    QVERIFY(!runner.hasPending());
}

// ---------------------------------------------------------------- overlay pool

void TestPreviewPlayers::clipIsOpenedAtItsInPointWithinThePreRoll_data() {
    QTest::addColumn<qint64>("aheadMs");
    QTest::addColumn<bool>("opened");
    QTest::newRow("1500 ms ahead") << qint64(1500) << true;
    QTest::newRow("1501 ms ahead") << qint64(1501) << false;
}

void TestPreviewPlayers::clipIsOpenedAtItsInPointWithinThePreRoll() {
    QFETCH(qint64, aheadMs);
    QFETCH(bool, opened);
    const qint64 t = 1000;
    await(syncOverlays(*overlays_, {overlay("o1", clip_, t + aheadMs, 1000, 700)}, t));
    const OverlayPlayerEntry* entry = overlays_->entry("o1");
    QCOMPARE(entry != nullptr, opened);
    if (!opened) return;
    QVERIFY(entry->ready);
    QVERIFY(overlays_->videoOutput("o1") != nullptr);
    MpvPlayer* engine = engineOf(entry->player.get());
    QVERIFY(engineAt(engine, 700));
    QCOMPARE(mpvProperty(engine, "path"), clip_);
    QCOMPARE(mpvProperty(engine, "pause"), QString("yes"));
}

void TestPreviewPlayers::onlyTheFourNearestStartsHavePlayers() {
    std::vector<VideoClip> clips;
    for (int i = 0; i < 5; ++i) clips.push_back(overlay(QString("c%1").arg(i + 1), clip_, i * 200, 2500));
    await(syncOverlays(*overlays_, clips, 0));
    QCOMPARE(overlays_->ids(), (QStringList{"c1", "c2", "c3", "c4"}));
    QPointer<MediaPlayer> first = overlays_->entry("c1")->player->engine();
    QPointer<MediaPlayer> kept = overlays_->entry("c2")->player->engine();

    // At 1000 the start of c5 is nearer than c1's: c1's player goes, c5 gets one, the rest stay.
    await(syncOverlays(*overlays_, clips, 1000));
    QCOMPARE(overlays_->ids(), (QStringList{"c2", "c3", "c4", "c5"}));
    QVERIFY(first.isNull());
    QCOMPARE(overlays_->entry("c2")->player->engine(), kept.data());
    QVERIFY(overlays_->entry("c5")->ready);
}

void TestPreviewPlayers::overlayPlayersDecodeOnFewerThreads() {
    // Up to four overlay players decode beside the main one: each on fewer threads than the main
    // picture's, holding no picture ahead, with the bounded packet queues of every player.
    await(syncOverlays(*overlays_, {overlay("o1", clip_, 0, 2000)}, 0));
    const OverlayPlayerEntry* entry = overlays_->entry("o1");
    QVERIFY(entry && entry->ready);
    MpvPlayer* engine = engineOf(entry->player.get());
    QVERIFY(engine);
    QCOMPARE(mpvProperty(engine, "options/vd-lavc-threads"), QString::number(MpvPlayer::kSecondaryDecoderThreads));
    QVERIFY(MpvPlayer::kSecondaryDecoderThreads < MpvPlayer::kDecoderThreads);
    QCOMPARE(mpvProperty(engine, "options/cache"), QString("no"));
    QCOMPARE(mpvProperty(engine, "options/video-latency-hacks"), QString("yes"));
}

void TestPreviewPlayers::playerIsKeptPausedThroughThePostRoll() {
    const std::vector<VideoClip> clips{overlay("k", clip_, 8000, 2000)};
    await(syncOverlays(*overlays_, clips, 9000, true));
    MpvPlayer* engine = engineOf(overlays_->entry("k")->player.get());
    QVERIFY(waitUntil([&] { return mpvProperty(engine, "pause") == "no"; }, 5000));

    await(syncOverlays(*overlays_, clips, 11999, true));
    QVERIFY(overlays_->entry("k") != nullptr);
    QCOMPARE(engineOf(overlays_->entry("k")->player.get()), engine);
    QVERIFY(waitUntil([&] { return mpvProperty(engine, "pause") == "yes"; }, 5000));

    await(syncOverlays(*overlays_, clips, 12000, true));
    QVERIFY(overlays_->entry("k") == nullptr);
    QVERIFY(overlays_->ids().isEmpty());
}

void TestPreviewPlayers::mutedPlayerFollowsWithVolumeZero() {
    VideoClip loud = overlay("loud", clip_, 0, 2500);
    loud.volume = 0.8;
    const std::vector<VideoClip> clips{overlay("quiet", clip_, 0, 2500, 200), loud};
    await(syncOverlays(*overlays_, clips, 500, false, {"quiet"}));
    MpvPlayer* quiet = engineOf(overlays_->entry("quiet")->player.get());
    QVERIFY(engineAt(quiet, 700));
    QVERIFY(engineHas(quiet, "volume", 0.0));
    QVERIFY(engineHas(engineOf(overlays_->entry("loud")->player.get()), "volume", 80.0));

    // The playhead moves on while paused: the muted player still goes there.
    await(syncOverlays(*overlays_, clips, 1500, false, {"quiet"}));
    QVERIFY(engineAt(quiet, 1700));
    QVERIFY(engineHas(quiet, "volume", 0.0));
}

// ---------------------------------------------------------------- audio pool

void TestPreviewPlayers::audioPlayerPlaysTheRenderedVoiceFile_data() {
    QTest::addColumn<bool>("rendered");
    QTest::addColumn<qint64>("position");
    // The clip plays its source from 1500; at 500 into it that is 2000, which the rendered file
    // (starting at 1000 of the source) holds at 1000.
    QTest::newRow("rendered file from 1000") << true << qint64(1000);
    QTest::newRow("no rendered file yet") << false << qint64(2000);
}

void TestPreviewPlayers::audioPlayerPlaysTheRenderedVoiceFile() {
    QFETCH(bool, rendered);
    QFETCH(qint64, position);
    const QString rendering = dir_->filePath("rendered.wav");
    QVERIFY(QFile::copy(sound_, rendering) || QFile::exists(rendering));
    AudioClip clip;
    clip.id = "voice:s1";
    clip.path = sound_;
    clip.startMs = 0;
    clip.durationMs = 1200;
    clip.sourceOffsetMs = 1500;
    clip.voiceEffect = VoiceEffect{VoicePreset::robot, 0.8};
    QList<AudioClip> asked;
    PreviewAudioPlayers pool;
    await(pool.scheduleSync({clip}, 500, AudioMix{}, {}, {}, false,
                            [&](const AudioClip& c) -> std::optional<PreviewAudioCache::CachedAudio> {
                                asked << c;
                                if (!rendered) return std::nullopt;
                                return PreviewAudioCache::CachedAudio{rendering, 1000};
                            }));
    QCOMPARE(asked.size(), 1);
    const AudioPlayerEntry* entry = pool.entry("voice:s1");
    QVERIFY(entry != nullptr);
    QCOMPARE(entry->path, rendered ? rendering : sound_);
    MpvPlayer* engine = engineOf(entry->player.get());
    QVERIFY(engineAt(engine, position));
    // A player of sound only: no video track, no picture.
    QCOMPARE(mpvProperty(engine, "vid"), QString("no"));
    QVERIFY(engine->videoOutput() == nullptr);
    QVERIFY(engine->frameTexture() == nullptr);
    // The rendered file holds the effect: no live filter; else the effect's filter plays live
    // (unless this libmpv cannot build it).
    const QString live = previewAudioFilter(clip.voiceEffect, 0);
    if (rendered) {
        QCOMPARE(mpvProperty(engine, "af"), QString());
    } else {
        QVERIFY(!mpvProperty(engine, "af").isEmpty() || isRejectedAudioFilter(live));
    }
}

// ---------------------------------------------------------------- picture

void TestPreviewPlayers::overlayPictureIsDrawnUprightIntoATexture_data() {
    QTest::addColumn<int>("bindAfterMs");
    // The compositor may bind the picture only on a later paint: the file waits for it.
    QTest::newRow("bound when the entry appears") << -1;
    QTest::newRow("bound after the open was asked") << 300;
}

void TestPreviewPlayers::overlayPictureIsDrawnUprightIntoATexture() {
    QFETCH(int, bindAfterMs);
    overlays_ = std::make_unique<PreviewOverlayPlayers>();
    if (bindAfterMs < 0) {
        bindOnChange(*overlays_);
    } else {
        connect(overlays_.get(), &PreviewOverlayPlayers::changed, this, [this, bindAfterMs] {
            QTimer::singleShot(bindAfterMs, this, [this] {
                gl_.makeCurrent(&surface_);
                if (overlays_) overlays_->bindOutputs();
            });
        });
    }
    await(syncOverlays(*overlays_, {overlay("pic", colours_, 0, 2000, 500)}, 200));
    QVERIFY(overlays_->entry("pic") && overlays_->entry("pic")->ready);
    // The file was opened and went to the in point plus 200 (not left at its start).
    QVERIFY(engineAt(engineOf(overlays_->entry("pic")->player.get()), 700));
    QImage picture;
    // The first draws may come before the decoded frame: wait for a picture that is not black.
    QVERIFY2(waitUntil([&] { return isRedOverBlue(picture = readTexture("pic")); }, 10000), "no picture in the texture");
    QCOMPARE(picture.size(), QSize(64, 64));

    // Disposal frees the render context in this context and leaves it current.
    QPointer<MpvFrameTexture> output = overlays_->entry("pic")->output;
    QVERIFY(output && output->hasRenderContext());
    overlays_->dispose();
    QVERIFY(output.isNull() || !output->hasRenderContext());
    QCOMPARE(QOpenGLContext::currentContext(), &gl_);
    QSize size;
    QCOMPARE(overlays_->frameTexture("pic", &size), 0u);
}

void TestPreviewPlayers::overlayTextureIsKeptNoLargerThanItIsDrawn() {
    // An overlay drawn a quarter of its size gets a texture of that size, with the whole picture
    // in it; a larger drawing grows it (the picture drawn again), a smaller one keeps it, and it
    // never outgrows the video.
    overlays_ = std::make_unique<PreviewOverlayPlayers>();
    bindOnChange(*overlays_);
    await(syncOverlays(*overlays_, {overlay("pic", colours_, 0, 2000, 500)}, 200));
    QVERIFY(overlays_->entry("pic") && overlays_->entry("pic")->ready);
    QImage picture;
    QVERIFY2(waitUntil([&] { return isRedOverBlue(picture = readTexture("pic", QSize(16, 16))); }, 10000),
             "no picture in the small texture");
    QCOMPARE(picture.size(), QSize(16, 16));
    picture = readTexture("pic", QSize(30, 20));
    QCOMPARE(picture.size(), QSize(32, 32));
    QVERIFY2(isRedOverBlue(picture), "the grown texture lost its picture");
    QCOMPARE(readTexture("pic", QSize(16, 16)).size(), QSize(32, 32));
    picture = readTexture("pic", QSize(500, 300));
    QCOMPARE(picture.size(), QSize(64, 64));
    QVERIFY(isRedOverBlue(picture));
}

QImage TestPreviewPlayers::readTexture(const QString& key, QSize drawn) {
    if (!gl_.makeCurrent(&surface_)) return {};
    QSize size;
    const unsigned texture = overlays_->frameTextureFor(key, drawn, &size);
    if (texture == 0 || size.isEmpty()) return {};
    QOpenGLFunctions* f = gl_.functions();
    GLuint readFbo = 0;
    f->glGenFramebuffers(1, &readFbo);
    f->glBindFramebuffer(GL_FRAMEBUFFER, readFbo);
    f->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    QImage picture(size, QImage::Format_RGBA8888);
    f->glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, picture.bits());
    f->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    f->glDeleteFramebuffers(1, &readFbo);
    return picture;
}

CUTLOOM_TEST_MAIN(TestPreviewPlayers)
#include "tst_preview_players.moc"
