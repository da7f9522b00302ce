#include "app/render/grade_lut.h"

#include "app/model/format_error.h"
#include "app/render/grade_math.h"

#include <QtConcurrent/QtConcurrentRun>

namespace cutloom {

CubeLut bakeGradeLut(const ColorGrade& grade, const std::optional<CubeLut>& input) {
    constexpr int n = kGradeLutSize;
    CubeLut lut;
    lut.size = n;
    lut.data.reserve(size_t(3) * n * n * n);
    for (int b = 0; b < n; ++b) {
        for (int g = 0; g < n; ++g) {
            for (int r = 0; r < n; ++r) {
                Rgb rgb{r / double(n - 1), g / double(n - 1), b / double(n - 1)};
                if (input) rgb = input->sample(rgb);
                for (double v : applyToRgb(grade, rgb)) lut.data.push_back(float(v));
            }
        }
    }
    return lut;
}

std::optional<CubeLut> resolveGradeLut(const ColorGrade& grade, const std::optional<QString>& cubeText) {
    std::optional<CubeLut> file;
    if (cubeText) {
        try {
            file = readCubeLut(*cubeText);
        } catch (const FormatError&) {
            // A broken LUT file must not stop a render or a preview: it is left out.
        }
    }
    // A table over another input range than 0..1 is baked onto one that is (the preview's texture
    // spans 0..1), also without a grade.
    const bool unitDomain = !file || (file->domainMin == std::array<double, 3>{0, 0, 0} &&
                                      file->domainMax == std::array<double, 3>{1, 1, 1});
    if (grade.isNeutral() && unitDomain) return file;
    return bakeGradeLut(grade, file);
}

QFuture<CubeLut> bakeGradeLutAsync(const ColorGrade& grade, const std::optional<CubeLut>& input) {
    return QtConcurrent::run([grade, input] { return bakeGradeLut(grade, input); });
}

QFuture<std::optional<CubeLut>> resolveGradeLutAsync(const ColorGrade& grade, const std::optional<QString>& cubeText) {
    return QtConcurrent::run([grade, cubeText] { return resolveGradeLut(grade, cubeText); });
}

}  // namespace cutloom
