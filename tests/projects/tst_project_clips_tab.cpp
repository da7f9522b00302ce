// The clips tab over a real database: the empty view and its AI-clipping button by the project's
// sources, the export button, reel cards (icon, summary, the video, rendered and draft chips by the
// render file on disk), a tap opening the editor or the clipping workspace, and the reel menu:
// its entries, rename (an empty answer changes nothing, a rendered reel becomes a draft again),
// delete after a destructive question, duplicate showing the copy as a new card.

#include "app/core/timecode.h"
#include "app/projects/bulk_reel_row.h"
#include "app/projects/bulk_reels_dialog.h"
#include "app/projects/new_reel_dialog.h"
#include "app/projects/new_reel_mode_dialog.h"
#include "app/ui/action_prompt_card.h"
#include "app/projects/project_clips_tab.h"
#include "app/projects/reel_card.h"
#include "app/ui/async_content.h"
#include "app/ui/shared_controls.h"
#include "tests/projects/clips_fixture.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_environment.h"

#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

// Runs the clips tab of a project against a seeded database and checks both what is on screen and
// what the tables hold afterwards. A test starts the rig with its sources, seeds its reels, and in
// most cases puts up the tab through one helper that waits for the list to load; it then clicks,
// answers the dialogs that open, and reads back cards, rows, notices and recorded locations. The
// rig and the tab are shared fields, made anew around each test, and the rig has to be started
// before the tab is built. The metatype declared here lets a list of seeded sources be a data
// column.
Q_DECLARE_METATYPE(QList<cutloom::test::SeededSource>)

class TestProjectClipsTab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void emptyView_data();
    void emptyView();
    void listBuiltBeforeJoiningThePageTakesItsLanguage();
    void exportNeedsReelsAndTheDialog();
    void cardsShowTheReels_data();
    void cardsShowTheReels();
    void cardsShowThePlayedLength_data();
    void cardsShowThePlayedLength();
    void tapOpensTheReel();
    void menuEntries();
    void rename_data();
    void rename();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void duplicateShowsTheCopy();
    void aFailingEntryIsShown();
    void aiClippingButtonAsksAboutTheReadySource();
    void newClip_data();
    void newClip();
    void severalReelsByHand();
    void severalReelsByHandWithoutProbedSource();

private:
    // Returns null when the page or its data doesn't come up, because QVERIFY can't be used in a
    // function that returns a value; callers verify the pointer themselves.
    ProjectClipsTab* showTab();
    ReelCard* cardTitled(const QString& title) const;
    // Reads the seeded project "p" from the repository and dereferences the answer at once, so the
    // rig must have been started before this is called.
    Project project() { return *await(rig_->container().read(projectRepositoryProvider)->projectById("p")); }

    std::unique_ptr<ClipsRig> rig_;
    // A QPointer because the tab is also handed to the host: if it is destroyed from elsewhere
    // this turns null, and the delete in cleanup() then does nothing.
    QPointer<ProjectClipsTab> tab_;
};

// Makes the rig without starting it, since each test seeds other sources, and some another locale,
// through its own call to start().
void TestProjectClipsTab::init() { rig_ = std::make_unique<ClipsRig>(); }

// The order matters: the tab was built on the rig's container, so it goes before the rig is
// stopped and destroyed. The check on the rig covers a run in which init() did not get as far as
// making one.
void TestProjectClipsTab::cleanup() {
    delete tab_.data();
    if (rig_) rig_->stop();
    rig_.reset();
}

// Builds a new tab on every call and points tab_ at it, so a test that wants a second one deletes
// the first itself. The wait ends when the content reports its data state; the empty view counts
// as data too, so tests still poll for the view or the number of cards they expect.
ProjectClipsTab* TestProjectClipsTab::showTab() {
    tab_ = rig_->host->add(new ProjectClipsTab(rig_->container(), project()));
    rig_->host->root.resize(900, 700);
    if (!rig_->show()) return nullptr;
    if (!QTest::qWaitFor([this] { return tab_->content()->shown() == AsyncContent::Shown::data; })) return nullptr;
    return tab_;
}

