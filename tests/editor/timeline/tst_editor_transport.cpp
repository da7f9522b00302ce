// The editor preview's transport over a controller on a real temporary database and a fake media
// engine: which playlist item and offset a seek starts (transition overlaps, a leading gap, the held
// last frame), skimming (newest request wins, nothing while playing, back to the playhead), the
// J/K/L shuttle's rates, positions and ends, the tick skipped while a seek runs, loop toggling, the
// play key near the end and frame steps.

#include "app/editor/timeline/editor_screen_state.h"
#include "app/editor/timeline/editor_transport.h"
#include "tests/editor/edits/cut_builders.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/fake_media_player.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

namespace {

// The screen state over a fixture controller and a fake engine; the shuttle's clock is the
// test's `now`.
struct Transport {
    // Declared before the state, so it is destroyed after it: the state is handed a pointer to the
    // controller that this fixture opens.
    EditorFixture fixture;
    // Not owned. The player inside the state owns the engine, so this pointer is good only as long
    // as that player lives.
    FakeMediaPlayer* engine = nullptr;
    // In milliseconds, and moved only by the tests. A tick's distance is therefore exact: the rate
    // times the amount added here.
    qint64 now = 1'000'000;
    std::unique_ptr<EditorScreenState> state;

    Transport() {
        state = std::make_unique<EditorScreenState>([](const QString&) {}, [] { return nullptr; });
        auto fake = std::make_unique<FakeMediaPlayer>();
        // The raw pointer has to be taken before the move below, which leaves the unique_ptr
        // empty.
        engine = fake.get();
        state->attachSession(nullptr, QStringLiteral("p1"), QStringLiteral("r1"),
                             std::make_unique<PlayerController>(std::move(fake)));
        state->setShuttleClock([this] { return now; });
        QHash<QString, MediaAsset> assets;
        // Both assets are registered up front, so a reel may use a1, a2 or both without further
        // setup.
        for (const char* id : {"a1", "a2"}) assets.insert(QString::fromLatin1(id), libraryAsset(QString::fromLatin1(id)));
        state->setAssets(assets);
    }
    // Gives the state its controller. Until a test calls this, the state has a player and assets
    // but nothing to edit, which the last test relies on.
    EditorController& open(ReelDraft draft, ReelDocument document = ReelDocument()) {
        EditorController& c = fixture.open(std::move(draft), std::move(document));
        state->setController(&c);
        return c;
    }
    // One piece of a1 [0, 10000]: a 10 s reel.
    EditorController& openTenSeconds() { return open(draftOf({piece(QStringLiteral("s1"), 0, 10000)})); }
    PlayerController& player() { return *state->player(); }
    // The engine reports a start or a pause later than the call that asked for it, so the flag is
    // polled. Returns false when it has not changed within 5 seconds.
    bool waitPlaying(bool playing) {
        return waitUntil([this, playing] { return player().playing() == playing; }, 5000);
    }
    // Keeps just the seek lines of the engine's log, in order. The log writes times in seconds
    // with three decimals, so 1234 ms reads "seek 1.234".
    QStringList seeks() const {
        QStringList out;
        for (const QString& line : engine->log) {
            if (line.startsWith(QStringLiteral("seek "))) out << line;
        }
        return out;
    }
};

// Starts from default adjustments and changes only what the callback sets, so a case names just
// the fields that matter to it.
SourceAdjustments adjusted(const std::function<void(SourceAdjustments&)>& change) {
    SourceAdjustments a;
    change(a);
    return a;
}

// The reels of the seek table.
std::pair<ReelDraft, ReelDocument> layout(const QString& name) {
    ReelDocument document;
    if (name == QLatin1String("transition")) {
        // s2 starts at 2000, under 400 ms of s1's end.
        document.sourceAdjustments = {{QStringLiteral("s2"), adjusted([](SourceAdjustments& a) {
                                           a.transition = TransitionType::fade;
                                           a.transitionMs = 400;
                                       })}};
        return {draftOf({piece(QStringLiteral("s1"), 0, 2400),
                         piece(QStringLiteral("s2"), 0, 3000, SegmentType::clip, QStringLiteral("a2"))}),
                document};
    }
    if (name == QLatin1String("leading gap")) {
        // The gap is keyed by the piece it precedes. Here s1 plays from 1000 to 4000 on the reel.
        document.gaps = {{QStringLiteral("s1"), 1000}};
        return {draftOf({piece(QStringLiteral("s1"), 0, 3000)}), document};
    }
    // 2500 ms of source and a 500 ms hold: 3000 ms on the reel.
    document.sourceAdjustments = {{QStringLiteral("s1"), adjusted([](SourceAdjustments& a) { a.holdMs = 500; })}};
    // Reached for "hold" and for any other name not matched above, so a misspelt row name would
    // silently get this reel.
    return {draftOf({piece(QStringLiteral("s1"), 0, 2500)}), document};
}

}  // namespace

