// The autostart entry: written where XDG puts it, with an Exec line that reads back to the very
// executable path (spaces, %, $, ", `, \ in it) followed by --hidden, accepted by
// desktop-file-validate where installed; off removes it (and none is fine); a read-only folder is
// a failure, never a silent success.

#include "app/platform/launch_at_login.h"
#include "tests/support/desktop_exec.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

using namespace cutloom;
using namespace cutloom::test;

namespace {

QProcessEnvironment environmentWith(const QString& configHome, const QString& home) {
    QProcessEnvironment env;
    if (!configHome.isNull()) env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.insert(QStringLiteral("HOME"), home);
    return env;
}

}  // namespace

class TestLaunchAtLogin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void execReadsBack_data();
    void execReadsBack();
    void entryPath();
    void offRemovesTheEntry();
    void readOnlyFolderFails();
    void folderInTheWayFails();
};

void TestLaunchAtLogin::execReadsBack_data() {
    QTest::addColumn<QString>("executable");
    QTest::newRow("plain") << "/opt/clipvane/cutloom";
    QTest::newRow("a space and a percent") << "/home/ana maria/100% apps/cutloom";
    QTest::newRow("dollar") << "/home/$USER/cutloom";
    QTest::newRow("double quote") << "/home/say \"hi\"/cutloom";
    QTest::newRow("back quote") << "/home/`id`/cutloom";
    QTest::newRow("backslash") << "/home/a\\b/cutloom";
    QTest::newRow("field code look-alike") << "/home/%f %U/cutloom";
}

void TestLaunchAtLogin::execReadsBack() {
    QFETCH(QString, executable);
    TempDir dir;
    const auto env = environmentWith(dir.filePath("config"), dir.path());
    setLaunchAtLogin(true, executable, env);
    const QString path = dir.filePath("config/autostart/cutloom.desktop");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray entry = file.readAll();
    QVERIFY(entry.startsWith("[Desktop Entry]\n"));
    QVERIFY(entry.contains("\nType=Application\n"));
    QVERIFY(entry.contains("\nName=Clipvane\n"));
    QCOMPARE(readExec(entry), (QStringList{executable, QStringLiteral("--hidden")}));
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty()) {
        QSKIP("desktop-file-validate is not installed (Debian's desktop-file-utils)");
    }
    QProcess validate;
    validate.start(validator, {path});
    QVERIFY(validate.waitForFinished(10000));
    QVERIFY2(validate.exitCode() == 0, validate.readAllStandardOutput() + validate.readAllStandardError());
}

void TestLaunchAtLogin::entryPath() {
    QCOMPARE(autostartEntryPath(environmentWith(QStringLiteral("/x/conf"), QStringLiteral("/h"))),
             QStringLiteral("/x/conf/autostart/cutloom.desktop"));
    QCOMPARE(autostartEntryPath(environmentWith(QString(), QStringLiteral("/h"))),
             QStringLiteral("/h/.config/autostart/cutloom.desktop"));
    QCOMPARE(autostartEntryPath(environmentWith(QStringLiteral("relative"), QStringLiteral("/h"))),
             QStringLiteral("/h/.config/autostart/cutloom.desktop"));
}

void TestLaunchAtLogin::offRemovesTheEntry() {
    TempDir dir;
    const auto env = environmentWith(QString(), dir.path());
    // Off without an entry is no failure.
    setLaunchAtLogin(false, QStringLiteral("/opt/cutloom"), env);
    setLaunchAtLogin(true, QStringLiteral("/opt/cutloom"), env);
    QVERIFY(QFile::exists(dir.filePath(".config/autostart/cutloom.desktop")));
    setLaunchAtLogin(false, QStringLiteral("/opt/cutloom"), env);
    QVERIFY(!QFile::exists(dir.filePath(".config/autostart/cutloom.desktop")));
}

void TestLaunchAtLogin::readOnlyFolderFails() {
    TempDir dir;
    const QString autostart = dir.mkdir("config/autostart");
    QFile::setPermissions(autostart, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const auto env = environmentWith(dir.filePath("config"), dir.path());
    QFile probe(autostart + "/probe");
    if (probe.open(QIODevice::WriteOnly)) {
        QSKIP("this user writes into read-only folders");
    }
    QVERIFY_THROWS_EXCEPTION(std::exception, setLaunchAtLogin(true, QStringLiteral("/opt/cutloom"), env));
    QVERIFY(!QFile::exists(autostart + "/cutloom.desktop"));
    QFile::setPermissions(autostart, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setLaunchAtLogin(true, QStringLiteral("/opt/cutloom"), env);
    QVERIFY(QFile::exists(autostart + "/cutloom.desktop"));
}

void TestLaunchAtLogin::folderInTheWayFails() {
    // A file where the autostart folder belongs: the entry cannot be written, whoever runs this.
    TempDir dir;
    dir.writeFile("config/autostart", "not a folder");
    const auto env = environmentWith(dir.filePath("config"), dir.path());
    QVERIFY_THROWS_EXCEPTION(std::exception, setLaunchAtLogin(true, QStringLiteral("/opt/cutloom"), env));
    QCOMPARE(dir.readFile("config/autostart"), QByteArray("not a folder"));
}

CUTLOOM_TEST_MAIN(TestLaunchAtLogin)
#include "tst_launch_at_login.moc"
