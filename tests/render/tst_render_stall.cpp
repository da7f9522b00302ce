// A render that FFmpeg stops advancing, and one whose disk fills: a stand-in FFmpeg that complains
// about a sticker and then reports progress that never moves (the run is stopped and named, the
// child is gone, no other encoder is tried); the real FFmpeg over a sticker of random bytes; and
// the real FFmpeg writing the render onto a full 1 MiB disk (in a mount namespace of its own where
// the system allows one), which is named as a full disk.

#include "app/core/app_failure.h"
#include "app/core/app_paths.h"
#include "app/core/bidi_text.h"
#include "app/core/core_providers.h"
#include "app/data/data_providers.h"
#include "app/l10n/localizations.h"
#include "app/render/render_files.h"
#include "app/render/render_providers.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/tool_providers.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_tool.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDirIterator>
#include <QRandomGenerator>

using namespace cutloom;
using namespace cutloom::test;

namespace {

const QString kProjectId = QStringLiteral("p1");
const QString kAssetId = QStringLiteral("a1");

QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
}

QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(20261224);
    for (char& c : bytes) c = char(generator.bounded(256));
    return bytes;
}

// The ids of live processes whose command line holds `needle`.
QStringList processesMentioning(const QString& needle) {
    QStringList found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || pid == QCoreApplication::applicationPid()) continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly)) continue;
        if (cmdline.readAll().contains(needle.toUtf8()) && processAlive(pid)) found << entry;
    }
    return found;
}

}  // namespace

class TestRenderStall : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void stuckFfmpegIsStoppedNamingTheSticker();
    void realFfmpegOverARandomBytesSticker();
    void realSmallDisk();

private:
    void makeContainer(const QString& ffmpeg, const QList<VideoEncoder>& encoders);
    // Project, asset over a generated clip and a reel over it; with `sticker`, a sticker over the
    // whole reel. Gives the stored draft.
    ReelDraft storeReel(qint64 clipMs, const QString& sticker = {});
    // The container's render service with these changes to its configuration.
    RenderService serviceWith(const std::function<void(RenderService::Config&)>& change) const {
        RenderService::Config c = container_->read(renderServiceProvider)->config();
        change(c);
        return RenderService(c);
    }
    QString projectRoot() const { return dir_->filePath("work/P"); }
    QString cacheDir() const { return ProjectFolders::create(projectRoot()).cache(); }
    // Nothing of a run is left in `outputDir` or in the cache.
    void verifyNoRunLeftovers(const QString& outputDir);

    std::unique_ptr<TempDir> dir_;
    std::shared_ptr<AppDatabase> db_;
    std::unique_ptr<ProviderContainer> container_;
};

void TestRenderStall::init() { dir_ = std::make_unique<TempDir>(); }

void TestRenderStall::cleanup() {
    if (container_) container_->dispose();
    container_.reset();
    db_.reset();
    dir_.reset();
}

void TestRenderStall::makeContainer(const QString& ffmpeg, const QList<VideoEncoder>& encoders) {
    db_ = std::make_shared<AppDatabase>(dir_->filePath("cutloom.sqlite"));
    container_ = std::make_unique<ProviderContainer>();
    container_->overrideWith(appPathsProvider,
                             std::make_shared<AppPaths>(AppPaths{dir_->filePath("support"), dir_->filePath("work")}));
    container_->overrideWith(databaseProvider, db_);
    container_->overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>());
    auto caps = std::make_shared<FfmpegCapabilitiesState>();
    FfmpegCapabilities answer;
    answer.hardwareEncoders = encoders;
    caps->setResult(answer);
    container_->overrideWith(ffmpegCapabilitiesProvider, caps);
    ToolLocator::Config tools;
    tools.environment.insert("CUTLOOM_FFMPEG", ffmpeg);
    tools.environment.insert("CUTLOOM_FFPROBE", ffprobePath());
    tools.exists = [](const QString& path) { return QFileInfo(path).isFile(); };
    container_->overrideWith(toolLocatorProvider, std::make_shared<ToolLocator>(tools));
}

ReelDraft TestRenderStall::storeReel(qint64 clipMs, const QString& sticker) {
    ClipSpec wanted;
    wanted.durationMs = clipMs;
    QString error;
    const QString clip = makeClip(dir_->mkdir("media"), QStringLiteral("clip%1").arg(clipMs), wanted, &error);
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
        c.insert(db->projects, project);
        c.insert(db->mediaAssets, asset);
    }));
    ReelRepository reels(db);
    ReelDraft draft = await(reels.createReel(kProjectId, QStringLiteral("Stuck")));
    draft.reframe = ReframeMode::center;
    draft.segments = {ReelSegment{"s1", kAssetId, SegmentType::clip, 0, clipMs}};
    await(reels.saveDraft(draft));
    if (!sticker.isEmpty()) {
        ReelDocument document;
        ImageClip image;
        image.id = QStringLiteral("i1");
        image.path = sticker;
        image.endMs = clipMs;
        image.trackId = QStringLiteral("sticker-1");
        document.tracks = {TimelineTrack{"sticker-1", TrackKind::sticker, "S"}};
        document.images = {image};
        await(reels.saveComposition(draft.id, document));
    }
    const std::optional<ReelDraft> stored = await(reels.loadDraft(draft.id));
    if (!stored) qFatal("reel not stored");
    return *stored;
}

