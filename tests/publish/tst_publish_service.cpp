// The publish run: the export file name, the post text, the MIME types and the SRT text of a reel
// with a transcript; a generated reel published through the real render and FFmpeg (video, a 1920
// pixels high thumbnail, subtitles and post text, the exports row, the notification) with and
// without an upload to a fake Drive (the bytes in "Clipvane/<project>", the progress per file, local
// copies removed when asked); the failures that must end a job as failed: no Drive connection, a
// reel or project gone, a render that gave no file, a failed upload; one job per reel; and a Drive
// backup restored into an empty database.

#include "app/core/app_failure.h"
#include "app/core/app_paths.h"
#include "app/core/bidi_text.h"
#include "app/core/core_providers.h"
#include "app/core/logging.h"
#include "app/data/data_providers.h"
#include "app/l10n/file_failure_text.h"
#include "app/l10n/localizations.h"
#include "app/platform/platform_plugins.h"
#include "app/publish/drive_connection.h"
#include "app/publish/exports_repository.h"
#include "app/publish/google_auth.h"
#include "app/publish/notifications.h"
#include "app/publish/publish_service.h"
#include "app/render/render_providers.h"
#include "app/render/render_service.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/job_queue.h"
#include "app/tools/tool_locator.h"
#include "app/tools/tool_providers.h"
#include "app/tools/tool_texts.h"
#include "tests/support/clip_generator.h"
#include "tests/support/drive_stand_in.h"
#include "tests/support/fake_plugins.h"
#include "tests/support/fake_tool.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// The project, asset and segment ids are fixed so that a test can name their rows without looking
// them up first. A reel's id is not among them: createReel hands it out, and tests take it from
// the draft that storeReel returns.
const QString kProjectId = QStringLiteral("5b1c2f4e-0f7e-4c1a-9d7e-1a2b3c4d5e6f");
const QString kAssetId = QStringLiteral("a1a1a1a1-0000-4000-8000-000000000001");
const QString kSegmentId = QStringLiteral("c3c3c3c3-0000-4000-8000-000000000001");

// A file that can't be opened reads as an empty string, so a missing side file shows up as a
// failed text comparison with the expected text in the output.
QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Draft quality at 720 keeps the real renders short. The expectations below depend on these
// values: the id fills the {preset} token ("Best bits_reels"), the name goes into the job title
// and the exports row, and r720 gives a video 1280 pixels high.
ExportPreset smallPreset() {
    ExportPreset preset;
    preset.id = QStringLiteral("reels");
    preset.name = QStringLiteral("Instagram Reels");
    preset.resolution = OutputResolution::r720;
    preset.fps = 30;
    preset.quality = RenderQuality::draft;
    return preset;
}

// Every snapshot of one job as the queue announced it.
struct JobWatch {
    QList<JobSnapshot> seen;
    QMetaObject::Connection connection;
    // Create the watch before publishReels is called, since snapshots announced earlier are not
    // recorded. The lambda keeps a pointer to this object, so a watch must stay where it was built
    // and not be copied.
    JobWatch(JobQueue* queue, const QString& referenceKey) {
        connection = QObject::connect(queue, &JobQueue::changed, queue, [this, queue, referenceKey] {
            const auto snapshots = queue->snapshotsFor(referenceKey);
            // The signal doesn't say which job changed, so it also fires here for other jobs.
            // Comparing with the last snapshot keeps such calls, and announcements that changed
            // nothing for this reel, out of the list.
            if (!snapshots.isEmpty() && (seen.isEmpty() || !(seen.last() == snapshots.first()))) {
                seen.append(snapshots.first());
            }
        });
    }
    // Disconnecting here matters because the queue lives on in the container until cleanup, while
    // the watch is a local of the test function and is gone by then.
    ~JobWatch() { QObject::disconnect(connection); }
    // The progress values in the order they were reported, repeats dropped.
    QList<double> progress() const {
        // Just neighbouring repeats are dropped: 0.1, 0.1, 0.2, 0.1 gives 0.1, 0.2, 0.1, so a step
        // backwards stays visible to the checks. Snapshots without a progress value are skipped.
        QList<double> out;
        for (const JobSnapshot& s : seen) {
            if (s.progress && (out.isEmpty() || out.last() != *s.progress)) out << *s.progress;
        }
        return out;
    }
    // Works like progress(): a message that stays the same over many progress steps is listed
    // once, while one that comes back after another message is listed again.
    QStringList messages() const {
        QStringList out;
        for (const JobSnapshot& s : seen) {
            if (s.message && (out.isEmpty() || out.last() != *s.message)) out << *s.message;
        }
        return out;
    }
};

}  // namespace

class TestPublishService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void exportFileName_data();
    void exportFileName();
    void longNamesLeaveRoomForEverySideFile();
    void captionText_data();
    void captionText();
    void mimeTypes_data();
    void mimeTypes();
    void srtOfAReelWithATranscript();
    void noSrtWithoutTranscript();

    void publishWithoutUploadWritesTheFilesAndTheRow();
    void missingRowsFailTheJob_data();
    void missingRowsFailTheJob();
    void renderWithoutFileFailsTheJob();
    void outputFolderThatCannotBeMadeFailsInTheLanguage_data();
    void outputFolderThatCannotBeMadeFailsInTheLanguage();
    void failedThumbnailKeepsOnlyTheVideo_data();
    void failedThumbnailKeepsOnlyTheVideo();
    void uploadWithoutConnectionRendersNothing();
    void oneJobPerReel();
    void providerWaitsForTheDriveConnection();
    void publishWithUpload_data();
    void publishWithUpload();
    void failedUploadKeepsTheRowAndTheFiles();
    void backupRestoresIntoAnEmptyDatabase();

private:
    // Builds the container from the current dir_ and db_, so both must be set before. Besides
    // init, providerWaitsForTheDriveConnection calls it to get fresh providers halfway through the
    // test.
    void makeContainer();
    // The project (root in the work folder), an asset over a generated clip with a transcript, and a
    // reel over 0..1000 ms of it with post texts; gives the reel's draft as stored.
    ReelDraft storeReel(const QString& title = QStringLiteral("Best #bits"));
    PublishService::Services services(std::shared_ptr<DriveConnection> drive = {});
    // Joins the work folder given to AppPaths in makeContainer and the project name used by
    // storeReel; change one and the others have to follow.
    QString projectRoot() const { return dir_->filePath("work/Liburan Bali"); }
    // Waits for the query to finish, so the raw database pointer in the lambda is used while db_
    // still holds the database.
    QList<ExportRow> exportRows() {
        AppDatabase* db = db_.get();
        return await(db->run([db](Connection& c) { return c.selectRows(db->exports); }));
    }
    JobQueue* jobs() { return container_->read(jobQueueProvider).get(); }
    // The queue finds jobs by the reel id as reference key. Without a job this gives a default
    // snapshot, and with several just the first, so a test that cares about the number of jobs has
    // to count them itself.
    JobSnapshot jobOf(const QString& reelId) {
        const auto all = jobs()->snapshotsFor(reelId);
        return all.isEmpty() ? JobSnapshot{} : all.first();
    }

    // Path of the generated clip, made once for the whole run. storeReel copies it into the
    // project's source folder, so tests work on their own copy.
    QString clip_;
    std::unique_ptr<TempDir> dir_;
    // Shared by the container, the services under test and the helpers, so a row written by one is
    // seen by the others.
    std::shared_ptr<AppDatabase> db_;
    std::unique_ptr<ProviderContainer> container_;
    // A member held by value whose address goes to notifications_. init assigns a fresh value to
    // it, so the recorded notifications start empty while the address stays the same.
    FakeNotifications plugin_;
    std::shared_ptr<Notifications> notifications_;
};

