// Moving items in time and onto other tracks on a controller over a real temporary database: the
// refusals that change nothing, the kinds each track takes, linked overlay video and sound moving
// together, sound tied to a main-track piece, the room of a piece between its neighbours, shifting
// a piece along the main track, and how a linked item follows its partner.

#include "tests/editor/edits/cut_builders.h"
#include "tests/support/test_environment.h"

#include <limits>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Builds small reels, opens them in a fixture's editor controller, and checks where items and
// main-track pieces end up after a move. The helpers supply drafts and documents and turn
// positions into short strings, so a data row can state its outcome as text. Most tests snapshot
// the state after opening, make one call, then compare positions, undo entries and the number of
// changed signals with what the row expects. Preferences, linkage and locks have to be set before
// that call, because they decide whether a partner follows and how far a piece may go. The last
// test needs no controller, as it calls the free function that shifts a linked item directly.
ReelDraft onePiece() { return draftOf({piece(QStringLiteral("p1"), 0, 10000)}); }

// A text "t" [1000,2000] on t1, images "m" [500,2500] on s1 and "mv" [5000,6000] on v2, an
// overlay "ov" [1000,4000) on v1, an audio clip "snd" [3000,4000) on au1 and an effect "fx" [0,500)
// on e1; a second track of each of the kinds video ("v2") and audio ("au2").
ReelDocument everyKind() {
    ReelDocument doc;
    doc.tracks = everyTrack();
    doc.tracks.push_back(track(QStringLiteral("v2"), TrackKind::video));
    doc.tracks.push_back(track(QStringLiteral("au2"), TrackKind::audio));
    doc.texts = {textClip(QStringLiteral("t"), 1000, 2000)};
    doc.images = {imageClip(QStringLiteral("m"), 500, 2500), imageClip(QStringLiteral("mv"), 5000, 6000)};
    // The image is moved to v2 by hand, so the document also holds an image on a video track; one
    // move row starts from there and goes to s1.
    doc.images.back().trackId = QStringLiteral("v2");
    doc.videos = {videoClip(QStringLiteral("ov"), 1000, 3000, 700)};
    doc.audio = {audioClip(QStringLiteral("snd"), 3000, 1000, 250)};
    doc.effects = {effectClip(QStringLiteral("fx"), 0, 500)};
    return doc;
}

// "track[start,end]" of an item.
QString placeOf(const EditorController& c, const QString& id) {
    // An unknown id yields the text "missing" instead of failing here, so the comparison in the
    // test reports it.
    const std::optional<DocumentItem> item = c.findItem(id);
    if (!item) return QStringLiteral("missing");
    return std::visit(
        [](const auto& clip) {
            qint64 end = 0;
            // The choice is made at compile time because a clip type without endMs would not
            // compile in the first branch. Clips that store an end show that stored value, so a
            // move that changed only the start would appear as a wrong end; for the others the end
            // is start plus length, such as 1000 + 3000 = 4000.
            if constexpr (requires { clip.endMs; }) end = clip.endMs;
            else end = clip.startMs + clip.durationMs;
            return QStringLiteral("%1[%2,%3]").arg(clip.trackId).arg(clip.startMs).arg(end);
        },
        *item);
}

const VideoClip* videoById(const ReelDocument& d, const QString& id) {
    const auto it = std::find_if(d.videos.begin(), d.videos.end(), [&](const VideoClip& v) { return v.id == id; });
    // The pointer leads into the list of d, so it is valid only as long as d exists and its list
    // is not changed; an unknown id gives nullptr.
    return it == d.videos.end() ? nullptr : &*it;
}

// Takes the document by value and returns the altered copy, so the caller has to assign the
// result.
ReelDocument withLockedTrack(ReelDocument d, const QString& id) {
    // The main track is a member of its own and not an entry in tracks, so it needs its own
    // branch.
    if (id == kMainTrackId) {
        d.mainTrack.locked = true;
    } else {
        // Locks already set on other tracks are kept. An id that matches no track locks nothing.
        for (TimelineTrack& t : d.tracks) t.locked = t.locked || t.id == id;
    }
    return d;
}

