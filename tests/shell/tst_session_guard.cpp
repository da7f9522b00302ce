// The unclean-exit guard: which route is offered after a crash, and that a bad route file or a lock
// that cannot be written never stops the start.

#include "app/core/logging.h"
#include "app/shell/session_guard.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

// Drives SessionGuard against files in a temporary folder: the tests lay down session.lock and
// last_route.txt, call start, saveRoute, end or abandon, and read back the files or the offered
// route. A lock found by start means the run before did not end, and only then can the saved route
// be offered. end removes the lock, while abandon puts back what start replaced. Tests that check
// warnings open the log in the same folder before they create the guard, and cleanup closes it.
class TestSessionGuard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, also after a failed check, so
    // a log opened by one row is not carried into the next.
    void cleanup() { shutdownLogging(); }
    void routeToRestore_data();
    void routeToRestore();
    void lockHoldsStartTime();
    void endDeletesLockOnly();
    void unreadableRouteStartsWithoutRestoring_data();
    void unreadableRouteStartsWithoutRestoring();
    void lockThatCannotBeWrittenIsLogged();
    void saveRouteReplaces();
    void abandonedStartPutsTheLockBack_data();
    void abandonedStartPutsTheLockBack();
};

void TestSessionGuard::routeToRestore_data() {
    QTest::addColumn<bool>("lockLeft");
    QTest::addColumn<QByteArray>("route");  // "-": no file
    QTest::addColumn<QString>("expected");  // empty: none
    QTest::newRow("clean exit, project route") << false << QByteArray("/projects/p1") << "";
    QTest::newRow("crash on a project route") << true << QByteArray("/projects/p1/reels/r1/edit") << "/projects/p1/reels/r1/edit";
    // Lock and route file are both there, yet nothing is offered: the bare project list is not
    // restored, while a path below it is.
    QTest::newRow("crash on /projects") << true << QByteArray("/projects") << "";
    // Blanks and line breaks around the route are trimmed, so "  /news/abc\n" gives "/news/abc".
    // The row also shows that routes outside /projects are offered.
    QTest::newRow("blanks and line break") << true << QByteArray("  /news/abc\n") << "/news/abc";
    QTest::newRow("only blanks") << true << QByteArray(" \n\t") << "";
    QTest::newRow("empty") << true << QByteArray() << "";
    QTest::newRow("no route file") << true << QByteArray("-") << "";
}

void TestSessionGuard::routeToRestore() {
    QFETCH(bool, lockLeft);
    QFETCH(QByteArray, route);
    QFETCH(QString, expected);
    TempDir dir;
    if (lockLeft) {
        dir.writeFile(QStringLiteral("session.lock"), "2026-01-01T00:00:00.000");
    }
    // An empty route still goes through writeFile, which keeps "file with nothing in it" apart
    // from "no file".
    if (route != "-") {
        dir.writeFile(QStringLiteral("last_route.txt"), route);
    }
    SessionGuard guard(dir.path());
    const auto restored = guard.start();
    QCOMPARE(restored.value_or(QString()), expected);
    // value_or alone would let an optional that holds an empty string pass as "none", so the
    // presence of a value is checked as well.
    QCOMPARE(restored.has_value(), !expected.isEmpty());
    // The lock is expected in every row: start takes it for the new run whatever the last run left
    // behind.
    QVERIFY(QFileInfo::exists(guard.lockFile()));
}

void TestSessionGuard::lockHoldsStartTime() {
    TempDir dir;
    LogTime t;
    t.local = QDateTime(QDate(2026, 7, 8), QTime(9, 10, 11, 12));
    // The clock is passed in, so the lock text is predictable. The 12 milliseconds are padded to
    // three digits, giving 09:10:11.012.
    SessionGuard guard(dir.path(), [t] { return t; });
    guard.start();
    QCOMPARE(dir.readFile(QStringLiteral("session.lock")), QByteArray("2026-07-08T09:10:11.012"));
    guard.saveRoute(QStringLiteral("/projects/p1"));
    // On Unix Qt reports the current user's rights in the User bits besides the Owner bits. They
    // are masked out so that the comparison sees owner, group and others only: the owner may read
    // and write, nobody else has any right.
    const auto userBits = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    for (const char* name : {"session.lock", "last_route.txt"}) {
        QCOMPARE(QFileInfo(dir.filePath(QLatin1String(name))).permissions() & ~userBits,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

void TestSessionGuard::endDeletesLockOnly() {
    TempDir dir;
    SessionGuard guard(dir.path());
    guard.start();
    guard.saveRoute(QStringLiteral("/projects/p9"));
    guard.end();
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("session.lock"))));
    // The route outlives the end of the session, so in the next start below the missing lock alone
    // decides that nothing is offered.
    QCOMPARE(dir.readFile(QStringLiteral("last_route.txt")), QByteArray("/projects/p9"));
    guard.end();  // no lock: nothing happens
    // The next start is clean: nothing is offered although a project route is saved.
    SessionGuard next(dir.path());
    QVERIFY(!next.start().has_value());
}

