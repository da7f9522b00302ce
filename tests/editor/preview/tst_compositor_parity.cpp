// The composed preview against the render, for a whole reel: a 16:9 testsrc2 clip reframed into a
// 9:16 reel of two pieces with a fade between them, with colour and a .cube LUT on the main track;
// an overlay video that moves along keyframes, turned by 18° and blended with screen; an image under
// an ellipse mask; a text clip and a caption line. The reel is rendered by the real FFmpeg pipeline
// (buildReelCommand with the LUT and the ASS side file the render service writes), and the same
// moments are composed by PreviewCompositor and drawn by the GL renderer with the pictures of real
// libmpv players in the renderer's own context: the main player under "main", the overlay pool for
// the overlay clip and the incoming piece of the fade. The two must agree to a mean absolute
// difference of 4/255 per channel at 270 × 480, layer by layer; rows that compose a deliberately
// wrong reel must differ by more than 10/255.
//
// Texts: the caption painter draws a font size larger than libass does (see
// composedPreviewMatchesRender), so with texts the pictures are compared away from them, and the
// texts by where they stand. turningOverlayMatchesRender checks an overlay whose rotation changes
// over time, which once left pieces of earlier frames around its corners in the render.

#include "app/captions/ass_subtitle_writer.h"
#include "app/captions/caption_overlay_painter.h"
#include "app/editor/preview/gl_layer_renderer.h"
#include "app/editor/preview/grade_preview.h"
#include "app/player/mpv_library.h"
#include "app/player/mpv_player.h"
#include "app/editor/preview/preview_compositor.h"
#include "app/editor/preview/preview_image_cache.h"
#include "app/editor/preview/preview_players.h"
#include "app/editor/timeline/editor_screen_layers.h"
#include "app/render/grade_lut.h"
#include "app/model/main_track.h"
#include "app/render/reel_command.h"
#include "tests/editor/preview/parity_rig.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QtConcurrent/QtConcurrentMap>
#include <QtTest>
#include <algorithm>
#include <cmath>

using namespace cutloom;
using namespace cutloom::test;

namespace {

constexpr int kW = 270;
constexpr int kH = 480;
constexpr int kFps = 30;
// The main source, 16:9. Its 9:16 window is 162 pixels wide and starts at x = 140 for the crop
// position 0.4: whole even numbers, which the render's crop of 4:2:0 pictures keeps as they are
// (FFmpeg's crop rounds a window's left edge down to an even pixel and its width down to an even
// count; the preview crops the exact fraction).
constexpr int kSourceW = 512;
constexpr int kSourceH = 288;
constexpr double kCropX = 0.4;

// The moments compared (reel ms, on frame boundaries): inside the first piece, in the middle of the
// fade (1400 to 2000), inside the second piece.
const QList<qint64> kTimes{500, 1700, 2800};

// What a reel holds on top of its main track. turning: the overlay's rotation changes over time
// (8° to 28°) in place of a steady 18°.
enum Layers : int {
    mainOnly = 0,
    withVideo = 1,
    withImage = 2,
    withText = 4,
    everything = 7,
    turning = 8,
};

// The wrong reels the preview is given on purpose.
enum class Mistake { none, blendNormal, overlayMoved };

QString mpvProperty(MpvPlayer* engine, const char* name) {
    if (!engine || !engine->handle())
        return {};
    char* value = mpvLibrary()->mpv_get_property_string(engine->handle(), name);
    const QString text = value ? QString::fromUtf8(value) : QString();
    mpvLibrary()->mpv_free(value);
    return text;
}

// Whether the engine's own position is the frame at `ms` (within a millisecond).
bool engineShows(MpvPlayer* engine, qint64 ms) {
    bool ok = false;
    const double seconds = mpvProperty(engine, "time-pos").toDouble(&ok);
    return ok && std::abs(seconds * 1000.0 - double(ms)) <= 1.5;
}


} // namespace

