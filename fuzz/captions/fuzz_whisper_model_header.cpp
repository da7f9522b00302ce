// The header of a whisper model file and the DTW preset chosen from it, on arbitrary bytes: only a
// ggml header gives a shape, and a preset is only ever chosen for a decoder its heads fit.

#include "app/captions/whisper_cli.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray head(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<cutloom::WhisperModelShape> shape = cutloom::parseWhisperModelHeader(head);
    if (shape && !head.startsWith("lmgg")) std::abort();  // the magic "ggml", little-endian
    if (!shape) return 0;
    const std::optional<QString> preset = cutloom::whisperDtwPreset(*shape);
    // tiny's presets reach layer 4 and head 6, the large ones layer 28 and head 20.
    if (preset && (shape->textLayers < 4 || shape->textHeads < 6)) std::abort();
    return 0;
}
