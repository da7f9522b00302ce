// ffprobe's JSON reader on arbitrary bytes: it refuses with its own failure or returns a probe
// whose numbers are usable (a duration of at most the longest media and a size that are not
// negative and fit the kept range, a rotation of 0 to 359, a frame rate above 0 and at most 1000 a
// second, picture sides of at least one pixel).

#include "app/core/app_failure.h"
#include "app/core/checked_number.h"
#include "app/tools/ffmpeg_service.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const cutloom::ProbeInfo info =
            cutloom::parseProbeOutput(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        if (info.durationMs < 0 || info.durationMs > cutloom::kLongestMediaMs) std::abort();
        if (info.sizeBytes < 0 || info.sizeBytes > cutloom::kLargestExactInteger) std::abort();
        if (info.rotation < 0 || info.rotation > 359) std::abort();
        if (info.fps && !(*info.fps > 0 && *info.fps <= 1000)) std::abort();
        if ((info.width && *info.width < 1) || (info.height && *info.height < 1)) std::abort();
        if (info.audioStreamCount < 0) std::abort();
    } catch (const cutloom::ProcessFailure&) {
    }
    return 0;
}