Q_DECLARE_METATYPE(Mistake)

class TestCompositorParity : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void livePicturesAreTheSourceFrames_data();
    void livePicturesAreTheSourceFrames();
    void composedPreviewMatchesRender_data();
    void composedPreviewMatchesRender();
    void turningOverlayMatchesRender();

private:
    ReelDraft draft() const;
    ReelDocument documentFor(int layers, Mistake mistake = Mistake::none) const;
    std::vector<CaptionLine> captionLines() const;
    QStringList renderArgs(int layers) const;
    // The composed preview of a reel against a render, at every compared time.
    struct Measures {
        QString error; // a step that failed
        std::vector<std::pair<qint64, double>> mads;
        QString report;
    };
    // `masks` (by time, may be empty): where not black, the pixels compared.
    Measures measure(int layers, Mistake mistake, const QHash<qint64, QImage>& rendered,
                     const QHash<qint64, QImage>& masks = {});
    // Where the texts are at a time (the title in the upper half, the caption line in the lower):
    // what they change in the render, what the preview's caption painter paints, and the mask of
    // the pixels away from both (widened by 2 pixels).
    struct TextAreas {
        QImage away;
        QRect render[2];
        QRect preview[2];
    };
    TextAreas textAreas(qint64 t) const;
    QHash<QString, MediaAsset> assets() const;
    // Puts the main player and the overlay pool at reel time `t` of `document`; false when a player
    // did not get there.
    bool seekPlayers(const ReelDocument& document, qint64 t);
    // The GL picture of `layer` once the players' pictures hold still.
    QImage drawSettled(const Layer& layer, QSize size = QSize(kW, kH));

    TempDir dir_;
    QString source_, overlayClip_, imagePath_, cubePath_;
    struct Render {
        QString error;
        QHash<qint64, QImage> frames; // reel ms -> frame
    };
    QHash<int, Render> renders_; // by Layers value
    std::unique_ptr<MpvPlayer> main_;
    std::unique_ptr<PreviewOverlayPlayers> overlays_;
    PlayerVideoFrames live_;
};

