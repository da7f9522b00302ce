// The .cube reader on arbitrary text: a table or a FormatError, never a crash; a table it returns
// samples without reading outside its data and writes text that reads back to the same size.

#include "app/model/format_error.h"
#include "app/render/cube_lut.h"

#include <cstdint>
#include <cstdlib>

using namespace cutloom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const CubeLut lut = readCubeLut(text);
        (void)lut.sample({0.3, 0.7, 1.2});
        if (readCubeLut(writeCubeLut(lut)).size != lut.size) std::abort();
    } catch (const FormatError&) {
    }
    return 0;
}
