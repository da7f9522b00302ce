// The crop frame overlay and the two-face overlay over a 400 x 300 video area: what each mode draws
// (probed pixel by pixel over a grey picture), the labels, dragging the frame with the mouse as the
// workspace does (store the new centre, set the input again), the cursor, when the overlay repaints,
// and the two-face windows, which never take the mouse.

#include "app/l10n/localizations.h"
#include "app/projects/crop_frame_overlay.h"
#include "tests/support/test_environment.h"

#include <QMouseEvent>
#include <QPainter>
#include <memory>

using namespace cutloom;

// Probes two overlay widgets from the outside: their public rectangles, the pixels they draw over
// a plain grey picture, and their answers to synthetic mouse events. Most tests build a Host
// through makeHost, feed the overlay with setInput, then either render it into an image and sample
// grey levels, or show the window and send events. Expected positions come from a 400 x 300 area
// holding a 1920 x 1080 source, so a change of those sizes shifts the hard-coded probe points. The
// metatype declarations let modes, aspects and optional labels travel through QTest data columns,
// which store their values as QVariant.
Q_DECLARE_METATYPE(ReframeMode)
Q_DECLARE_METATYPE(ReelAspect)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The probe coordinates in the tests are worked out for this size. The source is scaled by min(400
// / 1920, 300 / 1080) = 0.2083, which gives 400 x 225 with bars of 37.5 px above and below.
constexpr int kWidth = 400;
constexpr int kHeight = 300;
constexpr int kPicture = 128;   // the grey of the test picture
// 128 x (1 - 0.55) = 57.6, rounded to 58.
constexpr int kDarkened = 58;   // that grey under black at 55 %
// 128 x (1 - 0.54) = 58.9, rounded to 59.
constexpr int kChip = 59;       // that grey under black at 54 %
// A 16:9 source in the area: 400 x 225 from y 37.5. A centred 9:16 window: x 136.72 to 263.28.
const double kFreeWidth = 1 - 81.0 / 256.0;
// As a fraction of the picture's width: 0.68359 of it is free beside the window, so a centred
// window starts at 0.34180, which is 136.72 px of 400.
const double kCentredLeft = kFreeWidth / 2;

// The top widget of a test: a localisation scope in English and the overlay filling it.
struct Host {
    // Owns the whole widget tree. The overlay pointer below is a plain child of this root and is
    // valid only as long as the Host lives.
    std::unique_ptr<QWidget> root;
    QWidget* overlay = nullptr;
};

// The overlay is created before any test shows the root, so showing the root shows it too. No
// layout is involved: the geometry is set by hand to fill the root exactly, which makes overlay
// coordinates equal to root coordinates.
template <typename Overlay>
Host makeHost(Qt::LayoutDirection direction = Qt::LeftToRight) {
    Host host;
    host.root = std::make_unique<QWidget>();
    // The scope is a child of the root and gets its locale before the overlay exists, so the
    // overlay finds English from the start.
    auto* scope = new LocalizationScope(host.root.get());
    scope->setLocale(AppLocale{QStringLiteral("en"), QString(), QString()});
    host.root->setLayoutDirection(direction);
    host.root->resize(kWidth, kHeight);
    host.overlay = new Overlay(host.root.get());
    host.overlay->setGeometry(0, 0, kWidth, kHeight);
    return host;
}

// The overlay drawn over the grey test picture.
QImage render(QWidget* overlay) {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(kPicture, kPicture, kPicture));
    // DrawChildren without DrawWindowBackground keeps Qt from filling the widget's background over
    // the grey picture. The empty region stands for the whole widget, and the widget need not be
    // shown.
    overlay->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// One channel is enough: the picture, the black shade and the white lines are all neutral, so red,
// green and blue are equal.
int grey(const QImage& image, int x, int y) { return image.pixelColor(x, y).green(); }

// Allows 2 levels for rounding in the blending. A failed QVERIFY2 returns from the enclosing
// function, so the macro belongs directly in a test function; inside a helper it would end just
// the helper. The arguments are evaluated more than once and must have no side effects.
#define EXPECT_GREY(image, x, y, level)                                                                    \
    QVERIFY2(std::abs(grey(image, x, y) - (level)) <= 2,                                                    \
             qPrintable(QStringLiteral("pixel %1,%2 is %3, not %4").arg(x).arg(y).arg(grey(image, x, y)).arg(level)))

bool close(double a, double b) { return std::abs(a - b) < 1e-6; }

// Compares the edges as doubles, since a window edge such as 136.72 falls between pixels. It
// returns from the caller on failure, as EXPECT_GREY does.
#define EXPECT_RECT(actual, l, t, w, h)                                                                      \
    QVERIFY2(close((actual).left(), l) && close((actual).top(), t) && close((actual).width(), w) &&            \
                 close((actual).height(), h),                                                               \
             qPrintable(QStringLiteral("(%1, %2, %3 x %4)")                                                 \
                            .arg((actual).left()).arg((actual).top()).arg((actual).width()).arg((actual).height())))

// Whether the box holds both chip-dark and near-white (text) pixels.
bool holdsChip(const QImage& image, const QRect& box) {
    // Both kinds of pixel are required, because the dark level alone would also match the darkened
    // picture (58 against 59).
    bool dark = false, text = false;
    // QRect::bottom() and right() are the last row and column inside the rectangle, so the loops
    // include them.
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const int g = grey(image, x, y);
            dark = dark || std::abs(g - kChip) <= 3;
            text = text || g > 220;
        }
    }
    return dark && text;
}