void TestCompositorParity::initTestCase() {
    qputenv("CUTLOOM_MPV_AO", "null"); // no sound device on a test machine
    // The main source moves for 2.6 s, then holds its last frame to 4 s (after the fade the render
    // shows the incoming piece a frame late; a still picture there keeps that out of the check).
    source_ = dir_.filePath(QStringLiteral("source.mp4"));
    QString error = runFfmpeg({"-f", "lavfi", "-i",
                               QStringLiteral("testsrc2=s=%1x%2:r=30:d=2.6").arg(kSourceW).arg(kSourceH),
                               "-vf", "tpad=stop_mode=clone:stop_duration=1.4", "-c:v", "libx264", "-preset",
                               "ultrafast", "-crf", "12", "-pix_fmt", "yuv420p", source_});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    overlayClip_ = dir_.filePath(QStringLiteral("overlay.mp4"));
    error = runFfmpeg({"-f", "lavfi", "-i", "testsrc=s=320x180:r=30:d=4", "-c:v", "libx264", "-preset",
                       "ultrafast", "-crf", "12", "-pix_fmt", "yuv420p", overlayClip_});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // A picture with detail everywhere: a diagonal gradient with stripes.
    QImage picture(240, 240, QImage::Format_RGB32);
    {
        QPainter painter(&picture);
        QLinearGradient gradient(0, 0, 240, 240);
        gradient.setColorAt(0, QColor(240, 60, 30));
        gradient.setColorAt(0.5, QColor(250, 220, 40));
        gradient.setColorAt(1, QColor(40, 90, 230));
        painter.fillRect(picture.rect(), gradient);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(20, 20, 60));
        for (int x = 0; x < 240; x += 40)
            painter.drawRect(x, 0, 14, 240);
    }
    imagePath_ = dir_.filePath(QStringLiteral("picture.png"));
    QVERIFY(picture.save(imagePath_));
    cubePath_ = dir_.writeFile(QStringLiteral("look.cube"), lookCube().toUtf8());

    // One render per layer set, made side by side, each read back at the compared times.
    const QList<int> sets{mainOnly,   withVideo,           withVideo | withImage,
                          everything, withVideo | turning};
    QHash<int, QStringList> jobs;
    for (const int set : sets)
        jobs.insert(set, renderArgs(set));
    const QList<Render> done = QtConcurrent::blockingMapped(sets, [&](int set) {
        Render render;
        render.error = runFfmpeg(jobs.value(set));
        // Read as a player shows them: the 4:2:0 chroma interpolated.
        if (render.error.isEmpty())
            render.frames = framesAt(jobs.value(set).last(), kTimes, QSize(kW, kH), kFps, kSmoothChroma);
        if (render.error.isEmpty() && render.frames.size() != kTimes.size())
            render.error = QStringLiteral("frames missing");
        return render;
    });
    for (qsizetype k = 0; k < sets.size(); ++k)
        renders_.insert(sets[k], done[k]);

    // The live players draw into the offscreen renderer's context.
    QVERIFY2(offscreenLayerRenderer(), "no GL context");
    main_ = std::make_unique<MpvPlayer>();
    live_.main = main_->frameTexture();
    QVERIFY(live_.main && live_.main->bind());
    await(main_->open(source_));
    // A seek is taken only once the file is loaded and its first frame is up.
    QVERIFY(waitUntil([this] { return engineShows(main_.get(), 0); }, 20000));
    overlays_ = std::make_unique<PreviewOverlayPlayers>();
    live_.overlays = overlays_.get();
    connect(overlays_.get(), &PreviewOverlayPlayers::changed, this, [this] {
        if (offscreenLayerRenderer())
            overlays_->bindOutputs();
    });
}

void TestCompositorParity::cleanupTestCase() {
    if (overlays_)
        overlays_->dispose();
    if (main_) {
        offscreenLayerRenderer();
        if (live_.main)
            live_.main->release();
        waitForFuture(main_->destroy());
    }
    overlays_.reset();
    main_.reset();
}

ReelDraft TestCompositorParity::draft() const {
    ReelDraft d = draftOf({piece(QStringLiteral("s1"), 0, 2000, SegmentType::clip, QStringLiteral("A")),
                           piece(QStringLiteral("s2"), 1500, 3500, SegmentType::clip, QStringLiteral("A"))});
    d.aspect = ReelAspect::portrait9x16;
    d.reframe = ReframeMode::manual;
    for (ReelSegment& s : d.segments)
        s.cropX = kCropX;
    return d;
}

QHash<QString, MediaAsset> TestCompositorParity::assets() const {
    QHash<QString, MediaAsset> all;
    all.insert(QStringLiteral("A"), MediaAsset{.id = QStringLiteral("A"),
                                               .projectId = QStringLiteral("p1"),
                                               .sourceType = QStringLiteral("local"),
                                               .sourceRef = source_,
                                               .title = QStringLiteral("A"),
                                               .localPath = source_,
                                               .durationMs = 4000,
                                               .width = kSourceW,
                                               .height = kSourceH});
    all.insert(QStringLiteral("B"), MediaAsset{.id = QStringLiteral("B"),
                                               .projectId = QStringLiteral("p1"),
                                               .sourceType = QStringLiteral("local"),
                                               .sourceRef = overlayClip_,
                                               .title = QStringLiteral("B"),
                                               .localPath = overlayClip_,
                                               .durationMs = 4000,
                                               .width = 320,
                                               .height = 180});
    return all;
}

