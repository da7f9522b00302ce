/*
 * Turns one clip effect and a playhead time into a layer tree built round the child picture.
 * applyEffect settles the clamped strength, the sizes and the clocks once, then a single case
 * wraps the child in a transform, blur or colour matrix, stacks an overlay on it, or hands it to a
 * shader layer. Overlays are not painted at that point: each painter holds its values by copy and
 * draws when it is called. The key given with a painter has to cover every value the drawing
 * depends on. No state is kept between calls; grain is seeded afresh from its frame number on each
 * paint.
 */
#include "app/editor/preview/preview_effects.h"

#include "app/render/effect_filters.h"
#include "app/render/grade_math.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace cutloom {

namespace {

double clampStrength(double strength) {
    if (!(strength > 0.0)) return 0.0;  // negative and NaN
    return std::min(strength, 1.0);
}

// Which picture grain and scan lines are painted over: the child's box.
QSizeF boxOf(const Layer& child) { return child ? child->size : QSizeF(); }

ColorMatrix saturationMatrix(double saturation) {
    SourceAdjustments adjustments;
    adjustments.saturation = saturation;
    return adjustmentColorMatrix(adjustments);
}

// A copy of the child keeping only the channels asked for (alpha kept), moved sideways and cut to
// the child's box.
Layer channelCopy(const Layer& child, bool red, bool blue, double dx) {
    // The matrix has four rows of five, stored row by row, with the offset in the fifth column.
    // Entries 0, 12 and 18 are therefore red, blue and alpha on the diagonal; green (6) stays 0,
    // so neither copy carries it.
    ColorMatrix matrix{};
    matrix[0] = red ? 1.0 : 0.0;
    matrix[12] = blue ? 1.0 : 0.0;
    matrix[18] = 1.0;
    return opacityLayer(0.5, transformLayer(QTransform::fromTranslate(dx, 0.0), colorMatrixLayer(matrix, child), true));
}

// The rgbSplit fallback with copies moved by `shift` logical pixels.
Layer rgbSplitFallback(const Layer& child, double shift) {
    return stackLayer(boxOf(child), {child, channelCopy(child, true, false, -shift), channelCopy(child, false, true, shift)});
}

Layer withGrain(const Layer& picture, qint64 playheadMs, double amount) {
    return stackLayer(boxOf(picture), {picture, filmGrainLayer(boxOf(picture), filmGrainFrame(playheadMs), amount)});
}

// Ten significant digits for the keys: sizes that differ only by rounding noise beyond that give
// the same text.
QString number(double value) { return QString::number(value, 'g', 10); }

// The edge alpha runs from 0.35 at k = 0 to 0.8 at k = 1. The painter reads the canvas, the edge
// alpha and the box size, and all of them are in the key; a further input to the painter must be
// added there too.
Layer vignetteLayer(const QSizeF& box, const QSizeF& canvas, double k) {
    const double edgeAlpha = 0.45 * k + 0.35;
    const QString key = QStringLiteral("vignette:%1:%2x%3:%4x%5")
                            .arg(number(edgeAlpha), number(canvas.width()), number(canvas.height()),
                                 number(box.width()), number(box.height()));
    return paintLayer(box,
                      [canvas, edgeAlpha](QPainter& painter, const QSizeF& size) {
                          // The radius follows the shorter side. A 360 × 640 canvas gives 324, so
                          // the picture stays clear up to 178.2 from the centre and darkens from
                          // there. The corners lie about 367 away, beyond the radius, where the
                          // pad spread holds the full edge colour.
                          QRadialGradient gradient(QPointF(canvas.width() / 2.0, canvas.height() / 2.0),
                                                   0.9 * std::min(canvas.width(), canvas.height()));
                          gradient.setSpread(QGradient::PadSpread);
                          gradient.setColorAt(0.0, QColor(0, 0, 0, 0));
                          gradient.setColorAt(0.55, QColor(0, 0, 0, 0));
                          QColor edge(Qt::black);
                          edge.setAlphaF(static_cast<float>(std::clamp(edgeAlpha, 0.0, 1.0)));
                          gradient.setColorAt(1.0, edge);
                          painter.fillRect(QRectF(QPointF(0, 0), size), gradient);
                      },
                      key);
}

Layer letterboxLayer(const QSizeF& box, double barHeight) {
    const QString key = QStringLiteral("letterbox:%1:%2x%3").arg(number(barHeight), number(box.width()), number(box.height()));
    return paintLayer(box,
                      [barHeight](QPainter& painter, const QSizeF& size) {
                          painter.fillRect(QRectF(0, 0, size.width(), barHeight), Qt::black);
                          painter.fillRect(QRectF(0, size.height() - barHeight, size.width(), barHeight), Qt::black);
                      },
                      key);
}

// A splitmix64 step: small, fast and the same on every platform.
quint64 nextRandom(quint64& state) {
    // The caller's state moves on with each call, so the order of draws decides the result. The
    // sums and products are meant to wrap at 64 bits, which is well defined for unsigned types.
    quint64 z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53: the result
// runs from 0 to just below 1.
double unitRandom(quint64& state) { return static_cast<double>(nextRandom(state) >> 11) * 0x1.0p-53; }

}  // namespace

double previewScale(const EffectContext& context) {
    // The negated test also catches a NaN width, which would otherwise spread into each size
    // scaled by the result. A canvas 360 wide for an output of 1080 gives 1/3.
    if (context.outputWidth <= 0 || !(context.canvas.width() > 0.0)) return 1.0;
    return context.canvas.width() / context.outputWidth;
}

EffectClip effectFromEntry(const EffectEntry& entry, qint64 startMs, qint64 lengthMs) {
    EffectClip clip;
    clip.type = entry.type;
    clip.startMs = startMs;
    clip.durationMs = lengthMs;
    clip.strength = entry.strength;
    return clip;
}

std::optional<GlitchLayerValues> glitchLayerValues(EffectType type, int outputWidth, double strength, qint64 playheadMs) {
    const std::optional<GlitchParams> params = glitchParams(type, outputWidth, strength);
    if (!params) return std::nullopt;
    GlitchLayerValues values;
    values.glitch = type == EffectType::glitch;
    values.redOffset = -params->shift;
    values.greenOffset = values.glitch ? params->shift / 2 : 0;
    values.blueOffset = params->shift;
    values.noise = params->noise;
    // Multiplies before dividing so that parts of a second survive the integer division: 100 ms is
    // frame 3, 33 ms still frame 0 and 34 ms frame 1. This count is separate from filmGrainFrame,
    // which already reaches 1 at 33 ms.
    values.frame = playheadMs * 30 / 1000;
    return values;
}

// Does not test whether the playhead lies within the effect; choosing the effects active at that
// time is up to the caller. A null or empty child comes back as it is.
Layer applyEffect(const EffectClip& effect, Layer child, const EffectContext& context) {
    if (!child || child->op == LayerOp::empty) return child;
    const double k = clampStrength(effect.strength);
    // Read before the switch because several cases move the child away and still need its size
    // afterwards.
    const QSizeF box = child->size;
    const QSizeF canvas = context.canvas.isEmpty() ? box : context.canvas;
    const double W = canvas.width();
    const double H = canvas.height();
    const qint64 t = context.playheadMs;
    // s is the playhead's own time, u the time since the effect began. Shake runs on s, so its
    // phase does not depend on where the effect starts; the pulse, flash and strobe run on u and
    // start their cycle with the effect.
    const double s = t / 1000.0;
    const double u = (t - effect.startMs) / 1000.0;
    const double scale = previewScale(context);
    const double pixelScale = context.dpr * scale;
    const int outputWidth = context.outputWidth > 0 ? context.outputWidth : static_cast<int>(std::lround(W));
    // Dereferences the values unchecked, so it may only be called for types that have glitch
    // parameters: glitch, rgbSplit, filmGrain and vhs.
    const auto glitchLayer = [&](EffectType type, Layer input, Layer fallback) {
        return glitchEffectLayer(*glitchLayerValues(type, outputWidth, k, t), std::move(input), std::move(fallback),
                                 context.dpr, scale);
    };

    switch (effect.type) {
    case EffectType::shake: {
        const QPointF centre(box.width() / 2.0, box.height() / 2.0);
        QTransform transform;
        // QTransform applies the last call to a point first: the picture is enlarged about its
        // centre, then shifted, so the shift itself is not enlarged. Scaling by 10/9 leaves 1/18
        // of the size spare on each side, which equals the largest shift. With a box and canvas
        // 360 wide, the picture becomes 400 wide and moves at most 20, so no edge shows.
        transform.translate(-W / 18.0 * k * std::sin(43.0 * s), -H / 18.0 * k * std::sin(31.0 * s + 1.3));
        transform.translate(centre.x(), centre.y());
        transform.scale(10.0 / 9.0, 10.0 / 9.0);
        transform.translate(-centre.x(), -centre.y());
        return transformLayer(transform, std::move(child), true);
    }
    case EffectType::zoomPulse: {
        // The absolute value halves the sine's one-second period, giving two pulses a second, each
        // peaking at 1.12 for k = 1.
        const double zoom = 1.0 + 0.12 * k * std::abs(std::sin(2.0 * std::numbers::pi * u));
        return scaleAboutCentre(zoom, zoom, std::move(child), true);
    }
    case EffectType::flash: {
        // Fades in a straight line over 0.35 s: at k = 1 it starts at 0.7 and is 0.35 after 0.175
        // s. Before the start u is negative and the product can pass 1, hence the outer clamp.
        const double opacity = std::clamp(0.7 * k * std::max(0.0, 1.0 - u / 0.35), 0.0, 1.0);
        if (opacity <= 0.0) return child;
        return stackLayer(box, {child, opacityLayer(opacity, fillLayer(box, Qt::white))});
    }
    case EffectType::blur: {
        const double sigma = (18.0 * k + 2.0) * scale;
        return blurLayer(sigma, sigma, std::move(child));
    }
    case EffectType::glitch: {
        const double d = 14.0 * k + 6.0;
        // The fallback must be built before the next line moves the child away. At k = 1, d is 20:
        // copies shifted by 20 output pixels and a grain amount of 0.2.
        Layer fallback = withGrain(rgbSplitFallback(child, d * scale), t, d / 100.0);
        return glitchLayer(effect.type, std::move(child), std::move(fallback));
    }
    case EffectType::rgbSplit: {
        Layer fallback = rgbSplitFallback(child, (12.0 * k + 4.0) * scale);
        return glitchLayer(effect.type, std::move(child), std::move(fallback));
    }
    case EffectType::vignette:
        return stackLayer(box, {child, vignetteLayer(box, canvas, k)});
    case EffectType::filmGrain: {
        Layer fallback = withGrain(child, t, (22.0 * k + 8.0) / 100.0);
        return glitchLayer(effect.type, std::move(child), std::move(fallback));
    }
    case EffectType::blackWhite:
        return colorMatrixLayer(saturationMatrix(1.0 - k), std::move(child));
    case EffectType::mirror:
        // Ignores the strength. Flipping about the centre maps the box onto itself, so unlike the
        // zooms nothing can reach outside it.
        return scaleAboutCentre(-1.0, 1.0, std::move(child), false);
    case EffectType::sepia: {
        const std::array<double, 9> m = sepiaMatrix(k);
        ColorMatrix matrix{};
        // Spreads the 3 × 3 matrix over the 4 × 5 one, leaving the offsets at 0: row 2, column 1
        // goes from m[7] to matrix[11].
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                matrix[static_cast<std::size_t>(row * 5 + column)] = m[static_cast<std::size_t>(row * 3 + column)];
        matrix[18] = 1.0;
        return colorMatrixLayer(matrix, std::move(child));
    }
    case EffectType::invert: {
        ColorMatrix matrix = identityColorMatrix();
        for (int row = 0; row < 3; ++row) {
            // Entries 0, 6 and 12 are the colour diagonal, and 4, 9 and 14 the offsets on a 0 to
            // 255 scale. Each channel becomes (1 - 2k) × value + 255k: 255 - value at k = 1, and a
            // flat 127.5 at k = 0.5.
            matrix[static_cast<std::size_t>(row * 6)] = 1.0 - 2.0 * k;
            matrix[static_cast<std::size_t>(row * 5 + 4)] = 255.0 * k;
        }
        return colorMatrixLayer(matrix, std::move(child));
    }
    case EffectType::posterize:
        return pixelEffectLayer(PixelEffectMode::posterize, posterizeLevels(k), 0.0, pixelScale, std::move(child));
    case EffectType::pixelate:
        return pixelEffectLayer(PixelEffectMode::pixelate, pixelateBlockSize(outputWidth, k), 0.0, pixelScale,
                                std::move(child));
    case EffectType::vhs: {
        Layer desaturated = colorMatrixLayer(saturationMatrix(1.0 - 0.35 * k), std::move(child));
        const VhsScanlineParams lines = vhsScanlineParams(outputWidth, k);
        // The desaturated picture is both input and fallback, so the muted colour and the scan
        // lines above remain even where the program does not run.
        Layer glitched = glitchLayer(effect.type, desaturated, desaturated);
        return stackLayer(box, {std::move(glitched), scanLineLayer(box, lines.spacing * scale,
                                                                   lines.thickness * scale, lines.opacity)});
    }
    case EffectType::strobe: {
        const double period = u / 0.25;
        // Subtracting the floor keeps the phase in 0 to 1 for a negative u as well. The added
        // light falls to 0 over the first half of each 0.25 s cycle and stays there for the
        // second: at k = 1, 237.456 at phase 0 and 118.728 at phase 0.25.
        const double phase = period - std::floor(period);
        const double add = 8.0 * k * std::max(0.0, 1.0 - 2.0 * phase) * 29.682;
        ColorMatrix matrix = identityColorMatrix();
        for (int row = 0; row < 3; ++row) matrix[static_cast<std::size_t>(row * 5 + 4)] = add;
        return colorMatrixLayer(matrix, std::move(child));
    }
    case EffectType::zoomIn: {
        // A duration of 0 counts as 1 ms to avoid dividing by zero. At k = 1, 500 ms into 2000 ms
        // gives progress 0.25 and zoom 1.075; past the end the clamp holds 1.3.
        const double progress =
            std::clamp(static_cast<double>(t - effect.startMs) / static_cast<double>(std::max<qint64>(effect.durationMs, 1)),
                       0.0, 1.0);
        const double zoom = 1.0 + 0.3 * k * progress;
        return scaleAboutCentre(zoom, zoom, std::move(child), true);
    }
    case EffectType::fisheye:
        return pixelEffectLayer(PixelEffectMode::fisheye, 0.45 * k + 0.25, 0.2 * k + 0.05, pixelScale, std::move(child));
    case EffectType::sketch: {
        // Takes its own reference to the child first, since the child is moved into the layer
        // below.
        Layer grey = colorMatrixLayer(saturationMatrix(0.0), child);
        return pixelEffectLayer(PixelEffectMode::sketch, 4.0 * k + 2.0, 0.0, pixelScale, std::move(child),
                                std::move(grey));
    }
    case EffectType::letterbox:
        return stackLayer(box, {child, letterboxLayer(box, (0.08 * k + 0.06) * H)});
    }
    // The switch has no default, so compilers that check enum switches can report a type without a
    // case. A value matching none leaves the child unchanged.
    return child;
}

qint64 filmGrainFrame(qint64 playheadMs) { return playheadMs / 33; }

LayerPainter filmGrainPainter(qint64 frame, double amount) {
    return [frame, amount](QPainter& painter, const QSizeF& size) {
        // A 360 × 640 box at amount 0.2 gets 768 specks.
        const auto count = static_cast<long long>(std::llround(size.width() * size.height() / 60.0 * amount));
        if (count <= 0) return;
        quint64 state = static_cast<quint64>(frame);
        QPainterPath white;
        QPainterPath black;
        // With the default odd-even rule, overlapping specks would cut holes in each other.
        // Filling each colour as one path also keeps overlaps of the same colour from adding up.
        white.setFillRule(Qt::WindingFill);
        black.setFillRule(Qt::WindingFill);
        for (long long i = 0; i < count; ++i) {
            // Each speck takes three draws in a fixed order: x, y, then colour. Separate
            // statements matter, because C++ does not fix the order in which call arguments are
            // evaluated; another order would change the pattern.
            const double x = unitRandom(state) * size.width();
            const double y = unitRandom(state) * size.height();
            (nextRandom(state) & 1U ? white : black).addRect(x, y, 1.5, 1.5);
        }
        painter.save();
        painter.setPen(Qt::NoPen);
        // setOpacity replaces the current value, so the speck opacity is multiplied into whatever
        // the painter already carries.
        painter.setOpacity(painter.opacity() * 0.35);
        painter.fillPath(white, Qt::white);
        painter.fillPath(black, Qt::black);
        painter.restore();
    };
}

QString filmGrainKey(qint64 frame, double amount, const QSizeF& size) {
    return QStringLiteral("grain:%1:%2:%3x%4").arg(frame).arg(number(amount), number(size.width()), number(size.height()));
}

Layer filmGrainLayer(const QSizeF& size, qint64 frame, double amount) {
    return paintLayer(size, filmGrainPainter(frame, amount), filmGrainKey(frame, amount, size));
}

LayerPainter scanLinePainter(double spacing, double thickness, double opacity) {
    return [spacing, thickness, opacity](QPainter& painter, const QSizeF& size) {
        // A spacing of 0 would never advance the loop below; the negated test stops NaN too.
        if (!(spacing > 0.0)) return;
        QPainterPath lines;
        lines.setFillRule(Qt::WindingFill);
        for (double y = 0.0; y < size.height(); y += spacing) lines.addRect(0.0, y, size.width(), thickness);
        QColor colour(Qt::black);
        colour.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
        painter.fillPath(lines, colour);
    };
}

QString scanLineKey(double spacing, double thickness, double opacity, const QSizeF& size) {
    return QStringLiteral("scanlines:%1:%2:%3:%4x%5")
        .arg(number(spacing), number(thickness), number(opacity), number(size.width()), number(size.height()));
}

Layer scanLineLayer(const QSizeF& size, double spacing, double thickness, double opacity) {
    return paintLayer(size, scanLinePainter(spacing, thickness, opacity), scanLineKey(spacing, thickness, opacity, size));
}

}  // namespace cutloom
