// The transition view: B's opacity function at known points, the shape each type is drawn by, and
// the pictures renderTransition draws, read back pixel by pixel from small frames (A red, B blue,
// or pictures whose colour tells which pixel of which side landed where): the clamped progress,
// the cut's last frame, the colour planes, the horizontal-only blur, the masks of the wipes,
// circles and sweep against the opacity function, the slides, the squeeze and the zoom.

#include "app/editor/preview/transition_view.h"
#include "tests/support/test_environment.h"

#include <QPainter>
#include <QTest>

#include <cmath>
#include <numbers>

using namespace cutloom;

// The enums travel through QTest's data tables, which store each cell by its meta type. The macro
// has to stand at global scope, hence the fully qualified names.
Q_DECLARE_METATYPE(cutloom::TransitionType)
Q_DECLARE_METATYPE(cutloom::TransitionShape)

namespace {

// The size makes the expected numbers whole: a quarter of the way is 16 columns or 9 rows, and
// half of the way is 32 or 18. Changing it moves nearly every probe point below, since those are
// written as plain pixel positions.
constexpr int kW = 64;
constexpr int kH = 36;
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);

// The colours passed in are opaque, so the premultiplied format stores them unchanged and a probe
// can be compared with the plain colour.
QImage solid(const QColor& colour, int w = kW, int h = kH) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// A picture whose pixels say where they came from: red 255 (outgoing) or blue 255 (incoming),
// green = 4 × column, and the other channel = 7 × row.
QImage coded(bool incoming) {
    // The largest codes are 4 × 63 = 252 and 7 × 35 = 245, so both fit a channel. A larger frame
    // would wrap them and make two positions look alike. One column changes the colour by 4 and
    // one row by 7, more than the tolerance of 1 used in slides(), so a picture drawn one pixel
    // off is noticed.
    QImage image(kW, kH, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            image.setPixel(x, y, incoming ? qRgb(7 * y, 4 * x, 255) : qRgb(255, 4 * x, 7 * y));
    return image;
}

// Black on one side of an edge, white on the other: a vertical edge at column 32 or a
// horizontal one at row 18.
QImage edge(bool vertical) {
    // The edge lies between pixels, at x = 32.0 or y = 18.0: index 31 or 17 is still black, and 32
    // or 18 is the first white one. The distances in blurIsHorizontal_data are measured from there
    // to pixel centres.
    QImage image(kW, kH, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            image.setPixel(x, y, (vertical ? x >= 32 : y >= 18) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return image;
}

// Draws one transition over the whole of a fresh frame and hands the frame back for probing. With
// the default pictures, red in a pixel is A's share and blue is B's, while green should not
// appear.
QImage render(TransitionType type, double progress, const QImage& a = solid(kRed),
              const QImage& b = solid(kBlue), int w = kW, int h = kH) {
    QImage frame(w, h, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(0, 255, 0));  // green shows anything left undrawn
    QPainter painter(&frame);
    renderTransition(painter, QRectF(0, 0, w, h), type, progress, a, b);
    // The return value is formed before the local painter is destroyed, so painting has to be
    // ended here, while the painter still has its image.
    painter.end();
    return frame;
}

// The value the opacity function gives for a pixel, taken at the pixel's centre: column 40 of 64
// is asked at u = 40.5 / 64 ≈ 0.633. Sampling at the corner instead would shift the expected value
// by half a pixel, which shows on a steep part of a mask.
double revealAtPixel(TransitionType type, double p, int x, int y, int w = kW, int h = kH) {
    return transitionRevealAt(type, p, (x + 0.5) / w, (y + 0.5) / h, transitionAspect(w, h));
}

// Each channel is judged by itself, so three errors of 2 still pass. Alpha is not compared.
bool near(const QColor& got, const QColor& want, int tolerance = 2) {
    return std::abs(got.red() - want.red()) <= tolerance && std::abs(got.green() - want.green()) <= tolerance &&
           std::abs(got.blue() - want.blue()) <= tolerance;
}

// Decimal red, green and blue for failure messages. A caller that needs a const char* takes
// constData() inside the same expression, while the temporary array is alive.
QByteArray describe(const QColor& c) {
    return QByteArray::number(c.red()) + ',' + QByteArray::number(c.green()) + ',' + QByteArray::number(c.blue());
}

}  // namespace

// QTest pairs each slot with the slot of the same name ending in _data and runs it once per row of
// that table. Slots without a table run once. No state is kept in members, so the order of the
// tests does not matter.
class TstTransitionView : public QObject {
    Q_OBJECT
private slots:
    // Types that look different may share a shape: cut, pixelize and hBlur are all drawn as a mix.
    // What sets cut apart is its opacity function, which jumps at the end, and what sets hBlur
    // apart is its blur sigma; both are tested separately below.
    void shapeOfType_data() {
        QTest::addColumn<TransitionType>("type");
        QTest::addColumn<TransitionShape>("shape");
        QTest::newRow("cut") << TransitionType::cut << TransitionShape::mix;
        QTest::newRow("pixelize") << TransitionType::pixelize << TransitionShape::mix;
        QTest::newRow("hBlur") << TransitionType::hBlur << TransitionShape::mix;
        QTest::newRow("fadeWhite") << TransitionType::fadeWhite << TransitionShape::throughColor;
        QTest::newRow("smoothLeft") << TransitionType::smoothLeft << TransitionShape::horizontal;
        QTest::newRow("wipeUp") << TransitionType::wipeUp << TransitionShape::vertical;
        QTest::newRow("circleClose") << TransitionType::circleClose << TransitionShape::circle;
        QTest::newRow("radial") << TransitionType::radial << TransitionShape::sweep;
        QTest::newRow("slideDown") << TransitionType::slideDown << TransitionShape::slide;
        QTest::newRow("squeeze") << TransitionType::squeeze << TransitionShape::squeeze;
        QTest::newRow("zoomIn") << TransitionType::zoomIn << TransitionShape::zoom;
    }
    void shapeOfType() {
        QFETCH(TransitionType, type);
        QFETCH(TransitionShape, shape);
        QCOMPARE(transitionShapeOf(type), shape);
    }

    // The columns u and v are fractions of the width from the left and of the height from the top,
    // and a is the aspect ratio. The expected value is B's opacity, 0 for A alone and 1 for B
    // alone.
    void revealValues_data() {
        QTest::addColumn<TransitionType>("type");
        QTest::addColumn<double>("p");
        QTest::addColumn<double>("u");
        QTest::addColumn<double>("v");
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("expected");
        // A cut does not cross-fade: B's opacity stays 0 right up to the end and becomes 1 at p =
        // 1.
        QTest::newRow("cut before the end") << TransitionType::cut << 0.99 << 0.5 << 0.5 << 1.0 << 0.0;
        QTest::newRow("cut at the end") << TransitionType::cut << 1.0 << 0.5 << 0.5 << 1.0 << 1.0;
        QTest::newRow("fadeBlack middle") << TransitionType::fadeBlack << 0.5 << 0.5 << 0.5 << 1.0 << 0.0;
        // B appears only in the second half, after the middle frame of pure colour: (0.75 − 0.5) /
        // 0.5 = 0.5.
        QTest::newRow("fadeBlack three quarters") << TransitionType::fadeBlack << 0.75 << 0.5 << 0.5 << 1.0 << 0.5;
        QTest::newRow("smoothLeft middle") << TransitionType::smoothLeft << 0.5 << 0.5 << 0.1 << 1.0 << 0.5;
        // 0.15625 is the smoothstep curve 3t² − 2t³ at t = 0.25: 0.1875 − 0.03125. The same number
        // is checked directly in helpers().
        QTest::newRow("smoothUp quarter") << TransitionType::smoothUp << 0.25 << 0.1 << 0.75 << 1.0 << 0.15625;
        QTest::newRow("circleOpen centre") << TransitionType::circleOpen << 0.5 << 0.5 << 0.5 << 1.78 << 1.0;
        QTest::newRow("circleOpen corner") << TransitionType::circleOpen << 0.5 << 1.0 << 0.0 << 1.78 << 0.0;
        QTest::newRow("circleClose centre") << TransitionType::circleClose << 0.5 << 0.5 << 0.5 << 1.78 << 0.0;
        QTest::newRow("circleClose corner") << TransitionType::circleClose << 0.5 << 0.0 << 1.0 << 1.78 << 1.0;
        // atan2(0, 0.5) = 0 below the centre; at p = 0.7 the edge has moved by 0.5π.
        QTest::newRow("radial below") << TransitionType::radial << 0.5 << 0.5 << 1.0 << 1.0 << 0.0;
        // Right of the centre the angle is atan2(0.5, 0) = π/2 ≈ 1.57. The horizontal offset is
        // the first argument, so angles count from straight down. The value lies past the soft
        // edge, which is 1 radian wide, so B is fully shown.
        QTest::newRow("radial right") << TransitionType::radial << 0.5 << 1.0 << 0.5 << 1.0 << 1.0;
        QTest::newRow("radial below later") << TransitionType::radial << 0.7 << 0.5 << 1.0 << 1.0 << 1.0;
        // At p = 0.5 A keeps half the height about the middle, v from 0.25 to 0.75. So 0.6 is
        // still A, and 0.8 in the next row is already B.
        QTest::newRow("squeeze inside") << TransitionType::squeeze << 0.5 << 0.5 << 0.6 << 1.0 << 0.0;
        QTest::newRow("squeeze outside") << TransitionType::squeeze << 0.5 << 0.5 << 0.8 << 1.0 << 1.0;
        // After a quarter of the slide B covers u from 0 to 0.25, and 0.2 lies inside that.
        QTest::newRow("slideRight left part") << TransitionType::slideRight << 0.25 << 0.2 << 0.5 << 1.0 << 1.0;
        QTest::newRow("zoomIn before middle") << TransitionType::zoomIn << 0.25 << 0.5 << 0.5 << 1.0 << 0.0;
        QTest::newRow("zoomIn three quarters") << TransitionType::zoomIn << 0.75 << 0.5 << 0.5 << 1.0 << 0.5;
    }
    void revealValues() {
        QFETCH(TransitionType, type);
        QFETCH(double, p);
        QFETCH(double, u);
        QFETCH(double, v);
        QFETCH(double, a);
        QFETCH(double, expected);
        QVERIFY2(std::abs(transitionRevealAt(type, p, u, v, a) - expected) < 1e-3,
                 QByteArray::number(transitionRevealAt(type, p, u, v, a)).constData());
    }

    // The small functions at their limits. QCOMPARE compares doubles relative to their size, so an
    // expected 0.0 is met by an exact zero, not by a tiny remainder.
    void helpers() {
        // A height of 0 would divide by zero; the aspect falls back to 1, a square.
        QCOMPARE(transitionAspect(64, 0), 1.0);
        QCOMPARE(transitionAspect(64, 32), 2.0);
        // Distances are scaled so that the frame's corner is at 1, and that is what lets a circle
        // mask run over stops from 0 to 1.
        QCOMPARE(centreDistance(1.0, 1.0, 2.0), 1.0);
        QCOMPARE(centreDistance(0.5, 0.5, 2.0), 0.0);
        QCOMPARE(smoothstep(0, 1, -1), 0.0);
        QCOMPARE(smoothstep(0, 1, 2), 1.0);
        // The input is first brought into the range: 0.5 within 0 … 2 is t = 0.25, which gives
        // 0.15625. Below and above the range the two rows before this one show it held at 0 and 1.
        QCOMPARE(smoothstep(0, 2, 0.5), 0.15625);
        QCOMPARE(transitionProgress(-0.2), 0.0);
        QCOMPARE(transitionProgress(1.3), 1.0);
        // A frame with no height still draws, as if it were square.
        QImage frame(8, 8, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::black);
        QPainter painter(&frame);
        renderTransition(painter, QRectF(0, 0, 8, 0), TransitionType::circleOpen, 0.5, solid(kRed), solid(kBlue));
        painter.end();
        // An area of height 0 covers no pixel, so the call has to come back with the black fill
        // untouched.
        QCOMPARE(frame.pixelColor(4, 4), QColor(Qt::black));
    }

    void zoomScale_data() {
        QTest::addColumn<double>("p");
        QTest::addColumn<double>("scale");
        QTest::newRow("start") << 0.0 << 1.0;
        QTest::newRow("quarter") << 0.25 << 2.0;  // 1 / smoothstep(0.5, 1, 0.75) = 1 / 0.5
        // Here the divisor smoothstep(0.5, 1, 1 − p) has reached 0, and it stays 0 for the rest of
        // the transition. The scale is then 100 instead of an endless value.
        QTest::newRow("middle") << 0.5 << 100.0;
        QTest::newRow("late") << 0.75 << 100.0;
    }
    void zoomScale() {
        QFETCH(double, p);
        QFETCH(double, scale);
        QCOMPARE(zoomOutgoingScale(p), scale);
    }

    // Frames where every pixel shows the same colour.
    void wholeFrame_data() {
        // With one-coloured pictures and a transition that treats the frame evenly, a single
        // expected colour holds for the whole frame. Rows at p = 1 also fit for masks and slides,
        // because B alone is left.
        QTest::addColumn<TransitionType>("type");
        QTest::addColumn<double>("p");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("progress below 0 draws as 0") << TransitionType::fade << -0.2 << kRed;
        QTest::newRow("progress above 1 draws as 1") << TransitionType::fade << 1.3 << kBlue;
        // Taken unclamped, −0.2 would push A to the right by 0.2 × 64 = 12.8 pixels and uncover
        // the left columns.
        QTest::newRow("slide below 0 is A in place") << TransitionType::slideLeft << -0.2 << kRed;
        QTest::newRow("cut before the end") << TransitionType::cut << 0.99 << kRed;
        QTest::newRow("cut at the end") << TransitionType::cut << 1.0 << kBlue;
        // 0.75 × 255 = 191.25 of A's red and 0.25 × 255 = 63.75 of B's blue.
        QTest::newRow("fade") << TransitionType::fade << 0.25 << QColor(191, 0, 64);
        QTest::newRow("pixelize cross-fades") << TransitionType::pixelize << 0.5 << QColor(128, 0, 128);
        QTest::newRow("fadeBlack middle") << TransitionType::fadeBlack << 0.5 << QColor(0, 0, 0);
        QTest::newRow("fadeWhite middle") << TransitionType::fadeWhite << 0.5 << QColor(255, 255, 255);
        // A fades out over the first half, so at p = 0.25 half of its red is left over black. The
        // next row mirrors this: at p = 0.75 half white and half blue give (128, 128, 255).
        QTest::newRow("fadeBlack early") << TransitionType::fadeBlack << 0.25 << QColor(128, 0, 0);
        QTest::newRow("fadeWhite late") << TransitionType::fadeWhite << 0.75 << QColor(128, 128, 255);
        QTest::newRow("squeeze at the end") << TransitionType::squeeze << 1.0 << kBlue;
        // A is already enlarged to twice its size here, but a plain red picture stays plain red,
        // so any blue would mean that B shows before the middle.
        QTest::newRow("zoom early hides B") << TransitionType::zoomIn << 0.25 << kRed;
        QTest::newRow("zoom late") << TransitionType::zoomIn << 0.75 << QColor(128, 0, 128);
        QTest::newRow("slideUp at the end") << TransitionType::slideUp << 1.0 << kBlue;
        // The sampled masks would keep a trace of A at the very end (the wipe's first column, the
        // sweep's wedge next to its edge); the last frame is B alone.
        QTest::newRow("wipeLeft at the end") << TransitionType::wipeLeft << 1.0 << kBlue;
        QTest::newRow("wipeUp at the end") << TransitionType::wipeUp << 1.0 << kBlue;
        QTest::newRow("radial at the end") << TransitionType::radial << 1.0 << kBlue;
        QTest::newRow("circleClose at the end") << TransitionType::circleClose << 1.0 << kBlue;
    }
    void wholeFrame() {
        QFETCH(TransitionType, type);
        QFETCH(double, p);
        QFETCH(QColor, colour);
        const QImage frame = render(type, p);
        // Steps of 5 and 7 end exactly on row 35 and column 63, so the outermost rows and columns
        // are probed along with the inside. The traces that a mask could leave at the end would
        // sit at such borders.
        for (int y = 0; y < kH; y += 5)
            for (int x = 0; x < kW; x += 7)
                QVERIFY2(near(frame.pixelColor(x, y), colour),
                         QByteArray("at ") + QByteArray::number(x) + ',' + QByteArray::number(y) + ": " +
                             describe(frame.pixelColor(x, y)));
    }

    void blurSigma_data() {
        // The rows fit 40 × the distance to the nearer end: 40 × 0.5 = 20 in the middle and 40 ×
        // 0.1 = 4 at p = 0.9. At p = 0.01 that would be 0.4, which is reported as 0, meaning no
        // blur.
        QTest::addColumn<TransitionType>("type");
        QTest::addColumn<double>("p");
        QTest::addColumn<double>("sigma");
        QTest::newRow("middle") << TransitionType::hBlur << 0.5 << 20.0;
        QTest::newRow("late") << TransitionType::hBlur << 0.9 << 4.0;
        QTest::newRow("too small") << TransitionType::hBlur << 0.01 << 0.0;
        QTest::newRow("fade never blurs") << TransitionType::fade << 0.5 << 0.0;
    }
    void blurSigma() {
        QFETCH(TransitionType, type);
        QFETCH(double, p);
        QFETCH(double, sigma);
        QVERIFY(std::abs(transitionBlurSigma(type, p) - sigma) < 1e-9);
    }

    // The mix of two equal edge pictures is the picture itself, so what changes is the blur alone:
    // a Gaussian of sigma 20 across a vertical edge, nothing across a horizontal one.
    void blurIsHorizontal_data() {
        // The expected greys count the picture as going on past its sides in its border colour.
        // Column 52 is only 11.5 pixels from the right side, less than one sigma, so a blur that
        // took in black or transparent pixels from outside would come out clearly darker.
        QTest::addColumn<bool>("verticalEdge");
        QTest::addColumn<double>("p");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("grey");
        // Φ(20.5 / 20) = 0.847 of the white side reaches 20 pixels past the edge.
        QTest::newRow("smeared right of the edge") << true << 0.5 << 52 << 10 << 216;
        // The mirror of the row above: the centre of column 11 is 20.5 pixels left of the edge, so
        // 1 − 0.847 = 0.153 of white arrives, and 0.153 × 255 ≈ 39.
        QTest::newRow("smeared left of the edge") << true << 0.5 << 11 << 10 << 39;
        // Φ(4.5 / 4) and Φ(2.5 / 2): the smaller sigmas of the transition's ends.
        QTest::newRow("sigma 4") << true << 0.1 << 36 << 10 << 222;
        // The centre of column 34 is 2.5 pixels past the edge: Φ(1.25) ≈ 0.894, and 0.894 × 255 ≈
        // 228.
        QTest::newRow("sigma 2") << true << 0.05 << 34 << 10 << 228;
        // Columns 31 and 32 touch the edge from both sides; pure black next to pure white shows
        // that no blur at all took place.
        QTest::newRow("no blur at 0.01 (dark)") << true << 0.01 << 31 << 10 << 0;
        QTest::newRow("no blur at 0.01 (light)") << true << 0.01 << 32 << 10 << 255;
        // Rows 17 and 18 meet at the horizontal edge while sigma is at its largest, 20. Each row
        // has one grey along its whole length, so a horizontal blur leaves it as it was; any
        // vertical part would mix the two rows.
        QTest::newRow("not smeared above a row edge") << false << 0.5 << 30 << 17 << 0;
        QTest::newRow("not smeared below a row edge") << false << 0.5 << 30 << 18 << 255;
    }
    void blurIsHorizontal() {
        QFETCH(bool, verticalEdge);
        QFETCH(double, p);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, grey);
        const QImage picture = edge(verticalEdge);
        const QColor got = render(TransitionType::hBlur, p, picture, picture).pixelColor(x, y);
        // Four levels of slack, about 1.6 % of the range, against the exact Gaussian values in the
        // table.
        QVERIFY2(near(got, QColor(grey, grey, grey), 4), describe(got).constData());
    }

    // Gradient shapes: B's share of a pixel follows the opacity function at that pixel.
    void masks_data() {
        QTest::addColumn<TransitionType>("type");
        QTest::addColumn<double>("p");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<double>("expected");  // negative: the opacity function at the pixel
        // At p = 0.25 B holds the right quarter, columns 48 to 63. The probes keep several pixels
        // away from the border, so they test the side, not the edge's exact place.
        QTest::newRow("wipeLeft right quarter") << TransitionType::wipeLeft << 0.25 << 57 << 18 << 1.0;
        QTest::newRow("wipeLeft middle") << TransitionType::wipeLeft << 0.25 << 32 << 18 << 0.0;
        QTest::newRow("wipeLeft left") << TransitionType::wipeLeft << 0.25 << 3 << 30 << 0.0;
        QTest::newRow("smoothLeft") << TransitionType::smoothLeft << 0.5 << 40 << 5 << -1.0;
        // The vertical twin: B holds the lowest 9 rows, 27 to 35.
        QTest::newRow("wipeUp bottom") << TransitionType::wipeUp << 0.25 << 10 << 33 << 1.0;
        QTest::newRow("wipeUp top") << TransitionType::wipeUp << 0.25 << 10 << 4 << 0.0;
        QTest::newRow("smoothUp") << TransitionType::smoothUp << 0.4 << 50 << 22 << -1.0;
        QTest::newRow("circleOpen centre") << TransitionType::circleOpen << 0.5 << 32 << 18 << 1.0;
        QTest::newRow("circleOpen corner") << TransitionType::circleOpen << 0.5 << 0 << 0 << 0.0;
        QTest::newRow("circleOpen between") << TransitionType::circleOpen << 0.5 << 16 << 27 << -1.0;
        QTest::newRow("circleOpen later") << TransitionType::circleOpen << 0.7 << 54 << 8 << -1.0;
        QTest::newRow("circleClose centre") << TransitionType::circleClose << 0.5 << 32 << 18 << 0.0;
        QTest::newRow("circleClose corner") << TransitionType::circleClose << 0.5 << 63 << 35 << 1.0;
        QTest::newRow("circleClose between") << TransitionType::circleClose << 0.5 << 48 << 9 << -1.0;
        // The sweep's edge sits straight above the centre at p = 0.5: B just clockwise of it
        // (up and to the right), A just counter-clockwise (up and to the left).
        QTest::newRow("radial just clockwise of up") << TransitionType::radial << 0.5 << 34 << 3 << 1.0;
        QTest::newRow("radial just counter-clockwise of up") << TransitionType::radial << 0.5 << 29 << 3 << 0.0;
        QTest::newRow("radial right") << TransitionType::radial << 0.5 << 60 << 18 << 1.0;
        QTest::newRow("radial below") << TransitionType::radial << 0.5 << 32 << 33 << 0.0;
        QTest::newRow("radial lower right") << TransitionType::radial << 0.5 << 50 << 30 << -1.0;
        // Just left of straight up the angle is close to −π. The edge has moved by 1.25π at p = 1,
        // so the sweep's curve would give only about 0.9 here. Full B therefore depends on the
        // last frame being drawn without the mask.
        QTest::newRow("radial at the end beside its edge") << TransitionType::radial << 1.0 << 31 << 1 << 1.0;
        QTest::newRow("radial left later") << TransitionType::radial << 0.75 << 4 << 14 << -1.0;
        QTest::newRow("radial upper left later") << TransitionType::radial << 0.75 << 14 << 4 << -1.0;
    }
    void masks() {
        QFETCH(TransitionType, type);
        QFETCH(double, p);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(double, expected);
        // Negative values cannot be real opacities, so they serve as the mark for soft parts of a
        // mask, where the picture is held against the opacity function instead of a number in the
        // table.
        if (expected < 0) expected = revealAtPixel(type, p, x, y);
        const QColor got = render(type, p).pixelColor(x, y);
        // Both shares are checked, so a pixel with the right amount of B but with A missing or
        // drawn too strongly still fails. The tolerance of 0.04 is about ten levels of 255, which
        // leaves room for a mask that is interpolated between sampled stops.
        QVERIFY2(std::abs(got.blueF() - expected) < 0.04 && std::abs(got.redF() - (1.0 - expected)) < 0.04,
                 (describe(got) + " expected B at " + QByteArray::number(expected)).constData());
    }

    // Each probe names which side it shows and the pixel of that side it came from.
    void slides_data() {
        // The source is worked out by taking the layer's offset off the probe. For slideLeft at p
        // = 0.25, A stands at x = −16, so column 10 shows its column 26; B starts at x = 48, so
        // column 50 shows its column 2.
        QTest::addColumn<TransitionType>("type");
        QTest::addColumn<double>("p");
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<QPoint>("source");
        QTest::newRow("slideLeft A shifted a quarter") << TransitionType::slideLeft << 0.25 << QPoint(10, 20) << false
                                                       << QPoint(26, 20);
        QTest::newRow("slideLeft B from the right") << TransitionType::slideLeft << 0.25 << QPoint(50, 20) << true
                                                    << QPoint(2, 20);
        // This row and the next probe both sides of the seam: column 31 is A's last and column 32
        // is B's first, so a gap or an overlap of one pixel is caught.
        QTest::newRow("slideLeft half") << TransitionType::slideLeft << 0.5 << QPoint(31, 5) << false
                                        << QPoint(63, 5);
        QTest::newRow("slideLeft half, B") << TransitionType::slideLeft << 0.5 << QPoint(32, 5) << true
                                           << QPoint(0, 5);
        // B comes in from the left and starts at 16 − 64 = −48, so column 5 shows its column 53.
        QTest::newRow("slideRight B from the left") << TransitionType::slideRight << 0.25 << QPoint(5, 9) << true
                                                    << QPoint(53, 9);
        QTest::newRow("slideRight A shifted") << TransitionType::slideRight << 0.25 << QPoint(40, 9) << false
                                              << QPoint(24, 9);
        QTest::newRow("slideUp B from below") << TransitionType::slideUp << 0.5 << QPoint(7, 20) << true
                                              << QPoint(7, 2);
        QTest::newRow("slideUp A shifted") << TransitionType::slideUp << 0.5 << QPoint(7, 3) << false
                                           << QPoint(7, 21);
        // After 9 rows B starts at 9 − 36 = −27, so row 3 shows its row 30.
        QTest::newRow("slideDown B from above") << TransitionType::slideDown << 0.25 << QPoint(7, 3) << true
                                                << QPoint(7, 30);
        QTest::newRow("slideDown A shifted") << TransitionType::slideDown << 0.25 << QPoint(7, 20) << false
                                             << QPoint(7, 11);
        QTest::newRow("start: A in place") << TransitionType::slideDown << 0.0 << QPoint(40, 30) << false
                                           << QPoint(40, 30);
        QTest::newRow("end: B in place") << TransitionType::slideRight << 1.0 << QPoint(40, 30) << true
                                         << QPoint(40, 30);
    }
    void slides() {
        QFETCH(TransitionType, type);
        QFETCH(double, p);
        QFETCH(QPoint, probe);
        QFETCH(bool, incoming);
        QFETCH(QPoint, source);
        const QImage a = coded(false);
        const QImage b = coded(true);
        const QColor got = render(type, p, a, b).pixelColor(probe);
        const QColor want = (incoming ? b : a).pixelColor(source);
        QVERIFY2(near(got, want, 1), (describe(got) + " wanted " + describe(want)).constData());
    }

    void slideValues() {
        // Offsets are fractions of the area's size, A's first and B's second. B stays one whole
        // height away from A: −0.25 + 1 = 0.75.
        QCOMPARE(TransitionView::slideOffsets(TransitionType::slideUp, 0.25),
                 (SlideOffsets{QPointF(0, -0.25), QPointF(0, 0.75)}));
        // A type that is no slide gets zero offsets for both layers.
        QCOMPARE(TransitionView::slideOffsets(TransitionType::wipeLeft, 0.25), SlideOffsets{});
        // The fractions are scaled by the area and added to its origin: 0.25 × 100 = 25 puts A at
        // 10 + 25 = 35, and B one width further left at 35 − 100 = −65. The y of 20 is kept.
        QCOMPARE(TransitionView::slideLayer(QRectF(10, 20, 100, 50), TransitionType::slideRight, 0.25),
                 (SlideLayout{QRectF(35, 20, 100, 50), QRectF(-65, 20, 100, 50)}));
    }

    void squeeze_data() {
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<QColor>("colour");
        // At p = 0.5 A is squeezed to rows 9 … 26 about the middle line.
        QTest::newRow("top uncovered") << QPoint(20, 4) << kBlue;
        QTest::newRow("bottom uncovered") << QPoint(50, 31) << kBlue;
        QTest::newRow("middle still A") << QPoint(20, 18) << kRed;
        // Row 10 is just inside the top of the band, and column 60 is near the right side: A loses
        // height but keeps its full width.
        QTest::newRow("inside the band") << QPoint(60, 10) << kRed;
    }
    void squeeze() {
        QFETCH(QPoint, probe);
        QFETCH(QColor, colour);
        const QColor got = render(TransitionType::squeeze, 0.5).pixelColor(probe);
        QVERIFY2(near(got, colour), describe(got).constData());
    }

    // A's centred white square doubles in size about the centre at p = 0.25.
    void zoomDoubles() {
        QImage a = solid(kRed);
        // The temporary painter is destroyed at the end of this statement, so the picture is no
        // longer being painted on when it is drawn below. The square covers columns 24 to 39 and
        // rows 10 to 25, centred on (32, 18) like the frame.
        QPainter(&a).fillRect(QRect(24, 10, 16, 16), Qt::white);
        const QImage frame = render(TransitionType::zoomIn, 0.25, a);
        // Doubled, the square reaches columns 16 to 47 and rows 2 to 33. Columns 18 and 45 and row
        // 4 are therefore white, while column 12 and row 0 stay red.
        QVERIFY(near(frame.pixelColor(18, 18), Qt::white));   // outside the square before scaling
        QVERIFY(near(frame.pixelColor(45, 4), Qt::white));
        QVERIFY(near(frame.pixelColor(12, 18), kRed));
        QVERIFY(near(frame.pixelColor(32, 0), kRed));
    }

    void maskStopsAndColours() {
        // The argument counts intervals, so there is one stop more than that: 4 give 5 stops with
        // both ends included, and the default of 48 gives 49.
        const std::vector<double> stops = TransitionView::maskStops(4);
        QCOMPARE(stops, (std::vector<double>{0.0, 0.25, 0.5, 0.75, 1.0}));
        QCOMPARE(TransitionView::maskStops().size(), std::size_t(49));
        // The function yields −1.5, −0.5, 0.5, 1.5 and 2.5 at the five stops. Results outside 0 …
        // 1 have to be held at the limits, since alpha has no room for them.
        const std::vector<QColor> colours = TransitionView::maskColours([](double t) { return 4.0 * t - 1.5; }, 4);
        QCOMPARE(colours.size(), std::size_t(5));
        QCOMPARE(colours[0].alphaF(), 0.0f);   // −1.5
        QCOMPARE(colours[1].alphaF(), 0.0f);   // −0.5
        QVERIFY(std::abs(colours[2].alphaF() - 0.5f) < 0.01f);
        QCOMPARE(colours[3].alphaF(), 1.0f);   // 1.5
        QCOMPARE(colours[4].alphaF(), 1.0f);   // 2.5
        // The mask's information lies in alpha alone; the colour remains white even at half
        // opacity. rgb() leaves alpha out, so the two can be compared.
        QCOMPARE(colours[2].rgb(), QColor(Qt::white).rgb());
    }

    // Each sample call returns a function from a gradient position, 0 to 1, to B's opacity, which
    // is the form maskColours takes.
    void sampleFunctions() {
        const double a = 16.0 / 9.0;
        // At p = 0.25 both wipes have their edge at 0.75: position 0.8 lies past it and is B,
        // while 0.7 in the next check lies before it and is still A.
        QCOMPARE(TransitionView::horizontalSample(TransitionType::wipeLeft, 0.25, a)(0.8), 1.0);
        QCOMPARE(TransitionView::verticalSample(TransitionType::wipeUp, 0.25, a)(0.7), 0.0);
        // Along the diagonal, stop t is at centre distance t.
        const double circle = TransitionView::circleSample(TransitionType::circleOpen, 0.5, a)(0.3);
        QVERIFY(std::abs(circle - (1.0 - smoothstep(0, 1, 0.3))) < 1e-9);
        // A quarter turn clockwise from the right is straight below the centre: atan2(0, 0.1) = 0.
        const double sweep = TransitionView::sweepSample(TransitionType::radial, 0.6, a)(0.25);
        // At p = 0.6 the edge has moved by 0.25π, half of the 0.5π it has moved at p = 0.7, and
        // the angle below the centre adds nothing to it.
        QVERIFY(std::abs(sweep - smoothstep(0, 1, 0.25 * std::numbers::pi)) < 1e-9);
    }

    // An area inside a larger frame: nothing lands outside it (A at 100 ×, the slid-away parts, the
    // blurred layer) and the masks sit on the area, not on the frame's origin.
    void clippedToArea_data() {
        // The area covers columns 10 to 73 and rows 10 to 45 of the frame, so each inside probe is
        // a position in the area plus 10: the circle's centre is 10 + 32 and 10 + 18.
        QTest::addColumn<TransitionType>("type");
        QTest::addColumn<double>("p");
        QTest::addColumn<QPoint>("inside");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("zoom at 100 ×") << TransitionType::zoomIn << 0.5 << QPoint(12, 12) << kRed;
        QTest::newRow("slideLeft") << TransitionType::slideLeft << 0.5 << QPoint(60, 20) << kBlue;
        QTest::newRow("slideDown") << TransitionType::slideDown << 0.5 << QPoint(20, 12) << kBlue;
        QTest::newRow("circleOpen centre") << TransitionType::circleOpen << 0.5 << QPoint(42, 28) << kBlue;
        QTest::newRow("wipeLeft right quarter") << TransitionType::wipeLeft << 0.25 << QPoint(68, 20) << kBlue;
        // The wipe's edge is at 10 + 48 = 58. A mask laid from the frame's origin would have it at
        // 48, and column 55 would already be blue.
        QTest::newRow("wipeLeft left of it") << TransitionType::wipeLeft << 0.25 << QPoint(55, 20) << kRed;
        // The probe sits by the area's lower left corner, where a blurred layer that faded out
        // towards its borders would let the green through.
        QTest::newRow("hBlur") << TransitionType::hBlur << 0.5 << QPoint(12, 44) << QColor(128, 0, 128);
    }
    void clippedToArea() {
        QFETCH(TransitionType, type);
        QFETCH(double, p);
        QFETCH(QPoint, inside);
        QFETCH(QColor, colour);
        const QColor background(0, 255, 0);
        QImage frame(84, 56, QImage::Format_ARGB32_Premultiplied);
        frame.fill(background);
        QPainter painter(&frame);
        renderTransition(painter, QRectF(10, 10, kW, kH), type, p, solid(kRed), solid(kBlue));
        painter.end();
        QVERIFY2(near(frame.pixelColor(inside), colour), describe(frame.pixelColor(inside)).constData());
        // The first four points lie one pixel outside each side, and the last is the frame's far
        // corner. The comparison is exact, not near(), because not even a faint trace may land
        // there.
        for (const QPoint outside : {QPoint(9, 20), QPoint(74, 20), QPoint(40, 9), QPoint(40, 46), QPoint(83, 55)})
            QVERIFY2(frame.pixelColor(outside) == background, describe(frame.pixelColor(outside)).constData());
    }

    // On a frame of twice the pixel density the masks cover the same part of the area.
    void highDensity() {
        QImage frame(2 * kW, 2 * kH, QImage::Format_ARGB32_Premultiplied);
        // The ratio has to be set before the painter starts on the image: from then on the painter
        // works in logical units, and the area of 64 × 36 fills all 128 × 72 pixels.
        frame.setDevicePixelRatio(2.0);
        frame.fill(Qt::black);
        QPainter painter(&frame);
        renderTransition(painter, QRectF(0, 0, kW, kH), TransitionType::wipeLeft, 0.25, solid(kRed), solid(kBlue));
        painter.end();
        // The probes are in device pixels, where the wipe's edge is at 2 × 48 = 96. A mask laid
        // out in device pixels without the ratio would have its edge at 48 and turn column 90
        // blue.
        QVERIFY(near(frame.pixelColor(118, 40), kBlue));
        QVERIFY(near(frame.pixelColor(90, 40), kRed));
        QVERIFY(near(frame.pixelColor(10, 70), kRed));
    }

    void widgetPaintsItsInputs() {
        TransitionView view;
        view.resize(kW, kH);
        view.setType(TransitionType::wipeLeft);
        view.setProgress(0.25);
        // The pictures are much smaller than the widget, so the probes at columns 57 and 32 also
        // show that they are stretched over it.
        view.setOutgoing(solid(kRed, 8, 8));
        view.setIncoming(solid(kBlue, 8, 8));
        QCOMPARE(view.type(), TransitionType::wipeLeft);
        // grab() paints the widget into a pixmap without showing it on screen. The probes are
        // pixels of that pixmap, so they match the widget's coordinates at a pixel ratio of 1.
        const QImage shot = view.grab().toImage();
        QVERIFY(near(shot.pixelColor(57, 18), kBlue));
        QVERIFY(near(shot.pixelColor(32, 18), kRed));
        // Only the progress changes between the two pictures. The probe at (5, 5) lies in the part
        // that still belonged to A at 0.25, so blue there proves that the new value reached the
        // painting.
        view.setProgress(1.0);
        QVERIFY(near(view.grab().toImage().pixelColor(5, 5), kBlue));
    }
};

// The test class with its Q_OBJECT is defined in a .cpp file, so the code moc generates for it is
// included below, where the class is complete.
CUTLOOM_TEST_MAIN(TstTransitionView)
#include "tst_transition_view.moc"
