// The editor screen's actions over a real temporary database, the real media import and the real
// render with the FFmpeg on PATH, on tiny generated clips: files dropped from the desktop (images at
// once, media once analysed, one after another, the unsupported ones reported once, the wait that
// runs out or whose row goes, a screen that is gone), the voice-over clip, the file types offered
// when a clip's file is replaced, the merge of three pieces into one rendered file and back, and
// leaving the editor (where to, and a failed save that stays).

#include "app/core/app_paths.h"
#include "app/core/bidi_text.h"
#include "app/data/data_providers.h"
#include "app/data/reel_repository.h"
#include "app/player/player_controller.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/timeline/editor_screen_actions.h"
#include "app/editor/timeline/editor_screen_state.h"
#include "app/l10n/localizations.h"
#include "app/tools/job_queue.h"
#include "app/ui/app_navigator.h"
#include "tests/projects/project_screen_container.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_media_player.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QFileInfo>
#include <QPromise>
#include <QSignalSpy>
#include <algorithm>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Stands in for the application's navigator in the rig's container: it drops notices and moves,
// and reports an empty location. What the tests check arrives by another way, through the
// callbacks and the `go` hook that Rig::open() sets on the screen state, so an action that spoke
// to this object instead would leave the rig's lists empty.
class NowhereNavigator : public AppNavigator {
public:
    void showNotice(const QString&, bool) override {}
    void go(const QString&) override {}
    QString location() const override { return QString(); }
};

// A project "p1" (root <dir>/projects/p1) with reel "r1" over a real database, the container of
// the application's services over it, and the screen state of that reel with its notices, file
// picks and navigations collected. New ids read "n1", "n2", …
struct Rig {
    // Declared first, and so destroyed last: the database, the project's folders and the generated
    // clips lie beneath it, and the members declared after it may still use them while they go.
    TempDir dir;
    // Filled in by makeProjectScreenContainer(), which takes it by reference. The helpers below
    // insert their rows through this same database.
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<ProviderContainer> container;
    AppLocalizationsPtr l10n = lookupAppLocalizations(QStringLiteral("en"));
    // The controller is declared ahead of the state, which gets it as a raw pointer: the state has
    // to go first, as the destructor makes sure.
    std::unique_ptr<EditorController> controller;
    std::unique_ptr<EditorScreenState> state;
    QString root;
    QStringList notices;
    QStringList errors;
    QStringList locations;
    // Ids handed out so far, in order. A test finds the id an action used by its place: the merge
    // draws its own first (ids.first()), a voice-over clip is checked against the latest
    // (ids.last()).
    QStringList ids;
    // What the editor's consistency check reported. Tests that edit the timeline end by requiring
    // it to be empty, so an edit that gives the expected clips but an inconsistent document still
    // fails.
    QStringList problems;
    AnalysisHold analysis;

    // `copyImports` decides whether an imported file is copied into the project or registered
    // where it lies. Settings are stored as text, so the flag is written as "true" or "false". The
    // constructor leaves a stored project and reel, but no controller or state: a test gets those
    // from open().
    explicit Rig(bool copyImports = false) {
        SettingsMap settings;
        settings.insert(QStringLiteral("copy_imports"), copyImports ? QStringLiteral("true") : QStringLiteral("false"));
        settings.insert(QStringLiteral("auto_transcribe"), QStringLiteral("false"));
        container = makeProjectScreenContainer(dir, dir.filePath(QStringLiteral("work")), settings,
                                               std::make_shared<NowhereNavigator>(), database);
        root = dir.mkdir(QStringLiteral("projects/p1"));
        AppDatabase* db = database.get();
        // A fixed time rather than the clock, so that the stored rows are the same in each run.
        const QDateTime t = QDateTime::fromSecsSinceEpoch(1700000000);
        const QString projectRoot = root;
        // Both rows go in within one transaction, the project before the reel that names it. The
        // closure takes copies of what it needs, and waiting here means that the rows exist before
        // a test starts any action.
        await(db->transaction([db, t, projectRoot](Connection& c) {
            c.insert(db->projects, Project{.id = QStringLiteral("p1"), .name = QStringLiteral("P"),
                                          .rootPath = projectRoot, .storageTarget = QStringLiteral("local"),
                                          .createdAt = t, .updatedAt = t});
            c.insert(db->reels, ReelRow{.id = QStringLiteral("r1"), .projectId = QStringLiteral("p1"),
                                        .title = QStringLiteral("Talk"), .aspectRatio = QStringLiteral("portrait9x16"),
                                        .reframe = QStringLiteral("center"), .kind = QStringLiteral("reel"),
                                        .status = QStringLiteral("draft"), .createdAt = t, .updatedAt = t});
        }));
        // The handler is static, shared by the whole process, and this one captures the rig. The
        // destructor therefore has to clear it, and two rigs alive at once would replace each
        // other's.
        EditorController::setConsistencyHandler([this](const QStringList& found) { problems << found; });
    }

    ~Rig() {
        // The state goes before all it points to: it was given the controller and the container as
        // raw pointers, and both are still alive here.
        state.reset();
        // Frees the analysis slots in case the test held them, before the queue is disposed of
        // below.
        releaseAnalysis();
        if (controller) controller->dispose();
        controller.reset();
        container->read(jobQueueProvider)->dispose();
        container->dispose();
        // Gives events posted during the disposal a chance to run while the container and the
        // database still exist. Several passes are made because handling one event may post
        // another.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        EditorController::setConsistencyHandler({});
        container.reset();
        // Last of the services, since the container and the jobs it ran work on this database.
        database.reset();
    }

    // A media asset row for `path` with the given length, as the analysis leaves it.
    MediaAsset addAsset(const QString& id, const QString& path, qint64 durationMs) {
        // Nothing is probed here: the size, the audio and the length are simply stated. A row can
        // thus describe a file that does not exist, which is what the failing merge relies on. The
        // title is the id, so messages and labels can be predicted.
        MediaAsset a{.id = id, .projectId = QStringLiteral("p1"), .sourceType = QStringLiteral("local"),
                     .sourceRef = path, .title = id, .localPath = path, .linked = true, .durationMs = durationMs,
                     .width = 320, .height = 240, .hasAudio = true,
                     .createdAt = QDateTime::fromSecsSinceEpoch(1700000000)};
        AppDatabase* db = database.get();
        await(db->run([db, a](Connection& c) { c.insert(db->mediaAssets, a); }));
        return a;
    }

