// The preview compositor's frame at 1080 × 1920: a reel whose main track (a 1920 × 1080 source
// reframed into 9:16, colour-graded with a .cube LUT) carries four layers (two overlay videos from
// libmpv players, a chroma-keyed image, an image under a shape mask), against the same main track
// alone, in the same run. A frame is one PreviewCompositor::build at a playhead that advances by a
// thirtieth of a second plus the GL renderer's draw of that tree into a 1080 × 1920 framebuffer,
// finished on the GPU (glFinish). The players hold still (paused at their clips' positions), so the
// figures are the compositor's and the renderer's, not the decoders'. Prints the per-frame averages;
// the last line is "4 layers: X ms, main only: Y ms, ratio R" with R = X / Y.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" bench/bench_compositor [frames] [frame.png]
//   (default 200 frames; the last frame with the four layers is written to frame.png when given)

#include "app/data/app_database.h"
#include "app/data/reel_repository.h"
#include "app/editor/preview/gl_layer_renderer.h"
#include "app/editor/preview/grade_preview.h"
#include "app/player/mpv_player.h"
#include "app/editor/preview/preview_compositor.h"
#include "app/editor/preview/preview_image_cache.h"
#include "app/editor/preview/preview_players.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/timeline/editor_screen_layers.h"
#include "app/render/cube_lut.h"
#include "app/tools/tool_locator.h"
#include "bench/bench_support.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

using namespace cutloom;

