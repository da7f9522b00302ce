// The editor screen's session over a real temporary database, the application's providers and a
// fake media engine: loading the reel (found, missing, failing, left while loading), the playhead
// following the player (speed curves, reversed files), the hover preview's loop and the playhead
// it returns to, looping over the marks, the caption lines' cache, the waveform paths, the stored
// preferences with the main magnet's one undo step, and the disposal that still writes the last edit.

#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/logging.h"
#include "app/data/data_providers.h"
#include "app/data/reel_repository.h"
#include "app/data/transcript_repository.h"
#include "app/editor/timeline/editor_screen_state.h"
#include "app/l10n/localizations.h"
#include "app/model/speed_curve.h"
#include "tests/editor/edits/cut_builders.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_media_player.h"
#include "tests/support/test_environment.h"

#include <QDir>

using namespace cutloom;
using namespace cutloom::test;

// Makes the type known to Qt's metatype system, which QTest::addColumn and QFETCH use to carry it
// through the table of speedCurveRate. The macro specialises a Qt template, so it has to stand at
// global scope, before the anonymous namespace opens.
Q_DECLARE_METATYPE(cutloom::SpeedCurve)

namespace {

// One fixed time for the created and updated columns, so that the rows do not depend on the clock
// of the machine.
const QDateTime kCreated = QDateTime::fromSecsSinceEpoch(1700000000);

// The path serves as both source reference and local path, and need not exist on disk: the fake
// engine opens /m/a1 all the same. The row is 60 s long, which covers the pieces cut from it here.
// No frame rate is set; the test that needs one adds it to its own copy.
MediaAsset assetRow(const QString& id, const QString& projectId, const QString& path,
                    std::optional<QString> wave = std::nullopt) {
    return MediaAsset{.id = id, .projectId = projectId, .sourceType = QStringLiteral("local"), .sourceRef = path,
                      .title = id, .localPath = path, .durationMs = 60000, .width = 1920, .height = 1080,
                      .hasAudio = true, .waveformPath = std::move(wave), .createdAt = kCreated};
}

// Lays the words out 300 ms long, one every stepMs from 100 ms on: with the default step the third
// word is 900..1200 and a sixth ends at 2400. The list must not be empty, since the segment takes
// its bounds from its first and last word.
Transcript transcriptOf(const QStringList& words, qint64 stepMs = 400) {
    TranscriptSegment segment;
    qint64 at = 100;
    for (const QString& text : words) {
        segment.words.push_back(Word{at, at + 300, text, std::nullopt});
        at += stepMs;
    }
    segment.startMs = segment.words.front().startMs;
    segment.endMs = segment.words.back().endMs;
    Transcript t;
    t.segments = {segment};
    return t;
}

// Starts from the default adjustments and lets the callback set the fields a test is about, so the
// others keep their defaults.
SourceAdjustments adjusted(const std::function<void(SourceAdjustments&)>& change) {
    SourceAdjustments a;
    change(a);
    return a;
}

// A project "p1" with the assets a1 and a2 in a temporary database, the providers the editor reads,
// and one editor screen state with a fake engine.
struct Rig {
    // Declared first and so destroyed last: the database file lies in this folder and has to be
    // closed before the folder goes.
    TempDir dir;
    std::shared_ptr<AppDatabase> db;
    // Held apart so that a test can close it (it holds the database) without the rest of the rig.
    std::unique_ptr<ProviderContainer> services = std::make_unique<ProviderContainer>();
    // Refers into the object that services owns, so it must not be used after closeServices().
    ProviderContainer& container = *services;
    AppLocalizationsPtr l10n = lookupAppLocalizations(QStringLiteral("en"));
    QStringList notices;
    // Borrowed from the player inside the state; it dangles once the state is destroyed.
    FakeMediaPlayer* engine = nullptr;
    std::unique_ptr<EditorScreenState> state;

    // The overrides are in place before a screen reads a provider, so the screen gets this
    // temporary database, these folders and the given settings. The settings are the initial ones,
    // as if stored by an earlier run.
    explicit Rig(SettingsMap settings = {}) {
        db = std::make_shared<AppDatabase>(databasePath());
        container.overrideWith(appPathsProvider,
                               std::make_shared<AppPaths>(AppPaths{dir.filePath("support"), dir.filePath("work")}));
        container.overrideWith(databaseProvider, db);
        container.overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>(std::move(settings)));
        AppDatabase* d = db.get();
        // Awaited, so the project and its two assets are in the database before a test makes a
        // reel or loads a screen.
        await(d->transaction([d, root = dir.path()](Connection& c) {
            c.insert(d->projects, Project{.id = "p1", .name = "P", .rootPath = root, .storageTarget = "local",
                                          .createdAt = kCreated, .updatedAt = kCreated});
            c.insert(d->mediaAssets, assetRow("a1", "p1", "/m/a1"));
            c.insert(d->mediaAssets, assetRow("a2", "p1", "/m/a2"));
        }));
    }
    ~Rig() {
        // A test may have closed the services already. The second call does no harm: resetting an
        // empty pointer does nothing, and the container is checked for null.
        closeServices();
        shutdownLogging();
    }
    // Leaves the screen, then closes the services and the database (which runs the jobs it was
    // sent before it closes). No event loop runs in between.
    void closeServices() {
        // The order matters. The screen state was given a pointer to the container, so it goes
        // first; the container's override holds a share of the database, so it goes before the rig
        // drops its own share in the last step.
        state.reset();
        if (services) services->dispose();
        services.reset();
        db.reset();
    }
    QString databasePath() const { return dir.filePath(QStringLiteral("cutloom.sqlite")); }
    AppDatabase* database() const { return db.get(); }

    // Stores a reel through the real repository and gives back its id, so that a test loads it
    // from the database as the editor does.
    QString makeReel(const std::vector<ReelSegment>& segments, const ReelDocument& document = ReelDocument()) {
        return await(ReelRepository(db.get()).createReelWithSegments(QStringLiteral("p1"), QStringLiteral("Reel"),
                                                                     segments, document))
            .id;
    }
    // The screen state of a reel, with its services; not set up.
    EditorScreenState& screen(const QString& reelId) {
        // The notices the screen shows are collected in the rig instead of appearing anywhere. The
        // state is kept by the rig and stays valid until closeServices() or another call of this
        // method.
        state = std::make_unique<EditorScreenState>([this](const QString& t) { notices << t; },
                                                    [this] { return l10n.get(); });
        // The raw pointer is taken before the ownership moves on: the player controller owns the
        // fake, and the screen state owns the player controller.
        auto fake = std::make_unique<FakeMediaPlayer>();
        engine = fake.get();
        state->attachSession(&container, QStringLiteral("p1"), reelId,
                             std::make_unique<PlayerController>(std::move(fake)));
        return *state;
    }
    // Sets the screen up and waits until the reel is open and its preview loaded.
    EditorController& open(const QString& reelId) {
        // Setting up starts the load without waiting for it, and a controller that is no longer
        // null marks its end. A failure ends the program with qFatal, because QVERIFY returns
        // without a value and cannot be used in a method that returns a reference.
        screen(reelId).setUp();
        if (!waitUntil([this] { return state->controller() != nullptr; }, 10000)) qFatal("the reel did not open");
        // Waits for a paused seek to the start, so that a test begins with the first piece in the
        // player and the playhead at 0.
        await(state->seekTo(0, false));
        return *state->controller();
    }
    EditorController& openReel(const std::vector<ReelSegment>& segments, const ReelDocument& document = ReelDocument()) {
        return open(makeReel(segments, document));
    }
    // A 10 s reel of one piece of a1.
    EditorController& openTenSeconds() { return openReel({piece(QStringLiteral("s1"), 0, 10000)}); }

