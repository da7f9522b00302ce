#pragma once
// What each intro illustration shows at the loop value t (0 <= t < 1), as plain numbers: where the
// platform tiles ride and which one is active, where the dot travels, where the 9:16 window trails
// the face, how far the render has run, which words are shown, how far the clip cards have risen.
// The illustrations (intro_arts.h) lay their views out from these and nothing else, so every frame
// follows from t alone. Pure functions, any thread.

#include <QPointF>
#include <QString>
#include <QStringList>

namespace cutloom::intro_frames {

// The cubic Bézier easing curve through (0, 0), (x1, y1), (x2, y2), (1, 1), at x (clamped to 0..1).
double cubicEase(double x1, double y1, double x2, double y2, double x);

// Step 0: the platform ring about (220, 150).
inline constexpr int kPlatforms = 7;
inline const QPointF kImportCentre(220, 150);
// The point tile i rides on at t (its box, 104 wide, is centred on it with its top 16 above).
QPointF importTilePoint(int index, double t);
int importActiveTile(double t);
// The active platform's own progress u, 0..1 over its seventh of the loop.
double importTravel(double t);
// The dot's centre (eased from the active tile to the centre) and whether it shows (u < 0.92).
QPointF importDotCentre(double t);
bool importDotVisible(double t);
// The logo circle's scale (1.08 as the dot arrives, back to 1 by the end of the seventh) and the
// opacity of its pink glow (three pulses per loop).
double importLogoScale(double t);
double importLogoGlow(double t);

// Step 1: the face sweeping across the frame (40, 50)-(400, 253) and the 9:16 window trailing it.
inline constexpr double kReframeWindowWidth = 114.1875;
double reframeFaceX(double t);
double reframeWindowLeft(double t);

// Step 3: the eased render progress, and whether the centre shows the check mark (the render done).
double noCostProgress(double t);
bool noCostDone(double t);

// Step 4: the sentence's pieces (words; single characters when it holds no space) and how many of
// n pieces are shown at t.
QStringList translatePieces(const QString& sentence);
int translateShown(int pieces, double t);

// Step 6: card i's (0..2) progress v and its overshooting rise e; the score badge's and the post
// badges' opacity; a sparkle's opacity at its phase.
double aiCardProgress(int index, double t);
double aiCardRise(int index, double t);
double aiScoreOpacity(double t);
double aiPostBadgesOpacity(double t);
double aiSparkleOpacity(double phase, double t);

}  // namespace cutloom::intro_frames
