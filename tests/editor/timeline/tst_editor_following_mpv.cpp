// The editor screen's session over the real libmpv under Xvfb, on a reel cut from one generated
// recording: a hook (source 1.5–3.5 s) followed by a clip (source 4.0–6.0 s), so every piece starts
// later in the file than the one before ends. What the user sees is checked against the picture:
// whenever the engine reports a source position, the playhead must stand at the reel time of that
// frame. After a split (paused or while playing) play goes on and the playhead moves with the
// picture; a seek away from the hook, playing or paused, inside the hook or across pieces, lands
// on the chosen reel time and never shows a time that was not chosen on the way there.

#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/logging.h"
#include "app/data/data_providers.h"
#include "app/data/reel_repository.h"
#include "app/editor/timeline/editor_screen_state.h"
#include "app/l10n/localizations.h"
#include "app/player/mpv_player.h"
#include "tests/editor/edits/cut_builders.h"
#include "tests/support/clip_generator.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QFile>
#include <QVBoxLayout>
#include <QWidget>

using namespace cutloom;
using namespace cutloom::test;

namespace {

const QDateTime kCreated = QDateTime::fromSecsSinceEpoch(1700000000);

// The reel's pieces: where each starts on the reel and in the file, and its length.
struct Cut {
    qint64 reelStart;
    qint64 sourceStart;
    qint64 length;
};

// The reel time at which the file's frame at `sourceMs` shows, for the pieces in reel order; none
// when no piece plays that frame.
std::optional<qint64> reelTimeOf(const std::vector<Cut>& cuts, qint64 sourceMs) {
    for (const Cut& cut : cuts) {
        if (sourceMs >= cut.sourceStart && sourceMs <= cut.sourceStart + cut.length) {
            return cut.reelStart + (sourceMs - cut.sourceStart);
        }
    }
    return std::nullopt;
}

const std::vector<Cut> kHookAndClip = {{0, 1500, 2000}, {2000, 4000, 2000}};

// The frame of the file that the hook-and-clip reel shows at a reel time.
qint64 sourceOf(qint64 reelMs) { return reelMs < 2000 ? 1500 + reelMs : 4000 + reelMs - 2000; }

}  // namespace

class TestEditorFollowingMpv : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void playAfterASplit_data();
    void playAfterASplit();
    void seekFromTheHook_data();
    void seekFromTheHook();

private:
    // Waits until the engine reports a source position at or past `sourceMs` (while it plays),
    // lets the queued reports land, and gives the position it reports then.
    std::optional<qint64> playUntilSource(qint64 sourceMs);
    // The playhead stands at the reel time of the frame the engine last reported.
    bool playheadMatchesPicture(const std::vector<Cut>& cuts, qint64 tolerance, QString* why);
    // The lines the engine's player logged so far.
    QString log() const {
        QFile file(caseDir_->filePath(QStringLiteral("logs/")) + logFileName(QDate::currentDate()));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    bool waitPlaying(bool playing) {
        return waitUntil([this, playing] { return state_->player()->playing() == playing; }, 10000);
    }

    std::unique_ptr<TempDir> dir_;
    QString clip_;
    std::unique_ptr<TempDir> caseDir_;
    std::unique_ptr<ProviderContainer> container_;
    std::shared_ptr<AppDatabase> db_;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<EditorScreenState> state_;
    std::optional<qint64> reported_;
    // Every playhead the screen showed since the list was last cleared.
    QList<qint64> playheads_;
};

void TestEditorFollowingMpv::initTestCase() {
    qputenv("CUTLOOM_MPV_AO", "null");  // no sound device on a test machine
    dir_ = std::make_unique<TempDir>();
    ClipSpec shape;
    shape.width = 160;
    shape.height = 90;
    shape.fps = 30;
    shape.durationMs = 6500;
    QString error;
    clip_ = makeClip(dir_->path(), QStringLiteral("recording"), shape, &error);
    QVERIFY2(!clip_.isEmpty(), qPrintable(error));
}