class TestEditorTransport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void seekStartsTheRightItem_data();
    void seekStartsTheRightItem();
    void skimmingLoadsOnlyTheNewestPosition();
    void skimmingDoesNothingWhilePlaying();
    void endingSkimmingShowsThePlayheadAgain();
    void shuttleRates_data();
    void shuttleRates();
    void shuttlePositionWrapsAndClamps_data();
    void shuttlePositionWrapsAndClamps();
    void shuttleTicks_data();
    void shuttleTicks();
    void tickDuringASeekIsSkippedAndItsTimeKept();
    void toggleLoop_data();
    void toggleLoop();
    void playNearTheEnd_data();
    void playNearTheEnd();
    void frameSteps_data();
    void frameSteps();
    void withoutControllerNothingMoves();
};

void TestEditorTransport::seekStartsTheRightItem_data() {
    QTest::addColumn<QString>("reel");
    QTest::addColumn<qint64>("timeMs");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("position");  // in the open file; -1: not looked at
    QTest::addColumn<qint64>("gapClock");  // -1: none
    // 2500 lies 500 ms after s2's start at 2000, hence position 500 in the second file.
    QTest::newRow("past the overlap: second piece") << "transition" << qint64(2500) << 1 << "/m/a2" << qint64(500)
                                                    << qint64(-1);
    // At 2300 both pieces cover the time, and the first one keeps playing until its own end at
    // 2400.
    QTest::newRow("inside the overlap: first piece") << "transition" << qint64(2300) << 0 << "/m/a1" << qint64(2300)
                                                     << qint64(-1);
    // The gap is a playlist item of its own at index 0, with the following piece's file already
    // open. Its clock reads 1 at time 0, not 0.
    QTest::newRow("leading gap at 0") << "leading gap" << qint64(0) << 0 << "/m/a1" << qint64(-1) << qint64(1);
    QTest::newRow("leading gap at 500") << "leading gap" << qint64(500) << 0 << "/m/a1" << qint64(-1) << qint64(500);
    // Past the gap the piece is item 1, and its file position leaves the gap out: 1200 - 1000 =
    // 200.
    QTest::newRow("after the leading gap") << "leading gap" << qint64(1200) << 1 << "/m/a1" << qint64(200)
                                           << qint64(-1);
    // The source ends at 2500, so the file stays there while the gap clock counts the hold: 2800 -
    // 2500 = 300. The hold belongs to the piece's item, so the index stays 0.
    QTest::newRow("held last frame") << "hold" << qint64(2800) << 0 << "/m/a1" << qint64(2500) << qint64(300);
}

void TestEditorTransport::seekStartsTheRightItem() {
    QFETCH(QString, reel);
    QFETCH(qint64, timeMs);
    QFETCH(int, index);
    QFETCH(QString, path);
    QFETCH(qint64, position);
    QFETCH(qint64, gapClock);
    Transport t;
    auto [draft, document] = layout(reel);
    t.open(draft, document);
    // The second argument says whether to play afterwards; false must leave the player paused on
    // the new position, as the last check confirms.
    await(t.state->seekTo(timeMs, false));
    QCOMPARE(t.state->playheadMs(), timeMs);
    QCOMPARE(t.player().index(), std::optional<qsizetype>(index));
    QCOMPARE(t.player().openPath(), std::optional<QString>(path));
    if (position >= 0) QCOMPARE(t.player().position(), position);
    // A gap clock of -1 in the table means that none may be running, which is a stricter demand
    // than the -1 of the position column.
    QCOMPARE(t.player().gapClock(), gapClock < 0 ? std::nullopt : std::optional<qint64>(gapClock));
    QVERIFY(!t.player().playing());
}

