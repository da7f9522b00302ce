/*
 * Turns the items at one playhead time into rotated boxes on the preview frame, then uses those
 * boxes to find what a point hits and what a resize drag edits. The box methods map fractional
 * positions and widths to frame units. hitTest walks the filtered document copy from front to
 * back, while placementAtPlayhead and resizeTargetFor ask the controller itself. The apply
 * functions go the other way, from frame fractions to stored values, and capture nothing of the
 * layout, so they can outlive it.
 */
#include "app/editor/preview/canvas_layout.h"

#include "app/captions/caption_overlay_painter.h"
#include "app/model/keyframe_motion.h"
#include "app/core/shared_functions.h"
#include "app/editor/edits/clip_transforms.h"
#include "app/render/overlay_filters.h"

#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

constexpr double kDefaultSourceWidth = 1920;
constexpr double kDefaultSourceHeight = 1080;

double radians(double degrees) { return degrees * M_PI / 180.0; }

// The result points into the hash passed in and holds only while that hash is unchanged. No id and
// an unknown id both give null.
const MediaAsset* assetById(const QHash<QString, MediaAsset>& assets, const std::optional<QString>& id) {
    if (!id) return nullptr;
    const auto found = assets.constFind(*id);
    return found == assets.constEnd() ? nullptr : &*found;
}

// The text clip's box before its position: the painter's paragraph of the clip's text in the fill
// style at the preview scale, times the keyframed scale.
QSizeF textSize(const TextClip& clip, double previewScale, double keyframedScale) {
    // Upper case is applied before measuring because it changes the letter widths, and with them
    // the box.
    const QString text = clip.style.upperCase ? clip.text.toUpper() : clip.text;
    const CaptionTextStyles styles = captionTextStyles(clip.style, previewScale);
    const QSizeF laidOut = centeredTextSize({TextRun{text, styles.fill}});
    // The keyframed scale multiplies the finished layout, so a scale animation grows the box
    // without setting the text in another font size.
    return laidOut * keyframedScale;
}

}  // namespace

// ---- CanvasBox ----

QPointF CanvasBox::toCanvas(QPointF local) const {
    // With y pointing down this matrix turns clockwise: at 90 degrees the local point (10, 0)
    // lands at centre + (0, 10), straight below the centre.
    const double t = radians(rotation);
    const double c = std::cos(t);
    const double s = std::sin(t);
    return centre + QPointF(local.x() * c - local.y() * s, local.x() * s + local.y() * c);
}

// The inverse of toCanvas: the centre is subtracted first, then the rotation is undone by swapping
// the signs of the sine terms. A change to one of the two methods needs the matching change in the
// other.
QPointF CanvasBox::toLocal(QPointF point) const {
    const double t = radians(rotation);
    const double c = std::cos(t);
    const double s = std::sin(t);
    const QPointF d = point - centre;
    return QPointF(d.x() * c + d.y() * s, -d.x() * s + d.y() * c);
}

// Working in the box's own axes reduces the rotated test to two comparisons with the half sizes. A
// 100 x 40 box with tolerance 4 accepts local x from -54 to 54 and local y from -24 to 24.
bool CanvasBox::contains(QPointF point, double tolerance) const {
    const QPointF local = toLocal(point);
    return std::abs(local.x()) <= size.width() / 2 + tolerance && std::abs(local.y()) <= size.height() / 2 + tolerance;
}

std::array<QPointF, 4> CanvasBox::corners() const {
    const double w = size.width() / 2;
    const double h = size.height() / 2;
    return {toCanvas(QPointF(-w, -h)), toCanvas(QPointF(w, -h)), toCanvas(QPointF(w, h)), toCanvas(QPointF(-w, h))};
}