    // Opens the reel on the screen state, which knows `assets` (stored first when they are not).
    EditorController& open(ReelDraft draft, ReelDocument document, const QList<MediaAsset>& assets) {
        // Stores the missing assets, then builds the controller and the state around it. The
        // snapshot is made from the arguments and not read back from the row "r1", so the stored
        // reel stays empty until an action or the autosave writes the draft.
        AppDatabase* db = database.get();
        for (MediaAsset a : assets) {
            // An asset may already be stored: the merge tests add theirs with addAsset() and pass
            // it here too, and a second insert would repeat its id.
            if (await(container->read(projectRepositoryProvider)->findAsset(a.id))) continue;
            // longSource() leaves the creation time unset. The loop works on a copy, so the
            // caller's list stays as it was.
            a.createdAt = QDateTime::fromSecsSinceEpoch(1700000000);
            await(db->run([db, a](Connection& c) { c.insert(db->mediaAssets, a); }));
        }
        controller = std::make_unique<EditorController>(EditorSnapshot::create(std::move(draft), std::move(document)),
                                                        ReelRepository(database.get()));
        // Notices and errors land in separate lists, so a test can tell which of the two an action
        // used. The texts are made with the rig's English localizations, the same object the tests
        // build their expected texts from.
        state = std::make_unique<EditorScreenState>([this](const QString& text) { notices << text; },
                                                    [this] { return l10n.get(); });
        state->setErrorNotice([this](const QString& text) { errors << text; });
        // Ids count up from the size of the list: with two already given, the next is "n3".
        // Appending before returning keeps `ids` a full record.
        state->setIdGenerator([this] {
            ids << QStringLiteral("n") + QString::number(ids.size() + 1);
            return ids.last();
        });
        // The player sits on a fake engine, so no real media engine is opened. The session
        // (container, project and reel) is attached before the controller is set.
        state->attachSession(container.get(), QStringLiteral("p1"), QStringLiteral("r1"),
                             std::make_unique<PlayerController>(std::make_unique<FakeMediaPlayer>()));
        state->setController(controller.get());
        QHash<QString, MediaAsset> byId;
        for (const MediaAsset& a : assets) byId.insert(a.id, a);
        state->setAssets(byId);
        // Only `go` is set. The dialogs and pickers stay empty, which some tests use to check an
        // action without its dialog. A test that adds a hook starts from a copy of actionHooks(),
        // because setting a fresh struct would lose `go` and the record in `locations`.
        EditorScreenState::ActionHooks hooks;
        hooks.go = [this](const QString& location) { locations << location; };
        state->setActionHooks(hooks);
        return *controller;
    }

    // A tiny clip made by ffmpeg in <dir>/input.
    QString clip(const QString& baseName, qint64 durationMs, const QString& container = QStringLiteral("mp4")) {
        // The `container` parameter is the file format and hides the rig's member of that name
        // inside this function. The result is the path of the written file.
        ClipSpec shape;
        shape.durationMs = durationMs;
        shape.container = container;
        QString error;
        const QString path = makeClip(dir.mkdir(QStringLiteral("input")), baseName, shape, &error);
        // QVERIFY returns without a value and cannot be used in a function that returns a path, so
        // a failed generation ends the whole run with ffmpeg's message.
        if (path.isEmpty()) qFatal("clip: %s", qPrintable(error));
        return path;
    }

    // The project's assets but the made-up long source.
    QList<MediaAsset> imported() const {
        QList<MediaAsset> out = await(container->read(projectRepositoryProvider)->assetsOf(QStringLiteral("p1")));
        // open() stores the source from longSource() as a row of the same project. Leaving it out
        // lets a test count just the assets that an action, or addAsset(), has added.
        out.removeIf([](const MediaAsset& a) { return a.id == QLatin1String("long"); });
        return out;
    }

    // Keeps the queue's analysis slots busy until releaseAnalysis(): imports then stay unprobed.
    void holdAnalysis() { analysis.hold(*container->read(jobQueueProvider)); }
    // The destructor calls this as well, so a test that held the slots need not release them
    // itself, and a rig that never held them goes through it too.
    void releaseAnalysis() { analysis.release(); }
};

// A reel whose main track holds one 10 s piece of a long (made-up) source.
ReelDraft oneLongPiece(ReelKind kind = ReelKind::reel) {
    // The range 0 to 10000 is a range of the source, and as the only piece it also makes the main
    // track 10 s long. Tests count on that end: a drop at 10000 lands right behind it, and music
    // of 14500 ms runs past it.
    ReelSegment s;
    s.id = QStringLiteral("s0");
    s.assetId = QStringLiteral("long");
    s.type = SegmentType::clip;
    s.startMs = 0;
    s.endMs = 10000;
    s.label = QStringLiteral("s0");
    ReelDraft d;
    d.kind = kind;
    d.id = QStringLiteral("r1");
    d.projectId = QStringLiteral("p1");
    d.title = QStringLiteral("Talk");
    d.segments = {s};
    return d;
}

// No such file is created: the asset serves tests that need a piece on the main track but no
// picture from it. Its 60 s comfortably hold the 10 s piece.
MediaAsset longSource() {
    return MediaAsset{.id = QStringLiteral("long"), .projectId = QStringLiteral("p1"),
                      .sourceType = QStringLiteral("local"), .sourceRef = QStringLiteral("/m/long"),
                      .title = QStringLiteral("long"), .localPath = QStringLiteral("/m/long.mp4"),
                      .durationMs = 60000, .width = 1920, .height = 1080, .hasAudio = true};
}

// One video and one audio track, both empty, for clips beside the main track. The main track is
// not listed here: it comes from the draft's segments and is addressed by kMainTrackId.
ReelDocument withTracks() {
    ReelDocument d;
    for (const auto& [id, kind] : {std::pair{QStringLiteral("v1"), TrackKind::video},
                                   std::pair{QStringLiteral("au1"), TrackKind::audio}}) {
        TimelineTrack t;
        t.id = id;
        t.kind = kind;
        t.name = id;
        d.tracks.push_back(t);
    }
    return d;
}

// An image clip stores its end, a video clip its start and length. The two overloads let a test
// say "the next one starts where this one ends" for both: a video at 5000 lasting 1000 ends at
// 6000.
qint64 endOf(const ImageClip& c) { return c.endMs; }
qint64 endOf(const VideoClip& c) { return c.startMs + c.durationMs; }

}  // namespace