// The clip is generated once because encoding it for each test would be slow. If this fails, Qt
// Test runs none of the test functions, and the generator's error text is printed.
void TestPublishService::initTestCase() {
    // Static, so the folder and the clip in it outlive this function; a plain local would delete
    // the clip before the first test used it.
    static TempDir media;
    ClipSpec wanted;
    // Longer than the 1000 ms the stored reel plays, and the same value as asset.durationMs in
    // storeReel.
    wanted.durationMs = 1200;
    QString error;
    clip_ = makeClip(media.path(), QStringLiteral("clip"), wanted, &error);
    QVERIFY2(!clip_.isEmpty(), qPrintable(error));
}

// Each test gets its own folder, database file and container. The folder comes first because the
// database file lies in it, and the container last because it takes the database and the paths.
void TestPublishService::init() {
    dir_ = std::make_unique<TempDir>();
    db_ = std::make_shared<AppDatabase>(dir_->filePath("cutloom.sqlite"));
    plugin_ = FakeNotifications();
    notifications_ = std::make_shared<Notifications>(&plugin_);
    makeContainer();
}

// Takes things down in the reverse order of their use: the container with its queue and services
// goes before the database, and the database before the folder that holds its file.
void TestPublishService::cleanup() {
    notifications_.reset();
    if (container_) container_->dispose();
    container_.reset();
    db_.reset();
    dir_.reset();
    shutdownLogging();
}

void TestPublishService::makeContainer() {
    container_ = std::make_unique<ProviderContainer>();
    // Points the support and work folders into the test's own folder, so providers that use these
    // paths stay out of the user's real ones.
    container_->overrideWith(appPathsProvider,
                             std::make_shared<AppPaths>(AppPaths{dir_->filePath("support"), dir_->filePath("work")}));
    container_->overrideWith(databaseProvider, db_);
    container_->overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>());
    // The encoder answer is set by hand with x264 alone, so the render doesn't depend on which
    // hardware encoders the machine running the tests has.
    auto caps = std::make_shared<FfmpegCapabilitiesState>();
    FfmpegCapabilities answer;
    answer.hardwareEncoders = {VideoEncoder::x264};
    caps->setResult(answer);
    container_->overrideWith(ffmpegCapabilitiesProvider, caps);
    // The tool paths are given as environment entries of the locator's own config, so the process
    // environment is left alone. The exists check looks at the real disk.
    ToolLocator::Config tools;
    tools.environment.insert("CUTLOOM_FFMPEG", ffmpegPath());
    tools.environment.insert("CUTLOOM_FFPROBE", ffprobePath());
    tools.exists = [](const QString& path) { return QFileInfo(path).isFile(); };
    container_->overrideWith(toolLocatorProvider, std::make_shared<ToolLocator>(tools));
}

// Collects the container's own repositories, renderer and queue, so what the service does can be
// read back through jobs() and db_. Called without an argument, the services have no Drive
// connection, which is the case uploadWithoutConnectionRendersNothing relies on. Tests may replace
// single members of the result before building the service.
PublishService::Services TestPublishService::services(std::shared_ptr<DriveConnection> drive) {
    PublishService::Services s;
    s.database = db_;
    s.projects = container_->read(projectRepositoryProvider);
    s.reels = container_->read(reelRepositoryProvider);
    s.transcripts = container_->read(transcriptRepositoryProvider);
    s.exports = container_->read(exportsRepositoryProvider);
    s.renderer = container_->read(renderServiceProvider);
    s.ffmpeg = container_->read(ffmpegServiceProvider);
    s.jobs = jobs();
    s.notifications = notifications_;
    s.drive = std::move(drive);
    return s;
}

// The rows are written in the order in which they refer to each other: project, asset, reel, then
// the segment that points at the asset. The default title contains a hash sign on purpose, as the
// file name drops it while the job title and the notification keep it.
ReelDraft TestPublishService::storeReel(const QString& title) {
    AppDatabase* db = db_.get();
    const QDateTime now = QDateTime::currentDateTime();
    const QString root = projectRoot();
    QDir().mkpath(ProjectFolders{root}.source());
    const QString inside = QDir(ProjectFolders{root}.source()).filePath("clip.mp4");
    // QFile::copy doesn't overwrite, so the copy is made just when the file is not there yet.
    if (!QFileInfo::exists(inside)) QFile::copy(clip_, inside);
    const Project project{.id = kProjectId, .name = "Liburan Bali", .rootPath = root, .storageTarget = "local",
                          .createdAt = now, .updatedAt = now};
    MediaAsset asset;
    asset.id = kAssetId;
    asset.projectId = kProjectId;
    asset.sourceType = "local";
    asset.sourceRef = clip_;
    asset.title = "Clip";
    asset.localPath = inside;
    // Duration, size and audio flag are typed in here, not probed from the file; the duration has
    // to match the clip made in initTestCase.
    asset.durationMs = 1200;
    asset.width = 320;
    asset.height = 240;
    asset.hasAudio = true;
    asset.createdAt = now;
    // Looks for each row before inserting it, since the ids are fixed and a second call must not
    // add the same project or asset again.
    await(db->run([db, project, asset](Connection& c) {
        if (c.selectRows(db->projects, db->projects.id().equals(project.id)).isEmpty()) c.insert(db->projects, project);
        if (c.selectRows(db->mediaAssets, db->mediaAssets.id().equals(asset.id)).isEmpty()) c.insert(db->mediaAssets, asset);
    }));
    ReelRepository reels(db);
    // createReel gives the reel its id; the reframe mode and the segment are set on that draft and
    // stored by saveDraft. Post texts go through a call of their own.
    ReelDraft draft = await(reels.createReel(kProjectId, title));
    draft.reframe = ReframeMode::center;
    draft.segments = {ReelSegment{kSegmentId, kAssetId, SegmentType::clip, 0, 1000}};
    await(reels.saveDraft(draft));
    // Mind the order: caption, hashtags and then the post title, whereas buildCaptionText takes
    // the title first. The post title "Sore di Kuta" is also a different text from the reel title,
    // which names the files.
    await(reels.savePostMetadata(draft.id, QStringLiteral("Ombak sore"), QStringLiteral("#bali #sunset"),
                                 QStringLiteral("Sore di Kuta")));
    Transcript transcript;
    // The words run from 100 to 900 ms, inside the reel's 0..1000 ms, so the subtitle of the
    // unchanged reel is one cue from 00:00:00,100 to 00:00:00,900.
    transcript.segments = {TranscriptSegment{0, 900, {Word{100, 400, "halo"}, Word{400, 900, "dunia"}}}};
    await(TranscriptRepository(db).upsert(kAssetId, transcript));
    // Reads the reel back, so tests work with what the database holds, not with the draft built
    // above.
    const std::optional<ReelDraft> stored = await(reels.loadDraft(draft.id));
    // QVERIFY can't be used in a function that returns a value, so a reel that wasn't stored stops
    // the whole run here.
    if (!stored) qFatal("reel not stored");
    return *stored;
}

