// The canvas geometry over a real editor controller: rotated boxes, the boxes of each kind of item
// (the overlay video's default aspect, the main picture in the fit modes, text measured by the
// caption painter and checked against the pixels it paints), the order in which a tap finds an
// item, the resize targets and what their apply functions commit.

#include "app/captions/caption_overlay_painter.h"
#include "app/core/shared_functions.h"
#include "app/editor/preview/canvas_layout.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/test_environment.h"

#include <QSignalSpy>
#include <cmath>

using namespace cutloom;
using namespace cutloom::test;

namespace {

constexpr double kW = 270;
constexpr double kH = 480;
const QSizeF kFrame(kW, kH);

TimelineTrack track(const QString& id, TrackKind kind, bool hidden = false, bool locked = false) {
    TimelineTrack t;
    t.id = id;
    t.kind = kind;
    t.name = id;
    t.hidden = hidden;
    t.locked = locked;
    return t;
}

ImageClip image(const QString& id, const QString& trackId, double x, double y, double width, qint64 startMs = 0,
                qint64 endMs = 10000) {
    ImageClip clip;
    clip.id = id;
    clip.trackId = trackId;
    clip.path = QStringLiteral("/m/") + id + QStringLiteral(".png");
    clip.x = x;
    clip.y = y;
    clip.width = width;
    clip.startMs = startMs;
    clip.endMs = endMs;
    return clip;
}

VideoClip video(const QString& id, const QString& trackId, double x, double y, double width,
                std::optional<QString> assetId = QStringLiteral("a1"), qint64 startMs = 0, qint64 durationMs = 10000) {
    VideoClip clip;
    clip.id = id;
    clip.trackId = trackId;
    clip.path = QStringLiteral("/m/a1");
    clip.assetId = std::move(assetId);
    clip.x = x;
    clip.y = y;
    clip.width = width;
    clip.startMs = startMs;
    clip.durationMs = durationMs;
    return clip;
}

// A style whose drawn pixels are the glyphs alone (no outline, no shadow, no box).
CaptionStyle plainStyle() {
    CaptionStyle style;
    style.outlineWidth = 0;
    style.shadowDistance = 0;
    return style;
}

TextClip text(const QString& id, const QString& trackId, const QString& words, double x, double y,
              qint64 startMs = 0, qint64 endMs = 10000) {
    TextClip clip;
    clip.id = id;
    clip.trackId = trackId;
    clip.text = words;
    clip.x = x;
    clip.y = y;
    clip.startMs = startMs;
    clip.endMs = endMs;
    clip.animation = TextAnimation::none;
    clip.style = plainStyle();
    return clip;
}

Keyframe keyframe(qint64 timeMs, double x, double y, double width, double opacity = 1, double rotation = 0) {
    Keyframe k;
    k.timeMs = timeMs;
    k.x = x;
    k.y = y;
    k.width = width;
    k.opacity = opacity;
    k.rotation = rotation;
    return k;
}

MediaAsset asset(const QString& id, std::optional<qint64> width, std::optional<qint64> height) {
    MediaAsset a;
    a.id = id;
    a.projectId = QStringLiteral("p1");
    a.localPath = QStringLiteral("/m/") + id;
    a.durationMs = 60000;
    a.width = width;
    a.height = height;
    return a;
}

QHash<QString, MediaAsset> fullHdAssets() {
    QHash<QString, MediaAsset> assets;
    for (const char* id : {"a1", "a2", "a3"}) assets.insert(QString::fromLatin1(id), asset(QString::fromLatin1(id), 1920, 1080));
    return assets;
}

ReelDocument withAdjustments(ReelDocument document, const QString& segmentId, const SourceAdjustments& adjustments) {
    return document.withSourceAdjustments(segmentId, adjustments);
}

#define COMPARE_NEAR(actual, expected, tolerance)                                                          \
    QVERIFY2(std::abs(double(actual) - double(expected)) <= (tolerance),                                     \
             qPrintable(QStringLiteral("%1 is %2, expected %3").arg(QStringLiteral(#actual)).arg(actual).arg(expected)))

void compareBox(const CanvasBox& box, QPointF centre, QSizeF size, double rotation) {
    COMPARE_NEAR(box.centre.x(), centre.x(), 1e-6);
    COMPARE_NEAR(box.centre.y(), centre.y(), 1e-6);
    COMPARE_NEAR(box.size.width(), size.width(), 1e-6);
    COMPARE_NEAR(box.size.height(), size.height(), 1e-6);
    COMPARE_NEAR(box.rotation, rotation, 1e-9);
}

// The scene of the hit-order table (frame 270 x 480, playhead 1000): tracks v1 below v2, a text
// track, the main piece p1 over the whole frame.
//   txt    text "HELLO" at (0.5, 0.1) on t1              over img-under (v2, square 135 at y 48)
//   vid-top  video on v2, 27 x 15.2 at (135, 240)        over img-low (v1, square 108 at (135, 240))
//   img-low  image on v1                                 over vid (v1 video 135 x 75.9 at (135, 288))
//   img-a, img-b  images on v2 at (54, 360) and (81, 360), 81 square, b later in the list
ReelDocument hitScene() {
    ReelDocument d;
    d.tracks = {track(QStringLiteral("v1"), TrackKind::video), track(QStringLiteral("v2"), TrackKind::video),
                track(QStringLiteral("t1"), TrackKind::text)};
    d.texts = {text(QStringLiteral("txt"), QStringLiteral("t1"), QStringLiteral("HELLO"), 0.5, 0.1)};
    d.images = {image(QStringLiteral("img-under"), QStringLiteral("v2"), 0.5, 0.1, 0.5),
                image(QStringLiteral("img-low"), QStringLiteral("v1"), 0.5, 0.5, 0.4),
                image(QStringLiteral("img-a"), QStringLiteral("v2"), 0.2, 0.75, 0.3),
                image(QStringLiteral("img-b"), QStringLiteral("v2"), 0.3, 0.75, 0.3)};
    d.videos = {video(QStringLiteral("vid"), QStringLiteral("v1"), 0.5, 0.6, 0.5),
                video(QStringLiteral("vid-top"), QStringLiteral("v2"), 0.5, 0.5, 0.1)};
    return d;
}

template <class T>
std::vector<T> mapped(std::vector<T> items, const std::function<void(T&)>& change) {
    for (T& item : items) change(item);
    return items;
}

// The pixels of the paint whose alpha is above 0.
QList<QPoint> inkOf(const QImage& image) {
    QList<QPoint> ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) ink.append(QPoint(x, y));
        }
    }
    return ink;
}

}  // namespace

Q_DECLARE_METATYPE(cutloom::ReframeMode)
Q_DECLARE_METATYPE(std::optional<cutloom::SelectionRef>)

class TestCanvasLayout : public QObject {
    Q_OBJECT
private slots:
    void boxCorners();
    void rotatedContains_data();
    void rotatedContains();
    void formatters_data();
    void formatters();

