#pragma once
// The one table through which the reel's colour grade reaches every picture: the grade baked over
// the reel's .cube file into a 33-point CubeLut. The render writes it next to the project's cache,
// the preview uploads it as a texture, the scopes and the colour match sample it.
//
// The bake is pure and costs 35,937 grade evaluations; the asynchronous forms run it on the global
// thread pool so that the UI thread never does.

#include "app/model/color_grade.h"
#include "app/render/cube_lut.h"

#include <QFuture>
#include <QString>
#include <optional>

namespace cutloom {

constexpr int kGradeLutSize = 33;

// The grade over the input table (which acts first), sampled on a 33-point lattice.
CubeLut bakeGradeLut(const ColorGrade& grade, const std::optional<CubeLut>& input);

// The table to apply for a grade and the text of the reel's .cube file: none for a neutral grade
// without a readable file; the file's own table for a neutral grade; otherwise the bake of both. A
// file that does not read as a .cube table is ignored.
std::optional<CubeLut> resolveGradeLut(const ColorGrade& grade, const std::optional<QString>& cubeText);

// The same on a worker thread.
QFuture<CubeLut> bakeGradeLutAsync(const ColorGrade& grade, const std::optional<CubeLut>& input);
QFuture<std::optional<CubeLut>> resolveGradeLutAsync(const ColorGrade& grade, const std::optional<QString>& cubeText);

}  // namespace cutloom
