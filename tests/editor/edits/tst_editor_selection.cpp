// The editor's selection and its lookups on a controller over a real temporary database: what
// selecting an item brings along (groups always, linked sound only with linkage on), when the
// listeners hear of it, contiguous runs of selected pieces, track locks, whose sound can be
// detached, and switching items on and off as one undo step or not at all.

#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

// QTest keeps table values by meta type, so the column types of the data functions are declared
// here, at global scope and ahead of the first addColumn that uses them.
Q_DECLARE_METATYPE(cutloom::SelectionRef)
Q_DECLARE_METATYPE(std::optional<QStringList>)

namespace {

// Builds a bare track whose name repeats its id. It is unlocked unless the caller asks otherwise,
// so a lock in a test is always visible at the call or set afterwards.
TimelineTrack track(const QString& id, TrackKind kind, bool locked = false) {
    TimelineTrack t;
    t.id = id;
    t.kind = kind;
    t.name = id;
    t.locked = locked;
    return t;
}

// Takes a start and a length. The in point of 1500 and the volume of 0.8 come back in the result
// that detachableAudio() expects for an overlay, so changing them here means changing them there.
VideoClip video(const QString& id, qint64 start, qint64 length, const QString& trackId = QStringLiteral("v1")) {
    VideoClip v;
    v.id = id;
    v.trackId = trackId;
    v.path = QStringLiteral("/m/") + id + QStringLiteral(".mp4");
    v.startMs = start;
    v.durationMs = length;
    v.inPointMs = 1500;
    v.volume = 0.8;
    return v;
}

// Takes a start and a length like video(), and puts the clip on track "au1". Without a link
// argument the sound stands alone and idsSharingLink() finds no partner for it.
AudioClip sound(const QString& id, qint64 start, qint64 length, std::optional<QString> link = std::nullopt) {
    AudioClip a;
    a.id = id;
    a.trackId = QStringLiteral("au1");
    a.path = QStringLiteral("/m/") + id + QStringLiteral(".wav");
    a.startMs = start;
    a.durationMs = length;
    a.linkId = std::move(link);
    return a;
}

// Takes a start and an end, not a length: text("t1", 0, 1000) ends at 1000. The text itself
// repeats the id.
TextClip text(const QString& id, qint64 start, qint64 end) {
    TextClip t;
    t.id = id;
    t.trackId = QStringLiteral("t1");
    t.text = id;
    t.startMs = start;
    t.endMs = end;
    return t;
}

// Takes a start and an end like text(). The image lies on "v1", the same track as the overlays
// that video() makes by default.
ImageClip image(const QString& id, qint64 start, qint64 end) {
    ImageClip m;
    m.id = id;
    m.trackId = QStringLiteral("v1");
    m.path = QStringLiteral("/m/") + id + QStringLiteral(".png");
    m.startMs = start;
    m.endMs = end;
    return m;
}

// Takes a start and a length, unlike text() and image().
EffectClip effect(const QString& id, qint64 start, qint64 length) {
    EffectClip e;
    e.id = id;
    e.trackId = QStringLiteral("e1");
    e.startMs = start;
    e.durationMs = length;
    return e;
}

// The ids are the ones the clip builders above write into trackId. "v1" has to stay first, because
// detachableAudio() locks it through tracks.front().
std::vector<TimelineTrack> standardTracks() {
    return {track(QStringLiteral("v1"), TrackKind::video), track(QStringLiteral("t1"), TrackKind::text),
            track(QStringLiteral("au1"), TrackKind::audio), track(QStringLiteral("e1"), TrackKind::effect)};
}

// Adjustments that carry nothing but a link. A piece has no link field of its own in these tests;
// its link is stored in the document under the piece's id.
SourceAdjustments linked(const QString& link) {
    SourceAdjustments a;
    a.linkId = link;
    return a;
}

// A reel whose piece c1 has its sound detached (link "L1" on the piece and on audio clip s1),
// grouped with the text t1; c2 and a video overlay share link "L2".
ReelDocument linkedDocument() {
    ReelDocument doc;
    doc.tracks = standardTracks();
    // The sounds lie exactly under the pieces of twoPieces(): s1 covers c1 at 0 to 4000, and s2
    // covers c2 at 4000 to 6000.
    doc.audio = {sound(QStringLiteral("s1"), 0, 4000, QStringLiteral("L1")),
                 sound(QStringLiteral("s2"), 4000, 2000, QStringLiteral("L2"))};
    doc.videos = {video(QStringLiteral("v-a"), 0, 3000)};
    // video() has no link parameter, so the link is set afterwards. With it three things share
    // "L2": the overlay v-a, the sound s2 and the piece c2.
    doc.videos.front().linkId = QStringLiteral("L2");
    doc.texts = {text(QStringLiteral("t1"), 0, 1000)};
    doc.sourceAdjustments = {{QStringLiteral("c1"), linked(QStringLiteral("L1"))},
                             {QStringLiteral("c2"), linked(QStringLiteral("L2"))}};
    // The id without an item stands between two valid ones, so a lookup that stopped at the first
    // id it cannot resolve would lose t1.
    doc.groups = {{QStringLiteral("c1"), QStringLiteral("gone"), QStringLiteral("t1")}};
    return doc;
}

// The numbers are source positions. Laid end to end, c1 fills the reel from 0 to 4000, and c2,
// with 3000 - 1000 = 2000 ms of source, fills it from 4000 to 6000.
ReelDraft twoPieces() {
    return draftOf({piece(QStringLiteral("c1"), 0, 4000), piece(QStringLiteral("c2"), 1000, 3000)});
}

// Turns each entry into "kind:id", with "-" where the entry has no id. The order is kept, so
// comparing the lists also checks the order in which entries were gathered.
QStringList describe(const std::vector<SelectionRef>& refs) {
    QStringList out;
    for (const SelectionRef& r : refs) out << enumName(r.kind) + QLatin1Char(':') + r.id.value_or(QStringLiteral("-"));
    return out;
}

}  // namespace

