/*
 * Turns a set of inputs and a canvas size into one layer tree for the playhead. build derives a
 * frame of values, puts the main-track picture on a stack, then walks the tracks in document order
 * and pushes each running overlay on top. An effect clip folds the stack so far into a single
 * layer and wraps it, so it acts on what lies beneath it and not on what comes later. A player
 * picture that isn't ready is replaced by a fallback or left out, so a build doesn't wait for one.
 * Between builds the compositor keeps just its two pointers and the record of what the captions
 * were last painted from.
 */
#include "app/editor/preview/preview_compositor.h"

#include "app/captions/ass_subtitle_writer.h"
#include "app/captions/caption_overlay_painter.h"
#include "app/editor/edits/clip_transforms.h"
#include "app/editor/preview/grade_preview.h"
#include "app/editor/preview/overlay_keying.h"
#include "app/editor/preview/preview_effects.h"
#include "app/editor/preview/preview_image_cache.h"
#include "app/editor/preview/preview_players.h"
#include "app/editor/preview/reframed_frame.h"
#include "app/editor/edits/editor_controller.h"
#include "app/render/grade_math.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

bool finite(double v) {
    return std::isfinite(v);
}

// Gives a pointer into the inputs' hash, so it holds only while that hash is neither changed nor
// destroyed. A clip without an id and an id that isn't in the hash both give null, which the
// callers take as a source of unknown size.
const MediaAsset* assetOf(const CompositorInputs& inputs, const std::optional<QString>& id) {
    if (!id)
        return nullptr;
    const auto found = inputs.assets.constFind(*id);
    return found == inputs.assets.constEnd() ? nullptr : &*found;
}

EffectContext effectContext(const CompositorFrame& frame) {
    return EffectContext{.canvas = frame.canvas,
                         .outputWidth = frame.outputWidth,
                         .playheadMs = frame.playheadMs,
                         .dpr = frame.inputs ? frame.inputs->dpr : 1.0};
}

// Rotation by `degrees` about the centre of the child's box.
Layer rotateAboutCentre(double degrees, Layer child) {
    // A missing child or a zero angle adds no node to the tree.
    if (!child || degrees == 0)
        return child;
    const QPointF centre(child->size.width() / 2.0, child->size.height() / 2.0);
    QTransform transform;
    // QTransform puts each new step in front of the earlier ones, so points go through these lines
    // from the bottom up: for a 200 x 100 child the centre (100, 50) first moves to the origin,
    // then the turn happens, then it moves back to (100, 50).
    transform.translate(centre.x(), centre.y());
    transform.rotate(degrees);
    transform.translate(-centre.x(), -centre.y());
    return transformLayer(transform, std::move(child));
}

// A picture frame with a torn corner: where an image clip's file is gone.
void paintBrokenImage(QPainter& painter, const QSizeF& size) {
    // The icon lives in a centred square on the shorter side: a 300 x 200 area gives side 200 and
    // a box starting at x = 50, and the margin of 44 on each side leaves an icon 112 wide.
    const double side = std::min(size.width(), size.height());
    if (side <= 0)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box((size.width() - side) / 2, (size.height() - side) / 2, side, side);
    painter.fillRect(box, QColor(40, 40, 40, 200));
    const double m = side * 0.22;
    const QRectF icon = box.adjusted(m, m, -m, -m);
    QPen pen(QColor(220, 220, 220));
    // The line grows with the icon but not below one unit: a side of 20 would give 0.8 and is
    // raised to 1.
    pen.setWidthF(std::max(1.0, side * 0.04));
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The frame, broken by a zigzag across its middle.
    QPainterPath path;
    const double w = icon.width();
    const double h = icon.height();
    path.moveTo(icon.left() + w * 0.55, icon.top());
    path.lineTo(icon.left(), icon.top());
    path.lineTo(icon.left(), icon.bottom());
    path.lineTo(icon.left() + w * 0.35, icon.bottom());
    path.lineTo(icon.left() + w * 0.5, icon.top() + h * 0.7);
    path.lineTo(icon.left() + w * 0.38, icon.top() + h * 0.45);
    path.lineTo(icon.left() + w * 0.55, icon.top());
    // The right piece repeats the zigzag 0.13 to 0.15 of the width further right. Both pieces are
    // closed outlines, so the strip between them reads as the tear.
    path.moveTo(icon.left() + w * 0.68, icon.top());
    path.lineTo(icon.right(), icon.top());
    path.lineTo(icon.right(), icon.bottom());
    path.lineTo(icon.left() + w * 0.5, icon.bottom());
    path.lineTo(icon.left() + w * 0.63, icon.top() + h * 0.7);
    path.lineTo(icon.left() + w * 0.52, icon.top() + h * 0.45);
    path.lineTo(icon.left() + w * 0.68, icon.top());
    painter.drawPath(path);
    // A mountain and a sun on the left half.
    painter.drawEllipse(QPointF(icon.left() + w * 0.2, icon.top() + h * 0.25), w * 0.07, w * 0.07);
}

