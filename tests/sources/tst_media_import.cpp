// MediaImport: local imports (in place and copied), the analyze job with the real FFmpeg and
// ffprobe on generated clips, the link download with Debian's yt-dlp from a local server, the Drive
// download from a local stand-in of the Drive API, and the start's sweep of what killed copies, analyses and transcriptions left.

#include "app/core/bidi_text.h"
#include "app/data/app_database.h"
#include "app/data/project_repository.h"
#include "app/data/transcript_repository.h"
#include "app/l10n/localizations.h"
#include "app/core/app_failure.h"
#include "app/core/shared_functions.h"
#include "app/tools/job_queue.h"
#include "app/sources/analysis_failure.h"
#include "app/sources/asset_activity.h"
#include "app/sources/import_leftovers.h"
#include "app/sources/media_import.h"
#include "app/tools/tool_texts.h"
#include "tests/support/bidi_probe.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_drive_server.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_tool.h"
#include "tests/support/future_wait.h"
#include "tests/support/pipe_feed.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QDir>
#include <QNetworkAccessManager>
#include <QImage>
#include <QProcess>
#include <QUrlQuery>
#include <cerrno>
#include <cstring>

using namespace cutloom;
using namespace cutloom::test;

// Runs a real MediaImport against a throwaway folder, database and job queue, and checks what it
// leaves behind: asset rows, derived files, job states and activity states. A typical test makes a
// clip, builds an import from config(), starts it, lets waitForJobs() drain the queue, and only
// then reads the row back, since the assets an import returns predate their analysis. The
// fixture's members are rebuilt before each test and torn down after it, so tests share nothing.
// Jobs run through queue_, write rows through projects_ and transcripts_, report to activity_, and
// pass assets meant for transcription to a hook that only collects them in transcribed_.
class TestMediaImport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init() before and cleanup() after each test function, and for a data-driven
    // test around each of its rows, also when a check failed. So every row starts with an empty
    // database and queue.
    void init();
    void cleanup();

    void importInPlaceProbesAndMakesFiles();
    void largeVideoGetsProxy();
    void audioOnlyGetsWaveformOnly();
    void rotatedVideoStoredUpright();
    void copiesOfOneNameGetTheirOwnTargets();
    // Qt Test pairs a slot ending in _data with the test of the same name by that suffix alone.
    // Renaming one without the other would leave the test without its rows.
    void percentInProjectFolder_data();
    void percentInProjectFolder();
    void unreadableFileFailsAndKeepsFirstState_data();
    void unreadableFileFailsAndKeepsFirstState();
    void missingFileFailsClearly();
    void copyOntoFullDiskFailsAndRetries();
    void failedStepLeavesNoFileAndNoColumn();
    void downloadedSubtitlesBecomeTranscript();
    void downloadedSubtitlesReadOffTheUiThread();
    void existingTranscriptIsKept();
    void cancelledCopyRemovesPartFile();
    void leftoversOfKilledCopies();
    void killedAnalysisAndTranscriptionAreRetried_data();
    void killedAnalysisAndTranscriptionAreRetried();
    void failureReasonIsKeptAcrossStarts_data();
    void failureReasonIsKeptAcrossStarts();
    void linkDownloadWithRealYtDlp();
    void driveDownloadToSourceFolder();
    void lowDiskSpaceRefusesDownloads();

private:
    MediaImport::Config config(std::shared_ptr<const ToolLocator> locator = {});
    MediaAsset onlyAsset();
    // A downloaded asset of `source` (from the address `ref`) whose subtitle file is `subtitles`.
    MediaAsset downloadedWithSubtitles(const QString& source, const QString& ref, const QString& subtitles);
    void waitForJobs();
    QString clip(const QString& name, const ClipSpec& wanted);

    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<AppDatabase> db_;
    std::shared_ptr<ProjectRepository> projects_;
    std::shared_ptr<TranscriptRepository> transcripts_;
    std::unique_ptr<JobQueue> queue_;
    Project project_;
    // Filled by the autoTranscribeHook that config() sets, with one entry per call. Its size
    // therefore shows how often an asset was handed to transcription, and an empty list that none
    // was.
    QList<MediaAsset> transcribed_;
    std::shared_ptr<AssetActivity> activity_;
};

// Both repositories get the raw pointer of db_, as every import gets that of queue_, so those two
// must stay alive for as long as anything uses them.
void TestMediaImport::init() {
    dir_ = std::make_unique<TempDir>();
    db_ = std::make_unique<AppDatabase>(dir_->filePath("app.sqlite"));
    projects_ = std::make_shared<ProjectRepository>(db_.get());
    transcripts_ = std::make_shared<TranscriptRepository>(db_.get());
    queue_ = std::make_unique<JobQueue>();
    const QDateTime now = QDateTime::currentDateTime();
    project_ = Project{.id = "p1", .name = "P", .rootPath = dir_->filePath("project"), .storageTarget = "local",
                       .createdAt = now, .updatedAt = now};
    // The lambda takes copies of the project and of the database pointer, so it reads no member of
    // the fixture when the database runs it. Awaiting it puts the project's row in place before a
    // test adds assets to it.
    const Project p = project_;
    AppDatabase* db = db_.get();
    await(db->run([db, p](Connection& c) { c.insert(db->projects, p); }));
    transcribed_.clear();
    activity_ = std::make_shared<AssetActivity>();
}

// The order matters: the queue stops first because its jobs use the database and the files. The
// database goes next because its file lies in the temporary folder, which is removed last.
void TestMediaImport::cleanup() {
    queue_->dispose();
    queue_.reset();
    db_.reset();
    dir_.reset();
}

MediaImport::Config TestMediaImport::config(std::shared_ptr<const ToolLocator> locator) {
    // Without a locator of its own a test gets the one for an application with no tool paths set.
    // failureReasonIsKeptAcrossStarts passes a null one on purpose to return to working tools.
    if (!locator) locator = std::make_shared<ToolLocator>(ToolLocator::forApplication({}, {}));
    MediaImport::Config c;
    c.projects = projects_;
    c.transcripts = transcripts_;
    c.ffmpeg = std::make_shared<FfmpegService>(locator);
    c.ytDlp = std::make_shared<YtDlpService>(locator);
    c.jobs = queue_.get();
    // A fixed order with the software encoder alone keeps the proxy tests independent of the
    // graphics hardware of the machine they run on.
    c.encoderOrder = {VideoEncoder::x264};
    c.autoProxy = true;
    c.autoTranscribeHook = [this](const MediaAsset& a) { transcribed_ << a; };
    // Reports 1 TiB free for any path, so the real disk of the test machine cannot make a download
    // be refused. The cast comes before the shift because 1 << 40 does not fit an int.
    c.freeBytes = [](const QString&) { return std::optional<qint64>(qint64(1) << 40); };
    c.activity = activity_;
    return c;
}

// Reads the row fresh from the database on each call. The Qt Test macros return without a value
// and so cannot be used in a function that returns an asset, hence qFatal, which ends the whole
// test program. Tests that add a second row look it up by id instead.
MediaAsset TestMediaImport::onlyAsset() {
    const QList<MediaAsset> all = await(projects_->assetsOf(project_.id));
    if (all.size() != 1) qFatal("expected one asset, found %d", int(all.size()));
    return all.first();
}

// The asset is returned as it was before the update, so it lacks the subtitle path. A test that
// passes it to enqueueAnalyze thus also needs the analysis to take that path from the stored row.
MediaAsset TestMediaImport::downloadedWithSubtitles(const QString& source, const QString& ref, const QString& subtitles) {
    const MediaAsset a = await(projects_->addAsset(
        {.localPath = source, .projectId = project_.id, .sourceRef = ref, .sourceType = "url", .title = QFileInfo(ref).fileName()}));
    MediaAssetsCompanion change;
    change.subtitlePath = subtitles;
    await(projects_->updateAsset(a.id, change));
    return a;
}

