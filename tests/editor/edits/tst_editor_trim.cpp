// Trimming, rolling, slipping and sliding on a controller over a real temporary database: the
// edges of overlay items (and the items linked to them), sound tied to a piece, a piece's edges in
// place (magnet off) and as a ripple, the cut between two pieces, the source under a piece or a
// clip, drags applied step by step, and the refusals that commit nothing.

#include "tests/editor/edits/cut_builders.h"

using namespace cutloom;
using namespace cutloom::test;

namespace {

// a1 lasts 60 s, a2 5 s; anything else is unknown.
std::optional<qint64> knownDurations(const QString& assetId) {
    // Lengths in ms of source material. Clamps in the rows come from these two values, such as an
    // end stopping at 60000 for a1 or at 5000 for a2.
    if (assetId == QLatin1String("a1")) return 60000;
    if (assetId == QLatin1String("a2")) return 5000;
    // Any other id has no known length, which is a different answer from a length of 0.
    return std::nullopt;
}
// Most edits under test take a lookup instead of a number, because a roll or a slide touches
// pieces that may come from different assets.
const EditorController::AssetDurationLookup kKnown = knownDurations;
// Answers nothing for every id, a1 and a2 included. Rows that use it show that a missing length
// removes the limit at the source's end instead of refusing the edit.
const EditorController::AssetDurationLookup kUnknown = [](const QString&) { return std::optional<qint64>(); };

// "id[start,end]" of every piece, in stored order.
QString ranges(const EditorController& c) {
    QStringList out;
    // These are source times, not places on the reel: p2[5000,8000] may sit at 4000. Tests compare
    // placementStarts as well, since a trim can be right in one and wrong in the other.
    for (const ReelSegment& s : c.draft().segments) out << QStringLiteral("%1[%2,%3]").arg(s.id).arg(s.startMs).arg(s.endMs);
    return out.join(' ');
}

// "start,end" of an item, with " in N" for a video and " off N" for a sound.
QString spanOf(const DocumentItem& item) {
    // One generic lambda serves every alternative of the variant. The requires checks below pick
    // the fields that the clip type at hand has, so a type without a field still compiles.
    return std::visit(
        [](const auto& clip) {
            QString out;
            // Some clips store their end and others a length. Both are printed as start and end,
            // so a sound at 3000 with a length of 1000 reads "3000,4000".
            if constexpr (requires { clip.endMs; }) {
                out = QStringLiteral("%1,%2").arg(clip.startMs).arg(clip.endMs);
            } else {
                out = QStringLiteral("%1,%2").arg(clip.startMs).arg(clip.startMs + clip.durationMs);
            }
            // The source position is part of the text, so a start trim that moves the clip but
            // forgets its source fails the comparison. An effect has neither field and prints its
            // two times alone.
            if constexpr (requires { clip.inPointMs; }) out += QStringLiteral(" in %1").arg(clip.inPointMs);
            if constexpr (requires { clip.sourceOffsetMs; }) out += QStringLiteral(" off %1").arg(clip.sourceOffsetMs);
            return out;
        },
        item);
}

// An absent id gives a readable word instead of a dereferenced empty optional, so the comparison
// fails with a useful message.
QString spanOf(const EditorController& c, const QString& id) {
    const std::optional<DocumentItem> item = c.findItem(id);
    return item ? spanOf(*item) : QStringLiteral("missing");
}

ReelDocument withSpeed(ReelDocument doc, const QString& pieceId, double speed) {
    // The other adjustments of the piece are read first and carried over by copyWith, so a speed
    // can be added to a piece that already has some.
    return doc.withSourceAdjustments(pieceId, doc.adjustmentsFor(pieceId).copyWith({.speed = speed}));
}

// Pieces p1 a1 [0,4000], p2 a1 [s2, s2 + len2] and p3 a2 [s3,3000] (s3 1000 unless given). With gaps (magnet off) p2
// has 1000 ms of blank before it and p3 2000 ms: p1@0, p2@5000, p3@10000 at speed 1. Without gaps
// they are packed: p1@0, p2@4000, p3@7000.
struct ThreePieces {
    // Holds the fixture that opens the controller. It has to live as long as the test uses c, so
    // tests keep the whole ThreePieces as a local variable.
    EditorFixture f;
    // Points to the controller whose reference f.open returns. It is null until the constructor
    // body has opened the reel.
    EditorController* c = nullptr;
    ThreePieces(bool gaps, qint64 s2 = 5000, qint64 len2 = 3000, double speed2 = 1, bool lockedMain = false,
                qint64 s3 = 1000) {
        ReelDocument doc;
        doc.tracks = everyTrack();
        // Each blank is stored under the piece that follows it: p2 starts at 4000 + 1000 = 5000,
        // and p3 at 5000 + 3000 + 2000 = 10000. With p2 at speed 2 its 3000 ms of source take 1500
        // ms, so p3 lands at 8500.
        if (gaps) doc.gaps = {{QStringLiteral("p2"), 1000}, {QStringLiteral("p3"), 2000}};
        // At speed 1 the document is left without an adjustment for p2, so the plain rows also
        // cover a piece that has no entry of its own.
        if (speed2 != 1) doc = withSpeed(doc, QStringLiteral("p2"), speed2);
        doc.mainTrack.locked = lockedMain;
        c = &f.open(draftOf({piece(QStringLiteral("p1"), 0, 4000), piece(QStringLiteral("p2"), s2, s2 + len2),
                             piece(QStringLiteral("p3"), s3, 3000, SegmentType::clip, QStringLiteral("a2"))}),
                    doc);
        // The first argument is the magnet, on for packed pieces and off when there are blanks. It
        // is set before a test takes its snapshot, so it is no part of the edit being checked.
        c->adoptPreferences(!gaps, true);
    }
};

}  // namespace

// Each test pairs a slot with a table of rows. Nearly all follow one pattern: build a reel, take a
// snapshot, make one edit, compare source ranges and placements, then check the undo list or that
// nothing was committed. The class is defined in a .cpp file, so its moc output has to be included
// at the end.
class TestEditorTrim : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the slot with the _data suffix to fill the rows and then runs the test once
    // per row. The two names have to match exactly, and the column names have to match the QFETCH
    // names and types.
    void trimmedItem_data();
    void trimmedItem();
    void assetDurationMs_data();
    void assetDurationMs();
    void updateItemRefusals_data();
    void updateItemRefusals();
    void trimmedVideoTakesItsLinkedSound_data();
    void trimmedVideoTakesItsLinkedSound();
    void soundTiedToAPieceTrimsThePiece_data();
    void soundTiedToAPieceTrimsThePiece();
    void trimMainPiece_data();
    void trimMainPiece();
    void trimMainPieceRefusals_data();
    void trimMainPieceRefusals();
    void trimSegmentEdge_data();
    void trimSegmentEdge();
    void trimSegmentEdgeRefusals_data();
    void trimSegmentEdgeRefusals();
    void replaceSegments_data();
    void replaceSegments();
    void rollAndSlide_data();
    void rollAndSlide();
    void rollAndSlideRefusals_data();
    void rollAndSlideRefusals();
    void slipPiece_data();
    void slipPiece();
    void slipItem_data();
    void slipItem();
    void dragStepsFollowThePointer_data();
    void dragStepsFollowThePointer();
    // Has no _data partner: it runs once and holds its steps in lists of its own.
    void handleDragFromItsOrigin();
    void rangeChangesDropTheReversedFile_data();
    void rangeChangesDropTheReversedFile();
};

// ---- overlay items ----