// The caption overlay draws something at the time (a caption line or a visible text clip).
bool captionsVisible(const ReelDocument& document, const CompositorInputs& inputs, qint64 t) {
    if (document.captions.enabled) {
        if (captionLineAt(inputs.captionLines, t))
            return true;
        // Second lines count only when the caption settings yield a bilingual track; lines left
        // over in the inputs don't make the overlay visible by themselves.
        if (bilingualTrack(document.captions) && captionLineAt(inputs.secondLines, t))
            return true;
    }
    for (const TextClip& clip : visibleTextClips(document)) {
        // The span is half open: a text from 1000 to 2000 shows at 1000 and no longer at 2000, so
        // clips that touch don't both show at the joint.
        if (clip.startMs <= t && t < clip.endMs)
            return true;
    }
    return false;
}

} // namespace

// ---- Free functions -------------------------------------------------------------------------------

CanvasFit fitPreviewCanvas(const QSizeF& available, double aspect) {
    // An aspect that is zero, negative, infinite or NaN would break the divisions below, so it
    // falls back to 9:16.
    const double a = (finite(aspect) && aspect > 0) ? aspect : 9.0 / 16.0;
    const double maxW = available.width();
    const double maxH = available.height();
    double w = 0;
    double h = 0;
    // The side that runs out first sets the size. With 1000 x 800 at 9:16, the full width would
    // need a height of 1778, so the height wins and the canvas is 450 x 800. With 300 x 800 the
    // width wins and the canvas is 300 x 533. An unbounded width goes to the height branch, and an
    // unbounded height fails the comparison and goes to the width branch.
    if (!finite(maxW) || maxW / a > maxH) {
        h = maxH;
        w = maxH * a;
    } else {
        w = maxW;
        h = maxW / a;
    }
    // Reached when neither side gave a usable bound: the canvas is then 360 wide, which at 9:16
    // makes it 640 tall.
    if (!finite(w) || !finite(h)) {
        w = 360;
        h = 360 / a;
    }
    // An unbounded side takes the canvas's own length, so the centring offset on that side is 0
    // and not infinite.
    const QSizeF outer(finite(maxW) ? maxW : w, finite(maxH) ? maxH : h);
    const QRectF canvas((outer.width() - w) / 2, (outer.height() - h) / 2, w, h);
    return {outer, canvas};
}

// Both animations are linear ramps of 300 ms and their factors combine, so in a short span they
// overlap. In a span from 0 to 400 at t = 200 each ramp stands at 0.667, and a fade on both ends
// gives an opacity of 0.444.
OverlayFactors overlayAnimationFactors(qint64 t, qint64 start, qint64 end, OverlayAnimation in,
                                       OverlayAnimation out) {
    const double pIn = std::clamp(double(t - start) / 300.0, 0.0, 1.0);
    const double pOut = std::clamp(double(end - t) / 300.0, 0.0, 1.0);
    OverlayFactors f;
    const auto apply = [&f](OverlayAnimation animation, double p) {
        switch (animation) {
        case OverlayAnimation::none:
            break;
        case OverlayAnimation::fade:
            f.opacity *= p;
            break;
        case OverlayAnimation::pop:
            // A pop runs from 0.4 to 1 and doesn't start from nothing: halfway through the ramp
            // the scale is 0.7.
            f.scale *= 0.6 * p + 0.4;
            break;
        case OverlayAnimation::slide:
            // The shift is downwards at both ends, so a slide rises into place and sinks away
            // again. Halfway through the ramp it is 0.075 of the canvas height, with the opacity
            // at 0.5.
            f.dy += 0.15 * (1 - p);
            f.opacity *= p;
            break;
        }
    };
    apply(in, pIn);
    apply(out, pOut);
    return f;
}

