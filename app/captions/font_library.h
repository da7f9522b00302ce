#pragma once

#include "app/core/provider_container.h"
#include "app/tools/sticker_library.h"
// The fonts captions and texts can use: the 20 built-in families (40 files shipped as assets and
// copied into <support>/fonts/bundled), and font files the user imports into <support>/fonts. Every
// font is registered with Qt's font database under the family name read from its `name` table.
// Files already present with the asset's length and time are not rewritten (app/core/asset_copy.h).
// Nothing is read or registered until loadFonts() or ensureLoaded(): start-up registers them after
// the first frame, and whatever needs a face before that (the editor, a render) asks first. UI
// thread; the files are small.
// (The built-in emoji stickers are the sticker library's, app/tools/sticker_library.h.)

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace cutloom {

// The family name of a TrueType / OpenType file: the first non-empty Windows-platform family name,
// else the first non-empty one of any platform; none without a `name` table or a family name.
// Throws ValidationFailure ("Invalid font file") for a truncated or damaged file; every offset read
// from the file is checked against its size. Control characters and line breaks of the name become
// spaces; `unsafeForStyles`, when given, tells whether the name held one of them or a comma.
std::optional<QString> readFontFamilyName(const QByteArray& bytes, bool* unsafeForStyles = nullptr);

// The 40 built-in font file names in processing order ("Anton-400.ttf" … "TitanOne-400.ttf").
const QStringList& builtInFontFiles();
// The 20 built-in families: display name and licence file, in the notices' order.
struct BuiltInFamily {
    QString stem;         // "PlusJakartaSans"
    QString displayName;  // "Plus Jakarta Sans"
    QString licenseFile;  // "plusjakartasans-OFL.txt"
    QList<int> weights;
};
const QList<BuiltInFamily>& builtInFamilies();

class FontLibrary {
public:
    // `fontsDir` is <support>/fonts; `assetsDir` the application's assets folder.
    FontLibrary(QString fontsDir, QString assetsDir);

    const QString& folder() const { return fontsDir_; }
    QString bundledFolder() const;
    // Family name -> font files of that family.
    const QHash<QString, QStringList>& families() const { return families_; }
    QStringList familyOrder() const { return order_; }
    const QSet<QString>& builtInFamilyNames() const { return builtIn_; }

    // Copies the built-in files into `bundled` (skipping files of the same length and time); the
    // files. Throws AppFailure when an asset is missing or a file cannot be written.
    QStringList extractFonts() const;
    // Extracts, then registers every built-in and user font; failures are logged per file/family.
    void loadFonts();
    // loadFonts() unless it ran already: for anything about to draw with, list or copy the fonts.
    void ensureLoaded() const;
    bool isLoaded() const { return loaded_; }
    // Imports a user's font: validated first, copied through a temporary file and renamed into
    // place (nothing is copied when the file already is the one in the folder, or the folder holds
    // the same bytes under its name; another file under a taken name gets a free name, "Regular
    // (2).ttf"), registered. Returns the family name. Throws ValidationFailure for an invalid font
    // and for a family name with a comma or a line break (it would break subtitle styles),
    // FileFailure when it cannot be read or copied; a failed import leaves the folder as it was.
    QString saveFont(const QString& sourcePath);
    // Copies every font file of the library (families in order) into `folder`, creating it with any
    // missing parents; a file of the same name already there is kept as it is. One copy per turn of
    // the event loop of the calling (UI) thread. Fails with FileFailure when the folder cannot be
    // made or a file cannot be copied; files already copied stay.
    QFuture<void> copyFontsTo(const QString& folder) const;

private:
    // What loadFonts() does; const for ensureLoaded(), which fills the lists on first need.
    void load() const;

    QString fontsDir_;
    QString assetsDir_;
    mutable QHash<QString, QStringList> families_;
    mutable QStringList order_;
    mutable QSet<QString> builtIn_;
    mutable bool loaded_ = false;
};

// The font library of this run: user fonts in the fonts folder and the built-in ones in the assets.
extern const Provider<FontLibrary> fontLibraryProvider;

}  // namespace cutloom
