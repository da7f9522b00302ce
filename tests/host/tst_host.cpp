// The host program run as a user would, with a private HOME: it must find and start the app library
// next to itself (refusing clearly when it cannot), write the start line to the day's log, keep the
// newest seven log files, hold session.lock while it runs, end on SIGTERM / SIGINT through the normal
// quit path with exit code 0, and offer the last route after being killed. A start that fails says
// which file or folder and why, in the system's language, and leaves no lock or new database behind;
// a second start hands over to the running copy, also after a crash left its socket behind.

#include "app/l10n/localizations.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QTimeZone>
#include <csignal>
#include <sqlite3.h>

using namespace cutloom::test;

class TestHost : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsHiddenAndQuitsOnSignal_data();
    void startsHiddenAndQuitsOnSignal();
    void killedRunOffersLastRoute();
    void secondStartWritesNoFontsOrStickers();
    void firstStartCreatesTheDatabase();
    void unopenableDatabaseEndsStartUp();
    void missingOrBrokenLibraryExitsWithOne_data();
    void missingOrBrokenLibraryExitsWithOne();
    void corruptDatabaseIsNamedAndNothingIsLeft();
    void unusableSupportFolderIsNamed_data();
    void unusableSupportFolderIsNamed();
    void secondStartHandsOverToTheRunningCopy();
    void startAfterACrashTakesOverTheSocket();
    void versionAndHelpAnswerWithoutStarting_data();
    void versionAndHelpAnswerWithoutStarting();
    void versionBesideARunningCopyDoesNotHandOver();
};

namespace {
QString hostExe() { return QStringLiteral(CUTLOOM_HOST_EXE); }

struct Run {
    TempDir home;
    QProcess host;
    QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel;
    QString support() const { return home.filePath(QStringLiteral(".local/share/Velmora Digital/Clipvane")); }
    // The log is named by the date where the run lives (its TZ), which is not always the date here.
    QString logFile() const {
        const QDate today = QDateTime::currentDateTime().toTimeZone(QTimeZone(timeZone.toUtf8())).date();
        return support() + QStringLiteral("/logs/cutloom-") + today.toString(QStringLiteral("yyyyMMdd")) +
               QStringLiteral(".log");
    }
    QString log() const {
        QFile f(logFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The system language of the run: the locale variables and the time zone.
    QString localeName = QStringLiteral("C.UTF-8");
    QString timeZone = QStringLiteral("Asia/Jakarta");
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LC_ALL"), localeName);
        env.insert(QStringLiteral("LANG"), localeName);
        env.insert(QStringLiteral("TZ"), timeZone);
        return env;
    }
    void start(const QStringList& arguments = {QStringLiteral("--hidden")}) {
        host.setProcessEnvironment(environment());
        host.setProcessChannelMode(channels);
        host.start(hostExe(), arguments);
    }
    // Runs one more start of the program next to the running one and waits for it to end.
    int startAnother(const QStringList& arguments, QString* errors = nullptr) const {
        QProcess other;
        other.setProcessEnvironment(environment());
        other.start(hostExe(), arguments);
        if (!other.waitForFinished(20000)) {
            other.kill();
            other.waitForFinished(1000);
            return -1;
        }
        if (errors != nullptr) {
            *errors = QString::fromUtf8(other.readAllStandardError());
        }
        return other.exitStatus() == QProcess::NormalExit ? other.exitCode() : -1;
    }
    // Waits for a log line matching `pattern`.
    bool waitForLog(const QRegularExpression& pattern, int timeoutMs = 15000) {
        return waitFor([&pattern](const QString& text) { return pattern.match(text).hasMatch(); }, timeoutMs);
    }
    bool waitFor(const std::function<bool(const QString&)>& done, int timeoutMs = 15000) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            if (done(log())) {
                return true;
            }
            if (host.state() == QProcess::NotRunning) {
                return done(log());
            }
            host.waitForFinished(50);
        }
        return false;
    }
};

// The rows of a query against the database file, read with SQLite directly (read-only).
QList<QStringList> queryFile(const QString& path, const char* sql) {
    QList<QStringList> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                QStringList row;
                for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                    row.append(text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
                }
                rows.append(row);
            }
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return rows;
}

