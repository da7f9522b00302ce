// The editor controller's history: which commits make an undo step (the coalescing window and the
// gesture key), the 100-step limit, redo, what a commit ends and normalises, marks and the magnet.

#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Each call puts the same clip "t1" on a copy of the document, so successive commits differ in the
// text alone and the text tells which state is current. The copy replaces the whole text list: a
// second call leaves one clip, not two.
ReelDocument withText(const ReelDocument& doc, const QString& text) {
    TextClip clip;
    clip.id = QStringLiteral("t1");
    clip.trackId = QStringLiteral("text-1");
    clip.text = text;
    clip.startMs = 0;
    clip.endMs = 1000;
    return doc.copyWith({.texts = std::vector<TextClip>{clip}});
}

// An empty result stands for a document without a text, the state most drafts here are opened in;
// comparing with QString() shows that undo went back to the start.
QString textOf(const EditorController& c) { return c.document().texts.empty() ? QString() : c.document().texts[0].text; }

}  // namespace

// Each test has a fixture of its own, so no history passes from one test to the next. The undo
// list holds the states to go back to, so its size is the number of steps left to undo. Time is
// moved by hand through the fixture, which lets the tests hit the edge of the coalescing window to
// the microsecond.
class TestEditorHistory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void coalescing_data();
    void coalescing();
    void coalescedRunUndoesToBeforeItsFirstCommit();
    void coalescedCommitStillEmptiesRedo();
    void commitAfterUndoWithTheSameKeyIsANewStep();
    void undoLimitDropsTheOldest();
    void undoRedoOnEmptyListsNotifyNobody();
    void undoAndRedoGiveTheVerySameSnapshots();
    void commitEndsTheInsertPreviewAndDropsTheMainTrackCache();
    void applyDocumentChangeWithAnUnknownIdStillRecordsAStep();
    void commitGivesEveryClipAFittingTrack();
    void changedRangeDropsTheReversedFile();
    void marks_data();
    void marks();
    void magnetOnRemovesGapsInOneStep();
};

// A row gives two commits, the pause between them and the gesture key active during both. Steps is
// 1 when the second commit merges into the first and 2 when it stands alone.
void TestEditorHistory::coalescing_data() {
    QTest::addColumn<QString>("firstKey");   // "" = none
    QTest::addColumn<QString>("secondKey");  // "" = none
    QTest::addColumn<qint64>("gapUs");
    QTest::addColumn<QString>("gestureKey");  // "" = none
    QTest::addColumn<int>("steps");
    QTest::newRow("same key 500 ms apart") << "nudge" << "nudge" << qint64(500000) << "" << 1;
    // This row and the next pin the edge of the window: 799 999 us still merges, 800 000 us does
    // not, so the pause has to be strictly less than 800 ms.
    QTest::newRow("same key 799 999 us apart") << "nudge" << "nudge" << qint64(799999) << "" << 1;
    QTest::newRow("same key exactly 800 ms apart") << "nudge" << "nudge" << qint64(800000) << "" << 2;
    // Closeness in time is not enough: without a key there is nothing to match, so even 1 us apart
    // gives two steps.
    QTest::newRow("no key, microseconds apart") << "" << "" << qint64(1) << "" << 2;
    QTest::newRow("different keys") << "nudge" << "beat-snap" << qint64(1000) << "" << 2;
    QTest::newRow("key after none") << "" << "nudge" << qint64(1000) << "" << 2;
    // A commit whose key is the active gesture's merges outside the window too. With "drag-y"
    // active instead, "drag-x" is back under the 800 ms rule and 5 s makes two steps.
    QTest::newRow("gesture key, 5 s apart") << "drag-x" << "drag-x" << qint64(5000000) << "drag-x" << 1;
    QTest::newRow("other gesture active, 5 s apart") << "drag-x" << "drag-x" << qint64(5000000) << "drag-y" << 2;
}

