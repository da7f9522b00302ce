// Snapping of timeline times: the reach of 8 px at a zoom, the order that settles ties, inactive
// snapping, the excluded item and the captions item, negative times; and the sorted index against
// the plain scan over random reels and queries.

#include "app/editor/timeline/lane_geometry.h"
#include "app/editor/timeline/timeline_snap.h"
#include "tests/support/test_environment.h"

#include <QRandomGenerator>
#include <QtTest/QtTest>

#include <set>

using namespace cutloom;

// Lets a Qt Test data column carry an optional id, as the "exclude" column below does.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Takes a length, whereas item() below takes an end: placement("p2", 4000, 6000) and item("p2",
// 4000, 10000) cover the same stretch.
MainTrackPlacement placement(const QString& id, qint64 startMs, qint64 lengthMs) {
    MainTrackPlacement p;
    p.segment.id = id;
    p.startMs = startMs;
    p.lengthMs = lengthMs;
    return p;
}

// An item without an id stands for the captions item. Equal start and end are allowed and give a
// single snap point.
LaneItem item(std::optional<QString> id, qint64 startMs, qint64 endMs) {
    LaneItem i;
    i.id = std::move(id);
    i.startMs = startMs;
    i.endMs = endMs;
    return i;
}

// The other lane fields keep their defaults, since these tests describe a lane by its items alone.
TimelineLane laneOf(std::vector<LaneItem> items) {
    TimelineLane lane;
    lane.items = std::move(items);
    return lane;
}

// Holds the three arguments that the scan and the index both take, so that the two are always fed
// the same reel.
struct Scene {
    MainTrack track;
    std::vector<qint64> markers;
    std::vector<TimelineLane> lanes;
};

// Pieces p1 [0, 4000) and p2 [4000, 10000) on a main track 12000 ms long; markers at 7000 and
// 10200; lanes: v1 [1000, 3000], m [7100, 8000] and im [15000, 16000]; the captions item
// [20000, 22000]; the main lane's tiles of p1 and p2; two clips that share the id "dup".
Scene fixedScene() {
    Scene s;
    s.track.placements = {placement(QStringLiteral("p1"), 0, 4000), placement(QStringLiteral("p2"), 4000, 6000)};
    // Longer than the last placement's end at 10000, so the track's duration is a snap point of
    // its own at 12000.
    s.track.minLengthMs = 12000;
    // Each marker sits close to another point to allow ties: 7000 is 100 ms before the start of
    // "m", and 10200 is 200 ms after the end of "p2".
    s.markers = {7000, 10200};
    s.lanes = {laneOf({item(QStringLiteral("v1"), 1000, 3000), item(QStringLiteral("m"), 7100, 8000),
                       item(QStringLiteral("im"), 15000, 16000)}),
               laneOf({item(std::nullopt, 20000, 22000)}),
               laneOf({item(QStringLiteral("p1"), 0, 4000), item(QStringLiteral("p2"), 4000, 10000)}),
               laneOf({item(QStringLiteral("dup"), 25000, 26000), item(QStringLiteral("dup"), 27000, 28000)})};
    return s;
}

// Gives all the parameters of a query in one line, so that a failure among the random queries can
// be repeated by hand.
QString describe(qint64 t, const std::optional<QString>& exclude, const SnapInputs& in) {
    return QStringLiteral("t=%1 exclude=%2 playhead=%3 pps=%4 active=%5")
        .arg(t)
        .arg(exclude.value_or(QStringLiteral("(none)")))
        .arg(in.playheadMs)
        .arg(in.pixelsPerSecond)
        .arg(in.active);
}

}  // namespace

class TestTimelineSnap : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void threshold_data();
    void threshold();
    void snapping_data();
    void snapping();
    void emptyIndex();
    void indexAgreesWithScan_data();
    void indexAgreesWithScan();
};

