// The editor screen's commands on a controller over a real temporary database: the selected item
// ids and the file behind the selection, the audio path of an asset, library insertion (where its
// time comes from, the insert preview it ends, the one refusal that shows a notice), splitting at
// the playhead (piece or selected item, the notice of a refusal, split-and-delete before and after
// the cut with the magnet on and off, linked sound going with its piece) and the piece before a piece.

#include "app/editor/timeline/editor_screen_state.h"
#include "app/l10n/localizations.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

// SelectionKind is the type of a data column in several tables below, and addColumn and QFETCH
// carry column values through Qt's metatype system. The macro specialises a Qt template, so it has
// to stay at global scope, before the anonymous namespace.
Q_DECLARE_METATYPE(cutloom::SelectionKind)

namespace {

// A null path, the default, is replaced by "/m/" plus the id; any non-null path is kept as given,
// which is how a test builds an asset that has no local file. With picture false both width and
// height are absent, not zero.
MediaAsset asset(const QString& id, qint64 durationMs, bool picture = true, bool sound = true,
                 const QString& path = QString()) {
    return MediaAsset{.id = id,
                      .projectId = QStringLiteral("p1"),
                      .sourceType = QStringLiteral("local"),
                      .sourceRef = QStringLiteral("/m/") + id,
                      .title = QStringLiteral("Title ") + id,
                      .localPath = path.isNull() ? QStringLiteral("/m/") + id : path,
                      .durationMs = durationMs,
                      .width = picture ? std::optional<qint64>(1920) : std::nullopt,
                      .height = picture ? std::optional<qint64>(1080) : std::nullopt,
                      .hasAudio = sound};
}

TimelineTrack track(const QString& id, TrackKind kind, bool locked = false) {
    TimelineTrack t;
    t.id = id;
    t.kind = kind;
    t.name = id;
    t.locked = locked;
    return t;
}

// The ids here must match the trackId values the clip builders below write: v1, t1, au1, e1 and
// st1. The text track alone can be locked, which the refusal test for a selected item uses.
std::vector<TimelineTrack> standardTracks(bool textLocked = false) {
    return {track(QStringLiteral("v1"), TrackKind::video), track(QStringLiteral("t1"), TrackKind::text, textLocked),
            track(QStringLiteral("au1"), TrackKind::audio), track(QStringLiteral("e1"), TrackKind::effect),
            track(QStringLiteral("st1"), TrackKind::sticker)};
}

// The third argument is a length, as in audio() and effect(); text() and image() take an end time
// in that place. The path is derived from the id, so "vid" gives "/clips/vid.mp4", the value the
// path lookup test expects.
VideoClip video(const QString& id, qint64 start, qint64 length) {
    VideoClip v;
    v.id = id;
    v.trackId = QStringLiteral("v1");
    v.path = QStringLiteral("/clips/") + id + QStringLiteral(".mp4");
    v.startMs = start;
    v.durationMs = length;
    return v;
}

AudioClip audio(const QString& id, qint64 start, qint64 length) {
    AudioClip a;
    a.id = id;
    a.trackId = QStringLiteral("au1");
    a.path = QStringLiteral("/sounds/") + id + QStringLiteral(".wav");
    a.startMs = start;
    a.durationMs = length;
    return a;
}

// The last argument is an end on the reel, not a length: text("txt", 1000, 4000) lasts 3000 ms.
// The wording of the clip is its id.
TextClip text(const QString& id, qint64 start, qint64 end) {
    TextClip t;
    t.id = id;
    t.trackId = QStringLiteral("t1");
    t.text = id;
    t.startMs = start;
    t.endMs = end;
    return t;
}

// Ends at a given time like text(), and has a file like video(), so it counts as an item with a
// path in the lookup tests.
ImageClip image(const QString& id, qint64 start, qint64 end) {
    ImageClip m;
    m.id = id;
    m.trackId = QStringLiteral("st1");
    m.path = QStringLiteral("/pictures/") + id + QStringLiteral(".png");
    m.startMs = start;
    m.endMs = end;
    return m;
}

// An effect has no path, which makes it one of the kinds for which selectedMediaPath() must answer
// none.
EffectClip effect(const QString& id, qint64 start, qint64 length) {
    EffectClip e;
    e.id = id;
    e.trackId = QStringLiteral("e1");
    e.startMs = start;
    e.durationMs = length;
    return e;
}

// A document with one clip of every kind on the standard tracks.
ReelDocument everyKind(bool textLocked = false) {
    ReelDocument doc;
    doc.tracks = standardTracks(textLocked);
    // The five spans overlap from 1000 to 2000, so one playhead, such as 1500 in
    // splitsTheSelectedItem(), cuts whichever of them is selected. Changing a span here can move
    // that playhead outside a clip or too near its edge.
    doc.videos = {video(QStringLiteral("vid"), 0, 3000)};
    doc.audio = {audio(QStringLiteral("snd"), 0, 3000)};
    doc.texts = {text(QStringLiteral("txt"), 1000, 4000)};
    doc.images = {image(QStringLiteral("img"), 0, 2000)};
    doc.effects = {effect(QStringLiteral("fx1"), 0, 2000)};
    return doc;
}

// Gives the stored order of the pieces, which can differ from the order on the reel when a hook is
// present; startsOf() gives the placed order.
QStringList idsOf(const std::vector<ReelSegment>& segments) {
    QStringList ids;
    for (const ReelSegment& s : segments) ids << s.id;
    return ids;
}

// Writes each placement as id@reelStart[sourceStart,sourceEnd], so one string comparison checks
// order, position and trim together. A piece s2 placed at 4000 and showing its source from 0 to
// 2000 reads "s2@4000[0,2000]".
QStringList startsOf(const MainTrack& track) {
    QStringList out;
    for (const MainTrackPlacement& p : track.placements) {
        out << QStringLiteral("%1@%2[%3,%4]").arg(p.segment.id).arg(p.startMs).arg(p.segment.startMs).arg(p.segment.endMs);
    }
    return out;
}

// Writes each clip as id[start,end] in reel time, whichever way its type stores the end, so that
// expected values look the same for all kinds of clip.
template <class Clip>
QStringList spansOf(const std::vector<Clip>& clips) {
    QStringList out;
    for (const Clip& c : clips) {
        // The test depends on the template parameter, so for a clip type without endMs this branch
        // is discarded instead of failing to compile, and the end is computed from the length.
        if constexpr (requires { c.endMs; }) {
            out << QStringLiteral("%1[%2,%3]").arg(c.id).arg(c.startMs).arg(c.endMs);
        } else {
            out << QStringLiteral("%1[%2,%3]").arg(c.id).arg(c.startMs).arg(c.startMs + c.durationMs);
        }
    }
    return out;
}

// The editor screen's state over a fixture controller: notices are collected, new ids read
// "screen-1", "screen-2", …
struct Screen {
    // Declared before state, so it is destroyed after it: the state holds a pointer to the
    // controller this fixture opened.
    EditorFixture fixture;
    QStringList notices;
    AppLocalizationsPtr l10n;
    // Held by pointer so that a test can destroy it early with reset() and check what outlives it.
    // It comes after the fixture, the notices and the localizations because its callbacks reach
    // into them and members are destroyed in reverse order.
    std::unique_ptr<EditorScreenState> state;
    int nextId = 0;