void TestEditorTrim::trimmedItem_data() {
    // The function under test gets an item, a movement and a side, and no source length. Its
    // limits are therefore reel time 0, the 200 ms minimum and the start of the source, never the
    // source's end.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<qint64>("delta");
    QTest::addColumn<bool>("atStart");
    QTest::addColumn<QString>("expected");  // "none": no change
    // An effect from 2000 to 3000 ms.
    QTest::newRow("effect end far left: 200 ms stay") << "effect" << qint64(2000) << qint64(3000) << qint64(-900)
                                                      << false << "2000,2200";
    // Nothing limits an end dragged to the right here: 3000 + 450 = 3450.
    QTest::newRow("effect end right") << "effect" << qint64(2000) << qint64(3000) << qint64(450) << false << "2000,3450";
    // The start is asked to go to 2000 + 5000 = 7000 and is held at 3000 - 200 = 2800. The end
    // does not move when the start handle is dragged.
    QTest::newRow("effect start past its end stops 200 ms before it")
        << "effect" << qint64(2000) << qint64(3000) << qint64(5000) << true << "2800,3000";
    // 2000 - 9000 is below the reel's start, so the start becomes 0 and the effect's length grows
    // from 1000 to 3000 ms.
    QTest::newRow("effect start far left stops at 0, the end stays")
        << "effect" << qint64(2000) << qint64(3000) << qint64(-9000) << true << "0,3000";
    // The clamped start equals the current one. The result is then no item at all, not an equal
    // copy, so a caller can tell that there is nothing to commit.
    QTest::newRow("effect at 0, start left: nothing") << "effect" << qint64(0) << qint64(1000) << qint64(-100) << true
                                                      << "none";
    // The effect is exactly 200 ms long. The end asked for, 2150, is held at 2200, where it
    // already is.
    QTest::newRow("effect at its shortest, end left: nothing")
        << "effect" << qint64(2000) << qint64(2200) << qint64(-50) << false << "none";
    QTest::newRow("no delta") << "effect" << qint64(2000) << qint64(3000) << qint64(0) << false << "none";
    // Shorter than 200 ms (an old reel): it may grow, never shrink, and never flips direction.
    QTest::newRow("short effect, start right: nothing") << "effect" << qint64(2000) << qint64(2150) << qint64(20)
                                                        << true << "none";
    // The minimum would put the end at 2200, to the right of the current 2150. Clamping alone
    // would turn this drag to the left into growth, so no change is returned.
    QTest::newRow("short effect, end left: nothing") << "effect" << qint64(2000) << qint64(2150) << qint64(-20) << false
                                                     << "none";
    // The result is 180 ms long, still under the minimum. A short overlay item grows by what was
    // dragged and does not jump to 200 ms, unlike a main piece below its own minimum.
    QTest::newRow("short effect, end right grows") << "effect" << qint64(2000) << qint64(2150) << qint64(30) << false
                                                   << "2000,2180";
    // A text clip from 1000 to 1500 ms.
    QTest::newRow("text start cannot pass 1300") << "text" << qint64(1000) << qint64(1500) << qint64(1000) << true
                                                 << "1300,1500";
    // 1500 - 1000 = 500 would lie before the clip's start, so the end is held at 1000 + 200 =
    // 1200.
    QTest::newRow("text end cannot come before 1200") << "text" << qint64(1000) << qint64(1500) << qint64(-1000)
                                                      << false << "1000,1200";
    QTest::newRow("text start left stops at 0") << "text" << qint64(1000) << qint64(1500) << qint64(-5000) << true
                                                << "0,1500";
    // The clip is 100 ms long, so the latest start allowed would be 1100 - 200 = 900, to the left
    // of the current 1000. A drag to the right must not move the start left.
    QTest::newRow("short text, start right: nothing") << "text" << qint64(1000) << qint64(1100) << qint64(50) << true
                                                      << "none";
    // The clip goes from 100 to 150 ms. Growth is accepted even though the result is still shorter
    // than 200 ms.
    QTest::newRow("short text, start left grows") << "text" << qint64(1000) << qint64(1100) << qint64(-50) << true
                                                  << "950,1100";
    QTest::newRow("short text, end left: nothing") << "text" << qint64(1000) << qint64(1100) << qint64(-50) << false
                                                   << "none";
    // An image has no source position that could run out, so its end may go as far as the drag
    // asks.
    QTest::newRow("image end right") << "image" << qint64(1000) << qint64(1500) << qint64(700) << false << "1000,2200";
    QTest::newRow("image start right") << "image" << qint64(1000) << qint64(1500) << qint64(100) << true << "1100,1500";
    // An overlay video [1000,4000) with in point 700 at speed 2.
    QTest::newRow("video start +100 at speed 2: in point +200") << "video" << qint64(1000) << qint64(4000) << qint64(100)
                                                                << true << "1100,4000 in 900";
    // The start moves 1000 ms, which at speed 2 asks for 2000 ms of source, but only 700 lie
    // before the in point. The in point stops at 0 while the start still takes the whole movement.
    QTest::newRow("video start left: in point stops at 0") << "video" << qint64(1000) << qint64(4000) << qint64(-1000)
                                                           << true << "0,4000 in 0";
    // Only a start trim touches the in point. An end trim changes how long the clip plays from the
    // same source position.
    QTest::newRow("video end left keeps the in point") << "video" << qint64(1000) << qint64(4000) << qint64(-500)
                                                       << false << "1000,3500 in 700";
    // A sound [3000,4000) with source offset 250.
    QTest::newRow("sound start +100: offset +100") << "audio" << qint64(3000) << qint64(4000) << qint64(100) << true
                                                   << "3100,4000 off 350";
    // 250 - 400 would be negative, so the offset is held at 0. The start still goes the full 400
    // ms, to 2600.
    QTest::newRow("sound start left: offset stops at 0") << "audio" << qint64(3000) << qint64(4000) << qint64(-400)
                                                         << true << "2600,4000 off 0";
    // With remix ranges set, the start handle gives no change, so the offset and the ranges stay
    // as they were. The next row shows that the end handle is not blocked.
    QTest::newRow("remixed sound: start stays") << "remix" << qint64(3000) << qint64(4000) << qint64(100) << true
                                                << "none";
    QTest::newRow("remixed sound: end still trims") << "remix" << qint64(3000) << qint64(4000) << qint64(300) << false
                                                    << "3000,4300 off 250";
}

void TestEditorTrim::trimmedItem() {
    QFETCH(QString, kind);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(qint64, delta);
    QFETCH(bool, atStart);
    QFETCH(QString, expected);
    DocumentItem item;
    // The builders differ in their third argument: an effect, a video or a sound takes a length,
    // while a text or an image takes its end. Hence end - start here and plain end below.
    if (kind == QLatin1String("effect")) item = effectClip(QStringLiteral("x"), start, end - start);
    if (kind == QLatin1String("text")) item = textClip(QStringLiteral("x"), start, end);
    if (kind == QLatin1String("image")) item = imageClip(QStringLiteral("x"), start, end);
    if (kind == QLatin1String("video")) {
        // The in point of 700 is small on purpose, so that one row can run into the source's 0.
        // Speed 2 makes a mix-up of reel and source time visible.
        VideoClip v = videoClip(QStringLiteral("x"), start, end - start, 700);
        v.speed = 2;
        item = v;
    }
    if (kind == QLatin1String("audio") || kind == QLatin1String("remix")) {
        AudioClip a = audioClip(QStringLiteral("x"), start, end - start, 250);
        // A remix is an ordinary sound that has remix ranges, so the two kinds differ in this
        // field alone.
        if (kind == QLatin1String("remix")) a.remixRanges = {RemixRange{250, 900}, RemixRange{2000, 2600}};
        item = a;
    }
    // The namespace is needed: inside this class the plain name finds the test slot of the same
    // name and not the function under test.
    const std::optional<DocumentItem> trimmed = cutloom::trimmedItem(item, delta, atStart);
    QCOMPARE(trimmed ? spanOf(*trimmed) : QStringLiteral("none"), expected);
    if (trimmed) {
        // Only the times change: the same clip otherwise.
        QCOMPARE(trimmed->index(), item.index());
        // The id and track are joined into one string, so a single comparison covers both for
        // whichever clip type the variant holds.
        const auto idAndTrack = [](const auto& c) { return c.id + '@' + c.trackId; };
        QCOMPARE(std::visit(idAndTrack, *trimmed), std::visit(idAndTrack, item));
    }
}

// A stored length of 0 or -1 must come back as unknown. Passed on as a real length it would place
// the source's end at or before its start and leave no valid range for a trim.
void TestEditorTrim::assetDurationMs_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expected");
    QTest::newRow("known") << "a" << "5000";
    QTest::newRow("length 0") << "zero" << "none";
    QTest::newRow("negative") << "negative" << "none";
    QTest::newRow("missing") << "other" << "none";
}

void TestEditorTrim::assetDurationMs() {
    QFETCH(QString, id);
    QFETCH(QString, expected);
    QHash<QString, MediaAsset> assets;
    assets.insert(QStringLiteral("a"), MediaAsset{.id = QStringLiteral("a"), .durationMs = 5000});
    assets.insert(QStringLiteral("zero"), MediaAsset{.id = QStringLiteral("zero"), .durationMs = 0});
    assets.insert(QStringLiteral("negative"), MediaAsset{.id = QStringLiteral("negative"), .durationMs = -1});
    // Qualified for the same reason as trimmedItem: the slot's name hides the function's name.
    const std::optional<qint64> d = cutloom::assetDurationMs(assets, id);
    QCOMPARE(d ? QString::number(*d) : QStringLiteral("none"), expected);
}

void TestEditorTrim::updateItemRefusals_data() {
    // The text drives the test in two ways. Its beginning picks the item that is handed in, and
    // the ending "links" picks the call that also handles linked items.
    QTest::addColumn<QString>("what");
    QTest::newRow("unknown id") << "unknown";
    QTest::newRow("the stored clip itself") << "same";
    QTest::newRow("another kind under the id") << "kind";
    QTest::newRow("unknown id, with links") << "unknown links";
    QTest::newRow("the stored clip itself, with links") << "same links";
    QTest::newRow("another kind under the id, with links") << "kind links";
}

void TestEditorTrim::updateItemRefusals() {
    QFETCH(QString, what);
    EditorFixture f;
    ReelDocument doc;
    doc.tracks = everyTrack();
    doc.effects = {effectClip(QStringLiteral("fx"), 2000, 1000)};
    // The video and the sound share the link "L", so the calls with links run on a document where
    // there is something to follow.
    doc.videos = {videoClip(QStringLiteral("ov"), 1000, 3000, 0, QStringLiteral("L"))};
    doc.audio = {audioClip(QStringLiteral("snd"), 1000, 3000, 0, QStringLiteral("L"))};
    EditorController& c = f.open(draftOf({piece(QStringLiteral("p1"), 0, 10000)}), doc);
    // Taken after the reel is opened and before the call, so a difference found later can only
    // come from the refused update.
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);
    // Without a later replacement this is the stored effect unchanged, which serves the "same"
    // rows: an update that changes nothing must not add an undo step.
    DocumentItem item = doc.effects.front();
    if (what.startsWith(QLatin1String("unknown"))) item = effectClip(QStringLiteral("nothing"), 0, 500);
    // The id "ov" belongs to a video. Accepting an effect under it would change the kind of a
    // stored item, so the update is refused although the id exists.
    if (what.startsWith(QLatin1String("kind"))) item = effectClip(QStringLiteral("ov"), 0, 500);
    const bool links = what.endsWith(QLatin1String("links"));
    // Both calls have to refuse the same three inputs, so a caller may use either without checking
    // the item first.
    QVERIFY(!(links ? c.updateItemWithLinks(item, QStringLiteral("trim-x"), kKnown)
                    : c.updateItem(item, QStringLiteral("trim-x"))));
    CHECK_NOTHING_COMMITTED(f, c, before, changed);
}

