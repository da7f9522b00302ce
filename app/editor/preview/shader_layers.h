#pragma once
// The nine program layers of the preview: each builder turns domain values into a `shaderLayer`
// (preview_layer.h) whose floats are the program's float uniforms 2, 3, … in the order listed at
// each builder (uniforms 0 and 1, the child's size in pixels, and sampler 0, the child's picture,
// are the renderer's). Every layer carries the picture shown where the program cannot run: its
// fallback, or the child itself. Pure values; any thread.
//
// `dpr` is the display's device pixel ratio (1 when unknown): it turns logical sizes into the
// physical pixels the programs work in. "Pixel scale" = dpr × preview scale, where the preview
// scale is the canvas width in logical pixels ÷ the reel's output width.

#include "app/editor/preview/preview_layer.h"
#include "app/model/clip_attachments.h"

#include <QImage>
#include <vector>

namespace cutloom {

inline constexpr char kToneProgram[] = "shaders/tone.frag";
inline constexpr char kGlitchProgram[] = "shaders/pixel_fx.frag";
inline constexpr char kPixelEffectProgram[] = "shaders/effect_fx.frag";
inline constexpr char kChromaKeyProgram[] = "shaders/chroma_key.frag";
inline constexpr char kMaskMergeProgram[] = "shaders/mask_merge.frag";
inline constexpr char kSharpenProgram[] = "shaders/sharpen.frag";
inline constexpr char kShapeMaskProgram[] = "shaders/shape_mask.frag";
inline constexpr char kBeautyProgram[] = "shaders/beauty.frag";
inline constexpr char kLutProgram[] = "shaders/lut.frag";

// The most face ellipses the beauty program takes.
inline constexpr int kBeautyMaxEllipses = 4;

// Floats: shadows "shd", highlights "hlt" of the source. Fallback: the child.
Layer toneLayer(double shadows, double highlights, Layer child);

// The values of the RGB-offset program (offsets in output pixels, whole numbers).
struct GlitchLayerValues {
    int redOffset = 0;
    int greenOffset = 0;
    int blueOffset = 0;
    int noise = 0;
    bool glitch = false;
    qint64 frame = 0;  // 30 per second
    bool operator==(const GlitchLayerValues&) const = default;
};
// Floats: red offset, green offset, blue offset, pixel scale (dpr × previewScale), noise, glitch
// flag (1 or 0), frame number. Child: `input`; fallback: `fallback` (null: the input).
Layer glitchEffectLayer(const GlitchLayerValues& values, Layer input, Layer fallback, qreal dpr, double previewScale);

enum class PixelEffectMode { posterize = 0, pixelate = 1, fisheye = 2, sketch = 3 };
// Floats: mode, value 1, value 2, pixel scale. Child: `input`; fallback: `fallback` (null: the input).
Layer pixelEffectLayer(PixelEffectMode mode, double value1, double value2, double pixelScale, Layer input,
                       Layer fallback = {});

// Floats: key Cb, key Cr (0..255 scale), similarity, blend, pixel ratio × dpr, HD flag (1 or 0),
// spill mode (0 off, 1 green, 2 blue). Fallback: the child (the clip picture).
Layer chromaKeyLayer(double keyCb, double keyCr, double similarity, double blend, double pixelRatio, qreal dpr, bool hd,
                     int spillMode, Layer child);

// The clip picture cut by a matte video. The program's child is a row twice the clip's width: the
// clip picture in the left half, the matte in the right half, both stretched to the full height.
// The layer's own box is the clip's box (half the row's width): the program writes one clip-sized
// picture, sampling the clip at (u / 2, v) and the matte at (0.5 + u / 2, v). No floats. Fallback:
// the clip picture. Without a matte picture the clip picture is returned as it is.
Layer matteMaskLayer(Layer clipPicture, Layer matteVideo);

// Floats: amount "shp", pixel scale (preview scale × dpr). Fallback: the child.
Layer sharpenLayer(double amount, double pixelScale, Layer child);

// Floats: shape index (rect 0, ellipse 1, line 2), centre x, centre y, half width, half height
// (fractions of the picture), angle in radians, feather, invert (1 or 0). Fallback: the child.
Layer shapeMaskLayer(const ClipMask& mask, Layer child);

// One face ellipse of the beauty program: centre and full size as fractions of the canvas.
struct BeautyEllipse {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const BeautyEllipse&) const = default;
};
// `opacity`: the smoothing opacity (beautySmoothOpacity); `brighten` and `shine`: the stored
// amounts "b" and "h" (0..100); `radius`: the blur radius in canvas (logical) pixels.
// Floats: opacity, brighten / 100, shine / 100, radius × dpr, n = min(ellipses, 4), then four
// groups (x, y, width, height): the first n ellipses, the rest 0. Fallback: the child.
Layer beautyLayer(double opacity, double brighten, double shine, double radius,
                  const std::vector<BeautyEllipse>& ellipses, qreal dpr, Layer child);

// Floats: the edge size N. Sampler 1: the packed table (N² pixels wide, N high). A null texture
// gives the child itself (no layer). Fallback: the child.
Layer lutLayer(int edge, const QImage& texture, Layer child);

}  // namespace cutloom
