#pragma once
// The reel's .cube file as the user picked it and as a render finds it later: choosing a LUT reads
// it first and refuses a file the reader does not take, and the pre-render check names a stored LUT
// that has gone or no longer reads, so that a grade never looks applied while the render leaves it
// out unsaid (the render goes on without it). Safe on any thread.

#include "app/core/catalogue_text.h"
#include "app/render/cube_lut.h"

#include <QString>
#include <optional>

namespace cutloom {

// The table of the file at `path`. Throws ValidationFailure with the localised refusal naming the
// file and the reader's reason (a file that cannot be opened included).
CubeLut readChosenLutFile(const QString& path);

// The pre-render warning about the reel's stored LUT path, in whichever language reads it: the file
// is not there or does not read as a 3D .cube table (such a LUT counts as none in the render, the
// preview and the scopes); none when there is no LUT or it reads. Reads the file: off the UI thread.
std::optional<CatalogueText> reelLutWarning(const std::optional<QString>& lutPath);

}  // namespace cutloom