// The reach is 8 px turned into milliseconds, 8 * 1000 / pps. At 60 px/s that is 133.3, which
// becomes 133.
void TestTimelineSnap::threshold_data() {
    QTest::addColumn<double>("pps");
    QTest::addColumn<qint64>("reach");
    QTest::newRow("100 px/s") << 100.0 << qint64(80);
    QTest::newRow("60 px/s") << 60.0 << qint64(133);
    QTest::newRow("1000 px/s") << 1000.0 << qint64(8);
    QTest::newRow("5 px/s") << 5.0 << qint64(1600);
}

void TestTimelineSnap::threshold() {
    QFETCH(double, pps);
    QFETCH(qint64, reach);
    QCOMPARE(snapThresholdMs(pps), reach);
    // A lone edge at 5000 pulls exactly the times within the reach.
    const std::vector<TimelineLane> lanes{laneOf({item(QStringLiteral("x"), 5000, 5000)})};
    // With an empty track, no markers and the playhead at 0, the one other point is 0. Even at 5
    // px/s the lowest time tried is 3399, far outside its reach of 1600.
    const SnapIndex index(MainTrack(), {}, lanes);
    const SnapInputs in{.playheadMs = 0, .pixelsPerSecond = pps, .active = true};
    // One time just outside and one exactly at the reach, on both sides. At 60 px/s these are
    // 4866, 4867, 5133 and 5134.
    for (const qint64 t : {5000 - reach - 1, 5000 - reach, 5000 + reach, 5000 + reach + 1}) {
        // The reach is inclusive: a distance equal to it still snaps.
        const qint64 expected = std::abs(t - 5000) <= reach ? 5000 : t;
        QCOMPARE(index.snapTime(t, std::nullopt, in), expected);
        QCOMPARE(snapTimeByScan(MainTrack(), {}, lanes, t, std::nullopt, in), expected);
    }
}

