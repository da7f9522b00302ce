// The caption translation dialog and its state over a fixture controller, with the AI verdict, the
// transcripts and the translation run given by the test (each run's answer held until the test
// releases it); and the translation section of the captions inspector.

#include "app/editor/panels/captions/caption_translation_controls.h"
#include "app/editor/panels/captions/caption_translation_panel.h"
#include "app/editor/panels/inspector_section.h"
#include "app/editor/panels/panel_controls.h"
#include "app/ui/segmented_choice.h"
#include "app/l10n/enum_label.h"
#include "app/l10n/localizations.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>

using namespace cutloom;
using namespace cutloom::test;

namespace {

Word word(qint64 s, qint64 e, const QString& t) { return Word{s, e, t, std::nullopt}; }

// The two segments meet at 1000, so a piece from 500 to 1500 touches both.
// runStoresOneUndoStepAndCloses counts on that when it expects two segments in the request.
Transcript transcriptOfA() {
    Transcript t;
    t.segments = {TranscriptSegment{0, 1000, {word(0, 400, "halo"), word(500, 1000, "semua")}},
                  TranscriptSegment{1000, 2000, {word(1000, 2000, "nanti")}}};
    return t;
}

// One run the stand-in service was asked for, answered when the test says so.
struct AskedRun {
    // The token the panel passed in, kept so that a test can check that dismiss() cancelled it.
    CancelTokenPtr token;
    QString language;
    QStringList terms;
    TranslatedSegments segments;
    // Kept after the call returns, so a test can report progress at any moment, even for a run
    // that the panel has already given up.
    AiService::TranslationProgress progress;
    // QPromise can only be moved, while QList needs elements it can copy, hence the shared
    // pointer. Copies of an AskedRun all answer the same run.
    std::shared_ptr<QPromise<CaptionTranslationResult>> promise;
};

// The services capture this object by pointer, so a Stand must outlive the state or dialog that
// uses them and must not be moved. The tests declare it before the state, which is therefore
// destroyed first.
struct Stand {
    // Read when the access check is made, not when services() is called, so a test may replace it
    // up to that moment.
    AiAccess verdict;
    std::optional<Transcript> transcript = transcriptOfA();
    // In the order of the translate calls. Appending can move the elements, so a reference to one
    // of them holds only until the next run is asked for.
    QList<AskedRun> runs;
    QStringList notices;
    // The translate function below ignores the client it is handed, so no request goes out through
    // this one.
    std::shared_ptr<const Gemini> client = std::make_shared<Gemini>("k", AiModelSet{});

    Stand() {
        verdict.allowed = true;
        verdict.client = client;
    }

    CaptionTranslationServices services() {
        CaptionTranslationServices s;
        // Access and transcripts answer with futures that are already finished. Only translate
        // stays open, which makes it the one point where a test can hold a run.
        s.aiAccess = [this] { return QtFuture::makeReadyFuture(verdict); };
        // Any asset other than "a1" has no transcript, whatever the transcript field holds.
        s.loadTranscript = [this](const QString& assetId) {
            return QtFuture::makeReadyFuture(assetId == "a1" ? transcript : std::nullopt);
        };
        s.translate = [this](const Gemini&, CancelTokenPtr token, const QStringList& terms, const QString& language,
                             AiService::TranslationProgress progress, const std::optional<QString>&,
                             const TranslatedSegments& segments) {
            auto promise = std::make_shared<QPromise<CaptionTranslationResult>>();
            // Marks the future as running, so it stays begun but unfinished until answer() or
            // fail(). A run that is never answered ends as cancelled when its promise is
            // destroyed.
            promise->start();
            // The values follow the field order of AskedRun, with the language before the terms,
            // while the parameters above come the other way round.
            runs.append({token, language, terms, segments, progress, promise});
            return promise->future();
        };
        s.notice = [this](const QString& text) { notices << text; };
        return s;
    }