    void videoBoxDefaultAspect_data();
    void videoBoxDefaultAspect();
    void imageBoxIsSquareByDefault();
    void mainVideoBox_data();
    void mainVideoBox();
    void placementAtPlayheadDuringTransition();

    void textBoxFollowsPaintedText_data();
    void textBoxFollowsPaintedText();
    void textBoxUpperCaseAndScale();

    void hitOrder_data();
    void hitOrder();
    void textHitTolerance();
    void fitBlackBarsHitNothing();

    void resizeTargetOfSegment();
    void resizeTargetOfText();
    void resizeTargetRefusals_data();
    void resizeTargetRefusals();

    void textApplyWithoutKeyframes();
    void textApplyWithKeyframesWritesKeyframe();
    void clipApplyKeepsOpacity();
    void segmentApplyStoresAdjustments();
    void applyAfterItemIsGoneCommitsNothing();
};

void TestCanvasLayout::boxCorners() {
    const CanvasBox box{QPointF(100, 50), QSizeF(40, 20), 0};
    const std::array<QPointF, 4> expected{QPointF(80, 40), QPointF(120, 40), QPointF(120, 60), QPointF(80, 60)};
    QCOMPARE(box.corners(), expected);
    QCOMPARE(box.boundingRect(), QRectF(80, 40, 40, 20));

    // Turned a quarter clockwise on screen: the top-left corner goes to the top right.
    const CanvasBox turned{QPointF(100, 50), QSizeF(40, 20), 90};
    const std::array<QPointF, 4> corners = turned.corners();
    COMPARE_NEAR(corners[0].x(), 110, 1e-9);
    COMPARE_NEAR(corners[0].y(), 30, 1e-9);
    COMPARE_NEAR(corners[2].x(), 90, 1e-9);
    COMPARE_NEAR(corners[2].y(), 70, 1e-9);
    const QRectF bounds = turned.boundingRect();
    COMPARE_NEAR(bounds.left(), 90, 1e-9);
    COMPARE_NEAR(bounds.top(), 30, 1e-9);
    COMPARE_NEAR(bounds.width(), 20, 1e-9);
    COMPARE_NEAR(bounds.height(), 40, 1e-9);
    // toCanvas and toLocal undo each other.
    const QPointF local(13, -7);
    const QPointF back = turned.toLocal(turned.toCanvas(local));
    COMPARE_NEAR(back.x(), local.x(), 1e-9);
    COMPARE_NEAR(back.y(), local.y(), 1e-9);
}

void TestCanvasLayout::rotatedContains_data() {
    QTest::addColumn<double>("rotation");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<bool>("inside");
    // A 100 x 20 box centred at (100, 100).
    QTest::newRow("upright, long side") << 0.0 << QPointF(145, 100) << 0.0 << true;
    QTest::newRow("upright, on the edge") << 0.0 << QPointF(150, 110) << 0.0 << true;
    QTest::newRow("upright, just past the edge") << 0.0 << QPointF(100, 110.5) << 0.0 << false;
    QTest::newRow("upright, within the tolerance") << 0.0 << QPointF(100, 113) << 4.0 << true;
    QTest::newRow("upright, past the tolerance") << 0.0 << QPointF(100, 114.5) << 4.0 << false;
    QTest::newRow("quarter turn, along the turned long side") << 90.0 << QPointF(100, 145) << 0.0 << true;
    QTest::newRow("quarter turn, where the upright box was") << 90.0 << QPointF(145, 100) << 0.0 << false;
    // Turned 45 degrees: the bounding square spans 70.7 x 70.7 around the centre, but its corner
    // area lies outside the rotated outline.
    QTest::newRow("45 degrees, inside the bounding rect only") << 45.0 << QPointF(130, 70) << 0.0 << false;
    QTest::newRow("45 degrees, along the turned axis") << 45.0 << QPointF(130, 130) << 0.0 << true;
    QTest::newRow("minus 45 degrees, along its axis") << -45.0 << QPointF(130, 70) << 0.0 << true;
}

void TestCanvasLayout::rotatedContains() {
    QFETCH(double, rotation);
    QFETCH(QPointF, point);
    QFETCH(double, tolerance);
    QFETCH(bool, inside);
    const CanvasBox box{QPointF(100, 100), QSizeF(100, 20), rotation};
    QCOMPARE(box.contains(point, tolerance), inside);
}

void TestCanvasLayout::formatters_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QString>("rounded");
    QTest::newRow("one and a half") << 1.5 << QStringLiteral("150 %") << QStringLiteral("2");
    QTest::newRow("font size") << 72.4 << QStringLiteral("7240 %") << QStringLiteral("72");
    QTest::newRow("half away from zero") << 0.125 << QStringLiteral("13 %") << QStringLiteral("0");
    QTest::newRow("half up") << 72.5 << QStringLiteral("7250 %") << QStringLiteral("73");
    QTest::newRow("negative half") << -2.5 << QStringLiteral("-250 %") << QStringLiteral("-3");
    QTest::newRow("smallest scale") << 0.05 << QStringLiteral("5 %") << QStringLiteral("0");
}

void TestCanvasLayout::formatters() {
    QFETCH(double, value);
    QFETCH(QString, percent);
    QFETCH(QString, rounded);
    QCOMPARE(formatScalePercent(value), percent);
    QCOMPARE(formatRoundedValue(value), rounded);
}

