// The reframed source frame of the preview: which canvas background applies, the source window of
// each reframe mode (checked as geometry and as pixels through the CPU renderer, with a source
// picture whose colour tells the position it came from), the fit modes over their backgrounds, the
// two-person split, stabilisation, beauty ellipses, levels and the slow zoom.

#include "app/editor/preview/cpu_layer_renderer.h"
#include "app/editor/preview/reframed_frame.h"
#include "app/editor/preview/shader_layers.h"

#include <QtTest>

#include <cmath>
#include <functional>

using namespace cutloom;

// QFETCH and addColumn can only store types known to the meta-type system, so these enums must be
// declared before a data table uses them as columns.
Q_DECLARE_METATYPE(ReframeMode)
Q_DECLARE_METATYPE(CanvasFill)

namespace {

// A quarter of the 1080 × 1920 output set in inputs(), so one canvas unit stands for four output
// pixels.
const QSizeF kCanvas(270, 480);
// The share of a 16:9 source's width that a full-height 9:16 window covers. It equals 81/256,
// which a double holds exactly, so the 1e-9 comparisons lose nothing to it.
constexpr double kWindow916 = 0.31640625;  // (9/16) / (16/9)

// A 640 × 360 source: red grows from left to right, green from top to bottom, blue is 40.
QImage positionPicture() {
    // The picture is smaller than the 1920 × 1080 the inputs claim, but has the same aspect.
    // Positions are compared as fractions, so the pixel size does not matter.
    QImage image(640, 360, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Dividing by 639 and 359, the last column and row, makes the far edges exactly 255,
            // so channel / 255 reads directly as a source fraction. Alpha is 255, so the
            // premultiplied values equal the plain ones.
            row[x] = qRgb(int(std::lround(x * 255.0 / 639)), int(std::lround(y * 255.0 / 359)), 40);
        }
    }
    return image;
}

// Hands the position picture to the renderer under the key "main"; another key gets a null image.
class Frames : public VideoFrames {
public:
    QImage frameImage(const QString& key) const override { return key == QLatin1String("main") ? picture : QImage(); }
    QImage picture = positionPicture();
};

// A segment cut from source 1000..5000 that fills reel 0..4000. Its id "s1" is the key under which
// the tests file backgrounds, face paths and beauty plans.
MainTrackPlacement placement(const QString& id = QStringLiteral("s1")) {
    MainTrackPlacement p;
    p.segment.id = id;
    p.segment.assetId = QStringLiteral("a1");
    p.segment.startMs = 1000;
    p.segment.endMs = 5000;
    p.startMs = 0;
    p.lengthMs = 4000;
    return p;
}

// A 16:9 source in a 9:16 reel with the playhead halfway through the placement. Tests change only
// the fields they are about. The document, paths and plans are passed by address, so the locals
// behind them must live until the frame is built.
ReframeInputs inputs(ReframeMode mode) {
    ReframeInputs in;
    in.placement = placement();
    in.canvas = kCanvas;
    in.mode = mode;
    in.assetWidth = 1920;
    in.assetHeight = 1080;
    in.outputWidth = 1080;
    in.outputHeight = 1920;
    in.playheadMs = 2000;
    return in;
}

QImage render(const Layer& layer) {
    // Static, so the picture is built once for the whole run. At scale 1.0 an image pixel is a
    // canvas unit, which lets the tests use canvas coordinates as pixel coordinates.
    static const Frames frames;
    return CpuLayerRenderer::renderLayer(layer, 1.0, &frames);
}

// The source x fraction the red channel of a canvas pixel tells.
double sourceX(const QImage& image, int x, int y) { return qRed(image.pixel(x, y)) / 255.0; }
// Holds only where no layer alters the colour: levels or a blurred band would change what green
// says about the position.
double sourceY(const QImage& image, int x, int y) { return qGreen(image.pixel(x, y)) / 255.0; }

// Whether some layer of the tree satisfies the predicate.
bool anyLayer(const Layer& layer, const std::function<bool(const PreviewLayer&)>& pred) {
    if (!layer) return false;
    if (pred(*layer)) return true;
    for (const Layer& child : layer->children)
        if (anyLayer(child, pred)) return true;
    return false;
}

// Searches depth first with the parent before its children, so the outermost match wins. The
// pointer belongs to the tree, and the caller must keep the root Layer alive while using it.
const PreviewLayer* findLayer(const Layer& layer, const std::function<bool(const PreviewLayer&)>& pred) {
    if (!layer) return nullptr;
    if (pred(*layer)) return layer.get();
    for (const Layer& child : layer->children)
        if (const PreviewLayer* found = findLayer(child, pred)) return found;
    return nullptr;
}