// The rows use the fixed time of exportFileName, 1 May 2024 at 09:05:59, which {date} writes as
// 20240501-0905: the seconds are cut off, not rounded up.
void TestPublishService::exportFileName_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("reel");
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("expected");
    QTest::newRow("default pattern") << "{reel}_{date}" << "P" << "Best bits" << "tiktok" << "Best bits_20240501-0905";
    QTest::newRow("every token") << "{project}-{reel}-{preset}-{date}" << "Bali" << "Sunset" << "shorts"
                                 << "Bali-Sunset-shorts-20240501-0905";
    // Hash signs go from the pattern as well as from the title, and the blanks between the words
    // stay: "#Best #bits #fyp" becomes "Best bits fyp".
    QTest::newRow("hash signs removed") << "#{reel} #fyp" << "P" << "Best #bits" << "tiktok" << "Best bits fyp";
    // Replacements run in the order project, reel, date, preset: a token inside an earlier
    // replacement is replaced too, one inside a later replacement stays.
    QTest::newRow("token inside the project name") << "{project}" << "Day {reel} {date}" << "One" << "x"
                                                   << "Day One 20240501-0905";
    QTest::newRow("token inside the preset id") << "{preset}" << "P" << "R" << "a{project}" << "a{project}";
    QTest::newRow("no token") << "clip" << "P" << "R" << "x" << "clip";
    // Forbidden characters are dropped, with nothing put in their place: "a:b/c*d?" becomes
    // "abcd".
    QTest::newRow("forbidden characters") << "{project}/{reel}?" << "a:b" << "c*d" << "x" << "abcd";
    // A name must never end up empty, so when the clean-up removes everything the fallback
    // "Untitled" is used.
    QTest::newRow("nothing left") << "###" << "P" << "R" << "x" << "Untitled";
    // Here the slashes and the colon go first and just blanks remain, which count as nothing left
    // as well.
    QTest::newRow("only forbidden and blanks") << " {reel} " << "P" << "\\/:  " << "x" << "Untitled";
}

void TestPublishService::exportFileName() {
    QFETCH(QString, pattern);
    QFETCH(QString, project);
    QFETCH(QString, reel);
    QFETCH(QString, preset);
    QFETCH(QString, expected);
    const QDateTime time(QDate(2024, 5, 1), QTime(9, 5, 59), Qt::LocalTime);
    QCOMPARE(buildExportFileName(pattern, time, preset, project, reel), expected);
}

void TestPublishService::longNamesLeaveRoomForEverySideFile() {
    // 300 characters of two bytes make 600 bytes, far over the 255 bytes that common file systems
    // allow for a name, although a limit counted in characters could still look harmless.
    const QString title = QString(300, QChar(0x00E9));  // two UTF-8 bytes each
    // The suffixes checked below add 22 bytes: 5 for " (99)", 12 for ".caption.txt" and 5 for
    // ".part". That leaves at most 233 bytes for the name, or 116 of these two-byte characters.
    const QString name = buildExportFileName("{reel}", QDateTime::currentDateTime(), "x", "P", title);
    // The longest side file, and a " (NN)" and ".part" a render may add, still fit 255 bytes.
    QVERIFY((name + " (99).caption.txt.part").toUtf8().size() <= 255);
    // The lower bound keeps the cut from taking too much: at least 100 characters, 200 bytes, of
    // the title must remain.
    QVERIFY(name.startsWith(QString(100, QChar(0x00E9))));
    // Cutting the UTF-8 bytes in the middle of a character would leave a replacement character at
    // the end, so the cut has to fall between characters.
    QVERIFY(!name.contains(QChar::ReplacementCharacter));
}

// The parts come in the order title, caption, hashtags. Those that have text are joined by one
// blank line.
void TestPublishService::captionText_data() {
    QTest::addColumn<QStringList>("parts");  // "-" for none
    QTest::addColumn<QString>("expected");
    QTest::newRow("all three") << QStringList{"Sore di Kuta", "Ombak sore", "#bali #sunset"}
                               << "Sore di Kuta\n\nOmbak sore\n\n#bali #sunset";
    QTest::newRow("no title") << QStringList{"-", "Ombak sore", "#bali"} << "Ombak sore\n\n#bali";
    // An empty part counts like a missing one; otherwise its separators would leave three blank
    // lines between the title and the hashtags.
    QTest::newRow("empty caption") << QStringList{"Judul", "", "#bali"} << "Judul\n\n#bali";
    QTest::newRow("hashtags only") << QStringList{"", "-", "#bali"} << "#bali";
    QTest::newRow("nothing") << QStringList{"-", "", "-"} << "";
}

void TestPublishService::captionText() {
    QFETCH(QStringList, parts);
    QFETCH(QString, expected);
    // Turns "-" into no value and leaves "" as an empty string, so the rows can test a missing
    // text and an empty one separately.
    const auto opt = [](const QString& v) { return v == "-" ? std::optional<QString>() : std::optional<QString>(v); };
    QCOMPARE(buildCaptionText(opt(parts[0]), opt(parts[1]), opt(parts[2])), expected);
}

// The type follows from the end of the path alone; none of these files exist.
void TestPublishService::mimeTypes_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("mime");
    QTest::newRow("video") << "/r/a.mp4" << "video/mp4";
    QTest::newRow("upper case") << "/r/A.MP4" << "video/mp4";
    QTest::newRow("thumbnail") << "/r/a.jpg" << "image/jpeg";
    QTest::newRow("subtitles") << "/r/a.srt" << "application/x-subrip";
    // The last extension decides, so the double ending ".caption.txt" is plain text.
    QTest::newRow("post text") << "/r/a.caption.txt" << "text/plain";
    // The publish run writes thumbnails as ".jpg", and the other spelling falls through to the
    // general binary type.
    QTest::newRow("jpeg spelled out") << "/r/a.jpeg" << "application/octet-stream";
    QTest::newRow("part file") << "/r/a.mp4.part" << "application/octet-stream";
    // "mp4" here is the whole file name without a dot before it, so it doesn't count as an
    // extension.
    QTest::newRow("no extension") << "/r/mp4" << "application/octet-stream";
}