// Lets a data table carry a ReelKind column, as saveAndLeave_data() does. The macro belongs at
// global scope, hence its place after the unnamed namespace and the fully qualified name.
Q_DECLARE_METATYPE(cutloom::ReelKind)

class TestEditorScreenActions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs the slots in the order declared, and a slot with a partner ending in _data once
    // for each of its rows. The tests that need services each build a Rig of their own, so none
    // relies on what an earlier one left behind.
    void imageFilePaths_data();
    void imageFilePaths();
    void dropInsertsImagesAtOnceAndMediaOnceAnalysed_data();
    void dropInsertsImagesAtOnceAndMediaOnceAnalysed();
    void droppedImageThatDoesNotDecodeIsRefused_data();
    void droppedImageThatDoesNotDecodeIsRefused();
    void droppedVideosLandOneAfterTheOther_data();
    void droppedVideosLandOneAfterTheOther();
    void droppedFileThatNeverGetsReady_data();
    void droppedFileThatNeverGetsReady();
    void dropOnAScreenThatIsGoneImportsNothing();
    void voiceOverClip_data();
    void voiceOverClip();
    void recordVoiceOverInsertsAndSelectsTheClip();
    void replaceMediaOffersTheClipsFileTypes_data();
    void replaceMediaOffersTheClipsFileTypes();
    void mergeRendersOneFileAndMakesACompoundPiece();
    void mergeWhoseRenderFailsShowsItAndKeepsThePieces();
    void renderAsksOptionsAfterSaving_data();
    void renderAsksOptionsAfterSaving();
    void exportOpensWithTheSavedDraft();
    void saveAndLeave_data();
    void saveAndLeave();
    void failedSaveShowsItAndStays();
};

// Only the last suffix counts, in upper or lower case: "a.JpEg" is an image, "a.png.mov" is not.
// "/d/png" has no dot, so its "png" is a file name and no suffix.
void TestEditorScreenActions::imageFilePaths_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("image");
    QTest::newRow("png in capitals") << "/d/a.PNG" << true;
    QTest::newRow("jpg") << "/d/a.jpg" << true;
    QTest::newRow("jpeg mixed case") << "/d/a.JpEg" << true;
    QTest::newRow("webp") << "/d/a.webp" << true;
    QTest::newRow("gif") << "/d/a.gif" << true;
    QTest::newRow("video") << "/d/a.mp4" << false;
    QTest::newRow("text") << "/d/c.txt" << false;
    QTest::newRow("no extension") << "/d/png" << false;
    QTest::newRow("image name, other extension") << "/d/a.png.mov" << false;
}

void TestEditorScreenActions::imageFilePaths() {
    QFETCH(QString, path);
    QFETCH(bool, image);
    QCOMPARE(isImageFilePath(path), image);
}

void TestEditorScreenActions::dropInsertsImagesAtOnceAndMediaOnceAnalysed_data() {
    QTest::addColumn<bool>("copyImports");
    QTest::newRow("registered in place") << false;
    QTest::newRow("copied into the project") << true;
}

// Follows one mixed drop through two moments: while it runs, when only the image may be on the
// timeline, and after it has ended, when the video has been imported, analysed and placed behind
// the image. The image is third in the list passed in, so its coming first is not just the order
// of the files.
void TestEditorScreenActions::dropInsertsImagesAtOnceAndMediaOnceAnalysed() {
    QFETCH(bool, copyImports);
    Rig rig(copyImports);
    EditorController& c = rig.open(oneLongPiece(), withTracks(), {longSource()});
    // The picture is renamed so that a suffix in capitals goes through the whole drop, not only
    // through isImageFilePath().
    const QString png = rig.clip(QStringLiteral("a"), 40, QStringLiteral("png"));
    const QString image = QFileInfo(png).dir().filePath(QStringLiteral("a.PNG"));
    QVERIFY(QFile::rename(png, image));
    const QString video = rig.clip(QStringLiteral("b"), 1000);
    const QString text = rig.dir.writeFile(QStringLiteral("input/c.txt"), "notes");
    const QString document = rig.dir.writeFile(QStringLiteral("input/d.pdf"), "%PDF");

    // The future is kept rather than awaited, because the checks up to the next await look at the
    // drop half done. With no track named, the clips go to overlay tracks, starting at 2000.
    QFuture<void> run = rig.state->importDroppedFiles({text, video, image, document}, 2000, std::nullopt);
    // The image goes first, once checked and before anything is imported; the two other files get
    // one notice.
    QTRY_COMPARE(c.document().images.size(), size_t(1));
    const ImageClip placed = c.document().images.front();
    QCOMPARE(placed.path, image);
    QCOMPARE(placed.startMs, qint64(2000));
    QCOMPARE(rig.errors, QStringList{rig.l10n->someFilesUnsupportedFormat()});
    // The video has no place yet: its clip needs a length, which is known only after the analysis.
    QVERIFY(c.document().videos.empty());

    await(run);
    QCOMPARE(rig.errors, QStringList{rig.l10n->someFilesUnsupportedFormat()});
    // A copy runs as a job after the notice, which says it is under way.
    QCOMPARE(rig.notices, QStringList{copyImports ? rig.l10n->filesQueuedForCopy(1) : rig.l10n->filesImported(1)});
    // The video alone becomes an asset. The image is placed by its path and gets no row, which is
    // why the notice counts one file and one row is expected here.
    const QList<MediaAsset> stored = rig.imported();
    QCOMPARE(stored.size(), 1);
    // The length is compared with a margin, since an encoded clip need not last exactly what was
    // asked for: 1060 ms would pass, 1150 would not.
    const MediaAsset imported = stored.first();
    // Analysed by FFmpeg: the clip's second is known.
    QVERIFY2(std::abs(imported.durationMs - 1000) < 150, qPrintable(QString::number(imported.durationMs)));
    // For a copy only the folder is checked, the project's "source", and not the name the copy was
    // given.
    if (copyImports) {
        QCOMPARE(QFileInfo(imported.localPath).absolutePath(), QDir(rig.root).filePath(QStringLiteral("source")));
    } else {
        QCOMPARE(imported.localPath, video);
    }
    // The screen's own map must hold the analysed row, with its length, and not merely the
    // database.
    QVERIFY(rig.state->assetsById().contains(imported.id));
    QCOMPARE(rig.state->assetsById().value(imported.id).durationMs, imported.durationMs);

    // The video follows the image and is what the drop selected last.
    QCOMPARE(c.document().videos.size(), size_t(1));
    const VideoClip clip = c.document().videos.front();
    // The clip refers to the file the asset ended up with. In the copying row that is the copy in
    // the project, not the file that was dropped.
    QCOMPARE(clip.path, imported.localPath);
    QCOMPARE(clip.assetId, imported.id);
    QCOMPARE(clip.startMs, endOf(placed));
    QCOMPARE(c.primarySelection(), std::optional(SelectionRef::item(SelectionKind::video, clip.id)));
    QVERIFY2(rig.problems.isEmpty(), qPrintable(rig.problems.join("; ")));
}

