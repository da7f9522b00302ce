// The tools' rules that the set-up screen shows: the stored path overrides, whether yt-dlp is up to
// date (the rule and the provider's object), and the text and bar of a running job.

#include "app/data/shell_settings.h"
#include "app/tools/job_queue.h"
#include "app/tools/setup_job_progress.h"
#include "app/tools/tool_providers.h"
#include "tests/support/future_wait.h"
#include "tests/support/test_environment.h"

#include <QLabel>
#include <QProgressBar>
#include <QPromise>
#include <QSignalSpy>

#include <cmath>

using namespace cutloom;
using namespace cutloom::test;

// Checks rules that turn tool state into what the user sees: overrides kept as one text setting,
// the yt-dlp version comparison, and a job's progress line. The last two are called first as plain
// functions and then through the object or widget that carries them, YtDlpUpToDate and
// SetupJobProgress, so both ways must agree. An empty optional means "not known", and the
// declarations here let such values travel in test columns.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<double>)

class TestToolRules : public QObject {
    Q_OBJECT
private slots:
    void overrides();
    void ytDlpUpToDateRule_data();
    void ytDlpUpToDateRule();
    void jobProgressText_data();
    void jobProgressText();
};

void TestToolRules::overrides() {
    ShellSettings settings({});
    // All overrides share one text setting, so each save is awaited before the next adds a line to
    // it or takes one away.
    QVERIFY(waitForFuture(saveToolOverride(settings, Tool::whisper, QString("/opt/w/whisper-cli"))));
    QVERIFY(waitForFuture(saveToolOverride(settings, Tool::ffmpeg, QString("/opt/f/ffmpeg"))));
    // Map order: the tools' own order, whatever the order of the writes.
    QCOMPARE(settings.value("binary_overrides"), QString("ffmpeg=/opt/f/ffmpeg\nwhisper=/opt/w/whisper-cli"));
    // An empty path removes the tool's line, as nullopt does below, and leaves the other tools'
    // lines alone.
    QVERIFY(waitForFuture(saveToolOverride(settings, Tool::ffmpeg, QString())));
    QCOMPARE(settings.value("binary_overrides"), QString("whisper=/opt/w/whisper-cli"));
    QVERIFY(waitForFuture(saveToolOverride(settings, Tool::whisper, std::nullopt)));
    // The last one cleared: the setting is gone.
    QVERIFY(!settings.value("binary_overrides").size());
}

void TestToolRules::ytDlpUpToDateRule_data() {
    QTest::addColumn<std::optional<QString>>("installed");
    QTest::addColumn<std::optional<QString>>("newest");
    QTest::addColumn<bool>("upToDate");
    using V = std::optional<QString>;
    QTest::newRow("both known, equal") << V("2024.08.06") << V("2024.08.06") << true;
    // Both sides are compared without surrounding white space, so a program's raw output can be
    // passed in.
    QTest::newRow("output with spaces and a newline") << V(" 2024.08.06\n") << V("2024.08.06") << true;
    QTest::newRow("older installed") << V("2023.03.04") << V("2024.08.06") << false;
    QTest::newRow("newest unknown") << V("2024.08.06") << V() << false;
    QTest::newRow("installed unknown") << V() << V("2024.08.06") << false;
    // Two unknown versions are equal as optionals, and so are two empty ones in the next row, yet
    // neither pair counts as up to date.
    QTest::newRow("neither known") << V() << V() << false;
    QTest::newRow("both empty") << V("") << V("") << false;
}

void TestToolRules::ytDlpUpToDateRule() {
    QFETCH(std::optional<QString>, installed);
    QFETCH(std::optional<QString>, newest);
    QFETCH(bool, upToDate);
    QCOMPARE(ytDlpUpToDate(installed, newest), upToDate);
    // The provider's object gives the same once both versions have answered, and false before.
    auto installedPromise = std::make_shared<QPromise<std::optional<QString>>>();
    auto newestPromise = std::make_shared<QPromise<std::optional<QString>>>();
    // The futures are handed over while their promises are running, so the object is built before
    // either version is known.
    installedPromise->start();
    newestPromise->start();
    YtDlpUpToDate value(installedPromise->future(), newestPromise->future());
    QSignalSpy changed(&value, &YtDlpUpToDate::changed);
    installedPromise->addResult(installed);
    installedPromise->finish();
    // wait() counts a signal that arrives while it runs, so the change has to come through the
    // event loop, not from inside finish().
    QVERIFY(changed.wait(1000));
    // One answer is not enough, even in the rows that end as true.
    QVERIFY(!value.value());
    newestPromise->addResult(newest);
    newestPromise->finish();
    // A second change is expected in every row, also where the value stays false, as with an older
    // installed version.
    QVERIFY(changed.wait(1000));
    QCOMPARE(value.value(), upToDate);
}

void TestToolRules::jobProgressText_data() {
    QTest::addColumn<std::optional<double>>("progress");
    QTest::addColumn<std::optional<QString>>("message");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("indeterminate");
    using P = std::optional<double>;
    using M = std::optional<QString>;
    // 0.426 is 42.6 percent and is shown rounded, as 43%.
    QTest::newRow("with a message") << P(0.426) << M("12 MB of 28 MB") << "43% · 12 MB of 28 MB" << false;
    QTest::newRow("without a message") << P(0.426) << M() << "43%" << false;
    // An empty message is treated like none, so no separator is left hanging after the percentage.
    QTest::newRow("empty message") << P(0.426) << M("") << "43%" << false;
    QTest::newRow("rounds half up") << P(0.995) << M() << "100%" << false;
    QTest::newRow("not started") << P(0.0) << M() << "0%" << false;
    // Without a progress value the message is dropped as well: "connecting" does not appear.
    QTest::newRow("unknown progress") << P() << M("connecting") << "…" << true;
}

void TestToolRules::jobProgressText() {
    QFETCH(std::optional<double>, progress);
    QFETCH(std::optional<QString>, message);
    QFETCH(QString, text);
    QFETCH(bool, indeterminate);
    JobSnapshot job;
    job.status = JobStatus::running;
    job.progress = progress;
    job.message = message;
    QCOMPARE(setupJobProgressText(job), text);
    SetupJobProgress line;
    line.setJob(job);
    QCOMPARE(line.textLabel()->text(), text);
    // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator, so a maximum of
    // 0 stands for unknown progress.
    QCOMPARE(line.bar()->maximum() == 0, indeterminate);
    // The bar counts in thousandths and moves more finely than the text: 0.426 sets it to 426
    // beside "43%". The row without a progress value is kept out, since the optional is read here
    // unchecked.
    if (!indeterminate) QCOMPARE(line.bar()->value(), int(std::lround(*progress * 1000)));
}

CUTLOOM_TEST_MAIN(TestToolRules)
#include "tst_tool_rules.moc"
