/*
 * Turns clip effects and colour settings into FFmpeg filter text, with no state kept between
 * calls. effectFilter wraps an effect in pad labels: it takes the plain chain from
 * effectBodyFilter or, where that returns nothing, builds a scale or crop piece itself. Effect
 * strengths are clamped to 0..1, and sizes in pixels are worked out for a picture 1080 wide and
 * scaled by the real width. The colour functions return unlabelled filters, and colorMatrixFilter
 * leaves out those whose settings are neutral.
 */
#include "app/render/effect_filters.h"

#include "app/render/filter_text.h"

#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {
QString fmt(double v) { return formatFilterNumber(v); }
int nearest(double v) { return int(std::lround(v)); }
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
QString num(int v) { return QString::number(v); }
}  // namespace

// Shadows and highlights keep their default 0, so colorMatrixFilter adds no shadow and highlight
// curve for a bare preset.
ColorAdjustment ColorAdjustment::fromPreset(FilterPreset preset) {
    const FilterPresetInfo& p = info(preset);
    ColorAdjustment a;
    a.contrast = p.contrast;
    a.brightness = p.brightness;
    a.saturation = p.saturation;
    a.redGain = p.redGain;
    a.greenGain = p.greenGain;
    a.blueGain = p.blueGain;
    return a;
}

// Both ends are inclusive, so a frame exactly at endMs still counts as inside. The commas would
// split a filter graph, so callers put the text in single quotes.
QString effectWindowExpr(qint64 startMs, qint64 endMs) {
    return QStringLiteral("between(t,") + secondsText(startMs) + ',' + secondsText(endMs) + ')';
}

// Grows linearly from 1 to 1 + 0.3 * s over the duration and then holds. With s = 1, a start of
// 1000 and a duration of 2000, t = 2 gives 1 + 0.3 * 0.5 = 1.15. The duration is raised to at
// least 1 ms to keep the divisor above zero.
QString zoomInScaleExpr(qint64 startMs, qint64 durationMs, double s) {
    return QStringLiteral("(1+") + fmt(0.3 * s) + QStringLiteral("*clip((t-") + secondsText(startMs) + ")/" +
           secondsText(std::max<qint64>(durationMs, 1)) + QStringLiteral(",0,1))");
}

// Strength 0.5 gives 34 * 0.5 + 6 = 23 pixels at width 1080, and 11.5 rounded to 12 at width 540.
int pixelateBlockSize(int width, double s) {
    return std::max(2, nearest((34 * clamp01(s) + 6) * width / 1080.0));
}

// Runs from 8 levels down to 3, so the division by n - 1 in the posterize filter never meets zero.
int posterizeLevels(double s) { return nearest(8 - 5 * clamp01(s)); }

// Noise is an amplitude and ignores the width, while the shift is in pixels and follows it:
// rgbSplit at strength 0.5 and width 540 gives (6 + 4) * 0.5 = 5. Types without parameters give
// nullopt, and effectBodyFilter dereferences without a check, so each type it asks for needs a
// case here.
std::optional<GlitchParams> glitchParams(EffectType type, int width, double s) {
    s = clamp01(s);
    const double w = width / 1080.0;
    switch (type) {
    case EffectType::rgbSplit: return GlitchParams{0, nearest((12 * s + 4) * w)};
    case EffectType::glitch: return GlitchParams{nearest(14 * s + 6), nearest(w * (14 * s + 6))};
    case EffectType::filmGrain: return GlitchParams{nearest(22 * s + 8), 0};
    case EffectType::vhs: return GlitchParams{nearest(10 * s + 4), nearest((7 * s + 3) * w)};
    default: return std::nullopt;
    }
}

// The lower limits keep lines at least 1 pixel thick and 2 apart on narrow pictures. Width 720
// gives spacing 4 and thickness 1.33, rounded to 1.
VhsScanlineParams vhsScanlineParams(int width, double s) {
    s = clamp01(s);
    return {0.25 * s + 0.2, std::max(2, nearest(6.0 * width / 1080)), std::max(1, nearest(2.0 * width / 1080))};
}

