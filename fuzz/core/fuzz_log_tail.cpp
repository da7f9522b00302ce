// The backwards log-tail reader on arbitrary bytes: for every block size and line count the input
// chooses, readLogTail gives exactly the last lines that splitting the whole decoded text gives
// (readLogLines' split), whatever the line breaks, cut multi-byte characters or invalid bytes, and
// never more than asked for.

#include "app/core/diagnostics_report.h"

#include <QBuffer>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cutloom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int count = data[0] % 8;
    const qint64 block = 1 + data[1] % 16;
    QByteArray bytes(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    const QStringList whole = splitLogLines(QString::fromUtf8(bytes));
    const QStringList expected = whole.mid(std::max<qsizetype>(0, whole.size() - count));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    const QStringList tail = readLogTail(device, count, block);
    if (tail != expected) {
        std::fprintf(stderr, "tail of %d lines in blocks of %lld differs: %lld lines, expected %lld\n", count,
                     static_cast<long long>(block), static_cast<long long>(tail.size()),
                     static_cast<long long>(expected.size()));
        std::abort();
    }
    return 0;
}
