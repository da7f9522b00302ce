// Multicam angle switching (the split at the matching moment of the other camera, the whole-piece
// switch near a piece's start, every refusal, the angle file's end, reversed and held pieces, the
// reversed file, coalescing) and compound pieces (the round trip with adjustments and lead-in gaps
// while the magnet is off, refusals), with the merge edit and the merged file's transcript.

#include "app/editor/edits/compound_merge.h"
#include "app/editor/timeline/editor_screen_state.h"
#include "app/l10n/localizations.h"
#include "tests/editor/edits/cut_builders.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Master a1 (offset 0), a2 at 1500, a3 at 3000.
MulticamSync group() {
    // Offsets add to master time: a moment at source position s in one camera lies at s - its
    // offset + the other's offset in another. The master is left out of the list and counts as 0,
    // so a1 14000 matches a2 15500 and a3 17000.
    MulticamSync sync;
    sync.masterId = QStringLiteral("a1");
    sync.offsetsMs = {{QStringLiteral("a2"), 1500}, {QStringLiteral("a3"), 3000}};
    return sync;
}

// The multicamSync field takes a function that returns the optional, while plain fields such as
// gaps take their value directly. An argument given here is kept apart from the group, so tests
// can pass a document that already has tracks.
ReelDocument withGroup(ReelDocument doc = ReelDocument()) {
    return doc.copyWith({.multicamSync = [] { return std::optional<MulticamSync>(group()); }});
}

// "id:asset:start:end" for every piece in stored order.
QStringList pieceList(const EditorController& c) {
    // Stored order can differ from playing order: a hook may stand last in the list and still play
    // first. Tests that care about time use placementStarts instead.
    QStringList out;
    for (const ReelSegment& s : c.draft().segments) {
        out << QStringLiteral("%1:%2:%3:%4").arg(s.id, s.assetId).arg(s.startMs).arg(s.endMs);
    }
    return out;
}

// The text must have exactly the order id, asset, start, end, with four fields, since the indexes
// are read without a check. The asset goes last in the call because piece() takes it after the
// type.
ReelSegment parsePiece(const QString& text) {
    const QStringList f = text.split(':');
    return piece(f[0], f[2].toLongLong(), f[3].toLongLong(), SegmentType::clip, f[1]);
}

SourceAdjustments fade(qint64 ms) {
    SourceAdjustments a;
    a.transition = TransitionType::fade;
    a.transitionMs = ms;
    return a;
}

// The list must not be empty, because the segment's range comes from the first and last word.
// Those two reads also have to stand before the move, which leaves the list without its words.
Transcript transcriptOf(std::vector<Word> words) {
    Transcript t;
    TranscriptSegment s;
    s.startMs = words.front().startMs;
    s.endMs = words.back().endMs;
    s.words = std::move(words);
    t.segments = {s};
    return t;
}

}  // namespace

// Qt Test runs each private slot as a test and repeats it for the rows of the slot with the same
// name plus _data. The test functions build their own EditorFixture, so rows share no controller,
// ids or undo list, and generated ids start again at id-1.
class TestEditorMulticam : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void switchAngle_data();
    void switchAngle();
    void switchedPieceKeepsAdjustmentsWithACut();
    void switchDropsTheOldCamerasReversedFile();
    void linkedSoundKeepsPlayingTheSameMoment();
    void refusalsChangeNothing_data();
    void refusalsChangeNothing();
    void automaticSwitchesFormOneUndoStep();
    void compoundRoundTrip();
    void compoundOfPiecesWithoutSettings();
    void expandKeepsAMembersReversedFile();
    void compoundRefusals_data();
    void compoundRefusals();
    void expandRefusals();
    void nestedCompoundsExpandOneLevel();
    void screenCommands();
    void mergeEdit();
    void mergedTranscript();
};