void TestEditorScreenActions::droppedImageThatDoesNotDecodeIsRefused_data() {
    QTest::addColumn<QString>("fixture");  // what "bad.png" holds
    QTest::addColumn<QString>("reason");
    QTest::newRow("random bytes") << "random" << "Unsupported image format";
    QTest::newRow("a png cut short") << "cut" << "Unable to read image data";
    // Qt's reader draws it; the render's FFmpeg cannot read it.
    QTest::newRow("an svg named .png") << "svg" << "Invalid PNG signature 0x3C73766720786D6C.";
}

void TestEditorScreenActions::droppedImageThatDoesNotDecodeIsRefused() {
    QFETCH(QString, fixture);
    QFETCH(QString, reason);
    Rig rig;
    EditorController& c = rig.open(oneLongPiece(), withTracks(), {longSource()});
    // Serves twice: its first bytes are the raw material for the broken file, and the whole file
    // is the image that must still be placed.
    const QString good = rig.clip(QStringLiteral("good"), 40, QStringLiteral("png"));
    QFile whole(good);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    // The first 200 bytes are the "cut" fixture as they stand: a proper beginning with the rest
    // missing. The other two fixtures overwrite or replace them.
    QByteArray bytes = whole.readAll().left(200);
    if (fixture == QLatin1String("random")) {
        // The fixed seed gives the same bytes in each run, so the reason reported for them stays
        // the same too.
        QRandomGenerator generator(3);
        for (char& byte : bytes) byte = char(generator.bounded(256));
    }
    if (fixture == QLatin1String("svg")) {
        // The reason expected for this row quotes the first bytes of this text, so changing how it
        // begins also changes the expected message.
        bytes = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"><rect width=\"16\" height=\"16\"/></svg>";
    }
    const QString bad = rig.dir.writeFile(QStringLiteral("input/bad.png"), bytes);

    // The broken file comes first, so the test also shows that a refusal does not stop the files
    // after it.
    await(rig.state->importDroppedFiles({bad, good}, 1000, std::nullopt));
    // Only the image that decodes is placed; the other is refused by its name where it was dropped.
    QCOMPARE(c.document().images.size(), size_t(1));
    QCOMPARE(c.document().images.front().path, good);
    QCOMPARE(rig.errors, QStringList{rig.l10n->importRefusedImage(QStringLiteral("bad.png"), reason)});
    QVERIFY2(rig.problems.isEmpty(), qPrintable(rig.problems.join("; ")));
}

// The main track already holds a piece from 0 to 10000, so its row drops at 10000, the end. The
// overlay row drops at 5000, in the middle of that piece, where an overlay may lie.
void TestEditorScreenActions::droppedVideosLandOneAfterTheOther_data() {
    QTest::addColumn<bool>("mainTrack");
    QTest::addColumn<qint64>("position");
    QTest::newRow("overlay track") << false << qint64(5000);
    QTest::newRow("main track, at its end") << true << qint64(10000);
}

void TestEditorScreenActions::droppedVideosLandOneAfterTheOther() {
    QFETCH(bool, mainTrack);
    QFETCH(qint64, position);
    Rig rig;
    EditorController& c = rig.open(oneLongPiece(), withTracks(), {longSource()});
    const QString first = rig.clip(QStringLiteral("first"), 1000);
    const QString second = rig.clip(QStringLiteral("second"), 600);

    // Naming the main track's id sends the files there. No track at all leaves the choice to the
    // drop, which puts them on a video track above it.
    const std::optional<QString> track = mainTrack ? std::optional<QString>(kMainTrackId) : std::nullopt;
    await(rig.state->importDroppedFiles({first, second}, position, track));
    QVERIFY(rig.errors.isEmpty());
    QCOMPARE(rig.notices, QStringList{rig.l10n->filesImported(2)});

    if (mainTrack) {
        // Placement 0 is the piece the reel began with, so the dropped files are 1 and 2. They are
        // told apart by label, which comes from the file's name without its suffix.
        const std::vector<MainTrackPlacement>& placements = c.mainTrack().placements;
        QCOMPARE(placements.size(), size_t(3));
        QCOMPARE(placements[1].segment.label, QStringLiteral("first"));
        QCOMPARE(placements[2].segment.label, QStringLiteral("second"));
        QCOMPARE(placements[1].startMs, position);
        QCOMPARE(placements[2].startMs, placements[1].endMs());
    } else {
        const std::vector<VideoClip>& videos = c.document().videos;
        QCOMPARE(videos.size(), size_t(2));
        QCOMPARE(videos[0].path, first);
        QCOMPARE(videos[1].path, second);
        QCOMPARE(videos[0].startMs, position);
        // Without this the next check could pass for the wrong reason: with a length of 0 both
        // clips would start at 5000.
        QVERIFY(videos[0].durationMs > 0);
        QCOMPARE(videos[1].startMs, endOf(videos[0]));
    }
    QVERIFY2(rig.problems.isEmpty(), qPrintable(rig.problems.join("; ")));
}

void TestEditorScreenActions::droppedFileThatNeverGetsReady_data() {
    QTest::addColumn<bool>("rowDeleted");
    QTest::newRow("the wait runs out") << false;
    QTest::newRow("the row goes") << true;
}

