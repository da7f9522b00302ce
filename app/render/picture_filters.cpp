/*
 * Turns a segment's canvas, crop and stabilisation settings into FFmpeg filter text by joining
 * strings; no frame is touched here and no state is kept. The command builder first picks a canvas
 * with effectiveCanvasBackground, then lays the picture out with either fitLayoutFilter or
 * reframeLayoutFilter, and adds canvasBackgroundFilter when the piece has a transform of its own.
 * Inner labels are derived from the output or foreground label passed in, so that label must be
 * unique in the whole graph. Crop and offset expressions read t as seconds on the incoming frames'
 * clock.
 */
#include "app/render/picture_filters.h"

#include "app/render/filter_text.h"

#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {
QString num(int v) { return QString::number(v); }
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
// An image fill without a path does not count as one, so both layout builders drop to the plain
// colour for it.
bool isImageFill(const CanvasBackground& b) {
    return b.fill == CanvasFill::image && b.imagePath && !b.imagePath->isEmpty();
}
}  // namespace

// The source's own canvas wins over the document's, and the reframe mode decides only when neither
// is set.
CanvasBackground effectiveCanvasBackground(ReframeMode mode, const std::optional<CanvasBackground>& document,
                                           const std::optional<CanvasBackground>& source) {
    if (source) return *source;
    if (document) return *document;
    return CanvasBackground{mode == ReframeMode::fitBlur ? CanvasFill::blur : CanvasFill::color, 45, std::nullopt};
}

CanvasBackground reelCanvasBackground(const ReelDocument& document, ReframeMode mode) {
    return effectiveCanvasBackground(mode, document.canvasBackground, std::nullopt);
}

// The sigma is a share of the height, at most 4 %, so the blur looks alike at any output size:
// amount 45 at height 1920 gives 0.45 * 0.04 * 1920 = 34.56.
double canvasBlurSigma(const CanvasBackground& b, int height) {
    return std::clamp(b.amount, 0.0, 100.0) / 100 * 0.04 * height;
}

QString canvasBlurFilter(const CanvasBackground& b, int height) {
    const double sigma = canvasBlurSigma(b, height);
    if (sigma < 0.05) return {};
    // gblur blurs every plane at its own size: on 4:2:0 planes the colour would get twice the
    // sigma of the picture. Full-size planes blur all three alike, as the preview does.
    return QStringLiteral(",format=gbrp,gblur=sigma=") + fixedText(sigma, 2) + QStringLiteral(":steps=2");
}

// Scales until both sides reach the canvas, then crops the overhang evenly: 1920x1080 onto
// 1080x1920 becomes about 3413x1920 before the crop.
QString canvasCoverFilter(int W, int H) {
    return QStringLiteral("scale=") + num(W) + ':' + num(H) +
           QStringLiteral(":force_original_aspect_ratio=increase:flags=bicubic,crop=") + num(W) + ':' + num(H);
}

// The second value must be used in place of fg: the blur case consumes fg in a split and hands the
// foreground on as fg + 'a', while the other cases leave fg untouched. Only the colour case uses
// dur; an image lasts as long as its input.
std::pair<QString, QString> canvasBackgroundFilter(const CanvasBackground& b, const QString& fg, quint32 color,
                                                   int fps, int H, const std::optional<QString>& img,
                                                   const QString& out, const QString& dur, int W) {
    if (b.fill == CanvasFill::blur) {
        QString blur = canvasBlurFilter(b, H);
        // The blur text starts with a comma for appending, but here it opens a chain, so the comma
        // goes. With no blur, "null" stands in because a link between two labels needs a filter.
        blur = blur.isEmpty() ? QStringLiteral("null") : blur.mid(1);
        return {'[' + fg + QStringLiteral("]split=2[") + fg + "a][" + fg + "b];[" + fg + "b]" + blur + '[' + out + ']',
                fg + 'a'};
    }
    if (isImageFill(b) && img) {
        return {'[' + *img + ']' + canvasCoverFilter(W, H) + canvasBlurFilter(b, H) + QStringLiteral(",fps=") + num(fps) +
                    QStringLiteral(",format=yuv420p,setsar=1[") + out + ']',
                fg};
    }
    return {QStringLiteral("color=c=0x") + rgbHex(color) + ":s=" + num(W) + 'x' + num(H) + ":r=" + num(fps) + ":d=" +
                dur + '[' + out + ']',
            fg};
}

