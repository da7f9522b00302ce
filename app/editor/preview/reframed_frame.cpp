/*
 * Builds the layer tree that shows one placement of the source video filling the reel canvas at
 * the playhead. framedVideo picks a branch by reframe mode (fit over a background, two stacked
 * tiles, or one crop window) and reports which source window lands on which canvas rectangle.
 * reframedFrame hands those pairs to the beauty step, so that ellipses tracked on the source can
 * be placed on the canvas, then wraps the result in colour, tone, sharpen and zoom layers. Nothing
 * is kept between calls: ReframeInputs carries the state, and tracks and face paths are sampled at
 * reframeSourceMs.
 */
#include "app/editor/preview/reframed_frame.h"

#include "app/model/crop_geometry.h"
#include "app/render/beauty_filter.h"
#include "app/render/grade_math.h"
#include "app/render/picture_filters.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

constexpr int kDefaultAssetWidth = 1920;
constexpr int kDefaultAssetHeight = 1080;

bool hasImagePath(const CanvasBackground& background) {
    return background.fill == CanvasFill::image && background.imagePath && !background.imagePath->isEmpty();
}

// The identity transform moves nothing; the wrapper exists for its clip flag, which cuts whatever
// the child draws beyond its own box.
Layer clipped(Layer child) { return transformLayer(QTransform(), std::move(child), true); }

FractionRect fromQRect(const QRectF& r) { return FractionRect{r.left(), r.top(), r.right(), r.bottom()}; }

// Takes the full width first and falls back to the full height when that is too tall. A 16:9
// source in 1080 × 1920 gets 1080 × 607.5 at y = 656.25.
QRectF fitInside(const QSizeF& box, double aspect) {
    double w = box.width(), h = box.width() / aspect;
    if (h > box.height()) {
        h = box.height();
        w = h * aspect;
    }
    return QRectF((box.width() - w) / 2, (box.height() - h) / 2, w, h);
}

// Mirror of fitInside: the comparison is reversed, so the result overflows one axis instead of
// leaving bars. A 16:9 source on 1080 × 1920 becomes about 3413 × 1920 with a left edge near
// -1167, so callers must clip it.
QRectF coverBox(const QSizeF& box, double aspect) {
    double w = box.width(), h = box.width() / aspect;
    if (h < box.height()) {
        h = box.height();
        w = h * aspect;
    }
    return QRectF((box.width() - w) / 2, (box.height() - h) / 2, w, h);
}

// Both dimensions must be positive to count; with only one known, the default 16:9 shape is used
// for both rather than a mix.
double sourceAspectOf(const ReframeInputs& in) {
    const bool known = in.assetWidth > 0 && in.assetHeight > 0;
    return known ? double(in.assetWidth) / in.assetHeight : double(kDefaultAssetWidth) / kDefaultAssetHeight;
}

// Null means "no split possible": another mode, a multicam segment, no map or no entry for the
// segment. The result points into the caller's map, so it lives only as long as that does.
const DualFaceCropPaths* twoShotPlan(const ReframeInputs& in) {
    if (in.mode != ReframeMode::autoFaceMulti || in.placement.segment.multicam || !in.dualPaths) return nullptr;
    return findBySegment(*in.dualPaths, in.placement.segment.id);
}

SourceVideo sourceVideoOf(const ReframeInputs& in) {
    return SourceVideo{in.videoKey, in.placement.adjustments.stabilization, reframeSourceMs(in.placement, in.playheadMs)};
}

BeautyEllipse ellipseOf(const FaceEllipse& e) { return {e.centerX, e.centerY, 2 * e.radiusX, 2 * e.radiusY}; }

// Keys must be sorted by time for the binary search. An empty track gives a default ellipse, which
// then faces the size test in faceEllipsesAt.
BeautyEllipse ellipseAt(const FaceEllipseTrack& track, double t) {
    if (track.empty()) return {};
    if (t <= double(track.front().t)) return ellipseOf(track.front().ellipse);
    if (t >= double(track.back().t)) return ellipseOf(track.back().ellipse);
    const auto b = std::lower_bound(track.begin(), track.end(), t,
                                    [](const FaceEllipseKey& key, double time) { return double(key.t) < time; });
    // The two early returns leave t strictly between the first and last key, so b is neither begin
    // nor end and b - 1 is valid.
    const auto a = b - 1;
    const double span = double(b->t - a->t);
    // Keys at 1000 and 1500 ms with t = 1200 give f = 0.4, which is 40% of the way from a to b.
    const double f = span > 0 ? (t - double(a->t)) / span : 0.0;
    const BeautyEllipse ea = ellipseOf(a->ellipse), eb = ellipseOf(b->ellipse);
    const auto mix = [f](double u, double v) { return u + (v - u) * f; };
    return {mix(ea.x, eb.x), mix(ea.y, eb.y), mix(ea.width, eb.width), mix(ea.height, eb.height)};
}

