/*
 * Maps stored font names to built-in families through one table, used both for direct lookup and
 * for Qt's substitution lists.
 */
#include "app/captions/font_substitutes.h"

#include <QFont>

namespace cutloom {

const QList<FontSubstitute>& fontSubstitutes() {
    static const QList<FontSubstitute> table{
        {QStringLiteral("Impact"), QStringLiteral("Anton")},
        {QStringLiteral("Arial Black"), QStringLiteral("Archivo Black")},
    };
    return table;
}

QString drawnFontFamily(const QString& family) {
    const QString trimmed = family.trimmed();
    for (const FontSubstitute& s : fontSubstitutes()) {
        if (trimmed.compare(s.family, Qt::CaseInsensitive) == 0) return s.builtIn;
    }
    return family;
}

void installFontSubstitutes() {
    for (const FontSubstitute& s : fontSubstitutes()) {
        // Ahead of anything the system would answer for the name.
        QStringList list = QFont::substitutes(s.family);
        list.removeAll(s.builtIn);
        list.prepend(s.builtIn);
        // insertSubstitutions appends to an existing list, so the old one must go for the new
        // order to hold.
        QFont::removeSubstitutions(s.family);
        QFont::insertSubstitutions(s.family, list);
    }
}

}  // namespace cutloom