// Pieces "p1" [0,3000], "p2" [4000,7000] (a 1000 ms gap before it) and "p3" [9000,10000] (2000 ms
// before it) with the magnet off; "p2" carries the link of the sound "det" [4000,7000) on au1.
struct TiedSound {
    // The fixture is a member because c refers to the controller it opened; the struct has to
    // outlive every use of c.
    EditorFixture f;
    EditorController* c = nullptr;
    explicit TiedSound(bool magnet) {
        ReelDocument doc;
        doc.tracks = everyTrack();
        doc.tracks.push_back(track(QStringLiteral("au2"), TrackKind::audio));
        // Each gap is the free time directly before its piece: p1 ends at 3000, plus 1000 puts p2
        // at 4000; p2 ends at 7000, plus 2000 puts p3 at 9000.
        doc.gaps = {{QStringLiteral("p2"), 1000}, {QStringLiteral("p3"), 2000}};
        doc = doc.withSourceAdjustments(QStringLiteral("p2"), linked(QStringLiteral("L")));
        // The sound shares link "L" with p2, and its source offset of 10000 equals the start of
        // p2's source range, so both play the same stretch.
        doc.audio = {audioClip(QStringLiteral("det"), 4000, 3000, 10000, QStringLiteral("L"))};
        c = &f.open(draftOf({piece(QStringLiteral("p1"), 0, 3000), piece(QStringLiteral("p2"), 10000, 13000),
                             piece(QStringLiteral("p3"), 20000, 21000)}),
                    doc);
        // The magnet is set after opening and before any move, since it decides whether the tied
        // sound may move in time at all.
        c->adoptPreferences(magnet, true);
    }
};

// Pieces "a" [0,2000] with a 500 ms lead-in, "b" [3000,5000] (500 ms before it), "c" [5000,6000].
ReelDraft threePieces() {
    return draftOf({piece(QStringLiteral("a"), 0, 2000), piece(QStringLiteral("b"), 0, 2000),
                    piece(QStringLiteral("c"), 0, 1000)});
}
ReelDocument threePieceGaps() {
    ReelDocument doc;
    // There is no entry for c, so it starts exactly where b ends, which gives the tests a pair of
    // touching pieces.
    doc.gaps = {{QStringLiteral("a"), 500}, {QStringLiteral("b"), 500}};
    return doc;
}

}  // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name, which then runs once per row. Every run builds its own fixture, so
// rows do not depend on each other. A helper must not be declared among these slots, or it would
// be run as a test too.
class TestEditorMove : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refusals_data();
    void refusals();
    void moves_data();
    void moves();
    void linkedVideoAndSound_data();
    void linkedVideoAndSound();
    void soundTiedToAPiece_data();
    void soundTiedToAPiece();
    void dragMovesAreOneUndoStep();
    void pieceShiftRoom_data();
    void pieceShiftRoom();
    void shiftMainPiece_data();
    void shiftMainPiece();
    void shiftMainPieceRefusals_data();
    void shiftMainPieceRefusals();
    void shiftLinkedItem_data();
    void shiftLinkedItem();
};

// ---- moveItem ----

constexpr qint64 kNoStart = std::numeric_limits<qint64>::min();

