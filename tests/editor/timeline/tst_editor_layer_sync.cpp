// The editor screen's layer sync over a real temporary database, the application's providers, a
// fake main engine and stand-in pools that keep what they were given: voice layers of pieces and
// overlays, the master's sound under another camera angle, the incoming pieces of transitions,
// subject-mask mattes, mutes of the main track and the mix, proxies, and the disposal order.

#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/logging.h"
#include "app/data/data_providers.h"
#include "app/data/reel_repository.h"
#include "app/editor/preview/preview_audio.h"
#include "app/editor/timeline/editor_screen_state.h"
#include "app/l10n/localizations.h"
#include "tests/editor/edits/cut_builders.h"
#include "tests/support/fake_media_player.h"
#include "tests/support/test_environment.h"

#include <QFile>

using namespace cutloom;
using namespace cutloom::test;

// Lets the data table of pieceWithAVoiceEffect have a SpeedCurve column, since Qt Test keeps its
// rows as meta-types. The macro specialises a Qt template, so it stands at global scope and spells
// out the type's namespace.
Q_DECLARE_METATYPE(cutloom::SpeedCurve)

namespace {

const QDateTime kCreated = QDateTime::fromSecsSinceEpoch(1700000000);

// Keeps the last plan of each pool and the functions that came with it.
struct StandInPools : PreviewLayerPools {
    // Empty until the first scheduleAudio(), which lets Rig::at() tell "never scheduled" from a
    // plan without layers.
    std::optional<PreviewLayerPlan> audioPlan;
    std::optional<PreviewLayerPlan> overlayPlan;
    std::optional<AudioMix> mix;
    // Kept so that a test can check that a function came along; none of the tests calls it.
    PreviewAudioPlayers::CachedFileFunction cachedFile;
    // Chooses the file an overlay plays. The proxy and matte tests call it with layers taken from
    // the overlay plan.
    PreviewOverlayPlayers::PathFunction pathOf;
    // Counts scheduleAudio() calls alone. The last test compares it before and after a sync on the
    // disposed state.
    int schedules = 0;
    // Called at disposal (the test looks at the main engine then).
    std::function<void()> onDispose;

    // Copies the plan and the mix, so they can be inspected after the caller's own are gone. The
    // unnamed flag is ignored.
    void scheduleAudio(const PreviewLayerPlan& plan, const AudioMix& m, bool,
                       PreviewAudioPlayers::CachedFileFunction cached) override {
        audioPlan = plan;
        mix = m;
        cachedFile = std::move(cached);
        ++schedules;
    }
    void scheduleOverlays(const PreviewLayerPlan& plan, bool, PreviewOverlayPlayers::PathFunction path) override {
        overlayPlan = plan;
        pathOf = std::move(path);
    }
    void dispose() override {
        if (onDispose) onDispose();
    }
};

// The paths under /m are plain text that the tests compare; the fixture creates no media there.
// hasAudio matters for voice layers: a piece of an asset without sound gets none.
MediaAsset assetRow(const QString& id, std::optional<QString> proxy = std::nullopt, bool hasAudio = true) {
    return MediaAsset{.id = id, .projectId = "p1", .sourceType = "local", .sourceRef = "/m/" + id, .title = id,
                      .localPath = "/m/" + id, .durationMs = 60000, .width = 1920, .height = 1080,
                      .hasAudio = hasAudio, .proxyPath = std::move(proxy), .createdAt = kCreated};
}

// Starts from default adjustments, so a test names just the values it is about. The change runs
// before this returns, which makes it fine for a lambda to capture a test's locals by reference.
SourceAdjustments adjusted(const std::function<void(SourceAdjustments&)>& change) {
    SourceAdjustments a;
    change(a);
    return a;
}

// (The robot preset has no amount of its own: it reads back at 0.5.)
const VoiceEffect kRobot{VoicePreset::robot, 0.5};

// A project "p1" whose assets are a1 and a2 (with sound), a3 (without), a4 with a proxy file on
// disk and a5 whose proxy file is missing; one editor screen with a fake engine and stand-in pools.
struct Rig {
    // Declared first so that it is destroyed last: the database file lies in this directory and
    // must be let go before the directory is removed.
    TempDir dir;
    std::shared_ptr<AppDatabase> db;
    std::unique_ptr<ProviderContainer> services = std::make_unique<ProviderContainer>();
    AppLocalizationsPtr l10n = lookupAppLocalizations("en");
    // Not owned. open() hands the fake to the PlayerController and keeps this pointer to read its
    // log and filter; it is null before open().
    FakeMediaPlayer* engine = nullptr;
    // Not owned either: the state takes the pools in open(). The last test still reads both
    // pointers after state->dispose(), so it relies on that call leaving the two objects in place.
    StandInPools* pools = nullptr;
    std::unique_ptr<EditorScreenState> state;
    QString proxy;