void TestMediaImport::waitForJobs() {
    // A copy enqueues its analysis when it ends, so wait until nothing is queued or running twice in a row.
    int quiet = 0;
    // Five idle checks in a row end the wait, and a single busy one sets the count back to zero.
    // With idle, idle, busy the count runs 1, 2, 0, so the short gap between a copy's end and the
    // start of its analysis does not pass for the end of the work.
    waitUntil([&] {
        const auto all = queue_->snapshots();
        const bool busy = std::any_of(all.begin(), all.end(), isJobActive);
        quiet = busy ? 0 : quiet + 1;
        return quiet >= 5;
    }, 30000);
}

// Clips land in the "input" folder, outside the project, so an import that copies has a source
// apart from its target. A clip that cannot be made ends the program at once, with the generator's
// own message, instead of surfacing later as an import error.
QString TestMediaImport::clip(const QString& name, const ClipSpec& wanted) {
    QString error;
    const QString path = makeClip(dir_->mkdir("input"), name, wanted, &error);
    if (path.isEmpty()) qFatal("clip: %s", qPrintable(error));
    return path;
}

void TestMediaImport::importInPlaceProbesAndMakesFiles() {
    ClipSpec wanted;
    wanted.width = 1920;
    wanted.height = 1080;
    wanted.durationMs = 240;
    const QString source = clip("wide", wanted);
    MediaImport import(config());
    // The last two arguments ask for an import in place (false) with transcription after it
    // (true). The text file is never written; it stands for a chosen path that is not media and
    // must bring neither a row nor a failure of the whole call.
    const QList<MediaAsset> added = await(import.importLocalMediaFiles(project_, {source, dir_->filePath("notes.txt")}, false, true));
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.first().localPath, source);
    QCOMPARE(added.first().sourceRef, source);
    QVERIFY(added.first().linked);
    QCOMPARE(added.first().title, QString("wide"));
    waitForJobs();

    const MediaAsset a = onlyAsset();
    // The tests count on snapshots() listing the newest job first; with several jobs, first() is
    // the one started last.
    QCOMPARE(queue_->snapshots().first().status, JobStatus::done);
    QCOMPARE(queue_->snapshots().first().title, defaultLocalizations()->analyzeJobTitle("wide"));
    // At 25 frames per second a frame lasts 40 ms, so 240 ms is six frames. The tolerance of 50 ms
    // allows the container's length to be a little more than one frame off.
    QVERIFY(qAbs(a.durationMs - 240) <= 50);
    QCOMPARE(a.width, std::optional<qint64>(1920));
    QCOMPARE(a.height, std::optional<qint64>(1080));
    QVERIFY(a.fps && qAbs(*a.fps - 25.0) < 0.01);
    QCOMPARE(a.videoCodec, std::optional<QString>("h264"));
    QCOMPARE(a.audioCodec, std::optional<QString>("aac"));
    QVERIFY(a.hasAudio);
    QCOMPARE(a.sizeBytes, QFileInfo(source).size());
    // Derived files are named after the asset's id and not its title, so two sources with the same
    // name do not overwrite each other's thumbnails.
    const QString cache = dir_->filePath("project/cache/");
    QCOMPARE(a.thumbnailPath, std::optional<QString>(cache + a.id + "_thumb.jpg"));
    QCOMPARE(a.stripPath, std::optional<QString>(cache + a.id + "_strip.jpg"));
    QCOMPARE(a.waveformPath, std::optional<QString>(cache + a.id + ".wave"));
    QCOMPARE(QImage(*a.thumbnailPath).height(), 360);
    QVERIFY(!QImage(*a.stripPath).isNull());
    QVERIFY(QFileInfo(*a.waveformPath).size() > 0);
    // 1080 is not above 1080: no proxy.
    QVERIFY(!a.proxyPath.has_value());
    // A file still being made has "partial" in its name, such as _thumb.partial.jpg. One found
    // here would mean that a step ended without moving its result to the final name or removing
    // it.
    QVERIFY(QDir(cache).entryList({"*partial*"}).isEmpty());
    // Asked for, with sound and no transcript: handed to transcription once.
    QCOMPARE(transcribed_.size(), 1);
    QCOMPARE(transcribed_.first().id, a.id);
}

void TestMediaImport::largeVideoGetsProxy() {
    ClipSpec wanted;
    // 1082 is the next even height above the 1080 limit, so this is about the smallest video to
    // get a proxy. Both sides are even because H.264 with the common 4:2:0 colour format needs
    // that.
    wanted.width = 1088;
    wanted.height = 1082;
    wanted.durationMs = 200;
    const QString source = clip("big", wanted);
    MediaImport import(config());
    await(import.importLocalMediaFiles(project_, {source}, false));
    waitForJobs();
    const MediaAsset a = onlyAsset();
    QVERIFY(a.proxyPath.has_value());
    const auto probe = probeFile(*a.proxyPath);
    QVERIFY(probe && probe->firstOf("video"));
    QCOMPARE(probe->firstOf("video")->height, 540);
    // Scaled to a height of 540 the width comes to 1088 * 540 / 1082 = 542.99, which rounds to the
    // odd number 543. The encoder would refuse that, so the scaling has to settle on an even
    // neighbour, and this clip size is one that shows whether it does.
    QCOMPARE(probe->firstOf("video")->width % 2, 0);
    QVERIFY(probe->hasAudio());
    // Not asked for: no transcription.
    QVERIFY(transcribed_.isEmpty());

    // With no encoder known (no working encoder, no setting) no proxy is made and nothing fails.
    MediaImport::Config c = config();
    // Both places an encoder could come from are emptied: the order given up front, and the answer
    // to fetchEncoderOrder.
    c.encoderOrder.clear();
    c.fetchEncoderOrder = [] { return QtFuture::makeReadyFuture(QList<VideoEncoder>{}); };
    const MediaAsset again = await(projects_->addAsset({.localPath = source, .projectId = project_.id,
                                                        .sourceRef = source, .sourceType = "local", .title = "b"}));
    // The future of enqueueAnalyze ends with its job, so the row can be read right after it
    // without waitForJobs(). The temporary import lives until the await has returned.
    await(MediaImport(c).enqueueAnalyze(again));
    const auto stored = await(projects_->findAsset(again.id));
    QVERIFY(stored && stored->thumbnailPath && !stored->proxyPath);
    QCOMPARE(queue_->snapshots().first().status, JobStatus::done);
}

void TestMediaImport::audioOnlyGetsWaveformOnly() {
    ClipSpec wanted;
    wanted.content = ClipContent::Audio;
    wanted.container = "m4a";
    const QString source = clip("voice", wanted);
    MediaImport import(config());
    await(import.importLocalMediaFiles(project_, {source}, false, true));
    waitForJobs();
    const MediaAsset a = onlyAsset();
    QVERIFY(a.hasAudio);
    // Unset columns, not zeros, are what tell a sound-only source from a video whose size is
    // known.
    QVERIFY(!a.width && !a.height && !a.videoCodec);
    QVERIFY(!a.thumbnailPath && !a.stripPath && !a.proxyPath);
    QVERIFY(a.waveformPath && QFileInfo(*a.waveformPath).size() > 0);
    QCOMPARE(transcribed_.size(), 1);

    // A silent video: no waveform, stored without sound, not transcribed.
    wanted.content = ClipContent::Video;
    wanted.container = "mp4";
    const QString mute = clip("mute", wanted);
    // Drops the entry of the first clip, so that the last check speaks of the silent video alone.
    transcribed_.clear();
    const MediaAsset m = await(import.importLocalMediaFiles(project_, {mute}, false, true)).first();
    waitForJobs();
    // The project holds two rows by now, so this one is looked up by its id; onlyAsset() would end
    // the program.
    const auto stored = await(projects_->findAsset(m.id));
    QVERIFY(stored && !stored->hasAudio && stored->thumbnailPath && !stored->waveformPath);
    QVERIFY(transcribed_.isEmpty());
}