    PlayerController& player() { return *state->player(); }
    bool waitPlaying(bool playing) {
        return waitUntil([this, playing] { return player().playing() == playing; }, 5000);
    }
    // Starts playing at the time and waits until the engine plays.
    void playFrom(qint64 ms) {
        // The seek's future alone does not show that the engine plays, so the playing flag is
        // waited for as well. Without that, a position reported next could arrive while the player
        // still counts as paused.
        await(state->seekTo(ms, true));
        if (!waitPlaying(true)) qFatal("the player did not start");
    }
    // Reads the settings controller's map, not the database. A key that is not there gives an
    // empty string, which matches neither "true" nor "false", so a test can poll until the value
    // arrives.
    QString storedSetting(const char* key) {
        return container.read(settingsControllerProvider)->map().value(QString::fromLatin1(key));
    }
};

// A preview whose document is a copy of the present one, so the picture does not change and what
// is left to test is the window startMs..endMs.
InsertPreview hoverPreview(const EditorController& c, qint64 startMs, qint64 endMs) {
    return InsertPreview{AssetDrop::transition(TransitionType::fade), std::make_shared<const ReelDocument>(c.document()),
                         startMs, endMs};
}

}  // namespace

// Each slot builds its own Rig, so no database, setting or player state passes from one test to
// the next. A slot ending in _data fills the table for the slot of the same name, which then runs
// once for each row.
class TestEditorSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The real audio players of the preview pools would open a sound device; a test machine has none.
    void initTestCase() { qputenv("CUTLOOM_MPV_AO", "null"); }
    void loadsTheReel();
    void loadWithoutController_data();
    void loadWithoutController();
    void markerJumpsLoadThePreview();
    void speedCurveRate_data();
    void speedCurveRate();
    void pausedSeekShowsTheRendersFrameAndKeepsThePlayhead();
    void reversedFilePosition_data();
    void reversedFilePosition();
    void editsReloadThePlaylist_data();
    void editsReloadThePlaylist();
    void seekToAnotherFileMapsNothingUntilItIsThere();
    void deletingEveryPieceStopsThePlayer();
    void hoverPreviewLoops_data();
    void hoverPreviewLoops();
    void hoverPreviewReturnsToThePlayhead_data();
    void hoverPreviewReturnsToThePlayhead();
    void loopOverTheMarks_data();
    void loopOverTheMarks();
    void mainPlayerVolume_data();
    void mainPlayerVolume();
    void captionLinesFollowTheirInputs_data();
    void captionLinesFollowTheirInputs();
    void transcriptChangeWaitsForTheDocument();
    void waveformPaths();
    void projectAssetsAreMerged();
    void mainMagnet_data();
    void mainMagnet();
    void preferencesAreStored();
    void disposalWritesThePendingEdit_data();
    void disposalWritesThePendingEdit();
};

// ---------------------------------------------------------------- loading

void TestEditorSession::loadsTheReel() {
    // Without a stored value the magnet is on, as preferencesAreStored shows, so finding it off
    // after the load proves that the stored value was read.
    Rig rig({{QStringLiteral("editor_main_magnet"), QStringLiteral("false")},
             {QStringLiteral("editor_linkage"), QStringLiteral("false")}});
    // a1 alone gets a transcript, so the check below can tell a map of existing transcripts from
    // one with an entry for each asset.
    await(TranscriptRepository(rig.database()).upsert(QStringLiteral("a1"), transcriptOf({"hello", "there"})));
    const QString reel = rig.makeReel(
        {piece(QStringLiteral("s1"), 0, 4000), piece(QStringLiteral("s2"), 0, 3000, SegmentType::clip, QStringLiteral("a2"))});
    // Uses screen() and not open(), so that the spy is connected before the load starts and
    // catches its signals.
    EditorScreenState& state = rig.screen(reel);
    QSignalSpy changed(&state, &EditorScreenState::changed);
    await(state.loadReel());
    EditorController* c = state.controller();
    QVERIFY(c);
    QCOMPARE(c->draft().segments.size(), std::size_t(2));
    QCOMPARE(QStringList(state.assetsById().keys()).size(), 2);
    QVERIFY(state.assetsById().contains(QStringLiteral("a2")));
    QCOMPARE(QStringList(state.transcriptsByAssetId().keys()), QStringList{QStringLiteral("a1")});
    // The stored preferences, without an undo step.
    QVERIFY(!c->mainMagnet());
    QVERIFY(!c->linkage());
    // Adopting the stored preferences must not look like an edit: otherwise the first undo after
    // opening would change a setting's effect instead of the user's own work.
    QVERIFY(c->undoList().empty());
    // The preview stands at 0, paused.
    QCOMPARE(state.playheadMs(), qint64(0));
    QCOMPARE(rig.player().index(), std::optional<qsizetype>(0));
    QCOMPARE(rig.player().openPath(), std::optional<QString>(QStringLiteral("/m/a1")));
    QVERIFY(!rig.player().playing());
    // At least one signal is what the screen needs to redraw; how many the load sends is left
    // open.
    QVERIFY(changed.count() >= 1);
    QVERIFY(!state.reelMissing());
    QCOMPARE(state.loadError(), std::nullopt);
}

// Missing and error exclude each other, and a screen that was left while loading reports neither.
void TestEditorSession::loadWithoutController_data() {
    QTest::addColumn<QString>("reel");
    QTest::addColumn<bool>("missing");
    QTest::addColumn<bool>("error");
    QTest::newRow("a reel that does not exist") << "missing" << true << false;
    QTest::newRow("an unreadable document") << "bad document" << false << true;
    QTest::newRow("an unreadable transcript") << "bad transcript" << false << true;
    QTest::newRow("left while loading") << "left" << false << false;
}