    Rig() {
        db = std::make_shared<AppDatabase>(dir.filePath("cutloom.sqlite"));
        services->overrideWith(appPathsProvider,
                               std::make_shared<AppPaths>(AppPaths{dir.filePath("support"), dir.filePath("work")}));
        // The providers and the fixture share this one database, so what the fixture writes
        // directly is what the screen state reads.
        services->overrideWith(databaseProvider, db);
        services->overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>());
        proxy = dir.filePath("a4-proxy.mp4");
        QFile file(proxy);
        // This file has to exist, because a4 and a5 differ in nothing else but whether their proxy
        // is on disk. qFatal stops the run; a QVERIFY would at most leave the constructor and let
        // the test go on with half a fixture.
        if (!file.open(QIODevice::WriteOnly) || file.write("proxy") != 5) qFatal("no proxy file");
        file.close();
        AppDatabase* d = db.get();
        // The lambda has its own copies of the two paths. The bare database pointer stays valid
        // because db holds the object and await() blocks until the transaction is through. The
        // project goes in ahead of the assets that carry its id.
        await(d->transaction([d, root = dir.path(), proxy = proxy](Connection& c) {
            c.insert(d->projects, Project{.id = "p1", .name = "P", .rootPath = root, .storageTarget = "local",
                                          .createdAt = kCreated, .updatedAt = kCreated});
            c.insert(d->mediaAssets, assetRow("a1"));
            c.insert(d->mediaAssets, assetRow("a2"));
            c.insert(d->mediaAssets, assetRow("a3", std::nullopt, false));
            c.insert(d->mediaAssets, assetRow("a4", proxy));
            // This proxy path is recorded but nothing is ever written there, which gives the
            // "proxy file missing" case.
            c.insert(d->mediaAssets, assetRow("a5", root + "/gone-proxy.mp4"));
        }));
    }
    // Users go before what they use: the state holds a pointer to the container, and the container
    // holds the database. Logging is shut down after them, and the directory goes last, as a
    // member, once this body has run. A test that never called open() has a null state, which
    // reset() accepts.
    ~Rig() {
        state.reset();
        services->dispose();
        services.reset();
        db.reset();
        shutdownLogging();
    }