bool isBeauty(const PreviewLayer& l) { return l.op == LayerOp::shader && l.program == QLatin1String(kBeautyProgram); }

// One track with a single key at time 0. The ellipse is given by its centre and half axes as
// fractions of the source, so 0.05 means a face 0.1 wide.
FaceEllipsePlan onePersonPlan(double cx, double cy) {
    FaceEllipsePlan plan;
    plan.width = 1920;
    plan.height = 1080;
    plan.medianFaceHeight = 0.2;
    plan.tracks = {{FaceEllipseKey{0, FaceEllipse{cx, cy, 0.05, 0.08}}}};
    return plan;
}

}  // namespace

// The class has no fields: each test builds its own inputs, so the tests can run in any order. Qt
// Test pairs a slot with the _data slot of the same name and runs it once per row.
class TestReframedFrame : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void backgroundOrder_data();
    void backgroundOrder();
    void singleWindow_data();
    void singleWindow();
    void windowShowsItsPartOfTheSource_data();
    void windowShowsItsPartOfTheSource();
    void fitModesDrawOverTheirBackground_data();
    void fitModesDrawOverTheirBackground();
    void twoShotLayout_data();
    void twoShotLayout();
    void twoShotSplitsThePeople();
    void stabilizationOffset_data();
    void stabilizationOffset();
    void stabilizationMovesThePicture();
    void beauty_data();
    void beauty();
    void levels_data();
    void levels();
    void colourLayersInOrder();
    void zoom_data();
    void zoom();
};

// The amount shows which background won: 10 is the segment's, 70 the reel's, 45 the built-in
// default, and 90 would be the other segment's. The mode picks the fill only when neither the
// segment nor the reel has a background.
void TestReframedFrame::backgroundOrder_data() {
    QTest::addColumn<bool>("segmentEntry");
    QTest::addColumn<bool>("segmentBackground");
    QTest::addColumn<bool>("documentBackground");
    QTest::addColumn<ReframeMode>("mode");
    QTest::addColumn<CanvasFill>("fill");
    QTest::addColumn<double>("amount");
    QTest::newRow("segment's own") << true << true << true << ReframeMode::fitBlack << CanvasFill::image << 10.0;
    QTest::newRow("entry without one: reel's") << true << false << true << ReframeMode::fitBlur << CanvasFill::color << 70.0;
    QTest::newRow("no entry: reel's") << false << false << true << ReframeMode::center << CanvasFill::color << 70.0;
    QTest::newRow("entry without, no reel: fitBlur") << true << false << false << ReframeMode::fitBlur << CanvasFill::blur << 45.0;
    QTest::newRow("entry without, no reel: fitBlack") << true << false << false << ReframeMode::fitBlack << CanvasFill::color << 45.0;
    QTest::newRow("nothing: manual") << false << false << false << ReframeMode::manual << CanvasFill::color << 45.0;
}

void TestReframedFrame::backgroundOrder() {
    QFETCH(bool, segmentEntry);
    QFETCH(bool, segmentBackground);
    QFETCH(bool, documentBackground);
    QFETCH(ReframeMode, mode);
    QFETCH(CanvasFill, fill);
    QFETCH(double, amount);
    ReelDocument doc;
    // Another segment's background never counts.
    SourceAdjustments other;
    // Stored first in the list, so a lookup that took the first entry instead of matching the id
    // would return amount 90 and fail each row.
    other.canvasBackground = CanvasBackground{CanvasFill::blur, 90, std::nullopt};
    doc.sourceAdjustments.push_back({QStringLiteral("s2"), other});
    if (segmentEntry) {
        SourceAdjustments own;
        // Gives the segment an entry with some other adjustment in it, to show that an entry
        // without a background still falls through to the reel's.
        own.volume = 0.5;
        if (segmentBackground) own.canvasBackground = CanvasBackground{CanvasFill::image, 10, QStringLiteral("/i/a.png")};
        doc.sourceAdjustments.push_back({QStringLiteral("s1"), own});
    }
    if (documentBackground) doc.canvasBackground = CanvasBackground{CanvasFill::color, 70, std::nullopt};
    const CanvasBackground got = canvasBackgroundFor(doc, QStringLiteral("s1"), mode);
    QCOMPARE(got.fill, fill);
    QCOMPARE(got.amount, amount);
    QCOMPARE(got.imagePath.has_value(), fill == CanvasFill::image);
}

