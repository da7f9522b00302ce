#pragma once
// The editor preview's picture at the playhead as a layer tree (preview_layer.h): the main-track
// video reframed, graded and with its transitions, then the overlay videos, images and effect clips
// of the timeline tracks in track order, then the captions and texts. It only reads the controller
// and the players; every build recomputes the tree from its inputs. Layers that would leave the
// picture as it is are never added, and the same inputs give the same tree (same paint keys, same
// images), so a steady frame costs the renderers nothing new.
//
// UI thread (the grade state and the image cache live there).

#include "app/analysis/face_paths.h"
#include "app/captions/caption_lines.h"
#include "app/data/rows.h"
#include "app/editor/preview/preview_layer.h"
#include "app/model/clips.h"
#include "app/model/enums.h"
#include "app/model/reel_document.h"
#include "app/model/reel_draft.h"
#include "app/model/main_track.h"

#include <QHash>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace cutloom {

class EditorController;
class GradePreviewFrameState;
class PreviewImageCache;
class PreviewOverlayPlayers;

struct CompositorInputs {
    const EditorController* controller = nullptr;
    PreviewOverlayPlayers* overlays = nullptr; // null: no overlay pictures are ready
    QHash<QString, MediaAsset> assets;         // by asset id
    std::vector<CaptionLine> captionLines, secondLines;
    qint64 playheadMs = 0;         // the pending seek when set, else the playhead
    FaceCropPaths facePaths;       // by segment id (autoFace)
    DualFaceCropPathMap dualPaths; // by segment id (autoFaceMulti)
    BeautyPlans ellipsePlans;      // by segment id (beauty)
    qreal dpr = 1.0;
    // Whether the overlay pool's picture of a key ("<clip id>", "mask:<clip id>",
    // "transition:<segment id>") is ready to be shown. Unset: the pool has a ready entry with a
    // picture for it (PreviewOverlayPlayers::videoOutput).
    std::function<bool(const QString& key)> videoReady;
};

// The canvas fitted into the available size (an infinite or NaN side counts as unbounded): the
// outer box and the canvas rectangle centred in it.
struct CanvasFit {
    QSizeF outer;
    QRectF canvas;
};
CanvasFit fitPreviewCanvas(const QSizeF& available, double aspect);

// An overlay's in and out animation at time t of its span [start, end].
struct OverlayFactors {
    double dy = 0;      // a fraction of the canvas height, downwards
    double opacity = 1; // factor
    double scale = 1;   // factor
};
OverlayFactors overlayAnimationFactors(qint64 t, qint64 start, qint64 end, OverlayAnimation in,
                                       OverlayAnimation out);

// Scale, vertical scale, offsets, rotation (mod 720) or opacity of a source differ from neutral.
bool hasSourceTransform(const SourceAdjustments& adjustments);

// The placement shown at the playhead: scanning from the last down to the second, the first whose
// start + overlap ≤ playhead; else the first; none without placements. Inside a transition overlap
// the outgoing placement is therefore current.
std::optional<std::size_t> currentPlacementIndex(const MainTrack& track, qint64 playheadMs);

// The values one build works from, derived from the inputs.
struct CompositorFrame {
    const CompositorInputs* inputs = nullptr;
    ReelDraft draft;
    ReelDocument document; // the preview document without its disabled clips
    MainTrack mainTrack;
    QSizeF canvas; // W × H in logical pixels
    int outputWidth = 1080;
    int outputHeight = 1920;
    qint64 playheadMs = 0;
};

class PreviewCompositor {
public:
    // Both may be null (no images / no grade); they must outlive the compositor.
    PreviewCompositor(PreviewImageCache* images, GradePreviewFrameState* grade);

    // The canvas's layer stack (canvas W × H logical px) at inputs.playheadMs; updates the grade
    // state's view. Without a controller: an empty layer.
    Layer build(const CompositorInputs& inputs, const QSizeF& canvas);

    // The derived values of a build.
    CompositorFrame frameFor(const CompositorInputs& inputs, const QSizeF& canvas) const;
    // The main-track picture at the playhead (placement `current`), with the running transition
    // once its incoming picture is ready.
    Layer mainFrame(const CompositorFrame& frame, std::size_t current) const;
    // One placement's picture from the video `videoKey`: reframed, its effects, its source transform
    // over the canvas background.
    Layer placementFrame(const CompositorFrame& frame, const MainTrackPlacement& placement,
                         const QString& videoKey) const;
    // An overlay video placed on the canvas (canvas-sized layer).
    Layer videoLayer(const CompositorFrame& frame, const VideoClip& clip) const;
    // An image or sticker placed on the canvas (canvas-sized layer); empty while its picture is
    // still being decoded.
    Layer imageLayer(const CompositorFrame& frame, const ImageClip& clip) const;

    // Whether the overlay picture of a key is ready (the inputs' seam, else the pool).
    static bool isVideoReady(const CompositorInputs& inputs, const QString& key);

private:
    PreviewImageCache* images_ = nullptr;
    GradePreviewFrameState* grade_ = nullptr;
    // What the caption overlay last painted from: a new generation when any of it changes.
    CaptionTrack captionCaptions_;
    std::vector<TextClip> captionTexts_;
    std::vector<TimelineTrack> captionTracks_;
    std::vector<CaptionLine> captionLines_, captionSecondLines_;
    quint64 captionGeneration_ = 0;
};

} // namespace cutloom