QString fitLayoutFilter(const CanvasBackground& b, int H, const std::optional<QString>& img, const QString& in,
                        const QString& out, quint32 color, int W) {
    const QString f = QStringLiteral("scale=") + num(W) + ':' + num(H) +
                      QStringLiteral(":force_original_aspect_ratio=decrease:force_divisible_by=2:flags=lanczos");
    if (b.fill == CanvasFill::blur) {
        return '[' + in + QStringLiteral("]split=2[bg") + out + "][fg" + out + "];[bg" + out + ']' + canvasCoverFilter(W, H) +
               canvasBlurFilter(b, H) + "[bgb" + out + "];[fg" + out + ']' + f + "[fgs" + out + "];[bgb" + out + "][fgs" +
               out + "]overlay=(W-w)/2:(H-h)/2[" + out + ']';
    }
    if (isImageFill(b) && img) {
        // The still may be looped for longer than the picture lasts; shortest=1 ends the layout
        // with whichever input stops first.
        return '[' + *img + ']' + canvasCoverFilter(W, H) + canvasBlurFilter(b, H) + ",format=yuv420p,setsar=1[bgb" +
               out + "];[" + in + ']' + f + "[fgs" + out + "];[bgb" + out + "][fgs" + out +
               "]overlay=(W-w)/2:(H-h)/2:shortest=1[" + out + ']';
    }
    return '[' + in + ']' + f + ",pad=" + num(W) + ':' + num(H) + ":(ow-iw)/2:(oh-ih)/2:color=0x" + rgbHex(color) + '[' +
           out + ']';
}

// Builds nested if(lt(t,...)) pieces, one per pair of keys, with the last key's value innermost so
// that it holds to the end. The result is a share of the free width, 0 at the left and 1 at the
// right. Keys must be in time order. With 0.2 at 0 ms and 0.6 at 2000 ms the slope is 0.2 per
// second, so t = 1 gives 0.4.
QString cropPathXExpr(const std::vector<CropKeyframe>& keys) {
    if (keys.empty()) return QStringLiteral("0.5000");
    const auto x = [](const CropKeyframe& k) { return fixedText(clamp01(k.x), 4); };
    if (keys.size() == 1) return x(keys[0]);
    QString text;
    int open = 0;
    if (keys[0].tMs >= 1) {
        text += QStringLiteral("if(lt(t,") + secondsText(keys[0].tMs) + ")," + x(keys[0]) + ',';
        ++open;
    }
    for (std::size_t k = 1; k < keys.size(); ++k) {
        const CropKeyframe& p = keys[k - 1];
        const CropKeyframe& c = keys[k];
        // Two keys at one time would divide by zero. Skipping the pair makes a jump: the next
        // piece starts from the later key's value.
        if (!(p.tMs < c.tMs)) continue;
        const double slope = (clamp01(c.x) - clamp01(p.x)) / ((c.tMs - p.tMs) / 1000.0);
        const QString piece = std::abs(slope) < 0.000001
                                  ? x(p)
                                  : x(p) + QStringLiteral("+(") + fixedText(slope, 5) + ")*(t-" + secondsText(p.tMs) + ')';
        text += QStringLiteral("if(lt(t,") + secondsText(c.tMs) + ")," + piece + ',';
        ++open;
    }
    text += x(keys.back());
    // Closes exactly the ifs opened above; skipped pairs were not counted.
    text += QString(open, QLatin1Char(')'));
    return text;
}

namespace {
// Cuts the largest even-sized window of aspect a that fits, then scales it to W by H. For
// 1920x1080 and a = 0.5625 the window is 606x1080, and x = 0.5 puts it at 657. The quotes keep the
// commas inside min() from ending the filter. No output label is written; callers append it.
QString singleCrop(const QString& pad, const QString& a, const QString& x, const QString& y, int W, int H) {
    return '[' + pad + QStringLiteral("]crop=w='trunc(min(iw,ih*") + a + QStringLiteral(")/2)*2':h='trunc(min(ih,iw/") + a +
           QStringLiteral(")/2)*2':x='(iw-ow)*") + x + QStringLiteral("':y='(ih-oh)*") + y + QStringLiteral("',scale=") +
           num(W) + ':' + num(H) + QStringLiteral(":flags=lanczos");
}

// The zoom is the share of the source height kept, so a smaller value is a tighter shot. Note that
// h comes before W here, unlike in singleCrop.
QString faceCropFilter(const QString& pad, const FaceCropPath& path, int h, int W) {
    const QString z = fixedText(clamp01(path.zoom), 4);
    const QString py = fixedText(clamp01(path.y), 4);
    const QString a2 = fixedText(double(W) / h, 6);
    return '[' + pad + QStringLiteral("]crop=w='trunc(min(iw,ih*") + z + '*' + a2 + QStringLiteral(")/2)*2':h='trunc(ih*") +
           z + QStringLiteral("/2)*2':x='(iw-ow)*") + cropPathXExpr(path.keys) + QStringLiteral("':y='(ih-oh)*") + py +
           QStringLiteral("',scale=") + num(W) + ':' + num(h) + QStringLiteral(":flags=lanczos");
}
}  // namespace

