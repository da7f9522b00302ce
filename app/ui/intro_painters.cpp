/*
 * Draws the intro carousel's moving pictures, one paint method per painter class. The small static
 * functions turn an animation value into positions or sizes, and the paint methods build their
 * shapes on them. Every paint saves the QPainter first and restores it last, so pens, clips and
 * hints do not leak to the caller. Shapes go from back to front, so the order of the calls decides
 * what covers what. The first three painters use fixed pixel coordinates and ignore the size; the
 * last three place themselves by it.
 */
#include "app/ui/intro_painters.h"

#include "app/ui/glow_painter.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>
#include <numbers>

namespace cutloom {

namespace {
constexpr double kPi = std::numbers::pi;

// Replaces the colour's own opacity instead of multiplying it. The clamp keeps computed values
// within the 0 to 1 that setAlphaF accepts.
QColor withAlpha(QColor colour, double opacity) {
    colour.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return colour;
}

// Linear in each channel, alpha included: f = 0 gives a, f = 1 gives b. f is not clamped, so
// callers keep it within 0 to 1.
QColor mix(const QColor& a, const QColor& b, double f) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * f), float(a.greenF() + (b.greenF() - a.greenF()) * f),
                            float(a.blueF() + (b.blueF() - a.blueF()) * f), float(a.alphaF() + (b.alphaF() - a.alphaF()) * f));
}

const QColor kWhite(255, 255, 255);
}  // namespace

void IntroImportPainter::paint(QPainter& p, const QSizeF&) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    QPen ring(withAlpha(kWhite, 0.06));
    ring.setWidthF(1);
    ring.setCosmetic(true);
    p.setPen(ring);
    p.drawEllipse(centre_, 165.0, 112.0);

    // The beam: a gradient over the box the two points span, strongest on its left edge.
    const QRectF span = QRectF(tile_, centre_).normalized();
    // With the tile straight above or below the centre the span has no width; the end then moves 1
    // px right so that the gradient still has a length.
    QLinearGradient shade(span.left(), 0, std::max(span.right(), span.left() + 1), 0);
    shade.setColorAt(0, withAlpha(colour_, (1 - travel_) * 0.5));
    shade.setColorAt(1, withAlpha(colour_, 0));
    QPen beam(QBrush(shade), 1.5);
    p.setPen(beam);
    p.drawLine(tile_, centre_);
    p.restore();
}

