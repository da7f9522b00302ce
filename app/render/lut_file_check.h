#pragma once
// The reel's .cube file as the user picked it and as a render finds it later: choosing a LUT reads
// it first and refuses a file the reader does not take, and the pre-render check names a stored LUT
// that has gone or no longer reads, so that a grade never looks applied while the render leaves it
// out unsaid (the render goes on without it). Safe on any thread.

#include "app/model/reel_draft.h"
#include "app/render/cube_lut.h"

#include <QString>
#include <optional>

namespace cutloom {

// The table of the file at `path`. Throws ValidationFailure with the localised refusal naming the
// file and the reader's reason (a file that cannot be opened included).
CubeLut readChosenLutFile(const QString& path);

// The pre-render finding about the reel's stored LUT path: a warning when the file is not there or
// does not read as a .cube table (such a LUT counts as none); none when there is no LUT or it reads.
std::optional<ClipIssue> reelLutIssue(const std::optional<QString>& lutPath);

}  // namespace cutloom