void TestTimelineSnap::snapping_data() {
    QTest::addColumn<qint64>("t");
    QTest::addColumn<std::optional<QString>>("exclude");
    QTest::addColumn<qint64>("playhead");
    QTest::addColumn<double>("pps");
    QTest::addColumn<bool>("active");
    QTest::addColumn<qint64>("expected");
    const std::optional<QString> none;
    const auto id = [](const char* s) { return std::optional<QString>(QString::fromLatin1(s)); };
    // It lies beyond the reach of the times tested with it, so the playhead cannot supply the
    // answer in those rows.
    const qint64 far = 90000;  // a playhead out of the way

    QTest::newRow("1080 snaps to the edge at 1000") << qint64(1080) << none << far << 100.0 << true << qint64(1000);
    QTest::newRow("1081 does not") << qint64(1081) << none << far << 100.0 << true << qint64(1081);
    QTest::newRow("920 snaps from below") << qint64(920) << none << far << 100.0 << true << qint64(1000);
    QTest::newRow("919 does not") << qint64(919) << none << far << 100.0 << true << qint64(919);
    // At 10 px/s the reach is 800 ms. 1000 is 700 away and 3000 is 1300 away, so just one of the
    // clip's edges qualifies.
    QTest::newRow("a wider reach when zoomed out") << qint64(1700) << none << far << 10.0 << true << qint64(1000);
    QTest::newRow("exactly on a point") << qint64(7000) << none << far << 60.0 << true << qint64(7000);
    // 7100 is 40 ms away and the marker at 7000 is 60 away. Distance decides first, and the order
    // of kinds matters only when distances are equal.
    QTest::newRow("the nearer point wins") << qint64(7060) << none << far << 60.0 << true << qint64(7100);

    // The playhead at 3100 and the clip's end at 3000 are both 50 ms away. The next row swaps
    // their sides, which shows that the kind of point settles the tie and not the direction.
    QTest::newRow("tie: playhead before an item edge") << qint64(3050) << none << qint64(3100) << 60.0 << true
                                                       << qint64(3100);
    QTest::newRow("tie: playhead below, item edge above") << qint64(975) << none << qint64(950) << 60.0 << true
                                                          << qint64(950);
    QTest::newRow("tie: 0 before the playhead") << qint64(50) << none << qint64(100) << 60.0 << true << qint64(0);
    QTest::newRow("tie: marker before an item edge") << qint64(7050) << none << far << 60.0 << true << qint64(7000);
    // 10000 and 10200 are both 100 ms from 10100, inside the reach of 133.
    QTest::newRow("tie: placement end before a marker") << qint64(10100) << none << far << 60.0 << true
                                                        << qint64(10000);
    // No placement or item ends at 12000, so this answer can come only from the track's minimum
    // length.
    QTest::newRow("duration is the minimum length") << qint64(12050) << none << far << 60.0 << true << qint64(12000);

    // Both the playhead, exactly here, and the edge at 1000 are within reach. The unchanged time
    // shows that the edge did not pull.
    QTest::newRow("inactive") << qint64(1010) << none << qint64(1010) << 60.0 << false << qint64(1010);
    QTest::newRow("inactive, negative") << qint64(-5) << none << far << 60.0 << false << qint64(-5);

    QTest::newRow("own edges excluded") << qint64(1010) << id("v1") << far << 60.0 << true << qint64(1010);
    QTest::newRow("another item's edges count") << qint64(1010) << id("m") << far << 60.0 << true << qint64(1000);
    QTest::newRow("a piece's edges still count") << qint64(3990) << id("p1") << far << 60.0 << true << qint64(4000);
    // The exclusion removes the edges of the lane's tile, but the main track's placement of the
    // same piece still ends at 10000 and pulls.
    QTest::newRow("piece tile edges excluded, placement kept") << qint64(9950) << id("p2") << far << 60.0 << true
                                                               << qint64(10000);
    // An absent exclusion matches the absent id of the captions item, so that item is left out
    // exactly when no id is given. The next two rows show that any id, even an unknown one, brings
    // its edges back.
    QTest::newRow("captions item left out without excludeId") << qint64(20050) << none << far << 60.0 << true
                                                              << qint64(20050);
    QTest::newRow("captions item counts with excludeId") << qint64(20050) << id("v1") << far << 60.0 << true
                                                         << qint64(20000);
    QTest::newRow("captions item counts with an unknown id") << qint64(21950) << id("zz") << far << 60.0 << true
                                                             << qint64(22000);
    // Two clips share this id and both lose their edges, so 27000 does not pull although it is 50
    // ms away.
    QTest::newRow("every clip of an excluded id") << qint64(27050) << id("dup") << far << 60.0 << true
                                                  << qint64(27050);
    QTest::newRow("shared id, not excluded") << qint64(27050) << none << far << 60.0 << true << qint64(27000);
    // The nearest edge, 7100, belongs to the excluded item. The search must go on to the marker 80
    // ms away instead of giving up.
    QTest::newRow("excluded edge passed over for a farther one") << qint64(7080) << id("m") << far << 60.0 << true
                                                                 << qint64(7000);
    // Without the exclusion the edge at 1000 would tie with the playhead at 1120, each 60 ms away.
    // With "v1" excluded, the playhead remains.
    QTest::newRow("excluded edges passed over above") << qint64(1060) << id("v1") << qint64(1120) << 60.0 << true
                                                      << qint64(1120);

    QTest::newRow("negative time within reach of 0") << qint64(-50) << none << far << 100.0 << true << qint64(0);
    QTest::newRow("negative time at the reach") << qint64(-80) << none << far << 100.0 << true << qint64(0);
    // Times below 0 are not clamped: one millisecond past the reach, the negative time comes back
    // unchanged.
    QTest::newRow("negative time beyond the reach") << qint64(-81) << none << far << 100.0 << true << qint64(-81);
}

// Scan and index are both checked against the written answer, so a mistake they share cannot pass
// here as it could in the random comparison.
void TestTimelineSnap::snapping() {
    QFETCH(qint64, t);
    QFETCH(std::optional<QString>, exclude);
    QFETCH(qint64, playhead);
    QFETCH(double, pps);
    QFETCH(bool, active);
    QFETCH(qint64, expected);
    const Scene s = fixedScene();
    const SnapInputs in{.playheadMs = playhead, .pixelsPerSecond = pps, .active = active};
    QCOMPARE(snapTimeByScan(s.track, s.markers, s.lanes, t, exclude, in), expected);
    QCOMPARE(SnapIndex(s.track, s.markers, s.lanes).snapTime(t, exclude, in), expected);
}

