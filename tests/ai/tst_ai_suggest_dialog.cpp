// The AI suggestion dialog offscreen over a real database, the real AI service against a local
// stand-in for Gemini, and a fake media player: the three views and their buttons, the source
// rows and the amber warning, proposals as cards (numbered source lines, preview over the list,
// save with its notice, dismiss down to the empty state), pick mode, cancel and closing during a
// run, and a right-to-left title row.

#include "app/ai/ai_source_asset_tile.h"
#include "app/ai/ai_suggest_dialog.h"
#include "app/player/player_controller.h"
#include "app/player/player_view.h"
#include "app/l10n/localizations.h"
#include "app/ai/reel_suggestion_card.h"
#include "app/ui/button_keys.h"
#include "app/ui/choice_dropdown.h"
#include "app/ui/shared_controls.h"
#include "tests/ai/suggest_fixture.h"
#include "tests/support/fake_media_player.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>

using namespace cutloom;
using namespace cutloom::test;

// Drives one dialog per test through simulated clicks and keys, then checks its widgets, its state
// object, the requests the local server counted and the rows in the database. Each test first sets
// up its sources with fx_->start(), then calls open(), which builds the dialog on the fixture's
// container, and waits until the source rows have loaded before touching them. Canned answers in
// fx_->answers decide which cards a run yields, and their delays keep a run in flight long enough
// to observe or interrupt it. The dialog deletes itself on close, so the tests that close it wait
// for dialog_ to turn null.
class TestAiSuggestDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once for the whole class, while init() and cleanup() run around every test function and
    // every data row.
    void initTestCase() { installReturnKeyActivation(); }
    void init();
    void cleanup();

    void parametersView();
    void warningForUntranscribedSelection();
    void runShowsTheCards();
    void previewShowsThePlayerOverTheList();
    void saveAndDismissFromTheCards();
    void pickModeHandsTheProposalOver_data();
    void pickModeHandsTheProposalOver();
    void cancelShowsTheParametersAtOnce();
    void closingDuringARunChangesNothing();
    void rightToLeftTitleRow();
    void transcriptLanguageChoiceInTheInterfaceLanguage_data();
    void transcriptLanguageChoiceInTheInterfaceLanguage();

private:
    // Needs fx_->start() first, because it dereferences the fixture's container. Returns null if a
    // window is not exposed in time, so callers check the result before using it.
    AiSuggestDialog* open(std::optional<QString> source = std::nullopt, AiSuggestPick pick = {},
                          const QString& locale = QStringLiteral("en"));
    void waitForSources(int count);
    void runToResults();
    // Finds the notice by its object name at each call; the result is null as long as the dialog
    // has no such label.
    QLabel* notice() const { return dialog_ ? dialog_->findChild<QLabel*>(QStringLiteral("snack")) : nullptr; }
    // Saves a picture of the dialog when CUTLOOM_SCREENSHOT_DIR names a folder.
    void shot(const QString& name) const {
        // With the variable unset nothing is written. Otherwise shot("results") saves
        // ai_suggest_results.png into the folder, which must already exist because saving does not
        // create it.
        const QString out = qEnvironmentVariable("CUTLOOM_SCREENSHOT_DIR");
        if (!out.isEmpty() && dialog_) dialog_->grab().save(out + QStringLiteral("/ai_suggest_%1.png").arg(name));
    }
    // Looks the texts up through the open dialog, so expected strings follow the locale given to
    // open(). It must not be called once the dialog has closed.
    const AppLocalizations& texts() const { return *AppLocalizations::of(dialog_.data()); }

    std::unique_ptr<SuggestFixture> fx_;
    std::unique_ptr<ViewHost> host_;
    // Turns null by itself when the dialog is deleted, whether by closing or by cleanup(). The raw
    // pointer from open() does not, so after a close only this one may be used.
    QPointer<AiSuggestDialog> dialog_;
    // Borrowed: the player controller handed to the dialog takes ownership of the player, so this
    // pointer is good only while they live.
    FakeMediaPlayer* fake_ = nullptr;
};

void TestAiSuggestDialog::init() { fx_ = std::make_unique<SuggestFixture>(); }

