// The editor's waveform family over the real FFmpeg, run through a wrapper script that records each
// run (and can hold FFmpeg back until the test lets it go): where the peaks come from (stored file,
// cache file, made into the cache, none), one build per media file however many watchers ask and
// whenever they ask, a failed build not tried again by new watches, and invalidate trying again.

#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/provider_container.h"
#include "app/tools/tool_providers.h"
#include "app/tools/waveform_provider.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_tool.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QSignalSpy>

using namespace cutloom;
using namespace cutloom::test;

namespace {

using Member = WaveformFamily::Member;

const WaveformPeaks kStored{50, QByteArray("\x01\x02", 2)};
const WaveformPeaks kCached{50, QByteArray("\x07\x07\x07", 3)};

bool settled(const std::shared_ptr<Member>& member) {
    return waitUntil([&] { return !member->isLoading(); }, 20000);
}

struct Fixture {
    TempDir dir;
    ProviderContainer container;
    std::shared_ptr<WaveformFamily> family;

    Fixture() {
        // Each run leaves a line in the log; while the hold file exists FFmpeg waits to start.
        const QString wrapper = writeFakeTool(
            dir.filePath(QStringLiteral("bin")), QStringLiteral("ffmpeg"),
            QStringLiteral("echo run >> '%1'\nwhile [ -f '%2' ]; do sleep 0.02; done\nexec '%3' \"$@\"")
                .arg(runLog(), holdFile(), ffmpegPath()));
        container.overrideWith(toolLocatorProvider, std::make_shared<ToolLocator>(ToolLocator::forApplication(
                                                        {{Tool::ffmpeg, wrapper}}, QString())));
        container.overrideWith(appPathsProvider, std::make_shared<AppPaths>(AppPaths{
                                                     dir.filePath(QStringLiteral("support")),
                                                     dir.filePath(QStringLiteral("work"))}));
        family = container.read(waveformProvider);
    }
    QString runLog() const { return dir.filePath(QStringLiteral("ffmpeg-runs.log")); }
    QString holdFile() const { return dir.filePath(QStringLiteral("hold")); }
    int runs() const { return int(dir.readFile(QStringLiteral("ffmpeg-runs.log")).count('\n')); }
    // Half a second of a sine tone: 25 peaks.
    QString tone(const QString& name) const {
        ClipSpec wanted;
        wanted.content = ClipContent::Audio;
        wanted.container = QStringLiteral("wav");
        wanted.durationMs = 500;
        return makeClip(dir.path(), name, wanted);
    }
};

}  // namespace

class TestWaveformProvider : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sources_data();
    void sources();
    void oneBuildPerMediaFile();
    void failedBuildIsNotRetried();
};

void TestWaveformProvider::sources_data() {
    QTest::addColumn<QString>("stored");  // "none", "exists" or "missing"
    QTest::addColumn<bool>("cacheFile");
    QTest::addColumn<bool>("media");
    QTest::addColumn<QString>("from");  // "stored", "cache", "made" or "none"
    QTest::addColumn<int>("runs");
    QTest::newRow("a stored file wins over the cache") << "exists" << true << true << "stored" << 0;
    QTest::newRow("a stored file wins without the media") << "exists" << false << false << "stored" << 0;
    QTest::newRow("a missing stored file falls through to the cache") << "missing" << true << true << "cache" << 0;
    QTest::newRow("no stored file: the cache") << "none" << true << true << "cache" << 0;
    QTest::newRow("a missing stored file falls through to FFmpeg") << "missing" << false << true << "made" << 1;
    QTest::newRow("no stored file, no cache: FFmpeg") << "none" << false << true << "made" << 1;
    QTest::newRow("missing media: none") << "none" << false << false << "none" << 0;
    QTest::newRow("missing stored file and media: none") << "missing" << false << false << "none" << 0;
}

void TestWaveformProvider::sources() {
    QFETCH(QString, stored);
    QFETCH(bool, cacheFile);
    QFETCH(bool, media);
    QFETCH(QString, from);
    QFETCH(int, runs);
    Fixture f;
    QString mediaPath = f.tone(QStringLiteral("tone"));
    QVERIFY(!mediaPath.isEmpty());
    const QString cachePath = f.family->cache().cacheFileFor(mediaPath);
    // The cache lives in application support, "cache/waves".
    QCOMPARE(QFileInfo(cachePath).absolutePath(), f.dir.filePath(QStringLiteral("support/cache/waves")));
    if (cacheFile) f.dir.writeFile(QStringLiteral("support/cache/waves/") + QFileInfo(cachePath).fileName(), kCached.encode());
    if (!media) QVERIFY(QFile::remove(mediaPath));
    std::optional<QString> storedPath;
    if (stored == "exists") storedPath = f.dir.writeFile(QStringLiteral("asset.wave"), kStored.encode());
    if (stored == "missing") storedPath = f.dir.filePath(QStringLiteral("gone.wave"));

    auto member = f.family->watch(storedPath, mediaPath);
    QCOMPARE(member->key(), (WaveformKey{storedPath, mediaPath}));
    QSignalSpy changed(member.get(), &MediaFileMemberBase::changed);
    QVERIFY(settled(member));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(f.runs(), runs);
    if (from == "none") {
        QVERIFY(!member->value());
        QVERIFY(!QFileInfo::exists(cachePath));
        return;
    }
    QVERIFY(member->value());
    if (from == "stored") QCOMPARE(*member->value(), kStored);
    if (from == "cache") QCOMPARE(*member->value(), kCached);
    if (from == "made") {
        QCOMPARE(member->value()->peaksPerSecond, 50);
        QCOMPARE(member->value()->peaks.size(), 25);
        // A sine tone, not silence.
        QVERIFY(member->value()->maxPeakBetween(0, 500) > 0.2);  // lavfi's sine is at an eighth of full scale
        QCOMPARE(f.dir.readFile(QDir(f.dir.path()).relativeFilePath(cachePath)), member->value()->encode());
    }
}

