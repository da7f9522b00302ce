// yt-dlp's "-J" metadata reader on arbitrary bytes: it refuses with its own failures (not JSON, a
// playlist) or returns video info whose duration, when known, is a usable time.

#include "app/core/app_failure.h"
#include "app/core/checked_number.h"
#include "app/tools/yt_dlp_service.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const cutloom::VideoInfo info =
            cutloom::parseVideoInfo(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        if (info.durationMs && (*info.durationMs < 0 || *info.durationMs > cutloom::kLargestExactInteger)) {
            std::abort();
        }
        if (info.title.isNull() || info.extractor.isEmpty()) std::abort();
    } catch (const cutloom::ProcessFailure&) {
    } catch (const cutloom::ValidationFailure&) {
    }
    return 0;
}