void TestCanvasLayout::videoBoxDefaultAspect_data() {
    QTest::addColumn<bool>("withAsset");
    QTest::addColumn<qint64>("assetWidth");   // -1: unknown
    QTest::addColumn<qint64>("assetHeight");  // -1: unknown
    QTest::addColumn<double>("scaleY");
    QTest::addColumn<double>("expectedHeight");
    // Width 0.5 of a 270 frame: 135 px wide.
    QTest::newRow("16:9 asset") << true << qint64(1920) << qint64(1080) << 1.0 << 135.0 * 9 / 16;
    QTest::newRow("portrait asset") << true << qint64(1080) << qint64(1920) << 1.0 << 240.0;
    QTest::newRow("portrait asset, vertical scale 2") << true << qint64(1080) << qint64(1920) << 2.0 << 480.0;
    QTest::newRow("missing asset") << false << qint64(0) << qint64(0) << 1.0 << 135.0 * 9 / 16;
    QTest::newRow("width 0") << true << qint64(0) << qint64(1080) << 1.0 << 135.0 * 9 / 16;
    QTest::newRow("height 0") << true << qint64(1080) << qint64(0) << 1.0 << 135.0 * 9 / 16;
    QTest::newRow("no size known") << true << qint64(-1) << qint64(-1) << 1.0 << 135.0 * 9 / 16;
}

