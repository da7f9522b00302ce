// The diagnostics report: the two version lines, the tail of the newest daily log (whatever its
// line breaks or broken bytes), the last error, masked secrets; and the backwards tail reader,
// which must give the same lines as splitting the whole text wherever its blocks happen to cut.

#include "app/core/bidi_text.h"
#include "app/core/diagnostics_report.h"
#include "app/core/file_failure.h"
#include "app/l10n/localizations.h"
#include "tests/support/language_probe.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <optional>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Whole reports are compared with literal text, which works because these fixed system values
// replace those of the running machine. The report rows write their files into a temporary logs
// folder and go through buildDiagnosticsReport, while the tail tests call readLogTail directly
// with small blocks and limits. The expected tail comes from splitLogLines over the whole text, so
// the two ways of splitting must agree. Failures are checked at both levels: an unreadable log
// must make the report throw, and a missing one must give a worded FileFailure.
const DiagnosticsSystem kSystem{QStringLiteral("linux"), QStringLiteral("Debian GNU/Linux 12 (bookworm)"),
                                QStringLiteral("Qt"), QStringLiteral("6.4.2")};
// The application version is written out here and again in withoutFolder, so both places have to
// follow a version change.
const QString kHead = QStringLiteral("Clipvane 1.0.1 linux Debian GNU/Linux 12 (bookworm)\nQt 6.4.2\n");

// Puts a break after every line, the last one included, whereas numberedRange joins its lines
// without a final one. Comparing the two therefore also checks that the last break adds no empty
// line to the tail.
QByteArray numberedLines(int count, const char* lineBreak = "\n") {
    QByteArray text;
    for (int i = 1; i <= count; ++i) {
        text += "line " + QByteArray::number(i) + lineBreak;
    }
    return text;
}

QString numberedRange(int first, int last) {
    QStringList lines;
    for (int i = first; i <= last; ++i) {
        lines << QStringLiteral("line %1").arg(i);
    }
    return lines.join(QLatin1Char('\n'));
}

using Files = QList<QPair<QString, QByteArray>>;

}  // namespace

// The alias is needed because the comma inside QPair would split the macro's argument in two. The
// macro must also stand outside any namespace.
Q_DECLARE_METATYPE(Files)

class TestDiagnosticsReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void report_data();
    void report();
    void withoutFolder();
    void unreadableLogFailsTheReport();
    void missingLogReadsInTheLanguage_data();
    void missingLogReadsInTheLanguage();
    void tailMatchesWholeSplit_data();
    void tailMatchesWholeSplit();
    void tailOfOneEndlessLineStopsAtTheLimit();
    void newestFirstOrder();
};

void TestDiagnosticsReport::report_data() {
    QTest::addColumn<Files>("files");
    QTest::addColumn<QString>("expected");
    const QString log = QStringLiteral("\n--- log (last 100 lines) ---\n");
    // The log tail ends without a break, so the first of these two ends its last line and the
    // second leaves an empty one.
    const QString err = QStringLiteral("\n\n--- last error (full stack trace) ---\n");

    QTest::newRow("37 lines: all of them") << Files{{"cutloom-20240102.log", numberedLines(37)}}
                                           << kHead + log + numberedRange(1, 37);
    // The tail holds 100 lines, so it starts at 250 - 100 + 1 = 151.
    QTest::newRow("250 lines: 151 to 250") << Files{{"cutloom-20240102.log", numberedLines(250)}}
                                           << kHead + log + numberedRange(151, 250);
    // other.log sorts after both daily logs by name, so picking simply the last file in the folder
    // would fail here.
    QTest::newRow("the newest day, other.log ignored")
        << Files{{"cutloom-20240101.log", "first day\n"}, {"cutloom-20240102.log", "second day\n"}, {"other.log", "x\n"}}
        << kHead + log + QStringLiteral("second day");
    QTest::newRow("only other files: no log section") << Files{{"other.log", "x\n"}} << kHead;
    // A lone CR, a CR LF pair and a lone LF each count as one break, and the empty line before d
    // is kept.
    QTest::newRow("carriage returns and CR LF")
        << Files{{"cutloom-20240102.log", "a\rb\r\nc\n\nd"}} << kHead + log + QStringLiteral("a\nb\nc\n\nd");
    QTest::newRow("CR LF over 250 lines") << Files{{"cutloom-20240102.log", numberedLines(250, "\r\n")}}
                                          << kHead + log + numberedRange(151, 250);
    // E2 82 opens a three-byte character that the line break cuts short. It becomes two
    // replacement characters, one per byte, and FF becomes one; the break itself must survive.
    QTest::newRow("a broken byte is replaced, not a failure")
        << Files{{"cutloom-20240102.log", "ok\ncut \xE2\x82\nnext\xFF\n"}}
        << kHead + log + QStringLiteral("ok\ncut \uFFFD\uFFFD\nnext\uFFFD");
    // Unlike the log tail, the last error keeps its closing line break.
    QTest::newRow("last error unchanged after the log")
        << Files{{"cutloom-20240102.log", "one\n"}, {"last_error.txt", "boom\n#0 main\n"}}
        << kHead + log + QStringLiteral("one") + err + QStringLiteral("boom\n#0 main\n");
    QTest::newRow("last error without any log") << Files{{"last_error.txt", "boom\n"}} << kHead + err + QStringLiteral("boom\n");
    // In the address only the value of key is masked, while in the header everything after the
    // name goes, the scheme word included. The text around them and the line break stay.
    QTest::newRow("secrets are masked")
        << Files{{"cutloom-20240102.log", "GET /x?key=AIzaSyA1234567890abcdefghijklmnop\n"},
                 {"last_error.txt", "Authorization: Bearer ya29.secret\n"}}
        << kHead + log + QStringLiteral("GET /x?key=[redacted]") + err + QStringLiteral("Authorization: [redacted]\n");
    QTest::newRow("an empty folder") << Files{} << kHead;
}

