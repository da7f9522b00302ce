#pragma once
// The outside programs the application runs, with their executable names and override variables.

#include <QString>
#include <array>
#include <optional>

#include "app/model/enums.h"

namespace cutloom {

// Tool itself is one of the application's enumerations (app/model/enums.h).

inline constexpr std::array<Tool, 6> kAllTools{Tool::ffmpeg, Tool::ffprobe, Tool::whisper,
                                               Tool::ytDlp,  Tool::facetrack, Tool::segment};

// The enumeration's own name ("ytDlp"), as the `binary_overrides` setting spells it.
QString toolName(Tool tool);
std::optional<Tool> toolFromName(const QString& name);
// "ffmpeg", "ffprobe", "whisper-cli", "yt-dlp", "facetrack", "segment".
QString toolBaseName(Tool tool);
// The executable's file name on this platform (the base name; no extension on Linux).
QString toolExecutableName(Tool tool);
// "CUTLOOM_FFMPEG" ...
QString toolEnvironmentVariable(Tool tool);

}  // namespace cutloom
