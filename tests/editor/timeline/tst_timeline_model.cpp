// The timeline's cache of lanes, geometry and snapping index over a controller on a real temporary
// database: which changes rebuild it (a commit, an undo, other caption lines or assets, the
// magnet, the linkage) and which do not (the selection, the marks, asking again), that what it
// holds is what a fresh build gives, and that a rebuild after an edit keeps the lanes the edit left
// alone.

#include "app/editor/timeline/timeline_model.h"
#include "app/l10n/localizations.h"
#include "tests/editor/edits/cut_builders.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Each call allocates new caption lines and assets. The model tells inputs apart by these pointers
// rather than by content, so a test that expects a cached answer must make one value and pass it
// to both reads.
LaneInputs someInputs() {
    auto lines = std::make_shared<std::vector<CaptionLine>>();
    CaptionLine l;
    l.words.push_back(CaptionWord{300, 900, QStringLiteral("hi"), 0});
    lines->push_back(l);
    auto assets = std::make_shared<QHash<QString, MediaAsset>>();
    assets->insert(QStringLiteral("a1"), MediaAsset{.id = QStringLiteral("a1"), .localPath = QStringLiteral("/m/a1")});
    return {.captionLines = lines, .assets = assets};
}

ReelDocument document() {
    ReelDocument d;
    d.tracks = everyTrack();
    d.captions.enabled = true;
    d.videos = {videoClip(QStringLiteral("v"), 500, 2000)};
    d.beatMarkers = {2600};
    return d;
}

}  // namespace

class TestTimelineModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every data row, so each row starts with English texts whatever ran
    // before it.
    void init() { setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("en"))); }
    void rebuilds_data();
    void rebuilds();
    void holdsAFreshBuild();
    void rebuildKeepsWhatTheEditLeft_data();
    void rebuildKeepsWhatTheEditLeft();
};

void TestTimelineModel::rebuilds_data() {
    QTest::addColumn<QString>("change");
    // The total count after the second read: 1 means the cache answered it, 2 means the change
    // forced one more build.
    QTest::addColumn<int>("builds");
    QTest::newRow("nothing") << "" << 1;
    QTest::newRow("selection") << "select" << 1;
    QTest::newRow("marks") << "marks" << 1;
    // The wrapper is new but holds the same two pointers, so it must count as unchanged.
    QTest::newRow("same inputs, new LaneInputs value") << "copy inputs" << 1;
    QTest::newRow("commit") << "commit" << 2;
    QTest::newRow("undo") << "undo" << 2;
    QTest::newRow("other caption lines") << "lines" << 2;
    QTest::newRow("other assets") << "assets" << 2;
    QTest::newRow("no assets any more") << "drop assets" << 2;
    QTest::newRow("main magnet") << "magnet" << 2;
    QTest::newRow("linkage") << "linkage" << 2;
}

void TestTimelineModel::rebuilds() {
    QFETCH(QString, change);
    QFETCH(int, builds);
    EditorFixture fixture;
    EditorController& c = fixture.open(draftOf({piece(QStringLiteral("p1"), 0, 3000)}), document());
    // The undo row needs something to undo. It is committed before the model's first build, so the
    // undo itself is the sole change between the two reads.
    if (change == QLatin1String("undo")) {
        c.commitFromDocument(c.document().copyWith({.beatMarkers = std::vector<qint64>{100}}));
    }
    TimelineModel model;
    LaneInputs inputs = someInputs();
    // Kept as an address, so that the rows expecting no rebuild can check that the second read
    // returns the same object and not an equal one.
    const TimelineModel::Built* first = &model.get(c, inputs);
    QCOMPARE(model.builds(), 1);

    if (change == QLatin1String("select")) c.select(SelectionRef::item(SelectionKind::video, QStringLiteral("v")));
    if (change == QLatin1String("marks")) c.setInMark(700);
    if (change == QLatin1String("commit")) {
        // An edit works on a copy and goes back through a commit. The start moves from 500 to 800,
        // so the lanes really differ.
        ReelDocument d = c.document();
        d.videos[0].startMs = 800;
        c.commitFromDocument(d);
    }
    if (change == QLatin1String("undo")) c.undo();
    if (change == QLatin1String("lines")) {
        inputs.captionLines = std::make_shared<std::vector<CaptionLine>>(*inputs.captionLines);  // equal, not the same
    }
    if (change == QLatin1String("assets")) inputs.assets = std::make_shared<QHash<QString, MediaAsset>>();
    // A null pointer is a valid input here: the second read and the fresh build below both receive
    // it.
    if (change == QLatin1String("drop assets")) inputs.assets.reset();
    if (change == QLatin1String("copy inputs")) inputs = LaneInputs{inputs.captionLines, inputs.assets};
    // Passing the controller's current linkage back leaves the magnet as the one preference this
    // row changes.
    if (change == QLatin1String("magnet")) c.adoptPreferences(false, c.linkage());
    if (change == QLatin1String("linkage")) c.setLinkage(false);

    const TimelineModel::Built& second = model.get(c, inputs);
    QCOMPARE(model.builds(), builds);
    if (builds == 1) QCOMPARE(&second, first);  // the very same lanes, not a copy
    // Asking again never builds again.
    model.get(c, inputs);
    QCOMPARE(model.builds(), builds);
    // The count alone would pass a cache that rebuilt at the right moment from the wrong data, so
    // the lanes are also compared with ones built directly from the controller and the same
    // inputs.
    QCOMPARE(second.lanes, buildLanes(c, inputs));
    QVERIFY2(fixture.problems().isEmpty(), qPrintable(fixture.problems().join(QStringLiteral("; "))));
}