void TestPublishService::mimeTypes() {
    QFETCH(QString, path);
    QFETCH(QString, mime);
    QCOMPARE(mimeTypeForPath(path), mime);
}

// Cue times are on the reel's clock, not the source's. The changed segment is set on the draft and
// not saved, so this also shows that buildReelSrt works from the draft it is given: the stored
// reel still plays 0..1000.
void TestPublishService::srtOfAReelWithATranscript() {
    ReelDraft reel = storeReel();
    // The segment plays 500..1500 of the source: words move 500 ms earlier, a word beyond the
    // segment's end is cut there, and the line breaks after a sentence.
    reel.segments = {ReelSegment{kSegmentId, kAssetId, SegmentType::clip, 500, 1500}};
    Transcript transcript;
    transcript.segments = {TranscriptSegment{
        0, 2000, {Word{300, 550, "sudah"}, Word{600, 900, "halo"}, Word{900, 1300, "dunia."}, Word{1400, 1800, "lagi"}}}};
    // Replaces the transcript that storeReel saved for the same asset.
    await(TranscriptRepository(db_.get()).upsert(kAssetId, transcript));
    const PublishService service(services());
    // Traced with the segment starting at 500: "sudah" 300..550 would start at -200 and is held at
    // 0, "halo" becomes 100..400 and "dunia." 400..800, which closes the first cue at 800. "lagi"
    // 1400..1800 becomes 900..1300 and is cut at the reel's end, 1000.
    const std::optional<QString> srt = await(service.buildReelSrt(reel));
    QVERIFY(srt);
    QCOMPARE(*srt, QStringLiteral("1\n00:00:00,000 --> 00:00:00,800\nsudah halo dunia.\n\n"
                                  "2\n00:00:00,900 --> 00:00:01,000\nlagi\n\n"));
}

// No subtitles means no value, not an empty text, so a caller can tell that there is no file to
// write.
void TestPublishService::noSrtWithoutTranscript() {
    const ReelDraft reel = storeReel();
    await(TranscriptRepository(db_.get()).remove(kAssetId));
    const PublishService service(services());
    QVERIFY(!await(service.buildReelSrt(reel)));
    // A transcript without a word in the reel's part gives no lines either.
    Transcript late;
    // The word starts at 1100 ms, after the reel's last moment at 1000 ms, although it still lies
    // inside the 1200 ms clip.
    late.segments = {TranscriptSegment{1100, 1200, {Word{1100, 1200, "akhir"}}}};
    await(TranscriptRepository(db_.get()).upsert(kAssetId, late));
    QVERIFY(!await(service.buildReelSrt(reel)));
}

// The full local path with the real FFmpeg: one reel, all side files, no Drive. The checks go from
// the job to the files on disk, then to the row, the reported progress and the notification.
void TestPublishService::publishWithoutUploadWritesTheFilesAndTheRow() {
    const ReelDraft reel = storeReel();
    const PublishService service(services());
    ExportRequest request;
    request.preset = smallPreset();
    request.withThumbnail = true;
    request.withSrt = true;
    request.withCaptionText = true;
    request.namePattern = "{reel}_{preset}";
    // Connected before the run starts, so the first progress values and messages are recorded too.
    JobWatch watch(jobs(), reel.id);
    // The long limit leaves time for a real render on a slow machine. The future finishes for a
    // failed job as well, so the status has to be checked separately.
    QVERIFY(waitForFuture(service.publishReels({reel}, request), 120000));
    const JobSnapshot job = jobOf(reel.id);
    QVERIFY2(job.status == JobStatus::done, qPrintable(job.error.value_or("")));
    QCOMPARE(job.title, defaultLocalizations()->exportJobTitle(reel.title, "Instagram Reels"));

    const QString renders = ProjectFolders{projectRoot()}.renders();
    const QString video = QDir(renders).filePath("Best bits_reels.mp4");
    // The job's result is the path of the video; the side files share its base name.
    QCOMPARE(job.result.toString(), video);
    QStringList files = QDir(renders).entryList(QDir::Files);
    files.sort();
    // The exact list also proves that no ".part" file or other leftover remains in the folder.
    QCOMPARE(files, QStringList({"Best bits_reels.caption.txt", "Best bits_reels.jpg", "Best bits_reels.mp4",
                                 "Best bits_reels.srt"}));
    const auto probe = probeFile(video);
    QVERIFY(probe && probe->firstOf("video"));
    QCOMPARE(probe->firstOf("video")->height, 1280);
    const auto thumbnail = probeFile(QDir(renders).filePath("Best bits_reels.jpg"));
    QVERIFY(thumbnail && thumbnail->firstOf("video"));
    // The thumbnail is 1080 by 1920 even though the video was rendered at 1280 high: its size
    // doesn't follow the preset.
    QCOMPARE(thumbnail->firstOf("video")->height, 1920);
    QCOMPARE(thumbnail->firstOf("video")->width, 1080);
    // The segment starts at 0, so the word times 100 and 900 pass through unchanged, and both
    // words fit in one cue.
    QCOMPARE(readText(QDir(renders).filePath("Best bits_reels.srt")),
             QStringLiteral("1\n00:00:00,100 --> 00:00:00,900\nhalo dunia\n\n"));
    QCOMPARE(readText(QDir(renders).filePath("Best bits_reels.caption.txt")),
             QStringLiteral("Sore di Kuta\n\nOmbak sore\n\n#bali #sunset"));

    const QList<ExportRow> rows = exportRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].reelId, reel.id);
    // The row stores the preset's display name, while the file name uses its id.
    QCOMPARE(rows[0].preset, QStringLiteral("Instagram Reels"));
    QCOMPARE(rows[0].localPath, std::optional<QString>(video));
    // "rendered" is the status of an export that exists just on this computer; an upload turns it
    // into "uploaded", and then the Drive id and link are filled in.
    QCOMPARE(rows[0].status, QStringLiteral("rendered"));
    QVERIFY(!rows[0].driveFileId && !rows[0].driveLink);

    // The render fills 0..0.95; the end is 1.0 with the done label.
    const QList<double> progress = watch.progress();
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last(), 1.0);
    for (qsizetype i = 0; i + 1 < progress.size(); ++i) QVERIFY2(progress[i] <= 0.95, qPrintable(QString::number(progress[i])));
    // The renderer's own closing message passes by while the job still runs and must not be the
    // last one; the final snapshot carries the queue's done label.
    QCOMPARE(job.message, std::optional<QString>(tooltexts::jobDone()));
    QVERIFY(watch.messages().contains(defaultLocalizations()->renderFinished()));

    QCOMPARE(plugin_.shown.size(), 1);
    // The notification shows the reel title as the user typed it, hash sign included, and not the
    // cleaned file name. Its body is the path of the video.
    QCOMPARE(plugin_.shown[0].title, defaultLocalizations()->exportDone("Best #bits"));
    QCOMPARE(plugin_.shown[0].body, video);
    QVERIFY(plugin_.shown[0].actions.isEmpty());
}

