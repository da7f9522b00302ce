#pragma once
// The source video of one main-track placement as a picture that fills the reel canvas, framed the
// way the render frames it: cut to the canvas by the reel's reframe mode (centre, manual crop
// centre, face-following path, two-person split, or fitted over a canvas background), moved by the
// source's stabilisation track, retouched on tracked faces, and through the source's levels, colour
// adjustments, shadows and highlights, sharpening and slow zoom. Also the canvas background that
// fills what a picture leaves uncovered.
//
// Pure layer builders: no widget, no GL, no file access (background images come from the caller's
// decoder), so any thread may build them. The formulas are the render pipeline's own
// (picture_filters.h, grade_math.h, beauty_filter.h, crop_geometry.h, face_paths.h).

#include "app/analysis/face_paths.h"
#include "app/editor/preview/preview_layer.h"
#include "app/editor/preview/shader_layers.h"
#include "app/model/reel_document.h"
#include "app/model/main_track.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace cutloom {

// ---- Canvas background --------------------------------------------------------------------------

// The canvas background when neither the segment nor the document has one: blur 45 in fitBlur,
// colour 45 in every other mode; no image.
CanvasBackground defaultCanvasBackground(ReframeMode mode);

// The segment's own background (its adjustments entry, looked up directly), else the document's,
// else the default for the mode.
CanvasBackground canvasBackgroundFor(const ReelDocument& document, const QString& segmentId, ReframeMode mode);

// The decoded picture of an image file, or a null image while it is not decoded (or cannot be). The
// caller decodes each path once, off the UI thread, and keeps the result.
using CanvasImageLookup = std::function<QImage(const QString& path)>;

// What fills the canvas behind a picture that does not cover it. `frameSource` is a canvas-sized
// picture (the placement's frame, or the cover-fitted video in the fit modes). Colour (and an image
// fill without a path or whose file gives no picture): a box of the document's background colour.
// Blur: the frame source blurred with canvasBlurSigma at the canvas height. Image: the image
// covering the canvas, blurred the same way. Blur and image are clipped to the canvas.
Layer canvasBackgroundLayer(const CanvasBackground& background, Layer frameSource, quint32 backgroundColour,
                            const QSizeF& canvas, const CanvasImageLookup& imageFor);

// ---- Pieces of the framing ----------------------------------------------------------------------

// A pair (source window, canvas rectangle), both normalised: where a visible part of the source
// lands on the canvas.
using CropPair = std::pair<FractionRect, FractionRect>;

// The source video of a placement with its stabilisation at one source time.
struct SourceVideo {
    QString videoKey = QStringLiteral("main");
    std::optional<StabilizationTrack> stabilization;
    double sourceMs = 0;  // ms into the segment, forward source time

    // The video stretched to `box`, black behind it, moved and zoomed by the stabilisation track;
    // clipped to the box.
    Layer at(const QSizeF& box) const;
};

// The stabilisation offset (fractions of the picture) at a source time: (0, 0) without samples, the
// first sample's at or before its time, the last's after it, linear in between.
QPointF stabilizationOffsetAt(const StabilizationTrack& track, double sourceMs);

// The box in which the whole video is drawn so that the normalised `window` of it fills `box`.
QRectF windowVideoRect(const FractionRect& window, const QSizeF& box);
// The video drawn in windowVideoRect, clipped to the box.
Layer windowLayer(const FractionRect& window, const QSizeF& box, const SourceVideo& video);

struct TwoShotLayout {
    int topOutputHeight = 0;     // output rows of the upper tile: h / 2 with the lowest bit cleared
    int bottomOutputHeight = 0;  // the rest
    double topAspect = 1;        // w / top output height
    double bottomAspect = 1;
    double topHeight = 0;        // canvas height of the upper tile: W / top aspect
    double bottomHeight = 0;     // H − topHeight
};
// The two tiles of a two-person frame for an output of w × h shown on a canvas of W × H.
TwoShotLayout twoShotLayout(int outputWidth, int outputHeight, double canvasWidth, double canvasHeight);

// One tile of a two-shot: the window of `path` at the source time for the tile's aspect, the video
// drawn so that the window fills the tile. `window` receives that window when given.
Layer twoShotTile(const FaceCropPath& path, double tileAspect, double sourceAspect, const QSizeF& tile,
                  const SourceVideo& video, FractionRect* window = nullptr);

// ---- Beauty --------------------------------------------------------------------------------------

// Face ellipses are BeautyEllipse values (shader_layers.h): centre and full width and height, as
// fractions of the source picture or, once mapped, of the canvas.

// Each track's ellipse at the source time (held before the first and after the last key, linear in
// between), kept when its width and height are above 0.002.
std::vector<BeautyEllipse> faceEllipsesAt(const FaceEllipsePlan& plan, double sourceMs);
// The smoothing radius in pixels of the plan's frame: median face height × 0.045 × frame height,
// at least 1.5.
double beautyBlurRadius(const FaceEllipsePlan& plan);
// The crop pair of a source fitted inside the canvas (the fit modes).
std::vector<CropPair> fitCropPairs(double sourceAspect, double canvasAspect);
// The ellipses whose centres lie inside a pair's source window, mapped onto the canvas (one mapped
// ellipse per ellipse and containing pair).
std::vector<BeautyEllipse> mapEllipsesToCanvas(const std::vector<BeautyEllipse>& ellipses,
                                               const std::vector<CropPair>& pairs);

// ---- Colour ---------------------------------------------------------------------------------------

// The levels of six values (black and white point of red, green, blue) as a colour matrix; none for
// any other count.
std::optional<ColorMatrix> levelsColorMatrix(const std::vector<double>& levels);

// ---- The frame ------------------------------------------------------------------------------------

struct ReframeInputs {
    MainTrackPlacement placement;
    QSizeF canvas;
    ReframeMode mode = ReframeMode::center;
    int assetWidth = 0;   // 0: unknown (framed as 1920 × 1080)
    int assetHeight = 0;
    QString videoKey = QStringLiteral("main");
    // Maps by segment id; null counts as empty. Only read during the call.
    const FaceCropPaths* faceCropPaths = nullptr;
    const DualFaceCropPathMap* dualPaths = nullptr;
    const BeautyPlans* ellipsePlans = nullptr;
    int outputWidth = 1080;
    int outputHeight = 1920;
    qint64 playheadMs = 0;
    const ReelDocument* document = nullptr;  // the canvas background and its colour; null: defaults
    qreal dpr = 1;
    CanvasImageLookup imageFor;  // background images; none: an image fill shows the colour
};

// clamp((playhead − start) / length, 0, 1); 0 for a placement of length 0.
double placementProgress(const MainTrackPlacement& placement, qint64 playheadMs);
// ms into the segment that plays at the playhead, in forward source time.
double reframeSourceMs(const MainTrackPlacement& placement, qint64 playheadMs);

// Whether the placement shows a two-person split at the playhead.
bool isTwoShot(const ReframeInputs& inputs);
// The source window of a single-window frame (modes center, manual, autoFace, autoFaceMulti outside
// a two-shot).
FractionRect singleReframeWindow(const ReframeInputs& inputs);

// The framed video alone (the mode's window, two-shot or fit over the canvas background), with the
// crop pairs it shows (empty in the fit modes).
Layer framedVideo(const ReframeInputs& inputs, std::vector<CropPair>* cropPairs = nullptr);

// The whole picture of the placement filling the canvas: framed video, beauty, levels, colour
// matrix, tone, sharpen, zoom (innermost first).
Layer reframedFrame(const ReframeInputs& inputs);

}  // namespace cutloom
