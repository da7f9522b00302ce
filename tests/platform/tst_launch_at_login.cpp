// The autostart entry: written where XDG puts it, with an Exec line that reads back to the very
// executable path (spaces, %, $, ", `, \ in it) followed by --hidden, accepted by
// desktop-file-validate where installed; off removes it (and none is fine); a read-only folder is
// a failure, never a silent success.

#include "app/core/bidi_text.h"
#include "app/core/file_failure.h"
#include "app/l10n/localizations.h"
#include "app/platform/install_layout.h"
#include "app/platform/launch_at_login.h"
#include "tests/support/language_probe.h"
#include "tests/support/desktop_exec.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <optional>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Starts from an empty environment, so the variables of whoever runs the tests, PATH included,
// cannot influence the result. A null `configHome` leaves XDG_CONFIG_HOME unset, whereas an empty
// one would set it to nothing.
QProcessEnvironment environmentWith(const QString& configHome, const QString& home) {
    QProcessEnvironment env;
    if (!configHome.isNull()) env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.insert(QStringLiteral("HOME"), home);
    return env;
}

}  // namespace

// The functions under test get their environment as an argument, and the tests that write point it
// at a temporary folder, so the user's own autostart folder is left alone.
class TestLaunchAtLogin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void execReadsBack_data();
    void execReadsBack();
    void entryPath();
    void offRemovesTheEntry();
    void readOnlyFolderFails();
    void folderInTheWayFails_data();
    void folderInTheWayFails();
    void entryFromTheInstalledLauncher_data();
    void entryFromTheInstalledLauncher();
    void unusableLauncherGivesThePlainEntry_data();
    void unusableLauncherGivesThePlainEntry();
};

void TestLaunchAtLogin::execReadsBack_data() {
    QTest::addColumn<QString>("executable");
    QTest::newRow("plain") << "/opt/clipvane/cutloom";
    QTest::newRow("a space and a percent") << "/home/ana maria/100% apps/cutloom";
    QTest::newRow("dollar") << "/home/$USER/cutloom";
    QTest::newRow("double quote") << "/home/say \"hi\"/cutloom";
    QTest::newRow("back quote") << "/home/`id`/cutloom";
    QTest::newRow("backslash") << "/home/a\\b/cutloom";
    // %f and %U are field codes that a launcher replaces with files or addresses. Here they are
    // part of the folder's name and must come through as plain text.
    QTest::newRow("field code look-alike") << "/home/%f %U/cutloom";
}

void TestLaunchAtLogin::execReadsBack() {
    QFETCH(QString, executable);
    TempDir dir;
    const auto env = environmentWith(dir.filePath("config"), dir.path());
    // Nothing has created the config folder yet, so the call has to make the missing folders as
    // well as the entry.
    setLaunchAtLogin(true, executable, env);
    const QString path = dir.filePath("config/autostart/cutloom.desktop");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray entry = file.readAll();
    // The group header has to be the first line, hence startsWith. The keys below may stand
    // anywhere after it.
    QVERIFY(entry.startsWith("[Desktop Entry]\n"));
    QVERIFY(entry.contains("\nType=Application\n"));
    QVERIFY(entry.contains("\nName=Clipvane\n"));
    // readExec undoes the quoting and splits the line into arguments. Comparing lists shows that a
    // path with spaces stays one argument and that --hidden is a separate one.
    QCOMPARE(readExec(entry), (QStringList{executable, QStringLiteral("--hidden")}));
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty()) {
        // The skip comes after the checks that need no tool, so those have run on machines without
        // the validator too.
        QSKIP("desktop-file-validate is not installed (Debian's desktop-file-utils)");
    }
    QProcess validate;
    validate.start(validator, {path});
    QVERIFY(validate.waitForFinished(10000));
    // The validator's output becomes the failure message, so a rejected entry says which line is
    // wrong.
    QVERIFY2(validate.exitCode() == 0, validate.readAllStandardOutput() + validate.readAllStandardError());
}