void TestPublishService::missingRowsFailTheJob_data() {
    QTest::addColumn<QString>("missing");
    QTest::newRow("reel") << "reel";
    QTest::newRow("project") << "project";
}

void TestPublishService::missingRowsFailTheJob() {
    QFETCH(QString, missing);
    ReelDraft reel = storeReel();
    QString expected;
    // The reel is deleted after its draft was read, so the service is handed a draft whose row is
    // gone and has to notice that in the database.
    if (missing == "reel") {
        await(ReelRepository(db_.get()).deleteReel(reel.id));
        expected = defaultLocalizations()->reelNotFound();
    } else {
        // Just the draft in memory is changed. The missing project is found through the draft's
        // projectId, and the stored reel stays as it was.
        reel.projectId = QStringLiteral("no-such-project");
        expected = defaultLocalizations()->projectNotFound();
    }
    const PublishService service(services());
    ExportRequest request;
    request.preset = smallPreset();
    QVERIFY(waitForFuture(service.publishReels({reel}, request), 30000));
    const JobSnapshot job = jobOf(reel.id);
    // Not done: nothing was exported, and the job says why.
    QCOMPARE(job.status, JobStatus::failed);
    QCOMPARE(job.error, std::optional<QString>(expected));
    // An invalid result means that the failed job offers no path that a caller might try to open.
    QVERIFY(!job.result.isValid());
    QVERIFY(exportRows().isEmpty());
    // Listing a folder that doesn't exist gives an empty list too, so this holds whether or not
    // the renders folder was made.
    QVERIFY(QDir(ProjectFolders{projectRoot()}.renders()).entryList(QDir::Files).isEmpty());
    QVERIFY(plugin_.shown.isEmpty());
}

void TestPublishService::renderWithoutFileFailsTheJob() {
    const ReelDraft reel = storeReel();
    PublishService::Services s = services();
    // A renderer whose own view of the database has no project: it renders nothing and gives no
    // path, as it does when the project is deleted while the job waits.
    auto emptyDb = std::make_shared<AppDatabase>(dir_->filePath("other.sqlite"));
    // This renderer shares the queue and FFmpeg with the service but reads from the empty
    // database. The service still finds project and reel in its own one, so the run gets as far as
    // the renderer. The repositories take a raw pointer, so emptyDb has to live until the job has
    // ended.
    RenderService::Config config;
    config.jobs = jobs();
    config.projects = std::make_shared<ProjectRepository>(emptyDb.get());
    config.reels = std::make_shared<ReelRepository>(emptyDb.get());
    config.transcripts = std::make_shared<TranscriptRepository>(emptyDb.get());
    config.ffmpeg = container_->read(ffmpegServiceProvider);
    config.encoders = {VideoEncoder::x264};
    s.renderer = std::make_shared<RenderService>(config);
    const PublishService service(s);
    ExportRequest request;
    request.preset = smallPreset();
    // With a thumbnail requested, the error checked below also shows that the run stops at the
    // missing video and doesn't go on to grab a frame from it.
    request.withThumbnail = true;
    QVERIFY(waitForFuture(service.publishReels({reel}, request), 30000));
    const JobSnapshot job = jobOf(reel.id);
    QCOMPARE(job.status, JobStatus::failed);
    QCOMPARE(job.error, std::optional<QString>(defaultLocalizations()->renderProducedNoFile()));
    QVERIFY(exportRows().isEmpty());
    QVERIFY(plugin_.shown.isEmpty());
}

// Two languages, so that a message fixed in one of them can't pass both rows.
void TestPublishService::outputFolderThatCannotBeMadeFailsInTheLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("ar") << "ar";
    QTest::newRow("fr") << "fr";
}

// A chosen output folder under a file (a name the disk gives to no folder): the job fails naming
// the output folder and the reason in the services' language, and renders nothing.
void TestPublishService::outputFolderThatCannotBeMadeFailsInTheLanguage() {
    QFETCH(QString, language);
    const ReelDraft reel = storeReel();
    // "exports" is a regular file, so no folder can be made below it, whatever rights the user
    // running the test has.
    const QString outputDir = dir_->writeFile("exports", "a file") + "/reels";
    const auto before = defaultLocalizations();
    // The default localizations are shared by the whole process, and a failing QCOMPARE returns
    // early. The guard puts the old ones back in that case too, so later tests see the texts they
    // expect.
    const auto restore = qScopeGuard([before] { setDefaultLocalizations(before); });
    const auto l10n = lookupAppLocalizations(language);
    // Switched before the service is built and the job is queued, so the whole run happens in the
    // chosen language.
    setDefaultLocalizations(l10n);
    const PublishService service(services());
    ExportRequest request;
    request.preset = smallPreset();
    request.outputDir = outputDir;
    const bool finished = waitForFuture(service.publishReels({reel}, request), 30000);
    QVERIFY(finished);
    const JobSnapshot job = jobOf(reel.id);
    QCOMPARE(job.status, JobStatus::failed);
    // The expected text passes the path through displayPath as well, because the message carries
    // it in that form and not as the raw string.
    QCOMPARE(job.error, std::optional<QString>(l10n->fileWriteFailedOutput(displayPath(outputDir), l10n->fileReasonNotFound())));
    QVERIFY(exportRows().isEmpty());
}

void TestPublishService::failedThumbnailKeepsOnlyTheVideo_data() {
    QTest::addColumn<QString>("body");  // the frame grabber's behaviour
    QTest::addColumn<bool>("noFrameMessage");
    // The error here comes from the failed tool, so its text isn't compared; the status, the
    // files, the row and the notification still are.
    QTest::newRow("FFmpeg fails") << "echo 'Invalid data found' >&2\nexit 1\n" << false;
    // FFmpeg succeeds without writing a frame (as past the end of a short video), also at 0 ms.
    QTest::newRow("FFmpeg writes nothing") << "exit 0\n" << true;
}

