#pragma once
// The beauty retouch of one main-track segment: skin smoothing, brightening and highlight
// softening applied only inside the tracked faces. The fragment retouches a copy of the picture,
// draws a moving grey mask with one soft ellipse per face track, and lays the copy over the
// untouched picture through that mask. Pure filter-graph text; any thread.

#include "app/analysis/face_paths.h"
#include "app/model/source_adjustments.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace cutloom {

// Width of the face mask canvas; its height keeps the tracked frame's aspect.
constexpr int kBeautyMaskWidth = 320;

struct FaceEllipseExprs {
    QString width, height, x, y;
};

// The fragment from `inputLabel` to `outputLabel` at the plan's frame size, its pads ending in
// `suffix`; none when no amount is set or the plan has no track. `reversed`: the segment plays
// the reversed copy of its source, so the face keys (tracked forwards) are mirrored in time.
std::optional<QString> beautyFilter(const BeautySettings& settings, qint64 segmentMs, const FaceEllipsePlan& plan, int fps,
                                    const QString& inputLabel, const QString& outputLabel, bool reversed,
                                    const QString& suffix);

// The smoothed layer's opacity: 85 % at full smoothing.
double beautySmoothOpacity(const BeautySettings& settings);
// The size the bilateral smoothing runs at: the longer side at most 960, both even.
std::pair<int, int> beautyWorkingSize(int width, int height);
// Mid-tone brightening and highlight softening as one lutrgb filter.
QString beautyToneFilter(const BeautySettings& settings);
// Mask height for a tracked frame size.
int beautyMaskHeight(int width, int height);
// Size and position of one track's ellipse on the mask canvas, as expressions in t.
FaceEllipseExprs faceEllipseExprs(const FaceEllipseTrack& track, qint64 segmentMs, int maskHeight, bool reversed);
// A value through timed keys: held before the first and after the last, linear between.
QString piecewiseLinearExpr(const std::vector<std::pair<qint64, double>>& keys);

}  // namespace cutloom