std::array<double, 9> sepiaMatrix(double s) {
    s = clamp01(s);
    static constexpr std::array<double, 9> c{0.393, 0.769, 0.189, 0.349, 0.686, 0.168, 0.272, 0.534, 0.131};
    std::array<double, 9> m{};
    // Blends the identity matrix with the sepia one; i % 4 == 0 picks the diagonal entries 0, 4
    // and 8. At s = 0.5 the first entry is 0.393 * 0.5 + 0.5 = 0.6965, and s = 0 leaves colours
    // unchanged.
    for (int i = 0; i < 9; ++i) m[i] = c[i] * s + ((i % 4 == 0) ? 1 - s : 0);
    return m;
}

std::optional<QString> effectBodyFilter(const EffectClip& clip, bool whole, int W) {
    const double s = clamp01(clip.strength);
    const qint64 start = clip.startMs;
    const QString window = effectWindowExpr(start, start + clip.durationMs);
    // The enable option acts on one filter only, so chains of several filters below append it to
    // every link.
    const QString en = whole ? QString() : QStringLiteral(":enable='") + window + '\'';
    switch (clip.type) {
    case EffectType::blackWhite: return QStringLiteral("hue=s=") + fmt(1 - s) + en;
    // On full-size planes, as the canvas blur (4:2:0 colour planes would get twice the sigma).
    case EffectType::blur: return QStringLiteral("format=gbrp,gblur=sigma=") + fmt(W / 1080.0 * (18 * s + 2)) + en;
    case EffectType::vignette: return QStringLiteral("vignette=angle=") + fmt(0.5 * s + 0.3) + en;
    case EffectType::filmGrain: {
        const auto g = *glitchParams(clip.type, W, s);
        return QStringLiteral("noise=alls=") + num(g.noise) + QStringLiteral(":allf=t+u") + en;
    }
    case EffectType::mirror:
        // Here enable is the first option and follows "=", so the shared text with its leading
        // colon does not fit.
        return whole ? QStringLiteral("hflip") : QStringLiteral("hflip=enable='") + window + '\'';
    case EffectType::rgbSplit: {
        const auto g = *glitchParams(clip.type, W, s);
        return QStringLiteral("rgbashift=rh=-") + num(g.shift) + QStringLiteral(":bh=") + num(g.shift) + en;
    }
    case EffectType::glitch: {
        const auto g = *glitchParams(clip.type, W, s);
        // Green moves vertically by half the shift in whole pixels: a shift of 13 gives 6.
        return QStringLiteral("rgbashift=rh=-") + num(g.shift) + QStringLiteral(":gv=") + num(g.shift / 2) +
               QStringLiteral(":bh=") + num(g.shift) + en + QStringLiteral(",noise=alls=") + num(g.noise) +
               QStringLiteral(":allf=t") + en;
    }
    case EffectType::flash:
        // Adds up to 178.5 * s to the luma, fading linearly to nothing over 0.35 s; halfway, at
        // full strength, 89.25 is left. The time window stays even with `whole`, cut to 350 ms or
        // the clip's end, whichever comes first.
        return QStringLiteral("geq=lum='clip(lum(X,Y)+") + fmt(178.5 * s) + QStringLiteral("*max(0,1-(T-") +
               secondsText(start) + QStringLiteral(")/0.35),0,255)':cb='cb(X,Y)':cr='cr(X,Y)':a='alpha(X,Y)':enable='between(t,") +
               secondsText(start) + ',' + secondsText(std::min(start + clip.durationMs, start + 350)) + QStringLiteral(")'");
    case EffectType::sepia: {
        const auto m = sepiaMatrix(s);
        static const char* names[9] = {"rr", "rg", "rb", "gr", "gg", "gb", "br", "bg", "bb"};
        QString text = QStringLiteral("colorchannelmixer=");
        for (int i = 0; i < 9; ++i) {
            if (i) text += ':';
            text += QLatin1String(names[i]) + '=' + fmt(m[i]);
        }
        return text + en;
    }
    case EffectType::invert: {
        // Full strength gives 255 - val, so 200 becomes 55. At strength 0.5 every input lands on
        // 127.5, a flat grey.
        const QString i = QStringLiteral("'val+(255-2*val)*") + fmt(s) + '\'';
        return QStringLiteral("lutrgb=r=") + i + ":g=" + i + ":b=" + i + en;
    }
    case EffectType::posterize: {
        const int n = posterizeLevels(s);
        // Dividing by 256 rather than 255 keeps val 255 in the top level n - 1. With n = 4, val
        // 100 falls in level 1 and becomes 85, and val 200 falls in level 3 and becomes 255.
        const QString p = QStringLiteral("'floor(val*") + num(n) + "/256)*255/" + num(n - 1) + '\'';
        return QStringLiteral("lutrgb=r=") + p + ":g=" + p + ":b=" + p + en;
    }
    case EffectType::pixelate: {
        const QString b = num(pixelateBlockSize(W, s));
        return QStringLiteral("pixelize=w=") + b + ":h=" + b + en;
    }
    case EffectType::vhs: {
        const auto g = *glitchParams(clip.type, W, s);
        const auto v = vhsScanlineParams(W, s);
        // The grid cell is wider than the picture and starts one column to its left, so no
        // vertical line crosses the middle and the horizontal ones act as scanlines.
        return QStringLiteral("hue=s=") + fmt(1 - 0.35 * s) + en + QStringLiteral(",rgbashift=rh=-") + num(g.shift) +
               ":bh=" + num(g.shift) + en + QStringLiteral(",noise=alls=") + num(g.noise) + QStringLiteral(":allf=t+u") +
               en + QStringLiteral(",drawgrid=x=-1:w=iw+2:h=") + num(v.spacing) + ":t=" + num(v.thickness) +
               QStringLiteral(":c=black@") + fmt(v.opacity) + en;
    }
    case EffectType::strobe:
        // Four flashes a second counted from the clip's start: brightness peaks at 8 * s and
        // reaches zero after 0.125 s, half of each 0.25 s period.
        return QStringLiteral("hue=b='") + fmt(8 * s) + QStringLiteral("*max(0,1-8*mod(t-") + secondsText(start) +
               QStringLiteral(",0.25))'") + en;
    case EffectType::fisheye:
        return QStringLiteral("lenscorrection=k1=") + fmt(0.45 * s + 0.25) + ":k2=" + fmt(0.2 * s + 0.05) +
               QStringLiteral(":i=bilinear:fc=black") + en;
    case EffectType::sketch:
        // The sobel step yields bright edges on black; 235 - val turns them into dark lines on
        // white, and chroma 128 removes the colour.
        return QStringLiteral("sobel=planes=1:scale=") + fmt(4 * s + 2) + en +
               QStringLiteral(",lutyuv=y='clip(235-val,16,235)':u=128:v=128") + en;
    case EffectType::letterbox: {
        const QString l = fmt(0.08 * s + 0.06);
        return QStringLiteral("drawbox=x=0:y=0:w=iw:h=ih*") + l + QStringLiteral(":c=black:t=fill") + en +
               QStringLiteral(",drawbox=x=0:y=ih-ih*") + l + ":w=iw:h=ih*" + l + QStringLiteral(":c=black:t=fill") + en;
    }
    // These move or resize the whole picture and are built in effectFilter.
    case EffectType::shake:
    case EffectType::zoomPulse:
    case EffectType::zoomIn:
        return std::nullopt;
    }
    return std::nullopt;
}

