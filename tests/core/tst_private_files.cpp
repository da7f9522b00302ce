// The application's own folders: made 0700 whatever the umask, and closed to 0700 when they are
// already there with a wider mode; the folders above them keep theirs.

#include "app/core/private_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>

using namespace cutloom;
using namespace cutloom::test;

namespace {
mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : mode_t(07777);
}
}  // namespace

class TestPrivateFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void folderIsTheUsersAlone_data();
    void folderIsTheUsersAlone();
    void fileInTheWayIsNoFolder();
};

void TestPrivateFiles::folderIsTheUsersAlone_data() {
    QTest::addColumn<int>("existingMode");  // of "app" before the call; 0: not there
    QTest::newRow("made anew") << 0;
    QTest::newRow("left at 0755") << 0755;
    QTest::newRow("left at 0777") << 0777;
    QTest::newRow("left at 0750") << 0750;
    QTest::newRow("already 0700") << 0700;
}

void TestPrivateFiles::folderIsTheUsersAlone() {
    QFETCH(int, existingMode);
    TempDir dir;
    const QString above = dir.mkdir(QStringLiteral("share"));
    QVERIFY(::chmod(QFile::encodeName(above).constData(), 0755) == 0);
    const QString folder = above + QStringLiteral("/app");
    if (existingMode != 0) {
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(existingMode)) == 0);
    }
    const mode_t umaskBefore = ::umask(0);
    const int error = makeUserOnlyFolder(folder + QStringLiteral("/models"));
    const int againError = makeUserOnlyFolder(folder);
    ::umask(umaskBefore);
    QCOMPARE(error, 0);
    QCOMPARE(againError, 0);
    QCOMPARE(modeOf(folder + QStringLiteral("/models")), mode_t(0700));
    QCOMPARE(modeOf(folder), mode_t(0700));
    QCOMPARE(modeOf(above), mode_t(0755));
}

void TestPrivateFiles::fileInTheWayIsNoFolder() {
    TempDir dir;
    const QString file = dir.writeFile(QStringLiteral("app"), "x");
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
    QCOMPARE(makeUserOnlyFolder(file), ENOTDIR);
    QCOMPARE(makeUserOnlyFolder(file + QStringLiteral("/models")), ENOTDIR);
    QCOMPARE(modeOf(file), mode_t(0644));
}

CUTLOOM_TEST_MAIN(TestPrivateFiles)
#include "tst_private_files.moc"
