// Exports cut short by the end of the application: the record a running export job keeps (its
// reel, title and whole request), gone once the job ends however it ends; the next start's sweep,
// which shows every export an earlier run left unfinished as a failed job whose retry exports the
// reel again through the real render and FFmpeg; records of this run and unreadable ones.

#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/logging.h"
#include "app/data/data_providers.h"
#include "app/l10n/localizations.h"
#include "app/publish/export_job_records.h"
#include "app/publish/exports_repository.h"
#include "app/publish/google_auth.h"
#include "app/publish/notifications.h"
#include "app/publish/publish_service.h"
#include "app/tools/job_queue.h"
#include "app/tools/tool_locator.h"
#include "app/tools/tool_providers.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_plugins.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Runs exports through the real job queue, render and FFmpeg, and watches the record files that
// appear and vanish beside them. init gives every test row its own folder, database and provider
// container, and its overrides must be in place before a test reads a provider. An earlier run is
// played by writing a record by hand and then reading the sweep, which turns it into a failed job
// that can be retried. The tests judge the outcome by job snapshots, the records folder, the
// export rows and the notifications shown.
const QString kProjectId = QStringLiteral("5b1c2f4e-0f7e-4c1a-9d7e-1a2b3c4d5e6f");
const QString kAssetId = QStringLiteral("a1a1a1a1-0000-4000-8000-000000000001");
const QString kSegmentId = QStringLiteral("c3c3c3c3-0000-4000-8000-000000000001");

// The id supplies the ending of the expected file name, Best bits_reels.mp4, while the name is
// what the export row and the job title carry.
ExportPreset smallPreset() {
    ExportPreset preset;
    preset.id = QStringLiteral("reels");
    preset.name = QStringLiteral("Instagram Reels");
    preset.resolution = OutputResolution::r720;
    preset.fps = 30;
    preset.quality = RenderQuality::draft;
    return preset;
}

// Creates the parent folder first, since the records folder need not exist before a job has run. A
// failure aborts the program, because QVERIFY in a helper would only leave the helper.
void writeText(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) qFatal("cannot write %s", qPrintable(path));
}

// A file that can't be opened or parsed gives an empty object, so the caller's comparisons fail
// instead of crashing.
QJsonObject readJson(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}

// The request of an earlier run's record as that run wrote it.
QByteArray earlierRequest(const QString& outputDir, bool upload) {
    // Both values are filled in by one arg call, so a percent sign in the folder isn't taken for
    // the second marker. The folder goes in unescaped and must hold no quote or backslash.
    return QStringLiteral(R"({"preset":{"id":"reels","name":"Instagram Reels","fps":30,"q":"draft","codec":"h264","res":"r720"},)"
                          R"("keepLocalCopy":true,"outputDir":"%1","uploadToDrive":%2,"deleteLocalAfterUpload":false,)"
                          R"("withThumbnail":false,"withSrt":false,"withCaptionText":true,"namePattern":"{reel}_{preset}"})")
        .arg(outputDir, upload ? QStringLiteral("true") : QStringLiteral("false"))
        .toUtf8();
}

}  // namespace

// clip_ is made once and shared by all rows. The other members are renewed by init, and cleanup
// takes them down in an order that matters.
class TestExportStop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void requestSurvivesItsRecord();
    void recordLastsAsLongAsTheJob_data();
    void recordLastsAsLongAsTheJob();
    void waitingExportEndsWhoeverReadsIt_data();
    void waitingExportEndsWhoeverReadsIt();
    void stoppedExportsFailAndRunAgain_data();
    void stoppedExportsFailAndRunAgain();
    void recordOfThisRunStays();
    void unreadableRecordsAreRemovedAndSkipped_data();
    void unreadableRecordsAreRemovedAndSkipped();