void TestDiagnosticsReport::report() {
    QFETCH(Files, files);
    QFETCH(QString, expected);
    TempDir dir;
    // Made explicitly because the row without files would otherwise test a missing folder instead
    // of an empty one.
    dir.mkdir(QStringLiteral("logs"));
    for (const auto& [name, content] : files) {
        dir.writeFile(QStringLiteral("logs/") + name, content);
    }
    QCOMPARE(buildDiagnosticsReport(dir.filePath(QStringLiteral("logs")), kSystem), expected);
}

void TestDiagnosticsReport::withoutFolder() {
    TempDir dir;
    QCOMPARE(buildDiagnosticsReport(std::nullopt, kSystem), kHead);
    QCOMPARE(buildDiagnosticsReport(dir.filePath(QStringLiteral("missing")), kSystem), kHead);
    // Without the second argument the report describes the real machine, so only the parts known
    // beforehand are compared. The prefix ties this test to Linux, and qVersion gives the Qt
    // version loaded at run time.
    const QString real = buildDiagnosticsReport(std::nullopt);
    QVERIFY2(real.startsWith(QStringLiteral("Clipvane 1.0.1 linux ")), qPrintable(real));
    QVERIFY(real.contains(QStringLiteral("\nQt ") + QString::fromLatin1(qVersion()) + QLatin1Char('\n')));
}

void TestDiagnosticsReport::unreadableLogFailsTheReport() {
    TempDir dir;
    const QString file = dir.writeFile(QStringLiteral("logs/cutloom-20240102.log"), "secret\n");
    QFile::setPermissions(file, QFileDevice::WriteOwner);
    QFile probe(file);
    // Permission bits do not stop a superuser from reading, so the test first tries the file
    // itself and skips where the failure cannot be produced.
    if (probe.open(QIODevice::ReadOnly)) {
        QSKIP("files stay readable for this user");
    }
    QVERIFY_THROWS_EXCEPTION(std::exception, buildDiagnosticsReport(dir.filePath(QStringLiteral("logs")), kSystem));
}

void TestDiagnosticsReport::missingLogReadsInTheLanguage_data() {
    QTest::addColumn<QString>("language");  // of the services, which word the failure
    QTest::newRow("ar") << "ar";
    QTest::newRow("fr") << "fr";
}

// A log that cannot be read is named by its file, with the system's reason in the chosen language
// and the exact path in the detail.
void TestDiagnosticsReport::missingLogReadsInTheLanguage() {
    QFETCH(QString, language);
    const auto l10n = lookupAppLocalizations(language);
    const cutloom::test::RunLanguage runLanguage(language);
    TempDir dir;
    const QString log = dir.filePath(QStringLiteral("logs/cutloom-20240102.log"));
    std::optional<FileFailure> failure;
    try {
        // Neither the folder nor the file was created, which is why the expected reason is "not
        // found". If nothing is thrown, the optional stays empty and the check after the catch
        // fails.
        readLogTail(log, 10);
    } catch (const FileFailure& f) {
        failure = f;
    }
    QVERIFY(failure);
    QCOMPARE(failure->message(), l10n->fileReadFailed(displayPath(QStringLiteral("cutloom-20240102.log")), l10n->fileReasonNotFound()));
    QVERIFY2(failure->detail() && failure->detail()->startsWith(QDir::toNativeSeparators(log) + QStringLiteral(": ")),
             qPrintable(failure->detail().value_or(QString())));
}