// Two ways for the wait to end without a usable asset. The analysis is held so that the file
// cannot become ready in either, and both must end in the same error, with no clip and nothing to
// undo.
void TestEditorScreenActions::droppedFileThatNeverGetsReady() {
    QFETCH(bool, rowDeleted);
    Rig rig;
    EditorController& c = rig.open(oneLongPiece(), withTracks(), {longSource()});
    const QString video = rig.clip(QStringLiteral("stuck"), 500);
    rig.holdAnalysis();
    // Only the row that tests the time limit shortens it. The other keeps the normal wait, so that
    // it is the missing row that ends it and not a limit of 300 ms.
    if (!rowDeleted) rig.state->setDroppedAssetWaitMs(300);

    QFuture<void> run = rig.state->importDroppedFiles({video}, 0, std::nullopt);
    if (rowDeleted) {
        // The row must have been written before it is deleted, or the statement would remove
        // nothing and the import would store it afterwards.
        QVERIFY(waitUntil([&] { return rig.imported().size() == 1; }));
        AppDatabase* db = rig.database.get();
        await(db->run([](Connection& conn) { conn.executeRaw(QStringLiteral("DELETE FROM media_assets WHERE id <> 'long'")); }));
    }
    await(run);
    QCOMPARE(rig.errors, QStringList{rig.l10n->cantRead(QStringLiteral("stuck"))});
    QVERIFY(c.document().videos.empty());
    QVERIFY(c.undoList().empty());
}

void TestEditorScreenActions::dropOnAScreenThatIsGoneImportsNothing() {
    Rig rig;
    EditorController& c = rig.open(oneLongPiece(), withTracks(), {longSource()});
    const QString video = rig.clip(QStringLiteral("late"), 500);
    // The screen goes before the drop's project lookup answers. Unmounting after the call would race
    // with a lookup that answers at once, which runs its continuation while the screen still shows.
    rig.state->setMounted(false);
    QFuture<void> run = rig.state->importDroppedFiles({video}, 0, std::nullopt);
    // The future has to finish even when the screen is gone, for callers may wait on it. It does
    // so silently: neither a notice nor an error is expected.
    await(run);
    QVERIFY(rig.imported().isEmpty());
    QVERIFY(rig.notices.isEmpty());
    QVERIFY(rig.errors.isEmpty());
    QVERIFY(c.undoList().empty());
}

// A recording whose length is unknown is stored with 0 and gets 3000 ms, so that the clip has a
// width on the timeline. A known length is taken as it is: 4250 stays 4250.
void TestEditorScreenActions::voiceOverClip_data() {
    QTest::addColumn<qint64>("recorded");
    QTest::addColumn<qint64>("length");
    QTest::newRow("no duration known") << qint64(0) << qint64(3000);
    QTest::newRow("recorded length") << qint64(4250) << qint64(4250);
}

void TestEditorScreenActions::voiceOverClip() {
    QFETCH(qint64, recorded);
    QFETCH(qint64, length);
    AudioLibraryRow row;
    row.id = QStringLiteral("rec");
    row.title = QStringLiteral("Voice 1");
    row.path = QStringLiteral("/audio/voice1.m4a");
    row.kind = QStringLiteral("voiceOver");
    row.durationMs = recorded;
    // The conversion is a plain function of the row, the position and the id, so no rig is needed.
    // Fields that the recording says nothing about must come out neutral: full volume, no fades,
    // no effect, no link.
    const AudioClip clip = voiceOverClipFromRecording(row, 7000, QStringLiteral("vo"));
    QCOMPARE(clip.id, QStringLiteral("vo"));
    QCOMPARE(clip.path, row.path);
    QCOMPARE(clip.label, row.title);
    QCOMPARE(clip.role, AudioRole::voiceOver);
    QCOMPARE(clip.startMs, qint64(7000));
    QCOMPARE(clip.durationMs, length);
    QCOMPARE(clip.sourceOffsetMs, qint64(0));
    QCOMPARE(clip.volume, 1.0);
    QCOMPARE(clip.fadeInMs, qint64(0));
    QCOMPARE(clip.fadeOutMs, qint64(0));
    // The track is left open here. It is chosen when the clip is committed, as
    // recordVoiceOverInsertsAndSelectsTheClip() checks.
    QVERIFY(clip.trackId.isEmpty());
    QVERIFY(!clip.disabled);
    QVERIFY(clip.volumeKeyframes.empty());
    QVERIFY(clip.remixRanges.empty());
    QVERIFY(!clip.linkId);
    QCOMPARE(clip.voiceEffect, VoiceEffect());
}

void TestEditorScreenActions::recordVoiceOverInsertsAndSelectsTheClip() {
    Rig rig;
    EditorController& c = rig.open(oneLongPiece(), withTracks(), {longSource()});
    // Without the dialog nothing opens and nothing changes.
    await(rig.state->recordVoiceOver(1000));
    QVERIFY(c.undoList().empty());

    // The hook captures this by reference, so giving it a value later changes what the dialog
    // already installed will answer.
    std::optional<AudioLibraryRow> answer;
    EditorScreenState::ActionHooks hooks = rig.state->actionHooks();
    hooks.recordVoiceOverDialog = [&answer] { return QtFuture::makeReadyFuture(answer); };
    rig.state->setActionHooks(hooks);
    // A dialog closed without a recording changes nothing.
    await(rig.state->recordVoiceOver(1000));
    QVERIFY(c.undoList().empty());

    // The recording's file does not exist. The clip is built from the row alone, and the length of
    // 0 brings in the 3000 ms default checked below.
    AudioLibraryRow row;
    row.title = QStringLiteral("Voice 1");
    row.path = QStringLiteral("/audio/voice1.m4a");
    row.durationMs = 0;
    answer = row;
    await(rig.state->recordVoiceOver(1500));
    QCOMPARE(c.document().audio.size(), size_t(1));
    const AudioClip clip = c.document().audio.front();
    QCOMPARE(clip.id, rig.ids.last());
    QCOMPARE(clip.startMs, qint64(1500));
    QCOMPARE(clip.durationMs, qint64(3000));
    QCOMPARE(clip.role, AudioRole::voiceOver);
    QVERIFY(!clip.trackId.isEmpty());  // the commit gave it an audio track
    // Inserting and selecting count as one step, so a single undo takes the voice-over away.
    QCOMPARE(c.undoList().size(), size_t(1));
    QCOMPARE(c.primarySelection(), std::optional(SelectionRef::item(SelectionKind::audio, clip.id)));
    QVERIFY2(rig.problems.isEmpty(), qPrintable(rig.problems.join("; ")));
}

// The lists are compared in order, so they must match the filter handed to the picker item by item
// and not just as sets.
void TestEditorScreenActions::replaceMediaOffersTheClipsFileTypes_data() {
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("extensions");
    const QStringList videoTypes{"mp4", "mov", "mkv", "webm", "m4v"};
    const QStringList imageTypes{"png", "jpg", "jpeg", "webp", "gif"};
    const QString images = lookupAppLocalizations(QStringLiteral("en"))->imageFiles();
    QTest::newRow("overlay video") << true << false << "Video" << videoTypes;
    QTest::newRow("image clip") << false << false << images << imageTypes;
    QTest::newRow("overlay video, picker cancelled") << true << true << "Video" << videoTypes;
    QTest::newRow("image clip, picker cancelled") << false << true << images << imageTypes;
}