void TestEditorTransport::skimmingLoadsOnlyTheNewestPosition() {
    Transport t;
    t.openTenSeconds();
    // The first load waits for the file to open; the requests made meanwhile replace each other.
    QFuture<void> skimming = t.state->scrubTo(1000);
    t.state->scrubTo(2000);
    t.state->scrubTo(3000);
    // Waiting for the first call's future is enough, because the loop behind it also serves the
    // requests that came in during the load.
    await(skimming);
    // 2000 is missing because 3000 had replaced it by the time the first load finished.
    QCOMPARE(t.seeks(), QStringList({QStringLiteral("seek 1.000"), QStringLiteral("seek 3.000")}));
    QCOMPARE(t.state->skimMs(), std::optional<qint64>(3000));
    // Skimming shows another frame but leaves the playhead alone, so there is a place to go back
    // to.
    QCOMPARE(t.state->playheadMs(), qint64(0));
    // Once the loop has ended, a new request loads at once.
    await(t.state->scrubTo(4000));
    QCOMPARE(t.seeks().last(), QStringLiteral("seek 4.000"));
}

void TestEditorTransport::skimmingDoesNothingWhilePlaying() {
    Transport t;
    t.openTenSeconds();
    await(t.state->seekTo(0, true));
    QVERIFY(t.waitPlaying(true));
    // Empties the log, so the check below sees only seeks caused by the skim request.
    t.engine->takeLog();
    await(t.state->scrubTo(1234));
    QCOMPARE(t.state->skimMs(), std::nullopt);
    QVERIFY(t.seeks().isEmpty());
}

void TestEditorTransport::endingSkimmingShowsThePlayheadAgain() {
    Transport t;
    t.openTenSeconds();
    await(t.state->seekTo(500, false));
    await(t.state->scrubTo(1234));
    QCOMPARE(t.seeks().last(), QStringLiteral("seek 1.234"));
    QCOMPARE(t.state->playheadMs(), qint64(500));
    await(t.state->scrubTo(std::nullopt));
    QCOMPARE(t.state->skimMs(), std::nullopt);
    // An empty request ends the skim and loads the playhead's frame, 500, in place of the skimmed
    // 1234.
    QCOMPARE(t.seeks().last(), QStringLiteral("seek 0.500"));
    QCOMPARE(t.state->playheadMs(), qint64(500));
    // Without a skim position, ending skimming loads nothing.
    t.engine->takeLog();
    await(t.state->scrubTo(std::nullopt));
    QVERIFY(t.seeks().isEmpty());
}

// One character per key press and one expected rate after each, so both columns must have the same
// length.
void TestEditorTransport::shuttleRates_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QList<int>>("rates");
    // Each press doubles the speed up to 8, where further presses change nothing.
    QTest::newRow("J from pause") << "JJJJJ" << QList<int>{-1, -2, -4, -8, -8};
    // Rate 1 is the player's normal playback, not the shuttle; the shuttle takes over from 2.
    QTest::newRow("L from pause, then while playing") << "LLLLL" << QList<int>{1, 2, 4, 8, 8};
    // From -2 the forward key goes straight to 1 and does not step back through -1.
    QTest::newRow("L during reverse plays normally") << "JJL" << QList<int>{-1, -2, 1};
    QTest::newRow("K stops the shuttle") << "JJK" << QList<int>{-1, -2, 0};
    QTest::newRow("K pauses normal playback") << "LK" << QList<int>{1, 0};
}

void TestEditorTransport::shuttleRates() {
    QFETCH(QString, keys);
    QFETCH(QList<int>, rates);
    Transport t;
    t.openTenSeconds();
    // The test's clock stands still from here on, so only the rates change and no shuttle runs
    // into an end of the reel.
    await(t.state->seekTo(5000, false));
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QChar key = keys.at(i);
        // Read again before each key, since the next rate depends on what is running now.
        const int current = t.state->currentShuttleRate();
        if (key == QLatin1Char('J')) {
            t.state->setShuttleRate(nextReverseShuttleRate(current));
        } else if (key == QLatin1Char('L')) {
            t.state->setShuttleRate(nextForwardShuttleRate(current));
        } else {
            // Stopping the shuttle does not pause normal playback, so the K key needs both calls
            // to cover either case.
            t.state->stopShuttle();
            t.player().pause();
        }
        const int wanted = rates.at(i);
        // Normal playback starts and a pause ends once the engine reports it.
        waitUntil([&t, wanted] { return t.state->currentShuttleRate() == wanted; }, 5000);
        QCOMPARE(t.state->currentShuttleRate(), wanted);
        // A running shuttle keeps the player paused; normal playback has no shuttle.
        QCOMPARE(t.state->shuttleRunning(), wanted != 0 && wanted != 1);
        // The two getters differ at normal speed: currentShuttleRate() gives 1 there, while
        // shuttleRate() gives 0.
        QCOMPARE(t.state->shuttleRate(), wanted == 1 ? 0 : wanted);
    }
}