// QTest runs a slot once for each row that the slot of the same name ending in _data adds. Every
// test opens its own fixture, so no selection, preference or undo step passes from one to the
// next, and each ends by requiring that the fixture has collected no problems.
class TestEditorSelection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void selectingTheSameEntryNotifiesOnce();
    void selectingAgainAfterALinkAppearedNotifies();
    void selectingNoneClearsBoth();
    void linkedEntries_data();
    void linkedEntries();
    void idsSharingLinkOrder();
    void linkIdOfFallsBackToThePiece();
    void findItemSearchesEveryList();
    void contiguousRuns_data();
    void contiguousRuns();
    void trackLocks();
    void detachableAudio_data();
    void detachableAudio();
    void detachableAudioOfAPieceWithHold();
    void toggleDisabled_data();
    void toggleDisabled();
};

// Selecting c1 also brings its group and its linked sound, yet listeners hear one signal for the
// whole change. The second call finds the primary and the additional entries as they were and
// stays silent.
void TestEditorSelection::selectingTheSameEntryNotifiesOnce() {
    EditorFixture fixture;
    EditorController& c = fixture.open(twoPieces(), linkedDocument());
    // Attached after open(), so only signals caused by selecting are counted.
    QSignalSpy spy(&c, &EditorController::changed);
    c.select(SelectionRef::segment(QStringLiteral("c1")));
    c.select(SelectionRef::segment(QStringLiteral("c1")));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(c.primarySelection(), std::optional(SelectionRef::segment(QStringLiteral("c1"))));
    QVERIFY(!c.canUndo());  // selecting is no edit
    QVERIFY2(fixture.problems().isEmpty(), qPrintable(fixture.problems().join("; ")));
}

// The additional entries are gathered when select() runs, not when the document changes. Selecting
// the same piece again therefore has to gather them afresh and compare both parts: here the
// primary stays c1 while the additional list goes from empty to s1, which counts as a change.
void TestEditorSelection::selectingAgainAfterALinkAppearedNotifies() {
    EditorFixture fixture;
    ReelDocument doc;
    doc.tracks = standardTracks();
    doc.audio = {sound(QStringLiteral("s1"), 0, 4000)};
    EditorController& c = fixture.open(twoPieces(), doc);
    const SelectionRef c1 = SelectionRef::segment(QStringLiteral("c1"));
    c.select(c1);
    QVERIFY(c.additionalSelection().empty());

    // The sound gets tied to the piece (as detaching does).
    ReelDocument tied = c.document().withSourceAdjustments(QStringLiteral("c1"), linked(QStringLiteral("L9")));
    // A link needs both ends. The adjustments of c1 already carry "L9", and the sound is found
    // only once it carries the same id.
    tied.audio.front().linkId = QStringLiteral("L9");
    c.commitFromDocument(tied);

    // The spy starts after the commit, so a signal from the commit itself cannot be mistaken for
    // the one from select().
    QSignalSpy spy(&c, &EditorController::changed);
    c.select(c1);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(describe(c.additionalSelection()), QStringList{QStringLiteral("audio:s1")});
    // Now neither the primary nor the gathered entries differ, so the count stays at one.
    c.select(c1);
    QCOMPARE(spy.count(), 1);
    QVERIFY2(fixture.problems().isEmpty(), qPrintable(fixture.problems().join("; ")));
}

