// The host program run as a user would, with a private HOME: it must find and start the app library
// next to itself (refusing clearly when it cannot), write the start line to the day's log, keep the
// newest seven log files, hold session.lock while it runs, end on SIGTERM / SIGINT through the normal
// quit path with exit code 0, and offer the last route after being killed.

#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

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
};

namespace {
QString hostExe() { return QStringLiteral(CUTLOOM_HOST_EXE); }

struct Run {
    TempDir home;
    QProcess host;
    QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel;
    QString support() const { return home.filePath(QStringLiteral(".local/share/Velmora Digital/Clipvane")); }
    QString logFile() const {
        return support() + QStringLiteral("/logs/cutloom-") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
               QStringLiteral(".log");
    }
    QString log() const {
        QFile f(logFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    void start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        host.setProcessEnvironment(env);
        host.setProcessChannelMode(channels);
        host.start(hostExe(), {QStringLiteral("--hidden")});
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
static QMap<QString, QPair<qint64, QDateTime>> extractedFiles(const QString& support) {
    QMap<QString, QPair<qint64, QDateTime>> files;
    for (const QString& folder : {QStringLiteral("/fonts"), QStringLiteral("/stickers")}) {
        QDirIterator it(support + folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            files.insert(info.absoluteFilePath(), {info.size(), info.lastModified()});
        }
    }
    return files;
}

void TestHost::secondStartWritesNoFontsOrStickers() {
    Run run;
    // The start has passed the font and sticker steps once the update step has spoken.
    const QRegularExpression updateStep(QStringLiteral("Updater: auto update unavailable"));
    run.start();
    QVERIFY2(run.waitForLog(updateStep), qPrintable(run.log()));
    ::kill(static_cast<pid_t>(run.host.processId()), SIGTERM);
    QVERIFY(run.host.waitForFinished(10000));
    const auto first = extractedFiles(run.support());
    QCOMPARE(QDir(run.support() + QStringLiteral("/fonts/bundled")).entryList({QStringLiteral("*.ttf")}, QDir::Files).size(), 40);
    QCOMPARE(QDir(run.support() + QStringLiteral("/stickers/twemoji")).entryList({QStringLiteral("*.png")}, QDir::Files).size(), 62);
    // Backdate every file, so that any rewrite would show in its time.
    const QDateTime old(QDate(2001, 1, 1), QTime(12, 0));
    for (auto it = first.cbegin(); it != first.cend(); ++it) {
        QFile f(it.key());
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    const auto backdated = extractedFiles(run.support());

    run.start();
    QVERIFY(run.waitFor([](const QString& text) { return text.count(QStringLiteral("auto update unavailable")) == 2; }));
    ::kill(static_cast<pid_t>(run.host.processId()), SIGTERM);
    QVERIFY(run.host.waitForFinished(10000));
    QCOMPARE(extractedFiles(run.support()), backdated);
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
    QCOMPARE(queryFile(file, "PRAGMA user_version"), (QList<QStringList>{{"4"}}));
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

CUTLOOM_TEST_MAIN(TestHost)
#include "tst_host.moc"
