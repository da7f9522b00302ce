// The linked-audio follow-up: sound tied to a main-track piece by a link id follows the piece
// through moves, trims, speed changes, angle switches, splits and the move to an overlay track;
// split pieces are relinked; sound that must not change (remix ranges, a locked track, edited by
// the same commit) stays; the volume envelope goes on with the sound.

#include "tests/editor/edits/cut_builders.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

namespace {

const QString L = QStringLiteral("L");

std::vector<VolumePoint> envelope() { return {{0, 1.0}, {2000, 0.5}, {4000, 0.0}}; }

// p1 [1000, 5000] of a1 at reel 0 with its sound s1 (offset 1000, fades, an envelope), then p2.
struct LinkedReel {
    ReelDraft draft = draftOf({piece(QStringLiteral("p1"), 1000, 5000), piece(QStringLiteral("p2"), 0, 3000)});
    ReelDocument document;
    LinkedReel() {
        AudioClip sound = audioClip(QStringLiteral("s1"), 0, 4000, 1000, L);
        sound.fadeInMs = 200;
        sound.fadeOutMs = 300;
        sound.volume = 0.8;
        sound.volumeKeyframes = envelope();
        document = ReelDocument().copyWith({.tracks = everyTrack(), .audio = std::vector<AudioClip>{sound}})
                       .withSourceAdjustments(QStringLiteral("p1"), linked(L));
    }
};

enum class Edit { gapBefore, removeGap, trimStart, trimEnd, speed2, hold, angleSwitch };

}  // namespace
Q_DECLARE_METATYPE(Edit)

class TestLinkedAudio : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void gainAt_data();
    void gainAt();
    void pointsFrom();
    void followsOnePiece_data();
    void followsOnePiece();
    void splitCutsTheSound();
    void splitThroughTheController();
    void rightPartMovedAwayLosesItsLink();
    void linkageOffRelinksOnly();
    void soundThatStays_data();
    void soundThatStays();
    void severalSurvivorsLeaveTheLinkAlone();
    void withoutLinkedPiecesNothingChanges();
    void pieceBecomesOverlayVideo_data();
    void pieceBecomesOverlayVideo();
    void reversedPieceSplitKeepsTheSoundInOrder();
};

void TestLinkedAudio::gainAt_data() {
    QTest::addColumn<qint64>("time");
    QTest::addColumn<double>("gain");
    QTest::newRow("before the first point") << qint64(-500) << 1.0;
    QTest::newRow("on the first point") << qint64(0) << 1.0;
    QTest::newRow("a quarter in") << qint64(500) << 0.875;
    QTest::newRow("on a middle point") << qint64(2000) << 0.5;
    QTest::newRow("between the last two") << qint64(3000) << 0.25;
    QTest::newRow("after the last point") << qint64(9000) << 0.0;
}

void TestLinkedAudio::gainAt() {
    QFETCH(qint64, time);
    QFETCH(double, gain);
    QCOMPARE(volumeGainAt(envelope(), time), gain);
    // Stored out of order, the envelope is the same.
    const std::vector<VolumePoint> shuffled{{4000, 0.0}, {0, 1.0}, {2000, 0.5}};
    QCOMPARE(volumeGainAt(shuffled, time), gain);
    QCOMPARE(volumeGainAt({}, time), 1.0);
}

void TestLinkedAudio::pointsFrom() {
    QVERIFY(volumePointsFrom({}, 1000).empty());
    const std::vector<VolumePoint> from1000{{0, 0.75}, {1000, 0.5}, {3000, 0.0}};
    QCOMPARE(volumePointsFrom(envelope(), 1000), from1000);
    // From a point itself: that point opens the part, nothing twice.
    const std::vector<VolumePoint> from2000{{0, 0.5}, {2000, 0.0}};
    QCOMPARE(volumePointsFrom(envelope(), 2000), from2000);
    // Past the last point: one point holding the last gain.
    const std::vector<VolumePoint> past{{0, 0.0}};
    QCOMPARE(volumePointsFrom(envelope(), 5000), past);
}