QRegularExpression startLine(const QString& support) {
    return QRegularExpression(QStringLiteral("(^|\\n)\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})? INFO    main: "
                                             "Clipvane starting, data dir ") +
                              QRegularExpression::escape(support) + QStringLiteral("\\n"));
}
}  // namespace

void TestHost::startsHiddenAndQuitsOnSignal_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestHost::startsHiddenAndQuitsOnSignal() {
    QFETCH(int, signalNumber);
    Run run;
    // Ten old log files: only the seven newest "cutloom-" files may stay (today's is new).
    for (int day = 1; day <= 10; ++day) {
        run.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/logs/cutloom-200001%1.log")
                               .arg(day, 2, 10, QLatin1Char('0')),
                           "old\n");
    }
    run.start();
    QVERIFY2(run.host.waitForStarted(5000), qPrintable(run.host.errorString()));
    QVERIFY2(run.waitForLog(startLine(run.support())), qPrintable(run.log()));
    QVERIFY(QFileInfo(run.support() + QStringLiteral("/session.lock")).isFile());
    QCOMPARE(run.host.state(), QProcess::Running);
    QStringList logs = QDir(run.support() + QStringLiteral("/logs")).entryList({QStringLiteral("cutloom-*")}, QDir::Files, QDir::Name);
    QCOMPARE(logs.size(), 7);
    QCOMPARE(logs.first(), QStringLiteral("cutloom-20000105.log"));
    QVERIFY(!run.log().contains(QStringLiteral("route to offer")));

    ::kill(static_cast<pid_t>(run.host.processId()), signalNumber);
    QVERIFY(run.host.waitForFinished(10000));
    QCOMPARE(run.host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.host.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(run.support() + QStringLiteral("/session.lock")));
}

void TestHost::killedRunOffersLastRoute() {
    Run run;
    run.start();
    QVERIFY(run.waitForLog(startLine(run.support())));
    // The shell saves each new location while the user moves about.
    run.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/last_route.txt"), "/projects/p1/reels/r1/edit");
    ::kill(static_cast<pid_t>(run.host.processId()), SIGKILL);
    QVERIFY(run.host.waitForFinished(10000));
    QVERIFY(QFileInfo::exists(run.support() + QStringLiteral("/session.lock")));

    run.start();
    QVERIFY(run.waitForLog(QRegularExpression(QStringLiteral("INFO    main: previous run did not end cleanly; route to offer: "
                                                             "/projects/p1/reels/r1/edit\\n"))));
    ::kill(static_cast<pid_t>(run.host.processId()), SIGTERM);
    QVERIFY(run.host.waitForFinished(10000));
    QCOMPARE(run.host.exitCode(), 0);

    // A clean end: the next start offers nothing.
    run.start();
    QVERIFY(run.waitFor([](const QString& text) { return text.count(QStringLiteral("Clipvane starting")) == 3; }));
    ::kill(static_cast<pid_t>(run.host.processId()), SIGTERM);
    QVERIFY(run.host.waitForFinished(10000));
    QCOMPARE(run.log().count(QStringLiteral("route to offer")), 1);
}

// Each file under fonts/ and stickers/ with its size and modification time.
// Size, modification time and status-change time of every copied font and sticker: a copy that is
// written again is a new file, with a new status-change time even when it gets the same stamp.
static QMap<QString, QList<QVariant>> extractedFiles(const QString& support) {
    QMap<QString, QList<QVariant>> files;
    for (const QString& folder : {QStringLiteral("/fonts"), QStringLiteral("/stickers")}) {
        QDirIterator it(support + folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            files.insert(info.absoluteFilePath(), {info.size(), info.lastModified(), info.metadataChangeTime()});
        }
    }
    return files;
}