    // Gives the same single segment for "a1" whatever was asked, so tests can check that a result
    // was stored but not that it matches the request. A count above zero in untranslated stands
    // for lines the service left out.
    static void answer(const AskedRun& run, int untranslated = 0) {
        CaptionTranslationResult result;
        result.untranslated = untranslated;
        result.segments = {{"a1", {TranscriptSegment{0, 1000, {word(0, 1000, "hello")}}}}};
        // The result has to go in before finish(), because a finished future takes no more
        // results.
        run.promise->addResult(result);
        run.promise->finish();
    }
    static void fail(const AskedRun& run, const AppFailure& failure) {
        // As with a result, the exception must be set before finish(), or whoever waits on the
        // future would not see it.
        run.promise->setException(failure);
        run.promise->finish();
    }
};

// Expected texts are looked up here and not spelled out, so a change of wording does not break the
// tests. The function itself is also passed to the panel state as its source of texts.
std::shared_ptr<const AppLocalizations> en() { return lookupAppLocalizations(QStringLiteral("en")); }

// Keeps a picture of the widget under CUTLOOM_KEEP_SCREENSHOTS when that is set.
void keep(QWidget* widget, const QString& name) {
    // With the variable unset or empty nothing is written. The result of save() is not checked, so
    // a folder that cannot be written to does not fail a test.
    const QString folder = qEnvironmentVariable("CUTLOOM_KEEP_SCREENSHOTS");
    if (!folder.isEmpty()) widget->grab().save(QDir(folder).filePath(name));
}

// Each entry in counts makes one asset with that many segments: {12, 30} gives "a1" with 12 and
// "a2" with 30. The segments are identical, as only their number matters to the tests.
CaptionTranslation translationTo(const QString& language, std::vector<int> counts = {1}) {
    CaptionTranslation t;
    t.language = language;
    int asset = 0;
    for (int count : counts) {
        // The parentheses ask for count copies of one segment; braces could be read as a list of
        // elements.
        std::vector<TranscriptSegment> segments(std::size_t(count), TranscriptSegment{0, 100, {word(0, 100, "x")}});
        // The counter goes up before it is used, so the ids start at "a1", the asset that Stand
        // has a transcript for.
        t.segments.emplace_back(QString("a%1").arg(++asset), segments);
    }
    return t;
}

// Captions are switched on so that removeAndUndo can tell removing the translation from switching
// off the captions.
ReelDocument withTranslation(std::optional<CaptionTranslation> translation) {
    ReelDocument d;
    d.captions.enabled = true;
    d.captions.translation = std::move(translation);
    return d;
}

}  // namespace

class TestCaptionTranslationPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensWithTheReelsTranslation();
    void emptyLanguageAsksForOne();
    void refusedAiShowsTheReason();
    void noTranscriptIsAnError();
    void runStoresOneUndoStepAndCloses();
    void dismissedRunStoresNothing();
    void runAfterCancelKeepsTheNewRun();
    void dialogShowsTheRun();
    void dialogMirroredInArabic();
    void controlsWithoutTranslation();
    // Qt Test pairs this with controlsSummary by the _data suffix and runs that test once for each
    // row, so the two names must change together.
    void controlsSummary_data();
    void controlsSummary();
    void replaceHidesTheLineControls();
    void positionSliderStaysInRange();
    void removeAndUndo();
};

void TestCaptionTranslationPanel::opensWithTheReelsTranslation() {
    EditorFixture fixture;
    // Japanese is not among the listed languages, so the state has to choose the "other" entry and
    // put the name in the free text field.
    CaptionTranslation t = translationTo("Japanese");
    t.mode = CaptionTranslationMode::replace;
    t.glossary = {"Clipvane Pro", "clipvane"};
    EditorController& c = fixture.open(draftOf({piece("s1", 0, 2000)}), withTranslation(t));
    Stand stand;
    CaptionTranslationPanelState state(&c, stand.services(), en);
    QCOMPARE(state.choice(), CaptionTranslationSetup::kOtherChoice);
    QCOMPARE(state.otherLanguage(), QString("Japanese"));
    QCOMPARE(state.targetLanguage(), QString("Japanese"));
    QCOMPARE(state.mode(), CaptionTranslationMode::replace);
    // The stored list comes back as one text joined with a comma and a space, the form the user
    // edits.
    QCOMPARE(state.glossary(), QString("Clipvane Pro, clipvane"));
    const auto choices = captionTranslationChoices(*en());
    // Ten languages plus the "other" entry, which must stay last: dialogShowsTheRun picks it by
    // taking the last index. Adding a language means raising this number.
    QCOMPARE(choices.size(), 11);
    QCOMPARE(choices.first().first, QString("Indonesian"));
    QCOMPARE(choices.last(), (std::pair<QString, QString>{CaptionTranslationSetup::kOtherChoice, en()->otherLanguage()}));
}