void TestEditorHistory::coalescing() {
    QFETCH(QString, firstKey);
    QFETCH(QString, secondKey);
    QFETCH(qint64, gapUs);
    QFETCH(QString, gestureKey);
    QFETCH(int, steps);
    EditorFixture f;
    EditorController& c = f.open(draftOf({piece("s1", 0, 4000)}));
    // The table writes an absent key as "". It has to become an empty optional here, since a
    // present but empty string would be a key that two commits could share.
    auto key = [](const QString& k) { return k.isEmpty() ? std::optional<QString>() : std::optional<QString>(k); };
    c.setActiveGestureKey(key(gestureKey));
    QSignalSpy changed(&c, &EditorController::changed);
    c.commitFromDocument(withText(c.document(), "one"), key(firstKey));
    f.advanceUs(gapUs);
    c.commitFromDocument(withText(c.document(), "two"), key(secondKey));
    QCOMPARE(int(c.undoList().size()), steps);
    // Merging concerns the undo list alone: listeners hear of both commits in the merged rows as
    // well.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(textOf(c), QStringLiteral("two"));
    c.undo();
    // A merged pair goes back past "one" to the textless start, because the state between the two
    // commits was not kept.
    QCOMPARE(textOf(c), steps == 1 ? QString() : QStringLiteral("one"));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorHistory::coalescedRunUndoesToBeforeItsFirstCommit() {
    EditorFixture f;
    EditorController& c = f.open(draftOf({piece("s1", 0, 4000)}));
    c.commitFromDocument(withText(c.document(), "before"));
    // Each commit is less than 800 ms after the previous one, the run lasts 2.1 s.
    for (int i = 0; i < 4; ++i) {
        f.advanceMs(700);
        c.commitFromDocument(withText(c.document(), "drag " + QString::number(i)), QStringLiteral("nudge"));
    }
    // The window counts from the latest commit of the run, not from its first: the fourth comes
    // 2100 ms after the first and still merges. The other step is the commit without a key, which
    // the run can't merge into.
    QCOMPARE(int(c.undoList().size()), 2);
    c.undo();
    QCOMPARE(textOf(c), QStringLiteral("before"));
    c.redo();
    QCOMPARE(textOf(c), QStringLiteral("drag 3"));
}

void TestEditorHistory::coalescedCommitStillEmptiesRedo() {
    EditorFixture f;
    EditorController& c = f.open(draftOf({piece("s1", 0, 4000)}));
    c.commitFromDocument(withText(c.document(), "a"), QStringLiteral("slider"));
    f.advanceMs(900);
    c.commitFromDocument(withText(c.document(), "b"), QStringLiteral("slider"));
    c.undo();
    QVERIFY(c.canRedo());
    for (int i = 0; i < 3; ++i) {
        f.advanceMs(100);
        c.commitFromDocument(withText(c.document(), "drag"), QStringLiteral("slider"));
        // Checked in each pass because the passes differ: the first commit after the undo opens a
        // new step, the next two merge into it, and both ways have to leave redo empty.
        QVERIFY(!c.canRedo());
    }
    QCOMPARE(int(c.undoList().size()), 2);  // "a" and the drag
}

void TestEditorHistory::commitAfterUndoWithTheSameKeyIsANewStep() {
    EditorFixture f;
    EditorController& c = f.open(draftOf({piece("s1", 0, 4000)}));
    c.commitFromDocument(withText(c.document(), "a"), QStringLiteral("nudge"));
    f.advanceMs(100);
    c.commitFromDocument(withText(c.document(), "b"), QStringLiteral("nudge"));
    c.undo();
    QCOMPARE(textOf(c), QString());
    f.advanceMs(100);
    c.commitFromDocument(withText(c.document(), "c"), QStringLiteral("nudge"));
    // Only 100 ms have passed since "b" and the key is the same, yet the undo ended that run. If
    // "c" merged, no state would be recorded, the list would stay empty and "c" could not be
    // undone.
    QCOMPARE(int(c.undoList().size()), 1);
    c.undo();
    QCOMPARE(textOf(c), QString());
}

void TestEditorHistory::undoLimitDropsTheOldest() {
    EditorFixture f;
    EditorController& c = f.open(draftOf({piece("s1", 0, 4000)}));
    // Without a key each commit is a step, so the earlier states pushed are the start and the
    // texts "1" to "100", 101 in all. The text "101" is the current state and no entry of the
    // list.
    for (int i = 1; i <= 101; ++i) c.commitFromDocument(withText(c.document(), QString::number(i)));
    QCOMPARE(int(c.undoList().size()), 100);
    int undone = 0;
    while (c.canUndo()) {
        c.undo();
        ++undone;
    }
    QCOMPARE(undone, 100);
    // The start (no text) was dropped; the oldest kept state is the first commit.
    QCOMPARE(textOf(c), QStringLiteral("1"));
    QCOMPARE(int(c.redoList().size()), 100);
    // Redo applies no limit: all 100 steps come back onto the undo list.
    while (c.canRedo()) c.redo();
    QCOMPARE(textOf(c), QStringLiteral("101"));
    QCOMPARE(int(c.undoList().size()), 100);
}

void TestEditorHistory::undoRedoOnEmptyListsNotifyNobody() {
    EditorFixture f;
    EditorController& c = f.open(draftOf({piece("s1", 0, 4000)}));
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);
    // With both lists empty the calls have to leave everything alone: no signal, the same snapshot
    // and a save state that is still saved.
    c.undo();
    c.redo();
    QCOMPARE(changed.count(), 0);
    QVERIFY(c.current().isSameAs(before));
    QCOMPARE(c.saveState(), EditorController::SaveState::saved);
}