// The list can be ready before the tab is put on its page (the render check answers at once); it
// is then worded again in the page's language when the tab joins it.
void TestProjectClipsTab::listBuiltBeforeJoiningThePageTakesItsLanguage() {
    rig_->start({});
    auto* tab = new ProjectClipsTab(rig_->container(), project());
    // Stored before the first check, so that cleanup() deletes the tab even if a check fails while
    // it has no parent yet.
    tab_ = tab;
    QVERIFY(QTest::qWaitFor([tab] { return tab->emptyView() != nullptr; }));
    // Off the page the title is the Indonesian one, which differs from the page's language;
    // without that difference the comparison after joining would prove nothing.
    QCOMPARE(tab->emptyView()->title(), lookupAppLocalizations(QStringLiteral("id"))->noReelsYet());
    rig_->host->add(tab);
    // Polled again rather than reusing the earlier pointer, because the empty view may be replaced
    // when the wording changes.
    QTRY_VERIFY(tab->emptyView());
    QCOMPARE(tab->emptyView()->title(), rig_->texts().noReelsYet());
}

// Compares with the title in the card's reel, not with the label on screen, and gives the first
// match or null. Tests use titles that differ within the project, and null lets a polling check
// wait for a card that is still to come.
ReelCard* TestProjectClipsTab::cardTitled(const QString& title) const {
    for (ReelCard* card : tab_->cards()) {
        if (card->reel().title == title) return card;
    }
    return nullptr;
}

// The rows spell out when a source is ready for AI clipping: it has a length above zero, and it
// has either a transcript or no sound to transcribe. A transcript alone is not enough, as the "not
// probed" row with length 0 shows.
void TestProjectClipsTab::emptyView_data() {
    QTest::addColumn<QList<SeededSource>>("sources");
    QTest::addColumn<QString>("noAudio");  // a source stored without sound
    QTest::addColumn<QString>("readyAsset");  // empty: no AI-clipping button
    QTest::newRow("no sources") << QList<SeededSource>{} << QString() << QString();
    QTest::newRow("transcribed") << QList<SeededSource>{{"a", 60000, true, {}}} << QString() << "a";
    QTest::newRow("not transcribed") << QList<SeededSource>{{"a", 60000, false, {}}} << QString() << QString();
    QTest::newRow("not probed") << QList<SeededSource>{{"a", 0, true, {}}} << QString() << QString();
    QTest::newRow("silent, no transcript") << QList<SeededSource>{{"a", 60000, false, {}}} << "a" << "a";
    QTest::newRow("first ready is the second")
        << QList<SeededSource>{{"a", 60000, false, {}}, {"b", 30000, true, {}}} << QString() << "b";
}

void TestProjectClipsTab::emptyView() {
    QFETCH(QList<SeededSource>, sources);
    QFETCH(QString, noAudio);
    QFETCH(QString, readyAsset);
    rig_->start(sources);
    for (const SeededSource& source : sources) {
        // Written for every source, so the sound flag comes from the row and not from what seeding
        // left: the source named in noAudio loses its sound and the others are stored with it.
        await(rig_->container().read(projectRepositoryProvider)
                  ->updateAsset(source.id, MediaAssetsCompanion{.hasAudio = source.id != noAudio}));
    }
    ProjectClipsTab* tab = showTab();
    QVERIFY(tab);
    QTRY_VERIFY(tab->emptyView());
    QCOMPARE(tab->emptyView()->title(), rig_->texts().noReelsYet());
    saveScreenshot(&rig_->host->root, QStringLiteral("clips_empty_") + QTest::currentDataTag(), QStringLiteral("en"));
    QVERIFY(tab->cards().isEmpty());
    QVERIFY(tab->newClipButton()->isEnabled());
    QVERIFY(tab->severalReelsButton()->isEnabled());
    if (readyAsset.isEmpty()) {
        // A button that should stay away can't be polled for, since the check would pass at once,
        // before the sources are read; hence a fixed wait.
        QTest::qWait(100);  // the sources have had time to arrive
        QVERIFY(!tab->aiClippingButton());
        QVERIFY(!tab->firstReadyAsset());
    } else {
        QTRY_VERIFY(tab->aiClippingButton());
        QCOMPARE(tab->aiClippingButton()->label(), rig_->texts().makeClips());
        // In the two-source row "a" has no transcript, so the search has to pass over it and give
        // "b".
        QCOMPARE(tab->firstReadyAsset()->id, readyAsset);
    }
}

