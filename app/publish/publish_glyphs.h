#pragma once
// The few icons of the export screens that the shell's glyph set does not draw (a cloud with a
// tick, a chain link, a folder with an upload arrow); every other name is the shell's own glyph.
// UI thread only.

#include <QColor>
#include <QIcon>
#include <QString>

namespace cutloom {

// "cloud_done", "link", "drive_folder_upload", else shellIcon(name, colour).
QIcon publishGlyph(const QString& name, const QColor& colour = Qt::white);

}  // namespace cutloom