// A 1920 x 1080 source with the crop centre and aspect left at their defaults. Whether onMove is
// set matters even when it does nothing: the manual mode can be dragged with it and cannot without
// it. An empty label leaves the text to the overlay.
CropFrameOverlay::Input input(ReframeMode mode, bool withMove, std::optional<QString> label = std::nullopt) {
    CropFrameOverlay::Input in;
    in.sourceWidth = 1920;
    in.sourceHeight = 1080;
    in.mode = mode;
    if (withMove) in.onMove = [](double, double) {};
    in.label = std::move(label);
    return in;
}

// A widget that notes the mouse presses that reach it.
class PressRecorder : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// Counts the paint events delivered to the widget it is installed on. Returning false lets each
// event go on to the widget, so it still draws normally.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

}  // namespace

// QTest runs initTestCase first, then each slot once per row of the slot with the same name and
// the ending _data. Each run builds its own widgets, so no overlay state passes from one row to
// the next.
class TestCropFrameOverlay : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void modes_data();
    void modes();
    void unknownSourceSizeDrawsNothing_data();
    void unknownSourceSizeDrawsNothing();
    void drag_data();
    void drag();
    void cursor_data();
    void cursor();
    void repaintsOnlyOnChange_data();
    void repaintsOnlyOnChange();
    void faceWindows_data();
    void faceWindows();
    void faceOverlayIgnoresTheMouse();
    void faceOverlayWithoutSourceSizeDrawsNothing();
};

void TestCropFrameOverlay::initTestCase() {
    // The enumeration display names come from the process-wide catalogue.
    setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("en")));
}

void TestCropFrameOverlay::modes_data() {
    QTest::addColumn<ReframeMode>("mode");
    QTest::addColumn<bool>("withMove");
    QTest::addColumn<std::optional<QString>>("label");
    QTest::addColumn<bool>("rightToLeft");
    QTest::addColumn<bool>("draggable");
    QTest::addColumn<bool>("framed");
    QTest::addColumn<QString>("shown");
    const std::optional<QString> none;
    // The hint to drag appears with the overlay's own label in the modes that can be dragged. The
    // manual mode without a move action falls back to the bare "9:16".
    const QString drag = QStringLiteral("9:16 • drag to position");
    QTest::newRow("center") << ReframeMode::center << true << none << false << false << true << "9:16";
    QTest::newRow("manual") << ReframeMode::manual << true << none << false << true << true << drag;
    QTest::newRow("manual, right to left") << ReframeMode::manual << true << none << true << true << true << drag;
    QTest::newRow("manual without a move action") << ReframeMode::manual << false << none << false << false << true
                                                  << "9:16";
    // A given label replaces the whole text, drag hint included, while the frame stays draggable.
    QTest::newRow("autoFace with a label") << ReframeMode::autoFace << true << std::optional<QString>("Follows")
                                           << false << true << true << "Follows";
    QTest::newRow("autoFaceMulti") << ReframeMode::autoFaceMulti << true << none << false << true << true << drag;
    QTest::newRow("fitBlur") << ReframeMode::fitBlur << true << none << false << false << false
                             << "Fit + blur • 9:16";
    QTest::newRow("fitBlack ignores a given label") << ReframeMode::fitBlack << false << std::optional<QString>("X")
                                                    << false << false << false << "Fit + black • 9:16";
}