void TestTimelineSnap::emptyIndex() {
    // An empty reel still snaps to 0 and the playhead.
    const SnapIndex index;
    // At this zoom the reach is 80, so 70 goes to 0, 4930 goes to the playhead and 2500 is near
    // neither.
    const SnapInputs in{.playheadMs = 5000, .pixelsPerSecond = 100, .active = true};
    QCOMPARE(index.snapTime(70, std::nullopt, in), qint64(0));
    QCOMPARE(index.snapTime(4930, QStringLiteral("x"), in), qint64(5000));
    QCOMPARE(index.snapTime(2500, std::nullopt, in), qint64(2500));
}

// The seeds are fixed, so a failing row builds the same reel and the same queries again on the
// next run.
void TestTimelineSnap::indexAgreesWithScan_data() {
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("items");
    QTest::addColumn<bool>("onGrid");  // times on a 50 ms grid: many equal points and ties
    QTest::newRow("seed 1, 500 items, grid") << 1u << 500 << true;
    QTest::newRow("seed 2, 500 items") << 2u << 500 << false;
    QTest::newRow("seed 3, 120 items, grid") << 3u << 120 << true;
    QTest::newRow("seed 4, 40 items") << 4u << 40 << false;
    QTest::newRow("seed 5, 300 items, grid") << 5u << 300 << true;
    QTest::newRow("seed 6, no items") << 6u << 0 << false;
}

