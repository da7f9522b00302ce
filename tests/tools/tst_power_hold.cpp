// Render hold on battery: the reading of /sys/class/power_supply (a fake root here) and the queue's
// hold following it.

#include "app/tools/job_queue.h"
#include "app/tools/power_hold.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QPromise>

using namespace cutloom;
using namespace cutloom::test;

// Each test builds a fake power supply folder in a temporary directory and checks either the
// reading taken from it or what a PowerHold does with that reading. The table-driven test calls
// readOnBatteryPower directly. The two hold tests attach a PowerHold to a real JobQueue, rewrite
// the folder's files and watch both the published signal and the queue's render hold. Polls take
// effect later, so expected changes are awaited, while a release by disabling is checked at once.
class TestPowerHold : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reading_data();
    void reading();
    void missingRootIsUnknown();
    void holdFollowsReadings();
    void disableReleasesAndStops();

private:
    void setSupplies(const TempDir& dir, const QString& adapterOnline, const QString& batteryStatus);
};

// An empty argument leaves that supply's folder out altogether, which is different from a supply
// that reports offline. With both empty the root exists but holds nothing, and the table expects 0
// for that.
void TestPowerHold::setSupplies(const TempDir& dir, const QString& adapterOnline, const QString& batteryStatus) {
    if (!adapterOnline.isEmpty()) {
        dir.writeFile("AC/type", "Mains\n");
        dir.writeFile("AC/online", adapterOnline.toUtf8() + "\n");
    }
    if (!batteryStatus.isEmpty()) {
        dir.writeFile("BAT0/type", "Battery\n");
        dir.writeFile("BAT0/status", batteryStatus.toUtf8() + "\n");
    }
}

void TestPowerHold::reading_data() {
    QTest::addColumn<QString>("adapter");  // "" none
    QTest::addColumn<QString>("battery");  // "" none
    QTest::addColumn<int>("expected");     // 1 battery, 0 mains, -1 unknown
    QTest::newRow("desktop without battery") << "" << "" << 0;
    QTest::newRow("desktop with adapter only") << "1" << "" << 0;
    QTest::newRow("laptop unplugged") << "0" << "Discharging" << 1;
    QTest::newRow("laptop charging") << "1" << "Charging" << 0;
    QTest::newRow("laptop full") << "1" << "Full" << 0;
    QTest::newRow("battery alone discharging") << "" << "Discharging" << 1;
    QTest::newRow("battery status unknown, no adapter") << "" << "Unknown" << -1;
    // Differs from the row above only in having an adapter: an offline "0" beside an unknown
    // battery status reads as mains, while no adapter at all gives no reading.
    QTest::newRow("battery status unknown, adapter offline") << "0" << "Unknown" << 0;
}

void TestPowerHold::reading() {
    QFETCH(QString, adapter);
    QFETCH(QString, battery);
    QFETCH(int, expected);
    TempDir dir;
    setSupplies(dir, adapter, battery);
    const auto r = readOnBatteryPower(dir.path());
    // Folds the optional into one comparable number: no value becomes -1, false 0 and true 1.
    QCOMPARE(r.has_value() ? int(*r) : -1, expected);
}

void TestPowerHold::missingRootIsUnknown() {
    TempDir dir;
    QVERIFY(!readOnBatteryPower(dir.filePath("absent")).has_value());
}

void TestPowerHold::holdFollowsReadings() {
    TempDir dir;
    setSupplies(dir, "0", "Discharging");
    JobQueue queue;
    // The job's future stays unfinished until the end of the test, so the render is still running
    // through each change of the hold.
    auto running = std::make_shared<QPromise<void>>();
    PauseSignalPtr signal;
    queue.enqueue(JobKind::render, "r", "p", [&](JobContext ctx) {
        signal = ctx.pauseSignal();
        running->start();
        return running->future();
    });
    PowerHold hold(&queue, dir.path());
    // Attached before enabling, so that the first publication is counted too.
    QSignalSpy spy(&hold, &PowerHold::published);
    hold.setEnabled(true);  // polls at once
    QVERIFY(waitUntil([&] { return spy.count() == 1; }));
    QVERIFY(queue.isRenderHeld());
    QCOMPARE(queue.snapshots().first().pause, std::optional<JobPause>(JobPause::hold));
    QVERIFY(signal->value());

    hold.pollNow();  // the same reading again: nothing published
    // A signal that must not come cannot be awaited, so a fixed time is given for a wrong one to
    // arrive.
    QTest::qWait(100);
    QCOMPARE(spy.count(), 1);

    // A render enqueued while held starts held.
    queue.enqueue(JobKind::render, "second", "p", [](JobContext) { return QtFuture::makeReadyFuture(); });
    dir.writeFile("AC/online", "1\n");
    dir.writeFile("BAT0/status", "Charging\n");
    hold.pollNow();
    QVERIFY(waitUntil([&] { return spy.count() == 2; }));
    QCOMPARE(spy.at(1).at(0).toBool(), false);
    QVERIFY(!queue.isRenderHeld());
    QVERIFY(!signal->value());

    // An unknown reading keeps the state.
    QDir(dir.filePath("AC")).removeRecursively();
    // With the adapter folder gone, this is the table's -1 case.
    dir.writeFile("BAT0/status", "Unknown\n");
    hold.pollNow();
    QTest::qWait(100);
    QCOMPARE(spy.count(), 2);
    running->finish();
}

void TestPowerHold::disableReleasesAndStops() {
    TempDir dir;
    setSupplies(dir, "0", "Discharging");
    JobQueue queue;
    // The short interval of 50 ms lets the 200 ms wait below span about four polls.
    PowerHold hold(&queue, dir.path(), 50);
    QSignalSpy spy(&hold, &PowerHold::published);
    hold.setEnabled(true);
    QVERIFY(waitUntil([&] { return queue.isRenderHeld(); }));
    hold.setEnabled(false);
    // Checked without waiting: the release has to happen within setEnabled(false) itself.
    QVERIFY(!queue.isRenderHeld());
    // Counted after disabling, so a publication made by the disabling itself does not matter.
    const int published = spy.count();
    QTest::qWait(200);  // several intervals: no polling while off
    QCOMPARE(spy.count(), published);
    QVERIFY(!queue.isRenderHeld());
    hold.setEnabled(true);  // polls at once again, and publishes the first reading again
    QVERIFY(waitUntil([&] { return queue.isRenderHeld(); }));
}

CUTLOOM_TEST_MAIN(TestPowerHold)
#include "tst_power_hold.moc"