void TestAiSuggestDialog::cleanup() {
    // The dialog goes first, before its parent window in the host and before the fixture whose
    // container it was built on. If the test already closed it, the pointer is null and the delete
    // does nothing.
    delete dialog_.data();
    host_.reset();
    if (fx_) fx_->stop();
    fx_.reset();
}

AiSuggestDialog* TestAiSuggestDialog::open(std::optional<QString> source, AiSuggestPick pick, const QString& locale) {
    host_ = std::make_unique<ViewHost>(locale, 1000);
    host_->root.resize(1000, 800);
    host_->root.show();
    if (!QTest::qWaitForWindowExposed(&host_->root)) return nullptr;
    auto player = std::make_unique<FakeMediaPlayer>();
    // Taken before the move below, which leaves the unique_ptr empty.
    fake_ = player.get();
    dialog_ = new AiSuggestDialog(*fx_->container, "p", source, std::move(pick),
                                  std::make_unique<PlayerController>(std::move(player)), AiSuggestServices{},
                                  &host_->root);
    // Closing then destroys the dialog instead of just hiding it, and that is what the tests
    // observe through dialog_.
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    dialog_->open();
    if (!QTest::qWaitForWindowExposed(dialog_.data())) return nullptr;
    return dialog_.data();
}

void TestAiSuggestDialog::waitForSources(int count) {
    // The rows load after the dialog opens, so this polls until the count matches or the default
    // timeout fails the test.
    QTRY_COMPARE(int(dialog_->sourceTiles().size()), count);
}

void TestAiSuggestDialog::runToResults() {
    // A click on a disabled button would do nothing and the wait below would just time out, so the
    // enabled state is checked first. A failed check leaves only this helper, though the test is
    // still marked as failed.
    QVERIFY(dialog_->generateButton()->isEnabled());
    QTest::mouseClick(dialog_->generateButton(), Qt::LeftButton);
    QTRY_VERIFY(dialog_->resultsView()->isVisible());
}

void TestAiSuggestDialog::parametersView() {
    // Three sources go in but two rows are expected: "c", with 0 in its second field, is not
    // offered. Only "a" is both offered and transcribed, which makes it the preselected one.
    fx_->start({{"a", 60000, true, {}}, {"b", 60000, false, {}}, {"c", 0, true, {}}});
    AiSuggestDialog* dialog = open();
    QVERIFY(dialog);
    waitForSources(2);
    QVERIFY(dialog->isModal());
    QCOMPARE(dialog->contentArea()->size(), QSize(AiSuggestDialog::kContentWidth, AiSuggestDialog::kContentHeight));
    QCOMPARE(dialog->titleLabel()->text(), texts().makeReelsWithAI());
    QVERIFY(!dialog->spentLabel()->isVisible());
    QVERIFY(dialog->paramsView()->isVisible());
    // Numbered rows (two usable sources); the only transcribed source is chosen.
    QCOMPARE(dialog->sourceTiles()[0]->input().number, std::optional(1));
    QCOMPARE(dialog->sourceTiles()[1]->input().asset.id, QStringLiteral("b"));
    QVERIFY(dialog->sourceTiles()[0]->input().selected);
    QVERIFY(dialog->sourceTiles()[0]->input().transcribed);
    QVERIFY(!dialog->sourceTiles()[1]->input().selected);
    QVERIFY(!dialog->noSourcesLabel()->isVisible());
    // The step's buttons.
    QVERIFY(dialog->closeButton()->isVisible());
    QVERIFY(dialog->estimateButton()->isVisible() && dialog->estimateButton()->isEnabled());
    QVERIFY(dialog->generateButton()->isVisible() && dialog->generateButton()->isEnabled());
    QVERIFY(!dialog->cancelButton()->isVisible());
    QVERIFY(!dialog->runAgainButton()->isVisible());
    QVERIFY(!dialog->changeParametersButton()->isVisible());
    // The count slider stores the value; the label follows.
    QVERIFY(dialog->reelCountSlider()->isVisible());
    dialog->reelCountSlider()->setValue(7);
    // Moving the slider from code emits the same value change as dragging it, so state and label
    // must both be at 7 without any waiting.
    QCOMPARE(dialog->state()->reelCount(), 7);
    QCOMPARE(dialog->reelCountLabel()->text(), texts().reelsPerSource(7));
    // The estimate appears in the view.
    QTest::mouseClick(dialog->estimateButton(), Qt::LeftButton);
    QTRY_VERIFY(dialog->estimateLabel()->isVisible() && dialog->estimateLabel()->text().contains("$"));
    // Escape closes, as the close button does, and the dialog goes.
    QTest::keyClick(dialog, Qt::Key_Escape);
    // Deletion on close is deferred to the event loop, hence the wait. The local pointer dangles
    // from here on.
    QTRY_VERIFY(dialog_.isNull());
}