bool hasSourceTransform(const SourceAdjustments& a) {
    // The comparisons are exact, so the slightest deviation takes the longer path in
    // placementFrame. A rotation of 720 counts as neutral, one of 360 doesn't.
    return a.scale != 1 || a.scaleY != 1 || a.offsetX != 0 || a.offsetY != 0 ||
           std::fmod(a.rotation, 720.0) != 0 || a.opacity != 1;
}

std::optional<std::size_t> currentPlacementIndex(const MainTrack& track, qint64 playheadMs) {
    const auto& p = track.placements;
    // This return also protects the loop: on an empty vector the unsigned size() - 1 would wrap to
    // a huge index.
    if (p.empty())
        return std::nullopt;
    // The loop ends at 1, so the unsigned counter doesn't go below zero. A placement starting at
    // 4000 with an overlap of 500 becomes current at 4500; at 4200 its predecessor still is. The
    // first placement is the answer even before its own start.
    for (std::size_t i = p.size() - 1; i >= 1; --i) {
        if (p[i].startMs + p[i].overlapMs <= playheadMs)
            return i;
    }
    return std::size_t(0);
}

// ---- PreviewCompositor -----------------------------------------------------------------------------

PreviewCompositor::PreviewCompositor(PreviewImageCache* images, GradePreviewFrameState* grade)
    : images_(images), grade_(grade) {}

bool PreviewCompositor::isVideoReady(const CompositorInputs& inputs, const QString& key) {
    if (inputs.videoReady)
        return inputs.videoReady(key);
    return inputs.overlays != nullptr && inputs.overlays->videoOutput(key) != nullptr;
}

CompositorFrame PreviewCompositor::frameFor(const CompositorInputs& inputs, const QSizeF& canvas) const {
    CompositorFrame frame;
    // Only the address is kept, so a frame must not be used after the inputs it came from are
    // gone. Without a controller the remaining fields stay at their defaults.
    frame.inputs = &inputs;
    frame.canvas = canvas;
    frame.playheadMs = inputs.playheadMs;
    if (inputs.controller == nullptr)
        return frame;
    frame.draft = inputs.controller->draft();
    // Disabled clips are dropped once here, so the loops in build don't test for them.
    frame.document = inputs.controller->previewDocument().withoutDisabledClips();
    frame.mainTrack = inputs.controller->previewMainTrack();
    const ReelAspectInfo& aspect = info(frame.draft.aspect);
    frame.outputWidth = aspect.width;
    frame.outputHeight = aspect.height;
    return frame;
}