void TestCaptionTranslationPanel::emptyLanguageAsksForOne() {
    EditorFixture fixture;
    EditorController& c = fixture.open(draftOf({piece("s1", 0, 2000)}));
    Stand stand;
    CaptionTranslationPanelState state(&c, stand.services(), en);
    state.setChoice(CaptionTranslationSetup::kOtherChoice);
    // Spaces only, so this passes only if the name is trimmed before it is checked for being
    // empty.
    state.setOtherLanguage("   ");
    await(state.translate());
    QCOMPARE(state.errorText(), std::optional<QString>(en()->languageNameHint()));
    QVERIFY(stand.runs.isEmpty());
    QVERIFY(!state.isRunning());
}

void TestCaptionTranslationPanel::refusedAiShowsTheReason() {
    EditorFixture fixture;
    EditorController& c = fixture.open(draftOf({piece("s1", 0, 2000)}));
    Stand stand;
    // A refusal carries its own text and no client. The panel must show that text unchanged and
    // stop before it asks for a translation.
    stand.verdict = AiAccess{false, QString("Isi API key Gemini di Settings."), nullptr};
    CaptionTranslationPanelState state(&c, stand.services(), en);
    await(state.translate());
    QCOMPARE(state.errorText(), std::optional<QString>("Isi API key Gemini di Settings."));
    QVERIFY(stand.runs.isEmpty());
    QVERIFY(!state.isRunning());
}

void TestCaptionTranslationPanel::noTranscriptIsAnError() {
    EditorFixture fixture;
    // Two pieces on different assets, neither with a transcript, so the error covers the whole
    // reel and not a single piece.
    EditorController& c = fixture.open(draftOf({piece("s1", 0, 2000), piece("s2", 0, 500, SegmentType::clip, "a2")}));
    Stand stand;
    stand.transcript = std::nullopt;
    CaptionTranslationPanelState state(&c, stand.services(), en);
    await(state.translate());
    QCOMPARE(state.errorText(), std::optional<QString>(en()->reelHasNoTranscript()));
    QVERIFY(stand.runs.isEmpty());
    QVERIFY(!state.isRunning());
    // The access check was passed before the transcripts turned out to be absent, so the progress
    // text must be gone again by the time the error shows.
    QVERIFY(!state.progressText());
    QVERIFY(!c.canUndo());
}

void TestCaptionTranslationPanel::runStoresOneUndoStepAndCloses() {
    EditorFixture fixture;
    ReelDocument document;
    // A caption position other than the default shows that the translation's position is worked
    // out from it: 0.9 here leads to the 0.8 checked below.
    document.captions.y = 0.9;
    EditorController& c = fixture.open(draftOf({piece("s1", 500, 1500)}), document);
    Stand stand;
    CaptionTranslationPanelState state(&c, stand.services(), en);
    state.setChoice("Hindi");
    // Comma and semicolon both separate terms, and the spaces around them are dropped. The space
    // inside "Clipvane Pro" stays, and so do "clipvane" and "Pro", although they resemble parts of
    // it.
    state.setGlossary("Clipvane Pro, clipvane; Pro");
    // Connected before the run starts, so that no close request can be missed.
    QSignalSpy closing(&state, &CaptionTranslationPanelState::closeRequested);
    QFuture<void> done = state.translate();
    // translate() first passes through the access and transcript futures, so the request may
    // arrive only after the event loop has turned.
    QVERIFY(waitUntil([&] { return stand.runs.size() == 1; }));
    QVERIFY(state.isRunning());
    QCOMPARE(state.progressText(), std::optional<QString>(en()->translatingProgress(0, 1)));
    // A reference into the list, valid here because this test starts no second run.
    const AskedRun& run = stand.runs[0];
    QCOMPARE(run.language, QString("Hindi"));
    QCOMPARE(run.terms, (QStringList{"Clipvane Pro", "clipvane", "Pro"}));
    // Both segments overlap the piece 500 … 1500.
    QCOMPARE(int(run.segments.size()), 1);
    QCOMPARE(int(run.segments[0].second.size()), 2);
    // The numbers are shown as the service reports them: the total goes from 1 to 2 along with the
    // count.
    run.progress(1, 2);
    QCOMPARE(state.progressText(), std::optional<QString>(en()->translatingProgress(1, 2)));
    Stand::answer(run, 3);
    await(done);
    QCOMPARE(closing.count(), 1);
    QVERIFY(!state.isRunning());
    const CaptionTrack& captions = c.document().captions;
    QVERIFY(captions.enabled);
    QVERIFY(captions.translation);
    QCOMPARE(captions.translation->language, QString("Hindi"));
    // The mode was never set in this test, so this also pins the default for a reel without a
    // translation.
    QCOMPARE(captions.translation->mode, CaptionTranslationMode::bilingual);
    QCOMPARE(captions.translation->glossary, (QStringList{"Clipvane Pro", "clipvane", "Pro"}));
    QCOMPARE(captions.translation->style, CaptionStyle::translationDefault());
    QVERIFY(qAbs(captions.translation->y - 0.8) < 1e-9);
    QCOMPARE(captions.translation->highlight, CaptionHighlight::none);
    QCOMPARE(int(captions.translation->segments.size()), 1);
    // Three lines without a translation lead to a notice, not a failure: the rest is stored and
    // the dialog closes.
    QCOMPARE(stand.notices, QStringList{en()->linesNotTranslated(3)});
    // Language, mode, glossary, style and segments arrive as one step, so a single undo takes the
    // whole translation away.
    QCOMPARE(int(c.undoList().size()), 1);
    c.undo();
    QVERIFY(!c.document().captions.translation);
}

