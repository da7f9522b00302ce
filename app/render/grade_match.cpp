/*
 * Turns packed 8-bit RGB frames into the numbers behind the two automatic colour tools. For a
 * match, the reel's frames first go through their clip treatment and the file LUT, then both they
 * and the untreated reference pass through the same measurement, so the two sides can be compared
 * index by index. Auto levels shares none of this and works on the raw bytes, one histogram per
 * channel.
 */
#include "app/render/grade_match.h"

#include "app/core/checked_number.h"
#include "app/model/format_error.h"
#include "app/render/grade_lut.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace cutloom {

namespace {

// Must stay ascending, because the quantiles are found in one upward walk, and must stay nine
// long, because mapLightness treats index 8 as the top end.
constexpr std::array<double, 9> kQuantileFractions{0.01, 0.05, 0.15, 0.3, 0.5, 0.7, 0.85, 0.95, 0.99};
constexpr int kLightnessBins = 1000;

qint64 roundHalfAway(double value) { return saturatingInteger(value, Rounding::nearest); }

}  // namespace

ColorStats measureColorStats(const QList<QByteArray>& frames) {
    std::array<double, 3> sum{};
    std::array<double, 3> squares{};
    std::vector<qint64> histogram(kLightnessBins, 0);
    qint64 count = 0;
    for (const QByteArray& frame : frames) {
        const qint64 pixels = frame.size() / 3;
        // Rounding the division up keeps the sample under the limit: 1920x1080 has 2,073,600
        // pixels, so the step is 52 and 39,877 pixels are read.
        const qint64 step = std::max<qint64>(1, (pixels + kColorStatsPixelsPerFrame - 1) / kColorStatsPixelsPerFrame);
        const auto* bytes = reinterpret_cast<const unsigned char*>(frame.constData());
        for (qint64 i = 0; i < pixels; i += step) {
            const Lab lab = srgbToLab({bytes[3 * i] / 255.0, bytes[3 * i + 1] / 255.0, bytes[3 * i + 2] / 255.0});
            for (int c = 0; c < 3; ++c) {
                sum[c] += lab[c];
                squares[c] += lab[c] * lab[c];
            }
            ++count;
            // A bin covers 0.1 of L*. White at L* 100 would land in bin 1000, so the clamp puts it
            // in 999.
            const int bin = std::clamp(int(std::floor(lab[0] / 100.0 * kLightnessBins)), 0, kLightnessBins - 1);
            ++histogram[bin];
        }
    }
    if (count == 0) throw FormatError(QStringLiteral("No pixels"));
    ColorStats stats;
    for (int c = 0; c < 3; ++c) {
        stats.mean[c] = sum[c] / double(count);
        // For a flat colour, rounding can push the variance slightly below 0, and the square root
        // would then be NaN.
        stats.spread[c] = std::sqrt(std::max(0.0, squares[c] / double(count) - stats.mean[c] * stats.mean[c]));
    }
    // One walk up the histogram for all nine fractions: the bin and the total below it carry over.
    int bin = 0;
    double total = 0;
    for (std::size_t k = 0; k < kQuantileFractions.size(); ++k) {
        const double target = kQuantileFractions[k] * double(count);
        while (bin < kLightnessBins - 1 && total + double(histogram[bin]) < target) {
            total += double(histogram[bin]);
            ++bin;
        }
        const double inBin = double(histogram[bin]);
        // Interpolates inside the bin. With 1000 samples, 480 of them below bin 600 and 40 in it,
        // the median target 500 gives t = 0.5 and a quantile of 60.05.
        const double t = inBin != 0 ? std::clamp((target - total) / inBin, 0.0, 1.0) : 0.5;
        stats.quantiles[k] = (bin + t) / kLightnessBins * 100.0;
    }
    return stats;
}

GradeMatch computeGradeMatch(const GradeMatchRequest& request) {
    // The default grade asks for the file's effect alone. Text that does not parse yields no
    // table, and the frames are then measured without one.
    const std::optional<CubeLut> fileLut = resolveGradeLut(ColorGrade{}, request.lutText);
    QList<QByteArray> treated;
    treated.reserve(qsizetype(request.frames.size()));
    for (const MatchFrame& frame : request.frames) {
        treated << mapRgbPixels(frame.rgb, clipColorTreatment(frame.matrix, frame.shadows, frame.highlights, fileLut));
    }
    GradeMatch match;
    match.referencePath = request.referencePath;
    match.source = measureColorStats(treated);
    match.target = measureColorStats({request.referenceRgb});
    match.strength = 1;
    return match;
}

std::vector<double> autoLevels(const QList<QByteArray>& frames) {
    std::array<std::array<qint64, 256>, 3> histograms{};
    qint64 count = 0;
    for (const QByteArray& frame : frames) {
        const qint64 pixels = frame.size() / 3;
        const auto* bytes = reinterpret_cast<const unsigned char*>(frame.constData());
        for (qint64 i = 0; i < pixels; ++i) {
            for (int c = 0; c < 3; ++c) ++histograms[c][bytes[3 * i + c]];
        }
        count += pixels;
    }
    if (count == 0) return {0, 1, 0, 1, 0, 1};
    std::vector<double> levels;
    levels.reserve(6);
    for (const auto& histogram : histograms) {
        const double lowTarget = 0.005 * double(count);
        const double highTarget = 0.995 * double(count);
        int lo = 255;
        int hi = 255;
        bool loFound = false;
        qint64 running = 0;
        for (int bin = 0; bin < 256; ++bin) {
            running += histogram[bin];
            // Tested before the high point, so a channel with one single value finds both ends in
            // the same bin.
            if (!loFound && double(running) >= lowTarget) {
                lo = bin;
                loFound = true;
            }
            if (double(running) >= highTarget) {
                hi = bin;
                break;
            }
        }
        if (hi - lo > 245) {
            lo = 0;
            hi = 255;
        } else if (hi - lo < 85) {
            // Ends of 100 and 121 centre on 110.5 and become 68 and 153. The cap of 170 keeps the
            // high end within 255: two ends at 250 become 170 and 255.
            lo = int(std::clamp<qint64>(roundHalfAway((hi + lo) / 2.0 - 42.5), 0, 170));
            hi = lo + 85;
        }
        levels.push_back(lo / 255.0);
        levels.push_back(hi / 255.0);
    }
    return levels;
}

}  // namespace cutloom
