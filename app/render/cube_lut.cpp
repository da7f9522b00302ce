/*
 * Reads, writes and samples 3D colour tables in the .cube text format. readCubeLut accepts a table
 * only when its size is at least 2, its value count fits that size, its numbers are finite and its
 * domain has a positive span. sample relies on these rules without checking them, so a CubeLut
 * built in another way must keep them too. Values are stored as RGB triples with red changing
 * fastest, the order in which writeCubeLut writes them out again.
 */
#include "app/render/cube_lut.h"

#include "app/model/format_error.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace cutloom {

// Interpolates within one of the six tetrahedra that share the cell's black-to-white diagonal,
// which takes four corners instead of eight. Equal fractions, as a neutral input gives when the
// domain is the same for all channels, mix just the two corners on that diagonal.
std::array<double, 3> CubeLut::sample(const std::array<double, 3>& rgb) const {
    const int n = size;
    const auto scaled = [&](int m) {
        // Maps the domain to 0 to n - 1 and clamps, so colours outside the domain take the table's
        // edge values.
        const double position = (rgb[std::size_t(m)] - domainMin[std::size_t(m)]) /
                                (domainMax[std::size_t(m)] - domainMin[std::size_t(m)]);
        return std::clamp(position, 0.0, 1.0) * (n - 1);
    };
    const double x = scaled(0), y = scaled(1), z = scaled(2);
    // The cell index stops at n - 2 so that the corner at +1 exists. With size 33, an input at the
    // top of the domain gives x = 32, i = 31 and fr = 1.
    const int i = std::clamp(int(std::floor(x)), 0, n - 2);
    const int j = std::clamp(int(std::floor(y)), 0, n - 2);
    const int k = std::clamp(int(std::floor(z)), 0, n - 2);
    const double fr = x - i, fg = y - j, fb = z - k;
    const auto c = [&](int dx, int dy, int dz, int component) {
        const std::size_t index = std::size_t(i + dx) + std::size_t(n) * (std::size_t(j + dy) + std::size_t(n) * std::size_t(k + dz));
        return double(data[3 * index + std::size_t(component)]);
    };
    std::array<double, 3> out{};
    for (int m = 0; m < 3; ++m) {
        // The order of the three fractions picks the tetrahedron: the path from corner 000 to 111
        // steps along the axis with the largest fraction first. The weights are the gaps between
        // the sorted fractions and sum to 1. For 0.7, 0.5, 0.2 they are 0.3, 0.2, 0.3 and 0.2. On
        // a tie the corner that differs between neighbouring branches gets weight 0, so either
        // branch gives the same colour.
        if (fr > fg && fg > fb) {
            out[m] = c(0, 0, 0, m) * (1 - fr) + c(1, 0, 0, m) * (fr - fg) + c(1, 1, 0, m) * (fg - fb) + c(1, 1, 1, m) * fb;
        } else if (fr > fg && fr > fb) {
            out[m] = c(0, 0, 0, m) * (1 - fr) + c(1, 0, 0, m) * (fr - fb) + c(1, 0, 1, m) * (fb - fg) + c(1, 1, 1, m) * fg;
        } else if (fr > fg) {
            out[m] = c(0, 0, 0, m) * (1 - fb) + c(0, 0, 1, m) * (fb - fr) + c(1, 0, 1, m) * (fr - fg) + c(1, 1, 1, m) * fg;
        } else if (fg < fb) {
            out[m] = c(0, 0, 0, m) * (1 - fb) + c(0, 0, 1, m) * (fb - fg) + c(0, 1, 1, m) * (fg - fr) + c(1, 1, 1, m) * fr;
        } else if (fr >= fb) {
            out[m] = c(0, 0, 0, m) * (1 - fg) + c(0, 1, 0, m) * (fg - fr) + c(1, 1, 0, m) * (fr - fb) + c(1, 1, 1, m) * fb;
        } else {
            out[m] = c(0, 0, 0, m) * (1 - fg) + c(0, 1, 0, m) * (fg - fb) + c(0, 1, 1, m) * (fb - fr) + c(1, 1, 1, m) * fr;
        }
    }
    return out;
}

