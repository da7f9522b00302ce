/*
 * Turns the keying, mask, matte and blend settings stored on a clip into layers wrapped around a
 * child picture. The three wrappers for optional settings hand the child back unchanged when there
 * is nothing to apply, so a caller can nest them without testing first. The chroma key wrapper
 * derives chroma and spill mode from the settings itself but takes density and the HD flag as
 * arguments, which the two scale helpers compute.
 */
#include "app/editor/preview/overlay_keying.h"

#include "app/editor/preview/shader_layers.h"
#include "app/render/overlay_filters.h"

#include <algorithm>

namespace cutloom {

// The weights of each row sum to zero, so a grey gives 128 for both values; pure blue gives cb
// 255.5, since nothing is rounded or clamped.
KeyChroma chromaKeyChroma(QRgb keyColour) {
    const double r = qRed(keyColour);
    const double g = qGreen(keyColour);
    const double b = qBlue(keyColour);
    return {128.0 - 0.16874 * r - 0.33126 * g + 0.5 * b, 128.0 + 0.5 * r - 0.41869 * g - 0.08131 * b};
}

int chromaKeySpillMode(const ChromaKeySettings& settings) {
    if (!settings.despill) return 0;
    const int r = qRed(settings.keyColor);
    const int g = qGreen(settings.keyColor);
    const int b = qBlue(settings.keyColor);
    // Both tests are strict, so a tie such as cyan (0, 255, 255) gives 1.
    return b > g && b > r ? 2 : 1;
}

KeyScale videoKeyScale(double boxWidth, const QSize& sourceSize) {
    const bool known = sourceSize.width() > 0 && sourceSize.height() > 0;
    const int width = known ? sourceSize.width() : 1920;
    const int height = known ? sourceSize.height() : 1080;
    // A box 960 wide over a 1920 × 1080 source gives 1.0 and HD; 720 rows already count as HD.
    return {boxWidth * 2.0 / std::clamp(width, 1, 16384), height > 719};
}

KeyScale imageKeyScale(double boxSide) { return {boxSide / 500.0, false}; }

Layer chromaKeyLayerFor(const std::optional<ChromaKeySettings>& settings, Layer child, bool hd, double pixelRatio,
                        qreal dpr) {
    if (!settings) return child;
    const KeyChroma chroma = chromaKeyChroma(settings->keyColor);
    return chromaKeyLayer(chroma.cb, chroma.cr, settings->similarity, settings->blend, pixelRatio, dpr, hd,
                          chromaKeySpillMode(*settings), std::move(child));
}

Layer shapeMaskLayerFor(const std::optional<ClipMask>& mask, Layer child) {
    if (!mask) return child;
    return shapeMaskLayer(*mask, std::move(child));
}

std::optional<SubjectMask> validSubjectMask(const VideoClip& clip) {
    if (!clip.subjectMask) return std::nullopt;
    // The render pipeline's own rule, so the preview cuts exactly the clips the render cuts.
    if (!subjectMaskCovers(*clip.subjectMask, clip.inPointMs, sourceDurationMs(clip))) return std::nullopt;
    return clip.subjectMask;
}

Layer matteMaskLayerFor(const VideoClip& clip, Layer clipPicture, Layer matteVideo) {
    if (!validSubjectMask(clip)) return clipPicture;
    return matteMaskLayer(std::move(clipPicture), std::move(matteVideo));
}

Layer blendModeLayer(OverlayBlend blend, Layer child) { return blendLayer(blend, std::move(child)); }

}  // namespace cutloom