// The horizontal position is a share of the window's free travel, not the window's centre: left =
// (1 − w) · x. For x 0.2 that is 0.6836 · 0.2 = 0.1367. The centre rows carry 0.1 or 0.5 in cropX,
// which must have no effect.
void TestReframedFrame::singleWindow_data() {
    QTest::addColumn<ReframeMode>("mode");
    QTest::addColumn<double>("cropX");
    QTest::addColumn<bool>("multicam");
    QTest::addColumn<double>("pathX");  // < 0: no face path for the segment
    QTest::addColumn<QSize>("asset");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("width");
    const double w = kWindow916;
    const QSize hd(1920, 1080);
    QTest::newRow("center shows the middle 31.6 %") << ReframeMode::center << 0.1 << false << -1.0 << hd << (1 - w) / 2 << w;
    QTest::newRow("manual x 0: left edge") << ReframeMode::manual << 0.0 << false << -1.0 << hd << 0.0 << w;
    QTest::newRow("manual x 1: right edge") << ReframeMode::manual << 1.0 << false << -1.0 << hd << 1 - w << w;
    QTest::newRow("manual x 0.2") << ReframeMode::manual << 0.2 << false << -1.0 << hd << (1 - w) * 0.2 << w;
    QTest::newRow("autoFace without path: like center") << ReframeMode::autoFace << 0.1 << false << -1.0 << hd << (1 - w) / 2 << w;
    QTest::newRow("autoFace follows the path") << ReframeMode::autoFace << 0.1 << false << 0.8 << hd << (1 - w) * 0.8 << w;
    // The stored 0.1 puts the left edge at 0.0684; following the path's 0.8 would put it at
    // 0.5469.
    QTest::newRow("autoFace multicam: stored centre") << ReframeMode::autoFace << 0.1 << true << 0.8 << hd << (1 - w) * 0.1 << w;
    QTest::newRow("autoFaceMulti outside a shot: path") << ReframeMode::autoFaceMulti << 0.1 << false << 0.3 << hd << (1 - w) * 0.3 << w;
    QTest::newRow("no asset size: 1920 x 1080") << ReframeMode::center << 0.5 << false << -1.0 << QSize(0, 0) << (1 - w) / 2 << w;
    // A 4:3 source is narrower, so the window takes more of it: 0.5625 / 1.3333 = 0.421875,
    // leaving 0.2891 on each side.
    QTest::newRow("4:3 source") << ReframeMode::center << 0.5 << false << -1.0 << QSize(1440, 1080) << (1 - 0.421875) / 2 << 0.421875;
    // The source has the canvas's own aspect, so the window is the whole width and there is no
    // travel left for cropX to act on.
    QTest::newRow("portrait source fills") << ReframeMode::manual << 0.0 << false << -1.0 << QSize(1080, 1920) << 0.0 << 1.0;
}

void TestReframedFrame::singleWindow() {
    QFETCH(ReframeMode, mode);
    QFETCH(double, cropX);
    QFETCH(bool, multicam);
    QFETCH(double, pathX);
    QFETCH(QSize, asset);
    QFETCH(double, left);
    QFETCH(double, width);
    ReframeInputs in = inputs(mode);
    in.placement.segment.cropX = cropX;
    in.placement.segment.multicam = multicam;
    in.assetWidth = asset.width();
    in.assetHeight = asset.height();
    FaceCropPaths paths;
    if (pathX >= 0) paths.push_back({QStringLiteral("s1"), FaceCropPath{1, 0.5, {CropKeyframe{0, pathX}}}});
    // A path for another segment is present in each row. If it were picked by mistake, the left
    // edge would land at 0.6494.
    paths.push_back({QStringLiteral("s2"), FaceCropPath{1, 0.5, {CropKeyframe{0, 0.95}}}});
    in.faceCropPaths = &paths;
    const FractionRect window = singleReframeWindow(in);
    QVERIFY2(std::abs(window.left - left) < 1e-9, qPrintable(QString::number(window.left)));
    QVERIFY(std::abs(window.right - window.left - width) < 1e-9);
    QCOMPARE(window.top, 0.0);
    QCOMPARE(window.bottom, 1.0);
    // The whole video is drawn so that the window fills the canvas exactly.
    const QRectF box = windowVideoRect(window, kCanvas);
    // With the 16:9 source the whole video is 270 / 0.3164 = 853.33 wide. Centred, its left edge
    // lies at −291.67, which brings the window's left edge to canvas 0.
    QVERIFY(std::abs(box.width() - kCanvas.width() / width) < 1e-6);
    QVERIFY(std::abs(box.left() + left * box.width()) < 1e-6);
    QVERIFY(std::abs(box.height() - kCanvas.height()) < 1e-6);
    std::vector<CropPair> pairs;
    // Called for the pairs it fills in; the returned layer is not needed. A pair holds the source
    // window first and then the part of the canvas it covers.
    framedVideo(in, &pairs);
    QCOMPARE(pairs.size(), std::size_t(1));
    QCOMPARE(pairs[0].first, window);
    QCOMPARE(pairs[0].second, FractionRect{});
}

