// Nudging, group moves, markers and the screen's keyboard steps on a controller over a real
// temporary database: whole-frame nudges and their one undo step, the stop at the reel's start,
// locked tracks, sound tied to a piece, moves from the starts a drag began with; toggling markers
// within 50 ms; marker jumps passing markers within 1 ms; escape and the trim tool.

#include "app/editor/timeline/editor_screen_state.h"
#include "app/l10n/localizations.h"
#include "tests/editor/edits/cut_builders.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Gives each test its own editor screen over its own fixture, and records the messages and seeks
// the screen asks for. The callbacks capture this, so a Screen has to stay where it was built. The
// state is declared last and is therefore destroyed first, while the fixture, the localizations
// and the recording lists it reaches are still alive.
struct Screen {
    EditorFixture fixture;
    QStringList notices;
    QList<qint64> seeks;
    AppLocalizationsPtr l10n = lookupAppLocalizations(QStringLiteral("en"));
    std::unique_ptr<EditorScreenState> state;

    Screen() {
        state = std::make_unique<EditorScreenState>([this](const QString& t) { notices << t; },
                                                    [this] { return l10n.get(); });
        state->setSeekFunction([this](qint64 ms) { seeks << ms; });
    }
    // Fills in the tracks only when the document brings none, so a test can pass just markers or
    // nothing at all, while one that adds or locks tracks keeps its own list. The screen state is
    // attached here, so open must run before anything that acts on the state.
    EditorController& open(ReelDraft draft, ReelDocument document = ReelDocument()) {
        if (document.tracks.empty()) document.tracks = everyTrack();
        EditorController& c = fixture.open(std::move(draft), std::move(document));
        state->setController(&c);
        return c;
    }
    QString problems() const { return fixture.problems().join(QStringLiteral("; ")); }
};

// A macro and not a function, because QVERIFY2 returns from the function it stands in: written
// this way a failure ends the test itself. The joined problem list becomes the failure message.
#define CHECK_CONSISTENT(screen) QVERIFY2((screen).fixture.problems().isEmpty(), qPrintable((screen).problems()))

ReelDraft onePiece() { return draftOf({piece(QStringLiteral("p1"), 0, 10000)}); }

// "id[start,end]" of the named clips.
QStringList spansOf(const EditorController& c, const QStringList& ids) {
    QStringList out;
    for (const QString& id : ids) {
        // An unknown id gives an "id missing" entry instead of being dropped, so the result keeps
        // one entry per id and a failed comparison shows which clip is gone.
        const std::optional<DocumentItem> item = c.findItem(id);
        if (!item) {
            out << id + QStringLiteral(" missing");
            continue;
        }
        std::visit(
            [&](const auto& clip) {
                qint64 end = 0;
                // Clip types differ in how they hold their length: those with an endMs use it
                // directly, the others get their end from start plus duration. The choice is made
                // at compile time for each type in the variant.
                if constexpr (requires { clip.endMs; }) end = clip.endMs;
                else end = clip.startMs + clip.durationMs;
                out << QStringLiteral("%1[%2,%3]").arg(id).arg(clip.startMs).arg(end);
            },
            *item);
    }
    return out;
}

// A text "t" at 20 ([20,1020]), an image "m" at 500 ([500,2500]), an audio clip "snd" at 800
// ([800,1800]) and an effect "fx" at 1000 ([1000,1500]).
ReelDocument fourItems() {
    ReelDocument doc;
    doc.tracks = everyTrack();
    doc.texts = {textClip(QStringLiteral("t"), 20, 1020)};
    doc.images = {imageClip(QStringLiteral("m"), 500, 2500)};
    // For audio and effects the last number is a duration, while for the text and the image above
    // it is the end: 800 with 1000 gives [800,1800], and 1000 with 500 gives [1000,1500].
    doc.audio = {audioClip(QStringLiteral("snd"), 800, 1000)};
    doc.effects = {effectClip(QStringLiteral("fx"), 1000, 500)};
    return doc;
}

