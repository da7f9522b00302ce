/*
 * Turns effect settings into shader passes over a child layer. Each builder packs its settings
 * into a flat list of floats, adds textures if it has them, and hands both to shaderLayer with the
 * program's path. The floats carry no names, so their order and count must stay in step with the
 * shader program. The glitch, pixel and matte passes also supply a fallback layer.
 */
#include "app/editor/preview/shader_layers.h"

#include <algorithm>
#include <numbers>

namespace cutloom {

namespace {

QString path(const char* program) { return QString::fromLatin1(program); }

// Switches travel as 1 or 0 because the parameter list holds only floats.
float flag(bool on) { return on ? 1.0f : 0.0f; }

float f(double value) { return static_cast<float>(value); }

}  // namespace

Layer toneLayer(double shadows, double highlights, Layer child) {
    return shaderLayer(path(kToneProgram), {f(shadows), f(highlights)}, {}, std::move(child));
}

Layer glitchEffectLayer(const GlitchLayerValues& v, Layer input, Layer fallback, qreal dpr, double previewScale) {
    return shaderLayer(path(kGlitchProgram),
                       {f(v.redOffset), f(v.greenOffset), f(v.blueOffset), f(dpr * previewScale), f(v.noise),
                        flag(v.glitch), f(static_cast<double>(v.frame))},
                       {}, std::move(input), std::move(fallback));
}

Layer pixelEffectLayer(PixelEffectMode mode, double value1, double value2, double pixelScale, Layer input,
                       Layer fallback) {
    return shaderLayer(path(kPixelEffectProgram),
                       {f(static_cast<int>(mode)), f(value1), f(value2), f(pixelScale)}, {}, std::move(input),
                       std::move(fallback));
}

Layer chromaKeyLayer(double keyCb, double keyCr, double similarity, double blend, double pixelRatio, qreal dpr, bool hd,
                     int spillMode, Layer child) {
    return shaderLayer(path(kChromaKeyProgram),
                       {f(keyCb), f(keyCr), f(similarity), f(blend), f(pixelRatio * dpr), flag(hd), f(spillMode)}, {},
                       std::move(child));
}

// The pass takes one input picture, so clip and matte are placed side by side in a row twice the
// clip's width. A 400 × 300 clip makes an 800 × 300 row, with the matte stretched into the right
// half.
Layer matteMaskLayer(Layer clipPicture, Layer matteVideo) {
    if (!clipPicture || clipPicture->op == LayerOp::empty || clipPicture->size.isEmpty()) return clipPicture;
    // Without a matte there is nothing to cut by.
    if (!matteVideo || matteVideo->op == LayerOp::empty || matteVideo->size.isEmpty()) return clipPicture;
    const QSizeF clip = clipPicture->size;
    const QSizeF row(clip.width() * 2.0, clip.height());
    Layer halves = stackLayer(row, {placeLayer(row, QRectF(QPointF(0, 0), clip), clipPicture),
                                    placeLayer(row, QRectF(QPointF(clip.width(), 0), clip), std::move(matteVideo))});
    Layer pass = shaderLayer(path(kMaskMergeProgram), {}, {}, std::move(halves), clipPicture);
    // The pass writes the clip's box, half the row it reads.
    auto sized = std::make_shared<PreviewLayer>(*pass);
    // The size is changed on a copy, leaving the layer returned by shaderLayer as it was.
    sized->size = clip;
    return sized;
}

Layer sharpenLayer(double amount, double pixelScale, Layer child) {
    return shaderLayer(path(kSharpenProgram), {f(amount), f(pixelScale)}, {}, std::move(child));
}

// The shader receives half extents and radians: a width of 0.5 is sent as 0.25 and 90 degrees as
// about 1.571.
Layer shapeMaskLayer(const ClipMask& mask, Layer child) {
    return shaderLayer(path(kShapeMaskProgram),
                       {f(static_cast<int>(mask.shape)), f(mask.x), f(mask.y), f(mask.width / 2.0),
                        f(mask.height / 2.0), f(mask.angle * std::numbers::pi / 180.0), f(mask.feather),
                        flag(mask.inverted)},
                       {}, std::move(child));
}

// Brighten and shine arrive as percentages and leave as fractions, so 40 becomes 0.4. Ellipses
// past kBeautyMaxEllipses are dropped, the earliest being kept.
Layer beautyLayer(double opacity, double brighten, double shine, double radius,
                  const std::vector<BeautyEllipse>& ellipses, qreal dpr, Layer child) {
    const int n = std::min(static_cast<int>(ellipses.size()), kBeautyMaxEllipses);
    std::vector<float> floats{f(opacity), f(brighten / 100.0), f(shine / 100.0), f(radius * dpr), f(n)};
    for (int i = 0; i < kBeautyMaxEllipses; ++i) {
        // Unused slots are padded with default ellipses to keep the list at a fixed length; n
        // tells how many are real.
        const BeautyEllipse e = i < n ? ellipses[static_cast<std::size_t>(i)] : BeautyEllipse{};
        floats.insert(floats.end(), {f(e.x), f(e.y), f(e.width), f(e.height)});
    }
    return shaderLayer(path(kBeautyProgram), std::move(floats), {}, std::move(child));
}

Layer lutLayer(int edge, const QImage& texture, Layer child) {
    // A missing table, or one with fewer than two entries per edge, leaves the picture ungraded.
    if (texture.isNull() || edge < 2) return child;
    return shaderLayer(path(kLutProgram), {f(edge)}, {texture}, std::move(child));
}

}  // namespace cutloom