void TestMediaImport::rotatedVideoStoredUpright() {
    ClipSpec wanted;
    wanted.width = 320;
    wanted.height = 240;
    const QString plain = clip("plain", wanted);
    const QString rotated = dir_->filePath("input/rotated.mp4");
    QProcess p;
    // The stream is copied, not encoded again, so its frames stay 320 x 240 and only the metadata
    // asks for a turn of 90 degrees. Code that took the coded size would store 320 x 240, while
    // the row must hold the size as shown, 240 x 320.
    p.start(ffmpegPath(), {"-hide_banner", "-loglevel", "error", "-y", "-i", plain, "-c", "copy",
                           "-metadata:s:v:0", "rotate=90", rotated});
    QVERIFY(p.waitForFinished(20000) && p.exitCode() == 0);
    MediaImport import(config());
    await(import.importLocalMediaFiles(project_, {rotated}, false));
    waitForJobs();
    const MediaAsset a = onlyAsset();
    QCOMPARE(a.width, std::optional<qint64>(240));
    QCOMPARE(a.height, std::optional<qint64>(320));
}

void TestMediaImport::copiesOfOneNameGetTheirOwnTargets() {
    ClipSpec first;
    first.durationMs = 300;
    const QString a = clip("same", first);
    ClipSpec second = first;
    // The other frame size gives each of the two equally named clips a mark, so a mix-up of copies
    // or of rows shows in both file size and stored width.
    second.width = 160;
    second.height = 120;
    const QString other = makeClip(dir_->mkdir("other"), "same", second);
    QVERIFY(!other.isEmpty());

    MediaImport import(config());
    const auto added = await(import.importLocalMediaFiles(project_, {a, other}, true));
    QCOMPARE(added.size(), 2);
    const QString src = dir_->filePath("project/source/");
    // The rows have their final paths as soon as the import returns, before the copies have ended.
    // The second name must therefore be chosen with the first one in mind even though same.mp4 may
    // not exist on disk yet.
    QCOMPARE(added.at(0).localPath, src + "same.mp4");
    QCOMPARE(added.at(1).localPath, src + "same (2).mp4");
    QVERIFY(!added.at(0).linked);
    QCOMPARE(added.at(1).sourceRef, other);
    waitForJobs();
    const auto titles = [&] {
        QStringList t;
        for (const auto& s : queue_->snapshots()) t << s.title;
        return t;
    }();
    QVERIFY(titles.contains(defaultLocalizations()->copyingJobTitle("same")));
    // A finished copy says so, not the "copying" of its progress.
    for (const auto& s : queue_->snapshots()) {
        // The analysis jobs stand in the same list under titles of their own and are passed over
        // here.
        if (s.title != defaultLocalizations()->copyingJobTitle("same")) continue;
        QCOMPARE(s.status, JobStatus::done);
        QCOMPARE(s.message, std::optional<QString>(defaultLocalizations()->doneStatus()));
    }
    // Each copy holds its own source, and each row was analysed from it.
    QCOMPARE(QFileInfo(src + "same.mp4").size(), QFileInfo(a).size());
    QCOMPARE(QFileInfo(src + "same (2).mp4").size(), QFileInfo(other).size());
    const QList<MediaAsset> rows = await(projects_->assetsOf(project_.id));
    // Keyed by path so that the check does not depend on the order in which the rows come back. A
    // row whose analysis never stored a width counts as 0, which matches neither clip.
    QHash<QString, qint64> widthByPath;
    for (const auto& r : rows) widthByPath[r.localPath] = r.width.value_or(0);
    QCOMPARE(widthByPath.value(src + "same.mp4"), qint64(320));
    QCOMPARE(widthByPath.value(src + "same (2).mp4"), qint64(160));
    QVERIFY(QDir(src).entryList({"*.part"}).isEmpty());
}

// Each name holds something FFmpeg's image writer would replace. For frame 1 "Promo 50%diskon"
// would become "Promo 501iskon" and "take%03d" would become "take001", while "%%" stands for one
// percent sign, so "100%%" would become "100%".
void TestMediaImport::percentInProjectFolder_data() {
    QTest::addColumn<QString>("folder");
    QTest::newRow("%d") << "Promo 50%diskon";
    QTest::newRow("%03d") << "take%03d";
    QTest::newRow("%%") << "100%%";
}

// A project folder whose name FFmpeg's image writer would take for a frame-number pattern: the copy,
// its thumbnail and its filmstrip land in that folder under their own names and are recorded.
void TestMediaImport::percentInProjectFolder() {
    QFETCH(QString, folder);
    const QString root = dir_->mkdir(folder + "/project");
    QVERIFY(!root.isEmpty());
    Project project = project_;
    // The fixture's project already has a root folder, so the oddly named one gets a project and a
    // row of its own; assets are then read by that project's id.
    project.id = "p2";
    project.rootPath = root;
    AppDatabase* db = db_.get();
    await(db->run([db, project](Connection& c) { c.insert(db->projects, project); }));
    ClipSpec wanted;
    wanted.durationMs = 400;
    const QString source = clip("promo", wanted);

    MediaImport import(config());
    const QList<MediaAsset> added = await(import.importLocalMediaFiles(project, {source}, true));
    QCOMPARE(added.size(), 1);
    waitForJobs();
    const QList<MediaAsset> rows = await(projects_->assetsOf(project.id));
    QCOMPARE(rows.size(), 1);
    const MediaAsset a = rows.first();
    QCOMPARE(a.localPath, root + "/source/promo.mp4");
    const QString cache = root + "/cache/";
    QCOMPARE(a.thumbnailPath, std::optional<QString>(cache + a.id + "_thumb.jpg"));
    QCOMPARE(a.stripPath, std::optional<QString>(cache + a.id + "_strip.jpg"));
    QCOMPARE(a.waveformPath, std::optional<QString>(cache + a.id + ".wave"));
    QCOMPARE(QImage(*a.thumbnailPath).height(), 360);
    QCOMPARE(QImage(*a.stripPath).height(), 72);
    // The exact list, and not just the presence of three names, also rules out partial files and
    // files with a number filled in. Sorted by name the dot comes before the underscore, which
    // puts the waveform first.
    QCOMPARE(QDir(cache).entryList(QDir::Files, QDir::Name),
             (QStringList{a.id + ".wave", a.id + "_strip.jpg", a.id + "_thumb.jpg"}));
    // No folder named from the pattern (such as "Promo 501iskon") appeared beside the project's.
    QCOMPARE(QDir(dir_->path()).entryList({folder.left(3) + "*"}, QDir::Dirs), QStringList{folder});
}

void TestMediaImport::unreadableFileFailsAndKeepsFirstState_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");  // "cut": the first 3000 bytes of a real clip; "long": see below
    QByteArray noise(20000, Qt::Uninitialized);
    // A fixed formula instead of random bytes gives the same file on every run. It starts 17, 148,
    // 23, and since 131 is odd, each stretch of 256 bytes holds every byte value once.
    for (qsizetype i = 0; i < noise.size(); ++i) noise[i] = char((i * 131 + 17) % 256);
    QTest::newRow("text") << "broken.mp4" << QByteArray("this is not a video at all");
    QTest::newRow("zero bytes") << "empty.mov" << QByteArray();
    QTest::newRow("noise") << "noise.mkv" << noise;
    // Only a marker: the test swaps it for bytes of a generated clip. Qt Test runs the _data
    // function before init(), when there is no temporary folder yet, so clip() cannot be called
    // here.
    QTest::newRow("cut short") << "cut.mp4" << QByteArray("cut");
    // A real clip whose header says it lasts 83 days: more than the program shows or renders.
    QTest::newRow("header claims 83 days") << "long.mkv" << QByteArray("long");
    QTest::newRow("text as sound") << "tone.mp3" << QByteArray("hello\n");
    // ffprobe reads a still picture without complaint, but it has no length to cut.
    QImage picture(64, 36, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    QTest::newRow("still picture") << "still.mp4" << png;
}