void TestLinkedAudio::followsOnePiece_data() {
    QTest::addColumn<qint64>("gapBefore");  // of p1 before the edit
    QTest::addColumn<qint64>("soundStart");
    QTest::addColumn<qint64>("soundLength");
    QTest::addColumn<qint64>("soundOffset");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("offset");

    QTest::newRow("moved later by 1000") << qint64(0) << qint64(0) << qint64(4000) << qint64(1000) << Edit::gapBefore
                                         << qint64(1000) << qint64(4000) << qint64(1000);
    QTest::newRow("start trimmed by 500, reel start kept")
        << qint64(0) << qint64(0) << qint64(4000) << qint64(1000) << Edit::trimStart << qint64(0) << qint64(3500)
        << qint64(1500);
    QTest::newRow("end trimmed by 1000") << qint64(0) << qint64(0) << qint64(4000) << qint64(1000) << Edit::trimEnd
                                         << qint64(0) << qint64(3000) << qint64(1000);
    QTest::newRow("tail beyond the piece is kept") << qint64(0) << qint64(0) << qint64(4500) << qint64(1000)
                                                   << Edit::trimEnd << qint64(0) << qint64(3500) << qint64(1000);
    QTest::newRow("speed 2 halves the reel span") << qint64(0) << qint64(0) << qint64(4000) << qint64(1000)
                                                  << Edit::speed2 << qint64(0) << qint64(2000) << qint64(1000);
    QTest::newRow("a hold adds no sound") << qint64(0) << qint64(0) << qint64(4000) << qint64(1000) << Edit::hold
                                          << qint64(0) << qint64(4000) << qint64(1000);
    QTest::newRow("angle switch keeps the synced sound")
        << qint64(0) << qint64(0) << qint64(4000) << qint64(1000) << Edit::angleSwitch << qint64(0) << qint64(4000)
        << qint64(1000);
    // The sound began 500 ms before its picture; moved to 0 it cannot start before the reel, so it
    // starts at 0 further into its file and stays in step with the picture.
    QTest::newRow("start clamped at 0, offset keeps sync")
        << qint64(1000) << qint64(500) << qint64(4500) << qint64(500) << Edit::removeGap << qint64(0) << qint64(4000)
        << qint64(1000);
    QTest::newRow("never shorter than 100 ms") << qint64(0) << qint64(0) << qint64(200) << qint64(1000)
                                               << Edit::trimEnd << qint64(0) << qint64(100) << qint64(1000);
}