void TestHost::secondStartWritesNoFontsOrStickers() {
    Run run;
    // The fonts and stickers are copied after the first frame; the start says when.
    const QRegularExpression inPlace(QStringLiteral("built-in fonts and stickers in place"));
    run.start();
    QVERIFY2(run.waitForLog(inPlace), qPrintable(run.log()));
    ::kill(static_cast<pid_t>(run.host.processId()), SIGTERM);
    QVERIFY(run.host.waitForFinished(10000));
    const auto first = extractedFiles(run.support());
    QCOMPARE(QDir(run.support() + QStringLiteral("/fonts/bundled")).entryList({QStringLiteral("*.ttf")}, QDir::Files).size(), 40);
    QCOMPARE(QDir(run.support() + QStringLiteral("/stickers/twemoji")).entryList({QStringLiteral("*.png")}, QDir::Files).size(), 62);
    // Each copy carries its asset's time.
    const QString assets = binaryDir() + QStringLiteral("/data/assets");
    QCOMPARE(QFileInfo(run.support() + QStringLiteral("/fonts/bundled/Anton-400.ttf")).lastModified(),
             QFileInfo(assets + QStringLiteral("/fonts/Anton-400.ttf")).lastModified());
    // A copy written again from here on would show: the file system's clock has moved past the
    // status-change time of every copy, as a file written now tells.
    QDateTime latest;
    for (const QList<QVariant>& stamps : first) latest = std::max(latest, stamps.at(2).toDateTime());
    const QString probe = run.home.filePath(QStringLiteral("clock-probe"));
    const auto writtenLater = [&] {
        QFile file(probe);
        if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1) return false;
        file.close();
        return QFileInfo(probe).metadataChangeTime() > latest;
    };
    QElapsedTimer clock;
    clock.start();
    while (!writtenLater() && clock.elapsed() < 10000 * testSlowdown()) QTest::qWait(2);
    QVERIFY2(writtenLater(), "the file system's clock did not move past the copies' times");

    run.start();
    QVERIFY(run.waitFor([](const QString& text) { return text.count(QStringLiteral("built-in fonts and stickers in place")) == 2; }));
    ::kill(static_cast<pid_t>(run.host.processId()), SIGTERM);
    QVERIFY(run.host.waitForFinished(10000));
    QCOMPARE(extractedFiles(run.support()), first);
}