void TestEditorSelection::selectingNoneClearsBoth() {
    EditorFixture fixture;
    EditorController& c = fixture.open(twoPieces(), linkedDocument());
    c.select(SelectionRef::segment(QStringLiteral("c1")));
    // Makes sure there is something to clear; otherwise the checks below would hold without
    // select() doing anything.
    QVERIFY(!c.additionalSelection().empty());
    QSignalSpy spy(&c, &EditorController::changed);
    c.select(std::nullopt);
    QCOMPARE(spy.count(), 1);
    QVERIFY(!c.primarySelection());
    QVERIFY(c.additionalSelection().empty());
    QVERIFY(c.selectionEntries().empty());
    // Clearing a selection that is already empty changes nothing and sends no second signal.
    c.select(std::nullopt);
    QCOMPARE(spy.count(), 1);
    QVERIFY2(fixture.problems().isEmpty(), qPrintable(fixture.problems().join("; ")));
}

// Each row names the entry to select and the full result in order: the entry itself, then the
// members of its group, then whatever shares its link. The expansion goes one step only, so what a
// brought-in entry is grouped or linked with is not followed further.
void TestEditorSelection::linkedEntries_data() {
    QTest::addColumn<SelectionRef>("entry");
    QTest::addColumn<bool>("linkage");
    QTest::addColumn<QStringList>("expected");  // selectionEntries, primary first

    const SelectionRef c1 = SelectionRef::segment(QStringLiteral("c1"));
    // The group's member "gone" names nothing any more and is dropped.
    QTest::newRow("piece, linkage on: group then linked sound")
        << c1 << true << QStringList{"segment:c1", "text:t1", "audio:s1"};
    // Linkage governs links alone. With it off, s1 drops out but the group member t1 still comes
    // along.
    QTest::newRow("piece, linkage off: group only") << c1 << false << QStringList{"segment:c1", "text:t1"};
    QTest::newRow("grouped text brings the piece, not the piece's sound")
        << SelectionRef::item(SelectionKind::text, QStringLiteral("t1")) << true
        << QStringList{"text:t1", "segment:c1"};
    // The link leads from the sound back to its piece. The piece's group is not followed, so t1
    // stays out although it is grouped with c1.
    QTest::newRow("detached sound, linkage on") << SelectionRef::item(SelectionKind::audio, QStringLiteral("s1"))
                                                << true << QStringList{"audio:s1", "segment:c1"};
    QTest::newRow("detached sound, linkage off") << SelectionRef::item(SelectionKind::audio, QStringLiteral("s1"))
                                                 << false << QStringList{"audio:s1"};
    // The overlay is in no group. Of its "L2" partners the sound comes before the piece.
    QTest::newRow("overlay: its sound and its piece")
        << SelectionRef::item(SelectionKind::video, QStringLiteral("v-a")) << true
        << QStringList{"video:v-a", "audio:s2", "segment:c2"};
    // With no id there is no group or link to look up, so the entry stays alone even with linkage
    // on.
    QTest::newRow("caption layer has no id") << SelectionRef::captions() << true << QStringList{"captions:-"};
}

void TestEditorSelection::linkedEntries() {
    QFETCH(SelectionRef, entry);
    QFETCH(bool, linkage);
    QFETCH(QStringList, expected);
    EditorFixture fixture;
    EditorController& c = fixture.open(twoPieces(), linkedDocument());
    // Has to come before select(), since linkage is consulted while the entries are being
    // gathered.
    c.adoptPreferences(true, linkage);
    c.select(entry);
    QCOMPARE(describe(c.selectionEntries()), expected);
    QVERIFY2(fixture.problems().isEmpty(), qPrintable(fixture.problems().join("; ")));
}

