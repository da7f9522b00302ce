#pragma once
// The twenty clip effects drawn over a child picture at the playhead, as layer values. The preview
// imitates the renderer's FFmpeg filters and takes their parameters from the render pipeline's own
// functions (effect_filters.h, grade_math.h); where a program does the work, the layer carries the
// cheaper fallback picture shown until (or where) the program cannot run. Pure values; any thread.
//
// Sizes the renderer states in output pixels (shifts, blur sigmas, scan lines, blocks) are scaled
// by the preview scale = canvas width ÷ output width. Painted overlays (vignette, scan lines, grain,
// bars) cover the child's box; their geometry uses the canvas size (the child of an effect track is
// the whole canvas).

#include "app/editor/preview/preview_layer.h"
#include "app/editor/preview/shader_layers.h"
#include "app/model/clip_attachments.h"
#include "app/model/clips.h"

#include <QSizeF>
#include <QString>

#include <optional>

namespace cutloom {

struct EffectContext {
    QSizeF canvas;         // W × H in logical pixels (empty: the child's size)
    int outputWidth = 0;   // pixels of the reel's aspect (0: the canvas width, preview scale 1)
    qint64 playheadMs = 0; // t
    qreal dpr = 1.0;       // the display's device pixel ratio
};

// The child with the effect at the context's playhead. The strength is clamped to 0..1.
Layer applyEffect(const EffectClip& effect, Layer child, const EffectContext& context);

// An effect entry of a source or clip as an effect clip of that placement: same type and strength,
// starting at `startMs`, lasting `lengthMs`, with empty ids.
EffectClip effectFromEntry(const EffectEntry& entry, qint64 startMs, qint64 lengthMs);

// canvas width ÷ output width (1 without an output width).
double previewScale(const EffectContext& context);

// The RGB-offset program's values of rgbSplit, glitch, filmGrain and vhs (from glitchParams at the
// output width); none for the other types.
std::optional<GlitchLayerValues> glitchLayerValues(EffectType type, int outputWidth, double strength, qint64 playheadMs);

// The grain frame of a playhead: a new one every 33 ms.
qint64 filmGrainFrame(qint64 playheadMs);
// Specks of film grain: a generator seeded with `frame` draws round(w × h / 60 × amount) squares of
// 1.5 × 1.5 at random positions, white or black with equal chance, at opacity 0.35. The same frame
// and amount give the same specks.
LayerPainter filmGrainPainter(qint64 frame, double amount);
QString filmGrainKey(qint64 frame, double amount, const QSizeF& size);
Layer filmGrainLayer(const QSizeF& size, qint64 frame, double amount);

// Black rectangles (0, y, width, thickness) for y = 0, spacing, 2 × spacing, … below the height, at
// `opacity`; nothing when the spacing is not above 0.
LayerPainter scanLinePainter(double spacing, double thickness, double opacity);
QString scanLineKey(double spacing, double thickness, double opacity, const QSizeF& size);
Layer scanLineLayer(const QSizeF& size, double spacing, double thickness, double opacity);

}  // namespace cutloom