ReelDocument TestCompositorParity::documentFor(int layers, Mistake mistake) const {
    ReelDocument doc;
    SourceAdjustments first, second;
    second.transition = TransitionType::fade;
    second.transitionMs = 600;
    for (SourceAdjustments* a : {&first, &second}) {
        a->brightness = 0.04;
        a->contrast = 1.15;
        a->saturation = 0.7;
    }
    doc.sourceAdjustments = {{QStringLiteral("s1"), first}, {QStringLiteral("s2"), second}};
    doc.lutPath = cubePath_;
    doc.mix.normalize = false;
    doc.tracks = {TimelineTrack{QStringLiteral("video-1"), TrackKind::video, QStringLiteral("V1")},
                  TimelineTrack{QStringLiteral("video-2"), TrackKind::video, QStringLiteral("V2")},
                  TimelineTrack{QStringLiteral("text-1"), TrackKind::text, QStringLiteral("T")}};
    if (layers & withVideo) {
        VideoClip v;
        v.id = QStringLiteral("ov");
        v.trackId = QStringLiteral("video-1");
        v.path = overlayClip_;
        v.assetId = QStringLiteral("B");
        v.startMs = 0;
        v.durationMs = 3400;
        v.inPointMs = 300;
        v.useAudio = false;
        v.blend = mistake == Mistake::blendNormal ? OverlayBlend::normal : OverlayBlend::screen;
        // The misplaced overlay sits 30 % of the frame further right all along its path.
        const double shift = mistake == Mistake::overlayMoved ? 0.3 : 0.0;
        Keyframe from, to;
        from.timeMs = 0;
        from.x = 0.35 + shift;
        from.y = 0.3;
        from.width = 0.62;
        from.rotation = (layers & turning) ? 8 : 18;
        to.timeMs = 3000;
        to.x = 0.62 + shift;
        to.y = 0.42;
        to.width = 0.62;
        to.rotation = (layers & turning) ? 28 : 18;
        v.keyframes = {from, to};
        doc.videos = {v};
    }
    if (layers & withImage) {
        ImageClip img;
        img.id = QStringLiteral("img");
        img.trackId = QStringLiteral("video-2");
        img.path = imagePath_;
        img.startMs = 0;
        img.endMs = 3500;
        img.x = 0.5;
        img.y = 0.66;
        img.width = 0.45;
        img.mask = ClipMask{
            .shape = MaskShape::ellipse, .x = 0.5, .y = 0.5, .width = 0.8, .height = 0.8, .feather = 0.05};
        doc.images = {img};
    }
    if (layers & withText) {
        CaptionStyle style;
        style.fontFamily = QStringLiteral("DejaVu Sans");
        style.size = 60;
        TextClip text;
        text.id = QStringLiteral("title");
        text.trackId = QStringLiteral("text-1");
        text.text = QStringLiteral("PARITY");
        text.startMs = 0;
        text.endMs = 3500;
        text.style = style;
        text.x = 0.5;
        text.y = 0.1;
        text.animation = TextAnimation::none;
        doc.texts = {text};
        doc.captions.enabled = true;
        doc.captions.style = style;
        doc.captions.style.size = 56;
        doc.captions.highlight = CaptionHighlight::none;
        doc.captions.lineAnimation = TextAnimation::none;
        doc.captions.y = 0.9;
    }
    return doc;
}

std::vector<CaptionLine> TestCompositorParity::captionLines() const {
    CaptionLine line;
    line.words = {CaptionWord{0, 1100, QStringLiteral("hello")},
                  CaptionWord{1100, 2300, QStringLiteral("preview")},
                  CaptionWord{2300, 3500, QStringLiteral("world")}};
    return {line};
}