// The centre row has cropX 0, which would show the left edge if the mode failed to ignore it.
void TestReframedFrame::windowShowsItsPartOfTheSource_data() {
    QTest::addColumn<ReframeMode>("mode");
    QTest::addColumn<double>("cropX");
    QTest::addColumn<double>("left");
    QTest::newRow("center") << ReframeMode::center << 0.0 << (1 - kWindow916) / 2;
    QTest::newRow("manual 0") << ReframeMode::manual << 0.0 << 0.0;
    QTest::newRow("manual 1") << ReframeMode::manual << 1.0 << 1 - kWindow916;
}

void TestReframedFrame::windowShowsItsPartOfTheSource() {
    QFETCH(ReframeMode, mode);
    QFETCH(double, cropX);
    QFETCH(double, left);
    ReframeInputs in = inputs(mode);
    in.placement.segment.cropX = cropX;
    const QImage image = render(reframedFrame(in));
    QCOMPARE(image.size(), QSize(270, 480));
    for (const int x : {2, 135, 267}) {
        // The + 0.5 samples at the pixel's centre. For the centre mode at x 135: 0.3418 + 0.5019 ·
        // 0.3164 = 0.5006. The tolerance of 0.02 is about five of the 255 colour steps.
        const double want = left + (x + 0.5) / 270 * kWindow916;
        QVERIFY2(std::abs(sourceX(image, x, 240) - want) < 0.02,
                 qPrintable(QStringLiteral("x %1: %2, want %3").arg(x).arg(sourceX(image, x, 240)).arg(want)));
    }
    // Full height: top and bottom rows show the source's top and bottom.
    QVERIFY(sourceY(image, 135, 1) < 0.02);
    QVERIFY(sourceY(image, 135, 478) > 0.98);
}

void TestReframedFrame::fitModesDrawOverTheirBackground_data() {
    QTest::addColumn<ReframeMode>("mode");
    QTest::addColumn<QString>("fill");  // "", "image", "broken image"
    QTest::addColumn<QColor>("band");   // invalid: the blurred video
    const QColor bg(0x20, 0x40, 0x60);
    QTest::newRow("fitBlack: background colour") << ReframeMode::fitBlack << "" << bg;
    QTest::newRow("fitBlur: blurred video") << ReframeMode::fitBlur << "" << QColor();
    QTest::newRow("image fill") << ReframeMode::fitBlack << "image" << QColor(200, 30, 90);
    // Though the mode is fitBlur, an image fill that yields no picture ends in the background
    // colour and not in the blurred video.
    QTest::newRow("undecodable image: colour") << ReframeMode::fitBlur << "broken image" << bg;
}

void TestReframedFrame::fitModesDrawOverTheirBackground() {
    QFETCH(ReframeMode, mode);
    QFETCH(QString, fill);
    QFETCH(QColor, band);
    ReelDocument doc;
    // The same colour as bg in the data table, as ARGB.
    doc.backgroundColor = 0xFF204060;
    if (!fill.isEmpty()) doc.canvasBackground = CanvasBackground{CanvasFill::image, 45, QStringLiteral("/i/") + fill};
    ReframeInputs in = inputs(mode);
    in.document = &doc;
    // A null image for an unknown path stands for a file that could not be decoded; "broken image"
    // takes this branch.
    in.imageFor = [](const QString& path) {
        if (path != QLatin1String("/i/image")) return QImage();
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(200, 30, 90));
        return image;
    };
    std::vector<CropPair> pairs;
    const QImage image = render(framedVideo(in, &pairs));
    // Fit modes crop nothing, so they report no crop pairs.
    QVERIFY(pairs.empty());
    // The whole source fitted inside: 270 × 151.875 centred.
    QVERIFY(sourceX(image, 2, 240) < 0.03);
    QVERIFY(sourceX(image, 267, 240) > 0.97);
    // The picture spans rows 164.06 to 315.94. Rows 166 and 313 lie just inside it and read about
    // 0.016 and 0.984 of the source height.
    QVERIFY(sourceY(image, 135, 166) < 0.04);
    QVERIFY(sourceY(image, 135, 313) > 0.96);
    // Row 20 lies well above the fitted picture, so it shows the background alone.
    const QColor top = image.pixelColor(135, 20);
    // Blurring leaves the constant blue of 40 as it is, so blue between 30 and 50 tells the video
    // from the background colour, whose blue is 96.
    if (band.isValid()) {
        QVERIFY2(std::abs(top.red() - band.red()) <= 2 && std::abs(top.green() - band.green()) <= 2 &&
                     std::abs(top.blue() - band.blue()) <= 2,
                 qPrintable(top.name()));
    } else {
        // The cover-fitted video, blurred: the middle of the source's width, the upper rows' green.
        QVERIFY2(std::abs(top.red() - 128) < 12 && top.blue() > 30 && top.blue() < 50, qPrintable(top.name()));
    }
}

