// The preview compositor's layer trees drawn with the CPU renderer (offscreen): the canvas fit,
// which placement shows inside a transition, the background in gaps and under a hidden main track
// (never graded), the track order with effect tracks, what never draws (hidden tracks, disabled
// clips, text and audio tracks), the fallbacks of overlays without a picture, the broken-image
// icon, the in and out animations, the source transform with its canvas background, blend modes
// of overlay videos, and trees that add nothing for neutral settings. Also the image cache and the
// view's CPU picture.

#include "app/editor/preview/cpu_layer_renderer.h"
#include "app/editor/preview/grade_preview.h"
#include "app/editor/preview/preview_canvas.h"
#include "app/editor/preview/preview_compositor.h"
#include "app/editor/preview/preview_compositor_view.h"
#include "app/editor/preview/preview_image_cache.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <functional>
#include <limits>

using namespace cutloom;
using namespace cutloom::test;

// QtTest keeps column values as meta types, so both enums are registered for addColumn and QFETCH.
// The macro specialises a template of Qt's, so it has to stay at global scope, outside the
// anonymous namespace below.
Q_DECLARE_METATYPE(OverlayAnimation)
Q_DECLARE_METATYPE(OverlayBlend)

namespace {

// The pixel positions in the checks below are written for this size: (135, 240) is its centre, and
// an overlay at y = 0.2 is centred on row 96. Changing the size moves every one of those points.
const QSizeF kCanvas(270, 480); // 9:16, a quarter of the 1080 × 1920 output
// The three picture colours each use one channel only, so the result of a mix can be worked out by
// hand and shows which pictures took part in it.
const QRgb kMain = qRgb(200, 0, 0);
const QRgb kIncoming = qRgb(0, 0, 200);
const QRgb kOverlay = qRgb(0, 200, 0);
// Opaque (32, 64, 96), far from the three picture colours in at least one channel, so a pixel
// check can tell bare background from any of them.
const quint32 kBackground = 0xFF204060;

// Filling with a QRgb writes the raw pixel value. That suits the premultiplied format here because
// qRgb colours are fully opaque; a translucent colour would have to be premultiplied first.
QImage solid(QRgb colour) {
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// Every video key has a solid picture: "main" red, transition sides blue, overlays green.
class Frames : public VideoFrames {
public:
    // Answers for any key, even one whose player is not ready. Readiness is therefore decided only
    // by Rig::ready while the tree is built, and a video layer that wrongly got into the tree
    // would show up in the pixels.
    QImage frameImage(const QString& key) const override {
        if (key == QLatin1String("main"))
            return main;
        if (key.startsWith(QLatin1String("transition:")))
            return incoming;
        return overlay;
    }
    QImage main = solid(kMain);
    QImage incoming = solid(kIncoming);
    QImage overlay = solid(kOverlay);
};

// Draws a tree with the pictures of Frames, which live in a static so that every call shares the
// same three images.
QImage render(const Layer& layer) {
    static const Frames frames;
    return CpuLayerRenderer::renderLayer(layer, 1.0, &frames);
}

// Walks the whole tree and counts a layer each time it is reached, so a picture used both as the
// frame and as its own background counts twice. A null tree counts as zero.
int countOps(const Layer& layer, LayerOp op) {
    if (!layer)
        return 0;
    int n = layer->op == op ? 1 : 0;
    for (const Layer& child : layer->children)
        n += countOps(child, op);
    return n;
}

// Depth-first search, parent before children, that stops at the first match. Several tests use it
// as a plain visitor instead: their predicate collects something and returns false, so that the
// walk reaches every layer. The predicate never sees a null layer.
bool anyLayer(const Layer& layer, const std::function<bool(const PreviewLayer&)>& pred) {
    if (!layer)
        return false;
    if (pred(*layer))
        return true;
    for (const Layer& child : layer->children)
        if (anyLayer(child, pred))
            return true;
    return false;
}

bool hasVideo(const Layer& layer, const QString& key) {
    return anyLayer(layer,
                    [&](const PreviewLayer& l) { return l.op == LayerOp::video && l.videoKey == key; });
}

// Compares channel by channel with the limit included and leaves alpha out. With the default
// tolerance an expected red of 110 accepts 104 to 116, which absorbs the rounding of blending and
// scaling.
bool near(QRgb a, QRgb b, int tolerance = 6) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

QString rgb(QRgb c) {
    return QStringLiteral("(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// A macro and not a function, because QVERIFY2 reports the line it stands on and returns from the
// enclosing function: this way a failure names the calling line and ends the test itself. The
// do-while makes it one statement, so it also works in an unbraced if. The expected argument is
// expanded twice and should have no side effects.
#define CHECK_PIXEL(image, x, y, expected)                                                                   \
    do {                                                                                                     \
        const QRgb found_ = (image).pixel((x), (y));                                                         \
        QVERIFY2(near(found_, (expected)),                                                                   \
                 qPrintable(rgb(found_) + QStringLiteral(" != ") + rgb(expected)));                          \
    } while (false)

TimelineTrack track(const QString& id, TrackKind kind, bool hidden = false) {
    TimelineTrack t;
    t.id = id;
    t.kind = kind;
    t.name = id;
    t.hidden = hidden;
    return t;
}

// An overlay video of 16:9 (no asset), 0.3 of the frame wide, centred at (x, y).
VideoClip overlayVideo(const QString& id, const QString& trackId, double x, double y) {
    VideoClip v;
    v.id = id;
    v.trackId = trackId;
    // No such file is needed: the picture comes from Frames under the clip's id, and the path is
    // only there to fill the clip.
    v.path = QStringLiteral("/m/") + id + QStringLiteral(".mp4");
    v.startMs = 0;
    v.durationMs = 8000;
    v.x = x;
    v.y = y;
    // On the test canvas this is 0.3 * 270 = 81 px wide and, at 16:9, about 45.6 px high. Centred
    // at (0.5, 0.5) the clip covers roughly x 94 to 176 and y 217 to 263, so the checks at y = 60
    // lie well outside it.
    v.width = 0.3;
    return v;
}

// Unlike the overlay video this needs a real file at the path, since image clips are decoded
// through the image cache. The square test pictures give a box of 81 by 81 px on the canvas.
ImageClip overlayImage(const QString& id, const QString& trackId, const QString& path, double x, double y) {
    ImageClip m;
    m.id = id;
    m.trackId = trackId;
    m.path = path;
    m.startMs = 0;
    m.endMs = 8000;
    m.x = x;
    m.y = y;
    m.width = 0.3;
    return m;
}

ReelDocument baseDocument() {
    ReelDocument d;
    d.backgroundColor = kBackground;
    return d;
}

// The settings belong to the piece that comes in, so the tests attach them to s2 and the picture
// of that side then has the key "transition:s2".
SourceAdjustments withFade() {
    SourceAdjustments a;
    a.transition = TransitionType::fade;
    a.transitionMs = 400;
    return a;
}

// The image clip's square on the canvas (its place layer).
std::optional<QRectF> placeRectOf(const Layer& layer) {
    std::optional<QRectF> found;
    anyLayer(layer, [&](const PreviewLayer& l) {
        // Three conditions single out the clip: the layer is laid out on the whole canvas, its
        // rectangle is narrower than the canvas, and it is square. The last one rules out the 16:9
        // overlay videos, and the width rules out anything that fills the frame.
        if (l.op == LayerOp::place && l.size == kCanvas && l.rect.width() < kCanvas.width() &&
            std::abs(l.rect.width() - l.rect.height()) < 1e-9) {
            found = l.rect;
            return true;
        }
        return false;
    });
    return found;
}

} // namespace

// QtTest runs each private slot as a test and takes its rows from the slot of the same name ending
// in _data. The class has no data members; each test builds its own Rig or view, so the tests do
// not depend on their order.
class TestPreviewCompositor : public QObject {
    Q_OBJECT

private:
    // A compositor over `document` with a two-piece reel (s1 0..4 s, s2 0..4 s).
    struct Rig {
        explicit Rig(ReelDocument document, std::vector<ReelSegment> segments = {})
            : compositor(&images, &grade) {
            // An empty list stands for the default reel. Without a gap or a transition s1 plays at
            // 0..4000 and s2 at 4000..8000, so a playhead of 1000 is always inside s1.
            if (segments.empty())
                segments = {piece(QStringLiteral("s1"), 0, 4000), piece(QStringLiteral("s2"), 0, 4000)};
            fixture.open(draftOf(std::move(segments)), std::move(document));
            inputs.controller = &fixture.controller();
            // The closure reads the set at the time of each build, so a test may add keys after
            // the Rig is made. It also captures this, which means a Rig must not be copied or
            // moved.
            inputs.videoReady = [this](const QString& key) { return ready.contains(key); };
        }
        // Building again on the same Rig is part of many tests: the first build only requests
        // pictures or the grade, and a later one at the same playhead finds them loaded.
        Layer build(qint64 t) {
            inputs.playheadMs = t;
            return compositor.build(inputs, kCanvas);
        }
        const MainTrack& mainTrack() { return fixture.controller().previewMainTrack(); }

        // The order of these members matters. The compositor is given the addresses of the cache
        // and the grade state, and the inputs point to the controller inside the fixture, so those
        // are constructed before it and destroyed after it.
        EditorFixture fixture;
        PreviewImageCache images;
        GradePreviewFrameState grade;
        PreviewCompositor compositor;
        CompositorInputs inputs;
        // Keys of the players that count as ready. "main" is never put in, yet the tests expect
        // the main picture, so that one is drawn without being listed here.
        QSet<QString> ready;
    };

private Q_SLOTS:
    void fitsTheCanvas_data();
    void fitsTheCanvas();
    void currentPlacement_data();
    void currentPlacement();
    void transitionWaitsForTheIncomingPlayer_data();
    void transitionWaitsForTheIncomingPlayer();
    void gradeOnlyOverTheMainPicture_data();
    void gradeOnlyOverTheMainPicture();
    void effectTrackActsOnEverythingBelow();
    void nothingDrawnFor_data();
    void nothingDrawnFor();
    void overlayVideoFallbacks_data();
    void overlayVideoFallbacks();
    void imageClipPictureOrBrokenIcon_data();
    void imageClipPictureOrBrokenIcon();
    void animationFactors_data();
    void animationFactors();
    void slideInMovesTheImageDown();
    void sourceTransform_data();
    void sourceTransform();
    void overlayVideoBlendMode_data();
    void overlayVideoBlendMode();
    void steadyInputsGiveTheSameTree();
    void imageCacheDecodesOncePerPath();
    void viewPaintsOnTheCpuOffscreen();
    void viewHandsThePointerToTheCanvas();
};

// ---- Canvas fit -----------------------------------------------------------------------------------

void TestPreviewCompositor::fitsTheCanvas_data() {
    QTest::addColumn<QSizeF>("available");
    QTest::addColumn<QSizeF>("outer");
    QTest::addColumn<QRectF>("canvas");
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // With no limit on either side the canvas falls back to 360 by 640.
    QTest::newRow("unbounded") << QSizeF(inf, inf) << QSizeF(360, 640) << QRectF(0, 0, 360, 640);
    // A width that is not a number is treated like an infinite one, so it must not leak into the
    // result.
    QTest::newRow("NaN width, unbounded height")
        << QSizeF(nan, inf) << QSizeF(360, 640) << QRectF(0, 0, 360, 640);
    // One finite side is enough to fix the other: 400 * 9 / 16 = 225 here, and 300 * 16 / 9 =
    // 533.33 in the next row.
    QTest::newRow("unbounded width") << QSizeF(inf, 400) << QSizeF(225, 400) << QRectF(0, 0, 225, 400);
    QTest::newRow("unbounded height")
        << QSizeF(300, inf) << QSizeF(300, 533.3333) << QRectF(0, 0, 300, 533.3333);
    // Full height gives a canvas 225 wide, and the rest is split evenly: (1000 - 225) / 2 = 387.5.
    // The outer size stays the whole box when both sides are finite.
    QTest::newRow("wide box: height wins, centred")
        << QSizeF(1000, 400) << QSizeF(1000, 400) << QRectF(387.5, 0, 225, 400);
    // Here the width decides: 270 * 16 / 9 = 480, leaving (1000 - 480) / 2 = 260 above and below.
    QTest::newRow("tall box: width wins, centred")
        << QSizeF(270, 1000) << QSizeF(270, 1000) << QRectF(0, 260, 270, 480);
}

void TestPreviewCompositor::fitsTheCanvas() {
    QFETCH(QSizeF, available);
    QFETCH(QSizeF, outer);
    QFETCH(QRectF, canvas);
    const CanvasFit fit = fitPreviewCanvas(available, 9.0 / 16.0);
    // The tolerance covers the rounded 533.3333 in the table. Writing the checks as "difference
    // below limit" also makes a NaN result fail, because every comparison with NaN is false.
    QVERIFY2(std::abs(fit.outer.width() - outer.width()) < 1e-3 &&
                 std::abs(fit.outer.height() - outer.height()) < 1e-3,
             qPrintable(QStringLiteral("%1 x %2").arg(fit.outer.width()).arg(fit.outer.height())));
    QVERIFY2(std::abs(fit.canvas.x() - canvas.x()) < 1e-3 && std::abs(fit.canvas.y() - canvas.y()) < 1e-3 &&
                 std::abs(fit.canvas.width() - canvas.width()) < 1e-3 &&
                 std::abs(fit.canvas.height() - canvas.height()) < 1e-3,
             qPrintable(QStringLiteral("%1, %2, %3 x %4")
                            .arg(fit.canvas.x())
                            .arg(fit.canvas.y())
                            .arg(fit.canvas.width())
                            .arg(fit.canvas.height())));
}

// ---- Placements and transitions ----------------------------------------------------------------------

void TestPreviewCompositor::currentPlacement_data() {
    QTest::addColumn<qint64>("playhead");
    QTest::addColumn<int>("expected");
    // Placements: a 0..4000, b 3600..7600 (overlap 400), c 7600..9000 (no overlap).
    QTest::newRow("first piece") << qint64(1000) << 0;
    // At 3800 both a (up to 4000) and b (from 3600) are running. The outgoing piece stays current
    // until the overlap of the incoming one is over, at 3600 + 400 = 4000.
    QTest::newRow("inside the overlap: the outgoing piece") << qint64(3800) << 0;
    // The end is exclusive: at exactly 4000 the second piece is already current.
    QTest::newRow("overlap over") << qint64(4000) << 1;
    // With no overlap a piece takes over at its own start, which is also where b ends: 3600 + 4000
    // = 7600.
    QTest::newRow("third piece starts") << qint64(7600) << 2;
    // A playhead before the first start is not an error and gives the first piece.
    QTest::newRow("before everything") << qint64(-50) << 0;
}

void TestPreviewCompositor::currentPlacement() {
    QFETCH(qint64, playhead);
    QFETCH(int, expected);
    MainTrack track;
    // Sets only what the lookup needs to be told apart by time; the other fields keep their
    // defaults.
    const auto place = [](const QString& id, qint64 start, qint64 length, qint64 overlap) {
        MainTrackPlacement p;
        p.segment.id = id;
        p.startMs = start;
        p.lengthMs = length;
        p.overlapMs = overlap;
        return p;
    };
    track.placements = {place(QStringLiteral("a"), 0, 4000, 0), place(QStringLiteral("b"), 3600, 4000, 400),
                        place(QStringLiteral("c"), 7600, 1400, 0)};
    // QCOMPARE wants the same type on both sides, hence the wrapping into an optional index.
    QCOMPARE(currentPlacementIndex(track, playhead), std::optional<std::size_t>(std::size_t(expected)));
    // A track without placements has no current piece, which is an empty optional and not index 0.
    QCOMPARE(currentPlacementIndex(MainTrack(), playhead), std::optional<std::size_t>());
}

void TestPreviewCompositor::transitionWaitsForTheIncomingPlayer_data() {
    QTest::addColumn<bool>("incomingReady");
    QTest::newRow("incoming not ready: outgoing alone") << false;
    QTest::newRow("incoming ready: the fade") << true;
}

void TestPreviewCompositor::transitionWaitsForTheIncomingPlayer() {
    QFETCH(bool, incomingReady);
    // The fade is set on s2, the later piece, and makes the two placements overlap.
    Rig rig(baseDocument().withSourceAdjustments(QStringLiteral("s2"), withFade()));
    const auto& placements = rig.mainTrack().placements;
    QCOMPARE(int(placements.size()), 2);
    const MainTrackPlacement& in = placements[1];
    // Guards the rest of the test: without an overlap the playhead below would be the plain start
    // of s2, and the row without a ready player would pass for the wrong reason.
    QVERIFY(in.overlapMs > 0);
    if (incomingReady)
        rig.ready.insert(QStringLiteral("transition:s2"));

    // The middle of the overlap, for example 200 ms after the start of s2 when the overlap is 400
    // ms. Both pieces run there, so the outcome depends on the incoming player alone.
    const Layer tree = rig.build(in.startMs + in.overlapMs / 2);
    QCOMPARE(countOps(tree, LayerOp::transition), incomingReady ? 1 : 0);
    QCOMPARE(hasVideo(tree, QStringLiteral("transition:s2")), incomingReady);
    // At the half-way point red (200, 0, 0) and blue (0, 0, 200) mix to (100, 0, 100). When the
    // incoming side is not ready the outgoing picture has to stay at full strength, not fade
    // towards nothing.
    const QImage picture = render(tree);
    // Half way through a fade from red to blue.
    CHECK_PIXEL(picture, 135, 240, incomingReady ? qRgb(100, 0, 100) : kMain);
}

void TestPreviewCompositor::gradeOnlyOverTheMainPicture_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("graded");
    QTest::newRow("main picture: graded") << QStringLiteral("normal") << true;
    QTest::newRow("in a gap: background only") << QStringLiteral("gap") << false;
    QTest::newRow("main track hidden: background only") << QStringLiteral("hidden") << false;
}

void TestPreviewCompositor::gradeOnlyOverTheMainPicture() {
    QFETCH(QString, situation);
    QFETCH(bool, graded);
    ReelDocument document = baseDocument();
    // A lift on one channel makes the grade differ from neutral, so there is something to apply.
    document.grade.lift = GradeWheel{0.2, 0, 0};
    // The gap goes before s2, which moves it from 4000 to 5000 and leaves 4000..5000 empty. The
    // playhead of 4500 then falls into the gap.
    if (situation == QLatin1String("gap"))
        document.gaps = {{QStringLiteral("s2"), 1000}};
    if (situation == QLatin1String("hidden"))
        document.mainTrack.hidden = true;
    // An image overlay above: never inside the grade.
    document.tracks = {track(QStringLiteral("v1"), TrackKind::video)};
    Rig rig(document);
    rig.ready.insert(QStringLiteral("o1"));
    auto v = overlayVideo(QStringLiteral("o1"), QStringLiteral("v1"), 0.5, 0.2);
    // The clip is added through a commit on the open document, so the builds below have to see the
    // controller's current document and not the one the Rig was opened with.
    rig.fixture.controller().commitFromDocument(
        rig.fixture.controller().document().copyWith({.videos = {{v}}}));
    // Stands in for the real lookup and returns a fixed table, so the test depends neither on
    // files nor on the values of a real grade.
    rig.grade.setResolver([](const ColorGrade&, const std::optional<QString>&) -> std::optional<CubeLut> {
        CubeLut lut;
        lut.size = 2;
        // A table of size 2 has 2 * 2 * 2 = 8 entries of three channels each, which makes 24
        // values.
        lut.data.assign(24, 0.5f);
        return lut;
    });
    const qint64 t = 4500; // s2 plays here, or the gap before it
    // This build only asks for the grade; its tree is not used.
    rig.build(t);
    // The texture has to arrive in every row, also in the gap and with the track hidden. Only then
    // does a missing grade layer in those rows show that it was left out, and not that the table
    // was still loading.
    QVERIFY(waitUntil([&] { return !rig.grade.texture().isNull(); }, 5000));

    const Layer tree = rig.build(t);
    const auto isGrade = [](const PreviewLayer& l) {
        return l.op == LayerOp::shader && l.program.contains(QLatin1String("lut"));
    };
    QCOMPARE(anyLayer(tree, isGrade), graded);
    QCOMPARE(hasVideo(tree, QStringLiteral("main")), graded);
    // The overlay sits outside any grade layer.
    bool overlayInsideGrade = false;
    // Used as a visitor: returning false keeps the walk going, so every grade layer in the tree is
    // looked at.
    anyLayer(tree, [&](const PreviewLayer& l) {
        if (isGrade(l) && hasVideo(l.children.front(), QStringLiteral("o1")))
            overlayInsideGrade = true;
        return false;
    });
    QVERIFY(!overlayInsideGrade);
    // The overlay must be there in all rows. Without this check the one before it would also pass
    // for a tree that had lost the overlay.
    QVERIFY(hasVideo(tree, QStringLiteral("o1")));
    const QImage picture = render(tree);
    // Row 400 is far below the overlay, which is centred on row 96. With the grade on, the
    // expected colour is still the plain red although the table holds 0.5 throughout: the check is
    // about which picture lies there, and the grade layer is checked in the tree.
    CHECK_PIXEL(picture, 135, 400, graded ? kMain : QRgb(kBackground));
}

// ---- Tracks ---------------------------------------------------------------------------------------------

void TestPreviewCompositor::effectTrackActsOnEverythingBelow() {
    ReelDocument document = baseDocument();
    // Tracks are listed from the bottom up. The effect track sits above v1 and v2 and below v3, so
    // it has to change the first two and the main picture but not the third.
    document.tracks = {
        track(QStringLiteral("v1"), TrackKind::video), track(QStringLiteral("v2"), TrackKind::video),
        track(QStringLiteral("fx"), TrackKind::effect), track(QStringLiteral("v3"), TrackKind::video)};
    // Three separate spots: o1 is centred on (67.5, 96), o2 on (202.5, 96) and o3 on (135, 240).
    // None of the boxes touch, and row 420 is free of all of them.
    document.videos = {overlayVideo(QStringLiteral("o1"), QStringLiteral("v1"), 0.25, 0.2),
                       overlayVideo(QStringLiteral("o2"), QStringLiteral("v2"), 0.75, 0.2),
                       overlayVideo(QStringLiteral("o3"), QStringLiteral("v3"), 0.5, 0.5)};
    EffectClip invert;
    invert.id = QStringLiteral("e1");
    invert.trackId = QStringLiteral("fx");
    invert.type = EffectType::invert;
    invert.startMs = 0;
    invert.durationMs = 8000;
    document.effects = {invert};
    Rig rig(document);
    rig.ready = {QStringLiteral("o1"), QStringLiteral("o2"), QStringLiteral("o3")};

    const QImage picture = render(rig.build(1000));
    // Inverting takes each channel from 255: (200, 0, 0) becomes (55, 255, 255), and the green (0,
    // 200, 0) becomes (255, 55, 255).
    const QRgb invertedMain = qRgb(55, 255, 255);
    const QRgb invertedOverlay = qRgb(255, 55, 255);
    CHECK_PIXEL(picture, 135, 420, invertedMain);   // the main track
    CHECK_PIXEL(picture, 67, 96, invertedOverlay);  // o1
    CHECK_PIXEL(picture, 202, 96, invertedOverlay); // o2
    CHECK_PIXEL(picture, 135, 240, kOverlay);       // o3 lies above the effect track
}

void TestPreviewCompositor::nothingDrawnFor_data() {
    // The strings do more than name the row: the test compares them to pick the clips, and the
    // prefix "disabled" sets the flag on the clip. A new row has to follow the same wording.
    QTest::addColumn<QString>("what");
    QTest::newRow("hidden video track") << QStringLiteral("hidden video");
    QTest::newRow("hidden sticker track") << QStringLiteral("hidden sticker");
    QTest::newRow("hidden effect track") << QStringLiteral("hidden effect");
    QTest::newRow("disabled overlay video") << QStringLiteral("disabled video");
    QTest::newRow("disabled image clip") << QStringLiteral("disabled image");
    QTest::newRow("audio and text tracks") << QStringLiteral("audio text");
}

void TestPreviewCompositor::nothingDrawnFor() {
    QFETCH(QString, what);
    TempDir dir;
    const QString png = dir.filePath(QStringLiteral("green.png"));
    // A real, readable file, so that an image clip missing from the tree is due to the hidden
    // track or the disabled clip and not to a failed decode.
    QVERIFY(solid(kOverlay).save(png));
    ReelDocument document = baseDocument();
    // All five tracks exist in every row; only the hidden flag differs. The order again runs from
    // the bottom up.
    document.tracks = {
        track(QStringLiteral("v1"), TrackKind::video, what == QLatin1String("hidden video")),
        track(QStringLiteral("st"), TrackKind::sticker, what == QLatin1String("hidden sticker")),
        track(QStringLiteral("fx"), TrackKind::effect, what == QLatin1String("hidden effect")),
        track(QStringLiteral("t1"), TrackKind::text), track(QStringLiteral("a1"), TrackKind::audio)};
    if (what == QLatin1String("hidden video") || what == QLatin1String("disabled video")) {
        VideoClip v = overlayVideo(QStringLiteral("o1"), QStringLiteral("v1"), 0.5, 0.5);
        // In the hidden row the clip itself stays enabled, and in the disabled row its track stays
        // visible, so each row tests one cause alone.
        v.disabled = what.startsWith(QLatin1String("disabled"));
        document.videos = {v};
    }
    if (what == QLatin1String("hidden sticker") || what == QLatin1String("disabled image")) {
        ImageClip m = overlayImage(QStringLiteral("m1"), QStringLiteral("st"), png, 0.5, 0.5);
        m.disabled = what.startsWith(QLatin1String("disabled"));
        document.images = {m};
    }
    if (what == QLatin1String("hidden effect")) {
        EffectClip e;
        e.id = QStringLiteral("e1");
        e.trackId = QStringLiteral("fx");
        e.type = EffectType::invert;
        e.durationMs = 8000;
        document.effects = {e};
    }
    if (what == QLatin1String("audio text")) {
        AudioClip a;
        a.id = QStringLiteral("au1");
        a.trackId = QStringLiteral("a1");
        a.path = QStringLiteral("/m/music.mp3");
        a.startMs = 0;
        a.durationMs = 8000;
        document.audio = {a};
    }
    Rig rig(document);
    // The player counts as ready, so the absence of o1 cannot come from waiting for its picture.
    rig.ready = {QStringLiteral("o1")};
    rig.build(1000);
    // Let any image decode report back, so a drawn image would show on the next build.
    QVERIFY(waitUntil([&] { return rig.images.pendingCount() == 0; }, 5000));
    const Layer tree = rig.build(1000);
    // The main picture is all there is.
    QCOMPARE(countOps(tree, LayerOp::video), 1);
    QCOMPARE(countOps(tree, LayerOp::image), 0);
    QCOMPARE(countOps(tree, LayerOp::colorMatrix), 0);
    // The pixel backs up the counts: an overlay drawn here would make the centre (0, 200, 0), and
    // an active invert would make it (55, 255, 255).
    CHECK_PIXEL(render(tree), 135, 240, kMain);
}

// ---- Overlay pictures -------------------------------------------------------------------------------------

void TestPreviewCompositor::overlayVideoFallbacks_data() {
    QTest::addColumn<QString>("thumbnail"); // "file", "missing" or "none"
    QTest::addColumn<bool>("playerReady");
    QTest::newRow("player ready: its picture") << QStringLiteral("file") << true;
    QTest::newRow("not ready: the thumbnail") << QStringLiteral("file") << false;
    QTest::newRow("not ready, thumbnail file gone: black 45 %") << QStringLiteral("missing") << false;
    QTest::newRow("not ready, no thumbnail: black 45 %") << QStringLiteral("none") << false;
}

void TestPreviewCompositor::overlayVideoFallbacks() {
    QFETCH(QString, thumbnail);
    QFETCH(bool, playerReady);
    TempDir dir;
    // Unlike the green player picture, so the two sources of an overlay's picture cannot be
    // mistaken for each other.
    const QRgb thumbColour = qRgb(250, 250, 0);
    const QString thumbPath = dir.filePath(QStringLiteral("thumb.png"));
    if (thumbnail == QLatin1String("file"))
        QVERIFY(solid(thumbColour).save(thumbPath));
    ReelDocument document = baseDocument();
    document.tracks = {track(QStringLiteral("v1"), TrackKind::video)};
    VideoClip v = overlayVideo(QStringLiteral("o1"), QStringLiteral("v1"), 0.5, 0.5);
    // Ties the clip to the asset entered below, which is where the thumbnail path comes from.
    v.assetId = QStringLiteral("a9");
    document.videos = {v};
    Rig rig(document);
    MediaAsset asset;
    asset.id = QStringLiteral("a9");
    // The same 16:9 shape the clip has without an asset, so the box keeps its size of about 81 by
    // 46 px.
    asset.width = 1920;
    asset.height = 1080;
    // The "missing" row passes a path at which no file was written, while "none" leaves the path
    // empty. The two reach the black box in different ways: one by a decode that fails, the other
    // with nothing to decode.
    if (thumbnail != QLatin1String("none"))
        asset.thumbnailPath = thumbPath;
    rig.inputs.assets.insert(asset.id, asset);
    if (playerReady)
        rig.ready.insert(QStringLiteral("o1"));

    // The first build may start decoding the thumbnail. The picture is judged only on a second
    // build, after the cache has nothing pending.
    rig.build(1000);
    QVERIFY(waitUntil([&] { return rig.images.pendingCount() == 0; }, 5000));
    const QImage picture = render(rig.build(1000));
    // Black at 45 % leaves 55 % of the picture below: 200 * 0.55 = 110.
    QRgb expected = qRgb(110, 0, 0); // black at 45 % over the red main picture
    // The player comes first: in this row the thumbnail file exists as well and must not be shown.
    if (playerReady)
        expected = kOverlay;
    else if (thumbnail == QLatin1String("file"))
        expected = thumbColour;
    CHECK_PIXEL(picture, 135, 240, expected);
    CHECK_PIXEL(picture, 135, 60, kMain); // outside the clip's box
}

void TestPreviewCompositor::imageClipPictureOrBrokenIcon_data() {
    QTest::addColumn<bool>("fileExists");
    QTest::newRow("image file: its picture") << true;
    QTest::newRow("file deleted: broken-image icon") << false;
}

void TestPreviewCompositor::imageClipPictureOrBrokenIcon() {
    QFETCH(bool, fileExists);
    TempDir dir;
    const QString png = dir.filePath(QStringLiteral("sticker.png"));
    // Saved in both rows and then removed in one, so the two paths differ only in whether the file
    // is still there.
    QVERIFY(solid(kOverlay).save(png));
    if (!fileExists)
        QVERIFY(QFile::remove(png));
    ReelDocument document = baseDocument();
    document.tracks = {track(QStringLiteral("st"), TrackKind::sticker)};
    document.images = {overlayImage(QStringLiteral("m1"), QStringLiteral("st"), png, 0.5, 0.5)};
    Rig rig(document);

    // The first build only starts the decode: the clip is left out until it reports back.
    const Layer first = rig.build(1000);
    QVERIFY(!placeRectOf(first));
    // Made after the build that starts the decode. This works because the result is reported
    // through the event loop, which has not run in between; running it before this line could lose
    // the signal and make the wait time out.
    QSignalSpy decoded(&rig.images, &PreviewImageCache::changed);
    QVERIFY(decoded.wait(5000));
    // The signal is sent for a failed decode as well, so it only means "settled"; whether the file
    // could be read is asked here.
    QCOMPARE(rig.images.isBroken(png), !fileExists);

    const Layer tree = rig.build(1000);
    const auto rect = placeRectOf(tree);
    QVERIFY(rect);
    // The side is 0.3 * 270 = 81 px, centred on (135, 240). The broken file gets the same square,
    // although it has no picture to take a shape from.
    QVERIFY(std::abs(rect->width() - 81) < 1e-6 && std::abs(rect->center().x() - 135) < 1e-6 &&
            std::abs(rect->center().y() - 240) < 1e-6);
    QCOMPARE(anyLayer(tree,
                      [](const PreviewLayer& l) {
                          return l.op == LayerOp::paint && l.paintKey == QLatin1String("broken-image");
                      }),
             !fileExists);
    const QImage picture = render(tree);
    if (fileExists) {
        CHECK_PIXEL(picture, 135, 240, kOverlay);
    } else {
        // The point lies inside the square, which spans about x 94.5 to 175.5 and y 199.5 to
        // 280.5, but off its centre. The test does not fix the icon's colours, only that the main
        // picture is no longer visible there.
        QVERIFY(!near(picture.pixel(120, 230), kMain)); // the icon covers the clip's square
    }
    // Row 100 is above the square's top edge at 199.5.
    CHECK_PIXEL(picture, 135, 100, kMain);
}

// ---- Animation
// ----------------------------------------------------------------------------------------------

void TestPreviewCompositor::animationFactors_data() {
    QTest::addColumn<qint64>("t");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<OverlayAnimation>("in");
    QTest::addColumn<OverlayAnimation>("out");
    QTest::addColumn<double>("dy");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<double>("scale");
    const auto none = OverlayAnimation::none;
    QTest::newRow("none") << qint64(150) << qint64(5000) << none << none << 0.0 << 1.0 << 1.0;
    // The rows fit an animation of 300 ms that runs evenly: 150 / 300 = 0.5.
    QTest::newRow("fade in at 150 ms")
        << qint64(150) << qint64(5000) << OverlayAnimation::fade << none << 0.0 << 0.5 << 1.0;
    // A slide also fades, and its offset shrinks from 0.15 to 0 as it runs: 0.15 * (1 - 0.5) =
    // 0.075.
    QTest::newRow("slide in at 150 ms")
        << qint64(150) << qint64(5000) << OverlayAnimation::slide << none << 0.075 << 0.5 << 1.0;
    // A pop starts at 0.4 of the size and, unlike the other two, at full opacity.
    QTest::newRow("pop in at the start")
        << qint64(0) << qint64(5000) << OverlayAnimation::pop << none << 0.0 << 1.0 << 0.4;
    // The way out is measured back from the end: 75 ms remain, and 75 / 300 = 0.25.
    QTest::newRow("fade out 75 ms before the end")
        << qint64(4925) << qint64(5000) << none << OverlayAnimation::fade << 0.0 << 0.25 << 1.0;
    // A clip of 200 ms is shorter than the two animations together, and they are not shortened for
    // it. Each stands at 100 / 300, so the opacities multiply to 1 / 3 * 1 / 3 = 1 / 9, and the
    // slide is off by 0.15 * 2 / 3 = 0.1.
    QTest::newRow("in and out both running") << qint64(100) << qint64(200) << OverlayAnimation::fade
                                             << OverlayAnimation::slide << 0.1 << 1.0 / 9 << 1.0;
    // A time before the start counts as progress 0, so the opacity is 0 and not negative.
    QTest::newRow("before the start: clamped")
        << qint64(-100) << qint64(5000) << OverlayAnimation::fade << none << 0.0 << 0.0 << 1.0;
}

void TestPreviewCompositor::animationFactors() {
    QFETCH(qint64, t);
    QFETCH(qint64, end);
    QFETCH(OverlayAnimation, in);
    QFETCH(OverlayAnimation, out);
    QFETCH(double, dy);
    QFETCH(double, opacity);
    QFETCH(double, scale);
    // The start is fixed at 0, so t is also the time since the clip began.
    const OverlayFactors f = overlayAnimationFactors(t, 0, end, in, out);
    QVERIFY2(std::abs(f.dy - dy) < 1e-9, qPrintable(QString::number(f.dy)));
    QVERIFY2(std::abs(f.opacity - opacity) < 1e-9, qPrintable(QString::number(f.opacity)));
    QVERIFY2(std::abs(f.scale - scale) < 1e-9, qPrintable(QString::number(f.scale)));
}

void TestPreviewCompositor::slideInMovesTheImageDown() {
    TempDir dir;
    const QString png = dir.filePath(QStringLiteral("sticker.png"));
    QVERIFY(solid(kOverlay).save(png));
    ReelDocument document = baseDocument();
    document.tracks = {track(QStringLiteral("st"), TrackKind::sticker)};
    ImageClip m = overlayImage(QStringLiteral("m1"), QStringLiteral("st"), png, 0.5, 0.5);
    // A start other than 0 shows that the animation follows the clip's own time: the playhead 1150
    // is 150 ms into the clip, half way through the slide.
    m.startMs = 1000;
    m.animIn = OverlayAnimation::slide;
    document.images = {m};
    Rig rig(document);
    rig.build(1150);
    QVERIFY(waitUntil([&] { return rig.images.pendingCount() == 0; }, 5000));
    const Layer tree = rig.build(1150);
    const auto rect = placeRectOf(tree);
    QVERIFY(rect);
    // The offset is a fraction of the canvas height and points down: 0.075 * 480 = 36 px, which
    // puts the centre at 276 and not 240.
    QVERIFY2(std::abs(rect->center().y() - (240 + 0.075 * 480)) < 1e-6,
             qPrintable(QString::number(rect->center().y())));
    // The slide's fade must reach the tree too, as an opacity layer of 0.5.
    QVERIFY(anyLayer(tree, [](const PreviewLayer& l) {
        return l.op == LayerOp::opacity && std::abs(l.opacity - 0.5) < 1e-9;
    }));
}

// ---- Source transform
// -----------------------------------------------------------------------------------------

void TestPreviewCompositor::sourceTransform_data() {
    QTest::addColumn<double>("rotation");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<bool>("transformed");
    QTest::newRow("neutral") << 0.0 << 1.0 << 1.0 << false;
    // The rows for rotation fix where the line is drawn: 360 counts as a transform even though the
    // picture ends up the same way round, while 720 and -720 count as none. The background is
    // switched on by the same decision.
    QTest::newRow("rotation 360 counts") << 360.0 << 1.0 << 1.0 << true;
    QTest::newRow("rotation 720 does not") << 720.0 << 1.0 << 1.0 << false;
    QTest::newRow("rotation -720 does not") << -720.0 << 1.0 << 1.0 << false;
    QTest::newRow("scale 0.5") << 0.0 << 0.5 << 1.0 << true;
    QTest::newRow("opacity 0.5") << 0.0 << 1.0 << 0.5 << true;
}

void TestPreviewCompositor::sourceTransform() {
    QFETCH(double, rotation);
    QFETCH(double, scale);
    QFETCH(double, opacity);
    QFETCH(bool, transformed);
    SourceAdjustments a;
    a.rotation = rotation;
    a.scale = scale;
    a.opacity = opacity;
    // The predicate is checked by itself first, so a failure below points to the tree and not to
    // the decision.
    QCOMPARE(hasSourceTransform(a), transformed);

    // With a blurred canvas background: it is drawn (from the frame itself) only behind a
    // transformed frame.
    ReelDocument document = baseDocument();
    document.canvasBackground =
        CanvasBackground{.fill = CanvasFill::blur, .amount = 45, .imagePath = std::nullopt};
    Rig rig(document.withSourceAdjustments(QStringLiteral("s1"), a));
    const Layer tree = rig.build(1000);
    // A neutral frame fills the canvas, so a background behind it would be work nobody sees; the
    // blur must not even be in the tree.
    QCOMPARE(countOps(tree, LayerOp::blur), transformed ? 1 : 0);
    QCOMPARE(countOps(tree, LayerOp::video), transformed ? 2 : 1); // the frame, and the background's copy
    // An exact comparison is fine here: 0.5 comes unchanged from the row and has an exact binary
    // form.
    if (scale == 0.5) {
        const QImage picture = render(tree);
        CHECK_PIXEL(picture, 135, 240, kMain);
        // At half size the frame covers 135 by 240 px starting at (67.5, 120), so this corner
        // shows only what is behind it. Blurred solid red stays red, whereas the plain background
        // colour would give (32, 64, 96).
        CHECK_PIXEL(picture, 10, 10, kMain); // the blurred frame behind the smaller one
    }
}

// ---- Blend modes
// ------------------------------------------------------------------------------------------------

void TestPreviewCompositor::overlayVideoBlendMode_data() {
    QTest::addColumn<OverlayBlend>("blend");
    QTest::addColumn<QRgb>("expected");
    QTest::newRow("normal") << OverlayBlend::normal << kOverlay;
    // Red (200, 0, 0) below and green (0, 200, 0) above have no channel in common, so screen gives
    // (200, 200, 0) and multiply gives black. Lighten takes the larger value per channel and
    // matches screen for these two colours.
    QTest::newRow("screen") << OverlayBlend::screen << qRgb(200, 200, 0);
    QTest::newRow("multiply") << OverlayBlend::multiply << qRgb(0, 0, 0);
    QTest::newRow("lighten") << OverlayBlend::lighten << qRgb(200, 200, 0);
}

void TestPreviewCompositor::overlayVideoBlendMode() {
    QFETCH(OverlayBlend, blend);
    QFETCH(QRgb, expected);
    ReelDocument document = baseDocument();
    document.tracks = {track(QStringLiteral("v1"), TrackKind::video)};
    VideoClip v = overlayVideo(QStringLiteral("o1"), QStringLiteral("v1"), 0.5, 0.5);
    v.blend = blend;
    document.videos = {v};
    Rig rig(document);
    rig.ready.insert(QStringLiteral("o1"));
    const Layer tree = rig.build(1000);
    // The normal mode is ordinary drawing and must not cost a blend layer.
    QCOMPARE(countOps(tree, LayerOp::blend), blend == OverlayBlend::normal ? 0 : 1);
    const QImage picture = render(tree);
    CHECK_PIXEL(picture, 135, 240, expected);
    // The mode acts only inside the clip's box; with multiply, for example, the main picture
    // around it must not turn black.
    CHECK_PIXEL(picture, 135, 60, kMain);
}

// ---- Steady frames
// ----------------------------------------------------------------------------------------------

void TestPreviewCompositor::steadyInputsGiveTheSameTree() {
    TempDir dir;
    const QString png = dir.filePath(QStringLiteral("sticker.png"));
    QVERIFY(solid(kOverlay).save(png));
    ReelDocument document = baseDocument();
    document.tracks = {track(QStringLiteral("v1"), TrackKind::video),
                       track(QStringLiteral("st"), TrackKind::sticker)};
    document.videos = {overlayVideo(QStringLiteral("o1"), QStringLiteral("v1"), 0.3, 0.3)};
    document.images = {overlayImage(QStringLiteral("m1"), QStringLiteral("st"), png, 0.7, 0.7)};
    document.captions.enabled = true;
    Rig rig(document);
    rig.ready.insert(QStringLiteral("o1"));
    CaptionLine line;
    // One word from 500 to 2000 ms: it is on screen at the playhead of 1000 and gone at the 3000
    // used further down.
    line.words = {CaptionWord{.startMs = 500, .endMs = 2000, .text = QStringLiteral("Halo")}};
    rig.inputs.captionLines = {line};
    rig.build(1000);
    QVERIFY(waitUntil([&] { return rig.images.pendingCount() == 0; }, 5000));

    const Layer a = rig.build(1000);
    const Layer b = rig.build(1000);
    render(a); // the first text drawn in the process loads its fonts
    QCOMPARE(render(a), render(b));
    // The same paint keys and the same image (a renderer keeps its textures and painted pictures).
    const auto keys = [](const Layer& tree) {
        // Collects the keys in tree order, so equal lists mean the same pictures in the same
        // places, not just the same set.
        QStringList out;
        anyLayer(tree, [&](const PreviewLayer& l) {
            if (l.op == LayerOp::paint)
                out << l.paintKey;
            // Copies of a QImage that share their data have the same cache key, and a fresh decode
            // gets a new one. Equal keys therefore show that the cached image was handed out
            // again.
            if (l.op == LayerOp::image)
                out << QString::number(l.image.cacheKey());
            return false;
        });
        return out;
    };
    QCOMPARE(keys(a), keys(b));
    QVERIFY(anyLayer(a, [](const PreviewLayer& l) {
        return l.op == LayerOp::paint && l.paintKey.startsWith(QLatin1String("captions"));
    }));
    // A later time paints the captions anew.
    QVERIFY(keys(rig.build(1040)) != keys(a));
    // Once the line is over nothing is painted over the tracks at all.
    QCOMPARE(countOps(rig.build(3000), LayerOp::paint), 0);

    // Neutral settings add nothing that leaves the picture as it is (a transform that only clips
    // to its box is allowed).
    for (LayerOp op :
         {LayerOp::colorMatrix, LayerOp::shader, LayerOp::opacity, LayerOp::blur, LayerOp::blend}) {
        // The message carries the number of the operation, because the checks in the loop all
        // share one line.
        QVERIFY2(countOps(a, op) == 0, qPrintable(QStringLiteral("op %1").arg(int(op))));
    }
    QVERIFY(!anyLayer(
        a, [](const PreviewLayer& l) { return l.op == LayerOp::transform && !l.transform.isIdentity(); }));
}

// ---- Image cache and view
// ---------------------------------------------------------------------------------------

void TestPreviewCompositor::imageCacheDecodesOncePerPath() {
    TempDir dir;
    const QString png = dir.filePath(QStringLiteral("a.png"));
    QVERIFY(solid(kOverlay).save(png));
    const QString missing = dir.filePath(QStringLiteral("missing.png"));
    const QString notAnImage = dir.filePath(QStringLiteral("text.png"));
    {
        // The inner scope closes the file, so its text is on disk before the cache reads it.
        QFile f(notAnImage);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    PreviewImageCache cache;
    QSignalSpy changed(&cache, &PreviewImageCache::changed);
    for (const QString& path : {png, missing, notAnImage}) {
        // The call never waits: it starts the decode and returns a null image, which looks the
        // same as for a broken file. Callers tell the two apart with isPending and isBroken.
        QVERIFY(cache.imageFor(path).isNull()); // pending
        QVERIFY(cache.isPending(path));
        QVERIFY(cache.imageFor(path).isNull()); // asked again: still the one decode
    }
    QVERIFY(waitUntil([&] { return cache.pendingCount() == 0; }, 5000));
    // One signal per path, also for the two that failed. The second request for each path in the
    // loop above would have raised this number if it had started a decode of its own.
    QCOMPARE(changed.count(), 3);
    const QImage first = cache.imageFor(png);
    QVERIFY(!first.isNull());
    // Can be compared exactly, since PNG keeps the colour without loss.
    QCOMPARE(first.pixel(3, 3), kOverlay);
    QCOMPARE(cache.imageFor(png).cacheKey(), first.cacheKey());
    QVERIFY(!cache.isBroken(png));
    QVERIFY(cache.isBroken(missing));
    QVERIFY(cache.isBroken(notAnImage));
    // A broken path keeps giving a null image, and the failure is remembered: otherwise each new
    // frame would try to read the file again.
    QVERIFY(cache.imageFor(missing).isNull());
    QVERIFY(!cache.isPending(missing)); // no new decode for a broken path
    QCOMPARE(cache.pendingCount(), 0);
    // No path means there is nothing to decode: the image is null and the pending count stays at
    // zero.
    QVERIFY(cache.imageFor(QString()).isNull());
    QCOMPARE(cache.pendingCount(), 0);
}

void TestPreviewCompositor::viewPaintsOnTheCpuOffscreen() {
    EditorFixture fixture;
    ReelDocument document = baseDocument();
    document.mainTrack.hidden = true; // the background colour only: no player picture needed
    fixture.open(draftOf({piece(QStringLiteral("s1"), 0, 4000)}), document);
    PreviewImageCache images;
    PreviewCompositorView view(&images);
    // Wider than the canvas needs: the height of 480 gives a canvas 270 wide, centred with (500 -
    // 270) / 2 = 115 px on each side.
    view.resize(500, 480);
    CompositorInputs inputs;
    inputs.controller = &fixture.controller();
    inputs.playheadMs = 1000;
    view.setInputs(inputs);
    const QRectF canvas = view.canvasRect();
    QVERIFY(std::abs(canvas.width() - 270) < 1e-6 && std::abs(canvas.x() - 115) < 1e-6);
    // Grabbed before the view is shown. The picture holds the canvas alone, so its coordinates
    // start at the canvas corner and not at the widget's.
    const QImage picture = view.grabPicture();
    QCOMPARE(picture.size(), QSize(270, 480));
    CHECK_PIXEL(picture, 135, 240, QRgb(kBackground));
    // The widget itself shows the same picture at the canvas rectangle.
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage shown = view.grab().toImage();
    // Here the image is the whole widget, so the centre of the canvas is at x = 115 + 135 = 250.
    CHECK_PIXEL(shown, 250, 240, QRgb(kBackground));
    // Under a GL platform (xcb) the surface draws the same picture.
    QCOMPARE(view.usesGl(), PreviewCompositorView::glAvailable());
    // Grabbed again now that the view is on screen, since it may draw through GL from here on; the
    // size and the colour must not depend on that.
    const QImage again = view.grabPicture();
    QCOMPARE(again.size(), QSize(270, 480));
    CHECK_PIXEL(again, 135, 240, QRgb(kBackground));
}

void TestPreviewCompositor::viewHandsThePointerToTheCanvas() {
    EditorFixture fixture;
    ReelDocument document = baseDocument();
    document.tracks = {track(QStringLiteral("v1"), TrackKind::video)};
    // Centred on the canvas, so the click in the middle lands on it. Its player is not marked
    // ready, which must not matter for picking the clip.
    document.videos = {overlayVideo(QStringLiteral("o1"), QStringLiteral("v1"), 0.5, 0.5)};
    EditorController& controller = fixture.open(draftOf({piece(QStringLiteral("s1"), 0, 4000)}), document);
    PreviewImageCache images;
    PreviewCompositorView view(&images);
    view.resize(500, 480);
    PreviewCanvas canvas(&controller, {});
    view.setCanvas(&canvas);
    CompositorInputs inputs;
    inputs.controller = &controller;
    inputs.playheadMs = 1000;
    view.setInputs(inputs);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // The overlay's centre in widget coordinates: the canvas rectangle starts at x = 115.
    const QPoint centre(115 + 135, 240);
    QTest::mouseClick(&view, Qt::LeftButton, {}, centre);
    // The click has to pass through the view to the canvas and from there to the controller. The
    // drag below starts on the clip this selected.
    QVERIFY(controller.isSelected(SelectionRef::item(SelectionKind::video, QStringLiteral("o1"))));
    // A drag through the view moves the clip: one commit path, the canvas's.
    QTest::mousePress(&view, Qt::LeftButton, {}, centre);
    // Moves in steps of 5 px up to 25, as a real drag would, and the line after the loop brings
    // the pointer to the full 27.
    for (int dx = 5; dx <= 27; dx += 5)
        QTest::mouseMove(&view, centre + QPoint(dx, 0));
    QTest::mouseMove(&view, centre + QPoint(27, 0));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, centre + QPoint(27, 0));
    // The drag covers 27 of 270 px, a tenth of the canvas, so the clip would go from 0.5 to about
    // 0.6. The check asks only for more than half of that way.
    QVERIFY2(controller.document().videos.front().x > 0.55,
             qPrintable(QString::number(controller.document().videos.front().x)));
}

// The test class is declared in this source file, so the moc output has to be included here, after
// the class is complete.
CUTLOOM_TEST_MAIN(TestPreviewCompositor)
#include "tst_preview_compositor.moc"