void TestEditorFollowingMpv::init() {
    container_ = std::make_unique<ProviderContainer>();
    caseDir_ = std::make_unique<TempDir>();
    db_ = std::make_shared<AppDatabase>(caseDir_->filePath(QStringLiteral("cutloom.sqlite")));
    container_->overrideWith(appPathsProvider, std::make_shared<AppPaths>(AppPaths{caseDir_->filePath("support"),
                                                                                     caseDir_->filePath("work")}));
    container_->overrideWith(databaseProvider, db_);
    container_->overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>());
    AppDatabase* d = db_.get();
    const QString clip = clip_;
    await(d->transaction([d, clip, root = caseDir_->path()](Connection& c) {
        c.insert(d->projects, Project{.id = "p1", .name = "P", .rootPath = root, .storageTarget = "local",
                                      .createdAt = kCreated, .updatedAt = kCreated});
        c.insert(d->mediaAssets, MediaAsset{.id = "a1", .projectId = "p1", .sourceType = "local", .sourceRef = clip,
                                            .title = "recording", .localPath = clip, .durationMs = 6500,
                                            .width = 160, .height = 90, .hasAudio = true, .createdAt = kCreated});
    }));
    const QString reel = await(ReelRepository(d).createReelWithSegments(
                                   QStringLiteral("p1"), QStringLiteral("Hook reel"),
                                   {piece(QStringLiteral("hook"), 1500, 3500, SegmentType::hook),
                                    piece(QStringLiteral("clip"), 4000, 6000)},
                                   ReelDocument()))
                             .id;

    // The engine's refusals are logged: every case ends with none.
    setupLogging(caseDir_->filePath(QStringLiteral("logs")));
    state_ = std::make_unique<EditorScreenState>([](const QString&) {}, [] { return defaultLocalizations().get(); });
    state_->attachSession(container_.get(), QStringLiteral("p1"), reel, PlayerController::create());
    PlayerController* player = state_->player();
    QVERIFY(static_cast<MpvPlayer*>(player->player())->isReady());
    reported_.reset();
    connect(player->player(), &MediaPlayer::positionReported, this, [this](qint64 micros) { reported_ = micros / 1000; });
    connect(state_.get(), &EditorScreenState::changed, this, [this] {
        if (playheads_.isEmpty() || playheads_.back() != state_->playheadMs()) playheads_ << state_->playheadMs();
    });
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(player->videoOutput());
    window_->resize(160, 90);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    state_->setUp();
    QVERIFY(waitUntil([this] { return state_->controller() != nullptr; }, 10000));
    await(state_->seekTo(0, false));
    QVERIFY(waitUntil([this] { return reported_ && std::abs(*reported_ - 1500) <= 40; }, 10000));
}

void TestEditorFollowingMpv::cleanup() {
    if (state_) {
        PlayerController* player = state_->player();
        state_->dispose();
        // The engine's destruction runs on a worker thread: wait for it before the next case.
        if (player != nullptr) QTest::qWait(200);
    }
    state_.reset();
    window_.reset();
    if (container_) container_->dispose();
    container_.reset();
    db_.reset();
    shutdownLogging();
    caseDir_.reset();
    playheads_.clear();
}

std::optional<qint64> TestEditorFollowingMpv::playUntilSource(qint64 sourceMs) {
    if (!waitUntil([&] { return reported_ && *reported_ >= sourceMs; }, 10000)) return std::nullopt;
    QTest::qWait(60);
    return reported_;
}

bool TestEditorFollowingMpv::playheadMatchesPicture(const std::vector<Cut>& cuts, qint64 tolerance, QString* why) {
    const std::optional<qint64> source = reported_;
    const std::optional<qint64> expected = source ? reelTimeOf(cuts, *source) : std::nullopt;
    const qint64 playhead = state_->playheadMs();
    *why = QStringLiteral("picture at %1 in the file (reel %2), playhead at %3")
               .arg(source.value_or(-1))
               .arg(expected.value_or(-1))
               .arg(playhead);
    return expected && std::abs(*expected - playhead) <= tolerance;
}

// ---------------------------------------------------------------- split, then play

void TestEditorFollowingMpv::playAfterASplit_data() {
    QTest::addColumn<bool>("whilePlaying");
    QTest::newRow("split paused, then play") << false;
    QTest::newRow("split while playing") << true;
}