private:
    // The project, an asset over the generated clip and a reel over 0..1000 ms of it, as stored.
    ReelDraft storeReel();
    // The folder name has a space, so the paths handed to FFmpeg have one too.
    QString projectRoot() const { return dir_->filePath("work/Liburan Bali"); }
    QString recordsDir() const { return exportJobRecordsDir(dir_->filePath("support")); }
    // A records folder that doesn't exist yet gives an empty list, the same as one whose records
    // are gone.
    QStringList records() const { return QDir(recordsDir()).entryList(QDir::Files); }
    std::shared_ptr<PublishService> service() { return await(observeProvider()); }
    QFuture<std::shared_ptr<PublishService>> observeProvider() { return *container_->read(publishServiceProvider); }
    JobQueue* jobs() { return container_->read(jobQueueProvider).get(); }
    // Reads the sweep as the start does and waits for its end.
    void sweep() {
        // A timeout here only leaves sweep, not the calling test, which then goes on to its own
        // checks of the records.
        auto s = container_->read(exportLeftoverSweepProvider);
        QVERIFY(waitUntil([&] { return s->isDone(); }, 30000));
    }
    QList<ExportRow> exportRows() {
        AppDatabase* db = db_.get();
        return await(db->run([db](Connection& c) { return c.selectRows(db->exports); }));
    }

    QString clip_;
    std::unique_ptr<TempDir> dir_;
    std::shared_ptr<AppDatabase> db_;
    std::unique_ptr<ProviderContainer> container_;
    // notifications_ keeps a pointer to this object, so it must outlive them. It also collects
    // what would have been shown on the desktop.
    FakeNotifications plugin_;
    std::shared_ptr<Notifications> notifications_;
};

void TestExportStop::initTestCase() {
    // Static, so that the folder with the clip outlasts this slot. storeReel copies from it in
    // later tests.
    static TempDir media;
    ClipSpec wanted;
    // Longer than the 1000 ms segment that storeReel cuts, so the segment ends inside the clip.
    wanted.durationMs = 1200;
    QString error;
    clip_ = makeClip(media.path(), QStringLiteral("clip"), wanted, &error);
    QVERIFY2(!clip_.isEmpty(), qPrintable(error));
}

void TestExportStop::init() {
    dir_ = std::make_unique<TempDir>();
    db_ = std::make_shared<AppDatabase>(dir_->filePath("cutloom.sqlite"));
    // Assigning a new object empties the list of shown notifications left by the row before.
    plugin_ = FakeNotifications();
    notifications_ = std::make_shared<Notifications>(&plugin_);
    container_ = std::make_unique<ProviderContainer>();
    container_->overrideWith(appPathsProvider,
                             std::make_shared<AppPaths>(AppPaths{dir_->filePath("support"), dir_->filePath("work")}));
    container_->overrideWith(databaseProvider, db_);
    container_->overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>());
    auto caps = std::make_shared<FfmpegCapabilitiesState>();
    FfmpegCapabilities answer;
    // The answer is set in advance with x264 alone, so the choice of encoder doesn't depend on the
    // graphics hardware of the machine running the test.
    answer.hardwareEncoders = {VideoEncoder::x264};
    caps->setResult(answer);
    container_->overrideWith(ffmpegCapabilitiesProvider, caps);
    ToolLocator::Config tools;
    // Points the locator at the same FFmpeg tools the test support uses, whatever else is
    // installed.
    tools.environment.insert("CUTLOOM_FFMPEG", ffmpegPath());
    tools.environment.insert("CUTLOOM_FFPROBE", ffprobePath());
    tools.exists = [](const QString& path) { return QFileInfo(path).isFile(); };
    container_->overrideWith(toolLocatorProvider, std::make_shared<ToolLocator>(tools));
    container_->overrideWith(notificationsProvider, notifications_);
    // Nobody is signed in to Google.
    container_->overrideWith(driveConnectionProvider, std::make_shared<QFuture<std::shared_ptr<DriveConnection>>>(
                                                          QtFuture::makeReadyFuture(std::shared_ptr<DriveConnection>())));
}

void TestExportStop::cleanup() {
    // The order counts: the container goes while the database still exists, the database is let go
    // before its folder is removed, and logging is shut down last.
    notifications_.reset();
    if (container_) container_->dispose();
    container_.reset();
    db_.reset();
    dir_.reset();
    shutdownLogging();
}

