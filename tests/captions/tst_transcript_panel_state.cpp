// The transcript panel's state over a real player controller (fake engine): the highlight follows
// the reported position, the list is asked to scroll only while playing and following, search hits
// wrap and stay in range after a re-index, Shift+click extends from the anchor, and an edit gives
// at most one transcript to store.

#include "app/captions/transcript_panel_state.h"
#include "tests/support/fake_media_player.h"
#include "tests/support/future_wait.h"
#include "tests/support/test_environment.h"

#include <QSignalSpy>

using namespace cutloom;
using namespace cutloom::test;

namespace {
// Segments of words; word k of the whole transcript runs from k*1000 to k*1000+800 ms.
Transcript transcriptOf(const std::vector<QStringList>& segments) {
    Transcript t;
    t.language = QStringLiteral("en");
    qint64 at = 0;
    for (const QStringList& texts : segments) {
        TranscriptSegment segment;
        segment.startMs = at;
        for (const QString& text : texts) {
            segment.words.push_back(Word{at, at + 800, text, 0.9});
            at += 1000;
        }
        segment.endMs = at;
        t.segments.push_back(segment);
    }
    return t;
}

QString rangeText(const std::optional<WordRange>& range) {
    return range ? QStringLiteral("%1-%2").arg(range->first).arg(range->last) : QStringLiteral("none");
}
}  // namespace

class TestTranscriptPanelState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void highlightFollowsThePosition_data();
    void highlightFollowsThePosition();
    void scrollsOnlyWhilePlayingAndFollowing();
    void segmentOfWord_data();
    void segmentOfWord();
    void hitsCountAndWrap();
    void hitIndexStaysInRangeAfterReindex();
    void missTakesOffTheJumpedHit_data();
    void missTakesOffTheJumpedHit();
    void reindexKeepsSelectionAndEdit();
    void selection_data();
    void selection();
    void selectionSeeksAndSpans();
    void editGivesOneTranscriptToStore();
    void editOfTheSameTextStoresNothing();

private:
    FakeMediaPlayer* engine_ = nullptr;
    std::unique_ptr<PlayerController> player_;
};

void TestTranscriptPanelState::init() {
    auto engine = std::make_unique<FakeMediaPlayer>();
    engine_ = engine.get();
    player_ = std::make_unique<PlayerController>(std::move(engine));
    await(player_->openSource(QStringLiteral("talk.mp4")));
}

void TestTranscriptPanelState::cleanup() {
    player_.reset();
    engine_ = nullptr;
}

void TestTranscriptPanelState::highlightFollowsThePosition_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<int>("active");
    QTest::newRow("first word's start") << qint64(0) << 0;
    QTest::newRow("inside the third word") << qint64(2500) << 2;
    QTest::newRow("a word's end belongs to the gap") << qint64(2800) << -1;
    QTest::newRow("between two words") << qint64(3900) << -1;
    QTest::newRow("word of the second segment") << qint64(4000) << 4;
    QTest::newRow("after the last word") << qint64(60000) << -1;
}

void TestTranscriptPanelState::highlightFollowsThePosition() {
    QFETCH(qint64, ms);
    QFETCH(int, active);
    TranscriptPanelState state(transcriptOf({{"a", "b", "c", "d"}, {"e", "f"}}), player_.get());
    QCOMPARE(state.activeWord(), -1);
    // Start elsewhere so that every row is a change.
    engine_->reportPosition(1100);
    QCOMPARE(state.activeWord(), 1);
    QSignalSpy moved(&state, &TranscriptPanelState::activeWordChanged);
    engine_->reportPosition(ms);
    QCOMPARE(state.activeWord(), active);
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved.at(0).at(0).toInt(), 1);
    // The same word (or the same gap) again moves nothing.
    engine_->reportPosition(ms + 1);
    QCOMPARE(moved.size(), 1);
}