// Partners come back by kind, here videos, then audio, then pieces in draft order, whatever order
// the document was filled in. The id asked about is left out of its own result.
void TestEditorSelection::idsSharingLinkOrder() {
    EditorFixture fixture;
    ReelDocument doc;
    doc.tracks = standardTracks();
    // Stored out of kind order: audio first in the file, videos later; every kind shares "L".
    doc.audio = {sound(QStringLiteral("s1"), 0, 1000, QStringLiteral("L")),
                 sound(QStringLiteral("s2"), 2000, 1000, QStringLiteral("other"))};
    doc.videos = {video(QStringLiteral("v1c"), 0, 1000), video(QStringLiteral("v2c"), 2000, 1000)};
    // Only the second overlay gets the link; v1c stays without one for the check further down.
    doc.videos[1].linkId = QStringLiteral("L");
    doc.sourceAdjustments = {{QStringLiteral("c2"), linked(QStringLiteral("L"))},
                             {QStringLiteral("c1"), linked(QStringLiteral("L"))}};
    EditorController& c = fixture.open(twoPieces(), doc);
    // For s1 the answer is the overlay, then c1 before c2, although the adjustments above name c2
    // first.
    QCOMPARE(c.idsSharingLink(QStringLiteral("s1")), (QStringList{"v2c", "c1", "c2"}));
    QCOMPARE(c.idsSharingLink(QStringLiteral("c2")), (QStringList{"v2c", "s1", "c1"}));
    // s2 does have a link, "other", but nothing else carries it, so the list is empty just as for
    // a clip without a link.
    QCOMPARE(c.idsSharingLink(QStringLiteral("s2")), QStringList{});
    QCOMPARE(c.idsSharingLink(QStringLiteral("v1c")), QStringList{});  // no link id
    QCOMPARE(c.idsSharingLink(QStringLiteral("nothing")), QStringList{});
    // The links remain in the document; the lookup alone stops reporting them while linkage is
    // off.
    c.setLinkage(false);
    QCOMPARE(c.idsSharingLink(QStringLiteral("s1")), QStringList{});
    QVERIFY2(fixture.problems().isEmpty(), qPrintable(fixture.problems().join("; ")));
}

// An item answers with its own link, and a piece of the draft with the one in its adjustments. An
// item or piece without a link and an unknown id all give an empty optional, so the result does
// not tell these cases apart.
void TestEditorSelection::linkIdOfFallsBackToThePiece() {
    EditorFixture fixture;
    ReelDocument doc;
    doc.tracks = standardTracks();
    doc.audio = {sound(QStringLiteral("s1"), 0, 1000, QStringLiteral("LA"))};
    // Adjustments left behind for a piece that is no longer in the draft carry no link.
    doc.sourceAdjustments = {{QStringLiteral("c1"), linked(QStringLiteral("LC"))},
                             {QStringLiteral("old"), linked(QStringLiteral("LO"))},
                             {QStringLiteral("c2"), SourceAdjustments()}};
    EditorController& c = fixture.open(twoPieces(), doc);
    QCOMPARE(c.linkIdOf(QStringLiteral("s1")), std::optional<QString>(QStringLiteral("LA")));
    QCOMPARE(c.linkIdOf(QStringLiteral("c1")), std::optional<QString>(QStringLiteral("LC")));
    QCOMPARE(c.linkIdOf(QStringLiteral("c2")), std::optional<QString>());
    QCOMPARE(c.linkIdOf(QStringLiteral("old")), std::optional<QString>());
    QCOMPARE(c.linkIdOf(QStringLiteral("none")), std::optional<QString>());
    QVERIFY2(fixture.problems().isEmpty(), qPrintable(fixture.problems().join("; ")));
}