void TestWaveformProvider::oneBuildPerMediaFile() {
    Fixture f;
    const QString media = f.tone(QStringLiteral("tone"));
    QVERIFY(!media.isEmpty());
    f.dir.writeFile(QStringLiteral("hold"), {});

    // Two tiles of one clip share the member; it notifies only once its value has arrived.
    auto first = f.family->watch(std::nullopt, media);
    auto second = f.family->watch(std::nullopt, media);
    QCOMPARE(second, first);
    QSignalSpy firstChanged(first.get(), &MediaFileMemberBase::changed);
    QVERIFY(waitUntil([&] { return f.runs() == 1; }));
    QVERIFY(first->isLoading());
    QCOMPARE(firstChanged.count(), 0);

    // While FFmpeg still runs: the tiles go away and come back, and another key needs the same
    // media file's cache (a stored file that no longer exists).
    first.reset();
    second.reset();
    QVERIFY(!f.family->isAlive({std::nullopt, media}));
    auto again = f.family->watch(std::nullopt, media);
    auto viaStored = f.family->watch(f.dir.filePath(QStringLiteral("gone.wave")), media);
    QVERIFY(again != viaStored);
    QSignalSpy againChanged(again.get(), &MediaFileMemberBase::changed);
    QTest::qWait(100);
    QVERIFY(again->isLoading());
    QVERIFY(viaStored->isLoading());

    QVERIFY(QFile::remove(f.holdFile()));
    QVERIFY(settled(again));
    QVERIFY(settled(viaStored));
    QCOMPARE(f.runs(), 1);
    QCOMPARE(againChanged.count(), 1);
    QVERIFY(again->value());
    QCOMPARE(again->value()->peaks.size(), 25);
    QCOMPARE(*viaStored->value(), *again->value());

    // Once made, a new member reads the cache file.
    again.reset();
    viaStored.reset();
    auto later = f.family->watch(std::nullopt, media);
    QVERIFY(settled(later));
    QCOMPARE(f.runs(), 1);
    QCOMPARE(later->value()->peaks.size(), 25);
}

void TestWaveformProvider::failedBuildIsNotRetried() {
    Fixture f;
    const QString broken = f.dir.writeFile(QStringLiteral("broken.wav"), "not a sound file");
    const WaveformKey key{std::nullopt, broken};

    auto member = f.family->watch(key);
    QVERIFY(settled(member));
    QVERIFY(!member->value());
    QCOMPARE(f.runs(), 1);

    // Another watch of the live member, a new member after everyone let go, and another key of
    // the same media file: none, without FFmpeg.
    QCOMPARE(f.family->watch(key), member);
    QVERIFY(!member->isLoading());
    member.reset();
    QVERIFY(!f.family->isAlive(key));
    member = f.family->watch(key);
    auto other = f.family->watch(f.dir.filePath(QStringLiteral("gone.wave")), broken);
    QVERIFY(settled(member));
    QVERIFY(settled(other));
    QVERIFY(!member->value());
    QVERIFY(!other->value());
    QCOMPARE(member->reads(), 1);
    QCOMPARE(f.runs(), 1);

    // invalidate tries again.
    QSignalSpy changed(member.get(), &MediaFileMemberBase::changed);
    f.family->invalidate(key);
    QVERIFY(member->isLoading());
    QVERIFY(settled(member));
    QCOMPARE(f.runs(), 2);
    QVERIFY(!member->value());
    QCOMPARE(changed.count(), 1);

    // A file that became readable gives its peaks on the next invalidation.
    const QString tone = f.tone(QStringLiteral("tone"));
    QVERIFY(QFile::remove(broken));
    QVERIFY(QFile::rename(tone, broken));
    f.family->invalidate(key);
    QVERIFY(settled(member));
    QCOMPARE(f.runs(), 3);
    QVERIFY(member->value());
    QCOMPARE(member->value()->peaks.size(), 25);
}

CUTLOOM_TEST_MAIN(TestWaveformProvider)
#include "tst_waveform_provider.moc"
