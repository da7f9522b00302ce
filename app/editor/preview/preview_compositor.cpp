#include "app/editor/preview/preview_compositor.h"

#include "app/editor/preview/grade_preview.h"
#include "app/editor/preview/preview_image_cache.h"
#include "app/editor/preview/preview_players.h"
#include "app/editor/timeline/editor_controller.h"

namespace cutloom {

CanvasFit fitPreviewCanvas(const QSizeF& available, double aspect) {
    (void)available;
    (void)aspect;
    return {};
}

OverlayFactors overlayAnimationFactors(qint64 t, qint64 start, qint64 end, OverlayAnimation in, OverlayAnimation out) {
    (void)t, (void)start, (void)end, (void)in, (void)out;
    return {};
}

bool hasSourceTransform(const SourceAdjustments& adjustments) {
    (void)adjustments;
    return false;
}

std::optional<std::size_t> currentPlacementIndex(const MainTrack& track, qint64 playheadMs) {
    (void)track, (void)playheadMs;
    return std::nullopt;
}

PreviewCompositor::PreviewCompositor(PreviewImageCache* images, GradePreviewFrameState* grade)
    : images_(images), grade_(grade) {}

Layer PreviewCompositor::build(const CompositorInputs& inputs, const QSizeF& canvas) {
    (void)inputs;
    return emptyLayer(canvas);
}

CompositorFrame PreviewCompositor::frameFor(const CompositorInputs& inputs, const QSizeF& canvas) const {
    CompositorFrame frame;
    frame.inputs = &inputs;
    frame.canvas = canvas;
    return frame;
}

Layer PreviewCompositor::mainFrame(const CompositorFrame& frame, std::size_t current) const {
    (void)current;
    return emptyLayer(frame.canvas);
}

Layer PreviewCompositor::placementFrame(const CompositorFrame& frame, const MainTrackPlacement& placement,
                                        const QString& videoKey) const {
    (void)placement, (void)videoKey;
    return emptyLayer(frame.canvas);
}

Layer PreviewCompositor::videoLayer(const CompositorFrame& frame, const VideoClip& clip) const {
    (void)clip;
    return emptyLayer(frame.canvas);
}

Layer PreviewCompositor::imageLayer(const CompositorFrame& frame, const ImageClip& clip) const {
    (void)clip;
    return emptyLayer(frame.canvas);
}

bool PreviewCompositor::isVideoReady(const CompositorInputs& inputs, const QString& key) {
    if (inputs.videoReady) return inputs.videoReady(key);
    return inputs.overlays != nullptr && inputs.overlays->videoOutput(key) != nullptr;
}

}  // namespace cutloom
