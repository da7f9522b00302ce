#pragma once
// Three-dimensional lookup tables: tetrahedral sampling and the .cube text this system writes and
// reads. Pure values and functions; safe on worker threads.

#include "app/model/format_error.h"

#include <QString>
#include <array>
#include <vector>

namespace cutloom {

struct CubeLut {
    int size = 0;             // points along each axis, at least 2
    std::vector<float> data;  // 3 * size^3 values, red varying fastest, then green, then blue
    // The input range the table spans per component ("DOMAIN_MIN" / "DOMAIN_MAX"), as FFmpeg's
    // lut3d reads it: an input is mapped from min..max onto the table's points.
    std::array<double, 3> domainMin{0, 0, 0};
    std::array<double, 3> domainMax{1, 1, 1};

    // The interpolated output for an input triple (components clamped to the domain); not clamped
    // itself.
    std::array<double, 3> sample(const std::array<double, 3>& rgb) const;
};

// The largest table the reader accepts (129 points a side is ~26 MB of floats).
constexpr int kMaxCubeLutSize = 129;

QString writeCubeLut(const CubeLut& lut);
// The reader's refusal of a one-dimensional table (a file with a LUT_1D_SIZE and no whole 3D
// table), which the grade cannot apply; the screens say so in their own words.
class OneDimensionalCubeLut : public FormatError {
public:
    using FormatError::FormatError;
    void raise() const override { throw *this; }
    OneDimensionalCubeLut* clone() const override { return new OneDimensionalCubeLut(*this); }
};

// The reader's refusal of a 3D table that comes after a 1D shaper (LUT_1D_SIZE rows, then the
// LUT_3D_SIZE table): the table alone would give wrong colours, and the shaper is not applied.
class ShaperCubeLut : public FormatError {
public:
    using FormatError::FormatError;
    void raise() const override { throw *this; }
    ShaperCubeLut* clone() const override { return new ShaperCubeLut(*this); }
};

// Throws FormatError: "Not a 3D .cube LUT (size N)" for a wrong size or value count (and
// OneDimensionalCubeLut when the file is a 1D table, ShaperCubeLut when a 1D shaper comes before a
// whole 3D table), a clear error for a field that is not a
// number, and a refusal for a table larger than kMaxCubeLutSize or a domain whose maximum is not
// above its minimum.
CubeLut readCubeLut(const QString& text);

}  // namespace cutloom