void TestEditorMulticam::switchAngle_data() {
    QTest::addColumn<QStringList>("pieces");
    // Names one change that switchAngle() makes to the document before the switch: speed2,
    // reversed, hold and holdRest act on p1, fadeQ acts on q. An unknown name would change nothing
    // and the row would run as a plain one.
    QTest::addColumn<QString>("tweak");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<QString>("angle");
    QTest::addColumn<qint64>("angleLength");  // 0: unknown
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<qint64>("expectedLength");

    const QStringList m{"p1:a1:10000:20000"};
    QTest::newRow("offset 1500: split at 4000")
        << m << "" << qint64(4000) << "a2" << qint64(0)
        << QStringList{"p1:a1:10000:14000", "id-1:a2:15500:21500"} << qint64(10000);
    // Under 100 ms from the piece's start no sliver is split off. The piece keeps its id and both
    // ends shift by the offset: 10000 + 1500 = 11500 and 20000 + 1500 = 21500. The switch then
    // takes effect at the start, 50 ms before the requested time.
    QTest::newRow("50 ms after the start: the whole piece")
        << m << "" << qint64(50) << "a2" << qint64(0) << QStringList{"p1:a2:11500:21500"} << qint64(10000);
    QTest::newRow("99 ms after the start: the whole piece")
        << m << "" << qint64(99) << "a2" << qint64(0) << QStringList{"p1:a2:11500:21500"} << qint64(10000);
    // The first value that splits. The left part is exactly 100 ms long, and the new one starts at
    // 10100 + 1500 = 11600. With the 99 ms row this fixes the limit on both sides.
    QTest::newRow("100 ms after the start: split")
        << m << "" << qint64(100) << "a2" << qint64(0)
        << QStringList{"p1:a1:10000:10100", "id-1:a2:11600:21500"} << qint64(10000);
    // 400 ms remain, enough for a new part of its own: 19600 + 1500 = 21100. With only 200 ms left
    // the same call is refused, see refusalsChangeNothing_data().
    QTest::newRow("400 ms before the end: split")
        << QStringList{"p1:a1:10000:20000"} << "" << qint64(9600) << "a2" << qint64(0)
        << QStringList{"p1:a1:10000:19600", "id-1:a2:21100:21500"} << qint64(10000);
    // At 4000 the piece shows a3 at 1000 + 4000 = 5000. Going to the master takes a3's offset
    // away: 5000 - 3000 = 2000, and the end 9000 becomes 6000.
    QTest::newRow("to the master: back by the angle's offset")
        << QStringList{"p1:a3:1000:9000"} << "" << qint64(4000) << "a1" << qint64(0)
        << QStringList{"p1:a3:1000:5000", "id-1:a1:2000:6000"} << qint64(8000);
    // Neither camera is the master, so both offsets count: 3000 - 1500 = 1500 is added to both
    // ends, 5000 to 6500 and 9000 to 10500.
    QTest::newRow("between two angles: the difference of their offsets")
        << QStringList{"p1:a2:5000:9000"} << "" << qint64(0) << "a3" << qint64(0)
        << QStringList{"p1:a3:6500:10500"} << qint64(4000);
    // Times on the reel are scaled by the speed before the offset is added: 2000 ms at speed 2 is
    // 4000 ms of source, so the split lies at 14000. The 10000 ms of source play in 5000 ms,
    // before and after the switch.
    QTest::newRow("speed 2: the source position at the time")
        << m << "speed2" << qint64(2000) << "a2" << qint64(0)
        << QStringList{"p1:a1:10000:14000", "id-1:a2:15500:21500"} << qint64(5000);
    // Where the angle's file ends before the range, the old camera keeps the rest: the reel keeps
    // its length.
    QTest::newRow("the angle's file ends early: the old camera keeps the rest")
        << m << "" << qint64(4000) << "a2" << qint64(18000)
        << QStringList{"p1:a1:10000:14000", "id-1:a2:15500:18000", "id-2:a1:16500:20000"} << qint64(10000);
    // Exactly 300 ms of a2 are left, 11500 to 11800, which is just enough to switch; the 200 ms of
    // the "short" refusal are not. The old camera resumes at 11800 - 1500 = 10300, so 300 + 9700
    // keeps the 10000 ms.
    QTest::newRow("the whole piece up to the angle's end, then the old camera")
        << m << "" << qint64(0) << "a2" << qint64(11800) << QStringList{"p1:a2:11500:11800", "id-1:a1:10300:20000"}
        << qint64(10000);
    // A switch into three parts must pass the hold on to the one that ends the picture. That is
    // the old camera's rest, id-2, and not the switched part; the 1000 ms hold is why the reel is
    // 11000 long.
    QTest::newRow("held, the angle's file ends early: the rest holds")
        << m << "holdRest" << qint64(4000) << "a2" << qint64(18000)
        << QStringList{"p1:a1:10000:14000", "id-1:a2:15500:18000", "id-2:a1:16500:20000"} << qint64(11000);
    // Reversed, the missing end of the range would play first: the old part reaches that far.
    QTest::newRow("reversed, the angle's file ends early")
        << m << "reversed" << qint64(4000) << "a2" << qint64(16000)
        << QStringList{"p1:a1:14500:20000", "id-1:a2:11500:16000"} << qint64(10000);
    // A reversed piece plays its range from the end, so the part a2 lacks, a1 16500 to 20000,
    // comes first. The new id therefore stands in front, while the switched piece keeps the id p1:
    // 3500 + 6500 = 10000 ms.
    QTest::newRow("reversed, the whole piece, the angle's file ends early")
        << m << "reversed" << qint64(0) << "a2" << qint64(18000)
        << QStringList{"id-1:a1:16500:20000", "p1:a2:11500:18000"} << qint64(10000);
    // The wanted range ends at 21500, well before 60000. A known length only matters when it cuts
    // into the range, so the result equals the one for an unknown length.
    QTest::newRow("a known length past the range changes nothing")
        << m << "" << qint64(4000) << "a2" << qint64(60000)
        << QStringList{"p1:a1:10000:14000", "id-1:a2:15500:21500"} << qint64(10000);
    // Reversed, the piece plays 20000 -> 10000: at 4000 the source is at 16000; the later part
    // [16000, 20000] stays, the earlier one switches.
    QTest::newRow("reversed piece: the part played after the time switches")
        << m << "reversed" << qint64(4000) << "a2" << qint64(0)
        << QStringList{"p1:a1:16000:20000", "id-1:a2:11500:17500"} << qint64(10000);
    // The hold stays at the end of the reel's picture: the switched part holds, the left part not.
    QTest::newRow("hold moves to the switched part")
        << m << "hold" << qint64(4000) << "a2" << qint64(0)
        << QStringList{"p1:a1:10000:14000", "id-1:a2:15500:21500"} << qint64(11000);
    // q starts at 9600 with a 400 ms fade: until 10000 the time belongs to p1.
    QTest::newRow("inside a transition: the earlier piece")
        << QStringList{"p1:a1:10000:20000", "q:a1:30000:34000"} << "fadeQ" << qint64(9700) << "a2" << qint64(0)
        << QStringList{"p1:a1:10000:19700", "id-1:a2:21200:21500", "q:a1:30000:34000"} << qint64(13850);
    // q starts at 9600, so at 10000 it is 400 ms in, at source 30400. The pieces sum to 14000 and
    // the reel is 13800 long: q's overlap with p1 shrinks from 400 to 200, half of what is left of
    // q. In the row above it shrinks to 150, half of the 300 ms piece that now precedes q.
    QTest::newRow("after the transition: the later piece")
        << QStringList{"p1:a1:10000:20000", "q:a1:30000:34000"} << "fadeQ" << qint64(10000) << "a2" << qint64(0)
        << QStringList{"p1:a1:10000:20000", "q:a1:30000:30400", "id-1:a2:31900:35500"} << qint64(13800);
    // 10000 is both the end of p1 and the start of q, and the boundary belongs to the later piece.
    // Being 0 ms in, q switches whole: 30000 + 3000 = 33000.
    QTest::newRow("second piece at its start")
        << QStringList{"p1:a1:10000:20000", "q:a1:30000:34000"} << "" << qint64(10000) << "a3" << qint64(0)
        << QStringList{"p1:a1:10000:20000", "q:a3:33000:37000"} << qint64(14000);
}