// The upper tile is half the output height rounded down to an even number, and the lower one takes
// the rest. For 1350 the half is 675, giving 674 and 676; both stay even and add up to the full
// height.
void TestReframedFrame::twoShotLayout_data() {
    QTest::addColumn<int>("outputHeight");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("bottom");
    QTest::newRow("1920") << 1920 << 960 << 960;
    QTest::newRow("1350") << 1350 << 674 << 676;
    QTest::newRow("1082") << 1082 << 540 << 542;
}

void TestReframedFrame::twoShotLayout() {
    QFETCH(int, outputHeight);
    QFETCH(int, top);
    QFETCH(int, bottom);
    // The namespace is spelled out because the test method of the same name hides the function
    // here.
    const TwoShotLayout layout = cutloom::twoShotLayout(1080, outputHeight, 270, 270.0 * outputHeight / 1080);
    QCOMPARE(layout.topOutputHeight, top);
    QCOMPARE(layout.bottomOutputHeight, bottom);
    QCOMPARE(layout.topAspect, 1080.0 / top);
    QCOMPARE(layout.bottomAspect, 1080.0 / bottom);
    // The canvas tiles keep the uneven split of the output: for 1350 the upper one is 270 · 674 /
    // 1080 = 168.5 and the lower one 169.
    QVERIFY(std::abs(layout.topHeight - 270.0 * top / 1080) < 1e-9);
    QVERIFY(std::abs(layout.topHeight + layout.bottomHeight - 270.0 * outputHeight / 1080) < 1e-9);
}

void TestReframedFrame::twoShotSplitsThePeople() {
    ReframeInputs in = inputs(ReframeMode::autoFaceMulti);
    // The shot's time range comes first, then the path of the upper tile, at the far left, and
    // that of the lower tile, at the far right.
    DualFaceCropPathMap dual{{QStringLiteral("s1"),
                              DualFaceCropPaths{{TwoFaceShot{500, 1500}}, FaceCropPath{1, 0.5, {CropKeyframe{0, 0.0}}},
                                                FaceCropPath{1, 0.5, {CropKeyframe{0, 1.0}}}}}};
    in.dualPaths = &dual;
    // Shot times count from the segment's start. Counted in the file, playhead 0 would be 1000 and
    // already inside the shot.
    in.playheadMs = 0;  // source 0: before the shot, one window
    QVERIFY(!isTwoShot(in));
    in.playheadMs = 1000;  // source 1000: inside [500, 1500)
    QVERIFY(isTwoShot(in));
    std::vector<CropPair> pairs;
    const QImage image = render(framedVideo(in, &pairs));
    QCOMPARE(pairs.size(), std::size_t(2));
    // 1080 × 960 tiles: aspect 1.125; the window is 1.125 / (16/9) = 0.6328 of the width.
    const double w = 1.125 / (16.0 / 9.0);
    QVERIFY(std::abs(pairs[0].first.right - w) < 1e-9);
    // The two windows are 0 to 0.6328 and 0.3672 to 1, so the middle of the source appears in both
    // tiles.
    QVERIFY(std::abs(pairs[1].first.left - (1 - w)) < 1e-9);
    QCOMPARE(pairs[0].second, (FractionRect{0, 0, 1, 0.5}));
    QCOMPARE(pairs[1].second, (FractionRect{0, 0.5, 1, 1}));
    // Upper tile: the left person (source x from 0); lower: the right one (up to 1).
    QVERIFY(sourceX(image, 2, 120) < 0.02);
    QVERIFY(sourceX(image, 267, 120) < w + 0.02 && sourceX(image, 267, 120) > w - 0.03);
    QVERIFY(sourceX(image, 2, 360) > 1 - w - 0.03 && sourceX(image, 2, 360) < 1 - w + 0.02);
    QVERIFY(sourceX(image, 267, 360) > 0.98);
    // Each tile shows the full source height.
    QVERIFY(sourceY(image, 135, 1) < 0.03 && sourceY(image, 135, 238) > 0.97);
    QVERIFY(sourceY(image, 135, 242) < 0.03 && sourceY(image, 135, 478) > 0.97);
    // A multicam segment is never split.
    in.placement.segment.multicam = true;
    // The playhead is still inside the shot, so the multicam flag alone makes the difference.
    QVERIFY(!isTwoShot(in));
}