void TestLinkedAudio::followsOnePiece() {
    QFETCH(qint64, gapBefore);
    QFETCH(qint64, soundStart);
    QFETCH(qint64, soundLength);
    QFETCH(qint64, soundOffset);
    QFETCH(Edit, edit);
    QFETCH(qint64, start);
    QFETCH(qint64, length);
    QFETCH(qint64, offset);

    EditorFixture f;
    LinkedReel reel;
    ReelDocument doc = reel.document;
    std::vector<AudioClip> audio = doc.audio;
    audio[0].startMs = soundStart;
    audio[0].durationMs = soundLength;
    audio[0].sourceOffsetMs = soundOffset;
    doc = doc.copyWith({.audio = audio});
    if (gapBefore > 0) doc = doc.copyWith({.gaps = std::vector<std::pair<QString, qint64>>{{"p1", gapBefore}}});
    if (edit == Edit::angleSwitch) {
        doc = doc.copyWith({.multicamSync = [] {
            return std::optional<MulticamSync>(MulticamSync{QStringLiteral("a1"), {{QStringLiteral("a2"), 2000}}});
        }});
    }
    EditorController& c = f.open(reel.draft, doc);

    ReelDraft draft = c.draft();
    ReelDocument next = c.document();
    const SourceAdjustments adjustments = next.adjustmentsFor(QStringLiteral("p1"));
    switch (edit) {
    case Edit::gapBefore:
        next = next.copyWith({.gaps = std::vector<std::pair<QString, qint64>>{{"p1", 1000}}});
        break;
    case Edit::removeGap:
        next = next.copyWith({.gaps = std::vector<std::pair<QString, qint64>>{}});
        break;
    case Edit::trimStart:
        // 500 ms less source at the start; the piece is the first, so its reel start stays at 0.
        draft.segments[0].startMs = 1500;
        break;
    case Edit::trimEnd:
        draft.segments[0].endMs -= 1000;
        break;
    case Edit::speed2:
        next = next.withSourceAdjustments(QStringLiteral("p1"), adjustments.copyWith({.speed = 2.0}));
        break;
    case Edit::hold:
        next = next.withSourceAdjustments(QStringLiteral("p1"), adjustments.copyWith({.holdMs = qint64(1000)}));
        break;
    case Edit::angleSwitch:
        // The same moment in the other angle's file lies 2000 ms later.
        draft.segments[0] = draft.segments[0].copyWith({.assetId = QStringLiteral("a2"), .startMs = 3000, .endMs = 7000});
        break;
    }
    c.commit(EditorSnapshot::create(draft, next));

    QCOMPARE(c.document().audio.size(), std::size_t(1));
    const AudioClip& s = c.document().audio[0];
    QCOMPARE(s.id, QStringLiteral("s1"));
    QCOMPARE(s.startMs, start);
    QCOMPARE(s.durationMs, length);
    QCOMPARE(s.sourceOffsetMs, offset);
    QCOMPARE(s.linkId, std::optional<QString>(L));
    QCOMPARE(s.fadeInMs, qint64(200));
    QCOMPARE(s.fadeOutMs, qint64(300));
    QCOMPARE(s.volumeKeyframes, envelope());
    // The whole edit, sound included, is one undo step.
    c.undo();
    QCOMPARE(c.document().audio, doc.audio);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

// A split made by hand: p1 [1000, 3000] and its right part p1b [3000, 5000] with a copy of the
// adjustments, so both carry the link at first.
static EditorSnapshot handSplit(const EditorController& c, qint64 rightGap = 0) {
    ReelDraft draft = c.draft();
    draft.segments[0].endMs = 3000;
    ReelSegment right = draft.segments[0].copyWithId(QStringLiteral("p1b"));
    right.startMs = 3000;
    right.endMs = 5000;
    draft.segments.insert(draft.segments.begin() + 1, right);
    ReelDocument doc = c.document().withSourceAdjustments(QStringLiteral("p1b"), c.document().adjustmentsFor("p1"));
    if (rightGap > 0) doc = doc.copyWith({.gaps = std::vector<std::pair<QString, qint64>>{{"p1b", rightGap}}});
    return EditorSnapshot::create(draft, doc);
}

void TestLinkedAudio::splitCutsTheSound() {
    EditorFixture f;
    LinkedReel reel;
    EditorController& c = f.open(reel.draft, reel.document);
    c.commit(handSplit(c));

    QCOMPARE(c.document().adjustmentsFor("p1").linkId, std::optional<QString>(L));
    QCOMPARE(c.document().adjustmentsFor("p1b").linkId, std::optional<QString>(QStringLiteral("L@2000")));
    const std::vector<AudioClip>& audio = c.document().audio;
    QCOMPARE(audio.size(), std::size_t(2));
    const AudioClip& left = audio[0];
    const AudioClip& right = audio[1];
    QCOMPARE(left.id, QStringLiteral("s1"));
    QCOMPARE(left.linkId, std::optional<QString>(L));
    QCOMPARE(left.startMs, qint64(0));
    QCOMPARE(left.durationMs, qint64(2000));
    QCOMPARE(left.sourceOffsetMs, qint64(1000));
    QCOMPARE(left.fadeInMs, qint64(200));
    QCOMPARE(left.fadeOutMs, qint64(0));
    QCOMPARE(left.volumeKeyframes, envelope());

    // The new piece's id comes from the controller's own ids.
    QCOMPARE(right.id, QStringLiteral("id-1"));
    QCOMPARE(right.linkId, std::optional<QString>(QStringLiteral("L@2000")));
    QCOMPARE(right.startMs, qint64(2000));
    QCOMPARE(right.durationMs, qint64(2000));
    QCOMPARE(right.sourceOffsetMs, qint64(3000));
    QCOMPARE(right.fadeInMs, qint64(0));
    QCOMPARE(right.fadeOutMs, qint64(300));
    QCOMPARE(right.disabled, false);
    QCOMPARE(right.path, left.path);
    QCOMPARE(right.role, left.role);
    QCOMPARE(right.volume, 0.8);
    QCOMPARE(right.label, left.label);
    QCOMPARE(right.trackId, left.trackId);
    // The envelope goes on from the cut: 0.5 at the cut, down to 0 2000 ms later.
    const std::vector<VolumePoint> rest{{0, 0.5}, {2000, 0.0}};
    QCOMPARE(right.volumeKeyframes, rest);

    // A later edit that leaves both parts where they are changes nothing more.
    const ReelDocument afterSplit = c.document();
    c.commitFromDocument(c.document().copyWith({.backgroundColor = 0xFF101010}));
    QCOMPARE(c.document().audio, afterSplit.audio);

    c.undo();
    c.undo();
    QCOMPARE(c.document().audio, reel.document.audio);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestLinkedAudio::splitThroughTheController() {
    EditorFixture f;
    LinkedReel reel;
    EditorController& c = f.open(reel.draft, reel.document);
    QVERIFY(c.splitAt(1500));
    // The right piece is the controller's first id, its sound the second.
    QCOMPARE(segmentIds(c), (QStringList{"p1", "id-1", "p2"}));
    QCOMPARE(c.document().adjustmentsFor("id-1").linkId, std::optional<QString>(QStringLiteral("L@1500")));
    QCOMPARE(c.document().audio.size(), std::size_t(2));
    const AudioClip& right = c.document().audio[1];
    QCOMPARE(right.id, QStringLiteral("id-2"));
    QCOMPARE(right.linkId, std::optional<QString>(QStringLiteral("L@1500")));
    QCOMPARE(right.startMs, qint64(1500));
    QCOMPARE(right.sourceOffsetMs, qint64(2500));
    QCOMPARE(c.document().audio[0].durationMs + right.durationMs, qint64(4000));
    // Selecting the right piece selects its sound with it.
    QCOMPARE(c.primarySelection(), std::optional<SelectionRef>(SelectionRef::segment("id-1")));
    QVERIFY(std::find(c.additionalSelection().begin(), c.additionalSelection().end(),
                      SelectionRef::item(SelectionKind::audio, "id-2")) != c.additionalSelection().end());
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestLinkedAudio::rightPartMovedAwayLosesItsLink() {
    EditorFixture f;
    LinkedReel reel;
    EditorController& c = f.open(reel.draft, reel.document);
    c.commit(handSplit(c, 500));
    QCOMPARE(c.document().adjustmentsFor("p1").linkId, std::optional<QString>(L));
    QCOMPARE(c.document().adjustmentsFor("p1b").linkId, std::nullopt);
    // The sound now belongs to the left part alone.
    QCOMPARE(c.document().audio.size(), std::size_t(1));
    QCOMPARE(c.document().audio[0].id, QStringLiteral("s1"));
    QCOMPARE(c.document().audio[0].durationMs, qint64(2000));
    QCOMPARE(c.document().audio[0].fadeOutMs, qint64(300));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestLinkedAudio::linkageOffRelinksOnly() {
    EditorFixture f;
    LinkedReel reel;
    EditorController& c = f.open(reel.draft, reel.document);
    c.setLinkage(false);
    c.commit(handSplit(c));
    QCOMPARE(c.document().adjustmentsFor("p1b").linkId, std::optional<QString>(QStringLiteral("L@2000")));
    QCOMPARE(c.document().audio, reel.document.audio);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestLinkedAudio::soundThatStays_data() {
    QTest::addColumn<QString>("why");
    QTest::newRow("remix ranges") << QStringLiteral("remix");
    QTest::newRow("locked track") << QStringLiteral("locked");
    QTest::newRow("changed by the same commit") << QStringLiteral("edited");
    QTest::newRow("removed by the same commit") << QStringLiteral("removed");
}

void TestLinkedAudio::soundThatStays() {
    QFETCH(QString, why);
    EditorFixture f;
    LinkedReel reel;
    ReelDocument doc = reel.document;
    if (why == "remix") {
        std::vector<AudioClip> audio = doc.audio;
        audio[0].remixRanges = {RemixRange{0, 1000}};
        doc = doc.copyWith({.audio = audio});
    } else if (why == "locked") {
        std::vector<TimelineTrack> tracks = doc.tracks;
        for (TimelineTrack& t : tracks) t.locked = t.id == "au1";
        doc = doc.copyWith({.tracks = tracks});
    }
    EditorController& c = f.open(reel.draft, doc);
    EditorSnapshot moved = c.current().withDocument(
        c.document().copyWith({.gaps = std::vector<std::pair<QString, qint64>>{{"p1", 1000}}}));
    std::vector<AudioClip> expected = c.document().audio;
    if (why == "edited") {
        expected[0].volume = 0.3;
        moved = moved.withDocument(moved.document().copyWith({.audio = expected}));
    } else if (why == "removed") {
        expected.clear();
        moved = moved.withDocument(moved.document().copyWith({.audio = expected}));
    }
    c.commit(moved);
    QCOMPARE(c.mainTrack().placements[0].startMs, qint64(1000));
    QCOMPARE(c.document().audio, expected);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestLinkedAudio::severalSurvivorsLeaveTheLinkAlone() {
    EditorFixture f;
    LinkedReel reel;
    // p2 carries the same link (a copy of p1 made earlier): which piece the sound follows is unclear.
    EditorController& c = f.open(reel.draft, reel.document.withSourceAdjustments("p2", linked(L)));
    c.commitFromDocument(c.document().copyWith({.gaps = std::vector<std::pair<QString, qint64>>{{"p1", 1000}}}));
    QCOMPARE(c.document().audio, reel.document.audio);
    QCOMPARE(c.document().adjustmentsFor("p2").linkId, std::optional<QString>(L));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestLinkedAudio::withoutLinkedPiecesNothingChanges() {
    EditorFixture f;
    LinkedReel reel;
    // Linked overlay video and audio, but no piece with a link.
    const ReelDocument doc = reel.document.copyWith(
        {.videos = std::vector<VideoClip>{videoClip("v", 0, 4000, 0, L)}, .sourceAdjustments = AdjustmentsMap{}});
    EditorController& c = f.open(reel.draft, doc);
    const EditorSnapshot moved = c.current().withDocument(
        c.document().copyWith({.gaps = std::vector<std::pair<QString, qint64>>{{"p1", 1000}}}));
    QVERIFY(c.followLinkedAudio(c.current(), moved).isSameAs(moved));

    // With linked pieces but nothing to change, the very same snapshot comes back as well.
    EditorController& linkedController = f.open(reel.draft, reel.document);
    const EditorSnapshot recoloured =
        linkedController.current().withDocument(linkedController.document().copyWith({.backgroundColor = 0xFF202020}));
    QVERIFY(linkedController.followLinkedAudio(linkedController.current(), recoloured).isSameAs(recoloured));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestLinkedAudio::pieceBecomesOverlayVideo_data() {
    QTest::addColumn<bool>("linkage");
    QTest::newRow("linkage on") << true;
    QTest::newRow("linkage off") << false;
}

void TestLinkedAudio::pieceBecomesOverlayVideo() {
    QFETCH(bool, linkage);
    EditorFixture f;
    LinkedReel reel;
    EditorController& c = f.open(reel.draft, reel.document);
    c.setLinkage(linkage);
    // p1 leaves the main track and becomes an overlay video at 5000 that keeps its id and link.
    ReelDraft draft = c.draft();
    draft.segments.erase(draft.segments.begin());
    const ReelDocument doc =
        c.document().copyWith({.videos = std::vector<VideoClip>{videoClip("p1", 5000, 4000, 1000, L)}});
    c.commit(EditorSnapshot::create(draft, doc));
    const AudioClip& s = c.document().audio[0];
    QCOMPARE(s.startMs, linkage ? qint64(5000) : qint64(0));
    QCOMPARE(s.sourceOffsetMs, qint64(1000));
    QCOMPARE(s.durationMs, qint64(4000));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestLinkedAudio::reversedPieceSplitKeepsTheSoundInOrder() {
    EditorFixture f;
    LinkedReel reel;
    SourceAdjustments reversed = linked(L);
    reversed.reversed = true;
    EditorController& c = f.open(reel.draft, reel.document.withSourceAdjustments("p1", reversed));
    // A reversed piece plays [cut, B] first: the left part keeps the end of the range.
    QVERIFY(c.splitAt(2000));
    QCOMPARE(segmentById(c, "p1")->startMs, qint64(3000));
    QCOMPARE(segmentById(c, "p1")->endMs, qint64(5000));
    // The sound of the left part is untouched; the right part's sound goes on where it was cut.
    const std::vector<AudioClip>& audio = c.document().audio;
    QCOMPARE(audio.size(), std::size_t(2));
    QCOMPARE(audio[0].startMs, qint64(0));
    QCOMPARE(audio[0].sourceOffsetMs, qint64(1000));
    QCOMPARE(audio[0].durationMs, qint64(2000));
    QCOMPARE(audio[1].startMs, qint64(2000));
    QCOMPARE(audio[1].sourceOffsetMs, qint64(3000));
    QCOMPARE(audio[1].durationMs, qint64(2000));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

CUTLOOM_TEST_MAIN(TestLinkedAudio)
#include "tst_linked_audio.moc"
