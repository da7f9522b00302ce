// One running copy per user: a later start hands its arguments to the running one, a socket file
// left by a crashed run is taken over, a running copy that takes the connection but never answers is
// reported, and a caller that sends rubbish is dropped without effect.

#include "app/shell/single_instance.h"
#include "app/shell/startup_failure.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QtConcurrent>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace cutloom;
using namespace cutloom::test;

namespace {
// A later start, as another process would make it: on a thread of its own, so that the running copy
// can answer on this thread's event loop meanwhile.
QFuture<SingleInstance::Role> claimElsewhere(const QString& supportDir, const QStringList& arguments, int timeoutMs = 5000,
                                             const QString& activationToken = {}) {
    return QtConcurrent::run([supportDir, arguments, timeoutMs, activationToken] {
        SingleInstance later(supportDir);
        return later.claim(arguments, timeoutMs, activationToken);
    });
}

// A socket file with nobody listening on it, as a killed run leaves it.
bool leaveStaleSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound && QFileInfo::exists(path);
}
}  // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void laterStartHandsOverItsArguments();
    void staleSocketIsTakenOver();
    void silentRunningCopyIsReported();
    void rubbishIsDropped();
    void closingRemovesTheSocket();
    void longFolderMeetsInTheRuntimeFolder();
    void activationTokenGoesWithTheHandOver_data();
    void activationTokenGoesWithTheHandOver();
    void oddActivationTokensAreDropped_data();
    void oddActivationTokensAreDropped();
};

void TestSingleInstance::laterStartHandsOverItsArguments() {
    TempDir dir;
    SingleInstance running(dir.path());
    QCOMPARE(running.claim({}), SingleInstance::Role::running);
    QVERIFY(running.listening());
    QCOMPARE(running.serverName(), dir.filePath(QStringLiteral("cutloom.socket")));
    QSignalSpy received(&running, &SingleInstance::argumentsReceived);

    const QStringList arguments{QStringLiteral("--hidden"), QStringLiteral("/videos/été 2026.mp4"), QString()};
    auto later = claimElsewhere(dir.path(), arguments);
    QTRY_VERIFY(later.isFinished());
    QCOMPARE(later.result(), SingleInstance::Role::handedOver);
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(0).toStringList(), arguments);
    // The running copy keeps serving.
    auto again = claimElsewhere(dir.path(), {});
    QTRY_VERIFY(again.isFinished());
    QCOMPARE(again.result(), SingleInstance::Role::handedOver);
    QCOMPARE(received.size(), 2);
}

void TestSingleInstance::staleSocketIsTakenOver() {
    TempDir dir;
    QVERIFY(leaveStaleSocket(dir.filePath(QStringLiteral("cutloom.socket"))));
    SingleInstance next(dir.path());
    QCOMPARE(next.claim({}, 2000), SingleInstance::Role::running);
    QVERIFY2(next.listening(), qPrintable(next.listenError()));
    // And it answers later starts.
    auto later = claimElsewhere(dir.path(), {});
    QTRY_VERIFY(later.isFinished());
    QCOMPARE(later.result(), SingleInstance::Role::handedOver);
}

void TestSingleInstance::silentRunningCopyIsReported() {
    TempDir dir;
    // Something listens on the socket but never answers (a copy that hangs).
    QLocalServer hung;
    QVERIFY(hung.listen(dir.filePath(QStringLiteral("cutloom.socket"))));
    SingleInstance later(dir.path());
    try {
        later.claim({}, 300);
        QFAIL("a silent running copy must not count as a hand-over");
    } catch (const StartupFailure& failure) {
        QCOMPARE(failure.subject(), StartupFailure::Subject::runningCopy);
    }
    QVERIFY(!later.listening());
}

void TestSingleInstance::rubbishIsDropped() {
    TempDir dir;
    SingleInstance running(dir.path());
    QCOMPARE(running.claim({}), SingleInstance::Role::running);
    QSignalSpy received(&running, &SingleInstance::argumentsReceived);
    for (const QByteArray& junk : {QByteArray("not json\n"), QByteArray("{\"arguments\": 5}\n"), QByteArray("[1,2]\n")}) {
        QLocalSocket socket;
        socket.connectToServer(running.serverName());
        QVERIFY(socket.waitForConnected(1000));
        socket.write(junk);
        socket.flush();
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QVERIFY(socket.readAll().isEmpty());
    }
    QCOMPARE(received.size(), 0);
    // Still serving the real thing.
    auto later = claimElsewhere(dir.path(), {QStringLiteral("x")});
    QTRY_VERIFY(later.isFinished());
    QCOMPARE(later.result(), SingleInstance::Role::handedOver);
    QCOMPARE(received.size(), 1);
}