void TestHost::firstStartCreatesTheDatabase() {
    Run run;
    run.start();
    QVERIFY(run.waitForLog(startLine(run.support())));
    const QString file = run.support() + QStringLiteral("/cutloom.sqlite");
    // The first-run language stage stores its proposal under `locale`: the shell's settings reach the
    // table through the settings store.
    QElapsedTimer timer;
    timer.start();
    while (queryFile(file, "SELECT value FROM settings WHERE key = 'locale'").isEmpty() && timer.elapsed() < 10000) {
        run.host.waitForFinished(50);
    }
    QCOMPARE(run.host.state(), QProcess::Running);
    QCOMPARE(queryFile(file, "SELECT value FROM settings WHERE key = 'locale'"), (QList<QStringList>{{"id"}}));
    QCOMPARE(queryFile(file, "PRAGMA user_version"), (QList<QStringList>{{"6"}}));
    QCOMPARE(queryFile(file, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
             (QList<QStringList>{{"audio_library"}, {"exports"}, {"generations"}, {"media_assets"}, {"projects"},
                                 {"reel_segments"}, {"reels"}, {"schedules"}, {"settings"}, {"templates"},
                                 {"transcripts"}}));
    ::kill(static_cast<pid_t>(run.host.processId()), SIGTERM);
    QVERIFY(run.host.waitForFinished(10000));
    QCOMPARE(run.host.exitCode(), 0);
}

void TestHost::unopenableDatabaseEndsStartUp() {
    Run run;
    // A folder where the database file belongs: SQLite cannot open it.
    QVERIFY(QDir().mkpath(run.support() + QStringLiteral("/cutloom.sqlite/x")));
    run.channels = QProcess::SeparateChannels;
    run.start();
    QVERIFY(run.host.waitForFinished(15000));
    QCOMPARE(run.host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.host.exitCode(), 1);
    QVERIFY2(QString::fromUtf8(run.host.readAllStandardError()).contains(QStringLiteral("Clipvane cannot start: ")),
             qPrintable(run.log()));
    QVERIFY2(run.log().contains(QStringLiteral("SEVERE  Uncaught: ")), qPrintable(run.log()));
    QVERIFY(QFileInfo(run.support() + QStringLiteral("/logs/last_error.txt")).isFile());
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

namespace {
// Ends a running host the normal way and checks it went.
bool terminate(QProcess& host) {
    ::kill(static_cast<pid_t>(host.processId()), SIGTERM);
    return host.waitForFinished(10000) && host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0;
}

QStringList supportEntries(const QString& support) {
    return QDir(support).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}
}  // namespace

void TestHost::corruptDatabaseIsNamedAndNothingIsLeft() {
    Run run;
    run.channels = QProcess::SeparateChannels;
    // A French system (the notice speaks the system's language: the settings cannot be read).
    run.localeName = QStringLiteral("fr_FR.UTF-8");
    run.timeZone = QStringLiteral("Europe/Paris");
    QByteArray garbage;
    for (int i = 0; i < 256; ++i) {
        garbage += "this is not an SQLite database\n";
    }
    const QString file = run.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/cutloom.sqlite"), garbage);
    run.start();
    QVERIFY(run.host.waitForFinished(15000));
    QCOMPARE(run.host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.host.exitCode(), 1);

    const QString errors = QString::fromUtf8(run.host.readAllStandardError());
    const auto fr = cutloom::lookupAppLocalizations(QStringLiteral("fr"));
    QVERIFY2(errors.contains(QStringLiteral("Clipvane cannot start: ") + fr->startupDatabaseUnusable(file)), qPrintable(errors));
    QVERIFY2(errors.contains(fr->startupReasonDamaged()), qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("file is not a database")), qPrintable(errors));
    QVERIFY2(run.log().contains(QStringLiteral("SEVERE  Uncaught: ")), qPrintable(run.log()));
    // The damaged file is the user's: left exactly as it was. The start left no lock (the next start
    // must not report a crash) and no socket.
    QCOMPARE(run.home.readFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/cutloom.sqlite")), garbage);
    const QStringList left = supportEntries(run.support());
    QVERIFY2(!left.contains(QStringLiteral("session.lock")), qPrintable(left.join(QLatin1Char(' '))));
    QVERIFY2(!left.contains(QStringLiteral("cutloom.socket")), qPrintable(left.join(QLatin1Char(' '))));
    QVERIFY2(!left.contains(QStringLiteral("cutloom.sqlite-journal")), qPrintable(left.join(QLatin1Char(' '))));
}

// A support folder that cannot take files, made inside a private user and mount namespace: a
// read-only bind mount of the folder, or a tiny file system that is already full. The listing of
// the folder is taken inside the namespace, once the program has ended.
void TestHost::unusableSupportFolderIsNamed_data() {
    QTest::addColumn<QString>("mount");
    QTest::addColumn<QString>("language");  // the system's: locale and time zone
    QTest::addColumn<QString>("localeName");
    QTest::addColumn<QString>("timeZone");
    QTest::addColumn<int>("reason");
    QTest::addColumn<QStringList>("expectedEntries");  // "*": anything but what the start must not leave
    QTest::newRow("read-only") << QStringLiteral("mount --bind \"$support\" \"$support\" && mount -o remount,bind,ro \"$support\"")
                               << QStringLiteral("es") << QStringLiteral("es_ES.UTF-8") << QStringLiteral("Europe/Madrid") << 0
                               << QStringList{};
    QTest::newRow("full") << QStringLiteral("mount -t tmpfs -o size=64k tmpfs \"$support\" && "
                                            "{ dd if=/dev/zero of=\"$support/filler\" bs=4k 2>/dev/null || true; }")
                          << QStringLiteral("id") << QStringLiteral("C.UTF-8") << QStringLiteral("Asia/Jakarta") << 1
                          << QStringList{QStringLiteral("filler")};
    // Room for the folder check, the log and the lock, not for the database: the file the start
    // began must go again.
    QTest::newRow("nearly full") << QStringLiteral("mount -t tmpfs -o size=64k tmpfs \"$support\" && "
                                                   "dd if=/dev/zero of=\"$support/filler\" bs=4k count=12 2>/dev/null")
                                 << QStringLiteral("nl") << QStringLiteral("nl_NL.UTF-8") << QStringLiteral("Europe/Amsterdam") << 2
                                 << QStringList{QStringLiteral("*")};
}

void TestHost::unusableSupportFolderIsNamed() {
    QFETCH(QString, mount);
    QFETCH(QString, language);
    QFETCH(QString, localeName);
    QFETCH(QString, timeZone);
    QFETCH(int, reason);
    QFETCH(QStringList, expectedEntries);
    {
        QProcess probe;
        probe.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")});
        if (!probe.waitForFinished(5000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
            QSKIP("needs user and mount namespaces (unshare -rm) to make a read-only or full folder");
        }
    }
    Run run;
    run.localeName = localeName;
    run.timeZone = timeZone;
    QVERIFY(QDir().mkpath(run.support()));
    const QString listing = run.home.filePath(QStringLiteral("listing.txt"));
    const QString script = QStringLiteral("set -e; support=\"$1\"; listing=\"$2\"; shift 2; ") + mount +
                           QStringLiteral("; set +e; \"$@\"; rc=$?; ls -A \"$support\" > \"$listing\"; exit $rc");
    QProcess host;
    host.setProcessEnvironment(run.environment());
    host.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                           QStringLiteral("sh"), run.support(), listing, hostExe(), QStringLiteral("--hidden")});
    QVERIFY(host.waitForFinished(15000));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 1);

    const QString errors = QString::fromUtf8(host.readAllStandardError());
    const auto l10n = cutloom::lookupAppLocalizations(language);
    const QString what = reason == 2 ? l10n->startupDatabaseUnusable(run.support() + QStringLiteral("/cutloom.sqlite"))
                                     : l10n->startupFolderUnusable(run.support());
    QVERIFY2(errors.contains(QStringLiteral("Clipvane cannot start: ") + what), qPrintable(errors));
    const QString why = reason == 0 ? l10n->startupReasonReadOnly() : l10n->startupReasonDiskFull();
    QVERIFY2(errors.contains(why), qPrintable(errors));
    QFile list(listing);
    QVERIFY(list.open(QIODevice::ReadOnly));
    const QStringList entries = QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (expectedEntries != QStringList{QStringLiteral("*")}) {
        // Nothing of the failed start: no lock, no database, no socket, no log folder, no probe file.
        QCOMPARE(entries, expectedEntries);
    }
    for (const QString& entry : entries) {
        QVERIFY2(!entry.startsWith(QLatin1String("session.lock")) && !entry.startsWith(QLatin1String("cutloom.s")) &&
                     !entry.startsWith(QLatin1String(".write-check")),
                 qPrintable(entries.join(QLatin1Char(' '))));
    }
}

