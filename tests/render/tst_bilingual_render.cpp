// A bilingual reel rendered by the render service with the real FFmpeg over a 2-s testsrc2 clip:
// the output checked with ffprobe, and its frame at 1 s compared with the same reel rendered without
// captions: text is burnt in around the captions' height and around the translated line's height.

#include "app/captions/caption_translation.h"
#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/logging.h"
#include "app/data/data_providers.h"
#include "app/render/render_options.h"
#include "app/render/render_providers.h"
#include "app/tools/tool_providers.h"
#include "tests/support/clip_generator.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QImage>
#include <QProcess>

using namespace cutloom;
using namespace cutloom::test;

namespace {

const QString kProjectId = QStringLiteral("p1");
const QString kAssetId = QStringLiteral("a1");

Word word(qint64 s, qint64 e, const QString& t) { return Word{s, e, t, std::nullopt}; }

// The frame at `seconds` of a video as a picture.
QImage frameAt(const QString& video, double seconds, const QString& png) {
    QProcess ffmpeg;
    // Putting -ss before -i makes FFmpeg seek in the input, so the picture written is the one at
    // that time. The -y lets it replace an existing file.
    ffmpeg.start(ffmpegPath(), {"-hide_banner", "-loglevel", "error", "-y", "-ss", QString::number(seconds), "-i", video,
                                "-frames:v", "1", png});
    // A process that does not start, runs past 60 s or exits with an error gives a null image. The
    // caller must test isNull before comparing pictures.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) return {};
    // One pixel format for every picture lets the comparison read both sides alike. A null image
    // stays null here, so an unreadable PNG is noticed too.
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

// The number of pixels of row band [top, bottom) that differ clearly between the pictures.
int changedPixels(const QImage& a, const QImage& b, int top, int bottom) {
    int changed = 0;
    // The band is cut to the rows both pictures have, so a band reaching past an edge, or a null
    // picture, counts fewer pixels instead of reading outside.
    for (int y = std::max(0, top); y < std::min({bottom, a.height(), b.height()}); ++y) {
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // The differences of the three channels are added, giving 0 to 765. Two separate
            // encodes never match exactly, so 30 in each channel (sum 90) still counts as equal,
            // while white text over a dark area goes far beyond.
            if (qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q)) > 90) ++changed;
        }
    }
    return changed;
}

}  // namespace

class TestBilingualRender : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void bothLinesAreBurntIn();

private:
    // Members are destroyed in reverse order: the container first, then the database, then the
    // directory that holds the database file. cleanup() keeps the same order.
    std::unique_ptr<TempDir> dir_;
    std::shared_ptr<AppDatabase> db_;
    std::unique_ptr<ProviderContainer> container_;
};

void TestBilingualRender::init() {
    dir_ = std::make_unique<TempDir>();
    db_ = std::make_shared<AppDatabase>(dir_->filePath("cutloom.sqlite"));
    SettingsRepository repo(db_.get());
    container_ = std::make_unique<ProviderContainer>();
    // The overrides are put in place before the test reads its first provider, so paths, database
    // and settings all come from this test's own directory.
    container_->overrideWith(appPathsProvider,
                             std::make_shared<AppPaths>(AppPaths{dir_->filePath("support"), dir_->filePath("work")}));
    container_->overrideWith(databaseProvider, db_);
    container_->overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>(await(repo.loadAll())));
    auto caps = std::make_shared<FfmpegCapabilitiesState>();
    FfmpegCapabilities answer;
    // The capability answer is set by hand with x264 as the only listed encoder, so what this
    // provider reports is the same on every machine.
    answer.hardwareEncoders = {VideoEncoder::x264};
    caps->setResult(answer);
    container_->overrideWith(ffmpegCapabilitiesProvider, caps);
    ToolLocator::Config tools;
    // The tool paths go into the locator's own environment map, leaving the process environment
    // untouched.
    tools.environment.insert("CUTLOOM_FFMPEG", ffmpegPath());
    tools.environment.insert("CUTLOOM_FFPROBE", ffprobePath());
    tools.exists = [](const QString& path) { return QFileInfo(path).isFile(); };
    container_->overrideWith(toolLocatorProvider, std::make_shared<ToolLocator>(tools));
}

void TestBilingualRender::cleanup() {
    // Disposing and dropping the container first releases its share of the database, so that
    // db_.reset() can let go of it before the directory is removed.
    if (container_) container_->dispose();
    container_.reset();
    db_.reset();
    dir_.reset();
    shutdownLogging();
}