void TestCanvasLayout::videoBoxDefaultAspect() {
    QFETCH(bool, withAsset);
    QFETCH(qint64, assetWidth);
    QFETCH(qint64, assetHeight);
    QFETCH(double, scaleY);
    QFETCH(double, expectedHeight);
    EditorFixture f;
    VideoClip clip = video(QStringLiteral("v"), QStringLiteral("v1"), 0.4, 0.3, 0.5, QStringLiteral("cam"));
    clip.scaleY = scaleY;
    clip.rotation = 12;
    EditorController& c = f.open(draftOf({piece(QStringLiteral("p1"), 0, 10000)}));
    QHash<QString, MediaAsset> assets;
    if (withAsset) {
        assets.insert(QStringLiteral("cam"),
                      asset(QStringLiteral("cam"), assetWidth < 0 ? std::nullopt : std::optional<qint64>(assetWidth),
                            assetHeight < 0 ? std::nullopt : std::optional<qint64>(assetHeight)));
    }
    const CanvasLayout layout(c, 1000, kFrame, assets);
    compareBox(layout.videoBox(clip), QPointF(0.4 * kW, 0.3 * kH), QSizeF(135, expectedHeight), 12);

    // Keyframes place it: halfway between (0.2, w 0.2, 0 deg) at 0 and (0.6, w 0.6, 40 deg) at 2000.
    clip.keyframes = {keyframe(0, 0.2, 0.2, 0.2, 1, 0), keyframe(2000, 0.6, 0.6, 0.6, 1, 40)};
    const CanvasBox animated = layout.videoBox(clip);
    compareBox(animated, QPointF(0.4 * kW, 0.4 * kH), QSizeF(0.4 * kW, expectedHeight * 0.4 / 0.5), 20);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestCanvasLayout::imageBoxIsSquareByDefault() {
    EditorFixture f;
    EditorController& c = f.open(draftOf({piece(QStringLiteral("p1"), 0, 10000)}));
    const CanvasLayout layout(c, 500, kFrame, {});
    ImageClip clip = image(QStringLiteral("i"), QStringLiteral("v1"), 0.25, 0.75, 0.4);
    clip.rotation = -30;
    compareBox(layout.imageBox(clip), QPointF(67.5, 360), QSizeF(108, 108), -30);
    clip.scaleY = 0.5;
    compareBox(layout.imageBox(clip), QPointF(67.5, 360), QSizeF(108, 54), -30);
    // The keyframe at the playhead wins over the static values.
    clip.startMs = 0;
    clip.keyframes = {keyframe(500, 0.5, 0.5, 0.2, 0.8, 90)};
    compareBox(layout.imageBox(clip), QPointF(135, 240), QSizeF(54, 27), 90);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestCanvasLayout::mainVideoBox_data() {
    QTest::addColumn<ReframeMode>("mode");
    QTest::addColumn<bool>("withAsset");
    QTest::addColumn<qint64>("assetWidth");  // -1: unknown
    QTest::addColumn<qint64>("assetHeight");
    QTest::addColumn<QSizeF>("expected");
    const double w = kW;
    QTest::newRow("centre crop fills the frame") << ReframeMode::center << true << qint64(1920) << qint64(1080)
                                                 << QSizeF(w, kH);
    QTest::newRow("fitBlack, 16:9 source") << ReframeMode::fitBlack << true << qint64(1920) << qint64(1080)
                                           << QSizeF(w, w * 9 / 16);
    QTest::newRow("fitBlur, 16:9 source") << ReframeMode::fitBlur << true << qint64(1920) << qint64(1080)
                                          << QSizeF(w, w * 9 / 16);
    QTest::newRow("fitBlack, 9:16 source") << ReframeMode::fitBlack << true << qint64(1080) << qint64(1920)
                                           << QSizeF(w, kH);
    QTest::newRow("fitBlack, narrow source") << ReframeMode::fitBlack << true << qint64(1000) << qint64(4000)
                                             << QSizeF(120, kH);
    QTest::newRow("fitBlack, missing asset") << ReframeMode::fitBlack << false << qint64(0) << qint64(0)
                                             << QSizeF(w, w * 9 / 16);
    QTest::newRow("fitBlack, no size known") << ReframeMode::fitBlack << true << qint64(-1) << qint64(-1)
                                             << QSizeF(w, w * 9 / 16);
    QTest::newRow("fitBlack, height 0 counts as 1") << ReframeMode::fitBlack << true << qint64(1920) << qint64(0)
                                                    << QSizeF(w, w / 1920);
    QTest::newRow("fitBlack, width 0 takes the default") << ReframeMode::fitBlack << true << qint64(0)
                                                         << qint64(1080) << QSizeF(w, w * 9 / 16);
}

void TestCanvasLayout::mainVideoBox() {
    QFETCH(ReframeMode, mode);
    QFETCH(bool, withAsset);
    QFETCH(qint64, assetWidth);
    QFETCH(qint64, assetHeight);
    QFETCH(QSizeF, expected);
    EditorFixture f;
    ReelDraft draft = draftOf({piece(QStringLiteral("p1"), 0, 4000, SegmentType::clip, QStringLiteral("src"))});
    draft.reframe = mode;
    EditorController& c = f.open(draft);
    QHash<QString, MediaAsset> assets;
    if (withAsset) {
        assets.insert(QStringLiteral("src"),
                      asset(QStringLiteral("src"), assetWidth < 0 ? std::nullopt : std::optional<qint64>(assetWidth),
                            assetHeight < 0 ? std::nullopt : std::optional<qint64>(assetHeight)));
    }
    const CanvasLayout plain(c, 1000, kFrame, assets);
    const std::optional<MainTrackPlacement> placement = plain.placementAtPlayhead();
    QVERIFY(placement);
    compareBox(plain.mainVideoBox(*placement), QPointF(kW / 2, kH / 2), expected, 0);

    // Offsets, scale, vertical scale, rotation and a zoom from 1 to 2 a quarter of the way in.
    SourceAdjustments a;
    a.offsetX = 0.1;
    a.offsetY = -0.2;
    a.scale = 2;
    a.scaleY = 0.5;
    a.rotation = 30;
    a.zoomStart = 1;
    a.zoomEnd = 2;
    c.commitFromDocument(withAdjustments(c.document(), QStringLiteral("p1"), a));
    const CanvasLayout adjusted(c, 1000, kFrame, assets);
    compareBox(adjusted.mainVideoBox(*adjusted.placementAtPlayhead()), QPointF(kW / 2 + 27, kH / 2 - 96),
               QSizeF(expected.width() * 1.25 * 2, expected.height() * 1.25 * 2 * 0.5), 30);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestCanvasLayout::placementAtPlayheadDuringTransition() {
    EditorFixture f;
    // p1 plays 0..4000; p2 fades in over 1000 ms, so it starts at 3000 and ends at 7000; a lead-in
    // gap of 2000 ms sits before p3 (9000..13000).
    SourceAdjustments fade;
    fade.transition = TransitionType::fade;
    fade.transitionMs = 1000;
    ReelDocument document;
    document.gaps = {{QStringLiteral("p3"), 2000}};
    document = withAdjustments(document, QStringLiteral("p2"), fade);
    EditorController& c = f.open(draftOf({piece(QStringLiteral("p1"), 0, 4000), piece(QStringLiteral("p2"), 0, 4000),
                                          piece(QStringLiteral("p3"), 0, 4000)}),
                                 document);
    QCOMPARE(c.mainTrack().placements.at(1).startMs, qint64(3000));
    const auto at = [&c](qint64 ms) -> QString {
        const std::optional<MainTrackPlacement> p = CanvasLayout(c, ms, kFrame, {}).placementAtPlayhead();
        return p ? p->segment.id : QStringLiteral("none");
    };
    QCOMPARE(at(0), QStringLiteral("p1"));
    QCOMPARE(at(3500), QStringLiteral("p1"));  // inside the overlap the outgoing piece stays
    QCOMPARE(at(3999), QStringLiteral("p1"));
    QCOMPARE(at(4000), QStringLiteral("p2"));
    QCOMPARE(at(8000), QStringLiteral("none"));  // the gap before p3
    QCOMPARE(at(9000), QStringLiteral("p3"));
    // At the reel's end, with no tail after the pieces, the last piece's frame is still shown.
    QCOMPARE(at(13000), QStringLiteral("p3"));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestCanvasLayout::textBoxFollowsPaintedText_data() {
    QTest::addColumn<QString>("words");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<bool>("keyframed");
    QTest::newRow("one word") << QStringLiteral("HELLO") << 0.0 << false;
    QTest::newRow("two lines") << QStringLiteral("Big\nday ahead") << 0.0 << false;
    QTest::newRow("rotated") << QStringLiteral("Turn me") << 30.0 << false;
    QTest::newRow("keyframed scale 1.5") << QStringLiteral("Grow") << 0.0 << true;
}

// The box of a text clip covers exactly the glyphs that the preview's caption painter draws.
void TestCanvasLayout::textBoxFollowsPaintedText() {
    QFETCH(QString, words);
    QFETCH(double, rotation);
    QFETCH(bool, keyframed);
    EditorFixture f;
    TextClip clip = text(QStringLiteral("t"), QStringLiteral("t1"), words, 0.5, 0.4);
    clip.rotation = rotation;
    if (keyframed) clip.keyframes = {keyframe(0, 0.5, 0.4, 1.5, 1, rotation)};
    ReelDocument document;
    document.tracks = {track(QStringLiteral("t1"), TrackKind::text)};
    document.texts = {clip};
    EditorController& c = f.open(draftOf({piece(QStringLiteral("p1"), 0, 10000)}), document);
    const CanvasLayout layout(c, 1000, kFrame, {});
    const CanvasBox box = layout.textBox(clip);
    QVERIFY(box.size.width() > 10 && box.size.height() > 5);

    const CaptionOverlayPainter painter(c.document(), {}, {}, 1000, info(c.draft().aspect).width);
    const QList<QPoint> ink = inkOf(painter.toImage(QSize(int(kW), int(kH))));
    QVERIFY(!ink.isEmpty());
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (const QPoint& pixel : ink) {
        const QPointF centre(pixel.x() + 0.5, pixel.y() + 0.5);
        QVERIFY2(box.contains(centre, 1.5), qPrintable(QStringLiteral("ink at %1,%2 outside the box")
                                                           .arg(pixel.x())
                                                           .arg(pixel.y())));
        const QPointF local = box.toLocal(centre);
        left = std::min(left, local.x());
        right = std::max(right, local.x());
        top = std::min(top, local.y());
        bottom = std::max(bottom, local.y());
    }
    // The glyphs reach across most of the box, so the handles sit on the text, not around air.
    QVERIFY2(right - left >= 0.8 * box.size.width(),
             qPrintable(QStringLiteral("ink %1 wide in a box %2 wide").arg(right - left).arg(box.size.width())));
    QVERIFY2(bottom - top >= 0.45 * box.size.height(),
             qPrintable(QStringLiteral("ink %1 high in a box %2 high").arg(bottom - top).arg(box.size.height())));
    COMPARE_NEAR((left + right) / 2, 0, 0.15 * box.size.width());
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestCanvasLayout::textBoxUpperCaseAndScale() {
    EditorFixture f;
    EditorController& c = f.open(draftOf({piece(QStringLiteral("p1"), 0, 10000)}));
    const CanvasLayout layout(c, 1000, kFrame, {});
    TextClip clip = text(QStringLiteral("t"), QStringLiteral("t1"), QStringLiteral("make it loud"), 0.5, 0.5);
    const QSizeF lower = layout.textBox(clip).size;
    clip.style.upperCase = true;
    const QSizeF upper = layout.textBox(clip).size;
    QVERIFY2(upper.width() > lower.width() * 1.1, "the upper-case flag is not measured");

    // The font size is in output pixels: a 1080-wide reel shown 270 wide measures a quarter of it,
    // so a frame twice as wide gives a box twice as wide.
    const CanvasLayout wide(c, 1000, QSizeF(2 * kW, 2 * kH), {});
    COMPARE_NEAR(wide.textBox(clip).size.width(), 2 * upper.width(), 0.05 * upper.width());

    // Keyframes scale the box by their width value; without keyframes the static placement has none.
    clip.keyframes = {keyframe(0, 0.3, 0.6, 2.0, 0.5, 10)};
    const CanvasBox scaled = layout.textBox(clip);
    COMPARE_NEAR(scaled.size.width(), 2 * upper.width(), 1e-6);
    COMPARE_NEAR(scaled.size.height(), 2 * upper.height(), 1e-6);
    compareBox(scaled, QPointF(0.3 * kW, 0.6 * kH), scaled.size, 10);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestCanvasLayout::hitOrder_data() {
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QString>("expected");  // "kind:id" or "none"
    QTest::newRow("text over the image under it") << QString() << QPointF(135, 48) << QStringLiteral("text:txt");
    QTest::newRow("image beside the text") << QString() << QPointF(135, 100) << QStringLiteral("image:img-under");
    QTest::newRow("upper track's video over lower image") << QString() << QPointF(135, 240)
                                                          << QStringLiteral("video:vid-top");
    QTest::newRow("lower image alone") << QString() << QPointF(135, 200) << QStringLiteral("image:img-low");
    QTest::newRow("image over video of its track") << QString() << QPointF(135, 280)
                                                   << QStringLiteral("image:img-low");
    QTest::newRow("video alone") << QString() << QPointF(135, 315) << QStringLiteral("video:vid");
    QTest::newRow("later image of two overlapping") << QString() << QPointF(60, 360) << QStringLiteral("image:img-b");
    QTest::newRow("earlier image where it is alone") << QString() << QPointF(20, 360)
                                                     << QStringLiteral("image:img-a");
    QTest::newRow("main picture where nothing lies") << QString() << QPointF(250, 450)
                                                     << QStringLiteral("segment:p1");
    QTest::newRow("right edge") << QString() << QPointF(kW, 450) << QStringLiteral("none");
    QTest::newRow("bottom edge") << QString() << QPointF(250, kH) << QStringLiteral("none");
    QTest::newRow("left of the frame") << QString() << QPointF(-0.5, 240) << QStringLiteral("none");
    QTest::newRow("upper track hidden") << QStringLiteral("v2 hidden") << QPointF(135, 240)
                                        << QStringLiteral("image:img-low");
    QTest::newRow("upper track locked") << QStringLiteral("v2 locked") << QPointF(135, 240)
                                        << QStringLiteral("image:img-low");
    QTest::newRow("text on a locked, hidden track") << QStringLiteral("t1 locked") << QPointF(135, 48)
                                                    << QStringLiteral("text:txt");
    QTest::newRow("disabled video") << QStringLiteral("vid-top disabled") << QPointF(135, 240)
                                    << QStringLiteral("image:img-low");
    QTest::newRow("disabled text") << QStringLiteral("txt disabled") << QPointF(135, 48)
                                   << QStringLiteral("image:img-under");
    QTest::newRow("disabled image lets the main picture through")
        << QStringLiteral("img-low disabled") << QPointF(135, 200) << QStringLiteral("segment:p1");
    QTest::newRow("main track locked") << QStringLiteral("main locked") << QPointF(250, 450)
                                       << QStringLiteral("none");
    QTest::newRow("main track hidden") << QStringLiteral("main hidden") << QPointF(250, 450)
                                       << QStringLiteral("none");
    QTest::newRow("main piece inside a gap") << QStringLiteral("gap") << QPointF(250, 450) << QStringLiteral("none");
    QTest::newRow("clips that start after the playhead") << QStringLiteral("later") << QPointF(135, 240)
                                                         << QStringLiteral("segment:p1");
    QTest::newRow("clips that ended at the playhead") << QStringLiteral("ended") << QPointF(135, 48)
                                                      << QStringLiteral("segment:p1");
}

void TestCanvasLayout::hitOrder() {
    QFETCH(QString, variant);
    QFETCH(QPointF, point);
    QFETCH(QString, expected);
    ReelDocument d = hitScene();
    const auto setTrack = [&d](const QString& id, bool hidden, bool locked) {
        for (TimelineTrack& t : d.tracks) {
            if (t.id == id) {
                t.hidden = hidden;
                t.locked = locked;
            }
        }
    };
    if (variant == QStringLiteral("v2 hidden")) setTrack(QStringLiteral("v2"), true, false);
    if (variant == QStringLiteral("v2 locked")) setTrack(QStringLiteral("v2"), false, true);
    if (variant == QStringLiteral("t1 locked")) setTrack(QStringLiteral("t1"), true, true);
    if (variant == QStringLiteral("vid-top disabled")) d.videos[1].disabled = true;
    if (variant == QStringLiteral("txt disabled")) d.texts[0].disabled = true;
    if (variant == QStringLiteral("img-low disabled")) d.images[1].disabled = true;
    if (variant == QStringLiteral("main locked")) d.mainTrack.locked = true;
    if (variant == QStringLiteral("main hidden")) d.mainTrack.hidden = true;
    if (variant == QStringLiteral("gap")) d.gaps = {{QStringLiteral("p1"), 5000}};
    if (variant == QStringLiteral("later") || variant == QStringLiteral("ended")) {
        // The playhead is 1000: clips from 1001 on, or that ended at exactly 1000.
        const qint64 from = variant == QStringLiteral("later") ? 1001 : 0;
        const qint64 to = variant == QStringLiteral("later") ? 5000 : 1000;
        d.texts = mapped<TextClip>(d.texts, [&](TextClip& c) { c.startMs = from; c.endMs = to; });
        d.images = mapped<ImageClip>(d.images, [&](ImageClip& c) { c.startMs = from; c.endMs = to; });
        d.videos = mapped<VideoClip>(d.videos, [&](VideoClip& c) { c.startMs = from; c.durationMs = to - from; });
    }
    EditorFixture f;
    EditorController& c = f.open(draftOf({piece(QStringLiteral("p1"), 0, 10000)}), d);
    const CanvasLayout layout(c, 1000, kFrame, fullHdAssets());
    const std::optional<SelectionRef> hit = layout.hitTest(point);
    const QString got = hit ? enumName(hit->kind) + QLatin1Char(':') + hit->id.value_or(QString())
                            : QStringLiteral("none");
    QCOMPARE(got, expected);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

// A tap up to 4 px beside a text still takes the text; images and videos are hit exactly.
void TestCanvasLayout::textHitTolerance() {
    EditorFixture f;
    ReelDocument d;
    d.tracks = {track(QStringLiteral("v1"), TrackKind::video), track(QStringLiteral("t1"), TrackKind::text)};
    const TextClip clip = text(QStringLiteral("txt"), QStringLiteral("t1"), QStringLiteral("Tap"), 0.5, 0.5);
    d.texts = {clip};
    d.images = {image(QStringLiteral("img"), QStringLiteral("v1"), 0.5, 0.25, 0.2)};
    EditorController& c = f.open(draftOf({piece(QStringLiteral("p1"), 0, 10000)}), d);
    const CanvasLayout layout(c, 1000, kFrame, {});
    const CanvasBox box = layout.textBox(clip);
    const auto hitAt = [&layout](QPointF p) { return layout.hitTest(p); };
    const std::optional<SelectionRef> textHit = SelectionRef::item(SelectionKind::text, QStringLiteral("txt"));
    const std::optional<SelectionRef> mainHit = SelectionRef::segment(QStringLiteral("p1"));
    QCOMPARE(hitAt(box.centre - QPointF(0, box.size.height() / 2 + 3.5)), textHit);
    QCOMPARE(hitAt(box.centre + QPointF(box.size.width() / 2 + 3.5, 0)), textHit);
    QCOMPARE(hitAt(box.centre - QPointF(0, box.size.height() / 2 + 4.5)), mainHit);
    // The image box (54 px square around (135, 120)) has no such margin.
    QCOMPARE(hitAt(QPointF(135, 120 - 27)), std::optional(SelectionRef::item(SelectionKind::image, QStringLiteral("img"))));
    QCOMPARE(hitAt(QPointF(135, 120 - 28)), mainHit);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

// With fitBlack a 16:9 source fills only a band across the 9:16 frame: the black bars above and
// below it are not the picture.
void TestCanvasLayout::fitBlackBarsHitNothing() {
    EditorFixture f;
    ReelDraft draft = draftOf({piece(QStringLiteral("p1"), 0, 10000)});
    draft.reframe = ReframeMode::fitBlack;
    EditorController& c = f.open(draft);
    const CanvasLayout layout(c, 1000, kFrame, fullHdAssets());
    const double band = kW * 9 / 16;  // 151.875 px high around y = 240
    QCOMPARE(layout.hitTest(QPointF(135, 240)), std::optional(SelectionRef::segment(QStringLiteral("p1"))));
    QCOMPARE(layout.hitTest(QPointF(135, 240 - band / 2 + 1)), std::optional(SelectionRef::segment(QStringLiteral("p1"))));
    QCOMPARE(layout.hitTest(QPointF(135, 240 - band / 2 - 1)), std::optional<SelectionRef>());
    QCOMPARE(layout.hitTest(QPointF(10, 470)), std::optional<SelectionRef>());
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestCanvasLayout::resizeTargetOfSegment() {
    EditorFixture f;
    SourceAdjustments a;
    a.scale = 1.5;
    a.rotation = 10;
    ReelDraft draft = draftOf({piece(QStringLiteral("p1"), 0, 4000), piece(QStringLiteral("p2"), 0, 4000)});
    draft.reframe = ReframeMode::fitBlack;
    EditorController& c = f.open(draft, withAdjustments(ReelDocument(), QStringLiteral("p2"), a));
    const CanvasLayout layout(c, 5000, kFrame, fullHdAssets());
    const std::optional<CanvasResizeTarget> target = layout.resizeTargetFor(SelectionRef::segment(QStringLiteral("p2")));
    QVERIFY(target);
    QCOMPARE(target->selection, SelectionRef::segment(QStringLiteral("p2")));
    QCOMPARE(target->value, 1.5);
    QCOMPARE(target->minimum, 0.05);
    QCOMPARE(target->maximum, 3.0);
    QCOMPARE(target->formatter(target->value), QStringLiteral("150 %"));
    compareBox(target->box, QPointF(kW / 2, kH / 2), QSizeF(kW * 1.5, kW * 9 / 16 * 1.5), 10);
    // The piece that is not at the playhead has no handles.
    QVERIFY(!layout.resizeTargetFor(SelectionRef::segment(QStringLiteral("p1"))));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestCanvasLayout::resizeTargetOfText() {
    EditorFixture f;
    ReelDocument d;
    d.tracks = {track(QStringLiteral("t1"), TrackKind::text)};
    TextClip still = text(QStringLiteral("still"), QStringLiteral("t1"), QStringLiteral("Still"), 0.5, 0.3);
    still.style.size = 96;
    TextClip moving = text(QStringLiteral("moving"), QStringLiteral("t1"), QStringLiteral("Moving"), 0.5, 0.7);
    moving.keyframes = {keyframe(0, 0.5, 0.7, 1.0), keyframe(2000, 0.5, 0.7, 2.0)};
    TextClip off = text(QStringLiteral("off"), QStringLiteral("t1"), QStringLiteral("Off"), 0.5, 0.5);
    off.disabled = true;
    d.texts = {still, moving, off};
    EditorController& c = f.open(draftOf({piece(QStringLiteral("p1"), 0, 10000)}), d);
    const CanvasLayout layout(c, 1000, kFrame, {});

    const std::optional<CanvasResizeTarget> a = layout.resizeTargetFor(SelectionRef::item(SelectionKind::text, QStringLiteral("still")));
    QVERIFY(a);
    QCOMPARE(a->value, 96.0);
    QCOMPARE(a->minimum, 24.0);
    QCOMPARE(a->maximum, 180.0);
    QCOMPARE(a->formatter(72.4), QStringLiteral("72"));
    QCOMPARE(a->box, layout.textBox(still));

    const std::optional<CanvasResizeTarget> b = layout.resizeTargetFor(SelectionRef::item(SelectionKind::text, QStringLiteral("moving")));
    QVERIFY(b);
    QCOMPARE(b->value, 1.5);  // halfway between the keyframes' scales
    QCOMPARE(b->minimum, 0.05);
    QCOMPARE(b->maximum, 3.0);
    QCOMPARE(b->formatter(b->value), QStringLiteral("150 %"));

    // A disabled text is never hit, but selected from the timeline it still gets its handles.
    QCOMPARE(layout.hitTest(QPointF(135, 240)), std::optional(SelectionRef::segment(QStringLiteral("p1"))));
    const std::optional<CanvasResizeTarget> disabled =
        layout.resizeTargetFor(SelectionRef::item(SelectionKind::text, QStringLiteral("off")));
    QVERIFY(disabled);
    QCOMPARE(disabled->box, layout.textBox(off));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestCanvasLayout::resizeTargetRefusals_data() {
    QTest::addColumn<QString>("variant");
    QTest::addColumn<std::optional<SelectionRef>>("selection");
    const auto item = [](SelectionKind kind, const char* id) {
        return std::optional<SelectionRef>(SelectionRef::item(kind, QString::fromLatin1(id)));
    };
    QTest::newRow("nothing selected") << QString() << std::optional<SelectionRef>();
    QTest::newRow("the caption layer") << QString() << std::optional<SelectionRef>(SelectionRef::captions());
    QTest::newRow("an unknown id") << QString() << item(SelectionKind::image, "nope");
    QTest::newRow("a text on a locked track") << QStringLiteral("lock t1") << item(SelectionKind::text, "txt");
    QTest::newRow("an image on a locked track") << QStringLiteral("lock v2") << item(SelectionKind::image, "img-a");
    QTest::newRow("a video on a locked track") << QStringLiteral("lock v2") << item(SelectionKind::video, "vid-top");
    QTest::newRow("an image after the playhead") << QStringLiteral("later") << item(SelectionKind::image, "img-a");
    QTest::newRow("a text that ended at the playhead") << QStringLiteral("ended") << item(SelectionKind::text, "txt");
    QTest::newRow("a video that ended at the playhead") << QStringLiteral("ended") << item(SelectionKind::video, "vid");
    QTest::newRow("the piece while the main track is locked")
        << QStringLiteral("lock main") << std::optional<SelectionRef>(SelectionRef::segment(QStringLiteral("p1")));
    QTest::newRow("the piece inside a gap")
        << QStringLiteral("gap") << std::optional<SelectionRef>(SelectionRef::segment(QStringLiteral("p1")));
}

void TestCanvasLayout::resizeTargetRefusals() {
    QFETCH(QString, variant);
    QFETCH(std::optional<SelectionRef>, selection);
    ReelDocument d = hitScene();
    for (TimelineTrack& t : d.tracks) {
        if (variant == QStringLiteral("lock ") + t.id) t.locked = true;
    }
    if (variant == QStringLiteral("lock main")) d.mainTrack.locked = true;
    if (variant == QStringLiteral("gap")) d.gaps = {{QStringLiteral("p1"), 5000}};
    if (variant == QStringLiteral("later") || variant == QStringLiteral("ended")) {
        const qint64 from = variant == QStringLiteral("later") ? 1001 : 0;
        const qint64 to = variant == QStringLiteral("later") ? 5000 : 1000;
        d.texts = mapped<TextClip>(d.texts, [&](TextClip& c) { c.startMs = from; c.endMs = to; });
        d.images = mapped<ImageClip>(d.images, [&](ImageClip& c) { c.startMs = from; c.endMs = to; });
        d.videos = mapped<VideoClip>(d.videos, [&](VideoClip& c) { c.startMs = from; c.durationMs = to - from; });
    }
    EditorFixture f;
    EditorController& c = f.open(draftOf({piece(QStringLiteral("p1"), 0, 10000)}), d);
    const CanvasLayout layout(c, 1000, kFrame, fullHdAssets());
    QVERIFY(!layout.resizeTargetFor(selection));
    // The same selection has handles in the unchanged scene (so the refusal comes from the variant).
    if (!variant.isEmpty()) {
        EditorFixture plain;
        EditorController& pc = plain.open(draftOf({piece(QStringLiteral("p1"), 0, 10000)}), hitScene());
        QVERIFY(CanvasLayout(pc, 1000, kFrame, fullHdAssets()).resizeTargetFor(selection));
    }
    // A text on a locked track is still hit by a tap.
    if (variant == QStringLiteral("lock t1")) QCOMPARE(layout.hitTest(QPointF(135, 48)), selection);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestCanvasLayout::textApplyWithoutKeyframes() {
    EditorFixture f;
    ReelDocument d;
    d.tracks = {track(QStringLiteral("t1"), TrackKind::text)};
    d.texts = {text(QStringLiteral("txt"), QStringLiteral("t1"), QStringLiteral("Hello"), 0.5, 0.2)};
    EditorController& c = f.open(draftOf({piece(QStringLiteral("p1"), 0, 10000)}), d);
    const std::optional<CanvasResizeTarget> target =
        CanvasLayout(c, 1000, kFrame, {}).resizeTargetFor(SelectionRef::item(SelectionKind::text, QStringLiteral("txt")));
    QVERIFY(target);

    target->apply(0.25, 1.3, 96, 15, QStringLiteral("canvas-drag"));
    TextClip after = c.document().texts.at(0);
    QCOMPARE(after.x, 0.25);
    QCOMPARE(after.y, 1.0);  // clamped into the frame
    QCOMPARE(after.rotation, 15.0);
    QCOMPARE(after.style.size, 96.0);
    QVERIFY(after.keyframes.empty());
    QCOMPARE(c.undoList().size(), std::size_t(1));

    // The same key a moment later joins the step; the font size left alone keeps the style.
    f.advanceMs(100);
    target->apply(-0.5, 0.5, 96, 20, QStringLiteral("canvas-drag"));
    after = c.document().texts.at(0);
    QCOMPARE(after.x, 0.0);
    QCOMPARE(after.rotation, 20.0);
    QCOMPARE(after.style, [] { CaptionStyle s = plainStyle(); s.size = 96; return s; }());
    QCOMPARE(c.undoList().size(), std::size_t(1));
    c.undo();
    QCOMPARE(c.document().texts.at(0).x, 0.5);
    QCOMPARE(c.document().texts.at(0).style.size, 72.0);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestCanvasLayout::textApplyWithKeyframesWritesKeyframe() {
    EditorFixture f;
    ReelDocument d;
    d.tracks = {track(QStringLiteral("t1"), TrackKind::text)};
    TextClip clip = text(QStringLiteral("txt"), QStringLiteral("t1"), QStringLiteral("Hello"), 0.5, 0.2, 500, 9000);
    clip.keyframes = {keyframe(0, 0.5, 0.2, 1.0, 0.6), keyframe(3000, 0.5, 0.2, 1.0, 0.6)};
    d.texts = {clip};
    EditorController& c = f.open(draftOf({piece(QStringLiteral("p1"), 0, 10000)}), d);
    const std::optional<CanvasResizeTarget> target =
        CanvasLayout(c, 1500, kFrame, {}).resizeTargetFor(SelectionRef::item(SelectionKind::text, QStringLiteral("txt")));
    QVERIFY(target);
    target->apply(0.3, 0.4, 2.5, -10, std::nullopt);
    const TextClip after = c.document().texts.at(0);
    // The static placement stays; a keyframe at the playhead (1000 ms into the clip) carries it.
    QCOMPARE(after.x, 0.5);
    QCOMPARE(after.y, 0.2);
    QCOMPARE(after.style, plainStyle());
    QCOMPARE(after.keyframes.size(), std::size_t(3));
    const Keyframe& written = after.keyframes.at(1);
    QCOMPARE(written.timeMs, qint64(1000));
    QCOMPARE(written.x, 0.3);
    QCOMPARE(written.y, 0.4);
    QCOMPARE(written.width, 2.5);
    QCOMPARE(written.rotation, -10.0);
    QCOMPARE(written.opacity, 0.6);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestCanvasLayout::clipApplyKeepsOpacity() {
    EditorFixture f;
    ReelDocument d = hitScene();
    d.images[2].opacity = 0.7;  // img-a
    d.videos[0].keyframes = {keyframe(0, 0.5, 0.6, 0.5, 0.4)};  // vid
    EditorController& c = f.open(draftOf({piece(QStringLiteral("p1"), 0, 10000)}), d);
    const CanvasLayout layout(c, 1000, kFrame, fullHdAssets());

    const std::optional<CanvasResizeTarget> img = layout.resizeTargetFor(SelectionRef::item(SelectionKind::image, QStringLiteral("img-a")));
    QVERIFY(img);
    QCOMPARE(img->value, 0.3);
    QCOMPARE(img->formatter(img->value), QStringLiteral("30 %"));
    QCOMPARE(img->box, layout.imageBox(d.images[2]));
    img->apply(0.6, -0.1, 0.45, 33, QStringLiteral("k"));
    const ImageClip imageAfter = c.document().images.at(2);
    QCOMPARE(imageAfter.x, 0.6);
    QCOMPARE(imageAfter.y, 0.0);
    QCOMPARE(imageAfter.width, 0.45);
    QCOMPARE(imageAfter.rotation, 33.0);
    QCOMPARE(imageAfter.opacity, 0.7);

    const std::optional<CanvasResizeTarget> vid = layout.resizeTargetFor(SelectionRef::item(SelectionKind::video, QStringLiteral("vid")));
    QVERIFY(vid);
    QCOMPARE(vid->value, 0.5);
    vid->apply(0.5, 0.5, 0.8, 0, std::nullopt);
    const VideoClip videoAfter = c.document().videos.at(0);
    QCOMPARE(videoAfter.keyframes.size(), std::size_t(2));
    QCOMPARE(videoAfter.keyframes.at(1).timeMs, qint64(1000));
    QCOMPARE(videoAfter.keyframes.at(1).width, 0.8);
    QCOMPARE(videoAfter.keyframes.at(1).opacity, 0.4);
    QCOMPARE(c.undoList().size(), std::size_t(2));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestCanvasLayout::segmentApplyStoresAdjustments() {
    EditorFixture f;
    SourceAdjustments a;
    a.speed = 2;
    a.brightness = 0.3;
    EditorController& c = f.open(draftOf({piece(QStringLiteral("p1"), 0, 10000)}),
                                 withAdjustments(ReelDocument(), QStringLiteral("p1"), a));
    const std::optional<CanvasResizeTarget> target =
        CanvasLayout(c, 1000, kFrame, {}).resizeTargetFor(SelectionRef::segment(QStringLiteral("p1")));
    QVERIFY(target);
    target->apply(1.4, 0.25, 1.8, 45, QStringLiteral("drag"));
    const SourceAdjustments after = c.document().adjustmentsFor(QStringLiteral("p1"));
    QCOMPARE(after.offsetX, 0.5);  // x clamped to 1 first
    QCOMPARE(after.offsetY, -0.25);
    QCOMPARE(after.scale, 1.8);
    QCOMPARE(after.rotation, 45.0);
    QCOMPARE(after.speed, 2.0);
    QCOMPARE(after.brightness, 0.3);
    QCOMPARE(c.undoList().size(), std::size_t(1));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

// An undo during a drag can take the item away; the drag's next writes then change nothing.
void TestCanvasLayout::applyAfterItemIsGoneCommitsNothing() {
    EditorFixture f;
    EditorController& c = f.open(draftOf({piece(QStringLiteral("p1"), 0, 10000)}), hitScene());
    const CanvasLayout layout(c, 1000, kFrame, fullHdAssets());
    const std::optional<CanvasResizeTarget> txt = layout.resizeTargetFor(SelectionRef::item(SelectionKind::text, QStringLiteral("txt")));
    const std::optional<CanvasResizeTarget> img = layout.resizeTargetFor(SelectionRef::item(SelectionKind::image, QStringLiteral("img-a")));
    const std::optional<CanvasResizeTarget> seg = layout.resizeTargetFor(SelectionRef::segment(QStringLiteral("p1")));
    QVERIFY(txt && img && seg);

    ReelDocument emptied = c.document();
    emptied.texts.clear();
    emptied.images.clear();
    c.commitReel(draftOf({piece(QStringLiteral("p9"), 0, 10000)}));
    c.commitFromDocument(emptied);
    const ReelDocument before = c.document();
    const std::size_t steps = c.undoList().size();
    QSignalSpy changed(&c, &EditorController::changed);
    txt->apply(0.1, 0.1, 100, 0, std::nullopt);
    img->apply(0.1, 0.1, 1, 0, std::nullopt);
    seg->apply(0.1, 0.1, 1, 0, std::nullopt);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(c.undoList().size(), steps);
    QCOMPARE(c.document(), before);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

CUTLOOM_TEST_MAIN(TestCanvasLayout)
#include "tst_canvas_layout.moc"
