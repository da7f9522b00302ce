// The main track: placement starts, lengths after speed, curve and hold, transition overlaps, gaps
// and the reel's duration.

#include "app/model/main_track.h"
#include "tests/support/test_environment.h"

using namespace cutloom;

namespace {
// The asset id is the same for every piece because the layout under test depends on the segment
// id, which keys gaps and adjustments, and on the source range. A range of 0 to 1000 plays for
// 1000 ms at speed 1.
ReelSegment seg(const char* id, qint64 s, qint64 e, SegmentType type = SegmentType::clip) {
    return ReelSegment{QString::fromLatin1(id), QStringLiteral("asset"), type, s, e};
}
ReelDraft draftOf(std::vector<ReelSegment> segments) {
    ReelDraft d;
    d.segments = std::move(segments);
    return d;
}
// The adjustments belong to the later of two neighbouring pieces: its transition pulls its own
// start back over the end of the piece before it.
SourceAdjustments transition(TransitionType t, qint64 ms) {
    SourceAdjustments a;
    a.transition = t;
    a.transitionMs = ms;
    return a;
}
}  // namespace

// Builds a MainTrack from a draft, which gives the pieces, and a document, which gives gaps,
// adjustments and layers, then reads the placements and queries back. The expected times follow
// from one rule: a piece starts at the previous end, plus its gap or minus its overlap, and lasts
// its source span divided by speed, plus any hold. The later tests go the other way, from a time
// on the track to a source position, a gap or a start by id.
class TestMainTrack : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void empty();
    void layout_data();
    void layout();
    void speedClampAndCurve();
    void layerContentExtends();
    void hookFirst();
    void sourcePositionAt_data();
    void sourcePositionAt();
    void sourceOffsetForInvertsTheSpeedCurve();
    void isGapAt_data();
    void isGapAt();
    void startsById();
};

namespace {
// a at 500 (lead-in gap 500), b at 1800 after a gap of 300, c overlapping b by a 400 ms fade; a
// text keeps the reel going to 6000.
MainTrack gappyTrack() {
    // The gap is counted from the previous piece's end, or from 0 for the first piece. So a covers
    // 500 to 1500 and b covers 1800 to 2800.
    ReelDocument doc;
    doc.gaps = {{QStringLiteral("a"), 500}, {QStringLiteral("b"), 300}};
    doc.sourceAdjustments = {{QStringLiteral("c"), transition(TransitionType::fade, 400)}};
    TextClip text;
    text.id = QStringLiteral("t");
    text.endMs = 6000;
    doc.texts = {text};
    // c starts at 2800 - 400 = 2400 and ends at 4400, leaving 4400 to 6000 covered by the text
    // alone. The draft and the document are gone once this returns, so the track has to hold its
    // own values.
    return MainTrack::build(draftOf({seg("a", 0, 1000), seg("b", 0, 1000), seg("c", 0, 2000)}), doc);
}
}  // namespace

// With no pieces and no layers both ends are 0 and there is no placement to index.
void TestMainTrack::empty() {
    const MainTrack t = MainTrack::build(ReelDraft{}, ReelDocument{});
    QVERIFY(t.placements.empty());
    QCOMPARE(t.placedEndMs(), qint64(0));
    QCOMPARE(t.durationMs(), qint64(0));
    QVERIFY(!t.hasTransitions());
}

