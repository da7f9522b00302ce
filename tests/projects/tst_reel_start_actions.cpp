// The ways a reel is started from the project screens, over a real database: the AI-clipping flow
// answered in its real mode dialog (AI suggestions for the source, an empty reel in the clipping
// workspace named after the reels present, the whole source as a video in the editor, or nothing),
// creating several planned reels in order with one notice (and stopping at a failure, keeping what
// was made), and exporting only the reels that have segments.

#include "app/ai/ai_suggest_dialog.h"
#include "app/projects/reel_start_actions.h"
#include "app/ui/app_navigator.h"
#include "tests/projects/clips_fixture.h"
#include "tests/support/test_environment.h"

#include <QLabel>

using namespace cutloom;
using namespace cutloom::test;

// Runs the three entry points startAiClipping, createReelsFromDrafts and exportProjectReels
// against a rig that holds a database, a container and a host widget. Each test first starts the
// rig with its sources and shows it, then calls the entry point and waits for the returned future.
// The clipping flow stays pending while its dialog is open, so those tests find the dialog and
// answer it before waiting. Results are read back from outside the flow: rows queried with SQL,
// the locations navigated to, the notice text and its error property, or the drafts a recorder
// received.
class TestReelStartActions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void aiClippingBranches_data();
    void aiClippingBranches();
    void untranscribedSourceOffersOnlyTheWholeSource();
    void plannedReelsAreCreatedInOrder();
    void aFailingPlannedReelStopsAndKeepsTheEarlierOnes();
    void exportOffersOnlyReelsWithSegments_data();
    void exportOffersOnlyReelsWithSegments();

private:
    // Built anew for each test function and each data row, so reels and locations from one row
    // cannot leak into the next row's counts.
    std::unique_ptr<ClipsRig> rig_;
};

void TestReelStartActions::init() { rig_ = std::make_unique<ClipsRig>(); }

void TestReelStartActions::cleanup() {
    // The rig is stopped while it is still whole and only then destroyed; the check covers a
    // cleanup with no rig.
    if (rig_) rig_->stop();
    rig_.reset();
}

void TestReelStartActions::aiClippingBranches_data() {
    // A choice of 0 or more is used directly as the index into the option cards, so these numbers
    // depend on the order of the cards in the dialog.
    QTest::addColumn<int>("option");  // -1: the dialog is closed without a choice
    QTest::addColumn<QString>("newKind");
    QTest::addColumn<QString>("newTitle");
    QTest::addColumn<QString>("location");  // "%1" stands for the new reel's id
    QTest::addColumn<bool>("suggestions");
    QTest::newRow("ai") << 0 << QString() << QString() << QString() << true;
    // The title is "Reel 4" because the test seeds three reels before the flow starts, and 3 + 1 =
    // 4.
    QTest::newRow("manual") << 1 << "reel" << "Reel 4" << "/projects/p/reels/%1?asset=b" << false;
    QTest::newRow("whole") << 2 << "video" << "Talk B" << "/projects/p/reels/%1/edit" << false;
    QTest::newRow("none") << -1 << QString() << QString() << QString() << false;
}