void TestEditorSession::loadWithoutController() {
    QFETCH(QString, reel);
    QFETCH(bool, missing);
    QFETCH(bool, error);
    Rig rig;
    QString id = QStringLiteral("no-such-reel");
    // The first row keeps an id that no reel has. The other rows store a sound reel first and then
    // break something, or leave, so the reel row itself is found.
    if (reel != QLatin1String("missing")) id = rig.makeReel({piece(QStringLiteral("s1"), 0, 4000)});
    AppDatabase* d = rig.database();
    if (reel == QLatin1String("bad document")) {
        // Written with raw SQL because the repository would store a well-formed document. The text
        // opens a brace and never closes it, so it cannot be parsed as JSON.
        await(d->run([id](Connection& c) {
            c.executeRaw(QStringLiteral("UPDATE reels SET composition = '{not a document' WHERE id = '%1'").arg(id));
        }));
    } else if (reel == QLatin1String("bad transcript")) {
        // The broken transcript belongs to a2, which no piece of this reel uses. The load reads it
        // all the same, and a transcript it cannot read fails the whole load instead of being
        // skipped.
        await(d->run([d](Connection& c) {
            c.insert(d->transcripts, TranscriptRow{.assetId = "a2", .source = "whisper", .data = "not a transcript",
                                                   .updatedAt = kCreated});
        }));
    }
    EditorScreenState& state = rig.screen(id);
    QSignalSpy changed(&state, &EditorScreenState::changed);
    // The future is kept and not awaited here, so the "left" row can unmount the screen between
    // the start of the load and its end. The load still completes, but leaves no controller, no
    // error and no signal behind.
    QFuture<void> loading = state.loadReel();
    if (reel == QLatin1String("left")) state.setMounted(false);
    await(loading);
    QCOMPARE(state.controller(), nullptr);
    QCOMPARE(state.reelMissing(), missing);
    QCOMPARE(state.loadError().has_value(), error);
    if (error) QVERIFY(!state.loadError()->isEmpty());
    // The screen is told about what it shows instead of the editor.
    QCOMPARE(changed.count() > 0, missing || error);
    // An empty log means that a load without an editor sends the engine no command at all.
    QVERIFY(rig.engine->log.isEmpty());
}

void TestEditorSession::markerJumpsLoadThePreview() {
    Rig rig;
    ReelDocument document;
    document.beatMarkers = {2500};
    rig.openReel({piece(QStringLiteral("s1"), 0, 10000)}, document);
    rig.state->jumpToMarker();
    // The playhead moves within the call, while the player gets there later, hence the wait in the
    // next check. The piece starts at 0 of its file and plays at normal speed, so file position
    // and reel time are both 2500.
    QCOMPARE(rig.state->playheadMs(), qint64(2500));
    QVERIFY(waitUntil([&rig] { return rig.player().position() == 2500; }, 5000));
}

// ---------------------------------------------------------------- following the player

void TestEditorSession::speedCurveRate_data() {
    // The rate is the piece's speed times the curve's value at the position in the piece. The
    // engine is sent that rate kept within 0.1..8, while currentItemRate() holds the unlimited
    // one. A new rate is taken over while playing and when it is more than 5 % away from the
    // present one.
    QTest::addColumn<double>("speed");
    QTest::addColumn<SpeedCurve>("curve");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<QString>("engineSpeed");  // empty: not changed
    QTest::addColumn<double>("rate");
    // flashIn falls from 4 at the start to 1 at the middle; bullet from 3 to 0.3 at 40 %.
    QTest::newRow("within 5 % keeps the rate") << 1.0 << SpeedCurve::flashIn << true << qint64(50) << "" << 4.0;
    // The curve falls by 3 over the first 5000 ms, so at 500 it stands at 4 - 3 × 0.1 = 3.7, which
    // is 7.5 % under the starting rate. In the row before, 50 ms gives 3.97, under 1 % away, and
    // nothing is sent.
    QTest::newRow("past 5 % changes it") << 1.0 << SpeedCurve::flashIn << true << qint64(500) << "speed 3.700" << 3.7;
    // 4 × 3.7 = 14.8: the engine gets 8, and the rate kept by the screen stays 14.8.
    QTest::newRow("above 8 is clamped") << 4.0 << SpeedCurve::flashIn << true << qint64(500) << "speed 8.000" << 14.8;
    // 4500 is 45 % of the piece, past the 40 % where the curve reaches 0.3, so the rate is 0.25 ×
    // 0.3 = 0.075 and the engine gets 0.1.
    QTest::newRow("below 0.1 is clamped") << 0.25 << SpeedCurve::bullet << true << qint64(4500) << "speed 0.100"
                                          << 0.075;
    QTest::newRow("paused leaves the rate") << 1.0 << SpeedCurve::flashIn << false << qint64(500) << "" << 4.0;
}

void TestEditorSession::speedCurveRate() {
    QFETCH(double, speed);
    QFETCH(SpeedCurve, curve);
    QFETCH(bool, playing);
    QFETCH(qint64, position);
    QFETCH(QString, engineSpeed);
    QFETCH(double, rate);
    Rig rig;
    ReelDocument document;
    document.sourceAdjustments = {{QStringLiteral("s1"), adjusted([speed, curve](SourceAdjustments& a) {
                                       a.speed = speed;
                                       a.speedCurve = curve;
                                   })}};
    rig.openReel({piece(QStringLiteral("s1"), 0, 10000)}, document);
    if (playing) rig.playFrom(0);
    const double startRate = rig.state->currentItemRate();
    // The piece starts with its speed times the curve's first value, for instance 0.25 × 3 = 0.75
    // in the bullet row. QCOMPARE compares doubles with a tolerance, so the products need not
    // match to the last bit.
    QCOMPARE(startRate, speed * speedCurveValueAt(curve, 0));
    // Empties the log, so that the speed sent when the piece was opened is not counted as an
    // answer to the report.
    rig.engine->takeLog();
    rig.engine->reportPosition(position);
    QStringList speeds;
    for (const QString& line : rig.engine->takeLog()) {
        if (line.startsWith(QStringLiteral("speed "))) speeds << line;
    }
    // Compares the whole list: one report may lead to one speed command at most, and to none where
    // the column is empty.
    QCOMPARE(speeds, engineSpeed.isEmpty() ? QStringList() : QStringList{engineSpeed});
    QCOMPARE(rig.state->currentItemRate(), rate);
}

// A 25 fps source cut at 23564 (inside its frame 589, 23560..23600). At 1234 ms the render shows
// output frame 37 (from 1233.3): source 24797.3, inside frame 619, which begins at 24760. The
// player is sent there (it shows the first frame at or after where it is sent); paused, its report
// of that position (within a ms) is the frame the playhead already shows, and the playhead stays.
void TestEditorSession::pausedSeekShowsTheRendersFrameAndKeepsThePlayhead() {
    Rig rig;
    // The piece begins inside a source frame on purpose. With a start on a frame boundary the
    // rounding that the test is about would not show.
    rig.openReel({piece(QStringLiteral("s1"), 23564, 33564)});
    MediaAsset a1 = assetRow("a1", "p1", "/m/a1");
    a1.fps = 25.0;
    // The frame rate reaches the open screen by merging the asset again; the row in the database
    // has none. Without it the screen could not know where the source's frames begin.
    rig.state->mergeProjectAssets({a1});
    rig.engine->takeLog();
    await(rig.state->seekTo(1234, false));
    QVERIFY(rig.engine->takeLog().contains(QStringLiteral("seek 24.760")));
    QVERIFY(waitUntil([&] { return !rig.state->previewLoading(); }, 5000));
    // The engine's report of that frame, its start to the µs under the ms.
    rig.engine->reportPosition(24759);
    // Taken at face value this report would be reel time 24759 - 23564 = 1195 and would pull the
    // playhead back by 39 ms. The next check shows that it stays at 1234.
    QCOMPARE(rig.player().position(), qint64(24759));
    QCOMPARE(rig.state->playheadMs(), qint64(1234));
    // Elsewhere a report moves it, as before: 24800 plays at 1236.
    rig.engine->reportPosition(24800);
    // 24800 - 23564 = 1236. The playhead is held for the frame it was sent to, not for as long as
    // the player is paused.
    QCOMPARE(rig.state->playheadMs(), qint64(1236));
}