// The first read fills the cache before the commit, so the second one has to replace existing
// content. Lanes, geometry and snapping are then each compared with a result that does not come
// from the model.
void TestTimelineModel::holdsAFreshBuild() {
    EditorFixture fixture;
    EditorController& c = fixture.open(draftOf({piece(QStringLiteral("p1"), 0, 3000)}), document());
    TimelineModel model;
    // The same inputs serve both reads, so the commit is the one cause of the second build.
    const LaneInputs inputs = someInputs();
    model.get(c, inputs);

    // After a commit that adds a lane the cache shows it, with its geometry and snap points.
    ReelDocument d = c.document();
    d.tracks.push_back(track(QStringLiteral("v2"), TrackKind::video));
    // This text lies behind the single piece, which ends at 3000, so its edges at 4100 and 5200
    // are snap points that nothing else supplies.
    d.texts = {textClip(QStringLiteral("t"), 4100, 5200)};
    c.commitFromDocument(d);
    const TimelineModel::Built& built = model.get(c, inputs);
    QCOMPARE(model.builds(), 2);

    const std::vector<TimelineLane> fresh = buildLanes(c, inputs);
    QCOMPARE(built.lanes, fresh);
    // The track pushed last becomes the front lane.
    QCOMPARE(built.lanes.front().trackId(), QStringLiteral("v2"));
    QVERIFY(built.geometry == LaneGeometry(fresh));
    // The terms add up to 374: 22 + 180 + 36 + 52 + 36 + 48. Writing the last one as 48.0 makes
    // the whole sum a double, because QCOMPARE needs both sides to have the same type.
    QCOMPARE(built.geometry.contentHeight(), 22 + 5 * 36 + 36 /* captions */ + 52 + 36 /* audio */ + 48.0);
    // At 100 px/s the reach is 80 ms. So -40 is pulled to 0, 2990 to the piece's end at 3000, and
    // 5190 to the text's end at 5200 unless the text is excluded, while 7000 is near nothing and
    // stays.
    for (const qint64 t : {-40, 60, 480, 1010, 2550, 2990, 4150, 5190, 7000}) {
        for (const std::optional<QString>& exclude : {std::optional<QString>(), std::optional<QString>("t")}) {
            const SnapInputs in{.playheadMs = 1500, .pixelsPerSecond = 100, .active = true};
            // The index inside the cache must agree with a plain scan over the fresh lanes, which
            // would expose edges left over from before the commit.
            QCOMPARE(built.snap.snapTime(t, exclude, in),
                     snapTimeByScan(c.mainTrack(), c.document().beatMarkers, fresh, t, exclude, in));
        }
    }
    // The new text's edges are among the points: 4150 snaps onto its start.
    QCOMPARE(built.snap.snapTime(4150, std::nullopt, SnapInputs{.playheadMs = 0, .pixelsPerSecond = 100}), qint64(4100));
    QVERIFY2(fixture.problems().isEmpty(), qPrintable(fixture.problems().join(QStringLiteral("; "))));
}

