// Splitting: the main-track piece under a time (speed, hold, reversed pieces, refusals near a transition,
// the 300 ms rule and every refusal) and one timeline item of each kind (the table of what each
// part keeps, links that stay paired, the volume envelope, the 100 ms rule and refusals).

#include "tests/editor/edits/cut_builders.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

namespace {

// P [1000, 5000] at reel 0, then Q.
ReelDraft pq() { return draftOf({piece(QStringLiteral("P"), 1000, 5000), piece(QStringLiteral("Q"), 0, 2000)}); }

// Times count from the item's start. A cut at 600 leaves two keyframes before it and one after, so
// the tests see what becomes of both sides.
std::vector<Keyframe> keyframes() { return {keyframeAt(0, 0.1), keyframeAt(500, 0.2), keyframeAt(1500, 0.3)}; }

}  // namespace

// The tests share a pattern. A refused split must return its refusal, emit no change, keep the
// current snapshot and leave nothing to undo; an accepted one is checked part by part. The left
// part keeps the old id. The right part of a main-track piece is called "id-1" here, while
// splitItem takes the new id from its caller.
class TestEditorSplit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void splitAt_data();
    void splitAt();
    void rightPieceTakesOverTheRest();
    void eachPartGetsItsStretchOfTheStabilisation_data();
    void eachPartGetsItsStretchOfTheStabilisation();
    void splitNearATransition_data();
    void splitNearATransition();
    void hookPieceStaysInReelOrder();
    void splitAtRefusals_data();
    void splitAtRefusals();
    void splitItem_data();
    void splitItem();
    void overlayVideoInPointFollowsItsSpeed();
    void linkedHalvesStayPaired();
    void splitItemRefusals_data();
    void splitItemRefusals();
    void shiftKeyframesKeepsEveryKeyframe();
};

// Times are reel times, the four ranges are source times. Refused rows hold zeros there, which are
// never compared because the test returns before reading them.
void TestEditorSplit::splitAt_data() {
    QTest::addColumn<double>("speed");
    QTest::addColumn<qint64>("hold");
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<qint64>("leftStart");
    QTest::addColumn<qint64>("leftEnd");
    QTest::addColumn<qint64>("rightStart");
    QTest::addColumn<qint64>("rightEnd");

    // P starts at source 1000 and reel 0, so at speed 1 reel 800 is source 1000 + 800 = 1800. That
    // is the end of the left part and the start of the right one.
    QTest::newRow("at 800") << 1.0 << qint64(0) << false << qint64(800) << true << qint64(1000) << qint64(1800)
                            << qint64(1800) << qint64(5000);
    QTest::newRow("at 200: left part 200 ms") << 1.0 << qint64(0) << false << qint64(200) << false << qint64(0)
                                              << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("at 3750: right part 250 ms") << 1.0 << qint64(0) << false << qint64(3750) << false << qint64(0)
                                                << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("at 300: exactly 300 ms left") << 1.0 << qint64(0) << false << qint64(300) << true << qint64(1000)
                                                 << qint64(1300) << qint64(1300) << qint64(5000);
    QTest::newRow("at 3700: exactly 300 ms right") << 1.0 << qint64(0) << false << qint64(3700) << true
                                                   << qint64(1000) << qint64(4700) << qint64(4700) << qint64(5000);
    // 1000 reel ms at speed 2 use 2000 source ms, so the cut falls at 1000 + 2000 = 3000.
    QTest::newRow("speed 2 at 1000 cuts the source at 3000")
        << 2.0 << qint64(0) << false << qint64(1000) << true << qint64(1000) << qint64(3000) << qint64(3000)
        << qint64(5000);
    // The moving picture ends at reel 4000 and the frozen frame lasts until 5000. At 4500 the
    // right part would have no source range at all.
    QTest::newRow("in the hold: no source left") << 1.0 << qint64(1000) << false << qint64(4500) << false
                                                 << qint64(0) << qint64(0) << qint64(0) << qint64(0);
    // The right part gets source 3000-5000 and the whole 1000 ms hold, so it ends at reel 5000 as
    // P did.
    QTest::newRow("before the hold") << 1.0 << qint64(1000) << false << qint64(2000) << true << qint64(1000)
                                     << qint64(3000) << qint64(3000) << qint64(5000);
    // A reversed piece plays 5000 -> 1000: the first 1000 ms on the reel are [4000, 5000].
    QTest::newRow("reversed at 1000") << 1.0 << qint64(0) << true << qint64(1000) << true << qint64(4000)
                                      << qint64(5000) << qint64(1000) << qint64(4000);
    // The 300 ms rule counts from the reel side: 4000 - 3800 leaves 200 ms, although for a
    // reversed piece that rest is the start of the source range.
    QTest::newRow("reversed at 3800: right part 200 ms")
        << 1.0 << qint64(0) << true << qint64(3800) << false << qint64(0) << qint64(0) << qint64(0) << qint64(0);
    // 4000 source ms at speed 2 last 2000 on the reel, so 2200 already lies in the hold that runs
    // to 2500.
    QTest::newRow("reversed at speed 2 in the hold")
        << 2.0 << qint64(500) << true << qint64(2200) << false << qint64(0) << qint64(0) << qint64(0) << qint64(0);
}

