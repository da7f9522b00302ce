/*
 * Writes FFmpeg filter text for overlay layers and runs nothing itself. Values that change over
 * time become nested expressions through keyframeValueExpr, and keyframedTransform builds size,
 * opacity, rotation and position from them. The animation, effect, mask and chroma key functions
 * return fragments to be joined to a layer's chain or added to its position, and
 * blendOverlayFilter lays a labelled layer over a labelled base. Times come in as milliseconds and
 * are written as seconds.
 */
#include "app/render/overlay_filters.h"

#include "app/model/keyframe_motion.h"
#include "app/render/effect_filters.h"
#include "app/render/filter_text.h"

#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {
QString fmt(double v) { return formatFilterNumber(v); }
QString num(int v) { return QString::number(v); }
}  // namespace

// Needs the values in time order. The result holds the first value before its time, runs linearly
// between values and holds the last one afterwards: 0 at 1 s and 1 at 3 s give 0, then
// 0+0.5*(t-1), then 1.
QString keyframeValueExpr(const std::vector<TimedValue>& values, const QString& v) {
    if (values.empty()) return QStringLiteral("0");
    const double first = values.front().value;
    // Values that practically agree collapse to a bare number. keyframedTransform relies on this:
    // it tells an animated opacity by the leading "if(" and a needless scale by the text "1".
    if (std::all_of(values.begin(), values.end(), [&](const TimedValue& x) { return std::abs(x.value - first) <= 0.000001; })) {
        return fmt(first);
    }
    QString text = QStringLiteral("if(lt(") + v + ',' + secondsText(values.front().timeMs) + ")," + fmt(first) + ',';
    int open = 1;
    for (std::size_t k = 1; k < values.size(); ++k) {
        const TimedValue& p = values[k - 1];
        const TimedValue& c = values[k];
        // Two values at the same time have no slope. Skipping the pair avoids a division by 0 and
        // makes a jump, since the next piece starts from the later value.
        if (!(c.timeMs > p.timeMs)) continue;
        const double slope = (c.value - p.value) / ((c.timeMs - p.timeMs) / 1000.0);
        text += QStringLiteral("if(lt(") + v + ',' + secondsText(c.timeMs) + ")," + fmt(p.value) + "+(" +
                fixedText(slope, 6) + ")*(" + v + '-' + secondsText(p.timeMs) + "),";
        ++open;
    }
    // Each piece opened an if( that is still unclosed, so the last value is followed by as many
    // brackets.
    return text + fmt(values.back().value) + QString(open, QLatin1Char(')'));
}

QString overlayBaseScaleFilter(int p, double stretch) {
    // The -2 has FFmpeg derive the height from the aspect ratio and keep it even.
    if (stretch == 1) return QStringLiteral("scale=") + num(p) + QStringLiteral(":-2:flags=lanczos");
    // A stretched height is spelled out and truncated to an even number: a 1000x500 picture at
    // width 400 and stretch 1.5 becomes 300 high.
    return QStringLiteral("scale=") + num(p) + QStringLiteral(":'trunc(ih*") + num(p) + "/iw*" + fmt(stretch) +
           QStringLiteral("/2)*2':flags=lanczos");
}