// Each row is a call that has to return false. The start column uses kNoStart for "not given",
// because 0 and negative values are real inputs here and could not serve as the marker.
void TestEditorMove::refusals_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<QString>("track");  // empty: not given
    QTest::addColumn<QString>("lockedTrack");
    QTest::newRow("missing item") << "nothing" << qint64(2000) << QString() << QString();
    QTest::newRow("a piece is no item") << "p1" << qint64(2000) << QString() << QString();
    QTest::newRow("missing track") << "ov" << kNoStart << "v9" << QString();
    QTest::newRow("text onto a video track") << "t" << kNoStart << "v2" << QString();
    QTest::newRow("video onto a sticker track") << "ov" << kNoStart << "s1" << QString();
    QTest::newRow("image onto a text track") << "m" << kNoStart << "t1" << QString();
    QTest::newRow("audio onto a video track") << "snd" << kNoStart << "v2" << QString();
    QTest::newRow("effect onto an audio track") << "fx" << kNoStart << "au2" << QString();
    // The main track reads as a video track, but it holds pieces only.
    QTest::newRow("video onto the main track") << "ov" << kNoStart << "__main__" << QString();
    // The lock rows cover both ends of a move: a locked source track holds its item even when the
    // target is free, and a locked target takes nothing in.
    QTest::newRow("locked source track") << "ov" << qint64(2000) << QString() << "v1";
    QTest::newRow("locked source, free target") << "ov" << kNoStart << "v2" << "v1";
    QTest::newRow("locked target track") << "ov" << kNoStart << "v2" << "v2";
    // Start and track are both given but equal the current ones, so the request counts as no
    // change and is refused.
    QTest::newRow("nothing changes") << "m" << qint64(500) << "s1" << QString();
    QTest::newRow("nothing given") << "snd" << kNoStart << QString() << QString();
    // The start of -300 is limited to 0, where the effect already is, so nothing is left to
    // change. The same kind of limit on an item further right is an accepted move.
    QTest::newRow("left of 0 from 0") << "fx" << qint64(-300) << QString() << QString();
}

void TestEditorMove::refusals() {
    QFETCH(QString, id);
    QFETCH(qint64, start);
    QFETCH(QString, track);
    QFETCH(QString, lockedTrack);
    EditorFixture f;
    ReelDocument doc = everyKind();
    if (!lockedTrack.isEmpty()) doc = withLockedTrack(doc, lockedTrack);
    EditorController& c = f.open(onePiece(), doc);
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);
    // The marker and the empty track name become std::nullopt, so the controller sees an argument
    // that was left out and not a strange value.
    QVERIFY(!c.moveItem(id, QStringLiteral("drag-") + id, start == kNoStart ? std::nullopt : std::optional(start),
                        track.isEmpty() ? std::nullopt : std::optional(track)));
    QVERIFY(c.current().isSameAs(before));
    QVERIFY(c.undoList().empty());
    // A refusal must also stay silent: a changed signal without a change would make listeners
    // refresh for nothing.
    QCOMPARE(changed.count(), 0);
    CHECK_FIXTURE_CONSISTENT(f);
}

void TestEditorMove::moves_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<QString>("track");  // empty: not given
    QTest::addColumn<QString>("expected");
    QTest::newRow("image from a video onto a sticker track") << "mv" << kNoStart << "s1" << "s1[5000,6000]";
    // The image runs from 500 to 2500, so its length of 2000 is kept and the end becomes 8000 +
    // 2000 = 10000.
    QTest::newRow("image onto a video track, later: its end moves along")
        << "m" << qint64(8000) << "v2" << "v2[8000,10000]";
    QTest::newRow("text later") << "t" << qint64(5000) << QString() << "t1[5000,6000]";
    QTest::newRow("video onto another video track") << "ov" << kNoStart << "v2" << "v2[1000,4000]";
    QTest::newRow("audio onto another audio track, earlier") << "snd" << qint64(100) << "au2" << "au2[100,1100]";
    QTest::newRow("effect keeps its length") << "fx" << qint64(7000) << QString() << "e1[7000,7500]";
    // Only the start is limited; the length of 3000 stays, so the clip is not cut by the 800 ms
    // that were asked for beyond the left edge.
    QTest::newRow("a start before 0 stops at 0") << "ov" << qint64(-800) << QString() << "v1[0,3000]";
    // The limit applies to the start alone: 2147483648 plus the length of 500 gives an end of
    // 2147484148, past the limit.
    QTest::newRow("a start past 2^31 ms stops there")
        << "fx" << qint64(5000000000) << QString() << "e1[2147483648,2147484148]";
}