// The rows describe a 10000 ms piece followed by a 3000 ms one; the transition and the gap belong
// to the second. The transition type travels as an int and is cast back in layout().
void TestMainTrack::layout_data() {
    QTest::addColumn<qint64>("trMs");
    QTest::addColumn<qint64>("gapMs");
    QTest::addColumn<int>("type");
    QTest::addColumn<qint64>("secondStart");
    QTest::addColumn<qint64>("overlap");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<bool>("transitions");
    // 10000 - 400 = 9600 for the start, and 9600 + 3000 = 12600 for the end: an overlap shortens
    // the reel by its own length.
    QTest::newRow("fade 400") << qint64(400) << qint64(0) << int(TransitionType::fade) << qint64(9600) << qint64(400) << qint64(12600) << true;
    // The overlap is held to half of the 3000 ms piece, so 2000 becomes 1500 and the second piece
    // starts at 8500.
    QTest::newRow("fade 2000 limited by half") << qint64(2000) << qint64(0) << int(TransitionType::fade) << qint64(8500) << qint64(1500) << qint64(11500) << true;
    // Pieces that do not touch cannot overlap, so the gap wins: the start is 10000 + 500 and the
    // track reports no transition.
    QTest::newRow("gap cancels transition") << qint64(400) << qint64(500) << int(TransitionType::fade) << qint64(10500) << qint64(0) << qint64(13500) << false;
    QTest::newRow("cut") << qint64(400) << qint64(0) << int(TransitionType::cut) << qint64(10000) << qint64(0) << qint64(13000) << false;
    // A real transition type with a length of 0 behaves like a cut, so hasTransitions needs an
    // actual overlap, not merely a type.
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
    // Rows without a gap leave the entry out altogether, and leadInGapMs must then read 0.
    if (gapMs) doc.gaps = {{QStringLiteral("b"), gapMs}};
    const MainTrack t = MainTrack::build(draftOf({seg("a", 0, 10000), seg("b", 20000, 23000)}), doc);
    // QCOMPARE returns from the test on a mismatch, so the indexing below is reached only with two
    // placements.
    QCOMPARE(t.placements.size(), std::size_t(2));
    QCOMPARE(t.placements[0].overlapMs, qint64(0));
    QCOMPARE(t.placements[1].startMs, secondStart);
    QCOMPARE(t.placements[1].overlapMs, overlap);
    QCOMPARE(t.placements[1].leadInGapMs, gapMs);
    QCOMPARE(t.placedEndMs(), end);
    QCOMPARE(t.durationMs(), end);
    QCOMPARE(t.hasTransitions(), transitions);
}

// Speed is held between 0.25 and 4 before the length is worked out, and the placement keeps the
// held value. For 8 that gives 4000 / 4 = 1000 ms, for 0.1 it gives 1000 / 0.25 = 4000 ms.
void TestMainTrack::speedClampAndCurve() {
    ReelDocument doc;
    SourceAdjustments fast;
    fast.speed = 8;
    SourceAdjustments slow;
    slow.speed = 0.1;
    SourceAdjustments three;
    three.speed = 3;
    SourceAdjustments held = three;
    held.holdMs = 1000;
    SourceAdjustments ramp;
    ramp.speedCurve = SpeedCurve::flashIn;
    doc.sourceAdjustments = {{"fast", fast}, {"slow", slow}, {"three", three}, {"held", held}, {"ramp", ramp}};
    const MainTrack t = MainTrack::build(
        draftOf({seg("fast", 0, 4000), seg("slow", 0, 1000), seg("three", 0, 5000), seg("held", 0, 5000), seg("ramp", 0, 4800)}), doc);
    QCOMPARE(t.placements[0].lengthMs, qint64(1000));
    QCOMPARE(t.placements[0].adjustments.speed, 4.0);
    QCOMPARE(t.placements[1].lengthMs, qint64(4000));
    QCOMPARE(t.placements[1].adjustments.speed, 0.25);
    // 5000 / 3 is 1666.67, rounded to 1667. The hold is added after the division and is not sped
    // up, so the held piece lasts 1667 + 1000 = 2667.
    QCOMPARE(t.placements[2].lengthMs, qint64(1667));
    QCOMPARE(t.placements[3].lengthMs, qint64(2667));
    QCOMPARE(doc.sourceAdjustments[2].second.speed, 3.0);
    // flashIn: factor 4 at the start falling to 1 at the middle, 1 after: shorter than the span.
    QVERIFY(t.placements[4].lengthMs < 4800);
    // The second half of the span plays at factor 1 and takes 2400 ms by itself, so the whole must
    // be longer than that.
    QVERIFY(t.placements[4].lengthMs > 2400);
}