QStringList TestCompositorParity::renderArgs(int layers) const {
    const QString name = QStringLiteral("reel-%1").arg(layers);
    ReelCommandInputs in;
    in.width = kW;
    in.height = kH;
    in.fps = kFps;
    in.draft = draft();
    in.document = documentFor(layers);
    in.sources = {{QStringLiteral("A"), SourceMedia{source_, false}}};
    // The side files as the render service writes them: the grade over the file's table, and the
    // captions and text clips as ASS in the reel's output pixels.
    std::optional<QString> cubeText;
    QFile cube(cubePath_);
    if (cube.open(QIODevice::ReadOnly))
        cubeText = QString::fromUtf8(cube.readAll());
    if (const auto lut = resolveGradeLut(in.document.grade, cubeText)) {
        in.lutFile = dir_.writeFile(name + QStringLiteral(".cube"), writeCubeLut(*lut).toUtf8());
    }
    if (in.document.captions.enabled || !in.document.texts.empty()) {
        const ReelAspectInfo& aspect = info(in.draft.aspect);
        const AssSubtitleWriter writer(aspect.width, aspect.height);
        const QString ass = writer.build(in.document.captions, captionLines(),
                                         bilingualTrack(in.document.captions), {}, in.document.texts);
        in.captionsFile = dir_.writeFile(name + QStringLiteral(".ass"), ass.toUtf8());
    }
    in.videoEncoderArgs = {"-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p"};
    in.outputPath = dir_.filePath(name + QStringLiteral(".mp4"));
    return buildReelCommand(in).args;
}

bool TestCompositorParity::seekPlayers(const ReelDocument& document, qint64 t) {
    const MainTrack track = MainTrack::build(draft(), document);
    // The current placement: the outgoing one through a transition overlap.
    const MainTrackPlacement* current = &track.placements.front();
    for (std::size_t j = track.placements.size(); j-- > 1;) {
        const MainTrackPlacement& p = track.placements[j];
        if (p.startMs + p.overlapMs <= t) {
            current = &p;
            break;
        }
    }
    const qint64 mainSource = current->sourcePositionAt(t);
    await(main_->seekSeconds(double(mainSource) / 1000.0));
    const PreviewLayerPlan plan = planPreviewLayers(document, track, t, assets());
    await(overlays_->scheduleSync(plan.overlays, t, plan.mutedOverlays, plan.overlayPans, {}, false));
    const bool there = waitUntil(
        [&] {
            if (!engineShows(main_.get(), mainSource))
                return false;
            for (const VideoClip& clip : plan.overlays) {
                // The pool moves only the players whose clip covers the time.
                if (t < clip.startMs || t >= clip.startMs + clip.durationMs)
                    continue;
                const OverlayPlayerEntry* entry = overlays_->entry(clip.id);
                if (!entry || !entry->ready)
                    return false;
                const qint64 inside = std::clamp<qint64>(t - clip.startMs, 0, clip.durationMs);
                if (!engineShows(qobject_cast<MpvPlayer*>(entry->player->engine()), clip.inPointMs + inside))
                    return false;
            }
            return true;
        },
        20000);
    if (!there) {
        QStringList at{
            QStringLiteral("main %1 for %2").arg(mpvProperty(main_.get(), "time-pos")).arg(mainSource)};
        for (const VideoClip& clip : plan.overlays) {
            const OverlayPlayerEntry* entry = overlays_->entry(clip.id);
            const QString position =
                entry ? mpvProperty(qobject_cast<MpvPlayer*>(entry->player->engine()), "time-pos")
                      : QStringLiteral("none");
            at << QStringLiteral("%1 %2 ready %3").arg(clip.id, position).arg(entry && entry->ready);
        }
        qWarning().noquote() << "players at" << at.join(QStringLiteral(", "));
    }
    return there;
}

