#include "app/render/render_options.h"

#include "app/tools/media_import.h"

namespace cutloom {

QString outputFileName(const QString& title, const QDateTime& time) {
    QString cleaned = title;
    cleaned.remove(QLatin1Char('#'));
    return sanitizeFileName(cleaned) + QLatin1Char('_') + time.toString(QStringLiteral("yyyyMMdd-HHmm")) +
           QStringLiteral(".mp4");
}

}  // namespace cutloom
