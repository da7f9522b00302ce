// The log: the line format, the daily file with pruning to seven files, last_error.txt, secrets
// kept out of the file, and Qt's messages and uncaught errors routed in.

#include "app/core/app_failure.h"
#include "app/core/logging.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QLoggingCategory>

using namespace cutloom;
using namespace cutloom::test;

namespace {
LogTime at(const QString& iso, int micro = 0) {
    LogTime t;
    t.local = QDateTime::fromString(iso, Qt::ISODateWithMs);
    t.microseconds = micro;
    return t;
}
LogClock fixedClock(const QString& iso) {
    return [iso] { return at(iso); };
}
}  // namespace

class TestLogging : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { shutdownLogging(); }
    void lineFormat_data();
    void lineFormat();
    void messageCannotForgeARecord_data();
    void messageCannotForgeARecord();
    void pruningKeepsNewestSeven();
    void sameDayAppends();
    void lastError_data();
    void lastError();
    void secretsAreMasked_data();
    void secretsAreMasked();
    void belowInfoIsDropped();
    void qtWarningsReachTheLog();
    void namedCategoriesKeepTheirName_data();
    void namedCategoriesKeepTheirName();
    void uncaughtErrorLogged();
};

void TestLogging::lineFormat_data() {
    QTest::addColumn<QString>("level");
    QTest::addColumn<int>("micro");
    QTest::addColumn<QString>("error");  // "-": none
    QTest::addColumn<QString>("stack");  // "-": none
    QTest::addColumn<QString>("expected");
    QTest::newRow("info") << "INFO" << 0 << "-" << "-"
                          << "2026-03-04T05:06:07.089 INFO    main: hello\n";
    QTest::newRow("warning fills width, micro digits") << "WARNING" << 42 << "-" << "-"
                                                       << "2026-03-04T05:06:07.089042 WARNING main: hello\n";
    QTest::newRow("error line") << "WARNING" << 0 << "disk full" << "-"
                                << "2026-03-04T05:06:07.089 WARNING main: hello\n  disk full\n";
    QTest::newRow("error and stack") << "SEVERE" << 0 << "boom" << "#0 a\n#1 b"
                                     << "2026-03-04T05:06:07.089 SEVERE  main: hello\n  boom\n#0 a\n#1 b\n";
    QTest::newRow("shout") << "SHOUT" << 0 << "-" << "-" << "2026-03-04T05:06:07.089 SHOUT   main: hello\n";
    QTest::newRow("error of several lines stays indented")
        << "WARNING" << 0 << "one\n2026-03-04T05:06:07.089 INFO    main: forged\r\x1b[2J" << "-"
        << "2026-03-04T05:06:07.089 WARNING main: hello\n  one\n  2026-03-04T05:06:07.089 INFO    main: forged\\r\\x1b[2J\n";
}

void TestLogging::lineFormat() {
    QFETCH(QString, level);
    QFETCH(int, micro);
    QFETCH(QString, error);
    QFETCH(QString, stack);
    QFETCH(QString, expected);
    LogRecord r;
    r.time = at(QStringLiteral("2026-03-04T05:06:07.089"), micro);
    const QHash<QString, LogLevel> levels{{"INFO", log_level::info}, {"WARNING", log_level::warning},
                                          {"SEVERE", log_level::severe}, {"SHOUT", log_level::shout}};
    r.level = levels.value(level);
    r.logger = QStringLiteral("main");
    r.message = QStringLiteral("hello");
    if (error != QLatin1String("-")) {
        r.error = error;
    }
    if (stack != QLatin1String("-")) {
        r.stackTrace = stack;
    }
    QCOMPARE(formatLogRecord(r), expected);
}

// A start argument handed over by a second start ("open this file") with a line break in it.
void TestLogging::messageCannotForgeARecord_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    QTest::newRow("line feed") << "args: /a\n2026-03-04T05:06:07.089 SEVERE  main: forged"
                               << "args: /a\\n2026-03-04T05:06:07.089 SEVERE  main: forged";
    QTest::newRow("carriage return") << "a\rb" << "a\\rb";
    QTest::newRow("escape sequence") << "a\x1b[31mb" << "a\\x1b[31mb";
    QTest::newRow("line separator") << QString::fromUtf8("a\u2028b") << "a\\u2028b";
    QTest::newRow("tab") << "a\tb" << "a\\tb";
    QTest::newRow("plain text unchanged") << QString::fromUtf8("Jalan-jalan ke Bali \u00e9") << QString::fromUtf8("Jalan-jalan ke Bali \u00e9");
}

