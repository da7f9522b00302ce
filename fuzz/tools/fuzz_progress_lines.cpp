// The progress lines of the outside programs on arbitrary text, line by line: yt-dlp's marked
// lines give counts that are not negative and fit the kept range, FFmpeg's "-progress" lines give
// fractions in 0..1 only, whisper's lines give a percentage or nothing. Nothing may crash.

#include "app/captions/whisper_cli.h"
#include "app/core/checked_number.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/yt_dlp_service.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {
bool usableCount(qint64 value) { return value >= 0 && value <= cutloom::kLargestExactInteger; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // The first line sets the FFmpeg run's total duration, as a caller would.
    const QStringList lines = text.split(QLatin1Char('\n'));
    cutloom::FfmpegProgressState state;
    state.totalMs = lines.first().size() * 997;
    for (const QString& line : lines) {
        if (const auto p = cutloom::parseYtDlpProgress(line)) {
            if (!usableCount(p->downloadedBytes)) std::abort();
            if (p->totalBytes && !usableCount(*p->totalBytes)) std::abort();
            if (p->etaSeconds && !usableCount(*p->etaSeconds)) std::abort();
            if (p->speedBytesPerSecond && !(*p->speedBytesPerSecond >= 0 && std::isfinite(*p->speedBytesPerSecond))) {
                std::abort();
            }
        }
        if (const auto fraction = cutloom::parseFfmpegProgressLine(state, line)) {
            if (!(*fraction >= 0.0 && *fraction <= 1.0)) std::abort();
        }
        if (state.positionMs < 0) std::abort();
        if (const auto percent = cutloom::parseWhisperProgress(line)) {
            if (*percent < 0) std::abort();
        }
    }
    return 0;
}