// The button depends on two things, reels in the project and an export dialog being available, and
// the two halves of the test take away one each.
void TestProjectClipsTab::exportNeedsReelsAndTheDialog() {
    rig_->start({{"a", 60000, true, {}}});
    {
        // Stands in for the export dialog while it is in scope and keeps the list of reels from
        // each opening. The inner block exists to end its life before the second half.
        RecordingExport exports;
        ProjectClipsTab* tab = showTab();
        QVERIFY(tab);
        QTRY_VERIFY(tab->emptyView());
        QVERIFY(!tab->exportButton()->isEnabled());
        // A reel turns it on; its click offers the reels with segments.
        rig_->seedReel("With", {segment("a", 0, 4000)});
        // Has no segments, so it adds a card but not an export entry: two cards below, yet one
        // reel in the opened list.
        rig_->seedReel("Without");
        QTRY_COMPARE(tab->cards().size(), 2);
        QVERIFY(tab->exportButton()->isEnabled());
        tab->exportButton()->click();
        QTRY_COMPARE(exports.opened.size(), 1);
        QCOMPARE(exports.opened[0].size(), 1);
        QCOMPARE(exports.opened[0][0].title, QStringLiteral("With"));
        // The tab made while the recorder was there is removed inside the block, so the second
        // half starts from a tab that has not seen an export dialog.
        delete tab_.data();
    }
    // Without the export dialog of the publishing screens the button stays off.
    ProjectClipsTab* tab = showTab();
    QVERIFY(tab);
    QTRY_COMPARE(tab->cards().size(), 2);
    QVERIFY(!tab->exportButton()->isEnabled());
    // The card's own export entry follows the same condition as the button above the list,
    // although both reels are still there.
    QVERIFY(!tab->cards()[0]->menuAction("export")->isEnabled());
}

// The chip goes by the render file and not by the stored status alone: the "deleted" row is marked
// rendered in the database and still has to show as a draft.
void TestProjectClipsTab::cardsShowTheReels_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("render");  // "none", "file" (rendered, file there), "deleted" (rendered, file gone)
    QTest::addColumn<bool>("renderedChip");
    QTest::newRow("draft reel") << "reel" << "none" << false;
    QTest::newRow("rendered reel") << "reel" << "file" << true;
    QTest::newRow("rendered, file deleted") << "reel" << "deleted" << false;
    QTest::newRow("video") << "video" << "none" << false;
    QTest::newRow("rendered video") << "video" << "file" << true;
}

void TestProjectClipsTab::cardsShowTheReels() {
    QFETCH(QString, kind);
    QFETCH(QString, render);
    QFETCH(bool, renderedChip);
    rig_->start({{"a", 60000, true, {}}});
    const ReelKind reelKind = kind == "video" ? ReelKind::video : ReelKind::reel;
    // The two segments last 3500 and 72000 - 10000 = 62000 ms, which makes the 65500 ms expected
    // in the summary.
    const ReelDraft draft = rig_->seedReel("Hooked", {segment("a", 0, 3500, SegmentType::hook), segment("a", 10000, 72000)},
                                           reelKind);
    if (render != "none") {
        const QString file = rig_->fx.dir.filePath("renders/hooked.mp4");
        // Opening a file for writing doesn't create its folder, so the folder comes first.
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("mp4");
        out.close();
        await(rig_->reels()->markRendered(draft.id, file));
        // Removed after marking, which leaves a reel whose row says rendered but whose file is
        // gone. This has to happen before the tab is shown, so that the card finds the file
        // missing when it is first built.
        if (render == "deleted") QVERIFY(QFile::remove(file));
    }
    ProjectClipsTab* tab = showTab();
    QVERIFY(tab);
    QTRY_COMPARE(tab->cards().size(), 1);
    ReelCard* card = tab->cards()[0];
    QCOMPARE(card->titleLabel()->text(), QStringLiteral("Hooked"));
    QCOMPARE(card->summaryLabel()->text(), rig_->texts().segmentsSummary("9:16", 2, formatTimeLabel(65500, false)));
    QCOMPARE(card->iconName(), kind == "video" ? QStringLiteral("video_collection") : QStringLiteral("smart_display"));
    // Chips and the reveal button that don't apply are absent, not hidden, so their accessors give
    // null; the label is read only after that check.
    QCOMPARE(card->videoChip() != nullptr, kind == "video");
    if (card->videoChip()) QCOMPARE(card->videoChip()->label(), rig_->texts().video());
    QCOMPARE(card->rendered(), renderedChip);
    QCOMPARE(card->renderedChip() != nullptr, renderedChip);
    QCOMPARE(card->revealButton() != nullptr, renderedChip);
    // The draft and rendered chips exclude each other: exactly one of them exists on the card in
    // every row.
    QCOMPARE(card->draftChip() != nullptr, !renderedChip);
    if (renderedChip) {
        QCOMPARE(card->renderedChip()->label(), rig_->texts().renderedState());
        QVERIFY(card->revealButton()->isVisible());
    } else {
        QCOMPARE(card->draftChip()->label(), rig_->texts().draft());
    }
    // The faults are passed as the failure message too, so a failing run names the widgets
    // concerned and not just a false condition.
    QVERIFY2(layoutFaults(&rig_->host->root).isEmpty(), qPrintable(layoutFaults(&rig_->host->root).join('\n')));
    saveScreenshot(&rig_->host->root, QStringLiteral("clips_tab_") + QTest::currentDataTag(), QStringLiteral("en"));
}