Layer PreviewCompositor::build(const CompositorInputs& inputs, const QSizeF& canvas) {
    if (inputs.controller == nullptr || canvas.isEmpty())
        return emptyLayer(canvas);
    const CompositorFrame frame = frameFor(inputs, canvas);
    const ReelDocument& document = frame.document;
    const qint64 t = frame.playheadMs;
    // The view is set before layerFor is called below, so the picture is graded with this
    // document's settings and not with those of the previous build.
    if (grade_ != nullptr)
        grade_->setView(document.grade, document.lutPath);

    const Layer background = fillLayer(canvas, QColor::fromRgba(document.backgroundColor));
    const std::optional<std::size_t> current = currentPlacementIndex(frame.mainTrack, t);
    std::vector<Layer> stack;
    // Without placements, with a hidden main track or in a gap, just the background colour shows,
    // and it isn't passed through the grade.
    if (!current || document.mainTrack.hidden || frame.mainTrack.isGapAt(t)) {
        stack.push_back(background);
    } else {
        // The background goes under the frame before grading, so whatever shows through the frame
        // is graded with it. Overlays and captions are pushed later and stay outside the grade.
        Layer picture = stackLayer(canvas, {background, mainFrame(frame, *current)});
        stack.push_back(grade_ != nullptr ? grade_->layerFor(std::move(picture)) : std::move(picture));
    }

    const EffectContext context = effectContext(frame);
    // Track order is stacking order: a later track covers an earlier one.
    for (const TimelineTrack& track : document.tracks) {
        if (track.hidden)
            continue;
        switch (track.kind) {
        // Nothing is drawn for these kinds here; texts come from the caption overlay after the
        // loop.
        case TrackKind::text:
        case TrackKind::audio:
            break;
        case TrackKind::effect:
            for (const EffectClip& effect : document.effects) {
                if (effect.trackId != track.id || t < effect.startMs ||
                    t >= effect.startMs + effect.durationMs)
                    continue;
                // The stack is moved out and refilled at once with the single wrapped layer, so it
                // isn't left in its moved-from state. When two effects of a track run at the same
                // time, the second wraps the result of the first.
                Layer below = stackLayer(canvas, std::move(stack));
                stack = {applyEffect(effect, std::move(below), context)};
            }
            break;
        case TrackKind::video:
        case TrackKind::sticker:
            // Within one track the videos are pushed before the images, so an image covers a video
            // of the same track whatever their order in the document.
            for (const VideoClip& clip : document.videos) {
                if (clip.trackId == track.id && clip.startMs <= t && t < clip.startMs + clip.durationMs) {
                    stack.push_back(videoLayer(frame, clip));
                }
            }
            for (const ImageClip& clip : document.images) {
                if (clip.trackId == track.id && clip.startMs <= t && t < clip.endMs) {
                    stack.push_back(imageLayer(frame, clip));
                }
            }
            break;
        }
    }

    // Captions and texts lie above every track. The paint key names what the painter draws, so a
    // steady frame keeps its painted picture: a new generation whenever the captions, the texts,
    // the tracks that hide them or the lines change, and the time and size otherwise.
    if (captionsVisible(document, inputs, t)) {
        if (!(document.captions == captionCaptions_ && document.texts == captionTexts_ &&
              document.tracks == captionTracks_ && inputs.captionLines == captionLines_ &&
              inputs.secondLines == captionSecondLines_)) {
            // Copies are needed, since the document belongs to this build's frame and is gone by
            // the next comparison.
            captionCaptions_ = document.captions;
            captionTexts_ = document.texts;
            captionTracks_ = document.tracks;
            captionLines_ = inputs.captionLines;
            captionSecondLines_ = inputs.secondLines;
            ++captionGeneration_;
        }
        // The paint closure shares ownership of the painter, so it lives as long as a layer still
        // holds that closure, which is usually longer than this function runs.
        auto painter = std::make_shared<CaptionOverlayPainter>(document, inputs.captionLines,
                                                               inputs.secondLines, t, frame.outputWidth);
        // Every compositor counts its generations from 0, so the object's address is part of the
        // key; without it two compositors could use the same key for different captions.
        const QString key = QStringLiteral("captions|%1|%2|%3|%4x%5")
                                .arg(quintptr(this))
                                .arg(captionGeneration_)
                                .arg(t)
                                .arg(canvas.width())
                                .arg(canvas.height());
        stack.push_back(paintLayer(
            canvas, [painter](QPainter& p, const QSizeF& size) { painter->paintCaptionOverlay(p, size); },
            key));
    }
    return stackLayer(canvas, std::move(stack));
}

Layer PreviewCompositor::mainFrame(const CompositorFrame& frame, std::size_t current) const {
    const auto& placements = frame.mainTrack.placements;
    // An index past the end, as with an empty track, gives an empty layer instead of a read
    // outside the vector.
    if (current >= placements.size())
        return emptyLayer(frame.canvas);
    const qint64 t = frame.playheadMs;
    Layer out = placementFrame(frame, placements[current], QStringLiteral("main"));
    // The first placement has nothing before it to overlap, so the search for a running transition
    // starts at the second.
    for (std::size_t j = 1; j < placements.size(); ++j) {
        const MainTrackPlacement& in = placements[j];
        if (in.overlapMs <= 0 || t < in.startMs || t >= in.startMs + in.overlapMs)
            continue;
        const QString key = QStringLiteral("transition:") + in.segment.id;
        // Until the incoming picture is ready the outgoing one is shown alone. The transition then
        // joins at the progress the playhead has reached, not from its beginning.
        if (frame.inputs == nullptr || !isVideoReady(*frame.inputs, key))
            return out;
        // The skip above leaves only positive overlaps, so this doesn't divide by zero. With a
        // start of 4000 and an overlap of 500, the playhead at 4200 gives 0.4.
        const double progress = double(t - in.startMs) / double(in.overlapMs);
        const Layer background = fillLayer(frame.canvas, QColor::fromRgba(frame.document.backgroundColor));
        // Each side gets a background of its own, so a shrunken or translucent placement shows the
        // background colour through it and not the other side of the transition.
        return transitionLayer(in.adjustments.transition, progress,
                               stackLayer(frame.canvas, {background, out}),
                               stackLayer(frame.canvas, {background, placementFrame(frame, in, key)}));
    }
    return out;
}