// Can be called once per row, because the project and asset ids are fixed and a second insert
// would clash with the first.
ReelDraft TestExportStop::storeReel() {
    AppDatabase* db = db_.get();
    const QDateTime now = QDateTime::currentDateTime();
    const QString root = projectRoot();
    QDir().mkpath(ProjectFolders{root}.source());
    // The project gets its own copy of the clip, so the test that deletes the source leaves the
    // shared one intact for later rows.
    const QString inside = QDir(ProjectFolders{root}.source()).filePath("clip.mp4");
    if (!QFileInfo::exists(inside)) QFile::copy(clip_, inside);
    const Project project{.id = kProjectId, .name = "Liburan Bali", .rootPath = root, .storageTarget = "local",
                          .createdAt = now, .updatedAt = now};
    MediaAsset asset;
    asset.id = kAssetId;
    asset.projectId = kProjectId;
    asset.sourceType = "local";
    asset.sourceRef = inside;
    asset.title = "Clip";
    asset.localPath = inside;
    asset.durationMs = 1200;
    asset.width = 320;
    asset.height = 240;
    asset.hasAudio = true;
    asset.createdAt = now;
    // The project goes in before the asset that refers to it by projectId.
    await(db->run([db, project, asset](Connection& c) {
        c.insert(db->projects, project);
        c.insert(db->mediaAssets, asset);
    }));
    ReelRepository reels(db);
    // The # is there on purpose of the file name: exports are expected as Best bits, without it,
    // while job and notification texts keep the title as typed.
    ReelDraft draft = await(reels.createReel(kProjectId, QStringLiteral("Best #bits")));
    draft.reframe = ReframeMode::center;
    // Covers 0 to 1000 ms of an asset 1200 ms long.
    draft.segments = {ReelSegment{kSegmentId, kAssetId, SegmentType::clip, 0, 1000}};
    await(reels.saveDraft(draft));
    // This post text is what an export with withCaptionText writes to the .caption.txt file beside
    // the video.
    await(reels.savePostMetadata(draft.id, QStringLiteral("Ombak sore"), QStringLiteral("#bali"),
                                 QStringLiteral("Sore di Kuta")));
    // Read back because the draft in hand predates the post text just saved. qFatal is used since
    // QVERIFY can't return from a function with a result.
    const std::optional<ReelDraft> stored = await(reels.loadDraft(draft.id));
    if (!stored) qFatal("reel not stored");
    return *stored;
}

void TestExportStop::requestSurvivesItsRecord() {
    ExportRequest request;
    request.preset = ExportPreset{OutputResolution::r2160, "uhd", "4K (60 fps)", 60, RenderQuality::high, VideoCodec::hevc};
    request.keepLocalCopy = false;
    // The quotes check that the folder is escaped when written and restored when read.
    request.outputDir = QStringLiteral("/home/u/Videos/ekspor \"baru\"");
    request.uploadToDrive = true;
    request.deleteLocalAfterUpload = true;
    request.withThumbnail = true;
    request.withSrt = true;
    request.withCaptionText = true;
    request.namePattern = QStringLiteral("{project}-{reel}-{date}");
    QCOMPARE(exportRequestFromJson(exportRequestToJson(request)), std::optional<ExportRequest>(request));
    // A request left at its defaults must come back equal too, which covers values the filled one
    // above doesn't have.
    const ExportRequest plain;
    QCOMPARE(exportRequestFromJson(exportRequestToJson(plain)), std::optional<ExportRequest>(plain));
}

// The end column decides what the test does to the export, and status is what the job must then
// report.
void TestExportStop::recordLastsAsLongAsTheJob_data() {
    QTest::addColumn<QString>("end");
    QTest::addColumn<JobStatus>("status");
    QTest::newRow("done") << "done" << JobStatus::done;
    QTest::newRow("failed: the source video is gone") << "failed" << JobStatus::failed;
    QTest::newRow("cancelled") << "cancelled" << JobStatus::cancelled;
}

