#pragma once
// Bytes that repeat only over long stretches, so a shifted, cut or reordered copy never matches:
// what upload and download suites send and compare.

#include <QByteArray>

namespace cutloom::test {

inline QByteArray bytePattern(qint64 size, int step) {
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) data[i] = char((i * step + i / 251) & 0xff);
    return data;
}

}  // namespace cutloom::test
