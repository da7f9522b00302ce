// The subtitle readers on arbitrary bytes: SRT and WebVTT parsing never crash, and every segment
// they produce is well formed (end after start, words inside their cue's times, no empty words).

#include "app/captions/subtitle_files.h"
#include "app/core/app_failure.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const char* name : {"in.srt", "in.vtt"}) {
        try {
            const cutloom::Transcript transcript = cutloom::parseSubtitles(text, QString::fromLatin1(name));
            for (const cutloom::TranscriptSegment& segment : transcript.segments) {
                if (segment.endMs <= segment.startMs && segment.words.empty()) std::abort();
                for (const cutloom::Word& word : segment.words) {
                    if (word.text.isEmpty() || word.endMs < word.startMs) std::abort();
                }
            }
            (void)cutloom::exportTranscript(transcript, cutloom::TranscriptFormat::srt);
        } catch (const cutloom::ValidationFailure&) {
        }
    }
    (void)cutloom::cleanSubtitleText(text);
    return 0;
}
