#pragma once
// Families that documents and presets name but that this system has no face for: "Impact" and
// "Arial Black" are Windows fonts; fontconfig answers Impact with a dingbats face here, so a caption
// would be drawn as symbols. Each is drawn with a built-in family of the same weight class instead.
// The stored names stay (documents and presets keep them); the one table below is given to Qt at
// start, and the caption preview and the subtitle writer ask it, so tile, preview and render draw
// one face. Pure; any thread, except installFontSubstitutes (UI thread, once the fonts are loaded).

#include <QList>
#include <QString>

namespace cutloom {

struct FontSubstitute {
    QString family;   // the stored name, "Impact"
    QString builtIn;  // the built-in family drawn for it, "Anton"
};
const QList<FontSubstitute>& fontSubstitutes();

// The family drawn for a stored family name: its built-in stand-in, compared without regard to
// case as Qt and fontconfig compare families, else the name itself.
QString drawnFontFamily(const QString& family);

// Hands the table to Qt (QFont::insertSubstitutions), so a QFont of a stored name finds the face.
void installFontSubstitutes();

}  // namespace cutloom
