// Random edit sequences against the editor controller: each input is a run of operations
// (fuzz/editor/edit_replay.cpp decodes the bytes); any broken check aborts with the findings.
//   build-fuzz/fuzz/fuzz_edit_replay -max_total_time=60 /tmp/edit-corpus

#include "app/data/app_database.h"
#include "app/data/reel_repository.h"
#include "fuzz/editor/edit_replay.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace cutloom;

namespace {
QCoreApplication* application = nullptr;
QTemporaryDir* folder = nullptr;
AppDatabase* database = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    application = new QCoreApplication(*argc, *argv);
    // A folder in memory where there is one: every input ends with a (failing) save.
    folder = QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                 ? new QTemporaryDir(QStringLiteral("/dev/shm/cutloom-fuzz-XXXXXX"))
                 : new QTemporaryDir();
    // No reel row: the saves that closing the editor starts fail quietly on the worker.
    database = new AppDatabase(folder->filePath(QStringLiteral("fuzz.sqlite")));
    EditorController::setConsistencyHandler([](const QStringList& problems) {
        std::fprintf(stderr, "inconsistent edit: %s\n", qPrintable(problems.join(QStringLiteral("; "))));
        std::abort();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qint64 nowUs = 1'000'000'000;
    int nextId = 0;
    EditorController::Options options;
    options.clock = [&nowUs] { return nowUs; };
    options.ids = [&nextId] { return QStringLiteral("f") + QString::number(++nextId); };
    auto controller =
        std::make_unique<EditorController>(replay::startingSnapshot(), ReelRepository(database), options);
    const replay::ReplayOutcome outcome =
        replay::replayEdits(*controller, data, size, [&nowUs](qint64 us) { nowUs += us; });
    if (!outcome.problems.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(outcome.problems.join(QLatin1Char('\n'))));
        std::abort();
    }
    // Closing the editor hands its unsaved edit to the database worker; let it finish, so that no
    // job is left running when the process ends.
    controller.reset();
    database->run([](Connection&) {}).waitForFinished();
    return 0;
}