// The first entry goes through select and the rest are toggled onto it. An entry listed twice
// would be toggled twice, so the lists passed in hold each one once.
void selectAll(EditorController& c, const std::vector<SelectionRef>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i == 0) c.select(entries[i]);
        else c.toggleSelected(entries[i]);
    }
}

// The text must stay first: nudges() leaves it out by starting one past the beginning.
const std::vector<SelectionRef> kAllFour{
    SelectionRef::item(SelectionKind::text, QStringLiteral("t")),
    SelectionRef::item(SelectionKind::image, QStringLiteral("m")),
    SelectionRef::item(SelectionKind::audio, QStringLiteral("snd")),
    SelectionRef::item(SelectionKind::effect, QStringLiteral("fx")),
};

// The order of the expected strings in the data rows follows this list, since spansOf answers in
// the order asked.
const QStringList kIds{"t", "m", "snd", "fx"};

}  // namespace

// Qt Test runs a slot once for each row its _data partner adds, and a slot without one runs once.
// Every test builds its own Screen, so no selection, undo step or clock position carries over
// between rows.
class TestEditorNudge : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nudges_data();
    void nudges();
    void quickNudgesAreOneUndoStep();
    void nudgeSkipsPiecesAndTheCaptionLayer();
    void lockedTracks_data();
    void lockedTracks();
    void soundTiedToAPiece_data();
    void soundTiedToAPiece();
    void moveFromTheStartsADragBeganWith();
    void toggleMarker_data();
    void toggleMarker();
    void toggleMarkerRefusesANegativeTime();
    void adjacentMarker_data();
    void adjacentMarker();
    void jumpToMarker();
    void escapeAndTrimTool();
};

// ---- nudges ----

void TestEditorNudge::nudges_data() {
    QTest::addColumn<int>("frames");
    QTest::addColumn<bool>("withText");  // the text at 20 is part of the selection
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("right 1 frame: 33 ms")
        << 1 << true << QStringList{"t[53,1053]", "m[533,2533]", "snd[833,1833]", "fx[1033,1533]"};
    QTest::newRow("left 1 frame")
        << -1 << false << QStringList{"t[20,1020]", "m[467,2467]", "snd[767,1767]", "fx[967,1467]"};
    // The frame count is turned into milliseconds in one go: ten frames are 333 ms, not ten times
    // the 33 ms of a single frame, and thirty come to exactly 1000 ms.
    QTest::newRow("right 10 frames: 333 ms")
        << 10 << true << QStringList{"t[353,1353]", "m[833,2833]", "snd[1133,2133]", "fx[1333,1833]"};
    QTest::newRow("left 10 frames: 333 ms")
        << -10 << false << QStringList{"t[20,1020]", "m[167,2167]", "snd[467,1467]", "fx[667,1167]"};
    // Left from 20: the earliest stops at 0 and the others move by as much (20 ms).
    QTest::newRow("left 10 frames stops at 0")
        << -10 << true << QStringList{"t[0,1000]", "m[480,2480]", "snd[780,1780]", "fx[980,1480]"};
    QTest::newRow("left 1 frame stops at 0")
        << -1 << true << QStringList{"t[0,1000]", "m[480,2480]", "snd[780,1780]", "fx[980,1480]"};
    QTest::newRow("right 30 frames: one second")
        << 30 << true << QStringList{"t[1020,2020]", "m[1500,3500]", "snd[1800,2800]", "fx[2000,2500]"};
}

void TestEditorNudge::nudges() {
    QFETCH(int, frames);
    QFETCH(bool, withText);
    QFETCH(QStringList, expected);
    Screen s;
    EditorController& c = s.open(onePiece(), fourItems());
    selectAll(c, withText ? kAllFour : std::vector<SelectionRef>(kAllFour.begin() + 1, kAllFour.end()));
    s.state->nudgeSelection(frames);
    QCOMPARE(spansOf(c, kIds), expected);
    // Four clips moved together still make a single undo step. This also holds for the rows where
    // the reel's start cuts the shift down to 20 ms.
    QCOMPARE(c.undoList().size(), std::size_t(1));
    CHECK_CONSISTENT(s);
}