void TestEditorTrim::trimmedVideoTakesItsLinkedSound_data() {
    QTest::addColumn<bool>("linkage");
    QTest::addColumn<bool>("soundLocked");
    QTest::addColumn<bool>("atStart");
    QTest::addColumn<qint64>("delta");
    QTest::addColumn<QString>("video");
    QTest::addColumn<QString>("sound");
    // The video [1000,4000) in point 700 at speed 2, the sound [1000,4000) offset 250, link "L".
    QTest::newRow("start +100: the sound loses the same 100 ms")
        << true << false << true << qint64(100) << "1100,4000 in 900" << "1100,4000 off 350";
    // Both lengths shrink by 500 ms. The in point and the offset keep their values, because the
    // start of neither clip moves.
    QTest::newRow("end -500: the sound ends with it") << true << false << false << qint64(-500) << "1000,3500 in 700"
                                                      << "1000,3500 off 250";
    // The link still exists in the document, but with linkage off the trim stays with the item
    // that was dragged.
    QTest::newRow("linkage off: the sound stays") << false << false << true << qint64(100) << "1100,4000 in 900"
                                                  << "1000,4000 off 250";
    // A locked sound does not make the whole edit fail. The video is trimmed and the sound keeps
    // its times, so the two no longer start together.
    QTest::newRow("the sound's track locked: it stays") << true << true << true << qint64(100) << "1100,4000 in 900"
                                                        << "1000,4000 off 250";
}

void TestEditorTrim::trimmedVideoTakesItsLinkedSound() {
    QFETCH(bool, linkage);
    QFETCH(bool, soundLocked);
    QFETCH(bool, atStart);
    QFETCH(qint64, delta);
    QFETCH(QString, video);
    QFETCH(QString, sound);
    EditorFixture f;
    ReelDocument doc;
    doc.tracks = everyTrack();
    // The position relies on the order in which everyTrack lists its tracks. If that order
    // changes, this line locks another track and the last row fails.
    doc.tracks[3].locked = soundLocked;  // au1
    VideoClip v = videoClip(QStringLiteral("ov"), 1000, 3000, 700, QStringLiteral("L"));
    // The sound has no such speed, so a start trim of 100 ms moves the two source positions
    // differently: the in point from 700 to 900, the offset from 250 to 350.
    v.speed = 2;
    doc.videos = {v};
    doc.audio = {audioClip(QStringLiteral("snd"), 1000, 3000, 250, QStringLiteral("L"))};
    EditorController& c = f.open(draftOf({piece(QStringLiteral("p1"), 0, 10000)}), doc);
    c.setLinkage(linkage);
    // Set after the linkage, so that just the trim lies between this snapshot and the comparison
    // after the undo.
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);
    // The trim is worked out first, as a pure step on a copy of the stored item. Nothing in the
    // controller changes until the item is handed back to it below.
    const std::optional<DocumentItem> trimmed = cutloom::trimmedItem(*c.findItem(QStringLiteral("ov")), delta, atStart);
    QVERIFY(trimmed);
    // The call receives the new video alone. How the sound has to change is derived by the
    // controller from the difference between the stored and the new video.
    QVERIFY(c.updateItemWithLinks(*trimmed, QStringLiteral("trim-ov"), kKnown));
    QCOMPARE(spanOf(c, QStringLiteral("ov")), video);
    QCOMPARE(spanOf(c, QStringLiteral("snd")), sound);
    // Two items change, yet listeners hear of it once and one undo brings both back. Two separate
    // commits would leave a state in between where picture and sound disagree.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(c.undoList().size(), std::size_t(1));
    c.undo();
    QVERIFY(c.current() == before);
    CHECK_FIXTURE_CONSISTENT(f);
}

void TestEditorTrim::soundTiedToAPieceTrimsThePiece_data() {
    QTest::addColumn<bool>("magnet");
    QTest::addColumn<bool>("atStart");
    QTest::addColumn<qint64>("delta");  // 0: a move by 500 ms instead of a trim
    QTest::addColumn<QString>("pieces");
    QTest::addColumn<QStringList>("starts");
    QTest::addColumn<QString>("sound");
    // p1 [0,3000], p2 [10000,13000] tied to the sound "det", p3 [20000,21000]. Magnet on: packed,
    // the sound at 3000; magnet off: 1000 ms before p2 and 2000 ms before p3, the sound at 4000.
    QTest::newRow("magnet on, end -500: a ripple") << true << false << qint64(-500)
                                                   << "p1[0,3000] p2[10000,12500] p3[20000,21000]"
                                                   << QStringList{"p1@0", "p2@3000", "p3@5500"} << "3000,5500 off 10000";
    // The piece keeps its place at 3000 and loses its first 300 ms, so it plays 2700 ms and p3
    // moves up to 5700. The sound's offset rises by the same 300 ms.
    QTest::newRow("magnet on, start +300: a ripple") << true << true << qint64(300)
                                                     << "p1[0,3000] p2[10300,13000] p3[20000,21000]"
                                                     << QStringList{"p1@0", "p2@3000", "p3@5700"}
                                                     << "3000,5700 off 10300";
    // p2 now ends at 6500 instead of 7000, and p3 stays at 9000. The blank before p3 grows from
    // 2000 to 2500 ms.
    QTest::newRow("magnet off, end -500: in place") << false << false << qint64(-500)
                                                    << "p1[0,3000] p2[10000,12500] p3[20000,21000]"
                                                    << QStringList{"p1@0", "p2@4000", "p3@9000"}
                                                    << "4000,6500 off 10000";
    // In place the start itself moves on the reel, from 4000 to 4300, while the end stays at 7000.
    // With the magnet on, the same drag left the start where it was.
    QTest::newRow("magnet off, start +300: in place") << false << true << qint64(300)
                                                      << "p1[0,3000] p2[10300,13000] p3[20000,21000]"
                                                      << QStringList{"p1@0", "p2@4300", "p3@9000"}
                                                      << "4300,7000 off 10300";
    // No source time changes here. The blank before p2 grows from 1000 to 1500 ms and the one
    // before p3 shrinks to 1500, so p3 keeps its place. The atStart value has no effect in this
    // row.
    QTest::newRow("magnet off, a move: the piece moves") << false << true << qint64(0)
                                                         << "p1[0,3000] p2[10000,13000] p3[20000,21000]"
                                                         << QStringList{"p1@0", "p2@4500", "p3@9000"}
                                                         << "4500,7500 off 10000";
}

void TestEditorTrim::soundTiedToAPieceTrimsThePiece() {
    QFETCH(bool, magnet);
    QFETCH(bool, atStart);
    QFETCH(qint64, delta);
    QFETCH(QString, pieces);
    QFETCH(QStringList, starts);
    QFETCH(QString, sound);
    EditorFixture f;
    ReelDocument doc;
    doc.tracks = everyTrack();
    if (!magnet) doc.gaps = {{QStringLiteral("p2"), 1000}, {QStringLiteral("p3"), 2000}};
    // The link is kept in the adjustments of p2, since a piece has no link field of its own in
    // these builders. The sound below carries the same "L".
    doc = doc.withSourceAdjustments(QStringLiteral("p2"), linked(QStringLiteral("L")));
    // The sound has to match its piece exactly: the same reel start, 3000 or 4000, the same 3000
    // ms, and an offset equal to the piece's source start of 10000. If one were off, the expected
    // texts would not hold.
    doc.audio = {audioClip(QStringLiteral("det"), magnet ? 3000 : 4000, 3000, 10000, QStringLiteral("L"))};
    EditorController& c = f.open(draftOf({piece(QStringLiteral("p1"), 0, 3000), piece(QStringLiteral("p2"), 10000, 13000),
                                          piece(QStringLiteral("p3"), 20000, 21000)}),
                                 doc);
    c.adoptPreferences(magnet, true);
    const EditorSnapshot before = c.current();
    // A copy, because the edit below replaces the document that the found clip lives in.
    const AudioClip det = *audioById(c.document(), QStringLiteral("det"));
    DocumentItem changed;
    // A delta of 0 would give no trimmed item, so the value is free to stand for the move.
    if (delta == 0) {
        changed = det.copyWith({.startMs = det.startMs + 500});
    } else {
        changed = *cutloom::trimmedItem(det, delta, atStart);
    }
    // The caller passes a changed sound, but the edit lands on the piece: its range or its blank
    // changes first, and the sound's final times come from where the piece ends up.
    QVERIFY(c.updateItemWithLinks(changed, QStringLiteral("trim-det"), kKnown));
    QCOMPARE(ranges(c), pieces);
    QCOMPARE(placementStarts(c), starts);
    // The sound follows its piece (the follow-up re-times it), still playing along with it.
    QCOMPARE(spanOf(c, QStringLiteral("det")), sound);
    // The change to the piece and the re-timing of the sound count as one step, so one undo is
    // enough to restore both.
    QCOMPARE(c.undoList().size(), std::size_t(1));
    c.undo();
    QVERIFY(c.current() == before);
    CHECK_FIXTURE_CONSISTENT(f);
}

// ---- a piece's edges in place ----