QImage TestCompositorParity::drawSettled(const Layer& layer, QSize size) {
    // A paused player's texture takes its seeked frame a moment after the engine reports the
    // position: draw until the picture has stayed the same for 400 ms (longer on a slower build).
    QDeadlineTimer deadline(10000 * testSlowdown());
    QElapsedTimer steady;
    steady.start();
    QImage last;
    while (!deadline.hasExpired()) {
        const QImage picture = renderLayerOffscreen(layer, size, 1.0, &live_);
        if (picture.isNull() || picture != last) {
            last = picture;
            steady.restart();
        } else if (steady.elapsed() >= 400 * testSlowdown()) {
            return picture;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return {};
}

void TestCompositorParity::livePicturesAreTheSourceFrames_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<qint64>("reelMs");
    // The main player in each piece and the overlay pool's players (the overlay clip and the fade's
    // incoming piece): each must show the very frame the render reads at that moment.
    QTest::newRow("main, first piece") << QStringLiteral("main") << qint64(500);
    QTest::newRow("main, outgoing side of the fade") << QStringLiteral("main") << qint64(1700);
    QTest::newRow("main, second piece") << QStringLiteral("main") << qint64(2800);
    QTest::newRow("incoming side of the fade") << QStringLiteral("transition:s2") << qint64(1700);
    QTest::newRow("overlay clip") << QStringLiteral("ov") << qint64(1700);
}

void TestCompositorParity::livePicturesAreTheSourceFrames() {
    QFETCH(QString, key);
    QFETCH(qint64, reelMs);
    const ReelDocument doc = documentFor(withVideo);
    QVERIFY2(seekPlayers(doc, reelMs), "the players did not reach their positions");
    // The source time of the key, and the file it is read from.
    const MainTrack track = MainTrack::build(draft(), doc);
    QString file = source_;
    QSize size(kSourceW, kSourceH);
    qint64 sourceMs = 0;
    if (key == QLatin1String("ov")) {
        file = overlayClip_;
        size = QSize(320, 180);
        sourceMs = doc.videos.front().inPointMs + reelMs - doc.videos.front().startMs;
    } else if (key == QLatin1String("transition:s2")) {
        sourceMs = track.placements[1].sourcePositionAt(reelMs);
    } else {
        const MainTrackPlacement& p = reelMs < track.placements[1].startMs + track.placements[1].overlapMs
                                          ? track.placements[0]
                                          : track.placements[1];
        sourceMs = p.sourcePositionAt(reelMs);
    }
    const QImage decoded = framesAt(file, {sourceMs}, size, kFps, kSmoothChroma).value(sourceMs);
    QVERIFY(!decoded.isNull());
    const QImage shown = drawSettled(videoLayer(QSizeF(size), key), size);
    QVERIFY2(!shown.isNull(), "no steady picture");
    const double mad = meanAbsoluteDifference(shown, decoded);
    // The neighbouring frames, to show that the check tells frames apart.
    const double before = meanAbsoluteDifference(
        shown,
        framesAt(file, {sourceMs - 1000 / kFps}, size, kFps, kSmoothChroma).value(sourceMs - 1000 / kFps));
    qInfo().noquote() << QTest::currentDataTag() << "source" << sourceMs << "ms, MAD" << mad
                      << "against the frame before" << before;
    QVERIFY2(mad <= 2.0, qPrintable(QString::number(mad)));
}

void TestCompositorParity::composedPreviewMatchesRender_data() {
    QTest::addColumn<int>("layers");
    QTest::addColumn<Mistake>("mistake");
    // Layer by layer, so that a difference shows where it comes from.
    QTest::newRow("main track: reframed, colour, LUT, fade") << int(mainOnly) << Mistake::none;
    QTest::newRow("+ overlay video moved, turned, screen") << int(withVideo) << Mistake::none;
    QTest::newRow("+ masked image") << int(withVideo | withImage) << Mistake::none;
    QTest::newRow("+ text clip and caption line") << int(everything) << Mistake::none;
    // Teeth: the preview of a wrong reel must fail the check by a wide margin.
    QTest::newRow("overlay drawn without its blend") << int(everything) << Mistake::blendNormal;
    QTest::newRow("overlay misplaced") << int(everything) << Mistake::overlayMoved;
}

TestCompositorParity::TextAreas TestCompositorParity::textAreas(qint64 t) const {
    TextAreas areas;
    const QImage with = renders_.value(everything).frames.value(t);
    const QImage without = renders_.value(withVideo | withImage).frames.value(t);
    const QImage painted =
        CaptionOverlayPainter(documentFor(everything), captionLines(), {}, t, info(draft().aspect).width)
            .toImage(QSize(kW, kH))
            .convertToFormat(QImage::Format_ARGB32);
    if (with.size() != QSize(kW, kH) || without.size() != QSize(kW, kH))
        return areas;
    std::vector<bool> near(std::size_t(kW) * kH, false);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const QRgb a = with.pixel(x, y);
            const QRgb b = without.pixel(x, y);
            const bool inRender = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                                      std::abs(qBlue(a) - qBlue(b)) >
                                  24;
            const bool inPreview = qAlpha(painted.pixel(x, y)) > 0;
            const int half = y < kH / 2 ? 0 : 1;
            if (inRender)
                areas.render[half] |= QRect(x, y, 1, 1);
            if (inPreview)
                areas.preview[half] |= QRect(x, y, 1, 1);
            near[std::size_t(y) * kW + x] = inRender || inPreview;
        }
    }
    // To look at: the rendered frame beside the preview's texts drawn over the frame without them.
    if (const QString keep = qEnvironmentVariable("CUTLOOM_KEEP_SCREENSHOTS"); !keep.isEmpty()) {
        QImage pair(kW * 2 + 8, kH, QImage::Format_RGB32);
        pair.fill(Qt::darkGray);
        QPainter p(&pair);
        p.drawImage(0, 0, with);
        p.drawImage(kW + 8, 0, without);
        p.drawImage(kW + 8, 0, painted);
        p.end();
        QDir().mkpath(keep);
        pair.save(QDir(keep).filePath(QStringLiteral("text-render-vs-preview-%1ms.png").arg(t)));
    }
    areas.away = QImage(kW, kH, QImage::Format_RGB32);
    areas.away.fill(Qt::white);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            if (!near[std::size_t(y) * kW + x])
                continue;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    if (x + dx >= 0 && x + dx < kW && y + dy >= 0 && y + dy < kH)
                        areas.away.setPixel(x + dx, y + dy, qRgb(0, 0, 0));
                }
        }
    }
    return areas;
}

