// The main track: placement starts, lengths after speed, curve and hold, transition overlaps, gaps
// and the reel's duration.

#include "app/render/main_track.h"
#include "tests/support/test_environment.h"

using namespace cutloom;

namespace {
// Builds small drafts and documents, passes them to MainTrack::build() and reads back the
// placements and the track's totals. A segment says which part of an asset plays; speed, hold,
// transition and gap come from the document, looked up by segment id, so the ids in both must
// agree. The helpers here fill in only what a test needs, and each test builds its own track.
// Times are whole milliseconds.
ReelSegment seg(const char* id, qint64 s, qint64 e, SegmentType type = SegmentType::clip) {
    return ReelSegment{QString::fromLatin1(id), QStringLiteral("asset"), type, s, e};
}
ReelDraft draftOf(std::vector<ReelSegment> segments) {
    ReelDraft d;
    d.segments = std::move(segments);
    return d;
}
// A transition belongs to the later piece of a pair: it describes how that piece comes in over the
// one before it.
SourceAdjustments transition(TransitionType t, qint64 ms) {
    SourceAdjustments a;
    a.transition = t;
    a.transitionMs = ms;
    return a;
}
}  // namespace

class TestMainTrack : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void empty();
    void layout_data();
    void layout();
    void speedClampAndCurve();
    void layerContentExtends();
    void hookFirst();
};

// Nothing to place must still give a usable track, with 0 for both ends instead of a read from an
// empty list.
void TestMainTrack::empty() {
    const MainTrack t = MainTrack::build(ReelDraft{}, ReelDocument{});
    QVERIFY(t.placements.empty());
    QCOMPARE(t.placedEndMs(), qint64(0));
    QCOMPARE(t.durationMs(), qint64(0));
    QVERIFY(!t.hasTransitions());
}

void TestMainTrack::layout_data() {
    QTest::addColumn<qint64>("trMs");
    QTest::addColumn<qint64>("gapMs");
    // The enum travels as a plain int and is cast back to TransitionType in layout().
    QTest::addColumn<int>("type");
    QTest::addColumn<qint64>("secondStart");
    QTest::addColumn<qint64>("overlap");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<bool>("transitions");
    // The pieces last 10000 and 3000 ms. An overlap of 400 pulls the second start back to 9600,
    // and the end follows to 12600.
    QTest::newRow("fade 400") << qint64(400) << qint64(0) << int(TransitionType::fade) << qint64(9600) << qint64(400) << qint64(12600) << true;
    // The overlap may take at most half of the shorter piece, 3000 / 2 = 1500, so the second piece
    // starts at 8500.
    QTest::newRow("fade 2000 limited by half") << qint64(2000) << qint64(0) << int(TransitionType::fade) << qint64(8500) << qint64(1500) << qint64(11500) << true;
    // With a gap the pieces don't touch, so there is nothing to blend: the start is 10000 + 500
    // and the overlap is 0.
    QTest::newRow("gap cancels transition") << qint64(400) << qint64(500) << int(TransitionType::fade) << qint64(10500) << qint64(0) << qint64(13500) << false;
    QTest::newRow("cut") << qint64(400) << qint64(0) << int(TransitionType::cut) << qint64(10000) << qint64(0) << qint64(13000) << false;
    // A real transition type with no length must behave like a cut, also for hasTransitions().
    QTest::newRow("zero duration") << qint64(0) << qint64(0) << int(TransitionType::wipeUp) << qint64(10000) << qint64(0) << qint64(13000) << false;
}

void TestMainTrack::layout() {
    QFETCH(qint64, trMs);
    QFETCH(qint64, gapMs);
    QFETCH(int, type);
    QFETCH(qint64, secondStart);
    QFETCH(qint64, overlap);
    QFETCH(qint64, end);
    QFETCH(bool, transitions);
    ReelDocument doc;
    SourceAdjustments first = transition(TransitionType::fade, 400);  // the first piece's transition never counts
    doc.sourceAdjustments = {{QStringLiteral("a"), first}, {QStringLiteral("b"), transition(TransitionType(type), trMs)}};
    // Rows without a gap leave the list empty, so they also cover a segment that has no entry.
    if (gapMs) doc.gaps = {{QStringLiteral("b"), gapMs}};
    // The second piece is cut from 20000..23000 of its asset. Only the length of that range may
    // matter for the layout, not where it lies.
    const MainTrack t = MainTrack::build(draftOf({seg("a", 0, 10000), seg("b", 20000, 23000)}), doc);
    QCOMPARE(t.placements.size(), std::size_t(2));
    QCOMPARE(t.placements[0].overlapMs, qint64(0));
    QCOMPARE(t.placements[1].startMs, secondStart);
    QCOMPARE(t.placements[1].overlapMs, overlap);
    QCOMPARE(t.placements[1].leadInGapMs, gapMs);
    QCOMPARE(t.placedEndMs(), end);
    // No layers are present here, so the reel ends with its last piece.
    QCOMPARE(t.durationMs(), end);
    QCOMPARE(t.hasTransitions(), transitions);
}

