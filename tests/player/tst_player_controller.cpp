// The player controller over a fake engine with a manual clock: playlists of ranges and timed gaps,
// the gap clock through pause and resume, ranges, seeks, frame steps, load errors, an item started
// while another plays (over an engine that answers late), and dispose with steps still pending.

#include "app/player/player_controller.h"
#include "tests/support/fake_media_player.h"
#include "tests/support/future_wait.h"
#include "tests/support/test_environment.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

using namespace cutloom;
using namespace cutloom::test;

Q_DECLARE_METATYPE(std::optional<qsizetype>)

namespace {

// An engine whose seeks and speed changes are answered only when the test says so, as mpv answers
// them a while after they were sent (a seek once it has landed).
class SlowEngine : public FakeMediaPlayer {
public:
    bool holding = false;
    std::shared_ptr<QPromise<void>> seek;
    std::shared_ptr<QPromise<void>> speed;
    QFuture<void> seekSeconds(double seconds) override {
        const QFuture<void> taken = FakeMediaPlayer::seekSeconds(seconds);
        return holding ? held(seek) : taken;
    }
    QFuture<void> setSpeed(double value) override {
        const QFuture<void> taken = FakeMediaPlayer::setSpeed(value);
        return holding ? held(speed) : taken;
    }

private:
    static QFuture<void> held(std::shared_ptr<QPromise<void>>& slot) {
        slot = std::make_shared<QPromise<void>>();
        slot->start();
        return slot->future();
    }
};

}  // namespace

class TestPlayerController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void pureGapCountsOutAndEndsThePlaylist();
    void itemsPassOnAtTheirOutPointWithoutReloading();
    void sequenceStartsInsideAGap_data();
    void sequenceStartsInsideAGap();
    void pauseInAGapKeepsThePlaceReached();
    void emptyPlaylistChangesNothing();
    void rangePausesOnceAtItsEnd();
    void stopResetsTheRateAndKeepsTheFile();
    void seeks_data();
    void seeks();
    void frameSteps_data();
    void frameSteps();
    void loadErrorEndsTheWaitAndIsPublished();
    void anItemStartedWhilePlayingIsReachedWhole();
    void disposeStopsPendingSteps();

private:
    // Moves the manual clock and lets the gap ticker see it.
    void advance(qint64 ms);
    qint64 now_ = 0;
    FakeMediaPlayer* engine_ = nullptr;
    std::unique_ptr<PlayerController> player_;
};

void TestPlayerController::init() {
    now_ = 0;
    auto engine = std::make_unique<FakeMediaPlayer>();
    engine_ = engine.get();
    player_ = std::make_unique<PlayerController>(std::move(engine), [this] { return now_; });
}

void TestPlayerController::cleanup() {
    player_.reset();
    engine_ = nullptr;
}

void TestPlayerController::advance(qint64 ms) {
    now_ += ms;
    // The gap ticker reads the clock when it fires: wait for its next tick after the move (or for
    // its end, when that tick counted the gap out). A fixed wait is not enough on a loaded machine,
    // where the tick can come after it. Without a running ticker nothing counts; events still run.
    QPointer<QTimer> ticker;
    for (QTimer* timer : player_->findChildren<QTimer*>()) {
        if (timer->isActive() && timer->interval() == PlayerController::kGapTickMs) ticker = timer;
    }
    if (!ticker) {
        QTest::qWait(2 * PlayerController::kGapTickMs + 10);
        return;
    }
    QSignalSpy ticked(ticker.data(), &QTimer::timeout);
    if (!QTest::qWaitFor([&] { return !ticker || !ticked.isEmpty(); }, 5000)) QFAIL("the gap ticker did not fire");
}