// Starting from the first corner rather than from zero keeps the origin out of the result. A 100 x
// 40 box turned by 90 degrees gives a rectangle 40 wide and 100 high.
QRectF CanvasBox::boundingRect() const {
    const std::array<QPointF, 4> points = corners();
    double left = points[0].x(), right = points[0].x(), top = points[0].y(), bottom = points[0].y();
    for (const QPointF& p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// ---- formatters ----

QString formatScalePercent(double value) { return QString::number(roundHalfAway(value * 100)) + QStringLiteral(" %"); }

// ---- CanvasLayout ----

CanvasLayout::CanvasLayout(EditorController& controller, qint64 playheadMs, QSizeF frame,
                           QHash<QString, MediaAsset> assets)
    : controller_(&controller),
      playheadMs_(playheadMs),
      frame_(frame),
      assets_(std::move(assets)),
      visible_(controller.document().withoutDisabledClips()) {}

// The asset lookup gives null for a clip without a known asset, and that null is passed on. The
// rectangle comes back upright; the rotation is added from the transform at the same playhead.
CanvasBox CanvasLayout::videoBox(const VideoClip& clip) const {
    const QRectF rect = videoClipCanvasRect(clip, assetById(assets_, clip.assetId), playheadMs_, frame_);
    return CanvasBox{rect.center(), rect.size(), videoClipTransformAt(clip, playheadMs_).rotation};
}

CanvasBox CanvasLayout::imageBox(const ImageClip& clip) const {
    const ClipTransform t = imageClipTransformAt(clip, playheadMs_);
    const double width = t.width * frame_.width();
    return CanvasBox{QPointF(t.x * frame_.width(), t.y * frame_.height()), QSizeF(width, width * clip.scaleY),
                     t.rotation};
}

CanvasBox CanvasLayout::textBox(const TextClip& clip) const {
    const ClipTransform t = textClipTransformAt(clip, playheadMs_);
    const int outputWidth = controller_ ? info(controller_->draft().aspect).width : 0;
    // Font sizes are meant for the output width, so the text is measured at the ratio of preview
    // to output: a 540 wide frame for a 1080 wide output gives 0.5. If the controller is gone the
    // width is 0 and the ratio falls back to 1.
    const double previewScale = outputWidth > 0 ? frame_.width() / outputWidth : 1.0;
    // Without keyframes the font size alone decides how large the text is, so the transform's
    // width is ignored. With keyframes that width acts as a scale factor on the laid-out text.
    const double keyframedScale = clip.keyframes.empty() ? 1.0 : t.width;
    return CanvasBox{QPointF(t.x * frame_.width(), t.y * frame_.height()), textSize(clip, previewScale, keyframedScale),
                     t.rotation};
}

CanvasBox CanvasLayout::mainVideoBox(const MainTrackPlacement& placement) const {
    const double w = frame_.width();
    const double h = frame_.height();
    QSizeF base(w, h);
    const ReframeMode mode = controller_ ? controller_->draft().reframe : ReframeMode::center;
    // The two fit modes show the whole source, so the box shrinks to the source's shape. In the
    // other modes the picture covers the frame and the box starts as the frame itself.
    if (mode == ReframeMode::fitBlur || mode == ReframeMode::fitBlack) {
        double sourceWidth = kDefaultSourceWidth;
        double sourceHeight = kDefaultSourceHeight;
        const MediaAsset* asset = assetById(assets_, placement.segment.assetId);
        // A width below 1 is no size at all: the default keeps the picture on the canvas.
        if (asset && asset->width && asset->height && *asset->width >= 1) {
            sourceWidth = double(*asset->width);
            sourceHeight = std::max<double>(1, double(*asset->height));
        }
        const double sourceAspect = sourceWidth / sourceHeight;
        // A frame narrower than the source fits by width, otherwise by height. A 360 x 640 frame
        // (0.5625) with a 1920 x 1080 source (1.778) gives 360 x 202.5. The h > 0 test comes first
        // so that a frame without height never reaches the division.
        base = h > 0 && w / h < sourceAspect ? QSizeF(w, w / sourceAspect) : QSizeF(h * sourceAspect, h);
    }
    const SourceAdjustments& a = placement.adjustments;
    // The clamp holds the zoom at its start value before the piece and at its end value after it;
    // a piece without length stays at zoomStart. Halfway through a zoom from 1.0 to 1.2 the factor
    // is 1.1.
    const double progress =
        placement.lengthMs > 0
            ? std::clamp(double(playheadMs_ - placement.startMs) / double(placement.lengthMs), 0.0, 1.0)
            : 0.0;
    const double zoom = a.zoomStart + (a.zoomEnd - a.zoomStart) * progress;
    // Offsets are fractions of the frame counted from its middle: 0.25 on a 400 wide frame moves
    // the centre 100 to the right. zoom and scale act on both sides, scaleY on the height alone.
    return CanvasBox{QPointF(w / 2 + a.offsetX * w, h / 2 + a.offsetY * h),
                     QSizeF(base.width() * zoom * a.scale, base.height() * zoom * a.scale * a.scaleY), a.rotation};
}

std::optional<MainTrackPlacement> CanvasLayout::placementAtPlayhead() const {
    if (!controller_) return std::nullopt;
    const MainTrack& track = controller_->mainTrack();
    const std::vector<MainTrackPlacement>& placements = track.placements;
    if (placements.empty() || track.isGapAt(playheadMs_)) return std::nullopt;
    // Scans from the last piece back and takes the first whose overlap has passed. With a second
    // piece starting at 4000 and overlapping by 500, the first is still returned at 4300 and the
    // second from 4500 on. Index 0 is left to the fallback below, which also keeps the unsigned
    // counter from wrapping.
    for (std::size_t i = placements.size() - 1; i >= 1; --i) {
        if (placements[i].startMs + placements[i].overlapMs <= playheadMs_) return placements[i];
    }
    return placements.front();
}

bool CanvasLayout::isTrackLocked(const QString& trackId) const {
    const TimelineTrack* track = layerById(visible_, trackId);
    return track && track->locked;
}

std::optional<SelectionRef> CanvasLayout::hitTest(QPointF point) const {
    if (!controller_) return std::nullopt;
    // The left and top edges belong to the frame, the right and bottom ones do not. Parts of a box
    // that reach beyond the frame can't be hit.
    if (point.x() < 0 || point.x() >= frame_.width() || point.y() < 0 || point.y() >= frame_.height()) {
        return std::nullopt;
    }
    const ReelDocument& d = visible_;
    const qint64 t = playheadMs_;

    // Texts lie on top of everything, whatever their track's state.
    for (auto it = d.texts.rbegin(); it != d.texts.rend(); ++it) {
        // The end time is exclusive, so of two clips that meet at t only the later one can be hit.
        // Walking the list in reverse lets the later entry win where two texts overlap.
        if (it->startMs <= t && t < it->endMs && textBox(*it).contains(point, kTextHitTolerance)) {
            return SelectionRef::item(SelectionKind::text, it->id);
        }
    }
    // Then the overlays of the tracks, the top track first.
    for (auto track = d.tracks.rbegin(); track != d.tracks.rend(); ++track) {
        if (track->hidden || track->locked) continue;
        // Within one track the images are tested before the videos, so an image wins over a video
        // at the same point whatever their order in the document.
        for (auto it = d.images.rbegin(); it != d.images.rend(); ++it) {
            if (it->trackId == track->id && it->startMs <= t && t < it->endMs && imageBox(*it).contains(point)) {
                return SelectionRef::item(SelectionKind::image, it->id);
            }
        }
        for (auto it = d.videos.rbegin(); it != d.videos.rend(); ++it) {
            if (it->trackId == track->id && it->startMs <= t && t < it->startMs + it->durationMs &&
                videoBox(*it).contains(point)) {
                return SelectionRef::item(SelectionKind::video, it->id);
            }
        }
    }
    // The main picture last.
    if (!d.mainTrack.hidden && !d.mainTrack.locked) {
        // In a gap or on an empty track there is no placement, and the point hits nothing.
        if (const std::optional<MainTrackPlacement> placement = placementAtPlayhead()) {
            if (mainVideoBox(*placement).contains(point)) return SelectionRef::segment(placement->segment.id);
        }
    }
    return std::nullopt;
}

std::optional<CanvasResizeTarget> CanvasLayout::resizeTargetFor(const std::optional<SelectionRef>& selection) const {
    if (!selection || !selection->id || !controller_) return std::nullopt;
    const QString id = *selection->id;
    const qint64 playhead = playheadMs_;
    // The apply functions keep this guarded pointer instead of the layout. It turns null when the
    // controller is destroyed, and a late call then returns without writing.
    const QPointer<EditorController> controller = controller_;

    CanvasResizeTarget target;
    target.selection = *selection;

    if (selection->kind == SelectionKind::segment) {
        const std::optional<MainTrackPlacement> placement = placementAtPlayhead();
        // Just the piece shown at the playhead can be resized. Another segment falls through to
        // findItem, where the branches accept texts, images and videos and everything else ends in
        // no target.
        if (placement && placement->segment.id == id && !isTrackLocked(kMainTrackId)) {
            target.box = mainVideoBox(*placement);
            target.value = placement->adjustments.scale;
            target.minimum = kMinScale;
            target.maximum = kMaxScale;
            target.formatter = formatScalePercent;
            target.apply = [controller, id](double px, double py, double v, double r,
                                            const std::optional<QString>& key) {
                // A piece removed meanwhile (an undo during the drag) is refused there.
                if (!controller) return;
                const double x = std::clamp(px, 0.0, 1.0);
                const double y = std::clamp(py, 0.0, 1.0);
                SourceAdjustments::Changes changes;
                // Reverses the centre formula of mainVideoBox, where offset 0 is the middle of the
                // frame: a fraction of 0.75 becomes an offset of 0.25. The clamp above keeps the
                // offset between -0.5 and 0.5, so the centre can't leave the frame.
                changes.offsetX = x - 0.5;
                changes.offsetY = y - 0.5;
                changes.scale = v;
                changes.rotation = r;
                // The adjustments are read again on each call, so fields outside the change set,
                // such as the zoom, keep their current values instead of those from the start of
                // the drag.
                controller->setSourceAdjustments(
                    id, controller->document().adjustmentsFor(id).copyWith(changes), key);
            };
            return target;
        }
    }

    const std::optional<DocumentItem> item = controller_->findItem(id);
    if (!item) return std::nullopt;

    if (const TextClip* text = std::get_if<TextClip>(&*item)) {
        // Unlike hitTest, which ignores the track state for texts, a locked track gives no target
        // here: such a text can be selected but not resized.
        if (!(text->startMs <= playhead && playhead < text->endMs) || isTrackLocked(text->trackId)) {
            return std::nullopt;
        }
        target.box = textBox(*text);
        // The meaning of the value depends on the keyframes: a font size from 24 to 180 without
        // them, a scale from 0.05 to 3 with them. Range and readout have to change together with
        // it.
        if (text->keyframes.empty()) {
            target.value = text->style.size;
            target.minimum = kMinFontSize;
            target.maximum = kMaxFontSize;
            target.formatter = formatRoundedValue;
        } else {
            target.value = textClipTransformAt(*text, playhead).width;
            target.minimum = kMinScale;
            target.maximum = kMaxScale;
            target.formatter = formatScalePercent;
        }
        target.apply = [controller, id, playhead](double px, double py, double v, double r,
                                                  const std::optional<QString>& key) {
            if (!controller) return;
            // The clip is fetched anew on each call, because it may have been edited or removed
            // since the target was built. The copies below then start from its present state.
            const std::optional<DocumentItem> current = controller->findItem(id);
            const TextClip* clip = current ? std::get_if<TextClip>(&*current) : nullptr;
            if (!clip) return;
            const double x = std::clamp(px, 0.0, 1.0);
            const double y = std::clamp(py, 0.0, 1.0);
            if (clip->keyframes.empty()) {
                CaptionStyle::Changes styleChanges;
                // A drag that only moves or turns the text passes its size back unchanged, and the
                // style is then copied without a size change.
                if (v != clip->style.size) styleChanges.size = v;
                TextClip::Changes changes;
                changes.x = x;
                changes.y = y;
                changes.rotation = r;
                changes.style = clip->style.copyWith(styleChanges);
                controller->updateTextClip(clip->copyWith(changes), key);
                return;
            }
            ClipTransform transform;
            // setItemTransform takes a whole transform, so the opacity, which the drag does not
            // touch, is filled in from the clip's present value at the playhead.
            transform.opacity = textClipTransformAt(*clip, playhead).opacity;
            transform.rotation = r;
            transform.width = v;
            transform.x = x;
            transform.y = y;
            controller->setItemTransform(id, transform, playhead, key);
        };
        return target;
    }

    // Images and overlay videos scale their width; the opacity stays the one at the playhead.
    auto clipApply = [controller, id, playhead](double opacity) {
        // The outer call fixes the opacity once, when the target is built; the returned function
        // is the one that runs for each drag step. The captured playhead keeps all steps writing
        // at the same time position.
        return [controller, id, playhead, opacity](double px, double py, double v, double r,
                                                   const std::optional<QString>& key) {
            if (!controller) return;
            ClipTransform transform;
            transform.opacity = opacity;
            transform.rotation = r;
            transform.width = v;
            transform.x = std::clamp(px, 0.0, 1.0);
            transform.y = std::clamp(py, 0.0, 1.0);
            controller->setItemTransform(id, transform, playhead, key);
        };
    };

    if (const ImageClip* image = std::get_if<ImageClip>(&*item)) {
        if (!(image->startMs <= playhead && playhead < image->endMs) || isTrackLocked(image->trackId)) {
            return std::nullopt;
        }
        const ClipTransform t = imageClipTransformAt(*image, playhead);
        target.box = imageBox(*image);
        target.value = t.width;
        target.minimum = kMinScale;
        target.maximum = kMaxScale;
        target.formatter = formatScalePercent;
        target.apply = clipApply(t.opacity);
        return target;
    }

    if (const VideoClip* video = std::get_if<VideoClip>(&*item)) {
        // A video clip stores a length instead of an end, so its exclusive end is start plus
        // duration.
        if (!(video->startMs <= playhead && playhead < video->startMs + video->durationMs) ||
            isTrackLocked(video->trackId)) {
            return std::nullopt;
        }
        const ClipTransform t = videoClipTransformAt(*video, playhead);
        target.box = videoBox(*video);
        target.value = t.width;
        target.minimum = kMinScale;
        target.maximum = kMaxScale;
        target.formatter = formatScalePercent;
        target.apply = clipApply(t.opacity);
        return target;
    }

    return std::nullopt;
}

}  // namespace cutloom