    // The locale picks the language of the notices. The callbacks capture this, so a Screen must
    // stay where it was built; the tests keep it as a local variable and do not move it.
    explicit Screen(const QString& locale = QStringLiteral("en")) : l10n(lookupAppLocalizations(locale)) {
        state = std::make_unique<EditorScreenState>([this](const QString& t) { notices << t; },
                                                    [this] { return l10n.get(); });
        // A prefix of its own lets the tests see where an id came from: items cut or inserted by
        // the screen get "screen-1", while the right part of a split piece gets "id-1". The
        // counter is raised before use, so numbering starts at 1.
        state->setIdGenerator([this] { return QStringLiteral("screen-") + QString::number(++nextId); });
        QHash<QString, MediaAsset> assets;
        // The three assets cover the cases of the audio lookup: a1 has sound and a file, a2 has a
        // file but no sound, and a3 passes a non-null path of its own, so asset() does not derive
        // "/m/a3" for it.
        assets.insert(QStringLiteral("a1"), asset(QStringLiteral("a1"), 60000));
        assets.insert(QStringLiteral("a2"), asset(QStringLiteral("a2"), 60000, true, false));
        assets.insert(QStringLiteral("a3"), asset(QStringLiteral("a3"), 60000, true, true, QString(QLatin1String(""))));
        state->setAssets(assets);
    }
    // Opens the reel in the fixture and then hands the controller to the state. Until this is
    // called the state works without a controller, which withoutControllerNothingHappens() relies
    // on.
    EditorController& open(ReelDraft draft, ReelDocument document = ReelDocument()) {
        // Lets a test pass just a draft and still have a track for each kind of clip. A document
        // that brings its own tracks is left alone, so a locked text track from everyKind(true)
        // survives.
        if (document.tracks.empty()) document.tracks = standardTracks();
        EditorController& c = fixture.open(std::move(draft), std::move(document));
        state->setController(&c);
        return c;
    }
    QString problems() const { return fixture.problems().join(QStringLiteral("; ")); }
};

// A macro and not a function because QVERIFY2 leaves the function it stands in on failure: this
// way it ends the test itself and reports the test's own line. The problems found are joined into
// the failure message.
#define CHECK_CONSISTENT(screen) QVERIFY2((screen).fixture.problems().isEmpty(), qPrintable((screen).problems()))

// One piece of source [1000, 5000] at 0 (4 s on the reel), then one of [0, 2000] of a2.
ReelDraft twoPieces() {
    // On the reel s1 takes 0 to 4000 and s2 takes 4000 to 6000. The trim of s1 starts at 1000, so
    // reel time and source time differ: reel time 800 is source time 1800, and code that mixes the
    // two up gives a wrong result in the split tests.
    return draftOf({piece(QStringLiteral("s1"), 1000, 5000), piece(QStringLiteral("s2"), 0, 2000, SegmentType::clip,
                                                                    QStringLiteral("a2"))});
}

}  // namespace

// Qt Test finds the private slots through the meta-object. A slot whose name ends in _data fills
// the table for the slot with the same name without that ending, which then runs once for each
// row, so the two names must be changed together. Each test builds its own Screen, so nothing
// carries over from one row or test to the next.
class TestEditorScreenState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void selectedItemIds_data();
    void selectedItemIds();
    void selectedMediaPath_data();
    void selectedMediaPath();
    void audioPathOfAsset();
    void audioPathLookupReadsTheCurrentAssets();
    void insertionTime_data();
    void insertionTime();
    void insertionWithoutPositionGoesToTheMainTrack();
    void insertionEndsTheInsertPreview();
    void insertionRefusals_data();
    void insertionRefusals();
    void splitsThePieceAtThePlayhead();
    void splitRefusalsShowTheNotice_data();
    void splitRefusalsShowTheNotice();
    void splitsTheSelectedItem_data();
    void splitsTheSelectedItem();
    void splitAndDeleteAnItem_data();
    void splitAndDeleteAnItem();
    void splitAndDeleteAPiece_data();
    void splitAndDeleteAPiece();
    void splitAndDeleteTakesLinkedSound();
    void segmentBefore_data();
    void segmentBefore();
    void withoutControllerNothingHappens();
};

// ---- selection lookups ----

