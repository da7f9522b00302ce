// The message a later start hands to the running copy, on arbitrary bytes: the running copy reads
// the first line (readHandOverRequest) and takes arguments only from an object with an "arguments"
// list. Arguments it takes, sent again as a later start sends them (handOverRequest), read back the
// same, as one line.

#include "app/shell/single_instance.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cutloom;

namespace {
QCoreApplication* application = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    application = new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype end = bytes.indexOf('\n');
    const std::optional<QStringList> arguments = readHandOverRequest(end < 0 ? bytes : bytes.left(end));
    if (!arguments) return 0;
    const QByteArray again = handOverRequest(*arguments);
    if (!again.endsWith('\n') || again.count('\n') != 1) {
        std::fprintf(stderr, "the message is not one line\n");
        std::abort();
    }
    if (readHandOverRequest(again.chopped(1)) != arguments) {
        std::fprintf(stderr, "the arguments read back different\n");
        std::abort();
    }
    return 0;
}
