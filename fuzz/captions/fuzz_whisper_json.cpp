// whisper's JSON output reader on arbitrary bytes: it raises its own failures or a format error,
// never crashes; a transcript it returns has words that end no earlier than they start, times in
// the kept range, confidences in 0..1, and it writes to transcript JSON that reads back to the
// same text.

#include "app/captions/whisper_json.h"
#include "app/core/app_failure.h"
#include "app/core/checked_number.h"
#include "app/model/format_error.h"

#include <cstdint>
#include <cstdlib>

namespace {
bool keptTime(qint64 ms) { return ms >= -cutloom::kLargestExactInteger && ms <= cutloom::kLargestExactInteger; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cutloom::Transcript transcript;
    try {
        transcript = cutloom::parseWhisperJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const cutloom::ProcessFailure&) {
        return 0;
    } catch (const cutloom::FormatError&) {
        return 0;
    }
    for (const cutloom::TranscriptSegment& segment : transcript.segments) {
        if (!keptTime(segment.startMs) || !keptTime(segment.endMs)) std::abort();
        for (const cutloom::Word& word : segment.words) {
            if (word.endMs < word.startMs || !keptTime(word.startMs) || !keptTime(word.endMs)) std::abort();
            if (word.confidence && !(*word.confidence >= 0.0 && *word.confidence <= 1.0)) std::abort();
        }
    }
    const QByteArray written = transcript.toJsonUtf8();
    if (cutloom::Transcript::fromJson(written).toJsonUtf8() != written) std::abort();
    return 0;
}