    // Opens a reel of the pieces over the document and waits until its preview stands at 0.
    EditorController& open(const std::vector<ReelSegment>& segments, const ReelDocument& document) {
        // The reel's id comes from the repository, so it is read back from the created row instead
        // of being fixed here.
        const QString reel =
            await(ReelRepository(db.get()).createReelWithSegments("p1", "Reel", segments, document)).id;
        state = std::make_unique<EditorScreenState>([](const QString&) {}, [this] { return l10n.get(); });
        // The bare pointer is taken before the move, since the unique_ptr is empty afterwards. The
        // pools below are handled the same way.
        auto fake = std::make_unique<FakeMediaPlayer>();
        engine = fake.get();
        state->attachSession(services.get(), "p1", reel, std::make_unique<PlayerController>(std::move(fake)));
        auto standIn = std::make_unique<StandInPools>();
        pools = standIn.get();
        state->setLayerPools(std::move(standIn));
        state->setUp();
        // The controller is null until the reel has loaded. The function returns a reference and
        // has nothing to return on failure, hence qFatal after 10 s.
        if (!waitUntil([this] { return state->controller() != nullptr; }, 10000)) qFatal("the reel did not open");
        await(state->seekTo(0, false));
        return *state->controller();
    }
    // Moves the playhead and syncs.
    const PreviewLayerPlan& at(qint64 ms) {
        // The sync is called directly after the awaited seek, so the plans read below belong to
        // this playhead position and no test has to wait for a later refresh.
        await(state->seekTo(ms, false));
        state->syncPreviewLayers();
        if (!pools->audioPlan || !pools->overlayPlan) qFatal("the pools were not scheduled");
        return *pools->audioPlan;
    }
    // Valid after at(), which has checked that an overlay plan exists; before that the optional
    // may be empty.
    const PreviewLayerPlan& overlays() const { return *pools->overlayPlan; }
    QString lastVolume() const {
        // Walks the log from its end, so the newest volume call wins. The index is tested and then
        // lowered: with 3 entries the body sees 2, 1, 0, and with an empty log it is never
        // entered. Without a volume entry the result is an empty string.
        for (qsizetype i = engine->log.size(); i-- > 0;) {
            if (engine->log[i].startsWith("volume ")) return engine->log[i];
        }
        return {};
    }
};

// Gives null when no layer has the id, so tests can check for absence too. The pointer leads into
// the plan's own vector and lasts no longer than that plan's contents.
const AudioClip* audioLayer(const PreviewLayerPlan& plan, const QString& id) {
    const auto found = std::find_if(plan.audio.begin(), plan.audio.end(), [&](const AudioClip& a) { return a.id == id; });
    return found == plan.audio.end() ? nullptr : &*found;
}

const VideoClip* overlayLayer(const PreviewLayerPlan& plan, const QString& id) {
    const auto found =
        std::find_if(plan.overlays.begin(), plan.overlays.end(), [&](const VideoClip& v) { return v.id == id; });
    return found == plan.overlays.end() ? nullptr : &*found;
}

// Keeps the plan's order, so a comparison with an expected list also fails on a layer too many or
// on two that changed places.
QStringList idsOf(const std::vector<AudioClip>& clips) {
    QStringList ids;
    for (const AudioClip& a : clips) ids << a.id;
    return ids;
}

QStringList idsOf(const std::vector<VideoClip>& clips) {
    QStringList ids;
    for (const VideoClip& v : clips) ids << v.id;
    return ids;
}

}  // namespace

// Each test builds a Rig of its own, and a data-driven one does so for each row, so no reel, log
// or plan carries over from one case to the next.
class TestEditorLayerSync : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pieceWithAVoiceEffect_data();
    void pieceWithAVoiceEffect();
    void masterSoundUnderAnotherAngle();
    void overlayVoiceLayerMutesItsVideoPlayer();
    void transitionAddsTheIncomingPiece();
    void subjectMaskMatte_data();
    void subjectMaskMatte();
    void mutedMainTrackOrMix_data();
    void mutedMainTrackOrMix();
    void overlaysPlayTheProxyWhenItExists_data();
    void overlaysPlayTheProxyWhenItExists();
    void audioClipsOnMutedTracksAndPans();
    void poolsGoBeforeThePlayer();
};

// ---------------------------------------------------------------- voice layers

