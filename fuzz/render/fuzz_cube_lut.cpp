// The .cube reader on arbitrary text: a table or a FormatError, never a crash; a table it returns
// samples without reading outside its data and writes text that reads back to the same size; its
// graded colours are counted by the scopes, which stay inside their bins.

#include "app/model/format_error.h"
#include "app/render/cube_lut.h"
#include "app/render/grade_math.h"
#include "app/render/video_scopes.h"

#include <cstdint>
#include <cstdlib>

using namespace cutloom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const CubeLut lut = readCubeLut(text);
        (void)lut.sample({0.3, 0.7, 1.2});
        if (readCubeLut(writeCubeLut(lut)).size != lut.size) std::abort();
        QByteArray pixels;
        for (int v = 0; v < 256; v += 15) pixels.append(char(v)).append(char(255 - v)).append(char((v * 7) & 255));
        const ScopeData scopes = computeScopes(pixels, 6, clipColorTreatment(std::nullopt, 0, 0, lut));
        qint64 counted = 0;
        for (qint32 c : scopes.red) counted += c;
        if (counted != pixels.size() / 3) std::abort();
    } catch (const FormatError&) {
    }
    return 0;
}