void TestEditorNudge::quickNudgesAreOneUndoStep() {
    Screen s;
    EditorController& c = s.open(onePiece(), fourItems());
    c.select(SelectionRef::item(SelectionKind::image, QStringLiteral("m")));
    s.state->nudgeSelection(1);
    s.fixture.advanceMs(300);
    s.state->nudgeSelection(1);
    // The third nudge comes 1000 ms after the first but only 700 ms after the second, and it still
    // joins the same step. The total is 33 + 33 + 333 = 399 ms, which takes the image from 500 to
    // 899.
    s.fixture.advanceMs(700);
    s.state->nudgeSelection(10);
    QCOMPARE(spansOf(c, {"m"}), QStringList{"m[899,2899]"});
    QCOMPARE(c.undoList().size(), std::size_t(1));
    c.undo();
    QCOMPARE(spansOf(c, {"m"}), QStringList{"m[500,2500]"});

    // After a pause the next nudge is a step of its own.
    c.redo();
    // The nudge after this pause takes the image from 899 to 866. The undo that follows must take
    // back just that one and return to 899, not to 500.
    s.fixture.advanceMs(801);
    s.state->nudgeSelection(-1);
    QCOMPARE(c.undoList().size(), std::size_t(2));
    c.undo();
    QCOMPARE(spansOf(c, {"m"}), QStringList{"m[899,2899]"});

    // At the reel's start a nudge left changes nothing and records nothing.
    c.select(SelectionRef::item(SelectionKind::text, QStringLiteral("t")));
    // Brings the text from 20 to 0. The step count is read only afterwards, because this nudge may
    // add a step itself.
    s.state->nudgeSelection(-10);
    const std::size_t steps = c.undoList().size();
    QCOMPARE(spansOf(c, {"t"}), QStringList{"t[0,1000]"});
    QSignalSpy changed(&c, &EditorController::changed);
    // The pause keeps the next nudge from joining the previous step. Without it, a wrongly
    // recorded empty nudge could be merged and leave the count unchanged.
    s.fixture.advanceMs(1000);
    s.state->nudgeSelection(-1);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(c.undoList().size(), steps);
    CHECK_CONSISTENT(s);
}

// Pieces and the caption layer can be selected but have no start that a nudge may shift. Alone
// they give no change signal and no undo step; beside a movable clip they are left out and do not
// hold it back.
void TestEditorNudge::nudgeSkipsPiecesAndTheCaptionLayer() {
    Screen s;
    EditorController& c = s.open(draftOf({piece(QStringLiteral("p1"), 0, 5000), piece(QStringLiteral("p2"), 0, 5000)}),
                                 fourItems());
    c.select(SelectionRef::segment(QStringLiteral("p2")));
    c.toggleSelected(SelectionRef::captions());
    QSignalSpy changed(&c, &EditorController::changed);
    s.state->nudgeSelection(10);
    QCOMPARE(changed.count(), 0);
    QVERIFY(c.undoList().empty());

    c.toggleSelected(SelectionRef::item(SelectionKind::effect, QStringLiteral("fx")));
    s.state->nudgeSelection(10);
    QCOMPARE(spansOf(c, {"fx"}), QStringList{"fx[1333,1833]"});
    QCOMPARE(segmentIds(c), (QStringList{"p1", "p2"}));
    // The second piece still starts at 5000, where the first one ends, although it was part of the
    // nudged selection.
    QCOMPARE(placementStarts(c), (QStringList{"p1@0", "p2@5000"}));
    CHECK_CONSISTENT(s);
}