void TestEditorScreenState::selectedItemIds_data() {
    QTest::addColumn<SelectionKind>("kind");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("linkage");
    // Compared as a list, so the order counts: the selected item and its group first, then what
    // the link adds.
    QTest::addColumn<QStringList>("expected");
    // vid is grouped with txt and the piece s2 and shares a link with the sound snd.
    QTest::newRow("video: group and link, pieces left out")
        << SelectionKind::video << "vid" << true << QStringList{"vid", "txt", "snd"};
    // Turning linkage off removes snd, which is reached through the link, but not txt, which is
    // reached through the group.
    QTest::newRow("video with linkage off") << SelectionKind::video << "vid" << false << QStringList{"vid", "txt"};
    // The piece itself is not an item, so it is missing from the result while its group mates are
    // listed. The link of vid does not bring in snd here although linkage is on: vid is just a
    // group mate, not the selected item.
    QTest::newRow("a piece of the group") << SelectionKind::segment << "s2" << true << QStringList{"vid", "txt"};
    QTest::newRow("a lone piece") << SelectionKind::segment << "s1" << true << QStringList{};
    QTest::newRow("an effect") << SelectionKind::effect << "fx1" << true << QStringList{"fx1"};
    QTest::newRow("the caption layer") << SelectionKind::captions << "" << true << QStringList{};
}

void TestEditorScreenState::selectedItemIds() {
    QFETCH(SelectionKind, kind);
    QFETCH(QString, id);
    QFETCH(bool, linkage);
    QFETCH(QStringList, expected);
    Screen screen;
    ReelDocument doc = everyKind();
    // The link joins vid and snd; the group below joins vid, txt and the piece s2. Because snd is
    // outside the group, its presence in a result can come from the link alone.
    doc.videos[0].linkId = QStringLiteral("L1");
    doc.audio[0].linkId = QStringLiteral("L1");
    doc.groups = {QStringList{"vid", "txt", "s2"}};
    EditorController& c = screen.open(twoPieces(), doc);
    // The first argument is the magnet, the second linkage; the magnet has no part in this test
    // and stays on.
    c.adoptPreferences(true, linkage);
    // Checked before the first selection, when the answer must be an empty list.
    QVERIFY(screen.state->selectedItemIds().isEmpty());
    // The caption layer has no item id, so its reference comes from the factory and the id column
    // of that row is not used.
    c.select(kind == SelectionKind::captions ? SelectionRef::captions() : SelectionRef{kind, id});
    QCOMPARE(screen.state->selectedItemIds(), expected);
    CHECK_CONSISTENT(screen);
}

void TestEditorScreenState::selectedMediaPath_data() {
    QTest::addColumn<SelectionKind>("kind");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expected");  // empty: none
    QTest::newRow("piece: its asset's file") << SelectionKind::segment << "s1" << "/m/a1";
    // The piece s4 refers to the asset "elsewhere", which the constructor of Screen does not put
    // in the map.
    QTest::newRow("piece of an asset not in the map") << SelectionKind::segment << "s4" << "";
    // The asset a3 is in the map, unlike that of s4, so this row covers the second way a piece can
    // lack a path.
    QTest::newRow("piece of an asset without a local file") << SelectionKind::segment << "s3" << "";
    QTest::newRow("unknown piece") << SelectionKind::segment << "nope" << "";
    QTest::newRow("overlay video") << SelectionKind::video << "vid" << "/clips/vid.mp4";
    QTest::newRow("audio clip") << SelectionKind::audio << "snd" << "/sounds/snd.wav";
    QTest::newRow("image") << SelectionKind::image << "img" << "/pictures/img.png";
    QTest::newRow("text has no file") << SelectionKind::text << "txt" << "";
    QTest::newRow("effect has no file") << SelectionKind::effect << "fx1" << "";
    // The id names no clip in the document, so the lookup has to cope with a selection whose item
    // does not exist.
    QTest::newRow("video that is gone") << SelectionKind::video << "gone" << "";
    QTest::newRow("caption layer") << SelectionKind::captions << "" << "";
}

void TestEditorScreenState::selectedMediaPath() {
    QFETCH(SelectionKind, kind);
    QFETCH(QString, id);
    QFETCH(QString, expected);
    Screen screen;
    // The reel holds a piece for each outcome of the asset lookup: s1 with a usable asset, s3
    // whose asset has no file, and s4 whose asset is unknown. The document adds one clip of each
    // kind for the other rows.
    EditorController& c = screen.open(
        draftOf({piece(QStringLiteral("s1"), 0, 2000), piece(QStringLiteral("s3"), 0, 2000, SegmentType::clip, "a3"),
                 piece(QStringLiteral("s4"), 0, 2000, SegmentType::clip, "elsewhere")}),
        everyKind());
    QCOMPARE(screen.state->selectedMediaPath(), std::nullopt);
    c.select(kind == SelectionKind::captions ? SelectionRef::captions() : SelectionRef{kind, id});
    const std::optional<QString> path = screen.state->selectedMediaPath();
    // An empty column stands for no value at all. The check is on the optional itself, so a
    // present but empty string would fail too; the path found is printed in that case.
    if (expected.isEmpty()) {
        QVERIFY2(!path, qPrintable(path.value_or(QString())));
    } else {
        QCOMPARE(path, std::optional<QString>(expected));
    }
    CHECK_CONSISTENT(screen);
}

void TestEditorScreenState::audioPathOfAsset() {
    Screen screen;
    QCOMPARE(screen.state->audioPathOfAsset(QStringLiteral("a1")), std::optional<QString>(QStringLiteral("/m/a1")));
    // Without sound, without a local file, not in the map: none.
    QCOMPARE(screen.state->audioPathOfAsset(QStringLiteral("a2")), std::nullopt);
    QCOMPARE(screen.state->audioPathOfAsset(QStringLiteral("a3")), std::nullopt);
    QCOMPARE(screen.state->audioPathOfAsset(QStringLiteral("zz")), std::nullopt);

    // What the screen hands the controller decides whether a piece's sound can be detached.
    EditorController& c = screen.open(
        draftOf({piece(QStringLiteral("s1"), 0, 2000), piece(QStringLiteral("s2"), 0, 2000, SegmentType::clip, "a2")}));
    // The controller knows nothing of assets here and asks the lookup for the path, so the result
    // depends on both sides: the piece gives the range 0 to 2000 and the screen gives "/m/a1".
    const std::optional<DetachableAudio> sound = c.detachableAudio(QStringLiteral("s1"), screen.state->audioPathLookup());
    QVERIFY(sound);
    QCOMPARE(sound->path, QStringLiteral("/m/a1"));
    QCOMPARE(sound->startMs, 0);
    QCOMPARE(sound->endMs, 2000);
    // The asset a2 has a file but hasAudio is false, so the lookup answers none and there is
    // nothing to detach.
    QVERIFY(!c.canDetachAudio(QStringLiteral("s2"), screen.state->audioPathLookup()));
    CHECK_CONSISTENT(screen);
}