void TestPublishService::failedThumbnailKeepsOnlyTheVideo() {
    QFETCH(QString, body);
    QFETCH(bool, noFrameMessage);
    const ReelDraft reel = storeReel();
    PublishService::Services s = services();
    // The render runs the real FFmpeg; the thumbnail's frame grab runs the stand-in.
    ToolLocator::Config tools;
    tools.environment.insert("CUTLOOM_FFMPEG", writeFakeTool(dir_->mkdir("bin"), "ffmpeg", body));
    tools.environment.insert("CUTLOOM_FFPROBE", ffprobePath());
    tools.exists = [](const QString& path) { return QFileInfo(path).isFile(); };
    // Just s.ffmpeg is replaced. The renderer in s was built by the container with the real tools,
    // so the video is made as usual and the failure comes after it.
    s.ffmpeg = std::make_shared<FfmpegService>(std::make_shared<ToolLocator>(tools));
    const PublishService service(s);
    ExportRequest request;
    request.preset = smallPreset();
    request.withThumbnail = true;
    // Asked for so that the file list below can show that the run stops at the thumbnail: no post
    // text is written after it.
    request.withCaptionText = true;
    request.namePattern = "{reel}";
    QVERIFY(waitForFuture(service.publishReels({reel}, request), 120000));
    const JobSnapshot job = jobOf(reel.id);
    QCOMPARE(job.status, JobStatus::failed);
    if (noFrameMessage) QCOMPARE(job.error, std::optional<QString>(defaultLocalizations()->noFrameDecoded()));
    // The video stays; no side file after it, no row, no notification.
    QCOMPARE(QDir(ProjectFolders{projectRoot()}.renders()).entryList(QDir::Files), QStringList{"Best bits.mp4"});
    QVERIFY(exportRows().isEmpty());
    QVERIFY(plugin_.shown.isEmpty());
}

// The connection is checked before anything is rendered, so a user who isn't signed in doesn't
// wait for a render that can't be uploaded.
void TestPublishService::uploadWithoutConnectionRendersNothing() {
    const ReelDraft reel = storeReel();
    const PublishService service(services());
    ExportRequest request;
    request.preset = smallPreset();
    request.uploadToDrive = true;
    QVERIFY(waitForFuture(service.publishReels({reel}, request), 30000));
    const JobSnapshot job = jobOf(reel.id);
    QCOMPARE(job.status, JobStatus::failed);
    QCOMPARE(job.error, std::optional<QString>(defaultLocalizations()->signInToGoogleFirst()));
    // Both outcomes are fine: a renders folder that was never made, or one that is empty.
    QVERIFY(!QFileInfo::exists(ProjectFolders{projectRoot()}.renders()) ||
            QDir(ProjectFolders{projectRoot()}.renders()).entryList(QDir::Files).isEmpty());
    QVERIFY(exportRows().isEmpty());
    // No connection for backups and restores either.
    const auto backup = futureFailure<ValidationFailure>(service.backupProject(kProjectId));
    QVERIFY(backup);
    QCOMPARE(backup->message(), defaultLocalizations()->signInToGoogleFirst());
    // The id "f1" belongs to no backup. That doesn't matter, as the missing connection is reported
    // before it could be looked up.
    QVERIFY(futureFailure<ValidationFailure>(service.restoreProjectBackup("f1", dir_->filePath("work"))));
}

void TestPublishService::oneJobPerReel() {
    const PublishService service(services());
    ExportRequest request;
    request.preset = smallPreset();
    // An empty list completes at once and queues nothing.
    const QFuture<void> none = service.publishReels({}, request);
    // Checked without running the event loop, so the future must already be finished when
    // publishReels returns.
    QVERIFY(none.isFinished());
    QVERIFY(jobs()->snapshots().isEmpty());

    // Two reels that no longer exist: two failed jobs, and the run still completes normally.
    ReelDraft a;
    // These drafts are never stored, and neither is their project. The failures are quick and
    // expected; what counts here is the number of jobs and what they are called.
    a.id = "ra";
    a.projectId = kProjectId;
    a.title = "Satu";
    ReelDraft b = a;
    b.id = "rb";
    b.title = "Dua";
    const QFuture<void> run = service.publishReels({a, b}, request);
    QVERIFY(waitForFuture(run, 30000));
    // A failed job doesn't make the run's future fail. Callers have to read each job's status to
    // learn how a reel went.
    QVERIFY(!futureError(run));
    QCOMPARE(jobs()->snapshots().size(), 2);
    for (const ReelDraft& reel : {a, b}) {
        const JobSnapshot job = jobOf(reel.id);
        // An export runs as a render job, and its title names the reel and the preset, which keeps
        // the two jobs apart in a list.
        QCOMPARE(job.kind, JobKind::render);
        QCOMPARE(job.title, defaultLocalizations()->exportJobTitle(reel.title, "Instagram Reels"));
        QCOMPARE(job.status, JobStatus::failed);
    }
}

void TestPublishService::providerWaitsForTheDriveConnection() {
    // The test keeps the promise and so decides when the connection becomes available. Until then
    // the service's future has to stay open.
    auto promise = std::make_shared<QPromise<std::shared_ptr<DriveConnection>>>();
    promise->start();
    container_->overrideWith(driveConnectionProvider,
                             std::make_shared<QFuture<std::shared_ptr<DriveConnection>>>(promise->future()));
    container_->overrideWith(notificationsProvider, notifications_);
    const QFuture<std::shared_ptr<PublishService>> service = *container_->read(publishServiceProvider);
    // Runs the event loop for a moment, so a provider that didn't wait for the connection would
    // have the chance to finish and be caught.
    QTest::qWait(20);
    QVERIFY(!service.isFinished());
    auto http = container_->read(httpClientProvider);
    // The connection gets no second object and is not used for any request; the test just needs a
    // pointer it can recognise in the finished service.
    auto drive = std::make_shared<DriveConnection>(http.get(), nullptr);
    promise->addResult(drive);
    promise->finish();
    QVERIFY(waitForFuture(service));
    // These compare pointers: the service has to hold the very objects that the providers gave,
    // not others of the same kind.
    QCOMPARE(service.result()->services().drive, drive);
    QCOMPARE(service.result()->services().notifications, notifications_);
    QCOMPARE(service.result()->services().database, db_);

    // A connection that could not be made: a service without Drive (exports still render).
    container_->invalidate(driveConnectionProvider.name());
    // A fresh container, because the first one already holds a finished service with a connection.
    makeContainer();
    container_->overrideWith(driveConnectionProvider,
                             std::make_shared<QFuture<std::shared_ptr<DriveConnection>>>(
                                 QtFuture::makeExceptionalFuture<std::shared_ptr<DriveConnection>>(
                                     NetworkFailure("Couldn't connect to Google"))));
    // The connection's future holds an exception, yet the service's future must finish with a
    // value whose drive is null. Passing the exception on would also block exports that need no
    // Drive.
    const QFuture<std::shared_ptr<PublishService>> without = *container_->read(publishServiceProvider);
    QVERIFY(waitForFuture(without));
    QVERIFY(!futureError(without));
    QVERIFY(!without.result()->services().drive);
}

// Local files stay just when a copy is wanted and deletion after the upload is off. Either of the
// other two rows is enough to remove them.
void TestPublishService::publishWithUpload_data() {
    QTest::addColumn<bool>("keepLocalCopy");
    QTest::addColumn<bool>("deleteAfterUpload");
    QTest::addColumn<bool>("localCopiesStay");
    QTest::newRow("keep the local copy") << true << false << true;
    // Both options are set and contradict each other; the deletion wins.
    QTest::newRow("delete after the upload") << true << true << false;
    QTest::newRow("no local copy wanted") << false << false << false;
}