void TestTranscriptPanelState::scrollsOnlyWhilePlayingAndFollowing() {
    TranscriptPanelState state(transcriptOf({{"a", "b"}, {"c", "d"}}), player_.get());
    QSignalSpy scrolls(&state, &TranscriptPanelState::scrollRequested);
    engine_->reportPosition(100);
    QCOMPARE(state.activeWord(), 0);
    QCOMPARE(scrolls.size(), 0);  // paused: the highlight moves, the list stays

    await(player_->play());
    QVERIFY(waitUntil([&] { return player_->playing(); }, 2000));
    engine_->reportPosition(1100);
    QCOMPARE(scrolls.size(), 1);
    QCOMPARE(scrolls.takeFirst().at(0).toInt(), 1);

    engine_->reportPosition(1900);  // between words: no highlight, no scroll
    QCOMPARE(state.activeWord(), -1);
    QCOMPARE(scrolls.size(), 0);

    state.toggleFollow();
    QVERIFY(!state.followPlayback());
    engine_->reportPosition(2100);
    QCOMPARE(state.activeWord(), 2);
    QCOMPARE(scrolls.size(), 0);

    state.toggleFollow();
    engine_->reportPosition(3100);
    QCOMPARE(scrolls.size(), 1);
}

void TestTranscriptPanelState::segmentOfWord_data() {
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("segment");
    // Offsets 0, 2, 2, 5: the third segment has no words.
    QTest::newRow("first word") << 0 << 0;
    QTest::newRow("last of the first segment") << 1 << 0;
    QTest::newRow("an empty segment is skipped") << 2 << 2;
    QTest::newRow("inside the third segment") << 4 << 2;
    QTest::newRow("first word of the last segment") << 5 << 3;
    QTest::newRow("last word") << 6 << 3;
}

void TestTranscriptPanelState::segmentOfWord() {
    QFETCH(int, word);
    QFETCH(int, segment);
    TranscriptPanelState state(transcriptOf({{"a", "b"}, {}, {"c", "d", "e"}, {"f", "g"}}), player_.get());
    QCOMPARE(state.segmentOffsets(), (std::vector<int>{0, 2, 2, 5}));
    QCOMPARE(state.segmentOfWord(word), segment);
}

void TestTranscriptPanelState::hitsCountAndWrap() {
    TranscriptPanelState state(transcriptOf({{"na", "na"}, {"na", "hey"}}), player_.get());
    state.setQuery(QStringLiteral("na na"));
    QVERIFY(state.hits().empty());  // typing alone does not search
    state.runSearch();
    QCOMPARE(int(state.hits().size()), 2);
    QCOMPARE(state.hitIndex(), 0);
    QCOMPARE(rangeText(state.selection()), QStringLiteral("0-1"));
    QCOMPARE(state.anchor(), std::optional<int>(0));
    QCOMPARE(player_->position(), qint64(0));
    QVERIFY(state.isCovered(0) && state.isCovered(2) && !state.isCovered(3));

    state.nextHit();
    QCOMPARE(state.hitIndex(), 1);
    QCOMPARE(rangeText(state.selection()), QStringLiteral("1-2"));
    QCOMPARE(player_->position(), qint64(1000));
    state.nextHit();  // past the last: the first
    QCOMPARE(state.hitIndex(), 0);
    state.previousHit();  // before the first: the last
    QCOMPARE(state.hitIndex(), 1);
    QCOMPARE(player_->position(), qint64(1000));

    state.runSearch();  // Enter again: back to the first
    QCOMPARE(state.hitIndex(), 0);

    state.setQuery(QStringLiteral("   "));
    state.runSearch();
    QVERIFY(state.hits().empty());
    QVERIFY(!state.isCovered(0));
    state.nextHit();  // nothing to go to
    QCOMPARE(state.hitIndex(), 0);
}

void TestTranscriptPanelState::missTakesOffTheJumpedHit_data() {
    QTest::addColumn<QString>("between");   // what the user does after the first search
    QTest::addColumn<QString>("query");     // the second search, which finds nothing
    QTest::addColumn<QString>("selection"); // the selection after it
    QTest::newRow("a miss after a jump") << "nothing" << "zebra" << "none";
    QTest::newRow("white space after a jump") << "nothing" << "   " << "none";
    QTest::newRow("the user's own click stays") << "click word 3" << "zebra" << "3-3";
    QTest::newRow("the user's own range stays") << "shift-click word 3" << "zebra" << "1-3";
}