// A layer running past the last piece lengthens the reel without moving the placements: the pieces
// end at 10000 - 400 + 3000 = 12600, the text at 20000. The disabled text ending at 30000 does not
// count.
void TestMainTrack::layerContentExtends() {
    ReelDocument doc;
    TextClip text;
    text.id = QStringLiteral("t");
    text.endMs = 20000;
    TextClip hidden = text;
    hidden.id = QStringLiteral("h");
    hidden.endMs = 30000;
    hidden.disabled = true;
    doc.texts = {text, hidden};
    SourceAdjustments fade = transition(TransitionType::fade, 400);
    doc.sourceAdjustments = {{"b", fade}};
    const MainTrack t = MainTrack::build(draftOf({seg("a", 0, 10000), seg("b", 0, 3000)}), doc);
    QCOMPARE(t.placedEndMs(), qint64(12600));
    QCOMPARE(t.minLengthMs, qint64(20000));
    QCOMPARE(t.durationMs(), qint64(20000));
}

// The hook is listed second but placed first, while the clips keep their order among themselves.
// c2 therefore starts at 500 + 1000 = 1500.
void TestMainTrack::hookFirst() {
    const MainTrack t = MainTrack::build(
        draftOf({seg("c1", 0, 1000), seg("h1", 0, 500, SegmentType::hook), seg("c2", 0, 1000)}), ReelDocument{});
    QCOMPARE(t.placements[0].segment.id, QStringLiteral("h1"));
    QCOMPARE(t.placements[1].segment.id, QStringLiteral("c1"));
    QCOMPARE(t.placements[2].startMs, qint64(1500));
}

// All rows use the source range 1000 to 5000. Forward, the position is 1000 + offset * speed;
// reversed, it is 5000 - offset * speed; both are held within the range.
void TestMainTrack::sourcePositionAt_data() {
    QTest::addColumn<double>("speed");
    QTest::addColumn<qint64>("hold");
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<qint64>("offset");  // from the placement's start
    QTest::addColumn<qint64>("position");
    QTest::newRow("speed 1") << 1.0 << qint64(0) << false << qint64(800) << qint64(1800);
    QTest::newRow("before the start clamps to the first frame") << 1.0 << qint64(0) << false << qint64(-300) << qint64(1000);
    QTest::newRow("speed 2") << 2.0 << qint64(0) << false << qint64(1000) << qint64(3000);
    QTest::newRow("speed 0.5") << 0.5 << qint64(0) << false << qint64(1000) << qint64(1500);
    QTest::newRow("speed 3 rounds to the nearest ms") << 3.0 << qint64(0) << false << qint64(111) << qint64(1333);
    // At speed 1 the piece plays for 4000 ms and then holds for 1000, so offset 4500 falls in the
    // hold and stays at 5000.
    QTest::newRow("the held tail shows the last frame") << 1.0 << qint64(1000) << false << qint64(4500) << qint64(5000);
    QTest::newRow("past the end") << 1.0 << qint64(0) << false << qint64(9000) << qint64(5000);
    QTest::newRow("reversed counts back from the end") << 1.0 << qint64(0) << true << qint64(1000) << qint64(4000);
    // Played backwards, the piece finishes at the start of its range, so a hold freezes at 1000
    // instead of 5000.
    QTest::newRow("reversed hold shows the first frame") << 1.0 << qint64(500) << true << qint64(4200) << qint64(1000);
    QTest::newRow("reversed at speed 2") << 2.0 << qint64(0) << true << qint64(500) << qint64(4000);
}

void TestMainTrack::sourcePositionAt() {
    QFETCH(double, speed);
    QFETCH(qint64, hold);
    QFETCH(bool, reversed);
    QFETCH(qint64, offset);
    QFETCH(qint64, position);
    SourceAdjustments a;
    a.speed = speed;
    a.holdMs = hold;
    a.reversed = reversed;
    ReelDocument doc;
    // The gap moves the placement to 700, which shows that sourcePositionAt takes a time on the
    // track and not an offset into the piece.
    doc.gaps = {{QStringLiteral("p"), 700}};
    doc.sourceAdjustments = {{QStringLiteral("p"), a}};
    const MainTrack t = MainTrack::build(draftOf({seg("p", 1000, 5000)}), doc);
    const MainTrackPlacement& p = t.placements[0];
    QCOMPARE(p.startMs, qint64(700));
    QCOMPARE(p.sourcePositionAt(700 + offset), position);
}