void TestEditorMulticam::switchAngle() {
    QFETCH(QStringList, pieces);
    QFETCH(QString, tweak);
    QFETCH(qint64, time);
    QFETCH(QString, angle);
    QFETCH(qint64, angleLength);
    QFETCH(QStringList, expected);
    QFETCH(qint64, expectedLength);

    EditorFixture f;
    std::vector<ReelSegment> segments;
    for (const QString& p : pieces) segments.push_back(parsePiece(p));
    // The tweaks below work on this document, and each row applies at most one of them.
    ReelDocument doc = withGroup();
    if (tweak == "speed2") doc = doc.withSourceAdjustments("p1", SourceAdjustments().copyWith({.speed = 2.0}));
    if (tweak == "reversed") doc = doc.withSourceAdjustments("p1", SourceAdjustments().copyWith({.reversed = true}));
    if (tweak == "hold" || tweak == "holdRest") {
        doc = doc.withSourceAdjustments("p1", SourceAdjustments().copyWith({.holdMs = qint64(1000)}));
    }
    if (tweak == "fadeQ") doc = doc.withSourceAdjustments("q", fade(400));
    EditorController& c = f.open(draftOf(segments), doc);
    // Only a2 can have a known length. An empty result means the length is unknown, and the switch
    // then takes the whole matching range without cutting it, as the rows with length 0 expect.
    c.setAssetDurationLookup([angleLength](const QString& id) -> std::optional<qint64> {
        if (angleLength > 0 && id == QLatin1String("a2")) return angleLength;
        return std::nullopt;
    });
    // The selection is set on p1 even in rows where q is the piece that switches, so the check
    // after the switch shows that neither a split nor a new piece takes the selection over.
    c.select(SelectionRef::segment("p1"));
    const EditorSnapshot before = c.current();

    QVERIFY(c.switchMulticamAngle(time, angle));
    QCOMPARE(pieceList(c), expected);
    QCOMPARE(c.mainTrack().durationMs(), expectedLength);
    // A switch can produce three pieces and move settings between them, yet it has to be a single
    // step, so that one undo brings the earlier state back.
    QCOMPARE(c.undoList().size(), std::size_t(1));
    QCOMPARE(c.primarySelection(), std::optional<SelectionRef>(SelectionRef::segment("p1")));
    // The piece keeps its label, type and crop; a new piece carries them over too.
    for (const ReelSegment& s : c.draft().segments) {
        QVERIFY(!s.label.isEmpty());
        QCOMPARE(s.type, SegmentType::clip);
    }
    // A hold left on p1 would freeze its last frame in the middle of the reel, before the other
    // camera comes in. It has to leave the left part, not just be copied to the new one.
    if (tweak == "hold") {
        QCOMPARE(c.document().adjustmentsFor("p1").holdMs, qint64(0));
        QCOMPARE(c.document().adjustmentsFor("id-1").holdMs, qint64(1000));
    }
    if (tweak == "holdRest") {
        QCOMPARE(c.document().adjustmentsFor("p1").holdMs, qint64(0));
        QCOMPARE(c.document().adjustmentsFor("id-1").holdMs, qint64(0));
        QCOMPARE(c.document().adjustmentsFor("id-2").holdMs, qint64(1000));
    }
    // Every new piece after the first starts with a cut.
    for (const QString& id : {QStringLiteral("id-1"), QStringLiteral("id-2")}) {
        if (segmentById(c, id) && c.draft().segments.front().id != id) {
            QCOMPARE(c.document().adjustmentsFor(id).transition, TransitionType::cut);
        }
    }
    // The direction must carry over to the new part. Played forward, it would show its moments in
    // the opposite order to the piece it was cut from.
    if (tweak == "reversed" && segmentById(c, "id-1")) QVERIFY(c.document().adjustmentsFor("id-1").reversed);
    c.undo();
    QVERIFY(c.current().isSameAs(before));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorMulticam::switchedPieceKeepsAdjustmentsWithACut() {
    EditorFixture f;
    // The settings mix one that belongs to the piece's start, the fade, with others that hold for
    // its whole length, so the test can tell which of them a split passes on.
    SourceAdjustments look = fade(600).copyWith({.volume = 0.5, .zoomStart = 1.2, .filter = FilterPreset(1)});
    ReelDocument doc = withGroup().withSourceAdjustments("p1", look);
    doc = doc.copyWith({.gaps = std::vector<std::pair<QString, qint64>>{{"p1", 700}}});
    EditorController& c = f.open(draftOf({piece("p0", 0, 3000), piece("p1", 10000, 20000)}), doc);
    // With these preferences the lead-in gaps count in the placement, which gives p1 the start
    // 3000 + 700 = 3700. The times passed to the switches below rely on that.
    c.adoptPreferences(false, true);

    // The split part after the time: the piece's settings with a cut into it, and no gap.
    QVERIFY(c.switchMulticamAngle(3000 + 700 + 4000, "a2"));
    QCOMPARE(pieceList(c), (QStringList{"p0:a1:0:3000", "p1:a1:10000:14000", "id-1:a2:15500:21500"}));
    // The left part still begins where the piece began, so it keeps its fade and its gap entry.
    // Only the part after the split is treated as a new start.
    QCOMPARE(c.document().adjustmentsFor("p1"), look);
    // A fade copied along would overlap the two parts and shorten the reel at the point of the
    // switch. Only the kind of transition changes; the stored 600 ms stay in the settings.
    QCOMPARE(c.document().adjustmentsFor("id-1"), look.copyWith({.transition = TransitionType::cut}));
    QCOMPARE(gapList(c.document()), QStringList{"p1=700"});
    QCOMPARE(placementStarts(c), (QStringList{"p0@0", "p1@3700", "id-1@7700"}));
    QCOMPARE(segmentById(c, "id-1")->label, QStringLiteral("p1"));

    // The whole piece at its start: same id, its settings and lead-in gap stay.
    QVERIFY(c.switchMulticamAngle(3700 + 50, "a3"));
    // p1 now covers a1 10000 to 14000 only, and 3750 is 50 ms after its start, so that part
    // switches whole: 10000 + 3000 = 13000. id-1 behind it is not touched by this call.
    QCOMPARE(segmentById(c, "p1")->assetId, QStringLiteral("a3"));
    QCOMPARE(segmentById(c, "p1")->startMs, qint64(13000));
    QCOMPARE(c.document().adjustmentsFor("p1"), look);
    QCOMPARE(gapList(c.document()), QStringList{"p1=700"});
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorMulticam::switchDropsTheOldCamerasReversedFile() {
    EditorFixture f;
    const SourceAdjustments reversed =
        SourceAdjustments().copyWith({.reversed = true, .reversedPath = std::optional<QString>("/r/p1.mp4")});
    // The multicam mark and a crop off the centre are set here so that the checks below can see
    // them survive both kinds of switch.
    ReelSegment p1 = piece("p1", 10000, 20000);
    p1.multicam = true;
    p1.cropX = 0.3;
    EditorController& c = f.open(draftOf({p1}), withGroup().withSourceAdjustments("p1", reversed));

    // Same id, other camera: the reversed file of a1 [10000, 20000] shows the wrong pictures.
    QVERIFY(c.switchMulticamAngle(0, "a2"));
    // Only the path to the rendered file goes; the reversed flag stays. Clearing both would make
    // the piece play forward after a change of camera.
    QCOMPARE(c.document().adjustmentsFor("p1").reversedPath, std::optional<QString>());
    QVERIFY(c.document().adjustmentsFor("p1").reversed);
    QVERIFY(segmentById(c, "p1")->multicam);
    QCOMPARE(segmentById(c, "p1")->cropX, 0.3);

    // A split: neither part may keep the file either.
    c.undo();
    // The file was made for the whole range 10000 to 20000. After the split p1 covers only 16000
    // to 20000 of the same camera, so the file no longer fits it either, although its asset is
    // unchanged.
    QVERIFY(c.switchMulticamAngle(4000, "a2"));
    QCOMPARE(c.draft().segments.size(), std::size_t(2));
    for (const ReelSegment& s : c.draft().segments) {
        QCOMPARE(c.document().adjustmentsFor(s.id).reversedPath, std::optional<QString>());
        QVERIFY(s.multicam);
        QCOMPARE(s.cropX, 0.3);
    }
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorMulticam::linkedSoundKeepsPlayingTheSameMoment() {
    EditorFixture f;
    // p1's sound was detached: a1 from 10000, under the whole piece.
    ReelDocument doc = withGroup(ReelDocument().copyWith({.tracks = everyTrack()}))
                           .withSourceAdjustments("p1", linked("L").copyWith({.volume = 0.0}));
    // The clip is tied to p1 by the shared link id "L" and plays a1 from 10000, the same position
    // where the picture starts. The piece itself is muted, as its sound now comes from this clip.
    doc = doc.copyWith({.audio = std::vector<AudioClip>{audioClip("snd", 0, 10000, 10000, QStringLiteral("L"))}});
    EditorController& c = f.open(draftOf({piece("p1", 10000, 20000)}), doc);

    // Whole piece: same moment in a2, so the sound stays where it was.
    QVERIFY(c.switchMulticamAngle(0, "a2"));
    QCOMPARE(c.document().audio.size(), std::size_t(1));
    // The sound still comes from a1's recording, so the camera offset must not reach it. Shifting
    // the source offset to 11500 along with the picture would put the sound 1500 ms out of step.
    QCOMPARE(c.document().audio[0].startMs, qint64(0));
    QCOMPARE(c.document().audio[0].durationMs, qint64(10000));
    QCOMPARE(c.document().audio[0].sourceOffsetMs, qint64(10000));

    // A split: the sound is cut with the pictures, each part still at the recording's moment.
    c.undo();
    QVERIFY(c.switchMulticamAngle(4000, "a2"));
    QStringList sound;
    for (const AudioClip& a : c.document().audio) {
        sound << QStringLiteral("%1+%2@%3").arg(a.startMs).arg(a.durationMs).arg(a.sourceOffsetMs);
    }
    // The list order of the clips is not part of what is tested, so the texts are sorted before
    // the comparison.
    sound.sort();
    // The second clip starts 4000 ms later both on the reel and in the source, 10000 + 4000 =
    // 14000. With 4000 + 6000 ms no sound is lost or played twice.
    QCOMPARE(sound, (QStringList{"0+4000@10000", "4000+6000@14000"}));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorMulticam::refusalsChangeNothing_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<QString>("angle");

    QTest::newRow("50 ms before the piece's end") << "" << qint64(9950) << "a2";
    // The split would leave 200 ms for the new camera. Here the limit is 300 ms, larger than the
    // 100 ms at a piece's start, and the call is refused instead of moving the switch elsewhere.
    QTest::newRow("200 ms before the piece's end: under 300 ms would switch") << "" << qint64(9800) << "a2";
    QTest::newRow("the angle the piece shows") << "" << qint64(4000) << "a1";
    QTest::newRow("a source outside the group") << "" << qint64(4000) << "a9";
    QTest::newRow("a piece whose source is outside the group") << "outside" << qint64(4000) << "a2";
    // X [1000, 9000] with offset 3000 to the master: it would start at -2000.
    QTest::newRow("no recording of the angle there") << "x" << qint64(0) << "a1";
    // At 1500 the piece shows a3 at 2500, which would be 2500 - 3000 = -500 in the master. Source
    // positions cannot be negative, so the split is refused like the whole-piece switch above.
    QTest::newRow("no recording of the angle there, split") << "x" << qint64(1500) << "a1";
    // a2 would have to start at 15500, after its end at 11700. There is nothing to show, unlike
    // the rows where the file ends partway and the old camera takes the rest.
    QTest::newRow("the angle's file has ended") << "short" << qint64(4000) << "a2";
    QTest::newRow("under 300 ms left before the angle's end") << "short" << qint64(0) << "a2";
    QTest::newRow("past the reel's end") << "" << qint64(12000) << "a2";
    // p1 ends at 10000 and q starts 2000 ms later, at 12000. Between them no piece is playing, so
    // there is no source position to match.
    QTest::newRow("in the gap after a piece") << "gap" << qint64(10500) << "a2";
    // The 2000 ms hold makes the reel 12000 long, but the source is used up at 10000. In the tail
    // only the last frame stands, and no further moment exists to switch at.
    QTest::newRow("in the held tail") << "hold" << qint64(10500) << "a2";
    QTest::newRow("no multicam group") << "nogroup" << qint64(4000) << "a2";
    QTest::newRow("no pieces") << "empty" << qint64(0) << "a2";
    QTest::newRow("main track locked") << "locked" << qint64(4000) << "a2";
}

void TestEditorMulticam::refusalsChangeNothing() {
    QFETCH(QString, setup);
    QFETCH(qint64, time);
    QFETCH(QString, angle);

    EditorFixture f;
    std::vector<ReelSegment> pieces{piece("p1", 10000, 20000)};
    if (setup == "outside") pieces = {piece("p1", 10000, 20000, SegmentType::clip, "a9")};
    if (setup == "x") pieces = {piece("p1", 1000, 9000, SegmentType::clip, "a3")};
    if (setup == "gap") pieces.push_back(piece("q", 0, 3000));
    if (setup == "empty") pieces.clear();
    ReelDocument doc = setup == "nogroup" ? ReelDocument() : withGroup();
    if (setup == "gap") doc = doc.copyWith({.gaps = std::vector<std::pair<QString, qint64>>{{"q", 2000}}});
    if (setup == "hold") doc = doc.withSourceAdjustments("p1", SourceAdjustments().copyWith({.holdMs = qint64(2000)}));
    if (setup == "locked") doc = doc.copyWith({.mainTrack = doc.mainTrack.copyWith({.locked = true})});
    EditorController& c = f.open(draftOf(pieces), doc);
    // Without this the 2000 ms in front of q would not count, and 10500 would fall on q instead of
    // in the gap.
    if (setup == "gap") c.adoptPreferences(false, true);
    // a2 stopped recording at 11700: from 11500 on only 200 ms of it remain.
    if (setup == "short") c.setAssetDurationLookup([](const QString&) { return std::optional<qint64>(11700); });
    const EditorSnapshot before = c.current();
    // The spy is created after the setup, so that it counts only signals from the refused call and
    // none from opening the document or setting preferences.
    QSignalSpy changed(&c, &EditorController::changed);

    // A key is passed on purpose: a refused switch must also leave nothing behind for later
    // switches with the same key to join.
    QVERIFY(!c.switchMulticamAngle(time, angle, QStringLiteral("auto-switch")));
    QCOMPARE(changed.count(), 0);
    QVERIFY(c.current().isSameAs(before));
    QVERIFY(!c.canUndo());
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorMulticam::automaticSwitchesFormOneUndoStep() {
    EditorFixture f;
    EditorController& c = f.open(draftOf({piece("p1", 10000, 20000)}), withGroup());
    const EditorSnapshot before = c.current();
    const QString key = QStringLiteral("auto-switch");
    // Follow the split points: 2000 is a1 12000, so a2 starts at 13500; 5000 is a2 16500, so a3
    // starts at 18000; 8000 is a3 21000, so a1 starts at 18000. Each switch cuts the piece the one
    // before it created, and the shared key merges the three into one step.
    QVERIFY(c.switchMulticamAngle(2000, "a2", key));
    f.advanceMs(300);
    QVERIFY(c.switchMulticamAngle(5000, "a3", key));
    f.advanceMs(300);
    QVERIFY(c.switchMulticamAngle(8000, "a1", key));
    QCOMPARE(pieceList(c), (QStringList{"p1:a1:10000:12000", "id-1:a2:13500:16500", "id-2:a3:18000:21000",
                                        "id-3:a1:18000:20000"}));
    QCOMPARE(c.undoList().size(), std::size_t(1));
    // One undo has to pass over three splits at once, back to the state before the first of them,
    // not to the state between two switches.
    c.undo();
    QVERIFY(c.current().isSameAs(before));

    // Key presses carry no key: one step each.
    c.redo();
    QVERIFY(c.switchMulticamAngle(9000, "a2"));
    QVERIFY(c.switchMulticamAngle(9500, "a3"));
    // The restored step counts as one and the two switches without a key add one each. Both fall
    // on the last piece, a1 18000 to 20000, and the second still leaves 500 ms.
    QCOMPARE(c.undoList().size(), std::size_t(3));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorMulticam::expandKeepsAMembersReversedFile() {
    EditorFixture f;
    // The path belongs to exactly this asset and range. Going into a compound and out again
    // changes neither, whereas a switch of the camera does and has to drop it.
    const SourceAdjustments reversed = SourceAdjustments().copyWith(
        {.reversed = true, .reversedPath = std::optional<QString>("/cache/a1_1000_5000_rev.mp4")});
    EditorController& c = f.open(draftOf({piece("A", 0, 3000), piece("B", 1000, 5000)}),
                                 ReelDocument().withSourceAdjustments("B", reversed));
    QVERIFY(c.createCompoundClip({"A", "B"}, "m1", 7000, "K"));
    QVERIFY(c.expandCompoundClip("K"));
    // B comes back with the same asset and range, so its reversed file still shows its frames.
    QCOMPARE(c.document().adjustmentsFor("B").reversedPath, reversed.reversedPath);
    QVERIFY(c.document().adjustmentsFor("B").reversed);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorMulticam::compoundRoundTrip() {
    EditorFixture f;
    // The members get different kinds of settings: B a transition, a volume and a link, C a speed
    // that changes its length, D only a transition. B and C go into the compound, D must stay as
    // it is.
    const SourceAdjustments bLook = fade(600).copyWith({.volume = 0.5, .linkId = std::optional<QString>("Lb")});
    const SourceAdjustments cLook = SourceAdjustments().copyWith({.speed = 2.0, .brightness = 0.2});
    const SourceAdjustments dLook = fade(300);
    ReelDocument doc = ReelDocument()
                           .withSourceAdjustments("B", bLook)
                           .withSourceAdjustments("C", cLook)
                           .withSourceAdjustments("D", dLook)
                           .copyWith({.gaps = std::vector<std::pair<QString, qint64>>{
                                          {"B", 700}, {"C", 200}, {"D", 500}}});
    EditorController& c = f.open(
        draftOf({piece("A", 0, 3000), piece("B", 1000, 5000), piece("C", 0, 4000, SegmentType::clip, "a2"),
                 piece("D", 2000, 6000, SegmentType::clip, "a3")}),
        doc);
    c.adoptPreferences(false, true);
    // The starts checked next add up as follows: A ends at 3000, plus 700 is 3700; B's 4000 ms end
    // at 7700, plus 200 is 7900; C's 4000 ms at speed 2 take 2000 and end at 9900, plus 500 is
    // 10400.
    const EditorSnapshot original = c.current();
    // Lead-in gaps come before the pieces (no transition overlap after a gap).
    QCOMPARE(placementStarts(c), (QStringList{"A@0", "B@3700", "C@7900", "D@10400"}));

    // The merged file of B and C is 6000 ms long.
    QVERIFY(c.createCompoundClip({"B", "C"}, "m1", 6000, "K"));
    // The compound takes the place of its first member in the list. Its length of 6000 is B's 4000
    // plus C's 2000 at speed 2; the 200 ms gap between them is not part of the merged file.
    QCOMPARE(segmentIds(c), (QStringList{"A", "K", "D"}));
    const ReelSegment* k = segmentById(c, "K");
    QCOMPARE(k->assetId, QStringLiteral("m1"));
    QCOMPARE(k->startMs, qint64(0));
    QCOMPARE(k->endMs, qint64(6000));
    QCOMPARE(k->label, defaultLocalizations()->compoundClipCount(2));
    QCOMPARE(k->cropX, 0.5);
    QVERIFY(!k->multicam);
    // The compound starts with the first member's transition; the rest of its settings are plain.
    QCOMPARE(c.document().adjustmentsFor("K"), SourceAdjustments().copyWith(
                                                    {.transition = TransitionType::fade, .transitionMs = 600}));
    // The members' settings leave the document's own map and live on only in the stored compound.
    // Volume and speed are already in the merged file, and on the compound piece they would be
    // applied a second time.
    QVERIFY(!findAdjustments(c.document().sourceAdjustments, "B"));
    QVERIFY(!findAdjustments(c.document().sourceAdjustments, "C"));
    QCOMPARE(c.document().compounds.size(), std::size_t(1));
    QCOMPARE(c.document().compounds[0].first, QStringLiteral("K"));
    QCOMPARE(c.document().compounds[0].second.segments, (std::vector<ReelSegment>{original.draft().segments[1],
                                                                                  original.draft().segments[2]}));
    // The stored settings are the originals, with B's fade and link, not the plain ones the
    // compound piece got. Expanding restores from here.
    QCOMPARE(c.document().compounds[0].second.adjustments, (AdjustmentsMap{{"B", bLook}, {"C", cLook}}));
    // B's lead-in gap leads into the compound piece: with the magnet off, A and the compound keep
    // their places and D follows the merged file.
    QCOMPARE(gapList(c.document()), (QStringList{"K=700", "C=200", "D=500"}));
    // D moves from 10400 to 10200, because C's 200 ms gap has no place inside the single piece:
    // 3700 + 6000 + 500. C's gap entry stays in the list although C is off the track, and
    // expanding needs it to put C back at 7900.
    QCOMPARE(placementStarts(c), (QStringList{"A@0", "K@3700", "D@10200"}));
    QCOMPARE(c.primarySelection(), std::optional<SelectionRef>(SelectionRef::segment("K")));
    QCOMPARE(c.undoList().size(), std::size_t(1));
    const EditorSnapshot compound = c.current();

    QVERIFY(c.expandCompoundClip("K"));
    QCOMPARE(c.draft(), original.draft());
    // Settings are compared by number and by id, not as whole maps, so the order of the entries is
    // left open. The count matters because adjustmentsFor() gives default settings for a piece
    // that has no entry.
    QCOMPARE(c.document().sourceAdjustments.size(), original.document().sourceAdjustments.size());
    for (const QString id : {"B", "C", "D"}) {
        QCOMPARE(c.document().adjustmentsFor(id), original.document().adjustmentsFor(id));
    }
    QVERIFY(!findAdjustments(c.document().sourceAdjustments, "K"));
    QVERIFY(c.document().compounds.empty());
    QCOMPARE(gapList(c.document()), gapList(original.document()));
    QCOMPARE(placementStarts(c), (QStringList{"A@0", "B@3700", "C@7900", "D@10400"}));
    // The selected compound no longer exists after this, so the selection goes to the first piece
    // that came out of it.
    QCOMPARE(c.primarySelection(), std::optional<SelectionRef>(SelectionRef::segment("B")));
    QCOMPARE(c.undoList().size(), std::size_t(2));

    // Creating and expanding are separate steps. The first undo must bring back the compound with
    // its stored members, the second the four original pieces.
    c.undo();
    QVERIFY(c.current().isSameAs(compound));
    c.undo();
    QVERIFY(c.current().isSameAs(original));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorMulticam::compoundOfPiecesWithoutSettings() {
    EditorFixture f;
    // A hook and three clips; the compound of the last two ends the reel.
    EditorController& c = f.open(draftOf({piece("A", 0, 3000), piece("B", 0, 2000), piece("C", 0, 2000),
                                          piece("H", 0, 1000, SegmentType::hook)}));
    QVERIFY(c.createCompoundClip({"B", "C"}, "m1", 4000, "K"));
    // The compound stands where B stood, and the hook stays last in the stored list. It still
    // plays first: H takes 0 to 1000, A follows until 4000, then K.
    QCOMPARE(segmentIds(c), (QStringList{"A", "K", "H"}));
    QCOMPARE(segmentById(c, "K")->type, SegmentType::clip);
    QCOMPARE(c.document().adjustmentsFor("K"), SourceAdjustments());
    // Members without settings must not gain default entries by being stored. Otherwise expanding
    // would write them into the document, and the check for an empty map below would fail.
    QVERIFY(c.document().compounds[0].second.adjustments.empty());
    QVERIFY(c.document().gaps.empty());
    QCOMPARE(placementStarts(c), (QStringList{"H@0", "A@1000", "K@4000"}));

    QVERIFY(c.expandCompoundClip("K"));
    QCOMPARE(segmentIds(c), (QStringList{"A", "B", "C", "H"}));
    QVERIFY(c.document().sourceAdjustments.empty());
    QVERIFY(c.document().gaps.empty());

    // A hook compound takes the hook type.
    QVERIFY(c.createCompoundClip({"H"}, "m2", 1000, "KH"));
    QCOMPARE(segmentById(c, "KH")->type, SegmentType::hook);
    QCOMPARE(segmentById(c, "KH")->label, defaultLocalizations()->compoundClipCount(1));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorMulticam::compoundRefusals_data() {
    QTest::addColumn<QStringList>("members");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QString>("compoundId");
    QTest::addColumn<bool>("locked");

    QTest::newRow("no members") << QStringList{} << qint64(4000) << "K" << false;
    QTest::newRow("a member that is no piece") << QStringList{"B", "Z"} << qint64(4000) << "K" << false;
    // "txt" is the id of a text clip in the document. It exists, but only pieces of the main track
    // can be merged, and one wrong member refuses the whole call even though B is valid.
    QTest::newRow("a clip id as member") << QStringList{"B", "txt"} << qint64(4000) << "K" << false;
    QTest::newRow("a member twice") << QStringList{"B", "B"} << qint64(4000) << "K" << false;
    QTest::newRow("no length") << QStringList{"B", "C"} << qint64(0) << "K" << false;
    // Pieces, clips and stored compounds share one set of ids, so the new id must be free in each
    // of them. A member's id is refused too, though that piece is about to leave the track.
    QTest::newRow("the id of a piece") << QStringList{"B", "C"} << qint64(4000) << "A" << false;
    QTest::newRow("the id of a member") << QStringList{"B", "C"} << qint64(4000) << "B" << false;
    QTest::newRow("the id of a clip") << QStringList{"B", "C"} << qint64(4000) << "txt" << false;
    QTest::newRow("the id of a stored compound") << QStringList{"B", "C"} << qint64(4000) << "old" << false;
    QTest::newRow("no id") << QStringList{"B", "C"} << qint64(4000) << "" << false;
    QTest::newRow("main track locked") << QStringList{"B", "C"} << qint64(4000) << "K" << true;
}

void TestEditorMulticam::compoundRefusals() {
    QFETCH(QStringList, members);
    QFETCH(qint64, length);
    QFETCH(QString, compoundId);
    QFETCH(bool, locked);

    EditorFixture f;
    // The stored compound "old" has no piece on the track, and "txt" is a clip outside it. Both
    // exist only so that rows can ask for an id that is already taken.
    ReelDocument doc = ReelDocument().copyWith(
        {.compounds = std::vector<std::pair<QString, CompoundClip>>{{"old", CompoundClip{{piece("Q", 0, 1000)}, {}}}},
         .texts = std::vector<TextClip>{textClip("txt", 0, 1000)},
         .tracks = everyTrack()});
    if (locked) doc = doc.copyWith({.mainTrack = doc.mainTrack.copyWith({.locked = true})});
    EditorController& c = f.open(draftOf({piece("A", 0, 3000), piece("B", 0, 2000), piece("C", 0, 2000)}), doc);
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);
    QVERIFY(!c.createCompoundClip(members, "m1", length, compoundId));
    QCOMPARE(changed.count(), 0);
    QVERIFY(c.current().isSameAs(before));
    QVERIFY(!c.canUndo());
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorMulticam::expandRefusals() {
    EditorFixture f;
    // "gone" is stored but not on the track; "dup" would bring back a piece named "A" again.
    ReelDocument doc = ReelDocument().copyWith({.compounds = std::vector<std::pair<QString, CompoundClip>>{
                                                    {"gone", CompoundClip{{piece("Q", 0, 1000)}, {}}},
                                                    {"dup", CompoundClip{{piece("A", 0, 1000)}, {}}}}});
    EditorController& c = f.open(draftOf({piece("A", 0, 3000), piece("dup", 0, 2000)}), doc);
    QSignalSpy changed(&c, &EditorController::changed);
    const EditorSnapshot before = c.current();
    // The ids fail for different reasons: "A" is a plain piece, "gone" is stored without a piece
    // on the track, "dup" holds a second "A", "missing" is neither piece nor compound, and the
    // last one is empty.
    for (const QString id : {"A", "gone", "dup", "missing", ""}) {
        QVERIFY2(!c.expandCompoundClip(id), qPrintable(id));
    }
    QCOMPARE(changed.count(), 0);
    QVERIFY(c.current().isSameAs(before));
    QVERIFY(!c.canUndo());

    // A real compound on a locked main track stays as it is.
    QVERIFY(c.createCompoundClip({"A"}, "m1", 3000, "K"));
    // The lock can only come after the compound is made, since creating one is refused on a locked
    // track. The state to compare with is therefore taken after this commit.
    c.commitFromDocument(c.document().copyWith({.mainTrack = c.document().mainTrack.copyWith({.locked = true})}));
    const EditorSnapshot locked = c.current();
    QVERIFY(!c.expandCompoundClip("K"));
    QVERIFY(c.current().isSameAs(locked));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorMulticam::nestedCompoundsExpandOneLevel() {
    EditorFixture f;
    EditorController& c = f.open(draftOf({piece("A", 0, 3000), piece("B", 0, 2000), piece("C", 0, 2000)}),
                                 ReelDocument().withSourceAdjustments("A", fade(500)));
    // The lengths add up, 3000 + 2000 and then 5000 + 2000. A's fade passes to K1 as its first
    // member and from K1 to K2, so the start of the reel keeps its transition through both levels.
    QVERIFY(c.createCompoundClip({"A", "B"}, "m1", 5000, "K1"));
    QVERIFY(c.createCompoundClip({"K1", "C"}, "m2", 7000, "K2"));
    QCOMPARE(segmentIds(c), QStringList{"K2"});
    QCOMPARE(c.document().adjustmentsFor("K2").transition, TransitionType::fade);
    QVERIFY(c.expandCompoundClip("K2"));
    // Only the outer level opens. K1 comes back as a compound that can still be expanded, so its
    // stored members must survive while K1 itself is hidden inside K2.
    QCOMPARE(segmentIds(c), (QStringList{"K1", "C"}));
    QCOMPARE(c.document().adjustmentsFor("K1").transitionMs, qint64(500));
    QVERIFY(c.expandCompoundClip("K1"));
    QCOMPARE(segmentIds(c), (QStringList{"A", "B", "C"}));
    QCOMPARE(c.document().adjustmentsFor("A"), fade(500));
    QVERIFY(c.document().compounds.empty());
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorMulticam::screenCommands() {
    EditorFixture f;
    EditorController& c = f.open(draftOf({piece("A", 10000, 20000), piece("B", 0, 2000)}), withGroup());
    QStringList notices;
    EditorScreenState state([&](const QString& text) { notices << text; }, [] { return nullptr; });
    state.setController(&c);
    MediaAsset a2;
    a2.id = "a2";
    a2.durationMs = 18000;
    state.setAssets({{"a2", a2}});
    // The controller asks the screen state for file lengths through this function. It reads the
    // current assets when called, which is why an asset registered later is found as well.
    c.setAssetDurationLookup(state.assetDurationLookup());

    // The switch ends where the angle's file ends, and the old camera keeps the rest.
    QVERIFY(c.switchMulticamAngle(4000, "a2"));
    // The wanted end is 20000 + 1500 = 21500, so this value shows that the length from the asset
    // list reached the switch.
    QCOMPARE(segmentById(c, "id-1")->endMs, qint64(18000));
    QVERIFY(segmentById(c, "id-2"));
    QCOMPARE(segmentById(c, "id-2")->assetId, QStringLiteral("a1"));

    // A merged file registered later counts for the lookup as well.
    MediaAsset merged;
    merged.id = "m1";
    merged.durationMs = 8000;
    Transcript words = transcriptOf({Word{.startMs = 100, .endMs = 400, .text = "hi"}});
    state.registerMergedAsset(merged, words);
    QCOMPARE(state.assetsById().value("m1").durationMs, qint64(8000));
    QCOMPARE(state.transcriptsByAssetId().value("m1"), words);
    QCOMPARE(state.assetDurationLookup()("m1"), std::optional<qint64>(8000));
    QCOMPARE(state.assetDurationLookup()("a9"), std::optional<qint64>());
    MediaAsset silent;
    // No duration is set on this asset and no transcript comes with it. The asset must still be
    // listed, but the lookup has to report its length as unknown, not as a file that ends at 0.
    silent.id = "m2";
    state.registerMergedAsset(silent, std::nullopt);
    QVERIFY(state.assetsById().contains("m2"));
    QVERIFY(!state.transcriptsByAssetId().contains("m2"));
    QCOMPARE(state.assetDurationLookup()("m2"), std::optional<qint64>());

    // The length matches the members: a2 15500 to 18000 is 2500, a1 16500 to 20000 is 3500, and B
    // is 2000, together 8000.
    QVERIFY(c.createCompoundClip({"id-1", "id-2", "B"}, "m1", 8000, "K"));
    // The number of steps is taken after the compound is made, so the next check can show that
    // expanding with a plain piece selected adds no step.
    const std::size_t steps = c.undoList().size();
    // Not a compound: nothing happens.
    c.select(SelectionRef::segment("A"));
    state.expandSelectedCompound();
    QCOMPARE(c.undoList().size(), steps);
    c.select(SelectionRef::segment("K"));
    state.expandSelectedCompound();
    QCOMPARE(segmentIds(c), (QStringList{"A", "id-1", "id-2", "B"}));
    QCOMPARE(c.primarySelection(), std::optional<SelectionRef>(SelectionRef::segment("id-1")));
    QVERIFY(notices.isEmpty());

    // Once a screen state is gone its lookup knows no length (a3 would end at 15000).
    {
        // The inner block ends the life of this state while the controller still holds its lookup.
        // The function must then answer that it knows no length and must not reach into the
        // destroyed object.
        MediaAsset a3;
        a3.id = "a3";
        a3.durationMs = 15000;
        EditorScreenState gone([](const QString&) {}, [] { return nullptr; });
        gone.setAssets({{"a3", a3}});
        c.setAssetDurationLookup(gone.assetDurationLookup());
    }
    QVERIFY(c.switchMulticamAngle(0, "a3"));
    // A covers a1 10000 to 14000 after the first switch, so the whole piece moves to 13000 to
    // 17000. Had the length of 15000 still been known, the piece would end there and a1 would
    // follow.
    QCOMPARE(segmentById(c, "A")->startMs, qint64(13000));
    QCOMPARE(segmentById(c, "A")->endMs, qint64(17000));
    QCOMPARE(state.assetDurationLookup()("a2"), std::optional<qint64>(18000));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorMulticam::mergeEdit() {
    ReelDocument doc = withGroup();
    CaptionTrack captions = doc.captions;
    captions.enabled = true;
    TimelineTrack main = doc.mainTrack.copyWith({.locked = true});
    // The document is filled with settings of many kinds, so that the comparison below shows which
    // of them go into the merged file and which stay with the reel. A has settings too but is no
    // member, so its entry must not appear.
    doc = doc.withSourceAdjustments("A", fade(300))
              .withSourceAdjustments("B", fade(600).copyWith({.volume = 0.4}))
              .withSourceAdjustments("D", SourceAdjustments().copyWith({.speed = 2.0}))
              .copyWith({.mainTrack = main,
                         .gaps = std::vector<std::pair<QString, qint64>>{{"B", 500}, {"D", 100}},
                         .beatMarkers = std::vector<qint64>{1000, 2000},
                         .captions = captions,
                         .texts = std::vector<TextClip>{textClip("txt", 0, 1000)},
                         .tracks = everyTrack(),
                         .mix = AudioMix().copyWith({.speechEnhance = 0.3, .ducking = true, .normalize = true}),
                         .lutPath = [] { return std::optional<QString>("/lut.cube"); },
                         .backgroundColor = 0xFF112233,
                         .canvasBackground = [] { return std::optional<CanvasBackground>(CanvasBackground{}); }});
    const ReelDraft draft = draftOf({piece("A", 0, 3000), piece("B", 1000, 5000),
                                     piece("C", 0, 4000, SegmentType::clip, "a2"), piece("D", 0, 2000)});

    const MergeEdit merge = buildMergeEdit(draft, doc, {"B", "C", "D"});
    QCOMPARE(merge.first.id, draft.id);
    QCOMPARE(merge.first.title, draft.title);
    QCOMPARE(merge.first.segments, (std::vector<ReelSegment>{draft.segments[1], draft.segments[2], draft.segments[3]}));

    // Starting from a default document makes the omissions part of the check: gaps, beat markers,
    // captions, texts, tracks, the LUT and the lock must all be missing from the merge. What is
    // set below is what carries over.
    ReelDocument expected;
    expected.multicamSync = group();
    expected.backgroundColor = 0xFF112233;
    expected.canvasBackground = CanvasBackground{};
    // Only speech enhancement passes from the mix; ducking and normalizing are switched off for
    // the merge.
    expected.mix = AudioMix().copyWith({.speechEnhance = 0.3, .ducking = false, .normalize = false});
    // Nothing precedes B in the merged file, so its fade becomes a cut, while the compound piece
    // on the reel carries the fade instead. Its other settings stay, even the 600 ms. C has no
    // settings and is not first, so it gets no entry.
    expected.sourceAdjustments = {{"B", fade(600).copyWith({.volume = 0.4, .transition = TransitionType::cut})},
                                  {"D", SourceAdjustments().copyWith({.speed = 2.0})}};
    QCOMPARE(merge.second, expected);

    // The order given is the order rendered; a first member without settings gets a cut entry.
    const MergeEdit reordered = buildMergeEdit(draft, doc, {"C", "A", "Z"});
    // C comes before A as asked, although the draft has them the other way round. "Z" matches no
    // piece and is skipped, not treated as an error. A keeps its fade here because it is no longer
    // first.
    QCOMPARE(reordered.first.segments, (std::vector<ReelSegment>{draft.segments[2], draft.segments[0]}));
    QCOMPARE(reordered.second.sourceAdjustments,
             (AdjustmentsMap{{"C", SourceAdjustments()}, {"A", fade(300)}}));
}

void TestEditorMulticam::mergedTranscript() {
    // B plays a1 [10000, 12000] and C a2 [0, 3000] at speed 2 right after it.
    const ReelDraft draft = draftOf({piece("A", 0, 3000), piece("B", 10000, 12000),
                                     piece("C", 0, 3000, SegmentType::clip, "a2")});
    const ReelDocument doc = ReelDocument().withSourceAdjustments("C", SourceAdjustments().copyWith({.speed = 2.0}));
    const MergeEdit merge = buildMergeEdit(draft, doc, {"B", "C"});

    // B uses 10000 to 12000, so "before" and "after" must drop out. The full stop in "world." is
    // there to end a line, and the confidence on "hello" is there to show that it does not reach
    // the merged words.
    std::vector<Word> a1Words{{.startMs = 2000, .endMs = 2500, .text = "before"},
                              {.startMs = 10100, .endMs = 10400, .text = "hello", .confidence = 0.9},
                              {.startMs = 11000, .endMs = 11500, .text = "world."},
                              {.startMs = 11600, .endMs = 11900, .text = "again"},
                              {.startMs = 12500, .endMs = 12900, .text = "after"}};
    std::vector<Word> a2Words;
    // Fourteen words are two more than a line takes. The last one runs from 2700 to 2850, inside
    // C's 3000 ms, so none is lost at the piece's end.
    for (int i = 0; i < 14; ++i) {
        a2Words.push_back(Word{.startMs = 100 + i * 200, .endMs = 250 + i * 200, .text = "w" + QString::number(i)});
    }
    const TranscriptMap transcripts{{"a1", transcriptOf(a1Words)}, {"a2", transcriptOf(a2Words)}};

    const std::optional<Transcript> merged = buildMergedTranscript(merge, transcripts);
    QVERIFY(merged.has_value());
    QCOMPARE(merged->source, TranscriptSource::imported);
    QCOMPARE(merged->language, std::optional<QString>());
    // B's words from 0, C's from 2000 at half their source times; a line ends at a sentence's
    // end, at the change of piece and after 12 words.
    QStringList lines;
    // Each line is written with its own range and those of its words. A segment must hold at least
    // one word, and its range must be exactly that of its first and last word, with no padding
    // from the piece.
    for (const TranscriptSegment& s : merged->segments) {
        QStringList words;
        for (const Word& w : s.words) words << QStringLiteral("%1@%2-%3").arg(w.text).arg(w.startMs).arg(w.endMs);
        lines << QStringLiteral("[%1-%2] ").arg(s.startMs).arg(s.endMs) + words.join(' ');
        QVERIFY(!s.words.empty());
        QCOMPARE(s.startMs, s.words.front().startMs);
        QCOMPARE(s.endMs, s.words.back().endMs);
        for (const Word& w : s.words) QCOMPARE(w.confidence, std::optional<double>());
    }
    QStringList cLine1;
    // C starts at 2000 and plays at speed 2, so a source time t lands at 2000 + t / 2: word 0 at
    // 100 to 250 becomes 2050 to 2125. Word 11 ends at 3225, and words 12 and 13 form the next
    // line.
    for (int i = 0; i < 12; ++i) cLine1 << QStringLiteral("w%1@%2-%3").arg(i).arg(2050 + i * 100).arg(2125 + i * 100);
    QCOMPARE(lines, (QStringList{"[100-1500] hello@100-400 world.@1000-1500", "[1600-1900] again@1600-1900",
                                 "[2050-3225] " + cLine1.join(' '),
                                 "[3250-3425] w12@3250-3325 w13@3350-3425"}));

    // No word falls on the members: none.
    QCOMPARE(buildMergedTranscript(merge, {{"a3", transcriptOf(a2Words)}}), std::optional<Transcript>());
    // A does use a1, but only 0 to 3000, and the one word given starts at 10100. A matching asset
    // is not enough; the word has to lie inside the range that is played.
    QCOMPARE(buildMergedTranscript(buildMergeEdit(draft, doc, {"A"}), {{"a1", transcriptOf({a1Words[1]})}}),
             std::optional<Transcript>());
}

// The moc file has to be included after this, because the class with Q_OBJECT is declared in a
// .cpp file and not in a header.
CUTLOOM_TEST_MAIN(TestEditorMulticam)
#include "tst_editor_multicam.moc"