void TestReframedFrame::stabilizationOffset_data() {
    QTest::addColumn<double>("t");
    QTest::addColumn<QPointF>("offset");
    // Outside the track's time range the nearest end point holds; nothing is extrapolated.
    QTest::newRow("before the first") << -50.0 << QPointF(0.02, -0.02);
    QTest::newRow("at the first") << 0.0 << QPointF(0.02, -0.02);
    // Linear halfway between the first two points: x (0.02 + 0.1) / 2 and y (−0.02 + 0.1) / 2.
    QTest::newRow("between") << 50.0 << QPointF(0.06, 0.04);
    // Two points share time 100. The first of them counts at that time, and the second starts the
    // next stretch, so at 150 the value lies halfway between (0, 0.1) and (−0.1, −0.1).
    QTest::newRow("at a shared time") << 100.0 << QPointF(0.1, 0.1);
    QTest::newRow("after a shared time") << 150.0 << QPointF(-0.05, 0.0);
    QTest::newRow("after the last") << 900.0 << QPointF(-0.1, -0.1);
}

void TestReframedFrame::stabilizationOffset() {
    QFETCH(double, t);
    QFETCH(QPointF, offset);
    StabilizationTrack track;
    track.points = {{0, 0.02, -0.02}, {100, 0.1, 0.1}, {100, 0.0, 0.1}, {200, -0.1, -0.1}};
    const QPointF got = stabilizationOffsetAt(track, t);
    QVERIFY2(std::abs(got.x() - offset.x()) < 1e-9 && std::abs(got.y() - offset.y()) < 1e-9,
             qPrintable(QStringLiteral("%1 %2").arg(got.x()).arg(got.y())));
    // An empty track means no offset at whatever time is asked.
    QCOMPARE(stabilizationOffsetAt(StabilizationTrack{}, t), QPointF(0, 0));
}

void TestReframedFrame::stabilizationMovesThePicture() {
    // The offset moves the picture against the shake: the window then shows the source 0.05 of its
    // width further right; the zoom of 1.25 narrows the view about that point.
    ReframeInputs in = inputs(ReframeMode::center);
    StabilizationTrack track;
    track.zoom = 1.25;
    track.points = {{0, 0.05, 0.0}};
    in.placement.adjustments.stabilization = track;
    const QImage image = render(reframedFrame(in));
    // The centre column normally shows 0.5 of the source; the offset of 0.05 makes it 0.55.
    QVERIFY2(std::abs(sourceX(image, 135, 240) - 0.55) < 0.02, qPrintable(QString::number(sourceX(image, 135, 240))));
    // Left edge: 0.55 − (0.5 − 0.3418) / 1.25.
    const double want = 0.55 - (0.5 - (1 - kWindow916) / 2) / 1.25;
    QVERIFY2(std::abs(sourceX(image, 0, 240) - want) < 0.02, qPrintable(QString::number(sourceX(image, 0, 240))));
    // The zoom works on height too: the top row shows 0.5 − 0.5 / 1.25 = 0.1.
    QVERIFY(std::abs(sourceY(image, 135, 0) - 0.1) < 0.02);
}

void TestReframedFrame::beauty_data() {
    QTest::addColumn<ReframeMode>("mode");
    QTest::addColumn<int>("smooth");
    QTest::addColumn<int>("brighten");
    QTest::addColumn<double>("faceX");
    QTest::addColumn<int>("faces");       // mapped ellipses; 0: no layer
    QTest::addColumn<double>("canvasX");  // of the first mapped ellipse
    QTest::addColumn<double>("canvasY");
    QTest::addColumn<double>("radius");
    const double r = 0.2 * 0.045 * 1080 / 1080 * 480;  // 4.32 canvas pixels at full height
    QTest::newRow("amounts 0: no layer") << ReframeMode::center << 0 << 0 << 0.5 << 0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("face in the window") << ReframeMode::center << 40 << 20 << 0.5 << 1 << 0.5 << 0.4 << r;
    // The ellipse spans 0.05 to 0.15 of the source while the centred window starts at 0.3418, so
    // no face is left and the layer is dropped.
    QTest::newRow("face outside every window") << ReframeMode::center << 40 << 20 << 0.1 << 0 << 0.0 << 0.0 << 0.0;
    // Brightening alone still needs the layer; only its blur radius becomes 0.
    QTest::newRow("no smoothing: radius 0") << ReframeMode::center << 0 << 50 << 0.5 << 1 << 0.5 << 0.4 << 0.0;
    // Fit: the source fills the width, 151.875 of 480 rows from row 164.06.
    const double d = 270 / (16.0 / 9) / 480;
    // A face at 0.1 is visible here because nothing is cropped. With d = 0.3164 its y becomes
    // 0.3418 + 0.1266 = 0.4684, and the radius shrinks with the picture to 4.32 · 0.3164 = 1.367.
    QTest::newRow("fit mode") << ReframeMode::fitBlack << 100 << 0 << 0.1 << 1 << 0.1 << (1 - d) / 2 + 0.4 * d << r * d;
}