namespace {
QString cubeNumber(float value) {
    const double v = double(value);
    if (std::isnan(v)) return QStringLiteral("NaN");
    // Fixed notation would write out every digit of such a large number, so the shortest exponent
    // form is used.
    if (std::abs(v) >= 1e21) return QString::number(v, 'g', QLocale::FloatingPointShortest);
    return QString::number(v, 'f', 6);
}
}  // namespace

// Numbers are rounded to six decimals, so a table read back can differ slightly from the one
// written. The size is written as given and is not compared with the number of values.
QString writeCubeLut(const CubeLut& lut) {
    QString text = QStringLiteral("# Clipvane colour grade\nLUT_3D_SIZE ") + QString::number(lut.size) + QLatin1Char('\n');
    const auto domainLine = [](const char* key, const std::array<double, 3>& v) {
        return QLatin1String(key) + QLatin1Char(' ') + cubeNumber(float(v[0])) + QLatin1Char(' ') + cubeNumber(float(v[1])) +
               QLatin1Char(' ') + cubeNumber(float(v[2])) + QLatin1Char('\n');
    };
    // readCubeLut assumes 0 to 1 when the domain lines are absent, so they are written just for
    // another domain.
    if (lut.domainMin != std::array<double, 3>{0, 0, 0} || lut.domainMax != std::array<double, 3>{1, 1, 1}) {
        text += domainLine("DOMAIN_MIN", lut.domainMin) + domainLine("DOMAIN_MAX", lut.domainMax);
    }
    // Nine characters per value fit "0.123456" and its separator.
    text.reserve(text.size() + qsizetype(lut.data.size()) * 9);
    for (std::size_t p = 0; p + 2 < lut.data.size(); p += 3) {
        text += cubeNumber(lut.data[p]) + QLatin1Char(' ') + cubeNumber(lut.data[p + 1]) + QLatin1Char(' ') +
                cubeNumber(lut.data[p + 2]) + QLatin1Char('\n');
    }
    return text;
}