// The variant in the result tells which list the item came from. Pieces belong to the draft and
// are not among these lists, which is why isSegmentId() answers for them separately.
void TestEditorSelection::findItemSearchesEveryList() {
    EditorFixture fixture;
    ReelDocument doc;
    doc.tracks = standardTracks();
    doc.videos = {video(QStringLiteral("x"), 0, 1000)};
    // The second image deliberately takes the id of the overlay, to pin down which list wins.
    doc.images = {image(QStringLiteral("i1"), 1000, 2000), image(QStringLiteral("x"), 3000, 4000)};
    doc.texts = {text(QStringLiteral("t1"), 0, 1000)};
    doc.audio = {sound(QStringLiteral("s1"), 0, 1000)};
    doc.effects = {effect(QStringLiteral("e"), 0, 1000)};
    EditorController& c = fixture.open(twoPieces(), doc);
    // Overlay videos are searched first, so the shared id "x" is the video.
    QVERIFY(c.findItem(QStringLiteral("x")) && std::holds_alternative<VideoClip>(*c.findItem(QStringLiteral("x"))));
    QVERIFY(std::holds_alternative<ImageClip>(*c.findItem(QStringLiteral("i1"))));
    QVERIFY(std::holds_alternative<TextClip>(*c.findItem(QStringLiteral("t1"))));
    QVERIFY(std::holds_alternative<AudioClip>(*c.findItem(QStringLiteral("s1"))));
    QVERIFY(std::holds_alternative<EffectClip>(*c.findItem(QStringLiteral("e"))));
    QVERIFY(!c.findItem(QStringLiteral("c1")));  // a piece is no item
    QVERIFY(c.isSegmentId(QStringLiteral("c1")));
    QVERIFY(!c.isSegmentId(QStringLiteral("x")));
    // The document defines no groups, so even an id that exists belongs to none.
    QVERIFY(!groupContaining(c.document(), QStringLiteral("x")));
    QVERIFY2(fixture.problems().isEmpty(), qPrintable(fixture.problems().join("; ")));
}

// A run needs at least two selected pieces of one type that are neighbours in reel order. It is
// returned in that order, not in the order of selection; anything else gives an empty optional
// rather than an empty list.
void TestEditorSelection::contiguousRuns_data() {
    QTest::addColumn<QStringList>("group");  // selected together by selecting its first member
    QTest::addColumn<QString>("removed");    // a piece taken out of the draft after selecting
    QTest::addColumn<std::optional<QStringList>>("expected");

    // Reel order: h1 h2 c1 c2 c3 (hooks first, whatever the stored order).
    QTest::newRow("two hooks side by side")
        << QStringList{"h2", "h1"} << QString() << std::optional(QStringList{"h1", "h2"});
    // h2 and c1 are direct neighbours in reel order, so only the difference in type rules this
    // pair out.
    QTest::newRow("hook and first clip: different types")
        << QStringList{"h2", "c1"} << QString() << std::optional<QStringList>();
    QTest::newRow("three clips in a row, selected backwards")
        << QStringList{"c3", "c1", "c2"} << QString() << std::optional(QStringList{"c1", "c2", "c3"});
    // c2 lies between them on the reel and is not selected.
    QTest::newRow("clips with one unselected between")
        << QStringList{"c1", "c3"} << QString() << std::optional<QStringList>();
    // The text is selected through the group but is no piece, which leaves c1 by itself.
    QTest::newRow("one piece is no run") << QStringList{"c1", "t1"} << QString() << std::optional<QStringList>();
    // The selection outlives an edit that removed one of its pieces.
    QTest::newRow("a selected piece that is gone") << QStringList{"c1", "c2"} << "c2" << std::optional<QStringList>();
    // c2 and c3 are still neighbours after the removal, yet there is no run: a selected piece that
    // is gone voids the answer instead of being skipped.
    QTest::newRow("a gone piece at the run's start")
        << QStringList{"c1", "c2", "c3"} << "c1" << std::optional<QStringList>();
}

void TestEditorSelection::contiguousRuns() {
    QFETCH(QStringList, group);
    QFETCH(QString, removed);
    QFETCH(std::optional<QStringList>, expected);
    EditorFixture fixture;
    ReelDocument doc;
    doc.tracks = standardTracks();
    doc.texts = {text(QStringLiteral("t1"), 0, 1000)};
    doc.groups = {group};
    // Stored order mixes hooks among clips.
    EditorController& c = fixture.open(
        draftOf({piece(QStringLiteral("c1"), 0, 1000), piece(QStringLiteral("h1"), 0, 1000, SegmentType::hook),
                 piece(QStringLiteral("c2"), 0, 1000), piece(QStringLiteral("h2"), 0, 1000, SegmentType::hook),
                 piece(QStringLiteral("c3"), 0, 1000)}),
        doc);
    c.select(SelectionRef::segment(group.front()));
    // Confirms that the whole group was selected. Without this, a row expecting no run could pass
    // merely because too little was selected.
    QCOMPARE(int(c.selectionEntries().size()), int(group.size()));
    // The piece is removed only now and nothing is selected afterwards, so the controller still
    // holds an entry for an id the draft no longer has.
    if (!removed.isEmpty()) {
        std::vector<ReelSegment> kept;
        for (const ReelSegment& s : c.draft().segments) {
            if (s.id != removed) kept.push_back(s);
        }
        c.commitReel(c.draft().copyWith({.segments = kept}));
    }
    QCOMPARE(c.contiguousSelectedSegments(), expected);
    QVERIFY2(fixture.problems().isEmpty(), qPrintable(fixture.problems().join("; ")));
}