void TestExportStop::recordLastsAsLongAsTheJob() {
    QFETCH(QString, end);
    QFETCH(JobStatus, status);
    const ReelDraft reel = storeReel();
    // Removed before publishing, yet the job is still expected to start and write its record. The
    // failure comes only while it runs.
    if (end == "failed") QVERIFY(QFile::remove(QDir(ProjectFolders{projectRoot()}.source()).filePath("clip.mp4")));
    ExportRequest request;
    request.preset = smallPreset();
    request.outputDir = dir_->filePath("out");
    request.withCaptionText = true;
    request.namePattern = "{reel}_{preset}";
    const QFuture<void> done = service()->publishReels({reel}, request);
    // Read straight after publishReels, with no waiting in between: by then the job is already
    // running and its record is on disk.
    const QList<JobSnapshot> started = jobs()->snapshotsFor(reel.id);
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.first().status, JobStatus::running);

    // The running job's record names the reel and holds the whole request.
    QCOMPARE(records(), QStringList{started.first().id + ".json"});
    const QJsonObject record = readJson(QDir(recordsDir()).filePath(records().first()));
    QCOMPARE(record.value("reelId").toString(), reel.id);
    QCOMPARE(record.value("title").toString(), reel.title);
    // The value differs between runs, so only its presence can be checked. The sweep needs it to
    // tell this run's records from older ones.
    QVERIFY(!record.value("session").toString().isEmpty());
    // The request is turned from Qt's JSON into text and parsed again, because the reader takes
    // the other library's type. Qt sorts the keys on the way, so the reader can't depend on their
    // order.
    const auto stored = exportRequestFromJson(
        nlohmann::ordered_json::parse(QJsonDocument(record.value("request").toObject()).toJson().toStdString()));
    QCOMPARE(stored, std::optional<ExportRequest>(request));

    // Cancelled only after the record was checked, since cancelling is expected to remove it.
    if (end == "cancelled") jobs()->cancel(started.first().id);
    // The future must finish for a failed or cancelled job as well. The limit is generous because
    // a real render runs behind it.
    QVERIFY(waitForFuture(done, 120000));
    const JobSnapshot job = jobs()->snapshotsFor(reel.id).first();
    QVERIFY2(job.status == status, qPrintable(job.error.value_or("")));
    // The video exists for a finished export only, so a failed or cancelled one must leave no file
    // under the final name.
    QCOMPARE(QFileInfo::exists(QDir(request.outputDir.value()).filePath("Best bits_reels.mp4")), end == "done");
    QCOMPARE(records(), QStringList());
}

// An export waiting behind a render keeps its record from the moment it is queued, as a retried
// export of an earlier run does; the export dialog reads the future publishReels gives. However the
// export ends (cancelled while it waits, or run to its end) its record goes, and a finished one still
// stores its row, keeps its video and tells the desktop.
void TestExportStop::waitingExportEndsWhoeverReadsIt_data() {
    QTest::addColumn<QString>("how");   // "queued" by publishReels, "earlier": a stopped export retried
    QTest::addColumn<bool>("cancel");  // cancelled while it waits, else run once the render ends
    QTest::newRow("queued, cancelled while it waits") << "queued" << true;
    QTest::newRow("queued, run to its end") << "queued" << false;
    QTest::newRow("stopped by an earlier run, retried, cancelled while it waits") << "earlier" << true;
    QTest::newRow("stopped by an earlier run, retried, run to its end") << "earlier" << false;
}