// sourceOffsetFor turns output time within a piece into source time, and mapSourceOffset goes the
// other way. Without a curve this is a multiplication, 1000 * 1.5 = 1500; with one it has to
// follow the speed table.
void TestMainTrack::sourceOffsetForInvertsTheSpeedCurve() {
    SourceAdjustments plain;
    plain.speed = 1.5;
    SourceAdjustments ramp;
    ramp.speedCurve = SpeedCurve::flashIn;
    ramp.speed = 2;
    ReelDocument doc;
    doc.sourceAdjustments = {{QStringLiteral("plain"), plain}, {QStringLiteral("ramp"), ramp}};
    const MainTrack t = MainTrack::build(draftOf({seg("plain", 0, 3000), seg("ramp", 0, 4800)}), doc);
    QCOMPARE(t.placements[0].sourceOffsetFor(1000), 1500.0);

    const MainTrackPlacement& p = t.placements[1];
    // The table's last entry is the output time at which the whole source span has been played, so
    // it maps to 4800, and later times stay there.
    const double total = p.speedTable()->back();
    QCOMPARE(p.sourceOffsetFor(0), 0.0);
    QCOMPARE(p.sourceOffsetFor(total), 4800.0);
    QCOMPARE(p.sourceOffsetFor(total + 500), 4800.0);
    // Starting below zero lets the first sample, which is exactly 0, pass the strictly rising
    // check.
    double previous = -1;
    for (double o = 0; o <= total; o += total / 37) {
        const double source = p.sourceOffsetFor(o);
        QVERIFY(source > previous);
        previous = source;
        // Played forward again, the source offset lands on the output time it came from.
        QVERIFY2(qAbs(p.mapSourceOffset(source) - o) < 1e-6, qPrintable(QString::number(o)));
    }
    // The fast start of the ramp covers more source per output millisecond than the end.
    QVERIFY(p.sourceOffsetFor(100) > p.sourceOffsetFor(total) - p.sourceOffsetFor(total - 100));
}

// The times refer to gappyTrack(): pieces at 500 to 1500, 1800 to 2800 and 2400 to 4400, with a
// reel length of 6000. A piece includes its start and excludes its end, hence 1499 inside and 1500
// outside.
void TestMainTrack::isGapAt_data() {
    QTest::addColumn<qint64>("time");
    QTest::addColumn<bool>("gap");
    QTest::newRow("before the reel") << qint64(-1) << true;
    QTest::newRow("leading gap") << qint64(0) << true;
    QTest::newRow("just before the first piece") << qint64(499) << true;
    QTest::newRow("first piece starts") << qint64(500) << false;
    QTest::newRow("last ms of the first piece") << qint64(1499) << false;
    QTest::newRow("its end is outside it") << qint64(1500) << true;
    QTest::newRow("between pieces") << qint64(1799) << true;
    QTest::newRow("second piece starts") << qint64(1800) << false;
    // At 2500 both b and c are on screen; being covered by either is enough.
    QTest::newRow("inside the transition overlap") << qint64(2500) << false;
    QTest::newRow("last ms of the track") << qint64(4399) << false;
    // The text keeps the reel running here, but only pieces count as cover, so the tail is a gap.
    QTest::newRow("tail up to the minimum length") << qint64(4400) << true;
    QTest::newRow("past the minimum length") << qint64(7000) << true;
}

void TestMainTrack::isGapAt() {
    QFETCH(qint64, time);
    QFETCH(bool, gap);
    const MainTrack t = gappyTrack();
    // Confirms the shared layout first, so a wrong placement shows up as such and not as a
    // puzzling gap result.
    QCOMPARE(t.placements[2].startMs, qint64(2400));
    QCOMPARE(t.durationMs(), qint64(6000));
    QCOMPARE(t.isGapAt(time), gap);
    // A track without pieces and without length has no time at all, so no gap either.
    QVERIFY(!MainTrack::build(ReelDraft{}, ReelDocument{}).isGapAt(0));
}

// The starts already include gaps and overlaps, as with c at 2400. QHash compares without regard
// to order, so only the pairs matter.
void TestMainTrack::startsById() {
    const QHash<QString, qint64> expected{{"a", 500}, {"b", 1800}, {"c", 2400}};
    QCOMPARE(gappyTrack().startsById(), expected);
    QVERIFY(MainTrack::build(ReelDraft{}, ReelDocument{}).startsById().isEmpty());
}

CUTLOOM_TEST_MAIN(TestMainTrack)
#include "tst_main_track.moc"