void TestEditorNudge::lockedTracks_data() {
    QTest::addColumn<QStringList>("locked");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("moved");
    QTest::newRow("all locked: nothing moves")
        << QStringList{"t1", "s1", "au1", "e1"}
        << QStringList{"t[20,1020]", "m[500,2500]", "snd[800,1800]", "fx[1000,1500]"} << false;
    // The earliest movable item decides how far left the group may go: the text on a locked track
    // does not count.
    QTest::newRow("the text locked")
        << QStringList{"t1"} << QStringList{"t[20,1020]", "m[167,2167]", "snd[467,1467]", "fx[667,1167]"} << true;
}

void TestEditorNudge::lockedTracks() {
    QFETCH(QStringList, locked);
    QFETCH(QStringList, expected);
    QFETCH(bool, moved);
    Screen s;
    ReelDocument doc = fourItems();
    // Locks are set in the document before it is opened, so locking adds nothing to the undo list
    // that is counted below.
    for (TimelineTrack& t : doc.tracks) t.locked = locked.contains(t.id);
    EditorController& c = s.open(onePiece(), doc);
    selectAll(c, kAllFour);
    QSignalSpy changed(&c, &EditorController::changed);
    s.state->nudgeSelection(-10);
    QCOMPARE(spansOf(c, kIds), expected);
    QCOMPARE(c.undoList().size(), std::size_t(moved ? 1 : 0));
    QCOMPARE(changed.count() > 0, moved);
    CHECK_CONSISTENT(s);
}

// Sound stays put only when both conditions hold: linkage is on, and a piece carries the same link
// id. If either is missing, it moves 333 ms like any other clip.
void TestEditorNudge::soundTiedToAPiece_data() {
    QTest::addColumn<bool>("linkage");
    QTest::addColumn<bool>("pieceHasTheLink");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("linkage on: the sound stays")
        << true << true << QStringList{"det[0,10000]", "m[833,2833]"};
    QTest::newRow("linkage off: it moves with the others")
        << false << true << QStringList{"det[333,10333]", "m[833,2833]"};
    QTest::newRow("no piece carries its link: it moves")
        << true << false << QStringList{"det[333,10333]", "m[833,2833]"};
}

void TestEditorNudge::soundTiedToAPiece() {
    QFETCH(bool, linkage);
    QFETCH(bool, pieceHasTheLink);
    QFETCH(QStringList, expected);
    Screen s;
    ReelDocument doc = fourItems();
    // withSourceAdjustments hands back the changed document, so the result has to be assigned.
    if (pieceHasTheLink) doc = doc.withSourceAdjustments(QStringLiteral("p1"), linked(QStringLiteral("L1")));
    doc.audio.push_back(audioClip(QStringLiteral("det"), 0, 10000, 0, QStringLiteral("L1")));
    // The clip spans 0 to 10000 and would lie across "snd" at 800 to 1800, so it gets an audio
    // track of its own, added on the next line.
    doc.audio.back().trackId = QStringLiteral("au2");
    doc.tracks.push_back(track(QStringLiteral("au2"), TrackKind::audio));
    EditorController& c = s.open(onePiece(), doc);
    c.setLinkage(linkage);

    // The lookup answers with a piece only while linkage is on; with it off, the link id is still
    // in the document but ties nothing.
    QCOMPARE(c.linkedSegmentOf(QStringLiteral("det")),
             linkage && pieceHasTheLink ? std::optional<QString>(QStringLiteral("p1")) : std::nullopt);
    QCOMPARE(c.linkedSegmentOf(QStringLiteral("snd")), std::nullopt);  // no link id
    QCOMPARE(c.linkedSegmentOf(QStringLiteral("m")), std::nullopt);    // not sound

    c.select(SelectionRef::item(SelectionKind::image, QStringLiteral("m")));
    c.toggleSelected(SelectionRef::item(SelectionKind::audio, QStringLiteral("det")));
    s.state->nudgeSelection(10);
    QCOMPARE(spansOf(c, {"det", "m"}), expected);
    CHECK_CONSISTENT(s);
}

