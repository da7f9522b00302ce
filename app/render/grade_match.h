#pragma once
// The measuring side of the two automatic colour tools: the colour statistics that the grade's
// match maps between (lightness quantiles, means and spreads of L*a*b*), the match of the reel's
// sampled frames to a reference picture, and per-channel input levels from a few frames.
//
// Pure functions of plain bytes: the colour match runs on a worker thread, auto levels on the UI
// thread's event loop; nothing here decodes a picture (frame_grab.h does, through FFmpeg).

#include "app/model/color_grade.h"
#include "app/render/grade_math.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace cutloom {

// At most about this many pixels of one frame are sampled by measureColorStats.
inline constexpr int kColorStatsPixelsPerFrame = 40000;

// Means and standard deviations of L*, a*, b* and nine L* quantiles (0.01 … 0.99) over packed 8-bit
// RGB frames, each sampled at every ceil(n / 40000)-th pixel. Throws FormatError "No pixels" when no
// frame holds a whole pixel.
ColorStats measureColorStats(const QList<QByteArray>& frames);

// One sampled frame of the reel with the treatment its clip gives it before the grade.
struct MatchFrame {
    QByteArray rgb;
    std::optional<ColorMatrix> matrix;
    double shadows = 0;
    double highlights = 0;
};

struct GradeMatchRequest {
    std::vector<MatchFrame> frames;
    std::optional<QString> lutText;  // the reel's .cube file, when it has one
    QByteArray referenceRgb;
    QString referencePath;
};

// The reel's statistics (each frame through its clip treatment and the file LUT) against the
// reference's own, strength 1. Throws FormatError "No pixels" when either side has none.
GradeMatch computeGradeMatch(const GradeMatchRequest& request);

// Six input levels 0..1 (red low, red high, green low, green high, blue low, blue high) from the
// 0.5 % and 99.5 % points of each channel's histogram over every whole pixel: a span over 245 keeps
// the full range, a span under 85 is widened to 85 around its centre. Without pixels the full
// range [0, 1, 0, 1, 0, 1].
std::vector<double> autoLevels(const QList<QByteArray>& frames);

}  // namespace cutloom