Layer PreviewCompositor::placementFrame(const CompositorFrame& frame, const MainTrackPlacement& placement,
                                        const QString& videoKey) const {
    // A shared empty set of inputs lets the code below take addresses of its maps even when the
    // frame carries no inputs.
    static const CompositorInputs kNoInputs;
    const CompositorInputs& inputs = frame.inputs != nullptr ? *frame.inputs : kNoInputs;
    const QSizeF canvas = frame.canvas;
    PreviewImageCache* images = images_;
    // The closure captures the cache pointer, not the compositor, and gives a null image when
    // there is no cache.
    const CanvasImageLookup imageFor = [images](const QString& path) {
        return images != nullptr ? images->imageFor(path) : QImage();
    };

    ReframeInputs reframe;
    reframe.placement = placement;
    reframe.canvas = canvas;
    reframe.mode = frame.draft.reframe;
    if (const MediaAsset* asset = assetOf(inputs, placement.segment.assetId)) {
        reframe.assetWidth = int(asset->width.value_or(0));
        reframe.assetHeight = int(asset->height.value_or(0));
    }
    reframe.videoKey = videoKey;
    // These are pointers into the inputs, and the document below is one into the frame; nothing is
    // copied, so both must stay alive and unchanged while reframedFrame uses them.
    reframe.faceCropPaths = &inputs.facePaths;
    reframe.dualPaths = &inputs.dualPaths;
    reframe.ellipsePlans = &inputs.ellipsePlans;
    reframe.outputWidth = frame.outputWidth;
    reframe.outputHeight = frame.outputHeight;
    reframe.playheadMs = frame.playheadMs;
    reframe.document = &frame.document;
    reframe.dpr = inputs.dpr;
    reframe.imageFor = imageFor;
    Layer f = reframedFrame(reframe);

    const SourceAdjustments& a = placement.adjustments;
    const EffectContext context = effectContext(frame);
    // Effects run in their listed order, each on the result of the one before, and ahead of the
    // source transform, so they are scaled, moved and turned together with the picture.
    for (const EffectEntry& entry : a.effects) {
        f = applyEffect(effectFromEntry(entry, placement.startMs, placement.lengthMs), std::move(f), context);
    }
    if (!hasSourceTransform(a))
        return f;

    std::vector<Layer> children;
    const CanvasBackground background =
        canvasBackgroundFor(frame.document, placement.segment.id, frame.draft.reframe);
    // A plain colour, or an image fill without a path, needs no layer here, because build and
    // mainFrame already put the background colour under this frame.
    const bool plain =
        background.fill == CanvasFill::color ||
        (background.fill == CanvasFill::image && (!background.imagePath || background.imagePath->isEmpty()));
    if (!plain) {
        // The background gets the frame as it was before the transform, so it stays put while the
        // picture on top is moved or turned.
        children.push_back(
            canvasBackgroundLayer(background, f, frame.document.backgroundColor, canvas, imageFor));
    }
    // Scaled about the centre, then rotated about it, then moved (the render's order).
    const QPointF centre(canvas.width() / 2, canvas.height() / 2);
    QTransform transform;
    // Offsets are fractions of the canvas: on a canvas 400 wide an offsetX of 0.1 takes the centre
    // from 200 to 240.
    transform.translate(centre.x() + a.offsetX * canvas.width(), centre.y() + a.offsetY * canvas.height());
    transform.rotate(a.rotation);
    // scaleY multiplies the common scale: a scale of 1.5 with a scaleY of 0.8 stretches by 1.5
    // across and 1.2 down.
    transform.scale(a.scale, a.scale * a.scaleY);
    transform.translate(-centre.x(), -centre.y());
    children.push_back(opacityLayer(std::clamp(a.opacity, 0.0, 1.0), transformLayer(transform, f)));
    return stackLayer(canvas, std::move(children));
}