// Returns the child untouched whenever there is nothing to retouch: inactive settings, no plan or
// tracks for the segment, or no face centre inside a visible window.
Layer beautyWrapper(const ReframeInputs& in, const std::vector<CropPair>& framedPairs, Layer child) {
    const SourceAdjustments& a = in.placement.adjustments;
    if (!a.beauty.isActive() || !in.ellipsePlans) return child;
    const FaceEllipsePlan* plan = findBySegment(*in.ellipsePlans, in.placement.segment.id);
    if (!plan || plan->tracks.empty()) return child;
    const double canvasAspect = in.canvas.width() / in.canvas.height();
    // framedVideo leaves the pairs empty in the fit modes, so the mapping of the fitted picture is
    // worked out here instead.
    const std::vector<CropPair> pairs = framedPairs.empty() ? fitCropPairs(sourceAspectOf(in), canvasAspect) : framedPairs;
    if (pairs.empty()) return child;
    const std::vector<BeautyEllipse> mapped =
        mapEllipsesToCanvas(faceEllipsesAt(*plan, reframeSourceMs(in.placement, in.playheadMs)), pairs);
    if (mapped.empty()) return child;
    const auto& [src0, dst0] = pairs.front();
    // Converts the radius from plan pixels to canvas pixels through the first pair, which in a
    // two-shot is the upper tile. A radius of 14.58 in a 1080-row plan is 0.0135 of the source
    // height; with the full source height shown over a 1920-high canvas it becomes 25.92.
    // Smoothing below 1 zeroes the radius but still lets brightening and shine reduction run.
    const double radius = a.beauty.smoothSkin < 1 ? 0.0
                                                  : beautyBlurRadius(*plan) / plan->height * (dst0.bottom - dst0.top) *
                                                        in.canvas.height() / (src0.bottom - src0.top);
    return beautyLayer(beautySmoothOpacity(a.beauty), double(a.beauty.brightenFace), double(a.beauty.reduceShine), radius,
                       mapped, in.dpr, std::move(child));
}

}  // namespace

// ---- Canvas background --------------------------------------------------------------------------

CanvasBackground defaultCanvasBackground(ReframeMode mode) {
    return effectiveCanvasBackground(mode, std::nullopt, std::nullopt);
}

CanvasBackground canvasBackgroundFor(const ReelDocument& document, const QString& segmentId, ReframeMode mode) {
    const SourceAdjustments* entry = findAdjustments(document.sourceAdjustments, segmentId);
    return effectiveCanvasBackground(mode, document.canvasBackground,
                                     entry ? entry->canvasBackground : std::optional<CanvasBackground>());
}

// The colour box is the fallback for each case that cannot produce a picture, so the canvas is
// filled even while an image is still being decoded.
Layer canvasBackgroundLayer(const CanvasBackground& background, Layer frameSource, quint32 backgroundColour,
                            const QSizeF& canvas, const CanvasImageLookup& imageFor) {
    const Layer colourBox = fillLayer(canvas, QColor::fromRgba(backgroundColour));
    // The render blurs at its output height with the same formula; the sigma scales with the picture.
    const double sigma = canvasBlurSigma(background, int(std::lround(canvas.height())));
    if (background.fill == CanvasFill::blur) {
        if (!frameSource) return colourBox;
        // The inner clip cuts the source to its box before blurring; the outer one trims the soft
        // edge that the blur spreads past it.
        return clipped(blurLayer(sigma, sigma, clipped(std::move(frameSource))));
    }
    if (!hasImagePath(background) || !imageFor) return colourBox;
    const QImage image = imageFor(*background.imagePath);
    // Must come before the aspect calculation below, which divides by the image height.
    if (image.isNull() || image.width() < 1 || image.height() < 1) return colourBox;
    const QRectF window = cropRectForAspect(0.5, 0.5, double(image.width()) / image.height(),
                                            canvas.width() / canvas.height());
    return clipped(blurLayer(sigma, sigma, imageLayer(canvas, image, window)));
}

// ---- Pieces of the framing ----------------------------------------------------------------------