void TestEditorScreenState::audioPathLookupReadsTheCurrentAssets() {
    Screen screen;
    // Taken once, before the map changes, and used for all the checks below. A lookup that held a
    // copy of the map would miss a9 and still find a1.
    const AudioPathOfAsset lookup = screen.state->audioPathLookup();
    QCOMPARE(lookup(QStringLiteral("a9")), std::nullopt);
    // The map is changed in a local copy and takes effect with setAssets(), which replaces the
    // whole map: a9 becomes known and a1 is forgotten in the same call.
    QHash<QString, MediaAsset> assets = screen.state->assetsById();
    assets.insert(QStringLiteral("a9"), asset(QStringLiteral("a9"), 5000));
    assets.remove(QStringLiteral("a1"));
    screen.state->setAssets(assets);
    QCOMPARE(lookup(QStringLiteral("a9")), std::optional<QString>(QStringLiteral("/m/a9")));
    QCOMPARE(lookup(QStringLiteral("a1")), std::nullopt);
    // A lookup kept after the screen closed answers none instead of reading freed state.
    screen.state.reset();
    QCOMPARE(lookup(QStringLiteral("a9")), std::nullopt);
}

// ---- library insertion ----

void TestEditorScreenState::insertionTime_data() {
    QTest::addColumn<bool>("hasPosition");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("playhead");
    // Any negative value means that setPlayheadBeforePreview() is not called in that row.
    QTest::addColumn<qint64>("savedPlayhead");  // -1: no preview playing
    QTest::addColumn<qint64>("expectedStart");
    QTest::newRow("given position") << true << qint64(4000) << qint64(1000) << qint64(-1) << qint64(4000);
    // The position column is ignored when hasPosition is false; the 0 here must not be taken for a
    // position, or the text would start at 0 instead of 1000.
    QTest::newRow("the playhead") << false << qint64(0) << qint64(1000) << qint64(-1) << qint64(1000);
    QTest::newRow("the playhead from before a playing preview")
        << false << qint64(0) << qint64(1000) << qint64(2500) << qint64(2500);
    QTest::newRow("a position wins over the saved playhead")
        << true << qint64(4000) << qint64(1000) << qint64(2500) << qint64(4000);
    // A start before the reel is moved to 0, so -500 gives a text from 0 to 2500.
    QTest::newRow("negative position") << true << qint64(-500) << qint64(1000) << qint64(-1) << qint64(0);
}

void TestEditorScreenState::insertionTime() {
    QFETCH(bool, hasPosition);
    QFETCH(qint64, position);
    QFETCH(qint64, playhead);
    QFETCH(qint64, savedPlayhead);
    QFETCH(qint64, expectedStart);
    Screen screen;
    // The piece lasts 10 s, so the latest text of the table, 4000 to 6500, still lies within the
    // main track.
    EditorController& c = screen.open(draftOf({piece(QStringLiteral("s1"), 0, 10000)}));
    screen.state->setPlayheadMs(playhead);
    if (savedPlayhead >= 0) screen.state->setPlayheadBeforePreview(savedPlayhead);
    // Created after the reel is opened and the playheads are set, so it counts signals of the
    // insertion alone.
    QSignalSpy changed(&c, &EditorController::changed);

    screen.state->insertLibraryItem(AssetDrop::textPreset(QStringLiteral("Hello")),
                                    hasPosition ? std::optional<qint64>(position) : std::nullopt);

    QCOMPARE(c.document().texts.size(), size_t(1));
    const TextClip& added = c.document().texts.front();
    // Ids of what the screen inserts come from the screen's generator.
    QVERIFY2(added.id.startsWith(QLatin1String("screen-")), qPrintable(added.id));
    QCOMPARE(added.text, QStringLiteral("Hello"));
    QCOMPARE(added.startMs, expectedStart);
    // A text from this preset lasts 2500 ms: inserted at 4000 it ends at 6500.
    QCOMPARE(added.endMs, expectedStart + 2500);
    // Selected, in one undo step, without a notice.
    QCOMPARE(c.primarySelection(), std::optional<SelectionRef>(SelectionRef::item(SelectionKind::text, added.id)));
    QCOMPARE(c.undoList().size(), size_t(1));
    // At least one signal is required, not exactly one, since the insertion also changes the
    // selection and may announce more than once.
    QVERIFY(changed.count() >= 1);
    QVERIFY(screen.notices.isEmpty());
    CHECK_CONSISTENT(screen);
}