void IntroAutoReframePainter::paint(QPainter& p, const QSizeF&) const {
    const double f = faceX_;
    const double l = windowLeft_;
    const double v = windowWidth_;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(frame_, 14, 14);
    // Background, person and shading are cut to the rounded frame; the shading rectangles have
    // square corners that would otherwise stick out.
    p.setClipPath(clip);
    QLinearGradient fill(frame_.topLeft(), frame_.bottomRight());
    fill.setColorAt(0, QColor(0x2A, 0x24, 0x40));
    fill.setColorAt(1, QColor(0x16, 0x22, 0x2E));
    p.fillRect(frame_, fill);
    p.fillRect(QRectF(QPointF(70, 80), QPointF(140, 170)), withAlpha(kWhite, 0.04));
    p.fillRect(QRectF(QPointF(frame_.left(), 213), QPointF(frame_.right(), frame_.bottom())), withAlpha(Qt::black, 0.25));

    // The person.
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(intro_palette::blue, 0.85));
    p.drawRoundedRect(QRectF(f - 55, 243 - 55, 110, 110), 50, 50);
    p.setBrush(QColor(0xE8, 0xB7, 0x9A));
    p.drawEllipse(QPointF(f, 138), 26.0, 26.0);
    p.setBrush(QColor(0x2B, 0x1E, 0x1A));
    // Qt counts sixteenths of a degree counter-clockwise from three o'clock, so this is the upper
    // half circle: hair from y 105 to 132.
    p.drawChord(QRectF(f - 27, 132 - 27, 54, 54), 0, 180 * 16);

    // Outside the window.
    const QColor shade = withAlpha(Qt::black, 0.55);
    p.fillRect(QRectF(QPointF(frame_.left(), frame_.top()), QPointF(l, frame_.bottom())), shade);
    p.fillRect(QRectF(QPointF(l + v, frame_.top()), QPointF(frame_.right(), frame_.bottom())), shade);
    // The outlines need the clip off: a stroke lies half on each side of its edge, so along the
    // frame the 3 px pink one would lose its outer 1.5 px.
    p.setClipping(false);

    p.setBrush(Qt::NoBrush);
    QPen outline(withAlpha(kWhite, 0.12), 1);
    outline.setCosmetic(true);
    p.setPen(outline);
    p.drawRoundedRect(frame_, 14, 14);
    p.setPen(QPen(intro_palette::pink, 3));
    p.drawRoundedRect(QRectF(QPointF(l, frame_.top()), QPointF(l + v, frame_.bottom())), 10, 10);

    // The focus bracket: two 12 px strokes at each corner, pointing into the square.
    const double half = 36 + 3 * pulseWave(4 * t_);
    QPen bracket(intro_palette::green, 2.5, Qt::SolidLine, Qt::RoundCap);
    p.setPen(bracket);
    const QPointF c(f, 138);
    for (const double sx : {-1.0, 1.0}) {
        for (const double sy : {-1.0, 1.0}) {
            // sx and sy pick the corner and their negatives turn the strokes inwards. With half =
            // 36 the top left corner is (f - 36, 102), its strokes ending at (f - 24, 102) and (f
            // - 36, 114).
            const QPointF corner(c.x() + sx * half, c.y() + sy * half);
            p.drawLine(corner, corner + QPointF(-sx * 12, 0));
            p.drawLine(corner, corner + QPointF(0, -sy * 12));
        }
    }
    p.restore();
}

// The width stays 0.28 while the segment slides by up to 0.08 each way: 0.50 to 0.78 at t = 0.25,
// 0.34 to 0.62 at t = 0.75. It makes one whole sine over t = 0 to 1, so a loop has no jump.
QPair<double, double> IntroCanvasPainter::movingSegment(double t) {
    const double m = 0.08 * std::sin(2 * kPi * t);
    return {0.42 + m, 0.7 + m};
}