void TestReframedFrame::beauty() {
    QFETCH(ReframeMode, mode);
    QFETCH(int, smooth);
    QFETCH(int, brighten);
    QFETCH(double, faceX);
    QFETCH(int, faces);
    QFETCH(double, canvasX);
    QFETCH(double, canvasY);
    QFETCH(double, radius);
    ReframeInputs in = inputs(mode);
    in.placement.adjustments.beauty = BeautySettings{smooth, brighten, 0};
    BeautyPlans plans{{QStringLiteral("s1"), onePersonPlan(faceX, 0.4)}};
    in.ellipsePlans = &plans;
    in.dpr = 2;
    const Layer frame = reframedFrame(in);
    // The pointer is valid only as long as frame, which owns the layer.
    const PreviewLayer* beauty = findLayer(frame, isBeauty);
    if (faces == 0) {
        QVERIFY(!beauty);
        return;
    }
    QVERIFY(beauty);
    const std::vector<float>& f = beauty->floats;
    // Guards the indexed reads below. The amounts, radius and face count come first, and the first
    // ellipse starts at index 5.
    QVERIFY(f.size() >= 9);
    // Smoothing is capped at 0.85 of full strength: an amount of 40 arrives as 0.34, while
    // brightening of 20 arrives as a plain 0.2.
    QVERIFY(std::abs(f[0] - 0.85 * smooth / 100) < 1e-6);
    QVERIFY(std::abs(f[1] - brighten / 100.0) < 1e-6);
    QVERIFY2(std::abs(f[3] - radius * 2) < 1e-4, qPrintable(QString::number(f[3])));  // × dpr
    QCOMPARE(int(f[4]), faces);
    QVERIFY2(std::abs(f[5] - canvasX) < 1e-6, qPrintable(QString::number(f[5])));
    QVERIFY2(std::abs(f[6] - canvasY) < 1e-6, qPrintable(QString::number(f[6])));
    // Full width 0.1 of the source, over a window 0.316 wide (centre) or the whole width (fit).
    const double wantWidth = mode == ReframeMode::center ? 0.1 / kWindow916 : 0.1;
    QVERIFY(std::abs(f[7] - wantWidth) < 1e-6);
}

// The values are black and white points in pairs for red, green and blue. A list of any other
// length than six is ignored as a whole, not applied in part.
void TestReframedFrame::levels_data() {
    QTest::addColumn<QList<double>>("levels");
    QTest::addColumn<bool>("applied");
    QTest::newRow("six values") << QList<double>{0.2, 0.8, 0.0, 1.0, 0.0, 0.5} << true;
    QTest::newRow("five values") << QList<double>{0.2, 0.8, 0.0, 1.0, 0.0} << false;
    QTest::newRow("seven values") << QList<double>{0.2, 0.8, 0.0, 1.0, 0.0, 0.5, 1.0} << false;
}

void TestReframedFrame::levels() {
    QFETCH(QList<double>, levels);
    QFETCH(bool, applied);
    ReframeInputs in = inputs(ReframeMode::manual);
    in.placement.segment.cropX = 0;
    in.placement.adjustments.levels.assign(levels.begin(), levels.end());
    const auto matrix = levelsColorMatrix(in.placement.adjustments.levels);
    QCOMPARE(matrix.has_value(), applied);
    const Layer frame = reframedFrame(in);
    // No other adjustment is set, so a colour matrix in the tree can only come from the levels.
    QCOMPARE(anyLayer(frame, [](const PreviewLayer& l) { return l.op == LayerOp::colorMatrix; }), applied);
    if (!applied) return;
    // Each channel is scaled by 1 / (white − black), here 1.6667 for red, and shifted by an offset
    // in 0..255 units, here −85. Index 14 is blue's offset, 0 as its black point is 0; index 18
    // keeps alpha unchanged.
    QVERIFY(std::abs((*matrix)[0] - 1 / 0.6) < 1e-9);
    QVERIFY(std::abs((*matrix)[4] + 0.2 * 255 / 0.6) < 1e-9);
    QVERIFY(std::abs((*matrix)[14]) < 1e-9);
    QCOMPARE((*matrix)[18], 1.0);
    // Red: the source x at canvas column 135 is 0.1582; through black 0.2 and white 0.8 it is 0.
    // Column 269 (source 0.316) gives (0.316 − 0.2) / 0.6. Blue 40 through black 0 and white 0.5 doubles.
    const QImage image = render(frame);
    QCOMPARE(qRed(image.pixel(135, 240)), 0);
    QVERIFY(std::abs(qRed(image.pixel(269, 240)) - (0.3158 - 0.2) / 0.6 * 255) < 4);
    QVERIFY(std::abs(qBlue(image.pixel(135, 240)) - 80) <= 1);
}

