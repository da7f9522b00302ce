#pragma once
// The icons of the Material icon set, drawn as glyphs of its "Material Icons" font (Debian's
// fonts-material-design-icons-iconfont) by name through one table. The screens' own icon functions
// (shellIcon, importGlyph, publishGlyph, timelineGlyph) ask here first and draw by hand only the
// icons the set has no glyph for (the outlined forms, the keyframe diamond, alignment marks).
//
// UI thread only (fonts).

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace cutloom {

// The code point of a glyph of the set, by its name ("smart_display"); none for a name it lacks.
std::optional<char16_t> materialIconCodepoint(QStringView name);

// The names of the table, in table order (for tests and tools).
QStringList materialIconNames();

// The font's family once it is known to the font database (it is looked up, and loaded from
// Debian's font folder when the system has not listed it); empty when the font is missing.
QString materialIconFamily();

// The glyph of `name` in `colour` on a transparent 48 × 48 picture; a null icon when the set has no
// such glyph or the font is missing (the caller then draws its own).
QIcon materialIcon(QStringView name, const QColor& colour);

}  // namespace cutloom
