/*
 * Writes the FFmpeg filter graph fragment that retouches faces. beautyFilter splits the picture,
 * smooths and tones one copy, and draws a mask on a small black canvas by laying one scaled white
 * disc per face track on it. The mask then becomes the copy's alpha, and the copy is laid over the
 * untouched picture. The positions of the discs come from faceEllipseExprs, which turns face keys
 * into expressions of time through piecewiseLinearExpr. Each piece consumes the pad labels that an
 * earlier piece produced, so names and order must stay in step.
 */
#include "app/render/beauty_filter.h"

#include "app/render/filter_text.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

QString num(qint64 value) { return QString::number(value); }
QString fmt(double value) { return formatFilterNumber(value); }

// A white disc whose alpha is 255 * c^2 * (3 - 2c), c = clip((1 - d) / 0.4, 0, 1) for the distance d
// from the centre in half-sizes: opaque to d = 0.6, fading out at d = 1.
const QString kFeather = QStringLiteral(
    "255*clip((1-hypot((X+0.5)/W*2-1,(Y+0.5)/H*2-1))/0.4,0,1)*clip((1-hypot((X+0.5)/W*2-1,(Y+0.5)/H*2-1))/0.4,0,1)*"
    "(3-2*clip((1-hypot((X+0.5)/W*2-1,(Y+0.5)/H*2-1))/0.4,0,1))");

// Rounds to the nearest even number, as 4:2:0 chroma needs even sides: 568.9 becomes 568.
int evenRound(double value) { return 2 * int(std::lround(value / 2)); }

}  // namespace

double beautySmoothOpacity(const BeautySettings& settings) { return std::clamp(settings.smoothSkin, 0, 100) * 0.85 / 100; }

// A 1080x1920 frame is smoothed at 540x960. A frame within 960 is not enlarged, though odd sides
// still become even.
std::pair<int, int> beautyWorkingSize(int width, int height) {
    const double k = std::min(1.0, 960.0 / std::max(width, height));
    return {std::max(2, evenRound(width * k)), std::max(2, evenRound(height * k))};
}

int beautyMaskHeight(int width, int height) { return std::max(2, evenRound(double(height) * kBeautyMaskWidth / width)); }

// The power curve lifts mid-tones and leaves black and white in place; at brightenFace 100 the
// exponent is 1 / 1.45. What then lies above 0.72 is lowered by a squared term, so at reduceShine
// 100 white drops by 0.14 to about 219. That is the strongest setting that keeps brighter input
// from turning out darker than its neighbours, since the curve is just flat at white. The quotes
// keep the commas from splitting the filter.
QString beautyToneFilter(const BeautySettings& settings) {
    const QString p = QStringLiteral("pow((val/255),") + fmt(1 / (settings.brightenFace * 0.45 / 100 + 1)) + ')';
    const QString k = fmt(settings.reduceShine / 100.0 * 0.5 * 0.28);
    const QString e = QStringLiteral("'clip(255*(") + p + '-' + k + QStringLiteral("*pow(max(") + p + '-' + fmt(0.72) +
                      QStringLiteral(",0)/") + fmt(0.28) + QStringLiteral(",2)),0,255)'");
    return QStringLiteral("lutrgb=r=") + e + QStringLiteral(":g=") + e + QStringLiteral(":b=") + e;
}

// Builds a sum in which a single term is non-zero at a given time: one before the first key, one
// per interval, one from the last key on. Keys must come in ascending time. Keys (0 ms, 0.2) and
// (2000 ms, 0.4) give slope 0.1 per second, so 0.3 at t = 1.
QString piecewiseLinearExpr(const std::vector<std::pair<qint64, double>>& keys) {
    if (keys.empty()) return QStringLiteral("0");
    const double first = keys.front().second;
    // A value that does not move needs no expression in t, which keeps the graph text short.
    if (std::all_of(keys.begin(), keys.end(), [&](const auto& k) { return std::abs(k.second - first) <= 0.00001; })) {
        return fmt(first);
    }
    QStringList terms;
    terms << QStringLiteral("lt(t,") + secondsText(keys.front().first) + QStringLiteral(")*") + fmt(first);
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        const auto [ta, va] = keys[i];
        const auto [tb, vb] = keys[i + 1];
        // Two keys at the same time would divide by zero; skipping the pair makes the value jump
        // to the later key.
        if (tb <= ta) continue;
        const QString a = secondsText(ta), b = secondsText(tb);
        const QString slope = fixedText((vb - va) / ((tb - ta) / 1000.0), 5);
        // between includes both ends, so the extra lt leaves out the end; otherwise two terms
        // would add up at a shared key.
        terms << QStringLiteral("between(t,") + a + ',' + b + QStringLiteral(")*lt(t,") + b + QStringLiteral(")*(") + fmt(va) +
                     QStringLiteral("+(") + slope + QStringLiteral(")*(t-") + a + QStringLiteral("))");
    }
    terms << QStringLiteral("gte(t,") + secondsText(keys.back().first) + QStringLiteral(")*") + fmt(keys.back().second);
    return balancedSumExpr(terms);
}

