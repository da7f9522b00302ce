// scdet's standard-error lines on arbitrary bytes: the reader returns cut times or throws
// FormatError ("Invalid double"), nothing else; the times are ascending and none lies before the
// range start.

#include "app/analysis/scene_cuts.h"
#include "app/model/format_error.h"

#include <cstdint>
#include <cstdlib>

using namespace cutloom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first bytes choose the range start; the rest are the lines.
    const qint64 start = (qint64(data[0]) << 8 | data[1]) * 100;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    try {
        const std::vector<qint64> cuts = parseSceneCuts(text.split(QLatin1Char('\n')), start);
        for (std::size_t i = 0; i < cuts.size(); ++i) {
            if (cuts[i] < start || (i > 0 && cuts[i] < cuts[i - 1])) std::abort();
        }
        // Splitting at whatever was read keeps the segment's range whole and in order.
        ReelSegment segment;
        segment.id = QStringLiteral("s");
        segment.startMs = start;
        segment.endMs = start + 60000;
        qint64 at = start;
        int n = 0;
        for (const ReelSegment& piece : splitAtSceneCuts(segment, cuts, [&n] { return QString::number(++n); })) {
            if (piece.startMs != at || piece.endMs - piece.startMs < 500) std::abort();
            at = piece.endMs;
        }
        if (at != segment.endMs) std::abort();
    } catch (const FormatError& e) {
        if (e.message() != QStringLiteral("Invalid double")) std::abort();
    }
    return 0;
}