void TestEditorLayerSync::pieceWithAVoiceEffect_data() {
    QTest::addColumn<double>("speed");
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<SpeedCurve>("curve");
    QTest::addColumn<QString>("assetId");
    QTest::addColumn<bool>("voiced");
    // The one row that meets every condition for a voice layer. Each row below breaks a single
    // one: speed, direction, curve, or an asset with sound.
    QTest::newRow("speed 1: its own layer") << 1.0 << false << SpeedCurve::none << "a1" << true;
    QTest::newRow("speed 1.5: live filter") << 1.5 << false << SpeedCurve::none << "a1" << false;
    QTest::newRow("reversed: live filter") << 1.0 << true << SpeedCurve::none << "a1" << false;
    QTest::newRow("speed curve: live filter") << 1.0 << false << SpeedCurve::montage << "a1" << false;
    QTest::newRow("asset without sound") << 1.0 << false << SpeedCurve::none << "a3" << false;
}

void TestEditorLayerSync::pieceWithAVoiceEffect() {
    QFETCH(double, speed);
    QFETCH(bool, reversed);
    QFETCH(SpeedCurve, curve);
    QFETCH(QString, assetId);
    QFETCH(bool, voiced);
    Rig rig;
    ReelDocument document;
    // A pan other than 0 shows where the track's pan ends up: in the main player's filter and, for
    // a voiced piece, on the layer as well.
    document.mainTrack.pan = -0.3;
    document.sourceAdjustments = {{"s1", adjusted([&](SourceAdjustments& a) {
                                       a.voiceEffect = kRobot;
                                       a.speed = speed;
                                       a.reversed = reversed;
                                       a.speedCurve = curve;
                                       // Holds add to the piece's length on the reel but have no
                                       // sound of their own, so the voice layer is expected to be
                                       // 300 ms shorter than the placement.
                                       a.holdMs = 300;
                                   })},
                                  {"s2", adjusted([](SourceAdjustments& a) { a.volume = 0.5; })}};
    EditorController& c =
        rig.open({piece("s1", 1000, 5000, SegmentType::clip, assetId), piece("s2", 0, 2000, SegmentType::clip, "a2")},
                 document);
    // Copied, so the expected values do not depend on what the controller does with its track
    // later.
    const MainTrackPlacement first = c.previewMainTrack().placements.front();
    const PreviewLayerPlan& plan = rig.at(500);
    const AudioClip* voice = audioLayer(plan, "voice:s1");
    QCOMPARE(voice != nullptr, voiced);
    // Asks the state's own rule directly, so the rule and the plan built from it cannot drift
    // apart unnoticed.
    QCOMPARE(rig.state->needsVoiceLayer(first, std::nullopt), voiced);
    if (voiced) {
        QCOMPARE(voice->path, QString("/m/a1"));
        QCOMPARE(voice->startMs, first.startMs);
        QCOMPARE(voice->durationMs, first.lengthMs - 300);
        // The piece starts at 1000 ms in its source, and the layer reads the same file from there.
        QCOMPARE(voice->sourceOffsetMs, qint64(1000));
        QCOMPARE(voice->voiceEffect, kRobot);
        QCOMPARE(voice->role, AudioRole::sfx);
        // The main player is silent on the piece and its filter is the plain one.
        QCOMPARE(plan.mainVolume, 0.0);
        QCOMPARE(rig.lastVolume(), QString("volume 0"));
        QCOMPARE(plan.mainEffect, VoiceEffect{});
        QCOMPARE(rig.engine->filter, previewAudioFilter(VoiceEffect{}, -0.3));
        // The layer takes the main track's place: its pan, and a rendered file where there is one.
        QCOMPARE(plan.audioPans.value("voice:s1", -9.0), -0.3);
        QVERIFY(rig.pools->cachedFile);
    } else {
        // Without a layer the main player stays audible at full volume and carries the voice
        // effect in its live filter, together with the track's pan.
        QCOMPARE(plan.mainVolume, 100.0);
        QCOMPARE(rig.lastVolume(), QString("volume 100"));
        QCOMPARE(plan.mainEffect, kRobot);
        QCOMPARE(rig.engine->filter, previewAudioFilter(kRobot, -0.3));
    }
    // The next piece has no effect: the main player is heard at its volume again.
    const PreviewLayerPlan& later = rig.at(c.previewMainTrack().placements.back().startMs + 100);
    // s2 has volume 0.5, which is 50 on the player's scale of 100.
    QCOMPARE(later.mainVolume, 50.0);
    QCOMPARE(rig.lastVolume(), QString("volume 50"));
    // The playhead is past s1 here, yet its layer is still in the plan: a plan lists layers for
    // the whole reel, not just those sounding now.
    QCOMPARE(audioLayer(later, "voice:s1") != nullptr, voiced);
}