// A file ffprobe cannot read ends its analysis with a failure that says so (not the bare exit
// code), which the source's activity carries to its tile; the row keeps its first state.
void TestMediaImport::unreadableFileFailsAndKeepsFirstState() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    if (content == "cut") {
        ClipSpec wanted;
        wanted.durationMs = 600;
        QFile whole(clip("whole", wanted));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        content = whole.read(3000);
    }
    if (content == "long") {
        ClipSpec wanted;
        wanted.durationMs = 400;
        wanted.container = "mkv";
        QFile whole(clip("whole", wanted));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        content = whole.readAll();
        // The segment's Duration element (id 0x4489, an 8-byte big-endian double of ms).
        const qsizetype at = content.indexOf(QByteArray("\x44\x89\x88", 3));
        // indexOf gives -1 when the element is not there. Going on with that would write the
        // number over the start of the file, from byte 2, and the row would then test a damaged
        // header instead of an impossible length.
        QVERIFY(at > 0);
        // In milliseconds: 7.2e9 ms are 7,200,000 s, or 83.3 days.
        const double claimed = 7.2e9;
        quint64 bits = 0;
        std::memcpy(&bits, &claimed, sizeof bits);
        // Writes the highest byte first, as the element stores it: i = 0 shifts by 56 and i = 7 by
        // 0. The offset of 3 skips the two id bytes and the size byte, so the file's length and
        // all other elements stay as they were.
        for (int i = 0; i < 8; ++i) content[at + 3 + i] = char(bits >> (56 - 8 * i));
    }
    const QString bad = dir_->writeFile("input/" + name, content);
    MediaImport import(config());
    await(import.importLocalMediaFiles(project_, {bad}, false));
    waitForJobs();
    const JobSnapshot job = queue_->snapshots().first();
    QCOMPARE(job.status, JobStatus::failed);
    const QString expected = defaultLocalizations()->notReadableMedia(name);
    // The message names the file with its extension, as the user chose it, and the job and the
    // source's activity must both carry this same text.
    QCOMPARE(job.error.value_or(QString()), expected);
    const MediaAsset a = onlyAsset();
    const auto state = activity_->stateOf(a.id);
    QVERIFY(state);
    QCOMPARE(state->phase, AssetActivity::Phase::failed);
    QCOMPARE(state->error, expected);
    // copyFailed tells a failed copy from a failed analysis. This file was imported in place, so
    // there was no copy that could fail.
    QVERIFY(!state->copyFailed);
    QCOMPARE(a.durationMs, qint64(0));
    QVERIFY(!a.width && !a.thumbnailPath && !a.waveformPath);
    // A probe that fails may end the job before the cache folder is even made, so both a missing
    // and an empty folder are right.
    QVERIFY(!QDir(dir_->filePath("project/cache")).exists() ||
            QDir(dir_->filePath("project/cache")).entryList(QDir::Files).isEmpty());
}

void TestMediaImport::missingFileFailsClearly() {
    const QString gone = dir_->filePath("input/gone.mp4");
    // The row is added directly and not through an import, which gives a stored source whose file
    // has vanished since.
    const MediaAsset a = await(projects_->addAsset({.localPath = gone, .projectId = project_.id, .sourceRef = gone,
                                                    .sourceType = "local", .title = "gone", .linked = true}));
    await(MediaImport(config()).enqueueAnalyze(a));
    const QString expected = defaultLocalizations()->sourceFileNotFound("gone.mp4");
    QCOMPARE(queue_->snapshots().first().error.value_or(QString()), expected);
    QCOMPARE(activity_->stateOf(onlyAsset().id)->error, expected);
}

// The disk fills up half-way through the copy into the project: no file under the asset's name and
// no part are left, the copy's failure names the reason, no analysis follows; the retry copies again.
void TestMediaImport::copyOntoFullDiskFailsAndRetries() {
    ClipSpec wanted;
    wanted.durationMs = 400;
    const QString source = clip("talk", wanted);
    bool diskFull = true;
    MediaImport::Config c = config();
    // Writes half of the chunk before it fails, so there really is an unfinished part to clean up.
    // errno is set after that write because the write itself may change it, and the reason in the
    // message comes from it. diskFull is captured by reference, which lets the same import succeed
    // later in the test.
    c.copyWriter = [&diskFull](QFile& sink, const QByteArray& chunk) -> qint64 {
        if (!diskFull) return sink.write(chunk);
        sink.write(chunk.left(chunk.size() / 2));
        errno = ENOSPC;
        return -1;
    };
    MediaImport import(c);
    const MediaAsset added = await(import.importLocalMediaFiles(project_, {source}, true)).first();
    waitForJobs();
    // A single job is the proof that no analysis was queued: a finished copy would have added a
    // second one.
    QCOMPARE(queue_->snapshots().size(), 1);
    const JobSnapshot job = queue_->snapshots().first();
    QCOMPARE(job.status, JobStatus::failed);
    const QString expected =
        defaultLocalizations()->copyFileFailed("talk.mp4", defaultLocalizations()->fileReasonDiskFull());
    QCOMPARE(job.error.value_or(QString()), expected);
    QVERIFY(!QFileInfo::exists(added.localPath));
    // Hidden files are listed too, so a part under a dotted name would not slip through.
    QCOMPARE(QDir(dir_->filePath("project/source")).entryList(QDir::Files | QDir::Hidden), QStringList());
    const auto state = activity_->stateOf(added.id);
    QVERIFY(state && state->phase == AssetActivity::Phase::failed && state->copyFailed);
    QCOMPARE(state->error, expected);
    QCOMPARE(onlyAsset().durationMs, qint64(0));

    // Space again: the retry copies from the chosen file and analyses the copy.
    diskFull = false;
    import.retryImport(onlyAsset());
    // The retry's future is not awaited here; waiting for the queue covers both the copy and the
    // analysis that it queues when it ends.
    waitForJobs();
    const MediaAsset done = onlyAsset();
    QCOMPARE(QFileInfo(done.localPath).size(), QFileInfo(source).size());
    QVERIFY(done.durationMs > 0);
    // Success removes the activity entry altogether, so the failure of the first attempt no longer
    // shows on the source.
    QVERIFY(!activity_->stateOf(done.id));
    QVERIFY(!QFileInfo::exists(done.localPath + ".part"));
}

void TestMediaImport::failedStepLeavesNoFileAndNoColumn() {
    // An ffmpeg that writes half a file to its output and fails; ffprobe stays the real one.
    const QString tools = dir_->mkdir("tools");
    // The loop runs through the arguments and leaves the last one, FFmpeg's output path, in
    // "last". Writing there before failing leaves the half-made file that the import has to
    // remove, for pictures, the proxy and the sound data alike.
    const QString broken = writeFakeTool(tools, "ffmpeg",
                                         "for last; do :; done\n"
                                         "case \"$last\" in *.jpg|*.mp4|*.pcm) printf 'half' > \"$last\";; esac\n"
                                         "echo 'Conversion failed!' >&2\nexit 1\n");
    auto locator = std::make_shared<ToolLocator>(
        ToolLocator::forApplication({{Tool::ffmpeg, broken}, {Tool::ffprobe, ffprobePath()}}, {}));
    ClipSpec wanted;
    // With a height above 1080 the clip also calls for a proxy, so that step is made to fail as
    // well.
    wanted.width = 1088;
    wanted.height = 1088;
    wanted.durationMs = 200;
    const QString source = clip("halfway", wanted);
    MediaImport import(config(locator));
    await(import.importLocalMediaFiles(project_, {source}, false));
    waitForJobs();
    // A derived file that cannot be made does not fail the job. The probe went through the real
    // ffprobe, so the columns it fills are kept and only the paths of the derived files stay
    // unset.
    QCOMPARE(queue_->snapshots().first().status, JobStatus::done);
    const MediaAsset a = onlyAsset();
    QCOMPARE(a.width, std::optional<qint64>(1088));
    QVERIFY(!a.thumbnailPath && !a.stripPath && !a.waveformPath && !a.proxyPath);
    QCOMPARE(QDir(dir_->filePath("project/cache")).entryList(QDir::Files), QStringList());
}

