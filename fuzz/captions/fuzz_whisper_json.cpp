// whisper's JSON output reader on arbitrary bytes: it raises its own failures or a format error,
// never crashes.

#include "app/captions/whisper_json.h"
#include "app/model/format_error.h"
#include "app/core/app_failure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        (void)cutloom::parseWhisperJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const cutloom::ProcessFailure&) {
    } catch (const cutloom::FormatError&) {
    }
    return 0;
}
