/*
 * Paints one moment of a transition from an outgoing picture A to an incoming picture B.
 * renderTransition clamps the progress, maps the type to a shape and lets that shape choose the
 * drawing method: a plain mix, a pass through a colour, a gradient mask, moved rectangles or a
 * scaled A. transitionRevealAt is the shared rule for how much of B shows at a point; the masks
 * sample it along a line or a circle, and the fading shapes take one value from it. The widget
 * holds the inputs and hands them to renderTransition on each paint.
 */
#include "app/editor/preview/transition_view.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QRadialGradient>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace cutloom {

namespace {

constexpr double kPi = std::numbers::pi;

// NaN needs its own test because std::clamp would pass it through, and it would then reach
// opacities and gradient stops.
double clamp01(double x) { return std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0); }

// Pairs the two lists by index, so `colours` must be at least as long as `positions`; callers
// build both with the same stop count.
QGradientStops stopsOf(const std::vector<double>& positions, const std::vector<QColor>& colours) {
    QGradientStops stops;
    stops.reserve(static_cast<qsizetype>(positions.size()));
    for (std::size_t i = 0; i < positions.size(); ++i) stops.append({positions[i], colours[i]});
    return stops;
}

// A transparent layer the size of `size` at the painter's pixel density.
QImage makeLayer(const QSizeF& size, qreal dpr) {
    // Rounded up so that a fractional size is still covered (100.3 at a ratio of 1.5 gives 151
    // pixels), and at least 1 because an image without pixels is null and cannot be painted on.
    const QSize pixels(std::max(1, static_cast<int>(std::ceil(size.width() * dpr))),
                       std::max(1, static_cast<int>(std::ceil(size.height() * dpr))));
    QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
    // Lets callers paint in logical coordinates and makes the layer come out at its logical size
    // when drawn back.
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    return layer;
}

// The mask each gradient shape draws B through, in the coordinates of a layer of size w × h.
QBrush maskBrush(TransitionShape shape, TransitionType type, double p, double w, double h) {
    const double a = transitionAspect(w, h);
    const QPointF centre(w / 2, h / 2);
    switch (shape) {
    case TransitionShape::horizontal: {
        QLinearGradient gradient(QPointF(0, h / 2), QPointF(w, h / 2));
        gradient.setStops(stopsOf(TransitionView::maskStops(),
                                  TransitionView::maskColours(TransitionView::horizontalSample(type, p, a))));
        return QBrush(gradient);
    }
    case TransitionShape::vertical: {
        QLinearGradient gradient(QPointF(w / 2, 0), QPointF(w / 2, h));
        gradient.setStops(stopsOf(TransitionView::maskStops(),
                                  TransitionView::maskColours(TransitionView::verticalSample(type, p, a))));
        return QBrush(gradient);
    }
    case TransitionShape::circle: {
        // The centre-to-corner distance, so that the last stop lands on the corners.
        QRadialGradient gradient(centre, std::hypot(w, h) / 2);
        gradient.setStops(stopsOf(TransitionView::maskStops(),
                                  TransitionView::maskColours(TransitionView::circleSample(type, p, a))));
        return QBrush(gradient);
    }
    case TransitionShape::sweep: {
        // The mask runs clockwise from the right-hand side; QConicalGradient runs counter-clockwise
        // on screen, so stop t of the mask sits at position 1 − t.
        const int n = TransitionView::kSweepStops;
        const std::vector<double> positions = TransitionView::maskStops(n);
        const std::vector<QColor> colours = TransitionView::maskColours(TransitionView::sweepSample(type, p, a), n);
        QGradientStops stops;
        // Walking j downwards yields ascending positions, from 1 − 1 = 0 up to 1 − 0 = 1, the
        // order gradient stops need.
        for (int j = n; j >= 0; --j) stops.append({1.0 - positions[j], colours[j]});
        QConicalGradient gradient(centre, 0.0);
        gradient.setStops(stops);
        return QBrush(gradient);
    }
    default:
        return QBrush(Qt::white);
    }
}

void drawMixed(QPainter& painter, const QRectF& rect, double alpha, const QImage& outgoing,
               const QImage& incoming) {
    // A goes down at full opacity and B over it at `alpha`, which for opaque pictures gives (1 −
    // alpha) · A + alpha · B. Fading both would let the background through: at 0.5 each, a quarter
    // of it.
    painter.drawImage(rect, outgoing);
    painter.setOpacity(alpha);
    painter.drawImage(rect, incoming);
    painter.setOpacity(1.0);
}