void TestEditorMove::moves() {
    QFETCH(QString, id);
    QFETCH(qint64, start);
    QFETCH(QString, track);
    QFETCH(QString, expected);
    EditorFixture f;
    EditorController& c = f.open(onePiece(), everyKind());
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);
    QVERIFY(c.moveItem(id, QStringLiteral("drag-") + id, start == kNoStart ? std::nullopt : std::optional(start),
                       track.isEmpty() ? std::nullopt : std::optional(track)));
    QCOMPARE(placeOf(c, id), expected);
    // Nothing else changed.
    QVERIFY(replaceDocumentItem(before.document(), *c.findItem(id)) == c.document());
    // A change of track and time in one call still counts as one step: one signal and one undo
    // entry.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(c.undoList().size(), std::size_t(1));
    c.undo();
    QVERIFY(c.current() == before);
    CHECK_FIXTURE_CONSISTENT(f);
}

void TestEditorMove::linkedVideoAndSound_data() {
    QTest::addColumn<QString>("moved");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<bool>("linkage");
    QTest::addColumn<QString>("lockedTrack");
    QTest::addColumn<QString>("videoPlace");
    QTest::addColumn<QString>("soundPlace");
    // The video [1000,4000) in point 700, the sound [1000,4000) source offset 250, both link "L".
    QTest::newRow("video +500: the sound follows") << "ov" << qint64(1500) << true << QString() << "v1[1500,4500]"
                                                   << "au1[1500,4500]";
    QTest::newRow("sound +500: the video follows") << "snd" << qint64(1500) << true << QString() << "v1[1500,4500]"
                                                   << "au1[1500,4500]";
    QTest::newRow("video -400") << "ov" << qint64(600) << true << QString() << "v1[600,3600]" << "au1[600,3600]";
    QTest::newRow("video to 0: the sound to 0 too")
        << "ov" << qint64(0) << true << QString() << "v1[0,3000]" << "au1[0,3000]";
    QTest::newRow("linkage off: the sound stays") << "ov" << qint64(1500) << false << QString() << "v1[1500,4500]"
                                                  << "au1[1000,4000]";
    // A lock on the partner's track does not refuse the move, it only leaves the partner behind. A
    // lock on the moved item's own track refuses it, as the refusal rows show.
    QTest::newRow("the sound's track locked: it stays") << "ov" << qint64(1500) << true << "au1" << "v1[1500,4500]"
                                                        << "au1[1000,4000]";
}

void TestEditorMove::linkedVideoAndSound() {
    QFETCH(QString, moved);
    QFETCH(qint64, start);
    QFETCH(bool, linkage);
    QFETCH(QString, lockedTrack);
    QFETCH(QString, videoPlace);
    QFETCH(QString, soundPlace);
    EditorFixture f;
    ReelDocument doc = everyKind();
    doc.videos = {videoClip(QStringLiteral("ov"), 1000, 3000, 700, QStringLiteral("L"))};
    // With a speed other than 1, a partner that was trimmed instead of shifted would show a
    // changed in point, so the check for 700 below is meaningful.
    doc.videos.front().speed = 2;
    doc.audio = {audioClip(QStringLiteral("snd"), 1000, 3000, 250, QStringLiteral("L")),
                 audioClip(QStringLiteral("other"), 1000, 3000, 250, QStringLiteral("M"))};
    // This clip has the same times as the linked sound but link "M", so it would reveal a partner
    // search that goes by position instead of by link.
    doc.audio.back().trackId = QStringLiteral("au2");
    if (!lockedTrack.isEmpty()) doc = withLockedTrack(doc, lockedTrack);
    EditorController& c = f.open(onePiece(), doc);
    c.setLinkage(linkage);
    // No track is passed, so the item stays on its track and only the time changes.
    QVERIFY(c.moveItem(moved, QStringLiteral("drag-") + moved, start));
    QCOMPARE(placeOf(c, QStringLiteral("ov")), videoPlace);
    QCOMPARE(placeOf(c, QStringLiteral("snd")), soundPlace);
    // A pure shift: the partner plays the same part of its source, whatever the video's speed.
    QCOMPARE(videoById(c.document(), QStringLiteral("ov"))->inPointMs, qint64(700));
    QCOMPARE(audioById(c.document(), QStringLiteral("snd"))->sourceOffsetMs, qint64(250));
    QCOMPARE(placeOf(c, QStringLiteral("other")), QStringLiteral("au2[1000,4000]"));  // another link
    QCOMPARE(c.undoList().size(), std::size_t(1));
    CHECK_FIXTURE_CONSISTENT(f);
}