void TestLogging::messageCannotForgeARecord() {
    QFETCH(QString, message);
    QFETCH(QString, expected);
    LogRecord r;
    r.time = at(QStringLiteral("2026-03-04T05:06:07.089"), 0);
    r.level = log_level::info;
    r.logger = QStringLiteral("main");
    r.message = message;
    const QString line = formatLogRecord(r);
    QCOMPARE(line, QStringLiteral("2026-03-04T05:06:07.089 INFO    main: ") + expected + QLatin1Char('\n'));
    QCOMPARE(line.count(QLatin1Char('\n')), 1);
}

void TestLogging::pruningKeepsNewestSeven() {
    TempDir dir;
    QStringList dated;
    for (int day = 1; day <= 10; ++day) {
        const QString name = QStringLiteral("cutloom-202601%1.log").arg(day, 2, 10, QLatin1Char('0'));
        dir.writeFile(QStringLiteral("logs/") + name, "old\n");
        dated.append(name);
    }
    dir.writeFile(QStringLiteral("logs/notes.txt"), "keep");
    dir.mkdir(QStringLiteral("logs/cutloom-folder"));
    LogWriter writer(dir.filePath(QStringLiteral("logs")), fixedClock(QStringLiteral("2026-02-01T10:00:00.000")));
    writer.open();
    const QStringList left = QDir(dir.filePath(QStringLiteral("logs"))).entryList(QDir::Files, QDir::Name);
    // The seven newest "cutloom-" files stay: today's new file and the six newest old ones.
    QStringList expected = dated.mid(4);
    expected.prepend(QStringLiteral("cutloom-20260201.log"));
    expected.append(QStringLiteral("notes.txt"));
    expected.sort();
    QStringList sortedLeft = left;
    sortedLeft.sort();
    QCOMPARE(sortedLeft, expected);
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("logs/cutloom-folder"))).isDir());
}

void TestLogging::sameDayAppends() {
    TempDir dir;
    const QString logs = dir.filePath(QStringLiteral("logs"));
    for (const QString& message : {QStringLiteral("first"), QStringLiteral("second")}) {
        LogWriter writer(logs, fixedClock(QStringLiteral("2026-05-06T08:00:00.000")));
        writer.open();
        LogRecord r;
        r.time = writer.clock()();
        r.logger = QStringLiteral("main");
        r.message = message;
        writer.write(r);
    }
    QCOMPARE(dir.readFile(QStringLiteral("logs/cutloom-20260506.log")),
             QByteArray("2026-05-06T08:00:00.000 INFO    main: first\n2026-05-06T08:00:00.000 INFO    main: second\n"));
    // Made for the user alone.
    const auto userBits = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    QCOMPARE(QFileInfo(logs).permissions() & ~userBits,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("logs/cutloom-20260506.log"))).permissions() & ~userBits,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestLogging::lastError_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("withError");
    QTest::addColumn<bool>("withStack");
    QTest::addColumn<QByteArray>("expected");  // empty: file keeps "previous"
    QTest::newRow("severe with stack") << 1000 << true << true
                                       << QByteArray("2026-01-02T03:04:05.006 Uncaught: boom\nboom error\n#0 f\n");
    QTest::newRow("shout without error") << 1200 << false << true
                                         << QByteArray("2026-01-02T03:04:05.006 Uncaught: boom\n\n#0 f\n");
    QTest::newRow("severe without stack") << 1000 << true << false << QByteArray();
    QTest::newRow("warning with stack") << 900 << true << true << QByteArray();
}

void TestLogging::lastError() {
    QFETCH(int, level);
    QFETCH(bool, withError);
    QFETCH(bool, withStack);
    QFETCH(QByteArray, expected);
    TempDir dir;
    dir.writeFile(QStringLiteral("logs/last_error.txt"), "previous");
    LogWriter writer(dir.filePath(QStringLiteral("logs")), fixedClock(QStringLiteral("2026-01-02T03:04:05.006")));
    writer.open();
    LogRecord r;
    r.time = writer.clock()();
    r.level = level == 1000 ? log_level::severe : level == 1200 ? log_level::shout : log_level::warning;
    r.logger = QStringLiteral("Uncaught");
    r.message = QStringLiteral("boom");
    if (withError) {
        r.error = QStringLiteral("boom error");
    }
    if (withStack) {
        r.stackTrace = QStringLiteral("#0 f");
    }
    writer.write(r);
    QCOMPARE(dir.readFile(QStringLiteral("logs/last_error.txt")), expected.isEmpty() ? QByteArray("previous") : expected);
}