// The main track is not in doc.tracks. Its lock is kept in document.mainTrack and reached by
// kMainTrackId, and both ways of asking must agree. An id that names no track counts as unlocked.
void TestEditorSelection::trackLocks() {
    EditorFixture fixture;
    ReelDocument doc;
    doc.tracks = {track(QStringLiteral("v1"), TrackKind::video), track(QStringLiteral("v2"), TrackKind::video, true)};
    EditorController& c = fixture.open(twoPieces(), doc);
    QVERIFY(!c.isTrackLocked(QStringLiteral("v1")));
    QVERIFY(c.isTrackLocked(QStringLiteral("v2")));
    QVERIFY(!c.isTrackLocked(QStringLiteral("unknown")));
    QVERIFY(!c.isTrackLocked(kMainTrackId));
    QVERIFY(!c.isMainTrackLocked());
    c.commitFromDocument(c.document().copyWith({.mainTrack = c.document().mainTrack.copyWith({.locked = true})}));
    QVERIFY(c.isTrackLocked(kMainTrackId));
    QVERIFY(c.isMainTrackLocked());
    QVERIFY2(fixture.problems().isEmpty(), qPrintable(fixture.problems().join("; ")));
}

void TestEditorSelection::detachableAudio_data() {
    QTest::addColumn<QString>("id");
    // detachableAudio() compares this text word for word with the changes it knows. A text that
    // matches none of them leaves the reel plain, so a new row needs its own branch there.
    QTest::addColumn<QString>("change");  // what is done to the plain reel first
    QTest::addColumn<bool>("detachable");

    QTest::newRow("overlay with sound") << "ov" << "" << true;
    QTest::newRow("overlay at speed 1.5") << "ov" << "overlay speed" << false;
    QTest::newRow("overlay with volume 0") << "ov" << "overlay silent" << false;
    QTest::newRow("overlay without sound") << "ov" << "overlay no audio" << false;
    QTest::newRow("overlay on a locked track") << "ov" << "lock v1" << false;
    QTest::newRow("piece") << "c1" << "" << true;
    QTest::newRow("piece at speed 2") << "c1" << "piece speed" << false;
    QTest::newRow("piece with a speed curve") << "c1" << "piece curve" << false;
    QTest::newRow("reversed piece") << "c1" << "piece reversed" << false;
    QTest::newRow("piece with volume 0") << "c1" << "piece silent" << false;
    // The branch for this row makes "a1" the master of the sync, which is the asset c1 is cut
    // from.
    QTest::newRow("piece of a multicam angle") << "c1" << "multicam" << false;
    // c2 is cut from "a2", for which the test's path lookup returns nothing. The piece itself is
    // left plain.
    QTest::newRow("piece whose asset has no sound") << "c2" << "" << false;
    QTest::newRow("piece on a locked main track") << "c1" << "lock main" << false;
    // Source 1000 to 1099 is 99 ms, and the hold of 500 brings the piece to 599 ms on the reel. It
    // is still refused, because the hold does not count towards the length that matters here.
    QTest::newRow("piece of 99 ms besides its hold") << "c1" << "long hold" << false;
    QTest::newRow("image clip") << "img" << "" << false;
    QTest::newRow("unknown id") << "nothing" << "" << false;
}