// The expected length is 3500 + hold + 62000 / speed. At speed 2 that is 3500 + 31000 = 34500; at
// 0.5 with a 2000 ms hold it is 3500 + 2000 + 124000 = 129500.
void TestProjectClipsTab::cardsShowThePlayedLength_data() {
    QTest::addColumn<double>("speed");  // of the 62 s clip after the 3.5 s hook
    QTest::addColumn<qint64>("holdMs");  // of the hook
    QTest::addColumn<qint64>("shownMs");
    QTest::addColumn<QString>("locale");
    // The casts are needed: a data row checks the type of each value against its column when the
    // test runs, and a plain 0 would go in as an int.
    QTest::newRow("as cut") << 1.0 << qint64(0) << qint64(65500) << "en";
    QTest::newRow("clip at twice the speed") << 2.0 << qint64(0) << qint64(34500) << "en";
    QTest::newRow("clip at twice the speed, Arabic page") << 2.0 << qint64(0) << qint64(34500) << "ar";
    QTest::newRow("hook held") << 1.0 << qint64(1500) << qint64(67000) << "en";
    QTest::newRow("clip slowed, hook held") << 0.5 << qint64(2000) << qint64(129500) << "en";
}

// A reel's card gives its length as the reel plays and renders: after its speed changes and holds.
void TestProjectClipsTab::cardsShowThePlayedLength() {
    QFETCH(double, speed);
    QFETCH(qint64, holdMs);
    QFETCH(qint64, shownMs);
    QFETCH(QString, locale);
    rig_->start({{"a", 80000, true, {}}}, locale);
    const ReelDraft draft = rig_->seedReel("Paced", {segment("a", 0, 3500, SegmentType::hook), segment("a", 10000, 72000)});
    ReelDocument document;
    SourceAdjustments hook;
    hook.holdMs = holdMs;
    SourceAdjustments clip;
    clip.speed = speed;
    // Adjustments are keyed by segment id, so they use the ids the seeded draft came back with:
    // the first segment is the hook and gets the hold, the second is the clip and gets the speed.
    document.sourceAdjustments = {{draft.segments[0].id, hook}, {draft.segments[1].id, clip}};
    await(rig_->reels()->saveComposition(draft.id, document));
    ProjectClipsTab* tab = showTab();
    QVERIFY(tab);
    QTRY_COMPARE(tab->cards().size(), 1);
    // Polled, because the card may appear before its adjusted length is known. The text is built
    // with the page's own wording, which in the Arabic row is not English.
    QTRY_COMPARE(tab->cards()[0]->summaryLabel()->text(),
                 rig_->texts().segmentsSummary("9:16", 2, formatTimeLabel(shownMs, false)));
    saveScreenshot(&rig_->host->root, QStringLiteral("clips_tab_played_") + QTest::currentDataTag(), locale);
}