void TestEditorScreenActions::replaceMediaOffersTheClipsFileTypes() {
    QFETCH(bool, video);
    QFETCH(bool, cancelled);
    QFETCH(QString, label);
    QFETCH(QStringList, extensions);
    Rig rig;
    EditorController& c = rig.open(oneLongPiece(), withTracks(), {longSource()});
    // Inserting an item also selects it, and the selection is what replaceClipMedia() works on.
    // The test needs no separate select call.
    if (video) {
        rig.state->insertLibraryItem(AssetDrop::libraryAsset(longSource()), 1000, std::nullopt);
    } else {
        rig.state->insertLibraryItem(AssetDrop::mediaFile(QStringLiteral("/img/old.png"), false), 1000, std::nullopt);
    }
    const std::optional<SelectionRef> selected = c.primarySelection();
    QVERIFY(selected && selected->id);
    // Kept to compare with afterwards: a cancelled picker must leave the whole snapshot the same,
    // not only the path.
    const EditorSnapshot before = c.current();

    QList<std::pair<QString, QStringList>> asked;
    EditorScreenState::ActionHooks hooks = rig.state->actionHooks();
    const QString chosen = video ? QStringLiteral("/new/clip.mov") : QStringLiteral("/new/picture.webp");
    hooks.pickFile = [&](const QString& l, const QStringList& e) {
        asked.append({l, e});
        return QtFuture::makeReadyFuture(cancelled ? std::optional<QString>() : std::optional<QString>(chosen));
    };
    rig.state->setActionHooks(hooks);
    await(rig.state->replaceClipMedia());

    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().first, label);
    QCOMPARE(asked.first().second, extensions);
    // Looked up by the id from before the replacement: the clip keeps its id and only its file
    // changes.
    const std::optional<DocumentItem> item = c.findItem(*selected->id);
    QVERIFY(item);
    const QString path = video ? std::get<VideoClip>(*item).path : std::get<ImageClip>(*item).path;
    if (cancelled) {
        QVERIFY(c.current().isSameAs(before));
    } else {
        QCOMPARE(path, chosen);
    }
}

// Four pieces of 600 ms cut a 2400 ms clip without gaps. Merging the last three should give a file
// of about 1.8 s and a main track of two pieces, s0 and the compound one. Unlike most tests here
// this one renders for real, so the source is a generated file.
void TestEditorScreenActions::mergeRendersOneFileAndMakesACompoundPiece() {
    Rig rig;
    const QString file = rig.clip(QStringLiteral("talk"), 2400);
    const MediaAsset source = rig.addAsset(QStringLiteral("talk"), file, 2400);
    auto pieceOf = [](const QString& id, qint64 start, qint64 end) {
        ReelSegment s;
        s.id = id;
        s.assetId = QStringLiteral("talk");
        s.type = SegmentType::clip;
        s.startMs = start;
        s.endMs = end;
        s.label = id;
        return s;
    };
    ReelDraft draft = oneLongPiece();
    draft.aspect = ReelAspect::landscape16x9;
    draft.segments = {pieceOf("s0", 0, 600), pieceOf("s1", 600, 1200), pieceOf("s2", 1200, 1800),
                      pieceOf("s3", 1800, 2400)};
    EditorController& c = rig.open(draft, withTracks(), {source});
    // select() starts a new selection and toggleSelected() adds to it. Three neighbouring pieces
    // are needed, and the check below makes sure they count as one unbroken run before the merge
    // begins.
    c.select(SelectionRef::segment(QStringLiteral("s1")));
    c.toggleSelected(SelectionRef::segment(QStringLiteral("s2")));
    c.toggleSelected(SelectionRef::segment(QStringLiteral("s3")));
    QCOMPARE(c.contiguousSelectedSegments().value_or(QStringList()), QStringList({"s1", "s2", "s3"}));

    // A real render runs within this call, hence the long limit of two minutes.
    await(rig.state->mergeSelectedSegments(), 120000);
    QVERIFY2(rig.errors.isEmpty(), qPrintable(rig.errors.join("; ")));
    QCOMPARE(rig.notices, QStringList{rig.l10n->makingCompoundClipSeeQueue()});

    // The members are rendered as one file in the project's source folder.
    QVERIFY(!rig.ids.isEmpty());
    // The merge draws its id before it asks for others, and that one id names both the rendered
    // file and its asset. The compound piece is not looked up this way, but by its place on the
    // track.
    const QString mergeId = rig.ids.first();
    const QString merged =
        QDir(rig.root).filePath(QStringLiteral("source/gabungan-") + mergeId + QStringLiteral(".mp4"));
    QVERIFY2(QFileInfo::exists(merged), qPrintable(merged));
    const auto probed = cutloom::test::probeFile(merged);
    QVERIFY(probed && probed->hasVideo() && probed->hasAudio());
    QVERIFY2(std::abs(probed->durationSeconds - 1.8) < 0.2, qPrintable(QString::number(probed->durationSeconds)));
    // Merge renders are filed under the project, whereas renderAsksOptionsAfterSaving() finds a
    // reel's render under the reel's id. Other kinds of job may share the project's list, so only
    // renders are kept.
    const std::vector<JobSnapshot> renders = [&] {
        std::vector<JobSnapshot> out;
        for (const JobSnapshot& j : rig.container->read(jobQueueProvider)->snapshotsFor(QStringLiteral("p1"))) {
            if (j.kind == JobKind::render) out.push_back(j);
        }
        return out;
    }();
    QCOMPARE(renders.size(), size_t(1));
    QCOMPARE(renders.front().status, JobStatus::done);

    // The file is an analysed asset of the project under the merge's id, known to the screen.
    const std::optional<MediaAsset> asset =
        await(rig.container->read(projectRepositoryProvider)->findAsset(mergeId));
    QVERIFY(asset);
    QCOMPARE(asset->localPath, merged);
    QVERIFY(asset->durationMs > 0);
    QCOMPARE(rig.state->assetsById().value(mergeId).durationMs, asset->durationMs);

    // One compound piece that plays the whole file replaces the three.
    const std::vector<MainTrackPlacement> after = c.mainTrack().placements;
    QCOMPARE(after.size(), size_t(2));
    QCOMPARE(after[0].segment.id, QStringLiteral("s0"));
    const ReelSegment compound = after[1].segment;
    QCOMPARE(compound.assetId, mergeId);
    // The piece takes the length measured in the finished file, not the 1800 ms its members add up
    // to. If the file were found to last 1820, the piece would run for 1820.
    QCOMPARE(compound.endMs - compound.startMs, asset->durationMs);
    QCOMPARE(c.document().compounds.size(), size_t(1));
    // Each entry pairs the id of a compound piece with what it stands for, so the key must be the
    // new segment's id or expanding could not find the members.
    QCOMPARE(c.document().compounds.front().first, compound.id);
    QCOMPARE(c.primarySelection(), std::optional(SelectionRef::segment(compound.id)));

    // Expanding gives the three pieces back.
    rig.state->expandSelectedCompound();
    QStringList pieces;
    for (const MainTrackPlacement& p : c.mainTrack().placements) pieces << p.segment.id;
    QCOMPARE(pieces, QStringList({"s0", "s1", "s2", "s3"}));
    QVERIFY2(rig.problems.isEmpty(), qPrintable(rig.problems.join("; ")));
}