TestCompositorParity::Measures TestCompositorParity::measure(int layers, Mistake mistake,
                                                             const QHash<qint64, QImage>& rendered,
                                                             const QHash<qint64, QImage>& masks) {
    Measures out;
    EditorFixture fixture;
    EditorController& controller = fixture.open(draft(), documentFor(layers, mistake));
    PreviewImageCache images;
    GradePreviewFrameState grade;
    grade.setMaxTextureSize(offscreenLayerRenderer()->maxTextureSize());
    PreviewCompositor compositor(&images, &grade);
    QStringList report;
    for (const qint64 t : kTimes) {
        if (!seekPlayers(controller.document(), t)) {
            out.error = QStringLiteral("players not at %1 ms").arg(t);
            return out;
        }
        CompositorInputs inputs;
        inputs.controller = &controller;
        inputs.overlays = overlays_.get();
        inputs.assets = assets();
        if (layers & withText)
            inputs.captionLines = captionLines();
        inputs.playheadMs = t;
        // The first builds start the image decode and the LUT load: build until neither is pending.
        const bool loaded = waitUntil(
            [&] {
                compositor.build(inputs, QSizeF(kW, kH));
                return images.pendingCount() == 0 && !grade.isLoading();
            },
            20000);
        const Layer layer = compositor.build(inputs, QSizeF(kW, kH));
        const QImage picture = loaded && layer ? drawSettled(layer) : QImage();
        const QImage reference = rendered.value(t);
        if (picture.isNull() || reference.size() != QSize(kW, kH)) {
            out.error = QStringLiteral("nothing to compare at %1 ms").arg(t);
            return out;
        }
        const double mad = meanAbsoluteDifference(picture, reference, masks.value(t));
        if (!masks.isEmpty()) {
            report << QStringLiteral("t %1 whole frame MAD %2")
                          .arg(t)
                          .arg(meanAbsoluteDifference(picture, reference), 0, 'f', 2);
        }
        out.mads.emplace_back(t, mad);
        report << QStringLiteral("t %1 MAD %2").arg(t).arg(mad, 0, 'f', 2);
    }
    out.report = report.join(QStringLiteral("; "));
    return out;
}

