// The check that lets a transcription skip its audio extraction, on arbitrary bytes: it never reads
// past what it was given, and it never says yes to bytes that do not start as a RIFF WAVE.

#include "app/captions/whisper_service.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray head(reinterpret_cast<const char*>(data), qsizetype(size));
    const bool ready = cutloom::isWhisperReadyWavHeader(head);
    if (ready && (!head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")) std::abort();
    return 0;
}