void TestEditorTrim::trimMainPiece_data() {
    // With blanks around it, an edge may move until it meets a neighbour, the source's limit or
    // the 300 ms minimum, whichever comes first. The pieces after it never move. Two rows without
    // a comment of their own show the speed: at 2.0 a drag of 100 moves the source 200, at 0.25 it
    // moves 25.
    QTest::addColumn<QString>("piece");
    QTest::addColumn<qint64>("s2");  // p2's source start
    QTest::addColumn<qint64>("len2");
    QTest::addColumn<double>("speed2");
    QTest::addColumn<qint64>("delta");
    QTest::addColumn<bool>("atStart");
    QTest::addColumn<bool>("known");  // durations known
    QTest::addColumn<QString>("pieces");
    QTest::addColumn<QStringList>("starts");
    // p1@0 [0,4000], p2@5000 (1000 ms blank before it), p3@10000 (2000 ms blank before it).
    QTest::newRow("start left within the blank")
        << "p2" << qint64(5000) << qint64(3000) << 1.0 << qint64(-600) << true << true
        << "p1[0,4000] p2[4400,8000] p3[1000,3000]" << QStringList{"p1@0", "p2@4400", "p3@10000"};
    // The drag asks for 3000 ms but p1 ends at 4000. The start goes back 1000 ms on the reel and
    // in the source, which closes the blank completely.
    QTest::newRow("start left: at most the 1000 ms blank")
        << "p2" << qint64(5000) << qint64(3000) << 1.0 << qint64(-3000) << true << true
        << "p1[0,4000] p2[4000,8000] p3[1000,3000]" << QStringList{"p1@0", "p2@4000", "p3@10000"};
    // 1000 ms of blank are free but the source has only 500 ms before the piece, so the smaller
    // limit wins and 500 ms of blank remain.
    QTest::newRow("start left: no further than the source's 0")
        << "p2" << qint64(500) << qint64(3000) << 1.0 << qint64(-3000) << true << true
        << "p1[0,4000] p2[0,3500] p3[1000,3000]" << QStringList{"p1@0", "p2@4500", "p3@10000"};
    // The latest start in the source is 8000 - 300 = 7700, a movement of 2700. The place on the
    // reel moves by as much, from 5000 to 7700.
    QTest::newRow("start right leaves 300 ms") << "p2" << qint64(5000) << qint64(3000) << 1.0 << qint64(9000) << true
                                               << true << "p1[0,4000] p2[7700,8000] p3[1000,3000]"
                                               << QStringList{"p1@0", "p2@7700", "p3@10000"};
    // p2 ends at 8000 on the reel and p3 starts at 10000, so 2000 of the 5000 ms are granted. The
    // source's end at 60000 is far away and plays no part.
    QTest::newRow("end right: up to the next piece") << "p2" << qint64(5000) << qint64(3000) << 1.0 << qint64(5000)
                                                     << false << true << "p1[0,4000] p2[5000,10000] p3[1000,3000]"
                                                     << QStringList{"p1@0", "p2@5000", "p3@10000"};
    // p1 shrinks to its first 300 ms. The blank before p2 has to grow from 1000 to 4700 ms for p2
    // to stay at 5000.
    QTest::newRow("end left leaves 300 ms, the next keeps its place")
        << "p1" << qint64(5000) << qint64(3000) << 1.0 << qint64(-9000) << false << true
        << "p1[0,300] p2[5000,8000] p3[1000,3000]" << QStringList{"p1@0", "p2@5000", "p3@10000"};
    // No piece follows, so the reel sets no limit and the length of a2 does: the end stops at
    // 5000, 2000 ms further on.
    QTest::newRow("the last piece's end: up to its known source end")
        << "p3" << qint64(5000) << qint64(3000) << 1.0 << qint64(100000) << false << true
        << "p1[0,4000] p2[5000,8000] p3[1000,5000]" << QStringList{"p1@0", "p2@5000", "p3@10000"};
    // Neither a next piece nor a source length limits the end, so it takes the whole drag: 3000 +
    // 100000 = 103000.
    QTest::newRow("the last piece's end, unknown duration: no limit")
        << "p3" << qint64(5000) << qint64(3000) << 1.0 << qint64(100000) << false << false
        << "p1[0,4000] p2[5000,8000] p3[1000,103000]" << QStringList{"p1@0", "p2@5000", "p3@10000"};
    // At speed 2 p2 plays [5000,8000] in 1500 ms: p2@5000, p3@8500.
    QTest::newRow("speed 2: start +100 moves the source 200")
        << "p2" << qint64(5000) << qint64(3000) << 2.0 << qint64(100) << true << true
        << "p1[0,4000] p2[5200,8000] p3[1000,3000]" << QStringList{"p1@0", "p2@5100", "p3@8500"};
    // The minimum is counted in reel time: 300 ms at speed 2 are 600 ms of source, so the start
    // stops at 7400. That is 2400 ms of source or 1200 ms of reel, from 5000 to 6200.
    QTest::newRow("speed 2: start right leaves 300 ms of reel time")
        << "p2" << qint64(5000) << qint64(3000) << 2.0 << qint64(9000) << true << true
        << "p1[0,4000] p2[7400,8000] p3[1000,3000]" << QStringList{"p1@0", "p2@6200", "p3@8500"};
    // A source time far out (2^62 ms, from a document) at a quarter speed: the bounds of the drag lie
    // past the qint64 range in reel time and are held at its ends.
    QTest::newRow("far source start at a quarter speed")
        << "p2" << qint64(4611686018427387904) << qint64(3000) << 0.25 << qint64(-100) << true << true
        << "p1[0,4000] p2[4611686018427387879,4611686018427390904] p3[1000,3000]"
        << QStringList{"p1@0", "p2@4900", "p3@19000"};
    // A piece of 200 ms: it grows to its shortest length on the first step out.
    QTest::newRow("a piece below 300 ms grows back") << "p2" << qint64(5000) << qint64(200) << 1.0 << qint64(50) << false
                                                     << true << "p1[0,4000] p2[5000,5300] p3[1000,3000]"
                                                     << QStringList{"p1@0", "p2@5000", "p3@7200"};
}

void TestEditorTrim::trimMainPiece() {
    QFETCH(QString, piece);
    QFETCH(qint64, s2);
    QFETCH(qint64, len2);
    QFETCH(double, speed2);
    QFETCH(qint64, delta);
    QFETCH(bool, atStart);
    QFETCH(bool, known);
    QFETCH(QString, pieces);
    QFETCH(QStringList, starts);
    // The first argument asks for the blanks, which also turns the magnet off. This trim is the
    // one that works in place.
    ThreePieces t(true, s2, len2, speed2);
    EditorController& c = *t.c;
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);
    // The lookup comes before atStart here, while trimSegmentEdge takes the two the other way
    // round. The key names the piece, as the edit's undo key.
    QVERIFY(c.trimMainPiece(piece, QStringLiteral("trim-") + piece, delta, known ? kKnown : kUnknown, atStart));
    QCOMPARE(ranges(c), pieces);
    // Checked next to the ranges because an in-place trim has to correct the stored blanks too. If
    // it did not, the later pieces would slide along as in a ripple.
    QCOMPARE(placementStarts(c), starts);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(c.undoList().size(), std::size_t(1));
    c.undo();
    QVERIFY(c.current() == before);
    CHECK_FIXTURE_CONSISTENT(t.f);
}

void TestEditorTrim::trimMainPieceRefusals_data() {
    QTest::addColumn<QString>("piece");
    QTest::addColumn<qint64>("s2");
    QTest::addColumn<qint64>("len2");
    QTest::addColumn<qint64>("delta");
    QTest::addColumn<bool>("atStart");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<qint64>("a2Length");
    QTest::newRow("main track locked") << "p2" << qint64(5000) << qint64(3000) << qint64(-100) << true << true
                                       << qint64(5000);
    // An id that the reel does not have is an ordinary refusal with the result false, not an error
    // that stops the test.
    QTest::newRow("no such piece") << "z" << qint64(5000) << qint64(3000) << qint64(-100) << true << false
                                   << qint64(5000);
    QTest::newRow("no change asked") << "p2" << qint64(5000) << qint64(3000) << qint64(0) << true << false
                                     << qint64(5000);
    // p1 is held twice: it sits at 0 on the reel with no blank before it, and its source starts at
    // 0.
    QTest::newRow("the first piece's start at 0") << "p1" << qint64(5000) << qint64(3000) << qint64(-100) << true
                                                  << false << qint64(5000);
    // The 1000 ms of blank before p2 do not help, as there is no earlier material to show. The
    // clamped movement is 0, and that counts as a refusal.
    QTest::newRow("the source's start already at 0") << "p2" << qint64(0) << qint64(3000) << qint64(-100) << true
                                                     << false << qint64(5000);
    // p3 [1000,3000] of a source that lasts 3000 ms.
    QTest::newRow("the last piece at its source's end") << "p3" << qint64(5000) << qint64(3000) << qint64(100)
                                                        << false << false << qint64(3000);
    // The end would go to 5290, but 300 ms after the start is 5300, where it already is. Nothing
    // is left to commit.
    QTest::newRow("already at 300 ms, shorter") << "p2" << qint64(5000) << qint64(300) << qint64(-10) << false
                                                << false << qint64(5000);
    // Below the shortest length the clamp would turn the drag around: refused instead.
    QTest::newRow("a 200 ms piece, start right") << "p2" << qint64(5000) << qint64(200) << qint64(50) << true << false
                                                 << qint64(5000);
    // The shortest end allowed is 5300, to the right of the current 5200. Holding the drag there
    // would lengthen a piece that the user is shortening.
    QTest::newRow("a 200 ms piece, end left") << "p2" << qint64(5000) << qint64(200) << qint64(-50) << false << false
                                              << qint64(5000);
}

