// Deleting: main-track pieces with the magnet on (the rest closes up) and off (the rest keeps its
// place), overlay items of every kind, the caption layer, linked and grouped selections, the locked
// main track, refusals that change nothing, and the gaps that keep pieces in place.

#include "tests/editor/edits/cut_builders.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

namespace {

// A [0-4000], B [4000-7000], C [7000-9000] on the reel.
ReelDraft abc() {
    // The source ranges do not match the places on the reel: B plays source 10000-13000 at 4000, C
    // plays 20000-22000 at 7000. A mix-up of the two kinds of time would therefore show.
    return draftOf({piece(QStringLiteral("A"), 0, 4000), piece(QStringLiteral("B"), 10000, 13000),
                    piece(QStringLiteral("C"), 20000, 22000)});
}

ReelDocument withTracks(ReelDocument d = ReelDocument()) { return d.copyWith({.tracks = everyTrack()}); }

// The main track is a field of its own and not one of tracks, so locking the entries of tracks
// does not touch it. copyWith replaces the named field and keeps the rest.
ReelDocument lockedMain(ReelDocument d) {
    TimelineTrack main = d.mainTrack;
    main.locked = true;
    return d.copyWith({.mainTrack = main});
}

QStringList textIds(const ReelDocument& d) {
    QStringList ids;
    for (const TextClip& t : d.texts) ids << t.id;
    return ids;
}

}  // namespace

// Each test opens its own fixture. Two calls have to be told apart: deleteSelected removes the
// primary entry, deleteSelection the whole selection with its linked and grouped entries. A
// refused call returns false, signals nothing and records no undo step.
class TestEditorDelete : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void deletePiece_data();
    void deletePiece();
    void gapsKeepingPositionsFollowsAPredecessorThatReachesPast();
    void lockedMainTrack();
    void lockedMainTrackWithOnlyPiecesSelectedIsRefused();
    void captionLayer();
    void videoWithItsLinkedAudio();
    void groupedPieceAndTextWithTheMagnetOff();
    void eachItemKind_data();
    void eachItemKind();
    void refusals();
    void groupsLoseTheDeletedMembers();
    void rippleCarriesLinkedSound();
};

// A gap is stored under the piece behind it, so B=4000 means 4000 ms of empty track before B. With
// the magnet on, the pieces behind the deleted one close up; with it off, the next piece gets a
// gap as long as what vanished in front of it.
void TestEditorDelete::deletePiece_data() {
    QTest::addColumn<bool>("magnet");
    QTest::addColumn<QString>("initialGap");  // "id=ms" or empty
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<QStringList>("starts");
    QTest::addColumn<QStringList>("gaps");
    QTest::addColumn<qint64>("end");

    QTest::newRow("magnet on, A") << true << QString() << "A" << QStringList{"B@0", "C@3000"} << QStringList{}
                                  << qint64(5000);
    QTest::newRow("magnet on, B") << true << QString() << "B" << QStringList{"A@0", "C@4000"} << QStringList{}
                                  << qint64(6000);
    QTest::newRow("magnet on, C") << true << QString() << "C" << QStringList{"A@0", "B@4000"} << QStringList{}
                                  << qint64(7000);
    QTest::newRow("magnet off, A: the track starts with a gap")
        << false << QString() << "A" << QStringList{"B@4000", "C@7000"} << QStringList{"B=4000"} << qint64(9000);
    QTest::newRow("magnet off, B") << false << QString() << "B" << QStringList{"A@0", "C@7000"}
                                   << QStringList{"C=3000"} << qint64(9000);
    QTest::newRow("magnet off, C: no gap behind the last piece")
        << false << QString() << "C" << QStringList{"A@0", "B@4000"} << QStringList{} << qint64(7000);
    // B=500 belongs to B and outlives A: B starts at 500, C at 500 + 3000, and the reel ends at
    // 5500.
    QTest::newRow("magnet on keeps the next piece's own gap")
        << true << "B=500" << "A" << QStringList{"B@500", "C@3500"} << QStringList{"B=500"} << qint64(5500);
    // Here the gap's own piece goes, and the gap with it: C follows A at 4000 and ends at 6000.
    QTest::newRow("magnet on drops the deleted piece's gap")
        << true << "B=500" << "B" << QStringList{"A@0", "C@4000"} << QStringList{} << qint64(6000);
    // C stood at 8000 behind a gap of 1000. Its new gap is that 1000 plus B's 3000, which keeps C
    // at 8000.
    QTest::newRow("magnet off over an existing gap")
        << false << "C=1000" << "B" << QStringList{"A@0", "C@8000"} << QStringList{"C=4000"} << qint64(10000);
}

