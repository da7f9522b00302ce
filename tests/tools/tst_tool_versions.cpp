// Tool versions: each tool's probe on stand-in programs, none for a tool that is not found (no
// process started) or whose probe fails, and the family reading each tool once per locator.

#include "app/l10n/localizations.h"
#include "app/tools/tool_locator.h"
#include "app/tools/tool_versions.h"
#include "tests/support/fake_tool.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QFile>

using namespace cutloom;
using namespace cutloom::test;

// Runs real version probes against small shell scripts written to a temporary directory, so no
// installed tool is needed. A locator whose override names the script feeds either readToolVersion
// directly or a ToolVersionFamily, and the returned future is awaited before its value is
// compared. The data-driven test covers what a probe makes of a tool's output and exit code, while
// the other two cover a missing file and the family's cache. Declaring Tool as a metatype lets it
// be a test data column.
Q_DECLARE_METATYPE(Tool)

namespace {
std::shared_ptr<const ToolLocator> locatorWith(std::map<Tool, QString> overrides) {
    ToolLocator::Config c;
    c.overrides = std::move(overrides);
    // Checks the real file system, so an override naming a path that does not exist counts as not
    // found.
    c.exists = ToolLocator::fileExists;
    return std::make_shared<ToolLocator>(c);
}
}  // namespace

class TestToolVersions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void probeByTool_data();
    void probeByTool();
    void notFoundStartsNothing();
    void familyReadsOncePerLocator();
};

void TestToolVersions::probeByTool_data() {
    QTest::addColumn<Tool>("tool");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("version");  // null: none
    const auto id = lookupAppLocalizations(QStringLiteral("id"));
    // The script tests its first argument, so a probe passing the wrong flag gets no output and
    // fails the row. The second printed line must be dropped from the result.
    QTest::newRow("ffmpeg: first line of -version")
        << Tool::ffmpeg << "[ \"$1\" = -version ] && printf 'ffmpeg version 5.1\\nbuilt with gcc\\n'" << "ffmpeg version 5.1";
    QTest::newRow("ffprobe the same way") << Tool::ffprobe << "[ \"$1\" = -version ] && echo '  ffprobe version 5.1  '"
                                          << "ffprobe version 5.1";
    QTest::newRow("yt-dlp trimmed --version") << Tool::ytDlp << "[ \"$1\" = --version ] && echo ' 2024.01.01 '" << "2024.01.01";
    QTest::newRow("facetrack") << Tool::facetrack << "[ \"$1\" = --version ] && echo 'facetrack 1.0.0'" << "facetrack 1.0.0";
    QTest::newRow("segment") << Tool::segment << "[ \"$1\" = --version ] && echo 'segment 0.3'" << "segment 0.3";
    // Usage text on stderr with exit code 1 still counts as an answer here, and the expected value
    // is a localized text instead of anything the script printed.
    QTest::newRow("whisper answering") << Tool::whisper << "echo 'usage: whisper-cli [options]' >&2; exit 1"
                                       << id->whisperCliAvailable();
    QTest::newRow("a failing probe gives none") << Tool::ytDlp << "echo broken >&2; exit 3" << QString();
}

void TestToolVersions::probeByTool() {
    QFETCH(Tool, tool);
    QFETCH(QString, script);
    QFETCH(QString, version);
    TempDir dir;
    const QString exe = writeFakeTool(dir.path(), QStringLiteral("tool"), script);
    const auto locator = locatorWith({{tool, exe}});
    const std::optional<QString> got = await(readToolVersion(*locator, tool));
    // Tests for null, not empty: only a null QString in the row stands for no version.
    QCOMPARE(got, version.isNull() ? std::nullopt : std::optional<QString>(version));
}

void TestToolVersions::notFoundStartsNothing() {
    TempDir dir;
    const auto locator = locatorWith({{Tool::ffmpeg, dir.filePath(QStringLiteral("missing"))}});
    const auto read = readToolVersion(*locator, Tool::ffmpeg);
    // Answered at once, before any event loop turn: no process was started.
    QVERIFY(read.isFinished());
    QCOMPARE(read.result(), std::optional<QString>());
}

void TestToolVersions::familyReadsOncePerLocator() {
    TempDir dir;
    const QString runs = dir.filePath(QStringLiteral("runs"));
    // Appends one line to the runs file per start, so its newline count is the number of processes
    // run.
    const QString exe = writeFakeTool(dir.path(), QStringLiteral("yt"), "echo run >> '" + runs + "'; echo 2024.02.02");
    ToolVersionFamily family(locatorWith({{Tool::ytDlp, exe}}));
    QSignalSpy changed(&family, &ToolVersionFamily::changed);
    QVERIFY(!family.current(Tool::ytDlp));
    const auto first = family.read(Tool::ytDlp);
    // Requested before the first read is awaited, so it must share a probe still under way.
    const auto second = family.read(Tool::ytDlp);
    QCOMPARE(await(first), std::optional<QString>(QStringLiteral("2024.02.02")));
    QCOMPARE(await(second), std::optional<QString>(QStringLiteral("2024.02.02")));
    // The outer optional tells whether a reading is held, the inner one whether that reading found
    // a version.
    QCOMPARE(family.current(Tool::ytDlp), std::optional<std::optional<QString>>(QStringLiteral("2024.02.02")));
    QCOMPARE(changed.count(), 1);
    QFile log(runs);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll().count('\n'), 1);  // one probe for both reads
    // Closed so that the later open succeeds and reads from the start, giving both runs' lines.
    log.close();
    // Invalidated, the next read probes again.
    family.invalidate(Tool::ytDlp);
    QVERIFY(!family.current(Tool::ytDlp));
    // Awaited so the second probe has written its line before the file is counted.
    await(family.read(Tool::ytDlp));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll().count('\n'), 2);
}

CUTLOOM_TEST_MAIN(TestToolVersions)
#include "tst_tool_versions.moc"