void TestEditorScreenState::insertionWithoutPositionGoesToTheMainTrack() {
    // A video reel: a video added without a position becomes a piece of the main track; dropped at
    // a position it becomes an overlay.
    Screen screen;
    EditorController& c = screen.open(draftOf({piece(QStringLiteral("s1"), 0, 4000)}, ReelKind::video));
    // Lies inside s1, which covers 0 to 4000. The result s1, screen-1 shows that the new piece is
    // placed whole after s1 and does not cut it at the playhead.
    screen.state->setPlayheadMs(3000);
    // This a2 lasts 8 s and has sound, unlike the a2 in the screen's map; the drop is built from
    // this one.
    const MediaAsset clip = asset(QStringLiteral("a2"), 8000);

    screen.state->insertLibraryItem(AssetDrop::libraryAsset(clip));
    QCOMPARE(idsOf(c.draft().segments), QStringList({"s1", "screen-1"}));
    QCOMPARE(c.primarySelection(), std::optional<SelectionRef>(SelectionRef::segment("screen-1")));
    QVERIFY(c.document().videos.empty());

    screen.state->insertLibraryItem(AssetDrop::libraryAsset(clip), qint64(1000));
    // The count of pieces is unchanged from the step before, so the video went to the overlays and
    // was not added to both places.
    QCOMPARE(c.draft().segments.size(), size_t(2));
    QCOMPARE(c.document().videos.size(), size_t(1));
    const QString overlay = c.document().videos.front().id;
    QVERIFY2(overlay.startsWith(QLatin1String("screen-")), qPrintable(overlay));
    QCOMPARE(c.document().videos.front().startMs, 1000);
    QCOMPARE(c.primarySelection(), std::optional<SelectionRef>(SelectionRef::item(SelectionKind::video, overlay)));

    // A target track of "__main__" puts it on the main track even at a position.
    screen.state->insertLibraryItem(AssetDrop::libraryAsset(clip), qint64(100), QStringLiteral("__main__"));
    // Position 100 is close to the start of s1, so the new piece comes first on the main track, as
    // the next check shows.
    QCOMPARE(c.draft().segments.size(), size_t(3));
    QVERIFY(c.draft().segments.front().id.startsWith(QLatin1String("screen-")));
    QCOMPARE(c.primarySelection(), std::optional<SelectionRef>(SelectionRef::segment(c.draft().segments.front().id)));
    QVERIFY(screen.notices.isEmpty());
    CHECK_CONSISTENT(screen);
}

void TestEditorScreenState::insertionEndsTheInsertPreview() {
    Screen screen;
    EditorController& c = screen.open(draftOf({piece(QStringLiteral("s1"), 0, 4000)}));
    const AssetDrop look = AssetDrop::filterPreset(FilterPreset::warm);
    // Asks for the document as it would look with the filter, without committing anything; the
    // undo list checked further down holds just the step of the real insertion.
    const auto preview = c.previewLibraryItem(look, 1000, std::nullopt, false);
    QVERIFY(preview);
    // The preview keeps its document as a shared constant copy, and 0 to 4000 is the reel time of
    // s1, the piece the filter falls on.
    c.setInsertPreview(InsertPreview{look, std::make_shared<const ReelDocument>(preview->first), 0, 4000});
    QVERIFY(c.insertPreview());

    screen.state->insertLibraryItem(look, qint64(1000));
    QVERIFY(!c.insertPreview());
    QCOMPARE(c.undoList().size(), size_t(1));
    QCOMPARE(c.primarySelection(), std::optional<SelectionRef>(SelectionRef::segment("s1")));

    // A refused insertion still ends the preview, silently.
    c.setInsertPreview(InsertPreview{look, std::make_shared<const ReelDocument>(c.document()), 0, 4000});
    // A video of length 0 on the main track is refused, so the undo list still has the one step of
    // the filter.
    screen.state->insertLibraryItem(AssetDrop::libraryAsset(asset(QStringLiteral("a2"), 0)), qint64(0),
                                    QStringLiteral("__main__"));
    QVERIFY(!c.insertPreview());
    QCOMPARE(c.undoList().size(), size_t(1));
    QVERIFY(screen.notices.isEmpty());
    CHECK_CONSISTENT(screen);
}

void TestEditorScreenState::insertionRefusals_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("pieces");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("notice");  // empty: none
    QTest::addColumn<bool>("committed");
    QTest::newRow("transition on one piece")
        << "en" << 1 << "transition" << "A transition needs at least two clips on the Main video" << false;
    QTest::newRow("transition on one piece, in Arabic")
        << "ar" << 1 << "transition" << "يحتاج الانتقال إلى مقطعين على الأقل في الفيديو الرئيسي" << false;
    QTest::newRow("transition on an empty main track")
        << "en" << 0 << "transition" << "A transition needs at least two clips on the Main video" << false;
    // The row that commits: it proves that the refusals around it come from the number of pieces
    // or the payload and not from the way the test inserts.
    QTest::newRow("transition on three pieces") << "en" << 3 << "transition" << "" << true;
    // The other payloads that find nothing to act on are refused without a word; the transition is
    // the one whose refusal is explained to the user.
    QTest::newRow("filter on an empty main track") << "en" << 0 << "filter" << "" << false;
    QTest::newRow("effect on an empty main track") << "en" << 0 << "effect" << "" << false;
    QTest::newRow("video of unknown length on the main track") << "en" << 1 << "unknown video" << "" << false;
}

void TestEditorScreenState::insertionRefusals() {
    QFETCH(QString, locale);
    QFETCH(int, pieces);
    QFETCH(QString, payload);
    QFETCH(QString, notice);
    QFETCH(bool, committed);
    Screen screen(locale);
    std::vector<ReelSegment> segments;
    // Pieces of 3000 ms put the cuts of a reel of three at 3000 and 6000.
    for (int i = 0; i < pieces; ++i) segments.push_back(piece(QStringLiteral("s%1").arg(i + 1), 0, 3000));
    EditorController& c = screen.open(draftOf(segments));
    // Taken before the insertion and compared afterwards, so a refusal that changes anything in
    // the draft or document is noticed even if no undo step was made.
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);

    // Any payload name not listed falls through to a video of length 0, the "unknown video" row. A
    // misspelled name in the table would silently test that case.
    const AssetDrop drop = payload == QLatin1String("transition") ? AssetDrop::transition(TransitionType::fade)
                           : payload == QLatin1String("filter")   ? AssetDrop::filterPreset(FilterPreset::warm)
                           : payload == QLatin1String("effect")   ? AssetDrop::effect(EffectType::shake)
                                                                  : AssetDrop::libraryAsset(asset("a2", 0));
    const std::optional<QString> target =
        payload == QLatin1String("unknown video") ? std::optional<QString>(QStringLiteral("__main__")) : std::nullopt;
    // Between the first and the second cut, nearer the second (6000).
    screen.state->insertLibraryItem(drop, qint64(5000), target);

    if (notice.isEmpty()) {
        QVERIFY2(screen.notices.isEmpty(), qPrintable(screen.notices.join('|')));
    } else {
        QCOMPARE(screen.notices, QStringList{notice});
    }
    if (committed) {
        // The drop at 5000 is 2000 ms from the cut at 3000 and 1000 ms from the one at 6000, so
        // the transition goes to the later cut. It belongs to the piece after the cut, which is
        // why s3 is selected.
        QCOMPARE(c.undoList().size(), size_t(1));
        QCOMPARE(c.primarySelection(), std::optional<SelectionRef>(SelectionRef::segment("s3")));
    } else {
        QVERIFY(c.current().isSameAs(before));
        QVERIFY(!c.canUndo());
        // A refusal must not announce a change either, or views would refresh for nothing.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(c.primarySelection(), std::nullopt);
    }
    CHECK_CONSISTENT(screen);
}