QString reframeLayoutFilter(const FaceCropPath* path, int H, const QString& in, ReframeMode mode, const QString& out,
                            quint32 /*color*/, double cx, double cy, const DualFaceCropPaths* dual, int W) {
    const QString a = fixedText(double(W) / H, 6);
    QString x;
    if (mode == ReframeMode::center) {
        x = QStringLiteral("0.5000");
    } else if ((mode == ReframeMode::autoFace || mode == ReframeMode::autoFaceMulti) && path && !path->keys.empty()) {
        // The face path steers only x; y still comes from cy. Without a usable path the face modes
        // fall back to the manual cx.
        x = cropPathXExpr(path->keys);
    } else {
        x = fixedText(clamp01(cx), 4);
    }
    const QString y = fixedText(mode == ReframeMode::center ? 0.5 : clamp01(cy), 4);
    if (mode == ReframeMode::autoFaceMulti && dual && !dual->shots.empty()) {
        // The upper half is rounded down to even and the lower takes the rest, so they always add
        // up to H: 1350 splits into 674 and 676.
        const int top = (H / 2) & ~1;
        const int bottom = H - top;
        QStringList shots;
        for (const TwoFaceShot& s : dual->shots) {
            shots << QStringLiteral("between(t,") + secondsText(s.startMs) + ',' + secondsText(s.endMs) + ')';
        }
        // The stacked pair is the base, and the single crop is laid over it except during two-face
        // shots. The between() terms are added, so being inside any shot makes the sum non-zero
        // and not() switches the overlay off.
        return '[' + in + QStringLiteral("]split=3[sa") + out + "][sb" + out + "][sc" + out + "];" +
               singleCrop(QStringLiteral("sa") + out, a, x, y, W, H) + "[ss" + out + "];" +
               faceCropFilter(QStringLiteral("sb") + out, dual->left, top, W) + "[st" + out + "];" +
               faceCropFilter(QStringLiteral("sc") + out, dual->right, bottom, W) + "[sbo" + out + "];[st" + out +
               "][sbo" + out + "]vstack[sv" + out + "];[sv" + out + "][ss" + out + "]overlay=0:0:enable='not(" +
               shots.join('+') + ")'[" + out + ']';
    }
    return singleCrop(in, a, x, y, W, H) + '[' + out + ']';
}

// Writes a sum of gated lines, one per pair of points. Each gate includes its start and excludes
// its end, so with points in time order a shared point is not counted twice. Before the first
// point the sum is 0, and the last point's value holds from there on.
QString stabilizationOffsetExpr(const StabilizationTrack& track, bool horizontal) {
    const auto& pts = track.points;
    if (pts.empty()) return QStringLiteral("0");
    const auto v = [&](const StabilizationPoint& p) { return horizontal ? p.x : p.y; };
    const auto t = [](const StabilizationPoint& p) { return fixedText(p.timeMs / 1000.0, 3); };
    QStringList terms;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const auto& a = pts[i];
        const auto& b = pts[i + 1];
        const double dt = (b.timeMs - a.timeMs) / 1000.0;
        // Points at the same time get slope 0 instead of a division by zero; their gate never
        // opens anyway.
        const double slope = dt > 0 ? (v(b) - v(a)) / dt : 0;
        terms << QStringLiteral("gte(t,") + t(a) + ")*lt(t," + t(b) + ")*(" + fixedText(v(a), 5) + '+' +
                     fixedText(slope, 5) + "*(t-" + t(a) + "))";
    }
    terms << QStringLiteral("gte(t,") + t(pts.back()) + ")*" + fixedText(v(pts.back()), 5);
    // A frame without a timestamp has t as NaN, which would spread through the whole sum; 0 keeps
    // the crop centred.
    return QStringLiteral("if(isnan(t),0,") + balancedSumExpr(terms) + ')';
}

// Crops by the zoom to gain room for the offsets, which are shares of the full input size, then
// scales back up. Both steps round down to even, so the size may end slightly short: at zoom 1.1,
// a width of 1920 is cropped to 1744 and returns as 1918.
QString stabilizationCropFilter(const StabilizationTrack& track) {
    const QString z = fixedText(track.zoom, 4);
    return QStringLiteral("crop=w='trunc(iw/") + z + QStringLiteral("/2)*2':h='trunc(ih/") + z +
           QStringLiteral("/2)*2':x='(iw-ow)/2+(") + stabilizationOffsetExpr(track, true) +
           QStringLiteral(")*iw':y='(ih-oh)/2+(") + stabilizationOffsetExpr(track, false) +
           QStringLiteral(")*ih',scale=w='trunc(iw*") + z + QStringLiteral("/2)*2':h='trunc(ih*") + z + QStringLiteral("/2)*2'");
}

}  // namespace cutloom