void TestEditorMove::soundTiedToAPiece_data() {
    QTest::addColumn<bool>("magnet");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<QString>("track");  // empty: not given
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("soundPlace");
    QTest::addColumn<QStringList>("starts");
    QTest::newRow("magnet on: no move in time") << true << qint64(5000) << QString() << false << "au1[4000,7000]"
                                                << QStringList{"p1@0", "p2@4000", "p3@9000"};
    // With the magnet on, the requested time of 5000 is dropped but the track change is still
    // carried out, so the call succeeds and the sound stays at 4000.
    QTest::newRow("magnet on: another audio track, same time")
        << true << qint64(5000) << "au2" << true << "au2[4000,7000]" << QStringList{"p1@0", "p2@4000", "p3@9000"};
    // Moving p2 from 4000 to 5500 widens the gap before it to 2500 and has to shrink the gap
    // before p3 to 500; otherwise p3 would not stay at 9000.
    QTest::newRow("magnet off: both move within the room")
        << false << qint64(5500) << QString() << true << "au1[5500,8500]" << QStringList{"p1@0", "p2@5500", "p3@9000"};
    // The piece limits the sound: p2 is 3000 long and p3 starts at 9000, so the latest start for
    // both is 6000. To the left, the end of p1 at 3000 is the limit.
    QTest::newRow("magnet off: right, as far as the next piece")
        << false << qint64(9000) << QString() << true << "au1[6000,9000]" << QStringList{"p1@0", "p2@6000", "p3@9000"};
    QTest::newRow("magnet off: left, as far as the previous piece")
        << false << qint64(0) << QString() << true << "au1[3000,6000]" << QStringList{"p1@0", "p2@3000", "p3@9000"};
    QTest::newRow("magnet off: onto another track and in time")
        << false << qint64(3500) << "au2" << true << "au2[3500,6500]" << QStringList{"p1@0", "p2@3500", "p3@9000"};
    QTest::newRow("magnet off: no room asked, same track") << false << qint64(4000) << QString() << false
                                                           << "au1[4000,7000]"
                                                           << QStringList{"p1@0", "p2@4000", "p3@9000"};
}

void TestEditorMove::soundTiedToAPiece() {
    QFETCH(bool, magnet);
    QFETCH(qint64, start);
    QFETCH(QString, track);
    QFETCH(bool, accepted);
    QFETCH(QString, soundPlace);
    QFETCH(QStringList, starts);
    TiedSound s(magnet);
    EditorController& c = *s.c;
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);
    QCOMPARE(c.moveItem(QStringLiteral("det"), QStringLiteral("drag-det"), start,
                        track.isEmpty() ? std::nullopt : std::optional(track)),
             accepted);
    QCOMPARE(placeOf(c, QStringLiteral("det")), soundPlace);
    // The starts of all three pieces are compared, so a neighbour pushed along by the move would
    // be noticed.
    QCOMPARE(placementStarts(c), starts);
    // The sound keeps playing the same part of its source as its piece.
    QCOMPARE(audioById(c.document(), QStringLiteral("det"))->sourceOffsetMs, qint64(10000));
    QCOMPARE(changed.count(), accepted ? 1 : 0);
    QCOMPARE(c.undoList().size(), std::size_t(accepted ? 1 : 0));
    if (!accepted) QVERIFY(c.current().isSameAs(before));
    CHECK_FIXTURE_CONSISTENT(s.f);
}