namespace {

// Two pieces, and clips on every kind of track: two videos on "v1", one on "v2", a sticker, two
// texts, a sound and an effect.
ReelDocument busyDocument() {
    ReelDocument d;
    d.tracks = everyTrack();
    d.tracks.push_back(track(QStringLiteral("v2"), TrackKind::video));
    // The clip is built like the other videos and then given its own track id, which puts it on
    // "v2" as that lane's one clip.
    VideoClip other = videoClip(QStringLiteral("vc"), 4000, 1000);
    other.trackId = QStringLiteral("v2");
    d.videos = {videoClip(QStringLiteral("va"), 0, 1000), videoClip(QStringLiteral("vb"), 2000, 1000), other};
    d.images = {imageClip(QStringLiteral("ia"), 500, 1500)};
    d.texts = {textClip(QStringLiteral("ta"), 0, 1200), textClip(QStringLiteral("tb"), 3000, 3600)};
    d.audio = {audioClip(QStringLiteral("aa"), 100, 2500)};
    d.effects = {effectClip(QStringLiteral("ea"), 1000, 700)};
    d.beatMarkers = {2600};
    return d;
}

// The lane's track id, "__main__" on the main lane, "captions" on the captions lane.
QString laneName(const TimelineLane& lane) {
    return lane.trackId().value_or(QStringLiteral("captions"));
}

}  // namespace

// Each row lists the lanes whose stamp must change. A lane that is not listed must keep its stamp,
// so a row fails when the rebuild renews too much as well as when it renews too little.
void TestTimelineModel::rebuildKeepsWhatTheEditLeft_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QStringList>("changed");  // the lanes that get other items
    const auto lanes = [](std::initializer_list<const char*> names) {
        QStringList out;
        for (const char* n : names) out << QString::fromLatin1(n);
        return out;
    };
    QTest::newRow("a video moved along its lane") << "move" << lanes({"v1"});
    QTest::newRow("a video moved onto another lane") << "to v2" << lanes({"v1", "v2"});
    // "vc" goes to "v1". The emptied "v2" still has a lane, and losing its last item counts as a
    // change.
    QTest::newRow("the only clip leaves its lane") << "empty v2" << lanes({"v1", "v2"});
    // The new clip starts at 6000 but is put first in the document's list, so the list position of
    // the other videos shifts while their times stay.
    QTest::newRow("a clip inserted before the others") << "insert" << lanes({"v1"});
    QTest::newRow("the first clip removed") << "remove" << lanes({"v1"});
    QTest::newRow("a text split in two") << "split text" << lanes({"t1"});
    QTest::newRow("undo of a move onto another lane") << "undo" << lanes({"v1", "v2"});
    QTest::newRow("the sticker track becomes a video track") << "kind" << lanes({"s1"});
    QTest::newRow("a piece split") << "split piece" << lanes({"__main__"});
    QTest::newRow("the pieces' sound muted") << "mute" << lanes({"__main__"});
    QTest::newRow("a sound moved past the reel's end") << "lengthen" << lanes({"au1"});
    // No lane changes, yet the model still builds again, because the snapping has to learn the new
    // marker.
    QTest::newRow("a marker added") << "marker" << lanes({});
    // Same places and count, another id: the lane's snapping must not keep the old ids.
    QTest::newRow("a clip renamed in its place") << "rename" << lanes({"v1"});
}

