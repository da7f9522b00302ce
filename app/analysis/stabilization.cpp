/*
 * Measures camera shake on small grey frames and turns it into a zoom and one correction per
 * frame. estimateFrameMotion compares each frame with the one before, coarsely at half size and
 * then finely at full size, and returns displacements. smoothStabilization sums these into a path,
 * subtracts a Gaussian average of it and fits the zoom to the largest remainder. The functions
 * share only constants, so frames must come in time order within a single call.
 */
#include "app/analysis/stabilization.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace cutloom {

namespace {

constexpr int kW = kStabilizationWidth;
constexpr int kH = kStabilizationHeight;
constexpr int kHalfW = kW / 2;
constexpr int kHalfH = kH / 2;
constexpr int kCoarseRange = 12;
// One more than the coarse range, so a shifted read stays inside the 80 × 48 half frame: columns
// 13 to 66 moved by 12 reach 1 to 78.
constexpr int kCoarseMargin = 13;
// The fine search reaches 2 × 12 + 2 = 26 pixels, so a margin of 28 keeps its reads inside the
// frame: rows 28 to 67 reach 2 to 93.
constexpr int kFineMargin = 28;

using Plane = std::vector<unsigned char>;

Plane fullFrame(const QByteArray& bytes) {
    Plane plane(std::size_t(kW * kH), 0);
    // Copies at most one frame: missing bytes stay 0 from the constructor, and surplus ones are
    // ignored.
    std::memcpy(plane.data(), bytes.constData(), std::size_t(std::min<qsizetype>(bytes.size(), kW * kH)));
    return plane;
}

Plane halveGrayFrame(const Plane& frame) {
    Plane half(std::size_t(kHalfW * kHalfH));
    for (int y = 0; y < kHalfH; ++y) {
        const unsigned char* top = frame.data() + std::size_t(2 * y * kW);
        const unsigned char* bottom = top + kW;
        for (int x = 0; x < kHalfW; ++x) {
            half[std::size_t(y * kHalfW + x)] =
                (unsigned(top[2 * x]) + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1]) >> 2;
        }
    }
    return half;
}

// Sum of absolute differences between the current picture and the previous one moved by (dx, dy);
// lower means a better match. The margin must be at least as large as either shift, since the
// reads are not checked against the plane's edges.
qint64 frameSad(const Plane& current, const Plane& previous, int width, int height, int dx, int dy, int margin) {
    qint64 sum = 0;
    for (int y = margin; y < height - margin; ++y) {
        const unsigned char* c = current.data() + std::size_t(y * width);
        const unsigned char* p = previous.data() + std::size_t((y - dy) * width) - dx;
        int row = 0;
        for (int x = margin; x < width - margin; ++x) row += std::abs(int(c[x]) - int(p[x]));
        sum += row;
    }
    return sum;
}

// Offset of the lowest point of the parabola through three neighbouring sums. For 10, 4, 6 it is
// (10 − 6) / (2 × 8) = 0.25, towards the smaller right side. A flat or downward curve has no
// minimum and gives 0, which also avoids dividing by zero.
double subPixel(qint64 left, qint64 centre, qint64 right) {
    const double t = double(left) + double(right) - 2.0 * double(centre);
    if (t <= 0) return 0;
    return std::clamp((double(left) - double(right)) / (2.0 * t), -0.5, 0.5);
}

}  // namespace