void TestSessionGuard::unreadableRouteStartsWithoutRestoring_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("not UTF-8") << "bytes";
    QTest::newRow("cut off in a character") << "cut";
    QTest::newRow("a folder") << "folder";
}

void TestSessionGuard::unreadableRouteStartsWithoutRestoring() {
    QFETCH(QString, kind);
    TempDir dir;
    setupLogging(dir.filePath(QStringLiteral("logs")));
    // Without a lock no route would be offered whatever the route file held, so the lock is needed
    // to bring start to the unreadable file.
    dir.writeFile(QStringLiteral("session.lock"), "x");
    if (kind == QLatin1String("bytes")) {
        // The bytes ff and fe occur in no valid UTF-8 text.
        dir.writeFile(QStringLiteral("last_route.txt"), QByteArray("/projects/\xff\xfe"));
    } else if (kind == QLatin1String("cut")) {
        // e2 82 opens a three-byte UTF-8 character whose last byte is absent. The readable part,
        // "/projects/p1", must not be offered on its own.
        dir.writeFile(QStringLiteral("last_route.txt"), QByteArray("/projects/p1\xe2\x82"));
    } else {
        dir.mkdir(QStringLiteral("last_route.txt"));
    }
    SessionGuard guard(dir.path());
    QVERIFY(!guard.start().has_value());
    // Failing to read the route must not keep start from taking the lock.
    QVERIFY(QFileInfo(guard.lockFile()).isFile());
    const QString log = QString::fromUtf8(dir.readFile(QStringLiteral("logs/") + logFileName(QDate::currentDate())));
    QVERIFY2(log.contains(QStringLiteral("WARNING main: ")) && log.contains(QStringLiteral("last_route.txt")), qPrintable(log));
}

void TestSessionGuard::lockThatCannotBeWrittenIsLogged() {
    TempDir dir;
    setupLogging(dir.filePath(QStringLiteral("logs")));
    // The inner folder matters for the second half of the test: it keeps session.lock from being
    // empty, so end fails to delete it just as start failed to write it.
    dir.mkdir(QStringLiteral("session.lock/inside"));  // a folder where the lock belongs
    SessionGuard guard(dir.path());
    QVERIFY(!guard.start().has_value());
    guard.end();  // cannot delete a non-empty folder: logged, no throw
    const QString log = QString::fromUtf8(dir.readFile(QStringLiteral("logs/") + logFileName(QDate::currentDate())));
    QVERIFY2(log.contains(QStringLiteral("WARNING main: cannot write ")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("WARNING main: cannot delete ")), qPrintable(log));
}

void TestSessionGuard::saveRouteReplaces() {
    TempDir dir;
    SessionGuard guard(dir.path());
    guard.saveRoute(QStringLiteral("/news"));
    guard.saveRoute(QStringLiteral("/projects"));
    QCOMPARE(dir.readFile(QStringLiteral("last_route.txt")), QByteArray("/projects"));
    // The parent folder does not exist, so the write fails. There is no check after the call:
    // returning without an exception is the expected result.
    SessionGuard broken(dir.filePath(QStringLiteral("missing/folder")));
    broken.saveRoute(QStringLiteral("/news"));  // a file-system failure is ignored
}

void TestSessionGuard::abandonedStartPutsTheLockBack_data() {
    QTest::addColumn<QByteArray>("lockBefore");  // "-": no lock (the last run ended cleanly)
    QTest::addColumn<QString>("offeredNext");   // what the start after the abandoned one offers
    QTest::newRow("after a clean exit") << QByteArray("-") << QString();
    QTest::newRow("after a crash") << QByteArray("2026-01-01T00:00:00.000") << QStringLiteral("/projects/p1");
}

void TestSessionGuard::abandonedStartPutsTheLockBack() {
    QFETCH(QByteArray, lockBefore);
    QFETCH(QString, offeredNext);
    TempDir dir;
    if (lockBefore != "-") {
        dir.writeFile(QStringLiteral("session.lock"), lockBefore);
    }
    dir.writeFile(QStringLiteral("last_route.txt"), "/projects/p1");
    LogTime t;
    t.local = QDateTime(QDate(2026, 7, 8), QTime(9, 10, 11, 12));
    SessionGuard failed(dir.path(), [t] { return t; });
    failed.start();
    // Shows that start has already overwritten any earlier lock. The old text can therefore come
    // back only if the guard kept it for abandon.
    QCOMPARE(dir.readFile(QStringLiteral("session.lock")), QByteArray("2026-07-08T09:10:11.012"));
    failed.abandon();
    if (lockBefore == "-") {
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("session.lock"))));
    } else {
        QCOMPARE(dir.readFile(QStringLiteral("session.lock")), lockBefore);
    }
    // The failed start counts neither as a crash nor as a clean end of the run before it.
    SessionGuard next(dir.path());
    // With "-" the lock is gone again and the next start offers nothing. With the old lock back,
    // the crash still counts and /projects/p1 is offered.
    QCOMPARE(next.start().value_or(QString()), offeredNext);
}

CUTLOOM_TEST_MAIN(TestSessionGuard)
#include "tst_session_guard.moc"