void TestEditorScreenActions::mergeWhoseRenderFailsShowsItAndKeepsThePieces() {
    Rig rig;
    // The row says the source is there, but its file is not.
    const MediaAsset source = rig.addAsset(QStringLiteral("gone"), rig.dir.filePath(QStringLiteral("gone.mp4")), 2400);
    // The shared draft is reshaped into two neighbouring pieces of the absent source, 0 to 1000
    // and 1000 to 2000, so that the merge itself is allowed and fails only in the render.
    ReelDraft draft = oneLongPiece();
    draft.segments.front().assetId = QStringLiteral("gone");
    draft.segments.front().endMs = 1000;
    ReelSegment second = draft.segments.front();
    second.id = QStringLiteral("s1");
    second.startMs = 1000;
    second.endMs = 2000;
    draft.segments.push_back(second);
    EditorController& c = rig.open(draft, withTracks(), {source});
    c.select(SelectionRef::segment(QStringLiteral("s0")));
    c.toggleSelected(SelectionRef::segment(QStringLiteral("s1")));
    const EditorSnapshot before = c.current();

    await(rig.state->mergeSelectedSegments(), 120000);
    QCOMPARE(rig.errors.size(), 1);
    // The merge speaks the application's language.
    const QString failed = defaultLocalizations()->compoundClipCreateFailed(QString());
    // Formatting the message with an empty error leaves its fixed opening. The test then need not
    // know the render's own words, and the length check shows that some follow.
    QVERIFY2(rig.errors.first().startsWith(failed), qPrintable(rig.errors.first()));
    QVERIFY(rig.errors.first().size() > failed.size());  // with the render's error
    QVERIFY(c.current().isSameAs(before));
    // Either outcome is fine: the folder was never made, or it was made and holds no partly
    // written file.
    QVERIFY(!QDir(QDir(rig.root).filePath(QStringLiteral("source"))).exists() ||
            QDir(QDir(rig.root).filePath(QStringLiteral("source"))).entryList(QDir::Files).isEmpty());
    // The one left is the "gone" row from addAsset(), as imported() leaves out only "long".
    QCOMPARE(rig.imported().size(), 1);  // no asset for a file that was not written
}

void TestEditorScreenActions::renderAsksOptionsAfterSaving_data() {
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<qint64>("musicMs");  // a music clip from 0 on the 10 s reel; 0: none
    QTest::addColumn<QString>("lut");     // the reel's LUT file: "" none, "reads", "gone", "not a table"
    QTest::newRow("options chosen") << true << qint64(0) << QString();
    QTest::newRow("dialog cancelled") << false << qint64(0) << QString();
    QTest::newRow("music to the end of the picture") << true << qint64(10000) << QString();
    // Warned before the options are asked; the render is still queued.
    QTest::newRow("music past the picture") << true << qint64(14500) << QString();
    QTest::newRow("music past the picture, cancelled") << false << qint64(14500) << QString();
    // A LUT that the render will leave out is named before the options are asked.
    QTest::newRow("LUT that reads") << true << qint64(0) << "reads";
    QTest::newRow("LUT gone") << true << qint64(0) << "gone";
    QTest::newRow("LUT gone, cancelled") << false << qint64(0) << "gone";
    QTest::newRow("LUT not a table, music past the picture") << true << qint64(14500) << "not a table";
}

