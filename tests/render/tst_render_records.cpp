// The start-up clean-up of render records: a record names only its own run folder, so a record
// written by someone else cannot have the clean-up delete the folder above the run folders, a file
// beside them or another run's folder; a stopped render's record names its output by a file name
// alone, so a crafted one cannot write outside the folder the render writes to; a render that
// waits its turn has its record from the moment it is queued, a retried one too.

#include "app/core/app_failure.h"
#include "app/platform/open_files.h"
#include "app/render/render_files.h"
#include "app/render/render_options.h"
#include "app/render/render_service.h"
#include "app/tools/job_queue.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QTest>
#include <nlohmann/json.hpp>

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
    void waitingRenderIsRecorded_data();
    void waitingRenderIsRecorded();
    void recordGoesWhateverReadsTheRender_data();
    void recordGoesWhateverReadsTheRender();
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

namespace {
// The reels named by the job records in the folder, sorted.
QStringList recordedReels(const QString& folder) {
    QStringList reels;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const auto record = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
        reels << QString::fromStdString(record.value("reelId", std::string("?")));
    }
    reels.sort();
    return reels;
}
}  // namespace

// A render queued behind a running one has its record while it waits, as the one that runs does,
// however it came into the queue: so that when the application dies before its turn it still
// shows as stopped at the next start. A cancelled wait takes the record with it.
void TestRenderRecords::waitingRenderIsRecorded_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("queued") << "queued";
    QTest::newRow("retried after it failed") << "retried";
    QTest::newRow("stopped by an earlier run, retried") << "earlier";
}

void TestRenderRecords::waitingRenderIsRecorded() {
    QFETCH(QString, how);
    TempDir dir;
    const QString records = dir.filePath(QStringLiteral("running_render_jobs"));
    JobQueue queue;
    QMap<QString, std::shared_ptr<QPromise<std::optional<QString>>>> running;
    bool failFirstOfB = how == QLatin1String("retried");
    RenderService::Config config;
    config.jobs = &queue;
    config.jobRecordsDir = records;
    config.renderReel = [&](const ReelDraft& draft, CancelTokenPtr, RenderProgress, const RenderOptions&, PauseSignalPtr) {
        if (draft.id == QLatin1String("b") && failFirstOfB) {
            failFirstOfB = false;
            return QtFuture::makeExceptionalFuture<std::optional<QString>>(std::make_exception_ptr(std::runtime_error("no")));
        }
        auto promise = std::make_shared<QPromise<std::optional<QString>>>();
        promise->start();
        running.insert(draft.id, promise);
        return promise->future();
    };
    const RenderService service(config);
    ReelDraft a;
    a.id = QStringLiteral("a");
    a.title = QStringLiteral("A");
    ReelDraft b;
    b.id = QStringLiteral("b");
    b.title = QStringLiteral("B");

    std::optional<QFuture<void>> waiting;
    if (how == QLatin1String("retried")) {
        QFuture<void> first = service.enqueueRender(b, {});
        QVERIFY(waitForFuture(first));
        QCOMPARE(queue.snapshotsFor(b.id).value(0).status, JobStatus::failed);
        QCOMPARE(recordedReels(records), QStringList());
    } else if (how == QLatin1String("earlier")) {
        queue.addFailed(JobKind::render, b.title, b.id,
                        [](JobContext) { return QtFuture::makeReadyFuture(); },  // cancelled before its turn
                        QStringLiteral("stopped"), service.recordWhileQueued(b.id, b.title, {}));
        QCOMPARE(recordedReels(records), QStringList());  // a job that never ran keeps no record
    }
    const QFuture<void> blocker = service.enqueueRender(a, {});
    QVERIFY(running.contains(a.id));
    if (how == QLatin1String("queued")) {
        waiting = service.enqueueRender(b, {});
    } else {
        waiting = queue.retry(queue.snapshotsFor(b.id).value(0).id);
    }
    QVERIFY(waiting.has_value());
    const QString waitingId = queue.snapshotsFor(b.id).value(0).id;
    QCOMPARE(queue.snapshotsFor(b.id).value(0).status, JobStatus::queued);
    QCOMPARE(recordedReels(records), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // Cancelled while it waits: its record goes, the running render's stays.
    queue.cancel(waitingId);
    QVERIFY(waitForFuture(*waiting));
    QTRY_COMPARE(recordedReels(records), QStringList{QStringLiteral("a")});
    running.value(a.id)->addResult(std::optional<QString>(QStringLiteral("/a.mp4")));
    running.value(a.id)->finish();
    QVERIFY(waitForFuture(blocker));
    QTRY_COMPARE(recordedReels(records), QStringList());
}

// The editor and the clipping workspace continue the future enqueueRender gives (to hear of a
// refusal); the render's end (its record removed, its outcome kept) must not hang on it. A record
// left behind would show the finished render as stopped at every later start.
void TestRenderRecords::recordGoesWhateverReadsTheRender_data() {
    QTest::addColumn<QString>("reader");
    QTest::addColumn<bool>("fails");
    QTest::newRow("done, read by onFailed as the editor does") << "onFailed" << false;
    QTest::newRow("done, read by then") << "then" << false;
    QTest::newRow("failed, read by onFailed") << "onFailed" << true;
    QTest::newRow("done, read by nobody") << "" << false;
}

void TestRenderRecords::recordGoesWhateverReadsTheRender() {
    QFETCH(QString, reader);
    QFETCH(bool, fails);
    TempDir dir;
    const QString records = dir.filePath(QStringLiteral("running_render_jobs"));
    JobQueue queue;
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    RenderService::Config config;
    config.jobs = &queue;
    config.jobRecordsDir = records;
    config.renderReel = [promise](const ReelDraft&, CancelTokenPtr, RenderProgress, const RenderOptions&, PauseSignalPtr) {
        return promise->future();
    };
    const RenderService service(config);
    ReelDraft reel;
    reel.id = QStringLiteral("a");
    reel.title = QStringLiteral("A");

    QFuture<void> rendered = service.enqueueRender(reel, {});
    bool read = false;
    if (reader == QLatin1String("onFailed")) rendered = rendered.onFailed([] {});
    if (reader == QLatin1String("then")) rendered = rendered.then(&queue, [&read] { read = true; });
    QCOMPARE(recordedReels(records), QStringList{reel.id});
    if (fails) {
        promise->setException(std::make_exception_ptr(AppFailure(QStringLiteral("the disk is read-only"))));
    } else {
        promise->addResult(std::optional<QString>(dir.filePath(QStringLiteral("a.mp4"))));
    }
    promise->finish();
    QVERIFY(waitForFuture(rendered));
    QCOMPARE(recordedReels(records), QStringList());
    const JobSnapshot job = queue.snapshotsFor(reel.id).value(0);
    QCOMPARE(job.status, fails ? JobStatus::failed : JobStatus::done);
    if (fails) {
        QCOMPARE(job.error, std::optional<QString>(QStringLiteral("the disk is read-only")));
    } else {
        QCOMPARE(job.result.toString(), dir.filePath(QStringLiteral("a.mp4")));
    }
    QCOMPARE(read, reader == QLatin1String("then"));
}

CUTLOOM_TEST_MAIN(TestRenderRecords)
#include "tst_render_records.moc"
