// FFmpeg's list of PulseAudio sources on arbitrary bytes: every source read has a name without
// white space, and the chosen microphone is one of them and never a monitor.

#include "app/platform/microphone_input.h"

#include <cstdint>
#include <cstdlib>

using namespace cutloom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<PulseSource> sources = parsePulseSources(text);
    for (const PulseSource& s : sources) {
        if (s.name.isEmpty()) std::abort();
        for (QChar c : s.name) {
            if (c.isSpace()) std::abort();
        }
    }
    if (const std::optional<QString> chosen = chooseMicrophone(sources)) {
        bool listed = false;
        for (const PulseSource& s : sources) listed = listed || (s.name == *chosen && !s.isMonitor());
        if (!listed) std::abort();
    }
    return 0;
}
