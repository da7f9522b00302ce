#pragma once
// How an overlay clip's stored keying, mask, subject matte and blend mode become preview layers:
// the chroma key program with the key's chroma and spill mode, the shape mask program, the matte
// merge of a clip picture with its matte video, and the blend-mode layer. Pure values; any thread.
//
// Wrapper order of the callers (innermost first): an image clip is image (inside its shape mask,
// then fitted), chroma key, blend mode; an overlay video is video, subject matte, chroma key, shape
// mask, then its filter preset's colour matrix and its effects.

#include "app/editor/preview/preview_layer.h"
#include "app/model/clip_attachments.h"
#include "app/model/clips.h"

#include <QRgb>
#include <QSize>

#include <optional>

namespace cutloom {

// A key colour's chroma on the 0..255 scale (BT.601).
struct KeyChroma {
    double cb = 0;
    double cr = 0;
    bool operator==(const KeyChroma&) const = default;
};
KeyChroma chromaKeyChroma(QRgb keyColour);

// 0 with despill off; otherwise 2 (blue screen) when blue exceeds both green and red, else 1.
int chromaKeySpillMode(const ChromaKeySettings& settings);

// The picture density the key program works at, and whether the source is HD.
struct KeyScale {
    double pixelRatio = 1;
    bool hd = false;
    bool operator==(const KeyScale&) const = default;
};
// An overlay video: box width (canvas pixels) × 2 / clamp(source width, 1, 16384), HD when the
// source is taller than 719 rows; a source without a size counts as 1920 × 1080.
KeyScale videoKeyScale(double boxWidth, const QSize& sourceSize);
// An image: box side (canvas pixels) / 500, never HD.
KeyScale imageKeyScale(double boxSide);

// None gives the child; otherwise a chroma key layer over it.
Layer chromaKeyLayerFor(const std::optional<ChromaKeySettings>& settings, Layer child, bool hd, double pixelRatio,
                        qreal dpr);

// None gives the child; otherwise a shape mask layer over it.
Layer shapeMaskLayerFor(const std::optional<ClipMask>& mask, Layer child);

// The clip's subject mask while its matte covers the clip's source range (start at or before the
// in point, 50 ms of tolerance at the end); none otherwise.
std::optional<SubjectMask> validSubjectMask(const VideoClip& clip);

// The clip picture cut by its matte video while the clip has a valid subject mask and a matte
// picture is given; otherwise the clip picture.
Layer matteMaskLayerFor(const VideoClip& clip, Layer clipPicture, Layer matteVideo);

// The child composited onto what lies below it in its stack with the blend mode.
Layer blendModeLayer(OverlayBlend blend, Layer child);

}  // namespace cutloom