namespace {

constexpr int kW = 1080;
constexpr int kH = 1920;

// Runs the event loop until `done` holds or `ms` have passed.
bool waitFor(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

QString writeLookCube(const QString& path) {
    CubeLut lut;
    lut.size = 33;
    for (int b = 0; b < 33; ++b)
        for (int g = 0; g < 33; ++g)
            for (int r = 0; r < 33; ++r) {
                const double x = r / 32.0, y = g / 32.0, z = b / 32.0;
                lut.data.push_back(float(std::min(1.0, x * 0.9 + 0.08)));
                lut.data.push_back(float(std::pow(y, 1.2)));
                lut.data.push_back(float(z * 0.85 + 0.07));
            }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(writeCubeLut(lut).toUtf8());
    return path;
}

// A picture with detail everywhere; `keyed` puts it on a green ground with a disc in the middle.
QString writePicture(const QString& path, bool keyed) {
    QImage picture(512, 512, QImage::Format_RGB32);
    QPainter painter(&picture);
    if (keyed) {
        picture.fill(QColor(0, 255, 0));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(230, 60, 120));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(96, 96, 320, 320);
    } else {
        QLinearGradient gradient(0, 0, 512, 512);
        gradient.setColorAt(0, QColor(240, 60, 30));
        gradient.setColorAt(0.5, QColor(250, 220, 40));
        gradient.setColorAt(1, QColor(40, 90, 230));
        painter.fillRect(picture.rect(), gradient);
        painter.setBrush(QColor(20, 20, 60));
        painter.setPen(Qt::NoPen);
        for (int x = 0; x < 512; x += 64)
            painter.drawRect(x, 0, 20, 512);
    }
    painter.end();
    return picture.save(path) ? path : QString();
}

ReelDraft benchDraft() {
    ReelDraft draft;
    draft.id = QStringLiteral("r1");
    draft.projectId = QStringLiteral("p1");
    draft.title = QStringLiteral("Bench");
    draft.aspect = ReelAspect::portrait9x16;
    draft.reframe = ReframeMode::center;
    draft.segments = {ReelSegment{QStringLiteral("s1"), QStringLiteral("A"), SegmentType::clip, 0, 9000}};
    return draft;
}

struct Files {
    QString main, overlayA, overlayB, keyed, masked, cube;
};

ReelDocument benchDocument(const Files& files, bool layers) {
    ReelDocument doc;
    SourceAdjustments look;
    look.brightness = 0.03;
    look.contrast = 1.1;
    look.saturation = 0.85;
    doc.sourceAdjustments = {{QStringLiteral("s1"), look}};
    doc.grade.lift = GradeWheel{0.03, 0.0, -0.02};
    doc.grade.gain = GradeWheel{0.08, -0.04, 0.0};
    doc.lutPath = files.cube;
    if (!layers)
        return doc;
    doc.tracks = {TimelineTrack{QStringLiteral("video-1"), TrackKind::video, QStringLiteral("V1")},
                  TimelineTrack{QStringLiteral("video-2"), TrackKind::video, QStringLiteral("V2")},
                  TimelineTrack{QStringLiteral("sticker-1"), TrackKind::sticker, QStringLiteral("S1")},
                  TimelineTrack{QStringLiteral("sticker-2"), TrackKind::sticker, QStringLiteral("S2")}};
    const auto overlay = [](const QString& id, const QString& track, const QString& path,
                            const QString& asset, double x, double y, double rotation, OverlayBlend blend) {
        VideoClip v;
        v.id = id;
        v.trackId = track;
        v.path = path;
        v.assetId = asset;
        v.startMs = 0;
        v.durationMs = 9000;
        v.x = x;
        v.y = y;
        v.width = 0.55;
        v.rotation = rotation;
        v.blend = blend;
        v.useAudio = false;
        return v;
    };
    doc.videos = {overlay(QStringLiteral("ov1"), QStringLiteral("video-1"), files.overlayA,
                          QStringLiteral("B"), 0.35, 0.3, 12, OverlayBlend::normal),
                  overlay(QStringLiteral("ov2"), QStringLiteral("video-2"), files.overlayB,
                          QStringLiteral("C"), 0.65, 0.5, -8, OverlayBlend::screen)};
    ImageClip keyed;
    keyed.id = QStringLiteral("keyed");
    keyed.trackId = QStringLiteral("sticker-1");
    keyed.path = files.keyed;
    keyed.endMs = 9000;
    keyed.x = 0.3;
    keyed.y = 0.75;
    keyed.width = 0.4;
    keyed.chromaKey = ChromaKeySettings{};
    ImageClip masked;
    masked.id = QStringLiteral("masked");
    masked.trackId = QStringLiteral("sticker-2");
    masked.path = files.masked;
    masked.endMs = 9000;
    masked.x = 0.7;
    masked.y = 0.78;
    masked.width = 0.4;
    masked.mask = ClipMask{
        .shape = MaskShape::ellipse, .x = 0.5, .y = 0.5, .width = 0.8, .height = 0.8, .feather = 0.05};
    doc.images = {keyed, masked};
    return doc;
}


} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const int frames = std::max(1, argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200);
    qputenv("CUTLOOM_MPV_AO", "null");
    const auto locator = std::make_shared<ToolLocator>(ToolLocator::forApplication({}, QString()));
    const QString ffmpeg = locator->require(Tool::ffmpeg);

    QTemporaryDir dir;
    Files files;
    files.main = dir.filePath("main.mp4");
    files.overlayA = dir.filePath("overlay-a.mp4");
    files.overlayB = dir.filePath("overlay-b.mp4");
    const QStringList quiet{"-hide_banner", "-loglevel", "error", "-y", "-nostdin", "-f", "lavfi", "-i"};
    const QStringList x264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    for (const auto& [file, source] :
         {std::pair{files.main, "testsrc2=size=1920x1080:rate=30:duration=10"},
          std::pair{files.overlayA, "testsrc=size=1280x720:rate=30:duration=10"},
          std::pair{files.overlayB, "smptehdbars=size=1280x720:rate=30:duration=10"}}) {
        if (!bench::runSync(ffmpeg, quiet + QStringList{QString::fromLatin1(source)} + x264 + QStringList{file})) {
            std::fprintf(stderr, "could not make the sources\n");
            return 1;
        }
    }
    files.keyed = writePicture(dir.filePath("keyed.png"), true);
    files.masked = writePicture(dir.filePath("masked.png"), false);
    files.cube = writeLookCube(dir.filePath("look.cube"));
    if (files.keyed.isEmpty() || files.masked.isEmpty() || files.cube.isEmpty()) {
        std::fprintf(stderr, "could not write the pictures\n");
        return 1;
    }

    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext gl;
    if (!gl.create() || !gl.makeCurrent(&surface)) {
        std::fprintf(stderr, "no GL context: run under xvfb-run -a\n");
        return 1;
    }
    GlLayerRenderer renderer;
    if (!renderer.initialize()) {
        std::fprintf(stderr, "the GL renderer could not start\n");
        return 1;
    }
    QOpenGLFramebufferObject target(QSize(kW, kH), QOpenGLFramebufferObject::NoAttachment, GL_TEXTURE_2D);

    // The players, drawing into this context.
    MpvPlayer mainPlayer;
    PlayerVideoFrames live;
    live.main = mainPlayer.frameTexture();
    if (!live.main || !live.main->bind()) {
        std::fprintf(stderr, "no libmpv picture\n");
        return 1;
    }
    mainPlayer.open(files.main);
    PreviewOverlayPlayers overlays;
    live.overlays = &overlays;
    QObject::connect(&overlays, &PreviewOverlayPlayers::changed, &overlays, [&] {
        gl.makeCurrent(&surface);
        overlays.bindOutputs();
    });

    QHash<QString, MediaAsset> assets;
    const auto asset = [&](const QString& id, const QString& path, int w, int h) {
        assets.insert(id, MediaAsset{.id = id,
                                     .projectId = QStringLiteral("p1"),
                                     .sourceType = QStringLiteral("local"),
                                     .sourceRef = path,
                                     .title = id,
                                     .localPath = path,
                                     .durationMs = 10000,
                                     .width = w,
                                     .height = h});
    };
    asset(QStringLiteral("A"), files.main, 1920, 1080);
    asset(QStringLiteral("B"), files.overlayA, 1280, 720);
    asset(QStringLiteral("C"), files.overlayB, 1280, 720);

    AppDatabase db(dir.filePath(QStringLiteral("bench.sqlite")));
    EditorController full(EditorSnapshot::create(benchDraft(), benchDocument(files, true)),
                          ReelRepository(&db));
    EditorController mainOnly(EditorSnapshot::create(benchDraft(), benchDocument(files, false)),
                              ReelRepository(&db));

    const PreviewLayerPlan plan = planPreviewLayers(full.document(), full.mainTrack(), 0, assets);
    overlays.scheduleSync(plan.overlays, 0, plan.mutedOverlays, plan.overlayPans, {}, false);
    const bool pictures = waitFor(
        [&] {
            gl.makeCurrent(&surface);
            QSize size;
            return live.main->texture(&size) != 0 &&
                   overlays.frameTexture(QStringLiteral("ov1"), &size) != 0 &&
                   overlays.frameTexture(QStringLiteral("ov2"), &size) != 0;
        },
        20000);
    if (!pictures) {
        std::fprintf(stderr, "the players gave no pictures\n");
        return 1;
    }

    PreviewImageCache images;
    GradePreviewFrameState grade;
    grade.setMaxTextureSize(renderer.maxTextureSize());
    PreviewCompositor compositor(&images, &grade);
    QOpenGLFunctions* f = gl.functions();

    // Per-frame milliseconds of `frameCount` frames of a reel, after a few unmeasured ones.
    const auto measure = [&](const EditorController& controller) {
        CompositorInputs inputs;
        inputs.controller = &controller;
        inputs.overlays = &overlays;
        inputs.assets = assets;
        // Pictures decoded and the LUT loaded before anything is timed.
        waitFor(
            [&] {
                compositor.build(inputs, QSizeF(kW, kH));
                return images.pendingCount() == 0 && !grade.isLoading();
            },
            20000);
        double total = 0;
        for (int k = -10; k < frames; ++k) {
            QCoreApplication::processEvents();
            gl.makeCurrent(&surface);
            inputs.playheadMs = std::llround((k + 10) * 1000.0 / 30.0) % 8000;
            QElapsedTimer clock;
            clock.start();
            const Layer layer = compositor.build(inputs, QSizeF(kW, kH));
            renderer.render(layer, target.handle(), QSize(kW, kH), 1.0, &live);
            f->glFinish();
            if (k >= 0)
                total += double(clock.nsecsElapsed()) / 1e6;
        }
        return total / frames;
    };
    const double mainMs = measure(mainOnly);
    const double layersMs = measure(full);
    if (argc > 2) {
        gl.makeCurrent(&surface);
        target.toImage().save(QString::fromLocal8Bit(argv[2]));
    }

    overlays.dispose();
    gl.makeCurrent(&surface);
    live.main->release();
    mainPlayer.destroy();
    renderer.release();

    std::printf("%d frames at %dx%d: compositor build + GL draw (glFinish) per frame\n", frames, kW, kH);
    std::printf("4 layers: %.2f ms, main only: %.2f ms, ratio %.2f\n", layersMs, mainMs, layersMs / mainMs);
    return 0;
}