void TestMediaImport::downloadedSubtitlesBecomeTranscript() {
    ClipSpec wanted;
    wanted.durationMs = 300;
    const QString source = clip("talk", wanted);
    // The language is taken from the file's name: "talk.id.vtt" gives "id", as the text itself
    // does not state one.
    const QString subs = dir_->writeFile("input/talk.id.vtt", QByteArray("WEBVTT\n\n00:00.000 --> 00:00.250\nHalo semua\n"));
    MediaImport import(config());
    const MediaAsset a = downloadedWithSubtitles(source, "https://x.y/v", subs);
    await(import.enqueueAnalyze(a, true));
    const auto transcript = await(transcripts_->load(a.id));
    QVERIFY(transcript.has_value());
    QCOMPARE(transcript->source, TranscriptSource::sourceSubtitle);
    QCOMPARE(transcript->language, std::optional<QString>("id"));
    QVERIFY(!transcript->segments.empty());
    // It has a transcript now: not handed to transcription.
    QVERIFY(transcribed_.isEmpty());

    // A subtitle file that is not UTF-8 fails the job.
    const QString latin = dir_->writeFile("input/bad.vtt", QByteArray("WEBVTT\n\n00:00.000 --> 00:00.250\nCaf\xe9\n"));
    // The byte E9 is an é in Latin-1. In UTF-8 it opens a sequence of three bytes, and the line
    // break after it cannot continue that sequence, so the text cannot be decoded.
    const MediaAsset b = downloadedWithSubtitles(source, "https://x.y/w", latin);
    await(import.enqueueAnalyze(b));
    QCOMPARE(queue_->snapshots().first().status, JobStatus::failed);
    // The failure comes before anything is stored, so no transcript with damaged text is left
    // behind.
    QVERIFY(!await(transcripts_->load(b.id)).has_value());
}

// The downloaded subtitle file is read and parsed on a worker: it is a pipe that the UI thread's
// event loop fills once a reader has opened it. Read on the UI thread, the job would wait in opening
// it with the event loop stopped.
void TestMediaImport::downloadedSubtitlesReadOffTheUiThread() {
    ClipSpec wanted;
    wanted.durationMs = 300;
    const QString source = clip("piped", wanted);
    QByteArray cues("WEBVTT\n\n");
    // The cues come to roughly 120 KB, more than the 64 KiB a Linux pipe holds by default. The
    // pipe therefore cannot be filled in one go, and the feed has to go on while the reader takes
    // data out.
    const int count = 3000;
    for (int i = 0; i < count; ++i) {
        const QTime at = QTime(0, 0).addMSecs(i * 1000);
        cues += QStringLiteral("%1.000 --> %1.500\nLine %2\n\n").arg(at.toString(QStringLiteral("HH:mm:ss"))).arg(i + 1).toUtf8();
    }
    QDir().mkpath(dir_->filePath("input"));
    const QString subs = dir_->filePath("input/piped.id.vtt");
    PipeFeed feed(subs, cues);
    QVERIFY(feed.made());
    MediaImport import(config());
    const MediaAsset a = downloadedWithSubtitles(source, "https://x.y/p", subs);
    await(import.enqueueAnalyze(a, true));
    // This check comes before those on the transcript because a read on the UI thread could still
    // end with the right text; only the feed can tell who was waiting.
    QVERIFY2(feed.fedByEventLoop(), "the subtitle file was read on the UI thread: its event loop stopped until the read ended");
    const auto transcript = await(transcripts_->load(a.id));
    QVERIFY(transcript.has_value());
    QCOMPARE(int(transcript->segments.size()), count);
    QCOMPARE(transcript->segments.back().text(), QStringLiteral("Line %1").arg(count));
}

void TestMediaImport::existingTranscriptIsKept() {
    ClipSpec wanted;
    wanted.durationMs = 300;
    const QString source = clip("kept", wanted);
    const QString subs = dir_->writeFile("input/kept.en.vtt", QByteArray("WEBVTT\n\n00:00.000 --> 00:00.250\nnew\n"));
    MediaImport import(config());
    const MediaAsset a = await(projects_->addAsset({.localPath = source, .projectId = project_.id,
                                                    .sourceRef = source, .sourceType = "local", .title = "k"}));
    // The stored transcript differs from the subtitle file in language, source and text, so any
    // overwriting would show. It is saved before the subtitle path is set, so the analysis finds
    // both.
    Transcript mine;
    mine.source = TranscriptSource::whisper;
    mine.language = "fr";
    mine.segments.push_back(TranscriptSegment::fromText(0, 100, "mine"));
    await(transcripts_->upsert(a.id, mine));
    MediaAssetsCompanion change;
    change.subtitlePath = subs;
    await(projects_->updateAsset(a.id, change));
    await(import.enqueueAnalyze(a, true));
    const auto stored = await(transcripts_->load(a.id));
    QVERIFY(stored.has_value());
    QCOMPARE(stored->language, std::optional<QString>("fr"));
    QCOMPARE(stored->source, TranscriptSource::whisper);
    // Transcription was asked for, but a source that already has a transcript is not handed over
    // again.
    QVERIFY(transcribed_.isEmpty());
}

void TestMediaImport::cancelledCopyRemovesPartFile() {
    // The content is 64 MiB of one letter and no video, which is enough since the copy is
    // cancelled before any analysis could read it. The size gives the copy time to report progress
    // between start and end.
    const QString big = dir_->filePath("input/big.mov");
    QDir().mkpath(dir_->filePath("input"));
    {
        // The inner block closes the file, and so flushes it, before the import reads it.
        QFile f(big);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray mb(1 << 20, 'x');
        for (int i = 0; i < 64; ++i) f.write(mb);
    }
    // Cancel at the first progress report of the copy, while it is surely half-way. The watch starts
    // before the import: on a fast disk the copy can end while the rows are still being added.
    const QDir source(QDir(project_.rootPath).filePath("source"));
    bool partSeen = false;
    bool nameSeen = false;
    bool cancelled = false;
    const auto connection = connect(queue_.get(), &JobQueue::changed, this, [&] {
        // The guard makes the cancel happen once. The flag is set before cancel() is called, so a
        // change signal sent from within that call returns here at once.
        if (cancelled || queue_->snapshots().isEmpty()) return;
        const JobSnapshot s = queue_->snapshots().first();
        if (s.status == JobStatus::running && s.progress.value_or(0) > 0 && s.progress.value_or(0) < 1) {
            cancelled = true;
            // What is seen on disk is only noted here and checked after the jobs have ended, since
            // a failing QVERIFY inside this lambda would leave the lambda and not the test.
            partSeen = !source.entryList({"*.part"}, QDir::Files).isEmpty();
            // Half-way the name itself does not exist: a kill now would leave only the part.
            nameSeen = source.exists("big.mov");
            queue_->cancel(s.id);
        }
    });
    MediaImport import(config());
    const auto added = await(import.importLocalMediaFiles(project_, {big}, true));
    QCOMPARE(added.size(), 1);
    const QString target = added.first().localPath;
    waitForJobs();
    // The lambda refers to local variables of this function, while the queue lives on until
    // cleanup(), so the connection has to end before they do.
    disconnect(connection);
    QVERIFY(cancelled);
    QVERIFY(partSeen);
    QVERIFY(!nameSeen);
    QCOMPARE(queue_->snapshots().size(), 1);  // no analysis follows
    QCOMPARE(queue_->snapshots().first().status, JobStatus::cancelled);
    QVERIFY(!QFile::exists(target + ".part"));
    // The row of the copy stays; its file was never finished, and nothing stands under its name.
    QCOMPARE(onlyAsset().localPath, target);
    QVERIFY(!QFile::exists(target));
    const auto state = activity_->stateOf(onlyAsset().id);
    // A cancelled copy counts as a failed one for its source, which keeps the source open to a
    // retry that copies again.
    QVERIFY(state && state->phase == AssetActivity::Phase::failed && state->copyFailed);
    QCOMPARE(state->error, tooltexts::cancelled());
}