// The kind of the reel decides the target: a reel goes to its clipping page and a video straight
// to the editor.
void TestProjectClipsTab::tapOpensTheReel() {
    rig_->start({{"a", 60000, true, {}}});
    const ReelDraft reel = rig_->seedReel("Cut", {segment("a", 0, 3000)});
    const ReelDraft video = rig_->seedReel("Whole", {segment("a", 0, 60000)}, ReelKind::video);
    ProjectClipsTab* tab = showTab();
    QVERIFY(tab);
    QTRY_COMPARE(tab->cards().size(), 2);
    // Clicks the label inside the card, which shows that the children let the tap through; the
    // second click lands on the card itself.
    QTest::mouseClick(cardTitled("Cut")->titleLabel(), Qt::LeftButton);
    QTest::mouseClick(cardTitled("Whole"), Qt::LeftButton, {}, QPoint(30, 20));
    QCOMPARE(rig_->locations(), (QStringList{reelPath("p", reel.id), reelEditorPath("p", video.id)}));
}

// Comparing the whole list fixes the order of the entries as well as their wording, so a new entry
// has to be added here too.
void TestProjectClipsTab::menuEntries() {
    rig_->start({{"a", 60000, true, {}}});
    rig_->seedReel("Cut");
    ProjectClipsTab* tab = showTab();
    QVERIFY(tab);
    QTRY_COMPARE(tab->cards().size(), 1);
    ReelCard* card = tab->cards()[0];
    QStringList texts;
    for (QAction* action : card->menu()->actions()) texts << action->text();
    const AppLocalizations& t = rig_->texts();
    QCOMPARE(texts, (QStringList{t.exportEllipsis(), t.scheduleUpload(), t.renameAction(), t.duplicateAction(),
                                 t.deleteAction()}));
    // Export and scheduling wait for their dialogs; the others are there.
    QVERIFY(!card->menuAction("export")->isEnabled());
    for (const char* value : {"schedule", "rename", "duplicate", "delete"}) QVERIFY(card->menuAction(value)->isEnabled());
    // An entry that can't be used yet is greyed out and not removed: visibility and being enabled
    // are separate properties of an action.
    QVERIFY(card->menuAction("export")->isVisible() && card->menuAction("schedule")->isVisible());
    // A page that reads right to left opens a menu that does too, though the menu is a window.
    tab->setLayoutDirection(Qt::RightToLeft);
    // popup() returns at once, where exec() would block the test until the menu closed.
    card->menu()->popup(card->mapToGlobal(QPoint(10, 10)));
    QTRY_VERIFY(card->menu()->isVisible());
    QVERIFY(card->menu()->isRightToLeft());
    card->menu()->close();
}

// A null text takes the cancel button, while the empty and blank rows go through confirm, so the
// two ways of changing nothing are told apart. Those rows start from a rendered reel because a
// rename that did go through would show in the status as well.
void TestProjectClipsTab::rename_data() {
    QTest::addColumn<QString>("typed");  // null: cancelled
    QTest::addColumn<bool>("rendered");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("status");
    QTest::newRow("new title") << "Better" << false << "Better" << "draft";
    QTest::newRow("rendered becomes draft") << "Better" << true << "Better" << "draft";
    QTest::newRow("empty changes nothing") << "" << true << "Cut" << "rendered";
    QTest::newRow("blank changes nothing") << "   " << true << "Cut" << "rendered";
    QTest::newRow("cancelled") << QString() << true << "Cut" << "rendered";
}

