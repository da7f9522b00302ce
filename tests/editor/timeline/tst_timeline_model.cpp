// The timeline's cache of lanes, geometry and snapping index over a controller on a real temporary
// database: which changes rebuild it (a commit, an undo, other caption lines or assets, the
// magnet, the linkage) and which do not (the selection, the marks, asking again), and that what it
// holds is what a fresh build gives.

#include "app/editor/timeline/timeline_model.h"
#include "app/l10n/localizations.h"
#include "tests/editor/edits/cut_builders.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

namespace {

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
    void init() { setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("en"))); }
    void rebuilds_data();
    void rebuilds();
    void holdsAFreshBuild();
};

void TestTimelineModel::rebuilds_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("builds");
    QTest::newRow("nothing") << "" << 1;
    QTest::newRow("selection") << "select" << 1;
    QTest::newRow("marks") << "marks" << 1;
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
    if (change == QLatin1String("undo")) {
        c.commitFromDocument(c.document().copyWith({.beatMarkers = std::vector<qint64>{100}}));
    }
    TimelineModel model;
    LaneInputs inputs = someInputs();
    const TimelineModel::Built* first = &model.get(c, inputs);
    QCOMPARE(model.builds(), 1);

    if (change == QLatin1String("select")) c.select(SelectionRef::item(SelectionKind::video, QStringLiteral("v")));
    if (change == QLatin1String("marks")) c.setInMark(700);
    if (change == QLatin1String("commit")) {
        ReelDocument d = c.document();
        d.videos[0].startMs = 800;
        c.commitFromDocument(d);
    }
    if (change == QLatin1String("undo")) c.undo();
    if (change == QLatin1String("lines")) {
        inputs.captionLines = std::make_shared<std::vector<CaptionLine>>(*inputs.captionLines);  // equal, not the same
    }
    if (change == QLatin1String("assets")) inputs.assets = std::make_shared<QHash<QString, MediaAsset>>();
    if (change == QLatin1String("drop assets")) inputs.assets.reset();
    if (change == QLatin1String("copy inputs")) inputs = LaneInputs{inputs.captionLines, inputs.assets};
    if (change == QLatin1String("magnet")) c.adoptPreferences(false, c.linkage());
    if (change == QLatin1String("linkage")) c.setLinkage(false);

    const TimelineModel::Built& second = model.get(c, inputs);
    QCOMPARE(model.builds(), builds);
    if (builds == 1) QCOMPARE(&second, first);  // the very same lanes, not a copy
    // Asking again never builds again.
    model.get(c, inputs);
    QCOMPARE(model.builds(), builds);
    QCOMPARE(second.lanes, buildLanes(c, inputs));
    QVERIFY2(fixture.problems().isEmpty(), qPrintable(fixture.problems().join(QStringLiteral("; "))));
}

void TestTimelineModel::holdsAFreshBuild() {
    EditorFixture fixture;
    EditorController& c = fixture.open(draftOf({piece(QStringLiteral("p1"), 0, 3000)}), document());
    TimelineModel model;
    const LaneInputs inputs = someInputs();
    model.get(c, inputs);

    // After a commit that adds a lane the cache shows it, with its geometry and snap points.
    ReelDocument d = c.document();
    d.tracks.push_back(track(QStringLiteral("v2"), TrackKind::video));
    d.texts = {textClip(QStringLiteral("t"), 4100, 5200)};
    c.commitFromDocument(d);
    const TimelineModel::Built& built = model.get(c, inputs);
    QCOMPARE(model.builds(), 2);

    const std::vector<TimelineLane> fresh = buildLanes(c, inputs);
    QCOMPARE(built.lanes, fresh);
    QCOMPARE(built.lanes.front().trackId(), QStringLiteral("v2"));
    QVERIFY(built.geometry == LaneGeometry(fresh));
    QCOMPARE(built.geometry.contentHeight(), 22 + 5 * 36 + 36 /* captions */ + 52 + 36 /* audio */ + 48.0);
    for (const qint64 t : {-40, 60, 480, 1010, 2550, 2990, 4150, 5190, 7000}) {
        for (const std::optional<QString>& exclude : {std::optional<QString>(), std::optional<QString>("t")}) {
            const SnapInputs in{.playheadMs = 1500, .pixelsPerSecond = 100, .active = true};
            QCOMPARE(built.snap.snapTime(t, exclude, in),
                     snapTimeByScan(c.mainTrack(), c.document().beatMarkers, fresh, t, exclude, in));
        }
    }
    // The new text's edges are among the points: 4150 snaps onto its start.
    QCOMPARE(built.snap.snapTime(4150, std::nullopt, SnapInputs{.playheadMs = 0, .pixelsPerSecond = 100}), qint64(4100));
    QVERIFY2(fixture.problems().isEmpty(), qPrintable(fixture.problems().join(QStringLiteral("; "))));
}

CUTLOOM_TEST_MAIN(TestTimelineModel)
#include "tst_timeline_model.moc"