QPointF stabilizationOffsetAt(const StabilizationTrack& track, double t) {
    const auto& points = track.points;
    // The early returns bracket t for the search below, which needs the points in time order. At
    // exactly the last time the search still finds a point, and f comes out as 1.
    if (points.empty()) return {};
    if (t <= double(points.front().timeMs)) return {points.front().x, points.front().y};
    if (t > double(points.back().timeMs)) return {points.back().x, points.back().y};
    const auto b = std::lower_bound(points.begin(), points.end(), t,
                                    [](const StabilizationPoint& p, double time) { return double(p.timeMs) < time; });
    const auto a = b - 1;
    const double span = double(b->timeMs - a->timeMs);
    const double f = span > 0 ? (t - double(a->timeMs)) / span : 0.0;
    return {a->x + (b->x - a->x) * f, a->y + (b->y - a->y) * f};
}

// Offsets are fractions of the whole picture, so they are multiplied by the box size; the same
// track therefore fits a small preview and a large cover box alike.
Layer SourceVideo::at(const QSizeF& box) const {
    Layer video = videoLayer(box, videoKey);
    if (stabilization && !stabilization->points.empty()) {
        const QPointF d = stabilizationOffsetAt(*stabilization, sourceMs);
        const double z = stabilization->zoom;
        const QPointF c(box.width() / 2, box.height() / 2);
        // Moved by (−dx, −dy) of its size, then zoomed about its centre: the render's crop of
        // 1/z of the picture at the offset centre, scaled back up.
        QTransform t;
        // QTransform applies the last call first: a point is shifted, then scaled, then moved back
        // to the centre. With a 1000-wide box, dx = 0.02 and zoom 1.1, the centre 500 goes to -20,
        // then -22, and ends at 478.
        t.translate(c.x(), c.y());
        t.scale(z, z);
        t.translate(-c.x() - d.x() * box.width(), -c.y() - d.y() * box.height());
        video = transformLayer(t, std::move(video), true);
    }
    // The black box shows through wherever the stabilising shift uncovers an edge.
    return stackLayer(box, {fillLayer(box, Qt::black), std::move(video)});
}

// The window needs a non-zero width and height, since both divide. A window from 0.25 to 0.75 on a
// 1080-wide box gives a video 2160 wide starting at -540.
QRectF windowVideoRect(const FractionRect& window, const QSizeF& box) {
    const double w = box.width() / (window.right - window.left);
    const double h = box.height() / (window.bottom - window.top);
    return QRectF(-window.left * w, -window.top * h, w, h);
}

// The video is built at the size of the whole picture, not of the window, so stabilisation offsets
// stay fractions of the full frame.
Layer windowLayer(const FractionRect& window, const QSizeF& box, const SourceVideo& video) {
    const QRectF rect = windowVideoRect(window, box);
    return clipped(placeLayer(box, rect, video.at(rect.size())));
}

// Splits in output rows first, then scales to the canvas, so the preview's split falls where the
// output's does. For 1080 × 1350 the halves are 674 and 676 rows; on a 540 × 675 canvas they are
// 337 and 338 high. The lower tile takes the remainder, which leaves no gap, and max(1, …) avoids
// dividing by zero for tiny outputs.
TwoShotLayout twoShotLayout(int w, int h, double W, double H) {
    TwoShotLayout layout;
    layout.topOutputHeight = (h / 2) & ~1;
    layout.bottomOutputHeight = h - layout.topOutputHeight;
    layout.topAspect = double(w) / std::max(1, layout.topOutputHeight);
    layout.bottomAspect = double(w) / std::max(1, layout.bottomOutputHeight);
    layout.topHeight = W / layout.topAspect;
    layout.bottomHeight = H - layout.topHeight;
    return layout;
}

Layer twoShotTile(const FaceCropPath& path, double tileAspect, double sourceAspect, const QSizeF& tile,
                  const SourceVideo& video, FractionRect* window) {
    const FractionRect rect = path.cropRectAt(video.sourceMs, tileAspect, sourceAspect);
    if (window) *window = rect;
    return windowLayer(rect, tile, video);
}

// ---- Beauty --------------------------------------------------------------------------------------

std::vector<BeautyEllipse> faceEllipsesAt(const FaceEllipsePlan& plan, double sourceMs) {
    std::vector<BeautyEllipse> out;
    for (const FaceEllipseTrack& track : plan.tracks) {
        const BeautyEllipse e = ellipseAt(track, sourceMs);
        // Small ellipses are dropped, so an index in the result does not identify a track.
        if (e.width > 0.002 && e.height > 0.002) out.push_back(e);
    }
    return out;
}

double beautyBlurRadius(const FaceEllipsePlan& plan) {
    // A median height of 0.3 in a 1080-row plan gives 14.58 pixels; 0.02 would give 0.97 and is
    // raised to 1.5.
    return std::max(1.5, plan.medianFaceHeight * 0.045 * plan.height);
}