void TestEditorNudge::moveFromTheStartsADragBeganWith() {
    Screen s;
    EditorController& c = s.open(onePiece(), fourItems());
    // The starts are kept by clip id. "gone" names no clip in the document: it is passed over
    // while the others move, and a call that holds nothing else returns false.
    const QHash<QString, qint64> began{{QStringLiteral("m"), 500}, {QStringLiteral("fx"), 1000},
                                       {QStringLiteral("gone"), 0}};
    // The shared key "drag-group" lets the calls of one drag merge into one undo step. This call
    // puts the image at 900, and the next one at 500 + 250 = 750, not 1150.
    QVERIFY(c.moveItemsBy(began, 400, QStringLiteral("drag-group")));
    s.fixture.advanceMs(100);
    // Each call measures from the drag's starting positions, not from where the last one left them.
    QVERIFY(c.moveItemsBy(began, 250, QStringLiteral("drag-group")));
    QCOMPARE(spansOf(c, {"m", "fx"}), (QStringList{"m[750,2750]", "fx[1250,1750]"}));
    QCOMPARE(c.undoList().size(), std::size_t(1));
    // Back where they began: a change again; then the same position once more: none.
    s.fixture.advanceMs(100);
    // The result tells whether a clip changed place, not whether the shift is nonzero. A shift of
    // 0 moves the image from 750 back to 500 and returns true; repeated, it finds everything in
    // place and returns false.
    QVERIFY(c.moveItemsBy(began, 0, QStringLiteral("drag-group")));
    QVERIFY(!c.moveItemsBy(began, 0, QStringLiteral("drag-group")));
    QVERIFY(!c.moveItemsBy({{QStringLiteral("gone"), 0}}, 100, QStringLiteral("drag-group")));
    QCOMPARE(spansOf(c, {"m", "fx"}), (QStringList{"m[500,2500]", "fx[1000,1500]"}));
    CHECK_CONSISTENT(s);
}

// ---- markers ----

void TestEditorNudge::toggleMarker_data() {
    QTest::addColumn<QList<qint64>>("before");
    QTest::addColumn<QList<qint64>>("after");
    QTest::newRow("one 40 ms away: removed") << QList<qint64>{1040} << QList<qint64>{};
    QTest::newRow("exactly 50 ms away: removed") << QList<qint64>{300, 950} << QList<qint64>{300};
    QTest::newRow("60 ms away: one added, sorted") << QList<qint64>{500, 1060} << QList<qint64>{500, 1000, 1060};
    QTest::newRow("51 ms away: one added") << QList<qint64>{949} << QList<qint64>{949, 1000};
    QTest::newRow("two within reach: both removed") << QList<qint64>{200, 990, 1030, 5000}
                                                     << QList<qint64>{200, 5000};
    QTest::newRow("none yet") << QList<qint64>{} << QList<qint64>{1000};
}

void TestEditorNudge::toggleMarker() {
    QFETCH(QList<qint64>, before);
    QFETCH(QList<qint64>, after);
    Screen s;
    ReelDocument doc;
    doc.beatMarkers.assign(before.begin(), before.end());
    EditorController& c = s.open(onePiece(), doc);
    QVERIFY(c.toggleMarkerAt(1000));
    QCOMPARE(QList<qint64>(c.document().beatMarkers.begin(), c.document().beatMarkers.end()), after);
    QCOMPARE(c.undoList().size(), std::size_t(1));
    // Each toggle is its own step, however quick.
    QVERIFY(c.toggleMarkerAt(1000));
    QCOMPARE(c.undoList().size(), std::size_t(2));
    c.undo();
    QCOMPARE(QList<qint64>(c.document().beatMarkers.begin(), c.document().beatMarkers.end()), after);
    CHECK_CONSISTENT(s);
}

// A refused toggle returns false and leaves no trace: no change signal and no marker.
void TestEditorNudge::toggleMarkerRefusesANegativeTime() {
    Screen s;
    EditorController& c = s.open(onePiece());
    QSignalSpy changed(&c, &EditorController::changed);
    QVERIFY(!c.toggleMarkerAt(-20));
    QCOMPARE(changed.count(), 0);
    QVERIFY(c.document().beatMarkers.empty());
    CHECK_CONSISTENT(s);
}