// A picture scaled by (sx, sy) about the centre of `area`.
void drawScaled(QPainter& painter, const QRectF& area, double sx, double sy, const QImage& image) {
    painter.save();
    // Qt applies the last of these to a point first: the centre moves to the origin, the scale
    // acts there, and the centre moves back, so it stays fixed.
    painter.translate(area.center());
    painter.scale(sx, sy);
    painter.translate(-area.center());
    painter.drawImage(area, image);
    painter.restore();
}

}  // namespace

// Types that share a shape are told apart later, by transitionRevealAt, slideOffsets or the blur.
// hBlur counts as a mix because its blur is laid on top of an ordinary blend.
TransitionShape transitionShapeOf(TransitionType type) {
    switch (type) {
    case TransitionType::cut:
    case TransitionType::fade:
    case TransitionType::dissolve:
    case TransitionType::pixelize:
    case TransitionType::hBlur: return TransitionShape::mix;
    case TransitionType::fadeBlack:
    case TransitionType::fadeWhite: return TransitionShape::throughColor;
    case TransitionType::wipeLeft:
    case TransitionType::smoothLeft: return TransitionShape::horizontal;
    case TransitionType::wipeUp:
    case TransitionType::smoothUp: return TransitionShape::vertical;
    case TransitionType::circleOpen:
    case TransitionType::circleClose: return TransitionShape::circle;
    case TransitionType::radial: return TransitionShape::sweep;
    case TransitionType::slideLeft:
    case TransitionType::slideRight:
    case TransitionType::slideUp:
    case TransitionType::slideDown: return TransitionShape::slide;
    case TransitionType::squeeze: return TransitionShape::squeeze;
    case TransitionType::zoomIn: return TransitionShape::zoom;
    }
    return TransitionShape::mix;
}

double smoothstep(double e0, double e1, double x) {
    // If the edges are equal the division gives an infinity or NaN, which clamp01 turns into a
    // hard step that is still 0 at the edge itself. With edges 0 and 1, x = 0.25 gives 0.15625.
    const double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0 - 2.0 * t);
}

double centreDistance(double u, double v, double a) {
    // Scaling u by the aspect keeps circles round on a picture that is not square, and the divisor
    // is the centre-to-corner distance, so the corners are at 1. For a = 2 the middle of the right
    // edge is at about 0.89.
    return std::hypot((u - 0.5) * a, v - 0.5) / std::sqrt(a * a / 4.0 + 0.25);
}

double zoomOutgoingScale(double p) {
    // s falls from 1 at p = 0 to 0 at p = 0.5, so A grows through the first half: p = 0.25 gives s
    // = 0.5 and scale 2. The cap of 100 meets 1 / s at s = 0.01 without a jump and prevents a
    // division by zero.
    const double s = smoothstep(0.5, 1.0, 1.0 - p);
    return s <= 0.01 ? 100.0 : 1.0 / s;
}

double transitionAspect(double width, double height) { return height == 0.0 ? 1.0 : width / height; }

double transitionProgress(double progress) { return clamp01(progress); }