KeyframedTransform keyframedTransform(const std::vector<Keyframe>& givenKeys, qint64 start, int W,
                                      const QString& animScale, double stretch) {
    // FFmpeg's expressions are linear between keys: eased stretches are sampled into short linear pieces.
    const std::vector<Keyframe> keys = densifyKeyframes(givenKeys);
    double m = 0;
    for (const Keyframe& k : keys) m = std::max(m, k.width);
    // The base width is that of the widest key, so the keyframes themselves only ever scale down
    // from it. Halving, rounding and doubling makes it even: 0.333 of 1080 gives 360.
    const int p = std::clamp(2 * int(std::lround(m * W / 2)), 2, 16384);
    const auto series = [&](auto pick) {
        std::vector<TimedValue> out;
        // Key times count from the overlay's start, while the filters see timeline time.
        for (const Keyframe& k : keys) out.push_back({k.timeMs + start, pick(k)});
        return out;
    };
    // Widths become fractions of the widest key, which the base scale has already applied. If all
    // widths are 0 the factor is 1 instead of 0/0.
    QString s = keyframeValueExpr(series([&](const Keyframe& k) { return m == 0 ? 1.0 : k.width / m; }));
    if (animScale != QLatin1String("1")) s = '(' + s + ")*" + animScale;
    // geq names its time variable T, where the other filters here use t.
    const QString o = keyframeValueExpr(series([](const Keyframe& k) { return k.opacity; }), QStringLiteral("T"));
    QStringList chain{overlayBaseScaleFilter(p, stretch), QStringLiteral("format=rgba")};
    // geq evaluates its expression for every pixel, so it is kept for opacity that really changes.
    // A constant below 1 needs only a multiplier on alpha, and full opacity needs no filter.
    if (o.startsWith(QLatin1String("if("))) {
        chain << QStringLiteral("geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='alpha(X,Y)*(") + o + ")'";
    } else if (!keys.empty() && keys.front().opacity < 1) {
        chain << QStringLiteral("colorchannelmixer=aa=") + o;
    }
    if (std::any_of(keys.begin(), keys.end(), [](const Keyframe& k) { return std::fmod(k.rotation, 360.0) != 0; })) {
        const QString r = keyframeValueExpr(series([](const Keyframe& k) { return k.rotation * M_PI / 180; }));
        // The canvas is a transparent square with the picture's diagonal as its side, so no angle
        // cuts a corner: 300x400 turns inside 500x500.
        chain << QStringLiteral("rotate=a='") + r + QStringLiteral("':c=black@0:ow='hypot(iw,ih)':oh=ow");
    }
    if (s != QLatin1String("1")) {
        // Without eval=frame the scale filter would work out its size just once. It follows rotate
        // so that the rotation canvas keeps a constant size.
        chain << QStringLiteral("scale=w='trunc(iw*") + s + QStringLiteral("/2)*2':h='trunc(ih*") + s +
                     QStringLiteral("/2)*2':eval=frame");
    }
    return {chain.join(','), keyframeValueExpr(series([](const Keyframe& k) { return k.x; })),
            keyframeValueExpr(series([](const Keyframe& k) { return k.y; }))};
}

OverlayAnimation3 overlayAnimationExprs(OverlayAnimation in, OverlayAnimation out, qint64 end, qint64 start,
                                        bool slowZoom) {
    const QString s = secondsText(start);
    const QString e = secondsText(end);
    const QString inExpr = QStringLiteral("clip((t-") + s + ")/0.3,0,1)";
    const QString outExpr = QStringLiteral("clip((") + e + "-t)/0.3,0,1)";
    QStringList scales;
    // Grows evenly from 1 to 1.08 over the overlay's time, so it stands at 1.04 halfway.
    if (slowZoom) scales << QStringLiteral("(1+0.08*(t-") + s + ")/" + secondsText(end - start) + ')';
    // A pop runs from 0.4 to full size in 0.3 s and is at 0.7 after 0.15 s. The factors are
    // multiplied, so it combines with the slow zoom.
    if (in == OverlayAnimation::pop) scales << QStringLiteral("(0.4+0.6*") + inExpr + ')';
    if (out == OverlayAnimation::pop) scales << QStringLiteral("(0.4+0.6*") + outExpr + ')';
    QString fades;
    // A slide fades as well as moves. alpha=1 fades the transparency alone, where the default
    // would fade the colours to black.
    if (in == OverlayAnimation::fade || in == OverlayAnimation::slide) {
        fades += QStringLiteral(",fade=t=in:st=") + s + QStringLiteral(":d=0.3:alpha=1");
    }
    if (out == OverlayAnimation::fade || out == OverlayAnimation::slide) {
        fades += QStringLiteral(",fade=t=out:st=") + secondsText(end - 300) + QStringLiteral(":d=0.3:alpha=1");
    }
    QString y;
    // Starts 15 % of the frame height low, 288 pixels at 1920, and rises to 0. The leading plus
    // lets the text be appended to a y expression.
    if (in == OverlayAnimation::slide) y += QStringLiteral("+H*0.15*(1-") + inExpr + ')';
    if (out == OverlayAnimation::slide) y += QStringLiteral("+H*0.15*(1-") + outExpr + ')';
    return {y, fades, scales.isEmpty() ? QStringLiteral("1") : scales.join('*')};
}

