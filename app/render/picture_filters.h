#pragma once
// Filter builders for the picture of one main-track segment: canvas backgrounds, fit-inside
// layouts, reframing crops (fixed, manual, face-following, two-person) and the stabilisation crop.
// Pure functions returning filter-graph text; labels are passed bare and written in brackets.

#include "app/analysis/face_paths.h"
#include "app/model/reel_document.h"
#include "app/model/source_adjustments.h"

#include <QString>
#include <optional>
#include <utility>

namespace cutloom {

CanvasBackground effectiveCanvasBackground(ReframeMode mode, const std::optional<CanvasBackground>& document,
                                           const std::optional<CanvasBackground>& source);
// The reel's own canvas background, else the default of the reframe mode.
CanvasBackground reelCanvasBackground(const ReelDocument& document, ReframeMode mode);
double canvasBlurSigma(const CanvasBackground& background, int height);
QString canvasBlurFilter(const CanvasBackground& background, int height);  // ",gblur=..." or ""
QString canvasCoverFilter(int width, int height);

// The canvas chain (ending in [out]) and the label of the foreground to place on it.
std::pair<QString, QString> canvasBackgroundFilter(const CanvasBackground& background, const QString& foreground,
                                                   quint32 color, int fps, int height,
                                                   const std::optional<QString>& imageInput, const QString& out,
                                                   const QString& duration, int width);

QString fitLayoutFilter(const CanvasBackground& background, int height, const std::optional<QString>& imageInput,
                        const QString& in, const QString& out, quint32 color, int width);

QString reframeLayoutFilter(const FaceCropPath* cropPath, int height, const QString& in, ReframeMode mode,
                            const QString& out, quint32 color, double cropX, double cropY,
                            const DualFaceCropPaths* dual, int width);

QString cropPathXExpr(const std::vector<CropKeyframe>& keys);
QString stabilizationOffsetExpr(const StabilizationTrack& track, bool horizontal);
QString stabilizationCropFilter(const StabilizationTrack& track);

}  // namespace cutloom