void TestReelStartActions::aiClippingBranches() {
    QFETCH(int, option);
    QFETCH(QString, newKind);
    QFETCH(QString, newTitle);
    QFETCH(QString, location);
    QFETCH(bool, suggestions);
    // Source b is given a length of 90000, different from a's 60000, so a clip over the wrong
    // source would show up in the segment check.
    rig_->start({{"a", 60000, true, {}}, {"b", 90000, true, {}}});
    QVERIFY(rig_->show());
    for (const char* title : {"One", "Two", "Three"}) rig_->seedReel(title, {segment("a", 0, 5000)});
    // The project page holds the reel list; the default title counts what it holds.
    QCOMPARE(rig_->summaries(3).size(), 3);
    // The ids are captured before the flow starts, because the seeded reels stay in the table and
    // the new one can only be told apart by not being in this set.
    const QSet<QString> before = [this] {
        QSet<QString> ids;
        for (const QStringList& row : rig_->fx.rows("SELECT id FROM reels")) ids.insert(row[0]);
        return ids;
    }();

    // The future must not be waited for yet: it finishes only after the dialog below has been
    // answered, and the test itself gives that answer.
    QFuture<void> flow = startAiClipping(&rig_->host->root, rig_->container(), rig_->asset("b"));
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialogWith<NextStepAction>()) != nullptr);
    QList<NextStepAction*> cards = optionCards(dialog);
    QCOMPARE(cards.size(), 3);
    if (option < 0) {
        QTest::keyClick(dialog, Qt::Key_Escape);
    } else {
        // The first two wait for the source's transcript.
        QTRY_VERIFY(cards[option]->isEnabledCard());
        QTest::mouseClick(cards[option], Qt::LeftButton);
    }

    if (suggestions) {
        // The suggestion dialog of the project, opened on the source.
        AiSuggestDialog* ai = nullptr;
        QTRY_VERIFY((ai = shownDialog<AiSuggestDialog>()) != nullptr);
        QCOMPARE(ai->state()->projectId(), QStringLiteral("p"));
        QTRY_COMPARE(ai->state()->selectedIds(), QSet<QString>{QStringLiteral("b")});
        // The flow spans the suggestion dialog too, so it is still pending here and finishes only
        // once that dialog is closed.
        QVERIFY(!flow.isFinished());
        ai->closeButton()->click();
    }
    QVERIFY(waitForFuture(flow));

    const QList<QStringList> rows = rig_->fx.rows("SELECT id, kind, title FROM reels ORDER BY rowid");
    QList<QStringList> added;
    for (const QStringList& row : rows) {
        if (!before.contains(row[0])) added.append(row);
    }
    // The "ai" and "none" rows must leave no trace: no reel is added and no navigation takes
    // place.
    if (newKind.isEmpty()) {
        QVERIFY(added.isEmpty());
        QVERIFY(rig_->locations().isEmpty());
        return;
    }
    QCOMPARE(added.size(), 1);
    const QString id = added[0][0];
    QCOMPARE(added[0][1], newKind);
    QCOMPARE(added[0][2], newTitle);
    // Comparing the whole list also proves that there was exactly one navigation. For "manual" and
    // an id of x the expected entry is /projects/p/reels/x?asset=b.
    QCOMPARE(rig_->locations(), QStringList{location.arg(id)});
    const QList<QStringList> segments =
        rig_->fx.rows("SELECT asset_id, type, start_ms, end_ms, label FROM reel_segments WHERE reel_id = '" + id + "'");
    if (newKind == QLatin1String("video")) {
        // One clip over the whole source.
        QCOMPARE(segments, (QList<QStringList>{{"b", "clip", "0", "90000", ""}}));
    } else {
        QVERIFY(segments.isEmpty());
    }
}

void TestReelStartActions::untranscribedSourceOffersOnlyTheWholeSource() {
    // With the third value false the source counts as not transcribed; the other tests pass true.
    rig_->start({{"a", 60000, false, {}}});
    QVERIFY(rig_->show());
    QFuture<void> flow = startAiClipping(&rig_->host->root, rig_->container(), rig_->asset("a"));
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialogWith<NextStepAction>()) != nullptr);
    const QList<NextStepAction*> cards = optionCards(dialog);
    QCOMPARE(cards.size(), 3);
    // Only the third card is waited for. The other two are read once after it is enabled, so they
    // are checked when the dialog has settled its options.
    QTRY_VERIFY(cards[2]->isEnabledCard());
    QVERIFY(!cards[0]->isEnabledCard());
    QVERIFY(!cards[1]->isEnabledCard());
    // A click on a disabled option answers nothing.
    QTest::mouseClick(cards[1], Qt::LeftButton);
    // Gives the event loop time to carry out a close that the click might have queued; without it
    // the visibility check could pass too early.
    QTest::qWait(50);
    QVERIFY(dialog->isVisible());
    QTest::mouseClick(cards[2], Qt::LeftButton);
    QVERIFY(waitForFuture(flow));
    QCOMPARE(rig_->fx.value("SELECT kind FROM reels"), QStringLiteral("video"));
}