// Checks the order of a render request: the edit is saved, warnings about sound and LUT are shown,
// the options are asked for, and only an answer puts a job in the queue. The warnings do not
// depend on the answer, so they appear in the cancelled rows too.
void TestEditorScreenActions::renderAsksOptionsAfterSaving() {
    QFETCH(bool, chosen);
    QFETCH(qint64, musicMs);
    QFETCH(QString, lut);
    Rig rig;
    ReelDocument doc = withTracks();
    if (!lut.isEmpty()) {
        // The path is set for each row with a LUT, but the file is written only for two of them.
        // "gone" writes nothing, so the reel points to a missing file.
        doc.lutPath = rig.dir.filePath(QStringLiteral("looks/look.cube"));
        if (lut == QLatin1String("reads")) {
            // A table of size 2 needs 2 × 2 × 2 = 8 entries, and this one has all eight. The
            // unreadable one below announces the same size but holds a single entry.
            rig.dir.writeFile(QStringLiteral("looks/look.cube"),
                              "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
        } else if (lut == QLatin1String("not a table")) {
            rig.dir.writeFile(QStringLiteral("looks/look.cube"), "LUT_3D_SIZE 2\n0 0 0\n");
        }
    }
    if (musicMs > 0) {
        AudioClip music;
        music.id = QStringLiteral("music");
        music.path = QStringLiteral("/m/bed.mp3");
        music.trackId = QStringLiteral("au1");
        music.durationMs = musicMs;
        doc.audio = {music};
    }
    EditorController& c = rig.open(oneLongPiece(), doc, {longSource()});
    // Leaves an edit waiting to be saved. Without it the reel would have nothing to store, and the
    // check that it was saved before the question would prove little.
    c.commitReel(c.draft().copyWith({.title = QStringLiteral("Renamed")}));
    std::optional<RenderOptions> answer;
    if (chosen) answer.emplace();
    QList<bool> savedWhenAsked;
    QStringList titlesAsked;
    EditorScreenState::ActionHooks hooks = rig.state->actionHooks();
    // Records the save state at the moment of the question; looking after the render call could
    // not show which came first.
    hooks.askRenderOptions = [&](const ReelDraft& draft) {
        savedWhenAsked << (c.saveState() == EditorController::SaveState::saved);
        titlesAsked << draft.title;
        return QtFuture::makeReadyFuture(answer);
    };
    rig.state->setActionHooks(hooks);

    await(rig.state->renderCurrentReel());
    QCOMPARE(savedWhenAsked, QList<bool>{true});
    QCOMPARE(titlesAsked, QStringList{QStringLiteral("Renamed")});
    const QList<JobSnapshot> renders = rig.container->read(jobQueueProvider)->snapshotsFor(QStringLiteral("r1"));
    QCOMPARE(renders.size(), chosen ? 1 : 0);
    if (chosen) QCOMPARE(renders.first().kind, JobKind::render);
    // Built in the order the notices must come: sound, then LUT, then the queued render. The
    // comparison covers the order as well as the texts.
    QStringList expected;
    // Times are shown in whole seconds, cut and not rounded: 14500 ms reads "00:14". Music of
    // exactly 10000 ms ends with the picture and brings no warning.
    if (musicMs > 10000) expected << rig.l10n->soundPastPicture(QStringLiteral("00:10"), QStringLiteral("00:14"));
    if (lut == QLatin1String("gone")) expected << rig.l10n->reelLutGone(displayPath(QStringLiteral("look.cube")));
    if (lut == QLatin1String("not a table"))
        expected << rig.l10n->reelLutUnreadable(displayPath(QStringLiteral("look.cube")),
                                                 isolated(QStringLiteral("Not a 3D .cube LUT (size 2)")));
    if (chosen) expected << rig.l10n->renderQueued();
    QCOMPARE(rig.notices, expected);
    // The queued render (of a source that is not on disk) runs to its end before the rig and its
    // database go: its steps still read the database.
    if (chosen) {
        // The container keeps the queue alive, so the plain pointer stays valid while the loop
        // polls. The list is known to have one job here, checked above, which makes first()
        // allowed.
        JobQueue* jobs = rig.container->read(jobQueueProvider).get();
        QTRY_VERIFY_WITH_TIMEOUT(isJobFinished(jobs->snapshotsFor(QStringLiteral("r1")).first()), 60000);
    }
}

void TestEditorScreenActions::exportOpensWithTheSavedDraft() {
    Rig rig;
    EditorController& c = rig.open(oneLongPiece(), withTracks(), {longSource()});
    c.commitReel(c.draft().copyWith({.title = QStringLiteral("Renamed")}));
    // Without the export dialog the button does nothing, not even a save.
    await(rig.state->exportReel());
    QCOMPARE(c.saveState(), EditorController::SaveState::pending);

    QStringList exported;
    EditorScreenState::ActionHooks hooks = rig.state->actionHooks();
    hooks.showExport = [&](const ReelDraft& draft) {
        // In a lambda a failed QCOMPARE returns from the lambda only. The title is then not
        // recorded, so the check after the export fails as well.
        QCOMPARE(c.saveState(), EditorController::SaveState::saved);
        exported << draft.title;
    };
    rig.state->setActionHooks(hooks);
    await(rig.state->exportReel());
    QCOMPARE(exported, QStringList{QStringLiteral("Renamed")});
}

void TestEditorScreenActions::saveAndLeave_data() {
    QTest::addColumn<ReelKind>("kind");
    QTest::addColumn<QString>("location");
    QTest::newRow("video reel: the project page") << ReelKind::video << projectPath(QStringLiteral("p1"));
    QTest::newRow("reel: its clipping workspace") << ReelKind::reel
                                                  << reelPath(QStringLiteral("p1"), QStringLiteral("r1"));
}

// The kind of reel decides where leaving leads. Both rows go through the same save first, and one
// location is expected, so leaving twice would fail.
void TestEditorScreenActions::saveAndLeave() {
    QFETCH(ReelKind, kind);
    QFETCH(QString, location);
    Rig rig;
    EditorController& c = rig.open(oneLongPiece(kind), withTracks(), {longSource()});
    c.commitReel(c.draft().copyWith({.title = QStringLiteral("Renamed")}));
    await(rig.state->saveAndLeave());
    QVERIFY2(rig.errors.isEmpty(), qPrintable(rig.errors.join("; ")));
    QCOMPARE(rig.locations, QStringList{location});
    // The edit was stored before leaving.
    QCOMPARE(c.saveState(), EditorController::SaveState::saved);
    // Read back through a fresh repository, so the title comes from the database and not from the
    // controller's memory.
    const std::optional<ReelDraft> stored = await(ReelRepository(rig.database.get()).loadDraft(QStringLiteral("r1")));
    QVERIFY(stored);
    QCOMPARE(stored->title, QStringLiteral("Renamed"));
}

void TestEditorScreenActions::failedSaveShowsItAndStays() {
    Rig rig;
    EditorController& c = rig.open(oneLongPiece(), withTracks(), {longSource()});
    AppDatabase* db = rig.database.get();
    await(db->run([](Connection& conn) { conn.executeRaw(QStringLiteral("PRAGMA query_only = 1")); }));
    c.commitReel(c.draft().copyWith({.title = QStringLiteral("Renamed")}));

    await(rig.state->saveAndLeave());
    QCOMPARE(rig.errors.size(), 1);
    // The error shown is the controller's own save error, word for word.
    QCOMPARE(rig.errors.first(), c.saveError());
    QCOMPARE(c.saveState(), EditorController::SaveState::failed);
    QVERIFY(rig.locations.isEmpty());
    QCOMPARE(c.draft().title, QStringLiteral("Renamed"));  // the edit stays

    // Once the database takes writes again, leaving saves and goes.
    await(db->run([](Connection& conn) { conn.executeRaw(QStringLiteral("PRAGMA query_only = 0")); }));
    // No new edit is made in between: the failed change is still in the draft, and leaving again
    // has to store it. The error count stays at one because this attempt succeeds.
    await(rig.state->saveAndLeave());
    QCOMPARE(rig.errors.size(), 1);
    QCOMPARE(rig.locations, QStringList{reelPath(QStringLiteral("p1"), QStringLiteral("r1"))});
}

CUTLOOM_TEST_MAIN(TestEditorScreenActions)
#include "tst_editor_screen_actions.moc"