void TestEditorMove::dragMovesAreOneUndoStep() {
    EditorFixture f;
    EditorController& c = f.open(onePiece(), everyKind());
    const EditorSnapshot before = c.current();
    // Every step of the drag passes the same key "drag-t". The accepted moves, 100 ms apart on the
    // fixture's clock, have to merge into one undo entry.
    QVERIFY(c.moveItem(QStringLiteral("t"), QStringLiteral("drag-t"), 1200));
    f.advanceMs(100);
    QVERIFY(c.moveItem(QStringLiteral("t"), QStringLiteral("drag-t"), 1600));
    f.advanceMs(100);
    QVERIFY(!c.moveItem(QStringLiteral("t"), QStringLiteral("drag-t"), 1600));  // no change: no commit
    f.advanceMs(100);
    // The refused repeat before this must not break the merging, so this move still joins the same
    // entry and one undo leads back to 1000.
    QVERIFY(c.moveItem(QStringLiteral("t"), QStringLiteral("drag-t"), 1800));
    QCOMPARE(placeOf(c, QStringLiteral("t")), QStringLiteral("t1[1800,2800]"));
    QCOMPARE(c.undoList().size(), std::size_t(1));
    c.undo();
    QVERIFY(c.current() == before);
    CHECK_FIXTURE_CONSISTENT(f);
}

// ---- the room of a piece and shifting it ----

void TestEditorMove::pieceShiftRoom_data() {
    QTest::addColumn<QString>("piece");
    QTest::addColumn<qint64>("delta");
    QTest::addColumn<bool>("magnet");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<qint64>("room");
    // a [500,2500], b [3000,5000], c [5000,6000].
    QTest::newRow("first piece, left: its start") << "a" << qint64(-2000) << false << false << qint64(-500);
    QTest::newRow("first piece, right: up to the next") << "a" << qint64(2000) << false << false << qint64(500);
    QTest::newRow("first piece, within the room") << "a" << qint64(-200) << false << false << qint64(-200);
    QTest::newRow("middle piece, left") << "b" << qint64(-900) << false << false << qint64(-500);
    QTest::newRow("middle piece touching the next, right") << "b" << qint64(300) << false << false << qint64(0);
    QTest::newRow("last piece touching the previous, left") << "c" << qint64(-100) << false << false << qint64(0);
    // Nothing follows the last piece, so only a fixed bound of 2^40 ms applies; the request of
    // 2^45 exceeds it.
    QTest::newRow("last piece, right: unlimited up to 2^40")
        << "c" << qint64(1LL << 45) << false << false << qint64(1LL << 40);
    QTest::newRow("last piece, right, within") << "c" << qint64(123456) << false << false << qint64(123456);
    // With the magnet on, a locked main track or an unknown id, the room is 0, although a has 500
    // ms free to its left.
    QTest::newRow("magnet on") << "a" << qint64(-200) << true << false << qint64(0);
    QTest::newRow("main track locked") << "a" << qint64(-200) << false << true << qint64(0);
    QTest::newRow("no such piece") << "z" << qint64(-200) << false << false << qint64(0);
}

void TestEditorMove::pieceShiftRoom() {
    QFETCH(QString, piece);
    QFETCH(qint64, delta);
    QFETCH(bool, magnet);
    QFETCH(bool, locked);
    QFETCH(qint64, room);
    EditorFixture f;
    ReelDocument doc = threePieceGaps();
    if (locked) doc = withLockedTrack(doc, kMainTrackId);
    EditorController& c = f.open(threePieces(), doc);
    c.adoptPreferences(magnet, true);
    // Confirms the starting layout first, so a wrong room cannot come from wrongly built gaps.
    QCOMPARE(placementStarts(c), (QStringList{"a@500", "b@3000", "c@5000"}));
    QCOMPARE(c.pieceShiftRoom(piece, delta), room);
}