// The piece is 2000..6000 of its source. A reversed file holds just the piece, so 1000 in it is
// 1000 in the reel; in the source file 3000 - 2000 = 1000 gives the same place. The last row asks
// for reversal without a file on disk and must use the source's sum.
void TestEditorSession::reversedFilePosition_data() {
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("playhead");
    QTest::newRow("reversed file: the position as it is") << true << true << qint64(1000) << qint64(1000);
    QTest::newRow("forward piece: less the segment start") << false << false << qint64(3000) << qint64(1000);
    QTest::newRow("reversed without its file plays forwards") << true << false << qint64(3000) << qint64(1000);
}

void TestEditorSession::reversedFilePosition() {
    QFETCH(bool, reversed);
    QFETCH(bool, fileExists);
    QFETCH(qint64, position);
    QFETCH(qint64, playhead);
    Rig rig;
    const QString reversedPath = rig.dir.filePath(QStringLiteral("s1.reversed.mp4"));
    // The content is no video. Its existence decides which file is opened, and the fake engine
    // does not read it. The path is set in the adjustments even when nothing is written here.
    if (fileExists) rig.dir.writeFile(QStringLiteral("s1.reversed.mp4"), "reversed");
    ReelDocument document;
    document.sourceAdjustments = {{QStringLiteral("s1"), adjusted([&](SourceAdjustments& a) {
                                       a.reversed = reversed;
                                       a.reversedPath = reversedPath;
                                   })}};
    rig.openReel({piece(QStringLiteral("s1"), 2000, 6000)}, document);
    QCOMPARE(rig.player().openPath(),
             std::optional<QString>(reversed && fileExists ? reversedPath : QStringLiteral("/m/a1")));
    // The same report would give another playhead under the other rule: 1000 in the source lies
    // before the piece, and 3000 in the reversed file would be reel time 3000.
    rig.engine->reportPosition(position);
    QCOMPARE(rig.state->playheadMs(), playhead);
}

// Each row checks two things: where the edit leaves the playhead, and whether a later report is
// mapped with the pieces as they are after the edit.
void TestEditorSession::editsReloadThePlaylist_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<qint64>("playhead");   // after the edit
    QTest::addColumn<qint64>("reported");   // then the engine reports this position in the file ...
    QTest::addColumn<qint64>("following");  // ... and the playhead stands here
    // s1: a1 0..4000 (reel 0..4000), s2: a2 1000..4000 (reel 4000..7000); the playhead at 2000.
    QTest::newRow("split, paused") << "split" << false << qint64(2000) << qint64(2500) << qint64(2500);
    // The split at 2000 makes pieces 0..2000 and 2000..4000 of a1. A report of 2500 belongs to the
    // second: 2500 - 2000 + 2000 = 2500, so the playhead runs on as if there were no cut.
    QTest::newRow("split while playing") << "split" << true << qint64(2000) << qint64(2500) << qint64(2500);
    QTest::newRow("the split undone") << "split, undo" << true << qint64(2000) << qint64(3000) << qint64(3000);
    // Without s1, s2 moves to the start of the reel. The playhead keeps its time of 2000, which is
    // now 3000 in a2, and that report maps to 3000 - 1000 = 2000. With the old layout it would
    // have been 6000.
    QTest::newRow("the piece before deleted") << "delete s1" << false << qint64(2000) << qint64(3000)
                                              << qint64(2000);
    // The reel shrinks from 7000 to 4000, so the playhead at 6000 is pulled back to the new end.
    // The report of 3900 is then one in a1, where file and reel time are equal.
    QTest::newRow("the piece under the playhead deleted, the reel shorter")
        << "delete s2, playhead 6000" << false << qint64(4000) << qint64(3900) << qint64(3900);
}

void TestEditorSession::editsReloadThePlaylist() {
    QFETCH(QString, edit);
    QFETCH(bool, playing);
    QFETCH(qint64, playhead);
    QFETCH(qint64, reported);
    QFETCH(qint64, following);
    Rig rig;
    EditorController& c = rig.openReel({piece(QStringLiteral("s1"), 0, 4000),
                                        piece(QStringLiteral("s2"), 1000, 4000, SegmentType::clip, QStringLiteral("a2"))});
    // The row's text also carries the starting point: 6000 lies in s2, the piece that row deletes,
    // and 2000 lies in s1.
    const qint64 start = edit.contains(QLatin1String("playhead 6000")) ? 6000 : 2000;
    if (playing) {
        rig.playFrom(start);
    } else {
        await(rig.state->seekTo(start, false));
    }
    if (edit.startsWith(QLatin1String("split"))) {
        rig.state->splitAtPlayhead();
        // The undo follows at once, with no wait for the reload that the split started, so the
        // player has to end up with the later state of the reel.
        if (edit.endsWith(QLatin1String("undo"))) c.undo();
    } else {
        c.select(SelectionRef::segment(edit.contains(QLatin1String("s1")) ? QStringLiteral("s1") : QStringLiteral("s2")));
        c.deleteSelection();
    }
    // The player plays the pieces on the screen, from the playhead, in the play state it had.
    QVERIFY(waitUntil([&] { return rig.player().playlist() == rig.state->buildMainTrackPlaylist(); }, 5000));
    QCOMPARE(rig.state->playheadMs(), playhead);
    // Both conditions are waited for together: while the preview is still loading, the playing
    // flag alone could match for a moment and then change again.
    QVERIFY(waitUntil([&] { return rig.player().playing() == playing && !rig.state->previewLoading(); }, 5000));
    // Its reports map onto those pieces.
    rig.engine->reportPosition(reported);
    QCOMPARE(rig.state->playheadMs(), following);
}