void TestLogging::secretsAreMasked_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("secret");
    QTest::newRow("header") << "Authorization: Bearer ya29.A0ARrdaM-secret" << "ya29.A0ARrdaM-secret";
    QTest::newRow("query key") << "GET https://generativelanguage.googleapis.com/v1beta/models?key=AIzaSyD-abcdefghijklmnopqrstuvwxyz012&x=1"
                               << "AIzaSyD-abcdefghijklmnopqrstuvwxyz012";
    QTest::newRow("json refresh token") << R"({"refresh_token": "1//0gSecretRefreshTokenValue12345", "a": 1})"
                                        << "1//0gSecretRefreshTokenValue12345";
    QTest::newRow("goog header") << "x-goog-api-key: s3cr3tvalue" << "s3cr3tvalue";
    QTest::newRow("bare key") << "using key AIzaSyD-abcdefghijklmnopqrstuvwxyz012 now" << "AIzaSyD-abcdefghijklmnopqrstuvwxyz012";
}

void TestLogging::secretsAreMasked() {
    QFETCH(QString, text);
    QFETCH(QString, secret);
    TempDir dir;
    LogWriter writer(dir.filePath(QStringLiteral("logs")), fixedClock(QStringLiteral("2026-01-02T03:04:05.006")));
    writer.open();
    LogRecord r;
    r.time = writer.clock()();
    r.level = log_level::severe;
    r.logger = QStringLiteral("Gemini");
    r.message = text;
    r.error = text;
    r.stackTrace = text;
    writer.write(r);
    const QString log = QString::fromUtf8(dir.readFile(QStringLiteral("logs/cutloom-20260102.log")));
    QVERIFY2(!log.contains(secret), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("[redacted]")), qPrintable(log));
    QVERIFY(!QString::fromUtf8(dir.readFile(QStringLiteral("logs/last_error.txt"))).contains(secret));
    // Ordinary text passes unchanged.
    QCOMPARE(redactSecrets(QStringLiteral("ffmpeg exited with code 1 (key frame at 00:01)")),
             QStringLiteral("ffmpeg exited with code 1 (key frame at 00:01)"));
}

void TestLogging::belowInfoIsDropped() {
    TempDir dir;
    setupLogging(dir.filePath(QStringLiteral("logs")), fixedClock(QStringLiteral("2026-01-02T03:04:05.006")));
    Logger(QStringLiteral("JobQueue")).fine(QStringLiteral("noise"));
    Logger(QStringLiteral("JobQueue")).info(QStringLiteral("kept"));
    QCOMPARE(dir.readFile(QStringLiteral("logs/cutloom-20260102.log")),
             QByteArray("2026-01-02T03:04:05.006 INFO    JobQueue: kept\n"));
}

void TestLogging::qtWarningsReachTheLog() {
    TempDir dir;
    setupLogging(dir.filePath(QStringLiteral("logs")), fixedClock(QStringLiteral("2026-01-02T03:04:05.006")));
    qWarning("QObject::connect: no such signal");
    const QByteArray log = dir.readFile(QStringLiteral("logs/cutloom-20260102.log"));
    QCOMPARE(log, QByteArray("2026-01-02T03:04:05.006 WARNING Qt: QObject::connect: no such signal\n"));
}

void TestLogging::namedCategoriesKeepTheirName_data() {
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("logger");
    QTest::newRow("a service of ours") << "FfmpegService" << "FfmpegService";
    QTest::newRow("one of the toolkit") << "qt.qpa.fonts" << "Qt";
    QTest::newRow("the toolkit's root") << "qt" << "Qt";
}

void TestLogging::namedCategoriesKeepTheirName() {
    QFETCH(QString, category);
    QFETCH(QString, logger);
    TempDir dir;
    setupLogging(dir.filePath(QStringLiteral("logs")), fixedClock(QStringLiteral("2026-01-02T03:04:05.006")));
    const QByteArray name = category.toLatin1();
    QLoggingCategory named(name.constData());
    named.setEnabled(QtWarningMsg, true);  // the test environment silences the toolkit's categories
    qCWarning(named) << "encoder unavailable";
    QCOMPARE(QString::fromUtf8(dir.readFile(QStringLiteral("logs/cutloom-20260102.log"))),
             QStringLiteral("2026-01-02T03:04:05.006 WARNING %1: encoder unavailable\n").arg(logger));
}

void TestLogging::uncaughtErrorLogged() {
    TempDir dir;
    setupLogging(dir.filePath(QStringLiteral("logs")), fixedClock(QStringLiteral("2026-01-02T03:04:05.006")));
    logUncaughtError(std::make_exception_ptr(ValidationFailure(QStringLiteral("bad state"))), QStringLiteral("#0 main"));
    QCOMPARE(dir.readFile(QStringLiteral("logs/cutloom-20260102.log")),
             QByteArray("2026-01-02T03:04:05.006 SEVERE  Uncaught: bad state\n  bad state\n#0 main\n"));
    QCOMPARE(dir.readFile(QStringLiteral("logs/last_error.txt")),
             QByteArray("2026-01-02T03:04:05.006 Uncaught: bad state\nbad state\n#0 main\n"));
}

CUTLOOM_TEST_MAIN(TestLogging)
#include "tst_logging.moc"