void TestHost::secondStartHandsOverToTheRunningCopy() {
    Run run;
    run.start();
    QVERIFY(run.waitForLog(startLine(run.support())));
    const QByteArray lock = run.home.readFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/session.lock"));

    QString errors;
    QCOMPARE(run.startAnother({}, &errors), 0);
    QVERIFY2(run.waitForLog(QRegularExpression(QStringLiteral("INFO    main: another start handed over its arguments\\n"))),
             qPrintable(run.log()));
    QCOMPARE(run.startAnother({QStringLiteral("--hidden")}), 0);
    QVERIFY(run.waitForLog(QRegularExpression(QStringLiteral("INFO    main: another start handed over its arguments: --hidden\\n"))));

    // One running copy: the later starts did not start, did not touch the lock, and were logged as
    // handed over.
    QCOMPARE(run.host.state(), QProcess::Running);
    QCOMPARE(run.log().count(QStringLiteral("Clipvane starting")), 1);
    QCOMPARE(run.log().count(QStringLiteral("Clipvane is already running; this start was handed over to it")), 2);
    QCOMPARE(run.home.readFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/session.lock")), lock);
    QVERIFY2(!errors.contains(QStringLiteral("cannot start")), qPrintable(errors));

    QVERIFY2(terminate(run.host), qPrintable(run.log().right(900)));
    // A clean end closes the socket: the next start runs on its own.
    QVERIFY(!QFileInfo::exists(run.support() + QStringLiteral("/cutloom.socket")));
    run.start();
    QVERIFY(run.waitFor([](const QString& text) { return text.count(QStringLiteral("Clipvane starting")) == 2; }));
    QVERIFY2(terminate(run.host), qPrintable(run.log().right(900)));
}

void TestHost::startAfterACrashTakesOverTheSocket() {
    Run run;
    run.start();
    QVERIFY(run.waitForLog(startLine(run.support())));
    ::kill(static_cast<pid_t>(run.host.processId()), SIGKILL);
    QVERIFY(run.host.waitForFinished(10000));
    // The killed run could not close its socket.
    QVERIFY(QFileInfo(run.support() + QStringLiteral("/cutloom.socket")).exists());

    run.start();
    QVERIFY2(run.waitFor([](const QString& text) { return text.count(QStringLiteral("Clipvane starting")) == 2; }),
             qPrintable(run.log()));
    QCOMPARE(run.host.state(), QProcess::Running);
    // It is the running copy now: the next start hands over to it.
    QCOMPARE(run.startAnother({}), 0);
    QVERIFY(run.waitForLog(QRegularExpression(QStringLiteral("main: another start handed over its arguments\\n"))));
    QCOMPARE(run.log().count(QStringLiteral("Clipvane starting")), 2);
    QVERIFY(terminate(run.host));
}

namespace {
// Every file and folder under `root`, hidden ones included.
QStringList entriesUnder(const QString& root) {
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        entries.append(it.next());
    }
    return entries;
}
}  // namespace