Layer PreviewCompositor::videoLayer(const CompositorFrame& frame, const VideoClip& clip) const {
    static const CompositorInputs kNoInputs;
    const CompositorInputs& inputs = frame.inputs != nullptr ? *frame.inputs : kNoInputs;
    const QSizeF canvas = frame.canvas;
    const double W = canvas.width();
    const double H = canvas.height();
    const qint64 t = frame.playheadMs;
    const MediaAsset* asset = assetOf(inputs, clip.assetId);

    // From here on, shake and slide move the box, while the zooms and the pop gather in one scale
    // factor that is applied to the finished content. The box therefore keeps its size and the
    // clip grows about its centre.
    QRectF box = videoClipCanvasRect(clip, asset, t, canvas);
    const ClipTransform transform = videoClipTransformAt(clip, t);

    // Motion from the playhead alone, so scrubbing and playback agree.
    const double s = t / 1000.0;
    // The shake runs on timeline time, the pulse on the clip's own time, so a pulse starts from
    // rest at the clip's first frame wherever the clip lies.
    const double u = (t - clip.startMs) / 1000.0;
    double scale = 1;
    for (const EffectEntry& entry : clip.effects) {
        const double k = std::clamp(entry.strength, 0.0, 1.0);
        switch (entry.type) {
        case EffectType::shake:
            // The swing is at most 2% of the canvas each way, 8 and 14 on a 400 x 700 canvas at
            // full strength. The two axes differ in frequency and phase, so the picture doesn't
            // just move along a line.
            box.translate(W * 0.02 * k * std::sin(43 * s), H * 0.02 * k * std::sin(31 * s + 1.3));
            break;
        case EffectType::zoomPulse:
            // The absolute value gives two swells a second and keeps the factor at 1 or more: at
            // full strength it peaks at 1.12, first after 0.25 s.
            scale *= 1 + 0.12 * k * std::abs(std::sin(2 * M_PI * u));
            break;
        case EffectType::zoomIn:
            // Grows evenly over the whole clip, up to 1.3 at full strength and 1.15 halfway. The
            // lower bound of 1 on the duration prevents a division by zero.
            scale *=
                1 + 0.3 * k *
                        std::clamp(double(t - clip.startMs) / double(std::max<qint64>(clip.durationMs, 1)),
                                   0.0, 1.0);
            break;
        default:
            break;
        }
    }
    const OverlayFactors anim =
        overlayAnimationFactors(t, clip.startMs, clip.startMs + clip.durationMs, clip.animIn, clip.animOut);
    box.translate(0, anim.dy * H);
    scale *= anim.scale;
    const QSizeF size = box.size();
    if (size.isEmpty())
        return emptyLayer(canvas);

    // The player's picture over black, else the thumbnail, else a translucent black box.
    const bool ready = isVideoReady(inputs, clip.id);
    Layer content;
    if (ready) {
        // The qualified name is needed: inside this member a plain videoLayer would find the
        // member and not the free function that makes the player's layer.
        content = stackLayer(size, {fillLayer(size, Qt::black), ::cutloom::videoLayer(size, clip.id)});
    } else {
        QImage thumbnail;
        if (asset != nullptr && asset->thumbnailPath && images_ != nullptr)
            thumbnail = images_->imageFor(*asset->thumbnailPath);
        content = thumbnail.isNull() ? opacityLayer(0.45, fillLayer(size, Qt::black))
                                     : ::cutloom::imageLayer(size, thumbnail);
    }
    const QString matteKey = QStringLiteral("mask:") + clip.id;
    // The matte goes only over the player's own picture, not over the thumbnail or the black box.
    // Until the matte is ready the clip shows uncut.
    if (ready && validSubjectMask(clip) && isVideoReady(inputs, matteKey)) {
        content = matteMaskLayerFor(clip, std::move(content), ::cutloom::videoLayer(size, matteKey));
    }
    const QSize sourceSize =
        asset != nullptr ? QSize(int(asset->width.value_or(0)), int(asset->height.value_or(0))) : QSize();
    // The box width here is without the zoom or pop factor, so an animation doesn't change how the
    // key is computed from frame to frame.
    const KeyScale key = videoKeyScale(box.width(), sourceSize);
    // The key has to come before the filter and the effects, since it picks out a colour of the
    // source and they change the colours.
    content = chromaKeyLayerFor(clip.chromaKey, std::move(content), key.hd, key.pixelRatio, inputs.dpr);
    content = shapeMaskLayerFor(clip.mask, std::move(content));
    if (clip.filter != FilterPreset::none) {
        // A fresh set of adjustments with nothing but the filter filled in, so the matrix holds
        // the preset alone.
        SourceAdjustments preset;
        preset.filter = clip.filter;
        content = colorMatrixLayer(adjustmentColorMatrix(preset), std::move(content));
    }
    const EffectContext context = effectContext(frame);
    for (const EffectEntry& entry : clip.effects) {
        // These three have already gone into the box and the scale above.
        if (entry.type == EffectType::shake || entry.type == EffectType::zoomPulse ||
            entry.type == EffectType::zoomIn)
            continue;
        content =
            applyEffect(effectFromEntry(entry, clip.startMs, clip.durationMs), std::move(content), context);
    }
    if (scale != 1)
        content = scaleAboutCentre(scale, scale, std::move(content), false);
    // The clip's own opacity and the animation's multiply: 0.8 halfway through a fade gives 0.4.
    // The clamp catches values outside 0 to 1.
    content = opacityLayer(std::clamp(transform.opacity * anim.opacity, 0.0, 1.0), std::move(content));
    content = rotateAboutCentre(transform.rotation, std::move(content));
    // The blend goes outermost: it composites the placed clip onto everything below it on the
    // canvas, as the render's overlay filter does.
    return blendModeLayer(clip.blend, placeLayer(canvas, box, std::move(content)));
}