void TestPlayerController::pureGapCountsOutAndEndsThePlaylist() {
    QSignalSpy gapValues(player_.get(), &PlayerController::gapClockChanged);
    await(player_->playSequence({PlaylistItem{"", 0, 0, 1.0, 5000}}));
    QCOMPARE(player_->index(), std::optional<qsizetype>(0));
    QVERIFY(player_->playing());
    QCOMPARE(player_->gapClock(), std::optional<qint64>(0));
    QVERIFY(!engine_->log.join(',').contains("open"));
    for (int step = 1; step <= 3; ++step) {
        advance(33);
        QCOMPARE(player_->gapClock(), std::optional<qint64>(33 * step));
    }
    advance(4999 - 99);
    QCOMPARE(player_->gapClock(), std::optional<qint64>(4999));
    advance(1);
    QCOMPARE(player_->index(), std::nullopt);
    QCOMPARE(player_->gapClock(), std::nullopt);
    QVERIFY(engine_->paused);
    QVERIFY(player_->playlist() == std::nullopt);
    // Not playing once the engine reports the pause: no ticker is left to keep it playing.
    QTRY_VERIFY(!player_->playing());
    for (const QList<QVariant>& value : gapValues) {
        const auto ms = value.first().value<std::optional<qint64>>();
        QVERIFY(!ms || *ms < 5000);
    }
}

void TestPlayerController::itemsPassOnAtTheirOutPointWithoutReloading() {
    const QList<PlaylistItem> items{{"a.mp4", 0, 1000, 1.0, 0}, {"a.mp4", 2000, 2000, 1.5, 2000}, {"b.mp4", 500, 900, 1.0, 0}};
    await(player_->playSequence(items));
    QCOMPARE(engine_->takeLog(), QStringList({"open a.mp4", "seek 0.000", "speed 1.000", "pause no"}));
    QCOMPARE(player_->outPoint(), std::optional<qint64>(1000));

    engine_->reportPosition(999);
    QCOMPARE(player_->index(), std::optional<qsizetype>(0));
    engine_->reportPosition(1000);
    // The same file again: a seek, no second open.
    QTRY_COMPARE(player_->index(), std::optional<qsizetype>(1));
    QTRY_COMPARE(engine_->log, QStringList({"seek 2.000", "speed 1.500", "pause no"}));
    engine_->takeLog();
    // Its in point is its out point: one frame, then its 2000 ms gap.
    engine_->reportPosition(2000);
    QCOMPARE(player_->gapClock(), std::optional<qint64>(0));
    QVERIFY(engine_->paused);
    QVERIFY(player_->playing());
    advance(1999);
    QCOMPARE(player_->index(), std::optional<qsizetype>(1));
    advance(1);
    QTRY_COMPARE(player_->index(), std::optional<qsizetype>(2));
    QTRY_VERIFY(engine_->log.contains("open b.mp4"));
    QTRY_VERIFY(engine_->log.contains("seek 0.500"));
    QCOMPARE(player_->gapClock(), std::nullopt);
    // Past the last item: idle, paused, nothing queued.
    engine_->takeLog();
    engine_->reportPosition(900);
    QTRY_COMPARE(player_->index(), std::nullopt);
    QCOMPARE(engine_->takeLog(), QStringList({"pause yes"}));
    engine_->reportPosition(950);
    QVERIFY(engine_->takeLog().isEmpty());
}

void TestPlayerController::sequenceStartsInsideAGap_data() {
    QTest::addColumn<bool>("autoplay");
    QTest::newRow("autoplay") << true;
    QTest::newRow("paused") << false;
}

void TestPlayerController::sequenceStartsInsideAGap() {
    QFETCH(bool, autoplay);
    const QList<PlaylistItem> items{{"a.mp4", 0, 1000, 1.0, 0}, {"a.mp4", 3000, 4000, 1.0, 2000}, {"a.mp4", 5000, 6000, 1.0, 0}};
    await(player_->playSequence(items, {.startIndex = 1, .autoplay = autoplay, .offsetMs = 250, .gapOffsetMs = 700}));
    QVERIFY(engine_->log.contains("seek 3.250"));
    QVERIFY(engine_->paused);
    QCOMPARE(player_->outPoint(), std::nullopt);
    QCOMPARE(player_->gapClock(), std::optional<qint64>(700));
    QCOMPARE(player_->playing(), autoplay);
    if (!autoplay) {
        advance(500);
        QCOMPARE(player_->gapClock(), std::optional<qint64>(700));  // nothing counts until play
        await(player_->play());
        QVERIFY(player_->playing());
    }
    advance(500);
    QCOMPARE(player_->gapClock(), std::optional<qint64>(1200));
    advance(800);
    QTRY_COMPARE(player_->index(), std::optional<qsizetype>(2));
}