void TestCaptionTranslationPanel::dismissedRunStoresNothing() {
    EditorFixture fixture;
    EditorController& c = fixture.open(draftOf({piece("s1", 0, 2000)}));
    Stand stand;
    CaptionTranslationPanelState state(&c, stand.services(), en);
    QSignalSpy closing(&state, &CaptionTranslationPanelState::closeRequested);
    QFuture<void> done = state.translate();
    QVERIFY(waitUntil([&] { return stand.runs.size() == 1; }));
    // The first dismiss stops the run and leaves the dialog open; the one at the end, with nothing
    // running, asks it to close.
    state.dismiss();
    QVERIFY(stand.runs[0].token->isCancelled());
    QVERIFY(!state.isRunning());
    QCOMPARE(closing.count(), 0);  // idle, still open
    Stand::answer(stand.runs[0]);  // a late answer is not stored
    // Waits until the state has dealt with the late answer. Without this the checks below could
    // pass simply because nothing had arrived yet.
    await(done);
    QVERIFY(!c.document().captions.translation);
    QVERIFY(!state.errorText());
    state.dismiss();
    QCOMPARE(closing.count(), 1);
}

void TestCaptionTranslationPanel::runAfterCancelKeepsTheNewRun() {
    EditorFixture fixture;
    EditorController& c = fixture.open(draftOf({piece("s1", 0, 2000)}));
    Stand stand;
    CaptionTranslationPanelState state(&c, stand.services(), en);
    QFuture<void> first = state.translate();
    QVERIFY(waitUntil([&] { return stand.runs.size() == 1; }));
    state.dismiss();
    // Dismissing freed the panel at once, so a new run can start while the first one's future is
    // still open.
    QFuture<void> second = state.translate();
    QVERIFY(waitUntil([&] { return stand.runs.size() == 2; }));
    QVERIFY(state.isRunning());
    // The first run ends now (as a cancelled model call does): the second is still the one running.
    Stand::fail(stand.runs[0], CancelledFailure("cancelled"));
    await(first);
    // The end of the first run must not reset the running flag or the progress text, which by now
    // belong to the second.
    QVERIFY(state.isRunning());
    QVERIFY(state.progressText());
    // If this got through, the text would change to 1 of 1; it has to stay at 0 of 1.
    stand.runs[0].progress(1, 1);  // nor does its progress speak for the panel
    QCOMPARE(state.progressText(), std::optional<QString>(en()->translatingProgress(0, 1)));
    // A third run cannot start while the second goes.
    (void)state.translate();
    QCOMPARE(stand.runs.size(), 2);
    Stand::answer(stand.runs[1]);
    await(second);
    QVERIFY(!state.isRunning());
    QVERIFY(c.document().captions.translation);
    QCOMPARE(int(c.undoList().size()), 1);
}