void TestEditorLayerSync::masterSoundUnderAnotherAngle() {
    Rig rig;
    ReelDocument document;
    // a1 is the master, and a2 runs 700 ms ahead of it: a moment at t in a2 is at t - 700 in a1.
    document.multicamSync = MulticamSync{"a1", {{"a2", 700}}};
    // The mix volume multiplies with the piece's own: s1 plays at 1.0 × 0.8, so 80, and the
    // master's sound under s2 at 0.5 × 0.8 = 0.4.
    document.mix.sourceVolume = 0.8;
    document.sourceAdjustments = {{"s2", adjusted([](SourceAdjustments& a) { a.volume = 0.5; })},
                                  {"s3", adjusted([](SourceAdjustments& a) { a.voiceEffect = kRobot; })}};
    // s1 shows the master, s2 and s3 the other angle (s2 from before the angle's offset); s3's
    // voice effect goes with the master's sound, not into a voice layer of the angle.
    EditorController& c = rig.open({piece("s1", 0, 2000), piece("s2", 500, 2500, SegmentType::clip, "a2"),
                                    piece("s3", 3000, 4000, SegmentType::clip, "a2")},
                                   document);
    const std::vector<MainTrackPlacement>& placements = c.previewMainTrack().placements;

    const PreviewLayerPlan& onMaster = rig.at(100);
    QCOMPARE(onMaster.mainVolume, 80.0);
    // There is no layer for s1, which shows the master and is heard from the main player, and no
    // "voice:s3", because the effect travels on "multicam:s3".
    QCOMPARE(idsOf(onMaster.audio), (QStringList{"multicam:s2", "multicam:s3"}));
    const AudioClip* early = audioLayer(onMaster, "multicam:s2");
    QCOMPARE(early->path, QString("/m/a1"));
    QCOMPARE(early->startMs, placements[1].startMs);
    // The full length of the placement, even though the source offset below is held at 0 instead
    // of -200.
    QCOMPARE(early->durationMs, placements[1].lengthMs);
    QCOMPARE(early->sourceOffsetMs, qint64(0));  // 500 - 700, never before the file's start
    QCOMPARE(early->volume, 0.5 * 0.8);
    // s3 starts at 3000 in a2, so the master is read from 3000 - 700 = 2300.
    QCOMPARE(audioLayer(onMaster, "multicam:s3")->sourceOffsetMs, qint64(2300));
    QCOMPARE(audioLayer(onMaster, "multicam:s3")->voiceEffect, kRobot);

    // While the other angle shows, the main player is silent.
    const PreviewLayerPlan& onAngle = rig.at(placements[1].startMs + 100);
    // The master's sound already comes from "multicam:s2"; the angle's own sound on top would
    // double it.
    QCOMPARE(onAngle.mainVolume, 0.0);
    QCOMPARE(rig.lastVolume(), QString("volume 0"));
}

