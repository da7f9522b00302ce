#pragma once
// Qt's own texts (the file dialogs, the standard buttons, the text fields' context menus) in the
// interface language: Qt's translation files "qtbase_<language>.qm" from Qt's translations folder,
// where Debian's qt6-translations-l10n puts them. A language without such a file keeps Qt's
// English texts. UI thread only.

#include <QString>

namespace cutloom {

// The folder the files are read from: Qt's translations folder unless a test chose another.
QString toolkitTranslationsFolder();
void setToolkitTranslationsFolder(const QString& folder);

// Replaces the installed translation of Qt's texts by that of the language (a code of the ten);
// true when a file was found and installed. Indonesian's and any other missing file leave Qt's
// English texts.
bool applyToolkitTranslations(const QString& languageCode);
// Removes the installed translation: Qt's English texts.
void clearToolkitTranslations();

}  // namespace cutloom
