#pragma once
// The video scopes of one frame as the render would grade it: three 256-bin RGB histograms, a luma
// waveform (one column per frame column, 100 levels) and a 96 x 96 vectorscope. Pure values and
// functions; safe on worker threads.

#include "app/model/value_types.h"
#include "app/render/grade_math.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace cutloom {

struct ScopeData {
    static constexpr int kBins = 256;
    static constexpr int kLevels = 100;
    static constexpr int kVectorSide = 96;

    std::vector<qint32> red, green, blue;  // kBins counts each
    std::vector<qint32> waveform;           // kLevels x columns, index = level * columns + column; level 0 is black
    int columns = 0;
    std::vector<qint32> vectorscope;        // kVectorSide^2, index = row * kVectorSide + column; row 0 is the top

    bool operator==(const ScopeData&) const = default;
};

// Counts every whole pixel of the packed 8-bit RGB bytes (trailing bytes are ignored) after the
// transform (an identity when empty). A graded value that is not finite counts as 0. With no
// columns the waveform is empty.
ScopeData computeScopes(const QByteArray& bytes, int columns, const RgbFunction& transform = {});

// What the scopes worker is handed: plain values only.
struct ScopesRequest {
    ColorGrade grade;
    std::optional<QString> lutText;
    std::optional<ColorMatrix> matrix;
    double shadows = 0;
    double highlights = 0;
    QByteArray bytes;
    int width = 0;
};

// The worker's entry: the grade and LUT resolved into one table, the clip's treatment over it, the
// counts.
ScopeData runScopes(const ScopesRequest& request);
// The same with an already resolved table (the worker keeps it while the grade stays the same).
ScopeData runScopes(const ScopesRequest& request, const std::optional<CubeLut>& lut);

}  // namespace cutloom