void TestAiSuggestDialog::warningForUntranscribedSelection() {
    fx_->start({{"a", 60000, true, {}}, {"b", 60000, false, {}}});
    AiSuggestDialog* dialog = open();
    QVERIFY(dialog);
    waitForSources(2);
    QVERIFY(dialog->sourceTiles()[0]->isVisible());
    QVERIFY(!dialog->warningLabel()->isVisible());
    // Checking the untranscribed source in its row: it is skipped, the run stays possible.
    dialog->sourceTiles()[1]->checkBox()->click();
    QTRY_VERIFY(dialog->sourceTiles()[1]->input().selected);
    QVERIFY(dialog->warningLabel()->isVisible());
    // One is the number of selected sources that would be skipped: "b" has no transcript, while
    // "a" is still selected and keeps the run possible.
    QCOMPARE(dialog->warningLabel()->text(), texts().untranscribedSourcesSkipped(1));
    QVERIFY(dialog->generateButton()->isEnabled());
    // Only the untranscribed one: nothing can run.
    dialog->sourceTiles()[0]->checkBox()->click();
    QTRY_VERIFY(!dialog->sourceTiles()[0]->input().selected);
    QCOMPARE(dialog->warningLabel()->text(), texts().noSelectedSourceTranscribed());
    QVERIFY(!dialog->generateButton()->isEnabled());
    QVERIFY(!dialog->estimateButton()->isEnabled());
    // The warning is drawn in amber.
    QLabel* warning = dialog->warningLabel();
    QImage image(warning->size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    warning->render(&image);
    bool amber = false;
    for (int y = 0; y < image.height() && !amber; ++y) {
        for (int x = 0; x < image.width() && !amber; ++x) amber = image.pixelColor(x, y) == QColor(0xFF, 0x9F, 0x0A);
    }
    QVERIFY(amber);
    shot("params_warning");
}

void TestAiSuggestDialog::runShowsTheCards() {
    fx_->start({{"a", 60000, true, {}}, {"b", 60000, true, {}}});
    HttpResponse slow = HttpResponse::json(reelAnswer(oneReel("Pertama")));
    // The delay holds the first source's answer back for 300 ms, so the running view and the "1 of
    // 2" progress can be seen before the run moves on.
    slow.delayMs = 300;
    fx_->answers = {slow, HttpResponse::json(reelAnswer(oneReel("Kedua")))};
    AiSuggestDialog* dialog = open();
    QVERIFY(dialog);
    waitForSources(2);
    // Both sources are transcribed, so the test selects them itself through the state rather than
    // counting on a preselection.
    dialog->state()->toggleSource("a", true);
    dialog->state()->toggleSource("b", true);
    QTest::mouseClick(dialog->generateButton(), Qt::LeftButton);
    // Running: the progress and only the cancel button.
    QTRY_VERIFY(dialog->runningView()->isVisible());
    QVERIFY(dialog->cancelButton()->isVisible());
    QVERIFY(!dialog->closeButton()->isVisible());
    QVERIFY(!dialog->generateButton()->isVisible());
    // Only the start of the label is compared, so more text may follow the source's progress.
    QTRY_VERIFY(dialog->progressLabel()->text().startsWith(texts().sourceProgress(1, 2, "Talk A")));
    QTRY_VERIFY(dialog->resultsView()->isVisible());
    QCOMPARE(dialog->cards().size(), 2);
    QVERIFY(dialog->cards()[1]->isVisible());
    QCOMPARE(dialog->cards()[0]->suggestion().title, QStringLiteral("Pertama"));
    // With two usable sources each card has to tell where it came from; with one source the label
    // is absent, as the preview test checks.
    QVERIFY(dialog->cards()[0]->sourceLabel());
    QCOMPARE(dialog->cards()[1]->suggestion().title, QStringLiteral("Kedua"));
    QVERIFY(!dialog->cards()[0]->picks());
    QVERIFY(!dialog->emptyView()->isVisible());
    QVERIFY(dialog->closeButton()->isVisible());
    QVERIFY(dialog->changeParametersButton()->isVisible());
    QVERIFY(dialog->runAgainButton()->isVisible());
    // The spent line appears with the run's cost.
    QVERIFY(dialog->spentLabel()->isVisible());
    QCOMPARE(dialog->spentLabel()->text(), texts().sessionCost(formatTokenDollars(dialog->state()->spent())));
    // Matches any amount whose first two decimals are zero, so a cost of a fraction of a cent
    // passes without fixing its exact digits.
    QVERIFY(dialog->spentLabel()->text().contains("$0.00"));
    shot("results");
    // Change parameters and back by running again.
    QTest::mouseClick(dialog->changeParametersButton(), Qt::LeftButton);
    QVERIFY(dialog->paramsView()->isVisible());
    QTest::mouseClick(dialog->generateButton(), Qt::LeftButton);
    QTRY_VERIFY(dialog->resultsView()->isVisible());
    // Two sources in each of two runs make four requests. The cards still number two, because the
    // second run's proposals replace the first run's instead of adding to them.
    QCOMPARE(fx_->server.requestCount(generatePath()), 4);
    QCOMPARE(dialog->cards().size(), 2);
    QVERIFY(dialog->cards()[0]->isVisible());
}

void TestAiSuggestDialog::previewShowsThePlayerOverTheList() {
    fx_->start({{"a", 60000, true, {}}});
    AiSuggestDialog* dialog = open();
    QVERIFY(dialog);
    waitForSources(1);
    runToResults();
    QCOMPARE(dialog->cards().size(), 1);
    // One usable source: no source line on the card.
    QCOMPARE(dialog->cards()[0]->sourceLabel(), nullptr);
    QVERIFY(!dialog->playerView()->isVisible());
    QTest::mouseClick(dialog->cards()[0]->playButton(), Qt::LeftButton);
    QTRY_VERIFY(dialog->playerView() && dialog->playerView()->isVisible());
    QCOMPARE(dialog->playerView()->height(), AiSuggestDialog::kPlayerHeight);
    // The card's origin is mapped into the results view so that both heights are measured from the
    // same top edge; the player must end above the first card.
    QVERIFY(dialog->playerView()->geometry().bottom() < dialog->cards()[0]->mapTo(dialog->resultsView(), QPoint()).y());
    // The fake player records its calls, so this shows that the preview opened the source's own
    // file from the fixture's folder.
    QTRY_VERIFY(fake_->log.contains("open " + fx_->dir.path() + "/a.mp4"));
    shot("results_player");
}

void TestAiSuggestDialog::saveAndDismissFromTheCards() {
    fx_->start({{"a", 60000, true, {}}});
    // Two proposals from one source. "Gagal" comes first in the answer and also has the higher
    // score, 80 against 60, so it is the first card by either order.
    fx_->answers = {HttpResponse::json(reelAnswer(
        R"({"reels":[{"title":"Gagal","hook":{"start":10,"end":13.2},"clips":[{"start":20,"end":25}],"reason":"",)"
        R"("viral_score":80},{"title":"Kedua","hook":{"start":20,"end":21},"clips":[{"start":10,"end":13.2}],)"
        R"("reason":"","viral_score":60}]})"))};
    AiSuggestDialog* dialog = open();
    QVERIFY(dialog);
    waitForSources(1);
    runToResults();
    QCOMPARE(dialog->cards().size(), 2);
    // Without a pick action the primary button saves.
    QTest::mouseClick(dialog->cards()[0]->primaryButton(), Qt::LeftButton);
    // Saving takes the card off the list, leaving "Kedua" at index 0 for the dismissal below.
    QTRY_COMPARE(dialog->cards().size(), 1);
    QTRY_VERIFY(notice());
    QCOMPARE(notice()->text(), texts().reelCreated("Gagal"));
    QCOMPARE(fx_->value("SELECT title FROM reels"), QStringLiteral("Gagal"));
    // Saving keeps the dialog open for the remaining proposals, unlike pick mode, which closes it.
    QVERIFY(dialog->isVisible());
    // Dismissing the last one leaves the empty state.
    QTest::mouseClick(dialog->cards()[0]->dismissButton(), Qt::LeftButton);
    QTRY_COMPARE(dialog->cards().size(), 0);
    QVERIFY(dialog->emptyView()->isVisible());
    QCOMPARE(dialog->emptyView()->title(), texts().allCandidatesHandled());
    // Still the one reel saved earlier: dismissing a proposal writes no reel.
    QCOMPARE(fx_->value("SELECT COUNT(*) FROM reels"), QStringLiteral("1"));
}

void TestAiSuggestDialog::pickModeHandsTheProposalOver_data() {
    QTest::addColumn<bool>("replace");
    QTest::newRow("replace") << true;
    QTest::newRow("append") << false;
}

void TestAiSuggestDialog::pickModeHandsTheProposalOver() {
    QFETCH(bool, replace);
    fx_->start({{"a", 60000, true, {}}, {"b", 60000, true, {}}});
    // Filled by the callback through a reference. Each entry holds the chosen source's id and
    // whether the reel's content is to be replaced.
    QList<std::pair<QString, bool>> picks;
    AiSuggestDialog* dialog = open("b", [&picks](const MediaAsset& source, const ReelSuggestion&, bool r) {
        picks.append({source.id, r});
    });
    QVERIFY(dialog);
    waitForSources(2);
    // Passing a pick action changes the parameters too: another title, and a fixed number of three
    // alternatives in place of the count slider.
    QCOMPARE(dialog->titleLabel()->text(), texts().fillReelWithAI());
    QVERIFY(!dialog->reelCountSlider()->isVisible());
    QCOMPARE(dialog->reelCountLabel()->text(), texts().aiHookClipAlternatives(3));
    // One source at most.
    dialog->sourceTiles()[0]->checkBox()->click();
    QTRY_VERIFY(dialog->sourceTiles()[0]->input().selected);
    QVERIFY(!dialog->sourceTiles()[1]->input().selected);
    runToResults();
    QCOMPARE(dialog->cards().size(), 1);
    QVERIFY(dialog->cards()[0]->picks());
    // With a pick action: append, then replace.
    QPushButton* button = replace ? dialog->cards()[0]->primaryButton() : dialog->cards()[0]->secondaryButton();
    QTest::mouseClick(button, Qt::LeftButton);
    // Compared without waiting, so the callback must run within the click itself. The extra
    // parentheses keep the macro from splitting the type at its comma.
    QCOMPARE(picks, (QList<std::pair<QString, bool>>{{"a", replace}}));
    QTRY_VERIFY(dialog_.isNull());
    // In pick mode the proposal goes to the callback only; the dialog itself stores no reel.
    QCOMPARE(fx_->value("SELECT COUNT(*) FROM reels"), QStringLiteral("0"));
}

void TestAiSuggestDialog::cancelShowsTheParametersAtOnce() {
    fx_->start({{"a", 60000, true, {}}});
    HttpResponse slow = HttpResponse::json(reelAnswer(oneReel("Lambat")));
    // Must stay shorter than the 1100 ms wait below, so that the answer would have arrived by the
    // time of the last checks.
    slow.delayMs = 800;
    fx_->answers = {slow};
    AiSuggestDialog* dialog = open();
    QVERIFY(dialog);
    waitForSources(1);
    // Enter in a field runs the default action: generate.
    dialog->nicheField()->setFocus();
    QTest::keyClick(dialog->nicheField(), Qt::Key_Return);
    // Waits until the server has the request, so that the cancel hits a run truly in flight.
    QTRY_COMPARE(fx_->server.requestCount(generatePath()), 1);
    QVERIFY(dialog->runningView()->isVisible());
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    // No waiting here: the parameters must be back as soon as the click returns, not when the
    // request ends.
    QVERIFY(dialog->paramsView()->isVisible());
    QVERIFY(dialog->generateButton()->isVisible());
    // Outlasts the 800 ms delay. A late answer must not bring back the results, show an error, add
    // cards or count as spent.
    QTest::qWait(1100);
    QVERIFY(dialog->paramsView()->isVisible());
    QVERIFY(!dialog->errorLabel()->isVisible());
    QVERIFY(dialog->cards().isEmpty());
    QVERIFY(!dialog->spentLabel()->isVisible());
}

void TestAiSuggestDialog::closingDuringARunChangesNothing() {
    fx_->start({{"a", 60000, true, {}}});
    HttpResponse slow = HttpResponse::json(reelAnswer(oneReel("Lambat")));
    slow.delayMs = 500;
    fx_->answers = {slow};
    AiSuggestDialog* dialog = open();
    QVERIFY(dialog);
    waitForSources(1);
    QTest::mouseClick(dialog->generateButton(), Qt::LeftButton);
    QTRY_COMPARE(fx_->server.requestCount(generatePath()), 1);
    // The close button is hidden during a run, so Escape is the way to close here.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(dialog_.isNull());
    // Longer than the 500 ms delay, so an answer still being handled would have left its rows by
    // now.
    QTest::qWait(800);
    // The request was aborted with the dialog: no run was recorded, nothing was saved.
    QCOMPARE(fx_->value("SELECT COUNT(*) FROM generations"), QStringLiteral("0"));
    QCOMPARE(fx_->value("SELECT COUNT(*) FROM reels"), QStringLiteral("0"));
}

void TestAiSuggestDialog::rightToLeftTitleRow() {
    fx_->start({{"a", 60000, true, {}}});
    AiSuggestDialog* dialog = open(std::nullopt, {}, QStringLiteral("ar"));
    QVERIFY(dialog);
    waitForSources(1);
    QCOMPARE(dialog->layoutDirection(), Qt::RightToLeft);
    QCOMPARE(dialog->titleLabel()->text(), texts().makeReelsWithAI());
    // The icon stands right of the title; the close button right of the generate button.
    QVERIFY(dialog->titleIcon()->geometry().left() > dialog->titleLabel()->geometry().left());
    QVERIFY(dialog->closeButton()->geometry().left() > dialog->generateButton()->geometry().left());
    shot("params_ar");
}

// The expected labels are written out rather than read from the texts, so a wrong translation
// fails as well.
void TestAiSuggestDialog::transcriptLanguageChoiceInTheInterfaceLanguage_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("label");
    QTest::newRow("Indonesian") << "id" << "Sama dengan transkrip";
    QTest::newRow("English") << "en" << "Same as transcript";
}

void TestAiSuggestDialog::transcriptLanguageChoiceInTheInterfaceLanguage() {
    QFETCH(QString, locale);
    QFETCH(QString, label);
    fx_->start({{"a", 60000, true, {}}});
    AiSuggestDialog* dialog = open(std::nullopt, {}, locale);
    QVERIFY(dialog);
    waitForSources(1);
    // "auto", the first choice and the one shown at first.
    QCOMPARE(dialog->languageChoice()->currentValue().toString(), QStringLiteral("auto"));
    QCOMPARE(dialog->languageChoice()->currentLabel(), label);
    QCOMPARE(dialog->languageChoice()->menu()->actions().first()->text(), label);
    // The other choices are the languages' own names in every interface language.
    QCOMPARE(dialog->languageChoice()->menu()->actions().at(2)->text(), QStringLiteral("English"));
}

// The moc include that follows is needed because the Q_OBJECT class is defined in this source file
// and not in a header.
CUTLOOM_TEST_MAIN(TestAiSuggestDialog)

#include "tst_ai_suggest_dialog.moc"