void TestEditorLayerSync::overlayVoiceLayerMutesItsVideoPlayer() {
    Rig rig;
    ReelDocument document;
    document.tracks = everyTrack();
    // The test's clips lie on this track, so its pan must reach both the voice layer of "ov" and
    // the video player of "op".
    document.tracks[0].pan = 0.4;
    VideoClip voiced = videoClip("ov", 0, 3000, 1200);
    voiced.voiceEffect = kRobot;
    voiced.volume = 0.7;
    VideoClip plain = videoClip("op", 0, 3000);
    VideoClip slow = videoClip("os", 0, 3000);
    // Has the effect as well but runs at speed 2, so it must keep its sound in the video player
    // instead of getting a layer.
    slow.voiceEffect = kRobot;
    slow.speed = 2;
    document.videos = {voiced, plain, slow};
    rig.open({piece("s1", 0, 5000)}, document);
    const PreviewLayerPlan& plan = rig.at(100);
    const AudioClip* voice = audioLayer(plan, "voice:ov");
    QVERIFY(voice);
    QCOMPARE(voice->path, voiced.path);
    QCOMPARE(voice->startMs, qint64(0));
    QCOMPARE(voice->durationMs, qint64(3000));
    QCOMPARE(voice->sourceOffsetMs, qint64(1200));
    QCOMPARE(voice->volume, 0.7);
    QCOMPARE(voice->voiceEffect, kRobot);
    QCOMPARE(plan.audioPans.value("voice:ov"), 0.4);
    // Only speed 1 gets a layer; the video player of the voiced clip is silent.
    QVERIFY(!audioLayer(plan, "voice:os"));
    // A voice layer replaces the sound alone: "ov" stays in the overlay list for its picture and
    // is muted there.
    QCOMPARE(idsOf(rig.overlays().overlays), (QStringList{"ov", "op", "os"}));
    QVERIFY(rig.overlays().mutedOverlays.contains("ov"));
    QVERIFY(!rig.overlays().mutedOverlays.contains("op"));
    QVERIFY(!rig.overlays().mutedOverlays.contains("os"));
    QCOMPARE(rig.overlays().overlayPans.value("op"), 0.4);
}

// ---------------------------------------------------------------- pseudo clips

void TestEditorLayerSync::transitionAddsTheIncomingPiece() {
    Rig rig;
    ReelDocument document;
    document.sourceAdjustments = {{"s2", adjusted([](SourceAdjustments& a) {
                                       a.transition = TransitionType::fade;
                                       a.transitionMs = 400;
                                   })}};
    EditorController& c =
        rig.open({piece("s1", 0, 3000), piece("s2", 1500, 4500, SegmentType::clip, "a2")}, document);
    const MainTrackPlacement incoming = c.previewMainTrack().placements[1];
    // s1 is 3000 ms long and s2 comes in 400 ms before its end, so the incoming layer covers 2600
    // to 3000.
    QCOMPARE(incoming.overlapMs, qint64(400));
    // Well before the transition: the incoming piece is planned ahead, not just once the playhead
    // gets to it.
    rig.at(100);
    const VideoClip* layer = overlayLayer(rig.overlays(), "transition:s2");
    QVERIFY(layer);
    QCOMPARE(idsOf(rig.overlays().overlays), QStringList{"transition:s2"});
    QCOMPARE(layer->path, QString("/m/a2"));
    QCOMPARE(layer->startMs, incoming.startMs);
    QCOMPARE(layer->startMs, qint64(2600));
    QCOMPARE(layer->durationMs, qint64(400));
    // The layer starts at the piece's own source start, so the picture runs on without a jump when
    // the main player takes over.
    QCOMPARE(layer->inPointMs, qint64(1500));
    QCOMPARE(layer->speed, 1.0);
    QCOMPARE(layer->assetId, std::optional<QString>("a2"));
    QVERIFY(!layer->useAudio);
    QVERIFY(rig.overlays().mutedOverlays.contains("transition:s2"));
}