void TestEditorSelection::detachableAudio() {
    QFETCH(QString, id);
    QFETCH(QString, change);
    QFETCH(bool, detachable);
    EditorFixture fixture;
    ReelDocument doc;
    doc.tracks = standardTracks();
    doc.videos = {video(QStringLiteral("ov"), 500, 2000)};
    doc.images = {image(QStringLiteral("img"), 0, 1000)};
    // This refers into doc.videos, so that list must not be reassigned or resized before open()
    // receives the document.
    VideoClip& ov = doc.videos.front();
    SourceAdjustments adj;
    if (change == "overlay speed") ov.speed = 1.5;
    if (change == "overlay silent") ov.volume = 0;
    if (change == "overlay no audio") ov.useAudio = false;
    if (change == "lock v1") doc.tracks.front().locked = true;
    if (change == "piece speed") adj.speed = 2;
    if (change == "piece curve") adj.speedCurve = SpeedCurve::montage;
    if (change == "piece reversed") adj.reversed = true;
    if (change == "piece silent") adj.volume = 0;
    if (change == "long hold") adj.holdMs = 500;  // 599 ms on the reel, 99 of them source
    if (change == "multicam") doc.multicamSync = MulticamSync{.masterId = QStringLiteral("a1"), .offsetsMs = {}};
    if (change == "lock main") doc.mainTrack.locked = true;
    // The adjustments are attached to c1 in every row. In rows about something else they hold only
    // defaults, so their mere presence must not prevent detaching.
    doc.sourceAdjustments = {{QStringLiteral("c1"), adj}};
    ReelDraft draft = draftOf({piece(QStringLiteral("c1"), 1000, change == "long hold" ? 1099 : 4000),
                               piece(QStringLiteral("c2"), 0, 2000, SegmentType::clip, QStringLiteral("a2"))});
    EditorController& c = fixture.open(draft, doc);
    // Only a1 has sound.
    const AudioPathOfAsset audioPath = [](const QString& asset) -> std::optional<QString> {
        if (asset == QStringLiteral("a1")) return QStringLiteral("/m/a1");
        return std::nullopt;
    };
    // canDetachAudio() has to give the same verdict as the lookup that returns the sound, in every
    // row.
    QCOMPARE(c.detachableAudio(id, audioPath).has_value(), detachable);
    QCOMPARE(c.canDetachAudio(id, audioPath), detachable);
    if (detachable && id == QStringLiteral("ov")) {
        // The overlay supplies its own file, in point and volume. It ends on the reel at 500 +
        // 2000 = 2500.
        const DetachableAudio expected{.endMs = 2500, .inPointMs = 1500, .path = QStringLiteral("/m/ov.mp4"),
                                       .startMs = 500, .voiceEffect = {}, .volume = 0.8};
        QCOMPARE(*c.detachableAudio(id, audioPath), expected);
    }
    if (detachable && id == QStringLiteral("c1")) {
        // c1 is first on the reel, so its sound starts at 0 and ends at 4000 - 1000 = 3000, while
        // the in point stays at the source position 1000. The path comes from the lookup by asset.
        const DetachableAudio expected{.endMs = 3000, .inPointMs = 1000, .path = QStringLiteral("/m/a1"),
                                       .startMs = 0, .voiceEffect = {}, .volume = 1};
        QCOMPARE(*c.detachableAudio(id, audioPath), expected);
    }
    QVERIFY2(fixture.problems().isEmpty(), qPrintable(fixture.problems().join("; ")));
}

void TestEditorSelection::detachableAudioOfAPieceWithHold() {
    EditorFixture fixture;
    ReelDocument doc;
    SourceAdjustments held;
    // Hold, volume and voice effect are set together: the first must not lengthen the sound, the
    // other two must travel with it.
    held.holdMs = 700;
    held.volume = 0.5;
    held.voiceEffect = VoiceEffect{.preset = VoicePreset::robot, .amount = 0.8};
    doc.sourceAdjustments = {{QStringLiteral("c2"), held}};
    EditorController& c = fixture.open(twoPieces(), doc);
    const auto audioPath = [](const QString&) -> std::optional<QString> { return QStringLiteral("/m/a1"); };
    // c1 plays 0..4000; c2 plays its 2000 ms of source and then holds its last frame for 700 ms.
    const DetachableAudio expected{.endMs = 6000, .inPointMs = 1000, .path = QStringLiteral("/m/a1"),
                                   .startMs = 4000, .voiceEffect = held.voiceEffect, .volume = 0.5};
    // The sound ends at 4000 + 2000 = 6000, not at 6700, because only the source part of the piece
    // counts.
    QCOMPARE(c.detachableAudio(QStringLiteral("c2"), audioPath), std::optional(expected));
    QVERIFY2(fixture.problems().isEmpty(), qPrintable(fixture.problems().join("; ")));
}

