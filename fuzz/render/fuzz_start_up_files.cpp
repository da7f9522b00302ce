// Two kinds of file the application reads back from its own folders, on arbitrary bytes:
//   - a ".wave" cache file (readWaveformFile, WaveformPeaks::decode): the peaks it gives write the
//     same bytes again (a zero rate reads as 50), and the loudness the timeline and the level
//     meters read from them stays in 0..1 at any time of a day-long source;
//   - a render-run record, cleaned up at start-up (removeRenderLeftovers). In the record's texts a
//     leading "@" stands for this run's scratch folder, which holds part files, run folders and
//     files that are neither: a record may remove only the part files and run folders it names,
//     never anything else.

#include "app/editor/preview/preview_levels.h"
#include "app/platform/open_files.h"
#include "app/render/render_files.h"
#include "app/tools/waveform_peaks.h"
#include "fuzz/support/fuzz_checks.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cutloom;
using cutloom::fuzz::fault;

namespace {

QCoreApplication* application = nullptr;
QTemporaryDir* folder = nullptr;

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) fault("cannot write", path);
}

void waveFile(const QByteArray& bytes) {
    const QString path = folder->filePath(QStringLiteral("cache/waves/0123.wave"));
    write(path, bytes);
    const std::optional<WaveformPeaks> read = readWaveformFile(path);
    if (!read) fault("a readable wave file gave nothing");
    if (!(*read == WaveformPeaks::decode(bytes))) fault("the file and its bytes read differently");
    if (read->peaksPerSecond == 0) fault("a zero rate");
    if (bytes.size() >= 4 && bytes.left(4) != QByteArray(4, '\0') && read->encode() != bytes) fault("the peaks write other bytes");
    if (!(WaveformPeaks::decode(read->encode()) == *read)) fault("the written peaks read back different");
    constexpr qint64 kDayMs = 24LL * 3600 * 1000;
    for (const qint64 at : {qint64(0), qint64(1234), qint64(59999), kDayMs / 2, kDayMs}) {
        const double peak = read->maxPeakBetween(at - 50, at + 50);
        const double rms = rmsAround(*read, at);
        if (!(peak >= 0 && peak <= 1) || !(rms >= 0 && rms <= 1)) fault("a loudness outside 0..1");
    }
}

// Every file and folder under the scratch tree, relative to it.
QSet<QString> treeOf(const QString& root) {
    QSet<QString> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) entries.insert(QDir(root).relativeFilePath(it.next()));
    return entries;
}

void record(const QByteArray& bytes) {
    const QString scratch = folder->filePath(QStringLiteral("run"));
    QDir(scratch).removeRecursively();
    const QString out = scratch + QStringLiteral("/out");
    const QString cache = scratch + QStringLiteral("/cache");
    write(out + QStringLiteral("/keep.mp4"), "k");
    write(out + QStringLiteral("/old.part.mp4"), "p");
    write(cache + QStringLiteral("/render_runs/r1/filter.txt"), "f");
    write(cache + QStringLiteral("/keep/render_runs.txt"), "k");
    write(scratch + QStringLiteral("/elsewhere/render_runs/r2/captions.ass"), "c");
    write(scratch + QStringLiteral("/elsewhere/other.part.mp4"), "p");
    write(scratch + QStringLiteral("/elsewhere/keep.txt"), "k");
    const QString records = scratch + QStringLiteral("/records");
    QByteArray text = bytes;
    text.replace("\"@", "\"" + scratch.toUtf8());
    // The record of run "r1": the one run folder it may name is a "render_runs/r1".
    write(records + QStringLiteral("/r1.json"), text);
    const QSet<QString> before = treeOf(scratch);

    // The record alone: the cleanup of folders is given nothing to scan.
    (void)removeRenderLeftovers({}, {}, records, OpenFiles());
    const QSet<QString> after = treeOf(scratch);
    for (const QString& entry : before) {
        if (after.contains(entry) || entry.startsWith(QLatin1String("records/"))) continue;
        // What went must be a part file, a run folder, or inside one of the two.
        const QStringList parts = entry.split(QLatin1Char('/'));
        bool allowed = entry.endsWith(QLatin1String(".part.mp4"));
        for (qsizetype i = 1; i < parts.size() && !allowed; ++i) {
            allowed = parts[i - 1] == QLatin1String("render_runs");
        }
        if (!allowed) fault("a render record removed", entry);
    }
    if (QFileInfo::exists(records + QStringLiteral("/r1.json"))) fault("the record stayed");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    application = new QCoreApplication(*argc, *argv);
    folder = fuzz::newScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    waveFile(bytes);
    record(bytes);
    return 0;
}
