/*
 * Gives a render test its own disk, database and provider container, and the helpers to inspect
 * what a run left behind. A test goes through start(), then makeContainer(), which opens the
 * database, then storeReel(), which writes into it, and ends with finish(). To replace FFmpeg,
 * fakeFfmpeg() writes a script whose path goes into Setup before the container is made; its calls
 * land in a log that summariseCalls() condenses. The project root, the settings and the run
 * records all lie under one temporary folder, so the path helpers need start() to have run.
 */
#pragma once
// The render suites' fixture: a temporary database and support folder, the container over the real
// providers (the real FFmpeg or a stand-in that logs its calls) and a stored reel over a generated
// clip.

#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/shared_functions.h"
#include "app/core/timecode.h"
#include "app/data/data_providers.h"
#include "app/l10n/localizations.h"
#include "app/platform/open_files.h"
#include "app/render/render_files.h"
#include "app/render/render_options.h"
#include "app/render/render_providers.h"
#include "app/tools/job_queue.h"
#include "app/tools/power_hold.h"
#include "app/tools/tool_providers.h"
#include "app/core/logging.h"
#include "app/captions/font_library.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_tool.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <csignal>

namespace cutloom::test {

// Fixed ids, so repeated storeReel() calls in one database share a single project and asset.
inline const QString kProjectId = QStringLiteral("p1");
inline const QString kAssetId = QStringLiteral("a1");

// What a stand-in FFmpeg was started with: per call the value after "-c:v", then "+<decoder>" for a
// hardware-decoded input and "+threads" for a thread limit.
inline QStringList summariseCalls(const QString& callLog) {
    QFile f(callLog);
    QStringList out;
    // The log appears with the first call, so a missing file reads as no calls.
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList args = line.split(' ');
        // Without -c:v, indexOf gives -1 and the summary begins with the call's first argument.
        // With "-hwaccel vaapi" and "-c:v h264_vaapi" it becomes "h264_vaapi+vaapi".
        QString s = args.value(args.indexOf(QStringLiteral("-c:v")) + 1);
        if (const qsizetype hw = args.indexOf(QStringLiteral("-hwaccel")); hw >= 0) s += '+' + args.value(hw + 1);
        // Every run's graph and decoders have their thread counts; only a limited attempt sets the
        // encoder's, right before the output.
        if (args.indexOf(QStringLiteral("-threads"), args.indexOf(QStringLiteral("-movflags")) + 1) > 0) {
            // The search starts behind -movflags, so thread counts given earlier in the call do
            // not mark it; a call without -movflags is searched from its start.
            s += QStringLiteral("+threads");
        }
        out << s;
    }
    return out;
}

// Paths are relative to the folder and sorted, because QDirIterator promises no order. Hidden
// files count, but empty folders do not show.
inline QStringList filesUnder(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

// An unreadable file and an empty one both give an empty string.
inline QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The ids of live processes whose command line holds `needle`.
inline QStringList processesMentioningPart(const QString& needle) {
    QStringList found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        // Skips the entries of /proc that are no process, and the test itself, whose own command
        // line may hold the needle.
        if (!ok || pid == QCoreApplication::applicationPid()) continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // A process may end between the listing and this open; that is no error.
        if (!cmdline.open(QIODevice::ReadOnly)) continue;
        // The arguments in cmdline are separated by NUL bytes, so the needle has to lie within one
        // argument.
        if (cmdline.readAll().contains(needle.toUtf8()) && processAlive(pid)) found << entry;
    }
    return found;
}

