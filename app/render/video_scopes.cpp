#include "app/render/video_scopes.h"

#include "app/render/grade_lut.h"

#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

// A graded value as the counts read it: not finite counts as black.
double finiteOr0(double v) { return std::isfinite(v) ? v : 0.0; }

int binOf(double v, int last, double scale) {
    const double scaled = std::round(v * scale);
    // Compared as doubles first, so that huge values never reach the integer conversion.
    if (!(scaled > 0)) return 0;
    if (scaled >= last) return last;
    return int(scaled);
}

}  // namespace

ScopeData computeScopes(const QByteArray& bytes, int columns, const RgbFunction& transform) {
    ScopeData out;
    out.red.assign(ScopeData::kBins, 0);
    out.green.assign(ScopeData::kBins, 0);
    out.blue.assign(ScopeData::kBins, 0);
    out.columns = std::max(0, columns);
    out.waveform.assign(std::size_t(out.columns) * ScopeData::kLevels, 0);
    out.vectorscope.assign(std::size_t(ScopeData::kVectorSide) * ScopeData::kVectorSide, 0);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype pixels = bytes.size() / 3;
    for (qsizetype i = 0; i < pixels; ++i) {
        Rgb rgb{data[3 * i] / 255.0, data[3 * i + 1] / 255.0, data[3 * i + 2] / 255.0};
        if (transform) rgb = transform(rgb);
        const double r = finiteOr0(rgb[0]), g = finiteOr0(rgb[1]), b = finiteOr0(rgb[2]);
        ++out.red[std::size_t(binOf(r, 255, 255))];
        ++out.green[std::size_t(binOf(g, 255, 255))];
        ++out.blue[std::size_t(binOf(b, 255, 255))];
        // Rec. 709 luma written as red plus the other channels' differences from it: for a neutral
        // pixel both differences are exactly 0, so it lands in the vectorscope's centre whatever
        // its level (the weighted sum misses r by a last bit for many greys).
        const double y = r + 0.7152 * (g - r) + 0.0722 * (b - r);
        if (out.columns > 0) {
            const int level = binOf(y, ScopeData::kLevels - 1, ScopeData::kLevels - 1);
            const qsizetype column = i % out.columns;
            ++out.waveform[std::size_t(level) * std::size_t(out.columns) + std::size_t(column)];
        }
        const int last = ScopeData::kVectorSide - 1;
        const int vcol = binOf((b - y) / 1.8556 + 0.5, last, last);
        const int vrow = binOf(0.5 - (r - y) / 1.5748, last, last);
        ++out.vectorscope[std::size_t(vrow) * ScopeData::kVectorSide + std::size_t(vcol)];
    }
    return out;
}

ScopeData runScopes(const ScopesRequest& request, const std::optional<CubeLut>& lut) {
    const RgbFunction treatment = clipColorTreatment(request.matrix, request.shadows, request.highlights, lut);
    return computeScopes(request.bytes, request.width, treatment);
}

ScopeData runScopes(const ScopesRequest& request) { return runScopes(request, resolveGradeLut(request.grade, request.lutText)); }

}  // namespace cutloom