void TestRenderStall::verifyNoRunLeftovers(const QString& outputDir) {
    for (const QString& name : QDir(outputDir).entryList(QDir::Files)) {
        QVERIFY2(!name.endsWith(QLatin1String(kPartSuffix)), qPrintable(name));
    }
    QVERIFY(QDir(QDir(cacheDir()).filePath(kRenderRunsFolder)).isEmpty(QDir::NoDotAndDotDot | QDir::AllEntries));
}

void TestRenderStall::stuckFfmpegIsStoppedNamingTheSticker() {
    const QString sticker = dir_->filePath("stickers/broken.png");
    writeBytes(sticker, randomBytes(4096));
    const QString calls = dir_->filePath("calls.log");
    const QString pids = dir_->filePath("pids");
    // Complains about the sticker as FFmpeg does, then reports a position that never moves.
    const QString ffmpeg = writeFakeTool(dir_->filePath("bin"), "ffmpeg",
                                         QStringLiteral("echo \"$*\" >> '%1'\necho $$ >> '%2'\n"
                                                        "echo '[png @ 0x5600d54c1300] Invalid PNG signature 0x2D92717425.' >&2\n"
                                                        "echo '%3: Invalid data found when processing input' >&2\n"
                                                        "while :; do printf 'out_time_us=0\\nprogress=continue\\n'; sleep 0.05; done\n")
                                             .arg(calls, pids, sticker));
    makeContainer(ffmpeg, {VideoEncoder::nvenc, VideoEncoder::x264});
    const ReelDraft draft = storeReel(1000, sticker);
    const RenderService service = serviceWith([](RenderService::Config& c) { c.stallLimitMs = 1000; });
    RenderOptions options;
    options.quality = RenderQuality::draft;
    const QFuture<std::optional<QString>> run = service.renderReel(draft, {}, {}, options);
    QVERIFY(waitForFuture(run, 60000));
    const std::optional<StalledFailure> failure = futureFailure<StalledFailure>(run);
    QVERIFY2(failure, qPrintable(describeError(futureError(run))));
    QCOMPARE(failure->message(), defaultLocalizations()->renderStalledOnFile(1, displayPath(sticker)));
    // The stuck FFmpeg is really stopped, and no other encoder waits as long again.
    const QStringList started = readAll(pids).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(started.size(), 1);
    QVERIFY(waitUntil([&] { return !processAlive(started.first().toLongLong()); }, 10000));
    QCOMPARE(readAll(calls).count('\n'), 1);
    verifyNoRunLeftovers(ProjectFolders::create(projectRoot()).renders());
}

void TestRenderStall::realFfmpegOverARandomBytesSticker() {
    const QString sticker = dir_->filePath("stickers/noise.png");
    writeBytes(sticker, randomBytes(20000));
    makeContainer(ffmpegPath(), {VideoEncoder::x264});
    const ReelDraft draft = storeReel(1000, sticker);
    const RenderService service = serviceWith([](RenderService::Config& c) { c.stallLimitMs = 5000; });
    RenderOptions options;
    options.resolution = OutputResolution::r720;
    options.quality = RenderQuality::draft;
    const QFuture<std::optional<QString>> run = service.renderReel(draft, {}, {}, options);
    QVERIFY(waitForFuture(run, 120000));
    const std::optional<ProcessFailure> failure = futureFailure<ProcessFailure>(run);
    QVERIFY2(failure, qPrintable(describeError(futureError(run))));
    // FFmpeg 5.1 loops over the undecodable still for ever: stopped, naming the sticker. (A build
    // that gives up instead must still name it.)
    QVERIFY2(failure->message().contains(displayPath(sticker)) || failure->message().contains(sticker), qPrintable(failure->message()));
    QVERIFY(processesMentioning(sticker).isEmpty());
    verifyNoRunLeftovers(ProjectFolders::create(projectRoot()).renders());
}

void TestRenderStall::realSmallDisk() {
    const QString small = qEnvironmentVariable("CUTLOOM_SMALL_DISK");
    if (small.isEmpty()) QSKIP("no small disk (run through with_small_tmpfs.sh)");
    // Little room is left on the disk of the output folder.
    writeBytes(QDir(small).filePath("filler"), QByteArray(1024 * 1024 - 96 * 1024, 'x'));
    makeContainer(ffmpegPath(), {VideoEncoder::x264});
    const ReelDraft draft = storeReel(3000);
    const RenderService service = serviceWith([](RenderService::Config& c) { c.freeBytes = [](const QString&) { return std::nullopt; }; });
    RenderOptions options;
    options.quality = RenderQuality::high;
    options.outputFolder = small;
    const QFuture<std::optional<QString>> run = service.renderReel(draft, {}, {}, options);
    QVERIFY(waitForFuture(run, 120000));
    const std::optional<ProcessFailure> failure = futureFailure<ProcessFailure>(run);
    QVERIFY2(failure, qPrintable(describeError(futureError(run))));
    QCOMPARE(failure->message(), defaultLocalizations()->diskFull(displayPath(small)));
    QVERIFY(failure->detail() && failure->detail()->contains("No space left on device"));
    verifyNoRunLeftovers(small);
}

CUTLOOM_TEST_MAIN(TestRenderStall)
#include "tst_render_stall.moc"
