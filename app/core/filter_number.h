#pragma once
// Numbers as FFmpeg filter graphs (and the text forms that reuse them) write them.

#include <QString>

namespace cutloom {

// Four decimals, then trailing zeros and a bare point removed: 0.5 -> "0.5", 1 -> "1".
QString formatFilterNumber(double value);

}  // namespace cutloom