void TestEditorSession::deletingEveryPieceStopsThePlayer() {
    Rig rig;
    EditorController& c = rig.openReel({piece(QStringLiteral("s1"), 0, 4000),
                                        piece(QStringLiteral("s2"), 1000, 4000, SegmentType::clip, QStringLiteral("a2"))});
    rig.playFrom(1000);
    c.select(SelectionRef::segment(QStringLiteral("s1")));
    // Toggling adds s2 to the selection that select() began, so the one deletion removes both
    // pieces.
    c.toggleSelected(SelectionRef::segment(QStringLiteral("s2")));
    c.deleteSelection();
    QCOMPARE(c.mainTrack().durationMs(), qint64(0));
    // Nothing is left to hear or see: the old pieces do not play on.
    QVERIFY(rig.waitPlaying(false));
    // The player has no playlist at all, as opposed to a list with no entries.
    QCOMPARE(rig.player().playlist(), std::nullopt);
}

// Guards the time between a seek and the opening of its file, when a report cannot yet be mapped:
// it may still come from the old file.
void TestEditorSession::seekToAnotherFileMapsNothingUntilItIsThere() {
    Rig rig;
    rig.openReel({piece(QStringLiteral("s1"), 0, 4000),
                  piece(QStringLiteral("s2"), 1000, 4000, SegmentType::clip, QStringLiteral("a2"))});
    rig.playFrom(1000);
    // a2 takes its time to open; the engine still reports a place while it does.
    rig.engine->durationOnOpen.reset();
    // Not awaited here: with no duration reported on opening, the seek cannot finish until the
    // test reports one below. Reel time 5000 is 5000 - 4000 + 1000 = 2000 in a2.
    const QFuture<void> seek = rig.state->seekTo(5000);
    QCOMPARE(rig.state->playheadMs(), qint64(5000));
    rig.engine->reportPosition(1300);
    // Neither reading of 1300 may be used: as a place in a1 it would move the playhead to 1300, as
    // one in a2 to 1300 - 1000 + 4000 = 4300.
    QCOMPARE(rig.state->playheadMs(), qint64(5000));
    // The duration tells the player that the file is open, which lets the seek finish.
    rig.engine->reportDuration(4000);
    QVERIFY(waitForFuture(seek, 5000));
    // There: the reports are a2's and move the playhead again.
    rig.engine->reportPosition(2200);
    // 2200 - 1000 + 4000 = 5200, mapped through s2, which begins at 4000 in the reel.
    QCOMPARE(rig.state->playheadMs(), qint64(5200));
}

// Playing, the window starts again when its end is reached. A pause close to the end counts as
// reaching it, since a player may stop a little short of the end.
void TestEditorSession::hoverPreviewLoops_data() {
    QTest::addColumn<qint64>("position");
    QTest::addColumn<bool>("pause");
    QTest::addColumn<qint64>("playhead");
    // The window is 2000..4000.
    QTest::newRow("playing just before the end goes on") << qint64(3900) << false << qint64(3900);
    QTest::newRow("playing at the end restarts") << qint64(4000) << false << qint64(2000);
    // The limit lies at 4000 - 120 = 3880, so a pause at 3900 restarts, while the one at 3800 in
    // the next row is an ordinary pause and stays where it is.
    QTest::newRow("paused within 120 ms of the end restarts") << qint64(3900) << true << qint64(2000);
    QTest::newRow("paused earlier stays") << qint64(3800) << true << qint64(3800);
}

void TestEditorSession::hoverPreviewLoops() {
    QFETCH(qint64, position);
    QFETCH(bool, pause);
    QFETCH(qint64, playhead);
    Rig rig;
    EditorController& c = rig.openTenSeconds();
    // Setting the preview is enough: the screen goes to the start of the window and plays without
    // a call from the test.
    c.setInsertPreview(hoverPreview(c, 2000, 4000));
    QCOMPARE(rig.state->playheadMs(), qint64(2000));
    QVERIFY(rig.waitPlaying(true));
    rig.engine->reportPosition(position);
    if (pause) {
        // The spy keeps the change to paused even if the screen starts playing again straight
        // away; polling the playing flag could miss so short a pause.
        QSignalSpy playing(&rig.player(), &PlayerController::playingChanged);
        rig.player().pause();
        QVERIFY(waitUntil([&playing] { return !playing.isEmpty(); }, 5000));
        QCOMPARE(playing.first().first().toBool(), false);
    }
    QCOMPARE(rig.state->playheadMs(), playhead);
    // A restart plays the window again.
    if (playhead == 2000) QVERIFY(rig.waitPlaying(true));
    // Restarting is part of the preview and must not end it.
    QVERIFY(rig.state->activeInsertPreview().has_value());
}

// The noted playhead is the one from before the first preview. A later preview must not replace it
// with a place inside the earlier window, or ending the hover would leave the user somewhere they
// never chose.
void TestEditorSession::hoverPreviewReturnsToThePlayhead_data() {
    QTest::addColumn<qint64>("before");
    QTest::addColumn<bool>("secondLook");
    QTest::addColumn<qint64>("after");
    QTest::newRow("ending the hover returns to the playhead") << qint64(7000) << false << qint64(7000);
    QTest::newRow("a second look keeps the first noted playhead") << qint64(7000) << true << qint64(7000);
    // The note keeps 15000 as it is, and the limit to the reel's 10000 applies on the way back.
    QTest::newRow("the noted playhead is kept within the reel") << qint64(15000) << false << qint64(10000);
}

void TestEditorSession::hoverPreviewReturnsToThePlayhead() {
    QFETCH(qint64, before);
    QFETCH(bool, secondLook);
    QFETCH(qint64, after);
    Rig rig;
    EditorController& c = rig.openTenSeconds();
    // Sets the playhead directly, without a seek; that also allows a place past the end of the
    // reel, which the last row needs.
    rig.state->setPlayheadMs(before);
    c.setInsertPreview(hoverPreview(c, 2000, 4000));
    QCOMPARE(rig.state->playheadBeforePreview(), std::optional<qint64>(before));
    if (secondLook) {
        QVERIFY(rig.waitPlaying(true));
        // Replaces the running preview without clearing it first, as moving from one item to the
        // next does.
        c.setInsertPreview(hoverPreview(c, 5000, 6000));
        QCOMPARE(rig.state->playheadMs(), qint64(5000));
        QCOMPARE(rig.state->playheadBeforePreview(), std::optional<qint64>(before));
    }
    QVERIFY(rig.waitPlaying(true));
    c.clearInsertPreview();
    QCOMPARE(rig.state->playheadMs(), after);
    QCOMPARE(rig.state->activeInsertPreview(), std::nullopt);
    QCOMPARE(rig.state->playheadBeforePreview(), std::nullopt);
    // The player was paused before the hover, so it has to be paused again afterwards and stand on
    // the returned playhead, not on the last previewed frame.
    QVERIFY(rig.waitPlaying(false));
    QVERIFY(waitUntil([&rig, after] { return rig.player().position() == after; }, 5000));
}

// The report lies exactly on the out mark, which already counts as the end of the loop. With the
// loop off the marks do not affect playback.
void TestEditorSession::loopOverTheMarks_data() {
    QTest::addColumn<bool>("loop");
    QTest::addColumn<qint64>("playhead");
    QTest::newRow("loop on jumps back to the in mark") << true << qint64(1000);
    QTest::newRow("loop off plays through") << false << qint64(2000);
}