// ---- splitting at the playhead ----

void TestEditorScreenState::splitsThePieceAtThePlayhead() {
    Screen screen;
    EditorController& c = screen.open(twoPieces());
    // Reel time 800 in s1 is source time 1000 + 800 = 1800. The left part keeps the id s1 and the
    // right part, 3200 ms long, starts at 800, so s2 stays at 4000.
    screen.state->setPlayheadMs(800);
    screen.state->splitAtPlayhead();
    QCOMPARE(startsOf(c.mainTrack()), QStringList({"s1@0[1000,1800]", "id-1@800[1800,5000]", "s2@4000[0,2000]"}));
    // After a piece is split the right part is selected. A split item behaves differently: there
    // the selection stays on the left part, see splitsTheSelectedItem().
    QCOMPARE(c.primarySelection(), std::optional<SelectionRef>(SelectionRef::segment("id-1")));
    QCOMPARE(c.undoList().size(), size_t(1));
    QVERIFY(screen.notices.isEmpty());

    // With the caption layer selected the main track is split too.
    c.select(SelectionRef::captions());
    // 500 ms into s2, which starts at 4000, so this cut falls in the second piece and the parts of
    // s1 are left alone.
    screen.state->setPlayheadMs(4500);
    screen.state->splitAtPlayhead();
    QCOMPARE(idsOf(c.draft().segments), QStringList({"s1", "id-1", "s2", "id-2"}));
    QCOMPARE(c.undoList().size(), size_t(2));
    CHECK_CONSISTENT(screen);
}

void TestEditorScreenState::splitRefusalsShowTheNotice_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<qint64>("playhead");
    QTest::addColumn<QString>("notice");
    // The cut would leave 200 ms of s1 on the left. The next row is the mirror case: 4000 - 3750
    // leaves 250 ms on the right.
    QTest::newRow("left part too short") << "en" << "plain" << qint64(200) << "Can't split here";
    QTest::newRow("right part too short") << "en" << "plain" << qint64(3750) << "Can't split here";
    // The gap of 1000 ms stands before s1, so at 500 there is no piece under the playhead.
    QTest::newRow("in a gap of the main track") << "en" << "gap" << qint64(500) << "Can't split here";
    QTest::newRow("main track locked") << "en" << "locked" << qint64(2000) << "Can't split here";
    QTest::newRow("empty main track") << "en" << "empty" << qint64(2000) << "Can't split here";
    QTest::newRow("selected item on a locked track") << "en" << "locked item" << qint64(2000) << "Can't split here";
    // The text starts at 1000, so its left part would last 50 ms. The piece s1 could be cut at
    // 1050, which makes this row show that a refused item does not pass the cut on to the piece.
    QTest::newRow("selected item, too near its start") << "en" << "item" << qint64(1050) << "Can't split here";
    QTest::newRow("in Arabic") << "ar" << "plain" << qint64(200) << "لا يمكن التقسيم هنا";
    // s2 plays at 2x behind a 400 ms dissolve: 3600-4000 on the reel.
    QTest::newRow("inside a transition") << "en" << "dissolve" << qint64(3800) << "Can't split inside a transition";
    // The playhead is exactly where the transition starts: the first millisecond counts as inside.
    QTest::newRow("inside a transition, in Arabic") << "ar" << "dissolve" << qint64(3600) << "لا يمكن التقسيم داخل انتقال";
    QTest::newRow("a part too short for its transition")
        << "en" << "dissolve" << qint64(3300) << "Can't split here: a part would be too short for its transition";
}