void TestEditorTrim::trimMainPieceRefusals() {
    QFETCH(QString, piece);
    QFETCH(qint64, s2);
    QFETCH(qint64, len2);
    QFETCH(qint64, delta);
    QFETCH(bool, atStart);
    QFETCH(bool, locked);
    QFETCH(qint64, a2Length);
    ThreePieces t(true, s2, len2, 1, locked);
    EditorController& c = *t.c;
    // Lets a row shorten a2, so that p3 can end exactly at its source's end, while a1 keeps its
    // usual length. The value is captured by copy and does not depend on the row's variables.
    const EditorController::AssetDurationLookup durations = [a2Length](const QString& id) -> std::optional<qint64> {
        return id == QLatin1String("a2") ? std::optional<qint64>(a2Length) : knownDurations(id);
    };
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);
    QVERIFY(!c.trimMainPiece(piece, QStringLiteral("trim-") + piece, delta, durations, atStart));
    // Compares with the snapshot and the signal spy taken above. A refused trim must leave the
    // reel and the signal count as they were.
    CHECK_NOTHING_COMMITTED(t.f, c, before, changed);
}

// ---- ripple ----

void TestEditorTrim::trimSegmentEdge_data() {
    // In a ripple the trimmed piece keeps its place on the reel for either handle, and the pieces
    // after it move by the change in its length. A neighbour is therefore no limit; only the
    // source and the 300 ms minimum are.
    QTest::addColumn<QString>("piece");
    QTest::addColumn<double>("speed2");
    QTest::addColumn<qint64>("delta");
    QTest::addColumn<bool>("atStart");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("pieces");
    QTest::addColumn<QStringList>("starts");
    // Packed: p1@0 [0,4000], p2@4000 [5000,8000], p3@7000 a2 [1000,3000].
    QTest::newRow("start right: the pieces after follow") << "p2" << 1.0 << qint64(500) << true << true
                                                          << "p1[0,4000] p2[5500,8000] p3[1000,3000]"
                                                          << QStringList{"p1@0", "p2@4000", "p3@6500"};
    // p2 plays 2500 ms instead of 3000, so p3 follows from 7000 to 6500.
    QTest::newRow("end left") << "p2" << 1.0 << qint64(-500) << false << true << "p1[0,4000] p2[5000,7500] p3[1000,3000]"
                              << QStringList{"p1@0", "p2@4000", "p3@6500"};
    // The start can go back 5000 ms and no further. p2 then plays 8000 ms from 4000, which pushes
    // p3 to 12000.
    QTest::newRow("start left stops at the source's 0") << "p2" << 1.0 << qint64(-9000) << true << true
                                                        << "p1[0,4000] p2[0,8000] p3[1000,3000]"
                                                        << QStringList{"p1@0", "p2@4000", "p3@12000"};
    // The start stops at 8000 - 300 = 7700. What is left of p2 plays from 4000 to 4300, and p3
    // starts there.
    QTest::newRow("start right leaves 300 ms") << "p2" << 1.0 << qint64(9000) << true << true
                                               << "p1[0,4000] p2[7700,8000] p3[1000,3000]"
                                               << QStringList{"p1@0", "p2@4000", "p3@4300"};
    // a1 ends at 60000, so p2 grows to 55000 ms and p3 starts at 4000 + 55000 = 59000.
    QTest::newRow("end right stops at the known source end") << "p2" << 1.0 << qint64(100000) << false << true
                                                             << "p1[0,4000] p2[5000,60000] p3[1000,3000]"
                                                             << QStringList{"p1@0", "p2@4000", "p3@59000"};
    // With no known length the whole drag is applied. p3 is the last piece, so no start changes.
    QTest::newRow("end right, unknown duration: no limit") << "p3" << 1.0 << qint64(100000) << false << false
                                                           << "p1[0,4000] p2[5000,8000] p3[1000,103000]"
                                                           << QStringList{"p1@0", "p2@4000", "p3@7000"};
    // At speed 2 p2 plays 1500 ms: p3@5500.
    QTest::newRow("speed 2: start +100 moves the source 200") << "p2" << 2.0 << qint64(100) << true << true
                                                              << "p1[0,4000] p2[5200,8000] p3[1000,3000]"
                                                              << QStringList{"p1@0", "p2@4000", "p3@5400"};
    // 300 ms of reel time at speed 2 need 600 ms of source, hence 7400 and not 7700. On the reel
    // the piece still ends 300 ms after 4000.
    QTest::newRow("speed 2: 300 ms of reel time stay") << "p2" << 2.0 << qint64(9000) << true << true
                                                       << "p1[0,4000] p2[7400,8000] p3[1000,3000]"
                                                       << QStringList{"p1@0", "p2@4000", "p3@4300"};
}

void TestEditorTrim::trimSegmentEdge() {
    QFETCH(QString, piece);
    QFETCH(double, speed2);
    QFETCH(qint64, delta);
    QFETCH(bool, atStart);
    QFETCH(bool, known);
    QFETCH(QString, pieces);
    QFETCH(QStringList, starts);
    // Without blanks, so the magnet is on and the expected starts follow from the lengths alone.
    ThreePieces t(false, 5000, 3000, speed2);
    EditorController& c = *t.c;
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);
    // atStart comes before the lookup here, the reverse of trimMainPiece.
    QVERIFY(c.trimSegmentEdge(piece, QStringLiteral("trim-ripple-") + piece, delta, atStart, known ? kKnown : kUnknown));
    QCOMPARE(ranges(c), pieces);
    QCOMPARE(placementStarts(c), starts);
    QCOMPARE(c.document(), before.document());  // only the draft changes
    QCOMPARE(changed.count(), 1);
    QCOMPARE(c.undoList().size(), std::size_t(1));
    CHECK_FIXTURE_CONSISTENT(t.f);
}

void TestEditorTrim::trimSegmentEdgeRefusals_data() {
    QTest::addColumn<QString>("piece");
    QTest::addColumn<qint64>("s2");
    QTest::addColumn<qint64>("len2");
    QTest::addColumn<qint64>("delta");
    QTest::addColumn<bool>("atStart");
    QTest::addColumn<bool>("locked");
    QTest::newRow("main track locked") << "p2" << qint64(5000) << qint64(3000) << qint64(100) << true << true;
    QTest::newRow("no such piece") << "z" << qint64(5000) << qint64(3000) << qint64(100) << true << false;
    // p1 starts at 0 in its source. Its place at the reel's start is not the reason, since a
    // ripple would leave it there in any case.
    QTest::newRow("the source's start already at 0") << "p1" << qint64(5000) << qint64(3000) << qint64(-100) << true
                                                     << false;
    // p2 is [5000,5300], exactly at the minimum, so the latest start allowed is the current one.
    QTest::newRow("at 300 ms, shorter") << "p2" << qint64(5000) << qint64(300) << qint64(100) << true << false;
    // p2 is [57000,60000] and a1 lasts 60000 ms, so its end has nowhere to go.
    QTest::newRow("end at the known source end") << "p2" << qint64(57000) << qint64(3000) << qint64(100) << false
                                                 << false;
    // [0,200]: its start would have to lie within 0..-100.
    QTest::newRow("a piece below 300 ms from 0, start") << "p2" << qint64(0) << qint64(200) << qint64(50) << true
                                                        << false;
    // The earliest end allowed is 300, to the right of the current 200, so a drag to the left has
    // no valid target.
    QTest::newRow("a piece below 300 ms from 0, end left") << "p2" << qint64(0) << qint64(200) << qint64(-50) << false
                                                           << false;
    // [5000,5200]: the clamp to 0..4900 would pull the start left on a drag to the right.
    QTest::newRow("a piece below 300 ms, start right") << "p2" << qint64(5000) << qint64(200) << qint64(50) << true
                                                       << false;
    // [59800,59900] of a 60 s source: 300 ms would end past the source, so no end is allowed.
    QTest::newRow("no room for 300 ms before the source's end") << "p2" << qint64(59800) << qint64(100) << qint64(20)
                                                                << false << false;
    // 1 ms of reel time at speed 0.25 is a quarter of a millisecond of source, which comes to 0 in
    // whole milliseconds. A step that moves nothing is refused and leaves no empty undo step.
    QTest::newRow("speed 0.25: a 1 ms drag moves no source") << "p2" << qint64(5000) << qint64(3000) << qint64(1)
                                                             << true << false;
}

void TestEditorTrim::trimSegmentEdgeRefusals() {
    QFETCH(QString, piece);
    QFETCH(qint64, s2);
    QFETCH(qint64, len2);
    QFETCH(qint64, delta);
    QFETCH(bool, atStart);
    QFETCH(bool, locked);
    // The speed hangs on the row's name instead of a column. Renaming that row would run it at
    // speed 1, where a drag of 1 ms is accepted and the test fails.
    const bool slow = QByteArray(QTest::currentDataTag()).startsWith("speed 0.25");
    ThreePieces t(false, s2, len2, slow ? 0.25 : 1.0, locked);
    EditorController& c = *t.c;
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);
    QVERIFY(!c.trimSegmentEdge(piece, QStringLiteral("trim-ripple-") + piece, delta, atStart, kKnown));
    CHECK_NOTHING_COMMITTED(t.f, c, before, changed);
}