// Records the stamp of each lane by name, makes one edit, reads the model again and compares.
// Names serve as keys so that the comparison does not rest on lane positions.
void TestTimelineModel::rebuildKeepsWhatTheEditLeft() {
    QFETCH(QString, edit);
    QFETCH(QStringList, changed);
    EditorFixture fixture;
    EditorController& c =
        fixture.open(draftOf({piece(QStringLiteral("p1"), 0, 3000), piece(QStringLiteral("p2"), 5000, 8000)}),
                     busyDocument());
    // The preferences are set before the first read, since a change of the magnet or the linkage
    // would itself cause a rebuild and spoil the count.
    c.adoptPreferences(false, true);
    TimelineModel model;
    const LaneInputs inputs = someInputs();
    // The move is made before the stamps are taken, so they describe the moved state and the undo
    // is the only difference seen later.
    if (edit == QLatin1String("undo")) QVERIFY(c.moveItem(QStringLiteral("vb"), std::nullopt, 2000, QStringLiteral("v2")));
    QHash<QString, quint64> before;
    {
        // The scope ends the use of this reference before the edit. stamps[i] belongs to lanes[i],
        // so both are read with one index.
        const TimelineModel::Built& b = model.get(c, inputs);
        for (std::size_t i = 0; i < b.lanes.size(); ++i) before.insert(laneName(b.lanes[i]), b.stamps[i]);
    }

    // The rows that edit the document directly change this copy and commit it. The others call the
    // controller's own operations and leave it unused.
    ReelDocument d = c.document();
    if (edit == QLatin1String("move")) QVERIFY(c.moveItem(QStringLiteral("vb"), std::nullopt, 2400));
    if (edit == QLatin1String("to v2")) QVERIFY(c.moveItem(QStringLiteral("vb"), std::nullopt, 2000, QStringLiteral("v2")));
    if (edit == QLatin1String("empty v2")) QVERIFY(c.moveItem(QStringLiteral("vc"), std::nullopt, 4000, QStringLiteral("v1")));
    if (edit == QLatin1String("insert")) {
        d.videos.insert(d.videos.begin(), videoClip(QStringLiteral("vn"), 6000, 500));
        c.commitFromDocument(d);
    }
    if (edit == QLatin1String("remove")) {
        d.videos.erase(d.videos.begin());
        c.commitFromDocument(d);
    }
    // The split at 600 falls inside the text's 0 to 1200. The second half gets a known id so that
    // the snapping queries below can exclude it.
    if (edit == QLatin1String("split text")) QVERIFY(c.splitItem(QStringLiteral("ta"), 600, QStringLiteral("ta2")));
    if (edit == QLatin1String("undo")) c.undo();
    if (edit == QLatin1String("kind")) {
        d.tracks[1].kind = TrackKind::video;
        c.commitFromDocument(d);
    }
    if (edit == QLatin1String("split piece")) {
        // "p1" and "p1b" together cover the same 0 to 3000 as the old piece.
        c.commitReel(draftOf({piece(QStringLiteral("p1"), 0, 1000), piece(QStringLiteral("p1b"), 1000, 3000),
                              piece(QStringLiteral("p2"), 5000, 8000)}));
    }
    if (edit == QLatin1String("mute")) {
        d.mix.muteSources = true;
        c.commitFromDocument(d);
    }
    if (edit == QLatin1String("lengthen")) QVERIFY(c.moveItem(QStringLiteral("aa"), std::nullopt, 9000));
    if (edit == QLatin1String("marker")) QCOMPARE(c.addBeatMarkers({4700}), 1);
    if (edit == QLatin1String("rename")) {
        // The clip keeps its place in the list and its times. Excluding "vz" must now leave out
        // its edges, and excluding "vb" must leave out nothing.
        for (VideoClip& v : d.videos) {
            if (v.id == QLatin1String("vb")) v.id = QStringLiteral("vz");
        }
        c.commitFromDocument(d);
    }

    const TimelineModel::Built& built = model.get(c, inputs);
    QCOMPARE(model.builds(), 2);
    // What it holds is what a build from nothing gives.
    const std::vector<TimelineLane> fresh = buildLanes(c, inputs);
    QCOMPARE(built.lanes, fresh);
    QVERIFY(built.geometry == LaneGeometry(fresh));
    // The range starts below 0 and runs past 9000, where the "lengthen" row puts the sound. That
    // makes 279 times, each tried with 7 exclusions.
    for (qint64 t = -50; t <= 9700; t += 35) {
        // The empty string stands for no exclusion. "nobody" matches no item, and some of the
        // other ids exist only after certain edits.
        for (const char* exclude : {"", "vb", "vz", "aa", "ta2", "p1", "nobody"}) {
            const std::optional<QString> id =
                *exclude ? std::optional<QString>(QString::fromLatin1(exclude)) : std::optional<QString>();
            const SnapInputs in{.playheadMs = 1500, .pixelsPerSecond = 100, .active = true};
            QCOMPARE(built.snap.snapTime(t, id, in),
                     snapTimeByScan(c.mainTrack(), c.document().beatMarkers, fresh, t, id, in));
        }
    }
    // Only the lanes the edit changed got new stamps.
    QCOMPARE(built.stamps.size(), built.lanes.size());
    for (std::size_t i = 0; i < built.lanes.size(); ++i) {
        const QString name = laneName(built.lanes[i]);
        // A name that was not recorded would read as stamp 0 from the hash and pass for a changed
        // lane, so its presence is checked first.
        QVERIFY2(before.contains(name), qPrintable(name));
        // The check works in both directions. In the "move" row the stamp of "v1" must differ,
        // while that of "v2" must be equal.
        QVERIFY2((before.value(name) != built.stamps[i]) == changed.contains(name), qPrintable(name));
    }
    QVERIFY2(fixture.problems().isEmpty(), qPrintable(fixture.problems().join(QStringLiteral("; "))));
}

CUTLOOM_TEST_MAIN(TestTimelineModel)
#include "tst_timeline_model.moc"