// Returns B's share at a point: 0 is all A, 1 is all B. u and v are fractions of the picture with
// v growing downwards, a is width divided by height, and p is expected to be within 0..1 already.
double transitionRevealAt(TransitionType type, double p, double u, double v, double a) {
    switch (type) {
    case TransitionType::cut: return p >= 1.0 ? 1.0 : 0.0;
    case TransitionType::fade:
    case TransitionType::dissolve:
    case TransitionType::pixelize:
    case TransitionType::hBlur: return p;
    case TransitionType::fadeBlack:
    // The first half belongs to A fading into the colour, so B stays at 0 until p = 0.5 and then
    // rises: p = 0.75 gives 0.5.
    case TransitionType::fadeWhite: return p >= 0.5 ? 2.0 * (p - 0.5) : 0.0;
    case TransitionType::slideLeft: return u >= 1.0 - p ? 1.0 : 0.0;
    case TransitionType::slideRight: return u < p ? 1.0 : 0.0;
    case TransitionType::slideUp: return v >= 1.0 - p ? 1.0 : 0.0;
    case TransitionType::slideDown: return v < p ? 1.0 : 0.0;
    // The soft edge is as wide as the picture, so it has to travel twice that width to pass
    // completely. At p = 0 the argument is at most 0 (all A), at p = 0.5 it is u, and at p = 1 it
    // is at least 1 (all B).
    case TransitionType::smoothLeft: return smoothstep(0.0, 1.0, u + 2.0 * p - 1.0);
    case TransitionType::smoothUp: return smoothstep(0.0, 1.0, v + 2.0 * p - 1.0);
    // The strict comparison keeps B out entirely at p = 0, where u = 1 is not above 1.
    case TransitionType::wipeLeft: return u > 1.0 - p ? 1.0 : 0.0;
    case TransitionType::wipeUp: return v > 1.0 - p ? 1.0 : 0.0;
    case TransitionType::circleOpen:
        // The factor 3 gives the edge room to start and finish outside the picture: the centre
        // begins to show B after p = 1/6, and the corners are completely B from p = 5/6.
        return 1.0 - smoothstep(0.0, 1.0, centreDistance(u, v, a) + 3.0 * (0.5 - p));
    case TransitionType::circleClose:
        // The distance is reversed, so B comes in from the corners and reaches the centre last.
        return 1.0 - smoothstep(0.0, 1.0, 1.0 - centreDistance(u, v, a) + 3.0 * (0.5 - p));
    case TransitionType::radial:
        // The angle is measured from straight down and jumps between −π and π straight up. At p =
        // 0 the argument is at most −0.25π, so all is A. At p = 1 its lowest value is 0.25π, where
        // smoothstep gives about 0.88 rather than 1.
        return smoothstep(0.0, 1.0, std::atan2((u - 0.5) * a, v - 0.5) - 2.5 * kPi * (0.5 - p));
    // A keeps a middle band of height 1 − p: at p = 0.4, B has the top and bottom fifths.
    case TransitionType::squeeze: return 2.0 * std::abs(v - 0.5) > 1.0 - p ? 1.0 : 0.0;
    // B stays hidden until p = 0.5, when zoomOutgoingScale has reached its cap, then fades in: p =
    // 0.75 gives 0.5.
    case TransitionType::zoomIn: return 1.0 - smoothstep(0.0, 0.5, 1.0 - p);
    }
    return p;
}

double transitionBlurSigma(TransitionType type, double p) {
    if (type != TransitionType::hBlur) return 0.0;
    // The blur is strongest at p = 0.5 and falls evenly to both ends, so the transition starts and
    // finishes sharp. Values under 0.5 become exactly 0, which renderTransition tests for to skip
    // the extra layer.
    const double sigma = TransitionView::kBlurPerProgress * std::min(p, 1.0 - p);
    return sigma >= 0.5 ? sigma : 0.0;
}