// The call takes whole pieces but accepts them for a change of range. It works as a unit: one
// piece that cannot be taken refuses the whole list.
void TestEditorTrim::replaceSegments_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("pieces");
    QTest::newRow("two ranges, stored order kept") << "both" << false << true
                                                   << "p1[0,4500] p2[5500,8000] p3[1000,3000]";
    QTest::newRow("main track locked") << "both" << true << false << "p1[0,4000] p2[5000,8000] p3[1000,3000]";
    QTest::newRow("same ranges") << "same" << false << false << "p1[0,4000] p2[5000,8000] p3[1000,3000]";
    // Every other field of the handed-in pieces matches the stored ones. A new label alone does
    // not count as a change, so nothing is committed.
    QTest::newRow("only the label differs") << "label" << false << false << "p1[0,4000] p2[5000,8000] p3[1000,3000]";
    QTest::newRow("an empty range") << "empty" << false << false << "p1[0,4000] p2[5000,8000] p3[1000,3000]";
    // The unknown piece comes together with a valid, unchanged p2, and the call is still refused.
    QTest::newRow("an id the reel lacks") << "unknown" << false << false << "p1[0,4000] p2[5000,8000] p3[1000,3000]";
}

void TestEditorTrim::replaceSegments() {
    QFETCH(QString, change);
    QFETCH(bool, locked);
    QFETCH(bool, accepted);
    QFETCH(QString, pieces);
    ThreePieces t(false, 5000, 3000, 1, locked);
    EditorController& c = *t.c;
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);
    // Copies of the stored pieces are edited, so the fields that a row does not touch are the real
    // ones.
    ReelSegment p1 = *segmentById(c, QStringLiteral("p1"));
    ReelSegment p2 = *segmentById(c, QStringLiteral("p2"));
    if (change == QLatin1String("both")) {
        p1.endMs = 4500;
        p2.startMs = 5500;
    }
    if (change == QLatin1String("label")) p1.label = QStringLiteral("renamed");
    // Start equal to end gives a piece of 0 ms, which is not a valid range.
    if (change == QLatin1String("empty")) p2.startMs = p2.endMs;
    if (change == QLatin1String("unknown")) {
        p1.id = QStringLiteral("z");
        // The range is changed as well, so the refusal comes from the id and cannot be explained
        // by equal ranges.
        p1.endMs = 4500;
    }
    // The later piece first: the draft's order decides.
    QCOMPARE(c.replaceSegments({p2, p1}, QStringLiteral("k")), accepted);
    // Checked for both outcomes: a refused row lists the ranges that the reel started with.
    QCOMPARE(ranges(c), pieces);
    if (!accepted) {
        CHECK_NOTHING_COMMITTED(t.f, c, before, changed);
    } else {
        QCOMPARE(changed.count(), 1);
        QCOMPARE(c.undoList().size(), std::size_t(1));
        CHECK_FIXTURE_CONSISTENT(t.f);
    }
}

// ---- roll, slide, slip ----

void TestEditorTrim::rollAndSlide_data() {
    // A roll moves the cut after the named piece: its end and the next piece's start go the same
    // way. A slide moves the named piece between its neighbours: the one before changes its end,
    // the one after its start, and the piece keeps its range.
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<qint64>("delta");
    QTest::addColumn<double>("speed2");
    QTest::addColumn<QString>("pieces");
    QTest::addColumn<QStringList>("starts");
    // Packed: p1@0 [0,4000], p2@4000 [5000,8000], p3@7000 a2 [1000,3000]; 9000 ms in all.
    QTest::newRow("roll +500 after p1") << "roll" << "p1" << qint64(500) << 1.0 << "p1[0,4500] p2[5500,8000] p3[1000,3000]"
                                        << QStringList{"p1@0", "p2@4500", "p3@7000"};
    // p2 loses its last 700 ms and p3 starts 700 ms earlier in its own source, at 300. The cut
    // moves from 7000 to 6300.
    QTest::newRow("roll -700 after p2") << "roll" << "p2" << qint64(-700) << 1.0
                                        << "p1[0,4000] p2[5000,7300] p3[300,3000]"
                                        << QStringList{"p1@0", "p2@4000", "p3@6300"};
    // p2 has 3000 ms and must keep 300, so 2700 of the 5000 are granted: p1 ends at 6700 and p2
    // starts at 7700. p1 has source left, but the tighter side decides for both.
    QTest::newRow("roll: the right piece keeps 300 ms") << "roll" << "p1" << qint64(5000) << 1.0
                                                        << "p1[0,6700] p2[7700,8000] p3[1000,3000]"
                                                        << QStringList{"p1@0", "p2@6700", "p3@7000"};
    // p3 has 1000 ms of source before its start, so the cut goes back 1000 ms instead of 1500. p2
    // must stop at 7000 too, or the reel would change its length.
    QTest::newRow("roll: the right piece's start stops at its source's 0")
        << "roll" << "p2" << qint64(-1500) << 1.0 << "p1[0,4000] p2[5000,7000] p3[0,3000]"
        << QStringList{"p1@0", "p2@4000", "p3@6000"};
    // At speed 2, p2 plays 1500 ms; rolling its end by +200 ms takes 400 ms more of its source.
    QTest::newRow("roll after a speed-2 piece") << "roll" << "p2" << qint64(200) << 2.0
                                                << "p1[0,4000] p2[5000,8400] p3[1200,3000]"
                                                << QStringList{"p1@0", "p2@4000", "p3@5700"};
    // p2 shows the same source and moves as a block from 4000 to 4500. p3 starts 500 ms later in
    // its source, so its end on the reel stays where it was.
    QTest::newRow("slide p2 +500: p1 longer, p3 shorter") << "slide" << "p2" << qint64(500) << 1.0
                                                          << "p1[0,4500] p2[5000,8000] p3[1500,3000]"
                                                          << QStringList{"p1@0", "p2@4500", "p3@7500"};
    // The mirror case: p1 gives up 800 ms and p3 gains them at its start, from 1000 down to 200.
    QTest::newRow("slide p2 -800") << "slide" << "p2" << qint64(-800) << 1.0 << "p1[0,3200] p2[5000,8000] p3[200,3000]"
                                   << QStringList{"p1@0", "p2@3200", "p3@6200"};
}

void TestEditorTrim::rollAndSlide() {
    QFETCH(QString, op);
    QFETCH(QString, piece);
    QFETCH(qint64, delta);
    QFETCH(double, speed2);
    QFETCH(QString, pieces);
    QFETCH(QStringList, starts);
    ThreePieces t(false, 5000, 3000, speed2);
    EditorController& c = *t.c;
    // Read before the edit. The number depends on the row's speed, so it is measured and not
    // written out.
    const qint64 length = c.mainTrack().durationMs();
    const EditorSnapshot before = c.current();
    const QString key = QStringLiteral("trim-") + op + '-' + piece;
    // For a roll the piece is the one to the left of the cut; for a slide it is the piece that
    // moves. Both get the lookup because an end that grows may reach the end of its source.
    QVERIFY(op == QLatin1String("roll") ? c.rollCutAfter(piece, delta, key, kKnown)
                                        : c.slidePiece(piece, delta, key, kKnown));
    QCOMPARE(ranges(c), pieces);
    QCOMPARE(placementStarts(c), starts);
    // One piece gains what the other loses: the reel keeps its length.
    QCOMPARE(c.mainTrack().durationMs(), length);
    QCOMPARE(c.undoList().size(), std::size_t(1));
    c.undo();
    QVERIFY(c.current() == before);
    CHECK_FIXTURE_CONSISTENT(t.f);
}

void TestEditorTrim::rollAndSlideRefusals_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<qint64>("delta");
    QTest::addColumn<qint64>("s2");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<qint64>("s3");
    // A cut needs a piece on each side, and none follows p3.
    QTest::newRow("roll after the last piece") << "roll" << "p3" << qint64(100) << qint64(5000) << false << qint64(1000);
    QTest::newRow("roll, no such piece") << "roll" << "z" << qint64(100) << qint64(5000) << false << qint64(1000);
    QTest::newRow("roll, main track locked") << "roll" << "p1" << qint64(100) << qint64(5000) << true << qint64(1000);
    // p3 starts at 0 in its source here, so it cannot begin earlier. p2 could give material away,
    // but a roll needs both sides to move.
    QTest::newRow("roll, the right piece's source at 0") << "roll" << "p2" << qint64(-100) << qint64(5000) << false << qint64(0);
    // p2 [57000,60000] ends where a1 ends.
    QTest::newRow("roll, the left piece at its source's end") << "roll" << "p2" << qint64(100) << qint64(57000)
                                                              << false << qint64(1000);
    // p1 and p2 both have room. The refusal is for the missing movement alone.
    QTest::newRow("roll of 0") << "roll" << "p1" << qint64(0) << qint64(5000) << false << qint64(1000);
    // p1 has no piece before it that could grow or shrink to make up for the movement. The last
    // piece lacks the same on its other side.
    QTest::newRow("slide the first piece") << "slide" << "p1" << qint64(100) << qint64(5000) << false << qint64(1000);
    QTest::newRow("slide the last piece") << "slide" << "p3" << qint64(-100) << qint64(5000) << false << qint64(1000);
    QTest::newRow("slide, main track locked") << "slide" << "p2" << qint64(100) << qint64(5000) << true << qint64(1000);
    QTest::newRow("slide, no such piece") << "slide" << "z" << qint64(100) << qint64(5000) << false << qint64(1000);
}