void TestPublishService::publishWithUpload() {
    QFETCH(bool, keepLocalCopy);
    QFETCH(bool, deleteAfterUpload);
    QFETCH(bool, localCopiesStay);
    FakeDriveAccount account(256 * 1024);  // several chunks for the video
    const ReelDraft reel = storeReel();
    // With a connection in the services, uploadToDrive passes the check that stops
    // uploadWithoutConnectionRendersNothing.
    const PublishService service(services(account.connection));
    ExportRequest request;
    request.preset = smallPreset();
    request.uploadToDrive = true;
    request.keepLocalCopy = keepLocalCopy;
    request.deleteLocalAfterUpload = deleteAfterUpload;
    request.withThumbnail = true;
    request.withSrt = true;
    request.withCaptionText = true;
    request.namePattern = "{reel}";
    // What each local file held, read as its upload starts (before it may be deleted).
    QHash<QString, QByteArray> localBytes;
    const QString renders = ProjectFolders{projectRoot()}.renders();
    // The server announces a request as it arrives. The POST that opens an upload comes before the
    // file's content is sent, so the files can still be read then, even in the rows where they are
    // deleted later.
    QObject::connect(&account.http, &FakeHttpServer::requestReceived, &account.http,
                     [&localBytes, renders](const HttpRequest& r) {
                         if (r.method != "POST" || !r.path.startsWith("/upload/")) return;
                         for (const QString& name : QDir(renders).entryList(QDir::Files)) {
                             QFile f(QDir(renders).filePath(name));
                             // The first content read under a name is kept, so a later request
                             // doesn't replace it.
                             if (!localBytes.contains(name) && f.open(QIODevice::ReadOnly)) localBytes.insert(name, f.readAll());
                         }
                     });
    JobWatch watch(jobs(), reel.id);
    QVERIFY(waitForFuture(service.publishReels({reel}, request), 120000));
    const JobSnapshot job = jobOf(reel.id);
    QVERIFY2(job.status == JobStatus::done, qPrintable(job.error.value_or("")));
    // Checked ahead of the contents: a request that broke the upload protocol explains more than
    // the differing bytes it leads to.
    QVERIFY2(account.drive.protocolErrors().isEmpty(), qPrintable(account.drive.protocolErrors().join("\n")));

    // "Clipvane/<project>" at the top of the Drive holds the four files, the video first.
    const QString product = account.folderNamed("Clipvane");
    QVERIFY(!product.isEmpty());
    // The project folder is looked up inside the product folder, so one of the same name elsewhere
    // on the Drive wouldn't count.
    const QString folder = account.folderNamed("Liburan Bali", product);
    QVERIFY(!folder.isEmpty());
    const QList<FakeDriveFile> uploaded = account.filesIn(folder);
    const QStringList names{"Best bits.mp4", "Best bits.jpg", "Best bits.srt", "Best bits.caption.txt"};
    const QStringList mimes{"video/mp4", "image/jpeg", "application/x-subrip", "text/plain"};
    QCOMPARE(uploaded.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(uploaded[i].name, names[i]);
        QCOMPARE(uploaded[i].mimeType, mimes[i]);
        // A file that was never seen locally gives empty bytes here and so fails against its
        // uploaded content, with its name in the output.
        QVERIFY2(localBytes.value(names[i]) == uploaded[i].content->bytes(), qPrintable(names[i]));
    }
    QCOMPARE(QString::fromUtf8(uploaded[3].content->bytes()), QStringLiteral("Sore di Kuta\n\nOmbak sore\n\n#bali #sunset"));
    // What arrived is a video FFmpeg reads.
    TempDir check;
    const QString copy = check.writeFile("drive.mp4", uploaded[0].content->bytes());
    const auto probe = probeFile(copy);
    QVERIFY(probe && probe->firstOf("video"));
    QCOMPARE(probe->firstOf("video")->height, 1280);

    // The row: uploaded, with the video's Drive id and link; the local path only while the files stay.
    const QList<ExportRow> rows = exportRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].status, QStringLiteral("uploaded"));
    QCOMPARE(rows[0].driveFileId, std::optional<QString>(uploaded[0].id));
    QCOMPARE(rows[0].driveLink, std::optional<QString>(uploaded[0].webViewLink()));
    const QString video = QDir(renders).filePath("Best bits.mp4");
    // The result names the local video even in the rows where it has been deleted, so the path
    // alone doesn't prove that the file is there. The row's localPath is the one that is cleared.
    QCOMPARE(job.result.toString(), video);
    QCOMPARE(rows[0].localPath, localCopiesStay ? std::optional<QString>(video) : std::nullopt);
    QCOMPARE(QDir(renders).entryList(QDir::Files).size(), localCopiesStay ? 4 : 0);

    // Progress: the render up to 0.7, then each of the four files a quarter of the rest.
    const QList<double> progress = watch.progress();
    // Finds the first value past the render's share; the tiny tolerance keeps a rounded 0.7 on the
    // render's side. From there on the values must not go back.
    const qsizetype firstUpload = std::find_if(progress.cbegin(), progress.cend(), [](double p) { return p > 0.7 + 1e-9; }) -
                                  progress.cbegin();
    for (qsizetype i = 0; i < firstUpload; ++i) QVERIFY(progress[i] <= 0.7 + 1e-9);
    for (qsizetype i = firstUpload + 1; i < progress.size(); ++i) QVERIFY(progress[i] >= progress[i - 1]);
    // The uploads share the remaining 0.3, so each of the four files adds 0.075: 0.7 + 0.075 =
    // 0.775, then 0.85, 0.925 and 1.0. The share is the same for a large video and a tiny text
    // file.
    for (double done : {0.775, 0.85, 0.925, 1.0}) {
        QVERIFY2(std::any_of(progress.cbegin(), progress.cend(), [done](double p) { return qAbs(p - done) < 1e-9; }),
                 qPrintable(QString::number(done)));
    }
    QCOMPARE(progress.last(), 1.0);
    // Keeps just the upload messages and compares them in order: each file is announced once, in
    // the order in which the files arrive on Drive.
    QStringList uploading;
    for (const QString& name : names) uploading << defaultLocalizations()->uploadingFile(name);
    QStringList seen;
    for (const QString& m : watch.messages()) {
        if (uploading.contains(m)) seen << m;
    }
    QCOMPARE(seen, uploading);
    QCOMPARE(job.message, std::optional<QString>(defaultLocalizations()->uploadedToDrive()));

    QCOMPARE(plugin_.shown.size(), 1);
    // Written out as text, unlike the title below, so it also fixes the folder path shown to the
    // user. It needs the default localizations to be Indonesian, which is why other tests must
    // restore them.
    QCOMPARE(plugin_.shown[0].body, QStringLiteral("Tersimpan di Google Drive (Clipvane/Liburan Bali)"));
    QCOMPARE(plugin_.shown[0].title, defaultLocalizations()->exportDone("Best #bits"));
}