void TestMainTrack::speedClampAndCurve() {
    ReelDocument doc;
    SourceAdjustments fast;
    fast.speed = 8;
    SourceAdjustments slow;
    slow.speed = 0.1;
    SourceAdjustments three;
    three.speed = 3;
    // A copy of the speed 3 case, so the two lengths can differ only by the hold.
    SourceAdjustments held = three;
    held.holdMs = 1000;
    SourceAdjustments ramp;
    ramp.speedCurve = SpeedCurve::flashIn;
    doc.sourceAdjustments = {{"fast", fast}, {"slow", slow}, {"three", three}, {"held", held}, {"ramp", ramp}};
    const MainTrack t = MainTrack::build(
        draftOf({seg("fast", 0, 4000), seg("slow", 0, 1000), seg("three", 0, 5000), seg("held", 0, 5000), seg("ramp", 0, 4800)}), doc);
    // Speed is limited to 0.25..4, and the placement carries the limited value: 4000 / 4 = 1000
    // here, and 1000 / 0.25 = 4000 for the slow piece.
    QCOMPARE(t.placements[0].lengthMs, qint64(1000));
    QCOMPARE(t.placements[0].adjustments.speed, 4.0);
    QCOMPARE(t.placements[1].lengthMs, qint64(4000));
    QCOMPARE(t.placements[1].adjustments.speed, 0.25);
    // 5000 / 3 = 1666.67 is rounded, not cut off.
    QCOMPARE(t.placements[2].lengthMs, qint64(1667));
    // The hold is added after the speed is applied: 1667 + 1000. Dividing it by 3 as well would
    // give 2000.
    QCOMPARE(t.placements[3].lengthMs, qint64(2667));
    QCOMPARE(doc.sourceAdjustments[2].second.speed, 3.0);
    // flashIn: factor 4 at the start falling to 1 at the middle, 1 after: shorter than the span.
    QVERIFY(t.placements[4].lengthMs < 4800);
    // The second half runs at factor 1 and takes 2400 ms by itself; the first half adds to that.
    QVERIFY(t.placements[4].lengthMs > 2400);
}

void TestMainTrack::layerContentExtends() {
    ReelDocument doc;
    TextClip text;
    text.id = QStringLiteral("t");
    text.endMs = 20000;
    // Ends later than the visible text but is disabled. If it counted, the reel would last 30000.
    TextClip hidden = text;
    hidden.id = QStringLiteral("h");
    hidden.endMs = 30000;
    hidden.disabled = true;
    doc.texts = {text, hidden};
    SourceAdjustments fade = transition(TransitionType::fade, 400);
    doc.sourceAdjustments = {{"b", fade}};
    const MainTrack t = MainTrack::build(draftOf({seg("a", 0, 10000), seg("b", 0, 3000)}), doc);
    // Layers don't move the pieces: 10000 + 3000 - 400 is still 12600. The text only raises the
    // minimum length, and the duration is the larger of the two.
    QCOMPARE(t.placedEndMs(), qint64(12600));
    QCOMPARE(t.minLengthMs, qint64(20000));
    QCOMPARE(t.durationMs(), qint64(20000));
}

void TestMainTrack::hookFirst() {
    const MainTrack t = MainTrack::build(
        draftOf({seg("c1", 0, 1000), seg("h1", 0, 500, SegmentType::hook), seg("c2", 0, 1000)}), ReelDocument{});
    // The hook stands second in the draft but is placed first. The clips keep their order behind
    // it, so c2 starts at 500 + 1000.
    QCOMPARE(t.placements[0].segment.id, QStringLiteral("h1"));
    QCOMPARE(t.placements[1].segment.id, QStringLiteral("c1"));
    QCOMPARE(t.placements[2].startMs, qint64(1500));
}

CUTLOOM_TEST_MAIN(TestMainTrack)
#include "tst_main_track.moc"