void TestEditorTrim::rollAndSlideRefusals() {
    QFETCH(QString, op);
    QFETCH(QString, piece);
    QFETCH(qint64, delta);
    QFETCH(qint64, s2);
    QFETCH(bool, locked);
    QFETCH(qint64, s3);
    // The length of p2 is fixed at 3000, so s2 alone decides where it ends: 57000 puts it at the
    // end of a1.
    ThreePieces t(false, s2, 3000, 1, locked, s3);
    EditorController& c = *t.c;
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);
    const QString key = QStringLiteral("trim-") + op + '-' + piece;
    QVERIFY(!(op == QLatin1String("roll") ? c.rollCutAfter(piece, delta, key, kKnown)
                                          : c.slidePiece(piece, delta, key, kKnown)));
    CHECK_NOTHING_COMMITTED(t.f, c, before, changed);
}

void TestEditorTrim::slipPiece_data() {
    // The material follows the pointer: dragging right pulls earlier source into view, so the
    // delta is subtracted from the source start. Start and end move together, which keeps the
    // length.
    QTest::addColumn<qint64>("s2");
    QTest::addColumn<double>("speed2");
    QTest::addColumn<qint64>("delta");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("p2");  // "refused": nothing committed
    // p2 [s2, s2 + 3000] of a1 (60 s).
    QTest::newRow("right shows earlier material") << qint64(5000) << 1.0 << qint64(1000) << true << "p2[4000,7000]";
    QTest::newRow("left shows later material") << qint64(5000) << 1.0 << qint64(-1000) << true << "p2[6000,9000]";
    // 500 - 2000 is negative, so the range stops at 0. The end stops with it at 3000 and the piece
    // is not shortened.
    QTest::newRow("stops at the source's 0") << qint64(500) << 1.0 << qint64(2000) << true << "p2[0,3000]";
    // The latest start is 60000 - 3000 = 57000, so 1000 of the 5000 ms are granted.
    QTest::newRow("stops at the known source end") << qint64(56000) << 1.0 << qint64(-5000) << true
                                                   << "p2[57000,60000]";
    // The same drag without a known length goes the whole way, 56000 + 5000 = 61000, beyond where
    // a1 would end.
    QTest::newRow("unknown source end: no limit") << qint64(56000) << 1.0 << qint64(-5000) << false
                                                  << "p2[61000,64000]";
    // 300 ms on the reel are 600 ms of source at speed 2: 5000 - 600 = 4400.
    QTest::newRow("speed 2: twice the source") << qint64(5000) << 2.0 << qint64(300) << true << "p2[4400,7400]";
    QTest::newRow("at the source's 0, right") << qint64(0) << 1.0 << qint64(100) << true << "refused";
    // p2 ends at 60000, so there is no later material. The movement is held at 0, which is refused
    // just like a drag of 0.
    QTest::newRow("at the source's end, left") << qint64(57000) << 1.0 << qint64(-100) << true << "refused";
    QTest::newRow("no change") << qint64(5000) << 1.0 << qint64(0) << true << "refused";
}

void TestEditorTrim::slipPiece() {
    QFETCH(qint64, s2);
    QFETCH(double, speed2);
    QFETCH(qint64, delta);
    QFETCH(bool, known);
    QFETCH(QString, p2);
    ThreePieces t(false, s2, 3000, speed2);
    EditorController& c = *t.c;
    // Read from the opened reel, so the check after the slip holds for each speed without a column
    // of its own.
    const QStringList starts = placementStarts(c);
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);
    const bool accepted = c.slipPiece(QStringLiteral("p2"), delta, QStringLiteral("trim-slip-p2"), known ? kKnown : kUnknown);
    if (p2 == QLatin1String("refused")) {
        QVERIFY(!accepted);
        CHECK_NOTHING_COMMITTED(t.f, c, before, changed);
        return;
    }
    QVERIFY(accepted);
    // ranges separates the pieces with a space and keeps the stored order, so p2 is the second
    // part.
    QCOMPARE(ranges(c).split(' ')[1], p2);
    QCOMPARE(placementStarts(c), starts);  // the piece keeps its place and length
    QCOMPARE(changed.count(), 1);
    CHECK_FIXTURE_CONSISTENT(t.f);
}

void TestEditorTrim::slipItem_data() {
    // An overlay clip slips like a piece: its times on the reel stay and the in point or offset
    // moves against the drag. Here the source length is passed as a value and not looked up by
    // asset.
    QTest::addColumn<QString>("id");
    QTest::addColumn<qint64>("delta");
    QTest::addColumn<qint64>("duration");  // 0: unknown
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("expected");  // "refused": nothing committed
    // The video "ov" [1000,4000) in point 700 at speed 2 (6000 ms of source); the sound "snd"
    // [3000,4000) offset 250; "mix" with remix ranges; the effect "fx".
    QTest::newRow("video right: earlier material, at speed 2") << "ov" << qint64(100) << qint64(0) << false
                                                               << "1000,4000 in 500";
    // 1000 ms at speed 2 ask for 2000 ms of source, but the in point has only 700 before it.
    QTest::newRow("video right stops at 0") << "ov" << qint64(1000) << qint64(0) << false << "1000,4000 in 0";
    // The clip uses 6000 ms of an 8000 ms source, so the in point can be 2000 at most. The drag
    // asked for 700 + 10000 = 10700, which is what the next row gets with no known length.
    QTest::newRow("video left stops at its source's end") << "ov" << qint64(-5000) << qint64(8000) << false
                                                          << "1000,4000 in 2000";
    QTest::newRow("video left, unknown source end") << "ov" << qint64(-5000) << qint64(0) << false
                                                    << "1000,4000 in 10700";
    // A sound without a speed moves one to one: 250 + 400 = 650.
    QTest::newRow("sound left: later material") << "snd" << qint64(-400) << qint64(0) << false << "3000,4000 off 650";
    QTest::newRow("sound right stops at 0") << "snd" << qint64(1000) << qint64(0) << false << "3000,4000 off 0";
    // Its offset is 250, so there would be room to move. The remix ranges alone are the reason for
    // the refusal.
    QTest::newRow("sound with remix ranges") << "mix" << qint64(-100) << qint64(0) << false << "refused";
    // An effect has no source position that could be moved.
    QTest::newRow("an effect does not slip") << "fx" << qint64(-100) << qint64(0) << false << "refused";
    QTest::newRow("no such item") << "z" << qint64(-100) << qint64(0) << false << "refused";
    QTest::newRow("video on a locked track") << "ov" << qint64(-100) << qint64(0) << true << "refused";
    // The offset is already 0, so there is no earlier sound to bring in.
    QTest::newRow("sound at 0, right") << "snd0" << qint64(100) << qint64(0) << false << "refused";
}

void TestEditorTrim::slipItem() {
    QFETCH(QString, id);
    QFETCH(qint64, delta);
    QFETCH(qint64, duration);
    QFETCH(bool, locked);
    QFETCH(QString, expected);
    EditorFixture f;
    ReelDocument doc;
    doc.tracks = everyTrack();
    // The position depends on the order of everyTrack, as in the test with the locked sound track.
    doc.tracks[0].locked = locked;  // v1
    VideoClip v = videoClip(QStringLiteral("ov"), 1000, 3000, 700);
    v.speed = 2;
    doc.videos = {v};
    AudioClip mix = audioClip(QStringLiteral("mix"), 5000, 1000, 250);
    mix.remixRanges = {RemixRange{250, 700}, RemixRange{2000, 2700}};
    // The three sounds lie apart on the reel, at 3000, 5000 and 7000, so they do not overlap.
    doc.audio = {audioClip(QStringLiteral("snd"), 3000, 1000, 250), mix, audioClip(QStringLiteral("snd0"), 7000, 500, 0)};
    doc.effects = {effectClip(QStringLiteral("fx"), 0, 500)};
    EditorController& c = f.open(draftOf({piece(QStringLiteral("p1"), 0, 10000)}), doc);
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);
    // A length of 0 in the table is turned into an empty optional. Passing 0 itself would mean a
    // source without any material.
    const bool accepted = c.slipItem(id, delta, QStringLiteral("trim-slip-") + id,
                                     duration > 0 ? std::optional<qint64>(duration) : std::nullopt);
    if (expected == QLatin1String("refused")) {
        QVERIFY(!accepted);
        CHECK_NOTHING_COMMITTED(f, c, before, changed);
        return;
    }
    QVERIFY(accepted);
    QCOMPARE(spanOf(c, id), expected);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(c.undoList().size(), std::size_t(1));
    CHECK_FIXTURE_CONSISTENT(f);
}

// ---- drags applied step by step ----

void TestEditorTrim::dragStepsFollowThePointer_data() {
    QTest::addColumn<QString>("op");
    // The totals are positions relative to the drag's start, not steps. For 100, 350, 200 the
    // edits receive 100, 250 and -150.
    QTest::addColumn<QList<qint64>>("totals");  // the pointer's movement from the drag's start, in ms
    QTest::addColumn<QStringList>("after");     // the pieces after each step
    // Packed: p1 [0,4000], p2 [5000,8000], p3 a2 [1000,3000]. Each step applies total - applied.
    QTest::newRow("roll after p1") << "roll" << QList<qint64>{100, 350, 200, -50, 2800}
                                   << QStringList{"p1[0,4100] p2[5100,8000] p3[1000,3000]",
                                                  "p1[0,4350] p2[5350,8000] p3[1000,3000]",
                                                  "p1[0,4200] p2[5200,8000] p3[1000,3000]",
                                                  "p1[0,3950] p2[4950,8000] p3[1000,3000]",
                                                  // p2 keeps 300 ms: the last step is clamped.
                                                  "p1[0,6700] p2[7700,8000] p3[1000,3000]"};
    // The steps are 100, 200 and -500. The last one takes p2 from 4700 to 5200, the same place as
    // a single drag of -200.
    QTest::newRow("slip p2") << "slip" << QList<qint64>{100, 300, -200}
                             << QStringList{"p1[0,4000] p2[4900,7900] p3[1000,3000]",
                                            "p1[0,4000] p2[4700,7700] p3[1000,3000]",
                                            "p1[0,4000] p2[5200,8200] p3[1000,3000]"};
    // The steps are -300, -600 and 1300. At the last one p1's end goes from 3100 to 4400 and p3's
    // start from 100 to 1400.
    QTest::newRow("slide p2") << "slide" << QList<qint64>{-300, -900, 400}
                              << QStringList{"p1[0,3700] p2[5000,8000] p3[700,3000]",
                                             "p1[0,3100] p2[5000,8000] p3[100,3000]",
                                             "p1[0,4400] p2[5000,8000] p3[1400,3000]"};
    // The steps are -100, -500 and 850, so the end goes from 7400 to 8250. This is past its first
    // position of 8000, into source that p2 had not shown before.
    QTest::newRow("ripple p2's end") << "ripple" << QList<qint64>{-100, -600, 250}
                                     << QStringList{"p1[0,4000] p2[5000,7900] p3[1000,3000]",
                                                    "p1[0,4000] p2[5000,7400] p3[1000,3000]",
                                                    "p1[0,4000] p2[5000,8250] p3[1000,3000]"};
}

