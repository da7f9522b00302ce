#pragma once
// Filter builders for the layers laid over the main picture: keyframed transforms, in and out
// animations, effects on an overlay, shape masks, chroma keys and blend modes.

#include "app/model/clips.h"
#include "app/model/video_clip_source.h"
#include "app/model/reel_document.h"

#include <QString>
#include <tuple>
#include <utility>
#include <vector>

namespace cutloom {

struct TimedValue {
    qint64 timeMs;
    double value;
};

QString keyframeValueExpr(const std::vector<TimedValue>& values, const QString& variable = QStringLiteral("t"));
QString overlayBaseScaleFilter(int pixelWidth, double stretch);

struct KeyframedTransform {
    QString chain;
    QString x;
    QString y;
};
KeyframedTransform keyframedTransform(const std::vector<Keyframe>& keys, qint64 startMs, int width,
                                      const QString& animScale, double stretch);

struct OverlayAnimation3 {
    QString yOffset;
    QString fades;
    QString scale;  // "1" when none
};
OverlayAnimation3 overlayAnimationExprs(OverlayAnimation in, OverlayAnimation out, qint64 endMs, qint64 startMs,
                                        bool slowZoom = false);

struct OverlayEffectExprs {
    QString xOffset;
    QString yOffset;
    QString chain;
};
OverlayEffectExprs overlayEffectExprs(const std::vector<EffectEntry>& effects, qint64 startMs, qint64 durationMs,
                                      int width);

QString maskAlphaFilter(const ClipMask& mask);
QString chromaKeyFilter(const ChromaKeySettings& key);
// subjectMaskCovers and sourceDurationMs are the model's (app/model/video_clip_source.h).

struct BlendPlacement {
    QString out;
    QString duration;
    int width = 0;
    QString x;
    QString y;
    bool passAtEnd = false;
};
QString blendOverlayFilter(const QString& base, OverlayBlend blend, const QString& layer, const QString& enable,
                           int fps, int height, const BlendPlacement& placement);

// The main track for "__main__", else the first track with the id; nullptr when none.
const TimelineTrack* layerById(const ReelDocument& document, const QString& id);

}  // namespace cutloom