inline void writeText(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A failed QVERIFY marks the test as failed but returns only from this helper; the caller
    // carries on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Each suite's init() calls start() and its cleanup() finish().
class RenderRunFixture : public QObject {
protected:
    void start();
    void finish();

    // What a test may vary. The defaults give the real FFmpeg, x264 as the only encoder, no extra
    // settings and no override of the power supply folder.
    struct Setup {
        QString ffmpeg;  // empty: the real one
        QList<VideoEncoder> encoders{VideoEncoder::x264};
        SettingsMap settings;
        QString powerRoot;
    };
    void makeContainer(const Setup& setup);
    void makeContainer() { makeContainer(Setup{}); }
    // Project, asset over a generated clip and a reel (rows, a document with captions and a text
    // clip, or `document` when given); gives the draft read back from the rows.
    ReelDraft storeReel(ReframeMode reframe = ReframeMode::center, qint64 clipMs = 1200, qint64 segmentEndMs = 1000,
                        const std::optional<ReelDocument>& document = std::nullopt);
    QString fakeFfmpeg(const QString& body);
    std::shared_ptr<RenderService> service() { return container_->read(renderServiceProvider); }
    QString rendersDir() const { return ProjectFolders::create(projectRoot()).renders(); }
    QString cacheDir() const { return ProjectFolders::create(projectRoot()).cache(); }
    QString projectRoot() const { return dir_->filePath("work/P"); }
    QString recordsDir() const { return renderRunRecordsDir(dir_->filePath("support")); }
    QString jobRecordsDir() const { return renderJobRecordsDir(dir_->filePath("support")); }
    // Nothing of a run is left: no part, no run folder, no record.
    void verifyNoRunLeftovers(const QString& outputDir);

    std::unique_ptr<TempDir> dir_;
    std::shared_ptr<AppDatabase> db_;
    std::unique_ptr<ProviderContainer> container_;
    QString callLog_;
};

inline void RenderRunFixture::start() {
    dir_ = std::make_unique<TempDir>();
    callLog_ = dir_->filePath("calls.log");
}

// The container goes first because it shares ownership of the database, then the database, then
// the folder its file lies in. A test that made no container is fine too.
inline void RenderRunFixture::finish() {
    if (container_) container_->dispose();
    container_.reset();
    db_.reset();
    dir_.reset();
    shutdownLogging();
}

inline void RenderRunFixture::makeContainer(const Setup& setup) {
    // Opened once and kept: a second makeContainer() in the same test replaces the container but
    // still sees the rows stored before.
    if (!db_) db_ = std::make_shared<AppDatabase>(dir_->filePath("cutloom.sqlite"));
    SettingsRepository repo(db_.get());
    for (auto it = setup.settings.cbegin(); it != setup.settings.cend(); ++it) await(repo.put(it.key(), it.value()));
    container_ = std::make_unique<ProviderContainer>();
    container_->overrideWith(appPathsProvider,
                             std::make_shared<AppPaths>(AppPaths{dir_->filePath("support"), dir_->filePath("work")}));
    container_->overrideWith(databaseProvider, db_);
    // Read back from the database, so settings put by an earlier makeContainer() still apply.
    container_->overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>(await(repo.loadAll())));
    auto caps = std::make_shared<FfmpegCapabilitiesState>();
    FfmpegCapabilities answer;
    answer.hardwareEncoders = setup.encoders;
    // The answer is set up front, so the encoders on offer are those in Setup, whatever the
    // machine has.
    caps->setResult(answer);
    container_->overrideWith(ffmpegCapabilitiesProvider, caps);
    ToolLocator::Config tools;
    tools.environment.insert("CUTLOOM_FFMPEG", setup.ffmpeg.isEmpty() ? ffmpegPath() : setup.ffmpeg);
    tools.environment.insert("CUTLOOM_FFPROBE", ffprobePath());
    tools.environment.insert("CUTLOOM_FACETRACK", QStringLiteral(FACETRACK_PROGRAM));
    tools.exists = [](const QString& path) { return QFileInfo(path).isFile(); };
    container_->overrideWith(toolLocatorProvider, std::make_shared<ToolLocator>(tools));
    if (!setup.powerRoot.isEmpty()) container_->overrideWith(powerSupplyRootProvider, std::make_shared<QString>(setup.powerRoot));
}

