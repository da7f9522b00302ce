// The preview canvas over a real editor controller and database: the snapping rules, where the
// handles sit, taps and secondary taps, drags synthesised as mouse events (move, scale, rotate,
// captions) with what they commit and how many undo steps they leave, the end of a drag in every
// way it can end, and the handles painter's pixels.

#include "app/editor/preview/preview_canvas.h"
#include "tests/editor/edits/cut_builders.h"
#include "tests/support/test_environment.h"

#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>

#include <cmath>
#include <memory>
#include <numbers>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// The tolerance is inclusive. A failure returns from the enclosing function, as QVERIFY2 does, so
// this works only where a plain return is allowed. The first argument is used in both the check
// and the message, so keep side effects out of it.
#define COMPARE_NEAR(actual, expected, tolerance)                                                      \
    QVERIFY2(std::abs(double(actual) - double(expected)) <= (tolerance),                                 \
             qPrintable(QStringLiteral("%1 is %2, expected %3").arg(QStringLiteral(#actual)).arg(actual).arg(expected)))

// The frame (270 x 480) sits at (15, 40) of a 300 x 560 preview area; the playhead is at 1000.
constexpr double kW = 270;
constexpr double kH = 480;
// Places the frame inside the preview area with margins of 15 px left and right (15 + 270 + 15 =
// 300) and 40 px above and below (40 + 480 + 40 = 560). In frame coordinates the area therefore
// runs from (-15, -40) to (285, 520), which is why some tests press at a negative x.
const QRectF kFrameRect(15, 40, kW, kH);
const QSizeF kArea(300, 560);
// Falls between the two keyframes of "ktxt" at 0 and 2000, so an edit of that text at the playhead
// cannot land on a keyframe the scene already has.
constexpr qint64 kPlayhead = 1000;

// x and y place the centre as fractions of the frame's width and height, and width is a fraction
// of the frame's width: 0.2 of 270 gives 54 px. A scale drag writes the same width field, so its
// limits are checked in these units.
ImageClip imageAt(const QString& id, double x, double y, double width) {
    ImageClip clip = imageClip(id, 0, 10000);
    clip.trackId = QStringLiteral("v1");
    clip.x = x;
    clip.y = y;
    clip.width = width;
    return clip;
}

// The size goes into the style because that is the field a scale drag writes for a text without
// keyframes; with keyframes the drag writes a keyframe's width and leaves this alone. The centre
// is again a fraction of the frame: y 0.85 is 408 px down.
TextClip textAt(const QString& id, double x, double y, double fontSize) {
    TextClip clip = textClip(id, 0, 10000);
    clip.x = x;
    clip.y = y;
    clip.animation = TextAnimation::none;
    clip.style.size = fontSize;
    return clip;
}

// On a text's keyframe the width serves as a scale factor rather than a share of the frame: 1 is
// 100 %, and the limits in scaleLimits are 0.05 and 3.
Keyframe keyframe(qint64 timeMs, double x, double y, double width) {
    Keyframe k;
    k.timeMs = timeMs;
    k.x = x;
    k.y = y;
    k.width = width;
    return k;
}

// The scene, in frame coordinates:
//   main piece p1 at scale 0.5: 135 x 240 around the centre (x 67.5..202.5, y 120..360)
//   img    image 54 square around (135, 240), over the main picture
//   small  image 27 square around (135, 120); its rotation handle (135, 159.5) lies over the main picture
//   txt    text at (0.5, 0.85), font size 96; ktxt keyframed text at (0.5, 0.08) with scale 1
// The frame's corners are empty.
ReelDocument scene() {
    ReelDocument d;
    d.tracks = {track(QStringLiteral("v1"), TrackKind::video), track(QStringLiteral("t1"), TrackKind::text)};
    // The order matters to later tests: dragOfAnItemThatWentAwayWritesNothing erases the first
    // entry as "img", and repaintsOnlyWhenAnInputDiffers edits images[1] as "small".
    d.images = {imageAt(QStringLiteral("img"), 0.5, 0.5, 0.2), imageAt(QStringLiteral("small"), 0.5, 0.25, 0.1)};
    TextClip keyed = textAt(QStringLiteral("ktxt"), 0.5, 0.08, 60);
    // Both keyframes hold the same pose, so the text stands at the same place and scale anywhere
    // between them, the playhead included.
    keyed.keyframes = {keyframe(0, 0.5, 0.08, 1), keyframe(2000, 0.5, 0.08, 1)};
    d.texts = {textAt(QStringLiteral("txt"), 0.5, 0.85, 96), keyed};
    SourceAdjustments half;
    half.scale = 0.5;
    // The piece "p1" itself is not part of this document. It comes from the draft that Rig opens
    // along with it, and the two are tied by the id alone, so renaming one means renaming the
    // other.
    return d.withSourceAdjustments(QStringLiteral("p1"), half);
}

// The id must exist, because the search result is dereferenced without a check. The reference
// points into the controller's current document, so fetch it again after an edit instead of
// holding it across a commit.
const ImageClip& imageOf(const EditorController& c, const QString& id) {
    const auto& images = c.document().images;
    return *std::find_if(images.begin(), images.end(), [&](const ImageClip& m) { return m.id == id; });
}

const TextClip& textOf(const EditorController& c, const QString& id) {
    const auto& texts = c.document().texts;
    return *std::find_if(texts.begin(), texts.end(), [&](const TextClip& t) { return t.id == id; });
}

SelectionRef imageRef(const QString& id) { return SelectionRef::item(SelectionKind::image, id); }

// A canvas over the scene, driven with synthesised mouse events given in frame coordinates.
struct Rig {
    // Declared before the canvas so that it is destroyed after it: the canvas works on a
    // controller that belongs to the fixture and still needs it when it is torn down in the middle
    // of a gesture.
    EditorFixture fixture;
    EditorController* controller = nullptr;
    std::unique_ptr<PreviewCanvas> canvas;
    QList<QPoint> menus;  // global positions the context menu was opened at

    explicit Rig(ReelDocument document = scene()) {
        controller = &fixture.open(draftOf({piece(QStringLiteral("p1"), 0, 10000)}), std::move(document));
        // The menu callback captures this, so a rig has to stay at the address where it was built.
        canvas = std::make_unique<PreviewCanvas>(controller, [this](QPoint global) { menus << global; });
        canvas->setInputs(kPlayhead, kFrameRect, {}, kArea);
    }

    // Frame coordinates become canvas coordinates by adding the frame's corner (15, 40): the
    // frame's centre (135, 240) is sent as (150, 280).
    static QPointF widget(QPointF frame) { return frame + kFrameRect.topLeft(); }
    // The large offset keeps global positions apart from local ones, so a menu opened at the local
    // point would be noticed. The frame's centre becomes (1150, 2280).
    static QPointF global(QPointF frame) { return widget(frame) + QPointF(1000, 2000); }

    // Calls the canvas's handlers directly, without an event loop, so the effects can be checked
    // as soon as this returns. As in Qt's own events, button is the one that changed and buttons
    // are those still held afterwards. Any type other than press or move is delivered as a
    // release.
    void send(QEvent::Type type, QPointF frame, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, widget(frame), global(frame), button, buttons, Qt::NoModifier);
        switch (type) {
            case QEvent::MouseButtonPress: canvas->mousePressEvent(&event); break;
            case QEvent::MouseMove: canvas->mouseMoveEvent(&event); break;
            default: canvas->mouseReleaseEvent(&event); break;
        }
    }
    // Reports the pressed button as the only one held. The "pressed" way of ending a drag relies
    // on this: a second press whose held buttons are just its own shows that the first release
    // never arrived.
    void press(QPointF at, Qt::MouseButton button = Qt::LeftButton) {
        send(QEvent::MouseButtonPress, at, button, button);
    }
    // Reports the left button as held, which keeps a gesture alive. A move with no button held
    // means something else to the canvas, and dragEnds sends that one through send() itself.
    void moveTo(QPointF at) { send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
    void release(QPointF at, Qt::MouseButton button = Qt::LeftButton) {
        send(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }
    // There is no move between the two events, so the gesture cannot reach the drag distance and
    // remains a tap.
    void tap(QPointF at, Qt::MouseButton button = Qt::LeftButton) {
        press(at, button);
        release(at, button);
    }
    // Press, move through every point, release at the last.
    void drag(QPointF from, const QList<QPointF>& path) {
        // An empty path makes this a plain tap at the starting point. Otherwise the release
        // repeats the last position, so the result comes from the moves and not from the release.
        press(from);
        for (const QPointF& p : path) moveTo(p);
        release(path.isEmpty() ? from : path.last());
    }

    // Reads what the painter was last given, in frame coordinates, so the tests see what would be
    // drawn and not just what the canvas has stored. It is empty when there is no box to draw.
    std::optional<CanvasBox> box() const { return canvas->painter().inputs().box; }
    std::optional<QPointF> rotationHandle() const { return canvas->painter().inputs().rotationHandle; }
    size_t undoSteps() const { return controller->undoList().size(); }
};

// Paints on a transparent image the size of the preview area, one image pixel per unit. A pixel
// with alpha 0 is therefore one that the painter never touched, and frame coordinates need only
// the frame's corner added.
QImage paintOf(const CanvasHandlesPainter& painter) {
    QImage image(kArea.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    painter.paint(p);
    p.end();
    return image;
}

// Repeats the font of the readout (application font, 12 px, demi-bold) so that the expected pill
// follows the fonts of the machine running the test. If the painter's readout font changes, change
// it here as well, or the probes in readoutPill will miss.
QSizeF readoutTextSize(const QString& text) {
    QFont font = QApplication::font();
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(font);
    return {metrics.horizontalAdvance(text), metrics.height()};
}

// Black at 70 % opacity: 0.7 * 255 is 178.5, so an alpha of 179 is expected, and the margin of 2
// absorbs rounding. Glyph pixels fail the test because their colour is not pure black.
bool isPillColour(QRgb pixel) {
    return qRed(pixel) == 0 && qGreen(pixel) == 0 && qBlue(pixel) == 0 && std::abs(qAlpha(pixel) - 179) <= 2;
}

}  // namespace

// These let the data tables carry such values in a column and QFETCH read them back by the same
// type.
Q_DECLARE_METATYPE(std::vector<double>)
Q_DECLARE_METATYPE(std::optional<cutloom::CanvasDragMode>)

class TestPreviewCanvas : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs slots by name: the function ending in _data fills a table, and the slot
    // without that ending runs once for each of its rows. The two names have to change together.
    void snapAngleTable_data();
    void snapAngleTable();
    void snapMove_data();
    void snapMove();
    void rotationHandlePlacement_data();
    void rotationHandlePlacement();
    void handleUnderPoint_data();
    void handleUnderPoint();

    void tapSelectsAndClears_data();
    void tapSelectsAndClears();
    void tappingAHandleKeepsTheSelection_data();
    void tappingAHandleKeepsTheSelection();
    void secondaryTap_data();
    void secondaryTap();

    void moveStartsAtThePressAndSnaps();
    void moveSnapsToTheLeftEdge();
    void mainVideoIsSelectedFirstThenMoved();
    void boxTolerance_data();
    void boxTolerance();
    void pressOnAnotherItemSelectsAndMovesIt();
    void oneDragIsOneUndoStep();
    void twoDragsAreTwoUndoSteps();
    void dragEnds_data();
    void dragEnds();
    void rotateDrag_data();
    void rotateDrag();
    void scaleLimits_data();
    void scaleLimits();
    void captionDragClamps_data();
    void captionDragClamps();
    void pressOnNothingStartsNoDrag();
    void dragOfAnItemThatWentAwayWritesNothing();

    void painterPixels();
    void readoutPill_data();
    void readoutPill();
    void repaintsOnlyWhenAnInputDiffers();
};

// ---- pure rules ----

void TestPreviewCanvas::snapAngleTable_data() {
    // The angle is first brought into the range -180 to 180 and then pulled to a multiple of 90
    // when at most 4 degrees away. So 182 becomes -178 and snaps to -180, while 178 snaps to 180;
    // both signs of the half turn are valid results. 750 loses two full turns and stays at 30, and
    // -400 becomes -40.
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("snapped");
    QTest::newRow("3.9 snaps to 0") << 3.9 << 0.0;
    QTest::newRow("4 is still within") << 4.0 << 0.0;
    QTest::newRow("4.1 stays") << 4.1 << 4.1;
    QTest::newRow("-3.9 snaps to 0") << -3.9 << 0.0;
    QTest::newRow("88 snaps to 90") << 88.0 << 90.0;
    QTest::newRow("-93 snaps to -90") << -93.0 << -90.0;
    QTest::newRow("190 becomes -170") << 190.0 << -170.0;
    QTest::newRow("178 snaps to 180") << 178.0 << 180.0;
    QTest::newRow("-178 snaps to -180") << -178.0 << -180.0;
    QTest::newRow("182 snaps to -180") << 182.0 << -180.0;
    QTest::newRow("two turns and 30") << 750.0 << 30.0;
    QTest::newRow("minus 400") << -400.0 << -40.0;
}

void TestPreviewCanvas::snapAngleTable() {
    QFETCH(double, angle);
    QFETCH(double, snapped);
    COMPARE_NEAR(snapAngle(angle), snapped, 1e-9);
}

void TestPreviewCanvas::snapMove_data() {
    // On each axis the box's near side, centre and far side are compared with the frame's near
    // edge, middle and far edge, and the smallest correction wins. In the first row a 50 px wide
    // box centred at x 29 has its left side at 4, so the centre moves to 25 and a guide shows at
    // 0. The other axis is untouched: at y 300 nothing is near a line.
    QTest::addColumn<QSizeF>("boxSize");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<QPointF>("proposed");
    QTest::addColumn<QPointF>("snapped");
    QTest::addColumn<std::vector<double>>("vertical");
    QTest::addColumn<std::vector<double>>("horizontal");
    // Frame 270 x 480.
    QTest::newRow("left side 4 px from the edge") << QSizeF(50, 40) << 0.0 << QPointF(29, 300) << QPointF(25, 300)
                                                  << std::vector<double>{0} << std::vector<double>{};
    // A centre at 19 puts the left side at -6, and 6 px is still corrected. In the next row the
    // left side is 7 px in, so the box stays put and no guide appears. The pair fixes the snapping
    // distance from both sides.
    QTest::newRow("left side 6 px out") << QSizeF(50, 40) << 0.0 << QPointF(19, 300) << QPointF(25, 300)
                                        << std::vector<double>{0} << std::vector<double>{};
    QTest::newRow("left side 7 px in") << QSizeF(50, 40) << 0.0 << QPointF(32, 300) << QPointF(32, 300)
                                       << std::vector<double>{} << std::vector<double>{};
    // The lower side is at 457 + 20 = 477, so 3 px are added and the guide sits on the frame's
    // bottom edge, not on the box's centre.
    QTest::newRow("bottom side 3 px from the edge") << QSizeF(50, 40) << 0.0 << QPointF(200, 457)
                                                    << QPointF(200, 460) << std::vector<double>{}
                                                    << std::vector<double>{480};
    // Width 260: at x 134 the centre needs +1, the left edge -4 and the right edge +6.
    QTest::newRow("centre nearer than both edges") << QSizeF(260, 40) << 0.0 << QPointF(134, 300)
                                                   << QPointF(135, 300) << std::vector<double>{135}
                                                   << std::vector<double>{};
    // At x 139 the centre needs -4, the right edge +1.
    QTest::newRow("far edge nearer than the centre") << QSizeF(260, 40) << 0.0 << QPointF(139, 300)
                                                     << QPointF(140, 300) << std::vector<double>{270}
                                                     << std::vector<double>{};
    // As wide as the frame and centred: all three need 0; the centre comes first.
    QTest::newRow("tie goes to the centre") << QSizeF(270, 40) << 0.0 << QPointF(135, 300) << QPointF(135, 300)
                                            << std::vector<double>{135} << std::vector<double>{};
    QTest::newRow("both axes") << QSizeF(50, 40) << 0.0 << QPointF(137, 242) << QPointF(135, 240)
                               << std::vector<double>{135} << std::vector<double>{240};
    // 100 x 20 turned a quarter: its outer extent is 20 wide and 100 high.
    QTest::newRow("rotated box snaps by its outer extent") << QSizeF(100, 20) << 90.0 << QPointF(12, 53)
                                                           << QPointF(10, 50) << std::vector<double>{0}
                                                           << std::vector<double>{0};
    // Upright, the box is 100 wide and 20 high, so its left side is at 12 and its top at 43, both
    // out of reach. Turned a quarter, in the row before, it has its left side at 2 and its top at
    // 3, and both snap.
    QTest::newRow("the same box upright stays") << QSizeF(100, 20) << 0.0 << QPointF(62, 53) << QPointF(62, 53)
                                                << std::vector<double>{} << std::vector<double>{};
}

void TestPreviewCanvas::snapMove() {
    QFETCH(QSizeF, boxSize);
    QFETCH(double, rotation);
    QFETCH(QPointF, proposed);
    QFETCH(QPointF, snapped);
    QFETCH(std::vector<double>, vertical);
    QFETCH(std::vector<double>, horizontal);
    // The box's own centre plays no part: only its extent and the proposed centre count.
    const CanvasBox box{QPointF(100, 100), boxSize, rotation};
    const CanvasMoveSnap snap = snapCanvasMove(box, proposed, QSizeF(kW, kH));
    COMPARE_NEAR(snap.centre.x(), snapped.x(), 1e-9);
    COMPARE_NEAR(snap.centre.y(), snapped.y(), 1e-9);
    // The guides can be compared exactly because they are the frame's own lines (0, the middle or
    // the full extent) rather than positions worked out from the box.
    QCOMPARE(snap.verticalGuides, vertical);
    QCOMPARE(snap.horizontalGuides, horizontal);
}

void TestPreviewCanvas::rotationHandlePlacement_data() {
    // The handle belongs 26 px beyond the middle of the box's lower side and turns with the box:
    // 240 + 20 + 26 = 286. If that point leaves the shrunken area, it goes 26 px to the inner side
    // of the same edge instead.
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<QPointF>("handle");
    // A 60 x 40 box in the scene's frame (area shrunk by 12: frame y from -28 up to 508).
    QTest::newRow("below the lower edge") << QPointF(135, 240) << 0.0 << QPointF(135, 286);
    // 462 + 46 = 508 lies exactly on the limit and still counts as inside. One pixel lower the
    // point would be at 509, so the next row expects the flipped position 463 + 20 - 26 = 457.
    QTest::newRow("still inside the area") << QPointF(135, 462) << 0.0 << QPointF(135, 508);
    QTest::newRow("flips inside near the bottom") << QPointF(135, 463) << 0.0 << QPointF(135, 457);
    QTest::newRow("turned a quarter: to the left") << QPointF(135, 240) << 90.0 << QPointF(89, 240);
    // Turned a quarter near the left: the outside point would be at x -46 (area from -3).
    QTest::newRow("turned a quarter near the left edge flips") << QPointF(0, 240) << 90.0 << QPointF(6, 240);
    // Upside down, the lower side faces up: 10 - 46 = -36 is above the limit of -28, so the handle
    // flips to 10 - 20 + 26 = 16.
    QTest::newRow("upside down near the top flips") << QPointF(135, 10) << 180.0 << QPointF(135, 16);
}

void TestPreviewCanvas::rotationHandlePlacement() {
    QFETCH(QPointF, centre);
    QFETCH(double, rotation);
    QFETCH(QPointF, handle);
    const QPointF at = rotationHandlePoint(CanvasBox{centre, QSizeF(60, 40), rotation}, kFrameRect, kArea);
    COMPARE_NEAR(at.x(), handle.x(), 1e-9);
    COMPARE_NEAR(at.y(), handle.y(), 1e-9);
}

void TestPreviewCanvas::handleUnderPoint_data() {
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<std::optional<CanvasDragMode>>("mode");
    // A 10 x 4 box around (100, 100): corners at (95|105, 98|102), rotation handle at (100, 128).
    QTest::newRow("on a corner") << QPointF(105, 102) << std::optional(CanvasDragMode::scale);
    // A corner is caught from up to 14 px away, the limit included: (119, 102) is exactly 14 px to
    // the right of (105, 102). The next row is 14.01 px from (105, 98) and catches nothing.
    QTest::newRow("14 px from a corner") << QPointF(119, 102) << std::optional(CanvasDragMode::scale);
    QTest::newRow("just over 14 px from a corner") << QPointF(119.01, 98) << std::optional<CanvasDragMode>();
    QTest::newRow("on the rotation handle") << QPointF(100, 128) << std::optional(CanvasDragMode::rotate);
    // 13.3 px from the corner (105, 102) and 13.2 px from the handle: the corner wins.
    QTest::newRow("near both: the corner wins") << QPointF(102, 115) << std::optional(CanvasDragMode::scale);
    // This point is about 18.7 px from the two nearest corners and 48 px from the rotation handle,
    // beyond the reach of either.
    QTest::newRow("inside, away from the corners") << QPointF(100, 80) << std::optional<CanvasDragMode>();
}

void TestPreviewCanvas::handleUnderPoint() {
    QFETCH(QPointF, point);
    QFETCH(std::optional<CanvasDragMode>, mode);
    const CanvasBox box{QPointF(100, 100), QSizeF(10, 4), 0};
    QCOMPARE(PreviewCanvasState::handleAt(box, QPointF(100, 128), point), mode);
}

// ---- taps ----

void TestPreviewCanvas::tapSelectsAndClears_data() {
    // The points follow the scene's layout: (90, 300) is within the main picture but clear of both
    // images, and (-10, 200) lies in the 15 px margin left of the frame, where the canvas still
    // receives the press.
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<std::optional<SelectionRef>>("selected");
    QTest::newRow("an image") << QPointF(135, 240) << std::optional(imageRef(QStringLiteral("img")));
    QTest::newRow("the main picture") << QPointF(90, 300) << std::optional(SelectionRef::segment(QStringLiteral("p1")));
    QTest::newRow("an empty part of the frame") << QPointF(20, 20) << std::optional<SelectionRef>();
    QTest::newRow("the area outside the frame") << QPointF(-10, 200) << std::optional<SelectionRef>();
}

void TestPreviewCanvas::tapSelectsAndClears() {
    QFETCH(QPointF, point);
    QFETCH(std::optional<SelectionRef>, selected);
    Rig rig;
    // Something else is selected beforehand, so that the rows expecting no selection prove that
    // the tap cleared it. Selecting alone must not add an undo step either.
    rig.controller->select(SelectionRef::item(SelectionKind::text, QStringLiteral("txt")));
    rig.tap(point);
    QCOMPARE(rig.controller->primarySelection(), selected);
    QCOMPARE(rig.undoSteps(), size_t(0));
    QVERIFY(rig.menus.isEmpty());
}

void TestPreviewCanvas::tappingAHandleKeepsTheSelection_data() {
    // The first point is 8 px beyond the corner on each axis, about 11.3 px away: outside the box,
    // but within the 14 px reach of a corner. The second is the rotation handle itself, at 120 +
    // 13.5 + 26 = 159.5.
    QTest::addColumn<QPointF>("point");
    // small: 27 square around (135, 120), its bottom-right corner (148.5, 133.5); the main picture
    // lies under both points.
    QTest::newRow("just outside a corner") << QPointF(156.5, 141.5);
    QTest::newRow("the rotation handle") << QPointF(135, 159.5);
}

void TestPreviewCanvas::tappingAHandleKeepsTheSelection() {
    QFETCH(QPointF, point);
    Rig rig;
    rig.controller->select(imageRef(QStringLiteral("small")));
    QCOMPARE(rig.rotationHandle(), std::optional(QPointF(135, 159.5)));
    rig.tap(point);
    QCOMPARE(rig.controller->primarySelection(), std::optional(imageRef(QStringLiteral("small"))));
    // The same tap with nothing selected hits the main picture under it.
    rig.controller->select(std::nullopt);
    // This is the control: without handles the same point selects "p1", so the selection kept
    // above was due to the handle and not to empty ground.
    rig.tap(point);
    QCOMPARE(rig.controller->primarySelection(), std::optional(SelectionRef::segment(QStringLiteral("p1"))));
}

void TestPreviewCanvas::secondaryTap_data() {
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<std::optional<SelectionRef>>("before");
    QTest::addColumn<std::optional<SelectionRef>>("after");
    QTest::addColumn<bool>("menu");
    const auto img = std::optional(imageRef(QStringLiteral("img")));
    const auto txt = std::optional(SelectionRef::item(SelectionKind::text, QStringLiteral("txt")));
    QTest::newRow("empty: no menu, selection kept") << QPointF(20, 20) << txt << txt << false;
    QTest::newRow("unselected item: selected, menu") << QPointF(135, 240) << txt << img << true;
    QTest::newRow("selected item: menu") << QPointF(135, 240) << img << img << true;
}

void TestPreviewCanvas::secondaryTap() {
    QFETCH(QPointF, point);
    QFETCH(std::optional<SelectionRef>, before);
    QFETCH(std::optional<SelectionRef>, after);
    QFETCH(bool, menu);
    Rig rig;
    rig.controller->select(before);
    rig.tap(point, Qt::RightButton);
    QCOMPARE(rig.controller->primarySelection(), after);
    if (menu) {
        // One menu and no more, at the global position of the press. For an item at (135, 240)
        // that is (1150, 2280).
        QCOMPARE(rig.menus, QList<QPoint>{Rig::global(point).toPoint()});
    } else {
        QVERIFY(rig.menus.isEmpty());
    }
    // A press of the right button must not leave a gesture pending that a later move could turn
    // into a drag.
    QVERIFY(!rig.canvas->isDragging());
}

// ---- drags ----

void TestPreviewCanvas::moveStartsAtThePressAndSnaps() {
    Rig rig;
    rig.controller->select(imageRef(QStringLiteral("img")));
    // The counter is static and shared by every canvas in the process, so its value depends on the
    // tests that ran before. Compare it with an earlier reading, not with a fixed number.
    const int dragsBefore = PreviewCanvas::dragCount();
    rig.press(QPointF(135, 240));
    rig.moveTo(QPointF(138, 240));  // under the drag distance: still a press
    QVERIFY(!rig.canvas->isDragging());
    QCOMPARE(rig.undoSteps(), size_t(0));

    // Now 40 px from the press, the gesture becomes a drag. Horizontally nothing is in reach: the
    // 54 px image spans 148 to 202. Vertically its centre already lies on 240, and a correction of
    // 0 counts as a snap too, hence the horizontal guide.
    rig.moveTo(QPointF(175, 240));
    QVERIFY(rig.canvas->isDragging());
    QCOMPARE(rig.canvas->state().dragMode, std::optional(CanvasDragMode::move));
    QCOMPARE(rig.canvas->state().dragStart, QPointF(135, 240));  // the press, not where the drag was seen
    QCOMPARE(PreviewCanvas::dragCount(), dragsBefore + 1);
    // The key names the kind of drag, the item and the drag's number. The controller merges
    // commits that carry the same key, so the number is what keeps two drags of one item apart.
    const QString key = QStringLiteral("canvas-move-img-%1").arg(PreviewCanvas::dragCount());
    QCOMPARE(rig.canvas->state().gestureKey, key);
    QCOMPARE(rig.controller->activeGestureKey(), std::optional(key));
    // Moved by the whole 40 px from the press; y stays on the frame's centre line, which shows a guide.
    COMPARE_NEAR(imageOf(*rig.controller, QStringLiteral("img")).x, 175.0 / kW, 1e-12);
    COMPARE_NEAR(imageOf(*rig.controller, QStringLiteral("img")).y, 0.5, 1e-12);
    QCOMPARE(rig.canvas->painter().inputs().horizontalGuides, std::vector<double>{240});
    QVERIFY(rig.canvas->painter().inputs().verticalGuides.empty());
    QVERIFY(!rig.canvas->painter().inputs().readout);
    // The box on screen follows the committed document.
    COMPARE_NEAR(rig.box()->centre.x(), 175, 1e-9);

    rig.release(QPointF(175, 240));
    QVERIFY(!rig.canvas->isDragging());
    QCOMPARE(rig.controller->activeGestureKey(), std::nullopt);
    QVERIFY(rig.canvas->painter().inputs().horizontalGuides.empty());
    QCOMPARE(rig.undoSteps(), size_t(1));
    CHECK_FIXTURE_CONSISTENT(rig.fixture);
}

void TestPreviewCanvas::moveSnapsToTheLeftEdge() {
    Rig rig;
    rig.controller->select(imageRef(QStringLiteral("img")));
    // img is 54 wide: a centre at 31 puts its left side 4 px from the edge; the update at 50 is
    // nowhere near a snap and clears the guide again.
    rig.press(QPointF(135, 250));
    // The press is 10 px below the image's centre, and that distance is kept: the item moves by
    // the pointer's travel instead of jumping to the pointer. The centre goes to 135 - 104 = 31
    // and then snaps to 27.
    rig.moveTo(QPointF(31, 250));
    COMPARE_NEAR(imageOf(*rig.controller, QStringLiteral("img")).x, 27.0 / kW, 1e-12);
    QCOMPARE(rig.canvas->painter().inputs().verticalGuides, std::vector<double>{0});
    // Each update is worked out from the start of the drag, not from the last snapped place: 135 -
    // 85 = 50. Adding the 19 px of this step to the snapped 27 would give 46.
    rig.moveTo(QPointF(50, 250));
    COMPARE_NEAR(imageOf(*rig.controller, QStringLiteral("img")).x, 50.0 / kW, 1e-12);
    QVERIFY(rig.canvas->painter().inputs().verticalGuides.empty());
    rig.release(QPointF(50, 250));
}

void TestPreviewCanvas::mainVideoIsSelectedFirstThenMoved() {
    Rig rig;
    // The first drag on the unselected main picture only selects it.
    rig.drag(QPointF(90, 300), {QPointF(110, 300), QPointF(130, 330)});
    QCOMPARE(rig.controller->primarySelection(), std::optional(SelectionRef::segment(QStringLiteral("p1"))));
    // Selecting through a drag writes nothing: no undo step, no offset and no gesture left open in
    // the controller. Because the picture has not moved, the same press point hits it again below.
    QCOMPARE(rig.undoSteps(), size_t(0));
    QCOMPARE(rig.controller->document().adjustmentsFor(QStringLiteral("p1")).offsetX, 0.0);
    QCOMPARE(rig.controller->activeGestureKey(), std::nullopt);

    // The next one moves it: 40 px right and 30 down of a 270 x 480 frame.
    rig.drag(QPointF(90, 300), {QPointF(110, 300), QPointF(130, 330)});
    // Offsets are fractions of the frame: 40 / 270 across and 30 / 480 = 0.0625 down. The moved
    // picture spans 107.5 to 242.5 and 150 to 390, out of reach of the frame's edges and middle
    // lines, so no snap alters the numbers.
    const SourceAdjustments a = rig.controller->document().adjustmentsFor(QStringLiteral("p1"));
    COMPARE_NEAR(a.offsetX, 40.0 / kW, 1e-12);
    COMPARE_NEAR(a.offsetY, 30.0 / kH, 1e-12);
    QCOMPARE(a.scale, 0.5);
    QCOMPARE(rig.undoSteps(), size_t(1));
}

// A selected item can be grabbed slightly outside its box, with 4 px still counting. At 6 px the
// press belongs to the main picture beneath, which is then only selected, as in
// mainVideoIsSelectedFirstThenMoved.
void TestPreviewCanvas::boxTolerance_data() {
    QTest::addColumn<double>("outside");
    QTest::addColumn<bool>("moves");
    // img's left side is at x 108; the main picture lies beyond it.
    QTest::newRow("3.5 px outside") << 3.5 << true;
    QTest::newRow("4 px outside") << 4.0 << true;
    QTest::newRow("6 px outside") << 6.0 << false;
}

void TestPreviewCanvas::boxTolerance() {
    QFETCH(double, outside);
    QFETCH(bool, moves);
    Rig rig;
    rig.controller->select(imageRef(QStringLiteral("img")));
    // At y 250 the press is more than 17 px from the image's lower left corner (108, 267), beyond
    // the 14 px reach of the scale handle. Nearer to the corner the rows would start a scale drag
    // instead of a move.
    const QPointF from(108 - outside, 250);
    rig.drag(from, {from + QPointF(0, 40)});
    const ImageClip& img = imageOf(*rig.controller, QStringLiteral("img"));
    if (moves) {
        COMPARE_NEAR(img.y, 280.0 / kH, 1e-12);
        QCOMPARE(rig.controller->primarySelection(), std::optional(imageRef(QStringLiteral("img"))));
    } else {
        QCOMPARE(img.y, 0.5);
        QCOMPARE(rig.controller->primarySelection(), std::optional(SelectionRef::segment(QStringLiteral("p1"))));
        QCOMPARE(rig.undoSteps(), size_t(0));
    }
}

void TestPreviewCanvas::pressOnAnotherItemSelectsAndMovesIt() {
    Rig rig;
    rig.controller->select(imageRef(QStringLiteral("small")));
    // Unlike the main picture, an image that is not selected is picked and moved by one and the
    // same drag. The two moves add up to 40 px, so the centre goes from 240 to 280, and the single
    // undo step covers the whole gesture.
    rig.drag(QPointF(140, 250), {QPointF(140, 270), QPointF(140, 290)});
    QCOMPARE(rig.controller->primarySelection(), std::optional(imageRef(QStringLiteral("img"))));
    COMPARE_NEAR(imageOf(*rig.controller, QStringLiteral("img")).y, 280.0 / kH, 1e-12);
    QCOMPARE(imageOf(*rig.controller, QStringLiteral("small")).y, 0.25);
    QCOMPARE(rig.undoSteps(), size_t(1));
}

void TestPreviewCanvas::oneDragIsOneUndoStep() {
    Rig rig;
    rig.controller->select(imageRef(QStringLiteral("img")));
    rig.press(QPointF(135, 250));
    rig.moveTo(QPointF(160, 250));
    // Time alone would split these commits into several undo steps. They stay one because the
    // gesture key is active from the first commit to the release, and the undo below therefore
    // goes right back to 0.5, not to the move before.
    rig.fixture.advanceMs(1100);  // longer than the controller's coalescing window
    rig.moveTo(QPointF(170, 300));
    rig.fixture.advanceMs(1100);
    rig.moveTo(QPointF(190, 320));
    rig.release(QPointF(190, 320));
    QCOMPARE(rig.undoSteps(), size_t(1));
    rig.controller->undo();
    QCOMPARE(imageOf(*rig.controller, QStringLiteral("img")).x, 0.5);
    QCOMPARE(imageOf(*rig.controller, QStringLiteral("img")).y, 0.5);
    CHECK_FIXTURE_CONSISTENT(rig.fixture);
}

void TestPreviewCanvas::twoDragsAreTwoUndoSteps() {
    Rig rig;
    rig.controller->select(imageRef(QStringLiteral("img")));
    // No time passes between them: the two keys differ, so they still do not coalesce.
    rig.drag(QPointF(135, 250), {QPointF(160, 250)});
    // The key is still readable after the release; only the controller's active gesture has ended.
    // The second press at (160, 250) hits the image because the first drag moved its centre to x
    // 160.
    const QString firstKey = rig.canvas->state().gestureKey;
    rig.drag(QPointF(160, 250), {QPointF(160, 300)});
    QVERIFY(rig.canvas->state().gestureKey != firstKey);
    QVERIFY(QRegularExpression(QStringLiteral("^canvas-move-img-\\d+$")).match(firstKey).hasMatch());
    QCOMPARE(rig.undoSteps(), size_t(2));
    rig.controller->undo();
    COMPARE_NEAR(imageOf(*rig.controller, QStringLiteral("img")).x, 160.0 / kW, 1e-12);
    QCOMPARE(imageOf(*rig.controller, QStringLiteral("img")).y, 0.5);
}

void TestPreviewCanvas::dragEnds_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("release") << QStringLiteral("release");
    QTest::newRow("escape") << QStringLiteral("escape");
    QTest::newRow("moved without the button (grab lost)") << QStringLiteral("lost");
    QTest::newRow("pressed again (release lost)") << QStringLiteral("pressed");
    QTest::newRow("cancel") << QStringLiteral("cancel");
    QTest::newRow("canvas destroyed") << QStringLiteral("destroyed");
}

void TestPreviewCanvas::dragEnds() {
    QFETCH(QString, how);
    Rig rig;
    rig.controller->select(imageRef(QStringLiteral("img")));
    rig.press(QPointF(135, 250));
    rig.moveTo(QPointF(170, 300));
    QVERIFY(rig.controller->activeGestureKey());
    // The step exists while the button is still down: a drag writes to the document as it goes and
    // does not wait for the release.
    QCOMPARE(rig.undoSteps(), size_t(1));

    if (how == QLatin1String("release")) {
        rig.release(QPointF(170, 300));
    } else if (how == QLatin1String("escape")) {
        // The key goes to an unrelated widget, so the canvas has to notice Escape without having
        // the focus or being the receiver.
        QWidget host;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&host, &escape);
    } else if (how == QLatin1String("lost")) {
        // No button is held in this move, so it ends the drag and its own position is not applied:
        // x stays at the value for 170, not 200.
        rig.send(QEvent::MouseMove, QPointF(200, 300), Qt::NoButton, Qt::NoButton);
    } else if (how == QLatin1String("pressed")) {
        rig.press(QPointF(20, 20));  // only the new button is down: the old gesture is over
    } else if (how == QLatin1String("cancel")) {
        rig.canvas->cancelDrag();
    } else {
        // The controller outlives the canvas, so the canvas has to close the gesture while it is
        // being destroyed. Otherwise later edits would meet a key that nobody ends. The checks on
        // the canvas below are skipped for this row.
        rig.canvas.reset();
    }
    QCOMPARE(rig.controller->activeGestureKey(), std::nullopt);
    if (rig.canvas) {
        QVERIFY(!rig.canvas->isDragging());
        QVERIFY(!rig.canvas->state().resizeTarget);
        QVERIFY(rig.canvas->state().verticalGuides.empty());
        QVERIFY(rig.canvas->state().horizontalGuides.empty());
        // Later movement and the release change nothing.
        rig.moveTo(QPointF(40, 40));
        rig.release(QPointF(40, 40));
    }
    // Every way of ending keeps what was already written, Escape and cancel included: 135 + 35 =
    // 170. Going back is left to undo, for which there is exactly one step.
    COMPARE_NEAR(imageOf(*rig.controller, QStringLiteral("img")).x, 170.0 / kW, 1e-12);
    QCOMPARE(rig.undoSteps(), size_t(1));
}

void TestPreviewCanvas::rotateDrag_data() {
    // The written angle obeys the rules of snapAngleTable, while the readout shows whole degrees:
    // 4.1 is written as it is and shown as 4°.
    QTest::addColumn<double>("turn");
    QTest::addColumn<double>("written");
    QTest::addColumn<QString>("readout");
    QTest::newRow("3.9 degrees snaps to 0") << 3.9 << 0.0 << QStringLiteral("0°");
    QTest::newRow("4.1 degrees stays") << 4.1 << 4.1 << QStringLiteral("4°");
    QTest::newRow("a quarter turn") << 91.0 << 90.0 << QStringLiteral("90°");
    QTest::newRow("190 degrees is written negative") << 190.0 << -170.0 << QStringLiteral("-170°");
}

void TestPreviewCanvas::rotateDrag() {
    QFETCH(double, turn);
    QFETCH(double, written);
    QFETCH(QString, readout);
    Rig rig;
    rig.controller->select(imageRef(QStringLiteral("img")));
    // img's rotation handle lies 53 px below its centre (135, 240).
    const QPointF handle = *rig.rotationHandle();
    QCOMPARE(handle, QPointF(135, 293));
    // Gives the point on the handle's circle after a turn by the given degrees. Zero is straight
    // below the centre, hence the 90. With y pointing down a positive turn is clockwise on screen:
    // 90 degrees puts the handle to the left, at (82, 240). The radius is half the image plus the
    // handle's distance, 27 + 26 = 53.
    const auto around = [](double degrees) {
        const double a = (90 + degrees) * std::numbers::pi / 180;
        return QPointF(135 + 53 * std::cos(a), 240 + 53 * std::sin(a));
    };
    rig.press(handle);
    // A turn of 3.9 degrees shifts the pointer by only about 3.6 px, which might still pass for a
    // press. The detour by 45 degrees is some 40 px, and it leaves no trace because the angle is
    // not summed up from move to move.
    rig.moveTo(around(45));  // far enough to be a drag
    rig.moveTo(around(turn));
    QCOMPARE(rig.canvas->state().dragMode, std::optional(CanvasDragMode::rotate));
    QVERIFY(rig.canvas->state().gestureKey.startsWith(QStringLiteral("canvas-rotate-img-")));
    QCOMPARE(rig.canvas->painter().inputs().readout, std::optional(readout));
    const ImageClip& img = imageOf(*rig.controller, QStringLiteral("img"));
    COMPARE_NEAR(img.rotation, written, 1e-9);
    // Rotating leaves the position and width alone.
    QCOMPARE(img.x, 0.5);
    QCOMPARE(img.width, 0.2);
    rig.release(around(turn));
    QVERIFY(!rig.canvas->painter().inputs().readout);
    QCOMPARE(rig.undoSteps(), size_t(1));
}

void TestPreviewCanvas::scaleLimits_data() {
    QTest::addColumn<SelectionRef>("item");
    QTest::addColumn<double>("factor");  // how far from the centre the corner is dragged, as a multiple
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("readout");
    const SelectionRef txt = SelectionRef::item(SelectionKind::text, QStringLiteral("txt"));
    const SelectionRef ktxt = SelectionRef::item(SelectionKind::text, QStringLiteral("ktxt"));
    const SelectionRef img = imageRef(QStringLiteral("img"));
    // The size follows the pointer's distance from the centre and is then held within limits. For
    // this text 96 * 20 = 1920 is cut to 180, 96 * 0.01 is raised to 24, and 96 * 1.5 = 144
    // passes. The image's width of 0.2 becomes 4 and is cut to 3. Font sizes are shown plain, the
    // other two as percentages.
    QTest::newRow("text grows to font size 180") << txt << 20.0 << 180.0 << QStringLiteral("180");
    QTest::newRow("text shrinks to font size 24") << txt << 0.01 << 24.0 << QStringLiteral("24");
    QTest::newRow("text scales within its range") << txt << 1.5 << 144.0 << QStringLiteral("144");
    QTest::newRow("keyframed text grows to 300 %") << ktxt << 20.0 << 3.0 << QStringLiteral("300 %");
    QTest::newRow("keyframed text shrinks to 5 %") << ktxt << 0.01 << 0.05 << QStringLiteral("5 %");
    QTest::newRow("image grows to 300 %") << img << 20.0 << 3.0 << QStringLiteral("300 %");
    QTest::newRow("image shrinks to 5 %") << img << 0.01 << 0.05 << QStringLiteral("5 %");
    QTest::newRow("image doubles") << img << 2.0 << 0.4 << QStringLiteral("40 %");
}

void TestPreviewCanvas::scaleLimits() {
    QFETCH(SelectionRef, item);
    QFETCH(double, factor);
    QFETCH(double, value);
    QFETCH(QString, readout);
    Rig rig;
    rig.controller->select(item);
    const CanvasBox box = *rig.box();
    const QPointF corner = box.corners()[2];
    const QPointF to = box.centre + (corner - box.centre) * factor;
    rig.press(corner);
    // Out of the press first so that a target near the corner is still recognised as a drag.
    rig.moveTo(box.centre + (corner - box.centre) * 5);
    // The result depends on this last position alone: the factor is measured against the start of
    // the drag, so the earlier five-fold stretch, and any limit it ran into, has no influence.
    rig.moveTo(to);
    QCOMPARE(rig.canvas->state().dragMode, std::optional(CanvasDragMode::scale));
    QCOMPARE(rig.canvas->painter().inputs().readout, std::optional(readout));
    rig.release(to);

    const EditorController& c = *rig.controller;
    // Each row of the table names an item with an id, which this dereference requires; a row for
    // the caption layer would need a different path.
    const QString id = *item.id;
    if (id == QLatin1String("img")) {
        COMPARE_NEAR(imageOf(c, id).width, value, 1e-9);
        QCOMPARE(imageOf(c, id).x, 0.5);
    } else if (id == QLatin1String("txt")) {
        COMPARE_NEAR(textOf(c, id).style.size, value, 1e-9);
        QCOMPARE(textOf(c, id).x, 0.5);
    } else {
        // A keyframed text gets a keyframe at the playhead; its style stays.
        const TextClip& t = textOf(c, id);
        // The scene has keyframes at 0 and 2000 only, so one found at the playhead must come from
        // the drag. The style keeps its 60, since scaling both would enlarge the text twice.
        QCOMPARE(t.style.size, 60.0);
        const auto k = std::find_if(t.keyframes.begin(), t.keyframes.end(),
                                    [](const Keyframe& kf) { return kf.timeMs == kPlayhead; });
        QVERIFY(k != t.keyframes.end());
        COMPARE_NEAR(k->width, value, 1e-9);
    }
    QCOMPARE(rig.undoSteps(), size_t(1));
}

void TestPreviewCanvas::captionDragClamps_data() {
    // The layer moves by the drag's share of the frame height: 48 / 480 = 0.1, so 0.72 becomes
    // 0.82. A drag of 1000 px would shift it by more than two frame heights and is held at 0.95,
    // or at 0.05 going up.
    QTest::addColumn<double>("dy");
    QTest::addColumn<double>("y");
    // The caption layer starts at 0.72 of the 480 px frame.
    QTest::newRow("48 px down") << 48.0 << 0.82;
    QTest::newRow("past the bottom") << 1000.0 << 0.95;
    QTest::newRow("past the top") << -1000.0 << 0.05;
}

void TestPreviewCanvas::captionDragClamps() {
    QFETCH(double, dy);
    QFETCH(double, y);
    Rig rig;
    rig.controller->select(SelectionRef::captions());
    // A press on an empty part of the frame drags the selected caption layer.
    const QPointF from(20, 200);
    rig.press(from);
    // Half the way first, then the whole. The result is worked out from the starting y: adding the
    // second move to the first would give 0.72 + 0.05 + 0.1 = 0.87 instead of 0.82. The pause
    // between them checks that the gesture key keeps both in one undo step.
    rig.moveTo(from + QPointF(0, dy / 2));
    rig.fixture.advanceMs(1100);
    rig.moveTo(from + QPointF(0, dy));
    QCOMPARE(rig.canvas->state().dragMode, std::optional(CanvasDragMode::captions));
    QVERIFY(rig.canvas->state().gestureKey.startsWith(QStringLiteral("canvas-captions-")));
    QCOMPARE(rig.canvas->state().captionStartY, 0.72);
    COMPARE_NEAR(rig.controller->document().captions.y, y, 1e-12);
    QVERIFY(!rig.canvas->painter().inputs().readout);
    rig.release(from + QPointF(0, dy));
    QCOMPARE(rig.undoSteps(), size_t(1));
    // The release happens over an empty part of the frame, where a tap would clear the selection.
    // After a drag it must not be treated as a tap.
    QCOMPARE(rig.controller->primarySelection(), std::optional(SelectionRef::captions()));
}

void TestPreviewCanvas::pressOnNothingStartsNoDrag() {
    Rig rig;
    // The counter shows that no drag was even begun. The press point is as empty as the one in
    // captionDragClamps; the difference is that nothing is selected here that could be dragged.
    const int drags = PreviewCanvas::dragCount();
    rig.drag(QPointF(20, 20), {QPointF(60, 60), QPointF(80, 90)});
    QCOMPARE(PreviewCanvas::dragCount(), drags);
    QCOMPARE(rig.controller->activeGestureKey(), std::nullopt);
    QCOMPARE(rig.undoSteps(), size_t(0));
    QCOMPARE(rig.controller->primarySelection(), std::nullopt);
}

void TestPreviewCanvas::dragOfAnItemThatWentAwayWritesNothing() {
    Rig rig;
    rig.controller->select(imageRef(QStringLiteral("img")));
    rig.press(QPointF(135, 250));
    rig.moveTo(QPointF(160, 250));
    ReelDocument d = rig.controller->document();
    d.images.erase(d.images.begin());  // img
    rig.controller->commitFromDocument(d);
    // Counted after the removal, so that only a write by the next move could change the number.
    const size_t steps = rig.undoSteps();
    // The pointer puts the vanished image's centre at 31 and its left side 4 px from the edge,
    // within snapping reach. That the guide still appears shows that the drag uses the box from
    // its start, not one looked up in the document.
    rig.moveTo(QPointF(31, 250));
    QCOMPARE(rig.undoSteps(), steps);
    QCOMPARE(rig.controller->document().images.size(), size_t(1));
    QCOMPARE(rig.controller->document().images[0].id, QStringLiteral("small"));
    // The guides of the drag still follow the pointer; the release ends it as usual.
    QCOMPARE(rig.canvas->state().verticalGuides, std::vector<double>{0});
    rig.release(QPointF(31, 250));
    QCOMPARE(rig.controller->activeGestureKey(), std::nullopt);
}

// ---- the painter ----

void TestPreviewCanvas::painterPixels() {
    CanvasHandlesPainter::Inputs in;
    in.frameRect = kFrameRect;
    in.box = CanvasBox{QPointF(135, 240), QSizeF(100, 60), 30};
    // Taken from the real placement rule, so the handle is painted where the canvas would put it.
    // With the box turned by 30 degrees it lies 30 + 26 = 56 px from the centre, at about (107,
    // 288.5).
    in.rotationHandle = rotationHandlePoint(*in.box, kFrameRect, kArea);
    in.verticalGuides = {100};
    in.horizontalGuides = {400};
    const QImage image = paintOf(CanvasHandlesPainter(in));
    const QPoint origin = kFrameRect.topLeft().toPoint();

    // Guides: opaque, one pixel wide, over the frame's whole extent and no further.
    for (int y : {0, 100, int(kH) - 1}) QCOMPARE(image.pixel(origin + QPoint(100, y)), CanvasHandlesPainter::kGuideColour);
    QCOMPARE(qAlpha(image.pixel(origin + QPoint(102, 100))), 0);
    QCOMPARE(qAlpha(image.pixel(origin + QPoint(100, -2))), 0);
    for (int x : {0, 50, int(kW) - 1}) QCOMPARE(image.pixel(origin + QPoint(x, 400)), CanvasHandlesPainter::kGuideColour);

    // A white corner circle of radius 5 on each rotated corner, nothing 8 px out along the edge's
    // outward diagonal.
    const CanvasBox& box = *in.box;
    for (const QPointF& corner : box.corners()) {
        const QPoint at = (corner + kFrameRect.topLeft()).toPoint();
        QCOMPARE(image.pixel(at + QPoint(0, 3)), qRgba(255, 255, 255, 255));
        QCOMPARE(image.pixel(at + QPoint(-3, 0)), qRgba(255, 255, 255, 255));
        const QPointF out = (corner - box.centre) / std::hypot(corner.x() - box.centre.x(), corner.y() - box.centre.y());
        QCOMPARE(qAlpha(image.pixel((corner + kFrameRect.topLeft() + out * 8).toPoint())), 0);
    }
    // The box's edge midpoint carries the white stroke; its inside stays clear.
    const QPointF topMid = box.toCanvas(QPointF(0, -30)) + kFrameRect.topLeft();
    QVERIFY(qAlpha(image.pixel(topMid.toPoint())) > 0);
    QCOMPARE(qAlpha(image.pixel((box.centre + kFrameRect.topLeft()).toPoint())), 0);

    // The rotation handle: a white disc of radius 11 with a dark glyph in its middle.
    const QPointF handle = *in.rotationHandle + kFrameRect.topLeft();
    QCOMPARE(image.pixel((handle + QPointF(9, 0)).toPoint()), qRgba(255, 255, 255, 255));
    QCOMPARE(qAlpha(image.pixel((handle + QPointF(13.5, 0)).toPoint())), 0);
    int dark = 0;
    // The square reaches 9.9 px from the handle's centre at its corners and so stays within the
    // white disc of radius 11. Opaque dark pixels in it are the glyph's. Only a minimum is asked
    // for, because the exact count depends on antialiasing.
    for (int dy = -7; dy <= 7; ++dy) {
        for (int dx = -7; dx <= 7; ++dx) {
            const QRgb p = image.pixel((handle + QPointF(dx, dy)).toPoint());
            if (qAlpha(p) == 255 && qGray(p) < 100) ++dark;
        }
    }
    QVERIFY2(dark >= 6, qPrintable(QStringLiteral("%1 dark glyph pixels").arg(dark)));

    // Without a box: no handles, the guides only.
    CanvasHandlesPainter::Inputs guidesOnly = in;
    guidesOnly.box.reset();
    guidesOnly.rotationHandle.reset();
    // A readout is placed relative to the box, and here there is none. Painting still has to go
    // through and leave the guides as they were.
    guidesOnly.readout = QStringLiteral("90°");
    const QImage bare = paintOf(CanvasHandlesPainter(guidesOnly));
    QCOMPARE(qAlpha(bare.pixel((box.corners()[0] + kFrameRect.topLeft()).toPoint())), 0);
    QCOMPARE(qAlpha(bare.pixel(handle.toPoint())), 0);
    QCOMPARE(bare.pixel(origin + QPoint(100, 200)), CanvasHandlesPainter::kGuideColour);
}

void TestPreviewCanvas::readoutPill_data() {
    QTest::addColumn<QPointF>("centre");
    // Above the box the pill's lower end is 14 px over the top side, so it needs about 22 px plus
    // the text height. With the box's top at 0 the 40 px margin has room for that; with the top at
    // -35 it has not, and the pill moves inside.
    QTest::addColumn<bool>("above");
    // A 100 x 60 box; the area's top is at frame y -40.
    QTest::newRow("room above: over the box") << QPointF(135, 240) << true;
    QTest::newRow("near the frame's top, room in the margin") << QPointF(135, 30) << true;
    QTest::newRow("at the area's top: inside the box") << QPointF(135, -5) << false;
}

void TestPreviewCanvas::readoutPill() {
    QFETCH(QPointF, centre);
    QFETCH(bool, above);
    const QString text = QStringLiteral("150 %");
    CanvasHandlesPainter::Inputs in;
    in.frameRect = kFrameRect;
    in.box = CanvasBox{centre, QSizeF(100, 60), 0};
    in.readout = text;
    const QImage image = paintOf(CanvasHandlesPainter(in));

    const QSizeF textSize = readoutTextSize(text);
    const double top = centre.y() - 30;
    // The pill's centre line, as the readout's placement rule puts it.
    const double pillCentreY = above ? top - 18 - textSize.height() / 2 : top + textSize.height();
    const QPointF offset = kFrameRect.topLeft();
    // Inside the 8 px padding left of the text: the pill's black at 70 %.
    const double padX = centre.x() - textSize.width() / 2 - 4;
    QVERIFY(isPillColour(image.pixel((QPointF(padX, pillCentreY) + offset).toPoint())));
    // The pill is text width + 16 wide: nothing 3 px beyond its left end.
    const double pillLeft = centre.x() - textSize.width() / 2 - 8;
    QCOMPARE(qAlpha(image.pixel((QPointF(pillLeft - 3, pillCentreY) + offset).toPoint())), 0);
    // Text height + 8 high: nothing 3 px below it.
    const double pillBottom = pillCentreY + (textSize.height() + 8) / 2;
    QCOMPARE(qAlpha(image.pixel((QPointF(centre.x(), pillBottom + 3) + offset).toPoint())), 0);
    // Together with the probe before, this fixes the pill's lower end from both sides. 1.5 px
    // above the end is still in the 4 px padding under the text, so no glyph can disturb the
    // colour.
    QVERIFY(isPillColour(image.pixel((QPointF(centre.x(), pillBottom - 1.5) + offset).toPoint())));
    // White text in the middle.
    bool white = false;
    // Searches seven rows around the pill's centre line across the text's width and stops at the
    // first nearly white pixel. The limit of 230 instead of 255 allows for thin antialiased
    // strokes. Untouched pixels read as black and cannot pass.
    for (int dx = -int(textSize.width() / 2); dx < int(textSize.width() / 2) && !white; ++dx) {
        for (int dy = -3; dy <= 3 && !white; ++dy) {
            const QRgb p = image.pixel((QPointF(centre.x() + dx, pillCentreY + dy) + offset).toPoint());
            white = qRed(p) > 230 && qGreen(p) > 230 && qBlue(p) > 230;
        }
    }
    QVERIFY(white);
}

void TestPreviewCanvas::repaintsOnlyWhenAnInputDiffers() {
    CanvasHandlesPainter::Inputs in;
    in.frameRect = kFrameRect;
    in.box = CanvasBox{QPointF(135, 240), QSizeF(100, 60), 0};
    in.rotationHandle = QPointF(135, 296);
    const CanvasHandlesPainter base(in);
    QVERIFY(!CanvasHandlesPainter(in).shouldRepaint(base));
    // Each variant starts again from the unchanged inputs, so a repaint can be put down to the one
    // field that differs.
    CanvasHandlesPainter::Inputs changed = in;
    changed.box->rotation = 1;
    QVERIFY(CanvasHandlesPainter(changed).shouldRepaint(base));
    changed = in;
    changed.verticalGuides = {0};
    QVERIFY(CanvasHandlesPainter(changed).shouldRepaint(base));
    changed = in;
    changed.readout = QStringLiteral("4°");
    QVERIFY(CanvasHandlesPainter(changed).shouldRepaint(base));
    changed = in;
    changed.frameRect.translate(1, 0);
    QVERIFY(CanvasHandlesPainter(changed).shouldRepaint(base));

    // The canvas asks for a repaint when the selection's box changes, not on an edit elsewhere.
    Rig rig;
    // Attached after the rig is built, so whatever the first setInputs call emitted is not
    // counted.
    QSignalSpy repaints(rig.canvas.get(), &PreviewCanvas::repaintNeeded);
    rig.controller->select(imageRef(QStringLiteral("img")));
    QCOMPARE(repaints.count(), 1);
    ReelDocument d = rig.controller->document();
    d.images[1].x = 0.3;  // "small", not selected
    rig.controller->commitFromDocument(d);
    QCOMPARE(repaints.count(), 1);
    // The same values again must stay silent. The next call moves the frame by 5 px, which shifts
    // everything that is drawn, and that brings the second signal.
    rig.canvas->setInputs(kPlayhead, kFrameRect, {}, kArea);
    QCOMPARE(repaints.count(), 1);
    rig.canvas->setInputs(kPlayhead, kFrameRect.translated(0, 5), {}, kArea);
    QCOMPARE(repaints.count(), 2);
}

// Supplies the program's main function for this class. The moc output included after it is needed
// because the Q_OBJECT class is declared in a source file and not in a header.
CUTLOOM_TEST_MAIN(TestPreviewCanvas)
#include "tst_preview_canvas.moc"