OverlayEffectExprs overlayEffectExprs(const std::vector<EffectEntry>& effects, qint64 start, qint64 duration, int W) {
    OverlayEffectExprs out;
    for (const EffectEntry& e : effects) {
        const double s = std::clamp(e.strength, 0.0, 1.0);
        const QString t = fmt(s);
        const EffectClip clip{QString(), QString(), e.type, start, duration, e.strength};
        if (auto body = effectBodyFilter(clip, true, W)) {
            out.chain += ',' + *body;
        } else if (e.type == EffectType::shake) {
            // Shake moves the layer's position rather than filtering its picture: at full strength
            // up to 2 % of the frame each way, 21.6 pixels for a width of 1080. The unequal
            // frequencies keep it from running along one line.
            out.xOffset += QStringLiteral("+W*0.02*") + t + QStringLiteral("*sin(t*43)");
            out.yOffset += QStringLiteral("+H*0.02*") + t + QStringLiteral("*sin(t*31+1.3)");
        } else {
            // A zoom at strength 0.5 ends at 1.15, and its divisor is at least 1 ms, so a zero
            // duration cannot divide by 0. Any other type left here pulses up to 1.12, twice a
            // second because of the abs.
            const QString z = e.type == EffectType::zoomIn
                                  ? QStringLiteral("(1+") + fmt(0.3 * s) + QStringLiteral("*clip((t-") + secondsText(start) +
                                        ")/" + secondsText(std::max<qint64>(duration, 1)) + QStringLiteral(",0,1))")
                                  : QStringLiteral("(1+0.12*") + t + QStringLiteral("*abs(sin((t-") + secondsText(start) +
                                        QStringLiteral(")*PI*2)))");
            out.chain += QStringLiteral(",scale=w='trunc(iw*") + z + QStringLiteral("/2)*2':h='trunc(ih*") + z +
                         QStringLiteral("/2)*2':eval=frame");
        }
    }
    return out;
}

QString maskAlphaFilter(const ClipMask& m) {
    const auto f6 = [](double v) { return fixedText(v, 6); };
    const double rad = m.angle * M_PI / 180;
    const QString c = f6(std::cos(rad));
    const QString n = f6(std::sin(rad));
    // Both axes are measured in frame heights. Dividing x by the width instead would skew a
    // rotated shape on any frame that is not square.
    const QString u = QStringLiteral("((X-") + f6(m.x) + "*W)/H)";
    const QString v = QStringLiteral("((Y-") + f6(m.y) + "*H)/H)";
    const QString rx = '(' + u + '*' + c + '+' + v + '*' + n + ')';
    const QString ry = QStringLiteral("(-") + u + '*' + n + '+' + v + '*' + c + ')';
    const QString hw = '(' + f6(m.width) + "*W/(2*H))";
    const QString hh = f6(m.height / 2);
    QString d;
    // d is negative inside the shape, 0 on its edge and positive outside. The ellipse takes the
    // normalised radius less 1 times the shorter half-axis, which brings it roughly to the same
    // units. The line ignores width and height and covers the side above it at angle 0.
    switch (m.shape) {
    case MaskShape::rect: d = QStringLiteral("max(abs(") + rx + ")-" + hw + ",abs(" + ry + ")-" + hh + ')'; break;
    case MaskShape::ellipse:
        d = QStringLiteral("(hypot(") + rx + '/' + hw + ',' + ry + '/' + hh + ")-1)*min(" + hw + ',' + hh + ')';
        break;
    case MaskShape::line: d = ry; break;
    }
    // The feather is a fraction of the shorter frame side and straddles the edge: coverage is 0.5
    // on the edge and reaches 1 and 0 half a feather inside and outside. Zero feather would divide
    // by 0, so it becomes a hard test.
    const QString coverage = m.feather > 0
                                 ? QStringLiteral("clip(0.5-(") + d + ")/(" + f6(m.feather) + "*min(W/H,1)),0,1)"
                                 : QStringLiteral("lte(") + d + ",0)";
    // The quotes keep the expression's commas from ending the filter. Coverage multiplies the
    // existing alpha, so an earlier key or fade survives.
    return QStringLiteral("geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='alpha(X,Y)*(") +
           (m.inverted ? QStringLiteral("1-") : QString()) + coverage + ")'";
}

