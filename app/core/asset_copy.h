#pragma once
// Copies of the application's own asset files (built-in fonts, stickers) in the support folder.
// A copy carries its asset's modification time, so a later start tells an unchanged copy by size
// and time alone, without opening either file; any other copy (another length or another time: a
// newer asset, a damaged copy) is written again. Any thread.

#include <QString>

namespace cutloom {

// Writes the asset to `target` (through a temporary file renamed into place) unless `target` has
// the asset's size and modification time already; true when it wrote. Throws FileFailure when the
// asset cannot be read or the copy cannot be written.
bool copyAssetIfChanged(const QString& assetPath, const QString& target);

}  // namespace cutloom