FaceEllipseExprs faceEllipseExprs(const FaceEllipseTrack& track, qint64 segmentMs, int maskHeight, bool reversed) {
    std::vector<std::pair<qint64, double>> cx, cy, rx, ry;
    const auto add = [&](qint64 t, const FaceEllipse& e) {
        cx.emplace_back(t, e.centerX);
        cy.emplace_back(t, e.centerY);
        rx.emplace_back(t, e.radiusX);
        ry.emplace_back(t, e.radiusY);
    };
    if (reversed) {
        // Walking backwards keeps the mirrored times ascending, as piecewiseLinearExpr needs: in a
        // 5000 ms segment, keys at 1000 and 4000 swap places.
        for (auto it = track.rbegin(); it != track.rend(); ++it) add(segmentMs - it->t, it->ellipse);
    } else {
        for (const FaceEllipseKey& key : track) add(key.t, key.ellipse);
    }
    const QString CX = piecewiseLinearExpr(cx), CY = piecewiseLinearExpr(cy);
    const QString RX = piecewiseLinearExpr(rx), RY = piecewiseLinearExpr(ry);
    const QString w = num(kBeautyMaskWidth), h = num(maskHeight);
    FaceEllipseExprs e;
    // Radii and centres are fractions of the frame, so a radius of 0.1 gives a disc 64 wide on the
    // 320 canvas. The minimum of 2 matters because scale reads a size of 0 as "keep the input
    // size".
    e.width = QStringLiteral("max(2,2*trunc(") + w + QStringLiteral("*(") + RX + QStringLiteral(")))");
    e.height = QStringLiteral("max(2,2*trunc(") + h + QStringLiteral("*(") + RY + QStringLiteral(")))");
    // A radius below 0.003 means no face at that moment, so the disc is moved off the canvas;
    // otherwise the minimum size would leave a dot.
    e.x = QStringLiteral("if(lt(") + RX + QStringLiteral(",0.003),-9999,") + w + QStringLiteral("*((") + CX + QStringLiteral(")-(") +
          RX + QStringLiteral(")))");
    e.y = QStringLiteral("if(lt(") + RY + QStringLiteral(",0.003),-9999,") + h + QStringLiteral("*((") + CY + QStringLiteral(")-(") +
          RY + QStringLiteral(")))");
    return e;
}