QString effectFilter(const EffectClip& clip, const QString& in, const QString& out, int H, int W, bool whole) {
    const QString en = whole ? QString()
                             : QStringLiteral(":enable='") + effectWindowExpr(clip.startMs, clip.startMs + clip.durationMs) + '\'';
    if (auto body = effectBodyFilter(clip, whole, W)) {
        return '[' + in + ']' + *body + '[' + out + ']';
    }
    const double s = clamp01(clip.strength);
    QString g;
    // Scales by a factor that is evaluated anew for each frame, then crops back to W by H around
    // the centre. The factor must not fall below 1, or the crop would be larger than a W by H
    // input. Sizes are cut to even numbers: 1080 * 1.025 = 1107 becomes 1106.
    const auto zoom = [&](const QString& z) {
        return QStringLiteral("scale=w='trunc(iw*") + z + QStringLiteral("/2)*2':h='trunc(ih*") + z +
               QStringLiteral("/2)*2':eval=frame,crop=") + num(W) + ':' + num(H);
    };
    if (clip.type == EffectType::shake) {
        // The 90 % crop window swings around the centre and cannot leave the picture while s is at
        // most 1. For width 1080 it is 972 wide with 54 spare on each side, so s = 0.5 moves x
        // between 27 and 81.
        g = QStringLiteral("crop=w='trunc(iw*0.9/2)*2':h='trunc(ih*0.9/2)*2':x='(iw-ow)/2*(1+") + fmt(s) +
            QStringLiteral("*sin(t*43))':y='(ih-oh)/2*(1+") + fmt(s) + QStringLiteral("*sin(t*31+1.3))',scale=") + num(W) +
            ':' + num(H);
    } else if (clip.type == EffectType::zoomPulse) {
        // The absolute sine peaks twice a second and starts from factor 1 at the clip's start.
        g = zoom(QStringLiteral("(1+") + fmt(0.12 * s) + QStringLiteral("*abs(sin((t-") + secondsText(clip.startMs) +
                 QStringLiteral(")*PI*2)))"));
    } else {
        g = zoom(zoomInScaleExpr(clip.startMs, clip.durationMs, s));
    }
    if (whole) return '[' + in + ']' + g + '[' + out + ']';
    // Scale and crop take no enable option, so the input is split and the changed copy is overlaid
    // only within the window; outside it the untouched copy passes. The inner labels derive from
    // `out`, which must therefore be unique in the graph.
    return '[' + in + QStringLiteral("]split=2[") + out + "a][" + out + "b];[" + out + "b]" + g + '[' + out + "c];[" +
           out + "a][" + out + "c]overlay=0:0" + en + '[' + out + ']';
}

