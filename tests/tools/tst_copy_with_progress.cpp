// copyWithProgress: the finished copy appears under its name only when complete; a write that fails
// (a full disk, made here by a writer that answers as the system does on a full disk, and, when the
// suite runs with CUTLOOM_SMALL_DISK, by a real 1 MiB tmpfs), a cancel or a name taken meanwhile
// leave neither the name nor its ".part", and the failure says the file and the reason (in the
// language of the services, the system's error number kept).

#include "app/core/app_failure.h"
#include "app/core/app_paths.h"
#include "app/core/file_failure.h"
#include "app/l10n/localizations.h"
#include "app/tools/media_files.h"
#include "app/tools/tool_texts.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

using namespace cutloom;
using namespace cutloom::test;

namespace {
// The copy runs on the event loop: spin it until the copy has ended, then read the failure.
template <typename F>
std::optional<F> failureOf(QFuture<void> copy) {
    if (!waitForFuture(copy)) return std::nullopt;
    return futureFailure<F>(copy);
}
}  // namespace

class TestCopyWithProgress : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void copiesWhole();
    void fullDiskLeavesNothing_data();
    void fullDiskLeavesNothing();
    void realSmallDisk();
    void cancelLeavesNothing();
    void nameTakenMeanwhileIsKept();

private:
    // A source of `mib` MiB of varying bytes.
    QString source(TempDir& dir, int mib);
};

QString TestCopyWithProgress::source(TempDir& dir, int mib) {
    QByteArray bytes(mib << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 % 251);
    return dir.writeFile("in/clip.mp4", bytes);
}

void TestCopyWithProgress::copiesWhole() {
    TempDir dir;
    const QString from = source(dir, 3);
    const QString target = reserveCopyTarget(dir.mkdir("out") + "/clip.mp4");
    QList<double> progress;
    QVERIFY(waitForFuture(copyWithProgress(from, target, {}, [&](double p) { progress << p; })));
    QCOMPARE(dir.readFile("out/clip.mp4"), dir.readFile("in/clip.mp4"));
    QVERIFY(!QFileInfo::exists(target + ".part"));
    QCOMPARE(progress.size(), 3);
    QCOMPARE(progress.last(), 1.0);
}

void TestCopyWithProgress::fullDiskLeavesNothing_data() {
    QTest::addColumn<int>("failingChunk");  // 0-based chunk of 1 MiB whose write fails
    QTest::newRow("first chunk") << 0;
    QTest::newRow("third chunk") << 2;
}

void TestCopyWithProgress::fullDiskLeavesNothing() {
    QFETCH(int, failingChunk);
    TempDir dir;
    const QString from = source(dir, 4);
    const QString target = reserveCopyTarget(dir.mkdir("out") + "/clip.mp4");
    int chunk = 0;
    bool partWhileCopying = false;
    bool targetWhileCopying = false;
    // Writes part of the chunk and then fails as write(2) does when the disk is full.
    const CopyChunkWriter fullDisk = [&](QFile& sink, const QByteArray& bytes) -> qint64 {
        partWhileCopying = partWhileCopying || QFileInfo::exists(target + ".part");
        targetWhileCopying = targetWhileCopying || QFileInfo::exists(target);
        if (chunk++ < failingChunk) return sink.write(bytes);
        sink.write(bytes.left(1000));
        errno = ENOSPC;
        return -1;
    };
    const auto failure = failureOf<FileFailure>(copyWithProgress(from, target, {}, {}, fullDisk));
    QVERIFY(failure);
    QCOMPARE(failure->errorNumber(), ENOSPC);
    QCOMPARE(failure->action(), FileFailure::Action::copy);
    const auto services = defaultLocalizations();
    QCOMPARE(failure->message(), services->copyFileFailed("clip.mp4", services->fileReasonDiskFull()));
    QVERIFY(partWhileCopying);
    QVERIFY(!targetWhileCopying);
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(!QFileInfo::exists(target + ".part"));
    QCOMPARE(QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Only when the suite runs inside a mount namespace with a small tmpfs (see tests/tools/CMakeLists.txt).
void TestCopyWithProgress::realSmallDisk() {
    const QString small = qEnvironmentVariable("CUTLOOM_SMALL_DISK");
    if (small.isEmpty()) QSKIP("no small tmpfs mounted (CUTLOOM_SMALL_DISK unset)");
    TempDir dir;
    const QString from = source(dir, 3);
    const QString target = reserveCopyTarget(QDir(small).filePath("clip.mp4"));
    const auto failure = failureOf<FileFailure>(copyWithProgress(from, target, {}, {}));
    QVERIFY(failure);
    QCOMPARE(failure->errorNumber(), ENOSPC);
    const auto services = defaultLocalizations();
    QCOMPARE(failure->message(), services->copyFileFailed("clip.mp4", services->fileReasonDiskFull()));
    // The exact path and the system's own words stay in the detail.
    QVERIFY(failure->detail() && failure->detail()->startsWith(target + ".part: "));
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(!QFileInfo::exists(target + ".part"));
    QCOMPARE(QDir(small).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestCopyWithProgress::cancelLeavesNothing() {
    TempDir dir;
    const QString from = source(dir, 4);
    const QString target = reserveCopyTarget(dir.mkdir("out") + "/clip.mp4");
    bool cancel = false;
    const auto failure = failureOf<CancelledFailure>(
        copyWithProgress(from, target, [&] { return cancel; }, [&](double) { cancel = true; }));
    QVERIFY(failure);
    QCOMPARE(failure->message(), tooltexts::cancelled());
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(!QFileInfo::exists(target + ".part"));
}

void TestCopyWithProgress::nameTakenMeanwhileIsKept() {
    TempDir dir;
    const QString from = source(dir, 2);
    const QString target = reserveCopyTarget(dir.mkdir("out") + "/clip.mp4");
    bool made = false;
    const auto failure = failureOf<AppFailure>(copyWithProgress(from, target, {}, [&](double) {
        if (!made) made = !dir.writeFile("out/clip.mp4", "mine").isEmpty();
    }));
    QVERIFY(failure);
    QCOMPARE(dir.readFile("out/clip.mp4"), QByteArray("mine"));
    QVERIFY(!QFileInfo::exists(target + ".part"));
}

CUTLOOM_TEST_MAIN(TestCopyWithProgress)
#include "tst_copy_with_progress.moc"