void TestPublishService::failedUploadKeepsTheRowAndTheFiles() {
    FakeDriveAccount account;
    const ReelDraft reel = storeReel();
    const PublishService service(services(account.connection));
    ExportRequest request;
    request.preset = smallPreset();
    request.uploadToDrive = true;
    request.keepLocalCopy = false;  // the copies would go after a successful upload
    request.withCaptionText = true;
    request.namePattern = "{reel}";
    // The video arrives; Drive refuses to start the next file.
    bool scripted = false;
    // The first PUT carries the video's content. Answering later upload starts with an error from
    // then on lets exactly this file through and stops the run at the post text.
    QObject::connect(&account.http, &FakeHttpServer::requestReceived, &account.http, [&](const HttpRequest& r) {
        if (!scripted && r.method == "PUT") {
            scripted = true;
            account.drive.failNext("POST", "/upload/drive/v3/files",
                                   HttpResponse::json(R"({"error":{"code":400,"message":"bad request"}})", 400), 20);
        }
    });
    QVERIFY(waitForFuture(service.publishReels({reel}, request), 120000));
    const JobSnapshot job = jobOf(reel.id);
    QCOMPARE(job.status, JobStatus::failed);
    QVERIFY(job.error && !job.error->isEmpty());
    const QList<ExportRow> rows = exportRows();
    QCOMPARE(rows.size(), 1);
    // The video did reach Drive, but the row is marked uploaded just after every file has arrived.
    // Until then it stays "rendered", without a Drive id or link, and keeps its local path.
    QCOMPARE(rows[0].status, QStringLiteral("rendered"));
    QVERIFY(!rows[0].driveFileId && !rows[0].driveLink);
    const QString renders = ProjectFolders{projectRoot()}.renders();
    QCOMPARE(rows[0].localPath, std::optional<QString>(QDir(renders).filePath("Best bits.mp4")));
    QStringList files = QDir(renders).entryList(QDir::Files);
    files.sort();
    // Both files survive although no local copy was wanted: deletion waits for the whole upload,
    // so a failure costs no rendered work.
    QCOMPARE(files, QStringList({"Best bits.caption.txt", "Best bits.mp4"}));
    // The video sent before the failure stays on Drive; no notice of a failed job.
    const QString folder = account.folderNamed("Liburan Bali", account.folderNamed("Clipvane"));
    QCOMPARE(account.filesIn(folder).size(), 1);
    QVERIFY(plugin_.shown.isEmpty());
}

void TestPublishService::backupRestoresIntoAnEmptyDatabase() {
    FakeDriveAccount account;
    storeReel();
    AppDatabase* source = db_.get();
    // A derived file of the asset, which a backup never carries.
    MediaAssetsCompanion thumb;
    // Set so that the source row differs from what the restore should give; without it, the check
    // for an empty thumbnail path would prove nothing. The file itself doesn't exist.
    thumb.thumbnailPath = QDir(ProjectFolders{projectRoot()}.cache()).filePath("t.jpg");
    await(ProjectRepository(source).updateAsset(kAssetId, thumb));
    const PublishService service(services(account.connection));
    await(service.backupProject(kProjectId));
    // The second backup of the same project must replace the first. A new file each time would
    // make listBackups return several entries for one project.
    await(service.backupProject(kProjectId));
    // One "project.json" in "Clipvane/Liburan Bali", its content replaced by the second backup.
    const QString folder = account.folderNamed("Liburan Bali", account.folderNamed("Clipvane"));
    const QList<FakeDriveFile> backups = account.filesIn(folder);
    QCOMPARE(backups.size(), 1);
    QCOMPARE(backups[0].name, QStringLiteral("project.json"));
    const QString text = QString::fromUtf8(backups[0].content->bytes());
    // The format name is the first field and the text is indented, so a person or a program can
    // recognise the file from its beginning.
    QVERIFY(text.startsWith(QStringLiteral("{\n  \"format\": \"cutloom-project\"")));

    // Another computer: an empty database and its own work folder.
    TempDir other;
    auto target = std::make_shared<AppDatabase>(other.filePath("cutloom.sqlite"));
    // Just the database and the Drive connection are set, as a restore needs neither renderer nor
    // queue. The other members stay null, so this service can't publish.
    PublishService::Services s;
    s.database = target;
    s.drive = account.connection;
    const PublishService elsewhere(s);
    // The restore takes a Drive file id, and this list is where that id comes from.
    const QList<DriveFileEntry> listed = await(account.connection->listBackups());
    QCOMPARE(listed.size(), 1);
    const ProjectArchive restored = await(elsewhere.restoreProjectBackup(listed[0].id, other.filePath("work")));
    QCOMPARE(restored.projectName(), QStringLiteral("Liburan Bali"));

    // Reads the five restored tables in one call, in a fixed order that the two structured
    // bindings below rely on. Exports are not among them.
    const auto rowsOf = [](AppDatabase* db) {
        return await(db->run([db](Connection& c) {
            return std::make_tuple(c.selectRows(db->projects), c.selectRows(db->mediaAssets), c.selectRows(db->transcripts),
                                   c.selectRows(db->reels), c.selectRows(db->reelSegments));
        }));
    };
    const auto [projects, assets, transcripts, reels, segments] = rowsOf(source);
    const auto [projects2, assets2, transcripts2, reels2, segments2] = rowsOf(target.get());
    const QString newRoot = other.filePath("work/Liburan Bali");
    QCOMPARE(projects2.size(), 1);
    Project expectedProject = projects[0];
    // The restored project lives under the work folder passed to the restore, in a folder with the
    // project's name. Its other fields, id and dates included, must be equal.
    expectedProject.rootPath = newRoot;
    QCOMPARE(projects2[0], expectedProject);
    QCOMPARE(assets2.size(), 1);
    MediaAsset expectedAsset = assets[0];
    // Paths from the first computer mean nothing here, so the restored path points to the same
    // file name in the new project's source folder. The test checks the path and not whether a
    // file is there.
    expectedAsset.localPath = QDir(ProjectFolders{newRoot}.source()).filePath("clip.mp4");
    expectedAsset.thumbnailPath = std::nullopt;
    QCOMPARE(assets2[0], expectedAsset);
    // Transcripts, reels and segments hold no paths, so they must come back unchanged, ids and
    // times included.
    QCOMPARE(transcripts2, transcripts);
    QCOMPARE(reels2, reels);
    QCOMPARE(segments2, segments);
    // The restore also creates the project's folders on disk, not just its rows.
    QVERIFY(QFileInfo(ProjectFolders{newRoot}.renders()).isDir());
}

// The test class is declared in this source file and uses Q_OBJECT, so the generated moc code has
// to be included below; without it the test wouldn't link.
CUTLOOM_TEST_MAIN(TestPublishService)
#include "tst_publish_service.moc"
