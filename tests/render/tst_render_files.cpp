// What the start-up sweep removes for the records of render runs that never ended: the part file and
// the run folder a record names, and nothing else a record may name (the run folders' own folder, a
// run folder or a part by a relative path). tst_render_records holds the other folders a record
// may not name.

#include "app/platform/open_files.h"
#include "app/render/render_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>

using namespace cutloom;
using namespace cutloom::test;

class TestRenderFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordRemovesItsPartAndRunFolder();
    void recordNamesNothingElse_data();
    void recordNamesNothingElse();
    void recordsAreTheUsersAlone_data();
    void recordsAreTheUsersAlone();
};

void TestRenderFiles::recordRemovesItsPartAndRunFolder() {
    TempDir dir;
    const QString part = dir.writeFile("elsewhere/clip.part.mp4", "p");
    const QString kept = dir.writeFile("elsewhere/clip.mp4", "finished");
    dir.writeFile("cache/render_runs/r1/captions.ass", "c");
    const QString runDir = dir.filePath("cache/render_runs/r1");
    dir.writeFile("records/r1.json", QStringLiteral(R"({"part":"%1","runDir":"%2"})").arg(part, runDir).toUtf8());

    QCOMPARE(removeRenderLeftovers({}, {}, dir.filePath("records"), OpenFiles()).removed, 2);
    QVERIFY(!QFileInfo::exists(part));
    QVERIFY(!QFileInfo::exists(runDir));
    QVERIFY(QFileInfo::exists(kept));
    QVERIFY(QDir(dir.filePath("cache/render_runs")).exists());
    QCOMPARE(QDir(dir.filePath("records")).entryList(QDir::Files), QStringList());
}

void TestRenderFiles::recordNamesNothingElse_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("named");  // "@" stands for the test folder
    QTest::newRow("the run folders' own folder") << "runDir" << "@/cache/render_runs/.";
    QTest::newRow("a run folder by a relative path") << "runDir" << "render_runs/r1";
    QTest::newRow("a part by a relative path") << "part" << "clip.part.mp4";
}

void TestRenderFiles::recordNamesNothingElse() {
    QFETCH(QString, key);
    QFETCH(QString, named);
    TempDir dir;
    const QString keptCache = dir.writeFile("cache/thumbs/t.jpg", "t");
    const QString keptRun = dir.writeFile("cache/render_runs/r1/filter.txt", "f");
    // The same names under the working folder, where a relative path would lead.
    const QString keptRelativeRun = dir.writeFile("work/render_runs/r1/filter.txt", "f");
    const QString keptRelativePart = dir.writeFile("work/clip.part.mp4", "p");
    const QString path = named.replace(QLatin1Char('@'), dir.path());
    dir.writeFile("records/r1.json", QStringLiteral(R"({"%1":"%2"})").arg(key, path).toUtf8());

    const QString working = QDir::currentPath();
    QDir::setCurrent(dir.filePath("work"));
    const int removed = removeRenderLeftovers({}, {}, dir.filePath("records"), OpenFiles()).removed;
    QDir::setCurrent(working);

    QCOMPARE(removed, 0);
    for (const QString& kept : {keptCache, keptRun, keptRelativeRun, keptRelativePart}) QVERIFY2(QFileInfo::exists(kept), qPrintable(kept));
    QCOMPARE(QDir(dir.filePath("records")).entryList(QDir::Files), QStringList());
}

namespace {
mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : mode_t(07777);
}
}  // namespace

// Records name the user's files and folders: each is written 0600 into a folder of 0700, also when
// the records folder is left from a version that made it 0755, and under a umask that opens files
// to everyone.
void TestRenderFiles::recordsAreTheUsersAlone_data() {
    QTest::addColumn<QString>("writer");
    QTest::newRow("a render run's record") << "run";
    QTest::newRow("a queued job's record") << "job";
    QTest::newRow("a queued render's record") << "render";
}

void TestRenderFiles::recordsAreTheUsersAlone() {
    QFETCH(QString, writer);
    TempDir dir;
    const QString records = dir.mkdir("records");
    QVERIFY(QFile::setPermissions(records, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                               QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther));
    QCOMPARE(modeOf(records), mode_t(0755));
    const mode_t umaskBefore = ::umask(0);
    QString written;
    try {
        if (writer == QLatin1String("run")) {
            const RenderRunFiles files = startRenderRun(dir.filePath("cache"), dir.mkdir("out") + QStringLiteral("/clip.mp4"), records);
            written = files.recordPath;
        } else if (writer == QLatin1String("job")) {
            written = writeJobRecord(records, QStringLiteral("job-1"), nlohmann::ordered_json::object());
        } else {
            written = writeRenderJobRecord(records, QStringLiteral("job-2"), RenderJobRecord{.reelId = QStringLiteral("r")});
        }
    } catch (...) {
        ::umask(umaskBefore);
        throw;
    }
    ::umask(umaskBefore);
    QVERIFY(QFileInfo::exists(written));
    QCOMPARE(modeOf(written), mode_t(0600));
    QCOMPARE(modeOf(records), mode_t(0700));
}

CUTLOOM_TEST_MAIN(TestRenderFiles)
#include "tst_render_files.moc"
