// Builds the diagnostics report over a newest log of 1 MB and one of 200 MB (written once into a
// temporary folder) and prints the time of each and, last, their ratio. The report reads only the
// log's tail, so the ratio stays near 1 however large the log grows.

#include "app/core/diagnostics_report.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace cutloom;

namespace {

bool writeLog(const QString& path, qint64 bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray line = "2026-12-16T09:05:03.042 INFO    RenderService: frame 000000 written to the output file\n";
    QByteArray chunk;
    while (chunk.size() < 1 << 20) chunk += line;
    qint64 written = 0;
    while (written < bytes) {
        const qint64 n = std::min<qint64>(chunk.size(), bytes - written);
        if (file.write(chunk.constData(), n) != n) return false;
        written += n;
    }
    return true;
}

double bestOf(const QString& folder, int runs) {
    double best = 1e18;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        const QString report = buildDiagnosticsReport(folder);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (report.isEmpty()) std::printf("empty report\n");
        best = std::min(best, ms);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    const QString small = temp.filePath(QStringLiteral("small"));
    const QString large = temp.filePath(QStringLiteral("large"));
    QDir().mkpath(small);
    QDir().mkpath(large);
    if (!writeLog(small + QStringLiteral("/cutloom-20261216.log"), 1 << 20) ||
        !writeLog(large + QStringLiteral("/cutloom-20261216.log"), qint64(200) << 20)) {
        std::printf("cannot write the logs\n");
        return 1;
    }
    const double smallMs = bestOf(small, 20);
    const double largeMs = bestOf(large, 20);
    std::printf("report over 1 MB log: %.3f ms\n", smallMs);
    std::printf("report over 200 MB log: %.3f ms\n", largeMs);
    std::printf("ratio large/small: %.2f\n", largeMs / smallMs);
    return 0;
}