void TestEditorLayerSync::subjectMaskMatte_data() {
    QTest::addColumn<qint64>("maskStartMs");
    QTest::addColumn<qint64>("maskLengthMs");
    QTest::addColumn<bool>("matte");
    // The clip plays its source from 1000 to 3000.
    QTest::newRow("covers it") << qint64(1000) << qint64(2000) << true;
    // The mask ends at 2950 and the clip needs 3000: a shortfall of 50 ms at the end is still
    // accepted, 51 is not.
    QTest::newRow("50 ms short") << qint64(1000) << qint64(1950) << true;
    QTest::newRow("51 ms short") << qint64(1000) << qint64(1949) << false;
    // The start has no such tolerance: one millisecond late rules the matte out, although this
    // mask reaches far beyond the clip's end.
    QTest::newRow("starts after the in point") << qint64(1001) << qint64(4000) << false;
    // Ends exactly at 400 + 2600 = 3000. The matte must then be entered 600 ms in to line up with
    // the clip.
    QTest::newRow("starts before it") << qint64(400) << qint64(2600) << true;
}

void TestEditorLayerSync::subjectMaskMatte() {
    QFETCH(qint64, maskStartMs);
    QFETCH(qint64, maskLengthMs);
    QFETCH(bool, matte);
    Rig rig;
    ReelDocument document;
    document.tracks = everyTrack();
    // On the reel from 500 to 2500, playing its source from 1000.
    VideoClip clip = videoClip("v", 500, 2000, 1000);
    clip.subjectMask = SubjectMask{"/m/v-matte.mp4", maskStartMs, maskLengthMs};
    document.videos = {clip};
    rig.open({piece("s1", 0, 5000)}, document);
    rig.at(100);
    const VideoClip* layer = overlayLayer(rig.overlays(), "mask:v");
    QCOMPARE(layer != nullptr, matte);
    // Rows that expect no matte end here, as there is no layer to look into.
    if (!matte) return;
    QCOMPARE(layer->path, QString("/m/v-matte.mp4"));
    QCOMPARE(layer->startMs, qint64(500));
    QCOMPARE(layer->durationMs, qint64(2000));
    // The mask file begins at maskStartMs of the source, so the clip's in point is counted from
    // there: 1000 - 400 = 600, or 0 when both start together.
    QCOMPARE(layer->inPointMs, 1000 - maskStartMs);
    // The matte is its own file: no asset whose proxy could stand in for it.
    QCOMPARE(layer->assetId, std::nullopt);
    QCOMPARE(rig.pools->pathOf(*layer), QString("/m/v-matte.mp4"));
    QVERIFY(rig.overlays().mutedOverlays.contains("mask:v"));
}

// ---------------------------------------------------------------- mutes and paths

void TestEditorLayerSync::mutedMainTrackOrMix_data() {
    QTest::addColumn<bool>("mainMuted");
    QTest::addColumn<bool>("mixMuted");
    QTest::newRow("nothing muted") << false << false;
    QTest::newRow("main track muted") << true << false;
    QTest::newRow("mix muted") << false << true;
}

void TestEditorLayerSync::mutedMainTrackOrMix() {
    QFETCH(bool, mainMuted);
    QFETCH(bool, mixMuted);
    Rig rig;
    ReelDocument document;
    document.mainTrack.muted = mainMuted;
    document.mix.muteSources = mixMuted;
    document.multicamSync = MulticamSync{"a1", {{"a2", 0}}};
    document.sourceAdjustments = {{"s1", adjusted([](SourceAdjustments& a) { a.voiceEffect = kRobot; })}};
    // s1 fills 0 to 2000 and s2 2000 to 4000, so one reel has both kinds of layer: a voice layer
    // for s1 and the master's sound under s2.
    rig.open({piece("s1", 0, 2000), piece("s2", 0, 2000, SegmentType::clip, "a2")}, document);
    const PreviewLayerPlan& plan = rig.at(2500);  // on the other angle
    const bool silent = mainMuted || mixMuted;
    // Either mute takes the layers out of the plan altogether, unlike a muted audio track, whose
    // clips stay in it and are listed as muted.
    QCOMPARE(idsOf(plan.audio), silent ? QStringList{} : (QStringList{"multicam:s2", "voice:s1"}));
    // Zero in the unmuted row too, because the playhead is on the other angle; the list of layers
    // is what tells the rows apart.
    QCOMPARE(plan.mainVolume, 0.0);
    QCOMPARE(rig.lastVolume(), QString("volume 0"));
}