void IntroCanvasPainter::paint(QPainter& p, const QSizeF&) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    // The clip card.
    const QRectF card(220 - 38, 70 - 60, 76, 120);
    QLinearGradient cardFill(card.topLeft(), card.bottomLeft());
    cardFill.setColorAt(0, intro_palette::pink);
    cardFill.setColorAt(1, intro_palette::amber);
    p.setBrush(cardFill);
    p.drawRoundedRect(card, 10, 10);
    const double bar = (0.6 + 0.4 * pulseWave(2 * t_)) * 50;
    p.setBrush(kWhite);
    p.drawRoundedRect(QRectF(220 - bar / 2, 104 - 4, bar, 8), 4, 4);
    p.setBrush(withAlpha(kWhite, 0.9));
    const QPointF play[] = {{212, 54}, {230, 64}, {212, 74}};
    p.drawPolygon(play, 3);

    // The timeline.
    p.setBrush(intro_palette::surface);
    p.drawRoundedRect(QRectF(QPointF(30, 148), QPointF(410, 288)), 14, 14);
    const auto moving = movingSegment(t_);
    struct Row {
        QColor colour;
        std::vector<QPair<double, double>> segments;
    };
    const Row rows[] = {
        {intro_palette::purple, {{0.05, 0.3}, {0.55, 0.85}}},
        {intro_palette::blue, {{0.02, 0.4}, moving, {0.72, 0.98}}},
        {intro_palette::green, {{0.02, 0.98}}},
        {intro_palette::amber, {{0.3, 0.6}}},
    };
    // The 4 must match the number of rows above. The last row ends at 276, 12 px above the panel's
    // bottom.
    for (int j = 0; j < 4; ++j) {
        const double top = 164 + 30 * j;
        p.setBrush(withAlpha(rows[j].colour, 0.85));
        for (const auto& [a, b] : rows[j].segments) {
            // The 3 px off the right end keep touching segments apart: 0.05 to 0.3 is drawn from
            // 63.4 to 147.4.
            p.drawRoundedRect(QRectF(QPointF(timelineX(a), top), QPointF(timelineX(b) - 3, top + 22)), 6, 6);
        }
    }
    // The waveform on the green row.
    {
        // Repeats the green row's 0.02 to 0.98 and its 3 px gap, plus a 4 px inset at both ends;
        // if that segment changes, these must follow.
        const double left = timelineX(0.02) + 4;
        const double right = timelineX(0.98) - 3 - 4;
        const double middle = 164 + 30 * 2 + 11;
        QPen line(withAlpha(Qt::black, 0.35), 2);
        p.setPen(line);
        for (double x = left; x < right; x += 5) {
            const double h = 3 + 7 * (0.5 + 0.5 * std::sin(0.13 * x + 12 * t_));
            p.drawLine(QPointF(x, middle - h), QPointF(x, middle + h));
        }
        p.setPen(Qt::NoPen);
    }
    // The markers.
    p.setBrush(kWhite);
    for (const double fraction : {0.1, 0.22, 0.62}) {
        const double r = 5 + 1.5 * pulseWave(2 * t_, fraction);
        const double x = timelineX(fraction);
        const QPointF diamond[] = {{x, 175 - r}, {x + r, 175}, {x, 175 + r}, {x - r, 175}};
        p.drawPolygon(diamond, 4);
    }
    // The playhead.
    const double x = timelineX(t_);
    p.setPen(QPen(intro_palette::pink, 2));
    p.drawLine(QPointF(x, 156), QPointF(x, 280));
    p.setPen(Qt::NoPen);
    p.setBrush(intro_palette::pink);
    p.drawEllipse(QPointF(x, 156), 5.0, 5.0);
    p.restore();
}

void IntroNoCostPainter::paint(QPainter& p, const QSizeF& size) const {
    const QPointF c(size.width() / 2, size.height() / 2);
    const QRectF circle(c.x() - kRadius, c.y() - kRadius, 2 * kRadius, 2 * kRadius);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(kWhite, 0.07), kWidth));
    p.drawEllipse(circle);
    const double e = std::clamp(e_, 0.0, 1.0);
    // At 0 the arc is left out, since a round cap can leave a dot even without any length.
    if (e > 0) {
        // Qt's conical gradient runs counter-clockwise from its angle; the arc runs clockwise from
        // the top, so the stops are laid out backwards from 90 degrees.
        QConicalGradient sweep(c, 90);
        // Clockwise from the top this reads pink, amber at 120 degrees, blue at 240, then pink
        // again; equal end colours hide the seam.
        sweep.setColorAt(0, intro_palette::pink);
        sweep.setColorAt(1.0 / 3, intro_palette::blue);
        sweep.setColorAt(2.0 / 3, intro_palette::amber);
        sweep.setColorAt(1, intro_palette::pink);
        QPen arc(QBrush(sweep), kWidth, Qt::SolidLine, Qt::RoundCap);
        p.setPen(arc);
        if (e >= 1) {
            p.drawEllipse(circle);
        } else {
            // A negative span turns clockwise: e = 0.25 gives -1440, a quarter turn from the top.
            p.drawArc(circle, 90 * 16, -int(std::lround(e * 360 * 16)));
        }
    }
    p.restore();
}