// What killed copies left: the part beside a name never reached goes, so does the empty placeholder
// an older version reserved; files outside the project's own source folder are never touched.
void TestMediaImport::leftoversOfKilledCopies() {
    const QString src = dir_->mkdir("project/source");
    const QString outside = dir_->mkdir("elsewhere");
    ClipSpec wanted;
    wanted.durationMs = 300;
    const QString real = clip("real", wanted);
    // Every asset names the same real clip as its source, so the cases differ only in their path,
    // in whether they are linked and in their stored duration. A duration of 0 stands for a source
    // that was never probed.
    auto asset = [&](const QString& id, const QString& path, bool linked, qint64 duration) {
        MediaAsset a;
        a.id = id;
        a.projectId = project_.id;
        a.sourceType = "local";
        a.sourceRef = real;
        a.localPath = path;
        a.linked = linked;
        a.durationMs = duration;
        return a;
    };
    // The cases on disk: a part alone, an empty file with a part, an empty file alone, and the
    // same pair of files in a folder outside the project.
    dir_->writeFile("project/source/killed.mp4.part", "half");
    dir_->writeFile("project/source/old.mp4", QByteArray());
    dir_->writeFile("project/source/old.mp4.part", "half");
    dir_->writeFile("project/source/placeholder.mp4", QByteArray());
    dir_->writeFile("elsewhere/foreign.mp4.part", "not ours");
    dir_->writeFile("elsewhere/foreign.mp4", QByteArray());
    QVERIFY(QFile::copy(real, src + "/fine.mp4"));
    const QList<MediaAsset> assets{
        asset("killed", src + "/killed.mp4", false, 0),
        asset("old", src + "/old.mp4", false, 0),
        asset("placeholder", src + "/placeholder.mp4", false, 0),
        asset("foreign", outside + "/foreign.mp4", false, 0),
        asset("fine", src + "/fine.mp4", false, 0),
        asset("probed", real, true, 300),
        asset("other project", src + "/killed.mp4", false, 0),
    };
    QList<MediaAsset> all = assets;
    all[5].waveformPath = dir_->writeFile("project/cache/probed.wave", "peaks");  // analysed to its end
    // It names the same path as "killed" but belongs to a project without an entry in the map of
    // root folders. The sweep cannot tell whether that path lies in such a project's source
    // folder, so the asset must appear in neither list.
    all.last().projectId = "unknown";
    const ImportLeftovers found = removeImportLeftovers(all, {{project_.id, project_.rootPath}});
    QCOMPARE(found.unfinishedCopies, (QStringList{"killed", "old", "placeholder"}));
    // Never probed, its file is there: its analysis did not finish (the foreign empty file too).
    QCOMPARE(found.unfinishedAnalyses, (QStringList{"foreign", "fine"}));
    // The four are killed.mp4.part, old.mp4, old.mp4.part and placeholder.mp4.
    QCOMPARE(found.removedFiles, 4);
    QCOMPARE(QDir(src).entryList(QDir::Files), QStringList{"fine.mp4"});
    QCOMPARE(dir_->readFile("elsewhere/foreign.mp4.part"), QByteArray("not ours"));
    QVERIFY(QFileInfo::exists(outside + "/foreign.mp4"));
}

void TestMediaImport::killedAnalysisAndTranscriptionAreRetried_data() {
    // What a killed run had stored when it died: the derived files its row names, those on disk, and
    // what it left half-made in the cache.
    QTest::addColumn<QStringList>("named");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QStringList>("left");
    // True where the sweep must report the analysis as unfinished and a retry must complete it.
    QTest::addColumn<bool>("retried");
    const QStringList all{"_thumb.jpg", "_strip.jpg", ".wave"};
    QTest::newRow("analysed to its end") << all << all << QStringList{} << false;
    QTest::newRow("killed after the probe") << QStringList{} << QStringList{} << QStringList{"_thumb.partial.jpg"} << true;
    QTest::newRow("killed making the strip")
        << QStringList{"_thumb.jpg"} << QStringList{"_thumb.jpg"} << QStringList{"_strip.partial.jpg"} << true;
    QTest::newRow("killed making the waveform") << QStringList{"_thumb.jpg", "_strip.jpg"}
                                                << QStringList{"_thumb.jpg", "_strip.jpg"}
                                                << QStringList{".partial.wave.pcm", ".partial.wave"} << true;
    // A path in the row is not enough: the file it names must exist as well, so a lost thumbnail
    // counts as an unfinished analysis.
    QTest::newRow("a named thumbnail that is gone") << all << QStringList{"_strip.jpg", ".wave"} << QStringList{} << true;
    // The analysis itself is complete here. The _16k.wav file is what points to a transcription
    // that was cut off, so the source is reported in that list and not in the other.
    QTest::newRow("killed while transcribing") << all << all << QStringList{"_16k.wav"} << false;
}

void TestMediaImport::killedAnalysisAndTranscriptionAreRetried() {
    QFETCH(QStringList, named);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, left);
    QFETCH(bool, retried);
    ClipSpec wanted;
    wanted.durationMs = 400;
    const QString source = clip("talk", wanted);
    MediaImport import(config());
    // A full analysis runs first, and the state of a killed run is then made by taking things
    // away. That keeps the probed columns real and the file names those the import itself uses.
    await(import.importLocalMediaFiles(project_, {source}, false, false));
    waitForJobs();
    const MediaAsset analysed = onlyAsset();
    QVERIFY(analysed.thumbnailPath && analysed.stripPath && analysed.waveformPath);
    const QString cache = dir_->filePath("project/cache/") + analysed.id;

    // The row and the cache as the killed run left them; the probe's columns stay.
    MediaAssetsCompanion change;
    // null() writes an empty value into the column. Leaving the field of the change unset would
    // keep the path the full analysis stored, and the row would still name the file.
    const auto column = [&](const QString& suffix) {
        return named.contains(suffix) ? Value<QString>(cache + suffix) : Value<QString>::null();
    };
    change.thumbnailPath = column("_thumb.jpg");
    change.stripPath = column("_strip.jpg");
    change.waveformPath = column(".wave");
    await(projects_->updateAsset(analysed.id, change));
    for (const QString& suffix : {QStringLiteral("_thumb.jpg"), QStringLiteral("_strip.jpg"), QStringLiteral(".wave")}) {
        if (!kept.contains(suffix)) QVERIFY(QFile::remove(cache + suffix));
    }
    for (const QString& suffix : left) dir_->writeFile("project/cache/" + analysed.id + suffix, "half");

    const ImportLeftovers found = removeImportLeftovers({onlyAsset()}, {{project_.id, project_.rootPath}});
    QCOMPARE(found.unfinishedAnalyses, retried ? QStringList{analysed.id} : QStringList{});
    QCOMPARE(found.unfinishedTranscriptions,
             left.contains("_16k.wav") ? QStringList{analysed.id} : QStringList{});
    // Only the half-made files are counted and removed; finished files that the row names stay. A
    // run killed while making the waveform leaves two, the raw sound data and the unfinished
    // waveform.
    QCOMPARE(found.removedFiles, int(left.size()));
    QCOMPARE(QDir(dir_->filePath("project/cache")).entryList({"*partial*", "*_16k.wav"}, QDir::Files), QStringList{});
    if (!retried) return;

    // The source's retry analyses it again and makes what was missing.
    await(import.retryImport(onlyAsset()));
    waitForJobs();
    const MediaAsset again = onlyAsset();
    QCOMPARE(again.thumbnailPath, std::optional<QString>(cache + "_thumb.jpg"));
    QCOMPARE(again.stripPath, std::optional<QString>(cache + "_strip.jpg"));
    QCOMPARE(again.waveformPath, std::optional<QString>(cache + ".wave"));
    QVERIFY(!QImage(*again.thumbnailPath).isNull());
    QVERIFY(QFileInfo(*again.waveformPath).size() > 0);
    // Sweeping again after the retry shows that the source has settled and would not be marked at
    // each following start.
    QVERIFY(removeImportLeftovers({again}, {{project_.id, project_.rootPath}}).unfinishedAnalyses.isEmpty());
}