std::vector<QPointF> estimateFrameMotion(const QList<QByteArray>& frames) {
    std::vector<QPointF> motions;
    if (frames.isEmpty()) return motions;
    motions.reserve(std::size_t(frames.size()));
    motions.emplace_back(0, 0);
    Plane previous = fullFrame(frames.front());
    Plane previousHalf = halveGrayFrame(previous);
    for (qsizetype i = 1; i < frames.size(); ++i) {
        Plane current = fullFrame(frames[i]);
        Plane currentHalf = halveGrayFrame(current);
        // Ties keep the displacement nearest to none: on a flat picture (a black frame, a title
        // card) every shift compares equal, and the first of the scan, (−12, −12), would report
        // a jump of 26 pixels a frame that is not there.
        int cx = 0, cy = 0;
        qint64 best = frameSad(currentHalf, previousHalf, kHalfW, kHalfH, 0, 0, kCoarseMargin);
        for (int dy = -kCoarseRange; dy <= kCoarseRange; ++dy) {
            for (int dx = -kCoarseRange; dx <= kCoarseRange; ++dx) {
                const qint64 sad = frameSad(currentHalf, previousHalf, kHalfW, kHalfH, dx, dy, kCoarseMargin);
                if (sad < best) {
                    best = sad;
                    cx = dx;
                    cy = dy;
                }
            }
        }
        // One half-size pixel is two full ones, so the coarse result is doubled and searched again
        // two pixels to each side. Index 12 is the centre of this 5 × 5 window.
        std::array<qint64, 25> fine{};
        for (int j = 0; j < 5; ++j) {
            for (int k = 0; k < 5; ++k) {
                fine[std::size_t(j * 5 + k)] =
                    frameSad(current, previous, kW, kH, 2 * cx - 2 + k, 2 * cy - 2 + j, kFineMargin);
            }
        }
        // The same for the fine window: ties keep its centre, twice the coarse result.
        int bi = 12;
        for (int i = 0; i < 25; ++i) {
            if (fine[std::size_t(i)] < fine[std::size_t(bi)]) bi = i;
        }
        const int row = bi / 5;
        const int col = bi % 5;
        const qint64 s0 = fine[std::size_t(bi)];
        // A winner on the window's border lacks a neighbour on one side, and in the flat array the
        // next index would belong to another row. It stays at the whole pixel.
        const double ox = (col > 0 && col < 4) ? subPixel(fine[std::size_t(bi - 1)], s0, fine[std::size_t(bi + 1)]) : 0.0;
        const double oy = (row > 0 && row < 4) ? subPixel(fine[std::size_t(bi - 5)], s0, fine[std::size_t(bi + 5)]) : 0.0;
        // With cx = 3, col = 3 and ox = 0.25 the horizontal motion is 6 − 2 + 3 + 0.25 = 7.25
        // pixels.
        motions.emplace_back(2 * cx - 2 + col + ox, 2 * cy - 2 + row + oy);
        previous = std::move(current);
        previousHalf = std::move(currentHalf);
    }
    return motions;
}

StabilizationTrack smoothStabilization(const std::vector<QPointF>& motions, double strength) {
    const std::size_t n = motions.size();
    std::vector<double> pathX(n, 0), pathY(n, 0);
    for (std::size_t j = 1; j < n; ++j) {
        pathX[j] = pathX[j - 1] + motions[j].x();
        pathY[j] = pathY[j - 1] + motions[j].y();
    }
    // Strength 0 gives a sigma of 6 frames and strength 1 gives 60. The window ends at three
    // sigma, where the weights have almost vanished.
    const double sigma = (std::clamp(strength, 0.0, 1.0) * 1.8 + 0.2) * kStabilizationFps;
    const qint64 radius = qint64(std::ceil(3 * sigma));
    std::vector<double> cx(n), cy(n);
    double m = 0;
    for (std::size_t a = 0; a < n; ++a) {
        const qint64 from = std::max<qint64>(0, qint64(a) - radius);
        const qint64 to = std::min<qint64>(qint64(n) - 1, qint64(a) + radius);
        double weights = 0, sx = 0, sy = 0;
        for (qint64 j = from; j <= to; ++j) {
            const double d = double(j - qint64(a));
            const double w = std::exp(-0.5 * d * d / (sigma * sigma));
            weights += w;
            sx += w * pathX[std::size_t(j)];
            sy += w * pathY[std::size_t(j)];
        }
        // Dividing by the summed weights keeps the average correct near both ends, where the
        // window is cut short. The remainder is stored as a fraction of the frame size.
        cx[a] = (pathX[a] - sx / weights) / kW;
        cy[a] = (pathY[a] - sy / weights) / kH;
        m = std::max({m, std::abs(cx[a]), std::abs(cy[a])});
    }
    // 1 / (1 − 2m) grows past the cap long before m reaches 0.5; beyond 0.5 it turns negative, and a
    // clamp would then give zoom 1 and no correction at all for the shakiest clips.
    const double zoom = 2 * m >= 1 ? kStabilizationMaxZoom : std::clamp(1.0 / (1.0 - 2.0 * m), 1.0, kStabilizationMaxZoom);
    // The border hidden on each side at this zoom. For m = 0.05 the zoom is 1.11 and u is 0.05, so
    // the largest correction just fits; for m = 0.1 the zoom stops at 1.15 and corrections are cut
    // to about 0.065.
    const double u = (1 - 1 / zoom) / 2;
    StabilizationTrack track;
    track.strength = strength;
    track.zoom = zoom;
    track.points.reserve(n);
    for (std::size_t j = 0; j < n; ++j) {
        track.points.push_back({qint64(std::llround(double(j) * 1000.0 / kStabilizationFps)), std::clamp(cx[j], -u, u),
                                std::clamp(cy[j], -u, u)});
    }
    return track;
}

StabilizationTrack analyzeStabilizationFrames(const QList<QByteArray>& frames, double strength) {
    return smoothStabilization(estimateFrameMotion(frames), strength);
}

}  // namespace cutloom
