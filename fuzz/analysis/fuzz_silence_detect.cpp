// silencedetect's standard-error lines on arbitrary bytes: the reader returns silences or throws
// FormatError ("Invalid double"), nothing else; every silence starts at or after the range start.

#include "app/analysis/silence_detection.h"
#include "app/model/format_error.h"

#include <cstdint>
#include <cstdlib>

using namespace cutloom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // The first bytes choose the range; the rest are the lines.
    const qint64 start = (qint64(data[0]) << 8 | data[1]) * 100;
    const qint64 duration = (qint64(data[2]) << 8 | data[3]) * 10;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 4), qsizetype(size - 4));
    try {
        for (const Silence& s : parseSilenceDetect(text.split(QLatin1Char('\n')), start, duration)) {
            if (s.startMs < start) std::abort();
        }
    } catch (const FormatError& e) {
        if (e.message() != QStringLiteral("Invalid double")) std::abort();
    }
    return 0;
}