// The ids are switched together: if one of them is on, all go off, and only when all are off do
// they go on. The expected ids are written in the order video, image, text, sound, because the
// test collects them that way and compares lists.
void TestEditorSelection::toggleDisabled_data() {
    QTest::addColumn<QStringList>("disabledBefore");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<bool>("commits");
    QTest::addColumn<QStringList>("disabledAfter");

    // s1 is already off and v is on, so the target is off. Only v changes, but both end up
    // disabled.
    QTest::newRow("one on, one off: both off") << QStringList{"s1"} << QStringList{"v", "s1"} << true
                                               << QStringList{"v", "s1"};
    QTest::newRow("both off: both on") << QStringList{"v", "s1"} << QStringList{"v", "s1"} << true << QStringList{};
    // The effect is among the ids but missing from the result, since it has no state to switch.
    // The other four change in one commit.
    QTest::newRow("every kind off") << QStringList{} << QStringList{"v", "i", "t", "s1", "e"} << true
                                    << QStringList{"v", "i", "t", "s1"};
    QTest::newRow("pieces and unknown ids are passed over") << QStringList{} << QStringList{"c1", "t", "zzz"} << true
                                                            << QStringList{"t"};
    // None of the ids names an item that can be switched, so nothing is committed.
    QTest::newRow("only unknown ids and pieces") << QStringList{} << QStringList{"c1", "zzz"} << false
                                                 << QStringList{};
    QTest::newRow("an effect clip has no switch") << QStringList{} << QStringList{"e"} << false << QStringList{};
    // The effect counts as on, so the state to set is off, which the text already has.
    QTest::newRow("effect and a disabled text") << QStringList{"t"} << QStringList{"e", "t"} << false
                                                << QStringList{"t"};
}

void TestEditorSelection::toggleDisabled() {
    QFETCH(QStringList, disabledBefore);
    QFETCH(QStringList, ids);
    QFETCH(bool, commits);
    QFETCH(QStringList, disabledAfter);
    EditorFixture fixture;
    ReelDocument doc;
    doc.tracks = standardTracks();
    doc.videos = {video(QStringLiteral("v"), 0, 1000)};
    doc.images = {image(QStringLiteral("i"), 1000, 2000)};
    doc.texts = {text(QStringLiteral("t"), 0, 1000)};
    doc.audio = {sound(QStringLiteral("s1"), 0, 1000)};
    doc.effects = {effect(QStringLiteral("e"), 0, 1000)};
    // Only these three read disabledBefore. Naming "i" or "e" in that column would have no effect.
    doc.videos[0].disabled = disabledBefore.contains("v");
    doc.texts[0].disabled = disabledBefore.contains("t");
    doc.audio[0].disabled = disabledBefore.contains("s1");
    EditorController& c = fixture.open(twoPieces(), doc);
    const EditorSnapshot before = c.current();

    QSignalSpy spy(&c, &EditorController::changed);
    QCOMPARE(c.toggleDisabled(ids), commits);
    // However many items are switched, listeners get one signal and the undo list one step. A call
    // that changes nothing leaves both untouched and returns false.
    QCOMPARE(spy.count(), commits ? 1 : 0);
    QCOMPARE(int(c.undoList().size()), commits ? 1 : 0);
    if (!commits) QVERIFY(c.current().isSameAs(before));

    const ReelDocument& after = c.document();
    QStringList disabled;
    if (after.videos[0].disabled) disabled << "v";
    if (after.images[0].disabled) disabled << "i";
    if (after.texts[0].disabled) disabled << "t";
    if (after.audio[0].disabled) disabled << "s1";
    QCOMPARE(disabled, disabledAfter);
    QCOMPARE(after.effects, doc.effects);
    if (commits) {
        // A single undo has to bring back every switched item, which shows that the change was
        // stored as one step.
        c.undo();
        QVERIFY(c.current() == before);
    }
    QVERIFY2(fixture.problems().isEmpty(), qPrintable(fixture.problems().join("; ")));
}

// The class with Q_OBJECT is declared in this .cpp, so the code that moc generates for it has to
// be included below the class definition.
CUTLOOM_TEST_MAIN(TestEditorSelection)
#include "tst_editor_selection.moc"
