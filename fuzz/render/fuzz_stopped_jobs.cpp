// The records of jobs an earlier run left, on arbitrary bytes: the input, split at lines "--", is the
// text of the record files that a killed run left in the folder of running renders and in the folder
// of running exports, as the next start finds them.
// - takeStoppedRenderJobs: every record is taken out of the folder; each render it gives back names
//   its reel, and its file name, when it has one, is a name: no "/", not "", "." or "..";
// - takeStoppedExportJobs: every record is taken out; each export names its reel, its request
//   survives a round trip through its JSON form, and its name pattern gives a file name without "/".

#include "app/publish/export_job_records.h"
#include "app/render/render_files.h"
#include "fuzz/support/fuzz_checks.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cutloom;
using cutloom::fuzz::fault;

namespace {

QCoreApplication* application = nullptr;
QTemporaryDir* folder = nullptr;

void lay(const QString& dir, const QList<QByteArray>& records) {
    QDir(dir).removeRecursively();
    if (!QDir().mkpath(dir)) fault("cannot make", dir);
    for (qsizetype i = 0; i < records.size(); ++i) {
        QFile file(QDir(dir).filePath(QStringLiteral("job-%1.json").arg(i)));
        if (!file.open(QIODevice::WriteOnly) || file.write(records[i]) != records[i].size()) fault("cannot write a record");
    }
}

void expectTaken(const QString& dir) {
    if (!QDir(dir).entryList({QStringLiteral("*.json")}, QDir::Files).isEmpty()) fault("a record left in", dir);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    application = new QCoreApplication(*argc, *argv);
    folder = fuzz::newScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<QByteArray> records;
    for (qsizetype start = 0; start <= input.size() && records.size() < 8;) {
        qsizetype end = input.indexOf("\n--\n", start);
        if (end < 0) end = input.size();
        records << input.mid(start, end - start);
        start = end + 4;
    }

    const QString renders = folder->filePath(QStringLiteral("running_renders"));
    lay(renders, records);
    for (const RenderJobRecord& job : takeStoppedRenderJobs(renders)) {
        if (job.reelId.isEmpty()) fault("a stopped render of no reel");
        if (const std::optional<QString>& name = job.options.fileName) {
            if (name->isEmpty() || name->contains(QLatin1Char('/')) || *name == QLatin1String(".") || *name == QLatin1String("..")) {
                fault("a stopped render that writes outside its folder:", *name);
            }
        }
    }
    expectTaken(renders);

    const QString exports = folder->filePath(QStringLiteral("running_exports"));
    lay(exports, records);
    for (const ExportJobRecord& job : takeStoppedExportJobs(exports)) {
        if (job.reelId.isEmpty()) fault("a stopped export of no reel");
        if (exportRequestFromJson(exportRequestToJson(job.request)) != job.request) fault("an export request that reads back different");
        const QString name = buildExportFileName(job.request.namePattern, QDateTime::fromMSecsSinceEpoch(0), job.request.preset.id,
                                                 QStringLiteral("Project"), job.title);
        if (name.contains(QLatin1Char('/'))) fault("a stopped export named with a separator:", name);
    }
    expectTaken(exports);
    return 0;
}