inline ReelDraft RenderRunFixture::storeReel(ReframeMode reframe, qint64 clipMs, qint64 segmentEndMs,
                                            const std::optional<ReelDocument>& given) {
    ClipSpec wanted;
    wanted.durationMs = clipMs;
    QString error;
    const QString clip = makeClip(dir_->mkdir("media"), QStringLiteral("clip%1").arg(clipMs), wanted, &error);
    // The helper returns a value, so it cannot use QVERIFY; qFatal ends the whole run instead.
    if (clip.isEmpty()) qFatal("%s", qPrintable(error));
    AppDatabase* db = db_.get();
    const QDateTime now = QDateTime::currentDateTime();
    const Project project{.id = kProjectId, .name = "P", .rootPath = projectRoot(), .storageTarget = "local",
                          .createdAt = now, .updatedAt = now};
    MediaAsset asset;
    asset.id = kAssetId;
    asset.projectId = kProjectId;
    asset.sourceType = "local";
    asset.sourceRef = clip;
    asset.title = "Clip";
    asset.localPath = clip;
    asset.durationMs = clipMs;
    asset.width = 320;
    asset.height = 240;
    asset.hasAudio = true;
    asset.createdAt = now;
    await(db->run([db, project, asset](Connection& c) {
        // Inserted only when absent. A second call with another clipMs adds a reel, but the asset
        // row keeps the clip and duration of the first call.
        if (c.selectRows(db->projects, db->projects.id().equals(project.id)).isEmpty()) c.insert(db->projects, project);
        if (c.selectRows(db->mediaAssets, db->mediaAssets.id().equals(asset.id)).isEmpty()) c.insert(db->mediaAssets, asset);
    }));
    ReelRepository reels(db);
    ReelDraft draft = await(reels.createReel(kProjectId, QStringLiteral("Best #bits")));
    draft.reframe = reframe;
    draft.segments = {ReelSegment{"s1", kAssetId, SegmentType::clip, 0, segmentEndMs}};
    await(reels.saveDraft(draft));

    ReelDocument document;
    document.captions.enabled = true;
    TextClip text;
    text.id = "t1";
    text.text = "HELLO";
    text.startMs = 100;
    text.endMs = 700;
    document.texts = {text};
    // A given document replaces the default one entirely, captions and text included; the
    // transcript below is stored in either case.
    await(reels.saveComposition(draft.id, given.value_or(document)));
    Transcript transcript;
    transcript.segments = {TranscriptSegment{0, 900, {Word{0, 400, "halo"}, Word{400, 900, "dunia"}}}};
    await(TranscriptRepository(db).upsert(kAssetId, transcript));
    const std::optional<ReelDraft> stored = await(reels.loadDraft(draft.id));
    if (!stored) qFatal("reel not stored");
    return *stored;
}

// "$*" joins the arguments with spaces on one line per call, the form summariseCalls() splits. The
// body is appended after arg() has run, so a % in it stays as written.
inline QString RenderRunFixture::fakeFfmpeg(const QString& body) {
    // Every call is logged with its arguments before the body runs.
    return writeFakeTool(dir_->filePath("bin"), QStringLiteral("ffmpeg"),
                         QStringLiteral("echo \"$*\" >> '%1'\n").arg(callLog_) + body);
}

// Finished output files may stay in outputDir; only names with the part suffix fail. A run folder
// or record folder that was never made counts as empty. The job records are not looked at.
inline void RenderRunFixture::verifyNoRunLeftovers(const QString& outputDir) {
    for (const QString& name : QDir(outputDir).entryList(QDir::Files)) {
        QVERIFY2(!name.endsWith(QLatin1String(kPartSuffix)), qPrintable(name));
    }
    QVERIFY2(QDir(QDir(cacheDir()).filePath(kRenderRunsFolder)).isEmpty(QDir::NoDotAndDotDot | QDir::AllEntries),
             qPrintable(filesUnder(QDir(cacheDir()).filePath(kRenderRunsFolder)).join(", ")));
    QVERIFY(QDir(recordsDir()).isEmpty(QDir::NoDotAndDotDot | QDir::AllEntries));
}

}  // namespace cutloom::test