QString chromaKeyFilter(const ChromaKeySettings& k) {
    QString text = QStringLiteral("chromakey=color=0x") + rgbHex(k.keyColor) + ":similarity=" + fixedText(k.similarity, 3) +
                   ":blend=" + fixedText(k.blend, 3);
    if (k.despill) {
        const int r = (k.keyColor >> 16) & 0xFF, g = (k.keyColor >> 8) & 0xFF, b = k.keyColor & 0xFF;
        // FFmpeg's despill knows only green and blue, so blue is chosen when it is strictly the
        // largest component and green otherwise.
        text += QStringLiteral(",despill=type=") + (b > g && b > r ? QStringLiteral("blue") : QStringLiteral("green"));
    }
    return text;
}

QString blendOverlayFilter(const QString& base, OverlayBlend blend, const QString& layer, const QString& enable,
                           int fps, int H, const BlendPlacement& p) {
    const QString eof = p.passAtEnd ? QStringLiteral(":eof_action=pass") : QString();
    const QString& out = p.out;
    if (blend == OverlayBlend::normal) {
        return '[' + base + "][" + layer + "]overlay=x='" + p.x + "':y='" + p.y + '\'' + eof + ":enable='" + enable +
               "'[" + out + ']';
    }
    // Normal has already returned, and any other blend that gets here must have an FFmpeg mode
    // name.
    const QString mode = *ffmpegMode(blend);
    // blend needs inputs of equal size, so the layer is first placed on a transparent canvas,
    // whose size has to match the base. One copy of it is blended in RGB with a copy of the base,
    // the other supplies its alpha. That alpha is merged into the result, which is laid over the
    // second base copy, so the base shows unchanged where the layer is transparent. The inner
    // labels end in the output label, which must therefore be unique within the graph.
    return QStringLiteral("color=c=black@0:s=") + num(p.width) + 'x' + num(H) + ":r=" + num(fps) + ":d=" + p.duration +
           ",format=rgba[cv" + out + "];[cv" + out + "][" + layer + "]overlay=x='" + p.x + "':y='" + p.y + '\'' + eof +
           ":format=auto[pl" + out + "];[pl" + out + "]split[plc" + out + "][pla" + out + "];[pla" + out +
           "]alphaextract[mk" + out + "];[" + base + "]split[b1" + out + "][b2" + out + "];[b1" + out +
           "]format=gbrp[b1r" + out + "];[plc" + out + "]format=gbrp[plr" + out + "];[b1r" + out + "][plr" + out +
           "]blend=all_mode=" + mode + "[bl" + out + "];[bl" + out + "]format=rgba[blr" + out + "];[blr" + out + "][mk" +
           out + "]alphamerge[bm" + out + "];[b2" + out + "][bm" + out + "]overlay=enable='" + enable + "'[" + out + ']';
}

const TimelineTrack* layerById(const ReelDocument& d, const QString& id) {
    // The main track is stored apart from the list. The pointer refers into the document, so it
    // lasts only as long as that and its track list stay unchanged; an unknown id gives null.
    if (id == kMainTrackId) return &d.mainTrack;
    for (const TimelineTrack& t : d.tracks) {
        if (t.id == id) return &t;
    }
    return nullptr;
}

}  // namespace cutloom