void TestProjectClipsTab::rename() {
    QFETCH(QString, typed);
    QFETCH(bool, rendered);
    QFETCH(QString, title);
    QFETCH(QString, status);
    rig_->start({{"a", 60000, true, {}}});
    const ReelDraft reel = rig_->seedReel("Cut", {segment("a", 0, 3000)});
    // The file itself is not created: this test reads the status stored in the database, not the
    // chip on the card.
    if (rendered) await(rig_->reels()->markRendered(reel.id, rig_->fx.dir.filePath("cut.mp4")));
    ProjectClipsTab* tab = showTab();
    QVERIFY(tab);
    QTRY_COMPARE(tab->cards().size(), 1);
    // Called directly and not through the menu action, because the returned future tells when the
    // whole entry is done. It is still pending here, as the prompt has yet to be answered.
    QFuture<void> done = handleReelCardMenu(tab->cards()[0], tab, rig_->container(), "rename");
    QDialog* prompt = nullptr;
    QTRY_VERIFY((prompt = shownDialogWith<QLineEdit>()) != nullptr);
    auto* field = prompt->findChild<QLineEdit*>(QStringLiteral("promptField"));
    QCOMPARE(field->text(), QStringLiteral("Cut"));
    if (typed.isNull()) {
        prompt->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    } else {
        field->setText(typed);
        prompt->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
    }
    // The tables may be read only after this, since the write follows the confirm click
    // asynchronously.
    QVERIFY(waitForFuture(done));
    QCOMPARE(rig_->fx.rows("SELECT title, status FROM reels"), (QList<QStringList>{{title, status}}));
    // The segments stay as they were.
    QCOMPARE(rig_->fx.value("SELECT COUNT(*) FROM reel_segments"), QStringLiteral("1"));
    // The card follows the database a little later than the future finishes. The cards are fetched
    // anew on every poll, as the list may have rebuilt them.
    QTRY_COMPARE(tab->cards()[0]->reel().title, title);
}

void TestProjectClipsTab::deleteAsksFirst_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed") << true;
    QTest::newRow("cancelled") << false;
}

void TestProjectClipsTab::deleteAsksFirst() {
    QFETCH(bool, confirm);
    rig_->start({{"a", 60000, true, {}}});
    // Kept without segments, so that a count of 0 in reel_segments after the delete proves that
    // those of "Cut" went with it.
    rig_->seedReel("Keep");
    rig_->seedReel("Cut", {segment("a", 0, 3000)});
    ProjectClipsTab* tab = showTab();
    QVERIFY(tab);
    QTRY_COMPARE(tab->cards().size(), 2);
    QFuture<void> done = handleReelCardMenu(cardTitled("Cut"), tab, rig_->container(), "delete");
    QDialog* question = nullptr;
    QTRY_VERIFY((question = shownDialogWith<QPushButton>()) != nullptr);
    QCOMPARE(question->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), rig_->texts().deleteReel("Cut"));
    // Looked up by object name, so the test doesn't depend on the order of the buttons; the label
    // and the role are checked apart from that.
    auto* yes = question->findChild<QPushButton*>(QStringLiteral("confirmButton"));
    QCOMPARE(yes->text(), rig_->texts().deleteAction());
    QCOMPARE(yes->property("role").toString(), QStringLiteral("destructive"));
    (confirm ? yes : question->findChild<QPushButton*>(QStringLiteral("cancelButton")))->click();
    QVERIFY(waitForFuture(done));
    if (confirm) {
        QCOMPARE(rig_->fx.rows("SELECT title FROM reels"), (QList<QStringList>{{"Keep"}}));
        QCOMPARE(rig_->fx.value("SELECT COUNT(*) FROM reel_segments"), QStringLiteral("0"));
        QTRY_COMPARE(tab->cards().size(), 1);
    } else {
        QCOMPARE(rig_->fx.value("SELECT COUNT(*) FROM reels"), QStringLiteral("2"));
        // No polling here: the finished future and the row count above already show that nothing
        // was deleted, and the list has to be as it was.
        QCOMPARE(tab->cards().size(), 2);
    }
}

void TestProjectClipsTab::duplicateShowsTheCopy() {
    rig_->start({{"a", 60000, true, {}}});
    rig_->seedReel("Cut", {segment("a", 0, 3000), segment("a", 5000, 9000)});
    ProjectClipsTab* tab = showTab();
    QVERIFY(tab);
    QTRY_COMPARE(tab->cards().size(), 1);
    // Goes through the action of the menu, unlike the rename and delete tests, and so covers its
    // connection to the handler. There is no future to wait on, hence the poll for the new card.
    tab->cards()[0]->menuAction("duplicate")->trigger();
    QTRY_VERIFY(cardTitled("Cut (copy)"));
    QCOMPARE(tab->cards().size(), 2);
    // The count comes from the copy's own reel, so it shows that both segments were copied and not
    // just the title.
    QCOMPARE(cardTitled("Cut (copy)")->reel().segmentCount, 2);
}

