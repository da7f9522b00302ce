#pragma once
// Clip effects and colour corrections as FFmpeg filter text (pure functions).

#include "app/model/clips.h"
#include "app/model/source_adjustments.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace cutloom {

struct ColorAdjustment {
    double blueGain = 1, brightness = 0, contrast = 1, greenGain = 1, highlights = 0, redGain = 1, saturation = 1,
           shadows = 0;
    // A filter preset's look alone (shadows and highlights 0).
    static ColorAdjustment fromPreset(FilterPreset preset);
};

QString effectWindowExpr(qint64 startMs, qint64 endMs);
QString zoomInScaleExpr(qint64 startMs, qint64 durationMs, double strength);
int pixelateBlockSize(int width, double strength);
int posterizeLevels(double strength);
struct GlitchParams { int noise; int shift; };
std::optional<GlitchParams> glitchParams(EffectType type, int width, double strength);
struct VhsScanlineParams { double opacity; int spacing; int thickness; };
VhsScanlineParams vhsScanlineParams(int width, double strength);
std::array<double, 9> sepiaMatrix(double strength);

// The effect's filter without pad labels, or none for the geometric effects (shake, zoomPulse, zoomIn).
std::optional<QString> effectBodyFilter(const EffectClip& clip, bool whole, int width);
// "[in]...[out]"; without `whole` the effect is limited to the clip's window.
QString effectFilter(const EffectClip& clip, const QString& in, const QString& out, int height, int width,
                     bool whole = false);

QStringList colorMatrixFilter(const ColorAdjustment& adjustment);
QString brightnessContrastSaturationFilter(double brightness, double contrast, double saturation);
QString shadowHighlightFilter(double shadows, double highlights);
bool hasLevels(const SourceAdjustments& adjustments);
QStringList levelsFilter(const SourceAdjustments& adjustments);

}  // namespace cutloom