void TestReelStartActions::plannedReelsAreCreatedInOrder() {
    rig_->start({{"a", 60000, true, {}}, {"b", 60000, true, {}}});
    QVERIFY(rig_->show());
    // The second and third plans differ only in having no segment list and an empty one. Both must
    // end as a reel with zero segments.
    const QList<PlannedReel> plan{
        {"First", std::vector<ReelSegment>{segment("a", 1000, 4000, SegmentType::hook), segment("b", 5000, 9000)}},
        {"Second", std::nullopt},
        {"Third", std::vector<ReelSegment>{}}};
    QVERIFY(waitForFuture(createReelsFromDrafts(&rig_->host->root, rig_->container(), "p", plan)));

    // The left join keeps reels without segments, and COUNT(s.id) skips the null row the join
    // makes for them, giving 0 where COUNT(*) would give 1.
    QCOMPARE(rig_->fx.rows("SELECT r.title, r.kind, r.aspect_ratio, COUNT(s.id) FROM reels r LEFT JOIN reel_segments s "
                           "ON s.reel_id = r.id GROUP BY r.id ORDER BY r.rowid"),
             (QList<QStringList>{{"First", "reel", "portrait9x16", "2"},
                                 {"Second", "reel", "portrait9x16", "0"},
                                 {"Third", "reel", "portrait9x16", "0"}}));
    // Ordering by position alone is enough, since only "First" has segments.
    QCOMPARE(rig_->fx.rows("SELECT asset_id, type, start_ms, end_ms FROM reel_segments ORDER BY position"),
             (QList<QStringList>{{"a", "hook", "1000", "4000"}, {"b", "clip", "5000", "9000"}}));
    QVERIFY(rig_->notice());
    QCOMPARE(rig_->notice()->text(), rig_->texts().reelsCreated(3));
    QVERIFY(!rig_->notice()->property("error").toBool());
}

void TestReelStartActions::aFailingPlannedReelStopsAndKeepsTheEarlierOnes() {
    rig_->start({{"a", 60000, true, {}}});
    QVERIFY(rig_->show());
    // The second reel names a source the project does not have: the database refuses it.
    const QList<PlannedReel> plan{{"Kept", std::vector<ReelSegment>{segment("a", 0, 3000)}},
                                  {"Refused", std::vector<ReelSegment>{segment("gone", 0, 3000)}},
                                  {"Never", std::nullopt}};
    QVERIFY(waitForFuture(createReelsFromDrafts(&rig_->host->root, rig_->container(), "p", plan)));
    // A single row also shows that the refused reel leaves no empty reel behind when its segment
    // is rejected, and that "Never" is not attempted afterwards.
    QCOMPARE(rig_->fx.rows("SELECT title FROM reels ORDER BY rowid"), (QList<QStringList>{{"Kept"}}));
    QVERIFY(rig_->notice());
    QVERIFY(rig_->notice()->property("error").toBool());
    QVERIFY(rig_->notice()->text() != rig_->texts().reelsCreated(3));
}

void TestReelStartActions::exportOffersOnlyReelsWithSegments_data() {
    QTest::addColumn<QList<bool>>("withSegments");
    QTest::addColumn<QStringList>("offered");
    // Entry i becomes the reel titled R(i + 1), so true, false, true leaves R1 and R3.
    QTest::newRow("some") << QList<bool>{true, false, true} << QStringList{"R1", "R3"};
    // With nothing to offer, the export is still opened once, with an empty list.
    QTest::newRow("none") << QList<bool>{false, false} << QStringList{};
}

void TestReelStartActions::exportOffersOnlyReelsWithSegments() {
    QFETCH(QList<bool>, withSegments);
    QFETCH(QStringList, offered);
    rig_->start({{"a", 60000, true, {}}});
    QVERIFY(rig_->show());
    RecordingExport exports;
    QList<ReelSummary> summaries;
    for (qsizetype i = 0; i < withSegments.size(); ++i) {
        const QString title = QStringLiteral("R%1").arg(i + 1);
        const ReelDraft draft = rig_->seedReel(title, withSegments[i] ? std::vector{segment("a", 0, 2000)}
                                                                       : std::vector<ReelSegment>{});
        // The summary says nothing about segments, so the export has to learn from the stored
        // reels which ones have any.
        summaries.append(ReelSummary{.id = draft.id, .title = title, .status = "draft"});
    }
    // A reel deleted after the list was read is left out.
    summaries.insert(1, ReelSummary{.id = "deleted-meanwhile", .title = "Gone", .status = "draft"});

    QVERIFY(waitForFuture(exportProjectReels(&rig_->host->root, rig_->container(), summaries)));
    QCOMPARE(exports.opened.size(), 1);
    QStringList titles;
    for (const ReelDraft& draft : exports.opened[0]) {
        titles << draft.title;
        QVERIFY(!draft.segments.empty());
    }
    // Compared as a list, so the offered reels must also keep the order of the summaries.
    QCOMPARE(titles, offered);
}

CUTLOOM_TEST_MAIN(TestReelStartActions)
#include "tst_reel_start_actions.moc"