// Normalised counterpart of fitInside, and the two must agree or ellipses drift off the faces.
// 16:9 in 9:16 has r ≈ 3.16, so the picture spans about 0.342 to 0.658 of the canvas height.
std::vector<CropPair> fitCropPairs(double sourceAspect, double canvasAspect) {
    const double r = sourceAspect / canvasAspect;
    if (r >= 1) {
        const double top = (1 - 1 / r) / 2;
        return {{FractionRect{}, FractionRect{0, top, 1, top + 1 / r}}};
    }
    const double left = (1 - r) / 2;
    return {{FractionRect{}, FractionRect{left, 0, left + r, 1}}};
}

std::vector<BeautyEllipse> mapEllipsesToCanvas(const std::vector<BeautyEllipse>& ellipses,
                                               const std::vector<CropPair>& pairs) {
    std::vector<BeautyEllipse> out;
    for (const BeautyEllipse& e : ellipses) {
        for (const auto& [src, dst] : pairs) {
            // The half-open test gives a centre on an edge shared by two windows to just one of
            // them. Overlapping windows can still both match, which repeats the face in each tile.
            if (!(src.left <= e.x && e.x < src.right && src.top <= e.y && e.y < src.bottom)) continue;
            const double sx = (dst.right - dst.left) / (src.right - src.left);
            const double sy = (dst.bottom - dst.top) / (src.bottom - src.top);
            // With a source window of 0.25 to 0.75 mapped to the full width, sx is 2: a centre at
            // 0.4 lands at 0.3 and a width of 0.1 becomes 0.2.
            out.push_back({dst.left + (e.x - src.left) * sx, dst.top + (e.y - src.top) * sy, e.width * sx, e.height * sy});
        }
    }
    return out;
}

// ---- Colour ---------------------------------------------------------------------------------------

std::optional<ColorMatrix> levelsColorMatrix(const std::vector<double>& levels) {
    if (levels.size() != 6) return std::nullopt;
    ColorMatrix m{};
    for (int c = 0; c < 3; ++c) {
        const double lo = levels[std::size_t(2 * c)];
        const double hi = levels[std::size_t(2 * c + 1)];
        // The lower bound keeps equal or reversed black and white points from dividing by zero or
        // flipping the channel.
        const double range = std::clamp(hi - lo, 0.001, 1.0);
        m[std::size_t(c * 5 + c)] = 1 / range;
        // Rows hold five values, the fifth being an offset on the 0–255 scale. Points 0.1 and 0.9
        // give a gain of 1.25 and an offset of -31.875, so 25.5 maps to 0 and 229.5 to 255.
        m[std::size_t(c * 5 + 4)] = -lo * 255 / range;
    }
    // Index 18 is row 3, column 3, so alpha passes through unchanged.
    m[18] = 1;
    return m;
}

// ---- The frame ------------------------------------------------------------------------------------

double placementProgress(const MainTrackPlacement& p, qint64 playheadMs) {
    if (p.lengthMs <= 0) return 0;
    return std::clamp(double(playheadMs - p.startMs) / double(p.lengthMs), 0.0, 1.0);
}

double reframeSourceMs(const MainTrackPlacement& p, qint64 playheadMs) {
    // Segment-relative time is what the face paths, ellipse tracks and stabilisation track are
    // sampled with.
    return double(p.sourcePositionAt(playheadMs) - p.segment.startMs);
}

bool isTwoShot(const ReframeInputs& in) {
    const DualFaceCropPaths* plan = twoShotPlan(in);
    return plan && plan->isTwoShotAt(qint64(std::floor(reframeSourceMs(in.placement, in.playheadMs))));
}

FractionRect singleReframeWindow(const ReframeInputs& in) {
    const ReelSegment& segment = in.placement.segment;
    double x = 0.5, y = 0.5;
    const bool followsFaces = in.mode == ReframeMode::autoFace || in.mode == ReframeMode::autoFaceMulti;
    // A multicam segment uses its stored crop centre even in the face-following modes.
    if (in.mode == ReframeMode::manual || (followsFaces && segment.multicam)) {
        x = segment.cropX;
        y = segment.cropY;
    } else if (followsFaces) {
        const FaceCropPath* path = in.faceCropPaths ? findBySegment(*in.faceCropPaths, segment.id) : nullptr;
        // Only x follows the face; y stays at 0.5, and a segment without a path keeps the centred
        // window.
        if (path) x = path->xAt(reframeSourceMs(in.placement, in.playheadMs));
    }
    return fromQRect(cropRectForAspect(x, y, sourceAspectOf(in), in.canvas.width() / in.canvas.height()));
}