std::optional<QString> beautyFilter(const BeautySettings& settings, qint64 segmentMs, const FaceEllipsePlan& plan, int fps,
                                    const QString& inputLabel, const QString& outputLabel, bool reversed,
                                    const QString& suffix) {
    const int s = settings.smoothSkin, b = settings.brightenFace, h = settings.reduceShine;
    if ((s <= 0 && b <= 0 && h <= 0) || plan.tracks.empty()) return std::nullopt;
    const QString& r = suffix;
    const int pw = plan.width, ph = plan.height;
    const QString size = num(pw) + ':' + num(ph);
    // The generated canvas and disc last 0.1 s longer than the segment, so the mask does not run
    // out before the picture.
    const QString duration = fixedText(std::max<qint64>(segmentMs, 1) / 1000.0 + 0.1, 3);
    const int mh = beautyMaskHeight(pw, ph);

    QStringList pieces;
    pieces << '[' + inputLabel + QStringLiteral("]scale=") + size + QStringLiteral(",format=yuv420p,split=2[bo") + r +
                  QStringLiteral("][bp") + r + ']';
    QString current = QStringLiteral("bp") + r;

    if (s > 0) {
        const auto [ww, wh] = beautyWorkingSize(pw, ph);
        // The blur radius follows the typical face height and is scaled to the working size: 0.3
        // of a 1920 high frame gives 25.9, halved to 13 at 540x960.
        const double sigma = std::clamp(std::max(1.5, plan.medianFaceHeight * 0.045 * ph) * ww / pw, 1.0, 100.0);
        const QString down = ww == pw ? QString() : QStringLiteral("scale=") + num(ww) + ':' + num(wh) + ',';
        const QString up = ww == pw ? QString() : QStringLiteral(",scale=") + size;
        // The smoothed layer must be blend's first input, because all_opacity applies to the top
        // layer; the sharp copy shows through for the rest.
        pieces << '[' + current + QStringLiteral("]split=2[bs") + r + QStringLiteral("][bk") + r + QStringLiteral("];[bk") + r + ']' +
                      down + QStringLiteral("bilateral=sigmaS=") + fmt(sigma) + QStringLiteral(":sigmaR=0.1") + up +
                      QStringLiteral("[bb") + r + QStringLiteral("];[bb") + r + QStringLiteral("][bs") + r +
                      QStringLiteral("]blend=all_mode=normal:all_opacity=") + fmt(beautySmoothOpacity(settings)) +
                      QStringLiteral("[bm") + r + ']';
        current = QStringLiteral("bm") + r;
    }

    pieces << '[' + current + ']' + (b > 0 || h > 0 ? beautyToneFilter(settings) + ',' : QString()) +
                  QStringLiteral("format=yuva420p[bf") + r + ']';

    // A pad can be consumed only once, so several tracks need the disc split into one copy each.
    const int n = int(plan.tracks.size());
    QString sprites;
    if (n == 1) {
        sprites = QStringLiteral("[es") + r + QStringLiteral("_0]");
    } else {
        sprites = QStringLiteral(",split=") + num(n);
        for (int i = 0; i < n; ++i) sprites += QStringLiteral("[es") + r + '_' + num(i) + ']';
    }
    const QString rate = num(fps);
    pieces << QStringLiteral("color=black:s=") + num(kBeautyMaskWidth) + 'x' + num(mh) + QStringLiteral(":r=") + rate +
                  QStringLiteral(":d=") + duration + QStringLiteral(",format=yuv420p[mk") + r +
                  QStringLiteral("_0];color=white:s=128x128:r=") + rate + QStringLiteral(":d=") + duration +
                  QStringLiteral(",format=yuva420p,geq=lum=255:cb=128:cr=128:a='") + kFeather + '\'' + sprites;

    // Each pass lays one disc on the mask of the pass before, from mk_0 up to mk_n. eval=frame
    // makes size and position follow t instead of being fixed at the start.
    for (int i = 0; i < n; ++i) {
        const FaceEllipseExprs e = faceEllipseExprs(plan.tracks[size_t(i)], segmentMs, mh, reversed);
        const QString ri = r + '_' + num(i);
        pieces << QStringLiteral("[es") + ri + QStringLiteral("]scale=w='") + e.width + QStringLiteral("':h='") + e.height +
                      QStringLiteral("':eval=frame[ec") + ri + QStringLiteral("];[mk") + ri + QStringLiteral("][ec") + ri +
                      QStringLiteral("]overlay=x='") + e.x + QStringLiteral("':y='") + e.y +
                      QStringLiteral("':eval=frame:eof_action=pass[mk") + r + '_' + num(i + 1) + ']';
    }

    // alphamerge takes the grey mask as the alpha of the retouched copy, so only masked areas
    // cover the original. The mask is enlarged to the frame first because both inputs must have
    // the same size.
    pieces << QStringLiteral("[mk") + r + '_' + num(n) + QStringLiteral("]scale=") + size +
                  QStringLiteral(":flags=bilinear,format=gray[mm") + r + QStringLiteral("];[bf") + r + QStringLiteral("][mm") + r +
                  QStringLiteral("]alphamerge[ba") + r + QStringLiteral("];[bo") + r + QStringLiteral("][ba") + r +
                  QStringLiteral("]overlay=eof_action=pass:format=auto,format=yuv420p[") + outputLabel + ']';
    return pieces.join(';');
}

}  // namespace cutloom