void TestCaptionTranslationPanel::dialogShowsTheRun() {
    EditorFixture fixture;
    EditorController& c = fixture.open(draftOf({piece("s1", 0, 2000)}));
    Stand stand;
    ViewHost host(QStringLiteral("en"), 600);
    QVERIFY(host.show());
    // The dialog deletes itself after closing. QPointer turns null when that happens, which the
    // end of this test waits for.
    QPointer<CaptionTranslationPanel> panel = openCaptionTranslationPanel(&host.root, &c, stand.services());
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    QCOMPARE(panel->languageList()->currentText(), QString("English"));
    QVERIFY(!panel->otherLanguageField()->isVisible());
    panel->languageList()->setCurrentIndex(panel->languageList()->count() - 1);
    // setCurrentIndex() does not emit activated, which QComboBox sends only for a choice by the
    // user, so the test sends it by hand.
    Q_EMIT panel->languageList()->activated(panel->languageList()->count() - 1);
    QVERIFY(panel->otherLanguageField()->isVisible());
    QTest::keyClicks(panel->otherLanguageField(), "Japanese");
    // Tab goes in reading order: the name, the chosen mode, the glossary, the two buttons.
    panel->languageList()->setFocus();
    const QList<QWidget*> order{panel->otherLanguageField(), panel->modeChoice()->buttons().first(),
                                panel->glossaryField(), panel->dismissButton(), panel->translateButton()};
    for (QWidget* next : order) {
        // The key goes to whichever widget has the focus now, so the loop walks the real chain and
        // fails at the first wrong stop.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    QTest::mouseClick(panel->translateButton(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return stand.runs.size() == 1; }));
    QCOMPARE(stand.runs[0].language, QString("Japanese"));
    QVERIFY(panel->progressBar()->isVisible());
    QCOMPARE(panel->progressLabel()->text(), en()->translatingProgress(0, 1));
    // While a run goes on, the inputs are locked and only the dismiss button still works.
    QVERIFY(!panel->translateButton()->isEnabled());
    QVERIFY(!panel->languageList()->isEnabled());
    QVERIFY(!panel->glossaryField()->isEnabled());
    keep(panel, "caption-translation-running.png");
    // During a run this button stops it and keeps the dialog open, ready for another try. This
    // first run is never answered.
    QTest::mouseClick(panel->dismissButton(), Qt::LeftButton);
    QVERIFY(panel->isVisible());
    QVERIFY(!panel->progressBar()->isVisible());
    QVERIFY(panel->translateButton()->isEnabled());
    // A failure shows its text, as plain text.
    QTest::mouseClick(panel->translateButton(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return stand.runs.size() == 2; }));
    Stand::fail(stand.runs[1], GeminiFailure("<b>AI</b> down"));
    QVERIFY(waitUntil([&] { return panel->errorLabel()->isVisible(); }));
    // The tags must appear as typed: text from a failure is not to be read as markup.
    QCOMPARE(panel->errorLabel()->text(), QString("<b>AI</b> down"));
    QCOMPARE(panel->errorLabel()->textFormat(), Qt::PlainText);
    // A good run closes the dialog.
    QTest::mouseClick(panel->translateButton(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return stand.runs.size() == 3; }));
    Stand::answer(stand.runs[2]);
    // The dialog may already be deleted when this is evaluated, so the null check has to come
    // first.
    QVERIFY(waitUntil([&] { return !panel || !panel->isVisible(); }));
    QVERIFY(c.document().captions.translation);
    QVERIFY(waitUntil([&] { return !panel; }));  // it deletes itself
}

void TestCaptionTranslationPanel::dialogMirroredInArabic() {
    EditorFixture fixture;
    EditorController& c = fixture.open(draftOf({piece("s1", 0, 2000)}));
    Stand stand;
    ViewHost host(QStringLiteral("ar"), 600);
    QVERIFY(host.show());
    QPointer<CaptionTranslationPanel> panel = openCaptionTranslationPanel(&host.root, &c, stand.services());
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    QCOMPARE(panel->layoutDirection(), Qt::RightToLeft);
    const auto ar = lookupAppLocalizations(QStringLiteral("ar"));
    QCOMPARE(panel->translateButton()->text(), ar->translate());
    // The actions run from the right: the main action stands left of the dismiss button.
    QVERIFY(panel->translateButton()->mapToGlobal(QPoint()).x() < panel->dismissButton()->mapToGlobal(QPoint()).x());
    QVERIFY(panel->languageList()->mapToGlobal(QPoint()).x() >= panel->mapToGlobal(QPoint()).x());
    keep(panel, "caption-translation-ar.png");
    // Closes the dialog before the fixture opens another document. From here on the test uses d
    // and no longer c.
    panel->reject();
    CaptionTranslation t = translationTo("Hindi", {12, 30});
    EditorController& d = fixture.open(draftOf({piece("s1", 0, 2000)}), withTranslation(t));
    auto* controls = host.add(new CaptionTranslationControls(&d, {}, {}));
    QCOMPARE(controls->layoutDirection(), Qt::RightToLeft);
    host.root.adjustSize();
    keep(&host.root, "caption-translation-controls-ar.png");
}