void TestExportStop::waitingExportEndsWhoeverReadsIt() {
    QFETCH(QString, how);
    QFETCH(bool, cancel);
    const ReelDraft reel = storeReel();
    const QString out = dir_->filePath("out");
    ExportRequest request;
    request.preset = smallPreset();
    request.outputDir = out;
    request.withCaptionText = true;
    request.namePattern = "{reel}_{preset}";
    std::shared_ptr<PublishService> publish = service();
    if (how == "earlier") {
        // The session text can't match the one of this process, which makes the sweep treat the
        // record as left over.
        writeText(QDir(recordsDir()).filePath("job-1.json"),
                  R"({"reelId":")" + reel.id.toUtf8() + R"(","title":"Best #bits","request":)" +
                      earlierRequest(out, false) + R"(,"session":"an earlier run"})");
        sweep();
        // The sweep has removed the file, so the record found further down must have been written
        // by the retry.
        QCOMPARE(records(), QStringList());
    }
    // A render that runs until the test lets it end.
    auto blocker = std::make_shared<QPromise<void>>();
    blocker->start();
    // Filed under the key other, so snapshotsFor(reel.id) still gives the export alone. It
    // occupies the render queue until the promise is finished.
    jobs()->enqueue(JobKind::render, QStringLiteral("before"), QStringLiteral("other"), [blocker](JobContext) {
        return blocker->future();
    });
    // Set by a continuation, which Qt skips when a future is cancelled. That it ends up true shows
    // that the future finishes normally even for a cancelled export, so the dialog waiting on it
    // is called back.
    bool read = false;
    QFuture<void> done;
    if (how == "queued") {
        done = publish->publishReels({reel}, request).then(jobs(), [&read] { read = true; });
    } else {
        // value(0) gives an empty snapshot when the sweep showed nothing, so the check of again
        // fails rather than an access past the end.
        std::optional<QFuture<void>> again = jobs()->retry(jobs()->snapshotsFor(reel.id).value(0).id);
        QVERIFY(again);
        done = again->then(jobs(), [&read] { read = true; });
    }
    const JobSnapshot waiting = jobs()->snapshotsFor(reel.id).value(0);
    QCOMPARE(waiting.status, JobStatus::queued);
    // The record is named after the waiting job's id and exists although no work on the export has
    // begun.
    QCOMPARE(records(), QStringList{waiting.id + ".json"});

    // When cancelling, the blocker is left unfinished, so the export's future has to end while the
    // render ahead of it still runs.
    if (cancel) {
        jobs()->cancel(waiting.id);
    } else {
        blocker->finish();
    }
    QVERIFY(waitForFuture(done, 120000));
    QVERIFY(read);
    const JobSnapshot job = jobs()->snapshotsFor(reel.id).value(0);
    QCOMPARE(records(), QStringList());
    if (cancel) {
        QCOMPARE(job.status, JobStatus::cancelled);
        // An export cancelled before it started leaves no trace in the history and no
        // notification.
        QVERIFY(exportRows().isEmpty());
        QVERIFY(plugin_.shown.isEmpty());
        return;
    }
    QVERIFY2(job.status == JobStatus::done, qPrintable(job.error.value_or("")));
    const QString video = QDir(out).filePath("Best bits_reels.mp4");
    QCOMPARE(job.result.toString(), video);
    QVERIFY(QFileInfo(video).size() > 0);
    QCOMPARE(exportRows().size(), qsizetype(1));
    // The notification may come after the job is done, so this one polls while the row count above
    // is checked at once.
    QTRY_COMPARE(plugin_.shown.size(), qsizetype(1));
    QCOMPARE(plugin_.shown.first().title, defaultLocalizations()->exportDone(reel.title));
    QCOMPARE(plugin_.shown.first().body, video);
}

void TestExportStop::stoppedExportsFailAndRunAgain_data() {
    QTest::addColumn<bool>("upload");
    QTest::newRow("to a local folder") << false;
    // Run again as asked: without a Google sign-in it fails with its own message.
    QTest::newRow("with an upload, nobody signed in") << true;
}

void TestExportStop::stoppedExportsFailAndRunAgain() {
    QFETCH(bool, upload);
    const ReelDraft reel = storeReel();
    const QString out = dir_->filePath("out");
    // The title differs from the stored reel's Best #bits, so the job title checked below can only
    // come from the record.
    writeText(QDir(recordsDir()).filePath("job-1.json"),
              R"({"reelId":")" + reel.id.toUtf8() + R"(","title":"Sunset #1","request":)" + earlierRequest(out, upload) +
                  R"(,"session":"an earlier run"})");

    // The next start.
    sweep();
    QCOMPARE(records(), QStringList());
    const QList<JobSnapshot> shown = jobs()->snapshotsFor(reel.id);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().kind, JobKind::render);
    QCOMPARE(shown.first().status, JobStatus::failed);
    QCOMPARE(shown.first().title, defaultLocalizations()->exportJobTitle("Sunset #1", "Instagram Reels"));
    QCOMPARE(shown.first().error, std::optional<QString>(defaultLocalizations()->renderStoppedWhenAppClosed()));
    // The sweep only reports the stopped export. Nothing is exported until someone retries it.
    QVERIFY(exportRows().isEmpty());

    const std::optional<QFuture<void>> again = jobs()->retry(shown.first().id);
    QVERIFY(again);
    QVERIFY(waitForFuture(*again, 120000));
    const JobSnapshot job = jobs()->snapshotsFor(reel.id).first();
    QCOMPARE(job.title, shown.first().title);
    QCOMPARE(records(), QStringList());
    if (upload) {
        // The retry ends with the sign-in message in place of the one about the closed
        // application, and its record is gone all the same.
        QCOMPARE(job.status, JobStatus::failed);
        QCOMPARE(job.error, std::optional<QString>(defaultLocalizations()->signInToGoogleFirst()));
        QVERIFY(exportRows().isEmpty());
        return;
    }
    QVERIFY2(job.status == JobStatus::done, qPrintable(job.error.value_or("")));
    // The same request: its folder, its name pattern and its post text beside the video.
    const QString video = QDir(out).filePath("Best bits_reels.mp4");
    QCOMPARE(job.result.toString(), video);
    const auto probe = probeFile(video);
    QVERIFY(probe && probe->firstOf("video"));
    // The preset's r720 is the short side of an upright picture: 720 wide gives 720 * 16 / 9 =
    // 1280 high, although the source is 320 by 240.
    QCOMPARE(probe->firstOf("video")->height, 1280);
    QVERIFY(QFileInfo(QDir(out).filePath("Best bits_reels.caption.txt")).size() > 0);
    const QList<ExportRow> rows = exportRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].reelId, reel.id);
    // The row stores the preset's display name, while the file name uses its id.
    QCOMPARE(rows[0].preset, QStringLiteral("Instagram Reels"));
    QCOMPARE(rows[0].localPath, std::optional<QString>(video));
}

