#pragma once
// The icons of the export screens: glyphs of the Material icon set ("cloud_done", "link",
// "drive_folder_upload" among them), else the shell's own icon of that name.
// UI thread only.

#include <QColor>
#include <QIcon>
#include <QString>

namespace cutloom {

// The set's glyph of `name`, else shellIcon(name, colour).
QIcon publishGlyph(const QString& name, const QColor& colour = Qt::white);

}  // namespace cutloom