void TestMediaImport::failureReasonIsKeptAcrossStarts_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("reason");  // AnalysisFailure
    // Whether ffprobe can read the file. If so, the duration is stored even though the analysis
    // fails later on.
    QTest::addColumn<bool>("probed");
    // Whether the cause is removed before the retry. Where it is not, the retry must fail again
    // and keep the same reason.
    QTest::addColumn<bool>("mendedByRetry");
    // A video track without a single frame: ffprobe reads its streams, FFmpeg gets no picture of it.
    QTest::newRow("a picture stream that yields no frame")
        << "no frame" << int(AnalysisFailure::noThumbnail) << true << false;
    QTest::newRow("an FFmpeg that fails, mended before the retry")
        << "broken ffmpeg" << int(AnalysisFailure::noThumbnail) << true << true;
    QTest::newRow("a file that is not media, replaced before the retry")
        << "not media" << int(AnalysisFailure::unreadableMedia) << false << true;
}

// The analysis that cannot make what a source needs keeps its reason with the source: the start
// after it does not mark the source as not analysed again, and a retry once the cause is gone
// makes what was missing and drops the reason.
void TestMediaImport::failureReasonIsKeptAcrossStarts() {
    QFETCH(QString, fixture);
    QFETCH(int, reason);
    QFETCH(bool, probed);
    QFETCH(bool, mendedByRetry);
    ClipSpec wanted;
    wanted.durationMs = 400;
    const QString good = clip("good", wanted);
    QString source = dir_->filePath("input/broken.mkv");
    std::shared_ptr<const ToolLocator> locator;
    if (fixture == "no frame") {
        QProcess p;
        // Makes a second of sound and a video track from generated input, then allows zero video
        // frames. The track is still declared in the header, so the probe finds a video stream
        // although there is nothing to take a picture from.
        p.start(ffmpegPath(), {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=d=1", "-f", "lavfi",
                               "-i", "color=s=64x36:d=1", "-map", "0", "-map", "1", "-c:a", "aac", "-c:v", "libx264",
                               "-frames:v", "0", source});
        QVERIFY(p.waitForFinished(20000) && p.exitCode() == 0);
    } else if (fixture == "broken ffmpeg") {
        // The file ends in .mkv whatever it holds, so that all rows share one expected name;
        // ffprobe goes by the content and not by the ending.
        QVERIFY(QFile::copy(good, source));
        const QString broken = writeFakeTool(dir_->mkdir("tools"), "ffmpeg", "echo 'Conversion failed!' >&2\nexit 1\n");
        locator = std::make_shared<ToolLocator>(
            ToolLocator::forApplication({{Tool::ffmpeg, broken}, {Tool::ffprobe, ffprobePath()}}, {}));
    } else {
        // A web page saved under a media name, as a download can leave behind.
        dir_->writeFile("input/broken.mkv", "<html>Sign in to continue</html>\n");
    }
    await(MediaImport(config(locator)).importLocalMediaFiles(project_, {source}, false));
    waitForJobs();
    // Only the unreadable file carries its name with the reason. Comparing the decoded value, not
    // the stored text, keeps the test free of the format in which it is stored.
    const StoredAnalysisFailure expected{AnalysisFailure(reason),
                                         reason == int(AnalysisFailure::unreadableMedia) ? "broken.mkv" : ""};
    const MediaAsset failed = onlyAsset();
    QCOMPARE(failed.durationMs > 0, probed);
    QVERIFY(failed.analysisError);
    QCOMPARE(readAnalysisFailure(*failed.analysisError), std::optional(expected));
    QVERIFY(!failed.thumbnailPath);

    // The next start: the source is not marked again, it keeps its reason.
    const ImportLeftovers found = removeImportLeftovers({failed}, {{project_.id, project_.rootPath}});
    QCOMPARE(found.unfinishedAnalyses, QStringList());

    // The good clip takes the place of the bad file under the same path, because the row still
    // points there. For the broken FFmpeg the file is fine and the change is in the tools.
    if (mendedByRetry && fixture == "not media") QVERIFY(QFile::remove(source) && QFile::copy(good, source));
    // A null locator makes config() fall back to the standard tools. A row that is not mended gets
    // the locator it started with.
    MediaImport mended(config(mendedByRetry ? std::shared_ptr<const ToolLocator>() : locator));
    await(mended.retryImport(failed));
    waitForJobs();
    const MediaAsset again = onlyAsset();
    // One analysis and one retry: neither the sweep nor the reading of the stored reason may queue
    // a job of its own.
    QCOMPARE(queue_->snapshots().size(), 2);
    if (!mendedByRetry) {
        QCOMPARE(readAnalysisFailure(again.analysisError.value_or(QString())), std::optional(expected));
        return;
    }
    QCOMPARE(again.analysisError, std::nullopt);
    QVERIFY(again.durationMs > 0);
    QVERIFY(again.thumbnailPath && !QImage(*again.thumbnailPath).isNull());
    QVERIFY(again.stripPath && again.waveformPath);
    QVERIFY(!activity_->stateOf(again.id));
}

void TestMediaImport::linkDownloadWithRealYtDlp() {
    ClipSpec wanted;
    wanted.durationMs = 600;
    const QString served = clip("served", wanted);
    QFile f(served);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.on("*", "/media/lecture-one.mp4", [&](const HttpRequest&) {
        HttpResponse r;
        r.withHeader("Content-Type", "video/mp4");
        r.body = bytes;
        return r;
    });
    const QString url = server.url("/media/lecture-one.mp4").toString();
    MediaImport import(config());
    QList<std::optional<double>> progress;
    connect(queue_.get(), &JobQueue::changed, this, [&] {
        // Notes the progress at every change of the queue, because the finished job alone would
        // not show that any was reported on the way.
        for (const auto& s : queue_->snapshots())
            if (s.kind == JobKind::download && s.progress) progress << s.progress;
    });
    await(import.enqueueLinkDownload(project_, url, std::nullopt, DownloadQuality::best, url, true));
    waitForJobs();
    QList<JobSnapshot> jobs = queue_->snapshots();
    // The download has queued an analysis by now, so it is found by its kind and not by its place.
    // The iterator points into the local copy of the list, which therefore stays unchanged while
    // it is in use.
    const auto download = std::find_if(jobs.begin(), jobs.end(), [](const auto& s) { return s.kind == JobKind::download; });
    QVERIFY(download != jobs.end());
    QVERIFY2(download->status == JobStatus::done, qPrintable(download->error.value_or("?")));
    // The address in the title is wrapped in invisible direction marks that keep it in one piece
    // within right-to-left text; they are taken out before the comparison.
    QCOMPARE(withoutIsolates(download->title), socialPlatformLabel(SocialPlatform::other) + " • " + url);
    // Cut by a row too narrow for it, the title keeps its ellipsis at the end of the address on a
    // right-to-left page, not at the start of the line.
    const QString cut = QFontMetrics(QFont()).elidedText(download->title, Qt::ElideRight,
                                                         QFontMetrics(QFont()).horizontalAdvance(download->title) * 3 / 4);
    QVERIFY2(withoutIsolates(cut).endsWith(QChar(0x2026)), qPrintable(cut));
    // The line's end (its last character and the ellipsis) right of its first word.
    const QString firstWord = socialPlatformLabel(SocialPlatform::other).section(QLatin1Char(' '), 0, 0);
    QVERIFY2(standsLeftOf(cut, firstWord, withoutIsolates(cut).right(2), Qt::RightToLeft), qPrintable(cut));
    QVERIFY(!progress.isEmpty());
    QCOMPARE(*progress.last(), 1.0);

    const MediaAsset a = onlyAsset();
    QCOMPARE(a.sourceType, QString("url"));
    QCOMPARE(a.sourceRef, url);
    QCOMPARE(a.title, QString("lecture-one"));  // from the file name, without the bracketed id
    // The job's result is the path of the downloaded file, the same one the new row holds.
    QCOMPARE(download->result.toString(), a.localPath);
    QCOMPARE(QFileInfo(a.localPath).absolutePath(), QFileInfo(dir_->filePath("project/source")).absoluteFilePath());
    QVERIFY(qAbs(a.durationMs - 600) <= 60);
    QVERIFY(a.thumbnailPath.has_value());

    // A link that is an option is refused before yt-dlp starts; no row, no file.
    await(import.enqueueLinkDownload(project_, "--exec=touch /tmp/x", std::nullopt, DownloadQuality::best, "x", false));
    waitForJobs();
    QCOMPARE(queue_->snapshots().first().status, JobStatus::failed);
    QCOMPARE(queue_->snapshots().first().error, std::optional<QString>(defaultLocalizations()->enterWebLink()));
    QCOMPARE(await(projects_->assetsOf(project_.id)).size(), 1);
}