void TestProjectClipsTab::aFailingEntryIsShown() {
    rig_->start({{"a", 60000, true, {}}});
    const ReelDraft reel = rig_->seedReel("Cut", {segment("a", 0, 3000)});
    ProjectClipsTab* tab = showTab();
    QVERIFY(tab);
    QTRY_COMPARE(tab->cards().size(), 1);
    // The reel goes while its card is still on screen: its copy fails, and says so.
    ReelCard* card = tab->cards()[0];
    // Deletes the row through a raw connection to the database file and not through the
    // repository, so the card keeps an id that no longer exists.
    RawDb(rig_->fx.database->path()).exec("DELETE FROM reels WHERE id = '" + reel.id + "'");
    // The future still finishes when the copy fails: the error is turned into a notice on the page
    // instead of being left to the caller.
    QVERIFY(waitForFuture(handleReelCardMenu(card, tab, rig_->container(), "duplicate")));
    QVERIFY(rig_->notice());
    QVERIFY(rig_->notice()->property("error").toBool());
    QCOMPARE(rig_->notice()->text(), defaultLocalizations()->reelNotFound());
    // A failed copy leaves no partial row behind.
    QCOMPARE(rig_->fx.value("SELECT COUNT(*) FROM reels"), QStringLiteral("0"));
}

void TestProjectClipsTab::aiClippingButtonAsksAboutTheReadySource() {
    // Source "a" has a transcript but length 0, so the dialog has to ask about "b", the first one
    // that is ready.
    rig_->start({{"a", 0, true, {}}, {"b", 30000, true, {}}});
    ProjectClipsTab* tab = showTab();
    QVERIFY(tab);
    QTRY_VERIFY(tab->aiClippingButton());
    QTest::mouseClick(tab->aiClippingButton(), Qt::LeftButton);
    NewReelModeDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<NewReelModeDialog>()) != nullptr);
    QCOMPARE(dialog->asset().id, QStringLiteral("b"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(!shownDialog<NewReelModeDialog>());
    // Leaving the dialog with Escape ends the flow without going to another page.
    QVERIFY(rig_->locations().isEmpty());
}

// The kind decides the ending of the location: a video opens in the editor, under /edit, and a
// reel on its own page.
void TestProjectClipsTab::newClip_data() {
    QTest::addColumn<bool>("video");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("location");  // "%1" stands for the new reel's id
    QTest::newRow("reel, default title") << false << QString() << "Reel 4" << "/projects/p/reels/%1";
    QTest::newRow("video, typed title") << true << "Intro" << "Intro" << "/projects/p/reels/%1/edit";
}

void TestProjectClipsTab::newClip() {
    QFETCH(bool, video);
    QFETCH(QString, typed);
    QFETCH(QString, title);
    QFETCH(QString, location);
    rig_->start({{"a", 60000, true, {}}});
    // Three reels present make the suggested title "Reel 4", the count plus one.
    for (const char* name : {"One", "Two", "Three"}) rig_->seedReel(name);
    ProjectClipsTab* tab = showTab();
    QVERIFY(tab);
    QTRY_COMPARE(tab->cards().size(), 3);
    QTest::mouseClick(tab->newClipButton(), Qt::LeftButton);
    NewReelDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<NewReelDialog>()) != nullptr);
    // The suggestion counts the reels present.
    QCOMPARE(dialog->state().defaultTitle(), QStringLiteral("Reel 4"));
    if (video) dialog->chooseKind(ReelKind::video);
    if (!typed.isEmpty()) QTest::keyClicks(dialog->titleField(), typed);
    dialog->submitButton()->click();
    // Waits for the navigation, which needs the id of the new reel, so the row can be read from
    // the database right after it.
    QTRY_COMPARE(rig_->locations().size(), 1);
    // The highest rowid is the reel inserted last, which picks the new one out from the three
    // seeded before it.
    const QList<QStringList> added = rig_->fx.rows("SELECT id, title, kind FROM reels ORDER BY rowid DESC LIMIT 1");
    QCOMPARE(added[0][1], title);
    QCOMPARE(added[0][2], video ? QStringLiteral("video") : QStringLiteral("reel"));
    QCOMPARE(rig_->locations()[0], location.arg(added[0][0]));
    QTRY_COMPARE(tab->cards().size(), 4);
}