// All rows assume a 10000 ms reel. The unclamped target is playhead + rate × elapsed; a range
// wraps it, and without one it is held within 0 to 10000.
void TestEditorTransport::shuttlePositionWrapsAndClamps_data() {
    QTest::addColumn<qint64>("playhead");
    QTest::addColumn<int>("rate");
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<qint64>("in");  // -1: no range
    QTest::addColumn<qint64>("out");
    QTest::addColumn<qint64>("expected");
    // 1900 + 2 × 100 = 2100, which is 100 past the out mark and so lands 100 after the in mark.
    QTest::newRow("forward past out wraps to in") << qint64(1900) << 2 << qint64(100) << qint64(1000) << qint64(2000)
                                                  << qint64(1100);
    // 1100 - 2 × 100 = 900, which is 100 before the in mark and so lands 100 before the out mark.
    QTest::newRow("backward past in wraps below out") << qint64(1100) << -2 << qint64(100) << qint64(1000)
                                                      << qint64(2000) << qint64(1900);
    QTest::newRow("inside the range") << qint64(1500) << 2 << qint64(100) << qint64(1000) << qint64(2000)
                                      << qint64(1700);
    // 1900 + 8 × 400 = 5100, or 4100 past the in mark. Four whole laps of 1000 drop out and 100
    // remains, so taking off a single lap would not be enough.
    QTest::newRow("more than one lap") << qint64(1900) << 8 << qint64(400) << qint64(1000) << qint64(2000)
                                       << qint64(1100);
    // 9000 + 8 × 200 = 10600, cut back to the reel's end.
    QTest::newRow("clamped at the end") << qint64(9000) << 8 << qint64(200) << qint64(-1) << qint64(-1)
                                        << qint64(10000);
    // 50 - 2 × 66 = -82, raised to 0.
    QTest::newRow("clamped at 0") << qint64(50) << -2 << qint64(66) << qint64(-1) << qint64(-1) << qint64(0);
    // With in equal to out there is no lap length to wrap by, so the range is ignored and the
    // result is that of the row without one.
    QTest::newRow("an empty range counts as none") << qint64(9000) << 8 << qint64(200) << qint64(2000)
                                                   << qint64(2000) << qint64(10000);
}

void TestEditorTransport::shuttlePositionWrapsAndClamps() {
    QFETCH(qint64, playhead);
    QFETCH(int, rate);
    QFETCH(qint64, elapsed);
    QFETCH(qint64, in);
    QFETCH(qint64, out);
    QFETCH(qint64, expected);
    const std::optional<std::pair<qint64, qint64>> range =
        in < 0 ? std::nullopt : std::optional<std::pair<qint64, qint64>>({in, out});
    // A plain function of its arguments, so this table needs neither the rig nor the event loop.
    QCOMPARE(shuttlePosition(playhead, rate, elapsed, 10000, range), expected);
}

// The same arithmetic as in the position table, now through the state: reaching an end of the reel
// also stops the shuttle, while wrapping inside a loop keeps it running.
void TestEditorTransport::shuttleTicks_data() {
    QTest::addColumn<qint64>("start");
    QTest::addColumn<int>("rate");
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<bool>("loop");  // with marks 1000/2000
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<bool>("stops");
    QTest::newRow("rate 8 reaches the end and stops") << qint64(9000) << 8 << qint64(200) << false << qint64(10000)
                                                      << true;
    QTest::newRow("rate -2 reaches 0 and stops") << qint64(50) << -2 << qint64(66) << false << qint64(0) << true;
    QTest::newRow("mid-reel it goes on") << qint64(5000) << 2 << qint64(100) << false << qint64(5200) << false;
    QTest::newRow("loop: forward past the out mark") << qint64(1900) << 2 << qint64(100) << true << qint64(1100)
                                                     << false;
    QTest::newRow("loop: backward past the in mark") << qint64(1100) << -2 << qint64(100) << true << qint64(1900)
                                                     << false;
}