void TestBilingualRender::bothLinesAreBurntIn() {
    ClipSpec wanted;
    // This length returns in the asset, the segment, the transcript and the expected output
    // duration. Change them together.
    wanted.durationMs = 2000;
    QString error;
    const QString clip = makeClip(dir_->mkdir("media"), "clip", wanted, &error);
    QVERIFY2(!clip.isEmpty(), qPrintable(error));
    AppDatabase* db = db_.get();
    const QDateTime now = QDateTime::currentDateTime();
    const Project project{.id = kProjectId, .name = "P", .rootPath = dir_->filePath("work/P"), .storageTarget = "local",
                          .createdAt = now, .updatedAt = now};
    MediaAsset asset;
    asset.id = kAssetId;
    asset.projectId = kProjectId;
    asset.sourceType = "local";
    asset.sourceRef = clip;
    asset.title = "Clip";
    asset.localPath = clip;
    asset.durationMs = 2000;
    asset.width = 320;
    asset.height = 240;
    asset.hasAudio = true;
    asset.createdAt = now;
    // The closure copies the project and asset, so it does not depend on these locals while it
    // runs. The project goes in first because the asset refers to its id.
    await(db->run([db, project, asset](Connection& c) {
        c.insert(db->projects, project);
        c.insert(db->mediaAssets, asset);
    }));
    ReelRepository reels(db);
    ReelDraft draft = await(reels.createReel(kProjectId, "Bilingual"));
    draft.reframe = ReframeMode::center;
    // The single segment takes the whole source, 0 to 2000 ms, which is why the output must last
    // 2.0 s.
    draft.segments = {ReelSegment{"s1", kAssetId, SegmentType::clip, 0, 2000}};
    await(reels.saveDraft(draft));
    Transcript transcript;
    // The words leave no gap and the segment spans the whole clip, so at 1 s, where the frames are
    // taken, there is a caption to show (DUNIA runs from 900 to 2000 ms).
    transcript.segments = {TranscriptSegment{0, 2000, {word(0, 900, "HALO"), word(900, 2000, "DUNIA")}}};
    await(TranscriptRepository(db).upsert(kAssetId, transcript));
    draft = *await(reels.loadDraft(draft.id));

    ReelDocument plain;  // captions off: the reference picture
    ReelDocument bilingual;
    bilingual.captions.enabled = true;
    bilingual.captions.highlight = CaptionHighlight::none;
    // Heights are fractions of the frame: 0.5 is row 640 of 1280, where the first band is measured
    // below.
    bilingual.captions.y = 0.5;
    CaptionTranslation translation;
    translation.language = "English";
    translation.mode = CaptionTranslationMode::bilingual;
    translation.y = secondaryCaptionY(0.9);  // 0.8: well apart from the captions
    // The translation is filed under the asset's id and keeps the original segment's time range,
    // so both lines are due at the same moment.
    translation.segments = {{kAssetId, {TranscriptSegment{0, 2000, alignTranslatedWords(transcript.segments[0], "HELLO WORLD")}}}};
    bilingual.captions.translation = translation;

    RenderOptions options;
    options.resolution = OutputResolution::r720;
    options.quality = RenderQuality::draft;
    const auto service = container_->read(renderServiceProvider);
    // Both renders get the same draft and options and differ only in the last argument, so clear
    // differences between their frames come from the caption document.
    const std::optional<QString> reference = await(service->renderReel(draft, {}, {}, options, {}, plain), 120000);
    QVERIFY(reference);
    const QString kept = dir_->filePath("reference.mp4");
    // The first result is moved to its own name before the second render starts, so that render
    // cannot replace it.
    QVERIFY(QFile::rename(*reference, kept));
    const std::optional<QString> path = await(service->renderReel(draft, {}, {}, options, {}, bilingual), 120000);
    QVERIFY(path);

    const auto probe = probeFile(*path);
    QVERIFY(probe);
    const ProbeStream* video = probe->firstOf("video");
    QVERIFY(video);
    QCOMPARE(video->width, 720);
    QCOMPARE(video->height, 1280);
    QVERIFY2(std::abs(probe->durationSeconds - 2.0) <= 0.1, qPrintable(QString::number(probe->durationSeconds)));

    const QImage burnt = frameAt(*path, 1.0, dir_->filePath("burnt.png"));
    const QImage base = frameAt(kept, 1.0, dir_->filePath("base.png"));
    QVERIFY(!burnt.isNull() && !base.isNull());
    // The picture is kept for viewing only when the variable names a directory. That directory
    // must exist, as saving does not create it.
    if (const QString keep = qEnvironmentVariable("CUTLOOM_KEEP_SCREENSHOTS"); !keep.isEmpty()) {
        burnt.save(QDir(keep).filePath("bilingual-render-1s.png"));
    }
    const int h = burnt.height();
    const int captionRow = int(0.5 * h), secondRow = int(0.8 * h);
    const int band = h / 40;  // ± 32 px: within a line of text
    // For a height of 1280 the bands are rows 608 to 671 and 992 to 1055. Each holds 64 x 720 =
    // 46080 pixels, so 500 is about one percent of a band.
    const int atCaption = changedPixels(base, burnt, captionRow - band, captionRow + band);
    const int atSecond = changedPixels(base, burnt, secondRow - band, secondRow + band);
    // Rows 793 to 869 lie between the two bands. Hardly a change there shows that the lines are
    // separate texts and that the picture itself stayed the same.
    const int between = changedPixels(base, burnt, int(0.62 * h), int(0.68 * h));
    QVERIFY2(atCaption > 500, qPrintable(QString::number(atCaption)));
    QVERIFY2(atSecond > 500, qPrintable(QString::number(atSecond)));
    QVERIFY2(between < 50, qPrintable(QString::number(between)));
}

QTEST_GUILESS_MAIN(TestBilingualRender)
#include "tst_bilingual_render.moc"