void TestEditorScreenState::splitRefusalsShowTheNotice() {
    QFETCH(QString, locale);
    QFETCH(QString, setUp);
    QFETCH(qint64, playhead);
    QFETCH(QString, notice);
    Screen screen(locale);
    // Locks the text track for the "locked item" row; in the other rows the track is open and the
    // refusal has another cause.
    ReelDocument doc = everyKind(setUp == QLatin1String("locked item"));
    if (setUp == QLatin1String("gap")) doc.gaps = {{QStringLiteral("s1"), 1000}};
    if (setUp == QLatin1String("locked")) doc.mainTrack.locked = true;
    // At 2x the 2000 ms of s2 take 1000 ms on the reel, and the dissolve pulls its start back by
    // 400 to 3600, so it overlaps the end of s1. A cut at 3300 is before that overlap but would
    // leave a right part of s1 of 700 ms, 400 of them in the dissolve.
    if (setUp == QLatin1String("dissolve")) {
        SourceAdjustments dissolve;
        dissolve.speed = 2.0;
        dissolve.transition = TransitionType::dissolve;
        dissolve.transitionMs = 400;
        // Returns a changed document instead of changing doc in place, so the result must be
        // assigned.
        doc = doc.withSourceAdjustments(QStringLiteral("s2"), dissolve);
    }
    EditorController& c = screen.open(setUp == QLatin1String("empty") ? draftOf({}) : twoPieces(), doc);
    // Matches both "item" and "locked item", so the text is selected in those two rows and nothing
    // is selected in the rest.
    if (setUp.contains(QLatin1String("item"))) c.select(SelectionRef::item(SelectionKind::text, "txt"));
    const EditorSnapshot before = c.current();
    const std::optional<SelectionRef> selection = c.primarySelection();
    // The snapshot, the selection and the spy are all set up after select(), so selecting the text
    // is not mistaken for an effect of the refused split.
    QSignalSpy changed(&c, &EditorController::changed);
    screen.state->setPlayheadMs(playhead);

    // Asks for split-and-delete, the stronger command: if the split is refused, the deletion that
    // would follow must be dropped as well.
    screen.state->splitAtPlayhead(true);

    // Compares the whole list, so a second notice, for instance from an attempted deletion, would
    // fail the test.
    QCOMPARE(screen.notices, QStringList{notice});
    // Nothing committed, nothing deleted; a refused item split does not fall back to the piece.
    QVERIFY(c.current().isSameAs(before));
    QVERIFY(!c.canUndo());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(c.primarySelection(), selection);
    CHECK_CONSISTENT(screen);
}

void TestEditorScreenState::splitsTheSelectedItem_data() {
    QTest::addColumn<SelectionKind>("kind");
    QTest::addColumn<QString>("id");
    QTest::newRow("text") << SelectionKind::text << "txt";
    QTest::newRow("overlay video") << SelectionKind::video << "vid";
    QTest::newRow("audio") << SelectionKind::audio << "snd";
    QTest::newRow("image") << SelectionKind::image << "img";
    QTest::newRow("effect") << SelectionKind::effect << "fx1";
}

void TestEditorScreenState::splitsTheSelectedItem() {
    QFETCH(SelectionKind, kind);
    QFETCH(QString, id);
    Screen screen;
    EditorController& c = screen.open(twoPieces(), everyKind());
    c.select(SelectionRef::item(kind, id));
    // Lies inside each of the five clips and also inside s1, so the check on the pieces can tell
    // whether the main track was cut by mistake.
    screen.state->setPlayheadMs(1500);
    screen.state->splitAtPlayhead();

    // The item is cut, the piece under the playhead is not; the right part has the screen's new id.
    QCOMPARE(idsOf(c.draft().segments), QStringList({"s1", "s2"}));
    QVERIFY(c.findItem(id));
    QVERIFY(c.findItem(QStringLiteral("screen-1")));
    QCOMPARE(c.undoList().size(), size_t(1));
    // The left part keeps both the id and the selection; the right part is the new item.
    QCOMPARE(c.primarySelection(), std::optional<SelectionRef>(SelectionRef::item(kind, id)));
    QVERIFY(screen.notices.isEmpty());
    CHECK_CONSISTENT(screen);
}

void TestEditorScreenState::splitAndDeleteAnItem_data() {
    QTest::addColumn<bool>("deleteAfter");
    QTest::addColumn<QStringList>("texts");
    // The text runs from 1000 to 4000 and is cut at 2000. With deleteAfter the part with the new
    // id is removed; without it the part still called txt goes, so what remains has the id
    // "screen-1".
    QTest::newRow("after the cut: the new right part goes") << true << QStringList{"txt[1000,2000]"};
    QTest::newRow("before the cut: the part that kept the id goes") << false << QStringList{"screen-1[2000,4000]"};
}

void TestEditorScreenState::splitAndDeleteAnItem() {
    QFETCH(bool, deleteAfter);
    QFETCH(QStringList, texts);
    Screen screen;
    EditorController& c = screen.open(twoPieces(), everyKind());
    c.select(SelectionRef::item(SelectionKind::text, "txt"));
    // Also inside s1, so the unchanged list of pieces below shows that the main track was not
    // touched.
    screen.state->setPlayheadMs(2000);
    screen.state->splitAtPlayhead(deleteAfter);

    QCOMPARE(spansOf(c.document().texts), texts);
    QCOMPARE(idsOf(c.draft().segments), QStringList({"s1", "s2"}));
    // Neither part stays selected, whichever of them was deleted.
    QCOMPARE(c.primarySelection(), std::nullopt);
    // Two steps: undoing the deletion gives both parts back, undoing the split the whole text.
    QCOMPARE(c.undoList().size(), size_t(2));
    c.undo();
    // The first undo brings back the deleted part with the id it had after the split, so both
    // parts stand side by side in the order left, right.
    QCOMPARE(spansOf(c.document().texts), QStringList({"txt[1000,2000]", "screen-1[2000,4000]"}));
    c.undo();
    QCOMPARE(spansOf(c.document().texts), QStringList({"txt[1000,4000]"}));
    QVERIFY(screen.notices.isEmpty());
    CHECK_CONSISTENT(screen);
}

void TestEditorScreenState::splitAndDeleteAPiece_data() {
    QTest::addColumn<bool>("deleteAfter");
    QTest::addColumn<bool>("magnet");
    QTest::addColumn<QStringList>("track");
    // The split at 800 makes s1 [1000,1800] at 0 and id-1 [1800,5000] at 800; s2 starts at 4000.
    QTest::newRow("after, magnet on: the rest closes up")
        << true << true << QStringList{"s1@0[1000,1800]", "s2@800[0,2000]"};
    // The part from 800 to 4000 goes and leaves a hole of 3200 ms on the main track, so s2 does
    // not move.
    QTest::newRow("after, magnet off: the rest keeps its place")
        << true << false << QStringList{"s1@0[1000,1800]", "s2@4000[0,2000]"};
    // The right part is 5000 - 1800 = 3200 ms long. Moved to 0 it ends at 3200, and s2 follows
    // there instead of at 4000.
    QTest::newRow("before, magnet on: the right part moves to the start")
        << false << true << QStringList{"id-1@0[1800,5000]", "s2@3200[0,2000]"};
    QTest::newRow("before, magnet off: a gap where the left part was")
        << false << false << QStringList{"id-1@800[1800,5000]", "s2@4000[0,2000]"};
}