void TestEditorLayerSync::overlaysPlayTheProxyWhenItExists_data() {
    QTest::addColumn<QString>("assetId");
    QTest::addColumn<bool>("proxied");
    QTest::newRow("proxy on disk") << "a4" << true;
    QTest::newRow("proxy file missing") << "a5" << false;
    QTest::newRow("no proxy") << "a2" << false;
    // No such row is in the database, so the lookup finds no asset and the clip's own path must be
    // used.
    QTest::newRow("unknown asset") << "zz" << false;
}

void TestEditorLayerSync::overlaysPlayTheProxyWhenItExists() {
    QFETCH(QString, assetId);
    QFETCH(bool, proxied);
    Rig rig;
    ReelDocument document;
    document.tracks = everyTrack();
    VideoClip clip = videoClip("v", 0, 2000);
    clip.assetId = assetId;
    document.videos = {clip};
    rig.open({piece("s1", 0, 5000)}, document);
    rig.at(100);
    QVERIFY(rig.pools->pathOf);
    QCOMPARE(rig.pools->pathOf(*overlayLayer(rig.overlays(), "v")), proxied ? rig.proxy : clip.path);
}

void TestEditorLayerSync::audioClipsOnMutedTracksAndPans() {
    Rig rig;
    ReelDocument document;
    document.mainTrack.pan = -0.3;
    TimelineTrack quiet = track("au2", TrackKind::audio);
    quiet.muted = true;
    TimelineTrack panned = track("au1", TrackKind::audio);
    panned.pan = 0.6;
    TimelineTrack hidden = track("v1", TrackKind::video);
    hidden.hidden = true;
    document.tracks = {panned, quiet, hidden};
    AudioClip music = audioClip("music", 0, 3000);
    AudioClip muted = audioClip("muted", 0, 3000);
    // Moved to the muted track; "music" stays on the panned one, as its expected pan of 0.6 shows.
    muted.trackId = "au2";
    document.audio = {music, muted};
    document.videos = {videoClip("gone", 0, 3000)};
    rig.open({piece("s1", 0, 5000)}, document);
    const PreviewLayerPlan& plan = rig.at(100);
    QCOMPARE(idsOf(plan.audio), (QStringList{"music", "muted"}));
    // The clip on the muted track is still planned and is silenced through this set.
    QCOMPARE(plan.mutedAudio, QSet<QString>{"muted"});
    QCOMPARE(plan.audioPans.value("music"), 0.6);
    // A clip on a hidden track plays no picture.
    QVERIFY(rig.overlays().overlays.empty());
}

void TestEditorLayerSync::poolsGoBeforeThePlayer() {
    Rig rig;
    rig.open({piece("s1", 0, 5000)}, ReelDocument());
    // Stays empty if the pools are never disposed of, so the comparison below fails in that case
    // as well as when the engine went first.
    std::optional<bool> engineAliveAtPoolDisposal;
    rig.pools->onDispose = [&] { engineAliveAtPoolDisposal = !rig.engine->destroyed; };
    // Called by hand instead of being left to the fixture, so the order can be checked while the
    // test can still read the engine and the pools.
    rig.state->dispose();
    QCOMPARE(engineAliveAtPoolDisposal, std::optional<bool>(true));
    QVERIFY(rig.engine->destroyed);
    // Nothing is scheduled any more.
    const int schedules = rig.pools->schedules;
    // A late sync, such as one still queued when the screen closes, must do nothing once the state
    // is disposed.
    rig.state->syncPreviewLayers();
    QCOMPARE(rig.pools->schedules, schedules);
}

CUTLOOM_TEST_MAIN(TestEditorLayerSync)
#include "tst_editor_layer_sync.moc"