void TestCropFrameOverlay::modes() {
    QFETCH(ReframeMode, mode);
    QFETCH(bool, withMove);
    QFETCH(std::optional<QString>, label);
    QFETCH(bool, rightToLeft);
    QFETCH(bool, draggable);
    QFETCH(bool, framed);
    QFETCH(QString, shown);
    Host host = makeHost<CropFrameOverlay>(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    auto* overlay = static_cast<CropFrameOverlay*>(host.overlay);
    overlay->setInput(input(mode, withMove, label));
    QCOMPARE(overlay->canDrag(), draggable);
    QCOMPARE(overlay->labelText(), shown);
    EXPECT_RECT(overlay->pictureRect(), 0, 37.5, 400, 225);

    const QImage image = render(overlay);
    EXPECT_GREY(image, 200, 10, kPicture);  // the bar above the picture is never touched
    if (framed) {
        // 0.34180 x 400 = 136.72 for the left edge and 400 - 273.44 = 126.56 for the width. The
        // right-to-left row expects the same numbers: the picture and its window are not mirrored.
        EXPECT_RECT(overlay->cropRectPixels(), kCentredLeft * 400, 37.5, 400 - kFreeWidth * 400, 225);
        EXPECT_GREY(image, 20, 150, kDarkened);   // picture, left of the window
        EXPECT_GREY(image, 380, 150, kDarkened);  // picture, right of the window
        EXPECT_GREY(image, 200, 200, kPicture);   // inside the window
        // The window's edges lie at x 136.72 and 263.28 and y 262.5. The border probes take the
        // first whole pixel inside each edge (137, 262 and 261), where no partial coverage softens
        // the white.
        EXPECT_GREY(image, 137, 200, 255);        // left border
        EXPECT_GREY(image, 262, 200, 255);        // right border
        EXPECT_GREY(image, 200, 261, 255);        // bottom border
        EXPECT_GREY(image, 10, 18, kPicture);     // no corner chip
        // The box starts about 6 px inside the window's top left corner (136.72 + 6, 37.5 + 6), in
        // both layout directions.
        QVERIFY(holdsChip(image, QRect(143, 44, 110, 18)));
    } else {
        // The fit modes show the whole picture, so there is no window, and the probes below find
        // nothing darkened and no border.
        QVERIFY(overlay->cropRectPixels().isEmpty());
        EXPECT_GREY(image, 20, 150, kPicture);
        EXPECT_GREY(image, 137, 200, kPicture);
        // This chip is placed from the corner of the overlay, not of the picture. It therefore
        // lies on the upper bar, which ends at y 37.5, and to the left of the bar probe at x 200.
        EXPECT_GREY(image, 10, 18, kChip);  // the corner chip, 8 px in
        EXPECT_GREY(image, 5, 18, kPicture);
        QVERIFY(holdsChip(image, QRect(8, 8, 150, 20)));
    }
}

// One unusable dimension is enough, whether zero or negative, in framed and fit modes alike.
void TestCropFrameOverlay::unknownSourceSizeDrawsNothing_data() {
    QTest::addColumn<int>("sourceWidth");
    QTest::addColumn<int>("sourceHeight");
    QTest::addColumn<ReframeMode>("mode");
    QTest::newRow("0 x 0") << 0 << 0 << ReframeMode::manual;
    QTest::newRow("width 0") << 0 << 1080 << ReframeMode::center;
    QTest::newRow("height 0") << 1920 << 0 << ReframeMode::autoFace;
    QTest::newRow("negative width, fit mode") << -5 << 1080 << ReframeMode::fitBlur;
}

void TestCropFrameOverlay::unknownSourceSizeDrawsNothing() {
    QFETCH(int, sourceWidth);
    QFETCH(int, sourceHeight);
    QFETCH(ReframeMode, mode);
    Host host = makeHost<CropFrameOverlay>();
    auto* overlay = static_cast<CropFrameOverlay*>(host.overlay);
    CropFrameOverlay::Input in = input(mode, true);
    in.sourceWidth = sourceWidth;
    in.sourceHeight = sourceHeight;
    overlay->setInput(in);
    // Filled exactly as render() fills its image, so the comparison is pixel for pixel, without
    // the tolerance of EXPECT_GREY.
    QImage blank(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    blank.fill(QColor(kPicture, kPicture, kPicture));
    QCOMPARE(render(overlay), blank);
    // The input does carry a move action and a mode, yet without a source size there is no window
    // to drag and no label to show.
    QVERIFY(!overlay->canDrag());
    QVERIFY(overlay->labelText().isEmpty());
}

void TestCropFrameOverlay::drag_data() {
    QTest::addColumn<ReframeMode>("mode");
    QTest::addColumn<ReelAspect>("aspect");
    QTest::addColumn<QSize>("source");
    QTest::addColumn<bool>("ownerStores");
    QTest::addColumn<bool>("rightToLeft");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QList<QPoint>>("moves");
    QTest::addColumn<QList<QPointF>>("calls");
    const QSize landscape(1920, 1080);
    const QPoint centre(200, 150);
    // 20 px over a 400 px wide picture: 0.05 of it.
    const double once = (kCentredLeft + 0.05) / kFreeWidth;
    // After 40 px in all: (0.34180 + 0.1) / 0.68359 = 0.6463.
    const double twice = (kCentredLeft + 0.1) / kFreeWidth;
    QTest::newRow("manual, two steps, the owner stores")
        << ReframeMode::manual << ReelAspect::portrait9x16 << landscape << true << false << centre
        << QList<QPoint>{{220, 150}, {240, 150}} << QList<QPointF>{{once, 0.5}, {twice, 0.5}};
    // A move counts from the previous mouse point and is added to the window of the current input.
    // With nothing stored the window stays centred, so the second 20 px give 0.5731 again rather
    // than 0.6463.
    QTest::newRow("each step from the window as last built")
        << ReframeMode::manual << ReelAspect::portrait9x16 << landscape << false << false << centre
        << QList<QPoint>{{220, 150}, {240, 150}} << QList<QPointF>{{once, 0.5}, {once, 0.5}};
    QTest::newRow("autoFace") << ReframeMode::autoFace << ReelAspect::portrait9x16 << landscape << true << false
                              << centre << QList<QPoint>{{220, 150}} << QList<QPointF>{{once, 0.5}};
    QTest::newRow("autoFaceMulti, to the left")
        << ReframeMode::autoFaceMulti << ReelAspect::portrait9x16 << landscape << true << false << centre
        << QList<QPoint>{{180, 150}} << QList<QPointF>{{(kCentredLeft - 0.05) / kFreeWidth, 0.5}};
    QTest::newRow("right to left moves the same way")
        << ReframeMode::manual << ReelAspect::portrait9x16 << landscape << true << true << centre
        << QList<QPoint>{{220, 150}, {240, 150}} << QList<QPointF>{{once, 0.5}, {twice, 0.5}};
    // The window is as high as the picture, so there is no free height and y stays 0.5. The move
    // is still reported, with x unchanged.
    QTest::newRow("up and down do nothing on a full-height window")
        << ReframeMode::manual << ReelAspect::portrait9x16 << landscape << true << false << centre
        << QList<QPoint>{{200, 190}} << QList<QPointF>{{0.5, 0.5}};
    // 199 px are 0.4975 of the width. The left edge would come to 0.8393, beyond the free 0.6836,
    // so the centre is held at 1.
    QTest::newRow("past the right edge") << ReframeMode::manual << ReelAspect::portrait9x16 << landscape << true
                                         << false << centre << QList<QPoint>{{399, 150}} << QList<QPointF>{{1, 0.5}};
    // The picture is now 168.75 x 300 and the window takes its full width and 81/256 of its
    // height. The 30 px sideways are dropped, and 15 of 300 px down are 0.05, which gives y =
    // 0.5731.
    QTest::newRow("a wide reel on a tall source moves up and down")
        << ReframeMode::manual << ReelAspect::landscape16x9 << QSize(1080, 1920) << true << false << centre
        << QList<QPoint>{{230, 165}} << QList<QPointF>{{0.5, (kCentredLeft + 15.0 / 300) / kFreeWidth}};
    // Source and reel have the same shape, so there is no free space on either axis. The expected
    // 0.5 stands where the division would be 0 / 0.
    QTest::newRow("a window covering the picture reports the middle")
        << ReframeMode::manual << ReelAspect::portrait9x16 << QSize(1080, 1920) << true << false << centre
        << QList<QPoint>{{230, 170}} << QList<QPointF>{{0.5, 0.5}};
    // x 20 is left of the window's edge at 136.72, so the press starts no drag and the following
    // move reports nothing.
    QTest::newRow("a press outside the window drags nothing")
        << ReframeMode::manual << ReelAspect::portrait9x16 << landscape << true << false << QPoint(20, 150)
        << QList<QPoint>{{60, 150}} << QList<QPointF>{};
    // This row and the next do have a move action set by the test, so it is the mode alone that
    // prevents the drag.
    QTest::newRow("center does not drag") << ReframeMode::center << ReelAspect::portrait9x16 << landscape << true
                                          << false << centre << QList<QPoint>{{220, 150}} << QList<QPointF>{};
    QTest::newRow("fitBlur does not drag") << ReframeMode::fitBlur << ReelAspect::portrait9x16 << landscape << true
                                           << false << centre << QList<QPoint>{{220, 150}} << QList<QPointF>{};
}

void TestCropFrameOverlay::drag() {
    QFETCH(ReframeMode, mode);
    QFETCH(ReelAspect, aspect);
    QFETCH(QSize, source);
    QFETCH(bool, ownerStores);
    QFETCH(bool, rightToLeft);
    QFETCH(QPoint, press);
    QFETCH(QList<QPoint>, moves);
    QFETCH(QList<QPointF>, calls);
    Host host = makeHost<CropFrameOverlay>(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    auto* overlay = static_cast<CropFrameOverlay*>(host.overlay);
    host.root->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.root.get()));

    // The workspace's part: store the centre and build the overlay again with a new move action.
    QList<QPointF> received;
    std::function<void(double, double)> store = [&](double x, double y) {
        // Recorded before the early return, so calls are counted in the rows where the owner
        // stores nothing too.
        received.append(QPointF(x, y));
        if (!ownerStores) return;
        CropFrameOverlay::Input next = overlay->input();
        next.cropX = x;
        next.cropY = y;
        // This runs while the overlay is calling the previous action, and setInput hands it a new
        // one. The action holds just a reference to store, which lives in the test function, so
        // replacing it does not destroy the code being run.
        next.onMove = [&store](double a, double b) { store(a, b); };
        overlay->setInput(std::move(next));
    };
    // Built without the empty move action because the recording one is set below.
    CropFrameOverlay::Input in = input(mode, false);
    in.aspect = aspect;
    in.sourceWidth = source.width();
    in.sourceHeight = source.height();
    in.onMove = [&store](double a, double b) { store(a, b); };
    overlay->setInput(in);

    QTest::mousePress(overlay, Qt::LeftButton, Qt::NoModifier, press);
    for (const QPoint& point : moves) QTest::mouseMove(overlay, point);
    // Released at the last move's point, so the release itself adds no distance that could be
    // reported.
    QTest::mouseRelease(overlay, Qt::LeftButton, Qt::NoModifier, moves.isEmpty() ? press : moves.last());
    // After the release, moving the mouse reports nothing more.
    QTest::mouseMove(overlay, QPoint(100, 100));

    // Checked first because the loop indexes both lists by the same position; a mismatch ends the
    // test here.
    QCOMPARE(received.size(), calls.size());
    for (qsizetype i = 0; i < calls.size(); ++i) {
        QVERIFY2(std::abs(received[i].x() - calls[i].x()) < 1e-4 && std::abs(received[i].y() - calls[i].y()) < 1e-4,
                 qPrintable(QStringLiteral("call %1: (%2, %3)").arg(i).arg(received[i].x()).arg(received[i].y())));
    }
    // Confirms that the last reported centre reached the overlay's input and was kept there
    // unchanged. Rows without calls have no last value to compare.
    if (ownerStores && !calls.isEmpty()) {
        QCOMPARE(overlay->input().cropX, calls.last().x());
        QCOMPARE(overlay->input().cropY, calls.last().y());
    }
}

void TestCropFrameOverlay::cursor_data() {
    QTest::addColumn<ReframeMode>("mode");
    QTest::addColumn<bool>("withMove");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("shape");
    QTest::newRow("manual, over the window") << ReframeMode::manual << true << QPoint(200, 200)
                                             << int(Qt::SizeAllCursor);
    QTest::newRow("manual, beside the window") << ReframeMode::manual << true << QPoint(20, 150)
                                               << int(Qt::ArrowCursor);
    QTest::newRow("manual without a move action") << ReframeMode::manual << false << QPoint(200, 200)
                                                  << int(Qt::ArrowCursor);
    QTest::newRow("center, over the window") << ReframeMode::center << true << QPoint(200, 200)
                                             << int(Qt::ArrowCursor);
}

void TestCropFrameOverlay::cursor() {
    QFETCH(ReframeMode, mode);
    QFETCH(bool, withMove);
    QFETCH(QPoint, point);
    QFETCH(int, shape);
    Host host = makeHost<CropFrameOverlay>();
    auto* overlay = static_cast<CropFrameOverlay*>(host.overlay);
    host.root->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.root.get()));
    overlay->setInput(input(mode, withMove));
    // A hover with no button down, as the window system sends it.
    const auto hover = [overlay](QPoint at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), overlay->mapToGlobal(QPointF(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        // QApplication drops a move with no button down for a widget without mouse tracking, so
        // the overlay must have tracking on for its cursor to follow the pointer.
        QCoreApplication::sendEvent(overlay, &move);
    };
    // Starts beside the window, so the cursor over the window has to come from a change on the
    // second hover and not from an initial state.
    hover(QPoint(20, 150));
    hover(point);
    QCOMPARE(int(overlay->cursor().shape()), shape);
}