void TestEditorMove::shiftMainPiece_data() {
    QTest::addColumn<QString>("piece");
    QTest::addColumn<qint64>("delta");
    QTest::addColumn<QStringList>("starts");
    QTest::newRow("first piece left, stops at 0") << "a" << qint64(-2000) << QStringList{"a@0", "b@3000", "c@5000"};
    // The shift of 900 is cut to the free 500 and still accepted; a request is refused only when
    // nothing of it remains.
    QTest::newRow("first piece right, stops at the next")
        << "a" << qint64(900) << QStringList{"a@1000", "b@3000", "c@5000"};
    QTest::newRow("middle piece left, within") << "b" << qint64(-300) << QStringList{"a@500", "b@2700", "c@5000"};
    QTest::newRow("last piece right, far") << "c" << qint64(60000) << QStringList{"a@500", "b@3000", "c@65000"};
}

void TestEditorMove::shiftMainPiece() {
    QFETCH(QString, piece);
    QFETCH(qint64, delta);
    QFETCH(QStringList, starts);
    EditorFixture f;
    EditorController& c = f.open(threePieces(), threePieceGaps());
    c.adoptPreferences(false, true);
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);
    QVERIFY(c.shiftMainPiece(piece, delta, QStringLiteral("drag-") + piece));
    QCOMPARE(placementStarts(c), starts);
    QCOMPARE(c.draft(), before.draft());  // only the gaps change
    QCOMPARE(changed.count(), 1);
    QCOMPARE(c.undoList().size(), std::size_t(1));
    c.undo();
    QCOMPARE(placementStarts(c), (QStringList{"a@500", "b@3000", "c@5000"}));
    CHECK_FIXTURE_CONSISTENT(f);
}

void TestEditorMove::shiftMainPieceRefusals_data() {
    QTest::addColumn<QString>("piece");
    QTest::addColumn<qint64>("delta");
    QTest::addColumn<bool>("locked");
    QTest::newRow("no such piece") << "z" << qint64(100) << false;
    QTest::newRow("main track locked") << "a" << qint64(-100) << true;
    // b ends at 5000, exactly where c starts, so the 400 asked for shrink to 0 and the call
    // returns false.
    QTest::newRow("no room: touching the next") << "b" << qint64(400) << false;
    QTest::newRow("a zero shift") << "a" << qint64(0) << false;
}

void TestEditorMove::shiftMainPieceRefusals() {
    QFETCH(QString, piece);
    QFETCH(qint64, delta);
    QFETCH(bool, locked);
    EditorFixture f;
    ReelDocument doc = threePieceGaps();
    if (locked) doc = withLockedTrack(doc, kMainTrackId);
    EditorController& c = f.open(threePieces(), doc);
    c.adoptPreferences(false, true);
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);
    QVERIFY(!c.shiftMainPiece(piece, delta, QStringLiteral("drag-") + piece));
    QVERIFY(c.current().isSameAs(before));
    QVERIFY(c.undoList().empty());
    QCOMPARE(changed.count(), 0);
    CHECK_FIXTURE_CONSISTENT(f);
}

// ---- shiftLinkedItem ----