namespace {

// Widths of three box filters whose succession approximates a Gaussian of `sigma`.
std::array<int, 3> boxWidths(double sigma) {
    // A box of width w has variance (w² − 1) / 12, and three of them must add up to sigma². For
    // sigma = 3 the ideal width is about 6.08.
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    // Widths stay odd so that each box is centred on its pixel and the picture does not shift
    // sideways.
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    // Solves for how many of the three boxes take the lower width to come closest to the wanted
    // variance. For sigma = 3 the widths are 5 and 7, m is 1.5 and rounds to 2, and the result is
    // 5, 5, 7.
    const double m = (12.0 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9.0) / (-4.0 * lower - 4.0);
    const int lowerCount = static_cast<int>(std::lround(m));
    return {lowerCount > 0 ? lower : upper, lowerCount > 1 ? lower : upper, lowerCount > 2 ? lower : upper};
}

// One box filter of odd width along a row of one channel, the edge values repeated outwards.
void boxPass(const std::vector<float>& in, std::vector<float>& out, int boxWidth) {
    const int n = static_cast<int>(in.size());
    const int r = boxWidth / 2;
    const float* src = in.data();
    float* dst = out.data();
    const auto at = [&](int i) { return src[std::clamp(i, 0, n - 1)]; };
    const float scale = 1.0f / static_cast<float>(boxWidth);
    float sum = 0.0f;
    for (int i = -r; i <= r; ++i) sum += at(i);
    // The window reaches past an edge only near the ends of the row.
    int x = 0;
    for (const int leftEnd = std::min(n, r); x < leftEnd; ++x) {
        dst[x] = sum * scale;
        sum += at(x + r + 1) - at(x - r);
    }
    // Here x − r and x + r + 1 are both inside the row, so the clamping can be left out. In a row
    // shorter than the window this loop does not run, and the clamped loops do all the work.
    for (const int rightStart = std::max(x, n - r - 1); x < rightStart; ++x) {
        dst[x] = sum * scale;
        sum += src[x + r + 1] - src[x - r];
    }
    for (; x < n; ++x) {
        dst[x] = sum * scale;
        sum += at(x + r + 1) - at(x - r);
    }
}

// The exact kernel, for sigmas too small for the box widths to follow them.
void gaussianPass(const std::vector<float>& in, std::vector<float>& out, double sigma) {
    const int n = static_cast<int>(in.size());
    // Weights beyond three sigmas are negligible. blurHorizontally comes here with sigma below 3,
    // so the radius is at most 9.
    const int radius = static_cast<int>(std::ceil(3.0 * sigma));
    std::vector<float> kernel(static_cast<std::size_t>(2 * radius + 1));
    float total = 0.0f;
    for (int k = -radius; k <= radius; ++k) {
        const auto weight = static_cast<float>(std::exp(-(k * k) / (2.0 * sigma * sigma)));
        kernel[static_cast<std::size_t>(k + radius)] = weight;
        total += weight;
    }
    for (int x = 0; x < n; ++x) {
        float sum = 0.0f;
        for (int k = -radius; k <= radius; ++k)
            sum += kernel[static_cast<std::size_t>(k + radius)] * in[static_cast<std::size_t>(std::clamp(x + k, 0, n - 1))];
        // Dividing by the sum of the weights keeps flat areas at their brightness despite the
        // cut-off tails.
        out[static_cast<std::size_t>(x)] = sum / total;
    }
}

}  // namespace

QImage blurHorizontally(const QImage& image, double sigma) {
    // Written as a negation so that a NaN sigma also returns the picture unchanged.
    if (!(sigma >= 0.5) || image.isNull()) return image;
    // Averaging needs premultiplied colour: otherwise the hidden colour of transparent pixels
    // would bleed into their neighbours.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage result(source.size(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(source.devicePixelRatio());
    const int width = source.width();
    // Above a few pixels three running box sums stand in for the kernel: the cost per pixel stays
    // the same whatever the sigma.
    const bool boxes = sigma >= 3.0;
    const std::array<int, 3> widths = boxWidths(sigma);
    // Rows are independent: bands of them are blurred on the global thread pool.
    const int height = source.height();
    uchar* const bits = result.bits();  // taken once: scanLine() would detach from every thread
    const qsizetype bytesPerLine = result.bytesPerLine();
    // At least 16 rows per band, so small pictures are not split into tiny jobs: 100 rows make 7
    // bands, 1080 rows make 17 bands of up to 67.
    const int bandRows = std::max(16, height / 16);
    std::vector<int> bandStarts;
    for (int y = 0; y < height; y += bandRows) bandStarts.push_back(y);
    // The call returns after the last band is done, which keeps the captured references valid.
    // Bands write separate rows and own their buffers, so no locking is needed.
    QtConcurrent::blockingMap(bandStarts, [&](int first) {
        std::array<std::vector<float>, 4> channels;
        for (auto& channel : channels) channel.resize(static_cast<std::size_t>(width));
        std::vector<float> scratch(static_cast<std::size_t>(width));
        for (int y = first; y < std::min(height, first + bandRows); ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                const auto i = static_cast<std::size_t>(x);
                channels[0][i] = static_cast<float>(qRed(in[x]));
                channels[1][i] = static_cast<float>(qGreen(in[x]));
                channels[2][i] = static_cast<float>(qBlue(in[x]));
                channels[3][i] = static_cast<float>(qAlpha(in[x]));
            }
            for (auto& channel : channels) {
                if (boxes) {
                    for (int boxWidth : widths) {
                        boxPass(channel, scratch, boxWidth);
                        // Puts the result back in `channel` as the next pass's input by exchanging
                        // buffers, without copying the row.
                        channel.swap(scratch);
                    }
                } else {
                    gaussianPass(channel, scratch, sigma);
                    channel.swap(scratch);
                }
            }
            auto* out = reinterpret_cast<QRgb*>(bits + y * bytesPerLine);
            // Adding 0.5 rounds to the nearest value, and the clamp absorbs small float errors
            // left by the running sums.
            const auto byte = [](float c) { return std::clamp(static_cast<int>(c + 0.5f), 0, 255); };
            for (int x = 0; x < width; ++x) {
                const auto i = static_cast<std::size_t>(x);
                const int alpha = byte(channels[3][i]);
                // Premultiplied colour never exceeds its alpha.
                out[x] = qRgba(std::min(byte(channels[0][i]), alpha), std::min(byte(channels[1][i]), alpha),
                               std::min(byte(channels[2][i]), alpha), alpha);
            }
        }
    });
    return result;
}

