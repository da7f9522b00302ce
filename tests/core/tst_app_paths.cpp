// Folders and free file names: the default work folder, project sub-folders, and uniqueFilePath,
// which must never hand the same name to two callers.

#include "app/core/app_failure.h"
#include "app/core/app_paths.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QtConcurrent>

using namespace cutloom;
using namespace cutloom::test;

class TestAppPaths : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void resolveUsesApplicationSupport();
    void defaultWorkFolder_data();
    void defaultWorkFolder();
    void projectFoldersCreateRoot();
    void uniqueFilePath_data();
    void uniqueFilePath();
    void uniqueFilePathNeverSharesAName();
    void uniqueFilePathInMissingFolderFails();
};

void TestAppPaths::resolveUsesApplicationSupport() {
    const AppPaths paths = AppPaths::resolve(QProcessEnvironment());
    QVERIFY2(paths.supportDir.endsWith(QStringLiteral("/Velmora Digital/Clipvane")), qPrintable(paths.supportDir));
    QCOMPARE(paths.databaseFile(), paths.supportDir + QStringLiteral("/cutloom.sqlite"));
    QCOMPARE(paths.logsDir(), paths.supportDir + QStringLiteral("/logs"));
    QCOMPARE(paths.fontsDir(), paths.supportDir + QStringLiteral("/fonts"));
    QCOMPARE(paths.stickersDir(), paths.supportDir + QStringLiteral("/stickers"));
}

void TestAppPaths::defaultWorkFolder_data() {
    QTest::addColumn<QString>("userProfile");  // "-": not set
    QTest::addColumn<QString>("expectedSuffix");
    QTest::newRow("USERPROFILE set") << "/home/ana" << "/home/ana/Videos/Clipvane";
    QTest::newRow("USERPROFILE missing") << "-" << "/Clipvane";
}

void TestAppPaths::defaultWorkFolder() {
    QFETCH(QString, userProfile);
    QFETCH(QString, expectedSuffix);
    QProcessEnvironment env;
    if (userProfile != QLatin1String("-")) {
        env.insert(QStringLiteral("USERPROFILE"), userProfile);
    }
    const QString folder = cutloom::defaultWorkFolder(env);
    if (userProfile != QLatin1String("-")) {
        QCOMPARE(folder, expectedSuffix);
    } else {
        QCOMPARE(folder, QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + expectedSuffix);
    }
}

void TestAppPaths::projectFoldersCreateRoot() {
    TempDir dir;
    const ProjectFolders folders = ProjectFolders::create(dir.filePath(QStringLiteral("new/project")));
    QCOMPARE(folders.renders(), dir.filePath(QStringLiteral("new/project/renders")));
    QVERIFY(!QFileInfo::exists(folders.root));
    folders.createAll();
    for (const QString& f : {folders.source(), folders.cache(), folders.transcript(), folders.renders()}) {
        QVERIFY2(QFileInfo(f).isDir(), qPrintable(f));
    }
    folders.createAll();  // existing folders are fine
}

void TestAppPaths::uniqueFilePath_data() {
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("expected");
    QTest::newRow("free") << QStringList{} << "clip.mp4" << "clip.mp4";
    QTest::newRow("taken twice") << QStringList{"clip.mp4", "clip (2).mp4"} << "clip.mp4" << "clip (3).mp4";
    QTest::newRow("no extension") << QStringList{"notes"} << "notes" << "notes (2)";
    QTest::newRow("two dots") << QStringList{"a.b.mp4"} << "a.b.mp4" << "a.b (2).mp4";
    QTest::newRow("dot file") << QStringList{".hidden"} << ".hidden" << ".hidden (2)";
    QTest::newRow("folder of that name") << QStringList{"dir/"} << "dir" << "dir (2)";
}

void TestAppPaths::uniqueFilePath() {
    QFETCH(QStringList, existing);
    QFETCH(QString, asked);
    QFETCH(QString, expected);
    TempDir dir;
    for (const QString& name : existing) {
        if (name.endsWith(QLatin1Char('/'))) {
            dir.mkdir(name.chopped(1));
        } else {
            dir.writeFile(name, "x");
        }
    }
    const QString result = cutloom::uniqueFilePath(dir.filePath(asked));
    QCOMPARE(result, dir.filePath(expected));
    QVERIFY(QFileInfo(result).isFile());  // reserved
    QCOMPARE(QFileInfo(result).size(), 0);
    // Files that were there are untouched.
    for (const QString& name : existing) {
        if (!name.endsWith(QLatin1Char('/'))) {
            QCOMPARE(dir.readFile(name), QByteArray("x"));
        }
    }
}

void TestAppPaths::uniqueFilePathNeverSharesAName() {
    TempDir dir;
    const QString wanted = dir.filePath(QStringLiteral("render.mp4"));
    QList<int> indexes;
    for (int i = 0; i < 40; ++i) {
        indexes.append(i);
    }
    const QStringList names = QtConcurrent::blockingMapped<QStringList>(indexes, [&wanted](int) {
        return cutloom::uniqueFilePath(wanted);
    });
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 40);
}

void TestAppPaths::uniqueFilePathInMissingFolderFails() {
    TempDir dir;
    QVERIFY_THROWS_EXCEPTION(AppFailure, cutloom::uniqueFilePath(dir.filePath(QStringLiteral("missing/a.mp4"))));
}

CUTLOOM_TEST_MAIN(TestAppPaths)
#include "tst_app_paths.moc"