void TestEditorMove::shiftLinkedItem_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("ds");
    QTest::addColumn<qint64>("de");
    QTest::addColumn<QList<qint64>>("expected");  // start, length, in point or source offset
    // The video [1000,4000) in point 700 at speed 1.5; the sound [1000,4000) source offset 250.
    QTest::newRow("video, pure shift") << "video" << qint64(500) << qint64(500) << QList<qint64>{1500, 3000, 700};
    // Timeline time turns into source time through the speed: 400 * 1.5 = 600, so the in point
    // goes from 700 to 1300, while the length drops to 2600.
    QTest::newRow("video, start trimmed in") << "video" << qint64(400) << qint64(0) << QList<qint64>{1400, 2600, 1300};
    // Going back 600 ms would need 900 ms of source, but only 700 are there, so the in point stops
    // at 0. Start and length still follow the full request.
    QTest::newRow("video, start pulled out past the source start")
        << "video" << qint64(-600) << qint64(0) << QList<qint64>{400, 3600, 0};
    // 3000 - 2950 would leave 50 ms, so the length is held at 200.
    QTest::newRow("video, at least 200 ms") << "video" << qint64(0) << qint64(-2950) << QList<qint64>{1000, 200, 700};
    // A pure shift past 0 stops at 0 with its whole length, and the in point stays, as nothing is
    // trimmed.
    QTest::newRow("video, pure shift stops at 0") << "video" << qint64(-1800) << qint64(-1800)
                                                 << QList<qint64>{0, 3000, 700};
    QTest::newRow("sound, pure shift") << "audio" << qint64(-300) << qint64(-300) << QList<qint64>{700, 3000, 250};
    // Sound has no speed factor here, so the offset moves by the same 400, to 650; the length is
    // 3000 - 400 + 100 = 2700.
    QTest::newRow("sound, start trimmed in") << "audio" << qint64(400) << qint64(100) << QList<qint64>{1400, 2700, 650};
    QTest::newRow("sound, start pulled out past the source start")
        << "audio" << qint64(-400) << qint64(0) << QList<qint64>{600, 3400, 0};
    // The start still moves the full 2900 and the offset becomes 3150, although the length is held
    // at 200 instead of 100, so the end lies at 4100, beyond the old 4000.
    QTest::newRow("sound, at least 200 ms") << "audio" << qint64(2900) << qint64(0) << QList<qint64>{3900, 200, 3150};
}

void TestEditorMove::shiftLinkedItem() {
    QFETCH(QString, kind);
    QFETCH(qint64, ds);
    QFETCH(qint64, de);
    QFETCH(QList<qint64>, expected);
    VideoClip v = videoClip(QStringLiteral("ov"), 1000, 3000, 700, QStringLiteral("L"));
    v.speed = 1.5;
    const AudioClip a = audioClip(QStringLiteral("snd"), 1000, 3000, 250, QStringLiteral("L"));
    const DocumentItem original = kind == QLatin1String("video") ? DocumentItem(v) : DocumentItem(a);
    // The namespace has to be written out, because inside this member the test slot of the same
    // name hides the free function.
    const DocumentItem shifted = cutloom::shiftLinkedItem(original, ds, de);
    if (const VideoClip* out = std::get_if<VideoClip>(&shifted)) {
        QCOMPARE((QList<qint64>{out->startMs, out->durationMs, out->inPointMs}), expected);
        // Setting the three time fields back has to give the original clip, which proves that id,
        // link, speed and the rest were left alone.
        QCOMPARE(out->copyWith({.startMs = v.startMs, .durationMs = v.durationMs, .inPointMs = v.inPointMs}), v);
    } else {
        // std::get throws if the result is neither video nor audio, so a changed kind cannot pass
        // unnoticed.
        const AudioClip& got = std::get<AudioClip>(shifted);
        QCOMPARE((QList<qint64>{got.startMs, got.durationMs, got.sourceOffsetMs}), expected);
        QCOMPARE(got.copyWith({.startMs = a.startMs, .durationMs = a.durationMs, .sourceOffsetMs = a.sourceOffsetMs}),
                 a);
    }
    // Other kinds do not follow.
    const TextClip t = textClip(QStringLiteral("t"), 1000, 2000);
    QCOMPARE(cutloom::shiftLinkedItem(t, ds, de), DocumentItem(t));
}

// The class with Q_OBJECT is defined in a .cpp, so the moc output has to be included after it;
// without that include its meta-object code would be missing at link time.
CUTLOOM_TEST_MAIN(TestEditorMove)
#include "tst_editor_move.moc"