// Offsets are fractions of the area. B always trails A by exactly one area, so the two meet
// without gap or overlap: slideLeft at p = 0.25 puts A at −0.25 and B at 0.75.
SlideOffsets TransitionView::slideOffsets(TransitionType type, double p) {
    switch (type) {
    case TransitionType::slideLeft: return {{-p, 0.0}, {1.0 - p, 0.0}};
    case TransitionType::slideRight: return {{p, 0.0}, {p - 1.0, 0.0}};
    case TransitionType::slideUp: return {{0.0, -p}, {0.0, 1.0 - p}};
    case TransitionType::slideDown: return {{0.0, p}, {0.0, p - 1.0}};
    default: return {};
    }
}

SlideLayout TransitionView::slideLayer(const QRectF& area, TransitionType type, double p) {
    const SlideOffsets offsets = slideOffsets(type, p);
    const auto shifted = [&area](QPointF offset) {
        return area.translated(offset.x() * area.width(), offset.y() * area.height());
    };
    return {shifted(offsets.outgoing), shifted(offsets.incoming)};
}

std::vector<double> TransitionView::maskStops(int n) {
    // At least one interval, since n is the divisor below. The result has n + 1 entries, from 0 to
    // exactly 1.
    n = std::max(1, n);
    std::vector<double> stops;
    stops.reserve(static_cast<std::size_t>(n) + 1);
    for (int j = 0; j <= n; ++j) stops.push_back(static_cast<double>(j) / n);
    return stops;
}

std::vector<QColor> TransitionView::maskColours(const std::function<double(double)>& f, int n) {
    std::vector<QColor> colours;
    for (double t : maskStops(n)) {
        QColor colour(Qt::white);
        // The reveal goes into the alpha, which is all the mask's DestinationIn step uses; the
        // white has no effect on the picture.
        colour.setAlphaF(static_cast<float>(clamp01(f(t))));
        colours.push_back(colour);
    }
    return colours;
}

std::function<double(double)> TransitionView::horizontalSample(TransitionType type, double p, double aspect) {
    // The horizontal types ignore v, so one row stands for all of them. The values are captured by
    // copy, so the function may outlive this call.
    return [=](double t) { return transitionRevealAt(type, p, t, 0.5, aspect); };
}

std::function<double(double)> TransitionView::verticalSample(TransitionType type, double p, double aspect) {
    return [=](double t) { return transitionRevealAt(type, p, 0.5, t, aspect); };
}

std::function<double(double)> TransitionView::circleSample(TransitionType type, double p, double aspect) {
    // Walks from the centre to the bottom right corner. On this diagonal centreDistance equals t
    // for any aspect, which matches a radial gradient whose radius ends at the corners.
    return [=](double t) { return transitionRevealAt(type, p, 0.5 + t / 2.0, 0.5 + t / 2.0, aspect); };
}

std::function<double(double)> TransitionView::sweepSample(TransitionType type, double p, double aspect) {
    return [=](double t) {
        // Walks a small circle around the centre; its radius is irrelevant because the angle alone
        // decides. Dividing by the aspect cancels the multiplication in transitionRevealAt, so t
        // is the true angle on screen: 0 points right, 0.25 down.
        return transitionRevealAt(type, p, 0.5 + 0.1 * std::cos(2.0 * kPi * t) / aspect,
                                  0.5 + 0.1 * std::sin(2.0 * kPi * t), aspect);
    };
}