void TestHost::versionAndHelpAnswerWithoutStarting_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expectedLines");
    const QStringList version{QStringLiteral("Clipvane " CUTLOOM_VERSION_TEXT)};
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << version;
    QTest::newRow("version after --hidden") << QStringList{QStringLiteral("--hidden"), QStringLiteral("--version")}
                                            << version;
    QTest::newRow("help") << QStringList{QStringLiteral("--help")}
                          << QStringList{QStringLiteral("Usage: cutloom [--hidden]"), QStringLiteral("  --hidden "),
                                         QStringLiteral("  --version "), QStringLiteral("  --help ")};
}

void TestHost::versionAndHelpAnswerWithoutStarting() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expectedLines);
    Run run;
    run.channels = QProcess::SeparateChannels;
    // No display at all: an answer that needed a window would fail to start.
    QProcessEnvironment env = run.environment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    run.host.setProcessEnvironment(env);
    run.host.setProcessChannelMode(run.channels);
    run.host.start(hostExe(), arguments);
    QVERIFY(run.host.waitForFinished(20000));
    const QString out = QString::fromUtf8(run.host.readAllStandardOutput());
    const QString err = QString::fromUtf8(run.host.readAllStandardError());
    QCOMPARE(run.host.exitStatus(), QProcess::NormalExit);
    QVERIFY2(run.host.exitCode() == 0, qPrintable(err));
    QVERIFY2(err.isEmpty(), qPrintable(err));
    for (const QString& line : expectedLines) {
        QVERIFY2(out.contains(line), qPrintable(out));
    }
    QVERIFY(out.endsWith(QLatin1Char('\n')));
    // Nothing written: no log, lock, socket, database or settings under the fresh HOME.
    QCOMPARE(entriesUnder(run.home.path()), QStringList());
}

void TestHost::versionBesideARunningCopyDoesNotHandOver() {
    Run run;
    run.start();
    QVERIFY(run.waitForLog(startLine(run.support())));
    QProcess other;
    other.setProcessEnvironment(run.environment());
    other.start(hostExe(), {QStringLiteral("--version")});
    QVERIFY(other.waitForFinished(20000));
    QCOMPARE(other.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(other.readAllStandardOutput()), QStringLiteral("Clipvane " CUTLOOM_VERSION_TEXT "\n"));
    // A start that handed over would be logged by the running copy; round-trip a real hand-over
    // after it so the log is known to be up to date when it is read.
    QCOMPARE(run.startAnother({}), 0);
    QVERIFY(run.waitForLog(QRegularExpression(QStringLiteral("main: another start handed over its arguments\n"))));
    QCOMPARE(run.log().count(QStringLiteral("another start handed over")), 1);
    QVERIFY2(!run.log().contains(QStringLiteral("--version")), qPrintable(run.log()));
    QVERIFY2(terminate(run.host), qPrintable(run.log().right(900)));
}

CUTLOOM_TEST_MAIN(TestHost)
#include "tst_host.moc"