void TestExportStop::recordOfThisRunStays() {
    ExportRequest request;
    request.preset = smallPreset();
    // Written through the application's own writer, so it carries the session of this process.
    // That alone sets it apart from the hand-written records the sweep removes.
    const QString path = writeExportJobRecord(recordsDir(), "job-7", {"reel-1", "Mine", request});
    QCOMPARE(path, QDir(recordsDir()).filePath("job-7.json"));
    sweep();
    QCOMPARE(records(), QStringList{"job-7.json"});
    // A record of this run belongs to a job that may still be going, so the sweep must not show it
    // as failed.
    QVERIFY(jobs()->snapshots().isEmpty());
}

void TestExportStop::unreadableRecordsAreRemovedAndSkipped_data() {
    QTest::addColumn<QByteArray>("text");
    const QByteArray request = earlierRequest("/tmp/out", false);
    // Cut off after the first member, as a write that didn't finish would leave it.
    QTest::newRow("not JSON") << QByteArray("{\"reelId\":\"r1\",");
    QTest::newRow("an array") << QByteArray("[1,2]");
    QTest::newRow("no reel") << QByteArray(R"({"title":"T","request":)" + request + "}");
    QTest::newRow("no request") << QByteArray(R"({"reelId":"r1","title":"T"})");
    QTest::newRow("request without its flags")
        << QByteArray(R"({"reelId":"r1","request":{"preset":{"id":"reels","name":"R"},"namePattern":"x"}})");
    // replace changes the array it is called on, so it works on a copy and the next row still
    // starts from the full request.
    QTest::newRow("preset without a name")
        << QByteArray(R"({"reelId":"r1","request":)" + QByteArray(request).replace(R"("name":"Instagram Reels",)", "") + "}");
    // A number where the folder's text belongs refuses the whole record; it isn't treated as no
    // folder given.
    QTest::newRow("output folder not a text")
        << QByteArray(R"({"reelId":"r1","request":)" + QByteArray(request).replace(R"("/tmp/out")", "7") + "}");
}

void TestExportStop::unreadableRecordsAreRemovedAndSkipped() {
    QFETCH(QByteArray, text);
    writeText(QDir(recordsDir()).filePath("bad.json"), text);
    // A readable one beside it still shows.
    writeText(QDir(recordsDir()).filePath("good.json"),
              R"({"reelId":"r2","title":"Good","request":)" + earlierRequest("/tmp/out", false) + "}");
    sweep();
    // Both files are gone, the unreadable one too, so it isn't met again at every start.
    QCOMPARE(records(), QStringList());
    const QList<JobSnapshot> shown = jobs()->snapshots();
    QCOMPARE(shown.size(), 1);
    // No reel r2 is stored in the database, so the sweep builds the job from the record alone,
    // without looking the reel up.
    QCOMPARE(shown.first().referenceKey, QStringLiteral("r2"));
    QCOMPARE(shown.first().title, defaultLocalizations()->exportJobTitle("Good", "Instagram Reels"));
}

CUTLOOM_TEST_MAIN(TestExportStop)
#include "tst_export_stop.moc"
