#include "app/core/file_name.h"

#include <QRegularExpression>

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

}  // namespace cutloom
