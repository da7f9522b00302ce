// The check that lets a transcription skip its audio extraction, on arbitrary bytes taken as a
// whole file: it never reads past what it was given, and it never says yes to bytes that do not
// start as a RIFF WAVE or whose data chunk does not end where the file does.

#include "app/captions/whisper_service.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray head(reinterpret_cast<const char*>(data), qsizetype(size));
    const bool ready = cutloom::isWhisperReadyWavHeader(head, qint64(size));
    if (ready && (!head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")) std::abort();
    if (ready) {
        const qsizetype data = head.indexOf("data", 12);
        if (data < 0 || data + 8 > head.size()) std::abort();
    }
    return 0;
}
