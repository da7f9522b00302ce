// A render that FFmpeg stops advancing, and one whose disk fills: a stand-in FFmpeg that complains
// about a sticker and then reports progress that never moves (the run is stopped and named, the
// child is gone, no other encoder is tried); the real FFmpeg over a sticker of random bytes; and
// the real FFmpeg writing the render onto a full 1 MiB disk (in a mount namespace of its own where
// the system allows one), which is named as a full disk; and a render in a project folder mounted
// read-only, told as the project folder's failure in the services' language.

#include "tests/render/render_run_fixture.h"
#include "app/core/app_failure.h"
#include "app/core/app_paths.h"
#include "app/core/bidi_text.h"
#include "app/core/core_providers.h"
#include "app/core/file_failure.h"
#include "app/data/data_providers.h"
#include "app/l10n/localizations.h"
#include "app/render/render_files.h"
#include "app/render/render_providers.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/tool_providers.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_tool.h"
#include "tests/support/future_wait.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDirIterator>
#include <QRandomGenerator>

using namespace cutloom;
using namespace cutloom::test;

namespace {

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

}  // namespace

class TestRenderStall : public RenderRunFixture {
    Q_OBJECT
private Q_SLOTS:
    void init() { start(); }
    void cleanup() { finish(); }

    void stuckFfmpegIsStoppedNamingTheSticker();
    void realFfmpegOverARandomBytesSticker();
    void realSmallDisk();
    void readOnlyProject_data();
    void readOnlyProject();

private:
    void makeContainer(const QString& ffmpeg, const QList<VideoEncoder>& encoders) {
        Setup setup;
        setup.ffmpeg = ffmpeg;
        setup.encoders = encoders;
        RenderRunFixture::makeContainer(setup);
    }
    // The fixture's reel over a clip of `clipMs`, with no captions or texts; with `sticker`, a
    // sticker over the whole reel. Gives the stored draft.
    ReelDraft storeReel(qint64 clipMs, const QString& sticker = {});
    // The container's render service with these changes to its configuration.
    RenderService serviceWith(const std::function<void(RenderService::Config&)>& change) const {
        RenderService::Config c = container_->read(renderServiceProvider)->config();
        change(c);
        return RenderService(c);
    }
};

ReelDraft TestRenderStall::storeReel(qint64 clipMs, const QString& sticker) {
    ReelDocument document;
    if (!sticker.isEmpty()) {
        ImageClip image;
        image.id = QStringLiteral("i1");
        image.path = sticker;
        image.endMs = clipMs;
        image.trackId = QStringLiteral("sticker-1");
        document.tracks = {TimelineTrack{"sticker-1", TrackKind::sticker, "S"}};
        document.images = {image};
    }
    return RenderRunFixture::storeReel(ReframeMode::center, clipMs, clipMs, document);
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
    QCOMPARE(failure->message(), defaultLocalizations()->renderStalledOnFile(1, displayPath(QStringLiteral("broken.png"))));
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
    QVERIFY2(failure->message().contains(displayPath(QStringLiteral("noise.png"))) ||
                 failure->message().contains(QStringLiteral("noise.png")),
             qPrintable(failure->message()));
    QVERIFY(processesMentioningPart(sticker).isEmpty());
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

void TestRenderStall::readOnlyProject_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("Arabic") << "ar";
}

// Only inside a mount namespace of its own (see tests/render/CMakeLists.txt).
void TestRenderStall::readOnlyProject() {
    QFETCH(QString, language);
    if (qEnvironmentVariable("CUTLOOM_SMALL_DISK").isEmpty()) QSKIP("no mount namespace (run through with_small_tmpfs.sh)");
    makeContainer(ffmpegPath(), {VideoEncoder::x264});
    const ReelDraft draft = storeReel(1000);
    QVERIFY(QDir().mkpath(cacheDir()) && QDir().mkpath(rendersDir()));
    QVERIFY(makeFolderReadOnly(projectRoot()));
    const auto before = defaultLocalizations();
    const auto services = lookupAppLocalizations(language);
    setDefaultLocalizations(services);
    const QFuture<std::optional<QString>> run = serviceWith([](RenderService::Config&) {}).renderReel(draft, {}, {}, {});
    const bool ended = waitForFuture(run, 60000);
    setDefaultLocalizations(before);
    const std::optional<FileFailure> failure = ended ? futureFailure<FileFailure>(run) : std::nullopt;
    const QString described = ended ? describeError(futureError(run)) : QString();
    QVERIFY(undoReadOnly(projectRoot()));
    QVERIFY(ended);
    QVERIFY2(failure, qPrintable(described));
    QCOMPARE(failure->errorNumber(), EROFS);
    // The folder the user knows, with the reason in the language of the screens; the inner cache
    // folder only in the detail.
    QCOMPARE(failure->message(), services->fileWriteFailedProject(displayPath(projectRoot()), services->fileReasonReadOnly()));
    QVERIFY2(failure->detail() && failure->detail()->startsWith(QDir(cacheDir()).filePath("render_runs/")),
             qPrintable(failure->detail().value_or(QString())));
    verifyNoRunLeftovers(rendersDir());
}

CUTLOOM_TEST_MAIN(TestRenderStall)
#include "tst_render_stall.moc"
