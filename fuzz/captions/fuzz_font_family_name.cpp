// readFontFamilyName over arbitrary bytes: it answers a name, none, or the invalid-font failure,
// and never reads outside the data.

#include "app/core/app_failure.h"
#include "app/captions/font_library.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        cutloom::readFontFamilyName(bytes);
    } catch (const cutloom::ValidationFailure&) {
    }
    return 0;
}