// Deletes one piece under the row's magnet setting, checks starts, gaps and reel end, then undoes
// it and expects the earlier snapshot back in full, gaps and adjustments included.
void TestEditorDelete::deletePiece() {
    QFETCH(bool, magnet);
    QFETCH(QString, initialGap);
    QFETCH(QString, deleted);
    QFETCH(QStringList, starts);
    QFETCH(QStringList, gaps);
    QFETCH(qint64, end);

    EditorFixture f;
    ReelDocument doc = withTracks();
    if (!initialGap.isEmpty()) {
        const QStringList parts = initialGap.split('=');
        doc = doc.copyWith({.gaps = std::vector<std::pair<QString, qint64>>{{parts[0], parts[1].toLongLong()}}});
    }
    // Gives the piece adjustments before it is deleted; without an entry to begin with, the check
    // that it is removed would prove nothing.
    SourceAdjustments louder;
    louder.volume = 1.5;
    doc = doc.withSourceAdjustments(deleted, louder);
    EditorController& c = f.open(abc(), doc);
    c.adoptPreferences(magnet, true);
    // Taken after the magnet is set, so the undo is compared with the state right before the edit.
    const EditorSnapshot before = c.current();
    c.select(SelectionRef::segment(deleted));
    QSignalSpy changed(&c, &EditorController::changed);

    QVERIFY(c.deleteSelected());
    QVERIFY(changed.count() >= 1);
    QCOMPARE(placementStarts(c), starts);
    QCOMPARE(gapList(c.document()), gaps);
    QCOMPARE(c.mainTrack().placedEndMs(), end);
    QVERIFY(!findAdjustments(c.document().sourceAdjustments, deleted));
    QCOMPARE(c.primarySelection(), std::nullopt);
    QVERIFY(c.additionalSelection().empty());

    // One undo step brings the piece back where it was.
    QCOMPARE(c.undoList().size(), std::size_t(1));
    c.undo();
    QVERIFY(c.current() == before);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorDelete::gapsKeepingPositionsFollowsAPredecessorThatReachesPast() {
    // X is now longer than the piece it replaced: C cannot start at its old 4000 and follows X.
    const ReelDraft draft = draftOf({piece("X", 0, 5000), piece("C", 0, 2000), piece("D", 0, 1000)});
    // X ends at 5000, past C's old start 4000, so C gets no gap and ends at 7000. D can still
    // stand at its old 9000, which takes a gap of 9000 - 7000 = 2000.
    const QHash<QString, qint64> previous{{"X", 0}, {"C", 4000}, {"D", 9000}};
    const auto gaps = gapsKeepingPositions(draft, ReelDocument(), previous);
    QCOMPARE(gaps, (std::vector<std::pair<QString, qint64>>{{"D", 2000}}));

    // A piece that overlapped its predecessor by a transition keeps the overlap; a piece without a
    // previous start follows directly.
    SourceAdjustments fade;
    fade.transition = TransitionType::fade;
    // C overlaps A by these 400 ms: it starts at 4000 - 400 = 3600, which is its previous start,
    // so it needs no gap. N has no entry in the map and follows C without one.
    fade.transitionMs = 400;
    const ReelDocument doc = ReelDocument().withSourceAdjustments("C", fade);
    const ReelDraft three = draftOf({piece("A", 0, 4000), piece("C", 0, 2000), piece("N", 0, 1000)});
    QVERIFY(gapsKeepingPositions(three, doc, {{"A", 0}, {"C", 3600}}).empty());
}

// On a locked main track the pieces stay, yet other selected entries can still go. A alone is
// refused; B with its grouped text t is a partial deletion that returns true.
void TestEditorDelete::lockedMainTrack() {
    EditorFixture f;
    ReelDocument doc = withTracks(lockedMain(ReelDocument()));
    doc = doc.copyWith({.groups = std::vector<QStringList>{{"B", "t"}},
                        .texts = std::vector<TextClip>{textClip("t", 0, 1000), textClip("u", 0, 1000)}});
    EditorController& c = f.open(abc(), doc);

    c.select(SelectionRef::segment("A"));
    QSignalSpy changed(&c, &EditorController::changed);
    QVERIFY(!c.deleteSelected());
    QVERIFY(!c.deleteSelection());
    QCOMPARE(changed.count(), 0);
    QVERIFY(!c.canUndo());
    QCOMPARE(c.primarySelection(), std::optional<SelectionRef>(SelectionRef::segment("A")));

    // B with its grouped text: the text goes, the locked track keeps B, one undo step.
    c.select(SelectionRef::segment("B"));
    QCOMPARE(c.additionalSelection().size(), std::size_t(1));
    QVERIFY(c.deleteSelection());
    QCOMPARE(segmentIds(c), (QStringList{"A", "B", "C"}));
    QCOMPARE(textIds(c.document()), QStringList{"u"});
    QCOMPARE(c.undoList().size(), std::size_t(1));
    // Cleared even though B itself is still on the reel.
    QCOMPARE(c.primarySelection(), std::nullopt);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

// Here the group holds pieces only, so the lock leaves nothing to delete and the call is refused,
// with both pieces still selected.
void TestEditorDelete::lockedMainTrackWithOnlyPiecesSelectedIsRefused() {
    EditorFixture f;
    const ReelDocument doc = lockedMain(withTracks()).copyWith({.groups = std::vector<QStringList>{{"A", "B"}}});
    EditorController& c = f.open(abc(), doc);
    c.select(SelectionRef::segment("A"));
    QSignalSpy changed(&c, &EditorController::changed);
    QVERIFY(!c.deleteSelection());
    QCOMPARE(changed.count(), 0);
    QVERIFY(!c.canUndo());
    QCOMPARE(c.additionalSelection().size(), std::size_t(1));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

// The caption layer is not removed from the document: deleting it switches enabled off and keeps
// the style and the words per line as they were.
void TestEditorDelete::captionLayer() {
    EditorFixture f;
    CaptionTrack layer;
    layer.enabled = true;
    layer.style.size = 99;
    layer.wordsPerLine = 6;
    EditorController& c = f.open(abc(), withTracks().copyWith({.captions = layer}));
    c.select(SelectionRef::captions());
    QVERIFY(c.deleteSelected());
    QCOMPARE(c.document().captions.enabled, false);
    CaptionTrack off = layer;
    off.enabled = false;
    QCOMPARE(c.document().captions, off);
    QCOMPARE(c.primarySelection(), std::nullopt);

    // Already off: nothing to delete.
    c.select(SelectionRef::captions());
    QSignalSpy changed(&c, &EditorController::changed);
    QVERIFY(!c.deleteSelected());
    QCOMPARE(changed.count(), 0);

    // This undoes the first deletion, which also shows that the refused second one left no step
    // behind.
    c.undo();
    QCOMPARE(c.document().captions, layer);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

// v and s share the link L, so selecting v brings s along and one step removes both. The sound m
// has no link and has to stay.
void TestEditorDelete::videoWithItsLinkedAudio() {
    EditorFixture f;
    const ReelDocument doc =
        withTracks().copyWith({.videos = std::vector<VideoClip>{videoClip("v", 0, 3000, 0, "L")},
                               .audio = std::vector<AudioClip>{audioClip("s", 0, 3000, 0, "L"), audioClip("m", 0, 500)}});
    EditorController& c = f.open(abc(), doc);
    c.select(SelectionRef::item(SelectionKind::video, "v"));
    QCOMPARE(c.additionalSelection().size(), std::size_t(1));
    QVERIFY(c.deleteSelection());
    QVERIFY(c.document().videos.empty());
    QCOMPARE(c.document().audio.size(), std::size_t(1));
    QCOMPARE(c.document().audio[0].id, QStringLiteral("m"));
    QCOMPARE(c.undoList().size(), std::size_t(1));
    QCOMPARE(c.primarySelection(), std::nullopt);
    QVERIFY(c.additionalSelection().empty());
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

// The group pulls t into the selection, and one step removes the piece, the text and the emptied
// group. B keeps its place at 4000 through a gap as long as A.
void TestEditorDelete::groupedPieceAndTextWithTheMagnetOff() {
    EditorFixture f;
    const ReelDocument doc = withTracks().copyWith(
        {.groups = std::vector<QStringList>{{"A", "t"}}, .texts = std::vector<TextClip>{textClip("t", 0, 1000)}});
    EditorController& c = f.open(abc(), doc);
    c.adoptPreferences(false, true);
    c.select(SelectionRef::segment("A"));
    QVERIFY(c.deleteSelection());
    QCOMPARE(placementStarts(c), (QStringList{"B@4000", "C@7000"}));
    QCOMPARE(gapList(c.document()), QStringList{"B=4000"});
    QVERIFY(c.document().texts.empty());
    QVERIFY(c.document().groups.empty());
    QVERIFY(!findAdjustments(c.document().sourceAdjustments, "A"));
    QCOMPARE(c.undoList().size(), std::size_t(1));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorDelete::eachItemKind_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("id");
    QTest::newRow("text") << int(SelectionKind::text) << "t";
    QTest::newRow("image") << int(SelectionKind::image) << "i";
    QTest::newRow("video") << int(SelectionKind::video) << "v";
    QTest::newRow("audio") << int(SelectionKind::audio) << "s";
    QTest::newRow("effect") << int(SelectionKind::effect) << "e";
}

void TestEditorDelete::eachItemKind() {
    QFETCH(int, kind);
    QFETCH(QString, id);
    EditorFixture f;
    // Every track locked: deleting a selected item does not consult the lock.
    std::vector<TimelineTrack> tracks = everyTrack();
    for (TimelineTrack& t : tracks) t.locked = true;
    // Each kind has two clips, so a single deleted clip can be told from a whole list emptied by
    // mistake. Designated initializers have to follow the order in which the fields are declared.
    const ReelDocument doc = ReelDocument().copyWith({
        .texts = std::vector<TextClip>{textClip("t", 0, 1000), textClip("t2", 0, 1000)},
        .images = std::vector<ImageClip>{imageClip("i", 0, 1000), imageClip("i2", 0, 1000)},
        .tracks = tracks,
        .videos = std::vector<VideoClip>{videoClip("v", 0, 1000), videoClip("v2", 0, 1000)},
        .effects = std::vector<EffectClip>{effectClip("e", 0, 1000), effectClip("e2", 0, 1000)},
        .audio = std::vector<AudioClip>{audioClip("s", 0, 1000), audioClip("s2", 0, 1000)},
    });
    EditorController& c = f.open(abc(), doc);
    c.select(SelectionRef::item(SelectionKind(kind), id));
    QVERIFY(c.deleteSelected());
    QVERIFY(!c.findItem(id));
    // The first clips of the other kinds and the second clip of each kind, the deleted one's
    // included, are still there.
    for (const QString other : {"t", "i", "v", "s", "e"}) {
        if (other != id) QVERIFY(c.findItem(other));
        QVERIFY(c.findItem(other + QStringLiteral("2")));
    }
    QCOMPARE(c.draft(), abc());
    QCOMPARE(c.primarySelection(), std::nullopt);
    c.undo();
    QVERIFY(c.findItem(id));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

// Covers an empty selection and selections whose id names nothing in the document.
void TestEditorDelete::refusals() {
    EditorFixture f;
    EditorController& c = f.open(abc(), withTracks());
    QSignalSpy changed(&c, &EditorController::changed);
    QVERIFY(!c.deleteSelected());
    QVERIFY(!c.deleteSelection());
    QCOMPARE(changed.count(), 0);

    // A selection whose item is gone (a stale id) removes nothing.
    c.select(SelectionRef::item(SelectionKind::text, "gone"));
    changed.clear();
    QVERIFY(!c.deleteSelected());
    c.select(SelectionRef::segment("gone"));
    // Selecting can signal changed itself, so the spy is emptied and the count below covers the
    // delete alone.
    changed.clear();
    QVERIFY(!c.deleteSelected());
    QCOMPARE(changed.count(), 0);
    QVERIFY(!c.canUndo());
    QCOMPARE(c.primarySelection(), std::optional<SelectionRef>(SelectionRef::segment("gone")));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorDelete::groupsLoseTheDeletedMembers() {
    EditorFixture f;
    const ReelDocument doc = withTracks().copyWith(
        {.groups = std::vector<QStringList>{{"t", "u", "w"}, {"B", "x"}},
         .texts = std::vector<TextClip>{textClip("t", 0, 1000), textClip("u", 0, 1000), textClip("w", 0, 1000),
                                        textClip("x", 0, 1000)}});
    EditorController& c = f.open(abc(), doc);
    c.select(SelectionRef::item(SelectionKind::text, "x"));
    // Deleting only the primary entry: x leaves its group, which then has too few members.
    QVERIFY(c.deleteSelected());
    // The group of B and x would be left with B alone and is dropped whole; u and w below are
    // still two members and stay a group.
    QCOMPARE(c.document().groups, (std::vector<QStringList>{{"t", "u", "w"}}));
    c.select(SelectionRef::item(SelectionKind::text, "t"));
    QVERIFY(c.deleteSelected());
    QCOMPARE(c.document().groups, (std::vector<QStringList>{{"u", "w"}}));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

// Deleting A pulls B from 4000 to 0, and the sound linked to B has to move by the same 4000. The
// test sets no preference, so it relies on the fixture starting with the magnet on.
void TestEditorDelete::rippleCarriesLinkedSound() {
    EditorFixture f;
    // B's detached sound sits under B at 4000.
    const ReelDocument doc =
        withTracks()
            .copyWith({.audio = std::vector<AudioClip>{audioClip("sb", 4000, 3000, 10000, "LB")}})
            .withSourceAdjustments("B", linked("LB"));
    EditorController& c = f.open(abc(), doc);
    c.select(SelectionRef::segment("A"));
    QVERIFY(c.deleteSelection());
    QCOMPARE(placementStarts(c), (QStringList{"B@0", "C@3000"}));
    QCOMPARE(c.document().audio[0].startMs, qint64(0));
    // The sound is moved, not trimmed: it still begins at source time 10000 and lasts 3000.
    QCOMPARE(c.document().audio[0].sourceOffsetMs, qint64(10000));
    QCOMPARE(c.document().audio[0].durationMs, qint64(3000));
    QCOMPARE(c.undoList().size(), std::size_t(1));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

CUTLOOM_TEST_MAIN(TestEditorDelete)
#include "tst_editor_delete.moc"