// Enter on a query that finds nothing: the earlier hit no longer shows as found, neither as a hit
// nor as the selection the jump made.
void TestTranscriptPanelState::missTakesOffTheJumpedHit() {
    QFETCH(QString, between);
    QFETCH(QString, query);
    QFETCH(QString, selection);
    TranscriptPanelState state(transcriptOf({{"say", "hello", "there"}, {"and", "bye"}}), player_.get());
    state.setQuery(QStringLiteral("hello there"));
    state.runSearch();
    QCOMPARE(rangeText(state.selection()), QStringLiteral("1-2"));
    if (between == QLatin1String("click word 3")) state.selectWord(3, false);
    if (between == QLatin1String("shift-click word 3")) state.selectWord(3, true);
    QSignalSpy selections(&state, &TranscriptPanelState::selectionChanged);
    state.setQuery(query);
    state.runSearch();
    QVERIFY(state.hits().empty());
    QVERIFY(!state.isCovered(1) && !state.isCovered(2));
    QCOMPARE(rangeText(state.selection()), selection);
    QCOMPARE(selections.size(), selection == QLatin1String("none") ? 1 : 0);  // the list repaints what went
    if (selection == QLatin1String("none")) QCOMPARE(state.anchor(), std::nullopt);
}

void TestTranscriptPanelState::hitIndexStaysInRangeAfterReindex() {
    TranscriptPanelState state(transcriptOf({{"go", "go"}, {"go", "stop"}}), player_.get());
    state.setQuery(QStringLiteral("go"));
    state.runSearch();
    state.previousHit();
    QCOMPARE(state.hitIndex(), 2);

    // The corrected transcript has one "go" left: the current hit must be one of the hits.
    state.setTranscript(transcriptOf({{"go", "went"}, {"gone", "stop"}}));
    QCOMPARE(int(state.hits().size()), 2);  // "go" and "gone"
    QCOMPARE(state.hitIndex(), 1);
    state.setTranscript(transcriptOf({{"went"}, {"stop"}}));
    QVERIFY(state.hits().empty());
    QCOMPARE(state.hitIndex(), 0);
    state.jumpToHit();  // no hits: nothing to read
    state.setTranscript(transcriptOf({{"go", "x", "go"}}));
    state.jumpToHit();
    QCOMPARE(rangeText(state.selection()), QStringLiteral("0-0"));
    state.nextHit();
    QCOMPARE(state.hitIndex(), 1);
    QCOMPARE(rangeText(state.selection()), QStringLiteral("2-2"));
}

void TestTranscriptPanelState::reindexKeepsSelectionAndEdit() {
    TranscriptPanelState state(transcriptOf({{"a", "b"}, {"c", "d"}}), player_.get());
    state.selectWord(1, false);
    state.selectWord(2, true);
    state.startEdit(1);
    QSignalSpy changed(&state, &TranscriptPanelState::transcriptChanged);
    state.setTranscript(state.transcript());  // the same transcript: nothing to do
    QCOMPARE(changed.size(), 0);
    state.setTranscript(transcriptOf({{"a", "b"}, {"c", "x", "d"}}));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(state.wordCount(), 5);
    QCOMPARE(rangeText(state.selection()), QStringLiteral("1-2"));
    QCOMPARE(state.anchor(), std::optional<int>(1));
    QCOMPARE(state.editedSegment(), std::optional<int>(1));
    // A shorter transcript cannot keep words that are gone.
    state.setTranscript(transcriptOf({{"a"}}));
    QCOMPARE(rangeText(state.selection()), QStringLiteral("none"));
    QCOMPARE(state.editedSegment(), std::nullopt);
}