void TestEditorSplit::splitAt() {
    QFETCH(double, speed);
    QFETCH(qint64, hold);
    QFETCH(bool, reversed);
    QFETCH(qint64, time);
    QFETCH(bool, accepted);
    QFETCH(qint64, leftStart);
    QFETCH(qint64, leftEnd);
    QFETCH(qint64, rightStart);
    QFETCH(qint64, rightEnd);

    EditorFixture f;
    SourceAdjustments a;
    a.speed = speed;
    a.holdMs = hold;
    a.reversed = reversed;
    // Names a file rendered for the whole range 1000-5000. It is set so that the checks below can
    // show both parts dropping it.
    if (reversed) a.reversedPath = QStringLiteral("/cache/rev-a1-1000-5000.mp4");
    EditorController& c = f.open(pq(), ReelDocument().withSourceAdjustments("P", a));
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);

    QCOMPARE(c.splitAt(time), accepted);
    // Has to return here: after a refusal there is no "id-1", and the checks below look that piece
    // up.
    if (!accepted) {
        QCOMPARE(changed.count(), 0);
        QVERIFY(c.current().isSameAs(before));
        QVERIFY(!c.canUndo());
        QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
        return;
    }
    // The right part sits directly behind the left one in the draft, before Q.
    QCOMPARE(segmentIds(c), (QStringList{"P", "id-1", "Q"}));
    // The left part is the one that plays first. For a reversed piece it therefore holds the later
    // source range: cut at 1000, P becomes 4000-5000 and the new piece 1000-4000.
    QCOMPARE(segmentById(c, "P")->startMs, leftStart);
    QCOMPARE(segmentById(c, "P")->endMs, leftEnd);
    QCOMPARE(segmentById(c, "id-1")->startMs, rightStart);
    QCOMPARE(segmentById(c, "id-1")->endMs, rightEnd);

    const SourceAdjustments left = c.document().adjustmentsFor("P");
    const SourceAdjustments right = c.document().adjustmentsFor("id-1");
    // The freeze stays at the end of the piece: on the right part only.
    QCOMPARE(left.holdMs, qint64(0));
    // If the hold were copied to both parts, the picture would freeze at the cut and everything
    // behind it would move later.
    QCOMPARE(right.holdMs, hold);
    QCOMPARE(left.speed, speed);
    QCOMPARE(right.speed, speed);
    // Both parts stay reversed, and the file made for the whole range fits neither.
    QCOMPARE(left.reversed, reversed);
    QCOMPARE(right.reversed, reversed);
    QCOMPARE(left.reversedPath, std::nullopt);
    QCOMPARE(right.reversedPath, std::nullopt);

    // The two parts play exactly what the piece played, without a frozen frame at the cut.
    const auto& placements = c.mainTrack().placements;
    // The parts meet without gap or overlap, at exactly the time asked for.
    QCOMPARE(placements[1].startMs, placements[0].endMs());
    QCOMPARE(placements[0].endMs(), time);
    // The old end is rebuilt from the snapshot taken before the split, so speed and hold count on
    // both sides. For "before the hold" the right part ends at 2000 + 2000 + 1000 = 5000, where P
    // ended.
    QCOMPARE(placements[1].endMs(), MainTrack::build(before.draft(), before.document()).placements[0].endMs());

    // Splitting a main-track piece moves the selection to the right part; splitItem leaves it on
    // the left one.
    QCOMPARE(c.primarySelection(), std::optional<SelectionRef>(SelectionRef::segment("id-1")));
    QCOMPARE(c.undoList().size(), std::size_t(1));
    c.undo();
    // Undo must restore the whole state, including the rendered reversed file that both parts had
    // dropped.
    QVERIFY(c.current() == before);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorSplit::rightPieceTakesOverTheRest() {
    EditorFixture f;
    ReelDraft draft = pq();
    // These fields get values of their own, so that one lost on the way to the right part shows up
    // in the comparisons.
    draft.segments[0].cropX = 0.3;
    draft.segments[0].cropY = 0.6;
    draft.segments[0].multicam = true;
    draft.segments[0].type = SegmentType::clip;
    SourceAdjustments a;
    a.transition = TransitionType::fade;
    a.transitionMs = 300;
    a.volume = 0.4;
    const ReelDocument doc = ReelDocument()
                                 .copyWith({.gaps = std::vector<std::pair<QString, qint64>>{{"P", 700}}})
                                 .withSourceAdjustments("P", a);
    EditorController& c = f.open(draft, doc);
    // P starts at 700 behind its lead-in gap, so this cuts it 1000 ms in. The time passed to
    // splitAt counts from the start of the reel, not of the piece.
    QVERIFY(c.splitAt(700 + 1000));

    const ReelSegment& left = *segmentById(c, "P");
    const ReelSegment& right = *segmentById(c, "id-1");
    QCOMPARE(left.multicam, true);
    // The multicam mark is the one piece field in this test that the right part does not take
    // over.
    QCOMPARE(right.multicam, false);
    QCOMPARE(right.assetId, left.assetId);
    QCOMPARE(right.type, left.type);
    QCOMPARE(right.label, left.label);
    QCOMPARE(right.cropX, 0.3);
    QCOMPARE(right.cropY, 0.6);
    // The left part keeps its transition and lead-in gap; the right part follows it with a cut.
    QCOMPARE(c.document().adjustmentsFor("P"), a);
    // Comparing the whole set shows that volume and even the 300 ms transition length are carried
    // over; the transition type alone turns into a cut.
    QCOMPARE(c.document().adjustmentsFor("id-1"), a.copyWith({.transition = TransitionType::cut}));
    // The gap belongs to the id "P". A copy for "id-1" would open a hole of 700 ms at the cut.
    QCOMPARE(gapList(c.document()), QStringList{"P=700"});
    // P plays 700-1700 and the right part its remaining 3000 ms, 1700-4700, so Q stays where it
    // was.
    QCOMPARE(placementStarts(c), (QStringList{"P@700", "id-1@1700", "Q@4700"}));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorSplit::eachPartGetsItsStretchOfTheStabilisation_data() {
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<qint64>("leftFrom");   // source ms of each part's start, from the piece's start
    QTest::addColumn<qint64>("rightFrom");
    // The left part is source 1000-2000, which begins 0 ms into P, and the right part is
    // 2000-5000, which begins 1000 ms in.
    QTest::newRow("forwards") << false << qint64(0) << qint64(1000);
    // Played backwards, the first second on the reel is the source's last second.
    QTest::newRow("reversed") << true << qint64(3000) << qint64(0);
}

void TestEditorSplit::eachPartGetsItsStretchOfTheStabilisation() {
    QFETCH(bool, reversed);
    QFETCH(qint64, leftFrom);
    QFETCH(qint64, rightFrom);
    // The track's times count from the piece's start: x = t / 4000 over P's 4 s.
    StabilizationTrack track;
    track.zoom = 1.15;
    // One point every 500 ms, with x encoding the point's original time. After the split each x
    // still tells which moment of P it came from, whatever its new time is.
    for (qint64 t = 0; t <= 4000; t += 500) track.points.push_back({t, double(t) / 4000.0, 0.0});
    SourceAdjustments a;
    a.reversed = reversed;
    a.stabilization = track;
    EditorFixture f;
    EditorController& c = f.open(pq(), ReelDocument().withSourceAdjustments("P", a));
    QVERIFY(c.splitAt(1000));
    const std::pair<QString, qint64> parts[] = {{QStringLiteral("P"), leftFrom}, {QStringLiteral("id-1"), rightFrom}};
    for (const auto& [id, from] : parts) {
        const ReelSegment& piece = *segmentById(c, id);
        const std::optional<StabilizationTrack> got = c.document().adjustmentsFor(id).stabilization;
        // Guards the dereferences below and names the part that lost its track.
        QVERIFY2(got, qPrintable(id));
        QCOMPARE(got->zoom, 1.15);
        // 1000 is P's source start before the split. This ties the offset in the table to the
        // range the part really got.
        QCOMPARE(piece.startMs - 1000, from);
        QCOMPARE(got->points.front().timeMs, qint64(0));
        // Each part's track is counted from that part's own start and covers it to the end: the
        // reversed left part runs 0-1000, not 3000-4000.
        QCOMPARE(got->points.back().timeMs, piece.endMs - piece.startMs);
        // For the reversed left part, the point at 500 must carry (500 + 3000) / 4000 = 0.875.
        // Points moved without the offset, or taken from the wrong end, would fail here.
        for (const StabilizationPoint& p : got->points) QCOMPARE(p.x, double(p.timeMs + from) / 4000.0);
    }
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorSplit::splitNearATransition_data() {
    QTest::addColumn<double>("speed");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<int>("outcome");
    using O = EditorController::SplitOutcome;
    // P [1000, 5000] plays 0-4000; Q follows behind a 400 ms dissolve, from 3600, so the two play
    // together over 3600-4000. The overlap is at most half of each piece.
    QTest::newRow("clear of the transition") << 1.0 << qint64(2000) << int(O::split);
    // The start of the overlap already counts as inside it.
    QTest::newRow("where the overlap starts") << 1.0 << qint64(3600) << int(O::insideTransition);
    QTest::newRow("inside the overlap") << 1.0 << qint64(3950) << int(O::insideTransition);
    // The speed column is Q's speed; P plays at speed 1 in every row.
    QTest::newRow("inside the overlap of a 2x piece") << 2.0 << qint64(3800) << int(O::insideTransition);
    // P's right part would last 4000 - 3300 = 700 ms. Half of that is 350, too little for the 400
    // ms dissolve.
    QTest::newRow("P's last part under twice the overlap") << 1.0 << qint64(3300) << int(O::shortensTransition);
    // 4000 - 3200 = 800 ms, and half of it is exactly 400, so the dissolve still fits.
    QTest::newRow("P's last part exactly twice the overlap") << 1.0 << qint64(3200) << int(O::split);
    // The overlap's end no longer counts as inside, so this cut falls in Q, which began at 3600.
    // Its first part would last 400 ms and could hold only 200 ms of overlap.
    QTest::newRow("where the overlap ends: Q's first part 400 ms") << 1.0 << qint64(4000) << int(O::shortensTransition);
    // Part lengths are measured on the reel: 4300 - 3600 = 700 ms is too short, although at speed
    // 2 it covers 1400 source ms.
    QTest::newRow("Q's first part under twice the overlap, 2x") << 2.0 << qint64(4300) << int(O::shortensTransition);
    // 4400 - 3600 = 800 ms, twice the overlap.
    QTest::newRow("Q's first part exactly twice the overlap") << 1.0 << qint64(4400) << int(O::split);
}

// A split never changes the reel's length or a transition: it is refused inside the overlap and
// where a part would be too short to hold the transition whole.
void TestEditorSplit::splitNearATransition() {
    QFETCH(double, speed);
    QFETCH(qint64, time);
    QFETCH(int, outcome);
    EditorFixture f;
    SourceAdjustments dissolve;
    dissolve.transition = TransitionType::dissolve;
    dissolve.transitionMs = 400;
    dissolve.speed = speed;
    // The source range grows with the speed, so Q lasts 4000 ms on the reel in every row and the
    // times in the table mean the same at both speeds.
    const qint64 qEnd = qint64(4000 * speed);
    const ReelDraft draft = draftOf({piece("P", 1000, 5000), piece("Q", 0, qEnd)});
    // The transition is stored with the piece that comes in, so Q's adjustments describe the
    // overlap with the piece before it.
    EditorController& c = f.open(draft, ReelDocument().withSourceAdjustments("Q", dissolve));
    // A copy taken before the split; its duration is the reference afterwards.
    const MainTrack track = c.mainTrack();
    // Confirms the 3600-4000 overlap that the table's outcomes are worked out from.
    QCOMPARE(track.placements[1].startMs, qint64(3600));
    QCOMPARE(track.placements[1].overlapMs, qint64(400));
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);

    QCOMPARE(int(c.splitMainTrackAt(time)), outcome);
    if (outcome != int(EditorController::SplitOutcome::split)) {
        QCOMPARE(changed.count(), 0);
        QVERIFY(c.current().isSameAs(before));
        QVERIFY(!c.canUndo());
        QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
        return;
    }
    QCOMPARE(c.mainTrack().placements.size(), std::size_t(3));
    // 4000 + 4000 - 400 = 7600 ms, before and after.
    QCOMPARE(c.mainTrack().durationMs(), track.durationMs());
    // Q keeps its whole dissolve; the new part follows its left part with a cut.
    for (const MainTrackPlacement& p : c.mainTrack().placements) {
        // Holds whichever piece was cut. If P was split, Q now dissolves from P's right part; if Q
        // was split, its left part keeps the id and with it the dissolve.
        QCOMPARE(p.overlapMs, p.segment.id == QLatin1String("Q") ? qint64(400) : qint64(0));
    }
    QCOMPARE(c.document().adjustmentsFor("Q").transition, TransitionType::dissolve);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorSplit::hookPieceStaysInReelOrder() {
    EditorFixture f;
    // Stored clip first; the hook plays first.
    EditorController& c = f.open(draftOf({piece("C", 0, 3000), piece("H", 0, 2000, SegmentType::hook)}));
    // Reel time 1000 lies in H, which plays first although it is stored second. The piece must be
    // found by its place on the reel, not by its place in the draft.
    QVERIFY(c.splitAt(1000));
    // The right part has to stay a hook: hooks play before clips, and this order keeps it between
    // H and C.
    QCOMPARE(segmentById(c, "id-1")->type, SegmentType::hook);
    QCOMPARE(placementStarts(c), (QStringList{"H@0", "id-1@1000", "C@2000"}));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorSplit::splitAtRefusals_data() {
    QTest::addColumn<QString>("reel");
    QTest::addColumn<qint64>("time");
    QTest::newRow("empty main track") << "empty" << qint64(0);
    // 1000 would be a valid cut of P, so the lock is what refuses it.
    QTest::newRow("locked main track") << "locked" << qint64(1000);
    // P ends at 4000 and Q, behind its 1000 ms gap, starts at 5000.
    QTest::newRow("in a gap between pieces") << "gap" << qint64(4500);
    QTest::newRow("in the leading gap") << "leading" << qint64(200);
    // The plain reel is 4000 + 2000 = 6000 ms long.
    QTest::newRow("past the end") << "plain" << qint64(6500);
    QTest::newRow("before the reel") << "plain" << qint64(-10);
}

void TestEditorSplit::splitAtRefusals() {
    QFETCH(QString, reel);
    QFETCH(qint64, time);
    EditorFixture f;
    ReelDocument doc;
    ReelDraft draft = pq();
    // "plain" matches none of these conditions and keeps the two pieces as they are.
    if (reel == "empty") draft = draftOf({});
    if (reel == "locked") {
        TimelineTrack main = doc.mainTrack;
        main.locked = true;
        doc = doc.copyWith({.mainTrack = main});
    }
    if (reel == "gap") doc = doc.copyWith({.gaps = std::vector<std::pair<QString, qint64>>{{"Q", 1000}}});
    if (reel == "leading") doc = doc.copyWith({.gaps = std::vector<std::pair<QString, qint64>>{{"P", 500}}});
    EditorController& c = f.open(draft, doc);
    // An accepted split would move the selection to the new piece, so selecting Q first shows that
    // a refusal leaves it alone. The empty reel expects the same, although no piece there has that
    // id.
    c.select(SelectionRef::segment("Q"));
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);
    QVERIFY(!c.splitAt(time));
    QCOMPARE(changed.count(), 0);
    QVERIFY(c.current().isSameAs(before));
    QVERIFY(!c.canUndo());
    QCOMPARE(c.primarySelection(), std::optional<SelectionRef>(SelectionRef::segment("Q")));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorSplit::splitItem_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("effect clip") << int(SelectionKind::effect);
    QTest::newRow("overlay video") << int(SelectionKind::video);
    QTest::newRow("audio clip") << int(SelectionKind::audio);
    QTest::newRow("image") << int(SelectionKind::image);
    QTest::newRow("text") << int(SelectionKind::text);
}

// The first part is mostly compared as a whole against the original with the few changed fields
// replaced, so any other change to it fails. The second part is checked field by field, since
// several settings are reset there.
void TestEditorSplit::splitItem() {
    QFETCH(int, kind);
    EditorFixture f;
    // Every item spans [1000, 5000] and is split at 1600 (t = 600); a second item of each kind
    // stands after it in its list.
    VideoClip video = videoClip("x", 1000, 4000, 200);
    video.animIn = OverlayAnimation::fade;
    video.animOut = OverlayAnimation::slide;
    video.keyframes = keyframes();
    video.chromaKey = ChromaKeySettings{};
    video.mask = ClipMask{};
    video.subjectMask = SubjectMask{};
    video.disabled = true;
    video.volume = 0.6;
    video.x = 0.2;
    AudioClip audio = audioClip("x", 1000, 4000, 300);
    audio.fadeInMs = 250;
    audio.fadeOutMs = 400;
    audio.volume = 0.7;
    audio.disabled = true;
    // A ramp from 1.0 to 0.5 that is still running at the cut, so the right part needs a value
    // worked out for its start.
    audio.volumeKeyframes = {{0, 1.0}, {1200, 0.5}};
    // Images and texts are built from start and end, the other kinds from start and duration; all
    // of them cover 1000-5000.
    ImageClip image = imageClip("x", 1000, 5000);
    image.animIn = OverlayAnimation::pop;
    image.animOut = OverlayAnimation::fade;
    image.keyframes = keyframes();
    image.chromaKey = ChromaKeySettings{};
    image.mask = ClipMask{};
    image.kenBurns = true;
    TextClip text = textClip("x", 1000, 5000);
    text.loop = TextLoop::pulse;
    text.keyframes = keyframes();
    text.animation = TextAnimation::typewriter;
    const EffectClip effect = effectClip("x", 1000, 4000);

    ReelDocument doc = ReelDocument().copyWith({.tracks = everyTrack()});
    // Puts just the kind under test into the document. The second item "y" shows where the new
    // part goes: to the end of the list, index 2, and not next to its left half.
    switch (SelectionKind(kind)) {
    case SelectionKind::effect:
        doc = doc.copyWith({.effects = std::vector<EffectClip>{effect, effectClip("y", 0, 500)}});
        break;
    case SelectionKind::video:
        doc = doc.copyWith({.videos = std::vector<VideoClip>{video, videoClip("y", 0, 500)}});
        break;
    case SelectionKind::audio:
        doc = doc.copyWith({.audio = std::vector<AudioClip>{audio, audioClip("y", 0, 500)}});
        break;
    case SelectionKind::image:
        doc = doc.copyWith({.images = std::vector<ImageClip>{image, imageClip("y", 0, 500)}});
        break;
    default:
        doc = doc.copyWith({.texts = std::vector<TextClip>{text, textClip("y", 0, 500)}});
        break;
    }
    EditorController& c = f.open(pq(), doc);
    c.select(SelectionRef::item(SelectionKind(kind), "x"));
    const EditorSnapshot before = c.current();
    // The item is found by its id alone; its kind is not passed.
    QVERIFY(c.splitItem("x", 1600, "n"));
    QCOMPARE(c.primarySelection(), std::optional<SelectionRef>(SelectionRef::item(SelectionKind(kind), "x")));
    // Splitting a timeline item must not touch the main-track pieces.
    QCOMPARE(c.draft(), before.draft());
    QCOMPARE(c.undoList().size(), std::size_t(1));
    // What the right part should hold: times -600, -100 and 900, counted from its own start at
    // 1600.
    const std::vector<Keyframe> shifted = shiftKeyframes(keyframes(), 600);

    const ReelDocument& d = c.document();
    switch (SelectionKind(kind)) {
    case SelectionKind::effect: {
        QCOMPARE(d.effects.size(), std::size_t(3));
        // An effect loses nothing but length: 600 ms on the left, 3400 on the right, together the
        // original 4000.
        QCOMPARE(d.effects[0], effect.copyWith({.durationMs = qint64(600)}));
        QCOMPARE(d.effects[1].id, QStringLiteral("y"));
        EffectClip right = effect.copyWith({.startMs = qint64(1600), .durationMs = qint64(3400)});
        right.id = QStringLiteral("n");
        QCOMPARE(d.effects[2], right);
        break;
    }
    case SelectionKind::video: {
        QCOMPARE(d.videos.size(), std::size_t(3));
        // The exit animation belongs to the end of the whole clip, so the left part gives it up.
        // Keyframes, key, masks and the disabled flag all stay with it.
        QCOMPARE(d.videos[0], video.copyWith({.animOut = OverlayAnimation::none, .durationMs = qint64(600)}));
        QCOMPARE(d.videos[1].id, QStringLiteral("y"));
        const VideoClip& r = d.videos[2];
        QCOMPARE(r.id, QStringLiteral("n"));
        QCOMPARE(r.startMs, qint64(1600));
        QCOMPARE(r.durationMs, qint64(3400));
        // 200 + 600 ms already played by the left part, so the picture runs on across the cut.
        QCOMPARE(r.inPointMs, qint64(800));
        // The entry animation would otherwise play again in the middle of the clip.
        QCOMPARE(r.animIn, OverlayAnimation::none);
        QCOMPARE(r.animOut, OverlayAnimation::slide);
        QCOMPARE(r.keyframes, shifted);
        // The right part starts out enabled even though the original was disabled, and it carries
        // no chroma key or masks.
        QCOMPARE(r.disabled, false);
        QCOMPARE(r.chromaKey, std::nullopt);
        QCOMPARE(r.mask, std::nullopt);
        QCOMPARE(r.subjectMask, std::nullopt);
        QCOMPARE(r.linkId, std::nullopt);
        QCOMPARE(r.path, video.path);
        QCOMPARE(r.assetId, video.assetId);
        QCOMPARE(r.volume, 0.6);
        QCOMPARE(r.x, 0.2);
        QCOMPARE(r.trackId, video.trackId);
        break;
    }
    case SelectionKind::audio: {
        QCOMPARE(d.audio.size(), std::size_t(3));
        // The left part keeps its envelope uncut, including the point at 1200 that now lies behind
        // its end at 600. The fade-out goes to the right part.
        QCOMPARE(d.audio[0], audio.copyWith({.durationMs = qint64(600), .fadeOutMs = qint64(0)}));
        QCOMPARE(d.audio[1].id, QStringLiteral("y"));
        const AudioClip& r = d.audio[2];
        QCOMPARE(r.id, QStringLiteral("n"));
        QCOMPARE(r.startMs, qint64(1600));
        QCOMPARE(r.durationMs, qint64(3400));
        // 300 + 600, the source position the left part stops at.
        QCOMPARE(r.sourceOffsetMs, qint64(900));
        QCOMPARE(r.fadeInMs, qint64(0));
        QCOMPARE(r.fadeOutMs, qint64(400));
        QCOMPARE(r.disabled, false);
        QCOMPARE(r.volume, 0.7);
        QCOMPARE(r.role, audio.role);
        QCOMPARE(r.label, audio.label);
        QCOMPARE(r.path, audio.path);
        // The envelope from the cut on: 600 ms into the 1.0 -> 0.5 ramp is 0.75.
        const std::vector<VolumePoint> rest{{0, 0.75}, {600, 0.5}};
        // 1.0 - 0.5 * 600 / 1200 = 0.75 becomes a new first point, and the point at 1200 moves to
        // 600. Unlike keyframes, points before the cut are not kept with negative times.
        QCOMPARE(r.volumeKeyframes, rest);
        break;
    }
    case SelectionKind::image: {
        QCOMPARE(d.images.size(), std::size_t(3));
        // Images store their end, so the left part's end becomes the cut time itself, 1600.
        QCOMPARE(d.images[0], image.copyWith({.animOut = OverlayAnimation::none, .endMs = qint64(1600)}));
        const ImageClip& r = d.images[2];
        QCOMPARE(r.id, QStringLiteral("n"));
        QCOMPARE(r.startMs, qint64(1600));
        QCOMPARE(r.endMs, qint64(5000));
        QCOMPARE(r.animIn, OverlayAnimation::none);
        QCOMPARE(r.animOut, OverlayAnimation::fade);
        QCOMPARE(r.keyframes, shifted);
        QCOMPARE(r.chromaKey, std::nullopt);
        QCOMPARE(r.mask, std::nullopt);
        // Unlike the chroma key and the mask, this setting carries over to the right part.
        QCOMPARE(r.kenBurns, true);
        QCOMPARE(r.path, image.path);
        break;
    }
    default: {
        QCOMPARE(d.texts.size(), std::size_t(3));
        // The left part keeps its loop, and only its end changes.
        QCOMPARE(d.texts[0], text.copyWith({.endMs = qint64(1600)}));
        const TextClip& r = d.texts[2];
        QCOMPARE(r.id, QStringLiteral("n"));
        QCOMPARE(r.startMs, qint64(1600));
        QCOMPARE(r.endMs, qint64(5000));
        // The loop is dropped on the right, while the typewriter animation below is kept on both
        // parts.
        QCOMPARE(r.loop, TextLoop::none);
        QCOMPARE(r.keyframes, shifted);
        QCOMPARE(r.text, text.text);
        QCOMPARE(r.style, text.style);
        QCOMPARE(r.animation, TextAnimation::typewriter);
        break;
    }
    }
    c.undo();
    QVERIFY(c.current() == before);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorSplit::overlayVideoInPointFollowsItsSpeed() {
    EditorFixture f;
    VideoClip v = videoClip("v", 2000, 4000, 500);
    v.speed = 1.5;
    EditorController& c =
        f.open(pq(), ReelDocument().copyWith({.tracks = everyTrack(), .videos = std::vector<VideoClip>{v}}));
    QVERIFY(c.splitItem("v", 3000, "v2"));
    QCOMPARE(c.document().videos[1].startMs, qint64(3000));
    // 1000 ms on the timeline at speed 1.5 use 1500 source ms, so the in-point is 500 + 1500 =
    // 2000. Adding the plain 1000 would replay part of the picture.
    QCOMPARE(c.document().videos[1].inPointMs, qint64(2000));
    QCOMPARE(c.document().videos[1].speed, 1.5);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorSplit::linkedHalvesStayPaired() {
    EditorFixture f;
    const ReelDocument doc =
        ReelDocument().copyWith({.tracks = everyTrack(),
                                 .videos = std::vector<VideoClip>{videoClip("v", 3000, 3000, 0, "L")},
                                 .audio = std::vector<AudioClip>{audioClip("s", 3000, 3000, 0, "L")}});
    EditorController& c = f.open(pq(), doc);
    // Each call splits just the item it names; the linked partner stays whole until its own call,
    // and that gives two undo steps.
    QVERIFY(c.splitItem("v", 4200, "v2"));
    QVERIFY(c.splitItem("s", 4200, "s2"));
    const ReelDocument& d = c.document();
    QCOMPARE(d.videos[0].linkId, std::optional<QString>("L"));
    QCOMPARE(d.audio[0].linkId, std::optional<QString>("L"));
    // The new link is the old one with the cut time added. Both calls arrive at the same text on
    // their own, which pairs the right halves with each other and keeps them apart from the left
    // pair.
    QCOMPARE(d.videos[1].linkId, std::optional<QString>("L@4200"));
    QCOMPARE(d.audio[1].linkId, std::optional<QString>("L@4200"));
    QCOMPARE(c.undoList().size(), std::size_t(2));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorSplit::splitItemRefusals_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<QString>("newId");
    // t covers 1000-2000, so 1099 leaves 99 ms on the left; 1901 in the next row leaves 99 on the
    // right.
    QTest::newRow("left part 99 ms") << "t" << qint64(1099) << "n";
    QTest::newRow("right part 99 ms") << "t" << qint64(1901) << "n";
    // From here on the time is 1500, well inside each item, so the length rule cannot be the
    // reason for a refusal.
    QTest::newRow("audio with remix ranges") << "remixed" << qint64(1500) << "n";
    QTest::newRow("item on a locked track") << "locked" << qint64(1500) << "n";
    QTest::newRow("unknown item") << "nothing" << qint64(1500) << "n";
    // P exists, but as a main-track piece, and those are split with splitAt.
    QTest::newRow("a piece is no item") << "P" << qint64(1500) << "n";
    // The new id must be free across all kinds: t is a text, "remixed" an audio clip.
    QTest::newRow("new id names a clip") << "t" << qint64(1500) << "remixed";
    // Ids of main-track pieces count as taken too.
    QTest::newRow("new id names a piece") << "t" << qint64(1500) << "Q";
    QTest::newRow("empty new id") << "t" << qint64(1500) << "";
}

void TestEditorSplit::splitItemRefusals() {
    QFETCH(QString, id);
    QFETCH(qint64, time);
    QFETCH(QString, newId);
    EditorFixture f;
    std::vector<TimelineTrack> tracks = everyTrack();
    // Added next to the usual tracks, so t and the audio clip stay on tracks of their own and are
    // not affected by the lock.
    tracks.push_back(track("lockedText", TrackKind::text, true));
    AudioClip remixed = audioClip("remixed", 1000, 1000);
    remixed.remixRanges = {RemixRange{100, 400}};
    TextClip locked = textClip("locked", 1000, 2000);
    // Same span as t; the track it lies on is the only difference that matters here.
    locked.trackId = QStringLiteral("lockedText");
    const ReelDocument doc =
        ReelDocument().copyWith({.texts = std::vector<TextClip>{textClip("t", 1000, 2000), locked},
                                 .tracks = tracks,
                                 .audio = std::vector<AudioClip>{remixed}});
    EditorController& c = f.open(pq(), doc);
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);
    QVERIFY(!c.splitItem(id, time, newId));
    QCOMPARE(changed.count(), 0);
    QVERIFY(c.current().isSameAs(before));
    QVERIFY(!c.canUndo());

    // Exactly 100 ms on each side is allowed.
    QVERIFY(c.splitItem("t", 1100, "n1"));
    // n1 is the right part just made, 1100-2000, so 1900 leaves exactly 100 ms at its end. Running
    // this after every row also shows that the refused call did not block later edits.
    QVERIFY(c.splitItem("n1", 1900, "n2"));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

// The shift subtracts the cut time and may go below zero. Keyframes before the cut are kept
// because the new start lies between two of them: those at -100 and 900 enclose it.
void TestEditorSplit::shiftKeyframesKeepsEveryKeyframe() {
    const std::vector<Keyframe> out = shiftKeyframes(keyframes(), 600);
    QCOMPARE(out.size(), std::size_t(3));
    QCOMPARE(out[0].timeMs, qint64(-600));
    QCOMPARE(out[1].timeMs, qint64(-100));
    QCOMPARE(out[2].timeMs, qint64(900));
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Copies the original and replaces only its time, so a change to any other compared field
        // fails.
        Keyframe expected = keyframes()[i];
        expected.timeMs = out[i].timeMs;
        QCOMPARE(out[i], expected);
    }
    // An item without keyframes is valid input and gives an empty list.
    QVERIFY(shiftKeyframes({}, 100).empty());
}

CUTLOOM_TEST_MAIN(TestEditorSplit)
#include "tst_editor_split.moc"