void TestEditorSession::loopOverTheMarks() {
    QFETCH(bool, loop);
    QFETCH(qint64, playhead);
    Rig rig;
    EditorController& c = rig.openTenSeconds();
    c.setInMark(1000);
    c.setOutMark(2000);
    // Looping is off in a freshly opened screen, so one toggle turns it on.
    if (loop) rig.state->toggleLoop();
    rig.playFrom(1000);
    rig.engine->reportPosition(2000);
    QCOMPARE(rig.state->playheadMs(), playhead);
    // Jumping back must not stop playback, and neither may passing the mark with the loop off.
    QVERIFY(rig.waitPlaying(true));
}

// The engine's volume is 100 × the mix's source volume × the piece's own, at most 200, and 0 when
// the sources or the main track are muted. For example 0.5 × 0.5 gives 25, and 2 × 1.5 would be
// 300 and is kept at 200.
void TestEditorSession::mainPlayerVolume_data() {
    QTest::addColumn<double>("sourceVolume");
    QTest::addColumn<bool>("mixMuted");
    QTest::addColumn<bool>("mainMuted");
    QTest::addColumn<double>("secondPieceVolume");
    QTest::addColumn<QString>("atStart");
    QTest::addColumn<QString>("inSecondPiece");
    QTest::newRow("each piece at its own volume") << 1.0 << false << false << 0.5 << "volume 100" << "volume 50";
    QTest::newRow("the mix's source volume scales it") << 0.5 << false << false << 0.5 << "volume 50" << "volume 25";
    QTest::newRow("muted sources") << 1.0 << true << false << 0.5 << "volume 0" << "volume 0";
    QTest::newRow("muted main track") << 1.0 << false << true << 0.5 << "volume 0" << "volume 0";
    QTest::newRow("kept at 200 at most") << 2.0 << false << false << 1.5 << "volume 200" << "volume 200";
}

void TestEditorSession::mainPlayerVolume() {
    QFETCH(double, sourceVolume);
    QFETCH(bool, mixMuted);
    QFETCH(bool, mainMuted);
    QFETCH(double, secondPieceVolume);
    QFETCH(QString, atStart);
    QFETCH(QString, inSecondPiece);
    Rig rig;
    ReelDocument document;
    document.mix.sourceVolume = sourceVolume;
    document.mix.muteSources = mixMuted;
    document.mainTrack.muted = mainMuted;
    // s2 alone gets a volume. s1 stays at its default of 1, so the value at the start shows the
    // mix by itself.
    document.sourceAdjustments = {
        {QStringLiteral("s2"), adjusted([secondPieceVolume](SourceAdjustments& a) { a.volume = secondPieceVolume; })}};
    rig.openReel({piece(QStringLiteral("s1"), 0, 2000),
                  piece(QStringLiteral("s2"), 0, 2000, SegmentType::clip, QStringLiteral("a2"))},
                 document);
    // Searches the whole log and keeps the last match, which is the volume in force. The check
    // thus also holds if a seek sends no new command because the volume has not changed, as it may
    // in the muted rows.
    const auto lastVolume = [&rig] {
        QString last;
        for (const QString& line : rig.engine->log) {
            if (line.startsWith(QStringLiteral("volume "))) last = line;
        }
        return last;
    };
    QCOMPARE(lastVolume(), atStart);
    // The second piece covers 2000..4000 of the reel, so 3000 is its middle.
    await(rig.state->seekTo(3000, false));
    QCOMPARE(lastVolume(), inSecondPiece);
}

// ---------------------------------------------------------------- captions

void TestEditorSession::captionLinesFollowTheirInputs_data() {
    // The lines depend on the main track, the caption settings and the transcripts. An edit of
    // anything else has to be served from the cache, or the lines would be built anew at each step
    // of a drag.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("recomputes");
    QTest::newRow("a text clip moved") << "move text" << false;
    QTest::newRow("a piece selected") << "select" << false;
    QTest::newRow("a piece trimmed") << "trim" << true;
    QTest::newRow("fewer words per line") << "words per line" << true;
}

void TestEditorSession::captionLinesFollowTheirInputs() {
    QFETCH(QString, change);
    QFETCH(bool, recomputes);
    Rig rig;
    await(TranscriptRepository(rig.database())
              .upsert(QStringLiteral("a1"), transcriptOf({"one", "two", "three", "four", "five", "six"})));
    ReelDocument document;
    document.tracks = everyTrack();
    document.texts = {textClip(QStringLiteral("txt"), 0, 1000)};
    EditorController& c = rig.openReel({piece(QStringLiteral("s1"), 0, 3000)}, document);
    const std::vector<CaptionLine>& first = rig.state->captionLinesFor();
    QVERIFY(!first.empty());
    // The address of the first line identifies the cached list. It is compared later and not read
    // through, since the list behind it may be gone after a recomputation.
    const CaptionLine* cached = first.data();

    if (change == QLatin1String("move text")) {
        TextClip moved = std::get<TextClip>(*c.findItem(QStringLiteral("txt")));
        moved.startMs += 500;
        moved.endMs += 500;
        c.applyDocumentChange(moved, QStringLiteral("drag-txt"));
    } else if (change == QLatin1String("select")) {
        c.select(SelectionRef::segment(QStringLiteral("s1")));
    } else if (change == QLatin1String("trim")) {
        // Cuts the piece from 3000 to 1000 ms, so the words that start at 1300 and later drop out
        // of the reel and the old lines would be wrong.
        ReelDraft draft = c.draft();
        draft.segments.front().endMs = 1000;
        c.commitReel(draft);
    } else {
        CaptionTrack captions = c.document().captions;
        captions.wordsPerLine = 2;
        c.commitFromDocument(c.document().copyWith({.captions = captions}));
    }
    const std::vector<CaptionLine>& now = rig.state->captionLinesFor();
    // An unchanged address means that the same list was handed out again.
    QCOMPARE(now.data() != cached, recomputes);
    // Cached or not, the lines are those of the reel as it is now.
    TranscriptMap transcripts;
    // buildCaptionLines takes a list of pairs, while the screen keeps its transcripts by key, so
    // they are copied over.
    for (auto it = rig.state->transcriptsByAssetId().cbegin(); it != rig.state->transcriptsByAssetId().cend(); ++it) {
        transcripts.emplace_back(it.key(), it.value());
    }
    // Built afresh from the present state, so a cache that was kept when it should have been
    // dropped fails here even where the address is as expected.
    QCOMPARE(now, buildCaptionLines(c.mainTrack(), c.document().captions, transcripts).lines);
}

