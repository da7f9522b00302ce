/*
 * Turns free text into file names and measures them. Sanitizing filters characters and falls back
 * to a fixed name; cutting is a separate step that counts encoded bytes. fileNameByteLimit gives a
 * folder's maximum in the unit limitFileNameBytes takes, and a cut may return an empty text.
 */
#include "app/core/file_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <unistd.h>

namespace cutloom {

QString sanitizeFileName(const QString& name) {
    QString out;
    out.reserve(name.size());
    for (const QChar c : name.trimmed()) {
        if (c.unicode() < 32 || QStringLiteral("<>:\"/\\|?*").contains(c)) continue;
        out.append(c);
    }
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    out.replace(spaces, QStringLiteral(" "));
    while (!out.isEmpty() && (out.endsWith(QLatin1Char('.')) || out.endsWith(QLatin1Char(' ')))) out.chop(1);
    out = out.trimmed();
    return out.isEmpty() ? QStringLiteral("Untitled") : out;
}

int fileNameByteLimit(const QString& folder) {
    QString existing = QFileInfo(folder).absoluteFilePath();
    // The folder may not exist yet, so the loop climbs to the nearest parent that does; the root
    // is its own parent and ends it.
    while (!QFileInfo(existing).isDir()) {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing) break;
        existing = parent;
    }
    const long limit = ::pathconf(QFile::encodeName(existing).constData(), _PC_NAME_MAX);
    return limit > 0 && limit < 65536 ? int(limit) : 255;
}

int fileNameBytes(const QString& name) { return int(QFile::encodeName(name).size()); }

QString limitFileNameBytes(const QString& name, int maxBytes) {
    if (fileNameBytes(name) <= maxBytes) return name;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    qsizetype fits = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
        // With maxBytes 5, two ASCII letters and a four-byte emoji take 6 bytes, so fits stays at
        // 2 and the emoji goes whole.
        if (fileNameBytes(name.left(end)) > maxBytes) break;
        fits = end;
    }
    QString cut = name.left(fits);
    while (!cut.isEmpty() && (cut.endsWith(QLatin1Char('.')) || cut.back().isSpace())) cut.chop(1);
    return cut;
}

}  // namespace cutloom