// Builds a random reel, then asks the scan and the index the same 4000 questions. The scan serves
// as the reference, and the random values are drawn in a fixed order, so adding a draw changes the
// whole case.
void TestTimelineSnap::indexAgreesWithScan() {
    QFETCH(quint32, seed);
    QFETCH(int, items);
    QFETCH(bool, onGrid);
    QRandomGenerator rng(seed);
    // Draws from 0 up to and including the limit. On the grid the value is rounded down, so 1234
    // becomes 1200.
    const auto time = [&](qint64 upTo) {
        const qint64 t = rng.bounded(upTo + 1);
        return onGrid ? t / 50 * 50 : t;
    };

    // The main track: pieces one after another with an occasional gap, and sometimes a longer
    // minimum length.
    Scene s;
    qint64 end = 0;
    const int pieces = int(rng.bounded(40));
    for (int i = 0; i < pieces; ++i) {
        // About one piece in four gets a gap before it. The others start where the previous one
        // ended, which makes two placements share a point.
        const qint64 gap = rng.bounded(4) == 0 ? time(2000) : 0;
        const qint64 length = std::max<qint64>(300, time(5000));
        s.track.placements.push_back(placement(QStringLiteral("p%1").arg(i), end + gap, length));
        end += gap + length;
    }
    // In about half of the cases the minimum length reaches or passes the last piece's end.
    // Otherwise it is 0 and the pieces decide the duration.
    s.track.minLengthMs = rng.bounded(2) ? end + time(3000) : 0;
    // A reel with few or no pieces still gets 30 seconds over which its markers and items can
    // spread.
    const qint64 span = std::max<qint64>(end, 30000);
    for (int i = int(rng.bounded(30)); i > 0; --i) s.markers.push_back(time(span));

    // Lanes: ids from a small pool (so some repeat), a few items without id; the main lane's tiles.
    std::vector<QString> ids;
    const int laneCount = 1 + int(rng.bounded(8));
    s.lanes.resize(std::size_t(laneCount));
    for (int i = 0; i < items; ++i) {
        std::optional<QString> id;
        // For 500 items the pool has 251 ids, so shared ids are common. About one item in fifty
        // has none, like the captions item.
        if (rng.bounded(50) != 0) id = QStringLiteral("c%1").arg(rng.bounded(items / 2 + 1));
        const qint64 start = time(span);
        // About one item in twenty has no length, so its two edges are the same point.
        const qint64 finish = rng.bounded(20) == 0 ? start : start + time(4000);
        s.lanes[rng.bounded(laneCount)].items.push_back(item(id, start, finish));
        if (id) ids.push_back(*id);
    }
    TimelineLane main;
    main.isMain = true;
    for (const MainTrackPlacement& p : s.track.placements) {
        main.items.push_back(item(p.segment.id, p.startMs, p.endMs()));
        ids.push_back(p.segment.id);
    }
    // The main lane goes in at a random position, from first to last, so that neither method can
    // count on finding it in one place.
    s.lanes.insert(s.lanes.begin() + rng.bounded(laneCount + 1), main);

    // Every point of the reel, to aim queries near them.
    std::vector<qint64> points{0, s.track.durationMs()};
    points.insert(points.end(), s.markers.begin(), s.markers.end());
    for (const TimelineLane& lane : s.lanes) {
        for (const LaneItem& i : lane.items) {
            points.push_back(i.startMs);
            points.push_back(i.endMs);
        }
    }

    // One index answers all the queries of the row, so it must give correct answers without
    // depending on earlier queries.
    const SnapIndex index(s.track, s.markers, s.lanes);
    // The reach runs from 2000 ms at the first zoom down to 8 ms at the last.
    const double zooms[] = {4, 20, 37.5, 60, 100, 333.3, 1000};
    const int queries = 4000;
    int moved = 0;
    int kept = 0;
    for (int q = 0; q < queries; ++q) {
        SnapInputs in;
        in.pixelsPerSecond = zooms[rng.bounded(int(std::size(zooms)))];
        in.active = rng.bounded(25) != 0;
        // A third of the playheads lie exactly on a point, which creates equal positions of
        // different kinds.
        in.playheadMs = rng.bounded(3) == 0 ? points[rng.bounded(int(points.size()))] : time(span);
        const qint64 reach = snapThresholdMs(in.pixelsPerSecond);
        qint64 t = 0;
        switch (rng.bounded(4)) {
        case 0: t = qint64(rng.bounded(span + 4000)) - 2000; break;
        // The offset runs from -reach - 2 to reach + 2, so both sides of the limit are hit.
        case 1: t = points[rng.bounded(int(points.size()))] + qint64(rng.bounded(2 * reach + 5)) - reach - 2; break;
        case 2: t = points[rng.bounded(int(points.size()))] + (rng.bounded(2) ? 25 : -25); break;  // grid midpoints
        // Exactly at the limit, where the reach must still count.
        default: t = points[rng.bounded(int(points.size()))] + (rng.bounded(2) ? reach : -reach); break;
        }
        std::optional<QString> exclude;
        switch (rng.bounded(10)) {
        case 0: case 1: case 2: break;  // none: the items without id are left out
        case 3: exclude = QStringLiteral("unknown"); break;
        default:
            if (!ids.empty()) exclude = ids[rng.bounded(int(ids.size()))];
            break;
        }

        const qint64 scanned = snapTimeByScan(s.track, s.markers, s.lanes, t, exclude, in);
        const qint64 indexed = index.snapTime(t, exclude, in);
        // An explicit failure is used in place of a plain comparison so that the message can name
        // the query. It also ends the row at the first disagreement.
        if (scanned != indexed) {
            QFAIL(qPrintable(QStringLiteral("query %1 (%2): scan %3, index %4")
                                 .arg(q)
                                 .arg(describe(t, exclude, in))
                                 .arg(scanned)
                                 .arg(indexed)));
        }
        // "Kept" covers inactive queries, times out of reach and times already on a point.
        ++(scanned == t ? kept : moved);
    }
    // The queries exercised both outcomes.
    QVERIFY2(moved > queries / 4, qPrintable(QString::number(moved)));
    QVERIFY2(kept > queries / 50, qPrintable(QString::number(kept)));
}

CUTLOOM_TEST_MAIN(TestTimelineSnap)
#include "tst_timeline_snap.moc"