void TestCropFrameOverlay::repaintsOnlyOnChange_data() {
    // The number selects a case in the switch of the test; 0 changes nothing but the move action.
    QTest::addColumn<int>("change");
    QTest::addColumn<int>("paints");
    QTest::newRow("the same input with another move action") << 0 << 0;
    QTest::newRow("crop x") << 1 << 1;
    // Two std::function objects cannot be compared, but an empty one can be told from a set one.
    // Dropping the action ends dragging and alters the label, so it has to repaint, while swapping
    // one action for another does not.
    QTest::newRow("move action dropped") << 2 << 1;
    QTest::newRow("label") << 3 << 1;
    QTest::newRow("aspect") << 4 << 1;
    QTest::newRow("source height") << 5 << 1;
}

void TestCropFrameOverlay::repaintsOnlyOnChange() {
    QFETCH(int, change);
    QFETCH(int, paints);
    Host host = makeHost<CropFrameOverlay>();
    auto* overlay = static_cast<CropFrameOverlay*>(host.overlay);
    const CropFrameOverlay::Input first = input(ReframeMode::manual, true);
    overlay->setInput(first);
    host.root->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.root.get()));
    // Lets the paints caused by showing the window finish before the counter is installed;
    // otherwise they would be counted as reactions to the change.
    QCoreApplication::processEvents();
    PaintCounter counter;
    overlay->installEventFilter(&counter);
    CropFrameOverlay::Input next = first;
    int moved = 0;
    // Unlike the action in the first input, this one counts its calls, which shows later which of
    // the two the overlay holds.
    next.onMove = [&moved](double, double) { ++moved; };
    switch (change) {
    case 1: next.cropX = 0.2; break;
    case 2: next.onMove = nullptr; break;
    case 3: next.label = QStringLiteral("Here"); break;
    case 4: next.aspect = ReelAspect::square1x1; break;
    case 5: next.sourceHeight = 1000; break;
    default: break;
    }
    overlay->setInput(next);
    // A widget's update() merely schedules a paint, so the event loop has to run before the count
    // is read.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, paints);
    if (change == 0) {
        // The new move action was taken even without a repaint.
        QTest::mousePress(overlay, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
        QTest::mouseMove(overlay, QPoint(210, 150));
        QTest::mouseRelease(overlay, Qt::LeftButton, Qt::NoModifier, QPoint(210, 150));
        // One move gives one call; the press and the release report nothing themselves.
        QCOMPARE(moved, 1);
    }
}