void TestCaptionTranslationPanel::controlsWithoutTranslation() {
    EditorFixture fixture;
    EditorController& c = fixture.open(draftOf({piece("s1", 0, 2000)}));
    ViewHost host;
    int opened = 0;
    // The second argument receives edits to the captions, the third is called by the open button.
    // Only the third matters here, as without a translation there is nothing to edit.
    auto* controls = host.add(new CaptionTranslationControls(&c, {}, [&] { ++opened; }));
    QVERIFY(!controls->summary());
    QVERIFY(!controls->modeRow());
    QVERIFY(!controls->removeButton());
    QCOMPARE(controls->openButton()->text(), en()->translate());
    // A single hint stands where the rows would be.
    QCOMPARE(controls->section()->body()->findChildren<PanelHint*>().size(), 1);
    QTest::mouseClick(controls->openButton(), Qt::LeftButton);
    QCOMPARE(opened, 1);
}

void TestCaptionTranslationPanel::controlsSummary_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<std::vector<int>>("counts");
    QTest::addColumn<QString>("summary");
    QTest::newRow("Hindi by its name") << "Hindi" << std::vector<int>{3}
                                       << en()->translationSummary(QString::fromUtf8("हिन्दी"), 3);
    QTest::newRow("free text as typed") << "Klingon" << std::vector<int>{1} << en()->translationSummary("Klingon", 1);
    // The counts of all assets are added up: 12 + 30 = 42.
    QTest::newRow("12 + 30 segments") << "English" << std::vector<int>{12, 30} << en()->translationSummary("English", 42);
}

void TestCaptionTranslationPanel::controlsSummary() {
    QFETCH(QString, language);
    QFETCH(std::vector<int>, counts);
    QFETCH(QString, summary);
    EditorFixture fixture;
    EditorController& c = fixture.open(draftOf({piece("s1", 0, 2000)}), withTranslation(translationTo(language, counts)));
    ViewHost host;
    auto* controls = host.add(new CaptionTranslationControls(&c, {}, {}));
    QVERIFY(controls->summary());
    QCOMPARE(controls->summary()->label()->text(), summary);
    // Only the row with two assets is kept as a picture, so the rows do not overwrite each other's
    // file.
    if (counts.size() == 2) {
        host.root.adjustSize();
        keep(&host.root, "caption-translation-controls.png");
    }
    QCOMPARE(controls->openButton()->text(), en()->editLabel());
}

void TestCaptionTranslationPanel::replaceHidesTheLineControls() {
    EditorFixture fixture;
    CaptionTranslation t = translationTo("English");
    t.mode = CaptionTranslationMode::replace;
    // Highlight and position are stored although replace mode hides their rows. Both must show up
    // unchanged after the switch to bilingual, so changing the mode may not reset them.
    t.highlight = CaptionHighlight::popWord;
    t.y = 0.3;
    EditorController& c = fixture.open(draftOf({piece("s1", 0, 2000)}), withTranslation(t));
    ViewHost host;
    QStringList keys;
    auto* controls = host.add(new CaptionTranslationControls(&c, [&](const CaptionTrack& captions, const QString& key) {
        keys << key;
        // Committing changes the document, and that is what makes the controls build their rows
        // again. Without it the highlight row would never appear.
        c.commitFromDocument(c.document().copyWith({.captions = captions}), "cap-" + key);
    }, {}));
    QVERIFY(host.show());
    host.root.activateWindow();
    // QApplication::focusWidget() gives null unless a window of the application is active, so the
    // focus checks below need this.
    QVERIFY(QTest::qWaitForWindowActive(&host.root));
    QVERIFY(controls->modeRow());
    QVERIFY(!controls->highlightRow());
    QVERIFY(!controls->positionSlider());
    QComboBox* mode = controls->modeRow()->comboBox();
    QCOMPARE(mode->currentText(), en()->replaceCaptions());
    // Focus goes to the mode first, so that there is something to restore once the rows are
    // replaced.
    mode->setFocus();
    mode->setCurrentIndex(mode->findText(en()->secondCaptionBilingual()));
    Q_EMIT mode->activated(mode->currentIndex());
    QCOMPARE(keys, QStringList{"tr-mode"});
    QCOMPARE(c.document().captions.translation->mode, CaptionTranslationMode::bilingual);
    // The rows are not replaced within the signal itself, so the test waits. After this the old
    // mode pointer must not be used; the checks fetch the row again.
    QVERIFY(waitUntil([&] { return controls->highlightRow() != nullptr; }));
    QCOMPARE(controls->highlightRow()->comboBox()->currentText(), enumLabel(CaptionHighlight::popWord).value_or(label(CaptionHighlight::popWord)));
    // A slider moves in whole steps, so the stored 0.3 is compared with a small tolerance.
    QVERIFY(qAbs(controls->positionSlider()->inspectorSlider()->shownValue() - 0.3) < 0.001);
    // The rows were made anew: the focus stays on the mode, and after a removal goes to the
    // section's button.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(controls->modeRow()->comboBox()));
    controls->removeButton()->setFocus();
    controls->removeButton()->click();
    QVERIFY(waitUntil([&] { return controls->modeRow() == nullptr; }));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(controls->openButton()));
}