Layer framedVideo(const ReframeInputs& in, std::vector<CropPair>* cropPairs) {
    std::vector<CropPair> pairs;
    const QSizeF canvas = in.canvas;
    const SourceVideo video = sourceVideoOf(in);
    const double sourceAspect = sourceAspectOf(in);
    Layer framed;
    if (in.mode == ReframeMode::fitBlur || in.mode == ReframeMode::fitBlack) {
        const CanvasBackground background = in.document
                                                ? canvasBackgroundFor(*in.document, in.placement.segment.id, in.mode)
                                                : defaultCanvasBackground(in.mode);
        const QRectF cover = coverBox(canvas, sourceAspect);
        const QRectF inside = fitInside(canvas, sourceAspect);
        // This covering copy of the video is the picture that a blur fill softens behind the
        // fitted one.
        const Layer coverVideo = clipped(placeLayer(canvas, cover, video.at(cover.size())));
        const quint32 colour = in.document ? in.document->backgroundColor : ReelDocument::defaultDocument().backgroundColor;
        framed = stackLayer(canvas, {canvasBackgroundLayer(background, coverVideo, colour, canvas, in.imageFor),
                                     placeLayer(canvas, inside, video.at(inside.size()))});
    } else if (isTwoShot(in)) {
        // Dereferencing is valid here because isTwoShot has just found the same plan non-null.
        const DualFaceCropPaths& plan = *twoShotPlan(in);
        const TwoShotLayout layout = twoShotLayout(in.outputWidth, in.outputHeight, canvas.width(), canvas.height());
        const QSizeF top(canvas.width(), layout.topHeight);
        const QSizeF bottom(canvas.width(), layout.bottomHeight);
        FractionRect first, second;
        Layer upper = twoShotTile(plan.left, layout.topAspect, sourceAspect, top, video, &first);
        Layer lower = twoShotTile(plan.right, layout.bottomAspect, sourceAspect, bottom, video, &second);
        // The split as a canvas fraction, shared by both pairs so that their rectangles meet
        // exactly.
        const double d = layout.topHeight / canvas.height();
        pairs = {{first, FractionRect{0, 0, 1, d}}, {second, FractionRect{0, d, 1, 1}}};
        framed = stackLayer(canvas, {placeLayer(canvas, QRectF(QPointF(0, 0), top), std::move(upper)),
                                     placeLayer(canvas, QRectF(QPointF(0, layout.topHeight), bottom), std::move(lower))});
    } else {
        const FractionRect window = singleReframeWindow(in);
        pairs = {{window, FractionRect{}}};
        framed = windowLayer(window, canvas, video);
    }
    if (cropPairs) *cropPairs = pairs;
    return framed;
}

// Order matters, since each step works on the output of the one before. Beauty comes first, while
// the pairs still describe the picture; the zoom comes last because it would move faces away from
// their mapped ellipses.
Layer reframedFrame(const ReframeInputs& in) {
    const SourceAdjustments& a = in.placement.adjustments;
    std::vector<CropPair> pairs;
    Layer frame = framedVideo(in, &pairs);
    frame = beautyWrapper(in, pairs, std::move(frame));
    if (const auto levels = levelsColorMatrix(a.levels)) frame = colorMatrixLayer(*levels, std::move(frame));
    // Neutral is 1 for contrast and saturation and 0 for the other numbers. Shadows or highlights
    // alone also switch the matrix on, ahead of their own tone pass.
    const bool colour = a.brightness != 0 || a.contrast != 1 || a.saturation != 1 || a.filter != FilterPreset::none ||
                        a.temperature != 0 || a.shadows != 0 || a.highlights != 0;
    if (colour) frame = colorMatrixLayer(adjustmentColorMatrix(a), std::move(frame));
    if (a.shadows != 0 || a.highlights != 0) frame = toneLayer(a.shadows, a.highlights, std::move(frame));
    if (a.sharpen > 0) {
        // Scales sharpening to the preview: a 540-wide canvas for a 1080-wide output gives 0.5,
        // and a device ratio of 2 brings it back to 1.
        const double previewScale = in.canvas.width() / std::max(1, in.outputWidth);
        frame = sharpenLayer(a.sharpen, previewScale * in.dpr, std::move(frame));
    }
    // A zoom from 1 to 1.2 is at 1.05 a quarter of the way through the placement.
    const double z = a.zoomStart + (a.zoomEnd - a.zoomStart) * placementProgress(in.placement, in.playheadMs);
    if (z != 1) frame = scaleAboutCentre(z, z, std::move(frame), true);
    return frame;
}

}  // namespace cutloom