namespace {
// Hands out one fixed token through a future that is already finished and counts how often it is
// asked, so a test can check both the header sent and that a download does not ask twice.
class FixedToken : public DriveAuthorization {
public:
    QString token = QStringLiteral("token-1");
    int asked = 0;
    QFuture<QString> accessToken() override {
        ++asked;
        return QtFuture::makeReadyFuture(token);
    }
};
}  // namespace

void TestMediaImport::driveDownloadToSourceFolder() {
    ClipSpec wanted;
    wanted.durationMs = 300;
    const QString served = clip("drive", wanted);
    QFile f(served);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    FakeHttpServer server;
    QVERIFY(server.listen());
    FakeDriveServer fake(&server);
    // The slash and the colon are allowed in a Drive name but cannot be used as they are in a file
    // name on every system. The id, by contrast, is chosen by the fake server.
    const QString id = fake.addFile("a/b:c.mp4", "root", bytes, "video/mp4");
    QNetworkAccessManager client;
    auto token = std::make_shared<FixedToken>();
    DriveConnection::Options options;
    options.apiBase = fake.baseUrl();
    const DriveConnection drive(&client, token, options);
    MediaImport import(config());
    await(import.enqueueDriveDownload(project_, drive, {id, "a/b:c.mp4"}, false));
    waitForJobs();
    const auto requests = server.requests();
    // A single request means that the content is fetched directly, without a query for the file's
    // details first.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().path, "/drive/v3/files/" + id);
    QCOMPARE(requests.first().query.queryItemValue("alt"), QString("media"));
    QCOMPARE(requests.first().query.queryItemValue("supportsAllDrives"), QString("true"));
    QCOMPARE(requests.first().header("authorization"), QByteArray("Bearer token-1"));
    QCOMPARE(token->asked, 1);
    const QList<JobSnapshot> jobs = queue_->snapshots();
    const auto download = std::find_if(jobs.begin(), jobs.end(), [](const JobSnapshot& s) { return s.kind == JobKind::download; });
    QVERIFY(download != jobs.end());
    const JobSnapshot job = *download;
    QCOMPARE(job.title, QString("a/b:c.mp4"));
    QCOMPARE(job.status, JobStatus::done);
    // The job ends at the whole fraction; its running text (the bytes so far) ends with it.
    QCOMPARE(job.progress, std::optional<double>(1.0));
    QCOMPARE(job.message, std::nullopt);
    const MediaAsset a = onlyAsset();
    // The local name is the first six characters of the id, an underscore and the Drive name
    // without its slash and colon, so "a/b:c.mp4" ends as "_abc.mp4". The title keeps both
    // characters, as it is only shown and never used as a path.
    QCOMPARE(a.localPath, dir_->filePath("project/source/" + id.left(6) + "_abc.mp4"));
    QCOMPARE(QFileInfo(a.localPath).size(), bytes.size());
    QVERIFY(!QFileInfo::exists(a.localPath + ".part"));
    QCOMPARE(a.sourceType, QString("drive"));
    QCOMPARE(a.sourceRef, id);
    QCOMPARE(a.title, QString("a/b:c"));
    QVERIFY(a.durationMs > 0);

    // An id that is not a Drive id never reaches the network or the file system.
    server.clearRequests();
    // Joined to a path or an address as it stands, this id would lead out of the folder meant for
    // it.
    await(import.enqueueDriveDownload(project_, drive, {"../../x", "evil.mp4"}, false));
    waitForJobs();
    QCOMPARE(queue_->snapshots().first().status, JobStatus::failed);
    QVERIFY(server.requests().isEmpty());

    // A file Drive does not have fails the job with the status; no row, no file.
    await(import.enqueueDriveDownload(project_, drive, {"missingFile123", "gone.mp4"}, false));
    waitForJobs();
    QCOMPARE(queue_->snapshots().first().title, QString("gone.mp4"));
    QCOMPARE(queue_->snapshots().first().status, JobStatus::failed);
    QCOMPARE(queue_->snapshots().first().error, std::optional<QString>(tooltexts::downloadFailed(404)));
    QCOMPARE(await(projects_->assetsOf(project_.id)).size(), 1);
    // The name follows the same rule as above: the first six characters of "missingFile123" are
    // "missin".
    QVERIFY(!QFileInfo::exists(dir_->filePath("project/source/missin_gone.mp4")));
}

void TestMediaImport::lowDiskSpaceRefusesDownloads() {
    FakeHttpServer server;
    QVERIFY(server.listen());
    // The server could answer this request, so the failure can come only from the check of the
    // free space. The empty request list at the end shows that the check runs before any contact.
    server.serveFile("/drive/v3/files/abcdefg", QByteArray("x"));
    QNetworkAccessManager client;
    MediaImport::Config c = config();
    // One byte less than 1 GiB, which is 1073741824 bytes: the largest amount that must still be
    // refused.
    c.freeBytes = [](const QString&) { return std::optional<qint64>(1073741823); };
    MediaImport import(c);
    DriveConnection::Options options;
    options.apiBase = server.url("/");
    const DriveConnection drive(&client, std::make_shared<FixedToken>(), options);
    await(import.enqueueDriveDownload(project_, drive, {"abcdefg", "v.mp4"}, false));
    await(import.enqueueLinkDownload(project_, server.url("/v.mp4").toString(), std::nullopt, DownloadQuality::p720, "v", false));
    waitForJobs();
    const QString expected = defaultLocalizations()->lowDiskSpace(formatByteSize(1073741823));
    for (const auto& s : queue_->snapshots()) {
        QCOMPARE(s.status, JobStatus::failed);
        QCOMPARE(s.error, std::optional<QString>(expected));
    }
    QVERIFY(server.requests().isEmpty());
    QVERIFY(await(projects_->assetsOf(project_.id)).isEmpty());

    // Exactly 1 GiB free is enough.
    c.freeBytes = [](const QString&) { return std::optional<qint64>(1073741824); };
    // The calls pass by returning. A refusal would have to interrupt the test, as nothing is
    // returned that could be checked.
    MediaImport(c).ensureFreeSpace(dir_->path());
    // No value means that the free space could not be found out, and that must not block a
    // download.
    c.freeBytes = [](const QString&) { return std::optional<qint64>(); };
    MediaImport(c).ensureFreeSpace(dir_->path());
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the output of
// Qt's moc has to be included below it; without that its signal and slot tables would be missing
// at link time.
CUTLOOM_TEST_MAIN(TestMediaImport)
#include "tst_media_import.moc"