void TestTranscriptPanelState::selection_data() {
    QTest::addColumn<QList<int>>("clicks");  // a negative entry -i is a Shift+click on word i - 1
    QTest::addColumn<QString>("selection");
    QTest::addColumn<int>("anchor");
    QTest::newRow("one click") << QList<int>{3} << "3-3" << 3;
    QTest::newRow("Shift+click without an anchor") << QList<int>{-5} << "4-4" << 4;
    QTest::newRow("Shift+click after the anchor") << QList<int>{1, -5} << "1-4" << 1;
    QTest::newRow("Shift+click before the anchor") << QList<int>{4, -2} << "1-4" << 4;
    QTest::newRow("the anchor stays over two Shift+clicks") << QList<int>{2, -6, -1} << "0-2" << 2;
    QTest::newRow("a plain click starts again") << QList<int>{1, -4, 5} << "5-5" << 5;
}

void TestTranscriptPanelState::selection() {
    QFETCH(QList<int>, clicks);
    QFETCH(QString, selection);
    QFETCH(int, anchor);
    TranscriptPanelState state(transcriptOf({{"a", "b", "c"}, {"d", "e", "f"}}), player_.get());
    for (int click : clicks) {
        if (click < 0) {
            state.selectWord(-click - 1, true);
        } else {
            state.selectWord(click, false);
        }
    }
    QCOMPARE(rangeText(state.selection()), selection);
    QCOMPARE(state.anchor(), std::optional<int>(anchor));
    state.clearSelection();
    QCOMPARE(rangeText(state.selection()), QStringLiteral("none"));
    QCOMPARE(state.anchor(), std::nullopt);
}

void TestTranscriptPanelState::selectionSeeksAndSpans() {
    TranscriptPanelState state(transcriptOf({{"one", "two"}, {"three", "four"}}), player_.get());
    engine_->takeLog();
    state.selectWord(2, false);
    QCOMPARE(player_->position(), qint64(2000));
    QVERIFY(engine_->takeLog().contains(QStringLiteral("seek 2.000")));
    state.selectWord(1, true);
    QCOMPARE(player_->position(), qint64(1000));  // the clicked word, not the range's start
    QCOMPARE(state.selectionSpan(), (std::optional<std::pair<qint64, qint64>>({1000, 2800})));
    QCOMPARE(state.selectionLabel(), QStringLiteral("two three"));
}

void TestTranscriptPanelState::editGivesOneTranscriptToStore() {
    TranscriptPanelState state(transcriptOf({{"helo", "wrld"}, {"next"}}), player_.get());
    state.startEdit(0);
    QCOMPARE(state.editText(), QStringLiteral("helo wrld"));
    QCOMPARE(state.saveEditedSegment(1, QStringLiteral("other")), std::nullopt);  // not the edited one
    QCOMPARE(state.editedSegment(), std::optional<int>(0));

    const std::optional<Transcript> stored = state.saveEditedSegment(0, QStringLiteral("hello world "));
    QVERIFY(stored.has_value());
    QCOMPARE(stored->segments[0].text(), QStringLiteral("hello world"));
    QCOMPARE(stored->segments[0].words[1].startMs, qint64(1000));  // same word count: times kept
    QCOMPARE(stored->segments[1], state.transcript().segments[1]);
    QCOMPARE(state.editedSegment(), std::nullopt);
    // The click outside that follows the submit finds the edit over.
    QCOMPARE(state.saveEditedSegment(0, QStringLiteral("hello world")), std::nullopt);
}

void TestTranscriptPanelState::editOfTheSameTextStoresNothing() {
    TranscriptPanelState state(transcriptOf({{"same", "text"}}), player_.get());
    state.startEdit(0);
    QCOMPARE(state.saveEditedSegment(0, QStringLiteral("  same text\n")), std::nullopt);
    QCOMPARE(state.editedSegment(), std::nullopt);
    state.startEdit(0);
    state.cancelEdit();
    QCOMPARE(state.editedSegment(), std::nullopt);
    QCOMPARE(state.saveEditedSegment(0, QStringLiteral("changed")), std::nullopt);
}

CUTLOOM_TEST_MAIN(TestTranscriptPanelState)
#include "tst_transcript_panel_state.moc"