// A marker counts only when it is more than 1 ms away in the direction of travel. From 999
// forwards, 1000 is passed and 2000 is found; from 998 it is 1000. Backwards mirrors this: 1001
// gives 500, and 1002 gives 1000.
void TestEditorNudge::adjacentMarker_data() {
    QTest::addColumn<qint64>("time");
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<qint64>("expected");  // -1: none
    const QList<qint64> markers{500, 1000, 2000};
    QTest::newRow("forwards passes a marker 1 ms ahead") << qint64(999) << false << qint64(2000);
    QTest::newRow("forwards from on a marker") << qint64(1000) << false << qint64(2000);
    QTest::newRow("forwards 2 ms before a marker") << qint64(998) << false << qint64(1000);
    QTest::newRow("backwards passes a marker 1 ms behind") << qint64(1001) << true << qint64(500);
    QTest::newRow("backwards 2 ms after a marker") << qint64(1002) << true << qint64(1000);
    QTest::newRow("backwards before the first") << qint64(400) << true << qint64(-1);
    // The marker at 2000 is just 1 ms ahead and is passed, which leaves none to find.
    QTest::newRow("forwards after the last") << qint64(1999) << false << qint64(-1);
}

void TestEditorNudge::adjacentMarker() {
    QFETCH(qint64, time);
    QFETCH(bool, backwards);
    QFETCH(qint64, expected);
    Screen s;
    ReelDocument doc;
    doc.beatMarkers = {500, 1000, 2000};
    EditorController& c = s.open(onePiece(), doc);
    // The -1 used in the rows stands for an empty result, so it is turned into nullopt before
    // comparing.
    QCOMPARE(c.adjacentMarker(time, backwards), expected < 0 ? std::nullopt : std::optional<qint64>(expected));
    CHECK_CONSISTENT(s);
}

void TestEditorNudge::jumpToMarker() {
    Screen s;
    ReelDocument doc;
    doc.beatMarkers = {1000, 3000};
    EditorController& c = s.open(onePiece(), doc);
    // One millisecond before the marker at 1000, so the forward jump passes it and lands on 3000.
    s.state->setPlayheadMs(999);
    s.state->jumpToMarker();
    QCOMPARE(s.state->playheadMs(), qint64(3000));
    s.state->jumpToMarker();  // nothing further on
    QCOMPARE(s.state->playheadMs(), qint64(3000));
    s.state->jumpToMarker(true);
    QCOMPARE(s.state->playheadMs(), qint64(1000));
    // Just the two jumps that found a marker seek. Placing the playhead directly and the jump with
    // nothing ahead add no entry, and none of it touches the undo list.
    QCOMPARE(s.seeks, (QList<qint64>{3000, 1000}));
    QVERIFY(c.undoList().empty());
    CHECK_CONSISTENT(s);
}

// Each escape undoes one thing: with a preview open it ends that and keeps the roll tool, and only
// the next press returns to the select tool.
void TestEditorNudge::escapeAndTrimTool() {
    Screen s;
    EditorController& c = s.open(onePiece());
    s.state->setTrimTool(TrimTool::roll);
    c.setInsertPreview(InsertPreview{.payload = AssetDrop::textPreset(QStringLiteral("Hi")),
                                     .document = std::make_shared<const ReelDocument>(c.document()),
                                     .startMs = 0,
                                     .endMs = 2500});
    QVERIFY(c.insertPreview());
    s.state->escape();  // ends the preview first
    QVERIFY(!c.insertPreview());
    QCOMPARE(s.state->trimTool(), TrimTool::roll);
    s.state->escape();
    QCOMPARE(s.state->trimTool(), TrimTool::select);
    CHECK_CONSISTENT(s);
}

// The Q_OBJECT class is defined in a .cpp file, so the moc output has to be included here, after
// the class definition, for its meta-object code to be built.
CUTLOOM_TEST_MAIN(TestEditorNudge)
#include "tst_editor_nudge.moc"