void TestEditorTransport::shuttleTicks() {
    QFETCH(qint64, start);
    QFETCH(int, rate);
    QFETCH(qint64, elapsed);
    QFETCH(bool, loop);
    QFETCH(qint64, expected);
    QFETCH(bool, stops);
    Transport t;
    EditorController& c = t.openTenSeconds();
    if (loop) {
        c.setInMark(1000);
        c.setOutMark(2000);
        // Placed between the marks before the loop is switched on, so that toggling does not jump
        // to the in mark. The seek below then sets the real start.
        t.state->setPlayheadMs(1500);
        t.state->toggleLoop();
    }
    await(t.state->seekTo(start, false));
    t.state->setShuttleRate(rate);
    QVERIFY(t.state->shuttleRunning());
    // The clock moves only after the rate is set, because the tick counts the time since the
    // shuttle started.
    t.now += elapsed;
    t.state->shuttleTick();
    QCOMPARE(t.state->playheadMs(), expected);
    QCOMPARE(t.state->shuttleRunning(), !stops);
    QCOMPARE(t.state->shuttleRate(), stops ? 0 : rate);
    // The shuttle moves by seeking a paused player, so playback must not be running, whether the
    // shuttle stopped or went on.
    QVERIFY(!t.player().playing());
}

void TestEditorTransport::tickDuringASeekIsSkippedAndItsTimeKept() {
    Transport t;
    // Two pieces of 5000 ms from different files, so crossing 5000 on the reel forces another file
    // to open and keeps the seek busy for a while.
    t.open(draftOf({piece(QStringLiteral("s1"), 0, 5000),
                    piece(QStringLiteral("s2"), 0, 5000, SegmentType::clip, QStringLiteral("a2"))}));
    await(t.state->seekTo(4000, false));
    t.state->setShuttleRate(2);
    // 2 × 1000 ms takes the playhead from 4000 to 6000, which is inside the second piece.
    t.now += 1000;
    t.state->shuttleTick();
    // The seek into the second piece waits for its file to open.
    QCOMPARE(t.state->playheadMs(), qint64(6000));
    t.now += 100;
    t.state->shuttleTick();
    // The tick comes while that seek is still running, so it must not move the playhead; its 2 ×
    // 100 ms stay owed.
    QCOMPARE(t.state->playheadMs(), qint64(6000));
    // The first tick after the seek has ended applies the 100 ms of the skipped one.
    QVERIFY(waitUntil(
        [&t] {
            // The clock stands still during this polling, so however many ticks are skipped, the
            // one that takes effect moves by exactly the owed time.
            t.state->shuttleTick();
            return t.state->playheadMs() != 6000;
        },
        5000));
    // 6000 + 2 × 100. Had the skipped tick used up its time, the playhead would still be at 6000
    // and the wait would run out.
    QCOMPARE(t.state->playheadMs(), qint64(6200));
}

void TestEditorTransport::toggleLoop_data() {
    QTest::addColumn<bool>("startsOn");
    QTest::addColumn<qint64>("playhead");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("on after the out mark jumps to in") << false << qint64(2500) << qint64(1000);
    // The out mark itself counts as outside the range, so a playhead exactly on 2000 jumps as
    // well.
    QTest::newRow("on at the out mark jumps to in") << false << qint64(2000) << qint64(1000);
    QTest::newRow("on before the in mark jumps to in") << false << qint64(500) << qint64(1000);
    QTest::newRow("on inside the range stays") << false << qint64(1500) << qint64(1500);
    // The playhead lies outside the range here too, which shows that only switching the loop on
    // moves it.
    QTest::newRow("off never seeks") << true << qint64(2500) << qint64(2500);
}