void TestReframedFrame::colourLayersInOrder() {
    ReframeInputs in = inputs(ReframeMode::center);
    SourceAdjustments& a = in.placement.adjustments;
    // Each adjustment is set off its neutral value so that its layer appears. The innermost layer
    // works first, so the levels see the untouched picture and the zoom enlarges the finished one.
    a.levels = {0, 1, 0, 1, 0, 0.9};
    a.brightness = 0.1;
    a.shadows = 0.3;
    a.sharpen = 0.5;
    a.zoomEnd = 1.5;
    in.dpr = 2;
    const Layer frame = reframedFrame(in);
    // Outermost first: zoom, sharpen, tone, colour matrix, levels.
    QCOMPARE(frame->op, LayerOp::transform);
    const Layer sharpen = frame->child();
    QCOMPARE(sharpen->program, QString::fromLatin1(kSharpenProgram));
    // The second value is the size of one output pixel in device pixels: 270 / 1080 · 2 = 0.5.
    QCOMPARE(sharpen->floats, (std::vector<float>{0.5f, float(270.0 / 1080 * 2)}));
    const Layer tone = sharpen->child();
    QCOMPARE(tone->program, QString::fromLatin1(kToneProgram));
    QCOMPARE(tone->floats, (std::vector<float>{0.3f, 0.0f}));
    const Layer colour = tone->child();
    QCOMPARE(colour->op, LayerOp::colorMatrix);
    // Compared with the function's own result, so this checks where the matrix sits in the chain,
    // not its numbers.
    QCOMPARE(colour->matrix, adjustmentColorMatrix(a));
    const Layer levels = colour->child();
    QCOMPARE(levels->op, LayerOp::colorMatrix);
    QCOMPARE(levels->matrix, *levelsColorMatrix(a.levels));
}

// The scale grows linearly over the 4000 ms placement from 1 to zoomEnd: at 2000 it is 1 + 0.2 ·
// 0.5 = 1.1. Beyond the end it stays at the final value.
void TestReframedFrame::zoom_data() {
    QTest::addColumn<qint64>("playhead");
    QTest::addColumn<double>("scale");
    QTest::newRow("start") << qint64(0) << 1.0;
    QTest::newRow("middle") << qint64(2000) << 1.1;
    QTest::newRow("end") << qint64(4000) << 1.2;
    QTest::newRow("past the end") << qint64(9000) << 1.2;
}

void TestReframedFrame::zoom() {
    QFETCH(qint64, playhead);
    QFETCH(double, scale);
    ReframeInputs in = inputs(ReframeMode::manual);
    in.placement.segment.cropX = 0;
    in.placement.adjustments.zoomEnd = 1.2;
    in.playheadMs = playhead;
    const Layer frame = reframedFrame(in);
    // At scale 1 the transform layer may be absent or an identity; only an actual enlargement
    // would be wrong.
    if (scale == 1) {
        QVERIFY(!(frame->op == LayerOp::transform && frame->transform.m11() != 1));
    } else {
        QCOMPARE(frame->op, LayerOp::transform);
        // The enlarged picture reaches past the canvas, so the layer has to clip it.
        QVERIFY(frame->clip);
        QVERIFY(std::abs(frame->transform.m11() - scale) < 1e-9);
        QVERIFY(std::abs(frame->transform.m22() - scale) < 1e-9);
    }
    // About the centre: the middle column keeps its source position, the left edge moves inwards.
    const QImage image = render(frame);
    const double middle = (135.5 / 270) * kWindow916;
    QVERIFY(std::abs(sourceX(image, 135, 240) - middle) < 0.02);
    // With cropX 0 the window starts at source 0. At scale 1.2 the left edge moves in to 0.1588 −
    // 0.1588 / 1.2 = 0.0265; at scale 1 it stays at 0.
    const double edge = middle - (135.5 / 270) * kWindow916 / scale;
    QVERIFY2(std::abs(sourceX(image, 0, 240) - edge) < 0.02, qPrintable(QString::number(sourceX(image, 0, 240))));
}

// The CPU renderer draws into a QImage, so the tests need no window or display.
QTEST_GUILESS_MAIN(TestReframedFrame)
#include "tst_reframed_frame.moc"
