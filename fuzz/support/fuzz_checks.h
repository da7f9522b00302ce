#pragma once
// What the fuzz targets share: the way a broken promise ends the run as a finding, and a folder of
// the run's own for the files an input turns into.

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace cutloom::fuzz {

// Ends the run: libFuzzer keeps the input that got here, with `what` (and `detail`) on stderr.
[[noreturn]] inline void fault(const char* what, const QString& detail = {}) {
    if (detail.isEmpty()) {
        std::fprintf(stderr, "%s\n", what);
    } else {
        std::fprintf(stderr, "%s %s\n", what, qPrintable(detail));
    }
    std::abort();
}

// A scratch folder for the run, in memory where the machine offers /dev/shm; gone with the object.
inline QTemporaryDir* newScratchFolder() {
    return new QTemporaryDir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                 ? QStringLiteral("/dev/shm/cutloom-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/cutloom-fuzz-XXXXXX"));
}

}  // namespace cutloom::fuzz