void TestEditorTransport::toggleLoop() {
    QFETCH(bool, startsOn);
    QFETCH(qint64, playhead);
    QFETCH(qint64, expected);
    Transport t;
    EditorController& c = t.openTenSeconds();
    c.setInMark(1000);
    c.setOutMark(2000);
    if (startsOn) {
        // Switched on from inside the range, which causes no jump; the playhead of the row is set
        // afterwards.
        t.state->setPlayheadMs(1500);
        t.state->toggleLoop();
    }
    t.state->setPlayheadMs(playhead);
    // Created after the setup, so it counts only signals from the toggle under test.
    QSignalSpy changed(t.state.get(), &EditorScreenState::changed);
    t.state->toggleLoop();
    QCOMPARE(t.state->loopPlayback(), !startsOn);
    // At least one, not exactly one, since a jump to the in mark may report a change of its own.
    QVERIFY(changed.count() >= 1);
    QCOMPARE(t.state->playheadMs(), expected);
}

void TestEditorTransport::playNearTheEnd_data() {
    QTest::addColumn<qint64>("beforeEnd");
    QTest::addColumn<qint64>("playsFrom");
    // 9970 is so close to the end that the play key starts over. The two rows place the limit
    // somewhere between 30 and 60 ms before the end.
    QTest::newRow("30 ms before the end plays from 0") << qint64(30) << qint64(0);
    QTest::newRow("60 ms before the end plays on") << qint64(60) << qint64(9940);
}

void TestEditorTransport::playNearTheEnd() {
    QFETCH(qint64, beforeEnd);
    QFETCH(qint64, playsFrom);
    Transport t;
    t.openTenSeconds();
    await(t.state->seekTo(10000 - beforeEnd, false));
    // Drops the seek made by the setup above, so the log shows whether the play key itself caused
    // one.
    t.engine->takeLog();
    await(t.state->togglePlayback());
    QVERIFY(t.waitPlaying(true));
    QCOMPARE(t.state->playheadMs(), playsFrom);
    // Playing on resumes the loaded playlist without a new seek.
    QCOMPARE(t.seeks().isEmpty(), playsFrom != 0);
    // Space again pauses.
    await(t.state->togglePlayback());
    QVERIFY(t.waitPlaying(false));
}

void TestEditorTransport::frameSteps_data() {
    QTest::addColumn<qint64>("start");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("times");
    QTest::addColumn<qint64>("expected");
    // 50 - 33 = 17, the second step would fall below 0 and stops there, and the third stays at 0.
    QTest::newRow("three back from 50 stop at 0") << qint64(50) << -1 << 3 << qint64(0);
    // 9990 + 33 would be 10023, so the step ends at the reel's length.
    QTest::newRow("forward stops at the end") << qint64(9990) << 1 << 1 << qint64(10000);
    // Ten frames are rounded once as a whole: ten separate steps of 33 ms would give 1330, not
    // 1333.
    QTest::newRow("ten frames are 333 ms") << qint64(1000) << 10 << 1 << qint64(1333);
    QTest::newRow("one frame back is 33 ms") << qint64(1000) << -1 << 1 << qint64(967);
}

void TestEditorTransport::frameSteps() {
    QFETCH(qint64, start);
    QFETCH(int, frames);
    QFETCH(int, times);
    QFETCH(qint64, expected);
    Transport t;
    t.openTenSeconds();
    await(t.state->seekTo(start, false));
    // The steps are not awaited, so each must start from the playhead the previous one has just
    // set and not from the player's position.
    for (int i = 0; i < times; ++i) t.state->stepFrames(frames);
    QCOMPARE(t.state->playheadMs(), expected);
    // The playhead moves at once, but the player follows only when its seek is done, so its
    // position is polled until it has caught up with the last step.
    QVERIFY(waitUntil([&t, expected] { return t.player().position() == expected; }, 5000));
    QVERIFY(!t.player().playing());
}

void TestEditorTransport::withoutControllerNothingMoves() {
    Transport t;
    // No reel was opened, so the state has no controller. Even a seek that asks for playback must
    // complete quietly and leave the playhead at 0.
    await(t.state->seekTo(1200, true));
    t.state->stepFrames(5);
    t.state->setShuttleRate(-2);
    await(t.state->togglePlayback());
    await(t.state->scrubTo(800));
    QCOMPARE(t.state->playheadMs(), qint64(0));
    QVERIFY(!t.state->shuttleRunning());
    // The whole log is checked, not just the seeks: none of the calls above may have reached the
    // engine.
    QVERIFY(t.engine->log.isEmpty());
}

CUTLOOM_TEST_MAIN(TestEditorTransport)
#include "tst_editor_transport.moc"