void TestPlayerController::pauseInAGapKeepsThePlaceReached() {
    await(player_->playSequence({{"a.mp4", 0, 1000, 1.0, 3000}, {"b.mp4", 0, 1000, 1.0, 0}}));
    engine_->reportPosition(1000);
    advance(1200);
    QCOMPARE(player_->gapClock(), std::optional<qint64>(1200));
    await(player_->pause());
    QVERIFY(!player_->playing());
    advance(10000);  // paused time does not count
    QCOMPARE(player_->gapClock(), std::optional<qint64>(1200));
    await(player_->play());
    QVERIFY(player_->playing());
    advance(1000);
    QCOMPARE(player_->gapClock(), std::optional<qint64>(2200));
    QCOMPARE(player_->index(), std::optional<qsizetype>(0));
    advance(800);  // 3000 in total
    QTRY_COMPARE(player_->index(), std::optional<qsizetype>(1));
    QTRY_VERIFY(engine_->log.contains("open b.mp4"));
}

void TestPlayerController::emptyPlaylistChangesNothing() {
    const QList<PlaylistItem> items{{"a.mp4", 0, 1000, 1.0, 0}};
    await(player_->playSequence(items));
    engine_->takeLog();
    await(player_->playSequence({}));
    QCOMPARE(player_->playlist(), std::optional<QList<PlaylistItem>>(items));
    QCOMPARE(player_->index(), std::optional<qsizetype>(0));
    QVERIFY(engine_->takeLog().isEmpty());
}

void TestPlayerController::rangePausesOnceAtItsEnd() {
    await(player_->openSource("a.mp4"));
    engine_->takeLog();
    await(player_->playRange(1000, 3000));
    QCOMPARE(engine_->takeLog(), QStringList({"seek 1.000", "pause no"}));
    QCOMPARE(player_->playlist(), std::nullopt);
    engine_->reportPosition(2990);
    QVERIFY(engine_->takeLog().isEmpty());
    engine_->reportPosition(3010);
    QCOMPARE(engine_->takeLog(), QStringList({"pause yes"}));
    engine_->reportPosition(3040);
    QVERIFY(engine_->takeLog().isEmpty());
    QCOMPARE(player_->position(), 3040);
}

void TestPlayerController::stopResetsTheRateAndKeepsTheFile() {
    await(player_->playSequence({{"a.mp4", 0, 9000, 2.0, 0}}));
    engine_->reportPosition(1500);
    await(player_->stop());
    QCOMPARE(engine_->speed, 1.0);
    QVERIFY(engine_->paused);
    QCOMPARE(player_->index(), std::nullopt);
    QCOMPARE(player_->outPoint(), std::nullopt);
    QCOMPARE(player_->openPath(), std::optional<QString>("a.mp4"));
    engine_->takeLog();
    await(player_->play());
    QCOMPARE(engine_->takeLog(), QStringList({"pause no"}));  // the same file, from where it stopped
}

void TestPlayerController::seeks_data() {
    QTest::addColumn<qint64>("target");
    QTest::addColumn<qint64>("published");
    QTest::addColumn<QString>("command");
    QTest::newRow("negative") << qint64(-250) << qint64(0) << "seek 0.000";
    QTest::newRow("inside") << qint64(1500) << qint64(1500) << "seek 1.500";
}

void TestPlayerController::seeks() {
    QFETCH(qint64, target);
    QFETCH(qint64, published);
    QFETCH(QString, command);
    QSignalSpy moved(player_.get(), &PlayerController::positionChanged);
    const QFuture<void> seek = player_->seekMs(target);
    // Published before the engine reports anything.
    QCOMPARE(player_->position(), published);
    await(seek);
    QCOMPARE(engine_->takeLog(), QStringList({command}));
}

void TestPlayerController::frameSteps_data() {
    QTest::addColumn<double>("fps");
    QTest::addColumn<int>("frames");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("-1 at 25") << 25.0 << -1 << qint64(960);
    QTest::newRow("-1 at 30") << 30.0 << -1 << qint64(967);
    QTest::newRow("+1 at 30") << 30.0 << 1 << qint64(1033);
    QTest::newRow("+1 at 24 rounds up") << 24.0 << 1 << qint64(1042);
    QTest::newRow("+3 at 16 (half, away from zero)") << 16.0 << 3 << qint64(1188);
    QTest::newRow("-3 at 16 (half, away from zero)") << 16.0 << -3 << qint64(812);
    QTest::newRow("no rate: 30") << 0.0 << 1 << qint64(1033);
}