void TestCaptionTranslationPanel::positionSliderStaysInRange() {
    EditorFixture fixture;
    CaptionTranslation t = translationTo("English");
    t.y = 0.99;
    EditorController& c = fixture.open(draftOf({piece("s1", 0, 2000)}), withTranslation(t));
    ViewHost host;
    QList<double> reported;
    // This callback only records and commits nothing, so the document keeps its 0.99 and the
    // slider pointer taken below stays usable through both moves.
    auto* controls = host.add(new CaptionTranslationControls(&c, [&](const CaptionTrack& captions, const QString& key) {
        QCOMPARE(key, QString("tr-y"));
        reported << captions.translation->y;
    }, {}));
    QSlider* slider = controls->positionSlider()->inspectorSlider()->slider();
    QCOMPARE(slider->value(), slider->maximum());  // a stored 0.99 stands at the end
    // The slider covers 0.05 to 0.95, so a stored 0.99 is shown as 0.95.
    QCOMPARE(controls->positionSlider()->inspectorSlider()->shownValue(), 0.95);
    // The slider stands at its maximum, so this is a real change and gets reported; setting the
    // value it already has would emit nothing. The second move goes to the middle of the range.
    slider->setValue(slider->minimum());
    slider->setValue(slider->minimum() + (slider->maximum() - slider->minimum()) / 2);
    // Without this check the loop below would pass on an empty list.
    QVERIFY(!reported.isEmpty());
    for (double y : reported) QVERIFY2(y >= 0.05 && y <= 0.95, qPrintable(QString::number(y)));
    QCOMPARE(reported.first(), 0.05);
}

void TestCaptionTranslationPanel::removeAndUndo() {
    EditorFixture fixture;
    EditorController& c = fixture.open(draftOf({piece("s1", 0, 2000)}), withTranslation(translationTo("Hindi")));
    ViewHost host;
    QStringList keys;
    auto* controls = host.add(new CaptionTranslationControls(&c, [&](const CaptionTrack& captions, const QString& key) {
        // Recorded with the prefix here, while replaceHidesTheLineControls records the bare key;
        // the controls themselves pass "tr-remove".
        keys << "cap-" + key;
        c.commitFromDocument(c.document().copyWith({.captions = captions}), "cap-" + key);
    }, {}));
    QTest::mouseClick(controls->removeButton(), Qt::LeftButton);
    QCOMPARE(keys, QStringList{"cap-tr-remove"});
    QVERIFY(!c.document().captions.translation);
    // Removing the translation leaves the captions themselves switched on.
    QVERIFY(c.document().captions.enabled);
    QVERIFY(waitUntil([&] { return controls->summary() == nullptr && controls->openButton()->text() == en()->translate(); }));
    c.undo();
    QVERIFY(c.document().captions.translation);
    QCOMPARE(c.document().captions.translation->language, QString("Hindi"));
    // The undo goes straight to the controller, so the summary returns only if the controls follow
    // changes to the document made elsewhere.
    QVERIFY(waitUntil([&] { return controls->summary() != nullptr; }));
}

CUTLOOM_TEST_MAIN(TestCaptionTranslationPanel)
#include "tst_caption_translation_panel.moc"
