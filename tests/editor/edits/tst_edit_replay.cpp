// The edit replay of the fuzz target with fixed seeds: thousands of random operations through
// the controller's public edit API, every check after every step, then up to 100 undos and the
// redos back.

#include "fuzz/editor/edit_replay.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/test_environment.h"

#include <random>

using namespace cutloom;
using namespace cutloom::test;

class TestEditReplay : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void seeds_data();
    void seeds();
};

void TestEditReplay::seeds_data() {
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("length");
    for (quint32 seed = 1; seed <= 40; ++seed) {
        QTest::addRow("seed %u", seed) << seed << int(400 + (seed % 5) * 400);
    }
}

void TestEditReplay::seeds() {
    QFETCH(quint32, seed);
    QFETCH(int, length);
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    for (auto& b : bytes) b = std::uint8_t(random() & 0xFF);

    EditorFixture f;
    const EditorSnapshot start = replay::startingSnapshot();
    EditorController& c = f.open(start.draft(), start.document());
    const replay::ReplayOutcome outcome =
        replay::replayEdits(c, bytes.data(), bytes.size(), [&f](qint64 us) { f.advanceUs(us); });
    QVERIFY2(outcome.problems.isEmpty(), qPrintable(outcome.problems.join('\n')));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
    qInfo("%d operations, %d refused", outcome.operations, outcome.refusals);
    QVERIFY(outcome.operations > 50);
    // The run must have exercised both sides of the request rule.
    QVERIFY(outcome.refusals > 0);
    QVERIFY(outcome.refusals < outcome.operations);
}

CUTLOOM_TEST_MAIN(TestEditReplay)
#include "tst_edit_replay.moc"