void TestSingleInstance::closingRemovesTheSocket() {
    TempDir dir;
    {
        SingleInstance running(dir.path());
        QCOMPARE(running.claim({}), SingleInstance::Role::running);
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("cutloom.socket"))));
    }
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("cutloom.socket"))));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("cutloom.socket.lock"))));
}

// A support folder whose socket path would not fit a socket address: the socket goes to the
// user's runtime folder (0700), never to a name anyone could take first in /tmp.
void TestSingleInstance::longFolderMeetsInTheRuntimeFolder() {
    TempDir dir;
    const QString support = dir.mkdir(QString(QStringLiteral("deep-folder-name/")).repeated(8) + QStringLiteral("Clipvane"));
    SingleInstance running(support);
    QCOMPARE(running.claim({}), SingleInstance::Role::running);
    QVERIFY(running.listening());
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QVERIFY(!runtime.isEmpty());
    QCOMPARE(QFileInfo(running.serverName()).absolutePath(), QDir(runtime).absolutePath());
    QVERIFY(QFileInfo::exists(running.serverName()));
    QSignalSpy received(&running, &SingleInstance::argumentsReceived);
    auto later = claimElsewhere(support, {QStringLiteral("--hidden")});
    QTRY_VERIFY(later.isFinished());
    QCOMPARE(later.result(), SingleInstance::Role::handedOver);
    QCOMPARE(received.size(), 1);
}

// The later start's activation token reaches the running copy with the arguments, so that the
// running copy may raise its window on Wayland; a start without one sends none.
void TestSingleInstance::activationTokenGoesWithTheHandOver_data() {
    QTest::addColumn<QString>("token");
    QTest::newRow("KWin-like") << QStringLiteral("kwin-7f3a_12.33-0");
    QTest::newRow("GNOME-like") << QStringLiteral("gnome-shell/cutloom/1234-0-host_TIME0");
    QTest::newRow("none") << QString();
}

void TestSingleInstance::activationTokenGoesWithTheHandOver() {
    QFETCH(QString, token);
    TempDir dir;
    SingleInstance running(dir.path());
    QCOMPARE(running.claim({}), SingleInstance::Role::running);
    QSignalSpy received(&running, &SingleInstance::argumentsReceived);
    auto later = claimElsewhere(dir.path(), {QStringLiteral("a.mp4")}, 5000, token);
    QTRY_VERIFY(later.isFinished());
    QCOMPARE(later.result(), SingleInstance::Role::handedOver);
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(0).toStringList(), QStringList{QStringLiteral("a.mp4")});
    QCOMPARE(received.at(0).at(1).toString(), token);
    QCOMPARE(handOverRequest({}, token).contains("activationToken"), !token.isEmpty());
}

// The token goes into the running copy's environment: one that is no short printable text is not
// taken, and the arguments still are.
void TestSingleInstance::oddActivationTokensAreDropped_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("new line escaped") << QByteArray(R"({"arguments":["x"],"activationToken":"a\nLD_PRELOAD=/tmp/x.so"})");
    QTest::newRow("space") << QByteArray(R"({"arguments":["x"],"activationToken":"a b"})");
    QTest::newRow("not ASCII") << QByteArray(R"({"arguments":["x"],"activationToken":"été"})");
    QTest::newRow("number") << QByteArray(R"({"arguments":["x"],"activationToken":5})");
    QTest::newRow("too long") << QByteArray(R"({"arguments":["x"],"activationToken":")") + QByteArray(2000, 'a') + "\"}";
}

void TestSingleInstance::oddActivationTokensAreDropped() {
    QFETCH(QByteArray, request);
    QCOMPARE(readHandOverActivationToken(request), QString());
    TempDir dir;
    SingleInstance running(dir.path());
    QCOMPARE(running.claim({}), SingleInstance::Role::running);
    QSignalSpy received(&running, &SingleInstance::argumentsReceived);
    QLocalSocket socket;
    socket.connectToServer(running.serverName());
    QVERIFY(socket.waitForConnected(1000));
    socket.write(request + '\n');
    socket.flush();
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(0).toStringList(), QStringList{QStringLiteral("x")});
    QCOMPARE(received.at(0).at(1).toString(), QString());
}

CUTLOOM_TEST_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