void TestEditorHistory::undoAndRedoGiveTheVerySameSnapshots() {
    EditorFixture f;
    EditorController& c = f.open(draftOf({piece("s1", 0, 4000)}));
    const EditorSnapshot start = c.current();
    c.commitFromDocument(withText(c.document(), "a"));
    const EditorSnapshot afterA = c.current();
    // A document-only edit shares the draft with its predecessor.
    QVERIFY(afterA.sharedDraft() == start.sharedDraft());
    c.undo();
    // Undo puts back the stored snapshot itself instead of building an equal one, so what
    // snapshots share, such as the draft, stays shared.
    QVERIFY(c.current().isSameAs(start));
    c.redo();
    QVERIFY(c.current().isSameAs(afterA));
    // Undo and redo keep the selection and the marks.
    c.setInMark(100);
    c.undo();
    QCOMPARE(c.inMark(), std::optional<qint64>(100));
}

void TestEditorHistory::commitEndsTheInsertPreviewAndDropsTheMainTrackCache() {
    EditorFixture f;
    EditorController& c = f.open(draftOf({piece("s1", 0, 4000)}));
    // Reading the track fills the cache. Without this call the later check for an empty cache
    // would prove nothing about the commit.
    QCOMPARE(c.mainTrack().durationMs(), qint64(4000));
    const InsertPreview preview{AssetDrop::effect(EffectType::blur),
                                std::make_shared<const ReelDocument>(c.document()), 0, 4000};
    QSignalSpy changed(&c, &EditorController::changed);
    c.setInsertPreview(preview);
    c.setInsertPreview(InsertPreview{AssetDrop::effect(EffectType::blur), preview.document, 0, 4000});
    QCOMPARE(changed.count(), 1);  // the same payload over the same window is no change
    c.commitReel(draftOf({piece("s1", 0, 2000)}));
    QVERIFY(!c.insertPreview());
    // This has to come before the next mainTrack() call, which builds the track again; its 2000 ms
    // then show that it was built from the committed reel.
    QVERIFY(!c.cachedMainTrack());
    QCOMPARE(c.mainTrack().durationMs(), qint64(2000));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorHistory::applyDocumentChangeWithAnUnknownIdStillRecordsAStep() {
    EditorFixture f;
    EditorController& c = f.open(draftOf({piece("s1", 0, 4000)}));
    const ReelDocument before = c.document();
    EffectClip stray;
    stray.id = QStringLiteral("nobody");
    stray.durationMs = 500;
    // No effect clip has this id, so nothing is replaced and the document comes out equal, but the
    // commit still costs an undo step. A caller that wants no empty step has to check the id
    // first.
    c.applyDocumentChange(stray);
    QCOMPARE(int(c.undoList().size()), 1);
    QCOMPARE(c.document(), before);
}

void TestEditorHistory::commitGivesEveryClipAFittingTrack() {
    EditorFixture f;
    EditorController& c = f.open(draftOf({piece("s1", 0, 4000)}));
    ReelDocument doc = withText(c.document(), "hello");
    TextClip clip = doc.texts[0];
    clip.trackId = QStringLiteral("no-such-track");
    doc = doc.copyWith({.texts = std::vector<TextClip>{clip}});
    // The commit itself has to move the clip to a track that exists and is of kind text. Which
    // track that is, or whether it is a new one, is left open here.
    c.commitFromDocument(doc);
    const QString trackId = c.document().texts[0].trackId;
    const auto track = std::find_if(c.document().tracks.begin(), c.document().tracks.end(),
                                    [&](const TimelineTrack& t) { return t.id == trackId; });
    QVERIFY(track != c.document().tracks.end());
    QCOMPARE(track->kind, TrackKind::text);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestEditorHistory::changedRangeDropsTheReversedFile() {
    EditorFixture f;
    SourceAdjustments reversed;
    reversed.reversed = true;
    reversed.reversedPath = QStringLiteral("/cache/a1_1000_5000_rev.mp4");
    ReelDocument doc;
    // The stored path is tied to the piece's asset and its range, here 1000 to 5000 ms. The steps
    // below change one of them at a time and look whether the path survives.
    doc = doc.withSourceAdjustments(QStringLiteral("s1"), reversed);
    EditorController& c = f.open(draftOf({piece("s1", 1000, 5000)}), doc);
    // A change elsewhere keeps the file.
    c.commitFromDocument(withText(c.document(), "x"));
    QCOMPARE(c.document().adjustmentsFor("s1").reversedPath, reversed.reversedPath);
    // A new range: the file shows other frames; the piece stays reversed.
    c.commitReel(draftOf({piece("s1", 1500, 5000)}));
    QCOMPARE(c.document().adjustmentsFor("s1").reversedPath, std::optional<QString>());
    QVERIFY(c.document().adjustmentsFor("s1").reversed);
    // Another source with the same range is another file too.
    c.undo();
    // The undo brought back both the range and the path, so the asset is the one thing that
    // differs in this commit.
    c.commitReel(draftOf({piece("s1", 1000, 5000, SegmentType::clip, "a2")}));
    QCOMPARE(c.document().adjustmentsFor("s1").reversedPath, std::optional<QString>());
    // A piece whose range stays may be given its file (the reverse render finished).
    c.commitFromDocument(c.document().withSourceAdjustments("s1", reversed));
    QCOMPARE(c.document().adjustmentsFor("s1").reversedPath, reversed.reversedPath);
    // A copy of a piece with the same asset and range may share the file; a new piece elsewhere not.
    ReelDocument copies = c.document().withSourceAdjustments("copy", reversed).withSourceAdjustments("other", reversed);
    // Neither "copy" nor "other" existed before, so they have no earlier piece of their own id to
    // be compared with. "copy" matches "s1" in asset and range and keeps the path; "other" ends at
    // 4000 instead of 5000 and loses it.
    c.commit(EditorSnapshot::create(draftOf({piece("s1", 1000, 5000, SegmentType::clip, "a2"),
                                             piece("copy", 1000, 5000, SegmentType::clip, "a2"),
                                             piece("other", 1000, 4000, SegmentType::clip, "a2")}),
                                    copies));
    QCOMPARE(c.document().adjustmentsFor("copy").reversedPath, reversed.reversedPath);
    QCOMPARE(c.document().adjustmentsFor("other").reversedPath, std::optional<QString>());
}

// Step i sets ins[i] and then outs[i]; skipping one of them lets a row choose the order. Both
// lists of a row need the same length, since one index reads both.
void TestEditorHistory::marks_data() {
    QTest::addColumn<QList<qint64>>("ins");   // -1: skip
    QTest::addColumn<QList<qint64>>("outs");  // applied after the in mark of the same step; -1: skip
    QTest::addColumn<qint64>("wantIn");       // -1: none
    QTest::addColumn<qint64>("wantOut");
    QTest::addColumn<qint64>("rangeFrom");  // -1: no range
    QTest::addColumn<qint64>("rangeTo");
    // The reel is 10 000 ms long.
    QTest::newRow("both marks") << QList<qint64>{2000} << QList<qint64>{5000} << qint64(2000) << qint64(5000)
                                << qint64(2000) << qint64(5000);
    QTest::newRow("only out: from 0") << QList<qint64>{-1} << QList<qint64>{3000} << qint64(-1) << qint64(3000)
                                      << qint64(0) << qint64(3000);
    QTest::newRow("only in: to the end") << QList<qint64>{4000} << QList<qint64>{-1} << qint64(4000) << qint64(-1)
                                         << qint64(4000) << qint64(10000);
    // An in mark at or past the end is stored as given, but no time would be left behind it, so
    // there is no range.
    QTest::newRow("in at the end: none") << QList<qint64>{10000} << QList<qint64>{-1} << qint64(10000) << qint64(-1)
                                         << qint64(-1) << qint64(-1);
    QTest::newRow("in beyond the end: none") << QList<qint64>{12000} << QList<qint64>{-1} << qint64(12000)
                                             << qint64(-1) << qint64(-1) << qint64(-1);
    // The clamp applies to the range alone; the mark itself keeps its 20 000.
    QTest::newRow("out beyond the end clamps") << QList<qint64>{-1} << QList<qint64>{20000} << qint64(-1)
                                               << qint64(20000) << qint64(0) << qint64(10000);
    // The latest mark wins: in at 5000 meets out at 5000, which would leave an empty range, so out
    // is cleared and the range runs to 10 000. The next row is the mirror case, where in gives way
    // and the range starts at 0.
    QTest::newRow("in at out clears out") << QList<qint64>{-1, 5000} << QList<qint64>{5000, -1} << qint64(5000)
                                          << qint64(-1) << qint64(5000) << qint64(10000);
    QTest::newRow("out before in clears in") << QList<qint64>{6000, -1} << QList<qint64>{-1, 3000} << qint64(-1)
                                             << qint64(3000) << qint64(0) << qint64(3000);
}

void TestEditorHistory::marks() {
    QFETCH(QList<qint64>, ins);
    QFETCH(QList<qint64>, outs);
    QFETCH(qint64, wantIn);
    QFETCH(qint64, wantOut);
    QFETCH(qint64, rangeFrom);
    QFETCH(qint64, rangeTo);
    EditorFixture f;
    EditorController& c = f.open(draftOf({piece("s1", 0, 10000)}));
    QSignalSpy changed(&c, &EditorController::changed);
    int expectedSignals = 0;
    for (int i = 0; i < ins.size(); ++i) {
        // One signal is expected for each call, even when setting one mark clears the other.
        if (ins[i] >= 0) c.setInMark(ins[i]), ++expectedSignals;
        if (outs[i] >= 0) c.setOutMark(outs[i]), ++expectedSignals;
    }
    QCOMPARE(changed.count(), expectedSignals);
    QCOMPARE(c.inMark(), wantIn < 0 ? std::optional<qint64>() : std::optional<qint64>(wantIn));
    QCOMPARE(c.outMark(), wantOut < 0 ? std::optional<qint64>() : std::optional<qint64>(wantOut));
    const auto range = c.markedRange();
    if (rangeFrom < 0) {
        QVERIFY(!range);
    } else {
        QVERIFY(range);
        QCOMPARE(range->first, rangeFrom);
        QCOMPARE(range->second, rangeTo);
    }
    c.clearMarks();
    QVERIFY(!c.inMark() && !c.outMark());
    const int afterClear = changed.count();
    c.clearMarks();
    QCOMPARE(changed.count(), afterClear);  // nothing to clear: no notice
}

void TestEditorHistory::magnetOnRemovesGapsInOneStep() {
    EditorFixture f;
    ReelDocument doc;
    // A gap is stored under the id of the piece behind it, so "s2" starts at 2000 + 1500 = 3500.
    doc = doc.copyWith({.gaps = std::vector<std::pair<QString, qint64>>{{QStringLiteral("s2"), 1500}}});
    EditorController& c = f.open(draftOf({piece("s1", 0, 2000), piece("s2", 0, 2000)}), doc);
    c.adoptPreferences(false, true);
    QCOMPARE(c.mainTrack().placements[1].startMs, qint64(3500));
    QSignalSpy changed(&c, &EditorController::changed);
    c.setMainMagnet(false);
    // Switching the magnet off leaves the document as it is, so there is a signal but no undo
    // step.
    QCOMPARE(changed.count(), 1);
    QVERIFY(!c.canUndo());
    c.setMainMagnet(true);
    // Switching it on closes the gap as well, and the switch and the new document have to arrive
    // as one signal.
    QCOMPARE(changed.count(), 2);
    QVERIFY(c.document().gaps.empty());
    QCOMPARE(c.mainTrack().placements[1].startMs, qint64(2000));
    QCOMPARE(int(c.undoList().size()), 1);
    c.undo();
    QCOMPARE(c.document().gaps.size(), std::size_t(1));
    // The switch is not part of the history: undo restores the gap while the magnet stays on.
    QVERIFY(c.mainMagnet());
}

CUTLOOM_TEST_MAIN(TestEditorHistory)
#include "tst_editor_history.moc"