void TestEditorFollowingMpv::playAfterASplit() {
    QFETCH(bool, whilePlaying);
    if (whilePlaying) {
        await(state_->seekTo(500, true));
        QVERIFY(waitPlaying(true));
        QVERIFY(playUntilSource(2500));
    } else {
        await(state_->seekTo(1000, false));
        QVERIFY(waitUntil([&] { return reported_ && std::abs(*reported_ - 2500) <= 40; }, 10000));
    }
    const qint64 cut = state_->playheadMs();
    state_->splitAtPlayhead();
    QCOMPARE(state_->controller()->mainTrack().placements.size(), std::size_t(3));
    const std::vector<Cut> pieces = {{0, 1500, cut}, {cut, 1500 + cut, 2000 - cut}, {2000, 4000, 2000}};
    if (!whilePlaying) {
        await(state_->togglePlayback());
        QVERIFY(waitPlaying(true));
    }
    // The player's playlist is that of the pieces on the screen again.
    QVERIFY(waitUntil([&] { return state_->player()->playlist() == state_->buildMainTrackPlaylist(); }, 5000));
    QString why;
    // A third of a second on, inside the right part of the cut hook ...
    QVERIFY(playUntilSource(1500 + cut + 300));
    QVERIFY2(playheadMatchesPicture(pieces, 80, &why), qPrintable(why));
    QVERIFY2(state_->playheadMs() > cut + 200, qPrintable(why));
    // ... and on into the clip.
    QVERIFY(playUntilSource(4300));
    QVERIFY2(playheadMatchesPicture(pieces, 80, &why), qPrintable(why));
    QVERIFY2(!log().contains(QLatin1String("refused")), qPrintable(log()));
}

// ---------------------------------------------------------------- seeking from the hook

void TestEditorFollowingMpv::seekFromTheHook_data() {
    QTest::addColumn<bool>("playing");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::newRow("playing, inside the hook") << true << qint64(200) << qint64(1500);
    QTest::newRow("playing, into the clip") << true << qint64(200) << qint64(3000);
    QTest::newRow("playing, from the clip back into the hook") << true << qint64(2400) << qint64(600);
    QTest::newRow("paused, inside the hook") << false << qint64(300) << qint64(1500);
    QTest::newRow("paused, into the clip") << false << qint64(300) << qint64(3000);
}

void TestEditorFollowingMpv::seekFromTheHook() {
    QFETCH(bool, playing);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    const qint64 fromSource = sourceOf(from);
    await(state_->seekTo(from, playing));
    if (playing) {
        QVERIFY(waitPlaying(true));
        QVERIFY(playUntilSource(fromSource + 300));
    } else {
        QVERIFY(waitUntil([&] { return reported_ && std::abs(*reported_ - fromSource) <= 40; }, 10000));
    }
    playheads_.clear();
    // As the ruler's click does.
    await(state_->seekTo(to));
    const qint64 toSource = sourceOf(to);
    QString why;
    if (!playing) {
        QVERIFY(waitUntil([&] { return reported_ && std::abs(*reported_ - toSource) <= 40; }, 10000));
        QTest::qWait(100);
        QVERIFY2(playheadMatchesPicture(kHookAndClip, 40, &why), qPrintable(why));
        QCOMPARE(state_->playheadMs(), to);
        await(state_->togglePlayback());
        QVERIFY(waitPlaying(true));
    }
    QVERIFY(playUntilSource(toSource + 300));
    QVERIFY2(playheadMatchesPicture(kHookAndClip, 80, &why), qPrintable(why));
    QVERIFY(state_->player()->playing());
    // On the way there the playhead showed the chosen time and then only later ones.
    QStringList seen;
    for (qint64 t : playheads_) seen << QString::number(t);
    QVERIFY2(!playheads_.isEmpty() && playheads_.front() == to, qPrintable(seen.join(' ')));
    for (qint64 t : playheads_) {
        QVERIFY2(t >= to && t <= to + 600, qPrintable(seen.join(' ')));
    }
    QVERIFY2(!log().contains(QLatin1String("refused")), qPrintable(log()));
}

CUTLOOM_TEST_MAIN(TestEditorFollowingMpv)
#include "tst_editor_following_mpv.moc"
