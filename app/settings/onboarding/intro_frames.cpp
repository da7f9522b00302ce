/*
 * Computes the positions, scales, opacities and counts of the intro illustrations by closed
 * formulas from t. For the import step, importActiveTile and importTravel split t into a tile
 * number and the progress within its seventh, and the dot and the logo's scale are derived from
 * those two. The other steps use cosine waves, which meet at the loop's seam, or ramps cut off at
 * 0 and 1, some of them bent by cubicEase.
 */
#include "app/settings/onboarding/intro_frames.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace cutloom::intro_frames {

namespace {
constexpr double kPi = std::numbers::pi;

double bezier(double a, double b, double s) {
    // One coordinate of the curve with end points 0 and 1 and control values a and b.
    const double r = 1 - s;
    return 3 * r * r * s * a + 3 * r * s * s * b + s * s * s;
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
}  // namespace

double cubicEase(double x1, double y1, double x2, double y2, double x) {
    x = clamp01(x);
    if (x <= 0 || x >= 1) {
        return x;
    }
    // x(s) rises monotonically for control x values within 0..1: bisection finds s.
    double lo = 0;
    double hi = 1;
    double s = x;
    // Sixty halvings shrink the interval to 2^-60, finer than a double near 1 can tell apart, and
    // the fixed count ends the loop for any control values.
    for (int i = 0; i < 60; ++i) {
        s = (lo + hi) / 2;
        if (bezier(x1, x2, s) < x) {
            lo = s;
        } else {
            hi = s;
        }
    }
    return bezier(y1, y2, s);
}

// The ring turns a seventh of a circle per loop, so at t = 1 tile i is where tile i + 1 began and
// the seam does not show. Tile 0 at t = 0 has the angle -pi/2, the top: (220, 38).
QPointF importTilePoint(int index, double t) {
    const double phi = 2 * kPi * t / kPlatforms;
    const double angle = phi + 2 * kPi * index / kPlatforms - kPi / 2;
    return {kImportCentre.x() + 165 * std::cos(angle), kImportCentre.y() + 112 * std::sin(angle)};
}

int importActiveTile(double t) {
    const int a = int(std::floor(kPlatforms * t)) % kPlatforms;
    // The remainder keeps the sign in C++: t = -0.1 gives floor(-0.7) = -1, which becomes tile 6.
    return a < 0 ? a + kPlatforms : a;
}

double importTravel(double t) { return kPlatforms * t - std::floor(kPlatforms * t); }

QPointF importDotCentre(double t) {
    const QPointF from = importTilePoint(importActiveTile(t), t);
    const double k = cubicEase(0.42, 0, 1, 1, importTravel(t));
    return from + (kImportCentre - from) * k;
}

bool importDotVisible(double t) { return importTravel(t) < 0.92; }

double importLogoScale(double t) {
    const double u = importTravel(t);
    const double g = u > 0.85 ? (1 - u) / 0.15 : 0.0;
    return 1 + 0.08 * g;
}

double importLogoGlow(double t) { return 0.25 + 0.2 * (0.5 - 0.5 * std::cos(2 * kPi * 3 * t)); }

double reframeFaceX(double t) { return 40 + 360 * (0.22 + 0.56 * (0.5 - 0.5 * std::cos(2 * kPi * t))); }

double reframeWindowLeft(double t) {
    // For t below 0.04 the argument is negative; the cosine continues there from the loop's end,
    // so the window does not jump.
    const double trailed = reframeFaceX(t - 0.04);
    return std::clamp(trailed - kReframeWindowWidth / 2, 40.0, 400 - kReframeWindowWidth);
}

double noCostProgress(double t) { return cubicEase(0.645, 0.045, 0.355, 1, std::min(t / 0.75, 1.0)); }

bool noCostDone(double t) { return t > 0.75; }

QStringList translatePieces(const QString& sentence) {
    const QStringList words = sentence.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() >= 2) {
        return words;
    }
    // A script without spaces: one piece per user-perceived character, so a letter with its marks
    // (Devanagari, an emoji with its modifier) stays whole.
    QStringList pieces;
    const QString text = sentence.trimmed();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int from = 0;
    while (finder.toNextBoundary() != -1) {
        const int to = finder.position();
        const QString piece = text.mid(from, to - from);
        if (!piece.trimmed().isEmpty()) {
            pieces << piece;
        }
        from = to;
    }
    return pieces;
}

int translateShown(int pieces, double t) {
    if (pieces <= 0) {
        return 0;
    }
    // Four pieces at t = 0.5 give floor(7 * 0.5) = 3 shown. The 3 added to the count completes the
    // sentence at t = 4/7 and holds it until the loop ends.
    return std::clamp(int(std::floor((pieces + 3) * t)), 0, pieces);
}

double aiCardProgress(int index, double t) { return clamp01((t - 0.15 * index) / 0.2); }

double aiCardRise(int index, double t) {
    // The curve's y runs past 1 before it settles: the card rises a little beyond its place.
    return cubicEase(0.175, 0.885, 0.32, 1.275, aiCardProgress(index, t));
}

double aiScoreOpacity(double t) { return clamp01((t - 0.5) / 0.15); }

double aiPostBadgesOpacity(double t) { return clamp01((t - 0.62) / 0.15); }

double aiSparkleOpacity(double phase, double t) { return 0.35 + 0.65 * (0.5 - 0.5 * std::cos(2 * kPi * (phase + 2 * t))); }

}  // namespace cutloom::intro_frames