void renderTransition(QPainter& painter, const QRectF& area, TransitionType type, double progress,
                      const QImage& outgoing, const QImage& incoming) {
    // Leaving here also keeps a zero width or height away from the aspect and the divisions by it.
    if (area.isEmpty()) return;
    const double p = transitionProgress(progress);
    const double a = transitionAspect(area.width(), area.height());
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;

    painter.save();
    // Needed because sliding and enlarged pictures reach far outside the area.
    painter.setClipRect(area, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const TransitionShape shape = transitionShapeOf(type);
    switch (shape) {
    case TransitionShape::mix: {
        // Mix types have the same value at every point, so the centre stands for the whole
        // picture.
        const double alpha = transitionRevealAt(type, p, 0.5, 0.5, a);
        const double sigma = transitionBlurSigma(type, p);
        if (sigma == 0.0) {
            drawMixed(painter, area, alpha, outgoing, incoming);
            break;
        }
        // Both pictures together are blurred, so the blur goes on a layer of their mix.
        QImage layer = makeLayer(area.size(), dpr);
        {
            QPainter layerPainter(&layer);
            layerPainter.setRenderHint(QPainter::SmoothPixmapTransform);
            drawMixed(layerPainter, QRectF(QPointF(0, 0), area.size()), alpha, outgoing, incoming);
        }
        // Sigma is in logical pixels and the layer in physical ones: a sigma of 4 at a ratio of 2
        // blurs by 8.
        painter.drawImage(area.topLeft(), blurHorizontally(layer, sigma * dpr));
        break;
    }
    case TransitionShape::throughColor:
        painter.fillRect(area, type == TransitionType::fadeWhite ? Qt::white : Qt::black);
        // A fades out over the colour during the first half, so p = 0.25 draws it at 0.5 and at p
        // = 0.5 the colour stands alone before B begins.
        painter.setOpacity(p < 0.5 ? 1.0 - 2.0 * p : 0.0);
        painter.drawImage(area, outgoing);
        painter.setOpacity(transitionRevealAt(type, p, 0.5, 0.5, a));
        painter.drawImage(area, incoming);
        break;
    case TransitionShape::horizontal:
    case TransitionShape::vertical:
    case TransitionShape::circle:
    case TransitionShape::sweep: {
        // Sampled at stops, the masks would leave a trace of A at p = 1 (a wipe's first column,
        // the sweep's wedge beside its edge); the transition ends on B alone.
        if (p >= 1.0) {
            painter.drawImage(area, incoming);
            break;
        }
        painter.drawImage(area, outgoing);
        QImage layer = makeLayer(area.size(), dpr);
        {
            QPainter layerPainter(&layer);
            layerPainter.setRenderHint(QPainter::SmoothPixmapTransform);
            const QRectF local(QPointF(0, 0), area.size());
            layerPainter.drawImage(local, incoming);
            // Must follow the drawing of B: from here on a fill multiplies what is already in the
            // layer by the mask's alpha. Doing this on a separate layer leaves A, already on the
            // target, untouched.
            layerPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            layerPainter.fillRect(local, maskBrush(shape, type, p, area.width(), area.height()));
        }
        painter.drawImage(area.topLeft(), layer);
        break;
    }
    case TransitionShape::slide: {
        const SlideLayout layout = TransitionView::slideLayer(area, type, p);
        painter.drawImage(layout.outgoing, outgoing);
        painter.drawImage(layout.incoming, incoming);
        break;
    }
    case TransitionShape::squeeze:
        painter.drawImage(area, incoming);
        // At p = 1 the height factor would be 0 and A has vanished, so B alone remains.
        if (p < 1.0) drawScaled(painter, area, 1.0, 1.0 - p, outgoing);
        break;
    case TransitionShape::zoom: {
        const double scale = zoomOutgoingScale(p);
        // A goes first because B fades in over it during the second half.
        drawScaled(painter, area, scale, scale, outgoing);
        painter.setOpacity(transitionRevealAt(TransitionType::zoomIn, p, 0.5, 0.5, a));
        painter.drawImage(area, incoming);
        break;
    }
    }
    painter.restore();
}

TransitionView::TransitionView(QWidget* parent) : QWidget(parent) {}

void TransitionView::setType(TransitionType type) {
    type_ = type;
    update();
}

void TransitionView::setProgress(double progress) {
    // Stored as given; renderTransition limits it to 0..1 when painting.
    progress_ = progress;
    update();
}

void TransitionView::setOutgoing(const QImage& image) {
    outgoing_ = image;
    update();
}

void TransitionView::setIncoming(const QImage& image) {
    incoming_ = image;
    update();
}

void TransitionView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    renderTransition(painter, QRectF(rect()), type_, progress_, outgoing_, incoming_);
}

}  // namespace cutloom