void TestLaunchAtLogin::entryPath() {
    QCOMPARE(autostartEntryPath(environmentWith(QStringLiteral("/x/conf"), QStringLiteral("/h"))),
             QStringLiteral("/x/conf/autostart/cutloom.desktop"));
    // Without XDG_CONFIG_HOME the entry goes under .config in HOME. A relative value, as in the
    // next check, is ignored in the same way, because it would otherwise depend on the working
    // directory.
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
    // The execute bit stays so that files in the folder can still be looked up. Without it the
    // exists() check below would report false whatever had happened.
    QFile::setPermissions(autostart, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const auto env = environmentWith(dir.filePath("config"), dir.path());
    QFile probe(autostart + "/probe");
    // Permission bits do not stop a user such as root. Trying a write is the direct way to find
    // out, and the expected failure could not occur for such a user.
    if (probe.open(QIODevice::WriteOnly)) {
        QSKIP("this user writes into read-only folders");
    }
    QVERIFY_THROWS_EXCEPTION(std::exception, setLaunchAtLogin(true, QStringLiteral("/opt/cutloom"), env));
    QVERIFY(!QFile::exists(autostart + "/cutloom.desktop"));
    // With write permission back, the same call succeeds, which shows that the permission alone
    // caused the failure. Clearing the temporary folder needs this permission too.
    QFile::setPermissions(autostart, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setLaunchAtLogin(true, QStringLiteral("/opt/cutloom"), env);
    QVERIFY(QFile::exists(autostart + "/cutloom.desktop"));
}

void TestLaunchAtLogin::folderInTheWayFails_data() {
    QTest::addColumn<QString>("language");  // of the services, which word the failure
    QTest::newRow("ar") << "ar";
    QTest::newRow("fr") << "fr";
}

void TestLaunchAtLogin::folderInTheWayFails() {
    QFETCH(QString, language);
    const auto l10n = lookupAppLocalizations(language);
    // A named local lasts until the end of the row, so the language still holds when the call
    // below words its failure. A temporary would be gone by then.
    const cutloom::test::RunLanguage runLanguage(language);
    // A file where the autostart folder belongs: the entry cannot be written, whoever runs this.
    TempDir dir;
    dir.writeFile("config/autostart", "not a folder");
    const auto env = environmentWith(dir.filePath("config"), dir.path());
    // Holding the failure outside the try lets the checks run after it. An exception of another
    // type is not caught here and fails the test.
    std::optional<FileFailure> failure;
    try {
        setLaunchAtLogin(true, QStringLiteral("/opt/cutloom"), env);
    } catch (const FileFailure& f) {
        failure = f;
    }
    // The folder is named, with the system's reason in the chosen language.
    QVERIFY(failure);
    // The message names the autostart folder, not the entry's file. The expected text goes through
    // displayPath as well, so that both sides prepare the path for display in the same way, which
    // matters for the Arabic row.
    QCOMPARE(failure->message(),
             l10n->fileWriteFailedFolder(displayPath(dir.filePath("config/autostart")), l10n->fileReasonNotFound()));
    // The file in the way belongs to the user: it must be neither replaced nor removed to make
    // room.
    QCOMPARE(dir.readFile("config/autostart"), QByteArray("not a folder"));
}

namespace {
// An installed program under `prefix`: bin/cutloom, its library and the launcher the build made.
QString installProgram(TempDir& dir, const QString& prefix) {
    const QString program = dir.writeFile(prefix + "/bin/cutloom", "#!/bin/sh\n");
    // The execute permission makes the file count as a program in a search of PATH. The test does
    // not run it.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    dir.writeFile(prefix + "/lib/cutloom/libapp.so", "x");
    QFile launcher(binaryDir() + "/data/share/applications/" + QLatin1String(kLauncherFileName));
    // Returns a null string instead of using QVERIFY, which contains a plain `return;` and does
    // not compile in a function with a result. The caller turns the null string into a failure.
    if (!launcher.open(QIODevice::ReadOnly)) return QString();
    dir.writeFile(prefix + "/share/applications/" + QLatin1String(kLauncherFileName), launcher.readAll());
    return program;
}

// Lists the text before the first "=" of a line, in order and with repeats, so a key written twice
// can be counted. Language suffixes stay part of the key, as in Comment[ar], and keys of all
// groups land in one list.
QStringList keysOf(const QByteArray& entry) {
    QStringList keys;
    for (const QByteArray& line : entry.split('\n')) {
        if (line.contains('=')) keys << QString::fromUtf8(line.left(line.indexOf('=')));
    }
    return keys;
}
}  // namespace

// Installed, the entry is the launcher's own (its names and comments in every language, its icon),
// started by the name on PATH when that finds this very program, by its full path otherwise; what
// makes sense only in a menu is left out, and desktop-file-validate accepts it.
void TestLaunchAtLogin::entryFromTheInstalledLauncher_data() {
    QTest::addColumn<QString>("path");  // folders of PATH, under the temporary folder; "-" for none
    QTest::addColumn<bool>("byName");
    // The folder "other" is not created, so the search has to pass over it and find the program in
    // app/bin.
    QTest::newRow("on PATH") << "other:app/bin" << true;
    QTest::newRow("not on PATH") << "other" << false;
    // Here the bare name would start the other cutloom, which comes first. Being somewhere on PATH
    // is not enough: the first match must be this very program.
    QTest::newRow("another cutloom first on PATH") << "elsewhere/bin:app/bin" << false;
    QTest::newRow("no PATH") << "-" << false;
}

void TestLaunchAtLogin::entryFromTheInstalledLauncher() {
    QFETCH(QString, path);
    QFETCH(bool, byName);
    TempDir dir;
    const QString program = installProgram(dir, "app");
    QVERIFY2(!program.isEmpty(), "the build made no launcher");
    const QString other = dir.writeFile("elsewhere/bin/cutloom", "#!/bin/sh\n");
    QFile::setPermissions(other, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto env = environmentWith(QString(), dir.path());
    // "-" leaves PATH unset, which is a different case from setting it to an empty string.
    if (path != "-") {
        QStringList folders;
        for (const QString& folder : path.split(':')) folders << dir.filePath(folder);
        env.insert("PATH", folders.join(':'));
    }
    setLaunchAtLogin(true, program, env);
    const QString entryPath = dir.filePath(".config/autostart/cutloom.desktop");
    QFile file(entryPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray entry = file.readAll();
    // By name the first argument is the bare "cutloom", otherwise the full path of the program;
    // --hidden follows in both cases.
    QCOMPARE(readExec(entry), (QStringList{byName ? QStringLiteral("cutloom") : program, QStringLiteral("--hidden")}));
    QVERIFY(entry.contains("\nX-GNOME-Autostart-enabled=true\n"));
    QVERIFY(entry.contains("\nIcon=cutloom\n"));
    QVERIFY(entry.contains("\nName=Clipvane\n"));
    // Stands for the translated keys: the line must arrive as the same UTF-8 bytes as in the
    // launcher.
    QVERIFY(entry.contains("\nComment[ar]=" + QStringLiteral("حوّل الفيديو الطويل إلى مقاطع عمودية قصيرة").toUtf8() + "\n"));
    const QStringList keys = keysOf(entry);
    // The launcher's own Exec must be replaced. Adding a second one would leave two values for the
    // key.
    QCOMPARE(keys.count("Exec"), 1);
    // A hidden start shows no window: launch feedback would only spin until it times out.
    for (const char* gone : {"MimeType", "SingleMainWindow", "X-GNOME-SingleWindow", "TryExec", "Actions", "StartupNotify"}) {
        QVERIFY2(!keys.contains(QLatin1String(gone)), gone);
    }
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // A missing validator is passed over without a skip, because QSKIP would leave the function
    // and the removal below would go unchecked.
    if (!validator.isEmpty()) {
        QProcess validate;
        validate.start(validator, {entryPath});
        QVERIFY(validate.waitForFinished(10000));
        QVERIFY2(validate.exitCode() == 0, validate.readAllStandardOutput() + validate.readAllStandardError());
    }
    setLaunchAtLogin(false, program, env);
    QVERIFY(!QFile::exists(entryPath));
}

void TestLaunchAtLogin::unusableLauncherGivesThePlainEntry_data() {
    QTest::addColumn<QByteArray>("launcher");
    // The literal is split because a hex escape takes in every hex digit that follows, and the E
    // of "ELF" is one. The Name line shows that a familiar key does not help without the proper
    // group.
    QTest::newRow("not a desktop entry") << QByteArray("\x7f" "ELF garbage\nName=Evil\n");
    // A proper header and a Name are present, but the type is not Application. The next row has
    // the right type and lacks the Name, so both are required.
    QTest::newRow("a link, not an application") << QByteArray("[Desktop Entry]\nType=Link\nName=Web\nURL=https://x\n");
    QTest::newRow("no name") << QByteArray("[Desktop Entry]\nType=Application\nExec=cutloom\n");
    // Type and Name count only inside [Desktop Entry]; here they belong to an action's group.
    QTest::newRow("only another group") << QByteArray("[Desktop Action new]\nType=Application\nName=New\n");
}

void TestLaunchAtLogin::unusableLauncherGivesThePlainEntry() {
    QFETCH(QByteArray, launcher);
    // Calls the function that builds the text directly, so no installed files or PATH are
    // involved. Comparing the whole result shows that nothing from the rejected launcher, such as
    // its name or address, leaks into the plain entry.
    const QByteArray entry = autostartEntry(QStringLiteral("cutloom"), launcher);
    QCOMPARE(entry, QByteArray("[Desktop Entry]\nType=Application\nName=Clipvane\nTerminal=false\n"
                               "Exec=cutloom --hidden\nX-GNOME-Autostart-enabled=true\n"));
}

CUTLOOM_TEST_MAIN(TestLaunchAtLogin)
#include "tst_launch_at_login.moc"