void TestEditorTrim::dragStepsFollowThePointer() {
    QFETCH(QString, op);
    QFETCH(QList<qint64>, totals);
    QFETCH(QStringList, after);
    ThreePieces t(false);
    EditorController& c = *t.c;
    const EditorSnapshot before = c.current();
    // One key for the whole drag is what ties its steps together in the undo list. With a new key
    // per step the count at the end would not be 1.
    const QString key = QStringLiteral("trim-") + op + QStringLiteral("-p2");
    qint64 applied = 0;
    for (int i = 0; i < totals.size(); ++i) {
        // Moves the fixture's clock between the steps, as time passes in a real drag. The steps
        // still have to end up as one undo step.
        t.f.advanceMs(60);
        const qint64 total = totals[i];
        // A pointer that has not moved would give a delta of 0, which these edits refuse, so such
        // a step is skipped instead of failing the QVERIFY.
        if (total == applied) continue;
        const qint64 delta = total - applied;
        // Counts the movement that was asked for, not what a clamp let through. The two agree as
        // long as no step is held back, which is why the clamped roll step stands last in its row.
        applied = total;
        if (op == QLatin1String("roll")) QVERIFY(c.rollCutAfter(QStringLiteral("p1"), delta, key, kKnown));
        if (op == QLatin1String("slip")) QVERIFY(c.slipPiece(QStringLiteral("p2"), delta, key, kKnown));
        if (op == QLatin1String("slide")) QVERIFY(c.slidePiece(QStringLiteral("p2"), delta, key, kKnown));
        if (op == QLatin1String("ripple")) {
            QVERIFY(c.trimSegmentEdge(QStringLiteral("p2"), key, delta, false, kKnown));
        }
        // Compared after each step and not just at the end, so an error that later steps would
        // cancel out still shows.
        QCOMPARE(ranges(c), after[i]);
    }
    // One drag, one undo step.
    QCOMPARE(c.undoList().size(), std::size_t(1));
    c.undo();
    QVERIFY(c.current() == before);
    CHECK_FIXTURE_CONSISTENT(t.f);
}

void TestEditorTrim::handleDragFromItsOrigin() {
    // The select tool's end handle on an effect [2000,3000): the target is the origin plus the
    // whole movement and the delta is taken from the current edge, so a drag past the limit and
    // back lands exactly where the pointer is.
    EditorFixture f;
    ReelDocument doc;
    doc.tracks = everyTrack();
    doc.effects = {effectClip(QStringLiteral("fx"), 2000, 1000)};
    EditorController& c = f.open(draftOf({piece(QStringLiteral("p1"), 0, 10000)}), doc);
    const EditorSnapshot before = c.current();
    const qint64 origin = 3000;
    // The third movement asks for 3000 - 1500 = 1500, before the effect's start, and is held at
    // 2200. The fourth asks for 2600 and must get exactly that, with nothing left over from the
    // clamp.
    const QList<qint64> totals{400, 900, -1500, -400, 250};
    const QList<qint64> ends{3400, 3900, 2200, 2600, 3250};
    for (int i = 0; i < totals.size(); ++i) {
        f.advanceMs(60);
        // Read again at each step, because the previous update has replaced the stored item and
        // its edge may not be where the pointer was.
        const DocumentItem item = *c.findItem(QStringLiteral("fx"));
        const qint64 current = std::get<EffectClip>(item).startMs + std::get<EffectClip>(item).durationMs;
        const qint64 target = origin + totals[i];
        if (target == current) continue;
        // The delta is measured from the real edge. After the clamp at 2200 the next target of
        // 2600 gives +400, where the difference between the two pointer positions would have given
        // +1100.
        const std::optional<DocumentItem> trimmed = cutloom::trimmedItem(item, target - current, false);
        QVERIFY(trimmed);
        QVERIFY(c.updateItem(*trimmed, QStringLiteral("trim-fx")));
        QCOMPARE(spanOf(c, QStringLiteral("fx")), QStringLiteral("2000,%1").arg(ends[i]));
    }
    // The five updates share the key "trim-fx" and count as one step, so a single undo returns to
    // the effect's first length.
    QCOMPARE(c.undoList().size(), std::size_t(1));
    c.undo();
    QVERIFY(c.current() == before);
    CHECK_FIXTURE_CONSISTENT(f);
}

// ---- the reversed copy of a piece ----

void TestEditorTrim::rangeChangesDropTheReversedFile_data() {
    QTest::addColumn<QString>("op");
    // A reversed file belongs to one exact source range. A piece loses its file when its range
    // changes and keeps it when it just moves on the reel.
    QTest::addColumn<QStringList>("keeping");  // the pieces that still have their reversed file
    QTest::newRow("ripple p2") << "ripple" << QStringList{"p1", "p3"};
    QTest::newRow("trim p2 in place") << "in place" << QStringList{"p1", "p3"};
    // The cut belongs to two pieces: the end of p1 and the start of p2 both change, so both files
    // go.
    QTest::newRow("roll after p1") << "roll" << QStringList{"p3"};
    QTest::newRow("slip p2") << "slip" << QStringList{"p1", "p3"};
    // The reverse of the other rows: the piece that was dragged keeps its file, while its
    // neighbours p1 and p3 change their ranges and lose theirs.
    QTest::newRow("slide p2: it keeps its range") << "slide" << QStringList{"p2"};
}

void TestEditorTrim::rangeChangesDropTheReversedFile() {
    QFETCH(QString, op);
    QFETCH(QStringList, keeping);
    EditorFixture f;
    ReelDocument doc;
    doc.tracks = everyTrack();
    // All three pieces start with a file, so the check at the end shows which were dropped and
    // also that the others were left alone.
    for (const char* id : {"p1", "p2", "p3"}) {
        SourceAdjustments a;
        a.reversed = true;
        a.reversedPath = QStringLiteral("/r/%1.mp4").arg(QLatin1String(id));
        doc = doc.withSourceAdjustments(QString::fromLatin1(id), a);
    }
    const bool inPlace = op == QLatin1String("in place");
    // The in-place trim runs with the magnet off, on a reel that has a blank. The other edits run
    // packed.
    if (inPlace) doc.gaps = {{QStringLiteral("p3"), 1000}};
    EditorController& c = f.open(draftOf({piece(QStringLiteral("p1"), 0, 4000), piece(QStringLiteral("p2"), 5000, 8000),
                                          piece(QStringLiteral("p3"), 1000, 3000)}),
                                 doc);
    c.adoptPreferences(!inPlace, true);
    const EditorSnapshot before = c.current();
    const QString key = QStringLiteral("k");
    // Each edit moves an edge or a range by 200 ms, far from any limit. None is clamped or
    // refused, so a file that is kept means that the range stayed the same.
    if (op == QLatin1String("ripple")) QVERIFY(c.trimSegmentEdge(QStringLiteral("p2"), key, 200, true, kKnown));
    if (inPlace) QVERIFY(c.trimMainPiece(QStringLiteral("p2"), key, -200, kKnown, false));
    if (op == QLatin1String("roll")) QVERIFY(c.rollCutAfter(QStringLiteral("p1"), 200, key, kKnown));
    if (op == QLatin1String("slip")) QVERIFY(c.slipPiece(QStringLiteral("p2"), 200, key, kKnown));
    if (op == QLatin1String("slide")) QVERIFY(c.slidePiece(QStringLiteral("p2"), 200, key, kKnown));
    QStringList kept;
    for (const char* id : {"p1", "p2", "p3"}) {
        const SourceAdjustments a = c.document().adjustmentsFor(QString::fromLatin1(id));
        QVERIFY(a.reversed);  // the piece still plays backwards; only the stale file goes
        // The path is optional, so its absence marks the dropped file. The names are collected in
        // the order p1, p2, p3, which the expected lists follow.
        if (a.reversedPath) kept << QString::fromLatin1(id);
    }
    QCOMPARE(kept, keeping);
    // The snapshot holds the three paths, so the undo has to bring back the dropped ones together
    // with the old ranges.
    c.undo();
    QVERIFY(c.current() == before);
    CHECK_FIXTURE_CONSISTENT(f);
}

// Starts the tests with a core application and no GUI. That is enough here, since the tests drive
// the controller directly and open no window.
QTEST_GUILESS_MAIN(TestEditorTrim)
#include "tst_editor_trim.moc"