void TestCompositorParity::composedPreviewMatchesRender() {
    QFETCH(int, layers);
    QFETCH(Mistake, mistake);
    const Render& rendered = renders_[layers];
    QVERIFY2(rendered.error.isEmpty(), qPrintable(rendered.error));
    // The caption painter sizes a font by its em, libass by its ascent plus descent (tested in
    // tst_subtitles_burn_in): the preview's texts are about 1.16 times the render's. Texts are
    // therefore compared by where they are, and the pictures away from them.
    QHash<qint64, QImage> masks;
    if (layers & withText) {
        for (const qint64 t : kTimes) {
            const TextAreas areas = textAreas(t);
            for (int half = 0; half < 2; ++half) {
                const QRect& r = areas.render[half];
                const QRect& p = areas.preview[half];
                const QString where =
                    QStringLiteral("text %1 at %2 ms: render %3,%4 %5x%6, preview %7,%8 %9x%10")
                        .arg(half)
                        .arg(t)
                        .arg(r.x())
                        .arg(r.y())
                        .arg(r.width())
                        .arg(r.height())
                        .arg(p.x())
                        .arg(p.y())
                        .arg(p.width())
                        .arg(p.height());
                if (t == kTimes.front() && mistake == Mistake::none)
                    qInfo().noquote() << where;
                QVERIFY2(!r.isEmpty() && !p.isEmpty(), qPrintable(where));
                QVERIFY2(std::abs(r.center().x() - p.center().x()) <= 3 &&
                             std::abs(r.center().y() - p.center().y()) <= 4,
                         qPrintable(where));
            }
            masks.insert(t, areas.away);
        }
    }
    const Measures m = measure(layers, mistake, rendered.frames, masks);
    QVERIFY2(m.error.isEmpty(), qPrintable(m.error));
    qInfo().noquote() << QTest::currentDataTag() << m.report;
    for (const auto& [t, mad] : m.mads) {
        if (mistake == Mistake::none) {
            QVERIFY2(mad <= 4.0,
                     qPrintable(QStringLiteral("MAD %1 at %2 ms (%3)").arg(mad).arg(t).arg(m.report)));
        } else {
            QVERIFY2(mad > 10.0,
                     qPrintable(QStringLiteral("MAD only %1 at %2 ms (%3)").arg(mad).arg(t).arg(m.report)));
        }
    }
}

void TestCompositorParity::turningOverlayMatchesRender() {
    // The render's rotate filter must fill what lies outside the turned picture with transparent
    // pixels: left unfilled, its reused frame buffers showed pieces of earlier frames (turned less)
    // around the corners, more the further the angle moved from the first frames'.
    const Render& rendered = renders_[withVideo | turning];
    QVERIFY2(rendered.error.isEmpty(), qPrintable(rendered.error));
    const Measures m = measure(withVideo | turning, Mistake::none, rendered.frames);
    QVERIFY2(m.error.isEmpty(), qPrintable(m.error));
    qInfo().noquote() << "turning overlay:" << m.report;
    for (const auto& [t, mad] : m.mads)
        QVERIFY2(mad <= 4.0, qPrintable(QStringLiteral("MAD %1 at %2 ms").arg(mad).arg(t)));
}

CUTLOOM_TEST_MAIN(TestCompositorParity)
#include "tst_compositor_parity.moc"