Layer PreviewCompositor::imageLayer(const CompositorFrame& frame, const ImageClip& clip) const {
    const QSizeF canvas = frame.canvas;
    const double W = canvas.width();
    const double H = canvas.height();
    const qint64 t = frame.playheadMs;
    const qreal dpr = frame.inputs != nullptr ? frame.inputs->dpr : 1.0;
    const OverlayFactors anim =
        overlayAnimationFactors(t, clip.startMs, clip.endMs, clip.animIn, clip.animOut);
    const ClipTransform transform = imageClipTransformAt(clip, t);
    const double side = transform.width * W;
    // Written as a negation so that NaN, which fails each comparison, is turned away along with
    // zero and negative sizes.
    if (!(side > 0) || !finite(side))
        return emptyLayer(canvas);
    const QSizeF square(side, side);

    if (images_ == nullptr)
        return emptyLayer(canvas); // nothing decodes pictures
    Layer content;
    // The placeholder skips mask and key but still gets the opacity, scale, rotation and blend
    // below, so it stands where the picture would.
    if (images_->isBroken(clip.path) || clip.path.isEmpty()) {
        content = paintLayer(square, paintBrokenImage, QStringLiteral("broken-image"));
    } else {
        const QImage image = images_->imageFor(clip.path);
        if (image.isNull())
            return emptyLayer(canvas); // still decoding: shown on a later frame
        // The picture is fitted whole into the square: 400 x 200 in a square of 100 becomes 100 x
        // 50, placed 25 down from the top.
        const QSizeF natural = image.deviceIndependentSize();
        const QSizeF fitted = natural.scaled(square, Qt::KeepAspectRatio);
        const QRectF fit((side - fitted.width()) / 2, (side - fitted.height()) / 2, fitted.width(),
                         fitted.height());
        // The mask is applied to the picture at its natural size, before it is placed, so its
        // shape refers to the picture and not to the empty bands of the square.
        if (clip.mask) {
            content =
                placeLayer(square, fit, shapeMaskLayerFor(clip.mask, ::cutloom::imageLayer(natural, image)));
        } else {
            content = placeLayer(square, fit, ::cutloom::imageLayer(fitted, image));
        }
        // Unlike in videoLayer, the key comes after the mask here and runs on the whole square.
        content =
            chromaKeyLayerFor(clip.chromaKey, std::move(content), false, imageKeyScale(side).pixelRatio, dpr);
    }
    content = opacityLayer(std::clamp(transform.opacity * anim.opacity, 0.0, 1.0), std::move(content));
    // The animation scales both axes and scaleY just the vertical one: a pop at 0.7 with a scaleY
    // of 2 gives 0.7 across and 1.4 down.
    if (anim.scale != 1 || clip.scaleY != 1)
        content = scaleAboutCentre(anim.scale, anim.scale * clip.scaleY, std::move(content), false);
    content = rotateAboutCentre(transform.rotation, std::move(content));
    // The transform's x and y name the centre of the square as fractions of the canvas: x = 0.5 on
    // a width of 400 with a side of 100 puts the left edge at 150.
    const QPointF centre(transform.x * W, transform.y * H + anim.dy * H);
    const QRectF place(centre.x() - side / 2, centre.y() - side / 2, side, side);
    return blendModeLayer(clip.blend, placeLayer(canvas, place, std::move(content)));
}

} // namespace cutloom