void TestEditorScreenState::splitAndDeleteAPiece() {
    QFETCH(bool, deleteAfter);
    QFETCH(bool, magnet);
    // This local variable hides the helper track() inside the function, so the helper can't be
    // called from here on.
    QFETCH(QStringList, track);
    Screen screen;
    EditorController& c = screen.open(twoPieces());
    // Here the magnet is under test; linkage stays on but has no effect because nothing in this
    // reel is linked.
    c.adoptPreferences(magnet, true);
    screen.state->setPlayheadMs(800);
    screen.state->splitAtPlayhead(deleteAfter);

    QCOMPARE(startsOf(c.mainTrack()), track);
    QCOMPARE(c.primarySelection(), std::nullopt);
    QCOMPARE(c.undoList().size(), size_t(2));
    c.undo();
    // One undo takes back the deletion but not the split, so both parts of s1 are there again.
    QCOMPARE(idsOf(c.draft().segments), QStringList({"s1", "id-1", "s2"}));
    QVERIFY(screen.notices.isEmpty());
    CHECK_CONSISTENT(screen);
}

void TestEditorScreenState::splitAndDeleteTakesLinkedSound() {
    // The piece's sound was detached: the clip snd shares the piece's link and covers it.
    Screen screen;
    ReelDocument doc;
    doc.tracks = standardTracks();
    SourceAdjustments linked;
    linked.linkId = QStringLiteral("L1");
    // The link of a piece is kept in the document's adjustments under the piece's id, while a clip
    // carries its linkId itself. The two must be the same string for the sound to follow the
    // piece.
    doc = doc.withSourceAdjustments(QStringLiteral("s1"), linked);
    AudioClip sound = audio(QStringLiteral("snd"), 0, 4000);
    sound.path = QStringLiteral("/m/a1");
    // Equals the source start of s1, and the clip covers the same 0 to 4000 on the reel, so sound
    // and picture run in step before the cut.
    sound.sourceOffsetMs = 1000;
    sound.linkId = QStringLiteral("L1");
    doc.audio = {sound};
    EditorController& c = screen.open(twoPieces(), doc);
    // The second argument turns linkage on, which this test needs for the sound to go with its
    // piece.
    c.adoptPreferences(true, true);
    screen.state->setPlayheadMs(800);
    screen.state->splitAtPlayhead(true);

    // The right part and its sound are gone; the sound of the left part stays under it.
    QCOMPARE(startsOf(c.mainTrack()), QStringList({"s1@0[1000,1800]", "s2@800[0,2000]"}));
    QCOMPARE(c.document().audio.size(), size_t(1));
    const AudioClip& left = c.document().audio.front();
    QCOMPARE(left.startMs, 0);
    // The sound is cut at 800 like the piece: the left part keeps its start and source offset and
    // shrinks from 4000 to 800 ms.
    QCOMPARE(left.durationMs, 800);
    QCOMPARE(left.sourceOffsetMs, 1000);
    // Still two steps, one for the split and one for the deletion: cutting and removing the sound
    // does not add steps of its own.
    QCOMPARE(c.undoList().size(), size_t(2));
    CHECK_CONSISTENT(screen);
}

// ---- the piece before a piece ----

void TestEditorScreenState::segmentBefore_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expected");  // empty: none
    // Stored c1, h1, c2: the hook plays first, so the reel reads h1, c1, c2.
    QTest::newRow("the first on the reel") << "h1" << "";
    QTest::newRow("first clip follows the hook") << "c1" << "h1";
    // The neighbour is the previous piece on the reel. In stored order the piece before c2 would
    // be h1, so this row fails if the lookup follows the draft's list.
    QTest::newRow("last") << "c2" << "c1";
    QTest::newRow("unknown") << "nope" << "";
}

void TestEditorScreenState::segmentBefore() {
    QFETCH(QString, id);
    QFETCH(QString, expected);
    Screen screen;
    // Stored with the hook in second place on purpose, so that stored order and play order differ.
    screen.open(draftOf({piece(QStringLiteral("c1"), 0, 2000), piece(QStringLiteral("h1"), 0, 1000, SegmentType::hook),
                         piece(QStringLiteral("c2"), 0, 2000)}));
    // The answer is a reference that can be selected directly, or none for the first piece and for
    // an id that is not on the reel.
    const std::optional<SelectionRef> before = screen.state->segmentBefore(id);
    if (expected.isEmpty()) {
        QCOMPARE(before, std::nullopt);
    } else {
        QCOMPARE(before, std::optional<SelectionRef>(SelectionRef::segment(expected)));
    }
    CHECK_CONSISTENT(screen);
}

// open() is not called, so the state has assets but no controller.
void TestEditorScreenState::withoutControllerNothingHappens() {
    // While the reel loads the screen has no controller: its commands do nothing and show nothing.
    Screen screen;
    // A transition is the payload whose refusal shows a notice on an empty main track, so an empty
    // list of notices proves that the command stopped before that check.
    screen.state->insertLibraryItem(AssetDrop::transition(TransitionType::fade));
    screen.state->splitAtPlayhead(true);
    QVERIFY(screen.notices.isEmpty());
    QVERIFY(screen.state->selectedItemIds().isEmpty());
    QCOMPARE(screen.state->selectedMediaPath(), std::nullopt);
    QCOMPARE(screen.state->segmentBefore(QStringLiteral("s1")), std::nullopt);
}

// The class with Q_OBJECT is defined in this .cpp, so the output of moc has to be included after
// it; without that include the meta-object code would be missing when the test is linked.
CUTLOOM_TEST_MAIN(TestEditorScreenState)
#include "tst_editor_screen_state.moc"