void TestCropFrameOverlay::faceWindows_data() {
    QTest::addColumn<bool>("rightToLeft");
    QTest::newRow("left to right") << false;
    QTest::newRow("right to left") << true;
}

void TestCropFrameOverlay::faceWindows() {
    QFETCH(bool, rightToLeft);
    Host host = makeHost<FaceCropOverlay>(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    auto* overlay = static_cast<FaceCropOverlay*>(host.overlay);
    // The two rectangles are fractions of the picture, not of the overlay. The second becomes x
    // 0.5 x 400 = 200, y 37.5 + 0.25 x 225 = 93.75, width 100 and height 112.5. Both rows expect
    // the same places, so right-to-left layout does not swap the windows.
    overlay->setInput(1920, 1080, QRectF(0, 0, 0.5, 1), QRectF(0.5, 0.25, 0.25, 0.5));
    EXPECT_RECT(overlay->pictureRect(), 0, 37.5, 400, 225);
    EXPECT_RECT(overlay->upperRectPixels(), 0, 37.5, 200, 225);
    EXPECT_RECT(overlay->lowerRectPixels(), 200, 93.75, 100, 112.5);

    const QImage image = render(overlay);
    EXPECT_GREY(image, 350, 150, kDarkened);  // beside both windows
    EXPECT_GREY(image, 250, 80, kDarkened);   // above the lower panel's window
    EXPECT_GREY(image, 100, 200, kPicture);   // inside the upper panel's window
    EXPECT_GREY(image, 250, 180, kPicture);   // inside the lower panel's window
    EXPECT_GREY(image, 350, 20, kPicture);    // the bar above the picture
    EXPECT_GREY(image, 0, 200, 255);          // upper window, left border
    // The windows touch at x 200, so pixel 199 belongs to the upper panel's right border and pixel
    // 200 to the lower panel's left border.
    EXPECT_GREY(image, 199, 200, 255);        // upper window, right border
    EXPECT_GREY(image, 200, 200, 255);        // lower window, left border
    EXPECT_GREY(image, 299, 150, 255);        // lower window, right border
    // Each window carries its own chip about 6 px inside its top left corner: (6, 43.5) here and
    // (206, 99.75) for the next box.
    QVERIFY(holdsChip(image, QRect(6, 44, 120, 18)));
    QVERIFY(holdsChip(image, QRect(206, 100, 90, 18)));
}

void TestCropFrameOverlay::faceOverlayIgnoresTheMouse() {
    // The recorder is the parent, so a press that passes through the overlay is counted there.
    auto root = std::make_unique<PressRecorder>();
    root->resize(kWidth, kHeight);
    auto* overlay = new FaceCropOverlay(root.get());
    overlay->setGeometry(0, 0, kWidth, kHeight);
    overlay->setInput(1920, 1080, QRectF(0, 0, 0.5, 1), QRectF(0.5, 0, 0.5, 1));
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    // Through the window, as a real click comes: the widget under the pointer is the one below.
    QCOMPARE(root->childAt(QPoint(100, 150)), nullptr);
    // Sent to the native window, which exists once the root is shown, so Qt picks the receiving
    // widget itself. A click sent straight to the overlay would skip that choice.
    QTest::mouseClick(root->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 150));
    QCOMPARE(root->presses, 1);
}

void TestCropFrameOverlay::faceOverlayWithoutSourceSizeDrawsNothing() {
    Host host = makeHost<FaceCropOverlay>();
    auto* overlay = static_cast<FaceCropOverlay*>(host.overlay);
    // Both windows are valid fractions; the missing source size alone must keep the overlay from
    // drawing and leave its rectangles empty.
    overlay->setInput(0, 0, QRectF(0, 0, 0.5, 1), QRectF(0.5, 0, 0.5, 1));
    QImage blank(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    blank.fill(QColor(kPicture, kPicture, kPicture));
    QCOMPARE(render(overlay), blank);
    QVERIFY(overlay->upperRectPixels().isEmpty());
}

CUTLOOM_TEST_MAIN(TestCropFrameOverlay)
#include "tst_crop_frame_overlay.moc"
