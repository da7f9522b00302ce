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

using namespace cutloom;
using namespace cutloom::test;

class TestRenderFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordRemovesItsPartAndRunFolder();
    void recordNamesNothingElse_data();
    void recordNamesNothingElse();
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

CUTLOOM_TEST_MAIN(TestRenderFiles)
#include "tst_render_files.moc"