// A new transcript alone does not refresh the lines; the next change of the document does. Moving
// a text clip normally keeps the cache, as captionLinesFollowTheirInputs shows, so the new word at
// the end comes from the transcript being compared again at that moment.
void TestEditorSession::transcriptChangeWaitsForTheDocument() {
    Rig rig;
    await(TranscriptRepository(rig.database()).upsert(QStringLiteral("a1"), transcriptOf({"old", "words"})));
    ReelDocument document;
    document.tracks = everyTrack();
    document.texts = {textClip(QStringLiteral("txt"), 0, 1000)};
    EditorController& c = rig.openReel({piece(QStringLiteral("s1"), 0, 3000)}, document);
    const auto firstWord = [&rig] { return rig.state->captionLinesFor().front().words.front().text; };
    QCOMPARE(firstWord(), QStringLiteral("old"));
    // Registers a1 again with another transcript, leaving the asset itself as it was.
    rig.state->registerMergedAsset(rig.state->assetsById().value(QStringLiteral("a1")), transcriptOf({"new", "words"}));
    QCOMPARE(firstWord(), QStringLiteral("old"));
    TextClip moved = std::get<TextClip>(*c.findItem(QStringLiteral("txt")));
    moved.startMs += 500;
    c.applyDocumentChange(moved);
    QCOMPARE(firstWord(), QStringLiteral("new"));
}

// ---------------------------------------------------------------- waveforms and assets

void TestEditorSession::waveformPaths() {
    Rig rig;
    // Writes a waveform file of 25 equal peaks and returns its path. Each file gets its own level,
    // so a check can tell which file a result came from.
    const auto wave = [&rig](const QString& name, char level) {
        WaveformPeaks peaks;
        peaks.peaks = QByteArray(25, level);
        return rig.dir.writeFile(name + QStringLiteral(".wave"), peaks.encode());
    };
    const QString a1Path = rig.dir.filePath(QStringLiteral("a1.mp4"));
    const QString onPath = rig.dir.filePath(QStringLiteral("on.mp4"));
    const QString offPath = rig.dir.filePath(QStringLiteral("off.mp4"));
    QString error;
    // A real sound file, because the music has neither an asset row nor a stored waveform: its
    // peaks have to be worked out from the sound.
    const QString music = makeClip(rig.dir.path(), QStringLiteral("music"),
                                   ClipSpec{.content = ClipContent::Audio, .durationMs = 300, .container = "wav"}, &error);
    QVERIFY2(!music.isEmpty(), qPrintable(error));
    AppDatabase* d = rig.database();
    const QString a1Wave = wave(QStringLiteral("a1"), 10);
    const QString onWave = wave(QStringLiteral("on"), 20);
    const QString offWave = wave(QStringLiteral("off"), 30);
    const QString otherWave = wave(QStringLiteral("b1"), 40);
    await(d->transaction([&](Connection& c) {
        // The rig has already inserted a1, so its row is updated in place; the other assets are
        // new.
        c.executeRaw(QStringLiteral("UPDATE media_assets SET local_path = '%1', waveform_path = '%2' WHERE id = 'a1'")
                         .arg(a1Path, a1Wave));
        c.insert(d->mediaAssets, assetRow("on", "p1", onPath, onWave));
        c.insert(d->mediaAssets, assetRow("off", "p1", offPath, offWave));
        // An asset of another project is unknown to this screen.
        c.insert(d->projects, Project{.id = "p2", .name = "Q", .rootPath = rig.dir.path(), .storageTarget = "local",
                                      .createdAt = kCreated, .updatedAt = kCreated});
        c.insert(d->mediaAssets, assetRow("b1", "p2", rig.dir.filePath(QStringLiteral("b1.mp4")), otherWave));
    }));
    ReelDocument document;
    document.tracks = everyTrack();
    VideoClip on = videoClip(QStringLiteral("von"), 0, 1000);
    on.path = onPath;
    VideoClip off = videoClip(QStringLiteral("voff"), 0, 1000);
    off.path = offPath;
    // This clip has a stored waveform but its sound is switched off, so no waveform may be
    // collected for it.
    off.useAudio = false;
    AudioClip sound = audioClip(QStringLiteral("snd"), 0, 300);
    sound.path = music;
    document.videos = {on, off};
    document.audio = {sound};
    // s1 and s2 come from the same file, which must give one entry. s3 uses the asset of the other
    // project, whose path the screen cannot look up.
    rig.openReel({piece(QStringLiteral("s1"), 0, 1000), piece(QStringLiteral("s2"), 2000, 3000),
                  piece(QStringLiteral("s3"), 0, 1000, SegmentType::clip, QStringLiteral("b1"))},
                 document);

    // Connected after the reel is open, so a signal from loading cannot be taken for an arriving
    // waveform.
    QSignalSpy changed(rig.state.get(), &EditorScreenState::changed);
    QHash<QString, WaveformPeaks> found = rig.state->collectWaveforms();
    // Each waveform that arrives makes the screen ask again.
    QVERIFY(waitUntil(
        [&] {
            // The spy is not cleared, so from the first signal on each poll asks again. That picks
            // up the later waveforms too, whichever order they arrive in.
            if (!changed.isEmpty()) found = rig.state->collectWaveforms();
            return found.size() == 3;
        },
        20000));
    // The keys of a hash have no fixed order, so both lists are sorted before they are compared.
    QStringList paths = found.keys();
    paths.sort();
    QStringList expected{a1Path, music, onPath};
    expected.sort();
    QCOMPARE(paths, expected);
    QCOMPARE(found.value(a1Path).peaks, QByteArray(25, 10));
    QCOMPARE(found.value(onPath).peaks, QByteArray(25, 20));
    // The peaks depend on the generated sound, so the check is that there are some, not what they
    // are.
    QVERIFY(!found.value(music).peaks.isEmpty());
    // The level meters read the same peaks.
    QCOMPARE(rig.state->waveforms().value(a1Path).peaks, QByteArray(25, 10));
}

void TestEditorSession::projectAssetsAreMerged() {
    Rig rig;
    rig.openTenSeconds();
    // Connected after opening, so the count below begins at zero and covers the merges alone.
    QSignalSpy changed(rig.state.get(), &EditorScreenState::changed);
    MediaAsset renamed = rig.state->assetsById().value(QStringLiteral("a2"));
    renamed.title = QStringLiteral("Renamed");
    // One list holds a changed asset and a new one and leaves out a1. It must cause a single
    // signal, not one for each asset.
    rig.state->mergeProjectAssets({renamed, assetRow("a9", "p1", "/m/a9")});
    QCOMPARE(changed.count(), 1);
    QVERIFY(rig.state->assetsById().contains(QStringLiteral("a9")));
    QCOMPARE(rig.state->assetsById().value(QStringLiteral("a2")).title, QStringLiteral("Renamed"));
    // An asset missing from the list stays.
    QVERIFY(rig.state->assetsById().contains(QStringLiteral("a1")));
    // The same list again changes nothing.
    rig.state->mergeProjectAssets({renamed});
    // Still the one signal from the first merge: an asset equal to the one already held must not
    // make the screen redraw.
    QCOMPARE(changed.count(), 1);
}

// ---------------------------------------------------------------- preferences