void TestDiagnosticsReport::tailMatchesWholeSplit_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("count");
    QTest::newRow("empty") << QByteArray() << 3;
    QTest::newRow("no break at the end") << QByteArray("a\nb\nc") << 2;
    QTest::newRow("break at the end") << QByteArray("a\nb\nc\n") << 2;
    QTest::newRow("empty lines") << QByteArray("\n\n\na\n\n") << 3;
    // Laid from the end of these 16 bytes, a block of 3 comes to start at byte 7, the LF after bb,
    // with its CR left for the next block. Treating the two halves as separate breaks would add an
    // empty line.
    QTest::newRow("CR LF cut by every block size") << QByteArray("aa\r\nbb\r\ncc\r\ndd\r\n") << 3;
    QTest::newRow("lone CRs") << QByteArray("a\r\rb\rc") << 3;
    QTest::newRow("fewer lines than asked") << QByteArray("x\ny") << 10;
    // Holds characters of two, three and four bytes. Decoding each small block on its own would
    // turn the cut ones into replacement characters.
    QTest::newRow("multi-byte characters cut by blocks") << QByteArray("\xC3\xA9t\xC3\xA9\n\xE2\x82\xAC\n\xF0\x9F\x8E\xAC!\n") << 2;
    QTest::newRow("broken bytes near the cut") << QByteArray("a\xE2\x82\nb\xFF\xFE\nc\x80\n") << 2;
}

void TestDiagnosticsReport::tailMatchesWholeSplit() {
    QFETCH(QByteArray, text);
    QFETCH(int, count);
    QStringList whole = splitLogLines(QString::fromUtf8(text));
    // For "a\nb\nc" and a count of 2 this starts at 3 - 2 = 1 and gives b and c. With 2 lines and
    // a count of 10 the start would be -8, so it is held at 0 and both lines are expected.
    const QStringList expected = whole.mid(std::max<qsizetype>(0, whole.size() - count));
    // The small sizes move the cuts through line breaks and characters, while 64 KiB takes each of
    // these texts in one block. Every round opens a new buffer, so no read position carries over.
    for (qint64 block : {1, 2, 3, 5, 64 * 1024}) {
        QBuffer device(&text);
        QVERIFY(device.open(QIODevice::ReadOnly));
        QCOMPARE(readLogTail(device, count, block), expected);
    }
}

void TestDiagnosticsReport::tailOfOneEndlessLineStopsAtTheLimit() {
    QByteArray text = "first\n" + QByteArray(5000, 'x') + "\nlast";
    QBuffer device(&text);
    QVERIFY(device.open(QIODevice::ReadOnly));
    // Stopped 1000 bytes from the end: the cut line is left out, the complete one stays.
    QCOMPARE(readLogTail(device, 100, 64, 1000), QStringList{QStringLiteral("last")});
    QByteArray single(5000, 'y');
    QBuffer one(&single);
    QVERIFY(one.open(QIODevice::ReadOnly));
    // Here the cut line is the only one, so its last 1000 bytes are kept rather than returning
    // nothing. Since 15 blocks of 64 make 960, the exact length also shows that the limit is not
    // rounded to whole blocks.
    QCOMPARE(readLogTail(one, 100, 64, 1000), QStringList{QString(1000, QLatin1Char('y'))});
}

void TestDiagnosticsReport::newestFirstOrder() {
    QFileInfoList files{QFileInfo(QStringLiteral("/l/cutloom-20240101.log")), QFileInfo(QStringLiteral("/l/cutloom-20241231.log")),
                        QFileInfo(QStringLiteral("/l/cutloom-20240615.log"))};
    // The dates are given out of order, so the comparison has to move files to pass.
    std::sort(files.begin(), files.end(), compareLogFilesNewestFirst);
    QCOMPARE(files.first().fileName(), QStringLiteral("cutloom-20241231.log"));
    QCOMPARE(files.last().fileName(), QStringLiteral("cutloom-20240101.log"));
    // The prefix of the file name is enough, without a date or an extension. In the next line the
    // prefix stands only in the folder's name, which must not count.
    QVERIFY(isAppLogFile(QFileInfo(QStringLiteral("/l/cutloom-x"))));
    QVERIFY(!isAppLogFile(QFileInfo(QStringLiteral("/cutloom-dir/other.log"))));
}

CUTLOOM_TEST_MAIN(TestDiagnosticsReport)
#include "tst_diagnostics_report.moc"
