// Two settings the render reads back as JSON, on arbitrary text: the user's export presets
// (decodeExportPresets of `export_presets`) and the remembered render options (storedRenderOptions
// of `render_options`). Neither throws; what they read writes text that reads back the same, frame
// rates are ones an output can have, and every preset gets its line in the export dialog. The text
// as a reel title also makes a file name that the file system takes.

#include "app/publish/export_preset.h"
#include "app/render/render_options.h"
#include "fuzz/support/fuzz_checks.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cutloom;
using cutloom::fuzz::fault;

namespace {

QCoreApplication* application = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    application = new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    const QList<ExportPreset> presets = decodeExportPresets(text);
    for (const ExportPreset& preset : presets) {
        if (preset.fps < 1 || preset.fps > 1000) fault("a preset frame rate no output has");
        if (exportPresetLine(preset).isEmpty()) fault("a preset without its line");
    }
    if (decodeExportPresets(encodeExportPresets(presets)) != presets) fault("presets read back different");

    const RenderOptions options = storedRenderOptions(text);
    if (options.fps != 24 && options.fps != 25 && options.fps != 30 && options.fps != 50 && options.fps != 60) {
        fault("a remembered frame rate that is not offered");
    }
    if (options.outputFolder || options.fileName) fault("remembered options with a folder or a name");
    if (storedRenderOptions(renderOptionsText(options)) != options) fault("render options read back different");

    const QString name = outputFileName(text, QDateTime(QDate(2024, 5, 1), QTime(14, 3)));
    if (name.toUtf8().size() > kMaxFileNameBytes - kRenderNameReserveBytes || name.contains(QLatin1Char('/')) || name.contains(QChar(0)) ||
        !name.endsWith(QLatin1String("_20240501-1403.mp4"))) {
        fault("a render file name the folders do not take:", name);
    }
    return 0;
}