void TestEditorSession::mainMagnet_data() {
    QTest::addColumn<bool>("gaps");
    QTest::addColumn<bool>("storedOn");
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("undoSteps");
    // Switching the magnet on closes the gaps, and that change to the document is the one undo
    // step. The switch itself is a preference and adds none, as the other two rows show.
    QTest::newRow("on with gaps removes them in one step") << true << false << true << 1;
    QTest::newRow("on without gaps") << false << false << true << 0;
    // The magnet is on while the stored reel has gaps. Opening such a reel leaves them alone; they
    // go when the user switches the magnet on.
    QTest::newRow("off keeps the gaps") << true << true << false << 0;
}

void TestEditorSession::mainMagnet() {
    QFETCH(bool, gaps);
    QFETCH(bool, storedOn);
    QFETCH(bool, on);
    QFETCH(int, undoSteps);
    Rig rig({{QStringLiteral("editor_main_magnet"), storedOn ? QStringLiteral("true") : QStringLiteral("false")}});
    ReelDocument document;
    if (gaps) document.gaps = {{QStringLiteral("s1"), 300}, {QStringLiteral("s2"), 500}};
    EditorController& c = rig.openReel(
        {piece(QStringLiteral("s1"), 0, 1000), piece(QStringLiteral("s2"), 0, 1000, SegmentType::clip, QStringLiteral("a2"))},
        document);
    QCOMPARE(c.mainMagnet(), storedOn);
    rig.state->setMainMagnet(on);
    QCOMPARE(c.mainMagnet(), on);
    QCOMPARE(int(c.undoList().size()), undoSteps);
    // The gaps are gone if there were none to begin with or the magnet was switched on.
    QCOMPARE(c.document().gaps.empty(), !gaps || on);
    // A rebuild while the setting is written keeps the new value.
    QCOMPARE(rig.state->editorPreferences().mainMagnet, on);
    // Called before the write is known to be finished. Reading back the old stored value here
    // would undo the user's switch.
    rig.state->adoptStoredPreferences();
    QCOMPARE(c.mainMagnet(), on);
    const QString text = on ? QStringLiteral("true") : QStringLiteral("false");
    QVERIFY(waitUntil([&rig, &text] { return rig.storedSetting("editor_main_magnet") == text; }, 5000));
    // In the first row this brings the gaps back. In the others the undo list is empty and the
    // call changes nothing, so in each row the document ends as it was stored.
    c.undo();
    QVERIFY(c.document().gaps.empty() == !gaps);
}

void TestEditorSession::preferencesAreStored() {
    Rig rig;
    EditorController& c = rig.openTenSeconds();
    rig.state->setSnapping(false);
    rig.state->setLinkage(false);
    rig.state->setSkimming(true);
    QVERIFY(!c.linkage());
    // Skimming is the last of the three to be set. Once its value is there the other two are
    // compared without waiting, which relies on the settings being written in the order they were
    // made.
    QVERIFY(waitUntil([&rig] { return rig.storedSetting("editor_skimming") == QLatin1String("true"); }, 5000));
    QCOMPARE(rig.storedSetting("editor_snapping"), QStringLiteral("false"));
    QCOMPARE(rig.storedSetting("editor_linkage"), QStringLiteral("false"));
    const EditorScreenState::EditorPreferences stored = rig.state->editorPreferences();
    // The main magnet is the value the test has not touched, and it is on by default. The extra
    // parentheses keep the macro from splitting its argument at the commas inside the braces.
    QCOMPARE(stored, (EditorScreenState::EditorPreferences{true, false, false, true}));

    // Switching skimming off while skimming shows the playhead again.
    await(rig.state->seekTo(500, false));
    // Scrubbing shows 1234 in the player while the playhead stays at 500, the place to return to.
    await(rig.state->scrubTo(1234));
    rig.state->setSkimming(false);
    // Cleared within the call, whereas the player's way back to 500 and the stored setting take
    // time and are waited for.
    QCOMPARE(rig.state->skimMs(), std::nullopt);
    QVERIFY(waitUntil([&rig] { return rig.player().position() == 500; }, 5000));
    QVERIFY(waitUntil([&rig] { return rig.storedSetting("editor_skimming") == QLatin1String("false"); }, 5000));
}

// ---------------------------------------------------------------- disposal

void TestEditorSession::disposalWritesThePendingEdit_data() {
    // Leaving properly and simply destroying the state must both save the edit.
    QTest::addColumn<bool>("destroyOnly");
    QTest::newRow("dispose") << false;
    QTest::newRow("destroyed without dispose") << true;
}

void TestEditorSession::disposalWritesThePendingEdit() {
    QFETCH(bool, destroyOnly);
    Rig rig;
    ReelDocument document;
    document.tracks = everyTrack();
    const QString reel = rig.makeReel({piece(QStringLiteral("s1"), 0, 4000)}, document);
    EditorController& c = rig.open(reel);
    c.commitFromDocument(c.document().copyWith({.texts = std::vector<TextClip>{textClip(QStringLiteral("late"), 0, 900)}}));
    // Makes sure the edit is still waiting to be saved. Had it been written already, the test
    // would pass without the disposal doing anything.
    QCOMPARE(c.saveState(), EditorController::SaveState::pending);
    if (!destroyOnly) {
        // Becomes null if the controller is deleted. The check below therefore asks for two
        // things: dispose() has disposed of it, and the object still exists, so that a late call
        // does not hit freed memory.
        QPointer<EditorController> controller(&c);
        rig.state->dispose();
        QVERIFY(rig.state->isDisposed());
        QVERIFY(controller && controller->isDisposed());
        // The player goes last: nothing reaches the engine after it.
        QCOMPARE(rig.engine->log.last(), QStringLiteral("destroy"));
        // The player object outlives its disposal as well, which is why it can still be asked
        // here.
        QVERIFY(rig.player().isDisposed());
        // Nothing the screen does afterwards reaches the player.
        rig.state->togglePlayback();
        rig.state->setShuttleRate(-2);
        QVERIFY(!rig.engine->log.join(QLatin1Char('\n')).contains(QStringLiteral("AFTER DESTROY")));
    }
    // No event loop runs between leaving the screen and closing the database.
    rig.closeServices();

    // Opens the same file again after the rig has let go of it, so the edit is read from disk and
    // not from memory. This object is declared after the rig and so closes the file before the
    // temporary folder is removed.
    AppDatabase reopened(rig.databasePath());
    const ReelDocument stored = await(ReelRepository(&reopened).loadReelDocument(reel));
    // The reel was stored without texts, so the single clip found here can have come from the late
    // edit alone.
    QCOMPARE(stored.texts.size(), std::size_t(1));
    QCOMPARE(stored.texts.front().id, QStringLiteral("late"));
}

// The class with Q_OBJECT is defined in this source file and not in a header, so its generated moc
// code has to be included at the end; without it the program would not link.
CUTLOOM_TEST_MAIN(TestEditorSession)
#include "tst_editor_session.moc"