void TestPlayerController::frameSteps() {
    QFETCH(double, fps);
    QFETCH(int, frames);
    QFETCH(qint64, expected);
    player_->setFrameRate(fps);
    await(player_->seekMs(1000));
    engine_->takeLog();
    await(player_->stepFrames(frames));
    QCOMPARE(player_->position(), expected);
    QCOMPARE(engine_->takeLog(), QStringList({"pause yes", "seek " + QString::number(expected / 1000.0, 'f', 3)}));
}

void TestPlayerController::loadErrorEndsTheWaitAndIsPublished() {
    engine_->unreadable << "broken.mp4";
    QSignalSpy failed(player_.get(), &PlayerController::loadFailed);
    const QFuture<void> open = player_->openSource("broken.mp4", 400);
    // Far sooner than the five seconds a silent file would take.
    QVERIFY(waitForFuture(open, 1000));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(0).toString(), QString("broken.mp4"));
    QVERIFY(player_->loadError()->contains("unrecognized file format"));
    QVERIFY(engine_->log.contains("seek 0.400"));
    // The next file that opens clears it.
    await(player_->openSource("good.mp4"));
    QCOMPARE(player_->loadError(), std::nullopt);
}

void TestPlayerController::anItemStartedWhilePlayingIsReachedWhole() {
    auto owned = std::make_unique<SlowEngine>();
    SlowEngine* engine = owned.get();
    player_ = std::make_unique<PlayerController>(std::move(owned), [this] { return now_; });
    const QList<PlaylistItem> items{{"a.mp4", 0, 1000, 1.0, 0}, {"a.mp4", 5000, 8000, 1.0, 0}, {"a.mp4", 9000, 9500, 1.0, 0}};
    await(player_->playSequence(items));
    engine->reportPosition(500);
    QCOMPARE(player_->position(), qint64(500));

    engine->holding = true;
    const QFuture<void> started = player_->playItemAt(1);
    // On its way there the engine still reports where it was: the target stays what is shown.
    QCOMPARE(player_->position(), qint64(5000));
    engine->reportPosition(600);
    QCOMPARE(player_->position(), qint64(5000));
    QVERIFY(engine->seek);
    engine->seek->finish();
    QVERIFY(waitUntil([engine] { return engine->speed != nullptr; }, 2000));
    // There, before the item's rate is set: past the previous item's out point, it plays on.
    engine->reportPosition(5100);
    QCOMPARE(player_->position(), qint64(5100));
    QCOMPARE(player_->index(), std::optional<qsizetype>(1));
    engine->speed->finish();
    QVERIFY(waitForFuture(started, 2000));
    QCOMPARE(player_->outPoint(), std::optional<qint64>(8000));
    QCOMPARE(player_->index(), std::optional<qsizetype>(1));
}

void TestPlayerController::disposeStopsPendingSteps() {
    await(player_->playSequence({{"a.mp4", 0, 1000, 1.0, 2000}, {"b.mp4", 0, 1000, 1.0, 0}}));
    engine_->reportPosition(1000);  // the gap runs: a tick is pending
    QVERIFY(player_->gapClock());
    // An advance started by a report and left running when the owner disposes.
    engine_->takeLog();
    await(player_->dispose());
    QCOMPARE(engine_->takeLog(), QStringList({"destroy"}));
    advance(5000);
    engine_->reportPosition(5000);
    await(player_->play());
    await(player_->seekMs(10));
    await(player_->playSequence({{"c.mp4", 0, 100, 1.0, 0}}));
    QTest::qWait(50);
    QVERIFY2(engine_->log.isEmpty(), qPrintable(engine_->log.join(", ")));
    QCOMPARE(player_->player(), nullptr);
    QCOMPARE(player_->videoOutput(), nullptr);
}

CUTLOOM_TEST_MAIN(TestPlayerController)
#include "tst_player_controller.moc"
