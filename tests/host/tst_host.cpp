// The host program: it must find and start the app library next to itself, refuse clearly when it
// cannot, and end a run on SIGTERM / SIGINT through the normal quit path with exit code 0.

#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <csignal>

using namespace cutloom::test;

class TestHost : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsHiddenAndQuitsOnSignal_data();
    void startsHiddenAndQuitsOnSignal();
    void missingOrBrokenLibraryExitsWithOne_data();
    void missingOrBrokenLibraryExitsWithOne();
};

namespace {
QString hostExe() { return QStringLiteral(CUTLOOM_HOST_EXE); }

// Reads stderr until `needle` shows up or the time runs out.
bool waitForStderr(QProcess& p, const QString& needle, QByteArray& seen, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        p.waitForReadyRead(100);
        seen += p.readAllStandardError();
        if (QString::fromUtf8(seen).contains(needle)) {
            return true;
        }
        if (p.state() == QProcess::NotRunning) {
            seen += p.readAllStandardError();
            return QString::fromUtf8(seen).contains(needle);
        }
    }
    return false;
}
}  // namespace

void TestHost::startsHiddenAndQuitsOnSignal_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestHost::startsHiddenAndQuitsOnSignal() {
    QFETCH(int, signalNumber);
    TempDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess host;
    host.setProcessEnvironment(env);
    host.setReadChannel(QProcess::StandardError);
    host.start(hostExe(), {QStringLiteral("--hidden")});
    QVERIFY2(host.waitForStarted(5000), qPrintable(host.errorString()));

    const QString supportFolder = home.filePath(QStringLiteral(".local/share/Velmora Digital/Clipvane"));
    QByteArray seen;
    QVERIFY2(waitForStderr(host, QStringLiteral("Clipvane starting, data dir ") + supportFolder, seen, 15000),
             seen.constData());
    QVERIFY(QFileInfo(supportFolder).isDir());
    QCOMPARE(host.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(host.processId()), signalNumber);
    QVERIFY(host.waitForFinished(10000));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 0);
}

void TestHost::missingOrBrokenLibraryExitsWithOne_data() {
    QTest::addColumn<QByteArray>("libraryContent");  // empty: no library file at all
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("not a library") << QByteArray("this is not an ELF file");
}

void TestHost::missingOrBrokenLibraryExitsWithOne() {
    QFETCH(QByteArray, libraryContent);
    // A copy of the program in a folder whose data/ has no (usable) library.
    TempDir dir;
    const QString exe = dir.filePath(QStringLiteral("cutloom"));
    QVERIFY(QFile::copy(hostExe(), exe));
    QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);
    const QString library = dir.filePath(QStringLiteral("data/libapp.so"));
    if (!libraryContent.isEmpty()) {
        dir.writeFile(QStringLiteral("data/libapp.so"), libraryContent);
    }

    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    host.setProcessEnvironment(env);
    host.start(exe, {QStringLiteral("--hidden")});
    QVERIFY(host.waitForFinished(10000));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 1);
    const QString err = QString::fromUtf8(host.readAllStandardError());
    const QStringList lines = err.trimmed().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(library), qPrintable(err));
}

CUTLOOM_TEST_MAIN(TestHost)
#include "tst_host.moc"
