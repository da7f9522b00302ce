/*
 * Computes how much of a transfer is done and words sizes, speed and remaining time for display.
 * The progress text is put together from optional pieces, each size in it going through
 * formatByteSizeText.
 */
#include "app/tools/download_progress.h"

#include <algorithm>
#include <cmath>

namespace cutloom {

std::optional<double> DownloadProgress::fraction() const {
    if (!total || *total == 0) {
        return std::nullopt;
    }
    return std::clamp(double(received) / double(*total), 0.0, 1.0);
}

QString formatByteSizeText(qint64 bytes) {
    static const char* units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = 0;
    // 1,572,864 bytes take two steps and read "1.5 MB". The unit limit stops at TB, so larger
    // values just grow in number.
    while (std::abs(value) >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    // Plain bytes print from the integer, without a decimal: "512 B", not "512.0 B".
    const QString number = unit == 0 ? QString::number(bytes) : QString::number(value, 'f', 1);
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString formatDownloadProgressText(qint64 received, std::optional<qint64> total, std::optional<double> bytesPerSecond,
                                   std::optional<qint64> remainingSeconds) {
    QString text = formatByteSizeText(received);
    if (total) {
        text += QStringLiteral(" / ") + formatByteSizeText(*total);
    }
    if (bytesPerSecond) {
        text += QStringLiteral(" • ") + formatByteSizeText(qint64(std::llround(*bytesPerSecond))) + QStringLiteral("/s");
    }
    if (remainingSeconds) {
        text += QStringLiteral(" • sisa ") + QString::number(*remainingSeconds) + QLatin1Char('s');
    }
    return text;
}

}  // namespace cutloom