// The 0.15 floor keeps quiet bars visible; the wave adds up to 0.75, scaled down to 0.4 of that at
// the left end and full in the middle. A height of 110 gives 8.25 to 49.5, leaving room for round
// caps. The wave runs three whole cycles over t = 0 to 1, so a loop closes.
double IntroTranslatePainter::barHalfHeight(int j, double t, double height) {
    const double f = double(j) / kBars;
    return (0.15 + 0.75 * (0.5 + 0.5 * std::sin(0.7 * j + 6 * kPi * t)) * (0.4 + 0.6 * std::sin(kPi * f))) * height / 2;
}

void IntroTranslatePainter::paint(QPainter& p, const QSizeF& size) const {
    const double w = size.width();
    const double h = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen bar;
    bar.setWidthF(0.55 * w / kBars);
    bar.setCapStyle(Qt::RoundCap);
    for (int j = 0; j < kBars; ++j) {
        const double f = double(j) / kBars;
        const double x = (j + 0.5) * w / kBars;
        const double a = barHalfHeight(j, t_, h);
        // Bar 11 has f = 0.25 and is coloured once t passes that. At t = 0 none is; at t = 1 all
        // are, the last f being 43/44.
        bar.setColor(f < t_ ? mix(intro_palette::pink, intro_palette::amber, f) : withAlpha(kWhite, 0.15));
        p.setPen(bar);
        p.drawLine(QPointF(x, h / 2 - a), QPointF(x, h / 2 + a));
    }
    p.restore();
}

// The tiles stay a third of a turn apart and go round once over t = 0 to 1, clockwise because y
// points down. At t = 0 tile 0 is 128 px right of the centre.
QPointF IntroPrivacyPainter::tileCentre(int j, double t, QPointF centre) {
    const double angle = 2 * kPi * (j / 3.0 + t);
    return centre + QPointF(128 * std::cos(angle), 70.4 * std::sin(angle));
}

void IntroPrivacyPainter::paint(QPainter& p, const QSizeF& size) const {
    const QPointF c(size.width() / 2, size.height() / 2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The computer.
    const QRectF screen(c.x() - 95, c.y() - 18 - 59, 190, 118);
    p.setBrush(QColor(0x2A, 0x2A, 0x31));
    p.drawRoundedRect(screen.adjusted(-8, -8, 8, 8), 12, 12);
    p.setBrush(QColor(0x15, 0x15, 0x1A));
    p.drawRoundedRect(screen, 6, 6);
    p.setBrush(QColor(0x3A, 0x3A, 0x43));
    p.drawRoundedRect(QRectF(c.x() - 130, c.y() + 56 - 6, 260, 12), 6, 6);

    // The dashed ring: 35 arcs of 0.09 rad every 0.18 rad, turned by 0.6 t.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(intro_palette::green, 0.35), 1.5));
    const QRectF ring(c.x() - 128, c.y() - 128, 256, 256);
    constexpr double kToQt = 180 * 16 / kPi;
    // The last arc starts at 6.12, so the gap before the full turn is about 0.07, slightly
    // narrower than the usual 0.09.
    for (double a = 0; a < 2 * kPi; a += 0.18) {
        // Qt's angles run counter-clockwise; the painter's run clockwise on the screen.
        const double start = a + 0.6 * t_;
        p.drawArc(ring, -int(std::lround(start * kToQt)), -int(std::lround(0.09 * kToQt)));
    }

    // The orbiting tiles.
    const QColor colours[] = {intro_palette::pink, intro_palette::amber, intro_palette::blue};
    p.setPen(Qt::NoPen);
    for (int j = 0; j < 3; ++j) {
        const QPointF at = tileCentre(j, t_, c);
        p.setBrush(colours[j]);
        p.drawRoundedRect(QRectF(at.x() - 11, at.y() - 14, 22, 28), 4, 4);
        p.setBrush(kWhite);
        const QPointF play[] = {at + QPointF(-3, -5), at + QPointF(5, 0), at + QPointF(-3, 5)};
        p.drawPolygon(play, 3);
    }
    p.restore();
}

}  // namespace cutloom
