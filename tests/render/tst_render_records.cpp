// The start-up clean-up of render records: a record names only its own run folder, so a record
// written by someone else cannot have the clean-up delete the folder above the run folders, a file
// beside them or another run's folder; a stopped render's record names its output by a file name
// alone, so a crafted one cannot write outside the folder the render writes to.

#include "app/platform/open_files.h"
#include "app/render/render_files.h"
#include "app/render/render_options.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace cutloom;
using namespace cutloom::test;

namespace {
constexpr char kRunId[] = "3f2b8c1e-2f4a-4d0e-9b7a-1c2d3e4f5a6b";
}  // namespace

class TestRenderRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordNamesOnlyItsOwnRunFolder_data();
    void recordNamesOnlyItsOwnRunFolder();
    void stoppedRenderKeepsOnlyTheFileName_data();
    void stoppedRenderKeepsOnlyTheFileName();
};

void TestRenderRecords::recordNamesOnlyItsOwnRunFolder_data() {
    QTest::addColumn<QString>("runDir");  // relative to the temporary folder
    QTest::addColumn<bool>("removed");
    QTest::newRow("its own run folder") << QStringLiteral("cache/render_runs/%1").arg(QLatin1String(kRunId)) << true;
    QTest::newRow("the folder above the run folders") << QStringLiteral("cache/render_runs/..") << false;
    QTest::newRow("out through ..") << QStringLiteral("cache/render_runs/%1/../../keep").arg(QLatin1String(kRunId))
                                    << false;
    QTest::newRow("a file beside the run folders") << QStringLiteral("cache/render_runs/notes.txt") << false;
    QTest::newRow("another run's folder") << QStringLiteral("cache/render_runs/other-run") << false;
    QTest::newRow("a link named like the run") << QStringLiteral("links/render_runs/%1").arg(QLatin1String(kRunId))
                                               << false;
}

void TestRenderRecords::recordNamesOnlyItsOwnRunFolder() {
    QFETCH(QString, runDir);
    QFETCH(bool, removed);
    TempDir dir;
    const QString keep = dir.mkdir(QStringLiteral("cache/keep"));
    dir.writeFile(QStringLiteral("cache/keep/a.txt"), "keep");
    dir.mkdir(QStringLiteral("cache/render_runs/%1").arg(QLatin1String(kRunId)));
    dir.mkdir(QStringLiteral("cache/render_runs/other-run"));
    dir.writeFile(QStringLiteral("cache/render_runs/notes.txt"), "beside");
    dir.mkdir(QStringLiteral("links/render_runs"));
    QVERIFY(QFile::link(keep, dir.filePath(QStringLiteral("links/render_runs/%1").arg(QLatin1String(kRunId)))));

    // A record as an earlier run (or someone else) left it; the sweep gets no cache folder to empty.
    const QString target = dir.path() + QLatin1Char('/') + runDir;
    dir.writeFile(QStringLiteral("records/%1.json").arg(QLatin1String(kRunId)),
                  QByteArray(R"({"part":"","runDir":")") + target.toUtf8() + "\"}");
    const int count = removeRenderLeftovers({}, {}, dir.filePath(QStringLiteral("records")), OpenFiles()).removed;

    QCOMPARE(count, removed ? 1 : 0);
    QCOMPARE(QFileInfo::exists(dir.filePath(runDir)), !removed);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("cache/keep/a.txt"))));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("cache/render_runs/notes.txt"))));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("cache/render_runs/other-run"))).isDir());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("records/%1.json").arg(QLatin1String(kRunId)))));
}

void TestRenderRecords::stoppedRenderKeepsOnlyTheFileName_data() {
    QTest::addColumn<QString>("fileName");  // as the record holds it
    QTest::addColumn<QString>("read");      // what the stopped render writes to; "" for the default name
    QTest::newRow("a plain name") << QStringLiteral("Best bits.mp4") << QStringLiteral("Best bits.mp4");
    QTest::newRow("up and out") << QStringLiteral("../../a.mp4") << QStringLiteral("a.mp4");
    QTest::newRow("a full path") << QStringLiteral("/etc/cron.d/a.mp4") << QStringLiteral("a.mp4");
    QTest::newRow("a folder inside") << QStringLiteral("sub/a.mp4") << QStringLiteral("a.mp4");
    QTest::newRow("only the folder above") << QStringLiteral("..") << QString();
    QTest::newRow("ends in a slash") << QStringLiteral("out/") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestRenderRecords::stoppedRenderKeepsOnlyTheFileName() {
    QFETCH(QString, fileName);
    QFETCH(QString, read);
    TempDir dir;
    // A record as an earlier run (or someone else) left it.
    RenderOptions options;
    options.outputFolder = dir.mkdir(QStringLiteral("out"));
    nlohmann::ordered_json json = renderOptionsToJson(options);
    json["outputFolder"] = options.outputFolder->toStdString();
    json["fileName"] = fileName.toStdString();
    const nlohmann::ordered_json record = {{"reelId", "r1"}, {"title", "Best"}, {"options", json}};
    dir.writeFile(QStringLiteral("jobs/job1.json"), QByteArray::fromStdString(record.dump()));

    const QList<RenderJobRecord> stopped = takeStoppedRenderJobs(dir.filePath(QStringLiteral("jobs")));
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(stopped.first().reelId, QStringLiteral("r1"));
    QCOMPARE(stopped.first().options.outputFolder, options.outputFolder);
    QCOMPARE(stopped.first().options.fileName, read.isEmpty() ? std::nullopt : std::optional<QString>(read));
}

CUTLOOM_TEST_MAIN(TestRenderRecords)
#include "tst_render_records.moc"
