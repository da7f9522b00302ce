#pragma once
// Camera-shake analysis on tiny grey frames (160 × 96 luminance bytes, 30 per second): a two-level
// block search gives each frame's displacement from the one before, a Gaussian smoothing of the
// summed path separates the intended camera move from the shake, and what is left becomes the
// per-frame correction with the zoom that hides the shifted edges. Pure; run on a worker thread.

#include "app/model/source_adjustments.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <vector>

namespace cutloom {

// Frames per second and size of the grey frames the analysis reads.
inline constexpr int kStabilizationFps = 30;
inline constexpr int kStabilizationWidth = 160;
inline constexpr int kStabilizationHeight = 96;
// The largest zoom the corrections may ask for.
inline constexpr double kStabilizationMaxZoom = 1.15;

// Per frame, the displacement (dx, dy) in pixels of the 160 × 96 frame of its content from the
// previous frame (content at (x, y) was at (x − dx, y − dy)); the first frame's is (0, 0). Frames
// shorter than 160 × 96 bytes count as black. Where shifts compare equal (a flat picture), the one
// nearest to none wins.
std::vector<QPointF> estimateFrameMotion(const QList<QByteArray>& frames);

// The track of one analysis: corrections as fractions of the frame within ±(1 − 1/zoom)/2, one point
// per frame at round(j × 1000 / 30) ms from the analysed range's start. The smoothing spans
// σ = (clamp(strength, 0, 1) × 1.8 + 0.2) × 30 frames; the strength is stored as given. A deviation
// too large for any zoom (m ≥ (1 − 1/1.15)/2) takes the largest zoom, 1.15.
StabilizationTrack smoothStabilization(const std::vector<QPointF>& motions, double strength);

// The whole analysis of one run of grey frames.
StabilizationTrack analyzeStabilizationFrames(const QList<QByteArray>& frames, double strength);

}  // namespace cutloom