// Contrast pivots on 128, then brightness is added: b = 0.1, c = 1.2 and val 100 give -33.6 + 128
// + 25.5 = 119.9. Saturation scales both chroma planes about their neutral 128.
QString brightnessContrastSaturationFilter(double b, double c, double sat) {
    const QString y = QStringLiteral("y='clip(") + fmt(c) + QStringLiteral("*(val-128)+128+") + fmt(b * 255) +
                      QStringLiteral(",0,255)'");
    if (sat == 1) return QStringLiteral("lutyuv=") + y;
    const QString u = QStringLiteral("'clip(") + fmt(sat) + QStringLiteral("*(val-128)+128,0,255)'");
    return QStringLiteral("lutyuv=") + y + ":u=" + u + ":v=" + u;
}

// Black and white stay fixed, because both curves are zero at 0 and 1. The shadow curve peaks at a
// quarter of the range and the highlight curve at three quarters; sh = 1 lifts 63.75 by about 27.
QString shadowHighlightFilter(double sh, double hl) {
    const QString v = QStringLiteral("(val/255)");
    const QString e = QStringLiteral("'clip(255*(") + v + QStringLiteral("+0.25*(") + fmt(sh) + "*4*" + v + "*pow(1-" +
                      v + ",3)+" + fmt(hl) + "*4*pow(" + v + ",3)*(1-" + v + "))" + QStringLiteral("),0,255)'");
    return QStringLiteral("lutrgb=r=") + e + ":g=" + e + ":b=" + e;
}

// The order matters, since each filter works on the clipped result of the one before. Neutral
// settings give an empty list.
QStringList colorMatrixFilter(const ColorAdjustment& a) {
    QStringList filters;
    if (a.brightness != 0 || a.contrast != 1 || a.saturation != 1) {
        filters << brightnessContrastSaturationFilter(a.brightness, a.contrast, a.saturation);
    }
    if (a.redGain != 1 || a.greenGain != 1 || a.blueGain != 1) {
        filters << QStringLiteral("colorchannelmixer=rr=") + fmt(a.redGain) + ":gg=" + fmt(a.greenGain) + ":bb=" +
                       fmt(a.blueGain);
    }
    if (a.shadows != 0 || a.highlights != 0) filters << shadowHighlightFilter(a.shadows, a.highlights);
    return filters;
}

bool hasLevels(const SourceAdjustments& a) { return a.levels.size() == 6; }

// Levels are minimum and maximum pairs for red, green and blue. Any count other than six gives an
// empty list, which also keeps the indexing in range.
QStringList levelsFilter(const SourceAdjustments& a) {
    if (!hasLevels(a)) return {};
    const auto& l = a.levels;
    return {QStringLiteral("colorlevels=rimin=") + fmt(l[0]) + ":rimax=" + fmt(l[1]) + ":gimin=" + fmt(l[2]) +
            ":gimax=" + fmt(l[3]) + ":bimin=" + fmt(l[4]) + ":bimax=" + fmt(l[5])};
}

}  // namespace cutloom