// Collects the header fields and rows in one pass and judges them after the last line, because the
// size and domain lines may stand anywhere. Failures are thrown: FormatError in general, with
// separate types for a 1D table and for a shaper, so that a caller can tell these apart.
CubeLut readCubeLut(const QString& text) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression numeric(QStringLiteral("^[-+0-9.]"));
    qint64 size = 0;
    std::vector<float> values;
    std::array<double, 3> domainMin{0, 0, 0};
    std::array<double, 3> domainMax{1, 1, 1};
    bool oneDimensional = false;
    qint64 shaperSize = 0;  // the points of a 1D table the file names (LUT_1D_SIZE), 0 when none
    // Bounds memory while rows are collected, since the size line may be absent or come later.
    constexpr std::size_t kMaxValues = 3u * kMaxCubeLutSize * kMaxCubeLutSize * kMaxCubeLutSize;
    const auto parse = [](const QString& field) {
        bool ok = false;
        const double v = field.toDouble(&ok);
        if (!ok) throw FormatError(QStringLiteral("Not a number in .cube LUT: \"%1\"").arg(field.left(40)));
        return v;
    };
    for (QStringView raw : QStringView(text).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed().toString();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1String("LUT_1D_SIZE"))) {
            oneDimensional = true;
            const QStringList fields = line.split(blanks);
            bool ok = false;
            const qint64 points = fields.size() >= 2 ? fields[1].toLongLong(&ok) : 0;
            // An unusable count is not an error here; 0 just rules out the shaper case below.
            shaperSize = ok && points > 0 && points <= kMaxValues / 3 ? points : 0;
            continue;
        }
        if (line.startsWith(QLatin1String("LUT_3D_SIZE"))) {
            const QStringList fields = line.split(blanks);
            if (fields.size() < 2) throw FormatError(QStringLiteral("LUT_3D_SIZE without a size in .cube LUT"));
            bool ok = false;
            size = fields[1].toLongLong(&ok);
            if (!ok) throw FormatError(QStringLiteral("Not a size in .cube LUT: \"%1\"").arg(fields[1].left(40)));
            // Checked before the size is ever cubed, so the product further down cannot overflow.
            // Sizes of 1 or less, negative ones included, are refused after the loop.
            if (size > kMaxCubeLutSize) {
                throw FormatError(QStringLiteral("The .cube LUT is too large (size %1, at most %2)").arg(size).arg(kMaxCubeLutSize));
            }
            continue;
        }
        if (line.startsWith(QLatin1String("DOMAIN_MIN")) || line.startsWith(QLatin1String("DOMAIN_MAX"))) {
            const QStringList fields = line.split(blanks);
            if (fields.size() < 4) throw FormatError(QStringLiteral("%1 needs three numbers in .cube LUT").arg(fields[0]));
            std::array<double, 3>& domain = fields[0] == QLatin1String("DOMAIN_MIN") ? domainMin : domainMax;
            for (int f = 0; f < 3; ++f) {
                const double v = parse(fields[f + 1]);
                if (!std::isfinite(v)) throw FormatError(QStringLiteral("Not a number in .cube LUT: \"%1\"").arg(fields[f + 1].left(40)));
                domain[std::size_t(f)] = v;
            }
            continue;
        }
        // Skips keywords this reader does not know, such as TITLE, since they do not begin like a
        // number.
        if (!numeric.match(line).hasMatch()) continue;
        const QStringList fields = line.split(blanks);
        // Shorter rows are dropped here and show up as a wrong count at the end; fields after the
        // third are ignored.
        if (fields.size() < 3) continue;
        if (values.size() + 3 > kMaxValues) {
            throw FormatError(QStringLiteral("The .cube LUT holds too many values"));
        }
        for (int f = 0; f < 3; ++f) {
            // "inf", "-inf", "nan" and values beyond a float's range read as numbers; a table that
            // holds them would hand non-finite colours to everything that samples it.
            const float v = float(parse(fields[f]));
            if (!std::isfinite(v)) throw FormatError(QStringLiteral("Not a finite number in .cube LUT: \"%1\"").arg(fields[f].left(40)));
            values.push_back(v);
        }
    }
    // Size 33 needs exactly 3 * 35937 = 107811 values. The test for size <= 1 comes first, so a
    // negative size is never multiplied.
    if (size <= 1 || values.size() != std::size_t(3 * size * size * size)) {
        // A 1D shaper (its rows come first) followed by a whole 3D table: the table is there, but
        // it expects its input through the shaper, which the grade does not apply.
        if (shaperSize > 0 && size > 1 && values.size() == std::size_t(3 * (shaperSize + size * size * size))) {
            throw ShaperCubeLut(QStringLiteral("A .cube LUT with a 1D shaper before its 3D table; the shaper is not supported"));
        }
        // A file that names LUT_1D_SIZE and fails the count ends here, even if it also has a 3D
        // size.
        if (oneDimensional) throw OneDimensionalCubeLut(QStringLiteral("A 1D .cube LUT, not a 3D one"));
        throw FormatError(QStringLiteral("Not a 3D .cube LUT (size %1)").arg(size));
    }
    // sample divides by this span, so an empty or reversed domain is refused.
    for (std::size_t m = 0; m < 3; ++m) {
        if (!(domainMax[m] > domainMin[m])) {
            throw FormatError(QStringLiteral("The .cube LUT's DOMAIN_MAX is not above its DOMAIN_MIN"));
        }
    }
    return CubeLut{int(size), std::move(values), domainMin, domainMax};
}

}  // namespace cutloom
