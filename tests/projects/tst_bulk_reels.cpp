// Planning several reels from typed clip lists: empty rows skipped but counted for the default
// titles, one error per bad line, the no-clips error, an unknown source number, validation against
// the sources with no length limit (errors stop a row, warnings do not), and what is acceptable.

#include "app/l10n/localizations.h"
#include "app/projects/bulk_reels.h"
#include "tests/support/test_environment.h"

using namespace cutloom;

namespace {

// Lengths in milliseconds: "a" runs ten minutes and "b" one. The rows rely on this, as 9:00
// (540000) still fits in "a" while 1:10 (70000) runs past the end of "b".
const QHash<QString, qint64> kDurations{{"a", 600000}, {"b", 60000}};
// Handed to the planner as its source of default titles. The number it receives is the start
// number plus the row's one-based position, so start 3 gives the first row "Reel 4".
QString title(qint64 n) { return QStringLiteral("Reel %1").arg(n); }

}  // namespace

class TestBulkReels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rows_data();
    void rows();
    void defaultTitlesKeepTheirNumbers();
    void segmentsOfAReel();
    void emptyPlanIsNotAcceptable();
};

void TestBulkReels::rows_data() {
    const auto en = lookupAppLocalizations(QStringLiteral("en"));
    QTest::addColumn<QString>("rowTitle");
    QTest::addColumn<QString>("text");
    // Holds the exact messages expected, except for the markers "past" and "short", which rows()
    // checks by fragments of the message instead.
    QTest::addColumn<QStringList>("errors");  // empty: the row becomes a reel
    QTest::newRow("hook and clip") << "" << "Hook 0:05 - 0:08\nClip 0:20 - 0:30" << QStringList{};
    QTest::newRow("only a title") << "My reel" << "  \n" << QStringList{en->reelHasNoClips()};
    QTest::newRow("two bad lines, one error each")
        << "" << "Hook 0:05 - 0:08\nsomething\n# note\n0:10 - 0:10"
        << QStringList{en->lineError(2, en->formatNotRecognizedExample()), en->lineError(4, en->endMustAfterStart())};
    QTest::newRow("unknown source") << "" << "@3 0:01 - 0:05" << QStringList{en->clipListUnknownSource(1, 3, 2)};
    QTest::newRow("past the source's end") << "" << "@2 0:50 - 1:10" << QStringList{"past"};
    // 1000 to 1200 ms makes a clip of 200 ms, below the minimum of 300.
    QTest::newRow("shorter than 300 ms") << "" << "Clip 0:01 - 0:01.2" << QStringList{"short"};
    // Warnings only: no hook, two hooks, overlaps, and a long reel (no limit applies).
    QTest::newRow("warnings pass") << "" << "Hook 0:01 - 0:05\nHook 0:02 - 0:06\nClip 0:00 - 9:00" << QStringList{};
}

void TestBulkReels::rows() {
    QFETCH(QString, rowTitle);
    QFETCH(QString, text);
    QFETCH(QStringList, errors);
    const auto en = lookupAppLocalizations(QStringLiteral("en"));
    // Passing the catalogue to the planner is not enough: the clip-list reader takes its messages
    // from the process-wide one, and both must be English for the exact comparisons.
    setDefaultLocalizations(en);
    // The order of the id list gives the numbers, so "@1" is "a" and "@2" is "b". A line without a
    // number comes from the default, "a".
    const BulkReelPlan plan = planBulkReels({BulkReelInput{rowTitle, text}}, title, "a", kDurations, 0, {"a", "b"}, *en);
    if (errors.isEmpty()) {
        QVERIFY(plan.errors.empty());
        QCOMPARE(int(plan.reels.size()), 1);
        QVERIFY(plan.acceptable());
        return;
    }
    QVERIFY(plan.reels.empty());
    QVERIFY(!plan.acceptable());
    QCOMPARE(int(plan.errors.size()), 1);
    const QStringList got = plan.errors.at(0);
    if (errors == QStringList{"past"}) {
        QCOMPARE(got.size(), 1);
        QVERIFY2(got[0].contains("length") || got[0].contains("01:00"), qPrintable(got[0]));
    } else if (errors == QStringList{"short"}) {
        QCOMPARE(got.size(), 1);
        QVERIFY2(got[0].contains("0.3"), qPrintable(got[0]));
    } else {
        QCOMPARE(got, errors);
    }
}

void TestBulkReels::defaultTitlesKeepTheirNumbers() {
    const auto en = lookupAppLocalizations(QStringLiteral("en"));
    // With start 3 the four rows hold the numbers 4 to 7. A title of blanks with no clips counts
    // as an empty row, and a typed title is trimmed before use.
    const std::vector<BulkReelInput> rows{{"", "Clip 0:01 - 0:05"}, {"  ", ""}, {"", "Clip 0:06 - 0:09"}, {" Named ", "Clip 0:10 - 0:12"}};
    const BulkReelPlan plan = planBulkReels(rows, title, "a", kDurations, 3, {"a"}, *en);
    QVERIFY(plan.errors.empty());
    QCOMPARE(int(plan.reels.size()), 3);
    QCOMPARE(plan.reels[0].second, QString("Reel 4"));
    QCOMPARE(plan.reels[1].second, QString("Reel 6"));  // the empty row still took 5
    QCOMPARE(plan.reels[2].second, QString("Named"));
}

void TestBulkReels::segmentsOfAReel() {
    const auto en = lookupAppLocalizations(QStringLiteral("en"));
    const BulkReelPlan plan =
        planBulkReels({{"", "Hook 0:05 - 0:08 Opening\n@2 0:20 - 0:30"}}, title, "a", kDurations, 0, {"a", "b"}, *en);
    QCOMPARE(int(plan.reels.size()), 1);
    const auto& segments = plan.reels[0].first;
    QCOMPARE(int(segments.size()), 2);
    QCOMPARE(segments[0].type, SegmentType::hook);
    QCOMPARE(segments[0].assetId, QString("a"));
    QCOMPARE(segments[0].label, QString("Opening"));
    QCOMPARE(segments[1].assetId, QString("b"));
    QCOMPARE(segments[1].startMs, qint64(20000));
    // Ids are made during planning, so two segments of one reel must never share one.
    QVERIFY(segments[0].id != segments[1].id && !segments[0].id.isEmpty());
}

void TestBulkReels::emptyPlanIsNotAcceptable() {
    const auto en = lookupAppLocalizations(QStringLiteral("en"));
    // Blank rows are no errors, so acceptable() cannot go by the error list alone: it also needs
    // at least one reel.
    const BulkReelPlan plan = planBulkReels({{"", ""}, {" ", "\n"}}, title, "a", kDurations, 0, {"a"}, *en);
    QVERIFY(plan.errors.empty());
    QVERIFY(plan.reels.empty());
    QVERIFY(!plan.acceptable());
}

CUTLOOM_TEST_MAIN(TestBulkReels)
#include "tst_bulk_reels.moc"
