#pragma once
// One progress event of a download or upload, and its display text.

#include <QString>
#include <QtGlobal>
#include <optional>

namespace cutloom {

struct DownloadProgress {
    qint64 received = 0;
    std::optional<qint64> total;

    // received / total clamped to 0..1; none when the total is unknown or 0.
    std::optional<double> fraction() const;
    bool operator==(const DownloadProgress&) const = default;
};

// "12.0 MB / 40.0 MB • 1.5 MB/s • sisa 19s": the received size, the total when known, the speed
// (bytes per second) and the remaining seconds when known.
QString formatDownloadProgressText(qint64 received, std::optional<qint64> total = std::nullopt,
                                   std::optional<double> bytesPerSecond = std::nullopt,
                                   std::optional<qint64> remainingSeconds = std::nullopt);

// 0 B, 1023 B, 1.0 KB, 1.5 MB ... (1024 steps, one decimal above bytes, at most TB).
QString formatByteSizeText(qint64 bytes);

}  // namespace cutloom