void TestProjectClipsTab::severalReelsByHand() {
    rig_->start({{"a", 0, true, {}}, {"b", 60000, true, {}}});
    rig_->seedReel("Earlier");
    ProjectClipsTab* tab = showTab();
    QVERIFY(tab);
    QTRY_COMPARE(tab->cards().size(), 1);
    QTest::mouseClick(tab->severalReelsButton(), Qt::LeftButton);
    // The flow has two dialogs: the first asks how to make the reels, and choosing by hand opens
    // the second with the rows to fill in.
    SeveralReelsChoiceDialog* choice = nullptr;
    QTRY_VERIFY((choice = shownDialog<SeveralReelsChoiceDialog>()) != nullptr);
    QTest::mouseClick(choice->byHandCard(), Qt::LeftButton);
    BulkReelsDialog* bulk = nullptr;
    QTRY_VERIFY((bulk = shownDialog<BulkReelsDialog>()) != nullptr);
    // Only the probed source is offered, and the new reels are numbered after the one present.
    QCOMPARE(bulk->state().sources().size(), 1);
    QCOMPARE(bulk->state().sources()[0].id, QStringLiteral("b"));
    // The start number is the count of reels present, not the next number: with 1 present, the
    // first row left without a title becomes "Reel 2".
    QCOMPARE(bulk->state().startNumber(), 1);
    // The first word gives the segment type and the times become milliseconds: 0:01 - 0:04 is
    // stored as 1000 to 4000. The title is left alone here so the numbered default is used, while
    // the second row types its own.
    QTest::keyClicks(bulk->rows()[0]->textField(), "Hook 0:01 - 0:04");
    QTest::keyClicks(bulk->rows()[1]->titleField(), "Second");
    QTest::keyClicks(bulk->rows()[1]->textField(), "Clip 0:10 - 0:20");
    bulk->createButton()->click();
    QTRY_COMPARE(tab->cards().size(), 3);
    // The inner join leaves out "Earlier", which has no segments, so the two new reels are the
    // whole result, in the order they were made.
    QCOMPARE(rig_->fx.rows("SELECT r.title, s.asset_id, s.type, s.start_ms, s.end_ms FROM reels r JOIN reel_segments s "
                           "ON s.reel_id = r.id ORDER BY r.rowid"),
             (QList<QStringList>{{"Reel 2", "b", "hook", "1000", "4000"}, {"Second", "b", "clip", "10000", "20000"}}));
    QTRY_VERIFY(rig_->notice());
    QCOMPARE(rig_->notice()->text(), rig_->texts().reelsCreated(2));
}

void TestProjectClipsTab::severalReelsByHandWithoutProbedSource() {
    rig_->start({{"a", 0, true, {}}});
    ProjectClipsTab* tab = showTab();
    QVERIFY(tab);
    QTRY_VERIFY(tab->severalReelsButton());
    // Started directly so that there is a future to wait on: when it finishes, the flow has ended
    // and the absence of the second dialog can be checked without a fixed delay.
    QFuture<void> flow = tab->startBulkReels(0, "p");
    SeveralReelsChoiceDialog* choice = nullptr;
    QTRY_VERIFY((choice = shownDialog<SeveralReelsChoiceDialog>()) != nullptr);
    QTest::mouseClick(choice->byHandCard(), Qt::LeftButton);
    QVERIFY(waitForFuture(flow));
    QVERIFY(rig_->notice());
    // The lack of a probed source is reported after the choice by hand, as an error notice in
    // place of the dialog with the rows.
    QCOMPARE(rig_->notice()->text(), rig_->texts().noMediaReadyYet());
    QVERIFY(rig_->notice()->property("error").toBool());
    QVERIFY(!shownDialog<BulkReelsDialog>());
    QCOMPARE(rig_->fx.value("SELECT COUNT(*) FROM reels"), QStringLiteral("0"));
}

// Supplies the program's main. The .moc include after it is needed because a class with Q_OBJECT
// declared in a .cpp file has its meta-object code compiled as part of that file.
CUTLOOM_TEST_MAIN(TestProjectClipsTab)
#include "tst_project_clips_tab.moc"
